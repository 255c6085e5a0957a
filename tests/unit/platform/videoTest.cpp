// The video layer over recording devices: the device policy of
// setDisplayDevice, resolution lists and stepping, gamma, and the script
// functions; and the devices' shared mode choice.
#include "unit/console/consoleTestUtil.h"

#include "platform/platformVideo.h"
#include "platformLinux/linuxVideo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
   struct Call
   {
      std::string device;
      U32 w, h, bpp;
      bool fullScreen;
   };
   // One list shared by all recording devices, so it shows which device was used and in what order
   // across devices. Tests clear it before a new round of requests.
   std::vector<Call> gVideoCalls;

   // Accepts any mode, records it and reports it back through Video::setCurrentMode. That last
   // step matters, because getRes and the stepping functions work from the current mode and no
   // real window exists to supply one.
   class RecordingDevice : public DisplayDevice
   {
   public:
      RecordingDevice(const char* name, std::vector<VideoMode> modes)
      {
         mDeviceName = name;
         for (const VideoMode& m : modes)
            mResolutionList.push_back(m);
      }
      // The constructor has already filled the list, so there is nothing to look up.
      void enumerateResolutions() override {}
      bool activate(U32 w, U32 h, U32 bpp, bool fs) override
      {
         gVideoCalls.push_back({mDeviceName, w, h, bpp, fs});
         Video::setCurrentMode(VideoMode(w, h, bpp), fs);
         return true;
      }
      void shutdown() override { shutdowns++; }
      // Records the same fields as activate, so the call list alone does not tell a first
      // activation from a later mode change.
      bool setScreenMode(U32 w, U32 h, U32 bpp, bool fs, bool, bool) override
      {
         gVideoCalls.push_back({mDeviceName, w, h, bpp, fs});
         Video::setCurrentMode(VideoMode(w, h, bpp), fs);
         return true;
      }
      void swapBuffers() override {}
      const char* getDriverInfo() override { return "info"; }
      // Reports the base value that the gamma test counts from: every expected setting there is
      // 1.0 plus an offset.
      bool getGammaCorrection(F32& g) override
      {
         g = 1.0f;
         return true;
      }
      bool setGammaCorrection(F32 g) override
      {
         gammaSet.push_back(g);
         return true;
      }
      bool setVerticalSync(bool) override { return false; }

      int shutdowns = 0;
      std::vector<F32> gammaSet;
   };

   // The order matters. Resolution lists are compared as text in this order, and the stepping test
   // needs the 16-bit mode to be last.
   const std::vector<VideoMode> kModes = {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32},
                                          {800, 600, 16}};

   class VideoLayerTest : public ::testing::Test
   {
   protected:
      // The video layer keeps its devices, mode and gamma in static state and its preferences in
      // console variables, so each test must begin by clearing both. An emptied preference counts
      // as not set. The two resolution preferences differ on purpose, so that a redirected request
      // shows which one was applied.
      void SetUp() override
      {
         contest::ensureConsole();
         Video::releaseDevices();
         Video::clearCurrentMode();
         Video::resetGammaState();
         gVideoCalls.clear();
         for (const char* v : {"pref::Video::allowD3D", "pref::Video::allowOpenGL", "pref::Video::preferOpenGL",
                               "pref::Video::appliedPref", "pref::Video::clipHigh", "pref::Video::only16"})
            Con::writeVariable(v, "");
         Con::writeVariable("pref::Video::resolution", "1024 768 32");
         Con::writeVariable("pref::Video::windowedRes", "800 600 32");
      }
      void TearDown() override
      {
         Video::releaseDevices();
         Video::clearCurrentMode();
      }
      // Hands the device over to Video, and no test deletes it. The returned pointer is for
      // looking at the device while it is still registered, so do not use it after
      // Video::releaseDevices.
      RecordingDevice* add(const char* name)
      {
         RecordingDevice* d = new RecordingDevice(name, kModes);
         Video::addDevice(d);
         return d;
      }
   };
}

TEST_F(VideoLayerTest, UnknownDeviceIsRefused)
{
   add("OpenGL");
   contest::CapturedOutput out;
   EXPECT_FALSE(Video::setDisplayDevice("Glide", 800, 600, 32, false));
   EXPECT_TRUE(out.saw("\"Glide\" display device not found!"));
   // A refused request must leave the current mode alone, and SetUp had cleared it.
   EXPECT_EQ(contest::call({"getRes"}), "0 0 0");
}

TEST_F(VideoLayerTest, DevicePolicyRedirectsAndRemoves)
{
   // OpenGL not allowed: a request for it goes to D3D with the preference's mode.
   add("OpenGL");
   add("D3D");
   Con::writeBoolVariable("pref::Video::allowD3D", true);
   // The request is for 640x480x16 in a window, but the redirect replaces its mode with the
   // windowed preference, so D3D receives 800x600.
   EXPECT_TRUE(Video::setDisplayDevice("OpenGL", 640, 480, 16, false));
   ASSERT_EQ(gVideoCalls.size(), 1u);
   EXPECT_EQ(gVideoCalls[0].device, "D3D");
   EXPECT_EQ(gVideoCalls[0].w, 800u);
   EXPECT_EQ(gVideoCalls[0].h, 600u);
   // The redirected request was not for OpenGL: the disallowed device left the list.
   EXPECT_EQ(contest::call({"getDisplayDeviceList"}), "D3D");
   // The policy has just removed a device from the list, so both are registered afresh for the
   // next case.
   Video::releaseDevices();
   add("OpenGL");
   add("D3D");

   // Both allowed, no preference: the first OpenGL request goes to D3D and
   // applies the preference; the second one gets OpenGL.
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   Con::writeVariable("pref::Video::appliedPref", "");
   gVideoCalls.clear();
   EXPECT_TRUE(Video::setDisplayDevice("OpenGL", 640, 480, 32, true));
   EXPECT_EQ(gVideoCalls.back().device, "D3D");
   EXPECT_TRUE(Con::readBoolVariable("pref::Video::appliedPref"));
   EXPECT_TRUE(Video::setDisplayDevice("OpenGL", 640, 480, 32, true));
   EXPECT_EQ(gVideoCalls.back().device, "OpenGL");
   EXPECT_EQ(gVideoCalls.back().w, 640u);

   // D3D requested while OpenGL is disallowed: OpenGL leaves the list.
   Con::writeBoolVariable("pref::Video::allowOpenGL", false);
   Con::writeBoolVariable("pref::Video::allowD3D", false);
   // With neither device allowed, the D3D request still goes to D3D. In the D3D-only test below,
   // where OpenGL is allowed, the same request does set off a redirect.
   EXPECT_TRUE(Video::setDisplayDevice("D3D", 800, 600, 32, false));
   EXPECT_EQ(gVideoCalls.back().device, "D3D");
   EXPECT_EQ(contest::call({"getDisplayDeviceList"}), "D3D");
}

TEST_F(VideoLayerTest, RedirectToAnAbsentDeviceFallsBackToTheOneAskedFor)
{
   // Only OpenGL exists and no preference allows it yet (a fresh game): the
   // redirect to D3D has nowhere to go, so OpenGL itself is activated, with
   // the mode asked for, and one line says so.
   add("OpenGL");
   {
      contest::CapturedOutput out;
      EXPECT_TRUE(Video::setDisplayDevice("OpenGL", 640, 480, 32, false));
      EXPECT_TRUE(out.saw("Video::setDisplayDevice - no \"D3D\" display device; using \"OpenGL\" as asked."));
      EXPECT_FALSE(out.saw("display device not found"));
   }
   // Exactly one activation is recorded, so the failed redirect did not reach a device before the
   // fallback.
   ASSERT_EQ(gVideoCalls.size(), 1u);
   EXPECT_EQ(gVideoCalls[0].device, "OpenGL");
   EXPECT_EQ(gVideoCalls[0].w, 640u);
   EXPECT_EQ(contest::call({"getDisplayDeviceList"}), "OpenGL");

   // The same for a D3D-only list that does not allow D3D.
   Video::releaseDevices();
   add("D3D");
   // Allowing OpenGL but not D3D is what makes the policy try to send this request to the absent
   // OpenGL device.
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   gVideoCalls.clear();
   EXPECT_TRUE(Video::setDisplayDevice("D3D", 800, 600, 32, true));
   ASSERT_EQ(gVideoCalls.size(), 1u);
   EXPECT_EQ(gVideoCalls[0].device, "D3D");
}

TEST_F(VideoLayerTest, ResolutionListHonoursClipHighAndOnly16)
{
   RecordingDevice* d = add("OpenGL");
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   EXPECT_EQ(contest::call({"getResolutionList", "OpenGL"}),
             "640 480 32\t800 600 32\t1024 768 32\t1280 1024 32\t800 600 16");
   Con::writeBoolVariable("pref::Video::clipHigh", true);
   EXPECT_EQ(contest::call({"getResolutionList", "OpenGL"}), "640 480 32\t800 600 32\t1024 768 32\t800 600 16");
   // Clipping removes the 1280x1024 mode from the device's own list, not just from the returned
   // text: five modes become four.
   EXPECT_EQ(d->mResolutionList.size(), 4u);
   Con::writeBoolVariable("pref::Video::only16", true);
   EXPECT_EQ(contest::call({"getResolutionList", "OpenGL"}), "800 600 16");
   contest::CapturedOutput out;
   EXPECT_EQ(contest::call({"getResolutionList", "Nope"}), "");
   EXPECT_TRUE(out.saw("\"Nope\" display device not found!"));
   EXPECT_EQ(contest::call({"isDeviceFullScreenOnly", "OpenGL"}), "0");
}

TEST_F(VideoLayerTest, StepsThroughResolutionsOfTheSameDepth)
{
   add("OpenGL");
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   ASSERT_TRUE(Video::setDisplayDevice("OpenGL", 800, 600, 32, true));
   EXPECT_EQ(contest::call({"nextResolution"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "1024 768 32");
   EXPECT_EQ(contest::call({"nextResolution"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "1280 1024 32");
   // From the widest 32-bit mode the scan finds none and takes the last
   // mode, which is 16-bit: refused.
   EXPECT_EQ(contest::call({"nextResolution"}), "0");
   // The refused step left the mode at 1280x1024, so stepping back gives 1024x768.
   EXPECT_EQ(contest::call({"prevResolution"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "1024 768 32");
   EXPECT_EQ(contest::call({"prevResolution"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "800 600 32");

   // setRes with a depth other than 16 or 32 keeps the current depth.
   EXPECT_EQ(contest::call({"setRes", "640", "480", "24"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "640 480 32");
   // switchBitDepth only in full screen.
   EXPECT_EQ(contest::call({"switchBitDepth"}), "1");
   EXPECT_EQ(contest::call({"getRes"}), "640 480 16");
   // Changes only the flag, without going through a device, to reach the windowed case of
   // switchBitDepth.
   Video::setFullScreenFlag(false);
   contest::CapturedOutput out;
   EXPECT_EQ(contest::call({"switchBitDepth"}), "0");
   EXPECT_TRUE(out.saw("Can only switch bit depth in full-screen mode!"));
}

TEST_F(VideoLayerTest, GammaOffsetAppliesOnTopOfTheDeviceBase)
{
   RecordingDevice* d = add("OpenGL");
   Con::writeBoolVariable("pref::Video::allowOpenGL", true);
   ASSERT_TRUE(Video::setDisplayDevice("OpenGL", 800, 600, 32, false));
   // Activation learned the base (1.0) and applied base + 0.
   ASSERT_EQ(d->gammaSet.size(), 1u);
   EXPECT_FLOAT_EQ(d->gammaSet[0], 1.0f);
   // The expected values fit an offset of 0.5 minus the argument, with the argument held to 0..1.
   // So 0.5 gives 0, which is already in force, and the device is not called. An argument of 2
   // counts as 1 and gives -0.5, so the device gets 1.0 - 0.5 = 0.5. An argument of -3 counts as 0
   // and gives +0.5, so the device gets 1.5.
   contest::call({"videoSetGammaCorrection", "0.5"});
   EXPECT_EQ(d->gammaSet.size(), 1u);
   contest::call({"videoSetGammaCorrection", "2"});
   ASSERT_EQ(d->gammaSet.size(), 2u);
   EXPECT_FLOAT_EQ(d->gammaSet[1], 0.5f);
   contest::call({"videoSetGammaCorrection", "-3"});
   EXPECT_FLOAT_EQ(d->gammaSet.back(), 1.5f);
   EXPECT_FLOAT_EQ(Video::gammaOffset(), 0.5f);
}

TEST(DisplayModeChoice, ClosestModeByDistance)
{
   Vector<VideoMode> list;
   list.push_back(VideoMode(1024, 768, 32));
   list.push_back(VideoMode(800, 600, 32));
   list.push_back(VideoMode(800, 600, 16));
   struct Case
   {
      U32 w, h, bpp;
      bool countDepth;
      VideoMode expected;
   };
   // For 1000x700 the first mode is off by 24 and 68, the second by 200 and 100, so 1024x768 wins.
   // Depth 24 is 8 away from both 32 and 16, and the tie goes to the mode listed first. When depth
   // is not counted, the two 800x600 modes tie in the same way and the 32-bit one wins. A request
   // far above every mode still gets the nearest one.
   const Case cases[] = {
      {1000, 700, 32, true, {1024, 768, 32}},
      {800, 600, 16, true, {800, 600, 16}},
      {800, 600, 24, true, {800, 600, 32}},
      {810, 590, 16, true, {800, 600, 16}},
      {810, 590, 16, false, {800, 600, 32}},
      {5000, 5000, 32, true, {1024, 768, 32}},
   };
   for (const Case& c : cases)
   {
      VideoMode got;
      ASSERT_TRUE(closestMode(list, c.w, c.h, c.bpp, c.countDepth, got));
      EXPECT_EQ(got, c.expected) << c.w << "x" << c.h << "x" << c.bpp;
   }
   Vector<VideoMode> empty;
   VideoMode got;
   // With no modes to choose from the function reports failure, so callers must check the result
   // before using the mode.
   EXPECT_FALSE(closestMode(empty, 640, 480, 32, true, got));
}

TEST(GammaRamp, BuildAndEstimateAgree)
{
   // Three tables of 256 entries, one for each colour, stored one after the other. The checks at
   // 256 + 128 and 512 + 255 confirm that all three are filled alike.
   U16 ramp[768];
   buildGammaRamp(1.0f, ramp);
   EXPECT_EQ(ramp[0], 0);
   // Fits 128 / 256 * 65535 = 32767.5 with the fraction cut off. Dividing by 255 instead would
   // give 32896.
   EXPECT_EQ(ramp[128], 32767);
   EXPECT_EQ(ramp[256 + 128], ramp[128]);
   EXPECT_EQ(ramp[512 + 255], ramp[255]);
   F32 gamma = 0.0f;
   buildGammaRamp(0.8f, ramp);
   ASSERT_TRUE(estimateGamma(ramp, gamma));
   // The ramp holds whole numbers, so the gamma worked back from it is only close to the one put
   // in.
   EXPECT_NEAR(gamma, 0.8f, 0.01f);
}
