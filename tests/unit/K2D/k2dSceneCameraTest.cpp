// The scene window camera: view computation, limits and conversions, moves
// with their curves and history, shake, and following an object rigidly or
// like a spring.
#include "k2dTestUtil.h"

#include "K2D/k2dSceneCamera.h"
#include "console/simBase.h"

#include <cmath>

using k2dtest::SceneFixture;

namespace
{
   // A camera of a 200 x 150 pixel window.
   struct TestCamera : public k2dSceneCamera
   {
      TestCamera() { setCameraExtent(Point2I(200, 150)); }
      void setArea(F32 x, F32 y, F32 w, F32 h, F32 zoom = 1.0f)
      {
         setCurrentCameraArea(RectF(x, y, w, h));
         setCurrentCameraZoom(zoom);
      }
   };

   void expectView(const k2dCameraState& s, F32 x, F32 y, F32 w, F32 h)
   {
      EXPECT_FLOAT_EQ(s.viewX, x);
      EXPECT_FLOAT_EQ(s.viewY, y);
      EXPECT_FLOAT_EQ(s.viewWidth, w);
      EXPECT_FLOAT_EQ(s.viewHeight, h);
      EXPECT_FLOAT_EQ(s.viewMinX, x);
      EXPECT_FLOAT_EQ(s.viewMaxX, x + w);
      EXPECT_FLOAT_EQ(s.viewMinY, y);
      EXPECT_FLOAT_EQ(s.viewMaxY, y + h);
   }
}

TEST(K2DSceneCamera, ViewFollowsAreaAndZoom)
{
   contest::ensureConsole();
   struct Case
   {
      F32 zoom;
      F32 x, y, w, h;
   } cases[] = {
      {1.0f, 0, 0, 100, 50},
      {2.0f, 25, 12.5f, 50, 25},
      {0.5f, -50, -25, 200, 100},
      // No zoom: a 1 x 1 view whose corner is the area's centre.
      {0.0f, 50, 25, 1, 1},
      // A negative zoom: the corner at x + w (1 - zoom) / 2.
      {-1.0f, 100, 50, 1, 1},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.zoom);
      TestCamera camera;
      camera.setArea(0, 0, 100, 50, c.zoom);
      expectView(camera.getCurrentCamera(), c.x, c.y, c.w, c.h);
      EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(50, 25));
   }

   // The default of a fresh window: centre (0, 0), 100 x 75.
   TestCamera camera;
   camera.setCurrentCameraPosition(Point2F(0, 0), Point2F(100, 75));
   camera.setCurrentCameraZoom(1.0f);
   EXPECT_EQ(camera.getCurrentCamera().area(), RectF(-50, -37.5f, 100, 75));
   expectView(camera.getCurrentCamera(), -50, -37.5f, 100, 75);
   EXPECT_FLOAT_EQ(camera.getCurrentCamera().unitsPerPixelX, 0.5f);
   EXPECT_FLOAT_EQ(camera.getCurrentCamera().unitsPerPixelY, 0.5f);
}

TEST(K2DSceneCamera, ViewLimitShiftsOrCentresEachAxis)
{
   contest::ensureConsole();
   TestCamera camera;
   camera.setArea(-10, 0, 50, 50);
   expectView(camera.getCurrentCamera(), -10, 0, 50, 50);

   // The limit takes effect at the next view computation, without any other
   // camera change.
   camera.setViewLimitOn(Point2F(0, 0), Point2F(100, 100));
   k2dCameraState state = camera.getCurrentCamera();
   camera.calculateCameraView(state);
   expectView(state, 0, 0, 50, 50);

   // A view wider than the limit is centred on it; the other axis is pushed.
   camera.setArea(0, 80, 150, 50);
   expectView(camera.getCurrentCamera(), -25, 50, 150, 50);

   camera.setViewLimitOff();
   state = camera.getCurrentCamera();
   camera.calculateCameraView(state);
   expectView(state, 0, 80, 150, 50);

   // The computation does nothing while the view is not marked dirty.
   k2dCameraState stale = state;
   stale.areaX = 500;
   camera.calculateCameraView(stale);
   EXPECT_FLOAT_EQ(stale.viewX, 0);
}

TEST(K2DSceneCamera, WindowAndWorldPointsConvert)
{
   contest::ensureConsole();
   TestCamera camera;
   camera.setArea(10, 20, 100, 75);
   EXPECT_EQ(camera.windowToWorldPoint(Point2F(50, 30)), Point2F(35, 35));
   EXPECT_EQ(camera.worldToWindowPoint(Point2F(35, 35)), Point2F(50, 30));

   // A window of no size on an axis keeps the conversions finite.
   camera.setCameraExtent(Point2I(0, 0));
   camera.setArea(10, 20, 100, 75);
   EXPECT_FLOAT_EQ(camera.getCurrentCamera().unitsPerPixelX, 100.0f);
   EXPECT_FLOAT_EQ(camera.getCurrentCamera().unitsPerPixelY, 75.0f);
   Point2F back = camera.worldToWindowPoint(Point2F(60, 20));
   EXPECT_FLOAT_EQ(back.x, 0.5f);
   EXPECT_TRUE(std::isfinite(back.y));

   // Before any view has been computed no window point can be told.
   TestCamera fresh;
   EXPECT_EQ(fresh.worldToWindowPoint(Point2F(5, 5)), Point2F(0, 0));
}

TEST(K2DSceneCamera, InterpolationCurves)
{
   typedef k2dSceneCamera C;
   EXPECT_FLOAT_EQ(C::interpolate(C::Linear, 0, 100, 0.25f), 25.0f);
   EXPECT_FLOAT_EQ(C::interpolate(C::Linear, 0, 100, -1.0f), 0.0f);
   EXPECT_FLOAT_EQ(C::interpolate(C::Linear, 0, 100, 2.0f), 100.0f);
   // s = 1 / (1 + 2.718282^7.5) at a quarter of the way.
   const F32 s = 1.0f / (1.0f + std::pow(2.718282f, 7.5f));
   EXPECT_FLOAT_EQ(C::interpolate(C::Sigmoid, 0, 100, 0.25f), 100.0f * s);
   EXPECT_NEAR(C::interpolate(C::Sigmoid, 0, 100, 0.25f), 0.055f, 0.0005f);
   EXPECT_EQ(C::interpolate(C::Sigmoid, 0, 100, 0.5f), 50.0f);
   EXPECT_NEAR(C::interpolate(C::Sigmoid, 0, 100, 0.0f), 0.0f, 1e-4);
   EXPECT_NEAR(C::interpolate(C::Sigmoid, 0, 100, 1.0f), 100.0f, 1e-4);
   // Another mode stays at the start.
   EXPECT_EQ(C::interpolate(7, 3, 100, 0.6f), 3.0f);

   EXPECT_EQ(C::interpolationModeFromName("linear"), C::Linear);
   EXPECT_EQ(C::interpolationModeFromName("LINEAR"), C::Linear);
   EXPECT_EQ(C::interpolationModeFromName("sigmoid"), C::Sigmoid);
   EXPECT_EQ(C::interpolationModeFromName("bouncy"), C::Sigmoid);
}

TEST_F(SceneFixture, K2DCameraMoveRunsOnSceneTime)
{
   k2dSceneGraph* graph = makeBareGraph();
   TestCamera camera;
   camera.setArea(0, 0, 100, 75);
   camera.setCameraInterpolationMode(k2dSceneCamera::Linear);
   camera.setTargetCameraArea(RectF(100, 0, 100, 75));
   camera.startCameraMove(2.0f);
   ASSERT_TRUE(camera.getIsCameraMoving());

   auto frame = [&](F32 elapsed) {
      graph->processFrame(elapsed);
      camera.advanceCamera(graph->getSteppedTime(), elapsed);
   };
   for (int i = 0; i < 5; i++)
      frame(0.1f);
   EXPECT_NEAR(camera.getCurrentCamera().areaX, 25.0f, 1e-3);

   // A paused scene freezes the move, however much real time passes.
   graph->setScenePause(true);
   for (int i = 0; i < 20; i++)
      frame(0.1f);
   EXPECT_NEAR(camera.getCurrentCamera().areaX, 25.0f, 1e-3);
   EXPECT_TRUE(camera.getIsCameraMoving());
   graph->setScenePause(false);

   for (int i = 0; i < 14; i++)
      frame(0.1f);
   EXPECT_TRUE(camera.getIsCameraMoving());
   EXPECT_NEAR(camera.getCurrentCamera().areaX, 95.0f, 1e-3);
   frame(0.1f);
   EXPECT_FALSE(camera.getIsCameraMoving());
   EXPECT_EQ(camera.getCurrentCamera().areaX, 100.0f);
   expectView(camera.getCurrentCamera(), 100, 0, 100, 75);

   // An interpolation time of 0 set while a move runs ends it in the next
   // frame, paused scene or not.
   camera.setTargetCameraArea(RectF(0, 0, 100, 75));
   camera.startCameraMove(2.0f);
   frame(0.1f);
   camera.setCameraInterpolationTime(0.0f);
   graph->setScenePause(true);
   frame(0.1f);
   EXPECT_FALSE(camera.getIsCameraMoving());
   EXPECT_EQ(camera.getCurrentCamera().areaX, 0.0f);
}

TEST(K2DSceneCamera, MovesJumpStopAndUndo)
{
   contest::ensureConsole();
   TestCamera camera;
   camera.setArea(0, 0, 100, 75);

   // A zero time jumps within the call.
   camera.setTargetCameraArea(RectF(40, 0, 100, 75));
   camera.setTargetCameraZoom(2.0f);
   camera.startCameraMove(0.0f);
   EXPECT_FALSE(camera.getIsCameraMoving());
   EXPECT_EQ(camera.getCurrentCamera().areaX, 40.0f);
   EXPECT_EQ(camera.getCurrentCamera().zoom, 2.0f);
   // Its history entry is the camera from before, so undo goes back.
   camera.undoCameraMove(0.0f);
   EXPECT_EQ(camera.getCurrentCamera().areaX, 0.0f);
   EXPECT_EQ(camera.getCurrentCamera().zoom, 1.0f);
   EXPECT_EQ(camera.getCameraHistorySize(), 0u);

   // A move to where the camera is does not start.
   camera.startCameraMove(1.0f);
   EXPECT_FALSE(camera.getIsCameraMoving());
   EXPECT_EQ(camera.getCameraHistorySize(), 0u);

   // Stopping leaves the camera where the move brought it; completing jumps.
   camera.setTargetCameraArea(RectF(100, 0, 100, 75));
   camera.setCameraInterpolationMode(k2dSceneCamera::Linear);
   camera.startCameraMove(1.0f);
   camera.advanceCamera(0.5f, 0.5f);
   camera.stopCameraMove();
   EXPECT_FALSE(camera.getIsCameraMoving());
   EXPECT_EQ(camera.getCurrentCamera().areaX, 50.0f);
   EXPECT_EQ(camera.getTargetCamera().areaX, 50.0f);
   camera.setTargetCameraArea(RectF(100, 0, 100, 75));
   camera.startCameraMove(1.0f);
   camera.completeCameraMove();
   EXPECT_EQ(camera.getCurrentCamera().areaX, 100.0f);

   // A move started while another runs carries on to the new target.
   camera.setTargetCameraArea(RectF(0, 0, 100, 75));
   camera.startCameraMove(1.0f);
   camera.advanceCamera(0.5f, 0.5f);
   camera.startCameraMove(1.0f);
   EXPECT_TRUE(camera.getIsCameraMoving());
   camera.advanceCamera(1.0f, 1.0f);
   EXPECT_EQ(camera.getCurrentCamera().areaX, 0.0f);
}

TEST(K2DSceneCamera, HistoryKeepsTheNewestSixtyFour)
{
   contest::ensureConsole();
   TestCamera camera;
   camera.setArea(0, 0, 100, 75);
   for (int i = 1; i <= 65; i++)
   {
      camera.setTargetCameraArea(RectF(F32(i), 0, 100, 75));
      camera.startCameraMove(0.0f);
   }
   EXPECT_EQ(camera.getCameraHistorySize(), 64u);
   for (int i = 64; i >= 1; i--)
   {
      camera.undoCameraMove(0.0f);
      EXPECT_EQ(camera.getCurrentCamera().areaX, F32(i)) << i;
   }
   // The oldest start camera (x 0) was dropped: a 65th undo does nothing.
   camera.undoCameraMove(0.0f);
   EXPECT_EQ(camera.getCurrentCamera().areaX, 1.0f);
   EXPECT_FALSE(camera.getIsCameraMoving());
}

TEST(K2DSceneCamera, ShakeFadesOverItsTime)
{
   contest::ensureConsole();
   TestCamera camera;
   camera.setArea(0, 0, 100, 75);
   camera.startCameraShake(10.0f, 2.0f);
   ASSERT_TRUE(camera.getIsCameraShaking());
   F32 largest = 0.0f;
   for (int i = 0; i < 200; i++)
   {
      camera.computeShakeOffset(200.0f, 150.0f);
      const Point2F& o = camera.getShakeOffset();
      EXPECT_LE(std::fabs(o.x), 2.5f);
      EXPECT_LE(std::fabs(o.y), 2.5f);
      largest = std::max(largest, std::fabs(o.x));
   }
   EXPECT_GT(largest, 1.5f);

   // Halfway the magnitude has halved; after its time the shake is over.
   camera.advanceShake(1.0f);
   EXPECT_FLOAT_EQ(camera.getShakeMagnitude(), 5.0f);
   camera.advanceShake(1.0f);
   EXPECT_FALSE(camera.getIsCameraShaking());
   EXPECT_EQ(camera.getShakeOffset(), Point2F(0, 0));

   // Nothing and no time stops a shake; a zero time with a magnitude shakes
   // for one frame.
   camera.startCameraShake(4.0f, 1.0f);
   camera.startCameraShake(0.0f, 0.0f);
   EXPECT_FALSE(camera.getIsCameraShaking());
   camera.startCameraShake(-4.0f, 0.0f);
   EXPECT_TRUE(camera.getIsCameraShaking());
   EXPECT_EQ(camera.getShakeMagnitude(), 4.0f);
   camera.computeShakeOffset(200.0f, 150.0f);
   EXPECT_TRUE(std::isfinite(camera.getShakeOffset().x));
   camera.advanceShake(0.02f);
   EXPECT_FALSE(camera.getIsCameraShaking());
}

TEST_F(SceneFixture, K2DCameraMountFollowsRigidlyOrLikeASpring)
{
   contest::CapturedOutput out;
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph, 30, 40);
   object->setSize(Point2F(10, 10));
   object->updateSpatialConfig(true);

   TestCamera camera;
   camera.setArea(0, 0, 100, 75);
   camera.mount(object, k2dVector(0, 0), 0.0f, true);
   ASSERT_TRUE(camera.getIsCameraMounted());
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(30, 40));
   EXPECT_EQ(object->mCameraWindow, &camera);

   // Rigid: the object stays in the centre as it moves.
   object->setPosition(Point2F(-20, 7));
   object->updateSpatialConfig(true);
   camera.advanceCamera(0.0f, 0.02f);
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(-20, 7));
   EXPECT_FLOAT_EQ(camera.getCurrentCamera().viewX, -70.0f);

   // Area and position setters and undo are refused; zoom is not.
   out.clear();
   camera.setCurrentCameraArea(RectF(0, 0, 10, 10));
   camera.setCurrentCameraPosition(Point2F(0, 0), Point2F(10, 10));
   camera.setTargetCameraArea(RectF(0, 0, 10, 10));
   camera.setTargetCameraPosition(Point2F(0, 0), Point2F(10, 10));
   camera.undoCameraMove(1.0f);
   EXPECT_TRUE(out.saw("k2dSceneWindow::setCurrentCameraArea - Cannot use this command when camera is mounted!"));
   EXPECT_TRUE(out.saw("k2dSceneWindow::setCurrentCameraPosition - Cannot use this command when camera is mounted!"));
   EXPECT_TRUE(out.saw("k2dSceneWindow::setTargetCameraArea - Cannot use this command when camera is mounted!"));
   EXPECT_TRUE(out.saw("k2dSceneWindow::setTargetCameraPosition - Cannot use this command when camera is mounted!"));
   EXPECT_TRUE(out.saw("k2dSceneWindow::undoCameraMove - Cannot use this command when camera is mounted!"));
   EXPECT_EQ(camera.getCurrentCamera().areaWidth, 100.0f);
   camera.setCurrentCameraZoom(2.0f);
   EXPECT_EQ(camera.getCurrentCamera().zoom, 2.0f);
   // A zoom move of a mounted camera runs; one that moves the area does not.
   camera.setTargetCameraZoom(4.0f);
   camera.startCameraMove(1.0f);
   EXPECT_TRUE(camera.getIsCameraMoving());
   camera.completeCameraMove();
   EXPECT_EQ(camera.getCurrentCamera().zoom, 4.0f);

   // Spring, force 5 at 50 frames per second: 10 % of the gap per frame.
   camera.mount(object, k2dVector(0, 0), 5.0f, false);
   object->setPosition(Point2F(80, 7));
   object->updateSpatialConfig(true);
   camera.advanceCamera(0.0f, 0.02f);
   EXPECT_NEAR(camera.getCurrentCameraPosition().x, -20.0f + 10.0f, 1e-3);
   camera.advanceCamera(0.0f, 0.02f);
   EXPECT_NEAR(camera.getCurrentCameraPosition().x, -10.0f + 9.0f, 1e-3);
   // A frame long enough to close the whole gap lands on the object.
   camera.advanceCamera(0.0f, 0.5f);
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(80, 7));

   // Leaving the scene (as deletion does) unmounts where the camera is.
   object->dispose();
   EXPECT_FALSE(camera.getIsCameraMounted());
   EXPECT_EQ(camera.getMountObject(), nullptr);
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(80, 7));
   camera.advanceCamera(0.0f, 0.02f);
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(80, 7));
}

TEST_F(SceneFixture, K2DCameraMountLinkPointUses)
{
   contest::CapturedOutput out;
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph, 0, 0);
   object->setSize(Point2F(10, 10));
   object->updateSpatialConfig(true);
   TestCamera camera;
   camera.setArea(0, 0, 100, 75);

   // A link point made for the camera stays with its one use afterwards.
   camera.mount(object, k2dVector(0.5f, 0.5f), 0.0f, true);
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(2.5f, 2.5f));
   S32 id = camera.getMountNodeId();
   ASSERT_NE(object->findMountNode(id), nullptr);
   EXPECT_EQ(object->findMountNode(id)->useCount, 2u);
   camera.dismount();
   ASSERT_NE(object->findMountNode(id), nullptr);
   EXPECT_EQ(object->findMountNode(id)->useCount, 1u);
   EXPECT_EQ(object->mCameraWindow, nullptr);

   // An existing link point keeps its uses as they were.
   camera.mount(object, k2dVector(0.5f, 0.5f), 0.0f, false);
   EXPECT_EQ(object->findMountNode(id)->useCount, 2u);
   camera.dismount();
   EXPECT_EQ(object->findMountNode(id)->useCount, 1u);
   EXPECT_EQ(object->mMountNodes.size(), 1u);

   // Another object leaving does not unmount the camera.
   k2dSceneObject* other = makeObject(graph, 5, 5);
   camera.mount(object, k2dVector(0, 0), 0.0f, true);
   out.clear();
   camera.dismountMe(other);
   EXPECT_TRUE(out.saw("k2dSceneWindow::dismountMe() - Object is not mounted by the camera!"));
   EXPECT_TRUE(camera.getIsCameraMounted());
   // Mounting elsewhere lets go of the first object.
   camera.mount(other, k2dVector(0, 0), 0.0f, true);
   EXPECT_EQ(object->mCameraWindow, nullptr);
   EXPECT_EQ(other->mCameraWindow, &camera);
   EXPECT_EQ(camera.getCurrentCameraPosition(), Point2F(5, 5));
}
