// MemStream: a Stream over a block of memory that the caller owns and keeps
// alive for the stream's life. The stream never grows the block.
#pragma once

#include "core/stream.h"

class MemStream : public Stream
{
public:
   MemStream(U32 size, void* memory, bool allowRead = true, bool allowWrite = true);
   ~MemStream() override;

   bool readBytes(U32 size, void* buffer) override;
   bool writeBytes(U32 size, const void* buffer) override;
   bool supports(U32 capabilities) const override;
   U32 tell() override { return mPosition; }
   // A position beyond the size is kept but refused (StreamUnknownError);
   // transfers from there move nothing until a valid seek.
   bool seek(U32 position) override;
   U32 length() override { return mSize; }

   MemStream(const MemStream&) = delete;
   MemStream& operator=(const MemStream&) = delete;

private:
   U32 mSize;
   U8* mMemory;
   U32 mCapabilities;
   U32 mPosition = 0;
};
