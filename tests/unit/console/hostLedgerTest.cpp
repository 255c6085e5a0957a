// The host ledger, every cost of its list in turn: a host (whatever its
// port) spends its burst, then the rate; past it the attempt is refused, and
// for a cost that bars, the host is barred from every cost until its credit
// is whole again. Other hosts are never touched, and a host's record
// outlives what it did until it is as good as new.
#include "consoleTestUtil.h"

#include "console/hostLedger.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
   const HostLedger::Allowance kFourASecond = {4.0, 2.0};
}

TEST(ConsoleHostLedger, EveryCostHoldsItsHostToTheAllowanceAndNoOtherHost)
{
   const TransportAddress host = contest::loopbackHost(2, 1000), samePort = contest::loopbackHost(2, 2000),
                          other = contest::loopbackHost(3, 1000);
   for (int c = 0; c < HostLedger::CostCount; c++)
   {
      const HostLedger::Cost cost = HostLedger::Cost(c);
      SCOPED_TRACE("cost " + std::to_string(c));
      HostLedger::clear();
      // The burst at once, from two ports of the host.
      for (int i = 0; i < 8; i++)
         EXPECT_TRUE(HostLedger::charge(i % 2 ? host : samePort, cost, kFourASecond));
      EXPECT_DOUBLE_EQ(8.0, HostLedger::spent(host, cost, kFourASecond));
      EXPECT_FALSE(HostLedger::charge(samePort, cost, kFourASecond));
      EXPECT_TRUE(HostLedger::charge(other, cost, kFourASecond));
      EXPECT_EQ(nullptr, HostLedger::barredReason(other));
      if (HostLedger::costBars(cost))
      {
         // Barred, for every cost, until the whole burst is back (2 s).
         EXPECT_STREQ(HostLedger::reasonFor(cost), HostLedger::barredReason(host));
         Platform::advanceFrameClock(1000);
         EXPECT_FALSE(HostLedger::charge(host, cost, kFourASecond));
         EXPECT_FALSE(HostLedger::charge(host, HostLedger::Cost((c + 1) % HostLedger::CostCount), kFourASecond));
         Platform::advanceFrameClock(1001);
         EXPECT_EQ(nullptr, HostLedger::barredReason(samePort));
      }
      else
      {
         // Only the attempt was refused: the rate goes on.
         EXPECT_EQ(nullptr, HostLedger::barredReason(host));
         Platform::advanceFrameClock(250);
         EXPECT_TRUE(HostLedger::charge(host, cost, kFourASecond));
         EXPECT_FALSE(HostLedger::charge(host, cost, kFourASecond));
      }
   }
   HostLedger::clear();
}

// A host that spent its credit is kept, however many others come, until its
// credit is whole: leaving and coming back gains it nothing, and the table
// never holds more than its size.
TEST(ConsoleHostLedger, AHostIsKeptUntilItsCreditIsWhole)
{
   HostLedger::clear();
   const TransportAddress host = contest::loopbackHost(2, 1000);
   for (int i = 0; i < 8; i++)
      ASSERT_TRUE(HostLedger::charge(host, HostLedger::Joins, kFourASecond));
   for (U32 i = 0; i < HostLedger::TrackedHosts + 100; i++)
   {
      TransportAddress stranger = contest::loopbackHost(0, 0);
      stranger.net[0] = 10;
      stranger.net[1] = U8(i >> 16);
      stranger.net[2] = U8(i >> 8);
      stranger.net[3] = U8(i);
      HostLedger::charge(stranger, HostLedger::Joins, kFourASecond);
   }
   EXPECT_LE(HostLedger::trackedCount(), U32(HostLedger::TrackedHosts));
   EXPECT_DOUBLE_EQ(8.0, HostLedger::spent(host, HostLedger::Joins, kFourASecond));
   EXPECT_FALSE(HostLedger::charge(host, HostLedger::Joins, kFourASecond));

   // Whole again, it is forgotten when room is needed.
   Platform::advanceFrameClock(2001);
   EXPECT_DOUBLE_EQ(0.0, HostLedger::spent(host, HostLedger::Joins, kFourASecond));
   HostLedger::charge(contest::loopbackHost(9, 9), HostLedger::Joins, kFourASecond);
   EXPECT_LE(HostLedger::trackedCount(), 1u);
   HostLedger::clear();
}
