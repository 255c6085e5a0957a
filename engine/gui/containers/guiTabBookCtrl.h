// GuiTabBookCtrl shows one of its GuiTabPageCtrl pages at a time and a strip
// of tabs, one per page, along one of its sides; clicking a tab shows its
// page and raises onTabSelected with the page's text. Tabs that do not fit
// wrap into further rows (columns), and every full row is stretched to the
// book's width.
//
// Each tab keeps its label's measure with the text and font it was measured
// in, and the book keeps where its last row of tabs ends, so a page added
// last places its own tab alone (stretching the row it closes) as a whole
// layout would; a redraw request lays the tabs out again, once, before they
// are next drawn, hit or read (a relabelled page, from its own row on). The page added is shown and
// the pages shown before it hidden; the other pages take the page area's
// size once, before they are next drawn, hit or read. Only the tabs that meet
// the area being drawn are drawn.
#pragma once

#include "gui/controls/guiTextCtrl.h"

#include <string>
#include <vector>

class GuiTabPageCtrl;

class GuiTabBookCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum TabPosition
   {
      AlignTop = 0,
      AlignBottom,
      AlignLeft,
      AlignRight,
   };

   struct TabEntry
   {
      SimObjectPtr<GuiTabPageCtrl> page;
      S32 row = -1;   // row (top, bottom) or column (left, right)
      RectI rect;     // in book coordinates
      // The label's width as last measured, and what it was measured with.
      S32 measure = 0;
      bool measured = false;
      std::string measuredText;
      GFont* measuredFont = nullptr;
      S32 measuredBase = 0;
   };

   GuiTabBookCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiTabBookCtrl);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void requestRedraw() override;
   bool onWake() override;
   void preRender() override;
   void onChildRemoved(GuiControl* child) override;
   void onChildAdded(GuiControl* child) override;
   void detachObject(SimObject* object) override;
   GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1) override;
   void settleLayout() override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   bool onEditorMouseDown(const ControlEvent& event, Point2I offset) override;

   GuiTabPageCtrl* createPage();
   // A page's label changed: the book is redrawn and its tabs laid out
   // again from that page's row on, before they are next drawn, hit or read.
   void noteRelabelled(GuiTabPageCtrl* page);
   void showPage(GuiTabPageCtrl* page);
   void showPageAt(S32 index);
   void layoutTabs();
   GuiTabPageCtrl* tabAtPoint(const Point2I& point);
   S32 measureTab(GuiTabPageCtrl* page);

   // The tabs as laid out (a layout that waits runs first).
   const std::vector<TabEntry>& getEntries()
   {
      settleTabs();
      return mPages;
   }
   GuiTabPageCtrl* getActivePage() const { return mActivePage; }
   GuiTabPageCtrl* getHoverPage() const { return mHoverPage; }
   const RectI& getTabRect()
   {
      settleTabs();
      return mTabRect;
   }
   const RectI& getPageRect()
   {
      settleTabs();
      return mPageRect;
   }
   // How many times every tab was laid out, and how many labels were
   // measured, for the tests.
   U32 getTabLayouts() const { return mTabLayouts; }
   U32 getMeasures() const { return mMeasures; }

   // fields
   S32 mTabPosition;   // TabPosition
   S32 mTabHeight;     // TabHeight
   S32 mTabMargin;     // TabMargin
   S32 mMinTabWidth;   // MinTabWidth

protected:
   // The inputs of a layout beside the labels: a change to any of them lays
   // every tab out again.
   struct TabInputs
   {
      S32 width = 0, height = 0, tabHeight = 0, margin = 0, minWidth = 0, position = 0, base = 0;
      GFont* font = nullptr;
      bool operator==(const TabInputs& other) const;
   };
   TabInputs currentTabInputs() const;
   // The tab's length along the strip, measuring its label only when its
   // text, font or the base width changed.
   S32 tabLength(TabEntry& entry);
   // Places the tab of entry i after the tabs placed before it in this pass
   // (mRun, mRow, mRowStart), wrapping to a new row when it does not fit
   // (unless told it starts its row), and the strip and page area after the
   // last.
   void placeTab(U32 i, bool mayWrap = true);
   void placeStrip();
   // Lays the tabs out again from the row of entry first on.
   void layoutTabsFrom(size_t first);
   void stretchTabs(S32 row, S32 used, U32 first, U32 before);
   // Entries whose page went elsewhere without being deleted are dropped.
   void dropStrayEntries();
   // The layout that waits: the tabs, then the pages' size.
   void settleTabs();
   void settlePages();
   // Shows the page just added: hides the pages that may be shown, shows it
   // and raises onTabSelected, as showPage leaves them.
   void showAddedPage(GuiTabPageCtrl* page);

   std::vector<TabEntry> mPages;
   SimObjectPtr<GuiTabPageCtrl> mActivePage;
   SimObjectPtr<GuiTabPageCtrl> mHoverPage;
   RectI mTabRect;
   RectI mPageRect;
   // Whether the profile's bitmap gave pieces, remembered with the profile it
   // was asked of: a book given another profile asks the live one again.
   bool mHasBitmapArray;
   SimObjectPtr<GuiControlProfile> mPiecesProfile;
   S32 mLastTabPosition;
   S32 mLastTabHeight;
   // The width of a tab whose page has no text or no font (nothing sets it).
   S32 mTabWidth;
   S32 mLastTabWidth;

   // The tabs are what a layout with mTabInputs gives (mTabsCurrent), and
   // the last row ends at mRun, began with entry mRowStart and is row mRow.
   bool mTabsCurrent = false;
   TabInputs mTabInputs;
   S32 mRun = 0, mRow = 0;
   U32 mRowStart = 0;
   bool mTabsDue = false;       // laid out again before the next draw, hit or read
   size_t mRelabelledFrom = size_t(-1);   // the first entry relabelled since (none: -1)
   bool mPagesDue = false;      // pages sized to the page area before the next draw, hit or read
   bool mStrayPossible = false; // a page left without being deleted
   // Pages other than the active one that a script may have shown.
   std::vector<SimObjectPtr<GuiTabPageCtrl>> mMaybeShown;
   U32 mTabLayouts = 0, mMeasures = 0;
};

// One page of a tab book: its text is the tab's label; it draws its profile
// fill and border and its children, never its text.
class GuiTabPageCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiTabPageCtrl();

   DECLARE_CONOBJECT(GuiTabPageCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseDown(const ControlEvent& event) override;
   bool onEditorMouseDown(const ControlEvent& event, Point2I offset) override;
   GuiControl* prevTabStop(GuiControl* from, bool firstCall = true) override;
   GuiControl* nextTabStop(GuiControl* from, bool firstCall = true) override;
   void setText(const char* text) override;
};
