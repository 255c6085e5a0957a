// The video control playing Theora clips made at test time: frames shown
// over the control, done at the end, the background colour otherwise.
#include "controlsFixture.h"
#include "fixtures/theoraFixture.h"

#include "gui/controls/guiTheoraCtrl.h"

#include <chrono>
#include <thread>

using namespace ctltest;

namespace
{
   const theorafixture::Rgb kClipGreen{20, 210, 20};
   const theorafixture::Rgb kClipMagenta{210, 20, 210};

   class TheoraCtrlTest : public ControlsTest
   {
   protected:
      // A clip of frames of one colour at 10 frames a second.
      void writeClip(const char* path, theorafixture::Rgb colour, int frames)
      {
         theorafixture::VideoSpec spec;
         spec.frames = theorafixture::colourRuns({colour}, frames);
         std::string bytes = theorafixture::encode(spec);
         ASSERT_FALSE(bytes.empty());
         testutil::writeFile(path, bytes);
      }
      // Draws frames for up to seconds until until() holds.
      bool drawUntil(double seconds, const std::function<bool()>& until)
      {
         auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         while (std::chrono::steady_clock::now() < end)
         {
            frame();
            if (until())
               return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
         }
         return false;
      }
   };
}

TEST_F(TheoraCtrlTest, PlaysAtWakeThenShowsTheBackgroundAndIsDone)
{
   // Four seconds of clip: a loaded machine still draws it at least once.
   writeClip("game/intro.ogv", kClipGreen, 40);
   gResourceManager->setModPaths("game");
   Con::evalString("$done = 0;");
   GuiTheoraCtrl* video = add<GuiTheoraCtrl>(
      RectI(10, 10, 64, 48), "theoraFile = \"game/intro.ogv\"; backgroundColor = \"0 0 255 255\";", nullptr, "Intro");
   ASSERT_TRUE(video->getVideo().isReady());
   EXPECT_FALSE(video->isDone());
   bool sawClip = drawUntil(8.0, [] { return near(pixelAt(40, 30), ColorI(20, 210, 20), 40); });
   EXPECT_TRUE(sawClip) << text(pixelAt(40, 30));
   EXPECT_GE(std::stof(simtest::callMethod(video, "getCurrentTime")), 0.0f);
   // The first frame drawn after the clip's end sets done.
   EXPECT_TRUE(drawUntil(20.0, [&] { return video->isDone(); }));
   EXPECT_FALSE(video->getVideo().isPlaying());
   EXPECT_EQ(Con::evalString("return Intro.done;"), std::string("1"));
   frame();
   EXPECT_TRUE(near(pixelAt(40, 30), ColorI(0, 0, 255))) << text(pixelAt(40, 30));
}

TEST_F(TheoraCtrlTest, MissingFileEmptyNameAndStop)
{
   writeClip("game/long.ogv", kClipMagenta, 100);
   gResourceManager->setModPaths("game");
   GuiTheoraCtrl* missing =
      add<GuiTheoraCtrl>(RectI(0, 0, 50, 50), "theoraFile = \"game/absent.ogv\"; backgroundColor = \"255 0 0 255\";");
   for (int i = 0; i < 5; i++)
      frame();
   EXPECT_FALSE(missing->isDone());
   EXPECT_TRUE(near(pixelAt(25, 25), ColorI(255, 0, 0)));
   // No video, no playback time: not seconds of some unrelated clock.
   EXPECT_EQ(std::stof(simtest::callMethod(missing, "getCurrentTime")), 0.0f);
   GuiTheoraCtrl* idle = add<GuiTheoraCtrl>(RectI(0, 60, 20, 20), "");
   EXPECT_EQ(std::stof(simtest::callMethod(idle, "getCurrentTime")), 0.0f);

   GuiTheoraCtrl* video = add<GuiTheoraCtrl>(RectI(100, 0, 64, 48), "");
   simtest::callMethod(video, "setFile", {"game/long.ogv"});
   EXPECT_TRUE(video->getVideo().isPlaying());
   simtest::callMethod(video, "stop");
   EXPECT_TRUE(video->isDone());
   EXPECT_FALSE(video->getVideo().isPlaying());
   simtest::callMethod(video, "setFile", {""});
   EXPECT_FALSE(video->isDone());
   EXPECT_FALSE(video->getVideo().isPlaying());
}

TEST_F(TheoraCtrlTest, KeepsPlayingAsleepUnlessToldToStop)
{
   writeClip("game/long.ogv", kClipMagenta, 100);
   gResourceManager->setModPaths("game");
   GuiTheoraCtrl* keeps = add<GuiTheoraCtrl>(RectI(0, 0, 64, 48), "theoraFile = \"game/long.ogv\";");
   GuiTheoraCtrl* stops = add<GuiTheoraCtrl>(RectI(100, 0, 64, 48), "theoraFile = \"game/long.ogv\"; stopOnSleep = true;");
   ASSERT_TRUE(drawUntil(5.0, [&] { return keeps->getVideo().playbackTime() > 0.2; }));
   content->detachObject(keeps);
   content->detachObject(stops);
   EXPECT_TRUE(keeps->getVideo().isPlaying());
   EXPECT_FALSE(stops->getVideo().isPlaying());
   EXPECT_TRUE(stops->isDone());
   const F64 before = keeps->getVideo().playbackTime();
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   // Woken again it is not restarted: its time runs on.
   content->addObject(keeps);
   EXPECT_GT(keeps->getVideo().playbackTime(), before);
   keeps->stop();
   stops->dispose();
}
