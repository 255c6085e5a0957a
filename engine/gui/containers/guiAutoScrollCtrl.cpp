/*
 * Scrolling is a small state machine over mScrolling, mTime and mCurrentPosition. restartChild
 * puts a child at its top position, resets the time and position, and turns scrolling on if the
 * child reaches below the control. A resize of the control, an added child or a child's own resize
 * leads there. advance then waits, moves the first child up, pauses and calls restartChild again.
 * Placements can run scripts that delete objects, so handler guards are checked before members are
 * touched again.
 */
#include "gui/containers/guiAutoScrollCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"

#include <vector>

IMPLEMENT_CONOBJECT(GuiAutoScrollCtrl);

GuiAutoScrollCtrl::GuiAutoScrollCtrl()
   : mStartDelay(3.0f), mResetDelay(5.0f), mChildBorder(10), mScrollSpeed(1.0f), mTickCallback(false),
     mScrolling(false), mTime(0.0f), mCurrentPosition(0.0f)
{
   setTicking(true);
}

void GuiAutoScrollCtrl::registerFields()
{
   Parent::registerFields();
   declareField("startDelay", TypeF32, Offset(mStartDelay, GuiAutoScrollCtrl));
   declareField("resetDelay", TypeF32, Offset(mResetDelay, GuiAutoScrollCtrl));
   declareProtectedField(
      "childBorder", TypeS32, Offset(mChildBorder, GuiAutoScrollCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiAutoScrollCtrl*>(o)->mChildBorder, t, -GuiBounds::MaxCoordinate, GuiBounds::MaxCoordinate, "GuiAutoScrollCtrl::childBorder");
      },
      &defaultProtectedGetFn);
   declareField("scrollSpeed", TypeF32, Offset(mScrollSpeed, GuiAutoScrollCtrl));
   declareField("tickCallback", TypeBool, Offset(mTickCallback, GuiAutoScrollCtrl));
}

void GuiAutoScrollCtrl::restartChild(GuiControl* child)
{
   if (mPlacingChild)
      return;
   SimObject::HandlerGuard self(this);
   SimObject::HandlerGuard guard(child);
   mPlacingChild = true;
   // Moved and sized in one placement, so its own children are told once.
   child->resize(Point2I(mChildBorder, mChildBorder), Point2I(mExtent.x - 2 * mChildBorder, child->getHeight()));
   if (self.gone())
      return;
   // Cleared before the child is checked: a child deleted by its own resize must not leave the
   // control refusing later placements.
   mPlacingChild = false;
   if (guard.gone())
      return;
   mCurrentPosition = F32(child->getTop());
   mTime = 0.0f;
   mScrolling = mExtent.y < child->getTop() + child->getHeight();
}

void GuiAutoScrollCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   // Every child is placed again right after: held through the base resize.
   holdChildren(true);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   holdChildren(false);
   // Held by object pointers, since placing one child may delete another or move it out of this
   // control.
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* object : *this)
      children.push_back(static_cast<GuiControl*>(object));
   for (const SimObjectPtr<GuiControl>& ref : children)
   {
      if (GuiControl* child = ref)
         if (child->getGroup() == this)
            restartChild(child);
      if (self.gone())
         return;
   }
   releaseChildren();
}

void GuiAutoScrollCtrl::noteChildResized(GuiControl* child)
{
   SimObject::HandlerGuard self(this);
   Parent::noteChildResized(child);
   if (!self.gone() && child && child->getGroup() == this)
      restartChild(child);
}

void GuiAutoScrollCtrl::onChildRemoved(GuiControl*)
{
   mScrolling = false;
}

void GuiAutoScrollCtrl::onChildAdded(GuiControl* child)
{
   restartChild(child);
}

void GuiAutoScrollCtrl::tick()
{
   if (mTickCallback && hasMethod("onTick"))
      Con::executeArgs(this, 1, "onTick");
}

void GuiAutoScrollCtrl::advance(F32 seconds)
{
   if (!mScrolling)
      return;
   const F32 t = mTime + seconds;
   if (t < mStartDelay)
   {
      mTime = t;
      return;
   }
   if (empty())
      return;
   GuiControl* child = static_cast<GuiControl*>(at(0));
   // The end is reached when the child's bottom is above the lower border: with height 200 and
   // border 10, above 190. With the default delays the restart comes once the time passes 3 + 5 =
   // 8 seconds.
   if (child->getTop() + child->getHeight() < mExtent.y - mChildBorder)
   {
      mTime = t;
      if (t > mStartDelay + mResetDelay)
         restartChild(child);
      return;
   }
   // Kept as a fraction, because one step is often less than a pixel and would be lost in the
   // child's whole-number position.
   mCurrentPosition -= seconds * mScrollSpeed;
   SimObject::HandlerGuard self(this);
   mPlacingChild = true;
   child->setPosition(Point2I(child->getLeft(), S32(mCurrentPosition)));
   if (!self.gone())
      mPlacingChild = false;
}
