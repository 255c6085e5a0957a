// The tables through which registered objects are found: one id table, one
// global name table, and a child name table in every SimGroup. Each table
// locks its own (re-entrant) mutex around every insert, find and remove, so
// other threads may look objects up while the main thread registers them.
#pragma once

#include "console/simBase.h"

class SimObject;

// Objects by id: 4096 buckets (id & 0xFFF), chained through the objects' id
// links; a second object with the same id is chained too and found first.
class SimIdTable
{
public:
   enum { BucketCount = 4096, BucketMask = 0xFFF };

   SimIdTable();
   ~SimIdTable();

   void insert(SimObject* object);
   SimObject* find(SimId id);
   void remove(SimObject* object);

   SimIdTable(const SimIdTable&) = delete;
   SimIdTable& operator=(const SimIdTable&) = delete;

private:
   SimObject* mBuckets[BucketCount];
   void* mMutex;
};

// Objects by interned name. Two kinds: the global table (chained through the
// objects' global name links, 29 buckets from the start) and a group's child
// table (chained through the group name links, no buckets until the first
// insertion). Both grow to 2n + 1 buckets when they hold more objects than
// buckets. Names compare by pointer; the object inserted last is found.
class SimNameTable
{
public:
   enum { InitialBucketCount = 29 };

   // groupTable: use the objects' group name links; the buckets are created
   // at the first insertion.
   explicit SimNameTable(bool groupTable);
   ~SimNameTable();

   void insert(SimObject* object);
   SimObject* find(InternedString name);
   void remove(SimObject* object);

   U32 bucketCount() const { return mBucketCount; }
   U32 entryCount() const { return mEntryCount; }

   SimNameTable(const SimNameTable&) = delete;
   SimNameTable& operator=(const SimNameTable&) = delete;

private:
   SimObject*& link(SimObject* object) const;
   void grow();

   SimObject** mBuckets;
   U32 mBucketCount;
   U32 mEntryCount;
   bool mGroupTable;
   void* mMutex;
};

namespace Sim
{
   // The global tables (null while the object system is stopped).
   SimIdTable* idTable();
   SimNameTable* nameTable();
}
