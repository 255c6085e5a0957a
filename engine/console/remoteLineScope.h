// Console lines another host can cause. A host can send as many datagrams
// as it likes, so the engine's lines on the way in (a handshake step, a
// refusal, a bad packet, a dropped connection) must not come one per
// datagram: they would fill the console, its log buffer and its log file
// without end.
//
// While a RemoteLineScope is open on a thread, the engine's own lines are
// limited per kind, a kind being the format the line was printed with: the
// first line of a kind is printed, later ones are counted, and while they go
// on the count is printed every RemoteLineInterval ms as one line
// ("12 more like this in the last 5 s: <the first line>"). An interval with
// none ends the series: the next line of the kind is printed at once. Lines
// a script prints itself (echo, warn, error: the format "%s") are the game's
// and pass untouched.
//
// A scope names the host whose datagram or socket it handles. The count
// line names the host that caused most of the lines it counts, with one of
// that host's lines ("12 more like this in the last 5 s, 11 from
// IP:127.0.0.2: <its line>"), not the host whose line happened to come
// first. When the scope names the share of a proven connection (a game
// connection's packets, a telnet or debugger client's input), the lines are
// charged to that share as well (hostLedger.h): a connection that causes
// lines without end is dropped like one that sends events without end, and
// the share is also what the events a server queues meanwhile are charged
// to (a relay's lines, netEvent.h). Lines the engine prints of its own
// accord (a protocol log a developer turned on, its own reports) are inside
// an OwnLines scope: limited like the others, charged to nobody.
// Nothing else is kept per host: at most MaxRemoteLineKinds kinds, each with
// the text of its first line and its few likeliest hosts.
#pragma once

#include "platform/types.h"

#include <cstdarg>

struct TransportAddress;

namespace Con
{
   enum
   {
      RemoteLineInterval = 5000,   // ms of frame clock between counts
      MaxRemoteLineKinds = 64,
      RemoteLineTextSize = 200,    // the first line's text kept for the count
      // The hosts of a kind's series whose lines are tallied: any host that
      // causes more than a fifth of a series is among them.
      RemoteLineHosts = 4,
      // The lines a proven host may cause: a rate a second, and the seconds
      // of it at once (what a player's join and tagged strings print is far
      // below it).
      RemoteLinesPerSecond = 50,
      RemoteLineBurstSeconds = 10,
   };

   class RemoteLineScope
   {
   public:
      // host: the host whose doing the lines are (null: unknown); share:
      // the serial of the share of the proven connection whose doing they
      // are (0: none or not proven), which pays for them. The share is
      // named by its serial: a handler may end the connection that holds it.
      explicit RemoteLineScope(const TransportAddress* host = nullptr, U32 share = 0);
      ~RemoteLineScope();
      RemoteLineScope(const RemoteLineScope&) = delete;
      RemoteLineScope& operator=(const RemoteLineScope&) = delete;

      // The serial of the share of the innermost scope that names a host
      // (0: none).
      static U32 currentShare();

   private:
      const TransportAddress* mOuterHost;
      U32 mOuterShare;
   };

   // Lines the engine prints of its own accord while a scope is open: not
   // charged to the scope's share.
   class OwnLines
   {
   public:
      OwnLines();
      ~OwnLines();
      OwnLines(const OwnLines&) = delete;
      OwnLines& operator=(const OwnLines&) = delete;
   };

   // Prints the counts that are due (all counts when force is set). The net
   // interface calls it from its timer pass, so that the count of a flood
   // that stopped is printed too.
   void reportRemoteLines(bool force = false);

   // True while a scope is open on this thread. The console's printer asks
   // admitRemoteLine about every line then; false means the line is counted
   // instead of printed.
   bool remoteLinesLimited();
   bool admitRemoteLine(const char* format, S32 level, S32 type, va_list args);
}
