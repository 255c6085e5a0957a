// 2D object streams over any bytes: the scene object's part with its
// physics section, read as a copy file is (into an object in a scene).
#include "fuzzHarness.h"
#include "sceneObjectFuzz.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "core/memStream.h"

namespace
{
   k2dSceneGraph* objectStreamFuzzGraph()
   {
      static k2dSceneGraph* graph = nullptr;
      return fuzz::sceneGraph(graph);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = objectStreamFuzzGraph();
   k2dSceneObject* parent = graph ? fuzz::freshSceneObject<k2dSceneObject>(graph) : nullptr;
   k2dSceneObject* object = graph ? fuzz::freshSceneObject<k2dSceneObject>(graph) : nullptr;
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
   k2dSceneGraph* graph = objectStreamFuzzGraph();
   if (!graph)
      return;
   k2dSceneObject* parent = fuzz::freshSceneObject<k2dSceneObject>(graph);
   k2dSceneObject* object = fuzz::freshSceneObject<k2dSceneObject>(graph);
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
