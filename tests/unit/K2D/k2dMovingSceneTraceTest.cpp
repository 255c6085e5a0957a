// What a script sees of a busy moving scene, to the last bit: a few hundred
// objects with every world-limit mode (with and without callbacks, one kind
// deleting itself from its callback), collisions with callbacks, gravity,
// spinning objects and mounted children, run for 2,000 steps of 1/60 s. The
// callbacks' words in their order and every object's position, velocity and
// rotation (as bits) every 50 steps make one trace, whose digest is pinned:
// the scene's update may get faster, but what it does may not change.
#include "k2dTestUtil.h"

#include "console/simBase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using k2dtest::SceneFixture;

namespace
{
   const char* kTraceSceneScript = R"(
      new k2dSceneGraph(TraceScene);
      $TraceLog = "";
      $TraceObjects = "";
      function TraceBody::onWorldLimit(%this, %mode, %limit) {
         $TraceLog = $TraceLog @ "L" @ %this.serial SPC %mode SPC %limit @ ";";
         if (%this.doomed && %this.hits++ >= 2)
            %this.delete();
      }
      function TraceBody::onCollision(%this, %dst, %srcRef, %dstRef, %time, %normal, %count, %points) {
         $TraceLog = $TraceLog @ "C" @ %this.serial SPC %dst.serial SPC %time SPC %normal SPC %count @ ";";
      }
      function traceBuild() {
         setRandomSeed(84);
         %modes = "NULL RIGID BOUNCE CLAMP STICKY KILL";
         for (%i = 0; %i < 300; %i++) {
            %size = 4 + getRandom(0, 8);
            %o = new k2dSceneObject() { scenegraph = TraceScene; class = TraceBody;
               Position = getRandom(20, 380) SPC getRandom(20, 280); Size = %size SPC %size;
               LinearVelocity = getRandom(-100, 100) SPC getRandom(-100, 100); };
            %o.serial = %i;
            %o.setWorldLimit(getWord(%modes, %i % 6), "0 0 400 300", mFloor(%i / 6) % 2 == 0);
            %o.doomed = %i % 6 == 1 && %i % 4 == 1;
            if (%i % 5 == 0)
               %o.AngularVelocity = getRandom(-90, 90);
            if (%i % 7 == 0)
               %o.ConstantForce = "0 40";
            if (%i % 4 == 0) {
               %o.CollisionActiveSend = true;
               %o.CollisionActiveReceive = true;
               %o.CollisionCallback = %i % 8 == 0;
               %o.CollisionResponseMode = %i % 3 == 0 ? "RIGID" : "BOUNCE";
               %o.CollisionDetectionMode = %i % 12 == 0 ? "POLYGON" : "CIRCLE";
               %o.Restitution = 1;
               %o.Friction = 0;
            }
            $TraceObjects = $TraceObjects SPC %o;
            // Every tenth object carries a child: rigid or sprung, turning
            // with it or not.
            if (%i % 10 == 3) {
               %c = new k2dSceneObject() { scenegraph = TraceScene; class = TraceBody; Size = "3 3"; };
               %c.serial = 1000 + %i;
               %c.mount(%o, (%i % 20 == 3 ? "0.5 0.5" : "-1 0"), (%i % 30 == 3 ? 0 : 20), %i % 20 == 3);
               $TraceObjects = $TraceObjects SPC %c;
            }
         }
      }
      traceBuild();
   )";


}

TEST_F(SceneFixture, K2DMovingSceneTraceIsUnchanged)
{
   Con::evalString(kTraceSceneScript);
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("TraceScene"));
   ASSERT_NE(graph, nullptr);
   const std::string ids = Con::readVariable("$TraceObjects");
   std::string trace;
   U32 limitCalls = 0, collisionCalls = 0, gone = 0;
   for (U32 step = 1; step <= 2000; step++)
   {
      graph->processFrame(1.0f / 60.0f);
      const std::string stepLog = k2dtest::takeStepLog("$TraceLog");
      limitCalls += k2dtest::countEntries(stepLog, 'L');
      collisionCalls += k2dtest::countEntries(stepLog, 'C');
      trace += stepLog;
      if (step % 50 != 0)
         continue;
      trace += "\n#" + std::to_string(step) + "\n";
      gone = k2dtest::appendObjectMotions(trace, ids);
   }
   // The scene did what it is there for: limits of every mode with their
   // callbacks, collisions with theirs, objects killed by their limits or
   // deleted by their own callbacks.
   for (const char* mode : {" RIGID ", " BOUNCE ", " CLAMP ", " STICKY ", " KILL "})
      EXPECT_NE(trace.find(mode), std::string::npos) << mode;
   for (const char* side : {" left;", " right;", " top;", " bottom;"})
      EXPECT_NE(trace.find(side), std::string::npos) << side;
   EXPECT_GT(limitCalls, 500u);
   EXPECT_GT(collisionCalls, 50u);
   EXPECT_GT(gone, 40u);
   EXPECT_LT(gone, 200u);
   EXPECT_EQ(k2dtest::traceDigest(trace), 4568028377916529021ull) << "trace of " << trace.size() << " bytes, " << limitCalls
                                      << " limit and " << collisionCalls << " collision callbacks, " << gone
                                      << " objects gone";
   graph->dispose();
}
