// The OpenAL entry points. The engine never links against OpenAL: every AL
// and ALC call goes through gAL, whose slots are bound by name from the
// library at run time. Until a library is bound (and again after it is
// unloaded) every slot holds a harmless fall-back: calls do nothing,
// getters leave their out-parameters untouched, and the error getters never
// report success, so code that checks for errors fails cleanly.
#pragma once

#ifndef AL_NO_PROTOTYPES
#define AL_NO_PROTOTYPES
#endif
#ifndef ALC_NO_PROTOTYPES
#define ALC_NO_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>

#include "platform/types.h"

// The engine's own enumerator for a linear volume (never reaches OpenAL).
#define AL_GAIN_LINEAR 0xFF01

typedef ALenum (*LPEAXSET)(const void* guid, ALuint property, ALuint source, ALvoid* value, ALuint size);
typedef ALenum (*LPEAXGET)(const void* guid, ALuint property, ALuint source, ALvoid* value, ALuint size);

// The 65 entry points, in table order: 63 core entries, then the two EAX
// extension entries (looked up, never called).
struct ALEntryTable
{
   LPALENABLE alEnable;
   LPALDISABLE alDisable;
   LPALISENABLED alIsEnabled;
   LPALGETBOOLEAN alGetBoolean;
   LPALGETINTEGER alGetInteger;
   LPALGETFLOAT alGetFloat;
   LPALGETDOUBLE alGetDouble;
   LPALGETBOOLEANV alGetBooleanv;
   LPALGETINTEGERV alGetIntegerv;
   LPALGETFLOATV alGetFloatv;
   LPALGETDOUBLEV alGetDoublev;
   LPALGETSTRING alGetString;
   LPALGETERROR alGetError;
   LPALISEXTENSIONPRESENT alIsExtensionPresent;
   LPALGETPROCADDRESS alGetProcAddress;
   LPALGETENUMVALUE alGetEnumValue;

   LPALLISTENERI alListeneri;
   LPALLISTENERF alListenerf;
   LPALLISTENER3F alListener3f;
   LPALLISTENERFV alListenerfv;
   LPALGETLISTENERI alGetListeneri;
   LPALGETLISTENERF alGetListenerf;
   LPALGETLISTENER3F alGetListener3f;
   LPALGETLISTENERFV alGetListenerfv;

   LPALGENSOURCES alGenSources;
   LPALDELETESOURCES alDeleteSources;
   LPALISSOURCE alIsSource;
   LPALSOURCEI alSourcei;
   LPALSOURCEF alSourcef;
   LPALSOURCE3F alSource3f;
   LPALSOURCEFV alSourcefv;
   LPALGETSOURCEI alGetSourcei;
   LPALGETSOURCEF alGetSourcef;
   LPALGETSOURCEFV alGetSourcefv;
   LPALSOURCEPLAYV alSourcePlayv;
   LPALSOURCEPAUSEV alSourcePausev;
   LPALSOURCESTOPV alSourceStopv;
   LPALSOURCEREWINDV alSourceRewindv;
   LPALSOURCEPLAY alSourcePlay;
   LPALSOURCEPAUSE alSourcePause;
   LPALSOURCESTOP alSourceStop;
   LPALSOURCEREWIND alSourceRewind;

   LPALGENBUFFERS alGenBuffers;
   LPALDELETEBUFFERS alDeleteBuffers;
   LPALISBUFFER alIsBuffer;
   LPALBUFFERDATA alBufferData;
   LPALGETBUFFERI alGetBufferi;
   LPALGETBUFFERF alGetBufferf;
   LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers;
   LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers;

   LPALDISTANCEMODEL alDistanceModel;
   LPALDOPPLERFACTOR alDopplerFactor;
   LPALDOPPLERVELOCITY alDopplerVelocity;

   LPALCOPENDEVICE alcOpenDevice;
   LPALCCLOSEDEVICE alcCloseDevice;
   LPALCCREATECONTEXT alcCreateContext;
   LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
   LPALCPROCESSCONTEXT alcProcessContext;
   LPALCGETCURRENTCONTEXT alcGetCurrentContext;
   LPALCGETCONTEXTSDEVICE alcGetContextsDevice;
   LPALCSUSPENDCONTEXT alcSuspendContext;
   LPALCDESTROYCONTEXT alcDestroyContext;
   LPALCGETERROR alcGetError;

   LPEAXSET EAXSet;
   LPEAXGET EAXGet;

   enum
   {
      CoreEntryCount = 63,
      EntryCount = 65,
   };
};

// The one table (fall-backs until loadOpenAL succeeds).
extern ALEntryTable gAL;

// Binds the library and all 63 core entries; false (fall-backs in place)
// when the library or any core entry is missing. Each missing entry is
// reported once on the console.
bool loadOpenAL();
// Frees the library and reinstalls every fall-back.
void unloadOpenAL();
// True while a library is bound.
bool isOpenALLoaded();

// Test hooks: the library name to open (null restores "libopenal.so.1"),
// and the symbol lookup (null restores dlsym).
typedef void* (*OpenALSymbolLookup)(void* library, const char* name);
void setOpenALLibraryName(const char* name);
void setOpenALSymbolLookup(OpenALSymbolLookup lookup);
