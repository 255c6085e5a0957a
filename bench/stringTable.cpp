// Interning and lookup of a million mixed-case names: the engine's string
// table against std::unordered_map with a case-insensitive hash and compare.
#include "core/dataChunker.h"
#include "core/stringTable.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
   // The names' numbers wrap at half this count, so each number is used twice.
   const size_t NameCount = 1000000;

   // Names as scripts produce them: words with digits, in random letter case.
   const std::vector<std::string>& names()
   {
      static std::vector<std::string> list;
      // Filled on the first call only. Later calls return the same list, so references to it stay
      // valid.
      if (list.empty())
      {
         static const char* words[] = {"player", "enemy", "tile", "sprite", "level", "sound",
                                       "gui", "button", "scene", "camera", "path", "trigger"};
         // The fixed seed gives the same names on every run, which keeps runs comparable.
         std::mt19937 rng(1234);
         list.reserve(NameCount);
         for (size_t i = 0; i < NameCount; i++)
         {
            // Entries 7 and 500,007 both get the number 7 but draw their words separately, so
            // about one pair in twelve is the same name apart from letter case.
            std::string s = std::string(words[rng() % 12]) + "_" + std::to_string(i % (NameCount / 2));
            for (char& c : s)
               if (rng() & 1)
                  c = char(std::toupper(static_cast<unsigned char>(c)));
            list.push_back(s);
         }
      }
      return list;
   }

   struct NoCaseHash
   {
      size_t operator()(const std::string& s) const
      {
         // Letters are lowered before mixing, so names that NoCaseEqual treats as equal also hash
         // alike, as the map requires. The multiplication may wrap around, which is well defined
         // for unsigned values.
         size_t h = 1469598103934665603ull;
         for (unsigned char c : s)
            h = (h ^ size_t(std::tolower(c))) * 1099511628211ull;
         return h;
      }
   };
   struct NoCaseEqual
   {
      bool operator()(const std::string& a, const std::string& b) const
      {
         // Comparing the lengths first rejects many pairs without reading their text.
         return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
      }
   };

   void BM_StringTableIntern(benchmark::State& state)
   {
      const auto& list = names();
      for (auto _ : state)
      {
         // A new table for every pass, so interning always starts from empty. Building and
         // destroying it are part of the measured time.
         StringTable table;
         for (const auto& n : list)
            benchmark::DoNotOptimize(table.intern(n.c_str()));
         for (const auto& n : list)
            benchmark::DoNotOptimize(table.find(n.c_str()));
      }
      // Doubled because each name is interned once and looked up once.
      state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()) * 2);
   }

   void BM_UnorderedMapIntern(benchmark::State& state)
   {
      const auto& list = names();
      for (auto _ : state)
      {
         std::unordered_map<std::string, const char*, NoCaseHash, NoCaseEqual> map;
         DataChunker texts;
         for (const auto& n : list)
         {
            auto it = map.find(n);
            if (it == map.end())
            {
               // The text is copied with its terminator into chunked storage, and the map hands
               // out that pointer. A later spelling in other letter case finds this entry and gets
               // the first spelling back.
               char* copy = static_cast<char*>(texts.allocate(S32(n.size() + 1)));
               std::memcpy(copy, n.c_str(), n.size() + 1);
               it = map.emplace(n, copy).first;
            }
            benchmark::DoNotOptimize(it->second);
         }
         for (const auto& n : list)
            benchmark::DoNotOptimize(map.find(n));
      }
      state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()) * 2);
   }
}

BENCHMARK(BM_StringTableIntern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapIntern)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   // Builds the list now, so that no timing below includes generating it.
   names();

   // Side by side, once each, so the ratio is printed whatever filter is given.
   auto time = [](auto fn) {
      auto t0 = std::chrono::steady_clock::now();
      fn();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
   };
   double engine = time([] {
      StringTable table;
      for (const auto& n : names())
         table.intern(n.c_str());
      for (const auto& n : names())
         benchmark::DoNotOptimize(table.find(n.c_str()));
   });
   // Unlike the registered benchmark, this map stores a plain number and makes no second copy of
   // the text. Inserting a name that is already there leaves the map unchanged.
   double reference = time([] {
      std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> map;
      for (const auto& n : names())
         map.emplace(n, 0);
      for (const auto& n : names())
         benchmark::DoNotOptimize(map.find(n));
   });
   // A ratio below 1 means the string table was faster.
   std::printf("intern+find of %zu names: StringTable %.1f ms, unordered_map %.1f ms, ratio %.2f\n",
               names().size(), engine, reference, engine / reference);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
