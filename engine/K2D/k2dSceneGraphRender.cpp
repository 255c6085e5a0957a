// Drawing and picking of a scene graph: the layer-by-layer render of what a
// view shows, the point, line, rectangle and circle picks, the draw-order
// commands and the per-layer sort modes.
#include "K2D/k2dSceneGraph.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
   // Read by both name lookups and by the enum type of the layer sort fields. Labels are matched
   // without regard to case, so two labels must not differ by case alone.
   const EnumTable::Enums kLayerSortModes[] = {
      {k2dSceneGraph::SortNormal, "Normal"},
      {k2dSceneGraph::SortYAxis, "Y Axis"},
      {k2dSceneGraph::SortXAxis, "X Axis"},
      {k2dSceneGraph::SortNegativeYAxis, "-Y Axis"},
      {k2dSceneGraph::SortNegativeXAxis, "-X Axis"},
   };
   // The 5 is the number of entries above and has to change with them.
   const EnumTable kLayerSortModeTable = {5, kLayerSortModes};

   // drawOrderCommandFromName returns an entry's index as the command, so the entries must stand
   // in the order of the DrawOrder constants, with DrawOrderFront first.
   const char* const kDrawOrderNames[] = {"FRONT", "BACK", "FORWARD", "BACKWARD"};

   // Time over which the rectangle and circle picks test for contact.
   const F32 kPickCollisionTime = 0.00333333f;

   // The list is a local static, built at the first call, so a flush can be registered from
   // another file's static initialiser whatever the order in which files are initialised.
   Vector<k2dSceneGraph::LayerFlushFn>& layerFlushes()
   {
      static Vector<k2dSceneGraph::LayerFlushFn> list;
      return list;
   }

   // Container callback: the object goes to the list of its layer.
   void appendToLayerList(k2dSceneObject* object, void* userData)
   {
      Vector<k2dSceneObject*>* lists = static_cast<Vector<k2dSceneObject*>*>(userData);
      // userData must point to the first of 32 lists. The mask keeps the index within 0 to 31.
      lists[object->getLayer() & 31].push_back(object);
   }

   void appendToList(k2dSceneObject* object, void* userData)
   {
      static_cast<Vector<k2dSceneObject*>*>(userData)->push_back(object);
   }

   // The sort point is given in half sizes from the object's centre: at y 10 with a half height of
   // 4, a sort point of 1 gives the key 14 and one of -1 gives 6. Rotation does not enter into it.
   F32 sortKeyY(const k2dSceneObject* object)
   {
      return object->getPosition().y + object->getSortPoint().y * object->getPhysics().getHalfSize().y;
   }

   F32 sortKeyX(const k2dSceneObject* object)
   {
      return object->getPosition().x + object->getSortPoint().x * object->getPhysics().getHalfSize().x;
   }

   // An object with its sort key, read once per draw rather than at every
   // comparison. Sorting these by key with the same comparisons as sorting
   // the objects themselves gives the same order, ties included.
   template <typename Key>
   struct KeyedObject
   {
      Key key;
      k2dSceneObject* object;
   };

   // A key's bits as an unsigned number in the key's ascending order.
   U32 radixBits(S32 key)
   {
      // Flipping the sign bit moves the negatives below the positives: -1 becomes 0x7FFFFFFF, 0
      // becomes 0x80000000 and 1 becomes 0x80000001.
      return U32(key) ^ 0x80000000u;
   }

   U32 radixBits(F32 key)
   {
      U32 bits;
      // Copies the bits instead of casting the pointer, which the aliasing rules forbid.
      std::memcpy(&bits, &key, sizeof(bits));
      // Negative floats grow in bits as they fall in value, so all their bits are inverted; the
      // others only get the top bit. -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives
      // 0xBF800000. Minus zero and zero get different bits though they compare equal, a tie that
      // the strict check in radixSortStrict catches.
      return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
   }

   // Sorts by the keys' bits, ascending, a byte at a time; true when every
   // key then lies strictly before the next one. Only then is the order the
   // one any sort gives (no ties, no keys that do not compare), and so the
   // same as the comparison sort's.
   template <typename Key, typename Less>
   bool radixSortStrict(Vector<KeyedObject<Key>>& keyed, Less less)
   {
      // Kept between calls to save the allocation, so one sort of a key type must end before the
      // next begins.
      static Vector<KeyedObject<Key>> spare;
      const U32 n = keyed.size();
      spare.setSizeNoShrink(n);
      KeyedObject<Key>* from = keyed.address();
      KeyedObject<Key>* to = spare.address();
      // Goes from the lowest byte to the highest. Each pass keeps the order of entries with equal
      // bytes, and that is what preserves the work of the passes before it.
      for (U32 shift = 0; shift < 32; shift += 8)
      {
         // Counts sit one slot up, so that after the running sum counts[b] is the first place for
         // byte b. For the bytes 2, 0, 2 the sums give place 0 to the 0 and places 1 and 2 to the
         // 2s.
         U32 counts[257] = {};
         for (U32 i = 0; i < n; i++)
            counts[((radixBits(from[i].key) >> shift) & 0xFF) + 1]++;
         // Reads the first entry, so the list must not be empty; sortByKey calls this with 64
         // entries or more.
         if (counts[((radixBits(from[0].key) >> shift) & 0xFF) + 1] == n)
            continue;   // every key has this byte: the order stays
         for (U32 b = 1; b < 257; b++)
            counts[b] += counts[b - 1];
         // Walks forward and advances the place after each write, which keeps equal bytes in their
         // incoming order.
         for (U32 i = 0; i < n; i++)
            to[counts[(radixBits(from[i].key) >> shift) & 0xFF]++] = from[i];
         std::swap(from, to);
      }
      // Skipped passes do not swap, so the result may lie in either buffer. After an odd number of
      // passes it is in the spare one and is copied back.
      if (from != keyed.address())
         std::memcpy(keyed.address(), from, sizeof(KeyedObject<Key>) * n);
      // A NaN key compares false with its neighbour and so fails here, as a tie does. The entries
      // have been rearranged by then, and the caller has to fill them again before another sort.
      for (U32 i = 1; i < n; i++)
         if (!less(keyed[i - 1].key, keyed[i].key))
            return false;
      return true;
   }

   // How far ahead of the object at hand the draw loops ask for the memory
   // of the objects to come: a layer's objects lie all over the heap, and
   // waiting for each in turn costs more than the work done on it.
   const U32 kKeyPrefetchDistance = 8;
   const U32 kRenderPrefetchDistance = 6;

   // Asks for what sortKeyX and sortKeyY read.
   void prefetchPlaceKey(const k2dSceneObject* object)
   {
      __builtin_prefetch(&object->getPhysics().getPosition());
      __builtin_prefetch(&object->getPhysics().getHalfSize());
      __builtin_prefetch(&object->getSortPoint());
   }

   // Reads each key once into a reused array, sorts that and writes the objects back into the
   // list. The less function must agree with the ascending flag, because the radix sort can only
   // produce ascending keys.
   template <typename Key, typename KeyFn, typename Less, typename PrefetchFn>
   void sortByKey(Vector<k2dSceneObject*>& list, KeyFn keyOf, Less less, bool ascending, PrefetchFn prefetch)
   {
      static Vector<KeyedObject<Key>> keyed;
      const U32 n = list.size();
      keyed.setSizeNoShrink(n);
      for (U32 i = 0; i < n; i++)
      {
         if (i + kKeyPrefetchDistance < n)
            prefetch(list[i + kKeyPrefetchDistance]);
         keyed[i] = {keyOf(list[i]), list[i]};
      }
      // Large layers of distinct keys (the usual case) sort in linear
      // time; with ties the comparison sort decides, as it always has.
      if (!(ascending && n >= 64 && radixSortStrict(keyed, less)))
      {
         // A failed radix sort leaves the entries rearranged. std::sort is not stable, so where
         // ties end up depends on the order it starts from; filling again from the untouched list
         // makes that the list's own order.
         for (U32 i = 0; i < n; i++)
            keyed[i] = {keyOf(list[i]), list[i]};
         std::sort(keyed.begin(), keyed.end(),
                   [less](const KeyedObject<Key>& a, const KeyedObject<Key>& b) { return less(a.key, b.key); });
      }
      for (U32 i = 0; i < n; i++)
         list[i] = keyed[i].object;
   }

   // The list is drawn from first to last, so what sorts last lies on top. With SortYAxis the
   // largest y is drawn over the rest, with SortNegativeYAxis the smallest.
   void sortLayer(Vector<k2dSceneObject*>& list, S32 mode)
   {
      const auto ascending = [](F32 a, F32 b) { return a < b; };
      const auto descending = [](F32 a, F32 b) { return a > b; };
      switch (mode)
      {
      case k2dSceneGraph::SortYAxis:
         sortByKey<F32>(list, sortKeyY, ascending, true, prefetchPlaceKey);
         break;
      case k2dSceneGraph::SortXAxis:
         sortByKey<F32>(list, sortKeyX, ascending, true, prefetchPlaceKey);
         break;
      case k2dSceneGraph::SortNegativeYAxis:
         sortByKey<F32>(list, sortKeyY, descending, false, prefetchPlaceKey);
         break;
      case k2dSceneGraph::SortNegativeXAxis:
         sortByKey<F32>(list, sortKeyX, descending, false, prefetchPlaceKey);
         break;
      default:
         // SortNormal comes here, as would a value outside the enum: ascending mSceneOrderKey, the
         // key that the draw order commands exchange.
         sortByKey<S32>(
            list, [](const k2dSceneObject* o) { return o->mSceneOrderKey; }, [](S32 a, S32 b) { return a < b; },
            true, [](const k2dSceneObject* o) { __builtin_prefetch(&o->mSceneOrderKey); });
         break;
      }
   }

   // Frontmost (highest draw order) first.
   void sortFrontFirst(Vector<k2dSceneObject*>& list)
   {
      std::sort(list.begin(), list.end(), [](const k2dSceneObject* a, const k2dSceneObject* b) {
         return a->mSceneOrderKey > b->mSceneOrderKey;
      });
   }

   // Intersects a copy, leaving both arguments as they were. The intersection may be null; when
   // given, it is written even if there is no overlap, so use it only after a true result.
   bool rectsOverlap(const RectF& a, const RectF& b, RectF* intersection)
   {
      RectF r = a;
      bool overlap = r.intersect(b);
      if (intersection)
         *intersection = r;
      return overlap;
   }

   bool setLayerSortField(ConsoleObject* object, const char* text, U32 layer)
   {
      // An unknown name becomes -1, which setLayerSortMode refuses with a warning, so the layer
      // keeps its former mode.
      static_cast<k2dSceneGraph*>(object)->setLayerSortMode(layer, k2dSceneGraph::layerSortModeFromName(text));
      return false;
   }

   // The callback is not told which field it serves, so each layer gets a function of its own with
   // the layer number compiled in.
   template <U32 Layer>
   bool setLayerSortFieldOf(ConsoleObject* object, const char* text)
   {
      return setLayerSortField(object, text, Layer);
   }

   // Expands the sequence in order, so element i of the array is the setter for layer i.
   template <U32... Layers>
   constexpr std::array<FieldSetCallback, sizeof...(Layers)> makeSortSetters(std::integer_sequence<U32, Layers...>)
   {
      return {setLayerSortFieldOf<Layers>...};
   }

   bool setUseLayerSortingField(ConsoleObject* object, const char* text)
   {
      static_cast<k2dSceneGraph*>(object)->setUseLayerSorting(strToBool(text));
      return false;
   }
}

//-----------------------------------------------------------------------------
// Sort modes, fields and flush hooks.

S32 k2dSceneGraph::layerSortModeFromName(const char* name)
{
   // A null name is compared as an empty string, which equals no label and so yields -1.
   for (const EnumTable::Enums& e : kLayerSortModes)
      if (strCompareNoCase(name ? name : "", e.label) == 0)
         return e.index;
   return -1;
}

const char* k2dSceneGraph::layerSortModeName(S32 mode)
{
   for (const EnumTable::Enums& e : kLayerSortModes)
      if (e.index == mode)
         return e.label;
   return "";
}

void k2dSceneGraph::setLayerSortMode(U32 layer, S32 mode)
{
   // A layer out of range is ignored without a warning, unlike a bad mode.
   if (layer >= LayerCount)
      return;
   // A name outside the table is refused rather than stored: it would
   // fall back to the normal order anyway, and read back as nothing.
   if (mode < SortNormal || mode > SortNegativeXAxis)
   {
      Con::warn("k2dSceneGraph::setLayerSortMode() - Invalid sort mode for layer %u!", layer);
      return;
   }
   mLayerSortMode[layer] = mode;
}

void k2dSceneGraph::registerDrawFields()
{
   static const auto setters = makeSortSetters(std::make_integer_sequence<U32, LayerCount>());
   // Static, so the names outlive this call. The longest, layerSortMode31, takes 16 of the 20
   // bytes with its terminator.
   static char names[LayerCount][20];
   declareProtectedField("UseLayerSorting", TypeBool, Offset(mUseLayerSorting, k2dSceneGraph),
                         setUseLayerSortingField, nullptr);
   for (U32 i = 0; i < LayerCount; i++)
   {
      std::snprintf(names[i], sizeof(names[i]), "layerSortMode%u", i);
      // Each field points at its own element of mLayerSortMode: layer 3 lies 3 * sizeof(S32) bytes
      // past the start.
      declareProtectedField(names[i], TypeEnum, Offset(mLayerSortMode, k2dSceneGraph) + i * sizeof(S32),
                            setters[i], nullptr, 1, &kLayerSortModeTable);
   }
}

// Null is ignored. Flushes run in the order they were added, once for each time they were added.
void k2dSceneGraph::addLayerFlush(LayerFlushFn fn)
{
   if (fn)
      layerFlushes().push_back(fn);
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dSceneGraph::drawScene(const RectF& viewRect, U32 layerMask, U32 groupMask, k2dDebugStats* stats)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_drawScene);
   // Takes the counts when the caller passes no stats, so the code below needs no null checks.
   k2dDebugStats scratch;
   k2dDebugStats& counters = stats ? *stats : scratch;
   counters.potentialRenders = 0;
   counters.actualRenders = 0;
   counters.sortedObjects = 0;
   U32 found = 0;
   ViewQuery& last = mLastViewQuery;
   // Read before the query, so a change made while it runs leaves the stored count behind and
   // forces a new query at the next draw.
   const U64 changes = k2dSceneObject::queryChangeCount();
   // The stored lists hold plain object pointers, so anything that adds, removes, moves or deletes
   // an object must raise the change count before the next draw. The view is compared by its bits;
   // a zero that changes sign merely costs one more query.
   if (last.valid && last.changes == changes && std::memcmp(&last.view, &viewRect, sizeof(RectF)) == 0 &&
       last.layerMask == layerMask && last.groupMask == groupMask)
   {
      // Nothing entered, left or moved in the bins and no filter changed:
      // the query would find the same objects in the same order.
      for (U32 i = 0; i < LayerCount; i++)
      {
         // Works on a copy because sortLayer rearranges the draw lists. The stored lists keep the
         // query's order, on which the outcome of ties depends.
         mDrawLayerLists[i].setSizeNoShrink(last.lists[i].size());
         if (!last.lists[i].empty())
            std::memcpy(mDrawLayerLists[i].address(), last.lists[i].address(),
                        sizeof(k2dSceneObject*) * last.lists[i].size());
      }
      found = last.found;
      // Adds the searches the stored query took, so the statistics read the same whether or not it
      // was run again.
      mDebugStats.binSearches += last.binSearches;
   }
   else
   {
      for (U32 i = 0; i < LayerCount; i++)
         mDrawLayerLists[i].clear();
      const U32 searchesBefore = mDebugStats.binSearches;
      found = mContainer.findObjects(viewRect, layerMask, groupMask, false, false, appendToLayerList, mDrawLayerLists,
                                     nullptr, false);
      last.valid = true;
      last.view = viewRect;
      last.layerMask = layerMask;
      last.groupMask = groupMask;
      last.changes = changes;
      last.found = found;
      last.binSearches = mDebugStats.binSearches - searchesBefore;
      // Stored before any sorting, while the lists are still in the order the query produced.
      for (U32 i = 0; i < LayerCount; i++)
      {
         last.lists[i].setSizeNoShrink(mDrawLayerLists[i].size());
         if (!mDrawLayerLists[i].empty())
            std::memcpy(last.lists[i].address(), mDrawLayerLists[i].address(),
                        sizeof(k2dSceneObject*) * mDrawLayerLists[i].size());
      }
   }
   if (found)
   {
      // Asks for what the loop below and an object's quad read of it.
      const auto prefetchForRender = [](const k2dSceneObject* o) {
         __builtin_prefetch(o);   // its class's functions
         __builtin_prefetch(&o->mSafeDeletePending);
         __builtin_prefetch(&o->mWorldBoundingRect);
         __builtin_prefetch(&o->mBlendingEnabled);
         __builtin_prefetch(&o->mBlendColor);
         __builtin_prefetch(o->mWorldCorners);
         __builtin_prefetch(&o->mSceneGraph);
         __builtin_prefetch(&o->mDebugMask);
      };
      const Vector<LayerFlushFn>& flushes = layerFlushes();
      // Counts down so that layer 0 is drawn last and lies on top of the others.
      for (S32 layer = LayerCount - 1; layer >= 0; layer--)
      {
         Vector<k2dSceneObject*>& list = mDrawLayerLists[layer];
         if (list.empty())
            continue;
         // Without layer sorting, the objects are drawn in the order the query found them.
         if (mUseLayerSorting && list.size() > 1)
         {
            sortLayer(list, mLayerSortMode[layer]);
            counters.sortedObjects += list.size();
         }
         const U32 count = list.size();
         for (U32 i = 0; i < count; i++)
         {
            k2dSceneObject* object = list[i];
            if (i + kRenderPrefetchDistance < count)
               prefetchForRender(list[i + kRenderPrefetchDistance]);
            // Counted before the tests below, so objects awaiting deletion, not yet integrated or
            // outside the view lower the hit percentage.
            counters.potentialRenders++;
            if (object->mSafeDeletePending || !object->mHasIntegrated)
               continue;
            RectF clip = viewRect;
            // An object marked as in scope skips the overlap test and gets the whole view as its
            // clip; for the others the test narrows the clip to the visible part of their bounds.
            if (!object->mAlwaysInScope && !rectsOverlap(viewRect, object->getWorldBoundingRect(), &clip))
               continue;
            object->renderObject(viewRect, clip);
            counters.actualRenders++;
         }
      }
      // Quads batched over the layers go to the screen in the order they
      // were added, so runs of one state may span layers.
      for (LayerFlushFn flush : flushes)
         flush();
      // Comes after the flushes, since they still draw the quads batched above.
      k2dSceneObject::resetBlendState();
   }

   // With 8 potential and 6 actual renders this gives 12.5 * 6 = 75. No potential renders count as
   // 100, which also avoids dividing by zero.
   counters.renderHitPercent =
      counters.potentialRenders ? 100.0f / F32(counters.potentialRenders) * F32(counters.actualRenders) : 100.0f;
}

//-----------------------------------------------------------------------------
// Picking.

void k2dSceneGraph::clearPickLists()
{
   // Each pick begins with this, so a pick that returns early leaves an empty result, and the
   // results of one pick last only until the next.
   mPickResults.clear();
   for (U32 i = 0; i < LayerCount; i++)
      mPickLayerLists[i].clear();
}

// The container gathers candidates by layer, then each is tested exactly. Results start with layer
// 0, the reverse of the drawing order, so with layer sorting on, each layer also runs from the
// highest draw order down.
U32 k2dSceneGraph::pickPoint(const Point2F& point, U32 groupMask, U32 layerMask, bool showInvisible,
                             k2dSceneObject* excluded, bool useBoundingBox)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_pickPoint);
   clearPickLists();
   if (!mContainer.findObjectsAtPoint(point, layerMask, groupMask, showInvisible, appendToLayerList,
                                      mPickLayerLists, excluded, useBoundingBox))
      return 0;
   for (U32 layer = 0; layer < LayerCount; layer++)
   {
      Vector<k2dSceneObject*>& list = mPickLayerLists[layer];
      if (list.empty())
         continue;
      if (mUseLayerSorting && list.size() > 1)
         sortFrontFirst(list);
      for (k2dSceneObject* object : list)
      {
         bool hit;
         if (useBoundingBox)
         {
            const RectF& box = object->getWorldBoundingRect();
            // The comparisons are strict: for a box from 0 to 10, an x of 5 can hit while 0 and 10
            // miss.
            hit = point.x > box.point.x && point.y > box.point.y && point.x < box.point.x + box.extent.x &&
                  point.y < box.point.y + box.extent.y;
         }
         else
            hit = object->getIsPointInObject(point);
         if (hit)
            mPickResults.push_back(object);
      }
   }
   return mPickResults.size();
}

bool k2dSceneGraph::pickLine(const Point2F& start, const Point2F& end, U32 groupMask, U32 layerMask,
                             bool showInvisible, k2dSceneObject* excluded)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_pickLine);
   clearPickLists();
   // The container does the whole test and fills the results directly, with no lists by layer.
   // They are then ordered by mPickTime, the smallest first, whatever the layers.
   bool found = mContainer.findObjectsOnLine(start, end, layerMask, groupMask, showInvisible, appendToList,
                                             &mPickResults, excluded);
   if (mPickResults.size() > 1)
      std::sort(mPickResults.begin(), mPickResults.end(),
                [](const k2dSceneObject* a, const k2dSceneObject* b) { return a->mPickTime < b->mPickTime; });
   return found;
}

U32 k2dSceneGraph::pickRect(const Point2F& cornerA, const Point2F& cornerB, U32 groupMask, U32 layerMask,
                            bool showInvisible, k2dSceneObject* excluded, bool useBoundingBox)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_pickRect);
   clearPickLists();
   // The corners may come in any order: (5,1) and (2,4) give a low corner of (2,1) and an extent
   // of 3 by 3.
   const Point2F low(std::min(cornerA.x, cornerB.x), std::min(cornerA.y, cornerB.y));
   const Point2F high(std::max(cornerA.x, cornerB.x), std::max(cornerA.y, cornerB.y));
   const RectF area(low, Point2F(high.x - low.x, high.y - low.y));
   if (!mContainer.findObjectsInArea(area, layerMask, groupMask, showInvisible, appendToLayerList,
                                     mPickLayerLists, excluded, useBoundingBox))
      return 0;

   // The rectangle as a physics record of its own (sizes below the
   // record's minimum are raised to it, so a flat rectangle still tests).
   k2dPhysics probe;
   probe.setupForOwner(nullptr, nullptr);
   probe.setCollisionDetection(k2dPhysics::DetectPolygon);
   probe.setCollisionPolyPrimitive(4);
   probe.setSize(k2dVector(area.extent.x, area.extent.y));
   // A physics position is the centre, so half the extent is added: a low x of 2 with a width of 3
   // gives 3.5.
   probe.setPosition(k2dVector(low.x + area.extent.x * 0.5f, low.y + area.extent.y * 0.5f));

   for (U32 layer = 0; layer < LayerCount; layer++)
   {
      Vector<k2dSceneObject*>& list = mPickLayerLists[layer];
      if (list.empty())
         continue;
      if (mUseLayerSorting && list.size() > 1)
         sortFrontFirst(list);
      for (k2dSceneObject* object : list)
      {
         bool hit;
         // The container has already searched by bounding box, so its finds count as hits, except
         // objects marked as in scope, whose bounds are checked here.
         if (useBoundingBox)
            hit = !object->mAlwaysInScope || rectsOverlap(object->getWorldBoundingRect(), area, nullptr);
         else
         {
            k2dCollisionStatus status;
            status.sourcePhysics = &probe;
            status.destinationPhysics = &object->getPhysics();
            status.destinationObject = object;
            hit = k2dPhysics::calculateCollision(kPickCollisionTime, status);
         }
         if (hit)
            mPickResults.push_back(object);
      }
   }
   return mPickResults.size();
}

U32 k2dSceneGraph::pickRadius(const Point2F& centre, F32 radius, U32 groupMask, U32 layerMask, bool showInvisible,
                              k2dSceneObject* excluded)
{
   PROFILE_SCOPE(K2D_k2dSceneGraph_pickRadius);
   clearPickLists();
   // Written as a negation so that a NaN radius is refused along with zero and negative ones.
   if (!(radius > 0.0f))
   {
      Con::warn("k2dSceneGraph::pickRadius() - Radius must be greater than zero! (%f)", radius);
      return 0;
   }
   // The square around the circle only gathers candidates: radius 2 at (10,10) gives 4 by 4 from
   // (8,8). Its corners lie outside the circle, hence the collision test for each object below.
   const RectF area(centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
   if (!mContainer.findObjects(area, layerMask, groupMask, showInvisible, true, appendToLayerList, mPickLayerLists,
                               excluded, false))
      return 0;

   k2dPhysics probe;
   probe.setupForOwner(nullptr, nullptr);
   probe.setCollisionDetection(k2dPhysics::DetectCircle);
   probe.setCollisionCircleSuperscribed(false);
   probe.setSize(k2dVector(radius * 2.0f, radius * 2.0f));
   probe.setPosition(k2dVector(centre.x, centre.y));

   for (U32 layer = 0; layer < LayerCount; layer++)
   {
      Vector<k2dSceneObject*>& list = mPickLayerLists[layer];
      if (list.empty())
         continue;
      if (mUseLayerSorting && list.size() > 1)
         sortFrontFirst(list);
      for (k2dSceneObject* object : list)
      {
         k2dCollisionStatus status;
         status.sourcePhysics = &probe;
         status.destinationPhysics = &object->getPhysics();
         status.destinationObject = object;
         if (k2dPhysics::calculateCollision(kPickCollisionTime, status))
            mPickResults.push_back(object);
      }
   }
   return mPickResults.size();
}

//-----------------------------------------------------------------------------
// Draw order.

S32 k2dSceneGraph::drawOrderCommandFromName(const char* name)
{
   for (S32 i = 0; i < 4; i++)
      if (strCompareNoCase(name ? name : "", kDrawOrderNames[i]) == 0)
         return i;
   // Null and unknown names both end here, and setLayerDrawOrder and setSceneDrawOrder answer such
   // a command with false.
   return DrawOrderInvalid;
}

// Hands the layer's existing keys round among its own objects and creates no new ones, so other
// layers keep their order. Returns true only if the object moved; false also means that it was
// already at that end.
bool k2dSceneGraph::setLayerDrawOrder(k2dSceneObject* object, S32 command)
{
   if (!object || object->getSceneGraph() != this)
   {
      Con::warn("k2dSceneGraph::setLayerDrawOrder - Selected object is not in specified scene! '%s'.",
                object ? object->idText() : "");
      return false;
   }
   if (command < DrawOrderFront || command > DrawOrderBackward || mObjectCount <= 1)
      return false;

   // The layer's objects by ascending draw order.
   Vector<k2dSceneObject*> layer;
   // The scene list is a ring whose head only marks the start: the walk begins after it and stops
   // on reaching it again.
   k2dSceneObject* head = mListHead;
   for (k2dSceneObject* o = head->mSceneNext; o != head; o = o->mSceneNext)
      if (o->mLayer == object->mLayer)
         layer.push_back(o);
   std::sort(layer.begin(), layer.end(),
             [](const k2dSceneObject* a, const k2dSceneObject* b) { return a->mSceneOrderKey < b->mSceneOrderKey; });
   const S32 n = S32(layer.size());
   S32 i = 0;
   while (i < n && layer[i] != object)
      i++;
   if (i == n)
      return false;

   // The scene is also a set with a child order of its own, which is moved along with the keys
   // when the object is a member.
   const bool inSet = isMember(object);
   switch (command)
   {
   case DrawOrderFront:
   {
      if (i == n - 1)
         return false;
      const S32 highest = layer[n - 1]->mSceneOrderKey;
      // Runs from the top down so that each key is read before it is overwritten. With keys 3, 5,
      // 8, 9 and the object at 5, the two above it drop to 5 and 8 and the object takes 9.
      for (S32 k = n - 1; k > i; k--)
         layer[k]->mSceneOrderKey = layer[k - 1]->mSceneOrderKey;
      object->mSceneOrderKey = highest;
      if (inSet)
         reorderChild(object, nullptr);
      break;
   }
   case DrawOrderBack:
   {
      if (i == 0)
         return false;
      const S32 lowest = layer[0]->mSceneOrderKey;
      // The mirror of the front case, running upward: with keys 3, 5, 8 and the object at 8, the
      // others rise to 5 and 8 and the object takes 3.
      for (S32 k = 0; k < i; k++)
         layer[k]->mSceneOrderKey = layer[k + 1]->mSceneOrderKey;
      object->mSceneOrderKey = lowest;
      // Skipped when the object is already the first child, as it would otherwise be placed before
      // itself.
      if (inSet && size() > 0 && first() != object)
         reorderChild(object, first());
      break;
   }
   case DrawOrderForward:
   {
      if (i == n - 1)
         return false;
      std::swap(object->mSceneOrderKey, layer[i + 1]->mSceneOrderKey);
      if (inSet)
      {
         // The layer list still shows the order before the swap. Having passed layer[i + 1], the
         // object belongs just before layer[i + 2], or at the end of the set if there is none.
         if (i + 1 == n - 1)
            reorderChild(object, nullptr);
         else if (isMember(layer[i + 2]))
            reorderChild(object, layer[i + 2]);
      }
      break;
   }
   case DrawOrderBackward:
   {
      if (i == 0)
         return false;
      std::swap(object->mSceneOrderKey, layer[i - 1]->mSceneOrderKey);
      // The neighbour just passed now follows the object, so the object goes directly before it.
      if (inSet && isMember(layer[i - 1]))
         reorderChild(object, layer[i - 1]);
      break;
   }
   }
   return true;
}

bool k2dSceneGraph::setSceneDrawOrder(k2dSceneObject* object, S32 command)
{
   if (!object || object->getSceneGraph() != this)
   {
      Con::warn("k2dSceneGraph::setSceneDrawOrder - Selected object is not in specified scene! '%s'.",
                object ? object->idText() : "");
      return false;
   }
   switch (command)
   {
   case DrawOrderFront:
   {
      bool changed = false;
      if (object->getLayer() != 0)
      {
         object->setLayer(0);
         changed = true;
      }
      // The order call stands first because || would skip it if changed came first and were true.
      // A change of layer alone still counts as success.
      return setLayerDrawOrder(object, DrawOrderFront) || changed;
   }
   case DrawOrderBack:
   {
      bool changed = false;
      if (object->getLayer() != LayerCount - 1)
      {
         object->setLayer(LayerCount - 1);
         changed = true;
      }
      return setLayerDrawOrder(object, DrawOrderBack) || changed;
   }
   case DrawOrderForward:
   {
      // Moves within the layer while it can; only an object already in front of its layer goes on
      // to the next.
      if (setLayerDrawOrder(object, DrawOrderForward))
         return true;
      bool changed = false;
      while (object->getLayer() > 0)
      {
         object->setLayer(object->getLayer() - 1);
         changed = true;
         // The object enters the new layer at its back and then passes one object, so a single
         // command steps over a single neighbour. In an empty layer both calls return false and
         // the loop goes on, down to layer 0 if need be.
         setLayerDrawOrder(object, DrawOrderBack);
         if (setLayerDrawOrder(object, DrawOrderForward))
            return true;
      }
      return changed;
   }
   case DrawOrderBackward:
   {
      if (setLayerDrawOrder(object, DrawOrderBackward))
         return true;
      bool changed = false;
      while (object->getLayer() < S32(LayerCount) - 1)
      {
         object->setLayer(object->getLayer() + 1);
         changed = true;
         // The mirror of the forward case: it enters the next layer at the front, then steps
         // behind one object, passing through empty layers up to the last.
         setLayerDrawOrder(object, DrawOrderFront);
         if (setLayerDrawOrder(object, DrawOrderBackward))
            return true;
      }
      return changed;
   }
   default:
      return false;
   }
}
