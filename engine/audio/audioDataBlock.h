// The sound datablocks: AudioDescription (how a sound plays), AudioProfile
// (what plays: a file with a description and an optional sample
// environment), AudioEnvironment and AudioSampleEnvironment (reverb settings
// of a room and of one sound, stored and transmitted only).
#pragma once

#include "audio/soundSettings.h"
#include "console/consoleTypes.h"
#include "console/simDataBlock.h"
#include "core/resManager.h"

class AudioEnvironment : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioEnvironment();
   static void registerFields();
   DECLARE_CONOBJECT(AudioEnvironment);

   void writePacket(BitStream* stream) override;
   void readPacket(BitStream* stream) override;

   bool mUseRoom = true;
   S32 mRoom = 0;
   S32 mRoomHF = 0;
   S32 mReflections = 0;
   S32 mReverb = 0;
   F32 mRoomRolloffFactor = 0.1f;
   F32 mDecayTime = 0.1f;
   F32 mDecayHFRatio = 0.1f;
   F32 mReflectionsDelay = 0.0f;
   F32 mReverbDelay = 0.0f;
   S32 mRoomVolume = 0;
   F32 mEffectVolume = 0.0f;
   F32 mDamping = 0.0f;
   F32 mEnvironmentSize = 10.0f;
   F32 mEnvironmentDiffusion = 1.0f;
   F32 mAirAbsorption = 0.0f;
   S32 mFlags = 0;
};

class AudioSampleEnvironment : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioSampleEnvironment();
   static void registerFields();
   DECLARE_CONOBJECT(AudioSampleEnvironment);

   void writePacket(BitStream* stream) override;
   void readPacket(BitStream* stream) override;

   S32 mDirect = 0;
   S32 mDirectHF = 0;
   S32 mRoom = 0;
   S32 mUnnamed = 0;    // no script field; always 0, transmitted
   F32 mObstruction = 0.0f;
   F32 mObstructionLFRatio = 0.0f;
   F32 mOcclusion = 0.0f;
   F32 mOcclusionLFRatio = 0.0f;
   F32 mOcclusionRoomRatio = 0.0f;
   F32 mRoomRolloff = 0.0f;
   F32 mAirAbsorption = 0.0f;
   S32 mOutsideVolumeHF = 0;
   S32 mFlags = 0;
};

class AudioDescription : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioDescription();
   static void registerFields();
   DECLARE_CONOBJECT(AudioDescription);

   bool onAdd() override;
   void writePacket(BitStream* stream) override;
   void readPacket(BitStream* stream) override;

   const SoundSettings* getSettings() const { return &mSettings; }

   SoundSettings mSettings;
};

class AudioProfile : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   AudioProfile();
   ~AudioProfile() override;
   static void registerFields();
   DECLARE_CONOBJECT(AudioProfile);

   bool onAdd() override;
   bool preload(bool server, char* errorBuffer, U32 errorBufferSize) override;
   void writePacket(BitStream* stream) override;
   void readPacket(BitStream* stream) override;

   InternedString mFilename = nullptr;
   SimObjectPtr<AudioDescription> mDescription;
   SimObjectPtr<AudioSampleEnvironment> mSampleEnvironment;
   bool mPreload = false;
   ResourceHandle mBuffer;   // the preloaded AudioBuffer
};

// True when a sound file name received from elsewhere is acceptable: a
// relative ".wav" or ".ogg" path that stays inside the game's folders.
bool isSafeSoundFileName(const char* name);

namespace Sim
{
   AudioProfile* findAudioProfile(const char* text);
}

DefineConsoleType(TypeAudioEnvironmentPtr)
DefineConsoleType(TypeAudioSampleEnvironmentPtr)
DefineConsoleType(TypeAudioDescriptionPtr)
DefineConsoleType(TypeAudioProfilePtr)
