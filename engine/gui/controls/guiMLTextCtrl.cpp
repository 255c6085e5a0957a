/*
 * Holds a text with markup, answers the mouse and draws the laid-out result. A text change
 * normally just marks the layout stale; the next preRender or mouse handler rebuilds it through
 * reflowText, and onRender then walks the finished lines, pieces and bitmaps. The cursor, the
 * selection and the layout records share one kind of position: an offset in UTF-16 units into
 * mTextBuffer, tags included. A layout can run script that deletes the control, so the mouse
 * handlers go through freshLayout.
 */
#include "gui/controls/guiMLTextCtrl.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiMLTextCtrl);

namespace
{
   const U8 kCtrl = SI_LCTRL | SI_RCTRL;
   const UTF16 kDots[] = {'.', '.', '.', 0};

   bool meets(RectI rect, const RectI& other)
   {
      return rect.clipTo(other);
   }

   // The product is clamped so that a factor outside 0 to 1 still fits the byte: alpha 200 at 0.5
   // gives 100, while at 1.5 it would be 300 and stops at 255.
   ColorI withAlpha(ColorI c, F32 alpha)
   {
      c.alpha = U8(std::clamp(S32(F32(c.alpha) * alpha), 0, 255));
      return c;
   }
}

GuiMLTextCtrl::GuiMLTextCtrl()
   : mLineSpacing(2), mAllowColorChars(false), mMaxChars(-1), mInitialText(gStringTable->intern("")),
     mAlpha(1.0f), mLinksDisabled(false), mLines(nullptr), mBitmapEntries(nullptr), mPlacements(nullptr),
     mFontEntries(nullptr), mLineTags(nullptr), mLayoutStale(true), mPressedLink(nullptr), mCursorPosition(0),
     mSelectionActive(false), mSelStart(0), mSelEnd(0), mVerticalMoveX(0), mVerticalMoveXValid(false),
     mSelAnchor(0), mScanPos(0), mCurrentX(0), mCurrentY(0), mLeftLimit(0), mRightLimit(0), mClipLimit(0),
     mJustify(JustifyLeft), mDivStyle(0), mTabIndex(0), mCurrentLink(nullptr), mStyle(nullptr), mPending(nullptr), mPendingTail(nullptr),
     mLineAtoms(nullptr), mLineAtomsTail(nullptr), mLinesTail(nullptr), mLineStart(0), mBeside(nullptr),
     mSentinel(), mMaxY(0)
{
   mActive = true;
   mDeniedSound = dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
}

GuiMLTextCtrl::~GuiMLTextCtrl()
{
   resetLayout();
   freeResources();
}

void GuiMLTextCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "lineSpacing", TypeS32, Offset(mLineSpacing, GuiMLTextCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiMLTextCtrl*>(o)->mLineSpacing, t, -GuiBounds::MaxCoordinate, GuiBounds::MaxCoordinate, "GuiMLTextCtrl::lineSpacing");
      },
      &defaultProtectedGetFn);
   declareField("allowColorChars", TypeBool, Offset(mAllowColorChars, GuiMLTextCtrl));
   declareField("maxChars", TypeS32, Offset(mMaxChars, GuiMLTextCtrl));
   declareField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiMLTextCtrl));
   // The field fills mInitialText, not the live text: onAdd and afterInspectorApply copy it over,
   // so a later write to the field alone changes nothing on screen.
   declareField("text", TypeCaseString, Offset(mInitialText, GuiMLTextCtrl));
}

// ---------------------------------------------------------------------------
// Records

void GuiMLTextCtrl::resetLayout()
{
   // The layout records sit in this chunker, so one release ends them and the pointers into it
   // have to be cleared too. mPressedLink is among them, so a press in progress is forgotten.
   mLayoutChunker.releaseAll();
   mLines = mLinesTail = nullptr;
   mPlacements = nullptr;
   mLineTags = nullptr;
   mPressedLink = nullptr;
   mStyle = nullptr;
   mPending = mPendingTail = mLineAtoms = mLineAtomsTail = nullptr;
   mCurrentLink = nullptr;
   mBeside = nullptr;
   mLayoutStale = true;
}

// On false the control no longer exists, so a caller has to return without touching any member.
bool GuiMLTextCtrl::freshLayout()
{
   if (!mLayoutStale)
      return true;
   HandlerGuard guard(this);
   reflowText();
   return !guard.gone();
}

// Call it after resetLayout, since styles point at font entries and placements at bitmap entries.
// Releasing the chunker runs no destructors, so each entry's is called by hand to let go of its
// font or texture.
void GuiMLTextCtrl::freeResources()
{
   for (MLFontEntry* e = mFontEntries; e; e = e->next)
      e->~MLFontEntry();
   for (MLBitmapEntry* e = mBitmapEntries; e; e = e->next)
      e->~MLBitmapEntry();
   mFontEntries = nullptr;
   mFontEntryCount = 0;
   mBitmapEntries = nullptr;
   mBitmapBuckets.clear();
   mBitmapEntryCount = 0;
   mResourceChunker.releaseAll();
}

// ---------------------------------------------------------------------------
// Text

void GuiMLTextCtrl::setText(const char* text, U32 byteCount)
{
   if (!text)
      text = "";
   U32 count = std::min(byteCount, U32(std::strlen(text)));
   if (mMaxChars >= 0)
      count = std::min(count, U32(mMaxChars));
   // Backs a cut up to a character boundary: with maxChars 3, "naïve" would end inside the
   // two-byte ï, so 2 bytes remain and the text is "na". The limit counts UTF-8 bytes here, and 0
   // empties the text.
   count = utf8PrefixLength(reinterpret_cast<const UTF8*>(text), count);
   char* copy = static_cast<char*>(V_ALLOC(count + 1));
   std::memcpy(copy, text, count);
   copy[count] = 0;
   mTextBuffer.assignUtf8(reinterpret_cast<const UTF8*>(copy));
   V_FREE(copy);
   // Old cursor and selection offsets mean nothing in the new text, so both are reset.
   setCursorPosition(0);
   clearSelection();
   mLayoutStale = true;
   scrollToTop();
}

// Appending leaves existing offsets as they were, so without reformat the old layout, cursor and
// selection stay usable; the new part appears once something else causes a layout, such as
// forceReflow.
void GuiMLTextCtrl::addText(const char* text, U32 byteCount, bool reformat)
{
   if (!text || (mMaxChars >= 0 && byteCount >= U32(mMaxChars)))
      return;
   U32 count = utf8PrefixLength(reinterpret_cast<const UTF8*>(text), std::min(byteCount, U32(std::strlen(text))));
   char* copy = static_cast<char*>(V_ALLOC(count + 1));
   std::memcpy(copy, text, count);
   copy[count] = 0;
   Utf16Buffer added(reinterpret_cast<const UTF8*>(copy));
   V_FREE(copy);
   mTextBuffer.appendBuffer(added);
   if (!reformat)
      return;
   setCursorPosition(0);
   clearSelection();
   mLayoutStale = true;
   scrollToTop();
}

const char* GuiMLTextCtrl::getText()
{
   if (mTextBuffer.length() == 0)
      return "";
   UTF8* whole = convertUTF16toUTF8(mTextBuffer.getPtr());
   U32 size = U32(std::strlen(reinterpret_cast<const char*>(whole))) + 1;
   char* out = Con::resultBuffer(size);
   std::memcpy(out, whole, size);
   V_FREE(whole);
   return out;
}

// The end of the text is a valid place for the cursor but also returns true: with length 5, 4
// gives false, while 5 and 9 both store 5 and give true.
bool GuiMLTextCtrl::setCursorPosition(S32 position)
{
   const S32 length = S32(mTextBuffer.length());
   if (position >= 0 && position < length)
   {
      mCursorPosition = position;
      return false;
   }
   mCursorPosition = position < 0 ? 0 : length;
   return true;
}

// mSelEnd is inclusive, so 0 and 0 would still name one unit; mSelectionActive is what says that
// nothing is selected.
void GuiMLTextCtrl::clearSelection()
{
   mSelectionActive = false;
   mSelStart = mSelEnd = 0;
}

void GuiMLTextCtrl::copySelection()
{
   if (!mSelectionActive)
      return;
   Utf16Buffer range;
   mTextBuffer.copyRange(&range, U32(mSelStart), U32(mSelEnd - mSelStart + 1));
   UTF8* text = convertUTF16toUTF8(range.getPtr());
   Platform::putClipboardText(text ? reinterpret_cast<const char*>(text) : "");
   V_FREE(text);
}

void GuiMLTextCtrl::playDeniedSound()
{
   if (mDeniedSound)
      alxPlay(mDeniedSound);
}

// Returns false without a sound when byteCount is 0. Text that fits in part is cut and inserted
// silently, so true does not mean that all of it went in.
bool GuiMLTextCtrl::insertChars(const char* text, U32 byteCount, S32 position)
{
   S32 allowed = S32(byteCount);
   const S32 length = S32(mTextBuffer.length());
   // Keeps one place in reserve, and a maxChars of 0 sets no limit here. With maxChars 10 and 6
   // units present, 5 bytes would need 12, so 10 - 7 = 3 are allowed. The sum is 64-bit so that a
   // large byteCount cannot overflow it.
   if (mMaxChars > 0 && S64(byteCount) + length + 1 > mMaxChars)
      allowed = mMaxChars - (length + 1);
   if (allowed <= 0)
   {
      if (byteCount > 0)
         playDeniedSound();
      return false;
   }
   // Whole characters only: a cut never splits a UTF-8 sequence.
   U32 bytes = utf8PrefixLength(reinterpret_cast<const UTF8*>(text), U32(allowed));
   char* copy = static_cast<char*>(V_ALLOC(bytes + 1));
   std::memcpy(copy, text, bytes);
   copy[bytes] = 0;
   Utf16Buffer inserted(reinterpret_cast<const UTF8*>(copy));
   V_FREE(copy);
   if (inserted.length() == 0)
   {
      playDeniedSound();
      return false;
   }
   position = std::clamp(position, 0, length);
   mTextBuffer.insertAt(U32(position), inserted);
   // With >=, a cursor standing at the insertion point moves past the new text, so typed
   // characters follow one another.
   if (mCursorPosition >= position)
      mCursorPosition += S32(inserted.length());
   mLayoutStale = true;
   return true;
}

// Removes start up to but not including end, unlike the selection's inclusive mSelEnd. An end
// before start is raised to start and removes nothing. The selection is left alone, so callers
// clear it themselves.
void GuiMLTextCtrl::deleteChars(S32 start, S32 end)
{
   const S32 length = S32(mTextBuffer.length());
   start = std::clamp(start, 0, length);
   end = std::clamp(end, start, length);
   Utf16Buffer removed;
   mTextBuffer.extractRange(&removed, U32(start), U32(end - start));
   mLayoutStale = true;
   // Deleting 3 to 6 moves a cursor at 5 or 6 to 3 and one at 8 to 5; at 3 or before it stays.
   if (mCursorPosition > start && mCursorPosition <= end)
      mCursorPosition = start;
   else if (mCursorPosition > end)
      mCursorPosition -= end - start;
}

// ---------------------------------------------------------------------------
// Scrolling

GuiControl* GuiMLTextCtrl::scrollParent() const
{
   // Null unless the direct parent is a GuiScrollCtrl, which is what lets the scroll methods use
   // static_cast on the result.
   return dynamic_cast<GuiScrollCtrl*>(getParent());
}

void GuiMLTextCtrl::scrollToTag(S32 id)
{
   GuiScrollCtrl* scroll = static_cast<GuiScrollCtrl*>(scrollParent());
   if (!scroll)
      return;
   // Searches the tags of the last layout without refreshing a stale one; with a repeated id, the
   // first in the list wins.
   for (MLLineTag* tag = mLineTags; tag; tag = tag->next)
      if (tag->id == id)
      {
         scroll->revealRect(0, tag->y, 1, 1);
         return;
      }
   Con::print("GuiMLTextCtrl::scrollToTag - tag id %d not found!", id);
}

void GuiMLTextCtrl::scrollToTop()
{
   if (GuiScrollCtrl* scroll = static_cast<GuiScrollCtrl*>(scrollParent()))
      scroll->revealRect(0, 0, 0, 0);
}

void GuiMLTextCtrl::scrollToBottom()
{
   if (GuiScrollCtrl* scroll = static_cast<GuiScrollCtrl*>(scrollParent()))
      scroll->revealRect(0, getHeight(), 1, 1);
}

void GuiMLTextCtrl::scrollToCursor()
{
   GuiScrollCtrl* scroll = static_cast<GuiScrollCtrl*>(scrollParent());
   if (!scroll)
      return;
   S32 x, top, height;
   cursorPoint(mCursorPosition, &x, &top, &height);
   scroll->revealRect(x, top, 1, height);
}

// ---------------------------------------------------------------------------
// Control operations

bool GuiMLTextCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Text set before the control was added takes precedence over the text field.
   if (mTextBuffer.length() == 0 && mInitialText && *mInitialText)
      setText(mInitialText, U32(std::strlen(mInitialText)) + 1);
   return true;
}

void GuiMLTextCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (mInitialText && *mInitialText)
      setText(mInitialText, U32(std::strlen(mInitialText)) + 1);
}

bool GuiMLTextCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // onSleep released the fonts, bitmaps and lines, so waking has to lead to a new layout before
   // drawing.
   mLayoutStale = true;
   return true;
}

void GuiMLTextCtrl::onSleep()
{
   resetLayout();
   freeResources();
   Parent::onSleep();
}

void GuiMLTextCtrl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::onParentResized(oldParentExtent, newParentExtent);
   mLayoutStale = true;
}

void GuiMLTextCtrl::preRender()
{
   // onRender does not check for a stale layout, so the work has to be done here, ahead of
   // drawing.
   if (mLayoutStale)
      reflowText();
}

const char* GuiMLTextCtrl::getValue()
{
   return getText();
}

void GuiMLTextCtrl::setValue(const char* value)
{
   setText(value, value ? U32(std::strlen(value)) : 0);
}

bool GuiMLTextCtrl::onKeyDown(const ControlEvent& event)
{
   if ((event.modifier & kCtrl) && event.keyCode == KEY_A + ('c' - 'a'))
   {
      if (mSelectionActive)
      {
         copySelection();
         requestRedraw();
      }
      return true;
   }
   return Parent::onKeyDown(event);
}

// ---------------------------------------------------------------------------
// Mouse

void GuiMLTextCtrl::onMouseDown(const ControlEvent& event)
{
   if (!mActive || !freshLayout())
      return;
   Point2I local = screenToLocal(event.mousePoint);
   // With links disabled, no link becomes pressed and a click on one acts like a click on plain
   // text.
   if (MLAtom* atom = atomAt(local))
      if (!mLinksDisabled)
      {
         captureMouse();
         mPressedLink = atom->link;
         if (mPressedLink)
            mPressedLink->hot = true;
      }
   setFirstResponder();
   captureMouse();
   mSelectionActive = false;
   mSelAnchor = std::clamp(positionAt(local), 0, S32(mTextBuffer.length()));
   mMouseDownPoint = event.mousePoint;
   mVerticalMoveXValid = false;
   requestRedraw();
}

void GuiMLTextCtrl::onMouseDragged(const ControlEvent& event)
{
   if (!mActive || !hasMouseCapture() || !freshLayout())
      return;
   Point2I local = screenToLocal(event.mousePoint);
   // After a press on a link, dragging only switches its highlight as the mouse leaves and
   // returns, and selects nothing.
   if (mPressedLink)
   {
      MLAtom* atom = atomAt(local);
      bool hot = atom && atom->link == mPressedLink;
      if (hot != mPressedLink->hot)
      {
         mPressedLink->hot = hot;
         requestRedraw();
      }
      return;
   }
   S32 position = std::clamp(positionAt(local), 0, S32(mTextBuffer.length()));
   if (position == mSelAnchor)
      clearSelection();
   else
   {
      // With the anchor at 5, dragging to 8 selects 5 to 7 and dragging to 2 selects 2 to 4. An
      // equal position would put the end before the start, which is why it clears instead.
      mSelectionActive = true;
      mSelStart = std::min(position, mSelAnchor);
      mSelEnd = std::max(position, mSelAnchor) - 1;
   }
   mCursorPosition = position;
   // The reflow this causes also scrolls the moved cursor into view.
   mLayoutStale = true;
   requestRedraw();
}

void GuiMLTextCtrl::onMouseUp(const ControlEvent& event)
{
   if (!mActive || !hasMouseCapture())
      return;
   // The capture is released before freshLayout, whose callbacks may delete the control and end
   // the handler there.
   releaseMouse();
   if (!freshLayout())
      return;
   Point2I local = screenToLocal(event.mousePoint);
   if (MLLink* link = mPressedLink)
   {
      MLAtom* atom = atomAt(local);
      // A release away from the pressed link raises nothing and ends the
      // press, so a later press elsewhere never raises it.
      mPressedLink = nullptr;
      if (atom && atom->link == link && link->hot)
      {
         link->hot = false;
         // The target is copied out before the call, because the handler may change the text or
         // delete the control; the copy is freed before the guard is asked, so both paths release
         // it.
         Utf16Buffer target;
         mTextBuffer.copyRange(&target, U32(link->targetStart), U32(link->targetLength));
         UTF8* text = convertUTF16toUTF8(target.getPtr());
         HandlerGuard guard(this);
         Con::executeArgs(this, 2, "onURL", text ? reinterpret_cast<const char*>(text) : "");
         V_FREE(text);
         if (guard.gone())
            return;
         requestRedraw();
         return;
      }
      link->hot = false;
   }
   F32 dx = F32(event.mousePoint.x - mMouseDownPoint.x);
   F32 dy = F32(event.mousePoint.y - mMouseDownPoint.y);
   // A release within 3 pixels of the press counts as a click: an offset of 2 and 2 is about 2.83
   // and clears the selection, 3 and 0 keeps it.
   if (std::sqrt(dx * dx + dy * dy) < 3.0f)
      clearSelection();
   setCursorPosition(positionAt(local));
   mVerticalMoveXValid = false;
   requestRedraw();
}

// ---------------------------------------------------------------------------
// Drawing

void GuiMLTextCtrl::drawAtomPart(MLAtom* atom, MLLine* line, S32 from, S32 to, bool selected, Point2I offset)
{
   // The range is given in text positions inside the piece. An empty part draws nothing, so
   // onRender can pass its three parts without checking them.
   GFont* font = styleFont(atom->style);
   if (!font || to <= from)
      return;
   const UTF16* text = mTextBuffer.getPtr();
   GuiControlProfile* profile = mProfile;
   const S32 x = offset.x + atom->x + S32(font->measureUtf16(text + atom->textStart, U32(from - atom->textStart)));
   const S32 y = offset.y + atom->y;
   const MLStyle* style = atom->style;
   ColorI colour = atom->link ? (atom->link->hot ? style->linkColourHL : style->linkColour) : style->colour;
   const ColorI* table = mAllowColorChars ? profile->mFontColors : nullptr;
   const U32 count = U32(to - from);
   S32 drawnWidth;
   if (selected)
   {
      S32 partWidth = S32(font->measureUtf16(text + from, count));
      // The highlight takes the line's height, not the piece's, so pieces of mixed font sizes
      // share one even band. Selected text ignores mAlpha and the shadow.
      qgl::fillRect(RectI(x, offset.y + line->y, partWidth + 1, line->height + 1), profile->mFillColorHL);
      colour = profile->fontColor(GuiControlProfile::FontColorHL);
      qgl::setModulationColor(colour);
      drawnWidth = qgl::drawTextWide(*font, Point2I(x, y), text + from, count, table);
   }
   else
   {
      if (style->shadowOffset.x != 0 || style->shadowOffset.y != 0)
      {
         ColorI shadow = withAlpha(style->shadowColour, mAlpha);
         qgl::setModulationColor(shadow);
         qgl::drawTextWide(*font, Point2I(x, y) + style->shadowOffset, text + from, count, table);
      }
      colour = withAlpha(colour, mAlpha);
      qgl::setModulationColor(colour);
      drawnWidth = qgl::drawTextWide(*font, Point2I(x, y), text + from, count, table);
   }
   // The dots go with the part that reaches the piece's end. When the selection covers that end,
   // the empty part after it returns early, so they are not drawn twice.
   if (atom->clipped && to == atom->textStart + atom->textLength)
      qgl::drawTextWide(*font, Point2I(x + drawnWidth, y), kDots, 3, table);
   if (atom->link && !atom->link->isGameLink)
   {
      const S32 lineY = y + atom->baseline + 2;
      qgl::drawLine(x, lineY, x + drawnWidth, lineY, colour);
   }
}

void GuiMLTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   GuiControlProfile* profile = mProfile;
   if (!profile)
      return;
   // Bitmaps go first, so line backgrounds and text are drawn over them; white modulation leaves
   // them untouched by mAlpha.
   for (MLBitmapPlacement* p = mPlacements; p; p = p->next)
   {
      RectI rect(offset.x + p->x, offset.y + p->y, p->width, p->height);
      if (!meets(rect, updateRect))
         continue;
      qgl::setModulationColor(ColorI(255, 255, 255, 255));
      qgl::drawBitmap(p->bitmap->texture, rect.point);
   }
   for (MLLine* line = mLines; line; line = line->next)
   {
      RectI rect(offset.x, offset.y + line->y, getWidth(), line->height);
      if (!meets(rect, updateRect))
         continue;
      if (line->divStyle)
         qgl::fillRect(rect, profile->mFillColorHL);
      for (MLAtom* atom = line->atoms; atom; atom = atom->next)
      {
         const S32 start = atom->textStart, end = atom->textStart + atom->textLength;
         // A piece from 10 to 20 with 13 to 16 selected is drawn as 10 to 13, 13 to 17
         // highlighted, and 17 to 20, each part ending before its second number.
         if (mSelectionActive && mSelEnd >= start && mSelStart < end)
         {
            const S32 selFrom = std::max(mSelStart, start);
            const S32 selTo = std::min(mSelEnd + 1, end);
            drawAtomPart(atom, line, start, selFrom, false, offset);
            drawAtomPart(atom, line, selFrom, selTo, true, offset);
            drawAtomPart(atom, line, selTo, end, false, offset);
         }
         else
            drawAtomPart(atom, line, start, end, false, offset);
      }
   }
   qgl::resetModulationColor();
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiMLTextCtrl, setText, void, 3, 3, "(string text)Set the text contained in the control.")
{
   object->setText(argv[2], U32(std::strlen(argv[2])));
}

ConsoleMethod(GuiMLTextCtrl, getText, const char*, 2, 2, "Returns the text from the control, including ML.")
{
   return object->getText();
}

ConsoleMethod(GuiMLTextCtrl, addText, void, 4, 4, "(string text, bool reformat)")
{
   object->addText(argv[2], U32(std::strlen(argv[2])), strToBool(argv[3]));
}

ConsoleMethod(GuiMLTextCtrl, setCursorPosition, bool, 3, 3,
              "(int newPos)Offset in characters to set cursor's position to.")
{
   ScriptNumbers numbers("GuiMLTextCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->setCursorPosition(strToInt(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTag, void, 3, 3, "(int tagID)Scroll down to a specified tag.")
{
   ScriptNumbers numbers("GuiMLTextCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->scrollToTag(strToInt(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTop, void, 2, 2, "Scroll to the top of the text.")
{
   object->scrollToTop();
}

ConsoleMethod(GuiMLTextCtrl, scrollToBottom, void, 2, 2, "")
{
   object->scrollToBottom();
}

ConsoleMethod(GuiMLTextCtrl, forceReflow, void, 2, 2,
              "forces the text control to reflow the text after new text is added, possibly resizing the control.")
{
   // Asleep, the control has given up its layout and fonts. Awake, the reflow runs even if nothing
   // is marked stale, which is how text added without reformat gets laid out.
   if (!object->isAwake())
   {
      Con::error("GuiMLTextCtrl::forceReflow can only be called on visible controls.");
      return;
   }
   object->reflowText();
}

ConsoleMethod(GuiMLTextCtrl, setAlpha, void, 3, 3, "")
{
   ScriptNumbers numbers("GuiMLTextCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Read at each draw, so no new layout is needed; withAlpha clamps the resulting alpha.
   object->mAlpha = strToFloat(argv[2]);
}
