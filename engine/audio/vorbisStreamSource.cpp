#include "audio/audioStreamSource.h"

#include "audio/openAL.h"
#include "core/resManager.h"

#include <algorithm>

namespace
{
   // The most frames a file's page headers are believed to hold.
   const S64 MaxClaimedFrames = S64(1) << 48;

   // Scratch blocks shared by every Vorbis stream (the sound layer's lock
   // serialises their use): one for opening and seeking, one for refills.
   char gFillBlock[VorbisStreamSource::BufferSize];
   char gRefillBlock[VorbisStreamSource::BufferSize];
}

VorbisStreamSource::VorbisStreamSource(const char* filename) : FileStreamSource(filename) {}

VorbisStreamSource::~VorbisStreamSource()
{
   if (mOpen || mBuffersMade || mReaderOpen || mStream)
      close();
}

S32 VorbisStreamSource::decode(char* out)
{
   S32 total = 0;
   while (total < BufferSize)
   {
      S32 want = BufferSize - total < 4096 ? BufferSize - total : 4096;
      S32 got = mReader.readStereo(out + total, want);
      if (got == OggVorbisFile::Hole)
         continue;
      if (got <= 0)
         break;
      total += got;
   }
   // Whole frames only (a frame of a damaged file may be cut short).
   return total - total % mBytesPerFrame;
}

U32 VorbisStreamSource::readPiece(char* out)
{
   if (mBytesLeft <= BufferSize)
      mEndOfData = true;
   S32 got = decode(out);
   if (got <= 0)
   {
      mEndOfData = true;
      return 0;
   }
   mBytesLeft -= got;
   return U32(got);
}

bool VorbisStreamSource::open()
{
   if (!openFile())
      return false;
   if (mReader.open(mStream) < 0)
      return false;
   mReaderOpen = true;

   mRate = mReader.rate();
   const S32 channels = mReader.channels();
   // Mono or stereo; a stream with more channels plays its first two, as
   // a whole-file buffer does.
   if (channels < 1 || mRate <= 0)
      return false;
   mFormat = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
   mBytesPerFrame = channels == 1 ? 2 : 4;
   // The length the page headers claim: a damaged file may claim nearly
   // any, so it is capped where byte counts cannot overflow.
   const S64 samples = mReader.pcmTotal();
   mTotalBytes = samples > 0 ? std::min(samples, MaxClaimedFrames) * mBytesPerFrame : 0;
   mBytesLeft = mTotalBytes;
   return queueFirstBuffers(gFillBlock);
}

void VorbisStreamSource::rewind()
{
   mReader.pcmSeek(0);
   mBytesLeft = mTotalBytes;
   mEndOfData = false;
}

bool VorbisStreamSource::refill()
{
   return refillProcessed(gRefillBlock);
}

bool VorbisStreamSource::seekToTime(F32 seconds)
{
   mEndOfData = false;
   if (!mOpen || !mReaderOpen || !mReader.seekable())
      return false;
   ALint state = AL_STOPPED;
   gAL.alGetSourcei(mSource, AL_SOURCE_STATE, &state);
   if (state != AL_PLAYING && state != AL_PAUSED)
      return false;

   // The emptied source goes back to its initial state (a stopped source
   // counts every queued buffer as played), takes the new data, and plays.
   gAL.alSourceStop(mSource);
   gAL.alSourcei(mSource, AL_BUFFER, 0);
   gAL.alSourceRewind(mSource);

   F64 total = mReader.timeTotal();
   F64 target = seconds;
   if (target > total - 0.001)
      target = total - 0.001;
   if (target < 0.0)
      target = 0.0;
   mReader.timeSeek(target);
   mBytesLeft = mTotalBytes - std::clamp(mReader.pcmTell(), S64(0), MaxClaimedFrames) * mBytesPerFrame;
   if (mBytesLeft < 0)
      mBytesLeft = 0;
   mFinished = false;
   gAL.alGetError();
   if (!fillAndQueue(gFillBlock))
      return false;
   gAL.alSourcei(mSource, AL_LOOPING, AL_FALSE);
   gAL.alSourcePlay(mSource);
   refill();
   if (state == AL_PAUSED)
      gAL.alSourcePause(mSource);
   return true;
}

void VorbisStreamSource::close()
{
   mOpen = false;
   if (mReaderOpen)
      mReader.clear();
   mReaderOpen = false;
   releaseFileAndBuffers();
}

F32 VorbisStreamSource::GetElapsedTime()
{
   return mReaderOpen ? F32(mReader.timeTell()) : 0.0f;
}

F32 VorbisStreamSource::GetTotalTime()
{
   return mReaderOpen ? F32(mReader.timeTotal()) : 0.0f;
}
