// SimSet, SimGroup, NestedSetIterator and their script methods.
#include "console/simSet.h"

#include "console/console.h"
#include "console/simTree.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

#include <algorithm>

IMPLEMENT_CONOBJECT(SimSet);
IMPLEMENT_CONOBJECT(SimGroup);

// ---------------------------------------------------------------------------
// SimSet

SimSet::SimSet() : mMutex(Mutex::create()), mEmitting(false), mHoles(0), mLead(0), mPlaces(nullptr)
{
}

// Only the set's own place index and mutex are released, as a plain set does not own its members.
// mPlaces is still null if the set never reached 32 members.
SimSet::~SimSet()
{
   delete mPlaces;
   Mutex::destroy(mMutex);
}

void SimSet::registerFields()
{
   Parent::registerFields();
}

// The mutex has to be re-entrant: the script methods clear and remove take it here and then call
// detachObject, which locks it again on the same thread.
void SimSet::lock()
{
   Mutex::lock(mMutex, true);
}

void SimSet::unlock()
{
   Mutex::unlock(mMutex);
}

// The index counts members, not slots. Empty places at the front are stepped over by adding mLead;
// when mHoles differs from mLead, some lie between members and the list is closed first. With
// slots [-, -, A, B] both counts are 2, so at(1) reads slot 3, which is B. An index past the end
// gives null.
SimObject* SimSet::at(U32 index) const
{
   if (mHoles != mLead)
      const_cast<SimSet*>(this)->compactMembers();
   index += mLead;
   return index < mObjectList.size() ? mObjectList[index] : nullptr;
}

SimSet::iterator SimSet::begin() const
{
   return iterator(mObjectList.address() + mLead, mObjectList.address() + mObjectList.size());
}

SimSet::iterator SimSet::end() const
{
   SimObject* const* stop = mObjectList.address() + mObjectList.size();
   return iterator(stop, stop);
}

bool SimSet::isMember(const SimObject* object) const
{
   if (!object)
      return false;
   // Being a key in mPlaces is enough, even when the slot recorded there is out of date. Any
   // change to the list must therefore keep the keys equal to the members, while the slots may lag
   // behind.
   if (mPlaces)
      return mPlaces->count(object) != 0;
   for (SimObject* member : mObjectList)
      if (member == object)
         return true;
   return false;
}

void SimSet::appendMember(SimObject* object)
{
   mObjectList.push_back(object);
   // The 32nd member brings the place index into being, and renumberPlaces then enters all members
   // including the new one. The index stays in use if the set shrinks again.
   if (mPlaces)
      (*mPlaces)[object] = mObjectList.size() - 1;
   else if (mObjectList.size() >= 32)
   {
      mPlaces = V_NEW std::unordered_map<const SimObject*, U32>();
      renumberPlaces();
   }
}

// Takes a slot as memberIndex returns it, not a member number as at() takes. With a place index
// the slot is only emptied, so the other members keep their recorded slots and a removal does not
// shift the list.
void SimSet::eraseMember(U32 slot)
{
   if (slot >= mObjectList.size() || !mObjectList[slot])
      return;
   if (!mPlaces)
   {
      // A small set: no empty places, the list is short.
      mObjectList.erase(slot);
      return;
   }
   mPlaces->erase(mObjectList[slot]);
   mObjectList[slot] = nullptr;
   mHoles++;
   // Empty places at the back are dropped, those at the front are read
   // past; the list never ends in one.
   while (!mObjectList.empty() && !mObjectList.last())
   {
      mObjectList.decrement(1);
      mHoles--;
   }
   // Dropping places at the back can reach the leading ones only when no member is left. The list
   // and mHoles are then both zero, and mLead has to follow.
   if (mLead > mHoles)
      mLead = mHoles;
   while (mLead < mObjectList.size() && !mObjectList[mLead])
      mLead++;
   // Closing the places once they outnumber the members costs each member
   // that left a constant share.
   if (mHoles > 16 && mHoles > mObjectList.size() / 2)
      compactMembers();
}

// Moves the members down over the empty places in their old order and records their new slots.
// Code that reads mObjectList directly and uses each entry without a null test, such as
// sortMembers and emitScript, depends on this having run. eraseMember calls it, for example, when
// 21 of 40 slots are empty.
void SimSet::compactMembers()
{
   if (mHoles == 0)
      return;
   const U32 count = mObjectList.size();
   U32 kept = 0;
   for (U32 i = 0; i < count; i++)
      if (SimObject* member = mObjectList[i])
      {
         mObjectList[kept] = member;
         if (mPlaces)
            (*mPlaces)[member] = kept;
         kept++;
      }
   // The storage stays: a walk begun before reads the tail as empty places.
   for (U32 i = kept; i < count; i++)
      mObjectList[i] = nullptr;
   mObjectList.decrement(count - kept);
   mHoles = 0;
   mLead = 0;
}

// Called when the recorded slot no longer holds the object, which must still be a member. It looks
// outward from that slot, because reorderChild shifts the members it passes by just one. With a
// record of 10 and the object now in 9, it tries 10, then 11 and 9, and ends after two steps.
S32 SimSet::searchMovedMember(const SimObject* object, U32 from) const
{
   const U32 count = mObjectList.size();
   // The list may have become shorter since the slot was recorded, so the start is pulled back to
   // the last slot.
   if (from >= count)
      from = count ? count - 1 : 0;
   S32 index = -1;
   U32 steps = 0;
   for (U32 d = 0; index < 0 && (from + d < count || d <= from); d++)
   {
      steps++;
      if (from + d < count && mObjectList[from + d] == object)
         index = S32(from + d);
      else if (d <= from && mObjectList[from - d] == object)
         index = S32(from - d);
   }
   // The found slot is recorded, so the next lookup is direct. Steps add up across searches, and
   // once they exceed the slot count all places are renumbered, which costs about as much as was
   // already spent. Renumbering moves no member, so index stays valid.
   if (index < 0)
      return -1;
   (*mPlaces)[object] = U32(index);
   mPlaceSearchWork += steps;
   if (mPlaceSearchWork > count)
      const_cast<SimSet*>(this)->renumberPlaces();
   return index;
}

// Rebuilds the index from the list, which also discards any key that is no longer a member, and
// starts the count of search steps afresh.
void SimSet::renumberPlaces()
{
   mPlaceSearchWork = 0;
   if (!mPlaces)
      return;
   mPlaces->clear();
   for (U32 i = 0; i < mObjectList.size(); i++)
      if (mObjectList[i])
         (*mPlaces)[mObjectList[i]] = i;
}

// Resets only the list and its bookkeeping. Delete notices and the members' mGroup are the
// caller's business; the SimGroup destructor clears mGroup itself afterwards.
void SimSet::clearMembers()
{
   mObjectList.clear();
   mHoles = 0;
   mLead = 0;
   if (mPlaces)
      mPlaces->clear();
}

// Returns a slot, which can be larger than the member's number when empty places precede it, or -1
// for a non-member. A recorded slot is used only after checking that it still holds the object.
S32 SimSet::memberIndex(const SimObject* object) const
{
   if (!object)
      return -1;
   if (mPlaces)
   {
      auto found = mPlaces->find(object);
      if (found == mPlaces->end())
         return -1;
      const U32 at = found->second;
      if (at < mObjectList.size() && mObjectList[at] == object)
         return S32(at);
      return searchMovedMember(object, at);
   }
   for (U32 i = mObjectList.size(); i-- > 0;)
      if (mObjectList[i] == object)
         return S32(i);
   return -1;
}

SimObject* SimSet::findMemberByName(InternedString name) const
{
   // Unnamed members have a null name, so without this test a null name would match the first of
   // them. Names are interned, which is why comparing pointers is enough.
   if (!name)
      return nullptr;
   for (SimObject* member : *this)
      if (member->getName() == name)
         return member;
   return nullptr;
}

void SimSet::sortMembers(bool (*less)(const SimObject* a, const SimObject* b))
{
   // The comparison reads both objects, so no empty place may remain. Sorting can move every
   // member, hence the full renumbering afterwards.
   compactMembers();
   std::stable_sort(mObjectList.begin(), mObjectList.end(), less);
   renumberPlaces();
}

void SimSet::sortById()
{
   sortMembers([](const SimObject* a, const SimObject* b) { return a->getId() < b->getId(); });
}

void SimSet::addObject(SimObject* object)
{
   if (!object)
      return;
   MutexLocker locker(mMutex);
   // A member is entered once, which also means one delete notice is requested for it. That notice
   // is what brings a deleted member to onDeleteNotice and out of the list.
   if (isMember(object))
      return;
   appendMember(object);
   notifyOnDelete(object);
}

void SimSet::detachObject(SimObject* object)
{
   if (!object)
      return;
   MutexLocker locker(mMutex);
   S32 index = memberIndex(object);
   if (index >= 0)
      eraseMember(U32(index));
   cancelDeleteNotice(object);
}

void SimSet::moveToEnd(SimObject* object)
{
   if (!object)
      return;
   MutexLocker locker(mMutex);
   S32 index = memberIndex(object);
   if (index >= 0)
   {
      // Already watched: only the position changes.
      eraseMember(U32(index));
      appendMember(object);
      return;
   }
   appendMember(object);
   notifyOnDelete(object);
}

void SimSet::removeLast()
{
   MutexLocker locker(mMutex);
   if (mObjectList.empty())
      return;
   // The last slot holds a member whenever the list is not empty, because eraseMember drops empty
   // places at the back. The pointer is taken first since erasing clears the slot.
   SimObject* object = mObjectList.last();
   eraseMember(mObjectList.size() - 1);
   cancelDeleteNotice(object);
}

bool SimSet::reorderChild(SimObject* object, SimObject* target)
{
   MutexLocker locker(mMutex);
   S32 index = memberIndex(object);
   if (index < 0)
      return false;
   if (target && memberIndex(target) < 0)
      return false;
   // A null target means the end of the set. Comparing the slot with the list size is enough to
   // see that the object is already last, as no empty place can follow it.
   if (!target)
   {
      if (U32(index) + 1 != mObjectList.size())
      {
         eraseMember(U32(index));
         appendMember(object);
      }
      return true;
   }
   if (target == object)
      return true;
   // Erasing and inserting shift whole slots, which would put mLead out of step if empty places
   // were left. Closing them can change both slots, so they are looked up again.
   compactMembers();
   const U32 from = U32(memberIndex(object));
   const U32 to = U32(memberIndex(target));
   mObjectList.erase(from);
   // Erasing the object moves a later target down by one. In [A, B, C, D], moving A before D has
   // from 0 and to 3, so A goes in at 2 and gives [B, C, A, D]. Moving D before B keeps to at 1
   // and gives [A, D, B, C].
   const U32 at = to > from ? to - 1 : to;
   mObjectList.insert(at, object);
   // The members between moved a slot: their places are mended as they
   // are looked for (memberIndex); the moved member's is known.
   if (mPlaces)
      (*mPlaces)[object] = at;
   return true;
}

void SimSet::onDeleteNotice(SimObject* object)
{
   detachObject(object);
}

SimObject* SimSet::findPathMember(InternedString name)
{
   MutexLocker locker(mMutex);
   return findMemberByName(name);
}

void SimSet::onRemove()
{
   {
      MutexLocker locker(mMutex);
      // Sorting also closes the empty places, so the loop below meets no null. The members stay in
      // the list; only their delete notices are cancelled, highest id first.
      sortById();
      for (U32 i = mObjectList.size(); i-- > 0;)
         cancelDeleteNotice(mObjectList[i]);
   }
   Parent::onRemove();
}

void SimSet::emitScript(Stream& stream, U32 level, U32 flags)
{
   MutexLocker locker(mMutex);
   // (Writers check unwritableReason first; this keeps the walk bounded
   // for any other caller.)
   if (level >= SimTree::MaxWrittenDepth)
   {
      Con::error("SimSet::emitScript - set %d lies more than %u levels deep; it is not written", S32(getId()),
                 U32(SimTree::MaxWrittenDepth));
      return;
   }
   // A set can be reached again through its own members. The flag is set only after both early
   // returns, so they have nothing to reset, and it must be cleared on the way out or later saves
   // would skip this set.
   if (mEmitting)
   {
      Con::warn("SimSet::emitScript - set %d holds itself; it is not written again inside itself",
                S32(getId()));
      return;
   }
   mEmitting = true;
   compactMembers();
   // With SelectedOnly, an unselected set writes no block of its own, but its members are still
   // visited. They are written at the set's own level, so a selected object inside it appears
   // where the set's block would have stood.
   if (!(flags & SelectedOnly) || isSelected())
   {
      writeBlockHeader(stream, level);
      emitFields(stream, level + 1);
      if (!mObjectList.empty())
      {
         stream.writeBytes(2, "\r\n");
         for (U32 i = 0; i < mObjectList.size(); i++)
            mObjectList[i]->emitScript(stream, level + 1, flags);
      }
      writeIndent(stream, level);
      stream.writeBytes(4, "};\r\n");
   }
   else
   {
      for (U32 i = 0; i < mObjectList.size(); i++)
         mObjectList[i]->emitScript(stream, level, flags);
   }
   mEmitting = false;
}

// ---------------------------------------------------------------------------
// SimGroup

SimGroup::SimGroup() : mNameTable(true)
{
}

SimGroup::~SimGroup()
{
   // Members are deleted highest id first. The list is taken over first, so
   // nothing a member's destructor does can disturb the walk.
   Vector<SimObject*> members;
   {
      MutexLocker locker(mMutex);
      sortById();
      for (SimObject* member : mObjectList)
         mNameTable.remove(member);
      members = mObjectList;
      clearMembers();
   }
   for (U32 i = members.size(); i-- > 0;)
   {
      SimObject* member = members[i];
      // With mGroup cleared, a detachObject call for this member returns at its group test instead
      // of working on a group that is being destroyed.
      member->mGroup = nullptr;
      member->freeWhenUnguarded();
   }
}

void SimGroup::registerFields()
{
   Parent::registerFields();
}

bool SimGroup::acceptArguments(S32, const char**)
{
   return true;
}

void SimGroup::addObject(SimObject* object)
{
   if (!object)
      return;
   if (object == this)
   {
      Con::error("SimGroup::addObject - (%d) can't add self!", S32(getId()));
      return;
   }
   // Adding a member again changes nothing: its position stays and onJoinGroup is not called a
   // second time.
   if (object->mGroup == this)
      return;
   // A group that holds this one (at any depth) cannot become its member:
   // the tree would turn into a loop that owns itself. Nor may the tree grow
   // deeper than its walks and its saved file hold.
   if (SimGroup* asGroup = dynamic_cast<SimGroup*>(object))
   {
      // The first callback gives a group's parent, the second visits the groups directly inside
      // one. Objects that are not groups cannot form a loop or add depth, so they skip the check.
      SimTree::Join join = SimTree::checkJoin(
         this, asGroup, [](SimGroup* group) { return group->getGroup(); },
         [](SimGroup* group, auto visit) {
            for (SimObject* member : *group)
               if (SimGroup* inner = dynamic_cast<SimGroup*>(member))
                  visit(inner);
         });
      if (join == SimTree::Join::Loop)
      {
         Con::error("SimGroup::addObject - (%d) can't add its own ancestor (%d)!", S32(getId()),
                    S32(object->getId()));
         return;
      }
      if (join == SimTree::Join::TooDeep)
      {
         Con::error("SimGroup::addObject - (%d) can't add (%d): groups may nest at most %u levels deep",
                    S32(getId()), S32(object->getId()), U32(SimTree::MaxDepth));
         return;
      }
   }
   MutexLocker locker(mMutex);
   if (object->mGroup == this)
      return;
   // An object belongs to one group at a time. The old group must let go before mGroup is set
   // below, because its detachObject tests mGroup against itself and sets it to null at the end.
   if (object->mGroup)
      object->mGroup->detachObject(object);
   mNameTable.insert(object);
   object->mGroup = this;
   appendMember(object);
   object->onJoinGroup();
}

void SimGroup::detachObject(SimObject* object)
{
   if (!object)
      return;
   MutexLocker locker(mMutex);
   if (object->mGroup != this)
      return;
   // The object is told while mGroup, the name table and the list still show it as a member.
   // mGroup is cleared last.
   object->onLeaveGroup();
   mNameTable.remove(object);
   S32 index = memberIndex(object);
   if (index >= 0)
      eraseMember(U32(index));
   object->mGroup = nullptr;
}

SimObject* SimGroup::findMember(InternedString name)
{
   MutexLocker locker(mMutex);
   return mNameTable.find(name);
}

SimObject* SimGroup::findPathMember(InternedString name)
{
   return findMember(name);
}

// Searches depth first: with searchChildren, everything inside a member group is tried before the
// next member. In a group holding G and then A, a match inside G wins over A, while a match on G
// itself wins over both.
SimObject* SimGroup::findByInternalName(InternedString name, bool searchChildren)
{
   MutexLocker locker(mMutex);
   for (SimObject* member : *this)
   {
      if (member->internalName() == name)
         return member;
      if (searchChildren)
      {
         if (SimGroup* group = dynamic_cast<SimGroup*>(member))
            if (SimObject* found = group->findByInternalName(name, true))
               return found;
      }
   }
   return nullptr;
}

void SimGroup::onRemove()
{
   // Unregister the members, highest id first. Weak references tell us when
   // a member's script callback already removed or deleted another member.
   Vector<SimObjectPtr<SimObject>*> members;
   {
      MutexLocker locker(mMutex);
      sortById();
      for (U32 i = 0; i < mObjectList.size(); i++)
         members.push_back(V_NEW SimObjectPtr<SimObject>(mObjectList[i]));
   }
   for (U32 i = members.size(); i-- > 0;)
   {
      SimObject* member = members[i]->get();
      // The weak reference is null for a deleted member. The other two tests pass over members
      // that a callback has moved to another group or already unregistered.
      if (member && member->mGroup == this && !(member->getFlags() & Removed))
      {
         MutexLocker locker(mMutex);
         member->onLeaveGroup();
         // While removeFromSim runs the member appears to have no group, so a detachObject call on
         // this group would leave the list alone. mGroup is then restored, and the member stays
         // listed for the destructor to free.
         member->mGroup = nullptr;
         member->removeFromSim();
         member->mGroup = this;
      }
   }
   for (SimObjectPtr<SimObject>* ref : members)
      delete ref;
   // SimSet::onRemove is passed over: it cancels delete notices, and this class's addObject
   // requests none.
   SimObject::onRemove();
}

// ---------------------------------------------------------------------------
// NestedSetIterator

NestedSetIterator::NestedSetIterator(SimSet* set) : mDepth(0)
{
   // An empty or null set leaves mDepth at 0, which is the finished state. The starting set is
   // marked as entered but is not itself returned by the walk.
   if (set && !set->empty())
   {
      mStack.push_back(Level{set, 0});
      mDepth = 1;
      mEntered.insert(set);
   }
}

NestedSetIterator::~NestedSetIterator() = default;

SimObject* NestedSetIterator::current() const
{
   if (mDepth == 0)
      return nullptr;
   const Level& top = mStack[mDepth - 1];
   return top.set->at(top.position);
}

// Moves on in preorder: a set is returned by current() first, and the next call goes into it. For
// a set holding A, G and C, with B inside G, the walk gives A, G, B, C.
void NestedSetIterator::advance()
{
   if (mDepth == 0)
      return;
   SimSet* inner = dynamic_cast<SimSet*>(current());
   // A set already entered (one that holds itself, or is held by several
   // sets of the walk) is not entered again: the walk would never end, or
   // take a time that doubles with each level of shared sets.
   if (inner && !inner->empty() && mEntered.insert(inner).second)
   {
      // Levels left behind by an earlier climb stay in mStack and are overwritten here; only the
      // first mDepth entries count.
      if (mStack.size() > mDepth)
         mStack[mDepth] = Level{inner, 0};
      else
         mStack.push_back(Level{inner, 0});
      mDepth++;
      return;
   }
   // The outer position was not moved on entering an inner set, so climbing out advances it past
   // that set. After B above, the inner level ends, the outer position goes from 1 to 2 and C is
   // next. Running out of levels ends the walk.
   while (mDepth > 0)
   {
      Level& top = mStack[mDepth - 1];
      top.position++;
      if (top.position < top.set->size())
         return;
      mDepth--;
   }
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(SimSet, listObjects, void, 2, 2, "set.listObjects();")
{
   object->lock();
   for (SimObject* member : *object)
   {
      const char* marker = dynamic_cast<SimSet*>(member) ? "(g)" : "";
      if (member->getName())
         Con::print("   %d,\"%s\": %s %s", S32(member->getId()), member->getName(),
                    member->getClassName(), marker);
      else
         Con::print("   %d: %s %s", S32(member->getId()), member->getClassName(), marker);
   }
   object->unlock();
}

ConsoleMethod(SimSet, add, void, 3, 0, "set.add(obj1,...)")
{
   for (S32 i = 2; i < argc; i++)
   {
      SimObject* member = Sim::lookupObject(argv[i]);
      if (member)
         object->addObject(member);
      else
         Con::print("Set::add: Object \"%s\" doesn't exist", argv[i]);
   }
}

ConsoleMethod(SimSet, remove, void, 3, 0, "set.remove(obj1,...)")
{
   for (S32 i = 2; i < argc; i++)
   {
      // The lock is held from the lookup to the removal, so the membership test still holds when
      // the object is detached. It is taken anew for each argument.
      object->lock();
      SimObject* member = Sim::lookupObject(argv[i]);
      if (member && object->isMember(member))
         object->detachObject(member);
      else
         Con::print("Set::remove: Object \"%s\" does not exist in set", argv[i]);
      object->unlock();
   }
}

ConsoleMethod(SimSet, clear, void, 2, 2, "set.clear()")
{
   object->lock();
   while (!object->empty())
   {
      U32 before = object->size();
      SimObject* first = object->first();
      object->detachObject(first);
      // Without this test the loop would not end when detachObject leaves the first member in
      // place, as SimGroup::detachObject does for an object whose mGroup is another group.
      if (object->size() == before)
         break;   // a member the set's own detach does not remove
   }
   object->unlock();
}

ConsoleMethod(SimSet, reorderChild, void, 4, 4,
              " (child1, child2) uses simset reorder to push child 1 before child 2 - both must "
              "already be child controls of this control")
{
   SimObject* first = Sim::lookupObject(argv[2]);
   SimObject* second = Sim::lookupObject(argv[3]);
   // Both names must resolve. A null second object is not passed on, because reorderChild would
   // take it as a request to move the first one to the end.
   if (first && second)
      object->reorderChild(first, second);
}

ConsoleMethod(SimSet, getCount, S32, 2, 2, "set.getCount()")
{
   return S32(object->size());
}

ConsoleMethod(SimSet, getObject, S32, 3, 3, "set.getObject(objIndex)")
{
   S32 index = strToInt(argv[2]);
   // The range is tested before at(), whose null result for a bad index would otherwise be used to
   // read an id.
   if (index < 0 || index >= S32(object->size()))
   {
      Con::print("Set::getObject index out of range.");
      return -1;
   }
   return S32(object->at(U32(index))->getId());
}

ConsoleMethod(SimSet, isMember, bool, 3, 3, "set.isMember(object)")
{
   SimObject* member = Sim::lookupObject(argv[2]);
   if (!member)
   {
      Con::print("SimSet::isMember: %s is not an object.", argv[2]);
      return false;
   }
   object->lock();
   bool found = object->isMember(member);
   object->unlock();
   return found;
}

ConsoleMethod(SimSet, bringToFront, void, 3, 3, "set.bringToFront(object)")
{
   SimObject* member = Sim::lookupObject(argv[2]);
   // Front means the first place in the list. An object that is not a member is turned down by
   // reorderChild and nothing moves.
   if (member && !object->empty())
      object->reorderChild(member, object->first());
}

ConsoleMethod(SimSet, pushToBack, void, 3, 3, "set.pushToBack(object)")
{
   SimObject* member = Sim::lookupObject(argv[2]);
   // The null target asks for the last place.
   if (member)
      object->reorderChild(member, nullptr);
}

ConsoleMethod(SimGroup, findObjectByInternalName, S32, 3, 4, "string InternalName")
{
   InternedString name = gStringTable->intern(argv[2]);
   bool searchChildren = argc > 3 ? strToBool(argv[3]) : false;
   SimObject* found = object->findByInternalName(name, searchChildren);
   // No match gives 0, unlike getObject, which answers a bad index with -1.
   return found ? S32(found->getId()) : 0;
}
