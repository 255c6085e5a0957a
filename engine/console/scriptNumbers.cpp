#include "console/scriptNumbers.h"

#include "console/console.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
   bool isBlank(char c)
   {
      return c == ' ' || c == '\t' || c == '\n' || c == '\r';
   }

   // The unit at index of text copied into out (cut to its size); false
   // when the text has fewer units.
   bool copyUnit(const char* text, U32 index, char* out, U32 size)
   {
      const char* p = text ? text : "";
      for (;;)
      {
         while (*p && isBlank(*p))
            p++;
         if (!*p)
            return false;
         const char* start = p;
         while (*p && !isBlank(*p))
            p++;
         if (index-- == 0)
         {
            U32 length = U32(p - start);
            if (length >= size)
               length = size - 1;
            std::memcpy(out, start, length);
            out[length] = 0;
            return true;
         }
      }
   }

   // The value of a text as a number; false when it starts with none.
   bool readNumber(const char* text, F64& value)
   {
      const char* s = text ? text : "";
      char* end = nullptr;
      value = std::strtod(s, &end);
      return end != s;
   }

   // An integer as strToWhole reads it (the number's value toward zero, or
   // 0 for a name), within lo..hi: the value checked is the value applied.
   // A number past the bounds is refused, and so is a text that is NaN or
   // an infinity whole; a name that merely starts like one ("Info") reads
   // as 0, as it always did.
   bool readWhole(const char* text, F64 lo, F64 hi, long long& whole)
   {
      const char* s = text ? text : "";
      while (isBlank(*s))
         s++;
      const char* digits = (*s == '-' || *s == '+') ? s + 1 : s;
      F64 value = 0.0;
      if ((*digits >= '0' && *digits <= '9') || *digits == '.')
      {
         if (readNumber(s, value) && !(value >= lo && value <= hi))
            return false;
      }
      else
      {
         char* end = nullptr;
         value = std::strtod(s, &end);
         while (end && isBlank(*end))
            end++;
         if (end != s && end && *end == 0 && !std::isfinite(value))
            return false;
      }
      whole = strToWhole(s);
      return F64(whole) >= lo && F64(whole) <= hi;
   }
}

namespace
{
   // Constant-initialised, so types registered during any file's static
   // start-up find it ready.
   constexpr S32 kMaxTypeIds = 1024;
   U8 gTypeKinds[kMaxTypeIds] = {};
}

void ScriptNumbers::setTypeKind(S32 typeId, Kind kind)
{
   if (typeId >= 0 && typeId < kMaxTypeIds)
      gTypeKinds[typeId] = U8(kind);
}

ScriptNumbers::Kind ScriptNumbers::typeKind(S32 typeId)
{
   return typeId >= 0 && typeId < kMaxTypeIds ? Kind(gTypeKinds[typeId]) : AnyText;
}

ScriptNumbers::ScriptNumbers(const char* where) : mWhere(where) {}

ScriptNumbers::ScriptNumbers(const char* className, const char** argv)
   : mClassName(className), mMethod(argv ? argv[0] : "")
{
}

bool ScriptNumbers::readFloat(const char* text, F32& out)
{
   F64 value = 0.0;
   if (!readNumber(text, value))
   {
      // A text without a number reads as 0, as it always did.
      out = 0.0f;
      return true;
   }
   if (!std::isfinite(value) || value > FLT_MAX || value < -FLT_MAX)
      return false;
   out = F32(value);
   return true;
}

bool ScriptNumbers::readInt(const char* text, S32& out)
{
   long long whole = 0;
   if (!readWhole(text, INT_MIN, INT_MAX, whole))
      return false;
   out = S32(whole);
   return true;
}

bool ScriptNumbers::textFits(Kind kind, const char* text)
{
   if (kind == AnyText || !text)
      return true;
   char unitText[128];
   for (U32 i = 0; copyUnit(text, i, unitText, sizeof(unitText)); i++)
   {
      F32 f;
      S32 n;
      if (kind == Floats ? !readFloat(unitText, f) : !readInt(unitText, n))
         return false;
   }
   return true;
}

namespace
{
   const char* reason(bool outOfRange)
   {
      return outOfRange ? "out of range" : "infinite or NaN";
   }
}

void ScriptNumbers::printRefusal(const char* where, bool outOfRange)
{
   Con::error("%s - Invalid value (%s)!", where, reason(outOfRange));
}

void ScriptNumbers::printRefusal(const char* className, const char* name, bool method, bool outOfRange)
{
   Con::error("%s::%s%s - Invalid value (%s)!", className, name, method ? "()" : "", reason(outOfRange));
}

void ScriptNumbers::fail(bool outOfRange)
{
   if (mRefused)
      return;
   mRefused = true;
   if (mWhere)
      printRefusal(mWhere, outOfRange);
   else
      printRefusal(mClassName ? mClassName : "", mMethod ? mMethod : "", true, outOfRange);
}

bool ScriptNumbers::refuse()
{
   fail();
   return false;
}

F32 ScriptNumbers::f32(const char* text)
{
   F32 value = 0.0f;
   if (!readFloat(text, value))
   {
      fail();
      return 0.0f;
   }
   return value;
}

F32 ScriptNumbers::f32(S32 argc, const char** argv, S32 index, F32 fallback)
{
   return index < argc ? f32(argv[index]) : fallback;
}

S32 ScriptNumbers::s32(const char* text)
{
   S32 value = 0;
   if (!readInt(text, value))
   {
      // A number past an int is out of range; NaN and the infinities are
      // no numbers at all.
      F32 asFloat = 0.0f;
      fail(readFloat(text, asFloat));
      return 0;
   }
   return value;
}

S32 ScriptNumbers::s32Unit(const char* text, U32 index)
{
   char unitText[128];
   if (!copyUnit(text, index, unitText, sizeof(unitText)))
      return 0;
   return s32(unitText);
}

S32 ScriptNumbers::port(const char* text, bool offAllowed)
{
   U16 port = 0;
   if (Sockets::readPort(text, &port))
      return port;
   long long whole = 0;
   if (offAllowed && readWhole(text, -1.0, -1.0, whole))
      return -1;
   if (!mRefused)
   {
      mRefused = true;
      const char* shown = text ? text : "";
      if (mWhere)
         Con::error("%s - Invalid port (%.40s)!", mWhere, shown);
      else
         Con::error("%s::%s() - Invalid port (%.40s)!", mClassName ? mClassName : "", mMethod ? mMethod : "", shown);
   }
   return 0;
}

U32 ScriptNumbers::mask(const char* text)
{
   long long whole = 0;
   if (!readWhole(text, INT_MIN, UINT_MAX, whole))
   {
      F32 asFloat = 0.0f;
      fail(readFloat(text, asFloat));
      return 0;
   }
   return U32(whole);
}

F32 ScriptNumbers::unit(const char* text, U32 index)
{
   char unitText[128];
   if (!copyUnit(text, index, unitText, sizeof(unitText)))
      return 0.0f;
   return f32(unitText);
}

bool ScriptNumbers::floats(const char* text)
{
   // Only units that are numbers whole: a name or a text that merely
   // starts like one ("Infantry") is no number.
   char unitText[128];
   for (U32 i = 0; copyUnit(text, i, unitText, sizeof(unitText)); i++)
   {
      char* end = nullptr;
      const F64 value = std::strtod(unitText, &end);
      if (end != unitText && *end == 0 && (!std::isfinite(value) || value > FLT_MAX || value < -FLT_MAX))
      {
         fail();
         return false;
      }
   }
   return true;
}

bool ScriptNumbers::integers(const char* text)
{
   if (textFits(Integers, text))
      return true;
   fail(textFits(Floats, text));
   return false;
}

bool ScriptNumbers::intArguments(S32 argc, const char** argv, std::initializer_list<S32> indices)
{
   for (S32 index : indices)
      if (index < argc)
      {
         s32(argv[index]);
         if (!ok())
            return false;
      }
   return true;
}

bool ScriptNumbers::floatArguments(S32 argc, const char** argv, S32 first)
{
   for (S32 i = first; i < argc; i++)
      if (!floats(argv[i]))
         return false;
   return true;
}

U32 ScriptNumbers::scanInts(const char* where, const char* text, S32* out, U32 most)
{
   const char* p = text ? text : "";
   U32 count = 0;
   while (count < most)
   {
      while (isBlank(*p))
         p++;
      if (!*p)
         break;
      char* end = nullptr;
      std::strtod(p, &end);
      if (end == p)
      {
         Con::error("%s - \"%.40s\" is no number; %u of the numbers in \"%.80s\" are read", where, p, count,
                    text ? text : "");
         break;
      }
      out[count++] = strToInt(p);
      p = end;
      if (*p && !isBlank(*p))
      {
         Con::error("%s - \"%.40s\" is no number; %u of the numbers in \"%.80s\" are read", where, p, count,
                    text ? text : "");
         break;
      }
   }
   return count;
}
