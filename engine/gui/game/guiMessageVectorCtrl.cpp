#include "gui/game/guiMessageVectorCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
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
   const U32 kPatternLimit = 499;

   bool isContinuationByte(char c)
   {
      return (U8(c) & 0xC0) == 0x80;
   }

   // The width of the first n bytes of text (whole characters), with the last
   // glyph's overhang when exact.
   U32 measureBytes(GFont* font, const char* text, U32 n, bool exact)
   {
      if (n == 0)
         return 0;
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
   if (MessageVector* vector = mAttached)
      if (vector->isSubscribed(this))
         vector->unregisterSpectator(this);
}

void GuiMessageVectorCtrl::registerFields()
{
   Parent::registerFields();
   declareField("lineSpacing", TypeS32, Offset(mLineSpacing, GuiMessageVectorCtrl));
   declareField("lineContinuedIndex", TypeS32, Offset(mLineContinuedIndex, GuiMessageVectorCtrl));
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
   return (f ? f->getHeight() : 0) + mLineSpacing;
}

// ---------------------------------------------------------------------------
// Attaching

void GuiMessageVectorCtrl::spectatorCallback(void* userData, MessageVector::MessageCode message, U32 index)
{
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
   vector->unregisterSpectator(this);
   mAttached = nullptr;
}

bool GuiMessageVectorCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   return font() != nullptr;
}

void GuiMessageVectorCtrl::onSleep()
{
   if (mAttached)
      detach();
   Parent::onSleep();
}

void GuiMessageVectorCtrl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::onParentResized(oldParentExtent, newParentExtent);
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
   std::string lowered(text);
   for (char& c : lowered)
      if (c >= 'A' && c <= 'Z')
         c = char(c - 'A' + 'a');
   std::string patterns[MaxMatches];
   for (U32 i = 0; i < MaxMatches; i++)
      if (mAllowedMatches[i] && *mAllowedMatches[i])
         patterns[i] = std::string(mAllowedMatches[i]).substr(0, kPatternLimit) + "://";

   std::vector<LineMatch>& matches = mLineMatches[index];
   size_t position = 0;
   while (position < lowered.size())
   {
      size_t best = std::string::npos;
      S32 bestPattern = -1;
      for (U32 i = 0; i < MaxMatches; i++)
      {
         if (patterns[i].empty())
            continue;
         size_t at = lowered.find(patterns[i], position);
         if (at < best)
         {
            best = at;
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

void GuiMessageVectorCtrl::wrapLine(U32 index)
{
   const char* text = mAttached->getLine(index).text;
   const S32 length = S32(std::strlen(text));
   std::vector<LineWrap>& wraps = mLineWraps[index];
   // Split at newlines: the newline belongs to neither piece.
   S32 start = 0;
   for (S32 i = 0; i < length; i++)
      if (text[i] == '\n')
      {
         wraps.push_back(LineWrap{start, i - 1});
         start = i + 1;
      }
   if (start < length || wraps.empty())
      wraps.push_back(LineWrap{start, length - 1});

   GFont* f = font();
   S32 available = getWidth();
   for (size_t w = 0; w < wraps.size(); w++)
   {
      LineWrap piece = wraps[w];
      const S32 count = piece.last - piece.first + 1;
      if (count >= 2 && S32(measureBytes(f, text + piece.first, U32(count), true)) > available)
      {
         // k: the fewest characters whose next one no longer fits.
         S32 lo = 0, hi = count - 1;
         while (lo < hi)
         {
            S32 mid = (lo + hi) / 2;
            if (S32(measureBytes(f, text + piece.first, U32(mid + 1), true)) > available)
               hi = mid;
            else
               lo = mid + 1;
         }
         const S32 k = lo;
         S32 d = piece.first + (k > 0 ? k - 1 : 0);
         S32 breakAt = -1;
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
            if (isContinuationByte(text[breakAt + 1]))
               while (breakAt + 1 < piece.last && isContinuationByte(text[breakAt + 1]))
                  breakAt++;
         }
         if (breakAt < piece.last)
         {
            wraps[w].last = breakAt;
            wraps.insert(wraps.begin() + S64(w) + 1, LineWrap{breakAt + 1, piece.last});
         }
      }
      if (w == 0)
         available -= mLineContinuedIndex;
   }
}

void GuiMessageVectorCtrl::buildSegments(U32 index)
{
   const std::vector<LineMatch>& matches = mLineMatches[index];
   LineLayout& layout = mLineLayout[index];
   layout.rows.clear();
   for (const LineWrap& wrap : mLineWraps[index])
   {
      std::vector<DisplaySegment> row{DisplaySegment{-1, wrap.first, wrap.last}};
      for (size_t s = 0; s < row.size(); s++)
         for (size_t m = 0; m < matches.size(); m++)
         {
            const LineMatch& link = matches[m];
            DisplaySegment seg = row[s];
            if (link.last < seg.first || seg.last < link.first || seg.matchIndex >= 0)
               continue;
            if (link.first > seg.first)
            {
               row[s].last = link.first - 1;
               if (link.last < seg.last)
               {
                  row.insert(row.begin() + S64(s) + 1, DisplaySegment{S32(m), link.first, link.last});
                  row.insert(row.begin() + S64(s) + 2, DisplaySegment{-1, link.last + 1, seg.last});
                  s += 2;   // the last part is examined next
               }
               else
               {
                  row.insert(row.begin() + S64(s) + 1, DisplaySegment{S32(m), link.first, seg.last});
                  s += 1;
               }
            }
            else if (link.last < seg.last)
            {
               row[s] = DisplaySegment{S32(m), seg.first, link.last};
               row.insert(row.begin() + S64(s) + 1, DisplaySegment{-1, link.last + 1, seg.last});
               s += 1;
            }
            else
               row[s].matchIndex = S32(m);
         }
      layout.rows.push_back(std::move(row));
   }
}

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
   S32 rows = mLineLayout.empty() ? 0 : mLineLayout.back().firstRow + S32(mLineLayout.back().rows.size());
   resize(getPosition(), Point2I(getWidth(), std::max(rows, 1) * rowHeight()));
}

void GuiMessageVectorCtrl::lineInserted(U32 index)
{
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   bool atBottom = false;
   if (scroll)
      atBottom = scroll->getContentPos().y + scroll->getContentExtent().y >= getTop() + getHeight();

   if (index > mLineLayout.size() || !mAttached)
      return;
   mLineMatches.insert(mLineMatches.begin() + S64(index), std::vector<LineMatch>());
   mLineWraps.insert(mLineWraps.begin() + S64(index), std::vector<LineWrap>());
   mLineLayout.insert(mLineLayout.begin() + S64(index), LineLayout());
   findMatches(index);
   wrapLine(index);
   buildSegments(index);
   updateRowsFrom(index);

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
   for (size_t i = 0; i < mLineLayout.size() && i < vector->getNumLines(); i++)
   {
      const char* text = vector->getLine(U32(i)).text;
      const LineLayout& layout = mLineLayout[i];
      ColorI running = fontColor;
      for (size_t r = 0; r < layout.rows.size(); r++)
      {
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
               drawn = qgl::drawText(*f, at, utf8, profile->mFontColors, U32(std::max(mMaxColorIndex, 0)));
               running = qgl::getModulationColor();
            }
            else
            {
               qgl::setModulationColor(mMatchColor);
               qgl::setTextBaseColor(toColorF(fontColor));
               drawn = qgl::drawText(*f, at, utf8);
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
      if (vector && pick(screenToLocal(event.mousePoint), &line, &match) && match >= 0 && line == mDownLine &&
          match == mDownMatch && size_t(match) < mLineMatches[size_t(line)].size())
      {
         const LineMatch& link = mLineMatches[size_t(line)][size_t(match)];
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
