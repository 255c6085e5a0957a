/*
 * Shares a fixed set of OpenAL sources, the slots, among more sounds than can be heard at once.
 * Creating a sound scores it by volume, distance and channel, then gives it a free slot or that of
 * a quieter sound; playing it is a separate call. Loops and streams also have a record of their
 * own, so a loop can lose its slot and get one back later. A regular update frees finished slots,
 * rescores, restarts loops and refills streams. The tables and lists are shared state behind one
 * mutex, which a thread may take again while holding it. Sounds need a successful driver start
 * first.
 */
#include "audio/audio.h"

#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "audio/audioStreamSource.h"
#include "audio/openAL.h"
#include "console/console.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"

#include <algorithm>
#include <cmath>

namespace
{
   // A new sound scoring at or below this gets no source: a one-shot or a stream is refused, a
   // loop is recorded and waits.
   const F32 kCullThreshold = 0.05f;
   // A loop without a source must score above this to get one, which is twice the level asked of a
   // new sound.
   const F32 kRestartThreshold = 0.1f;
   // How long a loop that lost its source to a louder sound rests before it is rescored or
   // restarted.
   const U32 kCoolDownMs = 500;

   // Gain by linear volume, indexed with int(128 * volume). The entries must stay in ascending
   // order, because gainToLinear searches them by halving.
   const F32 kGainTable[128] = {
      0.0f,   0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.01f,  0.011f, 0.012f, 0.013f, 0.014f, 0.015f, 0.016f,
      0.02f,  0.021f, 0.022f, 0.023f, 0.024f, 0.025f, 0.03f,  0.031f, 0.032f, 0.033f, 0.034f, 0.04f,  0.041f,
      0.042f, 0.043f, 0.044f, 0.05f,  0.051f, 0.052f, 0.053f, 0.054f, 0.06f,  0.061f, 0.062f, 0.063f, 0.064f,
      0.07f,  0.071f, 0.072f, 0.073f, 0.08f,  0.081f, 0.082f, 0.083f, 0.084f, 0.09f,  0.091f, 0.092f, 0.093f,
      0.094f, 0.1f,   0.101f, 0.102f, 0.103f, 0.11f,  0.111f, 0.112f, 0.113f, 0.12f,  0.121f, 0.122f, 0.123f,
      0.124f, 0.13f,  0.131f, 0.132f, 0.14f,  0.141f, 0.142f, 0.143f, 0.15f,  0.151f, 0.152f, 0.16f,  0.161f,
      0.162f, 0.17f,  0.171f, 0.172f, 0.18f,  0.181f, 0.19f,  0.191f, 0.192f, 0.2f,   0.201f, 0.21f,  0.211f,
      0.22f,  0.221f, 0.23f,  0.231f, 0.24f,  0.25f,  0.251f, 0.26f,  0.27f,  0.271f, 0.28f,  0.29f,  0.3f,
      0.301f, 0.31f,  0.32f,  0.33f,  0.34f,  0.35f,  0.36f,  0.37f,  0.38f,  0.39f,  0.4f,   0.41f,  0.43f,
      0.5f,   0.6f,   0.65f,  0.7f,   0.75f,  0.8f,   0.85f,  0.9f,   0.95f,  0.97f,  0.99f,
   };

   // A looping, non-streamed sound, kept while it lives (also without a
   // source).
   struct LoopingSound
   {
      // The sound's number plus its state bits. The inactive bit is set while the loop has not
      // been started or has lost its source.
      AUDIOHANDLE handle = 0;
      // Holds the sound data while the loop has no source, so that a restart still finds it.
      ResourceHandle buffer;
      SoundSettings settings = SoundSettings::zero();
      SimObjectPtr<AudioSampleEnvironment> sampleEnvironment;
      Point3F position = Point3F(0.0f, 0.0f, 0.0f);
      Point3F direction = Point3F(0.0f, 1.0f, 0.0f);
      F32 pitch = 1.0f;
      // Compared with the restart threshold and with the slots' scores. It is renewed by
      // updateScores while the loop is inactive.
      F32 score = 0.0f;
      // When a louder sound took the source, in milliseconds; 0 means there is no rest to wait
      // for.
      U32 cullTime = 0;

      // Puts every field back to its initial value, which also drops the references to the sound
      // data and the environment, so a pooled record keeps neither alive.
      void reset()
      {
         handle = 0;
         buffer.release();
         settings = SoundSettings::zero();
         sampleEnvironment = nullptr;
         position = Point3F(0.0f, 0.0f, 0.0f);
         direction = Point3F(0.0f, 1.0f, 0.0f);
         pitch = 1.0f;
         score = 0.0f;
         cullTime = 0;
      }
   };

   // The recorded parameters of a sound without a source: a looping record
   // or a stream.
   struct Recorded
   {
      // The four pointers are set together or not at all, so callers test this one alone. They
      // point into a live record and hold only under the lock, until that sound is stopped.
      SoundSettings* settings = nullptr;
      Point3F* position = nullptr;
      Point3F* direction = nullptr;
      F32* pitch = nullptr;
   };

   ALCdevice* gDevice = nullptr;
   ALCcontext* gContext = nullptr;
   // Zero before the first driver start, when the loops over slots make no turn.
   U32 gSourceCount = 0;

   // The arrays from here on run in parallel, one entry per slot.
   ALuint gSource[Audio::MaxSources] = {};
   // Zero marks a free slot; the other arrays mean something only where this is not zero.
   AUDIOHANDLE gHandle[Audio::MaxSources] = {};
   S32 gType[Audio::MaxSources] = {};
   // The sound's own linear volume, without channel or distance, so the gain can be worked out
   // anew when either changes.
   F32 gSourceVolume[Audio::MaxSources] = {};
   // Loudness as of the last updateScores or of the slot's filling; cullSource picks its victim by
   // it.
   F32 gScore[Audio::MaxSources] = {};
   ResourceHandle gBuffer[Audio::MaxSources];
   // The sample environment each source plays with (cleared when a script
   // deletes it).
   SimObjectPtr<AudioSampleEnvironment> gSampleEnvironment[Audio::MaxSources];

   // Linear, 0 to 1, indexed by sound type.
   F32 gChannelVolume[Audio::NumAudioTypes];

   AUDIOHANDLE gHandleCounter = 0;

   // Owns every live looping record, with or without a source. The culled and waiting lists only
   // borrow pointers from it, so a record must leave those before it is freed.
   Vector<LoopingSound*> gLoopingList;
   // Loops that have been played and are due a source as soon as one can be had.
   Vector<LoopingSound*> gCulledList;
   // Loops without a source that have not been played yet; playing one moves it to the culled
   // list.
   Vector<LoopingSound*> gWaitingList;
   // Records that were reset and wait for reuse.
   Vector<LoopingSound*> gFreePool;
   // Owns the streams: taking one out for good goes with closing and deleting it.
   Vector<AudioStreamSource*> gStreamList;
   Vector<AudioStreamSource*> gWaitingStreamList;

   // The mutex is made on first use; a local static is initialised once even if several threads
   // arrive together.
   void* lockHandle()
   {
      static void* sMutex = Mutex::create();
      return sMutex;
   }

   // Holds the mutex for a scope, so each early return unlocks it. Nesting occurs: alxPlay on a
   // profile locks, then calls alxCreateSource, which locks again.
   struct Locker
   {
      Locker() { Mutex::lock(lockHandle(), true); }
      ~Locker() { Mutex::unlock(lockHandle()); }
      Locker(const Locker&) = delete;
      Locker& operator=(const Locker&) = delete;
   };

   U32 now() { return Platform::getRealMilliseconds(); }

   // Compares the numbers without the state bits. A caller's handle has the inactive bit cleared
   // while the stored one may still carry it, and both must name the same sound.
   bool sameSound(AUDIOHANDLE a, AUDIOHANDLE b) { return (a & AUDIOHANDLE_SAME_MASK) == (b & AUDIOHANDLE_SAME_MASK); }

   // A value that is not a number passes through unchanged, as both comparisons fail; linearToGain
   // then turns it into silence.
   F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

   // A type outside the channels counts as silent and never reaches the array.
   F32 channelVolume(S32 type)
   {
      return type >= 0 && type < Audio::NumAudioTypes ? gChannelVolume[type] : 0.0f;
   }

   // Counts up within the bits that identify a sound and goes from the highest number back to 1.
   // Zero is skipped because it marks a free slot and a failed call.
   AUDIOHANDLE nextHandle()
   {
      gHandleCounter = (gHandleCounter + 1) & AUDIOHANDLE_SAME_MASK;
      if (gHandleCounter == 0)
         gHandleCounter = 1;
      return gHandleCounter;
   }

   // Takes the pointer out without freeing the item. The result says whether it was there, which
   // lets stopLocked go on to the next list.
   template <class T>
   bool removeFrom(Vector<T*>& list, T* item)
   {
      for (U32 i = 0; i < list.size(); i++)
         if (list[i] == item)
         {
            list.erase_fast(i);
            return true;
         }
      return false;
   }

   template <class T>
   bool contains(const Vector<T*>& list, const T* item)
   {
      for (U32 i = 0; i < list.size(); i++)
         if (list[i] == item)
            return true;
      return false;
   }

   // MaxSources stands for "no slot" and must be tested before it is used as an index. The null
   // handle is turned away first.
   U32 findSlot(AUDIOHANDLE handle)
   {
      if (handle == NULL_AUDIOHANDLE)
         return Audio::MaxSources;
      for (U32 i = 0; i < gSourceCount; i++)
         if (gHandle[i] != 0 && sameSound(gHandle[i], handle))
            return i;
      return Audio::MaxSources;
   }

   LoopingSound* findLooping(const Vector<LoopingSound*>& list, AUDIOHANDLE handle)
   {
      // A handle without the looping bit can't name a loop, so the search is spared. The public
      // handles keep this bit; only the state bits are cleared from them.
      if (!(handle & AUDIOHANDLE_LOOPING_BIT))
         return nullptr;
      for (U32 i = 0; i < list.size(); i++)
         if (sameSound(list[i]->handle, handle))
            return list[i];
      return nullptr;
   }

   AudioStreamSource* findStream(AUDIOHANDLE handle)
   {
      if (!(handle & AUDIOHANDLE_STREAMING_BIT))
         return nullptr;
      for (U32 i = 0; i < gStreamList.size(); i++)
         if (sameSound(gStreamList[i]->mHandle, handle))
            return gStreamList[i];
      return nullptr;
   }

   // Finds the stored parameters whether or not the sound has a slot. One-shots have none and give
   // a result with null pointers.
   Recorded findRecorded(AUDIOHANDLE handle)
   {
      Recorded r;
      if (LoopingSound* rec = findLooping(gLoopingList, handle))
      {
         r.settings = &rec->settings;
         r.position = &rec->position;
         r.direction = &rec->direction;
         r.pitch = &rec->pitch;
      }
      else if (AudioStreamSource* stream = findStream(handle))
      {
         r.settings = &stream->mSettings;
         r.position = &stream->mPosition;
         r.direction = &stream->mDirection;
         r.pitch = &stream->mPitch;
      }
      return r;
   }

   Point3F listenerPosition()
   {
      ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
      gAL.alGetListener3f(AL_POSITION, &x, &y, &z);
      return Point3F(x, y, z);
   }

   F32 distanceTo(const Point3F& listener, const Point3F& pos)
   {
      Point3F d = listener - pos;
      // Offsets of up to 0.01 on each axis count as no distance, so (0.005, 0, 0) gives 0.
      if (d.x * d.x <= 0.0001f && d.y * d.y <= 0.0001f && d.z * d.z <= 0.0001f)
         return 0.0f;
      return d.len();
   }

   // Falls in a straight line from 1 at the reference distance to 0 at the maximum. With 10 and
   // 110, a sound 60 away gets 1 - 50 / 100 = 0.5.
   F32 distanceGain(const Point3F& pos, const SoundSettings& settings)
   {
      F32 d = distanceTo(listenerPosition(), pos);
      if (d >= settings.maxDistance)
         return 0.0f;
      if (d < settings.referenceDistance)
         return 1.0f;
      // Reached only when the distance lies from the reference up to below the maximum, so the
      // divisor is above zero whatever the settings hold.
      return 1.0f - (d - settings.referenceDistance) / (settings.maxDistance - settings.referenceDistance);
   }

   // A pooled record was reset when it was freed, so it comes out like a new one.
   LoopingSound* takeRecord()
   {
      if (!gFreePool.empty())
      {
         LoopingSound* rec = gFreePool.last();
         gFreePool.decrement();
         return rec;
      }
      return V_NEW LoopingSound;
   }

   // The record must be out of the looping, culled and waiting lists by now, or they would point
   // at a record that gets reused.
   void freeRecord(LoopingSound* rec)
   {
      rec->reset();
      gFreePool.push_back(rec);
   }

   // Leaves pitch and cull time at their initial values. Without a transform the position stays at
   // the origin and the direction at (0, 1, 0), which is also what column 1 of an identity matrix
   // gives.
   void fillRecord(LoopingSound* rec, AUDIOHANDLE handle, const ResourceHandle& buffer, const SoundSettings& settings,
                   F32 score, AudioSampleEnvironment* env, const MatrixF* transform)
   {
      rec->handle = handle;
      rec->buffer = buffer;
      rec->settings = settings;
      rec->score = score;
      rec->sampleEnvironment = env;
      if (transform)
      {
         rec->position = transform->getPosition();
         transform->getColumn(1, &rec->direction);
      }
   }

   U32 alBufferOf(const ResourceHandle& handle)
   {
      AudioBuffer* buffer = audioBufferOf(handle);
      return buffer ? buffer->getALBuffer() : 0;
   }

   // The settings of a sound put on a source; position null means
   // listener-relative.
   void applySettings(ALuint source, const SoundSettings& s, const Point3F* position, U32 alBuffer)
   {
      // A source is passed from sound to sound, so what the last one set has to be overwritten
      // here.
      gAL.alSourcei(source, AL_BUFFER, ALint(alBuffer));
      // Channel and own volume are multiplied as linear values, and the product goes through the
      // table once.
      gAL.alSourcef(source, AL_GAIN, linearToGain(channelVolume(s.type) * s.volume));
      gAL.alSourcei(source, AL_LOOPING, s.isLooping ? AL_TRUE : AL_FALSE);
      gAL.alSourcef(source, AL_PITCH, 1.0f);
      gAL.alSourcei(source, AL_CONE_INNER_ANGLE, s.coneInsideAngle);
      gAL.alSourcei(source, AL_CONE_OUTER_ANGLE, s.coneOutsideAngle);
      gAL.alSourcef(source, AL_CONE_OUTER_GAIN, s.coneOutsideVolume);
      if (position)
      {
         gAL.alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
         gAL.alSource3f(source, AL_POSITION, position->x, position->y, position->z);
         gAL.alSource3f(source, AL_DIRECTION, s.coneVector.x, s.coneVector.y, s.coneVector.z);
      }
      else
      {
         gAL.alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
         // Relative to the listener, one unit along z, so the sound keeps its place when the
         // listener moves.
         gAL.alSource3f(source, AL_POSITION, 0.0f, 0.0f, 1.0f);
      }
      gAL.alSourcef(source, AL_REFERENCE_DISTANCE, s.referenceDistance);
      gAL.alSourcef(source, AL_MAX_DISTANCE, s.maxDistance);
   }

   // Drops the slot's references and marks it free. The source isn't stopped here; a caller whose
   // sound may still be running stops it first.
   void freeSlot(U32 slot)
   {
      gSampleEnvironment[slot] = nullptr;
      gHandle[slot] = 0;
      gBuffer[slot].release();
   }

   U32 firstFreeSlot()
   {
      for (U32 i = 0; i < gSourceCount; i++)
         if (gHandle[i] == 0)
            return i;
      return Audio::MaxSources;
   }

   ALint sourceState(U32 slot)
   {
      // Stays the answer if the query writes nothing, so such a source counts as not playing.
      ALint state = AL_INITIAL;
      gAL.alGetSourcei(gSource[slot], AL_SOURCE_STATE, &state);
      return state;
   }

   // ---- scores, culling, restarts

   void updateScores(bool slotsOnly)
   {
      // Read once for the whole pass, so all the scores are taken against the same listener.
      const Point3F listener = listenerPosition();
      for (U32 i = 0; i < gSourceCount; i++)
      {
         if (gHandle[i] == 0)
         {
            gScore[i] = 0.0f;
            continue;
         }
         // Uses linear volumes, not table gains, in line with the score a new sound is given.
         F32 score = channelVolume(gType[i]) * gSourceVolume[i];
         // If the query writes nothing, the sound is taken as relative and its score isn't reduced
         // by distance.
         ALint relative = AL_TRUE;
         gAL.alGetSourcei(gSource[i], AL_SOURCE_RELATIVE, &relative);
         if (relative == AL_FALSE)
         {
            ALfloat p[3] = {0.0f, 0.0f, 0.0f};
            ALfloat ref = 0.0f, max = 1.0f;
            gAL.alGetSourcefv(gSource[i], AL_POSITION, p);
            gAL.alGetSourcef(gSource[i], AL_REFERENCE_DISTANCE, &ref);
            gAL.alGetSourcef(gSource[i], AL_MAX_DISTANCE, &max);
            F32 d = distanceTo(listener, Point3F(p[0], p[1], p[2]));
            // At the maximum or beyond, the score is 0. Between the two distances it shrinks in a
            // line: with 10 and 50, a sound 30 away keeps (50 - 30) / (50 - 10) = 0.5 of it.
            if (d >= max)
               score = 0.0f;
            else if (d > ref)
               score *= (max - d) / (max - ref);
         }
         gScore[i] = score;
      }
      // Making room for a new sound needs the slots' scores only; the regular update goes on to
      // the loops without a source.
      if (slotsOnly)
         return;
      const U32 t = now();
      for (U32 i = 0; i < gLoopingList.size(); i++)
      {
         LoopingSound* rec = gLoopingList[i];
         // Active loops, and those still resting, keep their old score. The unsigned difference
         // stays right when the millisecond clock wraps: 200 after a start of 4294967196 gives
         // 300, which is less than 500.
         if (!(rec->handle & AUDIOHANDLE_INACTIVE_BIT) ||
             (rec->cullTime != 0 && U32(t - rec->cullTime) < kCoolDownMs))
            continue;
         F32 score = rec->settings.volume;
         if (rec->settings.is3D)
         {
            F32 d = distanceTo(listener, rec->position);
            if (d >= rec->settings.maxDistance)
               score = 0.0f;
            else if (d > rec->settings.referenceDistance)
               score *= (rec->settings.maxDistance - d) / (rec->settings.maxDistance - rec->settings.referenceDistance);
         }
         rec->score = score * channelVolume(rec->settings.type);
      }
   }

   // Frees the quietest slot scoring below `score`; MaxSources when none.
   U32 cullSource(F32 score)
   {
      // Clears an error left by an earlier call.
      gAL.alGetError();
      U32 candidate = Audio::MaxSources;
      // Starts at the newcomer's score and sinks to each quieter slot found. For a newcomer of
      // 0.35 and slots at 0.4, 0.2 and 0.3, the first is too loud, the second is chosen, and the
      // third no longer beats 0.2. An equal score is never displaced.
      F32 limit = score;
      for (U32 i = 0; i < gSourceCount; i++)
      {
         // A stream that has been started keeps its source however quiet it is; one not yet
         // started may lose it.
         if ((gHandle[i] & AUDIOHANDLE_STREAMING_BIT) && !(gHandle[i] & AUDIOHANDLE_INACTIVE_BIT) &&
             findStream(gHandle[i]))
            continue;
         if (gScore[i] < limit)
         {
            candidate = i;
            limit = gScore[i];
         }
      }
      if (candidate == Audio::MaxSources)
         return candidate;

      // Copied because the slot is cleared further down, while the bits still decide where the
      // sound goes.
      const AUDIOHANDLE handle = gHandle[candidate];
      // A loop survives the loss of its source. If never played, it waits for a play call; if
      // playing, it is marked inactive, starts its rest and is queued for a restart.
      if (LoopingSound* rec = findLooping(gLoopingList, handle))
      {
         if (handle & AUDIOHANDLE_INACTIVE_BIT)
            gWaitingList.push_back_unique(rec);
         else
         {
            rec->handle |= AUDIOHANDLE_INACTIVE_BIT;
            rec->cullTime = now();
            gCulledList.push_back_unique(rec);
         }
      }
      else if (AudioStreamSource* stream = findStream(handle))
      {
         gWaitingStreamList.push_back_unique(stream);
         // Its source goes to another sound: the stream must never touch it.
         stream->detach();
      }
      // A one-shot has no record, so for it this is the end.
      gAL.alSourceStop(gSource[candidate]);
      gHandle[candidate] = 0;
      gBuffer[candidate].release();
      gSampleEnvironment[candidate] = nullptr;
      return candidate;
   }

   // Declared early because the two functions call each other. That ends, because a loop is in its
   // slot before playLocked is called for it and is then simply started there.
   AUDIOHANDLE playLocked(AUDIOHANDLE handle);

   void restartCulledLoops()
   {
      if (gCulledList.empty())
         return;
      const U32 t = now();
      // A separate list, because the culled list changes while the loops are restarted: restarted
      // loops leave it and displaced ones join it.
      Vector<LoopingSound*> candidates;
      for (U32 i = 0; i < gCulledList.size(); i++)
      {
         LoopingSound* rec = gCulledList[i];
         // The rest is tested here too, as the score may be an old one that updateScores left
         // alone.
         if (rec->score > kRestartThreshold && (rec->cullTime == 0 || U32(t - rec->cullTime) >= kCoolDownMs))
            candidates.push_back(rec);
      }
      if (candidates.empty())
         return;
      // The loudest loop gets the first chance at a source; equal scores keep the order they had.
      std::stable_sort(candidates.begin(), candidates.end(),
                       [](const LoopingSound* a, const LoopingSound* b) { return a->score > b->score; });

      for (U32 c = 0; c < candidates.size(); c++)
      {
         LoopingSound* rec = candidates[c];
         U32 slot = firstFreeSlot();
         if (slot == Audio::MaxSources)
         {
            // If this loop can't displace a sound, the ones after it can't either, since they
            // score no higher.
            slot = cullSource(rec->score);
            if (slot == Audio::MaxSources)
               return;
            // Without its sound data the loop can't go on: it is dropped for good and its record
            // pooled. The slot just emptied stays free for the next candidate.
            if (!rec->buffer.getInstance())
            {
               removeFrom(gCulledList, rec);
               removeFrom(gLoopingList, rec);
               freeRecord(rec);
               continue;
            }
         }
         removeFrom(gCulledList, rec);
         // The handle still carries the inactive bit, which is what makes the playLocked call
         // below start the source. The record stays in the looping list.
         gHandle[slot] = rec->handle;
         gBuffer[slot] = rec->buffer;
         gScore[slot] = rec->score;
         gSourceVolume[slot] = rec->settings.volume;
         gType[slot] = rec->settings.type;
         gSampleEnvironment[slot] = rec->sampleEnvironment;
         gAL.alGetError();
         applySettings(gSource[slot], rec->settings, rec->settings.is3D ? &rec->position : nullptr,
                       alBufferOf(rec->buffer));
         playLocked(rec->handle);
      }
   }

   // Starts a prepared sound or asks for a source for a waiting loop. The handle comes back if it
   // names such a sound, even when the loop stays without a source for now; 0 means it names none.
   AUDIOHANDLE playLocked(AUDIOHANDLE handle)
   {
      if (handle == NULL_AUDIOHANDLE)
         return 0;
      U32 slot = findSlot(handle);
      if (slot != Audio::MaxSources)
      {
         // Without the bit the sound has been started already, and a second play call doesn't
         // begin it anew.
         if (gHandle[slot] & AUDIOHANDLE_INACTIVE_BIT)
         {
            // The state bits are kept in the slot and in the loop's or stream's record. They are
            // cleared in both, since later decisions read one or the other.
            const U32 clear = ~(AUDIOHANDLE_INACTIVE_BIT | AUDIOHANDLE_NOT_STARTED_BIT);
            gHandle[slot] &= clear;
            if (LoopingSound* rec = findLooping(gLoopingList, gHandle[slot]))
               rec->handle &= clear;
            if (AudioStreamSource* stream = findStream(gHandle[slot]))
               stream->mHandle &= clear;
            gAL.alSourcePlay(gSource[slot]);
         }
         return handle;
      }
      if (LoopingSound* rec = findLooping(gWaitingList, handle))
      {
         // Moved to the culled list, the only one restarts are drawn from. If it is too quiet or
         // finds no source, it stays there and the regular updates try again.
         removeFrom(gWaitingList, rec);
         gCulledList.push_back(rec);
         restartCulledLoops();
         return handle;
      }
      if (findLooping(gCulledList, handle))
      {
         restartCulledLoops();
         return handle;
      }
      return 0;
   }

   // Ends a sound wherever it is: in a slot, in a list without a source, or both. An unknown
   // handle changes nothing.
   void stopLocked(AUDIOHANDLE handle)
   {
      if (handle == NULL_AUDIOHANDLE)
         return;
      U32 slot = findSlot(handle);
      if (slot != Audio::MaxSources)
      {
         // An inactive sound hasn't been started, so there is nothing to stop.
         if (!(gHandle[slot] & AUDIOHANDLE_INACTIVE_BIT))
            gAL.alSourceStop(gSource[slot]);
         freeSlot(slot);
      }
      if (LoopingSound* rec = findLooping(gLoopingList, handle))
      {
         // An inactive loop may sit in the waiting or the culled list. One that holds a slot but
         // was never started is in neither, and both removals then find nothing.
         if (rec->handle & AUDIOHANDLE_INACTIVE_BIT)
         {
            if (!removeFrom(gWaitingList, rec))
               removeFrom(gCulledList, rec);
         }
         removeFrom(gLoopingList, rec);
         freeRecord(rec);
      }
      if (AudioStreamSource* stream = findStream(handle))
      {
         // The stream has to be out of both lists before it is deleted, or an update would reach
         // freed memory.
         if (stream->mHandle & AUDIOHANDLE_INACTIVE_BIT)
            removeFrom(gWaitingStreamList, stream);
         removeFrom(gStreamList, stream);
         stream->close();
         delete stream;
      }
   }

   // Goes through the slots first, then through the loops and streams that had none.
   void stopAllLocked()
   {
      for (S32 i = S32(gSourceCount) - 1; i >= 0; i--)
         if (gHandle[i] != 0)
            stopLocked(gHandle[i]);
      while (!gLoopingList.empty())
      {
         U32 before = gLoopingList.size();
         stopLocked(gLoopingList.last()->handle);
         // Nothing was removed for that handle, so the last record is taken out by hand. Each turn
         // thus shortens the list and the loop ends.
         if (gLoopingList.size() == before)
         {
            LoopingSound* rec = gLoopingList.last();
            gLoopingList.decrement();
            removeFrom(gWaitingList, rec);
            removeFrom(gCulledList, rec);
            freeRecord(rec);
         }
      }
      while (!gStreamList.empty())
      {
         U32 before = gStreamList.size();
         stopLocked(gStreamList.last()->mHandle);
         // The same guard for streams, with the closing and deleting that stopLocked would have
         // done.
         if (gStreamList.size() == before)
         {
            AudioStreamSource* stream = gStreamList.last();
            gStreamList.decrement();
            removeFrom(gWaitingStreamList, stream);
            stream->close();
            delete stream;
         }
      }
      gWaitingList.clear();
      gCulledList.clear();
      gWaitingStreamList.clear();
   }

   // Frees the slots whose sound has ended, so that sounds without a source can have them in the
   // same update.
   void reclaimSlots()
   {
      for (U32 i = 0; i < gSourceCount; i++)
      {
         const AUDIOHANDLE handle = gHandle[i];
         // A stream that was never started isn't playing either and would otherwise be taken for a
         // finished one.
         if (handle == 0 || (handle & AUDIOHANDLE_NOT_STARTED_BIT))
            continue;
         ALint state = sourceState(i);
         if (state == AL_PLAYING || state == AL_PAUSED)
            continue;
         // A stream that ran dry keeps its source until its data has all
         // been played: its refill (or the video player) starts it again.
         AudioStreamSource* stream = findStream(handle);
         if (stream && stream->mOpen && !stream->mFinished)
            continue;
         if (!(handle & AUDIOHANDLE_INACTIVE_BIT))
         {
            LoopingSound* rec = findLooping(gLoopingList, handle);
            // A loop should not end on its own, so one found stopped is queued for a restart. No
            // new cull time is set, so it doesn't have to rest and can come back in this same
            // update if its score allows.
            if (rec && !(rec->handle & AUDIOHANDLE_INACTIVE_BIT))
            {
               rec->handle |= AUDIOHANDLE_INACTIVE_BIT;
               gCulledList.push_back_unique(rec);
            }
         }
         // A finished stream lets go of the source before it is reused.
         if (stream)
            stream->detach();
         freeSlot(i);
      }
   }

   // The distance model fades a sound but doesn't cut it off, so the maximum distance is enforced
   // here by a gain of 0. Back in range, the sound gets its normal gain again.
   void updateDistanceGains()
   {
      const Point3F listener = listenerPosition();
      for (U32 i = 0; i < gSourceCount; i++)
      {
         if (gHandle[i] == 0)
            continue;
         ALint relative = AL_TRUE;
         gAL.alGetSourcei(gSource[i], AL_SOURCE_RELATIVE, &relative);
         // Sounds placed relative to the listener have no distance to enforce.
         if (relative != AL_FALSE)
            continue;
         ALfloat p[3] = {0.0f, 0.0f, 0.0f};
         ALfloat max = 0.0f;
         gAL.alGetSourcefv(gSource[i], AL_POSITION, p);
         gAL.alGetSourcef(gSource[i], AL_MAX_DISTANCE, &max);
         F32 d = distanceTo(listener, Point3F(p[0], p[1], p[2]));
         if (max - d < 0.0f)
            gAL.alSourcef(gSource[i], AL_GAIN, 0.0f);
         else
            gAL.alSourcef(gSource[i], AL_GAIN, linearToGain(channelVolume(gType[i]) * gSourceVolume[i]));
      }
   }

   // The product is clamped because a volume set through AL_GAIN_LINEAR is stored as it came and
   // may be above 1 or below 0.
   void setSlotGain(U32 slot)
   {
      gAL.alSourcef(gSource[slot], AL_GAIN, linearToGain(clamp01(channelVolume(gType[slot]) * gSourceVolume[slot])));
   }

   // Buffers of sound files outlive a device only as files: AL names of the
   // closing device are deleted now, while it exists.
   void dropAudioBufferNames()
   {
      if (!gResourceManager)
         return;
      for (ResourceObject* obj = gResourceManager->firstObject(); obj; obj = obj->nextResource)
      {
         AudioBuffer* buffer = dynamic_cast<AudioBuffer*>(obj->mInstance);
         // The manager holds other kinds of resources too; the cast sorts them out.
         if (!buffer)
            continue;
         // With no lock held, nobody uses the instance and it is deleted, while the entry stays in
         // the manager's list and the walk can go on. A locked one must survive for its holders
         // and only gives up its AL buffer.
         if (obj->lockCount == 0)
         {
            delete obj->mInstance;
            obj->mInstance = nullptr;
         }
         else
            buffer->forgetALBuffer();
      }
   }
}

// ---------------------------------------------------------------------------
// gains

F32 linearToGain(F32 linear)
{
   // Not a number is silence: it must never index the table.
   if (!(linear > 0.0f))
      return 0.0f;
   if (linear >= 1.0f)
      return 1.0f;
   // For 0.5 the index is 64 and the gain 0.123. A volume below 1/128 lands on index 0 and is
   // silent.
   S32 index = S32(128.0f * linear);
   if (index > 127)
      index = 127;
   return kGainTable[index];
}

// The reverse of linearToGain, up to the table's steps: 0.123 is found at index 64 and gives 0.5.
// Anything not above 0, including a value that is not a number, gives 0.
F32 gainToLinear(F32 gain)
{
   if (!(gain > 0.0f))
      return 0.0f;
   if (gain >= 1.0f)
      return 1.0f;
   // The probe always lies below high, so index 128 is never read.
   S32 low = 0, high = 128, probe = 64;
   for (;;)
   {
      if (kGainTable[probe] == gain)
         break;
      if (kGainTable[probe] < gain)
         low = probe;
      else
         high = probe;
      S32 next = low + (high - low) / 2;
      // The range can't shrink further: the probe is the last entry below the gain. A gain of 0.45
      // ends at index 116, which holds 0.43, and gives 116 / 128 = 0.90625.
      if (next == probe)
         break;
      probe = next;
   }
   return F32(probe) / 128.0f;
}

// ---------------------------------------------------------------------------
// driver

bool alxStartDriver()
{
   Locker lock;
   // Closes a device still open from an earlier start, so starting again ends all sounds and leaks
   // nothing.
   alxShutdownDriver();
   if (!loadOpenAL())
      return false;
   gDevice = gAL.alcOpenDevice(nullptr);
   // After a failed step the driver counts as not running, since only a context makes it so.
   if (!gDevice)
      return false;
   gContext = gAL.alcCreateContext(gDevice, nullptr);
   if (!gContext)
      return false;
   gAL.alcMakeContextCurrent(gContext);

   gSourceCount = Audio::MaxSources;
   gAL.alGenSources(Audio::MaxSources, gSource);
   for (U32 i = 0; i < Audio::MaxSources; i++)
      gHandle[i] = 0;
   // Each start puts the channels back to full volume, so volumes a user chose must be set again
   // afterwards.
   for (F32& v : gChannelVolume)
      v = 1.0f;

   gAL.alGetError();
   gAL.alEnable(0xD000);
   gAL.alDistanceModel(AL_INVERSE_DISTANCE);
   gAL.alListenerf(AL_GAIN, 1.0f);
   // Drops an error raised by the calls above, so a later query isn't given it.
   gAL.alGetError();
   return true;
}

void alxShutdownDriver()
{
   Locker lock;
   // Sounds are stopped first, while the context their sources belong to still exists.
   stopAllLocked();
   while (!gLoopingList.empty())
   {
      freeRecord(gLoopingList.last());
      gLoopingList.decrement();
   }
   // The records are deleted only here; until then the pool keeps them for reuse.
   while (!gFreePool.empty())
   {
      LoopingSound* rec = gFreePool.last();
      gFreePool.decrement();
      delete rec;
   }
   for (U32 i = 0; i < Audio::MaxSources; i++)
   {
      gBuffer[i].release();
      gHandle[i] = 0;
      gSampleEnvironment[i] = nullptr;
   }
   // Buffer names belong to the device, so they have to go before the context is destroyed.
   if (gContext)
      dropAudioBufferNames();
   if (gSourceCount > 0)
      gAL.alDeleteSources(ALsizei(gSourceCount), gSource);
   if (gContext)
   {
      // A context must not be current when it is destroyed.
      gAL.alcMakeContextCurrent(nullptr);
      gAL.alcDestroyContext(gContext);
   }
   if (gDevice)
      gAL.alcCloseDevice(gDevice);
   gContext = nullptr;
   gDevice = nullptr;
   // Comes last, as the calls above still go through the loaded library.
   unloadOpenAL();
}

bool alxIsDriverRunning()
{
   Locker lock;
   return gContext != nullptr;
}

// ---------------------------------------------------------------------------
// sounds

AUDIOHANDLE alxCreateSource(const AudioProfile* profile, const MatrixF* transform)
{
   if (!profile)
      return 0;
   // Each overload unpacks one layer, from profile to description to settings. A missing
   // description or file name is caught further down the chain.
   return alxCreateSource(profile->mDescription, profile->mFilename, transform, profile->mSampleEnvironment);
}

AUDIOHANDLE alxCreateSource(const AudioDescription* description, const char* filename, const MatrixF* transform,
                            AudioSampleEnvironment* sampleEnvironment)
{
   if (!description)
      return 0;
   return alxCreateSource(description->getSettings(), filename, transform, sampleEnvironment);
}

// Prepares a sound without starting it and returns its handle, or 0 when it can't or needn't be
// made. The sound ends up in one of three forms: a whole buffer on a source, a stream on a source,
// or a loop recorded without a source.
AUDIOHANDLE alxCreateSource(const SoundSettings* settings, const char* filename, const MatrixF* transform,
                            AudioSampleEnvironment* sampleEnvironment)
{
   Locker lock;
   if (!gContext || !settings || !filename || !*filename)
      return 0;
   // A copy: a sound too long for a whole-file buffer plays as a stream.
   SoundSettings s = *settings;
   // A description changed by a script after it was added may hold a volume
   // that is not a number; such a sound is not made.
   if (!std::isfinite(s.volume))
   {
      Con::error("alxCreateSource: the sound's volume is not a number; \"%s\" is not played.", filename);
      return 0;
   }

   // The score is volume times distance gain times channel volume. A volume of 0.8 halfway out
   // (0.5) on a channel at 0.5 scores 0.2 and may have a source; on a channel at 0.1 it scores
   // 0.04, and a one-shot is refused.
   F32 score = s.volume;
   if (transform && s.is3D)
      score *= distanceGain(transform->getPosition(), s);
   // Must come before the type is used as an index into the channel volumes.
   if (s.type >= Audio::NumAudioTypes || s.type < 0)
      return 0;
   const bool oneShot = !s.isLooping && !s.isStreaming;
   if (oneShot && gChannelVolume[s.type] == 0.0f)
      return 0;
   score *= gChannelVolume[s.type];
   if (oneShot && score <= kCullThreshold)
      return 0;

   U32 slot = Audio::MaxSources;
   // A loop or stream too quiet to be heard doesn't push another sound out.
   if (score > kCullThreshold)
   {
      slot = firstFreeSlot();
      if (slot == Audio::MaxSources)
      {
         // The slots' scores may date from the last update; they are renewed so that the
         // comparison with the newcomer is fair.
         updateScores(true);
         slot = cullSource(score);
      }
   }

   if (slot == Audio::MaxSources)
   {
      // Only a loop can wait for a source, as it can be joined at any time; one-shots and streams
      // are given up.
      if (!s.isLooping || s.isStreaming)
         return 0;
      // The data must be found now, so that a wrong file name fails here and not at some later
      // restart.
      ResourceHandle buffer = AudioBuffer::find(filename);
      if (!buffer.getInstance())
         return 0;
      LoopingSound* rec = takeRecord();
      fillRecord(rec, nextHandle() | AUDIOHANDLE_LOOPING_BIT | AUDIOHANDLE_INACTIVE_BIT, buffer, s, score,
                 sampleEnvironment, transform);
      gLoopingList.push_back(rec);
      gWaitingList.push_back(rec);
      // Callers get the handle without its state bits. They change during the sound's life, and
      // the lookups ignore them.
      return rec->handle & ~(AUDIOHANDLE_INACTIVE_BIT | AUDIOHANDLE_NOT_STARTED_BIT);
   }

   gAL.alGetError();
   ResourceHandle buffer;
   U32 alBuffer = 0;
   const char* streamName = filename;
   if (!s.isStreaming)
   {
      buffer = AudioBuffer::find(filename);
      alBuffer = alBufferOf(buffer);
      // No AL buffer means one of two things: the file can't be used, or it is to be played as a
      // stream.
      if (!alBuffer)
      {
         AudioBuffer* whole = audioBufferOf(buffer);
         if (!whole || !whole->playsAsStream())
            return 0;
         // The file found (a ".wav" name may have found the ".ogg").
         streamName = whole->getFileName();
         // The slot then holds no whole-file buffer, and the sound takes the stream path below.
         buffer = ResourceHandle();
         s.isStreaming = true;
      }
   }
   // Taking a number marks the slot as used; the inactive bit stays set until the sound is played.
   gHandle[slot] = nextHandle() | AUDIOHANDLE_INACTIVE_BIT;
   gType[slot] = s.type;
   gBuffer[slot] = buffer;
   gScore[slot] = score;
   gSampleEnvironment[slot] = sampleEnvironment;
   gSourceVolume[slot] = s.volume;

   if (!s.isStreaming)
   {
      Point3F position;
      // A 3D sound without a transform has no place in the world and is put relative to the
      // listener.
      const bool positioned = transform && s.is3D;
      if (positioned)
         position = transform->getPosition();
      applySettings(gSource[slot], s, positioned ? &position : nullptr, alBuffer);
      if (s.isLooping)
      {
         gHandle[slot] |= AUDIOHANDLE_LOOPING_BIT;
         LoopingSound* rec = takeRecord();
         // Comes after the looping bit is set, so the record and the slot hold the same handle and
         // findLooping accepts it.
         fillRecord(rec, gHandle[slot], buffer, s, score, sampleEnvironment, transform);
         gLoopingList.push_back(rec);
      }
   }
   else
   {
      // The not-started bit keeps reclaimSlots from taking the slot before the stream is played.
      gHandle[slot] |= AUDIOHANDLE_STREAMING_BIT | AUDIOHANDLE_NOT_STARTED_BIT;
      AudioStreamSource* stream = createStreamSource(streamName);
      if (!stream)
      {
         // The slot was already marked as used, so it has to be given back.
         freeSlot(slot);
         return 0;
      }
      // These fields must be filled in before alxStartStreamSource, which takes the source,
      // settings and position from the stream.
      stream->mHandle = gHandle[slot];
      stream->mSource = gSource[slot];
      stream->mSettings = s;
      stream->mScore = score;
      stream->mSampleEnvironment = sampleEnvironment;
      if (transform)
      {
         stream->mPosition = transform->getPosition();
         transform->getColumn(1, &stream->mDirection);
      }
      alxStartStreamSource(stream);
      gStreamList.push_back(stream);
   }
   return gHandle[slot] & ~(AUDIOHANDLE_INACTIVE_BIT | AUDIOHANDLE_NOT_STARTED_BIT);
}

// Opens the stream and sets up its source but doesn't play it; playLocked does that later.
void alxStartStreamSource(AudioStreamSource* stream)
{
   Locker lock;
   if (!stream)
      return;
   stream->open();
   const SoundSettings& s = stream->mSettings;
   const ALuint source = stream->mSource;
   gAL.alSourcef(source, AL_GAIN, linearToGain(channelVolume(s.type) * s.volume));
   gAL.alSourcef(source, AL_PITCH, 1.0f);
   gAL.alSourcei(source, AL_CONE_INNER_ANGLE, s.coneInsideAngle);
   gAL.alSourcei(source, AL_CONE_OUTER_ANGLE, s.coneOutsideAngle);
   gAL.alSourcef(source, AL_CONE_OUTER_GAIN, s.coneOutsideVolume);
   if (s.is3D)
   {
      gAL.alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
      gAL.alSource3f(source, AL_POSITION, stream->mPosition.x, stream->mPosition.y, stream->mPosition.z);
      gAL.alSource3f(source, AL_DIRECTION, s.coneVector.x, s.coneVector.y, s.coneVector.z);
   }
   else
   {
      // The recorded position is made to match the source, so a query gives the same place either
      // way.
      stream->mPosition = Point3F(0.0f, 0.0f, 1.0f);
      gAL.alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      gAL.alSource3f(source, AL_POSITION, 0.0f, 0.0f, 1.0f);
   }
   gAL.alSourcef(source, AL_REFERENCE_DISTANCE, s.referenceDistance);
   gAL.alSourcef(source, AL_MAX_DISTANCE, s.maxDistance);
}

AUDIOHANDLE alxPlay(AUDIOHANDLE handle)
{
   Locker lock;
   return playLocked(handle);
}

AUDIOHANDLE alxPlay(const AudioProfile* profile, const MatrixF* transform)
{
   // Held across both calls, so no update on another thread comes between creating the sound and
   // starting it.
   Locker lock;
   if (!profile)
      return 0;
   AUDIOHANDLE handle = alxCreateSource(profile, transform);
   return handle ? playLocked(handle) : 0;
}

void alxStop(AUDIOHANDLE handle)
{
   Locker lock;
   stopLocked(handle);
}

void alxStopAll()
{
   Locker lock;
   stopAllLocked();
}

bool alxIsPlaying(AUDIOHANDLE handle)
{
   Locker lock;
   U32 slot = findSlot(handle);
   // A loop waiting without a source counts as not playing, though its handle is still good.
   return slot != Audio::MaxSources && sourceState(slot) == AL_PLAYING;
}

bool alxIsPaused(AUDIOHANDLE handle)
{
   Locker lock;
   U32 slot = findSlot(handle);
   return slot != Audio::MaxSources && sourceState(slot) == AL_PAUSED;
}

void alxPause(AUDIOHANDLE handle)
{
   Locker lock;
   U32 slot = findSlot(handle);
   // Pausing acts on the source alone; a loop without one isn't held back from a later restart.
   if (slot != Audio::MaxSources)
      gAL.alSourcePause(gSource[slot]);
}

void alxUnpause(AUDIOHANDLE handle)
{
   Locker lock;
   U32 slot = findSlot(handle);
   // Playing a paused source resumes it where it stood.
   if (slot != Audio::MaxSources)
      gAL.alSourcePlay(gSource[slot]);
}

void alxPauseAll()
{
   Locker lock;
   for (S32 i = S32(gSourceCount) - 1; i >= 0; i--)
      if (gHandle[i] != 0)
         gAL.alSourcePause(gSource[i]);
}

void alxUnpauseAll()
{
   Locker lock;
   for (S32 i = S32(gSourceCount) - 1; i >= 0; i--)
      if (gHandle[i] != 0)
         gAL.alSourcePlay(gSource[i]);
}

// The lock is let go on return, and the stream is deleted when its sound stops. A caller that
// keeps using the pointer should hold alxLock meanwhile.
AudioStreamSource* alxFindStreamSource(AUDIOHANDLE handle)
{
   Locker lock;
   return findStream(handle);
}

U32 alxFindSlot(AUDIOHANDLE handle)
{
   Locker lock;
   return findSlot(handle);
}

// Gives the AL source name, not the slot number, or -1 for a sound without a source.
S32 alxFindSource(AUDIOHANDLE handle)
{
   Locker lock;
   U32 slot = findSlot(handle);
   return slot != Audio::MaxSources ? S32(gSource[slot]) : -1;
}

U32 alxGetWaveLen(U32 buffer)
{
   Locker lock;
   // This is what the -1 of alxGetStreamPlayingBuffer becomes when passed on.
   if (buffer == U32(-1))
      return 0;
   ALint frequency = 0, bits = 0, channels = 0, size = 0;
   gAL.alGetBufferi(buffer, AL_FREQUENCY, &frequency);
   gAL.alGetBufferi(buffer, AL_BITS, &bits);
   gAL.alGetBufferi(buffer, AL_CHANNELS, &channels);
   gAL.alGetBufferi(buffer, AL_SIZE, &size);
   // Any of these at zero would also make the division below fail.
   if (frequency == 0 || bits == 0 || channels == 0)
   {
      Con::error("alxGetWaveLen: invalid buffer");
      return 0;
   }
   // Length in milliseconds: 176400 bytes at 44100 Hz, 16 bits and 2 channels give 176400 * 8000 /
   // (44100 * 16 * 2) = 1000. It is worked out in F64 because size * 8000 leaves the 32-bit range
   // from about 268 KB on.
   return U32(F64(size) * 8000.0 / (F64(frequency) * F64(bits) * F64(channels)));
}

// ---------------------------------------------------------------------------
// channels

bool alxSetChannelVolume(U32 channel, F32 volume)
{
   Locker lock;
   if (channel >= Audio::NumAudioTypes || !std::isfinite(volume))
      return false;
   // Out-of-range volumes are clamped, so 1.5 is stored as 1, and the call still succeeds.
   gChannelVolume[channel] = clamp01(volume);
   for (U32 i = 0; i < gSourceCount; i++)
   {
      if (gHandle[i] == 0 || gType[i] != S32(channel))
         continue;
      ALint state = sourceState(i);
      // Sounds being heard or paused change at once. A loop without a source takes the new volume
      // into account at its next rescoring and restart.
      if (state == AL_PLAYING || state == AL_PAUSED)
         setSlotGain(i);
   }
   return true;
}

F32 alxGetChannelVolume(U32 channel)
{
   Locker lock;
   return channel < Audio::NumAudioTypes ? gChannelVolume[channel] : 0.0f;
}

// ---------------------------------------------------------------------------
// parameters by enumerator

void alxSourcef(AUDIOHANDLE handle, S32 param, F32 value)
{
   Locker lock;
   // Values that are not numbers are refused (the script functions say so).
   if (!std::isfinite(value))
      return;
   U32 slot = findSlot(handle);
   if (slot != Audio::MaxSources)
   {
      if (param == AL_GAIN || param == AL_GAIN_LINEAR)
      {
         // AL_GAIN takes a table gain and AL_GAIN_LINEAR a linear volume; both are stored as
         // linear. Setting AL_GAIN to 0.123 stores 0.5. The channel volume is applied on top by
         // setSlotGain.
         gSourceVolume[slot] = param == AL_GAIN ? gainToLinear(value) : value;
         setSlotGain(slot);
      }
      else
         gAL.alSourcef(gSource[slot], param, value);
   }
   // The record is changed as well as the source, so a loop that loses its source comes back with
   // the new volume and distances.
   Recorded r = findRecorded(handle);
   if (!r.settings)
      return;
   switch (param)
   {
      case AL_PITCH: *r.pitch = value; break;
      case AL_GAIN: r.settings->volume = gainToLinear(value); break;
      case AL_GAIN_LINEAR: r.settings->volume = value; break;
      case AL_REFERENCE_DISTANCE: r.settings->referenceDistance = value; break;
      case AL_MAX_DISTANCE: r.settings->maxDistance = value; break;
      case AL_CONE_OUTER_GAIN: r.settings->coneOutsideVolume = value; break;
      default: break;
   }
}

void alxSource3f(AUDIOHANDLE handle, S32 param, F32 x, F32 y, F32 z)
{
   Locker lock;
   if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
      return;
   U32 slot = findSlot(handle);
   if (slot != Audio::MaxSources)
   {
      ALfloat values[3] = {x, y, z};
      gAL.alSourcefv(gSource[slot], param, values);
   }
   Recorded r = findRecorded(handle);
   if (!r.settings)
      return;
   // Other vectors reach only the source and are not recorded.
   if (param == AL_POSITION)
      *r.position = Point3F(x, y, z);
   else if (param == AL_DIRECTION)
      *r.direction = Point3F(x, y, z);
}

void alxSourcei(AUDIOHANDLE handle, S32 param, S32 value)
{
   Locker lock;
   U32 slot = findSlot(handle);
   if (slot != Audio::MaxSources)
      gAL.alSourcei(gSource[slot], param, value);
   Recorded r = findRecorded(handle);
   if (!r.settings)
      return;
   if (param == AL_CONE_INNER_ANGLE)
      r.settings->coneInsideAngle = value;
   else if (param == AL_CONE_OUTER_ANGLE)
      r.settings->coneOutsideAngle = value;
}

// The source answers if the sound has one, otherwise its record. For an unknown sound or parameter
// the value isn't written, so the caller should set it beforehand.
void alxGetSourcef(AUDIOHANDLE handle, S32 param, F32* value)
{
   Locker lock;
   U32 slot = findSlot(handle);
   if (slot != Audio::MaxSources)
   {
      // The gain reported is the sound's own. Reading it from the source would mix in the channel
      // volume and the cut-off at the maximum distance.
      if (param == AL_GAIN)
         *value = linearToGain(gSourceVolume[slot]);
      else if (param == AL_GAIN_LINEAR)
         *value = gSourceVolume[slot];
      else
         gAL.alGetSourcef(gSource[slot], param, value);
      return;
   }
   Recorded r = findRecorded(handle);
   if (!r.settings)
      return;
   switch (param)
   {
      case AL_PITCH: *value = *r.pitch; break;
      case AL_GAIN: *value = linearToGain(r.settings->volume); break;
      case AL_GAIN_LINEAR: *value = r.settings->volume; break;
      case AL_REFERENCE_DISTANCE: *value = r.settings->referenceDistance; break;
      case AL_MAX_DISTANCE: *value = r.settings->maxDistance; break;
      case AL_CONE_OUTER_GAIN: *value = r.settings->coneOutsideVolume; break;
      default: break;
   }
}

void alxGetSource3f(AUDIOHANDLE handle, S32 param, F32* x, F32* y, F32* z)
{
   Locker lock;
   U32 slot = findSlot(handle);
   if (slot != Audio::MaxSources)
   {
      // Filled with the caller's values, so they come back unchanged if the query writes nothing.
      ALfloat values[3] = {*x, *y, *z};
      gAL.alGetSourcefv(gSource[slot], param, values);
      *x = values[0];
      *y = values[1];
      *z = values[2];
      return;
   }
   Recorded r = findRecorded(handle);
   if (!r.settings)
      return;
   const Point3F* p = param == AL_POSITION ? r.position : (param == AL_DIRECTION ? r.direction : nullptr);
   if (p)
   {
      *x = p->x;
      *y = p->y;
      *z = p->z;
   }
}

void alxGetSourcei(AUDIOHANDLE handle, S32 param, S32* value)
{
   Locker lock;
   U32 slot = findSlot(handle);
   if (slot != Audio::MaxSources)
   {
      gAL.alGetSourcei(gSource[slot], param, value);
      return;
   }
   Recorded r = findRecorded(handle);
   if (!r.settings)
      return;
   if (param == AL_CONE_INNER_ANGLE)
      *value = r.settings->coneInsideAngle;
   else if (param == AL_CONE_OUTER_ANGLE)
      *value = r.settings->coneOutsideAngle;
   else if (param == AL_LOOPING)
      *value = 1;
}

// ---------------------------------------------------------------------------
// the video player's stream

U32 alxGetStreamFreeBuffer(AUDIOHANDLE handle)
{
   Locker lock;
   // Casting a null pointer gives null, so an unknown handle and a stream of another kind both end
   // in 0.
   OggMixedStreamSource* stream = dynamic_cast<OggMixedStreamSource*>(findStream(handle));
   return stream ? stream->getFreeBuffer() : 0;
}

bool alxFillStreamBuffer(AUDIOHANDLE handle, U32 buffer, S32 format, const void* data, S32 size, S32 rate)
{
   Locker lock;
   OggMixedStreamSource* stream = dynamic_cast<OggMixedStreamSource*>(findStream(handle));
   // Only a buffer belonging to this very stream is filled and queued; any other number is refused
   // before OpenAL sees it.
   if (!stream || !stream->ownsBuffer(buffer))
      return false;
   gAL.alBufferData(buffer, format, data, size, rate);
   return stream->queueBuffer(buffer);
}

S32 alxGetStreamPlayingBuffer(AUDIOHANDLE handle)
{
   Locker lock;
   AudioStreamSource* stream = findStream(handle);
   // A stream may be without a source, for instance after another sound took it.
   if (!stream || stream->mSource == 0)
      return -1;
   ALint buffer = 0;
   gAL.alGetSourcei(stream->mSource, AL_BUFFER, &buffer);
   return buffer;
}

// ---------------------------------------------------------------------------
// update

void updateSoundSources()
{
   Locker lock;
   if (!gContext)
      return;
   // The order matters. Slots are freed before scoring, so ended loops are scored as inactive
   // ones, and scoring comes before restarting, which chooses by those scores.
   updateDistanceGains();
   reclaimSlots();
   updateScores(false);
   restartCulledLoops();
   // Streams not yet started are left alone; refilling comes last.
   for (U32 i = 0; i < gStreamList.size(); i++)
      if (!(gStreamList[i]->mHandle & AUDIOHANDLE_INACTIVE_BIT))
         gStreamList[i]->refill();
}

// Lets a caller keep several calls together. The audio functions may be used in between, as the
// same thread can lock again; each call needs its own alxUnlock.
void alxLock()
{
   Mutex::lock(lockHandle(), true);
}

void alxUnlock()
{
   Mutex::unlock(lockHandle());
}

void alxSetHandleCounter(U32 counter)
{
   Locker lock;
   // The next sound gets the number after this one: a counter of 41 leads to 42.
   gHandleCounter = counter;
}
