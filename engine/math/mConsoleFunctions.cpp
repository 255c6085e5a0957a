// Scalar math and the polynomial solvers as script functions
// ("GeneralMath").
#include "console/console.h"
#include "math/mMathFn.h"
#include "math/mSolver.h"
#include "platform/platformString.h"

#include <cmath>

namespace
{
   // A whole float as an int: values beyond the int range are held at its
   // ends and NaN gives 0, instead of an undefined conversion.
   S32 wholeToInt(F64 v)
   {
      // NaN is the one value that differs from itself. It has to be caught first, since it fails
      // both range tests below and would reach the cast.
      if (!(v == v))
         return 0;
      // Both limits are exact as doubles, so the comparison itself does not round: 3000000000
      // gives 2147483647.
      if (v >= 2147483647.0)
         return S32_MAX_VALUE;
      // Written as a subtraction because the lowest int has no positive counterpart that could be
      // negated.
      if (v <= -2147483648.0)
         return -S32_MAX_VALUE - 1;
      // The cast drops the fraction toward zero, so the callers apply floor or ceil before they
      // come here.
      return S32(v);
   }
}

ConsoleFunctionGroupBegin(GeneralMath, "General math functions. Use these whenever possible, as they'll run much faster than script equivalents.");

// Root positions beyond the count are printed as 0.

ConsoleFunction(mSolveQuadratic, const char*, 4, 4,
                "(float a, float b, float c)Solve a quadratic equation of form a*x^2 + b*x + c = 0.\n\n"
                "@returns A triple, contanining: sol x0 x1. sol is the number of solutions (being 0, 1, or 2), "
                "and x0 and x1 are the solutions, if any. Unused x's are undefined.")
{
   // Zeroed before the solve, so that a slot the solver leaves unwritten still prints as a defined
   // number.
   F32 roots[2] = {0.0f, 0.0f};
   U32 count = gSolveQuadratic(strToFloat(argv[1]), strToFloat(argv[2]), strToFloat(argv[3]), roots);
   // The text goes into a console buffer because the pointer is still used after this function has
   // returned; a local array would be gone by then.
   char* out = Con::resultBuffer(256);
   // The count is cast to match %d. %g keeps six significant digits, so a script gets a rounded
   // root: one third arrives as 0.333333.
   strFormat(out, 256, "%d %g %g", S32(count), roots[0], roots[1]);
   return out;
}

ConsoleFunction(mSolveCubic, const char*, 5, 5,
                "(float a, float b, float c, float d)Solve a cubic equation of form a*x^3 + b*x^2 + c*x + d = 0.\n\n"
                "@returns A 4-tuple, contanining: sol x0 x1 x2. sol is the number of solutions (being 0, 1, 2, or 3), "
                "and x0, x1, x2 are the solutions, if any. Unused x's are undefined.")
{
   F32 roots[3] = {0.0f, 0.0f, 0.0f};
   // Coefficients are passed from the highest power down, in the order the script gives them.
   U32 count = gSolveCubic(strToFloat(argv[1]), strToFloat(argv[2]), strToFloat(argv[3]),
                           strToFloat(argv[4]), roots);
   char* out = Con::resultBuffer(256);
   strFormat(out, 256, "%d %g %g %g", S32(count), roots[0], roots[1], roots[2]);
   return out;
}

ConsoleFunction(mSolveQuartic, const char*, 6, 6,
                "(float a, float b, float c, float d, float e)Solve a quartic equation of form a*x^4 + b*x^3 + c*x^2 + d*x + e = 0.\n\n"
                "@returns A 5-tuple, contanining: sol x0 x1 x2 x3. sol is the number of solutions (ranging from 0-4), "
                "and x0, x1, x2 and x3 are the solutions, if any. Unused x's are undefined.")
{
   F32 roots[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   U32 count = gSolveQuartic(strToFloat(argv[1]), strToFloat(argv[2]), strToFloat(argv[3]),
                             strToFloat(argv[4]), strToFloat(argv[5]), roots);
   char* out = Con::resultBuffer(256);
   // The count comes first, so a script can tell a real root of 0 from an unused position. A float
   // takes at most 12 characters with %g, so five fields stay far below 256.
   strFormat(out, 256, "%d %g %g %g %g", S32(count), roots[0], roots[1], roots[2], roots[3]);
   return out;
}

// Floor comes before the conversion so that negative values go down: -2.5 gives -3, where a bare
// cast would give -2.
ConsoleFunction(mFloor, S32, 2, 2, "(float v) Round v down to the nearest whole number.")
{
   return wholeToInt(std::floor(strToFloat(argv[1])));
}

// Goes toward positive infinity: 2.1 gives 3 and -2.5 gives -2.
ConsoleFunction(mCeil, S32, 2, 2, "(float v) Round v up to the nearest whole number.")
{
   return wholeToInt(std::ceil(strToFloat(argv[1])));
}

ConsoleFunction(mFloatLength, const char*, 3, 3,
                "(float v, int numDecimals)Return a string containing v formatted with the specified number of decimal places.")
{
   S32 decimals = strToInt(argv[2]);
   // A number outside 0 to 9 is not moved to the nearer end: -1 gives nine decimals, just as 12
   // does. This also keeps the count to one digit, which the small format buffer relies on.
   if (decimals < 0 || decimals > 9)
      decimals = 9;
   char format[8];
   // Formatting happens in two passes. "%%" becomes a plain percent sign, so 2 decimals produce
   // "%.2f", and the second pass turns 3.14159 into "3.14".
   strFormat(format, sizeof(format), "%%.%df", decimals);
   char* out = Con::resultBuffer(256);
   strFormat(out, 255, format, strToFloat(argv[1]));
   return out;
}

ConsoleFunction(mAbs, F32, 2, 2, "(float v) Returns the absolute value of the argument.")
{
   return std::fabs(strToFloat(argv[1]));
}

// A negative argument gives NaN.
ConsoleFunction(mSqrt, F32, 2, 2, "(float v) Returns the square root of the argument.")
{
   return std::sqrt(strToFloat(argv[1]));
}

// A negative base with a fractional power gives NaN; a power of 0 gives 1, even for base 0.
ConsoleFunction(mPow, F32, 3, 3, "(float b, float p) Returns the b raised to the pth power.")
{
   return std::pow(strToFloat(argv[1]), strToFloat(argv[2]));
}

// Zero gives minus infinity and a negative argument gives NaN.
ConsoleFunction(mLog, F32, 2, 2, "(float v) Returns the natural logarithm of the argument.")
{
   return std::log(strToFloat(argv[1]));
}

ConsoleFunction(mSin, F32, 2, 2, "(float th) Returns the sine of th, which is in radians.")
{
   return std::sin(strToFloat(argv[1]));
}

ConsoleFunction(mCos, F32, 2, 2, "(float th) Returns the cosine of th, which is in radians.")
{
   return std::cos(strToFloat(argv[1]));
}

ConsoleFunction(mTan, F32, 2, 2, "(float th) Returns the tangent of th, which is in radians.")
{
   return std::tan(strToFloat(argv[1]));
}

// The argument is a sine between -1 and 1, and NaN comes back outside that range; the result is
// the angle in radians, from -pi/2 to pi/2.
ConsoleFunction(mAsin, F32, 2, 2, "(float th) Returns the arc-sine of th, which is in radians.")
{
   return std::asin(strToFloat(argv[1]));
}

// Takes a cosine between -1 and 1 and returns radians from 0 to pi.
ConsoleFunction(mAcos, F32, 2, 2, "(float th) Returns the arc-cosine of th, which is in radians.")
{
   return std::acos(strToFloat(argv[1]));
}

// Both signs are used to choose the quadrant, so rise 1 with run -1 gives about 2.356 rather than
// -0.785, and a run of 0 needs no division.
ConsoleFunction(mAtan, F32, 3, 3,
                "(float rise, float run) Returns the slope in radians (the arc-tangent) of a line with the given rise and run.")
{
   return std::atan2(strToFloat(argv[1]), strToFloat(argv[2]));
}

ConsoleFunction(mRadToDeg, F32, 2, 2, "(float radians) Converts a measure in radians to degrees.")
{
   return mRadToDeg(strToFloat(argv[1]));
}

ConsoleFunction(mDegToRad, F32, 2, 2, "(float degrees) Convert a measure in degrees to radians.")
{
   return mDegToRad(strToFloat(argv[1]));
}

ConsoleFunctionGroupEnd(GeneralMath);
