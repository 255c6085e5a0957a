// Levels a script fills with numbers that cannot be saved (infinities and
// NaN from a 0/0): every float setter and field of the scene, its objects
// and its tile layers refuses them and keeps its value, the level saves and
// loads whole, readers lose at most the object or layer holding such a
// value, the global tile map survives a restart and a load, and mounted
// objects come back turned as they were saved.
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"

#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "platform/platformString.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   struct LevelNumbers : SceneFixture
   {
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;
      k2dDebugStats stats;

      void steps(k2dSceneGraph* graph, U32 count)
      {
         for (U32 i = 0; i < count; i++)
            graph->integrateStep(1.0f / 60.0f, &stats);
      }

      // The script's value of an expression.
      static std::string eval(const std::string& expression)
      {
         return Con::evalString(("return " + expression + ";").c_str());
      }

      static U32 objectCount(k2dSceneGraph* graph)
      {
         U32 count = 0;
         for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
            count++;
         return count;
      }

      // The objects a scene file lists, in its order: those that are not a
      // tile map's layers.
      static std::vector<k2dSceneObject*> fileOrder(k2dSceneGraph* graph)
      {
         std::vector<k2dSceneObject*> list;
         for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
            if (!o->mIsChild)
               list.push_back(o);
         return list;
      }

      static U32 layerCount(k2dSceneGraph* graph)
      {
         k2dTileMap* map = graph->getGlobalTileMap();
         return map ? map->getTileLayerCount() : 0;
      }

      // A level of a scene gravity, a body, a parent turning with a child
      // mounted on it (tracking its rotation), and a tile map of three
      // layers, each panned its own way. Objects named K2DNum*.
      k2dSceneGraph* makeLevel()
      {
         k2dSceneGraph* graph = makeGraph("K2DNumLevel");
         graph->setConstantForce(k2dVector(0, 5), true);
         makeObject(graph, 5, 6, "K2DNumBody");
         k2dSceneObject* parent = makeObject(graph, 40, 0, "K2DNumParent");
         parent->setRotation(30.0f);
         parent->getPhysics().setAutoRotation(45.0f);
         k2dSceneObject* child = makeObject(graph, 40, 0, "K2DNumChild");
         child->setRotation(10.0f);
         EXPECT_NE(child->mount(parent, k2dVector(0.5f, 0), 0.0f, true, true, false, false), -1);
         k2dTileMap* map = graph->getGlobalTileMap();
         EXPECT_NE(map, nullptr);
         if (!map)
            return graph;
         for (U32 i = 0; i < 3; i++)
         {
            k2dTileLayer* layer =
               dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(3 + i, 2, 8, 8))));
            EXPECT_NE(layer, nullptr);
            if (!layer)
               continue;
            layer->setPanPosition(F32(i), 2.0f * F32(i));
            layer->setAutoPan(1.5f * F32(i + 1), -F32(i));
         }
         Con::evalFormatted("%u.setName(\"K2DNumLayer\");", map->getTileLayerObject(0)->getId());
         return graph;
      }
   };

   // Replaces every copy of a float's bytes in a file's bytes; the count.
   size_t replaceFloat(std::string& bytes, F32 from, F32 to)
   {
      const std::string fromBytes(reinterpret_cast<const char*>(&from), 4);
      const std::string toBytes(reinterpret_cast<const char*>(&to), 4);
      size_t count = 0;
      for (size_t at = bytes.find(fromBytes); at != std::string::npos; at = bytes.find(fromBytes, at + 4))
      {
         bytes.replace(at, 4, toBytes);
         count++;
      }
      return count;
   }

   const F32 kNaN = std::numeric_limits<F32>::quiet_NaN();
}

// Every float a script sets on the scene, its objects (methods and fields)
// and its tile layers: an infinity (a number beyond the float range) or NaN
// is refused with a console error, the old value is kept, and the level
// then saves and loads with all its objects and layers.
TEST_F(LevelNumbers, K2DEveryScriptFloatRefusesInfinityAndNaN)
{
   k2dSceneGraph* graph = makeLevel();
   ASSERT_EQ(layerCount(graph), 3u);
   // A window on the level, an effect, a scroller, a chunked sprite and a
   // text object.
   Con::evalString("new k2dSceneWindow(K2DNumWindow); K2DNumWindow.setSceneGraph(K2DNumLevel);"
                   "K2DNumLevel.addToScene(new k2dParticleEffect(K2DNumk2dParticleEffect));"
                   "K2DNumLevel.addToScene(new k2dScroller(K2DNumk2dScroller));"
                   "K2DNumLevel.addToScene(new k2dChunkedSprite(K2DNumk2dChunkedSprite));"
                   "K2DNumLevel.addToScene(new k2dTextObject(K2DNumk2dTextObject));"
                   "K2DNumk2dTextObject.setText(\"old\"); K2DNumk2dChunkedSprite.setRepeat(3, 4);"
                   "K2DNumk2dParticleEffect.setEffectLifeMode(KILL, 2);");
   ASSERT_NE(Sim::findObject("K2DNumk2dTextObject"), nullptr);
   const char* const camera = "K2DNumWindow.getCurrentCameraPosition() SPC K2DNumWindow.getCurrentCameraZoom() SPC "
                              "K2DNumWindow.getCurrentCameraArea() SPC K2DNumWindow.getIsCameraMoving()";

   // "V" stands for the value; the getter reads what is kept; the message
   // is the one of a refused NaN.
   struct Case
   {
      const char* statement;
      const char* getter;
      const char* method;
   };
   const Case cases[] = {
      // The scene.
      {"K2DNumLevel.setConstantForce(\"V 0\");", "K2DNumLevel.getConstantForce()", "k2dSceneGraph::setConstantForce()"},
      {"K2DNumLevel.setConstantForce(0, V);", "K2DNumLevel.getConstantForce()", "k2dSceneGraph::setConstantForce()"},
      {"K2DNumLevel.setConstantForcePolar(V, 10);", "K2DNumLevel.getConstantForce()",
       "k2dSceneGraph::setConstantForcePolar()"},
      {"K2DNumLevel.setConstantForcePolar(90, V);", "K2DNumLevel.getConstantForce()",
       "k2dSceneGraph::setConstantForcePolar()"},
      // Object methods.
      {"K2DNumBody.setMass(V);", "K2DNumBody.getMass()", "k2dSceneObject::setMass()"},
      {"K2DNumBody.setInertialMoment(V);", "K2DNumBody.getInertialMoment()", "k2dSceneObject::setInertialMoment()"},
      {"K2DNumBody.setFriction(V);", "K2DNumBody.getFriction()", "k2dSceneObject::setFriction()"},
      {"K2DNumBody.setRestitution(V);", "K2DNumBody.getRestitution()", "k2dSceneObject::setRestitution()"},
      {"K2DNumBody.setDensity(V);", "K2DNumBody.getDensity() SPC K2DNumBody.getMass()",
       "k2dSceneObject::setDensity()"},
      {"K2DNumBody.setDamping(V);", "K2DNumBody.getDamping()", "k2dSceneObject::setDamping()"},
      {"K2DNumBody.setForceScale(V);", "K2DNumBody.getForceScale()", "k2dSceneObject::setForceScale()"},
      {"K2DNumBody.setLifetime(V);", "K2DNumBody.getLifetime()", "k2dSceneObject::setLifetime()"},
      {"K2DNumBody.setConstantForce(\"V 0\");", "K2DNumBody.getConstantForce()", "k2dSceneObject::setConstantForce()"},
      {"K2DNumBody.setConstantForceX(V);", "K2DNumBody.getConstantForce()", "k2dSceneObject::setConstantForceX()"},
      {"K2DNumBody.setConstantForceY(V);", "K2DNumBody.getConstantForce()", "k2dSceneObject::setConstantForceY()"},
      {"K2DNumBody.setConstantForcePolar(0, V);", "K2DNumBody.getConstantForce()",
       "k2dSceneObject::setConstantForcePolar()"},
      {"K2DNumBody.setConstantForcePolar(V, 1);", "K2DNumBody.getConstantForce()",
       "k2dSceneObject::setConstantForcePolar()"},
      {"K2DNumBody.setSortPoint(\"0 V\");", "K2DNumBody.getSortPoint()", "k2dSceneObject::setSortPoint()"},
      {"K2DNumBody.setSortPointX(V);", "K2DNumBody.getSortPoint()", "k2dSceneObject::setSortPointX()"},
      {"K2DNumBody.setSortPointY(V);", "K2DNumBody.getSortPoint()", "k2dSceneObject::setSortPointY()"},
      {"K2DNumBody.setWorldLimit(CLAMP, \"-10 -10 V 10\");", "K2DNumBody.getWorldLimit()",
       "k2dSceneObject::setWorldLimit()"},
      {"K2DNumBody.setCollisionCircleScale(V);", "K2DNumBody.getCollisionCircleScale()",
       "k2dSceneObject::setCollisionCircleScale()"},
      {"K2DNumBody.setCollisionPolyScale(\"V 1\");", "K2DNumBody.getCollisionPolyScale()",
       "k2dSceneObject::setCollisionPolyScale()"},
      {"K2DNumBody.setBlendColor(\"1 V 1\");", "K2DNumBody.getBlendColor()", "k2dSceneObject::setBlendColor()"},
      {"K2DNumBody.setBlendColor(1, 1, 1, V);", "K2DNumBody.getBlendColor()", "k2dSceneObject::setBlendColor()"},
      {"K2DNumBody.setBlendAlpha(V);", "K2DNumBody.getBlendColor()", "k2dSceneObject::setBlendAlpha()"},
      {"K2DNumBody.addLinkPoint(\"V 0\");", "K2DNumBody.getLinkPoints()", "k2dSceneObject::addLinkPoint()"},
      {"K2DNumChild.mount(K2DNumParent, \"0 0\", V);", "K2DNumChild.getMountForce() SPC K2DNumChild.getRotation()",
       "k2dSceneObject::mount()"},
      {"K2DNumChild.mount(K2DNumParent, \"V 0\");", "K2DNumChild.getMountForce() SPC K2DNumParent.getLinkPoints()",
       "k2dSceneObject::mount()"},
      {"K2DNumChild.setMountForce(V);", "K2DNumChild.getMountForce()", "k2dSceneObject::setMountForce()"},
      // Object fields.
      {"K2DNumBody.Mass = \"V\";", "K2DNumBody.getMass()", "k2dSceneObject::Mass"},
      {"K2DNumBody.Inertia = \"V\";", "K2DNumBody.getInertialMoment()", "k2dSceneObject::Inertia"},
      {"K2DNumBody.Density = \"V\";", "K2DNumBody.getDensity()", "k2dSceneObject::Density"},
      {"K2DNumBody.Friction = \"V\";", "K2DNumBody.getFriction()", "k2dSceneObject::Friction"},
      {"K2DNumBody.Restitution = \"V\";", "K2DNumBody.getRestitution()", "k2dSceneObject::Restitution"},
      {"K2DNumBody.Damping = \"V\";", "K2DNumBody.getDamping()", "k2dSceneObject::Damping"},
      {"K2DNumBody.ForceScale = \"V\";", "K2DNumBody.getForceScale()", "k2dSceneObject::ForceScale"},
      {"K2DNumBody.Lifetime = \"V\";", "K2DNumBody.getLifetime()", "k2dSceneObject::Lifetime"},
      {"K2DNumBody.ConstantForce = \"0 V\";", "K2DNumBody.getConstantForce()", "k2dSceneObject::ConstantForce"},
      {"K2DNumBody.SortPoint = \"V 0\";", "K2DNumBody.getSortPoint()", "k2dSceneObject::SortPoint"},
      {"K2DNumBody.WorldLimitMin = \"V 0\";", "K2DNumBody.getWorldLimit()", "k2dSceneObject::WorldLimitMin"},
      {"K2DNumBody.WorldLimitMax = \"0 V\";", "K2DNumBody.getWorldLimit()", "k2dSceneObject::WorldLimitMax"},
      {"K2DNumBody.CollisionCircleScale = \"V\";", "K2DNumBody.getCollisionCircleScale()",
       "k2dSceneObject::CollisionCircleScale"},
      {"K2DNumBody.CollisionPolyScale = \"1 V\";", "K2DNumBody.getCollisionPolyScale()",
       "k2dSceneObject::CollisionPolyScale"},
      {"K2DNumBody.BlendColor = \"1 1 V 1\";", "K2DNumBody.getBlendColor()", "k2dSceneObject::BlendColor"},
      {"K2DNumBody.LinkPoints = \"0 V\";", "K2DNumBody.getLinkPoints()", "k2dSceneObject::LinkPoints"},
      {"K2DNumChild.MountForce = \"V\";", "K2DNumChild.getMountForce()", "k2dSceneObject::MountForce"},
      {"K2DNumChild.MountOffset = \"V 0\";", "K2DNumParent.getLinkPoints()", "k2dSceneObject::MountOffset"},
      // The scene window's camera.
      {"K2DNumWindow.setCurrentCameraZoom(V);", camera, "k2dSceneWindow::setCurrentCameraZoom()"},
      {"K2DNumWindow.setCurrentCameraPosition(V, 0);", camera, "k2dSceneWindow::setCurrentCameraPosition()"},
      {"K2DNumWindow.setCurrentCameraPosition(\"0 0 V 20\");", camera, "k2dSceneWindow::setCurrentCameraPosition()"},
      {"K2DNumWindow.setCurrentCameraArea(\"0 0 V 10\");", camera, "k2dSceneWindow::setCurrentCameraArea()"},
      {"K2DNumWindow.setTargetCameraZoom(V); K2DNumWindow.startCameraMove(0);", camera,
       "k2dSceneWindow::setTargetCameraZoom()"},
      {"K2DNumWindow.setTargetCameraPosition(\"0 V\"); K2DNumWindow.startCameraMove(0);", camera,
       "k2dSceneWindow::setTargetCameraPosition()"},
      {"K2DNumWindow.setTargetCameraArea(0, 0, 10, V); K2DNumWindow.startCameraMove(0);", camera,
       "k2dSceneWindow::setTargetCameraArea()"},
      {"K2DNumWindow.setTargetCameraZoom(2); K2DNumWindow.startCameraMove(V); K2DNumWindow.setTargetCameraZoom(1);",
       camera, "k2dSceneWindow::startCameraMove()"},
      {"K2DNumWindow.mount(K2DNumBody, \"V 0\");", "K2DNumWindow.getIsCameraMounted() SPC K2DNumBody.getLinkPoints()",
       "k2dSceneWindow::mount()"},
      {"K2DNumWindow.mount(K2DNumBody, 0, 0, V);", "K2DNumWindow.getIsCameraMounted() SPC K2DNumBody.getLinkPoints()",
       "k2dSceneWindow::mount()"},
      // The effect's life time.
      {"K2DNumk2dParticleEffect.setEffectLifeMode(CYCLE, V);",
       "K2DNumk2dParticleEffect.getEffectLifeMode() SPC K2DNumk2dParticleEffect.effectTime",
       "k2dParticleEffect::setEffectLifeMode()"},
      {"K2DNumk2dParticleEffect.effectTime = V;", "K2DNumk2dParticleEffect.effectTime", "k2dParticleEffect::effectTime"},
      // Targets with a margin, and calls that were half applied or taken.
      {"K2DNumBody.moveTo(\"5 5\", 10, true, true, true, V);", "K2DNumBody.getLinearVelocity()",
       "k2dSceneObject::moveTo()"},
      {"K2DNumBody.rotateTo(90, 10, true, true, true, V);", "K2DNumBody.getAngularVelocity()",
       "k2dSceneObject::rotateTo()"},
      {"K2DNumk2dScroller.setScrollPosition(V, 0.5);",
       "K2DNumk2dScroller.getScrollPositionX() SPC K2DNumk2dScroller.getScrollPositionY()",
       "k2dScroller::setScrollPosition()"},
      {"K2DNumk2dChunkedSprite.setRepeat(V, 2);", "K2DNumk2dChunkedSprite.repeat", "k2dChunkedSprite::setRepeat()"},
      {"K2DNumk2dChunkedSprite.repeat = \"V 2\";", "K2DNumk2dChunkedSprite.repeat", "k2dChunkedSprite::repeat"},
      {"K2DNumParent.LinkPoints = \"0.1 V\";", "K2DNumParent.getLinkPoints()", "k2dSceneObject::LinkPoints"},
      {"K2DNumk2dTextObject.setText(\"t\", V);", "K2DNumk2dTextObject.getText()", "k2dTextObject::setText()"},
      {"K2DNumBody.setTimerOn(V);", "K2DNumBody.getPosition()", "k2dSceneObject::setTimerOn()"},
      {"K2DNumBody.castCollision(V);", "K2DNumBody.getPosition() SPC K2DNumBody.getLinearVelocity()",
       "k2dSceneObject::castCollision()"},
      // Tile layers.
      {"K2DNumLayer.setPanPosition(\"V 0\");", "K2DNumLayer.getPanPositionX() SPC K2DNumLayer.getPanPositionY()",
       "k2dTileLayer::setPanPosition()"},
      {"K2DNumLayer.setPanPositionX(V);", "K2DNumLayer.getPanPositionX()", "k2dTileLayer::setPanPositionX()"},
      {"K2DNumLayer.setPanPositionY(V);", "K2DNumLayer.getPanPositionY()", "k2dTileLayer::setPanPositionY()"},
      {"K2DNumLayer.setAutoPan(0, V);", "K2DNumLayer.getAutoPanX() SPC K2DNumLayer.getAutoPanY()",
       "k2dTileLayer::setAutoPan()"},
      {"K2DNumLayer.setAutoPanX(V);", "K2DNumLayer.getAutoPanX()", "k2dTileLayer::setAutoPanX()"},
      {"K2DNumLayer.setAutoPanY(V);", "K2DNumLayer.getAutoPanY()", "k2dTileLayer::setAutoPanY()"},
      {"K2DNumLayer.setAutoPanPolar(V, 3);", "K2DNumLayer.getAutoPanX() SPC K2DNumLayer.getAutoPanY()",
       "k2dTileLayer::setAutoPanPolar()"},
      {"K2DNumLayer.setAutoPanPolar(10, V);", "K2DNumLayer.getAutoPanX() SPC K2DNumLayer.getAutoPanY()",
       "k2dTileLayer::setAutoPanPolar()"},
   };
   // Beyond the float range either way, and NaN. A range check some setters
   // make first may refuse an infinity with its own warning; NaN passes
   // every range check and meets the one for all.
   const char* const values[] = {"1e39", "-1e39", "nan"};
   contest::CapturedOutput out;
   for (const Case& c : cases)
      for (const char* value : values)
      {
         std::string statement = c.statement;
         statement.replace(statement.find('V'), 1, value);
         const std::string before = eval(c.getter);
         out.clear();
         Con::evalString(statement.c_str());
         EXPECT_EQ(eval(c.getter), before) << statement;
         EXPECT_FALSE(out.messages().empty()) << statement;
         if (std::strcmp(value, "nan") == 0)
         {
            // Names of fields are the script's names, whose case scripts
            // do not keep.
            const std::string expected = std::string(c.method) + " - Invalid value (infinite or NaN)!";
            bool saw = false;
            for (const std::string& text : out.texts())
               saw = saw || strCompareNoCase(text.c_str(), expected.c_str()) == 0;
            EXPECT_TRUE(saw) << statement;
         }
      }

   // The level plays without a complaint, saves, and loads whole, with the
   // effect (the objects without media leave first).
   Con::evalString("K2DNumWindow.delete(); K2DNumk2dScroller.delete(); K2DNumk2dChunkedSprite.delete();"
                   "K2DNumk2dTextObject.delete();");
   out.clear();
   steps(graph, 120);
   for (const std::string& text : out.texts())
      EXPECT_EQ(text.find("Invalid value"), std::string::npos) << text;
   ASSERT_TRUE(graph->saveScene("lvl/numbers.scn"));
   k2dSceneGraph* second = makeGraph();
   out.clear();
   ASSERT_TRUE(second->loadScene("lvl/numbers.scn"));
   EXPECT_TRUE(out.messages().empty()) << (out.messages().empty() ? "" : out.texts()[0]);
   EXPECT_EQ(objectCount(second), objectCount(graph));
   EXPECT_EQ(layerCount(second), 3u);
}

// A level with mounted children, a tile map of several layers and a scene
// gravity, loaded and saved again at once, is the same file; the loaded
// scene's global tile map is the file's, and a mounted child comes back
// turned with its parent.
TEST_F(LevelNumbers, K2DLevelLoadedAndSavedAgainIsTheSameFile)
{
   k2dSceneGraph* graph = makeLevel();
   k2dSceneObject* parent = dynamic_cast<k2dSceneObject*>(Sim::findObject("K2DNumParent"));
   k2dSceneObject* child = dynamic_cast<k2dSceneObject*>(Sim::findObject("K2DNumChild"));
   ASSERT_TRUE(parent && child);
   // Turned with its parent from the mount on, before any step.
   EXPECT_FLOAT_EQ(child->getRotation(), 40.0f);
   steps(graph, 37);
   const F32 turned = child->getRotation();
   EXPECT_FLOAT_EQ(turned, parent->getRotation() + 10.0f);
   ASSERT_TRUE(graph->saveScene("lvl/level.scn"));
   const std::string written = testutil::readFile("lvl/level.scn");

   k2dSceneGraph* second = makeGraph("K2DNumSecond");
   ASSERT_TRUE(second->loadScene("lvl/level.scn"));
   EXPECT_EQ(objectCount(second), objectCount(graph));
   k2dTileMap* map = second->getGlobalTileMap();
   ASSERT_NE(map, nullptr);
   EXPECT_EQ(map->getSceneGraph(), second);
   ASSERT_EQ(map->getTileLayerCount(), 3u);
   EXPECT_EQ(map->getTileLayerObject(2)->getAutoPanX(), graph->getGlobalTileMap()->getTileLayerObject(2)->getAutoPanX());
   EXPECT_NE(Con::evalString("return K2DNumSecond.getGlobalTileMap();"), std::string("0"));
   EXPECT_EQ(second->getConstantForce().y, 5.0f);
   bool sawChild = false;
   for (k2dSceneObject* o = second->firstObject(); o && o != second->getListHead(); o = o->mSceneNext)
      if (o->getMountParent())
      {
         sawChild = true;
         EXPECT_FLOAT_EQ(o->getRotation(), turned);
      }
   EXPECT_TRUE(sawChild);
   ASSERT_TRUE(second->saveScene("lvl/again.scn"));
   EXPECT_EQ(testutil::readFile("lvl/again.scn"), written);

   // Both play on alike, a few thousand steps (layers are listed where
   // they were made, so the objects are compared in the file's order).
   steps(graph, 3000);
   steps(second, 3000);
   const std::vector<k2dSceneObject*> was = fileOrder(graph), is = fileOrder(second);
   ASSERT_EQ(was.size(), is.size());
   for (size_t i = 0; i < was.size(); i++)
   {
      EXPECT_NEAR(was[i]->getPosition().x, is[i]->getPosition().x, 1e-2) << i;
      EXPECT_NEAR(was[i]->getPosition().y, is[i]->getPosition().y, 1e-2) << i;
      EXPECT_NEAR(was[i]->getRotation(), is[i]->getRotation(), 1e-2) << i;
   }

   // A level script of the running scene reads the child's real turn, and
   // writing it leaves the child as it was.
   const F32 now = child->getRotation();
   ASSERT_TRUE(graph->save("lvl/level.cs"));
   EXPECT_EQ(child->getRotation(), now);
   EXPECT_NE(testutil::readFile("lvl/level.cs").find("mountToID"), std::string::npos);
}

// A restart (clearScene(true)) leaves a global tile map to rebuild tiles
// through.
TEST_F(LevelNumbers, K2DRestartKeepsAGlobalTileMapToRebuildThrough)
{
   makeLevel();
   contest::CapturedOutput out;
   Con::evalString("function K2DNumRestart()"
                   "{"
                   "   K2DNumLevel.clearScene(true);"
                   "   %map = K2DNumLevel.getGlobalTileMap();"
                   "   %layer = %map.createTileLayer(4, 2, 8, 8);"
                   "   return %layer.getTileCountX() SPC %map.getTileLayerCount();"
                   "}");
   EXPECT_EQ(std::string(Con::evalString("return K2DNumRestart();")), "4 1");
   EXPECT_EQ(std::string(Con::evalString("return K2DNumRestart();")), "4 1");
   for (const std::string& text : out.texts())
      EXPECT_EQ(text.find("Unable to find object"), std::string::npos) << text;
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("K2DNumLevel"));
   ASSERT_NE(graph, nullptr);
   EXPECT_EQ(objectCount(graph), 2u);   // the map and its layer
}

// A value no setter takes in a file costs only what holds it: a layer's
// pan loses that layer (the map keeps the others), the scene's gravity
// keeps the loading scene's own, and every object is read.
TEST_F(LevelNumbers, K2DBadValuesInAFileLoseOnlyWhatHoldsThem)
{
   k2dSceneGraph* graph = makeLevel();
   const F32 panMarker = 4321.5f, forceMarker = 8765.25f;
   graph->getGlobalTileMap()->getTileLayerObject(1)->setPanPosition(panMarker, 0);
   graph->setConstantForce(k2dVector(forceMarker, 0), false);
   ASSERT_TRUE(graph->saveScene("lvl/bad.scn"));
   std::string bytes = testutil::readFile("lvl/bad.scn");
   ASSERT_EQ(replaceFloat(bytes, panMarker, kNaN), 1u);
   ASSERT_EQ(replaceFloat(bytes, forceMarker, std::numeric_limits<F32>::infinity()), 1u);
   testutil::writeFile("lvl/bad.scn", bytes);

   k2dSceneGraph* second = makeGraph();
   second->setConstantForce(k2dVector(3, 2), false);
   contest::CapturedOutput out;
   ASSERT_TRUE(second->loadScene("lvl/bad.scn"));
   EXPECT_TRUE(out.saw("k2dTileMap::loadStream() - Layer #2 holds an invalid value (infinite, NaN or out of range); "
                       "it is left out."));
   EXPECT_TRUE(out.saw("k2dSceneGraph::loadScene() - The SceneGraph holds an invalid value (infinite or NaN); the "
                       "scene keeps its own."));
   // Everything but the one layer.
   EXPECT_EQ(objectCount(second), objectCount(graph) - 1);
   ASSERT_NE(second->getGlobalTileMap(), nullptr);
   ASSERT_EQ(second->getGlobalTileMap()->getTileLayerCount(), 2u);
   EXPECT_EQ(second->getGlobalTileMap()->getTileLayerObject(1)->getTileCountX(), 5u);
   // The bad component is the scene's own; the other is the file's.
   EXPECT_EQ(second->getConstantForce().x, 3.0f);
   EXPECT_EQ(second->getConstantForce().y, 0.0f);
}

// A tile size no layer can have (infinite, NaN, not above zero or too
// small to lay tiles out) in a file loses that layer alone, with its
// warning: the other layers and every object load, also when the layer's
// tiles, which are not read, fill more bytes than one look for the next
// layer reads.
TEST_F(LevelNumbers, K2DTileSizeNoLayerCanHaveLosesOnlyThatLayer)
{
   k2dSceneGraph* graph = makeLevel();
   const F32 sizeMarker = 7.125f;
   graph->getGlobalTileMap()->getTileLayerObject(1)->setTileSize(sizeMarker, 8.0f);
   graph->getGlobalTileMap()->getTileLayerObject(1)->resizeLayer(400, 300);
   ASSERT_TRUE(graph->saveScene("lvl/tiles.scn"));
   const std::string saved = testutil::readFile("lvl/tiles.scn");
   for (const F32 bad : {kNaN, std::numeric_limits<F32>::infinity(), -std::numeric_limits<F32>::infinity(), -1.0f,
                         0.0f, 1e-9f})
   {
      std::string bytes = saved;
      ASSERT_EQ(replaceFloat(bytes, sizeMarker, bad), 1u);
      testutil::writeFile("lvl/badTiles.scn", bytes);
      k2dSceneGraph* second = makeGraph();
      contest::CapturedOutput out;
      ASSERT_TRUE(second->loadScene("lvl/badTiles.scn")) << bad;
      EXPECT_TRUE(out.saw("k2dTileMap::loadStream() - Layer #2 holds an invalid value (infinite, NaN or out of "
                          "range); it is left out."))
         << bad;
      EXPECT_EQ(objectCount(second), objectCount(graph) - 1) << bad;
      ASSERT_EQ(layerCount(second), 2u) << bad;
      EXPECT_EQ(second->getGlobalTileMap()->getTileLayerObject(1)->getTileCountX(), 5u) << bad;
   }
}
