// k2dSceneGraph: one 2D world. A SimSet of scene objects and groups that
// keeps its objects in a circular list (oldest first) and in its spatial
// bins, advances them once per frame in variable or fixed physics steps,
// and deletes objects that asked for it at a safe point of the frame.
//
// k2dDebugStats: the counters of a scene graph's last frame.
#pragma once

#include "K2D/k2dSceneContainer.h"
#include "K2D/k2dUtility.h"
#include "console/namespaceChain.h"
#include "console/simSet.h"

class k2dBaseDatablock;
class k2dSceneObject;
class k2dSceneObjectGroup;
class k2dSceneWindow;
class k2dTileMap;

struct k2dDebugStats
{
   U32 potentialRenders = 0;
   U32 actualRenders = 0;
   F32 renderHitPercent = 0.0f;
   U32 sortedObjects = 0;
   U32 unused = 0;
   U32 potentialCollisions = 0;
   U32 actualCollisions = 0;
   F32 collisionHitPercent = 0.0f;
   U32 contacts = 0;
   U32 freeParticles = 0;
   U32 usedParticles = 0;
   U32 physicsIterations = 0;
   F32 steppedTime = 0.0f;
   F32 carriedTime = 0.0f;
   F32 clampedTime = 0.0f;
   U32 binRelocations = 0;
   U32 binSearches = 0;
   U32 binCollisions = 0;

   void reset() { *this = k2dDebugStats(); }
};

class k2dSceneGraph : public SimSet
{
   typedef SimSet Parent;

public:
   k2dSceneGraph();
   ~k2dSceneGraph() override;

   static void registerFields();
   DECLARE_CONOBJECT(k2dSceneGraph);

   bool onAdd() override;
   void onRemove() override;
   void addObject(SimObject* object) override;

   // Clears the scene first when already initialised. Bin size and count are
   // checked before anything is freed or allocated: bad values are refused.
   bool initialise(F32 binSize, U32 binCount, bool useLayerSorting, bool lastInFrontSorting);
   bool isInitialised() const { return mInitialised; }

   void addToScene(k2dSceneObject* object);
   void addToScene(k2dSceneObjectGroup* group);
   // An object placed in the scene before it was registered (a field set
   // inside its creation block) joins the scene's object set once it is.
   void adoptRegisteredObject(k2dSceneObject* object);
   void removeFromScene(k2dSceneObject* object);
   void removeFromScene(k2dSceneObjectGroup* group);
   void clearScene(bool deleteObjects);
   // Moves a linked object in the object list to directly after another.
   void moveObjectAfter(k2dSceneObject* object, k2dSceneObject* after);
   // True when both are in the list and object comes somewhere after other.
   bool listsAfter(k2dSceneObject* object, k2dSceneObject* other);
   // While a level is read (a scene file, or the mounts of a level script),
   // the file's order of the objects stands: it already has each child
   // after its parent, so a mount keeps the child where it is then.
   bool isKeepingFileOrder() const { return mKeepingFileOrder > 0; }
   class FileOrderScope
   {
   public:
      explicit FileOrderScope(k2dSceneGraph* graph) : mGraph(graph) { graph->mKeepingFileOrder++; }
      // A script run meanwhile may have deleted the scene.
      ~FileOrderScope()
      {
         if (mGraph)
            mGraph->mKeepingFileOrder--;
      }
      FileOrderScope(const FileOrderScope&) = delete;
      FileOrderScope& operator=(const FileOrderScope&) = delete;

   private:
      SimObjectPtr<k2dSceneGraph> mGraph;
   };

   void queueSafeDelete(k2dSceneObject* object);
   void processSafeDeletes(bool force);
   U32 getSafeDeleteQueueSize() const { return mSafeDeleteQueue.size(); }

   void processFrame(F32 elapsed);
   // False when a script run by the step deleted this scene graph.
   bool integrateStep(F32 step, k2dDebugStats* stats);
   // The step visits the objects with work in it, in the order of the
   // object list: those that move, turn, are pushed, mounted, timed or
   // otherwise busy (k2dSceneObject::isStill). An object leaves them when a
   // step of its own finds it still, and comes back (activateObject) as soon
   // as anything gives it work; the objects left out would have done
   // nothing in the step.
   void activateObject(k2dSceneObject* object);
   U32 getActiveObjectCount() const;
   // The work the scene has done to keep its objects in list order: list
   // keys given by spreading or renumbering, and the comparisons that place
   // objects among the active ones (it rises by a few for each object that
   // moves in the list or joins the steps, at any count).
   U64 getListOrderWork() const { return mListOrderWork; }

   void setConstantForce(const k2dVector& force, bool gravitic);
   const k2dVector& getConstantForce() const { return mConstantForce; }
   bool getConstantForceActive() const { return mConstantForceActive; }
   bool getConstantForceGravitic() const { return mConstantForceGravitic; }
   S32 getSceneObject(U32 index);
   U32 getChildCount() const { return mObjectCount; }
   void resetLayerLists();
   void updatePeakStatistics();

   void addSceneWindow(SimObject* window);
   void removeSceneWindow(SimObject* window);
   SimSet& getSceneWindows() { return mSceneWindows; }
   // The scene window drawing the scene, while it draws it (none otherwise).
   k2dSceneWindow* getRenderWindow() const { return mRenderWindow; }
   void setRenderWindow(k2dSceneWindow* window) { mRenderWindow = window; }

   // ---- settings (checked: a target rate that is not positive and fewer
   // than one iteration are refused with a warning)
   bool setPhysicsLimitFPS(F32 fps);
   bool setPhysicsTargetFPS(F32 fps);
   bool setPhysicsMaxIterations(S32 iterations);
   void setPhysicsFPSActive(bool active) { mPhysicsFPSActive = active; }
   F32 getPhysicsLimitFPS() const { return mPhysicsLimitFPS; }
   F32 getPhysicsTargetFPS() const { return mPhysicsTargetFPS; }
   S32 getPhysicsMaxIterations() const { return mPhysicsMaxIterations; }
   bool getPhysicsFPSActive() const { return mPhysicsFPSActive; }
   void setScenePause(bool paused) { mScenePaused = paused; }
   bool getScenePause() const { return mScenePaused; }

   F32 getSceneTime() const { return mSceneTime; }
   F32 getSteppedTime() const { return mSteppedTime; }
   F32 getCarriedTime() const { return mCarriedTime; }
   F32 getClampedTime() const { return mClampedTime; }
   U32 getFramesBeforeLastStep() const { return mFramesBeforeLastStep; }
   U32 getFramesWithoutStep() const { return mFramesWithoutStep; }
   F32 getLowestFrameRate() const { return mLowestFrameRate; }
   F32 getHighestFrameRate() const { return mHighestFrameRate; }
   U32 getPeakRelocations() const { return mPeakRelocations; }
   U32 getPeakCollisionBins() const { return mPeakCollisionBins; }
   U32 getStepCounter() const { return mStepCounter; }
   // True while one of the scene's integration steps runs (its collision
   // contacts may then be held by the code that found them).
   bool isStepping() const;
   k2dDebugStats& getDebugStats() { return mDebugStats; }
   U32 getDebugMask() const { return mDebugMask; }
   void setDebugMask(U32 mask) { mDebugMask = mask; }
   S32 getSuspensionCount() const { return mSuspensionCount; }
   void setSuspensionCount(S32 count) { mSuspensionCount = count; }
   bool getUseLayerSorting() const { return mUseLayerSorting; }
   bool getLastInFrontSorting() const { return mLastInFrontSorting; }
   bool isLoading() const { return mLoading; }
   void setLoading(bool loading) { mLoading = loading; }
   // The live particles of all emitters of the scene's effects (each
   // emitter adds and takes away its own share; their limit is theirs).
   U32 getLiveParticleCount() const { return mLiveParticles; }
   void addLiveParticles(S32 change) { mLiveParticles = U32(S32(mLiveParticles) + change); }

   // ==== drawing and picking (k2dSceneGraphRender.cpp)
   enum LayerSortMode : S32
   {
      SortNormal = 0,
      SortYAxis = 1,
      SortXAxis = 2,
      SortNegativeYAxis = 3,
      SortNegativeXAxis = 4,
   };
   enum DrawOrderCommand : S32
   {
      DrawOrderFront = 0,
      DrawOrderBack = 1,
      DrawOrderForward = 2,
      DrawOrderBackward = 3,
      DrawOrderInvalid = -1,
   };
   enum { LayerCount = 32 };

   // Draws what the view rectangle shows, layer 31 first and layer 0 last,
   // each layer in its sort order; the caller has set up view and
   // projection. Fills the render counters of the statistics.
   void drawScene(const RectF& viewRect, U32 layerMask, U32 groupMask, k2dDebugStats* stats);

   // Each pick fills the pick results: nearest layer first, and within a
   // layer the frontmost object first (with layer sorting on).
   U32 pickPoint(const Point2F& point, U32 groupMask, U32 layerMask, bool showInvisible,
                 k2dSceneObject* excluded, bool useBoundingBox);
   // Sorted by entry time along the segment.
   bool pickLine(const Point2F& start, const Point2F& end, U32 groupMask, U32 layerMask, bool showInvisible,
                 k2dSceneObject* excluded);
   U32 pickRect(const Point2F& cornerA, const Point2F& cornerB, U32 groupMask, U32 layerMask,
                bool showInvisible, k2dSceneObject* excluded, bool useBoundingBox);
   // A radius that is not above zero warns and picks nothing.
   U32 pickRadius(const Point2F& centre, F32 radius, U32 groupMask, U32 layerMask, bool showInvisible,
                  k2dSceneObject* excluded);
   const Vector<k2dSceneObject*>& getPickResults() const { return mPickResults; }
   // Empties the pick results and the pick layer lists.
   void clearPickLists();

   // The draw-order commands by name ("FRONT", "BACK", "FORWARD",
   // "BACKWARD", any case); DrawOrderInvalid for any other text.
   static S32 drawOrderCommandFromName(const char* name);
   bool setLayerDrawOrder(k2dSceneObject* object, S32 command);
   bool setSceneDrawOrder(k2dSceneObject* object, S32 command);

   void setUseLayerSorting(bool on) { mUseLayerSorting = on; }
   void setLastInFrontSorting(bool on) { mLastInFrontSorting = on; }
   // Layers 0 to 31; other layers are ignored (mode SortNormal read back).
   void setLayerSortMode(U32 layer, S32 mode);
   S32 getLayerSortMode(U32 layer) const { return layer < LayerCount ? mLayerSortMode[layer] : SortNormal; }
   // "Normal", "Y Axis", "X Axis", "-Y Axis", "-X Axis" (any case); -1 and
   // "" for anything else.
   static S32 layerSortModeFromName(const char* name);
   static const char* layerSortModeName(S32 mode);
   // The "UseLayerSorting" and "layerSortMode0".."layerSortMode31" fields.
   static void registerDrawFields();

   // Called once the layers of a scene draw are done, so batched quads are
   // on the screen before drawScene returns (quad batches register here).
   // Anything drawing GL of its own in between flushes the batches first.
   typedef void (*LayerFlushFn)();
   static void addLayerFlush(LayerFlushFn fn);
   // ==== end of drawing and picking

   k2dSceneContainer& getContainer() { return mContainer; }
   k2dSceneObject* getListHead() const { return mListHead; }
   k2dTileMap* getGlobalTileMap() const;
   // A new, empty global tile map takes the place of one that was deleted
   // (by a clear: a level restart). A loaded scene file's map becomes the
   // global one; a file without one leaves the scene without one.
   void restoreGlobalTileMap();
   // Set when clearScene(true) took the global tile map with the rest: a
   // script that asks for the map after a restart gets a new one. A map a
   // script deleted itself is not made anew (getGlobalTileMap answers 0).
   bool globalTileMapCleared() const { return mGlobalTileMapCleared; }

   // The scene object of the newest and oldest ends of the object list
   // (null when empty).
   k2dSceneObject* firstObject() const;

   // The scene graph objects created by a level script or effect loader find.
   static k2dSceneGraph* loadingSceneGraph();

   InternedString mClassName;
   InternedString mSuperclassName;
   SimObjectPtr<k2dBaseDatablock> mConfig;

   // ==== scene streams, scene files and level scripts (k2dSceneObjectStream.cpp)
   virtual bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber);
   virtual bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy);
   // The version-2 body of the graph's part (after tag and version).
   bool readStreamBody(Stream& stream, Vector<k2dSceneObject*>& references);
   bool writeStreamBody(Stream& stream, U32 referenceNumber);
   bool saveScene(const char* fileName);
   bool loadScene(const char* fileName);
   void emitScript(Stream& stream, U32 level, U32 flags) override;
   // Mounts the objects of a level script that just ran, by their
   // "mountID"/"mountToID" fields.
   void performPostInit();
   // The objects of the scene, in list order, whose "mountID" field reads
   // as id (while performPostInit runs, from a table it makes once).
   void objectsWithMountId(S32 id, Vector<k2dSceneObject*>& found);
   // A new serialise id for a save or copy, taken from one counter shared
   // by every scene graph, so that an id never names two saves, whichever
   // graphs an object has been in. The graph keeps the last id it took.
   U32 nextSerialiseId();
   U32 getSerialiseIdCounter() const { return mSerialiseIdCounter; }
   S32 getDrawOrderCounter() const { return mDrawOrderCounter; }
   static void clearLoadingSceneGraph();
   // ==== end of scene streams

private:
   struct SafeDeleteEntry
   {
      SimId id;
      k2dSceneObject* object;
      bool ready;
   };

   void linkObject(k2dSceneObject* object);
   void unlinkObject(k2dSceneObject* object);
   void deactivateObject(k2dSceneObject* object);
   // Every object of the list steps (a scene-wide force reaches them all).
   void activateAllObjects();
   bool groupContainsObject(SimObject* object) const;
   void renumberObjectList();
   // Gives object, just put after another object of the list between two
   // keys that leave no room, a key in order by spreading the keys of the
   // smallest stretch of key space around it that holds its objects thinly
   // enough; false when none does (the keys are then renumbered when next
   // needed). Objects put one after another at one place (every child
   // mounted on one parent goes directly after it) cost a few keys each.
   bool spreadListKeys(k2dSceneObject* object);

   bool mInitialised;
   U32 mObjectCount;
   // Objects in the list whose completeIntegration does work.
   U32 mCompletingObjects = 0;
   F32 mSceneTime;
   bool mScenePaused;
   F32 mPhysicsLimitFPS;
   F32 mPhysicsTargetFPS;
   S32 mPhysicsMaxIterations;
   bool mPhysicsFPSActive;
   k2dVector mConstantForce;
   bool mConstantForceActive;
   bool mConstantForceGravitic;
   F32 mLowestFrameRate;
   F32 mHighestFrameRate;
   F32 mSteppedTime;
   F32 mCarriedTime;
   F32 mClampedTime;
   U32 mFramesBeforeLastStep;
   U32 mFramesWithoutStep;
   U32 mDebugMask;
   k2dSceneContainer mContainer;
   U32 mPeakRelocations;
   U32 mPeakCollisionBins;
   k2dSceneObject* mListHead;
   // The objects with work in a step, ordered by their list keys: an object
   // joins or leaves them at any place for a few comparisons, so objects
   // put in the middle of the list (children going in after their parent)
   // cost the same at any count.
   struct ActiveObjects;
   ActiveObjects* mActive = nullptr;
   U64 mListOrderWork = 0;
   U32 mStepCounter;
   U32 mLiveParticles = 0;
   SimObjectPtr<SimObject> mGlobalTileMap;
   bool mGlobalTileMapCleared = false;
   S32 mDrawOrderCounter;
   bool mUseLayerSorting;
   bool mLastInFrontSorting;
   U32 mSerialiseIdCounter;
   bool mLoading;
   // While performPostInit runs: the ids of the objects by the number
   // their "mountID" field reads as, in list order.
   struct MountIdTable;
   MountIdTable* mMountIdTable = nullptr;
   SimSet mSceneWindows;
   k2dSceneWindow* mRenderWindow = nullptr;
   S32 mSuspensionCount;
   k2dDebugStats mDebugStats;
   Vector<SafeDeleteEntry> mSafeDeleteQueue;
   Vector<SafeDeleteEntry> mSafeDeleteWork;
   Vector<k2dSceneObject*> mPickResults;
   Vector<k2dSceneObject*> mPickLayerLists[32];
   Vector<k2dSceneObject*> mDrawLayerLists[32];
   // What the last scene draw's bin query found, by layer in the order
   // found (before sorting), with what it was asked and the count of query
   // changes it was taken at: a draw of the same view with no change since
   // takes it again rather than walking the bins.
   struct ViewQuery
   {
      bool valid = false;
      RectF view;
      U32 layerMask = 0;
      U32 groupMask = 0;
      U64 changes = 0;
      U32 found = 0;
      U32 binSearches = 0;
      Vector<k2dSceneObject*> lists[32];
   } mLastViewQuery;
   NamespaceChain mNamespaceChain;
   bool mNamespacesLinked;
   // Where getSceneObject last arrived (index and object; none after a
   // change it cannot follow), and the list keys that give the order of any
   // two objects while mListKeysOrdered holds.
   k2dSceneObject* mCursorObject = nullptr;
   U32 mCursorIndex = 0;
   U32 mNextListKey = 0;
   bool mListKeysOrdered = true;
   U32 mKeepingFileOrder = 0;
   // ==== drawing and picking state
   S32 mLayerSortMode[LayerCount] = {};
   // ==== end of drawing and picking state

public:
   U32 mLastWrittenSerialiseId;
   U32 mStreamTag;
};
