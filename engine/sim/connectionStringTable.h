// ConnectionStringTable: the tagged strings one connection has mapped to
// 5-bit indexes that both ends agree on. The sending side gives a tagged
// string an index (the least recently used one when all 32 are taken) and
// sends its text once in an ordered NetStringEvent; afterwards the string
// travels as its index. The receiving side keeps, per index, the id under
// which it registered the received text in its own NetStringTable.
//
// Also here: the packing of script argument strings (empty, text, tagged
// index, integer) that remote commands use.
#pragma once

#include "platform/types.h"
#include "sim/netEvent.h"

class BitStream;
class NetConnection;

class ConnectionStringTable
{
public:
   enum
   {
      EntryCount = 32,
      EntryBitSize = 5,
   };

   explicit ConnectionStringTable(NetConnection* owner);
   ~ConnectionStringTable();

   // The index under which the peer knows (or will know) the tagged string;
   // queues its text when the peer does not have it yet.
   U32 indexFor(U32 id, bool* acknowledged);
   // The peer mapped index to the text registered here under id.
   void storeReceived(U32 index, U32 id);
   // The id the peer mapped to index (0 when none); one more engine
   // reference for the caller when not 0.
   U32 lookupReceived(U32 index) const;
   // Marks the send entry of index acknowledged when it still maps id.
   void acknowledge(U32 index, U32 id);

   // What the peer's strings count as, as they arrive: a string is part of
   // the commands that use it. A string for an index whose last string no
   // command used since it came counts as an event of its own (true), so at
   // most EntryCount strings wait uncounted for their command.
   bool noteStringArrived(U32 index);
   // A command that arrived uses the string of an index.
   void noteStringUsed(U32 index);

   // Test access.
   U32 sentId(U32 index) const { return index < EntryCount ? mEntries[index].id : 0; }
   bool isAcknowledged(U32 index) const { return index < EntryCount && mEntries[index].acknowledged; }
   U32 receivedId(U32 index) const { return index < EntryCount ? mReceived[index] : 0; }

   ConnectionStringTable(const ConnectionStringTable&) = delete;
   ConnectionStringTable& operator=(const ConnectionStringTable&) = delete;

private:
   struct Entry
   {
      U32 id;
      U32 index;
      Entry* nextHash;
      Entry* nextLink;   // towards the most recently used end
      Entry* prevLink;
      bool acknowledged;
   };

   void unlinkLru(Entry* entry);
   void pushMru(Entry* entry);

   NetConnection* mOwner;
   Entry mEntries[EntryCount];
   Entry* mHash[EntryCount];
   Entry* mLruHead;   // least recently used
   Entry* mLruTail;   // most recently used
   U32 mReceived[EntryCount];
   bool mReceivedUnused[EntryCount];
};

// The event that tells the peer the text of one index.
class NetStringEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   NetStringEvent() = default;
   NetStringEvent(U32 index, U32 id);
   ~NetStringEvent() override;
   DECLARE_CONOBJECT(NetStringEvent);

   void packInto(NetConnection* connection, BitStream* stream) override;
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection* connection, BitStream* stream) override;
   void handle(NetConnection* connection) override;
   void onDelivered(NetConnection* connection, bool delivered) override;
   U32 countAgainstSender(NetConnection* connection) override;

   U32 mIndex = 0;
   U32 mId = 0;

   NetStringEvent(const NetStringEvent&) = delete;
   NetStringEvent& operator=(const NetStringEvent&) = delete;
};

// Packs a script string: kind in 2 bits (0 empty, 1 text of at most 255
// characters, 2 tagged string whose number after byte 1 is a 5-bit index,
// 3 an integer that "%d" formats back to the same text).
void packScriptString(BitStream* stream, const char* text);
// Reads what packScriptString wrote into text (1024 bytes).
void unpackScriptString(BitStream* stream, char text[1024]);
