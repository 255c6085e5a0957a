// The texture manager owns every GL texture. Users hold TextureRef handles on
// shared TextureEntry records, found by interned name, kind and clamp flag.
// Around a display change every GL texture is deleted and later re-created
// from kept bitmaps or from the files. Bitmaps too large for one texture are
// cut into 256 x 256 chunks (ChunkedTexture).
#pragma once

#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;

enum TextureKind
{
   BitmapTexture = 0,
   BitmapKeepTexture = 1,
   BitmapNoDownloadTexture = 2,
   RegisteredTexture = 3,
   MeshTexture = 4,
   TerrainTexture = 5,
   SkyTexture = 6,
   InteriorTexture = 7,
   BumpTexture = 8,
   InvertedBumpTexture = 9,
   DetailTexture = 10,
   ZeroBorderTexture = 11,
   // A picture held to be drawn repeated: whole copies of it from the
   // texture's corner on (see TextureManager::repeatLayout).
   RepeatTexture = 12,
};

struct TextureEntry
{
   TextureEntry* next = nullptr;
   TextureEntry* prev = nullptr;
   TextureEntry* hashNext = nullptr;
   U32 texGLName = 0;
   InternedString texFileName = nullptr;
   GBitmap* bitmap = nullptr;
   U32 texWidth = 0;
   U32 texHeight = 0;
   U32 bitmapWidth = 0;
   U32 bitmapHeight = 0;
   U32 downloadedWidth = 0;
   U32 downloadedHeight = 0;
   S32 type = BitmapTexture;
   bool filterNearest = false;
   bool clamp = false;
   // Every texel the manager last sent has full alpha (a format without
   // alpha, or alpha bytes all 255): drawing it blended over alpha 1 gives
   // the texels themselves. Code that writes the texture's texels by other
   // means clears it.
   bool opaque = false;
   bool holding = false;
   S32 refCount = 0;
};

typedef void (*TextureEventCallback)(U32 eventCode, void* userData);

class TextureManager
{
public:
   enum
   {
      BeginZombification = 0,
      CacheResurrected = 1,
   };
   static const U32 HashTableSize = 1023;

   static void create();
   static void preDestroy();
   static void destroy();
   static bool isCreated() { return smCreated; }
   static bool isKilled() { return smKilled; }

   static TextureEntry* lookup(InternedString name, S32 kind, bool clamp);
   static TextureEntry* createTexture(const char* name, GBitmap* bitmap, S32 kind, bool clamp);
   static TextureEntry* registerBitmap(const char* name, GBitmap* bitmap, bool clamp);
   // quiet: a missing image is no news (the engine's own optional images,
   // which a game may or may not ship).
   static TextureEntry* findOrLoad(const char* name, S32 kind, bool clamp, bool noFallback, bool quiet = false);
   static GBitmap* loadBitmapByName(const char* name, bool searchParents);

   // Around a display change: all GL textures go, and come back.
   static void releaseGLTextures();
   static void resurrect();
   // Textures (and font sheets) made while no GL could take them, before the
   // window opened or while rendering was off, wait: the display device
   // makes them through the same re-creation path once GL is there.
   static void makeWaitingTextures();
   static bool hasWaitingTextures() { return smWaiting; }

   static S32 registerEventCallback(TextureEventCallback callback, void* userData);
   static void unregisterEventCallback(S32 key);

   // Frees every holding entry without references; the others stop holding.
   static S32 clearTextureHolds();

   // Whether GL calls may be made now (rendering allowed, or resurrecting).
   static bool glUsable();

   // Internal: the entry at zero references goes.
   static void freeEntry(TextureEntry* entry);
   static bool upload(TextureEntry* entry, GBitmap* bitmap, U32 firstLevel);
   static bool refresh(TextureEntry* entry);

   // An unnamed texture of width x height (as a power of two on each side)
   // for texels of like's format, its texels to come through sendRect. No
   // bitmap is kept: after a display change its owner makes it again
   // (makeBlank) and sends its texels anew, on the CacheResurrected event.
   static TextureEntry* createBlank(U32 width, U32 height, const GBitmap& like, bool clamp);
   static bool makeBlank(TextureEntry* entry, const GBitmap& like);
   // Sends the width x height texels at (x, y) of the first level of source
   // to (toX, toY) of the texture, with a border of that many texels around
   // them repeating the texels beside it. False when GL cannot take it now
   // or a rectangle does not fit.
   static bool sendRect(TextureEntry* entry, const GBitmap& source, U32 x, U32 y, U32 width, U32 height, U32 toX,
                        U32 toY, U32 border);

   // How a picture of width x height texels is held to be drawn repeated:
   // copiesX x copiesY whole copies of it from the texture's corner on, in
   // a texture of texWidth x texHeight whose texels past the copies repeat
   // the picture's last column and row. Where the copies fill the texture
   // (exact), the texture itself repeats the picture: one quad with
   // GL_REPEAT draws any number of copies. A driver that takes textures of
   // any size holds the picture alone; another, whole copies in a power of
   // two of at least 256 texels a side. False when the picture does not
   // fit in a texture, or the layout holds no more than the picture once
   // and not exactly (nothing to gain over drawing it a copy at a time).
   struct RepeatLayout
   {
      U32 copiesX, copiesY;
      U32 texWidth, texHeight;
      bool exact;
   };
   static bool repeatLayout(U32 width, U32 height, RepeatLayout& layout);
   // The repeat texture of the picture in a file (shared by name, made
   // again from the file after a display change), when repeatLayout gives
   // one for its width x height; else null.
   static TextureEntry* findOrLoadRepeat(const char* name, U32 width, U32 height);
   // Whether a texture holds its picture a whole number of times on each
   // side, the copies filling it: drawn with GL_REPEAT it repeats the picture.
   static bool repeatsExactly(const TextureEntry* entry);

   static S32 smMipReduction;
   static S32 smSkyMipReduction;
   static S32 smInteriorMipReduction;
   static U32 smCompressionHint;
   static bool smForce16BitTexture;
   static bool smForcePalettedTexture;
   static bool smAllowCompression;
   static bool smDisableSubImage;
   static bool smTextureTrilinear;
   static F32 smTextureAnisotropy;

   // Texels loaded so far (bound to $Video::numTexelsLoaded).
   static S32 smTexelsLoaded;

   // The newest entry (the head of the entry list), for walking all entries.
   static TextureEntry* firstEntry() { return smEntryList; }

private:
   // Re-creates the GL textures from kept bitmaps or files: all of them after
   // a kill, or only those that never reached GL.
   static void recreate(bool onlyMissing);

   static bool smCreated;
   static bool smKilled;
   static bool smResurrecting;
   static bool smWaiting;
   static TextureEntry** smHashTable;
   static TextureEntry* smEntryList;
};

class TextureRef
{
public:
   TextureRef() = default;
   TextureRef(const char* name, S32 kind = BitmapTexture, bool clamp = false);
   TextureRef(const char* name, GBitmap* bitmap, S32 kind, bool clamp = false);
   TextureRef(const char* name, GBitmap* bitmap, bool clamp = false);
   TextureRef(TextureEntry* entry);
   TextureRef(const TextureRef& other);
   ~TextureRef() { release(); }
   TextureRef& operator=(const TextureRef& other);
   TextureRef& operator=(TextureEntry* entry);

   TextureEntry* addRef();
   void release();

   bool isNull() const { return mEntry == nullptr; }
   explicit operator bool() const { return mEntry != nullptr; }
   TextureEntry* getEntry() const { return mEntry; }
   U32 getGLName() const { return mEntry ? mEntry->texGLName : 0; }
   GBitmap* getBitmap() const { return mEntry ? mEntry->bitmap : nullptr; }
   U32 getWidth() const { return mEntry ? mEntry->texWidth : 0; }
   U32 getHeight() const { return mEntry ? mEntry->texHeight : 0; }
   U32 getBitmapWidth() const { return mEntry ? mEntry->bitmapWidth : 0; }
   U32 getBitmapHeight() const { return mEntry ? mEntry->bitmapHeight : 0; }
   U32 getDownloadedWidth() const { return mEntry ? mEntry->downloadedWidth : 0; }
   U32 getDownloadedHeight() const { return mEntry ? mEntry->downloadedHeight : 0; }

   void setNearestFilter();
   void refresh();

private:
   TextureEntry* mEntry = nullptr;
};

struct ChunkedTexture
{
   ChunkedTexture* next = nullptr;
   InternedString texFileName = nullptr;
   U32 columns = 1;
   U32 rows = 1;
   U32 width = 1;
   U32 height = 1;
   TextureRef* chunks = nullptr;
   S32 refCount = 0;
   GBitmap* bitmap = nullptr;
   // The whole image in one repeating texture at each reduction made so far.
   static const U32 MaxReduction = 24;
   TextureRef* reduced = nullptr;

   static ChunkedTexture* findOrLoad(const char* name);
   static ChunkedTexture* firstChunked();

   void releaseChunks();
   void cutChunks(const GBitmap* source);
   // The whole image as one texture that repeats it exactly, each side
   // divided by 2^level (rounded up, at least one texel) with every texel
   // the mean of the image's texels under it, and on a driver that takes
   // only powers of two, resampled to the next power of two: for copies of
   // the image shown so small that drawing them chunk by chunk would cost
   // more than the pixels they cover. Made from the image on first need and
   // kept until the next display change; null when the image does not load
   // again or does not fit in one texture.
   TextureRef reducedRepeat(U32 level);
};

class ChunkedTextureRef
{
public:
   ChunkedTextureRef() = default;
   ChunkedTextureRef(const char* name);
   ChunkedTextureRef(const ChunkedTextureRef& other);
   ~ChunkedTextureRef() { release(); }
   ChunkedTextureRef& operator=(const ChunkedTextureRef& other);

   void addRef();
   void release();
   bool isNull() const { return mTexture == nullptr; }
   ChunkedTexture* get() const { return mTexture; }
   TextureRef getChunk(U32 column, U32 row) const;
   U32 getWidth() const { return mTexture ? mTexture->width : 0; }
   U32 getHeight() const { return mTexture ? mTexture->height : 0; }
   U32 getColumns() const { return mTexture ? mTexture->columns : 0; }
   U32 getRows() const { return mTexture ? mTexture->rows : 0; }
   TextureRef getReducedRepeat(U32 level) const;

private:
   ChunkedTexture* mTexture = nullptr;
};
