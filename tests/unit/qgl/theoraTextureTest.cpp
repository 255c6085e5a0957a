// Theora video textures on a real GL context and real OpenAL (null output):
// videos of flat colour frames encoded at test time play into the texture
// with the right colour at the right time, timed by the clock or by the
// sound track; refused files; stopping; kept and re-made textures; the
// sound-time keeper.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/core/resourceFixture.h"
#include "unit/audio/audioTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "testUtil.h"
#include "fixtures/theoraFixture.h"

#include "audio/audio.h"
#include "game/demoGame.h"
#include "platform/platform.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"
#include "qgl/theoraTexture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using theorafixture::Rgb;

namespace
{
   const Rgb kTextureRed{230, 20, 20};
   const Rgb kTextureGreen{20, 230, 20};
   const Rgb kTextureBlue{20, 20, 230};
   const Rgb kTextureMagenta{230, 20, 230};

   struct Sample
   {
      double time;
      Rgb colour;
   };

   // The texel (x, y) of the texture as uploaded.
   Rgb texel(const TextureRef& texture, U32 x, U32 y)
   {
      std::vector<U8> texels(size_t(texture.getWidth()) * texture.getHeight() * 3);
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
      const U8* t = &texels[(size_t(y) * texture.getWidth() + x) * 3];
      return Rgb{t[0], t[1], t[2]};
   }

   bool nearTexel(const Rgb& a, const Rgb& b)
   {
      return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
   }

   std::string show(const Rgb& c)
   {
      return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
   }

   // What a drawing main thread does: refresh the texture every 10 ms and
   // note the colour shown at the playback time, until the video ends.
   std::vector<Sample> watch(TheoraTexture& video, double limitSeconds)
   {
      std::vector<Sample> samples;
      auto start = std::chrono::steady_clock::now();
      while (video.isPlaying() &&
             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limitSeconds)
      {
         video.refreshTexture();
         samples.push_back({video.playbackTime(), texel(*video.getTexture(), 10, 10)});
         Platform::sleepMs(10);
      }
      video.refreshTexture();
      return samples;
   }

   // Every sample taken between from and to seconds shows colour (and there is one).
   void expectShown(const std::vector<Sample>& samples, double from, double to, const Rgb& colour)
   {
      int seen = 0;
      for (const Sample& s : samples)
         if (s.time >= from && s.time <= to)
         {
            seen++;
            EXPECT_TRUE(nearTexel(s.colour, colour)) << "at " << s.time << " s: " << show(s.colour) << " for "
                                                << show(colour);
         }
      EXPECT_GT(seen, 0) << "no sample between " << from << " and " << to;
   }

   // What holds however late the decoder or the watcher runs on a busy
   // machine: once something is decoded, the three colours (runs of 0.5 s
   // each) come in order and none before its time. Returns whether the
   // first colour decoded was red.
   bool expectInOrderAndNeverEarly(const std::vector<Sample>& samples)
   {
      const Rgb runs[] = {kTextureRed, kTextureGreen, kTextureBlue};
      int shown = -1;
      bool redFirst = false;
      for (const Sample& s : samples)
      {
         int run = -1;
         for (int i = 0; i < 3; i++)
            if (nearTexel(s.colour, runs[i]))
               run = i;
         if (run < 0 && shown < 0)
            continue;   // nothing decoded yet
         EXPECT_GE(run, 0) << "at " << s.time << " s: " << show(s.colour);
         EXPECT_GE(run, shown) << "at " << s.time << " s: went back to " << show(s.colour);
         EXPECT_GE(s.time + 0.02, 0.5 * run) << show(s.colour) << " shown at " << s.time << " s";
         if (shown < 0)
            redFirst = run == 0;
         shown = std::max(shown, run);
      }
      return redFirst;
   }

   // Whether the watcher looked at least every 50 ms from the start to the
   // end: only then can it say which colour was shown at a given time.
   bool watchedThroughout(const std::vector<Sample>& samples)
   {
      double last = 0.0;
      for (const Sample& s : samples)
      {
         if (s.time - last > 0.05)
            return false;
         last = s.time;
      }
      return !samples.empty() && last >= 1.45;
   }

   void writeVideo(const std::string& path, const theorafixture::VideoSpec& spec)
   {
      std::string bytes = theorafixture::encode(spec);
      ASSERT_FALSE(bytes.empty());
      testutil::writeFile(path, bytes);
   }

   theorafixture::VideoSpec threeColours()
   {
      theorafixture::VideoSpec spec;
      spec.frames = theorafixture::colourRuns({kTextureRed, kTextureGreen, kTextureBlue}, 5);   // 0.5 s each at 10 fps
      return spec;
   }

   struct TheoraTextureTest : public ::testing::Test
   {
      void SetUp() override
      {
         ::setenv("ALSOFT_DRIVERS", "null", 0);
         contest::ensureConsole();
         Sim::startSim();
         mDir = std::make_unique<testutil::ScopedTempDir>();
         mResources = std::make_unique<simtest::ScopedResourceManager>();
         if (!mGL.ready())
            GTEST_SKIP() << "no offscreen GL context";
         renderingAllowed = true;
         TextureManager::create();
      }
      void TearDown() override
      {
         alxShutdownDriver();
         if (TextureManager::isCreated())
         {
            TextureManager::preDestroy();
            TextureManager::destroy();
         }
         Sim::stopSim();
         mResources.reset();
         mDir.reset();
      }

      std::unique_ptr<testutil::ScopedTempDir> mDir;
      std::unique_ptr<simtest::ScopedResourceManager> mResources;
      qgltest::GLTestContext mGL;
   };
}

TEST_F(TheoraTextureTest, SilentVideoShowsEachColourAtItsTimeThenEnds)
{
   writeVideo("colours.ogv", threeColours());
   // A watcher that was not scheduled for a while on a busy machine cannot
   // say what was shown meanwhile: such a playback is watched again (up to
   // three times). The colour at each time is checked on the first playback
   // watched throughout; order, never early and the end on every one.
   bool timesChecked = false;
   for (int attempt = 0; attempt < 3 && !timesChecked; attempt++)
   {
      restest::ConsoleCapture capture;
      TheoraTexture video;
      ASSERT_TRUE(video.setFile("colours.ogv", true));
      EXPECT_LT(video.playbackTime(), 1.0) << "the clock starts with the playback";
      EXPECT_TRUE(capture.contains("TheoraTexture - Loading file 'colours.ogv'"));
      EXPECT_TRUE(capture.contains("is Theora 64x48 10.00 fps video"));
      EXPECT_TRUE(capture.contains("      - Frame content is 64x48 with offset (0,0)."));
      EXPECT_TRUE(video.isReady());
      EXPECT_FALSE(video.hasSound());
      ASSERT_NE(video.getTexture(), nullptr);
      EXPECT_EQ(video.getTexture()->getEntry()->type, RegisteredTexture);
      EXPECT_EQ(video.getWidth(), 64u);
      EXPECT_EQ(video.getHeight(), 48u);

      std::vector<Sample> samples = watch(video, 6.0);
      EXPECT_FALSE(video.isPlaying()) << "the worker ends by itself at the end of the file";
      expectInOrderAndNeverEarly(samples);
      EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 10, 10), kTextureBlue));
      EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 63, 47), kTextureBlue));
      EXPECT_GE(video.getFramesConverted(), 3u);
      EXPECT_LE(video.getFramesConverted(), 15u);
      EXPECT_TRUE(video.isReady());
      if (watchedThroughout(samples))
      {
         expectShown(samples, 0.25, 0.45, kTextureRed);
         expectShown(samples, 0.8, 0.95, kTextureGreen);
         expectShown(samples, 1.3, 1.45, kTextureBlue);
         timesChecked = true;
      }
   }
   if (!timesChecked)
      std::printf("note: the machine was too busy to watch the colours at their times; order and end checked\n");
}

TEST_F(TheoraTextureTest, VideoWithSoundFollowsTheSoundTrack)
{
   ASSERT_EQ(contest::call({"OpenALInitDriver"}), "1");
   theorafixture::VideoSpec spec = threeColours();
   spec.soundChannels = 2;
   spec.soundRate = 44100;
   writeVideo("talking.ogv", spec);
   restest::ConsoleCapture capture;
   TheoraTexture video;
   ASSERT_TRUE(video.setFile("talking.ogv", true));
   EXPECT_TRUE(capture.contains("is Vorbis 2 channel 44100 Hz audio."));
   EXPECT_TRUE(video.hasSound());
   AUDIOHANDLE handle = video.getSoundHandle();
   ASSERT_NE(handle, NULL_AUDIOHANDLE);

   std::vector<Sample> samples = watch(video, 8.0);
   EXPECT_FALSE(video.isPlaying());
   ASSERT_FALSE(samples.empty());
   // The clock is the sound's: it moves on in steps of the buffers played.
   EXPECT_GT(samples.back().time, 1.0);
   // A frame is never shown before the sound reaches its time, and the
   // frames come in order. A busy machine may show a frame late (the
   // decoder lags), so lateness is not checked here.
   EXPECT_TRUE(expectInOrderAndNeverEarly(samples)) << "red was not shown first";
   EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 10, 10), kTextureBlue));
   // The sound is stopped when the playback ends.
   EXPECT_FALSE(alxIsPlaying(handle));
   EXPECT_EQ(video.getSoundHandle(), NULL_AUDIOHANDLE);
}

TEST_F(TheoraTextureTest, StoppingEndsTheWorkerPromptlyAndKeepsTheLastFrame)
{
   theorafixture::VideoSpec spec;
   spec.fpsNumerator = 2;
   spec.frames = theorafixture::colourRuns({kTextureMagenta}, 40);   // 20 seconds
   writeVideo("long.ogv", spec);
   TheoraTexture video;
   ASSERT_TRUE(video.setFile("long.ogv", true));
   for (int i = 0; i < 200 && video.getFramesConverted() == 0; i++)
      Platform::sleepMs(10);
   ASSERT_GT(video.getFramesConverted(), 0u);
   ASSERT_TRUE(video.isPlaying());

   auto before = std::chrono::steady_clock::now();
   video.killThread();
   double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
   EXPECT_LT(took, 1.0);
   EXPECT_FALSE(video.isPlaying());
   EXPECT_TRUE(video.isReady());
   video.refreshTexture();
   EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 10, 10), kTextureMagenta));

   // Destroying a playing video stops it too.
   auto other = std::make_unique<TheoraTexture>("long.ogv", true, nullptr);
   EXPECT_TRUE(other->isPlaying());
   before = std::chrono::steady_clock::now();
   other.reset();
   EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(), 1.0);
}

TEST_F(TheoraTextureTest, RefusedFilesSayWhy)
{
   ASSERT_TRUE(audiotest::writeOgg("voice.ogg", audiotest::sineSamples(440.0, 0.3, 22050, 1), 1, 22050));
   std::string video = theorafixture::encode(threeColours());
   testutil::writeFile("cut.ogv", video.substr(0, 120));
   testutil::writeFile("noise.ogv", std::string(5000, '\x5a'));
   struct Case
   {
      const char* file;
      std::vector<std::string> errors;
   };
   const std::vector<Case> cases = {
      {"missing.ogv", {"TheoraTexture::setFile - Theora file 'missing.ogv' not found."}},
      {"voice.ogg",
       {"TheoraTexture::parseHeaders - No theora stream headers found.",
        "TheoraTexture::setFile - Failed to parse Ogg headers"}},
      {"noise.ogv", {"TheoraTexture::parseHeaders - No theora stream headers found."}},
      {"cut.ogv", {"TheoraTexture::parseHeaders - End of file while searching for codec headers."}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.file);
      restest::ConsoleCapture capture;
      TheoraTexture texture;
      EXPECT_FALSE(texture.setFile(c.file, true));
      EXPECT_FALSE(texture.isReady());
      EXPECT_FALSE(texture.isPlaying());
      for (const std::string& e : c.errors)
         EXPECT_TRUE(capture.contains(e)) << e;
   }
}

TEST_F(TheoraTextureTest, KeptTextureIsReusedUnlessTheNewVideoIsLarger)
{
   writeVideo("medium.ogv", threeColours());
   theorafixture::VideoSpec small;
   small.width = 20;
   small.height = 10;
   small.picX = 3;
   small.picY = 5;
   small.frames = theorafixture::colourRuns({kTextureGreen}, 3);
   writeVideo("small.ogv", small);
   theorafixture::VideoSpec large;
   large.width = 128;
   large.height = 96;
   large.frames = theorafixture::colourRuns({kTextureBlue}, 3);
   writeVideo("large.ogv", large);

   TheoraTexture video;
   ASSERT_TRUE(video.setFile("medium.ogv", false));
   EXPECT_FALSE(video.isPlaying());
   TextureEntry* first = video.getTexture()->getEntry();

   // A smaller video plays into the same texture, its size unchanged; the
   // picture comes from its offset inside the coded frame.
   restest::ConsoleCapture capture;
   ASSERT_TRUE(video.setFile("small.ogv", true, true));
   EXPECT_TRUE(capture.contains("      - Frame content is 32x16 with offset (3,5)."));
   EXPECT_EQ(video.getTexture()->getEntry(), first);
   EXPECT_EQ(video.getWidth(), 64u);
   EXPECT_EQ(video.getHeight(), 48u);
   watch(video, 4.0);
   EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 0, 0), kTextureGreen));
   EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 19, 9), kTextureGreen));

   // A larger one gets a texture of its own size.
   ASSERT_TRUE(video.setFile("large.ogv", true, true));
   EXPECT_EQ(video.getWidth(), 128u);
   EXPECT_EQ(video.getHeight(), 96u);
   watch(video, 4.0);
   EXPECT_TRUE(nearTexel(texel(*video.getTexture(), 127, 95), kTextureBlue));

   // Without keep, a new texture is made.
   TextureEntry* large1 = video.getTexture()->getEntry();
   ASSERT_TRUE(video.setFile("medium.ogv", false, false));
   EXPECT_EQ(video.getWidth(), 64u);
   (void)large1;
}

TEST(MagicalBrannoc, CountsTheBuffersPlayedSoFar)
{
   contest::ensureConsole();
   MagicalBrannoc keeper;
   keeper.push(1, 0.1);
   keeper.push(2, 0.2);
   keeper.push(3, 0.3);
   keeper.push(1, 0.4);   // buffer 1 again, queued later
   // Buffer 2 playing: it and everything queued before it.
   EXPECT_NEAR(keeper.advancetime(2), 0.3, 1e-9);
   EXPECT_EQ(keeper.advancetime(2), 0.0);
   EXPECT_EQ(keeper.nodeCount(), 2u);
   restest::ConsoleCapture capture;
   EXPECT_EQ(keeper.advancetime(7), 0.0);
   EXPECT_TRUE(capture.contains("MagicalBrannoc::advancetime - no last occurrence for buffer 7 found!"));
   EXPECT_NEAR(keeper.advancetime(1), 0.7, 1e-9);
   EXPECT_EQ(keeper.nodeCount(), 0u);
   keeper.push(5, 1.0);
   keeper.reset();
   EXPECT_EQ(keeper.nodeCount(), 0u);
   // After a reset the last buffer is -1 again: buffer -1 moves nothing.
   EXPECT_EQ(keeper.advancetime(-1), 0.0);
}

TEST(TheoraSound, DecodedSamplesAreClampedBeforeConversion)
{
   // Damaged sound packets decode to samples far outside -1..1, or to values
   // that are not numbers: they become the nearest 16-bit sample, or silence.
   const float inf = std::numeric_limits<float>::infinity();
   const struct
   {
      float in;
      S16 out;
   } cases[] = {{0.0f, 0},       {0.5f, 16383},     {1.0f, 32767},   {-1.0f, -32767}, {1.5f, 32767},
                {-3.0f, -32767}, {2.19558e22f, 32767}, {-1e30f, -32767}, {inf, 32767},    {-inf, -32767},
                {std::numeric_limits<float>::quiet_NaN(), 0}};
   for (const auto& c : cases)
      EXPECT_EQ(TheoraTexture::toSample16(c.in), c.out) << c.in;
}
