// Conversions between UTF-8, UTF-16 and UTF-32, and Utf16Buffer, the
// terminated UTF-16 text the edit controls work on. The engine's text stays in
// the Basic Multilingual Plane: code points above U+FFFF, surrogate code points
// and malformed sequences all become U+FFFD.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

static const UTF32 kReplacementChar = 0xFFFD;

// --- Single characters ---------------------------------------------------------
// Each is also a profiler block of its own name.

// Decodes one character; length (optional) receives the units consumed. A
// terminator inside a sequence ends it (U+FFFD, length 1), so decoding never
// reads past a terminator.
UTF32 oneUTF8toUTF32(const UTF8* text, U32* length = nullptr);
UTF32 oneUTF16toUTF32(const UTF16* units, U32* length = nullptr);
// Writes 1 to 3 bytes (no terminator); returns the count.
U32 oneUTF32toUTF8(UTF32 codePoint, UTF8* buffer);
UTF16 oneUTF32toUTF16(UTF32 codePoint);
bool isAboveBMP(UTF32 codePoint);

// --- Strings --------------------------------------------------------------------
// Each returns the units or bytes written before the terminator, and always
// terminates (except into a destination of size 0, which receives nothing).

// The destination holds count units: at most count - 1 characters.
U32 convertUTF8toUTF16(const UTF8* source, UTF16* destination, U32 count);
U32 convertUTF8toUTF32(const UTF8* source, UTF32* destination, U32 count);
// At most count characters, then the terminator: the destination holds
// count + 1 units.
U32 convertUTF16toUTF32(const UTF16* source, UTF32* destination, U32 count);
U32 convertUTF32toUTF16(const UTF32* source, UTF16* destination, U32 count);
// Whole characters only, at most size - 1 bytes.
U32 convertUTF16toUTF8(const UTF16* source, UTF8* destination, U32 size);
U32 convertUTF32toUTF8(const UTF32* source, UTF8* destination, U32 size);

// Allocating forms: a new buffer holding exactly the result and its
// terminator, which the caller releases with V_FREE. Null for a null source.
UTF16* convertUTF8toUTF16(const UTF8* source);
UTF32* convertUTF8toUTF32(const UTF8* source);
UTF32* convertUTF16toUTF32(const UTF16* source);
UTF16* convertUTF32toUTF16(const UTF32* source);
UTF8* convertUTF16toUTF8(const UTF16* source);
UTF8* convertUTF32toUTF8(const UTF32* source);

// Units before the terminator.
U32 utf16Length(const UTF16* units);
U32 utf32Length(const UTF32* units);
// Bytes of the longest start of text that is at most maxBytes long and does
// not end inside a multi-byte character.
U32 utf8PrefixLength(const UTF8* text, U32 maxBytes);
// Copies that start of text into buffer (size bytes, always terminated: at
// most size - 1 bytes of text); the bytes copied.
U32 copyUtf8Prefix(UTF8* buffer, U32 size, const UTF8* text);

// --- Utf16Buffer ----------------------------------------------------------------

// A terminated UTF-16 text. The unit array always ends with the 0 unit, so
// the length is the unit count - 1. Ranges that reach past the text are cut
// at its end.
class Utf16Buffer
{
public:
   Utf16Buffer();
   Utf16Buffer(const Utf16Buffer& other);
   explicit Utf16Buffer(const UTF16* units);
   explicit Utf16Buffer(const UTF8* text);
   Utf16Buffer& operator=(const Utf16Buffer& other);

   void assignUtf16(const UTF16* units);
   // Null or empty gives the empty text.
   void assignUtf8(const UTF8* text);
   void assignFrom(const Utf16Buffer& other);

   void appendBuffer(const Utf16Buffer& other);
   // At or past the end, appends.
   void insertAt(U32 index, const Utf16Buffer& other);
   // out receives units start .. start + count - 1 (empty when start is at or
   // past the end, or count is 0).
   void copyRange(Utf16Buffer* out, U32 start, U32 count) const;
   // As copyRange, and the units are removed from this text.
   void extractRange(Utf16Buffer* out, U32 start, U32 count);

   // The unit at index; 0 at or past the end.
   UTF16 charAt(U32 index) const;
   U32 length() const { return mUnits.size() - 1; }
   const UTF16* getPtr() const { return mUnits.address(); }

   // Converted through convertUTF16toUTF8 into size bytes.
   void copyOutUtf8(UTF8* buffer, U32 size) const;
   // Copies the units into a buffer of count units, the last one set to 0.
   void copyOutUtf16(UTF16* buffer, U32 count) const;

private:
   void setUnits(const UTF16* units, U32 length);

   Vector<UTF16> mUnits;
};
