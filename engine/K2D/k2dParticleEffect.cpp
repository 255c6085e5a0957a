// The particle effect: its graphs, its emitter list, playing and stopping
// by life mode, the per-step update, drawing and particle collisions.
#include "K2D/k2dParticleEffect.h"

#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <cmath>

#include <cstdio>

// Runs a group of emitters as one scene object. Entries pair an id with a pointer, and code that
// touches an emitter goes through liveEmitter first, because scripts can delete emitters at any
// time. Playing resets the age and flags. After that integrateObject advances the age, steps the
// visible emitters and applies the life mode, which may restart the effect or let it drain until
// no particles are left. Stopping can run a script that deletes the effect, so code that uses the
// effect after a stop watches for that. Adding or removing an emitter stops a playing effect
// first.
IMPLEMENT_CONOBJECT(k2dParticleEffect);

namespace
{
   // One row per effect graph: the name scripts look it up by, its value limits and its default.
   // The constructor pairs row i with mGraphs[i], so the rows and the Graph enum must change
   // together.
   struct GraphSetup
   {
      const char* name;
      F32 minValue, maxValue, defaultValue;
   };

   // In the order of k2dParticleEffect::Graph; every one over 1000 seconds.
   const GraphSetup kGraphs[k2dParticleEffect::GraphCount] = {
      {"particlelife_scale", 0, 100, 1},     {"quantity_scale", 0, 100, 1},      {"sizex_scale", 0, 100, 1},
      {"sizey_scale", 0, 100, 1},            {"speed_scale", 0, 100, 1},         {"spin_scale", -100, 100, 1},
      {"fixedforce_scale", -100, 100, 1},    {"randommotion_scale", 0, 100, 1},  {"visibility_scale", 0, 100, 1},
      {"emissionforce_base", -1000, 1000, 5}, {"emissionforce_var", 0, 2000, 0}, {"emissionangle_base", -3600, 3600, 0},
      {"emissionangle_var", 0, 720, 0},      {"emissionarc_base", 0, 360, 360},  {"emissionarc_var", 0, 720, 0},
   };

   const EnumTable::Enums kModeEnums[] = {
      {k2dParticleEffect::ModeInfinite, "INFINITE"},
      {k2dParticleEffect::ModeCycle, "CYCLE"},
      {k2dParticleEffect::ModeKill, "KILL"},
      {k2dParticleEffect::ModeStop, "STOP"},
   };
   // The 4 is the number of rows in kModeEnums and must be changed along with them.
   const EnumTable kModeTable = {4, kModeEnums};

   // The most steps one simulation runs.
   constexpr F32 kMaxSimulationSteps = 1000000.0f;

   // Returns the entry's emitter only while its id still leads to that same object. The stored
   // pointer is compared but not dereferenced, so a stale entry gives null.
   k2dParticleEmitter* liveEmitter(const k2dParticleEffect::EmitterEntry& entry)
   {
      // Other code may have deleted it: the id says whether it still exists.
      SimObject* object = Sim::objectById(entry.id);
      return object == entry.emitter ? entry.emitter : nullptr;
   }
}

k2dParticleEffect::k2dParticleEffect()
   : mEffectFile(gStringTable->intern("")), mEffectPlaying(false), mEffectAge(0.0f), mEffectTime(0.0f),
     mWaitForParticles(false), mKillEffect(false), mUseEffectCollisions(true), mEmitterNameCounter(1),
     mSelectedGraph(nullptr), mSelectedGraphName(gStringTable->intern("")), mEffectMode(ModeInfinite),
     mEffectSerialiseId(1), mEffectStreamTag(K2D::streamTag("2DPF"))
{
   mStepsWhenStill = true;
   mAlwaysInScope = true;
   for (U32 i = 0; i < GraphCount; i++)
   {
      // The list holds pointers into this object's own mGraphs array, so clearing it frees no
      // graph. Names are interned, which lets findGraph compare pointers instead of text.
      mGraphList.push_back({gStringTable->intern(kGraphs[i].name), &mGraphs[i]});
      mGraphs[i].setOwnBounds(1000.0f, kGraphs[i].minValue, kGraphs[i].maxValue, kGraphs[i].defaultValue);
   }
}

k2dParticleEffect::~k2dParticleEffect()
{
   // Emitters still in the list belong to the effect and go with it. Entries whose emitter was
   // already deleted are skipped.
   for (const EmitterEntry& entry : mEmitters)
      if (k2dParticleEmitter* emitter = liveEmitter(entry))
         emitter->dispose();
   mEmitters.clear();
   mGraphList.clear();
}

void k2dParticleEffect::registerFields()
{
   declareProtectedField("effectFile", TypeString, Offset(mEffectFile, k2dParticleEffect), setEffectFileField,
                         &defaultProtectedGetFn);
   declareField("useEffectCollisions", TypeBool, Offset(mUseEffectCollisions, k2dParticleEffect));
   declareProtectedField("effectMode", TypeEnum, Offset(mEffectMode, k2dParticleEffect), setEffectModeField,
                         &defaultProtectedGetFn, 1, &kModeTable);
   declareProtectedField("effectTime", TypeF32, Offset(mEffectTime, k2dParticleEffect), setEffectTimeField,
                         &defaultProtectedGetFn);
   Parent::registerFields();
}

// Loading needs a scene, so an effect outside one first joins the default scene. With no default
// scene the name is only stored, and marked pending unless it is empty, for onSceneJoined to load
// later.
bool k2dParticleEffect::setEffectFileField(ConsoleObject* object, const char* text)
{
   k2dParticleEffect* effect = static_cast<k2dParticleEffect*>(object);
   if (!effect->getSceneGraph())
   {
      k2dSceneGraph* scene = K2D::defaultSceneGraph();
      if (!scene)
      {
         effect->mEffectFile = gStringTable->intern(text ? text : "");
         effect->mEffectFilePending = effect->mEffectFile[0] != '\0';
         return false;
      }
      scene->addToScene(effect);
   }
   // On success the load sets the field; on failure it keeps its value.
   effect->mEffectFilePending = false;
   effect->loadEffect(text ? text : "");
   return false;
}

void k2dParticleEffect::onSceneJoined()
{
   if (!mEffectFilePending)
      return;
   // Cleared before the load, so another join raised during it would not load the file a second
   // time.
   mEffectFilePending = false;
   char name[1024];
   // The load may change mEffectFile, so it is given a copy of the name.
   std::snprintf(name, sizeof(name), "%s", mEffectFile);
   loadEffect(name);
}

bool k2dParticleEffect::setEffectModeField(ConsoleObject* object, const char* text)
{
   static_cast<k2dParticleEffect*>(object)->mEffectMode = lifeModeFromName(text);
   return false;
}

bool k2dParticleEffect::setEffectTimeField(ConsoleObject* object, const char* text)
{
   const F32 time = strToFloat(text ? text : "");
   // Negative times become 0, and so does NaN, because its comparison with 0 is false.
   static_cast<k2dParticleEffect*>(object)->mEffectTime = time > 0.0f ? time : 0.0f;
   return false;
}

bool k2dParticleEffect::onAdd()
{
   return Parent::onAdd();
}

//-----------------------------------------------------------------------------
// Playing and stopping.

bool k2dParticleEffect::playEffect(bool resetParticles)
{
   if (mEmitters.empty())
   {
      Con::warn("k2dParticleEffect::playEffect() - Cannot Play; no emitters!");
      return false;
   }
   if (!getSceneGraph())
   {
      Con::warn("k2dParticleEffect::playEffect() - Cannot Play; not in a scene!");
      return false;
   }
   startEffect(resetParticles);
   return true;
}

// Restarting also cancels a drain in progress, including one that was to end in deletion, since
// both flags are cleared. The caller must have checked for emitters and a scene.
void k2dParticleEffect::startEffect(bool resetParticles)
{
   mEffectAge = 0.0f;
   for (const EmitterEntry& entry : mEmitters)
      if (k2dParticleEmitter* emitter = liveEmitter(entry))
         emitter->playEmitter(resetParticles);
   mWaitForParticles = false;
   mKillEffect = false;
   mEffectPlaying = true;
   setUpdateWhenPendingDelete(true);
}

// Stops in one of two ways. With waitForParticles the emitters are only paused and the effect
// still counts as playing; integrateObject calls back here without the wait once no particles are
// live. Without it everything stops now, onStopEffect is raised, and the effect is deleted if
// killEffect is set.
void k2dParticleEffect::stopEffect(bool waitForParticles, bool killEffect)
{
   // An idle effect has nothing to stop, but a request to delete it must still get through.
   if (!mEffectPlaying && !killEffect)
      return;
   if (waitForParticles)
   {
      for (const EmitterEntry& entry : mEmitters)
         if (k2dParticleEmitter* emitter = liveEmitter(entry))
            emitter->pauseEmitter();
      mWaitForParticles = true;
      // The flag is only ever raised here, so a later waiting stop without killEffect does not
      // call off a deletion already asked for.
      if (killEffect)
         mKillEffect = true;
      return;
   }
   for (const EmitterEntry& entry : mEmitters)
      if (k2dParticleEmitter* emitter = liveEmitter(entry))
         emitter->stopEmitter();
   // The state is settled before the script runs, so onStopEffect sees a stopped effect and may
   // start it again. Clearing mKillEffect loses nothing, as the request is still held in the
   // parameter.
   mEffectAge = 0.0f;
   mKillEffect = false;
   mWaitForParticles = false;
   mEffectPlaying = false;
   setUpdateWhenPendingDelete(false);
   Watch self(this);
   if (hasMethod("onStopEffect"))
      Con::executeArgs(this, 1, "onStopEffect");
   // Calls the parent's version directly, because this class's safeDelete would begin another
   // drain if the script had restarted the effect.
   if (killEffect && self.alive())
      Parent::safeDelete();
}

void k2dParticleEffect::setEffectLifeMode(S32 mode, F32 time)
{
   // A time that is not finite is refused, and both the old mode and the old time stay.
   if (!K2D::finiteValues("k2dParticleEffect::setEffectLifeMode()", {time}))
      return;
   mEffectMode = mode;
   mEffectTime = time;
}

const char* k2dParticleEffect::lifeModeName(S32 mode)
{
   for (const EnumTable::Enums& e : kModeEnums)
      if (e.index == mode)
         return e.label;
   return "INFINITE";
}

S32 k2dParticleEffect::lifeModeFromName(const char* name)
{
   for (const EnumTable::Enums& e : kModeEnums)
      if (strCompareNoCase(e.label, name ? name : "") == 0)
         return e.index;
   return ModeInfinite;
}

const char* k2dParticleEffect::getEffectLifeMode() const
{
   // Gives text such as "CYCLE 2.500000". 64 bytes are enough: the longest name has 8 letters and
   // the largest F32 prints as 39 digits, so with space, sign, point and 6 decimals the text is at
   // most 56 characters.
   char* buffer = Con::resultBuffer(64);
   std::snprintf(buffer, 64, "%s %f", lifeModeName(mEffectMode), mEffectTime);
   return buffer;
}

//-----------------------------------------------------------------------------
// Simulation ahead.

bool k2dParticleEffect::canSimulate(const char* operation, const char* timeName, F32 time, F32 timeStep)
{
   if (mEmitters.empty())
   {
      Con::warn("k2dParticleEffect::%s() - Cannot Play; no emitters!", operation);
      return false;
   }
   if (!getSceneGraph())
   {
      Con::warn("k2dParticleEffect::%s() - Cannot Play; not in a scene!", operation);
      return false;
   }
   // Written as a negated test so that NaN is refused as well as negative times.
   if (!(time >= 0.0f))
   {
      Con::warn("k2dParticleEffect::%s() - %s-Time is invalid!", operation, timeName);
      return false;
   }
   // (A step count beyond the limit would hold the program for hours.)
   if (!(timeStep >= 0.0001f) || timeStep > time || time / timeStep > kMaxSimulationSteps)
   {
      Con::warn("k2dParticleEffect::%s() - Time-Step is invalid!", operation);
      return false;
   }
   return true;
}

// Sets the counter to zero, lets the emitters add to it, and returns the total. Unlike
// integrateObject it also steps hidden emitters, and it neither advances mEffectAge nor applies
// the life mode.
U32 k2dParticleEffect::simulateStep(F32 time, F32 dt, k2dDebugStats& stats)
{
   stats.usedParticles = 0;
   for (const EmitterEntry& entry : mEmitters)
      if (k2dParticleEmitter* emitter = liveEmitter(entry))
         emitter->integrateParticles(time, dt, &stats);
   return stats.usedParticles;
}

k2dParticleEffect::PeakResult k2dParticleEffect::moveEffectTo(F32 moveTime, F32 timeStep)
{
   if (!canSimulate("MoveEffectTo", "Move", moveTime, timeStep))
      return {false, 0, 0.0f};
   startEffect(true);
   // Bounded: the step is at least 0.0001 and no larger than the time.
   const U32 steps = U32(std::floor(moveTime / timeStep));
   const F32 remainder = moveTime - timeStep * F32(steps);
   k2dDebugStats stats;
   PeakResult peak{true, 0, 0.0f};
   F32 t = 0.0f;
   for (U32 i = 0; i <= steps; i++)
   {
      const F32 dt = i < steps ? timeStep : remainder;
      t += dt;
      const U32 count = simulateStep(t, dt, stats);
      // The strict comparison keeps the earliest time when the same count occurs again.
      if (count > peak.count)
         peak = {true, count, t};
   }
   return peak;
}

k2dParticleEffect::PeakResult k2dParticleEffect::findParticlePeak(F32 searchTime, F32 timeStep, U32 peakLimit)
{
   if (!canSimulate("findParticlePeak", "Search", searchTime, timeStep))
      return {false, 0, 0.0f};
   startEffect(true);
   const U32 steps = U32(std::floor(searchTime / timeStep));
   const F32 remainder = searchTime - timeStep * F32(steps);
   k2dDebugStats stats;
   PeakResult peak{true, 0, 0.0f};
   F32 t = 0.0f;
   for (U32 i = 0; i < steps; i++)
   {
      t += timeStep;
      const U32 count = simulateStep(t, timeStep, stats);
      if (count <= peak.count)
         continue;
      // The first count over the limit ends the search, and the best one before it is returned.
      // With a limit of 100 and counts of 40, 90 and 120, the answer is 90 at the second step;
      // later, lower counts are not looked at.
      if (count > peakLimit)
      {
         stopEffect(false, false);
         return peak;
      }
      peak = {true, count, t};
   }
   t += remainder;
   const U32 count = simulateStep(t, remainder, stats);
   if (count > peak.count && count <= peakLimit)
      peak = {true, count, t};
   // The stop may run a script that deletes the effect. Only the local result is used after it.
   stopEffect(false, false);
   return peak;
}

//-----------------------------------------------------------------------------
// The scene object's operations.

void k2dParticleEffect::resolveMountToID()
{
   // The result is ignored: an effect without emitters or a scene only logs a warning, and the
   // mount is still resolved.
   playEffect(true);
   Parent::resolveMountToID();
}

void k2dParticleEffect::safeDelete()
{
   // An effect draining to its deletion deletes itself once its particles
   // are gone; out of its scene it is no longer stepped, so it goes now.
   if (mKillEffect && getSceneGraph())
      return;
   // A playing effect drains first: queued, it is still integrated until
   // its last particle has gone.
   if (mEffectPlaying)
      stopEffect(true, true);
   // After a draining stop this only queues the effect, since mSafeDeleteReady stays false while
   // it plays. The final stop in integrateObject sets it to true and asks for the deletion again.
   Parent::safeDelete();
}

void k2dParticleEffect::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   // The parent's step may end with this object deleted, so no member is read until the watch has
   // been checked.
   Watch self(this);
   Parent::integrateObject(sceneTime, dt, stats);
   if (!self.alive() || !mEffectPlaying)
      return;
   mEffectAge += dt;
   U32 live = 0;
   for (const EmitterEntry& entry : mEmitters)
   {
      k2dParticleEmitter* emitter = liveEmitter(entry);
      // Hidden emitters are neither stepped nor counted, so their particles do not hold up the end
      // of a drain.
      if (!emitter || !emitter->getVisible())
         continue;
      emitter->integrateParticles(sceneTime, dt, stats);
      live += emitter->getActiveParticleCount();
   }
   if (!mWaitForParticles)
   {
      // With an effect time of 2 and steps of 0.5, this first holds on the fourth step. INFINITE
      // falls to the default case and plays on.
      if (mEffectTime <= mEffectAge)
      {
         switch (mEffectMode)
         {
         case ModeCycle:
            // The restart sets the age to 0, so any time past the limit is not carried into the
            // next cycle.
            playEffect(true);
            break;
         case ModeKill:
         {
            // While a level-builder window shows the scene the effect stops
            // and stays, so that editing never deletes it.
            const k2dSceneGraph* graph = getSceneGraph();
            stopEffect(true, !(graph && graph->getSuspensionCount() > 0));
            break;
         }
         case ModeStop:
            stopEffect(true, false);
            break;
         default:
            break;
         }
      }
      // A stop made just above has set the flag, so an effect with no live particles finishes in
      // this same step instead of waiting for the next.
      if (!mWaitForParticles)
         return;
   }
   // Must remain the last action here, because the stop can run a script and delete the effect.
   if (live == 0)
      stopEffect(false, mKillEffect);
}

void k2dParticleEffect::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   if (!mEffectPlaying)
      return;
   // Walks from last to first so that the first emitter is drawn over the others. The index is
   // unsigned, so it is tested before being lowered, which still reaches entry 0.
   for (U32 i = mEmitters.size(); i-- > 0;)
   {
      k2dParticleEmitter* emitter = liveEmitter(mEmitters[i]);
      if (emitter && emitter->getVisible())
         emitter->renderParticles(viewPort, viewIntersection);
   }
   Parent::renderObject(viewPort, viewIntersection);
}

bool k2dParticleEffect::checkCollisionSend(F32 elapsed, k2dCollisionStatus& status, k2dDebugStats* stats)
{
   // The flag chooses between two kinds of collision: the effect as an ordinary scene object, or
   // its particles one emitter at a time.
   if (mUseEffectCollisions)
      return Parent::checkCollisionSend(elapsed, status, stats);
   PROFILE_SCOPE(K2D_k2dParticleEffect_checkCollisionSend);
   status.collided = false;
   status.handled = false;
   bool hit = false;
   // A hit does not end the loop, so each eligible emitter gets its check. The callback comes
   // once, after the walk, when a script may change the list without disturbing it.
   for (const EmitterEntry& entry : mEmitters)
   {
      k2dParticleEmitter* emitter = liveEmitter(entry);
      if (emitter && emitter->getVisible() && emitter->getEmitterCollisionStatus() &&
          emitter->checkParticleCollisions(this, elapsed))
         hit = true;
   }
   if (hit)
      Con::executeArgs(this, 1, "onParticleCollision");
   // False even after a particle hit: the effect itself has not collided, and hits are reported
   // through the callback alone.
   return false;
}

//-----------------------------------------------------------------------------
// Emitters.

bool k2dParticleEffect::emitterListed(const k2dParticleEmitter* emitter) const
{
   // The address alone is not enough, since a new emitter may occupy the memory of a deleted one.
   // The stale entry's id then fails the live check.
   for (const EmitterEntry& entry : mEmitters)
      if (entry.emitter == emitter && liveEmitter(entry))
         return true;
   return false;
}

SimId k2dParticleEffect::addEmitter(k2dParticleEmitter* emitter)
{
   // An effect owns the emitters in its list (it integrates and deletes
   // them): one listed already, here or in another effect, is refused.
   if (emitter && (emitterListed(emitter) || emitter->getListedBy()))
   {
      Con::warn("k2dParticleEffect::addEmitter() - Emitter is already in an effect! (%d)", S32(emitter->getId()));
      return 0;
   }
   if (mEffectPlaying)
   {
      // The stop raises onStopEffect, whose script may delete the effect.
      Watch self(this);
      stopEffect(false, false);
      if (!self.alive())
         return 0;
   }
   if (!emitter)
   {
      emitter = V_NEW k2dParticleEmitter;
      // Registration comes before listing because entries are found by id. If it fails, the
      // emitter is still owned here and is deleted directly.
      if (!emitter->addToSim())
      {
         Con::warn("k2dParticleEffect::addEmitter() - Could not register the new emitter!");
         delete emitter;
         return 0;
      }
      emitter->initialise(this);
      char name[32];
      // Names run Emitter_1, Emitter_2 and so on. Removing an emitter does not give its number
      // back.
      std::snprintf(name, sizeof(name), "Emitter_%d", mEmitterNameCounter++);
      emitter->setEmitterName(name);
   }
   else if (!emitter->isProperlyAdded())
   {
      Con::warn("k2dParticleEffect::addEmitter() - Emitter is not registered!");
      return 0;
   }
   // This back pointer is what findOwner returns and what makes other effects refuse the emitter,
   // so it must be kept in step with the list.
   emitter->setListedBy(this);
   mEmitters.push_back({emitter->getId(), emitter});
   return emitter->getId();
}

void k2dParticleEffect::removeEmitter(SimId id, bool deleteEmitter)
{
   for (U32 i = 0; i < mEmitters.size(); i++)
   {
      if (mEmitters[i].id != id)
         continue;
      if (mEffectPlaying)
      {
         Watch self(this);
         stopEffect(false, false);
         if (!self.alive())
            return;
      }
      // The stop's callback may have changed the list.
      for (U32 j = 0; j < mEmitters.size(); j++)
      {
         if (mEmitters[j].id != id)
            continue;
         k2dParticleEmitter* emitter = liveEmitter(mEmitters[j]);
         mEmitters.erase(j);
         if (emitter)
         {
            // Without this, an emitter removed but not deleted would still be refused by
            // addEmitter.
            emitter->setListedBy(nullptr);
            if (deleteEmitter)
               emitter->dispose();
         }
         break;
      }
      // Reached even if the stop's script already removed the entry, so no warning is given for an
      // id that was valid at the start.
      return;
   }
   Con::warn("k2dParticleEffect::removeEmitter() - Invalid Emitter Id! (%d)", S32(id));
}

void k2dParticleEffect::clearEmitters()
{
   Watch self(this);
   stopEffect(false, false);
   if (!self.alive())
      return;
   // The list is emptied before the first disposal and the copy is walked instead, so code reached
   // from a disposal finds no half-cleared list.
   Vector<EmitterEntry> entries = mEmitters;
   mEmitters.clear();
   for (const EmitterEntry& entry : entries)
      if (k2dParticleEmitter* emitter = liveEmitter(entry))
         emitter->dispose();
}

void k2dParticleEffect::dropDeletedEmitters() const
{
   // The const index readers call this, hence the cast. Live entries are moved forward in order
   // and the tail is cut: with the second of three deleted, the third moves to index 1 and one
   // entry is dropped.
   Vector<EmitterEntry>& entries = const_cast<k2dParticleEffect*>(this)->mEmitters;
   U32 kept = 0;
   for (U32 i = 0; i < entries.size(); i++)
      if (liveEmitter(entries[i]))
         entries[kept++] = entries[i];
   entries.decrement(entries.size() - kept);
}

U32 k2dParticleEffect::getEmitterCount() const
{
   dropDeletedEmitters();
   return mEmitters.size();
}

void k2dParticleEffect::moveEmitter(S32 from, S32 to)
{
   dropDeletedEmitters();
   const S32 count = S32(mEmitters.size());
   if (from < 0 || from >= count)
   {
      Con::warn("k2dParticleEffect::moveEmitter() - Invalid From-Emitter-Index (%d)", from);
      return;
   }
   if (to < 0 || to >= count)
   {
      Con::warn("k2dParticleEffect::moveEmitter() - Invalid To-Emitter-Index (%d)", to);
      return;
   }
   // The entry is copied because the erase removes it from the list. The target is its index in
   // the finished list: moving 0 to 2 in A B C D leaves B C D, then gives B C A D.
   const EmitterEntry entry = mEmitters[U32(from)];
   mEmitters.erase(U32(from));
   mEmitters.insert(U32(to), entry);
}

SimId k2dParticleEffect::getEmitterId(S32 index) const
{
   dropDeletedEmitters();
   if (index < 0 || index >= S32(mEmitters.size()))
   {
      Con::warn("k2dParticleEffect::getEmitterId() - Invalid Emitter Index (%d)", index);
      return 0;
   }
   return mEmitters[U32(index)].id;
}

k2dParticleEmitter* k2dParticleEffect::getEmitter(U32 index) const
{
   dropDeletedEmitters();
   // An index out of range gives null without a warning, unlike getEmitterId.
   return index < mEmitters.size() ? liveEmitter(mEmitters[index]) : nullptr;
}

S32 k2dParticleEffect::findEmitterObject(const char* name) const
{
   if (mEmitters.empty())
      return -1;
   // Both names are interned, so comparing pointers is enough. The first match in list order wins,
   // and its id is returned rather than its index.
   InternedString interned = gStringTable->intern(name ? name : "");
   for (const EmitterEntry& entry : mEmitters)
   {
      k2dParticleEmitter* emitter = liveEmitter(entry);
      if (emitter && emitter->getEmitterName() == interned)
         return S32(entry.id);
   }
   return -1;
}

k2dParticleEffect* k2dParticleEffect::findOwner(const k2dParticleEmitter* emitter)
{
   return emitter ? emitter->getListedBy() : nullptr;
}

//-----------------------------------------------------------------------------
// Graphs.

k2dGraphField* k2dParticleEffect::findGraph(const char* name) const
{
   InternedString interned = gStringTable->intern(name ? name : "");
   for (const GraphRecord& record : mGraphList)
      if (record.name == interned)
         return record.graph;
   return nullptr;
}

void k2dParticleEffect::selectGraph(const char* name)
{
   // An unknown name leaves no graph selected, even if one was before. A null name is looked up as
   // empty text, which matches no graph, so the branch that interns it again has a real name.
   mSelectedGraph = findGraph(name);
   if (mSelectedGraph)
      mSelectedGraphName = gStringTable->intern(name);
   else
      Con::warn("k2dParticleEffect::selectGraph() - Invalid Graph Selected! (%s)", name ? name : "");
}
