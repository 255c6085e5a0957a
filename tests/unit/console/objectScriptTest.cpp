// The object system as scripts see it: object creation, method resolution
// through class and superClass, datablocks, save and reload, deletion order,
// schedules and loggers, driven through the script interpreter.
#include "simTestUtil.h"

#include "console/simDataBlock.h"
#include "console/simSet.h"
#include "testUtil.h"

#include <algorithm>
#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Gives the object's script form as text, so that an object can be compared with its reloaded
   // copy after the original has been freed.
   std::string emitted(SimObject* object)
   {
      simtest::StringStream out;
      object->emitScript(out, 0, 0);
      return out.text;
   }
}

// The expected lines show the search order: the object's own name, then class, then superClass,
// then the native class. ObjScrHero.who() finds its own function, and Parent:: passes on to
// ObjScrPlayer, giving "hero/player". ObjScrOther has no function under its name and answers
// "player". ObjScrArcher has only a superClass without who, so that call falls through to
// ScriptObject.
TEST_F(SimFixture, ScriptMethodsResolveThroughObjectClassAndSuperClass)
{
   std::vector<std::string> lines = contest::printedBy(
      "function ObjScrPlayer::who(%this) { return \"player\"; }\n"
      "function ScriptObject::who(%this) { return \"scriptobject\"; }\n"
      "function ObjScrHero::who(%this) { return \"hero/\" @ Parent::who(%this); }\n"
      "function ScriptObject::base(%this) { return \"base\"; }\n"
      "new ScriptObject(ObjScrHero) { class = ObjScrPlayer; };\n"
      "new ScriptObject(ObjScrOther) { class = ObjScrPlayer; };\n"
      "echo(ObjScrHero.who());\n"
      "echo(ObjScrOther.who());\n"
      "echo(ObjScrHero.base() SPC ObjScrHero.getClassName() SPC ObjScrHero.class);\n"
      "function ObjScrActor::act(%this) { return \"acting\"; }\n"
      "new ScriptObject(ObjScrArcher) { superClass = ObjScrActor; };\n"
      "echo(ObjScrArcher.act() SPC ObjScrArcher.who());\n");
   EXPECT_EQ(lines, (std::vector<std::string>{"hero/player", "player", "base ScriptObject ObjScrPlayer",
                                              "acting scriptobject"}));
}

TEST_F(SimFixture, NewObjectsTakeTheNextIdAndJoinTheirGroups)
{
   std::vector<std::string> lines = contest::printedBy(
      "$objScrG = new SimGroup(ObjScrGroup) { new ScriptObject(ObjScrChild); };\n"
      "echo($objScrG SPC ObjScrChild.getId() SPC ObjScrChild.getGroup() SPC ObjScrGroup.getGroup());\n"
      "echo(nameToID(\"/ObjScrGroup/ObjScrChild\") SPC isObject(\"ObjScrGroup/ObjScrChild\"));\n");
   // A group takes its id before the objects nested in its block: 1042 for the group, 1043 for the
   // child. The group has no group of its own and answers -1. The ids are literal, so registering
   // one more object ahead of these shifts them. The second line finds the child by path, with and
   // without the leading slash.
   EXPECT_EQ(lines, (std::vector<std::string>{"1042 1043 1042 -1", "1043 1"}));
}

// The steps build on one another: each script uses the datablocks the one before it left behind.
TEST_F(SimFixture, DatablockIdsRedeclarationAndDeletion)
{
   std::vector<std::string> lines = contest::printedBy(
      "datablock SimDataBlock(ObjScrBlockA) { value = 1; };\n"
      "datablock SimDataBlock(ObjScrBlockB) { value = 2; };\n"
      "echo(ObjScrBlockA.getId() SPC ObjScrBlockB.getId() SPC (ObjScrBlockA.getGroup() == "
      "nameToID(DataBlockGroup)));\n"
      "datablock SimDataBlock(ObjScrBlockA) { value = 5; };\n"
      "echo(ObjScrBlockA.getId() SPC ObjScrBlockA.value);\n");
   // Datablocks draw ids from a low range of their own, here 3 and 4. Declaring ObjScrBlockA again
   // keeps id 3 and changes the value from 1 to 5 in place.
   EXPECT_EQ(lines, (std::vector<std::string>{"3 4 1", "3 5"}));

   lines = contest::printedBy("datablock ScriptObject(ObjScrBlockA) { value = 9; };\n");
   // Stops the test here unless exactly one line was printed, since lines[0] is read next.
   ASSERT_EQ(lines.size(), 1u);
   EXPECT_NE(lines[0].find("Cannot re-declare data block ObjScrBlockA with a different class."),
             std::string::npos);

   lines = contest::printedBy("deleteDataBlocks();\n"
                              "echo(isObject(ObjScrBlockA) SPC DataBlockGroup.getCount());\n"
                              "datablock SimDataBlock(ObjScrBlockC) { value = 3; };\n"
                              "echo(ObjScrBlockC.getId());\n");
   // Deleting all datablocks also starts their ids over: the new block gets 3 again, not 5.
   EXPECT_EQ(lines, (std::vector<std::string>{"0 0", "3"}));
}

TEST_F(SimFixture, SavedObjectsReloadAsEqualObjects)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   // The group mixes the cases a writer can get wrong: a quote and a tab inside a value, a name
   // with spaces, and an unnamed object with an internalName.
   contest::printedBy("new SimGroup(ObjScrSaved) {\n"
                      "   note = \"quote \\\" tab \\t end\";\n"
                      "   new ScriptObject(\"ObjScr odd name\") { class = ObjScrSavedClass; count = 3; };\n"
                      "   new SimObject() { internalName = inner; };\n"
                      "};\n");
   SimObject* saved = Sim::lookupObject("ObjScrSaved");
   ASSERT_NE(saved, nullptr);
   // The text must be taken now, because the script below deletes the object and leaves this
   // pointer dangling.
   std::string before = emitted(saved);
   // The file already exists with a line of its own, to show that saving keeps what stands above
   // the write marker.
   testutil::writeFile("objects/saved.cs", "// kept above\r\n");
   contest::printedBy("ObjScrSaved.save(\"objects/saved.cs\");\n"
                      "ObjScrSaved.delete();\n");
   ASSERT_EQ(Sim::lookupObject("ObjScrSaved"), nullptr);

   std::string file = testutil::readFile("objects/saved.cs");
   // rfind with position 0 can match only at the start, so a result of 0 means the file begins
   // with this text.
   EXPECT_EQ(file.rfind("// kept above\r\n//--- OBJECT WRITE BEGIN ---\r\n", 0), 0u);
   // Runs the saved file as a script. Loading it should print nothing, so any line at all counts
   // as an error.
   std::vector<std::string> errors = contest::printedBy(file);
   EXPECT_TRUE(errors.empty());
   SimObject* reloaded = Sim::lookupObject("ObjScrSaved");
   ASSERT_NE(reloaded, nullptr);
   EXPECT_EQ(emitted(reloaded), before);
   EXPECT_NE(Sim::lookupObject("ObjScr odd name"), nullptr);
}

TEST_F(SimFixture, DeletingAGroupCallsOnRemoveInFallingIdOrder)
{
   // Bringing the third object to the front makes the member order third, first, second. Without
   // that step, walking the members backwards would give the same output as falling ids, and the
   // test could not tell the two apart.
   std::vector<std::string> lines = contest::printedBy(
      "function ObjScrRec::onRemove(%this) { echo(\"remove \" @ %this.tag); }\n"
      "new SimGroup(ObjScrOwner) {\n"
      "   new ScriptObject() { class = ObjScrRec; tag = \"first\"; };\n"
      "   new ScriptObject() { class = ObjScrRec; tag = \"second\"; };\n"
      "   new ScriptObject() { class = ObjScrRec; tag = \"third\"; };\n"
      "};\n"
      "ObjScrOwner.bringToFront(ObjScrOwner.getObject(2));\n"
      "ObjScrOwner.delete();\n");
   EXPECT_EQ(lines, (std::vector<std::string>{"remove third", "remove second", "remove first"}));
}

TEST_F(SimFixture, SchedulesFromScript)
{
   std::vector<std::string> lines = contest::printedBy(
      "function objScrTick(%what) { echo(%what @ \"@\" @ getSimTime()); }\n"
      "function ObjScrTimer::ping(%this, %what) { echo(\"ping \" @ %what); }\n"
      "new ScriptObject(ObjScrTimed) { class = ObjScrTimer; };\n"
      "schedule(100, 0, objScrTick, \"a\");\n"
      "schedule(50, 0, objScrTick, \"b\");\n"
      "schedule(100, 0, objScrTick, \"c\");\n"
      "schedule(-20, 0, objScrTick, \"now\");\n"
      "$objScrGone = ObjScrTimed.schedule(10, ping, \"never\");\n"
      "$objScrPending = isEventPending($objScrGone);\n"
      "ObjScrTimed.delete();\n"
      "echo($objScrPending SPC isEventPending($objScrGone));\n");
   {
      // The scheduled calls run inside advanceBy, after the script has ended, so their output
      // needs a capture of its own.
      contest::CapturedOutput captured;
      Sim::advanceBy(0);
      Sim::advanceBy(200);
      std::vector<std::string> ran = captured.texts();
      lines.insert(lines.end(), ran.begin(), ran.end());
   }
   // The negative delay runs at time 0. "a" and "c" share time 100 and run in the order they were
   // scheduled. Each call sees its own event's time, not the end of the 200 step. "ping never" is
   // missing because deleting the object dropped its pending event, as "1 0" shows.
   EXPECT_EQ(lines, (std::vector<std::string>{"1 0", "now@0", "b@50", "a@100", "c@100"}));
}

// A delay that is no number (NaN, an infinity, past the float range) is
// refused as a scene's schedule refuses it: no event, an error, the call
// never runs. A finite delay past the clock waits as long as it holds.
TEST_F(SimFixture, SchedulesRefuseDelaysThatAreNoNumbers)
{
   Con::evalString("function objScrNever() { echo(\"ran\"); }\n"
                   "function ObjScrTimer::never(%this) { echo(\"ran\"); }\n"
                   "new ScriptObject(ObjScrDelays) { class = ObjScrTimer; };");
   // Each row holds the call and the one error line it must print. "1e39" is a finite double but
   // lies past the float maximum of about 3.4e38.
   const char* const refused[][2] = {
      {"schedule(0/0, 0, objScrNever)", "schedule() - Invalid value (infinite or NaN)!"},
      {"schedule(\"-inf\", 0, objScrNever)", "schedule() - Invalid value (infinite or NaN)!"},
      {"schedule(\"inf\", 0, objScrNever)", "schedule() - Invalid value (infinite or NaN)!"},
      {"schedule(\"1e39\", 0, objScrNever)", "schedule() - Invalid value (infinite or NaN)!"},
      {"ObjScrDelays.schedule(\"nan\", never)", "SimObject::schedule() - Invalid value (infinite or NaN)!"},
      {"ObjScrDelays.schedule(\"1e39\", never)", "SimObject::schedule() - Invalid value (infinite or NaN)!"},
   };
   for (const auto& r : refused)
   {
      contest::CapturedOutput out;
      EXPECT_EQ(std::string(Con::evalString((std::string("return ") + r[0] + ";").c_str())), "0") << r[0];
      EXPECT_EQ(out.texts(), std::vector<std::string>{r[1]}) << r[0];
   }
   // 1e30 fits a float but not the clock, so the event is accepted and its time left reads as
   // 2147483647, the largest signed 32-bit value.
   const std::string far = Con::evalString("return schedule(1e30, 0, objScrNever);");
   EXPECT_NE(far, "0");
   EXPECT_EQ(std::string(Con::evalString(("return getEventTimeLeft(" + far + ");").c_str())), "2147483647");
   {
      contest::CapturedOutput out;
      Sim::advanceBy(10);
      EXPECT_TRUE(out.texts().empty());
   }
   // The far event would otherwise stay pending, so it is cancelled by the id kept above.
   Con::evalString(("cancel(" + far + "); ObjScrDelays.delete();").c_str());
}

TEST_F(SimFixture, LoggerFromScript)
{
   testutil::ScopedTempDir dir;
   contest::printedBy("new ConsoleLogger(ObjScrLog, \"script.log\") { level = warning; };\n"
                      "echo(\"not logged\");\n"
                      "warn(\"logged warning\");\n"
                      "error(\"logged error\");\n"
                      "ObjScrLog.delete();\n"
                      "warn(\"after\");\n"
                      "new ConsoleLogger(ObjScrNoFile);\n"
                      "echo(isObject(ObjScrNoFile));\n");
   // The warning level keeps out the echo, and the line printed after the delete is not written
   // either.
   EXPECT_EQ(testutil::readFile("script.log"), "logged warning\r\nlogged error\r\n");
   // A logger given no file name is not registered. This lookup is the check, as the script's own
   // echo is discarded.
   EXPECT_EQ(Sim::lookupObject("ObjScrNoFile"), nullptr);
}

TEST_F(SimFixture, ObjectsDeletedFromTheirOwnCallbacks)
{
   // Each script deletes an object while that object (or its group) is
   // being registered or unregistered; the deletion completes once the
   // outer step is done and nothing is touched after it is freed.
   std::vector<std::string> lines = contest::printedBy(
      "function ObjScrSelfAdd::onAdd(%this) { %this.delete(); }\n"
      "function ObjScrSelfRemove::onRemove(%this) { echo(\"removing\"); %this.delete(); }\n"
      "function ObjScrKillOwner::onRemove(%this) { ObjScrDoomedOwner.delete(); }\n"
      "function ObjScrKillSelfInGroup::onRemove(%this) { %this.delete(); }\n"
      "new ScriptObject(ObjScrNeverAdded) { class = ObjScrSelfAdd; };\n"
      "new ScriptObject(ObjScrTwice) { class = ObjScrSelfRemove; };\n"
      "ObjScrTwice.delete();\n"
      "new SimGroup(ObjScrDoomedOwner) {\n"
      "   new ScriptObject() { class = ObjScrKillOwner; };\n"
      "   new ScriptObject(ObjScrMemberGone) { class = ObjScrKillSelfInGroup; };\n"
      "};\n"
      "ObjScrDoomedOwner.delete();\n"
      "echo(isObject(ObjScrNeverAdded) SPC isObject(ObjScrTwice) SPC isObject(ObjScrDoomedOwner) "
      "SPC isObject(ObjScrMemberGone));\n");
   ASSERT_FALSE(lines.empty());
   EXPECT_EQ(lines.back(), "0 0 0 0");
   // The delete inside onRemove must not start a second removal, so the callback prints once.
   EXPECT_EQ(std::count(lines.begin(), lines.end(), "removing"), 1);

   // A scheduled method that deletes its own object.
   contest::printedBy("function ObjScrSelfTick::tick(%this) { %this.delete(); }\n"
                      "new ScriptObject(ObjScrTicker) { class = ObjScrSelfTick; };\n"
                      "ObjScrTicker.schedule(10, tick);\n"
                      "ObjScrTicker.schedule(20, tick);\n");
   // 50 passes both due times. The call at 10 deletes the object, so the event due at 20 must not
   // reach it.
   Sim::advanceBy(50);
   EXPECT_EQ(Sim::lookupObject("ObjScrTicker"), nullptr);
}
