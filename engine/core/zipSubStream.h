// Streams over the data of one zip entry: ZipSubRStream inflates a deflated
// entry (raw deflate, no zlib or gzip header), ZipStoredRStream shows a stored
// entry, and ZipSubWStream deflates what is written to it.
//
// Both readers check what they deliver: damaged compressed data, data that
// ends early or runs long, and a CRC-32 that differs from the archive's make
// the read fail with StreamIOError, so damaged data never passes as good.
#pragma once

#include "core/resizeStream.h"

struct z_stream_s;

class ZipSubRStream : public FilterStream
{
public:
   enum
   {
      InputBufferSize = 4096,
      // The last bytes inflated stay in a window: a reader's peeks ahead and
      // seeks back inside it cost nothing, as they cost a file on disk
      // nothing.
      WindowSize = 65536,
      // Points the inflation can start again from (a deflate block boundary,
      // with the history the data after it refers to): at least this far
      // apart and at most MaxCheckpoints of them, so a seek outside the
      // window inflates again at most the distance from the point before it.
      MinCheckpointSpacing = 131072,
      MaxCheckpoints = 32,
      DictionarySize = 32768,
   };

   ZipSubRStream() = default;
   ~ZipSubRStream() override;

   // The stream's current position becomes the start of the deflated data.
   bool attach(Stream* stream) override;
   void detach() override;
   Stream* underlying() override { return mStream; }

   void setUncompressedSize(U32 size);
   // Limits the compressed bytes taken from the attached stream (by default
   // everything up to its end).
   void setCompressedSize(U32 size);
   // The CRC-32 (standard form, as stored in the archive) the data must have.
   void setExpectedCrc(U32 crc);

   // Delivers size bytes. A read that meets the end of the entry delivers
   // the bytes there (see tell()), sets StreamEOS and fails.
   bool readBytes(U32 size, void* buffer) override;
   bool writeBytes(U32 size, const void* buffer) override;
   bool supports(U32 capabilities) const override;
   U32 tell() override { return mPosition; }
   // Inside the window only the position moves. Elsewhere the inflation goes
   // on from where it stands or starts again from the nearest point before
   // the position; what it inflates again to get there (below the furthest
   // point any inflation reached) is charged to the file's budget as work.
   bool seek(U32 position) override;
   U32 length() override { return mUncompressedSize; }

   // Bytes inflated by every entry stream of the process: the cost of
   // reading archives, beside File::bytesRead() for the files on disk.
   static U64 bytesInflated();

   ZipSubRStream(const ZipSubRStream&) = delete;
   ZipSubRStream& operator=(const ZipSubRStream&) = delete;

private:
   // A point the inflation can start from: the output offset, the
   // compressed bytes taken before it and the bits of the last one still
   // unused, the CRC of the output before it and the history inflating on
   // from it needs (none at the start).
   struct Checkpoint
   {
      U32 out;
      U32 in;
      U32 bits;
      U32 crc;
      U8* dictionary;
      U32 dictionaryLength;
   };

   U32 fillInput();
   bool fail();
   // The first output offset the window still holds.
   U32 windowStart() const;
   // Inflates up to wanted bytes at the head into the window (fewer where
   // the window wraps or the data ends). False when the data proved bad.
   bool produce(U32 wanted);
   // At the announced size: the deflate data must end there.
   bool checkEnd();
   // Moves the head to position: on from the head, or from a checkpoint.
   bool moveHead(U32 position);
   bool restore(const Checkpoint& point);
   void addCheckpoint();
   void freeCheckpoints();

   Stream* mStream = nullptr;
   U32 mUncompressedSize = 0;
   U32 mPosition = 0;        // the reader's position
   U32 mHead = 0;            // output offset the inflate state stands at
   U32 mHighWater = 0;       // the furthest the head ever stood
   U32 mValidFrom = 0;       // the window holds nothing before this offset
   bool mEnded = false;      // the deflate data ended at the head
   bool mHeadBroken = false; // the inflate state met bad data: start again before going on
   z_stream_s* mZStream = nullptr;
   U8* mInputBuffer = nullptr;
   U8* mWindow = nullptr;
   U32 mDataStart = 0;

   Checkpoint* mCheckpoints = nullptr;
   U32 mCheckpointCount = 0;
   U32 mCheckpointSpacing = MinCheckpointSpacing;

   bool mSizeKnown = false;
   U32 mCompressedLimit = 0xFFFFFFFFu;   // bytes of deflated data (all: to the end)
   U32 mCompressedTaken = 0;
   bool mCrcKnown = false;
   U32 mExpectedCrc = 0;
   U32 mRunningCrc = 0;
};

// A stored entry: a window onto the archive whose bytes are checked against
// the entry's CRC-32 when they are read from the start to the end. The
// archive stream is the entry's own, so reads go on from where the last one
// ended, through the archive stream's buffer.
class ZipStoredRStream : public ResizeFilterStream
{
public:
   ZipStoredRStream() { setSoleReader(true); }
   void setExpectedCrc(U32 crc);
   bool attach(Stream* stream) override;
   bool readBytes(U32 size, void* buffer) override;
   bool seek(U32 position) override;

private:
   bool mCrcKnown = false;
   bool mFailed = false;
   bool mChecked = false;
   U32 mExpectedCrc = 0;
   U32 mRunningCrc = 0;
   U32 mCrcPosition = 0;
};

class ZipSubWStream : public FilterStream
{
public:
   enum
   {
      OutputBufferSize = 2097152,
   };

   ZipSubWStream() = default;
   ~ZipSubWStream() override;

   bool attach(Stream* stream) override;
   // Finishes the deflate stream and writes the rest to the attached stream.
   void detach() override;
   Stream* underlying() override { return mStream; }

   bool readBytes(U32 size, void* buffer) override;
   bool writeBytes(U32 size, const void* buffer) override;
   bool supports(U32 capabilities) const override;
   U32 tell() override { return mPosition; }
   bool seek(U32) override { return false; }
   U32 length() override { return 0; }

   ZipSubWStream(const ZipSubWStream&) = delete;
   ZipSubWStream& operator=(const ZipSubWStream&) = delete;

private:
   bool flushOutput();

   Stream* mStream = nullptr;
   z_stream_s* mZStream = nullptr;
   U32 mPosition = 0;
   U8* mOutputBuffer = nullptr;
};
