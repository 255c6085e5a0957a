/*
 * Keeps linked lists of menus and their items, and turns pointer and key input on the bar into
 * script callbacks. Adding or removing a menu marks the layout dirty; preRender then computes the
 * title bounds that drawing and hit tests read. Pressing or dragging onto a title sets
 * mMouseDownMenu and calls onAction, which opens the list, while an accelerator goes straight to
 * the callbacks. A callback may delete the bar or its records, so code that goes on afterwards
 * checks a HandlerGuard and looks records up again by address and serial.
 */
#include "gui/editor/guiMenuBar.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"
#include "sim/actionMap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

IMPLEMENT_CONOBJECT(GuiMenuBar);

namespace
{
   // Decides between lookup by id and by text. A negative number such as "-5" starts with '-', so
   // it is looked up as text. The cast matters because isdigit is undefined for negative char
   // values.
   bool startsWithDigit(const char* text)
   {
      return text && std::isdigit(static_cast<unsigned char>(text[0]));
   }

   S32 textWidth(GFont* font, const std::string& text)
   {
      return font ? S32(font->measure(reinterpret_cast<const UTF8*>(text.c_str()))) : 0;
   }

   std::string decimal(S32 value)
   {
      // The longest S32, -2147483648, takes 11 characters plus the terminator, so 16 bytes hold
      // any value.
      char text[16];
      std::snprintf(text, sizeof(text), "%d", value);
      return text;
   }
}

GuiMenuBar::GuiMenuBar()
   : mPadding(0), mCheckmarkBitmapIndex(0), mMenus(nullptr), mMouseDownMenu(nullptr), mMouseOverMenu(nullptr),
     mMenusDirty(true), mNextAcceleratorIndex(0), mOpenSubmenuItem(nullptr), mMaxBitmapWidth(0),
     mMaxBitmapHeight(0), mHorizontalMargin(6), mVerticalMargin(1), mBitmapToTextSpacing(2),
     mMouseInMenuTicks(0), mCountingMouseInMenu(false), mMouseInMenuThreshold(30), mNextSerial(1),
     mMenuListCellHeight(0)
{
}

GuiMenuBar::~GuiMenuBar()
{
   // Each head is advanced before its record is deleted. Open lists are not handled here; onRemove
   // has already taken them down through dropOpenLists.
   while (mMenus)
   {
      Menu* menu = mMenus;
      mMenus = menu->nextMenu;
      freeItems(menu->firstMenuItem);
      delete menu;
   }
}

void GuiMenuBar::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "Padding", TypeS32, Offset(mPadding, GuiMenuBar),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiMenuBar*>(o)->mPadding, t, "GuiMenuBar::Padding");
      },
      &defaultProtectedGetFn);
}

// ---------------------------------------------------------------------------
// building

void GuiMenuBar::freeItems(MenuItem*& first)
{
   // The head is passed by reference and moves on before each delete, so the caller's list stays
   // well formed throughout and ends up null. The recursion frees submenu items before the item
   // that owns them.
   while (first)
   {
      MenuItem* item = first;
      first = item->nextMenuItem;
      freeItems(item->firstSubmenuItem);
      forgetItem(item);
      delete item;
   }
}

// Clears the open-submenu pointer before the item's memory goes, since cellHovered compares
// against it and closeSubmenu reads through it.
void GuiMenuBar::forgetItem(MenuItem* item)
{
   if (mOpenSubmenuItem == item)
      mOpenSubmenuItem = nullptr;
}

// Both title pointers may name the same menu, as after a press, so each is tested on its own.
void GuiMenuBar::forgetMenu(Menu* menu)
{
   if (mMouseDownMenu == menu)
      mMouseDownMenu = nullptr;
   if (mMouseOverMenu == menu)
      mMouseOverMenu = nullptr;
}

GuiMenuBar::Menu* GuiMenuBar::addMenu(const char* text, S32 id)
{
   Menu* menu = new Menu;
   menu->text = text ? text : "";
   menu->id = id;
   // Walks the links rather than the menus, so appending to an empty bar needs no special case:
   // tail then still points at mMenus itself. Ids are not checked for duplicates; findMenu returns
   // the first match.
   Menu** tail = &mMenus;
   while (*tail)
      tail = &(*tail)->nextMenu;
   *tail = menu;
   mMenusDirty = true;
   return menu;
}

namespace
{
   GuiMenuBar::MenuItem* appendItem(GuiMenuBar::MenuItem*& first, const char* text, S32 id, const char* accelerator,
                                    S32 checkGroup, U32 serial)
   {
      GuiMenuBar::MenuItem* item = new GuiMenuBar::MenuItem;
      item->text = text ? text : "";
      item->id = id;
      if (accelerator && *accelerator)
         item->accelerator = accelerator;
      // Text starting with '-' makes a disabled item, so a separator row cannot be chosen. Empty
      // text is tested first and gives an enabled item.
      item->enabled = item->text.empty() || item->text[0] != '-';
      item->checkGroup = checkGroup;
      // The serial comes from the bar's running counter. It lets itemExists tell this record from
      // a later one allocated at the same address.
      item->serial = serial;
      GuiMenuBar::MenuItem** tail = &first;
      while (*tail)
         tail = &(*tail)->nextMenuItem;
      *tail = item;
      return item;
   }
}

GuiMenuBar::MenuItem* GuiMenuBar::addMenuItem(Menu* menu, const char* text, S32 id, const char* accelerator,
                                              S32 checkGroup)
{
   return appendItem(menu->firstMenuItem, text, id, accelerator, checkGroup, mNextSerial++);
}

GuiMenuBar::MenuItem* GuiMenuBar::addSubmenuItem(MenuItem* item, const char* text, S32 id, const char* accelerator,
                                                 S32 checkGroup)
{
   // The item must already be flagged as a submenu; this call does not turn a plain item into one.
   if (!item->isSubmenu)
   {
      Con::error("GuiMenuBar::addSubmenuItem: Attempting to add menuitem '%s' to an invalid submenu", text);
      return nullptr;
   }
   // The new item's submenuParentMenu stays null if the parent item is not found in the first
   // level of some menu. chooseItem then reports menu id 0 and empty text.
   MenuItem* sub = appendItem(item->firstSubmenuItem, text, id, accelerator, checkGroup, mNextSerial++);
   // The top-level menu of the item.
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
      for (MenuItem* walk = menu->firstMenuItem; walk; walk = walk->nextMenuItem)
         if (walk == item)
            sub->submenuParentMenu = menu;
   return sub;
}

void GuiMenuBar::removeMenu(Menu* menu)
{
   if (!menu)
      return;
   // An open list shows this menu's rows: it goes first.
   if (mBackground || mSubmenuBackground)
      dropOpenLists();
   // Items go before the menu record that holds their head pointer. The menu is then unlinked and
   // cleared from the title pointers before it is deleted, so nothing reachable points at freed
   // memory.
   freeItems(menu->firstMenuItem);
   for (Menu** link = &mMenus; *link; link = &(*link)->nextMenu)
      if (*link == menu)
      {
         *link = menu->nextMenu;
         break;
      }
   forgetMenu(menu);
   delete menu;
   mMenusDirty = true;
}

void GuiMenuBar::removeMenuItem(Menu* menu, MenuItem* item)
{
   // Rows of an open list map to items by position, so the lists come down before the item chain
   // changes.
   if (mBackground || mSubmenuBackground)
      dropOpenLists();
   // link addresses the pointer that leads to the item, so removing the first item updates
   // menu->firstMenuItem with the same code as any other. An item that is not in this menu is left
   // alone.
   for (MenuItem** link = &menu->firstMenuItem; *link; link = &(*link)->nextMenuItem)
      if (*link == item)
      {
         *link = item->nextMenuItem;
         freeItems(item->firstSubmenuItem);
         forgetItem(item);
         delete item;
         return;
      }
}

void GuiMenuBar::removeSubmenuItem(MenuItem* item, MenuItem* submenuItem)
{
   if (!item->isSubmenu)
   {
      Con::error("GuiMenuBar::removeSubmenuItem: Attempting to remove submenuitem '%s' from an invalid submenu",
                 submenuItem ? submenuItem->text.c_str() : "");
      return;
   }
   if (mSubmenuBackground)
      dropOpenLists();
   for (MenuItem** link = &item->firstSubmenuItem; *link; link = &(*link)->nextMenuItem)
      if (*link == submenuItem)
      {
         *link = submenuItem->nextMenuItem;
         delete submenuItem;
         return;
      }
}

void GuiMenuBar::clearMenus()
{
   // removeMenu unlinks the head each time, which is what ends the loop.
   while (mMenus)
      removeMenu(mMenus);
}

void GuiMenuBar::clearMenuItems(Menu* menu)
{
   if (mBackground || mSubmenuBackground)
      dropOpenLists();
   freeItems(menu->firstMenuItem);
}

void GuiMenuBar::clearSubmenuItems(MenuItem* item)
{
   if (!item->isSubmenu)
   {
      Con::error("GuiMenuBar::clearSubmenuItems: Attempting to clear an invalid submenu");
      return;
   }
   if (mSubmenuBackground)
      dropOpenLists();
   freeItems(item->firstSubmenuItem);
}

void GuiMenuBar::setItemChecked(MenuItem* first, MenuItem* item, bool checked)
{
   // Checking an item in a group unchecks the others: with A checked and B in the same group,
   // checking B sets A's bitmapIndex to -1 and B's to the check mark. Group -1 means no group.
   // Items showing some other bitmap keep it. The first argument must be the head of the list that
   // holds the item, as the group is searched from there.
   if (checked && item->checkGroup != -1)
      for (MenuItem* walk = first; walk; walk = walk->nextMenuItem)
         if (walk->checkGroup == item->checkGroup && walk->bitmapIndex == mCheckmarkBitmapIndex)
            walk->bitmapIndex = -1;
   item->bitmapIndex = checked ? mCheckmarkBitmapIndex : -1;
}

void GuiMenuBar::setMenuMargins(S32 horizontal, S32 vertical, S32 bitmapToText)
{
   // Titles take the new margins at the next layout pass, which runs when mMenusDirty is set.
   mHorizontalMargin = horizontal;
   mVerticalMargin = vertical;
   mBitmapToTextSpacing = bitmapToText;
}

// ---------------------------------------------------------------------------
// lookups

GuiMenuBar::Menu* GuiMenuBar::findMenu(const char* text)
{
   if (!text)
      return nullptr;
   // "3" finds the menu with id 3, while "file" finds "File", as text is compared without case.
   // Where several match, the first in bar order wins.
   const bool byId = startsWithDigit(text);
   const S32 id = byId ? strToInt(text) : 0;
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
      if (byId ? menu->id == id : strCompareNoCase(menu->text.c_str(), text) == 0)
         return menu;
   return nullptr;
}

GuiMenuBar::MenuItem* GuiMenuBar::findItem(MenuItem* first, const char* text)
{
   if (!text)
      return nullptr;
   const bool byId = startsWithDigit(text);
   const S32 id = byId ? strToInt(text) : 0;
   for (MenuItem* item = first; item; item = item->nextMenuItem)
      if (byId ? item->id == id : strCompareNoCase(item->text.c_str(), text) == 0)
         return item;
   return nullptr;
}

GuiMenuBar::MenuItem* GuiMenuBar::findSubmenuItem(MenuItem* item, const char* menuItemArg, const char* text)
{
   if (!item || !text)
      return nullptr;
   // The argument that named the parent decides how text is read. If the parent was given as "12",
   // text is converted to an id; if it was given as "Recent", text is compared as a name, even
   // when it starts with a digit.
   const bool byId = startsWithDigit(menuItemArg);
   const S32 id = byId ? strToInt(text) : 0;
   for (MenuItem* sub = item->firstSubmenuItem; sub; sub = sub->nextMenuItem)
      if (byId ? sub->id == id : strCompareNoCase(sub->text.c_str(), text) == 0)
         return sub;
   return nullptr;
}

GuiMenuBar::MenuItem* GuiMenuBar::visibleItem(MenuItem* first, S32 row)
{
   if (row < 0)
      return nullptr;
   for (MenuItem* item = first; item; item = item->nextMenuItem)
      if (item->visible && row-- == 0)
         return item;
   return nullptr;
}

bool GuiMenuBar::itemExists(MenuItem* item, U32 serial)
{
   // The given pointer may be stale, so it is compared and not dereferenced; the serial is read
   // from the record found in the live lists. Both the first level and the submenu items are
   // searched.
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
      for (MenuItem* walk = menu->firstMenuItem; walk; walk = walk->nextMenuItem)
      {
         if (walk == item && walk->serial == serial)
            return true;
         for (MenuItem* sub = walk->firstSubmenuItem; sub; sub = sub->nextMenuItem)
            if (sub == item && sub->serial == serial)
               return true;
      }
   return false;
}

GuiMenuBar::Menu* GuiMenuBar::menuAt(const Point2I& point)
{
   // The point is in bar coordinates and the right and bottom edges are exclusive, so titles at x
   // 0 to 51 and from 52 on do not overlap. Hidden menus are skipped because preRender leaves
   // their bounds as they were.
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
      if (menu->visible && point.x >= menu->bounds.point.x && point.y >= menu->bounds.point.y &&
          point.x < menu->bounds.point.x + menu->bounds.extent.x &&
          point.y < menu->bounds.point.y + menu->bounds.extent.y)
         return menu;
   return nullptr;
}

GuiMenuBar::Menu* GuiMenuBar::menuUnder(const ControlEvent& event)
{
   return menuAt(screenToLocal(event.mousePoint));
}

// ---------------------------------------------------------------------------
// callbacks

bool GuiMenuBar::raiseMenuSelect(Menu* menu)
{
   // Returns false once the script has deleted the bar; the caller must then return without
   // touching a member.
   HandlerGuard guard(this);
   if (hasMethod("onMenuSelect"))
   {
      // Copies keep the argument strings alive if the handler removes this menu.
      const std::string id = decimal(menu->id), text = menu->text;
      Con::executeArgs(this, 3, "onMenuSelect", id.c_str(), text.c_str());
   }
   return !guard.gone();
}

bool GuiMenuBar::chooseItem(Menu* menu, MenuItem* item)
{
   // A disabled item raises nothing, yet the result is true because it reports only whether the
   // bar still exists.
   if (!item->enabled)
      return true;
   HandlerGuard guard(this);
   if (hasMethod("onMenuItemSelect"))
   {
      // Copies: the script may remove the menu or the item.
      const std::string menuId = decimal(menu ? menu->id : 0), menuText = menu ? menu->text : "";
      const std::string itemId = decimal(item->id), itemText = item->text;
      Con::executeArgs(this, 5, "onMenuItemSelect", menuId.c_str(), menuText.c_str(), itemId.c_str(),
                       itemText.c_str());
   }
   return !guard.gone();
}

// ---------------------------------------------------------------------------
// wake, layout and drawing

bool GuiMenuBar::onWake()
{
   if (!Parent::onWake())
      return false;
   // The bitmap array must be built before its largest width and height are taken. Lists reserve
   // that width as the column left of the row text.
   mProfile->createBitmapArray();
   mMaxBitmapWidth = mMaxBitmapHeight = 0;
   for (const RectI& r : mProfile->mBitmapArray)
   {
      mMaxBitmapWidth = std::max(mMaxBitmapWidth, r.extent.x);
      mMaxBitmapHeight = std::max(mMaxBitmapHeight, r.extent.y);
   }
   // Title widths depend on the profile's font and bitmaps, so they are measured again after each
   // wake.
   mMenusDirty = true;
   return true;
}

void GuiMenuBar::onSleep()
{
   if (mBackground)
   {
      // With both selections cleared, closeMenu finds row -1 and chooses nothing, so going to
      // sleep does not trigger an item.
      if (mMenuList)
         mMenuList->selectCell(-1, -1);
      if (mSubmenuList)
         mSubmenuList->selectCell(-1, -1);
      HandlerGuard guard(this);
      closeMenu();
      if (guard.gone())
         return;
   }
   Parent::onSleep();
}

void GuiMenuBar::onRemove()
{
   // The lists are separate dialogs on the canvas that refer to this bar, so they are taken down
   // while the bar is still registered.
   dropOpenLists();
   Parent::onRemove();
}

const RectI* GuiMenuBar::bitmapEntry(S32 index, S32 state) const
{
   if (index < 0 || !mProfile)
      return nullptr;
   // Each bitmap index owns three consecutive entries, one per state: index 2 in state 1 is entry
   // 7. The 64-bit product keeps a huge script-supplied index from overflowing before the size
   // test.
   const S64 entry = S64(index) * 3 + state;
   if (entry >= S64(mProfile->mBitmapArray.size()))
      return nullptr;
   return &mProfile->mBitmapArray[U32(entry)];
}

S32 GuiMenuBar::titleBitmapWidth(const Menu* menu) const
{
   const RectI* r = bitmapEntry(menu->bitmapIndex, 0);
   return r ? r->extent.x : 0;
}

void GuiMenuBar::preRender()
{
   Parent::preRender();
   if (!mMenusDirty)
      return;
   mMenusDirty = false;
   // A new layout also drops the hover and open marks, which referred to the old title positions.
   mMouseOverMenu = mMouseDownMenu = nullptr;
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   S32 x = mPadding;
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
   {
      if (!menu->visible)
         continue;
      S32 width, height;
      // The width is 0 when the array lacks the entry, so such a menu is measured as text alone,
      // matching what onRender draws.
      const S32 bitmapWidth = titleBitmapWidth(menu);
      if (menu->bitmapIndex >= 0 && bitmapWidth > 0)
      {
         height = mExtent.y + 2 * mVerticalMargin;
         width = menu->drawBitmapOnly
                    ? bitmapWidth + 2 * mHorizontalMargin + mBitmapToTextSpacing
                    : textWidth(font, menu->text) + bitmapWidth + mBitmapToTextSpacing + 2 * mHorizontalMargin;
      }
      else
      {
         // With the default margin of 6, a title 40 wide takes 52, so the next one starts 52
         // further right. With a 16-wide bitmap and the spacing of 2, the same title takes 70.
         width = textWidth(font, menu->text) + 2 * mHorizontalMargin;
         height = mExtent.y - 2 * mVerticalMargin;
      }
      menu->bounds = RectI(x, 0, width, height);
      x += width;
   }
}

void GuiMenuBar::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bar(offset, mExtent);
   if (mProfile->mOpaque)
      qgl::fillRect(bar, mProfile->mFillColor);
   if (mProfile->mBorder)
      drawProfileBorder(bar, mProfile);
   GFont* font = mProfile->getFont();
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
   {
      if (!menu->visible)
         continue;
      const RectI& b = menu->bounds;
      const bool open = menu == mMouseDownMenu;
      // Hover is shown only while no title is held open, so two titles are not highlighted at
      // once.
      const bool over = !mMouseDownMenu && menu == mMouseOverMenu;
      if (menu->drawBorder && (open || over))
      {
         const RectI frame(offset.x + b.point.x + 1, offset.y + b.point.y + 1, b.extent.x - 2, b.extent.y - 2);
         if (open)
            drawFramedFill(frame, mProfile->mBorderColorHL, mProfile->mFillColorHL);
         else
            drawFramedFill(frame, mProfile->mBorderColor, mProfile->mFillColor);
      }
      S32 textX = offset.x + b.point.x + mHorizontalMargin;
      // The title's bitmap only when the profile's array holds it.
      const RectI* bitmap = bitmapEntry(menu->bitmapIndex, open ? 1 : (over ? 2 : 0));
      if (bitmap)
      {
         qgl::resetModulationColor();
         qgl::drawBitmapRegion(mProfile->mTexture,
                               Point2I(offset.x + b.point.x + mHorizontalMargin,
                                       offset.y + b.point.y + (b.extent.y - bitmap->extent.y) / 2),
                               *bitmap);
         textX += bitmap->extent.x + mBitmapToTextSpacing;
      }
      // drawBitmapOnly hides the text only when a bitmap was really found; otherwise the title
      // would be blank.
      if (font && !(bitmap && menu->drawBitmapOnly))
      {
         qgl::setModulationColor(mProfile->mFontColors[0]);
         qgl::drawText(*font, Point2I(textX, offset.y + b.point.y + ((b.extent.y - S32(font->getHeight())) >> 1)),
                       reinterpret_cast<const UTF8*>(menu->text.c_str()), mProfile->mFontColors);
      }
   }
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// the pointer on the bar

void GuiMenuBar::startCounting()
{
   // Starts the hover count again for a newly entered title; tick does the counting.
   mMouseInMenuTicks = 0;
   mCountingMouseInMenu = true;
}

void GuiMenuBar::onMouseMove(const ControlEvent& event)
{
   Menu* hit = menuUnder(event);
   if (hit != mMouseOverMenu)
   {
      // Leaving a title for an empty part of the bar does not stop the count; onMouseLeave does.
      if (hit)
         startCounting();
      mMouseOverMenu = hit;
      requestRedraw();
   }
}

void GuiMenuBar::onMouseLeave(const ControlEvent&)
{
   if (mMouseOverMenu)
      requestRedraw();
   mMouseOverMenu = nullptr;
   // Decided before the counters are reset below. The script call comes last, so no member is used
   // after it.
   const bool report = mCountingMouseInMenu && mMouseInMenuTicks >= mMouseInMenuThreshold;
   mCountingMouseInMenu = false;
   mMouseInMenuTicks = 0;
   if (report && hasMethod("onMouseInMenu"))
      Con::executeArgs(this, 2, "onMouseInMenu", "0");
}

void GuiMenuBar::tick()
{
   // Counts up to one past the threshold; the tick that gets there reports.
   if (!mCountingMouseInMenu || mMouseInMenuTicks > mMouseInMenuThreshold)
      return;
   // With the threshold of 30, the 31st tick reports "1". Later ticks return at the test above, so
   // one hover reports entry once.
   if (++mMouseInMenuTicks == mMouseInMenuThreshold + 1 && isProperlyAdded() && hasMethod("onMouseInMenu"))
      Con::executeArgs(this, 2, "onMouseInMenu", "1");
}

void GuiMenuBar::onMouseDown(const ControlEvent& event)
{
   // Over an empty part of the bar both pointers become null and onAction returns at once.
   mMouseOverMenu = mMouseDownMenu = menuUnder(event);
   requestRedraw();
   onAction();
}

void GuiMenuBar::onMouseDragged(const ControlEvent& event)
{
   Menu* hit = menuUnder(event);
   if (hit == mMouseOverMenu)
      return;
   if (hit)
      startCounting();
   // Sliding along the bar with the button held moves the pressed title too, so onAction opens
   // each menu as it is entered.
   mMouseOverMenu = mMouseDownMenu = hit;
   requestRedraw();
   onAction();
}

void GuiMenuBar::onMouseUp(const ControlEvent&)
{
   mMouseDownMenu = nullptr;
   requestRedraw();
}

// ---------------------------------------------------------------------------
// accelerators

void GuiMenuBar::collectAccelerators()
{
   Parent::collectAccelerators();
   GuiCanvas* canvas = getRootCanvas();
   // Numbering starts at 1 because onAcceleratorDown passes index 0 to the parent class. Numbers
   // are handed out afresh on each pass, and submenu items are not walked.
   mNextAcceleratorIndex = 1;
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
      for (MenuItem* item = menu->firstMenuItem; item; item = item->nextMenuItem)
      {
         if (item->accelerator.empty())
            continue;
         U32 modifiers = 0, kind = 0, keyCode = 0;
         // A key description the parser does not take registers nothing.
         if (!canvas || !ActionMap::parseEventDescriptor(item->accelerator.c_str(), modifiers, kind, keyCode))
         {
            // Clears any number left from an earlier pass, which might now belong to another item.
            item->acceleratorIndex = 0;
            continue;
         }
         canvas->addAccelerator(this, mNextAcceleratorIndex, keyCode, modifiers);
         item->acceleratorIndex = mNextAcceleratorIndex++;
      }
}

void GuiMenuBar::onAcceleratorDown(U32 index)
{
   if (index == 0)
   {
      Parent::onAcceleratorDown(index);
      return;
   }
   for (Menu* menu = mMenus; menu; menu = menu->nextMenu)
   {
      // Keys of a hidden menu are registered all the same, but the menu is skipped here, so they
      // do nothing.
      if (!menu->visible)
         continue;
      for (MenuItem* item = menu->firstMenuItem; item; item = item->nextMenuItem)
      {
         if (item->acceleratorIndex != S32(index))
            continue;
         // Read before the script runs, as the item may be freed by the time it is checked.
         const U32 serial = item->serial;
         HandlerGuard guard(this);
         if (!raiseMenuSelect(menu))
            return;
         // onMenuSelect may have removed the item (or its menu).
         if (itemExists(item, serial) && item->visible)
         {
            // The owning menu is searched for again, so that the pointer used is one found after
            // the script ran.
            Menu* owner = nullptr;
            for (Menu* m = mMenus; m && !owner; m = m->nextMenu)
               for (MenuItem* walk = m->firstMenuItem; walk; walk = walk->nextMenuItem)
                  if (walk == item)
                     owner = m;
            chooseItem(owner, item);
         }
         return;
      }
   }
}
