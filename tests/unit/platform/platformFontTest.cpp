/*
 * Checks font opening, face resolution, charset mapping, metrics and glyph bitmaps against DejaVu
 * faces that the fixture pins once for its suite. The fixture tests open a font through
 * makePlatformFont, read it and delete it themselves, since the caller owns the font. Glyph
 * bitmaps are likewise the caller's to release. The row conversion test at the end works on
 * hand-built bytes and needs no font, so it stands outside the fixture.
 */
#include "platform/platform.h"
#include "platform/platformFont.h"
#include "platform/platformMemory.h"
#include "unit/platform/fontTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
class PlatformFontTest : public ::testing::Test
{
protected:
   static void SetUpTestSuite() { ASSERT_TRUE(fonttest::pinDejaVu()); }
};

// The result becomes a std::string while buffer is still alive, so callers hold nothing that
// refers to the local array.
std::string resolvedFace(const char* face, U32 size, U32 charSet)
{
   char buffer[1024];
   return PlatformFontDetail::resolveFontFile(face, size, charSet, buffer, sizeof(buffer));
}
} // namespace

TEST_F(PlatformFontTest, FacesResolveThroughFontconfig)
{
   // Arial has to land on DejaVuSans.ttf: the later tests open "Arial" and rely on the shapes and
   // proportions of that face.
   EXPECT_NE(resolvedFace("Arial", 14, 0).find("DejaVuSans.ttf"), std::string::npos) << resolvedFace("Arial", 14, 0);
   EXPECT_NE(resolvedFace("DejaVu Sans Mono", 14, 0).find("DejaVuSansMono.ttf"), std::string::npos);
   // A face the system lacks is substituted, and opening succeeds.
   EXPECT_FALSE(resolvedFace("No Such Face Anywhere", 14, 0).empty());
   PlatformFont* substituted = makePlatformFont("No Such Face Anywhere", 14, 0);
   ASSERT_NE(substituted, nullptr);
   delete substituted;
}

TEST_F(PlatformFontTest, OpeningRefusesNullFaceAndSizeZero)
{
   EXPECT_EQ(makePlatformFont(nullptr, 14, 0), nullptr);
   EXPECT_EQ(makePlatformFont("Arial", 0, 0), nullptr);
}

TEST_F(PlatformFontTest, CharSetIndexesMapToSystemCharSets)
{
   // Indexes 19, 20 and 25 give 0, the same value as index 0, so a high index falls back instead
   // of failing.
   struct Case { U32 index; U32 value; };
   const Case cases[] = {{0, 0}, {1, 2}, {2, 128}, {4, 129}, {7, 255}, {16, 204}, {17, 77}, {19, 0}, {20, 0}, {25, 0}};
   for (const Case& c : cases)
      EXPECT_EQ(PlatformFontDetail::systemCharSet(c.index), c.value) << c.index;
   // Index 25 opens with the ANSI set: the same font as index 0.
   EXPECT_EQ(resolvedFace("Arial", 14, 25), resolvedFace("Arial", 14, 0));
   PlatformFont* font = makePlatformFont("Arial", 14, 25);
   ASSERT_NE(font, nullptr);
   delete font;
}

TEST_F(PlatformFontTest, MetricsFollowTheCellHeight)
{
   PlatformFont* font = makePlatformFont("Arial", 20, 0);
   ASSERT_NE(font, nullptr);
   // The size is the cell height: ascent + descent, within rounding.
   EXPECT_GE(font->lineHeight(), 20u);
   EXPECT_LE(font->lineHeight(), 22u);
   // The baseline counts down from the top of the line. It lies in the lower half, yet above the
   // bottom, which leaves room for descenders.
   EXPECT_GT(font->baseline(), font->lineHeight() / 2);
   EXPECT_LT(font->baseline(), font->lineHeight());
   EXPECT_TRUE(font->hasGlyph(UTF16('A')));
   // The ideograph U+4E00 is accepted just as 'A' is. Of the inputs tried here, only code 0 and
   // the empty string are refused.
   EXPECT_TRUE(font->hasGlyph(UTF16(0x4E00)));
   EXPECT_FALSE(font->hasGlyph(UTF16(0)));
   EXPECT_TRUE(font->hasGlyph("A"));
   EXPECT_FALSE(font->hasGlyph(""));
   delete font;
}

TEST_F(PlatformFontTest, SpaceHasAnAdvanceAndNoBitmap)
{
   PlatformFont* font = makePlatformFont("Arial", 20, 0);
   ASSERT_NE(font, nullptr);
   // This is a reference, so it is read before the font is deleted. With no bitmap there is
   // nothing to free.
   GlyphInfo& space = font->glyphBitmap(UTF16(' '));
   EXPECT_EQ(space.bitmap, nullptr);
   EXPECT_EQ(space.sheet, 0);
   EXPECT_EQ(space.width, 0);
   EXPECT_EQ(space.height, 0);
   EXPECT_GT(space.xAdvance, 2);
   EXPECT_LT(space.xAdvance, 12);
   delete font;
}

TEST_F(PlatformFontTest, GlyphsRasteriseToCoverageAndMetrics)
{
   PlatformFont* font = makePlatformFont("Arial", 20, 0);
   ASSERT_NE(font, nullptr);
   // 'I' in DejaVu Sans: a solid vertical bar standing on the baseline.
   GlyphInfo glyph = font->glyphBitmap("I");
   ASSERT_NE(glyph.bitmap, nullptr);
   // S16(0xFFFF) is -1, which sets a glyph carrying its own bitmap apart from the space, whose
   // sheet is 0.
   EXPECT_EQ(glyph.sheet, S16(0xFFFF));
   EXPECT_EQ(glyph.x, 0);
   EXPECT_EQ(glyph.y, 0);
   EXPECT_GT(glyph.width, 0);
   EXPECT_GT(glyph.height, 8);
   EXPECT_LE(glyph.height, S32(font->baseline()) + 1);
   // yOrigin is the height of the bitmap's top above the baseline. A glyph that stands on the
   // baseline has it about equal to its height, while 'g' below has more rows than that.
   EXPECT_GE(glyph.yOrigin, glyph.height - 1); // no descender
   EXPECT_LE(glyph.yOrigin, S32(font->baseline()) + 1);
   EXPECT_GT(glyph.xAdvance, glyph.width);
   // The middle of the bar is fully covered; nothing is beyond 255 and
   // every value is a multiple of 4 (65 levels) or 255.
   S32 full = 0;
   for (S32 i = 0; i < glyph.width * glyph.height; ++i)
   {
      U8 v = glyph.bitmap[i];
      EXPECT_TRUE(v == 255 || v % 4 == 0) << int(v);
      full += v == 255;
   }
   // At least as many full pixels as rows, so the bar averages one or more solid pixels per row.
   EXPECT_GE(full, glyph.height);
   delete[] glyph.bitmap;

   // 'g' reaches below the baseline.
   GlyphInfo g = font->glyphBitmap(UTF16('g'));
   ASSERT_NE(g.bitmap, nullptr);
   EXPECT_LT(g.yOrigin, g.height);
   delete[] g.bitmap;
   delete font;
}

// The converter gets only width and height, so it must work out the source pitch itself: the width
// rounded up to a multiple of 4. Width 5 is read in steps of 8 but written in steps of 5. Levels
// are multiplied by 4 and held at 255: 10 gives 40, and 64 would give 256, so it becomes 255. The
// 0x7E padding would show up as a wrong value if it were copied.
TEST(PlatformFontRows, GreyLevelsWidenAndPaddingIsDropped)
{
   struct Case { U32 width; U32 pitch; };
   const Case cases[] = {{5, 8}, {8, 8}, {1, 4}, {4, 4}};
   for (const Case& c : cases)
   {
      const U32 height = 3;
      // Sized for the largest pitch in the table, 8; narrower cases use only the front part.
      U8 rows[3 * 8];
      for (U32 row = 0; row < height; ++row)
         for (U32 col = 0; col < c.pitch; ++col)
            rows[row * c.pitch + col] = col < c.width ? U8(row == 0 ? 64 : row == 1 ? 10 : col) : U8(0x7E);
      U8* out = PlatformFontDetail::convertGreyRows(rows, c.width, height);
      for (U32 col = 0; col < c.width; ++col)
      {
         EXPECT_EQ(out[col], 255) << c.width;
         EXPECT_EQ(out[c.width + col], 40) << c.width;
         EXPECT_EQ(out[2 * c.width + col], U8(col * 4)) << c.width;
      }
      delete[] out;
   }
}
