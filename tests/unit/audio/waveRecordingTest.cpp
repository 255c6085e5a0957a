// What OpenAL Soft really played, recorded by its wave backend (mono,
// 16-bit, 22050 Hz) in a child run of this program: the wave backend's
// configuration is read once per process.
#include "audioFixture.h"

#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"
#include "core/resManager.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
   const int kRate = 22050;

   void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

   // Runs the sound update every 100 ms for the given time.
   void runUpdates(int ms)
   {
      for (int t = 0; t < ms; t += 100)
      {
         updateSoundSources();
         sleepMs(100);
      }
   }

   // Stretches of signal: [start, end) sample ranges where 5 ms windows
   // hold a peak above the threshold.
   std::vector<std::pair<size_t, size_t>> bursts(const std::vector<int16_t>& s, int threshold)
   {
      const size_t window = kRate / 200;
      std::vector<std::pair<size_t, size_t>> out;
      bool inside = false;
      for (size_t w = 0; w + window <= s.size(); w += window)
      {
         bool loud = audiotest::peakOf(s, w, window) > threshold;
         if (loud && !inside)
            out.push_back({w, w + window});
         if (loud)
            out.back().second = w + window;
         inside = loud;
      }
      return out;
   }

   class WaveRecording : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         namespace fs = std::filesystem;
         fs::path base = fs::path(VELMIRA_TEST_BINARY_DIR) / "tmp";
         fs::create_directories(base);
         std::string templ = (base / "wave.XXXXXX").string();
         char* made = ::mkdtemp(templ.data());
         ASSERT_NE(made, nullptr);
         mDir = made;
         mWave = mDir + "/out.wav";
         mConf = mDir + "/alsoft.conf";
         audiotest::writeWaveConf(mConf, mWave);
      }
      void TearDown() override
      {
         std::error_code ec;
         if (!HasFailure())
            std::filesystem::remove_all(mDir, ec);
      }
      std::string mDir, mWave, mConf;
   };
}

// The child's side: runs one scenario against the wave backend.
TEST(AudioWaveChild, Run)
{
   const std::string scenario = audiotest::childScenario();
   if (scenario.empty())
      GTEST_SKIP() << "runs only as the child of a wave recording";
   contest::ensureConsole();
   Sim::startSim();
   ResourceManager::create();
   ASSERT_EQ(contest::call({"OpenALInitDriver"}), "1");

   if (scenario == "tone")
   {
      contest::call({"eval", "datablock AudioDescription(ToneDesc) { volume = 1; };"
                             "datablock AudioProfile(ToneProfile) { filename = \"tone.wav\";"
                             " description = ToneDesc; };"});
      AUDIOHANDLE first = AUDIOHANDLE(std::stoul(contest::call({"alxPlay", "ToneProfile"})));
      ASSERT_NE(first, 0u);
      EXPECT_TRUE(alxIsPlaying(first));
      runUpdates(800);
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
      runUpdates(800);
   }
   else if (scenario == "loopstream")
   {
      contest::call({"eval", "datablock AudioDescription(LoopDesc) { isStreaming = true; isLooping = true; };"});
      AUDIOHANDLE h = AUDIOHANDLE(std::stoul(contest::call({"alxCreateSource", "LoopDesc", "loop.ogg"})));
      ASSERT_NE(h, 0u);
      EXPECT_EQ(h & (AUDIOHANDLE_STREAMING_BIT | AUDIOHANDLE_LOOPING_BIT), AUDIOHANDLE_STREAMING_BIT);
      ASSERT_EQ(alxPlay(h), h);
      runUpdates(4600);
      EXPECT_TRUE(alxIsPlaying(h));
   }
   else if (scenario == "wavstall")
   {
      contest::call({"eval", "datablock AudioDescription(MusicDesc) { isStreaming = true; };"});
      AUDIOHANDLE h = AUDIOHANDLE(std::stoul(contest::call({"alxCreateSource", "MusicDesc", "music.wav"})));
      ASSERT_NE(h, 0u);
      ASSERT_EQ(alxPlay(h), h);
      runUpdates(500);
      // A loading hitch: no sound update for 4 s, longer than the queue.
      sleepMs(4000);
      runUpdates(5000);
      EXPECT_FALSE(alxIsPlaying(h));
   }
   contest::call({"OpenALShutdownDriver"});
   ResourceManager::destroy();
   Sim::stopSim();
}

TEST_F(WaveRecording, ProfilePlaysHalfASecondAtItsPitchAndLinearGainScalesIt)
{
   testutil::writeFile(mDir + "/tone.wav",
                       audiotest::wavOf(audiotest::sineSamples(1000.0, 0.5, kRate, 1, 0.8), 1, kRate));
   ASSERT_TRUE(audiotest::runChildScenario("tone", mConf, mDir)) << testutil::readFile(mDir + "/child.log");
   std::vector<int16_t> played = audiotest::readRecordedWav(mWave);
   ASSERT_GT(played.size(), size_t(kRate));

   const int fullPeak = audiotest::peakOf(played, 0, played.size());
   ASSERT_GT(fullPeak, 3000);
   auto found = bursts(played, fullPeak / 50);
   ASSERT_EQ(found.size(), 2u);
   for (const auto& b : found)
   {
      double seconds = double(b.second - b.first) / kRate;
      EXPECT_NEAR(seconds, 0.5, 0.03);
      EXPECT_NEAR(audiotest::measuredFrequency(played, b.first, b.second - b.first, kRate), 1000.0, 20.0);
   }
   // Linear 0.5 is the gain 0.123 of the curve.
   const size_t mid0 = (found[0].first + found[0].second) / 2, mid1 = (found[1].first + found[1].second) / 2;
   double ratio = double(audiotest::peakOf(played, mid1 - 2000, 4000)) / audiotest::peakOf(played, mid0 - 2000, 4000);
   EXPECT_NEAR(ratio, 0.123, 0.012);
}

TEST_F(WaveRecording, LoopingOggStreamPlaysWithoutAGapAtTheLoop)
{
   ASSERT_TRUE(audiotest::writeOgg(mDir + "/loop.ogg", audiotest::sineSamples(440.0, 3.0, kRate, 1, 0.7), 1, kRate));
   ASSERT_TRUE(audiotest::runChildScenario("loopstream", mConf, mDir)) << testutil::readFile(mDir + "/child.log");
   std::vector<int16_t> played = audiotest::readRecordedWav(mWave);
   const int peak = audiotest::peakOf(played, 0, played.size());
   ASSERT_GT(peak, 3000);
   auto found = bursts(played, peak / 10);
   ASSERT_FALSE(found.empty());
   // One unbroken stretch well past the 3 s loop point.
   EXPECT_EQ(found.size(), 1u);
   EXPECT_GT(double(found[0].second - found[0].first) / kRate, 4.0);
   for (double at = 0.25; at < 4.0; at += 0.5)
   {
      size_t from = found[0].first + size_t(at * kRate);
      EXPECT_NEAR(audiotest::measuredFrequency(played, from, kRate / 4, kRate), 440.0, 12.0) << "at " << at;
   }
}

TEST_F(WaveRecording, WavStreamResumesAfterAStallAndPlaysEverything)
{
   // 6 s at 44.1 kHz stereo: the queue holds about 3 s, so the 4 s stall
   // runs it dry about 3.5 s in.
   testutil::writeFile(mDir + "/music.wav",
                       audiotest::wavOf(audiotest::sineSamples(660.0, 6.0, 44100, 2, 0.7), 2, 44100));
   ASSERT_TRUE(audiotest::runChildScenario("wavstall", mConf, mDir)) << testutil::readFile(mDir + "/child.log");
   std::vector<int16_t> played = audiotest::readRecordedWav(mWave);
   const int peak = audiotest::peakOf(played, 0, played.size());
   ASSERT_GT(peak, 3000);
   auto found = bursts(played, peak / 10);
   // Before the stall, a gap, then the rest: nothing of the music is lost
   // (a loaded machine may add short gaps of its own; the stall's is the
   // longest).
   ASSERT_GE(found.size(), 2u);
   double total = 0.0, longestGap = 0.0;
   size_t resumed = 0;
   for (size_t i = 0; i < found.size(); i++)
   {
      total += double(found[i].second - found[i].first) / kRate;
      if (i > 0 && double(found[i].first - found[i - 1].second) / kRate > longestGap)
      {
         longestGap = double(found[i].first - found[i - 1].second) / kRate;
         resumed = i;
      }
   }
   EXPECT_GT(longestGap, 0.3);
   EXPECT_NEAR(total, 6.0, 0.25);
   EXPECT_NEAR(audiotest::measuredFrequency(played, found[resumed].first + kRate / 10, kRate / 2, kRate), 660.0, 25.0);
}
