// Script string packing and the per-connection string table between the two
// halves of an in-process game connection.
#include "unit/console/simTestUtil.h"
#include "unit/net/ghostTestUtil.h"
#include "unit/net/netConnectionTestUtil.h"

#include "game/gameConnection.h"
#include "sim/connectionStringTable.h"
#include "sim/netStringTable.h"

#include <gtest/gtest.h>

#include <memory>

#include <climits>
#include <string>

using nettest::netStep;

TEST(ScriptStringPacking, KindsAndSizes)
{
   struct Case
   {
      const char* text;
      S32 bits;        // bits written
      const char* back;   // what unpacking gives (null: the text itself)
   };
   const Case cases[] = {
      {"", 2, nullptr},
      {"0", 2 + 1 + 1 + 7, nullptr},
      {"-5", 2 + 1 + 1 + 7, nullptr},
      {"127", 2 + 1 + 1 + 7, nullptr},
      {"128", 2 + 1 + 1 + 1 + 15, nullptr},
      {"32767", 2 + 1 + 1 + 1 + 15, nullptr},
      {"32768", 2 + 1 + 1 + 1 + 31, nullptr},
      {"2147483647", 2 + 1 + 1 + 1 + 31, nullptr},
      {"-2147483647", 2 + 1 + 1 + 1 + 31, nullptr},
      {"\x01" "7", 2 + 5, nullptr},
      {"\x01" "39", 2 + 5, "\x01" "7"},
   };
   for (const Case& c : cases)
   {
      U8 bytes[512] = {};
      BitStream out(bytes, sizeof(bytes));
      packScriptString(&out, c.text);
      EXPECT_EQ(c.bits, out.getBitPosition()) << c.text;
      BitStream in(bytes, sizeof(bytes));
      char text[1024];
      unpackScriptString(&in, text);
      EXPECT_STREQ(c.back ? c.back : c.text, text);
      EXPECT_EQ(c.bits, in.getBitPosition());
   }
   // Texts that look like numbers but do not format back, and the most
   // negative integer, travel as text (kind 1).
   for (const char* text : {"007", "+5", "1.5", "-0", "-2147483648", "2147483648", "12abc", "-"})
   {
      U8 bytes[512] = {};
      BitStream out(bytes, sizeof(bytes));
      packScriptString(&out, text);
      BitStream in(bytes, sizeof(bytes));
      EXPECT_EQ(1u, in.unpackUInt(2)) << text;
      BitStream again(bytes, sizeof(bytes));
      char back[1024];
      unpackScriptString(&again, back);
      EXPECT_STREQ(text, back);
   }
   // A truncated stream unpacks to nothing.
   U8 two[1] = {0x01 | 0x02};
   BitStream shortStream(two, 1);
   char text[1024] = "junk";
   unpackScriptString(&shortStream, text);
   EXPECT_STREQ("", text);
}

namespace
{
   class StringTranslation : public simtest::SimFixture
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
      }
      void settle()
      {
         for (int i = 0; i < 40; i++)
            netStep(40);
      }
      void TearDown() override
      {
         SimFixture::TearDown();
         mStrings.reset();
      }
      std::unique_ptr<ghosttest::ScopedNetStringTable> mStrings{new ghosttest::ScopedNetStringTable};
      GameConnection* client = nullptr;
      GameConnection* server = nullptr;
   };
}

TEST_F(StringTranslation, ThirtyThreeTagsEvictTheLeastRecentlyUsedOne)
{
   ConnectionStringTable* table = server->getStringTable();
   ASSERT_NE(nullptr, table);
   std::vector<U32> ids;
   for (int i = 0; i < 33; i++)
      ids.push_back(gNetStringTable->insertString(("gnTag" + std::to_string(i)).c_str()));

   bool acknowledged = true;
   U32 first = table->indexFor(ids[0], &acknowledged);
   EXPECT_FALSE(acknowledged);
   settle();
   EXPECT_EQ(first, table->indexFor(ids[0], &acknowledged));
   EXPECT_TRUE(acknowledged) << "the string event was delivered";
   // The client mapped the index to its own id of the same text.
   U32 received = client->getStringTable()->receivedId(first);
   EXPECT_STREQ("gnTag0", gNetStringTable->stringForId(received));

   for (int i = 1; i < 32; i++)
      table->indexFor(ids[i], nullptr);
   // Every index is taken; tag 0 is the least recently used: the 33rd
   // distinct tag takes its index.
   U32 queued = server->countQueuedEvents();
   U32 index33 = table->indexFor(ids[32], &acknowledged);
   EXPECT_EQ(first, index33);
   EXPECT_FALSE(acknowledged);
   EXPECT_EQ(queued + 1, server->countQueuedEvents());
   EXPECT_EQ(ids[32], table->sentId(first));
   // Tag 0 again: a new index (tag 1's) and a new string event.
   U32 again = table->indexFor(ids[0], &acknowledged);
   EXPECT_NE(first, again);
   EXPECT_FALSE(acknowledged);
   EXPECT_EQ(queued + 2, server->countQueuedEvents());
   settle();
   EXPECT_STREQ("gnTag0", gNetStringTable->stringForId(client->getStringTable()->receivedId(again)));
   EXPECT_STREQ("gnTag32", gNetStringTable->stringForId(client->getStringTable()->receivedId(first)));
   for (U32 id : ids)
      gNetStringTable->removeTaggedString(id, false);
}
