// FileStream: a Stream over a platform File, buffered through one 8192-byte
// block. The buffer mirrors part of one block of the file (the block starting
// at a multiple of 8192): the byte at file offset x sits at index x % 8192.
// Transfers that do not fit the rest of their block go straight to the file.
// A read that cannot get every byte it asks for fails with StreamEOS (after
// copying the bytes the file holds), as it does on every stream.
#pragma once

#include "core/fileio.h"
#include "core/stream.h"

class FileStream : public Stream
{
public:
   enum { BufferSize = 8192 };

   FileStream();
   ~FileStream() override;

   // mode: File::Read (0), Write (1), ReadWrite (2), WriteAppend (3). A stream
   // that is already open is closed first (buffered writes are written).
   bool openPath(const char* path, File::AccessMode mode);
   bool openPath(const char* path, S32 mode) { return openPath(path, File::AccessMode(mode)); }
   // Writes buffered bytes and closes the file; nothing for a closed stream.
   void closeFile();

   bool readBytes(U32 size, void* buffer) override;
   bool writeBytes(U32 size, const void* buffer) override;
   bool supports(U32 capabilities) const override;
   U32 tell() override;
   bool seek(U32 position) override;
   U32 length() override;

   // Writes buffered bytes to the file now; true when nothing failed.
   bool flush();

   FileStream(const FileStream&) = delete;
   FileStream& operator=(const FileStream&) = delete;

private:
   static const U32 NoBuffer = 0xFFFFFFFFu;

   bool hasBuffer() const { return mBufferStart != NoBuffer; }
   void discardBuffer();
   bool fillBuffer(U32 position);
   void takeFileStatus() { mStatus = Status(mFile.status()); }

   File mFile;
   U32 mCapabilities = 0;
   U8 mBuffer[BufferSize];
   U32 mBufferStart = NoBuffer;   // file offset of the first buffered byte
   U32 mPosition = 0;             // the stream's offset while something is buffered
   U32 mBufferEnd = 0;            // file offset of the last buffered byte
   bool mDirty = false;           // the buffer holds bytes not yet in the file
   bool mEndOfData = false;       // the last fill reached the end of the file
};
