// Static sprite streams over any bytes: the scene object's part, then the
// sprite's "2DSS" part with its image map name and frame.
#include "fuzzHarness.h"
#include "sceneObjectFuzz.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dStaticSprite.h"
#include "core/memStream.h"

namespace
{
   k2dSceneGraph* staticSpriteGraph()
   {
      // Being static, the pointer keeps its value between calls, so the inputs and the seed writer
      // share it.
      static k2dSceneGraph* graph = nullptr;
      return fuzz::sceneGraph(graph);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = staticSpriteGraph();
   k2dStaticSprite* sprite = graph ? fuzz::freshSceneObject<k2dStaticSprite>(graph) : nullptr;
   if (!sprite)
      return 0;
   // The input is const, so the stream gets a writable copy, declared first so that it is
   // destroyed after the stream.
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   Vector<k2dSceneObject*> references;
   // The result is ignored because a load that fails partway needs the same scene cleanup as a
   // complete one.
   sprite->loadStream(stream, graph, references, false);
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = staticSpriteGraph();
   if (!graph)
      return;
   k2dStaticSprite* sprite = fuzz::freshSceneObject<k2dStaticSprite>(graph);
   if (sprite)
   {
      std::vector<U8> buffer(1 << 16);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      if (sprite->saveStream(out, 7, 1))
      {
         std::string bare(reinterpret_cast<const char*>(buffer.data()), out.tell());
         seeds.add("bare.k2o", bare);
         // The same part naming an image map and frame 3.
         std::string named = bare.substr(0, bare.size() - 1);
         // Twelve bytes replace the last byte of the bare save: 1, the length 6, six letters, and
         // 3 as four little-endian bytes. The explicit length keeps the zeros, which would
         // otherwise end the literal.
         named += std::string("\x01\x06Sheets\x03\x00\x00\x00", 12);
         seeds.add("named.k2o", named);
      }
   }
   graph->clearScene(true);
   graph->processSafeDeletes(true);
}
