// The audio script functions (group "Audio") and the AL enumerator names
// they take parameters by.
#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"
#include "audio/openAL.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "math/mMatrix.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
   // One bit for each property of a parameter, in three groups: the object it belongs to, whether
   // it can be read or written, and the type of its value. A script function asks for one bit from
   // the groups it needs.
   enum
   {
      Source = 0x01,
      Listener = 0x02,
      Context = 0x04,
      Get = 0x10,
      Set = 0x20,
      Int = 0x40,
      Float = 0x80,
      Float3 = 0x100,
      FloatVector = 0x200,
   };

   // One accepted parameter name. The mask lists every use that is allowed, so a single row can
   // serve several script functions.
   struct ALEnumName
   {
      const char* name;
      S32 value;
      U32 mask;
   };

   // The masks are sums of the bits above. 0xB3 is Source, Listener, Get, Set and Float; 0xB1 is
   // the same without Listener; 0x71 is Source, Get, Set and Int; 0x14 is Context and Get.
   // AL_ORIENTATION has FloatVector instead of Float3, so the three-float functions refuse it.
   const ALEnumName kEnumNames[] = {
      {"AL_GAIN", AL_GAIN, 0xB3},
      {"AL_GAIN_LINEAR", AL_GAIN_LINEAR, 0xB3},
      {"AL_PITCH", AL_PITCH, 0xB1},
      {"AL_REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE, 0xB1},
      {"AL_MAX_DISTANCE", AL_MAX_DISTANCE, 0xB1},
      {"AL_CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN, 0xB1},
      {"AL_POSITION", AL_POSITION, 0x133},
      {"AL_DIRECTION", AL_DIRECTION, 0x131},
      {"AL_VELOCITY", AL_VELOCITY, 0x133},
      {"AL_ORIENTATION", AL_ORIENTATION, 0x222},
      {"AL_CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE, 0x71},
      {"AL_CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE, 0x71},
      {"AL_LOOPING", AL_LOOPING, 0x71},
      {"AL_VENDOR", AL_VENDOR, 0x14},
      {"AL_VERSION", AL_VERSION, 0x14},
      {"AL_RENDERER", AL_RENDERER, 0x14},
      {"AL_EXTENSIONS", AL_EXTENSIONS, 0x14},
   };

   // The value of a name whose row has every required bit; -1 when none.
   S32 lookupEnum(const char* name, U32 required)
   {
      // All required bits must be present, not just some. AL_PITCH (0xB1) asked for with Listener,
      // Set and Float (0xA2) shares only 0xA0, so the listener functions reject it. Letter case in
      // the name does not matter.
      if (!name)
         return -1;
      for (const ALEnumName& e : kEnumNames)
         if ((e.mask & required) == required && strCompareNoCase(e.name, name) == 0)
            return e.value;
      return -1;
   }

   // A missing argument becomes handle 0, which the functions below treat as "no sound".
   AUDIOHANDLE handleArg(const char* text) { return AUDIOHANDLE(strToWhole(text ? text : "0")); }

   // atof gives 0 for text that does not start with a number, so a misspelt word counts as 0 and
   // raises no error.
   F32 floatArg(const char* text) { return F32(std::atof(text ? text : "0")); }

   // A number argument that is not a number or infinite (0/0 in a script
   // gives one) is refused with the function's message: handed on it would
   // poison volumes and gains.
   bool finiteArg(const char* text, F32* value, const char* message)
   {
      *value = floatArg(text);
      // The value has been stored by now even if it is refused, so a caller must stop when this
      // returns false.
      if (std::isfinite(*value))
         return true;
      // The message is used as a format string and needs exactly one %s, for the argument's text.
      Con::error(message, text ? text : "");
      return false;
   }

   // Three floats from argv[first]: one "x y z" word, or three words; false
   // for any other count.
   bool pointArgs(S32 argc, const char** argv, S32 first, F32& x, F32& y, F32& z)
   {
      // Zeroed first because sscanf leaves alone what it cannot read: the word "1 2" gives 1, 2
      // and 0.
      x = y = z = 0.0f;
      // argc counts the function name too. With first = 3, one word means argc 4 and three words
      // mean argc 6. The numbers are not checked for being finite; callers do that.
      if (argc == first + 1)
      {
         std::sscanf(argv[first], "%g %g %g", &x, &y, &z);
         return true;
      }
      if (argc == first + 3)
      {
         x = floatArg(argv[first]);
         y = floatArg(argv[first + 1]);
         z = floatArg(argv[first + 2]);
         return true;
      }
      return false;
   }

   // Formats into a console result buffer, so the text outlives this call. Values are rounded to
   // three decimals and padded to seven characters: 1.5 becomes "1.500" with two spaces before it.
   // Very large numbers are cut off at 64 bytes.
   const char* vectorResult(F32 x, F32 y, F32 z)
   {
      char* out = Con::resultBuffer(64);
      std::snprintf(out, 64, "%7.3f %7.3f %7.3f", x, y, z);
      return out;
   }

   // Stays true when the driver is shut down and started again, so the create functions are added
   // to the resource manager only once.
   bool gCreateFunctionsRegistered = false;
}

ConsoleFunctionGroupBegin(Audio, "Functions dealing with the OpenAL audio layer.\n\n"
                                 "See the public OpenAL documentation (openal.org) for what the parameters mean; "
                                 "variances are described with the functions below.");

ConsoleFunction(OpenALInitDriver, bool, 1, 1,
                "Initializes the OpenAL driver.\n\nNote: you must call this before any sounds will work!")
{
   // A driver that does not start leaves the file types unregistered, and a later call can try
   // again.
   if (!alxStartDriver())
      return false;
   // If the resource manager does not exist yet, the flag stays false and the next successful call
   // registers the types. The function still reports success, since the driver is running.
   if (!gCreateFunctionsRegistered && gResourceManager)
   {
      gResourceManager->addCreateFunction(".wav", AudioBuffer::createNone, ResourceKind::Sound);
      gResourceManager->addCreateFunction(".ogg", AudioBuffer::createNone, ResourceKind::Sound);
      gCreateFunctionsRegistered = true;
   }
   return true;
}

ConsoleFunction(OpenALShutdownDriver, void, 1, 1, "Shuts down the OpenAL driver.")
{
   alxShutdownDriver();
}

ConsoleFunction(OpenALRegisterExtensions, void, 1, 1, "Does nothing.")
{
}

ConsoleFunction(alGetString, const char*, 2, 2, "(string item) An OpenAL string: AL_VENDOR, AL_VERSION ...")
{
   // Only the four rows with the Context bit can match; AL_GAIN, for instance, is refused.
   S32 e = lookupEnum(argv[1], Context | Get);
   if (e == -1)
   {
      Con::error("alGetString: invalid enum name '%s'", argv[1]);
      return "";
   }
   // A null answer becomes an empty string, so the script gets text in either case.
   const ALchar* text = gAL.alGetString(e);
   return text ? text : "";
}

ConsoleFunction(alxGetWaveLen, S32, 2, 2, "(string filename) Length of a sound file in milliseconds.")
{
   // The handle is held until the function returns, which keeps the buffer in place while its
   // length is read.
   ResourceHandle handle = AudioBuffer::find(argv[1]);
   AudioBuffer* buffer = audioBufferOf(handle);
   if (!buffer)
      return 0;
   // getALBuffer decodes the file if that has not been done, so the first question about a long
   // file can take noticeably longer than the next.
   return S32(alxGetWaveLen(buffer->getALBuffer()));
}

// The class of the named object chooses the form of the call, and the number of arguments then
// decides whether a position is given. The result is the new source's handle, or 0 when the object
// or the file name is missing.
ConsoleFunction(alxCreateSource, S32, 2, 6,
                "(profile) or (profile, x,y,z) or (description, filename) or (description, filename, x,y,z)")
{
   SimObject* object = Sim::lookupObject(argv[1]);
   if (AudioProfile* profile = dynamic_cast<AudioProfile*>(object))
   {
      // Passing a null transform is different from passing one at the origin: it means the script
      // gave no position.
      if (argc == 2)
         return S32(alxCreateSource(profile, nullptr));
      // Coordinates that were left out count as 0, so (profile, 5) is placed at 5, 0, 0.
      MatrixF transform;
      transform.setPosition(Point3F(floatArg(argv[2]), argc > 3 ? floatArg(argv[3]) : 0.0f,
                                    argc > 4 ? floatArg(argv[4]) : 0.0f));
      return S32(alxCreateSource(profile, &transform));
   }
   if (AudioDescription* description = dynamic_cast<AudioDescription*>(object))
   {
      // A description names no sound file of its own: the file is the
      // second argument.
      if (argc == 2)
      {
         Con::error("alxCreateSource: description '%s' needs a file name: (description, filename)", argv[1]);
         return 0;
      }
      if (argc == 3)
         return S32(alxCreateSource(description, argv[2], nullptr, nullptr));
      // The coordinates start one argument later than in the profile form, because the file name
      // comes first.
      MatrixF transform;
      transform.setPosition(Point3F(floatArg(argv[3]), argc > 4 ? floatArg(argv[4]) : 0.0f,
                                    argc > 5 ? floatArg(argv[5]) : 0.0f));
      return S32(alxCreateSource(description, argv[2], &transform, nullptr));
   }
   // Reached for an unknown name as well as for an object of some other class.
   Con::print("Unable to locate audio profile/description '%s'", argv[1]);
   return 0;
}

// Checks the name and the number before anything reaches the sound. AL_GAIN_LINEAR is passed on as
// it is, unlike in alxListenerf, which converts it itself.
ConsoleFunction(alxSourcef, void, 4, 4, "(handle, ALenum, value)")
{
   S32 e = lookupEnum(argv[2], Source | Set | Float);
   if (e == -1)
   {
      Con::error("cAudio_alxSourcef: invalid enum name '%s'", argv[2]);
      return;
   }
   F32 value;
   if (!finiteArg(argv[3], &value, "cAudio_alxSourcef: invalid value '%s'"))
      return;
   alxSourcef(handleArg(argv[1]), e, value);
}

ConsoleFunction(alxSource3f, void, 3, 6, "(handle, ALenum, x, y, z) or (handle, ALenum, \"x y z\")")
{
   S32 e = lookupEnum(argv[2], Source | Set | Float3);
   if (e == -1)
   {
      Con::error("cAudio_alxSource3f: invalid enum name '%s'", argv[2]);
      return;
   }
   F32 x, y, z;
   // The console lets 3 to 6 arguments through, but only 4 or 6 make a point; the other counts end
   // here with a message.
   if (!pointArgs(argc, argv, 3, x, y, z))
   {
      Con::error("cAudio_alxSource3f: wrong number of args");
      return;
   }
   // Both forms of the argument can yield NaN or infinity, so the components are tested together
   // after parsing.
   if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
   {
      Con::error("cAudio_alxSource3f: invalid value '%g %g %g'", x, y, z);
      return;
   }
   alxSource3f(handleArg(argv[1]), e, x, y, z);
}

ConsoleFunction(alxSourcei, void, 4, 4, "(handle, ALenum, value)")
{
   S32 e = lookupEnum(argv[2], Source | Set | Int);
   if (e == -1)
   {
      Con::error("cAudio_alxSourcei: invalid enum name '%s'", argv[2]);
      return;
   }
   // Whole numbers cannot be NaN or infinite, so this function has no finite check.
   alxSourcei(handleArg(argv[1]), e, strToInt(argv[3]));
}

ConsoleFunction(alxGetSourcef, F32, 3, 3, "(handle, ALenum)")
{
   S32 e = lookupEnum(argv[2], Source | Get | Float);
   if (e == -1)
   {
      Con::error("cAudio_alxGetSourcef: invalid enum name '%s'", argv[2]);
      return 0.0f;
   }
   // Starts at 0, so the script gets 0 if the call below leaves the value alone.
   F32 value = 0.0f;
   alxGetSourcef(handleArg(argv[1]), e, &value);
   return value;
}

ConsoleFunction(alxGetSource3f, const char*, 3, 3, "(handle, ALenum)")
{
   S32 e = lookupEnum(argv[2], Source | Get | Float3);
   if (e == -1)
   {
      Con::error("cAudio_alxGetSource3f: invalid enum name '%s'", argv[2]);
      // Three zeros rather than an empty string, so a script that splits the result into words
      // still finds three.
      return "0 0 0";
   }
   F32 x = 0.0f, y = 0.0f, z = 0.0f;
   alxGetSource3f(handleArg(argv[1]), e, &x, &y, &z);
   return vectorResult(x, y, z);
}

ConsoleFunction(alxGetSourcei, S32, 3, 3, "(handle, ALenum)")
{
   S32 e = lookupEnum(argv[2], Source | Get | Int);
   if (e == -1)
   {
      Con::error("cAudio_alxGetSourcei: invalid enum name '%s'", argv[2]);
      return 0;
   }
   S32 value = 0;
   alxGetSourcei(handleArg(argv[1]), e, &value);
   return value;
}

// Takes either the handle of an existing sound or a profile to start a new one from. The handle
// form is possible only with a single argument.
ConsoleFunction(alxPlay, S32, 2, 5, "alxPlay(handle) or alxPlay(profile) or alxPlay(profile, x,y,z)")
{
   if (argc == 2)
   {
      AUDIOHANDLE handle = handleArg(argv[1]);
      // A single argument that reads as a non-zero number is taken as a handle and never looked up
      // as a profile. Anything else falls through to the name lookup.
      if (handle != 0)
         return S32(alxPlay(handle));
   }
   AudioProfile* profile = Sim::findAudioProfile(argv[1]);
   if (!profile)
   {
      Con::print("Unable to locate audio profile '%s'", argv[1]);
      return 0;
   }
   // Without a position the sound is placed at the origin; this form hands over a transform every
   // time, never null.
   Point3F position(0.0f, 0.0f, 0.0f);
   if (argc == 3)
      std::sscanf(argv[2], "%g %g %g", &position.x, &position.y, &position.z);
   else if (argc == 5)
      position = Point3F(floatArg(argv[2]), floatArg(argv[3]), floatArg(argv[4]));
   MatrixF transform;
   transform.setPosition(position);
   return S32(alxPlay(profile, &transform));
}

ConsoleFunction(alxStop, void, 2, 2, "(int handle)")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   // Handle 0 stands for no sound, so a script can pass the result of a failed alxPlay without
   // testing it.
   if (handle != 0)
      alxStop(handle);
}

ConsoleFunction(alxStopAll, void, 1, 1, "Stops every sound.")
{
   alxStopAll();
}

ConsoleFunction(alxIsPlaying, bool, 2, 5, "(handle)")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   // The zero test comes first, so the engine is not asked about a handle that names nothing.
   // Arguments after the first are accepted but not read.
   return handle != 0 && alxIsPlaying(handle);
}

ConsoleFunction(alxListenerf, void, 3, 3, "(ALenum, value)")
{
   S32 e = lookupEnum(argv[1], Listener | Set | Float);
   if (e == -1)
   {
      Con::error("alxListenerf: invalid enum name '%s'", argv[1]);
      return;
   }
   F32 value;
   // All checks are done before the lock is taken, so no early return can leave it held.
   if (!finiteArg(argv[2], &value, "alxListenerf: invalid value '%s'"))
      return;
   alxLock();
   // AL_GAIN_LINEAR is stored through AL_GAIN after conversion; alxGetListenerf makes the opposite
   // conversion, so a script reads back the scale it wrote.
   if (e == AL_GAIN_LINEAR)
      gAL.alListenerf(AL_GAIN, linearToGain(value));
   else
      gAL.alListenerf(e, value);
   alxUnlock();
}

ConsoleFunction(alListener3f, void, 3, 5, "(ALenum, \"x y z\") or (ALenum, x, y, z)")
{
   S32 e = lookupEnum(argv[1], Listener | Set | Float3);
   if (e == -1)
   {
      Con::error("alListener3f: invalid enum name '%s'", argv[1]);
      return;
   }
   F32 x, y, z;
   // Here the point starts at argument 2, so argc must be 3 or 5; 4 passes the console's limits
   // and is refused here.
   if (!pointArgs(argc, argv, 2, x, y, z))
   {
      Con::error("alListener3f: wrong number of arguments");
      return;
   }
   if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
   {
      Con::error("alListener3f: invalid value '%g %g %g'", x, y, z);
      return;
   }
   alxLock();
   gAL.alListener3f(e, x, y, z);
   alxUnlock();
}

ConsoleFunction(alxGetListenerf, F32, 2, 2, "(ALenum)")
{
   S32 e = lookupEnum(argv[1], Listener | Get | Float);
   if (e == -1)
   {
      Con::error("alxGetListenerf: invalid enum name '%s'", argv[1]);
      return 0.0f;
   }
   F32 value = 0.0f;
   alxLock();
   // The linear volume is not stored separately: it is worked out from AL_GAIN at each call.
   if (e == AL_GAIN_LINEAR)
   {
      gAL.alGetListenerf(AL_GAIN, &value);
      value = gainToLinear(value);
   }
   else
      gAL.alGetListenerf(e, &value);
   alxUnlock();
   return value;
}

ConsoleFunction(alGetListener3f, const char*, 2, 2, "(ALenum)")
{
   S32 e = lookupEnum(argv[1], Listener | Get | Float3);
   if (e == -1)
   {
      Con::error("alGetListener3f: invalid enum name '%s'", argv[1]);
      return "0 0 0";
   }
   // The zeros are the result if OpenAL does not fill the variables in.
   F32 x = 0.0f, y = 0.0f, z = 0.0f;
   alxLock();
   gAL.alGetListener3f(e, &x, &y, &z);
   alxUnlock();
   return vectorResult(x, y, z);
}

ConsoleFunction(alGetListeneri, S32, 2, 2, "(ALenum)")
{
   S32 e = lookupEnum(argv[1], Listener | Get | Int);
   if (e == -1)
   {
      Con::error("alGetListeneri: invalid enum name '%s'", argv[1]);
      return 0;
   }
   S32 value = 0;
   alxLock();
   gAL.alGetListeneri(e, &value);
   alxUnlock();
   return value;
}

ConsoleFunction(alxGetChannelVolume, F32, 2, 2, "(int channel_id)")
{
   S32 channel = strToInt(argv[1]);
   // Tested while still signed; cast to U32 first, -1 would become a very large index.
   if (channel < 0 || channel >= Audio::NumAudioTypes)
   {
      Con::error("alxGetChannelVolume: invalid channel '%d'", channel);
      return 0.0f;
   }
   return alxGetChannelVolume(U32(channel));
}

ConsoleFunction(alxSetChannelVolume, bool, 3, 3, "(int channel_id, float volume)")
{
   S32 channel = strToInt(argv[1]);
   F32 volume;
   if (!finiteArg(argv[2], &volume, "alxSetChannelVolume: invalid volume '%s'"))
      return false;
   // Clamps 1.5 to 1 and -0.2 to 0. The finite check has to come before it, because NaN fails both
   // comparisons and would pass through.
   volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
   if (channel < 0 || channel >= Audio::NumAudioTypes)
   {
      Con::error("alxSetChannelVolume: channel '%d' out of range [0, %d]", channel, S32(Audio::NumAudioTypes));
      return false;
   }
   return alxSetChannelVolume(U32(channel), volume);
}

// Returns -1 for handle 0 and for a handle with no streamed source, which a script can tell apart
// from position 0 at the start.
ConsoleFunction(alxGetStreamPosition, F32, 2, 2, "(handle) Seconds played of a streamed sound.")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   if (handle == 0)
      return -1.0f;
   // The lock covers both the lookup and the use of the pointer it returns; the pointer must not
   // be kept after alxUnlock.
   alxLock();
   AudioStreamSource* stream = alxFindStreamSource(handle);
   F32 result = stream ? stream->GetElapsedTime() : -1.0f;
   alxUnlock();
   return result;
}

// Works like alxGetStreamPosition, with the same -1 when no streamed source has the handle.
ConsoleFunction(alxGetStreamDuration, F32, 2, 2, "(handle) Length of a streamed sound in seconds.")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   if (handle == 0)
      return -1.0f;
   alxLock();
   AudioStreamSource* stream = alxFindStreamSource(handle);
   F32 result = stream ? stream->GetTotalTime() : -1.0f;
   alxUnlock();
   return result;
}

ConsoleFunction(alxSeekToStreamPosition, bool, 3, 3, "(handle, seconds) Moves a streamed sound.")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   F32 seconds;
   // Handle 0 is tested first and fails silently; the message about the time appears only for a
   // non-zero handle.
   if (handle == 0 || !finiteArg(argv[2], &seconds, "alxSeekToStreamPosition: invalid time '%s'"))
      return false;
   alxLock();
   AudioStreamSource* stream = alxFindStreamSource(handle);
   // False means either that no streamed source has this handle or that the source could not make
   // the move; the script cannot tell which.
   bool result = stream ? stream->seekToTime(seconds) : false;
   alxUnlock();
   return result;
}

ConsoleFunction(alxIsPaused, bool, 2, 5, "(handle)")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   // Handle 0 counts as not paused. As in alxIsPlaying, further arguments are ignored.
   return handle != 0 && alxIsPaused(handle);
}

ConsoleFunction(alxPauseAll, void, 1, 1, "Pauses every sound.")
{
   alxPauseAll();
}

ConsoleFunction(alxPause, void, 2, 2, "(handle)")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   if (handle != 0)
      alxPause(handle);
}

ConsoleFunction(alxUnpauseAll, void, 1, 1, "Resumes every sound.")
{
   alxUnpauseAll();
}

ConsoleFunction(alxUnpause, void, 2, 2, "(handle)")
{
   AUDIOHANDLE handle = handleArg(argv[1]);
   // Handle 0 is ignored, as in alxPause and alxStop; resuming everything takes alxUnpauseAll.
   if (handle != 0)
      alxUnpause(handle);
}

ConsoleFunctionGroupEnd(Audio);
