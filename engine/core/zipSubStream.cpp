#include "core/zipSubStream.h"

#include "platform/platformMemory.h"

#include <atomic>
#include <cstring>
#include <zlib.h>

// ---------------------------------------------------------------------------
// ZipSubRStream
//
// The inflate state stands at the head; the window holds the last WindowSize
// bytes it produced (the byte at output offset x at x % WindowSize), and the
// reader's position lies in the window or at the head. Reads copy from the
// window and inflate at the head as they reach it. A seek inside the window
// moves the position only; a seek elsewhere moves the head first.

namespace
{
   std::atomic<U64> gBytesInflated{0};
}

U64 ZipSubRStream::bytesInflated()
{
   return gBytesInflated.load(std::memory_order_relaxed);
}

ZipSubRStream::~ZipSubRStream()
{
   detach();
}

bool ZipSubRStream::attach(Stream* stream)
{
   if (!stream)
      return false;
   if (mStream)
      detach();

   mZStream = static_cast<z_stream*>(V_ALLOC(sizeof(z_stream)));
   std::memset(mZStream, 0, sizeof(z_stream));
   if (inflateInit2(mZStream, -MAX_WBITS) != Z_OK)
   {
      V_FREE(mZStream);
      mZStream = nullptr;
      mStatus = StreamIOError;
      return false;
   }
   mStream = stream;
   mDataStart = stream->tell();
   mPosition = mHead = mHighWater = mValidFrom = 0;
   mEnded = mHeadBroken = false;
   mCompressedTaken = 0;
   mRunningCrc = crc32(0L, Z_NULL, 0);
   mInputBuffer = static_cast<U8*>(V_ALLOC(InputBufferSize));
   mWindow = static_cast<U8*>(V_ALLOC(WindowSize));
   mCheckpoints = static_cast<Checkpoint*>(V_ALLOC(sizeof(Checkpoint) * (MaxCheckpoints + 1)));
   mCheckpoints[0] = {0, 0, 0, mRunningCrc, nullptr, 0};
   mCheckpointCount = 1;
   mZStream->next_in = mInputBuffer;
   mZStream->avail_in = fillInput();
   mStatus = StreamOk;
   return true;
}

void ZipSubRStream::freeCheckpoints()
{
   if (!mCheckpoints)
      return;
   for (U32 i = 0; i < mCheckpointCount; i++)
      if (mCheckpoints[i].dictionary)
         V_FREE(mCheckpoints[i].dictionary);
   V_FREE(mCheckpoints);
   mCheckpoints = nullptr;
   mCheckpointCount = 0;
}

void ZipSubRStream::detach()
{
   if (mZStream)
   {
      inflateEnd(mZStream);
      V_FREE(mZStream);
      mZStream = nullptr;
   }
   if (mInputBuffer)
   {
      V_FREE(mInputBuffer);
      mInputBuffer = nullptr;
   }
   if (mWindow)
   {
      V_FREE(mWindow);
      mWindow = nullptr;
   }
   freeCheckpoints();
   mStream = nullptr;
   mUncompressedSize = 0;
   mPosition = mHead = mHighWater = mValidFrom = 0;
   mEnded = mHeadBroken = false;
   mDataStart = 0;
   mCheckpointSpacing = MinCheckpointSpacing;
   mSizeKnown = false;
   mCompressedLimit = 0xFFFFFFFFu;
   mCompressedTaken = 0;
   mCrcKnown = false;
   mExpectedCrc = 0;
   mRunningCrc = 0;
   mStatus = StreamClosed;
}

void ZipSubRStream::setUncompressedSize(U32 size)
{
   mUncompressedSize = size;
   mSizeKnown = true;
   const U32 spread = size / U32(MaxCheckpoints);
   mCheckpointSpacing = spread > U32(MinCheckpointSpacing) ? spread : U32(MinCheckpointSpacing);
}

void ZipSubRStream::setCompressedSize(U32 size)
{
   mCompressedLimit = size;
   // The first fill at attach may have taken more than this; drop the excess.
   if (mZStream && mCompressedTaken > size)
   {
      U32 excess = mCompressedTaken - size;
      mZStream->avail_in = mZStream->avail_in > excess ? mZStream->avail_in - excess : 0;
      mCompressedTaken = size;
   }
}

void ZipSubRStream::setExpectedCrc(U32 crc)
{
   mExpectedCrc = crc;
   mCrcKnown = true;
}

// Fills the input buffer with up to InputBufferSize bytes from the attached
// stream, never past the end of the stream or of the deflated data. Returns
// the bytes read.
U32 ZipSubRStream::fillInput()
{
   if (!mStream)
      return 0;
   U32 pos = mStream->tell();
   U32 total = mStream->length();
   U32 left = pos < total ? total - pos : 0;
   U32 dataLeft = mCompressedLimit - mCompressedTaken;
   if (left > dataLeft)
      left = dataLeft;
   U32 n = left < U32(InputBufferSize) ? left : U32(InputBufferSize);
   if (n == 0)
      return 0;
   if (!mStream->readBytes(n, mInputBuffer))
      return 0;
   U32 after = mStream->tell();
   U32 got = after > pos ? after - pos : 0;
   if (got > n)
      got = n;
   mCompressedTaken += got;
   return got;
}

bool ZipSubRStream::fail()
{
   // Bytes met on the way to bad data are not handed out again without
   // meeting it again.
   mHeadBroken = true;
   mValidFrom = mHead;
   mStatus = StreamIOError;
   return false;
}

U32 ZipSubRStream::windowStart() const
{
   const U32 held = mHead > U32(WindowSize) ? mHead - U32(WindowSize) : 0;
   return held > mValidFrom ? held : mValidFrom;
}

void ZipSubRStream::addCheckpoint()
{
   Checkpoint& point = mCheckpoints[mCheckpointCount];
   point.out = mHead;
   point.in = mCompressedTaken - mZStream->avail_in;
   point.bits = U32(mZStream->data_type & 7);
   point.crc = mRunningCrc;
   point.dictionary = static_cast<U8*>(V_ALLOC(DictionarySize));
   uInt length = DictionarySize;
   if (inflateGetDictionary(mZStream, point.dictionary, &length) != Z_OK)
   {
      V_FREE(point.dictionary);
      return;
   }
   point.dictionaryLength = U32(length);
   mCheckpointCount++;
}

bool ZipSubRStream::produce(U32 wanted)
{
   if (mHeadBroken)
      return fail();
   if (mSizeKnown && mHead >= mUncompressedSize)
      return checkEnd();
   const U32 at = mHead % U32(WindowSize);
   U32 room = U32(WindowSize) - at;
   if (mSizeKnown && room > mUncompressedSize - mHead)
      room = mUncompressedSize - mHead;
   mZStream->next_out = mWindow + at;
   mZStream->avail_out = wanted < room ? wanted : room;

   while (mZStream->avail_out > 0)
   {
      if (mZStream->avail_in == 0)
      {
         mZStream->next_in = mInputBuffer;
         mZStream->avail_in = fillInput();
      }
      const U32 inBefore = mZStream->avail_in;
      const U32 outBefore = mZStream->avail_out;
      // Stopping at block boundaries lets points to start from be noted.
      const int ret = inflate(mZStream, Z_BLOCK);
      const U32 produced = outBefore - mZStream->avail_out;
      if (produced)
      {
         mRunningCrc = crc32(mRunningCrc, mZStream->next_out - produced, produced);
         mHead += produced;
         gBytesInflated.fetch_add(produced, std::memory_order_relaxed);
         if (mHead > mHighWater)
            mHighWater = mHead;
      }
      if (ret == Z_STREAM_END)
      {
         mEnded = true;
         // Less data than the archive announced, or data whose CRC differs.
         if ((mSizeKnown && mHead != mUncompressedSize) || (mCrcKnown && mRunningCrc != mExpectedCrc))
            return fail();
         return true;
      }
      if (ret != Z_OK && ret != Z_BUF_ERROR)
         return fail();   // damaged data, or zlib out of memory
      if (mZStream->avail_in == inBefore && produced == 0)
         return fail();   // no progress: the data ended before its end marker
      if ((mZStream->data_type & 128) && !(mZStream->data_type & 64) && mCheckpointCount <= U32(MaxCheckpoints) &&
          mHead >= mCheckpoints[mCheckpointCount - 1].out + mCheckpointSpacing)
         addCheckpoint();
   }
   if (mSizeKnown && mHead == mUncompressedSize)
      return checkEnd();
   return true;
}

bool ZipSubRStream::checkEnd()
{
   if (mEnded)
      return true;
   // All the announced bytes came: the deflate data must end here, and the
   // whole entry must have the archive's CRC.
   U8 extra = 0;
   for (;;)
   {
      if (mZStream->avail_in == 0)
      {
         mZStream->next_in = mInputBuffer;
         mZStream->avail_in = fillInput();
      }
      const U32 inBefore = mZStream->avail_in;
      mZStream->next_out = &extra;
      mZStream->avail_out = 1;
      const int ret = inflate(mZStream, Z_BLOCK);
      if (mZStream->avail_out == 0)
         return fail();   // more data than the archive announced
      if (ret == Z_STREAM_END)
         break;
      if (ret != Z_OK && ret != Z_BUF_ERROR)
         return fail();
      if (mZStream->avail_in == inBefore)
         return fail();   // the data ended before its end marker
   }
   mEnded = true;
   if (mCrcKnown && mRunningCrc != mExpectedCrc)
      return fail();
   return true;
}

bool ZipSubRStream::restore(const Checkpoint& point)
{
   if (inflateReset(mZStream) != Z_OK)
      return fail();
   const U32 first = point.in - (point.bits ? 1 : 0);
   if (!mStream->seek(mDataStart + first))
      return fail();
   mCompressedTaken = first;
   mZStream->next_in = mInputBuffer;
   mZStream->avail_in = fillInput();
   if (point.bits)
   {
      if (mZStream->avail_in == 0)
         return fail();
      const int byte = *mZStream->next_in;
      mZStream->next_in++;
      mZStream->avail_in--;
      if (inflatePrime(mZStream, int(point.bits), byte >> (8 - point.bits)) != Z_OK)
         return fail();
   }
   if (point.dictionaryLength &&
       inflateSetDictionary(mZStream, point.dictionary, uInt(point.dictionaryLength)) != Z_OK)
      return fail();
   mHead = point.out;
   mRunningCrc = point.crc;
   mEnded = false;
   mHeadBroken = false;
   // The history the point keeps is the window's too.
   for (U32 i = 0; i < point.dictionaryLength; i++)
      mWindow[(point.out - point.dictionaryLength + i) % U32(WindowSize)] = point.dictionary[i];
   mValidFrom = point.out - point.dictionaryLength;
   return true;
}

bool ZipSubRStream::moveHead(U32 position)
{
   // The nearest point at or before the position; the head itself when it
   // stands between that point and the position.
   U32 index = mCheckpointCount - 1;
   while (index > 0 && mCheckpoints[index].out > position)
      index--;
   const Checkpoint& point = mCheckpoints[index];
   if (mHeadBroken || mHead > position || mHead < point.out)
   {
      if (!restore(point))
         return false;
   }
   while (mHead < position)
   {
      const U32 before = mHead;
      const U32 reached = mHighWater;
      if (!produce(position - mHead))
         return false;
      if (mHead == before)
         return fail();   // the data ended before the position
      // What this inflates a second time is what reading the entry from an
      // archive costs beyond reading the file.
      const U32 again = (mHead < reached ? mHead : reached) - (before < reached ? before : reached);
      if (again && !mBudget.work(again, "seeking back in its archive entry"))
         return fail();
   }
   return true;
}

bool ZipSubRStream::readBytes(U32 size, void* buffer)
{
   if (size == 0)
      return true;
   if (!mStream || !mZStream || mStatus != StreamOk)
      return false;

   U8* out = static_cast<U8*>(buffer);
   U32 delivered = 0;
   while (delivered < size)
   {
      if (mPosition < mHead)
      {
         const U32 at = mPosition % U32(WindowSize);
         U32 n = mHead - mPosition;
         if (n > U32(WindowSize) - at)
            n = U32(WindowSize) - at;
         if (n > size - delivered)
            n = size - delivered;
         std::memcpy(out + delivered, mWindow + at, n);
         delivered += n;
         mPosition += n;
         continue;
      }
      // A head that met bad data starts again from a point before it (and
      // meets the bad data again on its way).
      if (mHeadBroken)
      {
         if (!moveHead(mPosition))
            return false;
         continue;
      }
      if (mEnded)
         break;
      if (!produce(size - delivered))
         return false;
   }
   // The entry's end before every byte asked for: those that exist are
   // delivered (see tell()) and the read fails.
   mStatus = delivered < size ? StreamEOS : StreamOk;
   return delivered == size;
}

bool ZipSubRStream::writeBytes(U32, const void*)
{
   return false;
}

bool ZipSubRStream::supports(U32 capabilities) const
{
   return (capabilities & (StreamRead | StreamPosition)) != 0;
}

bool ZipSubRStream::seek(U32 position)
{
   if (!mStream || !mZStream || position > mUncompressedSize)
      return false;
   if (position < windowStart() || position > mHead)
   {
      if (!moveHead(position))
         return false;
   }
   mPosition = position;
   mStatus = StreamOk;
   return true;
}

// ---------------------------------------------------------------------------
// ZipStoredRStream

void ZipStoredRStream::setExpectedCrc(U32 crc)
{
   mExpectedCrc = crc;
   mCrcKnown = true;
}

bool ZipStoredRStream::attach(Stream* stream)
{
   mFailed = false;
   mChecked = false;
   mRunningCrc = crc32(0L, Z_NULL, 0);
   mCrcPosition = 0;
   return ResizeFilterStream::attach(stream);
}

bool ZipStoredRStream::readBytes(U32 size, void* buffer)
{
   if (mFailed)
   {
      mStatus = StreamIOError;
      return false;
   }
   U32 before = tell();
   bool ok = ResizeFilterStream::readBytes(size, buffer);
   U32 after = tell();
   if (!mCrcKnown || mChecked || before != mCrcPosition || after <= before)
      return ok;

   mRunningCrc = crc32(mRunningCrc, static_cast<const Bytef*>(buffer), after - before);
   mCrcPosition = after;
   if (mCrcPosition == length())
   {
      mChecked = true;
      if (mRunningCrc != mExpectedCrc)
      {
         mFailed = true;
         mStatus = StreamIOError;
         return false;
      }
   }
   return ok;
}

bool ZipStoredRStream::seek(U32 position)
{
   if (position == 0)
   {
      // Reading from the start checks the data anew.
      mFailed = false;
      mChecked = false;
      mRunningCrc = crc32(0L, Z_NULL, 0);
      mCrcPosition = 0;
   }
   else if (mFailed)
      return false;
   return ResizeFilterStream::seek(position);
}

// ---------------------------------------------------------------------------
// ZipSubWStream

ZipSubWStream::~ZipSubWStream()
{
   detach();
}

bool ZipSubWStream::attach(Stream* stream)
{
   if (!stream)
      return false;
   if (mStream)
      detach();
   mZStream = static_cast<z_stream*>(V_ALLOC(sizeof(z_stream)));
   std::memset(mZStream, 0, sizeof(z_stream));
   if (deflateInit2(mZStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
   {
      V_FREE(mZStream);
      mZStream = nullptr;
      mStatus = StreamIOError;
      return false;
   }
   mOutputBuffer = static_cast<U8*>(V_ALLOC(OutputBufferSize));
   mZStream->next_out = mOutputBuffer;
   mZStream->avail_out = OutputBufferSize;
   mStream = stream;
   mPosition = 0;
   mStatus = StreamOk;
   return true;
}

bool ZipSubWStream::flushOutput()
{
   U32 n = OutputBufferSize - mZStream->avail_out;
   if (n > 0 && !mStream->writeBytes(n, mOutputBuffer))
      return false;
   mZStream->next_out = mOutputBuffer;
   mZStream->avail_out = OutputBufferSize;
   return true;
}

void ZipSubWStream::detach()
{
   if (mZStream)
   {
      // Finish the deflate stream completely: with a full output buffer one
      // finishing call may not be enough, and a cut stream is lost data.
      if (mStream && mStatus == StreamOk)
      {
         mZStream->next_in = nullptr;
         mZStream->avail_in = 0;
         for (;;)
         {
            int ret = deflate(mZStream, Z_FINISH);
            if (ret == Z_STREAM_END)
            {
               flushOutput();
               break;
            }
            if ((ret != Z_OK && ret != Z_BUF_ERROR) || !flushOutput())
               break;
         }
      }
      deflateEnd(mZStream);
      V_FREE(mZStream);
      mZStream = nullptr;
   }
   if (mOutputBuffer)
   {
      V_FREE(mOutputBuffer);
      mOutputBuffer = nullptr;
   }
   mStream = nullptr;
   mPosition = 0;
   mStatus = StreamClosed;
}

bool ZipSubWStream::readBytes(U32, void*)
{
   mStatus = StreamIllegalCall;
   return false;
}

bool ZipSubWStream::writeBytes(U32 size, const void* buffer)
{
   if (size == 0)
      return true;
   if (!mStream || !mZStream || mStatus == StreamClosed)
      return false;

   U32 startTotal = U32(mZStream->total_out);
   mZStream->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
   mZStream->avail_in = size;
   while (mZStream->avail_in > 0)
   {
      int ret = deflate(mZStream, Z_NO_FLUSH);
      if (ret != Z_OK && ret != Z_BUF_ERROR)
      {
         mStatus = StreamIOError;
         return false;
      }
      if (mZStream->avail_out == 0 && !flushOutput())
      {
         mStatus = StreamIOError;
         return false;
      }
   }
   mPosition += U32(mZStream->total_out) - startTotal;
   mStatus = StreamOk;
   return true;
}

bool ZipSubWStream::supports(U32 capabilities) const
{
   return (capabilities & StreamWrite) != 0;
}
