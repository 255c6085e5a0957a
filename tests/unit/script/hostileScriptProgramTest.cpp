// Level scripts a mod may hand a game, run by the real program the way the
// game's main.cs runs them: a file nesting 90,000 "?:" (as a file and inside
// a mod's archive) and a 60 MB script inside a 400 KB archive each fail their
// own exec with a console error, and the game's script goes on, within the
// time and memory of an empty run; 4 MB scripts of distinct names run whole
// within the same bounds. The big inputs are written at test time.
#include "unit/core/resourceFixture.h"
#include "unit/game/processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
   // Over an empty run: a sanitizer build on a busy machine runs many times
   // slower, and its freed memory waits in a quarantine.
#if defined(__SANITIZE_ADDRESS__)
   constexpr long kScriptExtraKilobytes = 500 * 1024;
   constexpr double kScriptSecondsAllowed = 60.0;
   // A script of a quarter of a million statements that all compile and
   // run (each a few syntax-tree nodes and table entries while compiling).
   constexpr long kWholeScriptExtraKilobytes = 1200 * 1024;
#else
   constexpr long kScriptExtraKilobytes = 200 * 1024;
   constexpr double kScriptSecondsAllowed = 10.0;
   constexpr long kWholeScriptExtraKilobytes = 400 * 1024;
#endif

   std::string scriptFixture(const char* folder)
   {
      return std::string(VELMIRA_TEST_SOURCE_DIR) + "/fixtures/hostileInputs/" + folder;
   }

   void copyScriptFixture(const char* folder, const std::string& to)
   {
      std::filesystem::create_directories(to);
      std::filesystem::copy(scriptFixture(folder), to,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
   }

   // The inputs: level.cs (90,000 "?:" nested in the true branch, 720 KB),
   // mod.zip holding it; and a mod.zip holding run.cs, 60 MB of statements.
   const char* const kScriptInputs = R"PY(
import zipfile
depth = 90000
level = '$x = ' + '1 ? ' * depth + '1' + ' : 0' * depth + ';'
open('nested/level.cs', 'w').write(level)
with zipfile.ZipFile('nested/mod.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('level.cs', level)
# One statement in fifty holds another digit, so the archive's entry does
# not inflate past the ratio an archive may have (it is under 1 MB).
import random
count = 60 * 1024 * 1024 // 5
big = bytearray(b'$a=1;' * count)
digits = bytes(ord('1') if b < 250 else ord('0') + b % 10 for b in range(256))
big[3::5] = random.Random(6).randbytes(count).translate(digits)
big += b'\necho("BIG SCRIPT DONE");\n'
with zipfile.ZipFile('big/mod.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('run.cs', bytes(big))
)PY";

   struct ScriptRunCase
   {
      const char* folder;   // in the temporary folder
      const char* entry;
      const char* refusal;  // the console error of the exec
   };
}

TEST(HostileScriptProgram, LevelScriptsFailTheirOwnExecAndTheGameGoesOn)
{
   testutil::ScopedTempDir dir;
   copyScriptFixture("script-nested-ternary", dir.path() + "/nested");
   copyScriptFixture("script-zip-entry-60mb", dir.path() + "/big");
   ASSERT_TRUE(restest::runPython(kScriptInputs)) << testutil::readFile("make_fixture.log");
   ASSERT_LT(std::filesystem::file_size(dir.path() + "/big/mod.zip"), 1024u * 1024u);

   const proctest::Result empty = proctest::run(dir.path() + "/nested", {"empty.cs"}, "", 20000);
   ASSERT_EQ(empty.exitCode, 0) << empty.out << empty.err;

   const ScriptRunCase cases[] = {
      {"nested", "main.cs", "level.cs Line: 1 - parser stack overflow"},
      {"nested", "main-zip.cs", "mod/level.cs Line: 1 - parser stack overflow"},
      {"big", "main.cs", "exec - mod/run.cs: the script holds 62914586 bytes, more than a script may"},
   };
   for (const ScriptRunCase& c : cases)
   {
      const std::string what = std::string(c.folder) + "/" + c.entry;
      SCOPED_TRACE(what);
      std::remove((dir.path() + "/" + c.folder + "/level.cs.dso").c_str());
      const proctest::Result r = proctest::run(dir.path() + "/" + c.folder, {c.entry}, "", 120000);
      EXPECT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(proctest::hasLine(r.out, "AFTER EXEC returned 0")) << r.out;
      EXPECT_NE(r.out.find(c.refusal), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("BIG SCRIPT DONE"), std::string::npos);
      EXPECT_EQ(r.out.find("Memory Error"), std::string::npos);
      EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
      EXPECT_EQ((r.out + r.err).find("runtime error:"), std::string::npos) << r.err;
      EXPECT_LE(r.seconds - empty.seconds, kScriptSecondsAllowed);
      EXPECT_LE(r.peakKilobytes - empty.peakKilobytes, kScriptExtraKilobytes);
      std::printf("%s: %.2f s (empty %.2f s), peak %ld KB (empty %ld KB)\n", what.c_str(), r.seconds, empty.seconds,
                  r.peakKilobytes, empty.peakKilobytes);
   }
}

// Level scripts of as many distinct names as the size bound lets a script
// hold (4 MB): globals, functions each called right after it is declared,
// the fields of one object, a map's cells, tagged strings. Each compiles and runs whole,
// within the time and memory bounds above: what a script costs grows with
// what it holds.
TEST(HostileScriptProgram, LevelScriptsOfAHundredThousandNamesRunInSeconds)
{
   testutil::ScopedTempDir dir;
   const size_t size = 4 * 1024 * 1024 - 64;
   struct Level
   {
      const char* file;
      std::string (*member)(int i);
      const char* head;
      const char* tail;
      const char* check;   // echoed after the exec, with what it must print
      const char* expect;
   };
   const Level levels[] = {
      {"globals.cs", [](int i) { return "$g" + std::to_string(i) + " = " + std::to_string(i) + ";\n"; }, "", "",
       "$g200000", "200000"},
      {"functions.cs",
       [](int i) { return "function f" + std::to_string(i) + "() { return 1; } $calls += f" + std::to_string(i) + "();\n"; },
       "$calls = 0;\n", "", "$calls > 80000", "1"},
      {"fields.cs", [](int i) { return "f" + std::to_string(i) + " = " + std::to_string(i) + ";\n"; },
       "new ScriptObject(ManyFields) {\n", "};\n", "ManyFields.f200000", "200000"},
      {"map.cs",
       [](int i) { return "$map[" + std::to_string(i / 1000) + ", " + std::to_string(i % 1000) + "] = " + std::to_string(i) + ";\n"; },
       "", "", "$map[150, 7]", "150007"},
      {"tags.cs", [](int i) { return "$s = 't" + std::to_string(i) + "';\n"; }, "", "",
       "getSubStr(getTaggedString($s), 0, 2) $= \"t2\"", "1"},
   };
   for (const Level& l : levels)
   {
      std::string text = l.head;
      for (int i = 0; text.size() < size - 64; i++)
         text += l.member(i);
      text += l.tail;
      testutil::writeFile(dir.path() + "/" + l.file, text);
      std::string runner = "setLogMode(2);\nenableWinConsole(true);\n%ok = exec(\"" + std::string(l.file) +
                           "\");\necho(\"AFTER EXEC returned \" @ %ok);\necho(\"CHECK \" @ (" + l.check + "));\nquit();\n";
      testutil::writeFile(dir.path() + "/run-" + l.file, runner);
   }
   testutil::writeFile(dir.path() + "/empty.cs", "setLogMode(2);\nenableWinConsole(true);\nquit();\n");
   const proctest::Result empty = proctest::run(dir.path(), {"empty.cs"}, "", 20000);
   ASSERT_EQ(empty.exitCode, 0) << empty.out << empty.err;
   for (const Level& l : levels)
   {
      SCOPED_TRACE(l.file);
      const proctest::Result r = proctest::run(dir.path(), {std::string("run-") + l.file}, "", 120000);
      EXPECT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(proctest::hasLine(r.out, "AFTER EXEC returned 1")) << r.out.substr(0, 2000);
      EXPECT_TRUE(proctest::hasLine(r.out, std::string("CHECK ") + l.expect)) << r.out.substr(0, 2000);
      EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
      EXPECT_EQ((r.out + r.err).find("runtime error:"), std::string::npos) << r.err;
      // Processor time, so that what else a busy machine runs does not
      // count.
      EXPECT_LE(r.cpuSeconds - empty.cpuSeconds, kScriptSecondsAllowed);
      EXPECT_LE(r.peakKilobytes - empty.peakKilobytes, kWholeScriptExtraKilobytes);
      std::printf("%s: %.2f s of processor time (empty %.2f s), %.2f s in all, peak %ld KB (empty %ld KB)\n", l.file,
                  r.cpuSeconds, empty.cpuSeconds, r.seconds, r.peakKilobytes, empty.peakKilobytes);
   }
}
