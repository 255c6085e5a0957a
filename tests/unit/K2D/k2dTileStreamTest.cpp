// Tile layers and maps saved and loaded: the layer part down to its bytes, a
// hand-built version-2 layer, tile-layer and tile-map files (also bad ones,
// which change nothing), the active tile stream frame and the sample tiles,
// and a platform level where a ball falls onto tiles and rests there for
// thousands of steps, saved with its scene and played again from the file.
#include "unit/K2D/k2dDrawFixture.h"
#include "unit/console/consoleTestUtil.h"

#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dGunTurret.h"
#include "K2D/k2dStaticSprite.h"
#include "K2D/k2dTestTile.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "console/simBase.h"
#include "core/memStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace k2ddraw;

namespace
{
   // Red steps by 60 with each 16-pixel column: 20, 80, 140 and 200 across a 64-pixel strip. Two
   // frames of the cut sheet are therefore told apart by colour.
   ColorI stripColour(U32 x, U32)
   {
      return ColorI(U8(60 * (x / 16) + 20), 100, 200, 255);
   }

   // The value's own bytes are appended in host order, as wide as T. Callers name T because a bare
   // literal would deduce int and put four bytes where the format has one, as in put<U8>(expected,
   // 0).
   template <class T>
   void put(std::string& out, T value)
   {
      out.append(reinterpret_cast<const char*>(&value), sizeof(T));
   }
   // A text is one length byte and then its characters with no terminator: "TfStrip" becomes 07
   // and seven letters, and an empty text is a single zero byte. The length has to fit that one
   // byte.
   void putText(std::string& out, const char* text)
   {
      out += char(std::strlen(text));
      out += text;
   }

   // Each test starts with a four-frame sheet, an animation over its first three frames and an
   // empty tile map in the scene. The helpers move objects to and from byte strings, so a test can
   // compare, edit or hand-build what a file would hold.
   struct TileFileTest : DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         // Returning from the base SetUp does not end this one, so a skip or fatal failure there
         // has to be looked for before the scene is used.
         if (IsSkipped() || HasFatalFailure())
            return;
         // The picture has to exist before the image map that names it is declared. 64 x 16 pixels
         // cut into 16 x 16 cells give frames 0 to 3, so frame 4 is the first invalid one.
         writePng("game/tfstrip.png", 64, 16, stripColour);
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "TfStrip",
                                                   "imageName = \"game/tfstrip\"; cellWidth = 16; cellHeight = 16; "
                                                   "filterMode = NONE;"));
         // Declared after TfStrip, which it refers to by name.
         ASSERT_TRUE(declare<k2dAnimationDatablock>("k2dAnimationDatablock", "TfAnim",
                                                    "imageMap = TfStrip; animationFrames = \"0 1 2\"; "
                                                    "animationTime = 3;"));
         map = simtest::make<k2dTileMap>("TfMap");
         graph->addToScene(map);
      }

      // createTileLayer hands back an object id, which is looked up and cast here. The result is
      // null if no layer has that id. Tiles are 16 x 16, the size freshCollisionBytes() assumes as
      // well.
      k2dTileLayer* layer(k2dTileMap* owner, U32 countX, U32 countY)
      {
         return dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(owner->createTileLayer(countX, countY, 16, 16))));
      }

      // Each call takes a new serialise id. With an id already used the object would write
      // nothing, as the layer part test shows, and the string would come back empty.
      std::string saveBytes(k2dSceneObject* object)
      {
         // One megabyte is the most a saved object may take here; only the part up to the stream
         // position is returned.
         std::vector<U8> buffer(1 << 20);
         MemStream out(U32(buffer.size()), buffer.data(), false, true);
         EXPECT_TRUE(object->saveStream(out, graph->nextSerialiseId(), 0));
         return std::string(reinterpret_cast<const char*>(buffer.data()), out.tell());
      }

      bool loadBytes(k2dSceneObject* object, const std::string& bytes)
      {
         // The stream wants a writable buffer, so it reads from a copy that lives until the load
         // is done.
         std::string copy = bytes;
         MemStream in(U32(copy.size()), copy.data(), true, false);
         Vector<k2dSceneObject*> references;
         return object->loadStream(in, graph, references, true);
      }

      // The bytes a fresh tile's collision record writes.
      std::string freshCollisionBytes(const char* name)
      {
         // The settings repeat what a new tile gets: no automatic mass, immovable, tile-sized, a
         // four-point polygon. They have to stay in step with the layer's own defaults, or the
         // byte comparisons fail. The name is the tile's position as text, such as "2 1".
         k2dPhysics record;
         record.setupForOwner(nullptr, name);
         record.setAutoMassInertia(false);
         record.setImmovable(true);
         record.setSize(k2dVector(16, 16));
         record.setCollisionPolyPrimitive(4);
         record.setCollisionDetection(k2dPhysics::DetectPolygon);
         std::vector<U8> buffer(4096);
         MemStream out(U32(buffer.size()), buffer.data(), false, true);
         EXPECT_TRUE(record.saveStream(out, 77, 0));
         return std::string(reinterpret_cast<const char*>(buffer.data()), out.tell());
      }

      // Made in SetUp, and still null if that returned early.
      k2dTileMap* map = nullptr;
   };
}

// The expected bytes are built by hand, field by field, so a change of order, width or default in
// the format shows up here even if saving and loading still agree with each other.
TEST_F(TileFileTest, K2DLayerPartWritesTheDocumentedBytes)
{
   // A 3 x 2 layer with one static tile at (2, 1).
   k2dTileLayer* l = layer(map, 3, 2);
   ASSERT_TRUE(l->setStaticTile(2, 1, "TfStrip", 2));
   const std::string bytes = saveBytes(l);
   // The scene object's own part comes first and is not compared. From the tag on, everything is
   // compared to the end of the string, so the layer part also has to be the last thing written.
   const size_t at = bytes.find("2DTL");
   ASSERT_NE(at, std::string::npos);

   std::string expected = "2DTL";
   // The first 3 is the format version, the second the column count; the row count follows, and
   // then the tile size as two floats.
   put<U32>(expected, 3);
   put<U32>(expected, 3);
   put<U32>(expected, 2);
   put<F32>(expected, 16);
   put<F32>(expected, 16);
   // Two wrap flags, X and then Y, and then four floats for panning. The version-2 layer below
   // shows that the first float is the pan position in X and the last the auto pan in Y.
   put<U8>(expected, 0);
   put<U8>(expected, 0);
   for (int i = 0; i < 4; i++)
      put<F32>(expected, 0);
   // Column by column: (0,0) (0,1) (1,0) (1,1) (2,0) empty, then (2,1).
   expected += std::string(5, '\0');
   // A present tile starts with 1 where an empty one is a lone 0. Its type follows as four bytes,
   // 0 for a static tile, and then the image map's name and the frame.
   put<U8>(expected, 1);
   put<U32>(expected, 0);
   putText(expected, "TfStrip");
   put<U32>(expected, 2);
   expected += freshCollisionBytes("2 1");
   putText(expected, "");   // custom data
   putText(expected, "");   // script
   expected += std::string(4, '\0');   // actioned, collision, flips
   EXPECT_EQ(bytes.substr(at), expected);

   // The same save id writes nothing the second time.
   std::vector<U8> buffer(4096);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   const U32 id = graph->nextSerialiseId();
   ASSERT_TRUE(l->saveStream(out, id, 0));
   // The second call still returns true; only the unmoved stream position tells that nothing was
   // added.
   const U32 once = out.tell();
   ASSERT_TRUE(l->saveStream(out, id, 0));
   EXPECT_EQ(out.tell(), once);
}

// A version-2 tile has no custom data field: its script follows the collision record directly. The
// layer has to load such bytes, warn when asked to, and write the newer version from then on.
TEST_F(TileFileTest, K2DHandBuiltVersionTwoLayerLoads)
{
   // The layer starts as 1 x 1 with 16-unit tiles, so the 2 x 1 count and the size of 8 checked
   // later can only have come from the bytes.
   k2dTileLayer* l = layer(map, 1, 1);
   const std::string saved = saveBytes(l);
   // Only the layer part is built by hand. The scene object part before the tag is taken from a
   // real save, so that the load reaches the tag at the right place.
   std::string bytes = saved.substr(0, saved.find("2DTL"));
   bytes += "2DTL";
   // The first 2 is the version, the second the column count, followed by one row.
   put<U32>(bytes, 2);
   put<U32>(bytes, 2);
   put<U32>(bytes, 1);
   put<F32>(bytes, 8);
   put<F32>(bytes, 8);
   put<U8>(bytes, 1);
   put<U8>(bytes, 0);
   put<F32>(bytes, 4);
   put<F32>(bytes, 0);
   put<F32>(bytes, 0);
   put<F32>(bytes, 2);
   // Cell (0, 0) is present and static, showing frame 1 of TfStrip.
   put<U8>(bytes, 1);
   put<U32>(bytes, 0);
   putText(bytes, "TfStrip");
   put<U32>(bytes, 1);
   bytes += freshCollisionBytes("0 0");
   // In version 3 a custom data text would stand before this one. Reading these bytes as version 3
   // would take the script for custom data and shift all that follows.
   putText(bytes, "TfFired();");
   put<U8>(bytes, 1);   // already actioned
   put<U8>(bytes, 1);   // collision on
   put<U8>(bytes, 0);
   put<U8>(bytes, 1);   // flipped vertically
   put<U8>(bytes, 0);   // (1, 0) empty

   // The warning is expected with this preference on, so it is turned on for the one load and off
   // again after it.
   Con::evalString("$pref::K2D::warnFileDeprecated = true;");
   contest::CapturedOutput out;
   ASSERT_TRUE(loadBytes(l, bytes));
   Con::evalString("$pref::K2D::warnFileDeprecated = false;");
   EXPECT_TRUE(out.saw("k2dTileLayer::loadStream() - Loading Deprecated Version 2! (Save as higher version!)"));
   EXPECT_EQ(l->getTileCountX(), 2u);
   EXPECT_EQ(l->getTileSizeX(), 8.0f);
   EXPECT_TRUE(l->getWrapX());
   EXPECT_EQ(l->getPanX(), 4.0f);
   EXPECT_EQ(l->getAutoPanY(), 2.0f);
   EXPECT_STREQ(l->getTileTypeText(0, 0), "static TfStrip 1");
   EXPECT_STREQ(l->getTileScript(0, 0), "TfFired();");
   EXPECT_TRUE(l->getTileScriptActioned(0, 0));
   // Custom data that was never stored reads as a null pointer, whereas the type text of an empty
   // cell is an empty string.
   EXPECT_EQ(l->getTileCustomData(0, 0), nullptr);
   // Both flags start as the opposite of what is expected, so a call that returned true without
   // setting them would be caught.
   bool fx = true, fy = false;
   ASSERT_TRUE(l->getTileFlip(0, 0, fx, fy));
   EXPECT_FALSE(fx);
   EXPECT_TRUE(fy);
   EXPECT_STREQ(l->getTileTypeText(1, 0), "");

   // Saved again it is version 3.
   const std::string again = saveBytes(l);
   const size_t at = again.find("2DTL");
   U32 version = 0;
   // The version is the four bytes right after the four-byte tag.
   std::memcpy(&version, again.data() + at + 4, 4);
   EXPECT_EQ(version, 3u);
}

// Two layers of different sizes hold static, animated and active tiles between them. They go
// through a map file into another scene, then one goes through bare bytes and through a layer
// file, since the three ways differ in what they reset.
TEST_F(TileFileTest, K2DMapFileRoundTripKeepsEveryKindOfTile)
{
   k2dTileLayer* a = layer(map, 4, 3);
   k2dTileLayer* b = layer(map, 2, 2);
   ASSERT_TRUE(a->setStaticTile(0, 0, "TfStrip", 3));
   ASSERT_TRUE(a->setTileFlip(0, 0, true, true));
   ASSERT_TRUE(a->setTileCustomData(0, 0, "coin 5"));
   ASSERT_TRUE(a->setTileScript(0, 0, "TfTouched"));
   ASSERT_TRUE(a->setTileCollisionActive(0, 0, true));
   // Three points between -1 and 1 replace the tile's default four-point polygon, so the collision
   // text compared later is not one that a fresh tile would have anyway.
   const k2dVector tri[3] = {k2dVector(-1, 1), k2dVector(0, -1), k2dVector(1, 1)};
   ASSERT_TRUE(a->setTileCollisionPolyCustom(0, 0, 3, tri));
   // With false as the last argument the tile shares its animation controller: this one and the
   // tile at (1, 1) of the other layer use one together. The tile at (2, 2) passes true and gets
   // its own, which makes two controllers for three tiles.
   ASSERT_TRUE(a->setAnimatedTile(1, 0, "TfAnim", false));
   ASSERT_TRUE(b->setAnimatedTile(1, 1, "TfAnim", false));
   ASSERT_TRUE(a->setAnimatedTile(2, 2, "TfAnim", true));
   const S32 testId = a->setActiveTile(3, 1, "k2dTestTile", "");
   ASSERT_NE(b->setActiveTile(0, 1, "k2dGunTurret", ""), 0);
   // A phase other than the starting one, so that what a load keeps and what it resets can be told
   // apart.
   dynamic_cast<k2dTestTile*>(Sim::findObject(SimId(testId)))->setPhase(0.5f);
   a->setWrap(true, false);
   b->setPanPosition(3, 7);
   ASSERT_TRUE(map->saveTileMap("tiles/level.tmap"));
   const std::string file = testutil::readFile("tiles/level.tmap");
   EXPECT_NE(file.find("2DTM"), std::string::npos);

   // Into the map of another scene.
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   k2dTileMap* copy = simtest::make<k2dTileMap>();
   second->addToScene(copy);
   // A value the file has to overwrite: the saved map has no lifetime, so after the load it reads
   // 0 and not 30.
   copy->setLifetime(30);
   ASSERT_TRUE(copy->loadTileMap("tiles/level.tmap"));
   ASSERT_EQ(copy->getTileLayerCount(), 2u);
   EXPECT_EQ(copy->getLifetime(), 0.0f);
   k2dTileLayer* ca = copy->getTileLayerObject(0);
   k2dTileLayer* cb = copy->getTileLayerObject(1);
   // The layers belong to the scene of the map that loaded them, not to the one they were saved
   // from.
   EXPECT_EQ(ca->getSceneGraph(), second);
   EXPECT_TRUE(ca->mIsChild);
   EXPECT_TRUE(ca->getWrapX());
   EXPECT_EQ(cb->getPanY(), 7.0f);
   // The texts are compared with the original layer cell by cell, empty cells included, so a tile
   // read into the wrong column or row fails too.
   for (U32 y = 0; y < 3; y++)
      for (U32 x = 0; x < 4; x++)
      {
         EXPECT_STREQ(ca->getTileTypeText(x, y), a->getTileTypeText(x, y)) << x << " " << y;
         EXPECT_STREQ(ca->getTileCollisionText(x, y), a->getTileCollisionText(x, y)) << x << " " << y;
      }
   EXPECT_STREQ(cb->getTileTypeText(0, 1), "active k2dGunTurret");
   EXPECT_STREQ(ca->getTileCustomData(0, 0), "coin 5");
   EXPECT_STREQ(ca->getTileScript(0, 0), "TfTouched");
   bool fx = false, fy = false;
   ASSERT_TRUE(ca->getTileFlip(0, 0, fx, fy));
   EXPECT_TRUE(fx && fy);
   // The shared pair shares a controller again; the unique one has its own.
   EXPECT_EQ(copy->getControllerCount(), 2u);
   k2dTileLayer::k2dTileCell* one = nullptr;
   k2dTileLayer::k2dTileCell* two = nullptr;
   ASSERT_TRUE(ca->getTileCell(1, 0, one) && cb->getTileCell(1, 1, two) && one && two);
   // The same node in both layers means the sharing reaches across the whole map and not just
   // within one layer.
   EXPECT_EQ(one->node, two->node);
   // Loading a map resets its layers: the test tile starts again at phase
   // 0. Its stream part brings the phase back (colour and offset are not
   // stored).
   k2dTileLayer::k2dTileCell* active = nullptr;
   ASSERT_TRUE(ca->getTileCell(3, 1, active) && active);
   k2dTestTile* tile = dynamic_cast<k2dTestTile*>(static_cast<k2dTileMap::cActiveTileNode*>(active->node)->tile.get());
   ASSERT_TRUE(tile);
   EXPECT_EQ(tile->getPhase(), 0.0f);
   ASSERT_TRUE(loadBytes(ca, saveBytes(a)));
   // The load has read the tiles anew, so the cell and its tile are looked up again; the earlier
   // pointers must not be used past this point.
   ASSERT_TRUE(ca->getTileCell(3, 1, active) && active);
   tile = dynamic_cast<k2dTestTile*>(static_cast<k2dTileMap::cActiveTileNode*>(active->node)->tile.get());
   ASSERT_TRUE(tile);
   EXPECT_NEAR(tile->getPhase(), 0.5f, 1e-6f);

   // A layer file keeps one layer; saving it raises onLayerSaved and names
   // the file, loading it resets the fired scripts.
   Con::evalString("function k2dTileLayer::onLayerSaved(%this) { $TfSaved = %this; }");
   ASSERT_TRUE(a->saveTileLayer("tiles/one.tlay"));
   EXPECT_EQ(std::string(Con::readVariable("$TfSaved")), std::string(a->getIdString()));
   EXPECT_STREQ(a->getLayerFile(), "tiles/one.tlay");
   ASSERT_TRUE(a->getTileCell(0, 0, one));
   one->scriptActioned = true;
   ASSERT_TRUE(cb->loadTileLayer("tiles/one.tlay"));
   // The target was 2 x 2 and takes the 4 x 3 size of the file.
   EXPECT_EQ(cb->getTileCountX(), 4u);
   EXPECT_STREQ(cb->getTileScript(0, 0), "TfTouched");
   EXPECT_FALSE(cb->getTileScriptActioned(0, 0));
   // "-" names no file and leaves the tiles alone.
   Con::evalString((std::string(cb->getIdString()) + ".LayerFile = \"-\";").c_str());
   EXPECT_STREQ(cb->getLayerFile(), "");
   EXPECT_STREQ(cb->getTileTypeText(0, 0), "static TfStrip 3");
}

// A level saved with a tile sheet of six cells and loaded after the sheet
// was cut to four (its cells made wider): every object comes back, and the
// tiles on the frames the sheet lost show its last frame, as a frame past
// the end is drawn, keeping their own (a later save loses nothing). With the
// sheet gone, its tiles are left out with a line and the rest loads.
TEST_F(TileFileTest, K2DLevelLoadsWholeAfterItsTileSheetLostCells)
{
   // Red rises by 40 and green falls by 35 from cell to cell, from (20, 220) to (220, 45), so all
   // six cells differ in colour.
   writePng("game/tfsix.png", 96, 16,
            [](U32 x, U32) { return ColorI(U8(40 * (x / 16) + 20), U8(220 - 35 * (x / 16)), 90, 255); });
   // The text ends at the cell width so that the same picture can be cut in two ways: 96 / 16
   // gives six frames, 96 / 24 gives four.
   const char* const sheet = "imageName = \"game/tfsix\"; cellHeight = 16; filterMode = NONE; cellWidth = ";
   ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "TfSix", std::string(sheet) + "16;"));
   k2dTileLayer* row = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(6, 1, 10, 10))));
   ASSERT_TRUE(row);
   // A 60 x 10 row centred on (30, 5) covers x 0 to 60, so tile x has its middle at 10x + 5. The
   // pixel checks below rely on this.
   row->setSize(Point2F(60, 10));
   row->setPosition(Point2F(30, 5));
   for (U32 x = 0; x < 6; x++)
      ASSERT_TRUE(row->setStaticTile(x, 0, "TfSix", x)) << x;
   k2dStaticSprite* sprite = simtest::make<k2dStaticSprite>();
   graph->addToScene(sprite);
   // The sprite shows a frame that the cut takes away as well, so its return is part of the test.
   ASSERT_TRUE(sprite->setImageMap("TfSix", 5));
   // Plain objects added after the map, off the row at y 40. If reading the layer ended at a wrong
   // place, the objects behind it would be the ones to suffer.
   for (int i = 0; i < 9; i++)
   {
      k2dSceneObject* object = simtest::make<k2dSceneObject>();
      graph->addToScene(object);
      object->setPosition(Point2F(F32(i), 40));
   }
   ASSERT_TRUE(graph->saveScene("tiles/level.scn"));
   const U32 saved = graph->getChildCount();
   ASSERT_EQ(saved, 12u);   // the map and its layer, the sprite, nine objects

   // The sheet's cells made wider: four of them.
   Con::evalString("TfSix.delete();");
   k2dImageMapDatablock* cut = declare<k2dImageMapDatablock>("k2dImageMapDatablock", "TfSix", std::string(sheet) + "24;");
   ASSERT_TRUE(cut);
   ASSERT_EQ(cut->getFrameCount(), 4u);
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   contest::CapturedOutput out;
   ASSERT_TRUE(second->loadScene("tiles/level.scn"));
   EXPECT_EQ(second->getChildCount(), saved);
   // Frames 0 to 3 remain, so the tiles with frames 4 and 5 are the two counted, and the one at
   // (4, 0) is named first.
   EXPECT_TRUE(out.saw("k2dTileLayer::loadStream() - 2 tile(s) name a frame their k2dImageMapDatablock Datablock "
                       "does not have (first: frame 4 of 'TfSix' at 4, 0); they show its last frame."));
   k2dTileMap* loaded = second->getGlobalTileMap();
   ASSERT_TRUE(loaded);
   ASSERT_EQ(loaded->getTileLayerCount(), 1u);
   k2dTileLayer* back = loaded->getTileLayerObject(0);
   // The type text gives the stored frame, not the one drawn: the last two still say 4 and 5.
   for (U32 x = 0; x < 6; x++)
      EXPECT_EQ(std::string(back->getTileTypeText(x, 0)), "static TfSix " + std::to_string(x)) << x;
   // Drawn: the tiles past the cut show the last frame, as the tile on it.
   second->integrateStep(1.0f / 60.0f, nullptr);
   // The background is black, which no frame of the sheet is, so a tile that was not drawn is told
   // from one that was.
   glClearColor(0, 0, 0, 1);
   glClear(GL_COLOR_BUFFER_BIT);
   second->drawScene(RectF(0, 0, kSize, kSize), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
   glFinish();
   // x 35 is the middle of tile 3, whose frame is the last one left. Tiles 4 and 5, at 45 and 55,
   // have to match it.
   const Pixel last = worldPixel(35, 5);
   EXPECT_FALSE(nearPixel(last, 0, 0, 0)) << last;
   for (int x : {45, 55})
   {
      const Pixel p = worldPixel(x, 5);
      EXPECT_TRUE(nearPixel(p, last.r, last.g, last.b)) << x << " " << p << " " << last;
   }
   // Tile 2 shows another frame. Without this check a row drawn in one colour throughout would
   // pass.
   EXPECT_FALSE(nearPixel(worldPixel(25, 5), last.r, last.g, last.b));
   // Saved again, the tiles keep their frames.
   ASSERT_TRUE(second->saveScene("tiles/again.scn"));
   k2dSceneGraph* again = simtest::make<k2dSceneGraph>();
   ASSERT_TRUE(again->loadScene("tiles/again.scn"));
   ASSERT_TRUE(again->getGlobalTileMap());
   EXPECT_STREQ(again->getGlobalTileMap()->getTileLayerObject(0)->getTileTypeText(5, 0), "static TfSix 5");

   // The sheet gone: its tiles are left out, everything else comes back.
   Con::evalString("TfSix.delete();");
   k2dSceneGraph* third = simtest::make<k2dSceneGraph>();
   // Lines from the first load are dropped, so that the message checked next can only come from
   // this one.
   out.clear();
   ASSERT_TRUE(third->loadScene("tiles/level.scn"));
   EXPECT_EQ(third->getChildCount(), saved);
   EXPECT_TRUE(out.saw("k2dTileLayer::loadStream() - 6 tile(s) name no valid k2dImageMapDatablock or "
                       "k2dAnimationDatablock Datablock (first: 'TfSix' at 0, 0); they are left out."));
   ASSERT_TRUE(third->getGlobalTileMap());
   EXPECT_STREQ(third->getGlobalTileMap()->getTileLayerObject(0)->getTileTypeText(2, 0), "");
}

// Each bad file is offered to a map or layer that already holds tiles, and a failed load has to
// leave those as they were. Good copies of both files are kept as text and damaged in memory.
TEST_F(TileFileTest, K2DBadTileFilesChangeNothing)
{
   k2dTileLayer* l = layer(map, 2, 2);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TfStrip", 1));
   ASSERT_NE(l->setActiveTile(1, 1, "k2dTestTile", ""), 0);
   ASSERT_TRUE(map->saveTileMap("bad/map.tmap"));
   ASSERT_TRUE(l->saveTileLayer("bad/layer.tlay"));
   const std::string mapFile = testutil::readFile("bad/map.tmap");
   const std::string layerFile = testutil::readFile("bad/layer.tlay");

   // The layer is compared by address too, so a map that threw its layer away and built an equal
   // one would fail. The ASSERT leaves only this lambda; the caller goes on with its next step.
   auto unchanged = [&](const char* what) {
      ASSERT_EQ(map->getTileLayerCount(), 1u) << what;
      EXPECT_EQ(map->getTileLayerObject(0), l) << what;
      EXPECT_STREQ(l->getTileTypeText(0, 0), "static TfStrip 1") << what;
      EXPECT_STREQ(l->getTileTypeText(1, 1), "active k2dTestTile") << what;
   };

   // Cut files, at every tenth byte.
   for (size_t cut = 0; cut < mapFile.size(); cut += 10)
   {
      testutil::writeFile("bad/cut.tmap", mapFile.substr(0, cut));
      contest::CapturedOutput out;
      EXPECT_FALSE(map->loadTileMap("bad/cut.tmap")) << cut;
      unchanged("cut map");
   }
   for (size_t cut = 0; cut < layerFile.size(); cut += 10)
   {
      testutil::writeFile("bad/cut.tlay", layerFile.substr(0, cut));
      contest::CapturedOutput out;
      EXPECT_FALSE(l->loadTileLayer("bad/cut.tlay")) << cut;
      unchanged("cut layer");
   }

   // A class name that is no active tile costs its tile: nothing of it is
   // made, and the layer loads without it, with a line.
   std::string wrongClass = layerFile;
   const size_t at = wrongClass.find("k2dTestTile");
   ASSERT_NE(at, std::string::npos);
   // Both names have eleven letters, so the length byte before the name stays right and nothing
   // after it moves. The class is the only thing wrong.
   wrongClass.replace(at, 11, "k2dScroller");
   testutil::writeFile("bad/class.tlay", wrongClass);
   const U32 objects = graph->getChildCount();
   contest::CapturedOutput out;
   EXPECT_TRUE(l->loadTileLayer("bad/class.tlay"));
   EXPECT_TRUE(out.saw("k2dTileMap::createActiveTileNode() - Couldn't create k2dActiveTile class (k2dScroller)"));
   EXPECT_TRUE(out.saw("k2dTileLayer::loadStream() - 1 tile(s) could not be read whole (first: k2dScroller at 1, "
                       "1); they are left out."));
   // The scene has no more objects than before, so no scroller was left behind by the refused
   // tile.
   EXPECT_EQ(graph->getChildCount(), objects);
   EXPECT_STREQ(l->getTileTypeText(0, 0), "static TfStrip 1");
   EXPECT_STREQ(l->getTileTypeText(1, 1), "");
   // That load did change the layer, so the good file is loaded again before the next checks of
   // unchanged tiles.
   ASSERT_TRUE(l->loadTileLayer("bad/layer.tlay"));
   unchanged("class");

   // Counts beyond the bytes, and tiles of no size.
   const size_t header = layerFile.find("2DTL") + 8;
   std::string huge = layerFile;
   // The largest positive 32-bit count, far more columns than the file has bytes for. It has to be
   // refused from the header; the row count stays 2, as the message shows.
   const U32 count = 0x7fffffff;
   std::memcpy(&huge[header], &count, 4);
   testutil::writeFile("bad/huge.tlay", huge);
   EXPECT_FALSE(l->loadTileLayer("bad/huge.tlay"));
   EXPECT_TRUE(out.saw("k2dTileLayer::loadStream() - Invalid Tile Count [2147483647/2]!"));
   std::string flat = layerFile;
   const F32 zero = 0.0f;
   std::memcpy(&flat[header + 8], &zero, 4);
   testutil::writeFile("bad/flat.tlay", flat);
   EXPECT_FALSE(l->loadTileLayer("bad/flat.tlay"));
   EXPECT_TRUE(out.saw("k2dTileLayer::loadStream() - Invalid Tile Size [0.000000/16.000000]!"));
   unchanged("counts");
   EXPECT_FALSE(map->loadTileMap("bad/none.tmap"));
   EXPECT_TRUE(out.saw("k2dTileMap::loadTileMap() - Could not Open File 'bad/none.tmap' for TileMap Load."));
   unchanged("missing");

   // Saves: a map without layers writes nothing; writers refuse paths
   // outside the game.
   k2dTileMap* empty = simtest::make<k2dTileMap>();
   graph->addToScene(empty);
   EXPECT_FALSE(empty->saveTileMap("bad/empty.tmap"));
   EXPECT_TRUE(out.saw("k2dTileMap::saveTileMap() - Cannot Save without at least a single Tile Layer!"));
   EXPECT_EQ(testutil::readFile("bad/empty.tmap"), "");
   EXPECT_FALSE(map->saveTileMap("../outside.tmap"));
   EXPECT_TRUE(out.saw("k2dTileMap::saveTileMap() - Could not open File '../outside.tmap' for TileMap Save."));
   EXPECT_FALSE(l->saveTileLayer("../outside.tlay"));
   unchanged("saves");
}

//-----------------------------------------------------------------------------
// Active tiles.

// A damaged tile record costs that tile alone: a tile type or active-tile
// class no layer knows, and a collision record whose tag, version, point
// count, name length or values are damaged, leave out their tile with a
// line; every other tile, the other layer and the objects after the map
// come back. Each damage in turn at every tile it fits, in a level.
TEST_F(TileFileTest, K2DDamagedTileCostsOnlyItself)
{
   // Seven of the nine cells are filled, with each kind of tile and with empty cells (1, 0) and
   // (1, 2) between them. The second layer and the object behind the map show whether reading goes
   // on at the right byte after a damaged tile.
   k2dTileLayer* l = layer(map, 3, 3);
   k2dTileLayer* other = layer(map, 2, 2);
   ASSERT_TRUE(l->setStaticTile(0, 0, "TfStrip", 1));
   ASSERT_TRUE(l->setAnimatedTile(0, 1, "TfAnim", false));
   ASSERT_NE(l->setActiveTile(0, 2, "k2dTestTile", ""), 0);
   ASSERT_TRUE(l->setStaticTile(1, 1, "TfStrip", 2));
   const k2dVector ramp[3] = {k2dVector(-1, 1), k2dVector(1, 1), k2dVector(1, -1)};
   ASSERT_TRUE(l->setTileCollisionPolyCustom(1, 1, 3, ramp));
   ASSERT_TRUE(l->setTileScript(1, 1, "TfRamp"));
   ASSERT_NE(l->setActiveTile(2, 0, "k2dTestTile", ""), 0);
   ASSERT_TRUE(l->setAnimatedTile(2, 1, "TfAnim", true));
   ASSERT_TRUE(l->setStaticTile(2, 2, "TfStrip", 3));
   ASSERT_TRUE(other->setStaticTile(1, 1, "TfStrip", 0));
   k2dSceneObject* after = simtest::make<k2dSceneObject>();
   graph->addToScene(after);
   after->setPosition(Point2F(7, 7));
   ASSERT_TRUE(graph->saveScene("tiles/damage.scn"));
   const std::string saved = testutil::readFile("tiles/damage.scn");
   // Kept in file order, so the text of cell (x, y) is at x * 3 + y; (2, 0), for example, is entry
   // 6.
   std::vector<std::string> types;
   for (U32 x = 0; x < 3; x++)
      for (U32 y = 0; y < 3; y++)
         types.push_back(l->getTileTypeText(x, y));

   // The present tiles in file order (x outer, y inner): where each head
   // (its type) and each collision record lies.
   const U32 present[][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {2, 1}, {2, 2}};
   const size_t tiles = saved.find("2DTL");
   ASSERT_NE(tiles, std::string::npos);
   std::vector<size_t> heads, records;
   // Starting at the tag leaves out any collision record written earlier in the file, and stopping
   // at seven leaves out the one of the second layer's tile.
   for (size_t at = saved.find("2DPM", tiles); records.size() < 7; at = saved.find("2DPM", at + 4))
   {
      ASSERT_NE(at, std::string::npos);
      records.push_back(at);
   }
   // A head is the present byte, four bytes of type (0 static, 1 animated, 2 active), the name's
   // length and the name. The lengths are passed because the zero bytes would end a C string. The
   // second layer has a static TfStrip tile too, which lies past the last record and so is not
   // taken.
   for (const std::string& head : {std::string("\x01\x00\x00\x00\x00\x07TfStrip", 13),
                                   std::string("\x01\x01\x00\x00\x00\x06TfAnim", 12),
                                   std::string("\x01\x02\x00\x00\x00\x0bk2dTestTile", 17)})
      for (size_t at = saved.find(head, tiles); at != std::string::npos && at < records.back();
           at = saved.find(head, at + 1))
         heads.push_back(at);
   // The search went kind by kind; sorted by position, entry t belongs to the same tile as
   // records[t] and present[t].
   std::sort(heads.begin(), heads.end());
   ASSERT_EQ(heads.size(), 7u);

   // One overwrite of bytes at a fixed distance from a tile's head or its collision record. It
   // replaces as many bytes as it writes, so the file keeps its length and all else its place.
   struct Damage
   {
      const char* label;
      bool onHead;   // at the head, or at the collision record
      U32 offset;
      std::string bytes;
      bool activeOnly = false;
   };
   auto word = [](U32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   // In a head the type is at 1 and the name at 6; in a record the tag is at 0, the version at 4
   // and the point count at 8. The unknown class has eleven letters like k2dTestTile, so the
   // length byte still fits.
   const Damage damages[] = {
      {"tile type 3", true, 1, word(3)},
      {"tile type 99", true, 1, word(99)},
      {"tile type -1", true, 1, word(0xFFFFFFFFu)},
      {"active-tile class unknown", true, 6, "k2dNoneTile", true},
      {"collision tag", false, 3, "X"},
      {"collision version", false, 4, word(99)},
      {"collision point count 0", false, 8, word(0)},
      {"collision point count 1", false, 8, word(1)},
      {"collision point count 64", false, 8, word(64)},
      {"collision point count huge", false, 8, word(0x7FFFFFFFu)},
      {"collision position NaN", false, 38, std::string(reinterpret_cast<const char*>(&nan), 4)},
   };
   // Ten of the damages fit all seven tiles and the class name only the two active ones, which
   // makes 72 loads.
   for (const Damage& damage : damages)
      for (size_t t = 0; t < 7; t++)
      {
         const U32 x = present[t][0], y = present[t][1];
         if (damage.activeOnly && types[x * 3 + y] != "active k2dTestTile")
            continue;
         const std::string where = std::string(damage.label) + " at tile " + std::to_string(x) + ", " +
                                   std::to_string(y);
         std::string bytes = saved;
         bytes.replace((damage.onHead ? heads[t] : records[t]) + damage.offset, damage.bytes.size(), damage.bytes);
         testutil::writeFile("tiles/damaged.scn", bytes);
         // The same path is written anew each round, so the resource manager is told to drop what
         // it holds on it before the next load.
         gResourceManager->forget("tiles/damaged.scn");
         k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
         contest::CapturedOutput out;
         ASSERT_TRUE(second->loadScene("tiles/damaged.scn")) << where;
         second->processSafeDeletes(true);
         k2dTileMap* back = second->getGlobalTileMap();
         ASSERT_NE(back, nullptr) << where;
         // The lambda runs only if the count is wrong, and then adds the captured console lines to
         // the failure text.
         ASSERT_EQ(back->getTileLayerCount(), 2u) << where << ": " << [&] {
            std::string all;
            for (const std::string& text : out.texts())
               all += text + "\n";
            return all;
         }();
         k2dTileLayer* loaded = back->getTileLayerObject(0);
         EXPECT_STREQ(back->getTileLayerObject(1)->getTileTypeText(1, 1), "static TfStrip 0") << where;
         // The damaged cell has to be empty and the other eight as saved, so neither a lost
         // neighbour nor a half-read tile gets through.
         for (U32 cx = 0; cx < 3; cx++)
            for (U32 cy = 0; cy < 3; cy++)
               EXPECT_EQ(std::string(loaded->getTileTypeText(cx, cy)),
                         cx == x && cy == y ? std::string() : types[cx * 3 + cy])
                  << where << ": tile " << cx << ", " << cy;
         // The scripted tile can be asked for its script only in rounds where it is not the
         // damaged one.
         if (!(x == 1 && y == 1))
         {
            EXPECT_STREQ(loaded->getTileScript(1, 1), "TfRamp") << where;
         }
         bool said = false;
         // Only the fixed part of the line is looked for, since the tile named in it changes from
         // round to round.
         for (const std::string& text : out.texts())
            said = said || text.find("tile(s) could not be read whole") != std::string::npos;
         EXPECT_TRUE(said) << where;
         bool found = false;
         // The object list is a ring that ends at its head. The object saved after the map is
         // known by its position, (7, 7).
         for (k2dSceneObject* o = second->firstObject(); o && o != second->getListHead(); o = o->mSceneNext)
            found = found || o->getPosition() == Point2F(7, 7);
         EXPECT_TRUE(found) << where;
         // The scene is deleted each round, or the scenes of all earlier rounds would stay alive
         // together.
         Con::evalFormatted("%u.delete();", second->getId());
         // Stops at the first damage that fails, as the rounds after it would mostly repeat the
         // same report.
         if (HasFailure())
            return;
      }
}

TEST_F(TileFileTest, K2DActiveTileStreamFrameAndDatablock)
{
   // A bare tile that is never registered writes just its frame: the tag and version 1, eight
   // bytes. The second save under the same id adds nothing, so the frame is expected once.
   k2dActiveTile tile;
   std::vector<U8> buffer(256);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   ASSERT_TRUE(tile.saveStream(out, 5, 0));
   ASSERT_TRUE(tile.saveStream(out, 5, 0));
   std::string expected = "2DAT";
   put<U32>(expected, 1);
   EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), out.tell()), expected);

   struct Case
   {
      std::string bytes;
      const char* message;
   };
   std::string version2 = "2DAT";
   put<U32>(version2, 2);
   std::string wrongTag = "2DAX";
   put<U32>(wrongTag, 1);
   // Each case spoils one thing: the first has a good version behind a wrong tag, the second the
   // right tag with a version that has no handler.
   const Case cases[] = {{wrongTag, "k2dActiveTile::loadStream() - Invalid Stream Header ID!"},
                         {version2, "k2dActiveTile::loadStream() - Could not find handler for Version 2!"}};
   for (const Case& c : cases)
   {
      std::string bytes = c.bytes;
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      Vector<k2dSceneObject*> references;
      contest::CapturedOutput capture;
      EXPECT_FALSE(tile.loadStream(in, graph, references, false));
      EXPECT_TRUE(capture.saw(c.message)) << c.message;
   }

   // Registration: no datablock is fine, an invalid one is not.
   k2dActiveTile* plain = new k2dActiveTile;
   contest::CapturedOutput capture;
   EXPECT_TRUE(plain->addToSim());
   EXPECT_TRUE(capture.messages().empty());
   // A registered tile is given up through dispose(). The one refused further down never got into
   // the simulation and is deleted directly.
   plain->dispose();
   k2dActiveTileDatablock* datablock =
      declare<k2dActiveTileDatablock>("k2dActiveTileDatablock", "TfTileData", "note = 1;");
   ASSERT_TRUE(datablock);
   // The datablock was declared without trouble and is then marked invalid by hand, so the refusal
   // comes from that mark alone.
   datablock->setIsValid(false);
   k2dActiveTile* refused = new k2dActiveTile;
   refused->setDatablock(datablock);
   EXPECT_FALSE(refused->addToSim());
   EXPECT_TRUE(capture.saw("k2dActiveTile::onAdd() - k2dActiveTile Datablock is invalid! (TfTileData)"));
   delete refused;
}

TEST_F(TileFileTest, K2DSampleTilesBehave)
{
   k2dTileLayer* l = layer(map, 3, 1);
   k2dTestTile* test = dynamic_cast<k2dTestTile*>(Sim::findObject(SimId(l->setActiveTile(0, 0, "k2dTestTile", ""))));
   ASSERT_TRUE(test);
   EXPECT_EQ(test->getPhase(), 0.0f);
   test->setOffset(0.75f);
   graph->integrateStep(0.5f, nullptr);
   // Half a second brings the phase from 0 to 0.5. With the offset of 0.75 that makes 1.25, and
   // the brightness reads 0.25: the sum starts again at 1.
   EXPECT_NEAR(test->getBrightness(), 0.25f, 1e-5f);
   EXPECT_EQ(test->getColour().alpha, 1.0f);

   // The stored part is the phase alone.
   std::vector<U8> buffer(256);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   ASSERT_TRUE(test->saveStream(out, 9, 0));
   // Two frames with the same tag and version follow each other: the one a plain active tile
   // writes, as the test above shows, and then the test tile's own with its phase. The offset set
   // above is not in it.
   std::string expected = "2DAT";
   put<U32>(expected, 1);
   expected += "2DAT";
   put<U32>(expected, 1);
   put<F32>(expected, 0.5f);
   EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), out.tell()), expected);

   // Reset: phase 0, a new offset and colour.
   const F32 offset = test->getOffset();
   l->resetLayer();
   EXPECT_EQ(test->getPhase(), 0.0f);
   // The offset was set to 0.75 by hand, so a reset that forgot it would be seen here.
   EXPECT_NE(test->getOffset(), offset);

   // The turret.
   k2dGunTurret* turret =
      dynamic_cast<k2dGunTurret*>(Sim::findObject(SimId(l->setActiveTile(1, 0, "k2dGunTurret", ""))));
   ASSERT_TRUE(turret);
   contest::CapturedOutput capture;
   // A new turret has no image map, so even a small frame number is refused; the same call can
   // only be judged against a sheet once one is set.
   EXPECT_FALSE(turret->setFrame(1));
   EXPECT_TRUE(capture.saw("k2dGunTurret::setFrame() - Cannot set Frame without existing k2dImageMapDatablock "
                           "Datablock!"));
   EXPECT_FALSE(turret->setImageMap("TfStrip", 4));
   EXPECT_TRUE(capture.saw("k2dGunTurret::setImageMap() - Invalid Frame #4 for k2dImageMapDatablock Datablock! "
                           "(TfStrip)"));
   EXPECT_TRUE(turret->setImageMap("TfStrip", 3));
   EXPECT_FALSE(turret->setFrame(4));
   EXPECT_TRUE(capture.saw(std::string("k2dGunTurret::setFrame() - Invalid Frame #4 for k2dImageMapDatablock "
                                       "Datablock! (") +
                           turret->getIdString() + ")"));
   Con::evalString((std::string(turret->getIdString()) + ".setTrackObject(TfNobody);").c_str());
   EXPECT_TRUE(capture.saw("k2dGunTurret::setTrackObject() - Track Object is invalid! (TfNobody)"));
   k2dSceneObject* target = simtest::make<k2dSceneObject>();
   graph->addToScene(target);
   target->setPosition(Point2F(10, -50));
   ASSERT_TRUE(turret->setTrackObject(target));
   // Y grows downwards, so from (10, 10) the target at (10, -50) is straight up, which is angle 0.
   // From (0, -50) it is straight to the right, a quarter turn, so angles run clockwise from up.
   EXPECT_NEAR(turret->trackAngle(Point2F(10, 10)), 0.0f, 1e-6f);
   EXPECT_NEAR(turret->trackAngle(Point2F(0, -50)), F32(M_PI) / 2, 1e-5f);
   target->dispose();
   EXPECT_EQ(turret->trackAngle(Point2F(10, 10)), 0.0f);
}

//-----------------------------------------------------------------------------
// A platform level played as a game plays it.

TEST_F(TileFileTest, K2DBallRestsOnTilesThenAgainFromTheSceneFile)
{
   // A script builds the level: a row of solid tiles 10 units high whose top
   // is at y 30, and a ball dropped above it under gravity.
   Con::evalString("new k2dSceneGraph(TfPlay);"
                   "TfPlay.setConstantForce(\"0 100\", true);"
                   "$TfLayer = TfPlay.getGlobalTileMap().createTileLayer(10, 4, 10, 10);"
                   "$TfLayer.setPosition(\"0 0\"); $TfLayer.setSize(\"100 40\");"
                   "$TfLayer.setCollisionActiveReceive(true); $TfLayer.setImmovable(true);"
                   "function tfFloor(%layer) { for (%x = 0; %x < 10; %x++) {"
                   "  %layer.setStaticTile(%x, 3, TfStrip, %x % 4); %layer.setTileCollisionActive(%x, 3, true); } }"
                   "tfFloor($TfLayer);"
                   "new k2dSceneObject(TfBall) { scenegraph = TfPlay; Position = \"3 -20\"; Size = \"6 6\";"
                   "  CollisionDetectionMode = CIRCLE; CollisionCircleSuperscribed = false;"
                   "  CollisionActiveSend = true; CollisionActiveReceive = true; Restitution = 0.2; };");
   // The 100 x 40 layer is centred on the origin and reaches from y -20 to 20, so row 3 lies from
   // 10 to 20; the 30 above counts from the layer's own top edge. A ball 6 across then rests with
   // its centre at 10 - 3 = 7.
   k2dSceneGraph* play = dynamic_cast<k2dSceneGraph*>(Sim::findObject("TfPlay"));
   k2dSceneObject* ball = dynamic_cast<k2dSceneObject*>(Sim::findObject("TfBall"));
   k2dTileLayer* tiles = dynamic_cast<k2dTileLayer*>(Sim::findObject(Con::readVariable("$TfLayer")));
   ASSERT_TRUE(play && ball && tiles);

   // Used for the built scene and for the loaded one. 3000 steps of a sixtieth are 50 seconds of
   // play, long enough for slow sinking or growing jitter to show. An ASSERT in here leaves only
   // the lambda.
   auto playFor = [](k2dSceneGraph* scene, k2dSceneObject* body, k2dTileLayer* layer, U32 steps) {
      for (U32 step = 0; step < steps; step++)
      {
         scene->processFrame(1.0f / 60.0f);
         // Looked at in each step and not just at the end: 0.1 below the resting height of 7 is
         // all the ball may sink, even on landing.
         ASSERT_LT(body->getPosition().y, 7.1f) << "the ball sank into the tiles at step " << step;
         // Every tile record near the ball was placed in this step alone.
         for (U32 x = 0; x < 10; x++)
         {
            k2dTileLayer::k2dTileCell* cell = nullptr;
            ASSERT_TRUE(layer->getTileCell(x, 3, cell) && cell);
            // The step noted in a cell may be an older one but never lies ahead of the scene's
            // counter.
            EXPECT_LE(cell->placedInStep, scene->getStepCounter());
         }
      }
      // At the end the ball lies on the row and is almost still. The lower side matters here, as
      // the check in the loop would not notice a ball that hangs in the air.
      EXPECT_NEAR(body->getPosition().y, 7.0f, 0.5f);
      EXPECT_NEAR(body->getPhysics().getLinearVelocity().len(), 0.0f, 1.0f);
   };
   playFor(play, ball, tiles, 3000);
   k2dCollisionStatus status;
   // The script made the layer a receiver of collisions and not a sender, so asking it to send
   // finds nothing and leaves the status without a collision.
   EXPECT_FALSE(tiles->checkCollisionSend(0.1f, status, nullptr));
   EXPECT_FALSE(status.collided);

   // The scene file holds the map with its layer; a second scene plays it.
   ASSERT_TRUE(play->saveScene("level/tiles.scn"));
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   ASSERT_TRUE(second->loadScene("level/tiles.scn"));
   k2dTileLayer* loadedTiles = nullptr;
   k2dSceneObject* loadedBall = nullptr;
   for (k2dSceneObject* o = second->firstObject(); o && o != second->getListHead(); o = o->mSceneNext)
   {
      // Layers and maps are sorted out by type, so the one object left over in this scene is the
      // ball.
      if (k2dTileLayer* candidate = dynamic_cast<k2dTileLayer*>(o))
         loadedTiles = candidate;
      else if (!dynamic_cast<k2dTileMap*>(o))
         loadedBall = o;
   }
   ASSERT_TRUE(loadedTiles && loadedBall);
   // The script gave column x the frame x % 4, so column 4 is back at frame 0.
   EXPECT_STREQ(loadedTiles->getTileTypeText(4, 3), "static TfStrip 0");
   // Dropped over another place than before: at x 42 the ball reaches from 39 to 45 and lies
   // across the seam at 40 between the last two tiles. Its x is checked afterwards, so a seam that
   // pushed it sideways would show.
   loadedBall->setPosition(Point2F(42, -30));
   playFor(second, loadedBall, loadedTiles, 3000);
   EXPECT_NEAR(loadedBall->getPosition().x, 42.0f, 0.5f);
   // A scene that came from a file and has been played can be saved again.
   ASSERT_TRUE(second->saveScene("level/again.scn"));
}
