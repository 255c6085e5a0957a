// The scene object base: defaults, layers and groups, spatial configuration,
// lifetime, timer, namespaces and deletion.
#include "k2dTestUtil.h"

#include "console/simBase.h"

#include <cstdio>
#include <string>

using k2dtest::SceneFixture;

namespace
{
   // Six significant digits from %g drop small float noise, so a whole rectangle, position then
   // extent, can be compared as one string.
   std::string rectText(const RectF& r)
   {
      char text[128];
      std::snprintf(text, sizeof(text), "%g %g %g %g", r.point.x, r.point.y, r.extent.x, r.extent.y);
      return text;
   }
}

TEST_F(SceneFixture, K2DSceneObjectDefaults)
{
   k2dSceneObject* object = simtest::make<k2dSceneObject>();
   EXPECT_EQ(object->getLayer(), 0);
   EXPECT_EQ(object->getGraphGroup(), 0);
   EXPECT_TRUE(object->getEnabled());
   EXPECT_TRUE(object->getVisible());
   EXPECT_FALSE(object->getPaused());
   EXPECT_TRUE(object->mBlendingEnabled);
   EXPECT_EQ(object->mSrcBlendFactor, 0x0302);
   EXPECT_EQ(object->mDstBlendFactor, 0x0303);
   EXPECT_EQ(object->mBlendColor.alpha, 1.0f);
   EXPECT_FALSE(object->getCollisionActiveSend());
   EXPECT_FALSE(object->getCollisionActiveReceive());
   EXPECT_TRUE(object->mCollisionPhysicsSend);
   EXPECT_TRUE(object->mCollisionPhysicsReceive);
   // All 32 bits are set, so the default masks take in every layer and group from 0 to 31.
   EXPECT_EQ(object->getCollisionLayers(), 0xFFFFFFFFu);
   EXPECT_EQ(object->getCollisionGroups(), 0xFFFFFFFFu);
   // Outside a scene the link points back at the object itself, not at null.
   EXPECT_EQ(object->mSceneNext, object);
   EXPECT_EQ(object->getSceneGraph(), nullptr);
}

TEST_F(SceneFixture, K2DSceneObjectLayerAndGroupLimits)
{
   k2dSceneObject* object = simtest::make<k2dSceneObject>();
   contest::CapturedOutput captured;
   object->setLayer(32);
   object->setLayer(-1);
   // Bad values are refused, not clamped: 32 does not become 31, and the layer stays at its
   // default.
   EXPECT_EQ(object->getLayer(), 0);
   EXPECT_TRUE(captured.saw("k2dSceneObject::setLayer() - Invalid Layer '32' (0-31)."));
   EXPECT_TRUE(captured.saw("k2dSceneObject::setLayer() - Invalid Layer '-1' (0-31)."));
   object->setLayer(31);
   EXPECT_EQ(object->getLayer(), 31);
   // The mask is 1 shifted left by the layer, so layer 31 gives the top bit and, below, group 5
   // gives 32.
   EXPECT_EQ(object->getLayerMask(), 0x80000000u);
   object->setGroup(40);
   EXPECT_TRUE(captured.saw("k2dSceneObject::setGroup() - Invalid Group '40' (0-31)."));
   object->setGroup(5);
   EXPECT_EQ(object->getGroupMask(), 32u);

   // The object never joined a scene, so the removal only warns, with the object's id in the
   // message.
   object->removeFromScene();
   EXPECT_TRUE(captured.saw("k2dSceneObject::removeFromScene() - Object is not in Scene! (" + simtest::idOf(object) + ")"));
   EXPECT_FALSE(object->addToScene("NoSuchGraph"));
   EXPECT_TRUE(captured.saw("k2dSceneObject::addToScene() - Couldn't find/Invalid object 'NoSuchGraph'."));
}

TEST_F(SceneFixture, K2DSceneObjectSpatialConfiguration)
{
   k2dSceneGraph* graph = makeGraph();
   k2dSceneObject* object = makeObject(graph);
   object->setSize(Point2F(10, 4));
   // The derived rectangles are read only after an update, so each change below is followed by
   // one. A 10 by 4 box centred on the origin starts at (-5, -2).
   object->updateSpatialConfig(true);
   EXPECT_EQ(rectText(object->getWorldBoundingRect()), "-5 -2 10 4");

   // A quarter turn swaps the extents to 4 by 10 and moves the corner to (-2, -5). The sine and
   // cosine are not exact in floats, hence the tolerance.
   object->setRotation(90);
   object->updateSpatialConfig(true);
   RectF r = object->getWorldBoundingRect();
   EXPECT_NEAR(r.point.x, -2, 1e-4);
   EXPECT_NEAR(r.point.y, -5, 1e-4);
   EXPECT_NEAR(r.extent.x, 4, 1e-4);
   EXPECT_NEAR(r.extent.y, 10, 1e-4);

   object->setRotation(0);
   object->getPhysics().setCollisionDetection(k2dPhysics::DetectCircle);
   object->getPhysics().setCollisionCircleSuperscribed(false);
   // The scale applies to half the longer side: 10 / 2 * 1.2 = 6. The circle widens the bin bounds
   // to 12 by 12, while the world rectangle stays that of the box.
   object->getPhysics().setCollisionCircleScale(1.2f);   // radius 6
   object->updateSpatialConfig(true);
   EXPECT_EQ(rectText(object->getWorldBoundingRect()), "-5 -2 10 4");
   EXPECT_EQ(rectText(object->getBinBounds()), "-6 -6 12 12");

   // The corners may come in either order: the centre is their midpoint and the size is positive.
   object->setArea(Point2F(10, 10), Point2F(0, 0));
   object->updateSpatialConfig(true);
   EXPECT_EQ(object->getPosition(), Point2F(5, 5));
   EXPECT_EQ(object->getSize(), Point2F(10, 10));
   EXPECT_EQ(object->getRotation(), 0.0f);

   // Local space is measured from the centre in half sizes, so world (10, 0) becomes ((10 - 5) /
   // 5, (0 - 5) / 5) = (1, -1).
   Point2F local = object->getLocalPoint(Point2F(5, 5));
   EXPECT_EQ(local, Point2F(0, 0));
   EXPECT_EQ(object->getWorldPoint(Point2F(1, 1)), Point2F(10, 10));
   EXPECT_EQ(object->getLocalPoint(Point2F(10, 0)), Point2F(1, -1));

   // Full turns are taken off, 725 - 720 = 5, but the sign is kept: -30 does not become 330.
   object->setMountRotation(725);
   EXPECT_FLOAT_EQ(object->getMountRotation(), 5);
   object->setMountRotation(-30);
   EXPECT_FLOAT_EQ(object->getMountRotation(), -30);

   // Flips swap corners; both flips put corner 0 at (hw, hh).
   object->setFlip(true, true);
   object->updateSpatialConfig(true);
   EXPECT_EQ(object->getLocalCorners()[0], Point2F(5, 5));
   // A flipped box runs from 5 down to -5, so its extent is negative.
   EXPECT_EQ(object->getLocalBox().extent.x, -10.0f);

   // Setting the flips it already has does not regenerate the polygon.
   object->getPhysics().clearChanged();
   object->setFlip(true, true);
   EXPECT_FALSE(object->getPhysics().isChanged());

   // A disabled object keeps its old derived data until enabled again.
   object->setEnabled(false);
   // The position itself changes at once. The rectangle still starts at 0, from the centre at 5,
   // until the enabled update moves it to 100 - 5 = 95.
   object->setPosition(Point2F(100, 100));
   object->updateSpatialConfig(true);
   EXPECT_EQ(object->getWorldBoundingRect().point.x, 0.0f);
   object->setEnabled(true);
   object->updateSpatialConfig(true);
   EXPECT_EQ(object->getWorldBoundingRect().point.x, 95.0f);

   // The box now spans 95 to 105 on both axes.
   EXPECT_TRUE(object->getIsPointInObject(Point2F(100, 100)));
   EXPECT_FALSE(object->getIsPointInObject(Point2F(120, 100)));
}

TEST_F(SceneFixture, K2DSceneObjectTimer)
{
   Con::evalString("$K2DTimerCount = 0; function K2DTimerThing::onTimer(%this) { $K2DTimerCount++; }");
   // The object carries the name of the namespace that holds onTimer, which is how the callback
   // reaches the script function.
   k2dSceneObject* object = simtest::make<k2dSceneObject>("K2DTimerThing");
   object->setTimerOn("100");
   // One millisecond short of the period nothing may fire. The next one brings the first call, and
   // 1000 ms more bring ten.
   Sim::advanceBy(99);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 0);
   Sim::advanceBy(1);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 1);
   Sim::advanceBy(1000);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 11);

   // A second timer replaces the first.
   object->setTimerOn("300");
   // 600 / 300 adds two calls, 11 to 13. Had the 100 ms timer survived, it would have added six
   // more.
   Sim::advanceBy(600);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 13);
   object->setTimerOff();
   EXPECT_EQ(object->getTimerEventId(), 0u);
   Sim::advanceBy(1000);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 13);

   // 1.9 ms is 1 ms; 0 ms fires at most once per millisecond.
   object->setTimerOn("1.9");
   // A period of 1 ms gives five calls in 5 ms, 13 to 18.
   Sim::advanceBy(5);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 18);
   object->setTimerOn("0");
   Sim::advanceBy(3);
   EXPECT_EQ(Con::readIntVariable("$K2DTimerCount"), 21);

   object->setTimerOff();
}

TEST_F(SceneFixture, K2DSceneObjectNamespaces)
{
   Con::evalString("function K2DNsA::who(%this) { return \"A\"; }"
                   "function K2DNsB::who(%this) { return \"B\"; }"
                   "function K2DNsB::onlyB(%this) { return \"onlyB\"; }");
   // The object is built by hand so that both namespaces are set before addToSim registers it.
   k2dSceneObject* object = V_NEW k2dSceneObject;
   object->setClassNamespace("K2DNsA");
   object->setSuperClassNamespace("K2DNsB");
   ASSERT_TRUE(object->addToSim());
   Sim::rootGroup()->addObject(object);
   // The class is searched before the superclass, so A's version wins although B has one too;
   // onlyB falls through to B.
   EXPECT_EQ(simtest::callMethod(object, "who"), "A");
   EXPECT_EQ(simtest::callMethod(object, "onlyB"), "onlyB");
   object->dispose();

   // The links are undone: a plain object no longer answers them.
   k2dSceneObject* plain = simtest::make<k2dSceneObject>();
   EXPECT_EQ(simtest::callMethod(plain, "who"), "");
}

TEST_F(SceneFixture, K2DSceneObjectSafeDeleteOutsideAScene)
{
   k2dSceneObject* object = simtest::make<k2dSceneObject>();
   // The id is kept because the object is gone after safeDelete. Outside a scene that happens at
   // once, with no step needed.
   SimId id = object->getId();
   object->safeDelete();
   EXPECT_EQ(Sim::objectById(id), nullptr);

   k2dSceneObject* child = simtest::make<k2dSceneObject>();
   // An object marked as a child is left alone by safeDelete, so it can still be read and found by
   // its id.
   child->mIsChild = true;
   child->safeDelete();
   EXPECT_EQ(Sim::objectById(child->getId()), child);
}
