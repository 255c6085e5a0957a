/*
 * Converts text between three encodings in two layers and builds an editable UTF-16 buffer on top.
 * The single-character functions decode or encode one code point; the string functions loop over
 * them until the source's terminator or a full destination. The allocating overloads size a frame
 * temporary for the worst case, run the bounded overload into it and copy the exact result to the
 * heap. Utf16Buffer keeps its units in a vector whose last element is the terminator, and its
 * edits resize that vector and shift the tail.
 */
#include "core/unicode.h"

#include "core/frameAllocator.h"
#include "platform/profiler.h"
#include "platform/platformMemory.h"

#include <cstring>

namespace
{
   // Sequence length by lead byte; 0 marks a byte that cannot lead (a
   // continuation byte: 0x80-0xBF, 0xFE, 0xFF).
   U8 sequenceLength(U8 lead)
   {
      // The limits rise, so the first one above the byte decides: 0xE2 is not below 0xE0 but is
      // below 0xF0, giving 3.
      if (lead < 0x80)
         return 1;
      if (lead < 0xC0)
         return 0;
      if (lead < 0xE0)
         return 2;
      if (lead < 0xF0)
         return 3;
      if (lead < 0xF8)
         return 4;
      if (lead < 0xFC)
         return 5;
      if (lead < 0xFE)
         return 6;
      return 0;
   }

   // Indexed by sequence length: keeps the payload bits of the lead byte, five for a two-byte form
   // down to one for a six-byte form.
   const U8 kLeadMask[7] = { 0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01 };

   inline bool isHighSurrogate(UTF32 u)
   {
      return u >= 0xD800 && u <= 0xDBFF;
   }

   inline bool isLowSurrogate(UTF32 u)
   {
      return u >= 0xDC00 && u <= 0xDFFF;
   }

   // Surrogate code points and anything beyond the BMP become U+FFFD.
   inline UTF32 clampToBMP(UTF32 c)
   {
      return (c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF ? kReplacementChar : c;
   }

   template <class T>
   U32 terminatedLength(const T* units)
   {
      U32 n = 0;
      while (units[n])
         n++;
      return n;
   }

   // Copies the first count units of a frame temporary (plus its terminator)
   // into a new heap buffer.
   template <class T>
   T* heapCopy(const T* units, U32 count)
   {
      // Copies count + 1 units, so units[count] must already be the terminator.
      T* out = static_cast<T*>(V_ALLOC(sizeof(T) * (std::size_t(count) + 1)));
      std::memcpy(out, units, sizeof(T) * (std::size_t(count) + 1));
      return out;
   }

   // Worst-case UTF-8 size for length source units, or 0 when it would not
   // fit a 32-bit size.
   U32 utf8WorstCase(U32 length)
   {
      // A source unit yields at most 3 bytes because clampToBMP rules out longer forms; the 1 is
      // for the terminator. The sum is made in 64 bits so it can be checked before narrowing. Even
      // length 0 gives 1, so 0 is free to mean "too large".
      U64 size = U64(length) * 3 + 1;
      return size > 0xFFFFFFFFull ? 0 : U32(size);
   }

   // Used when the worst case is too large: the caller still gets a buffer to release, not null.
   template <class T>
   T* emptyHeapText()
   {
      T* out = static_cast<T*>(V_ALLOC(sizeof(T)));
      out[0] = 0;
      return out;
   }
}

// --- Single characters ---------------------------------------------------------

UTF32 oneUTF8toUTF32(const UTF8* text, U32* length)
{
   PROFILE_SCOPE(oneUTF8toUTF32);
   const U8* bytes = reinterpret_cast<const U8*>(text);
   U32 n = sequenceLength(bytes[0]);
   // Consuming one byte lets a caller's loop move on and try the next byte as a lead.
   if (n == 0)
   {
      if (length)
         *length = 1;
      return kReplacementChar;
   }
   UTF32 c = bytes[0] & kLeadMask[n];
   for (U32 i = 1; i < n; i++)
   {
      // The terminator has length 1 here, so the loop stops on it and reads nothing behind it.
      // Only the lead byte is consumed, and decoding resumes at the byte after it.
      if (sequenceLength(bytes[i]) != 0)
      {
         // Not a continuation byte (the terminator among them).
         if (length)
            *length = 1;
         return kReplacementChar;
      }
      // Each further byte adds six low bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      c = (c << 6) | (bytes[i] & 0x3F);
   }
   if (length)
      *length = n;
   return clampToBMP(c);
}

UTF32 oneUTF16toUTF32(const UTF16* units, U32* length)
{
   PROFILE_SCOPE(oneUTF16toUTF32);
   UTF32 u = units[0];
   U32 n = 1;
   UTF32 c = u;
   // units[1] is read only after a nonzero high surrogate, so at worst it is the terminator. A
   // pair consumes two units and a lone surrogate one, and either gives a single U+FFFD.
   if (isHighSurrogate(u))
   {
      // A pair encodes a code point above U+FFFF, which the engine replaces.
      if (isLowSurrogate(units[1]))
         n = 2;
      c = kReplacementChar;
   }
   else if (isLowSurrogate(u))
      c = kReplacementChar;
   if (length)
      *length = n;
   return c;
}

U32 oneUTF32toUTF8(UTF32 codePoint, UTF8* buffer)
{
   PROFILE_SCOPE(oneUTF32toUTF8);
   UTF32 c = clampToBMP(codePoint);
   U8* out = reinterpret_cast<U8*>(buffer);
   if (c < 0x80)
   {
      out[0] = U8(c);
      return 1;
   }
   if (c < 0x800)
   {
      out[0] = U8(0xC0 | (c >> 6));
      out[1] = U8(0x80 | (c & 0x3F));
      return 2;
   }
   // After clamping, three bytes hold whatever is left: 0x20AC splits into 0x2, 0x02 and 0x2C,
   // giving E2 82 AC.
   out[0] = U8(0xE0 | (c >> 12));
   out[1] = U8(0x80 | ((c >> 6) & 0x3F));
   out[2] = U8(0x80 | (c & 0x3F));
   return 3;
}

UTF16 oneUTF32toUTF16(UTF32 codePoint)
{
   PROFILE_SCOPE(oneUTF32toUTF16);
   // The clamped value fits one unit, so a surrogate pair is never produced.
   return UTF16(clampToBMP(codePoint));
}

bool isAboveBMP(UTF32 codePoint)
{
   PROFILE_SCOPE(isAboveBMP);
   return codePoint > 0xFFFF;
}

// --- Strings --------------------------------------------------------------------

U32 convertUTF8toUTF16(const UTF8* source, UTF16* destination, U32 count)
{
   if (count == 0)
      return 0;
   U32 n = 0;
   if (source)
   {
      while (*source && n < count)
      {
         U32 length;
         destination[n++] = UTF16(oneUTF8toUTF32(source, &length));
         source += length;
      }
   }
   // The loop may fill all count units, and the last is then given up for the terminator: with
   // count 4, "abcdef" decodes four characters, n drops to 3 and the d is overwritten.
   if (n > count - 1)
      n = count - 1;
   destination[n] = 0;
   return n;
}

U32 convertUTF8toUTF32(const UTF8* source, UTF32* destination, U32 count)
{
   if (count == 0)
      return 0;
   U32 n = 0;
   if (source)
   {
      while (*source && n < count)
      {
         U32 length;
         destination[n++] = oneUTF8toUTF32(source, &length);
         source += length;
      }
   }
   if (n > count - 1)
      n = count - 1;
   destination[n] = 0;
   return n;
}

U32 convertUTF16toUTF32(const UTF16* source, UTF32* destination, U32 count)
{
   U32 n = 0;
   if (source)
   {
      while (*source && n < count)
      {
         U32 length;
         destination[n++] = oneUTF16toUTF32(source, &length);
         source += length;
      }
   }
   // n can equal count, so this may write destination[count]. A caller passing its full array size
   // as count would have the terminator land one past the end.
   destination[n] = 0;
   return n;
}

U32 convertUTF32toUTF16(const UTF32* source, UTF16* destination, U32 count)
{
   U32 n = 0;
   if (source)
   {
      while (*source && n < count)
         destination[n++] = oneUTF32toUTF16(*source++);
   }
   destination[n] = 0;
   return n;
}

U32 convertUTF16toUTF8(const UTF16* source, UTF8* destination, U32 size)
{
   if (size == 0)
      return 0;
   // The loop asks for three free bytes whatever the character needs, so size 8 takes at most 5
   // ASCII characters, and a size below 4 receives only the terminator.
   U32 written = 0;
   if (source)
   {
      // Room for a whole character (3 bytes) and the terminator.
      while (*source && written + 3 < size)
      {
         U32 length;
         UTF32 c = oneUTF16toUTF32(source, &length);
         source += length;
         written += oneUTF32toUTF8(c, destination + written);
      }
   }
   destination[written] = 0;
   return written;
}

U32 convertUTF32toUTF8(const UTF32* source, UTF8* destination, U32 size)
{
   if (size == 0)
      return 0;
   U32 written = 0;
   if (source)
   {
      while (*source && written + 3 < size)
         written += oneUTF32toUTF8(*source++, destination + written);
   }
   destination[written] = 0;
   return written;
}

UTF16* convertUTF8toUTF16(const UTF8* source)
{
   if (!source)
      return nullptr;
   // Each decoded character consumes at least one byte, so the byte count bounds the number of
   // units and the temporary cannot cut the text.
   U32 length = U32(std::strlen(source));
   FrameScratch<UTF16> temp(length + 1);
   U32 n = convertUTF8toUTF16(source, temp, length + 1);
   return heapCopy<UTF16>(temp, n);
}

UTF32* convertUTF8toUTF32(const UTF8* source)
{
   if (!source)
      return nullptr;
   U32 length = U32(std::strlen(source));
   FrameScratch<UTF32> temp(length + 1);
   U32 n = convertUTF8toUTF32(source, temp, length + 1);
   return heapCopy<UTF32>(temp, n);
}

UTF32* convertUTF16toUTF32(const UTF16* source)
{
   if (!source)
      return nullptr;
   U32 length = utf16Length(source);
   FrameScratch<UTF32> temp(length + 1);
   // Passes length, not length + 1, because this overload puts the terminator after count units.
   U32 n = convertUTF16toUTF32(source, temp, length);
   return heapCopy<UTF32>(temp, n);
}

UTF16* convertUTF32toUTF16(const UTF32* source)
{
   if (!source)
      return nullptr;
   U32 length = utf32Length(source);
   FrameScratch<UTF16> temp(length + 1);
   U32 n = convertUTF32toUTF16(source, temp, length);
   return heapCopy<UTF16>(temp, n);
}

UTF8* convertUTF16toUTF8(const UTF16* source)
{
   if (!source)
      return nullptr;
   U32 size = utf8WorstCase(utf16Length(source));
   if (size == 0)
      return emptyHeapText<UTF8>();
   // With three bytes per unit plus one, the bounded overload's room check holds up to the last
   // character, so nothing is cut.
   FrameScratch<UTF8> temp(size);
   U32 n = convertUTF16toUTF8(source, temp, size);
   return heapCopy<UTF8>(temp, n);
}

UTF8* convertUTF32toUTF8(const UTF32* source)
{
   if (!source)
      return nullptr;
   U32 size = utf8WorstCase(utf32Length(source));
   if (size == 0)
      return emptyHeapText<UTF8>();
   FrameScratch<UTF8> temp(size);
   U32 n = convertUTF32toUTF8(source, temp, size);
   return heapCopy<UTF8>(temp, n);
}

U32 utf16Length(const UTF16* units)
{
   return terminatedLength(units);
}

U32 utf32Length(const UTF32* units)
{
   return terminatedLength(units);
}

U32 utf8PrefixLength(const UTF8* text, U32 maxBytes)
{
   if (!text)
      return 0;
   U32 n = 0;
   while (n < maxBytes && text[n])
      n++;
   // Reads text[n] even when n equals maxBytes, so text must be readable one byte past the limit.
   if (text[n] == 0)
      return n;
   // The cut splits a character when the first byte left out continues one:
   // then the whole character goes.
   if ((U8(text[n]) & 0xC0) != 0x80)
      return n;
   // Its lead byte lies at most three bytes back; stray continuation bytes
   // (no lead) are cut where they stand.
   for (U32 back = 1; back <= 3 && back <= n; back++)
   {
      // For "a" followed by E2 82 AC and maxBytes 3, text[3] is AC; one back is 82, two back is
      // the lead E2, so the result is 1.
      U8 c = U8(text[n - back]);
      if ((c & 0xC0) == 0xC0)
         return n - back;
      if ((c & 0xC0) != 0x80)
         break;
   }
   return n;
}

U32 copyUtf8Prefix(UTF8* buffer, U32 size, const UTF8* text)
{
   if (!buffer || size == 0)
      return 0;
   U32 n = utf8PrefixLength(text, size - 1);
   // A null text gives n = 0, which skips the copy but still terminates the buffer. memmove allows
   // text to overlap buffer.
   if (n)
      std::memmove(buffer, text, n);
   buffer[n] = 0;
   return n;
}

// --- Utf16Buffer ----------------------------------------------------------------

Utf16Buffer::Utf16Buffer()
{
   // Even an empty text needs its 0 unit, since length() subtracts 1 from the size and would wrap
   // on an empty vector.
   setUnits(nullptr, 0);
}

Utf16Buffer::Utf16Buffer(const Utf16Buffer& other)
{
   assignFrom(other);
}

Utf16Buffer::Utf16Buffer(const UTF16* units)
{
   assignUtf16(units);
}

Utf16Buffer::Utf16Buffer(const UTF8* text)
{
   assignUtf8(text);
}

Utf16Buffer& Utf16Buffer::operator=(const Utf16Buffer& other)
{
   assignFrom(other);
   return *this;
}

void Utf16Buffer::setUnits(const UTF16* units, U32 length)
{
   // The resize comes before the copy, so units must not point into this object's own array.
   mUnits.setSize(length + 1);
   if (length)
      std::memcpy(mUnits.address(), units, sizeof(UTF16) * length);
   mUnits[length] = 0;
}

void Utf16Buffer::assignUtf16(const UTF16* units)
{
   if (!units)
   {
      setUnits(nullptr, 0);
      return;
   }
   setUnits(units, utf16Length(units));
}

void Utf16Buffer::assignUtf8(const UTF8* text)
{
   if (!text || !*text)
   {
      setUnits(nullptr, 0);
      return;
   }
   U32 length = U32(std::strlen(text));
   // The unit count is known only after converting, so the text goes through a temporary before
   // the vector is sized.
   FrameScratch<UTF16> temp(length + 1);
   U32 n = convertUTF8toUTF16(text, temp, length + 1);
   setUnits(temp, n);
}

void Utf16Buffer::assignFrom(const Utf16Buffer& other)
{
   if (&other == this)
      return;
   mUnits = other.mUnits;
}

void Utf16Buffer::appendBuffer(const Utf16Buffer& other)
{
   insertAt(length(), other);
}

void Utf16Buffer::insertAt(U32 index, const Utf16Buffer& other)
{
   // Otherwise other's length and units would change while this text is resized and shifted.
   if (&other == this)
   {
      // Inserting a text into itself: work from a copy.
      Utf16Buffer copy(other);
      insertAt(index, copy);
      return;
   }
   U32 oldLength = length();
   U32 added = other.length();
   if (added == 0)
      return;
   if (index > oldLength)
      index = oldLength;
   mUnits.setSize(oldLength + added + 1);
   // The address is taken after setSize, which may move the array. Inserting "XY" at 1 into "abc"
   // moves 3 - 1 + 1 = 3 units from 1 to 3, then fills 1 and 2.
   UTF16* units = mUnits.address();
   // Move the tail (with the terminator) up, then copy the other text in.
   std::memmove(units + index + added, units + index, sizeof(UTF16) * (oldLength - index + 1));
   std::memcpy(units + index, other.getPtr(), sizeof(UTF16) * added);
}

void Utf16Buffer::copyRange(Utf16Buffer* out, U32 start, U32 count) const
{
   if (!out)
      return;
   // setUnits would resize the very array it copies from, so the range is built in a local buffer
   // first.
   if (out == this)
   {
      Utf16Buffer range;
      copyRange(&range, start, count);
      out->mUnits = range.mUnits;
      return;
   }
   U32 len = length();
   if (start >= len || count == 0)
   {
      out->setUnits(nullptr, 0);
      return;
   }
   // Compared by subtraction because start + count could wrap; start is below len here.
   if (count > len - start)
      count = len - start;
   out->setUnits(getPtr() + start, count);
}

void Utf16Buffer::extractRange(Utf16Buffer* out, U32 start, U32 count)
{
   // The range is taken before anything is removed, so out may be this object, which then ends up
   // holding just the range.
   Utf16Buffer range;
   copyRange(&range, start, count);
   U32 removed = range.length();
   if (removed)
   {
      U32 len = length();
      UTF16* units = mUnits.address();
      // Removing 2 units at 1 from "abcdef" moves 6 - 1 - 2 + 1 = 4 units down: d, e, f and the
      // terminator. Shrinking comes afterwards so that the tail is not lost.
      std::memmove(units + start, units + start + removed,
                   sizeof(UTF16) * (len - start - removed + 1));
      mUnits.setSize(len - removed + 1);
   }
   if (out)
      out->mUnits = range.mUnits;
}

UTF16 Utf16Buffer::charAt(U32 index) const
{
   return index < length() ? mUnits[index] : UTF16(0);
}

void Utf16Buffer::copyOutUtf8(UTF8* buffer, U32 size) const
{
   convertUTF16toUTF8(getPtr(), buffer, size);
}

void Utf16Buffer::copyOutUtf16(UTF16* buffer, U32 count) const
{
   if (count == 0)
      return;
   // size() includes the terminator, so a shorter text brings its own and the units between it and
   // the last one stay untouched. A longer text is cut by the final line: count 4 turns "abcdef"
   // into "abc".
   U32 n = count < mUnits.size() ? count : mUnits.size();
   std::memcpy(buffer, getPtr(), sizeof(UTF16) * n);
   buffer[count - 1] = 0;
}
