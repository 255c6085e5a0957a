// Small GUI, markup and font inputs a game could be handed (a mod's GUI
// file, a chat line, a font datablock), each loaded by the program the way
// its own main.cs loads it: every one finishes in a few seconds and a few
// hundred megabytes more than an empty run, or is refused with a console
// error; none ends the engine or trips a sanitizer.
#include "processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   struct HostileGuiCase
   {
      const char* folder;   // under tests/fixtures/hostileInputs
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
      {"fontcache-glyph-origin-ub", "main.cs", "", "REPRO DONE", "GFont::read - glyph"},
      {"fontcache-glyph-origin-ub", "main-height.cs", "", "REPRO DONE", "GFont::read - invalid font metrics"},
      {"gui-dynamic-texture-extent", "main.cs", "", "LOADER DONE 1", "GDynamicTexture - a 65536x40000 screen copy"},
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
      {"markup-fonts-grow-forever", "main-25.cs", "", "DONE 25 messages", ""},
      {"markup-fonts-grow-forever", "recreate-25.cs", "", "DONE 25 messages", ""},
      {"markup-shadow-overflow-ub", "main.cs", "ml shadow.ml\nml found-r13-9.ml", "LOADER DONE 2", ""},
      {"scene-path-rider-direction-ub", "main.cs", "", "REPRO DONE", "of class 'k2dPath' holds an invalid value"},
      {"script-stack-stops-caller", "main.cs", "", "after exec: exec returned 1, $x = 2000", ""},
      {"zip-inflate-bomb", "main.cs", "", "PROBE DONE", "the entry 'data.txt' would inflate to 419430400 bytes"},
   };

   std::string hostileInputFolder(const char* folder)
   {
      return std::string(VELMIRA_TEST_SOURCE_DIR) + "/fixtures/hostileInputs/" + folder;
   }

   // Copies the input's folder to to, with the loader's list replaced when
   // one is given.
   void copyHostileInput(const HostileGuiCase& c, const std::string& to)
   {
      std::filesystem::create_directories(to);
      std::filesystem::copy(hostileInputFolder(c.folder), to,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
      for (const auto& entry : std::filesystem::directory_iterator(to))
         std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                      std::filesystem::perm_options::add);
      if (*c.list)
         testutil::writeFile(to + "/list.txt", std::string(c.list) + "\n");
   }

   // Sets an environment variable for the life of the object.
   class ScopedHostileEnv
   {
   public:
      ScopedHostileEnv(const char* name, const std::string& value) : mName(name)
      {
         const char* old = std::getenv(name);
         mHad = old != nullptr;
         mOld = old ? old : "";
         setenv(name, value.c_str(), 1);
      }
      ~ScopedHostileEnv()
      {
         if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
         else
            unsetenv(mName.c_str());
      }

   private:
      std::string mName, mOld;
      bool mHad = false;
   };
}

namespace
{
   // Runs each case's program and checks it against an empty run of the
   // loader: it finishes within the limits, or is refused with its console
   // error; it never ends the engine or trips a sanitizer.
   template <size_t N>
   void expectHostileRunsWithinLimits(const HostileGuiCase (&cases)[N])
   {
      testutil::ScopedTempDir dir;
      std::filesystem::create_directories(dir.path() + "/run");
      ScopedHostileEnv video("SDL_VIDEODRIVER", "offscreen");
      ScopedHostileEnv runtime("XDG_RUNTIME_DIR", dir.path() + "/run");
      // Freed memory is handed back at once in a sanitizer build, so its peak
      // is what the program holds.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ScopedHostileEnv asanOptions("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=8");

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
         copyHostileInput(c, folder);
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
