// Helpers of the sound tests: WAV and Ogg Vorbis fixtures written at test
// time, the recorded output of OpenAL Soft's wave backend, and a child run
// of this test program with its own OpenAL configuration.
#pragma once

#include <cstdint>
#include <string>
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

   // Zero crossings per second of a stretch of samples (rising edges).
   double measuredFrequency(const std::vector<int16_t>& samples, size_t from, size_t count, int rate);
   // The largest absolute sample of a stretch.
   int peakOf(const std::vector<int16_t>& samples, size_t from, size_t count);

   // An OpenAL Soft configuration selecting the wave backend (mono, int16,
   // 22050 Hz) writing to wavePath.
   void writeWaveConf(const std::string& confPath, const std::string& wavePath);

   // Runs the test AudioWaveChild.Run of this program in a fresh process
   // with the scenario name and the configuration; true when it passed.
   bool runChildScenario(const std::string& scenario, const std::string& confPath, const std::string& workDir);

   // The scenario name this process was started for (empty in the parent).
   std::string childScenario();
}
