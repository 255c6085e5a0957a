// The Ogg Vorbis file reader: vorbisfile bound to an engine Stream. The
// caller opens the stream and closes it again; the reader never does.
#pragma once

#include "platform/types.h"

class Stream;
struct OggVorbis_File;

class OggVorbisFile
{
public:
   // A hole in the data (callers read again).
   enum { Hole = -3 };

   OggVorbisFile();
   ~OggVorbisFile();

   // Opens the reader on the stream; negative when the data is not usable.
   S32 open(Stream* stream);
   // Frees the decoding state; the stream stays open.
   void clear();
   bool isOpen() const { return mOpen; }
   // The hard error that stopped decoding, 0 while none has.
   S32 hardError() const { return mHardError; }

   // Channel count and rate of the last logical stream (0 when not open).
   S32 channels();
   S32 rate();
   // Samples per channel over all logical streams (negative on failure).
   S64 pcmTotal();
   F64 timeTotal();
   F64 timeTell();
   S64 pcmTell();
   bool seekable();
   S32 timeSeek(F64 seconds);
   S32 pcmSeek(S64 sample);
   // Interleaved signed 16-bit little-endian samples, at most size bytes;
   // the byte count, 0 at the end, Hole, or another negative error.
   // After a hard error (any negative result but Hole, or a seek that
   // failed on damaged data) the decoder's state cannot be trusted: every
   // later read and seek answers that error again without decoding.
   S32 read(void* buffer, S32 size);
   // As read, but of at most two channels: a stream with more keeps the
   // first two of every frame (so its frames are 4 bytes, as stereo).
   S32 readStereo(void* buffer, S32 size);

   OggVorbisFile(const OggVorbisFile&) = delete;
   OggVorbisFile& operator=(const OggVorbisFile&) = delete;

private:
   // Notes a hard error in result; the result.
   S32 noteResult(S32 result);
   S32 noteSeek(S32 result);

   OggVorbis_File* mFile;
   Stream* mStream = nullptr;
   bool mOpen = false;
   S32 mSection = 0;
   // The first hard error met, 0 while there is none.
   S32 mHardError = 0;
};
