/*
 * Ties a sound file name to one managed object and decodes its samples into an OpenAL buffer only
 * when they are first needed. find gets or registers the object without decoding anything, and
 * getALBuffer later loads the file through readWAV or readOgg, chosen by extension. Both readers
 * fill the AL name that getALBuffer has already stored in mALBuffer, so they depend on being
 * called from there. An Ogg file too long for one buffer sets mPlaysAsStream, and later calls then
 * return 0 without decoding.
 */
#include "audio/audioBuffer.h"

#include "audio/openAL.h"
#include "audio/vorbisStream.h"
#include "audio/wavFile.h"
#include "console/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   // The length test comes first, so a name shorter than the extension never yields a pointer
   // before its start.
   bool endsWithNoCase(const char* name, const char* ext)
   {
      size_t n = strLength(name);
      size_t e = strLength(ext);
      return n >= e && strCompareNoCase(name + n - e, ext) == 0;
   }
}

AudioBuffer::AudioBuffer(InternedString fileName) : mFileName(fileName) {}

AudioBuffer::~AudioBuffer()
{
   if (mALBuffer != 0)
   {
      ALuint name = mALBuffer;
      gAL.alDeleteBuffers(1, &name);
   }
}

// Drops the samples but keeps the object, so the next getALBuffer decodes the file again.
// mPlaysAsStream is left as it was.
void AudioBuffer::forgetALBuffer()
{
   if (mALBuffer != 0)
   {
      ALuint name = mALBuffer;
      gAL.alDeleteBuffers(1, &name);
   }
   mALBuffer = 0;
}

ResourceInstance* AudioBuffer::createNone(Stream&)
{
   return nullptr;
}

// Gives null both for a handle without an instance and for an instance of another type.
AudioBuffer* audioBufferOf(const ResourceHandle& handle)
{
   return dynamic_cast<AudioBuffer*>(handle.getInstance());
}

ResourceHandle AudioBuffer::find(const char* fileName)
{
   if (!gResourceManager || !fileName || !*fileName)
      return ResourceHandle();
   // Only sound files are read here, and no sound buffer stands in for a
   // file of another kind.
   const ResourceKind kind = gResourceManager->kindOf(fileName);
   if (kind != ResourceKind::None && kind != ResourceKind::Sound)
   {
      if (ResourceObject* obj = gResourceManager->locate(fileName))
         gResourceManager->readsKind(obj, ResourceKind::Sound);
      return ResourceHandle();
   }

   ResourceHandle handle(gResourceManager->acquire(fileName, ResourceKind::Sound));
   char alternative[1024];
   bool haveAlternative = false;
   if (!handle.getInstance())
   {
      size_t len = strLength(fileName);
      // The length limit leaves room for the terminator, which the copy of len + 1 bytes includes.
      // For "hit.wav" (7 characters) bytes 4 to 6 are overwritten, giving "hit.ogg".
      if (len >= 4 && len < sizeof(alternative) && endsWithNoCase(fileName, ".wav"))
      {
         std::memcpy(alternative, fileName, len + 1);
         std::memcpy(alternative + len - 3, "ogg", 3);
         haveAlternative = true;
         handle = ResourceHandle(gResourceManager->acquire(alternative, ResourceKind::Sound));
      }
   }
   if (!handle.getInstance())
   {
      handle.release();
      const char* chosen = nullptr;
      if (gResourceManager->locate(fileName))
         chosen = fileName;
      else if (haveAlternative && gResourceManager->locate(alternative))
         chosen = alternative;
      if (chosen)
      {
         // The object carries the name that was really found, so a .wav request answered by an
         // .ogg file later picks the Ogg reader.
         AudioBuffer* buffer = V_NEW AudioBuffer(gStringTable->intern(chosen));
         // The buffer is still ours when insertion fails, so it is deleted here.
         if (!gResourceManager->insertInstance(chosen, buffer))
            delete buffer;
         handle = ResourceHandle(gResourceManager->acquire(chosen, ResourceKind::Sound));
      }
   }
   return handle;
}

// Returns 0 without a current context, for a sound that must stream, or when loading fails. Only
// the too-long case is remembered; other failures are tried again on the next call.
U32 AudioBuffer::getALBuffer()
{
   if (!gAL.alcGetCurrentContext())
      return 0;
   // Clears an older error, which would otherwise be taken for a failure of alGenBuffers below.
   gAL.alGetError();
   if (mALBuffer != 0 && gAL.alIsBuffer(mALBuffer))
      return mALBuffer;
   // Found too long once: never decoded whole again.
   if (mPlaysAsStream)
      return 0;

   ALuint name = 0;
   gAL.alGenBuffers(1, &name);
   if (gAL.alGetError() != AL_NO_ERROR)
      return 0;
   mALBuffer = name;

   bool ok = false;
   ResourceObject* obj = gResourceManager ? gResourceManager->locate(mFileName) : nullptr;
   if (obj && mFileName && strLength(mFileName) > 3)
   {
      if (endsWithNoCase(mFileName, ".wav"))
         ok = readWAV(obj);
      else if (endsWithNoCase(mFileName, ".ogg"))
         ok = readOgg(obj);
   }
   // A failed load gives the name back, so an empty buffer is not mistaken for a decoded one next
   // time.
   if (!ok)
   {
      gAL.alDeleteBuffers(1, &name);
      mALBuffer = 0;
      return 0;
   }
   return mALBuffer;
}

bool AudioBuffer::readWAV(ResourceObject* obj)
{
   Stream* stream = gResourceManager->loadStream(obj);
   if (!stream)
      return false;
   WavInfo info;
   void* samples = nullptr;
   // The size claimed by the header is charged to the stream's budget before memory is requested,
   // so a refused size is never allocated.
   if (readWavHeader(*stream, mFileName, &info) && stream->seek(info.dataOffset) &&
       stream->budget().allocate(info.dataSize, "its samples"))
   {
      samples = V_ALLOC(info.dataSize);
      if (samples && !stream->readBytes(info.dataSize, samples))
      {
         V_FREE(samples);
         samples = nullptr;
      }
   }
   gResourceManager->disposeStream(stream);
   if (!samples)
      return false;
   gAL.alBufferData(mALBuffer, info.alFormat, samples, ALsizei(info.dataSize), ALsizei(info.frequency));
   // alBufferData has copied the samples, so this memory can go at once.
   V_FREE(samples);
   return gAL.alGetError() == AL_NO_ERROR;
}

// The preference can only lower the limit: zero, negative or larger values give the default.
U32 AudioBuffer::maxOggBytes()
{
   const S32 preferred = Con::readIntVariable("$pref::Audio::maxBufferBytes", 0);
   return preferred > 0 && U32(preferred) < DefaultMaxOggBytes ? U32(preferred) : DefaultMaxOggBytes;
}

bool AudioBuffer::readOgg(ResourceObject* obj)
{
   Stream* stream = gResourceManager->loadStream(obj);
   if (!stream)
      return false;
   OggVorbisFile reader;
   if (reader.open(stream) < 0)
   {
      gResourceManager->disposeStream(stream);
      return false;
   }
   const S32 channels = reader.channels();
   const S32 rate = reader.rate();
   const S64 total = reader.pcmTotal();
   const S32 format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
   const S64 bytesPerFrame = channels == 1 ? 2 : 4;
   // The total is what the file's page headers claim: the buffer grows
   // with what really decodes, up to that size, instead of trusting it.
   // (A damaged file may claim nearly any length: the claim is capped where
   // the byte count cannot overflow.)
   const S64 size = total > 0 ? (total < S64(1) << 48 ? total : S64(1) << 48) * bytesPerFrame : 0;
   const U32 limit = maxOggBytes();
   if (size > S64(limit))
   {
      Con::warn("AudioBuffer::readOgg - \"%s\" decodes to %lld bytes, more than the %u a whole-file sound buffer "
                "holds; it plays as a stream.",
                mFileName ? mFileName : "", (long long)size, limit);
      // Makes getALBuffer stop early from now on, sparing another open of the file.
      mPlaysAsStream = true;
      reader.clear();
      gResourceManager->disposeStream(stream);
      return false;
   }
   U8* data = nullptr;
   S64 capacity = 0;
   S64 filled = 0;
   if (size > 0 && rate > 0 && stream->budget().allocate(U64(size), "its samples"))
   {
      // Starts with at most 1 MiB. A sound of 1764000 bytes begins at 1048576; the first overflow
      // doubles that to 2097152, which is trimmed to 1764000.
      capacity = size < S64(1) << 20 ? size : S64(1) << 20;
      data = static_cast<U8*>(V_ALLOC(U32(capacity)));
   }
   if (data)
   {
      // A stream with more than two channels keeps the first two of each
      // frame (the reader drops the others).
      U8 piece[4096];
      while (filled < size)
      {
         S32 want = S32(size - filled < S64(sizeof(piece)) ? size - filled : S64(sizeof(piece)));
         S32 got = reader.readStereo(piece, want);
         // An end or error before the claimed length keeps what has decoded so far.
         if (got <= 0)
            break;
         if (filled + got > capacity)
         {
            S64 grown = capacity * 2 > filled + got ? capacity * 2 : filled + got;
            if (grown > size)
               grown = size;
            data = static_cast<U8*>(V_REALLOC(data, U32(grown)));
            capacity = grown;
         }
         S64 n = got < capacity - filled ? got : capacity - filled;
         std::memcpy(data + filled, piece, size_t(n));
         filled += n;
      }
   }
   reader.clear();
   gResourceManager->disposeStream(stream);
   if (!data)
      return false;
   // Only whole frames are handed over: 4098 stereo bytes become 4096.
   gAL.alBufferData(mALBuffer, format, data, ALsizei(filled - filled % bytesPerFrame), ALsizei(rate));
   V_FREE(data);
   return gAL.alGetError() == AL_NO_ERROR;
}
