// CD audio: the front end and its script functions, driven through a fake
// device behind RedBookDevice (this platform has no CD device).
#include "../console/simTestUtil.h"

#include "audio/redbook.h"

#include <gtest/gtest.h>

namespace
{
   // A drive holding a disc of `tracks` tracks; it records what it was asked.
   class FakeDrive : public RedBookDevice
   {
   public:
      explicit FakeDrive(const char* name, U32 tracks) : mTracks(tracks) { setDeviceName(name); }

      bool open() override
      {
         // A second open without a close in between fails and leaves the drive acquired, so
         // whoever opens it again must close it first.
         if (mAcquired)
         {
            RedBook::setLastError("Device is already open.");
            return false;
         }
         mAcquired = true;
         RedBook::setLastError("");
         return true;
      }
      bool close() override
      {
         if (!acquired())
            return false;
         mAcquired = false;
         RedBook::setLastError("");
         return true;
      }
      bool play(U32 track) override
      {
         if (!acquired())
            return false;
         // Tracks count from 0, so a disc of 3 tracks accepts 0 to 2 and refuses 3. A refused play
         // leaves mPlaying as it was.
         if (track >= mTracks)
         {
            RedBook::setLastError("Track index is out of range");
            return false;
         }
         mPlaying = S32(track);
         RedBook::setLastError("");
         return true;
      }
      bool stop() override
      {
         if (!acquired())
            return false;
         mPlaying = -1;
         return true;
      }
      bool getTrackCount(U32* count) override
      {
         if (!acquired())
            return false;
         *count = mTracks;
         return true;
      }
      bool getVolume(F32* volume) override
      {
         if (!acquired())
            return false;
         *volume = F32(mVolume) / 65535.0f;
         return true;
      }
      bool setVolume(F32 volume) override
      {
         if (!acquired())
            return false;
         // Scaling by 65536 and capping at 0xFFFF turns 1.0 into 65536 and then 65535, which
         // getVolume divides by 65535 to give exactly 1. A volume of 0.5 becomes 0x8000.
         U32 value = U32(volume * 65536.0f);
         mVolume = value > 0xFFFF ? 0xFFFF : value;
         return true;
      }
      // The end of the track: the platform's notice of a completed play.
      void finishTrack()
      {
         // The drive is already idle when the notice goes out, so a callback that looked at it
         // would not find the finished track still playing.
         mPlaying = -1;
         handleRedBookNotify(1, this);
      }

      U32 mTracks;
      // Zero-based index of the playing track; -1 means stopped, since 0 is a valid track.
      S32 mPlaying = -1;
      U32 mVolume = 0x8000;

   private:
      // Records the error text itself, so the methods that call it need only return false.
      bool acquired()
      {
         if (!mAcquired)
            RedBook::setLastError("Device has not been acquired");
         return mAcquired;
      }
   };

   class Redbook : public simtest::SimFixture
   {
   protected:
      void TearDown() override
      {
         // The device list and last error sit behind static functions and would outlive a test.
         // Shutting down here, while the script environment of the base fixture still exists,
         // keeps an installed fake from being counted by the next test.
         RedBook::shutDown();
         simtest::SimFixture::TearDown();
      }
   };
}

TEST_F(Redbook, NoDriveOnThisPlatform)
{
   RedBook::startUp();
   EXPECT_EQ(contest::call({"redbookGetDeviceCount"}), "0");
   EXPECT_EQ(contest::call({"redbookOpen"}), "0");
   EXPECT_EQ(contest::call({"redbookGetLastError"}), "Failed to find device");
   EXPECT_EQ(contest::call({"redbookGetDeviceName", "0"}), "");
   EXPECT_EQ(contest::call({"redbookGetLastError"}), "Invalid device index");
   // Each of these needs an open device. The error is read straight after each call, before
   // another call can replace it.
   for (const char* fn : {"redbookClose", "redbookStop", "redbookGetTrackCount", "redbookGetVolume"})
   {
      SCOPED_TRACE(fn);
      EXPECT_EQ(contest::call({fn}), "0");
      EXPECT_EQ(contest::call({"redbookGetLastError"}), "No device is currently open");
   }
   EXPECT_EQ(contest::call({"redbookPlay", "0"}), "0");
   EXPECT_EQ(contest::call({"redbookSetVolume", "1"}), "0");
}

TEST_F(Redbook, PlaysTracksOfAFakeDriveAndCallsBackAtTheEnd)
{
   // Allocated with new and handed to installDevice; the test keeps the pointer only to look
   // inside the drive and does not delete it.
   FakeDrive* drive = new FakeDrive("/dev/fakecd", 3);
   RedBook::installDevice(drive);
   EXPECT_EQ(contest::call({"redbookGetDeviceCount"}), "1");
   EXPECT_EQ(contest::call({"redbookGetDeviceName", "0"}), "/dev/fakecd");
   // The name is matched without regard to case.
   EXPECT_EQ(contest::call({"redbookOpen", "/DEV/FAKECD"}), "1");
   EXPECT_EQ(contest::call({"redbookGetLastError"}), "");
   EXPECT_EQ(contest::call({"redbookOpen", "nothing"}), "0");
   EXPECT_EQ(contest::call({"redbookGetLastError"}), "Failed to find device");
   // With no name given, the installed drive is picked. FakeDrive::open refuses an acquired drive,
   // so this success also shows that the drive was released after the first open.
   EXPECT_EQ(contest::call({"redbookOpen"}), "1");
   EXPECT_EQ(contest::call({"redbookGetTrackCount"}), "3");

   EXPECT_EQ(contest::call({"redbookPlay", "0"}), "1");
   EXPECT_EQ(drive->mPlaying, 0);
   EXPECT_EQ(contest::call({"redbookPlay", "3"}), "0");
   EXPECT_EQ(contest::call({"redbookGetLastError"}), "Track index is out of range");

   // The callback appends to a global instead of setting it, so a repeated notice would show as a
   // second "PlayFinished;".
   contest::call({"eval", "function RedBookCallback(%kind) { $redbookHeard = $redbookHeard @ %kind @ \";\"; }"});
   contest::call({"eval", "$redbookHeard = \"\";"});
   drive->finishTrack();
   EXPECT_EQ(contest::call({"eval", "return $redbookHeard;"}), "PlayFinished;");
   // A notice from a device that is not the current one is not passed on.
   FakeDrive other("/dev/other", 1);
   handleRedBookNotify(1, &other);
   // Kind 2 from the current drive adds nothing to the text either; kind 1 is the one heard as
   // PlayFinished.
   handleRedBookNotify(2, drive);
   EXPECT_EQ(contest::call({"eval", "return $redbookHeard;"}), "PlayFinished;");

   EXPECT_EQ(contest::call({"redbookSetVolume", "1"}), "1");
   EXPECT_EQ(drive->mVolume, 0xFFFFu);
   EXPECT_EQ(contest::call({"redbookGetVolume"}), "1");
   // A negative volume is silence, not full volume.
   EXPECT_EQ(contest::call({"redbookSetVolume", "-0.5"}), "1");
   EXPECT_EQ(drive->mVolume, 0u);
   EXPECT_EQ(contest::call({"redbookStop"}), "1");
   EXPECT_EQ(contest::call({"redbookClose"}), "1");
   EXPECT_EQ(contest::call({"redbookClose"}), "0");
   // This is the front end's own message. The fake would have said "Device has not been acquired",
   // so the second close did not reach it.
   EXPECT_EQ(contest::call({"redbookGetLastError"}), "No device is currently open");
}

TEST_F(Redbook, LastErrorTextLimits)
{
   RedBook::setLastError(nullptr);
   EXPECT_STREQ(RedBook::getLastError(), "Invalid error string passed");
   // 1023 characters is the longest text kept. One more is not cut short but replaced as a whole
   // by the message that a null pointer gets.
   RedBook::setLastError(std::string(1023, 'x').c_str());
   EXPECT_EQ(std::string(RedBook::getLastError()).size(), 1023u);
   RedBook::setLastError(std::string(1024, 'x').c_str());
   EXPECT_STREQ(RedBook::getLastError(), "Invalid error string passed");
   EXPECT_FALSE(RedBook::openDevice(nullptr));
   EXPECT_STREQ(RedBook::getLastError(), "Invalid device passed");
   EXPECT_FALSE(RedBook::openByName(nullptr));
   EXPECT_STREQ(RedBook::getLastError(), "Invalid device name");
}
