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

#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

class SimSet : public SimObject
{
   typedef SimObject Parent;

public:
   typedef Vector<SimObject*> ObjectList;

   // Walks the members in order, passing over the places members left (see
   // mObjectList). A walk that outlives a change of the set reads nothing
   // freed: places emptied or compacted away read as empty and are passed.
   class iterator
   {
   public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = SimObject*;
      using difference_type = std::ptrdiff_t;
      using pointer = SimObject* const*;
      using reference = SimObject* const&;

      iterator() = default;
      iterator(SimObject* const* at, SimObject* const* end) : mAt(at), mEnd(end) { skipEmpty(); }
      reference operator*() const { return *mAt; }
      iterator& operator++()
      {
         ++mAt;
         skipEmpty();
         return *this;
      }
      iterator operator++(int)
      {
         iterator old = *this;
         ++*this;
         return old;
      }
      bool operator==(const iterator& other) const { return mAt == other.mAt; }
      bool operator!=(const iterator& other) const { return mAt != other.mAt; }

   private:
      void skipEmpty()
      {
         while (mAt != mEnd && !*mAt)
            ++mAt;
      }
      SimObject* const* mAt = nullptr;
      SimObject* const* mEnd = nullptr;
   };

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
   U32 size() const { return mObjectList.size() - mHoles; }
   bool empty() const { return size() == 0; }
   // The member at that place in order, or null. Members leaving from the
   // front or the back leave nothing to compact; a read after members left
   // from the middle compacts the list first.
   SimObject* at(U32 index) const;
   SimObject* first() const { return at(0); }
   SimObject* last() const { return empty() ? nullptr : mObjectList.last(); }
   iterator begin() const;
   iterator end() const;
   bool isMember(const SimObject* object) const;
   // The first member of that interned name, or null (a scan of the list).
   SimObject* findMemberByName(InternedString name) const;
   void lock();
   void unlock();

protected:
   // Sorts the members by ascending id.
   void sortById();
   // Sorts the members (stable) by less.
   void sortMembers(bool (*less)(const SimObject* a, const SimObject* b));
   // The member list is changed only through these (and through the
   // reorderings above and in reorderChild), so the place table stays in
   // step with it.
   void appendMember(SimObject* object);
   // Lets the member at that slot of mObjectList go.
   void eraseMember(U32 slot);
   void clearMembers();
   // The slot of a member in mObjectList, or -1: read from the place table
   // in a large set, searched from the end in a small one.
   S32 memberIndex(const SimObject* object) const;
   // Closes the empty places members left, keeping the order.
   void compactMembers();

   // The members in order. In a large set a member that leaves empties its
   // place (null) rather than moving every member after it, so members go
   // in time independent of the set's size, in any order; the empty places
   // are closed when they outnumber the members or before the list is
   // reordered or read by place. Read it through begin()/end()/at(), or
   // compactMembers() first.
   ObjectList mObjectList;
   void* mMutex;

private:
   // Set while the set writes itself: sets may hold themselves or each
   // other, and such a member is not written a second time.
   bool mEmitting;
   // Empty places in mObjectList, and how many of them lead it (members
   // that left from the front: the list is read past them).
   U32 mHoles;
   U32 mLead;
   // The slot of every member of a large set, so that a membership test
   // (each add) and a member's leaving do not scan the list: a scene or
   // group of many objects fills and empties in linear time. Made when the
   // set first grows large.
   std::unordered_map<const SimObject*, U32>* mPlaces;
   // A reorder moves members without renumbering them (a row put in at the
   // front moves every slot): a member not at the slot its place names is
   // searched for outward from there and its place mended, and once such
   // searches have cost as much as the list is long every slot is
   // renumbered, so each reorder and each search costs a constant share.
   mutable U32 mPlaceSearchWork = 0;
   S32 searchMovedMember(const SimObject* object, U32 from) const;
   void renumberPlaces();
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
