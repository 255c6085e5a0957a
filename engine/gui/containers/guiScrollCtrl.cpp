/*
 * Fits a viewport around the first child, works out which scroll bars that needs, and scrolls by
 * moving the children rather than an offset at draw time. updateLayout is the hub: adding a child,
 * a resize, waking or a change of profile leads to it, and it measures the child, settles the
 * content area, then places the bars and thumbs in that order. Presses, held buttons, the wheel
 * and keys become a Region for scrollRegionStep, while thumb drags compute a position directly.
 * Both end in scrollToPosition, which clamps against the sizes from the last layout. Drawing and
 * hit testing read the same stored rectangles.
 */
#include "gui/containers/guiScrollCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiScrollCtrl);

namespace
{
   const EnumTable::Enums gBarModeEnums[] = {
      {GuiScrollCtrl::AlwaysOn, "alwaysOn"},
      {GuiScrollCtrl::AlwaysOff, "alwaysOff"},
      {GuiScrollCtrl::Dynamic, "dynamic"},
   };
   // The count must match the number of rows in gBarModeEnums.
   const EnumTable gBarModeTable = {3, gBarModeEnums};

   // The far edges are excluded, so two rectangles that touch never both claim a point, and an
   // empty one contains none.
   bool rectHas(const RectI& r, const Point2I& p)
   {
      return p.x >= r.point.x && p.x < r.point.x + r.extent.x && p.y >= r.point.y && p.y < r.point.y + r.extent.y;
   }
}

// The 16 pixel bar and arrow sizes hold until a profile with enough pieces replaces them. Until
// then the base thumb size is 0, so only the proportional size counts.
GuiScrollCtrl::GuiScrollCtrl()
   : mWillFirstRespond(true), mForceHScrollBar(AlwaysOn), mForceVScrollBar(AlwaysOn), mUseConstantHeightThumb(false),
     mChildMargin(0, 0), mBarThickness(16), mArrowLength(16), mBaseThumbSize(0), mHBarShown(false),
     mVBarShown(false), mHBarEnabled(false), mVBarEnabled(false), mContentPos(0, 0), mContentExt(0, 0),
     mChildPos(0, 0), mChildExt(0, 0), mScrollPos(0, 0), mUpArrowRect(0, 0, 0, 0), mDownArrowRect(0, 0, 0, 0),
     mVTrackRect(0, 0, 0, 0), mLeftArrowRect(0, 0, 0, 0), mRightArrowRect(0, 0, 0, 0), mHTrackRect(0, 0, 0, 0),
     mHThumbSize(0), mHThumbPos(0), mVThumbSize(0), mVThumbPos(0), mPressed(false), mCurRegion(None),
     mDragStartScroll(0, 0), mThumbGrabOffset(0), mLastRepeatMs(0)
{
   mExtent.set(200, 200);
}

GuiScrollCtrl::~GuiScrollCtrl()
{
   mTexture = TextureRef();
}

void GuiScrollCtrl::registerFields()
{
   Parent::registerFields();
   declareField("willFirstRespond", TypeBool, Offset(mWillFirstRespond, GuiScrollCtrl));
   declareField("hScrollBar", TypeEnum, Offset(mForceHScrollBar, GuiScrollCtrl), 1, &gBarModeTable);
   declareField("vScrollBar", TypeEnum, Offset(mForceVScrollBar, GuiScrollCtrl), 1, &gBarModeTable);
   declareField("constantThumbHeight", TypeBool, Offset(mUseConstantHeightThumb, GuiScrollCtrl));
   // The setter is handed only the point and the field's name, so a new margin reaches the content
   // area at the next updateLayout.
   declareProtectedField(
      "childMargin", TypePoint2I, Offset(mChildMargin, GuiScrollCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setPoint(static_cast<GuiScrollCtrl*>(o)->mChildMargin, t, "GuiScrollCtrl::childMargin");
      },
      &defaultProtectedGetFn);
}

S32 GuiScrollCtrl::borderThickness() const
{
   return mProfile ? mProfile->mBorderThickness : 1;
}

// Only this child is measured and asked for its scroll step; any further children just move along
// with it.
GuiControl* GuiScrollCtrl::firstChild() const
{
   return size() ? static_cast<GuiControl*>(at(0)) : nullptr;
}

void GuiScrollCtrl::addObject(SimObject* object)
{
   Parent::addObject(object);
   updateLayout();
}

void GuiScrollCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   updateLayout();
}

// A child that grew or shrank can change which bars are needed and how far scrolling may go. The
// layout moves children by writing mPosition directly, not through their resize, so it does not
// set off another round of notices.
void GuiScrollCtrl::noteChildResized(GuiControl* child)
{
   Parent::noteChildResized(child);
   updateLayout();
}

bool GuiScrollCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The pieces come first because the layout uses the bar thickness and arrow length taken from
   // them.
   takeProfilePieces();
   updateLayout();
   return true;
}

// Remembers which profile the texture and sizes came from, so profilePieces can notice a change.
// Without a profile the texture is dropped but the last sizes stay.
void GuiScrollCtrl::takeProfilePieces()
{
   mPiecesProfile = mProfile;
   mTexture = mProfile ? mProfile->mTexture : TextureRef();
   if (mTexture)
      mTexture.setNearestFilter();
   if (!mProfile)
      return;
   mProfile->createBitmapArray();
   const Vector<RectI>& pieces = mProfile->mBitmapArray;
   // The pieces give the sizes when the profile has the full set; a bitmap
   // without them keeps the defaults.
   if (pieces.size() > 15)
   {
      // The base is the height of the thumb's two end pieces, so a thumb is never shorter than its
      // ends: pieces 4 and 5 pixels high give 9. The horizontal thumb uses the same minimum.
      mBaseThumbSize = pieces[6].extent.y + pieces[12].extent.y;
      mBarThickness = pieces[15].extent.x;
      mArrowLength = pieces[0].extent.y;
   }
}

// Compares the remembered profile with the current one on each call. A different one can bring
// other bar sizes, so the layout is redone before the caller draws with the rectangles. Returns
// null when there is no profile.
const Vector<RectI>* GuiScrollCtrl::profilePieces()
{
   if (mPiecesProfile.get() != mProfile.get())
   {
      takeProfilePieces();
      updateLayout();
   }
   return mProfile ? &mProfile->mBitmapArray : nullptr;
}

void GuiScrollCtrl::onSleep()
{
   Parent::onSleep();
   mTexture = TextureRef();
   // Forgetting the profile makes the next profilePieces call take the texture again, even if the
   // profile is the same.
   mPiecesProfile = nullptr;
}

bool GuiScrollCtrl::measureContent()
{
   GuiControl* child = firstChild();
   if (!child)
      return false;
   mChildPos = child->getPosition();
   mChildExt = child->getExtent();
   return true;
}

// Works out the content area, then the bars, then pulls the children back into range. Take a 200
// by 200 control with border 1, no margin, 16 pixel bars, both Dynamic, and a 190 by 400 child.
// The area starts as 198 by 198; the height overflows, so the vertical bar takes 16 from the
// width; 190 no longer fits in 182, so the horizontal bar appears too and the area ends as 182 by
// 182.
void GuiScrollCtrl::updateLayout()
{
   const S32 B = borderThickness();
   const S32 T = mBarThickness;
   mContentPos = mChildMargin + Point2I(B, B);
   mContentExt = mExtent - mChildMargin - mChildMargin - Point2I(2 * B, 2 * B);

   // With no child both flags stay false, so bars that are AlwaysOn are still placed but draw as
   // disabled.
   mHBarEnabled = mVBarEnabled = false;
   mVBarShown = mForceVScrollBar == AlwaysOn;
   mHBarShown = mForceHScrollBar == AlwaysOn;
   requestRedraw();

   if (measureContent())
   {
      if (mVBarShown)
         mContentExt.x -= T;
      if (mHBarShown)
         mContentExt.y -= T;
      // This runs before the vertical test, which must see the height already reduced: a child 300
      // by 190 in a 198 by 198 area gets a horizontal bar, and 190 then overflows the remaining
      // 182.
      if (mChildExt.x > mContentExt.x && mForceHScrollBar == Dynamic)
      {
         mContentExt.y -= T;
         mHBarShown = true;
      }
      if (mChildExt.y > mContentExt.y && mForceVScrollBar == Dynamic)
      {
         mContentExt.x -= T;
         mVBarShown = true;
         // The vertical bar has just narrowed the area, so a width that fitted before may not fit
         // now. The vertical test needs no repeat, as that bar is already shown.
         if (mChildExt.x > mContentExt.x && !mHBarShown && mForceHScrollBar == Dynamic)
         {
            mHBarShown = true;
            mContentExt.y -= T;
         }
      }

      // Returns how far to move the child along one axis. A child starting past the area's start
      // is pulled back to it. A gap at the far end is closed, but never by moving the start past
      // the area's start. With the area from 1 to 183, a child from -219 to 81 moves by min(220,
      // 102) = 102 and ends at 183; one from -20 to 80 moves by min(21, 103) = 21 and starts at 1.
      auto shift = [](S32 childStart, S32 childLen, S32 contentStart, S32 contentLen) {
         S32 childEnd = childStart + childLen, contentEnd = contentStart + contentLen;
         if (childStart > contentStart)
            return contentStart - childStart;
         if (childEnd < contentEnd)
            return std::min(contentStart - childStart, contentEnd - childEnd);
         return 0;
      };
      S32 dx = shift(mChildPos.x, mChildExt.x, mContentPos.x, mContentExt.x);
      S32 dy = shift(mChildPos.y, mChildExt.y, mContentPos.y, mContentExt.y);
      if (dx || dy)
      {
         // All children take the same shift, which keeps their places relative to the first one.
         for (U32 i = 0; i < size(); i++)
         {
            GuiControl* child = static_cast<GuiControl*>(at(i));
            child->mPosition += Point2I(dx, dy);
         }
         mChildPos += Point2I(dx, dy);
      }
      // Enabled means there is something to scroll, whether or not the bar is shown. An AlwaysOff
      // bar can be enabled, and the wheel and keys then still scroll.
      mHBarEnabled = mChildExt.x > mContentExt.x;
      mVBarEnabled = mChildExt.y > mContentExt.y;
      // This relation holds from here on; scrollToPosition changes both sides together to keep it.
      mScrollPos = mContentPos - mChildPos;
   }
   // The thumbs are placed inside the tracks, so the bar rectangles have to be set first.
   placeBarRects();
   placeThumbs();
}

// Sets rectangles in the control's own coordinates. A hidden bar keeps its old ones, so readers
// must check the shown flag first. For a 200 by 200 control with border 1, thickness and arrows 16
// and both bars shown, the down arrow starts at y 166 and the vertical track runs 149 pixels from
// y 17.
void GuiScrollCtrl::placeBarRects()
{
   const S32 B = borderThickness();
   const S32 T = mBarThickness;
   const S32 A = mArrowLength;
   const S32 W = mExtent.x, H = mExtent.y;
   if (mHBarShown)
   {
      mLeftArrowRect.set(B, H - T - B - 1, A, T);
      mRightArrowRect.set(W - A - (mVBarShown ? T : 0) - B, H - T - B - 1, A, T);
      mHTrackRect.set(B + A, H - T - B - 1, mRightArrowRect.point.x - B - A, T);
   }
   if (mVBarShown)
   {
      mUpArrowRect.set(W - T - B, B, T, A);
      // The extra 1 matches the one in the horizontal bar's y, so the down arrow ends at 182, just
      // where that bar begins.
      mDownArrowRect.set(W - T - B, H - A - (mHBarShown ? T + 1 : 0) - B, T, A);
      mVTrackRect.set(W - T - B, B + A, T, mDownArrowRect.point.y - B - A);
   }
}

// The thumb takes the share of its track that the view takes of the child. With a track of 149
// from 17, a view of 182 and a child of 400, the size is 182 * 149 / 400 = 67. At scroll 109 of a
// possible 218 it sits at 17 + (149 - 67) * 109 / 218 = 58. The products are 64-bit so long
// children do not overflow them.
void GuiScrollCtrl::placeThumbs()
{
   // The enabled flags mean the child is longer than the content area, but
   // a control smaller than its own borders has a negative content length,
   // so every divisor is checked before use.
   auto place = [this](S32 trackStart, S32 trackLen, S32 contentLen, S32 childLen, S32 scroll, S32& size, S32& pos) {
      if (mUseConstantHeightThumb || childLen <= 0)
         size = mBaseThumbSize;
      else
         size = std::max(mBaseThumbSize, S32(S64(contentLen) * trackLen / childLen));
      S32 range = childLen - contentLen;
      pos = trackStart + (range > 0 ? S32(S64(trackLen - size) * scroll / range) : 0);
   };
   // A disabled bar keeps its last thumb values; drawing and hit testing do not use them while it
   // is disabled.
   if (mHBarEnabled)
      place(mHTrackRect.point.x, mHTrackRect.extent.x, mContentExt.x, mChildExt.x, mScrollPos.x, mHThumbSize,
            mHThumbPos);
   if (mVBarEnabled)
      place(mVTrackRect.point.y, mVTrackRect.extent.y, mContentExt.y, mChildExt.y, mScrollPos.y, mVThumbSize,
            mVThumbPos);
}

void GuiScrollCtrl::scrollToPosition(S32 x, S32 y)
{
   if (!firstChild())
      return;
   requestRedraw();
   // The upper limit is applied first and 0 last, so a child shorter than the view ends at 0 and
   // not at a negative position. The same clamp turns scrollToBottom's huge y into the real end,
   // such as 400 - 182 = 218.
   x = std::max(std::min(x, mChildExt.x - mContentExt.x), 0);
   y = std::max(std::min(y, mChildExt.y - mContentExt.y), 0);
   Point2I delta(x - mScrollPos.x, y - mScrollPos.y);
   mScrollPos += delta;
   mChildPos -= delta;
   for (U32 i = 0; i < size(); i++)
      static_cast<GuiControl*>(at(i))->mPosition -= delta;
   placeThumbs();
}

// Takes a point in local coordinates. A bar that is hidden or disabled gives no region. With a
// thumb of 67 at 58, y 57 is UpPage, 58 to 124 is VertThumb and 125 is DownPage.
GuiScrollCtrl::Region GuiScrollCtrl::regionAtPoint(const Point2I& p)
{
   if (mVBarEnabled && mVBarShown)
   {
      if (rectHas(mUpArrowRect, p))
         return UpArrow;
      if (rectHas(mDownArrowRect, p))
         return DownArrow;
      if (rectHas(mVTrackRect, p))
      {
         if (p.y < mVThumbPos)
            return UpPage;
         if (p.y >= mVThumbPos + mVThumbSize)
            return DownPage;
         return VertThumb;
      }
   }
   if (mHBarEnabled && mHBarShown)
   {
      if (rectHas(mLeftArrowRect, p))
         return LeftArrow;
      if (rectHas(mRightArrowRect, p))
         return RightArrow;
      if (rectHas(mHTrackRect, p))
      {
         if (p.x < mHThumbPos)
            return LeftPage;
         if (p.x < mHThumbPos + mHThumbSize)
            return HorizThumb;
         return RightPage;
      }
   }
   return None;
}

// The thumb regions and None match no case, so callers can pass whatever regionAtPoint returned.
void GuiScrollCtrl::scrollRegionStep(S32 region)
{
   requestRedraw();
   GuiControl* child = firstChild();
   if (!child)
      return;
   // These values stand if the child does not set its own.
   S32 rowHeight = 30, columnWidth = 30;
   child->getScrollStep(rowHeight, columnWidth);
   // A page is the view less one row, so a row stays in sight as a landmark: 182 - 30 = 152. A row
   // as tall as the view would leave nothing to move, so the page becomes 1 instead.
   S32 pageV = U32(rowHeight) >= U32(mContentExt.y) ? 1 : mContentExt.y - rowHeight;
   S32 pageH = U32(columnWidth) >= U32(mContentExt.x) ? 1 : mContentExt.x - columnWidth;
   if (mVBarEnabled)
   {
      switch (region)
      {
      case UpArrow: scrollByAmount(0, -rowHeight); break;
      case DownArrow: scrollByAmount(0, rowHeight); break;
      case UpPage: scrollByAmount(0, -pageV); break;
      case DownPage: scrollByAmount(0, pageV); break;
      default: break;
      }
   }
   if (mHBarEnabled)
   {
      switch (region)
      {
      case LeftArrow: scrollByAmount(-columnWidth, 0); break;
      case RightArrow: scrollByAmount(columnWidth, 0); break;
      case LeftPage: scrollByAmount(-pageH, 0); break;
      case RightPage: scrollByAmount(pageH, 0); break;
      default: break;
      }
   }
}

// Scrolls by the least that brings the rectangle into view. With a view of 182 at scroll 0, a row
// at 200 that is 20 high ends at 220, so the view moves down 38. At scroll 50, a row at 10 moves
// it up 40.
void GuiScrollCtrl::revealRect(S32 x, S32 y, S32 w, S32 h)
{
   // A rectangle larger than the view is cut to the view's size, so its start is what gets shown.
   w = std::min(w, mContentExt.x);
   h = std::min(h, mContentExt.y);
   auto delta = [](S32 start, S32 len, S32 scroll, S32 view) {
      if (start < scroll)
         return start - scroll;
      S32 over = (start + len) - (scroll + view);
      return over > 0 ? over : 0;
   };
   S32 dx = delta(x, w, mScrollPos.x, mContentExt.x);
   S32 dy = delta(y, h, mScrollPos.y, mContentExt.y);
   if (dx || dy)
      scrollByAmount(dx, dy);
}

// ---------------------------------------------------------------------------
// Mouse and keys

void GuiScrollCtrl::onMouseDown(const ControlEvent& event)
{
   // Capturing the mouse keeps drags and the release coming here after the pointer leaves the
   // control.
   captureMouse();
   requestRedraw();
   Point2I p = screenToLocal(event.mousePoint);
   mCurRegion = regionAtPoint(p);
   mPressed = true;
   // The time is set ahead of the clock, so the first repeat waits for the head start plus one
   // interval: over 520 ms for arrows and 700 ms for pages. The first step happens at once, below.
   mLastRepeatMs = GuiCanvas::frameClockMs() + RepeatHeadStartMs;
   scrollRegionStep(mCurRegion);
   if (mCurRegion == VertThumb)
   {
      // Remembering where on the thumb it was grabbed keeps it from jumping to the pointer when
      // the drag starts.
      mThumbGrabOffset = p.y - mVThumbPos;
      mDragStartScroll = mScrollPos;
   }
   else if (mCurRegion == HorizThumb)
   {
      mThumbGrabOffset = p.x - mHThumbPos;
      mDragStartScroll = mScrollPos;
   }
}

// Turns a pointer position into a scroll position, the reverse of placeThumbs.
void GuiScrollCtrl::dragThumb(const Point2I& p)
{
   const bool vertical = mCurRegion == VertThumb;
   const RectI& track = vertical ? mVTrackRect : mHTrackRect;
   bool inBox = p.x >= track.point.x - DragTolerance && p.x <= track.point.x + track.extent.x + DragTolerance - 1 &&
                p.y >= track.point.y - DragTolerance && p.y <= track.point.y + track.extent.y + DragTolerance - 1;
   // Straying more than DragTolerance pixels from the track puts the scroll back where the drag
   // began. The drag is not over: coming back into range takes it up again.
   if (!inBox)
   {
      scrollToPosition(mDragStartScroll.x, mDragStartScroll.y);
      return;
   }
   S32 newThumb = (vertical ? p.y : p.x) - mThumbGrabOffset;
   S32 curThumb = vertical ? mVThumbPos : mHThumbPos;
   // Several scroll positions can share one thumb pixel, so recomputing for an unmoved thumb could
   // shift the content. With the placeThumbs numbers, scroll 110 also puts the thumb at 58, which
   // would convert back to 109.
   if (newThumb == curThumb)
      return;
   S32 trackStart = vertical ? track.point.y : track.point.x;
   S32 travel = (vertical ? track.extent.y - mVThumbSize : track.extent.x - mHThumbSize);
   if (travel <= 0)
      return;   // a thumb that fills its track has nowhere to go
   S32 range = vertical ? mChildExt.y - mContentExt.y : mChildExt.x - mContentExt.x;
   // With a range of 218, a travel of 82 and the thumb at 58 on a track from 17, this gives 218 *
   // 41 / 82 = 109. Values past either end are clamped by scrollToPosition.
   S32 scroll = S32(S64(range) * (newThumb - trackStart) / travel);
   if (vertical)
      scrollToPosition(mDragStartScroll.x, scroll);
   else
      scrollToPosition(scroll, mDragStartScroll.y);
}

void GuiScrollCtrl::onMouseDragged(const ControlEvent& event)
{
   Point2I p = screenToLocal(event.mousePoint);
   requestRedraw();
   if (mCurRegion != VertThumb && mCurRegion != HorizThumb)
   {
      // Sliding off the pressed arrow or page area pauses its repeat and its pressed look; sliding
      // back on resumes both.
      mPressed = regionAtPoint(p) == mCurRegion;
      return;
   }
   dragThumb(p);
}

void GuiScrollCtrl::onMouseUp(const ControlEvent&)
{
   releaseMouse();
   requestRedraw();
   mCurRegion = None;
   mPressed = false;
}

// Repeats the held arrow or page step, at most once per call.
void GuiScrollCtrl::preRender()
{
   Parent::preRender();
   // This and the interval choice below rely on the order of the Region values: arrows first, then
   // pages, then the thumbs and None, which do not repeat.
   if (!mPressed || mCurRegion > RightPage)
      return;
   U32 interval = mCurRegion <= RightArrow ? ArrowRepeatMs : PageRepeatMs;
   // The signed difference is negative while the head start lasts and stays right when the
   // millisecond counter wraps.
   S32 elapsed = S32(GuiCanvas::frameClockMs() - mLastRepeatMs);
   // The sign test must come first, because a negative value cast to U32 would pass as a very long
   // wait.
   if (elapsed > 0 && U32(elapsed) > interval)
   {
      mLastRepeatMs = GuiCanvas::frameClockMs();
      scrollRegionStep(mCurRegion);
   }
}

// Scrolls one row, or a page with Ctrl held. Returns true when the event was used here or there is
// no parent to ask.
bool GuiScrollCtrl::onMouseWheelUp(const ControlEvent& event)
{
   if (!mAwake || !mVisible)
      return false;
   Point2I before = mChildPos;
   scrollRegionStep((event.modifier & (SI_LCTRL | SI_RCTRL)) ? UpPage : UpArrow);
   // The children may have moved under a still pointer, so they get a mouse move to update
   // whatever depends on its position.
   for (U32 i = 0; i < size(); i++)
      static_cast<GuiControl*>(at(i))->onMouseMove(event);
   GuiControl* parent = getParent();
   // An unchanged child position means this control is at its end or has nothing to scroll, so an
   // enclosing scroll control gets its turn.
   if (parent && mChildPos == before)
      return parent->onMouseWheelUp(event);
   return true;
}

bool GuiScrollCtrl::onMouseWheelDown(const ControlEvent& event)
{
   if (!mAwake || !mVisible)
      return false;
   Point2I before = mChildPos;
   scrollRegionStep((event.modifier & (SI_LCTRL | SI_RCTRL)) ? DownPage : DownArrow);
   for (U32 i = 0; i < size(); i++)
      static_cast<GuiControl*>(at(i))->onMouseMove(event);
   GuiControl* parent = getParent();
   if (parent && mChildPos == before)
      return parent->onMouseWheelDown(event);
   return true;
}

// A mapped key counts as handled even when nothing can move in that direction; other keys, or all
// of them with mWillFirstRespond off, go to the parent class.
bool GuiScrollCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mWillFirstRespond)
      return Parent::onKeyDown(event);
   S32 region;
   switch (event.keyCode)
   {
   case KEY_PAGE_DOWN: region = DownPage; break;
   case KEY_PAGE_UP: region = UpPage; break;
   case KEY_LEFT: region = LeftArrow; break;
   case KEY_UP: region = UpArrow; break;
   case KEY_RIGHT: region = RightArrow; break;
   case KEY_DOWN: region = DownArrow; break;
   default: return Parent::onKeyDown(event);
   }
   scrollRegionStep(region);
   return true;
}

// Children are moved whole and can extend beneath the bars, so points on the bars or border are
// kept for this control. Only points inside reach the normal search: x from 1 to 182 for a 200
// wide control with border 1 and a 16 pixel vertical bar.
GuiControl* GuiScrollCtrl::hitTest(const Point2I& p, S32 initialLayer)
{
   const S32 B = mProfile ? mProfile->mBorderThickness : 1;
   if (p.x >= B && p.y >= B && p.x < mExtent.x - B - (mVBarShown ? mBarThickness : 0) &&
       p.y < mExtent.y - B - (mHBarShown ? mBarThickness : 0))
      return Parent::hitTest(p, initialLayer);
   return this;
}

// ---------------------------------------------------------------------------
// Drawing

void GuiScrollCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   RectI r(offset, mExtent);
   if (mProfile->mOpaque)
      qgl::fillRect(r, mProfile->mFillColor);
   if (mProfile->mBorder)
      drawProfileFramedFill(r, mProfile);

   // Bars need the full set of pieces; a profile without them shows none.
   const Vector<RectI>* pieces = profilePieces();
   // The highest piece used is 36, the corner, hence 37.
   if (pieces && pieces->size() >= 37 && mTexture)
   {
      if (mVBarShown)
         drawVerticalBar(offset);
      if (mHBarShown)
         drawHorizontalBar(offset);
      if (mVBarShown && mHBarShown)
         drawBarCorner(offset);
   }

   // Computed after profilePieces, which may have redone the layout. Clipping to the content area
   // keeps scrolled children from painting over the bars and border.
   RectI content(mContentPos + offset, mContentExt);
   if (content.clipTo(updateRect))
      drawChildren(offset, content);
}

// Draws from top to bottom, with p as the running position: up arrow, track above the thumb,
// thumb, track below, down arrow. Pieces come in groups of three, of which the first is normal and
// the second pressed; for the arrows and the track the third is disabled. A disabled bar has no
// thumb, so its track runs straight to the down arrow.
void GuiScrollCtrl::drawVerticalBar(Point2I o)
{
   const Vector<RectI>& pc = mProfile->mBitmapArray;
   qgl::resetModulationColor();
   Point2I p = mUpArrowRect.point + o;
   S32 piece = !mVBarEnabled ? 2 : (regionPressed(UpArrow) ? 1 : 0);
   qgl::drawBitmapRegion(mTexture, p, pc[U32(piece)]);
   p.y += mArrowLength;

   S32 end = (mVBarEnabled ? mVThumbPos : mDownArrowRect.point.y) + o.y;
   piece = !mVBarEnabled ? 17 : (regionPressed(UpPage) ? 16 : 15);
   // With the thumb at the top of its track there is no gap above it, and the stretch is skipped.
   if (end > p.y)
      qgl::drawBitmapRegionStretched(mTexture, RectI(p.x, p.y, pc[U32(piece)].extent.x, end - p.y), pc[U32(piece)]);
   p.y = end;

   S32 downPiece = 5;
   if (mVBarEnabled)
   {
      S32 add = regionPressed(VertThumb) ? 1 : 0;
      const RectI& top = pc[U32(6 + add)];
      const RectI& mid = pc[U32(9 + add)];
      const RectI& bottom = pc[U32(12 + add)];
      qgl::drawBitmapRegion(mTexture, p, top);
      p.y += top.extent.y;
      // The middle piece fills what the two end pieces leave. A thumb at its base size leaves
      // nothing, so only the ends are drawn.
      end = mVThumbPos + mVThumbSize - bottom.extent.y + o.y;
      if (end > p.y)
         qgl::drawBitmapRegionStretched(mTexture, RectI(p.x, p.y, mid.extent.x, end - p.y), mid);
      p.y = end;
      qgl::drawBitmapRegion(mTexture, p, bottom);
      p.y += bottom.extent.y;

      end = mVTrackRect.point.y + mVTrackRect.extent.y + o.y - 1;
      piece = regionPressed(DownPage) ? 16 : 15;
      if (end > p.y)
         qgl::drawBitmapRegionStretched(mTexture, RectI(p.x, p.y, pc[U32(piece)].extent.x, end - p.y),
                                        pc[U32(piece)]);
      p.y = end;
      downPiece = regionPressed(DownArrow) ? 4 : 3;
   }
   qgl::drawBitmapRegion(mTexture, p, pc[U32(downPiece)]);
}

// Works like drawVerticalBar but along x, with arrows from pieces 18 and 21, thumb parts from 24,
// 27 and 30, and track from 33.
void GuiScrollCtrl::drawHorizontalBar(Point2I o)
{
   const Vector<RectI>& pc = mProfile->mBitmapArray;
   qgl::resetModulationColor();
   Point2I p = mLeftArrowRect.point + o;
   S32 piece = !mHBarEnabled ? 20 : (regionPressed(LeftArrow) ? 19 : 18);
   qgl::drawBitmapRegion(mTexture, p, pc[U32(piece)]);
   p.x += mArrowLength;

   S32 end = (mHBarEnabled ? mHThumbPos : mRightArrowRect.point.x) + o.x;
   piece = !mHBarEnabled ? 35 : (regionPressed(LeftPage) ? 34 : 33);
   if (end > p.x)
      qgl::drawBitmapRegionStretched(mTexture, RectI(p.x, p.y, end - p.x, pc[U32(piece)].extent.y), pc[U32(piece)]);
   p.x = end;

   S32 rightPiece = 23;
   if (mHBarEnabled)
   {
      S32 add = regionPressed(HorizThumb) ? 1 : 0;
      const RectI& left = pc[U32(24 + add)];
      const RectI& mid = pc[U32(27 + add)];
      const RectI& right = pc[U32(30 + add)];
      qgl::drawBitmapRegion(mTexture, p, left);
      p.x += left.extent.x;
      end = mHThumbPos + mHThumbSize - right.extent.x + o.x;
      if (end > p.x)
         qgl::drawBitmapRegionStretched(mTexture, RectI(p.x, p.y, end - p.x, mid.extent.y), mid);
      p.x = end;
      qgl::drawBitmapRegion(mTexture, p, right);
      p.x += right.extent.x;

      end = mHTrackRect.point.x + mHTrackRect.extent.x + o.x - 1;
      piece = regionPressed(RightPage) ? 34 : 33;
      if (end > p.x)
         qgl::drawBitmapRegionStretched(mTexture, RectI(p.x, p.y, end - p.x, pc[U32(piece)].extent.y),
                                        pc[U32(piece)]);
      p.x = end;
      rightPiece = regionPressed(RightArrow) ? 22 : 21;
   }
   qgl::drawBitmapRegion(mTexture, p, pc[U32(rightPiece)]);
}

// Fills the square where the bars meet, just right of the right arrow. That arrow is moved left to
// make room only while the vertical bar is shown, so the caller checks both bars.
void GuiScrollCtrl::drawBarCorner(Point2I o)
{
   qgl::resetModulationColor();
   qgl::drawBitmapRegion(mTexture,
                         Point2I(mRightArrowRect.point.x + mRightArrowRect.extent.x, mRightArrowRect.point.y) + o,
                         mProfile->mBitmapArray[36]);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiScrollCtrl, scrollToTop, void, 2, 2,
              "() - scrolls the scroll control to the top of the child content area.")
{
   object->scrollToTop();
}

ConsoleMethod(GuiScrollCtrl, scrollToBottom, void, 2, 2,
              "() - scrolls the scroll control to the bottom of the child content area.")
{
   // This also returns the horizontal scroll to 0.
   object->scrollToBottom();
}

ConsoleMethod(GuiScrollCtrl, setScrollPosition, void, 4, 4,
              "(x, y) - scrolls the scroll control to the specified position.")
{
   ScriptNumbers numbers("GuiScrollCtrl", argv);
   // Nothing scrolls unless both checks on the arguments pass. Positions out of range are accepted
   // and clamped.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   object->scrollToPosition(strToInt(argv[2]), strToInt(argv[3]));
}

ConsoleMethod(GuiScrollCtrl, getScrollPositionX, S32, 2, 2,
              "() - get the current x scroll position of the scroll control.")
{
   return object->getScrollPosition().x;
}

ConsoleMethod(GuiScrollCtrl, getScrollPositionY, S32, 2, 2,
              "() - get the current y scroll position of the scroll control.")
{
   // This is the clamped position, so after asking for y 1000 where the limit is 218, a script
   // reads 218.
   return object->getScrollPosition().y;
}
