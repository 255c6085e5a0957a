// ConnectionProtocol: the lowest layer of a connection. It numbers the
// packets a connection sends, learns from every packet the peer sends which
// of its own data packets arrived and which were lost, keeps the connection
// alive with ping and acknowledgement packets, and drops packets that are
// stale, too far ahead or from another connect attempt.
//
// It guarantees nothing about delivery itself: it reports every data packet
// sent exactly once as delivered or lost, in sending order (onAckResult), and
// the layers above decide what to send again.
//
// Packet header, in bit order (bit 0 of byte 0 first):
//    1  always 1 (a connection packet has an odd first byte)
//    1  low bit of the connect sequence (the parity bit)
//    9  packet sequence mod 512 (data packets number themselves)
//    9  highest sequence received from the peer mod 512
//    2  packet type (data, ping, acknowledgement)
//    3  n = bytes of acknowledgement mask, 0 to 4
//    8n the low bits of the receive mask
#pragma once

#include "platform/types.h"

class BitStream;
class Stream;

class ConnectionProtocol
{
public:
   enum PacketType
   {
      DataPacket = 0,
      PingPacket = 1,
      AckPacket = 2,
      InvalidPacketType = 3,
   };

   enum
   {
      SequenceBits = 9,
      SequenceMask = (1 << SequenceBits) - 1,
      MaxAheadSequences = 31,    // a packet further ahead is dropped
      WindowSize = 30,           // unacknowledged data packets allowed
      AckHistoryWords = 32,
      MaxAckBytes = 4,
      PingPacketSize = 16,
   };

   ConnectionProtocol();
   virtual ~ConnectionProtocol() = default;

   // ---- virtual operations
   virtual void saveDemoStart(Stream* stream);
   virtual bool loadDemoStart(Stream* stream);
   // Processes one received connection packet.
   virtual void receiveRawPacket(BitStream* stream);
   // Sends a finished packet (the bytes up to the stream's position).
   virtual void transmitPacket(BitStream* stream) = 0;
   // A valid packet arrived.
   virtual void onKeepAlive() = 0;
   // The first acknowledgement of an own data packet arrived.
   virtual void onFirstAck() = 0;
   // The fate of the oldest own data packet not yet reported.
   virtual void onAckResult(bool delivered) = 0;
   // A new data packet arrived; the stream stands after the header.
   virtual void onDataPacket(BitStream* stream) = 0;

   // ---- other operations
   // Writes a packet header of the type; a data packet takes the next
   // sequence.
   void writeHeader(BitStream* stream, U32 packetType);
   void sendPing();
   void sendAck();
   // True while WindowSize data packets or more wait for their fate.
   bool windowFull() const { return mLastSent - mHighestAcknowledged >= WindowSize; }

   void setHeaderSequence(U32 sequence) { mHeaderSequence = sequence; }
   U32 getHeaderSequence() const { return mHeaderSequence; }

   U32 getHighestReceived() const { return mHighestReceived; }
   U32 getHighestAcknowledged() const { return mHighestAcknowledged; }
   U32 getLastSent() const { return mLastSent; }
   U32 getReceiveMask() const { return mReceiveMask; }
   U32 getPeerKnowsUpTo() const { return mPeerKnowsUpTo; }
   bool isEstablished() const { return mEstablished; }

   // The protocol log (script function DNetSetLogging); off at start.
   static void setLogging(bool on) { smLogging = on; }
   static bool isLogging() { return smLogging; }
   // The name the log prints for a packet type ("DataPacket" ...).
   static const char* packetTypeName(U32 packetType);

protected:
   U32 mRecvSeqAtSend[AckHistoryWords];
   U32 mHighestReceived = 0;
   U32 mHighestAcknowledged = 0;
   U32 mLastSent = 0;
   U32 mReceiveMask = 0;
   U32 mHeaderSequence = 0;
   U32 mPeerKnowsUpTo = 0;
   bool mEstablished = false;

   static bool smLogging;
};
