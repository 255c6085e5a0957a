// WAV files over any bytes: the chunk walk, the whole-file sound buffer and
// the stream source's header read (without a device: the OpenAL calls run
// into their fall-backs).
#include "fuzzHarness.h"

#include "audio/audioBuffer.h"
#include "audio/audioStreamSource.h"
#include "audio/wavFile.h"
#include "core/memStream.h"

#include <cmath>
#include <cstring>

namespace
{
   // Puts extra between the format fields and the data chunk exactly as given, so the caller
   // supplies complete chunks with their sizes and padding. Two channels of 8 bits give 44100
   // bytes a second and 2 bytes a frame.
   std::string wavFile(int channels, int bits, const std::string& extra, const std::string& samples)
   {
      std::string body = "WAVEfmt ";
      fuzz::putU32(body, 16);
      fuzz::putU16(body, 1);
      fuzz::putU16(body, uint16_t(channels));
      fuzz::putU32(body, 22050);
      fuzz::putU32(body, uint32_t(22050 * channels * bits / 8));
      fuzz::putU16(body, uint16_t(channels * bits / 8));
      fuzz::putU16(body, uint16_t(bits));
      body += extra;
      body += "data";
      fuzz::putU32(body, uint32_t(samples.size()));
      body += samples;
      std::string out = "RIFF";
      // The size counts from "WAVE" on, so the body is built first: 800 sample bytes make it 836.
      fuzz::putU32(out, uint32_t(body.size()));
      return out + body;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   WavInfo info;
   if (readWavHeader(stream, "fuzz.wav", &info) && stream.seek(info.dataOffset))
   {
      // dataSize comes from the input's header, so the cap keeps a huge claim from allocating more
      // than 64 KB.
      std::vector<U8> samples(info.dataSize < 65536 ? info.dataSize : 65536);
      stream.readBytes(U32(samples.size()), samples.data());
   }

   // The sound buffer and the stream source take a file name, not a stream, so the bytes go to
   // disk too.
   fuzz::writeFile("in.wav", data, size);
   {
      AudioBuffer buffer(gStringTable->intern("in.wav"));
      if (ResourceObject* obj = gResourceManager->locate("in.wav"))
         buffer.readWAV(obj);
   }
   {
      WavStreamSource source("in.wav");
      source.open();
      source.refill();
      source.close();
   }
   // Both readers above have left their scopes by now, so neither outlives the resource entry.
   gResourceManager->forget("in.wav");
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   std::string pcm;
   for (int i = 0; i < 400; i++)
      fuzz::putU16(pcm, uint16_t(int16_t(12000.0 * std::sin(i * 0.3))));
   seeds.add("mono16.wav", wavFile(1, 16, "", pcm));
   seeds.add("stereo8.wav", wavFile(2, 8, "", pcm));
   std::string odd = "LIST";
   // The odd size 3 leaves out the zero byte added after "abc", which pads the chunk so that the
   // next one starts at an even offset.
   fuzz::putU32(odd, 3);
   odd += "abc";
   odd.push_back('\0');
   std::string smpl = "smpl";
   fuzz::putU32(smpl, 60);
   smpl += std::string(60, '\x02');
   seeds.add("chunks.wav", wavFile(1, 16, odd + smpl, pcm));
}
