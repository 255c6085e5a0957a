// FileBudget: what one file may make the engine allocate and do while it is
// read. Every stream carries one; the resource manager opens it, named after
// the file, with each stream it hands out. Readers, and the libraries they
// drive (libpng's chunk and size limits, libjpeg's memory limit and progress
// hook), charge it what they allocate for the file (bytes) and the work they
// do (units: a texel, coefficient or sample handled once). The first charge
// past the budget prints one console error naming the file; that charge and
// every later one fail, and the reader refuses the file.
//
// Both limits follow the pixel budget ($pref::Bitmap::maxPixels): a file may
// cost what one picture of that many texels costs to read, whatever it
// claims to hold.
#pragma once

#include "platform/types.h"

class FileBudget
{
public:
   // The texels a picture read from a file may have: $pref::Bitmap::maxPixels
   // when positive, else DefaultPixels.
   static U64 pixels();
   static constexpr U32 DefaultPixels = 8u * 1024u * 1024u;
   // Bytes a file may make the engine hold, per texel of the pixel budget: a
   // picture at the budget in any coding with every buffer on the way (16-bit
   // coefficients of three components, the bitmap, the decoder's rows).
   static constexpr U64 BytesPerPixel = 16;
   // Units of work a file may cost, per texel of the pixel budget: every scan
   // or pass of an honest picture at the budget (a progressive file codes its
   // components in a dozen scans or so, an interlaced one in seven passes).
   static constexpr U64 WorkPerPixel = 64;
   static U64 byteLimit() { return pixels() * BytesPerPixel; }
   static U64 workLimit() { return pixels() * WorkPerPixel; }

   // Starts the budget anew for the named file (the name is kept as given:
   // an interned or static text).
   void open(const char* name);
   const char* name() const { return mName; }

   // Charges what a reader allocates; what was reserved is drawn first.
   bool allocate(U64 bytes, const char* what);
   // Charges now what the reader will allocate later (a font's sheets and
   // their textures, known from its header), before it decodes anything.
   bool reserve(U64 bytes, const char* what);
   // Charges work.
   bool work(U64 units, const char* what);

   U64 bytesLeft() const;
   U64 workLeft() const;
   bool refused() const { return mRefused; }

private:
   bool refuse(const char* what, U64 asked, U64 left, const char* measure);

   const char* mName = "a stream";
   U64 mBytes = 0;      // charged so far
   U64 mReserved = 0;   // charged and not yet drawn
   U64 mWork = 0;
   bool mRefused = false;
};
