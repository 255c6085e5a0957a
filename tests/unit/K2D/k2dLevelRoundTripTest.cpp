// Levels saved and loaded back as a game keeps them: paths with their riders
// in scene files (and scene files written before paths kept theirs), tile
// layers and effects in a scene's level script, values no setter takes, and
// a stream holding such a value.
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"

#include "unit/numberWalk.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"

#include "K2D/k2dAnimatedSprite.h"
#include "K2D/k2dChunkedSprite.h"
#include "K2D/k2dFontDatablock.h"
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dPath.h"
#include "K2D/k2dScroller.h"
#include "K2D/k2dShape3D.h"
#include "K2D/k2dShapeVector.h"
#include "K2D/k2dStaticSprite.h"
#include "K2D/k2dTextObject.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dUtility.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   struct LevelRoundTrip : SceneFixture
   {
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;
      k2dDebugStats stats;

      // Textures and fonts on an offscreen GL context, for a level's
      // sprites and text: media goes in "game". False without GL.
      bool startMedia()
      {
         if (!fonttest::pinDejaVu())
            return false;
         gl = std::make_unique<qgltest::GLTestContext>(64, 64);
         if (!gl->ready())
            return false;
         offscreen::startTextures();
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         Platform::makeDirectories("game/cache/");
         Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 0;");
         return true;
      }
      void TearDown() override
      {
         SceneFixture::TearDown();
         if (gl)
            offscreen::stopTextures();
         gl.reset();
      }

      std::unique_ptr<qgltest::GLTestContext> gl;

      void steps(k2dSceneGraph* graph, U32 count)
      {
         for (U32 i = 0; i < count; i++)
            graph->integrateStep(1.0f / 60.0f, &stats);
      }
   };

   template <class T>
   std::vector<T*> levelObjectsOf(k2dSceneGraph* graph)
   {
      std::vector<T*> list;
      for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
         if (T* t = dynamic_cast<T*>(o))
            list.push_back(t);
      return list;
   }

   // The path and its two riders: a square of side 100, CATMULL, one rider
   // going round, one ping-ponging with a lap limit.
   k2dPath* levelPath(k2dSceneGraph* graph, k2dSceneObject* a, k2dSceneObject* b)
   {
      k2dPath* path = simtest::make<k2dPath>();
      graph->addToScene(path);
      path->addNode(0, 0, 0, 10, -1);
      path->addNode(100, 0, 30, 20, -1);
      path->addNode(100, 100, 0, 10, -1);
      path->addNode(0, 100, 0, 10, -1);
      path->setPathType(k2dPath::CATMULL);
      path->attachObject(a, 40.0f, 1, true, 0, 2, k2dPath::WRAP, 0, true);
      path->attachObject(b, 25.0f, 0, false, 3, 1, k2dPath::REVERSE, 3, true);
      return path;
   }

   const F32 kLevelInf = std::numeric_limits<F32>::infinity();
   const F32 kLevelNaN = std::numeric_limits<F32>::quiet_NaN();
}

TEST_F(LevelRoundTrip, K2DPathSceneFileKeepsNodesTypeAndRiders)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* a = makeObject(graph, 0, 0);
   k2dPath* path = levelPath(graph, a, nullptr);
   // A rider written after its path too.
   k2dSceneObject* b = makeObject(graph, 0, 0);
   path->attachObject(b, 25.0f, 0, false, 3, 1, k2dPath::REVERSE, 3, true);
   steps(graph, 90);
   ASSERT_TRUE(graph->saveScene("lvl/path.scn"));
   const std::string written = testutil::readFile("lvl/path.scn");

   k2dSceneGraph* second = makeBareGraph();
   ASSERT_TRUE(second->loadScene("lvl/path.scn"));
   // Loaded and saved again at once: the same file.
   ASSERT_TRUE(second->saveScene("lvl/again.scn"));
   EXPECT_EQ(testutil::readFile("lvl/again.scn"), written);

   std::vector<k2dPath*> paths = levelObjectsOf<k2dPath>(second);
   ASSERT_EQ(paths.size(), 1u);
   k2dPath* loaded = paths[0];
   ASSERT_EQ(loaded->getNodeCount(), 4);
   EXPECT_EQ(loaded->getPathType(), k2dPath::CATMULL);
   EXPECT_EQ(loaded->getNode(1).rotation, 30.0f);
   EXPECT_EQ(loaded->getNode(1).weight, 20.0f);
   ASSERT_EQ(loaded->getAttachedCount(), 2u);
   std::vector<k2dSceneObject*> before = levelObjectsOf<k2dSceneObject>(graph);
   std::vector<k2dSceneObject*> after = levelObjectsOf<k2dSceneObject>(second);
   ASSERT_EQ(after.size(), before.size());
   for (U32 r = 0; r < 2; r++)
   {
      const k2dPathAttachment* was = path->getAttachment(r);
      const k2dPathAttachment* now = loaded->getAttachment(r);
      ASSERT_TRUE(now->object);
      EXPECT_EQ(now->speed, was->speed) << r;
      EXPECT_EQ(now->direction, was->direction) << r;
      EXPECT_EQ(now->progress, was->progress) << r;
      EXPECT_EQ(now->destinationNode, was->destinationNode) << r;
      EXPECT_EQ(now->loopCount, was->loopCount) << r;
      EXPECT_EQ(now->followMode, was->followMode) << r;
   }

   // Both play on alike.
   steps(graph, 600);
   steps(second, 600);
   for (size_t i = 0; i < before.size(); i++)
   {
      EXPECT_NEAR(after[i]->getPosition().x, before[i]->getPosition().x, 1e-3) << i;
      EXPECT_NEAR(after[i]->getPosition().y, before[i]->getPosition().y, 1e-3) << i;
      EXPECT_NEAR(after[i]->getRotation(), before[i]->getRotation(), 1e-3) << i;
   }

   // A scene file from before paths kept their part: the path loads as
   // such files always loaded it (no nodes) and the objects after it load.
   const size_t tag = written.find("2DPT");
   ASSERT_NE(tag, std::string::npos);
   const size_t riderBytes = 4 + 4 * 4 + 4 + 2 * 4 + 1 + 2 * 4 + 4 + 4 + 4;
   const size_t partBytes = 8 + 13 + 4 * 16 + 4 + 2 * riderBytes;
   std::string old = written;
   old.erase(tag, partBytes);
   testutil::writeFile("lvl/old.scn", old);
   k2dSceneGraph* third = makeBareGraph();
   ASSERT_TRUE(third->loadScene("lvl/old.scn"));
   EXPECT_EQ(levelObjectsOf<k2dSceneObject>(third).size(), before.size());
   ASSERT_EQ(levelObjectsOf<k2dPath>(third).size(), 1u);
   EXPECT_EQ(levelObjectsOf<k2dPath>(third)[0]->getNodeCount(), 0);
}

// A rider whose direction is more than one node either way, or whose node numbers
// lie beyond the most nodes a path holds, leaves its path out of the load;
// the other objects load and play. A node the path lacks is taken, as a
// script's attach takes it.
TEST_F(LevelRoundTrip, K2DPathRidersOfBadDirectionOrNodesLeaveThePathOut)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* a = makeObject(graph, 0, 0);
   k2dSceneObject* b = makeObject(graph, 0, 0);
   levelPath(graph, a, b);
   ASSERT_TRUE(graph->saveScene("lvl/path.scn"));
   const std::string written = testutil::readFile("lvl/path.scn");
   const size_t tag = written.find("2DPT");
   ASSERT_NE(tag, std::string::npos);
   // The first rider follows the part's header, the four nodes and the
   // rider count: reference, start, end, source and destination nodes,
   // speed, initial direction, direction, ...
   const size_t rider = tag + 8 + 13 + 4 * 16 + 4;
   const struct
   {
      const char* name;
      size_t at;
      S32 value;
      bool kept;
   } cases[] = {
      {"direction 2^31 - 1", 28, 2147483647, false},
      {"direction 2", 28, 2, false},
      {"initial direction -2", 24, -2, false},
      {"start node -2^31", 4, -2147483647 - 1, false},
      {"end node 65537", 8, 65537, false},
      {"source node 2^31 - 1", 12, 2147483647, false},
      {"destination node -65537", 16, -65537, false},
      {"direction -1", 28, -1, true},
      {"direction 0", 28, 0, true},
      {"source node 65536", 12, 65536, true},
      {"end node -1", 8, -1, true},
   };
   contest::CapturedOutput out;
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::string bytes = written;
      std::memcpy(&bytes[rider + c.at], &c.value, 4);
      testutil::writeFile("lvl/rider.scn", bytes);
      k2dSceneGraph* loaded = makeBareGraph();
      out.clear();
      ASSERT_TRUE(loaded->loadScene("lvl/rider.scn"));
      EXPECT_EQ(levelObjectsOf<k2dPath>(loaded).size(), c.kept ? 1u : 0u);
      EXPECT_EQ(levelObjectsOf<k2dSceneObject>(loaded).size(), c.kept ? 3u : 2u);
      bool refused = false;
      for (const std::string& text : out.texts())
         refused = refused || text.find("of class 'k2dPath' holds an invalid value") != std::string::npos;
      EXPECT_EQ(refused, !c.kept);
      steps(loaded, 120);
   }
}

TEST_F(LevelRoundTrip, K2DNonFiniteValuesAreRefusedAndLevelsStayWhole)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* body = makeObject(graph, 5, 6, "K2DRtBody");
   body->setSize(Point2F(4, 3));
   k2dSceneObject* rider = makeObject(graph, 0, 0);
   k2dPath* path = levelPath(graph, rider, nullptr);
   k2dShape3D* shape = makeObject<k2dShape3D>(graph, 1, 1);
   k2dScroller* scroller = makeObject<k2dScroller>(graph, 2, 2);
   ASSERT_TRUE(shape->setShapeScale(Point3F(1, 2, 3)));
   scroller->setScroll(3, 4);

   const Point2F at = body->getPosition(), size = body->getSize();
   const F32 rotation = body->getRotation();
   contest::CapturedOutput out;
   const struct
   {
      const char* message;
      std::function<void()> call;
   } cases[] = {
      {"k2dSceneObject::setPosition()", [&] { body->setPosition(Point2F(kLevelInf, 0)); }},
      {"k2dSceneObject::setSize()", [&] { body->setSize(Point2F(1, kLevelNaN)); }},
      {"k2dSceneObject::setRotation()", [&] { body->setRotation(kLevelNaN); }},
      {"k2dSceneObject::setLinearVelocity()", [&] { body->getPhysics().setLinearVelocity(k2dVector(kLevelNaN, 0)); }},
      {"k2dSceneObject::setAngularVelocity()", [&] { body->getPhysics().setAngularVelocity(-kLevelInf); }},
      {"k2dPath::addNode()", [&] { path->addNode(kLevelNaN, 0, 0, 10, -1); }},
      {"k2dPath::setSpeed()", [&] { path->setSpeed(rider, kLevelInf); }},
      {"k2dShape3D::setShapeAngularVelocity()", [&] { shape->setShapeAngularVelocity(Point3F(0, kLevelNaN, 0)); }},
      {"k2dShape3D::setShapeScale()", [&] { shape->setShapeScale(Point3F(kLevelInf, 1, 1)); }},
      {"k2dShape3D::setShapeOffset()", [&] { shape->setShapeOffset(Point3F(0, 0, kLevelNaN)); }},
      {"k2dShape3D::setShapeRotation()", [&] { shape->setShapeRotation(Point3F(kLevelInf, 0, 0)); }},
      {"k2dScroller::setScroll()", [&] { scroller->setScroll(kLevelNaN, 0); }},
   };
   for (const auto& c : cases)
   {
      out.clear();
      c.call();
      EXPECT_TRUE(out.saw(std::string(c.message) + " - Invalid value (infinite or NaN)!")) << c.message;
   }
   // Through script too (a number beyond the float range is infinite).
   out.clear();
   Con::evalString("K2DRtBody.setPosition(\"1e39 0\");");
   EXPECT_TRUE(out.saw("k2dSceneObject::setPosition() - Invalid value (infinite or NaN)!"));
   // A path takes its riders only forward.
   out.clear();
   path->setSpeed(rider, -5.0f);
   EXPECT_TRUE(out.saw("k2dPath::setSpeed() - Speed cannot be negative (-5)!"));

   EXPECT_EQ(body->getPosition(), at);
   EXPECT_EQ(body->getSize(), size);
   EXPECT_EQ(body->getRotation(), rotation);
   EXPECT_EQ(path->getNodeCount(), 4);
   EXPECT_EQ(path->findAttachedObject(rider)->speed, 40.0f);
   EXPECT_EQ(shape->getShapeScale(), Point3F(1, 2, 3));
   EXPECT_EQ(shape->getShapeOffset(), Point3F(0, 0, 0));
   EXPECT_EQ(scroller->getScrollX(), 3.0f);

   // The level saves and loads whole.
   steps(graph, 10);
   ASSERT_TRUE(graph->saveScene("lvl/finite.scn"));
   k2dSceneGraph* second = makeBareGraph();
   ASSERT_TRUE(second->loadScene("lvl/finite.scn"));
   EXPECT_EQ(levelObjectsOf<k2dSceneObject>(second).size(), levelObjectsOf<k2dSceneObject>(graph).size());

   // A file holding an infinity loses only the object that holds it.
   k2dSceneGraph* third = makeBareGraph();
   makeObject(third, 1, 1);
   makeObject(third, 12345.5f, 7);
   makeObject(third, 3, 3);
   ASSERT_TRUE(third->saveScene("lvl/bad.scn"));
   std::string bytes = testutil::readFile("lvl/bad.scn");
   const F32 marker = 12345.5f;
   const std::string markerBytes(reinterpret_cast<const char*>(&marker), 4);
   const std::string infBytes(reinterpret_cast<const char*>(&kLevelInf), 4);
   size_t replaced = 0;
   for (size_t at2 = bytes.find(markerBytes); at2 != std::string::npos; at2 = bytes.find(markerBytes, at2 + 4))
   {
      bytes.replace(at2, 4, infBytes);
      replaced++;
   }
   ASSERT_GT(replaced, 0u);
   testutil::writeFile("lvl/bad.scn", bytes);
   k2dSceneGraph* fourth = makeBareGraph();
   out.clear();
   ASSERT_TRUE(fourth->loadScene("lvl/bad.scn"));
   std::vector<k2dSceneObject*> kept = levelObjectsOf<k2dSceneObject>(fourth);
   ASSERT_EQ(kept.size(), 2u);
   EXPECT_EQ(kept[0]->getPosition(), Point2F(1, 1));
   EXPECT_EQ(kept[1]->getPosition(), Point2F(3, 3));
   EXPECT_TRUE(out.saw("k2dSceneGraph::loadScene() - Object #2 of class 'k2dSceneObject' holds an invalid value "
                       "(infinite, NaN or out of range); it is left out of the Scene-Load."));
}

TEST_F(LevelRoundTrip, K2DLevelScriptBringsTileLayersAndEffectsBack)
{
   k2dSceneGraph* graph = makeGraph("K2DRtLevel");
   k2dTileMap* map = graph->getGlobalTileMap();
   ASSERT_NE(map, nullptr);
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(4, 3, 8, 8))));
   ASSERT_NE(layer, nullptr);
   for (U32 x = 0; x < 4; x++)
      ASSERT_NE(layer->setActiveTile(x, 1, "k2dTestTile", ""), 0);
   ASSERT_TRUE(layer->setTileCollisionActive(1, 1, true));
   const k2dVector triangle[3] = {k2dVector(-1, 1), k2dVector(1, 1), k2dVector(0, -1)};
   ASSERT_TRUE(layer->setTileCollisionPolyCustom(1, 1, 3, triangle));
   ASSERT_TRUE(layer->setTileCollisionActive(2, 1, true));
   ASSERT_TRUE(layer->saveTileLayer("lvl/ground.lyr"));
   std::vector<std::string> collisions;
   for (U32 x = 0; x < 4; x++)
      collisions.push_back(layer->getTileCollisionText(x, 1));

   k2dParticleEffect* effect = makeObject<k2dParticleEffect>(graph, 10, 10);
   effect->addEmitter(nullptr);
   effect->addEmitter(nullptr);
   effect->getEmitter(1)->setEmitterName("smoke");
   effect->setEffectLifeMode(k2dParticleEffect::ModeCycle, 2.0f);
   ASSERT_TRUE(effect->saveEffect("lvl/fire.eff"));
   ASSERT_TRUE(effect->loadEffect("lvl/fire.eff"));

   ASSERT_TRUE(graph->save("lvl/level.cs"));
   const std::string text = testutil::readFile("lvl/level.cs");
   EXPECT_NE(text.find("LayerFile"), std::string::npos);
   EXPECT_NE(text.find("effectFile"), std::string::npos);
   Con::evalString("K2DRtLevel.delete();");
   ASSERT_EQ(Sim::lookupObject("K2DRtLevel"), nullptr);
   ASSERT_EQ(K2D::defaultSceneGraph(), nullptr);

   Con::evalString(text.c_str());
   Con::evalString("K2DRtLevel.performPostInit();");
   k2dSceneGraph* loaded = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DRtLevel"));
   ASSERT_NE(loaded, nullptr);
   std::vector<k2dTileLayer*> layers = levelObjectsOf<k2dTileLayer>(loaded);
   ASSERT_EQ(layers.size(), 1u);
   k2dTileLayer* back = layers[0];
   EXPECT_EQ(back->getTileMap(), loaded->getGlobalTileMap());
   ASSERT_EQ(back->getTileCountX(), 4u);
   for (U32 x = 0; x < 4; x++)
   {
      EXPECT_STREQ(back->getTileTypeText(x, 1), "active k2dTestTile") << x;
      EXPECT_EQ(back->getTileCollisionText(x, 1), collisions[x]) << x;
   }
   std::vector<k2dParticleEffect*> effects = levelObjectsOf<k2dParticleEffect>(loaded);
   ASSERT_EQ(effects.size(), 1u);
   ASSERT_EQ(effects[0]->getEmitterCount(), 2u);
   EXPECT_STREQ(effects[0]->getEmitter(1)->getEmitterName(), "smoke");
   EXPECT_EQ(effects[0]->getEffectTime(), 2.0f);
   // The level plays: the effect makes particles.
   for (int i = 0; i < 30; i++)
      loaded->integrateStep(1.0f / 60.0f, nullptr);
   EXPECT_TRUE(effects[0]->getIsEffectPlaying());

   // The layer's own save text run again (with a default scene, so the
   // file loads while the text's fields are set): each tile keeps its own
   // collision, not the layer's square cut into every tile.
   K2D::setDefaultSceneGraph(loaded);
   ASSERT_TRUE(back->save("lvl/layer.cs"));
   const std::string layerText = testutil::readFile("lvl/layer.cs");
   EXPECT_NE(layerText.find("tileCollision3"), std::string::npos);
   EXPECT_STREQ(back->getFieldText(gStringTable->intern("tileCollision0"), nullptr), "");
   Con::evalString((std::to_string(back->getId()) + ".delete();").c_str());
   Con::evalString(layerText.c_str());
   K2D::setDefaultSceneGraph(nullptr);
   k2dTileMap* loadedMap = loaded->getGlobalTileMap();
   ASSERT_EQ(loadedMap->layers.size(), 1u);
   k2dTileLayer* again = loadedMap->layers[0];
   for (U32 x = 0; x < 4; x++)
      EXPECT_EQ(again->getTileCollisionText(x, 1), collisions[x]) << x;
   EXPECT_STREQ(again->getFieldText(gStringTable->intern("tileCollisionCount"), nullptr), "");
}

namespace
{
   // What a level is after play, object kind by object kind.
   struct LevelState
   {
      std::vector<std::string> kinds;
      std::vector<Point2F> positions;
      std::vector<F32> rotations;
      std::vector<std::string> tiles;
      U32 particles = 0;
      Point3F shapeScale;
      QuaternionF shapeTurn;
      F32 scrollX = 0.0f;
      // Text and font, animation and frame, chunked image and repeats.
      std::vector<std::string> looks;
   };

   LevelState levelStateOf(k2dSceneGraph* graph)
   {
      LevelState s;
      for (const char* kind : {"k2dSceneObject", "k2dPath", "k2dShapeVector", "k2dScroller", "k2dShape3D",
                               "k2dTextObject", "k2dAnimatedSprite", "k2dChunkedSprite"})
         for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
            if (std::strcmp(o->getClassName(), kind) == 0)
            {
               s.kinds.push_back(kind);
               s.positions.push_back(o->getPosition());
               s.rotations.push_back(o->getRotation());
            }
      for (k2dTileLayer* layer : levelObjectsOf<k2dTileLayer>(graph))
         for (U32 y = 0; y < layer->getTileCountY(); y++)
            for (U32 x = 0; x < layer->getTileCountX(); x++)
               s.tiles.push_back(std::string(layer->getTileTypeText(x, y)) + " | " + layer->getTileCollisionText(x, y));
      for (k2dParticleEffect* effect : levelObjectsOf<k2dParticleEffect>(graph))
         for (U32 e = 0; e < effect->getEmitterCount(); e++)
            s.particles += effect->getEmitter(e)->getActiveParticleCount();
      for (k2dShape3D* shape : levelObjectsOf<k2dShape3D>(graph))
      {
         s.shapeScale = shape->getShapeScale();
         s.shapeTurn = shape->getShapeQuaternion();
      }
      for (k2dScroller* scroller : levelObjectsOf<k2dScroller>(graph))
         s.scrollX = scroller->getScrollPositionX();
      for (k2dTextObject* text : levelObjectsOf<k2dTextObject>(graph))
      {
         // The colour as shown (scene files keep it in bytes).
         const ColorF& c = text->getBlendColour();
         std::string colour;
         for (F32 channel : {c.red, c.green, c.blue, c.alpha})
            colour += " " + std::to_string(std::lround(channel * 255.0f));
         s.looks.push_back(std::string("text ") + text->getText() + " in " + text->getFontName() + colour);
      }
      for (k2dAnimatedSprite* sprite : levelObjectsOf<k2dAnimatedSprite>(graph))
      {
         const k2dAnimationController& c = sprite->getController();
         s.looks.push_back(std::string("animation ") + (c.getAnimationName() ? c.getAnimationName() : "") +
                           " frame " + std::to_string(c.getCurrentFrame()) + " image frame " +
                           std::to_string(c.getImageFrame()));
      }
      for (k2dChunkedSprite* sprite : levelObjectsOf<k2dChunkedSprite>(graph))
         s.looks.push_back(std::string("chunked ") +
                           (sprite->getChunkedImage() ? sprite->getChunkedImage()->getName() : "none") + " " +
                           std::to_string(sprite->getRepeatX()) + " x " + std::to_string(sprite->getRepeatY()));
      return s;
   }

   void expectSameLevel(const LevelState& a, const LevelState& b, const char* how)
   {
      ASSERT_EQ(a.kinds, b.kinds) << how;
      for (size_t i = 0; i < a.positions.size(); i++)
      {
         EXPECT_NEAR(a.positions[i].x, b.positions[i].x, 1e-2) << how << " " << a.kinds[i] << " " << i;
         EXPECT_NEAR(a.positions[i].y, b.positions[i].y, 1e-2) << how << " " << a.kinds[i] << " " << i;
         EXPECT_NEAR(a.rotations[i], b.rotations[i], 1e-2) << how << " " << a.kinds[i] << " " << i;
      }
      EXPECT_EQ(a.tiles, b.tiles) << how;
      // Particles are born at random: counts alike, not equal.
      EXPECT_GT(b.particles, 0u) << how;
      EXPECT_NEAR(F32(b.particles), F32(a.particles), 0.3f * F32(a.particles) + 3.0f) << how;
      EXPECT_EQ(a.shapeScale, b.shapeScale) << how;
      const F32 turnA[4] = {a.shapeTurn.x, a.shapeTurn.y, a.shapeTurn.z, a.shapeTurn.w};
      const F32 turnB[4] = {b.shapeTurn.x, b.shapeTurn.y, b.shapeTurn.z, b.shapeTurn.w};
      for (int i = 0; i < 4; i++)
         EXPECT_NEAR(turnA[i], turnB[i], 1e-4) << how << " shape turn " << i;
      EXPECT_NEAR(a.scrollX, b.scrollX, 1e-4) << how;
      EXPECT_EQ(a.looks, b.looks) << how;
   }

   // Cell n of the 128 x 32 frame sheet in its own colour.
   ColorI levelFrameColour(U32 x, U32)
   {
      return ColorI(U8(60 * (x / 32) + 20), 90, 200, 255);
   }
   // A backdrop larger than one chunk.
   ColorI levelBackdropColour(U32 x, U32 y)
   {
      return ColorI(U8(x & 0xFF), U8(y & 0xFF), 40, 255);
   }
}

TEST_F(LevelRoundTrip, K2DLevelOfEveryKindSavedBothWaysPlaysTheSame)
{
   if (!startMedia())
      GTEST_SKIP() << "no offscreen GL context or font";
   // The level's media, made here: a frame sheet, a backdrop and a font.
   offscreen::writePng("game/rtframes.png", 128, 32, levelFrameColour);
   offscreen::writePng("game/rtbackdrop.png", 300, 260, levelBackdropColour);
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   Con::evalString("datablock k2dImageMapDatablock(K2DRtFrames) { imageName = \"game/rtframes\"; cellWidth = 32; "
                   "cellHeight = 32; };"
                   "datablock k2dAnimationDatablock(K2DRtRun) { imageMap = K2DRtFrames; animationFrames = \"0 1 2 3\"; "
                   "animationTime = 0.7; animationCycle = true; };"
                   "datablock k2dChunkedImageDatablock(K2DRtBackdrop) { imageName = \"game/rtbackdrop\"; };"
                   "datablock k2dFontDatablock(K2DRtFont) { faceName = \"DejaVu Sans\"; };");
   ASSERT_NE(Sim::lookupObject("K2DRtRun"), nullptr);
   ASSERT_NE(Sim::lookupObject("K2DRtBackdrop"), nullptr);
   ASSERT_NE(Sim::lookupObject("K2DRtFont"), nullptr);

   k2dSceneGraph* graph = makeGraph("K2DRtWhole");
   // Paths with riders.
   k2dSceneObject* a = makeObject(graph, 0, 0);
   k2dSceneObject* b = makeObject(graph, 0, 0);
   levelPath(graph, a, b);
   // A body on its way, turning.
   k2dSceneObject* body = makeObject(graph, -50, 20);
   body->getPhysics().setLinearVelocity(k2dVector(3, -1));
   body->getPhysics().setAutoRotation(15.0f);
   // A tile layer with its own collision shapes.
   k2dTileLayer* layer =
      dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(graph->getGlobalTileMap()->createTileLayer(3, 2, 10, 10))));
   ASSERT_NE(layer, nullptr);
   for (U32 x = 0; x < 3; x++)
      ASSERT_NE(layer->setActiveTile(x, 0, "k2dTestTile", ""), 0);
   const k2dVector ramp[3] = {k2dVector(-1, 1), k2dVector(1, 1), k2dVector(1, -1)};
   ASSERT_TRUE(layer->setTileCollisionActive(0, 0, true));
   ASSERT_TRUE(layer->setTileCollisionPolyCustom(0, 0, 3, ramp));
   ASSERT_TRUE(layer->setTileCollisionActive(2, 0, true));
   ASSERT_TRUE(layer->setTileCollisionPolyPrimitive(2, 0, 6));
   ASSERT_TRUE(layer->saveTileLayer("lvl/whole.lyr"));
   // An effect.
   k2dParticleEffect* effect = makeObject<k2dParticleEffect>(graph, 30, 30);
   effect->addEmitter(nullptr);
   effect->getEmitter(0)->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 30.0f);
   ASSERT_TRUE(effect->saveEffect("lvl/whole.eff"));
   ASSERT_TRUE(effect->loadEffect("lvl/whole.eff"));
   ASSERT_TRUE(effect->playEffect(true));
   // A vector shape, a scroller and a 3D shape object.
   k2dShapeVector* vector = makeObject<k2dShapeVector>(graph, 10, -10);
   ASSERT_TRUE(vector->setPolyCustom(3, "-1 -1 1 -1 0 1"));
   vector->getPhysics().setAngularVelocity(20.0f);
   k2dScroller* scroller = makeObject<k2dScroller>(graph, 0, 40);
   scroller->setScroll(2.5f, 0);
   k2dShape3D* shape = makeObject<k2dShape3D>(graph, -20, -20);
   ASSERT_TRUE(shape->setShapeScale(Point3F(1, 2, 1)));
   // The 3D shape object turned and spinning.
   ASSERT_TRUE(shape->setShapeRotation(Point3F(0.3f, 1.1f, -0.7f)));
   ASSERT_TRUE(shape->setShapeAngularVelocity(Point3F(0.2f, 0.5f, 0.1f)));
   // Text drifting across, an animated sprite turning, a chunked backdrop.
   k2dTextObject* text = makeObject<k2dTextObject>(graph, -30, 50);
   ASSERT_TRUE(text->setFont("K2DRtFont"));
   text->setText("Level one", 0.0f);
   text->setSize(Point2F(40, 8));
   text->setFieldText(gStringTable->intern("fontColor"), nullptr, "1 0.5 0.25 1");
   text->getPhysics().setLinearVelocity(k2dVector(2, 0));
   k2dAnimatedSprite* runner = makeObject<k2dAnimatedSprite>(graph, 60, -40);
   ASSERT_TRUE(runner->playAnimation("K2DRtRun", false, -1, false));
   runner->getPhysics().setAngularVelocity(-12.0f);
   k2dChunkedSprite* backdrop = makeObject<k2dChunkedSprite>(graph, 0, 0);
   backdrop->setSize(Point2F(300, 260));
   ASSERT_TRUE(backdrop->setChunkedImage("K2DRtBackdrop"));
   backdrop->setRepeat(2, 3);

   // Saved both ways as built.
   ASSERT_TRUE(graph->saveScene("lvl/whole.scn"));
   ASSERT_TRUE(graph->save("lvl/whole.cs"));
   const std::string sceneFile = testutil::readFile("lvl/whole.scn");
   const std::string levelText = testutil::readFile("lvl/whole.cs");

   steps(graph, 600);
   const LevelState played = levelStateOf(graph);
   ASSERT_EQ(levelObjectsOf<k2dPath>(graph)[0]->getAttachedCount(), 2u);
   // Saved again in the middle of play (riders under way, particles alive,
   // the shape turned by its spin).
   ASSERT_TRUE(graph->saveScene("lvl/played.scn"));
   Con::evalString("K2DRtWhole.delete();");

   // The scene file, loaded and saved again at once, is the same file.
   k2dSceneGraph* fromFile = makeBareGraph();
   ASSERT_TRUE(fromFile->loadScene("lvl/whole.scn"));
   ASSERT_TRUE(fromFile->saveScene("lvl/again.scn"));
   EXPECT_EQ(testutil::readFile("lvl/again.scn"), sceneFile);
   steps(fromFile, 600);
   expectSameLevel(played, levelStateOf(fromFile), "scene file");

   // The level script.
   Con::evalString(levelText.c_str());
   Con::evalString("K2DRtWhole.performPostInit();");
   k2dSceneGraph* fromText = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DRtWhole"));
   ASSERT_NE(fromText, nullptr);
   // Loaded and saved again at once: the same script.
   ASSERT_TRUE(fromText->save("lvl/again.cs"));
   EXPECT_EQ(testutil::readFile("lvl/again.cs"), levelText);
   steps(fromText, 600);
   expectSameLevel(played, levelStateOf(fromText), "level script");

   // The scene file saved in play, loaded and saved again at once: the
   // same file.
   k2dSceneGraph* fromPlay = makeBareGraph();
   ASSERT_TRUE(fromPlay->loadScene("lvl/played.scn"));
   ASSERT_TRUE(fromPlay->saveScene("lvl/played-again.scn"));
   EXPECT_EQ(testutil::readFile("lvl/played-again.scn"), testutil::readFile("lvl/played.scn"));
}

// A parent of several children, one of them a parent itself, and a loose
// object between them: each load keeps the file's order of the scene's
// objects, so a level loaded and saved at once is the same file every time
// (scene file and level script), and each child stays after its parent.
TEST_F(LevelRoundTrip, K2DChildrenOfOneParentKeepTheirOrderThroughLoads)
{
   k2dSceneGraph* graph = makeGraph("K2DOrderLevel");
   k2dSceneObject* parent = makeObject(graph, 0, 0, "K2DOrderParent");
   makeObject(graph, 30, 0, "K2DOrderLoose");
   std::vector<k2dSceneObject*> children;
   for (int i = 0; i < 4; i++)
   {
      k2dSceneObject* child = makeObject(graph, F32(i), 5);
      ASSERT_NE(child->mount(parent, k2dVector(0.1f * F32(i), 0), 0.0f, i % 2 == 0, true, false, false), -1);
      children.push_back(child);
   }
   for (int i = 0; i < 2; i++)
   {
      k2dSceneObject* grandchild = makeObject(graph, 9, F32(i));
      ASSERT_NE(grandchild->mount(children[1], k2dVector(0, 0.2f * F32(i)), 0.0f, true, true, false, false), -1);
   }
   // Each object by where it is and where its parent is, in list order.
   auto order = [](k2dSceneGraph* g) {
      std::vector<std::string> list;
      for (k2dSceneObject* o = g->firstObject(); o && o != g->getListHead(); o = o->mSceneNext)
      {
         auto at = [](k2dSceneObject* x) {
            return std::to_string(x->getPosition().x) + "," + std::to_string(x->getPosition().y);
         };
         list.push_back(at(o) + (o->getMountParent() ? " on " + at(o->getMountParent()) : ""));
      }
      return list;
   };
   const std::vector<std::string> built = order(graph);
   ASSERT_TRUE(graph->saveScene("lvl/order0.scn"));
   ASSERT_TRUE(graph->save("lvl/order0.cs"));
   std::string sceneFile = testutil::readFile("lvl/order0.scn");
   std::string levelText = testutil::readFile("lvl/order0.cs");
   Con::evalString("K2DOrderLevel.delete();");
   for (int cycle = 1; cycle <= 3; cycle++)
   {
      const std::string name = "lvl/order" + std::to_string(cycle);
      k2dSceneGraph* fromFile = makeGraph();
      ASSERT_TRUE(fromFile->loadScene(("lvl/order" + std::to_string(cycle - 1) + ".scn").c_str())) << cycle;
      EXPECT_EQ(order(fromFile), built) << cycle;
      ASSERT_TRUE(fromFile->saveScene((name + ".scn").c_str())) << cycle;
      EXPECT_EQ(testutil::readFile(name + ".scn"), sceneFile) << "scene file, load " << cycle;

      Con::evalString(levelText.c_str());
      Con::evalString("K2DOrderLevel.performPostInit();");
      k2dSceneGraph* fromText = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DOrderLevel"));
      ASSERT_NE(fromText, nullptr);
      EXPECT_EQ(order(fromText), built) << cycle;
      ASSERT_TRUE(fromText->save((name + ".cs").c_str())) << cycle;
      EXPECT_EQ(testutil::readFile(name + ".cs"), levelText) << "level script, load " << cycle;
      Con::evalString("K2DOrderLevel.delete();");
   }
}

// A path a script gives names one file whoever reads, writes or looks for
// it: a leading '/' (or the game folder's full path) is the game's own
// folder for every writer and the file search as it is for reading, and
// nothing is written outside the game.
TEST_F(LevelRoundTrip, K2DEveryWriterTakesAPathOfTheGame)
{
   k2dSceneGraph* graph = makeGraph("K2DSlashLevel");
   makeObject(graph, 3, 4, "K2DSlashBody");
   Con::evalFormatted("%u.setName(\"K2DSlashLayer\");", graph->getGlobalTileMap()->createTileLayer(2, 2, 8, 8));
   Con::evalString("K2DSlashLayer.setActiveTile(1, 1, k2dTestTile);"
                   "K2DSlashLevel.addToScene(new k2dParticleEffect(K2DSlashEffect));"
                   "K2DSlashEffect.addEmitter();"
                   "new FileObject(K2DSlashText);");
   const std::string full = std::filesystem::current_path().string();
   const struct
   {
      std::string statement;
      const char* file;
   } writers[] = {
      {"K2DSlashLevel.saveScene(\"/lvl/slash.scn\")", "lvl/slash.scn"},
      {"K2DSlashLevel.saveScene(\"" + full + "/lvl/full.scn\")", "lvl/full.scn"},
      {"K2DSlashLayer.saveTileLayer(\"/lvl/slash.lyr\")", "lvl/slash.lyr"},
      {"K2DSlashLevel.getGlobalTileMap().saveTileMap(\"/lvl/slash.map\")", "lvl/slash.map"},
      {"K2DSlashEffect.saveEffect(\"/lvl/slash.eff\")", "lvl/slash.eff"},
      {"K2DSlashEffect.getEmitterObject(0).saveEmitter(\"/lvl/slash.emt\")", "lvl/slash.emt"},
      {"K2DSlashBody.saveCopy(\"/lvl/slash.obj\")", "lvl/slash.obj"},
      {"K2DSlashText.openForWrite(\"/lvl/slash.txt\")", "lvl/slash.txt"},
   };
   contest::CapturedOutput out;
   for (const auto& w : writers)
   {
      EXPECT_EQ(contest::eval("return " + w.statement + ";"), "1") << w.statement;
      EXPECT_TRUE(std::filesystem::exists(w.file)) << w.statement;
   }
   Con::evalString("K2DSlashText.close();");
   EXPECT_TRUE(out.messages().empty()) << out.texts()[0];
   // The search finds what was written, whichever way it is named.
   EXPECT_EQ(contest::eval("return findFirstFile(\"/lvl/*.scn\");"), contest::eval("return findFirstFile(\"lvl/*.scn\");"));
   EXPECT_NE(contest::eval("return findFirstFile(\"/lvl/*.scn\");"), "");
   EXPECT_EQ(contest::eval("return getFileCount(\"/lvl/slash.*\");"),
             contest::eval("return getFileCount(\"lvl/slash.*\");"));
   EXPECT_NE(contest::eval("return getFileCount(\"/lvl/slash.*\");"), "0");
   // And the level loads back by the same name.
   k2dSceneGraph* second = makeGraph("K2DSlashSecond");
   EXPECT_EQ(contest::eval("return K2DSlashSecond.loadScene(\"/lvl/slash.scn\");"), "1");
   EXPECT_EQ(second->getChildCount(), graph->getChildCount());

   // A path that climbs out of the game is refused, with a line.
   out.clear();
   EXPECT_EQ(contest::eval("return K2DSlashLevel.saveScene(\"/../outside.scn\");"), "0");
   EXPECT_TRUE(out.saw("k2dSceneGraph::saveScene() - Could not open File '../outside.scn' for Scene-Save."));
   EXPECT_FALSE(std::filesystem::exists("../outside.scn"));
}

// Every writer of a file a script names, and each one's loader, take every
// form of path a script gives to the same file of the game, as isFile and
// findFirstFile do: relative, a leading '/', the game folder's full path,
// "./" and "~/" from a script at the game's root, and names as long as the
// platform takes; a path that climbs out of the game ("..") is refused by
// all of them and nothing is written outside. Run from a script file at the
// game's root, as a game's main script runs.
TEST_F(LevelRoundTrip, K2DEveryWriterAndItsLoaderTakeEveryPathToOneFile)
{
   k2dSceneGraph* graph = makeGraph("K2DPtLevel");
   makeGraph("K2DPtOther");
   makeObject(graph, 3, 4, "K2DPtBody");
   Con::evalFormatted("%u.setName(\"K2DPtLayer\");", graph->getGlobalTileMap()->createTileLayer(2, 2, 8, 8));
   Con::evalString("K2DPtLayer.setActiveTile(1, 1, k2dTestTile);"
                   "K2DPtLevel.addToScene(new k2dParticleEffect(K2DPtEffect));"
                   "K2DPtEffect.addEmitter();"
                   "new ActionMap(K2DPtMap);"
                   "K2DPtMap.bind(keyboard, \"f5\", ptPressed);"
                   "new MessageVector(K2DPtMessages);"
                   "K2DPtMessages.pushBackLine(\"a line\", 3);"
                   "function ptRead(%path) { %f = new FileObject(); %ok = %f.openForRead(%path); "
                   "if (%ok && %f.readLine() $= \"\") %ok = false; %f.delete(); return %ok; }"
                   "function ptWriteText(%path) { %f = new FileObject(); %ok = %f.openForWrite(%path); "
                   "if (%ok) %f.writeLine(\"text\"); %f.delete(); return %ok; }"
                   "function ptSaveObject(%path) { %o = new ScriptObject(K2DPtSaved) { mark = 7; }; "
                   "%ok = %o.save(%path); %o.delete(); return %ok; }"
                   "function ptExecObject(%path) { %ok = exec(%path); if (isObject(K2DPtSaved)) "
                   "{ %ok = %ok && K2DPtSaved.mark == 7; K2DPtSaved.delete(); } else %ok = false; return %ok; }"
                   "function ptLog(%path) { %l = new ConsoleLogger(K2DPtLog, %path); echo(\"logged\"); "
                   "%l.delete(); return ptRead(%path); }"
                   "function ptCopy(%path) { return ptWriteText(\"src/copied.txt\") && createPath(%path) && "
                   "pathCopy(\"src/copied.txt\", %path, false); }");
   const std::string full = std::filesystem::current_path().string();
   const struct
   {
      const char* writer;
      const char* extension;
      const char* write;   // %p: the path; "$ptWrote = " before it when it answers
      const char* load;
   } writers[] = {
      {"scene", ".scn", "$ptWrote = K2DPtLevel.saveScene(%p)", "K2DPtOther.loadScene(%p)"},
      {"layer", ".lyr", "$ptWrote = K2DPtLevel.getGlobalTileMap().getTileLayer(0).saveTileLayer(%p)",
       "K2DPtLevel.getGlobalTileMap().getTileLayer(0).loadTileLayer(%p)"},
      {"map", ".map", "$ptWrote = K2DPtLevel.getGlobalTileMap().saveTileMap(%p)",
       "K2DPtLevel.getGlobalTileMap().loadTileMap(%p)"},
      {"effect", ".eff", "$ptWrote = K2DPtEffect.saveEffect(%p)", "K2DPtEffect.loadEffect(%p)"},
      {"emitter", ".emt", "$ptWrote = K2DPtEffect.getEmitterObject(0).saveEmitter(%p)",
       "K2DPtEffect.getEmitterObject(0).loadEmitter(%p)"},
      {"copy", ".obj", "$ptWrote = K2DPtBody.saveCopy(%p)", "K2DPtBody.loadCopy(%p)"},
      {"text", ".txt", "$ptWrote = ptWriteText(%p)", "ptRead(%p)"},
      {"object", ".cs", "$ptWrote = ptSaveObject(%p)", "ptExecObject(%p)"},
      {"input map", ".bind.cs", "K2DPtMap.save(%p)", "exec(%p)"},
      {"messages", ".msg", "K2DPtMessages.dump(%p)", "ptRead(%p)"},
      {"path copy", ".cpy", "$ptWrote = ptCopy(%p)", "ptRead(%p)"},
      {"log", ".log", "$ptWrote = ptLog(%p)", "ptRead(%p)"},
   };
   // The forms of one file's path; the last ones climb out of the game.
   auto forms = [&](const std::string& file) {
      return std::vector<std::pair<std::string, bool>>{
         {file, true},          {"/" + file, true},        {full + "/" + file, true}, {"./" + file, true},
         {"~/" + file, true},   {"//./" + file, true},     {"lvl/./" + file.substr(4), true},
         {"../" + file.substr(4), false}, {"lvl/../../" + file.substr(4), false}, {"/../" + file.substr(4), false},
      };
   };
   auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
   auto statement = [&](const char* pattern, const std::string& path) {
      std::string text = pattern;
      text.replace(text.find("%p"), 2, quoted(path));
      return text;
   };
   contest::CapturedOutput out;
   for (const auto& w : writers)
      for (const size_t leaf : {size_t(8), size_t(252), size_t(254)})
      {
         // Names as long as the platform takes (extension included).
         const std::string extension = w.extension;
         const std::string name = std::string(leaf - extension.size(), 'n') + extension;
         const std::string file = "lvl/" + name;
         for (const auto& [path, inside] : forms(file))
         {
            std::filesystem::remove_all("lvl");
            std::filesystem::remove("../" + name);
            gResourceManager->forget(file.c_str());
            // As a game's main script: from a script file at the game's root.
            testutil::writeFile("table.cs", statement(w.write, path) + ";\n$ptIsFile = isFile(" +
                                               quoted(path) + ");\n$ptFound = findFirstFile(" + quoted(path) +
                                               ");\n$ptLoaded = " + statement(w.load, path) + ";\n");
            std::filesystem::remove("table.cs.dso");
            gResourceManager->forget("table.cs");
            gResourceManager->forget("table.cs.dso");
            Con::writeVariable("$ptWrote", "");
            Con::evalString("exec(\"table.cs\");");
            const std::string where = std::string(w.writer) + " to '" + path + "'" + [&] {
               std::string all;
               for (const std::string& text : out.texts())
                  all += "\n" + text;
               return all;
            }();
            const bool answers = std::string(w.write).rfind("$ptWrote", 0) == 0;
            if (inside)
            {
               if (answers)
               {
                  EXPECT_EQ(Con::readVariable("$ptWrote"), std::string("1")) << where;
               }
               EXPECT_TRUE(std::filesystem::exists(file)) << where;
               EXPECT_EQ(Con::readVariable("$ptIsFile"), std::string("1")) << where;
               EXPECT_EQ(Con::readVariable("$ptFound"), file) << where;
               EXPECT_EQ(Con::readVariable("$ptLoaded"), std::string("1")) << where;
               // Nothing but the file (and the copy's source) is written.
               for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
                  if (entry.is_regular_file())
                  {
                     const std::string made = entry.path().lexically_relative(".").string();
                     // (A script's loader compiles it beside it.)
                     EXPECT_TRUE(made == file || made == file + ".dso" || made.rfind("table.cs", 0) == 0 ||
                                 made.rfind("src/", 0) == 0)
                        << where << ": " << made << " written";
                  }
            }
            else
            {
               EXPECT_NE(Con::readVariable("$ptWrote"), std::string("1")) << where;
               EXPECT_FALSE(std::filesystem::exists("lvl")) << where;
               EXPECT_EQ(Con::readVariable("$ptIsFile"), std::string("0")) << where;
               EXPECT_EQ(Con::readVariable("$ptFound"), std::string("")) << where;
               EXPECT_NE(Con::readVariable("$ptLoaded"), std::string("1")) << where;
               EXPECT_FALSE(std::filesystem::exists("../" + name)) << where;
            }
            std::filesystem::remove_all("src");
            out.clear();
            if (HasFailure())
               return;
         }
      }
}

namespace
{
   // A stream that keeps what is written and where each write began: every
   // typed value is one write of its size.
   class K2DWrittenValues : public Stream
   {
   public:
      struct Write
      {
         U32 at, size;
      };
      std::string bytes;
      std::vector<Write> writes;

      K2DWrittenValues() { mStatus = StreamOk; }
      bool readBytes(U32, void*) override { return false; }
      bool writeBytes(U32 size, const void* buffer) override
      {
         writes.push_back({U32(bytes.size()), size});
         bytes.append(static_cast<const char*>(buffer), size);
         return true;
      }
      bool supports(U32 capabilities) const override { return (capabilities & StreamRead) == 0; }
      U32 tell() override { return U32(bytes.size()); }
      bool seek(U32 position) override { return position == bytes.size(); }
      U32 length() override { return U32(bytes.size()); }
   };

   // One value of a saved level: where it lies, its size, and the object of
   // the file's list that holds it (-1: the scene's own).
   struct K2DLevelValue
   {
      U32 at, size;
      S32 holder;
   };

   // A stream tag: "2D" and two capitals or digits.
   bool isWalkTag(const char* b)
   {
      auto tagChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
      return b[0] == '2' && b[1] == 'D' && tagChar(b[2]) && tagChar(b[3]);
   }

   // The patches a value of each size takes: numbers to NaN, infinity, -1,
   // 0 and the largest float; counts to 0 and 2^31 - 1 (and -1); 99 for a
   // frame past any sheet and a mode past its list. Flags and bytes to 0,
   // 1, 2 and 255.
   std::vector<std::string> walkPatches(U32 size)
   {
      auto word = [](U32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
      auto real = [](F32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
      if (size == 4)
         return {real(std::numeric_limits<F32>::quiet_NaN()), real(std::numeric_limits<F32>::infinity()), real(-1.0f),
                 word(0), real(FLT_MAX), word(0x7FFFFFFFu), word(0xFFFFFFFFu), word(99)};
      if (size == 2)
         return {std::string(2, '\0'), std::string("\xFF\x7F", 2), std::string("\xFF\xFF", 2)};
      return {std::string(1, '\0'), std::string(1, '\1'), std::string(1, '\2'), std::string(1, '\xFF')};
   }
}

// The walk runs as a suite of its own, beside the others.
class LevelValueWalk : public LevelRoundTrip
{
};

// A level of one object of every 2D kind (taken from the class registry),
// saved, then every value of the file changed in turn to one no value may
// hold: the load returns, says what it left out, and every object that does
// not hold the changed value comes back. Each value takes two patches (a
// rotation through the list, so every patch meets every kind of field) and
// every seventh value all of them: every value is reached at a cost that
// stays near a minute under the sanitizers. VELMIRA_LEVEL_WALK=all gives
// every value every patch (about three times the loads).
TEST_F(LevelValueWalk, K2DEveryValueOfALevelCostsAtMostItsObject)
{
   if (!startMedia())
      GTEST_SKIP() << "no offscreen GL context or font";
   offscreen::writePng("game/vwsheet.png", 96, 16, [](U32 x, U32) { return ColorI(U8(40 * (x / 16)), 90, 200, 255); });
   offscreen::writePng("game/vwbackdrop.png", 40, 30, [](U32 x, U32 y) { return ColorI(U8(x), U8(y), 40, 255); });
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   Con::evalString("datablock k2dImageMapDatablock(K2DVwSheet) { imageName = \"game/vwsheet\"; cellWidth = 16; "
                   "cellHeight = 16; };"
                   "datablock k2dAnimationDatablock(K2DVwRun) { imageMap = K2DVwSheet; animationFrames = \"0 1 2\"; "
                   "animationTime = 0.5; animationCycle = true; };"
                   "datablock k2dImageMapDatablock(K2DVwFull) { imageName = \"game/vwbackdrop\"; imageMode = FULL; };"
                   "datablock k2dChunkedImageDatablock(K2DVwBackdrop) { imageName = \"game/vwbackdrop\"; };"
                   "datablock k2dFontDatablock(K2DVwFont) { faceName = \"DejaVu Sans\"; };");
   ASSERT_NE(Sim::lookupObject("K2DVwFont"), nullptr);

   // One object of every kind, each of its own graph group (the mark it is
   // known by after a load); the scene's tile map holds the layers.
   k2dSceneGraph* graph = makeGraph("K2DVwLevel");
   k2dTileMap* map = graph->getGlobalTileMap();
   ASSERT_NE(map, nullptr);
   k2dSceneObject* rider = nullptr;
   std::vector<std::string> kinds;
   for (AbstractClassRep* rep : numberwalk::classes([](AbstractClassRep* r) {
           return numberwalk::derivesFrom(r, "k2dSceneObject") && !numberwalk::definedByTests(r->getClassName());
        }))
   {
      const std::string kind = rep->getClassName();
      kinds.push_back(kind);
      if (kind == "k2dTileLayer")
         continue;   // the map's layers below
      k2dSceneObject* object = kind == "k2dTileMap" ? map : dynamic_cast<k2dSceneObject*>(AbstractClassRep::instantiate(kind.c_str()));
      ASSERT_NE(object, nullptr) << kind;
      if (object != map)
      {
         ASSERT_TRUE(object->addToSim()) << kind;
         graph->addToScene(object);
      }
      object->setPosition(Point2F(F32(kinds.size()) * 10.0f, -5.0f));
      object->getPhysics().setLinearVelocity(k2dVector(1.0f, 0.5f));
      if (auto* sprite = dynamic_cast<k2dStaticSprite*>(object))
         ASSERT_TRUE(sprite->setImageMap("K2DVwSheet", 4));
      else if (auto* animated = dynamic_cast<k2dAnimatedSprite*>(object))
         ASSERT_TRUE(animated->playAnimation("K2DVwRun", false, -1, false));
      else if (auto* chunked = dynamic_cast<k2dChunkedSprite*>(object))
      {
         ASSERT_TRUE(chunked->setChunkedImage("K2DVwBackdrop"));
         chunked->setRepeat(2, 3);
      }
      else if (auto* scroller = dynamic_cast<k2dScroller*>(object))
      {
         ASSERT_TRUE(scroller->setImageMap("K2DVwFull"));
         scroller->setScroll(2.5f, 1.0f);
      }
      else if (auto* text = dynamic_cast<k2dTextObject*>(object))
      {
         // A text long enough that the level is larger than a file
         // stream's buffer, so reads past the end meet both of its paths.
         ASSERT_TRUE(text->setFont("K2DVwFont"));
         text->setText(("Level " + std::string(12000, 'w')).c_str(), 0.0f);
      }
      else if (auto* vector = dynamic_cast<k2dShapeVector*>(object))
         ASSERT_TRUE(vector->setPolyCustom(3, "-1 -1 1 -1 0 1"));
      else if (auto* shape = dynamic_cast<k2dShape3D*>(object))
         ASSERT_TRUE(shape->setShapeRotation(Point3F(0.3f, 1.1f, -0.7f)));
      else if (auto* effect = dynamic_cast<k2dParticleEffect*>(object))
      {
         effect->addEmitter(nullptr);
         effect->getEmitter(0)->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 20.0f);
         effect->setEffectLifeMode(k2dParticleEffect::ModeCycle, 2.0f);
      }
      else if (auto* path = dynamic_cast<k2dPath*>(object))
      {
         path->addNode(0, 0, 0, 10, -1);
         path->addNode(50, 0, 30, 20, -1);
         path->addNode(50, 50, 0, 10, -1);
         path->setPathType(k2dPath::CATMULL);
         rider = makeObject(graph, 0, 0);
         path->attachObject(rider, 20.0f, 1, true, 0, 2, k2dPath::WRAP, 0, true);
      }
      else if (object == map)
      {
         k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(4, 3, 8, 8))));
         ASSERT_NE(layer, nullptr);
         for (U32 x = 0; x < 4; x++)
            ASSERT_TRUE(layer->setStaticTile(x, 0, "K2DVwSheet", x + 2));
         ASSERT_TRUE(layer->setAnimatedTile(0, 1, "K2DVwRun", false));
         ASSERT_NE(layer->setActiveTile(1, 1, "k2dTestTile", ""), 0);
         const k2dVector ramp[3] = {k2dVector(-1, 1), k2dVector(1, 1), k2dVector(1, -1)};
         ASSERT_TRUE(layer->setTileCollisionActive(2, 0, true));
         ASSERT_TRUE(layer->setTileCollisionPolyCustom(2, 0, 3, ramp));
         ASSERT_TRUE(layer->setTileScript(3, 0, "onCoin"));
         layer->setPanPosition(2, 1);
         ASSERT_NE(map->createTileLayer(2, 2, 5, 5), 0);
      }
   }
   EXPECT_NE(std::find(kinds.begin(), kinds.end(), "k2dTileLayer"), kinds.end());
   // A child mounted on a body, and the path's rider.
   k2dSceneObject* body = makeObject(graph, -20, 10);
   k2dSceneObject* child = makeObject(graph, -20, 12);
   ASSERT_NE(child->mount(body, k2dVector(0.2f, 0.5f), 3.0f, true, true, false, false), -1);
   steps(graph, 5);

   // The file as written, value by value, and the objects it lists.
   std::vector<k2dSceneObject*> listed;
   for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
      if (!o->mIsChild)
         listed.push_back(o);
   ASSERT_LE(listed.size(), 32u);
   for (size_t i = 0; i < listed.size(); i++)
      listed[i]->setGroup(S32(i));
   K2DWrittenValues written;
   graph->processSafeDeletes(true);
   ASSERT_TRUE(graph->saveStream(written, graph->nextSerialiseId(), 1));
   ASSERT_TRUE(graph->saveScene("walk/level.scn"));
   ASSERT_EQ(testutil::readFile("walk/level.scn"), written.bytes);
   std::vector<std::pair<std::string, S32>> marks;
   for (k2dSceneObject* o : listed)
      marks.emplace_back(o->getClassName(), o->getGraphGroup());

   // Each object begins with its class name and its reference number; the
   // header's object count is structure, as are tags, versions and texts.
   std::vector<K2DLevelValue> values;
   const std::vector<K2DWrittenValues::Write>& w = written.writes;
   size_t object = 0;
   S32 holder = -1;
   // Where each object's class name lies (its length byte), where each of
   // the map's layers begins (its reference number before its scene-object
   // tag), where the active tile's class name and each tile's type lie.
   std::vector<U32> classNames, layerStarts, tileTypes;
   U32 activeClass = 0, tilesBegin = ~0u;
   S32 mapHolder = -1;
   for (size_t i = 0; i < w.size(); i++)
   {
      const char* b = written.bytes.data() + w[i].at;
      const bool text = w[i].size == 1 && i + 1 < w.size() && w[i + 1].size == U32(U8(b[0])) && U8(b[0]) > 0 &&
                        w[i + 1].size != 1 && w[i + 1].size != 2 && w[i + 1].size != 4;
      if (object < listed.size() && text && std::string(b + 1, w[i + 1].size) == listed[object]->getClassName())
      {
         classNames.push_back(w[i].at);
         if (listed[object] == map)
            mapHolder = S32(object);
         holder = S32(object++);
      }
      if (text && holder == mapHolder && std::string(b + 1, w[i + 1].size) == "k2dTestTile")
         activeClass = w[i].at;
      if (text)
      {
         i++;
         continue;
      }
      if (w[i].size == 4 && isWalkTag(b))
      {
         // A layer's tiles follow its tag, version and ten fields.
         if (std::memcmp(b, "2DTL", 4) == 0)
            tilesBegin = w[i].at + 8 + 34;
         if (holder == mapHolder && i > 0 && std::memcmp(b, "2DSO", 4) == 0 && w[i - 1].size == 4 &&
             classNames.back() + 1 + std::strlen("k2dTileMap") != w[i - 1].at)
         {
            layerStarts.push_back(w[i - 1].at);
            tilesBegin = ~0u;
         }
         i++;   // and its version
         continue;
      }
      // A tile's type: a present byte of 1, then 0, 1 or 2, then a text.
      if (holder == mapHolder && w[i].at >= tilesBegin && w[i].size == 4 && i > 0 && i + 1 < w.size() &&
          w[i - 1].size == 1 && written.bytes[w[i - 1].at] == 1 && w[i + 1].size == 1 && U8(b[0]) <= 2 &&
          b[1] == 0 && b[2] == 0 && b[3] == 0)
         tileTypes.push_back(w[i].at);
      if ((w[i].size == 1 || w[i].size == 2 || w[i].size == 4) && w[i].at != 8 + 40)
         values.push_back({w[i].at, w[i].size, holder});
   }
   ASSERT_EQ(object, listed.size());
   ASSERT_GE(mapHolder, 0);
   ASSERT_EQ(layerStarts.size(), 2u);
   ASSERT_NE(activeClass, 0u);
   ASSERT_GE(tileTypes.size(), 6u);
   // The layers are known by their widths.
   const std::multiset<U32> layerWidths = {4, 2};
   // The layer of the map whose bytes hold at, or -1.
   auto layerHolding = [&](U32 at) {
      const U32 mapEnd = U32(mapHolder) + 1 < classNames.size() ? classNames[mapHolder + 1] : U32(written.bytes.size());
      for (size_t l = layerStarts.size(); l-- > 0;)
         if (at >= layerStarts[l] && at < mapEnd)
            return S32(l);
      return -1;
   };

   // The level as it loads untouched: the objects by their marks.
   k2dSceneGraph* loaded = makeGraph("K2DVwLoaded");
   auto loadedMarks = [&] {
      std::multiset<std::pair<std::string, S32>> set;
      for (k2dSceneObject* o = loaded->firstObject(); o && o != loaded->getListHead(); o = o->mSceneNext)
         if (!o->mIsChild)
            set.emplace(o->getClassName(), o->getGraphGroup());
      return set;
   };
   ASSERT_TRUE(loaded->loadScene("walk/level.scn"));
   using Marks = std::multiset<std::pair<std::string, S32>>;
   ASSERT_EQ(loadedMarks(), Marks(marks.begin(), marks.end()));

   contest::CapturedOutput out;
   U32 loads = 0;
   const char* walk = std::getenv("VELMIRA_LEVEL_WALK");
   const bool everyPatch = walk && std::strcmp(walk, "all") == 0;
   const auto began = std::chrono::steady_clock::now();
   // Loads the edited level: it returns, every object but the one that
   // holds the edit comes back, and so does every layer of the map but the
   // one holding it; whatever is left out has its line, and the level plays a
   // step.
   auto loadEdited = [&](const std::string& bytes, const std::string& where, S32 holding, S32 layer) {
      testutil::writeFile("walk/edit.scn", bytes);
      gResourceManager->forget("walk/edit.scn");
      out.clear();
      loads++;
      if (!loaded->loadScene("walk/edit.scn"))
      {
         ADD_FAILURE() << where << ": the load failed";
         return;
      }
      const Marks back = loadedMarks();
      U32 missing = 0;
      for (size_t o = 0; o < marks.size(); o++)
      {
         const bool there = back.count(marks[o]) > 0;
         missing += !there;
         EXPECT_TRUE(there || S32(o) == holding) << where << ": " << marks[o].first << " lost";
      }
      if (back.count(marks[mapHolder]) > 0)
         if (k2dTileMap* backMap = dynamic_cast<k2dTileMap*>(loaded->getGlobalTileMap()))
         {
            std::multiset<U32> widths;
            for (U32 l = 0; l < backMap->getTileLayerCount(); l++)
               widths.insert(backMap->getTileLayerObject(l)->getTileCountX());
            for (U32 width : layerWidths)
               if (!widths.count(width))
               {
                  missing++;
                  EXPECT_TRUE(layer >= 0 && width == (layer == 0 ? 4u : 2u))
                     << where << ": the layer " << width << " wide lost: "
                     << [&] {
                           std::string all;
                           for (const std::string& text : out.texts())
                              if (text.find("k2dTile") != std::string::npos)
                                 all += text + "\n";
                           return all;
                        }();
               }
         }
      if (missing > 0)
      {
         EXPECT_FALSE(out.messages().empty()) << where << ": left out without a word";
      }
      loaded->integrateStep(1.0f / 60.0f, &stats);
      loaded->processSafeDeletes(true);
   };
   for (size_t v = 0; v < values.size(); v++)
   {
      const K2DLevelValue& value = values[v];
      std::vector<std::string> patches = walkPatches(value.size);
      // A whole number below 2^20 may be a count or a length: it also
      // claims more than the file holds after it.
      U32 number = 0;
      if (value.size == 4)
         std::memcpy(&number, written.bytes.data() + value.at, 4);
      const bool countLike = value.size == 4 && number < (1u << 20);
      const U32 past = U32(written.bytes.size() - value.at);
      for (size_t p = 0; p < patches.size() + countLike; p++)
      {
         if (p < patches.size() && !everyPatch && v % 7 != 0 && p != v % patches.size() &&
             p != (v + 3) % patches.size())
            continue;
         const std::string patch =
            p < patches.size() ? patches[p] : std::string(reinterpret_cast<const char*>(&past), 4);
         std::string bytes = written.bytes;
         if (bytes.compare(value.at, value.size, patch) == 0)
            continue;
         bytes.replace(value.at, value.size, patch);
         loadEdited(bytes,
                    "value at byte " + std::to_string(value.at) + " (object " + std::to_string(value.holder) +
                       "), patch " + std::to_string(p),
                    value.holder, layerHolding(value.at));
         if (HasFailure())
            return;
      }
   }

   // Class names unknown or damaged at every object, and at the active
   // tile; each layer's header; tile types no layer knows.
   struct Edit
   {
      U32 at;
      std::string bytes;   // replaces as many bytes
      S32 holding, layer;
      const char* what;
   };
   std::vector<Edit> edits;
   for (size_t o = 0; o < classNames.size(); o++)
   {
      const U32 at = classNames[o];
      const U8 length = U8(written.bytes[at]);
      const std::string name = written.bytes.substr(at + 1, length);
      std::string unknown = name;
      unknown[length / 2] = '~';
      edits.push_back({at + 1, unknown, S32(o), -1, "class name damaged"});
      edits.push_back({at + 1, std::string(length, 'Q'), S32(o), -1, "class unknown"});
      for (U8 patched : {U8(0), U8(length - 1), U8(length + 1), U8(255)})
         edits.push_back({at, std::string(1, char(patched)), S32(o), -1, "class name's length"});
   }
   for (size_t l = 0; l < layerStarts.size(); l++)
   {
      edits.push_back({layerStarts[l] + 4, "2DSX", mapHolder, S32(l), "layer tag"});
      edits.push_back({layerStarts[l] + 7, "\xFF", mapHolder, S32(l), "layer tag byte"});
      edits.push_back({layerStarts[l] + 8, std::string("\x63\0\0\0", 4), mapHolder, S32(l), "layer version"});
   }
   edits.push_back({activeClass + 1, "k2dNoneTile", -1, -1, "active-tile class unknown"});
   for (U32 at : tileTypes)
      for (U32 type : {3u, 99u, 0xFFFFFFFFu})
         edits.push_back({at, std::string(reinterpret_cast<const char*>(&type), 4), -1, -1, "tile type"});
   for (const Edit& edit : edits)
   {
      std::string bytes = written.bytes;
      bytes.replace(edit.at, edit.bytes.size(), edit.bytes);
      loadEdited(bytes, std::string(edit.what) + " at byte " + std::to_string(edit.at), edit.holding, edit.layer);
      if (HasFailure())
         return;
   }
   // The object count: every object of the file is read whatever it says,
   // with a line when it disagrees.
   for (U32 count : {0u, 1u, U32(listed.size() - 1), U32(listed.size() + 1), 0x7FFFFFFFu})
   {
      std::string bytes = written.bytes;
      std::memcpy(&bytes[8 + 40], &count, 4);
      loadEdited(bytes, "object count " + std::to_string(count), -1, -1);
      bool said = false;
      for (const std::string& text : out.texts())
         said = said || text.rfind("k2dSceneGraph::loadScene() - Object count " + std::to_string(count), 0) == 0;
      EXPECT_TRUE(said) << count;
      if (HasFailure())
         return;
   }
   const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
   std::printf("walked %zu values of %zu objects (%zu kinds): %u loads in %.1f s\n", values.size(), listed.size(),
               kinds.size(), loads, seconds);
}
