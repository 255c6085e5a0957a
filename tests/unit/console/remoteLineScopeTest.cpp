// Lines another host causes: inside a RemoteLineScope each kind prints its
// first line, then a count every interval while more come, naming the host
// that caused most; a script's own lines, lines outside a scope and other
// threads' lines pass untouched.
#include "consoleTestUtil.h"

#include "console/hostLedger.h"
#include "console/remoteLineScope.h"
#include "platform/platform.h"
#include "platform/platformNet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

using contest::CapturedOutput;

TEST(ConsoleRemoteLines, EachKindPrintsItsFirstLineThenACountEveryInterval)
{
   contest::ensureConsole();
   // Counts that lines of earlier hosts left are printed before this listens.
   Con::reportRemoteLines(true);
   Con::writeVariable("Con::logBufferEnabled", "1");
   Con::clearLogBuffer();
   CapturedOutput out;
   {
      Con::RemoteLineScope scope;
      for (int i = 0; i < 1000; i++)
         Con::warn("Remote line test A %d", i);
      for (int i = 0; i < 3; i++)
         Con::print("Remote line test B %d", i);
      for (int i = 0; i < 3; i++)
         Con::print("%s", "a script's own line");
      std::thread([] { Con::print("Remote line test A %d", -1); }).join();
   }
   Con::print("Remote line test A %d", -2);
   ASSERT_EQ(out.texts(), (std::vector<std::string>{"Remote line test A 0", "Remote line test B 0",
                                                    "a script's own line", "a script's own line",
                                                    "a script's own line", "Remote line test A -1",
                                                    "Remote line test A -2"}));
   EXPECT_EQ(ConsoleLevelWarning, out.messages()[0].level);
   ConsoleLogLine* lines = nullptr;
   U32 count = 0;
   Con::takeLogBuffer(&lines, &count);
   Con::releaseLogBuffer();
   EXPECT_EQ(7u, count) << "the log buffer keeps no more than was printed";

   // The counts come when their interval has passed, at the kind's level.
   out.clear();
   Con::reportRemoteLines();
   EXPECT_TRUE(out.texts().empty());
   Platform::advanceFrameClock(Con::RemoteLineInterval);
   Con::reportRemoteLines();
   ASSERT_EQ(out.texts(), (std::vector<std::string>{"999 more like this in the last 5 s: Remote line test A 0",
                                                    "2 more like this in the last 5 s: Remote line test B 0"}));
   EXPECT_EQ(ConsoleLevelWarning, out.messages()[0].level);
   EXPECT_EQ(ConsoleLevelNormal, out.messages()[1].level);

   // The series goes on while lines come: one more is counted, not printed.
   // An interval without any ends it, and the next is printed at once.
   out.clear();
   {
      Con::RemoteLineScope scope;
      Con::warn("Remote line test A %d", 1000);
   }
   Platform::advanceFrameClock(Con::RemoteLineInterval);
   Con::reportRemoteLines();
   Platform::advanceFrameClock(Con::RemoteLineInterval);
   Con::reportRemoteLines();
   {
      Con::RemoteLineScope scope;
      Con::warn("Remote line test A %d", 1001);
   }
   EXPECT_EQ(out.texts(), (std::vector<std::string>{"1 more like this in the last 5 s: Remote line test A 0",
                                                    "Remote line test A 1001"}));
   Con::reportRemoteLines(true);
}

// More kinds than are kept: the kind seen longest ago gives its place (its
// count printed first), so the table never grows past its size.
TEST(ConsoleRemoteLines, KindsBeyondTheTableTakeTheOldestPlace)
{
   contest::ensureConsole();
   Con::reportRemoteLines(true);
   // A kind is a format's address: one buffer per kind.
   static char formats[Con::MaxRemoteLineKinds + 3][32];
   for (int k = 0; k < Con::MaxRemoteLineKinds + 3; k++)
      std::snprintf(formats[k], sizeof(formats[k]), "Remote kind %d (%%d)", k);
   CapturedOutput out;
   {
      Con::RemoteLineScope scope;
      for (int round = 0; round < 2; round++)
         for (char* format : formats)
         {
            Con::print(format, round);
            Platform::advanceFrameClock(1);
         }
   }
   // Each kind had lost its place before its turn came again: every line
   // was a first one.
   EXPECT_EQ(size_t(2 * (Con::MaxRemoteLineKinds + 3)), out.texts().size());
   EXPECT_EQ("Remote kind 0 (1)", out.texts()[Con::MaxRemoteLineKinds + 3]);
   Con::reportRemoteLines(true);
}

// The count names the host that caused most of what it counts, with one of
// that host's lines, not the host whose line came first. Only the lines of
// a proven connection's share are charged to it: past its allowance it is
// barred, not the other shares of its host; a host that may be forged never
// is; and the lines the engine prints of its own accord are nobody's cost.
TEST(ConsoleRemoteLines, TheCountNamesTheHostThatCausedMostOfIt)
{
   contest::ensureConsole();
   Con::reportRemoteLines(true);
   HostLedger::clear();
   const TransportAddress first = contest::loopbackHost(1, 60017), flooder = contest::loopbackHost(2, 5000),
                          third = contest::loopbackHost(3, 7000);
   CapturedOutput out;
   auto linesFrom = [](const TransportAddress& host, U32 count, HostLedger::Share* share) {
      for (U32 i = 0; i < count; i++)
      {
         Con::RemoteLineScope scope(&host, share ? share->serial() : 0);
         Con::print("Remote line from host %d port %d", host.net[3], host.port + i);
      }
   };
   linesFrom(first, 3, nullptr);
   linesFrom(flooder, 500, nullptr);
   linesFrom(third, 20, nullptr);
   linesFrom(first, 2, nullptr);
   Platform::advanceFrameClock(Con::RemoteLineInterval);
   Con::reportRemoteLines();
   EXPECT_EQ(out.texts(),
             (std::vector<std::string>{"Remote line from host 1 port 60017",
                                       "524 more like this in the last 5 s, 500 from IP:127.0.0.2: Remote line from "
                                       "host 2 port 5000"}));

   // Proven: a connection's lines are charged to its share.
   HostLedger::Share share, housemate;
   ASSERT_EQ(nullptr, share.take(third, HostLedger::GamePort));
   ASSERT_EQ(nullptr, housemate.take(third, HostLedger::GamePort));
   const U32 allowed = Con::RemoteLinesPerSecond * Con::RemoteLineBurstSeconds;
   linesFrom(third, allowed, &share);
   EXPECT_EQ(nullptr, share.barredReason());
   // The engine's own lines (a protocol log, say) are not charged.
   for (U32 i = 0; i < 3 * allowed; i++)
   {
      Con::RemoteLineScope scope(&third, share.serial());
      Con::OwnLines own;
      Con::print("Own line %u", i);
   }
   EXPECT_EQ(nullptr, share.barredReason());
   linesFrom(third, 1, &share);
   EXPECT_STREQ(HostLedger::reasonFor(HostLedger::Lines), share.barredReason());
   EXPECT_EQ(nullptr, housemate.barredReason());
   linesFrom(third, allowed, &housemate);
   EXPECT_EQ(nullptr, housemate.barredReason());
   Con::reportRemoteLines(true);
   share.release();
   housemate.release();
   HostLedger::clear();
}
