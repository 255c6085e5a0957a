/*
 * Gives the sound datablocks their script fields, checks descriptions and profiles when they are
 * added, and packs all four classes into bit streams. Each writePacket is mirrored by a readPacket
 * that must take the same values in the same order, with the same ranges and bit counts, because
 * nothing in the stream marks where a field starts. A profile sends its description and sample
 * environment as datablock ids, so the reader gets a null reference for one it does not hold yet.
 * Ranged floats are cut to a few bits, so the receiver's values are close to the sender's rather
 * than equal.
 */
#include "audio/audioDataBlock.h"

#include "audio/audioBuffer.h"
#include "audio/openAL.h"
#include "console/console.h"
#include "console/consoleObject.h"
#include "math/mathTypes.h"
#include "console/simBase.h"
#include "console/simObjectRefType.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

#include <cmath>
#include <cstring>

// The implementation half of the DECLARE_CONOBJECT in each class; a new datablock class needs
// both.
IMPLEMENT_CO_DATABLOCK(AudioEnvironment);
IMPLEMENT_CO_DATABLOCK(AudioSampleEnvironment);
IMPLEMENT_CO_DATABLOCK(AudioDescription);
IMPLEMENT_CO_DATABLOCK(AudioProfile);

namespace
{
   // Both ends of the range count as networked. AudioProfile::onAdd uses this to tell whether a
   // reference can be sent as an offset from DataBlockObjectIdFirst.
   bool isNetworkedId(SimId id) { return id >= DataBlockObjectIdFirst && id <= DataBlockObjectIdLast; }

   // Bits of a ranged integer [a, b]: floorLog2(nextPowerOfTwo(b - a + 1)).
   S32 rangedBits(S32 a, S32 b)
   {
      // The span counts both ends. For [-10000, 0] it is 10001, which rounds up to 16384 and gives
      // 14 bits; [-10000, 10000] spans 20001, rounds up to 32768 and gives 15.
      U32 span = U32(b - a + 1);
      U32 pow2 = 1;
      while (pow2 < span)
         pow2 <<= 1;
      S32 bits = 0;
      while ((1u << (bits + 1)) <= pow2 && bits < 31)
         bits++;
      return bits;
   }

   // Sends the distance from the lower bound, which is never negative for a value inside [a, b]:
   // in [-10000, 0] the value -2500 goes out as 7500. Reader and writer both derive the bit count
   // from the bounds, so changing a bound on one side alone breaks the stream.
   void writeRangedInt(BitStream* stream, S32 value, S32 a, S32 b)
   {
      stream->packUInt(U32(value - a), rangedBits(a, b));
   }

   // Adds the lower bound back to the unsigned offset that writeRangedInt sent, so 7500 in
   // [-10000, 0] becomes -2500 again. Integers in range come back exactly.
   S32 readRangedInt(BitStream* stream, S32 a, S32 b)
   {
      return S32(stream->unpackUInt(rangedBits(a, b))) + a;
   }

   // Maps [a, b] onto the whole numbers 0 to 2^bits - 1 and drops the fraction. With 8 bits, 0.5
   // in [0, 1] becomes 127.5, is sent as 127 and is read back as about 0.498.
   void writeRangedFloat(BitStream* stream, F32 value, F32 a, F32 b, S32 bits)
   {
      // Out-of-range values are pulled to the nearest bound first; a negative quotient could not
      // be converted to U32 below.
      if (value < a)
         value = a;
      if (value > b)
         value = b;
      // The highest code stands for b itself, so both bounds survive the trip apart from float
      // rounding. The reader must divide by this same number.
      const F32 max = F32((1u << bits) - 1);
      stream->packUInt(U32((value - a) / (b - a) * max), bits);
   }

   // The inverse of writeRangedFloat: code 0 gives a, and the highest code gives b. The result
   // cannot leave [a, b] by more than rounding, whatever bits arrive.
   F32 readRangedFloat(BitStream* stream, F32 a, F32 b, S32 bits)
   {
      const F32 max = F32((1u << bits) - 1);
      return a + F32(stream->unpackUInt(bits)) / max * (b - a);
   }

   // Null both when no object has the id and when the object is of another class, so a received id
   // cannot put a wrong type into a reference.
   template <class T>
   T* findDataBlockById(U32 id)
   {
      return dynamic_cast<T*>(Sim::findObject(SimId(id)));
   }

   // The numbers are what mRoom stores and what AudioEnvironment::writePacket sends in 5 bits, so
   // they have to stay below 32; the highest here is 25. Renumbering a row changes the meaning of
   // values already sent or stored.
   const EnumTable::Enums kRoomPresets[] = {
      {0, "GENERIC"},     {1, "PADDEDCELL"},      {2, "ROOM"},         {3, "BATHROOM"},
      {4, "LIVINGROOM"},  {5, "STONEROOM"},       {6, "AUDITORIUM"},   {7, "CONCERTHALL"},
      {8, "CAVE"},        {9, "ARENA"},           {10, "HANGAR"},      {11, "CARPETEDHALLWAY"},
      {12, "HALLWAY"},    {13, "STONECORRIDOR"},  {14, "ALLEY"},       {15, "FOREST"},
      {16, "CITY"},       {17, "MOUNTAINS"},      {18, "QUARRY"},      {19, "PLAIN"},
      {20, "PARKINGLOT"}, {21, "SEWERPIPE"},      {22, "UNDERWATER"},  {23, "DRUGGED"},
      {24, "DIZZY"},      {25, "PSYCHOTIC"},
   };
   // The count is written by hand and must be changed along with the rows above.
   const EnumTable kRoomPresetTable = {26, kRoomPresets};
}

namespace Sim
{
   // Gives null for null text, for a name that finds nothing and for an object that is not an
   // AudioProfile, so callers need just one test.
   AudioProfile* findAudioProfile(const char* text)
   {
      return text ? dynamic_cast<AudioProfile*>(Sim::lookupObject(text)) : nullptr;
   }
}

// Console types that let a script field hold a reference to one of these classes.
// AudioProfile::registerFields uses two of them, for its description and its sample environment.
ConsoleRefType(AudioEnvironmentPtr, "AudioEnvironment", AudioEnvironment,
               SimObjectRefText::datablock("AudioEnvironment"))
ConsoleRefType(AudioSampleEnvironmentPtr, "AudioSampleEnvironment", AudioSampleEnvironment,
               SimObjectRefText::datablock("AudioSampleEnvironment"))
ConsoleRefType(AudioDescriptionPtr, "AudioDescription", AudioDescription,
               SimObjectRefText::datablock("AudioDescription"))
ConsoleRefType(AudioProfilePtr, "AudioProfile", AudioProfile, SimObjectRefText::datablock("AudioProfile"))

bool isSafeSoundFileName(const char* name)
{
   // Null and empty names are refused here; AudioProfile::readPacket lets an empty name through
   // before calling, since it means "no file".
   if (!name || !*name)
      return false;
   size_t len = strLength(name);
   // Five characters is one character plus the extension, as in "a.wav". The length test also
   // keeps name + len - 4 inside the string.
   if (len < 5 || (strCompareNoCase(name + len - 4, ".wav") != 0 && strCompareNoCase(name + len - 4, ".ogg") != 0))
      return false;
   // Refuses absolute paths and home directories by their first character, and backslashes and
   // colons anywhere, which rules out Windows separators and drive letters. The loop below can
   // therefore treat '/' as the one separator.
   if (name[0] == '/' || name[0] == '~' || std::strchr(name, '\\') || std::strchr(name, ':'))
      return false;
   // No component may be "." or "..".
   const char* part = name;
   // Walks the path one component at a time. In "sounds/../a.wav" the first component passes and
   // the second, "..", is refused; "sounds//a.wav" fails on the empty component between its
   // slashes.
   while (*part)
   {
      const char* end = std::strchr(part, '/');
      // The last component has no slash after it and runs to the end of the string.
      size_t n = end ? size_t(end - part) : strLength(part);
      if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
         return false;
      // Now at a slash or at the terminator. Stepping over the slash only when there is one keeps
      // the walk from passing the end.
      part += n;
      if (*part == '/')
         part++;
   }
   return true;
}

// ---------------------------------------------------------------------------
// AudioEnvironment

AudioEnvironment::AudioEnvironment() = default;

// Binds each script field to its member by offset. No range is checked here; the float ranges are
// applied when writePacket clamps them.
void AudioEnvironment::registerFields()
{
   Parent::registerFields();
   declareField("useRoom", TypeBool, Offset(mUseRoom, AudioEnvironment));
   // The table ties the preset names to the numbers kept in mRoom, so "CAVE" corresponds to 8.
   declareField("room", TypeEnum, Offset(mRoom, AudioEnvironment), 1, &kRoomPresetTable);
   declareField("roomHF", TypeS32, Offset(mRoomHF, AudioEnvironment));
   declareField("reflections", TypeS32, Offset(mReflections, AudioEnvironment));
   declareField("reverb", TypeS32, Offset(mReverb, AudioEnvironment));
   declareField("roomRolloffFactor", TypeF32, Offset(mRoomRolloffFactor, AudioEnvironment));
   declareField("decayTime", TypeF32, Offset(mDecayTime, AudioEnvironment));
   declareField("decayHFRatio", TypeF32, Offset(mDecayHFRatio, AudioEnvironment));
   declareField("reflectionsDelay", TypeF32, Offset(mReflectionsDelay, AudioEnvironment));
   declareField("reverbDelay", TypeF32, Offset(mReverbDelay, AudioEnvironment));
   declareField("roomVolume", TypeS32, Offset(mRoomVolume, AudioEnvironment));
   declareField("effectVolume", TypeF32, Offset(mEffectVolume, AudioEnvironment));
   declareField("damping", TypeF32, Offset(mDamping, AudioEnvironment));
   declareField("environmentSize", TypeF32, Offset(mEnvironmentSize, AudioEnvironment));
   declareField("environmentDiffusion", TypeF32, Offset(mEnvironmentDiffusion, AudioEnvironment));
   declareField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioEnvironment));
   declareField("flags", TypeS32, Offset(mFlags, AudioEnvironment));
}

// Sends either a preset or the full set of values, never both. After the flag bit a preset costs 5
// bits, while the full set costs 148.
void AudioEnvironment::writePacket(BitStream* stream)
{
   Parent::writePacket(stream);
   if (stream->packBool(mUseRoom))
   {
      stream->packUInt(U32(mRoom), 5);
      return;
   }
   // From here on each range and bit count is repeated in readPacket. Changing one here without
   // its twin shifts every field after it.
   writeRangedInt(stream, mRoomHF, -10000, 0);
   writeRangedInt(stream, mReflections, -10000, 10000);
   writeRangedInt(stream, mReverb, -10000, 2000);
   writeRangedFloat(stream, mRoomRolloffFactor, 0.1f, 10.0f, 8);
   writeRangedFloat(stream, mDecayTime, 0.1f, 20.0f, 8);
   writeRangedFloat(stream, mDecayHFRatio, 0.1f, 20.0f, 8);
   writeRangedFloat(stream, mReflectionsDelay, 0.0f, 0.3f, 9);
   writeRangedFloat(stream, mReverbDelay, 0.0f, 0.1f, 7);
   writeRangedInt(stream, mRoomVolume, -10000, 0);
   writeRangedFloat(stream, mEffectVolume, 0.0f, 1.0f, 8);
   writeRangedFloat(stream, mDamping, 0.0f, 2.0f, 9);
   writeRangedFloat(stream, mEnvironmentSize, 1.0f, 100.0f, 10);
   writeRangedFloat(stream, mEnvironmentDiffusion, 0.0f, 1.0f, 8);
   writeRangedFloat(stream, mAirAbsorption, -100.0f, 0.0f, 10);
   // Sent without an offset, so 6 bits carry the values 0 to 63.
   stream->packUInt(U32(mFlags), 6);
}

// Takes the fields in writePacket's order. When a preset arrives, the detailed members are not
// touched and keep what they held before.
void AudioEnvironment::readPacket(BitStream* stream)
{
   Parent::readPacket(stream);
   mUseRoom = stream->unpackBool();
   if (mUseRoom)
   {
      mRoom = S32(stream->unpackUInt(5));
      return;
   }
   mRoomHF = readRangedInt(stream, -10000, 0);
   mReflections = readRangedInt(stream, -10000, 10000);
   mReverb = readRangedInt(stream, -10000, 2000);
   mRoomRolloffFactor = readRangedFloat(stream, 0.1f, 10.0f, 8);
   mDecayTime = readRangedFloat(stream, 0.1f, 20.0f, 8);
   mDecayHFRatio = readRangedFloat(stream, 0.1f, 20.0f, 8);
   mReflectionsDelay = readRangedFloat(stream, 0.0f, 0.3f, 9);
   mReverbDelay = readRangedFloat(stream, 0.0f, 0.1f, 7);
   mRoomVolume = readRangedInt(stream, -10000, 0);
   mEffectVolume = readRangedFloat(stream, 0.0f, 1.0f, 8);
   mDamping = readRangedFloat(stream, 0.0f, 2.0f, 9);
   mEnvironmentSize = readRangedFloat(stream, 1.0f, 100.0f, 10);
   mEnvironmentDiffusion = readRangedFloat(stream, 0.0f, 1.0f, 8);
   mAirAbsorption = readRangedFloat(stream, -100.0f, 0.0f, 10);
   mFlags = S32(stream->unpackUInt(6));
}

// ---------------------------------------------------------------------------
// AudioSampleEnvironment

AudioSampleEnvironment::AudioSampleEnvironment() = default;

// Exposes the members to scripts except mUnnamed, which still has its place in the packet.
void AudioSampleEnvironment::registerFields()
{
   Parent::registerFields();
   declareField("direct", TypeS32, Offset(mDirect, AudioSampleEnvironment));
   declareField("directHF", TypeS32, Offset(mDirectHF, AudioSampleEnvironment));
   declareField("room", TypeS32, Offset(mRoom, AudioSampleEnvironment));
   declareField("obstruction", TypeF32, Offset(mObstruction, AudioSampleEnvironment));
   declareField("obstructionLFRatio", TypeF32, Offset(mObstructionLFRatio, AudioSampleEnvironment));
   declareField("occlusion", TypeF32, Offset(mOcclusion, AudioSampleEnvironment));
   declareField("occlusionLFRatio", TypeF32, Offset(mOcclusionLFRatio, AudioSampleEnvironment));
   declareField("occlusionRoomRatio", TypeF32, Offset(mOcclusionRoomRatio, AudioSampleEnvironment));
   declareField("roomRolloff", TypeF32, Offset(mRoomRolloff, AudioSampleEnvironment));
   declareField("airAbsorption", TypeF32, Offset(mAirAbsorption, AudioSampleEnvironment));
   declareField("outsideVolumeHF", TypeS32, Offset(mOutsideVolumeHF, AudioSampleEnvironment));
   declareField("flags", TypeS32, Offset(mFlags, AudioSampleEnvironment));
}

// Has no flags or optional parts, so its own part of the packet has the same length every time.
void AudioSampleEnvironment::writePacket(BitStream* stream)
{
   Parent::writePacket(stream);
   writeRangedInt(stream, mDirect, -10000, 1000);
   writeRangedInt(stream, mDirectHF, -10000, 0);
   writeRangedInt(stream, mRoom, -10000, 1000);
   // Takes 14 bits even though no script can set it; a value of 0 goes out as 10000. Leaving it
   // out on one side would misplace every field that follows.
   writeRangedInt(stream, mUnnamed, -10000, 0);
   writeRangedFloat(stream, mObstruction, 0.0f, 1.0f, 9);
   writeRangedFloat(stream, mObstructionLFRatio, 0.0f, 1.0f, 8);
   writeRangedFloat(stream, mOcclusion, 0.0f, 1.0f, 9);
   writeRangedFloat(stream, mOcclusionLFRatio, 0.0f, 1.0f, 8);
   writeRangedFloat(stream, mOcclusionRoomRatio, 0.0f, 10.0f, 9);
   writeRangedFloat(stream, mRoomRolloff, 0.0f, 10.0f, 9);
   writeRangedFloat(stream, mAirAbsorption, 0.0f, 10.0f, 9);
   writeRangedInt(stream, mOutsideVolumeHF, -10000, 0);
   // Three bits carry the values 0 to 7.
   stream->packUInt(U32(mFlags), 3);
}

// Must stay the exact mirror of writePacket, including the read into mUnnamed. Ranged floats come
// back in steps: a 9-bit value in [0, 10] moves by about 0.02.
void AudioSampleEnvironment::readPacket(BitStream* stream)
{
   Parent::readPacket(stream);
   mDirect = readRangedInt(stream, -10000, 1000);
   mDirectHF = readRangedInt(stream, -10000, 0);
   mRoom = readRangedInt(stream, -10000, 1000);
   mUnnamed = readRangedInt(stream, -10000, 0);
   mObstruction = readRangedFloat(stream, 0.0f, 1.0f, 9);
   mObstructionLFRatio = readRangedFloat(stream, 0.0f, 1.0f, 8);
   mOcclusion = readRangedFloat(stream, 0.0f, 1.0f, 9);
   mOcclusionLFRatio = readRangedFloat(stream, 0.0f, 1.0f, 8);
   mOcclusionRoomRatio = readRangedFloat(stream, 0.0f, 10.0f, 9);
   mRoomRolloff = readRangedFloat(stream, 0.0f, 10.0f, 9);
   mAirAbsorption = readRangedFloat(stream, 0.0f, 10.0f, 9);
   mOutsideVolumeHF = readRangedInt(stream, -10000, 0);
   mFlags = S32(stream->unpackUInt(3));
}

// ---------------------------------------------------------------------------
// AudioDescription

AudioDescription::AudioDescription() = default;

// The fields write straight into mSettings, the structure that getSettings hands out by pointer.
// Raw script values stay there until onAdd corrects them.
void AudioDescription::registerFields()
{
   Parent::registerFields();
   declareField("volume", TypeF32, Offset(mSettings.volume, AudioDescription));
   declareField("isLooping", TypeBool, Offset(mSettings.isLooping, AudioDescription));
   declareField("isStreaming", TypeBool, Offset(mSettings.isStreaming, AudioDescription));
   declareField("is3D", TypeBool, Offset(mSettings.is3D, AudioDescription));
   declareField("referenceDistance", TypeF32, Offset(mSettings.referenceDistance, AudioDescription));
   declareField("maxDistance", TypeF32, Offset(mSettings.maxDistance, AudioDescription));
   declareField("coneInsideAngle", TypeS32, Offset(mSettings.coneInsideAngle, AudioDescription));
   declareField("coneOutsideAngle", TypeS32, Offset(mSettings.coneOutsideAngle, AudioDescription));
   declareField("coneOutsideVolume", TypeF32, Offset(mSettings.coneOutsideVolume, AudioDescription));
   declareField("coneVector", TypePoint3F, Offset(mSettings.coneVector, AudioDescription));
   declareField("environmentLevel", TypeF32, Offset(mSettings.environmentLevel, AudioDescription));
   declareField("loopCount", TypeS32, Offset(mSettings.loopCount, AudioDescription));
   declareField("minLoopGap", TypeS32, Offset(mSettings.minLoopGap, AudioDescription));
   declareField("maxLoopGap", TypeS32, Offset(mSettings.maxLoopGap, AudioDescription));
   declareField("type", TypeS32, Offset(mSettings.type, AudioDescription));
}

namespace
{
   // A field that is not a number (or infinite) is refused: it takes its
   // default, with a message naming the datablock and the field.
   void reportRefused(const AudioDescription* block, const char* field, const char* fallback)
   {
      // A datablock without a name is reported by its id, so the message still points at one
      // object.
      const char* name = block->getName();
      Con::error("AudioDescription: %s of '%s' is not a number; %s is used.", field,
                 name && *name ? name : block->getIdString(), fallback);
   }

   // Leaves finite values alone, so it can be run over every float field. The fallback is
   // formatted as text so that the message shows the number really used.
   void refuseNonFinite(const AudioDescription* block, const char* field, F32& value, F32 fallback)
   {
      if (std::isfinite(value))
         return;
      char text[32];
      strFormat(text, sizeof(text), "%g", fallback);
      reportRefused(block, field, text);
      value = fallback;
   }
}

// Corrects bad settings in place instead of refusing the datablock; only a failing parent makes it
// return false.
bool AudioDescription::onAdd()
{
   if (!Parent::onAdd())
      return false;
   SoundSettings& s = mSettings;
   // A freshly built SoundSettings supplies the fallback values, so they follow any change to that
   // type's defaults.
   const SoundSettings defaults;
   // The finite checks must come before the clamps: every comparison with NaN is false, so a NaN
   // would pass through the clamps unchanged.
   refuseNonFinite(this, "volume", s.volume, defaults.volume);
   refuseNonFinite(this, "referenceDistance", s.referenceDistance, defaults.referenceDistance);
   refuseNonFinite(this, "maxDistance", s.maxDistance, defaults.maxDistance);
   refuseNonFinite(this, "coneOutsideVolume", s.coneOutsideVolume, defaults.coneOutsideVolume);
   refuseNonFinite(this, "environmentLevel", s.environmentLevel, defaults.environmentLevel);
   // One bad component replaces the whole vector, since the remaining two would not give a useful
   // direction. The text in the message is fixed, so it has to be kept in step with the default in
   // SoundSettings.
   if (!std::isfinite(s.coneVector.x) || !std::isfinite(s.coneVector.y) || !std::isfinite(s.coneVector.z))
   {
      reportRefused(this, "coneVector", "0 0 1");
      s.coneVector = defaults.coneVector;
   }
   // Brings the volume into 0 to 1, the range of the unit float that writePacket sends.
   s.volume = s.volume < 0.0f ? 0.0f : (s.volume > 1.0f ? 1.0f : s.volume);
   // Folds every negative count into the single value -1, so -5 and -1 are the same setting.
   if (s.loopCount < 0)
      s.loopCount = -1;
   if (s.minLoopGap > s.maxLoopGap)
      s.maxLoopGap = s.minLoopGap;
   if (s.minLoopGap < 1)
      s.minLoopGap = 0;
   // Distances, cones and environment level are corrected only for 3D sounds, the same condition
   // under which writePacket sends them.
   if (s.is3D)
   {
      if (s.referenceDistance < 0.0f)
         s.referenceDistance = 0.0f;
      // Keeps the maximum from being at or below the reference distance: a reference of 20 with a
      // maximum of 10 gives 20.01.
      if (s.maxDistance <= s.referenceDistance)
         s.maxDistance = s.referenceDistance + 0.01f;
      // After this the angle fits the 9 bits it is sent in, which hold up to 511.
      s.coneInsideAngle = s.coneInsideAngle < 0 ? 0 : (s.coneInsideAngle > 360 ? 360 : s.coneInsideAngle);
      if (s.coneOutsideAngle > 360)
         s.coneOutsideAngle = 360;
      // The outer cone may not be narrower than the inner one: 90 inside and 45 outside become 90
      // and 90. As the inner angle is already at least 0, this also lifts a negative outer angle.
      if (s.coneOutsideAngle < s.coneInsideAngle)
         s.coneOutsideAngle = s.coneInsideAngle;
      s.coneOutsideVolume =
         s.coneOutsideVolume < 0.0f ? 0.0f : (s.coneOutsideVolume > 1.0f ? 1.0f : s.coneOutsideVolume);
      // writePacket sends this as a unit vector, so its length has to be 1 by then.
      s.coneVector.normalize();
      s.environmentLevel =
         s.environmentLevel < 0.0f ? 0.0f : (s.environmentLevel > 1.0f ? 1.0f : s.environmentLevel);
   }
   if (s.type >= 32)
      s.type = 0;
   return true;
}

// Loop settings and 3D settings each follow their own flag bit, so a plain 2D sound that plays
// once pays one bit for each group. Volumes go in 6 bits and arrive slightly rounded.
void AudioDescription::writePacket(BitStream* stream)
{
   Parent::writePacket(stream);
   const SoundSettings& s = mSettings;
   stream->packUnitFloat(s.volume, 6);
   if (stream->packBool(s.isLooping))
   {
      // Written at full width, so the -1 that onAdd stores for a negative count arrives unchanged.
      stream->write(s.loopCount);
      stream->write(s.minLoopGap);
      stream->write(s.maxLoopGap);
   }
   stream->packBool(s.isStreaming);
   if (stream->packBool(s.is3D))
   {
      stream->write(s.referenceDistance);
      stream->write(s.maxDistance);
      stream->packUInt(U32(s.coneInsideAngle), 9);
      stream->packUInt(U32(s.coneOutsideAngle), 9);
      stream->packUnitFloat(s.coneOutsideVolume, 6);
      stream->packUnitVector(s.coneVector, 8);
      stream->write(s.environmentLevel);
   }
   stream->packUInt(U32(s.type), 3);
}

// Each flag decides whether its group is in the stream at all. The members of a group that was not
// sent keep their earlier values, which are the defaults on a new object.
void AudioDescription::readPacket(BitStream* stream)
{
   Parent::readPacket(stream);
   SoundSettings& s = mSettings;
   s.volume = stream->unpackUnitFloat(6);
   s.isLooping = stream->unpackBool();
   if (s.isLooping)
   {
      stream->read(&s.loopCount);
      stream->read(&s.minLoopGap);
      stream->read(&s.maxLoopGap);
   }
   s.isStreaming = stream->unpackBool();
   s.is3D = stream->unpackBool();
   if (s.is3D)
   {
      stream->read(&s.referenceDistance);
      stream->read(&s.maxDistance);
      s.coneInsideAngle = S32(stream->unpackUInt(9));
      s.coneOutsideAngle = S32(stream->unpackUInt(9));
      s.coneOutsideVolume = stream->unpackUnitFloat(6);
      stream->unpackUnitVector(&s.coneVector, 8);
      stream->read(&s.environmentLevel);
   }
   s.type = S32(stream->unpackUInt(3));
}

// ---------------------------------------------------------------------------
// AudioProfile

AudioProfile::AudioProfile() = default;

// Gives up this profile's hold on the buffer that onAdd may have preloaded. Other sounds can share
// the same AudioBuffer through handles of their own.
AudioProfile::~AudioProfile()
{
   mBuffer.release();
}

void AudioProfile::registerFields()
{
   Parent::registerFields();
   declareField("filename", TypeFilename, Offset(mFilename, AudioProfile));
   declareField("description", TypeAudioDescriptionPtr, Offset(mDescription, AudioProfile));
   declareField("environment", TypeAudioSampleEnvironmentPtr, Offset(mSampleEnvironment, AudioProfile));
   declareField("preload", TypeBool, Offset(mPreload, AudioProfile));
}

// Refuses the datablock if its description cannot be sent with it, then decodes the sound ahead of
// its first use when that is asked for and possible.
bool AudioProfile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // writePacket sends the description as an offset from DataBlockObjectIdFirst, which cannot
   // express an id outside the networked range. A profile that is itself outside the range may
   // refer to any description.
   if (isNetworkedId(getId()) && mDescription && !isNetworkedId(mDescription->getId()))
   {
      Con::error("AudioProfile: data dataBlock not networkable (use datablock to create).");
      return false;
   }
   // Without a current context there is no AL buffer to fill, so preloading is skipped and the
   // profile is still added.
   if (mPreload && mFilename && *mFilename && gAL.alcGetCurrentContext())
   {
      mBuffer = AudioBuffer::find(mFilename);
      // The call is made for its side effect, decoding the file now instead of at the first play.
      // Its result is ignored, so a missing or unreadable file does not stop the profile from
      // being added.
      if (AudioBuffer* buffer = audioBufferOf(mBuffer))
         buffer->getALBuffer();
   }
   return true;
}

// Adds a check to the parent's: on the client, while missing files are being registered, it fails
// if the sound file cannot be found. At other times a missing file is not an error here.
bool AudioProfile::preload(bool server, char* errorBuffer, U32 errorBufferSize)
{
   if (!Parent::preload(server, errorBuffer, errorBufferSize))
      return false;
   if (!server && NetConnection::registeringMissingFiles)
   {
      ResourceHandle handle = AudioBuffer::find(mFilename);
      bool loaded = handle.getInstance() != nullptr;
      // Only the file's presence matters, so the handle is given back at once and nothing is
      // decoded.
      handle.release();
      if (!loaded)
         return false;
   }
   return true;
}

// A reference is one flag bit and, if set, a 10-bit offset: the id DataBlockObjectIdFirst + 7 is
// sent as 7. A null reference is the flag alone.
void AudioProfile::writePacket(BitStream* stream)
{
   Parent::writePacket(stream);
   if (stream->packBool(mDescription != nullptr))
      stream->packUInt(U32(mDescription->getId()) - DataBlockObjectIdFirst, 10);
   if (stream->packBool(mSampleEnvironment != nullptr))
      stream->packUInt(U32(mSampleEnvironment->getId()) - DataBlockObjectIdFirst, 10);
   // The limit of 255 characters plus a terminator matches the 256-byte buffer in readPacket;
   // change both together.
   stream->writePString(mFilename ? mFilename : "", 255);
}

// Rebuilds the references by looking up ids on this side, so a description or environment has to
// exist here before the profile that names it is read.
void AudioProfile::readPacket(BitStream* stream)
{
   Parent::readPacket(stream);
   // Cleared first, so a reference the sender does not have cannot survive from an earlier packet.
   mDescription = nullptr;
   mSampleEnvironment = nullptr;
   if (stream->unpackBool())
      mDescription = findDataBlockById<AudioDescription>(stream->unpackUInt(10) + DataBlockObjectIdFirst);
   if (stream->unpackBool())
      mSampleEnvironment =
         findDataBlockById<AudioSampleEnvironment>(stream->unpackUInt(10) + DataBlockObjectIdFirst);
   char name[256];
   stream->readPString(name);
   // A refused name costs the profile its file but not its place: reading goes on and the profile
   // ends up with no sound. An empty name is accepted without a message.
   if (name[0] && !isSafeSoundFileName(name))
   {
      Con::error("AudioProfile: refused sound file name '%s' (a relative .wav or .ogg file is expected)", name);
      name[0] = 0;
   }
   // The buffer is local, so the member must point to the string table's entry. No file is stored
   // as null, which writePacket turns back into an empty string.
   mFilename = name[0] ? gStringTable->intern(name) : nullptr;
   // The flag is not in the packet. Setting it here makes onAdd, when it runs after this, load the
   // file if a context exists.
   mPreload = true;
}
