// The layout of the markup text control: the text is scanned once, tags are
// applied as they come, runs of text wait as pending pieces until something
// (a line break, a tab, a bitmap, a margin) fits them into the spans left
// free beside placed bitmaps, line after line. Every record comes from the
// layout block allocator and is released at once by the next layout; fonts
// and bitmaps are cached per control by name until it sleeps.
#include "gui/controls/guiMLTextCtrl.h"

#include "console/console.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLMarkup.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
   // FNV-1a over a name's bytes.
   U32 nameHash(const char* name, U32 length)
   {
      // The hash picks only the bucket; bitmapEntry still compares length and bytes, so two names
      // that share a hash stay apart. The multiplication is meant to wrap in 32 bits.
      U32 hash = 2166136261u;
      for (U32 i = 0; i < length; i++)
         hash = (hash ^ U8(name[i])) * 16777619u;
      return hash;
   }

   // Units of text read for one tag, and the bytes they may make.
   const U32 kTagUnits = 1024;
   // One less than the arrays of TagWindow hold, which leaves the last slot for the closing zero
   // and its unit offset.
   const U32 kTagBytes = 1023;
   // The sentinel placement at the control's right edge never ends.
   const S32 kEndless = 0x3FFFFFFF;

   // Measured to keep room for the dots of a clipped piece. The text buffer is not changed:
   // fitSpan shortens the atom and sets its clipped flag.
   const UTF16 kDots[] = {'.', '.', '.', 0};

   S32 clampS64(S64 v)
   {
      // Both bounds are 1073741823 from zero, so the sum of two clamped values (at most
      // 2147483646) still fits an S32.
      return v < -kEndless ? -kEndless : v > kEndless ? kEndless : S32(v);
   }

   // Up to kTagUnits units of text from start turned into UTF-8 (at most
   // kTagBytes bytes, whole characters), with the unit where each byte's
   // character begins.
   struct TagWindow
   {
      char bytes[kTagBytes + 1];
      // Tags are read as bytes but the layout counts UTF-16 units, so this table leads back. For
      // an accented letter of two bytes followed by '>', the entries are 0, 0, 1 and, for the end,
      // 2.
      U16 unitOf[kTagBytes + 1];
      U32 size = 0;

      void read(const UTF16* text, U32 length, U32 start)
      {
         // Bytes are appended at size, so size must be 0 on entry; scanText resets it before each
         // read, since one window serves the whole scan.
         U32 unit = 0;
         while (unit < kTagUnits && start + unit < length && text[start + unit])
         {
            // A tag ends at its first '>' and never spans lines: nothing
            // after either can belong to it.
            const UTF16 c = text[start + unit];
            // The test on unit keeps a tag that follows directly after another one's '>' from
            // ending before it starts, and keeps a read at position 0 from looking in front of the
            // text.
            if (unit > 0 && (c == '\n' || text[start + unit - 1] == '>'))
               break;
            UTF8 encoded[4];
            U32 n = oneUTF32toUTF8(text[start + unit], encoded);
            // A character that does not fit whole is left out, so the window never ends in the
            // middle of a UTF-8 sequence.
            if (size + n > kTagBytes)
               break;
            for (U32 i = 0; i < n; i++)
            {
               unitOf[size] = U16(unit);
               bytes[size++] = char(encoded[i]);
            }
            unit++;
         }
         // The end gets an offset too: a tag that fills the window has a length equal to size, and
         // scanText looks that index up to find where to go on.
         unitOf[size] = U16(unit);
         bytes[size] = 0;
      }
      // The unit offset of a byte offset.
      S32 unit(const char* at) const { return unitOf[at - bytes]; }
   };
}

GFont* GuiMLTextCtrl::styleFont(const MLStyle* style) const
{
   // Null is passed through for a missing style or a style without a font; endLine relies on that
   // and then makes a line of height 0.
   return style && style->font ? style->font->font.get() : nullptr;
}

GuiMLTextCtrl::MLFontEntry* GuiMLTextCtrl::fontEntry(const char* face, U32 faceLength, U32 size)
{
   // A text naming font after font would open them all: past the bound of
   // fonts one layout uses, the current font is kept. Each layout counts
   // alike, whether its fonts are kept from an earlier one or opened anew.
   MLFontEntry* found = nullptr;
   // The face must match in length and bytes, case included, and the size must be equal; the same
   // face in two sizes is two entries.
   for (MLFontEntry* e = mFontEntries; e && !found; e = e->next)
      if (e->size == size && e->faceNameLength == faceLength && std::memcmp(e->faceName, face, faceLength) == 0)
         found = e;
   // A font already counted in this layout costs nothing more. One kept from an earlier layout
   // goes on to the bound check below.
   if (found && found->layout == mLayoutNumber)
      return found;
   std::string wanted(face, faceLength);
   if (mFontsUsed >= MaxFontsPerText)
   {
      if (!mFontLimitWarned)
         Con::warn("GuiMLTextCtrl - a text may open at most %d fonts; the font '%s %u' and any further ones are "
                   "not opened.", S32(MaxFontsPerText), wanted.c_str(), size);
      mFontLimitWarned = true;
      return nullptr;
   }
   // The slot is taken before the font is opened, so a name that cannot be opened counts as well,
   // and again for each further tag that names it. This bounds the number of attempts in one
   // layout.
   mFontsUsed++;
   if (found)
   {
      found->layout = mLayoutNumber;
      return found;
   }
   // The name is kept only for a font that could be had, so tags naming
   // missing fonts do not pile up names until the control sleeps.
   Resource<GFont> font = GFont::findOrCreate(wanted.c_str(), size, Con::readVariable("$GUI::fontCacheDirectory"), 0);
   if (!font.get())
      return nullptr;
   // The face is a piece of the tag's window without an end of its own, and the window is
   // overwritten by the next tag, so the entry needs its own terminated copy.
   char* name = static_cast<char*>(mResourceChunker.allocate(S32(faceLength + 1)));
   std::memcpy(name, face, faceLength);
   name[faceLength] = 0;
   MLFontEntry* e = new (mResourceChunker.allocate(S32(sizeof(MLFontEntry)))) MLFontEntry();
   e->faceName = name;
   e->faceNameLength = faceLength;
   e->size = size;
   e->font = font;
   e->layout = mLayoutNumber;
   e->next = mFontEntries;
   mFontEntries = e;
   mFontEntryCount++;
   return e;
}

GuiMLTextCtrl::MLBitmapEntry* GuiMLTextCtrl::bitmapEntry(const char* file, U32 fileLength)
{
   // A picture is looked for once: found, it is kept; missing, the miss is
   // kept too, until a file is registered again (a chat window lays its
   // whole text out for each new line, and a search for a missing picture
   // tries every folder above its name).
   const U32 hash = nameHash(file, fileLength);
   // The size is tested first because a modulo by an empty table would divide by zero.
   MLBitmapEntry* e = nullptr;
   if (!mBitmapBuckets.empty())
      for (e = mBitmapBuckets[hash % mBitmapBuckets.size()]; e; e = e->nextInBucket)
         if (e->fileNameLength == fileLength && std::memcmp(e->fileName, file, fileLength) == 0)
            break;
   const U32 registrations = gResourceManager ? gResourceManager->registrations() : 0;
   // A miss holds as long as the registration count stands still. Missed at count 41, a picture is
   // not searched for again until the count differs; then the same entry is tried once more and
   // gets the new result.
   if (e && (e->texture || e->missedAt == registrations))
      return e->texture ? e : nullptr;

   std::string wanted(file, fileLength);
   TextureRef texture(wanted.c_str(), BitmapTexture, false);
   if (!e)
   {
      char* name = static_cast<char*>(mResourceChunker.allocate(S32(fileLength + 1)));
      std::memcpy(name, file, fileLength);
      name[fileLength] = 0;
      e = new (mResourceChunker.allocate(S32(sizeof(MLBitmapEntry)))) MLBitmapEntry();
      e->fileName = name;
      e->fileNameLength = fileLength;
      e->next = mBitmapEntries;
      mBitmapEntries = e;
      // The first entry makes 64 buckets, the 65th makes 128. The new entry is already in
      // mBitmapEntries, so the loop below files it with the others; only the branch without growth
      // has to file it by itself.
      if (++mBitmapEntryCount > mBitmapBuckets.size())
      {
         // Twice the buckets, the entries spread over them again.
         mBitmapBuckets.setSize(std::max<U32>(64, mBitmapBuckets.size() * 2));
         // The chains are built afresh from their heads, so no old head may remain: it would mix a
         // former chain into the new one.
         for (U32 i = 0; i < mBitmapBuckets.size(); i++)
            mBitmapBuckets[i] = nullptr;
         for (MLBitmapEntry* other = mBitmapEntries; other; other = other->next)
         {
            MLBitmapEntry*& bucket = mBitmapBuckets[nameHash(other->fileName, other->fileNameLength) % mBitmapBuckets.size()];
            other->nextInBucket = bucket;
            bucket = other;
         }
      }
      else
      {
         MLBitmapEntry*& bucket = mBitmapBuckets[hash % mBitmapBuckets.size()];
         e->nextInBucket = bucket;
         bucket = e;
      }
   }
   e->texture = texture;
   // The texture's search may itself register files it found on the way.
   e->missedAt = gResourceManager ? gResourceManager->registrations() : 0;
   return texture ? e : nullptr;
}

GuiMLTextCtrl::MLStyle* GuiMLTextCtrl::writableStyle()
{
   // Copy on write: atoms point to their style, so changing one in use would also recolour text
   // before the tag. addPending marks a style as used; the next style tag then gets a copy, which
   // keeps the next pointer so that a later pop still finds the saved style.
   if (mStyle->used)
   {
      MLStyle* copy = layoutRecord<MLStyle>();
      *copy = *mStyle;
      copy->used = false;
      mStyle = copy;
   }
   return mStyle;
}

bool GuiMLTextCtrl::hasPlacementBeside() const
{
   // The sentinel closes the list and is not dropped, so any other head means that a bitmap still
   // narrows the current line.
   return mBeside != &mSentinel;
}

void GuiMLTextCtrl::dropFromBeside()
{
   MLBitmapPlacement** link = &mBeside;
   while (*link)
   {
      // The list is ordered from left to right, not by lower edge, so the whole of it is walked. A
      // bitmap at y 0 and 32 high stays beside lines that start at 0, 14 and 28 and leaves the
      // list when the next line starts at 42. It remains in mPlacements.
      MLBitmapPlacement* p = *link;
      if (p != &mSentinel && p->y + p->height <= mCurrentY)
         *link = p->nextBeside;
      else
         link = &p->nextBeside;
   }
}

void GuiMLTextCtrl::addPending(S32 start, S32 length)
{
   // The font is used without a test: reflowText scans only after the base font was found, and a
   // font tag replaces it only with another found entry.
   GFont* font = styleFont(mStyle);
   MLAtom* atom = layoutRecord<MLAtom>();
   atom->textStart = start;
   atom->textLength = length;
   atom->baseline = font->getBaseline();
   atom->descent = font->getDescent();
   atom->style = mStyle;
   atom->link = mCurrentLink;
   mStyle->used = true;
   // fitSpan takes atoms from the head without clearing the tail, so an empty list may still have
   // a tail that points to a placed atom. Appending there would tie the new piece to an older
   // line.
   if (!mPending)
      mPendingTail = nullptr;
   if (mPendingTail)
      mPendingTail->next = atom;
   else
      mPending = atom;
   mPendingTail = atom;
}

void GuiMLTextCtrl::endLine(S32 position)
{
   // A clip limit holds for one line; the next one starts unclipped.
   mClipLimit = 0;
   MLLine* line = layoutRecord<MLLine>();
   line->y = mCurrentY;
   line->divStyle = mDivStyle;
   line->textStart = mLineStart;
   line->atoms = mLineAtoms;
   if (!mLineAtoms)
   {
      // Without atoms the line takes the height of the current font, and its text range runs up to
      // position, which covers tags that left nothing visible.
      GFont* font = styleFont(mStyle);
      line->height = font ? font->getHeight() : 0;
      line->textLength = std::max(position - mLineStart, 0);
   }
   else
   {
      S32 baseline = 0, descent = 0;
      for (MLAtom* a = mLineAtoms; a; a = a->next)
      {
         // Baseline and descent are taken separately so that mixed fonts stand on one baseline.
         // With 12 and 3 beside 20 and 5 the line is 25 high, and the smaller atom is set 8 lower.
         baseline = std::max(baseline, a->baseline);
         descent = std::max(descent, a->descent);
      }
      line->height = baseline + descent;
      line->textLength = std::max(mLineAtomsTail->textStart + mLineAtomsTail->textLength - mLineStart, 0);
      for (MLAtom* a = mLineAtoms; a; a = a->next)
         a->y = mCurrentY + baseline - a->baseline;
   }
   if (mLinesTail)
      mLinesTail->next = line;
   else
      mLines = line;
   mLinesTail = line;
   mLineAtoms = mLineAtomsTail = nullptr;

   // The ranges join without gaps, and a line break belongs to the line after it: in "ab\ncd" the
   // first line covers 0 to 2, the second starts at 2, its atom at 3, and its length is 3. lineOf
   // depends on these joined ranges.
   mLineStart = line->textStart + line->textLength;
   mCurrentX = mLeftLimit;
   mTabIndex = 0;
   mCurrentY += line->height;
   // This must come after mCurrentY has moved on, as it compares the bitmaps with the top of the
   // new line.
   dropFromBeside();
   mMaxY = std::max(mMaxY, mCurrentY);
}

void GuiMLTextCtrl::endLinesBesidePlacements(S32 position)
{
   while (hasPlacementBeside())
   {
      // Each pass adds a line as high as its font or atoms, so text goes on at the first line top
      // at or below the last bitmap: past one 32 high, a font of 14 needs three lines and goes on
      // at 42.
      S32 before = mCurrentY;
      endLine(position);
      if (mCurrentY == before)
         break;   // a font of no height would never pass the placements
   }
}

bool GuiMLTextCtrl::fitSpan(S32 width)
{
   const UTF16* text = mTextBuffer.getPtr();
   // The two modes differ in what happens to text that does not fit: without a clip limit it stays
   // in mPending for the next gap or line, with one it is taken off and hidden behind the dots.
   // The result says whether anything was placed, not whether mPending is empty.
   const bool clipping = mClipLimit != 0;
   S32 used = 0;
   MLAtom* fitted = nullptr;
   MLAtom** fittedTail = &fitted;
   bool clippedOne = false, showedNothing = false;
   MLAtom* lastWhole = nullptr;
   auto take = [&](MLAtom* a) {
      a->next = nullptr;
      *fittedTail = a;
      fittedTail = &a->next;
   };

   while (mPending)
   {
      MLAtom* a = mPending;
      GFont* font = styleFont(a->style);
      const UTF16* t = text + a->textStart;
      const U32 room = U32(std::max(width - used, 0));
      if (!clipping)
      {
         // A word is split only when the span holds nothing yet. With "hello " placed and room for
         // three letters of "world", n is 3 and t[2] is no space, so the piece waits for the next
         // line.
         U32 n = font->findBreakPositionUtf16(t, U32(a->textLength), room, true);
         const bool whole = n >= U32(a->textLength);
         if (n == 0 || (!whole && t[n - 1] != ' ' && fitted))
            break;   // this piece and the rest wait for the next line
         mPending = a->next;
         if (!whole)
         {
            // The remainder copies style, link and font measures and takes over the rest of the
            // range: a piece at 10 of length 20 cut at 12 leaves 10 with length 12 and 22 with
            // length 8.
            MLAtom* rest = layoutRecord<MLAtom>();
            *rest = *a;
            rest->textStart += S32(n);
            rest->textLength -= S32(n);
            rest->next = mPending;
            mPending = rest;
            // addPending appends behind the tail, so the tail must move from the part being placed
            // to the part that waits.
            if (mPendingTail == a)
               mPendingTail = rest;
            a->textLength = S32(n);
         }
         // The exact width decides where the next atom starts. If it takes used beyond the span,
         // the span is closed at once.
         a->width = S32(font->measureUtf16Exact(t, n));
         take(a);
         used += a->width;
         if (!whole || used > width)
            break;
         continue;
      }

      // The piece is taken off before it is known to fit, since clipped text does not move to the
      // next line.
      mPending = a->next;
      if (clippedOne)
         continue;   // hidden behind the "..."
      U32 n = font->findBreakPositionUtf16(t, U32(a->textLength), room, false);
      if (n >= U32(a->textLength))
      {
         a->width = S32(font->measureUtf16Exact(t, n));
         take(a);
         used += a->width;
         lastWhole = a;
         if (used > width)
            break;
         continue;
      }
      S32 dots = S32(font->measureUtf16(kDots, 3));
      // The text gets what the dots leave: with room 50 and dots of 9 it is cut to 41. If the dots
      // alone fill the room, k is 0 and this piece shows nothing.
      U32 k = S32(room) > dots ? font->findBreakPositionUtf16(t, U32(a->textLength), U32(S32(room) - dots), false) : 0;
      if (k == 0)
      {
         showedNothing = true;
         continue;
      }
      a->textLength = S32(k);
      // The clipped atom claims the whole room, so used equals width and no space is left for the
      // justification below to shift it.
      a->width = S32(room);
      a->clipped = true;
      take(a);
      used = width;
      clippedOne = true;
   }
   if (clipping && showedNothing && !clippedOne && lastWhole)
   {
      // The clipped text had no room even for its dots, so they go into the last piece that
      // fitted. Of 40 pixels with dots of 9, 31 stay for text; the atom keeps its width, so
      // nothing after it moves. If no character would remain, the piece stays whole and without
      // dots.
      GFont* font = styleFont(lastWhole->style);
      S32 dots = S32(font->measureUtf16(kDots, 3));
      U32 k = lastWhole->width > dots ? font->findBreakPositionUtf16(text + lastWhole->textStart,
                                                                    U32(lastWhole->textLength),
                                                                    U32(lastWhole->width - dots), false)
                                      : 0;
      if (k > 0)
      {
         lastWhole->textLength = S32(k);
         lastWhole->clipped = true;
      }
   }
   if (!fitted)
      return false;
   // Justification works within the span, thus within the gap beside a bitmap rather than the
   // whole line. Of 100 pixels with 60 used, centred text starts 20 further on and right-justified
   // text 40.
   if (used < width)
   {
      if (mJustify == JustifyCenter)
         mCurrentX += (width - used) / 2;
      else if (mJustify == JustifyRight)
         mCurrentX += width - used;
   }
   for (MLAtom* a = fitted; a;)
   {
      MLAtom* next = a->next;
      a->x = mCurrentX;
      mCurrentX += a->width;
      a->next = nullptr;
      // One line may collect atoms from several calls, one for each gap, so they are appended to
      // what the line already holds.
      if (mLineAtomsTail)
         mLineAtomsTail->next = a;
      else
         mLineAtoms = a;
      mLineAtomsTail = a;
      a = next;
   }
   return true;
}

void GuiMLTextCtrl::fitPending(S32 position)
{
   S32 idleWalks = 0;
   while (mPending)
   {
      bool placed = false;
      // Walks the free gaps of the line from left to right: text goes in front of each bitmap,
      // then mCurrentX jumps to its right edge. The sentinel forms the last gap, up to the
      // control's edge. What is still pending afterwards gets a new line.
      for (MLBitmapPlacement* p = mBeside; p; p = p->nextBeside)
      {
         const S32 right = p == &mSentinel ? kEndless : p->x + p->width;
         if (mCurrentX >= right)
            continue;
         if (mCurrentX < p->x)
         {
            S32 end = std::min(p->x, mRightLimit);
            if (mClipLimit)
               end = std::min(end, mClipLimit);
            // Past the margin or the clip limit, the gaps further right are out of reach as well.
            if (mCurrentX >= end)
               break;
            if (fitSpan(end - mCurrentX))
               placed = true;
            if (!mPending)
               return;
         }
         mCurrentX = right;
      }
      // The first walk without success may have begun far right on a started line. The second
      // begins at the left margin with no bitmap in the way, so a further line would fit no more;
      // the text is dropped, as the loop would not end otherwise.
      if (!placed && !hasPlacementBeside() && ++idleWalks == 2)
      {
         mPending = nullptr;
         return;
      }
      S32 before = mCurrentY;
      endLine(mPending ? mPending->textStart : position);
      if (!placed && mCurrentY == before && hasPlacementBeside())
      {
         mPending = nullptr;   // a line of no height never passes a bitmap
         return;
      }
   }
}

void GuiMLTextCtrl::placeBitmap(MLBitmapEntry* bitmap, S32 position)
{
   const S32 bw = S32(bitmap->texture.getBitmapWidth());
   const S32 bh = S32(bitmap->texture.getBitmapHeight());
   // A bitmap wider than the space between the margins would find no gap on any line, and the
   // search below would go on for ever.
   if (mLeftLimit >= mRightLimit || bw > std::min(mRightLimit, getWidth()) - mLeftLimit)
      return;
   MLBitmapPlacement* placement = layoutRecord<MLBitmapPlacement>();
   placement->width = bw;
   placement->height = bh;
   placement->bitmap = bitmap;
   placement->next = mPlacements;
   mPlacements = placement;
   for (;;)
   {
      S32 h = mCurrentX;
      MLBitmapPlacement** link = &mBeside;
      // h is the left edge of the free gap under test. With a bitmap from 0 to 100 and the
      // sentinel at 300, a bitmap of 80 fails at the first entry, moves h to 100 and fits the gap
      // of 200 before the sentinel. Linking it before p keeps the list ordered from left to right.
      for (MLBitmapPlacement* p = mBeside; p; link = &p->nextBeside, p = p->nextBeside)
      {
         if (h < p->x)
         {
            S32 gapEnd = std::min(p->x, mRightLimit);
            S32 gap = gapEnd - h;
            if (gap >= bw)
            {
               placement->x = mJustify == JustifyCenter ? h + (gap - bw) / 2
                              : mJustify == JustifyRight ? gapEnd - bw
                                                         : h;
               placement->y = mCurrentY;
               placement->nextBeside = p;
               *link = placement;
               // A bitmap may reach below the last line of text; the control's height is taken
               // from mMaxY and must cover it.
               mMaxY = std::max(mMaxY, placement->y + bh);
               return;
            }
         }
         const S32 right = p == &mSentinel ? kEndless : p->x + p->width;
         h = std::max(h, right);
      }
      S32 before = mCurrentY;
      // No gap was wide enough here, so the search goes on one line lower, where endLine may have
      // dropped bitmaps that are passed.
      endLine(position);
      if (mCurrentY == before && hasPlacementBeside())
         return;   // a line of no height never passes the other bitmaps
   }
}

void GuiMLTextCtrl::scanText()
{
   const UTF16* text = mTextBuffer.getPtr();
   const S32 length = S32(mTextBuffer.length());
   TagWindow window;
   // Every tag ends at a '>' on its own line: where none follows within a
   // tag's reach, a '<' is text without reading a window for it. The next
   // '>' and line end are found once for the whole scan, so a text of
   // many unclosed '<' costs a step a character.
   S32 nextClose = -1, nextLineEnd = -1;
   auto nextOf = [&](S32 from, UTF16 wanted, S32& cached) {
      if (cached < from)
      {
         cached = from;
         while (cached < length && text[cached] && text[cached] != wanted)
            cached++;
      }
      // If the character is not found, this is the length or the place of a zero unit. The search
      // for the line end stops there too, so the comparison of the two in the loop below fails and
      // the '<' becomes text.
      return cached;
   };
   while (mScanPos < length && text[mScanPos])
   {
      const S32 at = mScanPos;
      const UTF16 c = text[at];
      if (c == '\n')
      {
         mScanPos++;
         fitPending(at);
         endLine(at);
         // Cleared after endLine, which stores the value in the line just finished.
         mDivStyle = 0;
         continue;
      }
      if (c == '\t')
      {
         mScanPos++;
         // Waiting text must be placed first, because mCurrentX is its end only then. A tab uses
         // up its stop even when the text is already past it: with stops 100 and 200 and text up
         // to 120, the first tab moves nothing and the second goes to 200.
         fitPending(at);
         if (mTabIndex < S32(mTabStops.size()))
         {
            if (mTabStops[mTabIndex] > mCurrentX)
               mCurrentX = mTabStops[mTabIndex];
            mTabIndex++;
         }
         continue;
      }
      const S32 close = c == '<' ? nextOf(at, '>', nextClose) : 0;
      if (c == '<' && close < length && close - at < S32(kTagUnits) && close < nextOf(at, '\n', nextLineEnd))
      {
         window.size = 0;
         window.read(text, U32(length), U32(at));
         MLMarkup::Tag tag;
         if (MLMarkup::readTag(window.bytes, window.size, &tag))
         {
            // The tag's length is in bytes and has to be turned into units. The position is moved
            // past the tag before it is applied.
            mScanPos = at + window.unitOf[tag.length];
            applyTag(tag, window.bytes, window.unitOf, at);
            continue;
         }
      }
      // Starting one further on makes a '<' that opens no tag plain text and ensures that each
      // pass moves the scan forward.
      S32 end = at + 1;
      while (end < length && text[end] && text[end] != '\t' && text[end] != '<' && text[end] != '\n')
         end++;
      mScanPos = end;
      // With crossed margins no line could hold the text, so it is passed over.
      if (mLeftLimit < mRightLimit)
         addPending(at, end - at);
   }
}

void GuiMLTextCtrl::applyTag(const MLMarkup::Tag& tag, const char* bytes, const U16* unitOf, S32 at)
{
   using namespace MLMarkup;
   auto number = [&](const char* v, U32 n) { return readNumber(v, n); };
   switch (tag.kind)
   {
   case TagBreak:
      // Waiting text stands before the tag and must be placed under the old margins, justification
      // and position. Tags that change only style or link skip this step, as each atom carries its
      // own.
      fitPending(at);
      endLine(at);
      mDivStyle = 0;
      break;
   case TagFont:
      if (MLFontEntry* e = fontEntry(tag.value, tag.valueLength, U32(number(tag.value2, tag.value2Length))))
         writableStyle()->font = e;
      break;
   case TagLineTag:
   {
      S32 id = number(tag.value, tag.valueLength);
      // The first tag with an id keeps its place; a later one with the same id is reported and
      // ignored.
      for (MLLineTag* t = mLineTags; t; t = t->next)
         if (t->id == id)
         {
            Con::print("GuiMLTextCtrl - can't add duplicate line tags!");
            return;
         }
      MLLineTag* t = layoutRecord<MLLineTag>();
      t->id = id;
      t->y = mCurrentY;
      t->next = mLineTags;
      mLineTags = t;
      break;
   }
   case TagColor:
      readColor(tag.value, tag.valueLength, &writableStyle()->colour);
      break;
   case TagShadowColor:
      readColor(tag.value, tag.valueLength, &writableStyle()->shadowColour);
      break;
   case TagLinkColor:
      readColor(tag.value, tag.valueLength, &writableStyle()->linkColour);
      break;
   case TagLinkColorHL:
      readColor(tag.value, tag.valueLength, &writableStyle()->linkColourHL);
      break;
   case TagShadow:
      // An offset past any window would only overflow when added to a
      // position.
      writableStyle()->shadowOffset.set(std::clamp(number(tag.value, tag.valueLength), -MaxShadowOffset, MaxShadowOffset),
                                        std::clamp(number(tag.value2, tag.value2Length), -MaxShadowOffset, MaxShadowOffset));
      break;
   case TagBitmap:
   case TagBitmapBelow:
      fitPending(at);
      if (MLBitmapEntry* e = bitmapEntry(tag.value, tag.valueLength))
      {
         // This kind of bitmap starts below those already placed. The lines are ended only once
         // the picture has been found, so a missing one leaves no gap.
         if (tag.kind == TagBitmapBelow)
            endLinesBesidePlacements(at);
         placeBitmap(e, at);
      }
      break;
   case TagStylePush:
   {
      // The pushed style starts as a copy that no atom refers to, so it may be changed in place.
      // Its next pointer is the style to which a pop returns.
      MLStyle* pushed = layoutRecord<MLStyle>();
      *pushed = *mStyle;
      pushed->used = false;
      pushed->next = mStyle;
      mStyle = pushed;
      break;
   }
   case TagStylePop:
      // The base style has no next and therefore stays, however many pops follow.
      if (mStyle->next)
         mStyle = mStyle->next;
      break;
   case TagStyleBreak:
      fitPending(at);
      endLinesBesidePlacements(at);
      break;
   case TagJustLeft:
   case TagJustRight:
   case TagJustCenter:
      fitPending(at);
      mJustify = tag.kind == TagJustLeft ? JustifyLeft : tag.kind == TagJustRight ? JustifyRight : JustifyCenter;
      break;
   case TagLink:
   {
      MLLink* link = layoutRecord<MLLink>();
      // The target is kept as a range of the text buffer, because the window's bytes are
      // overwritten by the next tag. A target at byte 3 of a tag at 10, made of five plain
      // letters, gives start 13 and length 5.
      const S32 first = unitOf[tag.value - bytes];
      link->targetStart = at + first;
      link->targetLength = unitOf[tag.value + tag.valueLength - bytes] - first;
      link->isGameLink = tag.valueLength >= 8 && strCompareNNoCase(tag.value, "gamelink", 8) == 0;
      mCurrentLink = link;
      break;
   }
   case TagLinkEnd:
      mCurrentLink = nullptr;
      break;
   case TagLeftMargin:
   case TagLeftMarginPercent:
   {
      fitPending(at);
      // 64 bits hold the product of percentage and width. 50 percent of 640 gives 320.
      S64 n = number(tag.value, tag.valueLength);
      if (tag.kind == TagLeftMarginPercent)
         n = n * getWidth() / 100;
      // A negative margin or one past the last pixel becomes the last pixel: at width 640, both -5
      // and 700 give 639.
      S32 limit = (n < 0 || n > getWidth() - 1) ? getWidth() - 1 : S32(n);
      // At the start of a line the position follows the margin in both directions; within a line
      // it moves only to the right, so it does not go back over placed text. The comparison needs
      // the old margin, so mLeftLimit is set afterwards.
      if (mCurrentX == mLeftLimit || mCurrentX < limit)
         mCurrentX = limit;
      mLeftLimit = limit;
      break;
   }
   case TagRightMargin:
   case TagRightMarginPercent:
   {
      fitPending(at);
      S64 n = number(tag.value, tag.valueLength);
      if (tag.kind == TagRightMarginPercent)
         n = n * getWidth() / 100;
      // May lie beyond the control's width; the sentinel still ends the gaps at the edge.
      mRightLimit = clampS64(n);
      if (mClipLimit > mRightLimit)
         mClipLimit = mRightLimit;
      break;
   }
   case TagClip:
   {
      fitPending(at);
      S32 n = number(tag.value, tag.valueLength);
      // The limit counts from the current position: at x 40, a clip of 100 ends at 140 or at the
      // right margin if that is nearer. Zero stands for no clipping.
      mClipLimit = n == 0 ? 0 : std::min(clampS64(S64(mCurrentX) + n), mRightLimit);
      break;
   }
   case TagClipEnd:
      fitPending(at);
      mClipLimit = 0;
      break;
   case TagDiv:
      mDivStyle = number(tag.value, tag.valueLength);
      break;
   case TagTabStops:
   {
      mTabStops.clear();
      const char* p = tag.value;
      const char* end = tag.value + tag.valueLength;
      // The test includes the end, so the part after the last comma is read even when it is empty.
      while (p <= end)
      {
         const char* comma = p;
         while (comma < end && *comma != ',')
            comma++;
         mTabStops.push_back(number(p, U32(comma - p)));
         p = comma + 1;
      }
      break;
   }
   default:
      break;
   }
}

void GuiMLTextCtrl::reflowText()
{
   resetLayout();
   // Cleared before the work, since resize and onResize below may ask for positions, and the
   // queries would start another layout while the flag is set.
   mLayoutStale = false;
   // Fonts of earlier texts are kept while they are few; past the bound
   // they go (nothing refers to them once the layout is reset).
   if (mFontEntryCount > MaxFontsPerText)
      freeResources();
   // With a new number, fonts kept from earlier layouts count as not yet used, so each layout has
   // the same allowance.
   mLayoutNumber++;
   mFontsUsed = 0;
   mFontLimitWarned = false;
   GuiControlProfile* profile = mProfile;
   if (!profile || !profile->mFontType)
      return;
   MLFontEntry* base =
      fontEntry(profile->mFontType, U32(std::strlen(profile->mFontType)), U32(std::max(profile->mFontSize, 0)));
   // Without a base font the layout stays without lines; the queries cope with an empty list.
   if (!base)
      return;
   MLStyle* style = layoutRecord<MLStyle>();
   style->font = base;
   style->colour = style->shadowColour = profile->fontColor(GuiControlProfile::FontColor);
   style->linkColour = profile->fontColor(GuiControlProfile::FontColorLink);
   style->linkColourHL = profile->fontColor(GuiControlProfile::FontColorLinkHL);
   style->shadowOffset.set(0, 0);
   mStyle = style;

   mScanPos = 0;
   mCurrentX = mCurrentY = 0;
   mLeftLimit = 0;
   mRightLimit = getWidth();
   mClipLimit = 0;
   mJustify = JustifyLeft;
   mDivStyle = 0;
   mTabStops.clear();
   mTabIndex = 0;
   mCurrentLink = nullptr;
   mPending = nullptr;
   mLineAtoms = mLineAtomsTail = nullptr;
   mLinesTail = nullptr;
   mLineStart = 0;
   mMaxY = 0;
   mSentinel = MLBitmapPlacement();
   // Placed at the right edge, the sentinel turns the free space of a line into an ordinary gap,
   // so the loops need no special case for a line without bitmaps.
   mSentinel.x = getWidth();
   mSentinel.width = kEndless;
   mSentinel.height = kEndless;
   mBeside = &mSentinel;

   scanText();
   // The last text has no line break after it, so it is placed here. The endLine that follows adds
   // a line even for an empty text, which gives the cursor a place.
   fitPending(S32(mTextBuffer.length()));
   endLine(S32(mTextBuffer.length()));

   HandlerGuard guard(this);
   resize(getPosition(), Point2I(getWidth(), mMaxY));
   if (guard.gone())
      return;
   char w[16], h[16];
   // Read after resize, because an override may settle on another size than the one asked for.
   strFormat(w, sizeof(w), "%d", getWidth());
   strFormat(h, sizeof(h), "%d", getHeight());
   Con::executeArgs(this, 3, "onResize", w, h);
   if (guard.gone())
      return;
   scrollToCursor();
}

// ---------------------------------------------------------------------------
// Queries

GuiMLTextCtrl::MLAtom* GuiMLTextCtrl::atomAt(const Point2I& point)
{
   if (mLayoutStale)
      reflowText();
   for (MLLine* line = mLines; line; line = line->next)
   {
      if (point.y < line->y || point.y >= line->y + line->height)
         continue;
      for (MLAtom* a = line->atoms; a; a = a->next)
      {
         // Atoms run from left to right, so a point in front of one lies in a gap, for instance
         // over a bitmap, and hits nothing.
         if (point.x < a->x)
            return nullptr;
         if (point.x < a->x + a->width)
            return a;
      }
      return nullptr;
   }
   return nullptr;
}

S32 GuiMLTextCtrl::positionAt(const Point2I& point)
{
   if (mLayoutStale)
      reflowText();
   for (MLLine* line = mLines; line; line = line->next)
   {
      // A point beside the text goes to the nearest place after it: the start of the line or atom
      // that follows, or the end of the line when it lies right of the last atom.
      if (line->y + line->height <= point.y)
         continue;
      if (point.y < line->y)
         return line->textStart;
      for (MLAtom* a = line->atoms; a; a = a->next)
      {
         if (point.x < a->x)
            return a->textStart;
         if (point.x < a->x + a->width)
         {
            GFont* font = styleFont(a->style);
            return a->textStart + S32(font->findBreakPositionUtf16(mTextBuffer.getPtr() + a->textStart,
                                                                  U32(a->textLength), U32(point.x - a->x), false));
         }
      }
      return line->textStart + line->textLength;
   }
   return S32(mTextBuffer.length()) - 1;
}

GuiMLTextCtrl::MLLine* GuiMLTextCtrl::lineOf(S32 position)
{
   if (mLayoutStale)
      reflowText();
   MLLine* line = mLines;
   // The first line that reaches the position wins, so a position on the border of two lines
   // belongs to the upper one. A position past the end gets the last line; null comes back only
   // when there are no lines.
   for (; line; line = line->next)
      if (line->textStart + line->textLength >= position || !line->next)
         break;
   return line;
}

void GuiMLTextCtrl::cursorPoint(S32 position, S32* x, S32* top, S32* height)
{
   MLLine* line = lineOf(position);
   if (!line)
   {
      *x = 0;
      *top = 0;
      GuiControlProfile* profile = mProfile;
      *height = profile && profile->mFont.get() ? profile->mFont.get()->getHeight() : 0;
      return;
   }
   *top = line->y;
   *height = line->height;
   *x = 0;
   for (MLAtom* a = line->atoms; a; a = a->next)
   {
      // x follows the right edge of each atom passed, which is the result when no later atom
      // contains the position. A position inside a tag between two atoms gets the left edge of the
      // second.
      if (a->textStart + a->textLength < position)
      {
         *x = a->x + a->width;
         continue;
      }
      if (position <= a->textStart)
         *x = a->x;
      else
         *x = a->x + S32(styleFont(a->style)->measureUtf16(mTextBuffer.getPtr() + a->textStart,
                                                           U32(position - a->textStart)));
      return;
   }
}
