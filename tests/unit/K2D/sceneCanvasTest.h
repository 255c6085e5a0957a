// A scene shown on a real canvas, offscreen: the object system with
// textures, a resource manager, the "game" folder as mod path, a canvas whose
// content is a plain control, a scene graph in the root group and a scene
// window on the content. Fixtures derive from it and add their own window
// class, media and objects.
#pragma once

#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneWindow.h"
#include "console/console.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"

#include <gtest/gtest.h>

#include <string>

namespace scenetest
{
   class SceneCanvasTest : public ::testing::Test
   {
   protected:
      // The object system and textures, and a resource manager that knows
      // fonts (and bitmaps when asked); "game/cache/" exists afterwards.
      // Media a fixture writes for the mod path goes in after this.
      void startObjects(bool bitmaps)
      {
         Sim::startSim();
         Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
         offscreen::startTextures();
         resources = new simtest::ScopedResourceManager;
         if (bitmaps)
            GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         Platform::makeDirectories("game/cache/");
      }

      // "game" as the mod path with its font cache, GuiDefaultProfile (modal,
      // plus profileFields), the canvas with a plain content control, and a
      // scene graph named graphName in the root group, as a script's scene
      // is, so that stopping the object system frees it (and takes it out of
      // the scene ticker). The graph's default tile map is taken out.
      void startScene(const char* graphName, const std::string& profileFields = "")
      {
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::writeVariable("$GUI::fontCacheDirectory", "game/cache");
         Con::evalString(("new GuiControlProfile(GuiDefaultProfile) { modal = true; " + profileFields + "};").c_str());
         canvas = new GuiCanvas();
         ASSERT_TRUE(canvas->addToSim("Canvas"));
         gCanvas = canvas;
         content = new GuiControl();
         content->mProfile = defaultProfile();
         ASSERT_TRUE(content->addToSim());
         canvas->setContent(content);
         canvas->setCursorShown(false);

         graph = new k2dSceneGraph();
         ASSERT_TRUE(graph->addToSim(graphName));
         Sim::rootGroup()->addObject(graph);
         if (k2dSceneObject* map = graph->firstObject())
            graph->removeFromScene(map);
      }

      // Puts a scene window the fixture made on the content, at (x, y) with
      // the size w x h, registered as name and showing the graph.
      void placeWindow(k2dSceneWindow* window, const char* name, S32 x, S32 y, S32 w, S32 h)
      {
         window->mPosition.set(x, y);
         window->mExtent.set(w, h);
         window->mProfile = defaultProfile();
         ASSERT_TRUE(window->addToSim(name));
         content->addObject(window);
         window->setSceneGraph(graph);
      }

      void stopScene()
      {
         offscreen::disposeCanvas();
         if (Sim::isStarted())
            Sim::stopSim();
         delete resources;
         resources = nullptr;
         offscreen::stopTextures();
      }

      static GuiControlProfile* defaultProfile()
      {
         return dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
      }

      simtest::ScopedResourceManager* resources = nullptr;
      GuiCanvas* canvas = nullptr;
      GuiControl* content = nullptr;
      k2dSceneGraph* graph = nullptr;
   };
}
