// The scene graph: objects and groups, the object list, safe deletion and
// the frame update.
#include "K2D/k2dSceneGraph.h"

#include "K2D/k2dBaseDatablock.h"
#include "K2D/k2dSceneCamera.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dSceneTicker.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dTileMap.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "platform/profiler.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>

IMPLEMENT_CONOBJECT(k2dSceneGraph);

namespace
{
   SimObjectPtr<k2dSceneGraph> gLoadingSceneGraph;
   // Only the last fixed step's counters reach a frame's statistics.
   k2dDebugStats gScratchStats;

   // Orders the active objects by their list keys, counting its work.
   struct ListOrder
   {
      U64* work;
      bool operator()(const k2dSceneObject* a, const k2dSceneObject* b) const
      {
         ++*work;
         return a->mSceneListKey < b->mSceneListKey;
      }
   };
   using ActiveSet = std::set<k2dSceneObject*, ListOrder>;

   // The pass in progress: next is the first object of the list it has not
   // passed yet (objects unlinked meanwhile move it on), nextActive the
   // first of the active objects at or after it. A graph removed meanwhile
   // clears graph, which ends the walk.
   struct PassWalk
   {
      k2dSceneGraph* graph = nullptr;
      k2dSceneObject* next = nullptr;
      ActiveSet::iterator nextActive;
   };
   Vector<PassWalk*>& activeWalks()
   {
      static Vector<PassWalk*>* walks = V_NEW Vector<PassWalk*>;
      return *walks;
   }
}

struct k2dSceneGraph::ActiveObjects
{
   explicit ActiveObjects(U64* work) : set(ListOrder{work}) {}
   ActiveSet set;
};

bool k2dSceneGraph::isStepping() const
{
   const Vector<PassWalk*>& walks = activeWalks();
   for (U32 i = 0; i < walks.size(); i++)
      if (walks[i]->graph == this)
         return true;
   return false;
}

k2dSceneGraph* k2dSceneGraph::loadingSceneGraph()
{
   return gLoadingSceneGraph;
}

// ==== level scripts
void k2dSceneGraph::clearLoadingSceneGraph()
{
   gLoadingSceneGraph = nullptr;
}
// ==== end of level scripts

k2dSceneGraph::k2dSceneGraph()
   : mClassName(gStringTable->intern("")), mSuperclassName(gStringTable->intern("")),
     mInitialised(false), mObjectCount(0), mSceneTime(0.0f), mScenePaused(false), mPhysicsLimitFPS(0.5f),
     mPhysicsTargetFPS(80.0f), mPhysicsMaxIterations(3), mPhysicsFPSActive(false), mConstantForceActive(false),
     mConstantForceGravitic(false), mLowestFrameRate(10000.0f), mHighestFrameRate(0.0f), mSteppedTime(0.0f),
     mCarriedTime(0.0f), mClampedTime(0.0f), mFramesBeforeLastStep(0), mFramesWithoutStep(0), mDebugMask(0),
     mContainer(this), mPeakRelocations(0), mPeakCollisionBins(0), mListHead(nullptr), mStepCounter(1),
     mDrawOrderCounter(0), mUseLayerSorting(true), mLastInFrontSorting(true),
     mSerialiseIdCounter(2), mLoading(false), mSuspensionCount(0), mNamespacesLinked(false),
     mLastWrittenSerialiseId(1), mStreamTag(0x47534432)
{
   // The list head is a sentinel: never registered, never in a scene.
   mListHead = V_NEW k2dSceneObject;
   mActive = V_NEW ActiveObjects(&mListOrderWork);
}

k2dSceneGraph::~k2dSceneGraph()
{
   while (mObjectCount > 0)
      removeFromScene(mListHead->mScenePrev);
   delete mListHead;
   mListHead = nullptr;
   delete mActive;
   mActive = nullptr;
}

U32 k2dSceneGraph::getActiveObjectCount() const
{
   return U32(mActive->set.size());
}

void k2dSceneGraph::registerFields()
{
   Parent::registerFields();
   declareField("class", TypeString, Offset(mClassName, k2dSceneGraph), "Class namespace of the scene graph.");
   declareField("superclass", TypeString, Offset(mSuperclassName, k2dSceneGraph),
                "Superclass namespace of the scene graph.");
   declareField("config", Typek2dBaseDatablockPtr, Offset(mConfig, k2dSceneGraph),
                "Scene graph datablock applied when the graph is added.");
   registerDrawFields();
}

//-----------------------------------------------------------------------------
// Registration.

bool k2dSceneGraph::onAdd()
{
   if (!Parent::onAdd())
      return false;

   k2dSceneGraphDatablock* config = dynamic_cast<k2dSceneGraphDatablock*>(mConfig.get());
   if (K2D::isValidDatablock(config))
   {
      U32 count = config->containerBinCount > 0 ? U32(config->containerBinCount) : 0;
      initialise(config->containerBinSize, count, config->useLayerSorting, config->lastInFrontSorting);
      setPhysicsLimitFPS(config->scenePhysicsLimitFPS);
      setPhysicsTargetFPS(config->scenePhysicsTargetFPS);
      setPhysicsMaxIterations(config->scenePhysicsMaxIterations);
      mPhysicsFPSActive = config->scenePhysicsFPSActive;
   }

   mNamespaceChain.link(this, getClassName(), mSuperclassName, mClassName);
   mNamespacesLinked = true;

   if (!mInitialised)
      initialise(20.0f, 256, true, true);

   k2dSceneTicker::instance().addSceneGraph(this);
   resetLayerLists();

   restoreGlobalTileMap();

   gLoadingSceneGraph = this;
   Con::executeArgs(this, 1, "onAdd");
   return true;
}

namespace
{
   // Groups do not own a reference on their graph: a graph that goes leaves
   // its groups (and their nested groups) in no scene.
   void releaseGroups(SimSet* set, k2dSceneGraph* graph)
   {
      for (SimObject* member : *set)
      {
         k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(member);
         if (group && group->getSceneGraph() == graph)
         {
            group->setSceneGraph(nullptr);
            releaseGroups(group, graph);
         }
      }
   }
}

void k2dSceneGraph::onRemove()
{
   // A step under way (this removal comes from one of its scripts) ends.
   Vector<PassWalk*>& walks = activeWalks();
   for (U32 i = 0; i < walks.size(); i++)
      if (walks[i]->graph == this)
         walks[i]->graph = nullptr;
   Con::executeArgs(this, 1, "onRemove");
   releaseGroups(this, this);
   Parent::onRemove();
   clearScene(true);
   if (mNamespacesLinked)
   {
      mNamespaceChain.unlink();
      mNamespacesLinked = false;
   }
   processSafeDeletes(true);
   // The windows showing the scene let go of it (each takes itself out of
   // the set).
   while (!mSceneWindows.empty())
   {
      SimObject* first = mSceneWindows.first();
      if (k2dSceneWindow* window = dynamic_cast<k2dSceneWindow*>(first))
         window->resetSceneGraph();
      if (!mSceneWindows.empty() && mSceneWindows.first() == first)
         mSceneWindows.detachObject(first);
   }
   mRenderWindow = nullptr;
   k2dSceneTicker::instance().removeSceneGraph(this);
}

//-----------------------------------------------------------------------------
// Settings.

bool k2dSceneGraph::initialise(F32 binSize, U32 binCount, bool useLayerSorting, bool lastInFrontSorting)
{
   // Checked before the scene is touched, so a bad request changes nothing.
   if (!(binSize > 0.0f) || !std::isfinite(binSize) || binCount == 0 ||
       binCount > U32(k2dSceneContainer::MaxBinCount))
   {
      Con::warn("k2dSceneGraph::initialise() - Invalid bin size/count (%f/%u)!", binSize, binCount);
      if (!mInitialised)
         return initialise(20.0f, 256, useLayerSorting, lastInFrontSorting);
      return false;
   }
   if (mInitialised)
   {
      clearScene(true);
      mContainer.clearBins();
   }
   if (!mContainer.initialise(this, binSize, binCount))
      return false;
   mUseLayerSorting = useLayerSorting;
   mLastInFrontSorting = lastInFrontSorting;
   mInitialised = true;
   // A scene file being read brings its own map (or none).
   if (!mLoading)
      restoreGlobalTileMap();
   return true;
}

bool k2dSceneGraph::setPhysicsLimitFPS(F32 fps)
{
   if (!(fps > 0.0f) || !std::isfinite(fps))
   {
      Con::warn("k2dSceneGraph::setPhysicsLimitFPS() - Invalid rate (%f)!", fps);
      return false;
   }
   mPhysicsLimitFPS = fps;
   return true;
}

bool k2dSceneGraph::setPhysicsTargetFPS(F32 fps)
{
   if (!(fps > 0.0f) || !std::isfinite(fps))
   {
      Con::warn("k2dSceneGraph::setPhysicsTargetFPS() - Invalid rate (%f)!", fps);
      return false;
   }
   mPhysicsTargetFPS = fps;
   return true;
}

bool k2dSceneGraph::setPhysicsMaxIterations(S32 iterations)
{
   if (iterations < 1)
   {
      Con::warn("k2dSceneGraph::setPhysicsMaxIterations() - Invalid iterations (%d)!", iterations);
      return false;
   }
   mPhysicsMaxIterations = iterations;
   return true;
}

void k2dSceneGraph::setConstantForce(const k2dVector& force, bool gravitic)
{
   if (!K2D::finiteValues("k2dSceneGraph::setConstantForce()", {force.x, force.y}))
      return;
   mConstantForce = force;
   mConstantForceGravitic = gravitic;
   mConstantForceActive = force.x * force.x + force.y * force.y >= K2D::Epsilon;
   // It reaches every object, resting or not.
   if (mConstantForceActive)
      activateAllObjects();
}

S32 k2dSceneGraph::getSceneObject(U32 index)
{
   if (index >= mObjectCount)
   {
      Con::warn("k2dSceneGraph::getSceneObject() - Cannot retrieve specified object index (%d)!", S32(index));
      return 0;
   }
   // Walk from the nearest of the list's two ends and the place the last
   // call arrived at, so that asking for every index in turn is linear.
   if (!mListKeysOrdered)
      renumberObjectList();
   k2dSceneObject* object = mListHead->mSceneNext;
   U32 at = 0;
   U32 distance = index;
   if (mObjectCount - 1 - index < distance)
   {
      object = mListHead->mScenePrev;
      at = mObjectCount - 1;
      distance = at - index;
   }
   if (mCursorObject && (index >= mCursorIndex ? index - mCursorIndex : mCursorIndex - index) < distance)
   {
      object = mCursorObject;
      at = mCursorIndex;
   }
   for (; at < index; at++)
      object = object->mSceneNext;
   for (; at > index; at--)
      object = object->mScenePrev;
   mCursorObject = object;
   mCursorIndex = index;
   return S32(object->getId());
}

U32 k2dSceneGraph::nextSerialiseId()
{
   // Ids 0 and 1 are never handed out (1 is every writer's "not written").
   static U32 counter = 2;
   if (++counter < 2)
      counter = 2;
   mSerialiseIdCounter = counter;
   return counter;
}

void k2dSceneGraph::renumberObjectList()
{
   mNextListKey = 0;
   for (k2dSceneObject* o = mListHead->mSceneNext; o != mListHead; o = o->mSceneNext)
      o->mSceneListKey = mNextListKey++;
   mListOrderWork += mObjectCount;
   mListKeysOrdered = true;
   mCursorObject = nullptr;
}

bool k2dSceneGraph::spreadListKeys(k2dSceneObject* object)
{
   // The aligned stretch of 2^level keys around the key of the object
   // before it grows a level at a time until it holds its objects (the new
   // one among them) at fewer than one in 1.2^level of its keys; their keys
   // are then spread evenly across it. A stretch is spread only once it has
   // filled again, so each object put in costs a few keys on the average.
   k2dSceneObject* before = object->mScenePrev;
   const U64 key = before == mListHead ? 0 : before->mSceneListKey;
   k2dSceneObject* first = object;
   k2dSceneObject* last = object;
   U64 count = 1;
   F64 room = 1.0;
   for (U32 level = 1; level <= 32; level++)
   {
      room *= 2.0 / 1.2;
      const U64 size = U64(1) << level;
      const U64 base = key & ~(size - 1);
      while (first->mScenePrev != mListHead && first->mScenePrev->mSceneListKey >= base &&
             first->mScenePrev->mSceneListKey <= key)
      {
         first = first->mScenePrev;
         count++;
      }
      while (last->mSceneNext != mListHead && last->mSceneNext->mSceneListKey >= base &&
             last->mSceneNext->mSceneListKey < base + size && last->mSceneNext->mSceneListKey > key)
      {
         last = last->mSceneNext;
         count++;
      }
      // The key of the last object of the list stays below the next key
      // appended.
      const bool reachesEnd = last->mSceneNext == mListHead;
      if (F64(count) >= room || (reachesEnd && base + size > 0xFFFFFFFFull))
         continue;
      const U64 step = size / (count + 1);
      U64 next = base + step;
      mListOrderWork += count;
      for (k2dSceneObject* o = first;; o = o->mSceneNext)
      {
         o->mSceneListKey = U32(next);
         next += step;
         if (o == last)
            break;
      }
      if (reachesEnd)
         mNextListKey = last->mSceneListKey + 1;
      return true;
   }
   return false;
}

k2dSceneObject* k2dSceneGraph::firstObject() const
{
   return mObjectCount ? mListHead->mSceneNext : nullptr;
}

k2dTileMap* k2dSceneGraph::getGlobalTileMap() const
{
   return dynamic_cast<k2dTileMap*>(mGlobalTileMap.get());
}

void k2dSceneGraph::restoreGlobalTileMap()
{
   k2dTileMap* current = getGlobalTileMap();
   if (!isProperlyAdded() || (current && !current->mSafeDeletePending))
      return;
   SimObject* map = dynamic_cast<SimObject*>(AbstractClassRep::instantiate("k2dTileMap"));
   if (!map)
      return;
   if (!map->addToSim())
   {
      map->dispose();
      return;
   }
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(map))
      addToScene(sceneObject);
   mGlobalTileMap = map;
   mGlobalTileMapCleared = false;
}

void k2dSceneGraph::resetLayerLists()
{
   mLastViewQuery.valid = false;
   mPickResults.clear();
   for (U32 i = 0; i < 32; i++)
   {
      mPickLayerLists[i].clear();
      mDrawLayerLists[i].clear();
   }
}

void k2dSceneGraph::updatePeakStatistics()
{
   if (mDebugStats.binRelocations > mPeakRelocations)
      mPeakRelocations = mDebugStats.binRelocations;
   if (mDebugStats.binCollisions > mPeakCollisionBins)
      mPeakCollisionBins = mDebugStats.binCollisions;
}

void k2dSceneGraph::addSceneWindow(SimObject* window)
{
   if (!mSceneWindows.isMember(window))
      mSceneWindows.addObject(window);
}

void k2dSceneGraph::removeSceneWindow(SimObject* window)
{
   if (mSceneWindows.isMember(window))
      mSceneWindows.detachObject(window);
}

//-----------------------------------------------------------------------------
// Objects and groups.

void k2dSceneGraph::linkObject(k2dSceneObject* object)
{
   if (object->mSceneNext != object)
      return;
   object->mSceneNext = mListHead;
   object->mScenePrev = mListHead->mScenePrev;
   mListHead->mScenePrev->mSceneNext = object;
   mListHead->mScenePrev = object;
   mObjectCount++;
   if (object->mCompletesIntegration)
      mCompletingObjects++;
   // Appended: the key rises above every other (a wrap leaves the keys to
   // be renumbered).
   object->mSceneListKey = mNextListKey++;
   if (mNextListKey == 0)
      mListKeysOrdered = false;
   activateObject(object);
}

void k2dSceneGraph::unlinkObject(k2dSceneObject* object)
{
   if (object->mSceneNext == object)
      return;
   deactivateObject(object);
   // A pass about to visit this object moves on to the one after it.
   Vector<PassWalk*>& walks = activeWalks();
   for (U32 i = 0; i < walks.size(); i++)
      if (walks[i]->graph == this && walks[i]->next == object)
         walks[i]->next = object->mSceneNext;
   // getSceneObject's place: its object gives way to the next one at the
   // same index; an object before it moves it one index down.
   if (mCursorObject == object)
      mCursorObject = object->mSceneNext != mListHead ? object->mSceneNext : nullptr;
   else if (mCursorObject && mListKeysOrdered && object->mSceneListKey < mCursorObject->mSceneListKey)
      mCursorIndex--;
   else if (!mListKeysOrdered)
      mCursorObject = nullptr;
   object->mScenePrev->mSceneNext = object->mSceneNext;
   object->mSceneNext->mScenePrev = object->mScenePrev;
   object->mSceneNext = object;
   object->mScenePrev = object;
   mObjectCount--;
   if (object->mCompletesIntegration)
      mCompletingObjects--;
}

bool k2dSceneGraph::listsAfter(k2dSceneObject* object, k2dSceneObject* other)
{
   if (object->mSceneGraph != this || other->mSceneGraph != this || object->mSceneNext == object ||
       other->mSceneNext == other)
      return false;
   if (!mListKeysOrdered)
      renumberObjectList();
   return object->mSceneListKey > other->mSceneListKey;
}

void k2dSceneGraph::moveObjectAfter(k2dSceneObject* object, k2dSceneObject* after)
{
   if (object->mSceneNext == object || after->mSceneGraph != this || object == after)
      return;
   const bool active = object->getPhysics().isStepActive();
   unlinkObject(object);
   object->mScenePrev = after;
   object->mSceneNext = after->mSceneNext;
   after->mSceneNext->mScenePrev = object;
   after->mSceneNext = object;
   mObjectCount++;
   if (object->mCompletesIntegration)
      mCompletingObjects++;
   // The keys still follow the list when the object keeps a key between
   // its neighbours' or gets one (a chain mounted a link at a time moves
   // each object to where it already is, and must not renumber the scene
   // each time); otherwise they are renumbered when next needed.
   if (mListKeysOrdered)
   {
      const U32 below = after->mSceneListKey;
      k2dSceneObject* next = object->mSceneNext;
      if (next == mListHead)
      {
         object->mSceneListKey = mNextListKey++;
         if (mNextListKey == 0)
            mListKeysOrdered = false;
      }
      else if (object->mSceneListKey > below && object->mSceneListKey < next->mSceneListKey)
      {
      }
      else if (next->mSceneListKey - below > 1)
         object->mSceneListKey = below + (next->mSceneListKey - below) / 2;
      else if (!spreadListKeys(object))
         mListKeysOrdered = false;
   }
   mCursorObject = nullptr;
   if (active)
      activateObject(object);
}

void k2dSceneGraph::activateObject(k2dSceneObject* object)
{
   if (object->getPhysics().isStepActive() || object->mSceneGraph != this || object->mSceneNext == object)
      return;
   if (!mListKeysOrdered)
      renumberObjectList();
   ActiveSet& active = mActive->set;
   // (Objects joining the list go in at the end: the hint spares the search.)
   const ActiveSet::iterator at = active.insert(active.end(), object);
   object->getPhysics().setStepActive(true);
   // A pass under way visits it when it comes at or after the pass's place
   // in the list, as a walk over the whole list would.
   Vector<PassWalk*>& walks = activeWalks();
   for (U32 i = 0; i < walks.size(); i++)
   {
      PassWalk* walk = walks[i];
      if (walk->graph != this || walk->next == mListHead || object->mSceneListKey < walk->next->mSceneListKey)
         continue;
      if (walk->nextActive == active.end() || object->mSceneListKey < (*walk->nextActive)->mSceneListKey)
         walk->nextActive = at;
   }
}

void k2dSceneGraph::deactivateObject(k2dSceneObject* object)
{
   if (!object->getPhysics().isStepActive())
      return;
   if (!mListKeysOrdered)
      renumberObjectList();
   ActiveSet& active = mActive->set;
   const ActiveSet::iterator at = active.find(object);
   if (at == active.end() || *at != object)
      return;
   object->getPhysics().setStepActive(false);
   // A pass about to visit it moves on to the one after it.
   Vector<PassWalk*>& walks = activeWalks();
   for (U32 i = 0; i < walks.size(); i++)
   {
      PassWalk* walk = walks[i];
      if (walk->graph != this)
         continue;
      if (walk->nextActive == at)
         ++walk->nextActive;
   }
   active.erase(at);
}

void k2dSceneGraph::activateAllObjects()
{
   ActiveSet& active = mActive->set;
   if (active.size() == mObjectCount)
      return;
   if (!mListKeysOrdered)
      renumberObjectList();
   // The list and the active objects are walked side by side: each object
   // that joins goes in at the place reached, for no search.
   ActiveSet::iterator place = active.begin();
   for (k2dSceneObject* o = mListHead->mSceneNext; o != mListHead; o = o->mSceneNext)
   {
      if (o->getPhysics().isStepActive())
      {
         if (place != active.end() && *place == o)
            ++place;
         continue;
      }
      const ActiveSet::iterator at = active.insert(place, o);
      o->getPhysics().setStepActive(true);
      // A pass under way visits it when it comes at or after its place.
      Vector<PassWalk*>& walks = activeWalks();
      for (U32 i = 0; i < walks.size(); i++)
      {
         PassWalk* walk = walks[i];
         if (walk->graph != this || walk->next == mListHead || o->mSceneListKey < walk->next->mSceneListKey)
            continue;
         if (walk->nextActive == active.end() || o->mSceneListKey < (*walk->nextActive)->mSceneListKey)
            walk->nextActive = at;
      }
   }
}

bool k2dSceneGraph::groupContainsObject(SimObject* object) const
{
   if (isMember(object))
      return true;
   // Membership of groups is exclusive: the object's chain of groups leads
   // to the one that may be a member here.
   for (k2dSceneObjectGroup* group = k2dSceneObjectGroup::groupOf(object); group; group = group->getParentGroup())
      if (isMember(group))
         return true;
   return false;
}

void k2dSceneGraph::addToScene(k2dSceneObject* object)
{
   if (!object)
      return;
   if (object->mSceneGraph)
   {
      if (!object->mIsChild && Con::readBoolVariable("$pref::K2D::warnSceneOccupancy"))
         Con::warn("k2dSceneGraph::addToScene() - Object '%s' is already in a SceneGraph!.", object->idText());
      object->mSceneGraph->removeFromScene(object);
   }
   if (U32(object->mLayer) >= 32)
   {
      Con::warn("k2dSceneGraph::addToScene() - Object '%s' has invalid layer!", object->idText());
      return;
   }
   object->setSceneGraphRef(this);
   object->getPhysics().setChanged();
   object->updateSpatialConfig(true);
   linkObject(object);
   if (!mLoading)
   {
      // The counter wraps (a scene file may bring any value) rather than
      // overflow.
      object->mSceneOrderKey = mLastInFrontSorting ? mDrawOrderCounter : S32(U32(mDrawOrderCounter) - 1u);
      mDrawOrderCounter = S32(U32(mDrawOrderCounter) + (mLastInFrontSorting ? 1u : U32(-1)));
   }
   if (object->isProperlyAdded() && !groupContainsObject(object))
      SimSet::addObject(object);
   object->onSceneJoined();
}

void k2dSceneGraph::adoptRegisteredObject(k2dSceneObject* object)
{
   if (object && object->mSceneGraph == this && object->isProperlyAdded() && !groupContainsObject(object))
      SimSet::addObject(object);
}

void k2dSceneGraph::addToScene(k2dSceneObjectGroup* group)
{
   if (!group)
      return;
   if (group->getSceneGraph())
      group->getSceneGraph()->removeFromScene(group);
   group->setSceneGraph(this);
   if (group->isProperlyAdded() && !groupContainsObject(group))
      SimSet::addObject(group);
   // Members may leave the group while they are added: walk a copy.
   Vector<SimObject*> members;
   for (SimObject* member : *group)
      members.push_back(member);
   for (SimObject* member : members)
   {
      if (k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(member))
         addToScene(object);
      else if (k2dSceneObjectGroup* nested = dynamic_cast<k2dSceneObjectGroup*>(member))
         addToScene(nested);
   }
}

void k2dSceneGraph::addObject(SimObject* object)
{
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object);
   k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(object);
   if (!sceneObject && !group)
   {
      Parent::addObject(object);
      return;
   }
   k2dSceneGraph* owner = k2dSceneObjectGroup::sceneGraphOf(object);
   if (owner == this)
   {
      if (k2dSceneObjectGroup* holder = k2dSceneObjectGroup::groupOf(object))
         holder->detachObject(object);
      Parent::addObject(object);
      return;
   }
   if (owner)
   {
      if (sceneObject)
         owner->removeFromScene(sceneObject);
      else
         owner->removeFromScene(group);
   }
   else if (k2dSceneObjectGroup* holder = k2dSceneObjectGroup::groupOf(object))
      holder->detachObject(object);
   if (sceneObject)
      addToScene(sceneObject);
   else
      addToScene(group);
}

void k2dSceneGraph::removeFromScene(k2dSceneObject* object)
{
   if (!object)
      return;
   if (!object->mSceneGraph)
   {
      Con::warn("k2dSceneGraph::removeFromScene() - Object '%s' is not in a SceneGraph!.", object->idText());
      return;
   }
   if (object->mSceneGraph != this)
   {
      object->mSceneGraph->removeFromScene(object);
      return;
   }
   object->notifyMountedChildren();
   object->detachGui();
   // A camera following the object lets go of it where it is.
   if (object->mCameraWindow)
      object->mCameraWindow->dismountMe(object);
   if (object->mSceneNext != object)
   {
      if (object->mMountParent)
         object->dismount();
      unlinkObject(object);
   }
   mContainer.removeSceneObject(object);
   object->setSceneGraphRef(nullptr);
   if (isMember(object))
      SimSet::detachObject(object);
   else if (k2dSceneObjectGroup* holder = k2dSceneObjectGroup::groupOf(object))
   {
      if (holder->getSceneGraph() == this)
         holder->detachObject(object);
   }
}

void k2dSceneGraph::removeFromScene(k2dSceneObjectGroup* group)
{
   if (!group)
      return;
   if (!group->getSceneGraph())
   {
      Con::warn("k2dSceneGraph::removeFromScene() - Object '%s' is not in a SceneGraph!.", group->idText());
      return;
   }
   group->setSceneGraph(nullptr);
   Vector<SimObject*> members;
   for (SimObject* member : *group)
      members.push_back(member);
   for (SimObject* member : members)
   {
      if (k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(member))
      {
         if (object->mSceneGraph == this)
            removeFromScene(object);
      }
      else if (k2dSceneObjectGroup* nested = dynamic_cast<k2dSceneObjectGroup*>(member))
      {
         if (nested->getSceneGraph() == this)
            removeFromScene(nested);
      }
   }
   if (isMember(group))
      SimSet::detachObject(group);
   else if (k2dSceneObjectGroup* parent = group->getParentGroup())
   {
      if (parent->getSceneGraph() == this)
         parent->detachObject(group);
   }
}

void k2dSceneGraph::clearScene(bool deleteObjects)
{
   while (mObjectCount > 0)
   {
      k2dSceneObject* object = mListHead->mScenePrev;
      removeFromScene(object);
      if (deleteObjects)
      {
         if (object == mGlobalTileMap.get())
            mGlobalTileMapCleared = true;
         object->safeDelete();
      }
   }
}

//-----------------------------------------------------------------------------
// Safe deletion.

void k2dSceneGraph::queueSafeDelete(k2dSceneObject* object)
{
   if (object->mSafeDeletePending)
      return;
   mSafeDeleteQueue.push_back(SafeDeleteEntry{object->getId(), object, false});
   object->mSafeDeletePending = true;
   k2dSceneObject::noteQueryChange();
}

namespace
{
   // The object still registered under the id (scripts may delete queued
   // objects from inside the callbacks).
   k2dSceneObject* refind(SimId id)
   {
      return dynamic_cast<k2dSceneObject*>(Sim::objectById(id));
   }
}

void k2dSceneGraph::processSafeDeletes(bool force)
{
   if (mSafeDeleteQueue.empty())
      return;
   U32 readyCount = 0;
   for (U32 i = 0; i < mSafeDeleteQueue.size();)
   {
      SafeDeleteEntry& entry = mSafeDeleteQueue[i];
      k2dSceneObject* object = refind(entry.id);
      if (!object)
      {
         mSafeDeleteQueue.erase(i);
         continue;
      }
      entry.object = object;
      entry.ready = force || object->mSafeDeleteReady;
      if (entry.ready)
         readyCount++;
      i++;
   }
   if (mSafeDeleteQueue.empty())
      return;
   mSafeDeleteWork = mSafeDeleteQueue;
   auto disposeEntry = [this](const SafeDeleteEntry& entry) {
      char idText[16];
      std::snprintf(idText, sizeof(idText), "%u", entry.id);
      Con::executeArgs(this, 2, "onSafeDelete", idText);
      // The callback may have deleted it (or anything else) already.
      k2dSceneObject* object = refind(entry.id);
      if (object && object == entry.object)
         object->dispose();
   };
   if (readyCount == mSafeDeleteWork.size())
   {
      for (U32 i = 0; i < mSafeDeleteWork.size(); i++)
      {
         if (refind(mSafeDeleteWork[i].id) != mSafeDeleteWork[i].object)
            continue;
         disposeEntry(mSafeDeleteWork[i]);
      }
      mSafeDeleteWork.clear();
   }
   else
   {
      for (U32 i = 0; i < mSafeDeleteWork.size();)
      {
         if (!mSafeDeleteWork[i].ready)
         {
            i++;
            continue;
         }
         SafeDeleteEntry entry = mSafeDeleteWork[i];
         mSafeDeleteWork.erase(i);
         if (refind(entry.id) == entry.object)
            disposeEntry(entry);
      }
   }
}

//-----------------------------------------------------------------------------
// The frame update.

void k2dSceneGraph::processFrame(F32 elapsed)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_processFrame);
   F32 steppedTime = 0.0f;
   if (mScenePaused)
   {
      // A paused scene advanced by nothing in this update.
      mSteppedTime = 0.0f;
      return;
   }
   processSafeDeletes(false);
   mDebugStats.reset();

   F32 fps = Con::readFloatVariable("fps::real", 0.0f);
   if (K2D::notNearZero(fps))
   {
      if (fps < mLowestFrameRate)
         mLowestFrameRate = fps;
      if (fps > mHighestFrameRate)
         mHighestFrameRate = fps;
   }

   F32 maxStep = 1.0f / mPhysicsLimitFPS;
   F32 fixedStep = 1.0f / mPhysicsTargetFPS;
   F32 T = mCarriedTime + elapsed;
   if (T > 1.0f)
   {
      mClampedTime += T - 1.0f;
      T = 1.0f;
   }
   if (T > maxStep)
   {
      // Compared as a float first: a tiny step (a huge target rate from a
      // script or a scene file) must not overflow the count.
      F32 steps = T / fixedStep;
      U32 n = steps >= F32(mPhysicsMaxIterations) ? U32(mPhysicsMaxIterations) : U32(steps);
      F32 carried = T - F32(n) * fixedStep;
      mCarriedTime = carried < 0.0f ? 0.0f : carried;
      for (U32 i = 1; i < n; i++)
      {
         gScratchStats.reset();
         if (!integrateStep(fixedStep, &gScratchStats))
            return;
      }
      if (!integrateStep(fixedStep, &mDebugStats))
         return;
      mDebugStats.physicsIterations = n;
      mFramesBeforeLastStep = 0;
      mFramesWithoutStep = 0;
      steppedTime = F32(n) * fixedStep;
   }
   else if (mPhysicsFPSActive)
   {
      if (T >= fixedStep)
      {
         mCarriedTime = T - fixedStep;
         if (K2D::nearZero(mCarriedTime))
            mCarriedTime = 0.0f;
         if (!integrateStep(fixedStep, &mDebugStats))
            return;
         mDebugStats.physicsIterations = 1;
         mFramesBeforeLastStep = mFramesWithoutStep;
         mFramesWithoutStep = 0;
         steppedTime = fixedStep;
      }
      else
      {
         mFramesWithoutStep++;
         mCarriedTime = T;
         mDebugStats.physicsIterations = 0;
         steppedTime = 0.0f;
      }
   }
   else
   {
      if (!integrateStep(T, &mDebugStats))
         return;
      mCarriedTime = 0.0f;
      mDebugStats.physicsIterations = 1;
      steppedTime = T;
      mFramesBeforeLastStep = 0;
      mFramesWithoutStep = 0;
   }

   mDebugStats.steppedTime = steppedTime;
   mDebugStats.carriedTime = mCarriedTime;
   mDebugStats.clampedTime = mClampedTime;
   mSteppedTime = steppedTime;
   mDebugStats.collisionHitPercent =
      mDebugStats.potentialCollisions
         ? 100.0f * F32(mDebugStats.actualCollisions) / F32(mDebugStats.potentialCollisions)
         : 100.0f;
   updatePeakStatistics();

   if (mSuspensionCount <= 0)
      Con::executeArgs(this, 1, "onUpdateScene");
}

bool k2dSceneGraph::integrateStep(F32 step, k2dDebugStats* stats)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_integrateStep);
   mSceneTime += step;
   if (mObjectCount == 0)
      return true;
   mStepCounter++;

   auto eligible = [](k2dSceneObject* object) {
      if (!object->mHasIntegrated)
         return true;
      if (object->mSafeDeletePending)
         return !object->mSafeDeleteReady;
      if (object->mEnabled && !object->mPaused)
         return true;
      k2dSceneObject* parent = object->mMountParent;
      if (!object->mEnabled && !(parent && object->mMountOwned && parent->mEnabled))
         return false;
      if (object->mPaused && !(parent && object->mMountOwned && !parent->mPaused))
         return false;
      return true;
   };

   PassWalk walk;
   walk.graph = this;
   activeWalks().push_back(&walk);
   const F32 time = mSceneTime;
   ActiveSet& active = mActive->set;
   for (U32 pass = 0; pass < 3; pass++)
   {
      if (pass != 1 && mSuspensionCount > 0)
         continue;
      // The last pass does nothing for objects other than those that
      // complete their step (triggers): without any, it is not walked.
      if (pass == 2 && mCompletingObjects == 0)
         continue;
      // Only the active objects, in list order: the others would do
      // nothing. Objects that join them meanwhile are visited when they
      // come after the pass's place in the list, as a walk over the whole
      // list would.
      walk.next = mListHead->mSceneNext;
      walk.nextActive = active.begin();
      while (walk.nextActive != active.end())
      {
         k2dSceneObject* object = *walk.nextActive++;
         walk.next = object->mSceneNext;
         if (eligible(object))
         {
            if (pass == 0)
               object->integrateForces(time, step, stats);
            else if (pass == 1)
               object->integrateObject(time, step, stats);
            else
               object->completeIntegration(time, step, stats);
            if (!walk.graph)
               break;
         }
         // An object its own step left still leaves the active objects
         // (unless its step took it out of them or put it elsewhere in
         // them: it is then no longer just behind the pass's place).
         if (pass == 1 && walk.nextActive != active.begin() && *std::prev(walk.nextActive) == object &&
             object->isStill())
            deactivateObject(object);
      }
      if (!walk.graph)
         break;
   }
   Vector<PassWalk*>& walks = activeWalks();
   for (U32 i = 0; i < walks.size(); i++)
      if (walks[i] == &walk)
      {
         walks.erase(i);
         break;
      }
   return walk.graph != nullptr;
}
