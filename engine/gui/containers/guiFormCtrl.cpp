/*
 * Draws a panel under a caption bar, holds its content child and lets the bar move it. onAdd() can
 * build a menu bar, which becomes an ordinary child, so the child counts elsewhere allow for it.
 * onWake() takes the font from the profile and has its bitmap pieces made; resize() needs both to
 * decide whether the caption must be shortened, and onRender() draws the text that shownCaption()
 * picks. The mouse handlers share the press point and the bounds at the press, from which a drag
 * computes the new position.
 */
#include "gui/containers/guiFormCtrl.h"

#include "console/console.h"
#include "console/classFieldText.h"
#include "console/consoleTypes.h"
#include "core/iTickable.h"
#include "core/stringTable.h"
#include "gui/containers/guiContainerUtil.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/editor/guiEditorLink.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstring>
#include <string>

IMPLEMENT_CONOBJECT(GuiFormCtrl);

using GuiContainerUtil::shrinkX;

GuiFormCtrl::GuiFormCtrl()
   : mCaption(gStringTable->intern("[none]")), mContentLibrary(gStringTable->intern("")),
     mContent(gStringTable->intern("")), mMovable(false), mHasMenu(false), mThumbSize(20), mBarHeight(20),
     mSmallCaption(gStringTable->intern("")), mUseSmallCaption(false), mMouseOver(false), mDepressed(false),
     mMouseMovingWin(false), mMouseDownPosition(0, 0), mOrigBounds(0, 0, 0, 0)
{
   mMinExtent.set(10, 10);
   mActive = true;
}

GuiFormCtrl::~GuiFormCtrl()
{
   mFont.release();
}

void GuiFormCtrl::registerFields()
{
   declareField("Caption", TypeString, Offset(mCaption, GuiFormCtrl));
   declareField("ContentLibrary", TypeString, Offset(mContentLibrary, GuiFormCtrl));
   declareField("Content", TypeString, Offset(mContent, GuiFormCtrl));
   declareField("Movable", TypeBool, Offset(mMovable, GuiFormCtrl));
   declareField("HasMenu", TypeBool, Offset(mHasMenu, GuiFormCtrl));
   Parent::registerFields();
}

const Vector<RectI>* GuiFormCtrl::pieces() const
{
   return mProfile && !mProfile->mBitmapArray.empty() ? &mProfile->mBitmapArray : nullptr;
}

const char* GuiFormCtrl::shownCaption() const
{
   const char* caption = mUseSmallCaption ? mSmallCaption : mCaption;
   return caption ? caption : "";
}

bool GuiFormCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Testing mMenuBar as well keeps a second bar from being made when the form already has one.
   if (mHasMenu && !mMenuBar)
   {
      if (GuiControl* bar = GuiEditorLink::newMenuBar())
      {
         setClassFieldText(bar, "profile", "GuiFormMenuBarProfile");
         setClassFieldText(bar, "horizSizing", "right");
         setClassFieldText(bar, "vertSizing", "bottom");
         setClassFieldText(bar, "extent", "16 16");
         setClassFieldText(bar, "minExtent", "16 16");
         setClassFieldText(bar, "position", "0 0");
         setClassFieldText(bar, "class", "FormMenuBarClass");
         // The bar must be registered before it can become a child. If that fails it is deleted
         // and the form carries on without a menu.
         if (!bar->addToSim())
         {
            delete bar;
            return true;
         }
         if (ITickable* ticking = dynamic_cast<ITickable*>(bar))
            ticking->setTicking(true);
         mMenuBar = bar;
         addObject(bar);
      }
   }
   return true;
}

void GuiFormCtrl::addObject(SimObject* object)
{
   // The menu bar takes one of the two places, so one content child is allowed either way.
   const U32 limit = mHasMenu ? 2 : 1;
   if (size() >= limit)
   {
      Con::warn("GuiFormCtrl::addObject - Forms may only have one *direct* child - Placing on Parent!");
      // The surplus object goes to the form's parent; a form without a parent leaves it where it
      // was.
      if (GuiControl* parent = getParent())
         parent->addObject(object);
      return;
   }
   // Marks the child before it is added: a nested form is saved, while other content and the menu
   // bar are not.
   if (GuiControl* control = dynamic_cast<GuiControl*>(object))
      control->mCanSave = dynamic_cast<GuiFormCtrl*>(control) != nullptr;
   Parent::addObject(object);
}

bool GuiFormCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mFont = mProfile->mFont;
   mProfile->createBitmapArray();
   GuiContainerUtil::captionBarSize(mProfile, mFont.get(), mThumbSize, mBarHeight);
   return true;
}

void GuiFormCtrl::onSleep()
{
   Parent::onSleep();
   mFont.release();
}

void GuiFormCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   Parent::resize(newPosition, newExtent);
   // Asleep there is no font to measure with, so the caption is left alone and onResize is not
   // called. The guard covers handlers run by the base resize.
   if (self.gone() || !mAwake)
      return;
   const Vector<RectI>* p = pieces();
   if (!p)
      return;
   GFont* font = mFont.get();
   const S32 rightEnd = p->size() > 4 ? (*p)[4].extent.x : 0;
   // The caption may use what the left inset and the right end piece leave: 200 wide with an inset
   // of 20 and an end piece of 10 leaves 170.
   const S32 available = mExtent.x - rightEnd - mThumbSize;
   const char* caption = mCaption ? mCaption : "";
   mUseSmallCaption = false;
   if (font && S32(font->measure(reinterpret_cast<const UTF8*>(caption))) > available)
   {
      mUseSmallCaption = true;
      // This value remains when not even the three dots fit.
      mSmallCaption = gStringTable->intern("");
      const std::string full(caption);
      // Tries the longest text first and stops at the first that fits. Starting at size + 1 with
      // the decrement in the test makes the first trial the whole caption plus dots and the last
      // one the dots alone; n is unsigned, so testing before decrementing ends the loop properly.
      for (size_t n = full.size() + 1; n-- > 0;)
      {
         const std::string trial = full.substr(0, n) + "...";
         if (S32(font->measure(reinterpret_cast<const UTF8*>(trial.c_str()))) < available)
         {
            mSmallCaption = gStringTable->intern(trial.c_str(), true);
            break;
         }
      }
   }
   Con::executeArgs(this, 1, "onResize");
}

// ---------------------------------------------------------------------------
// drawing

void GuiFormCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 W = mExtent.x, H = mExtent.y, h = mBarHeight;
   const RectI body(offset.x, offset.y + h, W, H - h);
   if (mProfile->mOpaque)
      qgl::fillRect(body, mProfile->mFillColor);
   if (mProfile->mBorder)
      drawProfileBorder(body, mProfile);

   // With a menu bar, one child still means no content; without one, a single child is the
   // content.
   const bool hasContent = size() > (mMenuBar ? 1u : 0u);
   if (!hasContent)
   {
      qgl::setModulationColor(ColorI(0, 0, 0, 255));
      drawAlignedText(body.point, body.extent, "[none]");
   }

   const Vector<RectI>* p = pieces();
   if (p && p->size() >= 5)
   {
      const Vector<RectI>& R = *p;
      const TextureRef& texture = mProfile->mTexture;
      const S32 x0 = offset.x + (mHasMenu ? mThumbSize : mProfile->mBorderThickness + 1);
      // Centres the pieces on the bar: a bar 20 high and a middle piece 16 high start 10 - 8 = 2
      // pixels down.
      const S32 y = offset.y + h / 2 - R[3].extent.y / 2;
      qgl::resetModulationColor();
      qgl::drawBitmapRegion(texture, Point2I(x0, y), R[2]);
      const S32 middleX = x0 + R[2].extent.x;
      const S32 middleW = offset.x + W - R[4].extent.x - middleX;
      // On a form too narrow for both ends the middle width is zero or less: the stretch is
      // skipped and the right piece follows directly after the left one.
      if (middleW > 0)
         qgl::drawBitmapRegionStretched(texture, RectI(middleX, y, middleW, R[3].extent.y), shrinkX(R[3]));
      qgl::drawBitmapRegion(texture, Point2I(middleX + std::max(0, middleW), y), R[4]);
      qgl::setModulationColor(
         mProfile->mFontColors[mMouseOver ? GuiControlProfile::FontColorHL : GuiControlProfile::FontColor]);
      drawAlignedText(Point2I(offset.x + mThumbSize, offset.y), Point2I(W - R[4].extent.x - mThumbSize, h),
                      shownCaption());
   }
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// mouse

void GuiFormCtrl::onMouseDown(const ControlEvent& event)
{
   const Point2I p = screenToLocal(event.mousePoint);
   if (p.y < mBarHeight)
   {
      captureMouse();
      mMouseMovingWin = mMovable;
      mDepressed = true;
      requestRedraw();
   }
   mMouseDownPosition = event.mousePoint;
   // Drags measure from these bounds rather than from the last position, so clamping at a parent's
   // edge does not add up over several events.
   mOrigBounds = RectI(mPosition, mExtent);
   if (mMouseMovingWin)
   {
      captureMouse();
      return;
   }
   // A press that does not start a move goes to the child under the mouse, with the event still in
   // its original coordinates.
   GuiControl* hit = hitTest(p);
   if (hit && hit != this)
      hit->onMouseDown(event);
}

void GuiFormCtrl::onMouseDragged(const ControlEvent& event)
{
   if (!getRootCanvas() || !mMouseMovingWin)
      return;
   GuiControl* parent = getParent();
   if (!parent)
      return;
   const Point2I delta = event.mousePoint - mMouseDownPosition;
   const Point2I parentExtent = parent->getExtent();
   // Keeps the form inside its parent: a form 200 wide in a parent of 800, started at 500 and
   // dragged by 150, stops at 600 instead of 650. The outer max wins, so a form larger than its
   // parent stays at 0.
   Point2I position(std::max(0, std::min(mOrigBounds.point.x + delta.x, parentExtent.x - mExtent.x)),
                    std::max(0, std::min(mOrigBounds.point.y + delta.y, parentExtent.y - mExtent.y)));
   requestRedraw();
   resize(position, mExtent);
}

void GuiFormCtrl::onMouseUp(const ControlEvent&)
{
   if (!mActive)
      return;
   releaseMouse();
   mMouseMovingWin = false;
   requestRedraw();
}

void GuiFormCtrl::onMouseMove(const ControlEvent& event)
{
   mMouseOver = screenToLocal(event.mousePoint).y < mBarHeight;
   // While the mouse is captured, the pressed state follows whether the pointer is over the bar's
   // height.
   if (hasMouseCapture())
      mDepressed = mMouseOver;
}

void GuiFormCtrl::onMouseEnter(const ControlEvent&)
{
   requestRedraw();
   mMouseOver = true;
   if (hasMouseCapture())
      mDepressed = true;
}

void GuiFormCtrl::onMouseLeave(const ControlEvent&)
{
   requestRedraw();
   mMouseOver = false;
   mDepressed = false;
}

// ---------------------------------------------------------------------------
// script methods

ConsoleMethod(GuiFormCtrl, getMenuID, S32, 2, 2, "Returns the ID of the Form Menu")
{
   GuiControl* bar = object->getMenuBar();
   // Scripts get 0 when the form has no menu bar.
   return bar ? S32(bar->getId()) : 0;
}

ConsoleMethod(GuiFormCtrl, setCaption, void, 3, 3, "setCaption(caption) - Sets the title of the Form Menu")
{
   object->mCaption = gStringTable->intern(argv[2], true);
}
