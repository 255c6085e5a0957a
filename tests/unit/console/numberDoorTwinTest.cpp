// Every number a script hands the engine is taken as the value the number
// door checked, whatever form the script wrote it in: a field of every class
// of the registry, set on two twin objects to the same number written with
// an exponent ("1.2e1", as a script writes 600 * 2000) and with its plain
// digits ("12"), in each place of a field of several numbers, reads back the
// same on both; and every global function of the registry that reads an
// argument as a number answers the same to both forms.
#include "simTestUtil.h"

#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // A number in its plain digits and as a script may write it.
   struct Forms
   {
      const char* plain;
      const char* exponent;
   };
   const Forms kForms[] = {{"12", "1.2e1"}, {"2000", "2e+03"}, {"30", "3E1"}};

   std::vector<std::string> words(const std::string& text)
   {
      std::vector<std::string> list;
      std::string word;
      for (char c : text + " ")
         if (c == ' ' || c == '\t')
         {
            if (!word.empty())
               list.push_back(word);
            word.clear();
         }
         else
            word += c;
      return list;
   }

   bool isNumber(const std::string& word)
   {
      char* end = nullptr;
      std::strtod(word.c_str(), &end);
      return end != word.c_str() && *end == 0;
   }

   std::string joined(const std::vector<std::string>& list)
   {
      std::string text;
      for (const std::string& w : list)
         text += (text.empty() ? "" : " ") + w;
      return text;
   }

   // Classes the walk does not make, with the reason.
   bool leftOutClass(const char* name)
   {
      static const char* const names[] = {
         "GuiCanvas",   // the one canvas: making one binds the window
      };
      for (const char* n : names)
         if (std::strcmp(n, name) == 0)
            return true;
      return false;
   }

   bool holdsNumbers(S32 type)
   {
      return type != TypeString && type != TypeCaseString && type != TypeFilename && type != TypeSimObjectPtr &&
             type != TypeSimObjectName && type != TypeEnum;
   }

   SimObject* make(AbstractClassRep* rep)
   {
      return dynamic_cast<SimObject*>(rep->create());
   }
}

// Two unregistered twins of each class (as a declared block sets its
// fields before the object is added) take each numeric field's text with
// one number in its two forms.
TEST_F(SimFixture, EveryFieldTakesANumberAsTheValueTheDoorChecked)
{
   std::vector<std::string> failures;
   U32 rows = 0, cases = 0;
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      if (leftOutClass(rep->getClassName()))
         continue;
      std::unique_ptr<SimObject> probe(make(rep));
      if (!probe)
         continue;
      for (AbstractClassRep* owner = rep; owner; owner = owner->getParentClass())
         for (const FieldRecord& f : owner->getFieldList())
         {
            if (!f.hasStorage() || !holdsNumbers(f.type))
               continue;
            rows++;
            const char* index = f.elementCount > 1 ? "0" : nullptr;
            const std::string fresh = probe->getFieldText(f.name, index) ? probe->getFieldText(f.name, index) : "";
            std::vector<std::string> base = words(fresh);
            if (base.empty())
               base = {"3", "3", "3", "3"};
            for (size_t place = 0; place < base.size() && place < 6; place++)
            {
               if (!isNumber(base[place]))
                  continue;
               for (const Forms& form : kForms)
               {
                  std::vector<std::string> plainWords = base, exponentWords = base;
                  plainWords[place] = form.plain;
                  exponentWords[place] = form.exponent;
                  const std::string plain = joined(plainWords), exponent = joined(exponentWords);
                  std::unique_ptr<SimObject> a(make(rep)), b(make(rep));
                  ASSERT_TRUE(a && b);
                  contest::CapturedOutput quiet;
                  a->setFieldText(f.name, index, plain.c_str());
                  b->setFieldText(f.name, index, exponent.c_str());
                  const std::string readA = a->getFieldText(f.name, index) ? a->getFieldText(f.name, index) : "";
                  const std::string readB = b->getFieldText(f.name, index) ? b->getFieldText(f.name, index) : "";
                  cases++;
                  // A field that keeps the text as given holds no number.
                  if (readA == plain && readB == exponent)
                     continue;
                  if (readA != readB)
                     failures.push_back(std::string(rep->getClassName()) + "." + f.name + " = \"" + exponent +
                                        "\" reads \"" + readB + "\", \"" + plain + "\" reads \"" + readA + "\"");
               }
            }
         }
   }
   std::string shown;
   for (size_t i = 0; i < failures.size() && i < 40; i++)
      shown += failures[i] + "\n";
   EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " cases (" << rows
                                 << " class/field rows) differ:\n"
                                 << shown;
   EXPECT_GT(rows, 1000u);
   std::printf("%u class/field rows, %u twin cases\n", rows, cases);
}

namespace
{
   // Global functions not called: they end or restart the run, run or
   // write files, open windows, sockets or devices, or wait.
   bool leftOutFunction(const char* name)
   {
      static const char* const names[] = {
         "quit", "restartInstance", "exec", "eval", "compile", "createCanvas", "setNetPort", "connect",
         "telnetSetParameters", "dbgSetParameters", "playJournal", "saveJournal", "schedule", "cancel",
         "call", "setLogMode", "enableWinConsole", "OpenALInitDriver", "OpenALShutdownDriver", "deleteFile",
         "fileDelete", "gotoWebPage", "shellExecute", "lockMouse", "setScreenMode", "setDisplayDevice",
         "setVideoMode", "videoSetGammaCorrection", "setRes", "toggleFullScreen", "screenShot", "panoramaScreenShot",
         "startHeartbeat", "stopHeartbeat", "queryMasterServer", "queryLanServers", "querySingleServer",
         "cancelServerQuery", "stopServerQuery", "startRecording", "stopRecording", "redbookOpen", "redbookPlay",
         "exportCachedFont", "importCachedFont", "populateFontCacheRange", "populateFontCacheString",
         "writeFontCache", "duplicateCachedFont", "profilerDump", "profilerDumpToFile", "setProfilerEnable",
         "profilerEnable", "dumpConsoleClasses", "dumpConsoleFunctions", "export", "deleteVariables",
         "deleteDataBlocks", "purgeResources", "flushTextureCache", "setModPaths", "setShadowDetailLevel",
         "getRealTime", "getSimTime", "getRandom", "getRandomSeed", "setRandomSeed", "backtrace", "trace",
         "debug", "cls", "echo", "warn", "error", "saveScene", "loadScene", "isEventPending", "getEventTimeLeft",
         "getScheduleDuration", "getTimeSinceStart", "expandFilename", "alxCreateSource", "alxPlay", "alxStop",
         "alxStopAll", "alxLoop", "setCurrentDirectory", "openFile", "createPath", "netSimulateLag",
         "buildTaggedString", "addTaggedString", "removeTaggedString", "commandToServer", "commandToClient",
         "messageAll", "disconnect", "allowConnections", "GLEnableMetrics", "GLEnableLogging",
         "createEffectCanvas", "setClipboard", "getClipboard", "setVerticalSync", "getResolutionList",
         "isDeviceFullScreenOnly", "pathCopy", "png2jpg", "setServerInfo", "loadChunkFile",
      };
      for (const char* n : names)
         if (strCompareNoCase(n, name) == 0)
            return true;
      return std::strncmp(name, "save", 4) == 0 || std::strncmp(name, "export", 6) == 0 ||
             std::strncmp(name, "write", 5) == 0 || std::strncmp(name, "delete", 6) == 0;
   }

   std::string callFunction(const char* name, const std::vector<std::string>& args)
   {
      std::vector<const char*> argv{name};
      for (const std::string& a : args)
         argv.push_back(a.c_str());
      contest::CapturedOutput quiet;
      const char* result = Con::execute(S32(argv.size()), argv.data());
      return result ? result : "";
   }
}

// Each argument place of each global native function that answers: a place
// the function reads as a number (12 and 12.0 answer alike, 12 and 13 do
// not) answers to 1.2e1 as to 12.
TEST_F(SimFixture, EveryGlobalFunctionTakesANumberAsTheValueTheDoorChecked)
{
   std::vector<std::string> failures;
   U32 numeric = 0;
   std::vector<NamespaceEntry*> entries;
   for (NamespaceEntry* e = Namespace::global()->getEntryList(); e; e = e->mNext)
      if (e->mKind >= StringCallbackKind && e->mKind <= BoolCallbackKind && e->mKind != VoidCallbackKind &&
          !leftOutFunction(e->mFunctionName))
         entries.push_back(e);
   ASSERT_GT(entries.size(), 50u);
   for (NamespaceEntry* e : entries)
   {
      const S32 least = e->mMinArgs > 2 ? e->mMinArgs : 2;
      const S32 most = e->mMaxArgs == 0 ? least : (e->mMaxArgs < least + 3 ? e->mMaxArgs : least + 3);
      for (S32 argc = least; argc <= most; argc++)
         for (S32 place = 1; place < argc; place++)
         {
            std::vector<std::string> args(size_t(argc - 1), "1");
            auto with = [&](const char* text) {
               std::vector<std::string> a = args;
               a[size_t(place - 1)] = text;
               return callFunction(e->mFunctionName, a);
            };
            if (std::getenv("NUMBER_WALK_TRACE"))
               std::fprintf(stderr, "%s place %d of %d\n", e->mFunctionName, place, argc - 1);
            const std::string plain = with("12");
            if (plain != with("12") || plain != with("12.0") || plain != with("012") || plain == with("13"))
               continue;
            numeric++;
            const std::string exponent = with("1.2e1");
            if (exponent != plain)
               failures.push_back(std::string(e->mFunctionName) + " with 1.2e1 in place " + std::to_string(place) +
                                  " of " + std::to_string(argc - 1) + " answers \"" + exponent + "\", with 12 \"" +
                                  plain + "\"");
         }
   }
   std::string shown;
   for (const std::string& f : failures)
      shown += f + "\n";
   EXPECT_TRUE(failures.empty()) << failures.size() << " of " << numeric << " numeric places differ:\n" << shown;
   EXPECT_GT(numeric, 10u);
   std::printf("%u argument places of %zu functions read as numbers\n", numeric, entries.size());
}
