/*
 * Checks how a failed assertion is reported: to standard output without a handler, to console
 * hooks, through a message box, or to a handler that takes over the whole report. The hooks and
 * the test handlers leave what they saw in static storage, which the test bodies read once the
 * report returns. Paths that end the process run in death tests and are judged by exit code and
 * standard error instead. Handler and hooks are process-wide, so the fixture clears them around
 * each test. The last test covers the shared buffer behind scratchFormat.
 */
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
   // What the installed console hooks saw.
   struct AssertConsoleLine
   {
      // True when the line came through the warning hook, false when it came through the error
      // hook.
      bool warning;
      S32 type;
      std::string text;
      // Sampled inside the hook, because the flag is down again by the time a test can look.
      bool processing;
   };
   std::vector<AssertConsoleLine> gAssertLines;
   // The answers the two query hooks give. The fixture sets both back to false, so a test changes
   // only what it needs.
   bool gRunning = false;
   bool gDisable = false;

   bool hookRunning()
   {
      return gRunning;
   }
   bool hookDisable()
   {
      return gDisable;
   }
   void hookWarn(S32 type, const char* text)
   {
      gAssertLines.push_back({ true, type, text, PlatformAssert::isProcessing() });
   }
   void hookError(S32 type, const char* text)
   {
      gAssertLines.push_back({ false, type, text, PlatformAssert::isProcessing() });
      // Also to standard error, where a death test can see it.
      std::fprintf(stderr, "console error [%d] %s\n", int(type), text);
   }
   // The initializers are positional and must keep the order of the members in ConsoleHooks.
   const PlatformAssert::ConsoleHooks kHooks = { hookRunning, hookWarn, hookError, hookDisable };

   // A handler whose message box, if ever shown, ends the process with a
   // code of its own, so a death test can tell "no box" from "box".
   class NoBoxExpected : public PlatformAssert
   {
   protected:
      bool displayMessageBox(const char*, const char*, bool) override
      {
         // Ends the process at once without running exit handlers, so no return value is needed.
         // The death tests expect 1, so a 7 makes them fail.
         _exit(7);
      }
   };

   // A handler whose box answers Retry and records what it showed.
   class RetryingHandler : public PlatformAssert
   {
   public:
      // Static, so a test can read them without keeping a pointer to the handler it passed to
      // create.
      static std::string sTitle, sMessage;
      static bool sRetry;

   protected:
      bool displayMessageBox(const char* title, const char* message, bool retry) override
      {
         sTitle = title;
         sMessage = message;
         sRetry = retry;
         return true;
      }
   };
   std::string RetryingHandler::sTitle, RetryingHandler::sMessage;
   bool RetryingHandler::sRetry = false;

   // A handler that records reports and answers false (no debugger stop).
   class RecordingAssertHandler : public PlatformAssert
   {
   public:
      struct Report
      {
         S32 kind;
         // The strings are copies. A message built by scratchFormat lives in a shared buffer that
         // the next call overwrites, so a stored pointer would later show other text.
         std::string file;
         S32 line;
         std::string message;
      };
      static std::vector<Report> sReports;

   protected:
      bool handle(S32 kind, const char* file, S32 line, const char* message) override
      {
         sReports.push_back({ kind, file, line, message });
         return false;
      }
   };
   std::vector<RecordingAssertHandler::Report> RecordingAssertHandler::sReports;

   class PlatformAssertTest : public testing::Test
   {
   protected:
      void SetUp() override
      {
         // In this style the child process starts the test program afresh and runs the chosen test
         // up to its death statement, so SetUp runs there too.
         GTEST_FLAG_SET(death_test_style, "threadsafe");
         gAssertLines.clear();
         gRunning = false;
         gDisable = false;
         // Starts from no handler, which the standard output test relies on and which lets create
         // install the handler a test passes.
         PlatformAssert::destroy();
      }
      void TearDown() override
      {
         PlatformAssert::setConsoleHooks(nullptr);
         PlatformAssert::destroy();
      }
   };

   TEST_F(PlatformAssertTest, WithoutHandlerReportsGoToStandardOutput)
   {
      testing::internal::CaptureStdout();
      bool answer = PlatformAssert::report(PlatformAssert::Warning, "here.cpp", 12, "look out");
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(answer);
      EXPECT_EQ(out, "\nWarning: (here.cpp @ 12) look out\n");

      testing::internal::CaptureStdout();
      // A kind outside the known ones prints as Unknown, and a null file or message prints as
      // empty text.
      PlatformAssert::report(42, nullptr, 1, nullptr);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nUnknown: ( @ 1) \n");
   }

   TEST_F(PlatformAssertTest, WarningWithConsoleRunningLogsOneLineAndReturns)
   {
      gRunning = true;
      PlatformAssert::setConsoleHooks(&kHooks);
      PlatformAssert::create();
      EXPECT_FALSE(PlatformAssert::isProcessing());
      EXPECT_TRUE(PlatformAssert::report(PlatformAssert::Warning, "file.cpp", 7, "careful"));
      EXPECT_FALSE(PlatformAssert::isProcessing());
      // Stops the test here on a wrong count, since the lines below index the first entry.
      ASSERT_EQ(gAssertLines.size(), 1u);
      EXPECT_TRUE(gAssertLines[0].warning);
      EXPECT_EQ(gAssertLines[0].type, 1);
      // The hook gets the text without the line breaks that surround it on standard output.
      EXPECT_EQ(gAssertLines[0].text, "Warning: (file.cpp @ 7) careful");
      EXPECT_TRUE(gAssertLines[0].processing);
   }

   TEST_F(PlatformAssertTest, WarningWithoutConsoleIsSilent)
   {
      PlatformAssert::create();
      // No hooks at all, then hooks that say the console is not running.
      EXPECT_TRUE(PlatformAssert::report(PlatformAssert::Warning, "a.cpp", 1, "quiet"));
      // gRunning is still false from SetUp, so the hooks are installed but the warning must not
      // reach them.
      PlatformAssert::setConsoleHooks(&kHooks);
      EXPECT_TRUE(PlatformAssert::report(PlatformAssert::Warning, "a.cpp", 2, "quiet"));
      EXPECT_TRUE(gAssertLines.empty());
      EXPECT_FALSE(PlatformAssert::isProcessing());
   }

   TEST_F(PlatformAssertTest, FatalWithAssertsDisabledExitsWithoutABox)
   {
      // The flags and the handler are set inside the statement, so they change only in the child.
      // Exit code 1 rather than 7 shows that the report ended the process without asking for a
      // box.
      EXPECT_EXIT(
         {
            gDisable = true;
            PlatformAssert::setConsoleHooks(&kHooks);
            PlatformAssert::create(V_NEW NoBoxExpected);
            PlatformAssert::report(PlatformAssert::FatalISV, "x.cpp", 3, "broken");
         },
         testing::ExitedWithCode(1), "");
   }

   TEST_F(PlatformAssertTest, FatalWithConsoleRunningLogsAnErrorFirst)
   {
      // The recorded lines die with the child, so the check reads what hookError printed. The
      // pattern is a regular expression, hence the escaped brackets and dots; [1] is the kind
      // number of FatalISV.
      EXPECT_EXIT(
         {
            gRunning = true;
            gDisable = true;
            PlatformAssert::setConsoleHooks(&kHooks);
            PlatformAssert::create(V_NEW NoBoxExpected);
            PlatformAssert::report(PlatformAssert::FatalISV, "x.cpp", 3, "broken");
         },
         testing::ExitedWithCode(1), "console error \\[1\\] Fatal-ISV: \\(x\\.cpp @ 3\\) broken");
   }

   TEST_F(PlatformAssertTest, FatalShowsABoxThenExits)
   {
      // Without a person the box prints its title and text to standard error
      // and answers OK.
      EXPECT_EXIT(
         {
            setenv("VELMIRA_NO_DIALOGS", "1", 1);
            PlatformAssert::create();
            AssertFatal(1 + 1 == 3, "arithmetic is broken");
         },
         testing::ExitedWithCode(1), "Fatal-ISV: \\(.*platformAssertTest\\.cpp @ [0-9]+\\)");
      // The first case goes through the macro and matches the title, allowing any directory and
      // line number. This one calls report directly and matches the message text.
      EXPECT_EXIT(
         {
            setenv("VELMIRA_NO_DIALOGS", "1", 1);
            PlatformAssert::create();
            PlatformAssert::report(PlatformAssert::Fatal, "y.cpp", 9, "cancelled");
         },
         testing::ExitedWithCode(1), "cancelled");
   }

   // The box returns true for Retry, and report then returns true instead of exiting. The title
   // carries kind, file and line, while the message is passed separately.
   TEST_F(PlatformAssertTest, RetryInAFatalBoxReturnsToTheSite)
   {
      PlatformAssert::create(V_NEW RetryingHandler);
      EXPECT_TRUE(PlatformAssert::report(PlatformAssert::Fatal, "z.cpp", 44, "try again"));
      EXPECT_EQ(RetryingHandler::sTitle, "Fatal: (z.cpp @ 44)");
      EXPECT_EQ(RetryingHandler::sMessage, "try again");
      EXPECT_TRUE(RetryingHandler::sRetry);
      EXPECT_FALSE(PlatformAssert::isProcessing());
   }

   TEST_F(PlatformAssertTest, MacrosReportOnlyWhenTheConditionFails)
   {
      PlatformAssert::create(V_NEW RecordingAssertHandler);
      // A second create keeps the installed handler.
      PlatformAssert::create();
      // The list is static and the fixture does not empty it.
      RecordingAssertHandler::sReports.clear();
      int evaluations = 0;
      // The increment catches a macro that evaluates its condition twice or not at all: the count
      // must be exactly 1 at the end.
      AssertFatal(++evaluations == 1, "not reported");
      AssertWarn(true, "not reported");
      // The failing macro must stay on the very next line. Anything put between the two, even a
      // comment, makes the recorded line differ from this one.
      const int fatalLine = __LINE__ + 1;
      AssertFatal(false, scratchFormat("value %d", 5));
      // Same rule as above: the warning has to follow directly.
      const int warnLine = __LINE__ + 1;
      AssertWarn(false, "soft");
      EXPECT_EQ(evaluations, 1);
      ASSERT_EQ(RecordingAssertHandler::sReports.size(), 2u);
      EXPECT_EQ(RecordingAssertHandler::sReports[0].kind, PlatformAssert::FatalISV);
      EXPECT_EQ(RecordingAssertHandler::sReports[0].line, fatalLine);
      EXPECT_EQ(RecordingAssertHandler::sReports[0].message, "value 5");
      // A search rather than an exact match, because the path recorded by the macro may include
      // directories.
      EXPECT_NE(RecordingAssertHandler::sReports[0].file.find("platformAssertTest.cpp"), std::string::npos);
      EXPECT_EQ(RecordingAssertHandler::sReports[1].kind, PlatformAssert::Warning);
      EXPECT_EQ(RecordingAssertHandler::sReports[1].line, warnLine);
   }

   // The named kinds are 1 to 3; the values just outside, 0 and 4, and a negative one fall back to
   // Unknown.
   TEST_F(PlatformAssertTest, KindNames)
   {
      EXPECT_STREQ(PlatformAssert::kindName(0), "Unknown");
      EXPECT_STREQ(PlatformAssert::kindName(1), "Fatal-ISV");
      EXPECT_STREQ(PlatformAssert::kindName(2), "Fatal");
      EXPECT_STREQ(PlatformAssert::kindName(3), "Warning");
      EXPECT_STREQ(PlatformAssert::kindName(4), "Unknown");
      EXPECT_STREQ(PlatformAssert::kindName(-1), "Unknown");
   }

   TEST(ScratchFormat, SharesOneBufferThatIsCutAt4095)
   {
      const char* first = scratchFormat("%d", 1);
      const char* second = scratchFormat("%s", "two");
      // Both calls return the same address, so the first pointer now reads "two". A caller must
      // use or copy the text before the next call.
      EXPECT_EQ(first, second);
      EXPECT_STREQ(first, "two");

      // The text of an earlier call may be an argument of the next one.
      const char* nested = scratchFormat("<%s|%s>", scratchFormat("in"), "x");
      EXPECT_STREQ(nested, "<in|x>");

      std::string big(5000, 'q');
      const char* cut = scratchFormat("%s", big.c_str());
      // 5000 characters are cut to 4095 and still end in a terminator, which the conversion to
      // std::string needs.
      EXPECT_EQ(std::string(cut), std::string(4095, 'q'));
   }
}
