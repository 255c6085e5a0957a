// GFont: bitmap fonts grown glyph by glyph and cached as ".uft" files.
#include "qgl/gFont.h"
#include "console/console.h"
#include "core/fileBudget.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "platform/platformMemory.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "qgl/gBitmap.h"

#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// One counter names every sheet of every font, so no two sheets share a name.
U32 gSheetCounter = 0;

const U32 kMapCodes = 65536;
const U32 kMaxGlyphs = 65536;
const U32 kMaxSheets = 4096;
// Sizes a cache may name.
const S32 kMaxFontSize = GFont::MaxSize;
// A cache's line metrics and its glyphs' origins and advances lie within
// this distance of 0: far beyond any font of a size up to MaxSize, near
// enough that the sums and differences drawing takes of a few never
// overflow.
const S32 kMaxMetric = 65536;
// The sheets a cache may hold for the area of its glyph cells: packing in
// rows fills at least a quarter of each sheet but the last (the importer's
// rows of falling heights leave a few sheets more).
const U64 kSheetsPerCellArea = 5;
const U64 kSpareSheets = 8;
// A glyph of a font of size n (its cell height) is at most this many times n
// (and a few pixels) on a side: what the system draws larger is cut to it
// as it is added, and a cache holding a larger glyph is refused.
const S32 kGlyphSidesPerSize = 4;
const S32 kGlyphSlack = 8;
// What a sheet costs once read: its alpha bitmap, and the texture made of
// it (up to four bytes a texel, as drivers keep it).
const U64 kSheetBytesPerTexel = 1 + 4;

// The header of a cache: what font it holds, read before anything else.
struct CacheHeader
{
   char face[256];
   S32 size = 0;
   S32 charSet = 0;
};

bool readCacheHeader(Stream& stream, CacheHeader* header)
{
   U32 version = 0;
   if (!stream.read(&version) || version != GFont::FileVersion)
   {
      Con::error("GFont::read - unsupported font cache version %u.", version);
      return false;
   }
   stream.readPString(header->face);
   stream.read(&header->size);
   stream.read(&header->charSet);
   if (header->charSet < 0 || header->charSet > 18)
      header->charSet = 0;
   return stream.getStatus() == Stream::StreamOk;
}

bool isMetric(S32 value)
{
   return value >= -kMaxMetric && value <= kMaxMetric;
}

char gDefaultCacheFolder[1024] = "fonts";

U32 swapBytes(U32 v)
{
   return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

U32 toBigEndian(U32 v)
{
   const U32 probe = 1;
   return *reinterpret_cast<const U8*>(&probe) == 1 ? swapBytes(v) : v;
}

ResourceInstance* createUft(Stream& stream)
{
   GFont* font = new (__FILE__, U32(__LINE__)) GFont;
   if (!font->read(stream))
   {
      delete font;
      return nullptr;
   }
   font->attachPlatformFont();
   return font;
}
} // namespace

// --- The sheets of all fonts ------------------------------------------------------

namespace
{
U64 gFontSheetBytes = 0;
U32 gFontSheetRefusals = 0;
} // namespace

U64 FontSheets::bytesHeld()
{
   return gFontSheetBytes;
}

U64 FontSheets::byteLimit()
{
   return FileBudget::byteLimit();
}

U32 FontSheets::refusals()
{
   return gFontSheetRefusals;
}

bool FontSheets::hold(U32* held, U32 wanted, const char* font, bool quiet)
{
   if (wanted <= *held)
   {
      gFontSheetBytes -= U64(*held - wanted) * BytesPerSheet;
      *held = wanted;
      return true;
   }
   const U64 more = U64(wanted - *held) * BytesPerSheet;
   const U64 limit = byteLimit();
   if (gFontSheetBytes + more > limit)
   {
      gFontSheetRefusals++;
      if (!quiet)
         Con::error("FontSheets - the font '%s' is refused: %u more sheets (%llu bytes) would take the sheets of all "
                    "fonts past %llu bytes, what one file may cost ($pref::Bitmap::maxPixels); %llu are held.",
                    font ? font : "", wanted - *held, (unsigned long long)more, (unsigned long long)limit,
                    (unsigned long long)gFontSheetBytes);
      return false;
   }
   gFontSheetBytes += more;
   *held = wanted;
   return true;
}

GFont::GFont()
{
   mCharMap = static_cast<U32*>(V_ALLOC(kMapCodes * sizeof(U32)));
   std::memset(mCharMap, 0xFF, kMapCodes * sizeof(U32));
   mMutex = Mutex::create();
}

GFont::~GFont()
{
   // A face the system does not have was drawn in a stand-in font: no cache
   // is kept under its name, nor for the stand-in shared by such faces.
   if (mDirty && mCachePath && !isStandIn() && !(mPlatformFont && mPlatformFont->isSubstitute()))
   {
      mDirty = false;
      writeToFile(mCachePath);
   }
   freeGlyphBitmaps();
   delete mPlatformFont;
   Mutex::destroy(mMutex);
   for (U32 i = 0; i < mSheets.size(); ++i)
      delete mSheets[i];
   mSheets.clear();
   FontSheets::hold(&mSheetsHeld, 0, nullptr);
   V_FREE(mCharMap);
}

void GFont::freeGlyphBitmaps()
{
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      delete[] mGlyphs[i].bitmap;
      mGlyphs[i].bitmap = nullptr;
   }
}

U32 GFont::nextSheetNumber()
{
   return gSheetCounter++;
}

void GFont::registerResourceType()
{
   gResourceManager->addCreateFunction(".uft", createUft, ResourceKind::Font);
}

void GFont::cachePathOf(char* buffer, U32 size, const char* folder, const char* face, S32 fontSize, S32 charSet)
{
   if (!folder || !*folder)
      folder = gDefaultCacheFolder;
   strFormat(buffer, size, "%s/%s %d (%s).uft", folder, face ? face : "", fontSize, getCharSetName(charSet));
}

const char* GFont::defaultCacheFolder()
{
   return gDefaultCacheFolder;
}

void GFont::setDefaultCacheFolder(const char* folder)
{
   strFormat(gDefaultCacheFolder, sizeof(gDefaultCacheFolder), "%s", folder && *folder ? folder : "fonts");
}

void GFont::attachPlatformFont()
{
   if (!mPlatformFont && mFace && mSize > 0)
      mPlatformFont = createPlatformFont(mFace, U32(mSize), mCharSet);
}

void GFont::setCachePath(const char* path)
{
   mCachePath = gStringTable->intern(path, true);
}

PlatformFont* GFont::createPlatformFont(const char* face, U32 size, S32 charSet)
{
   PlatformFont* font = makePlatformFont(face, size, U32(charSet));
   if (font)
      return font;
   Con::error("Loading platform font failed, trying font fallbacks...");
   if (face && strCompareNoCase(face, "Helvetica") == 0)
   {
      Con::error("Font fallback utterly failed.");
      return nullptr;
   }
   const char* next = "Helvetica";
   if (face && strCompareNoCase(face, "lucida console") == 0)
      next = "Monaco";
   else if (face && strCompareNoCase(face, "monaco") == 0)
      next = "Courier";
   return createPlatformFont(next, size, charSet);
}

Resource<GFont> GFont::acquireCache(const char* path, const char* face, U32 size, S32 charSet)
{
   // The font a cache holds is read from its header first: a file of some
   // other font under this name (a copied or damaged file, or one a mod
   // put there) is never read further, and is built anew and replaced when
   // the new font is written.
   CacheHeader header;
   bool known = false;
   ResourceObject* obj = gResourceManager->locate(path);
   if (obj && obj->mInstance)
   {
      const GFont* cached = dynamic_cast<const GFont*>(obj->mInstance);
      known = cached != nullptr;
      if (cached)
      {
         strFormat(header.face, sizeof(header.face), "%s", cached->getFace());
         header.size = cached->getSize();
         header.charSet = cached->getCharSet();
      }
   }
   else if (obj)
   {
      if (Stream* stream = gResourceManager->loadStream(obj))
      {
         known = readCacheHeader(*stream, &header);
         gResourceManager->disposeStream(stream);
      }
   }
   if (!obj || !known)
      return Resource<GFont>();
   if (strCompareNoCase(header.face, face) != 0 || header.size != S32(size) || header.charSet != charSet)
   {
      Con::error("GFont::findOrCreate - '%s' holds the font '%s %d' (%s); the cache is built anew.", path,
                 header.face, header.size, getCharSetName(header.charSet));
      gResourceManager->forget(path);
      return Resource<GFont>();
   }
   Resource<GFont> handle(gResourceManager->acquire(path, ResourceKind::Font));
   if (handle && !handle.get())
      handle.release();
   return handle;
}

namespace
{
// Fonts no text uses make room for sheets another asks for; true when they
// gave some back.
bool makeRoomForSheets()
{
   const U64 before = FontSheets::bytesHeld();
   gResourceManager->purgeUnlocked(".uft", 0);
   return FontSheets::bytesHeld() < before;
}
} // namespace

Resource<GFont> GFont::findOrCreate(const char* face, U32 size, const char* cacheFolder, S32 charSet)
{
   if (size > U32(MaxSize))
   {
      Con::error("GFont::findOrCreate - the font '%s %u' is larger than the largest font size, %d.", face ? face : "",
                 size, S32(MaxSize));
      return Resource<GFont>();
   }
   char path[1024];
   cachePathOf(path, sizeof(path), cacheFolder, face, S32(size), charSet);
   U32 refusals = FontSheets::refusals();
   Resource<GFont> handle = acquireCache(path, face ? face : "", size, charSet);
   if (!handle && FontSheets::refusals() != refusals && makeRoomForSheets())
   {
      refusals = FontSheets::refusals();
      handle = acquireCache(path, face ? face : "", size, charSet);
   }
   if (handle)
   {
      handle->setCachePath(path);
      return handle;
   }
   // A cache whose sheets the bound of all fonts has no room for is
   // refused: the face is not had (it is not made anew over its cache).
   if (FontSheets::refusals() != refusals)
      return Resource<GFont>();

   gResourceManager->purgeUnlocked(".uft", MaxUnusedFonts);
   // Every face the system lacks would be drawn in the same stand-in font:
   // one font of the empty face per size and character set serves them all,
   // so a text naming face after face costs no font of its own for each.
   const bool standIn = face && *face && isMissingFontFace(face, size, U32(charSet));
   if (standIn)
   {
      cachePathOf(path, sizeof(path), cacheFolder, "", S32(size), charSet);
      Resource<GFont> shared = acquireCache(path, "", size, charSet);
      if (shared)
         return shared;
   }
   PlatformFont* platformFont = createPlatformFont(face, size, charSet);
   if (!platformFont)
      return Resource<GFont>();
   GFont* font = new (__FILE__, U32(__LINE__)) GFont;
   font->mPlatformFont = platformFont;
   font->setCachePath(path);
   font->mFace = gStringTable->intern(standIn ? "" : face, true);
   font->mSize = S32(size);
   if (!font->addSheet() && (!makeRoomForSheets() || !font->addSheet()))
   {
      delete font;
      return Resource<GFont>();
   }
   font->mCharSet = charSet;
   font->mHeight = S32(platformFont->lineHeight());
   font->mBaseline = font->mAscent = S32(platformFont->baseline());
   font->mDescent = font->mHeight - font->mBaseline;
   if (!gResourceManager->insertInstance(path, font))
   {
      // The other font's cache is still held elsewhere.
      Con::error("GFont::findOrCreate - '%s' is in use by another font.", path);
      delete font;
      return Resource<GFont>();
   }
   return Resource<GFont>(gResourceManager->acquire(path, ResourceKind::Font));
}

S32 GFont::maxGlyphSide() const
{
   return S32(std::min<S64>(S64(SheetSize), S64(kGlyphSidesPerSize) * std::max(mSize, 1) + kGlyphSlack));
}

bool GFont::holds(const char* face, U32 size, S32 charSet) const
{
   return strCompareNoCase(getFace(), face ? face : "") == 0 && mSize == S32(size) && mCharSet == charSet;
}

const char* GFont::describe(char* buffer, U32 size) const
{
   strFormat(buffer, size, "%s %d", getFace(), mSize);
   return buffer;
}

bool GFont::addSheet()
{
   char described[300];
   if (!FontSheets::hold(&mSheetsHeld, mSheets.size() + 1, describe(described, sizeof(described)), mGrowthRefused))
   {
      // Glyphs that would need it are not added (said once a font).
      mGrowthRefused = true;
      return false;
   }
   mGrowthRefused = false;
   char name[32];
   std::snprintf(name, sizeof(name), "newfont_%u", gSheetCounter++);
   GBitmap* bitmap = new (__FILE__, U32(__LINE__)) GBitmap(SheetSize, SheetSize, false, GBitmap::Alpha);
   std::memset(bitmap->getMipAddress(0), 0, SheetSize * SheetSize);
   TextureRef* sheet = new (__FILE__, U32(__LINE__)) TextureRef(name, bitmap, false);
   sheet->setNearestFilter();
   mSheets.push_back(sheet);
   mCursorX = 0;
   mCursorY = 0;
   mCurrentSheet = S32(mSheets.size()) - 1;
   return true;
}

bool GFont::isValidChar(UTF16 code)
{
   if (mCharMap[code] != NoGlyph)
      return true;
   return addGlyph(code);
}

const GlyphInfo& GFont::lookupGlyph(UTF16 code)
{
   PROFILE_SCOPE(NewFontGetCharInfo);
   static GlyphInfo none = {S16(0xFFFF), 0, 0, 0, 0, 0, 0, 0, nullptr};
   if (mCharMap[code] == NoGlyph && !addGlyph(code))
      return none;
   return mGlyphs[mCharMap[code]];
}

bool GFont::addGlyph(UTF16 code)
{
   if (mCharMap[code] != NoGlyph)
      return true;
   if (!mPlatformFont || !mPlatformFont->hasGlyph(code) || mGlyphs.size() >= kMaxGlyphs)
      return false;
   // While the sheets of all fonts leave no room for the sheet this font
   // last asked for, its missing glyphs are not made (and drawn as none).
   if (mGrowthRefused && FontSheets::bytesHeld() + FontSheets::BytesPerSheet > FontSheets::byteLimit())
      return false;
   MutexLocker lock(mMutex);
   GlyphInfo glyph = mPlatformFont->glyphBitmap(code);
   if (glyph.bitmap)
   {
      // A glyph larger than a sheet keeps only what fits in one: its bitmap
      // and size are cut down, so what it covers always lies in its sheet
      // (and its cache reads back).
      const S32 limit = std::min(maxGlyphSide(), S32(SheetSize) - 1);
      S32 rowHeight = mHeight > 0 ? std::min(S32(mHeight), S32(SheetSize) - 1) : 1;
      if (glyph.width > limit || glyph.height > std::min(rowHeight, limit))
      {
         const S32 w = std::min(glyph.width, limit);
         const S32 h = std::min({glyph.height, rowHeight, limit});
         U8* cut = new (__FILE__, U32(__LINE__)) U8[std::size_t(w) * std::size_t(h)];
         for (S32 row = 0; row < h; ++row)
            std::memcpy(cut + std::size_t(row) * w, glyph.bitmap + std::size_t(row) * glyph.width, std::size_t(w));
         delete[] glyph.bitmap;
         glyph.bitmap = cut;
         glyph.width = w;
         glyph.height = h;
      }
      S32 copyWidth = glyph.width;
      S32 copyHeight = glyph.height;
      bool placed = true;
      if (mCurrentSheet < 0 || mCursorY + rowHeight >= S32(SheetSize))
         placed = addSheet();
      if (placed && mCursorX + copyWidth > S32(SheetSize) - 1)
      {
         // The row moves on only when the glyph has a sheet to go to.
         if (mCursorY + 2 * rowHeight >= S32(SheetSize))
            placed = addSheet();
         else
         {
            mCursorX = 0;
            mCursorY += rowHeight;
         }
      }
      if (!placed)
      {
         delete[] glyph.bitmap;
         return false;
      }
      glyph.sheet = S16(mCurrentSheet);
      glyph.x = mCursorX;
      glyph.y = mCursorY;
      TextureRef& sheet = *mSheets[mCurrentSheet];
      GBitmap* bitmap = sheet.getBitmap();
      if (bitmap)
      {
         for (S32 row = 0; row < copyHeight && glyph.y + row < S32(SheetSize); ++row)
         {
            S32 columns = copyWidth;
            if (glyph.x + columns > S32(SheetSize))
               columns = S32(SheetSize) - glyph.x;
            std::memcpy(bitmap->getTexelAddress(U32(glyph.x), U32(glyph.y + row)),
                        glyph.bitmap + std::size_t(row) * glyph.width, std::size_t(columns));
         }
      }
      sheet.refresh();
      mCursorX += copyWidth;
   }
   mGlyphs.push_back(glyph);
   mCharMap[code] = mGlyphs.size() - 1;
   mDirty = true;
   return true;
}

// --- Measuring ------------------------------------------------------------------

U32 GFont::measureUtf16(const UTF16* text, U32 n)
{
   if (!text || !text[0] || n == 0)
      return 0;
   U32 width = 0;
   for (U32 i = 0; i < n && text[i]; ++i)
   {
      if (isValidChar(text[i]))
         width += U32(lookupGlyph(text[i]).xAdvance);
      else if (text[i] == '\t')
         width += U32(lookupGlyph(' ').xAdvance) * 3;
   }
   return width;
}

U32 GFont::measureUtf16Exact(const UTF16* text, U32 n)
{
   U32 width = measureUtf16(text, n);
   if (width == 0)
      return 0;
   U32 seen = 0;
   while (seen < n && text[seen])
      ++seen;
   U32 last = n - 1 < seen ? n - 1 : seen;
   if (last >= seen && seen > 0)
      last = seen - 1;
   if (isValidChar(text[last]))
   {
      const GlyphInfo& glyph = lookupGlyph(text[last]);
      if (glyph.width > glyph.xAdvance)
         width += U32(glyph.width - glyph.xAdvance);
   }
   return width;
}

U32 GFont::measureN(const UTF8* text, U32 n)
{
   if (!text || n == 0)
      return 0;
   Vector<UTF16> units;
   units.setSize(n + 1);
   convertUTF8toUTF16(text, units.address(), n + 1);
   return measureUtf16(units.address(), n);
}

U32 GFont::measureNExact(const UTF8* text, U32 n)
{
   if (!text || n == 0)
      return 0;
   Vector<UTF16> units;
   units.setSize(n + 1);
   convertUTF8toUTF16(text, units.address(), n + 1);
   return measureUtf16Exact(units.address(), n);
}

U32 GFont::measure(const UTF8* text)
{
   return text ? measureN(text, U32(strLength(text))) : 0;
}

U32 GFont::measureExact(const UTF8* text)
{
   return text ? measureNExact(text, U32(strLength(text))) : 0;
}

U32 GFont::findBreakPosition(const UTF8* text, U32 length, U32 width, bool breakOnWhiteSpace)
{
   if (!text || length == 0)
      return 0;
   Vector<UTF16> units;
   units.setSize(length + 1);
   U32 count = convertUTF8toUTF16(text, units.address(), length + 1);
   return findBreakPositionUtf16(units.address(), count, width, breakOnWhiteSpace);
}

U32 GFont::findBreakPositionUtf16(const UTF16* text, U32 count, U32 width, bool breakOnWhiteSpace)
{
   if (!text)
      return 0;
   S32 remaining = S32(width);
   S32 lastBreak = -1;
   for (U32 i = 0; i < count; ++i)
   {
      if (!text[i])
         return i;
      UTF16 code = text[i] == '\t' ? UTF16(' ') : text[i];
      if (!isValidChar(code))
         continue;
      if (code == ' ')
         lastBreak = S32(i) + 1;
      const GlyphInfo& glyph = lookupGlyph(code);
      if (remaining < glyph.width || remaining < glyph.xAdvance)
         return lastBreak >= 0 && breakOnWhiteSpace ? U32(lastBreak) : i;
      remaining -= glyph.xAdvance;
   }
   return count;
}

// --- The ".uft" file ----------------------------------------------------------

bool GFont::mappedRange(U32* first, U32* last) const
{
   *first = 0x7FFFFFFF;
   *last = 0;
   bool any = false;
   for (U32 code = 0; code < kMapCodes; ++code)
      if (mCharMap[code] != NoGlyph)
      {
         if (!any)
            *first = code;
         *last = code;
         any = true;
      }
   return any;
}

U32 GFont::mappedCount() const
{
   U32 count = 0;
   for (U32 code = 0; code < kMapCodes; ++code)
      count += mCharMap[code] != NoGlyph;
   return count;
}

bool GFont::write(Stream& stream, const char* faceName)
{
   // Only what reads back is written: a font read from a cache with a
   // packing of its own (not the engine's) may grow into sheets its glyphs
   // do not justify.
   if (!sheetsFitGlyphs(mSheets.size(), "write"))
      return false;
   stream.write(U32(FileVersion));
   stream.writePString(faceName ? faceName : getFace());
   stream.write(mSize);
   stream.write(mCharSet);
   stream.write(mHeight);
   stream.write(mBaseline);
   stream.write(mAscent);
   stream.write(mDescent);
   stream.write(U32(mGlyphs.size()));
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      const GlyphInfo& g = mGlyphs[i];
      stream.write(U16(g.sheet));
      stream.write(g.x);
      stream.write(g.y);
      stream.write(g.width);
      stream.write(g.height);
      stream.write(g.xOrigin);
      stream.write(g.yOrigin);
      stream.write(g.xAdvance);
   }
   stream.write(U32(mSheets.size()));
   for (U32 i = 0; i < mSheets.size(); ++i)
   {
      GBitmap* bitmap = mSheets[i]->getBitmap();
      if (!bitmap || !bitmap->savePng(stream))
      {
         Con::error("GFont::write - could not write sheet %u of '%s'.", i, getFace());
         return false;
      }
   }
   stream.write(mCursorX);
   stream.write(mCursorY);
   stream.write(mCurrentSheet);
   U32 first, last;
   mappedRange(&first, &last);
   stream.write(first);
   stream.write(last);
   if (last >= first)
   {
      U32 count = last - first + 1;
      Vector<U32> entries;
      entries.setSize(count);
      for (U32 i = 0; i < count; ++i)
         entries[i] = toBigEndian(mCharMap[first + i]);
      uLongf packedSize = compressBound(count * 4);
      Vector<U8> packed;
      packed.setSize(U32(packedSize));
      if (compress2(packed.address(), &packedSize, reinterpret_cast<const Bytef*>(entries.address()), count * 4, 9) != Z_OK)
      {
         Con::error("GFont::write - could not compress the character map of '%s'.", getFace());
         return false;
      }
      stream.write(U32(packedSize));
      stream.write(U32(packedSize), packed.address());
   }
   return stream.getStatus() == Stream::StreamOk;
}

bool GFont::writeToFile(const char* path, const char* faceName)
{
   FileStream stream;
   if (!Platform::isSafeWritePath(path))
   {
      Con::error("GFont::writeToFile - refusing to write '%s': only files inside the game's folders are written.",
                 path ? path : "");
      return false;
   }
   if (!gResourceManager->openForSafeWriting(stream, path))
      return false;
   bool ok = write(stream, faceName);
   if (!gResourceManager->finishSafeWriting(stream, path, ok))
      return false;
   if (ok && !faceName)
      mDirty = false;
   return ok;
}

bool GFont::read(Stream& stream)
{
   CacheHeader header;
   if (!readCacheHeader(stream, &header))
      return false;
   mFace = gStringTable->intern(header.face, true);
   mSize = header.size;
   mCharSet = header.charSet;
   stream.read(&mHeight);
   stream.read(&mBaseline);
   stream.read(&mAscent);
   stream.read(&mDescent);
   if (mSize <= 0 || mSize > kMaxFontSize)
   {
      Con::error("GFont::read - invalid font size %d.", mSize);
      return false;
   }
   if (!isMetric(mHeight) || !isMetric(mBaseline) || !isMetric(mAscent) || !isMetric(mDescent))
   {
      Con::error("GFont::read - invalid font metrics (height %d, baseline %d).", mHeight, mBaseline);
      return false;
   }
   U32 glyphCount = 0;
   if (!stream.read(&glyphCount) || glyphCount > kMaxGlyphs)
   {
      Con::error("GFont::read - invalid glyph count.");
      return false;
   }
   freeGlyphBitmaps();
   mGlyphs.setSize(glyphCount);
   for (U32 i = 0; i < glyphCount; ++i)
   {
      GlyphInfo& g = mGlyphs[i];
      U16 sheet = 0;
      stream.read(&sheet);
      g.sheet = S16(sheet);
      stream.read(&g.x);
      stream.read(&g.y);
      stream.read(&g.width);
      stream.read(&g.height);
      stream.read(&g.xOrigin);
      stream.read(&g.yOrigin);
      stream.read(&g.xAdvance);
      g.bitmap = nullptr;
   }
   for (U32 i = 0; i < glyphCount; ++i)
   {
      const GlyphInfo& g = mGlyphs[i];
      if (!isMetric(g.xOrigin) || !isMetric(g.yOrigin) || !isMetric(g.xAdvance))
      {
         Con::error("GFont::read - glyph %u has an invalid origin or advance.", i);
         return false;
      }
   }
   U32 sheetCount = 0;
   if (!stream.read(&sheetCount) || sheetCount > kMaxSheets)
   {
      Con::error("GFont::read - invalid sheet count.");
      return false;
   }
   // Sheets are all SheetSize square (checked as each is read), so where
   // the glyphs lie, and how many sheets they need, is known before any
   // sheet is decoded.
   if (!sheetsFitGlyphs(sheetCount, "read"))
      return false;
   // The sheets and their textures are charged to the file's budget, and
   // count against the bound of all fonts' sheets, before the first is
   // decoded (each sheet's bitmap draws on what is reserved).
   char described[300];
   if (!stream.budget().reserve(U64(sheetCount) * SheetSize * SheetSize * kSheetBytesPerTexel, "its sheets") ||
       !FontSheets::hold(&mSheetsHeld, sheetCount, describe(described, sizeof(described))))
      return false;
   for (U32 i = 0; i < sheetCount; ++i)
   {
      GBitmap* bitmap = new (__FILE__, U32(__LINE__)) GBitmap;
      // Glyphs are added into sheets of this one shape only; a larger sheet
      // is refused from its header, before it is decoded.
      if (!bitmap->readPngWithin(stream, SheetSize))
      {
         Con::error("GFont::read - sheet %u is not a readable %ux%u alpha sheet.", i, SheetSize, SheetSize);
         delete bitmap;
         return false;
      }
      if (bitmap->width != SheetSize || bitmap->height != SheetSize || bitmap->format != GBitmap::Alpha)
      {
         Con::error("GFont::read - sheet %u is %ux%u in format %d, not a %ux%u alpha sheet.", i, bitmap->width,
                    bitmap->height, bitmap->format, SheetSize, SheetSize);
         delete bitmap;
         return false;
      }
      char name[32];
      std::snprintf(name, sizeof(name), "font_%u", gSheetCounter++);
      TextureRef* sheet = new (__FILE__, U32(__LINE__)) TextureRef(name, bitmap, false);
      sheet->setNearestFilter();
      mSheets.push_back(sheet);
   }
   stream.read(&mCursorX);
   stream.read(&mCursorY);
   stream.read(&mCurrentSheet);
   if (mCurrentSheet >= S32(mSheets.size()) || mCurrentSheet < -1 || mCursorX < 0 || mCursorY < 0 ||
       mCursorX > S32(SheetSize) || mCursorY > S32(SheetSize))
   {
      Con::error("GFont::read - invalid packing cursor.");
      return false;
   }
   U32 first = 0, last = 0;
   stream.read(&first);
   stream.read(&last);
   if (stream.getStatus() != Stream::StreamOk)
      return false;
   if (last >= first)
   {
      if (last >= kMapCodes)
      {
         Con::error("GFont::read - invalid remap table data!");
         return false;
      }
      U32 packedSize = 0;
      stream.read(&packedSize);
      U32 count = last - first + 1;
      if (packedSize == 0 || packedSize > compressBound(count * 4))
      {
         Con::error("GFont::read - invalid remap table data!");
         return false;
      }
      Vector<U8> packed;
      packed.setSize(packedSize);
      if (!stream.read(packedSize, packed.address()))
         return false;
      uLongf size = count * 4;
      if (uncompress(reinterpret_cast<Bytef*>(mCharMap + first), &size, packed.address(), packedSize) != Z_OK ||
          size != count * 4)
      {
         std::memset(mCharMap, 0xFF, kMapCodes * sizeof(U32));
         Con::error("GFont::read - invalid remap table data!");
         return false;
      }
      for (U32 code = first; code <= last; ++code)
      {
         mCharMap[code] = toBigEndian(mCharMap[code]);
         if (mCharMap[code] != NoGlyph && mCharMap[code] >= glyphCount)
         {
            std::memset(mCharMap, 0xFF, kMapCodes * sizeof(U32));
            Con::error("GFont::read - invalid remap table data!");
            return false;
         }
      }
   }
   return stream.getStatus() == Stream::StreamOk;
}

bool GFont::sheetsFitGlyphs(U32 sheetCount, const char* operation) const
{
   // Every glyph with a sheet lies inside it, and is no larger than the
   // font's size allows.
   const S32 side = maxGlyphSide();
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      const GlyphInfo& g = mGlyphs[i];
      if (U16(g.sheet) == 0xFFFF)
         continue;
      if (U16(g.sheet) >= sheetCount || g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 ||
          S64(g.x) + g.width > S64(SheetSize) || S64(g.y) + g.height > S64(SheetSize))
      {
         Con::error("GFont::%s - glyph %u lies outside its sheet.", operation, i);
         return false;
      }
      if (g.width > side || g.height > side)
      {
         Con::error("GFont::%s - glyph %u is %dx%d, larger than a font of size %d holds (%d a side).", operation, i,
                    g.width, g.height, mSize, side);
         return false;
      }
   }
   // A sheet is opened only for a glyph that did not fit the ones before,
   // and glyphs are packed in rows, each row moving on only when the next
   // glyph does not fit. So every sheet but the last holds a glyph, and the
   // sheets the glyphs fill are fewer than four times the area of their
   // cells (width by row height) in sheets, and a few more. A cache holding
   // sheets beyond that would cost their memory and textures for nothing.
   const S64 rowHeight = std::clamp<S64>(mHeight, 1, S64(SheetSize) - 1);
   std::vector<U8> used(sheetCount, 0);
   U64 cellArea = 0;
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      const GlyphInfo& g = mGlyphs[i];
      if (U16(g.sheet) == 0xFFFF || g.width == 0 || g.height == 0)
         continue;
      used[U16(g.sheet)] = 1;
      cellArea += U64(g.width) * U64(std::max<S64>(g.height, rowHeight));
   }
   for (U32 i = 0; i + 1 < sheetCount; ++i)
      if (!used[i])
      {
         Con::error("GFont::%s - sheet %u of %u holds no glyph.", operation, i, sheetCount);
         return false;
      }
   const U64 sheetArea = U64(SheetSize) * SheetSize;
   const U64 needed = (cellArea * kSheetsPerCellArea + sheetArea - 1) / sheetArea + kSpareSheets;
   if (sheetCount > needed)
   {
      Con::error("GFont::%s - %u sheets are more than its glyphs need (%llu).", operation, sheetCount,
                 (unsigned long long)needed);
      return false;
   }
   return true;
}

// --- Strips ---------------------------------------------------------------------

bool GFont::exportStrip(const char* path, U32 padding, U32 kerning)
{
   if (mSheets.empty() || !mSheets[0]->getBitmap())
      return false;
   const S32 pad = S32(padding), kern = S32(kerning);
   S64 width = 0;
   S32 leastTop = 0, greatestBottom = 0;
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      const GlyphInfo& g = mGlyphs[i];
      width += g.width + 2 * pad + kern;
      S32 top = mBaseline - g.yOrigin;
      leastTop = std::min(leastTop, top);
      greatestBottom = std::max(greatestBottom, top + g.height);
   }
   S64 height = S64(greatestBottom) + 2 * pad - leastTop;
   if (width <= 0 || height <= 0 || !GBitmap::acceptableSize(U32(std::min<S64>(width, 0x7FFFFFFF)),
                                                               U32(std::min<S64>(height, 0x7FFFFFFF))))
   {
      Con::error("GFont::exportStrip - a strip of %lld x %lld cannot be made.", (long long)width, (long long)height);
      return false;
   }
   GBitmap strip(U32(width), U32(height), false, mSheets[0]->getBitmap()->format);
   std::memset(strip.pixels, 0, strip.byteSize);
   S32 cursor = pad + kern;
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      const GlyphInfo& g = mGlyphs[i];
      if (U16(g.sheet) == 0xFFFF || U16(g.sheet) >= mSheets.size() || g.width == 0 || g.height == 0)
         continue;
      GBitmap* sheet = mSheets[U16(g.sheet)]->getBitmap();
      if (sheet)
         strip.copyRect(*sheet, g.x, g.y, g.width, g.height, cursor, mBaseline + pad - g.yOrigin);
      cursor += g.width + 2 * pad + kern;
   }
   FileStream stream;
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::error("GFont::exportStrip - failed to open '%s' for writing.", path);
      return false;
   }
   bool ok = strip.savePng(stream);
   return gResourceManager->finishSafeWriting(stream, path, ok) && ok;
}

namespace
{
// The coverage of a strip saved in some other format (an image tool may save
// the exported grey strip as colour): the alpha of RGBA texels, the grey
// level of RGB ones. Sheets stay 8-bit alpha, the one shape glyphs are drawn
// from and added to.
GBitmap* coverageOf(GBitmap* strip)
{
   if (strip->format == GBitmap::Alpha)
      return strip;
   GBitmap* coverage = new (__FILE__, U32(__LINE__)) GBitmap(strip->width, strip->height, false, GBitmap::Alpha);
   const U32 bpp = strip->bytesPerPixel;
   const U8* in = strip->getMipAddress(0);
   U8* out = coverage->getMipAddress(0);
   for (std::size_t i = 0, n = std::size_t(strip->width) * strip->height; i < n; ++i, in += bpp)
   {
      if (strip->format == GBitmap::RGBA)
         out[i] = in[3];
      else if (bpp >= 3)
         out[i] = U8((U32(in[0]) * 77 + U32(in[1]) * 150 + U32(in[2]) * 29) >> 8);
      else
         out[i] = in[0];
   }
   delete strip;
   return coverage;
}
} // namespace

bool GFont::importStrip(const char* path, U32 padding, U32 kerning)
{
   // The strip is loaded first: a strip that cannot be had changes nothing.
   GBitmap* strip = TextureManager::loadBitmapByName(path, true);
   if (!strip)
   {
      Con::error("GFont::importStrip - could not load file '%s'!", path);
      return false;
   }
   strip = coverageOf(strip);
   const S32 pad = S32(padding), kern = S32(kerning);
   for (U32 i = 0; i < mSheets.size(); ++i)
      delete mSheets[i];
   mSheets.clear();

   struct Cell
   {
      U32 glyph;
      GBitmap* bitmap;
   };
   std::vector<Cell> cells;
   S32 stripX = 0;
   for (U32 i = 0; i < mGlyphs.size(); ++i)
   {
      GlyphInfo& g = mGlyphs[i];
      if (U16(g.sheet) == 0xFFFF || g.width == 0 || g.height == 0)
         continue;
      // A cell larger than a sheet keeps what fits in one.
      S32 w = std::min(g.width + 2 * pad + kern, S32(SheetSize));
      S32 h = std::min(g.height + 2 * pad, S32(SheetSize));
      GBitmap* cell = new (__FILE__, U32(__LINE__)) GBitmap(U32(std::max(w, 1)), U32(std::max(h, 1)), false, strip->format);
      std::memset(cell->pixels, 0, cell->byteSize);
      cell->copyRect(*strip, stripX, mBaseline - g.yOrigin, w, h, 0, 0);
      stripX += g.width + 2 * pad + kern;
      g.width = w;
      g.height = h;
      g.xAdvance += kern;
      delete[] g.bitmap;
      g.bitmap = nullptr;
      cells.push_back({i, cell});
   }
   std::stable_sort(cells.begin(), cells.end(),
                    [&](const Cell& a, const Cell& b) { return mGlyphs[a.glyph].height > mGlyphs[b.glyph].height; });

   // Shelf packing into 256 x 256 sheets.
   S32 x = 0, y = 0, rowHeight = 0, sheet = 0;
   for (Cell& c : cells)
   {
      GlyphInfo& g = mGlyphs[c.glyph];
      if (x + g.width > S32(SheetSize))
      {
         x = 0;
         y += rowHeight;
         rowHeight = 0;
      }
      if (y + g.height > S32(SheetSize))
      {
         ++sheet;
         x = y = rowHeight = 0;
      }
      g.sheet = S16(sheet);
      g.x = x;
      g.y = y;
      x += g.width;
      rowHeight = std::max(rowHeight, g.height);
   }
   U32 sheetCount = cells.empty() ? 0 : U32(sheet + 1);
   char described[300];
   if (!FontSheets::hold(&mSheetsHeld, sheetCount, describe(described, sizeof(described))))
   {
      // No room for the strip's sheets: its glyphs keep their advances and
      // show nothing.
      for (Cell& c : cells)
      {
         mGlyphs[c.glyph].sheet = S16(-1);
         delete c.bitmap;
      }
      FontSheets::hold(&mSheetsHeld, 0, nullptr);
      delete strip;
      mCursorX = mCursorY = 0;
      mCurrentSheet = -1;
      mDirty = true;
      return false;
   }
   for (U32 i = 0; i < sheetCount; ++i)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "newfont_%u", gSheetCounter++);
      GBitmap* bitmap = new (__FILE__, U32(__LINE__)) GBitmap(SheetSize, SheetSize, false, strip->format);
      std::memset(bitmap->pixels, 0, bitmap->byteSize);
      mSheets.push_back(new (__FILE__, U32(__LINE__)) TextureRef(name, bitmap, false));
   }
   for (Cell& c : cells)
   {
      const GlyphInfo& g = mGlyphs[c.glyph];
      GBitmap* target = mSheets[U16(g.sheet)]->getBitmap();
      if (target)
         target->copyRect(*c.bitmap, 0, 0, g.width, g.height, g.x, g.y);
      delete c.bitmap;
   }
   for (U32 i = 0; i < mSheets.size(); ++i)
      mSheets[i]->refresh();
   delete strip;
   // New glyphs start a sheet of their own rather than overwrite imported ones.
   mCursorX = mCursorY = 0;
   mCurrentSheet = -1;
   mDirty = true;
   return true;
}
