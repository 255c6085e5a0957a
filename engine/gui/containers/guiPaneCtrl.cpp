/*
 * Runs a panel that folds down to its caption bar and back. Waking takes the profile's font and
 * measures the bar, and resizing, mouse tests and drawing all work from that bar height. A press
 * on the bar captures the mouse and sets mDepressed; the release, if still on the bar, goes
 * through setCollapsed to resize, which lays out the first child. mOriginalExtent carries the full
 * size across a collapse, so it has to be stored before the pane shrinks.
 */
#include "gui/containers/guiPaneCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/containers/guiContainerUtil.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiPaneControl);

using GuiContainerUtil::shrinkX;

GuiPaneControl::GuiPaneControl()
   : mCaption(gStringTable->intern("A Pane")), mCaptionID(gStringTable->intern("")), mCollapsable(true),
     mBarBehindText(true), mCollapsed(false), mOriginalExtent(10, 10), mThumbSize(20), mBarHeight(20),
     mMouseOver(false), mDepressed(false)
{
   mMinExtent.set(10, 10);
   mActive = true;
}

GuiPaneControl::~GuiPaneControl()
{
   mFont.release();
}

void GuiPaneControl::registerFields()
{
   Parent::registerFields();
   declareField("caption", TypeString, Offset(mCaption, GuiPaneControl));
   declareField("captionID", TypeString, Offset(mCaptionID, GuiPaneControl));
   declareField("collapsable", TypeBool, Offset(mCollapsable, GuiPaneControl));
   declareField("barBehindText", TypeBool, Offset(mBarBehindText, GuiPaneControl));
}

const Vector<RectI>* GuiPaneControl::pieces() const
{
   // Null stands for no profile as well as for an empty bitmap array, so onRender has a single
   // case to test.
   return mProfile && !mProfile->mBitmapArray.empty() ? &mProfile->mBitmapArray : nullptr;
}

void GuiPaneControl::setCaptionID(const char* id)
{
   // -1 is both the fallback and the sign to stop, so a variable holding -1 also leaves the
   // caption and the stored name alone.
   const S32 n = Con::readIntVariable(id, -1);
   if (n == -1)
      return;
   mCaptionID = gStringTable->intern(id);
   setCaptionID(n);
}

void GuiPaneControl::setCaptionID(S32 id)
{
   // A number without a string keeps the present caption.
   if (const UTF8* text = getLocalizedString(id))
      mCaption = gStringTable->intern(reinterpret_cast<const char*>(text));
}

bool GuiPaneControl::onWake()
{
   if (!Parent::onWake())
      return false;
   mFont = mProfile->mFont;
   if (mCaptionID && *mCaptionID)
      setCaptionID(mCaptionID);
   mProfile->createBitmapArray();
   // The font is fetched above because the bar is measured with it; the results replace the 20s
   // set by the constructor.
   GuiContainerUtil::captionBarSize(mProfile, mFont.get(), mThumbSize, mBarHeight);
   return true;
}

void GuiPaneControl::onSleep()
{
   Parent::onSleep();
   mFont.release();
}

void GuiPaneControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // Only the width is recorded, so a collapsed pane can be widened without losing its full
   // height. Collapsed from 200x150 and then resized to 300x20, it expands to 300x150.
   mOriginalExtent.x = std::max(newExtent.x, mMinExtent.x);
   if (!GuiContainerUtil::resizeInPlace(this, newPosition, newExtent) || empty() || mCollapsed)
      return;
   // The child takes what is left under the bar: 200x150 with a bar of 20 puts it at (0, 20) with
   // size 200x130.
   if (GuiControl* child = dynamic_cast<GuiControl*>(at(0)))
      child->resize(Point2I(0, mBarHeight), Point2I(newExtent.x, newExtent.y - mBarHeight));
}

void GuiPaneControl::setCollapsed(bool value)
{
   if (empty() || !mCollapsable)
      return;
   // Resizing can run code that removes the pane or moves the child elsewhere, so both are checked
   // before the child's visibility is touched.
   SimObject::HandlerGuard self(this);
   GuiControl* child = dynamic_cast<GuiControl*>(at(0));
   if (mCollapsed && !value)
   {
      // Cleared before resize, which skips the child while the flag is set.
      mCollapsed = false;
      resize(mPosition, mOriginalExtent);
      if (!self.gone() && child && child->getGroup() == this)
         child->setVisible(true);
   }
   else if (!mCollapsed && value)
   {
      // Saved before the shrink, and the flag is set before resize so that the child keeps its
      // size instead of being squeezed under the bar.
      mOriginalExtent = mExtent;
      mCollapsed = true;
      resize(mPosition, Point2I(mExtent.x, mBarHeight));
      if (!self.gone() && child && child->getGroup() == this)
         child->setVisible(false);
   }
}

// ---------------------------------------------------------------------------
// mouse

void GuiPaneControl::onMouseDown(const ControlEvent& event)
{
   if (!mCollapsable)
      return;
   if (screenToLocal(event.mousePoint).y < mBarHeight)
   {
      // With the capture held, the release comes here even when the pointer has left the bar.
      captureMouse();
      mDepressed = true;
      requestRedraw();
   }
}

void GuiPaneControl::onMouseUp(const ControlEvent& event)
{
   if (!mActive || !mCollapsable)
      return;
   releaseMouse();
   requestRedraw();
   const bool pressed = mDepressed;
   // A release counts only after a press on the bar.
   mDepressed = false;
   if (pressed && screenToLocal(event.mousePoint).y < mBarHeight)
      setCollapsed(!mCollapsed);
}

void GuiPaneControl::onMouseMove(const ControlEvent& event)
{
   mMouseOver = screenToLocal(event.mousePoint).y < mBarHeight;
   // During a captured press, moving off the bar disarms the click and moving back arms it again.
   if (hasMouseCapture())
      mDepressed = mMouseOver;
}

void GuiPaneControl::onMouseEnter(const ControlEvent&)
{
   requestRedraw();
   mMouseOver = true;
   if (hasMouseCapture())
      mDepressed = true;
}

void GuiPaneControl::onMouseLeave(const ControlEvent&)
{
   requestRedraw();
   mMouseOver = false;
   // Once mDepressed is cleared here, a release outside the pane does not toggle it.
   if (hasMouseCapture())
      mDepressed = false;
}

// ---------------------------------------------------------------------------
// drawing

S32 GuiPaneControl::drawCaption(const Point2I& at)
{
   GFont* font = mFont.get();
   // The result is the width of the drawn text, which onRender uses to start the bar after it;
   // without a font it takes no room.
   if (!font)
      return 0;
   qgl::setModulationColor(
      mProfile->mFontColors[mMouseOver ? GuiControlProfile::FontColorHL : GuiControlProfile::FontColor]);
   const S32 advance = qgl::drawText(*font, at, reinterpret_cast<const UTF8*>(mCaption ? mCaption : ""),
                                     mProfile->mFontColors, 9, 0.0f);
   return advance;
}

void GuiPaneControl::onRender(Point2I offset, const RectI& updateRect)
{
   const S32 x = offset.x, y = offset.y, W = mExtent.x;
   const Vector<RectI>* p = pieces();
   const S32 count = p ? S32(p->size()) : 0;
   const TextureRef& texture = mProfile->mTexture;
   if (count > 1 && mCollapsable)
   {
      qgl::resetModulationColor();
      qgl::drawBitmapRegion(texture, Point2I(x, y), (*p)[mCollapsed ? 0 : 1]);
   }
   S32 textWidth = 0;
   // Drawn first here because the bar's left end depends on the text width. With mBarBehindText
   // the width stays 0 and the text goes on top afterwards.
   if (!mBarBehindText)
      textWidth = drawCaption(Point2I(x + mThumbSize, y));
   if (count > 4)
   {
      const Vector<RectI>& R = *p;
      qgl::resetModulationColor();
      const S32 bx = x + mThumbSize + textWidth;
      const S32 by = y + mBarHeight / 2 - R[3].extent.y / 2;
      qgl::drawBitmapRegionStretched(texture, RectI(bx, by, R[2].extent.x, R[2].extent.y), R[2]);
      const S32 middleX = bx + R[2].extent.x;
      // The middle fills the gap between the end pieces. With x 0, W 200, inset 20, text 60 and
      // ends 5 wide, it starts at 85 and is 110 wide; in a narrow pane the gap can be zero or
      // less, and the middle is left out.
      const S32 middleW = x + W - R[4].extent.x - middleX;
      if (middleW > 0)
         qgl::drawBitmapRegionStretched(texture, RectI(middleX, by, middleW, R[3].extent.y), shrinkX(R[3]));
      qgl::drawBitmapRegion(texture, Point2I(x + W - R[4].extent.x, by), R[4]);
   }
   if (mBarBehindText)
      drawCaption(Point2I(x + mThumbSize, y));
   if (!mCollapsed)
      drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// script methods

ConsoleMethod(GuiPaneControl, setCollapsed, void, 3, 3, "(bool)")
{
   ScriptNumbers numbers("GuiPaneControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollapsed(strToBool(argv[2]));
}
