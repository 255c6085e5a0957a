// Stream sources: a streamed sound decodes its file piece by piece into a
// queue of OpenAL buffers on the sound's source, refilled by the periodic
// sound update. VorbisStreamSource reads Ogg Vorbis files, WavStreamSource
// PCM WAV files, and OggMixedStreamSource decodes nothing itself: the video
// player fills its buffers with a video's sound track.
#pragma once

#include "audio/soundSettings.h"
#include "audio/vorbisStream.h"
#include "math/mPoint.h"
#include "platform/types.h"

class Stream;
class AudioSampleEnvironment;

class AudioStreamSource
{
public:
   AudioStreamSource(const char* filename);
   virtual ~AudioStreamSource() = default;

   // Prepares the buffers and queues the first data on the source.
   virtual bool open() = 0;
   // Keeps the queue fed; false on an error or once the stream has ended.
   virtual bool refill() = 0;
   // Releases the buffers and the file.
   virtual void close() = 0;
   virtual F32 GetElapsedTime() = 0;
   virtual F32 GetTotalTime() = 0;
   virtual bool seekToTime(F32 seconds) = 0;
   // Pause and resume the source (nothing once detached).
   virtual void pause();
   virtual void resume();

   // Closes the stream and forgets its source: called when the sound layer
   // takes the source back, so the stream never touches it again.
   void detach();

   U32 mHandle = 0;
   U32 mSource = 0;
   SoundSettings mSettings;
   AudioSampleEnvironment* mSampleEnvironment = nullptr;
   Point3F mPosition = Point3F(0.0f, 0.0f, 0.0f);
   Point3F mDirection = Point3F(0.0f, 1.0f, 0.0f);
   F32 mPitch = 1.0f;
   F32 mScore = 0.0f;
   U32 mCullTime = 0;
   bool mFinished = false;
   bool mOpen = false;
   const char* mFilename;

   AudioStreamSource(const AudioStreamSource&) = delete;
   AudioStreamSource& operator=(const AudioStreamSource&) = delete;

protected:
   bool mDetached = false;
};

class VorbisStreamSource : public AudioStreamSource
{
public:
   enum { BufferCount = 16, BufferSize = 32768 };

   explicit VorbisStreamSource(const char* filename);
   ~VorbisStreamSource() override;

   bool open() override;
   bool refill() override;
   void close() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;
   bool seekToTime(F32 seconds) override;

   // Buffers still queued after the end of the data (for tests).
   S32 getEndCountdown() const { return mEndCountdown; }
   bool isAtEnd() const { return mEndOfData; }

private:
   // Decodes up to BufferSize bytes into out; the byte count.
   S32 decode(char* out);
   // Fills and queues up to BufferCount buffers (the start of open and
   // seekToTime); false on an AL error.
   bool fillAndQueue();
   void rewind();
   void drainProcessed();

   U32 mBuffers[BufferCount] = {};
   Stream* mStream = nullptr;
   bool mEndOfData = false;
   S32 mFormat = 0;
   S32 mRate = 0;
   S64 mTotalBytes = 0;
   S64 mBytesLeft = 0;
   S32 mEndCountdown = 0;
   bool mBuffersMade = false;
   bool mReaderOpen = false;
   S32 mBytesPerFrame = 2;
   OggVorbisFile mReader;
};

class WavStreamSource : public AudioStreamSource
{
public:
   enum { BufferCount = 16, BufferSize = 32768 };

   explicit WavStreamSource(const char* filename);
   ~WavStreamSource() override;

   bool open() override;
   bool refill() override;
   void close() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;
   bool seekToTime(F32 seconds) override;

private:
   // Reads the next piece into out; its byte count (0 on a read failure).
   U32 readPiece(char* out);
   void rewind();

   U32 mBuffers[BufferCount] = {};
   Stream* mStream = nullptr;
   bool mEndOfData = false;
   S32 mFormat = 0;
   U32 mRate = 0;
   U32 mDataSize = 0;
   U32 mBytesLeft = 0;
   U32 mDataStart = 0;
   S32 mEndCountdown = 0;
   bool mBuffersMade = false;
};

class OggMixedStreamSource : public AudioStreamSource
{
public:
   enum { BufferCount = 128 };

   explicit OggMixedStreamSource(const char* filename);
   ~OggMixedStreamSource() override;

   bool open() override;
   bool refill() override { return true; }
   void close() override;
   F32 GetElapsedTime() override { return 0.0f; }
   F32 GetTotalTime() override { return 1.0f; }
   bool seekToTime(F32) override { return false; }

   // An AL buffer for the caller to fill, or 0.
   U32 getFreeBuffer();
   // Queues a filled buffer; true when OpenAL reports no error.
   bool queueBuffer(U32 buffer);
   // True when buffer is one of this stream's own.
   bool ownsBuffer(U32 buffer) const;

private:
   U32 mBuffers[BufferCount] = {};
   U8 mInUse[BufferCount] = {};
   bool mBuffersMade = false;
};

// The stream kind for a file name: "oggMixedStream" (any case), ".wav" or
// ".ogg"; null for anything else.
AudioStreamSource* createStreamSource(const char* filename);
