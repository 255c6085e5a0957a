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

#include <cmath>
#include <vorbis/vorbisenc.h>

namespace
{
   std::string encode(int channels, int rate, double seconds)
   {
      vorbis_info vi;
      vorbis_info_init(&vi);
      std::string out;
      if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0)
         return out;
      vorbis_comment vc;
      vorbis_comment_init(&vc);
      vorbis_dsp_state vd;
      vorbis_block vb;
      vorbis_analysis_init(&vd, &vi);
      vorbis_block_init(&vd, &vb);
      ogg_stream_state os;
      ogg_stream_init(&os, 7);
      ogg_page og;
      ogg_packet op, h1, h2, h3;
      vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
      ogg_stream_packetin(&os, &h1);
      ogg_stream_packetin(&os, &h2);
      ogg_stream_packetin(&os, &h3);
      auto emit = [&]() {
         out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
         out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
      };
      while (ogg_stream_flush(&os, &og) != 0)
         emit();
      const int frames = int(seconds * rate);
      float** buffer = vorbis_analysis_buffer(&vd, frames);
      for (int f = 0; f < frames; f++)
         for (int c = 0; c < channels; c++)
            buffer[c][f] = float(0.5 * std::sin(f * 0.05 * (c + 1)));
      vorbis_analysis_wrote(&vd, frames);
      vorbis_analysis_wrote(&vd, 0);
      while (vorbis_analysis_blockout(&vd, &vb) == 1)
      {
         vorbis_analysis(&vb, nullptr);
         vorbis_bitrate_addblock(&vb);
         while (vorbis_bitrate_flushpacket(&vd, &op))
         {
            ogg_stream_packetin(&os, &op);
            while (ogg_stream_pageout(&os, &og) != 0)
               emit();
         }
      }
      while (ogg_stream_flush(&os, &og) != 0)
         emit();
      ogg_stream_clear(&os);
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
      vorbis_comment_clear(&vc);
      vorbis_info_clear(&vi);
      return out;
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
