/*
 * Packs values into small local buffers, moves back to the start and unpacks them, checking the
 * values, the exact bit positions and the error flag behind isValid(). The reader must repeat the
 * writer's order and widths, because plain values carry no description of themselves. Strings can
 * also depend on a string buffer that both ends must start with the same text and that each string
 * updates. Guard bytes around several buffers show whether a refused operation touched memory
 * outside its range. The last tests cover the shared packet stream and the streams that grow.
 */
#include "console/consoleObject.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "math/mPoint.h"
#include "unit/console/consoleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
   // The bits of a stream from bit 0 to its position, as '0'/'1' characters.
   std::string bitsOf(BitStream& s)
   {
      std::string out;
      // Bit 0 is the lowest bit of byte 0. i >> 3 picks the byte and i & 7 the bit in it, so bit
      // 10 is bit 2 of byte 1, and numbers appear with their lowest bit first.
      for (S32 i = 0; i < s.getBitPosition(); i++)
         out += ((s.getBuffer()[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
      return out;
   }
}

TEST(BitStream, BitOrderAndPartialBytes)
{
   U8 buffer[4] = {0, 0, 0, 0};
   BitStream s(buffer, sizeof(buffer));
   // The value 5 takes bits 0 to 2 (101) and the next 1 takes bit 3, giving binary 1101, which is
   // 0x0D.
   s.packUInt(5, 3);
   s.packUInt(1, 1);
   EXPECT_EQ(buffer[0], 0x0D);

   // Bits above the last one written are cleared; bits below the position kept.
   U8 full[2] = {0xFF, 0xFF};
   BitStream t(full, sizeof(full));
   // Three bits holding 2 leave 0x02, since the rest of the 0xFF byte is cleared. Writing a 1 at
   // bit 2 afterwards keeps bits 0 and 1 and gives 0x02 + 0x04 = 0x06.
   t.packUInt(2, 3);
   EXPECT_EQ(full[0], 0x02);
   t.setBitPosition(2);
   t.packUInt(1, 1);
   EXPECT_EQ(full[0], 0x06);

   // Values spanning byte borders read back.
   U8 big[16] = {};
   BitStream w(big, sizeof(big));
   // One leading bit pushes everything after it off the byte borders, so the 32-bit value is
   // spread over five bytes.
   w.packUInt(1, 1);
   w.packUInt(0xABCDEF12u, 32);
   w.packUInt(0x155, 9);
   w.seek(0);
   EXPECT_EQ(w.unpackUInt(1), 1u);
   EXPECT_EQ(w.unpackUInt(32), 0xABCDEF12u);
   EXPECT_EQ(w.unpackUInt(9), 0x155u);
   EXPECT_TRUE(w.isValid());
}

TEST(BitStream, LimitsSetTheErrorFlag)
{
   U8 one = 0xA5;
   BitStream s(&one, 1);
   for (int i = 0; i < 8; i++)
      EXPECT_EQ(s.unpackBool(), bool((0xA5 >> i) & 1));
   // Reading exactly to the end is allowed. Only the ninth read, past the single byte, returns
   // false and sets the flag.
   EXPECT_TRUE(s.isValid());
   EXPECT_FALSE(s.unpackBool());
   EXPECT_FALSE(s.isValid());

   U8 sixteen[17] = {};
   // The stream is told of 16 bytes only, so the 17th is a guard with a value that neither write
   // below uses.
   sixteen[16] = 0x77;
   BitStream w(sixteen, 16);
   U8 data[17];
   std::memset(data, 0x11, sizeof(data));
   // Filling the buffer to its last byte is no error; the single byte after it is.
   w.writeBytes(16, data);
   EXPECT_TRUE(w.isValid());
   w.write(U8(0x22));
   EXPECT_FALSE(w.isValid());
   EXPECT_EQ(sixteen[16], 0x77);   // nothing written past the buffer

   // A write limit below the buffer size.
   U8 buf[8] = {};
   BitStream limited(buf, 8, 2);
   limited.packUInt(0xFFFF, 16);
   EXPECT_TRUE(limited.isValid());
   // The limit of 2 bytes is used up by the 16 bits before. packBool normally gives back its
   // argument, so false for true shows that the bit was not written.
   EXPECT_FALSE(limited.packBool(true));
   EXPECT_FALSE(limited.isValid());
   EXPECT_EQ(buf[2], 0);

   // Attaching again clears the flag.
   limited.attachBuffer(buf, 8);
   EXPECT_TRUE(limited.isValid());
}

TEST(BitStream, PositionsOutsideTheBufferAndOverwideCounts)
{
   // A bit position set before the buffer moves nothing in either direction.
   U8 guard[12] = {};
   std::memset(guard, 0x5A, sizeof(guard));
   BitStream s(guard + 4, 4);
   // Bit -8 falls on guard[3], which is outside the stream but inside the array, so a stray write
   // would show as a lost 0x5A.
   s.setBitPosition(-8);
   s.packUInt(0, 8);
   EXPECT_FALSE(s.isValid());
   EXPECT_FALSE(s.packBool(false));
   s.writeBytes(2, "\0\0");
   for (int i = 0; i < 4; i++)
      EXPECT_EQ(guard[i], 0x5A) << i;
   s.attachBuffer(guard + 4, 4);
   s.setBitPosition(-3);
   // The ones show that a refused read leaves the destination alone.
   U8 out[4] = {1, 1, 1, 1};
   s.unpackBits(8, out);
   EXPECT_FALSE(s.unpackBool());
   EXPECT_FALSE(s.isValid());
   EXPECT_EQ(out[0], 1);
   EXPECT_EQ(s.getReadByteSize(), 0u);
   // This is one byte past the 4-byte buffer. The remaining size must stop at 0, since 4 - 5 in
   // unsigned arithmetic would wrap to a huge count.
   s.setBitPosition(8 * 4 + 8);
   EXPECT_EQ(s.getReadByteSize(), 0u);
   s.setBitPosition(8);
   EXPECT_EQ(s.getReadByteSize(), 3u);

   // A count wider than the 32-bit value writes 32 bits of it, nothing more.
   U8 buffer[16] = {};
   BitStream w(buffer, sizeof(buffer));
   w.packUInt(0xFFFFFFFFu, 64);
   EXPECT_EQ(w.getBitPosition(), 32);
   EXPECT_EQ(buffer[4], 0);

   // The most negative value keeps its magnitude in 32 bits.
   w.seek(0);
   w.packSignedInt(S32(0x80000001), 32);
   // A signed value uses one bit for the sign and the rest for the magnitude, so 7 is the largest
   // magnitude that 4 bits can hold.
   w.packSignedInt(-7, 4);
   w.seek(0);
   EXPECT_EQ(w.unpackSignedInt(32), S32(0x80000001));
   EXPECT_EQ(w.unpackSignedInt(4), -7);
   EXPECT_TRUE(w.isValid());
   w.packSignedInt(S32(0x80000000), 32);   // no representable magnitude; no overflow either
   EXPECT_TRUE(w.isValid());
}

TEST(BitStream, ClassIdsUseTheGroupsWidth)
{
   contest::ensureConsole();
   const U32 type = AbstractClassRep::NetClassTypeDataBlock;
   U32 count = AbstractClassRep::getNetClassCount(0, type);
   U32 bits = AbstractClassRep::getNetClassBitSize(0, type);
   // Without any class, count - 1 below would wrap around, so the test has to stop here.
   ASSERT_GT(count, 0u);

   U8 buffer[16] = {};
   BitStream s(buffer, sizeof(buffer));
   s.packClassId(count - 1, type, 0);
   EXPECT_EQ(U32(s.getBitPosition()), bits);
   s.packUInt(count, S32(bits));   // one past the last class
   s.seek(0);
   EXPECT_EQ(s.unpackClassId(type, 0), S32(count - 1));
   // An id out of range gives -1 but does not set the error flag, so callers must check the result
   // itself.
   EXPECT_EQ(s.unpackClassId(type, 0), -1);
   EXPECT_TRUE(s.isValid());

   // A group or type out of range is refused.
   s.packClassId(0, 3, 0);
   EXPECT_FALSE(s.isValid());
}

TEST(BitStream, IntegersAndFloats)
{
   U8 buffer[64] = {};
   BitStream s(buffer, sizeof(buffer));
   // The sign bit goes first, then the magnitude 5 in the other 7 bits, lowest bit first: 1, then
   // 1010000.
   s.packSignedInt(-5, 8);
   EXPECT_EQ(bitsOf(s), "1" "1010000");
   s.packUnitFloat(1.0f, 8);
   // Unit floats are scaled by the largest code and cut down: 0.5 * 255 = 127.5 gives 127. The
   // signed form maps -1..1 onto 0..63 for 6 bits.
   s.packUnitFloat(0.5f, 8);
   s.packSignedUnitFloat(-1.0f, 6);
   s.packSignedUnitFloat(1.0f, 6);
   s.seek(0);
   EXPECT_EQ(s.unpackSignedInt(8), -5);
   // The codes are read as plain integers to check the packed bits themselves, without the
   // conversion back to float.
   EXPECT_EQ(s.unpackUInt(8), 255u);
   EXPECT_EQ(s.unpackUInt(8), 127u);
   EXPECT_EQ(s.unpackUInt(6), 0u);
   EXPECT_EQ(s.unpackUInt(6), 63u);

   s.seek(0);
   s.packUInt(127, 8);
   s.seek(0);
   // The loss shows here: 0.5 comes back as 127 / 255, about 0.498.
   EXPECT_FLOAT_EQ(s.unpackUnitFloat(8), 127.0f / 255.0f);
}

TEST(BitStream, RangedIntegerWidths)
{
   // The width follows from the number of values in the range, not from the maximum: 0..15 has 16
   // values and fits 4 bits, 0..16 has 17 and needs 5, and 10..265 has 256 and needs only 8. A
   // range of one value costs no bits.
   struct Case
   {
      U32 min, max, value;
      S32 bits;
   } cases[] = {
      {0, 0, 0, 0},
      {0, 1, 1, 1},
      {0, 15, 9, 4},
      {0, 16, 16, 5},
      {10, 265, 200, 8},
      {0, 0xFFFFFFFEu, 0x7FFFFFFFu, 32},
      {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 31},   // the full range wraps to 31 bits
   };
   for (const Case& c : cases)
   {
      U8 buffer[8] = {};
      BitStream s(buffer, sizeof(buffer));
      EXPECT_EQ(BitStream::rangedBitCount(c.min, c.max), c.bits) << c.min << ".." << c.max;
      s.writeRangedU32(c.value, c.min, c.max);
      EXPECT_EQ(s.getBitPosition(), c.bits);
      s.seek(0);
      // The last case reads back correctly because its value, 0x7FFFFFFF, is the largest that fits
      // 31 bits.
      EXPECT_EQ(s.readRangedU32(c.min, c.max), c.value);
   }
}

TEST(BitStream, HuffmanStringsCostTheirCodeBits)
{
   // The space and 'e' have 4-bit codes; the space is 1,1,1,0 in stream order.
   EXPECT_EQ(BitStream::huffmanCodeLength(' '), 4u);
   EXPECT_EQ(BitStream::huffmanCodeLength('e'), 4u);
   EXPECT_EQ(BitStream::huffmanCodeLength(0x80), 15u);
   EXPECT_EQ(BitStream::huffmanCodeLength('2'), 8u);
   // The two starting values lie outside the possible results, so the first character replaces
   // both.
   U32 shortest = 99, longest = 0;
   for (int c = 0; c < 256; c++)
   {
      shortest = std::min(shortest, BitStream::huffmanCodeLength(U8(c)));
      longest = std::max(longest, BitStream::huffmanCodeLength(U8(c)));
   }
   EXPECT_EQ(shortest, 4u);
   EXPECT_EQ(longest, 15u);

   U8 buffer[600] = {};
   BitStream s(buffer, sizeof(buffer));
   s.writePString(" ");
   // A flag of 1 announces Huffman codes, then come the length 1 in 8 bits, lowest bit first, and
   // the code of the space.
   EXPECT_EQ(bitsOf(s), "1" "10000000" "1110");

   s.seek(0);
   s.writePString("the");
   // One flag bit, 8 length bits and 14 code bits, where the raw letters would take 24.
   EXPECT_EQ(s.getBitPosition(), 1 + 8 + 14);
   EXPECT_EQ(buffer[0] & 1, 1);

   // High bytes are sent raw (flag 0).
   s.seek(0);
   const char high[] = "\x80\x81\xFE";
   s.writePString(high);
   // Three raw bytes take 24 bits. The code for 0x80 alone is 15 bits long, so coding would make
   // this string longer.
   EXPECT_EQ(s.getBitPosition(), 1 + 8 + 24);
   EXPECT_EQ(buffer[0] & 1, 0);

   const char* texts[] = {"", "the quick brown fox", "\x80\x81\xFE", "Mixed CASE 12345 !?/\\~", "a"};
   for (const char* text : texts)
   {
      s.seek(0);
      s.writePString(text);
      s.seek(0);
      // The length field has 8 bits, so 255 characters and a terminator are the most that one
      // string can need.
      char out[256];
      s.readPString(out);
      EXPECT_STREQ(out, text);
      EXPECT_TRUE(s.isValid());
   }

   // Strings are cut at maxLength and at 255 characters.
   std::string longText(300, 'e');
   s.seek(0);
   s.writePString(longText.c_str());
   s.seek(0);
   char out[256];
   s.readPString(out);
   EXPECT_EQ(std::string(out), std::string(255, 'e'));
   s.seek(0);
   s.writePString("abcdef", 4);
   s.seek(0);
   s.readPString(out);
   EXPECT_STREQ(out, "abcd");
}

TEST(BitStream, StringBufferSendsTheCommonPrefixAsALength)
{
   U8 buffer[256] = {};
   // Both ends must start from the same text, because only the length of the shared prefix is sent
   // and the receiver takes the characters from its own buffer.
   char sendBuffer[256] = "player1";
   BitStream s(buffer, sizeof(buffer));
   s.setStringBuffer(sendBuffer);
   // "player1" and "player2" share six characters, so only the "2" is sent as text. Its code is 8
   // bits long, no shorter than the raw byte.
   s.writePString("player2");
   // Flag 1, prefix 6 in 8 bits, then "2" as flag 0, length 1, one raw byte.
   EXPECT_EQ(bitsOf(s), std::string("1") + "01100000" + "0" + "10000000" + "01001100");
   EXPECT_STREQ(sendBuffer, "player2");
   s.writePString("x");
   // After "x" the buffer holds just that letter, so this string shares a prefix of 1. The
   // receiver gets it right only if its buffer was replaced by every string before.
   s.writePString("xylophone");

   char receiveBuffer[256] = "player1";
   BitStream r(buffer, sizeof(buffer));
   r.setStringBuffer(receiveBuffer);
   char out[256];
   r.readPString(out);
   EXPECT_STREQ(out, "player2");
   r.readPString(out);
   EXPECT_STREQ(out, "x");
   r.readPString(out);
   EXPECT_STREQ(out, "xylophone");
   EXPECT_STREQ(receiveBuffer, "xylophone");
   EXPECT_TRUE(r.isValid());
}

TEST(BitStream, ReceivedStringsNeverPassTheBuffer)
{
   // A sender claiming a 200-character prefix followed by 100 more.
   U8 packet[512] = {};
   BitStream w(packet, sizeof(packet));
   w.packBool(true);
   w.packUInt(200, 8);
   w.writeHuffString(std::string(100, 'z').c_str(), 255);

   // The string buffer sits at the start of a guarded block.
   std::vector<char> block(400, '#');
   // The receiver really holds 200 characters, so the claimed prefix is valid and only the total
   // of 200 + 100 = 300 goes past 255.
   std::memset(block.data(), 'a', 200);
   block[200] = 0;
   BitStream r(packet, sizeof(packet));
   r.setStringBuffer(block.data());
   char out[256];
   std::memset(out, '#', sizeof(out));
   r.readPString(out);
   EXPECT_FALSE(r.isValid());
   // The string buffer counts as 256 bytes; a changed '#' beyond that would mean the joined string
   // ran over.
   for (size_t i = 256; i < block.size(); i++)
      ASSERT_EQ(block[i], '#') << i;
   EXPECT_EQ(out[0], 0);

   // A prefix longer than what the receiver holds is refused too.
   U8 packet2[64] = {};
   BitStream w2(packet2, sizeof(packet2));
   w2.packBool(true);
   // The receiver has only the three characters of "abc", so a prefix of 50 would reach past its
   // text.
   w2.packUInt(50, 8);
   w2.writeHuffString("x", 255);
   char small[256] = "abc";
   BitStream r2(packet2, sizeof(packet2));
   r2.setStringBuffer(small);
   r2.readPString(out);
   EXPECT_FALSE(r2.isValid());

   // Reading into a short destination at the Huffman level.
   BitStream r3(packet, sizeof(packet));
   // This skips the flag and the 8-bit prefix length, landing on the 100-character string, which
   // cannot fit in 10 bytes.
   r3.setBitPosition(9);
   char tiny[10];
   r3.readHuffString(tiny, sizeof(tiny));
   EXPECT_FALSE(r3.isValid());
   EXPECT_STREQ(tiny, "");

   // A string cut off by the end of the packet.
   U8 cut[3] = {};
   BitStream w4(cut, sizeof(cut));
   w4.packBool(false);
   // The 3-byte packet has 15 bits left after the flag and length, far from the 200 characters
   // claimed. The result must be empty, not a partial string.
   w4.packUInt(200, 8);
   BitStream r4(cut, sizeof(cut));
   r4.readPString(out);
   EXPECT_FALSE(r4.isValid());
   EXPECT_STREQ(out, "");
}

TEST(BitStream, VectorsPointsAndTransforms)
{
   U8 buffer[256] = {};
   BitStream s(buffer, sizeof(buffer));

   // The squares 0.2304 + 0.36 + 0.4096 add up to 1, as packing a unit vector requires.
   Point3F v(0.48f, -0.6f, 0.64f);
   s.packUnitVector(v, 10);
   EXPECT_EQ(s.getBitPosition(), 21);
   s.packNormalVector(v, 8, 6);
   EXPECT_EQ(s.getBitPosition(), 21 + 14);
   s.packNormalVector(Point3F(0, 0, 1), 8, 6);
   s.seek(0);
   Point3F u, n, up;
   s.unpackUnitVector(&u, 10);
   s.unpackNormalVector(&n, 8, 6);
   s.unpackNormalVector(&up, 8, 6);
   EXPECT_NEAR(u.x, v.x, 0.01f);
   EXPECT_NEAR(u.y, v.y, 0.01f);
   EXPECT_NEAR(u.z, v.z, 0.01f);
   EXPECT_NEAR(n.x, v.x, 0.1f);
   EXPECT_NEAR(n.y, v.y, 0.1f);
   EXPECT_NEAR(n.z, v.z, 0.05f);
   EXPECT_NEAR(up.z, 1.0f, 1e-6f);

   Point3F q = v;
   // Quantizing in place gives exactly what the receiver unpacks, so a sender can work with the
   // same rounded vector; hence the exact comparison.
   BitStream::quantizeUnitVector(&q, 10);
   EXPECT_EQ(q, u);

   // Points: without a compression point three raw floats; close to it the
   // offset in 16-bit integers; far away raw again.
   s.seek(0);
   Point3F p(12.5f, -3.25f, 1000.0f);
   s.packPoint(p);
   EXPECT_EQ(s.getBitPosition(), 2 + 96);
   s.setCompressionPoint(Point3F(10, 0, 1000));
   // In steps of 0.01 the offset from (10, 0, 1000) is about (250, -325, 0), which fits 16 signed
   // bits. The 2 leading bits say which size was used.
   s.packPoint(p, 0.01f);
   EXPECT_EQ(s.getBitPosition(), 98 + 2 + 3 * 16);
   // 100000 is above 32767, the most that 16 signed bits hold, but below 131071, the limit for 18.
   s.packPoint(Point3F(10 + 1000, 0, 1000), 0.01f);   // 100000 units: class 1
   EXPECT_EQ(s.getBitPosition(), 148 + 2 + 3 * 18);
   s.packPoint(Point3F(1e6f, 0, 0), 0.01f);
   EXPECT_EQ(s.getBitPosition(), 204 + 2 + 96);
   s.seek(0);
   Point3F a, b, c, d;
   // This point was packed before the compression point was set. It still reads back exactly,
   // because raw points do not depend on that point.
   s.unpackPoint(&a);
   s.unpackPoint(&b, 0.01f);
   s.unpackPoint(&c, 0.01f);
   s.unpackPoint(&d, 0.01f);
   EXPECT_EQ(a, p);
   EXPECT_NEAR(b.x, p.x, 0.011f);
   EXPECT_NEAR(b.y, p.y, 0.011f);
   EXPECT_NEAR(b.z, p.z, 0.011f);
   EXPECT_NEAR(c.x, 1010.0f, 0.011f);
   EXPECT_EQ(d, Point3F(1e6f, 0, 0));

   // A rotation of 90 degrees about z with a translation.
   F32 m[16] = {0, -1, 0, 5, 1, 0, 0, -7, 0, 0, 1, 2.5f, 0, 0, 0, 1};
   s.seek(0);
   s.packAffineTransform(m);
   // Six 32-bit values and one bit replace the 16 floats, so the matrix is rebuilt on reading and
   // compared with a tolerance.
   EXPECT_EQ(s.getBitPosition(), 6 * 32 + 1);
   s.seek(0);
   F32 r[16];
   s.unpackAffineTransform(r);
   for (int i = 0; i < 16; i++)
      EXPECT_NEAR(r[i], m[i], 1e-5f) << i;
   EXPECT_TRUE(s.isValid());
}

TEST(BitStream, TypedStreamOperationsAndSharedPacket)
{
   U8 buffer[64] = {};
   BitStream s(buffer, sizeof(buffer));
   s.packBool(true);   // everything after this is off byte boundaries
   s.writeU32(0xDEADBEEF);
   s.writeF32(1.5f);
   s.writeLongString(100, "long text");
   s.seek(0);
   // seek counts whole bytes, so the leading bit has to be skipped by bit position.
   s.setBitPosition(1);
   U32 v = 0;
   F32 f = 0;
   // The maximum length of 100 does not include the terminator.
   char text[101];
   s.readU32(&v);
   s.readF32(&f);
   s.readLongString(100, text);
   EXPECT_EQ(v, 0xDEADBEEFu);
   EXPECT_EQ(f, 1.5f);
   EXPECT_STREQ(text, "long text");

   // Bytes up to tell() go to another stream.
   U8 copy[64] = {};
   MemStream mem(sizeof(copy), copy);
   EXPECT_TRUE(s.writeBufferTo(mem));
   EXPECT_EQ(mem.tell(), s.tell());
   EXPECT_EQ(std::memcmp(copy, buffer, s.tell()), 0);

   BitStream* packet = BitStream::sharedPacketStream();
   EXPECT_EQ(packet->length(), 1500u);
   EXPECT_EQ(packet->getWriteLimit(), 1500 * 8);
   packet->writeU32(7);
   EXPECT_EQ(packet->tell(), 4u);
   // The second call hands out the same bytes, so the 7 written above is still there. Its argument
   // limits reading to 4 bytes, or 32 bits, while writing may still use all 1500.
   BitStream* received = BitStream::sharedPacketStream(4);
   EXPECT_EQ(received->getReadLimit(), 32);
   EXPECT_EQ(received->getWriteLimit(), 1500 * 8);
   U32 seven = 0;
   received->readU32(&seven);
   EXPECT_EQ(seven, 7u);
   received->readU32(&seven);
   EXPECT_FALSE(received->isValid());
}

TEST(BitStream, GrowingStreams)
{
   InfiniteBitStream infinite;
   EXPECT_EQ(infinite.length(), 3000u);
   std::vector<U8> data(10000);
   for (size_t i = 0; i < data.size(); i++)
      data[i] = U8(i * 7);
   infinite.packBool(true);
   infinite.writeBytes(U32(data.size()), data.data());
   EXPECT_TRUE(infinite.isValid());
   // One bit and 10000 bytes round up to 10001 bytes, and the stream must still have 1500 bytes of
   // room after them.
   EXPECT_GE(infinite.length(), 10001u + 1500u);
   infinite.seek(0);
   EXPECT_TRUE(infinite.unpackBool());
   std::vector<U8> back(data.size());
   infinite.readBytes(U32(back.size()), back.data());
   EXPECT_EQ(back, data);

   infinite.seek(10);
   // Compacting keeps the bytes up to the position and 3000 more, so the length depends on where
   // the stream stands.
   infinite.compact();
   EXPECT_EQ(infinite.length(), 10u + 3000u);
   infinite.rewind();
   infinite.compact();
   EXPECT_EQ(infinite.length(), 3000u);

   ResizeBitStream resize(100);
   EXPECT_EQ(resize.length(), 200u);
   // At 150 of 200 only 50 bytes are left, fewer than the 100 given to the constructor, so the
   // stream grows. At 160 of 350 there are 190 left and the length stays.
   resize.seek(150);
   resize.ensureRoom();
   EXPECT_EQ(resize.length(), 350u);
   resize.seek(160);
   resize.ensureRoom();
   EXPECT_EQ(resize.length(), 350u);
}
