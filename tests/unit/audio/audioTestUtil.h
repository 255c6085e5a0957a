// Helpers of the sound tests: WAV and Ogg Vorbis fixtures written at test
// time, OpenAL Soft's loopback device (mixing only when a test asks), the
// recorded output of its wave backend, and a child run of this test program
// with its own OpenAL configuration.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace audiotest
{
   // Interleaved 16-bit samples of a sine tone (the same on every channel).
   std::vector<int16_t> sineSamples(double frequency, double seconds, int rate, int channels, double amplitude = 0.5);

   struct WavChunk
   {
      std::string id;
      std::string data;
   };

   // A RIFF WAV file: "fmt " (PCM), the extra chunks given, then "data".
   std::string makeWav(int channels, int rate, int bits, const std::string& sampleBytes,
                       const std::vector<WavChunk>& before = {});
   std::string wavOf(const std::vector<int16_t>& samples, int channels, int rate,
                     const std::vector<WavChunk>& before = {});

   // An Ogg Vorbis file of the interleaved samples (libvorbisenc).
   bool writeOgg(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate);

   // The samples of a mono 16-bit WAV as OpenAL Soft's wave backend wrote it.
   std::vector<int16_t> readRecordedWav(const std::string& path);

   // The frequency of the tone in a stretch of samples, from its first to
   // its last rising crossing of zero. A crossing counts only when the
   // signal goes from below -peak/8 to above +peak/8, so silence, dither
   // and the stretch's ends add none.
   double measuredFrequency(const std::vector<int16_t>& samples, size_t from, size_t count, int rate);
   // The largest absolute sample of a stretch.
   int peakOf(const std::vector<int16_t>& samples, size_t from, size_t count);

   // A stretch of sound: samples [first, end).
   struct Stretch
   {
      size_t first;
      size_t end;
      size_t length() const { return end - first; }
   };
   // The stretches of samples louder than threshold, to the sample; quiet
   // runs shorter than joinGap samples (a tone crossing zero) do not end one.
   std::vector<Stretch> loudStretches(const std::vector<int16_t>& samples, int threshold, size_t joinGap);

   // While installed, the engine's driver opens OpenAL Soft's loopback
   // device (ALC_SOFT_loopback) in place of a real one: mono, at the given
   // rate, mixing nothing until renderLoopback is called, so what plays
   // follows the samples a test renders and never the clock. Undone by
   // setOpenALSymbolLookup(nullptr).
   void useLoopbackDevice(int rate = 22050);
   // Mixes the next frames of the loopback device the driver has open;
   // empty when none is open.
   std::vector<int16_t> renderLoopback(size_t frames);

   // An OpenAL Soft configuration selecting the wave backend (mono, int16,
   // 22050 Hz) writing to wavePath.
   void writeWaveConf(const std::string& confPath, const std::string& wavePath);

   // Runs the test AudioWaveChild.Run of this program in a fresh process
   // with the scenario name and the configuration; true when it passed.
   bool runChildScenario(const std::string& scenario, const std::string& confPath, const std::string& workDir);

   // The scenario name this process was started for (empty in the parent).
   std::string childScenario();

   // Waits ms milliseconds of real time (for work of other threads).
   inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}
