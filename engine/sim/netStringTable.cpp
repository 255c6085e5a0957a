/*
 * Gives each distinct text a small id and keeps it while the engine or a script holds a reference.
 * Entries live in one array indexed by id, and their link field serves two lists: the hash chain
 * while the entry is in use, the free list otherwise. insertString looks a text up or takes a free
 * entry, and removeTaggedString returns the entry when both counts reach zero. TaggedStringRef
 * pairs these calls for engine code, and expandTaggedString turns an id and its arguments into
 * readable text. Ids are meaningful only while gNetStringTable exists.
 */
#include "sim/netStringTable.h"

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

NetStringTable* gNetStringTable = nullptr;

NetStringTable::NetStringTable() : mStorage(StringStorageBlockSize)
{
   mCapacity = InitialSize;
   mEntries = static_cast<Entry*>(V_ALLOC(sizeof(Entry) * mCapacity));
   for (U32 i = 0; i < mCapacity; i++)
   {
      mEntries[i].text = nullptr;
      mEntries[i].engineRefs = 0;
      mEntries[i].scriptRefs = 0;
      // Builds the free list in id order, with -1 after the last entry.
      mEntries[i].link = i + 1 < mCapacity ? S32(i + 1) : -1;
   }
   // Id 0 means "no string" and is never handed out.
   mFreeHead = 1;
   mBucketCount = HashTableSize;
   mBuckets = static_cast<U32*>(V_ALLOC(sizeof(U32) * mBucketCount));
   memset(mBuckets, 0, sizeof(U32) * mBucketCount);
}

NetStringTable::~NetStringTable()
{
   V_FREE(mBuckets);
   V_FREE(mEntries);
}

void NetStringTable::createGlobal()
{
   if (!gNetStringTable)
      gNetStringTable = V_NEW NetStringTable();
}

void NetStringTable::destroyGlobal()
{
   delete gNetStringTable;
   gNetStringTable = nullptr;
}

// A text's bucket: from the keyed hash, so that texts a script or a peer
// chooses cannot pile up in one chain.
U32 NetStringTable::bucketOf(const char* text) const
{
   return U32(StringTable::keyedHash(text, std::strlen(text), false) % mBucketCount);
}

void NetStringTable::growBuckets()
{
   // The old chains can be dropped unread, since the entry array alone is enough to rebuild them.
   // Free entries are skipped below because their link belongs to the free list.
   V_FREE(mBuckets);
   mBucketCount *= 2;
   mBuckets = static_cast<U32*>(V_ALLOC(sizeof(U32) * mBucketCount));
   memset(mBuckets, 0, sizeof(U32) * mBucketCount);
   for (U32 id = 1; id < mCapacity; id++)
      if (inUse(id))
      {
         const U32 bucket = bucketOf(mEntries[id].text);
         // Inserts at the head. An empty bucket holds 0, so the first text linked into it gets
         // link 0, which ends the chain just as -1 would: walkers stop at any value not above 0.
         mEntries[id].link = S32(mBuckets[bucket]);
         mBuckets[bucket] = id;
      }
}

U32 NetStringTable::tagString(const char* text)
{
   return gNetStringTable ? gNetStringTable->insertString(text) : 0;
}

U32 NetStringTable::insertString(const char* text)
{
   if (!text)
      text = "";
   U32 bucket = bucketOf(text);
   for (S32 id = S32(mBuckets[bucket]); id > 0; id = mEntries[id].link)
   {
      mComparisons++;
      if (strcmp(mEntries[id].text, text) == 0)
      {
         mEntries[id].engineRefs++;
         return U32(id);
      }
   }

   // There is a free entry at this point, because taking the last one doubles the array at once.
   U32 id = U32(mFreeHead);
   mFreeHead = mEntries[id].link;
   if (mFreeHead == -1)
   {
      // The last free entry was taken: double the array.
      U32 oldCapacity = mCapacity;
      mCapacity *= 2;
      mEntries = static_cast<Entry*>(V_REALLOC(mEntries, sizeof(Entry) * mCapacity));
      for (U32 i = oldCapacity; i < mCapacity; i++)
      {
         mEntries[i].text = nullptr;
         mEntries[i].engineRefs = 0;
         mEntries[i].scriptRefs = 0;
         mEntries[i].link = i + 1 < mCapacity ? S32(i + 1) : -1;
      }
      // After growing from 16 to 32 entries, ids 16 to 31 form the new free list and 16 is its
      // head.
      mFreeHead = S32(oldCapacity);
   }

   // Taken only after the possible reallocation, which may move the array.
   Entry& e = mEntries[id];
   U32 length = U32(strlen(text));
   e.text = static_cast<char*>(mStorage.allocate(S32(length + 1)));
   memcpy(e.text, text, length + 1);
   e.engineRefs = 1;
   e.scriptRefs = 0;
   e.link = S32(mBuckets[bucket]);
   mBuckets[bucket] = id;
   // With 2128 buckets, the 4257th text in use triggers the doubling. The new entry is already
   // linked and counted, so growBuckets carries it over.
   if (++mTextCount > 2 * mBucketCount)
      growBuckets();
   return id;
}

const char* NetStringTable::stringForId(U32 id) const
{
   return inUse(id) ? mEntries[id].text : nullptr;
}

void NetStringTable::incStringRef(U32 id)
{
   // A free id cannot be revived this way; only insertString brings an entry into use.
   if (inUse(id))
      mEntries[id].engineRefs++;
}

void NetStringTable::incScriptRef(U32 id)
{
   if (inUse(id))
      mEntries[id].scriptRefs++;
}

void NetStringTable::removeTaggedString(U32 id, bool script)
{
   // Ids that name no string in use are ignored: a stray removal must not
   // link a free entry into a chain twice.
   if (!inUse(id))
      return;
   Entry& e = mEntries[id];
   if (script)
   {
      if (e.scriptRefs == 0)
      {
         Con::error("removeTaggedString failed!  Ref count is already 0 for string: %s", e.text);
         return;
      }
      e.scriptRefs--;
   }
   else
   {
      if (e.engineRefs == 0)
         return;
      e.engineRefs--;
   }
   // Either kind of reference alone keeps the id alive.
   if (e.engineRefs != 0 || e.scriptRefs != 0)
      return;

   // Unlink from the bucket chain; the id becomes the new free head.
   U32 bucket = bucketOf(e.text);
   // Points at the field that leads to the id, be it the bucket or a previous entry's link, so the
   // first and later chain members are unlinked the same way.
   S32* walk = reinterpret_cast<S32*>(&mBuckets[bucket]);
   while (*walk > 0 && *walk != S32(id))
      walk = &mEntries[*walk].link;
   if (*walk == S32(id))
      *walk = e.link > 0 ? e.link : 0;
   e.text = nullptr;
   // The id goes to the front of the free list, so the next new text gets it. An id kept without a
   // reference may then name a different text.
   e.link = mFreeHead;
   mFreeHead = S32(id);
   mTextCount--;
}

void expandTaggedString(U32 id, char* buffer, U32 bufferSize, S32 argc, const char** argv)
{
   if (!buffer || bufferSize == 0)
      return;
   U32 w = 0;
   auto put = [&](char c) {
      // Keeps one byte back for the terminator; characters that do not fit are dropped.
      if (w + 1 < bufferSize)
         buffer[w++] = c;
   };

   char prefix[16];
   strFormat(prefix, sizeof(prefix), "%u ", id);
   // With id 12, text "Hi %1" and argv[0] "Bob", the buffer gets byte 1 followed by "12 Hi Bob".
   put(1);
   for (const char* p = prefix; *p; p++)
      put(*p);

   const char* text = gNetStringTable ? gNetStringTable->stringForId(id) : nullptr;
   if (id == 0 || !text)
   {
      for (const char* p = "<NULL>"; *p; p++)
         put(*p);
      buffer[w] = 0;
      return;
   }

   for (const char* s = text; *s; s++)
   {
      if (*s != '%')
      {
         put(*s);
         continue;
      }
      char next = s[1];
      // A lone "%" at the end of the text is dropped.
      if (next == 0)
         break;
      s++;
      if (next >= '1' && next <= '9')
      {
         // "%1" maps to argv[0]. A missing or null argument expands to nothing, and "%" before any
         // other character yields that character, so "%%" gives "%".
         S32 index = next - '1';
         if (index < argc && argv && argv[index])
         {
            const char* arg = argv[index];
            if (arg[0] == 1)
            {
               // A tagged string with its expansion: only what follows its
               // first space.
               const char* space = strchr(arg, ' ');
               arg = space ? space + 1 : "";
            }
            for (; *arg; arg++)
               put(*arg);
         }
      }
      else
         put(next);
   }
   buffer[w] = 0;
}

// ---------------------------------------------------------------------------
// TaggedStringRef

TaggedStringRef::TaggedStringRef(const char* text)
{
   // insertString already counts one reference, which this object now owns.
   mId = gNetStringTable ? gNetStringTable->insertString(text) : 0;
}

TaggedStringRef::TaggedStringRef(U32 id) : mId(id)
{
   if (mId && gNetStringTable)
      gNetStringTable->incStringRef(mId);
}

TaggedStringRef::TaggedStringRef(const TaggedStringRef& other) : mId(other.mId)
{
   if (mId && gNetStringTable)
      gNetStringTable->incStringRef(mId);
}

TaggedStringRef::~TaggedStringRef()
{
   release();
}

void TaggedStringRef::release()
{
   if (mId && gNetStringTable)
      gNetStringTable->removeTaggedString(mId, false);
   // Makes a second release harmless.
   mId = 0;
}

TaggedStringRef& TaggedStringRef::operator=(const TaggedStringRef& other)
{
   // Releasing first on self-assignment could free the very entry being assigned.
   if (this != &other)
   {
      U32 id = other.mId;
      release();
      mId = id;
      if (mId && gNetStringTable)
         gNetStringTable->incStringRef(mId);
   }
   return *this;
}

TaggedStringRef& TaggedStringRef::operator=(U32 id)
{
   release();
   mId = id;
   if (mId && gNetStringTable)
      gNetStringTable->incStringRef(mId);
   return *this;
}

const char* TaggedStringRef::getText() const
{
   return gNetStringTable ? gNetStringTable->stringForId(mId) : nullptr;
}
