// Helpers of the ghosting and game connection tests: a ghosted test object
// with a value and an optional file it needs on the client, and an
// in-process game connection pair.
#pragma once

#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "sim/netObject.h"
#include "sim/netStringTable.h"

#include <string>
#include <vector>

namespace ghosttest
{
   // The global tagged-string table for a test; destroyed at the end of
   // the scope when it made it.
   class ScopedNetStringTable
   {
   public:
      ScopedNetStringTable() : mOwned(gNetStringTable == nullptr) { NetStringTable::createGlobal(); }
      ~ScopedNetStringTable()
      {
         if (mOwned)
            NetStringTable::destroyGlobal();
      }
      ScopedNetStringTable(const ScopedNetStringTable&) = delete;
      ScopedNetStringTable& operator=(const ScopedNetStringTable&) = delete;

   private:
      bool mOwned;
   };

   // State bits: 1 the value, 2 the file name.
   class GhostTestObject : public NetObject
   {
      typedef NetObject Parent;

   public:
      GhostTestObject() { mNetFlags |= CanGhost; }
      DECLARE_CONOBJECT(GhostTestObject);

      bool onAdd() override
      {
         // A ghost that names a file needs it (the resource manager notes
         // what is missing).
         if (isGhost() && !mFile.empty() && !(gResourceManager && gResourceManager->locate(mFile.c_str())))
            return false;
         return Parent::onAdd();
      }
      U32 writeGhostUpdate(NetConnection*, U32 mask, BitStream* stream) override
      {
         if (stream->packBool(mask & 1))
            stream->packUInt(mValue, 32);
         if (stream->packBool(mask & 2))
            stream->writePString(mFile.c_str(), 255);
         updatesWritten++;
         return 0;
      }
      void readGhostUpdate(NetConnection* connection, BitStream* stream) override
      {
         if (stream->unpackBool())
         {
            mValue = stream->unpackUInt(32);
            if (recordArrivals)
               arrivals.push_back({ghostIndex(), mValue, connection->getHighestReceived()});
         }
         if (stream->unpackBool())
         {
            char buffer[256];
            stream->readPString(buffer);
            mFile = buffer;
         }
         updatesRead++;
      }
      void setValue(U32 value)
      {
         mValue = value;
         markDirty(1);
      }
      void makeAlways() { mNetFlags |= AlwaysInScope; }

      U32 mValue = 0;
      std::string mFile;
      U32 updatesRead = 0;
      static U32 updatesWritten;

      // Values read, with the sequence of the packet that carried them.
      struct Arrival
      {
         S32 index;
         U32 value;
         U32 packet;
      };
      static bool recordArrivals;
      static std::vector<Arrival> arrivals;
   };
}
