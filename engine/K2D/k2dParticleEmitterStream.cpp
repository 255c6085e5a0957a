// The emitter's "2DPE" stream (versions 1 to 3; version 3 is written):
// graphs, settings, blending, the image or animation and the live
// particles from the oldest to the newest. Emitter files hold one such
// stream.
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dParticleGraphStream.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "core/color.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

#include <cstdio>

namespace
{
   // The version number saveStream hands on for new streams. Raising it needs a matching row in
   // kEmitterVersions, with its own pair of body functions.
   const U32 kEmitterVersion = 3;

   // One row per version, each with the reader and writer of that layout. Older rows stay so that
   // older streams still load.
   const K2D::StreamVersion<k2dParticleEmitter> kEmitterVersions[] = {
      {1, 1, &k2dParticleEmitter::readBody1, &k2dParticleEmitter::writeBody1},
      {2, 0, &k2dParticleEmitter::readBody2, &k2dParticleEmitter::writeBody2},
      {3, 0, &k2dParticleEmitter::readBody3, &k2dParticleEmitter::writeBody3},
   };

   // Particles a stream may carry; a particle record takes at least
   // ParticleRecordBytes.
   constexpr U32 kMaxStreamParticles = 1u << 20;
   // The 33 values are the F32 fields writeBody writes per particle: 7 from lifetime to rotation,
   // 8 for the corners, 4 for the matrix, 4 for the two sizes, 4 current rates and 6 birth values.
   // With 4 bytes of colour that makes 136 bytes. Animation state comes on top, so this is a lower
   // bound. A field added to the record must be counted here too.
   constexpr U32 kParticleRecordBytes = 33 * 4 + 4;

   bool writeVector(Stream& s, const k2dVector& v)
   {
      // A failed x stops the write of y, so the caller sees the first failure.
      return s.write(v.x) && s.write(v.y);
   }

   k2dVector readVector(K2D::StreamReader& in)
   {
      // The two reads go into locals because C++ does not fix the order in which arguments are
      // evaluated; as arguments, y could be read before x.
      const F32 x = in.f32();
      const F32 y = in.f32();
      return k2dVector(x, y);
   }

   // Part A and B of the body: everything between the graphs and the image.
   struct Settings
   {
      // readBody collects the settings here and copies them to the emitter only once they have all
      // been read and checked, so a refused value never reaches a member.
      char name[256];
      k2dVector quad[4];
      F32 emissionRemainder;
      bool paused;
      bool fixedAspect;
      k2dVector forceDirection;
      F32 forceAngle;
      // Kept unsigned, as read, so that one upper bound is enough: a stored -1 arrives as
      // 4294967295 and is refused.
      U32 orientation;
      F32 alignOffset;
      bool keepAligned;
      F32 randomOffset;
      F32 randomArc;
      F32 fixedOffset;
      U32 type;
      k2dVector pivot;
      bool useEffectEmission, linkEmissionRotation, intense, single, attachPosition, attachRotation, firstInFront;
      bool blending;
      U32 srcFactor, dstFactor;
      bool collision;
   };
}

//-----------------------------------------------------------------------------
// Stream.

bool k2dParticleEmitter::saveStream(Stream& stream, U32 serialiseId, U32 flag)
{
   // An emitter already written under this id is not written again, and that counts as success. A
   // caller that wants output must therefore bring a fresh id, as saveEmitter does.
   if (serialiseId == mSerialiseId)
      return true;
   mSerialiseId = serialiseId;
   return K2D::writeStreamPart("k2dParticleEmitter", this, stream, mStreamTag, kEmitterVersion, kEmitterVersions,
                               serialiseId, flag);
}

bool k2dParticleEmitter::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                                    bool loading)
{
   // The whole table is passed, since the version comes from the stream and not from
   // kEmitterVersion.
   return K2D::readStreamPart("k2dParticleEmitter", this, stream, mStreamTag, kEmitterVersions, graph, references,
                              loading);
}

// Writes the layout of the given version. readBody takes the same fields in the same order, so a
// change here needs the same change there, under a new version if the layout differs.
bool k2dParticleEmitter::writeBody(k2dParticleEmitter* e, Stream& s, U32 serialiseId, U32 version)
{
   // Part A.
   if (!K2D::writeNamedGraphs(s, e->mGraphList, e->mSelectedGraph, e->mSelectedGraphName, serialiseId))
      return false;
   // From here each write hangs on ok, so after the first failure nothing more is written.
   bool ok = K2D::writeText(s, e->mEmitterName);
   for (const k2dVector& corner : e->mParticleQuad)
      ok = ok && writeVector(s, corner);
   ok = ok && s.write(e->mEmissionRemainder) && s.write(e->mPaused) && s.write(e->mFixedAspect) &&
        writeVector(s, e->mFixedForceDirection) && s.write(e->mFixedForceAngle) && s.write(U32(e->mOrientation)) &&
        s.write(e->mAlignAngleOffset) && s.write(e->mAlignKeepAligned) && s.write(e->mRandomAngleOffset) &&
        s.write(e->mRandomArc) && s.write(e->mFixedAngleOffset) && s.write(U32(e->mEmitterType)) &&
        writeVector(s, e->mPivotPoint) && s.write(e->mUseEffectEmission) && s.write(e->mLinkEmissionRotation) &&
        s.write(e->mIntenseParticles) && s.write(e->mSingleParticle) && s.write(e->mAttachPosition) &&
        s.write(e->mAttachRotation) && s.write(e->mFirstInFront);
   // Part B: the paused flag again, then what later versions added.
   ok = ok && s.write(e->mPaused);
   // Version 1 ends Part B after the paused flag, version 2 adds three blending values, and
   // version 3 adds the collision flag as well.
   if (version >= 2)
      ok = ok && s.write(e->mBlending) && s.write(U32(e->mSrcBlendFactor)) && s.write(U32(e->mDstBlendFactor));
   if (version >= 3)
      ok = ok && s.write(e->mCollisionStatus);
   // Part C.
   ok = ok && s.write(e->mUsingAnimation);
   if (!ok)
      return false;
   if (e->mUsingAnimation)
      ok = e->mAnimationController.saveStream(s, serialiseId, 0) && K2D::writeText(s, e->mAnimationName);
   else
      ok = K2D::writeText(s, e->mImageMapName) && s.write(e->mImageMapFrame);
   // The reader takes exactly this many records, so mLiveCount must agree with the length of the
   // live list.
   ok = ok && s.write(e->mLiveCount);
   // The list runs from newest to oldest through next, so following previous from the head starts
   // at the oldest. The reader creates particles in stream order, which makes the last record the
   // newest again and restores the list order.
   for (k2dParticleNode* p = e->mLive.previous; ok && p != &e->mLive; p = p->previous)
   {
      ok = s.write(p->lifetime) && s.write(p->age) && writeVector(s, p->position) && writeVector(s, p->velocity) &&
           s.write(p->rotation);
      for (const k2dVector& corner : p->corners)
         ok = ok && writeVector(s, corner);
      ok = ok && s.write(p->renderMatrix.m00) && s.write(p->renderMatrix.m01) && s.write(p->renderMatrix.m10) &&
           s.write(p->renderMatrix.m11) && writeVector(s, p->lastSize) && writeVector(s, p->size) &&
           s.write(p->speed) && s.write(p->spin) && s.write(p->fixedForce) && s.write(p->randomMotion) &&
           writeVector(s, p->birthSize) && s.write(p->birthSpeed) && s.write(p->birthSpin) &&
           s.write(p->birthFixedForce) && s.write(p->birthRandomMotion) && s.writeColorF(p->colour);
      if (ok && e->mUsingAnimation)
         ok = p->animation.saveStream(s, serialiseId, 0);
   }
   return ok;
}

// Failure can leave the emitter partly changed: its live particles go before the first read, and
// graphs and settings stay as loaded when a later part is refused. loadEmitter tries the file on a
// scratch emitter for this reason.
bool k2dParticleEmitter::readBody(k2dParticleEmitter* e, Stream& stream, k2dSceneGraph* graph,
                                  Vector<k2dSceneObject*>& references, bool loading, U32 version)
{
   // The reader and the direct loadStream calls below draw on the same stream, so the order of the
   // statements is the file layout.
   K2D::StreamReader in(stream);
   e->freeAllParticles();

   // Graphs, each named.
   if (!K2D::readNamedGraphs("k2dParticleEmitter", e, stream, in, graph, references, loading))
      return false;

   // Settings.
   Settings v{};
   // The values are read without single checks; the one test of in.ok() further down covers them
   // all before any is used.
   in.text(v.name);
   for (k2dVector& corner : v.quad)
      corner = readVector(in);
   v.emissionRemainder = in.f32();
   v.paused = in.flag();
   v.fixedAspect = in.flag();
   v.forceDirection = readVector(in);
   v.forceAngle = in.f32();
   v.orientation = in.u32();
   v.alignOffset = in.f32();
   v.keepAligned = in.flag();
   v.randomOffset = in.f32();
   v.randomArc = in.f32();
   v.fixedOffset = in.f32();
   v.type = in.u32();
   v.pivot = readVector(in);
   v.useEffectEmission = in.flag();
   v.linkEmissionRotation = in.flag();
   v.intense = in.flag();
   v.single = in.flag();
   v.attachPosition = in.flag();
   v.attachRotation = in.flag();
   v.firstInFront = in.flag();
   // The second copy of the paused flag is the one kept.
   v.paused = in.flag();
   // Streams older than version 2 or 3 lack these values, so the emitter's present ones are loaded
   // first and survive the copy back.
   v.blending = e->mBlending;
   v.srcFactor = U32(e->mSrcBlendFactor);
   v.dstFactor = U32(e->mDstBlendFactor);
   v.collision = e->mCollisionStatus;
   if (version >= 2)
   {
      v.blending = in.flag();
      v.srcFactor = in.u32();
      v.dstFactor = in.u32();
   }
   if (version >= 3)
      v.collision = in.flag();
   if (!in.ok())
      return false;
   // Values outside their enumerations would be drawn or stepped as no mode
   // at all: such a stream is refused.
   if (v.orientation > OrientRandom || v.type > TypeArea)
   {
      Con::warn("k2dParticleEmitter::loadStream() - Invalid Orientation/Emitter Type (%u/%u)!", v.orientation, v.type);
      return false;
   }
   // An empty name means the factor is unknown, so the name tables double as the list of valid
   // factors.
   if (!K2D::srcBlendFactorName(S32(v.srcFactor))[0] || !K2D::dstBlendFactorName(S32(v.dstFactor))[0])
   {
      Con::warn("k2dParticleEmitter::loadStream() - Invalid Blend Factors (%u/%u)!", v.srcFactor, v.dstFactor);
      return false;
   }
   // Nothing below this point in the settings can fail, so they are taken over as a whole.
   e->setEmitterName(v.name);
   for (U32 i = 0; i < 4; i++)
      e->mParticleQuad[i] = v.quad[i];
   e->mEmissionRemainder = v.emissionRemainder;
   e->mPaused = v.paused;
   e->mFixedAspect = v.fixedAspect;
   e->mFixedForceDirection = v.forceDirection;
   e->mFixedForceAngle = v.forceAngle;
   e->mOrientation = S32(v.orientation);
   e->mAlignAngleOffset = v.alignOffset;
   e->mAlignKeepAligned = v.keepAligned;
   e->mRandomAngleOffset = v.randomOffset;
   e->mRandomArc = v.randomArc;
   e->mFixedAngleOffset = v.fixedOffset;
   e->mEmitterType = S32(v.type);
   e->mPivotPoint = v.pivot;
   e->mUseEffectEmission = v.useEffectEmission;
   e->mLinkEmissionRotation = v.linkEmissionRotation;
   e->mIntenseParticles = v.intense;
   e->mSingleParticle = v.single;
   e->mAttachPosition = v.attachPosition;
   e->mAttachRotation = v.attachRotation;
   e->mFirstInFront = v.firstInFront;
   e->mBlending = v.blending;
   e->mSrcBlendFactor = S32(v.srcFactor);
   e->mDstBlendFactor = S32(v.dstFactor);
   e->mCollisionStatus = v.collision;

   // The image or the animation.
   char text[256];
   const bool usingAnimation = in.flag();
   // Checked before branching: the flag of a stream that has ended must not choose a layout.
   if (!in.ok())
      return false;
   e->mUsingAnimation = usingAnimation;
   if (usingAnimation)
   {
      if (!e->mAnimationController.loadStream(stream, 0, 0, 0))
         return false;
      in.text(text);
      if (!in.ok())
         return false;
      // Interned only after a successful read, as text is a local buffer that ends with this
      // function.
      e->mAnimationName = gStringTable->intern(text);
   }
   else
   {
      in.text(text);
      const U32 frame = in.u32();
      if (!in.ok())
         return false;
      // Name and frame are stored before setImageMap is tried, so storing them does not depend on
      // its result.
      e->mImageMapName = gStringTable->intern(text);
      e->mImageMapFrame = frame;
      // A refusal (no such image map, a frame it lacks) only warns, and
      // leaves the emitter with no image to draw.
      e->mImageMap.reset();
      e->setImageMap(text, frame);
   }

   // The particles, oldest first: each is born again, then takes its values.
   const U32 count = in.u32();
   if (!in.ok())
      return false;
   // The count is held against the bytes left before anything is created. A count of 1000, for
   // example, needs at least 136000 more bytes. The cap is tested first, so a huge number fails at
   // once.
   if (count > kMaxStreamParticles || U64(count) * kParticleRecordBytes > in.remaining())
   {
      Con::warn("k2dParticleEmitter::loadStream() - Invalid Particle Count (%u)!", count);
      return false;
   }
   // Records past the emitter's or the scene's particle limit are read and
   // dropped.
   const U32 kept = count ? e->particleRoom(count, "loadStream") : 0;
   // One spare node takes every surplus record in turn, so the stream still ends up just past the
   // last particle.
   k2dParticleNode dropped;
   for (U32 i = 0; i < count; i++)
   {
      k2dParticleNode* p = i < kept ? e->createParticle() : &dropped;
      // A null here means the emitter has no effect to create particles for.
      if (!p)
      {
         Con::warn("k2dParticleEmitter::loadStream() - Cannot load particles; the emitter has no effect!");
         return false;
      }
      // The stored values replace those drawn at birth, in the order writeBody wrote them.
      p->lifetime = in.f32();
      p->age = in.f32();
      p->position = readVector(in);
      p->velocity = readVector(in);
      p->rotation = in.f32();
      for (k2dVector& corner : p->corners)
         corner = readVector(in);
      p->renderMatrix.m00 = in.f32();
      p->renderMatrix.m01 = in.f32();
      p->renderMatrix.m10 = in.f32();
      p->renderMatrix.m11 = in.f32();
      p->lastSize = readVector(in);
      p->size = readVector(in);
      p->speed = in.f32();
      p->spin = in.f32();
      p->fixedForce = in.f32();
      p->randomMotion = in.f32();
      p->birthSize = readVector(in);
      p->birthSpeed = in.f32();
      p->birthSpin = in.f32();
      p->birthFixedForce = in.f32();
      p->birthRandomMotion = in.f32();
      // Read into a local so that the particle's colour is set only after both the reader and the
      // colour read have succeeded.
      ColorF colour;
      if (in.ok() && !in.stream().readColorF(&colour))
         return false;
      if (!in.ok())
         return false;
      p->colour = colour;
      // Tests the flag from the stream, the same one that decided in writeBody whether this state
      // was written.
      if (usingAnimation && !p->animation.loadStream(stream, 0, 0, 0))
         return false;
   }
   return true;
}

// The table's reader signature carries no version, so each entry fixes its own number for the
// shared readBody.
bool k2dParticleEmitter::readBody1(k2dParticleEmitter* e, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r,
                                   bool l)
{
   return readBody(e, s, g, r, l, 1);
}

bool k2dParticleEmitter::readBody2(k2dParticleEmitter* e, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r,
                                   bool l)
{
   return readBody(e, s, g, r, l, 2);
}

bool k2dParticleEmitter::readBody3(k2dParticleEmitter* e, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r,
                                   bool l)
{
   return readBody(e, s, g, r, l, 3);
}

// The version argument is ignored; the number is fixed by the table row, so body and row cannot
// disagree.
bool k2dParticleEmitter::writeBody1(k2dParticleEmitter* e, Stream& s, U32 serialiseId, U32)
{
   return writeBody(e, s, serialiseId, 1);
}

bool k2dParticleEmitter::writeBody2(k2dParticleEmitter* e, Stream& s, U32 serialiseId, U32)
{
   return writeBody(e, s, serialiseId, 2);
}

bool k2dParticleEmitter::writeBody3(k2dParticleEmitter* e, Stream& s, U32 serialiseId, U32)
{
   return writeBody(e, s, serialiseId, 3);
}

//-----------------------------------------------------------------------------
// Emitter files.

bool k2dParticleEmitter::saveEmitter(const char* fileName)
{
   // The scene is needed for its next serialise id, without which saveStream could take the
   // emitter for already written.
   k2dParticleEffect* effect = mEffect.get();
   k2dSceneGraph* graph = effect ? effect->getSceneGraph() : nullptr;
   if (!graph)
   {
      Con::warn("k2dParticleEmitter::saveEmitter() - The emitter is not part of a Scene!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName ? fileName : "");
   FileStream stream;
   // Written beside the old file and renamed over it once whole.
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dParticleEmitter::saveEmitter() - Could not open File '%s' for Emitter Save.", path);
      return false;
   }
   // An emitter file holds no particles: the effect stops at once. Its
   // callback may delete the effect and this emitter with it.
   SimObjectPtr<k2dParticleEmitter> self(this);
   effect->stopEffect(false, false);
   // If the callback deleted this emitter, nothing is written and ok is false. From here on only
   // locals and the resource manager are used, since this may be gone.
   bool ok = !self.isNull() && saveStream(stream, graph->nextSerialiseId(), 1);
   // finishSafeWriting stands left of the && so that it runs after a failed write too and learns
   // of the failure through ok.
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dParticleEmitter::saveEmitter() - Error Saving Emitter!");
      return false;
   }
   return true;
}

bool k2dParticleEmitter::loadEmitter(const char* fileName)
{
   k2dParticleEffect* effect = mEffect.get();
   if (!effect)
   {
      Con::warn("k2dParticleEmitter::loadEmitter() - The emitter is not part of a Scene!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName ? fileName : "");
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
   {
      Con::warn("k2dParticleEmitter::loadEmitter() - Could not Open File '%s' for Emitter Load.", path);
      return false;
   }
   // The whole file is read into a scratch emitter first: a bad or cut file
   // is refused before this emitter changes.
   Vector<k2dSceneObject*> references;
   k2dParticleEmitter* scratch = V_NEW k2dParticleEmitter;
   // The scratch emitter gets the same effect because particles in the file can only be created
   // with one.
   scratch->initialise(effect);
   bool ok = scratch->loadStream(*stream, effect->getSceneGraph(), references, true);
   // Disposed of whether or not the load succeeded, before the result is looked at.
   scratch->dispose();
   gResourceManager->disposeStream(stream);
   // The first pass has used up the stream, so the file is opened again to read from its start.
   // After a failed trial the stream stays null and this emitter is not touched.
   stream = ok ? gResourceManager->openFile(path) : nullptr;
   // Drops what the trial load collected, so that the real load starts with an empty list.
   references.clear();
   ok = stream && loadStream(*stream, effect->getSceneGraph(), references, true);
   if (stream)
      gResourceManager->disposeStream(stream);
   if (!ok)
   {
      Con::warn("k2dParticleEmitter::loadEmitter() - Error Loading Emitter!");
      return false;
   }
   return true;
}
