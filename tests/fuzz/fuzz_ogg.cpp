// Ogg Vorbis files over any bytes, through the reader bound to engine
// streams: information, decoding, seeking, and the whole-file sound buffer.
// An input starting "OggS" is a file whose page checksums are set again
// after mutation; any other is a packet form written into valid pages (see
// fixtures/oggPages.h), so mutated packets and page fields reach the
// decoder instead of stopping at the checksums.
#include "fuzzHarness.h"

#include "audio/audioBuffer.h"
#include "audio/vorbisStream.h"
#include "core/memStream.h"

#include "fixtures/oggPages.h"
#include "fixtures/vorbisTone.h"

#include <cmath>
#include <vorbis/vorbisenc.h>

namespace
{
   std::string encode(int channels, int rate, double seconds)
   {
      return vorbistone::encode(channels, rate, seconds, 0.5, 0.05, 7);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   const std::string file = oggpages::fuzzInputAsFile(data, size);
   std::vector<U8> copy(file.begin(), file.end());
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   {
      OggVorbisFile reader;
      if (reader.open(&stream) >= 0)
      {
         reader.channels();
         reader.rate();
         reader.pcmTotal();
         reader.timeTotal();
         char piece[4096];
         // Decoding is bounded: a few hundred kilobytes tell what a file does.
         for (int i = 0; i < 64; i++)
         {
            S32 got = reader.read(piece, sizeof(piece));
            if (got == OggVorbisFile::Hole)
               continue;
            if (got <= 0)
               break;
         }
         reader.timeTell();
         if (reader.seekable())
         {
            reader.timeSeek(0.05);
            reader.pcmTell();
            reader.pcmSeek(0);
            reader.read(piece, sizeof(piece));
         }
         reader.clear();
      }
   }
   if (file.size() < 65536)
   {
      fuzz::writeFile("in.ogg", file.data(), file.size());
      AudioBuffer buffer(gStringTable->intern("in.ogg"));
      if (ResourceObject* obj = gResourceManager->locate("in.ogg"))
         buffer.readOgg(obj);
      gResourceManager->forget("in.ogg");
   }
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("mono.ogg", encode(1, 22050, 0.2));
   seeds.add("stereo.ogg", encode(2, 44100, 0.1));
   seeds.add("mono.packets", oggpages::toPacketForm(encode(1, 8000, 0.3)));
   seeds.add("stereo.packets", oggpages::toPacketForm(encode(2, 22050, 0.1)));
}
