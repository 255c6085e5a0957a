#include "console/remoteLineScope.h"

#include "console/console.h"
#include "console/hostLedger.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   // One host of a kind's series and the lines it caused there, with the
   // text of its first one.
   struct LineHost
   {
      TransportAddress host = {};
      U32 count = 0;
      char text[Con::RemoteLineTextSize] = {};
   };

   struct LineKind
   {
      const char* format = nullptr;
      S32 level = ConsoleLevelNormal;
      S32 type = ConsoleTypeGeneral;
      bool inSeries = false;
      U32 windowStart = 0;   // when the series began or was last counted
      U32 lastSeen = 0;
      U32 unreported = 0;    // lines counted since windowStart
      char text[Con::RemoteLineTextSize] = {};
      // The likeliest hosts of the lines counted (a frequent-items tally: a
      // host's count never exceeds its lines, and a host with more than a
      // fifth of them keeps a slot).
      LineHost hosts[Con::RemoteLineHosts];
   };

   // The kinds are touched on the main thread only (the scopes are opened
   // where datagrams are handled); the counters below are per thread, so
   // another thread's lines never meet them.
   LineKind gKinds[Con::MaxRemoteLineKinds];
   U32 gKindCount = 0;
   thread_local U32 tScopeDepth = 0;
   thread_local bool tReporting = false;
   thread_local const TransportAddress* tHost = nullptr;
   thread_local U32 tShare = 0;
   thread_local U32 tOwnLines = 0;

   void printAt(S32 level, S32 type, const char* format, ...) __attribute__((format(printf, 3, 4)));
   void printAt(S32 level, S32 type, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      Con::emitMessage(format, args, ConsoleLevel(level), type);
      va_end(args);
   }

   // Prints the count of a kind whose interval ended (or any, when forced);
   // an interval without lines ends its series.
   void settle(LineKind& kind, U32 now, bool force)
   {
      if (!kind.inSeries || (!force && now - kind.windowStart < U32(Con::RemoteLineInterval)))
         return;
      if (kind.unreported)
      {
         const LineHost* most = nullptr;
         for (const LineHost& candidate : kind.hosts)
            if (candidate.count && (!most || candidate.count > most->count))
               most = &candidate;
         U32 seconds = (now - kind.windowStart + 999) / 1000;
         tReporting = true;
         if (most)
         {
            char host[HostLedger::HostTextSize];
            HostLedger::formatHost(most->host, host, sizeof(host));
            printAt(kind.level, kind.type, "%u more like this in the last %u s, %u from %s: %s", kind.unreported,
                    seconds, most->count, host, most->text);
         }
         else
            printAt(kind.level, kind.type, "%u more like this in the last %u s: %s", kind.unreported, seconds,
                    kind.text);
         tReporting = false;
      }
      kind.inSeries = kind.unreported != 0;
      kind.unreported = 0;
      kind.windowStart = now;
      for (LineHost& candidate : kind.hosts)
         candidate.count = 0;
   }

   // Tallies a counted line of the scope's host.
   void tallyHost(LineKind& kind, const char* format, va_list args)
   {
      if (!tHost)
         return;
      LineHost* free = nullptr;
      for (LineHost& candidate : kind.hosts)
      {
         if (candidate.count && HostLedger::sameHost(candidate.host, *tHost))
         {
            candidate.count++;
            return;
         }
         if (!candidate.count && !free)
            free = &candidate;
      }
      if (free)
      {
         free->host = *tHost;
         free->count = 1;
         strFormatV(free->text, sizeof(free->text), format, args);
         return;
      }
      // No slot: every host tallied loses one line with this one.
      for (LineHost& candidate : kind.hosts)
         candidate.count--;
   }

   LineKind& kindOf(const char* format, S32 level, S32 type, U32 now)
   {
      for (U32 i = 0; i < gKindCount; i++)
         if (gKinds[i].format == format && gKinds[i].level == level)
            return gKinds[i];
      U32 slot = gKindCount;
      if (slot < Con::MaxRemoteLineKinds)
         gKindCount++;
      else
      {
         // Every slot taken: the kind seen longest ago gives its place, its
         // count printed first.
         slot = 0;
         for (U32 i = 1; i < gKindCount; i++)
            if (now - gKinds[i].lastSeen > now - gKinds[slot].lastSeen)
               slot = i;
         settle(gKinds[slot], now, true);
      }
      LineKind& kind = gKinds[slot];
      kind = LineKind();
      kind.format = format;
      kind.level = level;
      kind.type = type;
      return kind;
   }
}

namespace Con
{
   RemoteLineScope::RemoteLineScope(const TransportAddress* host, U32 share)
      : mOuterHost(tHost), mOuterShare(tShare)
   {
      tScopeDepth++;
      if (host)
      {
         tHost = host;
         tShare = share;
      }
   }

   RemoteLineScope::~RemoteLineScope()
   {
      tScopeDepth--;
      tHost = mOuterHost;
      tShare = mOuterShare;
   }

   U32 RemoteLineScope::currentShare()
   {
      return tScopeDepth ? tShare : 0;
   }

   OwnLines::OwnLines()
   {
      tOwnLines++;
   }

   OwnLines::~OwnLines()
   {
      tOwnLines--;
   }

   void reportRemoteLines(bool force)
   {
      U32 now = Platform::getFrameClockMs();
      for (U32 i = 0; i < gKindCount; i++)
         settle(gKinds[i], now, force);
   }

   bool remoteLinesLimited()
   {
      return tScopeDepth != 0 && !tReporting;
   }

   bool admitRemoteLine(const char* format, S32 level, S32 type, va_list args)
   {
      // A script's own echo, warn and error.
      if (!format || std::strcmp(format, "%s") == 0)
         return true;
      if (tShare && !tOwnLines)
         HostLedger::chargeShare(tShare, HostLedger::Lines,
                                 HostLedger::Allowance{F64(RemoteLinesPerSecond), F64(RemoteLineBurstSeconds)});
      U32 now = Platform::getFrameClockMs();
      LineKind& kind = kindOf(format, level, type, now);
      kind.lastSeen = now;
      settle(kind, now, false);
      if (kind.inSeries)
      {
         kind.unreported++;
         tallyHost(kind, format, args);
         return false;
      }
      kind.inSeries = true;
      kind.windowStart = now;
      strFormatV(kind.text, sizeof(kind.text), format, args);
      return true;
   }
}
