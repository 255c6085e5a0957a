// TheoraTexture: plays an Ogg file with a Theora video stream (and, when
// present, a Vorbis sound stream) into a texture. A worker thread reads the
// file, hands decoded sound to a mixed stream of the sound layer and
// converts each due frame from YUV to RGB. The main thread uploads the
// newest frame when it draws (refreshTexture).
//
// Frames pass between the threads through a double buffer: the worker
// converts into a bitmap only it touches, then swaps it with the shared one
// under a lock; the main thread copies the shared one into the texture's
// kept bitmap under the same lock. No bitmap is ever read and written at once.
#pragma once

#include "audio/audio.h"
#include "core/dataChunker.h"
#include "platform/types.h"

#include <atomic>
#include <deque>

class AudioDescription;
class GBitmap;
class Stream;
class Thread;
class TextureRef;

// Keeps the play time of a queued sound: which buffers were queued with how
// many seconds each, and how far the source has got.
class MagicalBrannoc
{
public:
   MagicalBrannoc();
   ~MagicalBrannoc();

   // A buffer queued holding seconds of sound (newest first).
   void push(S32 buffer, F64 seconds);
   // Forgets every queued buffer; the last buffer seen becomes -1.
   void reset();
   // The seconds passed since the last call, told the buffer now playing.
   F64 advancetime(S32 buffer);
   U32 nodeCount();

   MagicalBrannoc(const MagicalBrannoc&) = delete;
   MagicalBrannoc& operator=(const MagicalBrannoc&) = delete;

private:
   struct Node
   {
      S32 buffer;
      F64 seconds;
      Node* next;
   };
   Node* allocNode();
   void freeNode(Node* node);

   DataChunker mChunker;
   Node* mFreeList = nullptr;
   U32 mNodeCount = 0;
   Node* mHead = nullptr;
   S32 mLastBuffer = -1;
   void* mMutex;
};

class TheoraTexture
{
public:
   // The largest picture side accepted (larger headers are refused).
   enum { MaxVideoSide = 4096 };

   TheoraTexture();
   TheoraTexture(const char* path, bool start, const AudioDescription* description);
   ~TheoraTexture();

   bool setFile(const char* path, bool start, bool keepTexture = false,
                const AudioDescription* description = nullptr);
   void killThread();
   // Uploads the newest converted frame (main thread, once per drawn frame).
   void refreshTexture();
   void close(bool keepTexture);

   TextureRef* getTexture() const { return mTexture; }
   bool isReady() const { return mReady; }
   bool isPlaying() const { return mPlaying; }
   bool hasSound() const { return mHasSound; }
   F64 playbackTime();

   U32 getWidth() const;
   U32 getHeight() const;
   // Frames the worker has converted since the file was opened.
   U32 getFramesConverted() const { return mFramesConverted; }
   AUDIOHANDLE getSoundHandle() const { return mSoundHandle; }

   // Reads a whole file without playing it: the headers, every video frame
   // converted into a scratch bitmap, every sound packet decoded. The number
   // of video frames, or -1 when the headers are refused. (For the fuzzer.)
   static S32 decodeAll(Stream& stream, U32 maxPackets);
   // A decoded sound sample (nominally -1 to 1) as a 16-bit sample: values
   // beyond the range are clamped before the conversion and a sample that is
   // not a number is silence (a damaged packet decodes to such values).
   static S16 toSample16(F32 sample);

   TheoraTexture(const TheoraTexture&) = delete;
   TheoraTexture& operator=(const TheoraTexture&) = delete;

private:
   struct Codec;   // the Ogg, Theora and Vorbis states

   static U32 threadMain(void* arg);
   void playbackLoop();

   bool openStream(Stream* stream);   // header parsing and decoder set-up
   void closeStream();
   bool nextSyncPage();
   bool readPage();
   bool parseHeaders();
   bool readyAudio();
   bool readyVideo(F64 lastFrameTime, F64& frameTime);
   // Decodes sound into out (at most 8192 samples); the frames taken, 0 at
   // the end of the file.
   U32 decodeSound(S16* out);
   bool createSoundSource(const AudioDescription* description);
   // The AL buffer the sound source is playing.
   S32 playingBuffer();
   bool makeTexture();
   void convertFrame(GBitmap* target);
   void publishFrame();
   void startThread();

   Thread* mThread = nullptr;
   Codec* mCodec;
   Stream* mFile = nullptr;
   bool mStreamOpen = false;
   std::atomic<bool> mReady{false};
   std::atomic<bool> mPlaying{false};
   bool mHasSound = false;
   AUDIOHANDLE mSoundHandle = NULL_AUDIOHANDLE;
   F64 mSoundTime = 0.0;
   U32 mStartTick = 0;
   MagicalBrannoc mTimeKeeper;
   // The buffers on the source's queue, oldest first (under mTimeMutex).
   std::deque<U32> mQueuedBuffers;
   TextureRef* mTexture = nullptr;

   // The double buffer: mBackFrame is the worker's, mSharedFrame passes
   // under mFrameMutex (mFrameFresh when it holds a frame not yet uploaded).
   void* mFrameMutex;
   void* mTimeMutex;
   GBitmap* mBackFrame = nullptr;
   GBitmap* mSharedFrame = nullptr;
   bool mFrameFresh = false;
   std::atomic<U32> mFramesConverted{0};
};
