// A game's font cache over any bytes, used as a game uses it: the cache file
// is found by name for "Arial 14", glyphs it lacks are added from the real
// font (FreeType, fontconfig) as text is measured, and the grown font writes
// its cache back, which must read again. The input's first byte picks the
// text measured (and whether the font is asked for at another size first);
// the rest is the cache file.
#include "fuzzHarness.h"

#include "core/fileStream.h"
#include "core/memStream.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/textureManager.h"

#include <cstdio>
#include <cstdlib>

namespace
{
   const char* const CacheFolder = "game/fonts";

   // The DejaVu fonts only, with "Arial" preferring DejaVu Sans, so every
   // run finds the same faces.
   void startGlyphFonts()
   {
      fuzz::startTextures();
      static bool done = false;
      if (done)
         return;
      done = true;
      std::string conf = fuzz::ScratchDir::get().path() + "/../velmira-fuzz-fonts.conf";
      if (FILE* file = std::fopen(conf.c_str(), "wb"))
      {
         std::fprintf(file, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                            "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                            "<alias><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                            "</fontconfig>\n");
         std::fclose(file);
         setenv("FONTCONFIG_FILE", conf.c_str(), 1);
      }
      Platform::destroyFontContext();
      Platform::createFontContext();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
   }

   std::string cachePath(const char* face, int size)
   {
      char path[512];
      GFont::cachePathOf(path, sizeof(path), CacheFolder, face, size, 0);
      return path;
   }

   // Text a game measures: ASCII, Latin-1, Greek and Cyrillic, a tab, and
   // characters no face has.
   const UTF16 kTexts[4][12] = {
      {'S', 'c', 'o', 'r', 'e', ':', ' ', '1', '2', '0', 0},
      {0xC4, 0xE9, 0xDF, 9, 'x', 0x3A9, 0x416, 0},
      {0x4E00, 0xE000, 0xFFFD, 'W', 'W', 0},
      {'g', 'j', 'p', 'q', 'y', 0x2588, 0x2500, '|', 0},
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   startGlyphFonts();
   if (size == 0)
      return 0;
   const uint8_t choice = data[0];
   data++;
   size--;
   Platform::makeDirectories("game/fonts/");
   gResourceManager->setModPaths("game");
   const std::string path = cachePath("Arial", 14);
   fuzz::writeFile(path, data, size);
   {
      if (choice & 4)
      {
         // Another size of the face first: its own cache, built anew.
         Resource<GFont> other = GFont::findOrCreate("Arial", 15, CacheFolder, 0);
         if (other)
            other->measureUtf16(kTexts[0], 10);
      }
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, CacheFolder, 0);
      if (font)
      {
         const UTF16* text = kTexts[choice & 3];
         U32 length = 0;
         while (text[length])
            length++;
         font->measureUtf16(text, length);
         font->measureUtf16Exact(text, length);
         for (U32 i = 0; i < length; i++)
            font->isValidChar(text[i]);
         // What the font holds now (seen with VELMIRA_FUZZ_VERBOSE=1).
         Con::print("font_glyphs: %u glyphs on %u sheets", font->getGlyphCount(), font->getSheetCount());
      }
   }
   // The grown font writes its cache back as it goes; what it wrote reads.
   gResourceManager->purge();
   FileStream in;
   if (in.openPath(path.c_str(), 0))
   {
      GFont again;
      std::string written = fuzz::readFile(path);
      if (written != std::string(reinterpret_cast<const char*>(data), size) && !again.read(in))
         __builtin_trap();
   }
   in.closeFile();
   gResourceManager->purge();
   fuzz::resetTextures();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   startGlyphFonts();
   Platform::makeDirectories("game/fonts/");
   gResourceManager->setModPaths("game");
   // Caches the engine writes for "Arial 14": holding a few glyphs, and
   // holding none.
   const std::string path = cachePath("Arial", 14);
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, CacheFolder, 0);
      if (font)
      {
         font->measureUtf16(kTexts[0], 10);
         font->writeToFile(path.c_str());
         seeds.add("score-glyphs.uft", std::string(1, char(1)) + fuzz::readFile(path));
      }
   }
   gResourceManager->purge();
   std::remove(path.c_str());
   {
      Resource<GFont> font = GFont::findOrCreate("Arial", 14, CacheFolder, 0);
      if (font)
      {
         font->writeToFile(path.c_str());
         seeds.add("empty.uft", std::string(1, char(3 | 4)) + fuzz::readFile(path));
      }
   }
   gResourceManager->purge();
   std::remove(path.c_str());
   fuzz::resetTextures();
   fuzz::endInput();
}
