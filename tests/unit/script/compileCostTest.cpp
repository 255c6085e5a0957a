// What compiling a text costs: every construct of the grammar compiles in
// time that grows with its members as they grow (four times the members,
// not sixteen times the time), and the compiled file is byte for byte the
// one earlier builds wrote.
#include "scriptTestUtil.h"
#include "unit/console/simTestUtil.h"

#include "fixtures/scriptConstructs.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace
{
   double threadCpuSeconds()
   {
      timespec t;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
   }

   // The processor time of compiling the text (best of three, so that a
   // burst of other work on the machine does not count), or -1 when it does
   // not compile.
   double compileSeconds(const std::string& text)
   {
      double best = 1e30;
      for (int round = 0; round < 3; round++)
      {
         simtest::StringStream out;
         CodeBlock block;
         const double t0 = threadCpuSeconds();
         if (!block.compileToStream(out, gStringTable->intern("cost.cs"), text.c_str()))
            return -1.0;
         const double t = threadCpuSeconds() - t0;
         best = t < best ? t : best;
      }
      return best;
   }
}

// Each construct with 2,000 and with 8,000 distinct members: four times
// the members costs at most six times the time (a walk of every earlier
// member for each new one costs sixteen).
TEST(ScriptCompileCost, EveryConstructCompilesInTimeLinearInItsMembers)
{
   contest::ensureConsole();
   for (const scriptconstructs::Construct& c : scriptconstructs::all())
   {
      SCOPED_TRACE(c.name);
      const double small = compileSeconds(c.script(2000, 0));
      const double large = compileSeconds(c.script(8000, 0));
      ASSERT_GT(small, 0.0);
      ASSERT_GT(large, 0.0);
      EXPECT_LE(large, 6.0 * small) << c.name << ": " << small * 1000.0 << " ms, then " << large * 1000.0 << " ms";
   }
}

// A text whose strings, names and numbers share table entries in every way
// (case variants, tagged and plain texts, numbers as texts, the global and
// the function tables) compiles to the bytes a build before the indexed
// tables wrote: compiled files stay interchangeable.
TEST(ScriptCompileCost, CompiledFilesAreThoseEarlierBuildsWrote)
{
   contest::ensureConsole();
   const std::string folder = std::string(VELMIRA_TEST_SOURCE_DIR) + "/fixtures/compiledTables/";
   const std::string text = testutil::readFile(folder + "tables.cs");
   const std::string expected = testutil::readFile(folder + "tables.cs.dso");
   ASSERT_FALSE(text.empty());
   ASSERT_FALSE(expected.empty());
   simtest::StringStream out;
   CodeBlock block;
   ASSERT_TRUE(block.compileToStream(out, gStringTable->intern("tables.cs"), text.c_str()));
   EXPECT_TRUE(out.text == expected) << out.text.size() << " bytes, expected " << expected.size();
}
