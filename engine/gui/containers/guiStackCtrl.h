// GuiStackControl lines its visible children up one after another,
// vertically or horizontally, with a fixed gap, and grows (vertically also
// shrinks) to fit them. It restacks whenever a child is added, removed,
// reordered or resized and whenever it is resized or woken.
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

   // fields
   S32 mStackingType;    // StackingType
   S32 mHorizStacking;   // HorizStacking
   S32 mVertStacking;    // VertStacking
   S32 mPadding;         // Padding

protected:
   void stackVertically();
   void stackHorizontally();

   bool mResizing;
};
