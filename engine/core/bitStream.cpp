/*
 * Writes and reads values at arbitrary bit positions in a byte buffer, so that a packet spends
 * only the bits each value needs. Integers, quantized floats, vectors, strings and class ids are
 * reduced to packBits and packBool on the way out and to unpackBits and unpackBool on the way in,
 * which share one bit position and check it against a write or read limit. The stream holds no
 * type information, so reads must repeat the writes in the same order with the same bit counts,
 * scale, compression point and string buffer. A failed access sets mError and leaves the position
 * alone, which lets callers test once after several reads. The resizing streams own their buffer
 * and enlarge it, while one global stream serves packets about to be sent or just received.
 */
#include "core/bitStream.h"

#include "console/consoleObject.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"

#include <cmath>
#include <cstring>

namespace
{
   const F32 kPi = 3.14159265358979323846f;

   // ---- Huffman code for strings -----------------------------------------
   //
   // A fixed code built from the letter frequencies of typical game text.
   // Bytes from 128 up have frequency 0 (weight 1) and get the longest codes.
   const U32 kCharFrequencies[256] = {
      0,    0,   0,   0,   0,    0,    0,   0,   0,   329,  21,  0,    0,   0,    0,    0,
      0,    0,   0,   0,   0,    0,    0,   0,   0,   0,    0,   0,    0,   0,    0,    0,
      2809, 68,  0,   27,  0,    58,   3,   62,  4,   7,    0,   0,    15,  65,   554,  3,
      394,  404, 189, 117, 30,   51,   27,  15,  34,  32,   80,  1,    142, 3,    142,  39,
      0,    144, 125, 44,  122,  275,  70,  135, 61,  127,  8,   12,   113, 246,  122,  36,
      185,  1,   149, 309, 335,  12,   11,  14,  54,  151,  0,   0,    2,   0,    0,    211,
      0,    2090, 344, 736, 993, 2872, 701, 605, 646, 1552, 328, 305,  1240, 735, 1533, 1713,
      562,  3,   1775, 1149, 1469, 979, 407, 553, 59, 279,  31,  0,    0,   0,    68,   0,
   };

   // Leaves store symbol + 1 negated so that symbol 0 becomes -1 and stays distinct from node
   // index 0.
   struct HuffNode
   {
      U32 weight;
      S16 child0;   // >= 0: node index; < 0: leaf -(symbol + 1)
      S16 child1;
   };

   // The code for one byte value, ready to be handed to packBits. The length must stay within the
   // 32 bits of code, since packBits reads that many bits from it.
   struct HuffLeaf
   {
      U32 code;      // first bit (the root's) lowest
      U8 length;
   };

   // The code tree in two forms: nodes is walked bit by bit when reading, leaves is looked up by
   // byte value when writing. Both ends of a connection must build the same tree, so a change to
   // the frequencies or to the way ties are resolved changes the format.
   struct HuffTables
   {
      HuffNode nodes[256];   // node 0 is the root; 255 inner nodes follow
      HuffLeaf leaves[256];

      HuffTables()
      {
         // Working list: entries are node references in the same encoding
         // as the children (negative for leaves).
         S16 work[256];
         U32 weights[256];
         for (S32 i = 0; i < 256; i++)
         {
            work[i] = S16(-(i + 1));
            // The added 1 gives unused byte values a weight too, so every byte gets a code and can
            // be sent.
            weights[i] = kCharFrequencies[i] + 1;
         }
         S32 nodeCount = 1;   // node 0 is reserved for the root
         S32 n = 256;
         while (n > 1)
         {
            // Both start values lie above any weight in the table, so the first two entries
            // scanned replace them and i1 and i2 end up different. The strict comparisons below
            // keep the earlier entry on a tie, which makes the tree depend on list order.
            U32 m1 = 4294967294u, m2 = 4294967295u;
            S32 i1 = 0, i2 = 0;
            for (S32 i = 0; i < n; i++)
            {
               U32 w = weights[i];
               if (w < m1)
               {
                  m2 = m1;
                  i2 = i1;
                  m1 = w;
                  i1 = i;
               }
               else if (w < m2)
               {
                  m2 = w;
                  i2 = i;
               }
            }
            HuffNode& node = nodes[nodeCount];
            node.weight = m1 + m2;
            node.child0 = work[i1];
            node.child1 = work[i2];
            // The merged node takes the lower slot and the last entry fills the higher one, so the
            // list stays gapless as it shrinks. Since lo < hi <= n - 1, the entry moved is never
            // the node just stored.
            S32 lo = i1 < i2 ? i1 : i2;
            S32 hi = i1 < i2 ? i2 : i1;
            work[lo] = S16(nodeCount);
            weights[lo] = node.weight;
            work[hi] = work[n - 1];
            weights[hi] = weights[n - 1];
            nodeCount++;
            n--;
         }
         // 256 leaves take 255 merges, filling nodes 1 to 255, and the last one made is the root.
         // It is copied to index 0, where decoding starts; no child refers to it, so no reference
         // needs changing.
         nodes[0] = nodes[nodeCount - 1];
         std::memset(leaves, 0, sizeof(leaves));
         assignCodes(0, 0, 0);
      }

      // Walks the tree and records the path to each leaf. Taking child1 at some depth sets the bit
      // of that number, so the root's decision is bit 0 and packBits, which sends low bits first,
      // emits it first. A reference of -66 is the leaf of symbol 65.
      void assignCodes(S16 ref, U32 code, U8 depth)
      {
         if (ref < 0)
         {
            HuffLeaf& leaf = leaves[-ref - 1];
            leaf.code = code;
            leaf.length = depth;
            return;
         }
         assignCodes(nodes[ref].child0, code, U8(depth + 1));
         assignCodes(nodes[ref].child1, code | (1u << depth), U8(depth + 1));
      }
   };

   // Built at the first compressed string read or written.
   const HuffTables& huffTables()
   {
      static const HuffTables sTables;
      return sTables;
   }

   // floorLog2(nextPowerOfTwo(n)): the bits a value below n needs, with the
   // full 32-bit range (n wrapped to 0) taking 31 bits as the stored formats
   // expect.
   S32 bitsForRangeSize(U32 n)
   {
      if (n == 0)
         return 31;
      // Finds the smallest count whose power of two reaches n: 6 values need 3 bits, 1 value needs
      // none. The shift is done in 64 bits because it can reach 32.
      S32 bits = 0;
      while (bits < 32 && (U64(1) << bits) < U64(n))
         bits++;
      return bits;
   }

   U32 maxForBits(S32 bitCount)
   {
      // 32 bits are handled apart because shifting a 32-bit value by 32 is undefined in C++.
      return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
   }

   // Float to unsigned integer, truncating toward zero; out-of-range values
   // are clamped rather than left undefined.
   U32 floatToU32(F32 f)
   {
      // Written as a negated comparison so that NaN, for which every comparison is false, also
      // gives 0.
      if (!(f > 0.0f))
         return 0;
      // As a float this constant rounds up to 2^32, so each float that passes the test fits in 32
      // bits.
      if (f >= 4294967295.0f)
         return 0xFFFFFFFFu;
      return U32(f);
   }

   S32 floatToS32(F32 f)
   {
      // NaN is the one value that differs from itself.
      if (!(f == f))
         return 0;
      if (f >= 2147483647.0f)
         return S32_MAX_VALUE;
      if (f <= -2147483648.0f)
         return -S32_MAX_VALUE - 1;
      return S32(f);
   }

   // The global shared packet stream.
   U8 gPacketBuffer[BitStream::MaxPacketDataSize];
   // Defined after the buffer it wraps. There is one stream for the whole program, so whoever
   // obtains it uses the same position and the same bytes.
   BitStream gPacketStream(gPacketBuffer, BitStream::MaxPacketDataSize);
}

// ---------------------------------------------------------------------------
// Set-up and positions

BitStream::BitStream(void* data, U32 size, S32 maxWriteSize)
{
   // Set here and not in attachBuffer, so attaching another buffer later keeps the string buffer
   // in use.
   mStringBuffer = nullptr;
   attachBuffer(data, size, maxWriteSize);
}

// Points the stream at caller-supplied memory and rewinds it, dropping the error flag and
// compression point. Limits are kept in bits: 1500 bytes give 12000. A negative maxWriteSize makes
// the write limit equal to the read limit, while 0 forbids writing. The contents are left as they
// are.
void BitStream::attachBuffer(void* data, U32 size, S32 maxWriteSize)
{
   mData = static_cast<U8*>(data);
   mBufferSize = size;
   mBitPosition = 0;
   mReadLimit = S32(size << 3);
   mWriteLimit = S32((maxWriteSize >= 0 ? U32(maxWriteSize) : size) << 3);
   mError = false;
   mCompressionPointSet = false;
   mStatus = StreamOk;
}

// Takes a byte position, not a bit position. The position is not checked here; the next pack or
// unpack compares it with its limit. mError is left unchanged.
bool BitStream::seek(U32 position)
{
   mBitPosition = S32(position << 3);
   return true;
}

bool BitStream::readBytes(U32 size, void* buffer)
{
   // A read the buffer cannot fill moves nothing, sets the error flag and
   // fails, as a short read does on every stream.
   if (size == 0)
      return true;
   // Summed in 64 bits so that a huge size cannot wrap around and pass the test.
   if (mBitPosition < 0 || S64(mBitPosition) + S64(size) * 8 > S64(mReadLimit))
   {
      mError = true;
      return false;
   }
   unpackBits(S32(size << 3), buffer);
   return true;
}

// Works from any bit position, since the bytes go through packBits. Data that does not fit is
// reported through mError, not through the result, which is always true.
bool BitStream::writeBytes(U32 size, const void* buffer)
{
   packBits(S32(size << 3), buffer);
   return true;
}

// Zeroes the whole buffer but leaves the position, limits and error flag alone.
void BitStream::clear()
{
   if (mData && mBufferSize)
      std::memset(mData, 0, mBufferSize);
}

bool BitStream::writeBufferTo(Stream& stream)
{
   // Limited to the buffer because the position can be set beyond it. An empty stream succeeds
   // without calling the target.
   U32 n = tell();
   if (n > mBufferSize)
      n = mBufferSize;
   return n == 0 || stream.writeBytes(n, mData);
}

// ---------------------------------------------------------------------------
// Raw bits

void BitStream::packBits(S32 bitCount, const void* source)
{
   // A count of zero or less is a no-op, not an error. Otherwise the write is all or nothing: if
   // the bits do not fit, neither the buffer nor the position changes.
   if (bitCount <= 0)
      return;
   // A position moved before the buffer by hand is as bad as one past it.
   if (mBitPosition < 0 || S64(mBitPosition) + bitCount > S64(mWriteLimit))
   {
      mError = true;
      return;
   }
   const U8* src = static_cast<const U8*>(source);
   S32 pos = mBitPosition;
   S32 left = bitCount;
   S32 srcBit = 0;
   // Each pass fills the rest of one destination byte. Writing 10 bits at position 5 first takes 3
   // bits for byte 0, then 7 bits for byte 1; the second pass starts at source bit 3 and so needs
   // parts of two source bytes.
   while (left > 0)
   {
      S32 byte = pos >> 3;
      S32 bit = pos & 7;
      S32 take = 8 - bit;
      if (take > left)
         take = left;
      // Gather `take` bits from the source starting at srcBit.
      U32 srcByte = U32(srcBit >> 3);
      U32 srcShift = U32(srcBit & 7);
      U32 bits = U32(src[srcByte]) >> srcShift;
      // The next source byte is touched only if wanted bits lie in it, so nothing beyond the
      // source's last needed byte is read.
      if (srcShift + U32(take) > 8)
         bits |= U32(src[srcByte + 1]) << (8 - srcShift);
      bits &= (1u << take) - 1;
      // Keep the bits below the position; clear those above the last one.
      U8 keepMask = U8((1u << bit) - 1);
      // Bits after the written ones in this byte become 0: writing three 0 bits at bit 2 of 0xFF
      // leaves 0x03. Going back to overwrite a field therefore also wipes what follows it in its
      // last byte; packBool is the call that changes a single bit.
      mData[byte] = U8((mData[byte] & keepMask) | (bits << bit));
      pos += take;
      srcBit += take;
      left -= take;
   }
   mBitPosition = pos;
}

// Copies whole bytes, so the destination needs room for bitCount rounded up to 8: 10 bits write 2
// bytes. On failure the destination is not touched, so callers that preset it, like unpackUInt,
// keep their default.
void BitStream::unpackBits(S32 bitCount, void* destination)
{
   if (bitCount <= 0)
      return;
   if (mBitPosition < 0 || S64(mBitPosition) + bitCount > S64(mReadLimit))
   {
      mError = true;
      return;
   }
   U8* dst = static_cast<U8*>(destination);
   S32 byteCount = (bitCount + 7) >> 3;
   S32 pos = mBitPosition;
   S32 shift = pos & 7;
   const U8* src = mData + (pos >> 3);
   // Bits of the last destination byte beyond bitCount hold what follows in
   // the stream, as far as the buffer goes.
   const U8* end = mData + mBufferSize;
   for (S32 i = 0; i < byteCount; i++)
   {
      U32 lo = src + i < end ? src[i] : 0;
      U32 value = lo >> shift;
      // With a shift of 0 the source byte is already complete. Otherwise its upper part comes from
      // the next byte, which is left out at the end of the buffer.
      if (shift && src + i + 1 < end)
         value |= U32(src[i + 1]) << (8 - shift);
      dst[i] = U8(value);
   }
   mBitPosition += bitCount;
}

// Returns the flag so that a caller can write it and branch on it in one expression, as
// writePString does. If there is no room the result is false whatever the flag was.
bool BitStream::packBool(bool flag)
{
   if (mBitPosition < 0 || mBitPosition + 1 > mWriteLimit)
   {
      mError = true;
      return false;
   }
   // Only the addressed bit changes; its neighbours keep their values.
   U8 mask = U8(1u << (mBitPosition & 7));
   if (flag)
      mData[mBitPosition >> 3] |= mask;
   else
      mData[mBitPosition >> 3] &= U8(~mask);
   mBitPosition++;
   return flag;
}

// Past the read limit this returns false and sets mError, so a loop that consumes bits has to test
// mError as well.
bool BitStream::unpackBool()
{
   if (mBitPosition < 0 || mBitPosition + 1 > mReadLimit)
   {
      mError = true;
      return false;
   }
   bool flag = (mData[mBitPosition >> 3] >> (mBitPosition & 7)) & 1;
   mBitPosition++;
   return flag;
}

// ---------------------------------------------------------------------------
// Integers and floats

void BitStream::packUInt(U32 value, S32 bitCount)
{
   // The value holds 32 bits; a wider count would read past it.
   packBits(bitCount > 32 ? 32 : bitCount, &value);
}

U32 BitStream::unpackUInt(S32 bitCount)
{
   // Starts at 0 because a failed unpackBits leaves it alone; a failed read thus returns 0.
   U32 value = 0;
   if (bitCount > 32)
      bitCount = 32;
   unpackBits(bitCount, &value);
   // unpackBits leaves following stream bits in the last byte, so they are masked off here.
   return bitCount >= 32 ? value : value & maxForBits(bitCount);
}

// Stored as a sign bit followed by bitCount - 1 bits of magnitude, not as two's complement. 4 bits
// hold -7 to 7; a larger magnitude loses its high bits, so 9 comes back as 1.
void BitStream::packSignedInt(S32 value, S32 bitCount)
{
   // The magnitude is taken in unsigned arithmetic, so the most negative
   // value does not overflow.
   U32 magnitude = value < 0 ? 0u - U32(value) : U32(value);
   packBool(value < 0);
   packUInt(magnitude, bitCount - 1);
}

S32 BitStream::unpackSignedInt(S32 bitCount)
{
   bool negative = unpackBool();
   S32 value = S32(unpackUInt(bitCount - 1));
   return negative ? -value : value;
}

// Both ends belong to the range, hence the + 1: 10 to 15 is 6 values and takes 3 bits.
S32 BitStream::rangedBitCount(U32 rangeStart, U32 rangeEnd)
{
   return bitsForRangeSize(rangeEnd - rangeStart + 1);
}

// Sends the distance from rangeStart. The value is not checked, so callers must keep it within the
// range.
void BitStream::writeRangedU32(U32 value, U32 rangeStart, U32 rangeEnd)
{
   packUInt(value - rangeStart, rangedBitCount(rangeStart, rangeEnd));
}

// The result can exceed rangeEnd when the range size is no power of two: for 10 to 15, the 3 bits
// can yield up to 17.
U32 BitStream::readRangedU32(U32 rangeStart, U32 rangeEnd)
{
   return rangeStart + unpackUInt(rangedBitCount(rangeStart, rangeEnd));
}

// Expects 0 to 1 and truncates to a step: 0.5 in 8 bits is 127.5, stored as 127 and read back as
// about 0.498. Both 0 and 1 survive exactly. Negative input and NaN become 0; input above 1 is not
// clamped to the field.
void BitStream::packUnitFloat(F32 f, S32 bitCount)
{
   packUInt(floatToU32(f * F32(maxForBits(bitCount))), bitCount);
}

F32 BitStream::unpackUnitFloat(S32 bitCount)
{
   return F32(unpackUInt(bitCount)) / F32(maxForBits(bitCount));
}

// Maps -1 to 1 onto the unsigned steps. The ends are exact but 0 is not: in 8 bits it is stored as
// 127 and returns as about -0.004.
void BitStream::packSignedUnitFloat(F32 f, S32 bitCount)
{
   packUInt(floatToU32((f + 1.0f) * 0.5f * F32(maxForBits(bitCount))), bitCount);
}

F32 BitStream::unpackSignedUnitFloat(S32 bitCount)
{
   return F32(unpackUInt(bitCount)) * 2.0f / F32(maxForBits(bitCount)) - 1.0f;
}

// ---------------------------------------------------------------------------
// Vectors, points and transforms

void BitStream::packUnitVector(const Point3F& v, S32 bitCount)
{
   // The direction is sent as two angles, one around z measured from the y axis and one above the
   // xy plane, each scaled to -1 to 1. The length is lost. The first covers a full turn and the
   // second half a turn, so the first gets one more bit to keep the step about equal.
   F32 a = std::atan2(v.x, v.y) / kPi;
   F32 b = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) / (kPi * 0.5f);
   packSignedUnitFloat(a, bitCount + 1);
   packSignedUnitFloat(b, bitCount);
}

void BitStream::unpackUnitVector(Point3F* v, S32 bitCount)
{
   F32 a = unpackSignedUnitFloat(bitCount + 1) * kPi;
   F32 b = unpackSignedUnitFloat(bitCount) * (kPi * 0.5f);
   v->x = std::sin(a) * std::cos(b);
   v->y = std::cos(a) * std::cos(b);
   v->z = std::sin(b);
}

// Stores z directly and the direction around z as an angle, letting callers choose the precision
// of each. Dividing by two pi puts the angle in -0.5 to 0.5, so unpackNormalVector must multiply
// by the same factor.
void BitStream::packNormalVector(const Point3F& v, S32 angleBitCount, S32 zBitCount)
{
   packSignedUnitFloat(v.z, zBitCount);
   // Straight up or down the angle means nothing, but a value is still written so that the field
   // has its usual width.
   if (std::fabs(v.z) != 1.0f)
      packSignedUnitFloat(std::atan2(v.x, v.y) / (kPi * 2.0f), angleBitCount);
   else
      packSignedUnitFloat(0.0f, angleBitCount);
}

void BitStream::unpackNormalVector(Point3F* v, S32 angleBitCount, S32 zBitCount)
{
   F32 z = unpackSignedUnitFloat(zBitCount);
   F32 angle = unpackSignedUnitFloat(angleBitCount) * (kPi * 2.0f);
   // x and y are scaled to restore unit length: z = 0.6 gives r = 0.8. The test keeps a slightly
   // negative rounding result away from sqrt.
   F32 r2 = 1.0f - z * z;
   F32 r = r2 > 0.0f ? std::sqrt(r2) : 0.0f;
   v->x = std::sin(angle) * r;
   v->y = std::cos(angle) * r;
   v->z = z;
}

// Replaces the vector by what a reader would get, by packing it into scratch memory and unpacking
// it again. A sender can then compute with the same rounded value as the receiver.
void BitStream::quantizeUnitVector(Point3F* v, S32 bitCount)
{
   U8 scratch[128];
   BitStream stream(scratch, sizeof(scratch));
   stream.packUnitVector(*v, bitCount);
   stream.seek(0);
   stream.unpackUnitVector(v, bitCount);
}

// Later points are sent relative to this one. It is not itself written to the stream, so both
// sides must set the same point.
void BitStream::setCompressionPoint(const Point3F& point)
{
   mCompressionPointSet = true;
   mCompressionPoint[0] = point.x;
   mCompressionPoint[1] = point.y;
   mCompressionPoint[2] = point.z;
}

void BitStream::clearCompressionPoint()
{
   mCompressionPointSet = false;
   // Zeroed because unpackPoint adds the point for every compressed class without looking at the
   // flag.
   mCompressionPoint[0] = mCompressionPoint[1] = mCompressionPoint[2] = 0.0f;
}

// Sends the offset from the compression point in units of scale, in the smallest of three sizes
// that holds it, or the full floats if none does or no point is set. An offset of 100 at scale
// 0.01 is 10000 units, class 0: 2 + 3 x 16 = 50 bits. Fractions of a unit are cut off, and the
// reader must pass the same scale.
void BitStream::packPoint(const Point3F& point, F32 scale)
{
   static const S32 kClassBits[3] = {16, 18, 20};
   U32 sizeClass = 3;
   F32 d[3] = {0.0f, 0.0f, 0.0f};
   if (mCompressionPointSet)
   {
      d[0] = (point.x - mCompressionPoint[0]) / scale;
      d[1] = (point.y - mCompressionPoint[1]) / scale;
      d[2] = (point.z - mCompressionPoint[2]) / scale;
      F32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // The limits are 2^15, 2^17 and 2^19, matching the magnitude bits of 16, 18 and 20-bit
      // signed fields. No component exceeds the length, so each one fits. A NaN length fails all
      // three tests and goes out as full floats.
      if (length < 32768.0f)
         sizeClass = 0;
      else if (length < 131072.0f)
         sizeClass = 1;
      else if (length < 524288.0f)
         sizeClass = 2;
   }
   packUInt(sizeClass, 2);
   if (sizeClass == 3)
   {
      writeF32(point.x);
      writeF32(point.y);
      writeF32(point.z);
      return;
   }
   for (S32 i = 0; i < 3; i++)
      packSignedInt(floatToS32(d[i]), kClassBits[sizeClass]);
}

void BitStream::unpackPoint(Point3F* point, F32 scale)
{
   static const S32 kClassBits[3] = {16, 18, 20};
   // If this read fails it returns 0, so the point decodes to the compression point with mError
   // set.
   U32 sizeClass = unpackUInt(2);
   if (sizeClass == 3)
   {
      readF32(&point->x);
      readF32(&point->y);
      readF32(&point->z);
      return;
   }
   F32 c[3];
   for (S32 i = 0; i < 3; i++)
      c[i] = F32(unpackSignedInt(kClassBits[sizeClass])) * scale + mCompressionPoint[i];
   point->set(c[0], c[1], c[2]);
}

// Sends the translation, then the rotation as the x, y and z of a unit quaternion plus the sign of
// w. Scale in the 3 x 3 part is not preserved. The sign conventions match the matrix built in
// unpackAffineTransform, so the two must change together.
void BitStream::packAffineTransform(const F32 m[16])
{
   writeF32(m[3]);
   writeF32(m[7]);
   writeF32(m[11]);

   // The quaternion of the 3 x 3 part, made unit length.
   F32 q[4];   // x, y, z, w
   F32 t = m[0] + m[5] + m[10];
   if (t > 0.0f)
   {
      F32 s = std::sqrt(t + 1.0f);
      q[3] = s * 0.5f;
      F32 f = 0.5f / s;
      q[0] = (m[6] - m[9]) * f;
      q[1] = (m[8] - m[2]) * f;
      q[2] = (m[1] - m[4]) * f;
   }
   else
   {
      // With a trace of 0 or less, w may be near 0 and dividing by it would be inaccurate, so the
      // largest diagonal element picks the component to solve first. For a half turn about z the
      // diagonal is -1, -1, 1: i becomes 2, s is 2 and q[2] is 1.
      S32 i = m[0] < m[5] ? 1 : 0;
      if (m[10] > m[5 * i])
         i = 2;
      S32 j = (i + 1) % 3;
      S32 k = (j + 1) % 3;
      F32 s = std::sqrt(m[5 * i] - (m[5 * k] + m[5 * j]) + 1.0f);
      q[i] = s * 0.5f;
      F32 f = 0.5f / s;
      q[j] = (m[i + 4 * j] + m[j + 4 * i]) * f;
      q[k] = (m[i + 4 * k] + m[k + 4 * i]) * f;
      q[3] = (m[4 * j + k] - m[j + 4 * k]) * f;
   }
   // The reader derives w from the other three on the assumption of unit length, so any deviation
   // in the matrix is removed here. An all-zero quaternion becomes the identity.
   F32 length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
   if (length == 0.0f)
   {
      q[0] = q[1] = q[2] = 0.0f;
      q[3] = 1.0f;
   }
   else
   {
      for (F32& c : q)
         c /= length;
   }
   writeF32(q[0]);
   writeF32(q[1]);
   writeF32(q[2]);
   packBool(q[3] < 0.0f);
}

void BitStream::unpackAffineTransform(F32 m[16])
{
   F32 pos[3];
   readF32(&pos[0]);
   readF32(&pos[1]);
   readF32(&pos[2]);
   F32 x = 0.0f, y = 0.0f, z = 0.0f;
   readF32(&x);
   readF32(&y);
   readF32(&z);
   F32 sum = x * x + y * y + z * z;
   // Rounding can push the sum slightly above 1, so it is capped to keep sqrt from receiving a
   // negative number.
   F32 w = std::sqrt(1.0f - (sum < 1.0f ? sum : 1.0f));
   if (unpackBool())
      w = -w;

   // Starts from the identity, which also supplies the bottom row. The translation is stored after
   // this, or it would be overwritten.
   for (S32 i = 0; i < 16; i++)
      m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
   // A vanishing vector part, or a NaN sum, fails this test and leaves the identity rotation.
   if (sum >= 1e-19f)
   {
      m[0] = 1.0f - 2.0f * (y * y + z * z);
      m[1] = 2.0f * (x * y + w * z);
      m[2] = 2.0f * (x * z - w * y);
      m[4] = 2.0f * (x * y - w * z);
      m[5] = 1.0f - 2.0f * (x * x + z * z);
      m[6] = 2.0f * (y * z + w * x);
      m[8] = 2.0f * (x * z + w * y);
      m[9] = 2.0f * (y * z - w * x);
      m[10] = 1.0f - 2.0f * (x * x + y * y);
   }
   m[3] = pos[0];
   m[7] = pos[1];
   m[11] = pos[2];
}

void BitStream::packAffineTransform(const MatrixF& matrix)
{
   packAffineTransform(matrix.data());
}

void BitStream::unpackAffineTransform(MatrixF* matrix)
{
   unpackAffineTransform(matrix->data());
}

// ---------------------------------------------------------------------------
// Strings

U32 BitStream::huffmanCodeLength(U8 symbol)
{
   return huffTables().leaves[symbol].length;
}

// Writes a flag, an 8-bit length and then either Huffman codes or plain bytes; no terminator is
// sent. A null pointer produces the same 9 bits as an empty string, so the reader cannot tell them
// apart.
void BitStream::writeHuffString(const char* text, S32 maxLength)
{
   if (!text)
   {
      packBool(false);
      packUInt(0, 8);
      return;
   }
   const HuffTables& tables = huffTables();
   // The length field has 8 bits, so longer text is cut to 255 characters.
   if (maxLength > 255)
      maxLength = 255;
   if (maxLength < 0)
      maxLength = 0;
   S32 n = 0;
   while (n < maxLength && text[n])
      n++;

   U32 codeBits = 0;
   // Adds up the coded size first, since rare characters have codes longer than 8 bits. Only a
   // real saving selects the codes. The cast to U8 keeps characters from 128 up from becoming
   // negative indices.
   for (S32 i = 0; i < n; i++)
      codeBits += tables.leaves[U8(text[i])].length;

   if (codeBits < U32(n) * 8)
   {
      packBool(true);
      packUInt(U32(n), 8);
      for (S32 i = 0; i < n; i++)
      {
         const HuffLeaf& leaf = tables.leaves[U8(text[i])];
         packBits(leaf.length, &leaf.code);
      }
   }
   else
   {
      packBool(false);
      packUInt(U32(n), 8);
      packBits(n * 8, text);
   }
}

void BitStream::readHuffString(char* destination, U32 size)
{
   if (size == 0)
      return;
   // Emptied before anything is read, so an early return leaves a valid empty string.
   destination[0] = 0;
   bool compressed = unpackBool();
   U32 n = unpackUInt(8);
   if (mError)
      return;
   // Equality is refused too, because the terminator needs a byte: a 256-byte buffer holds 255
   // characters.
   if (n >= size)
   {
      // A string longer than the receiver's buffer: the packet is bad.
      mError = true;
      return;
   }
   if (compressed)
   {
      const HuffTables& tables = huffTables();
      for (U32 i = 0; i < n; i++)
      {
         // Each character starts at the root and follows one bit per level until the reference
         // turns negative, which marks a leaf.
         S16 ref = 0;
         while (ref >= 0)
         {
            bool bit = unpackBool();
            // Beyond the limit unpackBool keeps returning false, so without this test the
            // remaining characters would be made up from zero bits.
            if (mError)
            {
               destination[0] = 0;
               return;
            }
            ref = bit ? tables.nodes[ref].child1 : tables.nodes[ref].child0;
         }
         destination[i] = char(-ref - 1);
      }
   }
   else
   {
      unpackBits(S32(n * 8), destination);
      if (mError)
      {
         destination[0] = 0;
         return;
      }
   }
   destination[n] = 0;
}

// With a string buffer set, sends only what differs from the previous string. After "player1", the
// text "player2" goes out as true, 6 and the string "2". This works only if the reader's string
// buffer has followed the same sequence of strings.
bool BitStream::writePString(const char* text, S32 maxLength)
{
   if (maxLength > 255)
      maxLength = 255;
   if (maxLength < 0)
      maxLength = 0;
   if (!mStringBuffer)
   {
      writeHuffString(text ? text : "", maxLength);
      return true;
   }
   if (!text)
      text = "";

   S32 prefix = 0;
   // The terminator of the stored string never equals a nonzero character, so the match stops at
   // its end.
   while (prefix < maxLength && text[prefix] && text[prefix] == mStringBuffer[prefix])
      prefix++;
   // The buffer takes the new text only after the comparison above, and does so whether or not a
   // prefix is used, because readPString also updates its copy in both cases.
   S32 copy = 0;
   while (copy < maxLength && text[copy])
   {
      mStringBuffer[copy] = text[copy];
      copy++;
   }
   mStringBuffer[copy] = 0;

   // The prefix length costs 8 bits of its own, so one or two shared characters are simply sent
   // again.
   if (packBool(prefix > 2))
   {
      packUInt(U32(prefix), 8);
      writeHuffString(text + prefix, maxLength - prefix);
   }
   else
      writeHuffString(text, maxLength);
   return true;
}

void BitStream::readPString(char buffer[256])
{
   if (!mStringBuffer)
   {
      readHuffString(buffer, 256);
      return;
   }
   buffer[0] = 0;
   if (unpackBool())
   {
      U32 prefix = unpackUInt(8);
      // A prefix longer than the stored string would reach behind its terminator into leftover
      // characters, so the packet is treated as bad.
      if (mError || prefix > std::strlen(mStringBuffer))
      {
         mError = true;
         return;
      }
      // The rest goes behind the prefix; readHuffString refuses a rest that
      // would pass the end of the 256-byte string buffer.
      readHuffString(mStringBuffer + prefix, StringBufferSize - prefix);
      if (mError)
      {
         mStringBuffer[prefix] = 0;
         return;
      }
      std::memcpy(buffer, mStringBuffer, std::strlen(mStringBuffer) + 1);
   }
   else
   {
      readHuffString(buffer, 256);
      if (mError)
         return;
      // Remembered even though it came in whole, since the next string may refer to it.
      std::memcpy(mStringBuffer, buffer, std::strlen(buffer) + 1);
   }
}

// ---------------------------------------------------------------------------
// Shared packet stream

BitStream* BitStream::sharedPacketStream(U32 readSize)
{
   // Each call rewinds the one shared stream and clears its error, so a packet still in progress
   // there is lost. A readSize of 0 opens the whole buffer for reading; writing may always use all
   // of it.
   gPacketStream.attachBuffer(gPacketBuffer, readSize ? readSize : U32(MaxPacketDataSize),
                              MaxPacketDataSize);
   if (readSize > MaxPacketDataSize)
   {
      // Never read past the global buffer.
      gPacketStream.mReadLimit = MaxPacketDataSize << 3;
      gPacketStream.mBufferSize = MaxPacketDataSize;
   }
   return &gPacketStream;
}

SocketStatus BitStream::transmitSharedPacket(const TransportAddress& address)
{
   // A bit position moved outside the buffer by hand never sends more than
   // the buffer holds.
   S32 position = gPacketStream.mBitPosition;
   // Rounds up to whole bytes: 17 bits are sent as 3 bytes.
   U32 size = position <= 0 ? 0 : (U32(position) + 7) >> 3;
   if (size > MaxPacketDataSize)
      size = MaxPacketDataSize;
   return Sockets::sendDatagram(address, gPacketBuffer, size);
}

// ---------------------------------------------------------------------------
// ResizeBitStream

ResizeBitStream::ResizeBitStream(U32 margin, U32 initialSize) : mMargin(margin)
{
   mStringBuffer = nullptr;
   // Without an initial size the buffer gets twice the margin, and at least one byte. The stream
   // owns this memory and frees it in its destructor.
   U32 size = initialSize ? initialSize : 2 * margin;
   if (size == 0)
      size = 1;
   void* data = V_ALLOC(size);
   std::memset(data, 0, size);
   attachBuffer(data, size);
}

ResizeBitStream::~ResizeBitStream()
{
   if (mData)
      V_FREE(mData);
   mData = nullptr;
}

// The block may move, so pointers into the old buffer are no longer valid. Added bytes are zeroed,
// and both limits must follow the size or the new room could not be used.
void ResizeBitStream::setBufferSize(U32 size)
{
   U32 oldSize = mBufferSize;
   mData = static_cast<U8*>(V_REALLOC(mData, size));
   if (size > oldSize)
      std::memset(mData + oldSize, 0, size - oldSize);
   mBufferSize = size;
   mReadLimit = S32(size << 3);
   mWriteLimit = S32(size << 3);
}

void ResizeBitStream::ensureRoom()
{
   U32 used = tell();
   // The first test also protects the unsigned subtraction from wrapping. With a margin of 1500,
   // 1600 bytes used of 3000 leave 1400, so the buffer becomes 4600 bytes. A single write larger
   // than the margin can still hit the limit.
   if (used > mBufferSize || mBufferSize - used < mMargin)
      setBufferSize(used + 2 * mMargin);
}

// Moves the used bytes into a fresh block with twice the margin behind them, which can shrink the
// buffer as well as enlarge it. The bit position stays valid because the data keeps its offsets.
void ResizeBitStream::compact()
{
   U32 used = tell();
   U32 size = used + 2 * mMargin;
   if (size == 0)
      size = 1;
   U8* data = static_cast<U8*>(V_ALLOC(size));
   std::memset(data, 0, size);
   U32 keep = used < mBufferSize ? used : mBufferSize;
   if (keep)
      std::memcpy(data, mData, keep);
   V_FREE(mData);
   mData = data;
   mBufferSize = size;
   mReadLimit = S32(size << 3);
   mWriteLimit = S32(size << 3);
}

// ---------------------------------------------------------------------------
// InfiniteBitStream

InfiniteBitStream::InfiniteBitStream() : ResizeBitStream(1500)
{
}

// Keeps the margin free beyond the n bytes about to be written, measured from the current
// position.
void InfiniteBitStream::growFor(U32 n)
{
   U32 wanted = tell() + mMargin + n;
   if (mBufferSize < wanted)
      setBufferSize(wanted);
}

void InfiniteBitStream::packBits(S32 bitCount, const void* source)
{
   // Dividing and adding 1 never gives too few bytes: 12 bits ask for 2. Room must exist before
   // the base call, which otherwise fails at the write limit.
   if (bitCount > 0)
      growFor(U32(bitCount) / 8 + 1);
   ResizeBitStream::packBits(bitCount, source);
}

bool InfiniteBitStream::packBool(bool flag)
{
   growFor(1);
   return ResizeBitStream::packBool(flag);
}

// ---------------------------------------------------------------------------
// Class ids

void BitStream::packClassId(U32 classId, U32 classType, U32 classGroup)
{
   // Type and group are checked before they are used to look up the field width. The width comes
   // from the class registry, so both sides need matching registrations.
   if (classType >= AbstractClassRep::NetClassTypesCount || classGroup >= AbstractClassRep::NetClassGroupsCount)
   {
      mError = true;
      return;
   }
   packUInt(classId, S32(AbstractClassRep::getNetClassBitSize(classGroup, classType)));
}

S32 BitStream::unpackClassId(U32 classType, U32 classGroup)
{
   if (classType >= AbstractClassRep::NetClassTypesCount || classGroup >= AbstractClassRep::NetClassGroupsCount)
   {
      mError = true;
      return -1;
   }
   U32 id = unpackUInt(S32(AbstractClassRep::getNetClassBitSize(classGroup, classType)));
   // The field can express more ids than there are classes. Such an id returns -1 without setting
   // mError, so callers have to test the result itself.
   if (id >= AbstractClassRep::getNetClassCount(classGroup, classType))
      return -1;
   return S32(id);
}
