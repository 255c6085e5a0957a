// What each host costs this program, counted for the host (its address,
// whatever its port) across all its connections and its reconnects.
//
// Every cost another host can cause passes through here: the connections it
// opens at each door (the game's port, the telnet console, the debugger, a
// script's listening socket), the events its game connections send and
// their bytes (what a relay passes on to every other player), and the
// console lines it causes.
//
// A host is counted in shares: each connection it holds at a door holds one
// share, and each share has what a player on an address of its own has. So
// players behind one address (a household, a LAN party behind a router, a
// developer running several clients) each keep a whole allowance, and a
// share that goes past one is dropped alone, not the players beside it.
// What a host gains by more connections stays bounded by the connections a
// door lets it hold. Openings are the host's own, at each door: a
// connection costs its opening before it is a player (a silent handshake
// gains nothing), and the burst a door allows lets a household open its
// connections together.
//
// Each cost has an allowance: a rate, and a few seconds of it that may be
// spent at once. A share's credit refills at the rate up to that burst; a
// charge takes from it. A share past the allowance of a cost that bars
// (events, their bytes, lines) is barred until its credit is whole again:
// every charge fails and its connection is dropped with the cost's reason.
// Past the allowance of openings only the new connection is refused.
//
// A share outlives its connection: a connection that ends leaves its share
// free with what it spent, and a new connection of the host takes the free
// share nearest to as good as new (a new one only when every share is
// held). So leaving and coming back, or handshaking anew, gains nothing: it
// starts with what the host had spent. A host whose free shares are all
// barred gets no new connection until a bar is over. A host's record is
// forgotten only once none of its shares is held and all its credit is
// whole.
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
      Opens,        // connections opened (a game join, a telnet or debugger or script connection): the host's
      Events,       // events a game connection sends (remote commands among them)
      EventBytes,   // their bytes, as they arrive
      Lines,        // console lines a connection's packets or input cause
      CostCount,
   };

   // Where another host's connections come in.
   enum Door
   {
      GamePort,         // the game's datagram port (NetInterface)
      TelnetConsole,    // telnetSetParameters
      Debugger,         // dbgSetParameters
      ScriptListener,   // TCPObject.listen
      DoorCount,
   };

   // A rate a second, and the seconds of it that may be spent at once.
   struct Allowance
   {
      F64 perSecond;
      F64 burstSeconds;
   };

   enum
   {
      // Hosts kept at once (those holding a share are always kept). A new
      // host past it takes the place of the one nearest to as good as new.
      TrackedHosts = 4096,
      // Shares one host may have at one door, whatever the door allows.
      MaxSharesPerDoor = 64,
      HostTextSize = 64,
   };

   // One connection's share of its host's allowances at a door. A share is
   // held from a successful take until release (or the destructor).
   class Share
   {
   public:
      Share() = default;
      ~Share() { release(); }
      Share(const Share&) = delete;
      Share& operator=(const Share&) = delete;

      // Takes a share of host at door for a new connection (its opening is
      // charged by open, below). Null when taken; else the reason it is
      // refused (every free share is barred, or there is no room), and
      // nothing is held.
      const char* take(const TransportAddress& host, Door door);
      // Takes the share other holds (a connection replacing another of the
      // same address and port). Null when taken; else the reason (it is
      // barred), and other keeps it.
      const char* takeOver(Share& other);
      // Takes what other holds as it is, charging nothing (other holds
      // nothing then).
      void moveFrom(Share& other);
      // Leaves the share free, with what it spent.
      void release();
      bool held() const { return mSerial != 0; }

      // Charges amount of a cost (not openings). True while the share keeps
      // within the allowance; false when it has not that much credit left or
      // is barred (a cost that bars bars it now).
      bool charge(Cost cost, const Allowance& allowance, F64 amount = 1.0);
      // The reason the share is barred for (its first barred cost's), else null.
      const char* barredReason() const;
      // How much of its burst the share has spent lately.
      F64 spent(Cost cost, const Allowance& allowance) const;

      // A number naming the held share in this run (0 when none is held).
      U32 serial() const { return mSerial; }
      const TransportAddress& host() const { return mHost; }
      Door door() const { return mDoor; }

   private:
      TransportAddress mHost = {};
      Door mDoor = GamePort;
      U32 mIndex = 0;
      U32 mSerial = 0;
   };

   // Charges the held share with that serial as Share::charge does (true
   // when no share has it).
   bool chargeShare(U32 serial, Cost cost, const Allowance& allowance, F64 amount = 1.0);
   // Charges one opening of a connection to the host at a door (before
   // anything else is done for it: a connection refused later for another
   // bound has cost its opening too). Null when within the allowance;
   // else the reason it is refused.
   const char* open(const TransportAddress& host, Door door, const Allowance& opens);
   // Spends the whole credit of a cost that bars of the held share with
   // that serial, and bars it (a share that made others' queues overflow).
   // False when no share has it or it is barred already.
   bool barShare(U32 serial, Cost cost, const Allowance& allowance);
   // What the host's shares at a door have spent of a cost lately, all
   // together, or the host's openings there (0 for a host not seen lately).
   F64 spent(const TransportAddress& host, Door door, Cost cost, const Allowance& allowance);
   // The shares the host holds at a door.
   U32 heldShares(const TransportAddress& host, Door door);

   // Whether the connections of a door are charged a cost (the game's port
   // all of them; the stream doors their openings and lines).
   bool doorCharges(Door door, Cost cost);
   // The reason a share past a cost hears (at a door, for openings).
   const char* reasonFor(Cost cost, Door door = GamePort);
   bool costBars(Cost cost);
   const char* doorName(Door door);

   // Two addresses of one host, and the host part of an address as text
   // ("IP:127.0.0.2").
   bool sameHost(const TransportAddress& a, const TransportAddress& b);
   void formatHost(const TransportAddress& host, char* out, U32 size);

   U32 trackedCount();
   // Forgets every host (the object system's stop does, with the game's
   // connections). A share still held starts anew at its next use.
   void clear();
}
