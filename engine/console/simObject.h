// SimObject: the base class of every script-visible object.
//
// An object has an id and an optional name through which scripts find it, at
// most one owning SimGroup, a namespace through which scripts call its
// methods, persistent fields declared by its class and dynamic fields created
// by scripts, delete notification between objects, and weak references
// (SimObjectPtr) that are cleared when it is unregistered.
//
// Objects live in three stages: constructed, registered (addToSim: in the id
// and name tables, onAdd run) and unregistered (removeFromSim). A registered
// object is deleted only through dispose() (or by its owning group).
//
// Code that runs script from one of the object's own handlers holds a
// HandlerGuard on it: a script that deletes the object (or its group) then
// unregisters it at once, but its memory is freed only when the last guard
// ends, and the handler, seeing isRemoved(), touches it no further.
#pragma once

#include "console/consoleObject.h"
#include "console/simBase.h"

class Stream;
class SimGroup;
class DynamicFieldTable;
class SimObjectRef;
struct DeleteNotice;

class SimObject : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   enum SimObjectFlags : U32
   {
      Deleted = 0x01,            // deletion started; events due for it are skipped
      Removed = 0x02,            // unregistering started
      Added = 0x08,              // registered (onAdd ran, onRemove did not yet)
      Selected = 0x10,           // a selected-only write writes only selected objects
      Expanded = 0x20,           // the GUI tree view's state
      ModStaticFields = 0x40,    // field access by name considers persistent fields
      ModDynamicFields = 0x80,   // field access by name may use dynamic fields
   };

   enum WriteFlags : U32
   {
      SelectedOnly = 1,
   };

   SimObject();
   ~SimObject() override;

   static void registerFields();
   DECLARE_CONOBJECT(SimObject);

   // ---- registration
   bool addToSim();
   bool addToSim(SimId id);
   bool addToSim(const char* name);
   bool addToSim(const char* name, SimId id);
   void removeFromSim();
   // Marks the object deleted, unregisters it, then deletes it. Called while
   // the object is registering or unregistering (from one of its callbacks),
   // it only marks the object: addToSim then fails, and the step that is
   // unregistering it (dispose, or its group's destructor) deletes it.
   void dispose();
   void changeId(SimId id);

   // Held while one of the object's handlers runs script (input handlers,
   // callbacks, commands, native methods). While any guard is held, deleting
   // the object unregisters it as usual but leaves its memory to the last
   // guard, which frees it. After each script call the handler checks gone()
   // (or isRemoved()) and, once true, touches the object no further.
   class HandlerGuard
   {
   public:
      explicit HandlerGuard(SimObject* object) : mObject(object)
      {
         if (mObject)
            mObject->mHandlerDepth++;
      }
      ~HandlerGuard()
      {
         if (mObject && --mObject->mHandlerDepth == 0 && mObject->mFreePending)
            mObject->deleteSelf();
      }
      // True once the object has been deleted or unregistered.
      bool gone() const { return !mObject || mObject->isRemoved(); }

      HandlerGuard(const HandlerGuard&) = delete;
      HandlerGuard& operator=(const HandlerGuard&) = delete;

   private:
      SimObject* mObject;
   };
   // True while a handler of the object holds a guard.
   bool isHandlerRunning() const { return mHandlerDepth > 0; }
   // Sets the name; an empty text clears it. The text must not be null.
   void rename(const char* name);

   // ---- virtual operations
   // Writes the object between the object-write markers of a file, keeping
   // the rest of the file.
   virtual bool save(const char* fileName, bool selectedOnly = false);
   virtual void dumpClassHierarchy();
   // Takes the extra arguments of a script "new"; false refuses them.
   virtual bool acceptArguments(S32 argc, const char** argv);
   virtual bool onAdd();
   virtual void onRemove();
   virtual void onJoinGroup() {}
   virtual void onLeaveGroup() {}
   virtual void onFieldModified(InternedString fieldName) { (void)fieldName; }
   virtual void beforeInspectorApply() {}
   virtual void afterInspectorApply() {}
   // Called with an object this one watches when that object is unregistered.
   virtual void onDeleteNotice(SimObject* object) { (void)object; }
   // The member of this object (a set or group) that one component of a
   // path names; null here.
   virtual SimObject* findPathMember(InternedString name);
   virtual bool wantsFieldWritten(InternedString fieldName, const char* value);
   virtual void emitScript(Stream& stream, U32 level, U32 flags);
   virtual void emitFields(Stream& stream, U32 level);

   // ---- fields by name (the name interned with StringTable::intern)
   // Never null: "" when there is nothing.
   const char* getFieldText(InternedString fieldName, const char* index);
   void setFieldText(InternedString fieldName, const char* index, const char* value);
   void copyFieldsFrom(SimObject* parent);
   bool readLockedField();
   bool readHiddenField();
   void writeLockedField(bool locked);
   void writeHiddenField(bool hidden);
   U32 getDynamicFieldCount() const;
   DynamicFieldTable* getFieldDictionary() const { return mFieldDictionary; }

   InternedString internalName() const { return mInternalName; }
   void setInternalName(const char* name);
   bool canSaveDynamicFields() const { return mCanSaveFieldDictionary; }
   void setCanSaveDynamicFields(bool save) { mCanSaveFieldDictionary = save; }

   // ---- delete notices and weak references
   // This object watches other: it hears onDeleteNotice when other goes.
   void notifyOnDelete(SimObject* other);
   void cancelDeleteNotice(SimObject* other);
   void cancelAllNotices();
   // Links or unlinks a weak reference to this object (SimObjectRef does).
   void addPointerRef(SimObjectRef* ref);
   void removePointerRef(SimObjectRef* ref);

   // ---- other
   // The value of the name links while an object is in no name table.
   static SimObject* unlinkedMarker() { return reinterpret_cast<SimObject*>(~std::uintptr_t(0)); }
   // True when text can be written as a bare name into script (an identifier
   // that is no reserved word); other names are written as quoted strings.
   static bool isScriptIdentifier(const char* text);
   bool hasMethod(const char* name);
   // The id as signed decimal text in one shared buffer (main thread only).
   const char* idText() const;
   bool isMemberOfClass(const char* className) const;
   // True when this object is group or is found walking up from its group.
   bool isChildOfGroup(SimGroup* group) const;
   // Resolves a '/' path of member names below this object (through sets
   // and groups, one component at a time); null when a component names
   // nothing.
   SimObject* findByPath(const char* path);
   // Posts a call of method (argv[0]) on this object after delay milliseconds
   // (negative delays count as 0); argv[1] is the id slot. Returns the event's
   // sequence number.
   U32 scheduleMethod(S32 delay, S32 argc, const char** argv);

   SimId getId() const { return mId; }
   const char* getIdString() const { return idText(); }
   InternedString getName() const { return mObjectName; }
   SimGroup* getGroup() const { return mGroup; }
   Namespace* getNamespace() const { return mNamespace; }
   void setNamespace(Namespace* ns) { mNamespace = ns; }
   U32 getTypeMask() const { return mTypeMask; }

   U32 getFlags() const { return mFlags; }
   void setFlags(U32 flags) { mFlags |= flags; }
   void clearFlags(U32 flags) { mFlags &= ~flags; }
   bool isDeleted() const { return (mFlags & Deleted) != 0; }
   bool isRemoved() const { return (mFlags & (Deleted | Removed)) != 0; }
   bool isProperlyAdded() const { return (mFlags & Added) != 0; }
   bool isSelected() const { return (mFlags & Selected) != 0; }
   void setSelected(bool selected) { selected ? setFlags(Selected) : clearFlags(Selected); }
   bool isExpanded() const { return (mFlags & Expanded) != 0; }
   void setExpanded(bool expanded) { expanded ? setFlags(Expanded) : clearFlags(Expanded); }
   void setModStaticFields(bool on) { on ? setFlags(ModStaticFields) : clearFlags(ModStaticFields); }
   void setModDynamicFields(bool on)
   {
      on ? setFlags(ModDynamicFields) : clearFlags(ModDynamicFields);
   }

protected:
   // Levels of indentation written at most (deeper blocks line up there).
   enum { MaxIndentLevels = 32 };
   // Indentation and "new Class(name) {" of the object block.
   void writeBlockHeader(Stream& stream, U32 level);
   static void writeIndent(Stream& stream, U32 level);

   U32 mTypeMask;

private:
   friend class SimIdTable;
   friend class SimNameTable;
   friend class SimGroup;

   void processDeleteNotices();
   // The notice list: a node in front, a node out (see DeleteNotice).
   void pushNotice(DeleteNotice* node);
   void unlinkNotice(DeleteNotice* node);
   static void freeNotice(DeleteNotice* notice);
   void clearPointerRefs();
   // Out of every table, group, notice and event (no callbacks).
   void unlinkFromSim();
   // The last step of a deletion: frees the object now, or, while a handler
   // guard is held, leaves that to the last guard.
   void freeWhenUnguarded();

   InternedString mObjectName;
   SimObject* mNameLink;        // global name table chain
   SimObject* mGroupNameLink;   // owning group's child name table chain
   SimObject* mIdLink;          // id table chain
   SimGroup* mGroup;
   U32 mFlags;
   DeleteNotice* mNoticeList;
   SimObjectRef* mPointerRefs;  // every weak reference to this object
   SimId mId;
   Namespace* mNamespace;
   DynamicFieldTable* mFieldDictionary;
   bool mCanSaveFieldDictionary;
   InternedString mInternalName;
   // Nesting of addToSim's onAdd and of removeFromSim. A dispose() that
   // arrives meanwhile (a script callback deleting the object) only marks
   // the object; the outer step finishes the deletion.
   U8 mTransitionDepth;
   bool mDisposePending;
   // Handler guards held (see HandlerGuard), and whether the object was
   // deleted meanwhile and waits for the last one to be freed.
   bool mFreePending;
   U32 mHandlerDepth;
};

// One dynamic field. A value stored as a number keeps the number, and its
// text is written only when something reads the field as text.
struct DynamicFieldEntry
{
   enum NumberState : U8
   {
      NoNumber,      // only the text is known
      ReadNumber,    // number is what the text reads as
      PlainNumber,   // the text is (or, while mText is null, will be) the
                     // plain decimal of number (ScriptExec::hasPlainText)
   };

   InternedString name;
   DynamicFieldEntry* next;
   DynamicFieldEntry* prev;   // the entry before in the bucket's chain
   // The text; null while only a plain number is kept.
   char* mText;
   F64 number;
   NumberState numberState;

   // The value's text (written now when only the number was kept).
   const char* text() { return mText ? mText : writeText(); }
   // The value read as a number, as strtod reads the text.
   F64 floatValue() { return numberState != NoNumber ? number : readNumber(); }
   // The value read as an integer: the low 32 bits of strtol of the text.
   U32 wordValue() { return numberState == PlainNumber ? U32(S32(number)) : readWord(); }
   // A number whose text is a plain decimal (ScriptExec::hasPlainText)
   // replaces the value; the text is written when first read.
   void setPlainNumber(F64 value)
   {
      if (mText)
         freeText();
      number = value;
      numberState = PlainNumber;
   }
   // A text replaces the value (copied).
   void setText(const char* value);

private:
   const char* writeText();
   F64 readNumber();
   U32 readWord();
   void freeText();
};

// The dynamic fields of one object: 19 buckets by interned name.
class DynamicFieldTable
{
public:
   enum { BucketCount = 19 };

   DynamicFieldTable();
   ~DynamicFieldTable();

   DynamicFieldEntry* find(InternedString name) const;
   // An empty value removes the entry; anything else replaces or adds it.
   void setFieldValue(InternedString name, const char* value);
   // Assigns every entry of other, in its bucket order.
   void assignFrom(const DynamicFieldTable& other);
   U32 count() const { return mCount; }
   U32 changeCount() const { return mChangeCount; }
   DynamicFieldEntry* bucket(U32 index) const { return mBuckets[index]; }

   DynamicFieldTable(const DynamicFieldTable&) = delete;
   DynamicFieldTable& operator=(const DynamicFieldTable&) = delete;

private:
   // Past a few dozen entries (an object given a hundred thousand fields),
   // the entries by name and the last entry of each chain, so that adding,
   // finding and removing a field cost the same however many it holds.
   struct Index;
   void buildIndex();
   void unlink(DynamicFieldEntry* entry);

   DynamicFieldEntry* mBuckets[BucketCount];
   U32 mChangeCount;
   U32 mCount = 0;
   Index* mIndex = nullptr;
};

// Walks a dynamic field table, bucket 0 to 18, each chain in order.
class DynamicFieldCursor
{
public:
   explicit DynamicFieldCursor(const DynamicFieldTable* table);
   DynamicFieldEntry* current() const { return mCurrent; }
   void advance();

private:
   const DynamicFieldTable* mTable;
   U32 mBucket;
   DynamicFieldEntry* mCurrent;
};

// One node of an object's notice list. A watch is two nodes, one in each
// object's list, each the other's partner.
struct DeleteNotice
{
   enum Kind : U32
   {
      Watching = 0,      // this object watches the target object
      WatchedBy = 1,     // the target object watches this object
      Free = 3,
   };

   U32 kind;
   void* target;
   DeleteNotice* next;
   DeleteNotice* prev;
   DeleteNotice* partner;   // the other object's node of the same watch
};

// The untyped part of a weak reference: the object, and the links of the
// object's own list of the references to it, so that setting, copying and
// dropping a reference cost the same however many others point at the object.
// The object clears every reference when it is unregistered (or deleted
// without ever being registered). Never moved as bytes: not a Vector element.
class SimObjectRef
{
public:
   SimObject* getObject() const { return mObject; }
   bool isNull() const { return mObject == nullptr; }

protected:
   SimObjectRef() = default;
   ~SimObjectRef() { setObject(nullptr); }
   SimObjectRef(const SimObjectRef&) = delete;
   SimObjectRef& operator=(const SimObjectRef&) = delete;

   void setObject(SimObject* object)
   {
      if (object == mObject)
         return;
      if (mObject)
         mObject->removePointerRef(this);
      if (object)
         object->addPointerRef(this);
   }

private:
   friend class SimObject;

   SimObject* mObject = nullptr;
   SimObjectRef* mPrevRef = nullptr;
   SimObjectRef* mNextRef = nullptr;
};

// A weak reference: reads null once the object has been unregistered. Every
// member or field that points at an object a script can delete is one of
// these (or wraps one).
template <class T>
class SimObjectPtr : public SimObjectRef
{
public:
   SimObjectPtr() = default;
   SimObjectPtr(T* object) { set(object); }
   SimObjectPtr(const SimObjectPtr& other) : SimObjectRef() { set(other.get()); }

   SimObjectPtr& operator=(const SimObjectPtr& other)
   {
      set(other.get());
      return *this;
   }
   SimObjectPtr& operator=(T* object)
   {
      set(object);
      return *this;
   }

   T* get() const { return static_cast<T*>(getObject()); }
   T* operator->() const { return get(); }
   T& operator*() const { return *get(); }
   operator T*() const { return get(); }

private:
   void set(T* object) { setObject(object); }
};
