/*
 * Finds game servers through a master server, on the LAN or at one given address, and keeps a
 * record of each for scripts to read. A query fills the ping list; servers that answer a ping move
 * to the query list, and their info replies complete the records or drop them by the filter. Timed
 * simulation events drive the sending and retries, while the handlers in ServerQuery take the
 * replies. All of it shares one QueryState, whose query number marks events and request keys, so
 * that those of an earlier query are ignored. Status calls run script that may start another
 * query, so code that goes on after one compares the query number first.
 */
#include "game/net/serverQuery.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/random.h>
#include <vector>

using namespace ServerQuery;

namespace
{
   enum
   {
      // Times are in milliseconds. A master gets three requests two seconds apart, so about six
      // seconds pass before the next one is tried; a server gets four pings, which makes a little
      // over three seconds.
      MasterRetryMs = 2000,
      MasterTries = 3,
      ListPacketRetryMs = 1000,
      ListPacketTries = 4,
      ListPacketStepMs = 30,
      PingRetryMs = 800,
      PingTries = 4,
      // Sizes of the sending windows in pingStep: how many targets at the head of each list are
      // worked on at once.
      PingsPerStep = 10,
      QueriesPerStep = 2,
      MaxMasters = 10,
   };

   enum QueryKind
   {
      InternetQuery = 0,
      // One server asked outside a list query: nothing filters it.
      SingleQuery = 1,
      LanQuery = 2,
   };

   // A server being pinged or queried; the same type serves both lists. The tries field counts the
   // sends still left, and a target is given up when it is due again with none left.
   struct PingTarget
   {
      TransportAddress address;
      U32 queryNumber = 0;
      U32 key = 0;     // sequence number of the last packet sent
      U32 time = 0;    // frame clock of the last send
      bool sent = false;
      U32 tries = 0;
      bool broadcast = false;
   };

   // A packet of the master's list that has not arrived. Its key changes with each new request, so
   // handleServerListPacket accepts just the answer to the latest one.
   struct ListPacketStatus
   {
      U8 index = 0;
      U32 key = 0;
      U32 time = 0;
      U32 tries = 0;
   };

   // What the current query keeps. It is applied to Internet queries only, and a maxPing of 0
   // means no limit. The defaults let a server through whatever its player count, ping or CPU
   // speed.
   struct QueryFilter
   {
      U32 type = InternetQuery;
      std::string gameType;
      std::string missionType;
      U8 queryFlags = 0;
      U8 minPlayers = 0;
      U8 maxPlayers = 255;
      U8 maxBots = 16;
      U32 regionMask = 0xFFFFFFFF;
      U32 maxPing = 0;
      U8 filterFlags = 0;
      U16 minCPU = 0;
      std::vector<U32> buddies;
   };

   // The master now being asked. A fresh value has sent false, which makes due() true and the
   // first request go out at once.
   struct MasterInUse
   {
      TransportAddress address;
      U32 queryNumber = 0;
      U32 key = 0;
      U32 time = 0;
      bool sent = false;
      U32 tries = 0;
   };

   U32 drawRandom()
   {
      U32 value = 0;
      // If the system gives fewer than four bytes, the value is derived from the clock instead.
      if (getrandom(&value, sizeof(value), 0) != ssize_t(sizeof(value)))
         value = Platform::getRealMilliseconds() * 2654435761u;
      return value;
   }

   // The query state. The query number and the sequence counter start at
   // random values, so the keys of this side's requests cannot be guessed
   // by anyone who did not see them.
   struct QueryState
   {
      // Kept to 16 bits here and in clearServerLists, because keyFor puts it in the upper half of
      // a 32-bit key.
      U32 queryNumber = drawRandom() & 0xFFFF;
      U32 sequence = drawRandom();
      bool active = false;
      bool listReceived = false;
      MasterInUse master;
      TransportAddress answeringMaster;
      U32 pingsTotal = 0;
      U32 queriesTotal = 0;
      QueryFilter filter;
      std::vector<ServerInfo> servers;
      std::vector<PingTarget> pings;
      std::vector<PingTarget> queries;
      std::vector<TransportAddress> finished;
      std::vector<ListPacketStatus> missingPackets;
      std::vector<MasterServerEntry> masters;
      U32 pingEvent = 0;   // pending ping step, if any
   };

   QueryState& state()
   {
      // Built on first use and never deleted, so the reference callers hold stays valid for the
      // whole run.
      static QueryState* s = new QueryState;
      return *s;
   }

   U32 now()
   {
      return Platform::getFrameClockMs();
   }

   U32 nextSequence()
   {
      return ++state().sequence;
   }

   U32 keyFor(U32 queryNumber, U32 sequence)
   {
      // Query number 0x0012 and sequence 0x30005 give 0x00120005. The sequence is cut to 16 bits
      // here, so callers may pass the full counter or an already cut value.
      return (queryNumber << 16) | (sequence & 0xFFFF);
   }

   bool due(bool sent, U32 lastTime, U32 interval)
   {
      // The signed difference keeps working when the clock wraps: a send at 0xFFFFFFF0 seen at
      // 0x00000320 is 816 ms old, which is due for an interval of 800. An age equal to the
      // interval is not yet due.
      return !sent || S32(now() - lastTime) > S32(interval);
   }

   bool sameAddress(const TransportAddress& a, const TransportAddress& b)
   {
      return Sockets::compareAddresses(a, b);
   }

   // Runs script, which may start, stop or cancel a query before this returns. Pointers and
   // references into the state's lists must not be used after it without looking them up again.
   void status(const char* what, const char* text, const char* value)
   {
      Con::executeArgs(4, "onServerQueryStatus", what, text, value);
   }

   // ---- lists

   ServerInfo* findServer(const TransportAddress& address)
   {
      for (ServerInfo& info : state().servers)
         if (sameAddress(info.address, address))
            return &info;
      return nullptr;
   }

   // The one place where records are added, which keeps a single record per address. Returns null
   // once MaxServers is reached, and callers then skip the server.
   ServerInfo* findOrCreateServer(const TransportAddress& address)
   {
      if (ServerInfo* info = findServer(address))
         return info;
      if (state().servers.size() >= MaxServers)
         return nullptr;
      ServerInfo info;
      info.address = address;
      state().servers.push_back(info);
      return &state().servers.back();
   }

   void removeServer(const TransportAddress& address)
   {
      std::vector<ServerInfo>& list = state().servers;
      for (size_t i = 0; i < list.size(); i++)
         if (sameAddress(list[i].address, address))
         {
            list.erase(list.begin() + ptrdiff_t(i));
            return;
         }
   }

   void setTimedOut(const TransportAddress& address)
   {
      // Replaces the whole status, so earlier flags such as StatusRefreshing are gone. An address
      // without a record is left alone.
      if (ServerInfo* info = findServer(address))
         info->status = StatusTimedOut;
   }

   bool isFinished(const TransportAddress& address)
   {
      for (const TransportAddress& a : state().finished)
         if (sameAddress(a, address))
            return true;
      return false;
   }

   // The finished list holds addresses whose ping is settled, answered or not, so that
   // pushServerPing does not ask them again. When it is full the oldest entry makes room, and that
   // address may then be pinged anew.
   void addFinished(const TransportAddress& address)
   {
      if (isFinished(address))
         return;
      if (state().finished.size() >= MaxFinished)
         state().finished.erase(state().finished.begin());
      state().finished.push_back(address);
   }

   // Lets an address be pinged again; querySingleServer needs this to refresh a server already
   // settled.
   void removeFinished(const TransportAddress& address)
   {
      std::vector<TransportAddress>& list = state().finished;
      for (size_t i = 0; i < list.size();)
         if (sameAddress(list[i], address))
            list.erase(list.begin() + ptrdiff_t(i));
         else
            i++;
   }

   S32 findTarget(const std::vector<PingTarget>& list, const TransportAddress& address)
   {
      for (size_t i = 0; i < list.size(); i++)
         if (sameAddress(list[i].address, address))
            return S32(i);
      return -1;
   }

   void pushServerPing(const TransportAddress& address, bool broadcast = false)
   {
      QueryState& s = state();
      // Settled addresses and a full list are passed over silently.
      if (isFinished(address) || s.pings.size() >= MaxServers)
         return;
      PingTarget target;
      target.address = address;
      target.queryNumber = s.queryNumber;
      // A broadcast target is sent once and then just waits for answers until its time is up. It
      // stands for no particular server, so it is left out of pingsTotal and of the count in
      // reportProgress.
      target.tries = broadcast ? 1 : PingTries;
      target.broadcast = broadcast;
      s.pings.push_back(target);
      if (!broadcast)
         s.pingsTotal++;
   }

   void clearServerLists()
   {
      QueryState& s = state();
      // The new number makes pending events and late replies of the previous query stale. After
      // 0xFFFF it wraps to 0.
      s.queryNumber = (s.queryNumber + 1) & 0xFFFF;
      s.servers.clear();
      s.finished.clear();
      s.pings.clear();
      s.queries.clear();
      s.missingPackets.clear();
      s.pingsTotal = 0;
      s.queriesTotal = 0;
   }

   // True while an Internet query has no first list packet. An empty ping list then does not mean
   // that the query is over, so pingStep neither starts info queries nor reports the end.
   bool waitingForList()
   {
      const QueryState& s = state();
      return s.filter.type == InternetQuery && s.active && !s.listReceived;
   }

   // ---- progress

   void reportProgress()
   {
      QueryState& s = state();
      char text[64];
      if (!s.pings.empty())
      {
         U32 left = 0;
         for (const PingTarget& p : s.pings)
            if (!p.broadcast)
               left++;
         if (left)
            std::snprintf(text, sizeof(text), "Pinging servers: %u left...", left);
         else
            std::snprintf(text, sizeof(text), "Waiting for lan servers...");
         U32 total = s.pingsTotal;
         F32 value = total ? F32(S32(total) - S32(left)) / F32(2 * total) : 0.0f;
         std::string number = Con::floatResult(value);
         status("ping", text, number.c_str());
      }
      else
      {
         U32 left = U32(s.queries.size());
         U32 total = s.queriesTotal;
         std::snprintf(text, sizeof(text), "Querying servers: %u left...", left);
         F32 value = total ? F32(S32(total) - S32(left)) / F32(2 * total) + 0.5f : 0.5f;
         std::string number = Con::floatResult(value);
         status("query", text, number.c_str());
      }
   }

   // ---- sending

   void sendServerListRequest(const TransportAddress& to, U8 flags, U32 key, U8 index, const QueryFilter* filter)
   {
      BitStream* out = BitStream::sharedPacketStream();
      writeHeader(out, QueryServerList, flags, key);
      out->write(index);
      if (filter)
      {
         writeShortString(out, filter->gameType.c_str());
         writeShortString(out, filter->missionType.c_str());
         out->write(filter->minPlayers);
         out->write(filter->maxPlayers);
         out->write(filter->regionMask);
         // The version is sent only when the filter asks for the current one; otherwise the field
         // is 0.
         out->write(U32((filter->filterFlags & FilterCurrentVersion) ? U32(VersionNumber) : 0u));
         out->write(filter->filterFlags);
         out->write(filter->maxBots);
         out->write(filter->minCPU);
         out->write(U8(0));   // no buddies
      }
      else
      {
         writeShortString(out, "");
         writeShortString(out, "");
         out->write(U8(0));
         out->write(U8(0));
         out->write(U32(0));
         out->write(U32(0));
         out->write(U8(0));
         out->write(U8(0));
         out->write(U16(0));
         out->write(U8(0));
      }
      BitStream::transmitSharedPacket(to);
   }

   // Sends a header alone, for pings and info queries. The flags are 0, which is why the replies
   // are read as packed strings.
   void sendSimple(const TransportAddress& to, U8 type, U32 key)
   {
      BitStream* out = BitStream::sharedPacketStream();
      writeHeader(out, type, 0, key);
      BitStream::transmitSharedPacket(to);
   }

   // ---- steps

   bool pickMaster()
   {
      QueryState& s = state();
      // Starts from a fresh value, so the new master has its full tries and is due at once.
      s.master = MasterInUse();
      s.master.tries = MasterTries;
      s.master.queryNumber = s.queryNumber;
      if (s.masters.empty())
         return false;
      U32 count = U32(s.masters.size());
      // Starting at the current time modulo the count spreads the choice over the masters. With
      // three masters and start 2, the order is 2, 0, 1; the first one in the player's region
      // wins, or else the one at the start.
      U32 start = Sim::getCurrentTime() % count;
      S32 region = Con::readIntVariable("pref::Net::RegionMask", 0);
      for (U32 k = 0; k < count; k++)
      {
         U32 index = (start + k) % count;
         if (S32(s.masters[index].region) == region)
         {
            s.master.address = s.masters[index].address;
            Con::print("Found master server %s in same region.", addressText(s.master.address).c_str());
            return true;
         }
      }
      s.master.address = s.masters[start].address;
      Con::print("No master servers found in this region, trying %s.", addressText(s.master.address).c_str());
      return true;
   }

   // Takes the silent master off this query's list so that pickMaster cannot choose it again. The
   // list is read anew from the preferences by the next queryMasterServer.
   void dropMasterInUse()
   {
      std::vector<MasterServerEntry>& list = state().masters;
      for (size_t i = 0; i < list.size(); i++)
         if (sameAddress(list[i].address, state().master.address))
         {
            list.erase(list.begin() + ptrdiff_t(i));
            return;
         }
   }

   // False when the step stops for good.
   bool masterStep()
   {
      QueryState& s = state();
      // Nothing to do yet; the caller's event will come back.
      if (!due(s.master.sent, s.master.time, MasterRetryMs))
         return true;
      if (s.master.tries == 0)
      {
         Con::print("Server list request to %s timed out.", addressText(s.master.address).c_str());
         dropMasterInUse();
         if (!pickMaster())
         {
            Con::error("There are no more master servers to try!");
            status("done", "No master servers found.", "0");
            return false;
         }
         // Remembered across the status call, whose script may start another query or cancel this
         // one; the request below must not be sent then.
         U32 queryNumber = s.queryNumber;
         status("update", "Switching master servers...", "0");
         if (queryNumber != s.queryNumber || !s.active)
            return false;
      }
      s.master.tries--;
      // Cut to 16 bits to match what keyFor puts in the packet. A new key for each request means
      // that an answer to an earlier one is no longer accepted.
      s.master.key = nextSequence() & 0xFFFF;
      s.master.time = now();
      s.master.sent = true;
      sendServerListRequest(s.master.address, s.filter.queryFlags, keyFor(s.queryNumber, s.master.key), 255,
                            &s.filter);
      Con::print("Requesting the server list from master server %s (%u tries left)...",
                 addressText(s.master.address).c_str(), s.master.tries);
      // The tries go from 3 to 2 at the first send, so the message appears with the second and
      // third requests.
      if (s.master.tries < 2)
         status("update", "Retrying the master server...", "0");
      return true;
   }

   void pingStep();
   void packetStep();

   // Posts itself again until the first list packet comes, masterStep gives up, or the query is
   // replaced or cancelled. The conditions are tested before and after masterStep, since its
   // status calls can change them.
   class ProcessMasterQueryEvent : public SimEvent
   {
   public:
      explicit ProcessMasterQueryEvent(U32 queryNumber) : mQueryNumber(queryNumber) {}
      void process(SimObject*) override
      {
         QueryState& s = state();
         if (mQueryNumber != s.queryNumber || !s.active || s.listReceived)
            return;
         if (masterStep() && mQueryNumber == s.queryNumber && s.active && !s.listReceived)
            Sim::postEvent(Sim::getRootGroup(), V_NEW ProcessMasterQueryEvent(mQueryNumber), Sim::targetTime() + 1);
      }

   private:
      U32 mQueryNumber;
   };

   class ProcessPingEvent : public SimEvent
   {
   public:
      explicit ProcessPingEvent(U32 queryNumber) : mQueryNumber(queryNumber) {}
      void process(SimObject*) override
      {
         // Clears the id only if it is this event's own, so a later event that has been recorded
         // since is not forgotten.
         if (state().pingEvent == getSequence())
            state().pingEvent = 0;
         // The active flag is not tested here. After cancelQuery a pending step of the same query
         // still runs, finds the lists empty and reports "done" to the script.
         if (mQueryNumber == state().queryNumber)
            pingStep();
      }

   private:
      U32 mQueryNumber;
   };

   class ProcessPacketEvent : public SimEvent
   {
   public:
      explicit ProcessPacketEvent(U32 queryNumber) : mQueryNumber(queryNumber) {}
      void process(SimObject*) override
      {
         if (mQueryNumber == state().queryNumber && state().active)
            packetStep();
      }

   private:
      U32 mQueryNumber;
   };

   // Asks again for list packets that are overdue and drops those out of tries. Pinging starts
   // from here, once no packet is missing; until then the step repeats every 30 ms.
   void packetStep()
   {
      QueryState& s = state();
      for (size_t i = 0; i < s.missingPackets.size();)
      {
         ListPacketStatus& packet = s.missingPackets[i];
         // Treated as sent from the start, because the master may deliver these packets unasked
         // after the first. They get one second for that, then four requests a second apart, so a
         // packet is given up after about five seconds.
         if (!due(true, packet.time, ListPacketRetryMs))
         {
            i++;
            continue;
         }
         if (packet.tries == 0)
         {
            Con::print("Server list packet #%d timed out.", S32(packet.index) + 1);
            s.missingPackets.erase(s.missingPackets.begin() + ptrdiff_t(i));
            continue;
         }
         packet.tries--;
         packet.key = nextSequence() & 0xFFFF;
         packet.time = now();
         Con::print("Rerequesting server list packet #%d...", S32(packet.index) + 1);
         sendServerListRequest(s.answeringMaster, s.filter.queryFlags, keyFor(s.queryNumber, packet.key),
                               packet.index, nullptr);
         i++;
      }
      if (s.missingPackets.empty())
         pingStep();
      else
         Sim::postEvent(Sim::getRootGroup(), V_NEW ProcessPacketEvent(s.queryNumber),
                        Sim::getCurrentTime() + ListPacketStepMs);
   }

   // Posts no second step while one is pending; pingEvent holds the id of the posted one.
   void schedulePingStep()
   {
      QueryState& s = state();
      if (s.pingEvent && Sim::isEventPending(s.pingEvent))
         return;
      s.pingEvent = Sim::postEvent(Sim::getRootGroup(), V_NEW ProcessPingEvent(s.queryNumber), Sim::targetTime() + 1);
   }

   // One pass over the ping list and, when that is empty, over the query list, ending in a new
   // step or in the "done" report. It sends what is due, counts down the tries and removes targets
   // that have run out of them.
   void pingStep()
   {
      QueryState& s = state();
      const U32 queryNumber = s.queryNumber;
      const bool waiting = waitingForList();

      U32 passed = 0;
      for (size_t i = 0; i < s.pings.size() && passed < PingsPerStep;)
      {
         PingTarget& target = s.pings[i];
         if (!due(target.sent, target.time, PingRetryMs))
         {
            i++;
            // A target that is waiting for its answer also takes a place in the window. So no more
            // than ten servers are being pinged at a time, and a new one is reached when an
            // earlier one leaves the list.
            passed++;
            continue;
         }
         if (target.tries > 0)
         {
            target.tries--;
            target.key = nextSequence();
            target.time = now();
            target.sent = true;
            std::string text = addressText(target.address);
            if (target.broadcast)
               Con::print("LAN server ping: %s...", text.c_str());
            else
               Con::print("Pinging Server %s (%u)...", text.c_str(), target.tries);
            sendSimple(target.address, QueryPing, keyFor(target.queryNumber, target.key));
            i++;
            passed++;
            continue;
         }
         // Copied because target refers into the vector that is erased below.
         TransportAddress address = target.address;
         if (!target.broadcast)
            Con::print("Ping to server %s timed out.", addressText(address).c_str());
         // Marks a record that exists already, such as a favorite or a server being refreshed.
         // Others have no record until they answer.
         setTimedOut(address);
         addFinished(address);
         s.pings.erase(s.pings.begin() + ptrdiff_t(i));
         if (!waiting)
         {
            reportProgress();
            // The progress call ran script; if that began a new query, the lists now belong to it
            // and this pass must stop.
            if (queryNumber != s.queryNumber)
               return;
         }
      }

      // Info queries wait until the pings are through, and go out two at a time.
      if (s.pings.empty() && !waiting)
      {
         passed = 0;
         for (size_t i = 0; i < s.queries.size() && passed < QueriesPerStep;)
         {
            PingTarget& target = s.queries[i];
            if (!due(target.sent, target.time, PingRetryMs))
            {
               i++;
               passed++;
               continue;
            }
            ServerInfo* info = findServer(target.address);
            // The record may have been removed since the ping was answered, and then there is
            // nothing left to fill in.
            if (!info)
            {
               s.queries.erase(s.queries.begin() + ptrdiff_t(i));
               continue;
            }
            if (target.tries > 0)
            {
               target.tries--;
               target.key = nextSequence();
               target.time = now();
               target.sent = true;
               Con::print("Querying Server %s (%u)...", addressText(target.address).c_str(), target.tries);
               sendSimple(target.address, QueryInfo, keyFor(target.queryNumber, target.key));
               info->status |= StatusQuerySent;
               i++;
               passed++;
               continue;
            }
            Con::print("Query to server %s timed out.", addressText(target.address).c_str());
            // The record stays in the list, marked, while its target goes.
            info->status = StatusTimedOut;
            s.queries.erase(s.queries.begin() + ptrdiff_t(i));
         }
      }

      if (s.pings.empty() && s.queries.empty() && !waiting)
      {
         char text[64];
         // Counts the records in the list, including those marked as timed out.
         U32 count = U32(s.servers.size());
         if (count == 0)
            std::snprintf(text, sizeof(text), "No servers found.");
         else if (count == 1)
            std::snprintf(text, sizeof(text), "One server found.");
         else
            std::snprintf(text, sizeof(text), "%u servers found.", count);
         // Cleared before the script is told, so that a query started from the callback is not
         // switched off afterwards.
         s.active = false;
         status("done", text, "1");
         return;
      }
      schedulePingStep();
   }

   // ---- reading packets

   // Replies to this side's queries carry packed strings (it asks with
   // flags 0).
   bool readFlaggedString(BitStream* stream, char out[256])
   {
      // Callers read several fields in a row without looking at the result, and test the stream
      // once at the end.
      stream->readPString(out);
      return stream->isValid();
   }

   // Cuts at the first ".mis" in upper or lower case, wherever it stands: "Desert.MIS" becomes
   // "Desert".
   void cutAtMis(std::string& name)
   {
      for (size_t i = 0; i + 4 <= name.size(); i++)
         if (strCompareNNoCase(name.c_str() + i, ".mis", 4) == 0)
         {
            name.resize(i);
            return;
         }
   }

   // ---- favorites

   void addFavorites()
   {
      S32 count = Con::readIntVariable("pref::Client::ServerFavoriteCount", 0);
      if (count < 0)
      {
         count = 0;
         Con::writeIntVariable("pref::Client::ServerFavoriteCount", 0);
      }
      if (count > S32(MaxServers))
         count = MaxServers;
      for (S32 i = 0; i < count; i++)
      {
         char name[64];
         std::snprintf(name, sizeof(name), "Pref::Client::ServerFavorite%d", i);
         std::string entry = Con::readVariable(name);
         // An entry is a name, a tab and an address. Entries without a tab or with nothing before
         // it are skipped, as are addresses that do not parse.
         size_t tab = entry.find('\t');
         if (entry.empty() || tab == std::string::npos || tab == 0)
            continue;
         std::string serverName = entry.substr(0, tab).substr(0, MaxServerNameLength);
         std::string address = entry.substr(tab + 1).substr(0, 255);
         TransportAddress transport;
         std::memset(&transport, 0, sizeof(transport));
         if (!Sockets::parseAddress(address.c_str(), &transport))
            continue;
         ServerInfo* info = findOrCreateServer(transport);
         if (!info)
            continue;
         // Set now, which also keeps the saved name: handlePingReply fills in a name only where
         // there is none.
         info->name = serverName;
         info->isFavorite = true;
         pushServerPing(transport);
      }
   }

   U8 argU8(const char* text)
   {
      // Keeps the low eight bits, so "300" becomes 44.
      return U8(strToInt(text));
   }

   // Reads ten arguments from argv[first] on, which the fixed argument counts of the two callers
   // guarantee. Game type and mission type are copied into strings, so the filter does not depend
   // on argv later. A LAN query takes "Any" for both and flags of 0, whatever was passed.
   void startQuery(U32 kind, S32 argc, const char** argv, S32 first)
   {
      // argv[first...]: flags, game type, mission type, min players, max
      // players, max bots, region mask, max ping, min CPU, filter flags
      (void)argc;
      QueryFilter& f = state().filter;
      f.type = kind;
      f.queryFlags = argU8(argv[first]);
      f.gameType = kind == LanQuery ? "Any" : argv[first + 1];
      f.missionType = kind == LanQuery ? "Any" : argv[first + 2];
      if (kind == LanQuery)
         f.queryFlags = 0;
      f.minPlayers = argU8(argv[first + 3]);
      f.maxPlayers = argU8(argv[first + 4]);
      f.maxBots = argU8(argv[first + 5]);
      f.regionMask = U32(strToInt(argv[first + 6]));
      f.maxPing = U32(strToInt(argv[first + 7]));
      f.minCPU = U16(strToInt(argv[first + 8]));
      f.filterFlags = argU8(argv[first + 9]);
      f.buddies.clear();
   }
}

// ---------------------------------------------------------------------------
// Shared

namespace ServerQuery
{
   // Opens each packet sent from here with type, flags and key in this order. The caller must have
   // the shared stream to itself until the packet is sent.
   void writeHeader(BitStream* out, U8 type, U8 flags, U32 key)
   {
      out->write(type);
      out->write(flags);
      out->write(key);
   }

   std::string addressText(const TransportAddress& address)
   {
      char text[Sockets::MaxAddressText];
      Sockets::formatAddress(address, text, sizeof(text));
      return text;
   }

   // One length byte and then the characters without a terminator. Longer text is cut to 255, and
   // null is written as an empty text.
   void writeShortString(BitStream* stream, const char* text)
   {
      size_t length = text ? std::strlen(text) : 0;
      if (length > 255)
         length = 255;
      stream->write(U8(length));
      if (length)
         stream->write(U32(length), text);
   }

   // The length byte allows 255 characters, which with the terminator fill the 256 bytes exactly.
   // A short packet leaves an empty text and marks the stream, so the caller's later test catches
   // it.
   void readShortString(BitStream* stream, char out[256])
   {
      U8 length = 0;
      out[0] = 0;
      if (!stream->read(&length) || !stream->read(U32(length), out))
      {
         stream->setError();
         out[0] = 0;
         return;
      }
      out[length] = 0;
   }

   void writeLongString(BitStream* stream, const char* text, U32 maxLength)
   {
      size_t length = text ? std::strlen(text) : 0;
      // The length travels in 16 bits, so no limit above 0xFFFF can be honored.
      if (maxLength > 0xFFFF)
         maxLength = 0xFFFF;
      if (length > maxLength)
         length = maxLength;
      stream->write(U16(length));
      if (length)
         stream->write(U32(length), text);
   }

   void readLongString(BitStream* stream, char* out, U32 outSize)
   {
      U16 length = 0;
      out[0] = 0;
      // Text too long for the buffer is an error, not cut: a buffer of 256 takes 255 characters
      // and refuses 256. The addition is done in 32 bits, so a length of 0xFFFF does not wrap to
      // 0.
      if (!stream->read(&length) || U32(length) + 1 > outSize || !stream->read(U32(length), out))
      {
         stream->setError();
         out[0] = 0;
         return;
      }
      out[length] = 0;
   }

   // The flags choose the form of the text, so the reading side has to expect the same form.
   void writeFlaggedString(BitStream* stream, U8 flags, const char* text)
   {
      if (flags & ShortStrings)
         writeShortString(stream, text);
      else
         stream->writePString(text ? text : "", 255);
   }

   U32 currentQueryNumber()
   {
      return state().queryNumber;
   }

   // Reads Pref::Master0 to Pref::Master9 and returns how many entries were stored, at most max.
   // Unset variables are skipped, so gaps in the numbering do no harm.
   U32 readMasterServers(MasterServerEntry* out, U32 max)
   {
      U32 count = 0;
      for (S32 i = 0; i < MaxMasters; i++)
      {
         char name[32];
         std::snprintf(name, sizeof(name), "Pref::Master%d", i);
         const char* text = Con::readVariable(name);
         if (!text || !text[0])
            continue;
         // The text up to the first colon is the region and the rest is the address, which may
         // hold colons itself. For "2:" and an address the region is 2. An entry with region 0 or
         // without a number is reported as bad.
         const char* colon = strFindChar(text, ':');
         S32 region = colon ? strToInt(text) : 0;
         MasterServerEntry entry;
         std::memset(&entry, 0, sizeof(entry));
         if (!colon || region == 0 || !Sockets::parseAddress(colon + 1, &entry.address))
         {
            Con::error("Bad master server address: %s", text);
            continue;
         }
         entry.region = U32(region);
         if (count < max)
            out[count++] = entry;
      }
      if (count == 0)
         Con::error("No master servers found");
      return count;
   }

   U32 serverCount()
   {
      return U32(state().servers.size());
   }

   // The pointer is good until the list changes; an index past the end gives null.
   const ServerInfo* serverAt(U32 index)
   {
      return index < state().servers.size() ? &state().servers[index] : nullptr;
   }

   void reset()
   {
      // Clearing also raises the query number, so events still pending from the old query do
      // nothing when they run.
      clearServerLists();
      QueryState& s = state();
      s.active = false;
      s.listReceived = false;
      s.masters.clear();
      s.master = MasterInUse();
      s.filter = QueryFilter();
   }

   // ---- handlers

   void handleGameTypesReply(const TransportAddress& sender, U32 key, BitStream* stream)
   {
      // Only the master this side asked, with the key of its request.
      QueryState& s = state();
      if (!s.active || s.filter.type != InternetQuery || !sameAddress(sender, s.master.address) ||
          key != keyFor(s.queryNumber, s.master.key))
         return;
      // The whole packet is read into local lists first. A packet that ends early therefore leaves
      // the script's lists as they were, instead of cleared and half filled.
      std::vector<std::string> gameTypes, missionTypes;
      char text[256];
      U8 count = 0;
      stream->read(&count);
      for (U32 i = 0; i < count && stream->isValid(); i++)
      {
         readShortString(stream, text);
         gameTypes.push_back(text);
      }
      stream->read(&count);
      for (U32 i = 0; i < count && stream->isValid(); i++)
      {
         readShortString(stream, text);
         missionTypes.push_back(text);
      }
      if (!stream->isValid())
         return;
      Con::print("Received game type list from the master server.");
      Con::executeArgs(1, "onClearGameTypes");
      for (const std::string& name : gameTypes)
         Con::executeArgs(2, "onAddGameType", name.c_str());
      Con::executeArgs(1, "onClearMissionTypes");
      for (const std::string& name : missionTypes)
         Con::executeArgs(2, "onAddMissionType", name.c_str());
   }

   // Takes in one packet of the master's list and puts its servers on the ping list. Whichever
   // packet comes first sets answeringMaster and defines which others are missing. The pings are
   // not sent yet: packetStep holds them until the missing packets have come or been given up.
   void handleServerListPacket(const TransportAddress& sender, U32 key, BitStream* stream)
   {
      QueryState& s = state();
      if (!s.active || s.filter.type != InternetQuery)
         return;
      U8 index = 0, packetCount = 0;
      U16 serverCount = 0;
      stream->read(&index);
      stream->read(&packetCount);
      stream->read(&serverCount);
      if (!stream->isValid())
         return;

      // The first packet comes from the master asked; the others from the
      // master that answered, and only those still missing.
      S32 missing = -1;
      U32 expected;
      if (!s.listReceived)
      {
         if (!sameAddress(sender, s.master.address))
            return;
         expected = keyFor(s.queryNumber, s.master.key);
      }
      else
      {
         if (!sameAddress(sender, s.answeringMaster))
            return;
         for (size_t i = 0; i < s.missingPackets.size(); i++)
            if (s.missingPackets[i].index == index)
               missing = S32(i);
         if (missing < 0)
            return;
         expected = keyFor(s.queryNumber, s.missingPackets[size_t(missing)].key);
      }
      // Each server takes six bytes, four of address and two of port, so a count of 10 needs 60
      // bytes left in the packet. An index outside the packet count is refused, which also rules
      // out a count of 0.
      if (key != expected || index >= packetCount || U32(serverCount) * 6 > stream->getReadByteSize())
         return;

      Con::print("Received server list packet %d of %d from the master server (%d servers).", S32(index) + 1,
                 S32(packetCount), S32(serverCount));
      for (U32 i = 0; i < serverCount; i++)
      {
         TransportAddress address;
         std::memset(&address, 0, sizeof(address));
         address.kind = TransportAddress::KindIP;
         stream->read(4, address.net);
         U16 port = 0;
         stream->read(&port);
         address.port = port;
         if (!stream->isValid())
            break;
         pushServerPing(address);
      }

      if (s.listReceived)
      {
         // If this was the last one missing, the packet step already posted finds the list empty
         // and starts the pings.
         s.missingPackets.erase(s.missingPackets.begin() + missing);
         return;
      }
      s.answeringMaster = sender;
      s.listReceived = true;
      for (U32 i = 0; i < packetCount; i++)
         if (i != index)
         {
            ListPacketStatus packet;
            packet.index = U8(i);
            // The first request's key, since the master's remaining packets answer that same
            // request. packetStep replaces it when it asks again.
            packet.key = s.master.key;
            packet.time = now();
            packet.tries = ListPacketTries;
            s.missingPackets.push_back(packet);
         }
      packetStep();
   }

   // Matches the reply to a ping by address and key, checks protocol and filter, and moves the
   // server from the ping list to the query list. The record is created or updated here, with the
   // ping time and version.
   void handlePingReply(const TransportAddress& sender, U32 key, BitStream* stream)
   {
      QueryState& s = state();
      if (s.pings.empty())
         return;
      S32 index = findTarget(s.pings, sender);
      if (index < 0)
      {
         // An answer to the broadcast of a LAN query becomes a server;
         // nobody else can add servers by answering unasked.
         bool broadcasting = false;
         for (const PingTarget& target : s.pings)
            broadcasting = broadcasting || target.broadcast;
         // The answer's content is not used. The server gets a ping of its own with its own key,
         // and its reply to that one is checked and timed.
         if (s.active && s.filter.type == LanQuery && broadcasting)
            pushServerPing(sender);
         return;
      }
      PingTarget& target = s.pings[size_t(index)];
      // The key is that of the latest ping, so a late reply to an earlier try is ignored and
      // cannot give a wrong ping time.
      if (key != keyFor(target.queryNumber, target.key))
         return;

      char protocol[256], name[256];
      U32 current = 0, minimum = 0, version = 0;
      readFlaggedString(stream, protocol);
      stream->read(&current);
      stream->read(&minimum);
      stream->read(&version);
      readFlaggedString(stream, name);
      if (!stream->isValid())
         return;

      ServerInfo* existing = findServer(sender);
      // A server the user is refreshing is already in the list, so the filter must not take it
      // away.
      const bool filtering = s.filter.type == InternetQuery && !(existing && (existing->status & StatusRefreshing));
      const bool waiting = waitingForList();
      const std::string text = addressText(sender);

      // A refused server keeps its record, marked; a filtered one loses it.
      S32 elapsed = S32(now() - target.time);
      U32 ping = elapsed < 0 ? 0 : U32(elapsed);
      const char* refusal = nullptr;
      // Stays true through the three protocol tests. The comma expression below clears it once
      // they have passed, so a later refusal comes from the filter. With a maximum ping of 100, a
      // server at 140 ms is removed from the list, while one with an old protocol stays as timed
      // out.
      bool refused = true;
      if (std::strcmp(protocol, "VER1") != 0)
         refusal = "Server %s is a different version.";
      else if (current < MinProtocolVersion)
         refusal = "Protocol for server %s does not meet minimum protocol.";
      else if (minimum > CurrentProtocolVersion)
         refusal = "You do not meet the minimum protocol for server %s.";
      else if ((refused = false), filtering && s.filter.maxPing != 0 && s.filter.maxPing < ping)
         refusal = "Server %s filtered out by maximum ping.";
      else if (filtering && (s.filter.filterFlags & FilterCurrentVersion) && version != VersionNumber)
         refusal = "Server %s filtered out by version number.";
      if (refusal)
      {
         Con::print(refusal, text.c_str());
         addFinished(sender);
         s.pings.erase(s.pings.begin() + index);
         if (refused)
            setTimedOut(sender);
         else
            removeServer(sender);
         if (!waiting)
            reportProgress();
         return;
      }

      ServerInfo* info = findOrCreateServer(sender);
      if (!info)
         return;
      info->ping = ping;
      info->version = version;
      if (info->name.empty())
         info->name = std::string(name).substr(0, MaxServerNameLength);
      addFinished(sender);
      // Copied before the erase, which invalidates target. Clearing sent and restoring the tries
      // gives the info query a full set of sends, the first one due at once.
      PingTarget moved = target;
      s.pings.erase(s.pings.begin() + index);
      moved.key = 0;
      moved.time = 0;
      moved.sent = false;
      moved.tries = PingTries;
      // Keeps a server from standing twice in the query list.
      if (findTarget(s.queries, sender) < 0 && s.queries.size() < MaxServers)
      {
         s.queries.push_back(moved);
         s.queriesTotal++;
      }
      if (!waiting)
         reportProgress();
   }

   // Fills the record of a server that was asked for its info, or removes it when the filter
   // rejects it. The whole packet is read before anything changes, so a short one leaves the
   // target waiting for its next try.
   void handleInfoReply(const TransportAddress& sender, U32 key, BitStream* stream)
   {
      (void)key;
      QueryState& s = state();
      S32 index = findTarget(s.queries, sender);
      if (index < 0)
         return;

      char gameType[256], missionType[256], missionName[256], info[256];
      // Static to keep 65536 bytes off the stack. That is the longest text a 16-bit length can
      // announce, 65535 characters, plus the terminator.
      static char stateText[0x10000];
      U8 flags = 0, players = 0, maxPlayers = 0, bots = 0;
      U16 cpu = 0;
      readFlaggedString(stream, gameType);
      readFlaggedString(stream, missionType);
      readFlaggedString(stream, missionName);
      stream->read(&flags);
      stream->read(&players);
      stream->read(&maxPlayers);
      stream->read(&bots);
      stream->read(&cpu);
      readFlaggedString(stream, info);
      readLongString(stream, stateText, sizeof(stateText));
      if (!stream->isValid())
         return;

      s.queries.erase(s.queries.begin() + index);
      const U32 queryNumber = s.queryNumber;
      reportProgress();
      if (queryNumber != s.queryNumber)
         return;
      // Looked up after the progress call, because its script may have changed the list.
      ServerInfo* server = findServer(sender);
      if (!server)
         return;
      // Must be read before the status is overwritten with the flags from the reply.
      const bool refreshing = (server->status & StatusRefreshing) != 0;
      const bool filtering = s.filter.type == InternetQuery && !refreshing;
      const std::string text = addressText(sender);
      // Removes the record that server points to, so a filter test has to return right after
      // calling it.
      auto drop = [&](const char* message) {
         Con::print(message, text.c_str());
         removeServer(sender);
      };

      if (server->gameType.empty() || strCompareNoCase(server->gameType.c_str(), gameType) != 0)
      {
         server->gameType = gameType;
         // A filter of "any", in upper or lower case, lets every game type pass; otherwise the
         // names must match without regard to case.
         if (filtering && strCompareNoCase(s.filter.gameType.c_str(), "any") != 0 &&
             strCompareNoCase(s.filter.gameType.c_str(), gameType) != 0)
         {
            Con::print("Server %s filtered out by rules set. (%s:%s)", text.c_str(), s.filter.gameType.c_str(),
                       gameType);
            removeServer(sender);
            return;
         }
      }
      if (server->missionType.empty() || server->missionType != missionType)
      {
         server->missionType = missionType;
         if (filtering && strCompareNoCase(s.filter.missionType.c_str(), "any") != 0 &&
             strCompareNoCase(s.filter.missionType.c_str(), missionType) != 0)
         {
            Con::print("Server %s filtered out by mission type. (%s:%s)", text.c_str(),
                       s.filter.missionType.c_str(), missionType);
            removeServer(sender);
            return;
         }
      }
      std::string mission = missionName;
      cutAtMis(mission);
      if (server->missionName != mission)
         server->missionName = mission;

      // Replaces the local marks, such as a query sent or a refresh under way, with the flags the
      // server reports. StatusInfoReceived is added below, once the dedicated and password filters
      // have passed.
      server->status = flags;
      if (filtering && (s.filter.filterFlags & FilterDedicated) && !(flags & StatusDedicated))
         return drop("Server %s filtered out by dedicated flag.");
      if (filtering && (s.filter.filterFlags & FilterNoPassword) && (flags & StatusPassworded))
         return drop("Server %s filtered out by no-password flag.");
      server->status |= StatusInfoReceived;

      server->numPlayers = players;
      // Both limits are inclusive: with 2 to 8 players allowed, 8 passes and 9 is dropped.
      if (filtering && (players < s.filter.minPlayers || players > s.filter.maxPlayers))
         return drop("Server %s filtered out by player count.");
      server->maxPlayers = maxPlayers;
      server->numBots = bots;
      if (filtering && bots > s.filter.maxBots)
         return drop("Server %s filtered out by maximum bot count.");
      server->cpuSpeed = cpu;
      if (filtering && cpu < s.filter.minCPU)
         return drop("Server %s filtered out by minimum CPU speed.");

      // Text already held is replaced only by a refresh.
      if (server->infoString.empty() || (refreshing && server->infoString != info))
         server->infoString = info;
      if (server->statusString.empty() || (refreshing && server->statusString != stateText))
         server->statusString = stateText;
   }
}

// ---------------------------------------------------------------------------
// Script functions

void registerMasterServerAddress()
{
   Con::writeVariable("MasterServerAddress", "");
}

ConsoleFunctionGroupBegin(ServerQuery, "Functions which allow you to query the LAN or a master server for online games.");

// Clears the old lists, queues the favorites, a broadcast and this machine, and then starts
// pinging. The 12 arguments are the name, the port and the ten that startQuery reads from argv[2]
// on.
ConsoleFunction(queryLanServers, void, 12, 12, "queryLanServers(...);")
{
   QueryState& s = state();
   s.active = true;
   clearServerLists();
   addFavorites();
   s.filter.type = LanQuery;
   // argv: port, flags, game type, mission type, then the filter.
   startQuery(LanQuery, argc, argv, 2);
   char text[64];
   // The port is cut to 16 bits, so 70000 becomes 4464. Both uses of argv come before the status
   // call, as its script may reuse the argument buffers.
   std::snprintf(text, sizeof(text), "IP:BROADCAST:%d", strToInt(argv[1]) & 0xFFFF);
   TransportAddress broadcast;
   std::memset(&broadcast, 0, sizeof(broadcast));
   if (Sockets::parseAddress(text, &broadcast))
      pushServerPing(broadcast, true);
   // A broadcast does not reach a server on this machine whose port is on
   // the loopback address only (the default): it is asked there directly.
   std::snprintf(text, sizeof(text), "IP:127.0.0.1:%d", strToInt(argv[1]) & 0xFFFF);
   TransportAddress loopback;
   std::memset(&loopback, 0, sizeof(loopback));
   if (Sockets::parseAddress(text, &loopback))
      pushServerPing(loopback, true);
   U32 queryNumber = s.queryNumber;
   status("start", "Querying LAN servers", "0");
   if (queryNumber == s.queryNumber)
      pingStep();
}

// Starts an Internet query and sends the first request to a master. Pings begin later, from
// packetStep, after the list has come in. The limit of 11 is the name and the ten arguments of
// startQuery.
ConsoleFunction(queryMasterServer, void, 11, 11, "queryMasterServer(...);")
{
   QueryState& s = state();
   s.listReceived = false;
   s.active = true;
   clearServerLists();
   // The filter is taken before the script runs: the callback's own work
   // reuses the buffers of these arguments.
   startQuery(InternetQuery, argc, argv, 1);
   U32 queryNumber = s.queryNumber;
   status("start", "Querying master server", "0");
   if (queryNumber != s.queryNumber)
      return;
   MasterServerEntry masters[MaxMasters];
   U32 count = readMasterServers(masters, MaxMasters);
   s.masters.assign(masters, masters + count);
   if (!pickMaster())
   {
      Con::error("No master servers found!");
      return;
   }
   // Sends the first request at once; the event then looks after retries and the change to another
   // master.
   if (masterStep() && queryNumber == s.queryNumber && s.active && !s.listReceived)
      Sim::postEvent(Sim::getRootGroup(), V_NEW ProcessMasterQueryEvent(queryNumber), Sim::targetTime() + 1);
}

// Refreshes one server, either on its own or within a running query. In a running query the filter
// and lists stay as they are, and the ping is added to them.
ConsoleFunction(querySingleServer, void, 3, 3, "querySingleServer(address, flags);")
{
   TransportAddress address;
   std::memset(&address, 0, sizeof(address));
   if (!Sockets::parseAddress(argv[1], &address))
   {
      Con::error("querySingleServer - bad address: %s", argv[1]);
      return;
   }
   QueryState& s = state();
   // Outside a list query there is no master list to wait for, and no
   // list filter applies to the one server asked.
   if (!s.active)
   {
      s.listReceived = true;
      s.filter = QueryFilter();
      s.filter.type = SingleQuery;
   }
   s.active = true;
   // This mark exempts the server from the filter when its replies arrive.
   if (ServerInfo* info = findServer(address))
      info->status = StatusRefreshing;
   // Without this, pushServerPing would pass over a server that was settled earlier.
   removeFinished(address);
   U32 queryNumber = s.queryNumber;
   status("start", "Refreshing server...", "0");
   if (queryNumber != s.queryNumber)
      return;
   // Progress is counted afresh from this request.
   s.pingsTotal = 0;
   s.queriesTotal = 0;
   pushServerPing(address);
   pingStep();
}

namespace
{
   // Ends the query but keeps the records, marking servers still being asked as timed out unless
   // their info had come earlier. The query number does not change, so a pending ping step can
   // still report the end.
   void cancelQuery()
   {
      QueryState& s = state();
      if (!s.active)
         return;
      Con::print("Server query canceled.");
      s.missingPackets.clear();
      for (const std::vector<PingTarget>* list : {&s.pings, &s.queries})
         for (const PingTarget& target : *list)
            if (ServerInfo* info = findServer(target.address))
               if (!(info->status & StatusInfoReceived))
                  info->status = StatusTimedOut;
      s.pings.clear();
      s.queries.clear();
      s.active = false;
   }
}

ConsoleFunction(cancelServerQuery, void, 1, 1, "cancelServerQuery()")
{
   cancelQuery();
}

// Gentler than a cancel: servers not yet pinged are given up, but those that answered are still
// asked for their info. With no pings left there is nothing to cut short, and the whole query is
// cancelled.
ConsoleFunction(stopServerQuery, void, 1, 1, "stopServerQuery()")
{
   QueryState& s = state();
   if (!s.active)
      return;
   s.missingPackets.clear();
   if (s.pings.empty())
   {
      cancelQuery();
      return;
   }
   for (const PingTarget& target : s.pings)
      addFinished(target.address);
   s.pings.clear();
}

ConsoleFunction(getServerCount, S32, 1, 1, "getServerCount();")
{
   // Includes records that timed out or have not answered yet. Valid indexes for setServerInfo run
   // from 0 to one less than this.
   return S32(state().servers.size());
}

// Copies one record into the ServerInfo:: script variables. An index out of range gives false and
// leaves the variables with their previous values. An index stays with its server only as long as
// no earlier record is removed, so scripts should not keep it across a query.
ConsoleFunction(setServerInfo, bool, 2, 2, "setServerInfo(index);")
{
   S32 index = strToInt(argv[1]);
   if (index < 0 || U32(index) >= state().servers.size())
      return false;
   const ServerInfo& info = state().servers[size_t(index)];
   Con::writeVariable("ServerInfo::Status", Con::intResult(S32(info.status)));
   Con::writeVariable("ServerInfo::Address", addressText(info.address).c_str());
   Con::writeVariable("ServerInfo::Name", info.name.c_str());
   Con::writeVariable("ServerInfo::GameType", info.gameType.c_str());
   Con::writeVariable("ServerInfo::MissionName", info.missionName.c_str());
   Con::writeVariable("ServerInfo::MissionType", info.missionType.c_str());
   Con::writeVariable("ServerInfo::State", info.statusString.c_str());
   Con::writeVariable("ServerInfo::Info", info.infoString.c_str());
   Con::writeIntVariable("ServerInfo::PlayerCount", info.numPlayers);
   Con::writeIntVariable("ServerInfo::MaxPlayers", info.maxPlayers);
   Con::writeIntVariable("ServerInfo::BotCount", info.numBots);
   Con::writeIntVariable("ServerInfo::Version", S32(info.version));
   Con::writeIntVariable("ServerInfo::Ping", S32(info.ping));
   Con::writeIntVariable("ServerInfo::CPUSpeed", S32(info.cpuSpeed));
   Con::writeBoolVariable("ServerInfo::Favorite", info.isFavorite);
   Con::writeBoolVariable("ServerInfo::Dedicated", (info.status & StatusDedicated) != 0);
   Con::writeBoolVariable("ServerInfo::Password", (info.status & StatusPassworded) != 0);
   return true;
}

ConsoleFunctionGroupEnd(ServerQuery);
