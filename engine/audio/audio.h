// The sound layer: the OpenAL device and context, 16 sources addressed by
// sound handles, 32 volume channels with one gain curve, looping sounds kept
// while they have no source, streamed sounds, scoring and culling of the
// quietest sound, and the periodic update.
//
// Every public operation (and the update) takes one recursive lock, so the
// video player's decoding thread may call in while the main thread plays.
#pragma once

#include "platform/types.h"

class AudioDescription;
class AudioProfile;
class AudioSampleEnvironment;
class AudioStreamSource;
class MatrixF;
struct Point3F;
struct SoundSettings;

// A sound handle: bits 0-27 a running number, bit 31 looping (not
// streamed), bit 30 streamed, bit 29 not sounding, bit 28 stream not yet
// started. Two handles name the same sound when they agree under SameMask.
typedef U32 AUDIOHANDLE;
enum : U32
{
   NULL_AUDIOHANDLE = 0,
   AUDIOHANDLE_LOOPING_BIT = 0x80000000u,
   AUDIOHANDLE_STREAMING_BIT = 0x40000000u,
   AUDIOHANDLE_INACTIVE_BIT = 0x20000000u,
   AUDIOHANDLE_NOT_STARTED_BIT = 0x10000000u,
   AUDIOHANDLE_SAME_MASK = 0x4fffffffu,
};

namespace Audio
{
   enum
   {
      MaxSources = 16,
      NumAudioTypes = 32,
   };
}

// ---- gains
F32 linearToGain(F32 linear);
F32 gainToLinear(F32 gain);

// ---- driver
bool alxStartDriver();
void alxShutdownDriver();
bool alxIsDriverRunning();

// ---- sounds
AUDIOHANDLE alxCreateSource(const AudioProfile* profile, const MatrixF* transform = nullptr);
AUDIOHANDLE alxCreateSource(const AudioDescription* description, const char* filename,
                            const MatrixF* transform = nullptr, AudioSampleEnvironment* sampleEnvironment = nullptr);
AUDIOHANDLE alxCreateSource(const SoundSettings* settings, const char* filename, const MatrixF* transform,
                            AudioSampleEnvironment* sampleEnvironment);
AUDIOHANDLE alxPlay(AUDIOHANDLE handle);
AUDIOHANDLE alxPlay(const AudioProfile* profile, const MatrixF* transform = nullptr);
void alxStop(AUDIOHANDLE handle);
void alxStopAll();
bool alxIsPlaying(AUDIOHANDLE handle);
bool alxIsPaused(AUDIOHANDLE handle);
void alxPause(AUDIOHANDLE handle);
void alxUnpause(AUDIOHANDLE handle);
void alxPauseAll();
void alxUnpauseAll();

AudioStreamSource* alxFindStreamSource(AUDIOHANDLE handle);
// Slot index 0..15 of the handle, MaxSources when none.
U32 alxFindSlot(AUDIOHANDLE handle);
// The slot's AL source name, or -1.
S32 alxFindSource(AUDIOHANDLE handle);
// Play length in ms of a filled AL buffer.
U32 alxGetWaveLen(U32 buffer);

// ---- channels
bool alxSetChannelVolume(U32 channel, F32 volume);
F32 alxGetChannelVolume(U32 channel);

// ---- parameters by enumerator (recorded for sounds without a source)
void alxSourcef(AUDIOHANDLE handle, S32 param, F32 value);
void alxSource3f(AUDIOHANDLE handle, S32 param, F32 x, F32 y, F32 z);
void alxSourcei(AUDIOHANDLE handle, S32 param, S32 value);
void alxGetSourcef(AUDIOHANDLE handle, S32 param, F32* value);
void alxGetSource3f(AUDIOHANDLE handle, S32 param, F32* x, F32* y, F32* z);
void alxGetSourcei(AUDIOHANDLE handle, S32 param, S32* value);

// ---- streams
// Opens a stream and applies its settings to its source.
void alxStartStreamSource(AudioStreamSource* stream);
// The video player's access to its mixed stream, by handle under the lock:
// an AL buffer to fill (0 when none is free or the sound is gone); filling
// and queueing it (false when the sound is gone or the buffer is not its
// own); the AL buffer its source is playing (-1 when the sound is gone).
U32 alxGetStreamFreeBuffer(AUDIOHANDLE handle);
bool alxFillStreamBuffer(AUDIOHANDLE handle, U32 buffer, S32 format, const void* data, S32 size, S32 rate);
S32 alxGetStreamPlayingBuffer(AUDIOHANDLE handle);

// Stream refills, culling, restarts of culled loops and reclaiming of
// finished sources; the game loop calls it every 125 ms or more.
void updateSoundSources();

// The layer's recursive lock (for callers that need several operations to
// stay together).
void alxLock();
void alxUnlock();

// Test hook: the running number the next handle counts on from.
void alxSetHandleCounter(U32 counter);
