/*
 * Checks saving object trees to chunk files and loading them back, through the console functions
 * saveChunkFile and loadChunkFile. Helpers in the fixture build file heads and chunk headers byte
 * by byte, so saved files can be compared exactly and damaged or newer files can be fed to the
 * loader. A loaded tree is reached by the id of its root, which sits in Sim::chunkFileGroup().
 * Loading creates chunks by their four-character codes, so the code mappings must be set up first.
 */
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/chunkFile.h"
#include "core/crc.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "testUtil.h"
#include "unit/console/simTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
   // Gives each test a running sim, a temporary folder, a resource manager and the chunk mappings,
   // in that order. Relative paths in the tests refer to the temporary folder.
   class ChunkFileTest : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         simtest::SimFixture::SetUp();
         mDir = new testutil::ScopedTempDir;
         ResourceManager::create();
         SimChunk::initChunkMappings();
      }
      void TearDown() override
      {
         // The sim objects go first, then the resource manager, and the folder last, so nothing
         // that may refer to its files outlives it.
         simtest::SimFixture::TearDown();
         ResourceManager::destroy();
         delete mDir;
      }

      // Makes a chunk and puts it under parent, or leaves it as a root when parent is null. Pass
      // text only when T is TextChunk, since the cast is not checked.
      template <class T>
      T* chunk(SimGroup* parent, const char* text = nullptr)
      {
         T* c = simtest::make<T>();
         // Casting up to SimChunk and then down lets this line compile for every chunk type,
         // including SimChunk itself.
         if (text)
            static_cast<TextChunk*>(static_cast<SimChunk*>(c))->mText = gStringTable->intern(text);
         if (parent)
            parent->addObject(c);
         return c;
      }

      // Returns the id of the loaded root, or 0 when the load was refused. std::stoi throws if the
      // console call returns text that is not a number.
      S32 load(const char* path)
      {
         return std::stoi(contest::call({"loadChunkFile", path}));
      }

      // A chunk header as the writer makes it.
      static std::string header(U32 version, U32 dataSize, const char* code, U32 children, U32 crc)
      {
         U8 bits[64] = {};
         BitStream s(bits, sizeof(bits));
         ChunkFile::writeVarInt(s, version);
         ChunkFile::writeVarInt(s, dataSize);
         s.writePString(code, 4);
         ChunkFile::writeVarInt(s, children);
         s.writeU32(crc);
         // The length byte counts whole bytes, as tell() rounds a partly used byte up: 44 bits
         // give 6.
         return std::string(1, char(s.tell())) + std::string(reinterpret_cast<char*>(bits), s.tell());
      }
      // The magic is followed by the version as four raw bytes. Version 2 is the one the loader
      // accepts; the tests for refused files pass 1 and 3.
      static std::string fileHead(U32 version = 2)
      {
         std::string h = "VCHK";
         h.append(reinterpret_cast<const char*>(&version), 4);
         return h;
      }

      testutil::ScopedTempDir* mDir = nullptr;
   };
}

TEST_F(ChunkFileTest, VarIntWidths)
{
   // Leading flags choose the size: one set flag alone means 0, and otherwise 4, 8, 16 or 24 bits
   // follow 2, 3, 4 or 5 flags. So 16 costs 3 + 8 = 11 bits. Larger values take five clear flags
   // and 31 bits, 36 in all. The cases sit on both sides of each border.
   struct Case
   {
      U32 value;
      S32 bits;
   } cases[] = {{0, 1}, {1, 6}, {15, 6}, {16, 11}, {255, 11}, {256, 20}, {300, 20},
                {65535, 20}, {65536, 29}, {16777215, 29}, {16777216, 36}, {0x7FFFFFFF, 36}};
   for (const Case& c : cases)
   {
      U8 buf[8] = {};
      BitStream s(buf, sizeof(buf));
      ChunkFile::writeVarInt(s, c.value);
      EXPECT_EQ(s.getBitPosition(), c.bits) << c.value;
      s.seek(0);
      EXPECT_EQ(ChunkFile::readVarInt(s), c.value);
   }
   // 300: three clear flags, a set one, then 300 in 16 bits.
   U8 buf[8] = {};
   BitStream s(buf, sizeof(buf));
   ChunkFile::writeVarInt(s, 300);
   s.seek(0);
   EXPECT_FALSE(s.unpackBool());
   EXPECT_FALSE(s.unpackBool());
   EXPECT_FALSE(s.unpackBool());
   EXPECT_TRUE(s.unpackBool());
   EXPECT_EQ(s.unpackUInt(16), 300u);
}

TEST_F(ChunkFileTest, TreesRoundTrip)
{
   contest::CapturedOutput out;
   SimChunk* root = chunk<SimChunk>(nullptr);
   chunk<TextChunk>(root, "first text");
   SimChunk* middle = chunk<SimChunk>(root);
   chunk<TextChunk>(middle, "nested");
   chunk<TextChunk>(middle, "");
   // This text is longer than the 255 characters of a bit stream string, so it comes back whole
   // only if the current TEXT version stores text in another way.
   chunk<TextChunk>(root, std::string(3000, 'x').c_str());
   EXPECT_EQ(contest::call({"saveChunkFile", simtest::idOf(root), "save/tree.chunk"}), "1");
   // No temporary file may stay behind once the save has succeeded.
   EXPECT_FALSE(std::filesystem::exists("save/tree.chunk.tmp"));

   S32 id = load("save/tree.chunk");
   ASSERT_NE(id, 0);
   SimChunk* back = dynamic_cast<SimChunk*>(Sim::findObject(SimId(id)));
   ASSERT_TRUE(back);
   // The saved tree is still alive, so the load must build new objects and not return the old
   // ones.
   EXPECT_NE(back, root);
   EXPECT_EQ(back->getGroup(), Sim::chunkFileGroup());

   // Same codes, versions, texts and member order.
   std::function<void(SimChunk*, SimChunk*)> same = [&](SimChunk* a, SimChunk* b)
   {
      EXPECT_STREQ(a->getClassName(), b->getClassName());
      EXPECT_EQ(a->fourCC(), b->fourCC());
      EXPECT_EQ(a->chunkVersion(), b->chunkVersion());
      if (TextChunk* ta = dynamic_cast<TextChunk*>(a))
      {
         EXPECT_STREQ(ta->mText, static_cast<TextChunk*>(b)->mText);
      }
      // This ASSERT leaves only the current call of the lambda, but that is enough to keep the
      // loop from indexing past the shorter group.
      ASSERT_EQ(a->size(), b->size());
      for (U32 i = 0; i < a->size(); i++)
         same(static_cast<SimChunk*>(a->at(i)), static_cast<SimChunk*>(b->at(i)));
   };
   same(root, back);
   EXPECT_STREQ(back->fourCCName(), "SCHK");
   EXPECT_STREQ(static_cast<SimChunk*>(back->at(0))->fourCCName(), "TEXT");

   // A second load while cached gives the same root without reading again.
   std::remove("save/tree.chunk");
   EXPECT_EQ(load("save/tree.chunk"), id);
   // Once the root is gone the cached file answers 0.
   back->dispose();
   EXPECT_EQ(load("save/tree.chunk"), 0);
}

TEST_F(ChunkFileTest, ForeignMembersBecomeEmptyChunks)
{
   contest::CapturedOutput out;
   SimChunk* root = chunk<SimChunk>(nullptr);
   SimObject* plain = simtest::make<SimObject>();
   root->addObject(plain);
   chunk<TextChunk>(root, "after");
   EXPECT_EQ(contest::call({"saveChunkFile", simtest::idOf(root), "save/mixed.chunk"}), "1");
   // A member that is not a chunk brings a message, yet the save goes on and reports success.
   EXPECT_TRUE(out.saw("ChunkFile::saveInner - got unexpected class 'SimObject' as child of object " +
                       simtest::idOf(root) + "!"));

   // The empty chunk's header: 1, 1, the empty string (flag 0, 8-bit 0), 1,
   // and a 32-bit CRC of 0: 44 bits in 6 bytes.
   std::string bytes = testutil::readFile("save/mixed.chunk");
   std::string rootPart = fileHead() + header(1, 0, "SCHK", 2, crc32Buffer("", 0, kCrc32Start));
   ASSERT_GT(bytes.size(), rootPart.size() + 7);
   EXPECT_EQ(bytes.substr(0, rootPart.size()), rootPart);
   // Seven bytes: the length byte and the 6 header bytes it announces.
   EXPECT_EQ(bytes.substr(rootPart.size(), 7), header(0, 0, "", 0, 0));
   EXPECT_EQ(U8(bytes[rootPart.size()]), 6);

   S32 id = load("save/mixed.chunk");
   SimChunk* back = dynamic_cast<SimChunk*>(Sim::findObject(SimId(id)));
   ASSERT_TRUE(back);
   ASSERT_EQ(back->size(), 2u);
   // The empty chunk keeps the foreign member's place, so the text chunk is still the second
   // child.
   EXPECT_TRUE(dynamic_cast<UnknownChunk*>(back->at(0)));
   EXPECT_EQ(static_cast<UnknownChunk*>(back->at(0))->mDataSize, 0u);
   EXPECT_STREQ(static_cast<TextChunk*>(back->at(1))->mText, "after");
}

TEST_F(ChunkFileTest, NewerAndUnknownChunksAreKeptAndWrittenBack)
{
   contest::CapturedOutput out;
   // A TEXT chunk of version 3 and a chunk of an unknown code.
   std::string textData = "future text data";
   std::string other = "ABCDEFG";
   // The child headers give 0 as CRC instead of that of their data, and both chunks are still
   // loaded with their bytes intact.
   std::string file = fileHead() + header(1, 0, "SCHK", 2, crc32Buffer("", 0, kCrc32Start)) +
                      header(3, U32(textData.size()), "TEXT", 0, 0) + textData +
                      header(1, U32(other.size()), "QWRZ", 0, 0) + other;
   testutil::writeFile("in/future.chunk", file);

   S32 id = load("in/future.chunk");
   SimChunk* root = dynamic_cast<SimChunk*>(Sim::findObject(SimId(id)));
   ASSERT_TRUE(root);
   ASSERT_EQ(root->size(), 2u);
   EXPECT_TRUE(out.saw("ChunkFile::loadInner - found a 'TEXT' chunk with version 3; highest supported version is "
                       "2. Treating as unknown chunk..."));
   // The message prints the code with its bytes reversed: the file holds "QWRZ".
   EXPECT_TRUE(out.saw("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'ZRWQ'"));
   UnknownChunk* future = dynamic_cast<UnknownChunk*>(root->at(0));
   UnknownChunk* unknown = dynamic_cast<UnknownChunk*>(root->at(1));
   ASSERT_TRUE(future && unknown);
   EXPECT_EQ(std::string(reinterpret_cast<char*>(future->mData), future->mDataSize), textData);
   EXPECT_EQ(std::string(reinterpret_cast<char*>(unknown->mData), unknown->mDataSize), other);

   // Saved again, both keep their data under the plain chunk's code.
   EXPECT_EQ(contest::call({"saveChunkFile", std::to_string(id), "out/again.chunk"}), "1");
   // The data survives, but the identity does not: both chunks are written as version 1 under
   // "SCHK", so a later load can no longer tell that one of them was a TEXT chunk. The CRCs are
   // now computed from the data.
   std::string expected = fileHead() + header(1, 0, "SCHK", 2, crc32Buffer("", 0, kCrc32Start)) +
                          header(1, U32(textData.size()), "SCHK", 0,
                                 crc32Buffer(textData.data(), U32(textData.size()), kCrc32Start)) +
                          textData +
                          header(1, U32(other.size()), "SCHK", 0, crc32Buffer(other.data(), U32(other.size()), kCrc32Start)) +
                          other;
   EXPECT_EQ(testutil::readFile("out/again.chunk"), expected);
}

TEST_F(ChunkFileTest, BadFilesAreRefusedWithoutObjects)
{
   std::string root = header(1, 0, "SCHK", 0, 0);
   // Each of the 600 headers claims one child, so every header sits one level deeper than the last
   // and the 512-level limit is passed before the bytes run out.
   std::string deep;
   for (int i = 0; i < 600; i++)
      deep += header(1, 0, "SCHK", 1, 0);
   // Each file breaks one rule and names the message it must cause. The bad magic, for example, is
   // followed by a valid version, so nothing else can be the reason. A null message marks the one
   // file that must load.
   struct Case
   {
      const char* name;
      std::string bytes;
      const char* message;
   } cases[] = {
      {"magic.chunk", "XCHK" + fileHead().substr(4) + root, "ChunkFile::load - unexpected header value!"},
      {"past.chunk", fileHead(1) + root, "ChunkFile::load - encountered file header version from the past!"},
      {"future.chunk", fileHead(3) + root, "ChunkFile::load - encountered file header version from the future!"},
      {"short.chunk", "VCH", "ChunkFile::load - unexpected header value!"},
      {"noheader.chunk", fileHead() + root.substr(0, 3), "ChunkFile::load - the file ends inside a chunk header."},
      {"huge.chunk", fileHead() + header(1, 100000000, "TEXT", 0, 0) + "tiny",
       "ChunkFile::load - a chunk claims 100000000 data bytes; only 4 are left."},
      {"children.chunk", fileHead() + header(1, 0, "SCHK", 5, 0) + root,
       "ChunkFile::load - the file ends inside a chunk header."},
      {"deep.chunk", fileHead() + deep, "ChunkFile::load - chunks nested deeper than 512 levels."},
      {"badtext.chunk", fileHead() + header(2, 4, "TEXT", 0, 0) + std::string("\xFF\xFF\xFF\x7F", 4), nullptr},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      testutil::writeFile(c.name, c.bytes);
      // Taken anew for each file, because the case that loads leaves its root in the group.
      U32 before = Sim::chunkFileGroup()->size();
      if (!c.message)
      {
         // A text length past its data: the chunk loads with an empty text.
         S32 id = load(c.name);
         TextChunk* t = dynamic_cast<TextChunk*>(Sim::findObject(SimId(id)));
         ASSERT_TRUE(t) << c.name;
         EXPECT_STREQ(t->mText, "");
         continue;
      }
      EXPECT_EQ(load(c.name), 0) << c.name;
      EXPECT_TRUE(out.saw(c.message)) << c.name;
      // The console function adds its own message to the one from the loader, so a refusal gives
      // two.
      EXPECT_TRUE(out.saw(std::string("loadChunkFile - failed to open '") + c.name + "'")) << c.name;
      // An unchanged size shows that chunks built before the error was found are not left in the
      // group.
      EXPECT_EQ(Sim::chunkFileGroup()->size(), before) << c.name;
   }
}

TEST_F(ChunkFileTest, SavingRefusals)
{
   contest::CapturedOutput out;
   // The name does find an object, but one that is not a chunk, and this is reported in the same
   // way as a missing root.
   SimObject* plain = simtest::make<SimObject>("notAChunk");
   (void)plain;
   EXPECT_EQ(contest::call({"saveChunkFile", "notAChunk", "save/x.chunk"}), "0");
   EXPECT_TRUE(out.saw("writeChunkFile - Unable to locate root chunk 'notAChunk'"));

   SimChunk* root = chunk<SimChunk>(nullptr);
   // The first path climbs out of the working folder, the second is absolute and the third has no
   // folder in it. All three end in the same failure message.
   const char* unsafe[] = {"../escape.chunk", "/tmp/abs.chunk", "top.chunk"};
   for (const char* path : unsafe)
   {
      EXPECT_EQ(contest::call({"saveChunkFile", simtest::idOf(root), path}), "0");
      EXPECT_TRUE(out.saw("writeChunkFile - Failed to save '" + simtest::idOf(root) + "' to '" + path + "'"));
   }
   EXPECT_FALSE(std::filesystem::exists("../escape.chunk"));
   // A file directly in the working folder cannot be opened for writing.
   EXPECT_TRUE(out.saw("ChunkFile::save - cannot open 'top.chunk' for write."));
   EXPECT_FALSE(std::filesystem::exists("top.chunk"));

   // The mapping lines name every chunk class.
   contest::CapturedOutput mapping;
   // SetUp has already done this before the capture began, so it is repeated here to see its
   // lines.
   SimChunk::initChunkMappings();
   EXPECT_TRUE(mapping.saw("Initializing chunk mappings..."));
   EXPECT_TRUE(mapping.saw("   o 'SCHK' maps to SimChunk"));
   EXPECT_TRUE(mapping.saw("   o 'TEXT' maps to TextChunk"));
}

TEST_F(ChunkFileTest, VersionOneTextIsABitStreamString)
{
   // A version 1 TEXT chunk holds its text in the bit stream's string form.
   U8 bits[64] = {};
   BitStream s(bits, sizeof(bits));
   s.writePString("Old Style Text");
   std::string data(reinterpret_cast<char*>(bits), s.tell());
   // The version in the header decides how the data is read: 1 selects the old string form, which
   // the loader must still understand although TEXT chunks are now at version 2.
   testutil::writeFile("in/old.chunk", fileHead() + header(1, U32(data.size()), "TEXT", 0, 0) + data);

   S32 id = load("in/old.chunk");
   TextChunk* text = dynamic_cast<TextChunk*>(Sim::findObject(SimId(id)));
   ASSERT_TRUE(text);
   EXPECT_STREQ(text->mText, "Old Style Text");
   // The text is the script field textData.
   EXPECT_EQ(contest::call({"eval", "return " + std::to_string(id) + ".textData;"}), "Old Style Text");
}
