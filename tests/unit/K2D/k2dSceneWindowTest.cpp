// The scene window on a real GL context (SDL's offscreen driver with Mesa),
// read back from the back buffer: the projection of the camera's view onto
// the window, the debug banner, moves on the scene's clock, mouse callbacks
// from injected input, and the script interface.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/sceneCanvasTest.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneWindow.h"
#include "console/console.h"
#include "console/consoleObject.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>

// A scene object drawn as a filled red box over its world box; it records
// the projection it was drawn through.
class k2dTestRedBox : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   DECLARE_CONOBJECT(k2dTestRedBox);
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override
   {
      (void)viewPort;
      (void)viewIntersection;
      glGetDoublev(GL_PROJECTION_MATRIX, projection);
      draws++;
      const RectF& box = getWorldBoundingRect();
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
      glBegin(GL_QUADS);
      glVertex2f(box.point.x, box.point.y);
      glVertex2f(box.point.x + box.extent.x, box.point.y);
      glVertex2f(box.point.x + box.extent.x, box.point.y + box.extent.y);
      glVertex2f(box.point.x, box.point.y + box.extent.y);
      glEnd();
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   }
   GLdouble projection[16] = {};
   int draws = 0;
};
IMPLEMENT_CONOBJECT(k2dTestRedBox);

namespace
{
   const int kSceneWinW = 320, kSceneWinH = 240;

   ColorI sceneWinPixel(S32 x, S32 y) { return offscreen::pixelAt(x, y, kSceneWinH); }

   bool isBoxRed(const ColorI& c)
   {
      return c.red > 240 && c.green < 16 && c.blue < 16;
   }

   // The column-major matrix of glOrtho (l, r, b, t, n, f).
   void expectOrtho(const GLdouble* m, double l, double r, double b, double t, double n, double f)
   {
      const double expected[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
                                   -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
      for (int i = 0; i < 16; i++)
         EXPECT_NEAR(m[i], expected[i], 1e-6) << "element " << i;
   }

   class SceneWindowTest : public scenetest::SceneCanvasTest
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         startObjects(false);
         ASSERT_NO_FATAL_FAILURE(startScene("TestScene"));
         window = new k2dSceneWindow();
         ASSERT_NO_FATAL_FAILURE(placeWindow(window, "TestWindow", 10, 20, 200, 150));
      }
      void TearDown() override { stopScene(); }

      k2dTestRedBox* redBox(F32 x0, F32 y0, F32 x1, F32 y1)
      {
         k2dTestRedBox* box = new k2dTestRedBox();
         EXPECT_TRUE(box->addToSim());
         graph->addToScene(box);
         box->setPosition(Point2F((x0 + x1) * 0.5f, (y0 + y1) * 0.5f));
         box->setSize(Point2F(x1 - x0, y1 - y0));
         box->updateSpatialConfig(true);
         return box;
      }
      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }
      void press(U8 modifiers, U8 action = SI_MAKE)
      {
         // Presses a second apart: each is a single click.
         if (action == SI_MAKE)
            Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = action;
         canvas->dispatchInputEvent(&e);
      }
      void moveTo(S32 x, S32 y, U8 modifiers = 0)
      {
         MouseMoveEventData m;
         m.x = x;
         m.y = y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kSceneWinW, kSceneWinH};
      k2dSceneWindow* window = nullptr;
   };
}

TEST_F(SceneWindowTest, ViewIsProjectedOntoTheWindow)
{
   // A fresh window looks at (-50, -37.5, 100, 75) from (0, 0).
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(-50, -37.5f, 100, 75));
   EXPECT_EQ(window->getCurrentCameraPosition(), Point2F(0, 0));

   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   k2dTestRedBox* box = redBox(0, -10, 50, 85);
   // Objects are drawn once they have been through an update.
   graph->processFrame(0.01f);
   frame();

   // Window pixels 0..99 (canvas x 10..109) are red, the rest of the window
   // and everything outside it are not.
   for (S32 y : {20, 90, 169})
   {
      EXPECT_FALSE(isBoxRed(sceneWinPixel(9, y))) << y;
      EXPECT_TRUE(isBoxRed(sceneWinPixel(10, y))) << y << ": " << offscreen::rgbText(sceneWinPixel(10, y));
      EXPECT_TRUE(isBoxRed(sceneWinPixel(109, y))) << y << ": " << offscreen::rgbText(sceneWinPixel(109, y));
      EXPECT_FALSE(isBoxRed(sceneWinPixel(110, y))) << y << ": " << offscreen::rgbText(sceneWinPixel(110, y));
      EXPECT_FALSE(isBoxRed(sceneWinPixel(209, y))) << y;
   }
   EXPECT_FALSE(isBoxRed(sceneWinPixel(50, 19)));
   EXPECT_FALSE(isBoxRed(sceneWinPixel(50, 170)));
   ASSERT_GT(box->draws, 0);
   expectOrtho(box->projection, 0, 100, 75, 0, 0, 32);
   EXPECT_EQ(window->getLastRenderOffset(), Point2I(10, 20));
   EXPECT_EQ(graph->getRenderWindow(), nullptr);

   // Redrawing the right half alone maps just that half of the view.
   window->onRender(Point2I(10, 20), RectI(110, 20, 100, 150));
   expectOrtho(box->projection, 50, 100, 75, 0, 0, 32);

   // Render masks: layer 0 is not in mask 2, and group mask 0 draws nothing.
   const int before = box->draws;
   window->setRenderLayerMask(2);
   frame();
   EXPECT_EQ(box->draws, before);
   EXPECT_FALSE(isBoxRed(sceneWinPixel(50, 90)));
   window->setRenderLayerMask(1);
   window->setRenderGroupMask(0);
   frame();
   EXPECT_EQ(box->draws, before);
   window->setRenderGroupMask(0xffffffffu);

   // Without a scene graph nothing is drawn, not even the children.
   window->resetSceneGraph();
   frame();
   EXPECT_EQ(box->draws, before);
   EXPECT_FALSE(isBoxRed(sceneWinPixel(50, 90)));
}

TEST_F(SceneWindowTest, DebugBannerCoversTheTopOfTheWindow)
{
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   frame();
   EXPECT_EQ(sceneWinPixel(200, 25), ColorI(0, 0, 0, 255));

   graph->setDebugMask(1);
   frame();
   ASSERT_NE(window->getDebugFont(), nullptr);
   const S32 h = window->getDebugFont()->getHeight();
   ASSERT_GT(h, 0);
   const S32 bottom = 20 + 8 * h + 16;   // variable steps: 8 lines
   EXPECT_EQ(window->getBannerHeight(), 8 * h + 16);
   // Half-transparent blue over black, across the full width; the padding
   // below the last line holds no text.
   for (S32 x : {10, 120, 209})
   {
      const ColorI c = sceneWinPixel(x, bottom - 1);
      EXPECT_LE(c.red, 2) << x << ": " << offscreen::rgbText(c);
      EXPECT_NEAR(c.blue, 128, 2) << x << ": " << offscreen::rgbText(c);
      EXPECT_EQ(sceneWinPixel(x, bottom), ColorI(0, 0, 0, 255)) << x;
   }
   EXPECT_EQ(sceneWinPixel(9, bottom - 1), ColorI(0, 0, 0, 255));

   // Fixed steps add two lines.
   graph->setPhysicsFPSActive(true);
   EXPECT_EQ(window->getBannerHeight(), 10 * h + 16);
   frame();
   EXPECT_NEAR(sceneWinPixel(120, 20 + 10 * h + 15).blue, 128, 2);
}

TEST_F(SceneWindowTest, MovesFollowTheSceneClockAndShakeRealTime)
{
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   window->setCameraInterpolationMode(k2dSceneCamera::Linear);
   window->setTargetCameraArea(RectF(100, 0, 100, 75));
   window->startCameraMove(2.0f);
   window->startCameraShake(10.0f, 0.5f);

   graph->processFrame(0.5f);
   frame();
   EXPECT_NEAR(window->getCurrentCamera().areaX, 25.0f, 1e-3);

   // Paused: the move stands, the shake still counts down in real time.
   graph->setScenePause(true);
   for (int i = 0; i < 3; i++)
   {
      graph->processFrame(0.5f);
      Platform::advanceFrameClock(500);
      frame();
   }
   EXPECT_NEAR(window->getCurrentCamera().areaX, 25.0f, 1e-3);
   EXPECT_FALSE(window->getIsCameraShaking());

   graph->setScenePause(false);
   for (int i = 0; i < 2; i++)
   {
      graph->processFrame(0.5f);
      frame();
   }
   EXPECT_TRUE(window->getIsCameraMoving());
   graph->processFrame(0.5f);
   frame();
   EXPECT_FALSE(window->getIsCameraMoving());
   EXPECT_EQ(window->getCurrentCamera().areaX, 100.0f);
}

TEST_F(SceneWindowTest, ClicksReachTheWindowThenEachPickedObject)
{
   Con::evalString("$log = \"\";"
                   "function TestWindow::onMouseDown(%this, %mod, %pos, %clicks)"
                   "{ $log = $log @ \"window \" @ %mod @ \" \" @ %pos @ \" \" @ %clicks @ \";\"; }"
                   "function TestWindow::onMouseEnter(%this, %mod, %pos, %clicks) { $log = $log @ \"enter;\"; }"
                   "function PickA::onMouseDown(%this, %mod, %pos, %clicks)"
                   "{ $log = $log @ \"A \" @ %mod @ \" \" @ %pos @ \" \" @ %clicks @ \";\"; }"
                   "function PickB::onMouseDown(%this, %mod, %pos, %clicks) { $log = $log @ \"B;\"; }"
                   "function PickC::onMouseDown(%this, %mod, %pos, %clicks) { $log = $log @ \"C;\"; }"
                   // (script functions last the whole process: another test's
                   // logging release callback is silenced)
                   "function TestWindow::onMouseUp(%this, %mod, %pos, %clicks) {}");
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));
   k2dSceneObject* a = new k2dSceneObject();
   k2dSceneObject* b = new k2dSceneObject();
   k2dSceneObject* c = new k2dSceneObject();
   ASSERT_TRUE(a->addToSim("PickA"));
   ASSERT_TRUE(b->addToSim("PickB"));
   ASSERT_TRUE(c->addToSim("PickC"));
   for (k2dSceneObject* o : {a, b, c})
   {
      graph->addToScene(o);
      o->setPosition(Point2F(25, 25));
      o->setSize(Point2F(20, 20));
      o->updateSpatialConfig(true);
   }
   a->setLayer(3);
   b->setLayer(1);
   a->setUseMouseEvents(true);
   b->setUseMouseEvents(true);   // c does not use mouse events
   window->setUseObjectMouseEvents(true);

   // Window point (50, 50) is world (25, 25): canvas (60, 70).
   moveTo(60, 70);
   EXPECT_EQ(Con::readVariable("$log"), std::string("enter;"));
   Con::writeVariable("$log", "");
   press(SI_LSHIFT | SI_LCTRL);
   press(SI_LSHIFT | SI_LCTRL, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$log"), std::string("window 5 25.000000 25.000000 1;B;A 5 25.000000 25.000000 1;"));

   // The group filter 0 picks nothing; the window still hears the click.
   Con::writeVariable("$log", "");
   window->setObjectMouseEventGroupFilter(0);
   press(0);
   press(0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$log"), std::string("window 0 25.000000 25.000000 1;"));

   // Invisible objects are picked only when asked.
   window->setObjectMouseEventGroupFilter(0xffffffffu);
   window->setUseWindowMouseEvents(false);
   a->setVisible(false);
   Con::writeVariable("$log", "");
   press(0);
   press(0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$log"), std::string("B;"));
   window->setObjectMouseEventInvisibleFilter(true);
   Con::writeVariable("$log", "");
   press(0);
   press(0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$log"), std::string("B;A 0 25.000000 25.000000 1;"));

   // Without a scene the window callback carries the window point.
   window->setUseWindowMouseEvents(true);
   window->resetSceneGraph();
   Con::writeVariable("$log", "");
   press(SI_RALT);
   press(SI_RALT, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$log"), std::string("window 32 50.000000 50.000000 1;"));
}

TEST_F(SceneWindowTest, ScriptInterface)
{
   contest::CapturedOutput out;
   auto eval = [](const std::string& code) { return std::string(Con::evalString(code.c_str())); };

   EXPECT_EQ(eval("return TestWindow.getSceneGraph();"), std::to_string(graph->getId()));
   eval("TestWindow.setCurrentCameraArea(\"0 0 99 74\");");
   EXPECT_EQ(eval("return TestWindow.getCurrentCameraArea();"), "0.000000 0.000000 99.000000 74.000000");
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(0, 0, 100, 75));
   eval("TestWindow.setCurrentCameraArea(\"100 100\", \"0 0\");");
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(0, 0, 101, 101));
   eval("TestWindow.setCurrentCameraArea(0, 0, 99, 74);");
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(0, 0, 100, 75));

   // Positions: a missing size keeps the current camera's.
   eval("TestWindow.setCurrentCameraPosition(\"10 20\");");
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(-40, -17.5f, 100, 75));
   EXPECT_EQ(eval("return TestWindow.getCurrentCameraPosition();"), "10.000000 20.000000");
   eval("TestWindow.setTargetCameraPosition(\"0 0\", \"10 10\");");
   eval("TestWindow.setTargetCameraPosition(\"5 5\");");
   EXPECT_EQ(window->getTargetCamera().area(), RectF(-45, -32.5f, 100, 75));
   eval("TestWindow.setCurrentCameraPosition(1, 2, 30, 40);");
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(-14, -18, 30, 40));
   out.clear();
   eval("TestWindow.setCurrentCameraPosition(1, 2, 3);");
   EXPECT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(-14, -18, 30, 40));

   // Points: a two-unit first argument with a second is a wrong form.
   eval("TestWindow.setCurrentCameraArea(0, 0, 199, 149);");
   out.clear();
   EXPECT_EQ(eval("return TestWindow.getWorldPoint(\"1 2\", 3);"), "");
   EXPECT_TRUE(out.saw("k2dSceneWindow::getWorldPoint() - Invalid number of parameters!"));
   EXPECT_EQ(eval("return TestWindow.getWorldPoint(50, 20);"), "50.000000 20.000000");
   EXPECT_EQ(eval("return TestWindow.getWindowPoint(\"50 20\");"), "50.000000 20.000000");
   EXPECT_EQ(eval("return TestWindow.getCanvasPoint(5, 6);"), "15 26");
   EXPECT_EQ(eval("return TestWindow.getIsWindowPoint(199.5, 0);"), "1");
   EXPECT_EQ(eval("return TestWindow.getIsWindowPoint(200, 0);"), "0");

   // Bit lists.
   out.clear();
   eval("TestWindow.setRenderLayers(\"0 1 40\");");
   EXPECT_EQ(window->getRenderLayerMask(), 3u);
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, "k2dSceneWindow::setRenderLayers() - Invalid layer specified (40); skipped!");
   eval("TestWindow.setRenderGroups(2, 5, -1);");
   EXPECT_EQ(window->getRenderGroupMask(), (1u << 2) | (1u << 5));
   out.clear();
   eval("TestWindow.setRenderGroups(\"\");");
   EXPECT_TRUE(out.saw("k2dSceneWindow::setRenderGroups() - Invalid number of parameters!"));
   EXPECT_EQ(window->getRenderGroupMask(), (1u << 2) | (1u << 5));
   eval("TestWindow.setRenderMasks(5);");
   EXPECT_EQ(window->getRenderLayerMask(), 5u);
   EXPECT_EQ(window->getRenderGroupMask(), (1u << 2) | (1u << 5));
   eval("TestWindow.setRenderMasks(-1, -1);");
   EXPECT_EQ(eval("return TestWindow.getRenderLayerMask();"), "-1");

   // Interpolation, moves, and the modifier globals.
   eval("TestWindow.setCameraInterpolationMode(linear);");
   EXPECT_EQ(window->getCameraInterpolationMode(), k2dSceneCamera::Linear);
   eval("TestWindow.setCameraInterpolationMode(wobbly);");
   EXPECT_EQ(window->getCameraInterpolationMode(), k2dSceneCamera::Sigmoid);
   eval("TestWindow.setTargetCameraArea(\"10 10\", \"20 20\");");
   eval("TestWindow.startCameraMove(0);");
   EXPECT_EQ(eval("return TestWindow.getIsCameraMoving();"), "0");
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(10, 10, 11, 11));
   EXPECT_EQ(eval("return $EventModifier::CTRL SPC $EventModifier::ALT SPC $EventModifier::RSHIFT;"), "12 48 2");

   // Mounting: an offset of two units, a force and no jump.
   k2dSceneObject* target = new k2dSceneObject();
   ASSERT_TRUE(target->addToSim("MountTarget"));
   graph->addToScene(target);
   target->setPosition(Point2F(300, 300));
   target->setSize(Point2F(10, 10));
   target->updateSpatialConfig(true);
   eval("TestWindow.mount(MountTarget, \"2 3\", 10, false);");
   EXPECT_EQ(eval("return TestWindow.getIsCameraMounted();"), "1");
   EXPECT_EQ(window->getMountForce(), 10.0f);
   EXPECT_EQ(target->findMountNode(window->getMountNodeId())->localOffset, Point2F(2, 3));
   EXPECT_EQ(window->getCurrentCamera().area(), RectF(10, 10, 11, 11));
   // The offset as two numbers; at most a force and the jump flag follow it.
   eval("TestWindow.mount(MountTarget, 4, 5, 20);");
   EXPECT_EQ(window->getMountForce(), 20.0f);
   EXPECT_EQ(target->findMountNode(window->getMountNodeId())->localOffset, Point2F(4, 5));
   out.clear();
   eval("TestWindow.mount(MountTarget, \"2 3\", 10, false, 1);");
   EXPECT_TRUE(out.saw("k2dSceneWindow::mount() - Invalid number of parameters!"));
   EXPECT_EQ(window->getMountForce(), 20.0f);
   out.clear();
   eval("TestWindow.mount(NoSuchObject);");
   EXPECT_TRUE(out.saw("k2dSceneWindow::mount() - Couldn't find/Invalid object 'NoSuchObject'."));
   eval("TestWindow.dismount();");
   EXPECT_FALSE(window->getIsCameraMounted());

   // The banner font and colours.
   out.clear();
   eval("TestWindow.setDebugBanner(\"Arial\", 14, \"1 0 0\", \"0 1 0 0.5\");");
   EXPECT_TRUE(out.messages().empty());
   EXPECT_EQ(window->getBannerTextColour(), ColorF(1, 0, 0, 1));
   EXPECT_EQ(window->getBannerBackgroundColour(), ColorF(0, 1, 0, 0.5f));
   eval("TestWindow.setDebugBanner(\"Arial\", 14, 0, 0, 1, 0.5, 1, 1, 0, 0.25);");
   EXPECT_EQ(window->getBannerTextColour(), ColorF(0, 0, 1, 0.5f));
   EXPECT_EQ(window->getBannerBackgroundColour(), ColorF(1, 1, 0, 0.25f));
   eval("TestWindow.setDebugBanner(\"Arial\", 14);");
   EXPECT_EQ(window->getBannerTextColour(), ColorF(0, 0, 0, 1));
   EXPECT_EQ(window->getBannerBackgroundColour(), ColorF(0.5f, 0.5f, 0.5f, 0.2f));
   out.clear();
   eval("TestWindow.setDebugBanner(\"Arial\", 14, \"1 0 0\");");
   EXPECT_TRUE(out.saw("k2dSceneWindow::setDebugBanner() - Invalid debug banner colour specified; Must be at "
                       "least three elements! (1 0 0)"));

   // Scene attachment by name; no argument detaches.
   out.clear();
   eval("TestWindow.setSceneGraph(NoSuchScene);");
   EXPECT_TRUE(out.saw("k2dSceneWindow::setSceneGraph() - Couldn't find object 'NoSuchScene'."));
   EXPECT_EQ(window->getSceneGraph(), graph);
   eval("TestWindow.setSceneGraph();");
   EXPECT_EQ(eval("return TestWindow.getSceneGraph();"), "");
   EXPECT_FALSE(graph->getSceneWindows().isMember(window));
   eval("TestWindow.setSceneGraph(TestScene);");
   EXPECT_TRUE(graph->getSceneWindows().isMember(window));

   // Deleting the scene leaves the window without one.
   graph->dispose();
   EXPECT_EQ(window->getSceneGraph(), nullptr);
}

TEST_F(SceneWindowTest, MouseLockCursorAndExtentCallback)
{
   contest::CapturedOutput out;
   // Script functions outlive a test: the other handlers are quiet here.
   Con::evalString("$log = \"\";"
                   "function TestWindow::onMouseDown(%this, %mod, %pos, %clicks) {}"
                   "function TestWindow::onMouseEnter(%this, %mod, %pos, %clicks) {}"
                   "function TestWindow::onMouseUp(%this, %mod, %pos, %clicks) { $log = $log @ \"up \" @ %pos @ \";\"; }"
                   "function TestWindow::onExtentChange(%this, %text) { $log = $log @ \"extent \" @ %text @ \";\"; }");
   window->setCurrentCameraArea(RectF(0, 0, 100, 75));

   // With the lock a press captures the mouse, so the release reaches the
   // window outside it; the release frees it.
   window->setLockMouse(true);
   moveTo(60, 70);
   press(0);
   EXPECT_TRUE(window->hasMouseCapture());
   moveTo(300, 200);
   press(0, SI_BREAK);
   EXPECT_FALSE(window->hasMouseCapture());
   EXPECT_EQ(Con::readVariable("$log"), std::string("up 145.000000 90.000000;"));

   // The cursor placed on a world point and read back.
   Con::evalString("TestWindow.setMousePosition(\"25 25\");");
   EXPECT_EQ(canvas->getCursorPos(), Point2I(60, 70));
   EXPECT_EQ(std::string(Con::evalString("return TestWindow.getMousePosition();")), "25.000000 25.000000");
   window->resetSceneGraph();
   out.clear();
   Con::evalString("TestWindow.setMousePosition(0, 0);");
   EXPECT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(canvas->getCursorPos(), Point2I(60, 70));
   // Without a scene the position is the window point.
   EXPECT_EQ(std::string(Con::evalString("return TestWindow.getMousePosition();")), "50.000000 50.000000");

   // A resize marks the view for recomputing and tells the script.
   Con::writeVariable("$log", "");
   window->resize(Point2I(10, 20), Point2I(100, 150));
   EXPECT_EQ(Con::readVariable("$log"), std::string("extent 10 20 100 150;"));
   EXPECT_TRUE(window->getViewDirty());
   EXPECT_EQ(std::string(Con::evalString("return TestWindow.getWindowExtents();")), "10 20 100 150");
}
