/*
 * Runs a movable, resizable window whose frame, title bar and buttons are drawn from pieces of its
 * profile's bitmap. Waking takes the pieces and derives the title height, grip sizes and button
 * rectangles from them; drawing, cursor choice and mouse handling then share those measures. A
 * mouse press records what was grabbed and the starting bounds, dragging works from that record,
 * and the release carries out the button's action. Minimizing and maximizing share one set of
 * saved bounds, so either state can return to the normal size. Ctrl+Tab walks sibling windows by
 * an index given at wake, while plain tab stops cycle inside the window.
 */
#include "gui/containers/guiWindowCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/containers/guiContainerUtil.h"
#include "gui/core/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(GuiWindowCtrl);

using GuiContainerUtil::shrinkX;

namespace
{
   // Piece indexes of the bitmap array.
   enum
   {
      // Each button starts a group of three, and drawing adds 1 to the group's start for the
      // pressed look. A title group is the left cap, the right cap (+1) and the stretched middle
      // (+2), so an index moved here must keep those offsets.
      CloseButton = 0,
      MaximizeButton = 3,
      RestoreButton = 6,
      MinimizeButton = 9,
      TitleFocused = 12,
      TitleUnfocused = 15,
      LeftEdge = 18,
      RightEdge = 19,
      BottomLeft = 20,
      BottomEdge = 21,
      BottomRight = 22,
      // The least number of pieces a profile's bitmap must give: with fewer, the window fails to
      // wake and nothing is drawn.
      PieceCount = 23,
   };

   // Leaves one row off the top and bottom of a source piece, so that a filtered vertical stretch
   // does not pick up its neighbours' pixels: y 10, height 8 becomes y 11, height 6. The piece
   // must be more than 2 rows high to leave anything to draw.
   RectI shrinkY(const RectI& r)
   {
      return RectI(r.point.x, r.point.y + 1, r.extent.x, r.extent.y - 2);
   }
}

// The title height, grip sizes and button rectangles set here hold until takeProfilePieces
// measures the profile's bitmap.
GuiWindowCtrl::GuiWindowCtrl()
   : mResizeWidth(true), mResizeHeight(true), mCanMove(true), mCanClose(true), mCanMinimize(true),
     mCanMaximize(true), mMinSize(50, 50), mCloseCommand(gStringTable->intern("")), mTitleHeight(20),
     mResizeRightWidth(10), mResizeBottomHeight(10), mCloseButton(80, 2, 16, 16), mMaximizeButton(62, 2, 16, 16),
     mMinimizeButton(44, 2, 16, 16), mClosePressed(false), mMaximizePressed(false), mMinimizePressed(false),
     mMouseMovingWin(false), mResizeWidthActive(false), mResizeHeightActive(false), mMinimized(false),
     mMaximized(false), mStandardBounds(0, 0, 0, 0), mMinimizeIndex(-1), mTabIndex(-1), mMouseDownPosition(0, 0),
     mOrigBounds(0, 0, 0, 0)
{
   mExtent.set(100, 200);
   mActive = true;
}

GuiWindowCtrl::~GuiWindowCtrl()
{
   mTexture = TextureRef();
}

void GuiWindowCtrl::registerFields()
{
   Parent::registerFields();
   declareField("resizeWidth", TypeBool, Offset(mResizeWidth, GuiWindowCtrl));
   declareField("resizeHeight", TypeBool, Offset(mResizeHeight, GuiWindowCtrl));
   declareField("canMove", TypeBool, Offset(mCanMove, GuiWindowCtrl));
   declareField("canClose", TypeBool, Offset(mCanClose, GuiWindowCtrl));
   declareField("canMinimize", TypeBool, Offset(mCanMinimize, GuiWindowCtrl));
   declareField("canMaximize", TypeBool, Offset(mCanMaximize, GuiWindowCtrl));
   declareProtectedField(
      "minSize", TypePoint2I, Offset(mMinSize, GuiWindowCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setPoint(static_cast<GuiWindowCtrl*>(o)->mMinSize, t, "GuiWindowCtrl::minSize");
      },
      &defaultProtectedGetFn);
   declareField("closeCommand", TypeString, Offset(mCloseCommand, GuiWindowCtrl));
}

// ---------------------------------------------------------------------------
// wake, layout

bool GuiWindowCtrl::onWake()
{
   // From here on a failure must be paired with Parent::onSleep, because the base has already
   // woken.
   if (!Parent::onWake())
      return false;
   if (!takeProfilePieces())
   {
      // The control base reports the failed wake and deletes the window.
      mPiecesProfile = nullptr;
      mTexture = TextureRef();
      Parent::onSleep();
      return false;
   }

   // The index is the number of earlier sibling windows that have a first responder: behind two
   // such windows this one gets 2. A window without a first responder keeps -1 and is left out of
   // the count. It is worked out at wake and does not follow later reordering.
   mTabIndex = -1;
   GuiControl* parent = getParent();
   if (parent && mFirstResponder)
   {
      mTabIndex = 0;
      for (U32 i = 0; i < parent->size() && parent->at(i) != this; i++)
      {
         GuiWindowCtrl* sibling = dynamic_cast<GuiWindowCtrl*>(parent->at(i));
         if (sibling && sibling->mFirstResponder)
            mTabIndex++;
      }
   }
   return true;
}

// Forgetting the profile along with the texture makes a later wake start from nothing held. The
// texture is let go before the base goes to sleep.
void GuiWindowCtrl::onSleep()
{
   mTexture = TextureRef();
   mPiecesProfile = nullptr;
   Parent::onSleep();
}

// Takes the texture and pieces of the current profile and measures the frame from the close
// button: a piece 16 high gives a title of 20 and grips of 10. Returns false, leaving the old
// measures, when there is no profile or it gives too few pieces.
bool GuiWindowCtrl::takeProfilePieces()
{
   // Must be set before placeTitleButtons runs, since that calls profilePieces, which would call
   // back here without end if the profile still looked new. It is also set on failure, so a
   // profile without enough pieces is not tried again at each draw.
   mPiecesProfile = mProfile;
   mTexture = mProfile ? mProfile->mTexture : TextureRef();
   if (!mProfile || mProfile->createBitmapArray() < S32(PieceCount))
      return false;
   mTitleHeight = mProfile->mBitmapArray[CloseButton].extent.y + 4;
   mResizeRightWidth = mResizeBottomHeight = mTitleHeight / 2;
   placeTitleButtons();
   return true;
}

// Gives the pieces of the profile in use now, taking them again first if the profile was swapped
// since. That may also move the title buttons and replace mTexture, so call it before reading
// either. Null means there is nothing to draw with.
const Vector<RectI>* GuiWindowCtrl::profilePieces()
{
   if (mPiecesProfile.get() != mProfile.get())
      takeProfilePieces();
   if (!mProfile || mProfile->mBitmapArray.size() < PieceCount)
      return nullptr;
   return &mProfile->mBitmapArray;
}

// Lays the three buttons in a row with 2 pixels between them, each the size of the close piece.
// Does nothing while asleep, when no pieces are held; waking places them.
void GuiWindowCtrl::placeTitleButtons()
{
   const Vector<RectI>* pieces = mAwake ? profilePieces() : nullptr;
   if (!pieces)
      return;
   const Point2I size = (*pieces)[CloseButton].extent;
   const Point2I offset = mProfile->mTextOffset;
   S32 closeX, maximizeX, minimizeX;
   // Left-justified titles have the buttons at the right end. With a width of 200, an offset of 4
   // and buttons 16 wide, close is at 180, maximize at 162 and minimize at 144. Other
   // justifications start at the left, in the order close, minimize, maximize: 4, 22 and 40.
   if (mProfile->mJustify == GuiControlProfile::LeftJustify)
   {
      closeX = mExtent.x - offset.x - size.x;
      maximizeX = closeX - (size.x + 2);
      minimizeX = maximizeX - (size.x + 2);
   }
   else
   {
      closeX = offset.x;
      minimizeX = closeX + (size.x + 2);
      maximizeX = minimizeX + (size.x + 2);
   }
   mCloseButton.set(closeX, offset.y, size.x, size.y);
   mMaximizeButton.set(maximizeX, offset.y, size.x, size.y);
   mMinimizeButton.set(minimizeX, offset.y, size.x, size.y);
}

void GuiWindowCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The base resize may end up deleting this window, so the buttons are placed only if the guard
   // still finds it. The right-hand layout depends on the width, hence placing them after the
   // resize.
   SimObject::HandlerGuard guard(this);
   Parent::resize(newPosition, newExtent);
   if (!guard.gone())
      placeTitleButtons();
}

GuiControl* GuiWindowCtrl::hitTest(const Point2I& point, S32 initialLayer)
{
   // A minimized window answers for its whole area, so its undrawn children get no mouse events
   // through it.
   if (mMinimized)
      return this;
   return Parent::hitTest(point, initialLayer);
}

// Looks the cursors up by name and keeps them, so once all five are found the search is skipped.
// If one is deleted its pointer turns null and the lookup runs again. Returns false while even one
// is absent.
bool GuiWindowCtrl::findResizeCursors()
{
   auto find = [](SimObjectPtr<GuiCursor>& slot, const char* name) {
      if (!slot)
         slot = dynamic_cast<GuiCursor*>(Sim::findObject(name));
   };
   if (mDefaultCursor && mLeftRightCursor && mUpDownCursor && mNWSECursor && mNESWCursor)
      return true;
   find(mDefaultCursor, "DefaultCursor");
   find(mLeftRightCursor, "LeftRightCursor");
   find(mUpDownCursor, "UpDownCursor");
   find(mNWSECursor, "NWSECursor");
   find(mNESWCursor, "NESWCursor");
   return mDefaultCursor && mLeftRightCursor && mUpDownCursor && mNWSECursor && mNESWCursor;
}

// Writes the slot even when it returns false, so callers must test the result first. A hidden
// minimized window reports false, which leaves its slot free for others.
bool GuiWindowCtrl::getMinimizedSlot(S32& slot)
{
   slot = mMinimizeIndex;
   return mMinimized && mVisible;
}

// Null when there is no parent, the index is past its last child, or the child there is not a
// window.
GuiWindowCtrl* GuiWindowCtrl::parentWindowAt(U32 index) const
{
   GuiControl* parent = getParent();
   return parent && index < parent->size() ? dynamic_cast<GuiWindowCtrl*>(parent->at(index)) : nullptr;
}

bool GuiWindowCtrl::pointOnButton(const RectI& r, const Point2I& p) const
{
   // The right and bottom sides are excluded: a button at x 80, 16 wide, takes 80 to 95.
   return p.x >= r.point.x && p.x < r.point.x + r.extent.x && p.y >= r.point.y && p.y < r.point.y + r.extent.y;
}

void GuiWindowCtrl::bringToFront()
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   parent->reorderChild(this, nullptr);
   // Gives the focus back to the control this window remembers as its responder; without one the
   // focus is left alone. Callers that go on using the window guard against its deletion here.
   if (GuiControl* responder = mFirstResponder)
      setFirstResponder(responder);
}

// ---------------------------------------------------------------------------
// mouse

void GuiWindowCtrl::onMouseDown(const ControlEvent& event)
{
   requestRedraw();
   mMouseDownPosition = event.mousePoint;
   // Dragging measures from these bounds rather than from the last position, so clamping at an
   // edge does not build up: moving the mouse back brings the window back with it.
   mOrigBounds = RectI(mPosition, mExtent);
   const Point2I local = screenToLocal(event.mousePoint);

   SimObject::HandlerGuard guard(this);
   bringToFront();
   if (guard.gone())
      return;

   mMouseMovingWin = mResizeWidthActive = mResizeHeightActive = false;
   // In the title bar an enabled button wins over moving. A disabled one is passed over, so
   // pressing where it would be starts a move instead.
   if (local.y < mTitleHeight)
   {
      if (mCanClose && pointOnButton(mCloseButton, local))
         mClosePressed = true;
      else if (mCanMaximize && pointOnButton(mMaximizeButton, local))
         mMaximizePressed = true;
      else if (mCanMinimize && pointOnButton(mMinimizeButton, local))
         mMinimizePressed = true;
      else
         mMouseMovingWin = mCanMove;
   }
   else
   {
      // Both can be set at once in the corner, where a drag then changes width and height
      // together.
      mResizeWidthActive = mResizeWidth && local.x > mExtent.x - mResizeRightWidth;
      mResizeHeightActive = mResizeHeight && local.y > mExtent.y - mResizeBottomHeight;
   }

   // The grips are tried before the children, so a child lying under one does not get the press.
   if (mClosePressed || mMaximizePressed || mMinimizePressed || mMouseMovingWin || mResizeWidthActive ||
       mResizeHeightActive)
   {
      captureMouse();
      return;
   }
   // With nothing grabbed the press goes on to the child under it. The test against this window
   // prevents endless recursion when no child is hit.
   GuiControl* hit = hitTest(local);
   if (hit && hit != this)
      hit->onMouseDown(event);
}

void GuiWindowCtrl::onMouseDragged(const ControlEvent& event)
{
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return;
   GuiControl* parent = getParent();
   const Point2I delta = event.mousePoint - mMouseDownPosition;
   Point2I newPosition = mPosition, newExtent = mExtent;
   const Point2I parentExtent = parent ? parent->getExtent() : Point2I(0, 0);
   if (mMouseMovingWin && parent)
   {
      // The upper limit is applied first and 0 last, so a window larger than its parent stays at
      // 0. In a parent 800 wide, a window 300 wide that started at 450 and is dragged by 100 stops
      // at 500, not 550.
      newPosition.x = std::max(0, std::min(mOrigBounds.point.x + delta.x, parentExtent.x - mExtent.x));
      newPosition.y = std::max(0, std::min(mOrigBounds.point.y + delta.y, parentExtent.y - mExtent.y));
   }
   else if (mClosePressed || mMaximizePressed || mMinimizePressed)
   {
      requestRedraw();
      return;
   }
   else
   {
      if (!mResizeWidthActive && !mResizeHeightActive)
         return;
      // The minimum size wins over the parent's extent: a width of 200 dragged by -180 gives 20,
      // raised to a minimum of 50. The outer 0 keeps a negative minimum from giving a negative
      // width.
      if (mResizeWidthActive)
         newExtent.x =
            std::max(0, std::max(mMinSize.x, std::min(mOrigBounds.extent.x + delta.x, parentExtent.x)));
      if (mResizeHeightActive)
         newExtent.y =
            std::max(0, std::max(mMinSize.y, std::min(mOrigBounds.extent.y + delta.y, parentExtent.y)));
   }
   // The old bounds join the canvas's dirty region.
   requestRedraw();
   resize(newPosition, newExtent);
}

// The parent may have shrunk since the bounds were saved, so the position is pulled back inside
// while the size is kept: x 700 with width 200 returns at 600 in a parent 800 wide.
void GuiWindowCtrl::restoreSaved(const Point2I& parentExtent)
{
   Point2I position(std::max(0, std::min(mStandardBounds.point.x, parentExtent.x - mStandardBounds.extent.x)),
                    std::max(0, std::min(mStandardBounds.point.y, parentExtent.y - mStandardBounds.extent.y)));
   resize(position, mStandardBounds.extent);
}

void GuiWindowCtrl::onMouseUp(const ControlEvent& event)
{
   // The presses are copied and cleared before anything acts on them, so no button stays held
   // whichever way this method leaves.
   const bool closing = mClosePressed, maximizing = mMaximizePressed, minimizing = mMinimizePressed;
   mClosePressed = mMaximizePressed = mMinimizePressed = false;
   releaseMouse();
   mMouseMovingWin = mResizeWidthActive = mResizeHeightActive = false;

   GuiControl* parent = getParent();
   if (!parent)
      return;
   const Point2I local = screenToLocal(event.mousePoint);
   const Point2I parentExtent = parent->getExtent();

   // A button acts only when the release is still over it; sliding off before letting go cancels
   // the press.
   if (closing && pointOnButton(mCloseButton, local))
   {
      // The command may delete the window (and its dialog): nothing of it is
      // touched afterwards.
      Con::evalString(mCloseCommand ? mCloseCommand : "");
      return;
   }
   if (maximizing && pointOnButton(mMaximizeButton, local))
   {
      if (mMaximized)
      {
         restoreSaved(parentExtent);
         mMaximized = false;
      }
      else
      {
         // From the minimized state the saved bounds already hold the normal size; saving the
         // current ones would make the small title strip the size to restore. Minimizing from the
         // maximized state keeps them for the same reason.
         if (!mMinimized)
            mStandardBounds = RectI(mPosition, mExtent);
         else
            mMinimized = false;
         resize(Point2I(0, 0), parentExtent);
         mMaximized = true;
      }
      return;
   }
   if (minimizing && pointOnButton(mMinimizeButton, local))
   {
      if (mMinimized)
      {
         restoreSaved(parentExtent);
         mMinimized = false;
         return;
      }
      // The strip is 98 wide and starts 2 in, so a parent narrower than 100, or too low for the
      // title, leaves the window as it is.
      if (parentExtent.x < 100 || parentExtent.y < mTitleHeight + 3)
         return;
      if (!mMaximized)
         mStandardBounds = RectI(mPosition, mExtent);
      else
         mMaximized = false;
      // One bit per slot held by a visible minimized sibling. With slots 0 and 2 taken, used is 5
      // and the search below gives slot 1. This window is not marked minimized yet, so its own
      // earlier slot does not count.
      U32 used = 0;
      for (U32 i = 0; i < parent->size() && i < 32; i++)
      {
         GuiWindowCtrl* sibling = dynamic_cast<GuiWindowCtrl*>(parent->at(i));
         S32 slot = -1;
         if (sibling && sibling->getMinimizedSlot(slot) && slot >= 0 && slot < 32)
            used |= 1u << slot;
      }
      S32 slot = 0;
      while (slot < 32 && (used & (1u << slot)))
         slot++;
      S32 columns = std::max(1, parentExtent.x / 98 + 2);
      // Slots are 100 apart and rows build up from the parent's bottom. For slot 1, a title height
      // of 20 and a parent 600 high, the strip is at x 102, y 576 and ends 4 pixels above the
      // bottom.
      Point2I position((slot % columns) * 100 + 2, parentExtent.y - (slot / columns + 1) * (mTitleHeight + 2) - 2);
      resize(position, Point2I(98, mTitleHeight));
      mMinimizeIndex = slot;
      mMinimized = true;
   }
}

void GuiWindowCtrl::chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent)
{
   // Away from the grips, or while a cursor is not found, the result is a null cursor with show
   // still true.
   show = true;
   cursor = nullptr;
   if (!findResizeCursors())
      return;
   const Point2I p = screenToLocal(lastEvent.mousePoint);
   const bool inRight = p.x >= mExtent.x - mResizeRightWidth && p.x < mExtent.x && p.y >= 0 && p.y < mExtent.y;
   const bool inBottom = p.x >= 0 && p.x < mExtent.x && p.y >= mExtent.y - mResizeBottomHeight && p.y < mExtent.y;
   // The corner needs both directions to be resizable. If only one is, the later tests give that
   // direction's cursor there.
   if (inRight && inBottom && mResizeWidth && mResizeHeight)
      cursor = mNWSECursor;
   else if (inBottom && mResizeHeight)
      cursor = mUpDownCursor;
   else if (inRight && mResizeWidth)
      cursor = mLeftRightCursor;
}

// ---------------------------------------------------------------------------
// keys and tab stops

bool GuiWindowCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mVisible || !mActive || !mAwake)
      return true;
   GuiControl* parent = getParent();
   if (event.keyCode == KEY_TAB && (event.modifier & (SI_LCTRL | SI_RCTRL)) && parent)
   {
      // Looks for the window with the next index and falls back to the one with index 0, so the
      // last wraps to the first: with indexes 0, 1 and 2, Ctrl+Tab in window 2 raises window 0. A
      // window with index -1 moves to index 0 as well.
      GuiWindowCtrl* next = nullptr;
      GuiWindowCtrl* wrap = nullptr;
      for (U32 i = 0; i < parent->size(); i++)
      {
         GuiWindowCtrl* window = dynamic_cast<GuiWindowCtrl*>(parent->at(i));
         if (!window)
            continue;
         if (!next && window->mTabIndex == mTabIndex + 1)
            next = window;
         if (window->mTabIndex == 0)
            wrap = window;
      }
      // If this window is itself the one to wrap to, next stays null and the key goes on to the
      // normal handling.
      if (!next && wrap != this)
         next = wrap;
      if (next)
      {
         next->bringToFront();
         return true;
      }
   }
   // Names GuiControl directly, so a handler in a class between it and this one would not run.
   return GuiControl::onKeyDown(event);
}

// Asks the children in order for the stop after or before the given control, and wraps to the
// owner's first or last stop when none answers, so tabbing does not leave the owner. Returns null
// if the control is not inside the owner.
GuiControl* GuiWindowCtrl::cycleTabStop(GuiControl* owner, GuiControl* from, bool firstCall, bool forward)
{
   // The search state is static and carries over from one child to the next, so only the outermost
   // call clears it. The calls on children pass false; clearing it there would lose what earlier
   // children found.
   if (firstCall)
   {
      smFoundMarker = nullptr;
      smLastCandidate = nullptr;
   }
   if (!owner->hasDescendant(from))
      return nullptr;
   GuiControl* result = nullptr;
   for (U32 i = 0; i < owner->size() && !result; i++)
   {
      GuiControl* child = static_cast<GuiControl*>(owner->at(i));
      result = forward ? child->nextTabStop(from, false) : child->prevTabStop(from, false);
   }
   if (!result)
      result = forward ? owner->firstTabStop() : owner->lastTabStop(true);
   // Remembered so that bringToFront can later return the focus here; it becomes null when the
   // owner has no tab stop.
   owner->mFirstResponder = result;
   return result;
}

GuiControl* GuiWindowCtrl::nextTabStop(GuiControl* from, bool firstCall)
{
   return cycleTabStop(this, from, firstCall, true);
}

GuiControl* GuiWindowCtrl::prevTabStop(GuiControl* from, bool firstCall)
{
   return cycleTabStop(this, from, firstCall, false);
}

// ---------------------------------------------------------------------------
// drawing

void GuiWindowCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Comes before mTexture and the button rectangles are used, as a changed profile refreshes both
   // here.
   const Vector<RectI>* pieces = profilePieces();
   if (!pieces)
      return;
   const Vector<RectI>& R = *pieces;
   GuiCanvas* root = getRootCanvas();
   GuiControl* focus = root ? root->getFirstResponder() : nullptr;
   // With no focus at all the window is drawn as focused, just as when the focus lies inside it.
   const U32 t = (!focus || hasDescendant(focus)) ? TitleFocused : TitleUnfocused;
   const S32 W = mExtent.x, H = mExtent.y;
   const S32 x = offset.x, y = offset.y;

   // Fills just the area the frame leaves free, taking the top from the title's middle piece and
   // the other sides from the edge pieces.
   qgl::fillRect(RectI(x + R[LeftEdge].extent.x, y + R[t + 2].extent.y, W - R[LeftEdge].extent.x - R[RightEdge].extent.x,
                       H - R[t + 2].extent.y - R[BottomEdge].extent.y),
                 mProfile->mFillColor);

   qgl::resetModulationColor();
   qgl::drawBitmapRegion(mTexture, Point2I(x, y), R[t]);
   qgl::drawBitmapRegion(mTexture, Point2I(x + W - R[t + 1].extent.x, y), R[t + 1]);
   // Corners and caps are drawn at their own size and the pieces between them are stretched over
   // what is left. With a width of 200 and caps of 20 and 30, the title's middle starts 20 in and
   // is 150 wide.
   qgl::drawBitmapRegionStretched(
      mTexture, RectI(x + R[t].extent.x, y, W - R[t].extent.x - R[t + 1].extent.x, R[t + 2].extent.y), shrinkX(R[t + 2]));

   qgl::drawBitmapRegionStretched(
      mTexture,
      RectI(x, y + R[t].extent.y, R[LeftEdge].extent.x, H - R[t].extent.y - R[BottomLeft].extent.y),
      shrinkY(R[LeftEdge]));
   qgl::drawBitmapRegionStretched(mTexture,
                                  RectI(x + W - R[RightEdge].extent.x, y + R[t + 1].extent.y, R[RightEdge].extent.x,
                                        H - R[t + 1].extent.y - R[BottomRight].extent.y),
                                  shrinkY(R[RightEdge]));

   qgl::drawBitmapRegion(mTexture, Point2I(x, y + H - R[BottomLeft].extent.y), R[BottomLeft]);
   qgl::drawBitmapRegion(mTexture, Point2I(x + W - R[BottomRight].extent.x, y + H - R[BottomRight].extent.y),
                         R[BottomRight]);
   qgl::drawBitmapRegionStretched(mTexture,
                                  RectI(x + R[BottomLeft].extent.x, y + H - R[BottomEdge].extent.y,
                                        W - R[BottomLeft].extent.x - R[BottomRight].extent.x, R[BottomEdge].extent.y),
                                  shrinkX(R[BottomEdge]));

   // Title text.
   const ColorI& fontColor = mProfile->mFontColors[GuiControlProfile::FontColor];
   qgl::setModulationColor(
      ColorF(fontColor.red / 255.0f, fontColor.green / 255.0f, fontColor.blue / 255.0f, fontColor.alpha / 255.0f));
   if (GFont* font = mFont.get())
   {
      const S32 textWidth = S32(font->measure(reinterpret_cast<const UTF8*>(mDisplayText)));
      const S32 inner = W - R[LeftEdge].extent.x - R[RightEdge].extent.x;
      S32 shift = 0;
      // A title 60 wide in an inner width of 180 is shifted by 120 when right-justified and by 60
      // when centred. One too wide to fit keeps a shift of 0, so its beginning stays visible.
      if (textWidth <= inner)
      {
         if (mProfile->mJustify == GuiControlProfile::RightJustify)
            shift = inner - textWidth;
         else if (mProfile->mJustify == GuiControlProfile::CenterJustify)
            shift = (inner - textWidth) / 2;
      }
      qgl::drawText(*font, Point2I(x + shift + mProfile->mTextOffset.x, y + mProfile->mTextOffset.y),
                    reinterpret_cast<const UTF8*>(mDisplayText), nullptr, 9, 0.0f);
   }

   // Title buttons: pressed while held and the cursor is over them.
   qgl::resetModulationColor();
   const Point2I cursor = root ? screenToLocal(root->getCursorPos()) : Point2I(-1, -1);
   auto button = [&](bool shown, const RectI& rect, U32 piece, bool pressed) {
      if (!shown)
         return;
      if (pressed && pointOnButton(rect, cursor))
         piece++;
      qgl::drawBitmapRegion(mTexture, rect.point + offset, R[piece]);
   };
   button(mCanClose, mCloseButton, CloseButton, mClosePressed);
   // Minimize and maximize share the restore piece, since pressing the button of the current state
   // again returns the window to its saved bounds.
   button(mCanMaximize, mMaximizeButton, mMaximized ? RestoreButton : MaximizeButton, mMaximizePressed);
   button(mCanMinimize, mMinimizeButton, mMinimized ? RestoreButton : MinimizeButton, mMinimizePressed);

   // Matches hitTest: the children of a minimized window are neither drawn nor hit.
   if (!mMinimized)
      drawChildren(offset, updateRect);
}
