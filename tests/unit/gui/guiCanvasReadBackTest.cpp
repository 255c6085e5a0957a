// A screen as a game builds it: profiles and controls executed first, then
// the window opened with createCanvas. Read back from the real window, on
// SDL's offscreen driver and on the shared Xvfb (when DISPLAY names one):
// the early screen draws the same picture as one built after the window
// (its bitmap and text are there), an open drop-down leaves the screen
// behind it visible, and screenShot writes what was drawn.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "testUtil.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   const U32 kReadBackW = 640, kReadBackH = 480;

   // The window's pixels as drawn (back buffer, before any swap), top row
   // first, RGB.
   std::vector<U8> readBack()
   {
      std::vector<U8> rows(size_t(kReadBackW) * kReadBackH * 3), out(rows.size());
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, GLsizei(kReadBackW), GLsizei(kReadBackH), GL_RGB, GL_UNSIGNED_BYTE, rows.data());
      for (U32 y = 0; y < kReadBackH; y++)
         std::copy_n(rows.begin() + std::ptrdiff_t((kReadBackH - 1 - y) * kReadBackW * 3), kReadBackW * 3,
                     out.begin() + std::ptrdiff_t(y * kReadBackW * 3));
      return out;
   }

   ColorI at(const std::vector<U8>& frame, U32 x, U32 y)
   {
      const U8* p = &frame[(size_t(y) * kReadBackW + x) * 3];
      return ColorI(p[0], p[1], p[2], 255);
   }

   // Whitish pixels of the box (the texts are white on dark blue or red):
   // the glyphs drawn.
   int lightPixels(const std::vector<U8>& frame, RectI box)
   {
      int count = 0;
      for (S32 y = box.point.y; y < box.point.y + box.extent.y; y++)
         for (S32 x = box.point.x; x < box.point.x + box.extent.x; x++)
         {
            const ColorI c = at(frame, U32(x), U32(y));
            count += c.red > 128 && c.green > 128;
         }
      return count;
   }

   int pixelsOf(const std::vector<U8>& frame, RectI box, const ColorI& color)
   {
      int count = 0;
      for (S32 y = box.point.y; y < box.point.y + box.extent.y; y++)
         for (S32 x = box.point.x; x < box.point.x + box.extent.x; x++)
         {
            const ColorI c = at(frame, U32(x), U32(y));
            count += c.red == color.red && c.green == color.green && c.blue == color.blue;
         }
      return count;
   }

   std::string colorText(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }

   // A screen of a dark backdrop, a green picture with a white mark, a text
   // and a drop-down whose profile is opaque red.
   std::string screenScript(const char* name)
   {
      const std::string n = name;
      return "new GuiControl(" + n + ") { profile = DarkProfile; Extent = \"640 480\";"
             "   new GuiBitmapCtrl(" + n + "Pic) { Position = \"20 20\"; Extent = \"64 64\"; bitmap = \"game/pic\"; };"
             "   new GuiTextCtrl(" + n + "Text) { Position = \"20 100\"; Extent = \"200 30\"; text = \"HELLO\"; };"
             "   new GuiPopUpMenuCtrl(" + n + "Menu) { profile = MenuProfile; Position = \"300 20\"; Extent = \"120 24\"; };"
             "};" + n + "Menu.add(\"first\", 1); " + n + "Menu.add(\"second\", 2);";
   }

   class CanvasReadBackTest : public ::testing::TestWithParam<const char*>
   {
   protected:
      void SetUp() override
      {
         const std::string driver = GetParam();
         if (driver == "x11")
         {
            const char* display = std::getenv("DISPLAY");
            if (!display || !*display)
               GTEST_SKIP() << "no X server (the test command starts one)";
         }
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         for (const char* name : {"SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"})
         {
            const char* old = std::getenv(name);
            savedEnv.push_back({name, old ? old : "", old != nullptr});
         }
         setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
         setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
         Sim::startSim();
         renderingAllowed = true;
         TextureManager::create();
         resources = new simtest::ScopedResourceManager;
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         Platform::makeDirectories("game/cache/");
         offscreen::writePng("game/pic.png", 16, 16, [](U32 x, U32 y) {
            return (x >= 6 && x < 10 && y >= 6 && y < 10) ? ColorI(255, 255, 255, 255) : ColorI(0, 200, 0, 255);
         });
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
         opened = true;
      }
      void TearDown() override
      {
         if (!opened)
            return;
         offscreen::closeCanvas();
         if (Sim::isStarted())
            Sim::stopSim();
         delete resources;
         if (TextureManager::isCreated())
         {
            TextureManager::preDestroy();
            TextureManager::destroy();
         }
         SDL_QuitSubSystem(SDL_INIT_VIDEO);
         for (const SavedEnv& e : savedEnv)
            e.had ? setenv(e.name, e.value.c_str(), 1) : unsetenv(e.name);
      }

      std::vector<U8> drawn()
      {
         gCanvas->reset();
         gCanvas->drawFrame(false, false);
         return readBack();
      }

      struct SavedEnv
      {
         const char* name;
         std::string value;
         bool had;
      };
      std::vector<SavedEnv> savedEnv;
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager* resources = nullptr;
      bool opened = false;
   };
}

TEST_P(CanvasReadBackTest, ScreenBuiltBeforeTheWindowDrawsItsBitmapAndText)
{
   // Profiles and a whole screen first: their font and bitmap are loaded
   // while no GL exists.
   Con::evalString("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 24; modal = true;"
                   "   fontColor = \"255 255 255 255\"; fontColorNA = \"255 255 255 255\"; };"
                   "new GuiControlProfile(DarkProfile : GuiDefaultProfile) { opaque = true; fillColor = \"0 0 90 255\"; };"
                   "new GuiControlProfile(MenuProfile : GuiDefaultProfile) { opaque = true; border = 1;"
                   "   fillColor = \"200 0 0 255\"; fillColorHL = \"200 0 0 255\"; fillColorNA = \"200 0 0 255\"; };");
   Con::evalString(screenScript("EarlyScreen").c_str());
   EXPECT_TRUE(TextureManager::hasWaitingTextures());

   ASSERT_EQ(offscreen::createWindowedCanvas("Read back"), "1");
   ASSERT_NE(gCanvas, nullptr);
   EXPECT_FALSE(TextureManager::hasWaitingTextures());
   Con::evalString("Canvas.setContent(EarlyScreen);");
   const std::vector<U8> early = drawn();

   // The picture (its white mark in the middle) and the text.
   EXPECT_EQ(colorText(at(early, 30, 30)), "0 200 0");
   EXPECT_EQ(colorText(at(early, 52, 52)), "255 255 255");
   EXPECT_GT(lightPixels(early, RectI(20, 100, 200, 30)), 40) << "no glyphs drawn";
   EXPECT_EQ(colorText(at(early, 600, 400)), "0 0 90");

   // The same screen built with the window open draws the same picture.
   Con::evalString(screenScript("LateScreen").c_str());
   Con::evalString("Canvas.setContent(LateScreen);");
   const std::vector<U8> late = drawn();
   size_t differing = 0;
   for (size_t i = 0; i < early.size(); i++)
      differing += early[i] != late[i];
   EXPECT_EQ(differing, 0u);

   // An open drop-down with an opaque profile: its list shows, the screen
   // around it stays as it was.
   Con::evalString("LateScreenMenu.forceOnAction();");
   const std::vector<U8> open = drawn();
   EXPECT_EQ(colorText(at(open, 30, 30)), "0 200 0");
   EXPECT_EQ(colorText(at(open, 600, 400)), "0 0 90");
   EXPECT_GT(lightPixels(open, RectI(20, 100, 200, 30)), 40);
   // The list below the drop-down: its red fill and its white texts.
   const RectI list(300, 45, 120, 40);
   EXPECT_GT(pixelsOf(open, list, ColorI(200, 0, 0, 255)), 1000);
   EXPECT_GT(lightPixels(open, list), 40);
   EXPECT_EQ(pixelsOf(late, list, ColorI(200, 0, 0, 255)), 0);

   // screenShot writes exactly what was drawn.
   gCanvas->drawFrame(false, true);   // presented, as the main loop does
   Con::evalString("screenShot(\"shot.png\", \"PNG\");");
   const std::vector<U8> expected = drawn();
   FileStream file;
   ASSERT_TRUE(file.openPath("shot.png", File::Read));
   GBitmap shot;
   ASSERT_TRUE(shot.readPng(file));
   ASSERT_EQ(shot.width, kReadBackW);
   ASSERT_EQ(shot.height, kReadBackH);
   size_t mismatched = 0;
   for (U32 y = 0; y < kReadBackH; y++)
      for (U32 x = 0; x < kReadBackW; x++)
      {
         ColorI c;
         shot.getPixelColor(x, y, c);
         const ColorI e = at(expected, x, y);
         mismatched += c.red != e.red || c.green != e.green || c.blue != e.blue;
      }
   EXPECT_EQ(mismatched, 0u);
   // Into a folder named as the game's own ('/' first): the same file for
   // the writer and the finders.
   Con::evalString("screenShot(\"/shots/shot.png\", \"PNG\");");
   EXPECT_TRUE(std::filesystem::exists("shots/shot.png"));
   EXPECT_EQ(std::string(Con::evalString("return isFile(\"/shots/shot.png\");")), "1");
   EXPECT_EQ(std::string(Con::evalString("return findFirstFile(\"/shots/*.png\");")), "shots/shot.png");
   Con::evalString("LateScreenMenu.forceClose();");
}

INSTANTIATE_TEST_SUITE_P(Drivers, CanvasReadBackTest, ::testing::Values("offscreen", "x11"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
