// 2D object streams: the physics section in every version, the scene
// object's part, scene files, copies, clones, copy files and level scripts.
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "console/simBase.h"
#include "core/memStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // Little-endian bytes built by hand.
   // Writes through a memory stream big enough for the tests' sections.
   struct Writer
   {
      std::vector<U8> buffer = std::vector<U8>(1 << 16);
      MemStream stream{U32(buffer.size()), buffer.data(), false, true};
      std::string bytes() { return std::string(reinterpret_cast<char*>(buffer.data()), stream.tell()); }
   };

   // Four points of the unit square, as a 2DPM section ends: count first,
   // points and reference name at the end.
   const F32 kSquare[8] = {-1, -1, 1, -1, 1, 1, -1, 1};

   void squarePoints(k2dtest::StreamBytes& b)
   {
      for (F32 v : kSquare)
         b.f32(v);
   }

   // Items 4 to 11 of every version.
   void motion(k2dtest::StreamBytes& b)
   {
      b.f32(3).f32(4).f32(2).flag(false).flag(false).f32(10).f32(20).f32(6).f32(8).f32(45).f32(0);
   }

   std::string physicsV3(F32 angularRadians)
   {
      k2dtest::StreamBytes b;
      b.tag("2DPM").u32(3).u32(4).f32(1).f32(1);
      motion(b);
      b.flag(true).f32(1).f32(16.6f).f32(0.01f).f32(0.3f).f32(1).f32(0.5f);
      b.f32(0).f32(0).f32(angularRadians).f32(0).f32(0).f32(10000).f32(10000);
      b.u32(2);   // response BOUNCE
      squarePoints(b);
      b.text("v3");
      return b.data;
   }

   std::string physicsV2()
   {
      k2dtest::StreamBytes b;
      b.tag("2DPM").u32(2).u32(4).f32(1).f32(1);
      motion(b);
      b.f32(0.02f).f32(0.4f).f32(0.6f).f32(0.5f);
      b.f32(1).f32(2).f32(30).f32(0).f32(0).f32(10000).f32(10000);
      squarePoints(b);
      b.text("v2");
      return b.data;
   }

   std::string physicsV4()
   {
      k2dtest::StreamBytes b;
      b.tag("2DPM").u32(4).u32(4).f32(0.5f).f32(0.5f).f32(0.75f).f32(0.0001f);
      motion(b);
      b.flag(true).f32(5).f32(6).flag(true).flag(false).flag(true).f32(0.2f);   // position target
      b.flag(false).f32(0).flag(false).flag(false).flag(false).f32(0);         // rotation target
      b.flag(true).f32(1).f32(16.6f).f32(0.01f).f32(0.3f).f32(1).f32(0.5f);
      b.f32(0).f32(0).f32(0).f32(0).f32(0).f32(10000).f32(10000);
      b.u32(3).u32(5).u32(1).flag(false);   // iterations, KILL, CIRCLE, inscribed
      squarePoints(b);
      b.text("v4");
      return b.data;
   }

   std::string saved(k2dPhysics& physics, U32 id)
   {
      Writer w;
      EXPECT_TRUE(physics.saveStream(w.stream, id, 0));
      return w.bytes();
   }

   bool load(k2dPhysics& physics, const std::string& bytes)
   {
      k2dtest::StreamReader r(bytes);
      Vector<k2dSceneObject*> refs;
      return physics.loadStream(r.stream, nullptr, refs, false);
   }
}

//-----------------------------------------------------------------------------
// The physics section.

TEST_F(SceneFixture, K2DPhysicsStreamRoundTripsAndWritesOncePerId)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* a = makeObject(graph, 3, 4);
   k2dPhysics& p = a->getPhysics();
   p.setSize(k2dVector(6, 8));
   p.setRotation(30);
   p.setCollisionPolyPrimitive(6);
   p.setCollisionDetection(k2dPhysics::DetectCircle);
   p.setCollisionResponse(k2dPhysics::ResponseBounce);
   p.setLinearVelocity(k2dVector(5, -2));
   p.setAngularVelocity(12);
   p.setConstantForce(k2dVector(0, 9), true);
   p.setPositionTarget(k2dVector(50, 60), true, true, false, 0.5f);
   p.setReferenceName("hull");
   std::string first = saved(p, 7);
   EXPECT_EQ(saved(p, 7), "");   // the same serialise id writes nothing
   EXPECT_EQ(first.substr(0, 4), "2DPM");

   k2dSceneObject* b = makeObject(graph);
   ASSERT_TRUE(load(b->getPhysics(), first));
   const k2dPhysics& q = b->getPhysics();
   EXPECT_EQ(q.getPosition(), p.getPosition());
   EXPECT_EQ(q.getCollisionPolygon().size(), 6u);
   EXPECT_EQ(q.getCollisionDetection(), k2dPhysics::DetectCircle);
   EXPECT_TRUE(q.getPositionTarget().active);
   EXPECT_STREQ(q.getReferenceName(), "hull");
   EXPECT_EQ(saved(b->getPhysics(), 8), saved(p, 8));
}

TEST_F(SceneFixture, K2DPhysicsStreamOlderVersionsAndBadSections)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph);
   k2dPhysics& p = object->getPhysics();

   // A record of mass 0 is written static and loads immovable.
   p.setAutoMassInertia(false);
   p.setMass(0);
   std::string massless = saved(p, 3);
   k2dSceneObject* other = makeObject(graph);
   ASSERT_TRUE(load(other->getPhysics(), massless));
   EXPECT_TRUE(other->getPhysics().getImmovable());

   // Version 3: angular velocity in radians per second; targets untouched.
   k2dSceneObject* old3 = makeObject(graph);
   old3->getPhysics().setRotationTarget(90, true, false, true, 0.1f);
   ASSERT_TRUE(load(old3->getPhysics(), physicsV3(0.5f)));
   EXPECT_NEAR(old3->getPhysics().getAngularVelocity(), 28.6479f, 1e-3);
   EXPECT_EQ(old3->getPhysics().getCollisionResponse(), k2dPhysics::ResponseBounce);
   EXPECT_TRUE(old3->getPhysics().getRotationTarget().active);
   EXPECT_EQ(old3->getPhysics().getPosition(), Point2F(10, 20));

   // Version 2 leaves detection, response, mass settings and targets alone.
   k2dSceneObject* old2 = makeObject(graph);
   k2dPhysics& q = old2->getPhysics();
   q.setCollisionDetection(k2dPhysics::DetectFull);
   q.setCollisionResponse(k2dPhysics::ResponseSticky);
   q.setAutoMassInertia(false);
   q.setMass(7);
   q.setPositionTarget(k2dVector(1, 1), true, false, true, 0.1f);
   ASSERT_TRUE(load(q, physicsV2()));
   EXPECT_EQ(q.getCollisionDetection(), k2dPhysics::DetectFull);
   EXPECT_EQ(q.getCollisionResponse(), k2dPhysics::ResponseSticky);
   EXPECT_FALSE(q.getAutoMassInertia());
   EXPECT_FLOAT_EQ(q.getMass(), 7.0f);
   EXPECT_TRUE(q.getPositionTarget().active);
   EXPECT_FLOAT_EQ(q.getAngularVelocity(), 30.0f);
   EXPECT_FLOAT_EQ(q.getFriction(), 0.4f);

   // Version 4 carries the modes and targets but no static flag.
   k2dSceneObject* old4 = makeObject(graph);
   old4->getPhysics().setImmovable(true);
   ASSERT_TRUE(load(old4->getPhysics(), physicsV4()));
   EXPECT_TRUE(old4->getPhysics().getImmovable());
   EXPECT_EQ(old4->getPhysics().getCollisionResponse(), k2dPhysics::ResponseKill);
   EXPECT_EQ(old4->getPhysics().getCollisionDetection(), k2dPhysics::DetectCircle);
   EXPECT_FLOAT_EQ(old4->getPhysics().getCollisionCircleScale(), 0.75f);
   EXPECT_TRUE(old4->getPhysics().getPositionTarget().active);

   contest::CapturedOutput out;
   std::string wrongTag = physicsV2();
   wrongTag.replace(0, 4, "2DSO");
   EXPECT_FALSE(load(q, wrongTag));
   EXPECT_TRUE(out.saw("k2dPhysics::loadStream() - Invalid Stream Header ID!"));
   std::string wrongVersion = physicsV2();
   wrongVersion[4] = 9;
   EXPECT_FALSE(load(q, wrongVersion));
   EXPECT_TRUE(out.saw("k2dPhysics::loadStream() - Could not find handler for Version 9!"));
   // A value that is not finite is refused like a short read.
   std::string notFinite = physicsV2();
   const F32 nan = std::nanf("");
   std::memcpy(&notFinite[4 + 4 + 4 + 8 + 8 + 4 + 1 + 1], &nan, 4);   // the position x
   EXPECT_FALSE(load(q, notFinite));
   // Cut short anywhere: refused, and the setters did not run.
   std::string whole = physicsV2();
   for (size_t cut = 8; cut < whole.size(); cut += 7)
   {
      EXPECT_FALSE(load(q, whole.substr(0, cut))) << cut;
      EXPECT_EQ(q.getCollisionDetection(), k2dPhysics::DetectFull);
   }
}

TEST_F(SceneFixture, K2DPhysicsStreamPolygonGetsScriptChecks)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph);
   contest::CapturedOutput out;

   // A point count the stream cannot hold (or above the limit) is refused.
   std::string big = physicsV2();
   big[8] = char(0xFF);
   big[9] = char(0xFF);
   EXPECT_FALSE(load(object->getPhysics(), big));
   std::string seventy = physicsV2();
   seventy[8] = 70;
   EXPECT_FALSE(load(object->getPhysics(), seventy));

   // A concave polygon falls back to the quad as from a script.
   k2dtest::StreamBytes concave;
   std::string v2 = physicsV2();
   size_t pointsAt = v2.size() - 3 - 32;
   concave.raw(v2.substr(0, 8)).u32(5).raw(v2.substr(12, pointsAt - 12));
   const F32 arrow[10] = {-1, -1, 0, -0.2f, 1, -1, 1, 1, -1, 1};
   for (F32 v : arrow)
      concave.f32(v);
   concave.text("v2");
   ASSERT_TRUE(load(object->getPhysics(), concave.data));
   EXPECT_EQ(object->getPhysics().getPolygonDefinition().size(), 4u);

   // Clockwise points are rewound like a script's.
   k2dtest::StreamBytes clockwise;
   clockwise.raw(v2.substr(0, pointsAt));
   const F32 cw[8] = {-1, -1, -1, 1, 1, 1, 1, -1};
   for (F32 v : cw)
      clockwise.f32(v);
   clockwise.text("v2");
   ASSERT_TRUE(load(object->getPhysics(), clockwise.data));
   const Vector<k2dVector>& def = object->getPhysics().getPolygonDefinition();
   EXPECT_GT((def[1] - def[0]).cross(def[2] - def[1]), 0.0f);
}

//-----------------------------------------------------------------------------
// The scene object's part.

namespace
{
   // An object part of version 8, 9 or 10 (reference number first); the
   // newer fields are set to show they were read. Mounted to reference 1
   // when mounted is true.
   std::string objectOld(U32 version, const std::string& physics, bool mounted = false)
   {
      k2dtest::StreamBytes b;
      b.u32(5).tag("2DSO").u32(version);
      b.flag(true).flag(true);               // integrated, enabled
      if (version >= 10)
         b.flag(true);                       // paused
      b.flag(true);                          // visible
      b.f32(15).flag(true).flag(false);      // mount rotation, flips
      b.u32(7).u32(3).f32(0);                // layer, group, lifetime
      b.u32(0).f32(0).f32(0).f32(0).f32(0).flag(false);
      b.f32(0);                              // auto mount rotation
      b.flag(true).flag(true).flag(true).flag(false);
      b.u32(0xF0).u32(0x0F).flag(true).flag(false);
      b.flag(true).u32(0x0302).u32(0x0303).u8(255).u8(128).u8(0).u8(255);
      b.s32(42);
      if (version >= 9)
         b.flag(false);                      // UseMouseEvents
      b.raw(physics);
      b.flag(mounted);
      if (mounted)
      {
         b.u32(1).f32(0.5f).f32(0).f32(0).flag(true);   // parent, offset, force, track rotation
         if (version >= 9)
            b.f32(33);                                    // rotation when mounted
         b.flag(false).flag(true);                        // owned, inherit
      }
      return b.data;
   }

   std::string objectV8(const std::string& physics)
   {
      return objectOld(8, physics);
   }
}

TEST_F(SceneFixture, K2DObjectStreamVersion8KeepsNewerFields)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph);
   object->setPaused(true);
   object->setSortPoint(Point2F(0.5f, -0.5f));
   object->mUseMouseEvents = true;
   object->mMountRotationOffset = 12;
   k2dtest::StreamReader r(objectV8(physicsV2()));
   Vector<k2dSceneObject*> refs;
   ASSERT_TRUE(object->loadStream(r.stream, graph, refs, false));
   EXPECT_EQ(object->mReferenceNumber, 5u);
   EXPECT_TRUE(object->getPaused());
   EXPECT_EQ(object->getSortPoint(), Point2F(0.5f, -0.5f));
   EXPECT_TRUE(object->mUseMouseEvents);
   EXPECT_FLOAT_EQ(object->mMountRotationOffset, 12.0f);
   EXPECT_EQ(object->getLayer(), 7);
   EXPECT_EQ(object->getGraphGroup(), 3);
   EXPECT_TRUE(object->getFlipX());
   EXPECT_EQ(object->mSceneOrderKey, 42);
   EXPECT_EQ(object->getCollisionGroups(), 0x0Fu);
   EXPECT_EQ(object->getCollisionLayers(), 0xF0u);
   EXPECT_NEAR(object->mBlendColor.green, 128 / 255.0f, 1e-6);

   // A tag of another class fails before any field is read.
   contest::CapturedOutput out;
   k2dSceneObject* fresh = makeObject(graph);
   std::string bad = objectV8(physicsV2());
   bad.replace(4, 4, "2DSG");
   k2dtest::StreamReader rb(bad);
   EXPECT_FALSE(fresh->loadStream(rb.stream, graph, refs, false));
   EXPECT_TRUE(out.saw("k2dSceneObject::loadStream() - Invalid Stream Header ID!"));
   EXPECT_EQ(fresh->getLayer(), 0);
}

TEST_F(SceneFixture, K2DObjectStreamVersions9And10)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* parent = makeObject(graph, 10, 0);
   parent->mReferenceNumber = 1;
   Vector<k2dSceneObject*> refs;
   refs.push_back(parent);

   // Version 9: mouse events and the mount rotation are read, paused is kept.
   k2dSceneObject* v9 = makeObject(graph);
   v9->setPaused(true);
   v9->mUseMouseEvents = true;
   k2dtest::StreamReader r9(objectOld(9, physicsV2(), true));
   ASSERT_TRUE(v9->loadStream(r9.stream, graph, refs, false));
   EXPECT_TRUE(v9->getPaused());
   EXPECT_FALSE(v9->mUseMouseEvents);
   EXPECT_EQ(v9->getMountParent(), parent);
   EXPECT_FLOAT_EQ(v9->mMountRotationOffset, 33.0f);
   EXPECT_TRUE(v9->mMountTrackRotation);
   EXPECT_FALSE(v9->mMountOwned);

   // Version 10 reads paused; its sort point stays.
   k2dSceneObject* v10 = makeObject(graph);
   v10->setSortPoint(Point2F(0.25f, 0.25f));
   k2dtest::StreamReader r10(objectOld(10, physicsV2()));
   ASSERT_TRUE(v10->loadStream(r10.stream, graph, refs, false));
   EXPECT_TRUE(v10->getPaused());
   EXPECT_EQ(v10->getSortPoint(), Point2F(0.25f, 0.25f));
   EXPECT_EQ(v10->getMountParent(), nullptr);

   // Version 8 mounted to a parent not in the list: loads unmounted.
   k2dSceneObject* v8 = makeObject(graph);
   Vector<k2dSceneObject*> none;
   k2dtest::StreamReader r8(objectOld(8, physicsV2(), true));
   ASSERT_TRUE(v8->loadStream(r8.stream, graph, none, false));
   EXPECT_EQ(v8->getMountParent(), nullptr);
}

//-----------------------------------------------------------------------------
// Scene files.

namespace
{
   // A level of count plain objects at x = 0, 1, 2 ... (no tile map), its
   // bytes, and where each object begins (its class name's length byte).
   struct PlainLevel
   {
      std::string bytes;
      std::vector<size_t> starts;
   };
   struct SceneFiles : SceneFixture
   {
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;

      PlainLevel plainLevel(U32 count, const char* file)
      {
         k2dSceneGraph* graph = makeBareGraph();
         for (U32 i = 0; i < count; i++)
            makeObject(graph, F32(i), 0);
         PlainLevel level;
         if (!graph->saveScene(file))
            return level;
         level.bytes = testutil::readFile(file);
         const std::string header = "\x0ek2dSceneObject";
         for (size_t at = level.bytes.find(header); at != std::string::npos; at = level.bytes.find(header, at + 1))
            level.starts.push_back(at);
         return level;
      }
   };

   std::vector<k2dSceneObject*> listOf(k2dSceneGraph* graph)
   {
      std::vector<k2dSceneObject*> list;
      for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
         list.push_back(o);
      return list;
   }
}

TEST_F(SceneFiles, K2DSceneSaveLoadSaveIsByteIdentical)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObject* parent = makeObject(graph, 10, 10);
   parent->setLayer(4);
   parent->setFlip(true, false);
   parent->setVisible(false);
   parent->getPhysics().setLinearVelocity(k2dVector(3, 0));
   k2dSceneObject* child = makeObject(graph, 12, 10);
   child->setLayer(9);
   child->setPaused(true);
   ASSERT_NE(child->mount(parent, k2dVector(0.5f, 0), 0, true, true, false, true), -1);
   k2dTileMap* extra = makeObject<k2dTileMap>(graph, -5, 5);
   extra->setGroup(6);
   // The map holds a layer: written inside the map's part, not on its own.
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(extra->createTileLayer(3, 2, 8, 8))));
   ASSERT_TRUE(layer);
   ASSERT_NE(layer->setActiveTile(2, 1, "k2dTestTile", ""), 0);
   ASSERT_TRUE(layer->setTileScript(2, 1, "tileScript"));
   ASSERT_TRUE(layer->setTileCustomData(2, 1, "data"));
   layer->setWrap(true, false);
   graph->setScenePause(true);
   graph->setConstantForce(k2dVector(0, 10), true);

   ASSERT_TRUE(graph->saveScene("scene/one.scn"));
   std::string one = testutil::readFile("scene/one.scn");
   EXPECT_EQ(one.substr(0, 8), std::string("2DSG\x02\0\0\0", 8));

   k2dSceneGraph* second = makeGraph();
   ASSERT_TRUE(second->loadScene("scene/one.scn"));
   ASSERT_TRUE(second->saveScene("scene/two.scn"));
   EXPECT_EQ(testutil::readFile("scene/two.scn"), one);

   std::vector<k2dSceneObject*> before = listOf(graph), after = listOf(second);
   ASSERT_EQ(after.size(), before.size());
   for (size_t i = 0; i < before.size(); i++)
   {
      EXPECT_STREQ(after[i]->getClassName(), before[i]->getClassName()) << i;
      EXPECT_EQ(after[i]->mSceneOrderKey, before[i]->mSceneOrderKey) << i;
      EXPECT_EQ(after[i]->getLayer(), before[i]->getLayer()) << i;
      EXPECT_EQ(after[i]->getVisible(), before[i]->getVisible()) << i;
      EXPECT_EQ(after[i]->getPaused(), before[i]->getPaused()) << i;
      EXPECT_EQ(after[i]->getPosition(), before[i]->getPosition()) << i;
   }
   size_t layerAt = std::find(before.begin(), before.end(), layer) - before.begin();
   ASSERT_LT(layerAt, after.size());
   k2dTileLayer* loadedLayer = dynamic_cast<k2dTileLayer*>(after[layerAt]);
   ASSERT_TRUE(loadedLayer);
   EXPECT_STREQ(loadedLayer->getTileTypeText(2, 1), "active k2dTestTile");
   EXPECT_STREQ(loadedLayer->getTileScript(2, 1), "tileScript");
   EXPECT_TRUE(loadedLayer->getWrapX());
   size_t childAt = std::find(before.begin(), before.end(), child) - before.begin();
   size_t parentAt = std::find(before.begin(), before.end(), parent) - before.begin();
   EXPECT_EQ(after[childAt]->getMountParent(), after[parentAt]);
   EXPECT_TRUE(second->getScenePause());
   EXPECT_TRUE(second->getConstantForceGravitic());
   EXPECT_TRUE(testutil::readFile("scene/one.scn.tmp").empty());

   // Mounted to an object written after it: loads unmounted.
   k2dSceneGraph* third = makeBareGraph();
   k2dSceneObject* early = makeObject(third, 0, 0);
   k2dSceneObject* late = makeObject(third, 1, 1);
   third->moveObjectAfter(early, late);
   ASSERT_NE(early->mount(late, k2dVector(0, 0), 0, false, false, false, false), -1);
   third->moveObjectAfter(late, early);
   ASSERT_EQ(listOf(third), (std::vector<k2dSceneObject*>{early, late}));
   ASSERT_TRUE(third->saveScene("scene/late.scn"));
   k2dSceneGraph* fourth = makeGraph();
   ASSERT_TRUE(fourth->loadScene("scene/late.scn"));
   ASSERT_EQ(fourth->getChildCount(), 2u);
   EXPECT_EQ(fourth->firstObject()->getMountParent(), nullptr);
}

// A scene file makes only scene objects, and what it cannot read costs only
// the object that holds it: a class that is no scene object, physics
// settings no scene uses and an object count past the file's bytes leave
// the rest loaded, and a file cut short keeps the objects before the cut.
TEST_F(SceneFiles, K2DSceneFileMakesOnlySceneObjectsAndBoundsCounts)
{
   k2dSceneGraph* graph = makeGraph();
   makeObject(graph, 1, 2);
   ASSERT_TRUE(graph->saveScene("good.scn"));
   std::string good = testutil::readFile("good.scn");
   // The header: tag, version, 13 fields (40 bytes), then the count.
   const size_t countAt = 8 + 40;
   U32 count = 0;
   std::memcpy(&count, good.data() + countAt, 4);
   ASSERT_EQ(count, 2u);   // the tile map and the object

   struct Case
   {
      const char* label;
      std::string bytes;
      const char* message;
      bool mapKept;
   };
   std::string otherClass =
      good.substr(0, countAt + 4) + k2dtest::StreamBytes().text("ScriptObject").raw(good.substr(countAt + 4 + 11)).data;
   std::string hugeCount = good;
   hugeCount[countAt + 3] = char(0x7F);
   std::string graphClass = good.substr(0, countAt + 4) +
                            k2dtest::StreamBytes().text("k2dSceneGraph").raw(good.substr(countAt + 4 + 11)).data;
   std::string truncated = good.substr(0, good.size() - 20);
   std::string manySteps = good;
   const S32 iterations = 5000;
   std::memcpy(&manySteps[8 + 36], &iterations, 4);
   Case cases[] = {
      {"other class", otherClass, "k2dSceneGraph::loadScene() - Could not create Classname 'ScriptObject' for Scene-Load.",
       false},
      {"graph class", graphClass, "k2dSceneGraph::loadScene() - Could not create Classname 'k2dSceneGraph' for Scene-Load.",
       false},
      {"huge count", hugeCount, "k2dSceneGraph::loadScene() - Object count 2130706434 is more than the Scene-File holds!",
       true},
      {"many steps", manySteps, "k2dSceneGraph::loadStream() - Invalid physics settings (0.500000/80.000000/5000)!", true},
      {"truncated", truncated,
       "k2dSceneGraph::loadScene() - Object #2 of class 'k2dSceneObject' could not be read whole (a value out of "
       "range, or the file cut short); it is left out of the Scene-Load.",
       true},
   };
   for (const Case& c : cases)
   {
      testutil::writeFile("bad.scn", c.bytes);
      gResourceManager->forget("bad.scn");
      k2dSceneGraph* target = makeGraph();
      const S32 ownIterations = target->getPhysicsMaxIterations();
      const SimId before = simtest::make<SimObject>()->getId();
      contest::CapturedOutput out;
      EXPECT_TRUE(target->loadScene("bad.scn")) << c.label;
      EXPECT_TRUE(out.saw(c.message)) << c.label << ": " << (out.texts().empty() ? "" : out.texts().back());
      EXPECT_EQ(target->getPhysicsMaxIterations(), ownIterations) << c.label;
      target->processSafeDeletes(true);
      // The object comes back, and the map unless it is what was bad.
      const bool objectKept = std::string(c.label) != "truncated";
      EXPECT_EQ(target->getChildCount(), U32(objectKept) + U32(c.mapKept)) << c.label;
      EXPECT_EQ(target->getGlobalTileMap() != nullptr, c.mapKept) << c.label;
      if (objectKept)
      {
         bool found = false;
         for (k2dSceneObject* o : listOf(target))
            found = found || o->getPosition() == Point2F(1, 2);
         EXPECT_TRUE(found) << c.label;
      }
      // Nothing the load left out stays registered.
      for (SimId id = before + 1; id < before + 8; id++)
      {
         k2dSceneObject* left = dynamic_cast<k2dSceneObject*>(Sim::objectById(id));
         EXPECT_TRUE(left == nullptr || left->getSceneGraph() == target) << c.label << " " << left->getClassName();
      }
   }
}

namespace
{
   // Bytes in memory read through a stream that counts what it delivers.
   class CountedBytes : public Stream
   {
   public:
      explicit CountedBytes(std::string bytes) : mBytes(std::move(bytes)) { mStatus = StreamOk; }
      U64 bytesRead = 0;

      bool readBytes(U32 size, void* buffer) override
      {
         const U32 left = U32(mBytes.size()) - mAt;
         const U32 n = std::min(size, left);
         std::memcpy(buffer, mBytes.data() + mAt, n);
         mAt += n;
         bytesRead += n;
         mStatus = n < size ? StreamEOS : StreamOk;
         return n == size;
      }
      bool writeBytes(U32, const void*) override { return false; }
      bool supports(U32 capabilities) const override { return (capabilities & (StreamRead | StreamPosition)) != 0; }
      U32 tell() override { return mAt; }
      bool seek(U32 position) override
      {
         if (position > mBytes.size())
            return false;
         mAt = position;
         mStatus = StreamOk;
         return true;
      }
      U32 length() override { return U32(mBytes.size()); }

   private:
      std::string mBytes;
      U32 mAt = 0;
   };

   // The x of every object of a graph, in order.
   std::vector<S32> placesOf(k2dSceneGraph* graph)
   {
      std::vector<S32> places;
      for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
         places.push_back(S32(std::lround(o->getPosition().x)));
      return places;
   }
}

// However many objects of a level are damaged, and however, each costs only
// itself: the file is read to its end, every object read whole comes back
// (the one before a damaged class name too), and each one left out has its
// line. A 1,000-object level, with every tenth and every second object
// damaged in each way an object header or body can be.
TEST_F(SceneFiles, K2DEveryDamagedObjectCostsOnlyItselfToTheEndOfTheFile)
{
   const PlainLevel level = plainLevel(1000, "thousand.scn");
   ASSERT_EQ(level.starts.size(), 1000u);
   const size_t classLength = 15, tagAt = classLength + 4;   // from an object's start
   struct Damage
   {
      const char* label;
      std::function<void(std::string&, size_t)> apply;
   };
   const Damage damages[] = {
      {"unknown class", [](std::string& b, size_t at) { b.replace(at + 1, 14, "k2dNoSuchThing"); }},
      {"class name byte", [](std::string& b, size_t at) { b[at + 5] = '\x01'; }},
      {"class length 0", [](std::string& b, size_t at) { b[at] = 0; }},
      {"class length 13", [](std::string& b, size_t at) { b[at] = 13; }},
      {"class length 255", [](std::string& b, size_t at) { b[at] = char(255); }},
      {"class renamed longer",
       [](std::string& b, size_t at) { b.replace(at, classLength, "\x0fk2dSceneObjectX"); }},
      {"broken tag", [&](std::string& b, size_t at) { b[at + tagAt + 3] = 'X'; }},
      {"unknown version", [&](std::string& b, size_t at) { b[at + tagAt + 4] = 99; }},
      {"no collision points",
       [](std::string& b, size_t at) { std::memset(&b[b.find("2DPM", at) + 8], 0, 4); }},
   };
   for (const Damage& damage : damages)
      for (U32 every : {10u, 2u})
      {
         const std::string where = std::string(damage.label) + ", every " + std::to_string(every);
         std::string bytes = level.bytes;
         std::vector<S32> kept;
         U32 damaged = 0;
         // From the last object back, so a damage that changes a length
         // leaves the starts before it in place.
         for (size_t i = level.starts.size(); i-- > 0;)
            if (i % every == every - 1)
            {
               damage.apply(bytes, level.starts[i]);
               damaged++;
            }
         for (size_t i = 0; i < level.starts.size(); i++)
            if (i % every != every - 1)
               kept.push_back(S32(i));
         testutil::writeFile("damaged.scn", bytes);
         gResourceManager->forget("damaged.scn");
         k2dSceneGraph* target = makeBareGraph();
         contest::CapturedOutput out;
         ASSERT_TRUE(target->loadScene("damaged.scn")) << where;
         target->processSafeDeletes(true);
         EXPECT_EQ(placesOf(target), kept) << where;
         U32 lines = 0;
         for (const std::string& text : out.texts())
            lines += text.find("it is left out of the Scene-Load.") != std::string::npos ||
                     text.find("Could not create Classname") != std::string::npos;
         EXPECT_EQ(lines, damaged) << where << ": " << (out.texts().empty() ? "" : out.texts()[0]);
         if (HasFailure())
            return;
      }
}

// Each search for the next object after damage moves forward from where the
// damaged object began: a file whose every object is damaged, and one of
// forged object tags, are read at a small multiple of their bytes.
TEST_F(SceneFiles, K2DDamageCostsAtMostAFewReadsOfTheFile)
{
   const PlainLevel level = plainLevel(2000, "all.scn");
   ASSERT_EQ(level.starts.size(), 2000u);
   std::string allDamaged = level.bytes;
   for (size_t at : level.starts)
      allDamaged[at + 15 + 4 + 3] = 'X';   // every object's tag
   // One object, then 4 MB of what looks like object tags everywhere.
   std::string forged = level.bytes.substr(0, level.starts[1]);
   forged[level.starts[0] + 15 + 4 + 3] = 'X';
   for (U32 i = 0; i < (1u << 20); i++)
      forged += i % 3 ? "2DSO" : "\x0ek2d";
   for (const std::string* bytes : {&level.bytes, static_cast<const std::string*>(&allDamaged),
                                    static_cast<const std::string*>(&forged)})
   {
      CountedBytes stream(*bytes);
      k2dSceneGraph* target = makeBareGraph();
      Vector<k2dSceneObject*> references;
      contest::CapturedOutput out;
      ASSERT_TRUE(target->loadStream(stream, target, references, false));
      EXPECT_LE(stream.bytesRead, 8 * U64(bytes->size())) << bytes->size();
      target->processSafeDeletes(true);
      EXPECT_EQ(target->getChildCount(), bytes == &level.bytes ? 2000u : 0u);
   }
}

TEST_F(SceneFiles, K2DObjectsMovedBetweenGraphsAreSavedWhole)
{
   // Whatever the first graph wrote last (a scene, a copy, a clone), an
   // object moved into a second graph is written whole by that graph's next
   // save, and the file loads back.
   const char* const firstWrites[] = {"saveScene", "saveCopy", "clone"};
   for (const char* first : firstWrites)
   {
      k2dSceneGraph* from = makeBareGraph();
      k2dSceneObject* kept = makeObject(from, 1, 2);
      k2dSceneObject* moved = makeObject(from, 30, 40);
      moved->setLayer(7);
      ASSERT_TRUE(from->saveScene("moves/from.scn")) << first;
      if (std::string(first) == "saveCopy")
         ASSERT_TRUE(moved->saveCopy("moves/copy.k2o"));
      else if (std::string(first) == "clone")
      {
         k2dSceneObject* twin = nullptr;
         ASSERT_TRUE(moved->clone(twin, false));
      }

      k2dSceneGraph* to = makeBareGraph();
      from->removeFromScene(moved);
      to->addToScene(moved);
      ASSERT_TRUE(to->saveScene("moves/to.scn")) << first;
      // ... and again after moving it back beside an object the first graph
      // wrote before.
      to->removeFromScene(moved);
      from->addToScene(moved);
      ASSERT_TRUE(from->saveScene("moves/back.scn")) << first;

      for (const char* file : {"moves/to.scn", "moves/back.scn"})
      {
         gResourceManager->forget(file);
         k2dSceneGraph* loaded = makeBareGraph();
         ASSERT_TRUE(loaded->loadScene(file)) << first << " " << file;
         bool found = false;
         for (k2dSceneObject* o : listOf(loaded))
            if (o->getPosition() == Point2F(30, 40))
            {
               found = true;
               EXPECT_EQ(o->getLayer(), 7) << first << " " << file;
            }
         EXPECT_TRUE(found) << first << " " << file;
         loaded->dispose();
      }
      (void)kept;
      from->dispose();
      to->dispose();
   }
}

TEST_F(SceneFiles, K2DSceneAndCopyWritersRefuseUnsafePaths)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph, 1, 1);
   const std::string outside = (std::filesystem::temp_directory_path() / "velmira-unsafe.scn").string();
   std::filesystem::remove(outside);
   for (const std::string& path :
        {std::string("/../escaped.scn"), std::string("../escaped.scn"), std::string("a/../../escaped.scn")})
   {
      contest::CapturedOutput out;
      EXPECT_FALSE(graph->saveScene(path.c_str())) << path;
      const std::string shown = path[0] == '/' ? path.substr(1) : path;
      EXPECT_TRUE(out.saw("k2dSceneGraph::saveScene() - Could not open File '" + shown + "' for Scene-Save.")) << path;
      EXPECT_FALSE(object->saveCopy(path.c_str())) << path;
      EXPECT_TRUE(out.saw("k2dSceneObject::saveCopy() - Could not open File '" + shown + "' for Copy.")) << path;
   }
   // A full path names a file of the game, never one outside it.
   EXPECT_TRUE(graph->saveScene(outside.c_str()));
   EXPECT_TRUE(object->saveCopy(outside.c_str()));
   EXPECT_TRUE(std::filesystem::exists(outside.substr(1)));
   EXPECT_FALSE(std::filesystem::exists(outside));
   EXPECT_FALSE(std::filesystem::exists("../escaped.scn"));
   EXPECT_TRUE(graph->saveScene("inside/ok.scn"));
}

TEST_F(SceneFiles, K2DGetSceneObjectFollowsObjectsComingAndGoing)
{
   // Walked by index while objects are added, removed, deleted and mounted
   // (which moves an object inside the list), every answer is the object at
   // that index of the list at the time of the call.
   k2dSceneGraph* graph = makeBareGraph();
   std::vector<k2dSceneObject*> made;
   for (int i = 0; i < 60; i++)
      made.push_back(makeObject(graph, F32(i), 0));
   auto idAt = [&](U32 index) { return S32(listOf(graph)[index]->getId()); };
   U32 checks = 0;
   for (U32 i = 0; i < graph->getChildCount(); i++)
   {
      ASSERT_EQ(graph->getSceneObject(i), idAt(i)) << i;
      checks++;
      switch (i % 7)
      {
      case 1:   // an object before the walk's place leaves
         graph->removeFromScene(listOf(graph)[i / 2]);
         break;
      case 2:   // the object just visited is deleted
         listOf(graph)[i]->dispose();
         break;
      case 3:   // one joins at the end
         made.push_back(makeObject(graph, 100, F32(i)));
         break;
      case 4:   // one after the place leaves
         if (i + 3 < graph->getChildCount())
            graph->removeFromScene(listOf(graph)[i + 3]);
         break;
      case 5:   // a mount moves an object to just after its parent
      {
         std::vector<k2dSceneObject*> list = listOf(graph);
         if (i + 2 < list.size())
         {
            ASSERT_NE(list.back()->mount(list[i / 3], k2dVector(0, 0), 0, false, false, false, false), -1);
         }
         break;
      }
      default:
         break;
      }
      // Going back and forth answers as well.
      if (i % 11 == 10)
      {
         for (U32 back : {i / 2, U32(0), graph->getChildCount() - 1, i})
         {
            if (back < graph->getChildCount())
            {
               ASSERT_EQ(graph->getSceneObject(back), idAt(back)) << "back to " << back;
            }
         }
      }
   }
   EXPECT_GT(checks, 40u);
   contest::CapturedOutput out;
   const U32 count = graph->getChildCount();
   EXPECT_EQ(graph->getSceneObject(count), 0);
   EXPECT_TRUE(out.saw("k2dSceneGraph::getSceneObject() - Cannot retrieve specified object index (" +
                       std::to_string(count) + ")!"));
}

//-----------------------------------------------------------------------------
// Copies, clones and copy files.

TEST_F(SceneFiles, K2DCopyCloneAndCopyFiles)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* source = makeObject(graph, 4, 5);
   source->setLayer(3);
   source->getPhysics().setMaxLinearVelocity(100);
   source->getPhysics().setLinearVelocity(k2dVector(50, 0));
   source->setFieldText(gStringTable->intern("note"), nullptr, "hello");

   // Across classes: refused, nothing changes.
   k2dTileMap* map = makeObject<k2dTileMap>(graph, 9, 9);
   contest::CapturedOutput out;
   EXPECT_FALSE(map->copy(source, false));
   EXPECT_TRUE(out.saw("k2dSceneObject::copy() - Cannot Copy; Objects are not the same type! "
                       "(k2dSceneObject)->(k2dTileMap)"));
   EXPECT_EQ(map->getPosition(), Point2F(9, 9));

   // The destination's old speed limit does not clip the copied velocity.
   k2dSceneObject* dest = makeObject(graph);
   dest->getPhysics().setMaxLinearVelocity(1);
   const S32 destOrder = dest->mSceneOrderKey;
   ASSERT_TRUE(dest->copy(source, false));
   EXPECT_EQ(dest->getPhysics().getLinearVelocity(), Point2F(50, 0));
   EXPECT_EQ(dest->getLayer(), 3);
   EXPECT_EQ(dest->mSceneOrderKey, destOrder);
   EXPECT_STREQ(dest->getFieldText(gStringTable->intern("note"), nullptr), "");
   ASSERT_TRUE(dest->copy(source, true));
   EXPECT_STREQ(dest->getFieldText(gStringTable->intern("note"), nullptr), "hello");

   // Two clones: two objects, each with a draw order of its own.
   k2dSceneObject* a = nullptr;
   k2dSceneObject* b = nullptr;
   ASSERT_TRUE(source->clone(a, false));
   ASSERT_TRUE(source->clone(b, true));
   ASSERT_TRUE(a && b && a != b);
   EXPECT_NE(a->mSceneOrderKey, source->mSceneOrderKey);
   EXPECT_NE(a->mSceneOrderKey, b->mSceneOrderKey);
   EXPECT_EQ(a->getPosition(), source->getPosition());
   EXPECT_EQ(a->getSceneGraph(), graph);
   EXPECT_TRUE(graph->isMember(a));
   EXPECT_STREQ(b->getFieldText(gStringTable->intern("note"), nullptr), "hello");

   // Copy files: written whole (no temporary left), read back by the class.
   ASSERT_TRUE(source->saveCopy("copies/thing.k2o"));
   EXPECT_TRUE(testutil::readFile("copies/thing.k2o.tmp").empty());
   k2dSceneObject* loaded = makeObject(graph);
   ASSERT_TRUE(loaded->loadCopy("copies/thing.k2o"));
   EXPECT_EQ(loaded->getPosition(), Point2F(4, 5));
   out.clear();
   EXPECT_FALSE(loaded->loadCopy("copies/none.k2o"));
   EXPECT_TRUE(out.saw("k2dSceneObject::loadCopy() - Could not Open File 'copies/none.k2o' for Copy."));
   testutil::writeFile("copies/short.k2o", testutil::readFile("copies/thing.k2o").substr(0, 40));
   EXPECT_FALSE(loaded->loadCopy("copies/short.k2o"));
   EXPECT_TRUE(out.saw("k2dSceneObject::loadCopy() - Error Loading Copy!"));
   k2dSceneObject* loose = simtest::make<k2dSceneObject>();
   EXPECT_FALSE(loose->saveCopy("copies/loose.k2o"));
   EXPECT_TRUE(out.saw("k2dSceneObject::saveCopy() - Cannot Save a Copy; not in a scene!"));
}

//-----------------------------------------------------------------------------
// Level scripts.

TEST_F(SceneFiles, K2DLevelScriptRestoresMountsAfterPostInit)
{
   Con::evalString("new k2dSceneGraph(K2DLevelGraph);"
                   "new k2dSceneObject(K2DLevelParent);"
                   "new k2dSceneObject(K2DLevelChild);"
                   "K2DLevelGraph.addToScene(K2DLevelParent);"
                   "K2DLevelGraph.addToScene(K2DLevelChild);");
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DLevelGraph"));
   k2dSceneObject* parent = dynamic_cast<k2dSceneObject*>(Sim::lookupObject("K2DLevelParent"));
   k2dSceneObject* child = dynamic_cast<k2dSceneObject*>(Sim::lookupObject("K2DLevelChild"));
   ASSERT_TRUE(graph && parent && child);
   parent->setPosition(Point2F(20, 0));
   parent->setLayer(6);
   // The child takes its layer from its config: the level leaves it out.
   Con::evalString("datablock k2dSceneObjectDatablock(K2DLevelConfig) { Layer = 6; };"
                   "K2DLevelChild.setConfigDatablock(K2DLevelConfig);");
   ASSERT_EQ(child->getLayer(), 6);
   ASSERT_NE(child->mount(parent, k2dVector(0.5f, 0), 0, true, true, false, true), -1);
   ASSERT_TRUE(graph->save("level.cs"));
   std::string text = testutil::readFile("level.cs");
   EXPECT_NE(text.find("mountID"), std::string::npos);
   EXPECT_NE(text.find("mountToID"), std::string::npos);
   size_t parentAt = text.find("K2DLevelParent"), childAt = text.find("K2DLevelChild");
   ASSERT_TRUE(parentAt != std::string::npos && childAt != std::string::npos);
   std::string parentBlock = text.substr(parentAt, text.find("};", parentAt) - parentAt);
   std::string childBlock = text.substr(childAt, text.find("};", childAt) - childAt);
   EXPECT_NE(parentBlock.find("Layer"), std::string::npos) << parentBlock;
   EXPECT_EQ(childBlock.find("Layer"), std::string::npos) << childBlock;
   EXPECT_NE(childBlock.find("MountOffset"), std::string::npos) << childBlock;
   EXPECT_EQ(parentBlock.find("MountOffset"), std::string::npos) << parentBlock;
   // The writer leaves no marks behind.
   EXPECT_STREQ(child->getFieldText(gStringTable->intern("mountToID"), nullptr), "");

   Con::evalString("K2DLevelGraph.delete();");
   ASSERT_EQ(Sim::lookupObject("K2DLevelGraph"), nullptr);
   Con::evalString(text.c_str());
   graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("K2DLevelGraph"));
   parent = dynamic_cast<k2dSceneObject*>(Sim::lookupObject("K2DLevelParent"));
   child = dynamic_cast<k2dSceneObject*>(Sim::lookupObject("K2DLevelChild"));
   ASSERT_TRUE(graph && parent && child);
   EXPECT_EQ(child->getMountParent(), nullptr);
   Con::evalString("K2DLevelGraph.performPostInit();");
   EXPECT_EQ(child->getMountParent(), parent);
   EXPECT_NEAR(child->mMountOffset.x, 0.5f, 1e-4);
   EXPECT_STREQ(child->getFieldText(gStringTable->intern("mountToID"), nullptr), "");
   EXPECT_STREQ(parent->getFieldText(gStringTable->intern("mountID"), nullptr), "");
   EXPECT_EQ(k2dSceneGraph::loadingSceneGraph(), nullptr);
}
