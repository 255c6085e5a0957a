// NetObject: the base class of objects a server replicates to its clients
// (ghosting, netGhost.cpp). It keeps the object's ghosting flags, its dirty
// mask (the parts of its state that changed since they were last sent), the
// list of its ghost slots on every connection and, on a client, its ghost
// index. Derived classes say what the mask bits mean and write and read
// their state (writeGhostUpdate, readGhostUpdate).
#pragma once

#include "console/simObject.h"

class BitStream;
class NetConnection;
class NetObject;
struct GhostNote;

// What a scope query sees from: the connection's scope object fills it in.
struct CameraScopeQuery
{
   NetObject* camera = nullptr;
   F32 position[3] = {0.0f, 0.0f, 0.0f};
   F32 direction[3] = {0.0f, 1.0f, 0.0f};
   F32 fov = 0.785375f;
   F32 sinFov = 0.7071f;
   F32 cosFov = 0.7071f;
   F32 visibleDistance = 1.0f;
};

// One object ghosted on one connection.
struct GhostSlot
{
   enum Flags : U32
   {
      Scoped = 0x02,
      AlwaysScoped = 0x04,
      NeedsCreate = 0x08,
      CreateSent = 0x10,
      NeedsKill = 0x20,
      KillSent = 0x40,
      AlwaysPending = 0x80,
      ForcedScope = 0x100,
   };

   NetObject* object;
   U32 mask;
   U32 skipCount;
   U32 flags;
   F32 priority;
   GhostNote* notes;        // newest first
   GhostSlot* nextObjectSlot;
   GhostSlot* prevObjectSlot;
   NetConnection* connection;
   GhostSlot* nextHash;
   U32 index;
   U32 position;
};

// One slot written into one packet.
struct GhostNote
{
   U32 mask;
   U32 kind;   // GhostSlot::CreateSent, GhostSlot::KillSent or 0
   GhostSlot* slot;
   GhostNote* nextInPacket;
   GhostNote* nextInSlot;
};

class NetObject : public SimObject
{
   typedef SimObject Parent;
   friend class NetConnection;

public:
   enum NetFlags : U32
   {
      GhostCopy = 0x02,
      AlwaysInScope = 0x40,
      LocalScopeOnly = 0x80,
      CanGhost = 0x100,
   };

   NetObject();
   ~NetObject() override;
   DECLARE_CONOBJECT(NetObject);

   bool onAdd() override;
   void onRemove() override;

   // ---- what derived classes give
   virtual F32 updatePriority(CameraScopeQuery* query, U32 mask, U32 skipCount);
   // Writes the state of the mask bits; returns the bits still to send.
   virtual U32 writeGhostUpdate(NetConnection* connection, U32 mask, BitStream* stream);
   // Reads what writeGhostUpdate wrote. May set the connection's error.
   // Updates for a ghost the game deleted on the receiving side are read
   // into a scratch object of the class (never registered, not a ghost:
   // isGhost() is false) and dropped: it reads the same bits and should show
   // nothing.
   virtual void readGhostUpdate(NetConnection* connection, BitStream* stream);
   // For a connection's scope object: objectInScope for all it should see.
   virtual void scopeQuery(NetConnection* connection, CameraScopeQuery* query);

   // ---- dirty state
   void markDirty(U32 bits);
   U32 getDirtyMask() const { return mDirtyMask; }
   // Hands the dirty masks of every marked object to its ghost slots.
   static void collapseDirtyList();
   static NetObject* getDirtyList() { return smDirtyHead; }

   void setScopeAlways();
   S32 ghostIndex() const { return mGhostIndex; }
   void setGhostIndex(S32 index) { mGhostIndex = index; }
   U32 getNetFlags() const { return mNetFlags; }
   void setNetFlags(U32 flags) { mNetFlags |= flags; }
   void clearNetFlags(U32 flags) { mNetFlags &= ~flags; }
   bool isGhost() const { return (mNetFlags & GhostCopy) != 0; }
   NetObject* getServerObject() const { return mServerObject.get(); }
   GhostSlot* firstGhostSlot() const { return mFirstSlot; }

protected:
   U32 mNetFlags = 0;

private:
   void leaveDirtyList();

   U32 mDirtyMask = 0;
   NetObject* mPrevDirty = nullptr;
   NetObject* mNextDirty = nullptr;
   SimObjectPtr<NetObject> mServerObject;
   S32 mGhostIndex = -1;
   // A ghost: the connection whose ghost table holds it.
   SimObjectPtr<NetConnection> mGhostOwner;
   GhostSlot* mFirstSlot = nullptr;

   static NetObject* smDirtyHead;
};
