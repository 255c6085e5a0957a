// The open menu of a GuiMenuBar: building its list and background, opening
// submenus, closing and choosing, and the companion controls' input.
#include "gui/editor/guiMenuBar.h"

#include "console/console.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
   S32 textWidth(GFont* font, const std::string& text)
   {
      // Without a font the width counts as 0, so layout still works.
      return font ? S32(font->measure(reinterpret_cast<const UTF8*>(text.c_str()))) : 0;
   }

   // The parts of a row text "<code><kind>\t<text>\t<accelerator>".
   struct RowParts
   {
      U8 bitmapCode = 1;
      U8 kind = 1;
      std::string text;
      std::string accelerator;
   };

   RowParts splitRow(const std::string& row)
   {
      RowParts parts;
      // Rows shorter than two bytes keep both codes at 1, meaning no bitmap and no submenu arrow.
      if (row.size() >= 2)
      {
         parts.bitmapCode = U8(row[0]);
         parts.kind = U8(row[1]);
      }
      size_t first = row.find('\t');
      if (first == std::string::npos)
         return parts;
      size_t second = row.find('\t', first + 1);
      // Without a second tab the rest of the row is text and the accelerator stays empty. The
      // length leaves out both tabs: with tabs at 2 and 7, four characters from position 3 are
      // taken.
      parts.text = row.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
      if (second != std::string::npos)
         parts.accelerator = row.substr(second + 1);
      return parts;
   }

   // Pops a background off the canvas and deletes it with its children.
   void discard(SimObjectPtr<GuiMenuBackgroundCtrl> background)
   {
      if (!background)
         return;
      if (GuiCanvas* canvas = background->getRootCanvas())
         canvas->popDialog(background);
      // Tested again because popping the dialog may already have removed the background.
      if (background && !background->isRemoved())
      {
         if (background->isProperlyAdded())
            background->dispose();
      }
   }
}

// ---------------------------------------------------------------------------
// building a list

void GuiMenuBar::buildList(GuiMenuTextListCtrl* list, MenuItem* first, bool submenu)
{
   GFont* font = mProfile->getFont();
   S32 widestText = 0, widestAccelerator = 0;
   for (MenuItem* item = first; item; item = item->nextMenuItem)
      if (item->visible)
      {
         widestText = std::max(widestText, textWidth(font, item->text));
         widestAccelerator = std::max(widestAccelerator, textWidth(font, item->accelerator));
      }
   const S32 fontHeight = font ? S32(font->getHeight()) : 14;
   list->setProfile(mProfile);
   // The list draws each column's text 4 pixels past the column's edge. The
   // key texts stand a font height clear of the widest item text, and the
   // cell holds them whole with the same 4 pixels (at least the check-mark
   // box) to spare on the right.
   const S32 inset = 4;
   const S32 keyGap = widestAccelerator > 0 ? fontHeight : 0;
   // With bitmaps 16 wide, text 80, keys 40 and a font height of 14, the key column starts at 16 +
   // 80 + 5 + 14 = 115. The cell is then the larger of 158 and 115 + 4 + 40 + 16 = 175. With no
   // accelerators the gap is dropped.
   const S32 keyColumn = mMaxBitmapWidth + widestText + 5 + keyGap;
   const S32 cellWidth = std::max(widestAccelerator + 2 * mMaxBitmapWidth + widestText + 6,
                                  keyColumn + inset + widestAccelerator + std::max(mMaxBitmapWidth, inset));
   // Set before rows are added, since setGridSize multiplies this size by the grid to get the
   // list's extent.
   list->mCellExtent.set(cellWidth, fontHeight + (submenu ? 3 : 2));
   list->mColumnOffsets.clear();
   list->mColumnOffsets.push_back(-1);
   list->mColumnOffsets.push_back(mMaxBitmapWidth + 1);
   list->mColumnOffsets.push_back(keyColumn);
   // Counts visible items only, so visibleItem can turn a selected row back into its item.
   // Numbering hidden items too would choose the wrong one.
   S32 row = 0;
   for (MenuItem* item = first; item; item = item->nextMenuItem)
   {
      if (!item->visible)
         continue;
      // No bitmap (code 1) unless the profile's array holds the entries of
      // the item's index.
      U8 code = 1;
      // Asking for state 2, the last of the three, makes sure the other two exist as well. The
      // upper limit keeps the code within one byte. A check mark at index 0 becomes code 2, and
      // drawCell subtracts the 2 again.
      if (bitmapEntry(item->bitmapIndex, 2) && item->bitmapIndex + 2 <= 255)
         code = U8(item->bitmapIndex + 2);
      std::string text;
      text += char(code);
      // Kind 2 makes drawCell add the arrow. Rows of a submenu get kind 1 whatever their item
      // says, as submenus do not nest.
      text += char(!submenu && item->isSubmenu ? 2 : 1);
      text += '\t' + item->text + '\t' + item->accelerator;
      list->addRowEntry(row, text.c_str());
      if (!item->enabled)
         list->setRowActive(row, false);
      row++;
   }
}

// ---------------------------------------------------------------------------
// opening

void GuiMenuBar::onAction()
{
   // Reached from a press, a drag or switchToMenu, each of which sets mMouseDownMenu first.
   if (!mMouseDownMenu)
      return;
   HandlerGuard guard(this);
   Menu* menu = mMouseDownMenu;
   if (!raiseMenuSelect(menu))
      return;
   // onMenuSelect may have removed or replaced the menu.
   if (mMouseDownMenu != menu)
      return;
   // A menu with no visible items has nothing to show, so its title is released. This is tested
   // after the callback, which may fill the menu just in time.
   if (!visibleItem(menu->firstMenuItem, 0))
   {
      mMouseDownMenu = nullptr;
      return;
   }
   GuiCanvas* canvas = getRootCanvas();
   // A second background would lose track of the first, so an already open list is kept.
   if (!canvas || mBackground)
      return;

   GuiMenuTextListCtrl* list = new GuiMenuTextListCtrl(this, false);
   buildList(list, menu->firstMenuItem, false);
   mMenuListCellHeight = list->mCellExtent.y;
   GuiMenuBackgroundCtrl* background = new GuiMenuBackgroundCtrl(this, list);
   background->mPosition.set(0, 0);
   background->mExtent = canvas->getExtent();
   GuiControl* frame = new GuiControl();
   frame->setProfile(mProfile);
   // At the title's bottom-left corner, moved up to end at the canvas bottom.
   frame->mPosition =
      localToScreen(Point2I(0, 0)) + Point2I(menu->bounds.point.x, menu->bounds.point.y + menu->bounds.extent.y);
   // The frame leaves 3 pixels on each side of the list, hence 6 more each way and the list at (3,
   // 3).
   frame->mExtent = list->getExtent() + Point2I(6, 6);
   // On a canvas 600 high, a frame 100 high that would start at 580 starts at 500 instead.
   if (frame->mPosition.y + frame->mExtent.y > canvas->getExtent().y)
      frame->mPosition.y = canvas->getExtent().y - frame->mExtent.y;
   list->mPosition.set(3, 3);

   // The tests stop at the first failure, so some controls may be registered and others not. The
   // cleanup tells them apart: registered ones are disposed of, unregistered ones deleted
   // directly. None is a child of another yet, so none is freed twice.
   if (!list->addToSim() || !background->addToSim() || !frame->addToSim() || guard.gone())
   {
      for (GuiControl* c : {static_cast<GuiControl*>(list), static_cast<GuiControl*>(background), frame})
      {
         if (c->isProperlyAdded())
            c->dispose();
         else if (!c->isRemoved())
            delete c;
      }
      return;
   }
   // The members are set before the push, so a close triggered while the dialog goes up can find
   // the controls.
   mMenuList = list;
   mBackground = background;
   background->addObject(frame);
   frame->addObject(list);
   canvas->pushDialog(background, mLayer + 1);
   if (guard.gone())
      return;
   // Tested again because the list may have been closed during the push. The keyboard goes to the
   // list so that Return and Escape reach it.
   if (mMenuList)
      mMenuList->setFirstResponder();
}

void GuiMenuBar::openSubmenu(MenuItem* item, S32 row)
{
   HandlerGuard guard(this);
   // Saved now, because after the callback the item may no longer be readable.
   const U32 serial = item->serial;
   if (hasMethod("onSubmenuSelect"))
   {
      char id[16];
      std::snprintf(id, sizeof(id), "%d", item->id);
      const std::string text = item->text;
      Con::executeArgs(this, 3, "onSubmenuSelect", id, text.c_str());
      if (guard.gone())
         return;
   }
   // itemExists must come first: the later tests read the item, which the script may have deleted.
   // The script may also fill the submenu here, or close the menu it belongs to.
   if (!itemExists(item, serial) || !visibleItem(item->firstSubmenuItem, 0) || !mBackground || !mMenuList)
   {
      mOpenSubmenuItem = nullptr;
      return;
   }
   GuiCanvas* canvas = getRootCanvas();
   // One submenu is open at a time; cellHovered closes the old one before calling this.
   if (!canvas || mSubmenuBackground)
      return;
   mOpenSubmenuItem = item;

   GuiMenuTextListCtrl* list = new GuiMenuTextListCtrl(this, true);
   buildList(list, item->firstSubmenuItem, true);
   GuiSubmenuBackgroundCtrl* background = new GuiSubmenuBackgroundCtrl(this, list);
   background->mPosition.set(0, 0);
   background->mExtent = canvas->getExtent();
   GuiControl* frame = new GuiControl();
   frame->setProfile(mProfile);
   frame->mExtent = list->getExtent() + Point2I(6, 6);
   list->mPosition.set(3, 3);
   // Beside the menu frame, its first row level with the hovered row.
   GuiControl* menuFrame = mMenuList->getParent();
   const Point2I F = menuFrame ? menuFrame->localToScreen(Point2I(0, 0)) : Point2I(0, 0);
   const S32 cellHeight = mMenuList->mCellExtent.y;
   // The left edge meets the right edge of the menu's frame. For row 2 with cells 16 high and the
   // frame at y 20, the top is 52.
   Point2I at(F.x + 6 + mMenuList->getExtent().x, F.y + row * cellHeight);
   if (at.y + frame->mExtent.y > canvas->getExtent().y)
      at.y += cellHeight - list->getExtent().y + 9;
   // Without room on the right, the submenu moves to the left side of the menu.
   if (at.x + frame->mExtent.x > canvas->getExtent().x)
      at.x -= list->getExtent().x + mMenuList->mCellExtent.x + 6;
   frame->mPosition = at;

   if (!list->addToSim() || !background->addToSim() || !frame->addToSim() || guard.gone())
   {
      for (GuiControl* c : {static_cast<GuiControl*>(list), static_cast<GuiControl*>(background), frame})
      {
         if (c->isProperlyAdded())
            c->dispose();
         else if (!c->isRemoved())
            delete c;
      }
      // Nothing opened, so the item must not count as open; otherwise cellHovered would ignore it
      // on the next hover.
      mOpenSubmenuItem = nullptr;
      return;
   }
   mSubmenuList = list;
   mSubmenuBackground = background;
   background->addObject(frame);
   frame->addObject(list);
   canvas->pushDialog(background, mLayer + 1);
   if (guard.gone())
      return;
   if (mSubmenuList)
      mSubmenuList->setFirstResponder();
}

// ---------------------------------------------------------------------------
// closing

void GuiMenuBar::closeSubmenu()
{
   if (!mSubmenuBackground)
      return;
   HandlerGuard guard(this);
   // The selection lives in the list, so it is read before the list is discarded.
   const S32 row = mSubmenuList ? mSubmenuList->selectedCell().y : -1;
   SimObjectPtr<GuiMenuBackgroundCtrl> background = mSubmenuBackground;
   // The members are cleared before the discard, so a nested call returns at the first test and
   // the background is discarded once.
   mSubmenuBackground = nullptr;
   mSubmenuList = nullptr;
   MenuItem* item = mOpenSubmenuItem;
   mOpenSubmenuItem = nullptr;
   discard(background);
   if (guard.gone() || !item)
      return;
   // Row -1, meaning no selection, gives no item and the submenu closes silently. The script runs
   // last, once the submenu is gone, so it can open or change menus freely.
   if (MenuItem* chosen = visibleItem(item->firstSubmenuItem, row))
      chooseItem(chosen->submenuParentMenu, chosen);
}

void GuiMenuBar::closeMenu()
{
   HandlerGuard guard(this);
   // The submenu lies on top and may report a choice of its own, so it goes first.
   closeSubmenu();
   if (guard.gone())
      return;
   const S32 row = mMenuList ? mMenuList->selectedCell().y : -1;
   SimObjectPtr<GuiMenuBackgroundCtrl> background = mBackground;
   mBackground = nullptr;
   mMenuList = nullptr;
   // Read after closeSubmenu, whose script may have removed this menu. The pointer is null in that
   // case and nothing is chosen.
   Menu* menu = mMouseDownMenu;
   mMouseDownMenu = nullptr;
   discard(background);
   if (guard.gone())
      return;
   requestRedraw();
   if (menu)
      if (MenuItem* chosen = visibleItem(menu->firstMenuItem, row))
         chooseItem(menu, chosen);
}

void GuiMenuBar::dropOpenLists()
{
   HandlerGuard guard(this);
   // Local copies keep hold of the backgrounds while every member is cleared. Anything that runs
   // during the discards then sees a bar with no open menu and cannot choose an item.
   SimObjectPtr<GuiMenuBackgroundCtrl> submenu = mSubmenuBackground;
   SimObjectPtr<GuiMenuBackgroundCtrl> menu = mBackground;
   mSubmenuBackground = nullptr;
   mSubmenuList = nullptr;
   mBackground = nullptr;
   mMenuList = nullptr;
   mOpenSubmenuItem = nullptr;
   mMouseDownMenu = nullptr;
   discard(submenu);
   discard(menu);
}

void GuiMenuBar::switchToMenu(Menu* menu)
{
   HandlerGuard guard(this);
   // Clearing both selections makes the close below a plain dismissal: moving along the bar must
   // not choose the row last selected.
   if (mMenuList)
      mMenuList->selectCell(-1, -1);
   if (mSubmenuList)
      mSubmenuList->selectCell(-1, -1);
   closeMenu();
   if (guard.gone())
      return;
   // The menu may be gone after the close's callbacks.
   for (Menu* walk = mMenus; walk; walk = walk->nextMenu)
      if (walk == menu)
      {
         mMouseDownMenu = mMouseOverMenu = menu;
         onAction();
         return;
      }
}

// ---------------------------------------------------------------------------
// the list

GuiMenuTextListCtrl::GuiMenuTextListCtrl(GuiMenuBar* bar, bool isSubmenu) : mMenuBar(bar), mIsSubmenu(isSubmenu)
{
   mFitParentWidth = true;
}

void GuiMenuTextListCtrl::setGridSize(const Point2I& size)
{
   // One column 175 wide and five rows 16 high give a list of 175 by 80, plus any header.
   mGridDims = size;
   resize(mPosition, Point2I(size.x * mCellExtent.x + mHeaderExtent.x, size.y * mCellExtent.y + mHeaderExtent.y));
}

void GuiMenuTextListCtrl::onMouseDown(const ControlEvent& event)
{
   HandlerGuard guard(this);
   // Calls the array control directly, passing over the text list's own handler. The selection it
   // leaves is what closeMenu reads as the choice.
   GuiArrayCtrl::onMouseDown(event);
   // closeMenu discards this list, so no member may be used after it.
   if (GuiMenuBar* bar = mMenuBar)
      bar->closeMenu();
}

void GuiMenuTextListCtrl::onMouseUp(const ControlEvent& event)
{
   // Releasing over a row counts as a press, so a menu can be used by pressing, dragging to a row
   // and letting go.
   onMouseDown(event);
}

bool GuiMenuTextListCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mVisible || !mActive || !mAwake)
      return false;
   if (event.modifier != 0)
      return Parent::onKeyDown(event);
   HandlerGuard guard(this);
   switch (event.keyCode)
   {
   case KEY_RETURN:
      // The selected row is kept, so closing chooses it.
      if (GuiMenuBar* bar = mMenuBar)
         bar->closeMenu();
      return true;
   case KEY_ESCAPE:
      // Clears the selection in this list first, so that closing does not choose its row.
      selectCell(-1, -1);
      if (GuiMenuBar* bar = mMenuBar)
         bar->closeMenu();
      return true;
   default: return Parent::onKeyDown(event);
   }
}

void GuiMenuTextListCtrl::cellHovered(Point2I cell)
{
   GuiMenuBar* bar = mMenuBar;
   // Rows of a submenu open nothing further.
   if (mIsSubmenu || !bar)
      return;
   GuiMenuBar::Menu* menu = bar->getOpenMenu();
   GuiMenuBar::MenuItem* item = menu ? GuiMenuBar::visibleItem(menu->firstMenuItem, cell.y) : nullptr;
   // Staying on the row whose submenu is open must not close and reopen it.
   if (!item || item == bar->getOpenSubmenuItem())
      return;
   HandlerGuard guard(bar);
   bar->closeSubmenu();
   // Closing may run a script. If that removed the item, dropOpenLists has cleared the open menu,
   // so this test fails before the item is read again.
   if (guard.gone() || bar->getOpenMenu() != menu)
      return;
   if (item->isSubmenu && item->firstSubmenuItem)
      bar->openSubmenu(item, cell.y);
}

void GuiMenuTextListCtrl::drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= rowCount())
      return;
   const TextListEntry& entry = row(cell.y);
   const RowParts parts = splitRow(entry.text);
   // A lone "-" without an accelerator is a separator, drawn as a grey line with a white one below
   // it. Text such as "-x" is drawn as an ordinary row, although appendItem disables it too.
   if (parts.text == "-" && parts.accelerator.empty())
   {
      const S32 y = offset.y + mCellExtent.y / 2;
      qgl::drawLine(offset.x, y, offset.x + mCellExtent.x, y, ColorI(128, 128, 128, 255));
      qgl::drawLine(offset.x, y + 1, offset.x + mCellExtent.x, y + 1, ColorI(255, 255, 255, 255));
   }
   else
      Parent::drawCell(offset, cell, selected, mouseOver);

   GuiMenuBar* bar = mMenuBar;
   if (parts.bitmapCode != 1 && bar && mProfile)
   {
      // An inactive row takes state 2 even under the pointer. Titles on the bar use the same three
      // entries differently, with 2 for hover.
      const S32 state = !entry.active ? 2 : ((selected || mouseOver) ? 1 : 0);
      // Code 5 is index 3, whose entries start at 9. The range test below also rejects the
      // negative result of code 0.
      const S64 index = S64(parts.bitmapCode - 2) * 3 + state;
      if (index >= 0 && index < S64(mProfile->mBitmapArray.size()))
      {
         const RectI& r = mProfile->mBitmapArray[U32(index)];
         qgl::resetModulationColor();
         // Centred in the box of the largest bitmap: one 10 wide in a box of 16 is moved right by
         // 3, so marks of different sizes line up.
         qgl::drawBitmapRegion(mProfile->mTexture,
                               Point2I(offset.x + (bar->maxBitmapWidth() - r.extent.x) / 2,
                                       offset.y + (bar->maxBitmapHeight() - r.extent.y) / 2),
                               r);
      }
   }
   if (parts.kind == 2 && mProfile)
   {
      const S32 right = offset.x + mCellExtent.x, middle = offset.y + mCellExtent.y / 2;
      const ColorI& colour = mProfile->mFontColors[(selected || mouseOver) ? GuiControlProfile::FontColorHL
                                                                          : GuiControlProfile::FontColor];
      // The arrow is a plain coloured triangle, so texturing must be off or the bound texture
      // would tint it. It is 8 wide and 8 high and ends 4 pixels from the right edge.
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4ub(colour.red, colour.green, colour.blue, colour.alpha);
      glBegin(GL_TRIANGLES);
      glVertex2i(right - 12, middle - 4);
      glVertex2i(right - 4, middle);
      glVertex2i(right - 12, middle + 4);
      glEnd();
      glDisable(GL_BLEND);
   }
}

// ---------------------------------------------------------------------------
// the backgrounds

GuiMenuBackgroundCtrl::GuiMenuBackgroundCtrl(GuiMenuBar* bar, GuiMenuTextListCtrl* list)
   : mMenuBar(bar), mTextList(list)
{
}

void GuiMenuBackgroundCtrl::onMouseDown(const ControlEvent&)
{
   GuiMenuBar* bar = mMenuBar;
   if (!bar)
      return;
   // Both this background's list and the main list are cleared, so a press outside dismisses the
   // menu without choosing. For a submenu's background these are two different lists.
   if (GuiMenuTextListCtrl* list = mTextList)
      list->selectCell(-1, -1);
   if (GuiMenuTextListCtrl* list = bar->getMenuList())
      list->selectCell(-1, -1);
   bar->closeMenu();
}

void GuiMenuBackgroundCtrl::onMouseMove(const ControlEvent& event)
{
   GuiMenuBar* bar = mMenuBar;
   GuiCanvas* canvas = getRootCanvas();
   if (!bar || !canvas)
      return;
   // The background covers the whole canvas, so the test is limited to the layers below it.
   // Comparing with the bar also makes sure no other control covers the title at this point.
   if (canvas->hitTest(event.mousePoint, mLayer - 1) != bar)
      return;
   GuiMenuBar::Menu* hit = bar->menuUnder(event);
   // Switching discards this background, so nothing may follow the call.
   if (hit && hit != bar->getOpenMenu())
      bar->switchToMenu(hit);
}

void GuiMenuBackgroundCtrl::onMouseDragged(const ControlEvent& event)
{
   onMouseMove(event);
}

void GuiSubmenuBackgroundCtrl::onMouseDown(const ControlEvent& event)
{
   Parent::onMouseDown(event);
}

bool GuiSubmenuBackgroundCtrl::pointInControl(const Point2I& point)
{
   // Children are positioned relative to this control, so the point is moved into its coordinates
   // before they are asked.
   const Point2I local = point - mPosition;
   for (SimObject* child : *this)
      if (GuiControl* control = dynamic_cast<GuiControl*>(child))
         if (control->pointInControl(local))
            return true;
   return false;
}
