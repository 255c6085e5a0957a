// k2dParticleEmitter: one source of particles inside a particle effect. It
// keeps its settings, 32 graphs that shape how many particles it emits and
// how each looks and moves over its life, a pool of particle records with
// the list of live ones, and its image (an image-map frame or an
// animation). The owning effect starts, pauses and stops it, advances it
// once per integration step, collides and draws its particles.
//
// The settings and the pool are in k2dParticleEmitter.cpp, the life cycle
// (emission, birth, update, collisions) in k2dParticleEmitterUpdate.cpp,
// the drawing in k2dParticleEmitterRender.cpp, the "2DPE" stream and
// emitter files in k2dParticleEmitterStream.cpp and the script methods in
// k2dParticleEmitterScript.cpp.
#pragma once

#include "K2D/k2dAnimationController.h"
#include "K2D/k2dGraphField.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dUtility.h"
#include "console/simObject.h"
#include "core/color.h"

class Stream;
class k2dParticleEffect;
class k2dSceneGraph;
class k2dSceneObject;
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
   // The most particles one emitter keeps alive, and one scene's emitters
   // together: no effect (a file's rates and lives included) takes more
   // than a bounded share of memory and frame time. Emission holds back
   // while either is reached (a warning says so once per play).
   static constexpr U32 MaxLiveParticles = 16384;
   static constexpr U32 MaxSceneParticles = 65536;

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

   // ---- the "2DPE" stream and emitter files (k2dParticleEmitterStream.cpp)
   // Writes the whole emitter (graphs, settings, live particles); nothing,
   // successfully, when it was written under serialiseId already.
   virtual bool saveStream(Stream& stream, U32 serialiseId, U32 flag);
   // Replaces the emitter's state with the stream's; the particles are born
   // again and take their stored values.
   virtual bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool loading);
   // An emitter file holds one emitter stream with no particles (saving
   // stops the owning effect).
   bool saveEmitter(const char* fileName);
   bool loadEmitter(const char* fileName);
   static bool readBody1(k2dParticleEmitter* emitter, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool loading);
   static bool readBody2(k2dParticleEmitter* emitter, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool loading);
   static bool readBody3(k2dParticleEmitter* emitter, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool loading);
   static bool writeBody1(k2dParticleEmitter* emitter, Stream& stream, U32 serialiseId, U32 flag);
   static bool writeBody2(k2dParticleEmitter* emitter, Stream& stream, U32 serialiseId, U32 flag);
   static bool writeBody3(k2dParticleEmitter* emitter, Stream& stream, U32 serialiseId, U32 flag);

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
   // The angles refuse infinities and NaN (console error, angle kept).
   void setAlignAngleOffset(F32 degrees)
   {
      if (K2D::finiteValues("k2dParticleEmitter::setAlignAngleOffset()", {degrees}))
         mAlignAngleOffset = degrees;
   }
   F32 getAlignAngleOffset() const { return mAlignAngleOffset; }
   void setAlignKeepAligned(bool on) { mAlignKeepAligned = on; }
   bool getAlignKeepAligned() const { return mAlignKeepAligned; }
   void setRandomAngleOffset(F32 degrees)
   {
      if (K2D::finiteValues("k2dParticleEmitter::setRandomAngleOffset()", {degrees}))
         mRandomAngleOffset = degrees;
   }
   F32 getRandomAngleOffset() const { return mRandomAngleOffset; }
   void setRandomArc(F32 degrees)
   {
      if (K2D::finiteValues("k2dParticleEmitter::setRandomArc()", {degrees}))
         mRandomArc = degrees;
   }
   F32 getRandomArc() const { return mRandomArc; }
   void setFixedAngleOffset(F32 degrees)
   {
      if (K2D::finiteValues("k2dParticleEmitter::setFixedAngleOffset()", {degrees}))
         mFixedAngleOffset = degrees;
   }
   F32 getFixedAngleOffset() const { return mFixedAngleOffset; }
   void setEmitterType(S32 type) { mEmitterType = type; }
   S32 getEmitterType() const { return mEmitterType; }
   bool setImageMap(const char* name, U32 frame);
   bool setAnimationName(const char* name);
   bool getUsingAnimation() const { return mUsingAnimation; }
   k2dImageMapDatablock* getImageMap() const { return mImageMap.get(); }
   InternedString getImageMapName() const { return mImageMapName; }
   U32 getImageMapFrame() const { return mImageMapFrame; }
   InternedString getAnimationName() const { return mAnimationName; }
   void setPivotPoint(F32 x, F32 y);
   const k2dVector& getPivotPoint() const { return mPivotPoint; }
   const k2dVector* getParticleQuad() const { return mParticleQuad; }
   void setUseEffectEmission(bool on) { mUseEffectEmission = on; }
   bool getUseEffectEmission() const { return mUseEffectEmission; }
   void setLinkEmissionRotation(bool on) { mLinkEmissionRotation = on; }
   bool getLinkEmissionRotation() const { return mLinkEmissionRotation; }
   void setIntenseParticles(bool on) { mIntenseParticles = on; }
   bool getIntenseParticles() const { return mIntenseParticles; }
   void setSingleParticle(bool on);
   bool getSingleParticle() const { return mSingleParticle; }
   void setAttachPositionToEmitter(bool on);
   bool getAttachPositionToEmitter() const { return mAttachPosition; }
   void setAttachRotationToEmitter(bool on) { mAttachRotation = on; }
   bool getAttachRotationToEmitter() const { return mAttachRotation; }
   void setFirstInFrontOrder(bool on) { mFirstInFront = on; }
   bool getFirstInFrontOrder() const { return mFirstInFront; }
   void setBlending(bool blending, S32 srcFactor, S32 dstFactor);
   bool getBlending() const { return mBlending; }
   S32 getSrcBlendFactor() const { return mSrcBlendFactor; }
   S32 getDstBlendFactor() const { return mDstBlendFactor; }

   // ---- the live list, newest first (next) and oldest first (previous)
   k2dParticleNode* newestParticle() const { return mLive.next != &mLive ? mLive.next : nullptr; }
   k2dParticleNode* oldestParticle() const { return mLive.previous != &mLive ? mLive.previous : nullptr; }
   const k2dParticleNode* liveEnd() const { return &mLive; }

   // ---- the pool
   // A new live particle, born (null without an owning effect).
   k2dParticleNode* createParticle();
   void freeParticle(k2dParticleNode* node);
   void freeAllParticles();
   // How many of wanted more particles may live now, under this emitter's
   // limit and its scene's (fewer: a warning naming the operation, once per
   // play).
   U32 particleRoom(U32 wanted, const char* operation);

private:
   static bool readBody(k2dParticleEmitter* emitter, Stream& stream, k2dSceneGraph* graph,
                        Vector<k2dSceneObject*>& references, bool loading, U32 version);
   static bool writeBody(k2dParticleEmitter* emitter, Stream& stream, U32 serialiseId, U32 version);
   void growParticlePool();
   // Brings the scene's count of live particles up to date with this
   // emitter's share (moved along when the effect changed scenes).
   void tallyParticles();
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
   // The scene this emitter's live particles are counted in, and how many.
   SimObjectPtr<k2dSceneGraph> mTallyScene;
   U32 mTallied;
   bool mLimitWarned;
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
