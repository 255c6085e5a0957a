// SimDataBlock: ids from their own counter, membership of "DataBlockGroup",
// modification keys, and the script function deleteDataBlocks.
#include "console/simDataBlock.h"

#include "console/console.h"
#include "platform/platformString.h"

#include <algorithm>

// Gives datablocks their ids and modification keys and keeps their group in key order. Two static
// counters are shared by every datablock: assignId draws ids from one, while onAdd and
// onFieldModified advance the other. The group remembers the modification counter from its last
// sort and sorts again only when it differs. deleteDataBlocks empties the group and then puts both
// counters back to their start.
IMPLEMENT_CO_DATABLOCK(SimDataBlock);
IMPLEMENT_CONOBJECT(SimDataBlockGroup);

SimId SimDataBlock::smNextObjectId = DataBlockObjectIdFirst;
U32 SimDataBlock::smNextModifiedKey = 0;

SimDataBlock::SimDataBlock() : mModifiedKey(0), mIdRangeExhausted(false)
{
   setFlags(ModStaticFields | ModDynamicFields);
}

void SimDataBlock::registerFields()
{
   Parent::registerFields();
}

// An id already in the datablock range is kept, so a repeated call uses up no further id.
// Otherwise the counter's value is taken: the first gets 3, the last 1026, and with the counter at
// 1027 the call fails.
bool SimDataBlock::assignId()
{
   SimId id = getId();
   if (id >= DataBlockObjectIdFirst && id <= DataBlockObjectIdLast)
      return true;
   if (smNextObjectId > DataBlockObjectIdLast)
   {
      // The range holds 1024 datablocks; past it the ids would run into
      // those of ordinary objects.
      Con::error("SimDataBlock::assignId - no datablock id left for %s (ids %u to %u are used)",
                 getName() ? getName() : getClassName(), U32(DataBlockObjectIdFirst),
                 U32(DataBlockObjectIdLast));
      // Remembered so that onAdd refuses the datablock later, even if the caller ignores the false
      // returned here.
      mIdRangeExhausted = true;
      return false;
   }
   changeId(smNextObjectId++);
   mIdRangeExhausted = false;
   return true;
}

bool SimDataBlock::onAdd()
{
   if (mIdRangeExhausted)
      return false;
   Parent::onAdd();
   // Incremented before use, so the first datablock added after a reset gets key 1, above the 0
   // that sort gives to other objects.
   mModifiedKey = ++smNextModifiedKey;
   SimId id = getId();
   // A datablock whose id lies outside the range still registers but is not put in the group.
   if (id >= DataBlockObjectIdFirst && id <= DataBlockObjectIdLast)
   {
      if (SimDataBlockGroup* group = Sim::dataBlockGroup())
         group->addObject(this);
   }
   return true;
}

// Advancing the shared counter is also what tells the group that its order may be out of date.
void SimDataBlock::onFieldModified(InternedString)
{
   mModifiedKey = smNextModifiedKey++;
}

// The base has nothing to load and succeeds, leaving an empty message when there is a buffer to
// write to.
bool SimDataBlock::preload(bool, char* errorBuffer, U32 errorBufferSize)
{
   if (errorBuffer && errorBufferSize)
      errorBuffer[0] = 0;
   return true;
}

// assignId does not check whether an id is in use, so this belongs after the old datablocks are
// gone.
void SimDataBlock::resetCounters()
{
   smNextModifiedKey = 0;
   smNextObjectId = DataBlockObjectIdFirst;
}

// ---------------------------------------------------------------------------
// SimDataBlockGroup

SimDataBlockGroup::SimDataBlockGroup() : mLastModifiedKey(0)
{
}

void SimDataBlockGroup::sort()
{
   // If the last sort saw counter 7 and it is still 7, nothing was added or modified since; at 8
   // the members are sorted again.
   if (mLastModifiedKey == SimDataBlock::modificationCounter())
      return;
   lock();
   sortMembers([](const SimObject* a, const SimObject* b) {
      // Scripts may put other objects here: they sort first.
      const SimDataBlock* da = dynamic_cast<const SimDataBlock*>(a);
      const SimDataBlock* db = dynamic_cast<const SimDataBlock*>(b);
      U32 ka = da ? da->getModifiedKey() : 0;
      U32 kb = db ? db->getModifiedKey() : 0;
      return ka < kb;
   });
   mLastModifiedKey = SimDataBlock::modificationCounter();
   unlock();
}

// ---------------------------------------------------------------------------

ConsoleFunction(deleteDataBlocks, void, 1, 1,
                "Delete all the datablocks we've downloaded. This is usually done in preparation "
                "of downloading a new set of datablocks,  such as occurs on a mission change, but "
                "it's also good post-mission cleanup.")
{
   if (SimDataBlockGroup* group = Sim::dataBlockGroup())
   {
      while (!group->empty())
      {
         // The size is compared after each disposal because a member that stays in the group would
         // otherwise keep this loop running forever.
         U32 before = group->size();
         group->last()->dispose();
         if (group->size() == before)
            break;   // a member the group does not own; nothing more to do safely
      }
   }
   SimDataBlock::resetCounters();
}
