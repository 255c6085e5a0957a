// The texts of numbers as scripts see them: "%g" of a double written, and
// a text read as a double, with the common short cases done without the C
// library (the same results as snprintf and strtod). Shared by the script
// engine and the dynamic fields of objects, which keep a number beside its
// text (see DynamicFieldEntry).
#pragma once

#include "console/stringStack.h"
#include "platform/types.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdlib>

namespace ScriptExec
{
   // "%g" of the value into out (room for 32 characters); returns the
   // length.
   inline U32 formatFloatText(char* out, F64 value)
   {
      if (value > -1e6 && value < 1e6)
      {
         // "%g" writes integral values below a million as plain integers,
         S64 whole = S64(value);
         if (F64(whole) == value)
         {
            if (!(whole == 0 && std::signbit(value)))
               return ScriptStringStack::formatInt(out, whole);
         }
         // and a multiple of 1/64 of at most six significant digits as
         // its exact decimal (no exponent: it is at least 1/64).
         else if (std::fabs(value) * 64.0 == F64(S64(std::fabs(value) * 64.0)))
         {
            const F64 magnitude = std::fabs(value);
            const S64 integral = S64(magnitude);
            // The fraction in millionths (exact: a multiple of 15625).
            U32 fraction = U32((magnitude - F64(integral)) * 1e6);
            U32 fractionDigits = 6;
            while (fraction % 10 == 0)
            {
               fraction /= 10;
               fractionDigits--;
            }
            // Significant digits: the integral part's and the fraction's,
            // or the fraction's own without its leading zeros.
            U32 significant = integral > 0 ? fractionDigits : 0;
            for (U64 rest = integral > 0 ? U64(integral) : U64(fraction); rest > 0; rest /= 10)
               significant++;
            if (significant <= 6)
            {
               char* p = out;
               if (value < 0)
                  *p++ = '-';
               p += ScriptStringStack::formatInt(p, integral);
               *p++ = '.';
               for (U32 i = fractionDigits; i-- > 0;)
               {
                  p[i] = char('0' + fraction % 10);
                  fraction /= 10;
               }
               p += fractionDigits;
               *p = 0;
               return U32(p - out);
            }
         }
      }
      return U32(strFormat(out, 32, "%g", value));
   }

   // A plain decimal ([-]digits[.digits], at most 15 digits) read
   // directly: its value (the digits as an integer divided by a power of
   // ten: both exact, so the one rounding gives what strtod gives) and its
   // integral part (what strtoll gives). False for any other text.
   inline bool readPlainDecimal(const char* text, F64* value, S64* integral)
   {
      static const F64 powersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      const char* s = text;
      bool negative = false;
      if (*s == '-')
      {
         negative = true;
         s++;
      }
      U64 v = 0;
      U32 digits = 0, fractionDigits = 0;
      while (*s >= '0' && *s <= '9' && digits < 16)
      {
         v = v * 10 + U64(*s - '0');
         s++;
         digits++;
      }
      const U64 whole = v;
      if (*s == '.')
      {
         s++;
         while (*s >= '0' && *s <= '9' && digits < 16)
         {
            v = v * 10 + U64(*s - '0');
            s++;
            digits++;
            fractionDigits++;
         }
      }
      if (*s != 0 || digits == 0 || digits >= 16)
         return false;
      const F64 magnitude = F64(v) / powersOfTen[fractionDigits];
      *value = negative ? -magnitude : magnitude;
      *integral = negative ? -S64(whole) : S64(whole);
      return true;
   }

   // strtod of the text (plain decimals read directly).
   inline F64 textToFloat(const char* text)
   {
      F64 value;
      S64 integral;
      return readPlainDecimal(text, &value, &integral) ? value : std::strtod(text, nullptr);
   }

   // The decimal value of the text as the low 32 bits of the C conversion.
   inline U32 textToWord(const char* text)
   {
      return U32(std::strtol(text, nullptr, 10));
   }

   // A variable's integer view of its text: the C conversion (a number with
   // an exponent reads as its leading digits, "4.29497e+09" as 4), held at
   // the S32 limits. (Arguments the engine reads take the number's value
   // instead: strToInt.)
   inline S32 textToInt(const char* text)
   {
      const long long v = std::strtoll(text, nullptr, 10);
      return S32(v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? -2147483647 - 1 : v));
   }

   // Whether "%g" of the value is a plain decimal that formatFloatText
   // writes itself (an integral value under a million, or a multiple of
   // 1/64 of at most six significant digits): such a text reads back as
   // exactly the value, and as its integral part truncated toward zero
   // through the integer reading (textToWord).
   inline bool hasPlainText(F64 value)
   {
      if (!(value > -1e6 && value < 1e6))
         return false;
      const F64 scaled = std::fabs(value) * 64.0;
      const S64 units = S64(scaled);
      if (F64(units) != scaled || (units == 0 && std::signbit(value)))
         return false;
      // Digits after the point: 6 for an odd number of 64ths, one fewer
      // for each factor of two (none for an integral value).
      U32 fractionDigits = 0;
      if (units & 63)
         fractionDigits = 6 - U32(__builtin_ctzll(U64(units)));
      static const S64 limits[7] = {1000000, 100000, 10000, 1000, 100, 10, 1};
      return (units >> 6) < limits[fractionDigits];
   }
}
