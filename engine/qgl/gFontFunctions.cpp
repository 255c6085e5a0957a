// Script functions over the font caches.
#include "qgl/gFont.h"
#include "console/console.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// The console commands here fill, report, save, copy, export and import cached fonts. Commands for
// one font go through fontOf, which finds or makes the font in the folder a script variable names,
// always with character set 0. Commands for all fonts collect the "*.uft" resource names and
// acquire them one after another, skipping with an error a font that fails to load. Glyphs are
// made as a side effect of looking characters up, so the filling commands first require a platform
// font. Each font is held by a handle local to the function or loop pass.
const char* cacheFolder()
{
   return Con::readVariable("$GUI::fontCacheDirectory");
}

// Both script arguments arrive as text, and the size is converted here. The result can be empty,
// so callers test the handle before using it.
Resource<GFont> fontOf(const char* face, const char* size)
{
   return GFont::findOrCreate(face, U32(strToInt(size)), cacheFolder(), 0);
}

// Makes the glyphs of codes start up to end - 1; warns about the others.
void populateRange(GFont& font, U32 start, U32 end, const char* warning)
{
   // The end is exclusive: 0x20 to 0x7F visits 0x20 through 0x7E, and equal ends visit nothing.
   // The counter is 32 bits wide so that it can reach 65536 and stop; a UTF16 counter would wrap
   // to 0 after 65535. The second test also keeps the casts below from losing bits when a script
   // passes a larger end.
   for (U32 code = start; code < end && code < 65536; ++code)
   {
      // Asking first keeps a code the font cannot show away from lookupGlyph and reports it
      // instead, so one invalid code does not end the run.
      if (font.isValidChar(UTF16(code)))
         font.lookupGlyph(UTF16(code));
      else
         Con::warn(warning, code);
   }
}

// The ".uft" resources (at most 4096 names).
void collectFonts(FindMatch& match)
{
   gResourceManager->collectMatches(match);
}
} // namespace

ConsoleFunction(populateFontCacheString, void, 4, 4,
                "(faceName, size, string) - Populate the font cache for the specified font with characters from the specified string.")
{
   Resource<GFont> font = fontOf(argv[1], argv[2]);
   if (!font)
   {
      Con::error("populateFontCacheString - could not load font '%s %d'!", argv[1], strToInt(argv[2]));
      return;
   }
   // New glyphs come from the platform font. A font that lives only from its cache file has none,
   // so it could gain nothing from the string.
   if (!font->hasPlatformFont())
   {
      Con::error("populateFontCacheString - font '%s %d' has no platform font! Cannot generate more characters.",
                 argv[1], strToInt(argv[2]));
      return;
   }
   // The returned width is dropped on purpose: measuring looks up the characters of the string,
   // and that lookup is what makes their glyphs.
   font->measureExact(argv[3]);
}

ConsoleFunction(populateFontCacheRange, void, 5, 5,
                "(faceName, size, rangeStart, rangeEnd) - Populate the font cache for the specified font with Unicode code points in the specified range. Note we only support BMP-0, so code points range from 0 to 65535.")
{
   Resource<GFont> font = fontOf(argv[1], argv[2]);
   // Base 0 lets the script write decimal, hexadecimal or octal: "65" and "0x41" both give 65,
   // while a leading zero as in "0101" is read as octal and gives 65 too. Text that is no number
   // gives 0.
   U32 start = U32(std::strtoul(argv[3], nullptr, 0));
   U32 end = U32(std::strtoul(argv[4], nullptr, 0));
   if (!font)
   {
      Con::error("populateFontCacheRange - could not load font '%s %d'!", argv[1], strToInt(argv[2]));
      return;
   }
   // Equal ends pass this test and make an empty range, which populateRange handles by doing
   // nothing.
   if (end < start)
   {
      Con::error("populateFontCacheRange - range start is after end!");
      return;
   }
   if (!font->hasPlatformFont())
   {
      Con::error("populateFontCacheRange - font '%s %d' has no platform font! Cannot generate more characters.",
                 argv[1], strToInt(argv[2]));
      return;
   }
   populateRange(*font, start, end, "populateFontCacheRange - skipping invalid char 0x%x");
}

ConsoleFunction(populateAllFontCacheString, void, 2, 2,
                "(string) - Populate the font cache for all fonts with characters from the specified string.")
{
   // The pattern and the upper limit on names are fixed here; collectFonts then fills the object,
   // and its names stay in use through the whole loop.
   FindMatch match("*.uft", 4096);
   collectFonts(match);
   Con::print("Populating font cache with string '%s' (%d fonts found)", argv[1], S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); ++i)
   {
      // The handle is made anew in each pass, so a font is released before the next is acquired
      // and the loop does not hold all of them at once.
      Resource<GFont> font(gResourceManager->acquire(match.getMatches()[i], ResourceKind::Font));
      // Two cases are caught: no resource was found for the name, or the handle has no font
      // instance behind it.
      if (!font || !font.get())
      {
         Con::error(" o Couldn't load font : %s", match.getMatches()[i]);
         continue;
      }
      if (!font->hasPlatformFont())
      {
         Con::error("populateAllFontCacheString - font '%s' has no platform font! Cannot generate more characters.",
                    match.getMatches()[i]);
         continue;
      }
      font->measureExact(argv[1]);
   }
}

ConsoleFunction(populateAllFontCacheRange, void, 3, 3,
                "(rangeStart, rangeEnd) - Populate the font cache for all fonts with Unicode code points in the specified range. Note we only support BMP-0, so code points range from 0 to 65535.")
{
   U32 start = U32(std::strtoul(argv[1], nullptr, 0));
   U32 end = U32(std::strtoul(argv[2], nullptr, 0));
   // The range is checked before the fonts are collected, so a reversed range costs no loading.
   if (end < start)
   {
      Con::error("populateAllFontCacheRange - range start is after end!");
      return;
   }
   FindMatch match("*.uft", 4096);
   collectFonts(match);
   Con::print("Populating font cache with range 0x%x to 0x%x (%d fonts found)", start, end, S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); ++i)
   {
      Resource<GFont> font(gResourceManager->acquire(match.getMatches()[i], ResourceKind::Font));
      if (!font || !font.get())
      {
         Con::error(" o Couldn't load font : %s", match.getMatches()[i]);
         continue;
      }
      if (!font->hasPlatformFont())
      {
         Con::error("populateAllFontCacheRange - font '%s' has no platform font! Cannot generate more characters.",
                    match.getMatches()[i]);
         continue;
      }
      Con::print("   o Populating font '%s'", match.getMatches()[i]);
      populateRange(*font, start, end, "populateAllFontCacheRange - skipping invalid char 0x%x");
   }
}

ConsoleFunction(dumpFontCacheStatus, void, 1, 1,
                "() - Return a full description of all cached fonts, along with info on the codepoints each contains.")
{
   FindMatch match("*.uft", 4096);
   collectFonts(match);
   Con::print("--------------------------------------------------------------------------");
   Con::print("   Font Cache Usage Report (%d fonts found)", S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); ++i)
   {
      // A report needs the font's contents, so acquiring may load fonts from disk that nothing has
      // used yet.
      Resource<GFont> font(gResourceManager->acquire(match.getMatches()[i], ResourceKind::Font));
      if (!font || !font.get())
      {
         Con::error(" o Couldn't load font : %s", match.getMatches()[i]);
         continue;
      }
      Con::print("   '%s' %dpt", font->getFace(), font->getSize());
      Con::print("      - %d texture sheets, %d mapped characters.", S32(font->getSheetCount()), S32(font->mappedCount()));
      // These stay unset when the font maps no codes, so they may be read only after mappedRange
      // returns true.
      U32 first, last;
      if (font->mappedRange(&first, &last))
         Con::print("      - Codepoints range from 0x%x to 0x%x.", first, last);
      else
         Con::print("      - No mapped codepoints.");
      Con::print("      - Platform font is %s.", font->hasPlatformFont() ? "present" : "not present");
   }
}

ConsoleFunction(writeFontCache, void, 1, 1, "() - force all cached fonts toserialize themselves to the cache.")
{
   FindMatch match("*.uft", 4096);
   collectFonts(match);
   Con::print("--------------------------------------------------------------------------");
   Con::print("   Writing font cache to disk (%d fonts found)", S32(match.numMatches()));
   for (U32 i = 0; i < match.numMatches(); ++i)
   {
      const char* path = match.getMatches()[i];
      // The path serves twice: it names the resource to acquire and is the file the font is
      // written back to. isDirty is not consulted here.
      Resource<GFont> font(gResourceManager->acquire(path, ResourceKind::Font));
      if (!font || !font.get())
      {
         Con::error(" o Couldn't find font : %s", path);
         continue;
      }
      Con::print("      o Writing '%s' to disk...", path);
      if (!font->writeToFile(path))
         Con::error("      o Could not open '%s' for write!", path);
   }
}

ConsoleFunction(duplicateCachedFont, void, 4, 4,
                "(oldFontName, oldFontSize, newFontName) -Copy the specified old font to a new name. The new copy will not have a platform font backing it, and so will never have characters added to it. But this is useful for making copies of fonts to add postprocessing effects to via exportCachedFont.")
{
   char path[1024];
   // The copy keeps the old size, so only the face differs in its path. Folder and character set 0
   // are the same values fontOf passes. The path is built before the font is looked up because the
   // error message below prints it.
   GFont::cachePathOf(path, sizeof(path), cacheFolder(), argv[3], strToInt(argv[2]), 0);
   Resource<GFont> font = fontOf(argv[1], argv[2]);
   if (!font)
   {
      Con::error(" o Couldn't find font : %s", path);
      return;
   }
   // The copy names its own face, so it is found under its new name.
   Con::print("      o Writing duplicate font '%s' to disk...", path);
   if (!font->writeToFile(path, argv[3]))
      Con::error("      o Could not open '%s' for write!", path);
}

ConsoleFunction(exportCachedFont, void, 6, 6,
                "(fontName, size, fileName, padding, kerning) - Export specified font to the specified filename as a PNG. The image can then be processed in Photoshop or another tool and reimported using importCachedFont. Characters in the font areexported as one long strip.")
{
   Resource<GFont> font = fontOf(argv[1], argv[2]);
   if (!font)
   {
      Con::error("exportCachedFont - could not load font '%s %d'!", argv[1], strToInt(argv[2]));
      return;
   }
   // Negative padding or kerning is raised to 0 before the cast; otherwise -1 would become
   // 4294967295 as a U32.
   font->exportStrip(argv[3], U32(std::max(0, strToInt(argv[4]))), U32(std::max(0, strToInt(argv[5]))));
}

ConsoleFunction(importCachedFont, void, 6, 6,
                "(fontName, size, fileName, padding, kerning) - Import an image strip from exportCachedFont. Call with the same parameters you called exportCachedFont.")
{
   Resource<GFont> font = fontOf(argv[1], argv[2]);
   if (!font)
   {
      Con::error("importCachedFont - could not load font '%s %d'!", argv[1], strToInt(argv[2]));
      return;
   }
   // Padding and kerning are clamped just as in the export command, so the same arguments give the
   // same strip layout on both sides.
   font->importStrip(argv[3], U32(std::max(0, strToInt(argv[4]))), U32(std::max(0, strToInt(argv[5]))));
}
