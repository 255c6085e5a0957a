/*
 * Lines up the visible children of a control along one axis and keeps the stack's own size matched
 * to a running sum of their lengths. A change to a child goes through count() and uncount() into
 * mKeptSum, fitToSum() then resizes the stack, and markLayoutDue() puts off moving the other
 * children until layOutChildren() calls restack(). The sum holds for the settings stored in mKept,
 * and a mismatch with currentInputs() leads to recount(). mResizing and mFitting keep the resizes
 * the stack causes itself from starting the same work again.
 */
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
      // Held as weak references apart from the group: resizing one child can delete or move
      // another, and the layout loops then skip a null reference or a child of another group.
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
   // The height is the floor for a vertical stack that shrinks: with no visible child the sum is 0
   // and fitTo() stops at 24.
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
          vertStacking == other.vertStacking && padding == other.padding;
}

// A Dynamic stack follows its longer side: 200 by 100 stacks across, 100 by 200 stacks down. A
// square one, say 100 by 100, has no axis, and its children are left where they are.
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
   return inputs;
}

bool GuiStackControl::forward(Axis axis) const
{
   return axis == DownAxis ? mVertStacking != BottomToTop : mHorizStacking != RightToLeft;
}

S32 GuiStackControl::lengthOf(const GuiControl* child, Axis axis) const
{
   return axis == AcrossAxis ? child->getWidth() : child->getHeight();
}

S32 GuiStackControl::breadth(Axis axis) const
{
   return axis == AcrossAxis ? mExtent.y : mExtent.x;
}

// ---------------------------------------------------------------------------
// the kept sum

void GuiStackControl::recount()
{
   mRecounts++;
   // Has to come before the loop, since count() measures along mKept.axis and adds mKept.padding.
   mKept = currentInputs();
   mKeptSum = 0;
   for (SimObject* object : *this)
   {
      GuiControl* child = static_cast<GuiControl*>(object);
      child->mCounted = false;
      count(child);
   }
   mSumKnown = true;
}

void GuiStackControl::keepSum()
{
   if (!mSumKnown || !(currentInputs() == mKept))
      recount();
}

// Each visible child adds its length and one gap, the last child too: three children of 20 with
// padding 5 make 75, not 70. The length is stored in mCountedLength so that uncount() can take out
// exactly what went in, even after the child has changed size.
void GuiStackControl::count(GuiControl* child)
{
   if (!child->isVisible())
      return;
   child->mCounted = true;
   child->mCountedLength = lengthOf(child, mKept.axis);
   // Sums in 64 bits (many tall children), clamped where they are used.
   mKeptSum += S64(child->mCountedLength) + mKept.padding;
}

void GuiStackControl::uncount(GuiControl* child)
{
   if (!child->mCounted)
      return;
   child->mCounted = false;
   mKeptSum -= S64(child->mCountedLength) + mKept.padding;
}

void GuiStackControl::fitToSum()
{
   if (mFitting)
      return;
   keepSum();
   SimObject::HandlerGuard self(this);
   // resize() calls fitToSum() unless mFitting is set, so without the flag set below the two would
   // call each other.
   mFitting = true;
   fitTo(mKept.axis, mKeptSum);
   if (!self.gone())
      mFitting = false;
}

// Down the axis the stack grows and shrinks, across it only grows: for a sum of 75, a height of
// 100 becomes 75 but a width of 100 stays. A height goes no lower than mMinExtent.y, so a sum of
// 10 gives 24 with the default.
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

// ---------------------------------------------------------------------------
// changes

bool GuiStackControl::reorderChild(SimObject* object, SimObject* target)
{
   const bool moved = Parent::reorderChild(object, target);
   if (moved)
      markLayoutDue(LayoutDueBeforeRead);
   return moved;
}

void GuiStackControl::addObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   const bool fresh = control && control->getGroup() != this;
   // A child added from another child's wake is counted with it.
   const bool nested = mAdding != nullptr;
   SimObject::HandlerGuard self(this);
   SimObjectPtr<GuiControl> added = control;
   GuiControl* outer = mAdding;
   mAdding = fresh ? control : nullptr;
   // The child may be resized, or all children recounted, before the parent call returns. mAdding
   // makes noteChildResized() ignore the child in that time, and the recount number tells below
   // whether the sum already holds it.
   const U32 recounts = mRecounts;
   Parent::addObject(object);
   mAdding = outer;
   if (self.gone())
      return;
   GuiControl* child = added;
   if (!fresh || !child || child->getGroup() != this)
      return;
   if (!mSumKnown || !(currentInputs() == mKept))
      recount();
   else
   {
      // Counted already when the children were counted during its wake.
      if (recounts != mRecounts)
         uncount(child);
      child->mCounted = false;
      count(child);
   }
   fitToSum();
   if (self.gone())
      return;
   // A child placed alone leaves nothing else to move, so the whole layout can wait for the next
   // frame. One that is not last, was added inside another addition or is declined by placeAdded()
   // has to be settled before the next read.
   markLayoutDue(!nested && at(size() - 1) == child && placeAdded(child) ? LayoutDueBeforeFrame : LayoutDueBeforeRead);
}

bool GuiStackControl::placeAdded(GuiControl* child)
{
   // Stacked from the far edge, every child moves as the stack grows; the
   // others must stand where the last layout put them, at this breadth.
   const Axis axis = mKept.axis;
   if (axis == NoAxis || mResizing || !forward(axis) || layoutDue() == LayoutDueBeforeRead || mPlacedAxis != axis ||
       mPlacedBreadth != breadth(axis))
      return false;
   if (!child->mCounted)
      return true;
   const S32 length = child->mCountedLength;
   // The child is last in order, so its start is the sum without its own share. After children of
   // 20 and 30 with padding 5, one of 40 brings the sum to 105 and starts at 105 - 40 - 5 = 60.
   const S32 start = GuiBounds::clampCoordinate(mKeptSum - length - mKept.padding);
   SimObject::HandlerGuard self(this);
   mResizing = true;
   if (axis == DownAxis)
      child->resize(Point2I(0, start), Point2I(mExtent.x, length));
   else
      child->resize(Point2I(start, 0), Point2I(length, mExtent.y));
   if (self.gone())
      return true;
   mResizing = false;
   // A child that took another length as it was placed.
   if (child->getGroup() == this && lengthOf(child, axis) != length)
   {
      uncount(child);
      count(child);
      fitToSum();
   }
   return true;
}

void GuiStackControl::detachObject(SimObject* object)
{
   GuiControl* child = dynamic_cast<GuiControl*>(object);
   // Read before the parent call, while the child still belongs to the group and has its place in
   // it.
   const bool member = child && child->getGroup() == this;
   const bool last = member && at(size() - 1) == object;
   const bool counted = member && child->mCounted;
   if (member)
   {
      if (mSumKnown && currentInputs() == mKept)
         uncount(child);
      else
         mSumKnown = false;
      child->mCounted = false;
   }
   Parent::detachObject(object);
   if (isRemoved() || !member)
      return;
   SimObject::HandlerGuard self(this);
   fitToSum();
   if (self.gone())
      return;
   // The children after it move up.
   markLayoutDue(counted && !(last && forward(mKept.axis)) ? LayoutDueBeforeRead : LayoutDueBeforeFrame);
}

void GuiStackControl::noteChildResized(GuiControl* child)
{
   // A child sizing itself as it is added is counted by its addition; one
   // the stack places is counted by the layout placing it.
   if (!child || child->getGroup() != this || child == mAdding || mResizing)
      return;
   if (mSumKnown && currentInputs() == mKept)
   {
      // Takes out the old length and adds the present one, so a child going from 20 to 35 adds 15.
      // A child just hidden is taken out and not put back.
      uncount(child);
      count(child);
   }
   else
      recount();
   SimObject::HandlerGuard self(this);
   fitToSum();
   if (!self.gone())
      markLayoutDue(LayoutDueBeforeRead);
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
   const Point2I oldExtent = mExtent;
   if (!GuiContainerUtil::resizeInPlace(this, newPosition, newExtent) || mResizing)
      return;
   // The stack keeps to its children's sum: resized from outside, it fits
   // itself again.
   if (!mFitting)
   {
      SimObject::HandlerGuard self(this);
      fitToSum();
      if (self.gone())
         return;
   }
   // Across the axis the children take the stack's breadth; a stack whose
   // axis turned (stacking "Dynamic") lays them out anew.
   const Axis axis = currentAxis();
   if (mExtent != oldExtent && (mPlacedAxis != axis || mPlacedBreadth != breadth(axis)))
      markLayoutDue(LayoutDueBeforeRead);
}

// ---------------------------------------------------------------------------
// the whole layout

void GuiStackControl::layOutChildren()
{
   restack();
}

void GuiStackControl::restack()
{
   if (mResizing)
      return;
   mResizing = true;
   SimObject::HandlerGuard self(this);
   mRestacks++;
   // Cleared before the children are placed, so that a layout asked for during the run, as
   // stackVertically() does when its width changes, still stands afterwards.
   clearLayoutDue();
   const Axis axis = currentAxis();
   if (axis == AcrossAxis)
      stackHorizontally();
   else if (axis == DownAxis)
      stackVertically();
   else
   {
      // The children stay where they are. Once the stack has an axis again, mPlacedAxis differs
      // from it, and resize() and placeAdded() see that a whole layout is needed.
      recount();
      mPlacedAxis = NoAxis;
   }
   if (!self.gone())
      mResizing = false;
}

void GuiStackControl::stackVertically()
{
   SimObject::HandlerGuard self(this);
   recount();
   std::vector<SimObjectPtr<GuiControl>> children = stackedChildren(this);
   const S32 W = mExtent.x;
   // The stack fits itself to the children first, so children stacked from
   // the bottom line up with its final bottom edge.
   mFitting = true;
   fitTo(DownAxis, mKeptSum);
   if (self.gone())
      return;
   mFitting = false;
   // A parent that gave the stack another width as it fitted itself: the
   // children take it at the next layout.
   if (mExtent.x != W)
      markLayoutDue(LayoutDueBeforeRead);
   // From the bottom, a height of 75 with three children of 20 and padding 5 puts them at 55, 30
   // and 5. From the top they stand at 0, 25 and 50, and the last gap ends at 75.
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
   mPlacedAxis = DownAxis;
   mPlacedBreadth = W;
}

void GuiStackControl::stackHorizontally()
{
   SimObject::HandlerGuard self(this);
   recount();
   std::vector<SimObjectPtr<GuiControl>> children = stackedChildren(this);
   mFitting = true;
   fitTo(AcrossAxis, mKeptSum);
   if (self.gone())
      return;
   mFitting = false;
   // Read after the fit, so a height that changed meanwhile is taken up in this same run. In
   // stackVertically() the width is read first and a change is left to the next layout.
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
   mPlacedAxis = AcrossAxis;
   mPlacedBreadth = H;
}

ConsoleMethod(GuiStackControl, updateStack, void, 2, 2, "%stackCtrl.updateStack() - Restacks controls it owns")
{
   // Lays the children out at once instead of marking them due. Called while a restack runs, it
   // does nothing, as restack() returns on mResizing.
   object->restack();
}
