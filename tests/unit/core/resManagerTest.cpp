#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/frameAllocator.h"
#include "core/resDictionary.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "resourceFixture.h"
#include "testUtil.h"
#include "console/consoleInternal.h"
#include "unit/console/consoleTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
   // A game folder with files, excluded folders and an archive inside, and
   // game.zip beside it; crcs.txt holds the CRC-32 of some files.
   const char* kResourceFixture = R"PY(
import zipfile, os, zlib

def put(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    open(path, 'wb').write(data)

big = bytes(((i * 13) ^ (i >> 3)) % 256 for i in range(10000))
put('game/main.cs', b'echo("main");')
put('game/a.png', b'disk-a')
put('game/images/Tile.PNG', b'tile')
put('game/.svn/entries', b'svn')
put('game/CVS/Root', b'cvs')
put('game/sub/.svn/hidden.txt', b'svn')
put('other/b.txt', b'bee')

def make(name, entries):
    with zipfile.ZipFile(name, 'w') as z:
        for n, data, method in entries:
            i = zipfile.ZipInfo(n)
            i.compress_type = method
            z.writestr(i, data)

D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
make('game/data.zip', [('sprites/hero.png', b'hero from data.zip', D), ('big.bin', big, D),
                       ('a.txt', b'inner a', S), ('L' * 400 + '.txt', b'long', D)])
make('game.zip', [('a.png', b'zip-a', S), ('zonly.txt', b'from game.zip', D),
                  ('data/sprites/hero.png', b'hero from game.zip', D), ('folder/', b'', S),
                  ('win\\back.txt', b'backslash name', D), ('packed.bz', b'bzip2 data', zipfile.ZIP_BZIP2)])

# Mod paths that are archives only: one in the working folder, one in a
# subfolder, and one whose archive lies in another folder than the path.
make('arconly.zip', [('only.txt', b'archive only', D)])
os.makedirs('mods', exist_ok=True)
make('mods/pack.zip', [('inside.txt', b'packed', S)])
os.makedirs('elsewhere', exist_ok=True)
make('elsewhere/lost.zip', [('lost.txt', b'lost', S)])

# Damaged copy: a different CRC for an entry.
make('broken.zip', [('bad.txt', b'good bytes', D)])
raw = bytearray(open('broken.zip', 'rb').read())
info = zipfile.ZipFile('broken.zip').getinfo('bad.txt')
cd = int.from_bytes(raw[-6:-2], 'little')
raw[cd + 16] ^= 1
put('broken/placeholder.txt', b'x')
open('broken.zip', 'wb').write(bytes(raw))

def crc(data):
    return (zlib.crc32(data) ^ 0xFFFFFFFF) & 0xFFFFFFFF
open('crcs.txt', 'w').write('%u %u\n' % (crc(b'echo("main");'), crc(big)))
)PY";

   // A resource that counts how often one was built.
   struct TextResource : ResourceInstance
   {
      std::string text;
      static int sBuilt;
   };
   int TextResource::sBuilt = 0;

   ResourceInstance* createText(Stream& stream)
   {
      TextResource* r = new TextResource;
      r->text.resize(stream.length());
      stream.readBytes(U32(r->text.size()), r->text.data());
      TextResource::sBuilt++;
      return r;
   }

   class ResManagerTest : public ::testing::Test
   {
   protected:
      static void SetUpTestSuite()
      {
         sDir.create();
         sDir.enter();
         sFixtureMade = restest::runPython(kResourceFixture);
         sDir.leave();
      }
      static void TearDownTestSuite() { sDir.remove(); }

      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(sDir.enter());
         ASSERT_TRUE(sFixtureMade) << testutil::readFile("make_fixture.log");
         ResourceManager::create();
         gResourceManager->addCreateFunction(".txt", createText, ResourceKind::Other);
         gResourceManager->addCreateFunction("x.PNG", createText, ResourceKind::Other);
         TextResource::sBuilt = 0;
      }
      void TearDown() override
      {
         ResourceManager::destroy();
         sDir.leave();
      }

      std::string readThrough(const char* path)
      {
         Stream* s = gResourceManager->openFile(path);
         if (!s)
            return "<none>";
         std::string out(s->length(), '\0');
         s->readBytes(U32(out.size()), out.data());
         bool bad = s->getStatus() == Stream::StreamIOError;
         gResourceManager->disposeStream(s);
         return bad ? "<error>" : out;
      }

      static restest::SuiteDir sDir;
      static bool sFixtureMade;
   };
   restest::SuiteDir ResManagerTest::sDir;
   bool ResManagerTest::sFixtureMade = false;
}

TEST_F(ResManagerTest, ModPathsKnowFoldersAndArchives)
{
   restest::ConsoleCapture console;
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "game");

   struct Case
   {
      const char* path;
      S32 flags;
      const char* content;
   } cases[] = {
      {"game/main.cs", ResourceObject::FlagPlainFile, "echo(\"main\");"},
      {"GAME/IMAGES/tile.png", ResourceObject::FlagPlainFile, "tile"},
      {"game/data.zip", ResourceObject::FlagPlainFile, nullptr},
      {"game.zip", ResourceObject::FlagPlainFile, nullptr},
      {"game/zonly.txt", ResourceObject::FlagZipEntry, "from game.zip"},
      {"game/data/a.txt", ResourceObject::FlagZipEntry, "inner a"},
      {"Game/Data/Sprites/HERO.png", ResourceObject::FlagZipEntry, "hero from data.zip"},
      {"game/win/back.txt", ResourceObject::FlagZipEntry, "backslash name"},
   };
   for (const Case& c : cases)
   {
      ResourceObject* obj = gResourceManager->locate(c.path);
      ASSERT_TRUE(obj) << c.path;
      EXPECT_EQ(obj->flags, c.flags) << c.path;
      if (c.content)
      {
         EXPECT_EQ(readThrough(c.path), c.content) << c.path;
      }
   }
   // Entries name their archive; the mod archive sits in the working folder.
   ResourceObject* zonly = gResourceManager->locate("game/zonly.txt");
   EXPECT_EQ(zonly->zipPath, nullptr);
   EXPECT_STREQ(zonly->zipName, "game.zip");
   ResourceObject* hero = gResourceManager->locate("game/data/sprites/hero.png");
   EXPECT_STREQ(hero->zipPath, "game");
   EXPECT_STREQ(hero->zipName, "data.zip");
   EXPECT_EQ(gResourceManager->fileSize("game/data/big.bin"), 10000u);
   EXPECT_STREQ(gResourceManager->folderOf("game/data/big.bin"), "game/data");
   EXPECT_TRUE(gResourceManager->locate(("game/data/" + std::string(400, 'L') + ".txt").c_str()));
   // The folder entry and the bzip2 entry of game.zip are no files.
   EXPECT_FALSE(gResourceManager->locate("game/folder"));
   EXPECT_FALSE(gResourceManager->locate("game/packed.bz"));
   EXPECT_FALSE(console.contains("Error opening zip"));

   // A file on disk wins over an entry of the same name; of two archives
   // providing one name, the one registered last (data.zip) wins.
   EXPECT_EQ(readThrough("game/a.png"), "disk-a");
   EXPECT_EQ(gResourceManager->locate("game/a.png")->flags, ResourceObject::FlagPlainFile);
   EXPECT_EQ(readThrough("game/data/sprites/hero.png"), "hero from data.zip");

   // The entries stay behind the winners in the dictionary.
   ResDictionary* dict = gResourceManager->dictionary();
   InternedString folder = gStringTable->intern("game"), name = gStringTable->intern("a.png");
   ResourceObject* first = dict->find(folder, name);
   ASSERT_TRUE(first);
   int sameName = 0;
   for (ResourceObject* o = first; o; o = o->nextEntry)
      if (o->path == folder && o->name == name)
         sameName++;
   EXPECT_EQ(sameName, 2);
}

TEST_F(ResManagerTest, ExcludedFoldersAreSkippedUntilThePreferenceChanges)
{
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   const char* hidden[] = {"game/.svn/entries", "game/CVS/Root", "game/sub/.svn/hidden.txt"};
   // locate() would find them on disk; the dictionary must not hold them.
   for (const char* path : hidden)
   {
      std::string p = path;
      size_t slash = p.rfind('/');
      EXPECT_FALSE(gResourceManager->dictionary()->find(gStringTable->intern(p.substr(0, slash).c_str()),
                                                        gStringTable->intern(p.substr(slash + 1).c_str())))
         << path;
   }
   EXPECT_STREQ(Con::readVariable("Pref::ResourceManager::excludedDirectories"), ".svn;CVS");

   Con::writeVariable("Pref::ResourceManager::excludedDirectories", "");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   for (const char* path : hidden)
   {
      std::string p = path;
      size_t slash = p.rfind('/');
      EXPECT_TRUE(gResourceManager->dictionary()->find(gStringTable->intern(p.substr(0, slash).c_str()),
                                                       gStringTable->intern(p.substr(slash + 1).c_str())))
         << path;
   }
   Con::writeVariable("Pref::ResourceManager::excludedDirectories", "CVS");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_FALSE(gResourceManager->dictionary()->find(gStringTable->intern("game/CVS"), gStringTable->intern("Root")));
   EXPECT_TRUE(gResourceManager->dictionary()->find(gStringTable->intern("game/.svn"), gStringTable->intern("entries")));
   Con::writeVariable("Pref::ResourceManager::excludedDirectories", ".svn;CVS");

   // An excluded name is no mod path.
   restest::ConsoleCapture console;
   EXPECT_TRUE(gResourceManager->setModPaths("game;CVS"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "game");
}

TEST_F(ResManagerTest, InvalidPathsAreReportedAndNeverUnloadWhatWasKnown)
{
   restest::ConsoleCapture console;
   ASSERT_TRUE(gResourceManager->setModPaths("game;nothere;;other"));
   EXPECT_TRUE(console.contains("setModPaths: invalid mod path directory name: 'nothere'"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "game;other");
   EXPECT_EQ(readThrough("other/b.txt"), "bee");

   // No usable path: nothing changes, entries loaded before still open.
   console.clear();
   EXPECT_FALSE(gResourceManager->setModPaths("nothere;alsonot"));
   EXPECT_EQ(console.count("setModPaths: invalid mod path directory name"), 2u);
   EXPECT_STREQ(gResourceManager->getModPaths(), "game;other");
   EXPECT_EQ(gResourceManager->locate("game/zonly.txt")->flags, ResourceObject::FlagZipEntry);
   EXPECT_EQ(readThrough("game/zonly.txt"), "from game.zip");
   EXPECT_EQ(readThrough("game/data/a.txt"), "inner a");

   // A later call confirms only what is still there.
   ASSERT_TRUE(gResourceManager->setModPaths("other"));
   EXPECT_FALSE(gResourceManager->dictionary()->find(gStringTable->intern("game"), gStringTable->intern("zonly.txt")));
   EXPECT_EQ(readThrough("other/b.txt"), "bee");

   // Only the first 511 characters of a list count.
   std::string longList = std::string(505, ';') + "other;game";
   ASSERT_TRUE(gResourceManager->setModPaths(longList.c_str()));
   EXPECT_STREQ(gResourceManager->getModPaths(), "other");
}

TEST_F(ResManagerTest, ArchivesNamedAfterAPathStandForItsFolder)
{
   restest::ConsoleCapture console;
   ASSERT_TRUE(gResourceManager->setModPaths("arconly;mods/pack;lost"));
   // The archive is looked for beside the path's folder, not anywhere below
   // the working folder.
   EXPECT_STREQ(gResourceManager->getModPaths(), "arconly;mods/pack");
   EXPECT_TRUE(console.contains("setModPaths: invalid mod path directory name: 'lost'"));
   EXPECT_FALSE(gResourceManager->locate("lost/lost.txt"));

   EXPECT_EQ(readThrough("arconly/only.txt"), "archive only");
   EXPECT_EQ(readThrough("MODS/Pack/inside.txt"), "packed");
   ResourceObject* inside = gResourceManager->locate("mods/pack/inside.txt");
   ASSERT_TRUE(inside);
   EXPECT_EQ(inside->flags, ResourceObject::FlagZipEntry);
   EXPECT_STREQ(inside->zipPath, "mods");
   EXPECT_STREQ(inside->zipName, "pack.zip");
   ResourceObject* archive = gResourceManager->locate("arconly.zip");
   ASSERT_TRUE(archive);
   EXPECT_EQ(archive->flags, ResourceObject::FlagPlainFile);
   EXPECT_EQ(archive->path, nullptr);

   // Two mod paths reaching one archive (found in the folder game, and named
   // after game/data) register each of its entries once.
   ASSERT_TRUE(gResourceManager->setModPaths("game;game/data"));
   EXPECT_STREQ(gResourceManager->getModPaths(), "game;game/data");
   int seen = 0;
   const char* path = nullptr;
   for (ResourceObject* o = gResourceManager->nextMatch("game/data/*", &path); o;
        o = gResourceManager->nextMatch("game/data/*", &path, o))
      seen++;
   EXPECT_EQ(seen, 5);   // the four entries of data.zip and one of game.zip
   EXPECT_EQ(readThrough("game/data/a.txt"), "inner a");
}

TEST_F(ResManagerTest, ScriptFunctions)
{
   restest::ConsoleCapture console;
   contest::call({"setModPaths", "game;nothere;other"});
   EXPECT_TRUE(console.contains("setModPaths: invalid mod path directory name: 'nothere'"));
   EXPECT_EQ(contest::call({"getModPaths"}), "game;other");
   EXPECT_EQ(contest::call({"setModPaths"}), "");   // the list is required
   EXPECT_EQ(contest::call({"getModPaths"}), "game;other");

   // purgeResources is the resource manager's purge: cached instances go.
   ResourceObject* obj = gResourceManager->acquire("game/zonly.txt", ResourceKind::Other);
   ASSERT_TRUE(obj);
   gResourceManager->releaseObject(obj);
   EXPECT_TRUE(obj->mInstance);
   contest::call({"purgeResources"});
   EXPECT_FALSE(obj->mInstance);
   NamespaceEntry* entry = Namespace::global()->lookupEntry(gStringTable->intern("purgeResources"));
   ASSERT_TRUE(entry);
   EXPECT_STREQ(entry->mUsage, "Purge resources from the resource manager.");
   EXPECT_EQ(entry->mMinArgs, 1);
   EXPECT_EQ(entry->mMaxArgs, 1);
}

TEST_F(ResManagerTest, DeflatedEntryThroughTheManager)
{
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   Stream* s = gResourceManager->openFile("game/data/big.bin");
   ASSERT_TRUE(s);
   std::string buf(4096, '\0');
   // The last read meets the end: it delivers the bytes there and fails.
   U32 sizes[] = {4096, 4096, 1808};
   for (U32 want : sizes)
   {
      U32 before = s->tell();
      EXPECT_EQ(s->readBytes(4096, buf.data()), want == 4096);
      EXPECT_EQ(s->tell() - before, want);
   }
   EXPECT_EQ(s->getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(s->readBytes(4096, buf.data()));
   gResourceManager->disposeStream(s);
}

TEST_F(ResManagerTest, LocksCachingAndPurge)
{
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   ResourceObject* a = gResourceManager->acquire("game/zonly.txt", ResourceKind::Other);
   ASSERT_TRUE(a);
   ResourceObject* b = gResourceManager->acquire("GAME/ZONLY.TXT", ResourceKind::Other);
   EXPECT_EQ(a, b);
   EXPECT_EQ(a->lockCount, 2);
   EXPECT_EQ(TextResource::sBuilt, 1);
   EXPECT_EQ(static_cast<TextResource*>(a->mInstance)->text, "from game.zip");
   EXPECT_EQ(a->mInstance->mSourceResource, a);

   gResourceManager->releaseObject(a);
   gResourceManager->purge();
   EXPECT_TRUE(a->mInstance);   // still locked
   gResourceManager->releaseObject(a);
   EXPECT_EQ(gResourceManager->firstUnlocked(), a);
   EXPECT_TRUE(a->mInstance);   // cached
   EXPECT_TRUE(gResourceManager->acquire("game/zonly.txt", ResourceKind::Other));
   EXPECT_EQ(TextResource::sBuilt, 1);
   gResourceManager->releaseObject(a);
   gResourceManager->purge();
   EXPECT_FALSE(a->mInstance);
   EXPECT_EQ(gResourceManager->locate("game/zonly.txt"), a);
   {
      Resource<TextResource> handle = gResourceManager->load("game/zonly.txt", ResourceKind::Other);
      ASSERT_TRUE(handle);
      EXPECT_EQ(TextResource::sBuilt, 2);
      EXPECT_EQ(handle->text, "from game.zip");
      Resource<TextResource> copy = handle;
      EXPECT_EQ(a->lockCount, 2);
   }
   EXPECT_EQ(a->lockCount, 0);

   // No create function, or no file: nothing is locked.
   restest::ConsoleCapture console;
   EXPECT_FALSE(gResourceManager->acquire("game/main.cs", ResourceKind::Other));
   EXPECT_TRUE(console.contains("ResourceObject::construct: NULL resource create function for 'main.cs'."));
   EXPECT_EQ(gResourceManager->locate("game/main.cs")->lockCount, 0);
   EXPECT_FALSE(gResourceManager->acquire("game/none.txt", ResourceKind::Other));

   // The newest create function of an extension wins, compared without case.
   EXPECT_EQ(gResourceManager->findCreateFunction(gStringTable->intern("tile.PNG")), createText);
   EXPECT_EQ(gResourceManager->findCreateFunction(gStringTable->intern("noextension")), nullptr);

   // Instances made in memory: without the extra lock gone at the next purge
   // (object too); with it kept.
   TextResource* loose = new TextResource;
   EXPECT_TRUE(gResourceManager->insertInstance("mem/loose.txt", loose));
   ResourceObject* looseObj = gResourceManager->locate("mem/loose.txt");
   ASSERT_TRUE(looseObj);
   EXPECT_EQ(looseObj->lockCount, 0);
   TextResource* second = new TextResource;
   EXPECT_FALSE(gResourceManager->insertInstance("mem/loose.txt", second));   // it has one
   delete second;
   TextResource* kept = new TextResource;
   EXPECT_TRUE(gResourceManager->insertInstance("mem/kept.txt", kept, true));
   gResourceManager->purge();
   EXPECT_FALSE(gResourceManager->locate("mem/loose.txt"));
   ResourceObject* keptObj = gResourceManager->locate("mem/kept.txt");
   ASSERT_TRUE(keptObj);
   EXPECT_EQ(keptObj->mInstance, kept);
   EXPECT_EQ(keptObj->lockCount, 1);

   // A created instance belongs to the caller and touches no lock.
   ResourceInstance* own = gResourceManager->createInstance("game/zonly.txt", ResourceKind::Other);
   ASSERT_TRUE(own);
   EXPECT_EQ(a->lockCount, 0);
   EXPECT_FALSE(a->mInstance);
   delete own;
}

// Each loader names the kinds it reads: over every registered extension and
// every kind, a file is built only for a loader of its own kind; any other
// loader is refused with a line naming the file, before anything of it is
// read, and its stream carries the file's budget under its name.
TEST_F(ResManagerTest, ALoaderReadsOnlyTheKindsItNames)
{
   gResourceManager->addCreateFunction(".shp", createText, ResourceKind::Shape);
   gResourceManager->addCreateFunction(".snd", createText, ResourceKind::Sound);
   const ResourceKind kinds[] = {ResourceKind::Bitmap, ResourceKind::Font,  ResourceKind::OldFont,
                                 ResourceKind::Sound,  ResourceKind::Chunk, ResourceKind::Shape,
                                 ResourceKind::Other};
   U32 extensions = 0;
   gResourceManager->forEachCreateFunction([&](const char* extension, ResourceKind kind) {
      extensions++;
      const std::string path = std::string("game/kind") + extension;
      testutil::writeFile(path, "bytes");
      for (ResourceKind loader : kinds)
      {
         SCOPED_TRACE(path + " for " + ResourceManager::kindName(loader));
         const int built = TextResource::sBuilt;
         restest::ConsoleCapture console;
         ResourceObject* obj = gResourceManager->acquire(path.c_str(), loader);
         ResourceInstance* own = gResourceManager->createInstance(path.c_str(), loader);
         if (loader == kind)
         {
            ASSERT_TRUE(obj);
            ASSERT_TRUE(own);
            EXPECT_EQ(TextResource::sBuilt, built + 2);
            delete own;
            gResourceManager->releaseObject(obj);
         }
         else
         {
            EXPECT_FALSE(obj);
            EXPECT_FALSE(own);
            EXPECT_EQ(TextResource::sBuilt, built);
            EXPECT_TRUE(console.contains("ResourceManager - '" + path + "' holds " +
                                         ResourceManager::kindName(kind) + "; this loader reads none."))
               << console.all();
         }
      }
      Stream* stream = gResourceManager->openFile(path.c_str());
      ASSERT_TRUE(stream);
      EXPECT_EQ(std::string(stream->budget().name()), path);
      gResourceManager->disposeStream(stream);
      gResourceManager->forget(path.c_str());
      std::remove(path.c_str());
   });
   EXPECT_EQ(extensions, 4u);
}

TEST_F(ResManagerTest, WritingCreatesFoldersAndRegistersTheFile)
{
   // The suite's folder is shared: what this test writes goes again after it.
   struct Cleanup
   {
      ~Cleanup()
      {
         std::filesystem::remove("game/zonly.txt");
         std::filesystem::remove_all("save");
      }
   } cleanup;
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   {
      FileStream out;
      ASSERT_TRUE(gResourceManager->openForWriting(out, "save/deep/game.txt"));
      out.writeTextLine("saved");
   }
   EXPECT_EQ(testutil::readFile("save/deep/game.txt"), "saved\r\n");
   std::remove("save/deep/game.txt");
   ResourceObject* obj = gResourceManager->locate("save/deep/game.txt");
   ASSERT_TRUE(obj);   // known without the disk
   EXPECT_EQ(obj->flags, ResourceObject::FlagPlainFile);

   FileStream nope;
   EXPECT_FALSE(gResourceManager->openForWriting(nope, "game.txt"));
   EXPECT_FALSE(gResourceManager->openForWriting(nope, nullptr));

   // Writing over an archived name puts the new file first.
   {
      FileStream out;
      ASSERT_TRUE(gResourceManager->openForWriting(out, "game/zonly.txt"));
      out.writeTextLine("written");
   }
   EXPECT_EQ(readThrough("game/zonly.txt"), "written\r\n");

   // Rewriting a file whose loaded form is cached: the next load reads the
   // new contents.
   for (const char* text : {"first", "second"})
   {
      {
         FileStream out;
         ASSERT_TRUE(gResourceManager->openForWriting(out, "save/cached.txt"));
         out.writeTextLine(text);
      }
      Resource<TextResource> loaded = gResourceManager->load("save/cached.txt", ResourceKind::Other);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->text, std::string(text) + "\r\n");
   }

   // Safe writing: the old file stays until the new one is complete.
   testutil::writeFile("save/keep.txt", "old");
   {
      FileStream out;
      ASSERT_TRUE(gResourceManager->openForSafeWriting(out, "save/keep.txt"));
      out.writeTextLine("partial");
      EXPECT_EQ(testutil::readFile("save/keep.txt"), "old");
      EXPECT_FALSE(gResourceManager->finishSafeWriting(out, "save/keep.txt", false));
   }
   EXPECT_EQ(testutil::readFile("save/keep.txt"), "old");
   EXPECT_FALSE(std::filesystem::exists("save/keep.txt.tmp"));
   {
      FileStream out;
      ASSERT_TRUE(gResourceManager->openForSafeWriting(out, "save/keep.txt"));
      out.writeTextLine("complete");
      EXPECT_TRUE(gResourceManager->finishSafeWriting(out, "save/keep.txt", true));
   }
   EXPECT_EQ(testutil::readFile("save/keep.txt"), "complete\r\n");
   EXPECT_FALSE(std::filesystem::exists("save/keep.txt.tmp"));
   EXPECT_EQ(gResourceManager->fileSize("save/keep.txt"), 10u);

   struct Name
   {
      const char* path;
      bool writeable;
   } names[] = {{"/abs.txt", false}, {"c:/x.txt", false}, {"save/x.txt", true}, {"x.txt", true}};
   for (const Name& n : names)
      EXPECT_EQ(ResourceManager::isWriteableFileName(n.path), n.writeable) << n.path;
}

TEST_F(ResManagerTest, FileCrcs)
{
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   U32 mainCrc = 0, bigCrc = 0;
   ASSERT_EQ(std::sscanf(testutil::readFile("crcs.txt").c_str(), "%u %u", &mainCrc, &bigCrc), 2);

   U32 crc = 0;
   EXPECT_TRUE(gResourceManager->computeFileCrc("game/main.cs", &crc));
   EXPECT_EQ(crc, mainCrc);
   EXPECT_TRUE(gResourceManager->computeFileCrc("game/data/big.bin", &crc));
   EXPECT_EQ(crc, bigCrc);

   // With the frame block nearly used up the data goes to the heap.
   {
      FrameMark mark;
      FrameAllocator::alloc(FrameAllocator::remaining() - 100);
      U32 filled = FrameAllocator::getWaterMark();
      crc = 0;
      EXPECT_TRUE(gResourceManager->computeFileCrc("game/data/big.bin", &crc));
      EXPECT_EQ(crc, bigCrc);
      EXPECT_EQ(FrameAllocator::getWaterMark(), filled);
   }

   // Locked resources and unknown files give no CRC.
   ASSERT_TRUE(gResourceManager->acquire("game/zonly.txt", ResourceKind::Other));
   EXPECT_FALSE(gResourceManager->computeFileCrc("game/zonly.txt", &crc));
   EXPECT_FALSE(gResourceManager->computeFileCrc("game/none.bin", &crc));
}

TEST_F(ResManagerTest, DamagedEntriesAreNeverLoaded)
{
   restest::ConsoleCapture console;
   ASSERT_TRUE(gResourceManager->setModPaths("broken"));
   EXPECT_EQ(readThrough("broken/bad.txt"), "<error>");
   EXPECT_FALSE(gResourceManager->acquire("broken/bad.txt", ResourceKind::Other));
   EXPECT_TRUE(console.contains("'bad.txt' is damaged"));
   U32 crc;
   EXPECT_FALSE(gResourceManager->computeFileCrc("broken/bad.txt", &crc));
}

TEST_F(ResManagerTest, SearchesMissingFilesAndTheSearchPosition)
{
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   std::vector<std::string> found;
   const char* path = nullptr;
   for (ResourceObject* o = gResourceManager->nextMatch("*/sprites/HERO.PNG", &path); o;
        o = gResourceManager->nextMatch("*/sprites/HERO.PNG", &path, o))
      found.push_back(path);
   EXPECT_EQ(found.size(), 2u);   // from both archives
   found.clear();
   for (ResourceObject* o = gResourceManager->nextMatchMulti("game/*.cs\tgame/*.PNG", &path); o;
        o = gResourceManager->nextMatchMulti("game/*.cs\tgame/*.PNG", &path, o))
      found.push_back(path);
   EXPECT_EQ(found.size(), 6u);   // main.cs, a.png twice, tile.png, hero.png twice

   FindMatch match("GAME/DATA/*", 100);
   gResourceManager->collectMatches(match);
   EXPECT_EQ(match.numMatches(), 5u);   // the four entries of data.zip and one of game.zip

   // Missing files are noted only while tracking.
   gResourceManager->locate("game/missing1.txt");
   gResourceManager->trackMissingFiles(true);
   gResourceManager->locate("game/missing2.txt");
   gResourceManager->locate("game/missing3.txt");
   Vector<char*> list;
   list.push_back(V_STRDUP("game/missing3.txt"));
   EXPECT_TRUE(gResourceManager->takeMissingFiles(list));
   ASSERT_EQ(list.size(), 2u);
   EXPECT_STREQ(list[1], "game/missing2.txt");
   EXPECT_FALSE(gResourceManager->takeMissingFiles(list));
   for (char* s : list)
      V_FREE(s);
   gResourceManager->trackMissingFiles(false);

   // The search position moves back when its object goes away.
   ResourceObject* zonly = gResourceManager->locate("game/zonly.txt");
   gResourceManager->setSearchPosition(zonly);
   ASSERT_TRUE(gResourceManager->setModPaths("other"));
   EXPECT_FALSE(gResourceManager->dictionary()->find(gStringTable->intern("game"), gStringTable->intern("zonly.txt")));
   EXPECT_NE(gResourceManager->getSearchPosition(), zonly);
}

TEST(ResDictionary, GrowsAndKeepsTheOrderOfABucket)
{
   ResDictionary dict;
   EXPECT_EQ(dict.bucketCount(), 1023u);
   InternedString folder = gStringTable->intern("dict/test");
   InternedString same = gStringTable->intern("same.txt");

   // Priority insertion: plain files first, then zip entries, the newest
   // entry first among them.
   ResourceObject firstZip, plain, secondZip;
   firstZip.flags = ResourceObject::FlagZipEntry;
   plain.flags = ResourceObject::FlagPlainFile;
   secondZip.flags = ResourceObject::FlagZipEntry;
   dict.insert(&firstZip, folder, same);
   dict.pushBehind(&firstZip, ResourceObject::FlagPlainFile);
   dict.insert(&plain, folder, same);
   dict.pushBehind(&plain, ResourceObject::FlagPlainFile);
   dict.insert(&secondZip, folder, same);
   dict.pushBehind(&secondZip, ResourceObject::FlagPlainFile);
   auto order = [&]()
   {
      std::vector<ResourceObject*> seen;
      for (ResourceObject* o = dict.find(folder, same); o; o = o->nextEntry)
         if (o->path == folder && o->name == same)
            seen.push_back(o);
      return seen;
   };
   std::vector<ResourceObject*> expected = {&plain, &secondZip, &firstZip};
   EXPECT_EQ(order(), expected);

   // Past one object per bucket the table grows to 2 x buckets - 1, and the
   // objects of a bucket keep their order.
   std::vector<std::unique_ptr<ResourceObject>> more;
   for (int i = 0; dict.count() < 1023; i++)
   {
      more.push_back(std::make_unique<ResourceObject>());
      dict.insert(more.back().get(), folder, gStringTable->intern(("f" + std::to_string(i)).c_str()));
   }
   EXPECT_EQ(dict.bucketCount(), 1023u);
   more.push_back(std::make_unique<ResourceObject>());
   dict.insert(more.back().get(), folder, gStringTable->intern("one.more"));
   EXPECT_EQ(dict.bucketCount(), 2045u);
   EXPECT_EQ(order(), expected);
   for (size_t i = 0; i < more.size(); i++)
      EXPECT_EQ(dict.find(folder, more[i]->name), more[i].get());
   dict.remove(&plain);
   EXPECT_EQ(dict.find(folder, same), &secondZip);
}

TEST_F(ResManagerTest, APathThatBeginsWithASlashIsAPathOfTheGame)
{
   // One meaning for every resource path: a leading '/' is the game's own
   // folder, as the folder listings read it; a full path inside the game's
   // folder is the same file; nothing is read at the file-system root.
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   const std::string inside = std::filesystem::current_path().string() + "/game/a.png";
   struct Case
   {
      std::string path;
      const char* contents;
      bool plainFile;
   };
   const Case cases[] = {
      {"game/a.png", "disk-a", true},
      {"/game/a.png", "disk-a", true},
      {"//game/a.png", "disk-a", true},
      {inside, "disk-a", true},
      {"/game/data/sprites/hero.png", "hero from data.zip", false},
      {"/etc/hostname", "<none>", false},
      {"/proc/self/status", "<none>", false},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(readThrough(c.path.c_str()), c.contents) << c.path;
      const bool there = std::string(c.contents) != "<none>";
      EXPECT_EQ(gResourceManager->locate(c.path.c_str()) != nullptr, there) << c.path;
      // The script functions that name files reach the same door.
      EXPECT_EQ(contest::call({"isFile", c.path}), there ? "1" : "0") << c.path;
      EXPECT_EQ(contest::call({"fileSize", c.path}) != "-1", c.plainFile) << c.path;
   }
   // Every spelling names one object.
   EXPECT_EQ(gResourceManager->locate("/game/a.png"), gResourceManager->locate("game/a.png"));
   EXPECT_EQ(gResourceManager->locate(inside.c_str()), gResourceManager->locate("game/a.png"));

   // A script named from the game's folder runs.
   testutil::writeFile("game/slash.cs", "$slashRan = 7;");
   EXPECT_EQ(contest::call({"exec", "/game/slash.cs"}), "1");
   EXPECT_EQ(std::string(Con::readVariable("$slashRan")), "7");
   // The folder is shared by the suite's tests, which count its scripts.
   std::filesystem::remove("game/slash.cs");
}

namespace
{
   // A resource that costs what its text asks: "huge" asks more than any
   // file may cost.
   int gCostlyReads = 0;
   ResourceInstance* createCostly(Stream& stream)
   {
      gCostlyReads++;
      std::string text(stream.length(), '\0');
      stream.readBytes(U32(text.size()), text.data());
      if (text.rfind("huge", 0) == 0 && !stream.budget().allocate(U64(1) << 40, "its huge part"))
         return nullptr;
      TextResource* r = new TextResource;
      r->text = text;
      return r;
   }
}

// A file its reader found past its budget is refused at once afterwards,
// unread, while it stays as it was; an honest file copied over it (a size or
// time of its own) is read, as is one the engine registers again.
TEST_F(ResManagerTest, ARefusalHoldsForTheFileAsItWas)
{
   gResourceManager->addCreateFunction(".cost", createCostly, ResourceKind::Other);
   testutil::writeFile("game/x.cost", "huge");
   testutil::writeFile("game/good.cost", "a good file");
   testutil::writeFile("game/other.cost", "huge too");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   gCostlyReads = 0;
   {
      restest::ConsoleCapture console;
      EXPECT_FALSE(gResourceManager->createInstance("game/x.cost", ResourceKind::Other));
      EXPECT_TRUE(console.contains("FileBudget - 'game/x.cost' is refused: its huge part")) << console.all();
   }
   EXPECT_FALSE(gResourceManager->createInstance("game/x.cost", ResourceKind::Other));
   EXPECT_EQ(gCostlyReads, 1);

   // pathCopy over it, as a game would: the copy is read.
   EXPECT_STREQ(Con::evalString("return pathCopy(\"game/good.cost\", \"game/x.cost\", false);"), "1");
   ResourceInstance* copied = gResourceManager->createInstance("game/x.cost", ResourceKind::Other);
   ASSERT_TRUE(copied);
   EXPECT_EQ(static_cast<TextResource*>(copied)->text, "a good file");
   delete copied;

   // A copy of another refused file over it (another size) is read, and
   // refused, once more.
   gCostlyReads = 0;
   EXPECT_STREQ(Con::evalString("return pathCopy(\"game/other.cost\", \"game/x.cost\", false);"), "1");
   EXPECT_FALSE(gResourceManager->createInstance("game/x.cost", ResourceKind::Other));
   EXPECT_FALSE(gResourceManager->createInstance("game/x.cost", ResourceKind::Other));
   EXPECT_EQ(gCostlyReads, 1);
}
