// Animation threads: creating and removing them, switching sequences at
// once or through a timed transition, advancing the position with its time
// scale (wrapping cyclic sequences, clamping the others), the keyframe pair
// of a position, and the sequence's triggers fired into the instance's
// trigger-state bits over the span an advance covered.
#include "ts/tsShapeInstance.h"

#include <cmath>

namespace
{
   // A null sequence counts as having no scale, so a thread with nothing selected can be tested as
   // well.
   bool hasScaleKind(const ShapeSequence* seq)
   {
      return seq && (seq->flags & ShapeSequence::SequenceScaleKinds) != 0;
   }
}

TSShapeThread::TSShapeThread(TSShapeInstance* owner) : instance(owner) {}

S32 TSShapeThread::sequenceIndex() const
{
   // With no sequence selected this returns 0, which callers can't tell from the real sequence 0.
   return sequence ? sequence.index() : 0;
}

// Turns pos into two key indices and the blend fraction keyPos between them. It must run after
// every change to pos or sequence, because the keys are stored, not derived on reading.
void TSShapeThread::selectKeyframes()
{
   const S32 n = sequence ? sequence->keyframeCount : 0;
   if (n <= 0)
   {
      key1 = key2 = 0;
      keyPos = 0.0f;
      return;
   }
   // Positions outside 0..1 (a start beyond the end of a clamped sequence)
   // read the nearest end rather than keys past the tables.
   const F32 p = pos < 0.0f || !(pos == pos) ? 0.0f : pos;
   // A cyclic sequence has n intervals, the last running from the final key back to key 0. With 4
   // keys and p = 0.9, x is 3.6, giving key1 = 3, keyPos = 0.6 and key2 = 0.
   if (sequence->flags & ShapeSequence::SequenceCyclic)
   {
      const F32 x = F32(p * F32(n));
      key1 = S32(x);
      if (key1 >= n)
         key1 = n - 1;
      keyPos = x - F32(key1);
      key2 = key1 + 1 == n ? 0 : key1 + 1;
      return;
   }
   if (p >= 1.0f)
   {
      keyPos = 0.0f;
      key1 = key2 = n - 1;
      return;
   }
   // A clamped sequence has only n - 1 intervals, so its end lands on the last key. With 5 keys
   // and p = 0.6, x is 2.4, giving keys 2 and 3 with keyPos 0.4.
   const F32 x = F32(p * F32(n - 1));
   key1 = S32(x);
   keyPos = x - F32(key1);
   // A one-key sequence has no second key: it reads key 0 twice.
   key2 = key1 + 1 < n ? key1 + 1 : n - 1;
}

// Leaves transition state alone, which lets startTransition use it after filling in its own
// fields; setSequence would clear them through clearTransition. The index must already be valid,
// as the instance's methods check.
void TSShapeThread::setSequenceKeys(S32 index, F32 position)
{
   sequence.set(instance->shape, index);
   priority = sequence->priority;
   pos = position;
   tracksPath = (sequence->flags & ShapeSequence::SequencePathMotion) != 0;
   // A cyclic position stays below 1, so a start at 1.0 becomes 0.9999 and falls in the interval
   // that leads back to key 0.
   if ((sequence->flags & ShapeSequence::SequenceCyclic) && pos > 0.9999f)
      pos = 0.9999f;
   selectKeyframes();
}

void TSShapeThread::setSequence(S32 index, F32 position)
{
   instance->clearTransition(this);
   setSequenceKeys(index, position);
}

void TSShapeThread::startTransition(S32 index, F32 position, F32 duration, bool continuePlay)
{
   // The masks gather the nodes being blended away from, so they are read before setSequenceKeys
   // replaces the sequence. Interrupting a running transition adds its target's nodes to those
   // already collected instead of dropping them.
   if (inTransition)
   {
      transitionRotationNodes.unite(sequence->rotationMask);
      transitionTranslationNodes.unite(sequence->translationMask);
      transitionScaleNodes.unite(sequence->scaleMask);
   }
   else
   {
      transitionRotationNodes = sequence->rotationMask;
      transitionTranslationNodes = sequence->translationMask;
      transitionScaleNodes = sequence->scaleMask;
   }
   oldPos = pos;
   transitionDuration = duration;
   oldSequence = sequenceIndex();
   transitionPos = 0.0f;
   // Multiplying by the direction makes transitionPos rise whichever way the thread was playing.
   // If the time scale changes sign later, it falls instead.
   transitionDirection = timeScale > 0.0f ? 1.0f : -1.0f;
   inTransition = true;
   transitionContinue = continuePlay ? 1.0f : 0.0f;
   setSequenceKeys(index, position);
}

// The step becomes a fraction of the transition's length while one runs, otherwise of the
// sequence's length. advancePos relies on this and converts the fraction itself.
void TSShapeThread::advanceTime(F32 seconds)
{
   const F32 amount = timeScale * seconds;
   const F32 d = inTransition ? transitionDuration : (sequence ? sequence->duration : 0.0f);
   if (d > 0.0f)
      advancePos(amount / d);
   else if (inTransition)
      // A transition of no length ends with the first step that moves.
      advancePos(amount > 0.0f ? 1.0f : (amount < 0.0f ? -1.0f : 0.0f));
   // A sequence of no length has no time to move through.
}

void TSShapeThread::advancePos(F32 delta)
{
   // The self-comparison fails for NaN, which would otherwise spread into pos and the keys.
   if (!sequence || !(delta == delta))
      return;
   if (std::fabs(delta) > 1e-05f)
      instance->markDirty(sequence->dirtyFlags | (inTransition ? TSShapeInstance::DirtyTransforms : 0u));

   if (inTransition)
   {
      transitionPos += delta * transitionDirection;
      // Reaching 1 completes the blend and keeps the new sequence. Dropping below 0 means it was
      // played backwards past its start, so the old sequence returns at the position it was left
      // at.
      if (transitionPos < 0.0f || transitionPos >= 1.0f)
      {
         const bool back = transitionPos < 0.0f;
         instance->clearTransition(this);
         if (back)
            instance->setThreadSequence(this, oldSequence, oldPos);
      }
      const F32 duration = sequence->duration;
      // Converts a fraction of the transition into a fraction of the current sequence. A 0.1 s
      // step in a 0.5 s transition arrives as 0.2; for a 2 s sequence it becomes 0.2 * 0.5 / 2 =
      // 0.05. A transitionContinue of 0 holds the position still.
      delta = duration > 0.0f ? delta * transitionContinue * transitionDuration / duration : 0.0f;
   }

   const bool cyclic = (sequence->flags & ShapeSequence::SequenceCyclic) != 0;
   if (tracksPath)
   {
      pathStart = pos;
      pos += delta;
      if (cyclic)
      {
         const F64 whole = std::trunc(F64(pos));
         // Limiting the lap count keeps the cast within S32 for huge steps.
         pathLoops = whole > 1e9 ? 1000000000 : (whole < -1e9 ? -1000000000 : S32(whole));
         // Truncation rounds toward zero, so a negative position needs one more lap: -0.25 gives
         // pathLoops = -1 and wraps to 0.75.
         if (pos < 0.0f)
            pathLoops--;
         pos -= F32(pathLoops);
         if (pos < 0.0f)
            pos += 1.0f;
         // Adding 1 to a tiny negative value can round to exactly 1.0, which must wrap to 0.
         if (pos >= 1.0f)
            pos -= 1.0f;
         if (!(pos >= 0.0f && pos < 1.0f))
            pos = 0.0f;
      }
      else
      {
         if (pos > 1.0f)
            pos = 1.0f;
         if (!(pos > 0.0f))
            pos = 0.0f;
         pathLoops = 0;
      }
      pathEnd = pos;
      fireTriggers();
   }
   else
   {
      pos += delta;
      if (cyclic)
      {
         pos -= std::trunc(pos);
         if (pos < 0.0f)
            pos += 1.0f;
         if (pos >= 1.0f)
            pos -= 1.0f;
         if (!(pos >= 0.0f && pos < 1.0f))
            pos = 0.0f;
      }
      else
      {
         if (pos > 1.0f)
            pos = 1.0f;
         if (!(pos > 0.0f))
            pos = 0.0f;
      }
   }
   selectKeyframes();
}

void TSShapeThread::fireTriggers()
{
   if (sequence->triggerCount <= 0)
      return;
   // pathLoops tells how often the step crossed the end, and its sign gives the direction. A
   // single crossing is split there into two spans.
   if (pathLoops == 0)
      fireSpan(pathStart, pathEnd);
   else if (pathLoops == 1)
   {
      fireSpan(pathStart, 1.0f);
      fireSpan(0.0f, pathEnd);
   }
   else if (pathLoops == -1)
   {
      fireSpan(pathStart, 0.0f);
      fireSpan(1.0f, pathEnd);
   }
   else if (pathLoops > 1)
   {
      // Several laps fire as one full lap ending at pathEnd, not once per lap, so the cost doesn't
      // grow with the step and the latest triggers still come last.
      fireSpan(pathEnd, 1.0f);
      fireSpan(0.0f, pathEnd);
   }
   else
   {
      fireSpan(pathEnd, 0.0f);
      fireSpan(1.0f, pathEnd);
   }
}

// Relies on triggers sorted by position. Both directions include the lower end and exclude the
// upper. With triggers at 0.2, 0.5 and 0.8, going from 0.2 to 0.8 fires 0.2 then 0.5, and going
// back fires 0.5 then 0.2.
void TSShapeThread::fireSpan(F32 from, F32 to)
{
   const Vector<ShapeTrigger>& triggers = instance->shape->triggers;
   const S32 first = sequence->firstTrigger;
   const S32 count = sequence->triggerCount;
   if (first < 0 || U32(first + count) > triggers.size())
      return;
   // An index left at count means no trigger lies at or after that end of the span.
   S32 h = count, g = count;
   F32 prev = -1.0f;
   for (S32 i = 0; i < count; i++)
   {
      const F32 p = triggers[U32(first + i)].position;
      if (h == count && prev < from && from <= p)
         h = i;
      if (g == count && prev < to && to <= p)
         g = i;
      prev = p;
   }
   if (h < g)
      for (S32 i = h; i < g; i++)
      {
         const U32 state = triggers[U32(first + i)].state;
         instance->setTriggerBits(state & ShapeTrigger::StateMask, (state & ShapeTrigger::StateOn) != 0);
      }
   else
      for (S32 i = h - 1; i >= g; i--)
      {
         const U32 state = triggers[U32(first + i)].state;
         bool on = (state & ShapeTrigger::StateOn) != 0;
         // Lets a trigger that sets its bits in forward play clear them when passed backwards.
         if (state & ShapeTrigger::InvertOnReverse)
            on = !on;
         instance->setTriggerBits(state & ShapeTrigger::StateMask, on);
      }
}

// ---------------------------------------------------------------------------
// The instance's thread operations

TSShapeThread* TSShapeInstance::createThread()
{
   // Refusing a shape without sequences ensures that a created thread starts on sequence 0, which
   // startTransition needs since it reads the current sequence unchecked.
   if (!shape || shape->sequences.empty())
      return nullptr;
   TSShapeThread* thread = V_NEW TSShapeThread(this);
   threads.push_back(thread);
   setThreadSequence(thread, 0, 0.0f);
   markDirty(DirtyAll);
   return thread;
}

void TSShapeInstance::removeThread(TSShapeThread* thread)
{
   if (!thread)
      return;
   // Must precede the delete, since transitionThreads also holds this pointer.
   clearTransition(thread);
   for (U32 i = 0; i < threads.size(); i++)
      if (threads[i] == thread)
      {
         threads.erase(i);
         break;
      }
   delete thread;
   markDirty(DirtyAll);
   updateScaleAnimated();
}

void TSShapeInstance::updateScaleAnimated()
{
   scaleAnimated = false;
   for (TSShapeThread* th : threads)
      scaleAnimated = scaleAnimated || hasScaleKind(th->sequence);
}

void TSShapeInstance::setThreadSequence(TSShapeThread* thread, S32 sequence, F32 position)
{
   if (!thread || sequence < 0 || U32(sequence) >= shape->sequences.size())
      return;
   if (transitionThreads.size())
      refreshNodeTransforms(true);
   thread->setSequence(sequence, position);
   markDirty(DirtyAll);
   // Losing scale needs a scan, because another thread may still animate it; gaining it can set
   // the flag directly.
   if (scaleAnimated && !hasScaleKind(thread->sequence))
      updateScaleAnimated();
   else if (!scaleAnimated && hasScaleKind(thread->sequence))
      scaleAnimated = true;
   snapshotTransitions();
}

void TSShapeInstance::blendThreadToSequence(TSShapeThread* thread, S32 sequence, F32 position, F32 duration,
                                            bool continuePlay)
{
   if (!thread || sequence < 0 || U32(sequence) >= shape->sequences.size())
      return;
   // Runs while the thread still has its outgoing sequence, and without the transitionThreads test
   // of setThreadSequence, because this call starts a blend itself.
   refreshNodeTransforms(true);
   thread->startTransition(sequence, position, duration, continuePlay);
   markDirty(DirtyAll);
   if (!scaleAnimated && hasScaleKind(thread->sequence))
      scaleAnimated = true;
   else if (scaleAnimated && !hasScaleKind(thread->sequence))
      updateScaleAnimated();
   transitionRotationNodes.unite(thread->transitionRotationNodes);
   transitionRotationNodes.unite(thread->sequence->rotationMask);
   transitionTranslationNodes.unite(thread->transitionTranslationNodes);
   transitionTranslationNodes.unite(thread->sequence->translationMask);
   transitionScaleNodes.unite(thread->transitionScaleNodes);
   transitionScaleNodes.unite(thread->sequence->scaleMask);
   // A thread interrupted in mid-transition is already listed, and clearTransition erases just one
   // entry.
   transitionThreads.push_back_unique(thread);
   snapshotTransitions();
}

void TSShapeInstance::setThreadTimeScale(TSShapeThread* thread, F32 scale)
{
   if (thread)
      thread->timeScale = scale;
}

void TSShapeInstance::advanceThreadTime(TSShapeThread* thread, F32 seconds)
{
   if (thread)
      thread->advanceTime(seconds);
}

void TSShapeInstance::clearTransition(TSShapeThread* thread)
{
   if (!thread || !thread->inTransition)
      return;
   if (transitionThreads.size() > 1)
      refreshNodeTransforms(true);
   thread->inTransition = false;
   for (U32 i = 0; i < transitionThreads.size(); i++)
      if (transitionThreads[i] == thread)
      {
         transitionThreads.erase(i);
         break;
      }
   // The masks are rebuilt from the remaining threads because a node may be shared, so one
   // thread's bits can't simply be removed.
   transitionRotationNodes.clearAll();
   transitionTranslationNodes.clearAll();
   transitionScaleNodes.clearAll();
   for (TSShapeThread* th : transitionThreads)
   {
      transitionRotationNodes.unite(th->transitionRotationNodes);
      transitionRotationNodes.unite(th->sequence->rotationMask);
      transitionTranslationNodes.unite(th->transitionTranslationNodes);
      transitionTranslationNodes.unite(th->sequence->translationMask);
      transitionScaleNodes.unite(th->transitionScaleNodes);
      transitionScaleNodes.unite(th->sequence->scaleMask);
   }
   markDirty(DirtyThreadOrder);
   snapshotTransitions();
}
