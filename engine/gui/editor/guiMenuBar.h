// GuiMenuBar: a horizontal bar of menus built by script. Pressing a title
// opens its menu as a drop-down list; rows of submenu items open a submenu
// beside them. Choices are reported to scripts (onMenuSelect,
// onMenuItemSelect, onSubmenuSelect, onMouseInMenu). Items may carry an
// accelerator key registered with the canvas, a check mark (a bitmap of the
// profile's bitmap array, with radio groups), an enabled and a visible
// state. Menus and items are found by id (text starting with a digit) or by
// text, so their texts may not start with a digit.
//
// Three companion controls serve the open menu: a background over the whole
// canvas (a press outside closes the menu, moving along the bar switches
// menus), the same behind an open submenu, and the list of rows.
#pragma once

#include "gui/controls/guiTextListCtrl.h"
#include "gui/shiny/guiTickCtrl.h"

#include <string>

class GuiMenuBar;
class GuiMenuBackgroundCtrl;

// The rows of an open menu or submenu.
class GuiMenuTextListCtrl : public GuiTextListCtrl
{
   typedef GuiTextListCtrl Parent;

public:
   GuiMenuTextListCtrl(GuiMenuBar* bar = nullptr, bool isSubmenu = false);

   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;
   void cellHovered(Point2I cell) override;
   void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;
   // The cells keep the size the bar gave them.
   void setGridSize(const Point2I& size) override;

   SimObjectPtr<GuiMenuBar> mMenuBar;
   bool mIsSubmenu;
};

// Covers the canvas behind an open menu.
class GuiMenuBackgroundCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMenuBackgroundCtrl(GuiMenuBar* bar = nullptr, GuiMenuTextListCtrl* list = nullptr);

   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;

   SimObjectPtr<GuiMenuBar> mMenuBar;
   SimObjectPtr<GuiMenuTextListCtrl> mTextList;
};

// Behind an open submenu; only its children take the mouse, so elsewhere
// the pointer reaches the menu list below.
class GuiSubmenuBackgroundCtrl : public GuiMenuBackgroundCtrl
{
   typedef GuiMenuBackgroundCtrl Parent;

public:
   using GuiMenuBackgroundCtrl::GuiMenuBackgroundCtrl;

   void onMouseDown(const ControlEvent& event) override;
   bool pointInControl(const Point2I& point) override;
};

class GuiMenuBar : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   struct Menu;

   // A menu item or submenu item.
   struct MenuItem
   {
      std::string text;
      S32 id = 0;
      std::string accelerator;   // empty: none
      S32 acceleratorIndex = 0;
      bool enabled = true;
      bool visible = true;
      S32 bitmapIndex = -1;      // the check mark is this index
      S32 checkGroup = -1;
      MenuItem* nextMenuItem = nullptr;
      bool isSubmenu = false;
      MenuItem* firstSubmenuItem = nullptr;
      Menu* submenuParentMenu = nullptr;   // submenu items: their top-level menu
      U32 serial = 0;            // tells a record from a later one at the same address
   };

   struct Menu
   {
      std::string text;
      S32 id = 0;
      RectI bounds;
      bool visible = true;
      S32 bitmapIndex = -1;
      bool drawBitmapOnly = false;
      bool drawBorder = true;
      Menu* nextMenu = nullptr;
      MenuItem* firstMenuItem = nullptr;
   };

   GuiMenuBar();
   ~GuiMenuBar() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiMenuBar);

   // ---- GuiControl operations
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onRemove() override;
   void preRender() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   void collectAccelerators() override;
   void onAcceleratorDown(U32 index) override;
   void onAction() override;
   void tick() override;

   // ---- building
   Menu* addMenu(const char* text, S32 id);
   MenuItem* addMenuItem(Menu* menu, const char* text, S32 id, const char* accelerator, S32 checkGroup);
   MenuItem* addSubmenuItem(MenuItem* item, const char* text, S32 id, const char* accelerator, S32 checkGroup);
   void removeMenu(Menu* menu);
   void removeMenuItem(Menu* menu, MenuItem* item);
   void removeSubmenuItem(MenuItem* item, MenuItem* submenuItem);
   void clearMenus();
   void clearMenuItems(Menu* menu);
   void clearSubmenuItems(MenuItem* item);
   void setItemChecked(MenuItem* first, MenuItem* item, bool checked);
   void setMenuMargins(S32 horizontal, S32 vertical, S32 bitmapToText);
   // The layout is recomputed before the next drawing.
   void setUpdate() { mMenusDirty = true; }

   // ---- lookups (by id when text starts with a digit, else by text)
   Menu* findMenu(const char* text);
   static MenuItem* findItem(MenuItem* first, const char* text);
   // The lookup of a submenu item goes by the kind of the menuItem argument.
   static MenuItem* findSubmenuItem(MenuItem* item, const char* menuItemArg, const char* text);
   Menu* menuAt(const Point2I& barPoint);
   Menu* firstMenu() const { return mMenus; }

   // ---- the open menu
   void closeMenu();
   void closeSubmenu();
   void openSubmenu(MenuItem* item, S32 row);
   // Takes the open lists down without choosing anything.
   void dropOpenLists();
   Menu* getOpenMenu() const { return mMouseDownMenu; }
   Menu* getMouseOverMenu() const { return mMouseOverMenu; }
   MenuItem* getOpenSubmenuItem() const { return mOpenSubmenuItem; }
   GuiMenuTextListCtrl* getMenuList() const { return mMenuList; }
   GuiMenuTextListCtrl* getSubmenuList() const { return mSubmenuList; }
   GuiMenuBackgroundCtrl* getBackground() const { return mBackground; }
   GuiMenuBackgroundCtrl* getSubmenuBackground() const { return mSubmenuBackground; }
   // The row-th visible item of a list of items.
   static MenuItem* visibleItem(MenuItem* first, S32 row);
   // Switches to another menu from the background over the bar.
   void switchToMenu(Menu* menu);
   // Where the pointer is over the bar: the menu title, else null.
   Menu* menuUnder(const ControlEvent& event);

   S32 maxBitmapWidth() const { return mMaxBitmapWidth; }
   S32 maxBitmapHeight() const { return mMaxBitmapHeight; }
   S32 getMouseInMenuTicks() const { return mMouseInMenuTicks; }

   S32 mPadding;              // Padding
   S32 mCheckmarkBitmapIndex;

private:
   void freeItems(MenuItem*& first);
   void forgetMenu(Menu* menu);
   void forgetItem(MenuItem* item);
   bool itemExists(MenuItem* item, U32 serial);
   // Raises onMenuItemSelect when the item is enabled; false when the bar
   // was deleted by a script.
   bool chooseItem(Menu* menu, MenuItem* item);
   bool raiseMenuSelect(Menu* menu);
   // The bitmap array entry for an index and state; null when the array
   // does not hold it.
   const RectI* bitmapEntry(S32 index, S32 state) const;
   S32 titleBitmapWidth(const Menu* menu) const;
   void buildList(GuiMenuTextListCtrl* list, MenuItem* first, bool submenu);
   void startCounting();

   Menu* mMenus;
   Menu* mMouseDownMenu;
   Menu* mMouseOverMenu;
   bool mMenusDirty;
   S32 mNextAcceleratorIndex;
   SimObjectPtr<GuiMenuBackgroundCtrl> mBackground;
   SimObjectPtr<GuiMenuTextListCtrl> mMenuList;
   SimObjectPtr<GuiMenuBackgroundCtrl> mSubmenuBackground;
   SimObjectPtr<GuiMenuTextListCtrl> mSubmenuList;
   MenuItem* mOpenSubmenuItem;
   S32 mMaxBitmapWidth;
   S32 mMaxBitmapHeight;
   S32 mHorizontalMargin;
   S32 mVerticalMargin;
   S32 mBitmapToTextSpacing;
   S32 mMouseInMenuTicks;
   bool mCountingMouseInMenu;
   S32 mMouseInMenuThreshold;
   U32 mNextSerial;
   S32 mMenuListCellHeight;
};
