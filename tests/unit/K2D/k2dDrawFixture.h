// A fixture for 2D objects drawn into a 64 x 64 offscreen GL context (SDL
// offscreen + Mesa) and read back from the back buffer: the object system,
// the texture manager and a resource manager over a temporary "game"
// folder, one scene graph without its tile map, and a view mapping world
// 0..64 onto the window with y running down.
#pragma once

#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace k2ddraw
{
   const int kSize = 64;

   struct Pixel
   {
      int r, g, b;
   };

   inline bool nearPixel(const Pixel& p, int r, int g, int b, int tolerance = 3)
   {
      return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
   }

   inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
   {
      return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
   }

   // Writes a PNG file and lets the resource manager (when there is one)
   // see it: it finds the files present when its paths are set.
   inline void writeModPng(const std::string& path, U32 w, U32 h, const std::function<ColorI(U32, U32)>& paint)
   {
      offscreen::writePng(path, w, h, paint);
      if (gResourceManager)
         gResourceManager->setModPaths("game");
   }

   // A distinct colour for each 32 x 32 cell.
   inline ColorI cellColour(U32 x, U32 y)
   {
      return ColorI(U8(40 * (x / 32) + 10), U8(60 * (y / 32) + 20), 200, 255);
   }

   // The pixel shown at view point (x, y) (world point (x, y) under the
   // fixture's own view).
   inline Pixel worldPixel(int x, int y)
   {
      GLubyte p[4] = {};
      glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      return {p[0], p[1], p[2]};
   }

   class DrawFixture : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
         Sim::startSim();
         GBitmap::registerResourceTypes();
         std::filesystem::create_directories("game");
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 0; $pref::K2D::warnSceneOccupancy = false;");
         graph = simtest::make<k2dSceneGraph>();
         ASSERT_TRUE(graph);
         if (k2dSceneObject* map = graph->firstObject())
            graph->removeFromScene(map);

         glViewport(0, 0, kSize, kSize);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(0, kSize, kSize, 0, -1, 1);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
      }
      void TearDown() override
      {
         if (!gl.ready())
            return;
         Sim::stopSim();
         TextureManager::preDestroy();
         TextureManager::destroy();
      }

      // Writes a PNG into the game folder and lets the resource manager see it.
      void writePng(const std::string& path, U32 w, U32 h, const std::function<ColorI(U32, U32)>& paint)
      {
         writeModPng(path, w, h, paint);
      }

      // Declares a datablock of a class from its field text.
      template <class T>
      T* declare(const char* className, const char* name, const std::string& fields)
      {
         std::string text = std::string("datablock ") + className + "(" + name + ") { " + fields + " };";
         Con::evalString(text.c_str());
         return dynamic_cast<T*>(Sim::lookupObject(name));
      }

      // A registered object of the class covering the whole view.
      template <class T>
      T* makeCovering(const char* name = nullptr)
      {
         T* object = simtest::make<T>(name);
         object->setSize(Point2F(kSize, kSize));
         object->setPosition(Point2F(kSize / 2, kSize / 2));
         graph->addToScene(object);
         object->updateSpatialConfig(true);
         object->mHasIntegrated = true;
         return object;
      }

      void draw()
      {
         glClearColor(0, 0, 0, 1);
         glClear(GL_COLOR_BUFFER_BIT);
         graph->drawScene(RectF(0, 0, kSize, kSize), 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
         glFinish();
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kSize, kSize};
      simtest::ScopedResourceManager resources;
      k2dSceneGraph* graph = nullptr;
   };
}
