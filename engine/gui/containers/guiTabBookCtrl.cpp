/*
 * Shows one page of a set at a time next to a strip of tabs laid out in rows. Layout has two
 * stages: settleTabs() works out the tab rectangles and mPageRect, then settlePages() gives that
 * area to the children, and settleLayout() runs both before hit tests and drawing. Changes can be
 * left as marks (mTabsDue, mRelabelledFrom, mPagesDue) that those calls act on. placeTab(),
 * stretchTabs() and placeStrip() work from the cursor mRun, mRow and mRowStart. Choosing a page
 * runs the script callback onTabSelected, which can delete the book, so a guard is asked
 * afterwards if more is to be done.
 */
#include "gui/containers/guiTabBookCtrl.h"

#include "console/console.h"
#include "console/classFieldText.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/editor/guiEditorLink.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiTabBookCtrl);
IMPLEMENT_CONOBJECT(GuiTabPageCtrl);

namespace
{
   const EnumTable::Enums gTabPositionEnums[] = {
      {GuiTabBookCtrl::AlignTop, "Top"},
      {GuiTabBookCtrl::AlignBottom, "Bottom"},
      {GuiTabBookCtrl::AlignLeft, "Left"},
      {GuiTabBookCtrl::AlignRight, "Right"},
   };
   const EnumTable gTabPositionTable = {4, gTabPositionEnums};

   // The right and bottom edges are outside: a tab at 0 with width 64 has 0 to 63, so a point on
   // the border of two tabs belongs to one of them.
   bool rectHas(const RectI& r, const Point2I& p)
   {
      return p.x >= r.point.x && p.x < r.point.x + r.extent.x && p.y >= r.point.y && p.y < r.point.y + r.extent.y;
   }

   // Bar groups of the bitmap array.
   enum
   {
      ActiveTopGroup = 1,
      OtherTopGroup = 2,
      HoverTopGroup = 3,
      ActiveSideGroup = 4,
      OtherSideGroup = 5,
      HoverSideGroup = 6,
      BackgroundPiece = 19,
   };
}

GuiTabBookCtrl::GuiTabBookCtrl()
   : mTabPosition(AlignTop), mTabHeight(24), mTabMargin(7), mMinTabWidth(64), mTabRect(0, 0, 0, 0),
     mPageRect(0, 0, 0, 0), mHasBitmapArray(false), mLastTabPosition(AlignTop), mLastTabHeight(24),
     mTabWidth(0), mLastTabWidth(0)
{
   mExtent.set(400, 300);
   mPages.reserve(12);
}

void GuiTabBookCtrl::registerFields()
{
   Parent::registerFields();
   declareField("TabPosition", TypeEnum, Offset(mTabPosition, GuiTabBookCtrl), 1, &gTabPositionTable);
   declareProtectedField(
      "TabHeight", TypeS32, Offset(mTabHeight, GuiTabBookCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTabBookCtrl*>(o)->mTabHeight, t, "GuiTabBookCtrl::TabHeight");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "TabMargin", TypeS32, Offset(mTabMargin, GuiTabBookCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTabBookCtrl*>(o)->mTabMargin, t, "GuiTabBookCtrl::TabMargin");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "MinTabWidth", TypeS32, Offset(mMinTabWidth, GuiTabBookCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTabBookCtrl*>(o)->mMinTabWidth, t, "GuiTabBookCtrl::MinTabWidth");
      },
      &defaultProtectedGetFn);
}

bool GuiTabBookCtrl::onAdd()
{
   Parent::onAdd();
   return true;
}

bool GuiTabBookCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // mPiecesProfile remembers which profile the pieces were made for, and onRender() makes them
   // again when the control has been given another.
   mHasBitmapArray = mProfile->createBitmapArray() > 0;
   mPiecesProfile = mProfile;
   return true;
}

// ---------------------------------------------------------------------------
// pages

GuiTabPageCtrl* GuiTabBookCtrl::createPage()
{
   GuiTabPageCtrl* page = new GuiTabPageCtrl();
   setClassFieldText(page, "profile", "GuiTabPageProfile");
   // Until it is registered the page belongs to nobody else, so it is deleted here, and the caller
   // gets null.
   if (!page->addToSim())
   {
      delete page;
      return nullptr;
   }
   // Named once registered, so each page's name holds its own id.
   char name[64];
   strFormat(name, sizeof(name), "TabBookPage%d_%d", S32(getId()), S32(page->getId()));
   page->rename(name);
   addObject(page);
   return page;
}

void GuiTabBookCtrl::onChildAdded(GuiControl* child)
{
   if (GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child))
   {
      // Pending changes are worked off before the new entry exists, so that below the cursor
      // stands right after the last old tab.
      settleTabs();
      TabEntry entry;
      entry.page = page;
      mPages.push_back(entry);
      // The new tab comes last: placed alone while the others stand.
      if (mTabsCurrent && !mTabsDue && !mStrayPossible && mTabHeight > 0 && currentTabInputs() == mTabInputs)
      {
         // Carries on from mRun and mRow. When the tab wraps, the strip gains a row and the page
         // area shrinks, which placeStrip() works out.
         placeTab(U32(mPages.size() - 1));
         placeStrip();
      }
      else
         layoutTabs();
      SimObject::HandlerGuard guard(page);
      page->resize(mPageRect.point, mPageRect.extent);
      if (!guard.gone())
         showAddedPage(page);
      return;
   }
   Con::warn("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page");
   detachObject(child);
   if (GuiTabPageCtrl* active = mActivePage)
   {
      active->addObject(child);
      return;
   }
   Con::warn("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new child control "
             "to, placing on parent");
   if (GuiControl* parent = getParent())
      parent->addObject(child);
}

// The test comes before the parent call, since afterwards the page no longer counts this book as
// its group.
void GuiTabBookCtrl::detachObject(SimObject* object)
{
   // A page that leaves without being deleted keeps its entry until the
   // next layout drops it.
   if (object && object->getGroup() == this && !object->isRemoved() && dynamic_cast<GuiTabPageCtrl*>(object))
      mStrayPossible = true;
   Parent::detachObject(object);
}

void GuiTabBookCtrl::onChildRemoved(GuiControl* child)
{
   for (size_t i = 0; i < mPages.size(); i++)
   {
      if (mPages[i].page == child)
      {
         if (mActivePage == child)
            mActivePage = nullptr;
         mPages.erase(mPages.begin() + std::ptrdiff_t(i));
         // The tabs after it keep their places until the next layout, which
         // the next page added makes whole.
         mTabsCurrent = false;
         // Keeps the mark on the same entry after the shift: with 4 marked, erasing 2 makes it 3.
         // If the marked entry itself goes, the mark passes to the one that took its place.
         if (mRelabelledFrom != size_t(-1) && mRelabelledFrom >= i)
            mRelabelledFrom = mRelabelledFrom > i ? mRelabelledFrom - 1 : i;
         break;
      }
   }
   if (mPages.empty())
      mActivePage = nullptr;
   else if (!mActivePage)
      mActivePage = mPages[0].page;
}

void GuiTabBookCtrl::dropStrayEntries()
{
   mStrayPossible = false;
   // Runs backwards so that erasing an entry does not shift those still to be looked at.
   for (size_t i = mPages.size(); i-- > 0;)
   {
      GuiTabPageCtrl* page = mPages[i].page;
      if (!page || page->isRemoved() || page->getGroup() != this)
      {
         if (mActivePage == page)
            mActivePage = nullptr;
         mPages.erase(mPages.begin() + std::ptrdiff_t(i));
      }
   }
}

// Hides the old active page and those in mMaybeShown instead of walking the whole book as
// showPage() does. This depends on noteChildResized() having listed the pages that were shown by
// other means.
void GuiTabBookCtrl::showAddedPage(GuiTabPageCtrl* page)
{
   // onTabSelected may run script that deletes the book or its pages.
   SimObject::HandlerGuard self(this);
   std::vector<SimObjectPtr<GuiTabPageCtrl>> shown;
   shown.swap(mMaybeShown);
   shown.push_back(mActivePage);
   for (const SimObjectPtr<GuiTabPageCtrl>& ref : shown)
   {
      GuiTabPageCtrl* other = ref;
      if (other && other != page && other->getGroup() == this && other->isVisible())
         other->setVisible(false);
      if (self.gone())
         return;
   }
   mActivePage = page;
   page->setVisible(true);
   // Every page takes the page area once before it is next drawn or read.
   mPagesDue = true;
   char text[512];
   // A local copy, cut to the buffer: the script may rename or delete the page while it still uses
   // the text.
   copyUtf8Prefix(text, sizeof(text), page->getText());
   Con::executeArgs(this, 2, "onTabSelected", text);
}

// The page has to be one of the entries; for another one, every page would be hidden and
// mActivePage left as it was. onTabSelected runs when the loop reaches the chosen page: with A, B
// and C and B chosen, A is hidden by then and C not yet handled.
void GuiTabBookCtrl::showPage(GuiTabPageCtrl* page)
{
   // onTabSelected may run script that deletes the book or its pages.
   SimObject::HandlerGuard self(this);
   // Every page is shown or hidden below, and so sized to the page area.
   settleTabs();
   mMaybeShown.clear();
   mPagesDue = false;
   std::vector<SimObjectPtr<GuiTabPageCtrl>> pages;
   for (const TabEntry& entry : mPages)
      pages.push_back(entry.page);
   for (const SimObjectPtr<GuiTabPageCtrl>& ref : pages)
   {
      GuiTabPageCtrl* entryPage = ref;
      if (!entryPage)
         continue;
      if (entryPage == page)
      {
         mActivePage = page;
         page->setVisible(true);
         char text[512];
         copyUtf8Prefix(text, sizeof(text), page->getText());
         Con::executeArgs(this, 2, "onTabSelected", text);
      }
      else
         entryPage->setVisible(false);
      if (self.gone())
         return;
   }
}

void GuiTabBookCtrl::showPageAt(S32 index)
{
   if (index >= 0 && index < S32(mPages.size()))
      showPage(mPages[U32(index)].page);
}

// ---------------------------------------------------------------------------
// layout

S32 GuiTabBookCtrl::measureTab(GuiTabPageCtrl* page)
{
   const char* text = page ? page->getText() : "";
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   if (text && *text && font)
      return S32(font->measureN(reinterpret_cast<const UTF8*>(text), U32(std::strlen(text))));
   return mTabWidth;
}

bool GuiTabBookCtrl::TabInputs::operator==(const TabInputs& other) const
{
   return width == other.width && height == other.height && tabHeight == other.tabHeight &&
          margin == other.margin && minWidth == other.minWidth && position == other.position && base == other.base &&
          font == other.font;
}

// Everything the tab rectangles depend on apart from the labels, whose changes come in through
// noteRelabelled(). When it equals mTabInputs, tabs already placed can stay.
GuiTabBookCtrl::TabInputs GuiTabBookCtrl::currentTabInputs() const
{
   TabInputs inputs;
   inputs.width = mExtent.x;
   inputs.height = mExtent.y;
   inputs.tabHeight = mTabHeight;
   inputs.margin = mTabMargin;
   inputs.minWidth = mMinTabWidth;
   inputs.position = mTabPosition;
   inputs.base = mTabWidth;
   inputs.font = mProfile ? mProfile->getFont() : nullptr;
   return inputs;
}

// Measuring is repeated when the font, mTabWidth or the text differs from what the entry was
// measured with. With the default margin of 7 and minimum of 64, a label of 40 gives 54 and so 64,
// and one of 60 gives 74.
S32 GuiTabBookCtrl::tabLength(TabEntry& entry)
{
   GuiTabPageCtrl* page = entry.page;
   const char* text = page && page->getText() ? page->getText() : "";
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   if (!entry.measured || entry.measuredFont != font || entry.measuredBase != mTabWidth || entry.measuredText != text)
   {
      entry.measure = measureTab(page);
      entry.measured = true;
      entry.measuredFont = font;
      entry.measuredBase = mTabWidth;
      entry.measuredText = text;
      mMeasures++;
   }
   return std::max(entry.measure + 2 * mTabMargin, mMinTabWidth);
}

// Spreads the room a full row has left over its tabs. Three tabs of 100 in a width of 400 get 33
// each and start at 0, 133 and 266, with 1 left at the end. A lone tab of 500 gets -100 and is cut
// to 400. placeTab() calls this when it wraps, so the last row keeps its natural lengths.
void GuiTabBookCtrl::stretchTabs(S32 row, S32 used, U32 first, U32 before)
{
   // The tabs of a row were placed one after another: entries first to
   // before - 1.
   const bool across = mTabPosition == AlignTop || mTabPosition == AlignBottom;
   const S32 length = across ? mExtent.x : mExtent.y;
   S32 count = 0;
   for (U32 i = first; i < before; i++)
      if (mPages[i].row == row)
         count++;
   // Happens when the very first tab is longer than the book and wraps at once; the division below
   // would be by zero.
   if (count == 0)
      return;
   const S32 share = (length - used) / count;
   S32 k = 0;
   for (U32 i = first; i < before; i++)
   {
      TabEntry& entry = mPages[i];
      if (entry.row != row)
         continue;
      if (across)
      {
         entry.rect.point.x += k * share;
         entry.rect.extent.x += share;
      }
      else
      {
         entry.rect.point.y += k * share;
         entry.rect.extent.y += share;
      }
      k++;
   }
}

// Puts entry i at the cursor and moves the cursor past it, so tabs have to be placed in order. In
// a width of 400, a tab of 74 after 370 would reach 444: the row is stretched and the tab starts
// the next one. One that reaches exactly 400 stays.
void GuiTabBookCtrl::placeTab(U32 i, bool mayWrap)
{
   const S32 W = mExtent.x, H = mExtent.y, h = mTabHeight;
   const bool across = mTabPosition == AlignTop || mTabPosition == AlignBottom;
   // Where the tab row r starts: many rows of tall tabs pass an int.
   auto rows = [h](S32 r) { return GuiBounds::clampCoordinate(S64(r) * h); };
   TabEntry& entry = mPages[i];
   const S32 L = tabLength(entry);
   if (mayWrap && mRun + L > (across ? W : H))
   {
      stretchTabs(mRow, mRun, mRowStart, i);
      mRow++;
      mRun = 0;
      mRowStart = i;
   }
   entry.row = mRow;
   switch (mTabPosition)
   {
   case AlignBottom:
      // Rows are stacked inward from the edge: with a height of 300 and tabs of 24, row 0 is at
      // 276 and row 1 at 252.
      entry.rect.set(mRun, H - rows(mRow + 1), L, h);
      break;
   case AlignLeft:
      entry.rect.set(rows(mRow), mRun, h, L);
      break;
   case AlignRight:
      entry.rect.set(W - rows(mRow + 1), mRun, h, L);
      break;
   default:
      entry.rect.set(mRun, rows(mRow), L, h);
      break;
   }
   mRun += L;
}

void GuiTabBookCtrl::placeStrip()
{
   const S32 W = mExtent.x, H = mExtent.y;
   // mRow is the last row used, so one more gives their number: two rows of 24 take 48, and with
   // tabs on top a 400 by 300 book leaves a page area of 400 by 252 at 0, 48.
   const S32 c = GuiBounds::clampCoordinate(S64(mRow + 1) * mTabHeight);
   switch (mTabPosition)
   {
   case AlignBottom:
      mTabRect.set(0, H - c, W, c);
      mPageRect.set(0, 0, W, H - c);
      break;
   case AlignLeft:
      mTabRect.set(0, 0, c, H);
      mPageRect.set(c, 0, W - c, H);
      break;
   case AlignRight:
      mTabRect.set(W - c, 0, c, H);
      mPageRect.set(0, 0, W - c, H);
      break;
   default:
      mTabRect.set(0, 0, W, c);
      mPageRect.set(0, c, W, H - c);
      break;
   }
}

void GuiTabBookCtrl::noteRelabelled(GuiTabPageCtrl* page)
{
   // The book's own requestRedraw() would set mTabsDue and so bring on a whole layout, where a
   // layout from this page's row is enough.
   Parent::requestRedraw();
   size_t at = mPages.size();
   if (!mPages.empty() && mPages.back().page == page)
      at = mPages.size() - 1;
   else
      for (size_t i = 0; i < mPages.size() && at == mPages.size(); i++)
         if (mPages[i].page == page)
            at = i;
   if (at < mPages.size())
      mRelabelledFrom = std::min(mRelabelledFrom, at);
}

void GuiTabBookCtrl::layoutTabsFrom(size_t first)
{
   mRelabelledFrom = size_t(-1);
   // A partial layout builds on the places the tabs have now; if these are out of date, or the
   // entry is gone, all are placed again.
   if (!mTabsCurrent || mStrayPossible || first >= mPages.size() || !(currentTabInputs() == mTabInputs))
   {
      layoutTabs();
      return;
   }
   // The rows before that entry's stand; its row is placed again from its
   // first tab, with the natural lengths, and every tab after it.
   const S32 row = mPages[first].row;
   // If the changed entry is 11 and its row starts with 9, this goes back to 9, and placeTab()
   // sets 9 and all after it afresh, which also undoes their stretching.
   size_t start = first;
   while (start > 0 && mPages[start - 1].row == row)
      start--;
   if (start == 0)
   {
      layoutTabs();
      return;
   }
   // The row's first tab came into it by wrapping: it starts the row
   // whatever its length.
   mRow = row;
   mRun = 0;
   mRowStart = U32(start);
   placeTab(U32(start), false);
   for (size_t i = start + 1; i < mPages.size(); i++)
      placeTab(U32(i));
   placeStrip();
}

void GuiTabBookCtrl::layoutTabs()
{
   mTabLayouts++;
   mTabsDue = false;
   mRelabelledFrom = size_t(-1);
   // Stays false on the early return below, so a book without pages or tab height is not taken for
   // laid out. The rectangles then keep their former values.
   mTabsCurrent = false;
   if (mStrayPossible)
      dropStrayEntries();
   if (mPages.empty() || mTabHeight <= 0)
      return;
   mRun = mRow = 0;
   mRowStart = 0;
   for (U32 i = 0; i < mPages.size(); i++)
      placeTab(i);
   placeStrip();
   mTabInputs = currentTabInputs();
   mTabsCurrent = true;
}

void GuiTabBookCtrl::settleTabs()
{
   if (mTabsDue)
      layoutTabs();
   else if (mRelabelledFrom != size_t(-1))
      layoutTabsFrom(mRelabelledFrom);
}

void GuiTabBookCtrl::settlePages()
{
   if (!mPagesDue)
      return;
   // Cleared before the loop: a nested call returns at once, and a handler that sets the mark
   // again is not overruled at the end.
   mPagesDue = false;
   SimObject::HandlerGuard self(this);
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* child : *this)
      children.push_back(static_cast<GuiControl*>(child));
   for (const SimObjectPtr<GuiControl>& ref : children)
   {
      GuiControl* child = ref;
      if (child && child->getGroup() == this)
         child->resize(mPageRect.point, mPageRect.extent);
      if (self.gone())
         return;
   }
}

void GuiTabBookCtrl::settleLayout()
{
   SimObject::HandlerGuard self(this);
   settleTabs();
   if (!self.gone())
      settlePages();
}

GuiControl* GuiTabBookCtrl::hitTest(const Point2I& point, S32 initialLayer)
{
   settleLayout();
   return Parent::hitTest(point, initialLayer);
}

void GuiTabBookCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   // Every page takes the page area right after: held through the base
   // resize.
   holdChildren(true);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   holdChildren(false);
   layoutTabs();
   mPagesDue = true;
   settlePages();
   if (!self.gone())
      releaseChildren();
}

// Puts a page back to the page area whatever size it was given, so pages cannot keep a size of
// their own.
void GuiTabBookCtrl::noteChildResized(GuiControl* child)
{
   // Only pages take the page area: any other control is on its way to the
   // active page or the book's parent (onChildAdded), and keeps its size.
   GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child);
   if (!page || child->getGroup() != this)
      return;
   settleTabs();
   // A page a script shows beside the active one is hidden by the next
   // page added.
   if (page != mActivePage && page->isVisible() &&
       std::find(mMaybeShown.begin(), mMaybeShown.end(), page) == mMaybeShown.end())
      mMaybeShown.push_back(page);
   child->resize(mPageRect.point, mPageRect.extent);
}

void GuiTabBookCtrl::requestRedraw()
{
   Parent::requestRedraw();
   mTabsDue = true;
}

void GuiTabBookCtrl::preRender()
{
   SimObject::HandlerGuard self(this);
   settleLayout();
   if (self.gone())
      return;
   if (mTabPosition == mLastTabPosition && mTabHeight == mLastTabHeight && mTabWidth == mLastTabWidth)
      return;
   mLastTabPosition = mTabPosition;
   mLastTabHeight = mTabHeight;
   mLastTabWidth = mTabWidth;
   layoutTabs();
   // The size stays the same; the call gives the pages their new area, as resize() hands out
   // mPageRect.
   resize(mPosition, mExtent);
}

// ---------------------------------------------------------------------------
// mouse

GuiTabPageCtrl* GuiTabBookCtrl::tabAtPoint(const Point2I& point)
{
   // With no tab height the entries may hold rectangles from an earlier layout, so they are not
   // searched. The point is in the book's own coordinates.
   if (mPages.empty() || mTabHeight <= 0)
      return nullptr;
   for (const TabEntry& entry : mPages)
      if (rectHas(entry.rect, point))
         return entry.page;
   return nullptr;
}

void GuiTabBookCtrl::onMouseDown(const ControlEvent& event)
{
   settleTabs();
   const Point2I local = screenToLocal(event.mousePoint);
   if (!rectHas(mTabRect, local))
      return;
   if (GuiTabPageCtrl* page = tabAtPoint(local))
      showPage(page);
}

void GuiTabBookCtrl::onMouseMove(const ControlEvent& event)
{
   settleTabs();
   const Point2I local = screenToLocal(event.mousePoint);
   if (rectHas(mTabRect, local))
      mHoverPage = tabAtPoint(local);
   Parent::onMouseMove(event);
}

void GuiTabBookCtrl::onMouseLeave(const ControlEvent&)
{
   mHoverPage = nullptr;
}

bool GuiTabBookCtrl::onEditorMouseDown(const ControlEvent& event, Point2I)
{
   SimObject::HandlerGuard self(this);
   settleTabs();
   const Point2I local = screenToLocal(event.mousePoint);
   GuiTabPageCtrl* hit = rectHas(mTabRect, local) ? tabAtPoint(local) : nullptr;
   if (hit)
      showPage(hit);
   // The page may be deleted by now too, so hit is merely compared with null from here on.
   if (self.gone())
      return hit != nullptr;
   if (GuiEditorLink::isActive() && GuiEditorLink::currentContainer() == this && mActivePage)
      GuiEditorLink::selectOnly(mActivePage);
   return hit != nullptr;
}

// ---------------------------------------------------------------------------
// drawing

void GuiTabBookCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   SimObject::HandlerGuard self(this);
   settleLayout();
   if (self.gone())
      return;
   const ColorI saved = qgl::getModulationColor();
   if (mPiecesProfile.get() != mProfile.get())
   {
      mHasBitmapArray = mProfile && mProfile->createBitmapArray() > 0;
      mPiecesProfile = mProfile;
   }
   // The number of pieces picks the look: 20 or more give a bitmap background and tabs, 9 to 19
   // bitmap tabs on a plain fill, fewer plain fills throughout.
   const S32 pieces = mHasBitmapArray && mProfile ? S32(mProfile->mBitmapArray.size()) : 0;

   if (pieces >= 20)
      drawNinePieceBitmapAt(RectI(offset, mExtent), BackgroundPiece, mProfile);
   else
      qgl::fillRect(RectI(offset, mExtent), mProfile->mFillColor);

   const bool across = mTabPosition == AlignTop || mTabPosition == AlignBottom;
   const bool sides = mTabPosition == AlignLeft || mTabPosition == AlignRight;
   GFont* font = mProfile->getFont();
   for (const TabEntry& entry : mPages)
   {
      GuiTabPageCtrl* page = entry.page;
      if (!page)
         continue;
      const RectI r(entry.rect.point + offset, entry.rect.extent);
      // Only the tabs that meet the area drawn.
      RectI shown = r;
      if (!shown.clipTo(updateRect))
         continue;
      const bool active = page == mActivePage, hovered = !active && page == mHoverPage;
      if (pieces >= 9)
      {
         S32 group = ActiveTopGroup;
         if (across)
            group = active ? ActiveTopGroup : (hovered ? HoverTopGroup : OtherTopGroup);
         else if (sides)
            group = active ? ActiveSideGroup : (hovered ? HoverSideGroup : OtherSideGroup);
         drawThreePieceBitmap(r, group, mProfile);
      }
      else
         qgl::fillRect(r, active ? mProfile->mFillColor : (hovered ? mProfile->mFillColorHL : mProfile->mFillColorNA));

      if (!font)
         continue;
      const ColorI& fontColor = mProfile->mFontColors[GuiControlProfile::FontColor];
      qgl::setModulationColor(
         ColorF(fontColor.red / 255.0f, fontColor.green / 255.0f, fontColor.blue / 255.0f, fontColor.alpha / 255.0f));
      const UTF8* text = reinterpret_cast<const UTF8*>(page->getText());
      const S32 textWidth = S32(font->measure(text));
      const S32 along = across ? r.extent.x : r.extent.y;
      S32 shift = 0;
      // In a tab of 100, a label of 40 is shifted by 60 when justified right and by 30 when
      // centred. A label longer than the tab is not shifted, so it starts at the near edge.
      if (textWidth <= along)
      {
         if (mProfile->mJustify == GuiControlProfile::RightJustify)
            shift = along - textWidth;
         else if (mProfile->mJustify == GuiControlProfile::CenterJustify)
            shift = (along - textWidth) / 2;
      }
      Point2I at = r.point + mProfile->mTextOffset;
      F32 angle = 0.0f;
      if (across)
      {
         at.x += shift;
         at.y += (r.extent.y - font->getHeight()) / 2;
      }
      else
      {
         at.y += shift;
         // Turned by -90 the text runs down the tab with its height reaching to the left, so x
         // starts one font height further right: in a tab 24 wide with a font of 14, 5 + 14 = 19.
         at.x += (r.extent.x - font->getHeight()) / 2 + font->getHeight();
         angle = -90.0f;
      }
      qgl::drawText(*font, at, text, mProfile->mFontColors, 9, angle);
   }
   // Put back so that the children are not tinted with the last label's colour.
   qgl::setModulationColor(saved);
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// pages

GuiTabPageCtrl::GuiTabPageCtrl()
{
   copyUtf8Prefix(mDisplayText, sizeof(mDisplayText), "TabPage");
   mInitialText = gStringTable->intern("TabPage");
   mExtent.set(100, 200);
   mActive = true;
}

void GuiTabPageCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   GuiControl::onRender(offset, updateRect);
}

bool GuiTabPageCtrl::onWake()
{
   return Parent::onWake();
}

void GuiTabPageCtrl::onMouseDown(const ControlEvent& event)
{
   requestRedraw();
   GuiControl* hit = hitTest(screenToLocal(event.mousePoint));
   // hitTest() may return the page itself, and passing the event on to it would call this method
   // without end.
   if (hit && hit != this)
      hit->onMouseDown(event);
}

bool GuiTabPageCtrl::onEditorMouseDown(const ControlEvent&, Point2I)
{
   if (GuiEditorLink::isActive())
      GuiEditorLink::selectOnly(this);
   return false;
}

GuiControl* GuiTabPageCtrl::nextTabStop(GuiControl* from, bool firstCall)
{
   return GuiWindowCtrl::cycleTabStop(this, from, firstCall, true);
}

GuiControl* GuiTabPageCtrl::prevTabStop(GuiControl* from, bool firstCall)
{
   return GuiWindowCtrl::cycleTabStop(this, from, firstCall, false);
}

// The book is told through noteRelabelled() and not requestRedraw(), which would lay out all its
// tabs. The parent call comes first so that the book measures the new label.
void GuiTabPageCtrl::setText(const char* text)
{
   SimObject::HandlerGuard self(this);
   Parent::setText(text);
   if (self.gone())
      return;
   // A book lays its tabs out again from this page's row on.
   if (GuiTabBookCtrl* book = dynamic_cast<GuiTabBookCtrl*>(getParent()))
      book->noteRelabelled(this);
   else if (GuiControl* parent = getParent())
      parent->requestRedraw();
}

// ---------------------------------------------------------------------------
// script methods

ConsoleMethod(GuiTabBookCtrl, addPage, void, 2, 2, "(no arguments expected)")
{
   object->createPage();
}

ConsoleMethod(GuiTabBookCtrl, selectPage, void, 3, 3, "(int pageIndex)")
{
   // argv[0] and argv[1] are the method name and the object, so the page index is argv[2]. If
   // either check on it fails, the shown page stays.
   ScriptNumbers numbers("GuiTabBookCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->showPageAt(strToInt(argv[2]));
}
