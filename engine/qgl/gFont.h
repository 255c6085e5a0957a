// GFont: the engine's bitmap font. Glyphs are made on demand by a platform
// font, packed into 256 x 256 alpha sheets, and the whole font is cached on
// disk as a ".uft" file.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/platformFont.h"
#include "qgl/textureManager.h"

class Stream;

// The sheets of every font (font caches read or grown, fonts made from the
// system's, old fonts) share one bound: what one file may cost
// (FileBudget::byteLimit()). So a text or a screen that opens face after
// face holds no more font sheets than one file could make it hold; a font
// whose sheets would pass the bound is refused with a console error.
class FontSheets
{
public:
   // What a sheet holds once made: its 256 x 256 alpha bitmap and the
   // texture made of it (up to four bytes a texel, as drivers keep it).
   static constexpr U64 BytesPerSheet = U64(256) * 256 * (1 + 4);

   // Moves a font's count of sheets from *held to wanted: fewer are given
   // back; more are taken when they fit the bound, else nothing changes and
   // the console error names the font (unless quiet). False when refused.
   static bool hold(U32* held, U32 wanted, const char* font, bool quiet = false);
   static U64 bytesHeld();
   static U64 byteLimit();
   // Counts the refusals, so a caller sees whether what it asked was refused.
   static U32 refusals();
};

class GFont : public ResourceInstance
{
public:
   static constexpr U32 FileVersion = 3;
   static constexpr U32 SheetSize = 256;
   static constexpr U32 NoGlyph = 0xFFFFFFFFu;
   // The largest pixel size a font may have: a glyph row never exceeds a
   // sheet, so larger sizes show nothing more and cost far more to make.
   static constexpr S32 MaxSize = 1024;
   // Fonts no handle holds stay cached for their next use, the ones released
   // last up to this many; older ones are let go (a text naming face after
   // face would otherwise keep every one).
   static constexpr U32 MaxUnusedFonts = 64;

   GFont();
   ~GFont() override;

   static Resource<GFont> findOrCreate(const char* face, U32 size, const char* cacheFolder, S32 charSet = 0);
   static PlatformFont* createPlatformFont(const char* face, U32 size, S32 charSet);
   // Registers the ".uft" create function.
   static void registerResourceType();
   // The next number of the counter that names every font sheet.
   static U32 nextSheetNumber();
   // The cache path of a face, size and character set; an empty folder
   // stands for the default cache folder.
   static void cachePathOf(char* buffer, U32 size, const char* folder, const char* face, S32 fontSize, S32 charSet);
   // The folder of the caches when $GUI::fontCacheDirectory is empty: a
   // folder inside the game's folders, "fonts" until the game start-up
   // names the one beside the entry script.
   static const char* defaultCacheFolder();
   static void setDefaultCacheFolder(const char* folder);

   bool read(Stream& stream);
   // The face field holds faceName when given (a copy under another name),
   // else the font's own face.
   bool write(Stream& stream, const char* faceName = nullptr);
   // Writes the font to path through a temporary file renamed into place;
   // only paths inside the game's folders are written.
   bool writeToFile(const char* path, const char* faceName = nullptr);

   bool isValidChar(UTF16 code);
   const GlyphInfo& lookupGlyph(UTF16 code);

   U32 measureUtf16(const UTF16* text, U32 n);
   U32 measureUtf16Exact(const UTF16* text, U32 n);
   U32 measureN(const UTF8* text, U32 n);
   U32 measureNExact(const UTF8* text, U32 n);
   U32 measure(const UTF8* text);
   U32 measureExact(const UTF8* text);
   // Characters of text (length bytes) that fit into width; with
   // breakOnWhiteSpace, up to just after the last space that fits.
   U32 findBreakPosition(const UTF8* text, U32 length, U32 width, bool breakOnWhiteSpace);
   // The same over count UTF-16 units (ending early at a 0 unit).
   U32 findBreakPositionUtf16(const UTF16* text, U32 count, U32 width, bool breakOnWhiteSpace);

   bool exportStrip(const char* path, U32 padding, U32 kerning);
   bool importStrip(const char* path, U32 padding, U32 kerning);

   S32 getHeight() const { return mHeight; }
   S32 getBaseline() const { return mBaseline; }
   S32 getAscent() const { return mAscent; }
   S32 getDescent() const { return mDescent; }
   const char* getFace() const { return mFace ? mFace : ""; }
   S32 getSize() const { return mSize; }
   S32 getCharSet() const { return mCharSet; }
   const char* getCachePath() const { return mCachePath ? mCachePath : ""; }
   void setCachePath(const char* path);
   U32 getSheetCount() const { return mSheets.size(); }
   TextureRef& getSheet(U32 i) { return *mSheets[i]; }
   U32 getGlyphCount() const { return mGlyphs.size(); }
   const GlyphInfo& getGlyph(U32 i) const { return mGlyphs[i]; }
   U32 getMapEntry(UTF16 code) const { return mCharMap[code]; }
   bool hasPlatformFont() const { return mPlatformFont != nullptr; }
   // The font of the empty face: the one stand-in of its size and character
   // set for every face the system lacks.
   bool isStandIn() const { return !mFace || !*mFace; }
   // Whether this is the font of that face (case ignored), size and
   // character set.
   bool holds(const char* face, U32 size, S32 charSet) const;
   // Gives a font read from a file its platform font, so it keeps growing.
   void attachPlatformFont();
   bool isDirty() const { return mDirty; }
   // Smallest and largest mapped codes (false when none).
   bool mappedRange(U32* first, U32* last) const;
   U32 mappedCount() const;

private:
   // The cache at path when it holds the font of face, size and character
   // set (checked from its header before it is read); else none.
   static Resource<GFont> acquireCache(const char* path, const char* face, U32 size, S32 charSet);
   // The largest side a glyph of this font's size may have.
   S32 maxGlyphSide() const;
   bool addGlyph(UTF16 code);
   // Whether sheetCount sheets fit the glyphs: each glyph lies in its
   // sheet, no sheet but the last is without a glyph, and there are no more
   // sheets than the glyphs need (a console error naming the operation
   // when not).
   bool sheetsFitGlyphs(U32 sheetCount, const char* operation) const;
   // A new empty sheet to add glyphs to; false when the sheets of all
   // fonts would pass their bound.
   bool addSheet();
   // The name the font's messages give it ("face size").
   const char* describe(char* buffer, U32 size) const;
   void freeGlyphBitmaps();

   PlatformFont* mPlatformFont = nullptr;
   Vector<TextureRef*> mSheets;
   U32 mSheetsHeld = 0;        // the sheets counted against the bound of all fonts
   bool mGrowthRefused = false;   // a sheet for new glyphs was refused (said once)
   S32 mCursorX = 0;
   S32 mCursorY = 0;
   S32 mCurrentSheet = -1;
   bool mDirty = false;
   InternedString mCachePath = nullptr;
   InternedString mFace = nullptr;
   S32 mSize = 0;
   S32 mCharSet = 0;
   S32 mHeight = 0;
   S32 mBaseline = 0;
   S32 mAscent = 0;
   S32 mDescent = 0;
   Vector<GlyphInfo> mGlyphs;
   U32* mCharMap = nullptr;
   void* mMutex = nullptr;
};
