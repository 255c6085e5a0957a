// Scene files over any bytes, read the ways a game reads them: loaded by
// name into a registered graph with loadScene, and by name as an object's
// copy with loadCopy (objects made, mounted and deleted again).
#include "fuzzHarness.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"

namespace
{
   k2dSceneGraph* sceneFileGraph()
   {
      static k2dSceneGraph* graph = nullptr;
      return fuzz::sceneGraph(graph);
   }

   k2dSceneObject* addObject(k2dSceneGraph* graph, k2dSceneObject* object, F32 x, F32 y)
   {
      if (!object->addToSim())
         return nullptr;
      graph->addToScene(object);
      object->setPosition(Point2F(x, y));
      object->updateSpatialConfig(true);
      return object;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = sceneFileGraph();
   if (!graph)
      return 0;
   // Read once as a scene (loadScene reads the graph's stream from the file
   // as the game does: reading the bytes from memory as well would only
   // repeat it), then once as an object's copy; one frame each.
   fuzz::writeFile("in.scn", data, size);
   graph->loadScene("in.scn");
   graph->processFrame(0.02f);
   graph->clearScene(true);
   graph->processSafeDeletes(true);

   if (k2dSceneObject* object = addObject(graph, V_NEW k2dSceneObject, 0, 0))
      object->loadCopy("in.scn");
   gResourceManager->forget("in.scn");
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = sceneFileGraph();
   if (!graph)
      return;
   graph->clearScene(true);
   k2dSceneObject* parent = addObject(graph, V_NEW k2dSceneObject, 1, 2);
   k2dSceneObject* child = addObject(graph, V_NEW k2dSceneObject, 3, 2);
   k2dSceneObject* mapObject = addObject(graph, V_NEW k2dTileMap, -4, 0);
   if (parent && child)
   {
      child->mount(parent, k2dVector(0.5f, 0), 2, true, false, false, true);
      parent->getPhysics().setCollisionPolyPrimitive(5);
      parent->getPhysics().setLinearVelocity(k2dVector(4, 1));
   }
   if (graph->saveScene("seed/mounted.scn"))
      seeds.add("mounted.scn", fuzz::readFile("seed/mounted.scn"));
   // A map of two layers with active tiles and a shaped collision, between
   // other objects: the sequences of objects and of layers.
   if (k2dTileMap* map = dynamic_cast<k2dTileMap*>(mapObject))
   {
      const k2dVector ramp[3] = {k2dVector(-1, 1), k2dVector(1, 1), k2dVector(1, -1)};
      for (U32 i = 0; i < 2; i++)
         if (k2dTileLayer* layer =
                dynamic_cast<k2dTileLayer*>(Sim::findObject(SimId(map->createTileLayer(3, 2, 8.0f + F32(i), 8)))))
         {
            layer->setActiveTile(i, 1, "k2dTestTile", "");
            layer->setTileCollisionActive(i, 1, true);
            layer->setTileCollisionPolyCustom(i, 1, 3, ramp);
         }
      if (graph->saveScene("seed/layers.scn"))
         seeds.add("layers.scn", fuzz::readFile("seed/layers.scn"));
   }
   graph->clearScene(true);
   graph->processSafeDeletes(true);
   if (graph->saveScene("seed/empty.scn"))
      seeds.add("empty.scn", fuzz::readFile("seed/empty.scn"));
   // An object's copy, as saveCopy writes it.
   if (k2dSceneObject* object = addObject(graph, V_NEW k2dSceneObject, 5, -3))
   {
      object->getPhysics().setLinearVelocity(k2dVector(-1, 2));
      if (object->saveCopy("seed/copy.obj"))
         seeds.add("copy.obj", fuzz::readFile("seed/copy.obj"));
   }
   graph->clearScene(true);
   graph->processSafeDeletes(true);
   fuzz::ScratchDir::get().clear();
}
