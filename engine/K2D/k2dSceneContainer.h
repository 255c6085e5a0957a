// k2dSceneContainer: the spatial bins of one scene graph. A square grid of
// bins that wraps in both axes, so every world position falls in some bin.
// Objects are entered into every bin their bin rectangle overlaps; objects
// that span the whole grid, or more than MaxObjectBins bins, go to one
// overflow bin and always-in-scope objects to a plain list. Bin references
// come from pooled blocks that are freed only with the whole grid. Queries
// stamp every object they visit with a query key, so an object covering many
// bins is reported once per query.
#pragma once

#include "K2D/k2dUtility.h"
#include "core/tVector.h"
#include "math/mRect.h"

class k2dSceneGraph;
class k2dSceneObject;

struct k2dSceneBinReference
{
   k2dSceneObject* object;
   k2dSceneBinReference* nextInBin;
   k2dSceneBinReference* previous;
   k2dSceneBinReference* nextOfObject;
};

class k2dSceneContainer
{
public:
   typedef void (*QueryCallback)(k2dSceneObject* object, void* userData);

   enum
   {
      ReferencesPerBlock = 4096,
      // Bins per axis allowed (1024 x 1024 heads take 32 MB).
      MaxBinCount = 1024,
      // An object whose bin rectangle covers more bins than this is held by
      // one reference in the overflow bin, as an object covering the whole
      // grid is: queries test it there against the same rectangle, so they
      // find the same objects, and no object costs more references than
      // this however large a scene file makes it.
      MaxObjectBins = 256,
   };

   explicit k2dSceneContainer(k2dSceneGraph* graph);
   virtual ~k2dSceneContainer();

   // Bin size must be positive and finite and the count 1 to MaxBinCount:
   // other values are refused (warning, false) and nothing is allocated.
   bool initialise(k2dSceneGraph* graph, F32 binSize, U32 binCount);
   void clearBins();
   bool isInitialised() const { return mBins != nullptr; }

   void getBinRange(F32 min, F32 max, U32& first, U32& last) const;
   void addSceneObject(k2dSceneObject* object);
   void removeSceneObject(k2dSceneObject* object);
   void BinRelocation(k2dSceneObject* object);

   U32 findObjects(const RectF& rect, U32 layerMask, U32 groupMask, bool showInvisible, bool requirePickable,
                   QueryCallback callback, void* userData, k2dSceneObject* excluded = nullptr,
                   bool useWorldBounds = false);
   U32 findObjectsAtPoint(const Point2F& point, U32 layerMask, U32 groupMask, bool showInvisible,
                          QueryCallback callback, void* userData, k2dSceneObject* excluded = nullptr,
                          bool useWorldBounds = false);
   U32 findObjectsInArea(const RectF& rect, U32 layerMask, U32 groupMask, bool showInvisible,
                         QueryCallback callback, void* userData, k2dSceneObject* excluded = nullptr,
                         bool useWorldBounds = false);
   bool findObjectsOnLine(const Point2F& start, const Point2F& end, U32 layerMask, U32 groupMask,
                          bool showInvisible, QueryCallback callback, void* userData,
                          k2dSceneObject* excluded = nullptr);
   U32 findPotentialCollisions(k2dSceneObject* object, F32 timeStep, QueryCallback callback, void* userData,
                               RectF* sweptRect);

   F32 getBinSize() const { return mBinSize; }
   U32 getBinCount() const { return mBinCount; }
   F32 getWrapSize() const { return mWrapSize; }
   U32 getReferenceBlockCount() const { return mReferenceBlocks.size(); }
   // References held by the bin of that column and row (tests, statistics).
   U32 countBinReferences(U32 column, U32 row) const;
   U32 overflowCount() const;
   const Vector<k2dSceneObject*>& alwaysScopeList() const { return mAlwaysScope; }

   // The marker in binReferences of an object in the always-scope list.
   static k2dSceneBinReference* alwaysScopeMarker();

   k2dSceneContainer(const k2dSceneContainer&) = delete;
   k2dSceneContainer& operator=(const k2dSceneContainer&) = delete;

private:
   void addSceneReferenceBlock();
   k2dSceneBinReference* allocateSceneBinReference();
   void freeSceneBinReference(k2dSceneBinReference* reference);
   void insert(k2dSceneObject* object);
   void linkIntoBin(k2dSceneBinReference* head, k2dSceneBinReference* reference);
   k2dSceneBinReference& binAt(U32 column, U32 row) const
   {
      return mBins[(row % mBinCount) * mBinCount + (column % mBinCount)];
   }
   // Counts the visit in the owner's statistics (query or collision bins).
   void countQueryBin();
   void countCollisionBin();
   bool passesQueryFilters(k2dSceneObject* object, k2dSceneObject* excluded, bool showInvisible,
                           bool requirePickable) const;
   // a to b runs left to right for the bin walk; the shapes are cast from
   // start to end, so entry times count from the caller's start.
   void visitLineBin(k2dSceneBinReference& head, const k2dVector& a, const k2dVector& b, const k2dVector& start,
                     const k2dVector& end, U32 layerMask, U32 groupMask, bool showInvisible, QueryCallback callback,
                     void* userData, k2dSceneObject* excluded, bool& found);

   k2dSceneGraph* mSceneGraph;
   F32 mBinSize;
   U32 mBinCount;
   F32 mWrapSize;
   U32 mReferencesPerBlock;
   Vector<k2dSceneBinReference*> mReferenceBlocks;
   k2dSceneBinReference* mFreeReferences;
   k2dSceneBinReference* mBins;
   k2dSceneBinReference mOverflowBin;
   Vector<k2dSceneObject*> mAlwaysScope;
   U32 mQueryKey;
};
