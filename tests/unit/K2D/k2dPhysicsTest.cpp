// The physics record: defaults, setter limits, collision shapes, mass
// properties and movement over a step.
#include "k2dTestUtil.h"

#include "K2D/k2dPhysics.h"

#include <cmath>

using k2dtest::SceneFixture;

// Drives single physics records through their setters and update calls and reads the results back,
// without running a scene. The tests of defaults and flipping take the record from a scene object;
// the others set up a bare record with no owner. Within a test one record is reused from block to
// block, so mass, rotation, limits and polygon carry over, and reordering the blocks changes the
// expected numbers. Movement is tested by calling each update stage directly with a time in
// seconds, which keeps the arithmetic exact enough to follow by hand.
TEST_F(SceneFixture, K2DPhysicsDefaultsOfANewObject)
{
   k2dSceneObject* object = simtest::make<k2dSceneObject>();
   const k2dPhysics& p = object->getPhysics();
   EXPECT_TRUE(p.isInitialised());
   EXPECT_EQ(p.getPosition(), Point2F(0, 0));
   EXPECT_EQ(p.getSize(), Point2F(10, 10));
   EXPECT_EQ(p.getRotation(), 0.0f);
   EXPECT_FLOAT_EQ(p.getMass(), 1.0f);
   // A solid box turns with mass * (w * w + h * h) / 12, here 1 * 200 / 12 = 50 / 3.
   EXPECT_NEAR(p.getInertia(), 50.0f / 3.0f, 1e-4);
   EXPECT_FLOAT_EQ(p.getFriction(), 0.3f);
   EXPECT_FLOAT_EQ(p.getRestitution(), 1.0f);
   EXPECT_EQ(p.getCollisionDetection(), k2dPhysics::DetectPolygon);
   EXPECT_EQ(p.getCollisionResponse(), k2dPhysics::ResponseClamp);
   EXPECT_EQ(p.getCollisionMaxIterations(), 1u);
   EXPECT_EQ(p.getPolygonDefinition().size(), 4u);
   // A superscribed circle passes through the corners of the box.
   EXPECT_NEAR(p.getCollisionCircleRadius(), std::sqrt(50.0f), 1e-4);

   // The four world-limit records carry their names.
   EXPECT_STREQ(object->mWorldLimitBoundaries[0].getReferenceName(), "left");
   EXPECT_STREQ(object->mWorldLimitBoundaries[3].getReferenceName(), "bottom");
   // The object's own record is in its collision list from the start, held by address and not as a
   // copy.
   EXPECT_EQ(object->mCollisionPhysicsList.size(), 1u);
   EXPECT_EQ(object->mCollisionPhysicsList[0], &object->getPhysics());
}

TEST(K2DPhysics, SizeRotationAndVelocityLimits)
{
   k2dPhysics p;
   // Setup with null for both arguments is enough for the setters and the update stages to work
   // without an object.
   p.setupForOwner(nullptr, nullptr);
   p.setSize(k2dVector(-3, 0));
   // Negative and zero sizes both end at the same small positive floor, so a shape never loses its
   // extent on an axis.
   EXPECT_FLOAT_EQ(p.getSize().x, 0.0002f);
   EXPECT_FLOAT_EQ(p.getSize().y, 0.0002f);

   struct Angle
   {
      // The last case guards the rounding at the wrap: -0.00001 + 360 is exactly 360 in an F32,
      // which has to come out as 0 to stay within the range from 0 up to, but not including, 360.
      F32 in, out;
   } angles[] = {{-90, 270}, {720, 0}, {365, 5}, {-0.00001f, 0}};
   for (const Angle& a : angles)
   {
      p.setRotation(a.in);
      EXPECT_NEAR(p.getRotation(), a.out, 1e-3) << a.in;
      EXPECT_LT(p.getRotation(), 360.0f);
   }

   // Too fast a velocity is shortened along its own direction: (3, 4) has length 5, so each part
   // is multiplied by 2 / 5.
   p.setMaxLinearVelocity(2);
   p.setLinearVelocity(k2dVector(3, 4));
   EXPECT_NEAR(p.getLinearVelocity().x, 1.2f, 1e-6);
   EXPECT_NEAR(p.getLinearVelocity().y, 1.6f, 1e-6);
   EXPECT_TRUE(p.getLinearVelocityActive());

   // The maximum goes up first because a minimum is capped by it. Speed 5 then lies below the
   // minimum of 6 and becomes a full stop, not a speed of 6.
   p.setMaxLinearVelocity(10000);
   p.setMinLinearVelocity(6);
   p.setLinearVelocity(k2dVector(3, 4));
   EXPECT_EQ(p.getLinearVelocity(), Point2F(0, 0));
   EXPECT_FALSE(p.getLinearVelocityActive());

   p.setMaxLinearVelocity(20);
   p.setMinLinearVelocity(50);
   EXPECT_EQ(p.getMinLinearVelocity(), 20.0f);
   p.setMaxLinearVelocity(-5);
   EXPECT_EQ(p.getMaxLinearVelocity(), 0.0f);

   p.setMaxAngularVelocity(30);
   p.setAngularVelocity(-45);
   // The angular limits compare the amount of turning and keep its sign.
   EXPECT_EQ(p.getAngularVelocity(), -30.0f);
   p.setMinAngularVelocity(10);
   p.setAngularVelocity(5);
   EXPECT_EQ(p.getAngularVelocity(), 0.0f);
   EXPECT_FALSE(p.getAngularVelocityActive());
}

TEST(K2DPhysics, PolygonsAndMass)
{
   contest::ensureConsole();
   k2dPhysics p;
   p.setupForOwner(nullptr, nullptr);
   p.setCollisionPolyPrimitive(3);
   const Vector<k2dVector>& def = p.getPolygonDefinition();
   ASSERT_EQ(def.size(), 3u);
   // The corners start at (-1, 0) and advance by 120 degrees, which already gives the positive
   // cross product of the canonical winding.
   EXPECT_NEAR(def[0].x, -1.0f, 1e-5);
   EXPECT_NEAR(def[0].y, 0.0f, 1e-5);
   EXPECT_NEAR(def[1].x, 0.5f, 1e-5);
   EXPECT_NEAR(def[1].y, -0.866f, 1e-3);
   EXPECT_NEAR(def[2].x, 0.5f, 1e-5);
   EXPECT_NEAR(def[2].y, 0.866f, 1e-3);

   {
      contest::CapturedOutput captured;
      p.setCollisionPolyPrimitive(65);
      // A refused corner count leaves the earlier triangle in place.
      EXPECT_EQ(p.getPolygonDefinition().size(), 3u);
      EXPECT_TRUE(captured.saw(
         "k2dPhysics::setCollisionPolyPrimitive() - Cannot generate a 65 edged collision polygon.  Maximum is 64!"));
   }

   // Anticlockwise input is stored in the canonical winding.
   const k2dVector anticlockwise[] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
   p.setCollisionPolyCustom(4, anticlockwise);
   // The list is stored reversed, so the last corner given comes first.
   EXPECT_EQ(p.getPolygonDefinition()[0], Point2F(1, -1));
   EXPECT_EQ(p.getPolygonDefinition()[3], Point2F(-1, -1));
   const Vector<k2dVector>& d = p.getPolygonDefinition();
   EXPECT_GT((d[1] - d[0]).cross(d[2] - d[1]), 0.0f);

   {
      contest::CapturedOutput captured;
      // The turns of this outline change sign: the first cross product is -4 and the third is 4.
      // Reversing the order could not cure that, so the quad replaces it.
      const k2dVector bowTie[] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
      p.setCollisionPolyCustom(4, bowTie);
      EXPECT_EQ(p.getPolygonDefinition()[0], Point2F(-1, -1));
      EXPECT_EQ(p.getPolygonDefinition()[1], Point2F(1, -1));
      ASSERT_FALSE(captured.messages().empty());
      // Comparing with rfind at position 0 tests only how the message begins; what follows the
      // bracket is left open.
      EXPECT_EQ(captured.messages()[0].text.rfind("k2dPhysics::setCollisionPolyCustom() - Polygon is not convex!  Defaulting to Quad! (", 0), 0u);
      k2dVector tooMany[65];
      p.setCollisionPolyCustom(65, tooMany);
      EXPECT_TRUE(captured.saw(
         "k2dPhysics::setCollisionPolyCustom() - Cannot generate a 65 edged collision polygon.  Maximum is 64!"));
   }

   // Mass follows the polygon area and the density.
   p.setSize(k2dVector(20, 10));
   // The quad that replaced the bow tie fills the size, so its area is 200 and the mass is twice
   // that of the default 10 by 10 box.
   EXPECT_NEAR(p.getMass(), 2.0f, 1e-5);
   p.setDensity(0);
   EXPECT_EQ(p.getMass(), 0.0f);
   // Zero mass gives an inverse of zero instead of a division by zero, and the record counts as
   // static.
   EXPECT_EQ(p.getInverseMass(), 0.0f);
   EXPECT_TRUE(p.isStatic());
   // With the automatic calculation off, a new density no longer touches the mass, which stays 0
   // until it is set by hand.
   p.setAutoMassInertia(false);
   p.setDensity(1);
   EXPECT_EQ(p.getMass(), 0.0f);
   p.setMass(4);
   EXPECT_FLOAT_EQ(p.getInverseMass(), 0.25f);
   // A line through the centre has no area to turn about.
   p.setAutoMassInertia(true);
   p.setCollisionPolyPrimitive(2);
   EXPECT_EQ(p.getInertia(), 0.0f);

   contest::CapturedOutput captured;
   p.setCollisionDetection(k2dPhysics::DetectInvalid);
   p.setCollisionResponse(k2dPhysics::ResponseInvalid);
   // Polygon and clamp are the modes the record held before the two invalid calls.
   EXPECT_EQ(p.getCollisionDetection(), k2dPhysics::DetectPolygon);
   EXPECT_EQ(p.getCollisionResponse(), k2dPhysics::ResponseClamp);
   EXPECT_TRUE(captured.saw("k2dPhysics::setCollisionDetection() - Invalid collision-detection mode!"));
   EXPECT_TRUE(captured.saw("k2dPhysics::setCollisionResponse() - Invalid collision-response mode!"));
   // Names match whatever their case. Unknown names return a number instead of failing, and
   // numbers without a name give an empty string, never null.
   EXPECT_EQ(k2dPhysics::detectionModeFromName("circle"), 1);
   EXPECT_EQ(k2dPhysics::detectionModeFromName("nope"), 4);
   EXPECT_EQ(k2dPhysics::responseModeFromName("Kill"), 5);
   EXPECT_EQ(k2dPhysics::responseModeFromName("nope"), 7);
   EXPECT_STREQ(k2dPhysics::responseModeName(0), "");
   EXPECT_STREQ(k2dPhysics::detectionModeName(9), "");
}

TEST_F(SceneFixture, K2DPhysicsFlipReversesThePolygonOrder)
{
   k2dSceneObject* object = simtest::make<k2dSceneObject>();
   k2dPhysics& p = object->getPhysics();
   p.setCollisionPolyPrimitive(3);
   // This has to be a copy, since the flip rebuilds the polygon it is compared with.
   Vector<k2dVector> before = p.getCollisionPolygon();
   object->setFlip(true, false);
   const Vector<k2dVector>& after = p.getCollisionPolygon();
   ASSERT_EQ(after.size(), 3u);
   // Mirroring one axis turns the winding round, so the order is reversed to restore it: corner 0,
   // on the left, becomes corner 2, on the right.
   for (U32 i = 0; i < 3; i++)
   {
      EXPECT_NEAR(after[2 - i].x, -before[i].x, 1e-5);
      EXPECT_NEAR(after[2 - i].y, before[i].y, 1e-5);
   }
   // Mirroring both axes is a half turn, which keeps the winding, so corner 0 stays at index 0.
   object->setFlip(true, true);
   EXPECT_NEAR(p.getCollisionPolygon()[0].x, -before[0].x, 1e-5);
   EXPECT_NEAR(p.getCollisionPolygon()[0].y, -before[0].y, 1e-5);
}

TEST(K2DPhysics, MovementOverAStep)
{
   k2dPhysics p;
   p.setupForOwner(nullptr, nullptr);

   // Damping of 2 over one second stops instead of reversing.
   p.setDamping(2);
   p.setLinearVelocity(k2dVector(5, 0));
   p.setAngularVelocity(-20);
   // Unlimited, the factor would be 1 - 2 * 1 = -1 and the velocity would turn to (-5, 0).
   p.updateGrossVelocity(1);
   EXPECT_EQ(p.getLinearVelocity(), Point2F(0, 0));
   EXPECT_EQ(p.getAngularVelocity(), 0.0f);
   p.setDamping(0);

   // Automatic rotation replaces the angular velocity.
   p.setAutoRotation(90);
   p.setAngularVelocity(10);
   p.updateSpatials(1);
   // The result is 90 and not 100: the angular velocity of 10 is not added. The forward-only block
   // below relies on this rotation.
   EXPECT_NEAR(p.getRotation(), 90.0f, 1e-4);
   p.setAutoRotation(0);
   p.setAngularVelocity(0);

   // Forward-only at 90 degrees moves to +x at the speed of the velocity.
   p.setForwardMovementOnly(true);
   p.setLinearVelocity(k2dVector(0, 5));
   p.setPosition(k2dVector(0, 0));
   p.updateSpatials(1);
   EXPECT_NEAR(p.getPosition().x, 5.0f, 1e-4);
   EXPECT_NEAR(p.getPosition().y, 0.0f, 1e-4);
   p.setForwardMovementOnly(false);

   // Forces are scaled and divided by the mass; impulses are not.
   p.setMass(2);
   p.setForceScale(2);
   p.setLinearVelocity(k2dVector(0, 0));
   p.addForce(k2dVector(1, 0));
   // Force 1 times scale 2, divided by mass 2, over one second adds 1.
   p.updateNetVelocity(1);
   EXPECT_NEAR(p.getLinearVelocity().x, 1.0f, 1e-6);
   p.addImpulse(k2dVector(1, 0));
   // The impulse acts at once, with no update between: it adds 2 where the same amount of force
   // added 1.
   EXPECT_NEAR(p.getLinearVelocity().x, 3.0f, 1e-6);
   p.setImmovable(true);
   p.addImpulse(k2dVector(1, 0));
   // An immovable record ignores the impulse but keeps the velocity it had.
   EXPECT_NEAR(p.getLinearVelocity().x, 3.0f, 1e-6);
   p.setImmovable(false);

   // Suppression sets the record at rest.
   p.setPhysicsSuppress(true);
   EXPECT_EQ(p.getLinearVelocity(), Point2F(0, 0));

   // Targets: margin floor and the wrap past 360.
   p.setPhysicsSuppress(false);
   p.setPositionTarget(k2dVector(100, 0), true, false, true, 0);
   EXPECT_FLOAT_EQ(p.getPositionTarget().margin, 0.001f);
   p.setPosition(k2dVector(0, 0));
   p.setLinearVelocity(k2dVector(60, 0));
   // This step ends at 60, still 40 short, so the target has to stay active.
   p.updateSpatials(1);
   EXPECT_TRUE(p.getPositionTarget().active);
   p.updateSpatials(1);   // passes 100 between 60 and 120
   EXPECT_FALSE(p.getPositionTarget().active);
   // The step would have ended at 120; arrival puts the record exactly on the target and stops it.
   EXPECT_EQ(p.getPosition(), Point2F(100, 0));
   EXPECT_EQ(p.getLinearVelocity(), Point2F(0, 0));

   p.setRotation(359.5f);
   p.setRotationTarget(0.2f, false, false, false, 0);
   p.setAngularVelocity(30);
   p.updateSpatials(0.032f);
   EXPECT_FALSE(p.getRotationTarget().active);
   // The step turns 30 * 0.032 = 0.96 degrees, from 359.5 to 360.46, which wraps to 0.46. The
   // target at 0.2 counts as passed although the plain numbers went down, and with these flags the
   // rotation is not moved back onto it.
   EXPECT_NEAR(p.getRotation(), 0.46f, 1e-3);
}
