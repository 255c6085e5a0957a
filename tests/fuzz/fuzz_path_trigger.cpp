// What level files hand paths and triggers. An even first byte: the rest is
// the path's level rows, one "name=value" per line ("nodeCount", "node<i>",
// "objectCount", "object<r>"), rebuilt after the level as a scene does, with
// two riders to find by mount id, then stepped and written again. An odd
// first byte: the rest is a trigger's object stream (the scene object's part,
// then "2DSS" and its three flags).
#include "fuzzHarness.h"

#include "K2D/k2dPath.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dTrigger.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace
{
   // The pointer is static, so the fuzz inputs and the seeds hand the same variable to sceneGraph
   // on every call.
   k2dSceneGraph* pathTriggerGraph()
   {
      static k2dSceneGraph* graph = nullptr;
      return fuzz::sceneGraph(graph);
   }

   // Registers the object first and adds it to the scene only if that worked. Callers must check
   // for null, which means registration failed.
   template <class T>
   T* fresh(k2dSceneGraph* graph, F32 x)
   {
      T* object = V_NEW T;
      if (!object->addToSim())
         return nullptr;
      graph->addToScene(object);
      object->setPosition(Point2F(x, 0.0f));
      return object;
   }

   void runRows(k2dSceneGraph* graph, const std::string& text)
   {
      k2dPath* path = fresh<k2dPath>(graph, 0.0f);
      k2dSceneObject* first = fresh<k2dSceneObject>(graph, 10.0f);
      k2dSceneObject* second = fresh<k2dSceneObject>(graph, 20.0f);
      if (!path || !first || !second)
         return;
      // These ids are what the object rows refer to: "object0=1 ..." names the first rider and
      // "object1=2 ..." the second.
      first->setFieldText(gStringTable->intern("mountID"), nullptr, "1");
      second->setFieldText(gStringTable->intern("mountID"), nullptr, "2");
      size_t start = 0;
      // The cap of 4096 lines bounds the work for one input; empty and skipped lines count towards
      // it.
      for (U32 lines = 0; start < text.size() && lines < 4096; lines++)
      {
         size_t end = text.find('\n', start);
         // The last line may lack a newline. With "a=1\nb=2" the first pass finds end 3 and moves
         // start to 4; the second finds none, takes "b=2" and sets start to the text's size, 7,
         // which ends the loop.
         const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
         start = end == std::string::npos ? text.size() : end + 1;
         // The first equals sign splits the row, so a value may hold further ones. Rows without a
         // sign or with an empty name are skipped.
         const size_t equals = line.find('=');
         if (equals == std::string::npos || equals == 0)
            continue;
         path->setFieldText(gStringTable->intern(line.substr(0, equals).c_str()), nullptr,
                            line.substr(equals + 1).c_str());
      }
      // Runs after the last row, when the nodes, the object rows and the riders' mount ids are all
      // set.
      path->resolveMountToID();
      // Three frames run with the type the rows left, then one each as BEZIER and CATMULL, so the
      // same nodes are stepped under several path types.
      for (U32 i = 0; i < 3; i++)
         graph->processFrame(0.05f);
      path->setPathType(k2dPath::BEZIER);
      graph->processFrame(0.05f);
      path->setPathType(k2dPath::CATMULL);
      graph->processFrame(0.05f);
      // The written fields are thrown away; only the writing itself is exercised.
      std::vector<U8> buffer(1 << 16);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      path->emitFields(out, 0);
   }

   void runTriggerStream(k2dSceneGraph* graph, const uint8_t* data, size_t size)
   {
      k2dTrigger* trigger = fresh<k2dTrigger>(graph, 0.0f);
      if (!trigger)
         return;
      std::vector<U8> copy(data, data + size);
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      Vector<k2dSceneObject*> references;
      // The reference list is empty, so the stream has no other object to refer to. The result is
      // ignored because the caller finishes the scene either way.
      trigger->loadStream(stream, graph, references, false);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = pathTriggerGraph();
   // An empty input has no first byte to choose a branch by.
   if (!graph || size == 0)
      return 0;
   if (data[0] % 2 == 0)
      runRows(graph, fuzz::asText(data + 1, size - 1));
   else
      runTriggerStream(graph, data + 1, size - 1);
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = pathTriggerGraph();
   if (!graph)
      return;
   // The explicit length 1 keeps the zero byte, which a plain literal would drop as its
   // terminator. Zero is even, so the text goes to runRows.
   seeds.add("rows.txt", std::string("\x00", 1) +
                            "nodeCount=4\nnode0=0 0 0 10\nnode1=100 0 45 10\nnode2=100 100 90 10\n"
                            "node3=0 100 0 10\nobjectCount=2\nobject0=1 0 3 50 1 1 0 2 REVERSE\n"
                            "object1=2 1 -1 30.5 -1 0 15 0 RESTART\n");
   // The object row here has eight values, where the rows of the seed above have nine.
   seeds.add("rows8.txt", std::string("\x00", 1) + "nodeCount=2\nnode0=0 0 0 10\nnode1=50 0 0 10\n"
                                                    "objectCount=1\nobject0=2 0 1 10 1 1 0 WRAP\n");
   if (k2dTrigger* trigger = fresh<k2dTrigger>(graph, 0.0f))
   {
      trigger->setStayCallback(true);
      std::vector<U8> buffer(1 << 16);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      // The leading 1 is odd and sends the saved stream to runTriggerStream.
      if (trigger->saveStream(out, 7, 1))
         seeds.add("trigger.k2o", std::string("\x01", 1) +
                                     std::string(reinterpret_cast<const char*>(buffer.data()), out.tell()));
   }
   // The graph outlives this function, so the seed's trigger is removed from it here.
   graph->clearScene(true);
   graph->processSafeDeletes(true);
}
