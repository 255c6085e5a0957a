// The texture manager: shared GL textures by name, kind and clamp flag, their
// uploads, the kill and re-creation around display changes, and chunked
// textures for bitmaps larger than one texture.
#include "qgl/textureManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#ifndef GL_COLOR_INDEX8_EXT
#define GL_COLOR_INDEX8_EXT 0x80E5
#endif
#ifndef GL_COMPRESSED_RGB_ARB
#define GL_COMPRESSED_RGB_ARB 0x84ED
#endif
#ifndef GL_COMPRESSED_RGBA_ARB
#define GL_COMPRESSED_RGBA_ARB 0x84EE
#endif
#ifndef GL_TEXTURE_COMPRESSION_HINT_ARB
#define GL_TEXTURE_COMPRESSION_HINT_ARB 0x84EF
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

// Running total of texels sent: upload and makeBlank add to it, while refresh and the freeing of a
// texture leave it as it is.
S32 TextureManager::smTexelsLoaded = 0;
// The three reductions are how many of the largest mip levels createTexture leaves out. They are
// read when a texture is made, so a change shows only in textures made or re-made afterwards.
S32 TextureManager::smMipReduction = 0;
S32 TextureManager::smSkyMipReduction = 0;
S32 TextureManager::smInteriorMipReduction = 0;
U32 TextureManager::smCompressionHint = GL_FASTEST;
bool TextureManager::smForce16BitTexture = false;
bool TextureManager::smForcePalettedTexture = false;
bool TextureManager::smAllowCompression = false;
// When set, refresh makes the levels anew with glTexImage2D instead of replacing their texels in
// place.
bool TextureManager::smDisableSubImage = false;
bool TextureManager::smTextureTrilinear = false;
// A factor on the driver's maximum, not a sample count. upload adds 1 to the product, so 0 gives
// 1.0, which is no anisotropy.
F32 TextureManager::smTextureAnisotropy = 0.0f;
bool TextureManager::smCreated = false;
// True between releaseGLTextures and resurrect. It makes a second kill or a second resurrect do
// nothing, and holds back makeWaitingTextures, since resurrect makes everything anyway.
bool TextureManager::smKilled = false;
// Set for the length of recreate, so that glUsable lets uploads through while ordinary rendering
// is still not allowed.
bool TextureManager::smResurrecting = false;
// Set when upload or refresh found no usable GL. makeWaitingTextures clears it and makes what is
// missing.
bool TextureManager::smWaiting = false;
// The table holds named entries only. The entry list below holds named and unnamed ones alike, so
// walks over all textures use the list.
TextureEntry** TextureManager::smHashTable = nullptr;
TextureEntry* TextureManager::smEntryList = nullptr;

namespace
{
   struct CallbackRecord
   {
      TextureEventCallback callback;
      void* userData;
      S32 key;
   };
   // Called in order of registration, once at the kill and once after a full re-creation.
   Vector<CallbackRecord> gCallbacks;
   // Keys come from a counter and not from the position in the vector, so a key still finds its
   // record after earlier ones are erased.
   S32 gCallbackKeyCounter = 0;
   ChunkedTexture* gChunkedList = nullptr;

   // Hashes the address, not the characters. This works only for interned names, where equal
   // strings share one pointer; any other pointer would land in an unrelated bucket.
   U32 hashOf(InternedString name)
   {
      return U32((reinterpret_cast<uintptr_t>(name) >> 2) % TextureManager::HashTableSize);
   }

   // The smallest power of two not below value: 0 and 1 give 1, 256 gives 256, 300 gives 512. The
   // value must not exceed 2^31, the largest power a U32 holds.
   U32 nextPow2(U32 value)
   {
      U32 result = 1;
      while (result < value)
         result <<= 1;
      return result;
   }

   // Zero is not a power of two here, because the test without its first half would accept it.
   bool isPow2(U32 value) { return value && !(value & (value - 1)); }

   // Kinds that upload one level and never use a reduction or a chain.
   bool singleLevelKind(S32 kind)
   {
      return kind == BitmapTexture || kind == BitmapKeepTexture || kind == BitmapNoDownloadTexture ||
             kind == RepeatTexture;
   }

   // The name one folder up (a/b/c/x -> a/b/x); false with fewer than two '/'.
   bool parentName(const char* name, char* out, size_t outSize)
   {
      // For a/b/c/x, last points at "/x" and prev at the slash before c. The head "a/b" and the
      // tail "/x" join to a/b/x. Each call removes one folder, so a loop over it ends.
      const char* last = std::strrchr(name, '/');
      if (!last || last == name)
         return false;
      const char* prev = last - 1;
      while (prev >= name && *prev != '/')
         prev--;
      if (prev < name)
         return false;
      size_t head = size_t(prev - name);
      size_t tailLength = std::strlen(last);
      // The 1 is for the terminator, which the second copy below takes along with the tail.
      if (head + tailLength + 1 > outSize)
         return false;
      std::memcpy(out, name, head);
      std::memcpy(out + head, last, tailLength + 1);
      return true;
   }

   struct GLFormats
   {
      // internalFormat is how the driver stores the texels. The other two describe the bytes
      // handed to it.
      GLenum internalFormat;
      GLenum pixelFormat;
      GLenum pixelType;
   };

   // Drivers without paletted textures (most of today's) get a palette
   // bitmap as RGB texels (a palette of type 0) or RGBA, every level; a
   // bitmap without a palette reads its indices as grey.
   bool needsPaletteExpansion(const GBitmap* bitmap)
   {
      return bitmap->format == GBitmap::Palettized && !gGLCaps.palettedTexture;
   }

   // The texels of a bitmap as GL takes them: its own, or the colours of its
   // palette indices.
   struct SentLayout
   {
      // With expand set, format and bytesPerPixel describe the converted texels, not the bitmap.
      // The bitmap then has one index byte per texel while three or four go out.
      S32 format;
      U32 bytesPerPixel;
      bool expand;
   };

   SentLayout sentLayout(const GBitmap* bitmap)
   {
      // The bitmap's own layout is also the answer for a palette bitmap when the driver takes
      // palettes, so the index format reaches chooseFormats only in that case.
      if (!needsPaletteExpansion(bitmap))
         return {bitmap->format, bitmap->bytesPerPixel, false};
      const GPalette* palette = bitmap->getPalette();
      const S32 format = palette && palette->type != 0 ? GBitmap::RGBA : GBitmap::RGB;
      return {format, GBitmap::bytesPerPixelOf(format), true};
   }

   // Picks formats for the texels as sent. Callers that make or fill a single level pass 1 for
   // numMipLevels, which keeps compressed formats out of textures later written by rectangle.
   GLFormats chooseFormats(S32 format, U32 numMipLevels)
   {
      GLFormats f{GL_RGB, GL_RGB, GL_UNSIGNED_BYTE};
      switch (format)
      {
      case GBitmap::Palettized: f = {GL_COLOR_INDEX8_EXT, GL_COLOR_INDEX, GL_UNSIGNED_BYTE}; break;
      case GBitmap::Intensity: f = {GL_INTENSITY, GL_INTENSITY, GL_UNSIGNED_BYTE}; break;
      case GBitmap::RGB: f = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}; break;
      case GBitmap::RGBA: f = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}; break;
      case GBitmap::Alpha: f = {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE}; break;
      case GBitmap::RGB565:
      case GBitmap::RGB5551: f = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; break;
      case GBitmap::Luminance: f = {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}; break;
      default: break;
      }
      // Compression needs a mip chain, the preference and the driver's support together. 16-bit
      // and palette texels are left out.
      if (format != GBitmap::RGB565 && format != GBitmap::RGB5551 && numMipLevels > 1
          && format != GBitmap::Palettized && TextureManager::smAllowCompression
          && gGLCaps.textureCompressionARB)
      {
         if (f.internalFormat == GL_RGB)
            f.internalFormat = GL_COMPRESSED_RGB_ARB;
         else if (f.internalFormat == GL_RGBA)
            f.internalFormat = GL_COMPRESSED_RGBA_ARB;
      }
      // Names a sized format for what is still plain RGB or RGBA. A compressed choice no longer
      // matches and passes through. rectOpaque tests for these sized names, so a new one here
      // needs a case there.
      if (f.internalFormat == GL_RGB)
         f.internalFormat = TextureManager::smForce16BitTexture ? GL_RGB5 : GL_RGB8;
      else if (f.internalFormat == GL_RGBA)
         f.internalFormat = TextureManager::smForce16BitTexture ? GL_RGBA4 : GL_RGBA8;
      return f;
   }

   GLFormats chooseFormats(const GBitmap* bitmap)
   {
      // Goes by the sent format and not the bitmap's own, so that an expanded palette bitmap gets
      // RGB or RGBA formats.
      return chooseFormats(sentLayout(bitmap).format, bitmap->numMipLevels);
   }

   // Texels that are converted or repeated on their way to GL go through one
   // buffer of about this size, a band of rows at a time: no second whole
   // copy of a bitmap is ever made to send it.
   const U32 BandBytes = 256 * 1024;

   // count texels of a bitmap row as GL takes them.
   void sentTexels(const GBitmap* bitmap, const SentLayout& layout, const U8* in, U32 count, U8* out)
   {
      // Without expansion both layouts have the same texel size, so one copy does the whole run.
      if (!layout.expand)
      {
         std::memcpy(out, in, size_t(count) * layout.bytesPerPixel);
         return;
      }
      const GPalette* palette = bitmap->getPalette();
      for (U32 i = 0; i < count; i++, out += layout.bytesPerPixel)
      {
         const U8 index = in[i];
         // Without a palette, index 100 becomes the grey (100, 100, 100) with full alpha.
         const ColorI colour = palette ? palette->colors[index] : ColorI(index, index, index, 255);
         out[0] = colour.red;
         out[1] = colour.green;
         out[2] = colour.blue;
         if (layout.bytesPerPixel == 4)
            out[3] = colour.alpha;
      }
   }

   // The rectangle of a bitmap level sent to the bound texture, and the
   // larger rectangle around it that it fills: texel (x, y) of the larger
   // one takes the source texel nearest to it, so the texels around the
   // source repeat its edge.
   struct SentRect
   {
      U32 level;               // of the bitmap
      U32 x, y, width, height; // in that level
      S32 glLevel;             // of the texture
      U32 toX, toY;            // the larger rectangle, in the texture
      U32 toWidth, toHeight;
      U32 left, top;           // of the source inside it
   };

   // Whether every texel sent has full alpha in the internal format chosen
   // (compressed and palette formats count as not opaque).
   bool rectOpaque(const GBitmap* bitmap, const SentLayout& layout, GLint internalFormat, const SentRect& r)
   {
      // Goes by the stored format first, since an RGB or luminance texture has no alpha whatever
      // the bitmap holds. Only the RGBA formats need their texels read.
      switch (internalFormat)
      {
      case GL_RGB8:
      case GL_RGB5:
      case GL_LUMINANCE:
         return true;
      case GL_RGBA8:
      case GL_RGBA4:
         break;
      default:
         return false;
      }
      if (layout.format != GBitmap::RGBA)
         return false;
      const U32 levelWidth = bitmap->getMipWidth(r.level);
      for (U32 y = 0; y < r.height; y++)
      {
         // Steps in the bitmap's own texel size, which is one byte for palette indices even when
         // four bytes per texel are sent.
         const U8* in = bitmap->getMipAddress(r.level) + (size_t(r.y + y) * levelWidth + r.x) * bitmap->bytesPerPixel;
         for (U32 x = 0; x < r.width; x++)
         {
            // An expanded texel takes its alpha from the palette entry it names, any other from
            // its fourth byte. The first value below 255 ends the scan.
            const U8 alpha = layout.expand ? (bitmap->getPalette() ? bitmap->getPalette()->colors[in[x]].alpha : 255)
                                           : in[x * 4 + 3];
            if (alpha != 255)
               return false;
         }
      }
      return true;
   }

   // Sends a rectangle to the bound texture (glTexSubImage2D): straight
   // from the bitmap when it needs neither conversion nor repeated edges,
   // else through the band buffer.
   // Rows of texels packed without padding, whatever the unpack state, for
   // the time of a send.
   class PackedRows
   {
   public:
      PackedRows()
      {
         // GL normally expects each row to start on a multiple of 4 bytes. A row of 5 RGB texels
         // is 15 bytes, so without an alignment of 1 every later row would be read from the wrong
         // place.
         glGetIntegerv(GL_UNPACK_ALIGNMENT, &mAlignment);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      }
      ~PackedRows()
      {
         // Row length goes back to GL's default of 0 because sendTexelRect may have set it.
         // sendLevels keeps one of these objects alive around the one in sendTexelRect: the inner
         // one finds alignment 1 and restores 1, so the outer one still holds.
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
         glPixelStorei(GL_UNPACK_ALIGNMENT, mAlignment);
      }

   private:
      GLint mAlignment = 1;
   };

   // The texture must already be bound and its level must already have storage, since
   // glTexSubImage2D only replaces texels.
   void sendTexelRect(const GBitmap* bitmap, const SentLayout& layout, const GLFormats& formats, const SentRect& r)
   {
      const U32 levelWidth = bitmap->getMipWidth(r.level);
      const U8* levelTexels = bitmap->getMipAddress(r.level);
      const U32 inBpp = bitmap->bytesPerPixel;
      PackedRows packed;
      if (!layout.expand && r.toWidth == r.width && r.toHeight == r.height)
      {
         // Lets GL step by whole rows of the level while it reads only the rectangle. For 10
         // texels out of a 64 wide level, it skips the other 54 of each row.
         glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(levelWidth));
         glTexSubImage2D(GL_TEXTURE_2D, r.glLevel, GLint(r.toX), GLint(r.toY), GLsizei(r.width), GLsizei(r.height),
                         formats.pixelFormat, formats.pixelType,
                         levelTexels + (size_t(r.y) * levelWidth + r.x) * inBpp);
         return;
      }
      const U32 bpp = layout.bytesPerPixel;
      const size_t rowBytes = size_t(r.toWidth) * bpp;
      // A texture row of 1024 RGBA texels is 4096 bytes, so a band has 64 rows. A row larger than
      // the buffer size still gets a band of one row.
      const U32 bandRows = rowBytes >= BandBytes ? 1 : U32(BandBytes / rowBytes);
      // Sized for the smaller of a band and the whole rectangle, so small sends do not take the
      // full 256 KB.
      U8* band = static_cast<U8*>(V_ALLOC(rowBytes * (bandRows < r.toHeight ? bandRows : r.toHeight)));
      for (U32 first = 0; first < r.toHeight; first += bandRows)
      {
         // The last band holds whatever rows remain.
         const U32 rows = r.toHeight - first < bandRows ? r.toHeight - first : bandRows;
         for (U32 j = 0; j < rows; j++)
         {
            const U32 y = first + j;
            // Rows above the source take its first row and rows below it the last. With top 1 and
            // height 4, rows 0 to 5 read source rows 0, 0, 1, 2, 3, 3. The test against top comes
            // first because the subtraction is unsigned.
            const U32 sy = y < r.top ? 0 : (y - r.top < r.height ? y - r.top : r.height - 1);
            const U8* in = levelTexels + (size_t(r.y + sy) * levelWidth + r.x) * inBpp;
            U8* out = band + j * rowBytes;
            // The source texels go to their place first. The two loops below then copy the first
            // and the last of them outwards, from texels already in their sent form.
            sentTexels(bitmap, layout, in, r.width, out + size_t(r.left) * bpp);
            for (U32 x = 0; x < r.left; x++)
               std::memcpy(out + size_t(x) * bpp, out + size_t(r.left) * bpp, bpp);
            const U8* last = out + size_t(r.left + r.width - 1) * bpp;
            for (U32 x = r.left + r.width; x < r.toWidth; x++)
               std::memcpy(out + size_t(x) * bpp, last, bpp);
         }
         glTexSubImage2D(GL_TEXTURE_2D, r.glLevel, GLint(r.toX), GLint(r.toY + first), GLsizei(r.toWidth),
                         GLsizei(rows), formats.pixelFormat, formats.pixelType, band);
      }
      V_FREE(band);
   }

   // Sends the levels firstLevel..lastLevel of a bitmap to the bound texture
   // as GL levels from 0, each a power of two on a side, the bitmap's last
   // column and row repeated to fill it. A bitmap whose sides are not powers
   // of two sends its first level only. With replace, the texture's levels
   // are made anew (glTexImage2D), else their texels are replaced. The
   // result is whether every texel sent has full alpha; texels counts the
   // texture's texels sent.
   bool sendLevels(const GBitmap* bitmap, U32 firstLevel, U32 lastLevel, bool replace, U32& texels)
   {
      texels = 0;
      // Needed here as well as in sendTexelRect, because glTexImage2D below may read straight from
      // the bitmap.
      PackedRows packed;
      const SentLayout layout = sentLayout(bitmap);
      const GLFormats formats = chooseFormats(bitmap);
      // Judged by the bitmap's first level, even when firstLevel is a smaller one.
      const bool enlarged = !isPow2(bitmap->width) || !isPow2(bitmap->height);
      if (enlarged)
         lastLevel = firstLevel < lastLevel ? firstLevel : lastLevel;
      bool opaque = true;
      for (U32 level = firstLevel; level <= lastLevel && level < bitmap->numMipLevels; level++)
      {
         const U32 w = bitmap->getMipWidth(level), h = bitmap->getMipHeight(level);
         const U32 texW = enlarged ? nextPow2(w) : w, texH = enlarged ? nextPow2(h) : h;
         // GL levels must start at 0: with a reduction of 2, bitmap level 2 becomes GL level 0 and
         // level 3 becomes GL level 1.
         const GLint glLevel = GLint(level - firstLevel);
         const bool straight = !layout.expand && texW == w && texH == h;
         // A level that needs no conversion and no filling is passed in this one call. Otherwise
         // the null pointer only makes the storage, and sendTexelRect below fills it.
         if (replace)
            glTexImage2D(GL_TEXTURE_2D, glLevel, GLint(formats.internalFormat), GLsizei(texW), GLsizei(texH), 0,
                         formats.pixelFormat, formats.pixelType, straight ? bitmap->getMipAddress(level) : nullptr);
         const SentRect rect = {level, 0, 0, w, h, glLevel, 0, 0, texW, texH, 0, 0};
         if (!replace || !straight)
            sendTexelRect(bitmap, layout, formats, rect);
         // Once one level has a texel that is not opaque, the && keeps the later levels from being
         // scanned.
         opaque = opaque && rectOpaque(bitmap, layout, GLint(formats.internalFormat), rect);
         // Counts the enlarged size, so a 300 x 200 picture counts as 512 x 256 texels.
         texels += texW * texH;
      }
      return opaque;
   }

   // Makes level 0 of the bound texture, texWidth x texHeight, from the
   // first level of a bitmap held for repeating (TextureManager::
   // repeatLayout): whole copies of it from (0, 0) on, and past them its
   // last column and row. The result is whether every texel sent has full
   // alpha.
   bool sendRepeat(const GBitmap* bitmap, U32 texWidth, U32 texHeight, U32& texels)
   {
      // Both whole uploads and refreshes of a repeat texture come here, so the level's storage is
      // made anew each time.
      PackedRows packed;
      const SentLayout layout = sentLayout(bitmap);
      const GLFormats formats = chooseFormats(layout.format, 1);
      const U32 w = bitmap->width, h = bitmap->height;
      // The picture fills the texture by itself, as it does when the driver takes any size or when
      // both sides are suitable powers of two.
      const bool straight = !layout.expand && texWidth == w && texHeight == h;
      glTexImage2D(GL_TEXTURE_2D, 0, GLint(formats.internalFormat), GLsizei(texWidth), GLsizei(texHeight), 0,
                   formats.pixelFormat, formats.pixelType, straight ? bitmap->getMipAddress(0) : nullptr);
      texels = texWidth * texHeight;
      // One copy is enough to judge opacity, since everything else in the texture repeats texels
      // of it.
      const SentRect whole = {0, 0, 0, w, h, 0, 0, 0, w, h, 0, 0};
      const bool opaque = rectOpaque(bitmap, layout, GLint(formats.internalFormat), whole);
      if (straight)
         return opaque;
      // A side of 100 in a texture of 256 gives 2 whole copies. Texels 200 to 255 are the
      // remainder.
      const U32 copiesX = texWidth / w, copiesY = texHeight / h;
      const U32 bpp = layout.bytesPerPixel;
      const size_t rowBytes = size_t(texWidth) * bpp, pictureBytes = size_t(w) * bpp;
      const U32 bandRows = rowBytes >= BandBytes ? 1 : U32(BandBytes / rowBytes);
      U8* band = static_cast<U8*>(V_ALLOC(rowBytes * (bandRows < texHeight ? bandRows : texHeight)));
      for (U32 first = 0; first < texHeight; first += bandRows)
      {
         const U32 rows = texHeight - first < bandRows ? texHeight - first : bandRows;
         for (U32 j = 0; j < rows; j++)
         {
            const U32 y = first + j;
            // With those 2 copies of 100 rows, texture row 150 reads picture row 50, and row 230
            // in the remainder reads the last row, 99.
            const U32 sy = y < copiesY * h ? y % h : h - 1;
            U8* out = band + j * rowBytes;
            // The first copy of the row is converted once. The further copies and the remainder
            // are then taken from the band itself.
            sentTexels(bitmap, layout, bitmap->getMipAddress(0) + size_t(sy) * w * bitmap->bytesPerPixel, w, out);
            for (U32 c = 1; c < copiesX; c++)
               std::memcpy(out + c * pictureBytes, out, pictureBytes);
            // Fills the remainder with the last texel of the first copy, which sits just before
            // pictureBytes.
            for (U32 x = copiesX * w; x < texWidth; x++)
               std::memcpy(out + size_t(x) * bpp, out + pictureBytes - bpp, bpp);
         }
         glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(first), GLsizei(texWidth), GLsizei(rows), formats.pixelFormat,
                         formats.pixelType, band);
      }
      V_FREE(band);
      return opaque;
   }

   // The colour table belongs to the bound texture, so the bind must come before this call. The
   // entries are always handed over as RGBA; a palette of type 0 only asks the driver to keep them
   // as RGB.
   void sendPalette(const GBitmap* bitmap)
   {
      if (bitmap->format != GBitmap::Palettized || !bitmap->getPalette())
         return;
      const GPalette* palette = bitmap->getPalette();
      glColorTableEXT(GL_TEXTURE_2D, palette->type == 0 ? GL_RGB : GL_RGBA, 256, GL_RGBA, GL_UNSIGNED_BYTE,
                      palette->colors);
   }

   // Takes the entry out of the list and, when it has a name, out of its hash bucket. The entry's
   // own links are left as they were, so it must be deleted or relinked afterwards.
   void unlinkEntry(TextureEntry*& list, TextureEntry** table, TextureEntry* entry)
   {
      if (entry->prev)
         entry->prev->next = entry->next;
      else if (list == entry)
         list = entry->next;
      if (entry->next)
         entry->next->prev = entry->prev;
      if (entry->texFileName && table)
      {
         // Walks the links themselves, not the entries, so that the head of the bucket and an
         // entry further along are removed in the same way.
         TextureEntry** walk = &table[hashOf(entry->texFileName)];
         while (*walk && *walk != entry)
            walk = &(*walk)->hashNext;
         if (*walk)
            *walk = entry->hashNext;
      }
   }
}

bool TextureManager::glUsable()
{
   // Before the first window there is no GL to call (fonts and bitmaps made
   // by scripts at start-up): nothing is sent to it then, and the textures
   // made meanwhile wait for the display (makeWaitingTextures).
   return (renderingAllowed || smResurrecting) && isGLLibraryLoaded();
}

void TextureManager::create()
{
   AssertFatal(!smCreated, "TextureManager::create - already created!");
   // The empty parentheses set every bucket to null, which lookup and makeEntry need to find the
   // end of a chain.
   smHashTable = new TextureEntry*[HashTableSize]();
   smEntryList = nullptr;
   // Scripts write these statics directly once they are bound. A new value is used at the next
   // upload; textures already made keep what they have.
   Con::bindVariable("pref::OpenGL::force16BitTexture", TypeBool, &smForce16BitTexture);
   Con::bindVariable("pref::OpenGL::forcePalettedTexture", TypeBool, &smForcePalettedTexture);
   Con::bindVariable("pref::OpenGL::allowCompression", TypeBool, &smAllowCompression);
   Con::bindVariable("pref::OpenGL::disableSubImage", TypeBool, &smDisableSubImage);
   Con::bindVariable("pref::OpenGL::textureTrilinear", TypeBool, &smTextureTrilinear);
   Con::bindVariable("pref::OpenGL::textureAnisotropy", TypeF32, &smTextureAnisotropy);
   smCreated = true;
}

// Drops the GL names while the display is still there and leaves the entries alive, so handles
// still point at something until destroy.
void TextureManager::preDestroy()
{
   AssertFatal(smCreated, "TextureManager::preDestroy - nothing to destroy!");
   bool usable = glUsable();
   for (TextureEntry* walk = smEntryList; walk; walk = walk->next)
   {
      if (walk->texGLName && usable)
         glDeleteTextures(1, &walk->texGLName);
      // Cleared even when GL could not be called, so that freeEntry does not delete the same name
      // again.
      walk->texGLName = 0;
   }
}

void TextureManager::destroy()
{
   AssertFatal(smCreated, "TextureManager::destroy - nothing to destroy!");
   // Chunked textures go first, while the manager still counts as created: their handles free
   // their entries through release, which does nothing once isCreated is false.
   while (gChunkedList)
   {
      ChunkedTexture* chunked = gChunkedList;
      gChunkedList = chunked->next;
      chunked->releaseChunks();
      delete chunked->bitmap;
      delete chunked;
   }
   // Frees every entry whatever its reference count. freeEntry unlinks the head each time, which
   // is what ends the loop.
   while (smEntryList)
      freeEntry(smEntryList);
   delete[] smHashTable;
   smHashTable = nullptr;
   // From here on, TextureRef::release returns before it touches an entry, so handles that outlive
   // the manager do not reach freed memory.
   smCreated = false;
   smKilled = false;
   smWaiting = false;
}

void TextureManager::freeEntry(TextureEntry* entry)
{
   // Must come before the delete, since unlinking reads the entry's links and name.
   unlinkEntry(smEntryList, smHashTable, entry);
   if (entry->texGLName && glUsable())
      glDeleteTextures(1, &entry->texGLName);
   entry->texGLName = 0;
   // A terrain texture's bitmap belongs to its maker and is never deleted by the manager.
   if (entry->type != TerrainTexture)
      delete entry->bitmap;
   delete entry;
}

// Name, kind and clamp together are the key, so one picture can have several entries. The name is
// compared as a pointer and must be interned.
TextureEntry* TextureManager::lookup(InternedString name, S32 kind, bool clamp)
{
   if (!name || !smHashTable)
      return nullptr;
   for (TextureEntry* walk = smHashTable[hashOf(name)]; walk; walk = walk->hashNext)
      if (walk->texFileName == name && walk->type == kind && walk->clamp == clamp)
         return walk;
   return nullptr;
}

namespace
{
   // Steps shared by createTexture and registerBitmap: the found entry is
   // re-made, else a new one is listed.
   TextureEntry* makeEntry(const char* name, GBitmap* bitmap, S32 kind, bool clamp, TextureEntry*& list,
                           TextureEntry** table)
   {
      // Without a name the entry is in no bucket: no later call can find it, and only its handles
      // reach it.
      InternedString interned = (name && table) ? gStringTable->intern(name) : nullptr;
      TextureEntry* entry = interned ? TextureManager::lookup(interned, kind, clamp) : nullptr;
      // Re-making keeps the same entry, so existing handles show the new picture. The reference
      // count and the nearest filter flag carry over.
      if (entry)
      {
         // The same bitmap may be handed in again, and deleting it then would destroy the picture
         // about to be sent.
         if (entry->bitmap && entry->bitmap != bitmap && entry->type != TerrainTexture)
            delete entry->bitmap;
         entry->bitmap = nullptr;
         if (entry->texGLName)
            glDeleteTextures(1, &entry->texGLName);
         entry->texGLName = 0;
      }
      else
      {
         entry = new TextureEntry;
         entry->texFileName = interned;
         entry->type = kind;
         entry->next = list;
         if (list)
            list->prev = entry;
         list = entry;
         if (interned)
         {
            U32 bucket = hashOf(interned);
            entry->hashNext = table[bucket];
            table[bucket] = entry;
         }
      }
      entry->bitmap = bitmap;
      // An empty bitmap counts as 1 x 1, so that later divisions and shifts by these sizes have a
      // non-zero side.
      entry->bitmapWidth = bitmap->width ? bitmap->width : 1;
      entry->bitmapHeight = bitmap->height ? bitmap->height : 1;
      entry->texWidth = nextPow2(entry->bitmapWidth);
      entry->texHeight = nextPow2(entry->bitmapHeight);
      // A mesh texture stays cached when its last handle goes, until clearTextureHolds.
      entry->holding = (kind == MeshTexture);
      entry->clamp = clamp;
      return entry;
   }
}

// Takes over the bitmap, except for terrain: it is deleted after the upload unless the kind keeps
// it. The caller must not use it afterwards. The entry comes back with no reference added.
TextureEntry* TextureManager::createTexture(const char* name, GBitmap* bitmap, S32 kind, bool clamp)
{
   AssertFatal(bitmap, "TextureManager::createTexture - no bitmap");
   if (kind == BumpTexture || kind == InvertedBumpTexture)
   {
      // Changes the bitmap in place: a byte of 200 becomes 100, or 27 when inverted (255 - 200 =
      // 55, halved). This must come before the mip chain, which is built from these bytes.
      U8* bytes = bitmap->getMipAddress(0);
      size_t count = size_t(bitmap->width) * bitmap->height * bitmap->bytesPerPixel;
      for (size_t i = 0; i < count; i++)
      {
         U8 value = bytes[i];
         if (kind == InvertedBumpTexture)
            value = U8(255 - value);
         bytes[i] = U8(value >> 1);
      }
   }

   TextureEntry* entry = makeEntry(name, bitmap, kind, clamp, smEntryList, smHashTable);
   if (kind == RepeatTexture)
   {
      // A picture that no layout helps is held once, as a bitmap texture.
      RepeatLayout layout;
      // Without support for other sizes, a 100 x 60 picture gets a 256 x 256 texture here. When
      // the layout is refused, the sizes rounded up by makeEntry stand.
      if (repeatLayout(entry->bitmapWidth, entry->bitmapHeight, layout))
      {
         entry->texWidth = layout.texWidth;
         entry->texHeight = layout.texHeight;
      }
   }

   // Palette indices cannot be averaged into smaller levels, so a palette bitmap keeps just the
   // levels it came with.
   if (bitmap->format != GBitmap::Palettized)
   {
      if (kind == BumpTexture || kind == InvertedBumpTexture || kind == DetailTexture)
         bitmap->buildMipChain(false);
      else if (!singleLevelKind(kind) && kind != TerrainTexture)
         bitmap->buildMipChain(kind == ZeroBorderTexture);
   }

   S32 reduction = 0;
   // These kinds are sent from their largest level whatever the preference says.
   bool noReduction = singleLevelKind(kind) || kind == TerrainTexture || kind == BumpTexture
                      || kind == InvertedBumpTexture || kind == DetailTexture;
   if (bitmap->numMipLevels > 1 && !noReduction)
   {
      reduction = kind == SkyTexture ? smSkyMipReduction
                  : kind == InteriorTexture ? smInteriorMipReduction
                                            : smMipReduction;
      // At least one level must remain: a bitmap of 3 levels with a setting of 5 skips only 2.
      if (reduction > S32(bitmap->numMipLevels) - 1)
         reduction = S32(bitmap->numMipLevels) - 1;
   }
   // A narrow side can shift down to 0 and then counts as 1: 8 x 1 with a reduction of 2 gives 2 x
   // 1.
   entry->downloadedWidth = entry->bitmapWidth >> reduction ? entry->bitmapWidth >> reduction : 1;
   entry->downloadedHeight = entry->bitmapHeight >> reduction ? entry->bitmapHeight >> reduction : 1;

   // A texture of this kind never gets a GL name and serves only as a cached bitmap, which is why
   // the kill and re-creation skip it.
   if (kind != BitmapNoDownloadTexture)
      upload(entry, bitmap, U32(reduction));

   // These two kinds leave the bitmap with the entry, which frees it in freeEntry.
   if (kind == BitmapKeepTexture || kind == BitmapNoDownloadTexture)
      return entry;
   if (kind != TerrainTexture)
      delete bitmap;
   // Forgets the pointer in the terrain case as well, where the bitmap lives on with its owner.
   // When named, such entries are read from their file again at a re-creation.
   entry->bitmap = nullptr;
   return entry;
}

// The bitmap stays with the entry, so its owner can change the pixels and call refresh. No mip
// chain is built here; the levels it already has are sent.
TextureEntry* TextureManager::registerBitmap(const char* name, GBitmap* bitmap, bool clamp)
{
   AssertFatal(bitmap, "TextureManager::registerBitmap - no bitmap");
   TextureEntry* entry = makeEntry(name, bitmap, RegisteredTexture, clamp, smEntryList, smHashTable);
   entry->downloadedWidth = entry->texWidth;
   entry->downloadedHeight = entry->texHeight;
   upload(entry, bitmap, 0);
   return entry;
}

// The entry must have no GL name, since a new one overwrites it. Without GL nothing is lost: the
// entry stays nameless and recreate picks it up later. Leaves the texture bound.
bool TextureManager::upload(TextureEntry* entry, GBitmap* bitmap, U32 firstLevel)
{
   if (!glUsable())
   {
      smWaiting = true;
      return false;
   }
   glGenTextures(1, &entry->texGLName);
   glBindTexture(GL_TEXTURE_2D, entry->texGLName);
   U32 lastLevel = singleLevelKind(entry->type) ? firstLevel : bitmap->numMipLevels - 1;
   // Must follow the bind above, as the table goes to the bound texture.
   sendPalette(bitmap);
   U32 texels = 0;
   if (entry->type == RepeatTexture)
      entry->opaque = sendRepeat(bitmap, entry->texWidth, entry->texHeight, texels);
   else
      entry->opaque = sendLevels(bitmap, firstLevel, lastLevel, true, texels);
   smTexelsLoaded += S32(texels);

   // The flag is kept in the entry, so a texture set to nearest stays so through every
   // re-creation.
   if (entry->filterNearest)
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   }
   else
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // A mipmap filter on a texture with one level would leave it incomplete in GL, and it would
      // not be drawn properly.
      if (bitmap->numMipLevels == 1 || singleLevelKind(entry->type))
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      else
      {
         bool trilinear = smTextureTrilinear || entry->type == BumpTexture || entry->type == InvertedBumpTexture;
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
         // With a driver maximum of 16 and a setting of 0.5, this gives 9.0.
         if (gGLCaps.anisotropicFiltering)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            gGLCaps.maxAnisotropy * smTextureAnisotropy + 1.0f);
      }
   }
   GLint wrap = GL_REPEAT;
   // When copies do not fill the texture, wrapping would show the remainder between them: 56
   // columns of repeated edge for a side of 100 in 256. Such a texture is clamped instead.
   if (entry->clamp || (entry->type == RepeatTexture && !repeatsExactly(entry)))
      wrap = gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
   return entry->texGLName != 0;
}

// Works only for entries that still hold a bitmap, as registered ones do. For any other the result
// is false and nothing changes.
bool TextureManager::refresh(TextureEntry* entry)
{
   if (!entry || !entry->bitmap)
      return false;
   if (!glUsable())
   {
      smWaiting = true;
      return false;
   }
   // A texture that never reached GL (made before the display) is made
   // whole; the others take the new pixels in place.
   if (!entry->texGLName)
      return upload(entry, entry->bitmap, 0);
   glBindTexture(GL_TEXTURE_2D, entry->texGLName);
   GBitmap* bitmap = entry->bitmap;
   sendPalette(bitmap);
   // Sends from the largest level on. No reduction applies, which matches how upload is called for
   // registered bitmaps.
   U32 lastLevel = singleLevelKind(entry->type) ? 0 : bitmap->numMipLevels - 1;
   U32 texels = 0;
   if (entry->type == RepeatTexture)
      entry->opaque = sendRepeat(bitmap, entry->texWidth, entry->texHeight, texels);
   else
      entry->opaque = sendLevels(bitmap, 0, lastLevel, smDisableSubImage, texels);
   return true;
}

// Makes an unnamed entry that sendRect can fill piece by piece. The bitmap passed in gives only
// the format and palette. Without GL the entry still comes back, nameless, and its owner has to
// call makeBlank later.
TextureEntry* TextureManager::createBlank(U32 width, U32 height, const GBitmap& like, bool clamp)
{
   TextureEntry* entry = new TextureEntry;
   entry->type = RegisteredTexture;
   entry->next = smEntryList;
   if (smEntryList)
      smEntryList->prev = entry;
   smEntryList = entry;
   entry->bitmapWidth = width ? width : 1;
   entry->bitmapHeight = height ? height : 1;
   entry->texWidth = nextPow2(entry->bitmapWidth);
   entry->texHeight = nextPow2(entry->bitmapHeight);
   entry->downloadedWidth = entry->texWidth;
   entry->downloadedHeight = entry->texHeight;
   entry->clamp = clamp;
   makeBlank(entry, like);
   return entry;
}

// Also serves to empty a texture again: an existing GL name is kept and its storage made anew.
bool TextureManager::makeBlank(TextureEntry* entry, const GBitmap& like)
{
   if (!entry || !glUsable())
      return false;
   if (!entry->texGLName)
      glGenTextures(1, &entry->texGLName);
   glBindTexture(GL_TEXTURE_2D, entry->texGLName);
   sendPalette(&like);
   // The same choice as in sendRect, always for one level, so the storage matches the texels sent
   // later.
   const GLFormats formats = chooseFormats(sentLayout(&like).format, 1);
   glTexImage2D(GL_TEXTURE_2D, 0, GLint(formats.internalFormat), GLsizei(entry->texWidth),
                GLsizei(entry->texHeight), 0, formats.pixelFormat, formats.pixelType, nullptr);
   smTexelsLoaded += S32(entry->texWidth * entry->texHeight);
   // Texels no rectangle covers are what a new bitmap of that format holds
   // (every byte 0xFF), sent a band at a time.
   const SentLayout layout = sentLayout(&like);
   const size_t rowBytes = size_t(entry->texWidth) * layout.bytesPerPixel;
   const U32 bandRows = rowBytes >= BandBytes ? 1 : U32(BandBytes / rowBytes);
   const U32 rows = bandRows < entry->texHeight ? bandRows : entry->texHeight;
   // One row in the source format, converted below as any bitmap row would be. For an expanded
   // palette bitmap, every texel is the colour of index 255.
   U8* filled = static_cast<U8*>(V_ALLOC(size_t(entry->texWidth) * like.bytesPerPixel));
   std::memset(filled, 0xFF, size_t(entry->texWidth) * like.bytesPerPixel);
   U8* band = static_cast<U8*>(V_ALLOC(rowBytes * rows));
   for (U32 j = 0; j < rows; j++)
      sentTexels(&like, layout, filled, entry->texWidth, band + j * rowBytes);
   PackedRows packed;
   // All rows are alike, so one band is built and sent repeatedly, cut short at the last send.
   // With 4096 RGBA texels a row is 16 KB and a band has 16 rows.
   for (U32 first = 0; first < entry->texHeight; first += rows)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(first), GLsizei(entry->texWidth),
                      GLsizei(entry->texHeight - first < rows ? entry->texHeight - first : rows), formats.pixelFormat,
                      formats.pixelType, band);
   V_FREE(band);
   V_FREE(filled);
   const GLint filter = entry->filterNearest ? GL_NEAREST : GL_LINEAR;
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
   const GLint wrap = !entry->clamp ? GL_REPEAT : gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
   // Opaque until a texel that is not is sent.
   entry->opaque = true;
   return entry->texGLName != 0;
}

// Copies a part of a bitmap into a texture made by makeBlank, with border texels of repeated edge
// around it. The source must have the format the texture was made for. A false result means
// nothing was sent.
bool TextureManager::sendRect(TextureEntry* entry, const GBitmap& source, U32 x, U32 y, U32 width, U32 height,
                              U32 toX, U32 toY, U32 border)
{
   // The sums are 64-bit because a 32-bit one could wrap and pass the test. The border must fit
   // too: with a border of 1, a target at x = 0 is refused.
   if (!entry || !entry->texGLName || !glUsable() || !source.pixels || width == 0 || height == 0 ||
       U64(x) + width > source.width || U64(y) + height > source.height || toX < border || toY < border ||
       U64(toX) + width + border > entry->texWidth || U64(toY) + height + border > entry->texHeight)
      return false;
   glBindTexture(GL_TEXTURE_2D, entry->texGLName);
   const SentLayout layout = sentLayout(&source);
   const GLFormats formats = chooseFormats(layout.format, 1);
   // toX and toY name the place of the picture, and the border lies outside it. A 10 x 8 source at
   // (5, 5) with border 1 fills 12 x 10 texels from (4, 4).
   const SentRect rect = {0, x, y, width, height, 0, toX - border, toY - border, width + 2 * border,
                          height + 2 * border, border, border};
   sendTexelRect(&source, layout, formats, rect);
   const bool opaque = rectOpaque(&source, layout, GLint(formats.internalFormat), rect);
   // Only ever turns false here. makeBlank sets it to true again. The border needs no check, since
   // it repeats source texels.
   entry->opaque = entry->opaque && opaque;
   return true;
}

// Decides how a picture is held for repeating. False means a repeat texture brings nothing: the
// picture is empty, too large, or would be held once with a remainder.
bool TextureManager::repeatLayout(U32 width, U32 height, RepeatLayout& layout)
{
   layout = {1, 1, width, height, true};
   // Uses 2048 when the driver's limit is not known.
   const U32 most = gGLCaps.maxTextureSize > 0 ? U32(gGLCaps.maxTextureSize) : 2048;
   if (width == 0 || height == 0 || width > most || height > most)
      return false;
   if (gGLCaps.textureNonPowerOfTwo)
      return true;
   // Whole copies in a power of two of at least 256 texels: a power-of-two
   // side fills it exactly, any other leaves a remainder.
   const auto side = [&](U32 picture, U32& copies, U32& texture) {
      // A side of 64 gives 4 copies in 256 and fits exactly; 100 gives 2 copies with a remainder;
      // 300 gives 1 copy in 512. When 256 is above the limit, the plain power of two is used.
      texture = nextPow2(picture) < 256 ? 256 : nextPow2(picture);
      if (texture > most)
         texture = nextPow2(picture);
      copies = texture / picture;
      return copies * picture == texture;
   };
   // Both sides are worked out before they are combined, because each call also fills in its part
   // of the layout.
   const bool exactX = side(width, layout.copiesX, layout.texWidth);
   const bool exactY = side(height, layout.copiesY, layout.texHeight);
   layout.exact = exactX && exactY;
   // 300 x 300 gives one copy with remainders and is refused. 300 x 100 gives 1 x 2 copies and is
   // accepted, although not exact.
   return layout.exact || layout.copiesX * layout.copiesY > 1;
}

// The caller supplies the picture's size, so an unsuitable one is turned down before any file is
// read. A missing file gives null without a warning.
TextureEntry* TextureManager::findOrLoadRepeat(const char* name, U32 width, U32 height)
{
   RepeatLayout layout;
   if (!repeatLayout(width, height, layout))
      return nullptr;
   return findOrLoad(name, RepeatTexture, false, false, true);
}

bool TextureManager::repeatsExactly(const TextureEntry* entry)
{
   // The zero tests guard the remainders. 256 % 64 is 0, so that side repeats; 256 % 100 is 56, so
   // that one does not.
   return entry && entry->bitmapWidth && entry->bitmapHeight && entry->texWidth % entry->bitmapWidth == 0 &&
          entry->texHeight % entry->bitmapHeight == 0;
}

// The result is a new bitmap that the caller must delete or pass on; nothing is cached here. With
// searchParents, all endings are tried in one folder before the next one up.
GBitmap* TextureManager::loadBitmapByName(const char* name, bool searchParents)
{
   if (!name || !*name || !gResourceManager)
      return nullptr;
   // The empty ending tries the name as given. Both lists need six items for the loop below, so
   // the first one ends with a filler.
   static const char* const ordinary[] = {"", ".jpg", ".png", ".gif", ".bmp", ""};
   static const char* const paletted[] = {"", ".bm8", ".bmp", ".jpg", ".png", ".gif"};
   bool usePaletted = smForcePalettedTexture && gGLCaps.palettedTexture;
   const char* const* extensions = usePaletted ? paletted : ordinary;

   char buffer[512];
   // Leaves room for the longest ending added below, ".alpha.jpg", and its terminator.
   if (std::strlen(name) >= sizeof(buffer) - 16)
      return nullptr;
   std::strcpy(buffer, name);
   for (;;)
   {
      for (U32 i = 0; i < 6; i++)
      {
         char path[512];
         std::snprintf(path, sizeof(path), "%s%s", buffer, extensions[i]);
         // A file of another kind under the name is made and freed again.
         ResourceInstance* instance = gResourceManager->createInstance(path, ResourceKind::Bitmap);
         GBitmap* bitmap = dynamic_cast<GBitmap*>(instance);
         if (!bitmap)
         {
            delete instance;
            continue;
         }
         // Only a file found by adding ".jpg" looks for its companion. One that is absent, of
         // another size or with more than one byte per texel is ignored, and the picture stays
         // RGB.
         if (!usePaletted && std::strcmp(extensions[i], ".jpg") == 0 && bitmap->format == GBitmap::RGB)
         {
            std::snprintf(path, sizeof(path), "%s.alpha.jpg", buffer);
            ResourceInstance* companionInstance = gResourceManager->createInstance(path, ResourceKind::Bitmap);
            GBitmap* alpha = dynamic_cast<GBitmap*>(companionInstance);
            if (alpha && alpha->width == bitmap->width && alpha->height == bitmap->height
                && alpha->bytesPerPixel == 1)
            {
               // The bitmap takes the alpha in place: its block grows to four
               // bytes a texel and the texels move out from the last one.
               const size_t texels = size_t(bitmap->width) * bitmap->height;
               bitmap->allocatePixels(bitmap->width, bitmap->height, false, GBitmap::RGBA);
               U8* out = bitmap->getMipAddress(0);
               const U8* a = alpha->getMipAddress(0);
               // Must run from the last texel down. Texel t moves from byte 3t to 4t, so going
               // upwards would overwrite colours not yet read.
               for (size_t t = texels; t-- > 0;)
               {
                  // Read all three before writing, because the places overlap near the start:
                  // texel 1 is read from bytes 3 to 5 and written to bytes 4 to 7.
                  const U8 red = out[t * 3 + 0], green = out[t * 3 + 1], blue = out[t * 3 + 2];
                  out[t * 4 + 0] = red;
                  out[t * 4 + 1] = green;
                  out[t * 4 + 2] = blue;
                  out[t * 4 + 3] = a[t];
               }
            }
            delete companionInstance;
         }
         return bitmap;
      }
      char parent[512];
      if (!searchParents || !parentName(buffer, parent, sizeof(parent)))
         return nullptr;
      std::strcpy(buffer, parent);
   }
}

// Looks in the cache, then in the name's own folder, then upwards folder by folder. The entry has
// no reference added. Null when nothing is found.
TextureEntry* TextureManager::findOrLoad(const char* name, S32 kind, bool clamp, bool noFallback, bool quiet)
{
   if (!name || !*name || !smCreated)
      return nullptr;
   InternedString interned = gStringTable->intern(name);
   if (TextureEntry* found = lookup(interned, kind, clamp))
      return found;
   GBitmap* bitmap = loadBitmapByName(interned, false);
   if (!bitmap)
   {
      char parent[512];
      // Looking under the parent's name lets folders share one entry: a/b/c/x and a/b/d/x both end
      // at the entry a/b/x when that is where the file is. The recursive call climbs further in
      // the same way.
      if (std::strlen(interned) < sizeof(parent) && parentName(interned, parent, sizeof(parent)))
         if (TextureEntry* found = findOrLoad(parent, kind, clamp, true, quiet))
            return found;
      // The inner calls of that climb stop here, so only the outermost one goes on to the last
      // search and the warning.
      if (noFallback)
         return nullptr;
      bitmap = loadBitmapByName(interned, true);
      if (!bitmap)
      {
         if (!quiet)
            Con::warn("Could not locate texture: %s", interned);
         return nullptr;
      }
   }
   return createTexture(interned, bitmap, kind, clamp);
}

// Drops every GL name but keeps the entries, so handles stay valid across a display change.
// resurrect must follow to fill them again.
void TextureManager::releaseGLTextures()
{
   if (smKilled)
      return;
   smKilled = true;
   // Owners hear of the kill first, while the textures still exist, and before the list is walked,
   // since they may free entries in response.
   for (U32 i = 0; i < gCallbacks.size(); i++)
      gCallbacks[i].callback(BeginZombification, gCallbacks[i].userData);
   // Releasing the chunks frees their unnamed entries, so they are gone from the list before the
   // names are gathered.
   for (ChunkedTexture* walk = gChunkedList; walk; walk = walk->next)
      walk->releaseChunks();
   Vector<GLuint> names;
   for (TextureEntry* walk = smEntryList; walk; walk = walk->next)
   {
      if (walk->type == BitmapNoDownloadTexture)
         continue;
      if (walk->texGLName)
         names.push_back(walk->texGLName);
      walk->texGLName = 0;
   }
   // Without usable GL the names are simply forgotten.
   if (names.size() && glUsable())
      glDeleteTextures(names.size(), names.address());
}

void TextureManager::resurrect()
{
   if (!smKilled)
      return;
   smKilled = false;
   recreate(false);
}

void TextureManager::makeWaitingTextures()
{
   if (!smCreated || !smWaiting || smKilled || !glUsable())
      return;
   // Cleared before the work, so an upload that finds no GL again can set it anew.
   smWaiting = false;
   recreate(true);
}

namespace
{
   bool chunksMissing(const ChunkedTexture* chunked)
   {
      // The first chunk stands for all, because cutChunks makes them together.
      return !chunked->chunks || !chunked->chunks[0].getGLName();
   }
}

// Makes textures from their bitmaps or files, either all of them after a kill or only those
// without a GL name. It changes entries in place, so handles need no update.
void TextureManager::recreate(bool onlyMissing)
{
   smResurrecting = true;
   // Done before the entry walk, because it frees entries and the walk must not stand on one of
   // them.
   for (ChunkedTexture* walk = gChunkedList; walk; walk = walk->next)
      if (!onlyMissing || chunksMissing(walk))
         walk->releaseChunks();

   for (TextureEntry* walk = smEntryList; walk; walk = walk->next)
   {
      if (walk->type == BitmapNoDownloadTexture)
         continue;
      if (onlyMissing && walk->texGLName)
         continue;
      // Sent from the bitmap it holds, as that may have been drawn into and no file need match it.
      if (walk->bitmap && walk->type == RegisteredTexture)
      {
         upload(walk, walk->bitmap, 0);
         continue;
      }
      // Its picture is read from the file again below, so changes on disk are picked up.
      if (walk->bitmap && walk->type == BitmapKeepTexture)
      {
         delete walk->bitmap;
         walk->bitmap = nullptr;
      }
      if (walk->bitmap)
      {
         createTexture(walk->texFileName, walk->bitmap, walk->type, walk->clamp);
         continue;
      }
      if (!walk->texFileName)
         continue;   // its owner re-creates it on the resurrect event
      GBitmap* bitmap = loadBitmapByName(walk->texFileName, true);
      if (!bitmap)
      {
         // The file went away during play: the texture comes back empty
         // (transparent, at its old size) instead of ending the program.
         Con::warn("Error resurrecting the texture cache: %s is gone (a bitmap was deleted during the "
                   "course of gameplay); the texture is left empty.",
                   walk->texFileName);
         bitmap = new GBitmap(walk->bitmapWidth, walk->bitmapHeight, false, GBitmap::RGBA);
         std::memset(bitmap->getMipAddress(0), 0, size_t(walk->bitmapWidth) * walk->bitmapHeight * 4);
      }
      // The name, kind and clamp match the entry being walked, so makeEntry re-makes that very
      // entry and the list does not change under the walk.
      createTexture(walk->texFileName, bitmap, walk->type, walk->clamp);
   }

   for (ChunkedTexture* walk = gChunkedList; walk; walk = walk->next)
   {
      if (walk->chunks)
         continue;   // kept (only the missing ones are made)
      GBitmap* loaded = nullptr;
      const GBitmap* source = walk->bitmap;
      // A chunked texture without a bitmap of its own is cut from its file again. The loaded copy
      // is deleted below, while a bitmap of its own stays.
      if (!source)
         source = loaded = loadBitmapByName(walk->texFileName, true);
      if (source)
         walk->cutChunks(source);
      else
         Con::warn("Error resurrecting the texture cache: %s is gone; the chunked texture is left empty.",
                   walk->texFileName);
      delete loaded;
   }

   // Owners re-make the textures they dropped at the kill; textures that
   // only waited for GL were never dropped.
   if (!onlyMissing)
      for (U32 i = 0; i < gCallbacks.size(); i++)
         gCallbacks[i].callback(CacheResurrected, gCallbacks[i].userData);
   smResurrecting = false;
}

S32 TextureManager::registerEventCallback(TextureEventCallback callback, void* userData)
{
   CallbackRecord record{callback, userData, gCallbackKeyCounter++};
   gCallbacks.push_back(record);
   return record.key;
}

void TextureManager::unregisterEventCallback(S32 key)
{
   // A key that is unknown or already removed is ignored.
   for (U32 i = 0; i < gCallbacks.size(); i++)
      if (gCallbacks[i].key == key)
      {
         gCallbacks.erase(i);
         return;
      }
}

// Frees held textures no one uses and returns their number. Those still in use only lose the hold,
// and go with their last handle.
S32 TextureManager::clearTextureHolds()
{
   S32 freed = 0;
   TextureEntry* walk = smEntryList;
   while (walk)
   {
      // Read before the entry may be deleted.
      TextureEntry* next = walk->next;
      if (walk->holding)
      {
         if (walk->refCount == 0)
         {
            freeEntry(walk);
            freed++;
         }
         else
            walk->holding = false;
      }
      walk = next;
   }
   return freed;
}

// ---------------------------------------------------------------------------
// Handles

TextureRef::TextureRef(const char* name, S32 kind, bool clamp)
{
   // A texture that is not found leaves the handle empty, which addRef and release both accept.
   mEntry = TextureManager::findOrLoad(name, kind, clamp, false);
   addRef();
}

TextureRef::TextureRef(const char* name, GBitmap* bitmap, S32 kind, bool clamp)
{
   mEntry = TextureManager::createTexture(name, bitmap, kind, clamp);
   addRef();
}

TextureRef::TextureRef(const char* name, GBitmap* bitmap, bool clamp)
{
   mEntry = TextureManager::registerBitmap(name, bitmap, clamp);
   addRef();
}

TextureRef::TextureRef(TextureEntry* entry) : mEntry(entry)
{
   addRef();
}

TextureRef::TextureRef(const TextureRef& other) : mEntry(other.mEntry)
{
   addRef();
}

TextureRef& TextureRef::operator=(const TextureRef& other)
{
   return *this = other.mEntry;
}

TextureRef& TextureRef::operator=(TextureEntry* entry)
{
   // The new entry is counted before the old one is released. When both are the same with a count
   // of 1, the other order would free it in between.
   if (entry)
      entry->refCount++;
   release();
   mEntry = entry;
   return *this;
}

TextureEntry* TextureRef::addRef()
{
   if (mEntry)
      mEntry->refCount++;
   return mEntry;
}

void TextureRef::release()
{
   if (!TextureManager::isCreated())
      return;
   if (mEntry)
   {
      TextureEntry* entry = mEntry;
      // The handle is emptied before the entry may be freed, so it never keeps a dead pointer.
      mEntry = nullptr;
      entry->refCount--;
      // A held entry stays in the cache at a count of 0; clearTextureHolds frees it or lifts the
      // hold.
      if (entry->holding)
      {
         if (entry->refCount < 0)
            AssertFatal(false, scratchFormat("Texture holding out of balance: %d (0x%x)", entry->refCount,
                                             U32(entry->refCount)));
      }
      else if (entry->refCount == 0)
         TextureManager::freeEntry(entry);
   }
}

void TextureRef::setNearestFilter()
{
   if (!mEntry)
      return;
   // Belongs to the shared entry, so every handle to this texture is affected. Without a GL name
   // the flag waits for the next upload.
   mEntry->filterNearest = true;
   if (mEntry->texGLName && TextureManager::glUsable())
   {
      glBindTexture(GL_TEXTURE_2D, mEntry->texGLName);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   }
}

void TextureRef::refresh()
{
   TextureManager::refresh(mEntry);
}

// ---------------------------------------------------------------------------
// Chunked textures

ChunkedTexture* ChunkedTexture::firstChunked()
{
   return gChunkedList;
}

void ChunkedTexture::releaseChunks()
{
   // Deleting the handles drops their references, which frees the unnamed chunk textures when no
   // one else holds them.
   delete[] chunks;
   chunks = nullptr;
   delete[] reduced;
   reduced = nullptr;
}

namespace
{
   // Where the texels of a source side of `from` texels fall in a side of
   // `to` texels, each texel of the result the mean of the source under it:
   // for every result texel, the source texels it covers and how much.
   struct Coverage
   {
      U32 target, source;
      F32 weight;   // the part of the result texel that source texel covers
   };

   void coverage(U32 from, U32 to, std::vector<Coverage>& out)
   {
      out.clear();
      // Going from 3 texels to 2, scale is 1.5: result 0 takes source 0 with weight 0.67 and
      // source 1 with 0.33; result 1 takes source 1 with 0.33 and source 2 with 0.67. Weights for
      // one result texel add up to 1.
      const F64 scale = F64(from) / F64(to);
      for (U32 o = 0; o < to; o++)
      {
         const F64 lo = o * scale, hi = (o + 1) * scale;
         for (U32 i = U32(lo); i < from && F64(i) < hi; i++)
         {
            const F64 covered = std::min(F64(i + 1), hi) - std::max(F64(i), lo);
            // Leaves out pairs that only touch. Records come out in rising order of target, which
            // resampled depends on.
            if (covered > 0.0)
               out.push_back({o, i, F32(covered / scale)});
         }
      }
   }

   // A row of a bitmap's first level as RGBA.
   void rowColours(const GBitmap& bitmap, U32 y, F32* out)
   {
      const U8* in = bitmap.getMipAddress(0) + size_t(y) * bitmap.width * bitmap.bytesPerPixel;
      for (U32 x = 0; x < bitmap.width; x++, out += 4)
      {
         // The two common formats are read directly; the others go through getPixelColor. Values
         // stay in the range 0 to 255.
         if (bitmap.format == GBitmap::RGBA || bitmap.format == GBitmap::RGB)
         {
            const U8* t = in + size_t(x) * bitmap.bytesPerPixel;
            out[0] = t[0];
            out[1] = t[1];
            out[2] = t[2];
            out[3] = bitmap.format == GBitmap::RGBA ? t[3] : 255.0f;
            continue;
         }
         ColorI colour(0, 0, 0, 255);
         bitmap.getPixelColor(x, y, colour);
         out[0] = colour.red;
         out[1] = colour.green;
         out[2] = colour.blue;
         out[3] = colour.alpha;
      }
   }

   // The bitmap resampled to width x height RGBA texels, each the mean of
   // what it covers (an area filter, up or down).
   GBitmap* resampled(const GBitmap& source, U32 width, U32 height)
   {
      // Filters both directions in one pass, holding one source row and one row of sums. The
      // caller owns the result.
      std::vector<Coverage> across, down;
      coverage(source.width, width, across);
      coverage(source.height, height, down);
      GBitmap* out = V_NEW GBitmap(width, height, false, GBitmap::RGBA);
      std::vector<F32> row(size_t(source.width) * 4), sum(size_t(width) * 4, 0.0f);
      U32 at = 0;
      for (U32 y = 0; y < height; y++)
      {
         std::fill(sum.begin(), sum.end(), 0.0f);
         // The records are sorted by target row, so this position only moves forward. A source row
         // that spans two result rows is read for each.
         for (; at < down.size() && down[at].target == y; at++)
         {
            rowColours(source, down[at].source, row.data());
            for (const Coverage& c : across)
               for (U32 k = 0; k < 4; k++)
                  sum[size_t(c.target) * 4 + k] += down[at].weight * c.weight * row[size_t(c.source) * 4 + k];
         }
         U8* texel = out->getTexelAddress(0, y);
         // Adding 0.5 rounds to the nearest value, and the clamp catches small excesses from the
         // float sums.
         for (size_t k = 0; k < sum.size(); k++)
            texel[k] = U8(std::clamp(sum[k] + 0.5f, 0.0f, 255.0f));
      }
      return out;
   }
}

// A smaller copy of the whole picture, held as one repeating texture and made on first use. An
// empty handle means the level is out of range, GL is not usable, the file is gone or no exact
// layout exists.
TextureRef ChunkedTexture::reducedRepeat(U32 level)
{
   if (level >= MaxReduction || !TextureManager::glUsable())
      return TextureRef();
   if (!reduced)
      reduced = V_NEW TextureRef[MaxReduction];
   if (reduced[level])
      return reduced[level];
   // Divides by 2 to the level, rounded up: a width of 300 at level 2 gives 303 >> 2 = 75. The
   // 64-bit sum cannot overflow.
   U32 w = std::max<U32>(1, U32((U64(width) + (U64(1) << level) - 1) >> level));
   U32 h = std::max<U32>(1, U32((U64(height) + (U64(1) << level) - 1) >> level));
   // Stretches the copy to powers of two, 75 to 128 here, because any other size could not repeat
   // exactly.
   if (!gGLCaps.textureNonPowerOfTwo)
   {
      w = nextPow2(w);
      h = nextPow2(h);
   }
   TextureManager::RepeatLayout layout;
   if (!TextureManager::repeatLayout(w, h, layout) || !layout.exact)
      return TextureRef();
   GBitmap* loaded = nullptr;
   const GBitmap* source = bitmap;
   if (!source)
      source = loaded = TextureManager::loadBitmapByName(texFileName, true);
   if (!source)
      return TextureRef();
   GBitmap* picture = resampled(*source, w, h);
   delete loaded;
   // Unnamed, so the cache never mixes it up with the full picture. createTexture takes over and
   // deletes the bitmap.
   reduced[level] = TextureManager::createTexture(nullptr, picture, RepeatTexture, false);
   return reduced[level];
}

// Needs width, height, columns and rows to be set already. Copies from the source and does not
// keep it.
void ChunkedTexture::cutChunks(const GBitmap* source)
{
   releaseChunks();
   chunks = new TextureRef[size_t(columns) * rows];
   U32 bpp = source->bytesPerPixel;
   for (U32 r = 0; r < rows; r++)
      for (U32 c = 0; c < columns; c++)
      {
         // The last column and row may be smaller: a width of 600 gives chunks of 256, 256 and 88
         // texels.
         U32 w = width - 256 * c < 256 ? width - 256 * c : 256;
         U32 h = height - 256 * r < 256 ? height - 256 * r : 256;
         GBitmap* chunk = new GBitmap(w, h, false, source->format);
         for (U32 y = 0; y < h; y++)
            std::memcpy(chunk->getTexelAddress(0, y), source->getTexelAddress(256 * c, 256 * r + y), size_t(w) * bpp);
         // A chunk of a palette bitmap draws with that bitmap's colours.
         if (source->getPalette())
         {
            GPalette* palette = new GPalette;
            *palette = *source->getPalette();
            chunk->setPalette(palette);
         }
         // Clamped, so that filtering at a chunk's edge does not mix in texels from its opposite
         // side and show seams.
         chunks[c + r * columns] = TextureManager::createTexture(nullptr, chunk, BitmapTexture, true);
      }
}

// Chunked textures are shared by name alone. A new one is listed with no reference added;
// ChunkedTextureRef counts it.
ChunkedTexture* ChunkedTexture::findOrLoad(const char* name)
{
   if (!name || !*name)
      return nullptr;
   InternedString interned = gStringTable->intern(name);
   for (ChunkedTexture* walk = gChunkedList; walk; walk = walk->next)
      if (walk->texFileName == interned)
         return walk;
   GBitmap* bitmap = TextureManager::loadBitmapByName(interned, true);
   if (!bitmap)
      return nullptr;
   ChunkedTexture* chunked = new ChunkedTexture;
   chunked->texFileName = interned;
   chunked->width = bitmap->width ? bitmap->width : 1;
   chunked->height = bitmap->height ? bitmap->height : 1;
   // Rounds up: 600 gives 855 / 256 = 3 columns, and 256 gives exactly 1.
   chunked->columns = (chunked->width + 255) / 256;
   chunked->rows = (chunked->height + 255) / 256;
   chunked->next = gChunkedList;
   gChunkedList = chunked;
   chunked->cutChunks(bitmap);
   // The chunks have their own copies by now, and a re-creation reads the file again.
   delete bitmap;
   return chunked;
}

ChunkedTextureRef::ChunkedTextureRef(const char* name) : mTexture(ChunkedTexture::findOrLoad(name))
{
   addRef();
}

ChunkedTextureRef::ChunkedTextureRef(const ChunkedTextureRef& other) : mTexture(other.mTexture)
{
   addRef();
}

ChunkedTextureRef& ChunkedTextureRef::operator=(const ChunkedTextureRef& other)
{
   // Counted before the release, so assigning a handle to itself cannot free the texture.
   ChunkedTexture* incoming = other.mTexture;
   if (incoming)
      incoming->refCount++;
   release();
   mTexture = incoming;
   return *this;
}

void ChunkedTextureRef::addRef()
{
   if (mTexture)
      mTexture->refCount++;
}

void ChunkedTextureRef::release()
{
   if (!mTexture)
      return;
   ChunkedTexture* texture = mTexture;
   mTexture = nullptr;
   if (--texture->refCount > 0)
      return;
   // Walks the links so that removing the head also updates gChunkedList.
   ChunkedTexture** walk = &gChunkedList;
   while (*walk && *walk != texture)
      walk = &(*walk)->next;
   if (*walk)
      *walk = texture->next;
   texture->releaseChunks();
   delete texture->bitmap;
   delete texture;
}

TextureRef ChunkedTextureRef::getReducedRepeat(U32 level) const
{
   return mTexture ? mTexture->reducedRepeat(level) : TextureRef();
}

TextureRef ChunkedTextureRef::getChunk(U32 column, U32 row) const
{
   // An empty handle, chunks not made, or a position outside the grid gives an empty TextureRef.
   // Chunks are stored row by row.
   if (!mTexture || !mTexture->chunks || column >= mTexture->columns || row >= mTexture->rows)
      return TextureRef();
   return TextureRef(mTexture->chunks[column + row * mTexture->columns]);
}

// ---------------------------------------------------------------------------
// Script functions

namespace
{
   S32 clampReduction(const char* text)
   {
      // Brings any number into 0 to 5: -3 gives 0 and 9 gives 5.
      S32 value = strToInt(text);
      return value < 0 ? 0 : value > 5 ? 5 : value;
   }
}

ConsoleFunctionGroupBegin(OpenGLTex, "Functions controlling OpenGL parameters.");

ConsoleFunction(setOpenGLMipReduction, void, 2, 2, "( n ) Sets mipmap reduction level, n ranges from 0-5.")
{
   (void)argc;
   // Textures already loaded keep their levels until they are made again, for example by
   // flushTextureCache.
   TextureManager::smMipReduction = clampReduction(argv[1]);
}

ConsoleFunction(setOpenGLSkyMipReduction, void, 2, 2, "setOpenGLSkyMipReduction(0-5);")
{
   (void)argc;
   TextureManager::smSkyMipReduction = clampReduction(argv[1]);
}

ConsoleFunction(setOpenGLInteriorMipReduction, void, 2, 2, "setOpenGLInteriorMipReduction(0-5);")
{
   (void)argc;
   TextureManager::smInteriorMipReduction = clampReduction(argv[1]);
}

ConsoleFunction(setOpenGLTextureCompressionHint, void, 2, 2,
                "setTextureCompressionHint(GL_DONT_CARE|GL_FASTEST|GL_NICEST);")
{
   (void)argc;
   // Any other word counts as GL_DONT_CARE. Case does not matter.
   U32 hint = GL_DONT_CARE;
   if (strcasecmp(argv[1], "GL_FASTEST") == 0)
      hint = GL_FASTEST;
   else if (strcasecmp(argv[1], "GL_NICEST") == 0)
      hint = GL_NICEST;
   // Stored even when the driver cannot compress; the GL call alone depends on that support.
   TextureManager::smCompressionHint = hint;
   if (gGLCaps.textureCompressionARB)
      glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
}

ConsoleFunction(setOpenGLAnisotropy, void, 2, 2, "setOpenGLAnisotropy(0-1);")
{
   (void)argc;
   F32 value = strToFloat(argv[1]);
   if (value < 0.0f)
      value = 0.0f;
   if (value > gGLCaps.maxAnisotropy)
      value = gGLCaps.maxAnisotropy;
   TextureManager::smTextureAnisotropy = value;
   if (gGLCaps.anisotropicFiltering)
      glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, value * gGLCaps.maxAnisotropy);
}

ConsoleFunctionGroupEnd(OpenGLTex);

ConsoleFunction(clearTextureHolds, S32, 1, 1, "clearTextureHolds();")
{
   (void)argc;
   (void)argv;
   return TextureManager::clearTextureHolds();
}

ConsoleFunction(flushTextureCache, void, 1, 1, "Flush the texture cache.")
{
   (void)argc;
   (void)argv;
   // The kill and re-creation run back to back, so named textures are read from their files again
   // with the current settings, and the event callbacks run for both steps.
   TextureManager::releaseGLTextures();
   TextureManager::resurrect();
}
