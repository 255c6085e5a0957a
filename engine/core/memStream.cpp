/*
 * Moves bytes between the caller's buffers and one fixed block, with a single position shared by
 * reads, writes and seeks. A transfer copies what fits between the position and the end, advances
 * by that much and records the outcome in the status, so a failed read may still have delivered
 * its first bytes. Requests for 0 bytes succeed before any check and leave the status alone.
 */
#include "core/memStream.h"

#include <cstring>

MemStream::MemStream(U32 size, void* memory, bool allowRead, bool allowWrite)
   : mSize(size), mMemory(static_cast<U8*>(memory)),
     mCapabilities((allowRead ? U32(StreamRead) : 0u) | (allowWrite ? U32(StreamWrite) : 0u))
{
   // With size 0 no transfer finds room, so the null pointer is not copied from or to.
   if (!mMemory)
      mSize = 0;
   mStatus = StreamOk;
}

MemStream::~MemStream()
{
   mMemory = nullptr;
   mPosition = 0;
   mStatus = StreamClosed;
}

bool MemStream::readBytes(U32 size, void* buffer)
{
   if (size == 0)
      return true;
   if (!(mCapabilities & StreamRead))
   {
      mStatus = StreamIllegalCall;
      return false;
   }
   if (mPosition > mSize)
   {
      mStatus = StreamUnknownError;
      return false;
   }
   U32 left = mSize - mPosition;
   U32 n = size < left ? size : left;
   if (n > 0)
      std::memcpy(buffer, mMemory + mPosition, n);
   mPosition += n;
   if (n < size)
   {
      mStatus = StreamEOS;
      return false;
   }
   mStatus = StreamOk;
   return true;
}

bool MemStream::writeBytes(U32 size, const void* buffer)
{
   if (size == 0)
      return true;
   if (!(mCapabilities & StreamWrite))
   {
      mStatus = StreamIllegalCall;
      return false;
   }
   if (mPosition > mSize)
   {
      mStatus = StreamUnknownError;
      return false;
   }
   U32 left = mSize - mPosition;
   U32 n = size < left ? size : left;
   if (n > 0)
      std::memcpy(mMemory + mPosition, buffer, n);
   mPosition += n;
   // Filling the block exactly reports StreamEOS although the write succeeded: 4 bytes at position
   // 12 of 16 return true. A read ending there reports StreamOk.
   mStatus = (mPosition == mSize) ? StreamEOS : StreamOk;
   return n == size;
}

bool MemStream::supports(U32 capabilities) const
{
   if (mStatus == StreamClosed)
      return false;
   return (capabilities & (mCapabilities | StreamPosition)) != 0;
}

bool MemStream::seek(U32 position)
{
   mPosition = position;
   if (position > mSize)
   {
      mStatus = StreamUnknownError;
      return false;
   }
   mStatus = (position == mSize) ? StreamEOS : StreamOk;
   return true;
}
