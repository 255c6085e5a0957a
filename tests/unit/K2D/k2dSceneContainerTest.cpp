// The spatial bins: wrapping, seam queries against a brute-force reference,
// relocation counting, the overflow bin, always-in-scope objects and the
// checks on bin size and count.
#include "k2dTestUtil.h"

#include "K2D/k2dSceneContainer.h"
#include "math/mRandom.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   void collectObject(k2dSceneObject* object, void* user)
   {
      static_cast<std::vector<k2dSceneObject*>*>(user)->push_back(object);
   }

   bool overlaps(const RectF& a, const RectF& b)
   {
      RectF r = a;
      return r.intersect(b);
   }
}

TEST_F(SceneFixture, K2DBinsWrapCoordinates)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneContainer& bins = graph->getContainer();
   EXPECT_EQ(bins.getBinCount(), 256u);
   EXPECT_EQ(bins.getBinSize(), 20.0f);
   struct Case
   {
      F32 x;
      U32 column;
   } cases[] = {{-5, 255},
                {5120, 0},
                {5, 0},
                {25, 1},
                {-5125, 255},
                {1e6f, U32(std::fmod(1e6f, 5120.0f) / 20)},
                // Edges of the wrap, inside and out.
                {0.0f, 0},
                {-0.0f, 0},
                {std::nextafter(5120.0f, 0.0f), 255},
                {std::nextafter(0.0f, -1.0f), 255},
                {10240, 0},
                {-5120, 0}};
   for (const Case& c : cases)
   {
      U32 first, last;
      bins.getBinRange(c.x, c.x, first, last);
      EXPECT_EQ(first, c.column) << c.x;
      EXPECT_EQ(last, c.column) << c.x;
   }
   // A coordinate that is not finite has no place: from the first bin, a
   // whole row.
   for (F32 x : {std::nanf(""), INFINITY, -INFINITY})
   {
      U32 first, last;
      bins.getBinRange(x, x, first, last);
      EXPECT_EQ(first, 0u) << x;
      EXPECT_EQ(last, 255u) << x;
   }
   // A span across the seam runs past the count; one wider than the wrap
   // covers every column once.
   U32 first, last;
   bins.getBinRange(-10, 10, first, last);
   EXPECT_EQ(first, 255u);
   EXPECT_EQ(last, 256u);
   bins.getBinRange(0, 6000, first, last);
   EXPECT_EQ(last - first + 1, 256u);

   k2dSceneObject* object = makeObject(graph, -5, 5);
   object->setSize(Point2F(2, 2));
   object->updateSpatialConfig(true);
   EXPECT_EQ(bins.countBinReferences(255, 0), 1u);
   EXPECT_EQ(object->mBinRange[0], 255u);
}

TEST_F(SceneFixture, K2DBinQueriesMatchABruteForceReference)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneContainer& bins = graph->getContainer();
   const F32 wrap = bins.getWrapSize();
   MRandomLCG random(1234);
   std::vector<k2dSceneObject*> objects;
   for (U32 i = 0; i < 1000; i++)
   {
      // Around the seam at 0 / 5120 and one wrap further.
      F32 x = (random.nextUnit() - 0.5f) * 400.0f + (i % 2 ? wrap : 0.0f);
      F32 y = (random.nextUnit() - 0.5f) * 400.0f;
      k2dSceneObject* object = makeObject(graph, x, y);
      object->setSize(Point2F(1 + random.nextUnit() * 30, 1 + random.nextUnit() * 30));
      object->updateSpatialConfig(true);
      objects.push_back(object);
   }
   // Rectangles across the seam, inside a bin, and wider than the grid.
   const RectF queries[] = {RectF(-60, -60, 120, 120), RectF(wrap - 30, -10, 60, 20), RectF(3, 3, 2, 2),
                            RectF(-100, -250, 200, 500), RectF(-3000, -3000, 12000, 12000)};
   for (const RectF& q : queries)
   {
      std::vector<k2dSceneObject*> found;
      U32 count = bins.findObjects(q, 0xFFFFFFFF, 0xFFFFFFFF, false, false, collectObject, &found);
      EXPECT_EQ(count, found.size());
      std::set<k2dSceneObject*> unique(found.begin(), found.end());
      EXPECT_EQ(unique.size(), found.size()) << "an object was reported twice";

      // Objects a wrap away share the bins but not the rectangle: the
      // result is exactly the objects whose bin rectangle meets the query.
      std::set<k2dSceneObject*> expected;
      for (k2dSceneObject* object : objects)
         if (overlaps(q, object->getBinBounds()))
            expected.insert(object);
      EXPECT_EQ(unique, expected);
      EXPECT_FALSE(expected.empty());
   }

   // Masks and states filter.
   objects[0]->setLayer(3);
   objects[1]->setEnabled(false);
   objects[2]->setVisible(false);
   objects[3]->mPickable = false;
   std::vector<k2dSceneObject*> found;
   bins.findObjects(RectF(-1e4f, -1e4f, 3e4f, 3e4f), ~(1u << 3), 0xFFFFFFFF, false, true, collectObject, &found);
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(std::count(found.begin(), found.end(), objects[i]), 0) << i;
   found.clear();
   bins.findObjects(RectF(-1e4f, -1e4f, 3e4f, 3e4f), 0xFFFFFFFF, 0xFFFFFFFF, true, false, collectObject, &found);
   EXPECT_EQ(found.size(), 999u);   // only the disabled one is missing
}

TEST_F(SceneFixture, K2DBinRelocationsAreCountedOnlyWhenTheRangeChanges)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph, 10, 10);
   object->setSize(Point2F(2, 2));
   object->updateSpatialConfig(true);
   graph->getDebugStats().reset();
   object->setPosition(Point2F(12, 12));
   object->updateSpatialConfig(true);
   EXPECT_EQ(graph->getDebugStats().binRelocations, 0u);
   object->setPosition(Point2F(30, 12));
   object->updateSpatialConfig(true);
   EXPECT_EQ(graph->getDebugStats().binRelocations, 1u);
   EXPECT_EQ(graph->getContainer().countBinReferences(0, 0), 0u);
   EXPECT_EQ(graph->getContainer().countBinReferences(1, 0), 1u);
   // Growing across a bin edge changes the range too.
   object->setSize(Point2F(40, 2));
   object->updateSpatialConfig(true);
   EXPECT_EQ(graph->getDebugStats().binRelocations, 2u);
   EXPECT_EQ(graph->getContainer().countBinReferences(0, 0), 1u);
   EXPECT_EQ(graph->getContainer().countBinReferences(2, 0), 1u);
}

TEST_F(SceneFixture, K2DOverflowAndAlwaysScope)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneContainer& bins = graph->getContainer();
   k2dSceneObject* huge = makeObject(graph, 0, 0);
   huge->setSize(Point2F(6000, 6000));
   huge->updateSpatialConfig(true);
   EXPECT_EQ(bins.overflowCount(), 1u);

   k2dSceneObject* scoped = simtest::make<k2dSceneObject>();
   scoped->mAlwaysInScope = true;
   graph->addToScene(scoped);
   EXPECT_EQ(bins.alwaysScopeList().size(), 1u);

   std::vector<k2dSceneObject*> found;
   // The overflow bin is searched by every query, the rectangle still
   // decides; always-scope objects need no rectangle.
   bins.findObjects(RectF(2900, 2900, 1, 1), 0xFFFFFFFF, 0xFFFFFFFF, false, false, collectObject, &found);
   EXPECT_EQ(found.size(), 2u);
   found.clear();
   bins.findObjects(RectF(100000, 100000, 1, 1), 0xFFFFFFFF, 0xFFFFFFFF, false, false, collectObject, &found);
   EXPECT_EQ(found, std::vector<k2dSceneObject*>{scoped});

   // Always-scope objects are never collision candidates.
   k2dSceneObject* sender = makeObject(graph, 50, 50);
   sender->mCollisionActiveSend = true;
   found.clear();
   bins.findPotentialCollisions(sender, 0.1f, collectObject, &found, nullptr);
   EXPECT_EQ(found, std::vector<k2dSceneObject*>{huge});

   graph->removeFromScene(scoped);
   EXPECT_TRUE(bins.alwaysScopeList().empty());
   contest::CapturedOutput captured;
   bins.removeSceneObject(scoped);
   EXPECT_TRUE(captured.saw("k2dSceneContainer::removeSceneObject() - Object 'Always Scope' but not in Scope-List! (" +
                            simtest::idOf(scoped) + ")"));
}

TEST_F(SceneFixture, K2DLineQueryAndSweptCandidates)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneContainer& bins = graph->getContainer();
   k2dSceneObject* a = makeObject(graph, 100, 0);
   k2dSceneObject* b = makeObject(graph, 5110, 300);   // left of the seam
   k2dSceneObject* c = makeObject(graph, 5130, 300);   // right of it, in column 0
   makeObject(graph, 100, 200);
   std::vector<k2dSceneObject*> found;
   EXPECT_TRUE(bins.findObjectsOnLine(Point2F(0, 0), Point2F(200, 0), ~0u, ~0u, false, collectObject, &found));
   EXPECT_EQ(found, std::vector<k2dSceneObject*>{a});
   EXPECT_NEAR(a->mPickTime, 0.475f, 1e-4);
   found.clear();
   // Across the seam at 5120, walked from its right end to its left.
   EXPECT_TRUE(bins.findObjectsOnLine(Point2F(5150, 300), Point2F(5090, 300), ~0u, ~0u, false, collectObject, &found));
   std::sort(found.begin(), found.end());
   std::vector<k2dSceneObject*> expected{b, c};
   std::sort(expected.begin(), expected.end());
   EXPECT_EQ(found, expected);
   // The same line a wrap away shares the bins but not the world.
   found.clear();
   EXPECT_FALSE(bins.findObjectsOnLine(Point2F(30, 300), Point2F(-30, 300), ~0u, ~0u, false, collectObject, &found));

   // A sender moving fast finds what lies ahead within the step.
   k2dSceneObject* sender = makeObject(graph, 0, 0);
   sender->mCollisionActiveSend = true;
   sender->getPhysics().setLinearVelocity(k2dVector(1000, 0));
   found.clear();
   RectF swept;
   EXPECT_EQ(bins.findPotentialCollisions(sender, 0.1f, collectObject, &found, &swept), 1u);
   EXPECT_EQ(found, std::vector<k2dSceneObject*>{a});
   EXPECT_FLOAT_EQ(swept.extent.x, 110.0f);
   sender->mCollisionSuppress = true;
   EXPECT_EQ(bins.findPotentialCollisions(sender, 0.1f, collectObject, &found, nullptr), 0u);
}

TEST_F(SceneFixture, K2DBinSizeAndCountAreChecked)
{
   k2dSceneGraph* graph = makeBareGraph();
   contest::CapturedOutput captured;
   struct Case
   {
      F32 size;
      U32 count;
   } bad[] = {{0, 16}, {-1, 16}, {10, 0}, {10, 100000}, {std::nanf(""), 16}, {INFINITY, 16}};
   for (const Case& c : bad)
   {
      EXPECT_FALSE(graph->initialise(c.size, c.count, true, true));
      EXPECT_EQ(graph->getContainer().getBinCount(), 256u);
   }
   EXPECT_TRUE(graph->initialise(5, 64, true, true));
   EXPECT_EQ(graph->getContainer().getBinCount(), 64u);
   EXPECT_EQ(graph->getContainer().getWrapSize(), 320.0f);
}

TEST_F(SceneFixture, K2DObjectsOverManyBinsTakeOneOverflowReferenceAndAreFoundAlike)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneContainer& bins = graph->getContainer();
   const U32 side = 16;   // 16 x 16 bins: exactly the most an object is entered in
   ASSERT_EQ(side * side, U32(k2dSceneContainer::MaxObjectBins));
   k2dSceneObject* binned = makeObject(graph, 0, 0);
   binned->setSize(Point2F(side * 20.0f - 2, side * 20.0f - 2));
   binned->setPosition(Point2F(side * 10.0f, side * 10.0f));
   binned->updateSpatialConfig(true);
   EXPECT_EQ(bins.countBinReferences(side - 1, side - 1), 1u);
   EXPECT_EQ(bins.overflowCount(), 0u);

   // One column more: held once, in the overflow bin, wherever it lies.
   k2dSceneObject* wide = makeObject(graph, 0, 0);
   wide->setSize(Point2F((side + 1) * 20.0f - 2, side * 20.0f - 2));
   wide->setPosition(Point2F(2000, 1000));
   wide->updateSpatialConfig(true);
   EXPECT_EQ(bins.overflowCount(), 1u);
   EXPECT_EQ(bins.countBinReferences(100, 50), 0u);

   // Small objects around and inside both, and a long thin one.
   std::vector<k2dSceneObject*> objects{binned, wide};
   MRandomLCG random(77);
   for (U32 i = 0; i < 200; i++)
   {
      k2dSceneObject* object = makeObject(graph, random.nextUnit() * 2400 - 100, random.nextUnit() * 1300 - 100);
      object->setSize(Point2F(1 + random.nextUnit() * 10, 1 + random.nextUnit() * 10));
      object->updateSpatialConfig(true);
      objects.push_back(object);
   }
   k2dSceneObject* rod = makeObject(graph, 2500, 500);
   rod->setSize(Point2F(4000, 4));
   rod->updateSpatialConfig(true);
   objects.push_back(rod);
   EXPECT_EQ(bins.overflowCount(), 2u);

   // Rectangle queries: exactly the objects whose bin rectangle meets them.
   const RectF queries[] = {RectF(1990, 990, 30, 30),  RectF(2150, 1150, 5, 5),   RectF(-50, -50, 400, 400),
                            RectF(1000, 495, 10, 10),  RectF(5000, 5000, 10, 10), RectF(-1e4f, -1e4f, 3e4f, 3e4f)};
   for (const RectF& q : queries)
   {
      std::vector<k2dSceneObject*> found;
      bins.findObjects(q, ~0u, ~0u, false, false, collectObject, &found);
      std::set<k2dSceneObject*> got(found.begin(), found.end()), expected;
      EXPECT_EQ(got.size(), found.size());
      for (k2dSceneObject* object : objects)
         if (overlaps(q, object->getBinBounds()))
            expected.insert(object);
      EXPECT_EQ(got, expected) << q.point.x << "," << q.point.y;
   }

   // A line through the middle of the wide object and along the rod.
   std::vector<k2dSceneObject*> found;
   EXPECT_TRUE(
      bins.findObjectsOnLine(Point2F(1700, 1000), Point2F(1900, 1000), ~0u, ~0u, false, collectObject, &found));
   EXPECT_EQ(std::count(found.begin(), found.end(), wide), 1);
   found.clear();
   EXPECT_TRUE(bins.findObjectsOnLine(Point2F(600, 480), Point2F(600, 520), ~0u, ~0u, false, collectObject, &found));
   EXPECT_EQ(std::count(found.begin(), found.end(), rod), 1);
   found.clear();
   EXPECT_FALSE(bins.findObjectsOnLine(Point2F(600, 5480), Point2F(600, 5520), ~0u, ~0u, false, collectObject, &found));

   // Collision candidates: a sender moving into the wide object's edge.
   k2dSceneObject* sender = makeObject(graph, 1820, 1000);
   sender->mCollisionActiveSend = true;
   sender->getPhysics().setLinearVelocity(k2dVector(100, 0));
   found.clear();
   bins.findPotentialCollisions(sender, 0.1f, collectObject, &found, nullptr);
   EXPECT_EQ(std::count(found.begin(), found.end(), wide), 1);
   sender->setPosition(Point2F(1700, 1000));
   sender->updateSpatialConfig(true);
   found.clear();
   bins.findPotentialCollisions(sender, 0.1f, collectObject, &found, nullptr);
   EXPECT_EQ(std::count(found.begin(), found.end(), wide), 0);

   // Moved back to a small size it returns to the bins.
   wide->setSize(Point2F(10, 10));
   wide->updateSpatialConfig(true);
   EXPECT_EQ(bins.overflowCount(), 1u);
   EXPECT_EQ(bins.countBinReferences(100, 50), 1u);
}

TEST_F(SceneFixture, K2DManyLargeObjectsTakeFewReferenceBlocks)
{
   // Objects each covering all but one row of the grid would take 65,280
   // references apiece; 300 of them fit one block of 4,096.
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneContainer& bins = graph->getContainer();
   for (U32 i = 0; i < 300; i++)
   {
      k2dSceneObject* object = makeObject(graph, 2560, 2540 + F32(i));
      object->setSize(Point2F(6000, 5090));
      object->updateSpatialConfig(true);
   }
   EXPECT_EQ(bins.overflowCount(), 300u);
   EXPECT_EQ(bins.getReferenceBlockCount(), 1u);
}
