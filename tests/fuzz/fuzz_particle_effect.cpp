// Particle effect streams (and so effect files, which hold one) over any
// bytes: the scene object's part, then the "2DPF" part with the effect
// graphs, the emitters' own "2DPE" streams with their particles, and the
// play state; one frame then steps and draws nothing but runs the effect.
#include "sceneObjectFuzz.h"

#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::readObjectStream<k2dParticleEffect>(data, size);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("empty.k2o", fuzz::objectSave<k2dParticleEffect>([](k2dParticleEffect*) {}));
   seeds.add("playing.k2o", fuzz::objectSave<k2dParticleEffect>([](k2dParticleEffect* effect) {
      effect->addEmitter(nullptr);
      effect->addEmitter(nullptr);
      k2dParticleEmitter* emitter = effect->getEmitter(0);
      emitter->graph(k2dParticleEmitter::SizeXLife).addDataKey(0.5f, 2.0f);
      emitter->selectGraph("speed_base");
      effect->selectGraph("spin_scale");
      effect->setEffectLifeMode(k2dParticleEffect::ModeCycle, 2.0f);
      effect->playEffect(true);
      for (int i = 0; i < 10; i++)
         emitter->integrateParticles(0.05f * F32(i), 0.05f, nullptr);
   }));
}
