// What the sound layer really plays, mixed by OpenAL Soft on its loopback
// device (mono, 22050 Hz) as a game's main loop would drive it: the sound
// update runs after every 100 ms of mixed sound. The mix follows the samples
// rendered, not the clock, so lengths, pitch and gains are exact.
#include "audioFixture.h"

#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"

namespace
{
   class PlayedSound : public AudioFixture
   {
   protected:
      // Mixes ms milliseconds in 100 ms steps, the sound update after each;
      // the mix is appended to mPlayed.
      void runFor(int ms)
      {
         for (int t = 0; t < ms; t += 100)
         {
            stall(100);
            updateSoundSources();
         }
      }

      // Mixes ms milliseconds with no sound update: a loading hitch.
      void stall(int ms)
      {
         std::vector<int16_t> step = playFor(ms);
         mPlayed.insert(mPlayed.end(), step.begin(), step.end());
      }

      std::vector<int16_t> mPlayed;
   };
}

TEST_F(PlayedSound, ProfilePlaysHalfASecondAtItsPitchAndLinearGainScalesIt)
{
   testutil::writeFile("tone.wav", audiotest::wavOf(audiotest::sineSamples(1000.0, 0.5, kRate, 1, 0.8), 1, kRate));
   ASSERT_TRUE(startDriver());
   contest::call({"eval", "datablock AudioDescription(ToneDesc) { volume = 1; };"
                          "datablock AudioProfile(ToneProfile) { filename = \"tone.wav\"; description = ToneDesc; };"});
   AUDIOHANDLE first = AUDIOHANDLE(std::stoul(contest::call({"alxPlay", "ToneProfile"})));
   ASSERT_NE(first, 0u);
   runFor(300);
   EXPECT_TRUE(alxIsPlaying(first));
   runFor(300);
   EXPECT_FALSE(alxIsPlaying(first));

   AUDIOHANDLE second = AUDIOHANDLE(std::stoul(contest::call({"alxCreateSource", "ToneProfile"})));
   ASSERT_NE(second, 0u);
   const std::string h = std::to_string(second);
   contest::call({"alxSourcef", h, "AL_GAIN_LINEAR", "0.5"});
   EXPECT_EQ(contest::call({"alxGetSourcef", h, "AL_GAIN_LINEAR"}), "0.5");
   EXPECT_EQ(contest::call({"alxGetSourcef", h, "al_gain"}), "0.123");
   ALfloat gain = 0.0f;
   gAL.alGetSourcef(ALuint(alxFindSource(second)), AL_GAIN, &gain);
   EXPECT_FLOAT_EQ(gain, 0.123f);
   EXPECT_EQ(alxPlay(second), second);
   runFor(800);

   // Volume 1 plays the file at its own level.
   const int fullPeak = audiotest::peakOf(mPlayed, 0, mPlayed.size());
   EXPECT_NEAR(fullPeak, 0.8 * 32767, 20);
   auto found = audiotest::loudStretches(mPlayed, fullPeak / 50, kRate / 200);
   ASSERT_EQ(found.size(), 2u);
   for (const auto& s : found)
   {
      EXPECT_NEAR(double(s.length()) / kRate, 0.5, 0.002);
      EXPECT_NEAR(audiotest::measuredFrequency(mPlayed, s.first, s.length(), kRate), 1000.0, 1.0);
   }
   // Each starts with the mix after its play: the second 0.6 s after the first.
   EXPECT_NEAR(double(found[1].first - found[0].first) / kRate, 0.6, 0.002);
   // Linear 0.5 is the gain 0.123 of the curve.
   double ratio = double(audiotest::peakOf(mPlayed, found[1].first, found[1].length())) / fullPeak;
   EXPECT_NEAR(ratio, 0.123, 0.002);
}

TEST_F(PlayedSound, LoopingOggStreamPlaysWithoutAGapAtTheLoop)
{
   ASSERT_TRUE(audiotest::writeOgg("loop.ogg", audiotest::sineSamples(440.0, 3.0, kRate, 1, 0.7), 1, kRate));
   ASSERT_TRUE(startDriver());
   contest::call({"eval", "datablock AudioDescription(LoopDesc) { isStreaming = true; isLooping = true; };"});
   AUDIOHANDLE h = AUDIOHANDLE(std::stoul(contest::call({"alxCreateSource", "LoopDesc", "loop.ogg"})));
   ASSERT_NE(h, 0u);
   EXPECT_EQ(h & (AUDIOHANDLE_STREAMING_BIT | AUDIOHANDLE_LOOPING_BIT), AUDIOHANDLE_STREAMING_BIT);
   ASSERT_EQ(alxPlay(h), h);
   runFor(7000);
   EXPECT_TRUE(alxIsPlaying(h));

   const int peak = audiotest::peakOf(mPlayed, 0, mPlayed.size());
   ASSERT_GT(peak, 3000);
   // One unbroken stretch through both loop points, at the tone's pitch all along.
   auto found = audiotest::loudStretches(mPlayed, peak / 10, kRate / 200);
   ASSERT_EQ(found.size(), 1u);
   EXPECT_GT(double(found[0].length()) / kRate, 6.8);
   for (double at = 0.0; at < 6.5; at += 0.25)
   {
      size_t from = found[0].first + size_t(at * kRate);
      EXPECT_NEAR(audiotest::measuredFrequency(mPlayed, from, kRate / 4, kRate), 440.0, 2.0) << "at " << at;
   }
}

TEST_F(PlayedSound, WavStreamResumesAfterAStallAndPlaysEverything)
{
   // 6 s at 44.1 kHz stereo: the queue holds about 3 s, so a 4 s stall
   // runs it dry about 3.5 s in.
   testutil::writeFile("music.wav", audiotest::wavOf(audiotest::sineSamples(660.0, 6.0, 44100, 2, 0.7), 2, 44100));
   ASSERT_TRUE(startDriver());
   contest::call({"eval", "datablock AudioDescription(MusicDesc) { isStreaming = true; };"});
   AUDIOHANDLE h = AUDIOHANDLE(std::stoul(contest::call({"alxCreateSource", "MusicDesc", "music.wav"})));
   ASSERT_NE(h, 0u);
   ASSERT_EQ(alxPlay(h), h);
   runFor(500);
   stall(4000);
   runFor(5000);
   EXPECT_FALSE(alxIsPlaying(h));

   // Before the stall, one gap, then the rest: nothing of the music is lost.
   const int peak = audiotest::peakOf(mPlayed, 0, mPlayed.size());
   ASSERT_GT(peak, 3000);
   auto found = audiotest::loudStretches(mPlayed, peak / 10, kRate / 200);
   ASSERT_EQ(found.size(), 2u);
   const double gap = double(found[1].first - found[0].end) / kRate;
   EXPECT_GT(gap, 0.5);
   EXPECT_LT(gap, 1.5);
   EXPECT_NEAR(double(found[0].length() + found[1].length()) / kRate, 6.0, 0.01);
   EXPECT_NEAR(audiotest::measuredFrequency(mPlayed, found[1].first, found[1].length(), kRate), 660.0, 1.0);
}
