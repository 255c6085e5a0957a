// GuiStackControl lines its visible children up one after another,
// vertically or horizontally, with a fixed gap, and grows (vertically also
// shrinks) to fit them. It restacks whenever a child is added, removed,
// reordered or resized and whenever it is resized or woken.
//
// The stack keeps the sum its children take along the stacking axis (each
// child's counted length, gaps included), and follows every change with
// it: a child added, taken out, grown, shown or hidden changes the sum by
// its own length, and the stack fits itself to the new sum at once, so its
// size always is what a whole restack would make it. The children that
// move wait in the control's layout state and are placed once, before they
// are next drawn, hit or read (through their script methods and fields).
// A child added last to a stack that stacks from its top (left) edge moves
// no other and is placed alone. Before the next frame after any change the
// stack lays every child out once more, so what it was not told of (a
// field written directly) shows as a restack would show it.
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
   // What the kept sum was counted with; a change to any of it counts the
   // children again.
   struct Kept
   {
      Axis axis = NoAxis;
      S32 stackingType = 0, horizStacking = 0, vertStacking = 0, padding = 0;
      bool operator==(const Kept& other) const;
   };

   void layOutChildren() override;
   Axis currentAxis() const;
   Kept currentInputs() const;
   bool forward(Axis axis) const;
   S32 lengthOf(const GuiControl* child, Axis axis) const;
   S32 breadth(Axis axis) const;
   // The kept sum, counted again when what it was counted with changed.
   void keepSum();
   void recount();
   // A child's length into the sum, or out of it.
   void count(GuiControl* child);
   void uncount(GuiControl* child);
   // Fits the stack to the kept sum along its axis, as a restack does.
   void fitToSum();
   void fitTo(Axis axis, S64 sum);
   // Places a child added last alone: false when the others move too.
   bool placeAdded(GuiControl* child);
   void stackVertically();
   void stackHorizontally();

   bool mResizing;                    // a restack runs
   bool mFitting = false;             // the stack fits itself to its sum
   bool mSumKnown = false;
   Kept mKept;
   S64 mKeptSum = 0;                  // room of the visible children, gaps included
   Axis mPlacedAxis = NoAxis;         // how the children were last placed: the axis
   S32 mPlacedBreadth = -1;           // and the breadth
   U32 mRecounts = 0;
   GuiControl* mAdding = nullptr;     // the child being added (its own resizes are its addition)
   U32 mRestacks = 0;
};
