/*
 * Plays an Ogg file with Theora video and optional Vorbis sound into a texture. setFile parses the
 * headers and makes the sound source, the texture and two frame bitmaps on the caller's thread;
 * startThread then hands decoding to a worker running playbackLoop. The worker fills sound
 * buffers, decodes the next due frame, waits for its time, converts it to RGB and swaps it into
 * mSharedFrame under mFrameMutex. refreshTexture copies that frame into the texture's kept bitmap
 * and sends it on. With sound, time is the summed length of the buffers played, kept by
 * MagicalBrannoc; without sound it is the real-time clock.
 */
#include "qgl/theoraTexture.h"

#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"
#include "audio/openAL.h"
#include "audio/soundSettings.h"
#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"
#include "platform/platformThread.h"
#include "platform/profiler.h"
#include "qgl/gBitmap.h"
#include "qgl/textureManager.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// MagicalBrannoc

MagicalBrannoc::MagicalBrannoc() : mChunker(DataChunker::DefaultBlockSize), mMutex(Mutex::create()) {}

MagicalBrannoc::~MagicalBrannoc()
{
   // reset locks mMutex, so it has to run before the mutex is destroyed.
   reset();
   Mutex::destroy(mMutex);
}

// The caller holds mMutex. A recycled node still carries its old values, so the caller must fill
// it in, as push does.
MagicalBrannoc::Node* MagicalBrannoc::allocNode()
{
   Node* node = mFreeList;
   if (node)
      mFreeList = node->next;
   else
      node = static_cast<Node*>(mChunker.allocate(sizeof(Node)));
   mNodeCount++;
   return node;
}

// The caller holds mMutex and must have read node->next already, because the free list overwrites
// it here.
void MagicalBrannoc::freeNode(Node* node)
{
   node->next = mFreeList;
   mFreeList = node;
   mNodeCount--;
}

// Records that a buffer holding this many seconds of sound was queued. The same buffer number may
// stand in the list several times, since buffers are reused; the newest is at the head.
void MagicalBrannoc::push(S32 buffer, F64 seconds)
{
   MutexLocker lock(mMutex);
   Node* node = allocNode();
   node->buffer = buffer;
   node->seconds = seconds;
   node->next = mHead;
   mHead = node;
}

void MagicalBrannoc::reset()
{
   MutexLocker lock(mMutex);
   mHead = nullptr;
   // The free nodes live in the chunker's memory as the listed ones do, so both lists must be
   // dropped along with it.
   mFreeList = nullptr;
   mNodeCount = 0;
   mChunker.releaseAll();
   mLastBuffer = -1;
}

// Returns the seconds to add to the playback time now that this buffer is playing, and removes the
// nodes counted. With buffers 1, 2 and 3 of 0.1 s queued in that order, advancetime(1) gives 0.1,
// and a later advancetime(3) gives 0.2, for 2 and 3 together. A buffer thus counts in full as soon
// as it starts.
F64 MagicalBrannoc::advancetime(S32 buffer)
{
   MutexLocker lock(mMutex);
   if (buffer == mLastBuffer)
      return 0.0;
   // Stored before the search, so that a buffer without a node warns once and not on each
   // following poll with the same number.
   mLastBuffer = buffer;
   // The list runs newest first: the oldest node of the buffer is the last
   // one met; it and every node after it (queued before it) are played.
   Node** link = nullptr;
   for (Node** p = &mHead; *p; p = &(*p)->next)
      if ((*p)->buffer == buffer)
         link = p;
   if (!link)
   {
      Con::warn("MagicalBrannoc::advancetime - no last occurrence for buffer %d found!", buffer);
      return 0.0;
   }
   F64 seconds = 0.0;
   Node* node = *link;
   *link = nullptr;
   while (node)
   {
      // freeNode relinks the node into the free list, so its successor is read first.
      Node* next = node->next;
      seconds += node->seconds;
      freeNode(node);
      node = next;
   }
   return seconds;
}

U32 MagicalBrannoc::nodeCount()
{
   MutexLocker lock(mMutex);
   return mNodeCount;
}

// ---------------------------------------------------------------------------
// colour conversion tables

namespace
{
   // Fixed-point YUV to RGB factors with 8 fractional bits, one table for each product, so that a
   // pixel costs only lookups and additions. Luma 16 gives 0 and 235 gives 254; chroma 128 gives 0
   // in each chroma table.
   struct YuvTables
   {
      S32 luma[256];
      S32 redV[256];
      S32 greenV[256];
      S32 greenU[256];
      S32 blueU[256];
      U8 clampStore[1024];   // indexes -384 .. 639
      // Points into this object's own array, so negative indexes work. A copied YuvTables would
      // still point at the original's array.
      const U8* clamp = clampStore + 384;

      YuvTables()
      {
         for (S32 i = 0; i < 256; i++)
         {
            luma[i] = (298 * (i - 16)) >> 8;
            redV[i] = (409 * (i - 128) + 128) >> 8;
            greenV[i] = (208 * (i - 128) + 128) >> 8;
            greenU[i] = (100 * (i - 128) + 128) >> 8;
            blueU[i] = (516 * (i - 128) + 128) >> 8;
         }
         // The widest sums come from blue: from -19 - 258 = -277 up to 278 + 256 = 534, inside the
         // range stored here. Larger factors would need a longer table.
         for (S32 i = -384; i < 640; i++)
            clampStore[i + 384] = U8(i < 0 ? 0 : (i > 255 ? 255 : i));
      }
   };

   // Built once, before any worker reads them.
   const YuvTables& yuvTables()
   {
      static const YuvTables tables;
      return tables;
   }

   // Made at start-up, not on the worker's first pass: the marker list is
   // the main thread's.
   ProfilerMarker gReadyAudioMarker("TheoraTexture_readyAudio");
   ProfilerMarker gReadyVideoMarker("TheoraTexture_readyVideo");

   const S32 ReadSize = 4096;
   // Counts S16 values over all channels together: 8192 hold 4096 stereo frames.
   const S32 MaxSamples = 8192;
}

// ---------------------------------------------------------------------------
// codec state

struct TheoraTexture::Codec
{
   // The flags below tell clearAll which of these library records were set up and so need
   // clearing.
   ogg_sync_state sync;
   ogg_page page;
   ogg_stream_state theoraStream;
   ogg_stream_state vorbisStream;
   th_info theoraInfo;
   th_comment theoraComment;
   // Filled while the headers are read, and needed only until the decoder is made from it.
   th_setup_info* setup = nullptr;
   th_dec_ctx* decoder = nullptr;
   vorbis_info vorbisInfo;
   vorbis_comment vorbisComment;
   vorbis_dsp_state vorbisDsp;
   vorbis_block vorbisBlock;

   bool syncMade = false;
   bool recordsMade = false;
   bool theoraFound = false;
   bool vorbisFound = false;
   bool vorbisDecoding = false;
   S32 theoraHeaders = 0;
   S32 vorbisHeaders = 0;
   // The planes point into the decoder's own memory, so they must not be used once the decoder is
   // freed.
   th_ycbcr_buffer frame;
   bool haveFrame = false;

   void initRecords()
   {
      th_info_init(&theoraInfo);
      th_comment_init(&theoraComment);
      vorbis_info_init(&vorbisInfo);
      vorbis_comment_init(&vorbisComment);
      recordsMade = true;
   }
   // Sets up Vorbis synthesis; false when the stream's set-up is refused.
   bool startVorbis()
   {
      if (vorbis_synthesis_init(&vorbisDsp, &vorbisInfo) != 0)
         return false;
      if (vorbis_block_init(&vorbisDsp, &vorbisBlock) != 0)
      {
         // With the block refused, the synthesis state is undone here, because clearVorbis only
         // clears the pair when vorbisDecoding is set.
         vorbis_dsp_clear(&vorbisDsp);
         return false;
      }
      vorbisDecoding = true;
      return true;
   }
   // Drops the sound part alone, leaving the video playable. Block, synthesis state and info go in
   // that order, since each refers to the one after it.
   void clearVorbis()
   {
      if (vorbisDecoding)
      {
         vorbis_block_clear(&vorbisBlock);
         vorbis_dsp_clear(&vorbisDsp);
         vorbisDecoding = false;
      }
      if (vorbisFound)
      {
         ogg_stream_clear(&vorbisStream);
         vorbisFound = false;
      }
      if (recordsMade)
      {
         vorbis_comment_clear(&vorbisComment);
         vorbis_info_clear(&vorbisInfo);
         // Set up afresh so that clearAll can clear the records once more without freeing anything
         // twice.
         vorbis_info_init(&vorbisInfo);
         vorbis_comment_init(&vorbisComment);
      }
   }
   // Each part is cleared by its flag or pointer, which is then reset, so a second call, or one
   // after a partial set-up, does no harm.
   void clearAll()
   {
      clearVorbis();
      if (decoder)
         th_decode_free(decoder);
      decoder = nullptr;
      if (setup)
         th_setup_free(setup);
      setup = nullptr;
      if (theoraFound)
         ogg_stream_clear(&theoraStream);
      theoraFound = false;
      if (recordsMade)
      {
         th_comment_clear(&theoraComment);
         th_info_clear(&theoraInfo);
         vorbis_comment_clear(&vorbisComment);
         vorbis_info_clear(&vorbisInfo);
         recordsMade = false;
      }
      if (syncMade)
         ogg_sync_clear(&sync);
      syncMade = false;
      theoraHeaders = vorbisHeaders = 0;
      haveFrame = false;
   }
};

// ---------------------------------------------------------------------------
// TheoraTexture

TheoraTexture::TheoraTexture()
   : mCodec(V_NEW Codec), mFrameMutex(Mutex::create()), mTimeMutex(Mutex::create())
{
}

TheoraTexture::TheoraTexture(const char* path, bool start, const AudioDescription* description) : TheoraTexture()
{
   setFile(path, start, false, description);
}

TheoraTexture::~TheoraTexture()
{
   // Must come first: it ends the worker, which uses the frames, the codec and both mutexes
   // deleted below.
   close(false);
   delete mTexture;
   mTexture = nullptr;
   delete mBackFrame;
   delete mSharedFrame;
   delete mCodec;
   Mutex::destroy(mFrameMutex);
   Mutex::destroy(mTimeMutex);
}

U32 TheoraTexture::getWidth() const
{
   // The bitmap's side rather than the texture's, which may be larger; 0 while there is no
   // texture.
   return mTexture ? mTexture->getBitmapWidth() : 0;
}

U32 TheoraTexture::getHeight() const
{
   return mTexture ? mTexture->getBitmapHeight() : 0;
}

// Replaces whatever was open. False means no file, unusable headers or no texture; trouble with
// the sound only makes the video silent. keepTexture leaves the present texture in place for reuse
// if the new video fits in it.
bool TheoraTexture::setFile(const char* path, bool start, bool keepTexture, const AudioDescription* description)
{
   // A worker that reached the end by itself has cleared mPlaying but left mThread, so both are
   // tested.
   if (mPlaying || mThread)
      killThread();
   if (mReady || mStreamOpen)
      close(keepTexture);

   Stream* stream = path ? gResourceManager->openFile(path) : nullptr;
   mTimeKeeper.reset();
   if (!stream)
   {
      Con::error("TheoraTexture::setFile - Theora file '%s' not found.", path ? path : "");
      return false;
   }
   Con::print("TheoraTexture - Loading file '%s'", path);
   if (!openStream(stream))
   {
      close(keepTexture);
      return false;
   }

   Codec& c = *mCodec;
   if (mHasSound && !c.startVorbis())
   {
      c.clearVorbis();
      // From here on readPage feeds no sound pages and playbackTime goes by the real-time clock.
      mHasSound = false;
   }
   if (mHasSound)
   {
      Con::print("   Ogg logical stream %x is Vorbis %d channel %d Hz audio.", U32(c.vorbisStream.serialno),
                  c.vorbisInfo.channels, S32(c.vorbisInfo.rate));
      if (!createSoundSource(description))
      {
         c.clearVorbis();
         mHasSound = false;
      }
   }

   // A kept texture too small for this video is made again.
   if (mReady && mTexture)
   {
      U32 w = std::max(c.theoraInfo.pic_width, c.theoraInfo.frame_width);
      U32 h = std::max(c.theoraInfo.pic_height, c.theoraInfo.frame_height);
      if (w > mTexture->getBitmapWidth() || h > mTexture->getBitmapHeight())
         mReady = false;
   }
   if (!mReady)
   {
      if (!makeTexture())
      {
         close(false);
         return false;
      }
      mReady = true;
   }
   // Started last, as the worker uses the codec, the sound source and the frames without further
   // checks on their set-up.
   if (start)
      startThread();
   return true;
}

// Reads the headers of the stream and makes the decoder. On failure the codec is cleared but mFile
// and mStreamOpen stay set: setFile then disposes of the stream through close, while decodeAll,
// whose caller owns the stream, drops the pointer.
bool TheoraTexture::openStream(Stream* stream)
{
   Codec& c = *mCodec;
   mFile = stream;
   mStreamOpen = true;
   mHasSound = false;
   ogg_sync_init(&c.sync);
   c.syncMade = true;
   c.initRecords();
   if (!parseHeaders())
   {
      c.clearAll();
      Con::error("TheoraTexture::setFile - Failed to parse Ogg headers");
      return false;
   }
   const th_info& info = c.theoraInfo;
   // The sizes come from the file, so they are bounded before the decoder and the bitmaps are
   // allocated from them.
   if (info.pic_width == 0 || info.pic_height == 0 || info.frame_width > MaxVideoSide ||
       info.frame_height > MaxVideoSide || info.pic_width > MaxVideoSide || info.pic_height > MaxVideoSide ||
       !GBitmap::acceptableSize(std::max(info.pic_width, info.frame_width),
                                std::max(info.pic_height, info.frame_height)))
   {
      // Printed before clearAll, because info refers to the record that clearAll clears.
      Con::error("TheoraTexture::setFile - video of %ux%u (frame %ux%u) is not playable.", info.pic_width,
                 info.pic_height, info.frame_width, info.frame_height);
      c.clearAll();
      return false;
   }
   c.decoder = th_decode_alloc(&c.theoraInfo, c.setup);
   if (!c.decoder)
   {
      Con::error("TheoraTexture::setFile - the Theora decoder refused the headers.");
      c.clearAll();
      return false;
   }
   th_setup_free(c.setup);
   // Keeps clearAll from freeing the set-up a second time.
   c.setup = nullptr;
   F64 fps = info.fps_denominator ? F64(info.fps_numerator) / F64(info.fps_denominator) : 0.0;
   Con::print("   Ogg logical stream %x is Theora %dx%d %.02f fps video", U32(c.theoraStream.serialno),
               S32(info.pic_width), S32(info.pic_height), fps);
   Con::print("      - Frame content is %dx%d with offset (%d,%d).", S32(info.frame_width), S32(info.frame_height),
               S32(info.pic_x), S32(info.pic_y));
   // Reached with a Vorbis stream still present when parseHeaders turned its layout down.
   if (!mHasSound)
      c.clearVorbis();
   return true;
}

// Leaves the next page of any logical stream in c.page, reading the file in steps until one is
// complete. False at the end of the file or when reading fails.
bool TheoraTexture::nextSyncPage()
{
   Codec& c = *mCodec;
   while (ogg_sync_pageout(&c.sync, &c.page) <= 0)
   {
      if (!mFile)
         return false;
      U32 position = mFile->tell();
      U32 length = mFile->length();
      // Never asks past the end: at position 10000 of 12000 bytes it wants 2000, and at the end 0,
      // which stops the search.
      U32 want = position < length ? std::min<U32>(ReadSize, length - position) : 0;
      if (want == 0)
         return false;
      char* buffer = ogg_sync_buffer(&c.sync, ReadSize);
      if (!buffer)
         return false;
      mFile->readBytes(want, buffer);
      // The bytes read are taken from how far the position moved. No movement ends the search,
      // which would otherwise repeat the same read forever.
      U32 got = mFile->tell() - position;
      if (got == 0 || got > want)
         return false;
      ogg_sync_wrote(&c.sync, long(got));
   }
   return true;
}

// Offers one page to both streams; libogg refuses a page whose serial number is not the stream's
// own, which sorts them. Reading on for the picture therefore also queues sound packets, and the
// other way round.
bool TheoraTexture::readPage()
{
   if (!nextSyncPage())
      return false;
   Codec& c = *mCodec;
   if (c.theoraFound)
      ogg_stream_pagein(&c.theoraStream, &c.page);
   if (mHasSound && c.vorbisFound)
      ogg_stream_pagein(&c.vorbisStream, &c.page);
   return true;
}

// Finds the first Theora and the first Vorbis stream and reads their headers. Without Theora it
// fails; without Vorbis, mHasSound stays false.
bool TheoraTexture::parseHeaders()
{
   Codec& c = *mCodec;
   ogg_packet packet;
   bool pendingPage = false;

   // The beginning pages: one per logical stream.
   while (nextSyncPage())
   {
      if (!ogg_page_bos(&c.page))
      {
         // This page is already out of the sync state, so it is kept in c.page and handed to the
         // streams once all beginning pages are known.
         pendingPage = true;
         break;
      }
      // A stream state must exist before the first packet can be read, and only that packet tells
      // the codec, so each stream is tried in a temporary state.
      ogg_stream_state probe;
      ogg_stream_init(&probe, ogg_page_serialno(&c.page));
      ogg_stream_pagein(&probe, &c.page);
      if (ogg_stream_packetout(&probe, &packet) != 1)
      {
         ogg_stream_clear(&probe);
         continue;
      }
      if (!c.theoraFound && th_decode_headerin(&c.theoraInfo, &c.theoraComment, &c.setup, &packet) > 0)
      {
         // The copy takes over the buffers that probe points to, so probe is not cleared on this
         // path.
         std::memcpy(&c.theoraStream, &probe, sizeof(probe));
         c.theoraFound = true;
         c.theoraHeaders = 1;
      }
      else if (!c.vorbisFound && vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) >= 0)
      {
         std::memcpy(&c.vorbisStream, &probe, sizeof(probe));
         c.vorbisFound = true;
         c.vorbisHeaders = 1;
         mHasSound = true;
      }
      else
         ogg_stream_clear(&probe);
   }
   if (pendingPage)
   {
      if (c.theoraFound)
         ogg_stream_pagein(&c.theoraStream, &c.page);
      if (c.vorbisFound)
         ogg_stream_pagein(&c.vorbisStream, &c.page);
   }
   if (!c.theoraFound)
   {
      Con::error("TheoraTexture::parseHeaders - No theora stream headers found.");
      return false;
   }

   // The rest of each codec's three headers.
   while (c.theoraHeaders < 3 || (c.vorbisFound && c.vorbisHeaders < 3))
   {
      S32 result;
      // Stops at three headers, since the packet after them is the first picture and must stay
      // queued for readyVideo. A result of 0 means that another page is needed.
      while (c.theoraHeaders < 3 && (result = ogg_stream_packetout(&c.theoraStream, &packet)) != 0)
      {
         if (result < 0)
         {
            Con::error("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream? (nothing read?)");
            return false;
         }
         if (th_decode_headerin(&c.theoraInfo, &c.theoraComment, &c.setup, &packet) <= 0)
         {
            Con::error("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream?  (failed to decode)");
            return false;
         }
         c.theoraHeaders++;
      }
      while (c.vorbisFound && c.vorbisHeaders < 3 && (result = ogg_stream_packetout(&c.vorbisStream, &packet)) != 0)
      {
         if (result < 0)
         {
            Con::error("Error parsing vorbis stream headers; corrupt stream? (nothing read?)");
            return false;
         }
         if (vorbis_synthesis_headerin(&c.vorbisInfo, &c.vorbisComment, &packet) != 0)
         {
            Con::error("Error parsing Vorbis stream headers; corrupt stream? (bad synthesis_headerin)");
            return false;
         }
         c.vorbisHeaders++;
      }
      // Tested before reading on, so that a file ending right after its headers still passes.
      if (c.theoraHeaders >= 3 && (!c.vorbisFound || c.vorbisHeaders >= 3))
         break;
      if (!readPage())
      {
         Con::error("TheoraTexture::parseHeaders - End of file while searching for codec headers.");
         return false;
      }
   }
   // Sound needs a sensible layout to be played.
   if (c.vorbisFound && (c.vorbisInfo.channels < 1 || c.vorbisInfo.rate < 1))
      mHasSound = false;
   return true;
}

// Makes the source but does not start it; playbackLoop does that. mSoundHandle is set only on
// success.
bool TheoraTexture::createSoundSource(const AudioDescription* description)
{
   AUDIOHANDLE handle;
   if (description)
      handle = alxCreateSource(description, "oggMixedStream");
   else
   {
      SoundSettings settings;
      settings.volume = 1.0f;
      settings.isLooping = false;
      settings.isStreaming = true;
      settings.is3D = false;
      settings.type = 1;
      handle = alxCreateSource(&settings, "oggMixedStream", nullptr, nullptr);
   }
   if (handle == NULL_AUDIOHANDLE)
   {
      Con::error("Could not alxCreateSource for oggMixedStream.\n");
      return false;
   }
   // The source is looked up and its type tested under the sound layer's lock, and the pointer is
   // not kept beyond it.
   alxLock();
   bool mixed = dynamic_cast<OggMixedStreamSource*>(alxFindStreamSource(handle)) != nullptr;
   alxUnlock();
   if (!mixed)
   {
      alxStop(handle);
      Con::error("Could not find oggMixedStreamSource ptr.");
      return false;
   }
   mSoundHandle = handle;
   return true;
}

// Makes the texture and both frames at the larger of the picture and frame sizes: a 1920x1080
// picture in a 1920x1088 frame gets 1920x1088 bitmaps. refreshTexture relies on all three being
// equal in size.
bool TheoraTexture::makeTexture()
{
   delete mTexture;
   mTexture = nullptr;
   const th_info& info = mCodec->theoraInfo;
   U32 w = std::max(info.pic_width, info.frame_width);
   U32 h = std::max(info.pic_height, info.frame_height);
   GBitmap* bitmap = V_NEW GBitmap(w, h, false, GBitmap::RGB);
   TextureEntry* entry = TextureManager::registerBitmap(nullptr, bitmap, true);
   if (!entry)
   {
      // Without an entry the bitmap still belongs to this method.
      delete bitmap;
      return false;
   }
   mTexture = V_NEW TextureRef(entry);
   // Builds the conversion tables now, ahead of the worker.
   yuvTables();

   MutexLocker lock(mFrameMutex);
   delete mBackFrame;
   delete mSharedFrame;
   mBackFrame = V_NEW GBitmap(w, h, false, GBitmap::RGB);
   mSharedFrame = V_NEW GBitmap(w, h, false, GBitmap::RGB);
   // Otherwise refreshTexture could send the new, still empty frame.
   mFrameFresh = false;
   return true;
}

void TheoraTexture::startThread()
{
   if (!mReady || mPlaying)
      return;
   delete mThread;   // a worker that ended by itself
   {
      // The clock starts here, so the playback time read before the worker
      // runs is 0 rather than the time since the machine started.
      MutexLocker lock(mTimeMutex);
      mSoundTime = 0.0;
      mStartTick = Platform::getRealMilliseconds();
   }
   // Set before the thread is made, since playbackLoop leaves at once when it finds it false.
   mPlaying = true;
   mThread = V_NEW Thread(&TheoraTexture::threadMain, this, true);
}

U32 TheoraTexture::threadMain(void* arg)
{
   static_cast<TheoraTexture*>(arg)->playbackLoop();
   return 0;
}

// playbackLoop tests mPlaying on each pass and in its waits. Callers go on to free what the worker
// uses, so they depend on the worker being finished when the delete returns.
void TheoraTexture::killThread()
{
   mPlaying = false;
   delete mThread;
   mThread = nullptr;
}

void TheoraTexture::close(bool keepTexture)
{
   // The worker goes first, as it uses the source, the codec and the file released below.
   killThread();
   if (mSoundHandle != NULL_AUDIOHANDLE)
   {
      alxStop(mSoundHandle);
      mSoundHandle = NULL_AUDIOHANDLE;
      mTimeKeeper.reset();
   }
   mQueuedBuffers.clear();
   mCodec->clearAll();
   mHasSound = false;
   if (mFile)
      gResourceManager->disposeStream(mFile);
   mFile = nullptr;
   mStreamOpen = false;
   mFramesConverted = 0;
   // The texture itself is not deleted even then; it stays until makeTexture or the destructor
   // replaces or removes it.
   if (!keepTexture)
      mReady = false;
}

// The number of the buffer now being heard, or -1 without a sound source.
S32 TheoraTexture::playingBuffer()
{
   // The sound layer's lock first, then ours (the worker's order too).
   alxLock();
   MutexLocker lock(mTimeMutex);
   if (mSoundHandle == NULL_AUDIOHANDLE)
   {
      alxUnlock();
      return -1;
   }
   S32 buffer = alxGetStreamPlayingBuffer(mSoundHandle);
   if (buffer == 0 && !mQueuedBuffers.empty())
   {
      // OpenAL Soft names no current buffer for a streaming source: the
      // one playing is the first of our queue not yet processed.
      S32 processed = 0;
      alxGetSourcei(mSoundHandle, AL_BUFFERS_PROCESSED, &processed);
      if (processed < 0)
         processed = 0;
      // With buffers 7, 8 and 9 queued and one processed, 8 is playing. If all three are processed
      // the last, 9, is given, so the index stays inside the queue.
      buffer = U32(processed) < mQueuedBuffers.size() ? S32(mQueuedBuffers[U32(processed)])
                                                       : S32(mQueuedBuffers.back());
   }
   alxUnlock();
   return buffer;
}

// Seconds played so far. With sound the value moves in steps of whole buffers: one of 1024 frames
// at 44100 Hz adds about 0.023 s when it starts.
F64 TheoraTexture::playbackTime()
{
   AUDIOHANDLE handle;
   {
      // The lock is released before playingBuffer is called, because that takes the sound layer's
      // lock first; holding ours here would reverse the order and could deadlock with the worker.
      MutexLocker lock(mTimeMutex);
      handle = mSoundHandle;
   }
   if (mHasSound && handle != NULL_AUDIOHANDLE)
   {
      S32 buffer = playingBuffer();
      MutexLocker lock(mTimeMutex);
      mSoundTime += mTimeKeeper.advancetime(buffer);
      return mSoundTime;
   }
   MutexLocker lock(mTimeMutex);
   // Taken as an unsigned 32-bit difference, so it stays right when a 32-bit tick count wraps: a
   // start at 4294967000 and a reading of 704 give 1000 ms.
   return F64(U32(Platform::getRealMilliseconds() - mStartTick)) * 0.001;
}

// The worker's body. Sound and picture end independently, and the loop leaves when both are done
// or mPlaying is cleared.
void TheoraTexture::playbackLoop()
{
   F64 lastFrameTime = 0.0;
   bool soundStarted = false;
   bool soundGoing = mHasSound;
   bool videoGoing = true;

   while (mPlaying)
   {
      if (soundGoing)
         soundGoing = readyAudio();
      if (!soundGoing && !videoGoing)
         break;
      F64 frameTime = 0.0;
      bool haveFrame = false;
      if (videoGoing)
      {
         haveFrame = readyVideo(lastFrameTime, frameTime);
         if (!haveFrame)
         {
            videoGoing = false;
            if (!soundGoing)
               break;
         }
      }
      // Sound starts only after buffers were filled and the first frame decoded, so the two begin
      // together.
      if (mHasSound && !soundStarted)
      {
         alxPlay(mSoundHandle);
         soundStarted = true;
      }
      if (!haveFrame)
      {
         // The sound plays on after the last frame.
         Platform::sleepMs(2);
         continue;
      }
      // Waits until the frame's time has passed, for at most 500 sleeps of 2 ms, about a second,
      // so a clock that stands still cannot hold the loop. Clearing mPlaying also ends the wait.
      for (S32 i = 0; i < 500 && mPlaying && frameTime - playbackTime() >= 0.0; i++)
         Platform::sleepMs(2);
      convertFrame(mBackFrame);
      publishFrame();
      lastFrameTime = playbackTime();
   }

   if (mHasSound)
   {
      alxStop(mSoundHandle);
      mTimeKeeper.reset();
   }
   {
      MutexLocker lock(mTimeMutex);
      // Cleared under the lock because playbackTime and playingBuffer read it, possibly on another
      // thread; close then finds nothing left to stop.
      mSoundHandle = NULL_AUDIOHANDLE;
      mQueuedBuffers.clear();
   }
   mPlaying = false;
}

S16 TheoraTexture::toSample16(F32 sample)
{
   // Only NaN differs from itself. It would pass through the clamp, and its conversion to an
   // integer is undefined, so it becomes silence.
   if (!(sample == sample))
      return 0;
   // 0.5 becomes 16383, and 2.0 is held to 1.0 and becomes 32767.
   F32 scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
   return S16(scaled);
}

// Writes interleaved samples to out, which must have room for MaxSamples, and returns the frames
// written, meaning samples per channel; 0 means the stream has ended.
U32 TheoraTexture::decodeSound(S16* out)
{
   Codec& c = *mCodec;
   float** pcm = nullptr;
   S32 frames;
   while ((frames = vorbis_synthesis_pcmout(&c.vorbisDsp, &pcm)) <= 0)
   {
      ogg_packet packet;
      S32 result = ogg_stream_packetout(&c.vorbisStream, &packet);
      if (result > 0)
      {
         // A packet the decoder refuses is skipped, as is a gap (a negative result); the loop then
         // tries the next packet.
         if (vorbis_synthesis(&c.vorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&c.vorbisDsp, &c.vorbisBlock);
      }
      else if (result == 0 && !readPage())
         return 0;
   }
   const S32 channels = c.vorbisInfo.channels;
   // At most 4096 frames for stereo and 1365 for six channels, so that a block fits in out.
   S32 take = std::min(frames, MaxSamples / channels);
   if (take < 1)
      take = 1;
   S32 n = 0;
   for (S32 f = 0; f < take; f++)
      for (S32 ch = 0; ch < channels && n < MaxSamples; ch++)
         out[n++] = toSample16(pcm[ch][f]);
   // Only the frames taken are marked as read; the rest comes out on the next call.
   vorbis_synthesis_read(&c.vorbisDsp, take);
   return U32(take);
}

// Fills every free buffer of the source. True means none is free for now, false that the sound has
// ended or the source refused a buffer, after which playbackLoop stops calling.
bool TheoraTexture::readyAudio()
{
   ProfilerScope profile(gReadyAudioMarker);
   S16 samples[MaxSamples];
   const Codec& c = *mCodec;
   for (;;)
   {
      alxLock();
      U32 buffer = alxGetStreamFreeBuffer(mSoundHandle);
      {
         // A buffer handed back comes off the front of the source's queue.
         MutexLocker lock(mTimeMutex);
         if (buffer != 0 && !mQueuedBuffers.empty() && mQueuedBuffers.front() == buffer)
            mQueuedBuffers.pop_front();
      }
      alxUnlock();
      if (buffer == 0)
         return true;
      // Decoding runs without the locks, so a thread asking for the playback time need not wait
      // for it.
      U32 frames = decodeSound(samples);
      if (frames == 0)
         return false;
      const S32 channels = c.vorbisInfo.channels;
      const S32 format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
      const S32 used = std::min<S32>(channels, 2);
      // OpenAL takes one or two channels: more are folded to the first two.
      if (channels > 2)
         for (U32 f = 0; f < frames; f++)
         {
            // Works in place because the read index f * channels is never below the write index f
            // * 2, so no unread sample is overwritten. The further channels are dropped, not mixed
            // in.
            samples[f * 2] = samples[f * channels];
            samples[f * 2 + 1] = samples[f * channels + 1];
         }
      // Recorded before the buffer is queued, so that advancetime already knows it when it starts
      // to play.
      mTimeKeeper.push(S32(buffer), F64(frames) / F64(c.vorbisInfo.rate));
      alxLock();
      // The size is in bytes: 1024 stereo frames take 1024 * 2 * 2 = 4096.
      bool queued = alxFillStreamBuffer(mSoundHandle, buffer, format, samples, S32(frames) * used * 2,
                                        S32(c.vorbisInfo.rate));
      if (queued)
      {
         MutexLocker lock(mTimeMutex);
         mQueuedBuffers.push_back(buffer);
      }
      alxUnlock();
      if (!queued)
         return false;
   }
}

// Decodes up to the next frame worth showing and gives its time in frameTime; false at the end of
// the stream. A frame whose packet yields no time keeps the value frameTime already had.
bool TheoraTexture::readyVideo(F64 lastFrameTime, F64& frameTime)
{
   ProfilerScope profile(gReadyVideoMarker);
   Codec& c = *mCodec;
   for (;;)
   {
      ogg_packet packet;
      S32 result = ogg_stream_packetout(&c.theoraStream, &packet);
      if (result == 0)
      {
         if (!readPage())
            return false;
         continue;
      }
      if (result < 0)
         continue;   // a gap in the data: go on with the next packet
      ogg_int64_t granule = -1;
      // Late frames go through the decoder as well, because following frames are built on them.
      if (th_decode_packetin(c.decoder, &packet, &granule) < 0)
         continue;
      if (th_decode_ycbcr_out(c.decoder, c.frame) != 0)
         continue;
      c.haveFrame = true;
      if (granule >= 0)
         frameTime = th_granule_time(c.decoder, granule);
      F64 now = playbackTime();
      // Late frames are passed over unless nothing was shown for a second. At time 5.0 a frame due
      // at 4.96 is skipped if the last was shown at 4.5 but returned if that was at 3.9, so a slow
      // machine still shows some movement.
      if (frameTime - now >= 0.0 || now - lastFrameTime >= 1.0)
         return true;
   }
}

// Converts the picture region of the last decoded frame to RGB, writing from the target's texel
// (0, 0) on. Without a target or a decoded frame it does nothing.
void TheoraTexture::convertFrame(GBitmap* target)
{
   Codec& c = *mCodec;
   if (!target || !c.haveFrame)
      return;
   const YuvTables& t = yuvTables();
   const th_info& info = c.theoraInfo;
   // Chroma planes: half width unless 4:4:4, half height only for 4:2:0.
   const U32 xShift = info.pixel_fmt == TH_PF_444 ? 0 : 1;
   const U32 yShift = info.pixel_fmt == TH_PF_420 ? 1 : 0;
   const th_img_plane& Y = c.frame[0];
   const th_img_plane& U = c.frame[1];
   const th_img_plane& V = c.frame[2];
   // The picture region, kept inside both the decoded planes and the bitmap.
   U32 x0 = info.pic_x, y0 = info.pic_y;
   U32 w = std::min<U32>(info.pic_width, target->width);
   U32 h = std::min<U32>(info.pic_height, target->height);
   // An offset outside the plane would make the unsigned subtractions below wrap to huge sizes.
   if (x0 >= U32(Y.width) || y0 >= U32(Y.height))
      return;
   w = std::min<U32>(w, U32(Y.width) - x0);
   h = std::min<U32>(h, U32(Y.height) - y0);
   for (U32 y = 0; y < h; y++)
   {
      // Widening the row to S64 keeps the product with the signed stride signed and free of
      // overflow.
      const U8* ly = Y.data + S64(y0 + y) * Y.stride;
      // The offset is added before the shift so that chroma stays aligned with luma: with pic_y 3
      // in 4:2:0, the first row uses chroma row 1.
      const U8* uy = U.data + S64((y0 + y) >> yShift) * U.stride;
      const U8* vy = V.data + S64((y0 + y) >> yShift) * V.stride;
      U8* out = target->getTexelAddress(0, y);
      for (U32 x = 0; x < w; x++)
      {
         const U32 sx = x0 + x;
         const S32 luma = t.luma[ly[sx]];
         const U8 u = uy[sx >> xShift];
         const U8 v = vy[sx >> xShift];
         // For Y 81, U 90, V 240: luma is 75, red 75 + 179 = 254, green 75 + 15 - 91 = -1 and blue
         // 75 - 77 = -2, both clamped to 0, which gives a clear red.
         out[0] = t.clamp[luma + t.redV[v]];
         out[1] = t.clamp[luma - t.greenU[u] - t.greenV[v]];
         out[2] = t.clamp[luma + t.blueU[u]];
         out += 3;
      }
   }
   mFramesConverted++;
}

// Only the pointers change hands, so the lock is held briefly. The worker next draws over the
// former shared frame, and a frame not fetched in time is simply lost.
void TheoraTexture::publishFrame()
{
   MutexLocker lock(mFrameMutex);
   std::swap(mBackFrame, mSharedFrame);
   mFrameFresh = true;
}

// Sends the newest published frame, if there is one since the last call. Writing it into the kept
// bitmap also lets the texture manager restore it after a display change.
void TheoraTexture::refreshTexture()
{
   if (!mTexture || !mTexture->getEntry())
      return;
   GBitmap* kept = mTexture->getBitmap();
   {
      MutexLocker lock(mFrameMutex);
      if (!mFrameFresh || !kept || !mSharedFrame)
         return;
      if (kept->width == mSharedFrame->width && kept->height == mSharedFrame->height &&
          kept->byteSize >= mSharedFrame->byteSize)
         std::memcpy(kept->pixels, mSharedFrame->pixels, mSharedFrame->byteSize);
      mFrameFresh = false;
   }
   // Done after the lock is released, so the worker can publish while the texture is being sent.
   mTexture->refresh();
}

// Decodes without a thread, texture or sound source and returns the number of frames converted, or
// -1 when the stream cannot be opened. maxPackets bounds the rounds, each giving at most one frame
// and one block of sound.
S32 TheoraTexture::decodeAll(Stream& stream, U32 maxPackets)
{
   TheoraTexture reader;
   reader.mFile = &stream;
   if (!reader.openStream(&stream))
   {
      // The stream belongs to the caller; with mFile null, the reader's destructor does not
      // dispose of it.
      reader.mFile = nullptr;
      return -1;
   }
   Codec& c = *reader.mCodec;
   const th_info& info = c.theoraInfo;
   GBitmap scratch(std::max(info.pic_width, info.frame_width), std::max(info.pic_height, info.frame_height), false,
                   GBitmap::RGB);
   if (reader.mHasSound && !c.startVorbis())
      reader.mHasSound = false;
   S32 frames = 0;
   // A last frame time 2 s back makes every decoded frame due at once.
   for (U32 i = 0; i < maxPackets; i++)
   {
      F64 frameTime = 0.0;
      bool video = reader.readyVideo(-2.0, frameTime);
      if (video)
      {
         reader.convertFrame(&scratch);
         frames++;
      }
      S16 samples[MaxSamples];
      bool sound = reader.mHasSound && reader.decodeSound(samples) > 0;
      // One track may outlast the other, so only a round giving neither ends the loop.
      if (!video && !sound)
         break;
   }
   reader.mFile = nullptr;
   reader.mStreamOpen = false;
   reader.mCodec->clearAll();
   return frames;
}
