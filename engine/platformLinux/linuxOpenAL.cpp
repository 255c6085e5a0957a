// Binding of the OpenAL library at run time (dlopen by soname, entries by
// name) and the fall-backs every slot holds while no library is bound.
#include "audio/openAL.h"

#include "console/console.h"

#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>

namespace
{
   // A fall-back of any signature: does nothing, answers zero (false, 0,
   // 0.0 or null) and leaves out-parameters untouched.
   template <class F>
   struct Fallback;
   // The specialization splits a function pointer type into its result and argument types, so call
   // has the exact signature of the slot it fills.
   template <class R, class... A>
   struct Fallback<R (*)(A...)>
   {
      static R call(A...)
      {
         // A void signature has nothing to return; for the others R{} is the zero value, such as
         // 0.0f for alGetFloat.
         if constexpr (!std::is_void_v<R>)
            return R{};
      }
   };

   // Zero would read as AL_NO_ERROR, so the error queries have fall-backs of their own: a caller
   // that checks for errors sees a failure while no library is bound.
   ALenum fallbackGetError() { return AL_INVALID_VALUE; }
   ALenum fallbackGetEnumValue(const ALchar*) { return AL_INVALID_ENUM; }
   ALCenum fallbackAlcGetError(ALCdevice*) { return ALC_INVALID_DEVICE; }

   struct EntryInfo
   {
      const char* name;
      size_t offset;
      void (*fallback)();
   };

   // The unnamed first parameter only carries the type F; its value is not read. The result is
   // cast to void (*)() so that one array can hold pointers of every signature.
   template <class F>
   void (*fallbackOf(F, F special = nullptr))()
   {
      return reinterpret_cast<void (*)()>(special ? special : &Fallback<F>::call);
   }

#define V_AL_ENTRY(member) \
   { #member, offsetof(ALEntryTable, member), fallbackOf(decltype(ALEntryTable::member)()) }
#define V_AL_ENTRY_SPECIAL(member, fn) \
   { #member, offsetof(ALEntryTable, member), fallbackOf(decltype(ALEntryTable::member)(), &fn) }

   // Order matters: loadOpenAL takes indices below CoreEntryCount as required and the rest as
   // optional, so the EAX entries stay last. Too few rows would still compile and leave null names
   // at the end, so a new table member needs its row here.
   const EntryInfo kEntries[ALEntryTable::EntryCount] = {
      V_AL_ENTRY(alEnable), V_AL_ENTRY(alDisable), V_AL_ENTRY(alIsEnabled), V_AL_ENTRY(alGetBoolean),
      V_AL_ENTRY(alGetInteger), V_AL_ENTRY(alGetFloat), V_AL_ENTRY(alGetDouble), V_AL_ENTRY(alGetBooleanv),
      V_AL_ENTRY(alGetIntegerv), V_AL_ENTRY(alGetFloatv), V_AL_ENTRY(alGetDoublev), V_AL_ENTRY(alGetString),
      V_AL_ENTRY_SPECIAL(alGetError, fallbackGetError), V_AL_ENTRY(alIsExtensionPresent),
      V_AL_ENTRY(alGetProcAddress), V_AL_ENTRY_SPECIAL(alGetEnumValue, fallbackGetEnumValue),

      V_AL_ENTRY(alListeneri), V_AL_ENTRY(alListenerf), V_AL_ENTRY(alListener3f), V_AL_ENTRY(alListenerfv),
      V_AL_ENTRY(alGetListeneri), V_AL_ENTRY(alGetListenerf), V_AL_ENTRY(alGetListener3f),
      V_AL_ENTRY(alGetListenerfv),

      V_AL_ENTRY(alGenSources), V_AL_ENTRY(alDeleteSources), V_AL_ENTRY(alIsSource), V_AL_ENTRY(alSourcei),
      V_AL_ENTRY(alSourcef), V_AL_ENTRY(alSource3f), V_AL_ENTRY(alSourcefv), V_AL_ENTRY(alGetSourcei),
      V_AL_ENTRY(alGetSourcef), V_AL_ENTRY(alGetSourcefv), V_AL_ENTRY(alSourcePlayv),
      V_AL_ENTRY(alSourcePausev), V_AL_ENTRY(alSourceStopv), V_AL_ENTRY(alSourceRewindv),
      V_AL_ENTRY(alSourcePlay), V_AL_ENTRY(alSourcePause), V_AL_ENTRY(alSourceStop), V_AL_ENTRY(alSourceRewind),

      V_AL_ENTRY(alGenBuffers), V_AL_ENTRY(alDeleteBuffers), V_AL_ENTRY(alIsBuffer), V_AL_ENTRY(alBufferData),
      V_AL_ENTRY(alGetBufferi), V_AL_ENTRY(alGetBufferf), V_AL_ENTRY(alSourceQueueBuffers),
      V_AL_ENTRY(alSourceUnqueueBuffers),

      V_AL_ENTRY(alDistanceModel), V_AL_ENTRY(alDopplerFactor), V_AL_ENTRY(alDopplerVelocity),

      V_AL_ENTRY(alcOpenDevice), V_AL_ENTRY(alcCloseDevice), V_AL_ENTRY(alcCreateContext),
      V_AL_ENTRY(alcMakeContextCurrent), V_AL_ENTRY(alcProcessContext), V_AL_ENTRY(alcGetCurrentContext),
      V_AL_ENTRY(alcGetContextsDevice), V_AL_ENTRY(alcSuspendContext), V_AL_ENTRY(alcDestroyContext),
      V_AL_ENTRY_SPECIAL(alcGetError, fallbackAlcGetError),

      V_AL_ENTRY(EAXSet), V_AL_ENTRY(EAXGet),
   };
#undef V_AL_ENTRY
#undef V_AL_ENTRY_SPECIAL

   void storeSlot(ALEntryTable& table, const EntryInfo& entry, void* fn)
   {
      // Copying the pointer's bytes works for a slot of any type: with 8-byte pointers, offset 16
      // fills bytes 16 to 23, the third slot.
      std::memcpy(reinterpret_cast<char*>(&table) + entry.offset, &fn, sizeof(fn));
   }

   ALEntryTable makeFallbackTable()
   {
      ALEntryTable table;
      for (const EntryInfo& entry : kEntries)
         storeSlot(table, entry, reinterpret_cast<void*>(entry.fallback));
      return table;
   }

   const char* const kDefaultLibraryName = "libopenal.so.1";
   const char* gLibraryName = kDefaultLibraryName;
   void* gLibrary = nullptr;

   void* defaultLookup(void* library, const char* name) { return ::dlsym(library, name); }
   OpenALSymbolLookup gLookup = defaultLookup;
}

static_assert(sizeof(ALEntryTable) == ALEntryTable::EntryCount * sizeof(void*), "one pointer a slot");

ALEntryTable gAL = makeFallbackTable();

void unloadOpenAL()
{
   if (gLibrary)
      ::dlclose(gLibrary);
   gLibrary = nullptr;
   // The slots may still point into the library just closed, so the whole table goes back to
   // fall-backs.
   gAL = makeFallbackTable();
}

bool loadOpenAL()
{
   unloadOpenAL();
   void* library = ::dlopen(gLibraryName, RTLD_NOW | RTLD_LOCAL);
   if (!library)
      return false;
   // Recorded before the entries are bound, so that unloadOpenAL can close the library if one is
   // missing.
   gLibrary = library;

   bool complete = true;
   for (S32 i = 0; i < ALEntryTable::CoreEntryCount; i++)
   {
      void* fn = gLookup(library, kEntries[i].name);
      if (!fn)
      {
         Con::error(" Missing OpenAL function '%s'", kEntries[i].name);
         complete = false;
      }
      // A null is stored too, and the loop goes on so that each missing name is logged;
      // unloadOpenAL below then replaces the half-bound table.
      storeSlot(gAL, kEntries[i], fn);
   }
   // This check comes before the extension loop because that loop calls through the
   // alGetProcAddress slot, itself a core entry.
   if (!complete)
   {
      unloadOpenAL();
      return false;
   }

   // The extension entries (EAX) are bound when the library has them. No
   // OpenAL on this platform offers them and nothing calls them, so one
   // missing is no news to a player: it is left null without a word.
   for (S32 i = ALEntryTable::CoreEntryCount; i < ALEntryTable::EntryCount; i++)
      storeSlot(gAL, kEntries[i], gAL.alGetProcAddress(kEntries[i].name));
   return true;
}

bool isOpenALLoaded()
{
   return gLibrary != nullptr;
}

void setOpenALLibraryName(const char* name)
{
   // Only the pointer is kept, so the string must stay valid for later loads. A library already
   // bound is not touched; the name counts from the next loadOpenAL.
   gLibraryName = name ? name : kDefaultLibraryName;
}

void setOpenALSymbolLookup(OpenALSymbolLookup lookup)
{
   gLookup = lookup ? lookup : defaultLookup;
}
