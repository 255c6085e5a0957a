// The sound layer through real OpenAL Soft (loopback device): handles,
// thresholds, culling and restarts, channel volumes, parameters by
// enumerator and the audio script functions.
#include "audioFixture.h"

#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"
#include "math/mMatrix.h"
#include "platform/platform.h"

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
   // Fields not set here keep the defaults of SoundSettings. The type is the channel number whose
   // volume scales the sound.
   SoundSettings settingsOf(F32 volume, bool looping, S32 type = 0)
   {
      SoundSettings s;
      s.volume = volume;
      s.isLooping = looping;
      s.type = type;
      return s;
   }

   // Reads the gain from the OpenAL source itself, not from the layer's record. It starts at -1,
   // which no source can have, so a query that writes nothing cannot pass for a real gain.
   F32 sourceGain(AUDIOHANDLE h)
   {
      ALfloat gain = -1.0f;
      gAL.alGetSourcef(ALuint(alxFindSource(h)), AL_GAIN, &gain);
      return gain;
   }

   class SoundLayer : public AudioFixture
   {
   protected:
      void SetUp() override
      {
         AudioFixture::SetUp();
         // A failed assertion here keeps the test body from running, so the tests can count on a
         // working driver.
         ASSERT_TRUE(startDriver());
         // At 22050 Hz the loop is 11025 samples (0.5 s) and the blip 2205 samples (0.1 s). Tests
         // that wait for the blip to end rely on that length.
         testutil::writeFile("loop.wav", audiotest::wavOf(audiotest::sineSamples(440.0, 0.5, 22050, 1), 1, 22050));
         testutil::writeFile("blip.wav", audiotest::wavOf(audiotest::sineSamples(880.0, 0.1, 22050, 1), 1, 22050));
      }
   };
}

TEST_F(SoundLayer, HandlesCountOnAndWrap)
{
   SoundSettings oneShot = settingsOf(1.0f, false);
   // The counter is advanced before use: 0x0ffffffe gives 0x0fffffff, and the next step wraps to 1
   // and skips 0, because 0 means no sound.
   alxSetHandleCounter(0x0ffffffe);
   AUDIOHANDLE last = alxCreateSource(&oneShot, "blip.wav", nullptr, nullptr);
   AUDIOHANDLE wrapped = alxCreateSource(&oneShot, "blip.wav", nullptr, nullptr);
   EXPECT_EQ(last, 0x0fffffffu);
   EXPECT_EQ(wrapped, 1u);

   // Created sounds are silent until played.
   EXPECT_FALSE(alxIsPlaying(last));
   EXPECT_FALSE(alxIsPlaying(wrapped));
   EXPECT_EQ(alxPlay(wrapped), wrapped);
   EXPECT_TRUE(alxIsPlaying(wrapped));

   SoundSettings looping = settingsOf(1.0f, true);
   AUDIOHANDLE loop = alxCreateSource(&looping, "loop.wav", nullptr, nullptr);
   // Loops and streams draw from the same counter as one-shots, hence 2 here and 3 below; the kind
   // of sound is marked in the high bits.
   EXPECT_EQ(loop, AUDIOHANDLE_LOOPING_BIT | 2u);
   SoundSettings loopStream = settingsOf(1.0f, true);
   loopStream.isStreaming = true;
   testutil::writeFile("stream.wav", testutil::readFile("loop.wav"));
   AUDIOHANDLE stream = alxCreateSource(&loopStream, "stream.wav", nullptr, nullptr);
   // A stream that loops carries the streaming bit alone, without the looping bit.
   EXPECT_EQ(stream, AUDIOHANDLE_STREAMING_BIT | 3u);

   // Handle 0 names nothing.
   EXPECT_EQ(alxPlay(0u), 0u);
   EXPECT_FALSE(alxIsPlaying(0u));
   alxStop(0u);
   EXPECT_EQ(contest::call({"alxIsPlaying", "0"}), "0");
   // Bits 29 and 28 never take part in comparisons.
   EXPECT_EQ(alxFindSlot(wrapped | AUDIOHANDLE_INACTIVE_BIT), alxFindSlot(wrapped));
}

TEST_F(SoundLayer, QuietOneShotsAreRefusedAndCreatedSoundsAreReclaimed)
{
   struct Case
   {
      F32 volume;
      F32 channel;
      bool created;
   };
   // The outcome follows volume times channel volume. 0.05 and 0.5 * 0.1 = 0.05 are refused, while
   // 0.06 and 0.5 * 0.2 = 0.1 are accepted. A silent channel refuses even a full-volume sound.
   const Case cases[] = {{0.05f, 1.0f, false}, {0.06f, 1.0f, true}, {1.0f, 0.0f, false}, {0.5f, 0.1f, false},
                         {0.5f, 0.2f, true}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.volume);
      // The channel volume has to be set first, since a one-shot is judged when it is created, not
      // when it is played.
      alxSetChannelVolume(4, c.channel);
      SoundSettings s = settingsOf(c.volume, false, 4);
      AUDIOHANDLE h = alxCreateSource(&s, "blip.wav", nullptr, nullptr);
      EXPECT_EQ(h != 0, c.created);
      // For a refused case this is a stop of handle 0, which does nothing. For a created one it
      // gives the source back before the next case.
      alxStop(h);
   }
   // Channels outside 0..31 are refused.
   SoundSettings bad = settingsOf(1.0f, false, 32);
   EXPECT_EQ(alxCreateSource(&bad, "blip.wav", nullptr, nullptr), 0u);

   // A sound created and not played loses its source at the next update; a
   // looping record stays but cannot be played until it is stopped.
   SoundSettings oneShot = settingsOf(1.0f, false);
   SoundSettings looping = settingsOf(1.0f, true);
   AUDIOHANDLE a = alxCreateSource(&oneShot, "blip.wav", nullptr, nullptr);
   AUDIOHANDLE b = alxCreateSource(&looping, "loop.wav", nullptr, nullptr);
   updateSoundSources();
   // alxFindSlot answers MaxSources when no slot holds the handle.
   EXPECT_EQ(alxFindSlot(a), U32(Audio::MaxSources));
   EXPECT_EQ(alxPlay(a), 0u);
   EXPECT_EQ(alxFindSlot(b), U32(Audio::MaxSources));
   EXPECT_EQ(alxPlay(b), 0u);
   // The looping record outlives its source, so it has to be stopped explicitly to go away.
   alxStop(b);
}

TEST_F(SoundLayer, LouderOneShotCullsTheQuietestLoopWhichComesBackLater)
{
   std::vector<AUDIOHANDLE> loops;
   // Sixteen loops take every source. Their volumes rise from 0.30 to 0.45, so loop 0 is the
   // quietest and the one to be culled. It alone is 3D, which gives it a position and distances to
   // keep while it has no source.
   for (int i = 0; i < 16; i++)
   {
      SoundSettings s = settingsOf(0.3f + 0.01f * F32(i), true);
      MatrixF at;
      if (i == 0)
      {
         s.is3D = true;
         s.referenceDistance = 100.0f;
         s.maxDistance = 200.0f;
         // About 3.7 units from the origin, far inside the reference distance of 100, so its
         // volume of 0.30 and not its distance makes it the quietest.
         at.setPosition(Point3F(1.0f, 2.0f, 3.0f));
      }
      AUDIOHANDLE h = alxCreateSource(&s, "loop.wav", i == 0 ? &at : nullptr, nullptr);
      ASSERT_NE(h, 0u);
      ASSERT_EQ(alxPlay(h), h);
      loops.push_back(h);
   }
   SoundSettings loud = settingsOf(1.0f, false);
   // Taken before the cull, and restartedBy after the restart, so the measured span can only be
   // longer than the real one and the check for 500 ms cannot fail through timing.
   const U32 beforeCull = Platform::getRealMilliseconds();
   AUDIOHANDLE shot = alxCreateSource(&loud, "blip.wav", nullptr, nullptr);
   ASSERT_NE(shot, 0u);
   ASSERT_EQ(alxPlay(shot), shot);
   EXPECT_FALSE(alxIsPlaying(loops[0]));
   for (int i = 1; i < 16; i++)
      EXPECT_TRUE(alxIsPlaying(loops[i])) << i;

   // The culled 3D loop answers what it keeps; what scripts set on it is
   // kept for its restart.
   const std::string h0 = std::to_string(loops[0]);
   // Each component is printed seven characters wide with three decimals and a space between them,
   // which is where the leading blanks come from.
   EXPECT_EQ(contest::call({"alxGetSource3f", h0, "AL_POSITION"}), "  1.000   2.000   3.000");
   contest::call({"alxSourcef", h0, "AL_MAX_DISTANCE", "150"});
   // A velocity is a vector, so this single-value call has nothing valid to set. The pitch checked
   // after the restart must still be 1.
   contest::call({"alxSourcef", h0, "AL_VELOCITY", "3"});
   EXPECT_EQ(contest::call({"alxGetSourcef", h0, "AL_MAX_DISTANCE"}), "150");
   EXPECT_EQ(contest::call({"alxGetSourcei", h0, "AL_LOOPING"}), "1");

   // The one-shot ends and its source is free; the loop comes back on it,
   // but not before its 500 ms cool-down has passed.
   playFor(200);
   updateSoundSources();
   EXPECT_EQ(alxFindSlot(shot), U32(Audio::MaxSources));
   // The cool-down runs on the real clock and not on mixed sound, so the test has to sleep. The
   // loop stops at the first restart and gives up after about 20 s.
   for (int i = 0; i < 2000 && !alxIsPlaying(loops[0]); i++)
   {
      audiotest::sleepMs(10);
      updateSoundSources();
   }
   const U32 restartedBy = Platform::getRealMilliseconds();
   ASSERT_TRUE(alxIsPlaying(loops[0]));
   EXPECT_GE(restartedBy - beforeCull, 500u);
   ALfloat maxDistance = 0.0f, pitch = 0.0f;
   ALfloat position[3] = {};
   // Asked of OpenAL directly, since the question is whether the kept values reached the new
   // source: 150 as the script set it, not the original 200, and the position from creation.
   gAL.alGetSourcef(ALuint(alxFindSource(loops[0])), AL_MAX_DISTANCE, &maxDistance);
   gAL.alGetSourcef(ALuint(alxFindSource(loops[0])), AL_PITCH, &pitch);
   gAL.alGetSourcefv(ALuint(alxFindSource(loops[0])), AL_POSITION, position);
   EXPECT_EQ(maxDistance, 150.0f);
   EXPECT_EQ(pitch, 1.0f);
   EXPECT_EQ(position[1], 2.0f);
}

TEST_F(SoundLayer, EqualScoreExtraLoopWaitsForASource)
{
   std::vector<AUDIOHANDLE> loops;
   SoundSettings s = settingsOf(0.5f, true);
   // The seventeenth loop finds every source taken by loops of equal score. It still gets a handle
   // and alxPlay still returns it, but it stays silent, because an equal score is not enough to
   // cull.
   for (int i = 0; i < 17; i++)
   {
      AUDIOHANDLE h = alxCreateSource(&s, "loop.wav", nullptr, nullptr);
      ASSERT_NE(h, 0u);
      EXPECT_EQ(h & AUDIOHANDLE_LOOPING_BIT, AUDIOHANDLE_LOOPING_BIT);
      EXPECT_EQ(alxPlay(h), h);
      loops.push_back(h);
   }
   EXPECT_FALSE(alxIsPlaying(loops[16]));
   updateSoundSources();
   EXPECT_FALSE(alxIsPlaying(loops[16]));
   // A quieter one-shot cannot take a source either.
   SoundSettings quiet = settingsOf(0.4f, false);
   // A one-shot that gets no source is refused with 0, whereas a loop in the same place is kept
   // and waits.
   EXPECT_EQ(alxCreateSource(&quiet, "blip.wav", nullptr, nullptr), 0u);

   alxStop(loops[3]);
   // The waiting loop takes the freed source at the first update, without the wait that a culled
   // loop goes through.
   updateSoundSources();
   EXPECT_TRUE(alxIsPlaying(loops[16]));

   // Shutting down with records alive frees them; a new start is clean.
   contest::call({"OpenALShutdownDriver"});
   EXPECT_FALSE(alxIsPlaying(loops[16]));
   ASSERT_TRUE(startDriver());
   // Handles from before the shutdown name nothing after the restart, and the first new sound gets
   // slot 0, so no old record still holds a slot.
   EXPECT_EQ(alxFindSlot(loops[16]), U32(Audio::MaxSources));
   EXPECT_EQ(alxPlay(loops[16]), 0u);
   SoundSettings again = settingsOf(1.0f, false);
   AUDIOHANDLE h = alxCreateSource(&again, "blip.wav", nullptr, nullptr);
   ASSERT_NE(h, 0u);
   EXPECT_EQ(alxFindSlot(h), 0u);
   EXPECT_EQ(alxPlay(h), h);
   EXPECT_TRUE(alxIsPlaying(h));
}

TEST_F(SoundLayer, ChannelVolumesAndGains)
{
   SoundSettings s = settingsOf(1.0f, true, 3);
   AUDIOHANDLE h = alxCreateSource(&s, "loop.wav", nullptr, nullptr);
   ASSERT_EQ(alxPlay(h), h);
   EXPECT_EQ(sourceGain(h), 1.0f);
   EXPECT_EQ(contest::call({"alxSetChannelVolume", "3", "0.5"}), "1");
   // The channel volume is linear and goes through the gain curve, so 0.5 reaches the source as
   // 0.123. It also applies at once to a sound that is already playing.
   EXPECT_FLOAT_EQ(sourceGain(h), 0.123f);
   EXPECT_EQ(contest::call({"alxGetChannelVolume", "3"}), "0.5");
   // A volume above 1 is accepted and clamped to 1, unlike a channel number out of range, which is
   // refused below.
   EXPECT_EQ(contest::call({"alxSetChannelVolume", "3", "7"}), "1");
   EXPECT_EQ(contest::call({"alxGetChannelVolume", "3"}), "1");

   const std::string hs = std::to_string(h);
   // AL_GAIN takes the raw gain and AL_GAIN_LINEAR its place on the curve, so 0.123 written
   // through one reads as 0.5 through the other.
   contest::call({"alxSourcef", hs, "AL_GAIN", "0.123"});
   EXPECT_EQ(contest::call({"alxGetSourcef", hs, "AL_GAIN_LINEAR"}), "0.5");
   contest::call({"alxSourcef", hs, "al_gain_linear", "1"});
   EXPECT_EQ(sourceGain(h), 1.0f);
   contest::call({"alxSourcef", hs, "Al_Pitch", "1.5"});
   EXPECT_EQ(contest::call({"alxGetSourcef", hs, "AL_PITCH"}), "1.5");

   restest::ConsoleCapture capture;
   EXPECT_EQ(contest::call({"alxSetChannelVolume", "32", "1"}), "0");
   EXPECT_TRUE(capture.contains("alxSetChannelVolume: channel '32' out of range [0, 32]")) << capture.all();
   EXPECT_EQ(contest::call({"alxGetChannelVolume", "-1"}), "0");
   EXPECT_TRUE(capture.contains("alxGetChannelVolume: invalid channel '-1'"));
}

TEST_F(SoundLayer, GainCurveAndItsInverse)
{
   struct Case
   {
      F32 linear;
      F32 gain;
   };
   // Inputs outside 0 to 1 clamp to the ends. Just below the top, 0.999 still gives 0.99, and 1
   // gives full gain.
   const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.123f}, {0.999f, 0.99f},
                         {1.0f, 1.0f},  {3.0f, 1.0f}, {0.25f, 0.053f}};
   for (const Case& c : cases)
      EXPECT_FLOAT_EQ(linearToGain(c.linear), c.gain) << c.linear;
   EXPECT_EQ(gainToLinear(0.123f), 0.5f);
   EXPECT_EQ(gainToLinear(0.0f), 0.0f);
   EXPECT_EQ(gainToLinear(2.0f), 1.0f);
   for (int i = 1; i < 128; i++)
   {
      F32 linear = F32(i) / 128.0f;
      F32 back = gainToLinear(linearToGain(linear));
      // The round trip may be off by 1/64, two steps of 1/128, so the inverse is held to be close
      // but not exact. The ends are checked exactly above.
      EXPECT_NEAR(back, linear, 1.0f / 64.0f) << i;
   }
}

TEST_F(SoundLayer, ScriptFunctionsAndEnumeratorNames)
{
   restest::ConsoleCapture capture;
   contest::call({"eval", "datablock AudioDescription(ScriptDesc) { volume = 1; is3D = true;"
                          " referenceDistance = 10; maxDistance = 50; };"
                          "datablock AudioProfile(ScriptProfile) { filename = \"loop.wav\";"
                          " description = ScriptDesc; };"});
   EXPECT_NE(contest::call({"alGetString", "al_vendor"}), "");
   // AL_GAIN is a real enumerator but does not name a string, so it is refused like an unknown
   // name.
   EXPECT_EQ(contest::call({"alGetString", "AL_GAIN"}), "");
   EXPECT_TRUE(capture.contains("alGetString: invalid enum name 'AL_GAIN'"));

   std::string h = contest::call({"alxCreateSource", "ScriptProfile", "1", "2", "3"});
   ASSERT_NE(h, "0");
   EXPECT_EQ(contest::call({"alxGetSource3f", h, "AL_POSITION"}), "  1.000   2.000   3.000");
   EXPECT_EQ(contest::call({"alxPlay", h}), h);
   EXPECT_EQ(contest::call({"alxIsPlaying", h, "ignored"}), "1");
   // Vectors may come as one string of three numbers or as three separate arguments; both forms
   // are tried here and again for the listener.
   contest::call({"alxSource3f", h, "AL_POSITION", "4 5 6"});
   EXPECT_EQ(contest::call({"alxGetSource3f", h, "al_position"}), "  4.000   5.000   6.000");
   contest::call({"alxSource3f", h, "AL_POSITION", "7", "8", "9"});
   EXPECT_EQ(contest::call({"alxGetSource3f", h, "AL_POSITION"}), "  7.000   8.000   9.000");
   contest::call({"alxSourcei", h, "AL_CONE_INNER_ANGLE", "90"});
   EXPECT_EQ(contest::call({"alxGetSourcei", h, "AL_CONE_INNER_ANGLE"}), "90");
   // Pausing one and resuming all, then pausing all and resuming one, shows that the single and
   // the global calls act on the same state.
   contest::call({"alxPause", h});
   EXPECT_EQ(contest::call({"alxIsPaused", h}), "1");
   contest::call({"alxUnpauseAll"});
   EXPECT_EQ(contest::call({"alxIsPlaying", h}), "1");
   contest::call({"alxPauseAll"});
   EXPECT_EQ(contest::call({"alxIsPaused", h}), "1");
   contest::call({"alxUnpause", h});
   EXPECT_EQ(contest::call({"alxIsPlaying", h}), "1");

   capture.clear();
   struct Refusal
   {
      std::vector<std::string> call;
      const char* message;
      const char* result;
   };
   // Each row holds a call, the text it must log and what it must return. Refused setters return
   // an empty string, while refused getters return zero in the shape of their result, "0" or "0 0
   // 0".
   const Refusal refusals[] = {
      {{"alxSourcef", h, "AL_POSITION", "1"}, "cAudio_alxSourcef: invalid enum name 'AL_POSITION'", ""},
      {{"alxSource3f", h, "AL_PITCH", "1 2 3"}, "cAudio_alxSource3f: invalid enum name 'AL_PITCH'", ""},
      {{"alxSource3f", h, "AL_POSITION", "1", "2"}, "cAudio_alxSource3f: wrong number of args", ""},
      {{"alxSourcei", h, "AL_GAIN", "1"}, "cAudio_alxSourcei: invalid enum name 'AL_GAIN'", ""},
      {{"alxGetSourcef", h, "AL_LOOPING"}, "cAudio_alxGetSourcef: invalid enum name 'AL_LOOPING'", "0"},
      {{"alxGetSource3f", h, "AL_GAIN"}, "cAudio_alxGetSource3f: invalid enum name 'AL_GAIN'", "0 0 0"},
      {{"alxGetSourcei", h, "AL_PITCH"}, "cAudio_alxGetSourcei: invalid enum name 'AL_PITCH'", "0"},
      {{"alxListenerf", "AL_PITCH", "1"}, "alxListenerf: invalid enum name 'AL_PITCH'", ""},
      {{"alListener3f", "AL_ORIENTATION", "1 2 3"}, "alListener3f: invalid enum name 'AL_ORIENTATION'", ""},
      {{"alListener3f", "AL_POSITION", "1", "2"}, "alListener3f: wrong number of arguments", ""},
      {{"alxGetListenerf", "AL_PITCH"}, "alxGetListenerf: invalid enum name 'AL_PITCH'", "0"},
      {{"alGetListener3f", "AL_DIRECTION"}, "alGetListener3f: invalid enum name 'AL_DIRECTION'", "0 0 0"},
      {{"alGetListeneri", "AL_GAIN"}, "alGetListeneri: invalid enum name 'AL_GAIN'", "0"},
      {{"alxPlay", "0"}, "Unable to locate audio profile '0'", "0"},
      {{"alxCreateSource", "NoSuchThing"}, "Unable to locate audio profile/description 'NoSuchThing'", "0"},
   };
   for (const Refusal& r : refusals)
   {
      SCOPED_TRACE(r.message);
      // Cleared for each row, so that a message left by an earlier call cannot satisfy this one.
      capture.clear();
      EXPECT_EQ(contest::call(r.call), r.result);
      EXPECT_TRUE(capture.contains(r.message)) << capture.all();
   }

   contest::call({"alListener3f", "AL_POSITION", "1 2 3"});
   EXPECT_EQ(contest::call({"alGetListener3f", "AL_POSITION"}), "  1.000   2.000   3.000");
   contest::call({"alListener3f", "AL_POSITION", "4", "5", "6"});
   EXPECT_EQ(contest::call({"alGetListener3f", "al_position"}), "  4.000   5.000   6.000");
   contest::call({"alxListenerf", "AL_GAIN_LINEAR", "0.5"});
   EXPECT_EQ(contest::call({"alxGetListenerf", "AL_GAIN"}), "0.123");
   EXPECT_EQ(contest::call({"alxGetListenerf", "AL_GAIN_LINEAR"}), "0.5");

   // alxPlay of a profile places even a plain call at the origin.
   std::string played = contest::call({"alxPlay", "ScriptProfile", "1 1 1"});
   ASSERT_NE(played, "0");
   EXPECT_EQ(contest::call({"alxGetSource3f", played, "AL_POSITION"}), "  1.000   1.000   1.000");
   // Must reach both the sound just played from the profile and the older one in h.
   contest::call({"alxStopAll"});
   EXPECT_EQ(contest::call({"alxIsPlaying", played}), "0");
   EXPECT_EQ(contest::call({"alxIsPlaying", h}), "0");
   EXPECT_EQ(contest::call({"OpenALRegisterExtensions"}), "");
}

TEST_F(SoundLayer, UnstartedStreamIsCulledAndLetsGoOfItsSource)
{
   SoundSettings quietStream = settingsOf(0.2f, false);
   quietStream.isStreaming = true;
   testutil::writeFile("stream.wav", testutil::readFile("loop.wav"));
   AUDIOHANDLE stream = alxCreateSource(&quietStream, "stream.wav", nullptr, nullptr);
   ASSERT_NE(stream, 0u);
   // Noted before the cull, since the stream's record no longer tells which source it had.
   const S32 streamSource = alxFindSource(stream);
   SoundSettings loop = settingsOf(0.5f, true);
   // Fifteen loops and the stream fill all sixteen sources. At 0.2 against 0.5 the stream is the
   // quietest, so the loud shot should take its source.
   for (int i = 0; i < 15; i++)
      ASSERT_NE(alxPlay(alxCreateSource(&loop, "loop.wav", nullptr, nullptr)), 0u);
   // A playing stream is never culled; one not yet started is.
   SoundSettings loud = settingsOf(1.0f, false);
   AUDIOHANDLE shot = alxCreateSource(&loud, "blip.wav", nullptr, nullptr);
   ASSERT_NE(shot, 0u);
   EXPECT_EQ(alxFindSource(shot), streamSource);
   EXPECT_EQ(alxPlay(stream), 0u);
   AudioStreamSource* s = alxFindStreamSource(stream);
   ASSERT_NE(s, nullptr);
   // The record survives the cull with its source set to 0. Had it kept the old name, it would be
   // pointing at a source that now belongs to the shot.
   EXPECT_EQ(s->mSource, 0u);
   ASSERT_EQ(alxPlay(shot), shot);
   updateSoundSources();
   EXPECT_TRUE(alxIsPlaying(shot));
   // Stopping the culled stream removes its record but must leave the shot alone, which is playing
   // on the source the stream once held.
   alxStop(stream);
   EXPECT_EQ(alxFindStreamSource(stream), nullptr);
   EXPECT_TRUE(alxIsPlaying(shot));

   // Unpausing everything also starts sounds created and not played.
   AUDIOHANDLE created = alxCreateSource(&loud, "blip.wav", nullptr, nullptr);
   ASSERT_NE(created, 0u);
   EXPECT_FALSE(alxIsPlaying(created));
   alxUnpauseAll();
   EXPECT_TRUE(alxIsPlaying(created));
}

TEST_F(SoundLayer, ValuesThatAreNotNumbersAreRefused)
{
   // A fade written the usual way: the gain is the elapsed time over the
   // duration, so a duration of 0 gives 0/0 at its first step. Channel and
   // listener volumes are faded the same way.
   restest::ConsoleCapture capture;
   // fadeStep with elapsed 0 and duration 0 computes 1 - 0/0, which is not a number, and passes it
   // to every setter in turn. The profile plays on channel 2, the channel the script fades, so a
   // bad channel volume would reach this sound too.
   contest::call({"eval",
                  "datablock AudioDescription(FadeDesc) { volume = 1; isLooping = true; type = 2; };"
                  "datablock AudioProfile(FadeProfile) { filename = \"loop.wav\"; description = FadeDesc; };"
                  "function fadeStep(%h, %elapsed, %duration)"
                  "{"
                  "   %v = 1 - %elapsed / %duration;"
                  "   alxSourcef(%h, \"AL_GAIN_LINEAR\", %v);"
                  "   alxSourcef(%h, \"AL_GAIN\", %v);"
                  "   alxSourcef(%h, \"AL_PITCH\", %v);"
                  "   alxSetChannelVolume(2, %v);"
                  "   alxListenerf(\"AL_GAIN_LINEAR\", %v);"
                  "   alxSource3f(%h, \"AL_POSITION\", %v, 0, 0);"
                  "   return %v;"
                  "}"
                  "$FadeHandle = alxPlay(FadeProfile);"
                  "$FadeValue = fadeStep($FadeHandle, 0, 0);"});
   const std::string h = contest::call({"eval", "return $FadeHandle;"});
   ASSERT_NE(h, "0");
   const std::string value = contest::call({"eval", "return $FadeValue;"});
   // Makes sure the script really produced such a value; if the division gave a finite number, the
   // checks below would prove nothing.
   ASSERT_FALSE(std::isfinite(std::atof(value.c_str()))) << value;
   // The texts stop at the opening quote, because how such a value is printed can differ between
   // platforms.
   for (const char* message : {"cAudio_alxSourcef: invalid value '", "alxSetChannelVolume: invalid volume '",
                               "alxListenerf: invalid value '", "cAudio_alxSource3f: invalid value '"})
      EXPECT_TRUE(capture.contains(message)) << message << "\n" << capture.all();

   // Nothing changed, and the sound goes on.
   AUDIOHANDLE handle = AUDIOHANDLE(std::stoul(h));
   EXPECT_EQ(contest::call({"alxGetSourcef", h, "AL_GAIN_LINEAR"}), "1");
   EXPECT_EQ(contest::call({"alxGetSourcef", h, "AL_PITCH"}), "1");
   EXPECT_EQ(contest::call({"alxGetChannelVolume", "2"}), "1");
   EXPECT_EQ(contest::call({"alxGetListenerf", "AL_GAIN_LINEAR"}), "1");
   EXPECT_EQ(sourceGain(handle), 1.0f);
   EXPECT_TRUE(alxIsPlaying(handle));

   // Infinities are refused alike; finite values are clamped as before.
   struct Case
   {
      const char* value;
      const char* channelResult;
      const char* channelVolume;
   };
   // Infinities and nan return 0 and leave the volume at 1, while 7 and -3 are accepted and
   // clamped to 1 and 0.
   const Case cases[] = {{"inf", "0", "1"}, {"-inf", "0", "1"}, {"nan", "0", "1"}, {"7", "1", "1"}, {"-3", "1", "0"}};
   for (const Case& c : cases)
   {
      EXPECT_EQ(contest::call({"alxSetChannelVolume", "2", c.value}), c.channelResult) << c.value;
      EXPECT_EQ(contest::call({"alxGetChannelVolume", "2"}), c.channelVolume) << c.value;
      // Puts the volume back to 1, so that each case starts from a known value; after -3 it would
      // otherwise be 0.
      contest::call({"alxSetChannelVolume", "2", "1"});
   }
   contest::call({"alxSourcef", h, "AL_GAIN_LINEAR", "inf"});
   EXPECT_EQ(contest::call({"alxGetSourcef", h, "AL_GAIN_LINEAR"}), "1");
   // Shows that no such message is there yet, so the one found below must come from the seek.
   EXPECT_FALSE(capture.contains("alxSeekToStreamPosition"));
   EXPECT_EQ(contest::call({"alxSeekToStreamPosition", h, "nan"}), "0");
   EXPECT_TRUE(capture.contains("alxSeekToStreamPosition: invalid time 'nan'"));

   // The layer itself refuses them too, and the gain curve reads them as
   // silence.
   EXPECT_FALSE(alxSetChannelVolume(2, NAN));
   alxSourcef(handle, AL_GAIN_LINEAR, NAN);
   EXPECT_EQ(sourceGain(handle), 1.0f);
   EXPECT_EQ(linearToGain(NAN), 0.0f);
   EXPECT_EQ(gainToLinear(NAN), 0.0f);
}

TEST_F(SoundLayer, DescriptionsRefuseValuesThatAreNotNumbers)
{
   restest::ConsoleCapture capture;
   // 0/0 gives nan and 1/0 and -1/0 the two infinities, so the fields between them meet each kind
   // of value. Each must keep its default, as checked below.
   contest::call({"eval", "$Zero = 0;"
                          "datablock AudioDescription(BadDesc) { volume = $Zero / $Zero; is3D = true;"
                          " referenceDistance = 1 / $Zero; maxDistance = -1 / $Zero; coneOutsideVolume = $Zero / $Zero;"
                          " environmentLevel = $Zero / $Zero; coneVector = ($Zero / $Zero) SPC 0 SPC 1; };"
                          "datablock AudioProfile(BadProfile) { filename = \"blip.wav\"; description = BadDesc; };"});
   AudioDescription* desc = dynamic_cast<AudioDescription*>(Sim::findObject("BadDesc"));
   ASSERT_NE(desc, nullptr);
   const SoundSettings& s = *desc->getSettings();
   EXPECT_EQ(s.volume, 1.0f);
   EXPECT_EQ(s.referenceDistance, 1.0f);
   EXPECT_EQ(s.maxDistance, 100.0f);
   EXPECT_EQ(s.coneOutsideVolume, 1.0f);
   EXPECT_EQ(s.environmentLevel, 0.0f);
   // Only x was not a number in the script's vector, while its y and z equal the default, so the x
   // of 0 is the telling part.
   EXPECT_EQ(s.coneVector, Point3F(0.0f, 0.0f, 1.0f));
   // Each field refuses the text as it is set (a field's name as the
   // script wrote it first, whose case scripts do not keep).
   std::string all = capture.all();
   // The cast matters because tolower is undefined for negative values, which a plain char can
   // hold.
   for (char& c : all)
      c = char(std::tolower(static_cast<unsigned char>(c)));
   for (const char* field :
        {"volume", "referencedistance", "maxdistance", "coneoutsidevolume", "environmentlevel", "conevector"})
      EXPECT_NE(all.find(std::string("audiodescription::") + field + " - invalid value (infinite or nan)!"),
                std::string::npos)
         << field << "\n" << capture.all();
   EXPECT_NE(contest::call({"alxPlay", "BadProfile"}), "0");

   // Changed by a script after it was added, the volume is refused as it
   // is set, and the sound plays at the volume kept.
   capture.clear();
   contest::call({"eval", "BadDesc.volume = $Zero / $Zero;"});
   // Read through the description again, since the change was made on an object already
   // registered, where a different path could have let it in.
   EXPECT_EQ(desc->getSettings()->volume, 1.0f);
   EXPECT_NE(contest::call({"alxPlay", "BadProfile"}), "0");
}

TEST_F(SoundLayer, CreateSourceReadsOnlyItsArguments)
{
   restest::ConsoleCapture capture;
   contest::call({"eval", "datablock AudioDescription(OnlyDesc) { volume = 1; };"});
   // A call with a file name, then one without: the second does not play
   // the first one's file.
   contest::call({"eval", "$WithFile = alxCreateSource(OnlyDesc, \"blip.wav\"); $WithoutFile = alxCreateSource(OnlyDesc);"});
   EXPECT_NE(contest::call({"eval", "return $WithFile;"}), "0");
   EXPECT_EQ(contest::call({"eval", "return $WithoutFile;"}), "0");
   EXPECT_TRUE(capture.contains("alxCreateSource: description 'OnlyDesc' needs a file name: (description, filename)"));
   // With the file name and a position the description form still works.
   EXPECT_NE(contest::call({"alxCreateSource", "OnlyDesc", "blip.wav", "1", "2", "3"}), "0");
}
