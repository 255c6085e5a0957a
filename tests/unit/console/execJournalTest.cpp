// exec and the journal: a journaled exec records the script's text while the
// journal records, and its replay runs that text without opening the file;
// damaged records fail with an error and run nothing.
#include "core/resManager.h"
#include "game/gameInterface.h"
#include "testUtil.h"
#include "unit/console/consoleTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
   class ExecJournalTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         mDir = new testutil::ScopedTempDir;
      }
      void TearDown() override
      {
         mGame.closeJournal();
         ResourceManager::destroy();
         delete mDir;
      }

      // (Re)reads the game folder into a fresh resource manager.
      void scan()
      {
         ResourceManager::destroy();
         ResourceManager::create();
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
      }

      static std::string call(std::vector<std::string> args) { return contest::call(args); }
      static std::string var(const char* name) { return Con::readVariable(name); }

      static bool sawError(const contest::CapturedOutput& out, const std::string& text)
      {
         for (const contest::Message& m : out.messages())
            if (m.level == ConsoleLevelError && m.text == text)
               return true;
         return false;
      }

      static std::string u32(U32 v)
      {
         std::string bytes(4, '\0');
         std::memcpy(&bytes[0], &v, 4);
         return bytes;
      }
      static std::string name(const std::string& path) { return std::string(1, char(path.size())) + path; }
      static std::string record(const std::string& path, const std::string& text)
      {
         return name(path) + '\1' + u32(U32(text.size())) + text;
      }

      testutil::ScopedTempDir* mDir = nullptr;
      GameInterface mGame;
   };
}

TEST_F(ExecJournalTest, RecordedTextsReplayInPlaceOfTheFiles)
{
   const std::string outer = "$outer = \"recorded outer\";\n"
                             "exec(\"game/inner.cs\");\n"
                             "$goneResult = exec(\"game/gone.cs\");\n"
                             "$emptyResult = exec(\"game/empty.cs\");\n";
   const std::string inner = "$inner = \"recorded inner\";";
   const std::string calls = "callMe();";
   // A path longer than the 255 characters a record keeps of it.
   const std::string longPath = "game/" + std::string(200, 'd') + "/" + std::string(80, 'f') + ".cs";
   const std::string longText = "$long = \"recorded long\";";
   testutil::writeFile("game/outer.cs", outer);
   testutil::writeFile("game/inner.cs", inner);
   testutil::writeFile("game/empty.cs", "");
   testutil::writeFile("game/plain.cs", "$plain = $plain + 1;");
   testutil::writeFile("game/calls.cs", calls);
   testutil::writeFile(longPath, longText);
   scan();
   Con::evalString("function callMe() { $called = $called + 1; }");
   Con::writeVariable("called", "0");

   {
      contest::CapturedOutput out;
      call({"saveJournal", "run.jrn"});
      ASSERT_TRUE(mGame.isJournalRecording());
      EXPECT_EQ(call({"exec", "game/plain.cs"}), "1");   // not journaled: nothing recorded
      EXPECT_EQ(call({"exec", "game/outer.cs", "0", "1"}), "1");
      EXPECT_EQ(call({"exec", "game/calls.cs", "1", "1"}), "1");
      EXPECT_EQ(call({"exec", longPath, "0", "1"}), "1");
      EXPECT_TRUE(out.saw("Executing game/outer.cs."));
      EXPECT_TRUE(out.saw("Missing file: game/gone.cs!"));
      EXPECT_TRUE(sawError(out, "exec: invalid script file game/empty.cs."));
   }
   EXPECT_EQ(var("outer"), "recorded outer");
   EXPECT_EQ(var("inner"), "recorded inner");
   EXPECT_EQ(var("goneResult"), "0");
   EXPECT_EQ(var("emptyResult"), "0");
   EXPECT_EQ(var("long"), "recorded long");
   EXPECT_EQ(var("called"), "0");
   EXPECT_EQ(var("plain"), "1");
   // Journaled runs never compile.
   EXPECT_FALSE(fs::exists("game/outer.cs.dso"));

   // Each exec's record, nested ones after the text that ran them; a missing
   // file is its name and a zero byte; an empty file a size of 0.
   std::string expected = record("game/outer.cs", outer) + record("game/inner.cs", inner) + name("game/gone.cs") +
                          '\0' + record("game/empty.cs", "") + record("game/calls.cs", calls) +
                          record(longPath.substr(0, 255), longText);
   EXPECT_EQ(testutil::readFile("run.jrn"), expected);

   // The files change or go; the replay runs what was recorded.
   testutil::writeFile("game/outer.cs", "$outer = \"changed\";");
   fs::remove("game/inner.cs");
   fs::remove(longPath);
   scan();
   for (const char* v : {"outer", "inner", "goneResult", "emptyResult", "long"})
      Con::writeVariable(v, "");

   contest::CapturedOutput out;
   call({"playJournal", "run.jrn"});
   ASSERT_TRUE(mGame.isJournalPlaying());
   EXPECT_EQ(call({"exec", "game/plain.cs"}), "1");   // not journaled: the file runs
   EXPECT_EQ(var("plain"), "2");
   EXPECT_EQ(call({"exec", "game/outer.cs", "0", "1"}), "1");
   EXPECT_EQ(call({"exec", "game/calls.cs", "1", "1"}), "1");
   EXPECT_EQ(call({"exec", longPath, "0", "1"}), "1");
   EXPECT_EQ(var("outer"), "recorded outer");
   EXPECT_EQ(var("inner"), "recorded inner");
   EXPECT_EQ(var("goneResult"), "0");
   EXPECT_EQ(var("emptyResult"), "0");
   EXPECT_EQ(var("long"), "recorded long");
   EXPECT_EQ(var("called"), "0");   // no calls, as recorded
   EXPECT_TRUE(out.saw("Executing (journal-read) game/outer.cs."));
   EXPECT_TRUE(out.saw("Executing (journal-read) game/inner.cs."));
   EXPECT_TRUE(out.saw("Executing (journal-read) " + longPath + "."));
   EXPECT_FALSE(out.saw("Executing game/outer.cs."));
   // The replay of a failed exec fails the same way.
   EXPECT_TRUE(sawError(out, "Journal script read (failed) for game/gone.cs"));
   EXPECT_TRUE(sawError(out, "exec: invalid script file game/empty.cs."));

   // The journal is used up: a further journaled exec finds no record.
   out.clear();
   EXPECT_EQ(call({"exec", "game/outer.cs", "0", "1"}), "0");
   EXPECT_TRUE(sawError(out, "Journal script read (failed) for "));
   EXPECT_EQ(var("outer"), "recorded outer");
}

TEST_F(ExecJournalTest, DamagedRecordsFailAndRunNothing)
{
   testutil::writeFile("game/x.cs", "$ran = \"file\";");
   scan();
   const std::string text = "$ran = \"journal\";";
   const std::string failed = "Journal script read (failed) for game/x.cs";
   struct Case
   {
      const char* what;
      std::string journal;
      std::string error;
   } cases[] = {
      {"name cut short", std::string(1, '\x14') + "game/x", "Journal script read (failed) for "},
      {"no text byte", name("game/x.cs"), failed},
      {"text not read", name("game/x.cs") + '\0' + u32(U32(text.size())) + text, failed},
      {"size cut short", name("game/x.cs") + '\1' + std::string("\x10\0", 2), failed},
      {"size far beyond the journal", name("game/x.cs") + '\1' + u32(0xFFFFFFF0u) + text, failed},
      {"size one beyond the journal", name("game/x.cs") + '\1' + u32(U32(text.size() + 1)) + text, failed},
      {"empty text", name("game/x.cs") + '\1' + u32(0), "exec: invalid script file game/x.cs."},
   };
   for (const Case& c : cases)
   {
      testutil::writeFile("bad.jrn", c.journal);
      Con::writeVariable("ran", "");
      contest::CapturedOutput out;
      call({"playJournal", "bad.jrn"});
      EXPECT_EQ(call({"exec", "game/x.cs", "0", "1"}), "0") << c.what;
      EXPECT_TRUE(sawError(out, c.error)) << c.what;
      EXPECT_EQ(var("ran"), "") << c.what;
      EXPECT_FALSE(out.saw("Executing (journal-read) game/x.cs.")) << c.what;
   }

   // The exact size plays.
   testutil::writeFile("good.jrn", record("game/x.cs", text));
   call({"playJournal", "good.jrn"});
   EXPECT_EQ(call({"exec", "game/x.cs", "0", "1"}), "1");
   EXPECT_EQ(var("ran"), "journal");
}

// A journal's path takes every form a script gives, as every writer's does:
// a leading '/', the game folder's full path and "./" name the one file,
// which the finders know at once and which plays back; a path out of the
// game records nothing and writes nothing.
TEST_F(ExecJournalTest, JournalPathsNameTheGamesFile)
{
   testutil::writeFile("game/x.cs", "$ran = \"recorded\";");
   scan();
   const std::string full = fs::current_path().string();
   for (const std::string& path : {std::string("/sub/run.jrn"), full + "/sub/run.jrn", std::string("./sub/run.jrn")})
   {
      fs::remove_all("sub");
      call({"saveJournal", path});
      ASSERT_TRUE(mGame.isJournalRecording()) << path;
      EXPECT_EQ(call({"exec", "game/x.cs", "0", "1"}), "1") << path;
      mGame.closeJournal();
      EXPECT_TRUE(fs::exists("sub/run.jrn")) << path;
      EXPECT_EQ(call({"isFile", path}), "1") << path;
      EXPECT_EQ(call({"findFirstFile", path}), "sub/run.jrn") << path;
      Con::writeVariable("ran", "");
      call({"playJournal", path});
      EXPECT_EQ(call({"exec", "game/x.cs", "0", "1"}), "1") << path;
      EXPECT_EQ(var("ran"), "recorded") << path;
      mGame.closeJournal();
   }
   contest::CapturedOutput out;
   call({"saveJournal", "/../outside.jrn"});
   EXPECT_FALSE(fs::exists("../outside.jrn"));
   EXPECT_TRUE(sawError(out, "GameInterface::recordJournal - unable to open journal file '../outside.jrn' for "
                             "writing; nothing is recorded."));
}
