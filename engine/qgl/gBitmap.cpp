// GBitmap: layout of the texel block, mip chains, copies and texel reads,
// the palette's stream form, the engine's own ".dbm" and ".bm8" formats, the
// Windows ".bmp" reader, and the resource create functions.
#include "qgl/gBitmap.h"

#include "console/console.h"
#include "core/stream.h"
#include "platform/platformMemory.h"

#include <cstdio>
#include <cstring>

// Turns ".dbm", ".bm8" and ".bmp" streams into one texel block whose mip levels are found by byte
// offset, and builds, copies and samples those levels. Each reader here empties the bitmap first,
// tests the header and the stream's budget before taking room for texels, and returns false when
// the data does not fit. allocatePixels or a reader sets the format, sizes and offsets that the
// address methods depend on, so one of them has to run before texels are touched. The bitmap owns
// its block and its palette, and freePixels releases both. registerResourceTypes ties the readers
// to file extensions through createBitmap.
S32 gJpegQuality = 90;

namespace
{
   // Texel blocks above this size are refused by the readers.
   const U64 MaxBlockBytes = U64(256) * 1024 * 1024;

   // Halves a level by averaging each channel over a 2 x 2 box. A side that is already 1 stays 1,
   // so the box shrinks to two texels along the other side, and a 1 x 1 source is copied as it is.
   void filterRGB(const U8* src, U8* dst, U32 w, U32 h, U32 bpp)
   {
      // An odd side drops its last row or column: a width of 5 gives 2, built from columns 0 to 3.
      U32 dw = w > 1 ? w >> 1 : 1;
      U32 dh = h > 1 ? h >> 1 : 1;
      for (U32 y = 0; y < dh; y++)
         for (U32 x = 0; x < dw; x++)
            for (U32 c = 0; c < bpp; c++)
            {
               U8* out = dst + (y * dw + x) * bpp + c;
               if (w == 1 && h == 1)
                  *out = src[c];
               else if (w == 1)
               {
                  U32 a = src[(2 * y) * bpp + c], b = src[(2 * y + 1) * bpp + c];
                  *out = U8((a + b + 1) >> 1);
               }
               else if (h == 1)
               {
                  U32 a = src[(2 * x) * bpp + c], b = src[(2 * x + 1) * bpp + c];
                  *out = U8((a + b + 1) >> 1);
               }
               else
               {
                  // Adding 2 before the shift rounds to nearest: 1, 2, 2 and 2 sum to 7, and (7 +
                  // 2) >> 2 gives 2 where plain truncation would give 1.
                  U32 a = src[((2 * y) * w + 2 * x) * bpp + c];
                  U32 b = src[((2 * y) * w + 2 * x + 1) * bpp + c];
                  U32 d = src[((2 * y + 1) * w + 2 * x) * bpp + c];
                  U32 e = src[((2 * y + 1) * w + 2 * x + 1) * bpp + c];
                  *out = U8((a + b + d + e + 2) >> 2);
               }
            }
   }

   // Puts the texel together from single bytes, low byte first, so the result depends neither on
   // the machine's byte order nor on p being aligned.
   U16 texel16(const U8* p)
   {
      return U16(p[0] | (p[1] << 8));
   }

   // The 16-bit counterpart of filterRGB, with the same box rules. The three 5-bit fields have to
   // be unpacked and summed apart, since averaging packed texels would let carries run from one
   // field into the next.
   void filter5551(const U8* src, U8* dst, U32 w, U32 h)
   {
      U32 dw = w > 1 ? w >> 1 : 1;
      U32 dh = h > 1 ? h >> 1 : 1;
      for (U32 y = 0; y < dh; y++)
         for (U32 x = 0; x < dw; x++)
         {
            U16 t[4];
            U32 n;
            if (w == 1 && h == 1)
            {
               t[0] = texel16(src);
               n = 1;
            }
            else if (w == 1)
            {
               t[0] = texel16(src + (2 * y) * 2);
               t[1] = texel16(src + (2 * y + 1) * 2);
               n = 2;
            }
            else if (h == 1)
            {
               t[0] = texel16(src + (2 * x) * 2);
               t[1] = texel16(src + (2 * x + 1) * 2);
               n = 2;
            }
            else
            {
               t[0] = texel16(src + ((2 * y) * w + 2 * x) * 2);
               t[1] = texel16(src + ((2 * y) * w + 2 * x + 1) * 2);
               t[2] = texel16(src + ((2 * y + 1) * w + 2 * x) * 2);
               t[3] = texel16(src + ((2 * y + 1) * w + 2 * x + 1) * 2);
               n = 4;
            }
            // n is 1, 2 or 4, so the division by n becomes a shift by 0, 1 or 2. It truncates:
            // reds of 31 and 30 sum to 61 and give 30.
            U32 shift = n == 4 ? 2 : n == 2 ? 1 : 0;
            U32 r = 0, g = 0, b = 0;
            for (U32 i = 0; i < n; i++)
            {
               r += (t[i] >> 11) & 31;
               g += (t[i] >> 6) & 31;
               b += (t[i] >> 1) & 31;
            }
            U16 out = U16(((r >> shift) << 11) | ((g >> shift) << 6) | ((b >> shift) << 1));
            U8* o = dst + (y * dw + x) * 2;
            o[0] = U8(out & 0xFF);
            o[1] = U8(out >> 8);
         }
   }
}

// ---------------------------------------------------------------------------
// GPalette

bool GPalette::read(Stream& stream)
{
   U32 version = 0;
   stream.read(&version);
   stream.read(&type);
   U8 bytes[1024];
   stream.read(sizeof(bytes), bytes);
   for (U32 i = 0; i < 256; i++)
      colors[i].set(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
   // The status is tested once, after everything has been read, so type and colors may already be
   // overwritten when this returns false.
   return stream.getStatus() == Stream::StreamOk;
}

// Lays the palette out in the order read takes it: a version word, the type word, then 256 entries
// of four bytes in red, green, blue, alpha order. Alpha is stored whatever the type is.
bool GPalette::write(Stream& stream) const
{
   stream.write(U32(1));
   stream.write(type);
   U8 bytes[1024];
   for (U32 i = 0; i < 256; i++)
   {
      bytes[i * 4] = colors[i].red;
      bytes[i * 4 + 1] = colors[i].green;
      bytes[i * 4 + 2] = colors[i].blue;
      bytes[i * 4 + 3] = colors[i].alpha;
   }
   stream.write(sizeof(bytes), bytes);
   return stream.getStatus() == Stream::StreamOk;
}

// ---------------------------------------------------------------------------
// GBitmap

GBitmap::GBitmap()
   : format(RGB), pixels(nullptr), byteSize(0), width(0), height(0), bytesPerPixel(0), numMipLevels(0),
     mPalette(nullptr)
{
   // All ones marks a level that has no place in the block; allocatePixels or a reader replaces
   // the entries of the levels that exist.
   for (U32& offset : mipLevelOffsets)
      offset = 0xFFFFFFFFu;
}

GBitmap::GBitmap(U32 w, U32 h, bool buildChain, S32 fmt) : GBitmap()
{
   allocatePixels(w, h, buildChain, fmt);
}

// A deep copy: the texels and the palette get storage of their own, so either bitmap can be freed
// without touching the other. Delegating to the default constructor leaves the ResourceInstance
// base freshly constructed, so no resource state is carried over from other.
GBitmap::GBitmap(const GBitmap& other) : GBitmap()
{
   format = other.format;
   byteSize = other.byteSize;
   if (other.pixels && other.byteSize)
   {
      pixels = static_cast<U8*>(V_ALLOC(byteSize));
      std::memcpy(pixels, other.pixels, byteSize);
   }
   width = other.width;
   height = other.height;
   bytesPerPixel = other.bytesPerPixel;
   numMipLevels = other.numMipLevels;
   std::memcpy(mipLevelOffsets, other.mipLevelOffsets, sizeof(mipLevelOffsets));
   if (other.mPalette)
   {
      mPalette = new GPalette();
      mPalette->type = other.mPalette->type;
      std::memcpy(mPalette->colors, other.mPalette->colors, sizeof(mPalette->colors));
   }
}

GBitmap::~GBitmap()
{
   freePixels();
}

// The default covers the one-byte formats, Palettized, Intensity, Alpha and Luminance, and also
// any value outside the enum.
U32 GBitmap::bytesPerPixelOf(S32 fmt)
{
   switch (fmt)
   {
   case RGB:
      return 3;
   case RGBA:
      return 4;
   case RGB565:
   case RGB5551:
      return 2;
   default:
      return 1;
   }
}

U64 GBitmap::pixelBudget()
{
   return FileBudget::pixels();
}

bool GBitmap::allocateFrom(Stream& stream, U32 w, U32 h, S32 fmt, U32 workPerTexel)
{
   char what[64];
   std::snprintf(what, sizeof(what), "a %ux%u bitmap", w, h);
   // Widened before multiplying, so that large sides cannot wrap the amount charged to the budget.
   const U64 texels = U64(w) * h;
   if (!stream.budget().allocate(texels * bytesPerPixelOf(fmt), what) ||
       !stream.budget().work(texels * workPerTexel, what))
      return false;
   allocatePixels(w, h, false, fmt);
   return true;
}

// Zero and oversized sides are refused silently, leaving the message to the caller; only the
// budget refusal reports itself. Testing the sides first also keeps the product small.
bool GBitmap::acceptableSize(U32 w, U32 h)
{
   if (w == 0 || h == 0 || w > MaxReadSide || h > MaxReadSide)
      return false;
   const U64 budget = pixelBudget();
   if (U64(w) * h > budget)
   {
      Con::error("GBitmap - a %ux%u bitmap is larger than the pixel budget of %llu ($pref::Bitmap::maxPixels).", w, h,
                 (unsigned long long)budget);
      return false;
   }
   return true;
}

// Sets the layout and sizes the block. Existing texels are kept as a run of bytes and are not
// rearranged, so they stay meaningful only when the width, height and format are unchanged. The
// palette is not touched.
void GBitmap::allocatePixels(U32 w, U32 h, bool buildChain, S32 fmt)
{
   // A chain ends at 1 x 1 within twelve levels: larger sides get none.
   if (buildChain && (w > 2048 || h > 2048))
   {
      Con::warn("GBitmap::allocatePixels - no mip chain for a %ux%u bitmap (sides above 2048).", w, h);
      buildChain = false;
   }
   format = fmt;
   bytesPerPixel = bytesPerPixelOf(fmt);
   width = w;
   height = h;
   numMipLevels = 1;
   mipLevelOffsets[0] = 0;
   U64 size = U64(w) * h * bytesPerPixel;
   if (buildChain)
   {
      // Each level starts where the previous one ends. A 4 x 4 RGB bitmap has levels at offsets 0,
      // 48 and 60 and a total of 63 bytes. From a side of 2048 the halving takes 11 steps, which
      // fills exactly the 12 entries of mipLevelOffsets.
      U32 cw = w, ch = h;
      while (cw != 1 || ch != 1)
      {
         mipLevelOffsets[numMipLevels] = mipLevelOffsets[numMipLevels - 1] + cw * ch * bytesPerPixel;
         cw = cw > 1 ? cw >> 1 : 1;
         ch = ch > 1 ? ch >> 1 : 1;
         numMipLevels++;
         size += U64(cw) * ch * bytesPerPixel;
      }
   }
   // The block grows in place where it can (a mip chain added to a level
   // already read): the old texels are never held twice.
   const U64 kept = pixels ? (size < byteSize ? size : byteSize) : 0;
   // At least one byte is requested, because a zero-size request may return null or release the
   // block. The call can move the block, so addresses taken earlier are no longer valid.
   pixels = static_cast<U8*>(pixels ? V_REALLOC(pixels, size ? size : 1) : V_ALLOC(size ? size : 1));
   // Only bytes beyond the kept ones are filled: adding a chain to the 4 x 4 RGB bitmap sets bytes
   // 48 to 62 and leaves the first level alone.
   if (size > kept)
      std::memset(pixels + kept, 0xFF, size - kept);
   byteSize = U32(size);
}

// Can be called repeatedly, since the pointers are cleared. The zero width and height make
// getPixelColor and copyRect refuse the emptied bitmap; format and the level offsets keep their
// old values.
void GBitmap::freePixels()
{
   if (pixels)
      V_FREE(pixels);
   pixels = nullptr;
   byteSize = 0;
   width = height = 0;
   numMipLevels = 0;
   delete mPalette;
   mPalette = nullptr;
}

// Takes ownership of a palette made with new. Passing the current palette again must not delete
// it, hence the comparison; null just drops the old one.
void GBitmap::setPalette(GPalette* palette)
{
   if (palette != mPalette)
      delete mPalette;
   mPalette = palette;
}

U32 GBitmap::getMipWidth(U32 level) const
{
   // Shifting a 32-bit value by 32 or more is undefined, so such levels are sent to the minimum of
   // 1 directly.
   U32 w = level < 32 ? width >> level : 0;
   return w ? w : 1;
}

U32 GBitmap::getMipHeight(U32 level) const
{
   U32 h = level < 32 ? height >> level : 0;
   return h ? h : 1;
}

U8* GBitmap::getMipAddress(U32 level)
{
   return pixels + mipLevelOffsets[level < MaxLevels ? level : 0];
}

const U8* GBitmap::getMipAddress(U32 level) const
{
   return pixels + mipLevelOffsets[level < MaxLevels ? level : 0];
}

// Rows are packed with no padding, so the level's width is also its stride. Nothing is
// range-checked here: x, y and level have to be inside the bitmap already.
U8* GBitmap::getTexelAddress(U32 x, U32 y, U32 level)
{
   return getMipAddress(level) + (x + y * getMipWidth(level)) * bytesPerPixel;
}

const U8* GBitmap::getTexelAddress(U32 x, U32 y, U32 level) const
{
   return getMipAddress(level) + (x + y * getMipWidth(level)) * bytesPerPixel;
}

// Fills each level from the one before it, so the levels have to be built in ascending order.
// Sides above 2048 leave the bitmap with a single level, and the loops then do nothing.
void GBitmap::buildMipChain(bool clearBorders)
{
   if (!pixels)
      return;
   // This may move the block, so it has to come before the level addresses are taken below.
   if (numMipLevels == 1)
      allocatePixels(width, height, true, format);
   for (U32 i = 0; i + 1 < numMipLevels; i++)
   {
      U32 w = getMipWidth(i), h = getMipHeight(i);
      U8* src = getMipAddress(i);
      U8* dst = getMipAddress(i + 1);
      switch (format)
      {
      // Palette indices are not colours and cannot be averaged, so the smaller levels are filled
      // with index 0.
      case Palettized:
         std::memset(dst, 0, getMipWidth(i + 1) * getMipHeight(i + 1));
         break;
      case RGB:
      case RGBA:
         filterRGB(src, dst, w, h, bytesPerPixel);
         break;
      case RGB5551:
         filter5551(src, dst, w, h);
         break;
      // Formats without a filter keep what their smaller levels already hold, which is 0xFF bytes
      // when the chain was just added.
      default:
         break;
      }
   }
   // Zeroes the outermost texels of the levels below the first, which itself stays intact. In a 4
   // x 4 level the inner 2 x 2 texels survive.
   if (clearBorders)
      for (U32 i = 1; i < numMipLevels; i++)
      {
         U32 w = getMipWidth(i), h = getMipHeight(i);
         U8* level = getMipAddress(i);
         U32 row = w * bytesPerPixel;
         // With fewer than three texels along a side there is no interior, so the whole level is
         // border.
         if (w < 3 || h < 3)
         {
            std::memset(level, 0, row * h);
            continue;
         }
         std::memset(level, 0, row);
         std::memset(level + (h - 1) * row, 0, row);
         for (U32 y = 1; y + 1 < h; y++)
         {
            std::memset(level + y * row, 0, bytesPerPixel);
            std::memset(level + y * row + (w - 1) * bytesPerPixel, 0, bytesPerPixel);
         }
      }
}

// Copies between first levels only; smaller levels have to be rebuilt afterwards if they are to
// match. Nothing is clipped: a rectangle that does not fit both bitmaps, or a differing format,
// leaves the target unchanged. The rows go through memcpy, so source and target rows must not
// overlap.
void GBitmap::copyRect(const GBitmap& source, S32 x, S32 y, S32 w, S32 h, S32 px, S32 py)
{
   if (source.format != format || x < 0 || y < 0 || w < 0 || h <= 0 || px < 0 || py < 0)
      return;
   // The sums are made in 64 bits because two large S32 values could overflow before the
   // comparison.
   if (U64(x) + U64(w) > source.width || U64(y) + U64(h) > source.height || U64(px) + U64(w) > width ||
       U64(py) + U64(h) > height)
      return;
   for (S32 row = 0; row < h; row++)
      std::memcpy(getTexelAddress(U32(px), U32(py + row)), source.getTexelAddress(U32(x), U32(y + row)),
                  U32(w) * bytesPerPixel);
}

// Reads the first level. It returns false, leaving out untouched, for a texel outside the bitmap,
// a palettized bitmap without a palette, and formats the switch does not handle, such as RGB565.
bool GBitmap::getPixelColor(U32 x, U32 y, ColorI& out) const
{
   if (x >= width || y >= height || !pixels)
      return false;
   if (format == Palettized && !mPalette)
      return false;
   const U8* p = getTexelAddress(x, y);
   switch (format)
   {
   case Palettized:
      out = mPalette->colors[p[0]];
      return true;
   case Intensity:
   case Alpha:
   case Luminance:
      out.set(p[0], p[0], p[0], p[0]);
      return true;
   case RGB:
      out.set(p[0], p[1], p[2], 255);
      return true;
   case RGBA:
      out.set(p[0], p[1], p[2], p[3]);
      return true;
   case RGB5551:
   {
      U16 t = texel16(p);
      out.set(U8((t >> 11) & 31), U8((t >> 6) & 31), U8((t >> 1) & 31), (t & 1) ? 255 : 0);
      return true;
   }
   default:
      return false;
   }
}

// ---------------------------------------------------------------------------
// ".dbm" and ".bm8"

bool GBitmap::readDbm(Stream& stream)
{
   // The texel block precedes the width, height and level table in this format, so it is loaded on
   // the strength of its byte size alone and the levels are checked against it afterwards.
   freePixels();
   U32 version = 0, fmt = 0, size = 0;
   stream.read(&version);
   stream.read(&fmt);
   stream.read(&size);
   if (stream.getStatus() != Stream::StreamOk || fmt > Luminance || size == 0 || size > MaxBlockBytes ||
       size > stream.length())
   {
      Con::error("GBitmap::readDbm - bad header (format %u, %u texel bytes).", fmt, size);
      return false;
   }
   if (!stream.budget().allocate(size, "its texel block"))
      return false;
   format = S32(fmt);
   bytesPerPixel = bytesPerPixelOf(format);
   pixels = static_cast<U8*>(V_ALLOC(size));
   byteSize = size;
   if (!stream.readExactly(size, pixels))
   {
      Con::error("GBitmap::readDbm - the file ends early.");
      freePixels();
      return false;
   }
   U32 w = 0, h = 0, levels = 0;
   stream.read(&w);
   stream.read(&h);
   stream.read(&levels);
   for (U32& offset : mipLevelOffsets)
      stream.read(&offset);
   // The levels must lie inside the block.
   bool sane = acceptableSize(w, h) && levels >= 1 && levels <= MaxLevels;
   // Each level is measured with the same halving as getMipWidth and getMipHeight, because those
   // later decide how far a level reaches. The 64-bit sum keeps a large offset from wrapping round
   // to a small one.
   for (U32 i = 0; sane && i < levels; i++)
   {
      U32 lw = (w >> i) ? (w >> i) : 1, lh = (h >> i) ? (h >> i) : 1;
      sane = U64(mipLevelOffsets[i]) + U64(lw) * lh * bytesPerPixel <= size;
   }
   if (!sane)
   {
      Con::error("GBitmap::readDbm - the levels (%ux%u, %u levels) do not fit the texel block.", w, h, levels);
      V_FREE(pixels);
      pixels = nullptr;
      byteSize = 0;
      return false;
   }
   // Set only after the checks, so a refused file leaves the sizes at zero.
   width = w;
   height = h;
   numMipLevels = levels;
   if (format == Palettized)
   {
      GPalette* palette = new GPalette();
      // The result is not needed here: a failed palette read shows in the stream status returned
      // below.
      palette->read(stream);
      setPalette(palette);
   }
   return stream.getStatus() == Stream::StreamOk;
}

// Always palettized. Here the sizes and offsets come before the palette and the texels, so the
// levels are checked before anything is allocated.
bool GBitmap::readBm8(Stream& stream)
{
   freePixels();
   U32 size = 0, w = 0, h = 0, bpp = 0, levels = 0;
   stream.read(&size);
   stream.read(&w);
   stream.read(&h);
   // Read to keep the stream in step; the value is not used, as a palette index takes one byte.
   stream.read(&bpp);
   stream.read(&levels);
   if (stream.getStatus() != Stream::StreamOk || !acceptableSize(w, h) || levels < 1 || levels > MaxLevels ||
       size == 0 || size > MaxBlockBytes || size > stream.length())
   {
      Con::error("GBitmap::readBm8 - bad header (%ux%u, %u levels, %u texel bytes).", w, h, levels, size);
      return false;
   }
   U32 offsets[MaxLevels];
   for (U32 i = 0; i < levels; i++)
      stream.read(&offsets[i]);
   for (U32 i = 0; i < levels; i++)
   {
      U32 lw = (w >> i) ? (w >> i) : 1, lh = (h >> i) ? (h >> i) : 1;
      if (U64(offsets[i]) + U64(lw) * lh > size)
      {
         Con::error("GBitmap::readBm8 - level %u lies outside the texel block.", i);
         return false;
      }
   }
   if (!stream.budget().allocate(size, "its texel block"))
      return false;
   // Stays a local until everything has been read, so the failure path has to delete it itself;
   // setPalette hands it over at the end.
   GPalette* palette = new GPalette();
   palette->read(stream);
   pixels = static_cast<U8*>(V_ALLOC(size));
   byteSize = size;
   if (!stream.readExactly(size, pixels) || stream.getStatus() != Stream::StreamOk)
   {
      delete palette;
      freePixels();
      Con::error("GBitmap::readBm8 - the file ends early.");
      return false;
   }
   format = Palettized;
   bytesPerPixel = 1;
   width = w;
   height = h;
   numMipLevels = levels;
   for (U32 i = 0; i < levels; i++)
      mipLevelOffsets[i] = offsets[i];
   setPalette(palette);
   return true;
}

// ---------------------------------------------------------------------------
// ".bmp"

namespace
{
   // Skips count bytes of a stream that may not seek (an archive entry).
   bool skipBytes(Stream& stream, U32 count)
   {
      U8 scratch[256];
      while (count > 0)
      {
         U32 n = count < sizeof(scratch) ? count : U32(sizeof(scratch));
         if (!stream.read(n, scratch))
            return false;
         count -= n;
      }
      return true;
   }

   // One channel of a 32-bit texel by its mask, scaled to 8 bits; 255 for
   // a channel without a mask when it is the alpha (opaque), else 0.
   struct MaskedChannel
   {
      U32 mask = 0;
      U32 shift = 0;
      U32 bits = 0;

      // Finds the lowest set bit and the length of the run of ones above it: 0xF800 gives shift 11
      // and bits 5. An empty mask returns early, since the search for a set bit would never end.
      explicit MaskedChannel(U32 m) : mask(m)
      {
         if (!mask)
            return;
         while (!((mask >> shift) & 1u))
            shift++;
         while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u))
            bits++;
      }

      U8 of(U32 texel) const
      {
         // An absent channel reads as 0. readBmp picks RGBA only when there is an alpha mask, so
         // the fourth channel is not asked for without one.
         if (!mask)
            return 0;
         U32 value = (texel & mask) >> shift;
         // Wide channels keep their top eight bits; a 10-bit 1023 becomes 1023 >> 2, which is 255.
         if (bits >= 8)
            return U8(value >> (bits - 8));
         // Scales so that the channel's maximum reaches 255: for 5 bits, 31 gives 255 and 16 gives
         // 4080 / 31, which is 131.
         return U8(value * 255u / ((1u << bits) - 1u));
      }
   };

   enum BmpCompression : U32
   {
      BmpRgb = 0,
      BmpBitFields = 3,
      BmpAlphaBitFields = 6,
   };
}

bool GBitmap::readBmp(Stream& stream)
{
   freePixels();
   U16 type = 0, r1 = 0, r2 = 0, planes = 0, bits = 0;
   U32 fileSize = 0, dataOffset = 0, headerSize = 0, compression = 0, imageSize = 0, xr = 0, yr = 0,
       colorsUsed = 0, important = 0;
   S32 w = 0, h = 0;
   stream.read(&type);
   stream.read(&fileSize);
   stream.read(&r1);
   stream.read(&r2);
   stream.read(&dataOffset);
   stream.read(&headerSize);
   stream.read(&w);
   stream.read(&h);
   stream.read(&planes);
   stream.read(&bits);
   stream.read(&compression);
   stream.read(&imageSize);
   stream.read(&xr);
   stream.read(&yr);
   stream.read(&colorsUsed);
   stream.read(&important);
   // A negative height stores the rows top first.
   bool topDown = h < 0;
   // Negated in 64 bits, because the most negative S32 has no positive counterpart in 32.
   U32 rows = topDown ? U32(-S64(h)) : U32(h);
   if (stream.getStatus() != Stream::StreamOk || w <= 0 || h == 0 || !acceptableSize(U32(w), rows))
   {
      Con::error("GBitmap::readBmp - bad header (%dx%d).", w, h);
      return false;
   }
   if (headerSize < 40)
   {
      Con::error("GBitmap::readBmp - a %u-byte information header is not read.", headerSize);
      return false;
   }
   bool bitFields = bits == 32 && (compression == BmpBitFields || compression == BmpAlphaBitFields);
   if (bits != 8 && bits != 24 && bits != 32)
   {
      Con::error("GBitmap::readBmp - %u bits per pixel are not read.", U32(bits));
      return false;
   }
   if (compression != BmpRgb && !bitFields)
   {
      Con::error("GBitmap::readBmp - compression %u is not read.", compression);
      return false;
   }

   // Bit fields give the colour masks: the larger headers hold them (red,
   // green, blue, then alpha from 56 bytes on); after a 40-byte header they
   // follow it. Without bit fields the fourth byte of a texel is unused.
   U32 consumed = 54;
   U32 masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
   U32 headerMasks = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : 0;
   for (U32 i = 0; i < headerMasks; i++)
   {
      // Read even when bit fields are not in use, so the stream and consumed stay in step while
      // the default masks remain.
      U32 mask = 0;
      stream.read(&mask);
      if (bitFields)
         masks[i] = mask;
   }
   consumed += headerMasks * 4;
   // The subtraction cannot go below zero: the header is at least 40 bytes, and three or four
   // masks are counted only from 52 or 56. A 124-byte header has 16 mask bytes and 68 skipped
   // ones, which brings consumed to 138, the 14-byte file header plus 124.
   if (!skipBytes(stream, headerSize - 40 - headerMasks * 4))
   {
      Con::error("GBitmap::readBmp - the file ends early.");
      return false;
   }
   consumed += headerSize - 40 - headerMasks * 4;
   if (bitFields && headerSize == 40)
   {
      U32 count = compression == BmpAlphaBitFields ? 4 : 3;
      for (U32 i = 0; i < count; i++)
         stream.read(&masks[i]);
      consumed += count * 4;
   }

   GPalette* palette = nullptr;
   S32 fmt = RGB;
   if (bits == 8)
   {
      // A count of zero stands for the full 256 entries. Larger counts are cut to the palette's
      // size, and the skip to the data offset passes over the surplus.
      U32 count = colorsUsed ? colorsUsed : 256;
      if (count > 256)
         count = 256;
      palette = new GPalette();
      for (U32 i = 0; i < count; i++)
      {
         U8 entry[4] = {};
         stream.read(4, entry);
         // The file stores blue, green, red and an unused byte, so the order is turned round and
         // the colour made opaque.
         palette->colors[i].set(entry[2], entry[1], entry[0], 255);
      }
      consumed += count * 4;
      fmt = Palettized;
   }
   else if (bits == 32 && masks[3])
      fmt = RGBA;
   // The texels start at the data offset; where the offset points into
   // what was read (a writer that leaves it 0), they follow directly.
   if (dataOffset > consumed && !skipBytes(stream, dataOffset - consumed))
   {
      delete palette;
      Con::error("GBitmap::readBmp - the file ends early.");
      return false;
   }

   U32 fileBytes = bits / 8;
   U32 row = U32(w) * fileBytes;
   // Rows in the file are padded to a multiple of four bytes: five texels of 24 bits take 15 bytes
   // and are stored in 16.
   U32 padded = (row + 3) & ~3u;
   // The rows the header promises must be in the file before room is made
   // for them: a short file is refused without allocating.
   const U32 left = stream.tell() < stream.length() ? stream.length() - stream.tell() : 0;
   if (U64(padded) * rows > left)
   {
      delete palette;
      Con::error("GBitmap::readBmp - the file ends early.");
      return false;
   }
   if (!allocateFrom(stream, U32(w), rows, fmt, 1))
   {
      delete palette;
      return false;
   }
   U8* line = static_cast<U8*>(V_ALLOC(padded));
   MaskedChannel channels[4] = {MaskedChannel(masks[0]), MaskedChannel(masks[1]), MaskedChannel(masks[2]),
                                MaskedChannel(masks[3])};
   // A failed read ends the loop early; the status test after it tells that apart from a complete
   // image.
   for (U32 i = 0; i < rows && stream.read(padded, line); i++)
   {
      // Rows are normally stored bottom first, so with 4 rows the first one read goes to row 3.
      // The bitmap itself is always top first.
      U8* out = getTexelAddress(0, topDown ? i : rows - 1 - i);
      if (fileBytes == 1)
         std::memcpy(out, line, row);
      else if (fileBytes == 3)
         for (U32 x = 0; x < U32(w); x++)
         {
            out[x * 3] = line[x * 3 + 2];
            out[x * 3 + 1] = line[x * 3 + 1];
            out[x * 3 + 2] = line[x * 3];
         }
      else
         for (U32 x = 0; x < U32(w); x++)
         {
            const U8* in = line + x * 4;
            U32 texel = U32(in[0]) | (U32(in[1]) << 8) | (U32(in[2]) << 16) | (U32(in[3]) << 24);
            // bytesPerPixel is 3 or 4 here, so the alpha channel is extracted only for RGBA.
            for (U32 c = 0; c < bytesPerPixel; c++)
               out[x * bytesPerPixel + c] = channels[c].of(texel);
         }
   }
   V_FREE(line);
   if (stream.getStatus() != Stream::StreamOk)
   {
      delete palette;
      freePixels();
      Con::error("GBitmap::readBmp - the file ends early.");
      return false;
   }
   if (palette)
      setPalette(palette);
   return true;
}

// ---------------------------------------------------------------------------
// Resource create functions

namespace
{
   // The reader is a template argument, so each one yields a plain function that can be
   // registered. The caller receives the new bitmap, or null when reading fails.
   template <bool (GBitmap::*Reader)(Stream&)>
   ResourceInstance* createBitmap(Stream& stream)
   {
      GBitmap* bitmap = new GBitmap();
      if ((bitmap->*Reader)(stream))
         return bitmap;
      // Also releases whatever a failed reader left behind, as the destructor calls freePixels.
      delete bitmap;
      return nullptr;
   }
}

void GBitmap::registerResourceTypes()
{
   // Without a resource manager nothing is registered, so the manager has to exist before this is
   // called.
   if (!gResourceManager)
      return;
   gResourceManager->addCreateFunction(".jpg", &createBitmap<&GBitmap::readJpeg>, ResourceKind::Bitmap);
   gResourceManager->addCreateFunction(".gif", &createBitmap<&GBitmap::readGif>, ResourceKind::Bitmap);
   gResourceManager->addCreateFunction(".bmp", &createBitmap<&GBitmap::readBmp>, ResourceKind::Bitmap);
   gResourceManager->addCreateFunction(".bm8", &createBitmap<&GBitmap::readBm8>, ResourceKind::Bitmap);
   gResourceManager->addCreateFunction(".dbm", &createBitmap<&GBitmap::readDbm>, ResourceKind::Bitmap);
   gResourceManager->addCreateFunction(".png", &createBitmap<&GBitmap::readPng>, ResourceKind::Bitmap);
}
