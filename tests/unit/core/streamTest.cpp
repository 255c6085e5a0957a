/*
 * Checks the byte streams by writing and reading through them and comparing bytes, position and
 * status afterwards. The typed, string, colour and point calls run mostly over MemStream, whose
 * memory a test can inspect directly. FileStream adds a buffer, so its tests move around the
 * 8192-byte block edges and close a written file before reading it back. ResizeFilterStream shows
 * a window of another stream. Return value and status are separate results: a call can deliver
 * bytes and still return false, or return true and leave the end status.
 */
#include "core/color.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resizeStream.h"
#include "core/stringTable.h"
#include "math/mPoint.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
   // Gives n bytes that show where they came from. The factor 31 is odd, so 256 neighbours in a
   // block take 256 different values, and i / 256 shifts each following block by one: byte 0 is 0,
   // byte 256 is 1 and byte 8192 is 32. Data taken from the wrong block then differs, which a
   // plain 256-byte cycle would hide.
   std::string patternBytes(size_t n)
   {
      std::string s(n, '\0');
      for (size_t i = 0; i < n; i++)
         s[i] = char((i * 31 + i / 256) & 0xFF);
      return s;
   }
}

TEST(Stream, StatusNames)
{
   const char* names[] = {"StreamOk",          "StreamIOError", "StreamEOS",
                          "StreamIllegalCall", "StreamClosed",  "StreamUnknownError"};
   for (S32 i = 0; i < 6; i++)
      EXPECT_STREQ(Stream::statusName(i), names[i]);
   EXPECT_STREQ(Stream::statusName(6), "Invalid Stream::Status");
   EXPECT_STREQ(Stream::statusName(-1), "Invalid Stream::Status");
}

TEST(Stream, TypedValuesAreLittleEndian)
{
   U8 mem[32] = {};
   MemStream s(sizeof(mem), mem);
   EXPECT_TRUE(s.writeU16(0x1234));
   EXPECT_TRUE(s.writeS32(-2));
   EXPECT_TRUE(s.writeF32(1.0f));
   EXPECT_TRUE(s.writeBool(true));
   EXPECT_TRUE(s.writeS8(-1));
   // The low byte comes first: 0x1234 gives 34 12, -2 gives FE and three FF, and 1.0f, which is
   // 0x3F800000, gives 00 00 80 3F. With one byte each for the bool and the S8 the total is 12.
   const U8 expected[] = {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x01, 0xFF};
   EXPECT_EQ(std::memcmp(mem, expected, sizeof(expected)), 0);

   s.seek(0);
   U16 u16 = 0;
   S32 s32 = 0;
   F32 f32 = 0;
   bool b = false;
   S8 s8 = 0;
   EXPECT_TRUE(s.readU16(&u16) && s.readS32(&s32) && s.readF32(&f32) && s.readBool(&b) && s.readS8(&s8));
   EXPECT_EQ(u16, 0x1234);
   EXPECT_EQ(s32, -2);
   EXPECT_EQ(f32, 1.0f);
   EXPECT_TRUE(b);
   EXPECT_EQ(s8, -1);
}

TEST(Stream, LengthByteStrings)
{
   U8 mem[600] = {};
   MemStream s(sizeof(mem), mem);
   std::string longText(300, 'q');
   // Index 254 is the last character that a one-byte length can cover, so losing it or keeping one
   // more shows in the comparisons.
   longText[254] = 'E';
   EXPECT_TRUE(s.writePString(longText.c_str(), 255));
   EXPECT_EQ(s.tell(), 256u);
   EXPECT_EQ(mem[0], 255);
   EXPECT_TRUE(s.writePString(nullptr));
   EXPECT_EQ(s.tell(), 257u);
   EXPECT_EQ(mem[256], 0);
   EXPECT_TRUE(s.writePString("abcdef", 3));
   EXPECT_TRUE(s.writePString("Player"));

   s.seek(0);
   char buf[256];
   s.readPString(buf);
   EXPECT_EQ(std::string(buf), longText.substr(0, 255));
   s.readPString(buf);
   EXPECT_STREQ(buf, "");
   s.readPString(buf);
   EXPECT_STREQ(buf, "abc");
   InternedString name = s.readTableString(true);
   // Interned strings are compared by pointer, so this also shows that the text went into
   // gStringTable and not into a separate copy.
   EXPECT_EQ(name, gStringTable->intern("Player", true));

   // A length byte promising more than the stream holds leaves no stale bytes.
   U8 shortMem[] = {10, 'h', 'i'};
   MemStream shortStream(sizeof(shortMem), shortMem);
   std::memset(buf, 'Z', sizeof(buf));
   shortStream.readPString(buf);
   EXPECT_STREQ(buf, "hi");
}

TEST(Stream, LongStrings)
{
   U8 mem[64] = {};
   MemStream s(sizeof(mem), mem);
   // The limit cuts the text to 5 characters, so the record takes 4 length bytes and 5 characters,
   // 9 in all. The next record starts there, and its own length ends at 13.
   EXPECT_TRUE(s.writeLongString(5, "abcdefgh"));
   EXPECT_TRUE(s.writeLongString(100, "ok"));
   s.seek(0);
   char buf[9];
   EXPECT_TRUE(s.readLongString(8, buf));
   EXPECT_STREQ(buf, "abcde");
   char tiny[2];
   // "ok" does not fit a limit of 1, so the read is refused before its characters are taken; the
   // buffer still becomes an empty string.
   EXPECT_FALSE(s.readLongString(1, tiny));
   EXPECT_EQ(s.getStatus(), Stream::StreamIOError);
   EXPECT_STREQ(tiny, "");
   EXPECT_EQ(s.tell(), 13u);   // only the length was read
}

TEST(Stream, TextLines)
{
   struct Case
   {
      std::string bytes;
      U32 size;
      std::vector<std::string> lines;
   };
   // Carriage returns are skipped even inside a line, so x, CR, y reads as "xy". A trailing line
   // break leaves the stream at its end, where one more read gives an empty line. With size 4 a
   // line holds 3 characters: "abcdefg" gives "abc", loses d and goes on with "efg". When the cut
   // falls right at a line break, both of its bytes go with the cut line, so no empty line comes
   // between "abc" and "d".
   const Case cases[] = {
      {"ab\r\ncd", 64, {"ab", "cd"}},
      {"one\ntwo\n", 64, {"one", "two", ""}},
      {"x\ry\r\n", 64, {"xy", ""}},
      // Longer than size - 1: cut, the next character dropped, then onward.
      {"abcdefg\nh", 4, {"abc", "efg", "h"}},
      {"abc\r\nd", 4, {"abc", "d"}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.bytes);
      std::string mem = c.bytes;
      MemStream s(U32(mem.size()), mem.data());
      for (const std::string& line : c.lines)
      {
         char buf[64];
         s.readTextLine(buf, c.size);
         EXPECT_EQ(std::string(buf), line);
      }
   }

   U8 out[32] = {};
   MemStream w(sizeof(out), out);
   EXPECT_TRUE(w.writeTextLine("hi"));
   EXPECT_TRUE(w.writeTextLine(""));
   EXPECT_EQ(std::string(reinterpret_cast<char*>(out), w.tell()), "hi\r\n\r\n");
}

TEST(Stream, TextLinesThroughFileStream)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("lines.txt", "first\r\nsecond\r\nlast");
   FileStream s;
   ASSERT_TRUE(s.openPath("lines.txt", File::Read));
   char buf[32];
   for (const char* expected : {"first", "second", "last", ""})
   {
      s.readTextLine(buf, sizeof(buf));
      EXPECT_STREQ(buf, expected);
   }
}

TEST(Stream, ColoursAndPoints)
{
   U8 mem[32] = {};
   MemStream s(sizeof(mem), mem);
   EXPECT_TRUE(s.writeColorF(ColorF(1.0f, 0.5f, 0.0f, 1.0f)));
   EXPECT_EQ(mem[0], 255);
   // 0.5 * 255 is 127.5 and is rounded to 128, not truncated.
   EXPECT_EQ(mem[1], 128);
   EXPECT_EQ(mem[2], 0);
   EXPECT_EQ(mem[3], 255);
   // Out-of-range channels wrap to their low 8 bits (no clamping) and never
   // trip undefined conversions.
   EXPECT_TRUE(s.writeColorF(ColorF(2.0f, -1.0f, 1e30f, 0.0f)));
   // 2.0 * 255 is 510, or 0x1FE, whose low byte is 254; 1e30 is beyond the integer types and is
   // expected to give 0.
   EXPECT_EQ(mem[4], U8(510));
   EXPECT_EQ(mem[6], 0);
   EXPECT_TRUE(s.writeColorI(ColorI(1, 2, 3, 4)));
   EXPECT_TRUE(s.writePoint3F(Point3F(1.5f, -2.0f, 3.25f)));

   s.seek(0);
   ColorF cf;
   EXPECT_TRUE(s.readColorF(&cf));
   EXPECT_FLOAT_EQ(cf.green, 128.0f / 255.0f);
   EXPECT_EQ(cf.red, 1.0f);
   // Skips the two ColorF records of 4 bytes each. The ColorI takes bytes 8 to 11 and the point 12
   // to 23, so a second point would need 12 bytes where 8 remain.
   s.seek(8);
   ColorI ci;
   EXPECT_TRUE(s.readColorI(&ci));
   EXPECT_EQ(ci, ColorI(1, 2, 3, 4));
   Point3F p;
   EXPECT_TRUE(s.readPoint3F(&p));
   EXPECT_EQ(p, Point3F(1.5f, -2.0f, 3.25f));
   EXPECT_FALSE(s.readPoint3F(&p));   // only 8 bytes left
}

// ---- FileStream

TEST(FileStream, BufferSequenceOnTenThousandBytes)
{
   testutil::ScopedTempDir dir;
   const std::string data = patternBytes(10000);
   testutil::writeFile("big.bin", data);
   FileStream s;
   EXPECT_EQ(s.getStatus(), Stream::StreamClosed);
   ASSERT_TRUE(s.openPath("big.bin", File::Read));
   EXPECT_TRUE(s.supports(Stream::StreamRead));
   EXPECT_FALSE(s.supports(Stream::StreamWrite));
   EXPECT_EQ(s.length(), 10000u);
   char buf[4000];

   // Right after a seek, a read crossing the block end goes to the file.
   ASSERT_TRUE(s.seek(8150));
   ASSERT_TRUE(s.readBytes(100, buf));
   EXPECT_EQ(std::string(buf, 100), data.substr(8150, 100));
   EXPECT_EQ(s.tell(), 8250u);

   // After a fill of the first block: 42 from the buffer, 58 from a new fill.
   ASSERT_TRUE(s.seek(0));
   ASSERT_TRUE(s.readBytes(10, buf));
   ASSERT_TRUE(s.seek(8150));
   ASSERT_TRUE(s.readBytes(100, buf));
   EXPECT_EQ(std::string(buf, 100), data.substr(8150, 100));
   EXPECT_EQ(s.tell(), 8250u);

   // Crossing the end of the file (the last block not buffered yet): the
   // bytes there are delivered, and the read fails with the end.
   ASSERT_TRUE(s.seek(0));
   ASSERT_TRUE(s.seek(9998));
   std::memset(buf, 0, 4);
   EXPECT_FALSE(s.readBytes(4, buf));
   EXPECT_EQ(std::string(buf, 2), data.substr(9998, 2));
   EXPECT_EQ(s.getStatus(), Stream::StreamEOS);
   EXPECT_EQ(s.tell(), 10000u);
   // Later reads fail and copy nothing.
   buf[0] = 'Q';
   EXPECT_FALSE(s.readBytes(1, buf));
   EXPECT_EQ(buf[0], 'Q');

   // A read larger than the rest of its block also crosses the end directly.
   ASSERT_TRUE(s.seek(8000));
   EXPECT_EQ(s.getStatus(), Stream::StreamOk);
   // From 8000 there are 192 bytes left in the block and 2000 in the file, so the request runs
   // past both.
   EXPECT_FALSE(s.readBytes(3000, buf));
   EXPECT_EQ(std::string(buf, 2000), data.substr(8000, 2000));
   EXPECT_EQ(s.getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(s.readBytes(1, buf));

   // A read that ends exactly at the end succeeds; one that begins there
   // fails.
   ASSERT_TRUE(s.seek(0));
   std::string all(10000, '\0');
   ASSERT_TRUE(s.readBytes(10000, all.data()));
   EXPECT_EQ(all, data);
   EXPECT_EQ(s.getStatus(), Stream::StreamOk);
   EXPECT_FALSE(s.readBytes(1, buf));
   EXPECT_EQ(s.getStatus(), Stream::StreamEOS);

   // Writing to a stream opened for reading.
   EXPECT_TRUE(s.seek(0));
   EXPECT_FALSE(s.writeBytes(1, "x"));
   EXPECT_EQ(s.getStatus(), Stream::StreamIllegalCall);
   s.closeFile();
   EXPECT_EQ(s.getStatus(), Stream::StreamClosed);
   EXPECT_FALSE(s.supports(Stream::StreamRead));
   EXPECT_EQ(testutil::readFile("big.bin"), data);
}

TEST(FileStream, ByteAtATimeReadsMatchTheFile)
{
   testutil::ScopedTempDir dir;
   const std::string data = patternBytes(20000);
   testutil::writeFile("bytes.bin", data);
   FileStream s;
   ASSERT_TRUE(s.openPath("bytes.bin", File::Read));
   std::string got;
   U8 c;
   // The last byte still comes with StreamOk, so testing the status does not lose it; the read
   // after it fails and ends the loop. 20000 bytes cover two blocks of 8192 and 3616 bytes of a
   // third.
   while (s.readBytes(1, &c) && s.getStatus() == Stream::StreamOk)
      got.push_back(char(c));
   EXPECT_EQ(got, data);
}

TEST(FileStream, OverwriteInsideBufferedWrite)
{
   testutil::ScopedTempDir dir;
   FileStream s;
   ASSERT_TRUE(s.openPath("w.bin", File::Write));
   EXPECT_EQ(s.supports(Stream::StreamRead), false);
   const std::string first = patternBytes(100);
   ASSERT_TRUE(s.writeBytes(100, first.data()));
   EXPECT_EQ(s.length(), 100u);
   ASSERT_TRUE(s.seek(50));
   // Writes over bytes 50 to 59 of the pending data. Bytes 60 to 99 must survive although the
   // stream closes with its position at 60, so the flush cannot stop at the position.
   ASSERT_TRUE(s.writeBytes(10, "0123456789"));
   EXPECT_EQ(s.tell(), 60u);
   s.closeFile();
   std::string expected = first;
   expected.replace(50, 10, "0123456789");
   EXPECT_EQ(testutil::readFile("w.bin"), expected);
}

TEST(FileStream, ReopenKeepsBufferedWrites)
{
   testutil::ScopedTempDir dir;
   FileStream s;
   ASSERT_TRUE(s.openPath("first.txt", File::Write));
   ASSERT_TRUE(s.writeBytes(5, "hello"));
   // Opening another path on an open stream has to write out the old file first, or "hello" would
   // be lost.
   ASSERT_TRUE(s.openPath("second.txt", File::Write));
   ASSERT_TRUE(s.writeBytes(5, "world"));
   // The same path reopened for appending keeps what was written.
   ASSERT_TRUE(s.openPath("second.txt", File::WriteAppend));
   ASSERT_TRUE(s.seek(s.length()));
   ASSERT_TRUE(s.writeBytes(1, "!"));
   s.closeFile();
   EXPECT_EQ(testutil::readFile("first.txt"), "hello");
   EXPECT_EQ(testutil::readFile("second.txt"), "world!");

   EXPECT_FALSE(s.openPath("missing/none.txt", File::Read));
   EXPECT_EQ(s.getStatus(), Stream::StreamIOError);
   EXPECT_FALSE(s.openPath("../bad.txt", File::Write));
   EXPECT_EQ(s.getStatus(), Stream::StreamUnknownError);
}

// Random reads, writes and seeks on a read-write stream, checked against a
// plain string kept beside it.
TEST(FileStream, MixedTransfersMatchAModel)
{
   testutil::ScopedTempDir dir;
   std::mt19937 rng(12345);
   std::string model = patternBytes(30000);
   testutil::writeFile("rw.bin", model);
   FileStream s;
   ASSERT_TRUE(s.openPath("rw.bin", File::ReadWrite));
   EXPECT_EQ(s.supports(Stream::StreamRead | Stream::StreamWrite | Stream::StreamPosition), true);
   U32 pos = 0;
   std::vector<char> buf(20000);
   // Sizes below, at and above one 8192-byte block, up to 17000, which is more than two; buf has
   // room for the largest.
   const U32 sizes[] = {1, 3, 100, 4000, 8192, 9000, 17000};
   for (int step = 0; step < 3000; step++)
   {
      SCOPED_TRACE(step);
      U32 op = rng() % 3;
      U32 n = sizes[rng() % 7];
      if (rng() % 2)
         n = 1 + rng() % n;
      if (op == 0)
      {
         // The + 1 lets the position land exactly at the end, where a write extends the file.
         pos = U32(rng() % (model.size() + 1));
         ASSERT_TRUE(s.seek(pos));
      }
      else if (op == 1 && pos + n <= model.size())
      {
         // Steps whose read would pass the end do nothing but the checks below, so a read that
         // runs here must succeed in full.
         ASSERT_TRUE(s.readBytes(n, buf.data()));
         ASSERT_EQ(s.getStatus(), Stream::StreamOk);
         ASSERT_EQ(std::memcmp(buf.data(), model.data() + pos, n), 0);
         pos += n;
      }
      else if (op == 2 && pos + n < 60000)
      {
         for (U32 i = 0; i < n; i++)
            buf[i] = char(rng());
         ASSERT_TRUE(s.writeBytes(n, buf.data()));
         if (pos + n > model.size())
            model.resize(pos + n);
         model.replace(pos, n, buf.data(), n);
         pos += n;
      }
      // Position and length must match the model after each step, even while written bytes still
      // sit in the buffer.
      ASSERT_EQ(s.tell(), pos);
      ASSERT_EQ(s.length(), model.size());
   }
   s.closeFile();
   EXPECT_EQ(testutil::readFile("rw.bin"), model);
}

// ---- MemStream

TEST(MemStream, EdgesOfTheBlock)
{
   U8 mem[16];
   for (U8 i = 0; i < 16; i++)
      mem[i] = i;
   MemStream s(16, mem);
   EXPECT_EQ(s.getStatus(), Stream::StreamOk);
   U8 buf[20] = {};
   EXPECT_FALSE(s.readBytes(20, buf));
   EXPECT_EQ(s.getStatus(), Stream::StreamEOS);
   EXPECT_EQ(buf[15], 15);
   EXPECT_EQ(s.tell(), 16u);

   EXPECT_TRUE(s.seek(0));
   EXPECT_TRUE(s.readBytes(16, buf));
   EXPECT_EQ(s.getStatus(), Stream::StreamOk);   // ending exactly at the end is fine

   EXPECT_TRUE(s.seek(0));
   EXPECT_TRUE(s.writeBytes(16, buf));
   // Writing differs from reading here: filling the last byte succeeds but already sets the end
   // status.
   EXPECT_EQ(s.getStatus(), Stream::StreamEOS);
   EXPECT_TRUE(s.seek(10));
   // From 10 there is room for 6, so the write fails and the position stops at 16.
   EXPECT_FALSE(s.writeBytes(10, buf));
   EXPECT_EQ(s.tell(), 16u);

   EXPECT_TRUE(s.seek(16));
   EXPECT_EQ(s.getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(s.seek(17));
   EXPECT_EQ(s.getStatus(), Stream::StreamUnknownError);
   // Positioned past the end, nothing moves and nothing is touched.
   EXPECT_FALSE(s.readBytes(1, buf));
   EXPECT_FALSE(s.writeBytes(1, buf));
   EXPECT_EQ(s.getStatus(), Stream::StreamUnknownError);
   EXPECT_TRUE(s.readBytes(0, buf));
   EXPECT_EQ(s.length(), 16u);
}

TEST(MemStream, Capabilities)
{
   U8 mem[4] = {1, 2, 3, 4};
   MemStream readOnly(4, mem, true, false);
   EXPECT_TRUE(readOnly.supports(Stream::StreamRead));
   EXPECT_FALSE(readOnly.supports(Stream::StreamWrite));
   EXPECT_TRUE(readOnly.supports(Stream::StreamPosition));
   // A combined mask is accepted when one of its capabilities is there, so reading alone is
   // enough.
   EXPECT_TRUE(readOnly.supports(Stream::StreamWrite | Stream::StreamRead));
   EXPECT_FALSE(readOnly.writeBytes(1, "x"));
   EXPECT_EQ(readOnly.getStatus(), Stream::StreamIllegalCall);
   EXPECT_EQ(mem[0], 1);

   MemStream writeOnly(4, mem, false, true);
   U8 c;
   EXPECT_FALSE(writeOnly.readBytes(1, &c));
   EXPECT_EQ(writeOnly.getStatus(), Stream::StreamIllegalCall);
}

// ---- ResizeFilterStream

TEST(ResizeFilterStream, Windows)
{
   U8 mem[100];
   for (U8 i = 0; i < 100; i++)
      mem[i] = i;
   MemStream base(100, mem);
   base.seek(33);

   ResizeFilterStream f;
   EXPECT_EQ(f.getStatus(), Stream::StreamClosed);
   EXPECT_FALSE(f.setWindow(0, 10));
   ASSERT_TRUE(f.attach(&base));
   EXPECT_EQ(f.underlying(), &base);
   EXPECT_EQ(f.getStatus(), Stream::StreamEOS);
   EXPECT_EQ(f.length(), 100u);
   EXPECT_FALSE(f.writeBytes(1, "x"));
   EXPECT_FALSE(f.supports(Stream::StreamWrite));
   EXPECT_TRUE(f.supports(Stream::StreamRead));

   // 90 + 20 passes the length of 100. A start of 100 is refused even with no bytes wanted,
   // whereas 90 + 10 ends exactly at the end and is accepted.
   EXPECT_FALSE(f.setWindow(90, 20));
   EXPECT_FALSE(f.setWindow(100, 0));
   ASSERT_TRUE(f.setWindow(90, 10));
   EXPECT_EQ(f.getStatus(), Stream::StreamOk);
   U8 buf[20] = {};
   EXPECT_FALSE(f.readBytes(20, buf));   // the window holds 10: they come, and the read fails
   EXPECT_EQ(f.getStatus(), Stream::StreamEOS);
   EXPECT_EQ(buf[0], 90);
   EXPECT_EQ(buf[9], 99);
   EXPECT_EQ(buf[10], 0);
   EXPECT_EQ(f.tell(), 10u);
   EXPECT_EQ(base.tell(), 33u);   // the attached stream is put back
   EXPECT_FALSE(f.readBytes(1, buf));
   EXPECT_EQ(f.getStatus(), Stream::StreamEOS);

   EXPECT_TRUE(f.seek(5));
   EXPECT_TRUE(f.readBytes(2, buf));
   EXPECT_EQ(buf[0], 95);
   // The end of the window is refused as a seek target, unlike offset 16 in the MemStream test,
   // yet the position moves to it.
   EXPECT_FALSE(f.seek(10));
   EXPECT_EQ(f.tell(), 10u);

   ASSERT_TRUE(f.setWindow(5, 0));
   EXPECT_EQ(f.getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(f.readBytes(1, buf));

   f.detach();
   EXPECT_EQ(f.getStatus(), Stream::StreamClosed);
   EXPECT_EQ(f.underlying(), nullptr);
   EXPECT_EQ(f.length(), 0u);
   EXPECT_EQ(f.tell(), 0u);
   EXPECT_FALSE(f.readBytes(1, buf));
   EXPECT_FALSE(f.seek(0));
}

TEST(ResizeFilterStream, OverAFileStream)
{
   testutil::ScopedTempDir dir;
   const std::string data = patternBytes(20000);
   testutil::writeFile("f.bin", data);
   FileStream file;
   ASSERT_TRUE(file.openPath("f.bin", File::Read));
   ResizeFilterStream f;
   ASSERT_TRUE(f.attach(&file));
   // The window runs from 8000 to 18000, across the block edges at 8192 and 16384.
   ASSERT_TRUE(f.setWindow(8000, 10000));
   std::string got;
   char buf[333];
   while (f.tell() < f.length())
   {
      U32 before = f.tell();
      const bool filled = f.readBytes(sizeof(buf), buf);
      // The difference in position is the number of bytes delivered, which a false result does not
      // tell. 10000 bytes are 30 reads of 333 and a last one of 10, which returns false at the end
      // of the window.
      got.append(buf, f.tell() - before);
      ASSERT_TRUE(filled || f.tell() == f.length());
   }
   EXPECT_EQ(got, data.substr(8000, 10000));
}
