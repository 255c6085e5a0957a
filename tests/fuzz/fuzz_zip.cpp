// Zip archives over any bytes: the directory is read, then every entry the
// reader keeps is opened and read to its end (stored and deflated data,
// sizes and checksums checked by the entry streams).
#include "fuzzHarness.h"

#include "core/stream.h"
#include "core/zipAggregate.h"

#include <zlib.h>

namespace
{
   // A small archive: each entry stored or deflated, as the tools write.
   std::string makeZip(const std::vector<std::pair<std::string, std::string>>& files, bool packed)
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
            z.avail_in = uInt(data.size());
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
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
            // Entries may claim up to 4 GB; read at most 16 MB of each.
            for (U32 total = 0; total < (16u << 20); total += sizeof(block))
            {
               U32 left = s->length() > s->tell() ? s->length() - s->tell() : 0;
               if (!left || !s->read(std::min<U32>(left, sizeof(block)), block))
                  break;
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
}
