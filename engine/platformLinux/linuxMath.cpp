// Math start-up: fills the MathOps table by the processor's features, and
// the script function that runs it again with chosen extensions.
#include "console/console.h"
#include "math/mMathFn.h"
#include "platform/platformCPU.h"
#include "platform/platformString.h"

void Math::init(U32 requested)
{
   // A feature is never installed on a processor that lacks it.
   U32 features = gProcessorInfo.properties;
   if (requested != 0)
      features &= requested;

   Con::print("Math Init:");
   Con::print("   Installing Standard C extensions");
   installMathC(gMathOps);

   Con::print("   Installing Assembly extensions");
   installMathAsm(gMathOps);

   if (features & ExtFPU)
      Con::print("   Installing FPU extensions");

   // 3DNow! is only considered together with MMX.
   if (features & ExtMMX)
   {
      Con::print("   Installing MMX extensions");
      if (features & Ext3DNow)
      {
         Con::print("   Installing 3DNow extensions");
         installMath3DNow(gMathOps);
      }
   }

   // SSE wins over 3DNow! when both are present.
   if (features & ExtSSE)
   {
      Con::print("   Installing SSE extensions");
      installMathSSE(gMathOps);
   }

   Con::print("%s", "");
}

ConsoleFunction(mathInit, void, 1, 10,
                "( ... )Install the math library with specified extensions.\n\n"
                "Possible parameters are:\n"
                "    - 'DETECT' Autodetect math lib settings.\n"
                "    - 'C' Enable the C math routines. C routines are always enabled.\n"
                "    - 'FPU' Enable floating point unit routines.\n"
                "    - 'MMX' Enable MMX math routines.\n"
                "    - '3DNOW' Enable 3dNow! math routines.\n"
                "    - 'SSE' Enable SSE math routines.")
{
   if (argc == 1)
   {
      Math::init(0);
      return;
   }

   U32 properties = Math::ExtC;
   for (S32 i = 1; i < argc; i++)
   {
      const char* word = argv[i];
      if (strCompareNoCase(word, "DETECT") == 0)
      {
         Math::init(0);
         return;
      }
      if (strCompareNoCase(word, "C") == 0)
         properties |= Math::ExtC;
      else if (strCompareNoCase(word, "FPU") == 0)
         properties |= Math::ExtFPU;
      else if (strCompareNoCase(word, "MMX") == 0)
         properties |= Math::ExtMMX;
      else if (strCompareNoCase(word, "3DNOW") == 0)
         properties |= Math::Ext3DNow;
      else if (strCompareNoCase(word, "SSE") == 0)
         properties |= Math::ExtSSE;
      else
         Con::print("Error: MathInit(): ignoring unknown math extension '%s'", word);
   }
   Math::init(properties);
}
