// Action maps: binding from script, descriptor parsing, processing of make,
// break, move and repeat events, routing over the global and active maps,
// queries and saving.
#include "../console/simTestUtil.h"

#include "sim/actionMap.h"

#include "console/simBase.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>

using simtest::SimFixture;

namespace
{
   // Two script functions write their argument into one $calls string, record as [v] and other as
   // {v}. A test can therefore check which function ran, in what order and with what value by
   // comparing a single text.
   class ActionMaps : public SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         // The break table is static and outlives any one map. A test that presses a key without
         // releasing it leaves an entry there, which could answer a release in a later test, so it
         // is cleared before and after each test.
         ActionMap::clearBreakTable();
         // GlobalActionMap is pushed first and so is child 0 of the active set. keyTestMap is
         // created but not pushed, so it takes no events until a test pushes it.
         Con::evalString("$calls = \"\";"
                         "function record(%v) { $calls = $calls @ \"[\" @ %v @ \"]\"; }"
                         "function other(%v) { $calls = $calls @ \"{\" @ %v @ \"}\"; }"
                         "new ActionMap(GlobalActionMap); GlobalActionMap.push();"
                         "new ActionMap(keyTestMap);");
      }
      void TearDown() override
      {
         ActionMap::clearBreakTable();
         SimFixture::TearDown();
      }

      // Reading the log also empties it, so each expectation covers only the calls made since the
      // previous one.
      static std::string calls()
      {
         std::string out = Con::readVariable("calls");
         Con::writeVariable("calls", "");
         return out;
      }

      // A method's result, by script text "object.method(args)".
      static std::string eval(const std::string& call)
      {
         // The call text is pasted in unchanged, so a caller has to quote any argument that script
         // would not take as a bare word.
         return Con::evalString(("return " + call + ";").c_str());
      }

      // The result is null both for an unknown name and for an object of another class, since
      // dynamic_cast passes a null pointer through.
      static ActionMap* map(const char* name)
      {
         return dynamic_cast<ActionMap*>(Sim::findObject(name));
      }

      // The instance goes into deviceIndex, which is what tells a joystick0 event from a joystick1
      // event.
      static InputEventData event(U16 deviceKind, U16 controlKind, U16 code, U8 action, F32 value,
                                  U8 modifiers = 0, U32 instance = 0)
      {
         InputEventData e;
         e.deviceKind = deviceKind;
         e.controlKind = controlKind;
         e.controlCode = code;
         e.action = action;
         e.value = value;
         e.modifiers = modifiers;
         e.deviceIndex = instance;
         return e;
      }

      // Only a break carries 0; a make and a repeat both carry 1. A plain key binding therefore
      // logs [1] when pressed and [0] when released.
      static InputEventData key(U16 code, U8 action, U8 modifiers = 0)
      {
         return event(KeyboardDeviceKind, SI_KEY, code, action, action == SI_BREAK ? 0.0f : 1.0f, modifiers);
      }

      // What the game does with an input event (there is no canvas here).
      static bool route(const InputEventData& e)
      {
         // The global step comes first, and || stops there if it takes the event, so the active
         // maps never see it. False means that neither step found a binding.
         return ActionMap::handleEventGlobal(&e) || ActionMap::handleEvent(&e);
      }
   };
}

TEST_F(ActionMaps, MapsJoinTheirGroupAndPushAndPopMoveThemInTheActiveSet)
{
   ActionMap* test = map("keyTestMap");
   ASSERT_NE(test, nullptr);
   // Creating a map is enough to put it in the group. Membership of the active set is separate and
   // comes from push alone.
   EXPECT_TRUE(Sim::actionMapGroup()->isMember(test));
   SimSet* active = Sim::activeActionMapSet();
   EXPECT_FALSE(active->isMember(test));
   // Pushing a map that is already active moves it to the end instead of adding it twice. The set
   // goes from Global, keyTestMap, second to Global, second, keyTestMap and keeps three members.
   Con::evalString("new ActionMap(second); keyTestMap.push(); second.push(); keyTestMap.push();");
   ASSERT_EQ(active->size(), 3u);
   EXPECT_EQ(active->at(0), map("GlobalActionMap"));
   EXPECT_EQ(active->at(1), map("second"));
   EXPECT_EQ(active->at(2), test);
   Con::evalString("keyTestMap.pop();");
   EXPECT_FALSE(active->isMember(test));
}

TEST_F(ActionMaps, CtrlBindingMatchesEitherControlKey)
{
   // "ctrl" parses to both control bits (0x0C), while an event carries only the bit of the key
   // held, so a match must accept either one. Key code 33 is a, and b, c and d follow as 34, 35
   // and 36.
   Con::evalString("keyTestMap.bind(keyboard, \"ctrl a\", record); keyTestMap.push();");
   EXPECT_TRUE(route(key(33, SI_MAKE, SI_LCTRL)));
   EXPECT_TRUE(route(key(33, SI_BREAK, SI_LCTRL)));
   EXPECT_TRUE(route(key(33, SI_MAKE, SI_RCTRL)));
   EXPECT_EQ(calls(), "[1][0][1]");
   // Without control the binding does not apply.
   EXPECT_FALSE(route(key(34, SI_MAKE)));
}

TEST_F(ActionMaps, ModifiedEventFallsBackToTheUnmodifiedBinding)
{
   Con::evalString("keyTestMap.bind(keyboard, a, record); keyTestMap.bind(keyboard, \"alt a\", other); keyTestMap.push();");
   // The exact modifiers are tried first and the plain binding second. Shift has no binding of its
   // own and falls back to record, alt finds other, and the bare key finds record, which gives
   // [1]{1}[1].
   EXPECT_TRUE(route(key(33, SI_MAKE, SI_LSHIFT)));
   EXPECT_TRUE(route(key(33, SI_MAKE, SI_RALT)));
   EXPECT_TRUE(route(key(33, SI_MAKE)));
   EXPECT_EQ(calls(), "[1]{1}[1]");
}

TEST_F(ActionMaps, BindingACommandAgainMovesIt)
{
   // A function has one binding per map, and its name is compared without regard to case. Binding
   // RECORD to b therefore takes record away from a.
   Con::evalString("keyTestMap.bind(keyboard, a, record); keyTestMap.bind(keyboard, b, RECORD); keyTestMap.push();");
   EXPECT_FALSE(route(key(33, SI_MAKE)));
   EXPECT_TRUE(route(key(34, SI_MAKE)));
   EXPECT_EQ(calls(), "[1]");
   // getBinding answers with the device and the action, separated by a tab.
   EXPECT_EQ(eval("keyTestMap.getBinding(record)"), std::string("keyboard\tb"));
}

TEST_F(ActionMaps, ReleaseAfterPopStillCallsWithZero)
{
   // The press enters its binding in the break table, and the release is answered from that entry
   // instead of from the active maps. Without it, popping a map while a key is held would leave
   // the bound function without its closing 0.
   Con::evalString("keyTestMap.bind(keyboard, space, record); keyTestMap.push();");
   EXPECT_TRUE(route(key(KEY_SPACE, SI_MAKE)));
   Con::evalString("keyTestMap.pop();");
   EXPECT_TRUE(route(key(KEY_SPACE, SI_BREAK)));
   EXPECT_EQ(calls(), "[1][0]");
   // The entry was used up.
   EXPECT_FALSE(route(key(KEY_SPACE, SI_BREAK)));
   // Even a deleted map's binding is released.
   Con::evalString("keyTestMap.push();");
   EXPECT_TRUE(route(key(KEY_SPACE, SI_MAKE)));
   // The map is destroyed between press and release, so the break entry must not depend on
   // anything that the map frees.
   Con::evalString("keyTestMap.delete();");
   EXPECT_TRUE(route(key(KEY_SPACE, SI_BREAK)));
   EXPECT_EQ(calls(), "[1][0]");
}

TEST_F(ActionMaps, RepeatsAreNotTaken)
{
   // The same check is made for an active map and for the global one. A repeat event carries the
   // value 1, so one taken by mistake would show up as [1] in the log.
   Con::evalString("keyTestMap.bind(keyboard, a, record); keyTestMap.push();"
                   "GlobalActionMap.bind(keyboard, b, record);");
   EXPECT_FALSE(route(key(33, SI_REPEAT)));
   EXPECT_FALSE(route(key(34, SI_REPEAT)));
   EXPECT_EQ(calls(), "");
}

TEST_F(ActionMaps, BindCmdRunsMakeAndBreakTexts)
{
   // The quotes pass through two levels of escaping, C++ and then script. The stored command is
   // $calls = $calls @ "down"; with plain quotes.
   Con::evalString("keyTestMap.bindCmd(keyboard, x, \"$calls = $calls @ \\\"down\\\";\", \"$calls = $calls @ \\\"up\\\";\");"
                   "keyTestMap.push();");
   EXPECT_TRUE(route(key(56, SI_MAKE)));
   EXPECT_TRUE(route(key(56, SI_BREAK)));
   EXPECT_EQ(calls(), "downup");
   // getCommand returns the make text, a tab and the break text.
   EXPECT_EQ(eval("keyTestMap.getCommand(keyboard, x)"),
             std::string("$calls = $calls @ \"down\";\t$calls = $calls @ \"up\";"));
   // A command pair is no function binding.
   EXPECT_EQ(eval("keyTestMap.getBinding(\"\")"), std::string(""));
}

TEST_F(ActionMaps, BindCmdOnAMoveEventIsRefused)
{
   contest::CapturedOutput out;
   for (const char* action : {"xaxis", "ryaxis", "slider", "xpov", "ypov", "xpov2", "ypov2"})
   {
      // Clearing on each pass makes sure that the message seen belongs to this action and not to
      // the one before it.
      out.clear();
      Con::evalString((std::string("keyTestMap.bindCmd(joystick0, ") + action + ", \"echo(1);\", \"\");").c_str());
      EXPECT_TRUE(out.saw("ActionMap::processBindCmd - Cannot use 'bindCmd' with a move event type. Use 'bind' instead."))
         << action;
   }
   // A refused bindCmd must not leave even an empty device map for joystick0 behind.
   EXPECT_TRUE(map("keyTestMap")->deviceMaps().empty());
   // POV directions are presses: allowed.
   Con::evalString("keyTestMap.bindCmd(joystick0, upov, \"echo(1);\", \"\");");
   // The break text is empty here, but the tab between the two texts is still returned.
   EXPECT_EQ(eval("keyTestMap.getCommand(joystick0, upov)"), std::string("echo(1);\t"));
}

TEST_F(ActionMaps, DeadZoneScaleAndInversionOfAxes)
{
   Con::evalString("keyTestMap.bind(joystick0, xaxis, D, \"-0.1 0.1\", record);"
                   "keyTestMap.bind(joystick0, yaxis, SI, 2, other);"
                   "keyTestMap.bind(mouse0, xaxis, DS, \"-5 5\", 3, record2);"
                   "function record2(%v) { $calls = $calls @ \"<\" @ %v @ \">\"; }"
                   "keyTestMap.push();");
   // 0.05 lies inside the dead zone and gives 0. -0.1 lies exactly on its edge and gives 0 too, so
   // the bounds are inclusive. 0.5 and -0.75 pass unchanged: values outside the zone are not
   // stretched to start from its edge.
   const float xs[] = {0.05f, -0.1f, 0.5f, -0.75f};
   for (float x : xs)
      EXPECT_TRUE(route(event(JoystickDeviceKind, SI_XAXIS, 0, SI_MOVE, x)));
   EXPECT_EQ(calls(), "[0][0][0.5][-0.75]");
   // Scaling by 2 turns 0.25 into 0.5, and inversion then changes the sign to give -0.5.
   EXPECT_TRUE(route(event(JoystickDeviceKind, SI_YAXIS, 0, SI_MOVE, 0.25f)));
   EXPECT_EQ(calls(), "{-0.5}");
   // Mice take no dead zone.
   EXPECT_TRUE(route(event(MouseDeviceKind, SI_XAXIS, 0, SI_MOVE, 1.0f)));
   // The move of 1 lies within the bound -5 to 5 but is still delivered, scaled by 3.
   EXPECT_EQ(calls(), "<3>");
   // Another joystick instance has no binding.
   EXPECT_FALSE(route(event(JoystickDeviceKind, SI_XAXIS, 0, SI_MOVE, 0.5f, 0, 1)));

   EXPECT_EQ(eval("keyTestMap.getDeadZone(joystick0, xaxis)"), std::string("-0.1 0.1"));
   // Properties that a binding was not given read back as neutral values: dead zone "0 0", scale 1
   // and inversion 0.
   EXPECT_EQ(eval("keyTestMap.getDeadZone(joystick0, yaxis)"), std::string("0 0"));
   EXPECT_EQ(eval("keyTestMap.getScale(joystick0, yaxis)"), std::string("2"));
   EXPECT_EQ(eval("keyTestMap.getScale(joystick0, xaxis)"), std::string("1"));
   EXPECT_EQ(eval("keyTestMap.isInverted(joystick0, yaxis)"), std::string("1"));
   EXPECT_EQ(eval("keyTestMap.isInverted(joystick0, xaxis)"), std::string("0"));
}

TEST_F(ActionMaps, InvertedButtonsAndPovDirections)
{
   // Inverting a button swaps 1 and 0 instead of changing the sign as it does for an axis, so the
   // press logs [0] and the release [1]. Button codes start at 256, which makes button3 259.
   Con::evalString("keyTestMap.bind(joystick0, button3, I, record); keyTestMap.bind(joystick0, upov, other);"
                   "keyTestMap.push();");
   EXPECT_TRUE(route(event(JoystickDeviceKind, SI_BUTTON, 259, SI_MAKE, 1.0f)));
   EXPECT_TRUE(route(event(JoystickDeviceKind, SI_BUTTON, 259, SI_BREAK, 0.0f)));
   EXPECT_TRUE(route(event(JoystickDeviceKind, SI_POV, SI_UPOV, SI_MAKE, 1.0f)));
   EXPECT_TRUE(route(event(JoystickDeviceKind, SI_POV, SI_UPOV, SI_BREAK, 0.0f)));
   EXPECT_EQ(calls(), "[0][1]{1}{0}");
}

TEST_F(ActionMaps, ImproperBindsAndUnknownNamesBindNothing)
{
   contest::CapturedOutput out;
   // (quoted: a bare word keeps the spelling the string table saw first)
   Con::evalString("keyTestMap.bind(keyboard, a, \"D\", record);"
                   "keyTestMap.bind(keyboard, a, \"S\", 2, \"1 2\", record);"
                   "keyTestMap.bind(gamepad, a, record);"
                   "keyTestMap.bind(keyboard, notakey, record);"
                   "keyTestMap.bindCmd(trackball, a, \"\", \"\");");
   // The first bind promises a dead zone with D but passes none. The second has S with its scale
   // and then one argument too many. The others name a device or a key that does not exist.
   EXPECT_TRUE(out.saw("Improperly specified bind for key: D"));
   EXPECT_TRUE(out.saw("Improperly specified bind for key: S"));
   EXPECT_TRUE(out.saw("processBind: unknown device: gamepad"));
   EXPECT_TRUE(out.saw("Could not create a description for binding: notakey"));
   EXPECT_TRUE(out.saw("processBindCmd: unknown device: trackball"));
   // Every failed bind must give up before it creates a device map.
   EXPECT_TRUE(map("keyTestMap")->deviceMaps().empty());

   // A descriptor longer than any key name (and than the parse buffer).
   std::string longName(400, 'k');
   out.clear();
   Con::evalString(("keyTestMap.bind(keyboard, \"ctrl " + longName + "\", record);").c_str());
   // The message carries the whole descriptor, so a long name must not be cut in the report
   // either.
   EXPECT_TRUE(out.saw("Could not create a description for binding: ctrl " + longName));
   EXPECT_TRUE(map("keyTestMap")->deviceMaps().empty());

   out.clear();
   // Asking about a key without a binding is answered with the default scale of 1 and a warning.
   EXPECT_EQ(eval("keyTestMap.getScale(keyboard, q)"), std::string("1"));
   EXPECT_TRUE(out.saw("The input event specified by keyboard q is not in this action map!"));
   EXPECT_EQ(eval("keyTestMap.getCommand(keyboard, q)"), std::string(""));
}

TEST_F(ActionMaps, DescriptorsAndKeyStrings)
{
   struct Case
   {
      const char* text;
      U32 modifiers;
      U32 code;
   };
   // Each modifier word sets the bits of both its left and right key: shift 0x03, ctrl 0x0C, alt
   // and cmd 0x30, opt 0xC0. Thus shift-ctrl-alt is 0x3F. An unknown word before the key, such as
   // junk, is ignored. A shifted character gives its key alone: "!" and "shift 1" both give code
   // 24, but only the second sets modifiers.
   const Case cases[] = {
      {"a", 0, 33},         {"A", 0, 33},           {"!", 0, 24},          {"shift 1", 0x03, 24},
      {"space", 0, 10},     {"comma", 0, 67},       {"apostrophe", 0, 66}, {"doublequote", 0, 66},
      {"grave", 0, 59},     {"ENTER", 0, 3},        {"numpad7", 0, 77},    {"shift-ctrl-alt f5", 0x3F, 91},
      {"cmd x", 0x30, 56},  {"opt-shift q", 0xC3, 49}, {"junk-ctrl b", 0x0C, 34}, {"button31", 0, 287},
      {"rpov2", 0, 535},    {"anykey", 0, 0xFFFE},  {"lessthan", 0, 128},
   };
   for (const Case& c : cases)
   {
      // Starting modifiers at 99 makes the cases that expect 0 fail if the parser leaves its
      // output untouched.
      U32 modifiers = 99, kind = 0, code = 0;
      ASSERT_TRUE(ActionMap::parseEventDescriptor(c.text, modifiers, kind, code)) << c.text;
      EXPECT_EQ(modifiers, c.modifiers) << c.text;
      EXPECT_EQ(code, c.code) << c.text;
   }
   U32 m, k, a;
   // "ctrl " has a modifier but no key. The bytes \xE9 are negative where char is signed, so they
   // must not be used directly as an index into a table of characters.
   for (const char* bad : {"", "ctrl ", "nomatch", "\x01", "shift \xE9t\xE9"})
      EXPECT_FALSE(ActionMap::parseEventDescriptor(bad, m, k, a)) << bad;

   struct Name
   {
      U32 code;
      const char* text;
   };
   // The way back gives one fixed name per code. Code 66 also parses from doublequote and code 3
   // from ENTER, but they are written as apostrophe and return.
   const Name names[] = {{33, "a"}, {23, "0"}, {10, "space"}, {67, "comma"}, {66, "apostrophe"},
                         {59, "grave"}, {3, "return"}, {5, "alt"}, {256, "button0"}, {523, "xaxis"},
                         {69, "/"}, {62, "["}, {0xFFFE, "anykey"}};
   for (const Name& n : names)
   {
      char buffer[64];
      ASSERT_TRUE(ActionMap::getKeyString(n.code, buffer)) << n.code;
      EXPECT_STREQ(buffer, n.text);
   }
   contest::CapturedOutput out;
   char buffer[64];
   EXPECT_FALSE(ActionMap::getKeyString(600, buffer));
   EXPECT_TRUE(out.saw("ActionMap::getKeyString: no string for action 600"));
   EXPECT_FALSE(ActionMap::getDeviceName(7, 2, buffer));
   EXPECT_TRUE(out.saw("ActionMap::getDeviceName: unknown device type specified, 7 (inst: 2)"));
   // The keyboard's name leaves out the instance, while the joystick's name has it appended.
   ASSERT_TRUE(ActionMap::getDeviceName(2, 4, buffer));
   EXPECT_STREQ(buffer, "keyboard");
   ASSERT_TRUE(ActionMap::getDeviceName(3, 4, buffer));
   EXPECT_STREQ(buffer, "joystick4");

   InputEventData e = key(35, SI_MAKE, SI_RSHIFT | SI_LCTRL);
   // The event holds one right and one left modifier bit. The text names no side and lists shift
   // before ctrl, so it can be used again as a descriptor.
   EXPECT_STREQ(ActionMap::describeBinding(&e), "shift-ctrl c");

   // The instance starts at 9 so that the 0 expected for the mouse must have been written by the
   // call.
   U32 type = 0, instance = 9;
   EXPECT_TRUE(ActionMap::getDeviceTypeAndInstance("MOUSE", type, instance));
   EXPECT_EQ(type, 1u);
   EXPECT_EQ(instance, 0u);
   // "-3" is not taken as an instance number. The name is still accepted, with instance 0 instead
   // of a negative number wrapped to a huge unsigned one.
   EXPECT_TRUE(ActionMap::getDeviceTypeAndInstance("joystick-3", type, instance));
   EXPECT_EQ(type, 3u);
   EXPECT_EQ(instance, 0u);
   EXPECT_TRUE(ActionMap::getDeviceTypeAndInstance("joystick2", type, instance));
   EXPECT_EQ(instance, 2u);
}

TEST_F(ActionMaps, AnyKeyMatchesPrintableCodes)
{
   Con::evalString("keyTestMap.bind(keyboard, anykey, record); keyTestMap.push();");
   EXPECT_TRUE(route(key(33, SI_MAKE)));
   // 126 is the last code that anykey takes here, and 127 is already outside its range.
   EXPECT_TRUE(route(key(126, SI_MAKE)));
   EXPECT_FALSE(route(key(KEY_ESCAPE, SI_MAKE)));
   EXPECT_FALSE(route(key(127, SI_MAKE)));
   EXPECT_EQ(calls(), "[1][1]");
}

TEST_F(ActionMaps, RoutingGoesGlobalThenActiveMapsNewestFirst)
{
   // (One function per binding: binding a function again moves it.)
   Con::evalString("function other2(%v) { other(%v); } function other3(%v) { other(%v); }"
                   "function record2(%v) { record(%v); }"
                   "new ActionMap(older); older.bind(keyboard, a, other); older.bind(keyboard, b, other2);"
                   "older.push();"
                   "keyTestMap.bind(keyboard, a, record); keyTestMap.push();"
                   "GlobalActionMap.bind(keyboard, c, record2);"
                   "older.bind(keyboard, c, other3);");
   EXPECT_TRUE(route(key(33, SI_MAKE)));   // the newest map has a
   EXPECT_TRUE(route(key(34, SI_MAKE)));   // only the older one has b
   EXPECT_TRUE(route(key(35, SI_MAKE)));   // the global map comes first
   // The forwarding functions end in record or other, so the log still shows which map answered:
   // keyTestMap for a, older for b and the global map for c.
   EXPECT_EQ(calls(), "[1]{1}[1]");
   // The global map is not offered events a second time as an active map.
   Con::evalString("GlobalActionMap.bind(keyboard, d, record3);");
   SimSet* active = Sim::activeActionMapSet();
   // The set was Global, older, keyTestMap, so this leaves older in first place. handleEventGlobal
   // then declines d even though GlobalActionMap binds it.
   active->reorderChild(active->at(0), nullptr);   // the global map now last
   InputEventData d = key(36, SI_MAKE);
   EXPECT_FALSE(ActionMap::handleEventGlobal(&d));
}

TEST_F(ActionMaps, EmptyActiveSetTakesNothing)
{
   // The global map still exists and keeps its binding after the pop. Being out of the active set
   // is enough to silence it.
   Con::evalString("GlobalActionMap.bind(keyboard, a, record); GlobalActionMap.pop();");
   ASSERT_TRUE(Sim::activeActionMapSet()->empty());
   EXPECT_FALSE(route(key(33, SI_MAKE)));
   EXPECT_EQ(calls(), "");
}

TEST_F(ActionMaps, UnbindRemovesTheBinding)
{
   Con::evalString("keyTestMap.bind(keyboard, \"shift a\", record); keyTestMap.bind(keyboard, a, other); keyTestMap.push();"
                   "keyTestMap.unbind(keyboard, \"shift a\");");
   // With "shift a" gone, the shifted press falls back to the plain binding of a and calls other.
   EXPECT_TRUE(route(key(33, SI_MAKE, SI_LSHIFT)));
   EXPECT_EQ(calls(), "{1}");
}

TEST_F(ActionMaps, SaveWritesTheInputMapFile)
{
   testutil::ScopedTempDir dir;
   // Locals are destroyed in reverse order, so the resource manager goes away before the temporary
   // folder does.
   simtest::ScopedResourceManager resources;
   // No function jump is defined: a binding stores just the name, so a map can be bound and saved
   // before its functions exist.
   Con::evalString("keyTestMap.bind(keyboard, space, jump);");
   Con::evalString("keyTestMap.save(\"keys.cs\");");
   EXPECT_EQ(testutil::readFile("keys.cs"), "// Velmira Input Map File\n"
                                           "if (isObject(keyTestMap)) keyTestMap.delete();\n"
                                           "new ActionMap(keyTestMap);\n"
                                           "keyTestMap.bind(keyboard, \"space\", jump);\n");
   // No temporary file may remain beside the finished one.
   EXPECT_FALSE(Platform::isPlainFile("keys.cs.tmp"));

   Con::evalString("keyTestMap.bind(keyboard, \"ctrl-shift x\", fire);"
                   "keyTestMap.bind(joystick1, xaxis, DSI, \"-0.25 0.25\", 0.5, steer);"
                   "keyTestMap.bindCmd(mouse0, button1, \"echo(\\\"a\\\\tb\\\");\", \"\");"
                   "keyTestMap.bind(keyboard, \"alt comma\", back);"
                   "new ActionMap(helpKeys); helpKeys.bind(keyboard, f1, help);"
                   "helpKeys.save(\"keys.cs\", true);"
                   "keyTestMap.save(\"all.cs\");");
   // Saving writes a normal form. Bindings are grouped by device, so "alt comma" joins the
   // keyboard lines although it was bound last, modifiers come out as shift-ctrl, and the flags
   // DSI become SDI with the dead zone still before the scale.
   std::string expected = "// Velmira Input Map File\n"
                          "if (isObject(keyTestMap)) keyTestMap.delete();\n"
                          "new ActionMap(keyTestMap);\n"
                          "keyTestMap.bind(keyboard, \"space\", jump);\n"
                          "keyTestMap.bind(keyboard, \"shift-ctrl x\", fire);\n"
                          "keyTestMap.bind(keyboard, \"alt comma\", back);\n"
                          "keyTestMap.bind(joystick1, \"xaxis\", SDI, \"-0.25 0.25\", 0.5, steer);\n"
                          "keyTestMap.bindCmd(mouse0, \"button1\", \"echo(\\\"a\\\\tb\\\");\", \"\");\n";
   EXPECT_EQ(testutil::readFile("all.cs"), expected);
   // The second argument of save appends. The earlier text stays as it was, and helpKeys follows
   // without a second header line.
   EXPECT_EQ(testutil::readFile("keys.cs"), "// Velmira Input Map File\n"
                                           "if (isObject(keyTestMap)) keyTestMap.delete();\n"
                                           "new ActionMap(keyTestMap);\n"
                                           "keyTestMap.bind(keyboard, \"space\", jump);\n"
                                           "if (isObject(helpKeys)) helpKeys.delete();\n"
                                           "new ActionMap(helpKeys);\n"
                                           "helpKeys.bind(keyboard, \"f1\", help);\n");

   // The saved file recreates the map.
   Con::evalString("exec(\"all.cs\");");
   // Running the file deletes keyTestMap and creates a new object under that name, so the pointer
   // has to be looked up afterwards.
   ActionMap* again = map("keyTestMap");
   ASSERT_NE(again, nullptr);
   EXPECT_EQ(eval("keyTestMap.getBinding(steer)"), std::string("joystick1\txaxis"));
   EXPECT_EQ(eval("keyTestMap.getScale(joystick1, xaxis)"), std::string("0.5"));
   // The \t inside the command comes back as a backslash and a t, not as a tab. The only real tab
   // is the separator at the end.
   EXPECT_EQ(eval("keyTestMap.getCommand(mouse0, button1)"), std::string("echo(\"a\\tb\");\t"));

   // Without a file name the lines go to the console.
   contest::CapturedOutput out;
   Con::evalString("helpKeys.save();");
   EXPECT_TRUE(out.saw("helpKeys.bind(keyboard, \"f1\", help);"));

   out.clear();
   // A path that climbs out of the folder with .. is refused and reported.
   Con::evalString("helpKeys.save(\"../outside.cs\");");
   EXPECT_TRUE(out.saw("Unable to open file '../outside.cs' for writing."));
}

TEST_F(ActionMaps, NumericPadBindingsSurviveSaveAndExec)
{
   // The numeric pad's keys type digits and operators, but their bindings
   // keep the pad's names: a saved map read back binds the same keys, not
   // the main row's.
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   const char* names[] = {"numpad0", "numpad5", "numpad9", "numpadmult", "numpadadd",
                          "numpadminus", "numpaddecimal", "numpaddivide", "numpadenter"};
   // Each key gets a function of its own, because binding one function again would move it and
   // leave only the last key bound.
   std::string script;
   for (const char* name : names)
      script += std::string("keyTestMap.bind(keyboard, ") + name + ", on_" + name + ");";
   Con::evalString(script.c_str());
   // The map is deleted before exec, so the bindings found afterwards can only have come from the
   // file.
   Con::evalString("keyTestMap.save(\"keys.cs\"); keyTestMap.delete(); exec(\"keys.cs\");");
   std::string saved = testutil::readFile("keys.cs");
   for (const char* name : names)
   {
      // The search includes the quotes because the bare name also occurs inside the function name,
      // as in on_numpad0.
      EXPECT_NE(saved.find(std::string("\"") + name + "\""), std::string::npos) << name << "\n" << saved;
      EXPECT_EQ(eval(std::string("keyTestMap.getBinding(on_") + name + ")"), std::string("keyboard\t") + name);
   }
}

TEST_F(ActionMaps, DeletingAMapFreesItsBindings)
{
   // The map is deleted while it is still pushed, so it must also leave the active set, or the
   // next event would reach a destroyed object.
   Con::evalString("keyTestMap.bindCmd(keyboard, a, \"echo(1);\", \"echo(2);\"); keyTestMap.bind(keyboard, b, record);"
                   "keyTestMap.push(); keyTestMap.delete();");
   EXPECT_FALSE(route(key(33, SI_MAKE)));
   EXPECT_EQ(map("keyTestMap"), nullptr);
}
