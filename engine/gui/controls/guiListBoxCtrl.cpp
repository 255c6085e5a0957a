/*
 * Keeps rows of text, tracks which of them are selected, tells script about selection changes and
 * draws the rows that fall inside the update area. The rows in mItems are owned by the control,
 * while mSelectedItems and mPrevClickItem borrow the same pointers and have to let go of a row
 * before it is freed. Mouse clicks and script methods both reach addSelection and removeSelection,
 * which change the state first and then run a script handler that may delete rows or the control
 * itself. updateSize derives the row size from the font and the parent, and drawing and hit
 * testing both divide by that row height.
 */
#include "gui/controls/guiListBoxCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiListBoxCtrl);

namespace
{
   ColorI toColorI(const ColorF& c)
   {
      // Clamps before scaling so that the cast to U8 cannot wrap: 1.7 becomes 255, -0.2 becomes 0,
      // and 0.5 gives 127.5, which rounds to 128.
      auto u8 = [](F32 v) { return U8(std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255.0f)); };
      return ColorI(u8(c.red), u8(c.green), u8(c.blue), u8(c.alpha));
   }

   // Exactly three blank-separated words, each read as a float.
   bool readColor(const char* text, ColorF& out)
   {
      F32 v[3];
      S32 count = 0;
      const char* p = text;
      while (*p)
      {
         while (*p == ' ' || *p == '\t' || *p == '\n')
            p++;
         if (!*p)
            break;
         const char* start = p;
         while (*p && *p != ' ' && *p != '\t' && *p != '\n')
            p++;
         // Words after the third are counted but not stored, which keeps the array in bounds and
         // still lets the check below refuse "1 0 0 1" with its four words. A word that is not a
         // number reads as 0.
         if (count < 3)
            v[count] = F32(std::atof(std::string(start, p).c_str()));
         count++;
      }
      if (count != 3)
         return false;
      // Alpha is fixed at 1, and out is written on success alone, so a refused text leaves the
      // caller's colour as it was.
      out.set(v[0], v[1], v[2], 1.0f);
      return true;
   }
}

// The row extent of 10 by 20 holds until updateSize has a profile to derive the real one from.
GuiListBoxCtrl::GuiListBoxCtrl()
   : mMultipleSelections(true), mRowExtent(10, 20), mFitParentWidth(true), mPrevClickItem(nullptr)
{
}

// The items are freed through mItems; mSelectedItems holds the same pointers, so it is emptied
// without deleting anything.
GuiListBoxCtrl::~GuiListBoxCtrl()
{
   for (LBItem* item : mItems)
      delete item;
   mItems.clear();
   mSelectedItems.clear();
}

void GuiListBoxCtrl::registerFields()
{
   Parent::registerFields();
   declareField("AllowMultipleSelections", TypeBool, Offset(mMultipleSelections, GuiListBoxCtrl));
   declareField("FitParentWidth", TypeBool, Offset(mFitParentWidth, GuiListBoxCtrl));
}

// Compares addresses and does not read through item, giving -1 when the pointer is not in the
// list.
S32 GuiListBoxCtrl::indexOf(const LBItem* item) const
{
   for (size_t i = 0; i < mItems.size(); i++)
      if (mItems[i] == item)
         return S32(i);
   return -1;
}

S32 GuiListBoxCtrl::itemWidth(GFont* font, const LBItem* item) const
{
   if (!font)
      return 0;
   return S32(font->measure(reinterpret_cast<const UTF8*>(item->itemText ? item->itemText : "")));
}

void GuiListBoxCtrl::raiseItem(const char* callback, S32 index, const LBItem* item)
{
   // Sixteen bytes hold the longest S32, "-2147483648", which is 11 characters and a terminator.
   char number[16];
   std::snprintf(number, sizeof(number), "%d", index);
   // The handler may delete the item or the whole control, so a caller must not touch either
   // afterwards unless it holds a HandlerGuard and checks it.
   Con::executeArgs(this, 3, callback, number, item->itemText ? item->itemText : "");
}

// ---------------------------------------------------------------------------
// Items

S32 GuiListBoxCtrl::insertItem(S32 index, const char* text, U32 itemData)
{
   if (!text)
   {
      Con::warn("GuiListBoxCtrl::insertItem - cannot add NULL string");
      return -1;
   }
   // Out-of-range positions are clamped instead of refused: in a list of 3, index 99 appends at 3
   // and index -5 inserts at 0.
   index = std::max(std::min(index, getItemCount()), 0);
   // The values follow the declaration order of LBItem: text, selected, data, colour, has colour.
   // The black given here is not drawn while hasColor is false.
   LBItem* item = new LBItem{gStringTable->intern(text, true), false, itemData, ColorF(0, 0, 0, 1), false};
   mItems.insert(mItems.begin() + index, item);
   // A known maximum needs comparing with the new text alone. If it is unknown (-1) it stays so,
   // and updateSize measures every item when it needs the width.
   if (mWidestItem >= 0 && mWidestFont)
      mWidestItem = std::max(mWidestItem, itemWidth(mWidestFont, item));
   updateSize();
   return index;
}

S32 GuiListBoxCtrl::insertItem(S32 index, const char* text, const ColorF& color, U32 itemData)
{
   // The colour (-1, -1, -1, 1) is reserved to mean no colour. It is tested before the insertion,
   // so a refused call adds no item.
   if (color.red == -1.0f && color.green == -1.0f && color.blue == -1.0f && color.alpha == 1.0f)
   {
      Con::warn("GuiListBoxCtrl::insertItem - cannot add NULL color");
      return -1;
   }
   // The index that comes back may differ from the one asked for because of the clamping, so the
   // colour has to be stored at the returned position.
   S32 at = insertItem(index, text, itemData);
   if (at >= 0)
   {
      mItems[size_t(at)]->color = color;
      mItems[size_t(at)]->hasColor = true;
   }
   return at;
}

void GuiListBoxCtrl::deleteItem(S32 index)
{
   if (index < 0 || index >= getItemCount())
   {
      Con::warn("GuiListBoxCtrl::deleteItem - index out of range!");
      return;
   }
   LBItem* item = mItems[size_t(index)];
   if (!item)
   {
      Con::warn("GuiListBoxCtrl::deleteItem - Bad Item Data!");
      return;
   }
   // The item must leave the selection before it is freed. This path raises no onUnSelect.
   if (item->isSelected)
   {
      // The gap is filled with the last entry so that nothing else has to shift: removing C from
      // [D, C, B, A] leaves [D, A, B].
      auto it = findSelected(item);
      if (it != mSelectedItems.end())
      {
         *it = mSelectedItems.back();
         mSelectedItems.pop_back();
      }
   }
   // A stale pointer here could match a later item allocated at the same address and make its
   // first click look like a repeated one.
   if (mPrevClickItem == item)
      mPrevClickItem = nullptr;
   // Only the removal of a widest item can narrow the list.
   if (mWidestItem >= 0 && mWidestFont && itemWidth(mWidestFont, item) >= mWidestItem)
      mWidestItem = -1;
   // Everything that reads the item, including the width test above, has to come before the delete
   // below.
   mItems.erase(mItems.begin() + index);
   delete item;
}

void GuiListBoxCtrl::clearItems()
{
   // Every item at once: the same end as deleting the first one until none
   // is left.
   for (LBItem* item : mItems)
      delete item;
   mItems.clear();
   // These entries now point at freed items, so they are dropped together with the last clicked
   // one. No onUnSelect is raised for them.
   mSelectedItems.clear();
   mPrevClickItem = nullptr;
   mWidestItem = -1;
}

void GuiListBoxCtrl::addSelection(LBItem* item, S32 index)
{
   // With multiple selection an item joins those already selected; with single selection it
   // replaces them. Selecting an item again in multiple mode, or the front one in single mode,
   // returns early and raises no second onSelect.
   if (mMultipleSelections)
   {
      if (item->isSelected)
         return;
   }
   else if (!mSelectedItems.empty())
   {
      if (mSelectedItems.front() == item)
         return;
      // The rows cleared here get no onUnSelect; script hears of the new selection alone.
      clearSelection();
   }
   // The flag and the list entry change together and before the callback, so a handler that asks
   // for the selection sees the new state. The callback is last because it may free the item.
   item->isSelected = true;
   mSelectedItems.push_front(item);
   mSelectionSteps++;
   raiseItem("onSelect", index, item);
}

void GuiListBoxCtrl::removeSelection(LBItem* item, S32 index)
{
   if (!item->isSelected)
      return;
   auto it = findSelected(item);
   if (it == mSelectedItems.end())
      return;
   // Counts the entries a deque erase moves, which is the shorter side: entry 2 of 10 costs min(2,
   // 8) = 2.
   mSelectionSteps += U64(std::min(it - mSelectedItems.begin(), mSelectedItems.end() - it));
   mSelectedItems.erase(it);
   item->isSelected = false;
   raiseItem("onUnSelect", index, item);
}

// Both callers come here with an item marked isSelected, which by the rule of the list is in it.
// For B in [D, C, B, A] the first step looks at D and A, the second at C and B, so two steps are
// counted.
std::deque<GuiListBoxCtrl::LBItem*>::iterator GuiListBoxCtrl::findSelected(const LBItem* item)
{
   // Both ends at once: the item selected last or first is found at once.
   auto front = mSelectedItems.begin();
   auto back = mSelectedItems.end();
   while (front != back)
   {
      mSelectionSteps++;
      if (*front == item)
         return front;
      --back;
      if (*back == item)
         return back;
      ++front;
   }
   return mSelectedItems.end();
}

// Walks the selected entries instead of the whole list, so the cost depends on the size of the
// selection. It raises no callback.
void GuiListBoxCtrl::clearSelection()
{
   mSelectionSteps += mSelectedItems.size();
   for (LBItem* item : mSelectedItems)
      item->isSelected = false;
   mSelectedItems.clear();
}

S32 GuiListBoxCtrl::getSelectedItem() const
{
   if (mSelectedItems.empty())
      return -1;
   // The scan follows list order, not the order of selection: if row 4 was selected first and row
   // 1 after it, the result is 1. The test for an empty selection spares an unselected list the
   // scan.
   for (size_t i = 0; i < mItems.size(); i++)
      if (mItems[i]->isSelected)
         return S32(i);
   return -1;
}

void GuiListBoxCtrl::setCurSel(S32 index)
{
   if (index >= getItemCount())
   {
      Con::warn("GuiListBoxCtrl::setCurSel - index out of range!");
      return;
   }
   // An index of -1 clears the selection, and lower values are ignored without a warning. In
   // multiple mode the row is added to the selection instead of replacing it.
   if (index == -1)
      clearSelection();
   else if (index >= 0)
      addSelection(mItems[size_t(index)], index);
}

void GuiListBoxCtrl::selectRange(S32 start, S32 stop)
{
   if (mItems.empty())
      return;
   S32 last = getItemCount() - 1;
   // Clamping lets callers pass a stop far beyond the end. In a list of 5, a range from 7 to 3
   // becomes 4 to 3 and selects rows 3 and 4.
   start = std::max(std::min(start, last), 0);
   stop = std::max(std::min(stop, last), 0);
   // Each onSelect may delete the list (or empty it).
   HandlerGuard guard(this);
   // Rows are taken in ascending order whichever end came first. The guard is tested before the
   // item count because the count reads a member of the control. In single mode each row replaces
   // the one before, so the highest row stays selected.
   for (S32 i = std::min(start, stop); i <= std::max(start, stop) && !guard.gone() && i < getItemCount(); i++)
      addSelection(mItems[size_t(i)], i);
}

S32 GuiListBoxCtrl::findItemText(const char* text, bool caseSensitive) const
{
   // Null and empty texts are both refused, so an item with an empty text cannot be found this
   // way.
   if (!text || !*text)
   {
      Con::warn("GuiListBoxCtrl::findItemText - No Text Specified!");
      return -1;
   }
   for (size_t i = 0; i < mItems.size(); i++)
   {
      const char* t = mItems[i]->itemText ? mItems[i]->itemText : "";
      // The whole text must match, and the first such item in list order wins.
      if (caseSensitive ? std::strcmp(t, text) == 0 : strcasecmp(t, text) == 0)
         return S32(i);
   }
   return -1;
}

void GuiListBoxCtrl::setItemColor(S32 index, const ColorF& color)
{
   if (index < 0 || index >= getItemCount())
   {
      Con::warn("GuiListBoxCtrl::setItemColor - invalid index");
      return;
   }
   mItems[size_t(index)]->color = color;
   mItems[size_t(index)]->hasColor = true;
}

void GuiListBoxCtrl::clearItemColor(S32 index)
{
   if (index < 0 || index >= getItemCount())
   {
      Con::warn("GuiListBoxCtrl::setItemColor - invalid index");
      return;
   }
   // The stored colour stays in the item; with the flag off, onRender draws no box and does not
   // indent the row.
   mItems[size_t(index)]->hasColor = false;
}

const char* GuiListBoxCtrl::getItemText(S32 index) const
{
   if (index < 0 || index >= getItemCount())
   {
      Con::warn("GuiListBoxCtrl::getItemText - index out of range!");
      return "";
   }
   // An item without text gives an empty string, as a bad index does, so the result is not null.
   return mItems[size_t(index)]->itemText ? mItems[size_t(index)]->itemText : "";
}

void GuiListBoxCtrl::setItemText(S32 index, const char* text)
{
   if (!text)
   {
      Con::warn("GuiListBoxCtrl::setItemText - Invalid Text Specified!");
      return;
   }
   if (index < 0 || index >= getItemCount())
   {
      Con::warn("GuiListBoxCtrl::getItemText - index out of range!");
      return;
   }
   mItems[size_t(index)]->itemText = gStringTable->intern(text, true);
   // The replaced text may have been the widest, so the maximum becomes unknown and has to be
   // measured again over all items.
   mWidestItem = -1;
}

// ---------------------------------------------------------------------------
// Size, drawing, mouse

void GuiListBoxCtrl::updateSize()
{
   if (!mProfile)
      return;
   GFont* font = mProfile->getFont();
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // Inside a scroll control the rows take the width of its content area, and no text needs
   // measuring.
   if (mFitParentWidth && scroll)
      mRowExtent.x = scroll->getContentExtent().x;
   else
   {
      // The kept width holds for one font, so a different font forces a new measurement just as an
      // unknown width does.
      if (mWidestItem < 0 || mWidestFont != font)
      {
         // Starting from 1 keeps the width positive without items or font; the row is then 1 + 6 =
         // 7 wide.
         S32 widest = 1;
         if (font)
            for (LBItem* item : mItems)
               widest = std::max(widest, itemWidth(font, item));
         mWidestItem = widest;
         mWidestFont = font;
      }
      mRowExtent.x = mWidestItem + 6;
   }
   if (font)
      mRowExtent.y = font->getHeight() + 2;
   // The control is as tall as all its rows: a font height of 14 gives rows of 16, and 10 items
   // make 160. An empty list gets height 0.
   resize(mPosition, Point2I(mRowExtent.x, getItemCount() * mRowExtent.y));
}

bool GuiListBoxCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mWidestItem = -1;   // the font may have changed while asleep
   updateSize();
   return true;
}

void GuiListBoxCtrl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::onParentResized(oldParentExtent, newParentExtent);
   // The row width may come from the scroll control around the list, so it has to be derived again
   // when the parent changes size.
   updateSize();
}

void GuiListBoxCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The row height is a divisor below, so zero must be turned away here.
   if (!mProfile || mRowExtent.y <= 0)
      return;
   const S32 top = updateRect.point.y, bottom = updateRect.point.y + updateRect.extent.y;
   // From the first row that ends below the top of the area drawn.
   const S64 above = S64(top) - offset.y;
   // With offset.y -95, top 0 and rows of 20, above is 95 and the first row is 4, which spans -15
   // to 5. The 64-bit difference cannot overflow, and the limit at the item count makes the loop
   // draw nothing when the area lies past the last row.
   const S32 first = above > 0 ? S32(std::min<S64>(above / mRowExtent.y, getItemCount())) : 0;
   for (S32 i = first; i < getItemCount(); i++)
   {
      S32 y = offset.y + i * mRowExtent.y;
      if (y + mRowExtent.y <= top)
         continue;
      // Rows run downwards, so once one starts at or below the bottom no later one can be visible.
      if (y >= bottom)
         break;
      LBItem* item = mItems[size_t(i)];
      S32 shift = 0;
      if (item->hasColor)
      {
         // The black box is 7 pixels wide and the coloured one inside it 5, which leaves a
         // one-pixel frame. The box covers columns 0 to 6 after the text offset; the row starts at
         // 6 and onRenderItem adds 2, so the text begins at 8.
         Point2I centre(offset.x + mProfile->mTextOffset.x + 3, y + 8);
         qgl::fillRect(RectI(centre.x - 3, centre.y - 3, 7, 7), ColorI(0, 0, 0, 255));
         qgl::fillRect(RectI(centre.x - 2, centre.y - 2, 5, 5), toColorI(item->color));
         shift = 6;
      }
      onRenderItem(RectI(offset.x + mProfile->mTextOffset.x + shift, y, mRowExtent.x, mRowExtent.y), item);
   }
   // Puts the clip back to the update area, whatever an override of onRenderItem may have set.
   qgl::setClipRect(updateRect);
}

void GuiListBoxCtrl::onRenderItem(RectI rect, LBItem* item)
{
   // The fill goes down before the text so that it lies behind it. The item's own colour plays no
   // part here, since onRender has drawn it as a box.
   if (item->isSelected)
      qgl::fillRect(rect, mProfile->mFillColor);
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   drawAlignedText(Point2I(rect.point.x + 2, rect.point.y), rect.extent, item->itemText ? item->itemText : "");
}

void GuiListBoxCtrl::onMouseDown(const ControlEvent& event)
{
   Point2I p = screenToLocal(event.mousePoint);
   // Integer division truncates towards zero, so without the sign test a click at y -5 with rows
   // of 20 would count as row 0.
   if (p.y < 0 || mRowExtent.y <= 0)
      return;
   S32 i = p.y / mRowExtent.y;
   if (i >= getItemCount())
      return;
   LBItem* q = mItems[size_t(i)];
   // The selection callbacks may delete the list, or the item clicked: each
   // step after one checks both.
   HandlerGuard guard(this);
   // guard.gone() comes first, because the other tests read members of a control that may no
   // longer exist. The item must still be at the same index: one shifted by an insertion above it
   // also counts as gone.
   auto itemGone = [&]() { return guard.gone() || i >= getItemCount() || mItems[size_t(i)] != q; };
   if (mMultipleSelections)
   {
      if (event.modifier & (SI_LCTRL | SI_RCTRL))
      {
         // Ctrl toggles a row. Unselecting returns at once, since removeSelection may have run a
         // handler, and leaves mPrevClickItem as it was.
         if (q->isSelected)
         {
            removeSelection(q, i);
            return;
         }
         addSelection(q, i);
      }
      else if (event.modifier & (SI_LSHIFT | SI_RSHIFT))
      {
         // Shift extends from the row clicked last. Without such a row, the clicked one is
         // selected by itself. Rows selected earlier stay selected.
         S32 prev = mPrevClickItem ? indexOf(mPrevClickItem) : -1;
         if (prev >= 0)
            selectRange(prev, i);
         else
            addSelection(q, i);
      }
      else
      {
         // A plain click on another row drops the old selection first. Clicking the sole selected
         // row again clears nothing, and addSelection then returns without raising onSelect.
         if (!mSelectedItems.empty() && getSelectedItem() != i)
            clearSelection();
         addSelection(q, i);
      }
      if (itemGone())
         return;
      // The second click of a pair has to land on the item of the previous click, so this test
      // must come before mPrevClickItem is overwritten below.
      if (q == mPrevClickItem && event.mouseClickCount == 2 && hasMethod("onDoubleClick"))
      {
         Con::executeArgs(this, 1, "onDoubleClick");
         if (itemGone())
            return;
      }
      mPrevClickItem = q;
      return;
   }
   // Read before setCurSel changes it, so that it tells whether the row was already selected when
   // the click came. A first click finds another row or -1; the second finds i and counts as a
   // double click.
   S32 before = getSelectedItem();
   if (before != -1 && before != i)
      clearSelection();
   setCurSel(i);
   if (itemGone())
      return;
   if (before == i && event.mouseClickCount == 2 && hasMethod("onDoubleClick"))
   {
      Con::executeArgs(this, 1, "onDoubleClick");
      if (itemGone())
         return;
   }
   mPrevClickItem = q;
   // Runs last because the command is script and may delete the control; nothing touches a member
   // after it. Unlike onDoubleClick it also runs for a third click and later ones.
   if (before == i && event.mouseClickCount > 1 && mAltCommand && *mAltCommand)
      Con::evalString(mAltCommand);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiListBoxCtrl, setMultipleSelection, void, 3, 3, "listBox.setMultipleSelection([true/false])")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Changes the mode for later selections; rows selected now keep their state.
   object->mMultipleSelections = strToBool(argv[2]);
}

ConsoleMethod(GuiListBoxCtrl, clearItems, void, 2, 2, "clearItems() - Clears all the items in the listbox")
{
   object->clearItems();
}

ConsoleMethod(GuiListBoxCtrl, clearSelection, void, 2, 2,
              "clearSelection() - sets all currently selected items to unselected")
{
   object->clearSelection();
}

ConsoleMethod(GuiListBoxCtrl, setSelected, void, 3, 4,
              "setSelected(index, [true]/false) - sets the item at the index specified to selected or not")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   S32 index = strToInt(argv[2]);
   bool select = argc == 4 ? strToBool(argv[3]) : true;
   // itemAt indexes the vector without a check, so the range has to be tested here first.
   if (index < 0 || index >= object->getItemCount())
   {
      Con::warn(select ? "GuiListBoxCtrl::addSelection- index out of range!"
                       : "GuiListBoxCtrl::removeSelection - index out of range!");
      return;
   }
   if (select)
      object->addSelection(object->itemAt(index), index);
   else
      object->removeSelection(object->itemAt(index), index);
}

ConsoleMethod(GuiListBoxCtrl, getItemCount, S32, 2, 2, "getItemCount() - returns the number of items in the list")
{
   return object->getItemCount();
}

ConsoleMethod(GuiListBoxCtrl, getSelCount, S32, 2, 2,
              "getSelCount() - returns the number of items currently selected")
{
   return object->getSelCount();
}

ConsoleMethod(GuiListBoxCtrl, getSelectedItem, S32, 2, 2,
              "getSelectedItem() - returns the selected items index. If multiple selections exist it returns the "
              "first selected item")
{
   return object->getSelectedItem();
}

ConsoleMethod(GuiListBoxCtrl, getSelectedItems, const char*, 2, 2,
              "getSelectedItems() - returns a space delimited list of the selected items indexes in the list")
{
   // Static so that the returned pointer outlives the call; the next call that writes a result
   // replaces the text.
   static std::string result;
   if (object->getSelCount() == 0)
      return "-1";
   if (object->getSelCount() == 1)
   {
      result = std::to_string(object->getSelectedItem());
      return result.c_str();
   }
   result.clear();
   // Indexes come in list order, each followed by a blank: rows 1 and 3 give "1 3 " with a blank
   // at the end, while a single selection gives a bare number.
   for (S32 i = 0; i < object->getItemCount(); i++)
      if (object->itemAt(i)->isSelected)
         result += std::to_string(i) + " ";
   return result.c_str();
}

ConsoleMethod(GuiListBoxCtrl, findItemText, S32, 3, 4,
              "listBox.findItemText( myItemText, [?caseSensitive - false] ) - Returns index of item with matching "
              "text")
{
   return object->findItemText(argv[2], argc == 4 ? strToBool(argv[3]) : false);
}

ConsoleMethod(GuiListBoxCtrl, setCurSel, void, 3, 3,
              "setCurSel(index) - sets the currently selected item at the specified index")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setCurSel(strToInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, setCurSelRange, void, 3, 4,
              "setCurSelRange(start,[stop]) - sets the current selection range from index start to stop.  if no stop "
              "is specified it sets from start index to the end of the list")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   // Without a stop the large number stands for the end of the list: selectRange lowers it to the
   // last index, which is 9 for 10 items.
   object->selectRange(strToInt(argv[2]), argc == 4 ? strToInt(argv[3]) : 999999);
}

ConsoleMethod(GuiListBoxCtrl, addItem, void, 3, 4,
              "addItem(text, color) - adds an item to the end of the list with an optional color")
{
   if (argc == 3)
   {
      object->insertItem(object->getItemCount(), argv[2], 0);
      return;
   }
   ColorF color;
   // The colour is read before anything is inserted, so a malformed one adds no item. The channels
   // are fractions, as in "1 0.5 0".
   if (!readColor(argv[3], color))
   {
      Con::warn("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
      return;
   }
   object->insertItem(object->getItemCount(), argv[2], color, 0);
}

ConsoleMethod(GuiListBoxCtrl, setItemColor, void, 4, 4, "(index, color)")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   ColorF color;
   if (!readColor(argv[3], color))
   {
      Con::warn("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
      return;
   }
   object->setItemColor(strToInt(argv[2]), color);
}

ConsoleMethod(GuiListBoxCtrl, clearItemColor, void, 3, 3, "(index)")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->clearItemColor(strToInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, insertItem, void, 4, 4,
              "insertItem( text, index ) - inserts an item into the list at the specified index")
{
   // Script passes the text first and the index second, the reverse of the method called here. An
   // index outside the list is clamped there.
   object->insertItem(strToInt(argv[3]), argv[2], 0);
}

ConsoleMethod(GuiListBoxCtrl, deleteItem, void, 3, 3, "deleteItem(itemIndex)")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->deleteItem(strToInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, getItemText, const char*, 3, 3,
              "getItemText(index) - returns the text of the item at the specified index")
{
   ScriptNumbers numbers("GuiListBoxCtrl", argv);
   // A refused argument gives the same empty string as an index out of range.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   return object->getItemText(strToInt(argv[2]));
}

ConsoleMethod(GuiListBoxCtrl, setItemText, void, 4, 4,
              "setItemText(index, newtext) - sets the items text at the specified index")
{
   object->setItemText(strToInt(argv[2]), argv[3]);
}
