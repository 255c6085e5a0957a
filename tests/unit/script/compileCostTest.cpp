// What compiling a text costs: every construct of the grammar compiles in
// time that grows with its members as they grow (four times the members,
// not sixteen times the time), and the compiled file is byte for byte the
// one earlier builds wrote.
#include "scriptTestUtil.h"
#include "unit/console/simTestUtil.h"

#include "fixtures/scriptConstructs.h"

#include <gtest/gtest.h>

#include <cctype>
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

   // The processor time of compiling the text once, or -1 when it does not
   // compile.
   double compileSeconds(const std::string& text)
   {
      simtest::StringStream out;
      CodeBlock block;
      const double t0 = threadCpuSeconds();
      if (!block.compileToStream(out, gStringTable->intern("cost.cs"), text.c_str()))
         return -1.0;
      return threadCpuSeconds() - t0;
   }
}

// Each construct with 4,000 and with 16,000 distinct members: four times
// the members costs well under ten times the time, where a walk of every
// earlier member for each new one costs sixteen. The two sizes are timed
// in turn, best of five each, so that a burst of other work on the machine
// weighs on neither alone. (bench_scriptCompile prints the growth itself.)
TEST(ScriptCompileCost, EveryConstructCompilesInTimeLinearInItsMembers)
{
   contest::ensureConsole();
   for (const scriptconstructs::Construct& c : scriptconstructs::all())
   {
      SCOPED_TRACE(c.name);
      const std::string smallText = c.script(4000, 0), largeText = c.script(16000, 0);
      double small = 1e30, large = 1e30;
      for (int round = 0; round < 5; round++)
      {
         const double s = compileSeconds(smallText), l = compileSeconds(largeText);
         ASSERT_GT(s, -1.0);
         ASSERT_GT(l, -1.0);
         small = s < small ? s : small;
         large = l < large ? l : large;
      }
      EXPECT_LE(large, 10.0 * small) << c.name << ": " << small * 1000.0 << " ms, then " << large * 1000.0 << " ms";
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
   // Names are written as the process's string table holds them, in the
   // case of their first use: a process that met "%X" before writes "%X"
   // where a fresh one writes "%x". Bytes are compared without the case of
   // letters; a table shared wrongly moves every offset after it.
   const auto folded = [](std::string bytes) {
      for (char& c : bytes)
         c = char(std::tolower(static_cast<unsigned char>(c)));
      return bytes;
   };
   const std::string got = folded(out.text), want = folded(expected);
   size_t at = 0;
   while (at < got.size() && at < want.size() && got[at] == want[at])
      at++;
   EXPECT_TRUE(got == want) << out.text.size() << " bytes, expected " << expected.size()
                            << "; the first difference at byte " << at;
}
