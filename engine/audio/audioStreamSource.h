// Stream sources: a streamed sound decodes its file piece by piece into a
// queue of OpenAL buffers on the sound's source, refilled by the periodic
// sound update. VorbisStreamSource reads Ogg Vorbis files, WavStreamSource
// PCM WAV files, and OggMixedStreamSource decodes nothing itself: the video
// player fills its buffers with a video's sound track.
#pragma once

#include "audio/soundSettings.h"
#include "audio/vorbisStream.h"
#include "console/simObject.h"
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
   SimObjectPtr<AudioSampleEnvironment> mSampleEnvironment;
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

// The base of the stream sources that decode a file of the resource manager:
// the file, the buffer queue and its end-of-data count-down. A source fills
// its buffers from readPiece, which reads the next piece of the data and
// marks the end of the data when it has read the last.
class FileStreamSource : public AudioStreamSource
{
public:
   enum { BufferCount = 16, BufferSize = 32768 };

   explicit FileStreamSource(const char* filename) : AudioStreamSource(filename) {}

   // Buffers still queued after the end of the data (for tests).
   S32 getEndCountdown() const { return mEndCountdown; }
   bool isAtEnd() const { return mEndOfData; }

protected:
   // Reads the next piece of at most BufferSize bytes into out: its byte
   // count, 0 (with the end of the data marked) when nothing is left or the
   // read failed.
   virtual U32 readPiece(char* out) = 0;
   // Back to the start of the data (looping).
   virtual void rewind() = 0;

   // The start of open: the source emptied and the file opened; false when
   // the stream is detached or the file does not open.
   bool openFile();
   // The end of open: the buffers made, filled and queued, no AL looping.
   bool queueFirstBuffers(char* block);
   // Fills and queues up to BufferCount buffers through block; false on an
   // AL error.
   bool fillAndQueue(char* block);
   // Refills each processed buffer through block (rewinding first when
   // looping at the end) and counts down the buffers queued after the end of
   // the data; a source that starved while data remains is started again.
   // False when not open or finished, on an AL error, or, unless looping,
   // once the last buffer has played (the stream has finished).
   bool refillProcessed(char* block);
   // Releases the file and the buffers.
   void releaseFileAndBuffers();

   U32 mBuffers[BufferCount] = {};
   Stream* mStream = nullptr;
   bool mEndOfData = false;
   S32 mFormat = 0;
   S32 mRate = 0;
   S32 mEndCountdown = 0;
   bool mBuffersMade = false;
};

class VorbisStreamSource : public FileStreamSource
{
public:
   explicit VorbisStreamSource(const char* filename);
   ~VorbisStreamSource() override;

   bool open() override;
   bool refill() override;
   void close() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;
   bool seekToTime(F32 seconds) override;

private:
   // Decodes up to BufferSize bytes into out; the byte count.
   S32 decode(char* out);
   U32 readPiece(char* out) override;
   void rewind() override;

   S64 mTotalBytes = 0;
   S64 mBytesLeft = 0;
   bool mReaderOpen = false;
   S32 mBytesPerFrame = 2;
   OggVorbisFile mReader;
};

class WavStreamSource : public FileStreamSource
{
public:
   explicit WavStreamSource(const char* filename);
   ~WavStreamSource() override;

   bool open() override;
   bool refill() override;
   void close() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;
   bool seekToTime(F32 seconds) override;

private:
   U32 readPiece(char* out) override;
   void rewind() override;

   U32 mDataSize = 0;
   U32 mBytesLeft = 0;
   U32 mDataStart = 0;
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
