/*
 * Draws a drop-down button and, on a press or plain Return, opens a list of its entries over the
 * canvas. buildPopup makes a background, a scroll control and a list; onAction sizes them,
 * registers them and pushes the background as a dialog. The list holds the chosen cell, which
 * closePopup turns back into an index into mEntries before it tells script and has discardPopup
 * take the controls down. Script can run at many of these steps and delete the drop-down or its
 * parts, hence the guards and repeated tests. Both menu classes share this base and differ by
 * mExFamily.
 */
#include "gui/controls/guiPopUpCtrl.h"

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiPopUpMenuCtrl);
IMPLEMENT_CONOBJECT(GuiPopUpMenuCtrlEx);

namespace
{
   // Tab-separated units: one per tab, plus one when the text does not end
   // with a tab.
   S32 unitCount(const char* text)
   {
      // For example "a\tb" counts 2, "a\t" counts 1 and an empty text 0. The drawing code asks for
      // at least 2 before it sets a second column.
      S32 tabs = 0;
      size_t len = std::strlen(text);
      for (size_t i = 0; i < len; i++)
         if (text[i] == '\t')
            tabs++;
      return len == 0 ? 0 : tabs + (text[len - 1] != '\t' ? 1 : 0);
   }

   std::string unit(const char* text, S32 index)
   {
      // The index starts at 0: unit 1 of "Map\t12" is "12". An index past the last tab gives an
      // empty string.
      const char* p = text;
      for (S32 i = 0; i < index; i++)
      {
         p = std::strchr(p, '\t');
         if (!p)
            return std::string();
         p++;
      }
      const char* end = std::strchr(p, '\t');
      return end ? std::string(p, end) : std::string(p);
   }

   S32 textWidth(GFont* font, const char* text)
   {
      // Without a font the width is 0, so the callers can go on with their sums.
      return font ? S32(font->measure(reinterpret_cast<const UTF8*>(text))) : 0;
   }

   void drawString(GFont* font, Point2I at, const std::string& text, const ColorI* table)
   {
      if (font)
         qgl::drawText(*font, at, reinterpret_cast<const UTF8*>(text.c_str()), table);
   }

   // "r g b" with missing parts 0, alpha 255.
   ColorI readColorI(const char* text)
   {
      // "255 128" gives 255, 128, 0. The cast keeps the low eight bits, so 300 becomes 44.
      S32 v[3] = {0, 0, 0};
      const char* p = text;
      for (S32 i = 0; i < 3 && *p; i++)
      {
         while (*p == ' ')
            p++;
         v[i] = strToInt(p);
         while (*p && *p != ' ')
            p++;
      }
      return ColorI(U8(v[0]), U8(v[1]), U8(v[2]), 255);
   }
}

// ---------------------------------------------------------------------------
// Pop-up list and background

GuiPopupTextListCtrl::GuiPopupTextListCtrl(GuiPopUpMenuBase* menu) : mMenu(menu)
{
}

GuiPopUpBackgroundCtrl::GuiPopUpBackgroundCtrl(GuiPopUpMenuBase* menu, GuiPopupTextListCtrl* list)
   : mMenu(menu), mList(list)
{
}

// The press is left without effect on purpose: onMouseUp runs the parent's press handling, so a
// row is chosen when the button is let go, and the pop-up does not vanish between press and
// release.
void GuiPopupTextListCtrl::onMouseDown(const ControlEvent&)
{
}

void GuiPopupTextListCtrl::onMouseUp(const ControlEvent& event)
{
   // The array control's press behaviour chooses the cell, then the menu
   // closes the pop-up, which deletes this control: nothing of it is
   // touched afterwards.
   HandlerGuard guard(this);
   Parent::onMouseDown(event);
   if (GuiPopUpMenuBase* menu = mMenu)
      menu->closePopup();
}

bool GuiPopupTextListCtrl::onKeyDown(const ControlEvent& event)
{
   // A list that is hidden, inactive or asleep reports the key as not handled.
   if (!mVisible || !mActive || !mAwake)
      return false;
   // The two keys below close the pop-up only without a modifier; Shift with Return goes to the
   // parent.
   if (event.modifier != 0)
      return Parent::onKeyDown(event);
   HandlerGuard guard(this);
   GuiPopUpMenuBase* menu = mMenu;
   switch (event.keyCode)
   {
   case KEY_RETURN:
      // The selected cell is left as it stands, and closePopup reads it as the choice.
      if (menu)
         menu->closePopup();
      return true;
   case KEY_ESCAPE:
      // Clearing the cell first is what makes this a cancel: closePopup then finds row -1 and
      // raises onCancel instead of onSelect.
      mChosenCell.set(-1, -1);
      if (menu)
         menu->closePopup();
      return true;
   default: return Parent::onKeyDown(event);
   }
}

void GuiPopupTextListCtrl::cellChosen(Point2I cell)
{
   // After a press on the background the list reports no further choice. The flag is reset at the
   // next opening.
   if (mMenu && mMenu->mBackgroundCancelled)
      return;
   // The opening selects the chosen entry's row before the list is
   // registered: an object without an id has no script side to call.
   if (!isProperlyAdded())
      return;
   GuiArrayCtrl::cellChosen(cell);
}

void GuiPopupTextListCtrl::drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   if (cell.y < 0 || cell.y >= rowCount())
      return;
   const TextListEntry& entryRow = row(cell.y);
   // Hover goes before selection for the fill, while rowTextColor puts selection before hover. A
   // row that is both has the black fill and the text colour for selected rows.
   if (mouseOver)
      qgl::fillRect(RectI(offset, mCellExtent), ColorI(0, 0, 0, 255));
   else if (selected)
      qgl::fillRect(RectI(offset, mCellExtent), ColorI(128, 128, 128, 255));

   S32 x = offset.x + mProfile->mTextOffset.x;
   // The row carries only text and id, so the box is looked up by id; of several entries with one
   // id, the first decides.
   const GuiPopUpMenuBase::PopUpEntry* entry = mMenu ? mMenu->entryById(entryRow.id) : nullptr;
   if (entry && entry->hasColorBox)
   {
      // With a text offset of 4 in a row that starts at 100, the box covers 104 to 119 and the
      // text starts at 123, so the same margin stands on both sides of the box.
      RectI box(x, offset.y + 2, 15, 10);
      qgl::fillRect(box, entry->colorBox);
      qgl::strokeRect(box, ColorI(0, 0, 0, 255));
      x += mProfile->mTextOffset.x + 15;
   }
   qgl::setModulationColor(mMenu ? mMenu->rowTextColor(entryRow.id, selected, mouseOver)
                                 : mProfile->mFontColors[GuiControlProfile::FontColor]);
   GFont* font = mFont.get();
   const char* text = entryRow.text.c_str();
   // Two columns: the first unit at the left, the second ending one text offset before the right
   // edge of the cell. Units after the second are not drawn.
   if (unitCount(text) >= 2)
   {
      std::string right = unit(text, 1);
      drawString(font, Point2I(x, offset.y), unit(text, 0), nullptr);
      drawString(font,
                 Point2I(offset.x + mCellExtent.x - mProfile->mTextOffset.x - textWidth(font, right.c_str()), offset.y),
                 right, nullptr);
   }
   else
      drawString(font, Point2I(x, offset.y), text, nullptr);
}

void GuiPopUpBackgroundCtrl::onMouseDown(const ControlEvent&)
{
   // Copied to a local because closePopup disposes of this background while the call is still
   // running.
   GuiPopUpMenuBase* menu = mMenu;
   if (!menu)
      return;
   // The flag silences only cellChosen. closePopup does not look at it: a row still selected in
   // the list is reported as the choice, and onCancel is raised when there is none.
   menu->mBackgroundCancelled = true;
   menu->closePopup();
}

// ---------------------------------------------------------------------------
// The drop-down

GuiPopUpMenuBase::GuiPopUpMenuBase(bool exFamily)
   : mMaxPopupHeight(200), mSbUsesNAColor(false), mReverseTextList(false), mBitmapName(nullptr),
     mBitmapBounds(16, 16), mBackgroundCancelled(false), mExFamily(exFamily), mSelIndex(-1), mReplaceText(false),
     mRevNum(0), mPopupOpen(false), mMouseOver(false)
{
}

GuiPopUpMenuBase::~GuiPopUpMenuBase() = default;

void GuiPopUpMenuBase::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "maxPopupHeight", TypeS32, Offset(mMaxPopupHeight, GuiPopUpMenuBase),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiPopUpMenuBase*>(o)->mMaxPopupHeight, t, "GuiPopUpMenuBase::maxPopupHeight");
      },
      &defaultProtectedGetFn);
   declareField("sbUsesNAColor", TypeBool, Offset(mSbUsesNAColor, GuiPopUpMenuBase));
   declareField("reverseTextList", TypeBool, Offset(mReverseTextList, GuiPopUpMenuBase));
   declareField("bitmap", TypeFilename, Offset(mBitmapName, GuiPopUpMenuBase));
   declareProtectedField(
      "bitmapBounds", TypePoint2I, Offset(mBitmapBounds, GuiPopUpMenuBase),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setPoint(static_cast<GuiPopUpMenuBase*>(o)->mBitmapBounds, t, "GuiPopUpMenuBase::bitmapBounds");
      },
      &defaultProtectedGetFn);
}

bool GuiPopUpMenuBase::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The constructor leaves mReplaceText false, so chooseText changes no text before registration
   // has succeeded. An index set earlier is dropped as well.
   mSelIndex = -1;
   mReplaceText = true;
   return true;
}

bool GuiPopUpMenuBase::onWake()
{
   if (!Parent::onWake())
      return false;
   if (mBitmapName && *mBitmapName)
   {
      // One name stands for two files: "button" loads "button_n" and "button_d". Without the
      // second, the open state uses the normal picture.
      std::string base = mBitmapName;
      mTextureNormal = TextureRef((base + "_n").c_str());
      mTextureDepressed = TextureRef((base + "_d").c_str());
      if (!mTextureDepressed)
         mTextureDepressed = mTextureNormal;
   }
   else
   {
      // The bitmap name may have been emptied since the last wake, so textures from before must
      // go.
      mTextureNormal = TextureRef();
      mTextureDepressed = TextureRef();
   }
   requestRedraw();
   // onRender decides by the size of this array whether it draws pieces or plain rectangles. The
   // pop-up's controls use the profile for children when there is one, so its array is made here
   // too.
   mProfile->createBitmapArray();
   if (GuiControlProfile* children = dynamic_cast<GuiControlProfile*>(mProfile->mProfileForChildren.get()))
      children->createBitmapArray();
   return true;
}

void GuiPopUpMenuBase::onSleep()
{
   mTextureNormal = TextureRef();
   mTextureDepressed = TextureRef();
   Parent::onSleep();
   // Comes last because it can run onSelect, onCancel and the Command, which may delete this
   // control; nothing of it is touched afterwards.
   closePopup();
}

const char* GuiPopUpMenuBase::getValue()
{
   return getText();
}

void GuiPopUpMenuBase::chooseText(const char* text)
{
   // With replacement switched off the button keeps its own text, while the selection still
   // changes underneath.
   if (mReplaceText)
      setText(text);
}

// ---- entries

void GuiPopUpMenuBase::addEntry(const char* text, S32 id, U32 scheme)
{
   PopUpEntry e{};
   // Texts longer than 255 characters are cut; a colour suffix with fewer
   // than three parts reads the missing ones as 0.
   const char* bar = std::strchr(text, '|');
   // What follows the first bar is colour and not text: "Red|255|0|0" is stored as "Red" with a
   // box of 255, 0, 0. findText and sort therefore see the text without its suffix.
   size_t len = bar ? size_t(bar - text) : std::strlen(text);
   len = std::min(len, sizeof(e.text) - 1);
   std::memcpy(e.text, text, len);
   e.text[len] = 0;
   e.id = id;
   // Only the low 16 bits are kept, so scheme ids from 1 to 65535 can be matched by rowTextColor.
   // 0 stands for no scheme.
   e.schemeId = U16(scheme);
   if (bar)
   {
      S32 c[3] = {0, 0, 0};
      const char* p = bar;
      // p stands on the bar in front of the next part and becomes null after the last one, which
      // ends the loop early for a short suffix.
      for (S32 i = 0; i < 3 && p; i++)
      {
         c[i] = strToInt(p + 1);
         p = std::strchr(p + 1, '|');
      }
      e.hasColorBox = true;
      e.colorBox.set(U8(c[0]), U8(c[1]), U8(c[2]), 255);
   }
   mEntries.push_back(e);
   // An open list has its own rows and would not show the entry otherwise. A closed one needs
   // nothing, as onAction fills a new list at each opening.
   if (mPopupOpen && mList)
   {
      mList->addRowEntry(id, e.text);
      onEntryAdded();
   }
}

void GuiPopUpMenuBase::addScheme(S32 id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL)
{
   // 0 marks an entry without a scheme, so a scheme with that id could not be reached. When an id
   // is added twice, rowTextColor finds the first.
   if (id == 0)
      return;
   mSchemes.push_back({id, fontColor, fontColorHL, fontColorSEL});
}

void GuiPopUpMenuBase::clear()
{
   mEntries.clear();
   // Goes straight to setText, so the text is emptied even when replacement is switched off. The
   // colour schemes are kept.
   setText("");
   mSelIndex = -1;
   mRevNum = 0;
}

void GuiPopUpMenuBase::sort()
{
   // Upper and lower case count as equal. std::sort does not keep the order of equal elements, so
   // entries with the same text may change places.
   std::sort(mEntries.begin(), mEntries.end(),
             [](const PopUpEntry& a, const PopUpEntry& b) { return strcasecmp(a.text, b.text) < 0; });
}

void GuiPopUpMenuBase::sortID()
{
   // Entries that share an id may end up in any order among themselves, and entryById returns
   // whichever comes first.
   std::sort(mEntries.begin(), mEntries.end(), [](const PopUpEntry& a, const PopUpEntry& b) { return a.id < b.id; });
}

const GuiPopUpMenuBase::PopUpEntry* GuiPopUpMenuBase::entryById(S32 id) const
{
   // The pointer leads into mEntries and is good only until entries are added, sorted or cleared.
   // Callers must not keep it across a script call.
   for (const PopUpEntry& e : mEntries)
      if (e.id == id)
         return &e;
   return nullptr;
}

S32 GuiPopUpMenuBase::getSelected() const
{
   // 0 also stands for no selection, so script cannot tell an entry with id 0 from none.
   return mSelIndex >= 0 && mSelIndex < entryCount() ? mEntries[size_t(mSelIndex)].id : 0;
}

const char* GuiPopUpMenuBase::getTextById(S32 id) const
{
   // The text belongs to the entry and is valid as long as the pointer from entryById. An unknown
   // id gives an empty string and not null.
   const PopUpEntry* e = entryById(id);
   return e ? e->text : "";
}

S32 GuiPopUpMenuBase::findText(const char* text) const
{
   // The whole text must match, case included. The result is the position in mEntries, not the id,
   // and therefore changes when the list is sorted.
   for (size_t i = 0; i < mEntries.size(); i++)
      if (std::strcmp(mEntries[i].text, text) == 0)
         return S32(i);
   return -1;
}

void GuiPopUpMenuBase::setSelected(S32 id, bool callback)
{
   for (size_t i = 0; i < mEntries.size(); i++)
   {
      if (mEntries[i].id != id)
         continue;
      // Index and text are set before onSelect, so the script already finds the new selection when
      // it asks.
      mSelIndex = S32(i);
      chooseText(mEntries[i].text);
      if (callback && hasMethod("onSelect"))
      {
         char number[16];
         std::snprintf(number, sizeof(number), "%d", id);
         // The text is copied because onSelect may clear or change the entries while its argument
         // is still in use.
         std::string text = mEntries[i].text;
         Con::executeArgs(this, 3, "onSelect", number, text.c_str());
      }
      // Leaving at once keeps the loop from touching mEntries or this control after the script has
      // run. The Command is not run on this path.
      return;
   }
   // No entry has the id, so the selection is cleared and the call counts as a cancel.
   chooseText("");
   mSelIndex = -1;
   // The second family raises onCancel without asking for the method; a
   // missing method is ignored by the console either way. A drop-down
   // that onCancel deleted runs no Command.
   HandlerGuard guard(this);
   if (callback && (mExFamily || hasMethod("onCancel")))
      Con::executeArgs(this, 1, "onCancel");
   // An id of -1 asks for no selection: onCancel may still be raised, but the Command is run only
   // for other unknown ids, and only with the callback wanted.
   if (!guard.gone() && id != -1 && mCommand && *mCommand && callback)
      Con::evalString(mCommand);
}

void GuiPopUpMenuBase::setFirstSelected()
{
   // With nothing to select the call ends like a cancel: the text is emptied and onCancel and the
   // Command run.
   if (mEntries.empty())
   {
      chooseText("");
      mSelIndex = -1;
      HandlerGuard guard(this);
      Con::executeArgs(this, 1, "onCancel");
      if (!guard.gone() && mCommand && *mCommand)
         Con::evalString(mCommand);
      return;
   }
   // Works by position, so the result depends on the last sort. The Command is not run here, only
   // onSelect when the script defines it.
   mSelIndex = 0;
   chooseText(mEntries[0].text);
   if (hasMethod("onSelect"))
   {
      char number[16];
      std::snprintf(number, sizeof(number), "%d", mEntries[0].id);
      std::string text = mEntries[0].text;
      Con::executeArgs(this, 3, "onSelect", number, text.c_str());
   }
}

void GuiPopUpMenuBase::setNoneSelected()
{
   // Raises no callback and runs no Command, unlike setSelected with an unknown id.
   chooseText("");
   mSelIndex = -1;
}

void GuiPopUpMenuBase::setEnumContent(const char* className, const char* fieldName)
{
   AbstractClassRep* rep = nullptr;
   // Class and field names are compared without regard to case, and the first match is taken.
   for (AbstractClassRep* r = AbstractClassRep::getClassList(); r; r = r->getNextClass())
      if (strcasecmp(r->getClassName(), className) == 0)
      {
         rep = r;
         break;
      }
   if (!rep)
   {
      Con::warn("failed to locate class rep for '%s'", className);
      return;
   }
   const FieldRecord* field = nullptr;
   for (const FieldRecord& f : rep->getFieldList())
      if (f.name && strcasecmp(f.name, fieldName) == 0)
      {
         field = &f;
         break;
      }
   if (!field)
   {
      Con::warn("failed to locate field '%s' for class '%s'", fieldName, className);
      return;
   }
   // Only an enumeration with a table has labels to offer; any other field leaves the entries as
   // they were.
   if (field->type != TypeEnum || !field->enumTable)
   {
      Con::warn("field '%s' is not an enumeration for class '%s'", fieldName, className);
      return;
   }
   // The label becomes the entry's text and the enumeration value its id, so getSelected returns
   // the value itself. Entries already present stay in front; call clear first for a fresh list.
   for (S32 i = 0; i < field->enumTable->size; i++)
      addEntry(field->enumTable->table[i].label, field->enumTable->table[i].index, 0);
}

ColorI GuiPopUpMenuBase::rowTextColor(S32 id, bool selected, bool mouseOver) const
{
   const PopUpEntry* e = entryById(id);
   // Selection goes before hover, and hover before the plain colour. An entry without a scheme, or
   // with an id that no scheme has, takes the profile's colours in the same order.
   if (e && e->schemeId)
      for (const PopUpColorScheme& s : mSchemes)
         if (s.id == e->schemeId)
            return selected ? s.fontColorSEL : (mouseOver ? s.fontColorHL : s.fontColor);
   const ColorI* c = mProfile->mFontColors;
   return selected ? c[GuiControlProfile::FontColorSEL]
                   : (mouseOver ? c[GuiControlProfile::FontColorHL] : c[GuiControlProfile::FontColorNA]);
}

// ---- opening and closing

void GuiPopUpMenuBase::buildPopup()
{
   GuiControlProfile* profile = mProfile;
   if (GuiControlProfile* children = dynamic_cast<GuiControlProfile*>(mProfile->mProfileForChildren.get()))
      profile = children;
   GuiPopupTextListCtrl* list = mExFamily ? new GuiPopupTextListCtrlEx(this) : new GuiPopupTextListCtrl(this);
   list->setProfile(profile);
   // Entries with equal texts must each get a row, because closePopup uses the row number as the
   // index into mEntries; a left-out row would shift those after it.
   list->setFieldText(gStringTable->intern("noDuplicates"), nullptr, "false");
   GuiScrollCtrl* scroll = new GuiScrollCtrl();
   scroll->setProfile(profile);
   // onAction makes the pop-up wide enough for the longest text, so only the height may call for a
   // bar.
   scroll->mForceHScrollBar = GuiScrollCtrl::AlwaysOff;
   scroll->mForceVScrollBar = GuiScrollCtrl::Dynamic;
   // The background gets no profile: it wakes with the default one, as any
   // control without a profile does. Given the drop-down's, an opaque one
   // would paint over the whole screen.
   GuiPopUpBackgroundCtrl* background =
      mExFamily ? new GuiPopUpBackgroundCtrlEx(this, list) : new GuiPopUpBackgroundCtrl(this, list);
   // The controls are not registered yet. Until onAction has done that, discardPopup with true is
   // the way to release them.
   mList = list;
   mScroll = scroll;
   mBackground = background;
}

void GuiPopUpMenuBase::onAction()
{
   GuiCanvas* canvas = getRootCanvas();
   if (mPopupOpen || !canvas)
      return;   // already open, or nowhere to show it
   buildPopup();
   // The background covers the whole canvas, so a press anywhere outside the list lands on it and
   // closes the pop-up.
   mBackground->mPosition.set(0, 0);
   mBackground->mExtent = canvas->getExtent();

   // Width: the drop-down's, or the widest text with margins and the bar.
   GFont* font = getFont();
   const S32 border = mScroll->getProfile() ? mScroll->getProfile()->mBorderThickness : 0;
   const S32 margin = mScroll->mChildMargin.x;
   const S32 bar = mScroll->getBarThickness();
   S32 widest = 0;
   for (const PopUpEntry& e : mEntries)
      widest = std::max(widest, textWidth(font, e.text));
   S32 width = mExtent.x;
   // What is left for text inside the drop-down's width. With width 100, text offset 4, margin 2,
   // bar 16 and border 1 it is 74; a text of 90 then makes the pop-up 90 + 4 + 4 + 16 + 2 = 116
   // wide.
   S32 room = mExtent.x - mProfile->mTextOffset.x - 2 * margin - (bar + 2 * border);
   if (widest > room)
   {
      width = widest + 2 * margin + mProfile->mTextOffset.x + bar + 2 * border;
      if (margin == 0)
         width += 2;
   }
   // A row is two pixels higher than the font, or 16 high without one. The heights compared below
   // are built on this value.
   mList->setCellSize(Point2I(width, (font ? font->getHeight() : 14) + 2));
   for (const PopUpEntry& e : mEntries)
      mList->addRowEntry(e.id, e.text);
   // The list has no font before it wakes: size its rows by hand.
   mList->mExtent.set(width, mList->rowCount() * mList->getCellExtent().y);

   // The background starts at the canvas origin, so screen coordinates serve as positions within
   // it.
   Point2I corner = localToScreen(Point2I(0, 0));
   const S32 px = corner.x, py = corner.y, h = mExtent.y, H = canvas->getExtent().y;
   const S32 M = 2 * (border + mScroll->mChildMargin.y);
   const S32 L = mList->getExtent().y;
   const S32 need = L + M;
   // Room under the button, already less the frame M. On a canvas 600 high with the button at 500,
   // 20 high, and M 4, it is 76. Ten rows of 16 need 164, so that list goes above the button, at
   // 336.
   const S32 below = H - h - M - py;
   Point2I place(px, py + h);
   S32 height = need;
   bool reveal = false;
   mRevNum = 0;
   // First choice: the whole list fits under the button.
   if (below >= need)
   {
      if (mSelIndex >= 0)
         mList->selectCell(0, mSelIndex);
   }
   else if (below >= py)
   {
      // It fits neither way in full below, but there is at least as much room as above: the height
      // is cut to that room and the list scrolls.
      height = below;
      if (mSelIndex >= 0)
         mList->selectCell(0, mSelIndex);
      reveal = true;
   }
   else
   {
      // Above the button the order may be turned round so that the first entry is the nearest to
      // it. Entry i then stands in row count - 1 - i: of five entries, index 1 is in row 3.
      if (mReverseTextList)
      {
         mList->clear();
         for (S32 i = entryCount() - 1; i >= 0; i--)
            mList->addRowEntry(mEntries[size_t(i)].id, mEntries[size_t(i)].text);
         if (mSelIndex >= 0)
            mList->selectCell(0, entryCount() - 1 - mSelIndex);
         // closePopup uses this to turn a row back into an index. It is 0 for a list in normal
         // order.
         mRevNum = entryCount() - 1;
      }
      if (py >= need)
         place.set(px, py - need);
      else
      {
         // Too long for the space above as well: the list starts at the top of the canvas, ends at
         // the button and scrolls.
         place.set(px, 0);
         height = py;
         reveal = true;
      }
   }

   Point2I at = place - mBackground->mPosition;
   // A pop-up wider than the button that would pass the right edge is moved left until both end at
   // the same x. A button at 530, 100 wide, with a pop-up of 160 on a canvas of 640 gives 470, and
   // both end at 630.
   if (at.x + width > mBackground->mExtent.x && width > mExtent.x)
      at.x -= width - mExtent.x;
   mScroll->mPosition = at;
   mScroll->mExtent.set(width, height);

   // Registering, waking and pushing the transient controls raise their
   // callbacks; a script there may delete the drop-down or any of them.
   HandlerGuard guard(this);
   GuiScrollCtrl* scroll = mScroll;
   GuiPopupTextListCtrl* list = mList;
   GuiPopUpBackgroundCtrl* background = mBackground;
   // All three must be registered before any is put into another; on a failure none has a parent
   // yet, and discardPopup can release each by itself.
   if (!scroll->addToSim() || !list->addToSim() || !background->addToSim())
   {
      discardPopup(true);
      return;
   }
   // The members are tested again before each step because registration may have run script that
   // deleted a part.
   if (mScroll && mList)
      mScroll->addObject(mList);
   if (mBackground && mScroll)
      mBackground->addObject(mScroll);
   mBackgroundCancelled = false;
   // Set before pushDialog, so that a script run during waking can close the pop-up again;
   // closePopup does nothing while the flag is false.
   mPopupOpen = true;
   if (mBackground)
      canvas->pushDialog(mBackground, 99);
   // A background that could not wake (no profile to wake with) or parts a
   // script deleted: the pop-up does not open.
   if (guard.gone() || !mBackground || !mBackground->isAwake() || !mList || !mList->isAwake())
   {
      // If a script has already closed the pop-up, its parts are gone and nothing is left to
      // discard.
      if (mPopupOpen)
         discardPopup(false);
      return;
   }
   // Done only now, because scrolling to a cell needs the list awake inside its scroll control.
   if (reveal)
      mList->scrollCellVisible(0, mSelIndex);
   // The list takes the keyboard so that Return and Escape reach its onKeyDown; closePopup gives
   // the focus back.
   if (mList)
      mList->setFirstResponder();
}

void GuiPopUpMenuBase::discardPopup(bool unregistered)
{
   // Cleared first, so that a closePopup called from script during the steps below returns at
   // once.
   mPopupOpen = false;
   // Weak references: each step may run script (onDialogPop, onRemove).
   SimObjectPtr<GuiPopupTextListCtrl> list = mList;
   SimObjectPtr<GuiScrollCtrl> scroll = mScroll;
   SimObjectPtr<GuiPopUpBackgroundCtrl> background = mBackground;
   // The members are emptied before anything is taken down, so a script that runs meanwhile does
   // not find controls that are about to go.
   mList = nullptr;
   mScroll = nullptr;
   mBackground = nullptr;
   if (unregistered)
   {
      // A failed registration: nothing was shown. Registered ones go
      // through the object system, the others are freed directly.
      for (GuiControl* control : {static_cast<GuiControl*>(list), static_cast<GuiControl*>(scroll),
                                  static_cast<GuiControl*>(background)})
         if (control)
         {
            // Disposal through the object system applies only to what it knows. As the three are
            // registered in turn, a failure can leave some registered and others not.
            if (control->isProperlyAdded())
               control->dispose();
            else
               delete control;
         }
      return;
   }
   if (background)
   {
      // On a canvas the background has to be popped as a dialog; otherwise it is simply detached
      // from whatever parent it has.
      if (GuiCanvas* canvas = background->getRootCanvas())
         canvas->popDialog(background);
      else if (GuiControl* parent = background->getParent())
         parent->detachObject(background);
   }
   // Taken apart before disposal, so that background and scroll control are disposed of one by
   // one. Each reference is tested again, since the step before may have deleted its target.
   if (scroll && background)
      background->detachObject(scroll);
   if (list)
      list->dispose();
   if (scroll)
      scroll->dispose();
   if (background)
      background->dispose();
}


void GuiPopUpMenuBase::closePopup()
{
   // Makes repeated calls harmless, for instance when the control goes to sleep with no pop-up
   // open or a callback closes it again.
   if (!mPopupOpen)
      return;
   // onSelect, onCancel and the Command may delete the drop-down (also its
   // dialog): the pop-up is still taken down, but a drop-down deleted by
   // them raises nothing more and takes no focus.
   HandlerGuard guard(this);
   // The drop-down may already be on its way out when this is called, and the guard alone could
   // not tell that from a deletion by the callbacks. Only a deletion during this call stops the
   // Command.
   const bool removedBefore = isRemoved();
   auto deletedMeanwhile = [&]() { return !removedBefore && guard.gone(); };

   S32 row = mList ? mList->selectedCell().y : -1;
   // Turns the row of a reversed list back into an index: with five entries mRevNum is 4, so row 3
   // becomes 1. In a normal list mRevNum is 0, where only row 0 passes the test and stays 0.
   if (mRevNum >= row && row != -1)
      row = mRevNum - row;
   // Entries may have been removed while the list was open; a row past the end then counts as no
   // choice.
   mSelIndex = row < entryCount() ? row : -1;
   const bool chosen = mSelIndex >= 0;
   if (chosen)
   {
      // Text and variable are brought up to date before onSelect and the Command, so both read the
      // new choice.
      chooseText(mEntries[size_t(mSelIndex)].text);
      setIntVariable(mEntries[size_t(mSelIndex)].id);
   }
   // Cleared before the callbacks: a closePopup from inside them must not enter this code a second
   // time.
   mPopupOpen = false;
   // Only the first family gives up a mouse capture that the list still holds.
   if (!mExFamily && mList && mList->hasMouseCapture())
      mList->releaseMouse();

   if (chosen)
   {
      if (hasMethod("onSelect"))
      {
         char number[16];
         std::snprintf(number, sizeof(number), "%d", mEntries[size_t(mSelIndex)].id);
         // A copy, since onSelect may clear the entries while the text is being passed.
         std::string text = mEntries[size_t(mSelIndex)].text;
         Con::executeArgs(this, 3, "onSelect", number, text.c_str());
      }
   }
   else if (hasMethod("onCancel"))
      Con::executeArgs(this, 1, "onCancel");
   // The Command runs after a choice and after a cancel alike, but not once a callback has deleted
   // the drop-down.
   if (!deletedMeanwhile() && mCommand && *mCommand)
      Con::evalString(mCommand);

   // The controls are taken down even if the drop-down is gone, or the background would stay on
   // the canvas and catch every press.
   discardPopup(false);
   // A sleeping control must not take the keyboard, which matters because onSleep ends in this
   // method.
   if (!deletedMeanwhile() && mAwake)
      setFirstResponder();
}

// ---- input

void GuiPopUpMenuBase::onMouseUp(const ControlEvent&)
{
}

void GuiPopUpMenuBase::onMouseDown(const ControlEvent&)
{
   // The pop-up opens on the press, not on the release. While it is open, onAction returns without
   // doing anything.
   onAction();
}

void GuiPopUpMenuBase::onMouseEnter(const ControlEvent&)
{
   // Used only by onRender, to choose the hover look while the pop-up is closed.
   mMouseOver = true;
}

void GuiPopUpMenuBase::onMouseLeave(const ControlEvent&)
{
   mMouseOver = false;
}

bool GuiPopUpMenuBase::onKeyDown(const ControlEvent& event)
{
   // Plain Return opens the pop-up just as a press does; with a modifier, or while the control
   // cannot be used, the key goes to the parent.
   if (mVisible && mActive && mAwake && event.keyCode == KEY_RETURN && event.modifier == 0)
   {
      onAction();
      return true;
   }
   return Parent::onKeyDown(event);
}

// ---- drawing

void GuiPopUpMenuBase::drawColorBox(const RectI& box, const ColorI& color)
{
   qgl::fillRect(box, color);
   qgl::strokeRect(box, ColorI(0, 0, 0, 255));
}

void GuiPopUpMenuBase::onRender(Point2I offset, const RectI&)
{
   const S32 w = mExtent.x, h = mExtent.y;
   // Two ways of drawing: bitmap pieces when the profile names one for children and has a bitmap
   // array, otherwise filled rectangles with lines and a drawn arrow. The choice also moves the
   // text below.
   const bool pieces = mProfile->mProfileForChildren && mProfile->mBitmapArray.size() > 0;
   RectI r(offset, mExtent);
   const TextureRef* button = &mTextureNormal;
   // Open goes before hover, and hover before idle, with piece sets 3, 2 and 1. The depressed
   // picture is used only while open.
   if (mPopupOpen)
   {
      if (pieces)
         drawThreePieceBitmap(r, 3, mProfile);
      else
         qgl::fillRect(r, mProfile->mFillColor);
      if (mTextureDepressed)
         button = &mTextureDepressed;
   }
   else if (mMouseOver)
   {
      if (pieces)
         drawThreePieceBitmap(r, 2, mProfile);
      else
         qgl::fillRect(r, mProfile->mFillColorHL);
   }
   else
   {
      if (pieces)
         drawThreePieceBitmap(r, 1, mProfile);
      else
         qgl::fillRect(r, mProfile->mFillColorNA);
   }
   if (*button)
   {
      // The picture must be drawn in its own colours and not tinted by whatever colour was set
      // last.
      qgl::resetModulationColor();
      qgl::drawBitmapStretched(*button, RectI(offset, mBitmapBounds));
   }

   if (!pieces)
   {
      // The lines include their end points, hence the 1 taken off. White at the left and top with
      // the border colour at the right and bottom gives the raised edge; the latter two start one
      // pixel in and do not cover the white corners.
      S32 right = offset.x + w - 1, bottom = offset.y + h - 1;
      if (mPopupOpen || mMouseOver)
      {
         qgl::drawLine(offset.x, offset.y, offset.x, bottom, ColorI(255, 255, 255, 255));
         qgl::drawLine(offset.x, offset.y, right, offset.y, ColorI(255, 255, 255, 255));
         qgl::drawLine(offset.x + 1, bottom, right, bottom, mProfile->mBorderColor);
         qgl::drawLine(right, offset.y + 1, right, bottom - 1, mProfile->mBorderColor);
      }
      else
         qgl::strokeRect(r, mProfile->mBorderColorNA);
   }

   GFont* font = getFont();
   const char* text = getText();
   S32 y = font ? (h - font->getHeight()) / 2 : 0;
   // Width kept free at the right for the third bitmap of the array; 0 when the array is shorter
   // or the control is drawn without pieces.
   S32 P = pieces && mProfile->mBitmapArray.size() > 2 ? mProfile->mBitmapArray[2].extent.x : 0;
   S32 W = textWidth(font, text);
   S32 x;
   switch (mProfile->mJustify)
   {
   // With width 120, 16 kept free and a text of 60, right-justified text starts at 44 and centred
   // text at 22.
   case GuiControlProfile::RightJustify: x = w - P - W; break;
   case GuiControlProfile::CenterJustify: x = (w - P - W) / 2; break;
   default:
      // A text wider than the control shows its end rather than its start: at width 100, a text of
      // 150 without pieces starts at -62 and ends 12 before the right edge, in front of the arrow.
      if (W > w)
         x = pieces ? w - P - W : w - W - 12;
      else
         x = mProfile->mTextOffset.x;
      break;
   }
   if (mSelIndex >= 0 && mSelIndex < entryCount() && mEntries[size_t(mSelIndex)].hasColorBox)
   {
      // The box is 15 by 10 and centred in height. The text then moves right by the box and one
      // more text offset, whichever justification was chosen above.
      drawColorBox(RectI(offset.x + mProfile->mTextOffset.x, offset.y + (h - 10) / 2, 15, 10),
                   mEntries[size_t(mSelIndex)].colorBox);
      x += mProfile->mTextOffset.x + 15;
   }
   qgl::setModulationColor(mActive && mPopupOpen ? mProfile->mFontColors[GuiControlProfile::FontColor]
                                                 : mProfile->mFontColors[GuiControlProfile::FontColorNA]);
   if (unitCount(text) >= 2)
   {
      std::string second = unit(text, 1);
      S32 sw = textWidth(font, second.c_str());
      drawString(font, offset + Point2I(x, y), unit(text, 0), mProfile->mFontColors);
      // The second unit ends where the space for the arrow begins: the bitmap's width, or 12
      // pixels, before the right edge.
      drawString(font, offset + Point2I(pieces ? w - P - sw : w - sw - 12, y), second, mProfile->mFontColors);
   }
   else
      drawString(font, offset + Point2I(x, y), text, mProfile->mFontColors);

   if (!pieces)
   {
      S32 L = offset.x + w - 12, T = offset.y + h / 2 - 4;
      // A filled triangle pointing down, drawn as shrinking rows.
      for (S32 i = 0; i <= 4; i++)
         qgl::fillRect(RectI(L + i, T + 2 * i, 8 - 2 * i, 2), mProfile->mFontColors[GuiControlProfile::FontColor]);
   }
}

// ---------------------------------------------------------------------------
// Script methods: the same set on both families, setSelected aside.

#define POPUP_METHODS(cls)                                                                                         \
   ConsoleMethod(cls, add, void, 4, 5, "(string name, int idNum, int scheme=0)")                                   \
   {                                                                                                               \
      /* The name is any text; the numbers after it are checked. */                                               \
      ScriptNumbers numbers(#cls, argv);                                                                          \
      if (!numbers.floatArguments(argc, argv, 3) || !numbers.intArguments(argc, argv, {3, 4}))                    \
         return;                                                                                                  \
      object->addEntry(argv[2], strToInt(argv[3]), argc == 5 ? U32(strToInt(argv[4])) : 0);                      \
   }                                                                                                               \
   ConsoleMethod(cls, addScheme, void, 6, 6,                                                                       \
                 "(int id, ColorI fontColor, ColorI fontColorHL, ColorI fontColorSEL)")                            \
   {                                                                                                               \
      ScriptNumbers numbers(#cls, argv);                                                                          \
      if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}) ||                     \
          !numbers.integers(argv[3]) || !numbers.integers(argv[4]) || !numbers.integers(argv[5]))                 \
         return;                                                                                                  \
      object->addScheme(strToInt(argv[2]), readColorI(argv[3]), readColorI(argv[4]), readColorI(argv[5]));         \
   }                                                                                                               \
   ConsoleMethod(cls, setText, void, 3, 3, "(string text)")                                                        \
   {                                                                                                               \
      object->setText(argv[2]);                                                                                    \
   }                                                                                                               \
   ConsoleMethod(cls, getText, const char*, 2, 2, "")                                                              \
   {                                                                                                               \
      return object->getText();                                                                                    \
   }                                                                                                               \
   ConsoleMethod(cls, clear, void, 2, 2, "Clear the popup list.")                                                  \
   {                                                                                                               \
      object->clear();                                                                                             \
   }                                                                                                               \
   ConsoleMethod(cls, sort, void, 2, 2, "Sort the list alphabetically.")                                           \
   {                                                                                                               \
      object->sort();                                                                                              \
   }                                                                                                               \
   ConsoleMethod(cls, sortID, void, 2, 2, "Sort the list by ID.")                                                  \
   {                                                                                                               \
      object->sortID();                                                                                            \
   }                                                                                                               \
   ConsoleMethod(cls, forceOnAction, void, 2, 2, "")                                                               \
   {                                                                                                               \
      object->onAction();                                                                                          \
   }                                                                                                               \
   ConsoleMethod(cls, forceClose, void, 2, 2, "")                                                                  \
   {                                                                                                               \
      object->closePopup();                                                                                        \
   }                                                                                                               \
   ConsoleMethod(cls, getSelected, S32, 2, 2, "")                                                                  \
   {                                                                                                               \
      return object->getSelected();                                                                                \
   }                                                                                                               \
   ConsoleMethod(cls, setFirstSelected, void, 2, 2, "")                                                            \
   {                                                                                                               \
      object->setFirstSelected();                                                                                  \
   }                                                                                                               \
   ConsoleMethod(cls, setNoneSelected, void, 2, 2, "")                                                             \
   {                                                                                                               \
      object->setNoneSelected();                                                                                   \
   }                                                                                                               \
   ConsoleMethod(cls, getTextById, const char*, 3, 3, "(int id)")                                                  \
   {                                                                                                               \
      ScriptNumbers numbers(#cls, argv);                                                                          \
      if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))                       \
         return "";                                                                                               \
      return object->getTextById(strToInt(argv[2]));                                                               \
   }                                                                                                               \
   ConsoleMethod(cls, setEnumContent, void, 4, 4,                                                                  \
                 "(string class, string enum)This fills the popup with a classrep's field enumeration type "       \
                 "info.\n\nMore of a helper function than anything.   If console access to the field list is "     \
                 "added, at least for the enumerated types, then this should go away..")                           \
   {                                                                                                               \
      object->setEnumContent(argv[2], argv[3]);                                                                    \
   }                                                                                                               \
   ConsoleMethod(cls, findText, S32, 3, 3,                                                                         \
                 "(string text)Returns the position of the first entry containing the specified text.")            \
   {                                                                                                               \
      return object->findText(argv[2]);                                                                            \
   }                                                                                                               \
   ConsoleMethod(cls, size, S32, 2, 2, "Get the size of the menu - the number of entries in it.")                 \
   {                                                                                                               \
      return object->entryCount();                                                                                       \
   }                                                                                                               \
   ConsoleMethod(cls, replaceText, void, 3, 3, "(bool doReplaceText)")                                             \
   {                                                                                                               \
      object->replaceText(strToInt(argv[2]) != 0);   /* "true" reads as 0 */                                                                 \
   }

// The macro gives each class its own copy of the script methods. The numbers in each declaration
// count the method name and the object as well, so the script's own arguments start at argv[2].
POPUP_METHODS(GuiPopUpMenuCtrl)
POPUP_METHODS(GuiPopUpMenuCtrlEx)

ConsoleMethod(GuiPopUpMenuCtrl, setSelected, void, 3, 4, "(int id, [scriptCallback=true])")
{
   // Arguments that do not pass as numbers end the call before the selection is touched.
   ScriptNumbers numbers("GuiPopUpMenuCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // Script may pass false as a second argument to change the selection without onSelect, onCancel
   // or the Command; left out, it counts as true.
   object->setSelected(strToInt(argv[2]), argc == 4 ? strToBool(argv[3]) : true);
}

ConsoleMethod(GuiPopUpMenuCtrlEx, setSelected, void, 3, 3, "(int id)")
{
   ScriptNumbers numbers("GuiPopUpMenuCtrlEx", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // This family takes no second argument and so has its callbacks raised each time. For an
   // unknown id, setSelected calls onCancel here without first asking whether the method exists.
   object->setSelected(strToInt(argv[2]), true);
}
