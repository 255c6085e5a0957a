// Collision detection and response: swept circles, polygons and their
// contact points, the response modes, the callbacks and their order, a
// thousand moving objects against a brute-force reference, and scripts that
// delete objects from inside the collision pass.
#include "k2dTestUtil.h"

#include "K2D/k2dPhysics.h"
#include "console/simBase.h"
#include "math/mRandom.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   k2dCollisionStatus pairStatus(k2dPhysics& source, k2dPhysics& destination)
   {
      k2dCollisionStatus status;
      status.sourcePhysics = &source;
      status.destinationPhysics = &destination;
      return status;
   }

   void setupRecord(k2dPhysics& p, S32 mode, F32 x, F32 y, F32 size)
   {
      p.setupForOwner(nullptr, nullptr);
      p.setCollisionDetection(mode);
      p.setSize(k2dVector(size, size));
      p.setPosition(k2dVector(x, y));
   }

   k2dSceneObject* collider(k2dSceneObject* object, bool send, bool receive)
   {
      object->mCollisionActiveSend = send;
      object->mCollisionActiveReceive = receive;
      return object;
   }
}

TEST(K2DCollision, SweptCirclesMeetAtTheRightTime)
{
   contest::ensureConsole();
   k2dPhysics a, b;
   setupRecord(a, k2dPhysics::DetectCircle, 0, 0, 2);
   setupRecord(b, k2dPhysics::DetectCircle, 3, 0, 2);
   a.setCollisionCircleSuperscribed(false);
   b.setCollisionCircleSuperscribed(false);
   ASSERT_FLOAT_EQ(a.getCollisionCircleRadius(), 1.0f);
   a.setLinearVelocity(k2dVector(10, 0));
   k2dCollisionStatus status = pairStatus(a, b);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_NEAR(status.collisionTime, 0.1f, 1e-5);
   EXPECT_NEAR(status.normalisedTime, 0.2f, 1e-5);
   EXPECT_FALSE(status.overlapped);
   EXPECT_NEAR(status.normal.x, -1.0f, 1e-5);   // from the destination to the source
   EXPECT_NEAR(status.sourceContacts[0].x, 2.0f, 1e-4);

   // Too slow to get there within the span.
   status = pairStatus(a, b);
   EXPECT_FALSE(k2dPhysics::calculateCollision(0.05f, status));
   // A resting source is not swept into (the destination moves instead).
   a.setLinearVelocity(k2dVector(0, 0));
   b.setLinearVelocity(k2dVector(-10, 0));
   status = pairStatus(a, b);
   EXPECT_FALSE(k2dPhysics::calculateCollision(0.5f, status));
   // Overlapping circles: the time is minus the span.
   b.setPosition(k2dVector(1.5f, 0));
   status = pairStatus(a, b);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_TRUE(status.overlapped);
   EXPECT_FLOAT_EQ(status.collisionTime, -0.5f);
   EXPECT_NEAR(status.normal.x, -1.0f, 1e-5);

   contest::CapturedOutput captured;
   EXPECT_FALSE(k2dPhysics::calculateCollision(-1.0f, status));
   EXPECT_TRUE(captured.saw("k2dPhysics::calculateCollision() - Cannot process negative elapsed time! (-1.000000)"));
   k2dPhysics bare;
   status = pairStatus(a, bare);
   EXPECT_FALSE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_TRUE(captured.saw("k2dPhysics::calculateCollision() - Cannot proceed without initialisation!"));
}

TEST(K2DCollision, PolygonContactPoints)
{
   contest::ensureConsole();
   k2dPhysics a, b;
   // Face to face: two contacts at the ends of the touching faces.
   setupRecord(a, k2dPhysics::DetectPolygon, 0, 0, 2);
   setupRecord(b, k2dPhysics::DetectPolygon, 3, 0, 2);
   a.setLinearVelocity(k2dVector(10, 0));
   k2dCollisionStatus status = pairStatus(a, b);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_EQ(status.contactCount, 2u);
   EXPECT_NEAR(status.collisionTime, 0.1f, 1e-5);
   EXPECT_NEAR(status.normal.x, -1.0f, 1e-5);
   EXPECT_NEAR(status.normal.y, 0.0f, 1e-5);
   EXPECT_NEAR(status.sourceContacts[0].x, 2.0f, 1e-4);
   EXPECT_NEAR(status.sourceContacts[1].x, 2.0f, 1e-4);
   EXPECT_NEAR(std::fabs(status.sourceContacts[0].y - status.sourceContacts[1].y), 2.0f, 1e-4);

   // Corner to face: one contact.
   a.setRotation(45);
   a.setPosition(k2dVector(0, 0));
   status = pairStatus(a, b);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_EQ(status.contactCount, 1u);
   EXPECT_NEAR(status.sourceContacts[0].x, 2.0f, 1e-3);
   EXPECT_NEAR(status.sourceContacts[0].y, 0.0f, 1e-3);

   // Overlapping polygons: minus the smallest penetration depth.
   a.setRotation(0);
   a.setLinearVelocity(k2dVector(0, 0));
   b.setPosition(k2dVector(1.5f, 0.2f));
   status = pairStatus(a, b);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_TRUE(status.overlapped);
   EXPECT_NEAR(status.collisionTime, -0.5f, 1e-5);

   // Polygons at the vertex limit.
   std::vector<k2dVector> ring(64);
   for (U32 i = 0; i < 64; i++)
   {
      F32 angle = F32(i) * 2.0f * F32(M_PI) / 64.0f;
      ring[i] = k2dVector(std::cos(angle), std::sin(angle));
   }
   a.setCollisionPolyCustom(64, ring.data());
   b.setCollisionPolyCustom(64, ring.data());
   ASSERT_EQ(a.getCollisionPolygon().size(), 64u);
   b.setPosition(k2dVector(3, 0));
   a.setLinearVelocity(k2dVector(10, 0));
   status = pairStatus(a, b);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_NEAR(status.collisionTime, 0.1f, 1e-3);

   // A circle against a polygon, and the segment test.
   k2dPhysics c;
   setupRecord(c, k2dPhysics::DetectCircle, 10, 10, 2);
   c.setCollisionCircleSuperscribed(false);
   k2dPhysics box;
   setupRecord(box, k2dPhysics::DetectPolygon, 13, 10, 2);
   c.setLinearVelocity(k2dVector(10, 0));
   status = pairStatus(c, box);
   ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
   EXPECT_NEAR(status.collisionTime, 0.1f, 1e-4);
   EXPECT_NEAR(status.normal.x, -1.0f, 1e-4);
   k2dVector normal;
   F32 time = -1;
   EXPECT_TRUE(box.castLine(k2dVector(13, 10), k2dVector(13, 10), normal, time));
   EXPECT_EQ(time, 0.0f);
   EXPECT_FALSE(box.castLine(k2dVector(20, 10), k2dVector(20, 10), normal, time));
   EXPECT_TRUE(box.castLine(k2dVector(10, 10), k2dVector(14, 10), normal, time));
   EXPECT_NEAR(time, 0.5f, 1e-5);
   EXPECT_NEAR(normal.x, -1.0f, 1e-5);
}

TEST(K2DCollision, CirclesAndPolygonsPointFromTheDestinationAndSeparateOutwards)
{
   // Every pairing of a circle (radius 1) with a box (half-size 2 at the
   // origin, the destination or the source): the normal points from the
   // destination towards the source, each side's contact lies on its own
   // shape, and separating an overlap (only the source moves) leaves the
   // pair apart, also when the circle's centre has crossed into the box.
   struct Case
   {
      const char* what;
      bool circleIsSource;
      k2dVector circle, velocity;   // the velocity is the source's
      k2dVector normal;             // expected, from destination to source
      bool overlapped;
   };
   const Case cases[] = {
      {"circle moving into the box", true, {4, 0}, {-10, 0}, {1, 0}, false},
      {"box moving into the circle", false, {4, 0}, {10, 0}, {-1, 0}, false},
      {"box moving up into the circle", false, {0, -4}, {0, -10}, {0, 1}, false},
      {"circle overlapping the box's face", true, {2.5f, 0.3f}, {0, 0}, {1, 0}, true},
      {"box overlapping the circle", false, {2.5f, 0.3f}, {0, 0}, {-1, 0}, true},
      {"circle's centre inside the box", true, {1.5f, 0.3f}, {0, 0}, {1, 0}, true},
      {"circle's centre inside the box, near the top", true, {0.2f, -1.7f}, {0, 0}, {0, -1}, true},
      {"box over the circle's centre", false, {1.5f, 0.3f}, {0, 0}, {-1, 0}, true},
   };
   contest::ensureConsole();
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      k2dPhysics circle, box;
      setupRecord(circle, k2dPhysics::DetectCircle, c.circle.x, c.circle.y, 2);
      circle.setCollisionCircleSuperscribed(false);
      setupRecord(box, k2dPhysics::DetectPolygon, 0, 0, 4);
      k2dPhysics& source = c.circleIsSource ? circle : box;
      k2dPhysics& destination = c.circleIsSource ? box : circle;
      source.setLinearVelocity(c.velocity);
      k2dCollisionStatus status = pairStatus(source, destination);
      ASSERT_TRUE(k2dPhysics::calculateCollision(0.5f, status));
      EXPECT_EQ(status.overlapped, c.overlapped);
      ASSERT_EQ(status.contactCount, 1u);
      EXPECT_NEAR(status.normal.x, c.normal.x, 1e-4);
      EXPECT_NEAR(status.normal.y, c.normal.y, 1e-4);
      // The circle's contact on its rim (where it is at the time of
      // contact), the box's on its outline.
      const F32 t = status.collisionTime > 0.0f ? status.collisionTime : 0.0f;
      const k2dVector circleAt = circle.getPosition() + circle.getLinearVelocity() * t;
      const k2dVector boxAt = box.getPosition() + box.getLinearVelocity() * t;
      const k2dVector onCircle = c.circleIsSource ? status.sourceContacts[0] : status.destinationContacts[0];
      const k2dVector onBox = c.circleIsSource ? status.destinationContacts[0] : status.sourceContacts[0];
      EXPECT_NEAR((onCircle - circleAt).len(), 1.0f, 1e-3);
      const k2dVector local = onBox - boxAt;
      EXPECT_NEAR(std::max(std::fabs(local.x), std::fabs(local.y)), 2.0f, 1e-3);
      if (!c.overlapped)
         continue;
      status.sourceSendsPhysics = true;
      status.destinationReceivesPhysics = false;
      EXPECT_TRUE(k2dPhysics::resolveOverlap(status));
      // Apart along the expected normal: the circle's rim at or beyond the
      // box's face.
      const k2dVector centre = circle.getPosition() - box.getPosition();
      const F32 along = std::fabs(centre.x * c.normal.x + centre.y * c.normal.y);
      EXPECT_GE(along, 3.0f - 1e-3f);
      EXPECT_LT(along, 3.01f);
      status = pairStatus(source, destination);
      EXPECT_FALSE(k2dPhysics::calculateCollision(0.5f, status) && status.overlapped);
   }
}

TEST(K2DCollision, ResponseModes)
{
   contest::ensureConsole();
   k2dPhysics a, b;
   setupRecord(a, k2dPhysics::DetectPolygon, 0, 0, 2);
   setupRecord(b, k2dPhysics::DetectPolygon, 2, 0, 2);
   auto status = [&](F32 nx, F32 ny) {
      k2dCollisionStatus s = pairStatus(a, b);
      s.collided = true;
      s.normal = k2dVector(nx, ny);
      s.contactCount = 1;
      s.sourceContacts[0] = k2dVector(1, 0);
      s.destinationContacts[0] = k2dVector(1, 0);
      s.sourceSendsPhysics = true;
      s.destinationReceivesPhysics = false;
      return s;
   };

   a.setCollisionResponse(k2dPhysics::ResponseBounce);
   a.setRestitution(0.5f);
   a.setLinearVelocity(k2dVector(-4, 0));
   k2dCollisionStatus s = status(1, 0);
   k2dPhysics::resolveForwardCollision(s);
   EXPECT_TRUE(s.handled);
   EXPECT_NEAR(a.getLinearVelocity().x, 2.0f, 1e-5);
   // A second contact in the same step does not bounce it back.
   k2dPhysics::resolveForwardCollision(s);
   EXPECT_NEAR(a.getLinearVelocity().x, 2.0f, 1e-5);

   a.setCollisionResponse(k2dPhysics::ResponseClamp);
   a.setLinearVelocity(k2dVector(3, -4));
   s = status(0, 1);
   k2dPhysics::resolveForwardCollision(s);
   EXPECT_NEAR(a.getLinearVelocity().x, 3.0f, 1e-5);
   EXPECT_NEAR(a.getLinearVelocity().y, 0.0f, 1e-5);

   a.setCollisionResponse(k2dPhysics::ResponseSticky);
   a.setLinearVelocity(k2dVector(3, -4));
   s = status(0, 1);
   k2dPhysics::resolveForwardCollision(s);
   EXPECT_EQ(a.getLinearVelocity(), Point2F(0, 0));

   // Rigid, head on, equal masses, restitution 1, no friction: swapped.
   a.setCollisionResponse(k2dPhysics::ResponseRigid);
   b.setCollisionResponse(k2dPhysics::ResponseRigid);
   a.setRestitution(1);
   a.setFriction(0);
   a.setLinearVelocity(k2dVector(5, 0));
   b.setLinearVelocity(k2dVector(-3, 0));
   s = status(-1, 0);
   s.destinationReceivesPhysics = true;
   k2dPhysics::resolveForwardCollision(s);
   EXPECT_NEAR(a.getLinearVelocity().x, -3.0f, 1e-4);
   EXPECT_NEAR(b.getLinearVelocity().x, 5.0f, 1e-4);
   EXPECT_NEAR(a.getAngularVelocity(), 0.0f, 1e-4);
   // With restitution 0 both end with the same normal velocity.
   a.setRestitution(0);
   a.setLinearVelocity(k2dVector(5, 0));
   b.setLinearVelocity(k2dVector(-3, 0));
   s = status(-1, 0);
   s.destinationReceivesPhysics = true;
   k2dPhysics::resolveForwardCollision(s);
   EXPECT_NEAR(a.getLinearVelocity().x, 1.0f, 1e-4);
   EXPECT_NEAR(b.getLinearVelocity().x, 1.0f, 1e-4);

   // Overlap separation moves each taking side half the way.
   s = status(-1, 0);
   s.destinationContacts[0] = k2dVector(0.5f, 0);
   s.sourceContacts[0] = k2dVector(1.5f, 0);
   s.destinationReceivesPhysics = true;
   a.setPosition(k2dVector(0, 0));
   b.setPosition(k2dVector(2, 0));
   k2dPhysics::resolveOverlap(s);
   EXPECT_NEAR(a.getPosition().x, -0.50005f, 1e-5);
   EXPECT_NEAR(b.getPosition().x, 2.50005f, 1e-5);

   // Two contacts merge into their mid-points.
   s.contactCount = 2;
   s.sourceContacts[0] = k2dVector(0, 0);
   s.sourceContacts[1] = k2dVector(0, 2);
   k2dPhysics::mergeContacts(s);
   EXPECT_EQ(s.contactCount, 1u);
   EXPECT_EQ(s.sourceContacts[0], Point2F(0, 1));
}

TEST_F(SceneFixture, K2DCollisionCallbacksAndKill)
{
   Con::evalString("$K2DLog = \"\";"
                   "function K2DHitter::onCollision(%this, %dst, %sn, %dn, %time, %normal, %count, %points) {"
                   "  $K2DLog = $K2DLog @ \"S:\" @ %dst @ \"|\" @ %normal @ \"|\" @ %count @ \"|\" @ %points @ \";\"; }"
                   "function K2DTarget::onCollision(%this, %dst, %sn, %dn, %time, %normal, %count, %points) {"
                   "  $K2DLog = $K2DLog @ \"D:\" @ %dst @ \"|\" @ %normal @ \"|\" @ %count @ \"|\" @ %points @ \";\"; }");
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* hitter = collider(makeObject(graph, 0, 0, "K2DHitter"), true, false);
   k2dSceneObject* target = collider(makeObject(graph, 12, 0, "K2DTarget"), false, true);
   hitter->mCollisionCallback = true;
   target->mCollisionCallback = true;
   hitter->getPhysics().setCollisionResponse(k2dPhysics::ResponseKill);
   target->getPhysics().setCollisionResponse(k2dPhysics::ResponseKill);
   target->mCollisionPhysicsReceive = false;
   graph->processFrame(0.01f);   // first update
   hitter->getPhysics().setLinearVelocity(k2dVector(40, 0));
   SimId hitterId = hitter->getId();
   graph->processFrame(0.1f);   // touches at 0.05 s, face to face
   std::string log = Con::readVariable("$K2DLog");
   std::string t = simtest::idOf(target), h = simtest::idOf(hitter);
   // Source first, then the destination with the same normal, its own
   // points (the faces touch at x 7; the points run along the tangent
   // (0, -1) of the normal).
   EXPECT_EQ(log, "S:" + t + "|-1.000000 0.000000|2|7.000000 5.000000 7.000000 -5.000000;" + "D:" + h +
                     "|-1.000000 0.000000|2|7.000000 5.000000 7.000000 -5.000000;");
   // Killed safely: still there until the next frame begins.
   EXPECT_TRUE(hitter->mSafeDeletePending);
   EXPECT_EQ(Sim::objectById(hitterId), hitter);
   graph->processFrame(0.01f);
   EXPECT_EQ(Sim::objectById(hitterId), nullptr);
   EXPECT_NE(Sim::objectById(target->getId()), nullptr);

   // Without dual callbacks only the source hears of it.
   Con::evalString("$K2DLog = \"\"; $pref::K2D::dualCollisionCallbacks = false;");
   k2dSceneObject* second = collider(makeObject(graph, 0, 0, "K2DHitter"), true, false);
   second->mCollisionCallback = true;
   graph->processFrame(0.01f);
   second->getPhysics().setLinearVelocity(k2dVector(40, 0));
   graph->processFrame(0.1f);
   log = Con::readVariable("$K2DLog");
   EXPECT_EQ(log.rfind("S:", 0), 0u);
   EXPECT_EQ(log.find("D:"), std::string::npos);
   Con::evalString("$pref::K2D::dualCollisionCallbacks = \"\";");
}

TEST_F(SceneFixture, K2DCollisionPairsMatchABruteForceReference)
{
   Con::evalString("$K2DPairs = \"\"; $pref::K2D::dualCollisionCallbacks = false;"
                   "function K2DPairSender::onCollision(%this, %dst) { $K2DPairs = $K2DPairs @ %this SPC %dst @ \";\"; }");
   k2dSceneGraph* graph = makeBareGraph();
   MRandomLCG random(99);
   std::vector<k2dSceneObject*> senders, receivers;
   // 500 pairs on a grid that straddles the bins' wrap seam; in each pair a
   // sender moves at a receiver that rests, and some meet within a step.
   const F32 wrap = graph->getContainer().getWrapSize();
   for (U32 i = 0; i < 500; i++)
   {
      F32 cx = wrap - 1000.0f + F32(i % 25) * 80.0f, cy = F32(i / 25) * 80.0f;
      k2dSceneObject* receiver = collider(makeObject(graph, cx, cy), false, true);
      k2dSceneObject* sender = collider(simtest::make<k2dSceneObject>(), true, false);
      sender->setClassNamespace("K2DPairSender");
      sender->linkNamespaces();
      F32 angle = random.nextUnit() * 2.0f * F32(M_PI);
      F32 distance = 4.0f + random.nextUnit() * 20.0f;
      sender->setPosition(Point2F(cx + std::cos(angle) * distance, cy + std::sin(angle) * distance));
      graph->addToScene(sender);
      for (k2dSceneObject* o : {receiver, sender})
      {
         o->getPhysics().setCollisionDetection(k2dPhysics::DetectCircle);
         o->getPhysics().setCollisionCircleSuperscribed(false);
         o->setSize(Point2F(2 + random.nextUnit() * 2, 2 + random.nextUnit() * 2));
         o->mCollisionPhysicsSend = false;
         o->mCollisionPhysicsReceive = false;
         o->updateSpatialConfig(true);
      }
      sender->mCollisionCallback = true;
      // Towards the receiver, a little off line, at up to 300 units/s.
      F32 aim = angle + F32(M_PI) + (random.nextUnit() - 0.5f) * 0.6f;
      F32 speed = 20.0f + random.nextUnit() * 280.0f;
      sender->getPhysics().setLinearVelocity(k2dVector(std::cos(aim) * speed, std::sin(aim) * speed));
      senders.push_back(sender);
      receivers.push_back(receiver);
   }
   const F32 dt = 1.0f / 30.0f;
   graph->processFrame(dt);   // first updates
   U32 totalPairs = 0;
   for (U32 frame = 0; frame < 4; frame++)
   {
      // The reference: every sender against every receiver, by the closed
      // form of a moving circle against a resting one.
      std::set<std::pair<SimId, SimId>> expected;
      for (k2dSceneObject* s : senders)
         for (k2dSceneObject* r : receivers)
         {
            const k2dPhysics& ps = s->getPhysics();
            const k2dPhysics& pr = r->getPhysics();
            k2dVector D = pr.getPosition() - ps.getPosition();
            k2dVector V = ps.getLinearVelocity();
            F32 R = ps.getCollisionCircleRadius() + pr.getCollisionCircleRadius();
            // |D - V t| = R for the first t in [0, dt], or overlap now.
            F32 a = V.dot(V), b = -2.0f * D.dot(V), c = D.dot(D) - R * R;
            bool touching = c < 0.0f;
            F32 disc = b * b - 4 * a * c;
            if (!touching && a > 0.0f && disc >= 0.0f)
            {
               F32 t = (-b - std::sqrt(disc)) / (2 * a);
               touching = t >= 0.0f && t <= dt;
            }
            if (touching)
               expected.insert({s->getId(), r->getId()});
         }
      Con::evalString("$K2DPairs = \"\";");
      graph->processFrame(dt);
      std::set<std::pair<SimId, SimId>> reported;
      std::stringstream pairs(Con::readVariable("$K2DPairs"));
      std::string item;
      while (std::getline(pairs, item, ';'))
      {
         std::stringstream fields(item);
         SimId s, r;
         fields >> s >> r;
         EXPECT_TRUE(reported.insert({s, r}).second) << "reported twice";
      }
      EXPECT_EQ(reported, expected) << "frame " << frame;
      totalPairs += U32(expected.size());
   }
   EXPECT_GT(totalPairs, 50u);
   Con::evalString("$pref::K2D::dualCollisionCallbacks = \"\";");
}

TEST_F(SceneFixture, K2DScriptsDeletingObjectsInsideTheCollisionPass)
{
   // The handler deletes both objects outright.
   Con::evalString("function K2DSelfDeleter::onCollision(%this, %dst) { %dst.delete(); %this.delete(); }");
   k2dSceneGraph* graph = makeBareGraph();
   std::vector<SimId> ids;
   for (U32 i = 0; i < 10; i++)
   {
      k2dSceneObject* target = collider(makeObject(graph, F32(i) * 50.0f + 12.0f, 0), false, true);
      k2dSceneObject* sender = collider(makeObject(graph, F32(i) * 50.0f, 0, i == 0 ? "K2DSelfDeleter" : nullptr),
                                        true, false);
      if (i != 0)
      {
         sender->setClassNamespace("K2DSelfDeleter");
         sender->linkNamespaces();
      }
      sender->mCollisionCallback = true;
      sender->getPhysics().setCollisionResponse(k2dPhysics::ResponseRigid);
      ids.push_back(sender->getId());
      ids.push_back(target->getId());
   }
   graph->processFrame(0.01f);
   for (U32 i = 0; i < ids.size(); i += 2)
      static_cast<k2dSceneObject*>(Sim::objectById(ids[i]))->getPhysics().setLinearVelocity(k2dVector(40, 0));
   graph->processFrame(0.1f);
   for (SimId id : ids)
      EXPECT_EQ(Sim::objectById(id), nullptr);
   EXPECT_EQ(graph->getChildCount(), 0u);
   graph->processFrame(0.1f);
}

TEST_F(SceneFixture, K2DUnlimitedIterationsEndWhenNothingMoves)
{
   k2dSceneGraph* graph = makeBareGraph();
   // Pinned between two immovable walls it overlaps: nothing can separate it.
   k2dSceneObject* left = collider(makeObject(graph, -4, 0), false, true);
   k2dSceneObject* right = collider(makeObject(graph, 4, 0), false, true);
   left->getPhysics().setImmovable(true);
   right->getPhysics().setImmovable(true);
   k2dSceneObject* pinned = collider(makeObject(graph, 0, 0), true, false);
   pinned->getPhysics().setCollisionMaxIterations(0);
   graph->processFrame(0.01f);
   pinned->getPhysics().setLinearVelocity(k2dVector(1, 0));
   graph->processFrame(0.1f);   // returns
   graph->processFrame(0.1f);
   // Pushed out of the walls the shallower way, clamped against them, not
   // sent anywhere else.
   const k2dPhysics& p = pinned->getPhysics();
   for (k2dSceneObject* wall : {left, right})
      EXPECT_GE(std::fabs(p.getPosition().x - wall->getPosition().x), 10.0f - 0.01f);
   EXPECT_LT(std::fabs(p.getPosition().x), 20.0f);
   EXPECT_EQ(p.getPosition().y, 0.0f);
   EXPECT_EQ(p.getLinearVelocity(), Point2F(0, 0));
}

TEST(K2DCollision, ContactHistoryIsBoundedAndSkipsNearContacts)
{
   contest::ensureConsole();
   Con::evalString("$pref::K2D::contactHistoryMax = \"\"; $pref::K2D::contactHistoryChange = \"\";");
   k2dPhysics p;
   p.setupForOwner(nullptr, nullptr);
   k2dCollisionStatus s;
   for (U32 i = 0; i < 20; i++)
   {
      s.sourceContacts[0] = k2dVector(F32(i), 0);
      p.addContactHistory(s);
      s.sourceContacts[0] = k2dVector(F32(i) + 0.4f, 0.4f);   // within 0.5 of the last: skipped
      p.addContactHistory(s);
   }
   ASSERT_EQ(p.getContactHistory().size(), 16u);
   EXPECT_EQ(p.getContactHistory()[0].sourceContacts[0].x, 4.0f);
   EXPECT_EQ(p.getContactHistory()[15].sourceContacts[0].x, 19.0f);
   Con::evalString("$pref::K2D::contactHistoryMax = 0;");
   p.addContactHistory(s);
   EXPECT_TRUE(p.getContactHistory().empty());
   Con::evalString("$pref::K2D::contactHistoryMax = \"\";");
}

TEST_F(SceneFixture, K2DTriggersAreProcessedAtOnceWithoutResponse)
{
   Con::evalString("$K2DHits = \"\"; function K2DTriggerSender::onCollision(%this, %dst) {"
                   " $K2DHits = $K2DHits @ %dst @ \" \"; }");
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* sender = collider(makeObject(graph, 0, 0, "K2DTriggerSender"), true, false);
   k2dSceneObject* trigger = collider(makeObject(graph, 12, 0), false, true);
   k2dSceneObject* wall = collider(makeObject(graph, 30, 0), false, true);
   trigger->mIsTrigger = true;
   wall->getPhysics().setImmovable(true);
   sender->mCollisionCallback = true;
   graph->processFrame(0.01f);
   sender->getPhysics().setLinearVelocity(k2dVector(100, 0));
   graph->processFrame(0.25f);   // meets the trigger at 0.02 s, the wall at 0.2 s
   std::string hits = Con::readVariable("$K2DHits");
   EXPECT_EQ(hits, simtest::idOf(trigger) + " " + simtest::idOf(wall) + " ");
   // The trigger did not stop it; it moved to the wall's face (x 25) and
   // the contact then clamped it.
   EXPECT_NEAR(sender->getPosition().x, 20.0f, 1e-3);
   EXPECT_NEAR(sender->getPhysics().getLinearVelocity().x, 0.0f, 1e-4);
}
