// ConsoleLogger: console output copied to files.
#include "simTestUtil.h"

#include "console/consoleLogger.h"
#include "core/stringTable.h"
#include "testUtil.h"

#include <filesystem>
#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // What a script "new ConsoleLogger(args...)" does.
   ConsoleLogger* newLogger(std::vector<const char*> args)
   {
      ConsoleLogger* logger = V_NEW ConsoleLogger;
      // Arguments are handed over before the object is added, and refused arguments keep it from
      // being added at all. A file that cannot be opened is no failure here: the logger is
      // returned, only not attached.
      if (!logger->acceptArguments(S32(args.size()), args.data()) || !logger->addToSim())
      {
         delete logger;
         return nullptr;
      }
      Sim::rootGroup()->addObject(logger);
      return logger;
   }
}

TEST_F(SimFixture, LoggerReplacesOrAppendsAndFiltersByLevel)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("replace.log", "old line\r\n");
   testutil::writeFile("append.log", "old line\r\n");
   ConsoleLogger* replacing = newLogger({"replace.log"});
   // The second argument is the append flag; leaving it out or passing "false" replaces the file.
   ConsoleLogger* appending = newLogger({"append.log", "true"});
   ConsoleLogger* warnings = newLogger({"warnings.log", "false"});
   ASSERT_NE(replacing, nullptr);
   ASSERT_NE(appending, nullptr);
   ASSERT_NE(warnings, nullptr);
   // The level must be set before the first message. "warning" reads back as level 1, and "plain
   // message" is then missing from warnings.log.
   warnings->setFieldText(gStringTable->intern("level"), nullptr, "warning");
   EXPECT_EQ(warnings->getLevel(), 1);
   EXPECT_STREQ(warnings->getFieldText(gStringTable->intern("level"), nullptr), "warning");
   EXPECT_EQ(ConsoleLogger::attachedCount(), 3u);

   Con::print("plain message");
   Con::warn("a warning");
   Con::error("an error");

   EXPECT_EQ(simtest::callMethod(replacing, "detach"), "1");
   // Detaching reports whether it changed anything, so the second call returns "0".
   EXPECT_EQ(simtest::callMethod(replacing, "detach"), "0");
   Con::print("after detach");
   // Disposing of an attached logger also detaches it, which the count of 0 below confirms.
   appending->dispose();
   warnings->dispose();
   EXPECT_EQ(ConsoleLogger::attachedCount(), 0u);

   EXPECT_EQ(testutil::readFile("replace.log"), "plain message\r\na warning\r\nan error\r\n");
   EXPECT_EQ(testutil::readFile("append.log"),
             "old line\r\nplain message\r\na warning\r\nan error\r\nafter detach\r\n");
   EXPECT_EQ(testutil::readFile("warnings.log"), "a warning\r\nan error\r\n");

   // Attaching again starts a fresh file (no append flag).
   EXPECT_EQ(simtest::callMethod(replacing, "attach"), "1");
   EXPECT_EQ(simtest::callMethod(replacing, "attach"), "0");
   Con::print("second run");
   replacing->detach();
   // Only the new line is left: attaching again has dropped the three lines from the first run.
   EXPECT_EQ(testutil::readFile("replace.log"), "second run\r\n");
}

TEST_F(SimFixture, LoggerFailures)
{
   testutil::ScopedTempDir dir;
   EXPECT_EQ(newLogger({}), nullptr);

   contest::CapturedOutput captured;
   // A folder is made as every writer makes it; a file in its place is not.
   testutil::writeFile("taken", "a file");
   ConsoleLogger* unopened = newLogger({"taken/x.log"});
   ASSERT_NE(unopened, nullptr);
   EXPECT_FALSE(unopened->isAttached());
   EXPECT_TRUE(captured.saw("ConsoleLogger failed to attach: could not open 'taken/x.log'."));
   // A leading slash does not lead to the root of the file system; the folders are made below the
   // working directory.
   ConsoleLogger* folders = newLogger({"/new/folder/x.log"});
   ASSERT_NE(folders, nullptr);
   EXPECT_TRUE(folders->isAttached());
   EXPECT_TRUE(std::filesystem::exists("new/folder/x.log"));
   folders->detach();

   // A path that climbs out of the working directory is refused. The logger exists, but nothing is
   // created outside.
   ConsoleLogger* unsafe = newLogger({"../outside.log"});
   ASSERT_NE(unsafe, nullptr);
   EXPECT_FALSE(unsafe->isAttached());
   EXPECT_FALSE(std::filesystem::exists("../outside.log"));

   ConsoleLogger* nameless = V_NEW ConsoleLogger;
   // Clears the earlier failure messages so that the check below sees only what this attach()
   // prints.
   captured.clear();
   EXPECT_FALSE(nameless->attach());
   EXPECT_TRUE(captured.saw("ConsoleLogger failed to attach: no filename supplied."));
   // It was not added to the simulation, so a plain delete is enough.
   delete nameless;
}
