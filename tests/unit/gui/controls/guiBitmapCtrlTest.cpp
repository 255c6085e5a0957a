// Bitmap, bitmap-border and background controls on screen, and the small
// script-notify and tick controls.
#include "controlsFixture.h"

#include "core/iTickable.h"
#include "gui/controls/guiBackgroundCtrl.h"
#include "gui/controls/guiBitmapBorderCtrl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/game/guiChunkedBitmapCtrl.h"
#include "gui/controls/guiIconButtonCtrl.h"
#include "gui/shiny/guiTickCtrl.h"
#include "gui/utility/guiScriptNotifyCtrl.h"
#include "unit/core/resourceFixture.h"

#include "qgl/qglDraw.h"

using namespace ctltest;

namespace
{
   class BitmapCtrlTest : public ControlsTest
   {
   protected:
      // Rows of a tile start where a red column meets the grey tile body.
      int tileStartsInRow(int y, int from, int to)
      {
         // The red column is one pixel wide, so the red pixels in [from, to) equal the tiles that
         // begin there. A tile whose first column lies left of the range is not counted, even if
         // the rest of it shows.
         int starts = 0;
         for (int x = from; x < to; x++)
            if (near(pixelAt(x, y), ColorI(255, 0, 0), 40))
               starts++;
         return starts;
      }
   };

   // A w x h tile: a red first column, grey elsewhere.
   void writeTile(const std::string& path, U32 w, U32 h)
   {
      writePng(path, w, h, [](U32 x, U32) { return x == 0 ? ColorI(255, 0, 0) : ColorI(90, 90, 90); });
   }
}

TEST_F(BitmapCtrlTest, TilesCoverTheControl)
{
   writeTile("game/tile32.png", 32, 32);
   writeTile("game/tile64.png", 64, 32);
   gResourceManager->setModPaths("game");
   // setValue adds half the tile (16), so 15 gives the start offset 31:
   // the first tile begins 31 pixels left of the control.
   GuiBitmapCtrl* wide = add<GuiBitmapCtrl>(RectI(0, 0, 100, 40), "bitmap = \"game/tile32\"; wrap = true;");
   simtest::callMethod(wide, "setValue", {"15", "15"});
   EXPECT_EQ(wide->getWrapOffset(), Point2I(31, 31));
   GuiBitmapCtrl* narrow = add<GuiBitmapCtrl>(RectI(0, 50, 64, 40), "bitmap = \"game/tile32\"; wrap = true;");
   simtest::callMethod(narrow, "setValue", {"15", "15"});
   frame();
   // Over 100 pixels five tiles: at -31 (its last column at 0), 1, 33, 65
   // and 97 (covering 97..99). Over 64 pixels three: -31, 1, 33.
   EXPECT_TRUE(near(pixelAt(0, 10), ColorI(90, 90, 90), 20)) << text(pixelAt(0, 10));
   for (int x : {1, 33, 65, 97})
      EXPECT_TRUE(near(pixelAt(x, 10), ColorI(255, 0, 0), 40)) << x << ": " << text(pixelAt(x, 10));
   // Four, not five: the tile at -31 covers column 0, but its red column is outside the control.
   EXPECT_EQ(tileStartsInRow(10, 0, 100), 4);
   EXPECT_TRUE(near(pixelAt(99, 10), ColorI(90, 90, 90), 20)) << text(pixelAt(99, 10));
   EXPECT_TRUE(near(pixelAt(100, 10), ColorI(0, 0, 0)));   // cut by the clip rectangle
   // Row 60 runs through the narrow control, which starts at y = 50. Its tiles at 1 and 33 begin
   // inside it, and the one at 33 reaches past the right edge.
   EXPECT_EQ(tileStartsInRow(60, 0, 64), 2);
   EXPECT_TRUE(near(pixelAt(63, 60), ColorI(90, 90, 90), 20)) << text(pixelAt(63, 60));

   // setValue (0, 0): half a tile up and to the left.
   simtest::callMethod(wide, "setValue", {"0", "0"});
   EXPECT_EQ(wide->getWrapOffset(), Point2I(16, 16));
   frame();
   EXPECT_TRUE(near(pixelAt(16, 10), ColorI(255, 0, 0), 40)) << text(pixelAt(16, 10));
   // With offset 16 the tiles lie at -16, 16, 48 and 80, so three red columns show.
   EXPECT_EQ(tileStartsInRow(10, 0, 100), 3);

   // A 64 by 32 bitmap: setValue (0, 0) stores 32 16.
   GuiBitmapCtrl* other = add<GuiBitmapCtrl>(RectI(120, 0, 40, 40), "bitmap = \"game/tile64\";");
   // Wrap is off here; the offset is worked out and stored all the same, from each side of the
   // bitmap separately.
   simtest::callMethod(other, "setValue", {"0", "0"});
   EXPECT_EQ(other->getWrapOffset(), Point2I(32, 16));
}

namespace
{
   // The whole test window, bottom row first.
   std::vector<U8> readWindow()
   {
      // Four bytes a pixel keep each row a multiple of four bytes long, so GL's default pack
      // alignment adds no padding and a pixel can be found by plain arithmetic.
      std::vector<U8> pixels(size_t(W) * size_t(windowHeight()) * 4);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, W, windowHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      return pixels;
   }

   // The pixels of a rectangle (top-down) that differ between two reads.
   int differing(const std::vector<U8>& a, const std::vector<U8>& b, const RectI& area)
   {
      // The area must lie inside the window, since the index is not checked; the caller clips it
      // first.
      int count = 0;
      for (S32 y = area.point.y; y < area.point.y + area.extent.y; y++)
         for (S32 x = area.point.x; x < area.point.x + area.extent.x; x++)
         {
            // Turns a top-down row into GL's bottom-up one. In a window 120 high, pixel (5, 10) is
            // in row 109, so its bytes start at (109 * 200 + 5) * 4 = 87220.
            const size_t at = (size_t(windowHeight() - 1 - y) * size_t(W) + size_t(x)) * 4;
            if (a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2])
               count++;
         }
      return count;
   }

   // Runs a test body as a driver that takes textures of any size and as
   // one that takes only powers of two.
   template <class Body>
   void withEitherDriver(Body body)
   {
      // The capability flag alone is switched; the driver underneath stays the same. A failed
      // ASSERT inside body just leaves the lambda, so the other pass still runs and the old value
      // is put back.
      const bool had = gGLCaps.textureNonPowerOfTwo;
      for (bool anySize : {true, false})
      {
         SCOPED_TRACE(anySize ? "textures of any size" : "power-of-two textures only");
         gGLCaps.textureNonPowerOfTwo = anySize;
         body();
      }
      gGLCaps.textureNonPowerOfTwo = had;
   }

   // Every texel its own opaque colour.
   void writePattern(const std::string& path, U32 w, U32 h)
   {
      // The channels wrap at 256 in bigger bitmaps: x = 5 gives red 290, stored as 34.
      // Neighbouring texels still differ, so a tile shifted by one texel shows up in the
      // comparison.
      writePng(path, w, h, [](U32 x, U32 y) { return ColorI(U8(40 + 50 * x), U8(30 + 40 * y), U8(200 - 20 * (x + y))); });
   }

   // Counts the draw calls GL is given, and the quads drawn from arrays.
   struct DrawCallCounter
   {
      // The counts are static because GL entries are plain function pointers with no object to
      // reach. One counter may therefore live at a time.
      static inline int calls = 0;
      static inline long arrayQuads = 0;
      static void begin(GLenum mode)
      {
         calls++;
         // Forwards through lib, the driver's own function, so the picture is unchanged. Going
         // through call would land in this hook again and never end.
         reinterpret_cast<GLFN_glBegin>(gGLEntries[GLE_glBegin].lib)(mode);
      }
      static void drawArrays(GLenum mode, GLint first, GLsizei count)
      {
         calls++;
         // Assumes four vertices to a quad and doesn't look at the mode. Quads sent between
         // glBegin and glEnd add to calls but not to this count.
         arrayQuads += count / 4;
         reinterpret_cast<GLFN_glDrawArrays>(gGLEntries[GLE_glDrawArrays].lib)(mode, first, count);
      }
      DrawCallCounter()
      {
         calls = 0;
         arrayQuads = 0;
         gGLEntries[GLE_glBegin].call = reinterpret_cast<GLGenericFunction>(&begin);
         gGLEntries[GLE_glDrawArrays].call = reinterpret_cast<GLGenericFunction>(&drawArrays);
      }
      ~DrawCallCounter()
      {
         // The entries go back to the driver's functions, not to whatever call held before the
         // counter was built.
         gGLEntries[GLE_glBegin].call = gGLEntries[GLE_glBegin].lib;
         gGLEntries[GLE_glDrawArrays].call = gGLEntries[GLE_glDrawArrays].lib;
      }
   };
}

// Wrapped and tiled bitmaps draw the very pixels of drawing every tile
// alone, whatever the tile size, the start offset and the clipping, on a
// driver that takes textures of any size and on one that does not.
TEST_F(BitmapCtrlTest, TiledBitmapsDrawThePixelsOfEveryTileDrawnAlone)
{
   writePattern("game/p1.png", 1, 1);
   writePattern("game/p4.png", 4, 4);
   writePattern("game/p35.png", 3, 5);
   writePattern("game/p33.png", 3, 3);
   writePattern("game/p71.png", 7, 1);
   writePattern("game/p31.png", 3, 1);
   writePattern("game/p32.png", 32, 32);
   // Wider than 256 pixels, so the chunked control has to join two chunk columns, the second 300 -
   // 256 = 44 pixels wide.
   writePattern("game/p300.png", 300, 20);
   gResourceManager->setModPaths("game");
   struct Case
   {
      const char* what;
      const char* bitmap;
      bool chunked;
      RectI bounds;
      S32 offsetX, offsetY;   // setValue
   };
   // The bounds either fit the window or stick out of it, which puts the cut at different places
   // within a tile. The last two numbers are used by the wrapped cases; the chunked ones have no
   // start offset and ignore them.
   const Case cases[] = {
      {"4 x 4 over the window", "game/p4", false, RectI(0, 0, 200, 120), -2, -2},
      {"4 x 4 offset, cut at the window's edges", "game/p4", false, RectI(-7, -5, 300, 200), 1, 3},
      {"1 x 1", "game/p1", false, RectI(3, 4, 150, 100), 0, 0},
      {"3 x 5 (a padded texture)", "game/p35", false, RectI(5, 7, 120, 90), 7, 2},
      {"3 x 3 over the window", "game/p33", false, RectI(0, 0, 200, 120), 0, 0},
      {"3 x 3 offset and cut", "game/p33", false, RectI(-5, -4, 190, 200), 11, -7},
      {"7 x 1 offset", "game/p71", false, RectI(2, 3, 180, 100), 5, 1},
      {"3 x 1 cut at the window's edges", "game/p31", false, RectI(-9, -1, 260, 130), -3, 9},
      {"32 x 32 over a narrow control", "game/p32", false, RectI(20, 10, 100, 40), 15, 15},
      {"chunked 4 x 4", "game/p4", true, RectI(0, 0, 200, 120), 0, 0},
      {"chunked 3 x 5, cut", "game/p35", true, RectI(-4, -2, 150, 100), 0, 0},
      {"chunked 3 x 3", "game/p33", true, RectI(1, 2, 190, 110), 0, 0},
      {"chunked 7 x 1, cut", "game/p71", true, RectI(-3, -2, 220, 130), 0, 0},
      {"chunked across two chunk columns", "game/p300", true, RectI(-100, 3, 290, 110), 0, 0},
   };
   // Each case is drawn twice into the same window: first by the control, then tile by tile with
   // plain draw calls. The two reads are then compared.
   withEitherDriver([&] {
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.what);
         GuiControl* control = nullptr;
         if (c.chunked)
            control = add<GuiChunkedBitmapCtrl>(c.bounds, (std::string("bitmap = \"") + c.bitmap + "\"; tile = true;").c_str());
         else
         {
            control = add<GuiBitmapCtrl>(c.bounds, (std::string("bitmap = \"") + c.bitmap + "\"; wrap = true;").c_str());
            simtest::callMethod(control, "setValue", {std::to_string(c.offsetX), std::to_string(c.offsetY)});
         }
         ASSERT_TRUE(control);
         frame();
         // Must be read before the clear below wipes the control's picture.
         const std::vector<U8> drawn = readWindow();

         // Every tile alone, as the controls drew them before.
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         // Bounds may stick out of the window: (-7, -5, 300, 200) is cut to (0, 0, 200, 120). The
         // result serves both as the clip for the plain drawing and as the area that differing may
         // index.
         RectI clip = c.bounds;
         ASSERT_TRUE(clip.clipTo(RectI(0, 0, W, windowHeight())));
         qgl::setClipRect(clip);
         const Point2I offset = c.bounds.point, extent = c.bounds.extent;
         if (c.chunked)
         {
            const ChunkedTextureRef& texture = static_cast<GuiChunkedBitmapCtrl*>(control)->getTexture();
            const S32 w = S32(texture.getWidth()), h = S32(texture.getHeight());
            // White modulation leaves the texture's colours as they are.
            qgl::setModulationColor(ColorI(255, 255, 255, 255));
            // Tiles start at the control's corner and go on while their left or top edge is inside
            // it; the last may hang over and is cut by the clip. At 300 pixels wide over 290, one
            // column of tiles is enough.
            for (S32 i = 0; i * w < extent.x; i++)
               for (S32 j = 0; j * h < extent.y; j++)
                  for (U32 col = 0; col < texture.getColumns(); col++)
                     for (U32 row = 0; row < texture.getRows(); row++)
                     {
                        TextureRef chunk = texture.getChunk(col, row);
                        // Chunks lie 256 pixels apart within a tile. Each is drawn at its bitmap
                        // size, so the padding of a narrower last chunk stays out.
                        qgl::drawBitmapStretched(chunk, RectI(offset.x + i * w + 256 * S32(col), offset.y + j * h + 256 * S32(row),
                                                              S32(chunk.getBitmapWidth()), S32(chunk.getBitmapHeight())));
                     }
         }
         else
         {
            GuiBitmapCtrl* bitmap = static_cast<GuiBitmapCtrl*>(control);
            TextureRef texture = TextureManager::findOrLoad(c.bitmap, BitmapTexture, true, false);
            const S32 w = S32(texture.getBitmapWidth()), h = S32(texture.getBitmapHeight());
            // The offset is taken from the control, so this comparison covers the tiling alone.
            // TilesCoverTheControl checks how the offset is worked out.
            const Point2I start = bitmap->getWrapOffset();
            qgl::resetModulationColor();
            // One tile more than the extent needs, since the first may begin almost a whole tile
            // outside. For 100 pixels and 32-pixel tiles, 100 / 32 + 1 = 4.125, so x runs from 0
            // to 4 and five tiles are drawn.
            for (S32 y = 0; F32(y) < F32(extent.y) / F32(h) + 1.0f; y++)
               for (S32 x = 0; F32(x) < F32(extent.x) / F32(w) + 1.0f; x++)
                  qgl::drawBitmapRegionStretched(texture, RectI(offset.x + x * w - start.x % w, offset.y + y * h - start.y % h, w, h),
                                                 RectI(0, 0, w, h));
         }
         // No tolerance here: a single pixel that differs in red, green or blue fails the case.
         EXPECT_EQ(differing(drawn, readWindow(), clip), 0);
         // Removed so that it can't show in the next case's frame.
         control->dispose();
      }
   });
}

// Only the tiles that show are drawn, all in a draw call or two, however
// large the control: as few calls as the same bitmap stretched. A picture
// of any size is drawn as a few quads over many tiles each.
TEST_F(BitmapCtrlTest, TiledBitmapsDrawOnlyWhatShowsInAFewCalls)
{
   writePattern("game/p1.png", 1, 1);
   writePattern("game/p35.png", 3, 5);
   writePattern("game/p33.png", 3, 3);
   writePattern("game/p71.png", 7, 1);
   writePattern("game/p31.png", 3, 1);
   gResourceManager->setModPaths("game");
   GuiBitmapCtrl* plain = add<GuiBitmapCtrl>(RectI(0, 0, 200, 120), "bitmap = \"game/p1\";");
   // This frame is not counted, which keeps work done once out of the baseline. The cases below do
   // count their first frame, so they are held to the stricter figure.
   frame();
   int plainCalls = 0;
   {
      // The inner scope ends the counting before the control is disposed of and puts the GL
      // entries back.
      DrawCallCounter counter;
      frame();
      plainCalls = DrawCallCounter::calls;
   }
   plain->dispose();
   struct Case
   {
      const char* what;
      const char* fields;
      bool chunked;
      RectI bounds;
   };
   // The huge controls show whether the work grows with the control or with what is visible: one
   // tile a pixel over a million pixels square would be 10^12 quads, while the window has 200 *
   // 120 = 24000 pixels.
   const Case cases[] = {
      {"wrapped 1 x 1", "bitmap = \"game/p1\"; wrap = true;", false, RectI(0, 0, 200, 120)},
      {"wrapped 3 x 5", "bitmap = \"game/p35\"; wrap = true;", false, RectI(0, 0, 200, 120)},
      {"tiled 1 x 1", "bitmap = \"game/p1\"; tile = true;", true, RectI(0, 0, 200, 120)},
      {"wrapped 1 x 1, a million pixels square", "bitmap = \"game/p1\"; wrap = true;", false,
       RectI(-500000, -500000, 1000000, 1000000)},
      {"tiled 3 x 5, a million pixels square", "bitmap = \"game/p35\"; tile = true;", true,
       RectI(-500000, -500000, 1000000, 1000000)},
      {"wrapped 3 x 3", "bitmap = \"game/p33\"; wrap = true;", false, RectI(0, 0, 200, 120)},
      {"wrapped 7 x 1", "bitmap = \"game/p71\"; wrap = true;", false, RectI(0, 0, 200, 120)},
      {"wrapped 3 x 1, a million pixels square", "bitmap = \"game/p31\"; wrap = true;", false,
       RectI(-500000, -500000, 1000000, 1000000)},
      {"tiled 3 x 3", "bitmap = \"game/p33\"; tile = true;", true, RectI(0, 0, 200, 120)},
   };
   withEitherDriver([&] {
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.what);
         GuiControl* control = c.chunked ? static_cast<GuiControl*>(add<GuiChunkedBitmapCtrl>(c.bounds, c.fields))
                                         : add<GuiBitmapCtrl>(c.bounds, c.fields);
         ASSERT_TRUE(control);
         // Makes sure the size came through the script fields intact; a control that ended up
         // small would pass the limits below without proving anything.
         ASSERT_EQ(control->getExtent(), c.bounds.extent);
         // Created after the control, so that building it is not counted, just the frame.
         DrawCallCounter counter;
         frame();
         // The rest of the frame costs the same as in the baseline, so this allows the tiles one
         // call more than a stretched bitmap. As for the quads, 85 copies of a 3-pixel tile fill
         // 255 texels, and a window of 200 by 120 can touch at most two such blocks each way.
         EXPECT_LE(DrawCallCounter::calls, plainCalls + 1);
         // Whole copies fill 255 of 256 texels where only powers of two
         // are taken: at most two blocks across and two down.
         EXPECT_LE(DrawCallCounter::arrayQuads, 4);
         control->dispose();
      }
   });
}

TEST_F(BitmapCtrlTest, OffsetsAndTheOutline)
{
   Con::evalString("new GuiControlProfile(OutlineProfile : GuiDefaultProfile) { borderColor = \"0 255 0 255\"; };");
   GuiBitmapCtrl* b = add<GuiBitmapCtrl>(RectI(10, 10, 50, 30), "profile = OutlineProfile;");
   simtest::callMethod(b, "setValue", {"300", "-10"});
   // No bitmap is set, so no half tile is added and the values are brought into 0..255: 300 - 256
   // = 44 and -10 + 256 = 246.
   EXPECT_EQ(b->getWrapOffset(), Point2I(44, 246));
   simtest::callMethod(b, "setBitmap", {""});
   frame();
   // The corner pixel lies on the outline; (30, 20) is well inside the control and stays black, so
   // the outline is not a fill.
   EXPECT_TRUE(near(pixelAt(10, 10), ColorI(0, 255, 0))) << text(pixelAt(10, 10));
   EXPECT_TRUE(near(pixelAt(30, 20), ColorI(0, 0, 0)));
}

TEST_F(BitmapCtrlTest, BitmapBorderNeedsEightPieces)
{
   // Two pieces only: the control cannot wake and is deleted.
   writePng("game/two.png", 7, 3, [](U32 x, U32 y) {
      return (y == 1 && (x == 1 || x == 2 || x == 4 || x == 5)) ? ColorI(0, 200, 0) : ColorI(255, 0, 255);
   });
   gResourceManager->setModPaths("game");
   Con::evalString("new GuiControlProfile(TwoPieces : GuiDefaultProfile) { bitmap = \"game/two\"; };");
   restest::ConsoleCapture capture;
   // Built by hand instead of with add, so that the SimObjectPtr already watches the control when
   // it joins the content. Joining deletes it, and the pointer then turns null where a plain one
   // would dangle.
   SimObjectPtr<GuiBitmapBorderCtrl> border = dynamic_cast<GuiBitmapBorderCtrl*>(
      Sim::findObject(Con::evalString("return new GuiBitmapBorderCtrl() { profile = TwoPieces; };")));
   ASSERT_FALSE(border.isNull());
   content->addObject(border);
   EXPECT_TRUE(border.isNull());
   EXPECT_TRUE(capture.contains("GuiControl::awaken: failed onWake for obj:"));
}

TEST_F(BitmapCtrlTest, BackgroundDrawsOnlyItsChildren)
{
   // The red fill and the border would be seen if the background control painted its own profile,
   // which is what the black pixel below rules out.
   Con::evalString("new GuiControlProfile(FilledProfile : GuiDefaultProfile) { opaque = true; fillColor = \"255 0 0 255\"; border = 1; };"
                   "new GuiControlProfile(BlueProfile : GuiDefaultProfile) { opaque = true; fillColor = \"0 0 255 255\"; };");
   GuiBackgroundCtrl* bg = add<GuiBackgroundCtrl>(RectI(10, 10, 80, 60), "profile = FilledProfile;");
   GuiControl* child = add<GuiControl>(RectI(10, 10, 20, 20), "profile = BlueProfile;", bg);
   ASSERT_TRUE(child);
   frame();
   // (12, 12) is inside the background control but outside the child, whose position is relative
   // to its parent and puts it at 20..39 on screen.
   EXPECT_TRUE(near(pixelAt(12, 12), ColorI(0, 0, 0))) << text(pixelAt(12, 12));
   EXPECT_TRUE(near(pixelAt(25, 25), ColorI(0, 0, 255)));
}

TEST_F(BitmapCtrlTest, IconButtonStretchesItsIcon)
{
   writePng("game/icon.png", 4, 4, [](U32, U32) { return ColorI(0, 255, 0); });
   gResourceManager->setModPaths("game");
   add<GuiIconButtonCtrl>(RectI(20, 20, 60, 40), "iconBitmap = \"game/icon\"; sizeIconToButton = true;");
   frame();
   // The icon keeps a 4-pixel margin. The button spans 20..79 by 20..59, so the icon fills 24..75
   // by 24..55; the four probes sit on two opposite corners of that area and one pixel beyond
   // them.
   EXPECT_TRUE(near(pixelAt(24, 24), ColorI(0, 255, 0))) << text(pixelAt(24, 24));
   EXPECT_TRUE(near(pixelAt(75, 55), ColorI(0, 255, 0)));
   EXPECT_FALSE(near(pixelAt(23, 23), ColorI(0, 255, 0)));
   EXPECT_FALSE(near(pixelAt(76, 56), ColorI(0, 255, 0)));
}

TEST_F(BitmapCtrlTest, ScriptNotifyCallbacks)
{
   // The handlers are shared by both controls through class = Notified, and so are their counters.
   // A control's handler runs just when its own flag of the same name is on.
   Con::evalString("function Notified::onResize(%this) { $resized++; }"
                   "function Notified::onChildAdded(%this, %child) { $added = %child; $addedAwake = %child.isAwake(); }"
                   "function Notified::onGainFirstResponder(%this) { $gained++; }"
                   "function Notified::onParentResized(%this) { $parentResized++; }"
                   "new GuiControlProfile(FocusProfile : GuiDefaultProfile) { canKeyFocus = true; };");
   GuiScriptNotifyCtrl* n = add<GuiScriptNotifyCtrl>(
      RectI(0, 0, 100, 100), "onResize = true; onChildAdded = true; onGainFirstResponder = true; onParentResized = true;"
                             "class = Notified; profile = FocusProfile;");
   // The control is registered before it is added to n, so onChildAdded on n already gets its id.
   GuiScriptNotifyCtrl* inner = add<GuiScriptNotifyCtrl>(RectI(0, 0, 10, 10), "class = Notified; onParentResized = true;", n);
   EXPECT_EQ(Con::readIntVariable("$added"), S32(inner->getId()));
   // A move at the same size: onResize, but no onParentResized below.
   n->resize(Point2I(5, 5), n->getExtent());
   EXPECT_EQ(Con::readIntVariable("$resized"), 1);
   EXPECT_EQ(Con::readIntVariable("$parentResized"), 0);
   // The width changes from 100 to 120, so the inner control hears of it too. The handler on n
   // stays quiet because n's own parent has kept its size.
   n->resize(Point2I(5, 5), Point2I(120, 100));
   EXPECT_EQ(Con::readIntVariable("$resized"), 2);
   EXPECT_EQ(Con::readIntVariable("$parentResized"), 1);
   // Focus on itself raises onGainFirstResponder; not a flag that is off.
   n->setFirstResponder();
   EXPECT_EQ(Con::readIntVariable("$gained"), 1);
   // No method: nothing printed.
   restest::ConsoleCapture capture;
   // The flag is on but the control has no class with an onResize method. The capture starts just
   // above, so output from the earlier steps can't get in.
   GuiScriptNotifyCtrl* bare = add<GuiScriptNotifyCtrl>(RectI(0, 0, 10, 10), "onResize = true;");
   bare->resize(Point2I(1, 1), Point2I(20, 20));
   EXPECT_EQ(capture.all(), "");
}

namespace
{
   // Counts its ticks. It is declared as a console class because add creates controls by class
   // name through a script.
   class CountingTickCtrl : public GuiTickCtrl
   {
      typedef GuiTickCtrl Parent;

   public:
      DECLARE_CONOBJECT(CountingTickCtrl);
      void tick() override { ticks++; }
      int ticks = 0;
   };
   IMPLEMENT_CONOBJECT(CountingTickCtrl);
}

TEST_F(BitmapCtrlTest, TickControlsTickWhenSwitchedOn)
{
   CountingTickCtrl* t = add<CountingTickCtrl>(RectI(0, 0, 10, 10));
   // Drops any time left over from earlier, so that the next advance starts on a tick boundary.
   ITickable::resetTiming();
   ITickable::advanceAll(64);
   EXPECT_EQ(t->ticks, 0);   // off until switched on
   simtest::callMethod(t, "setProcessTicks");
   EXPECT_TRUE(t->isTicking());
   ITickable::advanceAll(64);
   // Two ticks for 64, so one takes 32. The 64 that passed while ticking was off are not made up
   // for, or this would be 4.
   EXPECT_EQ(t->ticks, 2);
   simtest::callMethod(t, "setProcessTicks", {"false"});
   ITickable::advanceAll(64);
   EXPECT_EQ(t->ticks, 2);
}

TEST_F(BitmapCtrlTest, BitmapBorderFramesAndAnOpaqueFillHidesChildren)
{
   // One row of eight 3 x 3 pieces, each followed by a separator column;
   // separator rows above and below.
   auto pieceColour = [](U32 k) { return ColorI(U8(30 + 28 * k), U8(220 - 25 * k), U8(40 + 20 * k), 255); };
   // Eight pieces of 3 columns and a separator make 32 columns. x / 4 is the piece and x % 4 == 3
   // the separator: x = 9 falls in the second column of piece 2. Rows 1 to 3 hold the pieces.
   writePng("game/eight.png", 32, 5, [&](U32 x, U32 y) {
      if (y == 0 || y == 4 || x % 4 == 3)
         return ColorI(255, 0, 255);
      return pieceColour(x / 4);
   });
   gResourceManager->setModPaths("game");
   Con::evalString("new GuiControlProfile(EightPieces : GuiDefaultProfile) { bitmap = \"game/eight\"; opaque = true;"
                   "   fillColor = \"0 0 255 255\"; };"
                   "new GuiControlProfile(RedFill : GuiDefaultProfile) { opaque = true; fillColor = \"255 0 0 255\"; };");
   SimObjectPtr<GuiBitmapBorderCtrl> border = add<GuiBitmapBorderCtrl>(RectI(20, 20, 60, 40), "profile = EightPieces;");
   ASSERT_FALSE(border.isNull());
   // Checks that the bitmap was cut into the eight pieces the control needs before any pixel is
   // judged.
   ASSERT_EQ(profile("EightPieces")->mBitmapArray.size(), 8u);
   // Its place on screen is 30..49 by 30..39, so the probe at (35, 35) falls inside it.
   add<GuiControl>(RectI(10, 10, 20, 10), "profile = RedFill;", border);
   frame();
   // The control covers 20..79 by 20..59 and the pieces are 3 pixels thick, so every probe is one
   // pixel in from an edge. The order is top left, top right, top, left, right, bottom left,
   // bottom, bottom right.
   struct Probe
   {
      S32 x, y;
      U32 piece;
   } probes[] = {
      {21, 21, 0}, {78, 21, 1}, {50, 21, 2}, {21, 40, 3}, {78, 40, 4}, {21, 58, 5}, {50, 58, 6}, {78, 58, 7},
   };
   // Neighbouring pieces differ by at least 20 in each channel, twice the tolerance of 10, so a
   // piece in the wrong place fails.
   for (const Probe& p : probes)
      EXPECT_TRUE(near(pixelAt(p.x, p.y), pieceColour(p.piece), 10))
         << p.x << "," << p.y << " got " << text(pixelAt(p.x, p.y)) << " want piece " << p.piece;
   EXPECT_TRUE(near(pixelAt(35, 35), ColorI(0, 0, 255))) << text(pixelAt(35, 35));   // the child lies under the fill
   EXPECT_TRUE(near(pixelAt(19, 19), ColorI(0, 0, 0)));
}
