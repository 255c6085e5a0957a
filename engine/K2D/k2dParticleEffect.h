// k2dParticleEffect: the scene object that puts particles into a scene. It
// owns an ordered list of emitters and fifteen graphs that scale the
// emitters' values over the effect's age; it starts and stops its emitters
// together, ends or restarts itself by its life mode, advances them in the
// integration pass, draws them (the first emitter on top) and lets their
// particles collide with the scene. Its "2DPF" stream part and effect files
// are in k2dParticleEffectStream.cpp, its script methods in
// k2dParticleEffectScript.cpp.
#pragma once

#include "K2D/k2dGraphField.h"
#include "K2D/k2dSceneObject.h"
#include "console/simObject.h"

class k2dParticleEmitter;

class k2dParticleEffect : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   enum LifeMode : S32
   {
      ModeInfinite = 0,
      ModeCycle = 1,
      ModeKill = 2,
      ModeStop = 3,
   };
   // The effect graphs, in the order of the graph list.
   enum Graph : U32
   {
      ParticleLifeScale,
      QuantityScale,
      SizeXScale,
      SizeYScale,
      SpeedScale,
      SpinScale,
      FixedForceScale,
      RandomMotionScale,
      VisibilityScale,
      EmissionForceBase,
      EmissionForceVar,
      EmissionAngleBase,
      EmissionAngleVar,
      EmissionArcBase,
      EmissionArcVar,
      GraphCount
   };

   struct EmitterEntry
   {
      SimId id;
      k2dParticleEmitter* emitter;
   };
   struct GraphRecord
   {
      InternedString name;
      k2dGraphField* graph;
   };

   k2dParticleEffect();
   ~k2dParticleEffect() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dParticleEffect);

   bool onAdd() override;
   void onSceneJoined() override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;
   static bool readBody1(k2dParticleEffect* effect, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);
   static bool readBody2(k2dParticleEffect* effect, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);
   static bool writeBody1(k2dParticleEffect* effect, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool writeBody2(k2dParticleEffect* effect, Stream& stream, U32 serialiseId, U32 referenceNumber);

   // ---- effect files: one effect stream; saving stops the effect.
   bool saveEffect(const char* fileName);
   bool loadEffect(const char* fileName);
   InternedString getEffectFile() const { return mEffectFile; }
   void resolveMountToID() override;
   void safeDelete() override;
   bool checkCollisionSend(F32 elapsed, k2dCollisionStatus& status, k2dDebugStats* stats) override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;

   bool playEffect(bool resetParticles);
   void stopEffect(bool waitForParticles, bool killEffect);
   bool getIsEffectPlaying() const { return mEffectPlaying; }
   bool getWaitingForParticles() const { return mWaitForParticles; }
   bool getKillEffect() const { return mKillEffect; }
   F32 getEffectAge() const { return mEffectAge; }
   void setEffectLifeMode(S32 mode, F32 time);
   S32 getEffectMode() const { return mEffectMode; }
   F32 getEffectTime() const { return mEffectTime; }
   // "%s %f": the mode's name and the time.
   const char* getEffectLifeMode() const;
   static const char* lifeModeName(S32 mode);
   // The mode of a name compared without case; INFINITE for any other.
   static S32 lifeModeFromName(const char* name);

   // ---- simulation ahead, in fixed steps without drawing
   struct PeakResult
   {
      bool ok;
      U32 count;
      F32 time;
   };
   // Starts the effect afresh and steps it to moveTime; the largest live
   // particle count seen and its time. The effect is left playing.
   PeakResult moveEffectTo(F32 moveTime, F32 timeStep);
   // Steps a fresh start over searchTime and finds the time of the largest
   // count not over peakLimit; the effect is stopped afterwards.
   PeakResult findParticlePeak(F32 searchTime, F32 timeStep, U32 peakLimit);

   // ---- emitters
   // Appends the emitter, or a new one of its own when none is given; the
   // emitter's id, or 0 when it is refused (see the .cpp).
   SimId addEmitter(k2dParticleEmitter* emitter);
   void removeEmitter(SimId id, bool deleteEmitter);
   void clearEmitters();
   void moveEmitter(S32 from, S32 to);
   // The emitters counted and placed by index are those that still exist:
   // an emitter a script deleted leaves the list before any index is read.
   U32 getEmitterCount() const;
   SimId getEmitterId(S32 index) const;
   // The emitter at the index while it still exists, else null.
   k2dParticleEmitter* getEmitter(U32 index) const;
   S32 findEmitterObject(const char* name) const;
   // The effect whose list holds the emitter, or null.
   static k2dParticleEffect* findOwner(const k2dParticleEmitter* emitter);

   // ---- graphs
   k2dGraphField* findGraph(const char* name) const;
   void selectGraph(const char* name);
   k2dGraphField* getSelectedGraph() const { return mSelectedGraph; }
   k2dGraphField& graph(Graph which) { return mGraphs[which]; }
   const k2dGraphField& graph(Graph which) const { return mGraphs[which]; }

   void setEffectCollisionStatus(bool on) { mUseEffectCollisions = on; }
   bool getEffectCollisionStatus() const { return mUseEffectCollisions; }

   // Playing effects keep the scene's deletion of them waiting until they
   // have stopped (they drain first).
   void setUpdateWhenPendingDelete(bool on) { mSafeDeleteReady = !on; }

private:
   bool emitterListed(const k2dParticleEmitter* emitter) const;
   static bool readBody(k2dParticleEffect* effect, Stream& stream, k2dSceneGraph* graph,
                        Vector<k2dSceneObject*>& references, bool copy, U32 version);
   static bool writeBody(k2dParticleEffect* effect, Stream& stream, U32 serialiseId, U32 version);
   // Starts every emitter afresh (playEffect without its checks).
   void startEffect(bool resetParticles);
   // The checks both simulations make first; false after the warning.
   bool canSimulate(const char* operation, const char* timeName, F32 time, F32 timeStep);
   // One simulated step of every listed emitter; the live particle count.
   U32 simulateStep(F32 time, F32 dt, k2dDebugStats& stats);
   static bool setEffectFileField(ConsoleObject* object, const char* text);
   static bool setEffectModeField(ConsoleObject* object, const char* text);
   static bool setEffectTimeField(ConsoleObject* object, const char* text);

   InternedString mEffectFile;
   // effectFile was set while the effect was in no scene and no default
   // scene existed: the file is loaded when the effect joins one.
   bool mEffectFilePending = false;
   Vector<EmitterEntry> mEmitters;
   // Drops the entries of emitters deleted elsewhere (not while the list is
   // walked: only where an index is read).
   void dropDeletedEmitters() const;
   bool mEffectPlaying;
   F32 mEffectAge;
   F32 mEffectTime;
   bool mWaitForParticles;
   bool mKillEffect;
   bool mUseEffectCollisions;
   S32 mEmitterNameCounter;
   k2dGraphField* mSelectedGraph;
   InternedString mSelectedGraphName;
   Vector<GraphRecord> mGraphList;
   k2dGraphField mGraphs[GraphCount];
   S32 mEffectMode;
   U32 mEffectSerialiseId;
   U32 mEffectStreamTag;
};
