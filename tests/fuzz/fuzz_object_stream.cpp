// 2D object streams over any bytes: the scene object's part with its
// physics section, read as a copy file is (into an object in a scene).
#include "fuzzHarness.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "core/memStream.h"

namespace
{
   k2dSceneGraph* sceneGraph()
   {
      static k2dSceneGraph* graph = nullptr;
      return fuzz::sceneGraph(graph);
   }

   k2dSceneObject* freshObject(k2dSceneGraph* graph)
   {
      k2dSceneObject* object = V_NEW k2dSceneObject;
      if (!object->addToSim())
         return nullptr;
      graph->addToScene(object);
      return object;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = sceneGraph();
   k2dSceneObject* parent = graph ? freshObject(graph) : nullptr;
   k2dSceneObject* object = graph ? freshObject(graph) : nullptr;
   if (!parent || !object)
      return 0;
   parent->mReferenceNumber = 1;
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   // The parent is in the list: a mount block naming it mounts.
   Vector<k2dSceneObject*> references;
   references.push_back(parent);
   object->loadStream(stream, graph, references, size % 2 == 0);
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = sceneGraph();
   if (!graph)
      return;
   k2dSceneObject* parent = freshObject(graph);
   k2dSceneObject* object = freshObject(graph);
   if (parent && object)
   {
      object->setLayer(5);
      object->getPhysics().setCollisionPolyPrimitive(7);
      object->mount(parent, k2dVector(0, 0.5f), 0, true, false, false, true);
      if (object->saveCopy("seed/mounted.k2o"))
         seeds.add("mounted.k2o", fuzz::readFile("seed/mounted.k2o"));
      object->dismount();
      if (object->saveCopy("seed/plain.k2o"))
         seeds.add("plain.k2o", fuzz::readFile("seed/plain.k2o"));
   }
   graph->clearScene(true);
   graph->processSafeDeletes(true);
   fuzz::ScratchDir::get().clear();
}
