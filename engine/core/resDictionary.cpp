/*
 * Chains objects through their own nextEntry links, so an object can be in one such table at a
 * time and only growth allocates. The order within a chain decides which of several objects with
 * the same folder and name a lookup returns: insert puts an object in front, pushBehind moves it
 * by its flags, and growing keeps the order. The objects are not owned; the destructor frees the
 * bucket array alone.
 */
#include "core/resDictionary.h"

#include "core/resManager.h"
#include "platform/platformMemory.h"

#include <cstdint>

namespace
{
   // The sum is the same with folder and name swapped; such pairs share a bucket and the lookups
   // tell them apart by comparing both pointers.
   U32 pointerHash(InternedString path, InternedString name)
   {
      return U32(reinterpret_cast<std::uintptr_t>(path) >> 2) + U32(reinterpret_cast<std::uintptr_t>(name) >> 2);
   }
}

ResDictionary::ResDictionary()
{
   mBucketCount = InitialBuckets;
   mBuckets = static_cast<ResourceObject**>(V_ALLOC(sizeof(ResourceObject*) * mBucketCount));
   for (U32 i = 0; i < mBucketCount; i++)
      mBuckets[i] = nullptr;
}

ResDictionary::~ResDictionary()
{
   V_FREE(mBuckets);
   mBuckets = nullptr;
}

U32 ResDictionary::bucketOf(InternedString path, InternedString name) const
{
   return pointerHash(path, name) % mBucketCount;
}

void ResDictionary::insert(ResourceObject* obj, InternedString path, InternedString name)
{
   obj->path = path;
   obj->name = name;
   U32 b = bucketOf(path, name);
   obj->nextEntry = mBuckets[b];
   mBuckets[b] = obj;
   mCount++;
   // The table grows once it holds more objects than buckets: the 1024th object in 1023 buckets
   // leads to 2045, and the count stays odd.
   if (mCount > mBucketCount)
      grow();
}

void ResDictionary::grow()
{
   U32 newCount = mBucketCount * 2 - 1;
   ResourceObject** buckets = static_cast<ResourceObject**>(V_ALLOC(sizeof(ResourceObject*) * newCount));
   // Tail pointers keep the relative order of objects that share a bucket.
   ResourceObject*** tails = static_cast<ResourceObject***>(V_ALLOC(sizeof(ResourceObject**) * newCount));
   for (U32 i = 0; i < newCount; i++)
   {
      buckets[i] = nullptr;
      tails[i] = &buckets[i];
   }
   for (U32 i = 0; i < mBucketCount; i++)
   {
      ResourceObject* obj = mBuckets[i];
      while (obj)
      {
         ResourceObject* next = obj->nextEntry;
         U32 b = pointerHash(obj->path, obj->name) % newCount;
         obj->nextEntry = nullptr;
         *tails[b] = obj;
         tails[b] = &obj->nextEntry;
         obj = next;
      }
   }
   V_FREE(tails);
   V_FREE(mBuckets);
   mBuckets = buckets;
   mBucketCount = newCount;
}

ResourceObject* ResDictionary::find(InternedString path, InternedString name) const
{
   for (ResourceObject* obj = mBuckets[bucketOf(path, name)]; obj; obj = obj->nextEntry)
      if (obj->path == path && obj->name == name)
         return obj;
   return nullptr;
}

ResourceObject* ResDictionary::findIf(InternedString path, InternedString name,
                                      bool (*accept)(const ResourceObject*)) const
{
   for (ResourceObject* obj = mBuckets[bucketOf(path, name)]; obj; obj = obj->nextEntry)
      if (obj->path == path && obj->name == name && accept(obj))
         return obj;
   return nullptr;
}

// Leaves mCount alone because pushBehind puts the object straight back. The object's path and name
// must be those it was inserted with, as they select the bucket.
void ResDictionary::unlinkFromBucket(ResourceObject* obj)
{
   for (ResourceObject** walk = &mBuckets[bucketOf(obj->path, obj->name)]; *walk; walk = &(*walk)->nextEntry)
   {
      if (*walk == obj)
      {
         *walk = obj->nextEntry;
         obj->nextEntry = nullptr;
         return;
      }
   }
}

void ResDictionary::remove(ResourceObject* obj)
{
   for (ResourceObject** walk = &mBuckets[bucketOf(obj->path, obj->name)]; *walk; walk = &(*walk)->nextEntry)
   {
      if (*walk == obj)
      {
         *walk = obj->nextEntry;
         obj->nextEntry = nullptr;
         mCount--;
         return;
      }
   }
}

void ResDictionary::pushBehind(ResourceObject* obj, S32 mask)
{
   unlinkFromBucket(obj);
   // With FlagPlainFile as mask and a chain of plain, zip, zip, a zip entry lands second, ahead of
   // the older zip entries. The flags must be set before the call.
   ResourceObject** walk = &mBuckets[bucketOf(obj->path, obj->name)];
   while (*walk && ((*walk)->flags & mask))
      walk = &(*walk)->nextEntry;
   obj->nextEntry = *walk;
   *walk = obj;
}
