// Canvas frames on a real GL context (SDL's offscreen driver with Mesa), read
// back from the back buffer: profile fills, bitmap frames, shared fonts, the
// cursor drawn last and tooltips on an injected clock.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
   const int kRenderW = 160, kRenderH = 120;

   U32 gRealNow = 0;
   U32 realClock()
   {
      return gRealNow;
   }

   ColorI renderPixel(S32 x, S32 y) { return offscreen::pixelAt(x, y, kRenderH); }

   bool renderNear(const ColorI& a, const ColorI& b, int tolerance = 6)
   {
      return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
             std::abs(a.blue - b.blue) <= tolerance;
   }

   const ColorI kSeparator(255, 0, 255, 255);
   ColorI ninePieceColour(U32 k)
   {
      return ColorI(U8(20 + 25 * k), U8(200 - 20 * k), U8(60 + 10 * k), 255);
   }

   // Three rows of three pieces (3, 4, 3 wide and high). Rows are found down
   // column 0, so the pieces of a row start at x 0; a separator line lies
   // above each row and a separator column between pieces: 12 x 14.
   void writeNinePieceFrame(const std::string& path)
   {
      const int xs[3] = {0, 4, 9};
      const int ys[3] = {1, 5, 10};
      const int sizes[3] = {3, 4, 3};
      offscreen::writePng(path, 12, 14, [&](U32 x, U32 y) {
         int col = -1, row = -1;
         for (int i = 0; i < 3; i++)
         {
            if (int(x) >= xs[i] && int(x) < xs[i] + sizes[i])
               col = i;
            if (int(y) >= ys[i] && int(y) < ys[i] + sizes[i])
               row = i;
         }
         return (col < 0 || row < 0) ? kSeparator : ninePieceColour(U32(row * 3 + col));
      });
   }

   // Rows of 3, 2 and 3 pieces (3 x 3 each): an eight-piece frame. 11 x 13.
   void writeEightPieceFrame(const std::string& path)
   {
      offscreen::writePng(path, 11, 13, [&](U32 x, U32 y) {
         int row = (y % 4 == 0) ? -1 : int(y / 4);
         if (row < 0 || row > 2)
            return kSeparator;
         const int cols = row == 1 ? 2 : 3;
         const int col = (x % 4 == 3) ? -1 : int(x / 4);
         if (col < 0 || col >= cols)
            return kSeparator;
         return ninePieceColour(U32(row == 0 ? col : row == 1 ? 3 + col : 5 + col));
      });
   }

   // Draws a text with the profile's justification.
   class TextProbe : public GuiControl
   {
   public:
      void onRender(Point2I offset, const RectI& updateRect) override
      {
         // Text takes the modulation colour, as every text control sets it.
         const ColorI& c = mProfile->mFontColors[GuiControlProfile::FontColor];
         qgl::setModulationColor(ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f));
         drawAlignedText(offset, mExtent, "WWW");
         GuiControl::onRender(offset, updateRect);
      }
   };

   // Columns of [x0, x1) with any lit pixel in rows [y0, y1).
   std::vector<S32> litColumns(S32 x0, S32 x1, S32 y0, S32 y1)
   {
      std::vector<S32> columns;
      for (S32 x = x0; x < x1; x++)
         for (S32 y = y0; y < y1; y++)
            if (renderPixel(x, y).red > 128)
            {
               columns.push_back(x);
               break;
            }
      return columns;
   }

   class GuiRenderTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         Sim::startSim();
         offscreen::startTextures();
         resources = new simtest::ScopedResourceManager;
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         Platform::makeDirectories("game/cache/");
         writeNinePieceFrame("game/frame.png");
         writeEightPieceFrame("game/frame8.png");
         offscreen::writePng("game/arrow.png", 4, 4, [](U32, U32) { return ColorI(0, 255, 0, 255); });
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
         GuiCanvas::setClockSources(nullptr, realClock);
         gRealNow = 1000;

         Con::evalString("new GuiControlProfile(GuiDefaultProfile) { modal = true; fontType = \"Arial\"; fontSize = 14; };"
                         "new GuiControlProfile(RedProfile) { opaque = true; fillColor = \"255 0 0 255\"; };"
                         "new GuiControlProfile(FrameProfile) { border = -2; bitmap = \"game/frame\"; };"
                         "new GuiControlProfile(TipProfile) { fillColor = \"0 0 255 255\"; borderColor = \"255 255 255 255\";"
                         "   fontColor = \"255 255 0 255\"; };"
                         "new GuiCursor(Arrow) { bitmapName = \"game/arrow\"; hotSpot = \"1 1\"; };");
         canvas = new GuiCanvas();
         ASSERT_TRUE(canvas->addToSim("Canvas"));
         gCanvas = canvas;
      }
      void TearDown() override
      {
         GuiCanvas::setClockSources(nullptr, nullptr);
         offscreen::disposeCanvas();
         if (Sim::isStarted())
            Sim::stopSim();
         delete resources;
         offscreen::stopTextures();
      }

      GuiControl* control(const char* profile, RectI bounds)
      {
         GuiControl* c = new GuiControl();
         c->mPosition = bounds.point;
         c->mExtent = bounds.extent;
         c->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject(profile));
         EXPECT_TRUE(c->addToSim());
         return c;
      }
      GuiControlProfile* profile(const char* name)
      {
         return dynamic_cast<GuiControlProfile*>(Sim::findObject(name));
      }
      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }
      void moveTo(S32 x, S32 y)
      {
         MouseMoveEventData m;
         m.x = x;
         m.y = y;
         canvas->dispatchMouseMove(&m);
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kRenderW, kRenderH};
      simtest::ScopedResourceManager* resources = nullptr;
      GuiCanvas* canvas = nullptr;
   };
}

TEST_F(GuiRenderTest, OpaqueProfileFillsItsControlAndTheCursorComesLast)
{
   GuiControl* content = control("GuiDefaultProfile", RectI(0, 0, 10, 10));
   GuiControl* red = control("RedProfile", RectI(10, 10, 40, 30));
   content->addObject(red);
   canvas->setContent(content);
   // The content layer always covers the window.
   EXPECT_EQ(content->mExtent, Point2I(kRenderW, kRenderH));

   canvas->setCursorShown(false);
   frame();
   EXPECT_TRUE(renderNear(renderPixel(10, 10), ColorI(255, 0, 0))) << offscreen::rgbText(renderPixel(10, 10));
   EXPECT_TRUE(renderNear(renderPixel(49, 39), ColorI(255, 0, 0)));
   EXPECT_TRUE(renderNear(renderPixel(50, 40), ColorI(0, 0, 0)));
   EXPECT_TRUE(renderNear(renderPixel(9, 9), ColorI(0, 0, 0)));

   // A cursor bitmap over the red control: drawn after every layer, placed
   // by its hot spot.
   canvas->setCursorShown(true);
   canvas->setCursor(dynamic_cast<GuiCursor*>(Sim::findObject("Arrow")));
   moveTo(21, 21);
   frame();
   EXPECT_TRUE(renderNear(renderPixel(20, 20), ColorI(0, 255, 0))) << offscreen::rgbText(renderPixel(20, 20));
   EXPECT_TRUE(renderNear(renderPixel(23, 23), ColorI(0, 255, 0)));
   EXPECT_TRUE(renderNear(renderPixel(24, 24), ColorI(255, 0, 0)));

   // No cursor at all: a 2 x 2 red square at the cursor position.
   canvas->setCursor(nullptr);
   moveTo(100, 100);
   frame();
   EXPECT_TRUE(renderNear(renderPixel(100, 100), ColorI(255, 0, 0)));
   EXPECT_TRUE(renderNear(renderPixel(101, 101), ColorI(255, 0, 0)));
   EXPECT_TRUE(renderNear(renderPixel(102, 102), ColorI(0, 0, 0)));
}

TEST_F(GuiRenderTest, NinePieceFrameIsCutAndDrawnAtItsCorners)
{
   GuiControl* content = control("GuiDefaultProfile", RectI(0, 0, kRenderW, kRenderH));
   GuiControl* framed = control("FrameProfile", RectI(20, 20, 60, 40));
   content->addObject(framed);
   canvas->setContent(content);
   canvas->setCursorShown(false);

   GuiControlProfile* p = profile("FrameProfile");
   ASSERT_TRUE(p->mTexture);
   ASSERT_NE(p->mTexture.getBitmap(), nullptr);
  ASSERT_EQ(p->mBitmapArray.size(), 9u);
   EXPECT_EQ(p->mBitmapArray[0], RectI(0, 1, 3, 3));
   EXPECT_EQ(p->mBitmapArray[4], RectI(4, 5, 4, 4));
   EXPECT_EQ(p->mBitmapArray[8], RectI(9, 10, 3, 3));

   frame();
   struct Probe
   {
      S32 x, y;
      U32 piece;
   } probes[] = {
      {20, 20, 0}, {22, 22, 0},   // top-left corner at the control's corner
      {79, 20, 2}, {77, 22, 2},   // top-right ends at the right edge
      {20, 59, 6}, {22, 57, 6},   // bottom-left
      {79, 59, 8}, {77, 57, 8},   // bottom-right
      {50, 21, 1},                // top edge, stretched
      {21, 40, 3},                // left edge
      {78, 40, 5},                // right edge
      {50, 58, 7},                // bottom edge
      {50, 40, 4},                // centre
   };
   for (const Probe& probe : probes)
      EXPECT_TRUE(renderNear(renderPixel(probe.x, probe.y), ninePieceColour(probe.piece), 10))
         << probe.x << "," << probe.y << " got " << offscreen::rgbText(renderPixel(probe.x, probe.y)) << " want piece "
         << probe.piece;
   // Outside the control nothing is drawn.
   EXPECT_TRUE(renderNear(renderPixel(19, 19), ColorI(0, 0, 0)));
   EXPECT_TRUE(renderNear(renderPixel(80, 60), ColorI(0, 0, 0)));
}

TEST_F(GuiRenderTest, EightPiecesMakeAnEightPieceFrameButNoNinePieceOne)
{
   Con::evalString("new GuiControlProfile(EightProfile) { border = -1; bitmap = \"game/frame8\"; };"
                   "new GuiControlProfile(EightAsNine) { border = -2; bitmap = \"game/frame8\"; };");
   GuiControl* content = control("GuiDefaultProfile", RectI(0, 0, kRenderW, kRenderH));
   GuiControl* eight = control("EightProfile", RectI(10, 10, 40, 30));
   GuiControl* nine = control("EightAsNine", RectI(90, 10, 40, 30));
   content->addObject(eight);
   content->addObject(nine);
   canvas->setContent(content);
   canvas->setCursorShown(false);
   ASSERT_EQ(profile("EightProfile")->mBitmapArray.size(), 8u);
   EXPECT_EQ(profile("EightProfile")->mBitmapArray[4], RectI(4, 5, 3, 3));
   ASSERT_EQ(profile("EightAsNine")->mBitmapArray.size(), 8u);

   frame();
   EXPECT_TRUE(renderNear(renderPixel(10, 10), ninePieceColour(0), 10)) << offscreen::rgbText(renderPixel(10, 10));
   EXPECT_TRUE(renderNear(renderPixel(49, 10), ninePieceColour(2), 10));
   EXPECT_TRUE(renderNear(renderPixel(11, 25), ninePieceColour(3), 10));   // left edge
   EXPECT_TRUE(renderNear(renderPixel(48, 25), ninePieceColour(4), 10));   // right edge
   EXPECT_TRUE(renderNear(renderPixel(49, 39), ninePieceColour(7), 10));
   EXPECT_TRUE(renderNear(renderPixel(30, 25), ColorI(0, 0, 0)));      // the inside is left alone
   // Too few pieces for a nine-piece frame: nothing at all.
   for (S32 x : {90, 110, 129})
      for (S32 y : {10, 25, 39})
         EXPECT_TRUE(renderNear(renderPixel(x, y), ColorI(0, 0, 0))) << x << "," << y;
}

TEST_F(GuiRenderTest, ControlsSharingAProfileLoadItsFontOnce)
{
   Con::evalString("new GuiControlProfile(TextProfile) { fontType = \"Arial\"; fontSize = 15; };");
   GuiControlProfile* text = profile("TextProfile");
   ASSERT_NE(text, nullptr);
   GuiControl* screen = control("GuiDefaultProfile", RectI(0, 0, kRenderW, kRenderH));
   screen->addObject(control("TextProfile", RectI(0, 0, 50, 20)));
   screen->addObject(control("TextProfile", RectI(0, 30, 50, 20)));

   // The default profile is in use already: only the shared one loads.
   canvas->setContent(control("GuiDefaultProfile", RectI(0, 0, kRenderW, kRenderH)));
   U32 loads = GuiControlProfile::smFontLoads;
   canvas->pushDialog(screen, 1);
   EXPECT_EQ(GuiControlProfile::smFontLoads - loads, 1u);
   EXPECT_EQ(text->getRefCount(), 2);
   ASSERT_NE(text->getFont(), nullptr);

   // Both asleep: the font goes; the frame profile's cut array would stay.
   canvas->popDialog(screen);
   EXPECT_EQ(text->getRefCount(), 0);
   EXPECT_EQ(text->getFont(), nullptr);

   // A profile field assignment counts a reference on its own.
   Con::evalString("new GuiControl(Lonely) { Profile = TextProfile; };");
   EXPECT_EQ(text->getRefCount(), 1);
   EXPECT_NE(text->getFont(), nullptr);

   // The bitmap array survives the last reference.
   GuiControl* framed = control("FrameProfile", RectI(0, 0, 30, 30));
   canvas->setContent(framed);
   EXPECT_EQ(profile("FrameProfile")->mBitmapArray.size(), 9u);
   canvas->popDialog(framed);
   EXPECT_EQ(profile("FrameProfile")->getRefCount(), 0);
   EXPECT_EQ(profile("FrameProfile")->mBitmapArray.size(), 9u);
}

TEST_F(GuiRenderTest, TooltipShowsAfterHoverTimeClampedIntoTheWindow)
{
   GuiControl* content = control("GuiDefaultProfile", RectI(0, 0, kRenderW, kRenderH));
   GuiControl* tipped = control("GuiDefaultProfile", RectI(100, 40, 60, 40));
   tipped->mTooltipProfile = profile("TipProfile");
   tipped->mTooltipProfile->incRef();
   tipped->mTooltip = gStringTable->intern("Hello");
   tipped->mHoverTime = 200;
   // "other" has a profile of its own, so only it and its tooltip hold it.
   Con::evalString("new GuiControlProfile(OwnProfile) { fillColor = \"0 255 0 255\"; };");
   GuiControl* other = control("OwnProfile", RectI(0, 40, 60, 40));
   other->mTooltip = gStringTable->intern("Other");
   other->mHoverTime = 200;
   content->addObject(tipped);
   content->addObject(other);
   canvas->setContent(content);
   canvas->setCursorShown(false);

   moveTo(150, 60);
   ASSERT_EQ(canvas->getMouseControl(), tipped);
   gRealNow = 5000;
   frame();   // the hover starts
   EXPECT_FALSE(canvas->isTooltipShown());
   gRealNow = 5199;
   frame();
   EXPECT_FALSE(canvas->isTooltipShown());
   gRealNow = 5200;
   frame();
   ASSERT_TRUE(canvas->isTooltipShown());

   GFont* font = tipped->mTooltipProfile->getFont();
   ASSERT_NE(font, nullptr);
   // (the text as the string table keeps it, which may be another spelling)
   S32 w = S32(font->measure(reinterpret_cast<const UTF8*>(tipped->mTooltip)));
   S32 boxLeft = kRenderW - w - 13;   // clamped: the box would pass the right edge
   EXPECT_TRUE(renderNear(renderPixel(boxLeft + 1, 61), ColorI(0, 0, 255)))
      << offscreen::rgbText(renderPixel(boxLeft + 1, 61));
   EXPECT_TRUE(renderNear(renderPixel(boxLeft, 60), ColorI(255, 255, 255)));   // the outline
   EXPECT_FALSE(renderNear(renderPixel(boxLeft - 1, 61), ColorI(0, 0, 255)));
   EXPECT_TRUE(renderNear(renderPixel(boxLeft + w + 9, 61), ColorI(0, 0, 0)));

   // It stays anchored where it first showed.
   moveTo(140, 70);
   gRealNow = 5300;
   frame();
   EXPECT_EQ(canvas->getHoverPosition(), Point2I(150, 60));

   // Onto another control within the hover time: its tooltip shows in the
   // next frame, and its own tooltip profile is its profile, counted.
   moveTo(10, 60);
   gRealNow = 5310;
   frame();
   EXPECT_FALSE(canvas->isTooltipShown());
   gRealNow = 5320;
   frame();
   EXPECT_TRUE(canvas->isTooltipShown());
   GuiControlProfile* own = profile("OwnProfile");
   EXPECT_EQ(other->mTooltipProfile, own);
   EXPECT_EQ(own->getRefCount(), 2);

   // The control takes another profile: the tooltip still holds its own
   // reference, so the font it draws with stays loaded.
   other->setProfile(profile("RedProfile"));
   EXPECT_EQ(own->getRefCount(), 1);
   ASSERT_NE(own->getFont(), nullptr);
   gRealNow = 5330;
   frame();
   EXPECT_TRUE(canvas->isTooltipShown());
}

TEST_F(GuiRenderTest, EveryFrameKeepsTheLayersAtWindowSize)
{
   GuiControl* content = control("RedProfile", RectI(5, 5, 10, 10));
   content->mMinExtent.set(kRenderW + 40, kRenderH);
   canvas->setContent(content);
   frame();
   // Too large for the window by its minimum: resized (and clamped) again
   // every frame, and the whole window is drawn.
   EXPECT_EQ(content->mExtent, Point2I(kRenderW + 40, kRenderH));
   EXPECT_TRUE(renderNear(renderPixel(kRenderW - 1, kRenderH - 1), ColorI(255, 0, 0)));
   EXPECT_EQ(canvas->getUpdateRect(1), RectI(0, 0, kRenderW, kRenderH));

   // With no size to draw into the frame stops early.
   Platform::storeWindowExtent(0, 0);
   U32 frames = canvas->frameCount();
   canvas->drawFrame(false, false);
   EXPECT_EQ(canvas->frameCount(), frames);
   Platform::storeWindowExtent(kRenderW, kRenderH);
}

TEST_F(GuiRenderTest, AlignedTextFollowsJustifyUnlessItIsWiderThanItsBox)
{
   Con::evalString("new GuiControlProfile(RightText) { fontType = \"Arial\"; fontSize = 14; justify = \"right\";"
                   "   fontColor = \"255 255 0 255\"; };");
   GuiControl* content = control("GuiDefaultProfile", RectI(0, 0, kRenderW, kRenderH));
   GuiControl* wide = new TextProbe();
   GuiControl* narrow = new TextProbe();
   for (auto [c, r] : {std::pair{wide, RectI(10, 10, 140, 30)}, std::pair{narrow, RectI(10, 60, 12, 30)}})
   {
      c->mPosition = r.point;
      c->mExtent = r.extent;
      c->mProfile = profile("RightText");
      ASSERT_TRUE(c->addToSim());
      content->addObject(c);
   }
   canvas->setContent(content);
   canvas->setCursorShown(false);
   frame();

   // Right: the text ends at the box's right edge, nothing in its left half.
   std::vector<S32> cols = litColumns(10, 150, 10, 40);
   ASSERT_FALSE(cols.empty());
   EXPECT_GE(cols.back(), 150 - 4);
   EXPECT_GT(cols.front(), 80);

   // Wider than the box: from the box's left edge whatever justify says.
   cols = litColumns(10, 22, 60, 90);
   ASSERT_FALSE(cols.empty());
   EXPECT_LE(cols.front(), 12);
   EXPECT_TRUE(litColumns(0, 10, 60, 90).empty());
}
