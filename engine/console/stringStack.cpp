/*
 * Keeps the interpreter's current string at buffer + start with the saved ones below it, converts
 * it to and from numbers, and grows the storage on demand. Setters write at start and record len;
 * the header's advance and push calls save start, and rewind, rewindTerminate and compare pop it
 * again. Text handed to the string setters must pass fitsText before it is copied. Natives get
 * room through resultBuffer and scratchBuffer, which the Con functions reach on the shared
 * gStringStack. Growth may move the storage, so offsets survive it while raw pointers may not.
 */
#include "console/stringStack.h"

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdlib>
#include <cstring>

ScriptStringStack gStringStack;

namespace
{
   const char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";
}

namespace
{
   // The digits of v, written backwards from end (two per step); returns
   // where they start.
   template <class T>
   char* writeDigits(char* end, T v)
   {
      // With v = 12345 the loop writes 45, then 23, and leaves 1 for the last step. A rest of 10
      // or more takes one final pair, so no leading zero appears, and v = 0 still yields one
      // digit.
      char* q = end;
      while (v >= 100)
      {
         const U32 pair = U32(v % 100);
         v /= 100;
         q -= 2;
         std::memcpy(q, kDigitPairs + pair * 2, 2);
      }
      if (v >= 10)
      {
         q -= 2;
         std::memcpy(q, kDigitPairs + v * 2, 2);
      }
      else
         *--q = char('0' + v);
      return q;
   }
}

U32 ScriptStringStack::formatInt(char* out, S64 value)
{
   // Negating in unsigned arithmetic keeps the lowest S64 well defined: it becomes 2^63, whose 19
   // digits with sign and terminator fill 21 bytes.
   U64 v = value < 0 ? U64(0) - U64(value) : U64(value);
   char* p = out;
   if (value < 0)
      *p++ = '-';
   // The digit count must be known first, because writeDigits fills backwards and the text has to
   // begin exactly at p. For -4567 digits is 4 and the returned length 5.
   U32 digits = 1;
   if (v <= 0xFFFFFFFFu)
   {
      // The common case, in 32-bit arithmetic; small numbers are the most
      // common.
      const U32 w = U32(v);
      digits = w < 10          ? 1
               : w < 100       ? 2
               : w < 1000      ? 3
               : w < 10000     ? 4
               : w < 100000    ? 5
               : w < 1000000   ? 6
               : w < 10000000  ? 7
               : w < 100000000 ? 8
               : w < 1000000000 ? 9
                                : 10;
      p[digits] = 0;
      writeDigits(p + digits, w);
   }
   else
   {
      for (U64 rest = v; rest >= 10; rest /= 10)
         digits++;
      p[digits] = 0;
      writeDigits(p + digits, v);
   }
   return U32(p + digits - out);
}

ScriptStringStack::ScriptStringStack()
{
   bufferSize = InitialBufferSize;
   buffer = static_cast<char*>(V_ALLOC(bufferSize));
   buffer[0] = 0;
   argBufferSize = InitialArgBufferSize;
   argBuffer = static_cast<char*>(V_ALLOC(argBufferSize));
   argBuffer[0] = 0;
   startStackCapacity = InitialDepth;
   startStack = static_cast<U32*>(V_ALLOC(sizeof(U32) * startStackCapacity));
   startNumbers = static_cast<F64*>(V_ALLOC(sizeof(F64) * startStackCapacity));
   startUnwritten = static_cast<U8*>(V_ALLOC(startStackCapacity));
   frameCapacity = InitialDepth;
   frameOffsets = static_cast<U32*>(V_ALLOC(sizeof(U32) * frameCapacity));
   // The bound is inclusive because argv holds the name as well as MaxArgs arguments.
   for (U32 i = 0; i <= MaxArgs; i++)
      argv[i] = "";
}

ScriptStringStack::~ScriptStringStack()
{
   V_FREE(oversize);
   V_FREE(buffer);
   V_FREE(argBuffer);
   V_FREE(startStack);
   V_FREE(startNumbers);
   V_FREE(startUnwritten);
   V_FREE(frameOffsets);
}

S32 ScriptStringStack::smMaxTextBytes = ScriptStringStack::DefaultMaxTextBytes;

U32 ScriptStringStack::maxTextBytes()
{
   // The sign is tested before the cast, since a negative value cast to U32 would look huge and
   // select the upper bound. A setting of 1000 is raised to 65536.
   if (smMaxTextBytes <= 0)
      return DefaultMaxTextBytes;
   if (U32(smMaxTextBytes) < LeastMaxTextBytes)
      return LeastMaxTextBytes;
   return U32(smMaxTextBytes) > MostMaxTextBytes ? U32(MostMaxTextBytes) : U32(smMaxTextBytes);
}

bool ScriptStringStack::fitsText(std::size_t size, std::size_t length)
{
   const U32 most = maxTextBytes();
   if (size <= most)
      return true;
   Con::errorOfType(ConsoleTypeScript,
                    "Script text - a text of %llu bytes would take the interpreter's texts past %u bytes "
                    "($pref::Script::maxTextBytes); it is left out.",
                    static_cast<unsigned long long>(length), most);
   return false;
}

char* ScriptStringStack::oversizeBuffer(std::size_t size)
{
   // A pointer from an earlier request is dead after this call, and none of its contents carry
   // over.
   V_FREE(oversize);
   oversize = static_cast<char*>(V_ALLOC(size));
   return oversize;
}

void ScriptStringStack::validateBufferSize(U32 size)
{
   if (size <= bufferSize)
      return;
   // A request for 10241 bytes allocates 12289, so short appends that follow need no new
   // allocation.
   bufferSize = size + GrowthSlack;
   buffer = static_cast<char*>(V_REALLOC(buffer, bufferSize));
}

void ScriptStringStack::validateArgBufferSize(U32 size)
{
   if (size <= argBufferSize)
      return;
   argBufferSize = size + GrowthSlack;
   argBuffer = static_cast<char*>(V_REALLOC(argBuffer, argBufferSize));
}

void ScriptStringStack::growStartStack()
{
   // The three arrays share one index and one capacity, so they must grow together.
   startStackCapacity *= 2;
   startStack = static_cast<U32*>(V_REALLOC(startStack, sizeof(U32) * startStackCapacity));
   startNumbers = static_cast<F64*>(V_REALLOC(startNumbers, sizeof(F64) * startStackCapacity));
   startUnwritten = static_cast<U8*>(V_REALLOC(startUnwritten, startStackCapacity));
}

void ScriptStringStack::growFrameOffsets()
{
   frameCapacity *= 2;
   frameOffsets = static_cast<U32*>(V_REALLOC(frameOffsets, sizeof(U32) * frameCapacity));
}

void ScriptStringStack::setStringValue(const char* text)
{
   if (!text)
      text = "";
   // The full length is checked before the narrowed copy is used, so a text too long for 32 bits
   // cannot slip through as a short one.
   const std::size_t fullLength = std::strlen(text);
   U32 length = U32(fullLength);
   if (!fitsText(std::size_t(start) + fullLength + 2, fullLength))
   {
      // A refused text may be the oversize block itself. It is released here, and text must then
      // be pointed elsewhere before the copy below.
      if (text == oversize)
      {
         V_FREE(oversize);
         oversize = nullptr;
      }
      text = "";
      length = 0;
   }
   // The text may lie in this very buffer (a native result written in place,
   // a variable read into the result space): remember its offset across a
   // growth and move rather than copy.
   if (text >= buffer && text < buffer + bufferSize)
   {
      U32 offset = U32(text - buffer);
      validateBufferSize(start + length + 2);
      std::memmove(buffer + start, buffer + offset, length + 1);
   }
   else
   {
      validateBufferSize(start + length + 2);
      std::memcpy(buffer + start, text, length + 1);
   }
   len = length;
}

void ScriptStringStack::setStringValueN(const char* text, U32 length)
{
   if (!fitsText(std::size_t(start) + length + 2, length))
   {
      text = "";
      length = 0;
   }
   if (text >= buffer && text < buffer + bufferSize)
   {
      U32 offset = U32(text - buffer);
      validateBufferSize(start + length + 2);
      std::memmove(buffer + start, buffer + offset, length);
   }
   else
   {
      validateBufferSize(start + length + 2);
      std::memcpy(buffer + start, text, length);
   }
   // Written after the move, because this position may lie inside the source when a piece of the
   // buffer's own text is taken.
   buffer[start + length] = 0;
   len = length;
}

void ScriptStringStack::setIntValue(S32 value)
{
   validateBufferSize(start + 32);
   len = U32(strFormat(buffer + start, 32, "%d", value));
}

void ScriptStringStack::setFloatValue(F64 value)
{
   validateBufferSize(start + 32);
   len = U32(strFormat(buffer + start, 32, "%g", value));
}

S64 ScriptStringStack::getIntValue() const
{
   // Parsing stops at the first character that does not fit: "12abc" gives 12, and text without
   // leading digits gives 0.
   return std::strtoll(buffer + start, nullptr, 10);
}

F64 ScriptStringStack::getFloatValue() const
{
   return std::strtod(buffer + start, nullptr);
}

InternedString ScriptStringStack::getInternedValue() const
{
   return gStringTable->intern(buffer + start);
}

void ScriptStringStack::rewind()
{
   // After advance() the two strings touch, so returning to the saved start joins them: "ab" and
   // "cd" become "abcd". Only offsets are saved, hence the recount.
   start = popStart();
   len = U32(std::strlen(buffer + start));
}

void ScriptStringStack::rewindTerminate()
{
   // Cutting at the current start, before the pop changes it, drops the current string and leaves
   // just the saved one.
   buffer[start] = 0;
   start = popStart();
   len = U32(std::strlen(buffer + start));
}

U32 ScriptStringStack::compare()
{
   // Both strings must be terminated separately, as push() leaves them; after advance() the saved
   // one would run on into the current one.
   U32 oldStart = start;
   start = popStart();
   U32 equal = strCompareNoCase(buffer + start, buffer + oldStart) == 0 ? 1 : 0;
   len = 0;
   buffer[start] = 0;
   return equal;
}

char* ScriptStringStack::resultBuffer(U32 size)
{
   // Up to 512 bytes fit between start and the call's first argument; a longer result written in
   // place would overwrite arguments the native may still be reading.
   if (size > ResultSpace)
   {
      // A result past the bound is written where the native wants it and
      // refused when it becomes the current string.
      if (size > maxTextBytes())
         return oversizeBuffer(size);
      validateArgBufferSize(size);
      return argBuffer;
   }
   validateBufferSize(start + size);
   return buffer + start;
}

char* ScriptStringStack::scratchBuffer(U32 size)
{
   if (std::size_t(start) + functionOffset + size > maxTextBytes())
      return oversizeBuffer(size);
   validateBufferSize(start + functionOffset + size);
   char* result = buffer + start + functionOffset;
   // Successive requests get separate room until resetFunctionOffset: two of 32 bytes start at
   // offsets 0 and 32. An oversize request leaves the offset alone.
   functionOffset += size;
   return result;
}

void ScriptStringStack::takeInPlaceResult()
{
   // The native must have terminated its text, as the length comes from the NUL.
   len = U32(std::strlen(buffer + start));
}

namespace Con
{
   char* resultBuffer(U32 size)
   {
      return gStringStack.resultBuffer(size);
   }

   char* scratchBuffer(U32 size)
   {
      return gStringStack.scratchBuffer(size);
   }

   const char* intResult(S32 value)
   {
      char* out = gStringStack.scratchBuffer(32);
      strFormat(out, 32, "%d", value);
      return out;
   }

   const char* floatResult(F32 value)
   {
      // Taking scratch room lets several number texts coexist within one call.
      char* out = gStringStack.scratchBuffer(32);
      strFormat(out, 32, "%g", value);
      return out;
   }
}
