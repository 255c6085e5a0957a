/*
 * These tests drive Profiler objects by hand and read the results back from the markers, the node
 * tree under root(), the captured console lines or a dump file. Switching on and dumping are only
 * requested at first and take effect when the outermost block closes, so a test usually makes the
 * request and then runs a whole outer block. The markers are global and shared by the tests, while
 * each test has its own Profiler. Totals and enabled flags therefore have to be put back before a
 * test ends, by reset, by a dump or by hand.
 */
#include "unit/console/consoleTestUtil.h"

#include "console/console.h"
#include "platform/profiler.h"

#include "testUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
   ProfilerMarker gOuter("ProfTestOuter");
   ProfilerMarker gInner("ProfTestInner");
   ProfilerMarker gPrefixA("ProfTestK2D_a");
   ProfilerMarker gPrefixB("ProfTestK2D_b");

   // Runs one outermost block so that pending switches take effect.
   void tick(Profiler& p)
   {
      p.enterBlock(gOuter);
      p.leaveBlock();
   }

   // Searches the direct children of node only, following the sibling links, and compares marker
   // addresses rather than names. A null result means that the marker has never been given a node
   // under this parent, which one test relies on.
   ProfilerNode* childFor(ProfilerNode* node, ProfilerMarker& m)
   {
      for (ProfilerNode* c = node->firstChild; c; c = c->nextSibling)
         if (c->marker == &m)
            return c;
      return nullptr;
   }
}

TEST(Profiler, EnableTakesEffectWhenOutermostBlockCloses)
{
   Profiler p;
   p.enterBlock(gOuter);
   p.setEnabled(true);
   EXPECT_FALSE(p.isEnabled());
   p.enterBlock(gInner);
   p.leaveBlock();
   EXPECT_FALSE(p.isEnabled());
   p.leaveBlock();
   EXPECT_TRUE(p.isEnabled());
   // The block that was open when profiling came on was entered unmeasured, so closing it must not
   // add a call. Only the tick that follows raises the count to 1.
   EXPECT_EQ(gOuter.invocationCount, 0u);
   tick(p);
   EXPECT_EQ(gOuter.invocationCount, 1u);
   p.reset();
}

TEST(Profiler, OtherThreadsAndInnerBlocksLeaveSwitchesWaiting)
{
   // Switched off, blocks only count the depth: a dump and an enable asked
   // for inside nested blocks wait for the outermost one to close, and
   // blocks of other threads (even unmatched ones) change nothing.
   Profiler p;
   contest::collectedLines().clear();
   Con::attachOutput(contest::collectLine);
   p.enterBlock(gOuter);
   p.enterBlock(gInner);
   p.requestDump();
   p.setEnabled(true);
   // Were these calls counted, the two leaves would take the depth from 2 to 0 and set off the
   // waiting dump and enable. The depth must still be 2 after the join.
   std::thread other([&p] {
      p.leaveBlock();
      p.leaveBlock();
      p.enterBlock(gInner);
   });
   other.join();
   EXPECT_EQ(p.depth(), 2u);
   p.leaveBlock();
   EXPECT_TRUE(contest::collectedLines().empty());
   EXPECT_FALSE(p.isEnabled());
   p.leaveBlock();
   // The collector is detached before the ASSERT, since a failing ASSERT leaves the test at once
   // and would keep it attached for later tests.
   Con::detachOutput(contest::collectLine);
   EXPECT_EQ(p.depth(), 0u);
   ASSERT_FALSE(contest::collectedLines().empty());
   EXPECT_EQ(contest::collectedLines()[0], "Profiler Data Dump:");
   EXPECT_TRUE(p.isEnabled());
   p.reset();
}

TEST(Profiler, RecursionCountsOnceAndDisabledMarkersFoldIntoParent)
{
   Profiler p;
   p.setEnabled(true);
   tick(p);   // switches on as this unmeasured block closes
   tick(p);   // measured
   ASSERT_TRUE(p.isEnabled());

   gInner.enabled = false;
   p.enterBlock(gOuter);
   p.enterBlock(gOuter);   // recursion: only the re-entry count moves
   p.enterBlock(gInner);   // disabled: folds into the enclosing block
   p.leaveBlock();
   p.leaveBlock();
   p.leaveBlock();
   gInner.enabled = true;

   ProfilerNode* outer = childFor(p.root(), gOuter);
   ASSERT_NE(outer, nullptr);
   EXPECT_EQ(outer->invocationCount, 2u);   // the measured tick and this block
   EXPECT_EQ(childFor(outer, gInner), nullptr);
   EXPECT_EQ(gInner.invocationCount, 0u);
   // The nested entry of the same marker raised this count and its leave lowered it again. A value
   // left above zero would mean that enters and leaves no longer pair up.
   EXPECT_EQ(outer->reentryCount, 0u);
   EXPECT_EQ(p.current(), p.root());
   EXPECT_GT(outer->totalTime, 0.0);
   p.reset();
}

TEST(Profiler, NestedBlocksBuildTheTree)
{
   Profiler p;
   p.setEnabled(true);
   tick(p);
   p.enterBlock(gOuter);
   for (int i = 0; i < 3; i++)
   {
      p.enterBlock(gInner);
      p.leaveBlock();
   }
   p.leaveBlock();
   ProfilerNode* outer = childFor(p.root(), gOuter);
   ASSERT_NE(outer, nullptr);
   ProfilerNode* inner = childFor(outer, gInner);
   ASSERT_NE(inner, nullptr);
   EXPECT_EQ(inner->invocationCount, 3u);
   EXPECT_EQ(gInner.invocationCount, 3u);
   // The time of the three inner runs is charged to the parent as sub time, once in the tree nodes
   // and once in the flat marker totals. Both sides add up the same measurements, so they must
   // agree.
   EXPECT_DOUBLE_EQ(outer->subTime, inner->totalTime);
   EXPECT_DOUBLE_EQ(gOuter.subTime, gInner.totalTime);
   p.reset();
}

TEST(Profiler, ConsoleDumpFormat)
{
   Profiler p;
   contest::collectedLines().clear();
   Con::attachOutput(contest::collectLine);
   p.requestDump();
   tick(p);   // the dump runs when the outermost block closes
   Con::detachOutput(contest::collectLine);

   ASSERT_GE(contest::collectedLines().size(), 6u);
   EXPECT_EQ(contest::collectedLines()[0], "Profiler Data Dump:");
   EXPECT_EQ(contest::collectedLines()[1], "Ordered by non-sub total time -");
   EXPECT_EQ(contest::collectedLines()[2], "%NSTime  % Time  Invoke #  Name");
   size_t i = 3;
   bool sawOuter = false;
   // An empty line ends the marker table. The loop leaves i on that line, so the headings of the
   // second table are at i + 1 and i + 2 and its first row is at i + 3.
   for (; i < contest::collectedLines().size() && !contest::collectedLines()[i].empty(); i++)
   {
      if (contest::collectedLines()[i].find("ProfTestOuter") != std::string::npos)
      {
         sawOuter = true;
         // Nothing measured: no division by a zero total.
         EXPECT_EQ(contest::collectedLines()[i], "  0.000   0.000        0 ProfTestOuter");
      }
   }
   EXPECT_TRUE(sawOuter);
   ASSERT_LT(i + 3, contest::collectedLines().size());
   EXPECT_EQ(contest::collectedLines()[i + 1], "Ordered by stack trace total time -");
   EXPECT_EQ(contest::collectedLines()[i + 2], "% Time  % NSTime  Invoke #  Name");
   EXPECT_NE(contest::collectedLines()[i + 3].find("ROOT"), std::string::npos);
}

TEST(Profiler, EnableMarkerByPrefixResets)
{
   Profiler p;
   p.setEnabled(true);
   tick(p);
   tick(p);
   EXPECT_GT(gOuter.invocationCount, 0u);
   // The trailing star makes this a prefix match that reaches both K2D markers. The call also
   // clears the collected data of markers it does not match, which is why the count of gOuter
   // drops to 0.
   p.enableMarker("ProfTestK2D_*", false);
   EXPECT_FALSE(gPrefixA.enabled);
   EXPECT_FALSE(gPrefixB.enabled);
   EXPECT_TRUE(gOuter.enabled);
   EXPECT_EQ(gOuter.invocationCount, 0u);
   // Without a star only the marker with exactly this name changes, so gPrefixB stays off and has
   // to be switched back on by hand below.
   p.enableMarker("ProfTestK2D_a", true);
   EXPECT_TRUE(gPrefixA.enabled);
   EXPECT_FALSE(gPrefixB.enabled);
   gPrefixB.enabled = true;
}

TEST(Profiler, DumpToFileWritesHeadingsAsTheyStand)
{
   testutil::ScopedTempDir dir;
   Profiler p;
   p.requestDumpToFile("prof.txt");
   tick(p);
   std::string text = testutil::readFile("prof.txt");
   // Searching backwards from position 0 makes this a starts-with test. The file keeps the doubled
   // percent signs, while the console dump shows single ones.
   EXPECT_EQ(text.rfind("Profiler Data Dump:\nOrdered by non-sub total time -\n%%NSTime  %% Time  Invoke #  Name\n", 0),
             0u);
   EXPECT_NE(text.find("\nOrdered by stack trace total time -\n%% Time  %% NSTime  Invoke #  Name\n"),
             std::string::npos);
   EXPECT_NE(text.find("ROOT\n"), std::string::npos);
}

TEST(Profiler, DumpFileNameIsCutAt255Characters)
{
   testutil::ScopedTempDir dir;
   Profiler p;
   std::string name(300, 'n');
   p.requestDumpToFile(name.c_str());
   tick(p);
   EXPECT_TRUE(std::filesystem::is_regular_file(name.substr(0, 255)));
}

TEST(Profiler, MarkersAreOrderedBySelfTimeBeyond32Bits)
{
   Profiler p;
   // Self times 2^31 and more apart: still listed largest first.
   gOuter.totalTime = 1000.0;
   // The self times differ by 3.0e9, more than the 2147483647 that a signed 32-bit integer can
   // hold. An ordering that squeezed the difference into one could get the sign wrong and list
   // gOuter first.
   gInner.totalTime = 1000.0 + 3.0e9;
   contest::collectedLines().clear();
   Con::attachOutput(contest::collectLine);
   p.requestDump();
   tick(p);
   Con::detachOutput(contest::collectLine);
   // The line count serves as "not found". The ASSERT proves that gOuter was listed, and inner <
   // outer then proves that gInner was listed too.
   size_t inner = contest::collectedLines().size(), outer = contest::collectedLines().size();
   for (size_t i = 0; i < contest::collectedLines().size(); i++)
   {
      if (contest::collectedLines()[i].find("ProfTestInner") != std::string::npos)
         inner = i;
      if (contest::collectedLines()[i].find("ProfTestOuter") != std::string::npos)
         outer = i;
   }
   ASSERT_LT(outer, contest::collectedLines().size());
   EXPECT_LT(inner, outer);
   // The dump clears what it printed.
   EXPECT_EQ(gInner.totalTime, 0.0);
   EXPECT_EQ(gOuter.totalTime, 0.0);
}
