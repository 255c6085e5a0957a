// Sound datablocks: fields, the corrections made when they are added, the
// pointer field types, and their packed network forms.
#include "audioFixture.h"

#include "audio/audioDataBlock.h"
#include "console/simBase.h"
#include "core/bitStream.h"

#include <cmath>

namespace
{
   // Null when the name is unknown or belongs to an object of another class, so a non-null result
   // also proves the class.
   template <class T>
   T* declared(const char* name)
   {
      return dynamic_cast<T*>(Sim::lookupObject(name));
   }

   // Writes a datablock's packet and reads it into a fresh one of its class.
   template <class T>
   struct RoundTrip
   {
      // The writer and the reader share this one buffer. It is declared before stream because
      // members are built in order and stream is set up on it.
      U8 buffer[1024] = {};
      BitStream stream{buffer, sizeof(buffer)};
      S32 bitsWritten = 0;
      T received;

      // The bit count must be taken before the position goes back to 0, and reading must start at
      // 0 to see the packet from its first bit. received starts with its class's defaults, so a
      // field the packet leaves out shows up as a default.
      explicit RoundTrip(T* sent)
      {
         sent->writePacket(&stream);
         bitsWritten = stream.getBitPosition();
         stream.setBitPosition(0);
         received.readPacket(&stream);
      }
   };
}

TEST_F(AudioFixture, DescriptionCorrectionsWhenAdded)
{
   // Desc3D takes DescFlat's values and overrides some, so it still has maxDistance 5,
   // referenceDistance 10 and the cone angles 400 and 90. The same distances and angles are
   // thereby checked once without is3D and once with it.
   contest::call({"eval",
                  "datablock AudioDescription(DescFlat) { volume = 2; maxDistance = 5; referenceDistance = 10;"
                  " coneInsideAngle = 400; coneOutsideAngle = 90; type = 40; loopCount = -7;"
                  " minLoopGap = 50; maxLoopGap = 20; };"
                  "datablock AudioDescription(Desc3D : DescFlat) { is3D = true; volume = -1; type = -2;"
                  " coneVector = \"0 0 2\"; minLoopGap = 0; maxLoopGap = -5; environmentLevel = 3; };"});
   AudioDescription* flat = declared<AudioDescription>("DescFlat");
   AudioDescription* solid = declared<AudioDescription>("Desc3D");
   ASSERT_NE(flat, nullptr);
   ASSERT_NE(solid, nullptr);

   const SoundSettings& f = *flat->getSettings();
   // Volume is held to 0..1: 2 becomes 1 here, and the -1 of Desc3D becomes 0.
   EXPECT_EQ(f.volume, 1.0f);
   EXPECT_EQ(f.loopCount, -1);
   EXPECT_EQ(f.minLoopGap, 50);
   // A maximum gap below the minimum is raised to it: 20 becomes 50.
   EXPECT_EQ(f.maxLoopGap, 50);
   // Channel 40 is out of range and falls back to 0, unlike a negative channel, which is kept.
   EXPECT_EQ(f.type, 0);
   // Without is3D the distances and cone values stay as given.
   EXPECT_EQ(f.maxDistance, 5.0f);
   EXPECT_EQ(f.referenceDistance, 10.0f);
   EXPECT_EQ(f.coneInsideAngle, 400);
   EXPECT_EQ(f.coneOutsideAngle, 90);

   const SoundSettings& s = *solid->getSettings();
   EXPECT_EQ(s.volume, 0.0f);
   // The maximum must lie beyond the reference distance, so 5 against a reference of 10 turns into
   // 10.01.
   EXPECT_FLOAT_EQ(s.maxDistance, 10.01f);
   EXPECT_EQ(s.referenceDistance, 10.0f);
   EXPECT_EQ(s.coneInsideAngle, 360);
   // The inside angle is cut from 400 to 360 first, and the outside angle may not be smaller than
   // it, so 90 is raised to 360.
   EXPECT_EQ(s.coneOutsideAngle, 360);
   // The cone vector is normalised: "0 0 2" becomes 0 0 1.
   EXPECT_FLOAT_EQ(s.coneVector.z, 1.0f);
   EXPECT_EQ(s.environmentLevel, 1.0f);
   EXPECT_EQ(s.maxLoopGap, 0);
   EXPECT_EQ(s.minLoopGap, 0);
   // A negative channel stays negative: sound creation refuses it.
   EXPECT_EQ(s.type, -2);
   // The corrections above need no sound driver; it is started only for the attempt to create a
   // source.
   ASSERT_TRUE(startDriver());
   EXPECT_EQ(alxCreateSource(solid, "x.wav"), 0u);
}

TEST_F(AudioFixture, DescriptionPacketRoundTrip)
{
   // type 9 does not fit the channel's three bits: 9 is 1001 in binary, and the low bits 001
   // arrive as 1.
   contest::call({"eval",
                  "datablock AudioDescription(DescNet) { volume = 0.5; isLooping = true; loopCount = 3;"
                  " minLoopGap = 10; maxLoopGap = 20; isStreaming = true; is3D = true;"
                  " referenceDistance = 2.5; maxDistance = 40; coneInsideAngle = 90; coneOutsideAngle = 300;"
                  " coneOutsideVolume = 0.25; coneVector = \"1 0 0\"; environmentLevel = 0.75; type = 9; };"
                  "datablock AudioDescription(DescPlain) { volume = 1; type = 3; };"});
   RoundTrip<AudioDescription> full(declared<AudioDescription>("DescNet"));
   // r refers into full.received, so full has to stay alive for all the checks below.
   const SoundSettings& r = *full.received.getSettings();
   // Volumes travel in six bits, 0 to 63, so a value may come back up to a step of 1/63 away; 0.5
   // would be 31.5 steps and cannot arrive exactly.
   EXPECT_NEAR(r.volume, 0.5f, 1.0f / 63.0f);
   EXPECT_TRUE(r.isLooping);
   EXPECT_EQ(r.loopCount, 3);
   EXPECT_EQ(r.minLoopGap, 10);
   EXPECT_EQ(r.maxLoopGap, 20);
   EXPECT_TRUE(r.isStreaming);
   EXPECT_TRUE(r.is3D);
   // Distances and environmentLevel are sent as full 32-bit floats, hence the exact comparisons;
   // the volumes and the cone vector are packed and need a tolerance.
   EXPECT_EQ(r.referenceDistance, 2.5f);
   EXPECT_EQ(r.maxDistance, 40.0f);
   EXPECT_EQ(r.coneInsideAngle, 90);
   EXPECT_EQ(r.coneOutsideAngle, 300);
   EXPECT_NEAR(r.coneOutsideVolume, 0.25f, 1.0f / 63.0f);
   EXPECT_NEAR(r.coneVector.x, 1.0f, 0.02f);
   EXPECT_EQ(r.environmentLevel, 0.75f);
   // Channels arrive as their low three bits.
   EXPECT_EQ(r.type, 1);
   // 6 + 1 + 96 + 1 + 1 + 64 + 9 + 9 + 6 + unit vector + 32 + 3 bits.
   EXPECT_GT(full.bitsWritten, 6 + 1 + 96 + 1 + 1 + 64 + 18 + 6 + 32 + 3);

   // Without looping and 3D only the volume, three flags and the channel.
   RoundTrip<AudioDescription> plain(declared<AudioDescription>("DescPlain"));
   // Twelve bits in all: neither the loop count and gaps nor the distances, cone and environment
   // values are written when their flag is off.
   EXPECT_EQ(plain.bitsWritten, 6 + 1 + 1 + 1 + 3);
   EXPECT_EQ(plain.received.getSettings()->volume, 1.0f);
   EXPECT_EQ(plain.received.getSettings()->type, 3);
   EXPECT_FALSE(plain.received.getSettings()->isLooping);
}

TEST_F(AudioFixture, EnvironmentPacketForms)
{
   // EnvRoom also sets roomHF, which shows below that a preset keeps the other fields out of the
   // packet.
   contest::call({"eval",
                  "datablock AudioEnvironment(EnvRoom) { useRoom = true; room = \"cave\"; roomHF = -500; };"
                  "datablock AudioEnvironment(EnvFull) { useRoom = false; roomHF = -500; reflections = 10000;"
                  " reverb = -10000; roomRolloffFactor = 10; decayTime = 20; decayHFRatio = 0.1;"
                  " reflectionsDelay = 0.3; reverbDelay = 0.05; roomVolume = -250; effectVolume = 0.5;"
                  " damping = 2; environmentSize = 50; environmentDiffusion = 1; airAbsorption = -100;"
                  " flags = 63; };"});
   AudioEnvironment* room = declared<AudioEnvironment>("EnvRoom");
   ASSERT_NE(room, nullptr);
   // The lower-case "cave" is matched without regard to case, and the field reads back in the
   // spelling of the preset table.
   EXPECT_EQ(room->mRoom, 8);
   EXPECT_EQ(contest::call({"eval", "return EnvRoom.room;"}), "CAVE");

   // Only the preset travels; the receiver keeps its defaults.
   RoundTrip<AudioEnvironment> preset(room);
   // One flag bit for useRoom and five bits for the preset number.
   EXPECT_EQ(preset.bitsWritten, 1 + 5);
   EXPECT_EQ(preset.received.mRoom, 8);
   // The sender's -500 was not written, so this is the default of the fresh datablock.
   EXPECT_EQ(preset.received.mRoomHF, 0);

   RoundTrip<AudioEnvironment> full(declared<AudioEnvironment>("EnvFull"));
   // 149 bits, the leading 1 being the useRoom flag. Changing the width of a field changes this
   // sum, and the writer and reader must then change together.
   EXPECT_EQ(full.bitsWritten, 1 + 14 + 15 + 14 + 8 + 8 + 8 + 9 + 7 + 14 + 8 + 9 + 10 + 8 + 10 + 6);
   const AudioEnvironment& r = full.received;
   EXPECT_FALSE(r.mUseRoom);
   EXPECT_EQ(r.mRoomHF, -500);
   EXPECT_EQ(r.mReflections, 10000);
   EXPECT_EQ(r.mReverb, -10000);
   EXPECT_NEAR(r.mRoomRolloffFactor, 10.0f, 0.001f);
   EXPECT_NEAR(r.mDecayTime, 20.0f, 0.001f);
   EXPECT_NEAR(r.mDecayHFRatio, 0.1f, 0.001f);
   EXPECT_NEAR(r.mReflectionsDelay, 0.3f, 0.001f);
   // The wider tolerances here are one packing step: 0.1/127 for seven bits over a range of 0.1,
   // 1/255 for eight bits over 0..1, and 99/1023, about 0.097, for ten bits over a range of 99.
   EXPECT_NEAR(r.mReverbDelay, 0.05f, 0.1f / 127.0f);
   EXPECT_EQ(r.mRoomVolume, -250);
   EXPECT_NEAR(r.mEffectVolume, 0.5f, 1.0f / 255.0f);
   EXPECT_NEAR(r.mDamping, 2.0f, 0.001f);
   EXPECT_NEAR(r.mEnvironmentSize, 50.0f, 99.0f / 1023.0f);
   EXPECT_NEAR(r.mAirAbsorption, -100.0f, 0.001f);
   EXPECT_EQ(r.mFlags, 63);
}

TEST_F(AudioFixture, SampleEnvironmentPacketForm)
{
   contest::call({"eval",
                  "datablock AudioSampleEnvironment(SampleEnv) { direct = 1000; directHF = -10000; room = -5;"
                  " obstruction = 1; obstructionLFRatio = 0.5; occlusion = 0.25; occlusionLFRatio = 0;"
                  " occlusionRoomRatio = 10; roomRolloff = 5; airAbsorption = 20; outsideVolumeHF = -1;"
                  " flags = 5; };"});
   RoundTrip<AudioSampleEnvironment> trip(declared<AudioSampleEnvironment>("SampleEnv"));
   // 134 bits: five 14-bit integers, seven packed floats of eight or nine bits, and three bits of
   // flags, which just hold the 5 (binary 101).
   EXPECT_EQ(trip.bitsWritten, 14 * 5 + 9 + 8 + 9 + 8 + 9 + 9 + 9 + 3);
   const AudioSampleEnvironment& r = trip.received;
   EXPECT_EQ(r.mDirect, 1000);
   EXPECT_EQ(r.mDirectHF, -10000);
   EXPECT_EQ(r.mRoom, -5);
   // The script above gives this field no value, so it has to come out as 0 while its neighbours
   // carry theirs.
   EXPECT_EQ(r.mUnnamed, 0);
   EXPECT_NEAR(r.mObstruction, 1.0f, 0.001f);
   EXPECT_NEAR(r.mObstructionLFRatio, 0.5f, 1.0f / 255.0f);
   EXPECT_NEAR(r.mOcclusionRoomRatio, 10.0f, 0.001f);
   // Ranged floats are clamped to their range before they are sent.
   EXPECT_NEAR(r.mAirAbsorption, 10.0f, 0.001f);
   EXPECT_EQ(r.mOutsideVolumeHF, -1);
   EXPECT_EQ(r.mFlags, 5);
}

TEST_F(AudioFixture, ProfilePacketAndFileNameChecks)
{
   contest::call({"eval",
                  "datablock AudioDescription(ProfDesc) { volume = 1; };"
                  "datablock AudioSampleEnvironment(ProfEnv) { direct = 1; };"
                  "datablock AudioProfile(ProfSound) { filename = \"sounds/boom.wav\"; description = ProfDesc;"
                  " environment = ProfEnv; };"});
   AudioProfile* profile = declared<AudioProfile>("ProfSound");
   ASSERT_NE(profile, nullptr);
   EXPECT_EQ(profile->mDescription, declared<AudioDescription>("ProfDesc"));
   // Preload is off on the sending side, so the true found after the trip cannot have been copied
   // from it.
   EXPECT_FALSE(profile->mPreload);

   RoundTrip<AudioProfile> trip(profile);
   // Both ends of this trip live in one object system, so the references must resolve to the very
   // same objects and the pointers can be compared.
   EXPECT_EQ(trip.received.mDescription, profile->mDescription);
   EXPECT_EQ(trip.received.mSampleEnvironment, profile->mSampleEnvironment);
   EXPECT_STREQ(trip.received.mFilename, "sounds/boom.wav");
   // A profile received from a server always preloads.
   EXPECT_TRUE(trip.received.mPreload);

   // A file name from elsewhere must be a relative .wav or .ogg inside the
   // game's folders.
   struct Case
   {
      const char* name;
      bool accepted;
   };
   // The refused names are, in turn, an absolute path, steps to a parent folder at the start and
   // in the middle, a foreign extension, a drive with a backslash, an empty folder name, a "."
   // folder, a "~" folder and an extension with no name before it. "a.OGG" shows that the
   // extension's case does not matter.
   const Case cases[] = {
      {"sounds/boom.wav", true}, {"a.OGG", true},           {"/etc/passwd.wav", false},
      {"../up.wav", false},      {"a/../../b.ogg", false},  {"sounds/boom.exe", false},
      {"c:\\x.wav", false},      {"a//b.wav", false},       {"./x.wav", false},
      {"~/x.ogg", false},        {".wav", false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(isSafeSoundFileName(c.name), c.accepted);
      // The name goes straight into the field, past the script. The literals last for the whole
      // program, so the pointer stays valid after the loop.
      profile->mFilename = c.name;
      // A capture for each case, so that the message of an earlier refusal cannot satisfy a later
      // one.
      restest::ConsoleCapture capture;
      RoundTrip<AudioProfile> sent(profile);
      if (c.accepted)
      {
         EXPECT_STREQ(sent.received.mFilename, c.name);
      }
      else
      {
         // A refused name arrives as null, not as an empty or shortened name.
         EXPECT_EQ(sent.received.mFilename, nullptr);
         EXPECT_TRUE(capture.contains("AudioProfile: refused sound file name")) << capture.all();
      }
   }
}

TEST_F(AudioFixture, PointerFieldsAndNetworkableProfiles)
{
   restest::ConsoleCapture capture;
   // NotADesc exists but is of another class, which is a different case from a name that finds
   // nothing.
   contest::call({"eval",
                  "datablock AudioEnvironment(NotADesc) { useRoom = true; };"
                  "datablock AudioProfile(BadPointer) { description = NotADesc; };"
                  });
   AudioProfile* bad = declared<AudioProfile>("BadPointer");
   // The wrong reference costs only the field: the profile itself is still added, with a null
   // description.
   ASSERT_NE(bad, nullptr) << capture.all();
   EXPECT_EQ(bad->mDescription, nullptr);
   EXPECT_TRUE(capture.contains("Object 'NotADesc' is not a member of the 'AudioDescription' data block class"))
      << capture.all();
   // A null pointer field reads back in script as the empty string.
   EXPECT_EQ(contest::call({"eval", "return BadPointer.description;"}), "");

   // A description made as an ordinary object cannot travel with a
   // networked profile.
   capture.clear();
   // "new" makes an ordinary object where "datablock" makes a networkable one; that alone is what
   // the profile is refused for, as the class is right this time.
   contest::call({"eval", "new AudioDescription(LocalDesc) { volume = 1; };"
                          "datablock AudioProfile(NetProfile) { description = LocalDesc; };"});
   EXPECT_TRUE(capture.contains("AudioProfile: data dataBlock not networkable (use datablock to create)."))
      << capture.all();
   // The refusal makes adding the profile fail, so its name is not registered.
   EXPECT_EQ(Sim::lookupObject("NetProfile"), nullptr);
   // The description was added in its own right and outlives the refused profile, so it is deleted
   // separately.
   contest::call({"eval", "LocalDesc.delete();"});
}
