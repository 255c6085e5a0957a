// Paths: node rings and their curves and lengths, the path's box following
// its nodes, and objects following the path in every follow mode, with
// callbacks that delete what they are told about.
#include "k2dTestUtil.h"

#include "K2D/k2dPath.h"
#include "console/simBase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   const F32 kPi = 3.14159265358979323846f;

   struct PathFixture : SceneFixture
   {
      k2dDebugStats stats;

      void steps(k2dSceneGraph* graph, U32 count, F32 dt = 1.0f / 60.0f)
      {
         for (U32 i = 0; i < count; i++)
            graph->integrateStep(dt, &stats);
      }

      // A square of side 100 from the origin, nodes 0..3 clockwise on screen.
      k2dPath* square(k2dSceneGraph* graph, const char* name = nullptr)
      {
         k2dPath* path = makeObject<k2dPath>(graph, 0, 0, name);
         path->addNode(0, 0, 0, 10, -1);
         path->addNode(100, 0, 0, 10, -1);
         path->addNode(100, 100, 0, 10, -1);
         path->addNode(0, 100, 0, 10, -1);
         return path;
      }
   };

   // The cubic written out from its definition, independent of the path.
   Point2F cubic(Point2F p0, F32 a0, F32 w0, Point2F p3, F32 a3, F32 w3, F32 t)
   {
      const Point2F p1(p0.x + w0 * std::cos(a0 * kPi / 180), p0.y + w0 * std::sin(a0 * kPi / 180));
      const Point2F p2(p3.x + w3 * std::cos(a3 * kPi / 180), p3.y + w3 * std::sin(a3 * kPi / 180));
      const F32 u = 1 - t;
      return Point2F(u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y);
   }

   Point2F catmull(Point2F p0, Point2F p1, Point2F p2, Point2F p3, F32 t)
   {
      auto q = [t](F32 a, F32 b, F32 c, F32 d) {
         return 0.5f * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
      };
      return Point2F(q(p0.x, p1.x, p2.x, p3.x), q(p0.y, p1.y, p2.y, p3.y));
   }

   // Every stored length against a fresh measure of its curve.
   void expectLengthsFresh(k2dPath* path, const char* what)
   {
      std::vector<k2dPathNode> before;
      for (S32 i = 0; i < path->getNodeCount(); i++)
         before.push_back(path->getNode(i));
      for (S32 i = 0; i < path->getNodeCount(); i++)
      {
         path->calculateBezierLength(i);
         path->calculateCatmullLength(i);
         EXPECT_FLOAT_EQ(before[i].bezierLength, path->getNode(i).bezierLength) << what << " node " << i;
         EXPECT_FLOAT_EQ(before[i].catmullLength, path->getNode(i).catmullLength) << what << " node " << i;
      }
   }

   std::string log()
   {
      return Con::readVariable("$PathLog");
   }
}

//-----------------------------------------------------------------------------
// Nodes and curves.

TEST_F(PathFixture, K2DPathNodesPlaceAndSizeThePath)
{
   k2dSceneGraph* graph = makeGraph();
   k2dPath* path = makeObject<k2dPath>(graph);
   // One node: a 10 x 10 box on it.
   EXPECT_EQ(path->addNode(30, 40, 0, 10, -1), 1);
   EXPECT_EQ(path->getPosition(), Point2F(30, 40));
   EXPECT_EQ(path->getSize(), Point2F(10, 10));
   // -1, the count and a huge index all append.
   for (S32 index : {-1, 1, 1000000})
      path->addNode(F32(path->getNodeCount() * 10), 0, 0, 10, index);
   ASSERT_EQ(path->getNodeCount(), 4);
   EXPECT_EQ(path->getNode(3).x, 30.0f);
   // Inserting at 0 moves the others up.
   path->addNode(-50, -20, 0, 10, 0);
   EXPECT_EQ(path->getNode(0).x, -50.0f);
   EXPECT_EQ(path->getNode(1).x, 30.0f);
   // The box around the nodes; the nodes stay where they are.
   EXPECT_EQ(path->getPosition(), Point2F(-10, 10));
   EXPECT_EQ(path->getSize(), Point2F(80, 60));
   EXPECT_EQ(path->getNode(1).y, 40.0f);
   // An index outside the nodes removes nothing; getNode falls back to 0.
   EXPECT_EQ(path->removeNode(5), 5);
   EXPECT_EQ(path->removeNode(-1), 5);
   EXPECT_EQ(path->getNode(99).x, -50.0f);

   // Moving the path moves its nodes.
   path->setPosition(Point2F(-5, 10));
   EXPECT_EQ(path->getNode(0).x, -45.0f);
   EXPECT_EQ(path->getNode(1).x, 35.0f);
   // Sizing scales them about the centre, and their lengths follow.
   path->setSize(Point2F(160, 60));
   EXPECT_FLOAT_EQ(path->getNode(0).x, -5.0f - 80.0f);
   EXPECT_FLOAT_EQ(path->getNode(1).x, -5.0f + 80.0f);
   expectLengthsFresh(path, "after setSize");
}

TEST_F(PathFixture, K2DPathWithoutExtentStaysFiniteWhenSized)
{
   k2dSceneGraph* graph = makeGraph();
   struct Case
   {
      const char* what;
      std::vector<Point2F> nodes;
   };
   const Case cases[] = {
      {"one node", {{5, 5}}},
      {"a horizontal line", {{0, 5}, {50, 5}, {100, 5}}},
      {"a vertical line", {{5, 0}, {5, 50}}},
      {"two nodes on one point", {{7, 7}, {7, 7}}},
   };
   for (const Case& c : cases)
   {
      k2dPath* path = makeObject<k2dPath>(graph);
      for (const Point2F& p : c.nodes)
         path->addNode(p.x, p.y, 0, 10, -1);
      path->setSize(Point2F(40, 40));
      for (S32 i = 0; i < path->getNodeCount(); i++)
      {
         const k2dPathNode& node = path->getNode(i);
         EXPECT_TRUE(std::isfinite(node.x) && std::isfinite(node.y)) << c.what;
         EXPECT_TRUE(std::isfinite(node.bezierLength) && std::isfinite(node.catmullLength)) << c.what;
      }
      // The flat axis keeps its offsets (all zero here).
      if (c.nodes.size() > 1 && c.nodes[0].y == c.nodes[1].y)
      {
         EXPECT_FLOAT_EQ(path->getNode(1).y, c.nodes[1].y) << c.what;
      }
   }
}

TEST_F(PathFixture, K2DPathBezierSidesAlternateAndCloseTheRing)
{
   k2dSceneGraph* graph = makeGraph();
   // Two nodes: 0 -> 1 uses +90 at both ends, 1 -> 0 uses -90 at both.
   k2dPath* two = makeObject<k2dPath>(graph);
   two->addNode(0, 0, 0, 20, -1);
   two->addNode(100, 0, 30, 15, -1);
   // Three nodes: the closing segment 2 -> 0 uses +90 at node 2, -90 at 0.
   k2dPath* three = makeObject<k2dPath>(graph);
   three->addNode(0, 0, 10, 20, -1);
   three->addNode(100, 0, 20, 15, -1);
   three->addNode(50, 80, 45, 25, -1);
   struct Case
   {
      k2dPath* path;
      S32 from, to;
      F32 sideFrom, sideTo;
   };
   const Case cases[] = {
      {two, 0, 1, 90, 90}, {two, 1, 0, -90, -90}, {three, 0, 1, 90, 90}, {three, 1, 2, -90, -90},
      {three, 2, 0, 90, -90},
   };
   for (const Case& c : cases)
   {
      const k2dPathNode& a = c.path->getNode(c.from);
      const k2dPathNode& b = c.path->getNode(c.to);
      for (F32 t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
      {
         const Point2F expected = cubic(Point2F(a.x, a.y), a.rotation + c.sideFrom, a.weight, Point2F(b.x, b.y),
                                        b.rotation + c.sideTo, b.weight, t);
         const Point2F got = c.path->bezierPoint(c.from, c.to, 1, t);
         EXPECT_NEAR(got.x, expected.x, 1e-3) << c.from << "->" << c.to << " t " << t;
         EXPECT_NEAR(got.y, expected.y, 1e-3) << c.from << "->" << c.to << " t " << t;
      }
   }
}

TEST_F(PathFixture, K2DPathLengthsMeasureTheCurves)
{
   k2dSceneGraph* graph = makeGraph();
   // Equally spaced nodes on a line: the middle CATMULL segment is straight.
   k2dPath* line = makeObject<k2dPath>(graph);
   for (F32 x : {0.0f, 100.0f, 200.0f, 300.0f})
      line->addNode(x, 0, 0, 10, -1);
   EXPECT_NEAR(line->getNode(1).catmullLength, 100.0f, 0.1f);
   // A straight BEZIER segment: control points on the line, a third of the
   // way from each end (the +90 side turned onto +x at node 0, -x at node 1).
   k2dPath* straight = makeObject<k2dPath>(graph);
   straight->addNode(0, 0, -90, 100.0f / 3.0f, -1);
   straight->addNode(100, 0, 90, 100.0f / 3.0f, -1);
   EXPECT_NEAR(straight->getNode(0).bezierLength, 100.0f, 0.1f);

   // Every insertion and removal leaves every length as its curve measures,
   // the BEZIER sides of the later nodes and the segments beside the gap
   // included.
   k2dPath* path = makeObject<k2dPath>(graph);
   for (S32 i = 0; i < 6; i++)
      path->addNode(F32(i * 40), F32((i % 2) * 30), F32(i * 25), 12, -1);
   expectLengthsFresh(path, "after appending");
   path->addNode(-20, 50, 10, 8, 0);
   expectLengthsFresh(path, "after inserting at 0");
   path->addNode(70, -40, 80, 9, 3);
   expectLengthsFresh(path, "after inserting in the middle");
   path->removeNode(2);
   expectLengthsFresh(path, "after removing from the middle");
   path->removeNode(path->getNodeCount() - 1);
   expectLengthsFresh(path, "after removing the last");
   path->removeNode(0);
   expectLengthsFresh(path, "after removing the first");
}

//-----------------------------------------------------------------------------
// Following.

TEST_F(PathFixture, K2DPathFollowModesRaiseTheirCallbacks)
{
   Con::evalString("function FollowPath::onReachNode(%this, %obj, %node, %end)"
                   "{ $PathLog = $PathLog @ %node @ (%end ? \"!\" : \"\") @ \" \"; }"
                   "function FollowPath::onPathFinished(%this, %obj, %node)"
                   "{ $PathLog = $PathLog @ \"done\" @ %node @ \" \"; }");
   struct Case
   {
      const char* what;
      S32 direction, start, end, mode, loops;
      U32 steps;
      const char* expected;
   };
   const Case cases[] = {
      {"WRAP, two laps", 1, 0, 3, k2dPath::WRAP, 2, 600, "0 1 2 3! 0 1 2 done3 "},
      {"WRAP backward", -1, 0, 1, k2dPath::WRAP, 1, 600, "0 3 2 done1 "},
      {"REVERSE turns back at the end", 1, 0, 3, k2dPath::REVERSE, 3, 800, "0 1 2 3! 2 1 0! 1 2 done3 "},
      // Starts backward, and turns forward at once on its first lap.
      {"REVERSE from start = end", 1, 1, 1, k2dPath::REVERSE, 3, 900, "1! 2 3 0 1! 0 3 2 done1 "},
      // The jump back reports the start node as the lap's end.
      {"RESTART jumps back to the start", 1, 0, 2, k2dPath::RESTART, 3, 800, "0 1 0! 1 0! 1 done2 "},
      {"one lap", 1, 2, 0, k2dPath::WRAP, 1, 800, "2 3 done0 "},
      {"start = end counts a lap at once", 1, 1, 1, k2dPath::WRAP, 2, 800, "1! 2 3 0 done1 "},
   };
   for (const Case& c : cases)
   {
      k2dSceneGraph* graph = makeGraph();
      k2dPath* path = square(graph, "FollowPath");
      k2dSceneObject* rider = makeObject(graph, 0, 0);
      Con::writeVariable("$PathLog", "");
      path->attachObject(rider, 120, c.direction, true, c.start, c.end, c.mode, c.loops, true);
      steps(graph, c.steps);
      EXPECT_EQ(log(), c.expected) << c.what;
      // Held at the end: no more notices, no velocity.
      EXPECT_EQ(rider->getPhysics().getLinearVelocity(), k2dVector(0, 0)) << c.what;
      Con::evalString("FollowPath.delete();");
      graph->dispose();
   }
}

TEST_F(PathFixture, K2DPathCurvedFollowersSitOnTheirCurves)
{
   for (S32 type : {S32(k2dPath::BEZIER), S32(k2dPath::CATMULL)})
      for (S32 direction : {1, -1})
      {
         k2dSceneGraph* graph = makeGraph();
         k2dPath* path = makeObject<k2dPath>(graph);
         // An odd count, so the segments touching node 0 use their own sides.
         path->addNode(0, 0, 10, 30, -1);
         path->addNode(120, 10, 60, 20, -1);
         path->addNode(60, 90, 135, 25, -1);
         path->setPathType(type);
         k2dSceneObject* rider = makeObject(graph, 0, 0);
         path->attachObject(rider, 40, direction, false, 0, -1, k2dPath::WRAP, 0, true);
         const F32 dt = 1.0f / 50.0f;
         for (U32 step = 0; step < 400; step++)
         {
            graph->integrateStep(dt, &stats);
            k2dPathAttachment* record = path->findAttachedObject(rider);
            ASSERT_NE(record, nullptr);
            const S32 s = record->sourceNode, d = record->destinationNode;
            const k2dPathNode& a = path->getNode(s);
            const k2dPathNode& b = path->getNode(d);
            const k2dPathNode& measured = direction == 1 ? a : b;
            const F32 length = type == k2dPath::BEZIER ? measured.bezierLength : measured.catmullLength;
            const F32 t = std::fmin(record->progress / length, 1.0f);
            Point2F expected;
            if (type == k2dPath::BEZIER)
            {
               F32 side = F32(direction) * ((s & 1) ? -1.0f : 1.0f);
               const F32 angleA = a.rotation + side * 90;
               if (d == 0)
                  side = -side;   // three nodes: the side turns at node 0
               expected = cubic(Point2F(a.x, a.y), angleA, a.weight, Point2F(b.x, b.y), b.rotation + side * 90,
                                b.weight, t);
            }
            else
            {
               auto ring = [](S32 i) { return (i + 3) % 3; };
               const k2dPathNode& before = path->getNode(ring(s - direction));
               const k2dPathNode& after = path->getNode(ring(d + direction));
               expected = catmull(Point2F(before.x, before.y), Point2F(a.x, a.y), Point2F(b.x, b.y),
                                  Point2F(after.x, after.y), t);
            }
            ASSERT_NEAR(rider->getPosition().x, expected.x, 1e-3) << type << " " << direction << " step " << step;
            ASSERT_NEAR(rider->getPosition().y, expected.y, 1e-3) << type << " " << direction << " step " << step;
         }
         graph->dispose();
      }
}

TEST_F(PathFixture, K2DPathOrientTurnsTheRiderAlongItsWay)
{
   k2dSceneGraph* graph = makeGraph();
   k2dPath* path = square(graph);
   k2dSceneObject* rider = makeObject(graph, 0, 0);
   path->attachObject(rider, 60, 1, true, 0, -1, k2dPath::WRAP, 0, true);
   path->setRotationOffset(rider, 10);
   steps(graph, 20);
   // Toward +x: -atan2(-dx, 0) = 90 degrees, less the offset.
   EXPECT_NEAR(rider->getRotation(), 80.0f, 1e-3);
   EXPECT_GT(rider->getPosition().x, 5.0f);
   EXPECT_NEAR(rider->getPosition().y, 0.0f, 1e-3);
}

TEST_F(PathFixture, K2DPathAttachDetachAndSettings)
{
   contest::CapturedOutput out;
   k2dSceneGraph* graph = makeGraph();
   k2dPath* path = square(graph);
   k2dPath* other = square(graph);
   k2dSceneObject* rider = makeObject(graph, 500, 500);
   rider->getPhysics().setLinearVelocity(k2dVector(5, 5));

   // Getters without a record give their stated values.
   EXPECT_EQ(path->getStartNode(rider), -1);
   EXPECT_EQ(path->getEndNode(rider), -1);
   EXPECT_EQ(path->getSpeed(rider), 0.0f);
   EXPECT_FALSE(path->getMoveForward(rider));
   EXPECT_FALSE(path->getOrient(rider));
   EXPECT_EQ(path->getLoops(rider), -1);
   EXPECT_EQ(path->getFollowMode(rider), k2dPath::WRAP);

   path->attachObject(path, 10, 1, true, 0, 3, k2dPath::WRAP, 0, false);
   EXPECT_TRUE(out.saw("k2dPath::attachObject - Can't attach to self!"));

   path->attachObject(rider, 25, 1, true, 1, 3, k2dPath::REVERSE, 4, false);
   ASSERT_EQ(path->getAttachedCount(), 1u);
   EXPECT_EQ(rider->mAttachedPath.get(), path);
   EXPECT_EQ(rider->getPhysics().getLinearVelocity(), k2dVector(0, 0));
   EXPECT_EQ(rider->getPosition(), Point2F(500, 500));   // not sent to the start
   EXPECT_EQ(path->getSpeed(rider), 25.0f);
   EXPECT_EQ(path->getFollowMode(rider), k2dPath::REVERSE);

   // Attached elsewhere already: sent to the other path's start, not attached.
   other->attachObject(rider, 10, 1, true, 2, 0, k2dPath::WRAP, 0, true);
   EXPECT_EQ(other->getAttachedCount(), 0u);
   EXPECT_EQ(rider->getPosition(), Point2F(100, 100));

   // Setters restart the record from the start node; bad nodes change nothing.
   path->setEndNode(rider, 7);
   EXPECT_EQ(path->getEndNode(rider), 3);
   path->setStartNode(rider, 2);
   EXPECT_EQ(path->getStartNode(rider), 2);
   EXPECT_EQ(rider->getPosition(), Point2F(100, 100));
   path->setMoveForward(rider, false);
   EXPECT_EQ(path->getDirection(rider), -1);
   path->setLoops(rider, 2);
   EXPECT_EQ(path->getLoops(rider), 2);
   path->setOrient(rider, false);
   EXPECT_FALSE(path->getOrient(rider));

   // Detach: no velocity, no link, free to attach again.
   path->detachObject(rider);
   EXPECT_EQ(path->getAttachedCount(), 0u);
   EXPECT_EQ(rider->mAttachedPath.get(), nullptr);
   other->attachObject(rider, 10, 1, true, 0, 0, k2dPath::WRAP, 0, false);
   EXPECT_EQ(other->getAttachedCount(), 1u);

   // clear() drops the nodes and lets go of every object.
   k2dSceneObject* second = makeObject(graph);
   other->attachObject(second, 10, 1, true, 0, 0, k2dPath::WRAP, 0, false);
   other->clear();
   EXPECT_EQ(other->getNodeCount(), 0);
   EXPECT_EQ(other->getAttachedCount(), 0u);
   EXPECT_EQ(rider->mAttachedPath.get(), nullptr);
   EXPECT_EQ(second->mAttachedPath.get(), nullptr);
   path->attachObject(second, 10, 1, true, 0, 0, k2dPath::WRAP, 0, false);
   EXPECT_EQ(second->mAttachedPath.get(), path);

   // Losing the last node detaches with a warning; a removal repairs nodes.
   path->attachObject(rider, 10, 1, true, 0, -1, k2dPath::WRAP, 0, false);
   path->setStartNode(rider, 3);
   path->removeNode(3);
   EXPECT_EQ(path->getStartNode(rider), 0);
   EXPECT_EQ(path->getEndNode(rider), 2);   // -1 is no index: the last one
   while (path->getNodeCount() > 0)
      path->removeNode(0);
   EXPECT_TRUE(out.saw("k2dPath has no nodes. Detaching all objects."));
   EXPECT_EQ(path->getAttachedCount(), 0u);
   EXPECT_EQ(rider->mAttachedPath.get(), nullptr);
}

TEST_F(PathFixture, K2DPathCallbacksThatDeleteWhatTheyAreGiven)
{
   struct Case
   {
      const char* what;
      const char* script;   // defines DelPath::onReachNode
      bool pathSurvives;
   };
   const Case cases[] = {
      {"the rider", "function DelPath::onReachNode(%this, %obj, %node) { if (%node == 1) %obj.delete(); }", true},
      {"the path", "function DelPath::onReachNode(%this, %obj, %node) { if (%node == 1) %this.delete(); }", false},
      {"every rider and the path",
       "function DelPath::onReachNode(%this, %obj, %node) { if (%node == 1) { DelA.delete(); DelB.delete();"
       " %this.delete(); } }",
       false},
      {"another rider", "function DelPath::onReachNode(%this, %obj, %node) { if (%node == 1 && isObject(DelB))"
                        " DelB.delete(); }",
       true},
      {"detaching and clearing",
       "function DelPath::onReachNode(%this, %obj, %node) { if (%node == 2) { %this.detachObject(%obj);"
       " %this.clear(); } }",
       true},
   };
   for (const Case& c : cases)
   {
      Con::evalString(c.script);
      k2dSceneGraph* graph = makeGraph();
      k2dPath* path = square(graph, "DelPath");
      k2dSceneObject* a = makeObject(graph, 0, 0, "DelA");
      k2dSceneObject* b = makeObject(graph, 0, 0, "DelB");
      k2dSceneObject* d = makeObject(graph, 0, 0, "DelC");
      path->attachObject(a, 200, 1, true, 0, -1, k2dPath::WRAP, 0, true);
      path->attachObject(b, 200, 1, true, 0, -1, k2dPath::WRAP, 0, true);
      path->attachObject(d, 200, 1, true, 0, -1, k2dPath::WRAP, 0, true);
      steps(graph, 300);
      EXPECT_EQ(Sim::findObject("DelPath") != nullptr, c.pathSurvives) << c.what;
      if (c.pathSurvives)
      {
         for (U32 i = 0; i < path->getAttachedCount(); i++)
            EXPECT_NE(path->getAttachment(i)->object.get(), nullptr) << c.what;
      }
      Con::evalString("if (isObject(DelPath)) DelPath.delete(); if (isObject(DelA)) DelA.delete();"
                      "if (isObject(DelB)) DelB.delete(); if (isObject(DelC)) DelC.delete();");
      graph->dispose();
   }
}

TEST_F(PathFixture, K2DPathFinishedNoticeIsSharedByItsRiders)
{
   Con::evalString("function SharePath::onPathFinished(%this, %obj, %node) { $PathLog = $PathLog @ %obj.getName() @ \" \"; }");
   k2dSceneGraph* graph = makeGraph();
   k2dPath* path = square(graph, "SharePath");
   k2dSceneObject* quick = makeObject(graph, 0, 0, "Quick");
   k2dSceneObject* slow = makeObject(graph, 0, 0, "Slow");
   Con::writeVariable("$PathLog", "");
   path->attachObject(quick, 300, 1, true, 0, 1, k2dPath::WRAP, 1, true);
   path->attachObject(slow, 30, 1, true, 0, -1, k2dPath::WRAP, 0, true);
   steps(graph, 650);
   // The slow rider's arrivals clear the notice: the held quick one raises
   // it again at its next step after each.
   const std::string seen = log();
   EXPECT_EQ(seen.rfind("Quick ", 0), 0u) << seen;
   EXPECT_GE(std::count(seen.begin(), seen.end(), 'Q'), 3) << seen;
   EXPECT_EQ(seen.find("Slow"), std::string::npos) << seen;
}

TEST_F(PathFixture, K2DPathEditorHoldsRidersOnTheirStart)
{
   k2dSceneGraph* graph = makeGraph();
   k2dPath* path = square(graph);
   k2dSceneObject* rider = makeObject(graph, 0, 0);
   path->attachObject(rider, 100, 1, true, 1, -1, k2dPath::WRAP, 0, true);
   steps(graph, 30);
   EXPECT_NE(rider->getPosition(), Point2F(100, 0));
   graph->setSuspensionCount(1);
   steps(graph, 5);
   EXPECT_EQ(rider->getPosition(), Point2F(100, 0));
   EXPECT_EQ(path->findAttachedObject(rider)->loopCount, 0);
   graph->setSuspensionCount(0);
   steps(graph, 30);
   EXPECT_NE(rider->getPosition(), Point2F(100, 0));
}

TEST_F(PathFixture, K2DPathRidersLapThousandsOfSteps)
{
   // Many riders in every mode and curve for a long run: positions stay
   // finite and near the path's box; laps keep being counted.
   k2dSceneGraph* graph = makeGraph();
   std::vector<k2dSceneObject*> riders;
   std::vector<k2dPath*> paths;
   for (S32 type = 0; type < 3; type++)
   {
      k2dPath* path = square(graph);
      path->setPathType(type);
      paths.push_back(path);
      for (S32 mode = 0; mode < 3; mode++)
         for (S32 direction : {1, -1})
         {
            k2dSceneObject* rider = makeObject(graph, 0, 0);
            path->attachObject(rider, 100.0f + 50.0f * F32(mode), direction, true, mode, 3 - mode, mode, 0, true);
            riders.push_back(rider);
         }
   }
   steps(graph, 5000);
   for (k2dSceneObject* rider : riders)
   {
      const Point2F p = rider->getPosition();
      EXPECT_TRUE(p.x > -60 && p.x < 160 && p.y > -60 && p.y < 160) << p.x << " " << p.y;
   }
   for (k2dPath* path : paths)
      for (U32 i = 0; i < path->getAttachedCount(); i++)
         EXPECT_GT(path->getAttachment(i)->loopCount, 10);
}

TEST_F(PathFixture, K2DPathCustomLeavesTheMovingToTheScript)
{
   // The script moves its rider halfway to the destination each step.
   Con::evalString("function CustomPath::onUpdatePath(%this, %obj, %from, %to)"
                   "{ $PathLog = %from @ \"|\" @ %to; %p = %obj.getPosition();"
                   "  %obj.setPosition((getWord(%p, 0) + getWord(%to, 0)) / 2, (getWord(%p, 1) + getWord(%to, 1)) / 2); }");
   k2dSceneGraph* graph = makeGraph();
   k2dPath* path = square(graph, "CustomPath");
   path->setPathType(k2dPath::CUSTOM);
   k2dSceneObject* rider = makeObject(graph, 0, 0);
   path->attachObject(rider, 50, 1, false, 0, -1, k2dPath::WRAP, 0, true);
   steps(graph, 1);
   EXPECT_EQ(log(), "0.000000 0.000000|100.000000 0.000000");
   steps(graph, 2);
   EXPECT_NEAR(rider->getPosition().x, 87.5f, 1e-3);
   EXPECT_EQ(rider->getPhysics().getLinearVelocity(), k2dVector(0, 0));
}
