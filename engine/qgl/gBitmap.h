// GBitmap: the engine's in-memory image, one block of texels in one of eight
// pixel formats holding the first level and optionally its mip chain, with a
// 256-colour GPalette for the palette-index format; and the readers and
// writers of the bitmap file formats.
#pragma once

#include "core/color.h"
#include "core/resManager.h"
#include "platform/types.h"

class Stream;
struct GifFileType;

class GPalette
{
public:
   GPalette() = default;
   virtual ~GPalette() = default;

   bool read(Stream& stream);
   bool write(Stream& stream) const;

   // 0: the colours are RGB; anything else: RGBA.
   U32 type = 0;
   ColorI colors[256];
};

class GBitmap : public ResourceInstance
{
public:
   enum PixelFormat
   {
      Palettized = 0,
      Intensity = 1,
      RGB = 2,
      RGBA = 3,
      Alpha = 4,
      RGB565 = 5,
      RGB5551 = 6,
      Luminance = 7,
   };
   static const U32 MaxLevels = 12;
   // The largest side the readers accept (a full chain ends within 12 levels).
   static const U32 MaxReadSide = 16384;

   GBitmap();
   GBitmap(U32 width, U32 height, bool buildChain = false, S32 format = RGB);
   GBitmap(const GBitmap& other);
   ~GBitmap() override;
   GBitmap& operator=(const GBitmap&) = delete;

   void allocatePixels(U32 width, U32 height, bool buildChain, S32 format);
   void freePixels();
   void setPalette(GPalette* palette);
   GPalette* getPalette() const { return mPalette; }

   U32 getMipWidth(U32 level) const;
   U32 getMipHeight(U32 level) const;
   U8* getMipAddress(U32 level);
   const U8* getMipAddress(U32 level) const;
   U8* getTexelAddress(U32 x, U32 y, U32 level = 0);
   const U8* getTexelAddress(U32 x, U32 y, U32 level = 0) const;

   void buildMipChain(bool clearBorders = false);
   void copyRect(const GBitmap& source, S32 x, S32 y, S32 w, S32 h, S32 px, S32 py);
   bool getPixelColor(U32 x, U32 y, ColorI& out) const;

   // File formats.
   bool readDbm(Stream& stream);
   bool readBm8(Stream& stream);
   bool readBmp(Stream& stream);
   bool readGif(Stream& stream);
   bool readJpeg(Stream& stream);
   bool readPng(Stream& stream) { return readPngWithin(stream, 0); }
   // As readPng, but an image wider or taller than maxSide (when not 0) is
   // refused from its header, before anything is decoded or allocated.
   bool readPngWithin(Stream& stream, U32 maxSide);
   bool saveJpeg(Stream& stream) const;
   bool writePngWith(Stream& stream, S32 level, S32 strategy, S32 filters) const;
   bool savePng(Stream& stream) const;

   // Registers the bitmap create functions with the resource manager, in
   // the order ".jpg", ".gif", ".bmp", ".bm8", ".dbm", ".png".
   static void registerResourceTypes();
   // True when a bitmap of that size can be allocated: no zero side, no side
   // above MaxReadSide, and no more texels than the pixel budget (a console
   // error names the budget when it is the reason). Every reader asks this
   // before it allocates.
   static bool acceptableSize(U32 width, U32 height);
   // The most texels a bitmap read from a file may have: the preference
   // "$pref::Bitmap::maxPixels" when it is positive, else DefaultPixelBudget.
   // The default keeps one picture, read, made a texture (its power-of-two
   // texture has at most twice its texels) and drawn by an image map and a
   // GUI control at once, within a quarter of a gigabyte: about 20 bytes a
   // texel at most, everything on the way included.
   static U64 pixelBudget();
   static constexpr U32 DefaultPixelBudget = 8u * 1024u * 1024u;
   static U32 bytesPerPixelOf(S32 format);

   S32 format;
   U8* pixels;
   U32 byteSize;
   U32 width;
   U32 height;
   U32 bytesPerPixel;
   U32 numMipLevels;
   U32 mipLevelOffsets[MaxLevels];

private:
   // Allocates a bitmap a reader fills from stream, charging the stream's
   // budget its texels and work units a texel (the passes that fill it):
   // false, with nothing allocated, when the file may not cost that much.
   bool allocateFrom(Stream& stream, U32 width, U32 height, S32 format, U32 workPerTexel);
   // The image whose descriptor giflib has just read, into the bitmap.
   bool readGifImage(GifFileType* gif, Stream& stream, S32 transparentIndex);

   GPalette* mPalette;
};

// The quality of the JPEG writer, 90 at start.
extern S32 gJpegQuality;
