// Helpers of the 2D scene tests: a fixture with the object system running,
// registered scene graphs and objects, and time events through the game.
#pragma once

#include "../console/simTestUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "core/iTickable.h"

#include <gtest/gtest.h>

namespace k2dtest
{
   class SceneFixture : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
      }

      // A registered scene graph in the root group.
      k2dSceneGraph* makeGraph(const char* name = nullptr) { return simtest::make<k2dSceneGraph>(name); }

      // A registered scene graph without its global tile map in the scene,
      // for tests that count what the bins hold.
      k2dSceneGraph* makeBareGraph()
      {
         k2dSceneGraph* graph = makeGraph();
         if (k2dSceneObject* map = graph->firstObject())
            graph->removeFromScene(map);
         return graph;
      }

      // A registered object added to the graph.
      template <class T = k2dSceneObject>
      T* makeObject(k2dSceneGraph* graph, F32 x = 0.0f, F32 y = 0.0f, const char* name = nullptr)
      {
         T* object = simtest::make<T>(name);
         object->setPosition(Point2F(x, y));
         if (graph)
            graph->addToScene(object);
         object->updateSpatialConfig(true);
         return object;
      }
   };
}
