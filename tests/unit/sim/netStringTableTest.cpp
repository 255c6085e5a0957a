// NetStringTable: ids, reference counts, growth, reuse of freed ids and the
// expansion of tagged strings with arguments.
#include "unit/console/consoleTestUtil.h"

#include "sim/netStringTable.h"

#include <gtest/gtest.h>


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

// Tagging a new text compares it with a few texts of its bucket at any
// count: 160,000 distinct texts cost no more comparisons each than 10,000
// (a table of fixed buckets compares each new text with a chain that grows
// with the count: 75 texts each at 160,000). Every text is still found
// under its own id.
TEST_F(NetStrings, TaggingATextComparesAFewTextsAtAnyCount)
{
   const U32 count = 160000;
   U64 before = table->comparisons();
   for (U32 i = 0; i < count; i++)
   {
      table->insertString(("tag " + std::to_string(i)).c_str());
      if (i + 1 == 10000 || i + 1 == count)
      {
         const double perText = double(table->comparisons() - before) / double(i + 1);
         EXPECT_LT(perText, 2.0) << i + 1 << " texts";
      }
   }
   EXPECT_GE(table->bucketCount(), count / 2);
   before = table->comparisons();
   for (U32 i = 0; i < count; i += 997)
   {
      const std::string text = "tag " + std::to_string(i);
      const U32 id = table->insertString(text.c_str());
      EXPECT_EQ(id, i + 1);
      EXPECT_EQ(text, table->stringForId(id));
   }
   EXPECT_LT(table->comparisons() - before, 4u * (count / 997 + 1));
}
