// The shared body of the fuzz targets that read one scene-object class's
// stream from any bytes: a fresh registered object in one scene graph reads
// the input as its stream, then one frame runs and the scene is cleared.
// The seeds are the objects' own saves.
#pragma once

#include "fuzzHarness.h"

#include "K2D/k2dSceneGraph.h"
#include "core/memStream.h"

#include <string>
#include <vector>

namespace fuzz
{
   template <class T>
   T* freshSceneObject(k2dSceneGraph* graph)
   {
      T* object = V_NEW T;
      if (!object->addToSim())
         return nullptr;
      graph->addToScene(object);
      return object;
   }

   inline k2dSceneGraph* objectStreamGraph()
   {
      static k2dSceneGraph* graph = nullptr;
      return sceneGraph(graph);
   }

   template <class T>
   void readObjectStream(const uint8_t* data, size_t size)
   {
      startEngine();
      k2dSceneGraph* graph = objectStreamGraph();
      T* object = graph ? freshSceneObject<T>(graph) : nullptr;
      if (!object)
         return;
      std::vector<U8> copy(data, data + size);
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      Vector<k2dSceneObject*> references;
      object->loadStream(stream, graph, references, false);
      finishSceneInput(graph);
   }

   // The save of a fresh object as configure(object) left it ("" when it
   // could not be made).
   template <class T, class Configure>
   std::string objectSave(Configure configure)
   {
      startEngine();
      k2dSceneGraph* graph = objectStreamGraph();
      if (!graph)
         return "";
      std::string bytes;
      if (T* object = freshSceneObject<T>(graph))
      {
         configure(object);
         std::vector<U8> buffer(1 << 16);
         MemStream out(U32(buffer.size()), buffer.data(), false, true);
         if (object->saveStream(out, 7, 1))
            bytes.assign(reinterpret_cast<const char*>(buffer.data()), out.tell());
      }
      graph->clearScene(true);
      graph->processSafeDeletes(true);
      return bytes;
   }
}
