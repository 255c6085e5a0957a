#include "sim/connectionProtocol.h"

#include "console/console.h"
#include "console/remoteLineScope.h"
#include "core/bitStream.h"
#include "core/stream.h"

#include <cstdarg>
#include <cstring>

bool ConnectionProtocol::smLogging = false;

namespace
{
   // A line of the protocol log: printed because a developer turned the log
   // on, not because of what the peer did, so no peer is charged for it.
   void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
   void logLine(const char* format, ...)
   {
      Con::OwnLines own;
      va_list args;
      va_start(args, format);
      Con::emitMessage(format, args, ConsoleLevelNormal, ConsoleTypeGeneral);
      va_end(args);
   }
}

ConnectionProtocol::ConnectionProtocol()
{
   std::memset(mRecvSeqAtSend, 0, sizeof(mRecvSeqAtSend));
}

const char* ConnectionProtocol::packetTypeName(U32 packetType)
{
   switch (packetType)
   {
   case DataPacket:
      return "DataPacket";
   case PingPacket:
      return "PingPacket";
   case AckPacket:
      return "AckPacket";
   default:
      return "InvalidPacket";
   }
}

void ConnectionProtocol::saveDemoStart(Stream* stream)
{
   for (U32 i = 0; i < AckHistoryWords; i++)
      stream->write(mRecvSeqAtSend[i]);
   stream->write(mHighestReceived);
   stream->write(mHighestAcknowledged);
   stream->write(mLastSent);
   stream->write(mReceiveMask);
   stream->write(mHeaderSequence);
   stream->write(mPeerKnowsUpTo);
   stream->write(U8(mEstablished ? 1 : 0));
}

bool ConnectionProtocol::loadDemoStart(Stream* stream)
{
   for (U32 i = 0; i < AckHistoryWords; i++)
      stream->read(&mRecvSeqAtSend[i]);
   stream->read(&mHighestReceived);
   stream->read(&mHighestAcknowledged);
   stream->read(&mLastSent);
   stream->read(&mReceiveMask);
   stream->read(&mHeaderSequence);
   stream->read(&mPeerKnowsUpTo);
   U8 established = 0;
   stream->read(&established);
   mEstablished = established != 0;
   return true;
}

void ConnectionProtocol::writeHeader(BitStream* stream, U32 packetType)
{
   if (packetType == DataPacket)
      mLastSent++;

   U32 ackBytes = (mHighestReceived - mPeerKnowsUpTo + 7) >> 3;
   if (ackBytes > MaxAckBytes)
      ackBytes = MaxAckBytes;

   stream->packUInt(1, 1);
   stream->packUInt(mHeaderSequence & 1, 1);
   stream->packUInt(mLastSent & SequenceMask, SequenceBits);
   stream->packUInt(mHighestReceived & SequenceMask, SequenceBits);
   stream->packUInt(packetType, 2);
   stream->packUInt(ackBytes, 3);
   if (ackBytes)
      stream->packUInt(ackBytes == 4 ? mReceiveMask : mReceiveMask & ((1u << (ackBytes * 8)) - 1), S32(ackBytes * 8));

   if (smLogging)
      logLine("build hdr %u %u", mLastSent, packetType);

   if (packetType == DataPacket)
      mRecvSeqAtSend[mLastSent % AckHistoryWords] = mHighestReceived;
}

void ConnectionProtocol::sendPing()
{
   U8 buffer[PingPacketSize];
   BitStream stream(buffer, sizeof(buffer));
   writeHeader(&stream, PingPacket);
   if (smLogging)
      logLine("send ping %u", mLastSent);
   transmitPacket(&stream);
}

void ConnectionProtocol::sendAck()
{
   U8 buffer[PingPacketSize];
   BitStream stream(buffer, sizeof(buffer));
   writeHeader(&stream, AckPacket);
   if (smLogging)
      logLine("send ack %u", mLastSent);
   transmitPacket(&stream);
}

void ConnectionProtocol::receiveRawPacket(BitStream* stream)
{
   Con::writeIntVariable("Stats::netBitsReceived", S32(stream->length()));

   // Everything is read and checked before any state changes: a packet that
   // is invalid, or shorter than its header says, leaves no trace.
   stream->unpackUInt(1);   // the connection-packet marker
   U32 parity = stream->unpackUInt(1);
   U32 sequence = stream->unpackUInt(SequenceBits);
   U32 peerHighest = stream->unpackUInt(SequenceBits);
   U32 packetType = stream->unpackUInt(2);
   U32 ackBytes = stream->unpackUInt(3);
   if (!stream->isValid() || parity != (mHeaderSequence & 1) || ackBytes > MaxAckBytes ||
       packetType == InvalidPacketType)
      return;
   U32 ackMask = ackBytes ? stream->unpackUInt(S32(ackBytes * 8)) : 0;
   if (!stream->isValid())
      return;

   // Widen the 9-bit values into the block of the values they follow.
   sequence |= mHighestReceived & ~U32(SequenceMask);
   if (sequence < mHighestReceived)
      sequence += SequenceMask + 1;
   if (sequence - mHighestReceived > MaxAheadSequences)
      return;

   peerHighest |= mHighestAcknowledged & ~U32(SequenceMask);
   if (peerHighest < mHighestAcknowledged)
      peerHighest += SequenceMask + 1;
   if (peerHighest > mLastSent)
      return;

   if (smLogging)
   {
      for (U32 s = mHighestReceived + 1; s < sequence; s++)
         logLine("Not recv %u", s);
      logLine("Recv %u %s", sequence, packetTypeName(packetType));
   }

   // Shifts of 32 or more are undefined; the gap is at most 31 here.
   mReceiveMask <<= (sequence - mHighestReceived);
   if (packetType == DataPacket)
      mReceiveMask |= 1;

   for (U32 s = mHighestAcknowledged + 1; s <= peerHighest; s++)
   {
      U32 back = peerHighest - s;
      bool delivered = back < 32 && ((ackMask >> back) & 1) != 0;
      onAckResult(delivered);
      if (smLogging)
         logLine("Ack %u %u", s, delivered ? 1u : 0u);
      if (delivered)
      {
         mPeerKnowsUpTo = mRecvSeqAtSend[s % AckHistoryWords];
         if (!mEstablished)
         {
            mEstablished = true;
            onFirstAck();
         }
      }
   }

   if (sequence - mPeerKnowsUpTo > AckHistoryWords)
      mPeerKnowsUpTo = sequence - AckHistoryWords;

   mHighestAcknowledged = peerHighest;

   // The receive mask was shifted to the new sequence above, so the answer
   // to a ping goes out with the new sequence as well: a header carrying the
   // old one would pair the shifted mask with the wrong packets and report
   // lost packets as delivered.
   bool newData = packetType == DataPacket && sequence != mHighestReceived;
   mHighestReceived = sequence;

   if (packetType == PingPacket)
      sendAck();

   onKeepAlive();

   if (newData)
      onDataPacket(stream);
}
