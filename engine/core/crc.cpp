/*
 * Computes table-driven CRC-32 over memory, and over streams by feeding pieces through the same
 * fold. The running value goes in and comes out, so data may be split anywhere.
 */
#include "core/crc.h"

#include "core/stream.h"

namespace
{
   struct Crc32Table
   {
      U32 entries[256];

      Crc32Table()
      {
         for (U32 n = 0; n < 256; n++)
         {
            // Runs byte n through eight single-bit steps in advance, so folding a byte needs one
            // lookup.
            U32 c = n;
            for (int k = 0; k < 8; k++)
               c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
         }
      }
   };

   // Built once, on the first call.
   const U32* crcTable()
   {
      static const Crc32Table sTable;
      return sTable.entries;
   }
}

U32 crc32Buffer(const void* data, U32 size, U32 crc)
{
   const U32* table = crcTable();
   const U8* bytes = static_cast<const U8*>(data);
   for (U32 i = 0; i < size; i++)
      crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF];
   return crc;
}

U32 crc32Stream(Stream* stream, U32 crc, bool* complete)
{
   // Set false first, so a null stream also reports an incomplete result.
   if (complete)
      *complete = false;
   if (!stream)
      return crc;
   U8 piece[4096];
   stream->seek(0);
   U32 left = stream->length();
   while (left > 0)
   {
      // 10000 bytes are read as 4096, 4096 and 1808.
      U32 n = left < sizeof(piece) ? left : U32(sizeof(piece));
      if (!stream->readBytes(n, piece))
         break;
      crc = crc32Buffer(piece, n, crc);
      left -= n;
   }
   if (complete)
      *complete = left == 0 && stream->getStatus() != Stream::StreamIOError;
   stream->seek(0);
   return crc;
}
