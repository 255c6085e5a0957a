// The mip filter table: one routine per filtered pixel format that makes a mip
// level from the level above it. GBitmap builds its mip chains through this
// table so processor detection can put faster versions in place
// (installBitmapRoutines). Levels are tightly packed rows from the top; the
// destination measures max(1, w >> 1) by max(1, h >> 1).
#pragma once

#include "platform/types.h"

typedef void (*MipFilterFn)(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight);

struct MipFilterTable
{
   MipFilterFn palette;   // format 0: 8-bit palette index
   MipFilterFn rgb;       // format 2: bytes red, green, blue
   MipFilterFn rgba;      // format 3: bytes red, green, blue, alpha
   MipFilterFn rgb5551;   // format 6: 16-bit little-endian, red 15-11, green 10-6, blue 5-1, alpha 0
};

extern MipFilterTable gMipFilters;

// The portable routines (the table's initial contents).
namespace MipFiltersC
{
   // The level is filled with index 0.
   void palette(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight);
   // Per byte, the average of each 2 x 2 block, (a + b + c + d + 2) >> 2; a
   // level one texel wide or high averages pairs, (a + b + 1) >> 1.
   void rgb(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight);
   void rgba(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight);
   // Per 5-bit channel, (a + b + c + d) >> 2 (pairs: (a + b) >> 1); alpha 0.
   void rgb5551(const U8* src, U8* dst, U32 srcWidth, U32 srcHeight);
}

// The platform's versions (null where the build has none).
namespace MipFiltersPlatform
{
   // Same results as the portable 16-bit routine, all channels at once.
   extern const MipFilterFn rgb5551;
   // The MMX RGB filter: (a + b + c + d) >> 2 per byte, truncated (the
   // portable routine rounds, so the two differ by one in some bytes). Levels
   // one texel wide or high, or with a one-texel-wide result, go to the
   // portable routine.
   extern const MipFilterFn rgbMMX;
}

// Fills the table by the processor's features: the platform 16-bit filter
// always, the MMX RGB filter when the processor has MMX. Called by processor
// detection before any bitmap builds a mip chain.
void installBitmapRoutines();
