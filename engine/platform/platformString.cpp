// The engine's string routines over the C library. Formatting, scanning and
// number conversion run in the C locale whatever the process locale is, so a
// decimal point is always '.'.
#include "platform/platformString.h"

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{
   // One "C" locale object for the whole process, made on first use.
   locale_t cLocale()
   {
      static const locale_t sLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
      return sLocale;
   }

   // Switches the calling thread to the C locale for the life of the object.
   class CLocaleScope
   {
   public:
      CLocaleScope()
      {
         locale_t c = cLocale();
         if (c)
            mOld = uselocale(c);
      }
      ~CLocaleScope()
      {
         if (mOld)
            uselocale(mOld);
      }
      CLocaleScope(const CLocaleScope&) = delete;
      CLocaleScope& operator=(const CLocaleScope&) = delete;

   private:
      locale_t mOld = locale_t(0);
   };

   inline S32 foldLower(U8 c)
   {
      return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
   }

   inline S32 sign(S32 v)
   {
      return (v > 0) - (v < 0);
   }

   double toDouble(const char* text)
   {
      locale_t c = cLocale();
      return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
   }

   // The staging table of strScan's output pointers (main thread only).
   const U32 kScanSlots = 20;
   void* gScanSlots[kScanSlots];

   S32 scanStaged(const char* text, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      S32 result = std::vsscanf(text, format, args);
      va_end(args);
      return result;
   }

   const char* const kCharSetNames[] = {
      "ansi",    "symbol", "shiftjis", "hangeul",    "hangul",  "gb2312",     "chinesebig5",
      "oem",     "johab",  "hebrew",   "arabic",     "greek",   "turkish",    "vietnamese",
      "thai",    "easteurope", "russian", "mac",     "baltic",
   };
   static_assert(V_ARRAY_COUNT(kCharSetNames) == 19, "19 character-set names");
}

// --- Copying and joining -----------------------------------------------------

char* strCopy(char* dst, const char* src)
{
   return std::strcpy(dst, src);
}

char* strCopyN(char* dst, const char* src, std::size_t n)
{
   return std::strncpy(dst, src, n);
}

char* strAppend(char* dst, const char* src)
{
   return std::strcat(dst, src);
}

char* strAppendN(char* dst, const char* src, std::size_t n)
{
   return std::strncat(dst, src, n);
}

char* strJoinList(char* dst, std::size_t size, const char* first, ...)
{
   if (size == 0)
      return dst;
   std::size_t room = size - 1;
   char* out = dst;
   va_list args;
   va_start(args, first);
   for (const char* s = first; s != nullptr; s = va_arg(args, const char*))
   {
      while (room > 0 && *s)
      {
         *out++ = *s++;
         room--;
      }
   }
   va_end(args);
   *out = 0;
   return dst;
}

char* strDuplicate(const char* text, const char* file, U32 line)
{
   std::size_t len = std::strlen(text);
   char* copy = static_cast<char*>(memAlloc(len + 1, file, line));
   std::memcpy(copy, text, len + 1);
   return copy;
}

// --- Measuring, comparing and searching --------------------------------------

std::size_t strLength(const char* text)
{
   return std::strlen(text);
}

S32 strCompare(const char* a, const char* b)
{
   return sign(std::strcmp(a, b));
}

S32 strCompareNoCase(const char* a, const char* b)
{
   const U8* pa = reinterpret_cast<const U8*>(a);
   const U8* pb = reinterpret_cast<const U8*>(b);
   for (;; pa++, pb++)
   {
      // (Equal bytes are equal letters: folded only where they differ.)
      if (*pa == *pb)
      {
         if (*pa == 0)
            return 0;
         continue;
      }
      S32 ca = foldLower(*pa);
      S32 cb = foldLower(*pb);
      if (ca != cb || ca == 0)
         return ca - cb;
   }
}

S32 strCompareN(const char* a, const char* b, std::size_t n)
{
   return n == 0 ? 0 : sign(std::strncmp(a, b, n));
}

S32 strCompareNNoCase(const char* a, const char* b, std::size_t n)
{
   const U8* pa = reinterpret_cast<const U8*>(a);
   const U8* pb = reinterpret_cast<const U8*>(b);
   for (std::size_t i = 0; i < n; i++)
   {
      S32 ca = foldLower(pa[i]);
      S32 cb = foldLower(pb[i]);
      if (ca != cb || ca == 0)
         return sign(ca - cb);
   }
   return 0;
}

const char* strFindChar(const char* text, S32 c)
{
   return std::strchr(text, c);
}

char* strFindChar(char* text, S32 c)
{
   return std::strchr(text, c);
}

const char* strFindLastChar(const char* text, S32 c)
{
   return std::strrchr(text, c);
}

char* strFindLastChar(char* text, S32 c)
{
   return std::strrchr(text, c);
}

const char* strFind(const char* text, const char* pattern)
{
   return std::strstr(text, pattern);
}

char* strFind(char* text, const char* pattern)
{
   return std::strstr(text, pattern);
}

std::size_t strSpanNot(const char* text, const char* set)
{
   return std::strcspn(text, set);
}

char* strTokenize(char* text, const char* delimiters)
{
   thread_local char* tPosition = nullptr;
   // Continuing a scan that was never started has nothing to return.
   if (!text && !tPosition)
      return nullptr;
   return strtok_r(text, delimiters, &tPosition);
}

char* strToUpper(char* text)
{
   for (char* p = text; *p; p++)
      if (*p >= 'a' && *p <= 'z')
         *p = char(*p - ('a' - 'A'));
   return text;
}

char* strToLower(char* text)
{
   for (char* p = text; *p; p++)
      if (*p >= 'A' && *p <= 'Z')
         *p = char(*p + ('a' - 'A'));
   return text;
}

bool charIsAlpha(S32 c)
{
   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool charIsDigit(S32 c)
{
   return c >= '0' && c <= '9';
}

bool charIsAlnum(S32 c)
{
   return charIsAlpha(c) || charIsDigit(c);
}

bool charIsSpace(S32 c)
{
   return c == ' ' || (c >= '\t' && c <= '\r');
}

// --- Converting ---------------------------------------------------------------

S64 strToWhole(const char* text)
{
   char* digitsEnd = nullptr;
   const long long whole = std::strtoll(text, &digitsEnd, 10);
   // Digits alone (the common case), a hexadecimal "0x" text (stopped at
   // its "x": its leading 0) and a word ("Info", "nan": 0) read as strtoll
   // reads them. A number that goes on with a fraction or an exponent
   // reads as its value.
   const char next = *digitsEnd;
   if (next != '.' && next != 'e' && next != 'E')
      return S64(whole);
   char* end = nullptr;
   const F64 value = std::strtod(text, &end);
   if (end <= digitsEnd || value != value)
      return S64(whole);
   if (value >= 9223372036854775807.0)
      return S64(0x7FFFFFFFFFFFFFFFll);
   if (value <= -9223372036854775808.0)
      return S64(-0x7FFFFFFFFFFFFFFFll - 1);
   return S64(value);
}

S32 strToInt(const char* text)
{
   // Out-of-range numbers saturate rather than wrap.
   const S64 v = strToWhole(text);
   if (v > INT_MAX)
      return INT_MAX;
   if (v < INT_MIN)
      return INT_MIN;
   return S32(v);
}

F32 strToFloat(const char* text)
{
   double d = toDouble(text);
   // Narrowing a finite double beyond the float range is undefined in C++;
   // give the infinity the hardware conversion would.
   if (d > FLT_MAX)
      return HUGE_VALF;
   if (d < -FLT_MAX)
      return -HUGE_VALF;
   return F32(d);
}

bool strToBool(const char* text)
{
   if (strCompareNoCase(text, "true") == 0)
      return true;
   return toDouble(text) != 0.0;
}

// --- Formatting and scanning --------------------------------------------------

S32 strFormatV(char* buffer, std::size_t size, const char* format, va_list args)
{
   if (size == 0)
      return 0;
   S32 written;
   {
      CLocaleScope scope;
      written = std::vsnprintf(buffer, size, format, args);
   }
   if (written < 0)
   {
      buffer[0] = 0;
      return 0;
   }
   // A cut text reports what was stored, not what would have been.
   if (std::size_t(written) >= size)
      written = S32(size - 1);
   return written;
}

S32 strFormat(char* buffer, std::size_t size, const char* format, ...)
{
   va_list args;
   va_start(args, format);
   S32 written = strFormatV(buffer, size, format, args);
   va_end(args);
   return written;
}

S32 outputPrintf(const char* format, ...)
{
   va_list args;
   va_start(args, format);
   S32 written;
   {
      CLocaleScope scope;
      written = std::vprintf(format, args);
   }
   va_end(args);
   std::fflush(stdout);
   return written;
}

S32 strScan(const char* text, const char* format, ...)
{
   // Count the conversions: each '%' starts one; "%%" is a literal percent
   // sign and "%*" a conversion that assigns nothing and takes no pointer.
   U32 conversions = 0;
   for (const char* p = format; *p; p++)
   {
      if (*p != '%')
         continue;
      if (p[1] == '%')
      {
         p++;
         continue;
      }
      if (p[1] != '*')
         conversions++;
   }
   if (conversions == 0 || conversions > kScanSlots)
      return 0;

   va_list args;
   va_start(args, format);
   for (U32 i = 0; i < kScanSlots; i++)
      gScanSlots[i] = i < conversions ? va_arg(args, void*) : nullptr;
   va_end(args);

   S32 assigned;
   {
      CLocaleScope scope;
      void** s = gScanSlots;
      assigned = scanStaged(text, format, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9],
                            s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19]);
   }
   // An input failure before the first conversion assigned nothing.
   return assigned < 0 ? 0 : assigned;
}

void sortArray(void* base, std::size_t count, std::size_t elementSize,
               S32 (*compare)(const void*, const void*))
{
   if (count < 2 || elementSize == 0)
      return;
   std::qsort(base, count, elementSize, compare);
}

// --- Character sets -----------------------------------------------------------

const char* getCharSetName(S32 index)
{
   if (index >= 0 && index < S32(V_ARRAY_COUNT(kCharSetNames)))
      return kCharSetNames[index];
   AssertFatal(false, "getCharSetName - unknown charset! Update table in platformString!");
   return "";
}
