// Native registration and calls: static records, argument-count checks,
// result conversion, calls by name on functions and objects.
#include "consoleTestUtil.h"
#include "simTestUtil.h"

#include "console/consoleInternal.h"
#include "console/simObject.h"
#include "console/stringStack.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using contest::CapturedOutput;

// Static registrations made by this file, applied at console start-up.
ConsoleFunction(conTestStaticInt, S32, 1, 1, "conTestStaticInt()")
{
   // A negative value, so the call below also shows that the sign survives the conversion to text
   // ("-1").
   return -1;
}

// The test expects true to come back as the text "1", not "true".
ConsoleFunction(conTestStaticBool, bool, 1, 1, "")
{
   return true;
}

// One half has an exact binary form, so the expected text is plainly "0.5" with no rounding
// digits.
ConsoleFunction(conTestStaticFloat, F32, 1, 1, "")
{
   return 0.5f;
}

// A maximum of 0 means no upper limit, as in echo's record further down. The count includes the
// function's own name: a call with "a" and "b" gives "argc=3".
ConsoleFunction(conTestStaticString, const char*, 1, 0, "")
{
   char* out = Con::resultBuffer(64);
   std::snprintf(out, 64, "argc=%d", argc);
   return out;
}

// Counts runs of the void function, which has no result that could prove its body ran. Whoever
// checks it sets it to 0 first.
static int gVoidCalls = 0;
ConsoleFunction(conTestStaticVoid, void, 1, 1, "")
{
   gVoidCalls++;
}

// The limits count the name in argv[0], the object slot in argv[1] and one script argument in
// argv[2], so exactly one value must be passed. The object itself arrives separately, as the
// object parameter.
ConsoleMethod(SimObject, conTestMethod, const char*, 3, 3, "(value)")
{
   char* out = Con::resultBuffer(64);
   // Packs all a test needs into one text: the slot as the method sees it, the value, and 1 if an
   // object was given. For an object with id 1234 and value "v" that is "1234/v/1".
   std::snprintf(out, 64, "%s/%s/%d", argv[1], argv[2], object != nullptr);
   return out;
}

// Two records of one name: the one constructed first is applied last and
// stays.
static const char* dupFirst(SimObject*, S32, const char**)
{
   return "first";
}
static const char* dupSecond(SimObject*, S32, const char**)
{
   return "second";
}
// Statics of one source file are constructed in the order they are defined, so the order of these
// two lines decides the result. With the lines swapped, "second" would stay.
static ConsoleRegistration gDuplicateFirst(nullptr, "conTestDuplicate", dupFirst, "", 1, 1);
static ConsoleRegistration gDuplicateSecond(nullptr, "conTestDuplicate", dupSecond, "", 1, 1);

TEST(ConsoleRegistration, NativeResultsBecomeText)
{
   // The static records only take effect at console start-up, so this has to come before the first
   // call by name.
   contest::ensureConsole();
   EXPECT_EQ(contest::call({"conTestStaticInt"}), "-1");
   EXPECT_EQ(contest::call({"conTestStaticBool"}), "1");
   EXPECT_EQ(contest::call({"conTestStaticFloat"}), "0.5");
   EXPECT_EQ(contest::call({"conTestStaticString", "a", "b"}), "argc=3");
   // Set back here so that the check for exactly one run also holds when the test is repeated in
   // one process.
   gVoidCalls = 0;
   EXPECT_EQ(contest::call({"conTestStaticVoid"}), "");
   EXPECT_EQ(gVoidCalls, 1);

   // The entry's kind is derived from the result type given to the macro: S32 gives the Int kind,
   // const char* the String kind, and so on. The calls above show only the converted text, so the
   // record itself is checked here.
   NamespaceEntry* e = Namespace::global()->lookupEntry(contest::intern("conTestStaticInt"));
   ASSERT_NE(e, nullptr);
   EXPECT_EQ(e->mKind, IntCallbackKind);
   EXPECT_STREQ(e->mUsage, "conTestStaticInt()");
   EXPECT_EQ(Namespace::global()->lookupEntry(contest::intern("conTestStaticFloat"))->mKind, FloatCallbackKind);
   EXPECT_EQ(Namespace::global()->lookupEntry(contest::intern("conTestStaticBool"))->mKind, BoolCallbackKind);
   EXPECT_EQ(Namespace::global()->lookupEntry(contest::intern("conTestStaticVoid"))->mKind, VoidCallbackKind);
   EXPECT_EQ(Namespace::global()->lookupEntry(contest::intern("conTestStaticString"))->mKind, StringCallbackKind);
}

TEST(ConsoleRegistration, OfTwoRecordsOfOneNameTheFirstConstructedStays)
{
   contest::ensureConsole();
   EXPECT_EQ(contest::call({"conTestDuplicate"}), "first");
}

// Every namespace holds one entry per name after start-up: a name registered
// twice (above) reuses its entry, so dump and tab completion list it once.
TEST(ConsoleRegistration, EveryNamespaceHoldsOneEntryPerName)
{
   contest::ensureConsole();
   // Counted so that the test can't pass by walking an empty list.
   U32 namespaces = 0;
   for (Namespace* ns = Namespace::first(); ns; ns = ns->next())
   {
      // A new map for each namespace: the same name may well stand in two namespaces, and only a
      // repeat within one is an error. The count goes up before it is compared, so the first
      // sighting gives 1 and a second gives 2 and fails.
      std::map<InternedString, int> seen;
      for (NamespaceEntry* e = ns->getEntryList(); e; e = e->mNext)
         EXPECT_EQ(++seen[e->mFunctionName], 1)
            << (ns->getName() ? ns->getName() : "(global)") << "::" << e->mFunctionName;
      namespaces++;
   }
   // A lower bound and not the exact number, so that adding a class doesn't break the test.
   EXPECT_GT(namespaces, 100u);
   U32 duplicates = 0;
   // The comparison adds 1 for a match and 0 otherwise. The sum must be exactly 1: 0 would mean
   // the name was lost, 2 that the second record made an entry of its own.
   for (NamespaceEntry* e = Namespace::global()->getEntryList(); e; e = e->mNext)
      duplicates += e->mFunctionName == contest::intern("conTestDuplicate");
   EXPECT_EQ(duplicates, 1u);
}

TEST(ConsoleRegistration, AWrongArgumentCountIsRefusedWithTwoWarnings)
{
   CapturedOutput out;
   // echo takes at least one text and any number more.
   EXPECT_EQ(contest::call({"echo"}), "");
   // This has to be an ASSERT: the lines below index both messages, which must not happen if fewer
   // came.
   ASSERT_EQ(out.messages().size(), 2u);
   // The part before "::" is the namespace's name, which is empty for the global one. A method's
   // message has the class there, as in "SimObject::conTestMethod".
   EXPECT_EQ(out.messages()[0].text, "::echo - wrong number of arguments.");
   EXPECT_EQ(out.messages()[1].text, "usage: echo(text [, ... ])");
   EXPECT_EQ(out.messages()[0].level, ConsoleLevelWarning);
   // Level and type are separate: the same two lines are warnings by level and script lines by
   // type in the log.
   std::vector<ConsoleLogLine> lines = contest::lastLogLines(2);
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[0].type, ConsoleTypeScript);
   EXPECT_EQ(lines[1].type, ConsoleTypeScript);

   // Drops the two warnings, so that the next check sees nothing but echo's own line.
   out.clear();
   // Thirteen entries with the name. The twelve texts are joined without a separator into one
   // line.
   contest::call({"echo", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
   EXPECT_EQ(out.texts(), std::vector<std::string>{"abcdefghijkl"});

   // strpos takes two or three script arguments.
   out.clear();
   EXPECT_EQ(contest::call({"strpos", "abcabc", "c"}), "2");
   // The search starts at offset 3, but the result still counts from the start of the text: the
   // second "c" of "abcabc" is at 5, not at 2.
   EXPECT_EQ(contest::call({"strpos", "abcabc", "c", "3"}), "5");
   EXPECT_TRUE(out.messages().empty());
   EXPECT_EQ(contest::call({"strpos", "abcabc"}), "");
   EXPECT_EQ(contest::call({"strpos", "a", "b", "c", "d"}), "");
   // Two refused calls, one with too few arguments and one with too many, at two warnings each.
   EXPECT_EQ(out.messages().size(), 4u);
}

TEST(ConsoleRegistration, UnknownFunctionsWarnAndGiveEmptyText)
{
   CapturedOutput out;
   EXPECT_EQ(contest::call({"conTestNoSuchFunction", "x"}), "");
   // An unknown name gives one warning, not the pair that a wrong count gives, as there is no
   // usage text to print.
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, "conTestNoSuchFunction: Unknown command.");
   EXPECT_EQ(contest::lastLogLines(1)[0].type, ConsoleTypeScript);
   // Names ignore case.
   EXPECT_EQ(contest::call({"CONTESTSTATICINT"}), "-1");
}

TEST(ConsoleRegistration, MethodsRunOnTheirObjectWithItsIdInTheSlot)
{
   CapturedOutput out;
   SimObject object;
   // Methods are looked up through the object's namespace, so this object gets SimObject's by
   // hand. The bare object at the end shows what happens without one.
   object.setNamespace(Con::namespaceByName(contest::intern("SimObject")));
   char idText[16];
   std::snprintf(idText, sizeof(idText), "%d", S32(object.getId()));

   // The text in argv[1] is only a placeholder: Con::execute puts the object's id there for the
   // length of the call. "slot" is chosen so that the check afterwards can tell whether it was put
   // back.
   const char* argv3[3] = {"conTestMethod", "slot", "v"};
   EXPECT_EQ(std::string(Con::execute(&object, 3, argv3)), std::string(idText) + "/v/1");
   EXPECT_STREQ(argv3[1], "slot");   // the caller's slot is given back
   // The current object is set only while a method runs. If it were left behind, a later call
   // without an object could seem to have one.
   EXPECT_EQ(gEvalState.thisObject, nullptr);
   EXPECT_TRUE(out.messages().empty());

   // Four entries against a maximum of three: the method is found, but refused on its count, with
   // the same two warnings a function gets.
   const char* argv4[4] = {"conTestMethod", "slot", "v", "w"};
   EXPECT_STREQ(Con::execute(&object, 4, argv4), "");
   ASSERT_EQ(out.messages().size(), 2u);
   EXPECT_EQ(out.messages()[0].text, "SimObject::conTestMethod - wrong number of arguments.");
   EXPECT_EQ(out.messages()[1].text, "usage: (value)");

   // Fewer than two entries: nothing, silently.
   out.clear();
   // Only the count changes here. The array still holds three entries, so the empty result comes
   // from the 1 and not from missing data.
   EXPECT_STREQ(Con::execute(&object, 1, argv3), "");
   // A method the object does not have: nothing, silently.
   const char* missing[2] = {"conTestNoMethod", ""};
   EXPECT_STREQ(Con::execute(&object, 2, missing), "");
   EXPECT_TRUE(out.messages().empty());

   // Through the variadic form the slot is added for the caller.
   EXPECT_EQ(std::string(Con::executeArgs(&object, 2, "conTestMethod", "z")), std::string(idText) + "/z/1");

   // An object without a namespace.
   SimObject bare;
   // Unlike the two silent cases above, a missing namespace is reported, with the object's id and
   // the method's name.
   bare.setNamespace(nullptr);
   EXPECT_STREQ(Con::execute(&bare, 3, argv3), "");
   ASSERT_EQ(out.messages().size(), 1u);
   EXPECT_EQ(out.messages()[0].text, "Con::execute - " + std::to_string(S32(bare.getId())) + " has no namespace: conTestMethod");
}

TEST(ConsoleRegistration, AMethodCalledWithoutAnObjectIsRefused)
{
   CapturedOutput out;
   NamespaceEntry* entry =
      Con::namespaceByName(contest::intern("SimObject"))->lookupEntry(contest::intern("conTestMethod"));
   ASSERT_NE(entry, nullptr);
   // This is state shared by the whole process, so it is saved here and put back after the call
   // for the tests that follow.
   SimObject* saved = gEvalState.thisObject;
   gEvalState.thisObject = nullptr;
   const char* argv[3] = {"conTestMethod", "1", "v"};
   // Goes straight to the entry, as Con::execute would supply an object. Three entries are the
   // right count, so the missing object is the only reason left to refuse.
   EXPECT_STREQ(entry->invoke(3, argv, &gEvalState), "");
   gEvalState.thisObject = saved;
   // One message where a wrong count would give two, which tells the two refusals apart.
   EXPECT_EQ(out.messages().size(), 1u);
}

TEST(ConsoleRegistration, ExecuteArgsCountsTheNameAndCapsTheArguments)
{
   contest::ensureConsole();
   // The first number counts the name too: 3 stands for the name, "a" and "b".
   EXPECT_STREQ(Con::executeArgs(3, "conTestStaticString", "a", "b"), "argc=3");
   EXPECT_STREQ(Con::executeArgs(1, "conTestStaticInt"), "-1");
   // A null text from native code reaches a native function as "".
   EXPECT_STREQ(Con::executeArgs(3, "strcmp", nullptr, ""), "0");
   // Only two of the three entries are passed. The null text counts as empty, so its length is
   // "0".
   const char* argv[3] = {"strlen", nullptr, nullptr};
   EXPECT_STREQ(Con::execute(2, argv), "0");
   // The empty text given in place of null must not stay in the caller's array.
   EXPECT_EQ(argv[1], nullptr);
}

namespace
{
   // The documentation group of every global function, read as the
   // documentation dumper reads it: the entries between a group's two
   // markers, in the namespace's entry order.
   std::map<std::string, std::string> globalGroups()
   {
      std::map<std::string, std::string> groups;
      // The group being read, or null between groups.
      const char* open = nullptr;
      for (NamespaceEntry* e = Namespace::global()->getEntryList(); e; e = e->mNext)
      {
         // Both markers of a group have the same kind, so position alone tells them apart: with no
         // group open a marker opens one, otherwise it closes the open one whatever its name. This
         // works only if markers come in pairs and groups don't nest. An entry outside any pair
         // gets the group "".
         if (e->mKind == GroupMarkerKind)
            open = open ? nullptr : e->cb.mGroupName;
         else
            groups[e->mFunctionName] = open ? open : "";
      }
      return groups;
   }
}

// Every script function of the console's own Parts, with its limits, usage
// text and documentation group.
TEST(ConsoleRegistration, TheConsoleFunctionsAreAllRegistered)
{
   contest::ensureConsole();
   // Both limits count the function's name, and a maximum of 0 means no limit. So {"strpos", 3, 4}
   // takes two or three script arguments, and {"echo", 2, 0} takes one or more.
   struct Row
   {
      const char* name;
      S32 minArgs, maxArgs;
      NativeKind kind;
      const char* usage;
      const char* group;
   };
   const char* const listRange = "(string text, int index, int endIndex=INF)";
   // Limits, usage text and group are compared exactly, so a change to a registration needs the
   // same change in its row. An empty group means the function stands outside all markers.
   const Row rows[] = {
      {"cls", 1, 1, VoidCallbackKind, "Clear the screen.", "Clipboard"},
      {"getClipboard", 1, 1, StringCallbackKind, "Get text from the clipboard.", "Clipboard"},
      {"setClipboard", 2, 2, BoolCallbackKind, "(string text)Set the system clipboard.", "Clipboard"},
      {"export", 2, 4, VoidCallbackKind, "export(searchString [, fileName [,append]])", ""},
      {"deleteVariables", 2, 2, VoidCallbackKind, "deleteVariables(wildCard)", ""},
      {"backtrace", 1, 1, VoidCallbackKind, "Print the call stack.", ""},
      {"isPackage", 2, 2, BoolCallbackKind, "isPackage(packageName)", "Packages"},
      {"activatePackage", 2, 2, VoidCallbackKind, "activatePackage(packageName)", "Packages"},
      {"deactivatePackage", 2, 2, VoidCallbackKind, "deactivatePackage(packageName)", "Packages"},
      {"expandFilename", 2, 2, StringCallbackKind, "(string filename)", ""},
      {"strcmp", 3, 3, IntCallbackKind, "(string one, string two)Case sensitive string compare.", "StringFunctions"},
      {"stricmp", 3, 3, IntCallbackKind, "(string one, string two)Case insensitive string compare.", "StringFunctions"},
      {"strlen", 2, 2, IntCallbackKind, "(string str)Calculate the length of a string in characters.", "StringFunctions"},
      {"strstr", 3, 3, IntCallbackKind,
       "(string one, string two) Returns the start of the sub string two in one or -1 if not found.", "StringFunctions"},
      {"strpos", 3, 4, IntCallbackKind,
       "(string hay, string needle, int offset=0) Find needle in hay, starting offset bytes in.", "StringFunctions"},
      {"ltrim", 2, 2, StringCallbackKind, "(string value)", "StringFunctions"},
      {"rtrim", 2, 2, StringCallbackKind, "(string value)", "StringFunctions"},
      {"trim", 2, 2, StringCallbackKind, "(string)", "StringFunctions"},
      {"stripChars", 3, 3, StringCallbackKind,
       "(string value, string chars) Remove all the characters in chars from value.", "StringFunctions"},
      {"stripColorCodes", 2, 2, StringCallbackKind,
       "(stringtoStrip) - remove VelmiraML color codes from the string.", "StringFunctions"},
      {"strlwr", 2, 2, StringCallbackKind, "(string) Convert string to lower case.", "StringFunctions"},
      {"strupr", 2, 2, StringCallbackKind, "(string) Convert string to upper case.", "StringFunctions"},
      {"strchr", 3, 3, StringCallbackKind, "(string,char)", "StringFunctions"},
      {"strreplace", 4, 4, StringCallbackKind, "(string source, string from, string to)", "StringFunctions"},
      {"getSubStr", 4, 4, StringCallbackKind,
       "getSubStr(string str, int start, int numChars) Returns the substring of str, starting at start, and "
       "continuing to either the end of the string, or numChars characters, whichever comes first.",
       "StringFunctions"},
      {"stripTrailingSpaces", 2, 2, StringCallbackKind, "stripTrailingSpaces( string )", "StringFunctions"},
      {"getWord", 3, 3, StringCallbackKind, "(string text, int index)", "FieldManipulators"},
      {"getWords", 3, 4, StringCallbackKind, listRange, "FieldManipulators"},
      {"setWord", 4, 4, StringCallbackKind, "newText = setWord(text, index, replace)", "FieldManipulators"},
      {"removeWord", 3, 3, StringCallbackKind, "newText = removeWord(text, index)", "FieldManipulators"},
      {"getWordCount", 2, 2, IntCallbackKind, "getWordCount(text)", "FieldManipulators"},
      {"getField", 3, 3, StringCallbackKind, "getField(text, index)", "FieldManipulators"},
      {"getFields", 3, 4, StringCallbackKind, "getFields(text, index [,endIndex])", "FieldManipulators"},
      {"setField", 4, 4, StringCallbackKind, "newText = setField(text, index, replace)", "FieldManipulators"},
      {"removeField", 3, 3, StringCallbackKind, "newText = removeField(text, index)", "FieldManipulators"},
      {"getFieldCount", 2, 2, IntCallbackKind, "getFieldCount(text)", "FieldManipulators"},
      {"getRecord", 3, 3, StringCallbackKind, "getRecord(text, index)", "FieldManipulators"},
      {"getRecords", 3, 4, StringCallbackKind, "getRecords(text, index [,endIndex])", "FieldManipulators"},
      {"setRecord", 4, 4, StringCallbackKind, "newText = setRecord(text, index, replace)", "FieldManipulators"},
      {"removeRecord", 3, 3, StringCallbackKind, "newText = removeRecord(text, index)", "FieldManipulators"},
      {"getRecordCount", 2, 2, IntCallbackKind, "getRecordCount(text)", "FieldManipulators"},
      {"firstWord", 2, 2, StringCallbackKind, "firstWord(text)", "FieldManipulators"},
      {"restWords", 2, 2, StringCallbackKind, "restWords(text)", "FieldManipulators"},
      {"NextToken", 4, 4, StringCallbackKind, "nextToken(str,token,delim)", "FieldManipulators"},
      {"detag", 2, 2, StringCallbackKind, "detag(textTagString)", "TaggedStrings"},
      {"getTag", 2, 2, StringCallbackKind, "getTag(textTagString)", "TaggedStrings"},
      {"echo", 2, 0, VoidCallbackKind, "echo(text [, ... ])", "Output"},
      {"warn", 2, 0, VoidCallbackKind, "warn(text [, ... ])", "Output"},
      {"error", 2, 0, VoidCallbackKind, "error(text [, ... ])", "Output"},
      {"expandEscape", 2, 2, StringCallbackKind, "expandEscape(text)", "Output"},
      {"collapseEscape", 2, 2, StringCallbackKind, "collapseEscape(text)", "Output"},
      {"setLogMode", 2, 2, VoidCallbackKind, "setLogMode(mode);", "Output"},
      {"setEchoFileLoads", 2, 2, VoidCallbackKind, "setEchoFileLoads(bool);", "Output"},
   };
   // Read once ahead of the loop, since finding one function's group takes a walk over the whole
   // entry list.
   std::map<std::string, std::string> groups = globalGroups();
   for (const Row& r : rows)
   {
      NamespaceEntry* e = Namespace::global()->lookupEntry(contest::intern(r.name));
      // Stops at a missing function, as the checks below read through the entry.
      ASSERT_NE(e, nullptr) << r.name;
      EXPECT_EQ(e->mMinArgs, r.minArgs) << r.name;
      EXPECT_EQ(e->mMaxArgs, r.maxArgs) << r.name;
      EXPECT_EQ(e->mKind, r.kind) << r.name;
      EXPECT_STREQ(e->mUsage, r.usage) << r.name;
      // Looked up by the entry's own spelling, which is the key globalGroups stored. Lookup in the
      // namespace ignores case, but this map does not.
      EXPECT_EQ(groups[e->mFunctionName], r.group) << r.name;
   }
}

TEST(ConsoleRegistration, ScratchSpaceOfRepeatedCallsDoesNotPileUp)
{
   contest::ensureConsole();
   // Registered at run time and not by a static record. The lambda captures nothing, so it can be
   // passed as a plain function pointer.
   Con::addNativeFunction("conTestScratch", [](SimObject*, S32, const char**) -> const char* {
      return Con::intResult(7);
   }, "", 1, 1);
   // After a first call, the buffers keep their size and the stack its
   // place (earlier tests may have grown the buffers: compare with them).
   ASSERT_STREQ(contest::call({"conTestScratch"}).c_str(), "7");
   const U32 bufferSize = gStringStack.bufferSize, argBufferSize = gStringStack.argBufferSize;
   // These three show what a call might leave behind: the stack's position, its saved places and
   // its open frames. Each call has to bring them back to the values read here.
   const U32 start = gStringStack.start, saved = gStringStack.savedCount(), frames = gStringStack.frameCount();
   // So many rounds make even a tiny leftover per call show up: a single byte each would move the
   // start by 100000. ASSERT ends the loop at the first failure instead of reporting it again and
   // again.
   for (int i = 0; i < 100000; i++)
      ASSERT_STREQ(contest::call({"conTestScratch"}).c_str(), "7");
   EXPECT_EQ(gStringStack.bufferSize, bufferSize);
   EXPECT_EQ(gStringStack.argBufferSize, argBufferSize);
   EXPECT_EQ(gStringStack.start, start);
   EXPECT_EQ(gStringStack.savedCount(), saved);
   EXPECT_EQ(gStringStack.frameCount(), frames);
}

namespace
{
   // An engine class of its own: no method of another engine class (but
   // SimObject's) may run on it.
   class ConTestStranger : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(ConTestStranger);
   };

   // Adds nothing to the fixture; it gives the tests below a group name of their own.
   class ConsoleMethodObjects : public simtest::SimFixture
   {
   };

   // Looks for a part of a message, since the tests want to know that a refusal was printed,
   // whatever else was printed beside it.
   bool sawContaining(const CapturedOutput& out, const std::string& text)
   {
      for (const contest::Message& m : out.messages())
         if (m.text.find(text) != std::string::npos)
            return true;
      return false;
   }
}

IMPLEMENT_CONOBJECT(ConTestStranger);

// Every native method of every engine class, reached on an object of another
// class (as a namespace chain that holds the class's namespace would reach
// it): as a method and as a function of the class's namespace, from script
// text and from a function's body, and through Con::execute. Each call is
// refused before the method's body runs, with a message naming the class and
// method, and gives the empty value of the method's result.
TEST_F(ConsoleMethodObjects, EveryNativeMethodRefusesAnObjectOfAnotherClass)
{
   ConTestStranger* stranger = simtest::make<ConTestStranger>();
   ASSERT_NE(stranger, nullptr);
   // Kept so that the object can get its real namespace back before it is disposed of.
   Namespace* own = stranger->getNamespace();
   const std::string id = simtest::idOf(stranger);
   U32 methods = 0;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      // Skips the object's own class and those it derives from, SimObject among them, because
      // their methods may rightly run on it.
      if (stranger->classRep()->isClass(rep))
         continue;
      Namespace* ns = rep->getNameSpace();
      ASSERT_NE(ns, nullptr) << rep->getClassName();
      // Makes the foreign class's methods reachable by name on this object. Without it the method
      // forms below would fail at lookup and would not get as far as the class check.
      stranger->setNamespace(ns);
      for (NamespaceEntry* e = ns->getEntryList(); e; e = e->mNext)
      {
         // Depends on the order of NativeKind: the kinds from String to Bool are taken as the
         // native callbacks, and entries outside that range, such as group markers, are skipped.
         // Static methods are left out because they don't work on an object.
         if (e->mKind < StringCallbackKind || e->mKind > BoolCallbackKind || e->mStaticMethod)
            continue;
         methods++;
         const std::string cls = rep->getClassName();
         const std::string name = e->mFunctionName;
         // The separator is part of the searched text, so a refusal of a method with a longer name
         // that merely begins the same way doesn't match.
         const std::string where = cls + "::" + name + " - ";
         const bool number = e->mKind != StringCallbackKind && e->mKind != VoidCallbackKind;
         const std::string empty = number ? "0" : "";
         // (A number result is read as a script reads a number.)
         const std::string take = number ? "return 0 + " : "return ";
         // Fills in the fewest arguments the method accepts, so that its count is right and only
         // the object can be refused. Entries 0 and 1 are the name and the object. A minimum of 4
         // gives ", 0, 0".
         std::string args;
         for (S32 i = 2; i < e->mMinArgs; i++)
            args += ", 0";
         // The first two forms call the method on the object and need the arguments without the
         // leading comma, so substr drops two characters: ", 0, 0" becomes "0, 0". The last two
         // name the object as first argument, so the text follows it as it is. Of each pair, one
         // runs as plain script text and the other inside a function's body.
         const std::string scripts[] = {
            take + id + "." + name + "(" + args.substr(args.empty() ? 0 : 2) + ");",
            "function conTestCallOn(%o) { " + take + "%o." + name + "(" + args.substr(args.empty() ? 0 : 2) + "); }"
            "return conTestCallOn(" + id + ");",
            take + cls + "::" + name + "(" + id + args + ");",
            "function conTestCallIn(%o) { " + take + cls + "::" + name + "(%o" + args + "); }"
            "return conTestCallIn(" + id + ");",
         };
         for (const std::string& script : scripts)
         {
            // A new capture for each script, so that a message from an earlier form can't satisfy
            // the check for this one.
            CapturedOutput out;
            EXPECT_EQ(contest::eval(script), empty) << script;
            EXPECT_TRUE(sawContaining(out, where)) << script;
         }
         // At least two entries, as Con::execute ignores shorter calls without a word and no
         // refusal would be seen. A minimum of 4 gives four entries, all "0" until the name
         // replaces the first.
         std::vector<const char*> argv(e->mMinArgs > 2 ? size_t(e->mMinArgs) : 2, "0");
         argv[0] = e->mFunctionName;
         CapturedOutput out;
         EXPECT_EQ(std::string(Con::execute(stranger, S32(argv.size()), argv.data())), empty) << where;
         EXPECT_TRUE(sawContaining(out, where)) << where;
      }
   }
   // The object must not be disposed of while it still has the last foreign class's namespace.
   stranger->setNamespace(own);
   stranger->dispose();
   // The GUI controls and the 2D scene classes alone have far more.
   EXPECT_GT(methods, 500u);
}

// While a package extends a class's namespace, the class's native methods sit
// in the package's namespace of that name: they still run only on objects of
// the class.
TEST_F(ConsoleMethodObjects, ANativeMethodOfAClassAPackageExtendsStillChecksItsObject)
{
   contest::eval("package conTestPkg { function GuiButtonBaseCtrl::conTestPkgSay(%this) { return \"conTestPkgSaid\"; } };"
                 "activatePackage(conTestPkg);");
   ConTestStranger* stranger = simtest::make<ConTestStranger>();
   ASSERT_NE(stranger, nullptr);
   Namespace* own = stranger->getNamespace();
   // Taken after the package is active, so the namespace found under this name is the extended
   // one.
   stranger->setNamespace(Con::namespaceByName(contest::intern("GuiButtonBaseCtrl")));
   const std::string id = simtest::idOf(stranger);
   CapturedOutput out;
   // A script function has no class to check, so it runs even on this object. That proves the
   // package's namespace is in use and that the refusals below don't come from a failed lookup.
   EXPECT_EQ(contest::eval("return " + id + ".conTestPkgSay();"), "conTestPkgSaid");
   // Both native calls are refused: the text is not set, and getText gives the empty value of a
   // string result.
   EXPECT_EQ(contest::eval(id + ".setText(\"x\"); return " + id + ".getText();"), "");
   // Here the whole message is checked: class and method, then the object's id and its real class,
   // which the borrowed namespace doesn't change.
   EXPECT_TRUE(sawContaining(out, "GuiButtonBaseCtrl::setText - object " + id + " (ConTestStranger) is not of that class."));
   EXPECT_TRUE(sawContaining(out, "GuiButtonBaseCtrl::getText - "));
   // Clean-up order: the object leaves the package's namespace and is disposed of before the
   // package is deactivated, so nothing still uses that namespace when it goes.
   stranger->setNamespace(own);
   stranger->dispose();
   contest::eval("deactivatePackage(conTestPkg);");
   // The counterpart: on a real button the same two methods work, now that the package is off
   // again. The label is read into %r before the button is deleted.
   EXPECT_EQ(contest::eval("function conTestPkgButton() { %b = new GuiButtonCtrl(); %b.setText(\"ConTestPkgLabel\");"
                           "%r = %b.getText(); %b.delete(); return %r; } return conTestPkgButton();"),
             "ConTestPkgLabel");
}
