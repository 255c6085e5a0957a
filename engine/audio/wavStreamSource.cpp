#include "audio/audioStreamSource.h"

#include "audio/openAL.h"
#include "audio/wavFile.h"
#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"

WavStreamSource::WavStreamSource(const char* filename) : AudioStreamSource(filename) {}

WavStreamSource::~WavStreamSource()
{
   if (mOpen || mBuffersMade || mStream)
      close();
}

U32 WavStreamSource::readPiece(char* out)
{
   U32 piece = mBytesLeft < U32(BufferSize) ? mBytesLeft : U32(BufferSize);
   if (piece == mBytesLeft)
      mEndOfData = true;
   if (piece == 0 || !mStream->readBytes(piece, out))
   {
      mEndOfData = true;
      return 0;
   }
   mBytesLeft -= piece;
   return piece;
}

bool WavStreamSource::open()
{
   mEndOfData = false;
   mFinished = false;
   if (mDetached)
      return false;
   gAL.alSourceStop(mSource);
   gAL.alSourcei(mSource, AL_BUFFER, 0);

   mStream = gResourceManager ? gResourceManager->openFile(mFilename) : nullptr;
   if (!mStream)
      return false;
   // The chunks are walked: extra chunks before the samples are skipped.
   WavInfo info;
   if (!readWavHeader(*mStream, mFilename, &info) || !mStream->seek(info.dataOffset))
      return false;
   mFormat = info.alFormat;
   mRate = info.frequency;
   mDataSize = info.dataSize;
   mBytesLeft = mDataSize;
   mDataStart = info.dataOffset;

   gAL.alGetError();
   gAL.alGenBuffers(BufferCount, reinterpret_cast<ALuint*>(mBuffers));
   if (gAL.alGetError() != AL_NO_ERROR)
      return false;
   mBuffersMade = true;

   char block[BufferSize];
   S32 filled = 0;
   for (S32 i = 0; i < BufferCount && !mEndOfData; i++)
   {
      U32 got = readPiece(block);
      if (got == 0)
         break;
      gAL.alBufferData(mBuffers[i], mFormat, block, ALsizei(got), ALsizei(mRate));
      if (gAL.alGetError() != AL_NO_ERROR)
         return false;
      filled++;
   }
   if (filled > 0)
   {
      gAL.alSourceQueueBuffers(mSource, filled, reinterpret_cast<ALuint*>(mBuffers));
      if (gAL.alGetError() != AL_NO_ERROR)
         return false;
   }
   mEndCountdown = filled;
   gAL.alSourcei(mSource, AL_LOOPING, AL_FALSE);
   mOpen = true;
   return true;
}

void WavStreamSource::rewind()
{
   mStream->seek(mDataStart);
   mBytesLeft = mDataSize;
   mEndOfData = false;
}

bool WavStreamSource::refill()
{
   if (!mOpen || mFinished)
      return false;
   if (mEndOfData && mSettings.isLooping)
      rewind();

   gAL.alGetError();
   ALint processed = 0;
   gAL.alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   char block[BufferSize];
   while (processed-- > 0)
   {
      ALuint buffer = 0;
      gAL.alSourceUnqueueBuffers(mSource, 1, &buffer);
      if (gAL.alGetError() != AL_NO_ERROR)
         return false;
      if (!mEndOfData)
      {
         U32 got = readPiece(block);
         if (got > 0)
         {
            gAL.alBufferData(buffer, mFormat, block, ALsizei(got), ALsizei(mRate));
            gAL.alSourceQueueBuffers(mSource, 1, &buffer);
            if (gAL.alGetError() != AL_NO_ERROR)
               return false;
         }
         else
         {
            mEndCountdown--;
         }
         if (mEndOfData && mSettings.isLooping)
            rewind();
      }
      else
      {
         mEndCountdown--;
      }
      if (mEndCountdown <= 0 && mEndOfData && !mSettings.isLooping)
      {
         mFinished = true;
         return false;
      }
   }
   return true;
}

void WavStreamSource::close()
{
   mOpen = false;
   if (mStream && gResourceManager)
      gResourceManager->disposeStream(mStream);
   mStream = nullptr;
   if (mBuffersMade)
   {
      gAL.alSourceStop(mSource);
      gAL.alSourcei(mSource, AL_BUFFER, 0);
      gAL.alDeleteBuffers(BufferCount, reinterpret_cast<ALuint*>(mBuffers));
      for (U32& b : mBuffers)
         b = 0;
      mBuffersMade = false;
   }
}

F32 WavStreamSource::GetElapsedTime()
{
   Con::warn("GetElapsedTime not implemented in WaveStreams yet");
   return -1.0f;
}

F32 WavStreamSource::GetTotalTime()
{
   Con::warn("GetTotalTime not implemented in WaveStreams yet");
   return -1.0f;
}

bool WavStreamSource::seekToTime(F32)
{
   Con::warn("seekToTime not implemented in WaveStreams yet");
   return false;
}
