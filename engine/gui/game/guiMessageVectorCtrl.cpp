/*
 * Turns the lines of an attached message vector into wrapped rows of plain and link segments, then
 * draws them and finds which link was clicked. The vector reports changes through
 * spectatorCallback; an added line goes through findMatches, wrapLine and buildSegments in that
 * order, and updateRowsFrom then renumbers the rows below it. The results sit in three parallel
 * arrays indexed by line, which must grow and shrink together. onRender and pick both read the
 * finished layout, so its indents and row numbers have to mean the same to both. Positions in the
 * text are byte offsets, with the last one inclusive.
 */
#include "gui/game/guiMessageVectorCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstring>
#include <string>

IMPLEMENT_CONOBJECT(GuiMessageVectorCtrl);

namespace
{
   // The longest prefix taken from an allowedMatches entry, in bytes; the "://" is added after the
   // cut.
   const U32 kPatternLimit = 499;

   bool isContinuationByte(char c)
   {
      // In UTF-8 the bytes after a character's first have the form 10xxxxxx. For the pair C3 A9,
      // A9 & C0 is 80, so A9 is a continuation, while C3 & C0 is C0 and starts a character.
      return (U8(c) & 0xC0) == 0x80;
   }

   // The width of the first n bytes of text (whole characters), with the last
   // glyph's overhang when exact.
   U32 measureBytes(GFont* font, const char* text, U32 n, bool exact)
   {
      if (n == 0)
         return 0;
      // The font calls take no length, so the run is copied to get a terminator where it ends.
      std::string part(text, n);
      return exact ? font->measureExact(reinterpret_cast<const UTF8*>(part.c_str()))
                   : font->measure(reinterpret_cast<const UTF8*>(part.c_str()));
   }

   ColorF toColorF(const ColorI& c)
   {
      return ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
   }
}

GuiMessageVectorCtrl::GuiMessageVectorCtrl()
   : mLineSpacing(0), mLineContinuedIndex(10), mMatchColor(0, 0, 255, 255), mMaxColorIndex(9), mMouseDown(false),
     mDownLine(-1), mDownMatch(-1)
{
   for (InternedString& match : mAllowedMatches)
      match = gStringTable->intern("");
}

GuiMessageVectorCtrl::~GuiMessageVectorCtrl()
{
   // The subscription holds a raw pointer to this control, so it has to be gone before the memory
   // is.
   if (MessageVector* vector = mAttached)
      if (vector->isSubscribed(this))
         vector->unregisterSpectator(this);
}

void GuiMessageVectorCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField(
      "lineSpacing", TypeS32, Offset(mLineSpacing, GuiMessageVectorCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiMessageVectorCtrl*>(o)->mLineSpacing, t, -GuiBounds::MaxCoordinate, GuiBounds::MaxCoordinate, "GuiMessageVectorCtrl::lineSpacing");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "lineContinuedIndex", TypeS32, Offset(mLineContinuedIndex, GuiMessageVectorCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setS32(static_cast<GuiMessageVectorCtrl*>(o)->mLineContinuedIndex, t, -GuiBounds::MaxCoordinate, GuiBounds::MaxCoordinate, "GuiMessageVectorCtrl::lineContinuedIndex");
      },
      &defaultProtectedGetFn);
   declareField("allowedMatches", TypeString, Offset(mAllowedMatches, GuiMessageVectorCtrl), MaxMatches, nullptr);
   declareField("matchColor", TypeColorI, Offset(mMatchColor, GuiMessageVectorCtrl));
   declareField("maxColorIndex", TypeS32, Offset(mMaxColorIndex, GuiMessageVectorCtrl));
}

void GuiMessageVectorCtrl::onRemove()
{
   if (mAttached)
      detach();
   Parent::onRemove();
}

GFont* GuiMessageVectorCtrl::font() const
{
   GuiControlProfile* profile = mProfile;
   return profile ? profile->mFont.get() : nullptr;
}

S32 GuiMessageVectorCtrl::rowHeight() const
{
   GFont* f = font();
   // Without a font this is lineSpacing alone. As the spacing may be negative, the result can be
   // zero or less, which pick checks before dividing by it.
   return (f ? f->getHeight() : 0) + mLineSpacing;
}

// ---------------------------------------------------------------------------
// Attaching

void GuiMessageVectorCtrl::spectatorCallback(void* userData, MessageVector::MessageCode message, U32 index)
{
   // userData is the control pointer that attach handed over when subscribing.
   GuiMessageVectorCtrl* ctrl = static_cast<GuiMessageVectorCtrl*>(userData);
   switch (message)
   {
   case MessageVector::LineAddedMsg:
      ctrl->lineInserted(index);
      break;
   case MessageVector::LineRemovedMsg:
      ctrl->lineDeleted(index);
      break;
   case MessageVector::VectorRemovedMsg:
      ctrl->vectorRemoved();
      break;
   }
}

bool GuiMessageVectorCtrl::attach(MessageVector* vector)
{
   if (!vector || !isAwake())
      return false;
   if (mAttached)
   {
      Con::warn("GuiMessageVectorCtrl::attach: overriding attachment");
      detach();
   }
   // This must be set before subscribing: lineInserted ignores a report while mAttached is null,
   // so a line reported from inside the subscribe call would be lost.
   mAttached = vector;
   vector->subscribeSpectator(spectatorCallback, this);
   return true;
}

void GuiMessageVectorCtrl::detach()
{
   MessageVector* vector = mAttached;
   if (!vector)
   {
      Con::warn("GuiMessageVectorCtrl::detach: not attached!");
      return;
   }
   // The layout arrays are not touched here; vectorRemoved is the handler that empties them.
   vector->unregisterSpectator(this);
   mAttached = nullptr;
}

bool GuiMessageVectorCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Waking fails without a font, and attach refuses a control that is not awake, so lines are not
   // laid out before there is something to measure them with.
   return font() != nullptr;
}

void GuiMessageVectorCtrl::onSleep()
{
   // onWake does not restore the attachment, so the vector has to be attached again after a sleep.
   if (mAttached)
      detach();
   Parent::onSleep();
}

void GuiMessageVectorCtrl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::onParentResized(oldParentExtent, newParentExtent);
   // The pointer is kept in a local because detach clears mAttached before attach needs it.
   if (MessageVector* vector = mAttached)
   {
      // Every line is wrapped again for the new width.
      detach();
      attach(vector);
   }
}

// ---------------------------------------------------------------------------
// Per-line layout

void GuiMessageVectorCtrl::findMatches(U32 index)
{
   const char* text = mAttached->getLine(index).text;
   // The search runs on a copy with A to Z lowered, so the case of the text does not matter.
   // Lowering keeps the byte count, so offsets found in the copy also hold in the original text.
   std::string lowered(text);
   for (char& c : lowered)
      if (c >= 'A' && c <= 'Z')
         c = char(c - 'A' + 'a');
   std::string patterns[MaxMatches];
   // The next occurrence of each pattern at or after the search position,
   // found again only once the position has passed it, so a long line is
   // searched once per pattern rather than once per link.
   size_t next[MaxMatches];
   for (U32 i = 0; i < MaxMatches; i++)
   {
      // An unset entry leaves its pattern empty and its next position at npos, which takes it out
      // of the search below.
      if (mAllowedMatches[i] && *mAllowedMatches[i])
         patterns[i] = std::string(mAllowedMatches[i]).substr(0, kPatternLimit) + "://";
      next[i] = patterns[i].empty() ? std::string::npos : lowered.find(patterns[i]);
   }

   std::vector<LineMatch>& matches = mLineMatches[index];
   size_t position = 0;
   while (position < lowered.size())
   {
      size_t best = std::string::npos;
      S32 bestPattern = -1;
      for (U32 i = 0; i < MaxMatches; i++)
      {
         if (next[i] == std::string::npos)
            continue;
         if (next[i] < position)
            next[i] = lowered.find(patterns[i], position);
         // npos is the largest size_t, so a pattern with no further occurrence cannot win. The
         // comparison is strict: if two patterns start at the same place, the lower index is
         // taken.
         if (next[i] < best)
         {
            best = next[i];
            bestPattern = S32(i);
         }
      }
      if (bestPattern < 0)
         break;
      size_t end = best;
      while (end < lowered.size() && lowered[end] != ' ' && lowered[end] != '\t' && lowered[end] != '\n')
         end++;
      matches.push_back(LineMatch{bestPattern, S32(best), S32(end) - 1});
      position = end + 1;
   }
}

// Fills the line's rows greedily: each newline-separated piece has rows cut from its front until
// the rest fits. The rows together cover all bytes but the newlines, in order, which buildSegments
// relies on.
void GuiMessageVectorCtrl::wrapLine(U32 index)
{
   const char* text = mAttached->getLine(index).text;
   const S32 length = S32(std::strlen(text));
   std::vector<LineWrap>& wraps = mLineWraps[index];
   // Split at newlines: the newline belongs to neither piece.
   std::vector<LineWrap> pieces;
   S32 start = 0;
   // "ab\ncd" gives the pieces 0 to 1 and 3 to 4. A newline at the very end adds no blank piece,
   // but two in a row do give an empty one, and an empty text still yields the single piece 0 to
   // -1.
   for (S32 i = 0; i < length; i++)
      if (text[i] == '\n')
      {
         pieces.push_back(LineWrap{start, i - 1});
         start = i + 1;
      }
   if (start < length || pieces.empty())
      pieces.push_back(LineWrap{start, length - 1});

   GFont* f = font();
   // Each character's advance and overhang, measured once: advance[b] is the
   // sum of the advances of the characters that start before byte b, so the
   // width of any run is one subtraction and the line wraps in linear time.
   // Widths follow GFont::measureExact: a tab the font lacks is three spaces,
   // and the last character adds what its glyph overhangs its advance.
   std::vector<S64> advance(size_t(length) + 1, 0);
   std::vector<S32> overhang(size_t(length), 0);
   std::vector<U8> charLength(size_t(length), 0);
   if (f)
   {
      const S32 tab = 3 * f->lookupGlyph(' ').xAdvance;
      for (S32 b = 0; b < length;)
      {
         U32 n = 1;
         const UTF16 code = UTF16(oneUTF8toUTF32(reinterpret_cast<const UTF8*>(text + b), &n));
         // The decoded length is held between one byte and what is left of the text, so a broken
         // or cut-off sequence can neither stall the loop nor run past the arrays.
         n = std::max<U32>(1, std::min<U32>(n, U32(length - b)));
         S32 step = 0;
         if (f->isValidChar(code))
         {
            const GlyphInfo& glyph = f->lookupGlyph(code);
            step = glyph.xAdvance;
            overhang[size_t(b)] = glyph.width > glyph.xAdvance ? glyph.width - glyph.xAdvance : 0;
         }
         else if (code == '\t')
            step = tab;
         charLength[size_t(b)] = U8(n);
         // The whole step is booked on the character's last byte. For three bytes at b with a step
         // of 9, advance[b + 1] and advance[b + 2] equal advance[b], and advance[b + 3] is 9 more.
         for (U32 k = 0; k < n; k++)
            advance[size_t(b) + k + 1] = advance[size_t(b)] + (k + 1 == n ? step : 0);
         b += S32(n);
      }
   }
   // The width of bytes first..last (last beginning or inside the character
   // lastStart starts).
   auto runWidth = [&](S32 first, S32 lastStart, S32 end) -> S64 {
      const S64 sum = advance[size_t(end)] - advance[size_t(first)];
      return sum > 0 ? sum + overhang[size_t(lastStart)] : 0;
   };

   S32 available = getWidth();
   for (const LineWrap& whole : pieces)
   {
      LineWrap piece = whole;
      for (;;)
      {
         const S32 count = piece.last - piece.first + 1;
         bool split = false;
         // A single byte cannot be divided, and without a font there are no widths, so such pieces
         // are kept whole.
         if (count >= 2 && f)
         {
            // The start of the piece's last character.
            S32 lastStart = piece.last;
            // charLength is zero except at the first byte of a character, so this walks back to
            // where the last one starts.
            while (lastStart > piece.first && charLength[size_t(lastStart)] == 0)
               lastStart--;
            split = runWidth(piece.first, lastStart, piece.last + 1) > available;
         }
         if (split)
         {
            // k: the fewest bytes whose next character no longer fits.
            S32 k = count - 1;
            for (S32 b = piece.first; b <= piece.last; b += std::max<S32>(1, charLength[size_t(b)]))
               if (charLength[size_t(b)] &&
                   runWidth(piece.first, b, std::min(b + S32(charLength[size_t(b)]), piece.last + 1)) > available)
               {
                  k = b - piece.first;
                  break;
               }
            // d is the last byte that still fits. If even the first character is too wide, k is 0
            // and d becomes the first byte, so a row takes at least something and the loop moves
            // on.
            S32 d = piece.first + (k > 0 ? k - 1 : 0);
            S32 breakAt = -1;
            // The nearest blank at or before d ends the row and stays on it. With 10 pixels per
            // character, no overhang and 80 available, "hello world" has k = 8 and d = 7; the
            // blank at 5 makes the first row 0 to 5 and "world" starts the next.
            for (S32 i = d; i >= piece.first; i--)
               if (text[i] == ' ' || text[i] == '\t')
               {
                  breakAt = i;
                  break;
               }
            if (breakAt < 0)
            {
               breakAt = d;
               // A break never falls inside a character.
               while (breakAt > piece.first && isContinuationByte(text[breakAt + 1]))
                  breakAt--;
               // Moving back reached the first byte of the piece, so the break goes forward
               // instead and the row takes that whole character, even though it is too wide.
               if (isContinuationByte(text[breakAt + 1]))
                  while (breakAt + 1 < piece.last && isContinuationByte(text[breakAt + 1]))
                     breakAt++;
            }
            // A break at the last byte would leave an empty remainder, so the piece is then stored
            // whole.
            split = breakAt < piece.last;
            if (split)
            {
               wraps.push_back(LineWrap{piece.first, breakAt});
               piece.first = breakAt + 1;
            }
         }
         if (!split)
            wraps.push_back(piece);
         // One row is added per pass, so this holds just once, after the line's first row. All
         // later rows, including those after a newline, are drawn indented by mLineContinuedIndex
         // and have that much less room.
         if (wraps.size() == 1)
            available -= mLineContinuedIndex;
         if (!split)
            break;
      }
   }
}

// Cuts the rows into plain and link segments. With a link at 4 to 13 and rows 0 to 9 and 10 to 17,
// the first row becomes plain 0 to 3 and link 4 to 9, the second link 10 to 13 and plain 14 to 17.
// Both link parts carry the same match index, so a click on either finds the whole link.
void GuiMessageVectorCtrl::buildSegments(U32 index)
{
   const std::vector<LineMatch>& matches = mLineMatches[index];
   LineLayout& layout = mLineLayout[index];
   layout.rows.clear();
   // The links are in text order and do not overlap: each row is cut at the
   // links that meet it, found from where the previous row's search ended.
   size_t firstLink = 0;
   for (const LineWrap& wrap : mLineWraps[index])
   {
      std::vector<DisplaySegment> row;
      while (firstLink < matches.size() && matches[firstLink].last < wrap.first)
         firstLink++;
      S32 at = wrap.first;
      for (size_t m = firstLink; m < matches.size() && matches[m].first <= wrap.last && at <= wrap.last; m++)
      {
         const LineMatch& link = matches[m];
         if (link.last < at)
            continue;
         if (link.first > at)
            row.push_back(DisplaySegment{-1, at, link.first - 1});
         const S32 linkEnd = std::min(link.last, wrap.last);
         row.push_back(DisplaySegment{S32(m), std::max(link.first, at), linkEnd});
         at = linkEnd + 1;
      }
      // An empty row gets one segment whose last is below its first, so no row is without a
      // segment; onRender and pick stop at such a segment.
      if (row.empty() || at <= wrap.last)
         row.push_back(DisplaySegment{-1, at, wrap.last});
      layout.rows.push_back(std::move(row));
   }
}

// firstRow is a running total of the rows above a line: lines of 2, 1 and 3 rows start at rows 0,
// 2 and 3. The index may equal the line count, as after deleting the last line, and then nothing
// changes.
void GuiMessageVectorCtrl::updateRowsFrom(U32 index)
{
   // The lines before index keep their rows.
   S32 row = index > 0 ? mLineLayout[index - 1].firstRow + S32(mLineLayout[index - 1].rows.size()) : 0;
   for (size_t i = index; i < mLineLayout.size(); i++)
   {
      mLineLayout[i].firstRow = row;
      row += S32(mLineLayout[i].rows.size());
   }
}

void GuiMessageVectorCtrl::resizeToRows()
{
   // Reads the last line's firstRow, so updateRowsFrom must have run first. The control stays at
   // least one row high even with no lines.
   S32 rows = mLineLayout.empty() ? 0 : mLineLayout.back().firstRow + S32(mLineLayout.back().rows.size());
   resize(getPosition(), Point2I(getWidth(), std::max(rows, 1) * rowHeight()));
}

void GuiMessageVectorCtrl::lineInserted(U32 index)
{
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // This is read before the new line makes the control taller; afterwards a view that was at the
   // bottom would no longer appear to be.
   bool atBottom = false;
   if (scroll)
      atBottom = scroll->getContentPos().y + scroll->getContentExtent().y >= getTop() + getHeight();

   if (index > mLineLayout.size() || !mAttached)
      return;
   // An index equal to the size is valid and appends. All three arrays get their empty entry
   // before any of the steps below fills it.
   mLineMatches.insert(mLineMatches.begin() + S64(index), std::vector<LineMatch>());
   mLineWraps.insert(mLineWraps.begin() + S64(index), std::vector<LineWrap>());
   mLineLayout.insert(mLineLayout.begin() + S64(index), LineLayout());
   findMatches(index);
   wrapLine(index);
   buildSegments(index);
   updateRowsFrom(index);

   // Resizing can reach code outside this class, so the control is checked for survival, and for
   // still having the same parent, before the scroll control is used again.
   SimObjectPtr<GuiControl> self(this);
   resizeToRows();
   if (atBottom && self && scroll == getParent())
      scroll->scrollToPosition(0, 0x7FFFFFFF);
}

void GuiMessageVectorCtrl::lineDeleted(U32 index)
{
   if (index >= mLineLayout.size())
      return;
   mLineMatches.erase(mLineMatches.begin() + S64(index));
   mLineWraps.erase(mLineWraps.begin() + S64(index));
   mLineLayout.erase(mLineLayout.begin() + S64(index));
   // After the erase, index names the line that followed the deleted one, which is the first whose
   // rows move up.
   updateRowsFrom(index);
   resizeToRows();
}

void GuiMessageVectorCtrl::vectorRemoved()
{
   mAttached = nullptr;
   mLineMatches.clear();
   mLineWraps.clear();
   mLineLayout.clear();
   resize(getPosition(), Point2I(getWidth(), rowHeight()));
}

// ---------------------------------------------------------------------------
// Drawing

void GuiMessageVectorCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   MessageVector* vector = mAttached;
   GFont* f = font();
   GuiControlProfile* profile = mProfile;
   if (!vector || !f || !profile)
      return;
   const S32 rowH = rowHeight();
   const ColorI fontColor = profile->fontColor(GuiControlProfile::FontColor);
   // Bounded by both counts, so a layout and a vector of different length do not lead to a read
   // past either.
   for (size_t i = 0; i < mLineLayout.size() && i < vector->getNumLines(); i++)
   {
      const char* text = vector->getLine(U32(i)).text;
      const LineLayout& layout = mLineLayout[i];
      // Each message starts in the profile's font colour. The colour is then carried from segment
      // to segment, because drawing plain text with the colour table can change it.
      ColorI running = fontColor;
      for (size_t r = 0; r < layout.rows.size(); r++)
      {
         // Rows after the first start at the same indent that wrapLine took off their width.
         Point2I local(r == 0 ? 0 : mLineContinuedIndex, (layout.firstRow + S32(r)) * rowH);
         Point2I at = offset + local;
         if (at.y > updateRect.point.y + updateRect.extent.y || at.y + f->getHeight() < updateRect.point.y)
            continue;
         for (const DisplaySegment& seg : layout.rows[r])
         {
            if (seg.last < seg.first)
               break;
            std::string part(text + seg.first, size_t(seg.last - seg.first + 1));
            const UTF8* utf8 = reinterpret_cast<const UTF8*>(part.c_str());
            S32 drawn;
            if (seg.matchIndex < 0)
            {
               qgl::setModulationColor(running);
               qgl::setTextBaseColor(toColorF(fontColor));
               // A negative maxColorIndex is raised to 0, as the cast to unsigned would turn it
               // into a huge limit.
               drawn = qgl::drawText(*f, at, utf8, profile->mFontColors, U32(std::max(mMaxColorIndex, 0)));
               running = qgl::getModulationColor();
            }
            else
            {
               qgl::setModulationColor(mMatchColor);
               qgl::setTextBaseColor(toColorF(fontColor));
               drawn = qgl::drawText(*f, at, utf8);
               // Puts back the colour that was running before the link, so the text after it does
               // not take on the match colour.
               qgl::setModulationColor(running);
               const S32 lineY = at.y + f->getBaseline() + 1;
               qgl::drawLine(at.x, lineY, at.x + drawn, lineY, mMatchColor);
            }
            at.x += drawn;
         }
      }
   }
   qgl::resetModulationColor();
}

// ---------------------------------------------------------------------------
// Mouse

bool GuiMessageVectorCtrl::pick(const Point2I& point, S32* line, S32* match)
{
   MessageVector* vector = mAttached;
   GFont* f = font();
   const S32 rowH = rowHeight();
   if (!vector || !f || rowH <= 0 || mLineLayout.empty() || point.x < 0 || point.y < 0 || point.x >= getWidth() ||
       point.y >= getHeight())
      return false;
   const S32 row = point.y / rowH;
   S32 found = -1;
   for (size_t i = 0; i < mLineLayout.size(); i++)
      if (mLineLayout[i].firstRow <= row)
         found = S32(i);
   if (found < 0 || U32(found) >= vector->getNumLines())
      return false;
   const LineLayout& layout = mLineLayout[size_t(found)];
   const S32 r = row - layout.firstRow;
   if (r >= S32(layout.rows.size()))
      return false;
   S32 x = r == 0 ? 0 : mLineContinuedIndex;
   if (point.x < x)
      return false;
   const char* text = vector->getLine(U32(found)).text;
   for (const DisplaySegment& seg : layout.rows[size_t(r)])
   {
      if (seg.last < seg.first)
         break;
      // x becomes the segment's right edge, so the first edge beyond the point names the segment
      // hit.
      x += S32(measureBytes(f, text + seg.first, U32(seg.last - seg.first + 1), false));
      if (x > point.x)
      {
         *line = found;
         *match = seg.matchIndex;
         return true;
      }
   }
   return false;
}

void GuiMessageVectorCtrl::onMouseDown(const ControlEvent& event)
{
   Parent::onMouseDown(event);
   releaseMouse();
   mMouseDown = true;
   // pick writes nothing on a miss, so the old values must be cleared for a press beside the text
   // to match no link.
   mDownLine = mDownMatch = -1;
   pick(screenToLocal(event.mousePoint), &mDownLine, &mDownMatch);
}

void GuiMessageVectorCtrl::onMouseUp(const ControlEvent& event)
{
   Parent::onMouseUp(event);
   releaseMouse();
   if (mMouseDown)
   {
      S32 line = -1, match = -1;
      MessageVector* vector = mAttached;
      // A click counts if press and release hit the same link of the same line; releasing
      // elsewhere cancels it.
      if (vector && pick(screenToLocal(event.mousePoint), &line, &match) && match >= 0 && line == mDownLine &&
          match == mDownMatch && size_t(match) < mLineMatches[size_t(line)].size())
      {
         const LineMatch& link = mLineMatches[size_t(line)][size_t(match)];
         // The link text is copied and the press state cleared before the script runs, as the
         // callback may change the lines or the control. Nothing of the control is used after the
         // call.
         std::string word(vector->getLine(U32(line)).text + link.first, size_t(link.last - link.first + 1));
         mMouseDown = false;
         mDownLine = mDownMatch = -1;
         Con::executeArgs(this, 2, "urlClickCallback", word.c_str());
         return;
      }
   }
   mMouseDown = false;
   mDownLine = mDownMatch = -1;
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiMessageVectorCtrl, attach, bool, 3, 3,
              "(MessageVector item)Make this gui control display messages from the specified MessageVector")
{
   ScriptNumbers numbers("GuiMessageVectorCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // The cast gives null both for a name that is not found and for an object of another class, so
   // one error covers both.
   MessageVector* vector = dynamic_cast<MessageVector*>(Sim::findObject(argv[2]));
   if (!vector)
   {
      Con::error("Could not find MessageVector: %s", argv[2]);
      return false;
   }
   return object->attach(vector);
}

ConsoleMethod(GuiMessageVectorCtrl, detach, void, 2, 2,
              "()Stop listing messages from the MessageVector previously attached to, if any.")
{
   if (!object->getAttached())
   {
      Con::warn("GuiMessageVectorCtrl: double detach");
      return;
   }
   object->detach();
}
