// Small GUI, markup and font inputs a game could be handed (a mod's GUI
// file, a chat line, a font datablock), each loaded by the program the way
// its own main.cs loads it: every one finishes in a few seconds and a few
// hundred megabytes more than an empty run, or is refused with a console
// error; none ends the engine or trips a sanitizer.
#include "fixtures/fontCacheFile.h"
#include "processUtil.h"
#include "testUtil.h"
#include "unit/core/resourceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   struct HostileGuiCase
   {
      const char* folder;   // under tests/fixtures/hostileInputs (or the folder of generated inputs)
      const char* entry;    // the entry script
      const char* list;     // the loader's list.txt ("" keeps the folder's)
      const char* done;     // the line that shows the run got to its end
      const char* refusal;  // a console error the run must print ("" for none)
   };

   const HostileGuiCase kHostileGuiCases[] = {
      {"chat-long-line", "main.cs", "", "CHAT DONE 2", ""},
      {"font-datablock-mips", "main-2e9.cs", "", "PROBE DONE 1", "mipMapCount 2000000000"},
      {"font-datablock-mips", "main-1e8.cs", "", "PROBE DONE 1", "mipMapCount 100000000"},
      {"font-datablock-mips", "main-1e7.cs", "", "PROBE DONE 1", "mipMapCount 10000000"},
      {"fontcache-blank-sheets", "main.cs", "", "PROBE DONE", "GFont::read - sheet 1 of 4096 holds no glyph."},
      {"fontcache-glyph-origin-ub", "main.cs", "", "REPRO DONE", "GFont::read - glyph"},
      {"fontcache-glyph-origin-ub", "main-height.cs", "", "REPRO DONE", "GFont::read - invalid font metrics"},
      {"gui-dynamic-texture-extent", "main.cs", "", "LOADER DONE 1", ""},   // copies only what the window shows
      {"gui-filter-points", "main.cs", "", "LOADER DONE 1", "GuiFilterCtrl::controlPoints: 2147483647"},
      {"gui-font-size", "main.cs", "", "3 repaints ms", "GuiControlProfile::fontSize: 32000"},
      {"gui-position-overflow-ub", "main.cs", "gui t.gui", "LOADER DONE 1", "GuiControl::Position"},
      {"gui-position-overflow-ub", "main.cs", "gui autoscroll-border.gui", "LOADER DONE 1",
       "GuiAutoScrollCtrl::childBorder"},
      {"gui-position-overflow-ub", "main.cs", "gui localToScreen.gui", "LOADER DONE 1", "GuiControl::Position"},
      {"gui-position-overflow-ub", "main.cs", "gui rollout-extent.gui", "LOADER DONE 1", "GuiControl::Position"},
      {"gui-position-overflow-ub", "main.cs", "gui scroll.gui", "LOADER DONE 1", "GuiControl::Position"},
      {"gui-position-overflow-ub", "main.cs", "gui slider.gui", "LOADER DONE 1", "GuiSliderCtrl::ticks"},
      {"gui-slider-nan-ub", "main.cs", "", "LOADER DONE 1", "GuiSliderCtrl::range"},
      {"gui-textedit-history", "main.cs", "gui history.gui", "LOADER DONE 1", "GuiTextEditCtrl::historySize"},
      {"image-arith-jpeg-170b-1gb", "main.cs", "", "PROBE DONE", "a 16384x4096 bitmap is larger than the pixel budget"},
      {"image-arith-jpeg-three-backgrounds-memory-error", "main.cs", "", "PROBE DONE",
       "a 8192x8192 bitmap is larger than the pixel budget"},
      {"image-arith-progressive-jpeg-170b-740mb", "main.cs", "", "PROBE DONE",
       "a 8192x8192 bitmap is larger than the pixel budget"},
      {"image-gif-at-budget-27kb-1gb", "main.cs", "", "PROBE DONE", "a 16384x4096 bitmap is larger than the pixel budget"},
      {"image-gif-screen16x-frame-3900b-870mb", "main.cs", "", "PROBE DONE", ""},
      {"image-png-69b-header-alloc", "main.cs", "", "PROBE DONE", "GBitmap::readPng - a 16384x2048 image with 28 bytes"},
      {"image-progressive-jpeg-393kb-740mb", "main.cs", "", "PROBE DONE",
       "a 8192x8192 bitmap is larger than the pixel budget"},
      {"image-tiny-file-1gb", "m-g8192.gif.cs", "", "PROBE DONE", ""},
      {"image-tiny-file-1gb", "m-j8192-baseline.jpg.cs", "", "PROBE DONE",
       "a 8192x8192 bitmap is larger than the pixel budget"},
      {"markup-font-faces", "main.cs", "", "PROBE DONE", "GuiMLTextCtrl - a text may open at most"},
      {"markup-fonts-grow-forever", "main.cs", "", "DONE 100 messages", ""},
      {"markup-fonts-grow-forever", "recreate.cs", "", "DONE 100 messages", ""},
      {"markup-fonts-grow-forever", "same.cs", "", "DONE 100 messages", ""},
      {"markup-shadow-overflow-ub", "main.cs", "ml shadow.ml\nml found-r13-9.ml", "LOADER DONE 2", ""},
      {"scene-path-rider-direction-ub", "main.cs", "", "REPRO DONE", "of class 'k2dPath' holds an invalid value"},
      {"script-stack-stops-caller", "main.cs", "", "after exec: exec returned 1, $x = 2000", ""},
      {"zip-inflate-bomb", "main.cs", "", "PROBE DONE", "the entry 'data.txt' would inflate to 419430400 bytes"},
      {"zip-overlapping-entries", "main.cs", "", "PROBE DONE", "'mod.zip': 200 entries left out"},
      // Each cost charged to the file it came from: chunks that claim more
      // than the file holds, texts never inflated, sheets bound by their
      // glyphs and glyphs by their size, every scan charged over its frame,
      // and a loader that reads only its own kind of file.
      {"image-png-chunk-length-2gb-alloc", "main.cs", "", "PROBE DONE", "Error reading PNG file:"},
      {"image-png-chunk-length-2gb-alloc", "main-1024mb.cs", "", "PROBE DONE",
       "'png-itxt-len-1024mb.png': the file ends before the data it claims"},
      {"image-png-chunk-length-2gb-alloc/chat-fontcache", "main.cs", "", "chat line shown ms",
       "' holds the font 'Arial 16' ("},
      {"image-png-text-chunks-time-memory", "main.cs", "", "PROBE DONE", "datablock 1"},
      {"image-png-text-chunks-time-memory", "main-itxt100.cs", "", "PROBE DONE", "datablock 1"},
      {"image-png-text-chunks-time-memory", "main-ztxt100.cs", "", "PROBE DONE", "datablock 1"},
      {"oldfont-gft-sheets-at-budget-memory-error", "main.cs", "", "PROBE DONE",
       "ResourceManager - 'f.gft' holds an old font; this loader reads none."},
      {"oldfont-gft-sheets-at-budget-memory-error", "main-datablock.cs", "", "played ms",
       "ResourceManager - 'steps.gft' holds an old font; this loader reads none."},
      {"oldfont-gft-sheets-at-budget-memory-error", "main-chunk.cs", "", "PROBE DONE",
       "ResourceManager - 'f.gft' holds an old font; this loader reads none."},
      {"image-jpeg-progressive-many-empty-scans-time", "main.cs", "", "PROBE DONE",
       "FileBudget - 'jpg-prog-grey-4096x2048-10000scans.jpg' is refused: scan"},
      {"image-jpeg-arith-progressive-empty-scans-time", "main.cs", "", "PROBE DONE",
       "FileBudget - 'jpg-arithprog-4096x2048-10000emptyscans.jpg' is refused: scan"},
      {"fontcache-4096-full-glyph-sheets-620mb", "main.cs", "", "PROBE DONE",
       "GFont::read - glyph 0 is 256x256, larger than a font of size 16 holds (72 a side)."},
      {"fontcache-4096-full-glyph-sheets-620mb", "main-min.cs", "", "first draw ms",
       "GFont::read - glyph 0 is 256x256, larger than a font of size 16 holds (72 a side)."},
      {"fontcache-4096-full-glyph-sheets-620mb", "chat/main.cs", "", "chat line shown ms",
       "' holds the font 'Arial 16' ("},
      {"markup-unclosed-tag-starts-layout-time", "main.cs", "", "PROBE DONE", ""},
      {"markup-unclosed-tag-starts-layout-time", "main-800k.cs", "", "PROBE DONE", ""},
   };

   const std::string kHostileInputs = std::string(VELMIRA_TEST_SOURCE_DIR) + "/fixtures/hostileInputs/";

   // Copies the input's folder (in root) to to, with the loader's list
   // replaced when one is given.
   void copyHostileInput(const HostileGuiCase& c, const std::string& to, const std::string& root = kHostileInputs)
   {
      std::filesystem::create_directories(to);
      std::filesystem::copy(root + c.folder, to,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
      for (const auto& entry : std::filesystem::directory_iterator(to))
         std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                      std::filesystem::perm_options::add);
      if (*c.list)
         testutil::writeFile(to + "/list.txt", std::string(c.list) + "\n");
      // Inputs too large to keep are made where they are replayed.
      if (std::filesystem::exists(to + "/gen.py"))
      {
         const std::string command = "cd '" + to + "' && python3 gen.py > gen.log 2>&1";
         ASSERT_EQ(std::system(command.c_str()), 0) << testutil::readFile(to + "/gen.log");
      }
   }
}

namespace
{
   // Runs each case's program and checks it against an empty run of the
   // loader: it finishes within the limits, or is refused with its console
   // error; it never ends the engine or trips a sanitizer.
   template <size_t N>
   void expectHostileRunsWithinLimits(const HostileGuiCase (&cases)[N], const std::string& root = kHostileInputs)
   {
      testutil::ScopedTempDir dir;
      std::filesystem::create_directories(dir.path() + "/run");
      testutil::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
      testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path() + "/run");
      // Freed memory is handed back at once in a sanitizer build, so its peak
      // is what the program holds.
      const char* asan = std::getenv("ASAN_OPTIONS");
      testutil::ScopedEnv asanOptions("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=8");

      // The empty run: the loader with nothing to load.
      const std::string emptyFolder = dir.path() + "/empty";
      copyHostileInput(HostileGuiCase{"gui-filter-points", "main.cs", "", "", ""}, emptyFolder);
      testutil::writeFile(emptyFolder + "/list.txt", "");
      const proctest::Result empty = proctest::run(emptyFolder, {"main.cs"}, "", 20000);
      ASSERT_EQ(empty.exitCode, 0) << empty.out << empty.err;
      ASSERT_TRUE(proctest::hasLine(empty.out, "LOADER DONE 0")) << empty.out;

      // Two seconds and 200 MB past the empty run on a quiet machine; the time
      // is stretched (as every program test's limit is) for sanitizer builds on
      // busy cores, where the program runs many times slower.
      const double secondsAllowed = 2.0 * 5;
      const long kilobytesAllowed = 200L * 1024;
      int index = 0;
      for (const HostileGuiCase& c : cases)
      {
         const std::string folder = dir.path() + "/case" + std::to_string(index++);
         copyHostileInput(c, folder, root);
         const proctest::Result r = proctest::run(folder, {c.entry}, "", 60000);
         const std::string what = std::string(c.folder) + " " + c.entry + " [" + c.list + "]";
         EXPECT_FALSE(r.timedOut) << what;
         EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
         EXPECT_TRUE(proctest::hasLine(r.out, c.done) || r.out.find(c.done) != std::string::npos) << what << "\n"
                                                                                                   << r.out;
         if (*c.refusal)
         {
            EXPECT_NE(r.out.find(c.refusal), std::string::npos) << what << "\n" << r.out;
         }
         EXPECT_EQ(r.out.find("Memory Error"), std::string::npos) << what;
         EXPECT_EQ((r.out + r.err).find("runtime error:"), std::string::npos) << what << "\n" << r.err;
         EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << what << "\n" << r.err;
         EXPECT_LE(r.seconds - empty.seconds, secondsAllowed) << what;
         EXPECT_LE(r.peakKilobytes - empty.peakKilobytes, kilobytesAllowed) << what;
         std::printf("%s: %.2f s (empty %.2f s), peak %ld KB (empty %ld KB)\n", what.c_str(), r.seconds, empty.seconds,
                     r.peakKilobytes, empty.peakKilobytes);
         // The run's own figures on its last line (the cost of a chat message).
         const size_t doneAt = r.out.find(c.done);
         if (doneAt != std::string::npos)
         {
            const size_t lineEnd = r.out.find('\n', doneAt);
            const std::string line = r.out.substr(doneAt, lineEnd == std::string::npos ? lineEnd : lineEnd - doneAt);
            if (line.size() > std::strlen(c.done))
               std::printf("   %s\n", line.c_str());
         }
      }
   }
}

TEST(HostileGuiInputProgram, EachInputFinishesWithinLimitsOrIsRefused)
{
   expectHostileRunsWithinLimits(kHostileGuiCases);
}

// An auto-scroll control holding an empty stack control, added to an awake
// GUI, must not resize the stack and itself without end.
TEST(HostileGuiInputProgram, AutoScrollOverAnEmptyStackFinishes)
{
   const HostileGuiCase autoScrollStack[] = {
      {"gui-autoscroll-stack", "main.cs", "gui autoscroll-stack.gui", "LOADER DONE 1", ""}};
   expectHostileRunsWithinLimits(autoScrollStack);
}

// The smallest inputs past each rule on font caches and archives, made here,
// beside ones just within it: a cache with a blank sheet before its glyphs'
// sheet, one with a one-pixel glyph on each of more sheets than such glyphs
// need, and an archive listing one entry under two names; each is refused
// (the font is built anew, the names are left out) or loads cheaply.
TEST(HostileGuiInputProgram, TheSmallestFilesPastEachRuleAreRefused)
{
   testutil::ScopedTempDir generated;
   const std::string root = generated.path() + "/";
   const std::string fontScript = testutil::readFile(kHostileInputs + "fontcache-blank-sheets/main.cs");
   auto fontCase = [&](const char* folder, const fontcache::Spec& spec) {
      testutil::writeFile(root + folder + "/main.cs", fontScript);
      testutil::writeFile(root + folder + "/fonts/Arial 16 (ansi).uft", fontcache::write(spec));
   };
   fontcache::Spec blankFirst;
   blankFirst.sheets = 2;
   blankFirst.glyphs = {{1, 0, 0, 9, 12, 1, 12, 10}};
   fontCase("fontcache-blank-first", blankFirst);
   for (U32 sheets : {9u, 10u})
   {
      fontcache::Spec dots;
      dots.sheets = sheets;
      for (U32 i = 0; i < sheets; i++)
         dots.glyphs.push_back({U16(i), 0, 0, 1, 1, 0, 1, 3});
      fontCase(sheets == 9 ? "fontcache-dots-9" : "fontcache-dots-10", dots);
   }

   const std::string zipScript = testutil::readFile(kHostileInputs + "zip-overlapping-entries/main.cs");
   for (const char* folder : {"zip-two-names", "zip-two-entries"})
      testutil::writeFile(root + folder + "/main.cs", zipScript);
   ASSERT_TRUE(restest::runPython(R"PY(
import struct, zipfile
# Two entries side by side, then the same archive with the second name's
# header pointing at the first entry.
with zipfile.ZipFile('zip-two-entries/mod.zip', 'w') as z:
    z.writestr('data.txt', 'line of data\n' * 100)
    z.writestr('data1.txt', 'line of data\n' * 100)
raw = bytearray(open('zip-two-entries/mod.zip', 'rb').read())
start = struct.unpack_from('<I', raw, len(raw) - 22 + 16)[0]
second = start + 46 + len('data.txt')
struct.pack_into('<I', raw, second + 42, 0)
open('zip-two-names/mod.zip', 'wb').write(raw)
)PY")) << testutil::readFile("make_fixture.log");

   const HostileGuiCase cases[] = {
      {"fontcache-blank-first", "main.cs", "", "PROBE DONE", "GFont::read - sheet 0 of 2 holds no glyph."},
      {"fontcache-dots-10", "main.cs", "", "PROBE DONE", "GFont::read - 10 sheets are more than its glyphs need (9)."},
      {"fontcache-dots-9", "main.cs", "", "PROBE DONE", ""},
      {"zip-two-entries", "main.cs", "", "read all 2", ""},
      {"zip-two-names", "main.cs", "", "read all 0", "'mod.zip': 2 entries left out"},
   };
   expectHostileRunsWithinLimits(cases, root);
}
