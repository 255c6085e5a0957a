// Finding game servers: the client side of the server browser and the query
// packets both sides use.
//
// A script asks a master server for the game servers it knows
// (queryMasterServer), the local network (queryLanServers) or one server
// (querySingleServer). The client pings every server (protocol test and
// round-trip time), asks each that answered for its info, applies the
// script's filters and keeps a list of ServerInfo records, read one at a time
// through setServerInfo. Every exchange is one datagram on the game's
// datagram port; the game's net interface hands received query packets to
// the handlers below (demoNetInterface.cpp), which also answers other
// programs' queries and sends the master-server heartbeat.
//
// Query packet: U8 type, U8 flags, U32 key, then the type's fields, written
// as whole little-endian bytes. Strings are short (U8 length), long (U16
// length) or packed (the packet stream's own string form).
#pragma once

#include "platform/platformNet.h"
#include "platform/types.h"

#include <string>

class BitStream;

namespace ServerQuery
{
   enum PacketType
   {
      QueryGameTypes = 2,
      ReplyGameTypes = 4,
      QueryServerList = 6,
      ReplyServerList = 8,
      QueryMasterInfo = 10,
      ReplyMasterInfo = 12,
      QueryPing = 14,
      ReplyPing = 16,
      QueryInfo = 18,
      ReplyInfo = 20,
      Heartbeat = 22,
   };

   enum QueryFlags
   {
      NoAnswers = 1 << 0,      // the receiver does not answer pings and info queries
      ShortStrings = 1 << 1,   // the answer's strings are short strings
   };

   enum FilterFlags
   {
      FilterDedicated = 1 << 0,
      FilterNoPassword = 1 << 1,
      FilterCurrentVersion = 1 << 7,
   };

   enum
   {
      CurrentProtocolVersion = 12,
      MinProtocolVersion = 12,
      VersionNumber = 1420,
      MaxServerNameLength = 24,

      // Status words of a ServerInfo.
      StatusDedicated = 1 << 0,
      StatusPassworded = 1 << 1,
      StatusQuerySent = 0x10000000,
      StatusRefreshing = 0x20000000,
      StatusInfoReceived = 0x40000000,
      StatusTimedOut = 0x80000000u,

      // Bounds on what outside packets can make this side hold.
      MaxServers = 4096,          // records, pings and info queries each
      MaxFinished = 8192,
   };

   // One known game server. An empty text is a text not received yet.
   struct ServerInfo
   {
      U8 numPlayers = 0;
      U8 maxPlayers = 0;
      U8 numBots = 0;
      std::string name;
      std::string gameType;
      std::string missionName;
      std::string missionType;
      std::string statusString;   // the server script's answer text
      std::string infoString;
      TransportAddress address;
      U32 version = 0;
      U32 ping = 0;
      U32 cpuSpeed = 0;
      bool isFavorite = false;
      U32 status = 0;
   };

   // ---- the list scripts read
   U32 serverCount();
   const ServerInfo* serverAt(U32 index);

   // ---- packet handlers (the net interface's dispatcher calls them)
   void handleGameTypesReply(const TransportAddress& sender, U32 key, BitStream* stream);
   void handleServerListPacket(const TransportAddress& sender, U32 key, BitStream* stream);
   void handlePingReply(const TransportAddress& sender, U32 key, BitStream* stream);
   void handleInfoReply(const TransportAddress& sender, U32 key, BitStream* stream);

   // ---- what the answering side shares with the client side
   // The current query number (raised by every list query).
   U32 currentQueryNumber();
   // The configured master servers ("Pref::Master0" to "Pref::Master9");
   // prints the errors of bad entries and of an empty list. Returns the
   // number written (at most max).
   struct MasterServerEntry
   {
      TransportAddress address;
      U32 region;
   };
   U32 readMasterServers(MasterServerEntry* out, U32 max);

   // The common header: U8 type, U8 flags, U32 key.
   void writeHeader(BitStream* stream, U8 type, U8 flags, U32 key);
   std::string addressText(const TransportAddress& address);

   // Strings of query packets.
   void writeShortString(BitStream* stream, const char* text);
   void readShortString(BitStream* stream, char out[256]);
   void writeLongString(BitStream* stream, const char* text, U32 maxLength = 0xFFFF);
   // Reads a long string of at most outSize - 1 bytes; a longer one sets the
   // stream's error flag.
   void readLongString(BitStream* stream, char* out, U32 outSize);
   // A short or packed string as the query flags say.
   void writeFlaggedString(BitStream* stream, U8 flags, const char* text);

   // Forgets every record and list and ends any query (tests start clean).
   void reset();
}

// Binds the string variable MasterServerAddress (initially empty).
void registerMasterServerAddress();
