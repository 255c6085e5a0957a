// The script methods of scene objects and scene graphs: the registration
// table, argument counts and usage texts, and the argument forms.
#include "k2dSceneMethodTable.h"
#include "k2dTestUtil.h"

#include "../console/consoleTestUtil.h"

#include "K2D/k2dTileMap.h"
#include "console/simBase.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // Calls the script methods of scene objects and scene graphs by name and checks what they
   // return, print and change. The first two tests are driven by a shared table of methods: one
   // compares it with the live registrations in both directions, the other uses its argument
   // counts to provoke refusals. The last two call chosen methods with real values and read the
   // result back through a getter or the C++ object. Console output is captured wherever a refusal
   // must be seen, and in the last two tests later steps build on the state left by earlier ones.
   std::vector<std::string> callWith(SimObject* object, const char* method, S32 argc)
   {
      std::vector<std::string> args;
      // Registered counts include two leading slots besides the script arguments, so the loop
      // starts at 2: an argc of 4 passes two arguments, and an argc of 2 passes none.
      for (S32 i = 2; i < argc; i++)
         args.push_back("1");
      // The capture starts just before the call, so the returned texts belong to this call alone.
      contest::CapturedOutput out;
      simtest::callMethod(object, method, args);
      return out.texts();
   }
}

TEST_F(SceneFixture, K2DMethodTableMatchesRegistrations)
{
   // One registration per method of the table, with its kind, counts and text.
   std::set<std::string> seen;
   for (const k2dtest::MethodRow& row : k2dtest::kSceneMethodRows)
   {
      std::string key = std::string(row.className) + "::" + row.name;
      // A second row for the same method makes the insert fail, so duplicates in the table are
      // reported here.
      EXPECT_TRUE(seen.insert(key).second) << key;
      const ConsoleRegistration* r = k2dtest::findRegistration(row.className, row.name);
      EXPECT_NE(r, nullptr) << key;
      // A missing registration skips only its own row, so one run lists every mismatch.
      if (!r)
         continue;
      EXPECT_STREQ(k2dtest::kindOf(r), row.returns) << key;
      EXPECT_EQ(r->minArgs, row.minArgs) << key;
      EXPECT_EQ(r->maxArgs, row.maxArgs) << key;
      // The usage text is compared only for rows marked as known; the other rows still have their
      // kind and counts checked.
      if (row.known)
      {
         EXPECT_STREQ(r->usage, row.usage) << key;
      }
   }
   // Nothing registered on the two classes beyond the table.
   for (ConsoleRegistration* r = ConsoleRegistration::first(); r; r = r->next())
      if (!r->groupMarker && r->className &&
          (std::strcmp(r->className, "k2dSceneObject") == 0 || std::strcmp(r->className, "k2dSceneGraph") == 0))
      {
         // This is the reverse direction: a method registered on either class but absent from the
         // table fails here. Group markers and plain functions, which have no class name, are
         // passed over.
         EXPECT_TRUE(seen.count(std::string(r->className) + "::" + r->name)) << r->className << "::" << r->name;
      }
   // The set holds distinct table keys, 260 in all. Adding or removing a method therefore means
   // changing both the table and this sum.
   EXPECT_EQ(seen.size(), 218u + 41u + 1u);

   // The script functions of the scheduler and the default datablock.
   struct Function
   {
      const char* name;
      const char* returns;
      // For plain functions the count includes one leading slot, so 2, 2 means exactly one
      // argument and 1, 1 means none.
      int minArgs, maxArgs;
   } functions[] = {{"setSceneTimeSchedulerInterval", "void", 2, 2},
                    {"getSceneTimeSchedulerInterval", "int", 1, 1},
                    {"setDefaultSceneObjectDatablock", "void", 2, 2}};
   for (const Function& f : functions)
   {
      const ConsoleRegistration* found = nullptr;
      for (ConsoleRegistration* r = ConsoleRegistration::first(); r; r = r->next())
         if (!r->groupMarker && !r->className && std::strcmp(r->name, f.name) == 0)
            found = r;
      // This has to stop the test, since the pointer is dereferenced right below.
      ASSERT_NE(found, nullptr) << f.name;
      EXPECT_STREQ(k2dtest::kindOf(found), f.returns) << f.name;
      EXPECT_EQ(found->minArgs, f.minArgs) << f.name;
      EXPECT_EQ(found->maxArgs, f.maxArgs) << f.name;
      EXPECT_STREQ(found->usage, "") << f.name;
   }
}

TEST_F(SceneFixture, K2DEveryMethodRefusesOneArgumentTooFewOrTooMany)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph);
   SimObject* plain = simtest::make<SimObject>();
   for (const k2dtest::MethodRow& row : k2dtest::kSceneMethodRows)
   {
      // A method can be called only on an object that has it, so the target follows the row's
      // class, with the scene object as the default.
      SimObject* target = object;
      if (std::strcmp(row.className, "k2dSceneGraph") == 0)
         target = graph;
      else if (std::strcmp(row.className, "SimObject") == 0)
         target = plain;
      const ConsoleRegistration* r = k2dtest::findRegistration(row.className, row.name);
      EXPECT_NE(r, nullptr) << row.name;
      if (!r)
         continue;
      const std::string wrong = std::string(row.className) + "::" + row.name + " - wrong number of arguments.";
      // The expected usage comes from the registration and not from the row, so rows whose usage
      // is not marked as known are covered as well.
      const std::string usage = std::string("usage: ") + r->usage;
      // With a minimum of 2 there is no script argument to leave out. With a minimum of 3, an argc
      // of 2 calls the method with none.
      if (row.minArgs > 2)
      {
         std::vector<std::string> texts = callWith(target, row.name, row.minArgs - 1);
         // Both texts are indexed below, so a shorter capture has to end the test first.
         ASSERT_GE(texts.size(), 2u) << row.name << " too few";
         EXPECT_EQ(texts[0], wrong) << row.name;
         EXPECT_EQ(texts[1], usage) << row.name;
      }
      // A maximum of 0 sets no upper limit, so there is no count that would be one too many.
      if (row.maxArgs > 0)
      {
         std::vector<std::string> texts = callWith(target, row.name, row.maxArgs + 1);
         ASSERT_GE(texts.size(), 2u) << row.name << " too many";
         EXPECT_EQ(texts[0], wrong) << row.name;
         EXPECT_EQ(texts[1], usage) << row.name;
      }
   }
}

TEST_F(SceneFixture, K2DPointArgumentFormsAgree)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* one = makeObject(graph);
   // Each form gets its own object. Both run the same rows in the same order, so their states stay
   // comparable even where a row builds on an earlier one, as the impulse does on the velocity set
   // before it.
   k2dSceneObject* two = makeObject(graph);
   struct Case
   {
      const char* method;
      std::vector<std::string> joined;
      std::vector<std::string> split;
      // Null for methods that only compute a point; for these, comparing the two returned strings
      // is the whole check.
      const char* getter;
   } cases[] = {
      {"setPosition", {"10 20"}, {"10", "20"}, "getPosition"},
      {"setSortPoint", {"0.5 -0.5"}, {"0.5", "-0.5"}, "getSortPoint"},
      {"setSize", {"5 8"}, {"5", "8"}, "getSize"},
      {"setLinearVelocity", {"3 4"}, {"3", "4"}, "getLinearVelocity"},
      {"setConstantForce", {"1 2", "1"}, {"1", "2", "1"}, "getConstantForce"},
      {"setImpulseForce", {"0 5"}, {"0", "5"}, "getLinearVelocity"},
      {"setCollisionPolyScale", {"0.5 0.25"}, {"0.5", "0.25"}, "getCollisionPolyScale"},
      {"setArea", {"-1 -2 3 4"}, {"-1", "-2", "3", "4"}, "getArea"},
      {"getWorldPoint", {"1 1"}, {"1", "1"}, nullptr},
      {"getLocalPoint", {"2 2"}, {"2", "2"}, nullptr},
   };
   for (const Case& c : cases)
   {
      std::string a = simtest::callMethod(one, c.method, c.joined);
      std::string b = simtest::callMethod(two, c.method, c.split);
      EXPECT_EQ(a, b) << c.method;
      if (c.getter)
      {
         EXPECT_EQ(simtest::callMethod(one, c.getter), simtest::callMethod(two, c.getter)) << c.method;
      }
   }

   // Refused forms change nothing.
   contest::CapturedOutput out;
   simtest::callMethod(one, "setPosition", {"7 8"});
   // A joined pair followed by a further number is refused, and so is a single number in the next
   // call. The position from the call before must survive both.
   simtest::callMethod(one, "setPosition", {"10 20", "30"});
   simtest::callMethod(one, "setPosition", {"10"});
   EXPECT_EQ(simtest::callMethod(one, "getPosition"), "7.000000 8.000000");
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"k2dSceneObject::setPosition() - Invalid number of parameters!",
                                                    "k2dSceneObject::setPosition() - Invalid number of parameters!"}));
   // Unlike a position, a size may be a single number, which is used for both width and height.
   simtest::callMethod(one, "setSize", {"5"});
   EXPECT_EQ(simtest::callMethod(one, "getSize"), "5.000000 5.000000");
   // A pair with an extra number is refused, so the square size stays.
   simtest::callMethod(one, "setSize", {"5 8", "2"});
   EXPECT_EQ(simtest::callMethod(one, "getSize"), "5.000000 5.000000");
}

TEST_F(SceneFixture, K2DMethodArgumentRules)
{
   k2dSceneGraph* graph = makeBareGraph();
   k2dSceneObject* object = makeObject(graph, 0, 0, "K2DMethodThing");
   contest::CapturedOutput out;

   simtest::callMethod(object, "setDebugOn", {"1 2"});
   // Each listed mode sets its own bit: modes 1 and 2 give 0x02 | 0x04 = 0x06.
   EXPECT_EQ(object->getDebugMask(), 0x06u);
   simtest::callMethod(object, "setDebugOn", {"9"});
   EXPECT_TRUE(out.saw("k2dSceneObject::setDebugOn() - Invalid debug mode specified (9); skipped!"));
   EXPECT_EQ(object->getDebugMask(), 0x06u);
   simtest::callMethod(object, "setDebugOff", {"1"});
   EXPECT_EQ(object->getDebugMask(), 0x04u);

   simtest::callMethod(object, "setCollisionGroups", {"0 3 40"});
   // Groups 0 and 3 give 1 + 8 = 9. The invalid 40 is skipped alone and does not spoil the rest of
   // the list.
   EXPECT_EQ(object->getCollisionGroups(), 9u);
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionGroups() - Invalid group specified (40); skipped!"));
   EXPECT_EQ(simtest::callMethod(object, "getCollisionGroups"), "0 3");
   // Numbers may also come as separate arguments: layers 1 and 2 give 2 + 4 = 6. The group mask is
   // separate and keeps its 9.
   simtest::callMethod(object, "setCollisionLayers", {"1", "2"});
   EXPECT_EQ(object->getCollisionLayers(), 6u);
   EXPECT_EQ(object->getCollisionGroups(), 9u);

   simtest::callMethod(object, "setCollisionPolyCustom", {"3", "-1 -1 1 -1 0 1"});
   EXPECT_EQ(object->getPhysics().getPolygonDefinition().size(), 3u);
   // Three corners need six numbers, and only four are given.
   simtest::callMethod(object, "setCollisionPolyCustom", {"3", "-1 -1 1 -1"});
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionPolyCustom() - Invalid Custom Polygon Items '4'; expected '6'!"));
   // The coordinates may be spread over several arguments; here four pairs make the eight numbers
   // of four corners.
   simtest::callMethod(object, "setCollisionPolyCustom", {"4", "-1 -1", "1 -1", "1 1", "-1 1"});
   EXPECT_EQ(object->getPhysics().getPolygonDefinition().size(), 4u);
   // One coordinate is far too few for 65 corners, yet the message is about the maximum.
   simtest::callMethod(object, "setCollisionPolyCustom", {"65", "1"});
   EXPECT_TRUE(out.saw("k2dSceneObject::setCollisionPolyCustom() - Cannot generate a 65 edged collision polygon.  "
                       "Maximum is 64!"));

   // rotateTo takes the shorter turn.
   object->setRotation(350);
   // From 350 to 10 the way up is 20 degrees and the way down 340, so the velocity must be
   // positive. The reverse case below must turn the other way.
   simtest::callMethod(object, "rotateTo", {"10", "90"});
   EXPECT_GT(object->getPhysics().getAngularVelocity(), 0.0f);
   object->setRotation(10);
   simtest::callMethod(object, "rotateTo", {"350", "90"});
   EXPECT_LT(object->getPhysics().getAngularVelocity(), 0.0f);

   // Blending: unknown names fall back with a warning.
   simtest::callMethod(object, "setBlending", {"true", "NOT_A_FACTOR"});
   EXPECT_TRUE(out.saw("k2dSceneObject::setBlending() - Invalid srcBlendFactor 'NOT_A_FACTOR', defaulting to "
                       "SRC_ALPHA!"));
   // The destination factor was left out of the call and reads back as ONE_MINUS_SRC_ALPHA.
   EXPECT_EQ(simtest::callMethod(object, "getBlending"), "1 SRC_ALPHA ONE_MINUS_SRC_ALPHA");
   // Three components are enough, and alpha then reads back as 1. Both spellings of the method
   // work on the same colour.
   simtest::callMethod(object, "setBlendColour", {"0.5 0.25 1"});
   EXPECT_EQ(simtest::callMethod(object, "getBlendColor"), "0.500000 0.250000 1.000000 1.000000");
   simtest::callMethod(object, "setBlendColor", {"0", "0", "0", "0.5"});
   EXPECT_EQ(simtest::callMethod(object, "getBlendAlpha"), "0.5");
   simtest::callMethod(object, "setBlendColour", {"1", "1"});
   EXPECT_TRUE(out.saw("k2dSceneObject::setBlendColour() - Invalid Number of parameters!"));

   // Mount settings are ignored while not mounted.
   simtest::callMethod(object, "setMountForce", {"5"});
   EXPECT_EQ(simtest::callMethod(object, "getMountForce"), "0");

   // Immovable answers for mass 0 too.
   object->getPhysics().setAutoMassInertia(false);
   object->getPhysics().setMass(0);
   // Nothing in this test marks the object immovable, so the answer comes from the mass of 0.
   EXPECT_EQ(simtest::callMethod(object, "getImmovable"), "1");

   // copy: another class, and a name that is no scene object.
   k2dTileMap* map = makeObject<k2dTileMap>(graph);
   out.clear();
   EXPECT_EQ(simtest::callMethod(map, "copy", {"K2DMethodThing"}), "0");
   // The message names the source class first, then the class of the object copied to.
   EXPECT_TRUE(out.saw("k2dSceneObject::copy() - Cannot Copy; Objects are not the same type! "
                       "(k2dSceneObject)->(k2dTileMap)"));
   EXPECT_EQ(simtest::callMethod(map, "copy", {"NoSuchThing"}), "0");
   EXPECT_TRUE(out.saw("k2dSceneObject::copy() - Couldn't find/Invalid object 'NoSuchThing'."));

   // The scene graph's list and debug modes.
   EXPECT_EQ(simtest::callMethod(graph, "getSceneObjectList"),
             simtest::idOf(object) + " " + simtest::idOf(map) + " ");
   simtest::callMethod(graph, "setDebugOn", {"0", "3"});
   EXPECT_EQ(graph->getDebugMask(), 0x09u);
   // Mode 35 gives the same answer as mode 3, which is 35 - 32 and was switched on above.
   EXPECT_EQ(simtest::callMethod(graph, "getDebugOn", {"35"}), "1");
   simtest::callMethod(graph, "setConstantForce", {"1 2", "1"});
   EXPECT_EQ(simtest::callMethod(graph, "getConstantForce"), "1.000000 2.000000");
   EXPECT_TRUE(graph->getConstantForceGravitic());
   simtest::callMethod(graph, "setConstantForcePolar", {"90", "10"});
   // The angle counts from the y axis, so 90 degrees with strength 10 lies along x. The tolerance
   // allows for rounding in the trigonometry.
   EXPECT_NEAR(graph->getConstantForce().x, 10.0f, 1e-4);
   EXPECT_NEAR(graph->getConstantForce().y, 0.0f, 1e-4);
}
