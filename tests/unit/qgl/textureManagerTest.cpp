// The texture manager on a real GL context (SDL offscreen + Mesa): sharing by
// name, kind and clamp; folder fallbacks and ".alpha.jpg" companions; the
// power-of-two enlargement and mip reductions as uploaded; holds; the kill and
// re-creation around a display change; chunked textures.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "testUtil.h"

#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"
#include "unit/qgl/glTestContext.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
   void writeImage(const std::string& path, const GBitmap& bitmap, bool png)
   {
      std::vector<U8> buffer(4 << 20);
      MemStream stream(U32(buffer.size()), buffer.data(), false, true);
      bool ok = png ? bitmap.savePng(stream) : bitmap.saveJpeg(stream);
      ASSERT_TRUE(ok) << path;
      testutil::writeFile(path, std::string(reinterpret_cast<char*>(buffer.data()), stream.tell()));
   }

   // A resource of another kind, counting how many were freed.
   int gOthersFreed = 0;
   struct OtherResource : ResourceInstance
   {
      ~OtherResource() override { gOthersFreed++; }
   };
   ResourceInstance* makeOther(Stream&)
   {
      return new OtherResource;
   }

   // A bitmap whose texel (x, y) is (x, y, x ^ y) (and alpha 255).
   GBitmap* patterned(U32 w, U32 h, S32 format = GBitmap::RGB)
   {
      GBitmap* bitmap = new GBitmap(w, h, false, format);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
         {
            U8* t = bitmap->getTexelAddress(x, y);
            t[0] = U8(x);
            t[1] = U8(y);
            if (bitmap->bytesPerPixel > 2)
               t[2] = U8(x ^ y);
            if (bitmap->bytesPerPixel > 3)
               t[3] = 255;
         }
      return bitmap;
   }

   struct TextureManagerTest : public ::testing::Test
   {
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
      }
      void TearDown() override
      {
         if (TextureManager::isCreated())
         {
            TextureManager::preDestroy();
            TextureManager::destroy();
         }
         contest::call({"setOpenGLMipReduction", "0"});
      }
      InternedString intern(const char* name) { return gStringTable->intern(name); }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl;
   };

   struct Events
   {
      std::vector<std::pair<int, U32>> seen;
   };
   Events gEvents;
   void recordA(U32 event, void*) { gEvents.seen.push_back({0, event}); }
   void recordB(U32 event, void*) { gEvents.seen.push_back({1, event}); }
}

TEST_F(TextureManagerTest, SharedByNameKindAndClampWithCounts)
{
   GBitmap* image = patterned(16, 16);
   writeImage("game/ui/tile.png", *image, true);
   delete image;
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   TextureRef* a = new TextureRef("game/ui/tile", BitmapTexture, false);
   TextureRef b("game/ui/tile", BitmapTexture, false);
   ASSERT_FALSE(a->isNull());
   EXPECT_EQ(a->getEntry(), b.getEntry());
   EXPECT_EQ(b.getEntry()->refCount, 2);
   EXPECT_NE(b.getGLName(), 0u);
   EXPECT_TRUE(glIsTexture(b.getGLName()));
   EXPECT_EQ(b.getBitmap(), nullptr);   // kind 0 keeps no bitmap

   TextureRef clamped("game/ui/tile", BitmapTexture, true);
   EXPECT_NE(clamped.getEntry(), b.getEntry());
   EXPECT_NE(clamped.getGLName(), b.getGLName());
   GLint wrap = 0;
   glBindTexture(GL_TEXTURE_2D, clamped.getGLName());
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
   EXPECT_EQ(wrap, gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP);
   glBindTexture(GL_TEXTURE_2D, b.getGLName());
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
   EXPECT_EQ(wrap, GL_REPEAT);

   // Copies and assignment count; self-assignment keeps the texture.
   TextureRef c(b);
   EXPECT_EQ(b.getEntry()->refCount, 3);
   c = c;
   EXPECT_EQ(b.getEntry()->refCount, 3);
   c = clamped;
   EXPECT_EQ(b.getEntry()->refCount, 2);
   EXPECT_EQ(clamped.getEntry()->refCount, 2);

   U32 name = b.getGLName();
   delete a;
   b.release();
   EXPECT_TRUE(b.isNull());
   EXPECT_EQ(TextureManager::lookup(intern("game/ui/tile"), BitmapTexture, false), nullptr);
   EXPECT_FALSE(glIsTexture(name));
   EXPECT_NE(TextureManager::lookup(intern("game/ui/tile"), BitmapTexture, true), nullptr);
}

TEST_F(TextureManagerTest, FolderFallbacksAndAlphaCompanions)
{
   GBitmap* button = patterned(8, 8, GBitmap::RGBA);
   writeImage("game/ui/button.png", *button, true);
   delete button;
   GBitmap* sky = patterned(16, 8);
   writeImage("game/sky.jpg", *sky, false);
   writeImage("game/odd.jpg", *sky, false);
   GBitmap alpha(16, 8, false, GBitmap::Alpha);
   std::memset(alpha.getMipAddress(0), 0x80, 16 * 8);
   writeImage("game/sky.alpha.jpg", alpha, false);
   GBitmap smallAlpha(8, 8, false, GBitmap::Alpha);
   writeImage("game/odd.alpha.jpg", smallAlpha, false);
   delete sky;
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   // One folder up, registered under the shorter name.
   TextureRef fallback("game/ui/main/button");
   ASSERT_FALSE(fallback.isNull());
   EXPECT_EQ(fallback.getEntry()->texFileName, intern("game/ui/button"));
   EXPECT_EQ(TextureManager::lookup(intern("game/ui/main/button"), BitmapTexture, false), nullptr);
   // Two folders up still found by the parent search of the last step.
   GBitmap* deep = TextureManager::loadBitmapByName("game/ui/a/b/button", true);
   ASSERT_NE(deep, nullptr);
   EXPECT_EQ(deep->width, 8u);
   delete deep;
   EXPECT_EQ(TextureManager::loadBitmapByName("game/ui/a/b/button", false), nullptr);

   {
      contest::CapturedOutput out;
      TextureRef missing("game/ui/nothing");
      EXPECT_TRUE(missing.isNull());
      EXPECT_TRUE(out.saw("Could not locate texture: game/ui/nothing"));
      out.clear();
      EXPECT_EQ(TextureManager::findOrLoad("game/ui/nothing", BitmapTexture, false, true), nullptr);
      EXPECT_TRUE(out.messages().empty());
   }

   GBitmap* merged = TextureManager::loadBitmapByName("game/sky", false);
   ASSERT_NE(merged, nullptr);
   EXPECT_EQ(merged->format, GBitmap::RGBA);
   EXPECT_EQ(merged->numMipLevels, 1u);
   EXPECT_NEAR(merged->getTexelAddress(3, 2)[3], 0x80, 2);
   EXPECT_NEAR(merged->getTexelAddress(9, 5)[0], 9, 6);
   delete merged;

   GBitmap* odd = TextureManager::loadBitmapByName("game/odd", false);
   ASSERT_NE(odd, nullptr);
   EXPECT_EQ(odd->format, GBitmap::RGB);   // companion of another size discarded
   delete odd;

   // A file of another kind under the name is no bitmap: nothing is made of
   // it at all.
   gResourceManager->addCreateFunction(".other", makeOther, ResourceKind::Other);
   testutil::writeFile("game/level.other", "not a bitmap");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   gOthersFreed = 0;
   EXPECT_EQ(TextureManager::loadBitmapByName("game/level.other", false), nullptr);
   EXPECT_EQ(gOthersFreed, 0);
}

TEST_F(TextureManagerTest, EnlargementAndMipReductionAsUploaded)
{
   // 100 x 60 kind 0: a 128 x 64 texture, edges repeated.
   TextureRef plain(nullptr, patterned(100, 60, GBitmap::RGBA), BitmapTexture, false);
   EXPECT_EQ(plain.getWidth(), 128u);
   EXPECT_EQ(plain.getHeight(), 64u);
   EXPECT_EQ(plain.getBitmapWidth(), 100u);
   EXPECT_EQ(plain.getDownloadedHeight(), 60u);
   std::vector<U8> texels(128 * 64 * 4);
   glBindTexture(GL_TEXTURE_2D, plain.getGLName());
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
   auto at = [&](U32 x, U32 y) { return texels.data() + (y * 128 + x) * 4; };
   EXPECT_EQ(at(50, 20)[0], 50);
   EXPECT_EQ(at(127, 20)[0], 99);   // right of column 99 repeats it
   EXPECT_EQ(at(127, 20)[1], 20);
   EXPECT_EQ(at(10, 63)[1], 59);    // below row 59 repeats it
   EXPECT_EQ(at(127, 63)[0], 99);
   GLint filter = 0;
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
   EXPECT_EQ(filter, GL_LINEAR);

   // Reductions are clamped to 0..5.
   struct Case { const char* arg; S32 stored; };
   for (const Case& c : {Case{"9", 5}, Case{"-3", 0}, Case{"2", 2}})
   {
      contest::call({"setOpenGLMipReduction", c.arg});
      EXPECT_EQ(TextureManager::smMipReduction, c.stored) << c.arg;
   }
   contest::call({"setOpenGLSkyMipReduction", "1"});
   EXPECT_EQ(TextureManager::smSkyMipReduction, 1);

   // Kind 4 256 x 256 with reduction 2: GL level 0 is the 64 x 64 level.
   TextureRef mesh(nullptr, patterned(256, 256), MeshTexture, false);
   EXPECT_EQ(mesh.getDownloadedWidth(), 64u);
   EXPECT_EQ(mesh.getDownloadedHeight(), 64u);
   EXPECT_EQ(mesh.getWidth(), 256u);
   glBindTexture(GL_TEXTURE_2D, mesh.getGLName());
   GLint width = 0;
   glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
   EXPECT_EQ(width, 64);
   glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &width);
   EXPECT_EQ(width, 1);   // levels 2..8 went to GL levels 0..6
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
   EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);

   // A sky texture takes the sky reduction; a detail texture none, trilinear
   // only for bump kinds.
   TextureRef skyTexture(nullptr, patterned(64, 64), SkyTexture, false);
   EXPECT_EQ(skyTexture.getDownloadedWidth(), 32u);
   TextureRef detail(nullptr, patterned(64, 64), DetailTexture, false);
   EXPECT_EQ(detail.getDownloadedWidth(), 64u);
   TextureRef bump(nullptr, patterned(64, 64), InvertedBumpTexture, false);
   glBindTexture(GL_TEXTURE_2D, bump.getGLName());
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
   EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
   std::vector<U8> bumpTexels(64 * 64 * 3);
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, bumpTexels.data());
   EXPECT_EQ(bumpTexels[(5 * 64 + 10) * 3], (255 - 10) >> 1);   // inverted, then halved

   // Nearest filtering sticks to the entry.
   plain.setNearestFilter();
   glBindTexture(GL_TEXTURE_2D, plain.getGLName());
   glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
   EXPECT_EQ(filter, GL_NEAREST);
}

// Texels converted or repeated on their way to GL (palette indices, sides
// that are not powers of two) go a band of rows at a time: the texture is
// the bitmap, its last column and row repeated, its indices as their
// colours; replaced in place by refresh; and a rectangle sent with a border
// lands where asked, its border repeating its edge.
TEST_F(TextureManagerTest, TexelsReachGLAsTheBitmapHoldsThem)
{
   ASSERT_FALSE(gGLCaps.palettedTexture);
   auto paletted = [](U32 w, U32 h) {
      GBitmap* bitmap = new GBitmap(w, h, false, GBitmap::Palettized);
      GPalette* palette = new GPalette;
      palette->type = 1;
      for (U32 i = 0; i < 256; i++)
         palette->colors[i].set(U8(i), U8(255 - i), U8(i * 7), U8(i < 128 ? 255 : i));
      bitmap->setPalette(palette);
      for (U32 y = 0; y < h; y++)
         for (U32 x = 0; x < w; x++)
            *bitmap->getTexelAddress(x, y) = U8((x * 3 + y * 5) & 127);
      return bitmap;
   };
   struct Case
   {
      const char* what;
      GBitmap* bitmap;
      bool opaque;
   } cases[] = {
      {"rgb 700 x 300", patterned(700, 300), true},
      {"rgba 100 x 60", patterned(100, 60, GBitmap::RGBA), true},
      {"palette 64 x 32", paletted(64, 32), true},
      {"palette 300 x 90", paletted(300, 90), true},
   };
   for (const Case& c : cases)
   {
      const U32 w = c.bitmap->width, h = c.bitmap->height;
      TextureRef texture(nullptr, c.bitmap, true);   // registered: the bitmap is kept
      const U32 texW = texture.getWidth(), texH = texture.getHeight();
      auto expectTexels = [&](const char* when) {
         std::vector<U8> texels(size_t(texW) * texH * 4);
         glBindTexture(GL_TEXTURE_2D, texture.getGLName());
         glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
         U32 wrong = 0;
         for (U32 y = 0; y < texH; y++)
            for (U32 x = 0; x < texW; x++)
            {
               ColorI want;
               c.bitmap->getPixelColor(x < w ? x : w - 1, y < h ? y : h - 1, want);
               const U8* got = texels.data() + (size_t(y) * texW + x) * 4;
               wrong += got[0] != want.red || got[1] != want.green || got[2] != want.blue || got[3] != want.alpha;
            }
         EXPECT_EQ(wrong, 0u) << c.what << " " << when;
      };
      expectTexels("uploaded");
      EXPECT_EQ(texture.getEntry()->opaque, c.opaque) << c.what;
      // New texels in place, one of them not opaque.
      U8* first = c.bitmap->getTexelAddress(w - 1, h - 1);
      if (c.bitmap->format == GBitmap::Palettized)
         *first = 200;
      else
      {
         first[0] = 1;
         if (c.bitmap->format == GBitmap::RGBA)
            first[3] = 9;
      }
      texture.refresh();
      expectTexels("refreshed");
      EXPECT_EQ(texture.getEntry()->opaque, c.bitmap->format == GBitmap::RGB) << c.what;
   }

   // A blank texture takes rectangles with a border; what none covers is
   // what a new bitmap holds (every byte 0xFF).
   GBitmap* source = patterned(41, 30);   // rows of 123 bytes
   TextureEntry* blank = TextureManager::createBlank(100, 60, *source, true);
   TextureRef page(blank);
   EXPECT_EQ(page.getWidth(), 128u);
   EXPECT_TRUE(TextureManager::sendRect(blank, *source, 5, 6, 10, 8, 20, 30, 1));
   EXPECT_FALSE(TextureManager::sendRect(blank, *source, 35, 6, 10, 8, 20, 30, 1));   // past the source
   EXPECT_FALSE(TextureManager::sendRect(blank, *source, 5, 6, 10, 8, 0, 30, 1));     // border past the page
   std::vector<U8> texels(128 * 64 * 4);
   glBindTexture(GL_TEXTURE_2D, page.getGLName());
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
   auto at = [&](U32 x, U32 y) { return texels.data() + (y * 128 + x) * 4; };
   EXPECT_EQ(at(20, 30)[0], 5);
   EXPECT_EQ(at(20, 30)[1], 6);
   EXPECT_EQ(at(29, 37)[0], 14);
   EXPECT_EQ(at(29, 37)[1], 13);
   EXPECT_EQ(at(19, 29)[0], 5);   // the corner repeats the frame's corner
   EXPECT_EQ(at(19, 29)[1], 6);
   EXPECT_EQ(at(30, 38)[0], 14);
   EXPECT_EQ(at(30, 38)[1], 13);
   EXPECT_EQ(at(31, 38)[0], 255);   // untouched
   EXPECT_EQ(at(0, 0)[3], 255);
   delete source;
}

TEST_F(TextureManagerTest, HoldsStayUntilClearTextureHolds)
{
   TextureEntry* entry = nullptr;
   {
      TextureRef held("held", patterned(32, 32), MeshTexture, false);
      entry = held.getEntry();
      EXPECT_TRUE(entry->holding);
   }
   EXPECT_EQ(TextureManager::lookup(intern("held"), MeshTexture, false), entry);
   EXPECT_EQ(entry->refCount, 0);
   EXPECT_NE(entry->texGLName, 0u);

   TextureRef stillUsed("used", patterned(32, 32), MeshTexture, false);
   EXPECT_EQ(contest::call({"clearTextureHolds"}), "1");
   EXPECT_EQ(TextureManager::lookup(intern("held"), MeshTexture, false), nullptr);
   // The used one lost its hold: it goes at its last release.
   EXPECT_FALSE(stillUsed.getEntry()->holding);
   stillUsed.release();
   EXPECT_EQ(TextureManager::lookup(intern("used"), MeshTexture, false), nullptr);
   EXPECT_EQ(contest::call({"clearTextureHolds"}), "0");
}

TEST_F(TextureManagerTest, FlushReleasesAndRecreatesEveryTexture)
{
   GBitmap* image = patterned(32, 32);
   writeImage("game/art/rock.png", *image, true);
   writeImage("game/art/gone.png", *image, true);
   delete image;
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   TextureRef rock("game/art/rock");
   TextureRef gone("game/art/gone", MeshTexture);
   TextureRef keep("keep", patterned(16, 16), BitmapKeepTexture, false);
   GBitmap* noDownloadBitmap = patterned(16, 16);
   TextureRef noDownload("nodl", noDownloadBitmap, BitmapNoDownloadTexture, false);
   GBitmap* registered = patterned(16, 16, GBitmap::RGBA);
   TextureRef font("font", registered, false);
   ASSERT_FALSE(rock.isNull());
   ASSERT_FALSE(gone.isNull());
   EXPECT_EQ(noDownload.getGLName(), 0u);
   EXPECT_EQ(font.getDownloadedWidth(), 16u);

   gEvents.seen.clear();
   S32 keyA = TextureManager::registerEventCallback(recordA, nullptr);
   S32 keyB = TextureManager::registerEventCallback(recordB, nullptr);
   S32 keyC = TextureManager::registerEventCallback(recordA, nullptr);
   EXPECT_EQ(keyB, keyA + 1);
   TextureManager::unregisterEventCallback(keyC);
   TextureManager::unregisterEventCallback(999);

   // Kill: names gone (one call), entries and counts stay; a second kill and
   // a resurrect while live do nothing.
   TextureManager::resurrect();
   EXPECT_TRUE(gEvents.seen.empty());
   std::vector<U32> oldNames{rock.getGLName(), gone.getGLName(), keep.getGLName(), font.getGLName()};
   TextureManager::releaseGLTextures();
   TextureManager::releaseGLTextures();
   EXPECT_EQ(gEvents.seen, (std::vector<std::pair<int, U32>>{{0, 0}, {1, 0}}));
   for (U32 name : oldNames)
      EXPECT_FALSE(glIsTexture(name));
   EXPECT_EQ(rock.getGLName(), 0u);
   EXPECT_EQ(rock.getEntry()->refCount, 1);
   EXPECT_EQ(noDownload.getBitmap(), noDownloadBitmap);

   // The gone file vanishes before the re-creation: empty texture, warning.
   ASSERT_EQ(std::remove("game/art/gone.png"), 0);
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   contest::CapturedOutput out;
   TextureManager::resurrect();
   EXPECT_EQ(gEvents.seen, (std::vector<std::pair<int, U32>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
   for (TextureRef* ref : {&rock, &gone, &keep, &font})
      EXPECT_TRUE(glIsTexture(ref->getGLName()));
   bool warned = false;
   for (const std::string& text : out.texts())
      warned |= text.find("game/art/gone") != std::string::npos;
   EXPECT_TRUE(warned);
   EXPECT_EQ(gone.getBitmapWidth(), 32u);
   EXPECT_EQ(noDownload.getGLName(), 0u);
   EXPECT_EQ(noDownload.getBitmap(), noDownloadBitmap);
   EXPECT_EQ(font.getBitmap(), registered);
   // Kind 1 reloaded by name: "keep" has no file, so it comes back empty too.
   EXPECT_EQ(keep.getBitmap() != nullptr, true);

   // A registered bitmap changed in place and refreshed reaches GL.
   registered->getTexelAddress(1, 1)[0] = 0xAB;
   font.refresh();
   std::vector<U8> texels(16 * 16 * 4);
   glBindTexture(GL_TEXTURE_2D, font.getGLName());
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
   EXPECT_EQ(texels[(1 * 16 + 1) * 4], 0xAB);

   // flushTextureCache is the kill and the re-creation.
   gEvents.seen.clear();
   contest::call({"flushTextureCache"});
   EXPECT_EQ(gEvents.seen, (std::vector<std::pair<int, U32>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
   EXPECT_TRUE(glIsTexture(rock.getGLName()));
   TextureManager::unregisterEventCallback(keyA);
   TextureManager::unregisterEventCallback(keyB);
}

TEST_F(TextureManagerTest, LargeBitmapsAreCutInto256Chunks)
{
   GBitmap* big = patterned(600, 300);
   writeImage("game/big.png", *big, true);
   delete big;
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   ChunkedTextureRef chunked("game/big");
   ASSERT_FALSE(chunked.isNull());
   EXPECT_EQ(chunked.getColumns(), 3u);
   EXPECT_EQ(chunked.getRows(), 2u);
   const U32 widths[3] = {256, 256, 88};
   const U32 heights[2] = {256, 44};
   for (U32 r = 0; r < 2; r++)
      for (U32 c = 0; c < 3; c++)
      {
         TextureRef chunk = chunked.getChunk(c, r);
         ASSERT_FALSE(chunk.isNull());
         EXPECT_EQ(chunk.getBitmapWidth(), widths[c]);
         EXPECT_EQ(chunk.getBitmapHeight(), heights[r]);
         EXPECT_TRUE(glIsTexture(chunk.getGLName()));
      }
   // Chunk (1, 1) starts at texel (256, 256) of the bitmap.
   TextureRef chunk = chunked.getChunk(1, 1);
   std::vector<U8> texels(256 * 64 * 3);
   glBindTexture(GL_TEXTURE_2D, chunk.getGLName());
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
   EXPECT_EQ(texels[0], U8(256));
   EXPECT_EQ(texels[1], U8(256));
   EXPECT_EQ(texels[3], U8(257));
   chunk.release();
   EXPECT_TRUE(chunked.getChunk(5, 0).isNull());

   ChunkedTextureRef again("game/big");
   EXPECT_EQ(again.get(), chunked.get());
   TextureManager::releaseGLTextures();
   EXPECT_TRUE(chunked.getChunk(0, 0).isNull());
   TextureManager::resurrect();
   EXPECT_TRUE(glIsTexture(chunked.getChunk(2, 1).getGLName()));
   EXPECT_EQ(chunked.getChunk(2, 1).getBitmapWidth(), 88u);
}

// A picture held for repeating: on a driver that takes textures of any size,
// the picture alone; on one that takes only powers of two, whole copies of
// it in a power of two of at least 256 texels (its last column and row past
// them), repeating wrap only where the copies fill the texture, and nothing
// where no layout gains. Made from the file by name, shared, and made again
// after a display change.
TEST_F(TextureManagerTest, RepeatTexturesHoldWholeCopiesOfThePicture)
{
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   struct Case
   {
      U32 w, h;
      bool anySize;
      bool made;
      U32 texW, texH;
   } cases[] = {
      {3, 3, true, true, 3, 3},        {7, 1, true, true, 7, 1},       {300, 200, true, true, 300, 200},
      {3, 3, false, true, 256, 256},   {7, 1, false, true, 256, 256},  {3, 1, false, true, 256, 256},
      {4, 4, false, true, 256, 256},   {100, 64, false, true, 256, 256}, {300, 200, false, false, 0, 0},
      {1, 300, false, true, 256, 512},
   };
   for (const Case& c : cases)
   {
      const std::string name = "game/p" + std::to_string(c.w) + "x" + std::to_string(c.h);
      GBitmap* picture = patterned(c.w, c.h, GBitmap::RGBA);
      writeImage(name + ".png", *picture, true);
      delete picture;
   }
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   const bool had = gGLCaps.textureNonPowerOfTwo;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.anySize ? " any size" : " powers of two"));
      gGLCaps.textureNonPowerOfTwo = c.anySize;
      const std::string name = "game/p" + std::to_string(c.w) + "x" + std::to_string(c.h);
      TextureRef repeat(TextureManager::findOrLoadRepeat(name.c_str(), c.w, c.h));
      ASSERT_EQ(!repeat.isNull(), c.made);
      if (!c.made)
         continue;
      EXPECT_EQ(repeat.getWidth(), c.texW);
      EXPECT_EQ(repeat.getHeight(), c.texH);
      EXPECT_EQ(repeat.getBitmapWidth(), c.w);
      const bool exact = c.texW % c.w == 0 && c.texH % c.h == 0;
      EXPECT_EQ(TextureManager::repeatsExactly(repeat.getEntry()), exact);
      EXPECT_EQ(TextureRef(TextureManager::findOrLoadRepeat(name.c_str(), c.w, c.h)).getEntry(), repeat.getEntry());

      for (int pass = 0; pass < 2; pass++)
      {
         std::vector<U8> texels(size_t(c.texW) * c.texH * 4);
         glBindTexture(GL_TEXTURE_2D, repeat.getGLName());
         glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
         const U32 copiesX = c.texW / c.w, copiesY = c.texH / c.h;
         int wrong = 0;
         for (U32 y = 0; y < c.texH; y++)
            for (U32 x = 0; x < c.texW; x++)
            {
               const U32 sx = x < copiesX * c.w ? x % c.w : c.w - 1, sy = y < copiesY * c.h ? y % c.h : c.h - 1;
               const U8* t = &texels[(size_t(y) * c.texW + x) * 4];
               wrong += t[0] != U8(sx) || t[1] != U8(sy) || t[2] != U8(sx ^ sy) || t[3] != 255;
            }
         EXPECT_EQ(wrong, 0) << "pass " << pass;
         GLint wrap = 0;
         glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
         EXPECT_EQ(wrap, exact ? GL_REPEAT : GL_CLAMP_TO_EDGE);
         // The second pass: after a display change, made again from the file.
         TextureManager::releaseGLTextures();
         TextureManager::resurrect();
      }
   }
   gGLCaps.textureNonPowerOfTwo = had;
}

// A chunked image as one repeating texture reduced by a power of two: each
// texel the mean of the image's texels under it.
TEST_F(TextureManagerTest, ChunkedImagesReduceToOneRepeatingTexture)
{
   // Texel (x, y) is (4 (x / 2) + 2 (x % 2), 4 (y / 2) + 2 (y % 2), 90):
   // each 2 x 2 block's mean is (4i + 1, 4j + 1, 90).
   GBitmap image(300, 40, false, GBitmap::RGB);
   for (U32 y = 0; y < 40; y++)
      for (U32 x = 0; x < 300; x++)
      {
         U8* t = image.getTexelAddress(x, y);
         t[0] = U8(4 * (x / 2) + 2 * (x % 2));
         t[1] = U8(4 * (y / 2) + 2 * (y % 2));
         t[2] = 90;
      }
   writeImage("game/wide.png", image, true);
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   ChunkedTextureRef chunked("game/wide");
   ASSERT_EQ(chunked.getColumns(), 2u);

   const bool had = gGLCaps.textureNonPowerOfTwo;
   gGLCaps.textureNonPowerOfTwo = true;
   TextureRef half = chunked.getReducedRepeat(1);
   ASSERT_FALSE(half.isNull());
   EXPECT_EQ(half.getWidth(), 150u);
   EXPECT_EQ(half.getHeight(), 20u);
   EXPECT_TRUE(TextureManager::repeatsExactly(half.getEntry()));
   EXPECT_EQ(chunked.getReducedRepeat(1).getEntry(), half.getEntry());
   std::vector<U8> texels(150 * 20 * 4);
   glBindTexture(GL_TEXTURE_2D, half.getGLName());
   glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
   int wrong = 0;
   for (U32 j = 0; j < 20; j++)
      for (U32 i = 0; i < 150; i++)
      {
         const U8* t = &texels[(j * 150 + i) * 4];
         wrong += t[0] != U8(4 * i + 1) || t[1] != U8(4 * j + 1) || t[2] != 90 || t[3] != 255;
      }
   EXPECT_EQ(wrong, 0);
   // Far reductions end at one texel; a display change lets them go.
   TextureRef tiny = chunked.getReducedRepeat(12);
   EXPECT_EQ(tiny.getWidth(), 1u);
   EXPECT_EQ(tiny.getHeight(), 1u);
   half.release();
   tiny.release();
   TextureManager::releaseGLTextures();
   TextureManager::resurrect();

   // Powers of two only: resampled to the next power of two, still whole.
   gGLCaps.textureNonPowerOfTwo = false;
   TextureRef pow2 = chunked.getReducedRepeat(1);
   ASSERT_FALSE(pow2.isNull());
   EXPECT_EQ(pow2.getBitmapWidth(), 256u);
   EXPECT_EQ(pow2.getBitmapHeight(), 32u);
   EXPECT_TRUE(TextureManager::repeatsExactly(pow2.getEntry()));
   EXPECT_TRUE(chunked.getReducedRepeat(ChunkedTexture::MaxReduction).isNull());
   gGLCaps.textureNonPowerOfTwo = had;
}
