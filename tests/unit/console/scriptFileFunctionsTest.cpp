#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "testUtil.h"
#include "unit/console/consoleTestUtil.h"
#include "unit/core/resourceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
   const char* kScriptFilesFixture = R"PY(
import zipfile, os, zlib

def put(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    open(path, 'wb').write(data)

put('game/a.cs', b'$aRuns = $aRuns + 1;')
put('game/level.mis', b'$misRan = 1;')
put('game/empty.cs', b'')
put('game/tool.ed.cs', b'$toolRan = 1;')
put('game/frame.cs', b'%y = %x + 1;')
put('game/calls.cs', b'callMe();')
put('game/c.cs', b'$cRan = 1;')
put('game/Mixed.cs', b'$mixedRan = $mixedRan + 1;')
put('game/sub/b.txt', b'bee')
put('game/sub/deeper/c.txt', b'sea')
put('game/readme.txt', b'read me')
with zipfile.ZipFile('game.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('zipped.cs', '$zipRan = $zipRan + 1;')
    z.writestr('data/x.txt', 'x marks the spot')

def crc(data):
    v = (zlib.crc32(data) ^ 0xFFFFFFFF) & 0xFFFFFFFF
    return v - (1 << 32) if v >= (1 << 31) else v
open('crcs.txt', 'w').write('%d %d\n' % (crc(b'bee'), crc(b'x marks the spot')))
)PY";

   class ScriptFileFunctionsTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         mDir = new testutil::ScopedTempDir;
         ASSERT_TRUE(restest::runPython(kScriptFilesFixture)) << testutil::readFile("make_fixture.log");
         ResourceManager::create();
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
      }
      void TearDown() override
      {
         Con::writeVariable("Scripts::ignoreDSOs", "0");
         ResourceManager::destroy();
         delete mDir;
      }

      static std::string call(std::vector<std::string> args) { return contest::call(args); }
      static std::string var(const char* name) { return Con::readVariable(name); }

      // Moves a file's modification time by seconds from now.
      static void touch(const char* path, int seconds)
      {
         fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
      }

      testutil::ScopedTempDir* mDir = nullptr;
   };
}

TEST_F(ScriptFileFunctionsTest, ExecCompilesOnceAndLoadsCompiledFilesAfterwards)
{
   {
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/a.cs"}), "1");
      EXPECT_TRUE(out.saw("Compiling game/a.cs..."));
      EXPECT_FALSE(out.saw("Loading compiled script game/a.cs."));
      EXPECT_EQ(var("aRuns"), "1");
      EXPECT_TRUE(fs::exists("game/a.cs.dso"));
      EXPECT_FALSE(fs::exists("game/a.cs.dso.tmp"));
   }
   {
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/a.cs"}), "1");
      EXPECT_TRUE(out.saw("Loading compiled script game/a.cs."));
      EXPECT_FALSE(out.saw("Compiling game/a.cs..."));
      EXPECT_EQ(var("aRuns"), "2");
   }
   {
      // A touched script compiles again, and its new text runs.
      testutil::writeFile("game/a.cs", "$aRuns = $aRuns + 10;");
      touch("game/a.cs", 5);
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/a.cs"}), "1");
      EXPECT_TRUE(out.saw("Compiling game/a.cs..."));
      EXPECT_EQ(var("aRuns"), "12");
   }
   {
      // Scripts inside an archive compile to a file beside it on disk.
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/zipped.cs"}), "1");
      EXPECT_TRUE(out.saw("Compiling game/zipped.cs..."));
      EXPECT_TRUE(fs::exists("game/zipped.cs.dso"));
      out.clear();
      EXPECT_EQ(call({"exec", "GAME/Zipped.cs"}), "1");
      EXPECT_TRUE(out.saw("Loading compiled script game/zipped.cs.")) << out.texts().size();
      EXPECT_EQ(var("zipRan"), "2");
   }
   {
      // Named in another letter case, the compiled file still lands beside
      // the script as it is on disk.
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/MIXED.cs"}), "1");
      EXPECT_TRUE(fs::exists("game/Mixed.cs.dso"));
      EXPECT_FALSE(fs::exists("game/Mixed.cs.dso.tmp"));
      EXPECT_EQ(call({"exec", "Game/mixed.CS"}), "1");
      EXPECT_EQ(out.texts().back().rfind("Loading compiled script ", 0), 0u);
      EXPECT_EQ(var("mixedRan"), "2");
   }
   {
      // Editor scripts get ".edso".
      EXPECT_EQ(call({"exec", "game/tool.ed.cs"}), "1");
      EXPECT_TRUE(fs::exists("game/tool.ed.cs.edso"));
      EXPECT_EQ(var("toolRan"), "1");
   }
}

TEST_F(ScriptFileFunctionsTest, FilesThatAreNeverCompiled)
{
   {
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/level.mis"}), "1");
      EXPECT_TRUE(out.saw("Executing game/level.mis."));
      EXPECT_FALSE(fs::exists("game/level.mis.dso"));
      EXPECT_EQ(var("misRan"), "1");
   }
   {
      // $Scripts::ignoreDSOs: a compiled file beside the script is neither
      // read nor rewritten.
      EXPECT_EQ(call({"exec", "game/a.cs"}), "1");
      std::string compiled = testutil::readFile("game/a.cs.dso");
      touch("game/a.cs.dso", 10);
      Con::writeVariable("Scripts::ignoreDSOs", "1");
      testutil::writeFile("game/a.cs", "$aRuns = 100;");
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/a.cs"}), "1");
      EXPECT_TRUE(out.saw("Executing game/a.cs."));
      EXPECT_EQ(var("aRuns"), "100");
      EXPECT_EQ(testutil::readFile("game/a.cs.dso"), compiled);
   }
   {
      // A journaled run uses no compiled file either.
      Con::writeVariable("Scripts::ignoreDSOs", "0");
      contest::CapturedOutput out;
      EXPECT_EQ(call({"exec", "game/c.cs", "0", "1"}), "1");
      EXPECT_TRUE(out.saw("Executing game/c.cs."));
      EXPECT_FALSE(fs::exists("game/c.cs.dso"));
   }
}

TEST_F(ScriptFileFunctionsTest, OldDamagedAndMissingFiles)
{
   contest::CapturedOutput out;
   // An old version is ignored with a warning and replaced.
   testutil::writeFile("game/old.cs", "$oldRan = 1;");
   testutil::writeFile("game/old.cs.dso", std::string("\x23\0\0\0", 4) + "whatever");
   touch("game/old.cs.dso", 10);
   gResourceManager->setModPaths("game");
   EXPECT_EQ(call({"exec", "game/old.cs"}), "1");
   EXPECT_TRUE(out.saw("exec: Found an old DSO (game/old.cs.dso, ver 35 < 36), ignoring."));
   EXPECT_TRUE(out.saw("Compiling game/old.cs..."));
   EXPECT_EQ(var("oldRan"), "1");

   // A damaged compiled file of the right version: the script runs instead.
   testutil::writeFile("game/bad.cs", "$badRan = 1;");
   testutil::writeFile("game/bad.cs.dso", std::string("\x24\0\0\0", 4) + std::string(40, '\xEE'));
   touch("game/bad.cs.dso", 10);
   out.clear();
   EXPECT_EQ(call({"exec", "game/bad.cs"}), "1");
   EXPECT_TRUE(out.saw("Loading compiled script game/bad.cs."));
   EXPECT_EQ(var("badRan"), "1");

   out.clear();
   EXPECT_EQ(call({"exec", "noextension"}), "0");
   EXPECT_TRUE(out.saw("exec: invalid script file name noextension."));
   EXPECT_EQ(call({"exec", "game/empty.cs"}), "0");
   EXPECT_TRUE(out.saw("exec: invalid script file game/empty.cs."));
   EXPECT_EQ(call({"exec", "game/missing.cs"}), "0");
   EXPECT_TRUE(out.saw("Missing file: game/missing.cs!"));

   // A syntax error is reported once and nothing runs, not even an older
   // compiled file of the script.
   testutil::writeFile("game/older.cs", "$syntaxRan = 2;");
   EXPECT_EQ(call({"compile", "game/older.cs"}), "1");
   fs::rename("game/older.cs.dso", "game/syntax.cs.dso");
   touch("game/syntax.cs.dso", -100);
   testutil::writeFile("game/syntax.cs", "$syntaxRan = 1;\nfunction oops( {\n");
   out.clear();
   EXPECT_EQ(call({"exec", "game/syntax.cs"}), "0");
   EXPECT_EQ(var("syntaxRan"), "");
   size_t errors = 0;
   for (const std::string& line : out.texts())
      errors += line.find("parse error") != std::string::npos;
   EXPECT_EQ(errors, 1u);

   // A compiled file that cannot be written: the source runs.
   testutil::writeFile("game/ro.cs", "$roRan = 1;");
   fs::create_directories("game/ro.cs.dso.tmp");
   out.clear();
   EXPECT_EQ(call({"exec", "game/ro.cs"}), "1");
   EXPECT_TRUE(out.saw("Executing game/ro.cs."));
   EXPECT_EQ(var("roRan"), "1");

   // compile writes the compiled file and runs nothing.
   Con::writeVariable("cRan", "");
   EXPECT_EQ(call({"compile", "game/c.cs"}), "1");
   EXPECT_TRUE(fs::exists("game/c.cs.dso"));
   EXPECT_EQ(var("cRan"), "");
   EXPECT_EQ(call({"compile", "game/nothere.cs"}), "0");
   EXPECT_TRUE(out.saw("compile: invalid script file game/nothere.cs."));

   // A text that does not compile answers 0, as exec does, after the
   // compiler said why; no compiled file is left for it.
   testutil::writeFile("game/broken.cs", "function broken( { $cRan = 1;\n");
   gResourceManager->setModPaths("game");
   out.clear();
   EXPECT_EQ(call({"compile", "game/broken.cs"}), "0");
   EXPECT_TRUE(out.saw("Compiling game/broken.cs..."));
   EXPECT_FALSE(fs::exists("game/broken.cs.dso"));
   EXPECT_EQ(call({"exec", "game/broken.cs"}), "0");
}

TEST_F(ScriptFileFunctionsTest, CompiledFilesAreWrittenOnlyUnderTheirOwnNameInsideTheGame)
{
   // A full path names a file of the game: outside the game's folder
   // nothing is run and nothing is written beside the script.
   const std::string outsideFolder = fs::current_path().parent_path().string() + "/outsideGame";
   fs::create_directories(outsideFolder);
   testutil::writeFile(outsideFolder + "/c.cs", "$cRan = \"outside\";");
   contest::CapturedOutput out;
   EXPECT_EQ(call({"exec", outsideFolder + "/c.cs"}), "0");
   EXPECT_EQ(call({"compile", outsideFolder + "/c.cs"}), "0");
   EXPECT_NE(var("cRan"), "outside");
   EXPECT_FALSE(fs::exists(outsideFolder + "/c.cs.dso"));
   fs::remove_all(outsideFolder);
   // Inside it, the full path is the game's own script.
   std::string absolute = (fs::current_path() / "game/c.cs").string();
   EXPECT_EQ(call({"exec", absolute}), "1");
   EXPECT_EQ(var("cRan"), "1");

   // A compiled name longer than its 512 bytes is never cut to some other
   // name: the script runs from its source and its folder gains no file.
   std::string folder = "game/" + std::string(200, 'a') + "/" + std::string(200, 'b');
   std::string script = folder + "/" + std::string(100, 'c') + ".cs";
   ASSERT_EQ(script.size(), 510u);
   fs::create_directories(folder);
   testutil::writeFile(script, "$longRan = 1;");
   out.clear();
   EXPECT_EQ(call({"exec", script}), "1");
   EXPECT_EQ(var("longRan"), "1");
   EXPECT_TRUE(out.saw("Executing " + script + "."));
   EXPECT_EQ(call({"compile", script}), "0");
   EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ScriptFileFunctionsTest, ExecRunsInTheCallersFrameAndHonoursNoCalls)
{
   Con::evalString("function runIn() { %x = 5; exec(\"game/frame.cs\"); return %y; }");
   EXPECT_EQ(call({"runIn"}), "6");

   Con::evalString("function callMe() { $called = $called + 1; }");
   Con::writeVariable("called", "0");
   EXPECT_EQ(call({"exec", "game/calls.cs", "true"}), "1");   // "true" reads as 0
   EXPECT_EQ(var("called"), "1");
   EXPECT_EQ(call({"exec", "game/calls.cs", "1"}), "1");
   EXPECT_EQ(var("called"), "1");

   EXPECT_EQ(call({"eval", "$evalled = 3 + 4; return $evalled * 2;"}), "14");
   EXPECT_EQ(var("evalled"), "7");
   EXPECT_EQ(call({"call", "strlen", "abcd"}), "4");
   contest::CapturedOutput out;
   EXPECT_EQ(call({"call", "noSuchFunction"}), "");
   EXPECT_TRUE(out.saw("noSuchFunction: Unknown command."));
   call({"trace", "1"});
   call({"trace", "0"});
   EXPECT_TRUE(out.saw("Console trace is on."));
   EXPECT_TRUE(out.saw("Console trace is off."));
}

// A file whose code cannot run (a value stack overrun, calls nested past
// the limit, compiled code that takes values never pushed) fails its own
// exec with the error that stopped it, and the script that ran it goes on,
// from top-level code and from a function body alike; eval of such a text
// stops that text alone in the same way. A long chain of additions needs no
// deep stack and runs.
TEST_F(ScriptFileFunctionsTest, AFileThatCannotRunFailsOnlyItsOwnExec)
{
   auto repeat = [](const std::string& part, int times) {
      std::string text;
      for (int i = 0; i < times; i++)
         text += part;
      return text;
   };
   testutil::writeFile("game/sum.cs", "$chain = 0" + repeat(" + 1", 2000) + ";");
   testutil::writeFile("game/terms.cs", "$chain = $one" + repeat(" + $one", 2000) + ";");
   testutil::writeFile("game/halves.cs", "$chain = 1" + repeat(" / 1", 2000) + ";");
   testutil::writeFile("game/deep.cs", "function down(%n) { down(%n + 1); }\ndown(0);\n$chain = 1;");
   testutil::writeFile("game/under.cs.dso",
                       testutil::readFile(std::string(VELMIRA_TEST_SOURCE_DIR) + "/fuzz/regressions/compiled_run/add-underflow.dso"));
   gResourceManager->setModPaths("game");
   Con::evalString("function runLevel(%file) { %ok = exec(%file); return \"went on \" @ %ok; }"
                   "function runText(%text) { eval(%text); return \"went on\"; }");

   struct Case
   {
      const char* file;
      const char* result;   // exec's
      const char* chain;    // $chain after it
      const char* error;    // the error that stopped it
   };
   const Case cases[] = {
      {"game/sum.cs", "1", "2000", nullptr},
      {"game/halves.cs", "0", "", "game/halves.cs (0): script value stack overflow; script stopped."},
      {"game/terms.cs", "0", "", "game/terms.cs (0): script value stack overflow; script stopped."},
      {"game/deep.cs", "0", "", "more than"},
      {"game/under.cs", "0", "", "script value stack underflow; script stopped."},
   };
   for (const Case& c : cases)
      for (int pass = 0; pass < 6; pass++)
      {
         // exec, then eval of the file's text: twice from a function (the
         // second call may run its body directly), once from top-level code.
         SCOPED_TRACE(std::string(c.file) + " pass " + std::to_string(pass));
         const bool evaluated = pass >= 3;
         const std::string text = testutil::readFile(c.file);
         if (evaluated && text.empty())
            continue;   // (only a compiled file)
         Con::writeVariable("chain", "");
         Con::writeVariable("after", "");
         Con::writeVariable("text", text.c_str());
         contest::CapturedOutput out;
         if (!evaluated && pass < 2)
            Con::evalString((std::string("$after = runLevel(\"") + c.file + "\");").c_str());
         else if (!evaluated)
            Con::evalString((std::string("$ok = exec(\"") + c.file + "\"); $after = \"went on \" @ $ok;").c_str());
         else if (pass < 5)
            Con::evalString("$after = runText($text) @ \" \" @ ($chain $= \"\" ? 0 : 1);");
         else
            Con::evalString("eval($text); $after = \"went on \" @ ($chain $= \"\" ? 0 : 1);");
         Con::writeVariable("text", "");
         EXPECT_EQ(var("after"), std::string("went on ") + c.result);
         EXPECT_EQ(var("chain"), c.chain);
         if (c.error)
         {
            // An evaluated text has no file name: the error's part after it.
            std::string error = c.error;
            if (evaluated && error.find("): ") != std::string::npos)
               error = error.substr(error.find("): ") + 3);
            bool seen = false;
            for (const std::string& line : out.texts())
               seen = seen || line.find(error) != std::string::npos;
            EXPECT_TRUE(seen) << error;
         }
      }
}

TEST_F(ScriptFileFunctionsTest, FileSearchesOverFoldersAndArchives)
{
   // Every text file below game, on disk and in game.zip.
   std::vector<std::string> expected = {"game/sub/b.txt", "game/sub/deeper/c.txt", "game/readme.txt",
                                        "game/data/x.txt"};
   std::vector<std::string> found;
   for (std::string f = call({"findFirstFile", "game/*.txt"}); !f.empty(); f = call({"findNextFile", "game/*.txt"}))
      found.push_back(f);
   std::sort(found.begin(), found.end());
   std::sort(expected.begin(), expected.end());
   EXPECT_EQ(found, expected);
   // After the end the next call starts over.
   std::string first = call({"findNextFile", "game/*.txt"});
   EXPECT_FALSE(first.empty());
   EXPECT_EQ(call({"getFileCount", "game/*.txt"}), "4");
   EXPECT_EQ(call({"findNextFile", "game/*.txt"}), first);   // the count cleared the position

   EXPECT_EQ(call({"getFileCountMultiExpr", "game/*.txt\tgame/*.mis"}), "5");
   found.clear();
   for (std::string f = call({"findFirstFileMultiExpr", "game/sub/*.txt game/*.MIS"}); !f.empty();
        f = call({"findNextFileMultiExpr", "game/sub/*.txt game/*.MIS"}))
      found.push_back(f);
   EXPECT_EQ(found.size(), 3u);
   EXPECT_EQ(call({"findFirstFile", "nothing/*"}), "");

   S32 diskCrc = 0, zipCrc = 0;
   ASSERT_EQ(std::sscanf(testutil::readFile("crcs.txt").c_str(), "%d %d", &diskCrc, &zipCrc), 2);
   EXPECT_EQ(call({"getFileCRC", "game/sub/b.txt"}), std::to_string(diskCrc));
   EXPECT_EQ(call({"getFileCRC", "game/data/x.txt"}), std::to_string(zipCrc));
   EXPECT_EQ(call({"getFileCRC", "game/none.txt"}), "-1");
}

TEST_F(ScriptFileFunctionsTest, NamesPathsAndFolders)
{
   struct NameCase
   {
      const char* fn;
      const char* arg;
      const char* result;
   } names[] = {
      {"fileBase", "a/b.c.d", "b.c"}, {"fileExt", "a/b.c.d", ".d"}, {"filePath", "a/b.c.d", "a"},
      {"fileName", "a/b.c.d", "b.c.d"}, {"fileExt", "noext", ""},   {"filePath", "noslash.txt", ""},
      {"fileName", "plain", "plain"},   {"fileBase", "dir/plain", "plain"},
   };
   for (const NameCase& c : names)
      EXPECT_EQ(call({c.fn, c.arg}), c.result) << c.fn << "(" << c.arg << ")";

   EXPECT_EQ(call({"isFile", "game/data/x.txt"}), "1");
   EXPECT_EQ(call({"isFile", "game/nothere.txt"}), "0");
   EXPECT_EQ(call({"fileSize", "game/readme.txt"}), "7");
   EXPECT_EQ(call({"fileSize", "game/nothere.txt"}), "-1");
   // A file past 2 GB (sparse) has its size in full.
   testutil::writeFile("game/past2g.bin", "");
   std::filesystem::resize_file("game/past2g.bin", (std::uintmax_t(1) << 31) + 2);
   EXPECT_EQ(call({"fileSize", "game/past2g.bin"}), "2147483650");
   std::remove("game/past2g.bin");
   EXPECT_EQ(call({"isWriteableFileName", "game/readme.txt"}), "1");
   EXPECT_EQ(call({"isWriteableFileName", "game/new.txt"}), "1");
   // A leading '/' names the game's folder: the game's own etc/passwd.
   EXPECT_EQ(call({"isWriteableFileName", "/etc/passwd"}), "1");
   EXPECT_EQ(call({"isWriteableFileName", "/../x.txt"}), "0");
   EXPECT_EQ(call({"isWriteableFileName", "c:/x.txt"}), "0");
   EXPECT_EQ(call({"isWriteableFileName", "../x.txt"}), "0");

   EXPECT_EQ(call({"getDirectoryList", "game", "1"}), "sub sub/deeper");
   EXPECT_EQ(call({"getDirectoryList", "game/sub/deeper"}), "");
   // The folder is taken below the working directory, even with a leading
   // '/'; folders outside the game are not listed.
   EXPECT_EQ(call({"getDirectoryList", "/game/", "0"}), "sub");
   EXPECT_EQ(call({"getDirectoryList", "/usr"}), "");
   EXPECT_EQ(call({"getWorkingDirectory"}), std::string(getWorkingDirectory()));
   EXPECT_FALSE(call({"getExecutableName"}).empty());

   EXPECT_EQ(call({"createPath", "made/deep/file.txt"}), "1");
   EXPECT_TRUE(fs::is_directory("made/deep"));
   EXPECT_EQ(call({"pathCopy", "game/sub", "copied/sub"}), "1");
   EXPECT_EQ(testutil::readFile("copied/sub/deeper/c.txt"), "sea");
   EXPECT_EQ(call({"fileDelete", "copied/sub/b.txt"}), "1");
   EXPECT_FALSE(fs::exists("copied/sub/b.txt"));

   // Nothing is written, copied or deleted outside the game's folders.
   contest::CapturedOutput out;
   testutil::writeFile("../outside.txt", "keep");
   EXPECT_EQ(call({"fileDelete", "../outside.txt"}), "0");
   EXPECT_EQ(call({"fileDelete", "/../outside.txt"}), "0");
   EXPECT_EQ(call({"createPath", "../madeOutside/x"}), "0");
   EXPECT_EQ(call({"pathCopy", "game/readme.txt", "../copiedOutside.txt"}), "0");
   EXPECT_EQ(call({"pathCopy", "../outside.txt", "game/stolen.txt"}), "0");
   EXPECT_EQ(call({"pathCopy", "/etc/hostname", "game/stolen.txt"}), "0");
   EXPECT_TRUE(fs::exists("../outside.txt"));
   EXPECT_TRUE(fs::exists("game/readme.txt"));
   EXPECT_FALSE(fs::exists("../madeOutside"));
   EXPECT_FALSE(fs::exists("../copiedOutside.txt"));
   EXPECT_FALSE(fs::exists("game/stolen.txt"));
   fs::remove("../outside.txt");
   // A full path inside the game's folder, or one with a leading '/', names
   // the game's own file, as it does for reading.
   testutil::writeFile("game/byPath.txt", "x");
   EXPECT_EQ(call({"fileDelete", (fs::current_path() / "game/byPath.txt").string()}), "1");
   EXPECT_FALSE(fs::exists("game/byPath.txt"));
   testutil::writeFile("game/bySlash.txt", "x");
   EXPECT_EQ(call({"fileDelete", "/game/bySlash.txt"}), "1");
   EXPECT_FALSE(fs::exists("game/bySlash.txt"));
}

TEST_F(ScriptFileFunctionsTest, QuitRestartAndWebPages)
{
   Platform::clearQuitRequest();
   Platform::setRestartRequested(false);
   call({"quit"});
   EXPECT_TRUE(Platform::isQuitRequested());
   EXPECT_EQ(Platform::getQuitExitCode(), 0);
   EXPECT_FALSE(Platform::isRestartRequested());
   Platform::clearQuitRequest();
   call({"restartInstance"});
   EXPECT_TRUE(Platform::isQuitRequested());
   EXPECT_TRUE(Platform::isRestartRequested());
   Platform::clearQuitRequest();
   Platform::setRestartRequested(false);

   // A stand-in browser records its arguments, one per line.
   std::string recorder = (fs::current_path() / "browser.sh").string();
   testutil::writeFile(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.log\"; done\n");
   fs::permissions(recorder, fs::perms::owner_all);
   ::setenv("VELMIRA_BROWSER", recorder.c_str(), 1);
   // The browsers run at the same time: the lines are compared sorted.
   auto sortedLines = [](const std::string& text)
   {
      std::vector<std::string> lines;
      size_t start = 0;
      for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
         lines.push_back(text.substr(start, end - start));
      std::sort(lines.begin(), lines.end());
      return lines;
   };
   auto opened = [&](size_t lines)
   {
      std::string log;
      for (int i = 0; i < 500; i++)
      {
         log = testutil::readFile(recorder + ".log");
         if (size_t(std::count(log.begin(), log.end(), '\n')) >= lines)
            break;
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return sortedLines(log);
   };

   contest::CapturedOutput out;
   call({"gotoWebPage", "https://example.com/a;touch$(pwned)&x=`pwned`"});
   call({"gotoWebPage", "example.org/page"});
   call({"gotoWebPage", "game/readme.txt"});
   std::string wd = getWorkingDirectory();
   std::string expectedLog = "https://example.com/a;touch$(pwned)&x=`pwned`\nhttp://example.org/page\nfile://" + wd +
                             "/game/readme.txt\n";
   EXPECT_EQ(opened(3), sortedLines(expectedLog));
   EXPECT_FALSE(fs::exists("pwned"));

   // Other schemes, files outside the game, and non-addresses are refused.
   const char* refused[] = {"ftp://example.com/x", "file:///etc/passwd", "javascript://x", "not an address"};
   for (const char* address : refused)
   {
      out.clear();
      call({"gotoWebPage", address});
      EXPECT_TRUE(!out.texts().empty() && out.texts().back().find("gotoWebPage - refusing") == 0) << address;
   }
   std::this_thread::sleep_for(std::chrono::milliseconds(100));
   EXPECT_EQ(sortedLines(testutil::readFile(recorder + ".log")), sortedLines(expectedLog));
   ::unsetenv("VELMIRA_BROWSER");
}

TEST(ScriptInputFunctions, DirectInputSwitchesOnlyWhenItChangesSomething)
{
   contest::ensureConsole();
   // The input manager exists; its keyboard stays out of this (it needs a
   // window to be taken).
   Input::startUp();
   Con::writeVariable("pref::Input::KeyboardEnabled", "0");
   contest::CapturedOutput out;
   // Not live: deactivating does nothing; activating needs $enableDirectInput.
   Con::writeVariable("enableDirectInput", "0");
   contest::call({"deactivateDirectInput"});
   contest::call({"activateDirectInput"});
   EXPECT_FALSE(Input::isDirectInputLive());
   EXPECT_TRUE(out.messages().empty());

   Con::writeVariable("enableDirectInput", "1");
   for (int i = 0; i < 2; i++)
      contest::call({"activateDirectInput"});
   EXPECT_TRUE(Input::isDirectInputLive());
   for (int i = 0; i < 2; i++)
      contest::call({"deactivateDirectInput"});
   EXPECT_FALSE(Input::isDirectInputLive());
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"Activating DirectInput...", "DirectInput deactivated."}));
   Con::writeVariable("enableDirectInput", "");
   Con::writeVariable("pref::Input::KeyboardEnabled", "1");
   Input::shutDown();
}
