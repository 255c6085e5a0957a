// The host ledger, every cost at every door in turn: each share of a host
// (a connection, whatever its port) spends its burst, then the rate; past it
// the attempt is refused, and for a cost that bars, the share is barred
// until its credit is whole again. The other shares of the host (players
// behind one address) and other hosts are never touched. A share a
// connection leaves keeps what it spent: the host's next connection takes
// it, so coming back gains nothing, while a new player beside the others
// gets a share of its own. Openings are the host's. A host's record
// outlives what it did until it is as good as new.
#include "consoleTestUtil.h"

#include "console/hostLedger.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
   const HostLedger::Allowance kFourASecond = {4.0, 2.0};

   std::string where(int door, int cost)
   {
      return std::string(HostLedger::doorName(HostLedger::Door(door))) + ", cost " + std::to_string(cost);
   }
}

TEST(ConsoleHostLedger, EveryCostHoldsEachShareToItsAllowanceAndNoOtherShare)
{
   const TransportAddress host = contest::loopbackHost(2, 1000), samePort = contest::loopbackHost(2, 2000),
                          other = contest::loopbackHost(3, 1000);
   for (int door = 0; door < HostLedger::DoorCount; door++)
      for (int c = 0; c < HostLedger::CostCount; c++)
      {
         const HostLedger::Cost cost = HostLedger::Cost(c);
         if (cost == HostLedger::Opens)
            continue;   // the host's (below)
         SCOPED_TRACE(where(door, c));
         HostLedger::clear();
         // Two players of one host and one of another, each with its own
         // share.
         HostLedger::Share first, second, stranger;
         ASSERT_EQ(nullptr, first.take(host, HostLedger::Door(door)));
         ASSERT_EQ(nullptr, second.take(samePort, HostLedger::Door(door)));
         ASSERT_EQ(nullptr, stranger.take(other, HostLedger::Door(door)));
         ASSERT_NE(first.serial(), second.serial());
         EXPECT_EQ(2u, HostLedger::heldShares(host, HostLedger::Door(door)));

         // Each player of the host may spend the whole burst at once.
         for (int i = 0; i < 8; i++)
         {
            EXPECT_TRUE(first.charge(cost, kFourASecond));
            EXPECT_TRUE(second.charge(cost, kFourASecond));
         }
         EXPECT_DOUBLE_EQ(8.0, first.spent(cost, kFourASecond));
         EXPECT_FALSE(first.charge(cost, kFourASecond));
         EXPECT_TRUE(stranger.charge(cost, kFourASecond));
         EXPECT_EQ(nullptr, stranger.barredReason());
         EXPECT_EQ(nullptr, second.barredReason());
         if (HostLedger::costBars(cost))
         {
            // The share past it is barred, for every cost, until its whole
            // burst is back (2 s); the other player of its host is not.
            EXPECT_STREQ(HostLedger::reasonFor(cost), first.barredReason());
            Platform::advanceFrameClock(1000);
            EXPECT_FALSE(first.charge(cost, kFourASecond));
            // (another of the share's costs: openings are the host's)
            EXPECT_FALSE(first.charge(HostLedger::Cost(c % (HostLedger::CostCount - 1) + 1), kFourASecond));
            EXPECT_TRUE(second.charge(cost, kFourASecond));
            Platform::advanceFrameClock(1001);
            EXPECT_EQ(nullptr, first.barredReason());
         }
         else
         {
            // Only the attempt was refused: the rate goes on.
            EXPECT_EQ(nullptr, first.barredReason());
            Platform::advanceFrameClock(250);
            EXPECT_TRUE(first.charge(cost, kFourASecond));
            EXPECT_FALSE(first.charge(cost, kFourASecond));
         }
      }
   HostLedger::clear();
}

// A connection that leaves leaves its share free with what it spent; the
// host's next connection takes the free share with most credit, a new one
// only when every share is held. A barred share gets its host no new
// connection while no other is free.
TEST(ConsoleHostLedger, AShareOutlivesItsConnection)
{
   HostLedger::clear();
   const TransportAddress host = contest::loopbackHost(2, 1000), other = contest::loopbackHost(2, 1001);
   HostLedger::Share a;
   ASSERT_EQ(nullptr, a.take(host, HostLedger::GamePort));
   for (int i = 0; i < 6; i++)
      ASSERT_TRUE(a.charge(HostLedger::Events, kFourASecond));
   a.release();
   EXPECT_FALSE(a.held());
   EXPECT_EQ(0u, HostLedger::heldShares(host, HostLedger::GamePort));

   // Coming back, from another port: two events left, not eight.
   HostLedger::Share back;
   ASSERT_EQ(nullptr, back.take(other, HostLedger::GamePort));
   EXPECT_DOUBLE_EQ(6.0, back.spent(HostLedger::Events, kFourASecond));
   // A second player beside it has a share of its own.
   HostLedger::Share beside;
   ASSERT_EQ(nullptr, beside.take(host, HostLedger::GamePort));
   EXPECT_DOUBLE_EQ(0.0, beside.spent(HostLedger::Events, kFourASecond));

   // The first one floods and is barred; it leaves and comes back: while
   // its barred share is the only one free, the host gets no connection.
   EXPECT_TRUE(back.charge(HostLedger::Events, kFourASecond, 2.0));
   EXPECT_FALSE(back.charge(HostLedger::Events, kFourASecond));
   back.release();
   HostLedger::Share again;
   EXPECT_STREQ(HostLedger::reasonFor(HostLedger::Events), again.take(host, HostLedger::GamePort));
   EXPECT_FALSE(again.held());
   // Once the other player left too, its share (not barred) is taken.
   beside.release();
   ASSERT_EQ(nullptr, again.take(host, HostLedger::GamePort));
   EXPECT_EQ(nullptr, again.barredReason());
   // A replacing connection takes its predecessor's share as it is.
   HostLedger::Share successor;
   ASSERT_EQ(nullptr, successor.takeOver(again));
   EXPECT_FALSE(again.held());
   EXPECT_EQ(1u, HostLedger::heldShares(host, HostLedger::GamePort));
   successor.release();

   // Once the bar is over (2 s), the barred share is free to take again.
   Platform::advanceFrameClock(2001);
   HostLedger::Share later, later2;
   EXPECT_EQ(nullptr, later.take(host, HostLedger::GamePort));
   EXPECT_EQ(nullptr, later2.take(host, HostLedger::GamePort));
   EXPECT_EQ(nullptr, later.barredReason());
   EXPECT_EQ(nullptr, later2.barredReason());
   HostLedger::clear();
}

// Openings are the host's at each door: a household opening ten connections
// at once within a burst that covers it gets them all, each a share of its
// own; one connection opened again and again, each time in the share the
// last one left, is refused once the host's burst is spent, at that door
// only. However many a host opens, it has at most MaxSharesPerDoor shares.
TEST(ConsoleHostLedger, OpeningsAreTheHostsAtEachDoor)
{
   HostLedger::clear();
   const TransportAddress host = contest::loopbackHost(2, 1000);
   const HostLedger::Allowance household = {1.0, 16.0};
   {
      std::vector<std::unique_ptr<HostLedger::Share>> members;
      for (int i = 0; i < 10; i++)
      {
         members.emplace_back(new HostLedger::Share);
         EXPECT_EQ(nullptr, HostLedger::open(host, HostLedger::GamePort, household)) << i;
         EXPECT_EQ(nullptr, members.back()->take(host, HostLedger::GamePort)) << i;
      }
      EXPECT_EQ(10u, HostLedger::heldShares(host, HostLedger::GamePort));
      EXPECT_DOUBLE_EQ(10.0, HostLedger::spent(host, HostLedger::GamePort, HostLedger::Opens, household));
   }
   HostLedger::clear();
   int opened = 0;
   while (opened < 100 && !HostLedger::open(host, HostLedger::GamePort, kFourASecond))
      opened++;
   EXPECT_EQ(8, opened);
   EXPECT_STREQ(HostLedger::reasonFor(HostLedger::Opens, HostLedger::GamePort),
                HostLedger::open(host, HostLedger::GamePort, kFourASecond));
   // Another door of the host is not touched.
   EXPECT_EQ(nullptr, HostLedger::open(host, HostLedger::TelnetConsole, kFourASecond));
   Platform::advanceFrameClock(250);
   EXPECT_EQ(nullptr, HostLedger::open(host, HostLedger::GamePort, kFourASecond));

   std::vector<std::unique_ptr<HostLedger::Share>> many;
   for (U32 i = 0; i < HostLedger::MaxSharesPerDoor + 5; i++)
   {
      many.emplace_back(new HostLedger::Share);
      many.back()->take(host, HostLedger::TelnetConsole);
   }
   EXPECT_EQ(U32(HostLedger::MaxSharesPerDoor), HostLedger::heldShares(host, HostLedger::TelnetConsole));
   many.clear();
   HostLedger::clear();
}

// A host that spent its credit is kept, however many others come, until its
// credit is whole: leaving and coming back gains it nothing, and the table
// never holds more than its size beside the hosts holding shares.
TEST(ConsoleHostLedger, AHostIsKeptUntilItsCreditIsWhole)
{
   HostLedger::clear();
   const TransportAddress host = contest::loopbackHost(2, 1000);
   HostLedger::Share share;
   ASSERT_EQ(nullptr, share.take(host, HostLedger::GamePort));
   for (int i = 0; i < 8; i++)
      ASSERT_TRUE(share.charge(HostLedger::Events, kFourASecond));
   share.release();
   HostLedger::Share holder;
   const TransportAddress holding = contest::loopbackHost(3, 1000);
   ASSERT_EQ(nullptr, holder.take(holding, HostLedger::Debugger));
   for (U32 i = 0; i < HostLedger::TrackedHosts + 100; i++)
   {
      TransportAddress stranger = contest::loopbackHost(0, 0);
      stranger.net[0] = 10;
      stranger.net[1] = U8(i >> 16);
      stranger.net[2] = U8(i >> 8);
      stranger.net[3] = U8(i);
      HostLedger::Share visit;
      visit.take(stranger, HostLedger::GamePort);
   }
   EXPECT_LE(HostLedger::trackedCount(), U32(HostLedger::TrackedHosts) + 1);
   EXPECT_DOUBLE_EQ(8.0, HostLedger::spent(host, HostLedger::GamePort, HostLedger::Events, kFourASecond));
   EXPECT_EQ(1u, HostLedger::heldShares(holding, HostLedger::Debugger));
   ASSERT_EQ(nullptr, share.take(host, HostLedger::GamePort));
   EXPECT_FALSE(share.charge(HostLedger::Events, kFourASecond));
   share.release();

   // Whole again, it is forgotten when room is needed; the holder stays.
   Platform::advanceFrameClock(2001);
   EXPECT_DOUBLE_EQ(0.0, HostLedger::spent(host, HostLedger::GamePort, HostLedger::Events, kFourASecond));
   for (U32 i = 0; i < HostLedger::TrackedHosts; i++)
   {
      TransportAddress stranger = contest::loopbackHost(0, 0);
      stranger.net[0] = 11;
      stranger.net[2] = U8(i >> 8);
      stranger.net[3] = U8(i);
      HostLedger::Share visit;
      visit.take(stranger, HostLedger::GamePort);
   }
   EXPECT_LE(HostLedger::trackedCount(), U32(HostLedger::TrackedHosts) + 1);
   EXPECT_DOUBLE_EQ(0.0, HostLedger::spent(host, HostLedger::GamePort, HostLedger::Events, kFourASecond));
   EXPECT_EQ(1u, HostLedger::heldShares(holding, HostLedger::Debugger));
   holder.release();
   HostLedger::clear();
}
