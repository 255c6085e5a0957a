// AudioBuffer: the resource instance owning the one OpenAL buffer that holds
// a whole decoded sound file (RIFF WAV PCM or Ogg Vorbis), shared by every
// sound that plays the file.
#pragma once

#include "core/resManager.h"
#include "platform/types.h"

class AudioBuffer : public ResourceInstance
{
public:
   explicit AudioBuffer(InternedString fileName);
   ~AudioBuffer() override;

   // A locked handle of the sound's buffer; empty when the file (or, for a
   // ".wav" name, the ".ogg" file of the same name) cannot be found.
   static ResourceHandle find(const char* fileName);
   // The resource create function of ".wav" and ".ogg": makes no instance
   // (instances are made only by find).
   static ResourceInstance* createNone(Stream& stream);

   // The AL buffer name, decoding the file on first use; 0 on failure or
   // without a current context.
   U32 getALBuffer();
   InternedString getFileName() const { return mFileName; }
   // Deletes the AL buffer (its device is closing); the next use decodes
   // the file again.
   void forgetALBuffer();

   bool readWAV(ResourceObject* obj);
   // Decodes the whole file into the AL buffer. A file that decodes to more
   // than maxOggBytes() is refused with a console warning and marked to play
   // as a stream instead (playsAsStream).
   bool readOgg(ResourceObject* obj);

   // The most bytes of samples an Ogg file decodes into a whole-file buffer:
   // the preference "$pref::Audio::maxBufferBytes" when it is positive and
   // below DefaultMaxOggBytes (about three minutes of 44.1 kHz stereo),
   // else that default.
   static U32 maxOggBytes();
   static constexpr U32 DefaultMaxOggBytes = 32u << 20;
   // True once the file was found too long for a whole-file buffer.
   bool playsAsStream() const { return mPlaysAsStream; }

private:
   InternedString mFileName;
   U32 mALBuffer = 0;
   bool mPlaysAsStream = false;
};

// The AudioBuffer of a handle (null when it holds none).
AudioBuffer* audioBufferOf(const ResourceHandle& handle);
