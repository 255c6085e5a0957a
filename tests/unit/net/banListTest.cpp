// The ban list: bans for a time or for good, by id, expiry
// on the way through isBanned, and the exported script that re-creates the
// list.
#include "unit/console/simTestUtil.h"
#include "testUtil.h"

#include "game/net/banList.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
   U32 gBanFakeNow = 1000000;
   U32 banFakeClock() { return gBanFakeNow; }

   class BanListTable : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         BanList::instance()->clearAll();
         gBanFakeNow = 1000000;
         BanList::setClock(banFakeClock);
      }
      void TearDown() override
      {
         BanList::instance()->clearAll();
         BanList::setClock(nullptr);
         SimFixture::TearDown();
      }
      std::string eval(const std::string& text) { return Con::evalString(text.c_str()); }
      // "id address until" per entry, in list order.
      std::string listed()
      {
         std::string text;
         for (const BanList::BanInfo& info : BanList::instance()->entries())
            text += std::to_string(info.uniqueId) + " " + info.transportAddress + " " +
                    std::to_string(info.bannedUntil) + ";";
         return text;
      }
   };
}

TEST_F(BanListTable, AddsForATimeOrForGoodAndKeepsOneEntryPerId)
{
   eval("BanList::add(11, \"IP:10.1.2.3:28000\", -1);"
        "BanList::add(12, \"IPX:00000001:0A0B0C0D0E0F:28000\", 60);"
        "BanList::addAbsolute(13, \"ip:10.9.9.9\", 2000000);");
   EXPECT_EQ(listed(), "11 IP:10.1.2.3:* 0;12 IPX:00000001:0A0B0C0D0E0F:28000 1000060;13 ip:10.9.9.9 2000000;");

   // The same id again: only its end time changes.
   eval("BanList::addAbsolute(12, \"IP:10.5.5.5:1\", 3000000);");
   EXPECT_EQ(listed(), "11 IP:10.1.2.3:* 0;12 IPX:00000001:0A0B0C0D0E0F:28000 3000000;13 ip:10.9.9.9 2000000;");
   // A ban that has already ended adds nothing; an unknown id removes nothing.
   eval("BanList::addAbsolute(14, \"IP:10.6.6.6:1\", 999999); BanList::removeBan(99, \"\");");
   EXPECT_EQ(BanList::instance()->entries().size(), 3u);
   eval("BanList::removeBan(13, \"anything\");");
   EXPECT_EQ(listed(), "11 IP:10.1.2.3:* 0;12 IPX:00000001:0A0B0C0D0E0F:28000 3000000;");

   // Address texts are kept to 127 characters.
   BanList::instance()->addBan(15, std::string(300, 'x').c_str(), 0);
   EXPECT_EQ(std::string(BanList::instance()->entries()[BanList::instance()->entries().size() - 1].transportAddress), std::string(127, 'x'));

   // Wrong argument counts do nothing.
   contest::CapturedOutput out;
   eval("BanList::add(16, \"IP:10.7.7.7:1\");");
   EXPECT_EQ(BanList::instance()->entries().size(), 3u);
}

TEST_F(BanListTable, IsBannedMatchesTheIdOnlyAndDropsEndedBans)
{
   eval("BanList::add(21, \"IP:10.1.2.3:28000\", -1); BanList::add(22, \"IP:10.4.4.4:5\", 30);"
        "BanList::add(23, \"IP:10.8.8.8:5\", 100);");
   EXPECT_EQ(eval("return BanList::isBanned(21, \"\");"), "1");
   EXPECT_EQ(eval("return BanList::isBanned(21, \"IP:10.99.99.99:1\");"), "1");
   // Other players behind the banned player's address keep playing.
   EXPECT_EQ(eval("return BanList::isBanned(500, \"IP:10.1.2.3:28000\");"), "0");
   EXPECT_EQ(eval("return BanList::isBanned(500, \"IP:10.1.2.3:40000\");"), "0");
   EXPECT_EQ(eval("return BanList::isBanned(500, \"ip:10.1.2.3\");"), "0");
   EXPECT_EQ(eval("return BanList::isBanned(500, \"\");"), "0");

   // Past its end a ban answers false and leaves the list; a permanent one stays.
   gBanFakeNow += 31;
   EXPECT_EQ(eval("return BanList::isBanned(22, \"IP:10.4.4.4:5\");"), "0");
   EXPECT_EQ(listed(), "21 IP:10.1.2.3:* 0;23 IP:10.8.8.8:* 1000100;");
   gBanFakeNow += 1000000;
   EXPECT_EQ(eval("return BanList::isBanned(21, \"\");"), "1");
   EXPECT_EQ(listed(), "21 IP:10.1.2.3:* 0;23 IP:10.8.8.8:* 1000100;")
      << "the walk stops at the entry found";
   EXPECT_EQ(eval("return BanList::isBanned(0, \"\");"), "0");
   EXPECT_EQ(listed(), "21 IP:10.1.2.3:* 0;");
}

TEST_F(BanListTable, ExportedFileRestoresTheSameList)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   Platform::makeDirectories("game/");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));

   eval("BanList::export(\"game/empty.cs\");");
   EXPECT_EQ(testutil::readFile("game/empty.cs"), "");

   // An address a player chose: its quotes and escapes stay text.
   eval("BanList::add(31, \"IP:10.1.2.3:28000\", -1); BanList::add(32, \"IP:10.2.2.2:1\", 600);"
        "BanList::add(33, \"x\\\"); $blInjected = 1; //\\\\\", -1);");
   std::string before = listed();
   eval("BanList::export(\"game/bans.cs\");");
   EXPECT_EQ(testutil::readFile("game/bans.cs"),
             "BanList::addAbsolute(31, \"IP:10.1.2.3:*\", 0);\r\n"
             "BanList::addAbsolute(32, \"IP:10.2.2.2:*\", 1000600);\r\n"
             "BanList::addAbsolute(33, \"x\\\"); $blInjected = 1; //\\\\\", 0);\r\n");

   // Moved, the list cleared, then executed again: the same list.
   // (The game starts again: its folders are scanned anew.)
   std::rename("game/bans.cs", "game/moved.cs");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   BanList::instance()->clearAll();
   EXPECT_EQ(eval("return exec(\"game/moved.cs\");"), "1");
   EXPECT_EQ(listed(), before);
   EXPECT_EQ(eval("return $blInjected;"), "");
   // The bans are by id, as before: the address kept as "IP:10.1.2.3:*"
   // refuses nobody else from it.
   EXPECT_EQ(eval("return BanList::isBanned(31, \"IP:10.7.7.7:1\");"), "1");
   EXPECT_EQ(eval("return BanList::isBanned(34, \"IP:10.1.2.3:28000\");"), "0");
   EXPECT_EQ(eval("return BanList::isBanned(35, \"IP:10.2.2.2:1\");"), "0");

   // Only inside the game's folders.
   eval("BanList::export(\"/tmp/velmira-bans-outside.cs\"); BanList::export(\"game/../outside.cs\");");
   EXPECT_FALSE(Platform::isPlainFile("/tmp/velmira-bans-outside.cs"));
   EXPECT_FALSE(Platform::isPlainFile("outside.cs"));
}

TEST_F(BanListTable, MethodsCalledOnAnInstanceActOnTheOneList)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   Platform::makeDirectories("game/");
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   contest::CapturedOutput out;
   // Two instances, as a server script might make them; each call acts on
   // the one list, whichever instance it is called on.
   eval("$blA = new BanList(); $blB = new BanList(Bans);"
        "$blA.add(41, \"IP:10.1.2.3:28000\", -1);"
        "Bans.addAbsolute(42, \"IP:10.4.4.4:5\", 2000000);"
        "$blB.add(43, \"IP:10.5.5.5:5\", 60);");
   EXPECT_EQ(listed(), "41 IP:10.1.2.3:* 0;42 IP:10.4.4.4:* 2000000;43 IP:10.5.5.5:* 1000060;");
   EXPECT_EQ(eval("return $blB.isBanned(41, \"\");"), "1");
   EXPECT_EQ(eval("return BanList::isBanned(42, \"\");"), "1");
   eval("$blA.removeBan(42, \"\");");
   EXPECT_EQ(eval("return Bans.isBanned(42, \"\");"), "0");
   eval("$blA.export(\"game/bans.cs\");");
   EXPECT_EQ(testutil::readFile("game/bans.cs"),
             "BanList::addAbsolute(41, \"IP:10.1.2.3:*\", 0);\r\n"
             "BanList::addAbsolute(43, \"IP:10.5.5.5:*\", 1000060);\r\n");
   for (const std::string& text : out.texts())
      EXPECT_EQ(std::string::npos, text.find("wrong number of arguments")) << text;

   // A wrong count on an instance is refused as on the class.
   eval("$blA.add(44, \"IP:10.7.7.7:1\");");
   bool refused = false;
   for (const std::string& text : out.texts())
      refused = refused || text.find("BanList::add - wrong number of arguments.") != std::string::npos;
   EXPECT_TRUE(refused);
   EXPECT_EQ(BanList::instance()->entries().size(), 2u);
   // Methods the instance has as an object still work.
   eval("$blA.delete();");
   EXPECT_EQ(eval("return isObject($blA);"), "0");
   EXPECT_EQ(eval("return Bans.isBanned(43, \"\");"), "1");
}
