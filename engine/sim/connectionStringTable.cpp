/*
 * Lets a connection name shared strings by small table indexes instead of repeating their text. On
 * the sending side an id gets an entry, recycled from the least recently used one if needed, and a
 * NetStringEvent carries index and text to the peer. The peer inserts the text into its own
 * gNetStringTable and records the resulting local id under that index, so ids may differ between
 * the two ends. Delivery reports then mark the sender's entry acknowledged. Entries, received
 * slots and events each hold their own reference on a string. The script string functions at the
 * end pack tagged strings, integers and plain text.
 */
#include "sim/connectionStringTable.h"

#include "console/console.h"
#include "core/bitStream.h"
#include "platform/platformMemory.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

IMPLEMENT_CO_NETEVENT(NetStringEvent, NetEvent::ToAnySide);

namespace
{
   // The id of a tagged-string value (byte 1, then decimal digits); false
   // for any other text.
   bool taggedId(const char* text, U32* id)
   {
      if (!text || U8(text[0]) != 1)
         return false;
      *id = U32(std::strtoul(text + 1, nullptr, 10));
      return true;
   }
}

// ---------------------------------------------------------------------------
// The table

ConnectionStringTable::ConnectionStringTable(NetConnection* owner) : mOwner(owner)
{
   // Entries are chained in index order, so fresh ones are handed out as 0, 1, 2 and so on, and no
   // mapping is recycled while an unused entry is left at the head. Id 0 marks a free entry or
   // received slot.
   for (U32 i = 0; i < EntryCount; i++)
   {
      Entry& e = mEntries[i];
      e.id = 0;
      e.index = i;
      e.nextHash = nullptr;
      e.prevLink = i ? &mEntries[i - 1] : nullptr;
      e.nextLink = i + 1 < EntryCount ? &mEntries[i + 1] : nullptr;
      e.acknowledged = false;
      mHash[i] = nullptr;
      mReceived[i] = 0;
      mReceivedUnused[i] = false;
   }
   mLruHead = &mEntries[0];
   mLruTail = &mEntries[EntryCount - 1];
}

ConnectionStringTable::~ConnectionStringTable()
{
   if (!gNetStringTable)
      return;
   for (U32 i = 0; i < EntryCount; i++)
   {
      if (mEntries[i].id)
         gNetStringTable->removeTaggedString(mEntries[i].id, false);
      if (mReceived[i])
         gNetStringTable->removeTaggedString(mReceived[i], false);
   }
}

void ConnectionStringTable::unlinkLru(Entry* entry)
{
   if (entry->prevLink)
      entry->prevLink->nextLink = entry->nextLink;
   else
      mLruHead = entry->nextLink;
   if (entry->nextLink)
      entry->nextLink->prevLink = entry->prevLink;
   else
      mLruTail = entry->prevLink;
   entry->prevLink = entry->nextLink = nullptr;
}

// The entry must be unlinked first: its old links are overwritten without repairing its
// neighbours.
void ConnectionStringTable::pushMru(Entry* entry)
{
   entry->nextLink = nullptr;
   entry->prevLink = mLruTail;
   if (mLruTail)
      mLruTail->nextLink = entry;
   else
      mLruHead = entry;
   mLruTail = entry;
}

// The id must not be 0, which marks a free entry. A hit only moves the entry to the recently used
// end; a miss takes over the head entry. An index therefore stays with its id until at least
// EntryCount other ids have been used after it.
U32 ConnectionStringTable::indexFor(U32 id, bool* acknowledged)
{
   for (Entry* e = mHash[id % EntryCount]; e; e = e->nextHash)
   {
      if (e->id == id)
      {
         unlinkLru(e);
         pushMru(e);
         if (acknowledged)
            *acknowledged = e->acknowledged;
         return e->index;
      }
   }

   Entry* e = mLruHead;
   unlinkLru(e);
   pushMru(e);
   if (e->id)
   {
      // The entry still hangs in the bucket of its old id and must leave it before id and nextHash
      // are rewritten, or the old chain would continue into the new bucket.
      Entry** link = &mHash[e->id % EntryCount];
      while (*link && *link != e)
         link = &(*link)->nextHash;
      if (*link)
         *link = e->nextHash;
      if (gNetStringTable)
         gNetStringTable->removeTaggedString(e->id, false);
   }
   if (gNetStringTable)
      gNetStringTable->incStringRef(id);
   e->id = id;
   e->acknowledged = false;
   e->nextHash = mHash[id % EntryCount];
   mHash[id % EntryCount] = e;

   // The peer knows nothing of the new mapping yet, so the entry stays unacknowledged until this
   // event is reported delivered.
   mOwner->queueEvent(new (__FILE__, U32(__LINE__)) NetStringEvent(e->index, id));
   if (acknowledged)
      *acknowledged = false;
   return e->index;
}

void ConnectionStringTable::storeReceived(U32 index, U32 id)
{
   if (index >= EntryCount)
      return;
   // The new reference is taken before the old one is released, so storing the same id again
   // cannot drop its last reference in between.
   if (id && gNetStringTable)
      gNetStringTable->incStringRef(id);
   if (mReceived[index] && gNetStringTable)
      gNetStringTable->removeTaggedString(mReceived[index], false);
   mReceived[index] = id;
}

// A nonzero result carries an extra reference that the caller must release.
U32 ConnectionStringTable::lookupReceived(U32 index) const
{
   if (index >= EntryCount)
      return 0;
   U32 id = mReceived[index];
   if (id && gNetStringTable)
      gNetStringTable->incStringRef(id);
   return id;
}

// The entry may have been recycled for another string while the event was under way; comparing the
// id keeps a late report from confirming the newer mapping.
void ConnectionStringTable::acknowledge(U32 index, U32 id)
{
   if (index < EntryCount && mEntries[index].id == id)
      mEntries[index].acknowledged = true;
}

// Returns true when the previous string at this index was replaced without ever being used. The
// first arrival at index 5 gives false, a second one gives true unless noteStringUsed(5) came in
// between.
bool ConnectionStringTable::noteStringArrived(U32 index)
{
   if (index >= EntryCount)
      return true;
   bool wasted = mReceivedUnused[index];
   mReceivedUnused[index] = true;
   return wasted;
}

void ConnectionStringTable::noteStringUsed(U32 index)
{
   if (index < EntryCount)
      mReceivedUnused[index] = false;
}

// ---------------------------------------------------------------------------
// The connection's side

void NetConnection::enableStringTranslation(bool on)
{
   // A repeated call keeps the existing table and its mappings; passing false does not remove it.
   if (on && !mStringTable)
      mStringTable = new (__FILE__, U32(__LINE__)) ConnectionStringTable(this);
}

void NetConnection::registerTaggedArgument(const char* text)
{
   U32 id;
   // Byte 1 without digits parses as id 0, which must not reach the table.
   if (mStringTable && taggedId(text, &id) && id)
      mStringTable->indexFor(id, nullptr);
}

void NetConnection::packString(BitStream* stream, const char* text)
{
   packScriptString(stream, text);
}

void NetConnection::unpackString(BitStream* stream, char text[1024])
{
   unpackScriptString(stream, text);
}

// ---------------------------------------------------------------------------
// NetStringEvent

NetStringEvent::NetStringEvent(U32 index, U32 id) : mIndex(index), mId(id)
{
   if (mId && gNetStringTable)
      gNetStringTable->incStringRef(mId);
}

NetStringEvent::~NetStringEvent()
{
   if (mId && gNetStringTable)
      gNetStringTable->removeTaggedString(mId, false);
}

void NetStringEvent::packInto(NetConnection*, BitStream* stream)
{
   stream->packUInt(mIndex, ConnectionStringTable::EntryBitSize);
   const char* text = mId && gNetStringTable ? gNetStringTable->stringForId(mId) : nullptr;
   stream->writePString(text ? text : "", 255);
}

void NetStringEvent::unpackFrom(NetConnection*, BitStream* stream)
{
   mIndex = stream->unpackUInt(ConnectionStringTable::EntryBitSize);
   char text[256];
   stream->readPString(text);
   if (!stream->isValid())
      return;
   // insertString takes the event's own reference.
   if (text[0] && gNetStringTable)
      mId = gNetStringTable->insertString(text);
}

void NetStringEvent::handle(NetConnection* connection)
{
   const char* text = mId && gNetStringTable ? gNetStringTable->stringForId(mId) : nullptr;
   Con::print("Mapping string: %s to index: %d", text ? text : "", S32(mIndex));
   if (ConnectionStringTable* table = connection->getStringTable())
      table->storeReceived(mIndex, mId);
}

U32 NetStringEvent::countAgainstSender(NetConnection* connection)
{
   ConnectionStringTable* table = connection->getStringTable();
   return !table || table->noteStringArrived(mIndex) ? 1 : 0;
}

void NetStringEvent::onDelivered(NetConnection* connection, bool delivered)
{
   if (!delivered || !connection || connection->isRemoved())
      return;
   if (ConnectionStringTable* table = connection->getStringTable())
      table->acknowledge(mIndex, mId);
}

// ---------------------------------------------------------------------------
// Script string packing

namespace
{
   enum StringKind
   {
      KindEmpty = 0,
      KindText = 1,
      KindTagged = 2,
      KindInteger = 3,
   };

   // The integer a text stands for when "%d" formats it back exactly and
   // its magnitude fits 31 bits.
   bool packableInteger(const char* text, S32* value)
   {
      if (!((text[0] >= '0' && text[0] <= '9') || text[0] == '-'))
         return false;
      // Twelve characters cover the longest accepted value, "-2147483647", and keep strtoll far
      // from overflow.
      if (std::strlen(text) > 12)
         return false;
      char* end = nullptr;
      long long parsed = std::strtoll(text, &end, 10);
      if (parsed < -2147483647LL || parsed > 2147483647LL)
         return false;
      // Formatting back rejects texts the reader could not restore exactly, such as "007", "-0" or
      // "12abc"; they travel as plain text.
      char formatted[16];
      std::snprintf(formatted, sizeof(formatted), "%d", S32(parsed));
      if (std::strcmp(formatted, text) != 0)
         return false;
      *value = S32(parsed);
      return true;
   }
}

void packScriptString(BitStream* stream, const char* text)
{
   if (!text || !text[0])
   {
      stream->packUInt(KindEmpty, 2);
      return;
   }
   if (U8(text[0]) == 1)
   {
      stream->packUInt(KindTagged, 2);
      // The number is cut to the range of a table index; unpackScriptString rebuilds the byte 1
      // form from it without looking it up.
      stream->packUInt(U32(std::strtoul(text + 1, nullptr, 10)) & (ConnectionStringTable::EntryCount - 1),
                       ConnectionStringTable::EntryBitSize);
      return;
   }
   S32 value;
   if (packableInteger(text, &value))
   {
      stream->packUInt(KindInteger, 2);
      U32 magnitude = U32(value < 0 ? -value : value);
      // Sign first, then one or two flags choose the width. For -300 the flags are false and true,
      // so 300 takes 15 bits, 20 in all with the kind.
      stream->packBool(value < 0);
      if (stream->packBool(magnitude < 128))
         stream->packUInt(magnitude, 7);
      else if (stream->packBool(magnitude < 32768))
         stream->packUInt(magnitude, 15);
      else
         stream->packUInt(magnitude, 31);
      return;
   }
   stream->packUInt(KindText, 2);
   stream->writePString(text, 255);
}

void unpackScriptString(BitStream* stream, char text[1024])
{
   text[0] = 0;
   switch (stream->unpackUInt(2))
   {
   case KindText:
   {
      char buffer[256];
      stream->readPString(buffer);
      if (stream->isValid())
         std::memcpy(text, buffer, std::strlen(buffer) + 1);
      break;
   }
   case KindTagged:
      std::snprintf(text, 1024, "\x01%u", stream->unpackUInt(ConnectionStringTable::EntryBitSize));
      break;
   case KindInteger:
   {
      bool negative = stream->unpackBool();
      U32 magnitude;
      if (stream->unpackBool())
         magnitude = stream->unpackUInt(7);
      else if (stream->unpackBool())
         magnitude = stream->unpackUInt(15);
      else
         magnitude = stream->unpackUInt(31);
      S32 value = negative ? -S32(magnitude) : S32(magnitude);
      std::snprintf(text, 1024, "%d", value);
      break;
   }
   default:
      break;
   }
   // A packet that ends early yields an empty string rather than a value built from missing bits.
   if (!stream->isValid())
      text[0] = 0;
}
