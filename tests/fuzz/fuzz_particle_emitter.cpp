// Particle emitter streams (and so emitter files, which hold one) over any
// bytes: an emitter of a fresh effect in a scene reads the "2DPE" stream
// of any version, graphs, settings, image or animation and particles; one
// frame then runs the effect.
#include "sceneObjectFuzz.h"

#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"

namespace
{
   k2dParticleEmitter* freshEmitter(k2dSceneGraph* graph)
   {
      k2dParticleEffect* effect = fuzz::freshSceneObject<k2dParticleEffect>(graph);
      if (!effect || !effect->addEmitter(nullptr))
         return nullptr;
      return effect->getEmitter(0);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = fuzz::objectStreamGraph();
   k2dParticleEmitter* emitter = graph ? freshEmitter(graph) : nullptr;
   if (!emitter)
      return 0;
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   Vector<k2dSceneObject*> references;
   if (emitter->loadStream(stream, graph, references, true))
      emitter->getEffect()->playEffect(false);
   fuzz::finishSceneInput(graph);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   k2dSceneGraph* graph = fuzz::objectStreamGraph();
   k2dParticleEmitter* emitter = graph ? freshEmitter(graph) : nullptr;
   if (!emitter)
      return;
   emitter->graph(k2dParticleEmitter::QuantityBase).addDataKey(1.0f, 30.0f);
   emitter->selectGraph("red_life");
   emitter->setEmitterType(k2dParticleEmitter::TypeArea);
   emitter->getEffect()->playEffect(true);
   for (int i = 0; i < 10; i++)
      emitter->integrateParticles(0.05f * F32(i), 0.05f, nullptr);
   std::vector<U8> buffer(1 << 18);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   if (emitter->saveStream(out, 7, 1))
      seeds.add("particles.k2e", std::string(reinterpret_cast<const char*>(buffer.data()), out.tell()));
   graph->clearScene(true);
   graph->processSafeDeletes(true);
}
