// The OpenAL entry table: fall-backs without a library, all-or-nothing
// binding, and the real library.
#include "audioFixture.h"

#include "audio/audioDataBlock.h"

#include <cstring>
#include <dlfcn.h>

namespace
{
   void* withoutRewindv(void* library, const char* name)
   {
      if (std::strcmp(name, "alSourceRewindv") == 0)
         return nullptr;
      return ::dlsym(library, name);
   }
}

TEST_F(AudioFixture, WithoutTheLibraryEveryCallFallsBackSilently)
{
   restest::ConsoleCapture capture;
   setOpenALLibraryName("libvelmira-no-such-openal.so.9");
   EXPECT_FALSE(loadOpenAL());
   EXPECT_FALSE(isOpenALLoaded());
   EXPECT_FALSE(startDriver());
   EXPECT_TRUE(capture.lines().empty()) << capture.all();

   // The fall-backs answer "no device" and leave out-parameters alone.
   EXPECT_EQ(gAL.alGetError(), AL_INVALID_VALUE);
   EXPECT_EQ(gAL.alGetEnumValue("AL_GAIN"), AL_INVALID_ENUM);
   EXPECT_EQ(gAL.alcGetError(nullptr), ALC_INVALID_DEVICE);
   EXPECT_EQ(gAL.alcOpenDevice(nullptr), nullptr);
   EXPECT_EQ(gAL.alGetString(AL_VENDOR), nullptr);
   EXPECT_FALSE(gAL.alIsBuffer(1));
   EXPECT_EQ(gAL.alGetDouble(AL_GAIN), 0.0);
   ALint value = 1234;
   gAL.alGetSourcei(1, AL_SOURCE_STATE, &value);
   EXPECT_EQ(value, 1234);
   ALuint names[4] = {7, 7, 7, 7};
   gAL.alGenBuffers(4, names);
   EXPECT_EQ(names[0], 7u);

   // Sounds cannot be made and nothing plays.
   SoundSettings settings;
   EXPECT_EQ(alxCreateSource(&settings, "x.wav", nullptr, nullptr), 0u);
   for (AUDIOHANDLE h : {0u, 1u, 0x80000001u, 0x40000001u})
      EXPECT_FALSE(alxIsPlaying(h));
   EXPECT_EQ(alxPlay(1u), 0u);
   updateSoundSources();
}

TEST_F(AudioFixture, ALibraryMissingOneEntryReportsItOnceAndKeepsTheFallbacks)
{
   restest::ConsoleCapture capture;
   setOpenALSymbolLookup(withoutRewindv);
   EXPECT_FALSE(loadOpenAL());
   EXPECT_EQ(capture.count("Missing OpenAL"), 1u) << capture.all();
   EXPECT_EQ(capture.count(" Missing OpenAL function 'alSourceRewindv'"), 1u);
   EXPECT_FALSE(isOpenALLoaded());
   EXPECT_EQ(gAL.alGetError(), AL_INVALID_VALUE);
   EXPECT_EQ(gAL.alcOpenDevice(nullptr), nullptr);
   EXPECT_FALSE(startDriver());
}

TEST_F(AudioFixture, TheRealLibraryBindsEveryCoreEntry)
{
   restest::ConsoleCapture capture;
   ASSERT_TRUE(loadOpenAL());
   EXPECT_TRUE(isOpenALLoaded());
   EXPECT_EQ(capture.count(" Missing OpenAL function"), 0u) << capture.all();
   // The extension entries are optional and absent on this platform: the
   // load says nothing of them.
   EXPECT_EQ(capture.count("Missing OpenAL"), 0u) << capture.all();
   EXPECT_EQ(capture.count("EAX"), 0u) << capture.all();
   ALCdevice* device = gAL.alcOpenDevice(nullptr);
   ASSERT_NE(device, nullptr);
   gAL.alcCloseDevice(device);

   // A second load starts from scratch; unloading restores the fall-backs.
   ASSERT_TRUE(loadOpenAL());
   unloadOpenAL();
   EXPECT_FALSE(isOpenALLoaded());
   EXPECT_EQ(gAL.alGetError(), AL_INVALID_VALUE);
}
