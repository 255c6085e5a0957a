/*
 * Walks a shape buffer as three parallel streams of words, halves and bytes, each with its own
 * cursor and end, and hands out room in one memory block. The caller runs setRead with
 * clearDestination, walks the data to count bytes, calls allocateBlock, then runs setRead without
 * it and repeats the same walk to fill the block; a null mDest marks the counting pass. One
 * failure flag is shared by the reads and reservations and stays set until the next setRead or
 * setWrite, so a caller may test it late. Writing gathers the same three parts in growing vectors,
 * starting from setWrite and ending with writeParts.
 */
#include "ts/tsShapeAlloc.h"

#include "core/stream.h"
#include "platform/platformMemory.h"

#include <cstring>

namespace
{
   // A block above this size is refused (the largest shapes are far smaller).
   const U64 MaxBlockSize = U64(1) << 31;
}

ShapeAllocator::~ShapeAllocator()
{
   releaseWriteBuffers();
}

bool ShapeAllocator::setRead(const U32* buffer, U32 totalWords, U32 start16, U32 start8, bool clearDestination)
{
   mFailed = false;
   // The part lengths below are unsigned differences, so the starts must be in order or they would
   // wrap. A refused layout becomes three empty parts, and later reads then fail.
   if (start16 > start8 || start8 > totalWords || (totalWords && !buffer))
   {
      mFailed = true;
      start16 = start8 = totalWords = 0;
   }
   mBase32 = buffer;
   mCursor32 = 0;
   mEnd32 = start16;
   mBase16 = reinterpret_cast<const S16*>(buffer + start16);
   mCursor16 = 0;
   // The ends are counted in units of the part. With start16 = 10, start8 = 13 and totalWords = 15
   // there are 10 words, 6 halves and 8 bytes, padding included.
   mEnd16 = (start8 - start16) * 2;
   mBase8 = reinterpret_cast<const U8*>(buffer + start8);
   mCursor8 = 0;
   mEnd8 = (totalWords - start8) * 4;
   mGuard32 = 0;
   mGuard16 = 0;
   mGuard8 = 0;
   if (clearDestination)
   {
      mDest = nullptr;
      mBlock = nullptr;
      mBlockSize = 0;
   }
   else
      mDest = mBlock;
   mTotal = 0;
   return !mFailed;
}

U8* ShapeAllocator::allocateBlock()
{
   if (mFailed || mTotal > MaxBlockSize)
   {
      mFailed = true;
      return nullptr;
   }
   mBlockSize = mTotal;
   // Never zero bytes, so the block is always a real allocation. The fill
   // pass writes every part of it that is read (the padding between arrays
   // is never read), so it is not cleared first.
   mBlock = static_cast<U8*>(V_ALLOC(size_t(mBlockSize ? mBlockSize : 16)));
   mDest = mBlock;
   mTotal = 0;
   return mBlock;
}

bool ShapeAllocator::take(U32& cursor, U32 end, S32 n)
{
   // The count is compared with what is left, since cursor + n could wrap. At cursor 4 and end 6,
   // n = 3 fails and the cursor stays at 4; n = 0 passes even at the end.
   if (mFailed || n < 0 || U32(n) > end - cursor)
   {
      mFailed = true;
      return false;
   }
   cursor += U32(n);
   return true;
}

S32 ShapeAllocator::get32()
{
   U32 at = mCursor32;
   if (!take(mCursor32, mEnd32, 1))
      return 0;
   return S32(mBase32[at]);
}

F32 ShapeAllocator::getF32()
{
   U32 bits = getU32();
   F32 value;
   std::memcpy(&value, &bits, 4);
   return value;
}

S16 ShapeAllocator::get16()
{
   U32 at = mCursor16;
   if (!take(mCursor16, mEnd16, 1))
      return 0;
   return mBase16[at];
}

U8 ShapeAllocator::get8()
{
   U32 at = mCursor8;
   if (!take(mCursor8, mEnd8, 1))
      return 0;
   return mBase8[at];
}

S32 ShapeAllocator::getCount()
{
   S32 count = get32();
   if (count < 0)
   {
      mFailed = true;
      return 0;
   }
   return count;
}

S32 ShapeAllocator::checkFits(S32 n, S32 per, U32 left)
{
   // The product is formed in 64 bits: 2^30 records of 4 would wrap to 0 in 32 bits and seem to
   // fit. The 0 given on failure equals n when n is 0, so comparing the result with n does not
   // reveal an earlier failure; only the flag does.
   if (mFailed || n < 0 || per <= 0 || U64(n) * U64(per) > left)
   {
      mFailed = true;
      return 0;
   }
   return n;
}

void* ShapeAllocator::copyRecords32(S32 n, S32 per)
{
   if (checkFits(n, per, left32()) != n)
      return nullptr;
   return copyToShape32(n * per);
}

bool ShapeAllocator::copy32(void* out, S32 n)
{
   const U32* src = view32(n);
   if (!src)
      return false;
   if (n)
      std::memcpy(out, src, size_t(n) * 4);
   return true;
}

bool ShapeAllocator::copy16(void* out, S32 n)
{
   const S16* src = view16(n);
   if (!src)
      return false;
   if (n)
      std::memcpy(out, src, size_t(n) * 2);
   return true;
}

const U32* ShapeAllocator::view32(S32 n)
{
   U32 at = mCursor32;
   return take(mCursor32, mEnd32, n) ? mBase32 + at : nullptr;
}

const S16* ShapeAllocator::view16(S32 n)
{
   U32 at = mCursor16;
   return take(mCursor16, mEnd16, n) ? mBase16 + at : nullptr;
}

const U8* ShapeAllocator::view8(S32 n)
{
   U32 at = mCursor8;
   return take(mCursor8, mEnd8, n) ? mBase8 + at : nullptr;
}

void* ShapeAllocator::reserveBytes(U64 bytes, S64 check)
{
   // The check argument carries the signed count, because a negative n has already turned into a
   // huge unsigned byte count by now.
   if (mFailed || check < 0)
   {
      mFailed = true;
      return nullptr;
   }
   U64 at = mTotal;
   mTotal += bytes;
   // In the sizing pass null is the normal result, so callers must ask failed() to tell success
   // from failure.
   if (!mDest)
   {
      if (mTotal > MaxBlockSize)
         mFailed = true;
      return nullptr;
   }
   // The fill pass walks the same data as the sizing pass, so this holds;
   // it is checked all the same.
   if (mTotal > mBlockSize)
   {
      mFailed = true;
      return nullptr;
   }
   return mBlock + at;
}

void* ShapeAllocator::copyToShape32(S32 n)
{
   const U32* src = view32(n);
   if (!src)
      return nullptr;
   void* dest = reserve32(n);
   // Handing back the file view lets the sizing pass read values that later sizes depend on.
   if (!mDest)
      return mFailed ? nullptr : const_cast<U32*>(src);
   if (dest && n)
      std::memcpy(dest, src, size_t(n) * 4);
   return dest;
}

void* ShapeAllocator::copyToShape16(S32 n)
{
   const S16* src = view16(n);
   if (!src)
      return nullptr;
   void* dest = reserve16(n);
   if (!mDest)
      return mFailed ? nullptr : const_cast<S16*>(src);
   if (dest && n)
      std::memcpy(dest, src, size_t(n) * 2);
   return dest;
}

void* ShapeAllocator::copyToShape8(S32 n)
{
   const U8* src = view8(n);
   if (!src)
      return nullptr;
   void* dest = reserve8(n);
   if (!mDest)
      return mFailed ? nullptr : const_cast<U8*>(src);
   if (dest && n)
      std::memcpy(dest, src, size_t(n));
   return dest;
}

bool ShapeAllocator::checkGuards()
{
   U32 g32 = getU32();
   U16 g16 = U16(get16());
   U8 g8 = get8();
   // One guard has been taken from each part before comparing, so the three cursors stay in step.
   // The narrow counts wrap here just as they do in writeGuards.
   if (mFailed || g32 != mGuard32 || g16 != mGuard16 || g8 != mGuard8)
   {
      mFailed = true;
      return false;
   }
   mGuard32++;
   mGuard16++;
   mGuard8++;
   return true;
}

void ShapeAllocator::realign(U32 alignment)
{
   // This aligns the offset within the block: a total of 20 with alignment 8 leaves 4 over and
   // reserves 4 more, giving 24. The alignment must not be zero.
   U64 rest = mTotal % alignment;
   if (rest)
      reserveBytes(alignment - rest);
}

// ---------------------------------------------------------------------------
// Writing

void ShapeAllocator::setWrite()
{
   mWrite32.clear();
   mWrite16.clear();
   mWrite8.clear();
   mGuard32 = 0;
   mGuard16 = 0;
   mGuard8 = 0;
   mFailed = false;
}

namespace
{
   // A write buffer about to pass its capacity grows to whole 1024-element
   // blocks past the sum of what it holds and what is added.
   template <class T>
   void growFor(Vector<T>& buffer, U32 n)
   {
      // With size 1000, capacity 1024 and n = 100, the request is (1124 / 1024 + 1) * 1024 = 2048
      // elements.
      if (buffer.size() + n > buffer.capacity())
         buffer.reserve(((n + buffer.capacity()) / 1024 + 1) * 1024);
   }
}

void ShapeAllocator::put32(U32 value)
{
   growFor(mWrite32, 1);
   mWrite32.push_back(value);
}

void ShapeAllocator::putF32(F32 value)
{
   U32 bits;
   std::memcpy(&bits, &value, 4);
   put32(bits);
}

void ShapeAllocator::put32(const void* values, U32 n)
{
   growFor(mWrite32, n);
   U32 at = mWrite32.size();
   mWrite32.increment(n);
   if (n)
      std::memcpy(mWrite32.address() + at, values, size_t(n) * 4);
}

void ShapeAllocator::put16(S16 value)
{
   growFor(mWrite16, 1);
   mWrite16.push_back(value);
}

void ShapeAllocator::put16(const void* values, U32 n)
{
   growFor(mWrite16, n);
   U32 at = mWrite16.size();
   mWrite16.increment(n);
   if (n)
      std::memcpy(mWrite16.address() + at, values, size_t(n) * 2);
}

void ShapeAllocator::put8(U8 value)
{
   growFor(mWrite8, 1);
   mWrite8.push_back(value);
}

void ShapeAllocator::put8(const void* values, U32 n)
{
   growFor(mWrite8, n);
   U32 at = mWrite8.size();
   mWrite8.increment(n);
   if (n)
      std::memcpy(mWrite8.address() + at, values, n);
}

void ShapeAllocator::writeGuards()
{
   put32(mGuard32++);
   put16(S16(mGuard16++));
   put8(mGuard8++);
}

void ShapeAllocator::writeParts(Stream& stream)
{
   static const U8 zeros[4] = {0, 0, 0, 0};
   stream.write(mWrite32.size() * 4, mWrite32.address());
   stream.write(mWrite16.size() * 2, mWrite16.address());
   // The padding must match the rounding in words16 and words8, from which the part starts in the
   // file are computed. Five bytes, for instance, get three zeros and count as two words.
   if (mWrite16.size() & 1)
      stream.write(2, zeros);
   stream.write(mWrite8.size(), mWrite8.address());
   if (mWrite8.size() & 3)
      stream.write(4 - (mWrite8.size() & 3), zeros);
}

void ShapeAllocator::releaseWriteBuffers()
{
   mWrite32.setSize(0);
   mWrite16.setSize(0);
   mWrite8.setSize(0);
}
