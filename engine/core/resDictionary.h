// ResDictionary: the resource manager's hash table of objects by (folder,
// name). Both are interned, so buckets are chosen from the pointers and
// lookups compare pointers only. The first object of a bucket with the same
// folder and name wins a lookup; priority insertion orders plain files before
// zip entries.
#pragma once

#include "platform/types.h"

class ResourceObject;

class ResDictionary
{
public:
   enum
   {
      InitialBuckets = 1023,
   };

   ResDictionary();
   ~ResDictionary();

   // Sets the object's folder and name and puts it at the head of its bucket.
   void insert(ResourceObject* obj, InternedString path, InternedString name);
   ResourceObject* find(InternedString path, InternedString name) const;
   // The first object of (path, name) that passes accept, or null.
   ResourceObject* findIf(InternedString path, InternedString name, bool (*accept)(const ResourceObject*)) const;
   void remove(ResourceObject* obj);
   // Moves the object in its bucket before the first object whose flags
   // share no bit with mask, after all those that do.
   void pushBehind(ResourceObject* obj, S32 mask);

   U32 bucketCount() const { return mBucketCount; }
   U32 count() const { return mCount; }
   // The first object of a bucket (for inspection).
   ResourceObject* bucketHead(U32 index) const { return index < mBucketCount ? mBuckets[index] : nullptr; }
   U32 bucketOf(InternedString path, InternedString name) const;

   ResDictionary(const ResDictionary&) = delete;
   ResDictionary& operator=(const ResDictionary&) = delete;

private:
   void grow();
   void unlinkFromBucket(ResourceObject* obj);

   ResourceObject** mBuckets = nullptr;
   U32 mBucketCount = 0;
   U32 mCount = 0;
};
