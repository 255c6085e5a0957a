// The id table and the name tables of registered objects.
#include "console/simDictionary.h"

#include "console/console.h"
#include "console/simObject.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"

#include <atomic>

namespace
{
   // Raised by every change of an id or name table (and by making or
   // dropping one): a look-up remembered under one value still gives the
   // same object while the value stands.
   std::atomic<U32> gTableChanges(0);

   // Relaxed order is enough because the counter is only compared for a change; the tables'
   // contents are guarded by their own mutexes.
   void noteTableChange()
   {
      gTableChanges.fetch_add(1, std::memory_order_relaxed);
   }
}

U32 Sim::tableChangeCount()
{
   return gTableChanges.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// SimIdTable

SimIdTable::SimIdTable() : mMutex(Mutex::create())
{
   for (SimObject*& bucket : mBuckets)
      bucket = nullptr;
   noteTableChange();
}

SimIdTable::~SimIdTable()
{
   // The objects are neither deleted nor unlinked, since the table does not own them. The change
   // is counted so that remembered look-ups are not reused.
   noteTableChange();
   Mutex::destroy(mMutex);
}

// Puts the object at the head of its bucket without looking for duplicates. Ids 1027 and 5123 both
// land in bucket 1027 (5123 - 4096). The object must not be chained already, as its single id link
// would be overwritten, and its id must stay the same until remove, which picks the bucket from
// it.
void SimIdTable::insert(SimObject* object)
{
   if (!object)
      return;
   MutexLocker lock(mMutex);
   SimObject*& head = mBuckets[object->mId & BucketMask];
   object->mIdLink = head;
   head = object;
   noteTableChange();
}

SimObject* SimIdTable::find(SimId id)
{
   MutexLocker lock(mMutex);
   for (SimObject* walk = mBuckets[id & BucketMask]; walk; walk = walk->mIdLink)
      if (walk->mId == id)
         return walk;
   return nullptr;
}

namespace
{
   std::atomic<U32> gIdRemovals(0);
}

U32 Sim::removalCount()
{
   return gIdRemovals.load(std::memory_order_relaxed);
}

// Walks the links themselves rather than the objects, so the head and later members are unhooked
// the same way. An object that is not in the table changes nothing, and neither counter moves.
void SimIdTable::remove(SimObject* object)
{
   if (!object)
      return;
   MutexLocker lock(mMutex);
   for (SimObject** walk = &mBuckets[object->mId & BucketMask]; *walk; walk = &(*walk)->mIdLink)
   {
      if (*walk == object)
      {
         *walk = object->mIdLink;
         object->mIdLink = nullptr;
         gIdRemovals.fetch_add(1, std::memory_order_relaxed);
         noteTableChange();
         return;
      }
   }
}

// ---------------------------------------------------------------------------
// SimNameTable

SimNameTable::SimNameTable(bool groupTable)
   : mBuckets(nullptr), mBucketCount(0), mEntryCount(0), mGroupTable(groupTable),
     mMutex(Mutex::create())
{
   // A group's table stays without buckets until its first insertion, so groups with no named
   // members cost no bucket array.
   if (!mGroupTable)
   {
      mBucketCount = InitialBucketCount;
      mBuckets = static_cast<SimObject**>(V_ALLOC(sizeof(SimObject*) * mBucketCount));
      for (U32 i = 0; i < mBucketCount; i++)
         mBuckets[i] = nullptr;
   }
   noteTableChange();
}

SimNameTable::~SimNameTable()
{
   noteTableChange();
   if (mBuckets)
      V_FREE(mBuckets);
   Mutex::destroy(mMutex);
}

// Returns the link by reference, letting the same chain code read and write it for both kinds of
// table. Having two links lets one object be in the global table and in a group's table at once.
SimObject*& SimNameTable::link(SimObject* object) const
{
   return mGroupTable ? object->mGroupNameLink : object->mNameLink;
}

// Objects without a name are skipped. The newest object goes to the head of its bucket, so it
// hides older ones of the same name until it is removed.
void SimNameTable::insert(SimObject* object)
{
   if (!object || !object->mObjectName)
      return;
   MutexLocker lock(mMutex);
   if (!mBuckets)
   {
      mBucketCount = InitialBucketCount;
      mBuckets = static_cast<SimObject**>(V_ALLOC(sizeof(SimObject*) * mBucketCount));
      for (U32 i = 0; i < mBucketCount; i++)
         mBuckets[i] = nullptr;
   }
   SimObject*& head = mBuckets[Con::hashInterned(object->mObjectName) % mBucketCount];
   link(object) = head;
   head = object;
   mEntryCount++;
   noteTableChange();
   // With 29 buckets the 30th object triggers growth to 59, and the 60th growth to 119.
   if (mEntryCount > mBucketCount)
      grow();
}

// Runs under the lock insert holds. The two reversals cancel out: a chain A, B becomes the list B,
// A, and re-chaining at the head gives A, B again. Objects of the same name therefore keep their
// order and the newest is still found first.
void SimNameTable::grow()
{
   // Take every chain apart into one list (reversed), then re-chain each
   // object at the head of its new bucket.
   SimObject* list = nullptr;
   for (U32 i = 0; i < mBucketCount; i++)
   {
      SimObject* walk = mBuckets[i];
      while (walk)
      {
         // Read before the link is overwritten, or the rest of the old chain would be lost.
         SimObject* next = link(walk);
         link(walk) = list;
         list = walk;
         walk = next;
      }
   }
   V_FREE(mBuckets);

   mBucketCount = mBucketCount * 2 + 1;
   mBuckets = static_cast<SimObject**>(V_ALLOC(sizeof(SimObject*) * mBucketCount));
   for (U32 i = 0; i < mBucketCount; i++)
      mBuckets[i] = nullptr;

   while (list)
   {
      SimObject* next = link(list);
      SimObject*& head = mBuckets[Con::hashInterned(list->mObjectName) % mBucketCount];
      link(list) = head;
      head = list;
      list = next;
   }
}

// The name must come from the same intern table as the objects' names, because an equal text at
// another address does not match.
SimObject* SimNameTable::find(InternedString name)
{
   if (!name)
      return nullptr;
   MutexLocker lock(mMutex);
   if (!mBuckets)
      return nullptr;
   for (SimObject* walk = mBuckets[Con::hashInterned(name) % mBucketCount]; walk; walk = link(walk))
      if (walk->mObjectName == name)
         return walk;
   return nullptr;
}

// The bucket is computed from the object's current name, so a rename has to call this before
// changing the name; afterwards the search could look in the wrong bucket.
void SimNameTable::remove(SimObject* object)
{
   if (!object || !object->mObjectName)
      return;
   MutexLocker lock(mMutex);
   if (!mBuckets)
      return;
   SimObject** walk = &mBuckets[Con::hashInterned(object->mObjectName) % mBucketCount];
   for (; *walk; walk = &link(*walk))
   {
      if (*walk == object)
      {
         *walk = link(object);
         // Null cannot stand for "not chained", since the last object of a chain has a null link
         // too; hence the separate marker.
         link(object) = SimObject::unlinkedMarker();
         // Only an object that was chained is counted out.
         mEntryCount--;
         noteTableChange();
         return;
      }
   }
}
