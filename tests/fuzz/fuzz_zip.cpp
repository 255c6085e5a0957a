// Zip archives over any bytes: the directory is read, then every entry the
// reader keeps is opened and read to its end (stored and deflated data,
// sizes and checksums checked by the entry streams), then sought in and read
// again as readers do (peeks, seeks back inside and outside what the entry
// keeps, forward): what a read after a seek delivers is what the first read
// delivered at that place.
#include "fuzzHarness.h"

#include "core/stream.h"
#include "core/zipAggregate.h"

#include <cstring>
#include <string>
#include <zlib.h>

namespace
{
   // A small archive: each entry stored or deflated, as the tools write
   // (with flushEvery, the deflater ends a block after each that many bytes
   // of input, as streaming tools do).
   std::string makeZip(const std::vector<std::pair<std::string, std::string>>& files, bool packed,
                       size_t flushEvery = 0)
   {
      std::string out, directory;
      for (const auto& [name, data] : files)
      {
         U32 crc = U32(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
         std::string stored = data;
         U32 method = 0;
         if (packed && !data.empty())
         {
            std::vector<Bytef> buffer(compressBound(uLong(data.size())) + 64);
            z_stream z = {};
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            for (size_t at = 0; flushEvery && at + flushEvery < data.size(); at += flushEvery)
            {
               z.avail_in = uInt(flushEvery);
               deflate(&z, Z_SYNC_FLUSH);
            }
            z.avail_in = uInt(data.size() - (reinterpret_cast<const char*>(z.next_in) - data.data()));
            deflate(&z, Z_FINISH);
            stored.assign(reinterpret_cast<const char*>(buffer.data()), z.total_out);
            deflateEnd(&z);
            method = 8;
         }
         U32 offset = U32(out.size());
         fuzz::putU32(out, ZipAggregate::LocalHeaderSignature);
         fuzz::putU16(out, 20);
         fuzz::putU16(out, 0);
         fuzz::putU16(out, method);
         fuzz::putU16(out, 0);
         fuzz::putU16(out, 0x21);
         fuzz::putU32(out, crc);
         fuzz::putU32(out, U32(stored.size()));
         fuzz::putU32(out, U32(data.size()));
         fuzz::putU16(out, U32(name.size()));
         fuzz::putU16(out, 0);
         out += name;
         out += stored;

         fuzz::putU32(directory, ZipAggregate::CentralHeaderSignature);
         fuzz::putU16(directory, 20);
         fuzz::putU16(directory, 20);
         fuzz::putU16(directory, 0);
         fuzz::putU16(directory, method);
         fuzz::putU16(directory, 0);
         fuzz::putU16(directory, 0x21);
         fuzz::putU32(directory, crc);
         fuzz::putU32(directory, U32(stored.size()));
         fuzz::putU32(directory, U32(data.size()));
         fuzz::putU16(directory, U32(name.size()));
         fuzz::putU16(directory, 0);
         fuzz::putU16(directory, 0);
         fuzz::putU16(directory, 0);
         fuzz::putU16(directory, 0);
         fuzz::putU32(directory, 0);
         fuzz::putU32(directory, offset);
         directory += name;
      }
      U32 directoryOffset = U32(out.size());
      out += directory;
      fuzz::putU32(out, ZipAggregate::EndRecordSignature);
      fuzz::putU16(out, 0);
      fuzz::putU16(out, 0);
      fuzz::putU16(out, U32(files.size()));
      fuzz::putU16(out, U32(files.size()));
      fuzz::putU32(out, U32(directory.size()));
      fuzz::putU32(out, directoryOffset);
      fuzz::putU16(out, 0);
      return out;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::writeFile("fuzz.zip", data, size);
   {
      ZipAggregate zip;
      if (zip.open("fuzz.zip"))
      {
         for (const ZipEntry& e : zip)
         {
            Stream* s = ZipAggregate::openEntryStream("fuzz.zip", e.fileOffset, e.uncompressedSize,
                                                      e.compressedSize, e.crc);
            if (!s)
               continue;
            U8 block[4096];
            // Entries may claim up to 4 GB; read at most 16 MB of each, and
            // keep the first megabyte.
            std::string first;
            bool whole = true;
            for (U32 total = 0; total < (16u << 20); total += sizeof(block))
            {
               const U32 at = s->tell();
               U32 left = s->length() > at ? s->length() - at : 0;
               if (!left)
                  break;
               if (!s->read(std::min<U32>(left, sizeof(block)), block) || s->getStatus() == Stream::StreamIOError)
               {
                  whole = false;
                  break;
               }
               if (first.size() < (1u << 20) && s->tell() > at)
                  first.append(reinterpret_cast<const char*>(block), s->tell() - at);
            }
            // Seeks and reads chosen from the input's own bytes.
            U32 choice = U32(crc32(0, data, uInt(size)));
            const U32 length = s->length() < (1u << 20) ? s->length() : (1u << 20);
            for (int step = 0; step < 24 && length > 0; step++)
            {
               choice = choice * 1103515245u + 12345u;
               const U32 here = s->tell() < length ? s->tell() : length - 1;
               U32 target;
               switch ((choice >> 16) % 4)
               {
               case 0: target = here > 300 ? here - (choice >> 8) % 300 : 0; break;
               case 1: target = here > 70000 ? here - 70000 : 0; break;
               case 2: target = (choice >> 4) % length; break;
               default: target = here + (choice >> 12) % 4096 < length ? here + (choice >> 12) % 4096 : length - 1;
               }
               const U32 want = 1 + (choice >> 20) % 2048;
               // A read past the entry's end fails but delivers what is
               // there: those bytes are compared too.
               if (!s->seek(target))
                  continue;
               s->read(want, block);
               const U32 got = s->tell() > target ? s->tell() - target : 0;
               if (whole && s->getStatus() != Stream::StreamIOError && target + got <= first.size() &&
                   std::memcmp(block, first.data() + target, got) != 0)
                  __builtin_trap();   // a read after a seek differs from the first
            }
            ZipAggregate::closeEntryStream(s);
         }
      }
   }
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   std::string text;
   for (int i = 0; i < 200; i++)
      text += "line " + std::to_string(i) + " of a text that compresses well\r\n";
   std::vector<std::pair<std::string, std::string>> files = {
      {"data/readme.txt", text}, {"data/empty.txt", ""}, {"data/images/tile.raw", std::string(300, '\x7f')}};
   seeds.add("stored.zip", makeZip(files, false));
   seeds.add("deflated.zip", makeZip(files, true));
   // An entry of several hundred kilobytes in many deflate blocks, whose
   // data refers back across them, in an archive of a few kilobytes (the
   // fuzzer keeps inputs of at most 64 KB): seeks far back start again from
   // the points between the blocks.
   std::string lines;
   for (int i = 0; lines.size() < 600000; i++)
      lines += std::to_string(i % 997) + (i % 7 ? " " : "\r\n");
   seeds.add("long.zip", makeZip({{"data/long.txt", lines}}, true, 16384));
}
