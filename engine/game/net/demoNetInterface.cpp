// The game's network interface: the one NetInterface of the program, made
// during static initialisation. Its query operation routes server-query
// packets: answers to this program's own queries go to the client side
// (serverQuery.cpp); pings and info queries from clients and info requests
// from master servers are answered here. A game server also announces itself
// to the configured master servers with a heartbeat every two minutes, from
// startHeartbeat until stopHeartbeat.
//
// Anyone can send a query from any claimed address, so answers stay small:
// at most one datagram each, master-info answers only to configured masters,
// and a bounded number of answers per source address and second.
#include "console/console.h"
#include "console/remoteLineScope.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/net/serverQuery.h"
#include "platform/platform.h"
#include "platform/platformCPU.h"
#include "platform/platformString.h"
#include "sim/netInterface.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

using namespace ServerQuery;

namespace
{
   // ---- answers per source address: a bucket of AnswerBurst answers that
   // refills at AnswersPerSecond.
   enum
   {
      AnswersPerSecond = 10,
      AnswerBurst = 20,
      MaxTrackedSources = 1024,
      MaxMasters = 10,
      HeartbeatPeriodMs = 120000,
   };

   struct AnswerBucket
   {
      U32 tokensMilli = AnswerBurst * 1000;
      U32 lastTime = 0;
   };

   std::unordered_map<U32, AnswerBucket>& answerBuckets()
   {
      static auto* buckets = new std::unordered_map<U32, AnswerBucket>;
      return *buckets;
   }

   bool mayAnswer(const TransportAddress& sender)
   {
      U32 ip = U32(sender.net[0]) << 24 | U32(sender.net[1]) << 16 | U32(sender.net[2]) << 8 | sender.net[3];
      std::unordered_map<U32, AnswerBucket>& buckets = answerBuckets();
      U32 now = Platform::getFrameClockMs();
      auto found = buckets.find(ip);
      if (found == buckets.end())
      {
         if (buckets.size() >= MaxTrackedSources)
            buckets.clear();
         found = buckets.emplace(ip, AnswerBucket()).first;
         found->second.lastTime = now;
      }
      AnswerBucket& bucket = found->second;
      U32 elapsed = now - bucket.lastTime;
      bucket.lastTime = now;
      const U64 full = U64(AnswerBurst) * 1000;
      U64 refilled = U64(bucket.tokensMilli) + U64(elapsed) * AnswersPerSecond;
      bucket.tokensMilli = U32(refilled > full ? full : refilled);
      if (bucket.tokensMilli < 1000)
         return false;
      bucket.tokensMilli -= 1000;
      return true;
   }

   bool allowsConnections()
   {
      return gNetInterface && gNetInterface->doesAllowConnections();
   }

   U32 processorMhz()
   {
      return gProcessorInfo.clock ? gProcessorInfo.clock : 200;
   }

   U8 statusFlags()
   {
      U8 flags = 0;
      if (Con::readBoolVariable("Server::Dedicated"))
         flags |= StatusDedicated;
      const char* password = Con::readVariable("Pref::Server::Password");
      if (password && password[0])
         flags |= StatusPassworded;
      return flags;
   }

   void answerPing(const TransportAddress& sender, U32 key, U8 flags)
   {
      if (!allowsConnections() || (flags & NoAnswers) ||
          strCompareNoCase(Con::readVariable("Server::ServerType"), "SinglePlayer") == 0 || !mayAnswer(sender))
         return;
      std::string name = Con::readVariable("Pref::Server::Name");
      if (name.size() > MaxServerNameLength)
         name.resize(MaxServerNameLength);
      BitStream* out = BitStream::sharedPacketStream();
      writeHeader(out, ReplyPing, flags, key);
      writeFlaggedString(out, flags, "VER1");
      out->write(U32(CurrentProtocolVersion));
      out->write(U32(MinProtocolVersion));
      out->write(U32(VersionNumber));
      writeFlaggedString(out, flags, name.c_str());
      BitStream::transmitSharedPacket(sender);
   }

   void answerInfoQuery(const TransportAddress& sender, U32 key, U8 flags)
   {
      if (!allowsConnections() || (flags & NoAnswers) || !mayAnswer(sender))
         return;
      // The server script's text first: it may run anything, the shared
      // packet stream included.
      std::string answer = Con::evalString("onServerInfoQuery();");
      BitStream* out = BitStream::sharedPacketStream();
      writeHeader(out, ReplyInfo, flags, key);
      writeFlaggedString(out, flags, Con::readVariable("Server::GameType"));
      writeFlaggedString(out, flags, Con::readVariable("Server::MissionType"));
      writeFlaggedString(out, flags, Con::readVariable("Server::MissionName"));
      out->write(statusFlags());
      out->write(U8(Con::readIntVariable("Server::PlayerCount")));
      out->write(U8(Con::readIntVariable("Pref::Server::MaxPlayers")));
      out->write(U8(Con::readIntVariable("Server::BotCount")));
      out->write(U16(processorMhz()));
      writeFlaggedString(out, flags, Con::readVariable("Pref::Server::Info"));
      // The script's text takes the room left in the one datagram.
      U32 used = U32(out->getBitPosition() + 7) >> 3;
      U32 room = BitStream::MaxPacketDataSize > used + 2 ? BitStream::MaxPacketDataSize - used - 2 : 0;
      writeLongString(out, answer.c_str(), room);
      BitStream::transmitSharedPacket(sender);
   }

   bool isConfiguredMaster(const TransportAddress& sender)
   {
      MasterServerEntry masters[MaxMasters];
      U32 count = readMasterServers(masters, MaxMasters);
      for (U32 i = 0; i < count; i++)
         if (masters[i].address.kind == sender.kind && std::memcmp(masters[i].address.net, sender.net, 4) == 0)
            return true;
      return false;
   }

   void answerMasterInfoQuery(const TransportAddress& sender, U32 key, U8 flags)
   {
      if (!allowsConnections() || !mayAnswer(sender))
         return;
      bool fromMaster = isConfiguredMaster(sender);
      Con::print("Received info request from %s [%s].", fromMaster ? "a master server" : "a machine",
                 addressText(sender).c_str());
      // The list of players goes only to the masters this server reports to.
      if (!fromMaster)
         return;
      BitStream* out = BitStream::sharedPacketStream();
      writeHeader(out, ReplyMasterInfo, flags, key);
      writeShortString(out, Con::readVariable("Server::GameType"));
      writeShortString(out, Con::readVariable("Server::MissionType"));
      out->write(U8(Con::readIntVariable("Pref::Server::MaxPlayers")));
      out->write(U32(Con::readIntVariable("Pref::Server::RegionMask")));
      out->write(U32(VersionNumber));
      out->write(statusFlags());
      out->write(U8(Con::readIntVariable("Server::BotCount")));
      out->write(U32(processorMhz()));
      U8 players = U8(Con::readIntVariable("Server::PlayerCount"));
      out->write(players);
      const char* list = Con::readVariable("Server::GuidList");
      const char* at = list ? list : "";
      for (U32 i = 0; i < players; i++)
      {
         U32 id = 0;
         if (*at)
         {
            id = U32(strToInt(at));
            const char* tab = strFindChar(at, '\t');
            at = tab ? tab + 1 : at + std::strlen(at);
         }
         out->write(id);
      }
      BitStream::transmitSharedPacket(sender);
   }

   // ---- heartbeat

   U32 gHeartbeatNumber = 0;

   class HeartbeatEvent : public SimEvent
   {
   public:
      explicit HeartbeatEvent(U32 number) : mNumber(number) {}
      void process(SimObject*) override;

   private:
      U32 mNumber;
   };

   void heartbeatStep(U32 number)
   {
      if (number != gHeartbeatNumber)
         return;
      MasterServerEntry masters[MaxMasters];
      U32 count = readMasterServers(masters, MaxMasters);
      for (U32 i = 0; i < count; i++)
      {
         Con::print("Sending heartbeat to master server [%s]", addressText(masters[i].address).c_str());
         BitStream* out = BitStream::sharedPacketStream();
         writeHeader(out, Heartbeat, 0, currentQueryNumber() << 16);
         BitStream::transmitSharedPacket(masters[i].address);
      }
      Sim::postEvent(Sim::getRootGroup(), V_NEW HeartbeatEvent(number), Sim::getCurrentTime() + HeartbeatPeriodMs);
   }

   void HeartbeatEvent::process(SimObject*)
   {
      heartbeatStep(mNumber);
   }
}

class DemoNetInterface : public NetInterface
{
public:
   void onQueryPacket(const TransportAddress& sender, U32 packetType, BitStream* stream) override
   {
      U8 flags = 0;
      U32 key = 0;
      stream->read(&flags);
      stream->read(&key);
      if (!stream->isValid())
         return;
      // Anyone may send queries: their lines are limited per kind. Answers
      // count only from the address asked and with its key.
      bool answer = packetType == ReplyGameTypes || packetType == ReplyServerList || packetType == ReplyPing ||
                    packetType == ReplyInfo;
      std::optional<Con::RemoteLineScope> scope;
      if (!answer)
         scope.emplace(&sender);
      switch (packetType)
      {
      case ReplyGameTypes:
         handleGameTypesReply(sender, key, stream);
         break;
      case ReplyServerList:
         handleServerListPacket(sender, key, stream);
         break;
      case QueryMasterInfo:
         answerMasterInfoQuery(sender, key, flags);
         break;
      case QueryPing:
         answerPing(sender, key, flags);
         break;
      case ReplyPing:
         handlePingReply(sender, key, stream);
         break;
      case QueryInfo:
         answerInfoQuery(sender, key, flags);
         break;
      case ReplyInfo:
         handleInfoReply(sender, key, stream);
         break;
      default:
         break;
      }
   }
};

static DemoNetInterface gDemoNetInterface;

ConsoleFunction(startHeartbeat, void, 1, 1, "startHeartbeat()")
{
   gHeartbeatNumber++;
   heartbeatStep(gHeartbeatNumber);
}

ConsoleFunction(stopHeartbeat, void, 1, 1, "stopHeartbeat();")
{
   gHeartbeatNumber++;
}
