#include "audio/audioStreamSource.h"

#include "audio/openAL.h"
#include "core/stringTable.h"

AudioStreamSource::AudioStreamSource(const char* filename)
   : mFilename(filename ? gStringTable->intern(filename) : "")
{
}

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
