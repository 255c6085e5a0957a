// Colours: bytes (ColorI) and floats (ColorF), channels red, green, blue, alpha.
#pragma once

#include "platform/types.h"

// Defaults to opaque black. Values are stored unclamped, so components may lie outside 0 to 1.
// Equality is exact, without tolerance, and set() with three arguments resets alpha to 1.
struct ColorF
{
   F32 red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;

   ColorF() = default;
   ColorF(F32 r, F32 g, F32 b, F32 a = 1.0f) : red(r), green(g), blue(b), alpha(a) {}
   void set(F32 r, F32 g, F32 b, F32 a = 1.0f) { red = r; green = g; blue = b; alpha = a; }
   bool operator==(const ColorF& o) const
   {
      return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
   }
   bool operator!=(const ColorF& o) const { return !(*this == o); }
};

// Defaults to opaque black, with 255 as full alpha. Wider integers passed in are reduced modulo
// 256, so 256 becomes 0.
struct ColorI
{
   U8 red = 0, green = 0, blue = 0, alpha = 255;

   ColorI() = default;
   ColorI(U8 r, U8 g, U8 b, U8 a = 255) : red(r), green(g), blue(b), alpha(a) {}
   void set(U8 r, U8 g, U8 b, U8 a = 255) { red = r; green = g; blue = b; alpha = a; }
   bool operator==(const ColorI& o) const
   {
      return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
   }
   bool operator!=(const ColorI& o) const { return !(*this == o); }
};
