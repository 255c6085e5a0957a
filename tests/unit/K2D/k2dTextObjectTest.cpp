// Font datablocks and text objects on a real GL context (SDL's offscreen
// driver with Mesa): the font mips chosen from the sizes, the mip picked for
// a pixel height, text drawn into the object's rectangle in its colour and
// read back, the glyph strips written and read again, and the text object's
// fields, level script and stream.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/sceneCanvasTest.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dFontDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dTextObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
   // Width and height share the 4:3 shape of the 100 x 75 camera area, so one scale of 3.2 holds
   // on both axes. The GL context, the window and the readback use this same size, and the screen
   // bounds in the drawing test are worked out from it.
   const int kTextViewW = 320, kTextViewH = 240;

   // Each test gets its own GL context, object system, scene and window. A test declares fonts by
   // script, puts text objects into the graph, and then either checks their state or calls frame()
   // and reads the result with pixels().
   class TextObjectTest : public scenetest::SceneCanvasTest
   {
   protected:
      // The console comes first because fonts are declared through script, and the faces are
      // pinned before a datablock can ask for one. The context is tested before objects or the
      // scene start, so a machine without GL skips the test.
      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         startObjects(true);
         // A fatal assertion inside a helper leaves only that helper. The wrapper makes SetUp stop
         // as well, so the window is not placed into a half-started scene.
         ASSERT_NO_FATAL_FAILURE(startScene("TextScene"));
         window = new k2dSceneWindow();
         ASSERT_NO_FATAL_FAILURE(placeWindow(window, "TextWindow", 0, 0, kTextViewW, kTextViewH));
         // 100 x 75 world units on 320 x 240 pixels: 3.2 pixels a unit.
         window->setCurrentCameraArea(RectF(0, 0, 100, 75));
      }
      // GoogleTest calls this after a skipped or failed SetUp too, so stopScene() also runs when
      // startScene() was not reached.
      void TearDown() override
      {
         stopScene();
      }

      // The fields are pasted into the script after the face name, so each must be a complete
      // assignment ending in a semicolon. The result is looked up by name: a datablock that fails
      // to register gives null here, which callers check.
      k2dFontDatablock* declare(const char* name, const char* fields)
      {
         std::string text = std::string("datablock k2dFontDatablock(") + name + ") { faceName = \"DejaVu Sans\"; " +
                            fields + " };";
         Con::evalString(text.c_str());
         return dynamic_cast<k2dFontDatablock*>(Sim::lookupObject(name));
      }

      // The object is registered before it enters the graph. A null name leaves it anonymous, to
      // be reached only through the returned pointer. The check is an EXPECT because ASSERT macros
      // cannot be used in a function that returns a value.
      k2dTextObject* textObject(const char* name = nullptr)
      {
         k2dTextObject* object = new k2dTextObject();
         EXPECT_TRUE(object->addToSim(name));
         graph->addToScene(object);
         return object;
      }

      // The clear to black lets pixels() treat bright red as text: nothing from an earlier frame
      // is left behind.
      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }

      // The window's pixels, rows top first.
      std::vector<U8> pixels()
      {
         std::vector<U8> rgba(size_t(kTextViewW) * kTextViewH * 4);
         // GL returns the bottom row first, so the loop below copies row 239 to row 0, row 238 to
         // row 1 and so on. A row is 320 * 4 = 1280 bytes, a multiple of four, so GL's default
         // pack alignment adds no padding between rows.
         glReadPixels(0, 0, kTextViewW, kTextViewH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
         std::vector<U8> flipped(rgba.size());
         for (int y = 0; y < kTextViewH; y++)
            std::memcpy(&flipped[size_t(y) * kTextViewW * 4], &rgba[size_t(kTextViewH - 1 - y) * kTextViewW * 4],
                        size_t(kTextViewW) * 4);
         return flipped;
      }

      // A mip without a font is recorded as -1, which matches no expected size, so one vector
      // comparison checks both the count and the sizes.
      std::vector<int> sizesOf(k2dFontDatablock* font)
      {
         std::vector<int> sizes;
         for (S32 i = 0; i < font->getMipMapCount(); i++)
            sizes.push_back(font->getFont(i) ? font->getFont(i)->getSize() : -1);
         return sizes;
      }

      testutil::ScopedTempDir dir;
      // Built with the fixture, before SetUp runs, which is why SetUp can already ask whether it
      // is ready. Being declared after the directory, it is destroyed before it.
      qgltest::GLTestContext gl{kTextViewW, kTextViewH};
      k2dSceneWindow* window = nullptr;
   };
}

// Sizes are spread evenly from minSize to maxSize and cut to whole numbers. For 8 to 100 in seven
// mips the step is 92 / 6 = 15.33, giving 8, 23.33, 38.67 and so on, hence 23 and 38. Without a
// mipMapCount the count follows the range: a span of 92 gives seven mips, spans of 10 or 24 give
// two.
TEST_F(TextObjectTest, FontMipSizesFromTheRange)
{
   struct Case
   {
      const char* name;
      const char* fields;
      std::vector<int> sizes;
      // Null means that no message is looked for, not that silence is checked.
      const char* warning;
   };
   // An equal minimum and maximum still gives two mips, even when five are asked for. In the
   // 32-mip case the step is 2 / 31, so index 15 gives 10.97, cut to 10, and index 16 gives 11.03,
   // cut to 11; only the last index reaches 12.
   const Case cases[] = {
      {"FontDefaults", "", {8, 23, 38, 54, 69, 84, 100}, nullptr},
      {"FontSwapped", "minSize = 20; maxSize = 10;", {10, 20},
       "k2dFontDatablock::onAdd() - Warning! minSize greater than maxSize! Swapped them!"},
      {"FontEqual", "minSize = 12; maxSize = 12; mipMapCount = 5;", {12, 12}, nullptr},
      {"FontThree", "mipMapCount = 3;", {8, 54, 100}, nullptr},
      // Counts and sizes past the most are cut to it, with an error.
      {"FontManyMips", "minSize = 10; maxSize = 12; mipMapCount = 2000000000;",
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
        11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12},
       "k2dFontDatablock::onAdd() - mipMapCount 2000000000 is more than the most font mips, 32; 32 are made."},
      {"FontHuge", "minSize = 1000; maxSize = 32000;", {1000, 1024},
       "k2dFontDatablock::onAdd() - maxSize 32000 is larger than the largest font size, 1024; 1024 is used."},
   };
   for (const Case& c : cases)
   {
      // A new capture for each case, so that a message from an earlier font cannot satisfy a later
      // check.
      contest::CapturedOutput out;
      k2dFontDatablock* font = declare(c.name, c.fields);
      ASSERT_NE(font, nullptr) << c.name;
      EXPECT_EQ(sizesOf(font), c.sizes) << c.name;
      if (c.warning)
      {
         EXPECT_TRUE(out.saw(c.warning)) << c.name;
      }
   }

   // Fixed once registered.
   contest::CapturedOutput out;
   Con::evalString("FontDefaults.minSize = 30;");
   EXPECT_TRUE(out.saw("k2dFontDatablock: Warning! Configuration can not be changed at run-time!"));
   EXPECT_EQ(k2dFontDatablock::dynClassRep.getClassName(), std::string("k2dFontDatablock"));
   // The refused write must also leave the old value in place: still the default 8, not 30.
   EXPECT_EQ(Con::evalString("return FontDefaults.minSize;"), std::string("8"));
   // A face that gives no font fails the registration.
   Con::evalString("datablock k2dFontDatablock(FontNone) { faceName = \"\"; minSize = 0; maxSize = 0; };");
   // This font is written out in full because declare() always supplies a face name. Registration
   // failed, so the name finds nothing.
   EXPECT_EQ(Sim::lookupObject("FontNone"), nullptr);
   EXPECT_TRUE(out.saw("k2dFontDatablock::onAdd() - Warning! Failed to load/create k2d font (/0)"));
}

// The lookup works on the pixel heights of the fonts, which need not equal the sizes they were
// made with, so the test reads the heights from the mips instead of assuming them.
TEST_F(TextObjectTest, MipForAPixelHeightAndTheCacheDump)
{
   k2dFontDatablock* font = declare("FontPick", "");
   ASSERT_NE(font, nullptr);
   std::vector<S32> heights;
   for (S32 i = 0; i < font->getMipMapCount(); i++)
      heights.push_back(font->getFont(i)->getHeight());
   // On each mip's height, that mip; between two, the nearer, and the
   // smaller on a tie.
   for (size_t i = 0; i + 1 < heights.size(); i++)
   {
      const S32 a = heights[i], b = heights[i + 1];
      EXPECT_EQ(font->findFontIndex(U32(a)), S32(i));
      EXPECT_EQ(font->findFontIndex(U32(b)), S32(i + 1));
      // The sum halves to the last height that still belongs to the smaller mip. With heights 10
      // and 14 it is 12, a tie that goes to the smaller, and 13 goes to the larger. With 10 and 13
      // it is 11, nearer to 10, and 12 is nearer to 13.
      const S32 sum = a + b;
      EXPECT_EQ(font->findFontIndex(U32(sum / 2)), S32(i)) << a << " " << b;
      EXPECT_EQ(font->findFontIndex(U32(sum / 2 + 1)), S32(i + 1)) << a << " " << b;
   }
   // Heights beyond either end are held to the first or last mip.
   EXPECT_EQ(font->findFontIndex(1), 0);
   EXPECT_EQ(font->findFontIndex(300), font->getMipMapCount() - 1);

   // A second datablock, because the lookups above have already filled entries in the first one's
   // cache.
   k2dFontDatablock* fresh = declare("FontFresh", "");
   contest::CapturedOutput out;
   fresh->findFontIndex(U32(heights[1]));
   fresh->findFontIndex(300);
   Con::evalString("FontFresh.dumpIndexCache();");
   const std::vector<std::string> lines = out.texts();
   // One opening line, 255 entries for sizes 1 to 255, and one closing line. The entry for a size
   // therefore stands at the index equal to that size, which the checks below use.
   ASSERT_EQ(lines.size(), 257u);
   EXPECT_EQ(lines.front(), "---- FontFresh INDEX CACHE DUMP BEGIN ----");
   // An entry stays at -1 until its size is looked up. The lookup of 300 lies past the table and
   // must not show up in its last entry, 255.
   EXPECT_EQ(lines[1], "size 1 => index -1");
   EXPECT_EQ(lines[size_t(heights[1])], "size " + std::to_string(heights[1]) + " => index 1");
   EXPECT_EQ(lines[255], "size 255 => index -1");
   EXPECT_EQ(lines.back(), "----- FontFresh INDEX CACHE DUMP END -----");
}

TEST_F(TextObjectTest, TextFillsTheObjectInItsColourAndZoomPicksALargerMip)
{
   k2dFontDatablock* font = declare("FontDraw", "");
   ASSERT_NE(font, nullptr);
   k2dTextObject* text = textObject("Hello");
   ASSERT_TRUE(text->setFont("FontDraw"));
   text->setText("HELLO", 0.0f);
   text->setPosition(Point2F(50, 37.5f));
   // Set after the text, so the rectangle measured below is this one: setText() given a size would
   // resize the object itself.
   text->setSize(Point2F(60, 20));
   text->setBlendColour(ColorF(1.0f, 0.0f, 0.0f, 1.0f));
   text->updateSpatialConfig(true);
   graph->processFrame(0.01f);
   frame();

   // The rectangle on screen: x 20..80 and y 27.5..47.5 in world units.
   const int left = 64, right = 256, top = 88, bottom = 152;
   // The object spans 50 ± 30 by 37.5 ± 10 world units. At 3.2 pixels a unit that is x 64 to 256
   // and y 88 to 152, counted from the top as these rows are.
   const std::vector<U8> image = pixels();
   // The bounds start inside out, so the first ink pixel sets all four.
   int inkLeft = kTextViewW, inkRight = -1, inkTop = kTextViewH, inkBottom = -1, inkCount = 0, outside = 0;
   for (int y = 0; y < kTextViewH; y++)
      for (int x = 0; x < kTextViewW; x++)
      {
         const U8* p = &image[(size_t(y) * kTextViewW + x) * 4];
         // Half brightness drops the background and the faint antialiased rims of the glyphs.
         if (p[0] < 128)
            continue;
         EXPECT_LT(p[1], 8);
         EXPECT_LT(p[2], 8);
         // One pixel of slack for rounding at the edges. Strays are counted, and kept out of the
         // bounds so they cannot help the fill checks below.
         if (x < left - 1 || x > right || y < top - 1 || y > bottom)
         {
            outside++;
            continue;
         }
         inkCount++;
         inkLeft = std::min(inkLeft, x);
         inkRight = std::max(inkRight, x);
         inkTop = std::min(inkTop, y);
         inkBottom = std::max(inkBottom, y);
      }
   EXPECT_EQ(outside, 0);
   // Fatal, because without ink the bounds still hold their starting values and would say nothing.
   ASSERT_GT(inkCount, 200);
   // "HELLO" fills the width: ink from near the left edge to near the right.
   EXPECT_LT(inkLeft, left + 12);
   EXPECT_GT(inkRight, right - 12);
   // The vertical limits are looser than the horizontal ones: a line of text keeps room above its
   // capitals and below the baseline, and no letter here descends.
   EXPECT_LT(inkTop, top + 16);
   EXPECT_GT(inkBottom, bottom - 24);

   // The index is set by drawing, so a value of 0 or more also shows that the first frame drew the
   // text.
   const S32 before = text->getLastFontIndex();
   ASSERT_GE(before, 0);
   window->setCurrentCameraZoom(3.0f);
   frame();
   EXPECT_GT(text->getLastFontIndex(), before);

   // Without a font or with its font deleted, nothing is drawn.
   Con::evalString("FontDraw.delete();");
   // The object must notice that its font is gone; the frame that follows would otherwise draw
   // through a deleted datablock.
   EXPECT_STREQ(text->getFontName(), "");
   frame();
   const std::vector<U8> blank = pixels();
   int lit = 0;
   for (size_t i = 0; i < blank.size(); i += 4)
      lit += blank[i] > 128 ? 1 : 0;
   EXPECT_EQ(lit, 0);
}

// A span of 20 gives two mips, so the export writes map0.png and map1.png in a folder named after
// the datablock. Export gets the folder without a trailing slash and import with one; both must
// reach the same place.
TEST_F(TextObjectTest, StripsAreWrittenPerMipAndReadBack)
{
   k2dFontDatablock* font = declare("FontStrip", "minSize = 10; maxSize = 30;");
   ASSERT_NE(font, nullptr);
   ASSERT_EQ(font->getMipMapCount(), 2);
   Con::evalString("FontStrip.exportStrip(\"game/strips\", \"HELLO\");");
   for (int i = 0; i < 2; i++)
      EXPECT_TRUE(std::filesystem::exists("game/strips/k2dFontFontStrip/map" + std::to_string(i) + ".png")) << i;

   // The glyphs read back cover the same pixels.
   GFont* small = font->getFont(0);
   // Copies the glyph's coverage bytes out of its sheet. The glyph is looked up anew on each call,
   // because the import may give it another cell or sheet. A sheet without a bitmap counts as
   // zeros.
   auto coverage = [&](UTF16 code) {
      const GlyphInfo& g = small->lookupGlyph(code);
      std::vector<U8> cells;
      GBitmap* sheet = small->getSheet(U16(g.sheet)).getBitmap();
      for (S32 y = 0; y < g.height; y++)
         for (S32 x = 0; x < g.width; x++)
            cells.push_back(sheet ? *sheet->getTexelAddress(g.x + x, g.y + y) : 0);
      return cells;
   };
   const std::vector<U8> before = coverage('H');
   ASSERT_FALSE(before.empty());
   Con::evalString("FontStrip.importStrip(\"game/strips/\");");
   const std::vector<U8> after = coverage('H');
   // The imported cell keeps the margin around the glyph: its ink is the same.
   U32 inkBefore = 0, inkAfter = 0;
   // Sums are compared, not cells, because the imported cell may be larger: extra margin adds only
   // zeros. This pins the amount of ink, not its position.
   for (U8 v : before)
      inkBefore += v;
   for (U8 v : after)
      inkAfter += v;
   EXPECT_EQ(inkBefore, inkAfter);

   // Folders outside the game's folders are refused.
   contest::CapturedOutput out;
   Con::evalString("FontStrip.exportStrip(\"../outside\"); FontStrip.exportStrip(\"/tmp/outside\");");
   EXPECT_TRUE(out.saw("k2dFontDatablock::exportStrip() - '../outside' is not a folder inside the game's folders."));
   EXPECT_FALSE(std::filesystem::exists("../outside"));
}

TEST_F(TextObjectTest, TextFontAndColourFields)
{
   declare("FontField", "minSize = 10; maxSize = 20;");
   k2dTextObject* text = textObject("Label");
   contest::CapturedOutput out;
   EXPECT_FALSE(text->setFont(""));
   EXPECT_TRUE(out.saw("k2dTextObject::setFont() - Warning! No k2dFontDatablock specified!"));
   // TextScene is an existing object of another class, so this shows that setFont() checks the
   // type and not only the name.
   EXPECT_FALSE(text->setFont("TextScene"));
   EXPECT_TRUE(out.saw("k2dTextObject::setFont() - Warning! TextScene is not a valid k2dFontDatablock object!"));
   EXPECT_STREQ(text->getFontName(), "");
   EXPECT_STREQ(text->getText(), "");

   Con::evalString("Label.setFont(FontField); Label.setText(\"Score: 10\");");
   EXPECT_EQ(Con::evalString("return Label.getText() @ \"|\" @ Label.getFontName();"),
             std::string("Score: 10|FontField"));
   Con::evalString("Label.setText(\"\");");
   // An empty text is ignored and the previous one stays.
   EXPECT_STREQ(text->getText(), "Score: 10");
   // Non-ASCII text survives both conversions.
   Con::evalString("Label.text = \"Grüße\";");
   // The count is in UTF-16 units: five here, although the string takes seven bytes in UTF-8.
   EXPECT_EQ(text->getCount(), 5u);
   EXPECT_STREQ(text->getText(), "Grüße");

   // fontColor is BlendColor.
   Con::evalString("Label.fontColor = \"0.5 0.25 1\";");
   // Both names are read back through script, so they must give the same value in the same format.
   EXPECT_EQ(Con::evalString("return Label.BlendColor;"), Con::evalString("return Label.fontColor;"));
   EXPECT_FLOAT_EQ(text->getBlendColour().green, 0.25f);

   // With a size, a later text resizes the object to its width at that height.
   text->setSize(Point2F(1, 5));
   Con::evalString("Label.setText(\"WIDE\", 8);");
   k2dFontDatablock* font = text->getFont();
   const UTF16 wide[] = {'W', 'I', 'D', 'E', 0};
   // The given size becomes the height, and the width is measured from the text at that height;
   // the earlier 1 x 5 has no say in either.
   EXPECT_NEAR(text->getSize().y, 8.0f, 1e-4);
   EXPECT_NEAR(text->getSize().x, font->getTextWidth(wide, 8.0f), 1e-3);

   // Long font names come back cut to 63 characters.
   const std::string longName(70, 'F');
   declare(longName.c_str(), "minSize = 10; maxSize = 20;");
   // The font is found by its full 70-character name. Only the name handed back is cut.
   ASSERT_TRUE(text->setFont(longName.c_str()));
   EXPECT_EQ(Con::evalString("return Label.getFontName();"), longName.substr(0, 63));
}

// Updates the same label repeatedly, since an error that scales the new width from the old one
// grows with each call and may be too small to see after a single one.
TEST_F(TextObjectTest, AScoreUpdatedWithASizeKeepsTheWidthOfItsText)
{
   declare("FontScore", "minSize = 10; maxSize = 20;");
   k2dTextObject* text = textObject("ScoreLabel");
   Con::evalString("ScoreLabel.setFont(FontScore); ScoreLabel.setText(\"Score: 0\");"
                   "ScoreLabel.setSize(\"30 6\");");
   k2dFontDatablock* font = text->getFont();
   ASSERT_TRUE(font);
   // Each new score, at height 6, is as wide as its text at that height,
   // whatever the width before.
   for (S32 score = 10; score <= 80; score += 10)
   {
      const std::string line = "Score: " + std::to_string(score);
      Con::evalString(("ScoreLabel.setText(\"" + line + "\", 6);").c_str());
      // The line is plain ASCII, so each byte widens to one UTF-16 unit. getTextWidth() takes no
      // length, hence the closing zero.
      std::vector<UTF16> wide(line.begin(), line.end());
      wide.push_back(0);
      EXPECT_NEAR(text->getSize().x, font->getTextWidth(wide.data(), 6.0f), 1e-3) << line;
      EXPECT_NEAR(text->getSize().y, 6.0f, 1e-4) << line;
   }
   // An absolute limit besides the comparisons above, which would still agree if the measured
   // width itself ran away.
   EXPECT_LT(text->getSize().x, 100.0f);
}

TEST_F(TextObjectTest, LevelScriptAndStreamKeepTheText)
{
   declare("FontLevel", "minSize = 10; maxSize = 20;");
   k2dTextObject* text = textObject("LevelLabel");
   ASSERT_TRUE(text->setFont("FontLevel"));
   text->setText("Level 3", 0.0f);
   text->setBlendColour(ColorF(0.0f, 1.0f, 0.0f, 1.0f));

   // The object stream.
   std::vector<U8> buffer(1 << 16);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   ASSERT_TRUE(text->saveStream(out, saveId, 1));
   const U32 written = out.tell();
   k2dTextObject* copy = textObject();
   Vector<k2dSceneObject*> references;
   // The reader is given only the bytes written, not the whole 64 KB buffer, so reading too far
   // fails instead of finding zeros.
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   EXPECT_STREQ(copy->getText(), "Level 3");
   EXPECT_STREQ(copy->getFontName(), "FontLevel");
   EXPECT_FLOAT_EQ(copy->getBlendColour().green, 1.0f);
   // Cuts one to eight bytes off the end. Each shortened stream must make the load fail, not leave
   // a partly filled object that reports success.
   for (U32 cut = written - 8; cut < written; cut++)
   {
      MemStream cutIn(cut, buffer.data(), true, false);
      k2dTextObject* partial = textObject();
      EXPECT_FALSE(partial->loadStream(cutIn, graph, references, false)) << cut;
      // Removed again, so that the scene saved below holds just the original and its copy.
      partial->dispose();
   }

   // A scene file and a level script.
   ASSERT_TRUE(graph->saveScene("game/level.t2d"));
   ASSERT_TRUE(graph->save("game/level.cs"));
   // Read into memory now, while the saved scene still exists; the string is evaluated at the end,
   // after that scene is gone.
   const std::string level = testutil::readFile("game/level.cs");
   EXPECT_NE(level.find("text = \"Level 3\""), std::string::npos) << level;
   EXPECT_NE(level.find("font = \"FontLevel\""), std::string::npos) << level;
   graph->clearScene(true);
   // Carries out the deletions before loading, so the texts counted below come from the file and
   // are not left over.
   graph->processSafeDeletes(true);
   ASSERT_TRUE(graph->loadScene("game/level.t2d"));
   int found = 0;
   // The list closes on its head, so the walk ends there as well as on null.
   for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
      if (k2dTextObject* t = dynamic_cast<k2dTextObject*>(o); t && t->getCount() > 0)
      {
         found++;
         EXPECT_STREQ(t->getText(), "Level 3");
         EXPECT_STREQ(t->getFontName(), "FontLevel");
      }
   // The original and the copy loaded from the stream.
   EXPECT_EQ(found, 2);
   // The old scene goes first, so the script can create its objects under the same names. The
   // graph pointer must not be used after this.
   Con::evalString("TextScene.delete();");
   Con::evalString(level.c_str());
   k2dTextObject* again = dynamic_cast<k2dTextObject*>(Sim::lookupObject("LevelLabel"));
   ASSERT_NE(again, nullptr);
   EXPECT_STREQ(again->getText(), "Level 3");
   EXPECT_STREQ(again->getFontName(), "FontLevel");
   EXPECT_FLOAT_EQ(again->getBlendColour().green, 1.0f);
}
