// What each host costs this program, counted for the host (its address,
// whatever its port) across all its connections and its reconnects.
//
// Every cost another host can cause passes through here: the events its game
// connections send and their bytes (what a relay passes on to every other
// player), its joins (connect requests that run the game's callbacks), the
// telnet connections it opens, and the console lines it causes. Each cost
// has an allowance: a rate, and a few seconds of it that may be spent at
// once. A host's credit refills at the rate up to that burst; a charge takes
// from it.
//
// A host past the allowance of a cost that bars (events, their bytes,
// lines) is barred for a while: every charge of that host fails, and its
// connections are dropped with the cost's reason, until its credit has grown
// back to the whole burst. Past a cost that does not bar (joins, telnet
// connections), only the new attempt is refused. A host's record outlives
// its connections: it is forgotten only once all its credit is back, when
// it is as good as new, so leaving and coming back gains nothing.
//
// Only costs whose host is proven are charged (a handshake that got its
// challenge, a stream connection, a connection's packets): a stranger's
// datagram may carry any source address, and must not bar another host.
#pragma once

#include "platform/platformNet.h"
#include "platform/types.h"

namespace HostLedger
{
   enum Cost
   {
      Events,          // events a host's game connections send (remote commands among them)
      EventBytes,      // their bytes, as they arrive
      Joins,           // connect requests with a proven address
      TelnetSockets,   // telnet connections accepted
      Lines,           // console lines caused by a host's connections and sockets
      CostCount,
   };

   // A rate a second, and the seconds of it that may be spent at once.
   struct Allowance
   {
      F64 perSecond;
      F64 burstSeconds;
   };

   enum
   {
      // Hosts kept at once. A new host past it takes the place of the one
      // whose credit is nearest to whole.
      TrackedHosts = 4096,
      HostTextSize = 64,
   };

   // Charges a host amount of a cost. True while it keeps within the
   // allowance; false when it has not that much credit left, or is barred.
   bool charge(const TransportAddress& host, Cost cost, const Allowance& allowance, F64 amount = 1.0);
   // How much of its burst the host has spent lately (0 for a host not seen
   // lately, the whole burst for one that keeps at the allowance).
   F64 spent(const TransportAddress& host, Cost cost, const Allowance& allowance);
   // The reason the host is barred for (its first barred cost's), else null.
   const char* barredReason(const TransportAddress& host);
   // The reason a host past a cost hears.
   const char* reasonFor(Cost cost);
   bool costBars(Cost cost);

   // Two addresses of one host, and the host part of an address as text
   // ("IP:127.0.0.2").
   bool sameHost(const TransportAddress& a, const TransportAddress& b);
   void formatHost(const TransportAddress& host, char* out, U32 size);

   U32 trackedCount();
   // Forgets every host (the object system's stop does, with the game's
   // connections).
   void clear();
}
