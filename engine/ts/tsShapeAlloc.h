// ShapeAllocator: walks the three parts of a shape buffer (32-bit words,
// 16-bit halves, bytes) while a shape is assembled, and sizes then fills the
// shape's memoryBlock; in write mode it collects the three parts.
//
// Reading is checked: a read, copy or view past the end of its part, or a
// reservation past the end of the block, marks the walk failed and hands
// back zeros or null, so a damaged file never reads or writes outside the
// buffers. Guards are compared with their running count.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class ShapeAllocator
{
public:
   ShapeAllocator() = default;
   ~ShapeAllocator();

   // ---- reading
   // buffer: totalWords words; the 16-bit part starts at word start16, the
   // 8-bit part at word start8. With clearDestination the block is forgotten
   // (sizing pass: nothing is copied, the total is counted).
   bool setRead(const U32* buffer, U32 totalWords, U32 start16, U32 start8, bool clearDestination);
   bool failed() const { return mFailed; }
   void fail() { mFailed = true; }

   // Allocates the counted block; it becomes the destination and
   // the total starts again. The caller owns the block. Null when it is too
   // large.
   U8* allocateBlock();
   U64 blockSize() const { return mBlockSize; }
   bool hasDestination() const { return mDest != nullptr; }

   // One value (0 once failed).
   S32 get32();
   U32 getU32() { return U32(get32()); }
   F32 getF32();
   S16 get16();
   U8 get8();
   // A count read from the 32-bit part: refused (walk failed, 0) when
   // negative.
   S32 getCount();
   // A count of records that each take `per` values of a part: refused when
   // negative or when that many records cannot be left in the part.
   S32 getCount32(S32 per) { return checkFits(getCount(), per, left32()); }
   S32 getCount16(S32 per) { return checkFits(getCount(), per, left16()); }
   S32 getCount8(S32 per) { return checkFits(getCount(), per, left8()); }
   // n fails the walk (and gives 0) when n records of `per` units do not fit
   // in `left` units.
   S32 checkFits(S32 n, S32 per, U32 left);
   // Copies n values into a caller's array.
   bool copy32(void* out, S32 n);
   bool copy16(void* out, S32 n);
   // A view of the next n values (the cursor moves on); null on failure.
   const U32* view32(S32 n);
   const S16* view16(S32 n);
   const U8* view8(S32 n);
   // Remaining values in each part.
   U32 left32() const { return mEnd32 - mCursor32; }
   U32 left16() const { return mEnd16 - mCursor16; }
   U32 left8() const { return mEnd8 - mCursor8; }

   // Room for n units in the block: the destination (null in the sizing
   // pass), which moves on.
   void* reserve32(S32 n) { return reserveBytes(U64(n) * 4, n); }
   void* reserve16(S32 n) { return reserveBytes(U64(n) * 2, n); }
   void* reserve8(S32 n) { return reserveBytes(U64(n), n); }
   void* reserveBytes(U64 bytes, S64 check = 0);
   // n values copied from the part into the block. The result is the copy;
   // without a destination, the view into the file buffer; null on failure.
   void* copyToShape32(S32 n);
   void* copyToShape16(S32 n);
   void* copyToShape8(S32 n);
   // n records of `per` words copied into the block (see copyToShape32).
   void* copyRecords32(S32 n, S32 per);

   // Takes one guard from each part (32, 16, 8) and compares each with its
   // running count; a mismatch fails the walk.
   bool checkGuards();
   // Reserves bytes to bring the block total to a multiple of the alignment.
   void realign(U32 alignment = 8);

   // ---- writing
   void setWrite();
   void put32(U32 value);
   void putS32(S32 value) { put32(U32(value)); }
   void putF32(F32 value);
   void put32(const void* values, U32 n);
   void put16(S16 value);
   void put16(const void* values, U32 n);
   void put8(U8 value);
   void put8(const void* values, U32 n);
   void writeGuards();
   // Word counts of the three parts (16- and 8-bit parts padded).
   U32 words32() const { return mWrite32.size(); }
   U32 words16() const { return (mWrite16.size() + 1) / 2; }
   U32 words8() const { return (mWrite8.size() + 3) / 4; }
   // The three parts, each padded with zeros to whole words.
   void writeParts(class Stream& stream);
   void releaseWriteBuffers();

   ShapeAllocator(const ShapeAllocator&) = delete;
   ShapeAllocator& operator=(const ShapeAllocator&) = delete;

private:
   bool take(U32& cursor, U32 end, S32 n);

   bool mFailed = false;
   // read parts
   const U32* mBase32 = nullptr;
   const S16* mBase16 = nullptr;
   const U8* mBase8 = nullptr;
   U32 mCursor32 = 0, mEnd32 = 0;
   U32 mCursor16 = 0, mEnd16 = 0;
   U32 mCursor8 = 0, mEnd8 = 0;
   U32 mGuard32 = 0;
   U16 mGuard16 = 0;
   U8 mGuard8 = 0;
   // block
   U8* mDest = nullptr;
   U8* mBlock = nullptr;
   U64 mBlockSize = 0;
   U64 mTotal = 0;
   // write parts
   Vector<U32> mWrite32;
   Vector<S16> mWrite16;
   Vector<U8> mWrite8;
};
