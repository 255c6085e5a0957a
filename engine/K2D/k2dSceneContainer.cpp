// The spatial bins of a scene graph.
#include "K2D/k2dSceneContainer.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "platform/platformMemory.h"
#include "platform/profiler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
   // Only the address of this marker matters. It is never linked into a bin, so its own links stay
   // null and no code may unlink it like a pooled reference.
   k2dSceneBinReference gAlwaysScopeMarker;

   // The intersection is made on a copy, so the caller's rectangle stays as it was and can be
   // tested against the next object.
   bool rectsOverlap(const RectF& a, const RectF& b)
   {
      RectF r = a;
      return r.intersect(b);
   }
}

k2dSceneBinReference* k2dSceneContainer::alwaysScopeMarker()
{
   return &gAlwaysScopeMarker;
}

// Until initialise() succeeds mBins is null, and the insertions, relocations and queries return
// early on that.
k2dSceneContainer::k2dSceneContainer(k2dSceneGraph* graph)
   : mSceneGraph(graph), mBinSize(0.0f), mBinCount(0), mWrapSize(0.0f),
     mReferencesPerBlock(ReferencesPerBlock), mFreeReferences(nullptr), mBins(nullptr), mQueryKey(1)
{
   std::memset(&mOverflowBin, 0, sizeof(mOverflowBin));
}

k2dSceneContainer::~k2dSceneContainer()
{
   clearBins();
}

bool k2dSceneContainer::initialise(k2dSceneGraph* graph, F32 binSize, U32 binCount)
{
   // The negated comparison also refuses a size that is not a number. The product is checked
   // because a finite size can still overflow the wrap size: 1e38 times 1024 is infinite as an
   // F32.
   if (!(binSize > 0.0f) || !std::isfinite(binSize) || binCount == 0 || binCount > MaxBinCount ||
       !std::isfinite(binSize * F32(binCount)))
   {
      Con::warn("k2dSceneContainer::initialise() - Invalid bin size/count (%f/%u); size must be positive and count 1-%d.",
                binSize, binCount, S32(MaxBinCount));
      return false;
   }
   // Reached only with valid values, so a refused request leaves the existing grid intact. Objects
   // still holding references would keep pointers into the freed blocks, which is why
   // k2dSceneGraph::initialise() empties the scene first.
   clearBins();
   k2dSceneObject::noteQueryChange();
   mSceneGraph = graph;
   mBinSize = binSize;
   mBinCount = binCount;
   mWrapSize = binSize * F32(binCount);
   mReferencesPerBlock = ReferencesPerBlock;
   // One head per bin, row after row as binAt() indexes them. The limit of 1024 per axis keeps
   // this at 1048576 or less, well within a U32.
   U32 heads = binCount * binCount;
   // Zeroed by the system as its pages are first touched: a scene of many
   // bins costs memory and time for the bins its objects reach only, not
   // for all of them whenever a scene (or a scene file) sets it up.
   mBins = static_cast<k2dSceneBinReference*>(std::calloc(heads, sizeof(k2dSceneBinReference)));
   // The old grid is already gone here, so after a failure the container counts as not initialised
   // and its queries find nothing.
   if (!mBins)
   {
      Con::warn("k2dSceneContainer::initialise() - Out of memory for %u x %u bins!", binCount, binCount);
      return false;
   }
   std::memset(&mOverflowBin, 0, sizeof(mOverflowBin));
   mFreeReferences = nullptr;
   return true;
}

// Frees the references wholesale without visiting the objects, whose mBinReferences are left as
// they are. Take the objects out first if they are to be used again.
void k2dSceneContainer::clearBins()
{
   k2dSceneObject::noteQueryChange();
   for (U32 i = 0; i < mReferenceBlocks.size(); i++)
      V_FREE(mReferenceBlocks[i]);
   mReferenceBlocks.clear();
   mFreeReferences = nullptr;
   // The heads come from calloc and the reference blocks from V_ALLOC, so each must go back
   // through its own matching call.
   std::free(mBins);
   mBins = nullptr;
   std::memset(&mOverflowBin, 0, sizeof(mOverflowBin));
   mAlwaysScope.clear();
}

//-----------------------------------------------------------------------------
// Reference pool.

void k2dSceneContainer::addSceneReferenceBlock()
{
   PROFILE_SCOPE(k2dSceneContainer_addSceneReferenceBlock);
   k2dSceneBinReference* block =
      static_cast<k2dSceneBinReference*>(V_ALLOC(sizeof(k2dSceneBinReference) * mReferencesPerBlock));
   std::memset(block, 0, sizeof(k2dSceneBinReference) * mReferencesPerBlock);
   mReferenceBlocks.push_back(block);
   for (U32 i = 0; i + 1 < mReferencesPerBlock; i++)
      block[i].nextOfObject = &block[i + 1];
   block[mReferencesPerBlock - 1].nextOfObject = mFreeReferences;
   mFreeReferences = block;
}

k2dSceneBinReference* k2dSceneContainer::allocateSceneBinReference()
{
   PROFILE_SCOPE(k2dSceneContainer_allocateSceneBinReference);
   if (!mFreeReferences)
      addSceneReferenceBlock();
   k2dSceneBinReference* reference = mFreeReferences;
   mFreeReferences = reference->nextOfObject;
   // Cleared because the field still holds the free list's link. insert() relies on the null to
   // end the object's chain at its last reference.
   reference->nextOfObject = nullptr;
   return reference;
}

// Puts the reference at the front of the free list, where the next allocation takes it first. Its
// bin links are wiped, so the caller must have unlinked it from its bin and read nextOfObject
// beforehand.
void k2dSceneContainer::freeSceneBinReference(k2dSceneBinReference* reference)
{
   PROFILE_SCOPE(k2dSceneContainer_freeSceneBinReference);
   reference->object = nullptr;
   reference->nextInBin = nullptr;
   reference->previous = nullptr;
   reference->nextOfObject = mFreeReferences;
   mFreeReferences = reference;
}

//-----------------------------------------------------------------------------
// Ranges, insertion and removal.

void k2dSceneContainer::getBinRange(F32 min, F32 max, U32& first, U32& last) const
{
   auto wrap = [this](F32 v) {
      // Inside the wrap the remainder is the value itself (fmod is exact).
      F32 w = v >= 0.0f && v < mWrapSize ? v : std::fmod(v, mWrapSize);
      // An infinite or undefined coordinate (a size or position of 1e40,
      // say) has no place in the grid: it goes to the first bin.
      if (!std::isfinite(w))
         return 0.0f;
      if (w < 0.0f)
      {
         w += mWrapSize;
         // A tiny negative value can round up to the wrap size itself: with a wrap of 5120, -1e-9
         // + 5120 is 5120 as an F32. It is pulled just below, so it lands in the last bin instead
         // of one past it.
         if (w >= mWrapSize)
            w = mWrapSize - 0.01f;
      }
      return w;
   };
   auto index = [this](F32 w) {
      // A position that is not a number (a damaged stream) lands in bin 0.
      if (!(w >= 0.0f))
         w = 0.0f;
      U32 i = U32(w / mBinSize);
      // Rounding right at the top of the wrap may reach the count.
      return i < mBinCount ? i : mBinCount - 1;
   };
   // A span longer than the wrap touches every bin of the axis. The negated test also sends a span
   // that is not a number here, such as infinity minus infinity.
   if (!(max - min <= mWrapSize))
   {
      first = index(wrap(min));
      last = first + mBinCount - 1;
      return;
   }
   F32 w1 = wrap(min), w2 = wrap(max);
   first = index(w1);
   last = index(w2);
   // The end wrapped round to below the start, so the count is added to keep last at or above
   // first; otherwise the callers' loops would not run.
   if (max != min && w2 < w1)
      last += mBinCount;
   // A span just below the wrap size can still round into a range of more
   // than the count of bins; the bins of one row are all there are.
   if (last >= first + mBinCount)
      last = first + mBinCount - 1;
}

// Links in directly behind the head, so the newest reference comes first and no walk is needed. As
// the head takes part in the chain, every linked reference has a non-null previous.
void k2dSceneContainer::linkIntoBin(k2dSceneBinReference* head, k2dSceneBinReference* reference)
{
   reference->previous = head;
   reference->nextInBin = head->nextInBin;
   if (head->nextInBin)
      head->nextInBin->previous = reference;
   head->nextInBin = reference;
}

// Overwrites mBinReferences without looking at it, so the object must not be in the container
// already: its former references would stay linked with nothing leading to them.
void k2dSceneContainer::insert(k2dSceneObject* object)
{
   k2dSceneObject::noteQueryChange();
   if (object->mAlwaysInScope)
   {
      mAlwaysScope.push_back(object);
      object->mBinReferences = alwaysScopeMarker();
      return;
   }
   const RectF& b = object->mBinBounds;
   U32 x0, x1, y0, y1;
   getBinRange(b.point.x, b.point.x + b.extent.x, x0, x1);
   getBinRange(b.point.y, b.point.y + b.extent.y, y0, y1);
   // Kept for overflow objects too, so BinRelocation() can tell whether they moved to other bins.
   object->mBinRange[0] = x0;
   object->mBinRange[1] = y0;
   object->mBinRange[2] = x1;
   object->mBinRange[3] = y1;
   const U64 columns = U64(x1 - x0) + 1, rows = U64(y1 - y0) + 1;
   // The first test matters for small grids: in a 4 by 4 grid an object over everything needs only
   // 16 references, yet goes to the overflow bin. In a grid of 256 by 256, one full row is 256
   // bins and is still entered bin by bin, while two rows make 512 and overflow.
   if ((columns >= mBinCount && rows >= mBinCount) || columns * rows > MaxObjectBins)
   {
      k2dSceneBinReference* reference = allocateSceneBinReference();
      reference->object = object;
      linkIntoBin(&mOverflowBin, reference);
      object->mBinReferences = reference;
      return;
   }
   // tail points at the link to fill next, first the object's own field and then nextOfObject of
   // the newest reference, so the chain keeps the order of the bins without a special case for the
   // first one.
   k2dSceneBinReference** tail = &object->mBinReferences;
   *tail = nullptr;
   for (U32 row = y0; row <= y1; row++)
   {
      for (U32 column = x0; column <= x1; column++)
      {
         // Column and row may lie past the count when the range crosses the wrap; binAt() folds
         // them back. getBinRange() allows at most mBinCount per axis, so no bin receives the
         // object twice.
         k2dSceneBinReference* reference = allocateSceneBinReference();
         reference->object = object;
         linkIntoBin(&binAt(column, row), reference);
         *tail = reference;
         tail = &reference->nextOfObject;
      }
   }
}

void k2dSceneContainer::addSceneObject(k2dSceneObject* object)
{
   if (!mBins)
      return;
   insert(object);
}

void k2dSceneContainer::removeSceneObject(k2dSceneObject* object)
{
   k2dSceneObject::noteQueryChange();
   // Either sign is enough, since the flag may have been cleared after the object went into the
   // list while the marker is still set.
   if (object->mAlwaysInScope || object->mBinReferences == alwaysScopeMarker())
   {
      for (U32 i = 0; i < mAlwaysScope.size(); i++)
      {
         if (mAlwaysScope[i] == object)
         {
            mAlwaysScope.erase(i);
            object->mBinReferences = nullptr;
            return;
         }
      }
      if (object->mAlwaysInScope)
      {
         Con::warn("k2dSceneContainer::removeSceneObject() - Object 'Always Scope' but not in Scope-List! (%s)",
                   object->idText());
         return;
      }
   }
   k2dSceneBinReference* reference = object->mBinReferences;
   // The marker test keeps the shared marker from being unlinked and put into the pool as if it
   // were a real reference.
   while (reference && reference != alwaysScopeMarker())
   {
      k2dSceneBinReference* next = reference->nextOfObject;
      if (reference->nextInBin)
         reference->nextInBin->previous = reference->previous;
      // previous needs no null test: it is the bin's head or another reference.
      reference->previous->nextInBin = reference->nextInBin;
      freeSceneBinReference(reference);
      reference = next;
   }
   object->mBinReferences = nullptr;
}

// Brings the bins in line with the object's current mBinBounds, entering the object if it holds no
// references yet. Disabled objects are left where they are.
void k2dSceneContainer::BinRelocation(k2dSceneObject* object)
{
   PROFILE_SCOPE(k2dSceneContainer_BinRelocation);
   if (!mBins || !object->mEnabled)
      return;
   if (!object->mBinReferences)
   {
      insert(object);
      return;
   }
   if (object->mBinReferences == alwaysScopeMarker())
      return;
   const RectF& b = object->mBinBounds;
   U32 x0, x1, y0, y1;
   getBinRange(b.point.x, b.point.x + b.extent.x, x0, x1);
   getBinRange(b.point.y, b.point.y + b.extent.y, y0, y1);
   // Moving within the same bins needs no relinking, because queries read mBinBounds from the
   // object itself. With bins of size 20, going from 5-15 to 8-18 stays in bin 0.
   if (x0 == object->mBinRange[0] && y0 == object->mBinRange[1] && x1 == object->mBinRange[2] &&
       y1 == object->mBinRange[3])
      return;
   // Removal must come first: it follows the chain in mBinReferences, which insert() replaces. The
   // references it frees are the first ones insert() takes again.
   removeSceneObject(object);
   insert(object);
   if (mSceneGraph)
      mSceneGraph->getDebugStats().binRelocations++;
}

U32 k2dSceneContainer::countBinReferences(U32 column, U32 row) const
{
   if (!mBins)
      return 0;
   U32 n = 0;
   for (k2dSceneBinReference* r = binAt(column, row).nextInBin; r; r = r->nextInBin)
      n++;
   return n;
}

U32 k2dSceneContainer::overflowCount() const
{
   U32 n = 0;
   for (k2dSceneBinReference* r = mOverflowBin.nextInBin; r; r = r->nextInBin)
      n++;
   return n;
}

//-----------------------------------------------------------------------------
// Queries.

void k2dSceneContainer::countQueryBin()
{
   if (mSceneGraph)
      mSceneGraph->getDebugStats().binSearches++;
}

// The scene graph resets this counter in each unpaused frame and keeps its highest value as a
// peak, so it should count bin visits for collisions only.
void k2dSceneContainer::countCollisionBin()
{
   if (mSceneGraph)
      mSceneGraph->getDebugStats().binCollisions++;
}

bool k2dSceneContainer::passesQueryFilters(k2dSceneObject* object, k2dSceneObject* excluded, bool showInvisible,
                                           bool requirePickable) const
{
   if (object == excluded || !object->mEnabled || object->mSafeDeletePending)
      return false;
   if (requirePickable && !object->mPickable)
      return false;
   if (!object->mVisible && !showInvisible)
      return false;
   // An object carrying the current key was already handled through another bin. This only tests
   // the stamp; the caller sets it.
   return object->mLastQueryKey != mQueryKey;
}

U32 k2dSceneContainer::findObjects(const RectF& rect, U32 layerMask, U32 groupMask, bool showInvisible,
                                   bool requirePickable, QueryCallback callback, void* userData,
                                   k2dSceneObject* excluded, bool useWorldBounds)
{
   PROFILE_SCOPE(k2dSceneContainer_findObjects);
   if (!mBins)
      return 0;
   // A new key makes the stamps of the previous query stale at once, with no need to reset them on
   // the objects.
   mQueryKey++;
   U32 found = 0;
   auto consider = [&](k2dSceneObject* object, bool rectTest) {
      if (!passesQueryFilters(object, excluded, showInvisible, requirePickable))
         return;
      // Stamped before the mask and rectangle tests, so an object they reject is not tested again
      // in its other bins; the answer would be the same there.
      object->mLastQueryKey = mQueryKey;
      if (!(object->mGroupMask & groupMask) || !(object->mLayerMask & layerMask))
         return;
      // Sharing a bin does not mean being near: with a wrap of 5120, positions 10 and 5130 fall in
      // the same bin, and this test tells them apart. useWorldBounds changes only this test; the
      // bins an object is in still follow mBinBounds.
      if (rectTest && !rectsOverlap(rect, useWorldBounds ? object->mWorldBoundingRect : object->mBinBounds))
         return;
      callback(object, userData);
      found++;
   };
   U32 x0, x1, y0, y1;
   getBinRange(rect.point.x, rect.point.x + rect.extent.x, x0, x1);
   getBinRange(rect.point.y, rect.point.y + rect.extent.y, y0, y1);
   for (U32 row = y0; row <= y1; row++)
   {
      for (U32 column = x0; column <= x1; column++)
      {
         countQueryBin();
         k2dSceneBinReference* r = binAt(column, row).nextInBin;
         while (r)
         {
            // The callback may move or remove the object: read on first.
            k2dSceneBinReference* next = r->nextInBin;
            consider(r->object, true);
            r = next;
         }
      }
   }
   for (k2dSceneBinReference* r = mOverflowBin.nextInBin; r;)
   {
      k2dSceneBinReference* next = r->nextInBin;
      // Each overflow object counts as one bin visit in the statistics, as does each always-scope
      // object below.
      countQueryBin();
      consider(r->object, true);
      r = next;
   }
   for (U32 i = 0; i < mAlwaysScope.size(); i++)
   {
      countQueryBin();
      k2dSceneObject* object = mAlwaysScope[i];
      // Objects in the list skip the rectangle test while their flag is set. One whose flag was
      // cleared but which is still listed is tested like the others.
      consider(object, !object->mAlwaysInScope);
   }
   return found;
}

U32 k2dSceneContainer::findObjectsAtPoint(const Point2F& point, U32 layerMask, U32 groupMask, bool showInvisible,
                                          QueryCallback callback, void* userData, k2dSceneObject* excluded,
                                          bool useWorldBounds)
{
   // The point becomes the corner of a 1 by 1 rectangle, so more than one bin may be searched: x
   // 19.5 reaches 20.5 and, with bins of size 20, touches columns 0 and 1. Only pickable objects
   // are reported.
   return findObjects(RectF(point.x, point.y, 1.0f, 1.0f), layerMask, groupMask, showInvisible, true, callback,
                      userData, excluded, useWorldBounds);
}

U32 k2dSceneContainer::findObjectsInArea(const RectF& rect, U32 layerMask, U32 groupMask, bool showInvisible,
                                         QueryCallback callback, void* userData, k2dSceneObject* excluded,
                                         bool useWorldBounds)
{
   return findObjects(rect, layerMask, groupMask, showInvisible, true, callback, userData, excluded, useWorldBounds);
}

void k2dSceneContainer::visitLineBin(k2dSceneBinReference& head, const k2dVector& a, const k2dVector& b,
                                     const k2dVector& start, const k2dVector& end, U32 layerMask, U32 groupMask,
                                     bool showInvisible, QueryCallback callback, void* userData,
                                     k2dSceneObject* excluded, bool& found)
{
   for (k2dSceneBinReference* r = head.nextInBin; r;)
   {
      k2dSceneBinReference* next = r->nextInBin;
      k2dSceneObject* object = r->object;
      // Advanced before the tests, so each continue below moves on to the next reference.
      r = next;
      if (!passesQueryFilters(object, excluded, showInvisible, true))
         continue;
      object->mLastQueryKey = mQueryKey;
      if (!(object->mGroupMask & groupMask) || !(object->mLayerMask & layerMask))
         continue;
      const RectF& bb = object->mBinBounds;
      // The cheap box test in world coordinates comes before the shape cast and drops objects that
      // share the bin only because the grid wraps.
      if (!K2D::lineBoxIntersect(a, b, k2dVector(bb.point.x, bb.point.y),
                                 k2dVector(bb.point.x + bb.extent.x, bb.point.y + bb.extent.y), nullptr))
         continue;
      k2dVector normal;
      F32 time = 0.0f;
      if (!object->mPhysics.castLine(start, end, normal, time))
         continue;
      // Stored before the callback runs, so it can read the time and normal of this hit from the
      // object.
      object->mPickTime = time;
      object->mPickNormal = normal;
      callback(object, userData);
      found = true;
   }
}

bool k2dSceneContainer::findObjectsOnLine(const Point2F& start, const Point2F& end, U32 layerMask, U32 groupMask,
                                          bool showInvisible, QueryCallback callback, void* userData,
                                          k2dSceneObject* excluded)
{
   if (!mBins)
      return false;
   mQueryKey++;
   bool found = false;
   const k2dVector s(start), e(end);
   // The overflow bin first, with the shape test alone.
   for (k2dSceneBinReference* r = mOverflowBin.nextInBin; r;)
   {
      k2dSceneBinReference* next = r->nextInBin;
      k2dSceneObject* object = r->object;
      r = next;
      if (!passesQueryFilters(object, excluded, showInvisible, true))
         continue;
      object->mLastQueryKey = mQueryKey;
      if (!(object->mGroupMask & groupMask) || !(object->mLayerMask & layerMask))
         continue;
      k2dVector normal;
      F32 time = 0.0f;
      if (!object->mPhysics.castLine(s, e, normal, time))
         continue;
      object->mPickTime = time;
      object->mPickNormal = normal;
      callback(object, userData);
      found = true;
   }
   k2dVector a = s, b = e;
   // The column walk needs a as the left end. s and e keep the caller's direction for the casts.
   if (b.x < a.x)
   {
      a = e;
      b = s;
   }
   F32 minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
   // The negated comparisons also catch lines with an infinite or undefined end, which must not
   // reach the conversions to whole columns below.
   if (!(b.x - a.x < mWrapSize) || !(maxY - minY < mWrapSize))
   {
      // Longer than the grid: every bin holds a part of the line's world.
      for (U32 row = 0; row < mBinCount; row++)
         for (U32 column = 0; column < mBinCount; column++)
            visitLineBin(binAt(column, row), a, b, s, e, layerMask, groupMask, showInvisible, callback, userData, excluded,
                         found);
      return found;
   }
   // Column by column from the left end: the part of the segment inside a
   // column gives the rows to visit there.
   const F64 bs = mBinSize;
   // These columns are not wrapped yet and may be negative: with bins of size 20, a line from x
   // -30 to 10 covers columns -2 to 0. floor is needed because a plain conversion would turn -1.5
   // into -1.
   S64 c0 = S64(std::floor(F64(a.x) / bs));
   S64 c1 = S64(std::floor(F64(b.x) / bs));
   F32 dx = b.x - a.x;
   for (S64 c = c0; c <= c1; c++)
   {
      F32 ylo, yhi;
      // A vertical line lies in one column and would divide by zero below, so its whole height is
      // used.
      if (dx == 0.0f)
      {
         ylo = minY;
         yhi = maxY;
      }
      else
      {
         F32 xl = F32(F64(c) * bs), xr = F32(F64(c + 1) * bs);
         // Fractions of the line at the column's two edges, cut to its ends. For (-30, 0) to (10,
         // 40) with bins of size 20, column -2 gives t 0 to 0.25 and y 0 to 10, column -1 gives y
         // 10 to 30, and column 0 gives y 30 to 40.
         F32 t0 = (xl - a.x) / dx, t1 = (xr - a.x) / dx;
         t0 = t0 < 0.0f ? 0.0f : (t0 > 1.0f ? 1.0f : t0);
         t1 = t1 < 0.0f ? 0.0f : (t1 > 1.0f ? 1.0f : t1);
         F32 ya = a.y + (b.y - a.y) * t0, yb = a.y + (b.y - a.y) * t1;
         ylo = ya < yb ? ya : yb;
         yhi = ya < yb ? yb : ya;
      }
      U32 r0, r1;
      getBinRange(ylo, yhi, r0, r1);
      // The remainder of a negative number is negative in C++, so the count is added before the
      // second remainder: with 256 bins, column -2 becomes 254.
      U32 column = U32(((c % S64(mBinCount)) + S64(mBinCount)) % S64(mBinCount));
      for (U32 row = r0; row <= r1; row++)
         visitLineBin(binAt(column, row), a, b, s, e, layerMask, groupMask, showInvisible, callback, userData, excluded,
                      found);
   }
   return found;
}

U32 k2dSceneContainer::findPotentialCollisions(k2dSceneObject* object, F32 timeStep, QueryCallback callback,
                                               void* userData, RectF* sweptRect)
{
   PROFILE_SCOPE(k2dSceneContainer_findPotentialCollisions);
   // On this early return sweptRect is not written, so the caller must not read it after a result
   // of 0 unless it was set beforehand.
   if (!mBins || !object->mCollisionActiveSend || object->mCollisionSuppress || !object->mEnabled)
      return 0;
   RectF swept = object->mBinBounds;
   k2dVector d = object->mPhysics.getLinearVelocity() * timeStep;
   if (K2D::nearZero(d.x))
      d.x = 0.0f;
   if (K2D::nearZero(d.y))
      d.y = 0.0f;
   if (K2D::atLeast(d.lenSquared(), K2D::Epsilon))
   {
      // Grows the rectangle to cover both the start and the end of the move. For x 10, width 4 and
      // a move of -6 it becomes x 4, width 10; for a move of +6, x stays 10 and the width is again
      // 10.
      if (d.x < 0.0f)
         swept.point.x += d.x;
      swept.extent.x += K2D::absF(d.x);
      if (d.y < 0.0f)
         swept.point.y += d.y;
      swept.extent.y += K2D::absF(d.y);
   }
   if (sweptRect)
      *sweptRect = swept;
   mQueryKey++;
   U32 found = 0;
   const U32 layers = object->mCollisionLayers, groups = object->mCollisionGroups;
   // Does not use passesQueryFilters(), because invisible and unpickable objects can still be
   // collided with.
   auto consider = [&](k2dSceneObject* candidate) {
      if (candidate == object || !candidate->mEnabled || candidate->mSafeDeletePending ||
          candidate->mLastQueryKey == mQueryKey)
         return;
      candidate->mLastQueryKey = mQueryKey;
      // Only the moving object's collision masks decide here, matched against the candidate's own
      // layer and group; the candidate's collision masks are not consulted.
      if (!(candidate->mGroupMask & groups) || !(candidate->mLayerMask & layers))
         return;
      if (!rectsOverlap(swept, candidate->mBinBounds))
         return;
      callback(candidate, userData);
      found++;
   };
   U32 x0, x1, y0, y1;
   getBinRange(swept.point.x, swept.point.x + swept.extent.x, x0, x1);
   getBinRange(swept.point.y, swept.point.y + swept.extent.y, y0, y1);
   for (U32 row = y0; row <= y1; row++)
   {
      for (U32 column = x0; column <= x1; column++)
      {
         countCollisionBin();
         for (k2dSceneBinReference* r = binAt(column, row).nextInBin; r;)
         {
            k2dSceneBinReference* next = r->nextInBin;
            consider(r->object);
            r = next;
         }
      }
   }
   // Overflow objects are in no grid bin, so they need this separate pass. The always-scope list
   // is not searched for collisions.
   for (k2dSceneBinReference* r = mOverflowBin.nextInBin; r;)
   {
      k2dSceneBinReference* next = r->nextInBin;
      countCollisionBin();
      consider(r->object);
      r = next;
   }
   return found;
}
