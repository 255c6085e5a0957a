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

bool GuiStackControl::Kept::operator==(const Kept& other) const
{
   return axis == other.axis && stackingType == other.stackingType && horizStacking == other.horizStacking &&
          vertStacking == other.vertStacking && padding == other.padding && minExtent == other.minExtent &&
          breadth == other.breadth;
}

GuiStackControl::Axis GuiStackControl::currentAxis() const
{
   const S32 W = mExtent.x, H = mExtent.y;
   if (mStackingType == Horizontal || (mStackingType == Dynamic && W > H))
      return AcrossAxis;
   if (mStackingType == Vertical || (mStackingType == Dynamic && H > W))
      return DownAxis;
   return NoAxis;
}

GuiStackControl::Kept GuiStackControl::currentInputs() const
{
   Kept inputs;
   inputs.axis = currentAxis();
   inputs.stackingType = mStackingType;
   inputs.horizStacking = mHorizStacking;
   inputs.vertStacking = mVertStacking;
   inputs.padding = mPadding;
   inputs.minExtent = mMinExtent;
   inputs.breadth = inputs.axis == DownAxis ? mExtent.x : mExtent.y;
   return inputs;
}

bool GuiStackControl::forward(Axis axis) const
{
   return axis == DownAxis ? mVertStacking != BottomToTop : mHorizStacking != RightToLeft;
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
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   const bool fresh = control && control->getGroup() != this;
   // A child added from another child's wake is stacked by a whole restack.
   const bool nested = mAdding != nullptr;
   SimObject::HandlerGuard self(this);
   SimObjectPtr<GuiControl> added = control;
   GuiControl* outer = mAdding;
   mAdding = fresh ? control : nullptr;
   const U32 restacks = mRestacks;
   Parent::addObject(object);
   mAdding = outer;
   if (self.gone())
      return;
   GuiControl* child = added;
   // Stacked alone when it came last and nothing restacked meanwhile.
   if (fresh && !nested && child && child->getGroup() == this && restacks == mRestacks && at(size() - 1) == child &&
       stackAdded(child))
      return;
   restack();
}

void GuiStackControl::detachObject(SimObject* object)
{
   GuiControl* child = dynamic_cast<GuiControl*>(object);
   const bool member = child && child->getGroup() == this;
   const bool wasVisible = member && child->isVisible();
   const bool wasLast = member && at(size() - 1) == object;
   const S32 length = !member ? 0 : mKept.axis == DownAxis ? child->getHeight() : child->getWidth();
   const U32 restacks = mRestacks;
   Parent::detachObject(object);
   if (isRemoved())
      return;
   if (member && restacks == mRestacks && unstackRemoved(wasVisible, wasLast, length))
      return;
   restack();
}

void GuiStackControl::noteChildResized(GuiControl* child)
{
   // A child sizing itself as it is added is stacked by its addition.
   if (child && child == mAdding)
      return;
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

void GuiStackControl::layOutIfDue(Due level)
{
   if (mDue != NothingDue && mDue >= level)
      restack();
}

void GuiStackControl::preRender()
{
   layOutIfDue(DueBeforeFrame);
   Parent::preRender();
}

void GuiStackControl::onRender(Point2I offset, const RectI& updateRect)
{
   layOutIfDue(DueBeforeFrame);
   Parent::onRender(offset, updateRect);
}

GuiControl* GuiStackControl::hitTest(const Point2I& point, S32 initialLayer)
{
   layOutIfDue(DueBeforeFrame);
   return Parent::hitTest(point, initialLayer);
}

void GuiStackControl::settleLayout()
{
   layOutIfDue(DueBeforeRead);
}

void GuiStackControl::restack()
{
   if (mResizing)
      return;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   mRestacks++;
   mDue = NothingDue;
   mKeptValid = false;
   const Axis axis = currentAxis();
   if (axis == AcrossAxis)
      stackHorizontally();
   else if (axis == DownAxis)
      stackVertically();
   if (!self.gone())
      mResizing = false;
}

void GuiStackControl::fitTo(Axis axis, S64 sum)
{
   const S32 total = GuiBounds::clampCoordinate(sum);
   if (axis == DownAxis)
   {
      // Vertically the stack fits itself to the children both ways.
      if (total > mExtent.y)
         resize(mPosition, Point2I(mExtent.x, total));
      else if (total < mExtent.y)
         resize(mPosition, Point2I(mExtent.x, std::max(mMinExtent.y, total)));
   }
   else if (axis == AcrossAxis && total > mExtent.x)
      resize(mPosition, Point2I(total, mExtent.y));
}

bool GuiStackControl::stackAdded(GuiControl* child)
{
   // Stacked from the far edge, every child moves as the stack grows: a
   // whole restack places them.
   if (!mKeptValid || mResizing || !(currentInputs() == mKept) || !forward(mKept.axis))
      return false;
   const Axis axis = mKept.axis;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   SimObject::HandlerGuard guard(child);
   const bool visible = child->isVisible();
   const S32 length = axis == DownAxis ? child->getHeight() : child->getWidth();
   const S64 start = mKeptSum;
   if (visible)
      mKeptSum += S64(length) + mPadding;
   // A vertical stack places its children as wide as it was before it
   // fitted itself; a horizontal one as high as it is after.
   const S32 W = mExtent.x;
   fitTo(axis, mKeptSum);
   if (self.gone())
      return true;
   if (visible && !guard.gone() && child->getGroup() == this)
   {
      if (axis == DownAxis)
         child->resize(Point2I(0, GuiBounds::clampCoordinate(start)), Point2I(W, length));
      else
         child->resize(Point2I(GuiBounds::clampCoordinate(start), 0), Point2I(length, mExtent.y));
      if (self.gone())
         return true;
   }
   mResizing = false;
   if (mDue == NothingDue)
      mDue = DueBeforeFrame;
   return true;
}

bool GuiStackControl::unstackRemoved(bool wasVisible, bool wasLast, S32 length)
{
   if (!mKeptValid || mResizing || !(currentInputs() == mKept) || !forward(mKept.axis))
      return false;
   const Axis axis = mKept.axis;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   if (wasVisible)
      mKeptSum -= S64(length) + mPadding;
   fitTo(axis, mKeptSum);
   if (self.gone())
      return true;
   mResizing = false;
   // The children after it move up.
   if (wasVisible && !wasLast)
      mDue = DueBeforeRead;
   else if (mDue == NothingDue)
      mDue = DueBeforeFrame;
   return true;
}

void GuiStackControl::stackVertically()
{
   SimObject::HandlerGuard self(this);
   const Kept inputs = currentInputs();
   std::vector<SimObjectPtr<GuiControl>> children = stackedChildren(this);
   // Sums in 64 bits (many tall children), clamped where they are used.
   S64 sum = 0;
   for (GuiControl* child : children)
      sum += S64(child->getHeight()) + mPadding;
   const S32 W = mExtent.x;
   // The stack fits itself to the children first, so children stacked from
   // the bottom line up with its final bottom edge.
   fitTo(DownAxis, sum);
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
   mKept = inputs;
   mKeptSum = sum;
   mKeptValid = true;
}

void GuiStackControl::stackHorizontally()
{
   SimObject::HandlerGuard self(this);
   const Kept inputs = currentInputs();
   std::vector<SimObjectPtr<GuiControl>> children = stackedChildren(this);
   S64 sum = 0;
   for (GuiControl* child : children)
      sum += S64(child->getWidth()) + mPadding;
   fitTo(AcrossAxis, sum);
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
   mKept = inputs;
   mKeptSum = sum;
   mKeptValid = true;
}

ConsoleMethod(GuiStackControl, updateStack, void, 2, 2, "%stackCtrl.updateStack() - Restacks controls it owns")
{
   object->restack();
}
