// What OpenAL Soft plays in real time, recorded by its wave backend (mono,
// 16-bit, 22050 Hz) in a child run of this program: the wave backend's
// configuration is read once per process. The backend's mixer keeps to the
// clock, so the child waits for the sound to end rather than for a time;
// the samples it writes are exact however late the mixer runs. What is
// played is checked in detail on the loopback device (playedSoundTest.cpp).
#include "audioFixture.h"

#include "core/resManager.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
   const int kRate = 22050;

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

// The child's side: plays the profile through the wave backend and runs the
// sound update until the sound has ended.
TEST(AudioWaveChild, Run)
{
   const std::string scenario = audiotest::childScenario();
   if (scenario.empty())
      GTEST_SKIP() << "runs only as the child of a wave recording";
   contest::ensureConsole();
   Sim::startSim();
   ResourceManager::create();
   ASSERT_EQ(contest::call({"OpenALInitDriver"}), "1");
   ASSERT_EQ(scenario, "tone");
   contest::call({"eval", "datablock AudioDescription(ToneDesc) { volume = 1; };"
                          "datablock AudioProfile(ToneProfile) { filename = \"tone.wav\"; description = ToneDesc; };"});
   AUDIOHANDLE handle = AUDIOHANDLE(std::stoul(contest::call({"alxPlay", "ToneProfile"})));
   ASSERT_NE(handle, 0u);
   for (int i = 0; i < 3000 && alxIsPlaying(handle); i++)
   {
      updateSoundSources();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   EXPECT_FALSE(alxIsPlaying(handle));
   contest::call({"OpenALShutdownDriver"});
   ResourceManager::destroy();
   Sim::stopSim();
}

TEST_F(WaveRecording, ProfilePlaysItsToneInRealTime)
{
   testutil::writeFile(mDir + "/tone.wav",
                       audiotest::wavOf(audiotest::sineSamples(1000.0, 0.5, kRate, 1, 0.8), 1, kRate));
   ASSERT_TRUE(audiotest::runChildScenario("tone", mConf, mDir)) << testutil::readFile(mDir + "/child.log");
   std::vector<int16_t> played = audiotest::readRecordedWav(mWave);
   const int peak = audiotest::peakOf(played, 0, played.size());
   EXPECT_NEAR(peak, 0.8 * 32767, 300);
   // Half a second of the tone, once; the silence around it is dithered.
   auto found = audiotest::loudStretches(played, peak / 50, kRate / 200);
   ASSERT_EQ(found.size(), 1u);
   EXPECT_NEAR(double(found[0].length()) / kRate, 0.5, 0.01);
   EXPECT_NEAR(audiotest::measuredFrequency(played, found[0].first, found[0].length(), kRate), 1000.0, 5.0);
}
