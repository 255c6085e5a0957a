/*
 * Keeps a two-way mapping between numeric ids and define names, each pair with a text, and can
 * write it out as a C header. Each entry sits on one list of all entries and in two hash chains,
 * one by id and one by define. Names are interned case-sensitively in gStringTable, which must
 * exist before entries are added or defines looked up, so defines are compared by pointer.
 * Searches walk the full list and return sorted ids.
 */
#include "core/tagDictionary.h"

#include "core/dataChunker.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

TagDictionary gTagDictionary;

namespace
{
   const U32 kFirstBucketCount = 29;

   // '*' matches any run (also an empty one), '?' any one character, every
   // other character itself. Backtracks only to the last '*', so the time is
   // bounded by pattern length x text length.
   bool patternMatch(const char* pattern, const char* text)
   {
      // The place to resume after a mismatch: the pattern just past the last '*', and the text
      // that star has not yet taken. For a*bc against abbc, c fails on the second b, so the star
      // takes the first b and bc then matches.
      const char* starPattern = nullptr;
      const char* starText = nullptr;
      while (*text)
      {
         if (*pattern == '*')
         {
            starPattern = ++pattern;
            starText = text;
         }
         else if (*pattern == '?' || (*pattern && *pattern == *text))
         {
            pattern++;
            text++;
         }
         else if (starPattern)
         {
            pattern = starPattern;
            text = ++starText;
         }
         else
            return false;
      }
      // The text is used up; stars left over match the empty run, anything else left means no
      // match.
      while (*pattern == '*')
         pattern++;
      return *pattern == 0;
   }

   void writeText(Stream& stream, const char* text)
   {
      stream.writeBytes(U32(std::strlen(text)), text);
   }
}

TagDictionary::TagDictionary() = default;

TagDictionary::~TagDictionary()
{
   if (mDefineBuckets)
      V_FREE(mDefineBuckets);
   if (mIdBuckets)
      V_FREE(mIdBuckets);
   // The entries live in the chunker's blocks, so none is freed singly; their strings belong to
   // the string table.
   delete mChunker;
}

U32 TagDictionary::defineBucket(InternedString define) const
{
   // Hashes the pointer, not the characters, so only a pointer interned case-sensitively finds its
   // entry.
   return U32((reinterpret_cast<std::uintptr_t>(define) >> 2) % mBucketCount);
}

U32 TagDictionary::idBucket(S32 id) const
{
   // Negative ids hash by their unsigned value, so every id has a bucket
   // (kept for the duplicate check and the header); the id lookups find
   // nothing for them.
   return U32(id) % mBucketCount;
}

TagDictionary::Entry* TagDictionary::findId(S32 id) const
{
   if (!mIdBuckets)
      return nullptr;
   for (Entry* e = mIdBuckets[idBucket(id)]; e; e = e->idNext)
      if (e->id == id)
         return e;
   return nullptr;
}

TagDictionary::Entry* TagDictionary::findDefine(InternedString define) const
{
   if (!mDefineBuckets || !define)
      return nullptr;
   for (Entry* e = mDefineBuckets[defineBucket(define)]; e; e = e->defineNext)
      if (e->define == define)
         return e;
   return nullptr;
}

void TagDictionary::rehash(U32 bucketCount)
{
   // The old chains can go first, since both tables are rebuilt from the mHead list. An entry not
   // yet on that list would be lost to lookups.
   if (mDefineBuckets)
      V_FREE(mDefineBuckets);
   if (mIdBuckets)
      V_FREE(mIdBuckets);
   // Set before the loop, because defineBucket and idBucket divide by it.
   mBucketCount = bucketCount;
   mDefineBuckets = static_cast<Entry**>(V_ALLOC(sizeof(Entry*) * bucketCount));
   mIdBuckets = static_cast<Entry**>(V_ALLOC(sizeof(Entry*) * bucketCount));
   std::memset(mDefineBuckets, 0, sizeof(Entry*) * bucketCount);
   std::memset(mIdBuckets, 0, sizeof(Entry*) * bucketCount);
   for (Entry* e = mHead; e; e = e->next)
   {
      U32 d = defineBucket(e->define);
      e->defineNext = mDefineBuckets[d];
      mDefineBuckets[d] = e;
      U32 i = idBucket(e->id);
      e->idNext = mIdBuckets[i];
      mIdBuckets[i] = e;
   }
}

bool TagDictionary::addEntry(S32 id, const char* define, const char* text)
{
   // Id 0 is refused because defineToId returns 0 for an unknown define.
   if (id == 0 || !define)
      return false;
   InternedString defineName = gStringTable->intern(define, true);
   // Both the id and the define must be new; a clash with either leaves the dictionary unchanged.
   if (findId(id) || findDefine(defineName))
      return false;

   if (!mChunker)
   {
      // Storage is created with the first accepted entry; until then the lookups see null buckets
      // and find nothing.
      mChunker = V_NEW DataChunker(16376);
      rehash(kFirstBucketCount);
   }
   Entry* e = static_cast<Entry*>(mChunker->allocate(S32(sizeof(Entry))));
   e->id = id;
   e->define = defineName;
   e->text = gStringTable->intern(text ? text : "", true);
   // Linked into the list before the growth check, since rehash reaches entries only through
   // mHead.
   e->next = mHead;
   mHead = e;
   mCount++;

   // Keeps the average chain at one entry or less: the 30th entry takes 29 buckets to 59, the 60th
   // takes 59 to 119.
   if (mCount > mBucketCount)
      rehash(mBucketCount * 2 + 1);   // links every entry, this one too
   else
   {
      U32 d = defineBucket(e->define);
      e->defineNext = mDefineBuckets[d];
      mDefineBuckets[d] = e;
      U32 i = idBucket(e->id);
      e->idNext = mIdBuckets[i];
      mIdBuckets[i] = e;
   }
   return true;
}

InternedString TagDictionary::idToDefine(S32 id) const
{
   Entry* e = id < 0 ? nullptr : findId(id);
   return e ? e->define : nullptr;
}

InternedString TagDictionary::idToText(S32 id) const
{
   Entry* e = id < 0 ? nullptr : findId(id);
   return e ? e->text : nullptr;
}

S32 TagDictionary::defineToId(const char* define) const
{
   if (!define)
      return 0;
   // Uses find rather than intern, so asking for an unknown name does not add it to the string
   // table; the null it gives ends as id 0.
   Entry* e = findDefine(gStringTable->find(define, true));
   return e ? e->id : 0;
}

InternedString TagDictionary::defineToText(const char* define) const
{
   if (!define)
      return nullptr;
   Entry* e = findDefine(gStringTable->find(define, true));
   return e ? e->text : nullptr;
}

void TagDictionary::sortedIds(Vector<S32>& list, bool (*keep)(const Entry&, const void*), const void* user) const
{
   list.clear();
   for (Entry* e = mHead; e; e = e->next)
      if (keep(*e, user))
         list.push_back(e->id);
   // The list runs from newest to oldest, so sorting makes the result independent of the order of
   // adding.
   std::sort(list.begin(), list.end());
}

void TagDictionary::findIdsInRange(Vector<S32>& list, S32 low, S32 high) const
{
   // The filter is a plain function pointer and can capture nothing, so the bounds travel through
   // the user pointer.
   S32 range[2] = {low, high};
   sortedIds(
      list, [](const Entry& e, const void* user) {
         const S32* r = static_cast<const S32*>(user);
         // Both bounds are exclusive: low 10 and high 13 yield 11 and 12.
         return e.id > r[0] && e.id < r[1];
      },
      range);
}

void TagDictionary::findIdsByText(Vector<S32>& list, const char* pattern) const
{
   sortedIds(
      list, [](const Entry& e, const void* user) { return patternMatch(static_cast<const char*>(user), e.text); },
      pattern ? pattern : "");
}

void TagDictionary::findIdsByDefine(Vector<S32>& list, const char* pattern) const
{
   sortedIds(
      list,
      [](const Entry& e, const void* user) { return patternMatch(static_cast<const char*>(user), e.define); },
      pattern ? pattern : "");
}

bool TagDictionary::writeHeader(Stream& stream) const
{
   char guard[64];
   // Built once so that the three guard lines agree. The number is padded to ten digits: a clock
   // of 4000 gives _TD0000001000_H_.
   strFormat(guard, sizeof(guard), "_TD%10.10u_H_", Platform::getFrameClockMs() / 4);
   char line[1024];

   writeText(stream, "// Auto-Generated by TagDictionary class");
   writeText(stream, "\r\n\r\n");
   strFormat(line, sizeof(line), "#ifndef %s\r\n", guard);
   writeText(stream, line);
   strFormat(line, sizeof(line), "#define %s\r\n\r\n", guard);
   writeText(stream, line);

   Vector<S32> ids;
   sortedIds(ids, [](const Entry&, const void*) { return true; }, nullptr);
   for (S32 id : ids)
   {
      // findId is used because idToDefine answers null for negative ids, which are listed too. It
      // cannot fail here, as the ids come from the entries themselves. The parentheses keep a
      // value such as -5 whole inside an expression.
      strFormat(line, sizeof(line), "#define %s (%d)\r\n", findId(id)->define, id);
      writeText(stream, line);
   }
   strFormat(line, sizeof(line), "\r\n#endif // %s\r\n", guard);
   writeText(stream, line);
   // The results of the single writes are dropped; the stream's status after the last one decides.
   return stream.getStatus() == Stream::StreamOk;
}
