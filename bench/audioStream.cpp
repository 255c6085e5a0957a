// Decoding a 60 s stereo 44.1 kHz Ogg Vorbis file through the engine's
// Vorbis stream source (refills of its 16 queued 32 KB OpenAL buffers, on
// OpenAL Soft's null backend) against libvorbisfile decoding the same file
// alone. The file is made with sox when the benchmark starts.
#include "audio/audio.h"
#include "audio/audioStreamSource.h"
#include "audio/openAL.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vorbis/vorbisfile.h>

namespace fs = std::filesystem;

namespace
{
   std::string gRoot;
   ALuint gSource = 0;

   // Decodes the whole file through a stream source: stopping the source
   // marks every queued buffer played, so each refill decodes and queues a
   // full set of buffers at once.
   size_t decodeThroughStreamSource()
   {
      VorbisStreamSource stream("music.ogg");
      stream.mSource = gSource;
      if (!stream.open())
         return 0;
      size_t rounds = 0;
      gAL.alSourcePlay(gSource);
      while (!stream.mFinished && rounds < 100000)
      {
         gAL.alSourceStop(gSource);
         stream.refill();
         rounds++;
      }
      stream.close();
      return rounds;
   }

   size_t decodeWithVorbisfile()
   {
      OggVorbis_File vf;
      if (ov_fopen("music.ogg", &vf) != 0)
         return 0;
      char buffer[4096];
      size_t total = 0;
      int section = 0;
      for (;;)
      {
         long got = ov_read(&vf, buffer, sizeof(buffer), 0, 2, 1, &section);
         if (got == OV_HOLE)
            continue;
         if (got <= 0)
            break;
         total += size_t(got);
      }
      ov_clear(&vf);
      return total;
   }

   void BM_StreamSourceDecode(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(decodeThroughStreamSource());
   }

   void BM_VorbisfileDecode(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(decodeWithVorbisfile());
   }
}

BENCHMARK(BM_StreamSourceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisfileDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   ::setenv("ALSOFT_DRIVERS", "null", 0);
   std::string oldCwd = fs::current_path().string();
   gRoot = (fs::temp_directory_path() / ("velmira-bench-audio-" + std::to_string(::getpid()))).string();
   fs::create_directories(gRoot);
   fs::current_path(gRoot);
   if (std::system("sox -q -n -r 44100 -c 2 -b 16 music.ogg synth 60 sine 220-880 sine 330 remix 1,2 2,1 "
                   "gain -3 >/dev/null 2>&1") != 0)
   {
      std::fprintf(stderr, "bench_audioStream: sox could not make the 60 s Ogg file\n");
      return 1;
   }
   FrameAllocator::init(3145728);
   StringTable::create();
   ResourceManager::create();
   if (!alxStartDriver())
   {
      std::fprintf(stderr, "bench_audioStream: no OpenAL device\n");
      return 1;
   }
   gAL.alGenSources(1, &gSource);

   // Thread CPU time: the machine may be busy, and OpenAL's mixer thread
   // is not part of the decoding.
   auto time = [](auto fn) {
      timespec t0{}, t1{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
      fn();
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
      return (double(t1.tv_sec - t0.tv_sec) * 1e3) + double(t1.tv_nsec - t0.tv_nsec) / 1e6;
   };
   double best[2] = {1e30, 1e30};
   size_t rounds = 0, bytes = 0;
   for (int i = 0; i < 5; i++)
   {
      best[0] = std::min(best[0], time([&] { rounds = decodeThroughStreamSource(); }));
      best[1] = std::min(best[1], time([&] { bytes = decodeWithVorbisfile(); }));
   }
   std::printf("60 s stereo Ogg (thread CPU time, best of 5): stream source %.1f ms (%zu refills), libvorbisfile alone %.1f ms (%zu bytes), "
               "ratio %.2f\n",
               best[0], rounds, best[1], bytes, best[0] / best[1]);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gAL.alDeleteSources(1, &gSource);
   alxShutdownDriver();
   ResourceManager::destroy();
   StringTable::destroy();
   FrameAllocator::destroy();
   fs::current_path(oldCwd);
   std::error_code ec;
   fs::remove_all(gRoot, ec);
   return 0;
}
