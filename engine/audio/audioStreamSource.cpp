/*
 * Feeds a sound's OpenAL source from a file, one piece at a time through a single scratch block. A
 * derived class opens the file with openFile, then queueFirstBuffers primes the queue; periodic
 * refillProcessed calls then take each played buffer off, fill it through readPiece and put it
 * back. Once mEndOfData is set without looping, mEndCountdown tracks the buffers still to be
 * heard, and at zero the stream turns to finished. AL errors are sticky, so stale ones are cleared
 * before the calls whose result is checked.
 */
#include "audio/audioStreamSource.h"

#include "audio/openAL.h"
#include "core/resManager.h"
#include "core/stringTable.h"

AudioStreamSource::AudioStreamSource(const char* filename)
   : mFilename(filename ? gStringTable->intern(filename) : "")
{
}

// The close has to come before mSource is zeroed, because releasing the buffers still needs the
// source they hang on. Afterwards mDetached keeps pause, resume and openFile from making AL calls.
void AudioStreamSource::detach()
{
   if (mOpen)
      close();
   mSource = 0;
   mFinished = true;
   mDetached = true;
}

void AudioStreamSource::pause()
{
   if (!mDetached)
      gAL.alSourcePause(mSource);
}

void AudioStreamSource::resume()
{
   if (!mDetached)
      gAL.alSourcePlay(mSource);
}

bool FileStreamSource::openFile()
{
   mEndOfData = false;
   mFinished = false;
   if (mDetached)
      return false;
   // OpenAL refuses to change AL_BUFFER on a playing source, so the stop comes first; buffer 0
   // then empties the queue.
   gAL.alSourceStop(mSource);
   gAL.alSourcei(mSource, AL_BUFFER, 0);

   mStream = gResourceManager ? gResourceManager->openFile(mFilename) : nullptr;
   return mStream != nullptr;
}

bool FileStreamSource::queueFirstBuffers(char* block)
{
   gAL.alGetError();
   gAL.alGenBuffers(BufferCount, reinterpret_cast<ALuint*>(mBuffers));
   if (gAL.alGetError() != AL_NO_ERROR)
      return false;
   // Set before filling, so that releaseFileAndBuffers deletes the buffers even when the fill
   // fails.
   mBuffersMade = true;

   if (!fillAndQueue(block))
      return false;
   gAL.alSourcei(mSource, AL_LOOPING, AL_FALSE);
   mOpen = true;
   return true;
}

bool FileStreamSource::fillAndQueue(char* block)
{
   S32 filled = 0;
   for (S32 i = 0; i < BufferCount; i++)
   {
      U32 got = readPiece(block);
      if (got == 0)
         break;
      gAL.alBufferData(mBuffers[i], mFormat, block, ALsizei(got), ALsizei(mRate));
      if (gAL.alGetError() != AL_NO_ERROR)
         return false;
      filled++;
      if (mEndOfData)
         break;
   }
   if (filled > 0)
   {
      // A short file uses just the first few names; the rest stay generated but unqueued until
      // release.
      gAL.alSourceQueueBuffers(mSource, filled, reinterpret_cast<ALuint*>(mBuffers));
      if (gAL.alGetError() != AL_NO_ERROR)
         return false;
   }
   // With data for three pieces, three buffers are queued and the count starts at 3; each one
   // processed after the end lowers it, and at 0 the stream is finished.
   mEndCountdown = filled;
   return true;
}

bool FileStreamSource::refillProcessed(char* block)
{
   if (!mOpen || mFinished)
      return false;
   if (mEndOfData && mSettings.isLooping)
      rewind();

   gAL.alGetError();
   ALint processed = 0;
   gAL.alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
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
            // Nothing more to read: the data has ended early.
            mEndCountdown--;
         }
         // Rewinding as soon as the last piece is queued lets the next processed buffer carry on
         // from the start, without a gap in the loop.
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

   // A source that ran dry while data remains (a hitch kept the updates
   // away longer than its queue lasted) is started again now that it is
   // fed; one whose data has all been played has ended.
   ALint state = AL_STOPPED;
   gAL.alGetSourcei(mSource, AL_SOURCE_STATE, &state);
   // A paused source is not AL_STOPPED, so it leaves here and a refill does not undo a pause.
   if (state != AL_STOPPED)
      return true;
   ALint queued = 0;
   gAL.alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
   if (queued > 0)
      gAL.alSourcePlay(mSource);
   else if (mEndOfData && !mSettings.isLooping)
   {
      mFinished = true;
      return false;
   }
   return true;
}

void FileStreamSource::releaseFileAndBuffers()
{
   if (mStream && gResourceManager)
      gResourceManager->disposeStream(mStream);
   mStream = nullptr;
   if (mBuffersMade)
   {
      // OpenAL will not delete a buffer that is still attached to a source, hence stop, detach,
      // delete.
      gAL.alSourceStop(mSource);
      gAL.alSourcei(mSource, AL_BUFFER, 0);
      gAL.alDeleteBuffers(BufferCount, reinterpret_cast<ALuint*>(mBuffers));
      for (U32& b : mBuffers)
         b = 0;
      mBuffersMade = false;
   }
}
