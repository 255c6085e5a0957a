// Shape instances without drawing: keyframe selection, trigger spans over
// loops and backwards, transitions from a snapshot, thread priority and
// blend sequences, visibility keys, detail and trigger bookkeeping, and a
// long run of steps.
#include "unit/console/consoleTestUtil.h"
#include "unit/ts/shapeBuilder.h"

#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
   using namespace shapebuild;

   // Builds small shapes in memory, runs animation threads on an instance of each, and compares
   // the resulting numbers with hand-worked values. A test adds sequences to a Builder, builds the
   // shape, makes a TSShapeInstance and takes threads from it. Threads move either by a fraction
   // of the sequence, with advancePos, or by seconds, with advanceThreadTime. Trigger bits change
   // during that step and collect in the instance's triggerStates, so tests clear them between
   // checks. Node transforms and visibility are read after animateCurrentDetail, which has to
   // follow the step.
   enum : uint32_t
   {
      // The keys wrap: four keys make four intervals, the last running from key 3 back to key 0.
      // Without this flag four keys make three intervals and the position stops at 0 and 1.
      Cyclic = 0x10,
      // Needed for triggers to fire: a sequence without it passes its trigger positions and leaves
      // triggerStates alone.
      Path = 0x20,
      // The sequence's motion is applied on top of the node's rest transform instead of replacing
      // it, and its thread sorts behind the non-blend ones.
      Blend = 0x08,
   };

   // Supplies a shape that has nodes, a mesh and a detail level but no sequences; each test adds
   // the sequences it needs before calling build().
   class TSThreadTest : public ::testing::Test
   {
   protected:
      void SetUp() override { contest::ensureConsole(); }

      // Node 0 a root at (0, 0, 0), node 1 its child at (0, 0, 1); one
      // square on node 1 at one detail level.
      static Builder twoNodes()
      {
         Builder b({-1, 0}, {{0, 0, 0}, {0, 0, 1}});
         b.object("box", 1, {square(1, 0)});
         b.detail("detail64", 0, 0, 64);
         return b;
      }

      // Gives the position with the parent's motion included, as of the last animateCurrentDetail;
      // after a thread moves, the value is stale until that call is repeated.
      static Point3F position(const TSShapeInstance& inst, int node)
      {
         return inst.nodeTransforms[U32(node)].getPosition();
      }
   };

   // Checks how a position becomes a pair of keys and a fraction between them. At 0.9 the cyclic
   // four-key sequence gives 0.9 x 4 = 3.6, so key 3 towards key 0 at 0.6; the clamped one gives
   // 0.9 x 3 = 2.7, so key 2 towards key 3 at 0.7.
   TEST_F(TSThreadTest, KeyframesForAPosition)
   {
      Builder b = twoNodes();
      b.sequence({"cyc4", Cyclic, 4});
      b.sequence({"lin4", 0, 4});
      b.sequence({"one", 0, 1});
      b.sequence({"cyc1", Cyclic, 1});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      // The instance is given a plain pointer, so the shape must outlive it. Declaring the shape
      // first ensures that, since locals are destroyed in reverse order.
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();
      ASSERT_NE(th, nullptr);

      struct Case
      {
         int sequence;
         float pos;
         int key1, key2;
         float keyPos;
      } cases[] = {
         {0, 0.9f, 3, 0, 0.6f}, {1, 0.9f, 2, 3, 0.7f}, {1, 1.0f, 3, 3, 0.0f}, {1, 0.0f, 0, 1, 0.0f},
         // one key: the second key is key 0 again, never one past the table
         {2, 0.5f, 0, 0, 0.0f}, {3, 0.5f, 0, 0, 0.5f},
         // a start beyond the end of a clamped sequence reads the last key
         {1, 1.5f, 3, 3, 0.0f},
      };
      for (const Case& c : cases)
      {
         inst.setThreadSequence(th, c.sequence, c.pos);
         EXPECT_EQ(th->key1, c.key1) << c.sequence << " at " << c.pos;
         EXPECT_EQ(th->key2, c.key2) << c.sequence << " at " << c.pos;
         EXPECT_NEAR(th->keyPos, c.keyPos, 1e-5f) << c.sequence << " at " << c.pos;
      }
      // In a cyclic sequence 1.0 would be the same point as 0.0, so the position is held just
      // below it and key1 stays inside the table.
      inst.setThreadSequence(th, 0, 1.0f);
      EXPECT_FLOAT_EQ(th->pos, 0.9999f);
   }

   // Checks which triggers a step fires when it wraps, runs backwards or covers more than one
   // loop. In a trigger's state the low bits select the trigger bit, bit 31 means switch on, and
   // bit 30 flips that when passed backwards.
   TEST_F(TSThreadTest, TriggerSpansOverLoopsAndBackwards)
   {
      Builder b = twoNodes();
      // Bit 0 at 0.25, bit 1 at 0.5 (invert on reverse), bit 2 at 0.75.
      b.sequence({"walk", Cyclic | Path, 4, 1.0f, 0, {}, {}, {},
                  {{0x80000001u, 0.25f}, {0xC0000002u, 0.5f}, {0x80000004u, 0.75f}}});
      // Same trigger as the first one in "walk" but without Path, so that flag alone accounts for
      // the different result further down.
      b.sequence({"still", Cyclic, 4, 1.0f, 0, {}, {}, {}, {{0x80000001u, 0.25f}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();

      struct Case
      {
         float start, delta, pos;
         int loops;
         float spanStart, spanEnd;
         U32 states;
      } cases[] = {
         {0.1f, 0.3f, 0.4f, 0, 0.1f, 0.4f, 0x1},
         {0.8f, 0.5f, 0.3f, 1, 0.8f, 0.3f, 0x1},       // (0.8, 1) then (0, 0.3)
         {0.8f, 2.5f, 0.3f, 3, 0.8f, 0.3f, 0x7},       // one full cycle, not three
         {0.2f, -0.5f, 0.7f, -1, 0.2f, 0.7f, 0x4},     // (0.2, 0) then (1, 0.7)
         {0.6f, -0.2f, 0.4f, 0, 0.6f, 0.4f, 0x0},      // bit 1 passed backward: cleared
         {0.25f, 0.0f, 0.25f, 0, 0.25f, 0.25f, 0x0},
      };
      for (const Case& c : cases)
      {
         inst.setThreadSequence(th, 0, c.start);
         // Bits stay set until something clears them, so without this a case would inherit those
         // fired by the previous one.
         inst.setTriggerBits(0xFFFFFFFF, false);
         // Bit 1 has to be on before this step, or a final state of 0 would not show that the
         // backward pass cleared it. The exact float comparison works because both sides come from
         // the same literal.
         if (c.delta < 0 && c.start == 0.6f)
            inst.setTriggerBits(0x2, true);
         // The delta is a fraction of the sequence, with duration and time scale left out. From
         // 0.8 a delta of 2.5 reaches 3.3, which is position 0.3 after 3 loops.
         th->advancePos(c.delta);
         EXPECT_NEAR(th->pos, c.pos, 1e-5f) << c.start << " + " << c.delta;
         EXPECT_EQ(th->pathLoops, c.loops) << c.start << " + " << c.delta;
         EXPECT_NEAR(th->pathStart, c.spanStart, 1e-5f);
         EXPECT_NEAR(th->pathEnd, c.spanEnd, 1e-5f);
         EXPECT_EQ(inst.triggerStates, c.states) << c.start << " + " << c.delta;
      }

      // Without bit 30 a trigger passed backward sets its bit again.
      shape->triggers[1].state = 0x80000002u;
      inst.setThreadSequence(th, 0, 0.6f);
      inst.setTriggerBits(0xFFFFFFFF, false);
      th->advancePos(-0.2f);
      // Trigger numbers start at 1, so 2 reads bit 1 (0x2). Passing true clears the bit once read,
      // which is why the second call returns false and the next check starts from 0.
      EXPECT_TRUE(inst.testTrigger(2, true));
      EXPECT_FALSE(inst.testTrigger(2, true));

      // A sequence without path motion never fires its triggers.
      inst.setThreadSequence(th, 1, 0.0f);
      // Crosses the trigger at 0.25, so it is the missing Path flag that keeps the state at 0.
      th->advancePos(0.5f);
      EXPECT_EQ(inst.triggerStates, 0u);

      // Time scale and duration: 0.5 s of a 2 s sequence backwards.
      shape->sequences[0].duration = 2.0f;
      inst.setThreadSequence(th, 0, 0.5f);
      inst.setThreadTimeScale(th, -1.0f);
      // Seconds are scaled and divided by the duration: 0.5 x -1 / 2 = -0.25, taking the position
      // from 0.5 to 0.25.
      inst.advanceThreadTime(th, 0.5f);
      EXPECT_NEAR(th->pos, 0.25f, 1e-5f);
   }

   // A step past either end stops there instead of wrapping: 0.7 + 0.7 gives 1.0, and 1.0 - 3.0
   // gives 0.0. The thread is used straight from createThread, which starts it at the beginning of
   // sequence 0.
   TEST_F(TSThreadTest, ClampedSequencesStopAtTheirEnds)
   {
      Builder b = twoNodes();
      b.sequence({"once", Path, 3, 1.0f, 0, {}, {}, {}, {{0x80000001u, 0.9f}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();
      th->advancePos(0.7f);
      th->advancePos(0.7f);
      EXPECT_FLOAT_EQ(th->pos, 1.0f);
      EXPECT_FLOAT_EQ(th->pathEnd, 1.0f);
      // The second step was cut short at 1.0 but still covers 0.7 to 1.0, so the trigger at 0.9
      // fires.
      EXPECT_TRUE(inst.testTrigger(1, true));
      th->advancePos(0.7f);
      EXPECT_FLOAT_EQ(th->pos, 1.0f);
      th->advancePos(-3.0f);
      EXPECT_FLOAT_EQ(th->pos, 0.0f);
   }

   // Node 1 stays at x = 0 throughout "stand" and goes from 10 to 20 in "reach", so its x shows
   // both how far the blend has come and whether "reach" has moved on.
   TEST_F(TSThreadTest, TransitionsBlendFromTheSnapshot)
   {
      Builder b = twoNodes();
      b.sequence({"stand", Cyclic, 2, 1.0f, 0, {{1, {0, 0, 1, 0, 0, 1}}}});
      b.sequence({"reach", Cyclic, 2, 1.0f, 0, {{1, {10, 0, 1, 20, 0, 1}}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();
      inst.advanceThreadTime(th, 0.25f);
      inst.animateCurrentDetail();
      EXPECT_NEAR(position(inst, 1).x, 0.0f, 1e-5f);

      // Half a second to blend into "reach", which holds its start meanwhile.
      inst.blendThreadToSequence(th, 1, 0.0f, 0.5f, false);
      EXPECT_TRUE(th->inTransition);
      inst.animateCurrentDetail();
      EXPECT_NEAR(position(inst, 1).x, 0.0f, 1e-5f) << "transition 0 shows the snapshot";
      inst.advanceThreadTime(th, 0.25f);
      inst.animateCurrentDetail();
      EXPECT_NEAR(position(inst, 1).x, 5.0f, 1e-4f);
      EXPECT_FLOAT_EQ(th->pos, 0.0f);
      inst.advanceThreadTime(th, 0.25f);
      inst.animateCurrentDetail();
      EXPECT_FALSE(th->inTransition);
      EXPECT_NEAR(position(inst, 1).x, 10.0f, 1e-4f) << "transition 1 shows the new sequence";
      EXPECT_TRUE(inst.transitionThreads.empty());

      // A backward step out of a transition returns to the old sequence.
      inst.setThreadSequence(th, 0, 0.4f);
      inst.blendThreadToSequence(th, 1, 0.0f, 1.0f, true);
      inst.setThreadTimeScale(th, -1.0f);
      inst.advanceThreadTime(th, 0.1f);
      EXPECT_FALSE(th->inTransition);
      EXPECT_EQ(th->sequenceIndex(), 0);
      // Back at 0.4, then moved by the same step in the old sequence's time.
      EXPECT_NEAR(th->pos, 0.3f, 1e-5f);
   }

   // Neither a sequence nor a transition of zero length may put an infinity or NaN into the
   // position or the pose. The zero-length transition is over after the first step, and "other"
   // has x = 2 at both keys, so the result does not depend on where that step lands.
   TEST_F(TSThreadTest, ZeroDurationsGiveFiniteValues)
   {
      Builder b = twoNodes();
      b.sequence({"instant", Cyclic | Path, 2, 0.0f, 0, {{1, {0, 0, 1, 4, 0, 1}}}, {}, {}, {{0x80000001u, 0.5f}}});
      b.sequence({"other", Cyclic, 2, 1.0f, 0, {{1, {2, 0, 1, 2, 0, 1}}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();
      inst.advanceThreadTime(th, 0.5f);
      inst.animateCurrentDetail();
      EXPECT_TRUE(std::isfinite(th->pos));
      EXPECT_TRUE(std::isfinite(position(inst, 1).x));

      inst.blendThreadToSequence(th, 1, 0.0f, 0.0f, true);
      inst.advanceThreadTime(th, 0.016f);
      inst.animateCurrentDetail();
      EXPECT_FALSE(th->inTransition);
      EXPECT_TRUE(std::isfinite(th->pos));
      EXPECT_NEAR(position(inst, 1).x, 2.0f, 1e-5f);
   }

   TEST_F(TSThreadTest, PriorityAndBlendRules)
   {
      // Nodes 0 and 1 are both roots and node 2 hangs from node 0, so whichever thread wins node 0
      // also moves node 2.
      Builder b({-1, -1, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}});
      b.object("box", 2, {square(1, 0)});
      b.detail("detail64", 0, 0, 64);
      // "high" (priority 5) and "low" (priority 2) both move node 0; only
      // "low" moves node 1. "lift" is a blend sequence on node 2.
      b.sequence({"high", Cyclic, 2, 1.0f, 5, {{0, {5, 0, 0, 5, 0, 0}}}});
      b.sequence({"low", Cyclic, 2, 1.0f, 2, {{0, {-5, 0, 0, -5, 0, 0}}, {1, {0, 7, 0, 0, 7, 0}}}});
      // A quarter turn about z (0, 0, sin 45, cos 45) on node 2 and a lift of 3.
      b.sequence({"lift", Cyclic | Blend, 2, 1.0f, 9, {{2, {0, 0, 3, 0, 0, 3}}},
                  {{2, {0, 0, 23170, 23170, 0, 0, 23170, 23170}}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* low = inst.createThread();
      // "low" is created before "high" on purpose: the later check that threads[0] is "high" then
      // shows that priority, not creation order, sorts them.
      inst.setThreadSequence(low, 1, 0.0f);
      TSShapeThread* high = inst.createThread();
      inst.setThreadSequence(high, 0, 0.0f);
      TSShapeThread* lift = inst.createThread();
      inst.setThreadSequence(lift, 2, 0.0f);
      inst.animateCurrentDetail();

      EXPECT_NEAR(position(inst, 0).x, 5.0f, 1e-5f) << "the priority-5 thread wins node 0";
      EXPECT_NEAR(position(inst, 1).y, 7.0f, 1e-5f) << "node 1 follows the only thread moving it";
      // Blend on node 2: rest (0, 0, 1) x delta (rotation, lift 3), under the
      // parent at (5, 0, 0): position (5, 0, 1 + 3).
      const MatrixF& m = inst.nodeTransforms[2];
      EXPECT_NEAR(m.getPosition().x, 5.0f, 1e-4f);
      EXPECT_NEAR(m.getPosition().z, 4.0f, 1e-4f);
      Point3F xAxis;
      m.getColumn(0, &xAxis);
      // A quarter turn about z puts the x axis on +y or -y depending on the rotation convention;
      // fabs accepts both.
      EXPECT_NEAR(std::fabs(xAxis.y), 1.0f, 1e-3f) << "the blend's quarter turn is applied";
      // Blend threads sort after the others whatever their priority.
      EXPECT_EQ(inst.threads.last(), lift);
      EXPECT_EQ(inst.threads[0], high);

      // With "high" gone, node 0 falls to the next thread that moves it, "low", at x = -5. The
      // pose has to be animated again before that shows.
      inst.removeThread(high);
      inst.animateCurrentDetail();
      EXPECT_NEAR(position(inst, 0).x, -5.0f, 1e-5f);
   }

   // Keys of exactly 0 and 1 switch at the halfway point, while fractional keys are interpolated.
   // The sequence is not cyclic, so with two keys the position is also the fraction between them:
   // at 0.25 "lamp" shows 0.2 + 0.6 x 0.25 = 0.35.
   TEST_F(TSThreadTest, VisibilitySwitchesOrFades)
   {
      Builder b = twoNodes();
      // Added after "box", which makes it object 1; the visibility keys and meshObjects both go by
      // that order.
      b.object("lamp", 0, {square(1, 0)});
      b.sequence({"blink", 0, 2, 1.0f, 0, {}, {}, {{0, {0.0f, 1.0f}}, {1, {0.2f, 0.8f}}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();
      const float positions[] = {0.25f, 0.49f, 0.5f, 0.75f};
      for (float pos : positions)
      {
         inst.setThreadSequence(th, 0, pos);
         inst.animateCurrentDetail();
         EXPECT_FLOAT_EQ(inst.meshObjects[0].visibility, pos < 0.5f ? 0.0f : 1.0f) << pos;
         EXPECT_NEAR(inst.meshObjects[1].visibility, 0.2f + 0.6f * pos, 1e-5f) << pos;
      }
      inst.removeThread(th);
      inst.animateCurrentDetail();
      EXPECT_FLOAT_EQ(inst.meshObjects[0].visibility, 1.0f) << "rest state without threads";
   }

   TEST_F(TSThreadTest, DetailAlphaAndTriggerBookkeeping)
   {
      Builder b = twoNodes();
      b.detail("detail16", 0, 0, 16);
      b.detail("detail4", 0, 0, 4);
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      EXPECT_EQ(inst.getCurrentDetailLevel(), 0);
      EXPECT_FLOAT_EQ(inst.getCurrentIntraDetailLevel(), 1.0f);
      EXPECT_EQ(inst.createThread(), nullptr) << "no sequences, no thread";

      // The fraction within a level is clamped to 0..1, so 1.7 reads back as 1 and -0.3 as 0.
      inst.setDetailLevel(2, 1.7f);
      EXPECT_FLOAT_EQ(inst.getCurrentIntraDetailLevel(), 1.0f);
      inst.setDetailLevel(2, -0.3f);
      EXPECT_FLOAT_EQ(inst.getCurrentIntraDetailLevel(), 0.0f);
      EXPECT_EQ(inst.getCurrentDetailLevel(), 2);
      // Levels outside the shape's are clamped: past the last to the last,
      // below -1 to -1.
      inst.setDetailLevel(7, 1.0f);
      EXPECT_EQ(inst.getCurrentDetailLevel(), 2);
      inst.setDetailLevel(-5, 1.0f);
      EXPECT_EQ(inst.getCurrentDetailLevel(), -1);

      // From 0.99 up, a forced alpha counts as opaque: the override stays off and the value reads
      // back as 1. Just below, at 0.989, it is switched on.
      inst.setForcedAlpha(0.99f);
      EXPECT_FALSE(inst.forcedAlphaOn);
      EXPECT_FLOAT_EQ(inst.getForcedAlpha(), 1.0f);
      inst.setForcedAlpha(0.989f);
      EXPECT_TRUE(inst.forcedAlphaOn);

      // Only the bits in the mask change: 0x5 on, then 0x1 off, leaves 0x4, which is trigger 3.
      inst.setTriggerBits(0x5, true);
      inst.setTriggerBits(0x1, false);
      EXPECT_EQ(inst.triggerStates, 0x4u);
      EXPECT_TRUE(inst.testTrigger(3, true));
      EXPECT_EQ(inst.triggerStates, 0u);
      EXPECT_FALSE(inst.testTrigger(3, true));
      // There are 32 trigger bits, so 33 is out of range and must read as false.
      EXPECT_FALSE(inst.testTrigger(33, true));
   }

   TEST_F(TSThreadTest, ThousandsOfStepsKeepPoseAndTriggersInStep)
   {
      Builder b = twoNodes();
      // Over the four wrapping keys x runs 0, 4, 8, 4 and back to 0, which gives the bounds
      // checked at each step. Bit 0 is switched on at 0.0 and, by the second trigger with bit 31
      // clear, off at 0.5.
      b.sequence({"spin", Cyclic | Path, 4, 2.0f, 0, {{1, {0, 0, 1, 4, 0, 1, 8, 0, 1, 4, 0, 1}}}, {}, {},
                  {{0x80000001u, 0.0f}, {0x00000001u, 0.5f}}});
      shapetest::ShapePtr shape = b.build();
      ASSERT_TRUE(shape);
      TSShapeInstance inst(shape.get(), false);
      TSShapeThread* th = inst.createThread();
      int ons = 0, offs = 0;
      bool wasOn = false;
      for (int step = 0; step < 6000; step++)
      {
         inst.advanceThreadTime(th, 1.0f / 60.0f);
         inst.animateCurrentDetail();
         const bool on = (inst.triggerStates & 1) != 0;
         // Counts changes rather than steps spent on. A step is 1/120 of the loop and the triggers
         // lie half a loop apart, so looking once per step cannot miss a change.
         ons += on && !wasOn;
         offs += !on && wasOn;
         wasOn = on;
         const Point3F p = position(inst, 1);
         ASSERT_TRUE(std::isfinite(p.x)) << step;
         ASSERT_GE(p.x, -1e-4f);
         ASSERT_LE(p.x, 8.0f + 1e-4f);
      }
      // 100 s of a 2 s loop: 50 passes over each trigger.
      EXPECT_NEAR(ons, 50, 1);
      // The margin of one allows for rounding in the summed steps and for where the run starts and
      // stops relative to a trigger.
      EXPECT_NEAR(offs, 50, 1);
   }
}
