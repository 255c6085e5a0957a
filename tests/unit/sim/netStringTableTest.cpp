// NetStringTable: ids, reference counts, growth, reuse of freed ids and the
// expansion of tagged strings with arguments.
#include "unit/console/consoleTestUtil.h"

#include "sim/netStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ctime>
#include <string>

namespace
{
   class NetStrings : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         NetStringTable::destroyGlobal();
         NetStringTable::createGlobal();
         table = gNetStringTable;
      }
      void TearDown() override { NetStringTable::destroyGlobal(); }

      NetStringTable* table = nullptr;
   };

   std::string expand(U32 id, U32 size, S32 argc, const char** argv)
   {
      std::string buffer(size, '\x7f');
      expandTaggedString(id, buffer.data(), size, argc, argv);
      return std::string(buffer.c_str());
   }
}

TEST_F(NetStrings, SameTextSameIdAndCountedReferences)
{
   U32 id = table->insertString("hello");
   EXPECT_EQ(1u, id);
   EXPECT_EQ(id, NetStringTable::tagString("hello"));
   EXPECT_EQ(2, table->entry(id)->engineRefs);
   EXPECT_NE(id, table->insertString("Hello"));   // case-sensitive texts
   table->removeTaggedString(id, false);
   EXPECT_STREQ("hello", table->stringForId(id));
   table->removeTaggedString(id, false);
   EXPECT_EQ(nullptr, table->stringForId(id));
   EXPECT_EQ(nullptr, table->stringForId(0));
   EXPECT_EQ(nullptr, table->stringForId(99999));
}

TEST_F(NetStrings, GrowsWhenTheLastFreeIdIsTaken)
{
   EXPECT_EQ(16u, table->capacity());
   for (U32 i = 1; i <= 14; i++)
      EXPECT_EQ(i, table->insertString(("s" + std::to_string(i)).c_str()));
   EXPECT_EQ(16u, table->capacity());
   EXPECT_EQ(15u, table->insertString("s15"));
   EXPECT_EQ(32u, table->capacity());
   EXPECT_EQ(16u, table->insertString("s16"));
   for (U32 i = 1; i <= 16; i++)
      EXPECT_EQ("s" + std::to_string(i), table->stringForId(i));
}

TEST_F(NetStrings, FreedIdsAreReusedLastFreedFirst)
{
   for (U32 i = 1; i <= 10; i++)
      table->insertString(("t" + std::to_string(i)).c_str());
   table->removeTaggedString(5, false);
   table->removeTaggedString(9, false);
   EXPECT_EQ(9u, table->insertString("new1"));
   EXPECT_EQ(5u, table->insertString("new2"));
   EXPECT_EQ(11u, table->insertString("new3"));
   // The other texts of the chains are still found.
   for (U32 i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 10u})
      EXPECT_EQ(i, table->insertString(("t" + std::to_string(i)).c_str()));
}

TEST_F(NetStrings, ScriptReferencesKeepAnEntryAlive)
{
   contest::CapturedOutput out;
   U32 id = table->insertString("kept");
   table->incScriptRef(id);
   table->removeTaggedString(id, false);
   EXPECT_STREQ("kept", table->stringForId(id));
   table->removeTaggedString(id, true);
   EXPECT_EQ(nullptr, table->stringForId(id));

   U32 other = table->insertString("twice");
   EXPECT_EQ(id, other);   // the freed id is handed out again
   table->insertString("twice");
   table->removeTaggedString(other, true);
   EXPECT_TRUE(out.saw("removeTaggedString failed!  Ref count is already 0 for string: twice"));
   EXPECT_EQ(2, table->entry(other)->engineRefs);
   EXPECT_EQ(0, table->entry(other)->scriptRefs);

   // Removing what is not there changes nothing.
   out.clear();
   U32 gone = table->insertString("gone");
   table->removeTaggedString(gone, false);
   table->removeTaggedString(gone, true);
   table->removeTaggedString(gone, false);
   table->removeTaggedString(12345, false);
   EXPECT_TRUE(out.messages().empty());
   EXPECT_EQ(gone, table->insertString("next"));
   EXPECT_EQ(gone + 1, table->insertString("after"));
}

TEST_F(NetStrings, ExpandsArgumentsIntoTheText)
{
   U32 id = table->insertString("Hi %1, %2%%");
   const char* both[] = {"a", "b"};
   std::string prefix = "\x01" + std::to_string(id) + " ";
   EXPECT_EQ(prefix + "Hi a, b%", expand(id, 256, 2, both));
   EXPECT_EQ(prefix + "Hi a, %", expand(id, 256, 1, both));

   // A tagged argument with its expansion contributes what follows its space.
   const char* tagged[] = {"\x01" "7 Bob", "\x01" "8"};
   EXPECT_EQ(prefix + "Hi Bob, %", expand(id, 256, 2, tagged));

   // Cut to the buffer, always terminated.
   EXPECT_EQ((prefix + "Hi a").substr(0, 5), expand(id, 6, 2, both));
   EXPECT_EQ("\x01" "0 <NULL>", expand(0, 64, 0, nullptr));
   EXPECT_EQ("\x01" "77 <NULL>", expand(77, 64, 0, nullptr));

   U32 end = table->insertString("ends %");
   EXPECT_EQ("\x01" + std::to_string(end) + " ends ", expand(end, 64, 0, nullptr));
}

TEST_F(NetStrings, TaggedStringRefsCountEngineReferences)
{
   U32 id;
   {
      TaggedStringRef a("ref text");
      id = a.getId();
      TaggedStringRef b(a);
      TaggedStringRef c;
      c = b;
      EXPECT_EQ(3, table->entry(id)->engineRefs);
      EXPECT_STREQ("ref text", c.getText());
   }
   EXPECT_EQ(nullptr, table->stringForId(id));
}

namespace
{
   double threadCpuSeconds()
   {
      timespec t;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
   }
}

// Four times the distinct texts costs well under ten times the time to
// tag (a table of fixed buckets walks chains four times as long for each
// text, sixteen times the time); timed in turn, best of three, and every
// text still found under its own id.
TEST_F(NetStrings, TaggingCostsTheSameForEachTextAtAnyCount)
{
   auto tagAll = [](U32 n) {
      NetStringTable::destroyGlobal();
      NetStringTable::createGlobal();
      const double t0 = threadCpuSeconds();
      for (U32 i = 0; i < n; i++)
         gNetStringTable->insertString(("tag " + std::to_string(i)).c_str());
      return threadCpuSeconds() - t0;
   };
   const U32 small = 40000, large = 4 * small;
   double best[2] = {1e30, 1e30};
   for (int round = 0; round < 3; round++)
   {
      best[0] = std::min(best[0], tagAll(small));
      best[1] = std::min(best[1], tagAll(large));
   }
   EXPECT_LE(best[1], 10.0 * best[0]) << best[0] * 1000.0 << " ms for " << small << ", " << best[1] * 1000.0
                                      << " ms for " << large;
   for (U32 i = 0; i < large; i += 997)
   {
      const std::string text = "tag " + std::to_string(i);
      const U32 id = gNetStringTable->insertString(text.c_str());
      EXPECT_EQ(id, i + 1);
      EXPECT_EQ(text, gNetStringTable->stringForId(id));
   }
   table = gNetStringTable;
}

