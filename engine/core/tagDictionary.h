// TagDictionary: numbered tags, each with a define name and a text, looked up
// either way, and written out as a C header of #define lines.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class DataChunker;
class Stream;

class TagDictionary
{
public:
   TagDictionary();
   ~TagDictionary();

   // False for id 0, an id already present or a define name already present.
   // Define names and texts are interned as given (letter case kept).
   bool addEntry(S32 id, const char* define, const char* text);

   // Lookups: null or 0 when absent.
   InternedString idToDefine(S32 id) const;
   InternedString idToText(S32 id) const;
   S32 defineToId(const char* define) const;
   InternedString defineToText(const char* define) const;

   // Each replaces the list's contents with the matching ids, ascending.
   // Patterns: '*' any run (also empty), '?' any one character, anything
   // else itself.
   void findIdsInRange(Vector<S32>& list, S32 low, S32 high) const;   // low < id < high
   void findIdsByText(Vector<S32>& list, const char* pattern) const;
   void findIdsByDefine(Vector<S32>& list, const char* pattern) const;

   // Writes a C header guarding itself with a name made from the frame clock;
   // true when the stream is still StreamOk afterwards.
   bool writeHeader(Stream& stream) const;

   U32 entryCount() const { return mCount; }
   U32 bucketCount() const { return mBucketCount; }

   TagDictionary(const TagDictionary&) = delete;
   TagDictionary& operator=(const TagDictionary&) = delete;

private:
   struct Entry
   {
      S32 id;
      InternedString define;
      InternedString text;
      Entry* next;         // list of all entries, newest first
      Entry* defineNext;   // same define-name bucket
      Entry* idNext;       // same id bucket
   };

   U32 defineBucket(InternedString define) const;
   U32 idBucket(S32 id) const;
   Entry* findId(S32 id) const;
   Entry* findDefine(InternedString define) const;
   void rehash(U32 bucketCount);
   void sortedIds(Vector<S32>& list, bool (*keep)(const Entry&, const void*), const void* user) const;

   DataChunker* mChunker = nullptr;   // made at the first entry
   Entry** mDefineBuckets = nullptr;
   Entry** mIdBuckets = nullptr;
   U32 mBucketCount = 29;
   U32 mCount = 0;
   Entry* mHead = nullptr;
};

// The one dictionary of the program.
extern TagDictionary gTagDictionary;
