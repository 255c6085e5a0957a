#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resizeStream.h"
#include "core/fileio.h"
#include "core/stringTable.h"
#include "core/zipAggregate.h"
#include "core/zipSubStream.h"
#include "resourceFixture.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
   // data.zip: a folder entry, stored, deflated, empty, backslash-named,
   // commented, long-named and bzip2 (unsupported) entries; big.raw holds the
   // deflated entry's bytes. Damaged and refused variants beside it.
   const char* kZipFixture = R"PY(
import zipfile, struct

data = bytes(((i * 7) ^ (i >> 5)) % 251 for i in range(10000))
open('big.raw', 'wb').write(data)

def info(name, method=zipfile.ZIP_STORED, comment=b''):
    i = zipfile.ZipInfo(name)
    i.compress_type = method
    i.comment = comment
    return i

with zipfile.ZipFile('data.zip', 'w') as z:
    z.writestr(info('images/'), b'')
    z.writestr(info('images/tile.png'), b'PNGDATA')
    z.writestr(info('big.bin', zipfile.ZIP_DEFLATED), data)
    z.writestr(info('sub\\back.txt'), b'backslash')
    z.writestr(info('packed.bz', zipfile.ZIP_BZIP2), b'x' * 100)
    z.writestr(info('commented.txt', comment=b'a comment on the entry'), b'hello')
    z.writestr(info('empty.txt'), b'')
    z.writestr(info('L' * 300 + '.txt', zipfile.ZIP_DEFLATED), b'long name')

raw = bytearray(open('data.zip', 'rb').read())
zf = zipfile.ZipFile('data.zip')
big = zf.getinfo('big.bin')
tile = zf.getinfo('images/tile.png')
end = len(raw) - 22

def save(name, b):
    open(name, 'wb').write(bytes(b))

# An archive comment: the end record is no longer the last 22 bytes.
with zipfile.ZipFile('comment.zip', 'w') as z:
    z.comment = b'archive comment'
    z.writestr('a.txt', b'a')

# Multi-disk: this disk number differs from the directory's disk.
b = bytearray(raw); struct.pack_into('<H', b, end + 4, 1); save('multidisk.zip', b)
# Entries on this disk differ from the total.
b = bytearray(raw); struct.pack_into('<H', b, end + 8, 3); save('split.zip', b)
# Directory offset past the end.
b = bytearray(raw); struct.pack_into('<I', b, end + 16, len(raw) + 100); save('baddir.zip', b)
# A central header with a wrong signature.
cd = struct.unpack_from('<I', raw, end + 16)[0]
b = bytearray(raw); b[cd] ^= 0xFF; save('badheader.zip', b)
save('truncated.zip', raw[:end - 10])
save('notzip.zip', b'just some text, not an archive at all')

# Damaged data: a byte of the deflated data flipped.
def data_start(i):
    n, m = struct.unpack_from('<HH', raw, i.header_offset + 26)
    return i.header_offset + 30 + n + m
b = bytearray(raw); b[data_start(big) + 2000] ^= 0x55; save('flipped.zip', b)

# Good data, wrong CRC in the directory (deflated and stored entries).
def central_offset(name):
    pos = cd
    while True:
        n, m, k = struct.unpack_from('<HHH', raw, pos + 28)
        if raw[pos + 46:pos + 46 + n].decode('cp437') == name:
            return pos
        pos += 46 + n + m + k
b = bytearray(raw)
struct.pack_into('<I', b, central_offset('big.bin') + 16, big.CRC ^ 1)
struct.pack_into('<I', b, central_offset('images/tile.png') + 16, tile.CRC ^ 1)
save('badcrc.zip', b)

# A deflated entry claiming 4 GB, more than its bytes can inflate to.
b = bytearray(raw)
struct.pack_into('<I', b, central_offset('big.bin') + 24, 0xFFFFFFFF)
save('bomb.zip', b)

# Names that would leave the archive's folder, beside names that only look
# alike.
with zipfile.ZipFile('slip.zip', 'w') as z:
    for n in ['../escape.txt', 'a/../../up.txt', 'x\\..\\y.txt', 'ok/..hidden/f.txt', 'dots..txt']:
        z.writestr(n, b'data')

# The deflated data cut short (sizes kept).
b = bytearray(raw); s = data_start(big)
b[s + big.compress_size // 2: s + big.compress_size] = bytes(big.compress_size - big.compress_size // 2)
save('zeroed.zip', b)

# Three megabytes of text-like data in many deflate blocks, deflated and
# stored, with its bytes beside them.
import random
words = [bytes(random.Random(w).choices(b'abcdefghijklmnopqrstuvwxyz', k=1 + w % 9)) for w in range(4000)]
r = random.Random(5)
mixed = b' '.join(r.choice(words) for _ in range(600000))[:3 << 20]
open('mixed.raw', 'wb').write(mixed)
with zipfile.ZipFile('mixed.zip', 'w') as z:
    z.writestr(info('deflated.bin', zipfile.ZIP_DEFLATED), mixed)
    z.writestr(info('stored.bin'), mixed)

# Entries that inflate far beyond their stored bytes, beside ones that do not.
with zipfile.ZipFile('inflate.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('huge.txt', b'A' * (100 << 20))
    z.writestr('zeros.bin', bytes(4 << 20))
    z.writestr('fewzeros.bin', bytes(512 << 10))
    z.writestr('noise.bin', random.Random(1).randbytes(2 << 20))

# Names whose data overlap: copies of the central header of a deflated
# entry under other names, a stored entry whose header lies inside that
# entry's data, and an entry starting exactly where the one before ends.
with zipfile.ZipFile('overlap.zip', 'w') as z:
    z.writestr(info('first.txt'), b'first entry')
    z.writestr(info('big.bin', zipfile.ZIP_DEFLATED), data)
    z.writestr(info('after.txt'), b'right after')
raw = bytearray(open('overlap.zip', 'rb').read())
zf = zipfile.ZipFile('overlap.zip')
big = zf.getinfo('big.bin')
count, size, start = struct.unpack_from('<HII', raw, len(raw) - 22 + 10)
directory = bytes(raw[start:start + size])
pos = 0
headers = {}
while pos < len(directory):
    n, m, k = struct.unpack_from('<HHH', directory, pos + 28)
    headers[directory[pos + 46:pos + 46 + n].decode()] = directory[pos:pos + 46 + n + m + k]
    pos += 46 + n + m + k
def renamed(header, name, offset=None, stored=None):
    h = bytearray(header[:46]) + name.encode()
    struct.pack_into('<HHH', h, 28, len(name), 0, 0)
    if offset is not None:
        struct.pack_into('<I', h, 42, offset)
    if stored is not None:
        struct.pack_into('<HIII', h, 10, 0, 0, stored, stored)
        struct.pack_into('<I', h, 16, 0)
    return bytes(h)
extra = [renamed(headers['big.bin'], 'copy%d.bin' % i) for i in range(3)]
extra.append(renamed(headers['first.txt'], 'inside.txt', big.header_offset + 40, 8))
directory += b''.join(extra)
end = bytearray(raw[len(raw) - 22:])
struct.pack_into('<HHI', end, 8, count + len(extra), count + len(extra), len(directory))
save('overlap.zip', raw[:start] + directory + end)

# One content, stored and deflated, for the streams' short reads (short.raw
# holds it).
short = bytes((i * 13 + (i >> 7)) % 256 for i in range(20000))
open('short.raw', 'wb').write(short)
with zipfile.ZipFile('short.zip', 'w') as z:
    z.writestr(info('stored.bin'), short)
    z.writestr(info('deflated.bin', zipfile.ZIP_DEFLATED), short)
)PY";

   class ZipTest : public ::testing::Test
   {
   protected:
      static void SetUpTestSuite()
      {
         sDir.create();
         sDir.enter();
         sFixtureMade = restest::runPython(kZipFixture);
         sDir.leave();
      }
      static void TearDownTestSuite() { sDir.remove(); }
      void SetUp() override
      {
         ASSERT_TRUE(sDir.enter());
         ASSERT_TRUE(sFixtureMade) << testutil::readFile("make_fixture.log");
      }
      void TearDown() override { sDir.leave(); }

      const ZipEntry* find(const ZipAggregate& zip, const char* path, const char* name)
      {
         for (const ZipEntry& e : zip.entries())
            if (e.path == gStringTable->intern(path) && e.name == gStringTable->intern(name))
               return &e;
         return nullptr;
      }

      Stream* open(const char* archive, const ZipEntry& e)
      {
         return ZipAggregate::openEntryStream(archive, e.fileOffset, e.uncompressedSize, e.compressedSize, e.crc);
      }

      // Reads the whole entry in pieces; false when a read failed.
      bool readAll(Stream* s, std::string& out, U32 piece = 1000)
      {
         out.clear();
         std::string buf(piece, '\0');
         for (int guard = 0; guard < 100000; guard++)
         {
            // A read that meets the end delivers the bytes there and fails
            // with StreamEOS.
            U32 before = s->tell();
            const bool filled = s->readBytes(piece, buf.data());
            out.append(buf.data(), s->tell() - before);
            if (!filled)
               return s->getStatus() == Stream::StreamEOS;
            if (s->tell() == s->length())
               return true;
         }
         return false;
      }

      static restest::SuiteDir sDir;
      static bool sFixtureMade;
   };
   restest::SuiteDir ZipTest::sDir;
   bool ZipTest::sFixtureMade = false;
}

TEST_F(ZipTest, DirectoryListsUsableEntriesAsFilesOfTheArchiveFolder)
{
   restest::ConsoleCapture console;
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("data.zip"));
   EXPECT_STREQ(zip.getPath(), "data.zip");

   std::string longName = std::string(300, 'L') + ".txt";
   struct Expect
   {
      const char* path;
      std::string name;
      bool compressed;
      U32 size;
   } expected[] = {
      {"data/images", "tile.png", false, 7},   {"data", "big.bin", true, 10000},
      {"data/sub", "back.txt", false, 9},      {"data", "commented.txt", false, 5},
      {"data", "empty.txt", false, 0},         {"data", longName, true, 9},
   };
   EXPECT_EQ(zip.entryCount(), V_ARRAY_COUNT(expected));
   for (const Expect& e : expected)
   {
      const ZipEntry* entry = find(zip, e.path, e.name.c_str());
      ASSERT_TRUE(entry) << e.path << "/" << e.name;
      EXPECT_EQ(entry->compressed, e.compressed);
      EXPECT_EQ(entry->uncompressedSize, e.size);
   }
   // Names are interned without regard to case; the folder entry and the
   // bzip2 entry are not listed.
   EXPECT_TRUE(find(zip, "DATA/Images", "TILE.PNG"));
   EXPECT_FALSE(find(zip, "data", "images"));
   EXPECT_FALSE(find(zip, "data", "packed.bz"));
   EXPECT_TRUE(console.contains("1 entries left out"));

   // Entries read after the commented one (the walk steps over comments).
   Stream* s = open("data.zip", *find(zip, "data", "commented.txt"));
   ASSERT_TRUE(s);
   std::string text;
   EXPECT_TRUE(readAll(s, text));
   EXPECT_EQ(text, "hello");
   ZipAggregate::closeEntryStream(s);

   s = open("data.zip", *find(zip, "data", longName.c_str()));
   ASSERT_TRUE(s);
   EXPECT_TRUE(readAll(s, text));
   EXPECT_EQ(text, "long name");
   ZipAggregate::closeEntryStream(s);

   EXPECT_TRUE(zip.reopen());
   EXPECT_EQ(zip.entryCount(), V_ARRAY_COUNT(expected));
}

TEST_F(ZipTest, DeflatedEntryReadsInBlocksThenReportsTheEnd)
{
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("data.zip"));
   const ZipEntry* big = find(zip, "data", "big.bin");
   ASSERT_TRUE(big);
   Stream* s = open("data.zip", *big);
   ASSERT_TRUE(dynamic_cast<ZipSubRStream*>(s));
   EXPECT_EQ(s->length(), 10000u);
   EXPECT_TRUE(s->supports(Stream::StreamRead));
   EXPECT_FALSE(s->supports(Stream::StreamWrite));

   std::string expected = testutil::readFile("big.raw");
   std::string got;
   std::string buf(4096, '\0');
   // The last read meets the end: it delivers the bytes there and fails.
   U32 sizes[] = {4096, 4096, 1808};
   for (U32 want : sizes)
   {
      U32 before = s->tell();
      EXPECT_EQ(s->readBytes(4096, buf.data()), want == 4096);
      EXPECT_EQ(s->tell() - before, want);
      EXPECT_EQ(s->getStatus(), want == 4096 ? Stream::StreamOk : Stream::StreamEOS);
      got.append(buf.data(), want);
   }
   EXPECT_EQ(got, expected);
   EXPECT_FALSE(s->readBytes(4096, buf.data()));
   EXPECT_EQ(s->getStatus(), Stream::StreamEOS);
   EXPECT_EQ(s->tell(), 10000u);
   EXPECT_FALSE(s->readBytes(1, buf.data()));

   // Seeking: to the size is fine, one byte past is not; backwards restarts.
   EXPECT_TRUE(s->seek(10000));
   EXPECT_FALSE(s->seek(10001));
   EXPECT_TRUE(s->seek(5000));
   EXPECT_TRUE(s->readBytes(100, buf.data()));
   EXPECT_EQ(std::string(buf.data(), 100), expected.substr(5000, 100));
   EXPECT_TRUE(s->seek(123));
   EXPECT_TRUE(s->readBytes(4000, buf.data()));
   EXPECT_EQ(std::string(buf.data(), 4000), expected.substr(123, 4000));
   EXPECT_TRUE(s->seek(0));
   EXPECT_TRUE(readAll(s, got, 777));
   EXPECT_EQ(got, expected);
   ZipAggregate::closeEntryStream(s);
}

TEST_F(ZipTest, StoredAndEmptyEntriesOpenAsWindows)
{
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("data.zip"));
   Stream* s = open("data.zip", *find(zip, "data/images", "tile.png"));
   ASSERT_TRUE(s);
   std::string text;
   EXPECT_TRUE(readAll(s, text));
   EXPECT_EQ(text, "PNGDATA");
   ZipAggregate::closeEntryStream(s);

   s = open("data.zip", *find(zip, "data", "empty.txt"));
   ASSERT_TRUE(s);
   EXPECT_EQ(s->length(), 0u);
   char c;
   s->readBytes(1, &c);
   EXPECT_EQ(s->getStatus(), Stream::StreamEOS);
   ZipAggregate::closeEntryStream(s);

   // A header offset that does not hold a local header gives no stream.
   const ZipEntry* tile = find(zip, "data/images", "tile.png");
   EXPECT_FALSE(ZipAggregate::openEntryStream("data.zip", tile->fileOffset + 1, 7, 7, tile->crc));
   EXPECT_FALSE(ZipAggregate::openEntryStream("missing.zip", 0, 7, 7, 0));
}

TEST_F(ZipTest, UnusableArchivesAreRefusedWithAMessage)
{
   const char* refused[] = {"comment.zip",   "multidisk.zip", "split.zip",  "baddir.zip",
                            "badheader.zip", "truncated.zip", "notzip.zip", "nonexistent.zip"};
   for (const char* name : refused)
   {
      restest::ConsoleCapture console;
      ZipAggregate zip;
      EXPECT_FALSE(zip.open(name)) << name;
      EXPECT_EQ(zip.entryCount(), 0u) << name;
      EXPECT_EQ(zip.getPath(), nullptr) << name;
      if (std::string(name) != "nonexistent.zip")
      {
         EXPECT_TRUE(console.contains("ZipAggregate::open - '" + std::string(name) + "'")) << name;
      }
   }
   restest::ConsoleCapture console;
   ZipAggregate zip;
   EXPECT_FALSE(zip.open("multidisk.zip"));
   EXPECT_TRUE(console.contains("spans several disks"));

   // On a refused directory the stream goes back to where it stood.
   FileStream fs;
   ASSERT_TRUE(fs.openPath("comment.zip", File::Read));
   fs.seek(3);
   EXPECT_FALSE(zip.readDirectory(&fs));
   EXPECT_EQ(fs.tell(), 3u);
}

TEST_F(ZipTest, DamagedDataIsAStreamErrorNeverGoodData)
{
   struct Case
   {
      const char* archive;
      const char* path;
      const char* name;
   } cases[] = {
      {"flipped.zip", "flipped", "big.bin"},
      {"badcrc.zip", "badcrc", "big.bin"},
      {"badcrc.zip", "badcrc/images", "tile.png"},
      {"zeroed.zip", "zeroed", "big.bin"},
   };
   for (const Case& c : cases)
   {
      ZipAggregate zip;
      ASSERT_TRUE(zip.open(c.archive)) << c.archive;
      const ZipEntry* e = find(zip, c.path, c.name);
      ASSERT_TRUE(e) << c.archive << " " << c.name;
      Stream* s = open(c.archive, *e);
      ASSERT_TRUE(s);
      std::string got;
      EXPECT_FALSE(readAll(s, got)) << c.archive << " " << c.name;
      EXPECT_EQ(s->getStatus(), Stream::StreamIOError) << c.archive << " " << c.name;
      char byte;
      EXPECT_FALSE(s->readBytes(1, &byte));

      // One read of exactly the entry's size fails the same way.
      ASSERT_TRUE(s->seek(0));
      std::string whole(e->uncompressedSize, '\0');
      EXPECT_FALSE(s->readBytes(e->uncompressedSize, whole.data())) << c.archive << " " << c.name;
      ZipAggregate::closeEntryStream(s);
   }
}

TEST_F(ZipTest, EntriesClaimingImpossibleSizesAreLeftOut)
{
   restest::ConsoleCapture console;
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("bomb.zip"));
   EXPECT_FALSE(find(zip, "bomb", "big.bin"));
   EXPECT_TRUE(find(zip, "bomb/images", "tile.png"));
   EXPECT_TRUE(console.contains("2 entries left out"));   // big.bin and the bzip2 entry
}

// An entry is refused, with a console error, when it would inflate past the
// size bound, or (past 1 MB) past the ratio bound to its stored bytes; the
// preferences move both bounds.
TEST_F(ZipTest, EntriesInflatingPastTheBoundsAreLeftOut)
{
   struct Case
   {
      const char* maxBytes;   // "$pref::Zip::maxEntryBytes" ("" for the default)
      const char* maxRatio;   // "$pref::Zip::maxEntryRatio"
      bool huge, zeros, fewZeros, noise;   // which entries are listed
      const char* refusal;
   };
   const Case cases[] = {
      {"", "", false, false, true, true, "'huge.txt' would inflate to 104857600 bytes, more than an entry may take"},
      {"", "", false, false, true, true, "'zeros.bin' would inflate to 4194304 bytes from"},
      {"", "2000", false, true, true, true, "'huge.txt' would inflate to 104857600 bytes, more than an entry may take"},
      {"209715200", "", false, false, true, true, "'huge.txt' would inflate to 104857600 bytes from"},
      {"209715200", "2000", true, true, true, true, ""},
      {"1048576", "", false, false, true, false, "'noise.bin' would inflate to 2097152 bytes, more than an entry"},
   };
   for (const Case& c : cases)
   {
      Con::writeVariable("$pref::Zip::maxEntryBytes", c.maxBytes);
      Con::writeVariable("$pref::Zip::maxEntryRatio", c.maxRatio);
      restest::ConsoleCapture console;
      ZipAggregate zip;
      const std::string what = std::string("bytes '") + c.maxBytes + "' ratio '" + c.maxRatio + "'";
      ASSERT_TRUE(zip.open("inflate.zip")) << what;
      EXPECT_EQ(find(zip, "inflate", "huge.txt") != nullptr, c.huge) << what;
      EXPECT_EQ(find(zip, "inflate", "zeros.bin") != nullptr, c.zeros) << what;
      EXPECT_EQ(find(zip, "inflate", "fewzeros.bin") != nullptr, c.fewZeros) << what;
      EXPECT_EQ(find(zip, "inflate", "noise.bin") != nullptr, c.noise) << what;
      if (*c.refusal)
      {
         EXPECT_TRUE(console.contains(std::string("ZipAggregate::open - 'inflate.zip': the entry ") + c.refusal))
            << what << "\n"
            << console.all();
      }
      else
      {
         EXPECT_FALSE(console.contains("it is left out")) << what << "\n" << console.all();
      }
   }
   Con::writeVariable("$pref::Zip::maxEntryBytes", "");
   Con::writeVariable("$pref::Zip::maxEntryRatio", "");
}

// Entries whose headers and data share bytes (one deflated entry listed
// under several names, a header inside another entry's data) are all left
// out when the archive opens; entries that only touch are kept.
TEST_F(ZipTest, EntriesSharingTheirBytesAreLeftOut)
{
   restest::ConsoleCapture console;
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("overlap.zip"));
   EXPECT_EQ(zip.entryCount(), 2u);
   EXPECT_TRUE(find(zip, "overlap", "first.txt"));
   EXPECT_TRUE(find(zip, "overlap", "after.txt"));
   for (const char* name : {"big.bin", "copy0.bin", "copy2.bin", "inside.txt"})
      EXPECT_FALSE(find(zip, "overlap", name)) << name;
   EXPECT_TRUE(console.contains("'overlap.zip': 5 entries left out")) << console.all();
   EXPECT_TRUE(console.contains("shared with another entry")) << console.all();

   // The entries kept read back whole.
   Stream* s = open("overlap.zip", *find(zip, "overlap", "after.txt"));
   ASSERT_TRUE(s);
   std::string text;
   EXPECT_TRUE(readAll(s, text));
   EXPECT_EQ(text, "right after");
   ZipAggregate::closeEntryStream(s);
}

TEST_F(ZipTest, NamesLeavingTheArchiveFolderAreLeftOut)
{
   restest::ConsoleCapture console;
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("slip.zip"));
   EXPECT_EQ(zip.entryCount(), 2u);
   EXPECT_TRUE(find(zip, "slip/ok/..hidden", "f.txt"));
   EXPECT_TRUE(find(zip, "slip", "dots..txt"));
   EXPECT_TRUE(console.contains("3 entries left out"));
}

TEST_F(ZipTest, DeflatingWriterRoundTrips)
{
   std::string data;
   for (int i = 0; i < 300000; i++)
      data += char("velmira archive "[i % 16] ^ (i / 4096));
   {
      FileStream out;
      ASSERT_TRUE(out.openPath("out.deflate", File::Write));
      ZipSubWStream w;
      ASSERT_TRUE(w.attach(&out));
      EXPECT_FALSE(w.supports(Stream::StreamRead));
      char c;
      EXPECT_FALSE(w.readBytes(1, &c));
      EXPECT_EQ(w.getStatus(), Stream::StreamIllegalCall);
      for (size_t at = 0; at < data.size(); at += 70000)
         EXPECT_TRUE(w.writeBytes(U32(std::min<size_t>(70000, data.size() - at)), data.data() + at));
      w.detach();
      EXPECT_EQ(w.getStatus(), Stream::StreamClosed);
   }
   // Python's zlib reads what was written.
   ASSERT_TRUE(restest::runPython("import zlib\n"
                                  "open('out.raw','wb').write(zlib.decompress(open('out.deflate','rb').read(), -15))\n"));
   EXPECT_EQ(testutil::readFile("out.raw"), data);

   // So does the inflating reader.
   FileStream in;
   ASSERT_TRUE(in.openPath("out.deflate", File::Read));
   ZipSubRStream r;
   ASSERT_TRUE(r.attach(&in));
   r.setUncompressedSize(U32(data.size()));
   std::string back(data.size(), '\0');
   EXPECT_TRUE(r.readBytes(U32(back.size()), back.data()));
   EXPECT_EQ(back, data);
}

// A read that cannot get every byte it asks for fails, whatever the stream:
// a file read through its buffer or straight from the disk (a file smaller
// and one larger than the buffer), stored and deflated archive entries, a
// window onto another stream, and memory. Each is read from a sweep of
// places with a sweep of sizes, right after a seek and right after a read
// that filled a buffer; every read that fits delivers its bytes, and every
// one that crosses the end fails and leaves a status other than StreamOk.
TEST_F(ZipTest, EveryStreamFailsAReadItCannotFill)
{
   const std::string content = testutil::readFile("short.raw");
   ASSERT_EQ(content.size(), 20000u);
   testutil::writeFile("small.bin", content.substr(0, 100));
   testutil::writeFile("large.bin", content);
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("short.zip"));
   std::string memory = content;
   std::string window = "0123456789" + content + "9876543210";

   struct Kind
   {
      const char* label;
      U32 length;
      std::function<Stream*()> make;
      std::function<void(Stream*)> close;
   };
   auto closeEntry = [](Stream* s) { ZipAggregate::closeEntryStream(s); };
   auto deleteStream = [](Stream* s) { delete s; };
   MemStream windowed(U32(window.size()), window.data());
   const Kind kinds[] = {
      {"file smaller than the buffer", 100,
       [] {
          auto* f = new FileStream;
          f->openPath("small.bin", File::Read);
          return static_cast<Stream*>(f);
       },
       deleteStream},
      {"file larger than the buffer", 20000,
       [] {
          auto* f = new FileStream;
          f->openPath("large.bin", File::Read);
          return static_cast<Stream*>(f);
       },
       deleteStream},
      {"stored entry", 20000, [&] { return open("short.zip", *find(zip, "short", "stored.bin")); }, closeEntry},
      {"deflated entry", 20000, [&] { return open("short.zip", *find(zip, "short", "deflated.bin")); }, closeEntry},
      {"memory", 20000, [&] { return static_cast<Stream*>(new MemStream(20000, memory.data())); }, deleteStream},
      {"window", 20000,
       [&] {
          auto* f = new ResizeFilterStream;
          f->attach(&windowed);
          f->setWindow(10, 20000);
          return static_cast<Stream*>(f);
       },
       deleteStream},
      {"bit stream", 20000, [&] { return static_cast<Stream*>(new BitStream(memory.data(), 20000)); },
       deleteStream},
   };
   std::vector<char> buffer(40000);
   for (const Kind& kind : kinds)
   {
      const U32 length = kind.length;
      const std::string data = content.substr(0, length);
      const U32 places[] = {0, length / 2, length > 8200 ? length - 8200 : 1, length - 100 < length ? length - 100 : 0,
                            length - 4, length - 1, length};
      const U32 sizes[] = {1, 3, 4, 5, 100, 101, 4096, 8191, 8192, 8193, length - 1, length, length + 1, 20001};
      for (U32 place : places)
         for (U32 size : sizes)
            for (bool afterFill : {false, true})
            {
               if (size == 0 || (afterFill && place == 0))
                  continue;
               const std::string where = std::string(kind.label) + ": " + std::to_string(size) + " bytes at " +
                                         std::to_string(place) + (afterFill ? " after a one-byte read" : "");
               Stream* s = kind.make();
               ASSERT_NE(s, nullptr) << where;
               ASSERT_EQ(s->length(), length) << where;
               if (afterFill)
               {
                  char one = 0;
                  ASSERT_TRUE(s->seek(place - 1)) << where;
                  ASSERT_TRUE(s->readBytes(1, &one)) << where;
                  ASSERT_EQ(one, data[place - 1]) << where;
               }
               else
                  ASSERT_TRUE(s->seek(place) || place == length) << where;
               const bool fits = U64(place) + size <= length;
               const bool filled = s->readBytes(size, buffer.data());
               EXPECT_EQ(filled, fits) << where;
               if (filled)
                  EXPECT_EQ(std::memcmp(buffer.data(), data.data() + place, size), 0) << where;
               else if (BitStream* bits = dynamic_cast<BitStream*>(s))
                  EXPECT_FALSE(bits->isValid()) << where;   // a bit stream reports through its error flag
               else
                  EXPECT_NE(s->getStatus(), Stream::StreamOk) << where;
               kind.close(s);
               if (HasFailure())
                  return;
            }
   }
}

namespace
{
   // What reading files has cost the process so far: bytes read from the
   // system and bytes inflated.
   U64 readCost()
   {
      return File::bytesRead() + ZipSubRStream::bytesInflated();
   }
}

// Wherever a reader seeks in an entry (inside the window the last reads
// left, behind it, far back, forward past what was inflated, to the end) and
// however much it reads, it gets the entry's bytes, deflated or stored.
TEST_F(ZipTest, EntriesDeliverTheirBytesWhereverAReaderSeeks)
{
   const std::string raw = testutil::readFile("mixed.raw");
   ZipAggregate zip;
   ASSERT_TRUE(zip.open("mixed.zip"));
   const U32 size = U32(raw.size());
   for (const char* name : {"deflated.bin", "stored.bin"})
   {
      const ZipEntry* e = find(zip, "mixed", name);
      ASSERT_TRUE(e) << name;
      Stream* s = open("mixed.zip", *e);
      ASSERT_TRUE(s);
      std::mt19937 random(7);
      std::string buffer(1 << 17, '\0');
      for (int step = 0; step < 400; step++)
      {
         const U32 at = s->tell() < size ? s->tell() : U32(random() % size);
         U32 target = at;
         switch (random() % 6)
         {
         case 0: target = at > 300 ? at - U32(random() % 300) : 0; break;                    // a peek's way back
         case 1: target = at > 70000 ? at - 40000 - U32(random() % 30000) : 0; break;        // the window's edge
         case 2: target = U32(random() % size); break;                                       // anywhere
         case 3: target = std::min(size - 1, at + U32(random() % 400000)); break;            // forward
         case 4: target = size - 1 - U32(random() % 3); break;                               // the end
         default: break;                                                                     // read on
         }
         ASSERT_TRUE(s->seek(target)) << name << " step " << step << " to " << target;
         const U32 want = 1 + U32(random() % (random() % 4 == 0 ? buffer.size() : 300));
         // A read past the entry's end delivers what is there and fails.
         ASSERT_EQ(s->readBytes(want, buffer.data()), want <= size - target) << name << " step " << step;
         const U32 got = s->tell() - target;
         ASSERT_EQ(got, std::min(want, size - target)) << name << " step " << step;
         ASSERT_EQ(buffer.compare(0, got, raw, target, got), 0) << name << " step " << step << " at " << target;
      }
      ZipAggregate::closeEntryStream(s);
   }
}

// A reader that peeks ahead and seeks back after every small read (as the
// level readers check each object's end) costs what it costs on disk: each
// byte is read from the archive once and inflated once. A seek outside the
// window inflates again at most from the nearest point before it, and what
// it inflates again is charged to the file's budget, which refuses a reader
// that keeps doing it.
TEST_F(ZipTest, PeeksAndSeeksInsideAnEntryCostWhatTheyCostOnDisk)
{
   const std::string raw = testutil::readFile("mixed.raw");
   const U32 size = U32(raw.size());
   auto peekingRead = [&](Stream* s) {
      std::string piece(268, '\0');
      U32 at = 0;
      while (at < size)
      {
         const U32 step = std::min<U32>(64, size - at);
         if (!s->readBytes(step, piece.data()) || piece.compare(0, step, raw, at, step) != 0)
            return false;
         at += step;
         const U32 ahead = std::min<U32>(268, size - at);
         if (ahead && (!s->readBytes(ahead, piece.data()) || !s->seek(at)))
            return false;
      }
      return true;
   };
   U64 before = readCost();
   {
      FileStream disk;
      ASSERT_TRUE(disk.openPath("mixed.raw", File::Read));
      ASSERT_TRUE(peekingRead(&disk));
   }
   const U64 onDisk = readCost() - before;

   ZipAggregate zip;
   ASSERT_TRUE(zip.open("mixed.zip"));
   const ZipEntry* stored = find(zip, "mixed", "stored.bin");
   const ZipEntry* deflated = find(zip, "mixed", "deflated.bin");
   ASSERT_TRUE(stored && deflated);
   for (const ZipEntry* e : {stored, deflated})
   {
      Stream* s = open("mixed.zip", *e);
      ASSERT_TRUE(s);
      s->budget().open("mixed.zip entry");
      before = readCost();
      EXPECT_TRUE(peekingRead(s));
      const U64 inArchive = readCost() - before;
      // Stored: about what the same reads cost the file on disk (whose
      // blocks begin elsewhere in the archive); deflated: its
      // compressed bytes read once and inflated once.
      if (e == stored)
         EXPECT_LE(inArchive, 2 * onDisk);
      else
         EXPECT_LE(inArchive, U64(e->compressedSize) + U64(size) + 16384);
      EXPECT_EQ(s->budget().workLeft(), FileBudget::workLimit()) << e->name;

      // Seeks back far outside the window: each inflates again at most the
      // distance from a point before it, all of it charged as work.
      if (e == deflated)
      {
         std::string piece(100, '\0');
         U64 charged = 0;
         for (U32 target : {size / 2, size / 7, size - 1000, 1000u, size / 3, size / 5})
         {
            before = readCost();
            const U64 workBefore = s->budget().workLeft();
            ASSERT_TRUE(s->seek(target));
            ASSERT_TRUE(s->readBytes(100, piece.data()));
            EXPECT_EQ(piece, raw.substr(target, 100));
            const U64 cost = readCost() - before;
            EXPECT_LE(cost, 4u * ZipSubRStream::MinCheckpointSpacing) << "seek to " << target;
            charged += workBefore - s->budget().workLeft();
         }
         EXPECT_GT(charged, 0u);
      }
      ZipAggregate::closeEntryStream(s);
   }

   // A reader that goes on seeking back is refused once what it inflated
   // again passes the file's budget.
   Con::writeVariable("$pref::Bitmap::maxPixels", "4096");   // 262,144 units of work
   Stream* s = open("mixed.zip", *deflated);
   ASSERT_TRUE(s);
   s->budget().open("game/level.lvl");
   restest::ConsoleCapture console;
   std::string piece(100, '\0');
   bool refused = false;
   for (int i = 0; i < 64 && !refused; i++)
      refused = !s->seek(size - 1000 - U32(i) * 50000) || !s->seek(size / 2 + U32(i) * 1000);
   EXPECT_TRUE(refused);
   EXPECT_TRUE(console.contains("FileBudget - 'game/level.lvl' is refused: seeking back in its archive entry"))
      << console.all();
   EXPECT_FALSE(s->readBytes(100, piece.data()));
   ZipAggregate::closeEntryStream(s);
   Con::writeVariable("$pref::Bitmap::maxPixels", "");
}
