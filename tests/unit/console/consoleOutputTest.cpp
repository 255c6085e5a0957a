// Printing: outputs, the log file "console.log" in every log mode, the log
// buffer, tracing indentation, and printing and calling from other threads.
#include "consoleTestUtil.h"
#include "testUtil.h"

#include "console/consoleInternal.h"
#include "console/simBase.h"
#include "console/stringStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

using contest::CapturedOutput;

namespace
{
   // Restores log mode 0 and an empty, enabled log buffer around a test.
   class ConsoleLogTest : public ::testing::Test
   {
   protected:
      // The mode goes back to 0 first, which ends any logging left running. The buffer is emptied
      // last so that each test can count its lines from zero.
      void SetUp() override
      {
         contest::ensureConsole();
         Con::setLogMode(0);
         Con::writeVariable("Con::logBufferEnabled", "1");
         Con::clearLogBuffer();
      }
      // Runs before the fixture's members are destroyed, so logging has stopped by the time mDir
      // goes away.
      void TearDown() override
      {
         Con::setLogMode(0);
         Con::writeVariable("Con::logBufferEnabled", "1");
      }

      // Built before SetUp runs, so each test has its own directory for "console.log".
      testutil::ScopedTempDir mDir;
   };

   // Length of the log header at the start of log, or 0 when there is none:
   // "//-------------------------- M/D/YYYY -- HH:MM:SS -----\r\n".
   size_t headerLength(const std::string& log)
   {
      const std::string lead = "//-------------------------- ";
      if (log.compare(0, lead.size(), lead) != 0)
         return 0;
      // used starts at 0 because %n is stored only when the text before it has matched, and it
      // does not add to sscanf's count. Six conversions alone would not prove that the closing
      // dashes are there.
      int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0, used = 0;
      if (std::sscanf(log.c_str() + lead.size(), "%d/%d/%d -- %2d:%2d:%2d -----%n", &month, &day, &year, &hours,
                      &minutes, &seconds, &used) != 6 || used == 0)
         return 0;
      // Points just past the dashes. Counting back, " -----" takes 6 characters and the seconds 2,
      // which puts the colons at end - 9 and end - 12 and the space before the hours at end - 15.
      // A one-digit hour, which %2d would accept, moves that space and is rejected.
      size_t end = lead.size() + size_t(used);
      if (month < 1 || month > 12 || day < 1 || day > 31 || year < 2000 || log.compare(end, 2, "\r\n") != 0)
         return 0;
      // Two-digit time fields.
      if (log[end - 15] != ' ' || log[end - 12] != ':' || log[end - 9] != ':')
         return 0;
      return end + 2;
   }

   // The log text after its header line (which must be there).
   std::string afterHeader(const std::string& log)
   {
      size_t length = headerLength(log);
      if (length == 0)
      {
         // Records the failure without stopping the test; returning the whole log lets the
         // caller's comparison show it as well.
         ADD_FAILURE() << "log does not begin with the header: " << log;
         return log;
      }
      return log.substr(length);
   }

   // An output is a plain function without user data, so what it sees has to be kept in a global,
   // which the test clears before use.
   std::vector<ConsoleLevel> gSecondOutput;
   void secondOutput(ConsoleLevel level, const char*)
   {
      gSecondOutput.push_back(level);
   }
}

TEST_F(ConsoleLogTest, OutputsSeeTheTextUnchangedWhileTheLogGetsCaretsAndCrLf)
{
   gSecondOutput.clear();
   Con::attachOutput(secondOutput);
   Con::attachOutput(secondOutput);
   {
      CapturedOutput out;
      Con::setLogMode(2);
      Con::print("a\tb\n");
      Con::warn("w%d", 1);
      Con::error("e");
      Con::setLogMode(0);

      ASSERT_EQ(out.messages().size(), 3u);
      EXPECT_EQ(out.messages()[0].text, "a\tb\n");
      EXPECT_EQ(out.messages()[0].level, ConsoleLevelNormal);
      EXPECT_EQ(out.messages()[1].text, "w1");
      EXPECT_EQ(out.messages()[1].level, ConsoleLevelWarning);
      EXPECT_EQ(out.messages()[2].level, ConsoleLevelError);
   }
   // Attached twice, called twice per message; one detach removes one.
   EXPECT_EQ(gSecondOutput.size(), 6u);
   Con::detachOutput(secondOutput);
   // With one attachment left, this message adds one call to the six from above. After the second
   // detach the count stays at 7.
   Con::print("x");
   EXPECT_EQ(gSecondOutput.size(), 7u);
   Con::detachOutput(secondOutput);
   Con::print("y");
   EXPECT_EQ(gSecondOutput.size(), 7u);

   // The tab is written as a caret, and the newline inside "a\tb\n" ends one line and begins an
   // empty one. "x" and "y" are missing because they were printed in mode 0.
   EXPECT_EQ(afterHeader(testutil::readFile("console.log")), "a^b\r\n\r\nw1\r\ne\r\n");

   // The buffer is filled in mode 0 too, so it holds six lines: the four that were logged, then
   // "x" and "y".
   std::vector<ConsoleLogLine> lines = contest::lastLogLines(6);
   ASSERT_EQ(lines.size(), 6u);
   EXPECT_STREQ(lines[0].text, "a^b");
   EXPECT_STREQ(lines[1].text, "");
   EXPECT_STREQ(lines[2].text, "w1");
   EXPECT_EQ(lines[2].level, ConsoleLevelWarning);
   EXPECT_EQ(lines[2].type, ConsoleTypeGeneral);
   EXPECT_STREQ(lines[5].text, "y");
}

TEST_F(ConsoleLogTest, TypedPrintersCarryTheirTypeIntoTheBuffer)
{
   Con::warnOfType(ConsoleTypeScript, "script warning");
   // The type is a plain number here: 7 comes back from the buffer unchanged.
   Con::errorOfType(7, "other type");
   std::vector<ConsoleLogLine> lines = contest::lastLogLines(2);
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[0].type, ConsoleTypeScript);
   EXPECT_EQ(lines[0].level, ConsoleLevelWarning);
   EXPECT_EQ(lines[1].type, 7);
   EXPECT_EQ(lines[1].level, ConsoleLevelError);
}

TEST_F(ConsoleLogTest, LateLoggingWritesTheBufferedLinesAfterTheHeader)
{
   for (int i = 0; i < 10; i++)
      Con::print("early %d", i);
   // Mode 6 is mode 2 with bit 4 added, which asks for the buffered lines to be written first. The
   // first print carries that out and clears the bit, so the mode then reads 2 and the early lines
   // are not written again.
   Con::setLogMode(6);
   EXPECT_EQ(Con::getLogMode(), 6);
   Con::print("now");
   EXPECT_EQ(Con::getLogMode(), 2);
   Con::print("then");
   Con::setLogMode(0);

   std::string expected;
   for (int i = 0; i < 10; i++)
      expected += "early " + std::to_string(i) + "\r\n";
   expected += "now\r\nthen\r\n";
   EXPECT_EQ(afterHeader(testutil::readFile("console.log")), expected);
}

TEST_F(ConsoleLogTest, ModeChangesThatKeepTheLowBitsChangeNothing)
{
   // Only the low two bits decide whether anything changes. 4 has the low bits 0, like the current
   // mode, and is ignored; 6 has 2 and is taken. Asking for 2 afterwards matches the low bits of
   // 6, so the mode stays 6, while 3 differs.
   Con::setLogMode(4);
   EXPECT_EQ(Con::getLogMode(), 0);
   Con::setLogMode(6);
   EXPECT_EQ(Con::getLogMode(), 6);
   Con::setLogMode(2);
   EXPECT_EQ(Con::getLogMode(), 6);
   Con::setLogMode(3);
   EXPECT_EQ(Con::getLogMode(), 3);
   // Mode 3 writes nothing, not even the header.
   Con::print("not logged");
   Con::setLogMode(0);
   EXPECT_EQ(testutil::readFile("console.log"), "");
}

TEST_F(ConsoleLogTest, AppendModeKeepsTheFileAndOpenModeTruncatesIt)
{
   testutil::writeFile("console.log", "old\r\n");
   Con::setLogMode(1);
   Con::print("one");
   Con::print("two");
   // Mode 1 closes the file after every line: it is complete on disk now.
   std::string log = testutil::readFile("console.log");
   // "old\r\n" is 5 characters long, so the header has to start at offset 5.
   ASSERT_EQ(log.substr(0, 5), "old\r\n");
   EXPECT_EQ(afterHeader(log.substr(5)), "one\r\ntwo\r\n");

   // Going from mode 1 straight to 2 does not pass through 0, so it counts as the same run of
   // logging: the file is emptied at once, but no second header follows.
   Con::setLogMode(2);
   EXPECT_EQ(testutil::readFile("console.log"), "");
   Con::print("three");
   Con::setLogMode(0);
   // The header was written once for this run of logging.
   EXPECT_EQ(testutil::readFile("console.log"), "three\r\n");

   // Logging that starts again from mode 0 writes a new header.
   Con::setLogMode(1);
   Con::print("four");
   Con::setLogMode(0);
   // Skips the 7 characters of "three\r\n", which append mode has kept.
   EXPECT_EQ(afterHeader(testutil::readFile("console.log").substr(7)), "four\r\n");
}

TEST_F(ConsoleLogTest, DisabledBufferAndTakenBufferKeepNoLines)
{
   ConsoleLogLine* lines = nullptr;
   U32 before = 0;
   // Takes the buffer only to read its line count, and releases it at once because lines printed
   // while it is held are not kept.
   Con::takeLogBuffer(&lines, &before);
   Con::releaseLogBuffer();

   Con::writeVariable("Con::logBufferEnabled", "0");
   EXPECT_FALSE(Con::readBoolVariable("$Con::logBufferEnabled"));
   Con::print("a\tb");
   U32 count = 0;
   Con::takeLogBuffer(&lines, &count);
   Con::releaseLogBuffer();
   EXPECT_EQ(count, before);

   Con::writeVariable("Con::logBufferEnabled", "1");
   // The buffer stays held across the print and the clear; neither may alter it, so the count
   // after the release has to be the same.
   Con::takeLogBuffer(&lines, &count);
   Con::print("while taken");
   // cls leaves a held buffer alone.
   Con::clearLogBuffer();
   Con::releaseLogBuffer();
   U32 after = 0;
   Con::takeLogBuffer(&lines, &after);
   Con::releaseLogBuffer();
   EXPECT_EQ(after, count);

   Con::clearLogBuffer();
   Con::takeLogBuffer(&lines, &after);
   Con::releaseLogBuffer();
   EXPECT_EQ(after, 0u);
}

TEST_F(ConsoleLogTest, TracingIndentsByCallDepthAndLongMessagesAreCut)
{
   CapturedOutput out;
   // Indentation applies only while tracing is on. The two frames put six spaces before "deep";
   // tracing is switched off again before the long message, so its length is measured without any.
   gEvalState.traceOn = true;
   gEvalState.pushFrame(nullptr, nullptr);
   gEvalState.pushFrame(nullptr, nullptr);
   Con::print("deep");
   gEvalState.popFrame();
   gEvalState.popFrame();
   gEvalState.traceOn = false;

   std::string big(6000, 'x');
   Con::print("%s", big.c_str());

   ASSERT_EQ(out.messages().size(), 2u);
   EXPECT_EQ(out.messages()[0].text, "      deep");
   // Of the 6000 characters, 4095 are left, and the message is cut rather than dropped.
   EXPECT_EQ(out.messages()[1].text, std::string(4095, 'x'));
}

TEST(ConsoleText, StripControlCodesKeepsWhitespaceAndHighBytes)
{
   std::string in;
   // Starts at 1 because a zero byte would end the text.
   for (int c = 1; c < 256; c++)
      in += char(c);
   std::string expected = "\x08\x09\x0a\x0d";
   // Below 18 only backspace, tab, newline and carriage return are kept, so 13 of the first 17
   // codes disappear. From 18 on everything stays, including the bytes above 127.
   for (int c = 18; c < 256; c++)
      expected += char(c);
   std::vector<char> buffer(in.begin(), in.end());
   buffer.push_back(0);
   Con::stripControlCodes(buffer.data());
   EXPECT_EQ(std::string(buffer.data()), expected);
}

TEST_F(ConsoleLogTest, PrintingFromManyThreadsKeepsEveryLineWhole)
{
   Con::setLogMode(2);
   const int threads = 4;
   const int perThread = 300;
   std::vector<std::thread> workers;
   // Each worker gets its own copy of t, since the loop goes on changing the variable while the
   // threads run.
   for (int t = 0; t < threads; t++)
      workers.emplace_back([t] {
         for (int i = 0; i < perThread; i++)
            Con::warn("worker %d line %d", t, i);
      });
   for (int i = 0; i < perThread; i++)
      Con::print("main line %d", i);
   // All workers must have finished before the mode goes back to 0, or their remaining lines would
   // be missing from the file.
   for (std::thread& w : workers)
      w.join();
   Con::setLogMode(0);

   std::vector<ConsoleLogLine> lines = contest::lastLogLines(100000);
   // Four workers and the main thread print 300 lines each, 1500 in all.
   ASSERT_EQ(lines.size(), size_t((threads + 1) * perThread));
   std::set<std::string> seen;
   for (const ConsoleLogLine& l : lines)
   {
      int a = -1, b = -1;
      char tail = 0;
      // The trailing %c catches text left over from another line: a whole worker line converts
      // exactly two values, while a mixed one would convert a third.
      bool whole = std::sscanf(l.text, "worker %d line %d%c", &a, &b, &tail) == 2 ||
                   std::sscanf(l.text, "main line %d%c", &a, &tail) == 1;
      EXPECT_TRUE(whole) << l.text;
      seen.insert(l.text);
   }
   // Every message is different, so a smaller set would mean that a line was stored twice.
   EXPECT_EQ(seen.size(), lines.size());

   std::string log = afterHeader(testutil::readFile("console.log"));
   size_t newlines = 0;
   for (size_t p = log.find("\r\n"); p != std::string::npos; p = log.find("\r\n", p + 2))
      newlines++;
   EXPECT_EQ(newlines, lines.size());
}

namespace
{
   std::atomic<int> gThreadCallCount{0};

   // Counts its calls and checks that it runs on the main thread, whichever thread asked for it.
   // The text is returned in the console's result space, which the next call may overwrite; argc
   // includes the function's own name.
   const char* threadEcho(SimObject*, S32 argc, const char** argv)
   {
      gThreadCallCount++;
      EXPECT_TRUE(Con::isMainThread());
      char* out = Con::resultBuffer(64);
      std::snprintf(out, 64, "echo:%s:%d", argc > 1 ? argv[1] : "", argc);
      return out;
   }
}

TEST(ConsoleThreads, ExecuteFromAnotherThreadRunsOnTheMainThreadAndKeepsItsResult)
{
   contest::ensureConsole();
   bool startedSim = false;
   // A call from another thread waits until the simulation is advanced, so the simulation has to
   // be running. startedSim makes sure the test stops only one that it started itself.
   if (!Sim::isStarted())
   {
      Sim::startSim();
      startedSim = true;
   }
   Con::addNativeFunction("conTestThreadEcho", threadEcho, "", 2, 2);
   gThreadCallCount = 0;

   std::atomic<bool> done{false};
   std::atomic<bool> mainDone{false};
   std::string firstResult;
   bool stillIntact = false;
   std::thread worker([&] {
      EXPECT_FALSE(Con::isMainThread());
      const char* argv[2] = {"conTestThreadEcho", "from worker"};
      const char* result = Con::execute(2, argv);
      firstResult = result;
      done = true;
      // Keeps the worker holding its result pointer until the main thread has made its own calls;
      // only then does the comparison show that the text was left alone.
      while (!mainDone)
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stillIntact = std::strcmp(result, "echo:from worker:2") == 0;
   });
   // The main thread has to keep advancing the simulation, because the worker is blocked until its
   // call runs here. Advancing by 0 is enough to run it, and the limit of 5000 rounds keeps a lost
   // call from hanging the test.
   for (int i = 0; i < 5000 && !done; i++)
   {
      Sim::advanceBy(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   }
   EXPECT_TRUE(done);
   if (!done && startedSim)
   {
      // Dropping the queued call releases the waiting worker.
      Sim::stopSim();
      startedSim = false;
   }
   // The main thread's next calls overwrite its result space; the text the
   // worker holds is its own copy.
   for (int i = 0; i < 3; i++)
      EXPECT_EQ(contest::call({"conTestThreadEcho", "main"}), "echo:main:2");
   // Must be set before the join, or the worker would stay in its loop and the join would not
   // return.
   mainDone = true;
   worker.join();
   EXPECT_EQ(firstResult, "echo:from worker:2");
   EXPECT_TRUE(stillIntact);
   // One call came from the worker and three from the main thread.
   EXPECT_EQ(gThreadCallCount, 4);

   if (startedSim)
      Sim::stopSim();
}
