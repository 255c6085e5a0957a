// NetStringTable: every tagged string of the process. A tagged string is a
// text named by a small integer id, so that a text sent often over a
// connection travels once. The table gives each distinct text one id and
// counts references to it from the engine and from scripts; the id is freed
// when both counts reach zero. There is one global table (main thread only).
#pragma once

#include "core/dataChunker.h"
#include "platform/types.h"

class NetStringTable
{
public:
   enum
   {
      InitialSize = 16,
      // The buckets a table starts with; they double whenever the texts
      // outnumber them twice, so a text is found in a short chain at any
      // count.
      HashTableSize = 2128,
      StringStorageBlockSize = 65536,
   };

   struct Entry
   {
      char* text;
      S32 engineRefs;
      S32 scriptRefs;
      S32 link;   // next id in the hash chain (in use) or free list (free); -1 ends
   };

   NetStringTable();
   ~NetStringTable();

   static void createGlobal();
   static void destroyGlobal();
   // insertString on the global table (the interpreter's entry point).
   static U32 tagString(const char* text);

   // The id of the text, added when absent; one more engine reference.
   U32 insertString(const char* text);
   // The text of an id in use; null for free or unknown ids.
   const char* stringForId(U32 id) const;
   void incStringRef(U32 id);
   void incScriptRef(U32 id);
   // Drops one reference of the kind; frees the id when both counts are 0.
   void removeTaggedString(U32 id, bool script);

   U32 capacity() const { return mCapacity; }
   U32 bucketCount() const { return mBucketCount; }
   // Texts compared while looking texts up, since the table was made.
   U64 comparisons() const { return mComparisons; }
   const Entry* entry(U32 id) const { return id < mCapacity ? &mEntries[id] : nullptr; }

   NetStringTable(const NetStringTable&) = delete;
   NetStringTable& operator=(const NetStringTable&) = delete;

private:
   bool inUse(U32 id) const
   {
      return id > 0 && id < mCapacity && (mEntries[id].engineRefs != 0 || mEntries[id].scriptRefs != 0);
   }

   U32 bucketOf(const char* text) const;
   // Doubles the buckets and links every text in use into its new chain.
   void growBuckets();

   U32 mCapacity = 0;
   S32 mFreeHead = 0;
   Entry* mEntries = nullptr;
   U32* mBuckets = nullptr;
   U32 mBucketCount = 0;
   // Texts in use.
   U32 mTextCount = 0;
   U64 mComparisons = 0;
   DataChunker mStorage;
};

extern NetStringTable* gNetStringTable;

// Writes byte 1, "<id> " and the text of the id with "%1".."%9" replaced by
// the arguments into buffer (always terminated, cut at size - 1 bytes).
void expandTaggedString(U32 id, char* buffer, U32 bufferSize, S32 argc, const char** argv);

// A counted reference to one entry of the global table (id 0 = none).
class TaggedStringRef
{
public:
   TaggedStringRef() = default;
   explicit TaggedStringRef(const char* text);
   explicit TaggedStringRef(U32 id);
   TaggedStringRef(const TaggedStringRef& other);
   ~TaggedStringRef();
   TaggedStringRef& operator=(const TaggedStringRef& other);
   TaggedStringRef& operator=(U32 id);

   U32 getId() const { return mId; }
   const char* getText() const;

private:
   void release();
   U32 mId = 0;
};
