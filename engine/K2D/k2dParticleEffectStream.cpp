// The effect's "2DPF" stream part (after the scene object's): the effect
// graphs, the emitters as their own streams and the play state; and effect
// files, which hold one effect stream.
#include "K2D/k2dParticleEffect.h"

#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dParticleGraphStream.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

#include <cstdio>

namespace
{
   const U32 kEffectVersion = 2;

   const K2D::StreamVersion<k2dParticleEffect> kEffectVersions[] = {
      {1, 0, &k2dParticleEffect::readBody1, &k2dParticleEffect::writeBody1},
      {2, 0, &k2dParticleEffect::readBody2, &k2dParticleEffect::writeBody2},
   };

   // Emitters a stream may carry, and the fewest bytes each takes: tag,
   // version, graph count and fixed settings.
   constexpr U32 kMaxStreamEmitters = 1024;
   constexpr U32 kMinEmitterBytes = 4 + 4 + 4 + 96;

   void expandPath(char (&path)[1024], const char* fileName)
   {
      Con::expandGamePath(path, sizeof(path), fileName);
   }
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dParticleEffect::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (serialiseId == mEffectSerialiseId)
      return true;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   mEffectSerialiseId = serialiseId;
   return K2D::writeStreamPart("k2dParticleEffect", this, stream, mEffectStreamTag, kEffectVersion, kEffectVersions,
                               serialiseId, referenceNumber);
}

bool k2dParticleEffect::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                                   bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dParticleEffect", this, stream, mEffectStreamTag, kEffectVersions, graph, references,
                              copy);
}

bool k2dParticleEffect::writeBody(k2dParticleEffect* e, Stream& s, U32 serialiseId, U32 version)
{
   if (!K2D::writeNamedGraphs(s, e->mGraphList, e->mSelectedGraph, e->mSelectedGraphName, serialiseId))
      return false;
   if (version >= 2 && !s.write(e->mUseEffectCollisions))
      return false;
   // Only emitters that still exist are written (other code may have
   // deleted one of the list).
   Vector<k2dParticleEmitter*> emitters;
   for (U32 i = 0; i < e->mEmitters.size(); i++)
      if (k2dParticleEmitter* emitter = e->getEmitter(i))
         emitters.push_back(emitter);
   if (!s.write(U32(emitters.size())))
      return false;
   // An emitter that fails to write fails the effect: the rest of the
   // stream would be read as that emitter's.
   for (k2dParticleEmitter* emitter : emitters)
      if (!emitter->saveStream(s, serialiseId, 1))
         return false;
   return s.write(e->mEffectPlaying) && s.write(e->mEffectAge) && s.write(e->mWaitForParticles) &&
          s.write(e->mKillEffect) && s.write(U32(e->mEffectMode)) && s.write(e->mEffectTime);
}

bool k2dParticleEffect::readBody(k2dParticleEffect* e, Stream& stream, k2dSceneGraph* graph,
                                 Vector<k2dSceneObject*>& references, bool copy, U32 version)
{
   K2D::StreamReader in(stream);
   // Loading starts from an empty emitter list; the stop's callback may
   // delete the effect.
   Watch self(e);
   e->clearEmitters();
   if (!self.alive())
      return false;

   if (!K2D::readNamedGraphs("k2dParticleEffect", e, stream, in, graph, references, copy))
      return false;
   if (version >= 2)
   {
      const bool collisions = in.flag();
      if (!in.ok())
         return false;
      e->mUseEffectCollisions = collisions;
   }

   const U32 emitterCount = in.u32();
   if (!in.ok())
      return false;
   if (emitterCount > kMaxStreamEmitters || U64(emitterCount) * kMinEmitterBytes > in.remaining())
   {
      Con::warn("k2dParticleEffect::loadStream() - Invalid Emitter Count (%u)!", emitterCount);
      return false;
   }
   for (U32 i = 0; i < emitterCount; i++)
   {
      const SimId id = e->addEmitter(nullptr);
      k2dParticleEmitter* emitter = id ? e->getEmitter(e->getEmitterCount() - 1) : nullptr;
      if (!emitter || emitter->getId() != id)
      {
         // Its stream cannot be skipped: the rest would be misread.
         Con::warn("k2dParticleEmitter::loadStream - Unable to properly add emitter from disk");
         return false;
      }
      if (!emitter->loadStream(stream, graph, references, copy))
         return false;
      if (!emitter->getEmitterName()[0])
      {
         char name[32];
         std::snprintf(name, sizeof(name), "Emitter_%u", i);
         emitter->setEmitterName(name);
      }
   }

   const bool playing = in.flag();
   const F32 age = in.f32();
   const bool waiting = in.flag();
   const bool kill = in.flag();
   const U32 mode = in.u32();
   const F32 time = in.f32();
   if (!in.ok())
      return false;
   if (mode > ModeStop)
   {
      Con::warn("k2dParticleEffect::loadStream() - Invalid Effect Mode (%u)!", mode);
      return false;
   }
   e->mEffectPlaying = playing;
   e->mEffectAge = age;
   // Waiting for the particles and draining to deletion are states of a
   // playing effect only (a stopped one is never stepped to end them).
   e->mWaitForParticles = playing && waiting;
   e->mKillEffect = playing && kill;
   e->mEffectMode = S32(mode);
   e->mEffectTime = time;
   // A playing effect drains before the scene deletes it, as when started.
   e->setUpdateWhenPendingDelete(playing);
   return true;
}

bool k2dParticleEffect::readBody1(k2dParticleEffect* e, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r,
                                  bool c)
{
   return readBody(e, s, g, r, c, 1);
}

bool k2dParticleEffect::readBody2(k2dParticleEffect* e, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r,
                                  bool c)
{
   return readBody(e, s, g, r, c, 2);
}

bool k2dParticleEffect::writeBody1(k2dParticleEffect* e, Stream& s, U32 serialiseId, U32)
{
   return writeBody(e, s, serialiseId, 1);
}

bool k2dParticleEffect::writeBody2(k2dParticleEffect* e, Stream& s, U32 serialiseId, U32)
{
   return writeBody(e, s, serialiseId, 2);
}

//-----------------------------------------------------------------------------
// Effect files.

bool k2dParticleEffect::saveEffect(const char* fileName)
{
   if (!getSceneGraph())
   {
      Con::warn("k2dParticleEffect::saveEffect() - Cannot Save-Effect; not in a scene!");
      return false;
   }
   char path[1024];
   expandPath(path, fileName);
   FileStream stream;
   // Written beside the old file and renamed over it once whole.
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dParticleEffect::saveEffect() - Could not open File '%s' for Effect Save.", path);
      return false;
   }
   // An effect file always holds a stopped effect; the stop's callback may
   // delete the effect or take it out of its scene.
   Watch self(this);
   stopEffect(false, false);
   k2dSceneGraph* graph = self.alive() ? getSceneGraph() : nullptr;
   bool ok = graph && saveStream(stream, graph->nextSerialiseId(), 1);
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dParticleEffect::saveEffect() - Error Saving Effect/Emitter(s)!");
      return false;
   }
   Con::executeArgs(this, 1, "onEffectSaved");
   return true;
}

bool k2dParticleEffect::loadEffect(const char* fileName)
{
   k2dSceneGraph* graph = getSceneGraph();
   if (!graph)
   {
      Con::warn("k2dParticleEffect::loadEffect() - Cannot Load-Effect; not in a scene!");
      return false;
   }
   char path[1024];
   expandPath(path, fileName);
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
   {
      Con::warn("k2dParticleEffect::loadEffect() - Could not Open File '%s' for Effect Load.", path);
      return false;
   }
   // The whole file is read into a scratch effect first: a bad or cut file
   // is refused before this effect loses its emitters.
   Vector<k2dSceneObject*> references;
   k2dParticleEffect* scratch = V_NEW k2dParticleEffect;
   bool ok = scratch->loadStream(*stream, graph, references, true);
   scratch->dispose();
   gResourceManager->disposeStream(stream);
   stream = ok ? gResourceManager->openFile(path) : nullptr;
   Watch self(this);
   references.clear();
   ok = stream && loadStream(*stream, graph, references, true);
   if (stream)
      gResourceManager->disposeStream(stream);
   if (!ok)
   {
      if (self.alive())
         Con::warn("k2dParticleEffect::loadEffect() - Error Loading Effect/Emitter(s)!");
      return false;
   }
   setLifetime(0.0f);
   mEffectFile = gStringTable->intern(path);
   return true;
}
