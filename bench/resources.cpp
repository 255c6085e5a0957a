// The resource manager: reading a 50 MB deflated zip entry through it against
// zlib's own raw inflate of the same bytes, setModPaths over a game folder
// of 20,000 files and five archives, and opening archives of 65,535 entries
// (the most an archive lists): each entry with bytes of its own, and every
// name over the bytes of one entry (all left out). Then the files a game
// reads with peeks and seeks, each from a deflated entry of a mod's archive
// against the same file on disk: a level of 10,000 objects, a tile map of
// 4,000 layers and a 60 s Ogg sound decoded whole (made with sox). The
// fixtures are made in a temporary folder when the benchmark starts and
// removed at the end.
#include "audio/vorbisStream.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "core/zipAggregate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
   const size_t BigEntrySize = 50u * 1024u * 1024u;
   const size_t PieceSize = 65536;
   const int FolderFiles = 20000;
   const int Archives = 5;
   const int EntriesPerArchive = 2000;

   struct ZipItem
   {
      std::string name;
      std::string data;
   };

   void put16(std::string& out, U32 v)
   {
      out += char(v & 0xFF);
      out += char((v >> 8) & 0xFF);
   }
   void put32(std::string& out, U32 v)
   {
      put16(out, v & 0xFFFF);
      put16(out, v >> 16);
   }

   std::string rawDeflate(const std::string& data)
   {
      z_stream z{};
      deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      std::string out(deflateBound(&z, uLong(data.size())), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = uInt(data.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      deflate(&z, Z_FINISH);
      out.resize(z.total_out);
      deflateEnd(&z);
      return out;
   }

   const int MostEntries = 65535;

   // A plain zip archive of deflated entries (what any zip tool writes).
   // Returns the offset and size of the first entry's deflated data. With
   // shareFirst, every central header names the first entry's bytes.
   std::pair<size_t, size_t> writeZip(const std::string& path, const std::vector<ZipItem>& items,
                                      bool shareFirst = false)
   {
      std::string file, directory;
      std::pair<size_t, size_t> first{0, 0};
      for (const ZipItem& item : items)
      {
         std::string packed = rawDeflate(item.data);
         U32 crc = U32(crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), uInt(item.data.size())));
         U32 offset = shareFirst ? 0u : U32(file.size());
         std::string header;
         put32(header, 0x04034b50);
         put16(header, 20);
         put16(header, 0);
         put16(header, 8);
         put32(header, 0);
         put32(header, crc);
         put32(header, U32(packed.size()));
         put32(header, U32(item.data.size()));
         put16(header, U32(item.name.size()));
         put16(header, 0);
         if (!shareFirst || first.second == 0)
         {
            file += header + item.name;
            if (first.second == 0)
               first = {file.size(), packed.size()};
            file += packed;
         }

         put32(directory, 0x02014b50);
         put16(directory, 20);
         put16(directory, 20);
         put16(directory, 0);
         put16(directory, 8);
         put32(directory, 0);
         put32(directory, crc);
         put32(directory, U32(packed.size()));
         put32(directory, U32(item.data.size()));
         put16(directory, U32(item.name.size()));
         put16(directory, 0);
         put16(directory, 0);
         put16(directory, 0);
         put16(directory, 0);
         put32(directory, 0);
         put32(directory, offset);
         directory += item.name;
      }
      U32 directoryOffset = U32(file.size());
      file += directory;
      put32(file, 0x06054b50);
      put16(file, 0);
      put16(file, 0);
      put16(file, U32(items.size()));
      put16(file, U32(items.size()));
      put32(file, U32(directory.size()));
      put32(file, directoryOffset);
      put16(file, 0);
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
      return first;
   }

   std::string gRoot;
   std::pair<size_t, size_t> gBigData;

   void makeFixtures()
   {
      char templ[] = "/tmp/velmira_bench_res.XXXXXX";
      gRoot = ::mkdtemp(templ);
      fs::current_path(gRoot);

      // 50 MB of text-like data (compresses about as game data does).
      static const char* words[] = {"sprite ", "layer ", "position ", "0.5 ", "12 ", "true ",
                                    "datablock ", "image\n", "{ ", "}; "};
      std::mt19937 rng(42);
      std::string big;
      big.reserve(BigEntrySize);
      while (big.size() < BigEntrySize)
      {
         big += words[rng() % 10];
         if (rng() % 7 == 0)
            big += char('a' + rng() % 26);
      }
      big.resize(BigEntrySize);
      fs::create_directories("big");
      gBigData = writeZip("big.zip", {{"level.bin", big}});

      // The game folder: 20,000 small files in 200 folders, five archives.
      for (int i = 0; i < FolderFiles; i++)
      {
         std::string folder = "game/folder" + std::to_string(i % 200);
         if (i < 200)
            fs::create_directories(folder);
         FILE* f = std::fopen((folder + "/file" + std::to_string(i) + ".png").c_str(), "wb");
         std::fputc('x', f);
         std::fclose(f);
      }
      for (int a = 0; a < Archives; a++)
      {
         std::vector<ZipItem> items;
         for (int e = 0; e < EntriesPerArchive; e++)
            items.push_back({"images/entry" + std::to_string(e) + ".png", "data"});
         writeZip("game/pack" + std::to_string(a) + ".zip", items);
      }

      // The largest archives: 65,535 entries of their own, and 65,535 names
      // over one entry's bytes.
      std::vector<ZipItem> most;
      for (int e = 0; e < MostEntries; e++)
         most.push_back({"entry" + std::to_string(e) + ".txt", "data " + std::to_string(e)});
      writeZip("most.zip", most);
      writeZip("shared.zip", most, true);
   }

   // Opens an archive's directory; the entries kept.
   U32 openArchive(const char* path)
   {
      ZipAggregate zip;
      return zip.open(path) ? zip.entryCount() : 0;
   }

   // Reads the whole big entry through the resource manager.
   size_t readThroughManager()
   {
      static std::vector<char> buffer(PieceSize);
      Stream* s = gResourceManager->openFile("big/level.bin");
      size_t total = 0;
      while (s && s->getStatus() == Stream::StreamOk)
      {
         U32 before = s->tell();
         if (!s->readBytes(PieceSize, buffer.data()))
            break;
         total += s->tell() - before;
         if (s->tell() == before)
            break;
      }
      gResourceManager->disposeStream(s);
      return total;
   }

   // The same bytes with zlib alone: read from the file in pieces, inflated.
   size_t readWithZlib()
   {
      static std::vector<unsigned char> in(PieceSize), out(PieceSize);
      FILE* f = std::fopen("big.zip", "rb");
      std::fseek(f, long(gBigData.first), SEEK_SET);
      size_t left = gBigData.second, total = 0;
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      int ret = Z_OK;
      while (ret != Z_STREAM_END)
      {
         if (z.avail_in == 0)
         {
            size_t n = std::fread(in.data(), 1, std::min(left, in.size()), f);
            left -= n;
            z.next_in = in.data();
            z.avail_in = uInt(n);
         }
         z.next_out = out.data();
         z.avail_out = uInt(out.size());
         ret = inflate(&z, Z_SYNC_FLUSH);
         total += out.size() - z.avail_out;
         if (ret != Z_OK && ret != Z_STREAM_END)
            break;
      }
      inflateEnd(&z);
      std::fclose(f);
      return total;
   }

   // ---- Files read with peeks and seeks: from disk against a deflated entry

   const int LevelObjects = 10000;
   const int MapLayers = 4000;

   // Runs script as the body of a function (its locals need a frame).
   std::string run(const std::string& script)
   {
      const std::string body = "function benchResourcesStep() { " + script + " } return benchResourcesStep();";
      return Con::evalString(body.c_str());
   }

   // The level, the tile map and the sound in "disk/", and the same files
   // deflated in "packed.zip" (seen as the folder "packed").
   bool makeGameFiles()
   {
      fs::create_directories("disk");
      if (run("%g = new k2dSceneGraph(); for (%i = 0; %i < " + std::to_string(LevelObjects) +
              "; %i++) { %o = new k2dSceneObject(); %o.setPosition(%i % 100, %i / 100); %g.addToScene(%o); }"
              " %ok = %g.saveScene(\"disk/level.scn\"); %g.delete(); return %ok;") != "1")
         return false;
      if (run("%g = new k2dSceneGraph(); %m = new k2dTileMap(); %g.addToScene(%m); for (%i = 0; %i < " +
              std::to_string(MapLayers) + "; %i++) %m.createTileLayer(4, 4, 8, 8); %ok = %m.saveTileMap(\"disk/map.map\");"
              " %g.delete(); return %ok;") != "1")
         return false;
      if (std::system("sox -q -n -r 44100 -c 2 -b 16 disk/music.ogg synth 60 sine 220-880 sine 330 remix 1,2 2,1 "
                      ">/dev/null 2>&1") != 0)
         return false;
      std::vector<ZipItem> items;
      for (const char* name : {"level.scn", "map.map", "music.ogg"})
      {
         FILE* f = std::fopen((std::string("disk/") + name).c_str(), "rb");
         if (!f)
            return false;
         std::string data;
         char piece[65536];
         for (size_t n; (n = std::fread(piece, 1, sizeof(piece), f)) > 0;)
            data.append(piece, n);
         std::fclose(f);
         items.push_back({name, data});
      }
      writeZip("packed.zip", items);
      return true;
   }

   bool loadLevel(const std::string& folder)
   {
      return run("%g = new k2dSceneGraph(); %ok = %g.loadScene(\"" + folder + "/level.scn\") && %g.getSceneObjectCount() > " +
                 std::to_string(LevelObjects - 1) + "; %g.delete(); return %ok;") == "1";
   }

   bool loadMap(const std::string& folder)
   {
      return run("%g = new k2dSceneGraph(); %m = new k2dTileMap(); %g.addToScene(%m); %ok = %m.loadTileMap(\"" +
                 folder + "/map.map\") && %m.getTileLayerCount() == " + std::to_string(MapLayers) +
                 "; %g.delete(); return %ok;") == "1";
   }

   // Decodes the whole sound, as a whole-file sound buffer does.
   bool decodeSound(const std::string& folder)
   {
      Stream* s = gResourceManager->openFile((folder + "/music.ogg").c_str());
      if (!s)
         return false;
      OggVorbisFile reader;
      size_t total = 0;
      if (reader.open(s) >= 0)
      {
         static char piece[4096];
         for (S32 got; (got = reader.read(piece, sizeof(piece))) != 0;)
            if (got > 0)
               total += size_t(got);
            else if (got != OggVorbisFile::Hole)
               break;
         reader.clear();
      }
      gResourceManager->disposeStream(s);
      return total > 0;
   }

   // Best of three, in milliseconds.
   template <class F>
   double bestOfThree(F&& fn)
   {
      double best = 1e300;
      for (int i = 0; i < 3; i++)
      {
         auto t0 = std::chrono::steady_clock::now();
         if (!fn())
            return -1.0;
         best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      return best;
   }

   void BM_LevelFromDisk(benchmark::State& state)
   {
      gResourceManager->setModPaths("disk;packed");
      for (auto _ : state)
         benchmark::DoNotOptimize(loadLevel("disk"));
   }

   void BM_LevelFromDeflatedEntry(benchmark::State& state)
   {
      gResourceManager->setModPaths("disk;packed");
      for (auto _ : state)
         benchmark::DoNotOptimize(loadLevel("packed"));
   }

   void BM_ReadDeflatedEntry(benchmark::State& state)
   {
      gResourceManager->setModPaths("big");
      for (auto _ : state)
         benchmark::DoNotOptimize(readThroughManager());
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigEntrySize));
   }

   void BM_ZlibInflate(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(readWithZlib());
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BigEntrySize));
   }

   void BM_SetModPathsFresh(benchmark::State& state)
   {
      for (auto _ : state)
      {
         ResourceManager::destroy();
         ResourceManager::create();
         gResourceManager->setModPaths("game");
      }
      state.counters["objects"] = double(gResourceManager->objectCount());
   }

   void BM_SetModPathsAgain(benchmark::State& state)
   {
      gResourceManager->setModPaths("game");
      for (auto _ : state)
         gResourceManager->setModPaths("game");
      state.counters["objects"] = double(gResourceManager->objectCount());
   }
}

BENCHMARK(BM_ReadDeflatedEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetModPathsFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetModPathsAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFromDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFromDeflatedEntry)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   std::string oldCwd = fs::current_path().string();
   makeFixtures();
   ResourceManager::create();
   gResourceManager->setModPaths("big");

   auto time = [](auto fn) {
      auto t0 = std::chrono::steady_clock::now();
      fn();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
   };
   size_t engineBytes = 0, zlibBytes = 0;
   double engine = time([&] { engineBytes = readThroughManager(); });
   double reference = time([&] { zlibBytes = readWithZlib(); });
   std::printf("50 MB deflated entry: resource manager %.1f ms (%zu bytes), zlib inflate %.1f ms (%zu bytes), "
               "ratio %.2f\n",
               engine, engineBytes, reference, zlibBytes, engine / reference);
   double modPaths = time([] { gResourceManager->setModPaths("game"); });
   std::printf("setModPaths over %d files and %d archives of %d entries: %.1f ms, %u objects\n", FolderFiles,
               Archives, EntriesPerArchive, modPaths, gResourceManager->objectCount());

   Con::startConsole();
   U32 kept = 0, keptShared = 0;
   const double most = time([&] { kept = openArchive("most.zip"); });
   const double shared = time([&] { keptShared = openArchive("shared.zip"); });
   std::printf("an archive of %d entries opened: %.1f ms (%u kept); %d names over one entry's bytes: %.1f ms (%u "
               "kept)\n",
               MostEntries, most, kept, MostEntries, shared, keptShared);

   // The files a game reads with peeks and seeks, from disk and from a
   // deflated entry of a mod's archive.
   Sim::startSim();
   if (!makeGameFiles() || !gResourceManager->setModPaths("disk;packed"))
      std::fprintf(stderr, "bench_resources: the level, tile map or sound (sox) could not be made\n");
   else
   {
      const struct
      {
         const char* what;
         bool (*load)(const std::string&);
      } files[] = {
         {"level of 10,000 objects", loadLevel},
         {"tile map of 4,000 layers", loadMap},
         {"60 s stereo Ogg sound decoded", decodeSound},
      };
      for (const auto& f : files)
      {
         const double disk = bestOfThree([&] { return f.load("disk"); });
         const double packed = bestOfThree([&] { return f.load("packed"); });
         std::printf("%s (best of 3): from disk %.1f ms, from a deflated archive entry %.1f ms, ratio %.2f\n", f.what,
                     disk, packed, disk > 0 ? packed / disk : -1.0);
      }
   }
   benchmark::RunSpecifiedBenchmarks();
   Sim::stopSim();
   Con::stopConsole();
   benchmark::Shutdown();

   ResourceManager::destroy();
   StringTable::destroy();
   FrameAllocator::destroy();
   fs::current_path(oldCwd);
   std::error_code ec;
   fs::remove_all(gRoot, ec);
   return 0;
}
