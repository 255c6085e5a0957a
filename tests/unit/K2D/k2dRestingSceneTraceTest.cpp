// What a script sees of a scene whose objects start and stop moving, to the
// last bit: objects stopped and started by scripts between steps and from
// callbacks inside a step (before and after the caller in the object
// list), brought to rest by damping, mounted to moving and to resting
// objects, following a path, given a lifetime, a new world limit, a
// position target or a turn while at rest, deleted from callbacks while at
// rest, added from callbacks in the middle of a step, moved to another
// scene and back, disabled and paused, and a scene-wide force switched on
// and off. The callbacks' words in their order, the object list, a pick and
// every object's position, velocity and rotation (as bits) every 25 steps
// make one trace, whose digest is pinned: which objects the scene's step
// visits may change, what it does may not.
#include "k2dTestUtil.h"

#include "console/simBase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

using k2dtest::SceneFixture;

namespace
{
   // Runs as one script: the functions are defined first and the last line calls restBuild, which
   // seeds the random generator. Building, steps and callbacks then draw from that one sequence,
   // so an extra, missing or reordered getRandom call shifts every later draw and with it the
   // pinned digest. Script cases do not fall through, so each case stands without a break. The
   // kind is the serial modulo 20, giving 20 objects of each among the 400: serial 45 is kind 5
   // and follows the path, while kinds 17 and 19 match no case and keep only position and size.
   const char* kRestingTraceScript = R"(
      new k2dSceneGraph(RestScene);
      new k2dSceneGraph(RestOtherScene);
      $RestLog = "";
      $RestObjects = "";
      $RestCount = 0;
      $RestSpawned = 0;
      function restObject(%index) {
         return getWord($RestObjects, %index % getWordCount($RestObjects));
      }
      function RestBody::onWorldLimit(%this, %mode, %limit) {
         $RestLog = $RestLog @ "L" @ %this.serial SPC %mode SPC %limit @ ";";
         // Inside the step: objects before and after this one in the list
         // start, stop, go or come.
         %other = restObject(%this.serial * 7 + $RestStep);
         if (isObject(%other) && %other != %this && $RestStep % 3 == 0 && $RestActs++ < 1) {
            switch (%this.serial % 5) {
               case 0: %other.setLinearVelocity(getRandom(-60, 60) SPC getRandom(-60, 60)); %other.setDamping(5);
               case 1: %other.setLinearVelocity("0 0");
               case 2: %other.setAngularVelocity(getRandom(-90, 90)); %other.setDamping(5);
               case 3: if (%other.kind == 1 || %other.kind == 8) { $RestLog = $RestLog @ "D" @ %other.serial @ ";"; %other.delete(); }
               case 4: if ($RestSpawned < 60) restSpawn(%this.getPosition(), ($RestSpawned % 2) * 40 SPC 30);
            }
         }
      }
      function RestBody::onCollision(%this, %dst, %srcRef, %dstRef, %time, %normal, %count, %points) {
         $RestLog = $RestLog @ "C" @ %this.serial SPC %dst.serial SPC %time SPC %normal @ ";";
         if (%dst.kind == 6 && %dst.hits++ == 3) {
            $RestLog = $RestLog @ "D" @ %dst.serial @ ";";
            %dst.delete();
         }
      }
      function RestBody::onPositionTarget(%this) {
         $RestLog = $RestLog @ "T" @ %this.serial @ ";";
      }
      function restSpawn(%position, %velocity) {
         %o = new k2dSceneObject() { scenegraph = RestScene; class = RestBody; Size = "5 5";
            Position = %position; LinearVelocity = %velocity; };
         %o.serial = 5000 + $RestSpawned;
         %o.kind = 1;
         $RestSpawned++;
         %o.setWorldLimit("BOUNCE", "0 0 400 300", true);
         %o.setDamping(5);
         $RestObjects = $RestObjects SPC %o;
         return %o;
      }
      function restBuild() {
         setRandomSeed(841);
         new k2dPath(RestPath) { scenegraph = RestScene; };
         RestPath.addNode("50 50"); RestPath.addNode("350 60"); RestPath.addNode("300 250"); RestPath.addNode("60 220");
         for (%i = 0; %i < 400; %i++) {
            %kind = %i % 20;
            %size = 4 + getRandom(0, 6);
            %o = new k2dSceneObject() { scenegraph = RestScene; class = RestBody;
               Position = getRandom(20, 380) SPC getRandom(20, 280); Size = %size SPC %size; };
            %o.serial = %i;
            %o.kind = %kind;
            $RestObjects = $RestObjects SPC %o;
            switch (%kind) {
               case 0:
                  %o.setLinearVelocity(getRandom(-100, 100) SPC getRandom(-100, 100));
                  %o.setWorldLimit("BOUNCE", "0 0 400 300", true);
                  %o.CollisionActiveSend = true;
                  %o.CollisionCallback = true;
                  %o.CollisionDetectionMode = "CIRCLE";
                  %o.CollisionResponseMode = %i % 40 == 0 ? "BOUNCE" : "RIGID";
               case 1 or 2 or 11 or 12:
                  %o.setWorldLimit("BOUNCE", "0 0 400 300", true);
               case 3:
                  %o.mount(restObject(%i - 3), "0.5 -0.5", %i % 40 == 3 ? 0 : 15, true);
               case 13:
                  %o.mount(restObject(%i - 1), "-0.5 0.5", 0, false);
               case 4 or 14:
                  %o.setWorldLimit("STICKY", "0 0 400 300", true);
               case 5:
                  RestPath.attachObject(%o, 40 + %i % 30, 1, 0, 2, "WRAP", 0, %i % 40 == 5);
               case 6 or 16:
                  %o.CollisionActiveReceive = true;
                  %o.CollisionDetectionMode = "CIRCLE";
               case 7:
                  %o.CollisionActiveSend = true;
                  %o.CollisionActiveReceive = true;
                  %o.CollisionDetectionMode = "POLYGON";
                  %o.setWorldLimit("KILL", "0 0 400 300", true);
               case 8 or 18:
                  %o.setWorldLimit("NULL", "0 0 400 300", true);
               case 9:
                  %o.setLinearVelocity(getRandom(-100, 100) SPC getRandom(-100, 100));
                  %o.setWorldLimit("RIGID", "0 0 400 300", false);
               case 10:
                  %o.setLinearVelocity(getRandom(-100, 100) SPC getRandom(-100, 100));
                  %o.setDamping(5);
                  %o.setWorldLimit("CLAMP", "0 0 400 300", true);
               case 15:
                  %o.setLinearVelocity(getRandom(-100, 100) SPC getRandom(-100, 100));
                  %o.setAngularVelocity(getRandom(-45, 45));
                  %o.setDamping(2);
            }
         }
      }
      // Between steps: what a game's script does to resting and moving
      // objects.
      function restStep(%step) {
         $RestStep = %step;
         $RestActs = 0;
         %count = getWordCount($RestObjects);
         for (%k = (%step / 5) % 17; %step % 5 == 0 && %k < %count; %k += 17) {
            %o = getWord($RestObjects, %k);
            if (!isObject(%o))
               continue;
            switch (mFloor(%step / 85 + %k) % 12) {
               case 0: %o.setLinearVelocity("0 0");
               case 1: %o.setLinearVelocity(getRandom(-80, 80) SPC getRandom(-80, 80)); %o.setDamping(4 + %k % 3);
               case 2: %o.setPosition(getRandom(0, 400) SPC getRandom(0, 300));
               case 3: %o.setLifetime(%o.kind == 8 ? 0.4 : 0);
               case 4: %o.setWorldLimit("BOUNCE", "100 80 300 220", true);
               case 5: %o.setAutoRotation(30); %o.setWorldLimit("BOUNCE", "0 0 400 300", true);
               case 6: %o.setAutoRotation(0);
                       %o.setPositionTarget("200 150", true, true, false, 2);
                       %o.setLinearVelocity((200 - %o.getPositionX()) SPC (150 - %o.getPositionY()));
               case 7: %o.setEnabled(%step % 3 != 0);
               case 8: %o.setPaused(%step % 2 == 0);
               case 9: %o.setConstantForce("0 30", false); %o.setDamping(5);
               case 10: %o.setConstantForce("0 0", false);
                        if (%k % 6 == 0 && %o.kind != 3 && %o.kind != 13) %o.mount(getWord($RestObjects, (%k + 5) % %count), "0 0", 0, false);
               case 11: %o.dismount(); %o.setAtRest();
            }
         }
         if (%step % 150 == 60) {
            for (%k = 2; %k < %count; %k += 23) {
               %o = getWord($RestObjects, %k);
               if (isObject(%o) && !%o.getIsMounted())
                  %o.addToScene(RestOtherScene);
            }
         }
         if (%step % 150 == 110) {
            for (%k = 2; %k < %count; %k += 23) {
               %o = getWord($RestObjects, %k);
               if (isObject(%o) && !%o.getIsMounted())
                  %o.addToScene(RestScene);
            }
         }
         if (%step == 400)
            RestScene.setConstantForce("0 20", false);
         if (%step == 430)
            RestScene.setConstantForce("0 0", false);
         // Everything but the movers, the mounted and the path's stops.
         if (%step == 440) {
            for (%k = 0; %k < %count; %k++) {
               %o = getWord($RestObjects, %k);
               if (isObject(%o) && %o.kind != 0 && %o.kind != 9)
                  %o.setAtRest();
            }
         }
      }
      restBuild();
   )";



   // The scene's object list and a pick over most of it, as names of the
   // trace's serials (ids differ between runs of the suite).
   std::string restSerials(const std::string& ids)
   {
      std::string out;
      // Splits on whitespace, so an empty list gives an empty string and leaves a blank line in
      // the trace.
      std::istringstream words(ids);
      std::string id;
      while (words >> id)
      {
         // An id may no longer name an object, so the result is tested before it is used.
         SimObject* object = Sim::findObject(id.c_str());
         // An id that finds nothing still adds a "?", so it shows in the trace instead of silently
         // shortening the list. The field name is interned because Torque looks fields up by their
         // string table entry.
         out += object ? std::string(object->getFieldText(gStringTable->intern("serial"), nullptr)) : "?";
         // The separator follows the last word too; it is part of the bytes that are digested.
         out += ' ';
      }
      return out;
   }
}

// Plays 1500 steps of 1/60 second, 25 seconds of scene time. The callback log joins the trace at
// every step and the full state at every 25th, which makes 60 snapshots. The counters show that
// the scenario really happened, and the digest then pins its exact outcome.
TEST_F(SceneFixture, K2DRestingSceneTraceIsUnchanged)
{
   // Must come before the lookups below, since the script itself creates both scenes.
   Con::evalString(kRestingTraceScript);
   // The cast gives null both when the name is not found and when it names something other than a
   // scene graph; the assertions below stop the test in either case before the pointers are used.
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("RestScene"));
   k2dSceneGraph* other = dynamic_cast<k2dSceneGraph*>(Sim::findObject("RestOtherScene"));
   ASSERT_NE(graph, nullptr);
   ASSERT_NE(other, nullptr);
   std::string trace;
   // The first four add up over the whole run. The last two are overwritten at each snapshot, so
   // after the loop they describe only the final one.
   U32 limitCalls = 0, collisionCalls = 0, deletes = 0, targets = 0, gone = 0, resting = 0;
   // The last step is a multiple of 25, so the final snapshot is taken after the last step and no
   // motion goes unrecorded.
   for (U32 step = 1; step <= 1500; step++)
   {
      // Script changes land before both scenes step. On every fifth step restStep visits one list
      // slot in 17, and a slot's action moves on by one each 85 steps: step 5 starts at slot 1
      // with floor(5/85 + 1) = 1, a new velocity, and step 90 returns to slot 1 with action 2, a
      // new position.
      Con::evalString(("restStep(" + std::to_string(step) + ");").c_str());
      graph->processFrame(1.0f / 60.0f);
      // Stepped after the main scene, so in a step's log the callbacks raised here follow those of
      // the main scene. Swapping the two calls would reorder the trace.
      other->processFrame(1.0f / 60.0f);
      // Held in a local because the same text feeds the four counts and the trace.
      const std::string stepLog = k2dtest::takeStepLog("$RestLog");
      limitCalls += k2dtest::countEntries(stepLog, 'L');
      collisionCalls += k2dtest::countEntries(stepLog, 'C');
      // Counts only deletes made by the limit and collision callbacks, which write a "D" entry
      // just before deleting. Objects that go by lifetime write none.
      deletes += k2dtest::countEntries(stepLog, 'D');
      targets += k2dtest::countEntries(stepLog, 'T');
      trace += stepLog;
      // Everything below is the snapshot part; the log above has already been added for this step.
      if (step % 25 != 0)
         continue;
      trace += "\n#" + std::to_string(step) + "\n";
      trace += restSerials(Con::evalString("return RestScene.getSceneObjectList();")) + "\n";
      // The rectangle leaves out a margin of 30 to 40 units of the 400 by 300 area, so objects
      // near the edge can be in the list above but not in the pick.
      trace += restSerials(Con::evalString("return RestScene.pickRect(\"40 30\", \"360 270\");")) + "\n";
      // Objects move here when step % 150 is 60 and back at 110, so the snapshots at 75 and 100 of
      // each round fall within their stay.
      trace += restSerials(Con::evalString("return RestOtherScene.getSceneObjectList();")) + "\n";
      // Cleared so that the count covers this snapshot alone.
      resting = 0;
      // The script never takes ids out of $RestObjects, so deleted objects stay listed and can be
      // counted as gone.
      gone = k2dtest::appendObjectMotions(trace, Con::readVariable("$RestObjects"), &resting);
   }
   // The scene did what it is there for: many objects at rest while others
   // move, limits and collisions with their callbacks, objects deleted from
   // callbacks and reaching their targets.
   EXPECT_GT(resting, 50u);
   // These are lower bounds, not exact counts: they catch a scenario that has gone quiet, which a
   // newly pinned digest alone would not show. A failed EXPECT lets the test go on, so the other
   // counts and the digest are still reported.
   EXPECT_GT(limitCalls, 200u);
   EXPECT_GT(collisionCalls, 20u);
   EXPECT_GT(deletes, 5u);
   EXPECT_GT(targets, 0u);
   EXPECT_GT(gone, 10u);
   // Any changed byte alters the digest, including separators and the last bit of a float. The
   // digest cannot tell where the traces part, so the message prints the trace size and the counts
   // as a first hint.
   EXPECT_EQ(k2dtest::traceDigest(trace), 13623613896194006055ull) << "trace of " << trace.size() << " bytes, " << limitCalls << " limit, "
                                           << collisionCalls << " collision and " << targets << " target callbacks, "
                                           << deletes << " deletes, " << gone << " objects gone, " << resting
                                           << " at rest";
   // Reached even when an expectation above fails, since only the two assertions leave the test
   // early.
   graph->dispose();
   other->dispose();
}
