/*
 * Drives a FileObject by method name, with arguments and results as strings, and compares its
 * lines with files on disk. The fixture starts the simulation, then makes a temporary directory
 * and the resource manager, and creates the object last. The tests cover reading loose and
 * archived files, writing and appending, the paths refused for writing, and writing objects as
 * script.
 */
#include "core/fileObject.h"
#include "core/resManager.h"
#include "resourceFixture.h"
#include "testUtil.h"
#include "unit/console/simTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
   class FileObjectTest : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         simtest::SimFixture::SetUp();
         mDir = new testutil::ScopedTempDir;
         ResourceManager::create();
         mFile = simtest::make<FileObject>();
         // A fatal failure here skips the test body, so tests can use mFile unchecked.
         ASSERT_TRUE(mFile);
      }
      void TearDown() override
      {
         // The simulation goes down while the resource manager still exists; the directory, owned
         // through a raw pointer, goes last.
         simtest::SimFixture::TearDown();
         ResourceManager::destroy();
         delete mDir;
      }

      std::string call(const char* method, std::vector<std::string> args = {})
      {
         return simtest::callMethod(mFile, method, args);
      }

      // Every line until isEOF (at most 20).
      std::vector<std::string> readAllLines()
      {
         std::vector<std::string> lines;
         // The cap stops the loop if isEOF never turns to 1.
         for (int i = 0; i < 20 && call("isEOF") == "0"; i++)
            lines.push_back(call("readLine"));
         return lines;
      }

      testutil::ScopedTempDir* mDir = nullptr;
      FileObject* mFile = nullptr;
   };
}

TEST_F(FileObjectTest, ReadsLinesEndedAnyWay)
{
   // CR LF, a lone CR and a lone LF each end one line. The pair must not yield an empty line after
   // "a", nor the final LF a fourth line.
   testutil::writeFile("data/mixed.txt", "a\r\nb\rc\n");
   // The empty line between the two LFs counts, and so does the last line without an ending.
   testutil::writeFile("data/open.txt", "first\n\nlast");
   EXPECT_EQ(call("isEOF"), "1");   // nothing open
   EXPECT_EQ(call("readLine"), "");

   EXPECT_EQ(call("openForRead", {"data/mixed.txt"}), "1");
   EXPECT_EQ(readAllLines(), (std::vector<std::string>{"a", "b", "c"}));
   EXPECT_EQ(call("isEOF"), "1");

   EXPECT_EQ(call("openForRead", {"DATA/Open.TXT"}), "1");   // any letter case
   EXPECT_EQ(readAllLines(), (std::vector<std::string>{"first", "", "last"}));
   EXPECT_EQ(call("readLine"), "");

   EXPECT_EQ(call("openForRead", {"data/none.txt"}), "0");
   EXPECT_EQ(call("isEOF"), "1");
   call("close");
}

TEST_F(FileObjectTest, ReadsFilesOfArchives)
{
   // The folder game is created empty, so list.txt can only come from game.zip, whose entries
   // appear under game/.
   ASSERT_TRUE(restest::runPython("import zipfile, os\n"
                                  "os.makedirs('game', exist_ok=True)\n"
                                  "with zipfile.ZipFile('game.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    z.writestr('prefs/list.txt', 'one\\r\\ntwo\\r\\n')\n"));
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   EXPECT_EQ(call("openForRead", {"game/prefs/list.txt"}), "1");
   EXPECT_EQ(readAllLines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(FileObjectTest, WritesAndAppendsLines)
{
   EXPECT_EQ(call("openForWrite", {"out/log.txt"}), "1");
   call("writeLine", {"line one"});
   call("writeLine", {"line two"});
   call("close");
   EXPECT_EQ(testutil::readFile("out/log.txt"), "line one\r\nline two\r\n");

   EXPECT_EQ(call("openForAppend", {"out/log.txt"}), "1");
   call("writeLine", {"line three"});
   call("close");
   EXPECT_EQ(testutil::readFile("out/log.txt"), "line one\r\nline two\r\nline three\r\n");

   // Opened for reading, nothing is written.
   EXPECT_EQ(call("openForRead", {"out/log.txt"}), "1");
   call("writeLine", {"ignored"});
   call("close");
   EXPECT_EQ(testutil::readFile("out/log.txt"), "line one\r\nline two\r\nline three\r\n");

   // Writes stay inside the game's folders, and need a folder.
   const char* refused[] = {"../escape.txt", "top.txt", "out/../../escape.txt", "/../escape.txt"};
   // "out/../../escape.txt" enters one folder and climbs two, so looking at the first component
   // alone would not catch it.
   for (const char* path : refused)
      EXPECT_EQ(call("openForWrite", {path}), "0") << path;
   EXPECT_FALSE(std::filesystem::exists("../escape.txt"));
   // A leading '/' names the game's own folder, as it does for reading.
   EXPECT_EQ(call("openForWrite", {"/tmp/velmira_abs.txt"}), "1");
   call("writeLine", {"inside"});
   call("close");
   EXPECT_EQ(testutil::readFile("tmp/velmira_abs.txt"), "inside\r\n");
   EXPECT_FALSE(std::filesystem::exists("/tmp/velmira_abs.txt"));
}

TEST_F(FileObjectTest, WritesObjects)
{
   contest::CapturedOutput out;
   SimObject* thing = simtest::make<SimObject>("Thing");
   ASSERT_TRUE(thing);
   EXPECT_EQ(call("openForWrite", {"out/objects.cs"}), "1");
   call("writeObject", {"Thing"});
   // The second argument is written directly before the object and brings its own line ending.
   call("writeObject", {"Thing", "// prepended\r\n"});
   call("writeObject", {"NoSuchThing"});
   call("close");
   EXPECT_TRUE(out.saw("FileObject::writeObject - Invalid Object!"));

   simtest::StringStream form;
   // The expected text comes from emitScript itself, so the test pins only what writeObject adds:
   // an empty line in front when no prefix is given, and a line ending after each object. The
   // unknown name adds nothing.
   thing->emitScript(form, 0, 0);
   EXPECT_EQ(testutil::readFile("out/objects.cs"), "\r\n" + form.text + "\r\n// prepended\r\n" + form.text + "\r\n");
}
