// velmira_fuzz_replay: every fuzz target of this folder in one program,
// without libFuzzer.
//
//    velmira_fuzz_replay TARGET PATH...    runs each file (or each file of
//                                          each folder) through the target
//    velmira_fuzz_replay --seeds SOURCE_DIR OUT_DIR
//                                          writes every target's seed corpus
//                                          into OUT_DIR/<target>/
//    velmira_fuzz_replay --list            names the targets
//
// The "fuzz" tests replay the seed corpora and the saved inputs of
// tests/fuzz/regressions/ this way; a sanitizer build reports any fault.
// An input that raises the process's peak memory by more than
// VELMIRA_FUZZ_INPUT_MB (default 100) megabytes, or runs longer than
// VELMIRA_FUZZ_INPUT_SECONDS (default 20: the sanitizer build on a busy
// machine is many times slower than a plain run), fails the replay: a small
// file must never take gigabytes or minutes.
#include "fuzzHarness.h"
#include "fuzzTargets.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace
{
   const fuzz::Target* findTarget(const char* name)
   {
      for (const fuzz::Target& t : fuzz::kTargets)
         if (std::strcmp(t.name, name) == 0)
            return &t;
      return nullptr;
   }

   int writeSeeds(const std::string& sourceDir, const std::string& outDir)
   {
      for (const fuzz::Target& t : fuzz::kTargets)
      {
         fuzz::SeedWriter seeds;
         seeds.sourceDir = sourceDir;
         t.seeds(seeds);
         std::filesystem::path folder = std::filesystem::path(outDir) / t.name;
         std::error_code ec;
         std::filesystem::remove_all(folder, ec);
         std::filesystem::create_directories(folder, ec);
         for (const auto& [name, bytes] : seeds.seeds)
            fuzz::writeFile((folder / name).string(), bytes.data(), bytes.size());
         std::printf("%s: %zu seeds\n", t.name, seeds.seeds.size());
      }
      return 0;
   }

   long peakKilobytes()
   {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      return usage.ru_maxrss;
   }

   double envNumber(const char* name, double fallback)
   {
      const char* text = std::getenv(name);
      double value = text ? std::atof(text) : 0.0;
      return value > 0.0 ? value : fallback;
   }

   int replay(const fuzz::Target& target, int count, char** paths)
   {
      const double megabytesAllowed = envNumber("VELMIRA_FUZZ_INPUT_MB", 100);
      const double secondsAllowed = envNumber("VELMIRA_FUZZ_INPUT_SECONDS", 20);
      int failures = 0;
      std::vector<std::string> files;
      for (int i = 0; i < count; i++)
      {
         std::string path = std::filesystem::absolute(paths[i]).string();
         if (std::filesystem::is_directory(path))
            for (const std::string& f : fuzz::listFiles(path))
               files.push_back(f);
         else if (std::filesystem::exists(path))
            files.push_back(path);
      }
      // Read everything before the first run: the targets move the working
      // folder into their scratch folder.
      std::vector<std::pair<std::string, std::string>> inputs;
      for (const std::string& f : files)
         inputs.emplace_back(f, fuzz::readFile(f));
      // An empty input first, as libFuzzer runs one: what a target makes
      // once per process (a GL window, fonts) is not counted to the first
      // input's cost.
      if (!inputs.empty())
      {
         static const uint8_t kNothing = 0;
         target.run(&kNothing, 0);
      }
      for (const auto& [path, bytes] : inputs)
      {
         std::printf("%s: %s (%zu bytes)\n", target.name, path.c_str(), bytes.size());
         std::fflush(stdout);
         // A copy of exactly the input's size, so a read past its end is
         // caught as it would be under libFuzzer.
         std::vector<uint8_t> copy(bytes.begin(), bytes.end());
         const long peakBefore = peakKilobytes();
         const auto start = std::chrono::steady_clock::now();
         target.run(copy.data(), copy.size());
         const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
         const double grown = double(peakKilobytes() - peakBefore) / 1024.0;
         if (grown > megabytesAllowed || seconds > secondsAllowed)
         {
            std::printf("%s: FAILED %s: %.1f s, peak memory raised by %.0f MB (allowed %.0f s, %.0f MB)\n",
                        target.name, path.c_str(), seconds, grown, secondsAllowed, megabytesAllowed);
            failures++;
         }
      }
      std::printf("%s: %zu inputs ran\n", target.name, inputs.size());
      if (!inputs.empty())
         fuzz::stopEngine();
      return failures ? 1 : 0;
   }
}

int main(int argc, char** argv)
{
   if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
   {
      for (const fuzz::Target& t : fuzz::kTargets)
         std::printf("%s\n", t.name);
      return 0;
   }
   if (argc == 4 && std::strcmp(argv[1], "--seeds") == 0)
      return writeSeeds(std::filesystem::absolute(argv[2]).string(), std::filesystem::absolute(argv[3]).string());
   if (argc >= 2 && argv[1][0] != '-')
   {
      const fuzz::Target* target = findTarget(argv[1]);
      if (!target)
      {
         std::fprintf(stderr, "velmira_fuzz_replay: no target '%s' (--list names them)\n", argv[1]);
         return 2;
      }
      return replay(*target, argc - 2, argv + 2);
   }
   std::fprintf(stderr, "usage: velmira_fuzz_replay TARGET PATH... | --seeds SOURCE_DIR OUT_DIR | --list\n");
   return 2;
}
