// Tab completion of variables, functions and an object's methods.
#include "consoleTestUtil.h"

#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
   // Presses tab on the text with the cursor at its end; returns the text.
   std::string pressTab(char* buffer, bool forward = true)
   {
      U32 cursor = U32(std::strlen(buffer));
      U32 end = Con::completeInput(buffer, cursor, 256, forward);
      EXPECT_EQ(end, U32(std::strlen(buffer)));
      return buffer;
   }

   const char* noopCommand(SimObject*, S32, const char**) { return ""; }
}

TEST(ConsoleCompletion, VariablesCycleInCaseInsensitiveOrder)
{
   contest::ensureConsole();
   Con::writeVariable("$conComp::beta", "1");
   Con::writeVariable("$conComp::Alpha", "1");
   Con::writeVariable("$conComp::gamma", "1");
   Con::writeVariable("$conCompOther", "1");

   char buffer[256] = "echo($conComp::";
   EXPECT_EQ(pressTab(buffer), "echo($conComp::Alpha");
   EXPECT_EQ(pressTab(buffer), "echo($conComp::beta");
   EXPECT_EQ(pressTab(buffer), "echo($conComp::gamma");
   // Past the last name nothing changes.
   EXPECT_EQ(pressTab(buffer), "echo($conComp::gamma");
   EXPECT_EQ(pressTab(buffer, false), "echo($conComp::beta");

   // Backward from the bare base starts at the last name.
   std::strcpy(buffer, "$conComp::");
   EXPECT_EQ(pressTab(buffer, false), "$conComp::gamma");
}

TEST(ConsoleCompletion, FunctionsOfTheGlobalNamespace)
{
   contest::ensureConsole();
   Con::addNativeFunction("conCompFnB", noopCommand, "", 1, 1);
   Con::addNativeFunction("conCompFnA", noopCommand, "", 1, 1);
   char buffer[256] = "x = concompfn";
   EXPECT_EQ(pressTab(buffer), "x = conCompFnA");
   EXPECT_EQ(pressTab(buffer), "x = conCompFnB");

   // An empty buffer, and a cursor at 0, change nothing.
   char empty[8] = "";
   EXPECT_EQ(Con::completeInput(empty, 0, 8, true), 0u);

   // The result is cut to the room the caller gives.
   char small[16] = "conCompF";
   U32 cursor = Con::completeInput(small, 8, 10, true);
   EXPECT_EQ(cursor, 9u);
   EXPECT_STREQ(small, "conCompFn");
}

TEST(ConsoleCompletion, MethodsOfANamedObject)
{
   contest::ensureConsole();
   bool startedSim = false;
   if (!Sim::isStarted())
   {
      Sim::startSim();
      startedSim = true;
   }
   Namespace* ns = Con::namespaceByName(gStringTable->intern("ConCompClass"));
   ns->addNative(gStringTable->intern("setAlpha"), noopCommand, "", 2, 2);
   ns->addNative(gStringTable->intern("setBeta"), noopCommand, "", 2, 2);
   ns->addNative(gStringTable->intern("other"), noopCommand, "", 2, 2);
   SimObject* object = V_NEW SimObject;
   ASSERT_TRUE(object->addToSim("conCompObj"));
   object->setNamespace(ns);

   char buffer[256] = "conCompObj.se";
   EXPECT_EQ(pressTab(buffer), "conCompObj.setAlpha");
   EXPECT_EQ(pressTab(buffer), "conCompObj.setBeta");

   char missing[256] = "conCompNobody.se";
   EXPECT_EQ(pressTab(missing), "conCompNobody.se");
   char leadingDot[256] = ".se";
   EXPECT_EQ(pressTab(leadingDot), ".se");
   // An object name longer than any buffer the console keeps.
   std::string longName = std::string(6000, 'n') + ".se";
   std::vector<char> longBuffer(longName.begin(), longName.end());
   longBuffer.push_back(0);
   EXPECT_EQ(Con::completeInput(longBuffer.data(), U32(longName.size()), 4096, true), U32(longName.size()));
   EXPECT_EQ(std::string(longBuffer.data()), longName);

   object->dispose();
   // The object has gone: a new completion finds nothing to complete.
   char again[256] = "conCompObj.o";
   EXPECT_EQ(pressTab(again), "conCompObj.o");
   if (startedSim)
      Sim::stopSim();
}
