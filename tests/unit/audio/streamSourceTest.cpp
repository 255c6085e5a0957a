// Stream sources through real OpenAL Soft (loopback device): the first fill,
// the end of a stream, a finished stream letting go of its source, the
// video player's mixed stream, and the kinds the factory makes.
#include "audioFixture.h"

#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"

#include <atomic>
#include <chrono>
#include <thread>

using audiotest::WavChunk;

namespace
{
   SoundSettings streamed(bool looping)
   {
      SoundSettings s;
      s.isStreaming = true;
      s.isLooping = looping;
      return s;
   }

   ALint sourceInt(S32 source, ALenum what)
   {
      ALint v = -1;
      gAL.alGetSourcei(ALuint(source), what, &v);
      return v;
   }
}

TEST_F(AudioFixture, StreamFactoryPicksTheKindByName)
{
   struct Case
   {
      const char* name;
      const char* kind;
   };
   const Case cases[] = {
      {"oggMixedStream", "mixed"}, {"OGGMIXEDSTREAM", "mixed"}, {"a.wav", "wav"}, {"A.WAV", "wav"},
      {"b.ogg", "ogg"},            {"x.Ogg", "ogg"},            {".ogg", "ogg"},  {"ogg", nullptr},
      {"c.mp3", nullptr},          {"", nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      AudioStreamSource* s = createStreamSource(c.name);
      const char* kind = dynamic_cast<OggMixedStreamSource*>(s) ? "mixed"
                         : dynamic_cast<WavStreamSource*>(s)    ? "wav"
                         : dynamic_cast<VorbisStreamSource*>(s) ? "ogg"
                                                                : nullptr;
      EXPECT_STREQ(kind, c.kind);
      delete s;
   }
   EXPECT_EQ(createStreamSource(nullptr), nullptr);
}

TEST_F(AudioFixture, ShortOggStreamFillsOneBufferAndEndsAtOnce)
{
   ASSERT_TRUE(startDriver());
   ASSERT_TRUE(audiotest::writeOgg("short.ogg", audiotest::sineSamples(440.0, 0.2, 22050, 1), 1, 22050));
   SoundSettings s = streamed(false);
   AUDIOHANDLE handle = alxCreateSource(&s, "short.ogg", nullptr, nullptr);
   ASSERT_NE(handle, 0u);
   EXPECT_EQ(handle & AUDIOHANDLE_STREAMING_BIT, AUDIOHANDLE_STREAMING_BIT);
   EXPECT_EQ(handle & (AUDIOHANDLE_LOOPING_BIT | AUDIOHANDLE_INACTIVE_BIT | AUDIOHANDLE_NOT_STARTED_BIT), 0u);
   auto* stream = dynamic_cast<VorbisStreamSource*>(alxFindStreamSource(handle));
   ASSERT_NE(stream, nullptr);
   EXPECT_TRUE(stream->mOpen);
   EXPECT_TRUE(stream->isAtEnd());
   EXPECT_EQ(stream->getEndCountdown(), 1);
   EXPECT_EQ(sourceInt(alxFindSource(handle), AL_BUFFERS_QUEUED), 1);
   EXPECT_NEAR(stream->GetTotalTime(), 0.2f, 0.01f);

   // Played to its end, it finishes once and is never started again.
   ASSERT_EQ(alxPlay(handle), handle);
   int finishedAt = -1;
   for (int i = 0; i < 40 && finishedAt < 0; i++)
   {
      playFor(25);
      alxLock();
      if (!stream->refill())
         finishedAt = i;
      alxUnlock();
   }
   ASSERT_GE(finishedAt, 0);
   EXPECT_TRUE(stream->mFinished);
   S32 source = alxFindSource(handle);
   ASSERT_GE(source, 0);
   playFor(60);
   alxLock();
   EXPECT_FALSE(stream->refill());
   alxUnlock();
   EXPECT_NE(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
   alxStop(handle);
   EXPECT_EQ(alxFindStreamSource(handle), nullptr);
}

TEST_F(AudioFixture, WavStreamWalksChunksAndEndsOnce)
{
   ASSERT_TRUE(startDriver());
   // 0.1 s at 22050 Hz is one buffer; an extra chunk sits before the data.
   std::vector<int16_t> samples = audiotest::sineSamples(440.0, 0.1, 22050, 1);
   testutil::writeFile("blip.wav", audiotest::wavOf(samples, 1, 22050, {WavChunk{"LIST", "info!"}}));
   SoundSettings s = streamed(false);
   AUDIOHANDLE handle = alxCreateSource(&s, "blip.wav", nullptr, nullptr);
   ASSERT_NE(handle, 0u);
   AudioStreamSource* stream = alxFindStreamSource(handle);
   ASSERT_NE(stream, nullptr);
   ASSERT_TRUE(stream->mOpen);
   const S32 source = alxFindSource(handle);
   EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 1);

   ASSERT_EQ(alxPlay(handle), handle);
   int falseAnswers = 0;
   bool finished = false;
   for (int i = 0; i < 40 && !finished; i++)
   {
      playFor(25);
      alxLock();
      if (!stream->refill())
         falseAnswers++;
      finished = stream->mFinished;
      alxUnlock();
   }
   EXPECT_TRUE(finished);
   EXPECT_EQ(falseAnswers, 1);
   EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 0);

   // The update reclaims the source: the finished stream lets go of it, and
   // a sound that takes the source next is never driven by the stream.
   updateSoundSources();
   EXPECT_EQ(alxFindSlot(handle), U32(Audio::MaxSources));
   EXPECT_EQ(stream->mSource, 0u);
   testutil::writeFile("long.wav", audiotest::wavOf(audiotest::sineSamples(440.0, 1.0, 22050, 1), 1, 22050));
   SoundSettings oneShot;
   AUDIOHANDLE other = alxCreateSource(&oneShot, "long.wav", nullptr, nullptr);
   ASSERT_NE(other, 0u);
   EXPECT_EQ(alxFindSource(other), source);
   ASSERT_EQ(alxPlay(other), other);
   for (int i = 0; i < 3; i++)
   {
      updateSoundSources();
      alxLock();
      EXPECT_FALSE(stream->refill());
      stream->pause();
      alxUnlock();
      EXPECT_TRUE(alxIsPlaying(other));
   }
   // WAV streams keep no clock.
   restest::ConsoleCapture capture;
   EXPECT_EQ(contest::call({"alxGetStreamPosition", std::to_string(handle)}), "-1");
   EXPECT_EQ(contest::call({"alxGetStreamDuration", std::to_string(handle)}), "-1");
   EXPECT_EQ(contest::call({"alxSeekToStreamPosition", std::to_string(handle), "0.5"}), "0");
   EXPECT_TRUE(capture.contains("GetElapsedTime not implemented in WaveStreams yet"));
   EXPECT_TRUE(capture.contains("GetTotalTime not implemented in WaveStreams yet"));
   EXPECT_TRUE(capture.contains("seekToTime not implemented in WaveStreams yet"));
   alxStop(handle);
   EXPECT_TRUE(alxIsPlaying(other));
}

TEST_F(AudioFixture, OggStreamSeeksAndReportsItsClock)
{
   ASSERT_TRUE(startDriver());
   ASSERT_TRUE(audiotest::writeOgg("long.ogg", audiotest::sineSamples(440.0, 4.0, 22050, 2), 2, 22050));
   SoundSettings s = streamed(false);
   AUDIOHANDLE handle = alxCreateSource(&s, "long.ogg", nullptr, nullptr);
   ASSERT_NE(handle, 0u);
   const std::string h = std::to_string(handle);
   EXPECT_NEAR(std::stof(contest::call({"alxGetStreamDuration", h})), 4.0f, 0.01f);
   // Only a playing or paused stream is sought.
   EXPECT_EQ(contest::call({"alxSeekToStreamPosition", h, "1"}), "0");
   ASSERT_EQ(alxPlay(handle), handle);
   EXPECT_EQ(contest::call({"alxSeekToStreamPosition", h, "1"}), "1");
   auto* stream = dynamic_cast<VorbisStreamSource*>(alxFindStreamSource(handle));
   ASSERT_NE(stream, nullptr);
   EXPECT_TRUE(alxIsPlaying(handle));
   // Paused streams stay paused after a seek.
   alxPause(handle);
   EXPECT_EQ(contest::call({"alxSeekToStreamPosition", h, "0.5"}), "1");
   EXPECT_TRUE(alxIsPaused(handle));
   alxUnpause(handle);
   EXPECT_GT(std::stof(contest::call({"alxGetStreamPosition", h})), 1.0f);
   // Past the end seeks to just before it: nothing is left but the tail.
   EXPECT_EQ(contest::call({"alxSeekToStreamPosition", h, "100"}), "1");
   EXPECT_TRUE(stream->isAtEnd());
   EXPECT_NEAR(stream->GetElapsedTime(), 4.0f, 0.01f);
   EXPECT_EQ(contest::call({"alxGetStreamPosition", "0"}), "-1");
   EXPECT_EQ(contest::call({"alxGetStreamPosition", "12345"}), "-1");
}

TEST_F(AudioFixture, MixedStreamHandsOutEachBufferOnceThenOnlyPlayedOnes)
{
   ASSERT_TRUE(startDriver());
   SoundSettings s = streamed(false);
   AUDIOHANDLE handle = alxCreateSource(&s, "oggMixedStream", nullptr, nullptr);
   ASSERT_NE(handle, 0u);
   auto* stream = dynamic_cast<OggMixedStreamSource*>(alxFindStreamSource(handle));
   ASSERT_NE(stream, nullptr);
   std::vector<U32> seen;
   for (int i = 0; i < 128; i++)
   {
      U32 b = alxGetStreamFreeBuffer(handle);
      ASSERT_NE(b, 0u);
      seen.push_back(b);
   }
   std::sort(seen.begin(), seen.end());
   EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
   // The 129th before anything has played.
   EXPECT_EQ(alxGetStreamFreeBuffer(handle), 0u);

   // Filling goes through the layer by handle; a foreign buffer is refused.
   std::vector<int16_t> pcm = audiotest::sineSamples(440.0, 0.05, 22050, 1);
   const S32 bytes = S32(pcm.size() * 2);
   EXPECT_TRUE(alxFillStreamBuffer(handle, seen[0], AL_FORMAT_MONO16, pcm.data(), bytes, 22050));
   EXPECT_FALSE(alxFillStreamBuffer(handle, 999999u, AL_FORMAT_MONO16, pcm.data(), bytes, 22050));
   ASSERT_EQ(alxPlay(handle), handle);
   EXPECT_GE(alxGetStreamPlayingBuffer(handle), 0);
   bool gotOneBack = false;
   for (int i = 0; i < 40 && !gotOneBack; i++)
   {
      playFor(25);
      gotOneBack = alxGetStreamFreeBuffer(handle) == seen[0];
   }
   EXPECT_TRUE(gotOneBack);

   // Once the sound is stopped the worker's calls find nothing.
   alxStop(handle);
   EXPECT_EQ(alxGetStreamFreeBuffer(handle), 0u);
   EXPECT_FALSE(alxFillStreamBuffer(handle, seen[1], AL_FORMAT_MONO16, pcm.data(), bytes, 22050));
   EXPECT_EQ(alxGetStreamPlayingBuffer(handle), -1);
}

TEST_F(AudioFixture, StreamsFailingToOpenStaySilent)
{
   ASSERT_TRUE(startDriver());
   testutil::writeFile("junk.ogg", "not an ogg at all");
   SoundSettings s = streamed(false);
   for (const char* name : {"junk.ogg", "missing.ogg", "missing.wav"})
   {
      SCOPED_TRACE(name);
      AUDIOHANDLE handle = alxCreateSource(&s, name, nullptr, nullptr);
      ASSERT_NE(handle, 0u);
      AudioStreamSource* stream = alxFindStreamSource(handle);
      ASSERT_NE(stream, nullptr);
      EXPECT_FALSE(stream->mOpen);
      alxPlay(handle);
      updateSoundSources();
      EXPECT_FALSE(alxIsPlaying(handle));
      alxStop(handle);
   }
   SoundSettings plain = streamed(false);
   EXPECT_EQ(alxCreateSource(&plain, "sound.mp3", nullptr, nullptr), 0u);
   EXPECT_EQ(alxFindSlot(1), U32(Audio::MaxSources));
}

TEST_F(AudioFixture, VideoWorkerFeedingByHandleSurvivesStopAndShutdown)
{
   ASSERT_TRUE(startDriver());
   std::vector<int16_t> pcm = audiotest::sineSamples(440.0, 0.02, 22050, 1);
   for (int round = 0; round < 2; round++)
   {
      SCOPED_TRACE(round);
      SoundSettings s = streamed(false);
      AUDIOHANDLE handle = alxCreateSource(&s, "oggMixedStream", nullptr, nullptr);
      ASSERT_NE(handle, 0u);
      ASSERT_EQ(alxPlay(handle), handle);
      std::atomic<bool> stop{false};
      std::atomic<int> fed{0};
      std::atomic<int> passes{0};
      std::thread worker([&] {
         while (!stop)
         {
            U32 buffer = alxGetStreamFreeBuffer(handle);
            if (buffer && alxFillStreamBuffer(handle, buffer, AL_FORMAT_MONO16, pcm.data(), S32(pcm.size() * 2), 22050))
               fed++;
            alxGetStreamPlayingBuffer(handle);
            passes++;
            std::this_thread::yield();
         }
      });
      // Waits until the worker has begun and ended `count` more passes.
      auto waitPasses = [&](int count) {
         const int until = passes + count + 1;
         while (passes < until)
            audiotest::sleepMs(1);
      };
      while (fed < 20)
      {
         updateSoundSources();
         playFor(2);
         audiotest::sleepMs(2);
      }
      // The sound goes away under the worker's feet: by stop, or by shutdown.
      if (round == 0)
         alxStop(handle);
      else
         contest::call({"OpenALShutdownDriver"});
      // A fill that had got its buffer just before may still count itself;
      // every pass after that finds nothing.
      waitPasses(1);
      int after = fed;
      waitPasses(50);
      EXPECT_EQ(fed.load(), after);
      stop = true;
      worker.join();
      EXPECT_EQ(alxGetStreamFreeBuffer(handle), 0u);
   }
}

TEST_F(AudioFixture, AStarvedStreamResumesWhileDataRemains)
{
   ASSERT_TRUE(startDriver());
   // 44.1 kHz stereo: the 16 queued buffers hold about 3 s.
   std::vector<int16_t> samples = audiotest::sineSamples(440.0, 5.0, 44100, 2);
   testutil::writeFile("music.wav", audiotest::wavOf(samples, 2, 44100));
   ASSERT_TRUE(audiotest::writeOgg("music.ogg", samples, 2, 44100));
   for (const char* name : {"music.wav", "music.ogg"})
   {
      SCOPED_TRACE(name);
      SoundSettings s = streamed(false);
      AUDIOHANDLE handle = alxCreateSource(&s, name, nullptr, nullptr);
      ASSERT_NE(handle, 0u);
      ASSERT_EQ(alxPlay(handle), handle);
      const S32 source = alxFindSource(handle);
      // A hitch: no update for longer than the queue lasts.
      for (int i = 0; i < 100 && sourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; i++)
         playFor(50);
      ASSERT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
      // The next update refills the queue and starts the source again.
      updateSoundSources();
      EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
      EXPECT_GT(sourceInt(source, AL_BUFFERS_QUEUED), 0);
      EXPECT_EQ(alxFindSource(handle), source);
      alxStop(handle);
   }
}

TEST_F(AudioFixture, OggStreamWithMoreThanTwoChannelsPlaysItsFirstTwo)
{
   ASSERT_TRUE(startDriver());
   // Six channels; the first two carry the tone. The one buffer holds
   // exactly the file's frames, four bytes each (nothing read past the
   // file's end).
   const int kCh = 6;
   std::vector<int16_t> tone = audiotest::sineSamples(300.0, 0.25, 22050, 1);
   std::vector<int16_t> samples;
   for (int16_t v : tone)
      for (int c = 0; c < kCh; c++)
         samples.push_back(c < 2 ? v : int16_t(0));
   ASSERT_TRUE(audiotest::writeOgg("six.ogg", samples, kCh, 22050));
   SoundSettings s = streamed(false);
   AUDIOHANDLE handle = alxCreateSource(&s, "six.ogg", nullptr, nullptr);
   ASSERT_NE(handle, 0u);
   auto* stream = dynamic_cast<VorbisStreamSource*>(alxFindStreamSource(handle));
   ASSERT_NE(stream, nullptr);
   ASSERT_TRUE(stream->mOpen);
   EXPECT_NEAR(stream->GetTotalTime(), 0.25f, 0.01f);
   const S32 source = alxFindSource(handle);
   ASSERT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 1);
   ASSERT_EQ(alxPlay(handle), handle);
   // Once played, the buffer comes off the queue: two channels, four bytes
   // a frame.
   for (int i = 0; i < 200 && sourceInt(source, AL_SOURCE_STATE) == AL_PLAYING; i++)
      playFor(10);
   alxLock();
   ALuint buffer = 0;
   ASSERT_EQ(sourceInt(source, AL_BUFFERS_PROCESSED), 1);
   gAL.alSourceUnqueueBuffers(ALuint(source), 1, &buffer);
   ALint channels = 0, size = 0;
   gAL.alGetBufferi(buffer, AL_CHANNELS, &channels);
   gAL.alGetBufferi(buffer, AL_SIZE, &size);
   alxUnlock();
   EXPECT_EQ(channels, 2);
   EXPECT_EQ(size, ALint(tone.size() * 4));
   alxStop(handle);
}
