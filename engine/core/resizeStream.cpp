/*
 * Shows part of another stream as a stream of its own. The base class passes calls to whatever
 * underlying() returns, and fails or answers zero when that is null; the window class replaces
 * reading, seeking and length with versions relative to its window. Window bounds are measured
 * against the attached stream, so attach comes before setWindow. Detaching drops the pointer
 * without deleting the stream.
 */
#include "core/resizeStream.h"

// ---- FilterStream

bool FilterStream::readBytes(U32 size, void* buffer)
{
   Stream* s = underlying();
   if (!s)
      return false;
   bool ok = s->readBytes(size, buffer);
   // Copied even when the read failed, so getStatus() on the filter tells why.
   mStatus = s->getStatus();
   return ok;
}

bool FilterStream::writeBytes(U32, const void*)
{
   return false;
}

bool FilterStream::supports(U32 capabilities) const
{
   Stream* s = const_cast<FilterStream*>(this)->underlying();
   return s && s->supports(capabilities & ~U32(StreamWrite));
}

U32 FilterStream::tell()
{
   Stream* s = underlying();
   return s ? s->tell() : 0;
}

bool FilterStream::seek(U32 position)
{
   Stream* s = underlying();
   return s && s->seek(position);
}

U32 FilterStream::length()
{
   Stream* s = underlying();
   return s ? s->length() : 0;
}

// ---- ResizeFilterStream

ResizeFilterStream::~ResizeFilterStream()
{
   detach();
}

bool ResizeFilterStream::attach(Stream* stream)
{
   if (!stream)
      return false;
   mStream = stream;
   mWindowStart = 0;
   mWindowSize = stream->length();
   mPosition = 0;
   mStatus = StreamEOS;
   return true;
}

void ResizeFilterStream::detach()
{
   mStream = nullptr;
   mWindowStart = 0;
   mWindowSize = 0;
   mPosition = 0;
   mStatus = StreamClosed;
}

bool ResizeFilterStream::setWindow(U32 start, U32 size)
{
   if (!mStream)
      return false;
   U32 total = mStream->length();
   // Summed in 64 bits: start 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits.
   if (start >= total || U64(start) + U64(size) > U64(total))
      return false;
   mWindowStart = start;
   mWindowSize = size;
   mPosition = 0;
   mStatus = size == 0 ? StreamEOS : StreamOk;
   return true;
}

bool ResizeFilterStream::readBytes(U32 size, void* buffer)
{
   if (size == 0)
      return true;
   if (mStatus == StreamClosed || !mStream)
      return false;
   U32 left = mPosition < mWindowSize ? mWindowSize - mPosition : 0;
   if (left == 0)
   {
      mStatus = StreamEOS;
      return false;
   }
   // A read past the window's end delivers the bytes the window holds and
   // fails, as every stream's short read does.
   const bool cut = size > left;
   if (cut)
      size = left;

   // Read at the window's place, then put the attached stream back where its
   // other users left it (a sole reader leaves it where the read ended).
   const U32 saved = mStream->tell();
   const U32 at = mWindowStart + mPosition;
   if (saved != at && !mStream->seek(at))
      return false;
   bool ok = mStream->readBytes(size, buffer);
   mPosition += size;
   // Taken before the seek back, so it is the status of the read.
   mStatus = mStream->getStatus();
   if (!mSoleReader)
      mStream->seek(saved);
   // With a window of 10 and position 6, a request for 8 delivers 4 bytes, moves to 10 and ends
   // here.
   if (ok && cut)
   {
      mStatus = StreamEOS;
      return false;
   }
   return ok;
}

bool ResizeFilterStream::seek(U32 position)
{
   if (!mStream)
      return false;
   // The window's size itself counts as outside: the position is parked at the end and the call
   // fails.
   if (position < mWindowSize)
   {
      mPosition = position;
      return true;
   }
   mPosition = mWindowSize;
   return false;
}
