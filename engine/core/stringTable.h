// StringTable: interns strings. Every distinct text (compared without regard
// to letter case unless asked) gets one pointer, valid until shutdown, so
// names are compared and hashed by pointer everywhere else.
#pragma once

#include "core/dataChunker.h"
#include "platform/types.h"

#include <cstddef>

class StringTable
{
public:
   static U32 hashText(const char* text);
   static U32 hashText(const char* text, U32 length);
   // A hash for tables that texts from outside fill (this table's buckets,
   // the compiler's constant tables): keyed once per process, so that no
   // text chosen in advance can make many entries share a bucket. With
   // foldCase, texts that differ only in ASCII letter case hash alike.
   static U64 keyedHash(const char* text, std::size_t length, bool foldCase);

   InternedString intern(const char* text, bool caseSensitive = false);
   // The first length characters (fewer when the text ends earlier); a
   // length above 255 is kept whole rather than cut.
   InternedString internN(const char* text, S32 length, bool caseSensitive = false);
   InternedString find(const char* text, bool caseSensitive = false);
   InternedString findN(const char* text, S32 length, bool caseSensitive = false);
   void resize(U32 bucketCount);

   U32 bucketCount() const { return mBucketCount; }
   U32 entryCount() const { return mEntryCount; }

   static void create();
   static void destroy();

   StringTable();
   ~StringTable();
   StringTable(const StringTable&) = delete;
   StringTable& operator=(const StringTable&) = delete;

private:
   struct Entry
   {
      char* text;
      Entry* next;
   };

   U32 bucketOf(const char* text, std::size_t length) const;

   Entry** mBuckets = nullptr;
   U32 mBucketCount = 0;
   U32 mEntryCount = 0;
   DataChunker mChunker;
};

// The global table: created at library start-up, destroyed at shutdown.
extern StringTable* gStringTable;
