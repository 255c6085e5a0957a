#include "gui/containers/guiStackCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/containers/guiContainerUtil.h"

#include <algorithm>
#include <vector>

IMPLEMENT_CONOBJECT(GuiStackControl);

namespace
{
   const EnumTable::Enums gStackingEnums[] = {
      {GuiStackControl::Vertical, "Vertical"},
      {GuiStackControl::Horizontal, "Horizontal"},
      {GuiStackControl::Dynamic, "Dynamic"},
   };
   const EnumTable gStackingTable = {3, gStackingEnums};
   const EnumTable::Enums gHorizEnums[] = {
      {GuiStackControl::LeftToRight, "Left to Right"},
      {GuiStackControl::RightToLeft, "Right to Left"},
   };
   const EnumTable gHorizTable = {2, gHorizEnums};
   const EnumTable::Enums gVertEnums[] = {
      {GuiStackControl::TopToBottom, "Top to Bottom"},
      {GuiStackControl::BottomToTop, "Bottom to Top"},
   };
   const EnumTable gVertTable = {2, gVertEnums};

   // The visible control children, in child order.
   std::vector<SimObjectPtr<GuiControl>> stackedChildren(GuiControl* stack)
   {
      std::vector<SimObjectPtr<GuiControl>> out;
      for (SimObject* object : *stack)
         if (GuiControl* child = dynamic_cast<GuiControl*>(object))
            if (child->isVisible())
               out.push_back(child);
      return out;
   }
}

GuiStackControl::GuiStackControl()
   : mStackingType(Vertical), mHorizStacking(LeftToRight), mVertStacking(TopToBottom), mPadding(0), mResizing(false)
{
   mMinExtent.set(24, 24);
}

void GuiStackControl::registerFields()
{
   beginFieldGroup("Stacking");
   declareField("StackingType", TypeEnum, Offset(mStackingType, GuiStackControl), 1, &gStackingTable);
   declareField("HorizStacking", TypeEnum, Offset(mHorizStacking, GuiStackControl), 1, &gHorizTable);
   declareField("VertStacking", TypeEnum, Offset(mVertStacking, GuiStackControl), 1, &gVertTable);
   declareProtectedField(
      "Padding", TypeS32, Offset(mPadding, GuiStackControl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiStackControl*>(o)->mPadding, t, "GuiStackControl::Padding");
      },
      &defaultProtectedGetFn);
   endFieldGroup("Stacking");
   Parent::registerFields();
}

bool GuiStackControl::reorderChild(SimObject* object, SimObject* target)
{
   const bool moved = Parent::reorderChild(object, target);
   if (moved)
      restack();
   return moved;
}

void GuiStackControl::addObject(SimObject* object)
{
   SimObject::HandlerGuard self(this);
   Parent::addObject(object);
   if (!self.gone())
      restack();
}

void GuiStackControl::detachObject(SimObject* object)
{
   Parent::detachObject(object);
   if (!isRemoved())
      restack();
}

void GuiStackControl::noteChildResized(GuiControl*)
{
   restack();
}

bool GuiStackControl::onWake()
{
   if (!Parent::onWake())
      return false;
   restack();
   return true;
}

void GuiStackControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   if (GuiContainerUtil::resizeInPlace(this, newPosition, newExtent))
      restack();
}

void GuiStackControl::restack()
{
   if (mResizing)
      return;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   const S32 W = mExtent.x, H = mExtent.y;
   if (mStackingType == Horizontal || (mStackingType == Dynamic && W > H))
      stackHorizontally();
   else if (mStackingType == Vertical || (mStackingType == Dynamic && H > W))
      stackVertically();
   if (!self.gone())
      mResizing = false;
}

void GuiStackControl::stackVertically()
{
   SimObject::HandlerGuard self(this);
   std::vector<SimObjectPtr<GuiControl>> children = stackedChildren(this);
   // Sums in 64 bits (many tall children), clamped where they are used.
   S64 sum = 0;
   for (GuiControl* child : children)
      sum += S64(child->getHeight()) + mPadding;
   const S32 total = GuiBounds::clampCoordinate(sum);
   const S32 W = mExtent.x;
   // The stack fits itself to the children first, so children stacked from
   // the bottom line up with its final bottom edge.
   if (total > mExtent.y)
      resize(mPosition, Point2I(W, total));
   else if (total < mExtent.y)
      resize(mPosition, Point2I(W, std::max(mMinExtent.y, total)));
   if (self.gone())
      return;
   S64 y = mVertStacking == BottomToTop ? mExtent.y : 0;
   for (const SimObjectPtr<GuiControl>& ref : children)
   {
      GuiControl* child = ref;
      if (!child || child->getGroup() != this)
         continue;
      const S32 h = child->getHeight();
      if (mVertStacking == BottomToTop)
      {
         y -= h;
         child->resize(Point2I(0, GuiBounds::clampCoordinate(y)), Point2I(W, h));
         y -= mPadding;
      }
      else
      {
         child->resize(Point2I(0, GuiBounds::clampCoordinate(y)), Point2I(W, h));
         y += S64(h) + mPadding;
      }
      if (self.gone())
         return;
   }
}

void GuiStackControl::stackHorizontally()
{
   SimObject::HandlerGuard self(this);
   std::vector<SimObjectPtr<GuiControl>> children = stackedChildren(this);
   S64 sum = 0;
   for (GuiControl* child : children)
      sum += S64(child->getWidth()) + mPadding;
   const S32 total = GuiBounds::clampCoordinate(sum);
   if (total > mExtent.x)
      resize(mPosition, Point2I(total, mExtent.y));
   if (self.gone())
      return;
   const S32 H = mExtent.y;
   S64 x = mHorizStacking == RightToLeft ? mExtent.x : 0;
   for (const SimObjectPtr<GuiControl>& ref : children)
   {
      GuiControl* child = ref;
      if (!child || child->getGroup() != this)
         continue;
      const S32 w = child->getWidth();
      if (mHorizStacking == RightToLeft)
      {
         x -= w;
         child->resize(Point2I(GuiBounds::clampCoordinate(x), 0), Point2I(w, H));
         x -= mPadding;
      }
      else
      {
         child->resize(Point2I(GuiBounds::clampCoordinate(x), 0), Point2I(w, H));
         x += S64(w) + mPadding;
      }
      if (self.gone())
         return;
   }
}

ConsoleMethod(GuiStackControl, updateStack, void, 2, 2, "%stackCtrl.updateStack() - Restacks controls it owns")
{
   object->restack();
}
