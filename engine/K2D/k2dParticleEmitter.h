// k2dParticleEmitter: one source of particles inside a particle effect. It
// keeps its settings, 32 graphs that shape how many particles it emits and
// how each looks and moves over its life, a pool of particle records with
// the list of live ones, and its image (an image-map frame or an
// animation). The owning effect starts, pauses and stops it, advances it
// once per integration step, collides and draws its particles.
//
// The settings and the pool are in k2dParticleEmitter.cpp, the life cycle
// (emission, birth, update, collisions) in k2dParticleEmitterUpdate.cpp,
// the drawing in k2dParticleEmitterRender.cpp.
#pragma once

#include "K2D/k2dAnimationController.h"
#include "K2D/k2dGraphField.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dUtility.h"
#include "console/simObject.h"
#include "core/color.h"

class k2dParticleEffect;
struct k2dDebugStats;

// A particle record. Records live in the emitter's pool blocks and move
// between its free list and its live list; they are never freed one by one.
struct k2dParticleNode
{
   k2dParticleNode* previous = nullptr;
   k2dParticleNode* next = nullptr;
   bool collided = false;
   F32 lifetime = 0.0f;
   F32 age = 0.0f;
   k2dVector position{0.0f, 0.0f};
   k2dVector velocity{0.0f, 0.0f};
   F32 rotation = 0.0f;
   k2dVector corners[4];
   k2dRotationMatrix renderMatrix;
   k2dAnimationController animation;
   k2dVector lastSize{-1.0f, -1.0f};
   k2dVector size{0.0f, 0.0f};
   F32 speed = 0.0f;
   F32 spin = 0.0f;
   F32 fixedForce = 0.0f;
   F32 randomMotion = 0.0f;
   k2dVector birthSize{0.0f, 0.0f};
   F32 birthSpeed = 0.0f;
   F32 birthSpin = 0.0f;
   F32 birthFixedForce = 0.0f;
   F32 birthRandomMotion = 0.0f;
   ColorF colour{1.0f, 1.0f, 1.0f, 1.0f};
};

class k2dParticleEmitter : public SimObject
{
   typedef SimObject Parent;

public:
   enum Orientation : S32
   {
      OrientAligned = 0,
      OrientFixed = 1,
      OrientRandom = 2,
   };
   enum EmitterType : S32
   {
      TypePoint = 0,
      TypeLineX = 1,
      TypeLineY = 2,
      TypeArea = 3,
   };
   // The graphs, in the order of the graph list.
   enum Graph : U32
   {
      ParticleLifeBase,
      ParticleLifeVar,
      QuantityBase,
      QuantityVar,
      SizeXBase,
      SizeXVar,
      SizeXLife,
      SizeYBase,
      SizeYVar,
      SizeYLife,
      SpeedBase,
      SpeedVar,
      SpeedLife,
      SpinBase,
      SpinVar,
      SpinLife,
      FixedForceBase,
      FixedForceVar,
      FixedForceLife,
      RandomMotionBase,
      RandomMotionVar,
      RandomMotionLife,
      EmissionForceBase,
      EmissionForceVar,
      EmissionAngleBase,
      EmissionAngleVar,
      EmissionArcBase,
      EmissionArcVar,
      RedLife,
      GreenLife,
      BlueLife,
      VisibilityLife,
      GraphCount
   };
   static constexpr U32 NodesPerBlock = 16;

   struct GraphRecord
   {
      InternedString name;
      k2dGraphField* graph;
   };

   k2dParticleEmitter();
   ~k2dParticleEmitter() override;
   DECLARE_CONOBJECT(k2dParticleEmitter);

   // ---- set-up and control by the owning effect
   void initialise(k2dParticleEffect* effect);
   // The owning effect (null once it is gone).
   k2dParticleEffect* getEffect() const;
   // The effect whose emitter list holds this emitter (an emitter is listed
   // by one effect at most).
   k2dParticleEffect* getListedBy() const;
   void setListedBy(k2dParticleEffect* effect);
   void playEmitter(bool resetParticles);
   void pauseEmitter();
   void stopEmitter();
   bool getPaused() const { return mPaused; }
   U32 getActiveParticleCount() const { return mLiveCount; }
   U32 getPoolSize() const { return mBlocks.size() * NodesPerBlock; }
   bool getVisible() const { return mVisible; }
   void setVisible(bool visible);
   bool getEmitterCollisionStatus() const { return mCollisionStatus; }
   void setEmitterCollisionStatus(bool on) { mCollisionStatus = on; }
   InternedString getEmitterName() const { return mEmitterName; }
   void setEmitterName(const char* name);

   // ---- life cycle (k2dParticleEmitterUpdate.cpp)
   void integrateParticles(F32 totalTime, F32 elapsedTime, k2dDebugStats* stats);
   bool checkParticleCollisions(k2dParticleEffect* effect, F32 elapsedTime);
   // ---- drawing (k2dParticleEmitterRender.cpp)
   void renderParticles(const RectF& viewPort, const RectF& viewIntersection);

   // ---- graphs
   void addGraph(const char* name, k2dGraphField* graph);
   k2dGraphField* findGraph(const char* name) const;
   void selectGraph(const char* name);
   k2dGraphField* getSelectedGraph() const { return mSelectedGraph; }
   InternedString getSelectedGraphName() const { return mSelectedGraphName; }
   k2dGraphField& graph(Graph which) { return mGraphs[which]; }
   const k2dGraphField& graph(Graph which) const { return mGraphs[which]; }
   const Vector<GraphRecord>& getGraphList() const { return mGraphList; }

   // ---- settings
   void setFixedAspect(bool on) { mFixedAspect = on; }
   bool getFixedAspect() const { return mFixedAspect; }
   void setFixedForceAngle(F32 degrees);
   F32 getFixedForceAngle() const { return mFixedForceAngle; }
   const k2dVector& getFixedForceDirection() const { return mFixedForceDirection; }
   void setOrientation(S32 mode) { mOrientation = mode; }
   S32 getOrientation() const { return mOrientation; }
   void setAlignAngleOffset(F32 degrees) { mAlignAngleOffset = degrees; }
   void setAlignKeepAligned(bool on) { mAlignKeepAligned = on; }
   void setRandomAngleOffset(F32 degrees) { mRandomAngleOffset = degrees; }
   void setRandomArc(F32 degrees) { mRandomArc = degrees; }
   void setFixedAngleOffset(F32 degrees) { mFixedAngleOffset = degrees; }
   void setEmitterType(S32 type) { mEmitterType = type; }
   S32 getEmitterType() const { return mEmitterType; }
   bool setImageMap(const char* name, U32 frame);
   bool setAnimationName(const char* name);
   bool getUsingAnimation() const { return mUsingAnimation; }
   k2dImageMapDatablock* getImageMap() const { return mImageMap.get(); }
   U32 getImageMapFrame() const { return mImageMapFrame; }
   void setPivotPoint(F32 x, F32 y);
   const k2dVector* getParticleQuad() const { return mParticleQuad; }
   void setUseEffectEmission(bool on) { mUseEffectEmission = on; }
   void setLinkEmissionRotation(bool on) { mLinkEmissionRotation = on; }
   void setIntenseParticles(bool on) { mIntenseParticles = on; }
   bool getIntenseParticles() const { return mIntenseParticles; }
   void setSingleParticle(bool on);
   bool getSingleParticle() const { return mSingleParticle; }
   void setAttachPositionToEmitter(bool on);
   bool getAttachPositionToEmitter() const { return mAttachPosition; }
   void setAttachRotationToEmitter(bool on) { mAttachRotation = on; }
   void setFirstInFrontOrder(bool on) { mFirstInFront = on; }
   void setBlending(bool blending, S32 srcFactor, S32 dstFactor);

   // ---- the live list, newest first (next) and oldest first (previous)
   k2dParticleNode* newestParticle() const { return mLive.next != &mLive ? mLive.next : nullptr; }
   k2dParticleNode* oldestParticle() const { return mLive.previous != &mLive ? mLive.previous : nullptr; }
   const k2dParticleNode* liveEnd() const { return &mLive; }

   // ---- the pool
   // A new live particle, born (null without an owning effect).
   k2dParticleNode* createParticle();
   void freeParticle(k2dParticleNode* node);
   void freeAllParticles();

private:
   void growParticlePool();
   void configureParticle(k2dParticleNode* node);
   void updateParticle(k2dParticleNode* node, F32 lifeFraction, F32 elapsed);

   SimObjectPtr<k2dParticleEffect> mEffect;
   SimObjectPtr<k2dParticleEffect> mListedBy;
   InternedString mEmitterName;
   k2dVector mParticleQuad[4];
   F32 mEmissionRemainder;
   bool mPaused;
   bool mVisible;
   k2dGraphField* mSelectedGraph;
   InternedString mSelectedGraphName;
   Vector<GraphRecord> mGraphList;
   Vector<k2dParticleNode*> mBlocks;
   k2dParticleNode* mFreeList;
   k2dParticleNode mLive;
   U32 mLiveCount;
   k2dGraphField mGraphs[GraphCount];
   bool mFixedAspect;
   k2dVector mFixedForceDirection;
   F32 mFixedForceAngle;
   S32 mOrientation;
   F32 mAlignAngleOffset;
   bool mAlignKeepAligned;
   F32 mRandomAngleOffset;
   F32 mRandomArc;
   F32 mFixedAngleOffset;
   S32 mEmitterType;
   k2dAnimationController mAnimationController;
   k2dImageMapRef mImageMap;
   U32 mImageMapFrame;
   InternedString mImageMapName;
   InternedString mAnimationName;
   bool mUsingAnimation;
   k2dVector mPivotPoint;
   bool mUseEffectEmission;
   bool mLinkEmissionRotation;
   bool mIntenseParticles;
   bool mSingleParticle;
   bool mAttachPosition;
   bool mAttachRotation;
   bool mFirstInFront;
   bool mBlending;
   S32 mSrcBlendFactor;
   S32 mDstBlendFactor;
   bool mCollisionStatus;
   U32 mSerialiseId;
   U32 mStreamTag;
};
