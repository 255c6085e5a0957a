// The script interface of particle effects and emitters: every method's
// registration (result kind, argument counts, usage text), the argument
// forms and refusals, graph editing without a selected graph, the life
// mode, the simulation ahead with moveEffectTo and findParticlePeak, the
// effectFile field in a level script, and a small game that fires bursts,
// saves its effect and loads it back while callbacks delete objects.
#include "k2dSceneMethodTable.h"
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"

#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dUtility.h"
#include "console/simBase.h"
#include "math/mRandom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // Each row gives the class, the method, the result kind, the least and greatest argument
   // counts, the usage text and whether that text is to be compared. The counts include the method
   // name and the object itself, so 2, 2 is a method called with empty parentheses, and
   // setPivotPoint with 3, 4 takes one or two values. A method added to or dropped from either
   // class needs its row changed here as well.
   const k2dtest::MethodRow kParticleMethodRows[] = {
      {"k2dParticleEmitter", "selectGraph", "void", 3, 3, "(graphName) - Select Graph Name.", true},
      {"k2dParticleEmitter", "addDataKey", "int", 4, 4, "(time, value) - Add Data-Key to Graph.", true},
      {"k2dParticleEmitter", "removeDataKey", "bool", 3, 3, "(keyIndex) - Remove Data-Key from Graph.", true},
      {"k2dParticleEmitter", "clearDataKeys", "bool", 2, 2, "Clear Data-Key(s) from Graph.", true},
      {"k2dParticleEmitter", "setDataKeyValue", "bool", 4, 4, "(keyIndex, value) - Set Data-Key Value in Graph.", true},
      {"k2dParticleEmitter", "getDataKey", "string", 3, 3, "(keyIndex) - Get Data-Key Time/Value from Graph.", true},
      {"k2dParticleEmitter", "getDataKeyCount", "int", 2, 2, "Get Data-Key Count from Graph.", true},
      {"k2dParticleEmitter", "getMinValue", "float", 2, 2, "Get Min-Value from Graph.", true},
      {"k2dParticleEmitter", "getMaxValue", "float", 2, 2, "Get Max-Value from Graph.", true},
      {"k2dParticleEmitter", "getMinTime", "float", 2, 2, "Get Min-Time from Graph.", true},
      {"k2dParticleEmitter", "getMaxTime", "float", 2, 2, "", false},
      {"k2dParticleEmitter", "getGraphValue", "float", 3, 3, "(time) - Get Value from Graph.", true},
      {"k2dParticleEmitter", "setTimeRepeat", "bool", 3, 3, "(timeRepeat) - Set Time-Repeat for Graph.", true},
      {"k2dParticleEmitter", "getTimeRepeat", "float", 2, 2, "Get Time-Repeat for Graph.", true},
      {"k2dParticleEmitter", "setValueScale", "bool", 3, 3, "(valueScale) - Set Value-Scale For Graph.", true},
      {"k2dParticleEmitter", "getValueScale", "float", 2, 2, "Get Value-Scale for Graph.", true},
      {"k2dParticleEmitter", "getParentEffect", "int", 2, 2, "Returns the effect containing this emitter.", true},
      {"k2dParticleEmitter", "setVisible", "void", 3, 3, "(status?) - Set the Emitters Visibility.", true},
      {"k2dParticleEmitter", "getVisible", "bool", 2, 2, "Get the Emitters Visibility.", true},
      {"k2dParticleEmitter", "setEmitterName", "void", 3, 3, "(emitterName$) - Set the Emitters Name.", true},
      {"k2dParticleEmitter", "getEmitterName", "string", 2, 2, "Get the Emitters Name.", true},
      {"k2dParticleEmitter", "setFixedAspect", "void", 3, 3, "(fixedAspect) - Set Fixed-Aspect.", true},
      {"k2dParticleEmitter", "getFixedAspect", "bool", 2, 2, "Get Fixed-Aspect.", true},
      {"k2dParticleEmitter", "setFixedForceAngle", "void", 3, 3, "(fixedForceAngle) - Set Fixed-Force Angle.", true},
      {"k2dParticleEmitter", "getFixedForceAngle", "float", 2, 2, "Get Fixed-Force-Direction.", true},
      {"k2dParticleEmitter", "setParticleOrientationMode", "void", 3, 3, "(particleOrientationMode$) - Set Particle Orientation.", true},
      {"k2dParticleEmitter", "getParticleOrientation", "string", 2, 2, "Get Particle Orientation.", true},
      {"k2dParticleEmitter", "getParticleOrientationMode", "string", 2, 2, "Get Particle Orientation.", true},
      {"k2dParticleEmitter", "setAlignAngleOffset", "void", 3, 3, "(alignAngleOffset) - Set Align-Orientation Angle Offset.", true},
      {"k2dParticleEmitter", "getAlignAngleOffset", "float", 2, 2, "Get Align-Orientation Angle-Offset.", true},
      {"k2dParticleEmitter", "setAlignKeepAligned", "void", 3, 3, "(keepAligned) - Set Align-Orientation Keep-Aligned Flag.", true},
      {"k2dParticleEmitter", "getAlignKeepAligned", "float", 2, 2, "Get Align-Orientation Keep-Aligned Flag.", true},
      {"k2dParticleEmitter", "setRandomAngleOffset", "void", 3, 3, "(randomAngle) - Set Random-Orientation Angle-Offset.", true},
      {"k2dParticleEmitter", "getRandomAngleOffset", "float", 2, 2, "Get Random-Orientation Angle-Offset.", true},
      {"k2dParticleEmitter", "setRandomArc", "void", 3, 3, "(randomArc) - Set Random-Orientation Arc.", true},
      {"k2dParticleEmitter", "getRandomArc", "float", 2, 2, "Get Random-Orientation Arc.", true},
      {"k2dParticleEmitter", "setFixedAngleOffset", "void", 3, 3, "", false},
      {"k2dParticleEmitter", "getFixedAngleOffset", "float", 2, 2, "Get Fixed-Orientation Angle-Offset.", true},
      {"k2dParticleEmitter", "setEmitterType", "void", 3, 3, "(emitterType$) - Set Emitter Type.", true},
      {"k2dParticleEmitter", "getEmitterType", "string", 2, 2, "Get Emitter Type.", true},
      {"k2dParticleEmitter", "setImageMap", "bool", 3, 4, "(imageMapName$, [int frame]) - Set the ImageMap/Frame.", true},
      {"k2dParticleEmitter", "getImageMapNameFrame", "string", 2, 2, "Get ImageMap Name and Frame.", true},
      {"k2dParticleEmitter", "setAnimationName", "bool", 3, 3, "(animationName$) - Set the Animation.", true},
      {"k2dParticleEmitter", "getAnimationName", "string", 2, 2, "Get Animation Name.", true},
      {"k2dParticleEmitter", "getUsingAnimation", "bool", 2, 2, "Get Using Animation Flag.", true},
      {"k2dParticleEmitter", "setPivotPoint", "void", 3, 4, "(pivotX / pivotY) - Set the Pivot-Point.", true},
      {"k2dParticleEmitter", "getPivotPoint", "string", 2, 2, "Get Pivot-Point.", true},
      {"k2dParticleEmitter", "setUseEffectEmission", "void", 3, 3, "(useEffectEmission) - Set Use-Effect-Emission Flag.", true},
      {"k2dParticleEmitter", "getUseEffectEmission", "bool", 2, 2, "Get Use-Effect-Emission Flag.", true},
      {"k2dParticleEmitter", "setLinkEmissionRotation", "void", 3, 3, "(linkEmissionRotation) - Set Link-Emission-Rotation Flag.", true},
      {"k2dParticleEmitter", "getLinkEmissionRotation", "bool", 2, 2, "Get Link-Emission-Rotation Flag.", true},
      {"k2dParticleEmitter", "setIntenseParticles", "void", 3, 3, "(intenseParticles) - Set Intense-Particles Flag.", true},
      {"k2dParticleEmitter", "getIntenseParticles", "bool", 2, 2, "Get Intense-Particles Flag.", true},
      {"k2dParticleEmitter", "setSingleParticle", "void", 3, 3, "(singleParticle) - Set Single-Particle Flag.", true},
      {"k2dParticleEmitter", "getSingleParticle", "bool", 2, 2, "Get Single-Particle Flag.", true},
      {"k2dParticleEmitter", "setAttachPositionToEmitter", "void", 3, 3, "(attachPositionToEmitter) - Set Attach-Position-To-Emitter Flag.", true},
      {"k2dParticleEmitter", "getAttachPositionToEmitter", "bool", 2, 2, "Get Attach-Position-To-Emitter Flag.", true},
      {"k2dParticleEmitter", "setAttachRotationToEmitter", "void", 3, 3, "(attachRotationToEmitter) - Set Attach-Rotation-To-Emitter Flag.", true},
      {"k2dParticleEmitter", "getAttachRotationToEmitter", "bool", 2, 2, "Get Attach-Rotation-To-Emitter Flag.", true},
      {"k2dParticleEmitter", "setFirstInFrontOrder", "void", 3, 3, "(firstInFrontOrder) - Set First-InFront-Order Flag.", true},
      {"k2dParticleEmitter", "getFirstInFrontOrder", "bool", 2, 2, "Get First-In-Front-Order Flag.", true},
      {"k2dParticleEmitter", "setBlending", "void", 3, 5, "(blendStatus?, [srcBlendFactor], [dstBlendFactor]) - Sets the Rendering Blend Options.", true},
      {"k2dParticleEmitter", "getBlending", "string", 2, 2, "Gets the Rendering Blend Options.", true},
      {"k2dParticleEmitter", "setEmitterCollisionStatus", "void", 3, 3, "Set the emitter collision status.", true},
      {"k2dParticleEmitter", "getEffectCollisionStatus", "bool", 2, 2, "Get the emitter collision status.", true},
      {"k2dParticleEmitter", "saveEmitter", "bool", 3, 3, "(emitterFile$) - Save a Particle Emitter.", true},
      {"k2dParticleEmitter", "loadEmitter", "bool", 3, 3, "(emitterFile$) - Loads a Particle Emitter.", true},
      {"k2dParticleEffect", "addEmitter", "int", 2, 3, "(emitter) - Adds an Emitter to the Effect creating a new one if necessary.", true},
      {"k2dParticleEffect", "removeEmitter", "void", 3, 4, "(emitterObject, deleteEmitter) - Removes an Emitter from the Effect.", true},
      {"k2dParticleEffect", "clearEmitters", "void", 2, 2, "Clear all Emitters from the Effect.", true},
      {"k2dParticleEffect", "getEmitterCount", "int", 2, 2, "Gets Emitter Count for Effect.", true},
      {"k2dParticleEffect", "findEmitterObject", "int", 3, 3, "(emitterName$) - Finds Emitter Object by name from Effect.", true},
      {"k2dParticleEffect", "getEmitterObject", "int", 3, 3, "(emitterIndex) - Gets Emitter Object from Effect.", true},
      {"k2dParticleEffect", "moveEmitter", "void", 4, 4, "(fromEmitterIndex, toEmitterIndex) - Moves the Emitter Object.", true},
      {"k2dParticleEffect", "selectGraph", "void", 3, 3, "(graphName) - Select Graph Name.", true},
      {"k2dParticleEffect", "addDataKey", "int", 4, 4, "(time, value) - Add Data-Key to Graph.", true},
      {"k2dParticleEffect", "removeDataKey", "bool", 3, 3, "(keyIndex) - Remove Data-Key from Graph.", true},
      {"k2dParticleEffect", "clearDataKeys", "bool", 2, 2, "Clear Data-Key(s) from Graph.", true},
      {"k2dParticleEffect", "setDataKeyValue", "bool", 4, 4, "(keyIndex, value) - Set Data-Key Value in Graph.", true},
      {"k2dParticleEffect", "getDataKey", "string", 3, 3, "(keyIndex) - Get Data-Key Time/Value from Graph.", true},
      {"k2dParticleEffect", "getDataKeyCount", "int", 2, 2, "Get Data-Key Count from Graph.", true},
      {"k2dParticleEffect", "getMinValue", "float", 2, 2, "Get Min-Value from Graph.", true},
      {"k2dParticleEffect", "getMaxValue", "float", 2, 2, "Get Max-Value from Graph.", true},
      {"k2dParticleEffect", "getMinTime", "float", 2, 2, "Get Min-Time from Graph.", true},
      {"k2dParticleEffect", "getMaxTime", "float", 2, 2, "", false},
      {"k2dParticleEffect", "getGraphValue", "float", 3, 3, "(time) - Get Time-Value from Graph.", true},
      {"k2dParticleEffect", "setTimeRepeat", "bool", 3, 3, "(timeRepeat) - Set Time-Repeat For Graph.", true},
      {"k2dParticleEffect", "getTimeRepeat", "float", 2, 2, "Get Time-Repeat for Graph.", true},
      {"k2dParticleEffect", "setValueScale", "bool", 3, 3, "(valueScale) - Set Value-Scale For Graph.", true},
      {"k2dParticleEffect", "getValueScale", "float", 2, 2, "Get Value-Scale for Graph.", true},
      {"k2dParticleEffect", "findParticlePeak", "string", 5, 5, "(searchTime, timeStep, peakLimit) - Find Particle Peak-Time.", true},
      {"k2dParticleEffect", "moveEffectTo", "string", 4, 4, "(moveTime, timeStep) - Move Effect-Time To.", true},
      {"k2dParticleEffect", "playEffect", "bool", 2, 3, "(resetParticles?) - Plays the Particle Effect.", true},
      {"k2dParticleEffect", "stopEffect", "void", 2, 4, "([waitForParticles?, killEffect?]) - Stops the Particle Effect.", true},
      {"k2dParticleEffect", "setEffectLifeMode", "void", 3, 4, "(lifeMode, [time]) - Sets the Effect Life Mode/Time.", true},
      {"k2dParticleEffect", "getEffectLifeMode", "string", 2, 2, "Gets the Effect Life Mode.", true},
      {"k2dParticleEffect", "setEffectCollisionStatus", "void", 3, 3, "Set the effect collision status.", true},
      {"k2dParticleEffect", "getEffectCollisionStatus", "bool", 2, 2, "Get the effect collision status.", true},
      {"k2dParticleEffect", "loadEffect", "bool", 3, 3, "(effectFile$) - Loads a Particle Effect.", true},
      {"k2dParticleEffect", "saveEffect", "bool", 3, 3, "(effectFile$) - Saves a Particle Effect.", true},
   };

   // Shared set-up for the particle tests. Scripts here save and load effects by relative paths
   // such as fx/level.eff, which is why a directory and a resource manager come with the scene
   // fixture.
   struct ParticleScript : SceneFixture
   {
      // Declared before the resource manager, so it is constructed first and destroyed last; the
      // directory outlives the manager that may still refer to files in it.
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;

      void SetUp() override
      {
         // The base set-up runs first and the reseed last, so random numbers drawn by the base
         // cannot shift the sequence a test sees. Each test starts from the same seed whatever
         // order the tests run in.
         SceneFixture::SetUp();
         K2D::randomGenerator().reseed(99);
      }

      // Gives null both when the name is unknown and when it belongs to an object of another
      // class, so callers check the result before using it. The pointer is not owned and dangles
      // once a script deletes the object.
      k2dParticleEffect* find(const char* name) { return dynamic_cast<k2dParticleEffect*>(Sim::lookupObject(name)); }
   };
}

// Compares the table with the console's registrations in both directions: each row must have a
// registration, and each registration of the two classes must have a row. The fixed total at the
// end closes the remaining gap.
TEST_F(ParticleScript, K2DParticleMethodsAreRegisteredAsListed)
{
   // Serves twice: a failed insert exposes a duplicated row in the table, and the filled set is
   // what the reverse pass looks registrations up in.
   std::set<std::string> seen;
   for (const k2dtest::MethodRow& row : kParticleMethodRows)
   {
      // The class name is part of the key because both classes register methods with the same
      // names, selectGraph and addDataKey among them.
      const std::string key = std::string(row.className) + "::" + row.name;
      EXPECT_TRUE(seen.insert(key).second) << key;
      const ConsoleRegistration* r = k2dtest::findRegistration(row.className, row.name);
      // This stops the test instead of only recording a failure, since the checks below
      // dereference the registration.
      ASSERT_NE(r, nullptr) << key;
      EXPECT_STREQ(k2dtest::kindOf(r), row.returns) << key;
      EXPECT_EQ(r->minArgs, row.minArgs) << key;
      EXPECT_EQ(r->maxArgs, row.maxArgs) << key;
      // Where the last field is false the row's text is not compared; the registration must merely
      // have some usage text of its own.
      if (row.known)
      {
         EXPECT_STREQ(r->usage, row.usage) << key;
      }
      else
      {
         EXPECT_STRNE(r->usage, "") << key;
      }
   }
   // The reverse pass walks the whole registration list. Group markers are skipped, and className
   // is tested for null before strcmp, which must not be given a null pointer.
   for (ConsoleRegistration* r = ConsoleRegistration::first(); r; r = r->next())
      if (!r->groupMarker && r->className &&
          (std::strcmp(r->className, "k2dParticleEmitter") == 0 || std::strcmp(r->className, "k2dParticleEffect") == 0))
      {
         EXPECT_TRUE(seen.count(std::string(r->className) + "::" + r->name)) << r->className << "::" << r->name;
      }
   // Emitter rows plus effect rows. Removing a method together with its row would satisfy both
   // passes above, and only this total would notice.
   EXPECT_EQ(seen.size(), 67u + 33u);

   // The console refuses a call with one argument too many.
   Con::evalString("new k2dSceneGraph(PSCountGraph); new k2dParticleEffect(PSCountFx) { scenegraph = PSCountGraph; };");
   // Capturing starts after the objects are made, so the output examined comes from the refused
   // call alone.
   contest::CapturedOutput out;
   // The call carries three arguments as the console counts them, the name, the object and the 1,
   // against a maximum of 2. The refusal prints the usage text from the registration as a second
   // line.
   contest::eval("PSCountFx.getEmitterCount(1);");
   EXPECT_TRUE(out.saw("<input> (0): k2dParticleEffect::getEmitterCount - wrong number of arguments."));
   EXPECT_TRUE(out.saw("<input> (0): usage: Gets Emitter Count for Effect."));
}

// Drives one emitter through its script methods in sequence. Later steps build on the state left
// by earlier ones, so a call moved or inserted can change the values expected further down.
TEST_F(ParticleScript, K2DEmitterMethodsThroughScript)
{
   Con::evalString("new k2dSceneGraph(PSEmitterGraph);"
                   "new k2dParticleEffect(PSEmitterFx) { scenegraph = PSEmitterGraph; };"
                   "$pse = PSEmitterFx.addEmitter();");
   // Prefix for the script calls below; the global variable holds what addEmitter returned, so the
   // emitter needs no name of its own.
   const std::string e = "$pse.";
   // The parent is returned as an object id, hence the comparison with getId() and not with the
   // effect's name.
   EXPECT_EQ(contest::eval("return " + e + "getParentEffect() == PSEmitterFx.getId();"), "1");

   // Graph editing on the selected graph.
   contest::eval(e + "selectGraph(\"particlelife_base\");");
   // A fresh graph already has one key, here at time 0 with value 2. The text holds the time first
   // and the value second, each with six decimals.
   EXPECT_EQ(contest::eval("return " + e + "getDataKey(0);"), "0.000000 2.000000");
   // The result is the index of the new key, not a success flag: the default key holds index 0, so
   // this one gets 1.
   EXPECT_EQ(contest::eval("return " + e + "addDataKey(10, 4);"), "1");
   EXPECT_EQ(contest::eval("return " + e + "getDataKeyCount();"), "2");
   // Values between keys are interpolated linearly. Time 5 lies halfway between the keys (0, 2)
   // and (10, 4), which gives 3.
   EXPECT_EQ(contest::eval("return " + e + "getGraphValue(5);"), "3");
   // Here the 1 is a success flag. Key 1 keeps its time of 10 and only its value changes, from 4
   // to 8.
   EXPECT_EQ(contest::eval("return " + e + "setDataKeyValue(1, 8);"), "1");
   // These are the limits of the graph, not the extent of its keys: the last key is at time 10 and
   // the largest value is 8, yet both maxima read 1000.
   EXPECT_EQ(contest::eval("return " + e + "getMaxTime() SPC " + e + "getMinTime() SPC " + e + "getMaxValue();"),
             "1000 0 1000");
   EXPECT_EQ(contest::eval("return " + e + "removeDataKey(1);"), "1");
   EXPECT_EQ(contest::eval("return " + e + "getTimeRepeat();"), "0");
   // SPC joins two results with a space and the setter runs before the getter, so one line shows
   // both the success flag and the stored value.
   EXPECT_EQ(contest::eval("return " + e + "setTimeRepeat(2) SPC " + e + "getTimeRepeat();"), "1 2");
   EXPECT_EQ(contest::eval("return " + e + "setValueScale(3) SPC " + e + "getValueScale();"), "1 3");
   // Clearing does not leave the graph empty: one key remains, so a cleared graph still has a
   // value to give.
   EXPECT_EQ(contest::eval("return " + e + "clearDataKeys() SPC " + e + "getDataKeyCount();"), "1 1");

   // Settings with their names and forms.
   struct NameCase
   {
      // Method names are kept without the object prefix and pasted into script text by the loop,
      // so one row describes a full set-and-read round trip.
      const char* set;
      const char* value;
      const char* get;
      // The getter's answer is in upper case whatever case was given. A name that is not
      // recognised gives the default, FIXED for the orientation and POINT for the emitter type.
      const char* expected;
   } names[] = {
      {"setParticleOrientationMode", "random", "getParticleOrientation", "RANDOM"},
      {"setParticleOrientationMode", "aligned", "getParticleOrientationMode", "ALIGNED"},
      {"setParticleOrientationMode", "sideways", "getParticleOrientation", "FIXED"},
      {"setEmitterType", "linex", "getEmitterType", "LINEX"},
      {"setEmitterType", "Area", "getEmitterType", "AREA"},
      {"setEmitterType", "circle", "getEmitterType", "POINT"},
   };
   // The rows run in order on the same emitter, which matters for the unknown names: sideways
   // follows ALIGNED and circle follows AREA, so reading FIXED and POINT shows a real fallback and
   // not a value left unchanged.
   for (const NameCase& c : names)
   {
      contest::eval(e + c.set + "(\"" + c.value + "\");");
      EXPECT_EQ(contest::eval("return " + e + c.get + "();"), c.expected) << c.value;
   }
   // The pair may come as one string holding two numbers or, as in the next call, as two separate
   // arguments. Both forms read back in the same format.
   contest::eval(e + "setPivotPoint(\"0.25 0.75\");");
   EXPECT_EQ(contest::eval("return " + e + "getPivotPoint();"), "0.250000 0.750000");
   contest::eval(e + "setPivotPoint(0.5, 0.125);");
   EXPECT_EQ(contest::eval("return " + e + "getPivotPoint();"), "0.500000 0.125000");
   {
      contest::CapturedOutput out;
      // Two malformed calls: a single number lacks its second half, and a full pair followed by
      // another argument has three values. Both pass the console's count check of 3 to 4, so the
      // method itself has to refuse them.
      contest::eval(e + "setPivotPoint(0.9);");
      contest::eval(e + "setPivotPoint(\"0.1 0.2\", 0.3);");
      // Neither refused call may store a part of its input, so the pivot from the last good call
      // is still there.
      EXPECT_EQ(contest::eval("return " + e + "getPivotPoint();"), "0.500000 0.125000");
      // Exactly one line for each refused call, so the getter in between must print nothing.
      EXPECT_EQ(out.texts().size(), 2u);
      EXPECT_TRUE(out.saw("k2dParticleEmitter::setPivotPoint() - Invalid number of parameters!"));
   }
   contest::eval(e + "setAlignKeepAligned(true);");
   // This getter is registered with a float result, but a set flag still prints as a plain 1.
   EXPECT_EQ(contest::eval("return " + e + "getAlignKeepAligned();"), "1");
   // Five different values, so that a setter or getter working on the wrong angle would show up in
   // the combined line below.
   contest::eval(e + "setFixedForceAngle(90); " + e + "setRandomArc(45); " + e + "setFixedAngleOffset(12);" + e +
                 "setAlignAngleOffset(7); " + e + "setRandomAngleOffset(3);");
   EXPECT_EQ(contest::eval("return " + e + "getFixedForceAngle() SPC " + e + "getRandomArc() SPC " + e +
                           "getFixedAngleOffset() SPC " + e + "getAlignAngleOffset() SPC " + e +
                           "getRandomAngleOffset();"),
             "90 45 12 7 3");
   // Only the common part of each name; the loop puts set and get in front of it. A flag fits here
   // only if its two methods share the rest of the name.
   const char* const flags[] = {"FixedAspect",       "UseEffectEmission",       "LinkEmissionRotation",
                                "IntenseParticles",  "SingleParticle",          "AttachPositionToEmitter",
                                "AttachRotationToEmitter", "FirstInFrontOrder", "Visible"};
   for (const char* flag : flags)
   {
      // Each flag is switched on and then off, so neither a setter that does nothing nor one that
      // ignores its argument could pass, whatever the default is. The word TRUE in capitals and a
      // plain 0 are both accepted forms.
      contest::eval(e + "set" + flag + "(TRUE);");
      EXPECT_EQ(contest::eval("return " + e + "get" + flag + "();"), "1") << flag;
      contest::eval(e + "set" + flag + "(0);");
      EXPECT_EQ(contest::eval("return " + e + "get" + flag + "();"), "0") << flag;
   }
   // The loop ended with Visible set to 0; this puts the emitter back to visible.
   contest::eval(e + "setVisible(1);");
   contest::eval(e + "setEmitterName(\"embers\");");
   EXPECT_EQ(contest::eval("return " + e + "getEmitterName();"), "embers");
   contest::eval(e + "setEmitterCollisionStatus(false);");
   // The emitter's getter is registered under the name getEffectCollisionStatus although its
   // setter says Emitter, so this pair does not fit the flag loop above.
   EXPECT_EQ(contest::eval("return " + e + "getEffectCollisionStatus();"), "0");

   // Blending: a bad destination name warns once and falls back.
   {
      contest::CapturedOutput out;
      // The factors are checked separately: ONE is known and kept, while xyz is replaced by
      // ONE_MINUS_SRC_ALPHA. The call as a whole still takes effect, as the status of 1 below
      // shows.
      contest::eval(e + "setBlending(true, ONE, xyz);");
      EXPECT_EQ(out.texts().size(), 1u);
      EXPECT_TRUE(out.saw("k2dParticleEmitter::setBlending() - Invalid dstBlendFactor 'xyz', defaulting to "
                          "ONE_MINUS_SRC_ALPHA!"));
      EXPECT_EQ(contest::eval("return " + e + "getBlending();"), "1 ONE ONE_MINUS_SRC_ALPHA");
      // Drops the first warning so that the next count covers only the second call.
      out.clear();
      // Both names are unknown, giving one warning each and both defaults, SRC_ALPHA and
      // ONE_MINUS_SRC_ALPHA. The status of 0 is stored all the same.
      contest::eval(e + "setBlending(0, nope, never);");
      EXPECT_EQ(out.texts().size(), 2u);
      EXPECT_EQ(contest::eval("return " + e + "getBlending();"), "0 SRC_ALPHA ONE_MINUS_SRC_ALPHA");
      // The destination may be left out and then reads ONE_MINUS_SRC_ALPHA. Factor names are
      // matched without regard to case and read back in capitals.
      contest::eval(e + "setBlending(1, dst_color);");
      EXPECT_EQ(contest::eval("return " + e + "getBlending();"), "1 DST_COLOR ONE_MINUS_SRC_ALPHA");
   }

   // No image map named: refused; the name and frame stay readable.
   {
      contest::CapturedOutput out;
      EXPECT_EQ(contest::eval("return " + e + "setImageMap(PSNoSuchMap, 2);"), "0");
      // Like the image map, an unknown animation is refused with 0, and the emitter does not
      // switch over to using an animation.
      EXPECT_EQ(contest::eval("return " + e + "setAnimationName(PSNoSuchAnimation);"), "0");
      // The bars make an empty name visible: nothing between them means that no animation name was
      // stored.
      EXPECT_EQ(contest::eval("return " + e + "getUsingAnimation() @ \"|\" @ " + e + "getAnimationName() @ \"|\";"),
                "0||");
      // The text is the name, a space and the frame. With no image map the name is empty, so the
      // space comes first, and the frame is 0 because the refused call's frame 2 was not kept.
      EXPECT_EQ(contest::eval("return " + e + "getImageMapNameFrame();"), " 0");
   }

   // Without a selected graph every graph method warns and stays neutral.
   Con::evalString("$pse2 = PSEmitterFx.addEmitter();");
   // A second emitter is needed because the first still has a graph selected. The selection
   // belongs to the emitter, so this one starts without any.
   const std::string f = "$pse2.";
   struct Neutral
   {
      const char* call;
      // What a script gets when nothing is selected. addDataKey answers -1, since 0 would be a
      // valid key index; the others answer 0, which reads as false or as a neutral number.
      const char* result;
      const char* warning;
   } neutral[] = {
      {"addDataKey(1, 1)", "-1", "addDataKey"},   {"removeDataKey(1)", "0", "removeDataKey"},
      {"clearDataKeys()", "0", "clearDataKeys"},  {"setDataKeyValue(0, 1)", "0", "setDataKeyValue"},
      {"getDataKeyCount()", "0", "getDataKeyCount"}, {"getMinValue()", "0", "getMinValue"},
      {"getMaxValue()", "0", "getMaxValue"},      {"getMinTime()", "0", "getMinTime"},
      {"getMaxTime()", "0", "getMaxTime"},        {"getGraphValue(1)", "0", "getGraphValue"},
      {"setTimeRepeat(1)", "0", "setTimeRepeat"}, {"getTimeRepeat()", "0", "getTimeRepeat"},
      {"setValueScale(1)", "0", "setValueScale"}, {"getValueScale()", "0", "getValueScale"},
   };
   for (const Neutral& n : neutral)
   {
      // A new capture for each call, so a warning from an earlier row cannot satisfy the check of
      // a later one.
      contest::CapturedOutput out;
      EXPECT_EQ(contest::eval("return " + f + n.call + ";"), n.result) << n.call;
      EXPECT_TRUE(out.saw(std::string("k2dParticleEmitter::") + n.warning + "() - No Graph Selected!")) << n.call;
   }
   contest::CapturedOutput out;
   // getDataKey is missing from the table above because it behaves differently: it fetches the
   // value and the time by two calls, and each warns under its own name. The result is still a
   // well-formed pair of zeros.
   EXPECT_EQ(contest::eval("return " + f + "getDataKey(0);"), "0.000000 0.000000");
   EXPECT_EQ(out.texts().size(), 2u);
   EXPECT_TRUE(out.saw("k2dParticleEmitter::getDataKeyValue() - No Graph Selected!"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::getDataKeyTime() - No Graph Selected!"));
}

// An emitter a script deletes leaves its effect's list at once for every
// method that counts or places emitters by index; the scene's own clear
// leaves it empty too.
TEST_F(ParticleScript, ADeletedEmitterIsNoLongerCounted)
{
   // The two names let the test tell which emitter survived, independently of its index.
   Con::evalString("new k2dSceneGraph(PSGoneGraph);"
                   "new k2dParticleEffect(PSGoneFx) { scenegraph = PSGoneGraph; };"
                   "$psFirst = PSGoneFx.addEmitter(); $psFirst.setEmitterName(\"first\");"
                   "$psSecond = PSGoneFx.addEmitter(); $psSecond.setEmitterName(\"second\");");
   EXPECT_EQ(contest::eval("return PSGoneFx.getEmitterCount();"), "2");
   // The emitter is deleted directly, without removeEmitter, so the effect has to notice the loss
   // without being called.
   contest::eval("$psFirst.delete();");
   EXPECT_EQ(contest::eval("return PSGoneFx.getEmitterCount();"), "1");
   EXPECT_EQ(contest::eval("return PSGoneFx.findEmitterObject(\"second\");"), contest::eval("return $psSecond;"));
   // The list closes up with no hole: the second emitter, formerly at index 1, is now at index 0.
   EXPECT_EQ(contest::eval("return PSGoneFx.getEmitterObject(0);"), contest::eval("return $psSecond;"));
   contest::CapturedOutput out;
   // Index 1 was valid before the deletion. With one emitter left only index 0 is, so the source
   // index is refused by name and number.
   contest::eval("PSGoneFx.moveEmitter(1, 0);");
   EXPECT_TRUE(out.saw("k2dParticleEffect::moveEmitter() - Invalid From-Emitter-Index (1)"));

   // A cleared scene holds nothing, its global tile map included, until a
   // script asks for the map again.
   EXPECT_NE(contest::eval("return PSGoneGraph.getSceneObjectCount();"), "0");
   // Deletes the scene's contents, PSGoneFx and its remaining emitter included, so nothing below
   // may use them.
   contest::eval("PSGoneGraph.clearScene(true);");
   EXPECT_EQ(contest::eval("return PSGoneGraph.getSceneObjectCount();"), "0");
   // The request itself creates the map. That is why the count is read as 0 before this call and
   // as 1 after it; swapping the lines would break the test.
   EXPECT_NE(contest::eval("return PSGoneGraph.getGlobalTileMap();"), "0");
   EXPECT_EQ(contest::eval("return PSGoneGraph.getSceneObjectCount();"), "1");
}

// Covers the effect's own methods: its list of emitters, its graphs, its life mode through both
// method and fields, and finally play and stop. The steps share one effect and depend on their
// order.
TEST_F(ParticleScript, K2DEffectMethodsAndLifeModes)
{
   Con::evalString("new k2dSceneGraph(PSFxGraph);"
                   "new k2dParticleEffect(PSFx) { scenegraph = PSFxGraph; };");
   // The pointer is kept because whether the effect is playing is asked in C++ further down.
   k2dParticleEffect* fx = find("PSFx");
   ASSERT_NE(fx, nullptr);
   // A name that names nothing makes a new emitter, as does no argument.
   const std::string a = contest::eval("return PSFx.addEmitter(PSNothingCalledThis);");
   const std::string b = contest::eval("return PSFx.addEmitter();");
   EXPECT_NE(a, "0");
   EXPECT_NE(a, b);
   EXPECT_EQ(contest::eval("return PSFx.getEmitterCount();"), "2");
   // Emitters are indexed in the order they were added, so the first is at 0 and the second at 1.
   EXPECT_EQ(contest::eval("return PSFx.getEmitterObject(1);"), b);
   contest::eval(b + ".setEmitterName(second);");
   EXPECT_EQ(contest::eval("return PSFx.findEmitterObject(second);"), b);
   // A failed search returns -1 and not 0, so a script must not test the result as a plain true or
   // false.
   EXPECT_EQ(contest::eval("return PSFx.findEmitterObject(third);"), "-1");
   // Arguments are the old index and the new one. The second emitter goes to the front, which
   // pushes the first to index 1.
   contest::eval("PSFx.moveEmitter(1, 0);");
   EXPECT_EQ(contest::eval("return PSFx.getEmitterObject(0);"), b);
   // An emitter of another effect is refused; a loose one is taken.
   Con::evalString("new k2dParticleEmitter(PSLooseEmitter);");
   EXPECT_NE(contest::eval("return PSFx.addEmitter(PSLooseEmitter);"), "0");
   // With false as the second argument the emitter only leaves the effect; the object lives on and
   // can still be found by its name.
   contest::eval("PSFx.removeEmitter(PSLooseEmitter.getId(), false);");
   EXPECT_NE(Sim::lookupObject("PSLooseEmitter"), nullptr);
   // Without the second argument the emitter is deleted as well, so its id no longer finds an
   // object. Of the three emitters the effect has held, one remains.
   contest::eval("PSFx.removeEmitter(" + a + ");");
   EXPECT_EQ(Sim::findObject(a.c_str()), nullptr);
   EXPECT_EQ(contest::eval("return PSFx.getEmitterCount();"), "1");

   // Effect graphs.
   contest::eval("PSFx.selectGraph(speed_scale);");
   EXPECT_EQ(contest::eval("return PSFx.addDataKey(2, 5);"), "1");
   EXPECT_EQ(contest::eval("return PSFx.getDataKey(1);"), "2.000000 5.000000");
   // The graph starts with a key of value 1 at time 0. Time 1 is halfway to the new key (2, 5),
   // and the mean of 1 and 5 is 3.
   EXPECT_EQ(contest::eval("return PSFx.getGraphValue(1);"), "3");
   EXPECT_EQ(contest::eval("return PSFx.getMaxTime() SPC PSFx.getMinValue() SPC PSFx.getMaxValue();"), "1000 0 100");
   {
      // PSFx has a graph selected by now, so the calls without a selection need a new effect.
      Con::evalString("new k2dParticleEffect(PSBareFx) { scenegraph = PSFxGraph; };");
      contest::CapturedOutput out;
      EXPECT_EQ(contest::eval("return PSBareFx.getDataKey(0);"), "0.000000 0.000000");
      // This count must come before the calls below, which add warnings of their own to the same
      // capture.
      EXPECT_EQ(out.texts().size(), 2u);
      EXPECT_TRUE(out.saw("k2dParticleEffect::getDataKeyValue() - No Graph Selected!"));
      EXPECT_TRUE(out.saw("k2dParticleEffect::getDataKeyTime() - No Graph Selected!"));
      EXPECT_EQ(contest::eval("return PSBareFx.setDataKeyValue(0, 1);"), "0");
      EXPECT_TRUE(out.saw("k2dParticleEffect::setDataKey() - No Graph Selected!"));
      EXPECT_EQ(contest::eval("return PSBareFx.addDataKey(0, 1);"), "-1");
      EXPECT_TRUE(out.saw("k2dParticleEffect::addDataKey() - No Graph Selected!"));
   }

   // Life modes.
   struct Mode
   {
      // The rows run in order on one effect, and a refused call must leave the mode and time of
      // the row before it. Reordering them changes the expected texts.
      const char* call;
      const char* expected;
      // Null means that the call must print nothing at all, which the loop checks as strictly as
      // it does a warning.
      const char* warning;
   } modes[] = {
      {"setEffectLifeMode(kill, 4)", "KILL 4.000000", nullptr},
      {"setEffectLifeMode(cycle)", "KILL 4.000000",
       "k2dParticleEffect::setEffectLifeMode() - Missing 'time' parameter for selected mode!"},
      {"setEffectLifeMode(cycle, 0)", "KILL 4.000000",
       "k2dParticleEffect::setEffectLifeMode() - 'time' parameter has to be greater than zero!"},
      {"setEffectLifeMode(STOP, 0)", "STOP 0.000000", nullptr},
      {"setEffectLifeMode(Cycle, 2.5)", "CYCLE 2.500000", nullptr},
      {"setEffectLifeMode(forever, 5)", "INFINITE 0.000000", nullptr},
   };
   // Both cycle refusals leave KILL 4 in place: one lacks the time and the other gives 0. STOP
   // does accept 0. The unknown name forever becomes INFINITE without a warning, and its time of 5
   // is dropped to 0.
   for (const Mode& m : modes)
   {
      contest::CapturedOutput out;
      contest::eval(std::string("PSFx.") + m.call + ";");
      EXPECT_EQ(contest::eval("return PSFx.getEffectLifeMode();"), m.expected) << m.call;
      if (m.warning)
      {
         EXPECT_TRUE(out.saw(m.warning)) << m.call;
      }
      else
      {
         EXPECT_TRUE(out.texts().empty()) << m.call;
      }
   }
   // The fields: mode names without case (others INFINITE, time kept);
   // times above 0 only.
   contest::eval("PSFx.effectTime = 3; PSFx.effectMode = \"stop\";");
   EXPECT_EQ(contest::eval("return PSFx.effectMode SPC PSFx.effectTime;"), "STOP 3");
   // An unknown mode name is taken as INFINITE, and after the negative time the field reads 0 and
   // not the earlier 3.
   contest::eval("PSFx.effectMode = \"sometimes\"; PSFx.effectTime = -2;");
   EXPECT_EQ(contest::eval("return PSFx.effectMode SPC PSFx.effectTime;"), "INFINITE 0");
   contest::eval("PSFx.setEffectCollisionStatus(false);");
   // The method and the field useEffectCollisions show the same setting, so a change through one
   // is seen through the other.
   EXPECT_EQ(contest::eval("return PSFx.getEffectCollisionStatus() SPC PSFx.useEffectCollisions;"), "0 0");

   EXPECT_EQ(contest::eval("return PSFx.playEffect();"), "1");
   EXPECT_TRUE(fx->getIsEffectPlaying());
   // False means not waiting for live particles, so the effect counts as stopped at once, with no
   // scene step in between.
   contest::eval("PSFx.stopEffect(false);");
   EXPECT_FALSE(fx->getIsEffectPlaying());
}

// Checks the two methods that run an effect forward without stepping the scene. The numbers follow
// from an emission of ten particles a second and a life of 100, long enough that none dies within
// the two seconds simulated at most.
TEST_F(ParticleScript, K2DSimulatingAhead)
{
   Con::evalString("new k2dSceneGraph(PSSimGraph);"
                   "new k2dParticleEffect(PSSim) { scenegraph = PSSimGraph; };"
                   "$pss = PSSim.addEmitter();"
                   "$pss.selectGraph(quantity_base); $pss.setDataKeyValue(0, 10);"
                   "$pss.selectGraph(particlelife_base); $pss.setDataKeyValue(0, 100);");
   k2dParticleEffect* fx = find("PSSim");
   ASSERT_NE(fx, nullptr);
   // Taken once and used for the whole test; it stays valid because no later line removes or
   // deletes this emitter.
   k2dParticleEmitter* emitter = fx->getEmitter(0);

   // Three steps of 0.3 and one of about 0.1: ten a second, born in each
   // step and aged by the steps after it (the last step's tenth of a second
   // falls a hair short of one particle).
   EXPECT_EQ(contest::eval("return PSSim.moveEffectTo(1, 0.3);"), "true 9 0.900000");
   EXPECT_TRUE(fx->getIsEffectPlaying());
   // The simulation ages the particles but not the effect: its own age is still 0, so its life
   // starts from here.
   EXPECT_EQ(fx->getEffectAge(), 0.0f);
   std::vector<F32> ages;
   // Walks from the oldest particle towards the newest. The list ends at the marker returned by
   // liveEnd(), which is not a particle and must not be read as one.
   for (k2dParticleNode* p = emitter->oldestParticle(); p && p != emitter->liveEnd(); p = p->previous)
      ages.push_back(p->age);
   // Three particles come from each full step. Those of the first were aged by 0.3, 0.3 and 0.1,
   // which makes 0.7; those of the second by 0.3 and 0.1; those of the third by 0.1 only.
   const std::vector<F32> expected = {0.7f, 0.7f, 0.7f, 0.4f, 0.4f, 0.4f, 0.1f, 0.1f, 0.1f};
   // The sizes must match before the loop below indexes both vectors with one counter.
   ASSERT_EQ(ages.size(), expected.size());
   // The ages are sums of float steps, so they are compared within a small tolerance and not for
   // equality.
   for (size_t i = 0; i < ages.size(); i++)
      EXPECT_NEAR(ages[i], expected[i], 1e-4) << i;

   // The first step with any particle is over a limit of 0.
   EXPECT_EQ(contest::eval("return PSSim.findParticlePeak(10, 0.1, 0);"), "true 0 0.000000");
   // Unlike moveEffectTo, which leaves the effect playing, a peak search stops it when done.
   EXPECT_FALSE(fx->getIsEffectPlaying());
   // Steps of 0.5 add five particles each: 5, then 10 at time 1, then 15 at time 1.5. Fifteen is
   // over the limit of 12, so the state before it is reported.
   EXPECT_EQ(contest::eval("return PSSim.findParticlePeak(2, 0.5, 12);"), "true 10 1.000000");
   // The limit is never reached, so the search runs its full two seconds and reports the final
   // count, ten a second for two seconds.
   EXPECT_EQ(contest::eval("return PSSim.findParticlePeak(2, 0.5, 1000);"), "true 20 2.000000");

   struct Refusal
   {
      // Covers a step longer than the whole time, a step that is too small, negative times, and a
      // pair that would need a billion steps (100000 divided by 0.0001), which is refused as an
      // invalid step.
      const char* call;
      const char* warning;
   } refusals[] = {
      {"moveEffectTo(1, 2)", "k2dParticleEffect::MoveEffectTo() - Time-Step is invalid!"},
      {"moveEffectTo(1, 0.00001)", "k2dParticleEffect::MoveEffectTo() - Time-Step is invalid!"},
      {"moveEffectTo(-1, 0.1)", "k2dParticleEffect::MoveEffectTo() - Move-Time is invalid!"},
      {"findParticlePeak(-1, 0.1, 5)", "k2dParticleEffect::findParticlePeak() - Search-Time is invalid!"},
      {"findParticlePeak(1, 3, 5)", "k2dParticleEffect::findParticlePeak() - Time-Step is invalid!"},
      {"moveEffectTo(100000, 0.0001)", "k2dParticleEffect::MoveEffectTo() - Time-Step is invalid!"},
   };
   for (const Refusal& r : refusals)
   {
      contest::CapturedOutput out;
      // A refusal returns the single word false, with no count or time after it, so a script
      // should look at the first word before reading the others.
      EXPECT_EQ(contest::eval(std::string("return PSSim.") + r.call + ";"), "false") << r.call;
      EXPECT_TRUE(out.saw(r.warning)) << r.call;
   }
   // Each of these lacks exactly one thing: the first is in a scene but has no emitter, the second
   // has an emitter but no scene. That way each warning has only one possible cause.
   Con::evalString("new k2dParticleEffect(PSSimEmpty) { scenegraph = PSSimGraph; };"
                   "new k2dParticleEffect(PSSimLoose); PSSimLoose.addEmitter();");
   contest::CapturedOutput out;
   EXPECT_EQ(contest::eval("return PSSimEmpty.moveEffectTo(1, 0.1);"), "false");
   EXPECT_TRUE(out.saw("k2dParticleEffect::MoveEffectTo() - Cannot Play; no emitters!"));
   EXPECT_EQ(contest::eval("return PSSimLoose.findParticlePeak(1, 0.1, 3);"), "false");
   EXPECT_TRUE(out.saw("k2dParticleEffect::findParticlePeak() - Cannot Play; not in a scene!"));
}

// Follows effectFile through its cases: a good file, a missing file, no scene to load into, and a
// default scene that steps in.
TEST_F(ParticleScript, K2DEffectFileFieldInALevelScript)
{
   Con::evalString("new k2dSceneGraph(PSLevelGraph);"
                   "new k2dParticleEffect(PSLevelSource) { scenegraph = PSLevelGraph; };"
                   "$psl = PSLevelSource.addEmitter(); $psl.setEmitterName(flame);"
                   "PSLevelSource.setEffectLifeMode(cycle, 2);");
   // Everything below loads this file, so the test ends here if the save fails.
   ASSERT_EQ(contest::eval("return PSLevelSource.saveEffect(\"fx/level.eff\");"), "1");

   // Set in the object's block, after its scene: the file is loaded.
   Con::evalString("new k2dParticleEffect(PSLevelUser) { scenegraph = PSLevelGraph; effectFile = \"fx/level.eff\"; };");
   k2dParticleEffect* user = find("PSLevelUser");
   ASSERT_NE(user, nullptr);
   EXPECT_EQ(contest::eval("return PSLevelUser.effectFile;"), "fx/level.eff");
   // The block that made this effect set no life mode, so CYCLE 2 can only have come from the
   // file.
   EXPECT_EQ(contest::eval("return PSLevelUser.getEffectLifeMode();"), "CYCLE 2.000000");
   // Compared with 0 because a failed search returns -1; any real id is positive.
   EXPECT_EQ(contest::eval("return PSLevelUser.findEmitterObject(flame) > 0;"), "1");

   // A file that fails keeps the field's old value.
   {
      contest::CapturedOutput out;
      contest::eval("PSLevelUser.effectFile = \"fx/absent.eff\";");
      // Reading the field gives the last file that was loaded, not the last one asked for.
      EXPECT_EQ(contest::eval("return PSLevelUser.effectFile;"), "fx/level.eff");
      EXPECT_TRUE(out.saw("k2dParticleEffect::loadEffect() - Could not Open File 'fx/absent.eff' for Effect Load."));
   }

   // With no scene and no default scene the name is only kept.
   k2dSceneGraph* previous = K2D::defaultSceneGraph();
   K2D::setDefaultSceneGraph(nullptr);
   Con::evalString("new k2dParticleEffect(PSLevelLoose) { effectFile = \"fx/level.eff\"; };");
   // The name is stored but nothing is loaded, so the effect has no emitters.
   EXPECT_EQ(contest::eval("return PSLevelLoose.effectFile SPC PSLevelLoose.getEmitterCount();"), "fx/level.eff 0");
   // With a default scene the effect joins it and loads.
   K2D::setDefaultSceneGraph(dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("PSLevelGraph")));
   Con::evalString("new k2dParticleEffect(PSLevelJoined) { effectFile = \"fx/level.eff\"; };");
   // The block names no scene. Assigning the file is what puts the effect into the default scene,
   // which makes loading possible.
   EXPECT_EQ(contest::eval("return PSLevelJoined.getSceneGraph() == PSLevelGraph.getId();"), "1");
   EXPECT_EQ(contest::eval("return PSLevelJoined.getEmitterCount();"), "1");
   K2D::setDefaultSceneGraph(previous);
}

TEST_F(ParticleScript, K2DBurstGameSavesAndReloadsItsEffect)
{
   // A small game: an effect fires bursts on a timer of scene steps; each
   // burst's stop callback counts it; the designer saves the effect, a
   // level loads it into a new effect, and a stop callback deletes its own
   // effect part-way through the run.
   Con::evalString(
      "new k2dSceneGraph(PSGameGraph);"
      "new k2dParticleEffect(PSBurst) { scenegraph = PSGameGraph; };"
      "$psb = PSBurst.addEmitter(); $psb.setEmitterName(burst);"
      "$psb.selectGraph(quantity_base); $psb.setDataKeyValue(0, 200);"
      "$psb.selectGraph(particlelife_base); $psb.setDataKeyValue(0, 0.25);"
      "PSBurst.setEffectLifeMode(stop, 0.2);"
      "$psBursts = 0;"
      "function PSBurst::onStopEffect(%this) { $psBursts++; }"
      "function PSReloaded::onStopEffect(%this) { $psReloadedStops++; if ($psReloadedStops == 3) %this.delete(); }");
   // The two script functions are bound to the effects by object name, so renaming PSBurst or
   // PSReloaded would cut them off and the counters would stay at 0.
   k2dSceneGraph* scene = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("PSGameGraph"));
   ASSERT_NE(scene, nullptr);
   k2dParticleEffect* burst = find("PSBurst");
   burst->mHasIntegrated = true;
   U32 peak = 0;
   // One burst every 50 steps of 0.016, or 0.8 seconds. A burst emits for 0.2 seconds and its
   // particles live 0.25 more, about 0.45 in all, so each is over before the next play.
   for (int frame = 0; frame < 3000; frame++)
   {
      if (frame % 50 == 0)
         contest::eval("PSBurst.playEffect();");
      scene->integrateStep(0.016f, nullptr);
      // Sampled after every step, since the count rises and falls within a burst and would be
      // missed if read only at the end.
      peak = std::max(peak, burst->getEmitter(0)->getActiveParticleCount());
   }
   // 3000 frames with a burst every 50 make 60. The last starts at frame 2950, which leaves enough
   // steps for its stop callback to be counted.
   EXPECT_EQ(contest::eval("return $psBursts;"), "60");
   // At 200 a second for 0.2 seconds a burst emits around 40 particles, and the first live longer
   // than the emission lasts, so 20 is a cautious lower bound.
   EXPECT_GT(peak, 20u);

   ASSERT_EQ(contest::eval("return PSBurst.saveEffect(\"game/burst.eff\");"), "1");
   ASSERT_TRUE(testutil::readFile("game/burst.eff").size() > 100);
   // Once renamed, the file exists only under the new name, so the reload below cannot succeed by
   // way of the path it was saved to.
   std::rename("game/burst.eff", "game/moved.eff");
   Con::evalString("$psReloadedStops = 0;"
                   "new k2dParticleEffect(PSReloaded) { scenegraph = PSGameGraph; effectFile = \"game/moved.eff\"; };");
   // Valid only until the third stop callback, which deletes this effect during a scene step. The
   // loop below therefore looks the object up by name and does not touch the pointer.
   k2dParticleEffect* reloaded = find("PSReloaded");
   ASSERT_NE(reloaded, nullptr);
   reloaded->mHasIntegrated = true;
   // The mode and the time come back from the file, as the block sets neither.
   EXPECT_EQ(contest::eval("return PSReloaded.getEffectLifeMode();"), "STOP 0.200000");
   // The lookup is repeated each frame because the effect disappears inside integrateStep. Its
   // third burst starts at frame 100 and ends before frame 150, so the limit of 1000 only guards
   // against an effect that is never deleted.
   for (int frame = 0; frame < 1000 && Sim::lookupObject("PSReloaded"); frame++)
   {
      if (frame % 50 == 0)
         contest::eval("if (isObject(PSReloaded)) PSReloaded.playEffect();");
      scene->integrateStep(0.016f, nullptr);
   }
   EXPECT_EQ(Sim::lookupObject("PSReloaded"), nullptr);
   // Exactly 3: the deletion inside the third callback must not lead to another stop call for the
   // same effect.
   EXPECT_EQ(contest::eval("return $psReloadedStops;"), "3");
   // Steps the scene on after the deletion. Nothing is compared here; the scene simply has to keep
   // running without the deleted effect, and a reference left behind to it could fail in these
   // steps.
   for (int frame = 0; frame < 100; frame++)
      scene->integrateStep(0.016f, nullptr);
}
