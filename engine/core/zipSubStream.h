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
      SkipPieceSize = 2048,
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
   bool seek(U32 position) override;
   U32 length() override { return mUncompressedSize; }

   ZipSubRStream(const ZipSubRStream&) = delete;
   ZipSubRStream& operator=(const ZipSubRStream&) = delete;

private:
   U32 fillInput();
   bool restart();
   bool skip(U32 count);
   bool fail();
   // Checks bytes just produced; false when the data is proven bad.
   bool checkProduced(const U8* data, U32 count, bool streamEnded);

   Stream* mStream = nullptr;
   U32 mUncompressedSize = 0;
   U32 mPosition = 0;
   bool mEndOfData = false;
   z_stream_s* mZStream = nullptr;
   U8* mInputBuffer = nullptr;
   U32 mDataStart = 0;

   bool mSizeKnown = false;
   U32 mCompressedLimit = 0xFFFFFFFFu;   // bytes of deflated data (all: to the end)
   U32 mCompressedTaken = 0;
   bool mCrcKnown = false;
   U32 mExpectedCrc = 0;
   U32 mRunningCrc = 0;
};

// A stored entry: a window onto the archive whose bytes are checked against
// the entry's CRC-32 when they are read from the start to the end.
class ZipStoredRStream : public ResizeFilterStream
{
public:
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
