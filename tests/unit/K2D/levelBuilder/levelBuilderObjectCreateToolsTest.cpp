// Each kind's create tool clicked onto a level-builder window with media
// generated here (image maps, an animation, a chunked image, an effect
// file, a tile layer file, a shape file): the class it makes, the object's
// set-up and its default size; and the settings' checks.
#include "createToolFixture.h"

#include "K2D/k2dAnimatedSprite.h"
#include "K2D/k2dChunkedSprite.h"
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dPath.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dScroller.h"
#include "K2D/k2dShape3D.h"
#include "K2D/k2dStaticSprite.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dTrigger.h"
#include "ts/tsShape.h"
#include "unit/console/consoleTestUtil.h"
#include "unit/ts/shapeBuilder.h"

#include <functional>

using namespace lbtest;

namespace
{
   // Fixture for the create tools' tests. SetUp puts every medium on disk or in a datablock once
   // per test, so a case only names what it needs; clickWith turns one tool and one click into the
   // object made. Names such as CtSheetMap, CtSquareMap, LbScene and LbWindow are used here but
   // not defined here, so the base SetUp has to run first.
   class ObjectCreateToolsTest : public CreateToolTest
   {
   protected:
      // Order matters: the image and shape files are written before the mod path is set and before
      // the datablocks that name them, and the effect and the layer are built and saved by the
      // script at the end.
      void SetUp() override
      {
         CreateToolTest::SetUp();
         // A skip or fatal failure in the base SetUp only returns from that function, so it has to
         // be tested here before its scene and windows are used.
         if (IsSkipped() || HasFatalFailure())
            return;
         registerShapeResourceType();
         // The colour ramps stay within a byte: x ends at 255 here, and y * 4 ends at 31 * 4 = 124
         // in the next image.
         offscreen::writePng("game/ctbig.png", 256, 128, [](U32 x, U32) { return ColorI(U8(x), 90, 30, 255); });
         offscreen::writePng("game/ctwide.png", 64, 32, [](U32, U32 y) { return ColorI(30, U8(y * 4), 90, 255); });
         shapebuild::Builder plain({-1}, {{0, 0, 0}});
         plain.detail("detail64", 0, 0, 64);
         testutil::writeFile("game/ctplain.qts", plain.bytes());
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         // An effect designed by script and saved; a tile layer saved from
         // a map of the scene.
         eval("datablock k2dChunkedImageDatablock(CtBigImage) { imageName = \"game/ctbig\"; };"
              "datablock k2dImageMapDatablock(CtWideMap) { imageName = \"game/ctwide\"; imageMode = FULL; };"
              "datablock k2dSceneObjectDatablock(CtAnimConfig) { size = \"12 6\"; layer = 9; };"
              "datablock k2dAnimationDatablock(CtSpin) { imageMap = CtSheetMap; animationFrames = \"2 3\";"
              "  animationTime = 1; defaultConfig = CtAnimConfig; };"
              "datablock k2dAnimationDatablock(CtPlainSpin) { imageMap = CtSheetMap; animationFrames = \"0 1\";"
              "  animationTime = 1; };"
              "$ctFx = new k2dParticleEffect() { scenegraph = LbScene; };"
              "$ctEm = $ctFx.addEmitter(); $ctEm.setImageMap(CtSquareMap, 0);"
              "$ctFx.saveEffect(\"game/ctsparks.eff\"); $ctFx.delete();"
              "new k2dTileMap(CtTiles) { scenegraph = LbScene; };"
              "$ctLayer = CtTiles.createTileLayer(4, 2, 8, 8); $ctLayer.setStaticTile(1, 1, CtSheetMap, 2);"
              "$ctLayer.saveTileLayer(\"game/ctlayer.lyr\");");
         // The script's saves report nothing to this function, so the files are checked here. A
         // fatal failure in SetUp keeps the test body from running, which is clearer than a later
         // case failing for want of its file.
         ASSERT_TRUE(Platform::isPlainFile("game/ctsparks.eff"));
         ASSERT_TRUE(Platform::isPlainFile("game/ctlayer.lyr"));
      }

      // Clicks with a tool made and set up by script; the new object.
      k2dSceneObject* clickWith(const char* className, const char* name, const std::string& setUp)
      {
         // The tool is set up before the two snapshots below, so whatever the set-up script adds
         // to the scene or the history is not taken for the click's work.
         activeTool<LevelBuilderCreateTool>(className, name, setUp);
         const auto before = sceneObjects();
         const U32 steps = history()->getUndoCount();
         click(40, 30);
         k2dSceneObject* made = newestObject(before);
         // One click that makes an object is exactly one undo step, and a click that makes nothing
         // leaves the history alone. This is not fatal, so the caller still gets the object and
         // can check the rest.
         EXPECT_EQ(history()->getUndoCount(), made ? steps + 1 : steps) << name;
         return made;
      }
   };

   // One row of the table: the tool's class and script name, a script run on it before the click
   // (may be empty), then the expected class and size in world units. Each row needs its own name,
   // as the set-up script finds its tool by it.
   struct ToolCase
   {
      const char* toolClass;
      const char* name;
      const char* setUp;
      const char* madeClass;
      Point2F size;
      // Runs last, after the checks common to all kinds, and is given a non-null object because
      // the loop asserts that first.
      std::function<void(k2dSceneObject*)> check;
   };

   // Compared as (mask & kOutline) == kOutline, so other debug bits may be set as well without
   // failing a case.
   const U32 kOutline = k2dSceneObject::DebugBoundingBox;
}

// Clicks once per row at the same point, (40, 30). The loop deletes nothing between rows, so each
// new object is told from the earlier ones by the scene's contents before and after the click, not
// by its place.
TEST_F(ObjectCreateToolsTest, EachToolMakesItsClassFromItsMedia)
{
   const ToolCase cases[] = {
      {"LevelBuilderStaticSpriteTool", "CtToolStatic", "CtToolStatic.setImageMap(CtSheetMap, 3);", "k2dStaticSprite",
       {8, 4}, [](k2dSceneObject* o) {
          auto* s = dynamic_cast<k2dStaticSprite*>(o);
          EXPECT_STREQ(s->getImageMap(), "CtSheetMap");
          // The frame is the optional second argument of setImageMap; the next row leaves it out
          // and expects frame 0.
          EXPECT_EQ(s->getFrame(), 3u);
       }},
      {"LevelBuilderStaticSpriteTool", "CtToolStaticTwo", "CtToolStaticTwo.setImageMap(CtSheetMap);",
       "k2dStaticSprite", {8, 4}, [](k2dSceneObject* o) { EXPECT_EQ(dynamic_cast<k2dStaticSprite*>(o)->getFrame(), 0u); }},
      // The animation's default config gives its values and its size.
      {"LevelBuilderAnimatedSpriteTool", "CtToolAnim", "CtToolAnim.setAnimation(CtSpin);", "k2dAnimatedSprite",
       {12, 6}, [](k2dSceneObject* o) {
          auto* s = dynamic_cast<k2dAnimatedSprite*>(o);
          EXPECT_STREQ(s->getController().getAnimationName(), "CtSpin");
          // CtSpin plays the frames "2 3", so a fresh sprite shows frame 2 of the image map; 0
          // would be the position within the animation.
          EXPECT_EQ(s->getController().getImageFrame(), 2u);
          EXPECT_EQ(o->getLayer(), 9);
          // Fatal because the next line dereferences the config. Inside a lambda it ends only this
          // check, and the loop goes on to the next row.
          ASSERT_TRUE(o->getConfigDatablock());
          EXPECT_STREQ(o->getConfigDatablock()->getName(), "CtAnimConfig");
       }},
      // Without a config: the frame's 64 x 32 pixels.
      {"LevelBuilderAnimatedSpriteTool", "CtToolAnimPlain", "CtToolAnimPlain.setAnimation(CtPlainSpin);",
       "k2dAnimatedSprite", {8, 4}, [](k2dSceneObject* o) { EXPECT_EQ(o->getConfigDatablock(), nullptr); }},
      // 256 x 128 pixels are 25.6 x 12.8 units; without an image 10 x 10.
      {"LevelBuilderChunkedSpriteTool", "CtToolChunked", "CtToolChunked.setImageMap(CtBigImage);", "k2dChunkedSprite",
       {25.6f, 12.8f}, [](k2dSceneObject* o) {
          EXPECT_STREQ(dynamic_cast<k2dChunkedSprite*>(o)->getChunkedImage()->getName(), "CtBigImage");
       }},
      {"LevelBuilderChunkedSpriteTool", "CtToolChunkedBare", "", "k2dChunkedSprite", {10, 10},
       [](k2dSceneObject* o) { EXPECT_EQ(dynamic_cast<k2dChunkedSprite*>(o)->getChunkedImage(), nullptr); }},
      // The effect file is loaded and played; the click's size and place stay.
      {"LevelBuilderParticleTool", "CtToolFx", "CtToolFx.setEffect(\"game/ctsparks.eff\");", "k2dParticleEffect",
       {16, 16}, [](k2dSceneObject* o) {
          auto* e = dynamic_cast<k2dParticleEffect*>(o);
          // The saved effect had a single addEmitter call, so one emitter shows that the file was
          // read and not just its name kept.
          EXPECT_EQ(e->getEmitterCount(), 1u);
          EXPECT_TRUE(e->getIsEffectPlaying());
          EXPECT_STREQ(e->getEffectFile(), "game/ctsparks.eff");
       }},
      {"LevelBuilderPathTool", "CtToolPath", "", "k2dPath", {10, 10},
       [](k2dSceneObject* o) { EXPECT_EQ(o->getDebugMask() & kOutline, kOutline); }},
      {"LevelBuilderSceneObjectTool", "CtToolPlain", "", "k2dSceneObject", {16, 16},
       [](k2dSceneObject* o) { EXPECT_EQ(o->getDebugMask() & kOutline, kOutline); }},
      {"LevelBuilderTriggerTool", "CtToolTrigger", "", "k2dTrigger", {16, 16}, [](k2dSceneObject* o) {
          EXPECT_EQ(o->getDebugMask() & kOutline, kOutline);
          EXPECT_TRUE(o->mIsTrigger);
       }},
      // The map's first frame: 64 x 32 pixels.
      {"LevelBuilderScrollerTool", "CtToolScroller", "CtToolScroller.setImageMap(CtWideMap);", "k2dScroller", {8, 4},
       [](k2dSceneObject* o) { EXPECT_STREQ(dynamic_cast<k2dScroller*>(o)->getImageMapName(), "CtWideMap"); }},
      // 4 x 2 tiles of 8 x 8.
      {"LevelBuilderTileMapTool", "CtToolTiles",
       "CtToolTiles.setTileMap(CtTiles); CtToolTiles.setTileLayerFile(\"game/ctlayer.lyr\");", "k2dTileLayer", {32, 16},
       [](k2dSceneObject* o) {
          auto* l = dynamic_cast<k2dTileLayer*>(o);
          EXPECT_EQ(l->getTileCountX(), 4u);
          EXPECT_EQ(l->getTileCountY(), 2u);
          k2dTileLayer::k2dTileCell* cell = nullptr;
          // Cell (1, 1) is the one SetUp gave a static tile before saving; the layer is 4 x 2 and
          // counted from 0, so it lies in the last row.
          EXPECT_TRUE(l->getTileCell(1, 1, cell));
          EXPECT_NE(cell, nullptr);
       }},
      {"LevelBuilder3DShapeTool", "CtToolShape", "CtToolShape.setShape(\"game/ctplain.qts\");", "k2dShape3D", {16, 16},
       [](k2dSceneObject* o) { EXPECT_NE(dynamic_cast<k2dShape3D*>(o)->getShapeInstance(), nullptr); }},
   };
   for (const ToolCase& c : cases)
   {
      // Adds the tool's name to each failure below, including those raised inside the row's check.
      SCOPED_TRACE(c.name);
      k2dSceneObject* o = clickWith(c.toolClass, c.name, c.setUp);
      ASSERT_TRUE(o);
      // The exact class name is compared because a cast to k2dSceneObject would succeed for every
      // kind and prove nothing.
      EXPECT_STREQ(o->getClassName(), c.madeClass);
      // A tolerance is needed because sizes such as 25.6 have no exact float value.
      EXPECT_NEAR(o->getSize().x, c.size.x, 1e-3);
      EXPECT_NEAR(o->getSize().y, c.size.y, 1e-3);
      EXPECT_NEAR(o->getPosition().x, 40, 1e-3);
      EXPECT_NEAR(o->getPosition().y, 30, 1e-3);
      EXPECT_TRUE(o->getVisible());
      // Follows from the acquire setting, which the next test reads as "1" on tools that never
      // changed it.
      EXPECT_TRUE(edit->isAcquired(o));
      c.check(o);
   }
}

// Gives each tool a valid setting, then a bad one, and reads the setting back. The bad value
// always differs from the good one, so a setter that stored it before checking would show up in
// the getters.
TEST_F(ObjectCreateToolsTest, SettingsAreCheckedAndKeptWhenRefused)
{
   eval("new LevelBuilderStaticSpriteTool(CtSetStatic); new LevelBuilderAnimatedSpriteTool(CtSetAnim);"
        "new LevelBuilderChunkedSpriteTool(CtSetChunked); new LevelBuilderScrollerTool(CtSetScroller);"
        "new LevelBuilderParticleTool(CtSetFx); new LevelBuilderTileMapTool(CtSetTiles);"
        "new LevelBuilder3DShapeTool(CtSetShape);"
        "CtSetStatic.setImageMap(CtSheetMap, 2); CtSetAnim.setAnimation(CtSpin);"
        "CtSetChunked.setImageMap(CtBigImage); CtSetScroller.setImageMap(CtWideMap);"
        "CtSetFx.setEffect(\"game/ctsparks.eff\"); CtSetTiles.setTileLayerFile(\"game/ctlayer.lyr\");"
        "CtSetTiles.setTileMap(CtTiles); CtSetShape.setShape(\"game/ctplain.qts\");");
   struct Refusal
   {
      const char* call;
      const char* warning;
   };
   // A chunked image is no image map and an image map no chunked image.
   const Refusal refusals[] = {
      {"CtSetStatic.setImageMap(CtBigImage, 1);",
       "LevelBuilderStaticSpriteTool::setImageMap - Invalid image map: CtBigImage"},
      {"CtSetAnim.setAnimation(CtSheetMap);", "LevelBuilderAnimatedSpriteTool::setAnimation - Invalid animation: CtSheetMap"},
      {"CtSetChunked.setImageMap(CtWideMap);", "LevelBuilderChunkedSpriteTool::setImageMap - Invalid image map: CtWideMap"},
      {"CtSetScroller.setImageMap(NoCtMap);", "LevelBuilderScrollerTool::setImageMap - Invalid image map: NoCtMap"},
      {"CtSetFx.setEffect(\"game/none.eff\");", "LevelBuilderParticleTool::setEffect - Invalid effect file: game/none.eff"},
      {"CtSetTiles.setTileLayerFile(\"game\");",
       "LevelBuilderTileMapTool::setTileLayer - Invalid tile layer file: game"},
      {"CtSetShape.setShape(\"game/none.qts\");", "LevelBuilder3DShapeTool::setShape - Invalid shape file: game/none.qts."},
   };
   for (const Refusal& r : refusals)
   {
      // A new capture for each call, so a warning from an earlier row cannot satisfy this one.
      contest::CapturedOutput out;
      eval(r.call);
      EXPECT_TRUE(out.saw(r.warning)) << r.call;
   }
   auto* s = dynamic_cast<LevelBuilderStaticSpriteTool*>(Sim::findObject("CtSetStatic"));
   auto* tiles = dynamic_cast<LevelBuilderTileMapTool*>(Sim::findObject("CtSetTiles"));
   ASSERT_TRUE(s && tiles);
   EXPECT_STREQ(s->getImageMapName(), "CtSheetMap");
   // The refused call passed frame 1, so 2 here shows that the frame is kept together with the
   // image map.
   EXPECT_EQ(s->getFrame(), 2);
   EXPECT_STREQ(dynamic_cast<LevelBuilderAnimatedSpriteTool*>(Sim::findObject("CtSetAnim"))->getAnimationName(), "CtSpin");
   EXPECT_STREQ(dynamic_cast<LevelBuilderChunkedSpriteTool*>(Sim::findObject("CtSetChunked"))->getImageMapName(),
                "CtBigImage");
   EXPECT_STREQ(dynamic_cast<LevelBuilderScrollerTool*>(Sim::findObject("CtSetScroller"))->getImageMapName(), "CtWideMap");
   EXPECT_STREQ(dynamic_cast<LevelBuilderParticleTool*>(Sim::findObject("CtSetFx"))->getEffectFile(), "game/ctsparks.eff");
   // The refused path "game" does exist, but as the directory the media are written to, so
   // existing is not enough to be accepted.
   EXPECT_STREQ(tiles->getTileLayerFile(), "game/ctlayer.lyr");
   EXPECT_STREQ(dynamic_cast<LevelBuilder3DShapeTool*>(Sim::findObject("CtSetShape"))->getShapeFile(), "game/ctplain.qts");

   // The tile map setting ignores anything but a tile map, silently.
   {
      contest::CapturedOutput out;
      // Two different misses: an object of the wrong class, and a name that finds no object.
      eval("CtSetTiles.setTileMap(CtSheetMap); CtSetTiles.setTileMap(NoCtMap);");
      EXPECT_TRUE(out.messages().empty());
   }
   EXPECT_STREQ(tiles->getTileMap()->getName(), "CtTiles");

   // The tool names, and the namespace every create tool shares.
   const std::pair<const char*, const char*> names[] = {
      {"CtSetStatic", "Static Sprite Tool"}, {"CtSetAnim", "Animated Sprite Tool"},
      {"CtSetChunked", "Chunked Sprite Tool"}, {"CtSetScroller", "Scroller Tool"},
      {"CtSetFx", "Particle Effect Tool"},    {"CtSetTiles", "Tile Map Tool"},
      {"CtSetShape", "3D Shape Tool"},
   };
   for (const auto& n : names)
   {
      EXPECT_EQ(eval(std::string("return ") + n.first + ".getToolName();"), n.second);
      // Script results come back as text, hence "1" and not a bool.
      EXPECT_EQ(eval(std::string("return ") + n.first + ".getAcquireCreatedObjects();"), "1");
   }
}

// Calls createObject from script, with no click and no active tool, and expects "0" both times.
// The scene snapshot is taken once at the top, so the comparison at the end covers both failures.
TEST_F(ObjectCreateToolsTest, TileLayersNeedAMapAndAFileThatLoads)
{
   const auto before = sceneObjects();
   // No tile map: a warning and nothing made.
   {
      contest::CapturedOutput out;
      EXPECT_EQ(eval("new LevelBuilderTileMapTool(CtLayerTool); return CtLayerTool.createObject(LbWindow, \"5 5\");"),
                "0");
      EXPECT_TRUE(out.saw("LevelBuilderTileMapTool::createObject - No tile map for creating tile layers."));
   }
   // A file that is no tile layer: the empty layer made for it goes again.
   auto* map = dynamic_cast<k2dTileMap*>(Sim::findObject("CtTiles"));
   ASSERT_TRUE(map);
   // SetUp has already made a layer in this map, so the count is compared with a snapshot and not
   // with zero.
   const U32 layers = map->getTileLayerCount();
   // The file is there but its content is not a layer, so the failure comes from loading it and
   // not from a missing path.
   testutil::writeFile("game/ctjunk.lyr", "not a tile layer");
   EXPECT_EQ(eval("CtLayerTool.setTileMap(CtTiles); CtLayerTool.setTileLayerFile(\"game/ctjunk.lyr\");"
                  "return CtLayerTool.createObject(LbWindow, \"5 5\");"),
             "0");
   // A half-made layer could be left in the map, in the scene or as an undo step, so all three are
   // checked.
   EXPECT_EQ(map->getTileLayerCount(), layers);
   EXPECT_EQ(sceneObjects(), before);
   EXPECT_EQ(history()->getUndoCount(), 0u);
}
