// Platform fonts on FreeType and fontconfig.
//
// The font "drawing context" is a FreeType library and the fontconfig
// configuration. The context opens when the game starts, but the library and
// the configuration (which reads every font folder, FONTCONFIG_FILE honoured)
// load on the first font match inside it, so a run that draws no text never
// pays for them.
// A face name and a size resolve through fontconfig's matching, which always
// substitutes some installed font; the size is the cell height (ascent plus
// descent) as the engine's fonts expect. Glyphs are rendered anti-aliased,
// reduced to 65 grey levels and widened to 8-bit coverage.
#include "platform/platform.h"
#include "platform/platformFont.h"
#include "platform/platformFontFactory.h"
#include "platform/platformString.h"
#include "core/unicode.h"
#include "platform/platformMemory.h"
#include "console/console.h"
#include "qgl/gOldFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

namespace
{
bool gContextOpen = false;
bool gContextLoaded = false;
FT_Library gFreeType = nullptr;
FcConfig* gFontConfig = nullptr;

void loadFaceTables();

// Loads FreeType and fontconfig on the first use inside an open context.
void loadFontContext()
{
   if (!gContextOpen || gContextLoaded)
      return;
   gContextLoaded = true;
   if (FT_Init_FreeType(&gFreeType) != 0)
      gFreeType = nullptr;
   gFontConfig = FcInitLoadConfigAndFonts();
   // The names the configuration holds are read with it, so they are the
   // ones its rules were made from.
   if (gFontConfig)
      loadFaceTables();
}

// The outline buffer of one glyph (rows padded to 4 bytes).
const U32 kOutlineBufferSize = 65536;
U8 gOutlineBuffer[kOutlineBufferSize];

const U32 kCharSets[20] = {0, 2, 128, 129, 129, 134, 136, 255, 130, 177, 178, 161, 162, 163, 222, 238, 204, 77, 186, 0};

// Languages that steer fontconfig towards fonts covering a character set.
const char* charSetLanguage(U32 charSet)
{
   switch (charSet)
   {
   case 128: return "ja";
   case 129: case 130: return "ko";
   case 134: return "zh-cn";
   case 136: return "zh-tw";
   case 177: return "he";
   case 178: return "ar";
   case 161: return "el";
   case 162: return "tr";
   case 163: return "vi";
   case 222: return "th";
   case 238: return "pl";
   case 204: return "ru";
   case 186: return "lt";
   default: return nullptr;
   }
}

// Whether the system knows the face: the matched font is of that family,
// the configuration names fonts for it (an alias, such as a metric twin of
// a common face), or it is a generic family the configuration resolves.
// Otherwise the match is only the configuration's last resort.
bool knowsFace(const UTF8* face, FcPattern* substituted, FcPattern* match)
{
   FcChar8* family = nullptr;
   for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; i++)
      if (family && strCompareNoCase(reinterpret_cast<const char*>(family), face) == 0)
         return true;
   FcValue value;
   FcValueBinding binding;
   if (FcPatternGetWithBinding(substituted, FC_FAMILY, 0, &value, &binding) != FcResultMatch ||
       value.type != FcTypeString || strCompareNoCase(reinterpret_cast<const char*>(value.u.s), face) != 0)
      return true;
   for (int i = 1; FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; i++)
      if (binding != FcValueBindingWeak)
         return true;
   return false;
}

// fontconfig match for face/size/character set; the file and face index,
// and whether the system knows the face (knowsFace) when known is given.
bool matchFont(const UTF8* face, U32 size, U32 charSet, char* file, U32 fileSize, S32* index, bool* known = nullptr)
{
   loadFontContext();
   if (!gFontConfig)
      return false;
   FcPattern* pattern = FcPatternCreate();
   FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
   FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(size));
   FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
   if (const char* language = charSetLanguage(charSet))
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
   FcConfigSubstitute(gFontConfig, pattern, FcMatchPattern);
   FcDefaultSubstitute(pattern);
   FcResult result = FcResultNoMatch;
   FcPattern* match = FcFontMatch(gFontConfig, pattern, &result);
   if (match && known)
      *known = knowsFace(face, pattern, match);
   FcPatternDestroy(pattern);
   if (!match)
      return false;
   FcChar8* path = nullptr;
   int faceIndex = 0;
   bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
   if (found)
   {
      strCopyN(file, reinterpret_cast<const char*>(path), fileSize - 1);
      file[fileSize - 1] = 0;
      if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch)
         faceIndex = 0;
      *index = faceIndex;
   }
   FcPatternDestroy(match);
   return found;
}

// Opens the face and sizes it so that ascent + descent is the requested
// cell height.
FT_Face openFace(const UTF8* face, U32 size, U32 charSet, bool* known = nullptr)
{
   char file[1024];
   S32 index = 0;
   loadFontContext();
   if (!gFreeType || !matchFont(face, size, charSet, file, sizeof(file), &index, known))
      return nullptr;
   FT_Face ftFace = nullptr;
   if (FT_New_Face(gFreeType, file, index, &ftFace) != 0)
      return nullptr;
   FT_Size_RequestRec request = {};
   request.type = FT_IS_SCALABLE(ftFace) ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
   request.height = FT_Long(size) << 6;
   if (FT_Request_Size(ftFace, &request) != 0)
   {
      FT_Done_Face(ftFace);
      return nullptr;
   }
   return ftFace;
}

// Renders a code into the outline buffer as 65 grey levels in rows padded to
// 4 bytes. False when the glyph has no outline (or no room in the buffer).
bool renderOutline(FT_Face face, UTF32 code, U32* width, U32* height, S32* originX, S32* originY, S32* advance)
{
   *width = *height = 0;
   *originX = *originY = *advance = 0;
   if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
      return false;
   FT_GlyphSlot slot = face->glyph;
   *advance = S32((slot->advance.x + 32) >> 6);
   if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
      return false;
   if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return false;
   const FT_Bitmap& bitmap = slot->bitmap;
   if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
      return false;
   U32 pitch = (bitmap.width + 3) & ~3u;
   if (U64(pitch) * bitmap.rows > kOutlineBufferSize)
      return false;
   U32 levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
   for (U32 row = 0; row < bitmap.rows; ++row)
   {
      const U8* src = bitmap.buffer + S64(row) * bitmap.pitch;
      U8* dst = gOutlineBuffer + row * pitch;
      for (U32 col = 0; col < bitmap.width; ++col)
         dst[col] = U8((U32(src[col]) * 64 + levels / 2) / levels);
      for (U32 col = bitmap.width; col < pitch; ++col)
         dst[col] = 0;
   }
   *width = bitmap.width;
   *height = bitmap.rows;
   *originX = slot->bitmap_left;
   *originY = slot->bitmap_top;
   return true;
}

class LinuxFont : public PlatformFont
{
public:
   ~LinuxFont() override
   {
      if (mFace)
         FT_Done_Face(mFace);
   }

   bool hasGlyph(const UTF8* text) const override { return hasGlyph(UTF16(oneUTF8toUTF32(text))); }
   bool hasGlyph(UTF16 code) const override { return code != 0; }
   bool isSubstitute() const override { return mSubstitute; }
   U32 lineHeight() const override { return mHeight; }
   U32 baseline() const override { return mAscent; }
   GlyphInfo& glyphBitmap(const UTF8* text) override { return glyphBitmap(UTF16(oneUTF8toUTF32(text))); }

   GlyphInfo& glyphBitmap(UTF16 code) override
   {
      static GlyphInfo record;
      std::memset(&record, 0, sizeof(record));
      record.sheet = S16(0xFFFF);
      if (!mFace)
         return record;
      U32 width, height;
      S32 originX, originY, advance;
      if (!renderOutline(mFace, code, &width, &height, &originX, &originY, &advance))
      {
         if (advance != 0)
         {
            record.xAdvance = advance;
            record.sheet = 0;
         }
         return record;
      }
      record.width = S32(width);
      record.height = S32(height);
      record.xOrigin = originX;
      record.yOrigin = originY;
      record.xAdvance = advance;
      record.bitmap = PlatformFontDetail::convertGreyRows(gOutlineBuffer, width, height);
      return record;
   }

   bool openSystemFont(const UTF8* face, U32 size, U32 charSet) override
   {
      if (!face || size == 0)
         return false;
      bool known = true;
      FT_Face ftFace = openFace(face, size, PlatformFontDetail::systemCharSet(charSet), &known);
      if (!ftFace)
         return false;
      mSubstitute = !known;
      if (mFace)
         FT_Done_Face(mFace);
      mFace = ftFace;
      S32 ascent = S32((mFace->size->metrics.ascender + 63) >> 6);
      S32 descent = S32((-mFace->size->metrics.descender + 63) >> 6);
      mAscent = U32(ascent > 0 ? ascent : 0);
      mHeight = U32(ascent + descent > 0 ? ascent + descent : 0);
      return true;
   }

private:
   FT_Face mFace = nullptr;
   bool mSubstitute = false;
   U32 mHeight = 0;
   U32 mAscent = 0;
};
} // namespace

U32 PlatformFontDetail::systemCharSet(U32 index)
{
   return kCharSets[index < 20 ? index : 0];
}

U8* PlatformFontDetail::convertGreyRows(const U8* rows, U32 width, U32 height)
{
   U32 pitch = (width + 3) & ~3u;
   U8* out = new (__FILE__, U32(__LINE__)) U8[std::size_t(width) * height];
   for (U32 row = 0; row < height; ++row)
      for (U32 col = 0; col < width; ++col)
      {
         U32 value = U32(rows[row * pitch + col]) * 4;
         out[row * width + col] = U8(value > 255 ? 255 : value);
      }
   return out;
}

const char* PlatformFontDetail::resolveFontFile(const UTF8* face, U32 size, U32 charSet, char* buffer, U32 bufferSize)
{
   S32 index = 0;
   if (!face || bufferSize == 0 || !matchFont(face, size, systemCharSet(charSet), buffer, bufferSize, &index))
   {
      if (bufferSize)
         buffer[0] = 0;
   }
   return buffer;
}

namespace
{
   PlatformFontFactory gFontFactory = nullptr;

   // --- Faces the system lacks ---------------------------------------------
   //
   // Whether fontconfig knows a face is a substitution through every rule
   // of the configuration, a quarter of a millisecond with a desktop's
   // rules: too slow to ask for each face a chat line names. But a rule
   // tells a family only by a name written in a configuration file
   // (families compare equal with case and blanks ignored), and an installed
   // font only by its own family names. Every rule treats a name found in
   // neither alike, so one probe of such a name answers for all of them.
   struct FaceTables
   {
      // The folded names a rule or an installed font may answer to.
      std::unordered_set<std::string> names;
      // Some rule compares families by part ("contains"): no name can be
      // ruled out without asking.
      bool partialRules = false;
      std::string probeName;
      // Whether a name in neither table is missing, by size and character
      // set (rules may test both).
      std::map<U64, bool> unknownIsMissing;
   };
   FaceTables* gFaceTables = nullptr;

   // A name as fontconfig compares families: case folded, blanks dropped.
   std::string foldFaceName(const char* name)
   {
      std::string folded;
      FcChar8* lower = FcStrDowncase(reinterpret_cast<const FcChar8*>(name));
      if (!lower)
         return folded;
      for (const FcChar8* c = lower; *c; ++c)
         if (*c != ' ')
            folded += char(*c);
      FcStrFree(lower);
      return folded;
   }

   // The text between the tags of a configuration file, each run with its
   // five character entities decoded, as folded names.
   void addConfigTexts(const char* path, FaceTables& tables)
   {
      FILE* file = std::fopen(path, "rb");
      if (!file)
         return;
      std::string text;
      char block[8192];
      // Configuration files are small; a huge one is read in part.
      for (size_t n; text.size() < (8u << 20) && (n = std::fread(block, 1, sizeof(block), file)) > 0;)
         text.append(block, n);
      std::fclose(file);
      if (text.find("contains\"") != std::string::npos)
         tables.partialRules = true;
      size_t at = 0;
      while ((at = text.find('>', at)) != std::string::npos)
      {
         const size_t end = text.find('<', ++at);
         if (end == std::string::npos)
            break;
         std::string run;
         for (size_t i = at; i < end; ++i)
         {
            static const struct
            {
               const char* entity;
               char c;
            } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool decoded = false;
            if (text[i] == '&')
               for (const auto& e : kEntities)
                  if (text.compare(i, std::strlen(e.entity), e.entity) == 0)
                  {
                     run += e.c;
                     i += std::strlen(e.entity) - 1;
                     decoded = true;
                     break;
                  }
            if (!decoded)
               run += text[i];
         }
         const size_t first = run.find_first_not_of(" \t\r\n");
         if (first != std::string::npos && end - at < 1024)
         {
            const size_t last = run.find_last_not_of(" \t\r\n");
            tables.names.insert(foldFaceName(run.substr(first, last - first + 1).c_str()));
         }
         at = end;
      }
   }


   void forgetFaceTables()
   {
      delete gFaceTables;
      gFaceTables = nullptr;
   }
}

namespace
{
// Reads the installed families and the configuration's names.
void loadFaceTables()
{
   if (gFaceTables)
      return;
   gFaceTables = new (__FILE__, U32(__LINE__)) FaceTables;
   FcFontSet* fonts = nullptr;
   FcPattern* all = FcPatternCreate();
   FcObjectSet* families = FcObjectSetBuild(FC_FAMILY, nullptr);
   if (all && families)
      fonts = FcFontList(gFontConfig, all, families);
   for (int i = 0; fonts && i < fonts->nfont; ++i)
   {
      FcChar8* family = nullptr;
      for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
         if (family)
            gFaceTables->names.insert(foldFaceName(reinterpret_cast<const char*>(family)));
   }
   if (fonts)
      FcFontSetDestroy(fonts);
   if (families)
      FcObjectSetDestroy(families);
   if (all)
      FcPatternDestroy(all);
   if (FcStrList* files = FcConfigGetConfigFiles(gFontConfig))
   {
      while (FcChar8* file = FcStrListNext(files))
         addConfigTexts(reinterpret_cast<const char*>(file), *gFaceTables);
      FcStrListDone(files);
   }
   gFaceTables->probeName = "velmira probe face";
   while (gFaceTables->names.count(foldFaceName(gFaceTables->probeName.c_str())))
      gFaceTables->probeName += "x";
}
} // namespace

bool isMissingFontFace(const UTF8* face, U32 size, U32 charSet)
{
   if (!face)
      return false;
   if (gFontFactory)
      if (PlatformFont* made = gFontFactory(face, size, charSet))
      {
         const bool substitute = made->isSubstitute();
         delete made;
         return substitute;
      }
   loadFontContext();
   if (!gFontConfig || !gFreeType)
      return false;
   FaceTables* tables = gFaceTables;
   if (!tables)
      return false;
   if (tables->partialRules || tables->names.count(foldFaceName(reinterpret_cast<const char*>(face))))
      return false;
   const U64 key = (U64(size) << 32) | PlatformFontDetail::systemCharSet(charSet);
   if (tables->unknownIsMissing.size() >= 4096)
      tables->unknownIsMissing.clear();
   auto found = tables->unknownIsMissing.find(key);
   if (found != tables->unknownIsMissing.end())
      return found->second;
   char file[1024];
   S32 index = 0;
   bool known = true;
   const bool missing = matchFont(reinterpret_cast<const UTF8*>(tables->probeName.c_str()), size,
                                  PlatformFontDetail::systemCharSet(charSet), file, sizeof(file), &index, &known) &&
                        !known;
   tables->unknownIsMissing[key] = missing;
   return missing;
}

PlatformFontFactory setPlatformFontFactory(PlatformFontFactory factory)
{
   PlatformFontFactory previous = gFontFactory;
   gFontFactory = factory;
   return previous;
}

PlatformFont* makePlatformFont(const UTF8* face, U32 size, U32 charSet)
{
   if (gFontFactory)
      if (PlatformFont* made = gFontFactory(face, size, charSet))
         return made;
   LinuxFont* font = new (__FILE__, U32(__LINE__)) LinuxFont;
   if (!font->openSystemFont(face, size, charSet))
   {
      delete font;
      return nullptr;
   }
   return font;
}

GOldFont* rasterizeOldFont(const char* face, U32 size, U32 charSet)
{
   if (!face || size == 0)
      return nullptr;
   FT_Face ftFace = openFace(face, size, PlatformFontDetail::systemCharSet(charSet));
   if (!ftFace)
      return nullptr;
   S32 ascent = S32((ftFace->size->metrics.ascender + 63) >> 6);
   S32 descent = S32((-ftFace->size->metrics.descender + 63) >> 6);
   GOldFont* font = new (__FILE__, U32(__LINE__)) GOldFont;
   U32 outlines = 0;
   // Byte values are taken as Latin-1 code points.
   for (U32 code = 32; code < 256; ++code)
   {
      U32 width, height;
      S32 originX, originY, advance;
      if (!renderOutline(ftFace, code, &width, &height, &originX, &originY, &advance))
      {
         if (advance != 0)
            font->addGlyph(U8(code), nullptr, 0, 0, 0, 0, 0, advance);
         continue;
      }
      U32 pitch = (width + 3) & ~3u;
      for (U32 i = 0; i < pitch * height; ++i)
      {
         U32 value = U32(gOutlineBuffer[i]) * 4;
         gOutlineBuffer[i] = U8(value > 255 ? 255 : value);
      }
      font->addGlyph(U8(code), gOutlineBuffer, pitch, width, height, originX, originY, advance);
      ++outlines;
   }
   font->packSheets(ascent + descent, ascent);
   FT_Done_Face(ftFace);
   if (outlines == 0)
      Con::error("Error creating font: %s %d", face, S32(size));
   return font;
}

void Platform::createFontContext()
{
   gContextOpen = true;
}

void Platform::destroyFontContext()
{
   forgetFaceTables();
   if (gFontConfig)
   {
      FcConfigDestroy(gFontConfig);
      gFontConfig = nullptr;
   }
   if (gFreeType)
   {
      FT_Done_FreeType(gFreeType);
      gFreeType = nullptr;
   }
   gContextOpen = false;
   gContextLoaded = false;
}
