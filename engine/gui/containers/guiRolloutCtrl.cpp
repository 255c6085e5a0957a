/*
 * Runs a panel that opens to fit its first child and closes to a header strip. measureSections
 * works out both sizes from the profile's bitmap pieces, the margin and the child, and the code
 * that changes height picks one of them as its goal. The instant calls go there through resize,
 * while startHeightAnimation sets a goal that tick approaches step by step. mIsExpanded changes
 * only when an animation ends, so drawing, the Collapsed field and mouse clicks see the old state
 * until then.
 */
#include "gui/containers/guiRolloutCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "math/mathTypes.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdlib>

IMPLEMENT_CONOBJECT(GuiRolloutCtrl);

GuiRolloutCtrl::GuiRolloutCtrl()
   : mCaption(gStringTable->intern("")), mMargin(2, 2), mDefaultHeight(40), mCanCollapse(true), mIsExpanded(true),
     mIsAnimating(false), mCollapsing(false), mAnimateDestHeight(40), mAnimateStep(1), mHeader(0, 0, 200, 20),
     mExpanded(0, 0, 200, 60), mChildRect(0, 0, 0, 0), mCollapsedStorage(false)
{
   mPosition.set(0, 0);
   mExtent.set(200, 20);
   mCanSave = false;
   // Ticks arrive all the time; tick returns at once unless an animation is running.
   setTicking(true);
}

bool GuiRolloutCtrl::setCollapsedField(ConsoleObject* object, const char* text)
{
   GuiRolloutCtrl* rollout = static_cast<GuiRolloutCtrl*>(object);
   if (strToBool(text))
      rollout->instantCollapse();
   else
      rollout->instantExpand();
   // The setting now lives in mIsExpanded, which getCollapsedField reads back; mCollapsedStorage
   // merely gives the field an offset.
   return false;
}

const char* GuiRolloutCtrl::getCollapsedField(ConsoleObject* object, const char*)
{
   return static_cast<GuiRolloutCtrl*>(object)->mIsExpanded ? "0" : "1";
}

void GuiRolloutCtrl::registerFields()
{
   Parent::registerFields();
   declareField("Caption", TypeCaseString, Offset(mCaption, GuiRolloutCtrl));
   declareProtectedField(
      "Margin", TypePoint2I, Offset(mMargin, GuiRolloutCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setPoint(static_cast<GuiRolloutCtrl*>(o)->mMargin, t, "GuiRolloutCtrl::Margin");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "DefaultHeight", TypeS32, Offset(mDefaultHeight, GuiRolloutCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiRolloutCtrl*>(o)->mDefaultHeight, t, "GuiRolloutCtrl::DefaultHeight");
      },
      &defaultProtectedGetFn);
   declareProtectedField("Collapsed", TypeBool, Offset(mCollapsedStorage, GuiRolloutCtrl), &setCollapsedField,
                         &getCollapsedField);
   declareField("ClickCollapse", TypeBool, Offset(mCanCollapse, GuiRolloutCtrl));
}

const Vector<RectI>* GuiRolloutCtrl::pieces() const
{
   // The expanded frame uses nine pieces starting at index 3, so the last is 11 and at least 12
   // are needed.
   return mProfile && mProfile->mBitmapArray.size() >= 12 ? &mProfile->mBitmapArray : nullptr;
}

bool GuiRolloutCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (mProfile)
      mProfile->createBitmapArray();
   // Comes after the bitmap array is cut, since the section heights are read from its pieces.
   measureSections();
   return true;
}

bool GuiRolloutCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The bitmap loads while the profile is held: cut it now if adding could
   // not.
   mProfile->createBitmapArray();
   // A collapsed rollout must skip this, as sizeToContents would open it if it has a child. A
   // running animation is left to finish.
   if (!mIsAnimating && mIsExpanded)
      sizeToContents();
   return true;
}

void GuiRolloutCtrl::addObject(SimObject* object)
{
   SimObject::HandlerGuard self(this);
   Parent::addObject(object);
   // Adding a child therefore opens a collapsed rollout at once. The guard covers the base call
   // removing the rollout.
   if (!self.gone())
      sizeToContents();
}

void GuiRolloutCtrl::detachObject(SimObject* object)
{
   Parent::detachObject(object);
   // Only the stored sizes are renewed; the rollout keeps its present height until something
   // resizes it.
   if (!isRemoved())
      measureSections();
}

void GuiRolloutCtrl::noteChildResized(GuiControl*)
{
   measureSections();
}

void GuiRolloutCtrl::measureSections()
{
   // Without pieces the frame counts as 40 high and the header as 20. A first child 100 high with
   // a vertical margin of 2 then gives 40 + 100 + 4 = 144; with no child, mDefaultHeight takes the
   // place of the 104.
   S32 chrome = 40;
   if (const Vector<RectI>* p = pieces())
   {
      mHeader.set(0, 0, mExtent.x, (*p)[1].extent.y);
      chrome = (*p)[3].extent.y + (*p)[6].extent.y + (*p)[9].extent.y;
   }
   else
      mHeader.set(0, 0, mExtent.x, 20);
   GuiControl* first = empty() ? nullptr : dynamic_cast<GuiControl*>(at(0));
   const S32 content = first ? first->getHeight() + 2 * mMargin.y : mDefaultHeight;
   if (first)
      mChildRect.set(mMargin.x, mHeader.extent.y + mMargin.y, mExtent.x - 2 * mMargin.x, first->getHeight());
   mExpanded.set(0, 0, mExtent.x, chrome + content);
}

void GuiRolloutCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   // The first child is placed right after: held through the base resize.
   holdChildren(true);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   holdChildren(false);
   // Measured after the base resize because the widths come from the new mExtent. The child keeps
   // its own height and gets the width less both margins: 300 with a margin of 2 leaves 296.
   measureSections();
   if (!empty())
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(0)))
         child->resize(Point2I(mMargin.x, mHeader.extent.y + mMargin.y),
                       Point2I(mExtent.x - 2 * mMargin.x, child->getHeight()));
   // Released only after the child has its final place; its resize may have removed the rollout,
   // hence the check.
   if (!self.gone())
      releaseChildren();
}

void GuiRolloutCtrl::instantExpand()
{
   // Uses mExpanded as last measured, so a caller that changed the contents has to measure first.
   // Clearing mIsAnimating drops a running animation, and the flags are settled before resize can
   // call other code.
   mAnimateDestHeight = mExpanded.extent.y;
   mCollapsing = false;
   mIsAnimating = false;
   mIsExpanded = true;
   resize(mPosition + mExpanded.point, mExpanded.extent);
}

void GuiRolloutCtrl::instantCollapse()
{
   mAnimateDestHeight = mHeader.extent.y;
   mCollapsing = false;
   mIsExpanded = false;
   mIsAnimating = false;
   resize(mPosition + mHeader.point, mHeader.extent);
}

void GuiRolloutCtrl::sizeToContents()
{
   SimObject::HandlerGuard self(this);
   // Both branches size from the stored rectangles, so these are renewed first.
   measureSections();
   if (self.gone())
      return;
   if (!empty())
      instantExpand();
   else
      instantCollapse();
}

void GuiRolloutCtrl::startHeightAnimation(S32 target)
{
   // A request made during an animation is dropped, not queued, even if it asks for the other
   // direction.
   if (mIsAnimating)
      return;
   const S32 h = mExtent.y;
   // No animation starts here, so the end callbacks in tick are not run.
   if (h == target)
   {
      // Already there: the rollout rests in the state that was asked for.
      mIsExpanded = target != mHeader.extent.y || target == mExpanded.extent.y;
      return;
   }
   mAnimateDestHeight = target;
   mCollapsing = h > target;
   // Half the distance per tick. From 144 to 20 the step is 62: the height goes 144, 82, 20, and a
   // third tick finds it at the target and ends the animation.
   mAnimateStep = S32(std::floor(F32(std::abs(h - target)) * 0.5f));
   mIsAnimating = true;
}

void GuiRolloutCtrl::tick()
{
   if (!mIsAnimating)
      return;
   // A distance of 1 halves to 0, which would leave the height standing still forever.
   if (mAnimateStep == 0)
      mAnimateStep = 1;
   S32 h = mExtent.y;
   const S32 target = mAnimateDestHeight;
   bool ended = false;
   if (mCollapsing)
   {
      // Clamps a step that would pass the target: with an odd distance, 145 to 20, the step is 62
      // and the height goes 145, 83, 21, then 20.
      if (h < target || h - mAnimateStep < target)
         h = target;
      if (h == target)
         ended = true;
      else
         h -= mAnimateStep;
   }
   else
   {
      if (h > target || h + mAnimateStep > target)
         h = target;
      if (h == target)
         ended = true;
      else
         h += mAnimateStep;
   }
   // Written directly, without resize, so the child is not laid out again on each step;
   // reportResized below passes on the new height.
   mExtent.y = h;
   SimObject::HandlerGuard self(this);
   if (ended)
   {
      // The state is settled before the callback, so a script asking isExpanded gets the new
      // answer and may start another animation.
      mIsAnimating = false;
      mIsExpanded = !mCollapsing;
      const char* callback = mCollapsing ? "onCollapsed" : "onExpanded";
      if (hasMethod(callback))
         Con::executeArgs(this, 1, callback);
      if (self.gone())
         return;
      // The callback may have changed the contents.
      measureSections();
   }
   reportResized();
}

// ---------------------------------------------------------------------------
// mouse

void GuiRolloutCtrl::onMouseDown(const ControlEvent&)
{
   captureMouse();
}

void GuiRolloutCtrl::onMouseUp(const ControlEvent& event)
{
   const Point2I p = screenToLocal(event.mousePoint);
   const bool inHeader = p.x >= mHeader.point.x && p.x < mHeader.point.x + mHeader.extent.x &&
                         p.y >= mHeader.point.y && p.y < mHeader.point.y + mHeader.extent.y;
   // Having the capture shows that the press began on this control, so this test must come before
   // releaseMouse. The goal is the opposite of the current resting state.
   if (mCanCollapse && inHeader && !mIsAnimating && hasMouseCapture())
      startHeightAnimation(mIsExpanded ? mHeader.extent.y : mExpanded.extent.y);
   releaseMouse();
}

// ---------------------------------------------------------------------------
// drawing

void GuiRolloutCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Without a full set of pieces nothing is drawn, the children included.
   if (!pieces())
      return;
   qgl::resetModulationColor();
   const RectI bounds(offset, mExtent);
   if (mIsExpanded)
      drawNinePieceBitmapAt(bounds, 3, mProfile);
   else
      drawThreePieceBitmap(bounds, 1, mProfile);
   const ColorI saved = qgl::getModulationColor();
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   drawAlignedText(offset + mHeader.point + mProfile->mTextOffset, mHeader.extent, mCaption ? mCaption : "");
   qgl::setModulationColor(saved);

   GuiControl* first = empty() ? nullptr : dynamic_cast<GuiControl*>(at(0));
   // Collapsing does not hide the child itself, so its flag is turned off just for this draw. A
   // child already hidden is left out of this, or it would be made visible afterwards.
   const bool hide = !mIsExpanded && first && first->mVisible;
   if (hide)
      first->mVisible = false;
   drawChildren(offset, updateRect);
   if (hide)
      first->mVisible = true;
}

// ---------------------------------------------------------------------------
// script methods

ConsoleMethod(GuiRolloutCtrl, isExpanded, bool, 2, 2, "isExpanded(); - returns true/false")
{
   return object->isExpanded();
}

ConsoleMethod(GuiRolloutCtrl, collapse, void, 2, 2, "%rollout.collapse();")
{
   object->startHeightAnimation(object->getHeader().extent.y);
}

ConsoleMethod(GuiRolloutCtrl, expand, void, 2, 2, "%rollout.expand();")
{
   // Heads for the last measured full height, one step per tick.
   object->startHeightAnimation(object->getExpanded().extent.y);
}

ConsoleMethod(GuiRolloutCtrl, instantCollapse, void, 2, 2, "%rollout.collapse();")
{
   object->instantCollapse();
}

ConsoleMethod(GuiRolloutCtrl, instantExpand, void, 2, 2, "%rollout.expand();")
{
   object->instantExpand();
}

ConsoleMethod(GuiRolloutCtrl, sizeToContents, void, 2, 2, "%rollout.sizeToContents()")
{
   // Takes effect at once, and opens a collapsed rollout that has a child.
   object->sizeToContents();
}
