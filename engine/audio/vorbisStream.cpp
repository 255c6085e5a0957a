#include "audio/vorbisStream.h"

#include "core/stream.h"
#include "platform/platformMemory.h"

#include <cerrno>
#include <cstring>
#include <vorbis/vorbisfile.h>

namespace
{
   // vorbisfile's chunk size: reads are made in blocks of this many bytes.
   const U32 kReadBlock = 8500;

   size_t readCallback(void* ptr, size_t size, size_t count, void* source)
   {
      Stream* stream = static_cast<Stream*>(source);
      const size_t wanted = size * count;
      if (wanted == 0)
         return 0;
      U8* out = static_cast<U8*>(ptr);
      size_t delivered = 0;
      errno = 0;
      while (delivered < wanted)
      {
         U32 piece = U32(wanted - delivered < kReadBlock ? wanted - delivered : kReadBlock);
         U32 before = stream->tell();
         bool met = stream->readBytes(piece, out + delivered);
         U32 after = stream->tell();
         // The position tells how much arrived: a read that meets the end
         // delivers the bytes there and fails with StreamEOS.
         U32 got = after > before ? after - before : 0;
         if (got > piece)
            got = piece;
         delivered += got;
         if (got < piece)
            met = false;
         if (!met)
         {
            if (stream->getStatus() != Stream::StreamEOS && delivered == 0 && errno == 0)
               errno = EIO;
            break;
         }
      }
      if (delivered > 0)
         errno = 0;
      return size ? delivered / size : 0;
   }

   int seekCallback(void* source, ogg_int64_t offset, int whence)
   {
      Stream* stream = static_cast<Stream*>(source);
      S64 base = 0;
      if (whence == SEEK_CUR)
         base = stream->tell();
      else if (whence == SEEK_END)
         base = stream->length();
      S64 target = base + offset;
      if (target < 0 || target > S64(0xFFFFFFFFu))
         return -1;
      if (target > S64(stream->length()))
         target = stream->length();
      return stream->seek(U32(target)) ? 0 : -1;
   }

   long tellCallback(void* source)
   {
      Stream* stream = static_cast<Stream*>(source);
      U32 pos = stream->tell();
      return pos == 0xFFFFFFFFu ? -1 : long(pos);
   }

   int closeCallback(void*) { return 0; }

   const ov_callbacks kCallbacks = {readCallback, seekCallback, closeCallback, tellCallback};
}

OggVorbisFile::OggVorbisFile()
{
   mFile = static_cast<OggVorbis_File*>(V_ALLOC(sizeof(OggVorbis_File)));
   std::memset(mFile, 0, sizeof(OggVorbis_File));
}

OggVorbisFile::~OggVorbisFile()
{
   clear();
   V_FREE(mFile);
}

S32 OggVorbisFile::open(Stream* stream)
{
   clear();
   if (!stream)
      return OV_EREAD;
   mStream = stream;
   S32 result = ov_open_callbacks(stream, mFile, nullptr, 0, kCallbacks);
   if (result < 0)
   {
      // vorbisfile has already released what it built.
      std::memset(mFile, 0, sizeof(OggVorbis_File));
      mStream = nullptr;
      return result;
   }
   mOpen = true;
   mSection = 0;
   mHardError = 0;
   return result;
}

void OggVorbisFile::clear()
{
   if (mOpen)
      ov_clear(mFile);
   std::memset(mFile, 0, sizeof(OggVorbis_File));
   mOpen = false;
   mStream = nullptr;
   mHardError = 0;
}

S32 OggVorbisFile::channels()
{
   vorbis_info* info = mOpen ? ov_info(mFile, -1) : nullptr;
   return info ? info->channels : 0;
}

S32 OggVorbisFile::rate()
{
   vorbis_info* info = mOpen ? ov_info(mFile, -1) : nullptr;
   return info ? S32(info->rate) : 0;
}

S64 OggVorbisFile::pcmTotal()
{
   return mOpen ? S64(ov_pcm_total(mFile, -1)) : -1;
}

F64 OggVorbisFile::timeTotal()
{
   return mOpen ? ov_time_total(mFile, -1) : 0.0;
}

F64 OggVorbisFile::timeTell()
{
   return mOpen ? ov_time_tell(mFile) : 0.0;
}

S64 OggVorbisFile::pcmTell()
{
   return mOpen ? S64(ov_pcm_tell(mFile)) : 0;
}

bool OggVorbisFile::seekable()
{
   return mOpen && ov_seekable(mFile) != 0;
}

S32 OggVorbisFile::noteResult(S32 result)
{
   if (result < 0 && result != OV_HOLE && mHardError == 0)
      mHardError = result;
   return result;
}

S32 OggVorbisFile::noteSeek(S32 result)
{
   // A seek refused for its argument or an unseekable stream leaves the
   // decoder as it was; any other failure met damaged data on the way.
   if (result == OV_EINVAL || result == OV_ENOSEEK)
      return result;
   return noteResult(result);
}

S32 OggVorbisFile::timeSeek(F64 seconds)
{
   if (!mOpen)
      return OV_EINVAL;
   if (mHardError)
      return mHardError;
   return noteSeek(ov_time_seek(mFile, seconds));
}

S32 OggVorbisFile::pcmSeek(S64 sample)
{
   if (!mOpen)
      return OV_EINVAL;
   if (mHardError)
      return mHardError;
   return noteSeek(ov_pcm_seek(mFile, sample));
}

S32 OggVorbisFile::read(void* buffer, S32 size)
{
   if (!mOpen)
      return OV_EINVAL;
   // A decoder that met a hard error is not asked again: libvorbis may
   // divide by fields the damaged packet left at zero.
   if (mHardError)
      return mHardError;
   // Little-endian, 16-bit, signed.
   return noteResult(S32(ov_read(mFile, static_cast<char*>(buffer), size, 0, 2, 1, &mSection)));
}

S32 OggVorbisFile::readStereo(void* buffer, S32 size)
{
   const S32 channels = this->channels();
   if (channels <= 2)
      return read(buffer, size);
   // The decoder hands out whole frames; each keeps its first 4 bytes.
   U8 piece[12288];
   const S32 frameBytes = channels * 2;
   S32 frames = size / 4;
   if (frames > S32(sizeof(piece)) / frameBytes)
      frames = S32(sizeof(piece)) / frameBytes;
   if (frames <= 0)
      return 0;
   S32 got = read(piece, frames * frameBytes);
   if (got <= 0)
      return got;
   U8* out = static_cast<U8*>(buffer);
   S32 written = 0;
   for (S32 at = 0; at + frameBytes <= got; at += frameBytes, written += 4)
      std::memcpy(out + written, piece + at, 4);
   return written;
}
