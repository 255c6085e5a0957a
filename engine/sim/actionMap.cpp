// Action maps (see actionMap.h).
#include "sim/actionMap.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>
#include <string>
#include <vector>

// Turns key, button and axis events into script calls through tables of bindings, and turns those
// bindings back into script text. Binding text is parsed into a device kind, an instance, a
// modifier mask and a control code, and a node stored under these four is what a later event is
// matched against. A press looks up its node, records the matching release in a table shared by
// the maps, then runs the script; a release consults that shared table alone, so it works even
// after the map was popped, rebound or deleted. Event dispatch is split in two: handleEventGlobal
// asks the first map of the active set, handleEvent asks the others from the last one back. Saving
// writes lines in the same syntax that the bind methods parse.
IMPLEMENT_CONOBJECT(ActionMap);

namespace
{
   // One row tying a script name to an event kind and a code. Searches run from the top, so where
   // two names share a code the earlier one is written out: KEY_RETURN saves as "return", though
   // "enter" is also understood, and KEY_ALT saves as "alt", not "cmd".
   struct CodeMapping
   {
      const char* name;
      U32 kind;
      // The value 0xFFFFFFFF marks the end row; the search loops stop there, so new rows must go
      // before it.
      U32 code;
   };

   // Key names; ends with "nomatch".
   const CodeMapping sKeyNames[] = {
      {"backspace", SI_KEY, KEY_BACKSPACE}, {"tab", SI_KEY, KEY_TAB}, {"return", SI_KEY, KEY_RETURN},
      {"enter", SI_KEY, KEY_RETURN}, {"shift", SI_KEY, KEY_SHIFT}, {"ctrl", SI_KEY, KEY_CONTROL},
      {"alt", SI_KEY, KEY_ALT}, {"pause", SI_KEY, KEY_PAUSE}, {"capslock", SI_KEY, KEY_CAPSLOCK},
      {"escape", SI_KEY, KEY_ESCAPE}, {"space", SI_KEY, KEY_SPACE}, {"pagedown", SI_KEY, KEY_PAGE_DOWN},
      {"pageup", SI_KEY, KEY_PAGE_UP}, {"end", SI_KEY, KEY_END}, {"home", SI_KEY, KEY_HOME},
      {"left", SI_KEY, KEY_LEFT}, {"up", SI_KEY, KEY_UP}, {"right", SI_KEY, KEY_RIGHT},
      {"down", SI_KEY, KEY_DOWN}, {"print", SI_KEY, KEY_PRINT}, {"insert", SI_KEY, KEY_INSERT},
      {"delete", SI_KEY, KEY_DELETE}, {"help", SI_KEY, KEY_HELP}, {"win_lwindow", SI_KEY, KEY_WIN_LWINDOW},
      {"win_rwindow", SI_KEY, KEY_WIN_RWINDOW}, {"win_apps", SI_KEY, KEY_WIN_APPS}, {"cmd", SI_KEY, KEY_ALT},
      {"opt", SI_KEY, KEY_OPTION}, {"lopt", SI_KEY, KEY_LOPT}, {"ropt", SI_KEY, KEY_ROPT},
      {"numpad0", SI_KEY, 70}, {"numpad1", SI_KEY, 71}, {"numpad2", SI_KEY, 72}, {"numpad3", SI_KEY, 73},
      {"numpad4", SI_KEY, 74}, {"numpad5", SI_KEY, 75}, {"numpad6", SI_KEY, 76}, {"numpad7", SI_KEY, 77},
      {"numpad8", SI_KEY, 78}, {"numpad9", SI_KEY, 79}, {"numpadmult", SI_KEY, 80}, {"numpadadd", SI_KEY, 81},
      {"numpadsep", SI_KEY, 82}, {"numpadminus", SI_KEY, 83}, {"numpaddecimal", SI_KEY, 84},
      {"numpaddivide", SI_KEY, 85}, {"numpadenter", SI_KEY, 86},
      {"f1", SI_KEY, 87}, {"f2", SI_KEY, 88}, {"f3", SI_KEY, 89}, {"f4", SI_KEY, 90}, {"f5", SI_KEY, 91},
      {"f6", SI_KEY, 92}, {"f7", SI_KEY, 93}, {"f8", SI_KEY, 94}, {"f9", SI_KEY, 95}, {"f10", SI_KEY, 96},
      {"f11", SI_KEY, 97}, {"f12", SI_KEY, 98}, {"f13", SI_KEY, 99}, {"f14", SI_KEY, 100},
      {"f15", SI_KEY, 101}, {"f16", SI_KEY, 102}, {"f17", SI_KEY, 103}, {"f18", SI_KEY, 104},
      {"f19", SI_KEY, 105}, {"f20", SI_KEY, 106}, {"f21", SI_KEY, 107}, {"f22", SI_KEY, 108},
      {"f23", SI_KEY, 109}, {"f24", SI_KEY, 110},
      {"numlock", SI_KEY, KEY_NUMLOCK}, {"scrolllock", SI_KEY, KEY_SCROLLLOCK}, {"lshift", SI_KEY, KEY_LSHIFT},
      {"rshift", SI_KEY, KEY_RSHIFT}, {"lcontrol", SI_KEY, KEY_LCONTROL}, {"rcontrol", SI_KEY, KEY_RCONTROL},
      {"lalt", SI_KEY, KEY_LALT}, {"ralt", SI_KEY, KEY_RALT}, {"tilde", SI_KEY, 59}, {"minus", SI_KEY, 60},
      {"equals", SI_KEY, 61}, {"lbracket", SI_KEY, 62}, {"rbracket", SI_KEY, 63}, {"backslash", SI_KEY, 64},
      {"semicolon", SI_KEY, 65}, {"apostrophe", SI_KEY, 66}, {"comma", SI_KEY, 67}, {"period", SI_KEY, 68},
      {"slash", SI_KEY, 69}, {"lessthan", SI_KEY, KEY_OEM_102},
      {"button0", SI_BUTTON, 256}, {"button1", SI_BUTTON, 257}, {"button2", SI_BUTTON, 258},
      {"button3", SI_BUTTON, 259}, {"button4", SI_BUTTON, 260}, {"button5", SI_BUTTON, 261},
      {"button6", SI_BUTTON, 262}, {"button7", SI_BUTTON, 263}, {"button8", SI_BUTTON, 264},
      {"button9", SI_BUTTON, 265}, {"button10", SI_BUTTON, 266}, {"button11", SI_BUTTON, 267},
      {"button12", SI_BUTTON, 268}, {"button13", SI_BUTTON, 269}, {"button14", SI_BUTTON, 270},
      {"button15", SI_BUTTON, 271}, {"button16", SI_BUTTON, 272}, {"button17", SI_BUTTON, 273},
      {"button18", SI_BUTTON, 274}, {"button19", SI_BUTTON, 275}, {"button20", SI_BUTTON, 276},
      {"button21", SI_BUTTON, 277}, {"button22", SI_BUTTON, 278}, {"button23", SI_BUTTON, 279},
      {"button24", SI_BUTTON, 280}, {"button25", SI_BUTTON, 281}, {"button26", SI_BUTTON, 282},
      {"button27", SI_BUTTON, 283}, {"button28", SI_BUTTON, 284}, {"button29", SI_BUTTON, 285},
      {"button30", SI_BUTTON, 286}, {"button31", SI_BUTTON, 287},
      {"xaxis", SI_POV, SI_XAXIS}, {"yaxis", SI_POV, SI_YAXIS}, {"zaxis", SI_POV, SI_ZAXIS},
      {"rxaxis", SI_POV, SI_RXAXIS}, {"ryaxis", SI_POV, SI_RYAXIS}, {"rzaxis", SI_POV, SI_RZAXIS},
      {"slider", SI_POV, SI_SLIDER}, {"xpov", SI_POV, SI_XPOV}, {"ypov", SI_POV, SI_YPOV},
      {"upov", SI_POV, SI_UPOV}, {"dpov", SI_POV, SI_DPOV}, {"lpov", SI_POV, SI_LPOV},
      {"rpov", SI_POV, SI_RPOV}, {"xpov2", SI_POV, SI_XPOV2}, {"ypov2", SI_POV, SI_YPOV2},
      {"upov2", SI_POV, SI_UPOV2}, {"dpov2", SI_POV, SI_DPOV2}, {"lpov2", SI_POV, SI_LPOV2},
      {"rpov2", SI_POV, SI_RPOV2}, {"anykey", SI_KEY, KEY_ANYKEY},
      {"nomatch", 0, 0xFFFFFFFFu},
   };

   // One row naming a character that would be awkward to write bare in a descriptor. The names are
   // read by parseEventDescriptor and written by getKeyString, so both directions depend on the
   // same spelling.
   struct CharMapping
   {
      const char* name;
      // Zero marks the end row. A row with character 0 placed earlier would hide the rows after it
      // from both searches.
      U32 character;
   };

   const CharMapping sCharNames[] = {
      {"space", 0x20},  {"doublequote", 0x22}, {"apostrophe", 0x27}, {"comma", 0x2C},
      {"minus", 0x2D},  {"period", 0x2E},      {"backslash", 0x5C},  {"grave", 0x60},
      {"super2", 0xB2}, {"super3", 0xB3},      {"acute", 0xB4},      {"nomatch", 0},
   };

   // Decides which characters may stand for a key as themselves. Space (0x20) is left out, so the
   // space key falls through to its name "space" instead of producing a blank, which the parser
   // would take for the end of the modifiers.
   bool isPrintable(U32 c)
   {
      return (c >= 0x21 && c <= 0x7E) || c == 0x91 || c == 0x92 || (c >= 0xA0 && c <= 0xFF);
   }

   // One pending release.
   struct BreakEntry
   {
      // The first three fields form the lookup key: device kind, device index and control code.
      // Modifiers are not part of it, so letting go of shift before the key itself still finds the
      // entry.
      U32 deviceType;
      U32 deviceInst;
      U32 objInst;
      // Null for a bindCmd binding; the release then evaluates breakConsoleCommand instead of
      // calling a function.
      InternedString consoleFunction;
      // Owned by the entry: a duplicate of the node's text, freed when the entry is used, replaced
      // or cleared. It must not point into a node, since the node may be gone by the time of the
      // release.
      char* breakConsoleCommand;
      // The flags and the numbers below are copied at press time, so the release value goes
      // through the same transform as the press even if the key is rebound in between.
      U32 flags;
      F32 deadZoneBegin;
      F32 deadZoneEnd;
      F32 scaleFactor;
   };

   // Lives for the program (a standard vector: it outlives the engine's
   // allocator at exit).
   std::vector<BreakEntry>& breakTable()
   {
      // Constructed on the first call and then shared by the ActionMap objects, which is why a
      // press seen by one map can be released through another.
      static std::vector<BreakEntry> table;
      return table;
   }

   // Turns null into an empty string, so the command texts stored by processBindCmd are allocated
   // strings that freeNodeTexts can release.
   char* copyText(const char* text)
   {
      return V_STRDUP(text ? text : "");
   }

   // Any bit of a pair sets the pair.
   U32 expandModifiers(U32 modifiers)
   {
      // Modifier masks hold a left and right bit per modifier, and bindings store whole pairs. An
      // event carrying just 0x01 becomes 0x03, and 0x05 becomes 0x0F, so a plain equality test
      // matches whichever side was pressed. Bits above 0xFF are dropped.
      U32 expanded = 0;
      if (modifiers & 0x03)
         expanded |= 0x03;
      if (modifiers & 0x0C)
         expanded |= 0x0C;
      if (modifiers & 0x30)
         expanded |= 0x30;
      if (modifiers & 0xC0)
         expanded |= 0xC0;
      return expanded;
   }

   // Shapes a press or release value in a fixed order: range, inversion, scale, dead zone. With
   // Ranged, Inverted and a scale of 2, an input of 0.75 becomes 0.5, then -0.5, then -1.
   F32 transformPress(U32 flags, F32 value, F32 scale, F32 deadBegin, F32 deadEnd)
   {
      if (flags & ActionMap::Ranged)
      {
         // Maps 0..1 onto -1..1, so a release value of 0 becomes -1 here and not 0. Inversion is
         // therefore a sign change in this branch, while the unranged branch mirrors within 0..1:
         // 0.25 becomes 0.75.
         value = 2.0f * value - 1.0f;
         if (flags & ActionMap::Inverted)
            value = -value;
      }
      else if (flags & ActionMap::Inverted)
         value = 1.0f - value;
      if (flags & ActionMap::HasScale)
         value *= scale;
      // The limits are compared with the scaled value and both ends are included. With a zone of 0
      // to 0.1 and a scale of 2, an input of 0.04 gives 0.08 and is zeroed, while 0.06 gives 0.12
      // and passes.
      if ((flags & ActionMap::HasDeadZone) && value >= deadBegin && value <= deadEnd)
         value = 0.0f;
      return value;
   }

   // Script functions receive the value as text, in their one argument. Callers read what they
   // need from a node or entry beforehand, because the script run here may change bindings.
   void callFunction(InternedString function, F32 value)
   {
      char text[64];
      strCopyN(text, Con::floatResult(value), sizeof(text) - 1);
      // Terminates the text even when the copy filled the 63 characters it was allowed.
      text[sizeof(text) - 1] = 0;
      Con::executeArgs(2, static_cast<const char*>(function), text);
   }

   void appendText(std::string& out, const char* text)
   {
      out += text ? text : "";
   }

   // Writes the text as a quoted script string. Escaping keeps quotes inside a command from ending
   // the string early when the saved file is run; null and empty both give a pair of quotes, so
   // the argument count of bindCmd stays right.
   void appendEscaped(std::string& out, const char* text)
   {
      out += '"';
      if (text && *text)
      {
         // One byte more than the escaped length, for the terminator.
         U32 size = Con::escapedLength(text) + 1;
         char* escaped = static_cast<char*>(V_ALLOC(size));
         Con::addEscapes(escaped, size, text);
         out += escaped;
         V_FREE(escaped);
      }
      out += '"';
   }

   // An unnamed map is referred to by its id text, so a binding line has something to call the
   // method on.
   const char* mapName(ActionMap* map)
   {
      return map->getName() ? static_cast<const char*>(map->getName()) : map->getIdString();
   }

   // Builds one binding line (without its ending).
   bool bindingLine(ActionMap* map, const ActionMap::DeviceMap& device, const ActionMap::Node& node,
                    std::string& out)
   {
      // The 16 bytes match the limit that getDeviceName gives its formatting calls; the two must
      // change together.
      char deviceName[16];
      char keyString[64];
      if (!ActionMap::getDeviceName(device.deviceType, device.deviceInst, deviceName))
         return false;
      if (!ActionMap::getKeyString(node.action, keyString))
         return false;
      // Both lookups have succeeded by now, so a false return leaves out untouched. A true return
      // replaces what it held before.
      out = mapName(map);
      // The closing ");" is left to the caller, which adds it for the console and for a file with
      // different line endings.
      out += (node.flags & ActionMap::BindCmd) ? ".bindCmd(" : ".bind(";
      out += deviceName;
      out += ", \"";
      out += ActionMap::modifierPrefix(node.modifiers);
      out += keyString;
      out += '"';
      // A bindCmd node carries BindCmd as its sole flag, so it skips this argument and the two
      // number blocks below, which fits the four arguments that bindCmd takes.
      if (node.flags & (ActionMap::Ranged | ActionMap::HasScale | ActionMap::HasDeadZone | ActionMap::Inverted))
      {
         out += ", ";
         if (node.flags & ActionMap::HasScale)
            out += 'S';
         if (node.flags & ActionMap::Ranged)
            out += 'R';
         if (node.flags & ActionMap::HasDeadZone)
            out += 'D';
         if (node.flags & ActionMap::Inverted)
            out += 'I';
      }
      char number[64];
      if (node.flags & ActionMap::HasDeadZone)
      {
         // The argument order is flags, dead zone, scale, the order in which processBind reads
         // them. The two limits share one quoted argument because processBind scans both from a
         // single string, for example "0 0.1".
         strFormat(number, sizeof(number), ", \"%g %g\"", node.deadZoneBegin, node.deadZoneEnd);
         out += number;
      }
      if (node.flags & ActionMap::HasScale)
      {
         strFormat(number, sizeof(number), ", %g", node.scaleFactor);
         out += number;
      }
      if (node.flags & ActionMap::BindCmd)
      {
         out += ", ";
         appendEscaped(out, node.makeConsoleCommand);
         out += ", ";
         appendEscaped(out, node.breakConsoleCommand);
      }
      else
      {
         out += ", ";
         appendText(out, node.consoleFunction);
      }
      return true;
   }

   // Frees the two command texts a node owns and clears the pointers, so that calling it again, or
   // reusing the node for a new binding, cannot free them twice. The function name is interned and
   // is not freed here.
   void freeNodeTexts(ActionMap::Node& node)
   {
      if (node.makeConsoleCommand)
         V_FREE(node.makeConsoleCommand);
      if (node.breakConsoleCommand)
         V_FREE(node.breakConsoleCommand);
      node.makeConsoleCommand = nullptr;
      node.breakConsoleCommand = nullptr;
   }
}

// ---------------------------------------------------------------------------

ActionMap::ActionMap() = default;

// Frees the command texts before the device maps that hold their nodes. Releases still pending are
// unaffected, since the shared table keeps its own copies.
ActionMap::~ActionMap()
{
   for (DeviceMap* map : mDeviceMaps)
   {
      for (Node& node : map->nodeMap)
         freeNodeTexts(node);
      delete map;
   }
   mDeviceMaps.clear();
}

bool ActionMap::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Joins the group only after the parent has accepted the object; a missing group does not make
   // the registration fail.
   if (SimGroup* group = Sim::actionMapGroup())
      group->addObject(this);
   return true;
}

// ---------------------------------------------------------------------------
// Texts

bool ActionMap::getDeviceTypeAndInstance(const char* device, U32& deviceType, U32& deviceInstance)
{
   // Matches the device name by its beginning, ignoring case, and reads what follows as the
   // instance number. Both outputs are set only when true is returned.
   if (!device)
      return false;
   U32 prefix;
   if (strCompareNNoCase(device, "keyboard", 8) == 0)
   {
      deviceType = KeyboardDeviceKind;
      prefix = 8;
   }
   else if (strCompareNNoCase(device, "mouse", 5) == 0)
   {
      deviceType = MouseDeviceKind;
      prefix = 5;
   }
   else if (strCompareNNoCase(device, "joystick", 8) == 0)
   {
      deviceType = JoystickDeviceKind;
      prefix = 8;
   }
   else
      return false;
   // "mouse" has nothing after its prefix and gives instance 0, while "joystick1" gives 1.
   // Negative numbers are raised to 0 before the unsigned conversion, which would otherwise make
   // them huge.
   S32 instance = device[prefix] ? strToInt(device + prefix) : 0;
   deviceInstance = instance < 0 ? 0 : U32(instance);
   return true;
}

// Writes the name that getDeviceTypeAndInstance can parse again. The buffer must hold at least 16
// bytes; an unknown type leaves it unwritten and returns false.
bool ActionMap::getDeviceName(U32 deviceType, U32 deviceInstance, char* buffer)
{
   switch (deviceType)
   {
   case KeyboardDeviceKind: strCopy(buffer, "keyboard"); return true;
   case MouseDeviceKind: strFormat(buffer, 16, "mouse%d", S32(deviceInstance)); return true;
   case JoystickDeviceKind: strFormat(buffer, 16, "joystick%d", S32(deviceInstance)); return true;
   default:
      Con::error("ActionMap::getDeviceName: unknown device type specified, %d (inst: %d)", S32(deviceType),
                 S32(deviceInstance));
      return false;
   }
}

// Turns a control code back into the text a binding uses: first by the character the key produces,
// then by letter and digit arithmetic, then by the name table. Callers pass 64 bytes; on failure
// nothing is written.
bool ActionMap::getKeyString(U32 action, char* buffer)
{
   U16 c = Input::getAscii(action, 0);
   if (isPrintable(c))
   {
      for (const CharMapping& m : sCharNames)
      {
         if (m.character == 0)
            break;
         // A named character is written by its name, so a comma key gives "comma" and not a bare
         // comma.
         if (m.character == c)
         {
            strCopy(buffer, m.name);
            return true;
         }
      }
      buffer[0] = char(c);
      buffer[1] = 0;
      return true;
   }
   // Reached when the key has no printable character. The code is then an offset from the first
   // letter, so KEY_A + 2 gives "C"; the parser accepts either case for letters.
   if (action >= KEY_A && action <= KEY_Z)
   {
      buffer[0] = char('A' + (action - KEY_A));
      buffer[1] = 0;
      return true;
   }
   if (action >= KEY_0 && action <= KEY_0 + 9)
   {
      buffer[0] = char('0' + (action - KEY_0));
      buffer[1] = 0;
      return true;
   }
   // Covers what has no character, such as function keys, mouse buttons and axes. The end row is
   // tested before the comparison, so its code can never be returned as a match.
   for (const CodeMapping& m : sKeyNames)
   {
      if (m.code == 0xFFFFFFFFu)
         break;
      if (m.code == action)
      {
         strCopy(buffer, m.name);
         return true;
      }
   }
   Con::error("ActionMap::getKeyString: no string for action %d", S32(action));
   return false;
}

// Splits a descriptor such as "shift-ctrl a" at its first space into modifiers and key. That
// example gives modifiers 0x0F and the code for A. Without a space the whole text is the key, so
// "ctrl-a" is refused. Modifiers may already have been written when false is returned; kind and
// action are set only on success.
bool ActionMap::parseEventDescriptor(const char* text, U32& modifiers, U32& kind, U32& action)
{
   if (!text)
      return false;
   // Descriptors are short; one longer than the parse buffer names no key.
   char copy[256];
   if (strLength(text) >= sizeof(copy))
      return false;
   // A copy is needed because the split below writes terminators into the text.
   strCopy(copy, text);

   modifiers = 0;
   const char* keyPart = copy;
   char* space = strFindChar(copy, ' ');
   if (space)
   {
      *space = 0;
      keyPart = space + 1;
      // Walks the words between dashes. Only the part before the space is cut this way, so "ctrl
      // -" still binds the minus key. A word that is not recognised is ignored and does not fail
      // the descriptor.
      for (char* word = copy; word;)
      {
         char* dash = strFindChar(word, '-');
         if (dash)
            *dash = 0;
         // Whole pairs are set, matching what expandModifiers makes of an event's mask. "alt" and
         // "cmd" set the same pair, so they name the same binding.
         if (strCompareNoCase(word, "shift") == 0)
            modifiers |= 0x03;
         else if (strCompareNoCase(word, "ctrl") == 0)
            modifiers |= 0x0C;
         else if (strCompareNoCase(word, "alt") == 0 || strCompareNoCase(word, "cmd") == 0)
            modifiers |= 0x30;
         else if (strCompareNoCase(word, "opt") == 0)
            modifiers |= 0xC0;
         word = dash ? dash + 1 : nullptr;
      }
   }

   U32 length = U32(strLength(keyPart));
   if (length == 1)
   {
      // Read as unsigned, so characters from 0xA0 up compare correctly on platforms where char is
      // signed.
      U8 c = U8(keyPart[0]);
      if (!isPrintable(c))
         return false;
      U16 code = Input::getKeyCode(c);
      kind = SI_KEY;
      // A key code beyond KEY_HELP is used directly. Otherwise letters and digits are worked out
      // from the character, with "c" and "C" both giving KEY_A + 2, and other characters are
      // refused.
      if (code > KEY_HELP)
         action = code;
      else if (c >= 'a' && c <= 'z')
         action = KEY_A + (c - 'a');
      else if (c >= 'A' && c <= 'Z')
         action = KEY_A + (c - 'A');
      else if (c >= '0' && c <= '9')
         action = KEY_0 + (c - '0');
      else
         return false;
      return true;
   }
   if (length == 0)
      return false;

   for (const CharMapping& m : sCharNames)
   {
      if (m.character == 0)
         break;
      if (strCompareNoCase(keyPart, m.name) == 0)
      {
         U16 code = Input::getKeyCode(U16(m.character));
         if (code > KEY_HELP)
         {
            kind = SI_KEY;
            action = code;
            return true;
         }
         // The name was found but its character has no usable key code, so the search goes on in
         // the key table, which also has names such as "space" and "comma".
         break;
      }
   }
   // Tried last, and the match ignores case. The row also supplies the kind, which tells keys,
   // buttons and axes apart.
   for (const CodeMapping& m : sKeyNames)
   {
      if (m.code == 0xFFFFFFFFu)
         break;
      if (strCompareNoCase(keyPart, m.name) == 0)
      {
         kind = m.kind;
         action = m.code;
         return true;
      }
   }
   return false;
}

// Returns the modifier text with a trailing space, which is the separator parseEventDescriptor
// splits on. The 0x30 pair is written as "alt" alone but as "cmd" once 0xC0 joins it; both words
// parse back to the same bits. No modifiers gives an empty string.
const char* ActionMap::modifierPrefix(U32 modifiers)
{
   switch (expandModifiers(modifiers))
   {
   case 0x03: return "shift ";
   case 0x0C: return "ctrl ";
   case 0x0F: return "shift-ctrl ";
   case 0x30: return "alt ";
   case 0x33: return "shift-alt ";
   case 0x3C: return "ctrl-alt ";
   case 0x3F: return "shift-ctrl-alt ";
   case 0xC0: return "opt ";
   case 0xC3: return "shift-opt ";
   case 0xCC: return "ctrl-opt ";
   case 0xCF: return "shift-ctrl-opt ";
   case 0xF0: return "cmd-opt ";
   case 0xF3: return "cmd-shift-opt ";
   case 0xFC: return "cmd-ctrl-opt ";
   case 0xFF: return "cmd-shift-ctrl-opt ";
   default: return "";
   }
}

// Describes a pressed control as text that parseEventDescriptor understands, for example
// "shift-ctrl " followed by the key's name. A null event or a code with no name gives an empty
// string.
const char* ActionMap::describeBinding(const InputEventData* event)
{
   char keyString[64];
   if (!event || !getKeyString(event->controlCode, keyString))
      return "";
   const char* prefix = modifierPrefix(event->modifiers);
   U32 size = U32(strLength(prefix) + strLength(keyString) + 1);
   char* out = Con::resultBuffer(size);
   strFormat(out, size, "%s%s", prefix, keyString);
   return out;
}

// ---------------------------------------------------------------------------
// Nodes

const ActionMap::Node* ActionMap::findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action) const
{
   // Finds the binding for an event. The event's mask is widened first because nodes hold whole
   // pairs, as the parser made them; the raw mask would miss when only one side is held.
   U32 expanded = expandModifiers(modifiers);
   for (const DeviceMap* map : mDeviceMaps)
   {
      if (map->deviceType != deviceType || map->deviceInst != deviceInst)
         continue;
      for (const Node& node : map->nodeMap)
         if (node.modifiers == expanded &&
             (node.action == action || (node.action == KEY_ANYKEY && action >= 33 && action <= 126)))
            return &node;
      // There is a single map per device and instance, as getNode reuses an existing one, so a
      // miss here ends the search.
      return nullptr;
   }
   return nullptr;
}

// Returns the existing node for this combination or adds one, creating the device's map as needed.
// Callers pass modifiers from the parser and then fill in the remaining fields.
ActionMap::Node* ActionMap::getNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action)
{
   DeviceMap* device = nullptr;
   for (DeviceMap* map : mDeviceMaps)
      if (map->deviceType == deviceType && map->deviceInst == deviceInst)
      {
         device = map;
         break;
      }
   if (!device)
   {
      device = V_NEW DeviceMap;
      device->deviceType = deviceType;
      device->deviceInst = deviceInst;
      mDeviceMaps.push_back(device);
   }
   for (Node& node : device->nodeMap)
      if (node.modifiers == modifiers && node.action == action)
         return &node;
   Node node;
   node.modifiers = modifiers;
   node.action = action;
   device->nodeMap.push_back(node);
   // Points into the node list, so it is good only until nodes are added or removed. The bind
   // methods fill the node at once and keep no pointer.
   return &device->nodeMap.last();
}

void ActionMap::removeNode(DeviceMap* map, U32 index)
{
   // Texts go first: once the node is erased nothing else refers to them. Later nodes move down by
   // one, which is why the loops that call this run backwards.
   freeNodeTexts(map->nodeMap[index]);
   map->nodeMap.erase(index);
}

// Looks a binding up from script text. The match is exact, unlike the search for events: no
// fallback to the unmodified key and no "anykey" match. Null means either bad text or no such
// binding.
const ActionMap::Node* ActionMap::nodeFor(const char* device, const char* action)
{
   U32 deviceType, deviceInst, modifiers, kind, code;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst) ||
       !parseEventDescriptor(action, modifiers, kind, code))
      return nullptr;
   for (const DeviceMap* map : mDeviceMaps)
      if (map->deviceType == deviceType && map->deviceInst == deviceInst)
         for (const Node& node : map->nodeMap)
            if (node.modifiers == modifiers && node.action == code)
               return &node;
   return nullptr;
}

// ---------------------------------------------------------------------------
// Binding

bool ActionMap::processBind(S32 argc, const char** argv)
{
   // Takes device, action, an optional flag text with its numbers, then the function name. The
   // request is checked completely before anything is removed or stored, so a refused bind leaves
   // the map as it was.
   if (argc < 3)
      return false;
   const char* device = argv[0];
   const char* action = argv[1];
   U32 deviceType, deviceInst, modifiers, kind, code;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst))
   {
      Con::print("processBind: unknown device: %s", device);
      return false;
   }
   if (!parseEventDescriptor(action, modifiers, kind, code))
   {
      Con::print("Could not create a description for binding: %s", action);
      return false;
   }

   U32 flags = 0;
   F32 deadBegin = 0.0f, deadEnd = 0.0f, scale = 1.0f;
   S32 next = 2;
   if (argc > 3)
   {
      const char* flagText = argv[2];
      for (const char* p = flagText; *p; p++)
      {
         // Letters without a case here are skipped, and upper and lower case mean the same.
         switch (*p)
         {
         case 'D':
         case 'd': flags |= HasDeadZone; break;
         case 'I':
         case 'i': flags |= Inverted; break;
         case 'R':
         case 'r':
         case 'S':
         case 's': flags |= HasScale; break;
         default: break;
         }
      }
      // Four arguments with the flag text alone, plus one for a dead zone and one for a scale.
      // With "SD" the count must be 6: device, action, flags, zone, scale, command.
      S32 expected = 4 + ((flags & HasDeadZone) ? 1 : 0) + ((flags & HasScale) ? 1 : 0);
      if (argc != expected)
      {
         Con::print("Improperly specified bind for key: %s", flagText);
         return false;
      }
      next = 3;
      if (flags & HasDeadZone)
      {
         // Both limits must scan, or the zone collapses to 0..0; the flag stays set, but then only
         // a value of exactly 0 falls inside.
         if (strScan(argv[next], "%g %g", &deadBegin, &deadEnd) != 2)
            deadBegin = deadEnd = 0.0f;
         next++;
      }
      // The increment leaves next on the command, the last argument.
      if (flags & HasScale)
         scale = strToFloat(argv[next++]);
   }
   else if (argc != 3)
      return false;
   const char* command = argv[next];

   // A function is bound to one control at a time within a map, so its earlier bindings are
   // removed first, on whatever device they are. An empty command skips this, or binding nothing
   // to one key would drop other empty bindings.
   if (command && *command)
   {
      // Counting down keeps the indexes still to be visited valid after an erase.
      for (DeviceMap* map : mDeviceMaps)
         for (U32 i = map->nodeMap.size(); i-- > 0;)
         {
            const Node& node = map->nodeMap[i];
            if (!(node.flags & BindCmd) && node.consoleFunction &&
                strCompareNoCase(node.consoleFunction, command) == 0)
               removeNode(map, i);
         }
   }

   // Fetched only after the removals, since erasing nodes could shift the list under the pointer.
   Node* node = getNode(deviceType, deviceInst, modifiers, code);
   // The node may be a reused one holding bindCmd texts, which would leak if they were merely
   // overwritten.
   freeNodeTexts(*node);
   node->flags = flags;
   node->deadZoneBegin = deadBegin;
   node->deadZoneEnd = deadEnd;
   node->scaleFactor = scale;
   // An empty name is stored for an empty command. Such a node still matches, so the press is
   // consumed without calling anything and does not reach other maps.
   node->consoleFunction = gStringTable->intern(command ? command : "");
   return true;
}

bool ActionMap::processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd)
{
   U32 deviceType, deviceInst, modifiers, kind, code;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst))
   {
      Con::print("processBindCmd: unknown device: %s", device);
      return false;
   }
   if (!parseEventDescriptor(action, modifiers, kind, code))
   {
      Con::print("Could not create a description for binding: %s", action);
      return false;
   }
   // Movement reports a value again and again and has no press or release to hang two commands on.
   // The SI_MOVE branch calls a console function only, so command texts bound here would never
   // run.
   if (code == SI_XPOV || code == SI_YPOV || (code >= SI_XAXIS && code <= SI_YPOV2))
   {
      Con::warn("ActionMap::processBindCmd - Cannot use 'bindCmd' with a move event type. Use 'bind' instead.");
      return false;
   }
   Node* node = getNode(deviceType, deviceInst, modifiers, code);
   freeNodeTexts(*node);
   // Assigning, not adding, drops dead zone, scale and inversion flags left from an earlier bind
   // of the same key.
   node->flags = BindCmd;
   node->deadZoneBegin = node->deadZoneEnd = 0.0f;
   node->scaleFactor = 1.0f;
   // Null is what marks the release as a command text: the SI_BREAK branch tests this field, not
   // the BindCmd flag.
   node->consoleFunction = nullptr;
   node->makeConsoleCommand = copyText(makeCmd);
   node->breakConsoleCommand = copyText(breakCmd);
   return true;
}

// Removes the binding for one exact combination. False means that the text could not be parsed;
// when nothing was bound there the result is still true.
bool ActionMap::processUnbind(const char* device, const char* action)
{
   U32 deviceType, deviceInst, modifiers, kind, code;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst) ||
       !parseEventDescriptor(action, modifiers, kind, code))
      return false;
   for (DeviceMap* map : mDeviceMaps)
   {
      if (map->deviceType != deviceType || map->deviceInst != deviceInst)
         continue;
      for (U32 i = map->nodeMap.size(); i-- > 0;)
         if (map->nodeMap[i].modifiers == modifiers && map->nodeMap[i].action == code)
            removeNode(map, i);
      return true;
   }
   return true;
}

// ---------------------------------------------------------------------------
// Saving

void ActionMap::dumpActionMap(const char* fileName, bool append)
{
   // With no file name the binding lines go to the console, without the header that recreates the
   // map. A binding whose device or key cannot be named is left out.
   if (!fileName)
   {
      for (const DeviceMap* map : mDeviceMaps)
         for (const Node& node : map->nodeMap)
         {
            std::string line;
            if (bindingLine(this, *map, node, line))
               Con::print("%s);", line.c_str());
         }
      return;
   }

   char path[1024];
   // The name is expanded first, as the write check must judge the real path and not the script's
   // shorthand.
   if (!Con::expandGamePath(path, sizeof(path), fileName) || !gResourceManager ||
       !Platform::isSafeWritePath(path))
   {
      Con::error("Unable to open file '%s' for writing.", fileName);
      return;
   }

   // The old text when appending; the whole file then goes to a temporary
   // file that replaces the old one only once it is complete.
   std::string text;
   // When there is no old file yet, appending simply starts from empty text, without the title
   // line.
   if (append && Platform::isPlainFile(path))
   {
      FileStream old;
      if (!old.openPath(path, File::Read))
      {
         Con::error("Unable to open file '%s' for writing.", path);
         return;
      }
      U32 size = old.length();
      text.resize(size);
      // An empty file skips the read, so a zero length does not count as a failure.
      if (size && !old.readBytes(size, text.data()))
      {
         Con::error("Unable to open file '%s' for writing.", path);
         return;
      }
      old.closeFile();
   }
   if (!append)
      text += "// Velmira Input Map File\n";
   const char* name = mapName(this);
   // The saved script deletes a map of the same name and creates it anew before the bindings
   // follow. Running it therefore replaces the old bindings and does not mix with them.
   text += "if (isObject(";
   text += name;
   text += ")) ";
   text += name;
   text += ".delete();\nnew ActionMap(";
   text += name;
   text += ");\n";
   for (const DeviceMap* map : mDeviceMaps)
      for (const Node& node : map->nodeMap)
      {
         std::string line;
         if (bindingLine(this, *map, node, line))
         {
            text += line;
            text += ");\n";
         }
      }

   FileStream file;
   if (!gResourceManager->openForSafeWriting(file, path))
   {
      Con::error("Unable to open file '%s' for writing.", path);
      return;
   }
   bool written = file.writeBytes(U32(text.size()), text.data());
   // Called after a failed write as well: the flag tells it whether the new text is complete, and
   // the target must not be replaced when it is false.
   if (!gResourceManager->finishSafeWriting(file, path, written))
      Con::error("Unable to open file '%s' for writing.", path);
}

// ---------------------------------------------------------------------------
// Queries

const char* ActionMap::getBinding(const char* command)
{
   // Finds the first binding of a function, ignoring case, and returns device and key separated by
   // a tab. Bindings made with bindCmd have no function name and are passed over. No match gives
   // an empty string.
   for (const DeviceMap* map : mDeviceMaps)
      for (const Node& node : map->nodeMap)
      {
         if ((node.flags & BindCmd) || !node.consoleFunction || strCompareNoCase(node.consoleFunction, command) != 0)
            continue;
         char deviceName[16];
         char keyString[64];
         if (!getDeviceName(map->deviceType, map->deviceInst, deviceName) || !getKeyString(node.action, keyString))
            return "";
         const char* prefix = modifierPrefix(node.modifiers);
         // The extra 2 bytes are the tab and the terminator.
         U32 size = U32(strLength(deviceName) + strLength(prefix) + strLength(keyString) + 2);
         char* out = Con::resultBuffer(size);
         strFormat(out, size, "%s\t%s%s", deviceName, prefix, keyString);
         return out;
      }
   return "";
}

const char* ActionMap::getCommand(const char* device, const char* action)
{
   const Node* node = nodeFor(device, action);
   if (!node)
      return "";
   if (node->flags & BindCmd)
   {
      // For a bindCmd binding the answer is the press command, a tab, then the release command, so
      // a script can take the two apart. An ordinary binding gives just its function name.
      const char* make = node->makeConsoleCommand ? node->makeConsoleCommand : "";
      const char* brk = node->breakConsoleCommand ? node->breakConsoleCommand : "";
      U32 size = U32(strLength(make) + strLength(brk) + 2);
      char* out = Con::resultBuffer(size);
      strFormat(out, size, "%s\t%s", make, brk);
      return out;
   }
   return node->consoleFunction ? static_cast<const char*>(node->consoleFunction) : "";
}

bool ActionMap::isInverted(const char* device, const char* action)
{
   const Node* node = nodeFor(device, action);
   if (!node)
   {
      Con::error("The input event specified by %s %s is not in this action map!", device, action);
      return false;
   }
   // Since false also stands for an unknown binding, the console error is what tells the two cases
   // apart.
   return (node->flags & Inverted) != 0;
}

F32 ActionMap::getScale(const char* device, const char* action)
{
   const Node* node = nodeFor(device, action);
   if (!node)
   {
      Con::error("The input event specified by %s %s is not in this action map!", device, action);
      return 1.0f;
   }
   // A binding without a scale answers 1, the factor that changes nothing, and so does an unknown
   // one after its error.
   return (node->flags & HasScale) ? node->scaleFactor : 1.0f;
}

const char* ActionMap::getDeadZone(const char* device, const char* action)
{
   const Node* node = nodeFor(device, action);
   if (!node)
   {
      Con::error("The input event specified by %s %s is not in this action map!", device, action);
      return "";
   }
   // A binding without a dead zone gives "0 0", while an unknown one gives an empty string, so a
   // script can tell them apart.
   if (!(node->flags & HasDeadZone))
      return "0 0";
   char* out = Con::resultBuffer(64);
   strFormat(out, 64, "%g %g", node->deadZoneBegin, node->deadZoneEnd);
   return out;
}

// ---------------------------------------------------------------------------
// Events

bool ActionMap::processAction(const InputEventData* event)
{
   // Returns true when the event was consumed, even if the binding is empty. False is returned
   // only on paths where no script has run, a property handleEvent relies on.
   switch (event->action)
   {
   case SI_MAKE:
   {
      const Node* node = findNode(event->deviceKind, event->deviceIndex, event->modifiers, event->controlCode);
      // A key held together with a modifier falls back to its plain binding, so shift with W still
      // triggers W unless "shift w" is bound itself.
      if (!node && event->modifiers)
         node = findNode(event->deviceKind, event->deviceIndex, 0, event->controlCode);
      if (!node)
         return false;
      // Worked out before the break table is touched or any script runs, while the node is certain
      // to exist.
      F32 value = transformPress(node->flags, event->value, node->scaleFactor, node->deadZoneBegin,
                                node->deadZoneEnd);

      // The release goes to this binding whatever happens to the map.
      std::vector<BreakEntry>& table = breakTable();
      BreakEntry* entry = nullptr;
      // A second press without a release in between, as key repeat can produce, reuses the entry;
      // there is at most one pending release per control.
      for (BreakEntry& e : table)
         if (e.deviceType == event->deviceKind && e.deviceInst == event->deviceIndex &&
             e.objInst == event->controlCode)
         {
            entry = &e;
            break;
         }
      if (!entry)
      {
         BreakEntry fresh = {event->deviceKind, event->deviceIndex, event->controlCode, nullptr, nullptr, 0,
                             0.0f, 0.0f, 1.0f};
         table.push_back(fresh);
         // The pointer is good until the table next grows or shrinks, so the entry is filled
         // completely before the script below, which could cause either.
         entry = &table.back();
      }
      else if (entry->breakConsoleCommand)
      {
         V_FREE(entry->breakConsoleCommand);
         entry->breakConsoleCommand = nullptr;
      }
      entry->consoleFunction = node->consoleFunction;
      // Duplicated because the node frees its own text when it is rebound or removed, possibly
      // while the key is still down.
      entry->breakConsoleCommand = node->breakConsoleCommand ? V_STRDUP(node->breakConsoleCommand) : nullptr;
      entry->flags = node->flags;
      entry->deadZoneBegin = node->deadZoneBegin;
      entry->deadZoneEnd = node->deadZoneEnd;
      entry->scaleFactor = node->scaleFactor;

      // The node's texts are copied before the script runs: the script may
      // rebind or delete this map.
      if (node->flags & BindCmd)
      {
         if (node->makeConsoleCommand && *node->makeConsoleCommand)
         {
            char* make = V_STRDUP(node->makeConsoleCommand);
            Con::evalString(make);
            V_FREE(make);
         }
      }
      else if (node->consoleFunction && *node->consoleFunction)
         callFunction(node->consoleFunction, value);
      return true;
   }
   case SI_BREAK:
   {
      std::vector<BreakEntry>& table = breakTable();
      for (U32 i = 0; i < table.size(); i++)
      {
         BreakEntry& e = table[i];
         if (e.deviceType != event->deviceKind || e.deviceInst != event->deviceIndex ||
             e.objInst != event->controlCode)
            continue;
         // Copied out and erased before the script runs, so the script can change the shared table
         // without disturbing this release. The copy now owns the command text and frees it at the
         // end.
         BreakEntry entry = e;
         table.erase(table.begin() + i);
         // An unranged, uninverted binding passes a release value of 0 on as 0, so a function
         // bound with bind is called twice: once for the press and once for the release.
         F32 value = transformPress(entry.flags, event->value, entry.scaleFactor, entry.deadZoneBegin,
                                    entry.deadZoneEnd);
         if (!entry.consoleFunction)
         {
            if (entry.breakConsoleCommand && *entry.breakConsoleCommand)
               Con::evalString(entry.breakConsoleCommand);
         }
         else if (*entry.consoleFunction)
            callFunction(entry.consoleFunction, value);
         if (entry.breakConsoleCommand)
            V_FREE(entry.breakConsoleCommand);
         return true;
      }
      // No press was recorded for this control, for instance because no map had it bound or the
      // table was cleared. The caller may offer the release elsewhere.
      return false;
   }
   case SI_MOVE:
   {
      // Movement is looked up by the event's controlKind, not its controlCode as presses are, so
      // nodes for axes match on the axis code that the name table supplied.
      const Node* node = findNode(event->deviceKind, event->deviceIndex, event->modifiers, event->controlKind);
      if (!node && event->modifiers)
         node = findNode(event->deviceKind, event->deviceIndex, 0, event->controlKind);
      if (!node)
         return false;
      // The movement counts as handled although nothing is called, which keeps it from reaching
      // maps further down.
      if (!node->consoleFunction || !*node->consoleFunction)
         return true;
      F32 value = event->value;
      if (node->flags & Inverted)
         value = -value;
      if (node->flags & HasScale)
         value *= node->scaleFactor;
      // Tested after inversion and scaling, so the limits refer to the final value. Mouse movement
      // skips the dead zone: small steps there are real motion, not a stick resting off centre.
      if (event->deviceKind != MouseDeviceKind && (node->flags & HasDeadZone) && value >= node->deadZoneBegin &&
          value <= node->deadZoneEnd)
         value = 0.0f;
      callFunction(node->consoleFunction, value);
      return true;
   }
   default:
      return false;
   }
}

bool ActionMap::handleEventGlobal(const InputEventData* event)
{
   // Offers the event to the first map of the active set only. That map is never asked by
   // handleEvent, so a caller needs both calls to cover the whole set.
   SimSet* active = Sim::activeActionMapSet();
   if (!active || active->empty())
      return false;
   ActionMap* map = dynamic_cast<ActionMap*>(active->first());
   return map && map->processAction(event);
}

bool ActionMap::handleEvent(const InputEventData* event)
{
   SimSet* active = Sim::activeActionMapSet();
   if (!active)
      return false;
   // Runs from the last map down to index 1, so the map pushed most recently gets the first say.
   // With three maps the order is 2, then 1. Going on after a false result is sound because no
   // script ran in that case, so the set and the index still agree.
   for (U32 i = active->size(); i-- > 1;)
   {
      ActionMap* map = dynamic_cast<ActionMap*>(active->at(i));
      if (map && map->processAction(event))
         return true;
   }
   return false;
}

// Forgets the pending releases without running them. A key still held down at this moment has its
// later release reported as unhandled, unless it is pressed again first.
void ActionMap::clearBreakTable()
{
   for (BreakEntry& e : breakTable())
      if (e.breakConsoleCommand)
         V_FREE(e.breakConsoleCommand);
   breakTable().clear();
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(ActionMap, bind, void, 5, 10, "actionMap.bind( device, action, [modifier spec, mod...], command )")
{
   // The script's own arguments begin at index 2, so processBind sees the device at 0. The minimum
   // of 5 therefore leaves it the 3 arguments it needs.
   object->processBind(argc - 2, argv + 2);
}

ConsoleMethod(ActionMap, bindCmd, void, 6, 6, "actionMap.bindCmd( device, action, makeCmd, breakCmd )")
{
   object->processBindCmd(argv[2], argv[3], argv[4], argv[5]);
}

ConsoleMethod(ActionMap, unbind, void, 4, 4, "actionMap.unbind( device, action )")
{
   object->processUnbind(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, save, void, 2, 4, "actionMap.save( [fileName], [append] )")
{
   // Without a file name the bindings are printed to the console; append is off unless it is
   // given.
   const char* fileName = argc > 2 ? argv[2] : nullptr;
   bool append = argc > 3 ? strToBool(argv[3]) : false;
   object->dumpActionMap(fileName, append);
}

ConsoleMethod(ActionMap, push, void, 2, 2, "actionMap.push()")
{
   // The end of the set is where handleEvent starts, so pushing a map puts it ahead of the others
   // there.
   if (SimSet* active = Sim::activeActionMapSet())
      active->moveToEnd(object);
}

ConsoleMethod(ActionMap, pop, void, 2, 2, "actionMap.pop()")
{
   // Keys held down while the map is popped still get their release, because it is kept in the
   // shared table and not in the map.
   if (SimSet* active = Sim::activeActionMapSet())
      active->detachObject(object);
}

ConsoleMethod(ActionMap, getBinding, const char*, 3, 3, "actionMap.getBinding( command )")
{
   return object->getBinding(argv[2]);
}

ConsoleMethod(ActionMap, getCommand, const char*, 4, 4, "actionMap.getCommand( device, action )")
{
   return object->getCommand(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, isInverted, bool, 4, 4, "actionMap.isInverted( device, action )")
{
   return object->isInverted(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, getScale, F32, 4, 4, "actionMap.getScale( device, action )")
{
   return object->getScale(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, getDeadZone, const char*, 4, 4, "actionMap.getDeadZone( device, action )")
{
   return object->getDeadZone(argv[2], argv[3]);
}
