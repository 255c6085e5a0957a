/*
 * Finds the samples of a RIFF WAVE stream by reading its chunks in order, and fills a WavInfo with
 * their format, position and length. The walk only goes forward: bytes of no interest are read
 * into a scratch block, and two limits hold it, the bytes the RIFF size still announces and the
 * stream's real length. The format must be known before a data chunk counts, because the data is
 * trimmed to whole frames. On success the stream is left at the first sample byte.
 */
#include "audio/wavFile.h"

#include "audio/openAL.h"
#include "console/console.h"
#include "core/stream.h"

#include <cstring>

namespace
{
   bool skipBytes(Stream& stream, U32 count)
   {
      U8 scratch[1024];
      while (count > 0)
      {
         U32 piece = count < sizeof(scratch) ? count : U32(sizeof(scratch));
         if (!stream.readBytes(piece, scratch))
            return false;
         count -= piece;
      }
      return true;
   }
}

bool readWavHeader(Stream& stream, const char* name, WavInfo* info)
{
   *info = WavInfo();
   if (!name)
      name = "";
   const U32 fileSize = stream.length();

   char riff[4];
   U32 riffSize = 0;
   char wave[4];
   if (!stream.readBytes(4, riff) || !stream.readU32(&riffSize) || !stream.readBytes(4, wave) ||
       std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(wave, "WAVE", 4) != 0)
   {
      Con::error("WAV file '%s': not a RIFF WAVE file", name);
      return false;
   }

   // Chunks the RIFF size announces, never past the file's end.
   U64 remaining = U64(riffSize) + (riffSize & 1);
   // The RIFF size counts the 4 bytes of the WAVE tag, already read. A size of 36 leaves 32: a
   // 24-byte format chunk and an 8-byte data header. A size under 4 leaves nothing to walk.
   remaining = remaining >= 4 ? remaining - 4 : 0;
   if (fileSize >= 12 && remaining > U64(fileSize) - 12)
      remaining = U64(fileSize) - 12;

   bool havePcmFormat = false;
   while (remaining >= 8)
   {
      char id[4];
      U32 size = 0;
      if (!stream.readBytes(4, id) || !stream.readU32(&size))
         break;
      remaining -= 8;
      const U64 padded = U64(size) + (size & 1);
      U64 toSkip = padded;

      if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16)
      {
         U16 tag = 0, channels = 0, blockAlign = 0, bits = 0;
         U32 rate = 0, byteRate = 0;
         if (!stream.readU16(&tag) || !stream.readU16(&channels) || !stream.readU32(&rate) ||
             !stream.readU32(&byteRate) || !stream.readU16(&blockAlign) || !stream.readU16(&bits))
            break;
         // The fields read count towards the chunk: an 18-byte format chunk has 2 bytes left to
         // skip.
         toSkip -= 16;
         // A later format chunk that is not PCM withdraws an earlier one, so data after it is
         // skipped.
         havePcmFormat = tag == 1;
         if (havePcmFormat)
         {
            if (bits != 8 && bits != 16)
            {
               Con::error("WAV file '%s': %u-bit samples are not supported (8 or 16 only)", name, U32(bits));
               return false;
            }
            if (channels < 1 || channels > 2)
            {
               Con::error("WAV file '%s': %u channels are not supported (1 or 2 only)", name, U32(channels));
               return false;
            }
            if (rate == 0)
            {
               Con::error("WAV file '%s': sample rate 0", name);
               return false;
            }
            info->channels = channels;
            info->bitsPerSample = bits;
            info->frequency = rate;
            if (channels == 1)
               info->alFormat = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
            else
               info->alFormat = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
         }
      }
      else if (std::memcmp(id, "data", 4) == 0 && havePcmFormat)
      {
         const U32 offset = stream.tell();
         U32 available = offset <= fileSize ? fileSize - offset : 0;
         U32 bytes = size < available ? size : available;
         const U32 frame = U32(info->channels) * (info->bitsPerSample / 8);
         // The frame cannot be 0 here, since only checked formats set havePcmFormat. With 16-bit
         // stereo, 1003 bytes become 1000.
         bytes -= bytes % frame;
         info->dataOffset = offset;
         info->dataSize = bytes;
         return bytes > 0;
      }
      else if (std::memcmp(id, "smpl", 4) == 0 && size >= 60)
      {
         // Loop points are not used.
         if (!skipBytes(stream, 60))
            break;
         toSkip -= 60;
      }

      // The sum is made in 64 bits; once it fits the file, narrowing toSkip to 32 bits loses
      // nothing.
      if (toSkip > 0 && (U64(stream.tell()) + toSkip > fileSize || !skipBytes(stream, U32(toSkip))))
         break;
      remaining = remaining > padded ? remaining - padded : 0;
   }
   return false;
}
