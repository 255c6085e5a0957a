// BitStream: a Stream addressed in bits. It carries everything the engine
// sends as packed data: network packets, datablocks, chunk headers, and any
// byte-aligned data through the typed operations of Stream.
//
// Bit p of the stream is bit (p % 8) of byte p / 8; multi-bit values go least
// significant bit first. Transfers past a limit set the error flag and move
// nothing; callers test isValid() after reading a packet (readBytes also
// fails then, as every stream's short read does).
#pragma once

#include "core/stream.h"

struct Point3F;
struct TransportAddress;
class MatrixF;
enum class SocketStatus : S32;

class BitStream : public Stream
{
public:
   enum
   {
      StringBufferSize = 256,    // bytes of an attached string buffer
      MaxPacketDataSize = 1500,  // the shared packet stream's buffer
   };

   // maxWriteSize < 0: the write limit is the buffer size.
   BitStream(void* data, U32 size, S32 maxWriteSize = -1);
   void attachBuffer(void* data, U32 size, S32 maxWriteSize = -1);

   // ---- Stream
   bool readBytes(U32 size, void* buffer) override;
   bool writeBytes(U32 size, const void* buffer) override;
   bool supports(U32) const override { return true; }
   U32 tell() override { return U32(mBitPosition + 7) >> 3; }
   bool seek(U32 position) override;
   U32 length() override { return mBufferSize; }
   void readPString(char buffer[256]) override;
   bool writePString(const char* text, S32 maxLength = 255) override;

   // ---- raw bits
   virtual void packBits(S32 bitCount, const void* source);
   virtual void unpackBits(S32 bitCount, void* destination);
   // Writes the flag and returns it, so a caller can write the data it
   // announces in the same test. False (and the error flag) past the limit.
   virtual bool packBool(bool flag);
   virtual bool unpackBool();

   // ---- integers and floats (1 to 32 bits)
   void packUInt(U32 value, S32 bitCount);
   U32 unpackUInt(S32 bitCount);
   void packSignedInt(S32 value, S32 bitCount);
   S32 unpackSignedInt(S32 bitCount);
   void writeRangedU32(U32 value, U32 rangeStart, U32 rangeEnd);
   U32 readRangedU32(U32 rangeStart, U32 rangeEnd);
   // Bits used for a value of [rangeStart, rangeEnd].
   static S32 rangedBitCount(U32 rangeStart, U32 rangeEnd);
   void packUnitFloat(F32 f, S32 bitCount);
   F32 unpackUnitFloat(S32 bitCount);
   void packSignedUnitFloat(F32 f, S32 bitCount);
   F32 unpackSignedUnitFloat(S32 bitCount);

   // ---- vectors, points, transforms
   void packUnitVector(const Point3F& v, S32 bitCount);
   void unpackUnitVector(Point3F* v, S32 bitCount);
   void packNormalVector(const Point3F& v, S32 angleBitCount, S32 zBitCount);
   void unpackNormalVector(Point3F* v, S32 angleBitCount, S32 zBitCount);
   // The vector as a receiver of packUnitVector sees it.
   static void quantizeUnitVector(Point3F* v, S32 bitCount);
   void setCompressionPoint(const Point3F& point);
   void clearCompressionPoint();
   void packPoint(const Point3F& point, F32 scale = 0.01f);
   void unpackPoint(Point3F* point, F32 scale = 0.01f);
   // The translation and the normalised rotation quaternion of a 4x4
   // row-major affine matrix (m[row * 4 + column]).
   void packAffineTransform(const F32 matrix[16]);
   void unpackAffineTransform(F32 matrix[16]);
   void packAffineTransform(const MatrixF& matrix);
   void unpackAffineTransform(MatrixF* matrix);

   // ---- object-system class ids (widths of the class representatives)
   void packClassId(U32 classId, U32 classType, U32 classGroup);
   S32 unpackClassId(U32 classType, U32 classGroup);

   // ---- positions and buffer
   S32 getBitPosition() const { return mBitPosition; }
   void setBitPosition(S32 position) { mBitPosition = position; }
   U8* getBytePtr() { return mData + tell(); }
   U8* getBuffer() const { return mData; }
   // Bytes left before the read limit (0 for a position set past it).
   U32 getReadByteSize()
   {
      U32 limit = U32(mReadLimit >> 3);
      return mBitPosition < 0 || tell() >= limit ? 0 : limit - tell();
   }
   S32 getReadLimit() const { return mReadLimit; }
   S32 getWriteLimit() const { return mWriteLimit; }
   void clear();
   // Writes the bytes up to tell() into another stream.
   bool writeBufferTo(Stream& stream);
   void rewind() { seek(0); }
   // Attaches a StringBufferSize-byte buffer that remembers the last string
   // sent or received (null detaches it); both ends of a transfer must agree.
   void setStringBuffer(char* buffer) { mStringBuffer = buffer; }
   bool isValid() const { return !mError; }
   bool hasError() const { return mError; }
   void setError() { mError = true; }

   // ---- strings without the string buffer (the Huffman level)
   void writeHuffString(const char* text, S32 maxLength);
   // Reads into destination (size bytes); a received string that does not
   // fit sets the error flag and leaves destination empty.
   void readHuffString(char* destination, U32 size);
   // Bits the Huffman code of a byte takes (4 to 15).
   static U32 huffmanCodeLength(U8 symbol);

   // ---- the shared packet stream (one global buffer of 1500 bytes)
   static BitStream* sharedPacketStream(U32 readSize = 0);
   // Sends the bytes of the shared buffer written so far (tell, at most the
   // buffer's 1500) to address as one datagram of the socket layer.
   static SocketStatus transmitSharedPacket(const TransportAddress& address);

protected:
   BitStream() = default;

   U8* mData = nullptr;
   S32 mBitPosition = 0;
   U32 mBufferSize = 0;
   bool mError = false;
   S32 mReadLimit = 0;
   S32 mWriteLimit = 0;
   char* mStringBuffer = nullptr;
   bool mCompressionPointSet = false;
   F32 mCompressionPoint[3] = {0.0f, 0.0f, 0.0f};
};

// A BitStream over a buffer of its own that can be grown.
class ResizeBitStream : public BitStream
{
public:
   // initialSize 0: 2 x margin bytes.
   explicit ResizeBitStream(U32 margin = 8192, U32 initialSize = 0);
   ~ResizeBitStream() override;

   // Grows the buffer to tell() + 2 x margin when fewer than margin bytes
   // are left after tell().
   void ensureRoom();
   // Replaces the buffer by one of tell() + 2 x margin bytes holding the
   // bytes before the position.
   void compact();
   U32 getMargin() const { return mMargin; }

   ResizeBitStream(const ResizeBitStream&) = delete;
   ResizeBitStream& operator=(const ResizeBitStream&) = delete;

protected:
   void setBufferSize(U32 size);
   U32 mMargin;
};

// A ResizeBitStream that grows before every write, so writes never fail.
class InfiniteBitStream : public ResizeBitStream
{
public:
   InfiniteBitStream();
   // Grows the buffer to exactly tell() + margin + n bytes when it is smaller.
   void growFor(U32 n);

   void packBits(S32 bitCount, const void* source) override;
   bool packBool(bool flag) override;
};
