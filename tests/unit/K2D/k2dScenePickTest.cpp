// Picking objects of a scene under a point, along a line, inside a
// rectangle and inside a circle.
#include "k2dTestUtil.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>

using k2dtest::SceneFixture;

namespace
{
   // The position is the centre: a box of width 20 at 0 covers -10 to 10. The update comes last,
   // so that the bounds are current before the first pick.
   k2dSceneObject* boxAt(k2dSceneGraph* graph, F32 x, F32 y, F32 w, F32 h, S32 layer = 0)
   {
      k2dSceneObject* o = simtest::make<k2dSceneObject>();
      o->setPosition(Point2F(x, y));
      o->setSize(Point2F(w, h));
      o->setLayer(layer);
      graph->addToScene(o);
      o->updateSpatialConfig(true);
      return o;
   }

   // Copies the list, since the graph hands out a reference to its own results and the next pick
   // changes them.
   std::vector<k2dSceneObject*> results(k2dSceneGraph* graph)
   {
      const Vector<k2dSceneObject*>& r = graph->getPickResults();
      return std::vector<k2dSceneObject*>(r.begin(), r.end());
   }
}

TEST_F(SceneFixture, K2DPickPointListsNearestLayerAndFrontmostFirst)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* far = boxAt(graph, 0, 0, 20, 20, 5);
   k2dSceneObject* back = boxAt(graph, 0, 0, 20, 20, 0);
   k2dSceneObject* front = boxAt(graph, 2, 0, 20, 20, 0);
   boxAt(graph, 100, 100, 20, 20, 0);

   // Three boxes cover (1, 1); the fourth is out of reach. The layer decides first, and within
   // layer 0 the box added later leads, so far comes last although it was added first.
   EXPECT_EQ(graph->pickPoint(Point2F(1, 1), ~0u, ~0u, false, nullptr, false), 3u);
   EXPECT_EQ(results(graph), (std::vector<k2dSceneObject*>{front, back, far}));

   // Masks, exclusion and invisible objects.
   EXPECT_EQ(graph->pickPoint(Point2F(1, 1), ~0u, 1u << 5, false, nullptr, false), 1u);
   // The group mask comes before the layer mask, so the pick above keeps only the box on layer 5.
   // Here the excluded object is dropped from the three.
   EXPECT_EQ(graph->pickPoint(Point2F(1, 1), ~0u, ~0u, false, front, false), 2u);
   back->setVisible(false);
   EXPECT_EQ(graph->pickPoint(Point2F(1, 1), ~0u, ~0u, false, nullptr, false), 2u);
   // The fifth argument lets invisible objects in, which brings back the hidden box.
   EXPECT_EQ(graph->pickPoint(Point2F(1, 1), ~0u, ~0u, true, nullptr, false), 3u);

   // Without last-in-front sorting a later object goes behind.
   k2dSceneGraph* behind = makeBareGraph();
   // The graph is set up again while still empty, before it receives its boxes.
   behind->initialise(20.0f, 16, true, false);
   k2dSceneObject* first = boxAt(behind, 0, 0, 20, 20);
   k2dSceneObject* second = boxAt(behind, 0, 0, 20, 20);
   EXPECT_EQ(behind->pickPoint(Point2F(0, 0), ~0u, ~0u, false, nullptr, false), 2u);
   EXPECT_EQ(results(behind), (std::vector<k2dSceneObject*>{first, second}));

   // The bounding-box test is strict at the edges; the exact test uses the
   // collision polygon, which a turned box no longer fills.
   struct Case
   {
      Point2F point;
      bool boxMode;
      U32 expected;
   } cases[] = {
      {Point2F(100, 100), true, 1}, {Point2F(110, 100), true, 0}, {Point2F(90, 100), true, 0},
      {Point2F(100, 110), true, 0}, {Point2F(109.9f, 109.9f), true, 1},
   };
   // The cases aim at the fourth box, which spans 90 to 110; the boxes near the origin reach no
   // further than 12.
   for (const Case& c : cases)
      EXPECT_EQ(graph->pickPoint(c.point, ~0u, ~0u, false, nullptr, c.boxMode), c.expected)
         << c.point.x << " " << c.point.y;
   // Turned by 45 degrees, the box reaches 14.14 from its centre along the axes. The point (312,
   // 312) lies within that bounding box, but outside the diamond, where the two offsets may add up
   // to 14.14 at most and here make 24. Layer 1 keeps the other boxes out of the count.
   k2dSceneObject* turned = boxAt(graph, 300, 300, 20, 20, 1);
   turned->setRotation(45.0f);
   turned->updateSpatialConfig(true);
   EXPECT_EQ(graph->pickPoint(Point2F(312, 312), ~0u, 1u << 1, false, nullptr, true), 1u);
   EXPECT_EQ(graph->pickPoint(Point2F(312, 312), ~0u, 1u << 1, false, nullptr, false), 0u);
   EXPECT_EQ(graph->pickPoint(Point2F(305, 300), ~0u, 1u << 1, false, nullptr, false), 1u);
}

TEST_F(SceneFixture, K2DPickRadiusAndLine)
{
   k2dSceneGraph* graph = makeBareGraph();
   // The rightmost box is added first and the middle one sits on layer 4, so neither adding order
   // nor layer order matches the order along the line.
   k2dSceneObject* c = boxAt(graph, 300, 0, 10, 10);
   k2dSceneObject* a = boxAt(graph, 100, 0, 10, 10);
   k2dSceneObject* b = boxAt(graph, 200, 0, 10, 10, 4);

   {
      contest::CapturedOutput out;
      // A radius of zero is refused with a message, a count of 0 and an empty list.
      EXPECT_EQ(graph->pickRadius(Point2F(100, 0), 0.0f, ~0u, ~0u, false, nullptr), 0u);
      EXPECT_TRUE(out.saw("k2dSceneGraph::pickRadius() - Radius must be greater than zero! (0.000000)"));
      EXPECT_TRUE(graph->getPickResults().empty());
   }
   // The circle touches the box at 100 only when it reaches its edge.
   EXPECT_EQ(graph->pickRadius(Point2F(100, 20), 14.0f, ~0u, ~0u, false, nullptr), 0u);
   // The box ends at y = 5, which is 15 from the circle's centre: 14 falls short and 16 reaches
   // it.
   EXPECT_EQ(graph->pickRadius(Point2F(100, 20), 16.0f, ~0u, ~0u, false, nullptr), 1u);
   // The circle spans 90 to 210, which leaves out the box that starts at 295.
   EXPECT_EQ(graph->pickRadius(Point2F(150, 0), 60.0f, ~0u, ~0u, false, nullptr), 2u);
   EXPECT_EQ(results(graph), (std::vector<k2dSceneObject*>{a, b}));

   // Along the line in entry order, whatever the layers or the adding order.
   EXPECT_TRUE(graph->pickLine(Point2F(0, 0), Point2F(400, 0), ~0u, ~0u, false, nullptr));
   EXPECT_EQ(results(graph), (std::vector<k2dSceneObject*>{a, b, c}));
   // The pick time is smaller for the box the line enters first; running the line backwards
   // reverses the list.
   EXPECT_LT(a->mPickTime, b->mPickTime);
   EXPECT_TRUE(graph->pickLine(Point2F(400, 0), Point2F(0, 0), ~0u, ~0u, false, nullptr));
   EXPECT_EQ(results(graph), (std::vector<k2dSceneObject*>{c, b, a}));
   // The boxes end at y = 5, so this line misses them, and the earlier picks must not remain in
   // the list.
   EXPECT_FALSE(graph->pickLine(Point2F(0, 50), Point2F(400, 50), ~0u, ~0u, false, nullptr));
   EXPECT_TRUE(graph->getPickResults().empty());
}

TEST_F(SceneFixture, K2DPickRectMatchesBruteForce)
{
   k2dSceneGraph* graph = makeBareGraph();
   // The fixed seed repeats the run on one build. The order in which a call's arguments draw their
   // numbers is open, so layouts may differ between compilers; the check does not mind, as it
   // works from the boxes actually made.
   std::mt19937 rng(20261214);
   std::uniform_real_distribution<float> pos(-200.0f, 200.0f);
   std::uniform_real_distribution<float> size(1.0f, 40.0f);
   std::vector<k2dSceneObject*> objects;
   for (int i = 0; i < 300; i++)
      objects.push_back(boxAt(graph, pos(rng), pos(rng), size(rng), size(rng), i % 32));

   for (int round = 0; round < 40; round++)
   {
      const Point2F a(pos(rng), pos(rng));
      const Point2F b(pos(rng), pos(rng));
      // The corners are sorted only for the check. The pick gets them as drawn, in any order.
      const F32 left = std::min(a.x, b.x), right = std::max(a.x, b.x);
      const F32 top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
      // The boxes are not rotated, so the polygon fills the bounding box and both modes must
      // agree.
      for (bool boxMode : {false, true})
      {
         graph->pickRect(a, b, ~0u, ~0u, false, nullptr, boxMode);
         const std::vector<k2dSceneObject*> picked = results(graph);
         // The set drops repeats, so equal sizes show that no object is listed twice.
         std::set<k2dSceneObject*> got(picked.begin(), picked.end());
         EXPECT_EQ(got.size(), picked.size());
         // Nearest layer first.
         for (size_t i = 1; i < picked.size(); i++)
            EXPECT_LE(picked[i - 1]->getLayer(), picked[i]->getLayer());
         for (k2dSceneObject* o : objects)
         {
            const RectF& r = o->getWorldBoundingRect();
            // The overlap on one axis, negative when there is a gap: for a range of 0 to 10, a box
            // from 6 to 14 gives 10 - 6 = 4 and one from 12 to 20 gives 10 - 12 = -2.
            const F32 dx = std::min(right, r.point.x + r.extent.x) - std::max(left, r.point.x);
            const F32 dy = std::min(bottom, r.point.y + r.extent.y) - std::max(top, r.point.y);
            // Boxes that only touch are left to the tests' tolerance.
            if (std::abs(dx) < 0.01f || std::abs(dy) < 0.01f)
               continue;
            // Both axes must overlap. A missing object fails here just as an extra one does.
            EXPECT_EQ(got.count(o) == 1, dx > 0 && dy > 0) << "round " << round << " box mode " << boxMode;
         }
      }
   }
}

TEST_F(SceneFixture, K2DPickScriptMethodsTakeEveryArgumentForm)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* a = boxAt(graph, 100, 0, 10, 10);
   k2dSceneObject* b = boxAt(graph, 200, 0, 10, 10, 3);
   const std::string idA = std::to_string(a->getId()), idB = std::to_string(b->getId());
   // The script result puts a space after each id, the last one included.
   const std::string ids = idA + " " + idB + " ";

   struct Case
   {
      // After the geometry come the group mask, the layer mask, the invisible flag and the
      // excluded object. A mask of -1 sets all bits, 1 keeps layer 0, and 8 is 1 shifted by 3, the
      // layer of the second box.
      const char* method;
      std::vector<std::string> args;
      std::string expected;
   } cases[] = {
      {"pickLine", {"0 0 400 0"}, ids},
      {"pickLine", {"0 0", "400 0"}, ids},
      {"pickLine", {"0", "0", "400", "0"}, ids},
      {"pickLine", {"0", "0", "400", "0", "-1", "1"}, idA + " "},
      {"pickRect", {"90 -10", "210 10"}, ids},
      {"pickRect", {"90", "-10", "210", "10", "-1", "-1", "0", idB}, idA + " "},
      {"pickPoint", {"100 0"}, idA + " "},
      {"pickPoint", {"200", "0"}, idB + " "},
      {"pickPoint", {"150 0"}, ""},
      {"pickRadius", {"150 0", "60"}, ids},
      {"pickRadius", {"150", "0", "60", "-1", "8"}, idB + " "},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(simtest::callMethod(graph, c.method, c.args), c.expected) << c.method << " " << c.args.size();
      // The script methods empty the graph's list once they have built their result.
      EXPECT_TRUE(graph->getPickResults().empty());
   }

   contest::CapturedOutput out;
   // A line needs four numbers, and three are refused.
   EXPECT_EQ(simtest::callMethod(graph, "pickLine", {"0 0 400"}), "");
   EXPECT_TRUE(out.saw("k2dSceneGraph::pickLine() - Invalid number of parameters!"));
   // A point of two arguments takes one number from each.
   out.clear();
   EXPECT_EQ(simtest::callMethod(graph, "pickPoint", {"100", "0 1"}), "");
   EXPECT_TRUE(out.saw("k2dSceneGraph::pickPoint() - Invalid number of parameters!"));
   // An unknown object to exclude cancels the whole pick, although a box lies under the point.
   EXPECT_EQ(simtest::callMethod(graph, "pickPoint", {"100 0", "-1", "-1", "0", "NoSuchObject"}), "");
   EXPECT_TRUE(out.saw("k2dSceneGraph::pickPoint() - Couldn't find/Invalid object 'NoSuchObject'."));

   EXPECT_EQ(simtest::callMethod(graph, "setLayerDrawOrder", {"NoSuchObject", "FRONT"}), "0");
   EXPECT_TRUE(out.saw("k2dSceneGraph::setLayerDrawOrder - Couldn't find/Invalid object 'NoSuchObject'."));
   EXPECT_EQ(simtest::callMethod(graph, "setSceneDrawOrder", {idA, "UP"}), "0");
   EXPECT_TRUE(out.saw("k2dSceneGraph::setSceneDrawOrder - Invalid Draw-Order Command! 'UP'."));
   // The command is also accepted in lower case, and it moves the object from layer 3 to layer 0,
   // the nearest.
   EXPECT_EQ(simtest::callMethod(graph, "setSceneDrawOrder", {idB, "front"}), "1");
   EXPECT_EQ(b->getLayer(), 0);
}
