#include "core/stringTable.h"

#include "platform/platformMemory.h"
#include "platform/platformString.h"

StringTable* gStringTable = nullptr;

namespace
{
   const U32 InitialBuckets = 29;

   // Letters give the same entry in either case, so case variants of a text
   // share a hash.
   U8 gFold[256];
   bool gFoldBuilt = false;

   void buildFold()
   {
      for (U32 i = 0; i < 256; i++)
      {
         U32 f = (i >= 'A' && i <= 'Z') ? i + 32 : i;
         gFold[i] = U8((f * f) & 0xFF);
      }
      gFoldBuilt = true;
   }
}

U32 StringTable::hashText(const char* text)
{
   if (!gFoldBuilt)
      buildFold();
   U32 h = 0;
   for (const U8* p = reinterpret_cast<const U8*>(text); *p; p++)
      h = (h << 1) ^ gFold[*p];
   return h;
}

U32 StringTable::hashText(const char* text, U32 length)
{
   if (!gFoldBuilt)
      buildFold();
   U32 h = 0;
   const U8* p = reinterpret_cast<const U8*>(text);
   for (U32 i = 0; i < length && p[i]; i++)
      h = (h << 1) ^ gFold[p[i]];
   return h;
}

StringTable::StringTable() : mChunker(DataChunker::DefaultBlockSize)
{
   mBucketCount = InitialBuckets;
   mBuckets = static_cast<Entry**>(V_ALLOC(sizeof(Entry*) * mBucketCount));
   for (U32 i = 0; i < mBucketCount; i++)
      mBuckets[i] = nullptr;
}

StringTable::~StringTable()
{
   V_FREE(mBuckets);
   mBuckets = nullptr;
   mChunker.releaseAll();
}

void StringTable::create()
{
   if (!gStringTable)
      gStringTable = V_NEW StringTable;
}

void StringTable::destroy()
{
   delete gStringTable;
   gStringTable = nullptr;
}

InternedString StringTable::intern(const char* text, bool caseSensitive)
{
   if (!text)
      text = "";
   Entry** walk = &mBuckets[hashText(text) % mBucketCount];
   for (; *walk; walk = &(*walk)->next)
   {
      const char* t = (*walk)->text;
      if (caseSensitive ? strCompare(t, text) == 0 : strCompareNoCase(t, text) == 0)
         return t;
   }

   Entry* entry = static_cast<Entry*>(mChunker.allocate(sizeof(Entry)));
   entry->next = nullptr;
   *walk = entry;
   std::size_t len = strLength(text);
   entry->text = static_cast<char*>(mChunker.allocate(S32(len + 1)));
   memCopy(entry->text, text, len + 1);
   mEntryCount++;

   if (mEntryCount > 2 * mBucketCount)
      resize(4 * mBucketCount - 1);
   return entry->text;
}

InternedString StringTable::internN(const char* text, S32 length, bool caseSensitive)
{
   if (!text)
      text = "";
   if (length < 0)
      length = 0;

   // Short names go through a stack buffer; longer ones (outside text can be
   // any length) through the heap, so nothing is ever cut or overrun.
   char local[256];
   char* buffer = local;
   if (length > 255)
      buffer = static_cast<char*>(V_ALLOC(std::size_t(length) + 1));

   S32 n = 0;
   while (n < length && text[n])
   {
      buffer[n] = text[n];
      n++;
   }
   buffer[n] = 0;
   InternedString result = intern(buffer, caseSensitive);
   if (buffer != local)
      V_FREE(buffer);
   return result;
}

InternedString StringTable::find(const char* text, bool caseSensitive)
{
   if (!text)
      text = "";
   for (Entry* e = mBuckets[hashText(text) % mBucketCount]; e; e = e->next)
   {
      if (caseSensitive ? strCompare(e->text, text) == 0 : strCompareNoCase(e->text, text) == 0)
         return e->text;
   }
   return nullptr;
}

InternedString StringTable::findN(const char* text, S32 length, bool caseSensitive)
{
   if (!text)
      text = "";
   if (length < 0)
      length = 0;
   for (Entry* e = mBuckets[hashText(text, U32(length)) % mBucketCount]; e; e = e->next)
   {
      bool same = caseSensitive ? strCompareN(e->text, text, std::size_t(length)) == 0
                                : strCompareNNoCase(e->text, text, std::size_t(length)) == 0;
      if (same && strLength(e->text) == std::size_t(length))
         return e->text;
   }
   return nullptr;
}

void StringTable::resize(U32 bucketCount)
{
   if (bucketCount == 0)
      return;

   // Unlink everything onto one list (reversing the order), then push each
   // entry onto the front of its new chain (reversing again): entries that
   // share a new chain keep their relative order.
   Entry* list = nullptr;
   for (U32 i = 0; i < mBucketCount; i++)
   {
      Entry* e = mBuckets[i];
      while (e)
      {
         Entry* next = e->next;
         e->next = list;
         list = e;
         e = next;
      }
   }

   mBuckets = static_cast<Entry**>(V_REALLOC(mBuckets, sizeof(Entry*) * bucketCount));
   mBucketCount = bucketCount;
   for (U32 i = 0; i < mBucketCount; i++)
      mBuckets[i] = nullptr;

   while (list)
   {
      Entry* e = list;
      list = e->next;
      U32 b = hashText(e->text) % mBucketCount;
      e->next = mBuckets[b];
      mBuckets[b] = e;
   }
}
