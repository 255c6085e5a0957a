// GuiStackControl lines its visible children up one after another,
// vertically or horizontally, with a fixed gap, and grows (vertically also
// shrinks) to fit them. It restacks whenever a child is added, removed,
// reordered or resized and whenever it is resized or woken.
//
// The stack keeps what its last layout summed (the room the visible
// children take along the stacking axis, and what it stacked with), so a
// child added at the end of a stack that stacks from its top (left) edge is
// placed alone and the stack fitted to the new sum, as a whole restack would
// leave them; a child taken out shrinks the sum the same way, and the
// children that move up are placed once, before they are next drawn, hit or
// read (through their script methods and fields). Before the next frame
// after any such change the stack lays every child out once more, so what
// it was not told of (a field written directly) shows as a restack would
// show it.
#pragma once

#include "gui/core/guiControl.h"

class GuiStackControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum StackingType
   {
      Vertical = 4,
      Horizontal = 5,
      Dynamic = 6,
   };
   enum HorizStacking
   {
      LeftToRight = 0,
      RightToLeft = 1,
   };
   enum VertStacking
   {
      TopToBottom = 2,
      BottomToTop = 3,
   };

   GuiStackControl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiStackControl);

   bool reorderChild(SimObject* object, SimObject* target) override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   bool onWake() override;
   void preRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1) override;
   void settleLayout() override;

   void restack();
   // How many times every child was laid out (restack), for the tests.
   U32 getRestacks() const { return mRestacks; }

   // fields
   S32 mStackingType;    // StackingType
   S32 mHorizStacking;   // HorizStacking
   S32 mVertStacking;    // VertStacking
   S32 mPadding;         // Padding

protected:
   enum Axis
   {
      NoAxis,
      AcrossAxis,   // children side by side (horizontal stacking)
      DownAxis,     // children one under the other (vertical stacking)
   };
   // When the children are laid out again: not at all, before the next
   // frame (to take in what the stack was not told), or before anything
   // reads or draws them (children wait to be moved).
   enum Due
   {
      NothingDue,
      DueBeforeFrame,
      DueBeforeRead,
   };
   // What the last layout stacked with; a change to any of it lays every
   // child out again.
   struct Kept
   {
      Axis axis = NoAxis;
      S32 stackingType = 0, horizStacking = 0, vertStacking = 0, padding = 0;
      Point2I minExtent;
      S32 breadth = 0;   // the stack's width (vertical) or height (horizontal)
      bool operator==(const Kept& other) const;
   };

   Axis currentAxis() const;
   Kept currentInputs() const;
   bool forward(Axis axis) const;
   void stackVertically();
   void stackHorizontally();
   // Fits the stack to the room its children take along the axis, as a
   // restack does.
   void fitTo(Axis axis, S64 sum);
   // A child added last, or one taken out, changes the kept sum: false when
   // a whole restack is needed instead.
   bool stackAdded(GuiControl* child);
   bool unstackRemoved(bool wasVisible, bool wasLast, S32 length);
   void layOutIfDue(Due level);

   bool mResizing;
   bool mKeptValid = false;
   Kept mKept;
   S64 mKeptSum = 0;                  // room of the visible children, gaps included
   Due mDue = NothingDue;
   GuiControl* mAdding = nullptr;     // the child being added (its own resizes are its addition)
   U32 mRestacks = 0;
};
