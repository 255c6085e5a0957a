// Material lists: both stored forms (binary and text) read back with only
// the file part of each name, the failures of damaged data, writing, and
// loading the textures from a shape's folder on a real GL context. Material
// property maps through addMaterialMapping.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/core/resourceFixture.h"
#include "testUtil.h"

#include "console/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "qgl/gBitmap.h"
#include "qgl/materialList.h"
#include "qgl/materialPropertyMap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"
#include "unit/qgl/glTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
   // The names of a list, null ones as "<null>".
   std::vector<std::string> materialNames(const MaterialList& list)
   {
      std::vector<std::string> out;
      for (U32 i = 0; i < list.size(); i++)
         out.push_back(list.getMaterialName(i) ? list.getMaterialName(i) : "<null>");
      return out;
   }

   // One length byte, then the characters with no terminator: "a" becomes 01 61. The length must
   // fit in that byte, so names here have to stay under 256 characters.
   std::string pstring(const std::string& s) { return std::string(1, char(s.size())) + s; }

   // A form byte of 1, the four bytes of count in the machine's own order, then the names. The
   // count is passed apart from the names so that a case can claim more names than follow.
   std::string binaryForm(const std::vector<std::string>& names, U32 count)
   {
      std::string out(1, '\x01');
      out.append(reinterpret_cast<const char*>(&count), 4);
      for (const std::string& n : names)
         out += pstring(n);
      return out;
   }

   // The names are what the list must hold after the read even when ok is false: names read before
   // the damage stay in the list.
   struct ReadCase
   {
      const char* name;
      std::string bytes;
      bool ok;
      std::vector<std::string> names;
   };

   // Takes the bytes by value because the stream wants a writable pointer, which the const string
   // of a case can't give. The stream is opened for reading only.
   bool readList(MaterialList& list, std::string bytes)
   {
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      return list.read(stream);
   }
}

TEST(MaterialList, ReadsBothFormsKeepingOnlyTheFilePart)
{
   // A first byte of 1 selects the binary form and other bytes start text, which ends at an empty
   // line or at the end of the data. So "after the end" is not read, and the zero first byte gives
   // an empty first line and a good, empty list. An empty name fails the binary form at once: "b"
   // is never reached. The explicit lengths matter where the literal holds a zero byte, which
   // would otherwise end the string.
   const std::vector<ReadCase> cases = {
      {"binary", binaryForm({"textures/wood.png", "a\\b\\c", "plain"}, 3), true, {"wood.png", "c", "plain"}},
      {"binary empty", binaryForm({}, 0), true, {}},
      {"text", "textures/wood.png\r\na\\b\\c\r\n\r\nafter the end\r\n", true, {"wood.png", "c"}},
      // The first byte read to tell the form belongs to the first name.
      {"text starting with w", "wood\nmetal/rust\n\n", true, {"wood", "rust"}},
      {"text without the empty line", "one\ntwo", true, {"one", "two"}},
      {"text of an empty line", "\r\nname\r\n", true, {}},
      {"binary with an empty name", binaryForm({"a", "", "b"}, 3), false, {"a"}},
      {"binary cut short", binaryForm({"a"}, 5), false, {"a"}},
      {"binary without a count", std::string("\x01\x02", 2), false, {}},
      {"nothing", "", false, {}},
      {"a zero first byte", std::string("\0abc\n", 5), true, {}},
   };
   for (const ReadCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      MaterialList list;
      // No case expects "stale", so a read must drop the earlier contents even when it fails.
      list.addMaterial("stale");
      EXPECT_EQ(readList(list, c.bytes), c.ok);
      EXPECT_EQ(materialNames(list), c.names);
   }
}

TEST(MaterialList, TextLinesAreCutAtTheBuffer)
{
   // A line longer than the 1024-byte buffer never overruns it.
   std::string longName(3000, 'x');
   MaterialList list;
   EXPECT_TRUE(readList(list, longName + "\n\n"));
   // The number of names is left open, so the test accepts a long line that is split as well as
   // one that is cut. At least one name must arrive, or the loop below would check nothing.
   ASSERT_GE(list.size(), 1u);
   for (U32 i = 0; i < list.size(); i++)
      EXPECT_LT(std::string(list.getMaterialName(i)).size(), 1024u);
}

TEST(MaterialList, WritesBothFormsAndReadsThemBack)
{
   const char* names[] = {"grass", "stone.jpg"};
   MaterialList list(2, names);
   std::vector<char> buffer(256, 0);
   {
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      ASSERT_TRUE(list.write(out));
      // Only the bytes up to tell() were written, here 1 + 4 + 6 + 10 = 21; the rest of the buffer
      // must stay out of the comparison.
      EXPECT_EQ(std::string(buffer.data(), out.tell()), binaryForm({"grass", "stone.jpg"}, 2));
      MaterialList back;
      EXPECT_TRUE(readList(back, std::string(buffer.data(), out.tell())));
      EXPECT_EQ(materialNames(back), materialNames(list));
   }
   {
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      ASSERT_TRUE(list.writeText(out));
      // These 20 bytes overwrite the start of the 21 from the binary form, so again tell() marks
      // the end. The last empty line is what ends the list for the reader.
      EXPECT_EQ(std::string(buffer.data(), out.tell()), "grass\r\nstone.jpg\r\n\r\n");
      MaterialList back;
      EXPECT_TRUE(readList(back, std::string(buffer.data(), out.tell())));
      EXPECT_EQ(materialNames(back), materialNames(list));
   }
   // A full stream reports the failure.
   char tiny[4];
   // The form byte and the count alone need five bytes, so four are too few before the first name
   // is reached.
   MemStream full(sizeof(tiny), tiny, false, true);
   EXPECT_FALSE(list.write(full));
}

TEST(MaterialList, LoadsTexturesFromTheShapeFolder)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   qgltest::GLTestContext gl;
   if (!gl.ready())
      GTEST_SKIP() << "no offscreen GL context";
   renderingAllowed = true;
   {
      // The texels are never set, since only the loading is tested and not the picture. The same
      // PNG is stored under both names.
      GBitmap image(8, 8, false, GBitmap::RGB);
      std::vector<U8> bytes(1 << 16);
      MemStream out(U32(bytes.size()), bytes.data(), false, true);
      ASSERT_TRUE(image.savePng(out));
      testutil::writeFile("shapes/wood.png", std::string(reinterpret_cast<char*>(bytes.data()), out.tell()));
      testutil::writeFile("shapes/stone.png", std::string(reinterpret_cast<char*>(bytes.data()), out.tell()));
   }
   simtest::ScopedResourceManager resources;
   GBitmap::registerResourceTypes();
   ASSERT_TRUE(gResourceManager->setModPaths("shapes"));
   // The list lives in the block below, so its texture references are released before the manager
   // is destroyed at the end of the test.
   TextureManager::create();
   {
      // The names carry no extension, yet they must find the .png files. The empty name in the
      // middle keeps its slot with a null texture and does not count as a failure.
      const char* names[] = {"wood", "", "stone"};
      MaterialList list(3, names);
      // Kind and clamp are set before loadAll because the textures take them when they are loaded,
      // as the entry checks below show.
      list.setTextureKind(MeshTexture);
      list.setClamp(true);
      EXPECT_TRUE(list.loadAll("shapes"));
      ASSERT_FALSE(list.getMaterial(0).isNull());
      EXPECT_TRUE(list.getMaterial(1).isNull());
      EXPECT_EQ(list.getMaterial(0).getEntry()->type, MeshTexture);
      EXPECT_TRUE(list.getMaterial(0).getEntry()->clamp);
      EXPECT_STREQ(list.getMaterial(0).getEntry()->texFileName, "shapes/wood");

      // A copy shares the textures (one more reference each) and settings.
      TextureEntry* wood = list.getMaterial(0).getEntry();
      // The count is measured, not assumed, so the test pins only the difference: one more while
      // the copy lives, and back again after its destructor.
      S32 refs = wood->refCount;
      {
         MaterialList copy(list);
         EXPECT_EQ(copy.getMaterial(0).getEntry(), wood);
         EXPECT_EQ(wood->refCount, refs + 1);
         EXPECT_EQ(copy.getTextureKind(), MeshTexture);
         EXPECT_TRUE(copy.getClamp());
      }
      EXPECT_EQ(wood->refCount, refs);

      // A missing material makes loadAll false; out of range is ignored.
      list.addMaterial("missing");
      restest::ConsoleCapture capture;
      EXPECT_FALSE(list.loadAll("shapes"));
      EXPECT_TRUE(list.getMaterial(3).isNull());
      // Index 99 is far past the four materials, and the call must simply return.
      list.loadMaterial(99, "shapes");

      // A texture made from a bitmap.
      U32 made = list.addMaterial("painted", new GBitmap(4, 4, false, GBitmap::RGB), BitmapKeepTexture, false);
      EXPECT_FALSE(list.getMaterial(made).isNull());
      list.clearMaterials();
      EXPECT_EQ(list.size(), 0u);
   }
   TextureManager::preDestroy();
   TextureManager::destroy();
}

using MaterialPropertyMapTest = simtest::SimFixture;

TEST_F(MaterialPropertyMapTest, AddMaterialMappingParsesEachForm)
{
   restest::ConsoleCapture capture;
   // Without an object named MaterialPropertyMap the call returns "0" and prints an error.
   EXPECT_EQ(contest::call({"addMaterialMapping", "Wood", "sound: 2"}), "0");
   EXPECT_TRUE(capture.contains("Error, cannot find the global material map object"));

   // The first word is the class and the one in brackets the object's name, by which the map is
   // looked up.
   Con::evalString("new MaterialPropertyMap(MaterialPropertyMap);");
   MaterialPropertyMap* map = nullptr;
   ASSERT_TRUE(Sim::findObject("MaterialPropertyMap", map));

   // The first four colour numbers fill color; the fifth is the alpha of secondColor, which
   // repeats the first three. Keywords match in either case, blanks before a value are dropped,
   // and "extra" after the sound number is ignored. An unknown keyword brings a warning, but the
   // call still returns "1".
   EXPECT_EQ(contest::call({"addMaterialMapping", "Wood", "color: 1 0.5 0.25 1 0.5", "DETAIL:\t details/grain",
                            "environment: sky 0.3", "sound: 3 extra", "", "bogus: 1"}),
             "1");
   const MaterialPropertyMap::MapEntry* e = map->getMapEntry("wood");
   ASSERT_NE(e, nullptr);
   EXPECT_STRCASEEQ(e->name, "Wood");
   const F32 colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
   const F32 second[4] = {1.0f, 0.5f, 0.25f, 0.5f};
   for (int k = 0; k < 4; k++)
   {
      EXPECT_FLOAT_EQ(e->color[k], colour[k]);
      EXPECT_FLOAT_EQ(e->secondColor[k], second[k]);
   }
   EXPECT_STREQ(e->detailMapName, "details/grain");
   EXPECT_STREQ(e->environMapName, "sky");
   EXPECT_FLOAT_EQ(e->environmentReflectance, 0.3f);
   EXPECT_EQ(e->sound, 3);
   EXPECT_TRUE(capture.contains("Warning, misunderstood material parameter: bogus: 1 in materialEntry Wood"));

   // Again in another case: a warning, the maps reset, the rest kept.
   EXPECT_EQ(contest::call({"addMaterialMapping", "WOOD", "environment: lake"}), "1");
   EXPECT_TRUE(capture.contains("Warning, overwriting material properties for: WOOD"));
   EXPECT_EQ(map->getEntryCount(), 1u);
   // The overwritten entry keeps index 0. Its reflectance falls to 0 because "environment: lake"
   // gives no number, while sound 3 remains from the first call.
   e = map->getMapEntryFromIndex(0);
   EXPECT_EQ(e->detailMapName, nullptr);
   EXPECT_STREQ(e->environMapName, "lake");
   EXPECT_FLOAT_EQ(e->environmentReflectance, 0.0f);
   EXPECT_EQ(e->sound, 3);

   // A new entry starts from the defaults; short colours fill with 0.
   EXPECT_EQ(contest::call({"addMaterialMapping", "Stone", "color: 0.5"}), "1");
   EXPECT_EQ(map->getIndexFromName("stone"), 1);
   e = map->getMapEntryFromIndex(1);
   // A sound of -1 is the default of a new entry, so it can be told from sound 0.
   EXPECT_EQ(e->sound, -1);
   EXPECT_FLOAT_EQ(e->color[0], 0.5f);
   EXPECT_FLOAT_EQ(e->color[1], 0.0f);
   // Alpha is filled with 0 as well, not with 1, when a colour is given without it.
   EXPECT_FLOAT_EQ(e->color[3], 0.0f);
   // With two entries, 2 is the first index past the end; both ends of the range give null.
   EXPECT_EQ(map->getMapEntryFromIndex(2), nullptr);
   EXPECT_EQ(map->getMapEntryFromIndex(-1), nullptr);
   EXPECT_EQ(map->getMapEntry("metal"), nullptr);
   EXPECT_EQ(map->getIndexFromName("metal"), -1);
}
