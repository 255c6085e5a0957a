#include "core/stringTable.h"

#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>
#include <random>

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

namespace
{
   // SipHash-1-3 under a key drawn once per process.
   struct HashKey
   {
      U64 k0;
      U64 k1;
   };

   const HashKey& hashKey()
   {
      static const HashKey key = [] {
         std::random_device source;
         HashKey k;
         k.k0 = (U64(source()) << 32) ^ source();
         k.k1 = (U64(source()) << 32) ^ source();
         return k;
      }();
      return key;
   }

   inline U64 rotateLeft(U64 x, int bits)
   {
      return (x << bits) | (x >> (64 - bits));
   }

   struct SipState
   {
      U64 v0, v1, v2, v3;

      void round()
      {
         v0 += v1;
         v1 = rotateLeft(v1, 13);
         v1 ^= v0;
         v0 = rotateLeft(v0, 32);
         v2 += v3;
         v3 = rotateLeft(v3, 16);
         v3 ^= v2;
         v0 += v3;
         v3 = rotateLeft(v3, 21);
         v3 ^= v0;
         v2 += v1;
         v1 = rotateLeft(v1, 17);
         v1 ^= v2;
         v2 = rotateLeft(v2, 32);
      }

      void absorb(U64 word)
      {
         v3 ^= word;
         round();
         v0 ^= word;
      }
   };

   // ASCII capitals of the eight bytes to small letters; other bytes kept.
   inline U64 foldWord(U64 w)
   {
      const U64 ones = 0x0101010101010101ull;
      const U64 low = w & (0x7F * ones);
      const U64 fromA = low + (0x80 - 'A') * ones;       // top bit where the byte is 'A' or above
      const U64 pastZ = low + (0x80 - 'Z' - 1) * ones;   // top bit where it is above 'Z'
      const U64 capitals = fromA & ~pastZ & ~w & (0x80 * ones);
      return w | (capitals >> 2);
   }
}

U64 StringTable::keyedHash(const char* text, std::size_t length, bool foldCase)
{
   const HashKey& key = hashKey();
   SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
              key.k1 ^ 0x7465646279746573ull};
   const U8* p = reinterpret_cast<const U8*>(text);
   std::size_t rest = length;
   for (; rest >= 8; rest -= 8, p += 8)
   {
      U64 word;
      std::memcpy(&word, p, 8);
      s.absorb(foldCase ? foldWord(word) : word);
   }
   U64 last = U64(length) << 56;
   for (std::size_t i = 0; i < rest; i++)
      last |= U64(p[i]) << (8 * i);
   s.absorb(foldCase ? foldWord(last & 0x00FFFFFFFFFFFFFFull) | (last & 0xFF00000000000000ull) : last);
   s.v2 ^= 0xFF;
   s.round();
   s.round();
   s.round();
   return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

U32 StringTable::bucketOf(const char* text, std::size_t length) const
{
   // Case variants of a text share a bucket (and so keep their order in
   // it); the bucket comes from the keyed hash, so that names a script or
   // a file chooses cannot pile up in one chain.
   return U32(keyedHash(text, length, true) % mBucketCount);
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
   const std::size_t len = strLength(text);
   Entry** walk = &mBuckets[bucketOf(text, len)];
   for (; *walk; walk = &(*walk)->next)
   {
      const char* t = (*walk)->text;
      if (caseSensitive ? strCompare(t, text) == 0 : strCompareNoCase(t, text) == 0)
         return t;
   }

   Entry* entry = static_cast<Entry*>(mChunker.allocate(sizeof(Entry)));
   entry->next = nullptr;
   *walk = entry;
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
   for (Entry* e = mBuckets[bucketOf(text, strLength(text))]; e; e = e->next)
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
   for (Entry* e = mBuckets[bucketOf(text, strnlen(text, std::size_t(length)))]; e; e = e->next)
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
      U32 b = bucketOf(e->text, strLength(e->text));
      e->next = mBuckets[b];
      mBuckets[b] = e;
   }
}
