/*
 * Checks that a StringTable gives one stable pointer for a text, so that interned strings can be
 * compared by address. Most tests build a table of their own, then intern, look up and count in
 * it; matching ignores letter case unless asked otherwise, and among spellings that differ in case
 * the one added first wins. The last test uses the shared gStringTable, so it compares pointers
 * and leaves the count alone.
 */
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StringTable, CaseInsensitiveInternKeepsFirstSpelling)
{
   StringTable table;
   InternedString a = table.intern("Player");
   InternedString b = table.intern("PLAYER");
   EXPECT_EQ(a, b);
   EXPECT_STREQ(b, "Player");
   EXPECT_EQ(table.entryCount(), 1u);
}

TEST(StringTable, CaseSensitiveAddsVariantAndOrderIsKept)
{
   StringTable table;
   InternedString upper = table.intern("PLAYER");
   InternedString mixed = table.intern("Player", true);
   EXPECT_NE(upper, mixed);
   EXPECT_STREQ(mixed, "Player");
   EXPECT_EQ(table.entryCount(), 2u);
   // The variant interned first is found first, also after the table grows.
   EXPECT_EQ(table.intern("player"), upper);
   // 500 more entries force two resizes. Moving the entries must keep their order, or "player"
   // would find the later spelling.
   for (int i = 0; i < 500; i++)
      table.intern(("filler" + std::to_string(i)).c_str());
   EXPECT_GT(table.bucketCount(), 29u);
   EXPECT_EQ(table.intern("player"), upper);
   EXPECT_EQ(table.intern("Player", true), mixed);
}

TEST(StringTable, EmptyAndHighBytes)
{
   StringTable table;
   EXPECT_EQ(StringTable::hashText(""), 0u);
   InternedString e = table.intern("");
   EXPECT_EQ(table.intern(""), e);
   EXPECT_STREQ(e, "");

   const char high[] = "caf\xC3\xA9\xFF";
   InternedString h = table.intern(high);
   EXPECT_EQ(table.find(high), h);
   EXPECT_STREQ(h, high);
}

TEST(StringTable, HashFoldsLetterCase)
{
   EXPECT_EQ(StringTable::hashText("SomeName_12"), StringTable::hashText("somename_12"));
   // '_' lies between the upper and lower case letters in ASCII, so folding must leave it alone.
   EXPECT_NE(StringTable::hashText("a"), StringTable::hashText("_"));
   EXPECT_EQ(StringTable::hashText("abcdef", 3), StringTable::hashText("ABC"));
   EXPECT_EQ(StringTable::hashText("ab", 10), StringTable::hashText("ab"));
}

TEST(StringTable, FindNeverAdds)
{
   StringTable table;
   table.intern("Known");
   EXPECT_EQ(table.find("never"), nullptr);
   EXPECT_EQ(table.entryCount(), 1u);
   EXPECT_STREQ(table.find("KNOWN"), "Known");
   EXPECT_EQ(table.find("KNOWN", true), nullptr);
}

TEST(StringTable, FindNMatchesWholeEntriesOnly)
{
   StringTable table;
   InternedString players = table.intern("Players");
   // "Players" begins with these 6 characters but is 7 long; comparing 6 characters alone would
   // match it.
   EXPECT_EQ(table.findN("Player1", 6), nullptr);
   InternedString player = table.intern("Player");
   EXPECT_EQ(table.findN("Player1", 6), player);
   EXPECT_EQ(table.findN("PLAYER1", 6), player);
   EXPECT_EQ(table.findN("PLAYER1", 6, true), nullptr);
   EXPECT_EQ(table.findN("Players!", 7), players);
}

TEST(StringTable, InternNCopiesPrefixOfAnyLength)
{
   StringTable table;
   EXPECT_STREQ(table.internN("abcdef", 3), "abc");
   EXPECT_STREQ(table.internN("ab", 10), "ab");
   // A negative count is taken as zero.
   EXPECT_STREQ(table.internN("xyz", -4), "");

   std::string longName(1000, 'q');
   longName += "tail";
   // 1002 characters take in the 1000 q's and just "ta" of the tail.
   InternedString s = table.internN(longName.c_str(), 1002);
   EXPECT_EQ(std::string(s), longName.substr(0, 1002));

   // Longer than a whole chunker block: kept whole and found again.
   std::string huge(40000, 'h');
   InternedString big = table.intern(huge.c_str());
   EXPECT_EQ(std::string(big), huge);
   EXPECT_EQ(table.find(huge.c_str()), big);
   EXPECT_EQ(table.internN(huge.c_str(), 40000), big);
}

TEST(StringTable, GrowsAtTheDocumentedCountsAndKeepsPointers)
{
   StringTable table;
   std::vector<InternedString> ptrs;
   // Pairs of entry count and expected bucket count. The table grows on the entry that passes two
   // per bucket, to four times the buckets less one: 58 still fits 29, and the 59th gives 4 * 29 -
   // 1 = 115.
   const U32 expected[][2] = {{58, 29}, {59, 115}, {230, 115}, {231, 459}, {918, 459}, {919, 1835}};
   U32 next = 0;
   for (const auto& step : expected)
   {
      while (table.entryCount() < step[0])
         ptrs.push_back(table.intern(("name" + std::to_string(next++)).c_str()));
      EXPECT_EQ(table.bucketCount(), step[1]) << "after " << step[0] << " entries";
   }
   // A call that finds its text never resizes.
   table.intern("name0");
   EXPECT_EQ(table.bucketCount(), 1835u);
   for (U32 i = 0; i < ptrs.size(); i++)
   {
      std::string text = "NAME" + std::to_string(i);
      // Entry i was made from "name" and i, so the upper case text must lead to the pointer handed
      // out before the resizes.
      ASSERT_EQ(table.intern(text.c_str()), ptrs[i]);
      ASSERT_EQ(table.find(text.c_str()), ptrs[i]);
   }
}

TEST(StringTable, GlobalTableExists)
{
   ASSERT_NE(gStringTable, nullptr);
   EXPECT_EQ(gStringTable->intern("GlobalName"), gStringTable->intern("globalname"));
}
