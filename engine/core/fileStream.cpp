/*
 * Buffers a file through part of one block at a time. While a buffer exists mPosition is the
 * stream's offset; otherwise the file's own position is. Reads and writes use the buffer first,
 * then flush it and either start a new one at the file's position or transfer the remainder
 * directly. Changed bytes exist only in the buffer until flush, so it must run before the buffer
 * is dropped or the file is moved. mEndOfData remembers that the file ran out while buffered bytes
 * may still be waiting to be read.
 */
#include "core/fileStream.h"

#include <cstring>

namespace
{
   const U32 kBlock = FileStream::BufferSize;

   // Bytes from offset to the end of its block.
   U32 roomInBlock(U32 offset)
   {
      // Offset 10000 is 1808 bytes into its block, which leaves 6384. A multiple of the block size
      // gives the whole block, so the result is never 0.
      return kBlock - offset % kBlock;
   }

   bool isOkOrEnd(Stream::Status s)
   {
      return s == Stream::StreamOk || s == Stream::StreamEOS;
   }
}

FileStream::FileStream()
{
   mStatus = StreamClosed;
}

FileStream::~FileStream()
{
   closeFile();
}

// Drops the buffer without writing it, so pending bytes must be flushed beforehand.
void FileStream::discardBuffer()
{
   mBufferStart = NoBuffer;
   mPosition = 0;
   mBufferEnd = 0;
   mDirty = false;
}

bool FileStream::openPath(const char* path, File::AccessMode mode)
{
   // Reopening an open stream must not lose what it still buffers.
   closeFile();
   discardBuffer();
   mEndOfData = false;
   mCapabilities = 0;

   if (mFile.open(path, mode) != File::Ok)
   {
      takeFileStatus();
      return false;
   }
   switch (mode)
   {
      case File::Read:
         mCapabilities = StreamRead | StreamPosition;
         break;
      case File::Write:
      case File::WriteAppend:
         mCapabilities = StreamWrite | StreamPosition;
         break;
      default:
         mCapabilities = StreamRead | StreamWrite | StreamPosition;
         break;
   }
   takeFileStatus();
   return true;
}

void FileStream::closeFile()
{
   if (mStatus == StreamClosed)
      return;
   // Must come before the file is closed, since the last buffered writes may exist only here.
   flush();
   mFile.close();
   mCapabilities = 0;
   mStatus = StreamClosed;
   discardBuffer();
   mEndOfData = false;
}

bool FileStream::flush()
{
   if (!mDirty)
      return true;
   // After a fill the file stands past the bytes it read, so it has to return to mBufferStart
   // before they are written back.
   if (mFile.tell() != mBufferStart)
   {
      mFile.seek(S32(mBufferStart));
      takeFileStatus();
      if (!isOkOrEnd(mStatus))
         return false;
   }
   // Writes the whole buffered range, unchanged bytes included. mBufferEnd is inclusive, hence the
   // + 1.
   mFile.write(mBufferEnd - mBufferStart + 1, reinterpret_cast<const char*>(mBuffer + mBufferStart % kBlock));
   takeFileStatus();
   if (mStatus == StreamEOS)
      mEndOfData = true;
   else if (mStatus != StreamOk)
      return false;
   mDirty = false;
   return true;
}

// Loads from position to the end of its block at most. At the end of the file it returns true with
// no buffer, so the caller must also test hasBuffer.
bool FileStream::fillBuffer(U32 position)
{
   if (mFile.tell() != position)
   {
      mFile.seek(S32(position));
      takeFileStatus();
      if (!isOkOrEnd(mStatus))
         return false;
   }
   if (mFile.status() == File::EOS)
   {
      mStatus = StreamEOS;
      discardBuffer();
      mEndOfData = true;
      return true;
   }

   U32 index = position % kBlock;
   U32 got = 0;
   mFile.read(roomInBlock(position), reinterpret_cast<char*>(mBuffer + index), &got);
   takeFileStatus();
   if (!isOkOrEnd(mStatus))
   {
      discardBuffer();
      return false;
   }
   if (got == 0)
   {
      // Nothing there: the read began at the end of the file.
      discardBuffer();
      return true;
   }
   mBufferStart = position;
   mPosition = position;
   mBufferEnd = position + got - 1;
   mDirty = false;
   // The end was met but some bytes arrived. The status goes back to StreamOk because readBytes
   // refuses any other, and mEndOfData keeps the fact for later.
   if (mStatus == StreamEOS)
   {
      mStatus = StreamOk;
      mEndOfData = true;
   }
   return true;
}

// A read delivers every byte it asks for or fails: one that meets the end of
// the file copies the bytes there, moves the position past them and reports
// StreamEOS with false, whether it was served from the buffer or straight
// from the file, so no caller takes the bytes it did not get for data.
bool FileStream::readBytes(U32 size, void* buffer)
{
   if (!(mCapabilities & StreamRead))
   {
      mStatus = StreamIllegalCall;
      return false;
   }
   if (mStatus != StreamOk)
      return false;
   if (size == 0)
      return true;

   U8* dst = static_cast<U8*>(buffer);
   U32 rest = size;

   if (hasBuffer())
   {
      U32 available = (mPosition <= mBufferEnd) ? mBufferEnd + 1 - mPosition : 0;
      U32 n = rest < available ? rest : available;
      if (n > 0)
      {
         std::memcpy(dst, mBuffer + mPosition % kBlock, n);
         dst += n;
         rest -= n;
         mPosition += n;
      }
      if (rest > 0)
      {
         if (!flush())
            return false;
         discardBuffer();
      }
   }
   if (rest == 0)
      return true;
   if (mEndOfData)
   {
      mStatus = StreamEOS;
      return false;
   }

   if (!flush())
      return false;
   // If a buffer was just used up, the file now stands right after its last byte, so reading
   // continues without a gap.
   U32 p = mFile.tell();

   // At offset 10000 a remainder of 6384 bytes still goes through the buffer, while 6385 is read
   // directly into the caller's memory.
   if (rest > roomInBlock(p))
   {
      discardBuffer();
      U32 got = 0;
      mFile.read(rest, reinterpret_cast<char*>(dst), &got);
      takeFileStatus();
      if (!isOkOrEnd(mStatus))
         return false;
      if (got < rest)
      {
         mStatus = StreamEOS;
         mEndOfData = true;
         return false;
      }
      mStatus = StreamOk;
      return true;
   }

   if (!fillBuffer(p))
      return false;
   if (!hasBuffer())
   {
      mStatus = StreamEOS;
      mEndOfData = true;
      return false;
   }
   U32 available = mBufferEnd + 1 - mPosition;
   U32 n = rest < available ? rest : available;
   std::memcpy(dst, mBuffer + mPosition % kBlock, n);
   mPosition += n;
   // The remainder fitted the block, so a shortfall means the file held fewer bytes.
   if (n < rest)
   {
      mStatus = StreamEOS;
      return false;
   }
   return true;
}

bool FileStream::writeBytes(U32 size, const void* buffer)
{
   if (!(mCapabilities & StreamWrite))
   {
      mStatus = StreamIllegalCall;
      return false;
   }
   // Unlike reading, writing goes on after StreamEOS, because standing at the end of the file is
   // normal when extending it.
   if (!isOkOrEnd(mStatus))
      return false;
   if (size == 0)
      return true;

   const U8* src = static_cast<const U8*>(buffer);
   U32 rest = size;

   if (hasBuffer())
   {
      U32 blockEnd = (mBufferStart / kBlock + 1) * kBlock;
      U32 room = blockEnd - mPosition;
      U32 n = rest < room ? rest : room;
      if (n > 0)
      {
         std::memcpy(mBuffer + mPosition % kBlock, src, n);
         src += n;
         rest -= n;
         mPosition += n;
         // Overwriting earlier bytes leaves mBufferEnd alone; it grows only when the write passes
         // it.
         if (mPosition - 1 > mBufferEnd)
            mBufferEnd = mPosition - 1;
         mDirty = true;
      }
   }
   if (rest == 0)
      return true;

   if (!flush())
      return false;
   U32 p = mFile.tell();

   if (rest > roomInBlock(p))
   {
      discardBuffer();
      mFile.write(rest, reinterpret_cast<const char*>(src));
      takeFileStatus();
      return isOkOrEnd(mStatus);
   }

   // Starts a buffer without reading the file. It covers just the new bytes from p on, so flush
   // writes nothing it does not hold.
   std::memcpy(mBuffer + p % kBlock, src, rest);
   mBufferStart = p;
   mPosition = p + rest;
   mBufferEnd = mPosition - 1;
   mDirty = true;
   return true;
}

bool FileStream::supports(U32 capabilities) const
{
   return (mCapabilities & capabilities) != 0;
}

U32 FileStream::tell()
{
   return hasBuffer() ? mPosition : mFile.tell();
}

bool FileStream::seek(U32 position)
{
   if (mStatus == StreamClosed)
      return false;
   // The offset just past mBufferEnd is not inside, so it takes the path below, where the file's
   // status decides whether it is the end.
   if (hasBuffer() && position >= mBufferStart && position <= mBufferEnd)
   {
      // Inside the buffer only the position moves; a successful seek also
      // clears an earlier failure or end of stream.
      mPosition = position;
      mStatus = StreamOk;
      return true;
   }
   if (!flush())
      return false;
   discardBuffer();
   mFile.seek(S32(position));
   takeFileStatus();
   mEndOfData = mStatus == StreamEOS;
   return isOkOrEnd(mStatus);
}

U32 FileStream::length()
{
   U32 size = mFile.length();
   // Counts bytes not yet written: with 100 bytes in the file and changed bytes buffered up to
   // offset 149, the length is 150.
   if (mDirty && mBufferEnd + 1 > size)
      size = mBufferEnd + 1;
   return size;
}
