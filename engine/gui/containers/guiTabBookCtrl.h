// GuiTabBookCtrl shows one of its GuiTabPageCtrl pages at a time and a strip
// of tabs, one per page, along one of its sides; clicking a tab shows its
// page and raises onTabSelected with the page's text. Tabs that do not fit
// wrap into further rows (columns), and every full row is stretched to the
// book's width.
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiTextCtrl.h"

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
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   bool onEditorMouseDown(const ControlEvent& event, Point2I offset) override;

   GuiTabPageCtrl* createPage();
   void showPage(GuiTabPageCtrl* page);
   void showPageAt(S32 index);
   void layoutTabs();
   GuiTabPageCtrl* tabAtPoint(const Point2I& point);
   S32 measureTab(GuiTabPageCtrl* page);

   const Vector<TabEntry>& getEntries() const { return mPages; }
   GuiTabPageCtrl* getActivePage() const { return mActivePage; }
   GuiTabPageCtrl* getHoverPage() const { return mHoverPage; }
   const RectI& getTabRect() const { return mTabRect; }
   const RectI& getPageRect() const { return mPageRect; }

   // fields
   S32 mTabPosition;   // TabPosition
   S32 mTabHeight;     // TabHeight
   S32 mTabMargin;     // TabMargin
   S32 mMinTabWidth;   // MinTabWidth

protected:
   void stretchTabs(S32 row, S32 used, U32 before);
   // Entries whose page went elsewhere without being deleted are dropped.
   void dropStrayEntries();

   Vector<TabEntry> mPages;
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
