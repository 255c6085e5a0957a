// TSShapeInstance: one animated, drawable copy of a shared TSShape. The
// shape keeps everything read-only; the instance keeps what differs per
// copy: an object instance per shape object and decal, the frame of every
// image-list material, the animated node transforms, the animation threads
// and their transition snapshots, the detail level with its intra-detail
// value, a forced alpha for fading, 32 trigger-state bits, the per-subshape
// dirty words and, on request, its own copy of the material list.
//
// TSShapeThread plays one sequence on an instance: a position advanced by
// a time scale, wrapped or clamped, turned into a keyframe pair, firing the
// sequence's triggers, and moving to another sequence through a timed blend
// from a snapshot of the pose.
//
// The instance (tsShapeInstance.cpp), its node animation (tsAnimate.cpp) and
// its threads (tsThread.cpp) run on the main thread; the render state and the
// animation scratch arrays are process-wide, so one instance animates or
// draws at a time.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "ts/tsShape.h"

#include <vector>

class TSMesh;
class TSMaterialList;
class TSShapeThread;
class GBitmap;
struct RectI;

class TSShapeInstance
{
public:
   enum DirtyBits : U32
   {
      DirtyTransforms = 0x01,
      DirtyVisibility = 0x02,
      DirtyMeshFrame = 0x04,
      DirtyMaterialFrame = 0x08,
      DirtyDecalFrame = 0x10,
      DirtyIflFrame = 0x20,
      DirtyThreadOrder = 0x40,
      DirtyAll = 0x7F,
   };

   // What every drawn thing has: the node that places it and its run of
   // mesh slots in the shape's mesh table (one per object detail).
   class ObjectInstance
   {
   public:
      virtual ~ObjectInstance() = default;
      S32 nodeIndex = -1;
      TSMesh** meshes = nullptr;
      S32 meshCount = 0;

      virtual void drawMesh(S32 objectDetail, TSMaterialList* materials) { (void)objectDetail, (void)materials; }
      virtual void drawEnvironmentPass(S32 objectDetail, TSMaterialList* materials)
      {
         (void)objectDetail, (void)materials;
      }
      virtual void drawDetailMapPass(S32 objectDetail, TSMaterialList* materials)
      {
         (void)objectDetail, (void)materials;
      }
      virtual void drawFogPass(S32 objectDetail, TSMaterialList* materials) { (void)objectDetail, (void)materials; }

   protected:
      // Makes this object's node transform the one on the model-view stack.
      void selectTransform() const;
   };

   class MeshObjectInstance : public ObjectInstance
   {
   public:
      const ShapeObject* object = nullptr;
      S32 meshFrame = 0;
      S32 materialFrame = 0;
      F32 visibility = 1.0f;

      // The mesh at an object detail, or null.
      TSMesh* getMesh(S32 objectDetail) const;
      void drawMesh(S32 objectDetail, TSMaterialList* materials) override;
      void drawEnvironmentPass(S32, TSMaterialList*) override {}
      void drawDetailMapPass(S32 objectDetail, TSMaterialList* materials) override;
      void drawFogPass(S32, TSMaterialList*) override {}
   };

   class DecalObjectInstance : public ObjectInstance
   {
   public:
      S32 targetIndex = -1;   // its target in meshObjects
      const MeshObjectInstance* targetObject = nullptr;
      const ShapeDecal* decal = nullptr;
      S32 frame = 0;

      void drawMesh(S32 objectDetail, TSMaterialList* materials) override;
   };

   struct IflMaterialInstance
   {
      const ShapeIflMaterial* material = nullptr;
      S32 frame = -1;
   };

   // The client's constructor: the handle of a loaded ".qts" resource.
   explicit TSShapeInstance(const ResourceHandle& shapeResource, bool loadMaterials = true);
   // A shape owned elsewhere (tests, tools): no resource is locked.
   explicit TSShapeInstance(TSShape* shape, bool loadMaterials = true);
   virtual ~TSShapeInstance();

   // ---- per-instance data
   std::vector<MeshObjectInstance> meshObjects;
   std::vector<DecalObjectInstance> decalObjects;
   Vector<IflMaterialInstance> iflMaterialInstances;
   Vector<MatrixF> nodeTransforms;
   Vector<PackedQuat> snapshotRotations;
   Vector<Point3F> snapshotTranslations;
   Vector<F32> snapshotUniformScales;
   Vector<Point3F> snapshotScaleFactors;
   Vector<PackedQuat> snapshotScaleRotations;
   bool scaleAnimated = false;
   S32 currentDetailLevel = 0;
   F32 currentIntraDetailLevel = 1.0f;
   ResourceHandle shapeResource;
   TSShape* shape = nullptr;
   TSMaterialList* materialList = nullptr;
   bool ownsMaterialList = false;
   bool allowDetailMaps = true;
   S32 maxDetailMapLevel = -1;
   bool forcedAlphaOn = false;
   F32 forcedAlpha = 1.0f;
   Vector<TSShapeThread*> threads;
   Vector<TSShapeThread*> transitionThreads;
   ShapeBitSet transitionRotationNodes;
   ShapeBitSet transitionTranslationNodes;
   ShapeBitSet transitionScaleNodes;
   U32 triggerStates = 0;
   Vector<U32> dirtyFlags;

   // ---- detail level, fade and triggers
   void setDetailLevel(S32 level, F32 intraDetail);
   S32 getCurrentDetailLevel() const { return currentDetailLevel; }
   F32 getCurrentIntraDetailLevel() const { return currentIntraDetailLevel; }
   S32 getDetailLevelCount() const { return shape ? shape->details.count : 0; }
   void setForcedAlpha(F32 alpha);
   F32 getForcedAlpha() const { return forcedAlphaOn ? forcedAlpha : 1.0f; }
   void setTriggerBits(U32 mask, bool on);
   // State n (1..32); clears it afterwards when asked.
   bool testTrigger(U32 state, bool clear);

   // ---- materials
   void makeOwnMaterialList();
   void assignMaterialList(TSMaterialList* list);

   // ---- drawing
   // Draws one detail level (-1: nothing) with an intra-detail value.
   virtual void renderDetail(S32 level, F32 intraDetail, const Point3F* objectScale = nullptr);
   // Draws the current level, fading into the next one.
   virtual void render(const Point3F* objectScale = nullptr);
   // Takes a w x h RGBA picture of a detail level seen through a view matrix
   // (the billboard views); null when no picture can be taken.
   GBitmap* renderToBitmap(U32 width, U32 height, bool mipmaps, const MatrixF& view, S32 level, F32 intraDetail,
                           bool supersample);
   GBitmap* drawShapeToBitmap(U32 width, U32 height, bool mipmaps, const MatrixF& view, bool supersample);

   // ---- node animation (tsAnimate.cpp)
   void animateCurrentDetail() { animateDetail(currentDetailLevel); }
   void animateDetail(S32 level);
   void animateAllSubshapes(bool markAll);
   void refreshNodeTransforms(bool mark);
   void markDirty(U32 bits);
   void clearDirty(U32 bits);
   void animateNodes(S32 subShape);

   // ---- threads (tsThread.cpp)
   TSShapeThread* createThread();
   void removeThread(TSShapeThread* thread);
   void setThreadSequence(TSShapeThread* thread, S32 sequence, F32 position);
   void blendThreadToSequence(TSShapeThread* thread, S32 sequence, F32 position, F32 duration, bool continuePlay);
   void setThreadTimeScale(TSShapeThread* thread, F32 scale);
   void advanceThreadTime(TSShapeThread* thread, F32 seconds);
   void clearTransition(TSShapeThread* thread);
   void snapshotTransitions();
   // Whether some thread's sequence scales nodes.
   void updateScaleAnimated();

   // Binds the "$pref::TS::..." variables and turns decal drawing on.
   static void registerShapePreferences();
   static bool smRenderDecals;
   static S32 smSkipRenderDLs;
   static S32 smSkipLoadDLs;
   static bool smFogTexture;
   static F32 smDetailAdjust;
   static bool smSkipFirstFog;
   static F32 smScreenError;
   static bool smUseTriangles;
   // The supersampling cap of billboard pictures.
   static S32 smMaxSupersample;

   TSShapeInstance(const TSShapeInstance&) = delete;
   TSShapeInstance& operator=(const TSShapeInstance&) = delete;

private:
   void initInstance(TSShape* shape, bool loadMaterials);
   void beginDetailDraw(S32 level, F32 intraDetail, const Point3F* objectScale);
   void endDetailDraw(S32 level);
   void prepareRenderState(S32 level, F32 intraDetail);
   void drawDetailMapPass(S32 first, S32 count, S32 objectDetail);
   void checkCollisionNames() const;
   // The folder of the shape resource ("" when there is none).
   const char* resourcePath() const;
   // Calls fn(mesh) for every object of a level's subshape with a mesh there.
   template <class F>
   void forEachLevelMesh(S32 level, F fn) const;

   // Node animation steps (tsAnimate.cpp).
   void sortThreads();
   void animateIflFrames();
   void animateVisibility(S32 subShape);
   void animateFrames(S32 subShape, bool meshFrames);
   void animateDecalFrames(S32 subShape);
   void blendTransitions(S32 first, S32 end);
   void applyBlendThread(const TSShapeThread& thread, S32 first, S32 end);
   // Object state of member rank e at a key (fallback when out of the table).
   const ShapeObjectState& tableAtState(const ShapeSequence& seq, S32 rank, S32 key,
                                        const ShapeObjectState& fallback) const;
};

// The sequence a thread plays, held as its index in the shape's table: a
// shape constructor may import sequences into a shape that instances are
// already playing, which moves the table, and the thread then reads its
// sequence at its new place.
class ThreadSequenceRef
{
public:
   void set(const TSShape* shape, S32 index)
   {
      mShape = shape;
      mIndex = index;
   }
   S32 index() const { return mIndex; }
   const ShapeSequence* get() const
   {
      return mShape && mIndex >= 0 && U32(mIndex) < mShape->sequences.size() ? &mShape->sequences[U32(mIndex)]
                                                                             : nullptr;
   }
   operator const ShapeSequence*() const { return get(); }
   const ShapeSequence* operator->() const { return get(); }

private:
   const TSShape* mShape = nullptr;
   S32 mIndex = -1;
};

class TSShapeThread
{
   friend class TSShapeInstance;

public:
   S32 priority = 0;
   TSShapeInstance* instance = nullptr;
   ThreadSequenceRef sequence;
   F32 pos = 0.0f;
   F32 timeScale = 1.0f;
   S32 key1 = 0;
   S32 key2 = 0;
   F32 keyPos = 0.0f;
   bool inTransition = false;
   F32 transitionDuration = 0.0f;
   F32 transitionPos = 0.0f;
   F32 transitionDirection = 1.0f;
   F32 transitionContinue = 0.0f;
   ShapeBitSet transitionRotationNodes;
   ShapeBitSet transitionTranslationNodes;
   ShapeBitSet transitionScaleNodes;
   S32 oldSequence = 0;
   F32 oldPos = 0.0f;
   F32 pathStart = 0.0f;
   F32 pathEnd = 0.0f;
   S32 pathLoops = 0;
   bool tracksPath = false;

   explicit TSShapeThread(TSShapeInstance* owner);

   // The keyframe pair and blend position for pos.
   void selectKeyframes();
   void setSequence(S32 index, F32 position);
   void startTransition(S32 index, F32 position, F32 duration, bool continuePlay);
   void advanceTime(F32 seconds);
   void advancePos(F32 delta);
   S32 sequenceIndex() const;

private:
   void setSequenceKeys(S32 index, F32 position);
   void fireTriggers();
   void fireSpan(F32 from, F32 to);
};
