// The stream sources over any file, as a streamed sound plays it: opened,
// refilled again and again (looping or not), sought, and closed. The first
// byte picks the kind (bit 0: Ogg Vorbis or WAV), looping (bit 1) and the
// time sought (the other bits, in tenths of a second); the rest is the file
// (an Ogg input as the Ogg target takes it: see fixtures/oggPages.h). There
// is no sound device: a small stand-in for OpenAL reports two buffers played
// at every refill and the source playing, so every refill decodes more.
#include "fuzzHarness.h"

#include "audio/audioStreamSource.h"
#include "audio/openAL.h"

#include "fixtures/oggPages.h"
#include "fixtures/vorbisTone.h"

#include <cmath>
#include <vorbis/vorbisenc.h>

namespace
{
   // The stand-in for the OpenAL calls the stream sources make.
   ALenum fakeGetError()
   {
      return AL_NO_ERROR;
   }
   void fakeGenBuffers(ALsizei n, ALuint* names)
   {
      for (ALsizei i = 0; i < n; i++)
         names[i] = ALuint(i + 1);
   }
   void fakeGetSourcei(ALuint, ALenum what, ALint* value)
   {
      if (what == AL_BUFFERS_PROCESSED)
         *value = 2;
      else if (what == AL_SOURCE_STATE)
         *value = AL_PLAYING;
   }
   void fakeUnqueue(ALuint, ALsizei n, ALuint* names)
   {
      for (ALsizei i = 0; i < n; i++)
         names[i] = 1;
   }

   // Installs the stand-in for one input; the table is restored after.
   struct FakeDevice
   {
      FakeDevice() : saved(gAL)
      {
         gAL.alGetError = fakeGetError;
         gAL.alGenBuffers = fakeGenBuffers;
         gAL.alGetSourcei = fakeGetSourcei;
         gAL.alSourceUnqueueBuffers = fakeUnqueue;
      }
      ~FakeDevice() { gAL = saved; }
      ALEntryTable saved;
   };

   std::string encodeOgg(int channels, int rate, double seconds)
   {
      return vorbistone::encode(channels, rate, seconds, 0.4, 0.07, 3);
   }

   std::string streamWav(int channels, const std::string& samples)
   {
      auto put32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
      auto put16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
      std::string body = "WAVEfmt ";
      put32(body, 16);
      put16(body, 1);
      put16(body, uint16_t(channels));
      put32(body, 8000);
      put32(body, uint32_t(8000 * channels * 2));
      put16(body, uint16_t(channels * 2));
      put16(body, 16);
      body += "data";
      put32(body, uint32_t(samples.size()));
      body += samples;
      std::string out = "RIFF";
      put32(out, uint32_t(body.size()));
      return out + body;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size < 1)
      return 0;
   const bool ogg = data[0] & 1;
   const char* name = ogg ? "in.ogg" : "in.wav";
   if (ogg)
   {
      const std::string file = oggpages::fuzzInputAsFile(data + 1, size - 1);
      fuzz::writeFile(name, file.data(), file.size());
   }
   else
      fuzz::writeFile(name, data + 1, size - 1);
   {
      FakeDevice device;
      AudioStreamSource* source = createStreamSource(name);
      if (source)
      {
         source->mSource = 1;
         source->mSettings.isLooping = (data[0] & 2) != 0;
         if (source->open())
         {
            source->GetTotalTime();
            for (int i = 0; i < 12; i++)
            {
               if (i == 4)
                  source->seekToTime(F32(data[0] >> 2) / 10.0f);
               if (!source->refill())
                  break;
               source->GetElapsedTime();
            }
         }
         source->close();
         delete source;
      }
   }
   gResourceManager->forget(name);
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   std::string pcm;
   for (int i = 0; i < 40000; i++)
   {
      const int16_t v = int16_t(9000.0 * std::sin(i * 0.2));
      pcm.append(reinterpret_cast<const char*>(&v), 2);
   }
   seeds.add("mono.wav", std::string(1, char(0)) + streamWav(1, pcm));
   seeds.add("stereo-looping.wav", std::string(1, char(2 | 4 << 2)) + streamWav(2, pcm));
   const std::string stereo = encodeOgg(2, 22050, 1.5);
   seeds.add("stereo.ogg", std::string(1, char(1 | 5 << 2)) + stereo);
   seeds.add("mono-looping.ogg", std::string(1, char(3)) + encodeOgg(1, 8000, 0.5));
   seeds.add("stereo.packets", std::string(1, char(1 | 7 << 2)) + oggpages::toPacketForm(stereo));
}
