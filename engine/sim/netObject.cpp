/*
 * Tracks which replicated objects have changed and hands those changes to the connections that
 * ghost them. markDirty gathers change bits on the object and links it into one process-wide list;
 * collapseDirtyList later empties that list and adds each object's mask to its ghost slots. The
 * slots belong to an object through mFirstSlot and are given up on removal or destruction. Scoping
 * decides which connections hold a slot at all: scopeQuery offers ordinary objects, while
 * setScopeAlways pushes an object to every connection that is ghosting.
 */
#include "sim/netObject.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "sim/netConnection.h"

IMPLEMENT_CONOBJECT(NetObject);

NetObject* NetObject::smDirtyHead = nullptr;

NetObject::NetObject() = default;

NetObject::~NetObject()
{
   // smDirtyHead and the neighbours hold raw pointers to this object, so it must leave the list
   // before its memory goes.
   leaveDirtyList();
   // A ghosted object deleted without being unregistered.
   while (mFirstSlot)
      mFirstSlot->connection->detachGhost(mFirstSlot);
}

bool NetObject::onAdd()
{
   // The flag may be set before registration; this call then enters the object in the ghost-always
   // set.
   if (mNetFlags & AlwaysInScope)
      setScopeAlways();
   return Parent::onAdd();
}

void NetObject::onRemove()
{
   // Ends only because each detachGhost call is expected to unlink the slot it is given from
   // mFirstSlot.
   while (mFirstSlot)
      mFirstSlot->connection->detachGhost(mFirstSlot);
   // A ghost the game deletes (the connection clears its table entry before
   // it deletes one itself).
   if (isGhost())
      if (NetConnection* owner = mGhostOwner.get())
         owner->forgetGhost(this);
   Parent::onRemove();
}

F32 NetObject::updatePriority(CameraScopeQuery*, U32, U32 skipCount)
{
   // Priority grows with the updates skipped, so a waiting object gains on the others: 5 skips
   // give 0.5.
   return F32(skipCount) * 0.1f;
}

U32 NetObject::writeGhostUpdate(NetConnection*, U32, BitStream*)
{
   return 0;
}

void NetObject::readGhostUpdate(NetConnection*, BitStream*)
{
}

void NetObject::scopeQuery(NetConnection* connection, CameraScopeQuery*)
{
   SimGroup* root = Sim::rootGroup();
   if (!root)
      return;
   // Ghosts are never ghosted again (an in-process pair keeps both in the
   // same tree).
   for (NestedSetIterator it(root); !it.done(); it.advance())
      if (NetObject* object = dynamic_cast<NetObject*>(it.current()))
         if ((object->mNetFlags & (CanGhost | AlwaysInScope | GhostCopy)) == CanGhost)
            connection->objectInScope(object);
}

// ---------------------------------------------------------------------------
// Dirty state

void NetObject::markDirty(U32 bits)
{
   // A zero mask means "not in the list", so linking an object with no bits would let the next
   // call link it a second time.
   if (!bits)
      return;
   if (!mDirtyMask)
   {
      mPrevDirty = nullptr;
      mNextDirty = smDirtyHead;
      if (smDirtyHead)
         smDirtyHead->mPrevDirty = this;
      smDirtyHead = this;
   }
   // Bits add up until the next collapse: marking 0x1 and then 0x4 leaves 0x5 and one list entry.
   mDirtyMask |= bits;
}

void NetObject::leaveDirtyList()
{
   if (!mDirtyMask)
      return;
   if (mPrevDirty)
      mPrevDirty->mNextDirty = mNextDirty;
   else
      smDirtyHead = mNextDirty;
   if (mNextDirty)
      mNextDirty->mPrevDirty = mPrevDirty;
   mPrevDirty = mNextDirty = nullptr;
   mDirtyMask = 0;
}

void NetObject::collapseDirtyList()
{
   while (NetObject* object = smDirtyHead)
   {
      // Read first, because leaveDirtyList clears the mask.
      U32 mask = object->mDirtyMask;
      object->leaveDirtyList();
      if (object->isDeleted() || !mask)
         continue;
      for (GhostSlot* slot = object->mFirstSlot; slot; slot = slot->nextObjectSlot)
         slot->connection->addSlotMask(slot, mask);
   }
}

void NetObject::setScopeAlways()
{
   // Only a ghostable object that is not itself a ghost qualifies; for others the call does
   // nothing.
   if ((mNetFlags & (CanGhost | GhostCopy)) != CanGhost)
      return;
   mNetFlags |= AlwaysInScope;
   if (SimSet* set = Sim::ghostAlwaysSet())
      if (!set->isMember(this))
         set->addObject(this);
   // Connections already ghosting are told now.
   if (SimGroup* clients = Sim::clientGroup())
      for (SimObject* member : *clients)
         if (NetConnection* connection = dynamic_cast<NetConnection*>(member))
            if (connection->isGhostingActive())
               connection->objectInScope(this);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(NetObject, scopeToClient, void, 3, 3,
              "(NetConnection %client)Cause the NetObject to be forced as scoped on the specified NetConnection.")
{
   // An unknown name and an object of another class both give null here.
   NetConnection* connection = dynamic_cast<NetConnection*>(Sim::lookupObject(argv[2]));
   if (!connection)
   {
      Con::error("NetObject::scopeToClient: Couldn't find connection %s", argv[2]);
      return;
   }
   connection->forceScope(object);
}

ConsoleMethod(NetObject, clearScopeToClient, void, 3, 3, "clearScopeToClient(%client)Undo the effects of a scopeToClient() call.")
{
   NetConnection* connection = dynamic_cast<NetConnection*>(Sim::lookupObject(argv[2]));
   if (!connection)
   {
      Con::error("NetObject::clearScopeToClient: Couldn't find connection %s", argv[2]);
      return;
   }
   connection->clearForcedScope(object);
}

ConsoleMethod(NetObject, setScopeAlways, void, 2, 2, "Always scope this object on all connections.")
{
   (void)argv;
   object->setScopeAlways();
}

ConsoleMethod(NetObject, getGhostID, S32, 2, 2, "")
{
   (void)argv;
   return object->ghostIndex();
}
