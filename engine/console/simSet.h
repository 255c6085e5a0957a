// SimSet: an ordered list of references to objects; a member that is
// unregistered drops out of every set that holds it.
// SimGroup: a SimSet that owns its members. An object is in at most one
// group; members are found by name through the group's own name table and by
// '/' paths; deleting a group deletes its members in order of falling id.
//
// Every operation holds the set's re-entrant mutex, so a member's callback may
// call back into the set on the same thread.
#pragma once

#include "console/simDictionary.h"
#include "console/simObject.h"

#include <unordered_set>

class SimSet : public SimObject
{
   typedef SimObject Parent;

public:
   typedef Vector<SimObject*> ObjectList;
   typedef SimObject* const* iterator;

   SimSet();
   ~SimSet() override;

   static void registerFields();
   DECLARE_CONOBJECT(SimSet);

   void onRemove() override;
   void onDeleteNotice(SimObject* object) override;
   SimObject* findPathMember(InternedString name) override;
   void emitScript(Stream& stream, U32 level, U32 flags) override;

   // Moves object before target (target null: to the end). False when object
   // is no member, or when target is given and is no member.
   virtual bool reorderChild(SimObject* object, SimObject* target);
   // Appends object when it is not yet a member; the set watches it.
   virtual void addObject(SimObject* object);
   // Removes the first occurrence; stops watching it once.
   virtual void detachObject(SimObject* object);
   // Moves a member to the end, or appends another object.
   virtual void moveToEnd(SimObject* object);
   virtual void removeLast();

   // ---- the member list (hold lock() while walking it from other threads)
   U32 size() const { return mObjectList.size(); }
   bool empty() const { return mObjectList.empty(); }
   SimObject* at(U32 index) const { return index < mObjectList.size() ? mObjectList[index] : nullptr; }
   SimObject* first() const { return at(0); }
   SimObject* last() const { return empty() ? nullptr : mObjectList.last(); }
   iterator begin() const { return mObjectList.address(); }
   iterator end() const { return mObjectList.address() + mObjectList.size(); }
   bool isMember(const SimObject* object) const;
   // The first member of that interned name, or null (a scan of the list).
   SimObject* findMemberByName(InternedString name) const;
   void lock();
   void unlock();

protected:
   // Sorts the members by ascending id.
   void sortById();
   // The member list is changed only through these (and reordered in
   // place), so the membership table stays in step with it.
   void appendMember(SimObject* object);
   void eraseMember(U32 index);
   void clearMembers();
   // The place of a member, searched from the end (the newest members are
   // the first to leave, as scenes and groups empty), or -1.
   S32 memberIndex(const SimObject* object) const;

   ObjectList mObjectList;
   void* mMutex;

private:
   // Set while the set writes itself: sets may hold themselves or each
   // other, and such a member is not written a second time.
   bool mEmitting;
   // The members of a large set, so that a membership test (each add) does
   // not scan the list: a scene or group of many objects fills in linear
   // time. Made when the set first grows large.
   std::unordered_set<const SimObject*>* mMemberTable;
};

class SimGroup : public SimSet
{
   typedef SimSet Parent;

public:
   SimGroup();
   ~SimGroup() override;

   static void registerFields();
   DECLARE_CONOBJECT(SimGroup);

   bool acceptArguments(S32 argc, const char** argv) override;
   void onRemove() override;
   SimObject* findPathMember(InternedString name) override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;

   // The member with that interned name, through the child name table.
   SimObject* findMember(InternedString name);
   // The first member (depth first with searchChildren) whose internal name
   // is that interned string.
   SimObject* findByInternalName(InternedString name, bool searchChildren = false);

   const SimNameTable& childNameTable() const { return mNameTable; }

private:
   friend class SimObject;   // renames move members in the child name table

   SimNameTable mNameTable;
};

// Walks a set and, depth first, the members of every member that is itself a
// non-empty set. Each set is entered once per walk (sets may hold themselves
// or each other), and the walk keeps its own stack, so a chain of any depth
// is walked in time linear in what it holds.
class NestedSetIterator
{
public:
   explicit NestedSetIterator(SimSet* set);
   ~NestedSetIterator();

   SimObject* current() const;
   bool done() const { return mDepth == 0; }
   void advance();

   NestedSetIterator(const NestedSetIterator&) = delete;
   NestedSetIterator& operator=(const NestedSetIterator&) = delete;

private:
   struct Level
   {
      SimSet* set;
      U32 position;
   };

   Vector<Level> mStack;
   U32 mDepth;
   // The sets entered so far.
   std::unordered_set<const SimSet*> mEntered;
};
