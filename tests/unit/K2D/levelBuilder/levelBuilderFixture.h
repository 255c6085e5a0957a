// A level-builder screen on a real GL context (SDL's offscreen driver): a
// canvas holding one level-builder window on a scene graph, a scene edit,
// and a probe tool whose event handlers hand each event to script methods
// declared for the tool's name, as an editor script would write them.
#pragma once

#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/sceneCanvasTest.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "util/undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A tool whose mouse handlers call the script method "onToolEvent" on
// itself with the event's code, world point, normalised world drag
// rectangle, canvas drag rectangle, picked object ids and ids in the drag
// rectangle; the script's result says whether it handled the event. Each
// event is also kept for the test.
class LbProbeTool : public LevelBuilderBaseEditTool
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   DECLARE_CONOBJECT(LbProbeTool);

   bool onMouseDown(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onMouseUp(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onMouseDragged(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onMouseMove(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onRightMouseDown(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onRightMouseUp(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onRightMouseDragged(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onMiddleMouseDown(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool onMouseWheelUp(LevelBuilderSceneWindow* w, const EditorEvent& e) override { return report(w, e); }
   bool activateTool(LevelBuilderSceneWindow* window) override
   {
      activations++;
      return refuseActivation ? false : Parent::activateTool(window);
   }
   void deactivateTool() override
   {
      deactivations++;
      Parent::deactivateTool();
   }
   bool onAcquire(k2dSceneObject* object) override
   {
      acquires++;
      return refuseAcquire ? false : Parent::onAcquire(object);
   }
   void onRelinquish(k2dSceneObject* object) override
   {
      relinquished.push_back(object ? object->getId() : 0);
   }
   bool ownsUndoManager() override { return ownHistory; }
   bool undoOwn() override
   {
      if (!ownHistory)
         return false;
      getUndoManager()->undo();
      return true;
   }
   void drawToolOverlay(LevelBuilderSceneWindow* window) override
   {
      overlays++;
      if (handleRect.extent.x > 0.0f)
         drawSizingHandles(window, handleRect);
   }

   std::vector<EditorEvent> events;
   std::vector<SimId> relinquished;
   int activations = 0;
   int deactivations = 0;
   int acquires = 0;
   int overlays = 0;
   bool refuseActivation = false;
   bool refuseAcquire = false;
   bool ownHistory = false;
   RectF handleRect = RectF(0, 0, 0, 0);

private:
   static std::string ids(const std::vector<SimObjectPtr<k2dSceneObject>>& list)
   {
      std::string text;
      for (const SimObjectPtr<k2dSceneObject>& o : list)
         text += (text.empty() ? "" : ",") + std::string(o ? o->getIdString() : "deleted");
      return text;
   }
   bool report(LevelBuilderSceneWindow* window, const EditorEvent& e)
   {
      (void)window;
      events.push_back(e);
      char code[16], world[64], rect[96], canvasRect[64];
      snprintf(code, sizeof(code), "%d", e.code);
      snprintf(world, sizeof(world), "%g %g", e.worldPoint.x, e.worldPoint.y);
      snprintf(rect, sizeof(rect), "%g %g %g %g", e.dragRectWorld.point.x, e.dragRectWorld.point.y,
               e.dragRectWorld.extent.x, e.dragRectWorld.extent.y);
      snprintf(canvasRect, sizeof(canvasRect), "%d %d %d %d", e.dragRect.point.x, e.dragRect.point.y,
               e.dragRect.extent.x, e.dragRect.extent.y);
      const std::string picked = ids(e.pickedObjects), inRect = ids(e.objectsInDragRect);
      const char* result = Con::executeArgs(this, 7, "onToolEvent", code, world, e.dragging ? rect : "", canvasRect,
                                            picked.c_str(), inRect.c_str());
      return result && result[0] == '1';
   }
};

namespace lbtest
{
   const int kCanvasWidth = 320, kCanvasHeight = 240;

   // The canvas pixel (x, y), y running down.
   inline ColorI canvasPixel(S32 x, S32 y) { return offscreen::pixelAt(x, y, kCanvasHeight); }

   using contest::eval;

   class LevelBuilderTest : public scenetest::SceneCanvasTest
   {
   protected:
      // Window: canvas (10, 20), 200 x 150 pixels; its camera shows world
      // (0, 0)-(100, 75), so one world unit is two pixels.
      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         startObjects(false);
         ASSERT_NO_FATAL_FAILURE(startScene("LbScene", "canKeyFocus = true; "));
         window = new LevelBuilderSceneWindow();
         ASSERT_NO_FATAL_FAILURE(placeWindow(window, "LbWindow", 10, 20, 200, 150));
         window->setCurrentCameraArea(RectF(0, 0, 100, 75));

         edit = new LevelBuilderSceneEdit();
         ASSERT_TRUE(edit->addToSim("LbEdit"));
         Sim::rootGroup()->addObject(edit);
         window->setSceneEdit(edit);

         tool = new LbProbeTool();
         ASSERT_TRUE(tool->addToSim("LbProbe"));
         Sim::rootGroup()->addObject(tool);
      }
      void TearDown() override
      {
         for (auto p = callbackPackages.rbegin(); p != callbackPackages.rend(); ++p)
            Con::evalString(("deactivatePackage(" + *p + ");").c_str());
         stopScene();
      }

      // Script callbacks raised on the scene edit and its history are methods
      // of their classes: a test declares its own in a package of its own
      // (packages keep what they were given) that is active while it runs.
      void classCallbacks(const std::string& package, const std::string& functions)
      {
         callbackPackages.push_back(package);
         Con::evalString(("package " + package + " {" + functions + "}; activatePackage(" + package + ");").c_str());
      }
      std::vector<std::string> callbackPackages;

      // A registered object in the scene with its box from (x0, y0) to (x1, y1).
      k2dSceneObject* box(const char* name, F32 x0, F32 y0, F32 x1, F32 y1)
      {
         k2dSceneObject* o = new k2dSceneObject();
         EXPECT_TRUE(o->addToSim(name));
         graph->addToScene(o);
         o->setPosition(Point2F((x0 + x1) * 0.5f, (y0 + y1) * 0.5f));
         o->setSize(Point2F(x1 - x0, y1 - y0));
         o->updateSpatialConfig(true);
         return o;
      }
      // The canvas point of a world point.
      static Point2I at(F32 x, F32 y) { return Point2I(10 + S32(x * 2), 20 + S32(y * 2)); }

      void button(U16 code, U8 action, U8 modifiers = 0)
      {
         if (action == SI_MAKE)
            Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = code;
         e.modifiers = modifiers;
         e.action = action;
         canvas->dispatchInputEvent(&e);
      }
      void moveTo(const Point2I& p)
      {
         MouseMoveEventData m;
         m.x = p.x;
         m.y = p.y;
         m.modifiers = 0;
         canvas->dispatchMouseMove(&m);
      }
      // A left-button drag from one world point to another, in steps.
      void drag(F32 x0, F32 y0, F32 x1, F32 y1, int steps = 3, U16 code = KEY_BUTTON0)
      {
         moveTo(at(x0, y0));
         button(code, SI_MAKE);
         for (int i = 1; i <= steps; i++)
            moveTo(at(x0 + (x1 - x0) * F32(i) / F32(steps), y0 + (y1 - y0) * F32(i) / F32(steps)));
         button(code, SI_BREAK);
      }
      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         canvas->drawFrame(false, false);
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kCanvasWidth, kCanvasHeight};
      LevelBuilderSceneWindow* window = nullptr;
      LevelBuilderSceneEdit* edit = nullptr;
      LbProbeTool* tool = nullptr;
   };
}
