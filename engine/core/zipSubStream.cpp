#include "core/zipSubStream.h"

#include "platform/platformMemory.h"

#include <cstring>
#include <zlib.h>

// ---------------------------------------------------------------------------
// ZipSubRStream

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
   mPosition = 0;
   mEndOfData = false;
   mCompressedTaken = 0;
   mRunningCrc = crc32(0L, Z_NULL, 0);
   mInputBuffer = static_cast<U8*>(V_ALLOC(InputBufferSize));
   mZStream->next_in = mInputBuffer;
   mZStream->avail_in = fillInput();
   mStatus = StreamOk;
   return true;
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
   mStream = nullptr;
   mUncompressedSize = 0;
   mPosition = 0;
   mEndOfData = false;
   mDataStart = 0;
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
   mStatus = StreamIOError;
   return false;
}

bool ZipSubRStream::checkProduced(const U8* data, U32 count, bool streamEnded)
{
   if (count)
      mRunningCrc = crc32(mRunningCrc, data, count);
   if (!mSizeKnown)
      return true;
   if (mPosition > mUncompressedSize)
      return false;   // more data than the archive announced
   if (streamEnded && mPosition != mUncompressedSize)
      return false;   // less data than announced
   if (mPosition == mUncompressedSize && mCrcKnown && mRunningCrc != mExpectedCrc)
      return false;
   return true;
}

bool ZipSubRStream::readBytes(U32 size, void* buffer)
{
   if (size == 0)
      return true;
   if (!mStream || !mZStream || mStatus != StreamOk)
      return false;
   if (mEndOfData)
   {
      mStatus = StreamEOS;
      return false;
   }

   U8* out = static_cast<U8*>(buffer);
   mZStream->next_out = out;
   mZStream->avail_out = size;

   bool ended = false;
   while (mZStream->avail_out > 0)
   {
      if (mZStream->avail_in == 0)
      {
         mZStream->next_in = mInputBuffer;
         mZStream->avail_in = fillInput();
      }
      U32 inBefore = mZStream->avail_in;
      U32 outBefore = mZStream->avail_out;
      int ret = inflate(mZStream, Z_SYNC_FLUSH);
      if (ret == Z_STREAM_END)
      {
         ended = true;
         break;
      }
      if (ret != Z_OK && ret != Z_BUF_ERROR)
         return fail();   // damaged data, or zlib out of memory
      if (mZStream->avail_in == inBefore && mZStream->avail_out == outBefore)
         return fail();   // no progress: the data ended before its end marker
   }

   U32 produced = size - mZStream->avail_out;
   mPosition += produced;
   if (!checkProduced(out, produced, ended))
      return fail();
   if (ended)
      mEndOfData = true;
   // The entry's end before every byte asked for: those that exist are
   // delivered (see tell()) and the read fails.
   mStatus = produced < size ? StreamEOS : StreamOk;
   return produced == size;
}

bool ZipSubRStream::writeBytes(U32, const void*)
{
   return false;
}

bool ZipSubRStream::supports(U32 capabilities) const
{
   return (capabilities & (StreamRead | StreamPosition)) != 0;
}

bool ZipSubRStream::restart()
{
   if (!mStream)
      return false;
   Stream* stream = mStream;
   U32 start = mDataStart;
   U32 size = mUncompressedSize;
   bool sizeKnown = mSizeKnown;
   U32 limit = mCompressedLimit;
   bool crcKnown = mCrcKnown;
   U32 crc = mExpectedCrc;

   detach();
   if (!stream->seek(start))
      return false;
   mCompressedLimit = limit;
   if (!attach(stream))
      return false;
   mUncompressedSize = size;
   mSizeKnown = sizeKnown;
   mCrcKnown = crcKnown;
   mExpectedCrc = crc;
   return true;
}

bool ZipSubRStream::skip(U32 count)
{
   U8 piece[SkipPieceSize];
   while (count > 0)
   {
      U32 n = count < U32(SkipPieceSize) ? count : U32(SkipPieceSize);
      U32 before = mPosition;
      if (!readBytes(n, piece))
         return false;
      U32 got = mPosition - before;
      if (got == 0)
         return false;
      count -= got < count ? got : count;
   }
   return true;
}

bool ZipSubRStream::seek(U32 position)
{
   if (!mStream || position > mUncompressedSize)
      return false;
   if (position == 0)
      return restart();
   if (position < mPosition)
   {
      if (!restart())
         return false;
      return skip(position);
   }
   return skip(position - mPosition);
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
