/*
 * Lends OpenAL buffers to a caller that supplies the sound itself. After open, the caller takes a
 * name from getFreeBuffer, fills it and hands it to queueBuffer, and played buffers come round
 * again through getFreeBuffer. Nothing here starts playback.
 */
#include "audio/audioStreamSource.h"

#include "audio/openAL.h"

OggMixedStreamSource::OggMixedStreamSource(const char* filename) : AudioStreamSource(filename) {}

OggMixedStreamSource::~OggMixedStreamSource()
{
   if (mOpen || mBuffersMade)
      close();
}

bool OggMixedStreamSource::open()
{
   if (mDetached)
      return false;
   gAL.alSourceStop(mSource);
   gAL.alSourcei(mSource, AL_BUFFER, 0);
   gAL.alGetError();
   gAL.alGenBuffers(BufferCount, reinterpret_cast<ALuint*>(mBuffers));
   if (gAL.alGetError() != AL_NO_ERROR)
      return false;
   mBuffersMade = true;
   gAL.alSourcei(mSource, AL_LOOPING, AL_FALSE);
   mOpen = true;
   return true;
}

// The first 128 calls after open hand out the fresh buffers in order; from the 129th on, a buffer
// has to be won back from the processed part of the queue. A result of 0 means none is free yet,
// or an AL error.
U32 OggMixedStreamSource::getFreeBuffer()
{
   if (!mBuffersMade)
      return 0;
   for (S32 i = 0; i < BufferCount; i++)
      if (!mInUse[i])
      {
         // Stays set until close: it marks a buffer as handed out once, not as currently queued.
         mInUse[i] = 1;
         return mBuffers[i];
      }
   gAL.alGetError();
   ALint processed = 0;
   gAL.alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   if (processed <= 0)
      return 0;
   ALuint buffer = 0;
   gAL.alSourceUnqueueBuffers(mSource, 1, &buffer);
   if (gAL.alGetError() != AL_NO_ERROR)
      return 0;
   return buffer;
}

bool OggMixedStreamSource::ownsBuffer(U32 buffer) const
{
   if (!mBuffersMade || buffer == 0)
      return false;
   for (U32 b : mBuffers)
      if (b == buffer)
         return true;
   return false;
}

bool OggMixedStreamSource::queueBuffer(U32 buffer)
{
   if (!mBuffersMade)
      return false;
   ALuint name = buffer;
   gAL.alGetError();
   gAL.alSourceQueueBuffers(mSource, 1, &name);
   return gAL.alGetError() == AL_NO_ERROR;
}

void OggMixedStreamSource::close()
{
   mOpen = false;
   if (!mBuffersMade)
      return;
   gAL.alSourceStop(mSource);
   gAL.alSourcei(mSource, AL_BUFFER, 0);
   // Works because the queue was emptied just above; OpenAL does not delete attached buffers.
   gAL.alDeleteBuffers(BufferCount, reinterpret_cast<ALuint*>(mBuffers));
   gAL.alGetError();
   for (S32 i = 0; i < BufferCount; i++)
   {
      mBuffers[i] = 0;
      mInUse[i] = 0;
   }
   mBuffersMade = false;
}
