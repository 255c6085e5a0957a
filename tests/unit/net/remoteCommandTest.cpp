// Remote commands between the halves of an in-process game connection, and
// the tagged-string script functions.
#include "unit/console/simTestUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"

#include "game/gameConnection.h"
#include "sim/netStringTable.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>

using nettest::netStep;

namespace
{
   // Both ends of one local connection live in this process, so a command sent from script is
   // queued on one end, carried over by netStep, and run as a serverCmd or clientCmd function.
   // Those functions append what they received to $gnLog, and settle() moves the network on and
   // returns that text. The log is not cleared by settle(), so a case clears it before its handler
   // runs. The string table is a member with an initializer, which puts it in place before SetUp
   // makes the connections.
   class RemoteCommands : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         client = new GameConnection;
         ASSERT_TRUE(client->addToSim());
         ASSERT_STREQ("", client->connectLocal());
         server = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
         ASSERT_NE(nullptr, server);
         // commandToClient needs the id of the connection that stands for the client on the server
         // side, so script gets it as $gnServer.
         Con::writeVariable("gnServer", std::to_string(server->getId()).c_str());
         Con::evalString("$gnLog = \"\";"
                         "function serverCmdGnHello(%client, %a, %b) { $gnLog = $gnLog @ \"S:\" @ %client @ \",\" @ %a @ \",\" @ %b @ \";\"; }"
                         "function clientCmdGnHello(%a, %b) { $gnLog = $gnLog @ \"C:\" @ %a @ \",\" @ %b @ \";\"; }"
                         "function clientCmdGnCount(%a, %b, %c) { $gnLog = $gnLog @ \"N:\" @ %a @ \"|\" @ %b @ \"|\" @ %c @ \";\"; }");
      }
      std::string settle()
      {
         // Runs a fixed 40 steps of 40 ms, 1600 ms in all, so that commands which must not arrive
         // get their chance too.
         for (int i = 0; i < 40; i++)
            netStep(40);
         return Con::readVariable("gnLog");
      }
      void TearDown() override
      {
         // The string table goes last, so that it is still there for whatever the fixture's own
         // teardown releases.
         SimFixture::TearDown();
         mStrings.reset();
      }
      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
      GameConnection* client = nullptr;
      GameConnection* server = nullptr;
   };

   // The text behind the first blank of a received tagged argument.
   std::string shown(const std::string& text)
   {
      // A received tag is character 1, an id, a blank and the text, so "12 Hi Bob!" behind that
      // character gives "Hi Bob!". Later blanks belong to the text.
      size_t blank = text.find(' ');
      return blank == std::string::npos ? text : text.substr(blank + 1);
   }
}

TEST_F(RemoteCommands, BothWaysWithTaggedPlaceholdersAndTrailingEmpties)
{
   Con::evalString("commandToServer('GnHello', 7, \"x\");");
   EXPECT_EQ("S:" + std::to_string(server->getId()) + ",7,x;", settle());

   Con::evalString("$gnLog = \"\"; commandToClient($gnServer, 'GnHello', 7, \"x\");");
   EXPECT_EQ("C:7,x;", settle());

   // A tagged argument with %1 is expanded with the argument after it,
   // which still arrives itself; a tagged filler gives only its text.
   Con::evalString("$gnLog = \"\"; commandToClient($gnServer, 'GnCount', 'Hi %1!', \"Bob\");");
   std::string log = settle();
   ASSERT_EQ(0u, log.find("N:"));
   // Cuts the first argument out from behind "N:" up to the first bar, with its tag prefix still
   // on it.
   std::string first = log.substr(2, log.find('|') - 2);
   EXPECT_EQ(1, first[0]);
   EXPECT_EQ("Hi Bob!", shown(first));
   EXPECT_NE(std::string::npos, log.find("|Bob|;"));
   Con::evalString("$gnLog = \"\"; commandToClient($gnServer, 'GnCount', 'Hi %1!', 'Alice');");
   log = settle();
   EXPECT_NE(std::string::npos, log.find(" Hi Alice!|")) << log;

   // Trailing empty arguments are dropped; empty ones between stay.
   U32 queued = server->countQueuedEvents();
   Con::evalString("commandToClient($gnServer, 'GnCount', \"a\", \"\", \"\");");
   EXPECT_EQ(queued + 1, server->countQueuedEvents());
   // The command is only queued at this point; its handler runs during settle(), so clearing the
   // log here loses nothing.
   Con::evalString("$gnLog = \"\";");
   EXPECT_EQ("N:a||;", settle());
   // If the leading empty argument were dropped, "b" would move to the first place and the log
   // would read N:b||;.
   Con::evalString("$gnLog = \"\"; commandToClient($gnServer, 'GnCount', \"\", \"b\");");
   EXPECT_EQ("N:|b|;", settle());
}

TEST_F(RemoteCommands, UntaggedCommandsAndUnknownFunctions)
{
   contest::CapturedOutput output;
   U32 queued = server->countQueuedEvents();
   Con::evalString("commandToClient($gnServer, \"GnHello\", 1);");
   EXPECT_TRUE(output.saw("Remote Command Error - command must be a tag."));
   EXPECT_EQ(queued, server->countQueuedEvents());
   // Not a connection, or no server connection: nothing at all.
   Con::evalString("commandToClient(999999, 'GnHello', 1);");
   EXPECT_EQ(queued, server->countQueuedEvents());

   // The sender cannot know that the function does not exist. The message comes from the receiving
   // end, hence settle() before the check.
   Con::evalString("commandToClient($gnServer, 'GnNobodyHome', 1);");
   settle();
   EXPECT_TRUE(output.saw("clientCmdGnNobodyHome: Unknown command."));
}

TEST_F(RemoteCommands, TheThirtyThirdTagEvictsTheLeastRecentlyUsedAndItIsSentAgain)
{
   std::string script = "$gnLog = \"\";";
   for (int i = 0; i < 33; i++)
      script += "commandToClient($gnServer, 'GnCount', 'gnT" + std::to_string(i) + "');";
   Con::evalString(script.c_str());
   std::string log = settle();
   // The blank and the bar pin down the whole text; without the bar, gnT3 would also match gnT32.
   EXPECT_NE(std::string::npos, log.find(" gnT0|")) << log;
   EXPECT_NE(std::string::npos, log.find(" gnT32|")) << log;
   // 33 tags and the command's own: the oldest ones were evicted; using the
   // first again maps it anew and it still arrives as itself.
   contest::CapturedOutput output;
   // Output is captured only from here on, so the mapping line below must come from this second
   // use.
   Con::evalString("$gnLog = \"\"; commandToClient($gnServer, 'GnCount', 'gnT0');");
   log = settle();
   EXPECT_NE(std::string::npos, log.find(" gnT0|")) << log;
   bool mapped = false;
   for (const std::string& text : output.texts())
      mapped = mapped || text.rfind("Mapping string: gnT0 to index: ", 0) == 0;
   EXPECT_TRUE(mapped);
}

TEST_F(RemoteCommands, TaggedStringFunctions)
{
   Con::evalString("$gnA = addTaggedString(\"gnFormat %1 and %3\"); $gnB = addTaggedString(\"gnFormat %1 and %3\");");
   std::string a = Con::readVariable("gnA");
   EXPECT_EQ(a, std::string(Con::readVariable("gnB")));
   ASSERT_EQ(1, a[0]);
   U32 id = U32(std::stoul(a.substr(1)));
   // Adding the same text twice gives the same tag and counts two references, which is why two
   // removals are needed below.
   EXPECT_EQ(2, gNetStringTable->entry(id)->scriptRefs);

   // A bare id works as well as the full tag.
   EXPECT_EQ("gnFormat %1 and %3", std::string(Con::evalFormatted("return getTaggedString(%u);", id)));
   EXPECT_EQ("gnFormat %1 and %3", std::string(Con::evalString("return getTaggedString($gnA);")));
   EXPECT_EQ("gnFormat one and ", std::string(Con::evalString("return buildTaggedString($gnA, \"one\");")));
   // %3 takes the third filler; the 2 is left out because the format has no %2.
   EXPECT_EQ("gnFormat 1 and 3", std::string(Con::evalString("return buildTaggedString($gnA, 1, 2, 3);")));
   Con::evalString("$gnC = addTaggedString(\"gnEnds 100%\");");
   // A percent sign with no digit after it stays as it is.
   EXPECT_EQ("gnEnds 100%", std::string(Con::evalString("return buildTaggedString($gnC);")));

   Con::evalString("removeTaggedString($gnA);");
   EXPECT_STREQ("gnFormat %1 and %3", gNetStringTable->stringForId(id));
   Con::evalString("removeTaggedString($gnA);");
   EXPECT_EQ(nullptr, gNetStringTable->stringForId(id));
   // $gnA still holds the old tag text, but its id no longer leads to a string.
   EXPECT_EQ("", std::string(Con::evalString("return getTaggedString($gnA);")));
   Con::evalString("removeTaggedString($gnC);");
}
