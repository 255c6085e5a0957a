// Triggers: enter, stay and leave from two consecutive steps' contacts, each
// object once per step, no collision response, callbacks that delete the
// objects or the trigger, the flags as fields and in the object stream.
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dTrigger.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "core/stringTable.h"

#include <cstring>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // Shared by the trigger tests. The script callbacks append to the console variable $TrigLog,
   // the helpers build named objects from script text, and step() advances the scene. A test moves
   // objects, steps, then compares log() with a string such as "enter1 leave2 ".
   struct TriggerFixture : SceneFixture
   {
      k2dDebugStats stats;
      // Looked up by name in SetUp(). step() uses it unchecked, so SetUp() has to run first.
      k2dSceneGraph* graph = nullptr;

      void SetUp() override
      {
         SceneFixture::SetUp();
         // The callbacks belong to the name Trig, so they fire for the object that trigger()
         // creates under that name. An entry is the event, the step number and a blank: entering
         // in step 0 adds "enter0 ". The log doesn't say which object it was, although %obj is
         // passed along.
         Con::evalString("new k2dSceneGraph(TrigGraph);"
                         "function TrigLog(%what, %obj) { $TrigLog = $TrigLog @ %what @ $TrigStep @ \" \"; }"
                         "function Trig::onEnter(%this, %obj) { TrigLog(enter, %obj); }"
                         "function Trig::onStay(%this, %obj) { TrigLog(stay, %obj); }"
                         "function Trig::onLeave(%this, %obj) { TrigLog(leave, %obj); }");
         graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject("TrigGraph"));
         Con::writeVariable("$TrigLog", "");
      }

      // A 20 x 20 trigger at the origin.
      k2dTrigger* trigger(const char* fields = "")
      {
         // The fields are pasted in after Size, so they must be complete assignments, each with
         // its semicolon. They can also override the two fields set before them.
         std::string text = std::string("new k2dTrigger(Trig) { scenegraph = TrigGraph; Size = \"20 20\"; ") + fields +
                            " };";
         Con::evalString(text.c_str());
         return dynamic_cast<k2dTrigger*>(Sim::lookupObject("Trig"));
      }

      // A 10 x 10 object that sends and receives collisions, away from the
      // trigger. Objects check for contacts from their second step in a
      // scene on: one step is taken here.
      k2dSceneObject* visitor(const char* name)
      {
         // Half widths of 10 and 5 mean that the two touch when their centres are less than 15
         // apart in x. At 200 the visitor is far outside; the tests move it to 3 or -3 to put it
         // inside.
         std::string text = std::string("new k2dSceneObject(") + name +
                            ") { scenegraph = TrigGraph; Size = \"10 10\"; Position = \"200 0\";"
                            " CollisionActiveSend = 1; CollisionActiveReceive = 1; };";
         Con::evalString(text.c_str());
         // The label 99 is used by no expected string, so a callback fired in this preparing step
         // would show up in the log and fail the comparison.
         step(99);
         return dynamic_cast<k2dSceneObject*>(Sim::lookupObject(name));
      }

      void step(U32 number)
      {
         // The number must be stored before the step runs, because the callbacks read $TrigStep
         // while integrateStep() is under way. It is only a label: a step lasts 1/60 second
         // whatever its number.
         Con::writeVariable("$TrigStep", std::to_string(number).c_str());
         graph->integrateStep(1.0f / 60.0f, &stats);
      }

      std::string log() const { return Con::readVariable("$TrigLog"); }
   };
}

TEST_F(TriggerFixture, K2DTriggerCallbacksFollowTheContacts)
{
   // One row is a trigger with its flags, the visitor's place in each step and the log that must
   // come out.
   struct Case
   {
      const char* what;
      const char* fields;
      const char* inside;   // per step: X inside the trigger, . outside
      const char* expected;
   };
   // With no fields given, enter and leave report and stay does not. In ".X.." the visitor is
   // inside in step 1 only, giving enter1 and then leave2 in the first step without contact. With
   // enter off, ".XX." skips step 1, but the contact still counts: stay2 and leave3 follow.
   const Case cases[] = {
      {"in for one step", "", ".X..", "enter1 leave2 "},
      {"in for three steps, stay on", "StayCallback = 1;", "XXX.", "enter0 stay1 stay2 leave3 "},
      {"enter off: stay and leave by their own flags", "EnterCallback = 0; StayCallback = 1;", ".XX.",
       "stay2 leave3 "},
      {"leave off", "LeaveCallback = 0;", "X.X.", "enter0 enter2 "},
      {"every flag off", "EnterCallback = 0; LeaveCallback = 0;", "XX.X", ""},
      {"never touched", "StayCallback = 1;", "....", ""},
   };
   for (const Case& c : cases)
   {
      Con::writeVariable("$TrigLog", "");
      // Each row builds its own trigger and visitor and deletes them at the end, so no contact is
      // carried over and the names Trig and TrigVisitor are free again.
      k2dTrigger* t = trigger(c.fields);
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->mIsTrigger);
      k2dSceneObject* v = visitor("TrigVisitor");
      // The index is both the position in the pattern and the step's label, which is why the
      // digits in the expected log match the pattern's columns. The string's terminating zero ends
      // the loop.
      for (U32 i = 0; c.inside[i]; i++)
      {
         v->setPosition(c.inside[i] == 'X' ? Point2F(3, 0) : Point2F(200, 0));
         step(i);
      }
      EXPECT_EQ(log(), c.expected) << c.what;
      Con::evalString("Trig.delete(); TrigVisitor.delete();");
   }
}

TEST_F(TriggerFixture, K2DTriggerListsEachObjectOnceAndNeverPushes)
{
   k2dTrigger* t = trigger("StayCallback = 1;");
   // The visitor finds the trigger and the trigger finds the visitor: one entry.
   k2dSceneObject* v = visitor("TrigVisitor");
   v->setPosition(Point2F(3, 0));
   step(0);
   ASSERT_EQ(t->getCurrentContacts().size(), 1u);
   // The contact list holds object ids, not pointers, so the entry is compared with getId().
   EXPECT_EQ(t->getCurrentContacts()[0], v->getId());

   // A solid mover with a rigid response crosses the trigger untouched.
   Con::evalString("TrigVisitor.delete();");
   k2dSceneObject* mover = visitor("TrigMover");
   // From -40 the mover starts clear of the trigger. At 60 units a second it travels one unit a
   // step, touching near x -15 and leaving near x 15.
   mover->setPosition(Point2F(-40, 0));
   // Both sides ask for a collision response here, so an unchanged velocity and a trigger still at
   // the origin show that the trigger takes no part in one.
   Con::evalString("TrigMover.CollisionResponseMode = BOUNCE; TrigMover.setLinearVelocity(\"60 0\");"
                   "Trig.CollisionResponseMode = RIGID;");
   for (U32 i = 1; i < 120; i++)
      step(i);
   EXPECT_EQ(mover->getPhysics().getLinearVelocity(), k2dVector(60, 0));
   // The expected place is -40 + 118 = 78. The loop takes 119 steps, which would end at 79; the
   // tolerance of 1.5 leaves room for one step more or less.
   EXPECT_NEAR(mover->getPosition().x, -40.0f + 60.0f * 118.0f / 60.0f, 1.5f);
   EXPECT_EQ(t->getPosition(), Point2F(0, 0));
   const std::string seen = log();
   // Stay entries fill the log as well, so it is searched instead of compared whole. The enter0 is
   // from the first visitor, since the mover's steps are numbered from 1.
   EXPECT_NE(seen.find("enter0"), std::string::npos) << seen;
   EXPECT_NE(seen.find("leave"), std::string::npos) << seen;   // the mover went through and out
}

TEST_F(TriggerFixture, K2DTriggerSkipsObjectsDeletedMeanwhile)
{
   // A row combines a script that runs between steps 0 and 1 with callbacks that replace the
   // default ones, to delete objects at different moments of the callback pass.
   struct Case
   {
      const char* what;
      const char* script;   // run before the second step
      const char* callbacks;
      const char* expected;
      bool triggerSurvives;
   };
   // Two visitors enter in step 0, so two enter0 entries mean that both were reported. A single
   // one means the first callback removed the other visitor or the trigger before the second
   // report. The row where either entrant deletes the other works whichever is told first.
   const Case cases[] = {
      // Only the one still there leaves.
      {"deleted between steps: no leave", "TrigA.delete(); TrigB.setPosition(\"200 0\");", "",
       "enter0 enter0 leave1 ", true},
      {"the first entrant deletes the other", "",
       "function Trig::onEnter(%this, %obj) { TrigLog(enter, %obj);"
       " if (%obj == TrigA.getId()) TrigB.delete(); else TrigA.delete(); }",
       "enter0 ", true},
      {"the callback deletes its own object", "",
       "function Trig::onEnter(%this, %obj) { TrigLog(enter, %obj); %obj.delete(); }", "enter0 enter0 ", true},
      {"the trigger deletes itself", "",
       "function Trig::onEnter(%this, %obj) { TrigLog(enter, %obj); %this.delete(); }", "enter0 ", false},
      {"leaving deletes the others", "TrigA.setPosition(\"200 0\"); TrigB.setPosition(\"200 0\");",
       "function Trig::onLeave(%this, %obj) { TrigLog(leave, %obj); TrigA.delete(); TrigB.delete(); }",
       "enter0 enter0 leave1 ", true},
   };
   for (const Case& c : cases)
   {
      // A row's callbacks overwrite these functions for good, so the plain ones are defined again
      // before each row; otherwise a deleting callback would stay in force for the next one.
      Con::evalString("function Trig::onEnter(%this, %obj) { TrigLog(enter, %obj); }"
                      "function Trig::onLeave(%this, %obj) { TrigLog(leave, %obj); }");
      Con::evalString(c.callbacks);
      Con::writeVariable("$TrigLog", "");
      trigger();
      // TrigB only is left when TrigA goes between the steps.
      k2dSceneObject* a = visitor("TrigA");
      k2dSceneObject* b = visitor("TrigB");
      a->setPosition(Point2F(3, 0));
      b->setPosition(Point2F(-3, 0));
      step(0);
      Con::evalString(c.script);
      step(1);
      // One more step than the script needs: a late or repeated callback would add an entry ending
      // in 2.
      step(2);
      std::string expected = c.expected;
      EXPECT_EQ(log(), expected) << c.what;
      EXPECT_EQ(Sim::findObject("Trig") != nullptr, c.triggerSurvives) << c.what;
      // The rows differ in what they leave alive, hence the isObject() checks. Leftovers would
      // keep the names that the next row uses.
      Con::evalString("if (isObject(Trig)) Trig.delete(); if (isObject(TrigA)) TrigA.delete();"
                      "if (isObject(TrigB)) TrigB.delete();");
   }
}

TEST_F(TriggerFixture, K2DTriggerFiresHoweverItCameIntoTheScene)
{
   // The scene walks its callbacks' pass only while it holds a trigger: it
   // must keep count through every way in and out.
   Con::evalString("new k2dSceneGraph(TrigGraphB);");
   // A row gives the order in which trigger and visitor join the scene, and a script that then
   // changes which triggers the scene holds. Trig must still report one enter and one leave
   // afterwards.
   struct Case
   {
      const char* what;
      bool visitorFirst;
      const char* script;   // run once both are in
   } cases[] = {
      {"added after the visitor", true, ""},
      {"another trigger deleted", false,
       "new k2dTrigger(TrigOther) { scenegraph = TrigGraph; Size = \"20 20\"; }; TrigOther.delete();"},
      {"another trigger moved away", false,
       "new k2dTrigger(TrigOther) { scenegraph = TrigGraph; }; TrigOther.scenegraph = TrigGraphB;"},
      {"moved in from another scene", false, "Trig.scenegraph = TrigGraphB; Trig.scenegraph = TrigGraph;"},
      {"taken out and put back", false, "Trig.removeFromScene(); Trig.scenegraph = TrigGraph;"},
   };
   for (const Case& c : cases)
   {
      Con::writeVariable("$TrigLog", "");
      k2dSceneObject* v = c.visitorFirst ? visitor("TrigVisitor") : nullptr;
      ASSERT_NE(trigger(), nullptr);
      if (!v)
         v = visitor("TrigVisitor");
      Con::evalString(c.script);
      // The script may have put the trigger into the scene anew, so it gets a step there before
      // the visitor moves in. The label 98 would give away a callback fired too early.
      step(98);
      v->setPosition(Point2F(3, 0));
      step(0);
      v->setPosition(Point2F(200, 0));
      step(1);
      EXPECT_EQ(log(), "enter0 leave1 ") << c.what;
      // TrigOther outlives its row only where it was moved to the second scene, so it is deleted
      // if present.
      Con::evalString("Trig.delete(); TrigVisitor.delete(); if (isObject(TrigOther)) TrigOther.delete();");
   }
   Con::evalString("TrigGraphB.delete();");
}

TEST_F(TriggerFixture, K2DTriggerFlagsFieldsAndStream)
{
   // The setters take no argument as true; the fields take bool text.
   k2dTrigger* t = trigger("EnterCallback = \"false\"; LeaveCallback = 0;");
   // The flags are checked in both directions: set as fields and read by the getters here, then
   // set by the setters and read as fields below.
   EXPECT_EQ(Con::evalString("return Trig.getEnterCallback() SPC Trig.getStayCallback() SPC "
                             "Trig.getLeaveCallback();"),
             std::string("0 0 0"));
   Con::evalString("Trig.setStayCallback(); Trig.setEnterCallback(true); Trig.setLeaveCallback(0);");
   EXPECT_EQ(Con::evalString("return Trig.EnterCallback SPC Trig.StayCallback SPC Trig.LeaveCallback;"),
             std::string("1 1 0"));

   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   // Saving the same object again under the same id succeeds but writes nothing, so the position
   // in the stream must not move.
   ASSERT_TRUE(t->saveStream(out, saveId, 1));
   const U32 written = out.tell();
   ASSERT_TRUE(t->saveStream(out, saveId, 1));
   EXPECT_EQ(out.tell(), written);
   // The trigger's own part ends the stream and takes 11 bytes. The edits below rely on this
   // layout: the header starts 11 bytes from the end, the version 7 bytes from the end, and the
   // last three bytes are the enter, stay and leave flags.
   const U8 tail[] = {'2', 'D', 'S', 'S', 3, 0, 0, 0, 1, 1, 0};
   ASSERT_GE(written, sizeof(tail));
   EXPECT_EQ(std::memcmp(buffer.data() + written - sizeof(tail), tail, sizeof(tail)), 0);

   k2dTrigger* copy = makeObject<k2dTrigger>(graph);
   Vector<k2dSceneObject*> references;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   EXPECT_TRUE(copy->getEnterCallback());
   EXPECT_TRUE(copy->getStayCallback());
   EXPECT_FALSE(copy->getLeaveCallback());

   // Any non-zero byte is true; short and mislabelled streams fail.
   buffer[written - 1] = 7;
   k2dTrigger* seven = makeObject<k2dTrigger>(graph);
   MemStream sevenIn(written, buffer.data(), true, false);
   ASSERT_TRUE(seven->loadStream(sevenIn, graph, references, false));
   EXPECT_TRUE(seven->getLeaveCallback());
   contest::CapturedOutput messages;
   // The three cuts end the data just before the enter, stay and leave flag in turn, so a load
   // that lacks even one flag has to fail.
   for (U32 cut = written - 3; cut < written; cut++)
   {
      MemStream cutIn(cut, buffer.data(), true, false);
      EXPECT_FALSE(makeObject<k2dTrigger>(graph)->loadStream(cutIn, graph, references, false)) << cut;
   }
   buffer[written - 11] = 'X';
   MemStream wrongIn(written, buffer.data(), true, false);
   EXPECT_FALSE(makeObject<k2dTrigger>(graph)->loadStream(wrongIn, graph, references, false));
   EXPECT_TRUE(messages.saw("k2dTrigger::loadStream() - Invalid Stream Header ID!"));
   // The header is put right again first; with it still wrong, the load would stop there and never
   // reach the version check.
   buffer[written - 11] = '2';
   buffer[written - 7] = 9;
   MemStream versionIn(written, buffer.data(), true, false);
   EXPECT_FALSE(makeObject<k2dTrigger>(graph)->loadStream(versionIn, graph, references, false));
   EXPECT_TRUE(messages.saw("k2dTrigger::loadStream() - Could not find handler for Version 9!"));
}

TEST_F(TriggerFixture, K2DTriggerDefaultsLeaveLevelScriptsShort)
{
   Con::evalString("datablock k2dSceneObjectDatablock(TrigDefaults) { Layer = 0; };"
                   "setDefaultSceneObjectDatablock(TrigDefaults);");
   trigger("StayCallback = 1;");
   Con::evalString("new k2dTrigger(TrigPlain) { scenegraph = TrigGraph; };");
   SimObject* defaults = Sim::lookupObject("TrigDefaults");
   ASSERT_NE(defaults, nullptr);
   // The datablock sets only Layer, yet it answers for the trigger's flags too, with the values a
   // new trigger has: enter and leave on, stay off.
   EXPECT_STREQ(defaults->getFieldText(gStringTable->intern("EnterCallback"), nullptr), "1");
   EXPECT_STREQ(defaults->getFieldText(gStringTable->intern("StayCallback"), nullptr), "0");
   EXPECT_STREQ(defaults->getFieldText(gStringTable->intern("LeaveCallback"), nullptr), "1");
   simtest::ScopedResourceManager resources;
   testutil::ScopedTempDir dir;
   ASSERT_TRUE(graph->save("triggers.cs"));
   const std::string text = testutil::readFile("triggers.cs");
   // Cuts out the text from "(Trig)" to the next "};", which is this trigger's block alone. The
   // closing bracket in the search keeps it from matching TrigPlain or TrigGraph.
   const std::string trig = text.substr(text.find("(Trig)"), text.find("};", text.find("(Trig)")) - text.find("(Trig)"));
   const std::string plain = text.substr(text.find("TrigPlain"));
   // Only a flag that differs from its default is saved: StayCallback was switched on and appears,
   // EnterCallback kept its default and does not.
   EXPECT_NE(trig.find("StayCallback"), std::string::npos) << trig;
   EXPECT_EQ(trig.find("EnterCallback"), std::string::npos) << trig;
   EXPECT_EQ(plain.find("Callback"), std::string::npos) << plain;
   // The default datablock is set for the whole process, not for this scene, so it is cleared
   // before the next test creates objects.
   k2dSceneObjectDatablock::setDefault(nullptr);
}
