// SimObject: registration, names and ids, fields by name, delete notices and
// weak references, and writing objects as script.
#include "console/simObject.h"
#include "console/simObjectWriteCheck.h"

#include "console/console.h"
#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/numberText.h"
#include "console/scriptNumbers.h"
#include "console/simDictionary.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "console/simTree.h"

#include "core/dataChunker.h"
#include "core/fileObject.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

IMPLEMENT_CONOBJECT(SimObject);

// Every object the writer writes is read back with one value of the
// interpreter's value stack a level, with room left for the script that
// runs the file.
static_assert(2 * SimTree::MaxWrittenDepth <= CodeBlock::ValueStackSize, "written objects must load back");

namespace
{
   // Notice nodes and dynamic field entries come from shared free lists,
   // refilled from block allocators; they are used on the main thread only.
   DataChunker* gNoticeChunker = nullptr;
   DeleteNotice* gFreeNotices = nullptr;
   DataChunker* gFieldChunker = nullptr;
   DynamicFieldEntry* gFreeFieldEntries = nullptr;

   DeleteNotice* allocNotice(U32 kind, void* target)
   {
      DeleteNotice* node = gFreeNotices;
      if (node)
         gFreeNotices = node->next;
      else
      {
         if (!gNoticeChunker)
            gNoticeChunker = V_NEW DataChunker(128000);
         node = static_cast<DeleteNotice*>(gNoticeChunker->allocate(sizeof(DeleteNotice)));
      }
      node->kind = kind;
      node->target = target;
      node->next = node->prev = node->partner = nullptr;
      return node;
   }

   DynamicFieldEntry* allocFieldEntry()
   {
      DynamicFieldEntry* entry = gFreeFieldEntries;
      if (entry)
         gFreeFieldEntries = entry->next;
      else
      {
         if (!gFieldChunker)
            gFieldChunker = V_NEW DataChunker(16376);
         entry = static_cast<DynamicFieldEntry*>(gFieldChunker->allocate(sizeof(DynamicFieldEntry)));
      }
      entry->name = nullptr;
      entry->mText = nullptr;
      entry->next = nullptr;
      entry->prev = nullptr;
      entry->number = 0.0;
      entry->numberState = DynamicFieldEntry::NoNumber;
      return entry;
   }

   void freeFieldEntry(DynamicFieldEntry* entry)
   {
      if (entry->mText)
         V_FREE(entry->mText);
      entry->mText = nullptr;
      entry->name = nullptr;
      entry->next = gFreeFieldEntries;
      gFreeFieldEntries = entry;
   }

   U32 fieldBucket(InternedString name)
   {
      return Con::hashInterned(name) % DynamicFieldTable::BucketCount;
   }

   // Escaped text of a value, of any length.
   std::string escaped(const char* text)
   {
      U32 size = Con::escapedLength(text) + 1;
      std::string out(size, '\0');
      Con::addEscapes(out.data(), size, text);
      out.resize(std::char_traits<char>::length(out.c_str()));
      return out;
   }

   void writeText(Stream& stream, const std::string& text)
   {
      stream.writeBytes(U32(text.size()), text.data());
   }

   // The name of a dynamic field with an index: name and index text joined.
   InternedString indexedName(InternedString name, const char* index)
   {
      std::string joined(name);
      joined += index;
      return gStringTable->intern(joined.c_str());
   }

   const char* const gReservedWords[] = {
      "break", "case",    "continue", "datablock", "default", "do",    "else",
      "for",   "function", "if",      "namespace", "new",     "or",    "package",
      "return", "switch", "while",    "true",      "false",   "NL",    "TAB",
      "SPC",
   };

   // Field names are written bare on the left of '='; "datablock" has a rule
   // of its own there.
   bool isWritableFieldName(const char* name)
   {
      if (name && strCompare(name, "datablock") == 0)
         return true;
      return SimObject::isScriptIdentifier(name);
   }

   // A field name of one object that could not be read back as script; null
   // when all are fine.
   const char* unwritableName(SimObject* object)
   {
      for (const FieldRecord& field : object->getFieldList())
         if (field.hasStorage() && !isWritableFieldName(field.name))
            return field.name;
      if (object->canSaveDynamicFields() && object->getFieldDictionary())
      {
         for (DynamicFieldCursor cursor(object->getFieldDictionary()); cursor.current(); cursor.advance())
         {
            DynamicFieldEntry* entry = cursor.current();
            if (!object->findField(entry->name) && *entry->text() && !isWritableFieldName(entry->name))
               return entry->name;
         }
      }
      return nullptr;
   }
}

std::string unwritableReason(SimObject* object, bool selectedOnly)
{
   // The walk the writer makes (SimSet::emitScript), without recursion: a
   // set's members are written inside its block one level deeper (at its
   // own level when the set itself is not written), and a set met again
   // inside itself is not entered.
   struct Open
   {
      SimSet* set;
      U32 next;
      U32 level;   // of the members
   };
   std::vector<Open> open;
   std::unordered_set<SimSet*> entered;
   auto visit = [&](SimObject* item, U32 level) -> std::string {
      const bool written = !selectedOnly || item->isSelected();
      if (written)
      {
         if (level >= SimTree::MaxWrittenDepth)
            return "objects nest more than " + std::to_string(U32(SimTree::MaxWrittenDepth)) + " levels deep";
         if (const char* bad = unwritableName(item))
            return std::string("field name '") + bad + "' cannot be written as script";
      }
      SimSet* set = dynamic_cast<SimSet*>(item);
      if (set && entered.insert(set).second)
         open.push_back(Open{set, 0, written ? level + 1 : level});
      return std::string();
   };
   if (!object)
      return std::string();
   std::string reason = visit(object, 0);
   while (reason.empty() && !open.empty())
   {
      Open& top = open.back();
      if (top.next >= top.set->size())
      {
         entered.erase(top.set);
         open.pop_back();
         continue;
      }
      SimObject* member = top.set->at(top.next++);
      reason = visit(member, top.level);
   }
   return reason;
}

// ---------------------------------------------------------------------------
// Construction

SimObject::SimObject()
   : mTypeMask(0), mObjectName(nullptr), mNameLink(unlinkedMarker()),
     mGroupNameLink(unlinkedMarker()), mIdLink(nullptr), mGroup(nullptr),
     mFlags(ModStaticFields | ModDynamicFields), mNoticeList(nullptr), mPointerRefs(nullptr), mId(0),
     mNamespace(nullptr), mFieldDictionary(nullptr), mCanSaveFieldDictionary(true),
     mInternalName(nullptr), mTransitionDepth(0), mDisposePending(false), mFreePending(false),
     mHandlerDepth(0)
{
}

SimObject::~SimObject()
{
   // A registered object is deleted through dispose(); one deleted directly
   // still must not leave dangling pointers in the tables, its group, its
   // notice partners or the event queue.
   if ((mFlags & Added) || mNoticeList || mPointerRefs)
      unlinkFromSim();
   else
      Sim::dropObjectEvents(this);   // events posted on an unregistered object
   if (mFieldDictionary)
   {
      delete mFieldDictionary;
      mFieldDictionary = nullptr;
   }
}

void SimObject::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("SimBase");
   declareField("canSaveDynamicFields", TypeBool, Offset(mCanSaveFieldDictionary, SimObject), 1,
                nullptr, nullptr);
   declareField("internalName", TypeString, Offset(mInternalName, SimObject), 1, nullptr, nullptr);
   endFieldGroup("SimBase");
}

// ---------------------------------------------------------------------------
// Registration

bool SimObject::addToSim()
{
   if (mFlags & Added)
      return true;
   SimIdTable* ids = Sim::idTable();
   SimNameTable* names = Sim::nameTable();
   if (!ids || !names)
   {
      Con::error("SimObject::addToSim - the object system is not running.");
      return false;
   }

   mFlags &= ~(Deleted | Removed);
   mDisposePending = false;
   if (mId == 0)
      mId = Sim::takeNextObjectId();
   ids->insert(this);
   if (mObjectName)
      names->insert(this);

   mTransitionDepth++;
   bool added = onAdd();
   mTransitionDepth--;
   // A script callback of onAdd that deleted the object fails the
   // registration: the caller deletes objects that fail to register.
   if (!added || mDisposePending)
   {
      removeFromSim();
      return false;
   }
   return true;
}

bool SimObject::addToSim(SimId id)
{
   changeId(id);
   return addToSim();
}

bool SimObject::addToSim(const char* name)
{
   rename(name ? name : "");
   return addToSim();
}

bool SimObject::addToSim(const char* name, SimId id)
{
   changeId(id);
   rename(name ? name : "");
   return addToSim();
}

void SimObject::removeFromSim()
{
   if (mFlags & Removed)
      return;
   mFlags |= Removed;
   mTransitionDepth++;
   onRemove();
   unlinkFromSim();
   mTransitionDepth--;
}

void SimObject::unlinkFromSim()
{
   cancelAllNotices();
   if (mGroup)
      mGroup->detachObject(this);
   processDeleteNotices();
   if (SimNameTable* names = Sim::nameTable())
      names->remove(this);
   if (SimIdTable* ids = Sim::idTable())
      ids->remove(this);
   Sim::dropObjectEvents(this);
}

void SimObject::dispose()
{
   mFlags |= Deleted;
   if (mTransitionDepth > 0)
   {
      // Registering or unregistering is under way further up the stack and
      // still uses the object: the step that started it (dispose, the
      // owning group's destructor, or the caller of a failed addToSim)
      // frees it.
      mDisposePending = true;
      return;
   }
   if (mFlags & Added)
      removeFromSim();
   else
      unlinkFromSim();   // never registered (or already out): no callbacks
   freeWhenUnguarded();
}

void SimObject::freeWhenUnguarded()
{
   mFlags |= Deleted;
   if (mHandlerDepth > 0)
      mFreePending = true;   // a handler still runs: its last guard frees it
   else
      deleteSelf();
}

void SimObject::changeId(SimId id)
{
   if (mFlags & Added)
   {
      SimIdTable* ids = Sim::idTable();
      if (ids)
         ids->remove(this);
      mId = id ? id : Sim::takeNextObjectId();
      if (ids)
         ids->insert(this);
   }
   else
      mId = id;
}

void SimObject::rename(const char* name)
{
   InternedString newName = (name && *name) ? gStringTable->intern(name) : nullptr;
   SimNameTable* names = Sim::nameTable();

   if (mGroup)
      mGroup->mNameTable.remove(this);
   if ((mFlags & Added) && names)
      names->remove(this);

   mObjectName = newName;

   if (mGroup)
      mGroup->mNameTable.insert(this);
   if ((mFlags & Added) && names)
      names->insert(this);
}

// ---------------------------------------------------------------------------
// Virtual operations

bool SimObject::onAdd()
{
   mFlags |= Added;
   AbstractClassRep* rep = classRep();
   if (rep)
      mNamespace = rep->getNameSpace();
   return true;
}

void SimObject::onRemove()
{
   mFlags &= ~Added;
}

bool SimObject::acceptArguments(S32 argc, const char**)
{
   return argc == 0;
}

void SimObject::dumpClassHierarchy()
{
   for (AbstractClassRep* rep = classRep(); rep; rep = rep->getParentClass())
      Con::warn("%s ->", rep->getClassName());
}

SimObject* SimObject::findPathMember(InternedString)
{
   return nullptr;
}

SimObject* SimObject::findByPath(const char* path)
{
   // One component at a time, without recursion: a path may be as long as
   // a text and a chain of sets as deep.
   if (!path)
      return nullptr;
   SimObject* found = this;
   while (found && path)
   {
      const char* slash = strFindChar(path, '/');
      S32 length = slash ? S32(slash - path) : S32(strLength(path));
      InternedString name = length > 0 ? gStringTable->findN(path, length) : nullptr;
      if (!name)
         return nullptr;
      found = found->findPathMember(name);
      path = slash ? slash + 1 : nullptr;
   }
   return found;
}

bool SimObject::wantsFieldWritten(InternedString, const char* value)
{
   return value && *value;
}

// ---------------------------------------------------------------------------
// Fields by name

const char* SimObject::getFieldText(InternedString fieldName, const char* index)
{
   if (!fieldName)
      return "";
   if (mFlags & ModStaticFields)
   {
      if (const FieldRecord* field = findField(fieldName))
      {
         S32 element = index ? strToInt(index) : -1;
         if (!field->hasStorage())
            return "";
         if (element == -1)
         {
            if (field->elementCount != 1)
               return "";
            element = 0;
         }
         else if (element < 0 || element >= field->elementCount)
            return "";
         void* storage = reinterpret_cast<U8*>(this) + field->offset;
         const char* text =
            Con::readTypedValue(field->type, storage, element, field->enumTable, field->flags);
         if (field->getCallback)
            text = field->getCallback(this, text);
         return text ? text : "";
      }
   }
   if ((mFlags & ModDynamicFields) && mFieldDictionary)
   {
      InternedString name = index ? indexedName(fieldName, index) : fieldName;
      DynamicFieldEntry* entry = mFieldDictionary->find(name);
      return entry ? entry->text() : "";
   }
   return "";
}

void SimObject::setFieldText(InternedString fieldName, const char* index, const char* value)
{
   if (!fieldName)
      return;
   if (!value)
      value = "";
   if (mFlags & ModStaticFields)
   {
      if (const FieldRecord* field = findField(fieldName))
      {
         if (!field->hasStorage())
            return;
         S32 element = index ? strToInt(index) : 0;
         if (field->elementCount >= 1 && element >= 0 && element < field->elementCount)
         {
            // A text whose numbers the field's type cannot hold (infinite,
            // NaN, past the type's range) is refused before anything acts.
            if (!ScriptNumbers::textFits(ScriptNumbers::typeKind(field->type), value))
            {
               ScriptNumbers::printRefusal(getClassName(), fieldName, false,
                                           ScriptNumbers::textFits(ScriptNumbers::Floats, value));
               return;
            }
            // The type readies the text (file names are expanded) into a
            // private buffer of any length (on the stack for short texts);
            // the set callback sees that private copy.
            U32 length = U32(strLength(value));
            U32 size = length + 1024;
            char stackBuffer[2048];
            std::string heapBuffer;
            char* buffer = stackBuffer;
            if (size > sizeof(stackBuffer))
            {
               heapBuffer.resize(size);
               buffer = heapBuffer.data();
            }
            else
               size = sizeof(stackBuffer);
            const char* readied = value;
            if (ConsoleBaseType* type = ConsoleBaseType::typeById(field->type))
               readied = type->prepareText(value, buffer, size);
            if (!readied)
               readied = "";
            if (readied != buffer)
            {
               U32 readiedLength = U32(strLength(readied));
               if (readiedLength + 1 > size)
               {
                  heapBuffer.assign(readied);
                  buffer = heapBuffer.data();
               }
               else
                  memMove(buffer, readied, readiedLength + 1);
            }
            bool store = true;
            if (field->setCallback)
            {
               // A set callback may run script that deletes this object.
               const SimId id = mId;
               const U32 removals = Sim::removalCount();
               store = field->setCallback(this, buffer);
               if (Sim::removalCount() != removals && id != 0 && Sim::objectById(id) != this)
                  return;
            }
            if (store)
            {
               void* storage = reinterpret_cast<U8*>(this) + field->offset;
               const char* argv[1] = {value};
               Con::writeTypedValue(field->type, storage, element, 1, argv, field->enumTable,
                                    field->flags);
            }
         }
         if (field->validator)
            field->validator->validateType(this, reinterpret_cast<U8*>(this) + field->offset);
         onFieldModified(fieldName);
         return;
      }
   }
   if (mFlags & ModDynamicFields)
   {
      if (!mFieldDictionary)
         mFieldDictionary = V_NEW DynamicFieldTable;
      InternedString name = index ? indexedName(fieldName, index) : fieldName;
      mFieldDictionary->setFieldValue(name, value);
   }
}

void SimObject::copyFieldsFrom(SimObject* parent)
{
   if (!parent || parent == this)
      return;
   if (parent->classRep() == classRep())
   {
      for (const FieldRecord& field : getFieldList())
      {
         if (!field.hasStorage())
            continue;
         void* from = reinterpret_cast<U8*>(parent) + field.offset;
         void* to = reinterpret_cast<U8*>(this) + field.offset;
         for (S32 i = 0; i < field.elementCount; i++)
         {
            const char* text = Con::readTypedValue(field.type, from, i, field.enumTable, field.flags);
            if (!text)
               continue;
            // The text may live in the shared result space: keep a copy.
            std::string copy(text);
            const char* argv[1] = {copy.c_str()};
            Con::writeTypedValue(field.type, to, i, 1, argv, field.enumTable, field.flags);
         }
      }
   }
   if (parent->mFieldDictionary)
   {
      if (!mFieldDictionary)
         mFieldDictionary = V_NEW DynamicFieldTable;
      mFieldDictionary->assignFrom(*parent->mFieldDictionary);
   }
}

bool SimObject::readLockedField()
{
   if (!mFieldDictionary)
      return false;
   DynamicFieldEntry* entry = mFieldDictionary->find(gStringTable->intern("locked"));
   return entry && strToBool(entry->text());
}

bool SimObject::readHiddenField()
{
   if (!mFieldDictionary)
      return false;
   DynamicFieldEntry* entry = mFieldDictionary->find(gStringTable->intern("hidden"));
   return entry && strToBool(entry->text());
}

void SimObject::writeLockedField(bool locked)
{
   setFieldText(gStringTable->intern("locked"), nullptr, locked ? "true" : "false");
}

void SimObject::writeHiddenField(bool hidden)
{
   setFieldText(gStringTable->intern("hidden"), nullptr, hidden ? "true" : "false");
}

U32 SimObject::getDynamicFieldCount() const
{
   return mFieldDictionary ? mFieldDictionary->count() : 0;
}

void SimObject::setInternalName(const char* name)
{
   mInternalName = gStringTable->intern(name ? name : "");
}

// ---------------------------------------------------------------------------
// Notices

// Each watch is a pair of nodes, one in each object's list (Watching in the
// watcher's, WatchedBy in the watched object's), linked both ways and to
// each other: a watch is found by walking the two lists side by side (the
// cost of the shorter, which is the member's for a set of many members),
// and is unlinked from both at once.

void SimObject::pushNotice(DeleteNotice* node)
{
   node->prev = nullptr;
   node->next = mNoticeList;
   if (mNoticeList)
      mNoticeList->prev = node;
   mNoticeList = node;
}

void SimObject::unlinkNotice(DeleteNotice* node)
{
   if (node->prev)
      node->prev->next = node->next;
   else
      mNoticeList = node->next;
   if (node->next)
      node->next->prev = node->prev;
   node->next = node->prev = nullptr;
}

void SimObject::notifyOnDelete(SimObject* other)
{
   if (!other)
      return;
   DeleteNotice* theirs = allocNotice(DeleteNotice::WatchedBy, this);
   DeleteNotice* mine = allocNotice(DeleteNotice::Watching, other);
   theirs->partner = mine;
   mine->partner = theirs;
   other->pushNotice(theirs);
   pushNotice(mine);
}

void SimObject::cancelDeleteNotice(SimObject* other)
{
   if (!other)
      return;
   // This object's Watching node of other, or other's WatchedBy node of
   // this one, whichever the walk meets first. A watch has a node in both
   // lists, so the walk ends with the shorter list: a set cancelling the
   // watch of a member whose notice already went reads one short list, not
   // its own list of every member.
   DeleteNotice* mine = mNoticeList;
   DeleteNotice* theirs = other->mNoticeList;
   DeleteNotice* found = nullptr;
   while (mine && theirs && !found)
   {
      if (mine->kind == DeleteNotice::Watching && mine->target == other)
         found = mine;
      else if (theirs->kind == DeleteNotice::WatchedBy && theirs->target == this)
         found = theirs->partner;
      mine = mine->next;
      theirs = theirs->next;
   }
   mine = found;
   if (!mine)
      return;
   DeleteNotice* partner = mine->partner;
   other->unlinkNotice(partner);
   unlinkNotice(mine);
   freeNotice(partner);
   freeNotice(mine);
}

void SimObject::cancelAllNotices()
{
   for (DeleteNotice* node = mNoticeList; node;)
   {
      DeleteNotice* next = node->next;
      if (node->kind == DeleteNotice::Watching)
      {
         DeleteNotice* partner = node->partner;
         static_cast<SimObject*>(node->target)->unlinkNotice(partner);
         unlinkNotice(node);
         freeNotice(partner);
         freeNotice(node);
      }
      node = next;
   }
}

void SimObject::freeNotice(DeleteNotice* notice)
{
   notice->kind = DeleteNotice::Free;
   notice->target = nullptr;
   notice->partner = nullptr;
   notice->prev = nullptr;
   notice->next = gFreeNotices;
   gFreeNotices = notice;
}

void SimObject::processDeleteNotices()
{
   while (mNoticeList)
   {
      DeleteNotice* node = mNoticeList;
      unlinkNotice(node);
      if (node->kind == DeleteNotice::WatchedBy)
      {
         SimObject* watcher = static_cast<SimObject*>(node->target);
         DeleteNotice* partner = node->partner;
         watcher->unlinkNotice(partner);
         watcher->onDeleteNotice(this);
         freeNotice(partner);
      }
      freeNotice(node);
   }
   clearPointerRefs();
}

void SimObject::addPointerRef(SimObjectRef* ref)
{
   ref->mObject = this;
   ref->mPrevRef = nullptr;
   ref->mNextRef = mPointerRefs;
   if (mPointerRefs)
      mPointerRefs->mPrevRef = ref;
   mPointerRefs = ref;
}

void SimObject::removePointerRef(SimObjectRef* ref)
{
   if (ref->mPrevRef)
      ref->mPrevRef->mNextRef = ref->mNextRef;
   else
      mPointerRefs = ref->mNextRef;
   if (ref->mNextRef)
      ref->mNextRef->mPrevRef = ref->mPrevRef;
   ref->mObject = nullptr;
   ref->mPrevRef = ref->mNextRef = nullptr;
}

void SimObject::clearPointerRefs()
{
   while (mPointerRefs)
      removePointerRef(mPointerRefs);
}

// ---------------------------------------------------------------------------
// Other

bool SimObject::isScriptIdentifier(const char* text)
{
   if (!text || !*text)
      return false;
   if (!(charIsAlpha(U8(text[0])) || text[0] == '_'))
      return false;
   for (const char* c = text + 1; *c; c++)
      if (!(charIsAlnum(U8(*c)) || *c == '_'))
         return false;
   for (const char* word : gReservedWords)
      if (strCompare(word, text) == 0)
         return false;
   return true;
}

bool SimObject::hasMethod(const char* name)
{
   if (!name || !*name || !mNamespace)
      return false;
   InternedString interned = gStringTable->find(name);
   return interned && mNamespace->lookupEntry(interned) != nullptr;
}

const char* SimObject::idText() const
{
   static char buffer[16];
   strFormat(buffer, sizeof(buffer), "%d", S32(mId));
   return buffer;
}

bool SimObject::isMemberOfClass(const char* className) const
{
   if (!className)
      return false;
   for (AbstractClassRep* rep = classRep(); rep; rep = rep->getParentClass())
      if (strCompareNoCase(rep->getClassName(), className) == 0)
         return true;
   return false;
}

bool SimObject::isChildOfGroup(SimGroup* group) const
{
   if (!group)
      return false;
   if (static_cast<const SimObject*>(group) == this)
      return true;
   for (SimGroup* walk = mGroup; walk; walk = walk->getGroup())
      if (walk == group)
         return true;
   return false;
}

U32 SimObject::scheduleMethod(S32 delay, S32 argc, const char** argv)
{
   if (argc < 1 || !argv)
      return 0;
   if (delay < 0)
      delay = 0;
   SimConsoleEvent* event = V_NEW SimConsoleEvent(argc, argv, true);
   return Sim::queueEvent(this, event, Sim::getCurrentTime() + U32(delay));
}

// ---------------------------------------------------------------------------
// Writing as script

void SimObject::writeIndent(Stream& stream, U32 level)
{
   // Three spaces a level, up to a width past which deeper blocks line up:
   // a deep tree's file grows with its objects, not with their depth.
   const std::string indent(3 * size_t(level < MaxIndentLevels ? level : U32(MaxIndentLevels)), ' ');
   if (!indent.empty())
      writeText(stream, indent);
}

void SimObject::writeBlockHeader(Stream& stream, U32 level)
{
   writeIndent(stream, level);
   std::string line("new ");
   line += getClassName();
   line += '(';
   if (mObjectName)
   {
      // A name that would not scan back as one identifier is written as a
      // string literal.
      if (isScriptIdentifier(mObjectName))
         line += mObjectName;
      else
      {
         line += '"';
         line += escaped(mObjectName);
         line += '"';
      }
   }
   line += ") {\r\n";
   writeText(stream, line);
}

void SimObject::emitScript(Stream& stream, U32 level, U32 flags)
{
   if ((flags & SelectedOnly) && !isSelected())
      return;
   writeBlockHeader(stream, level);
   emitFields(stream, level + 1);
   writeIndent(stream, level);
   stream.writeBytes(4, "};\r\n");
}

void SimObject::emitFields(Stream& stream, U32 level)
{
   const AbstractClassRep::FieldList& fields = getFieldList();
   for (const FieldRecord& field : fields)
   {
      if (!field.hasStorage())
         continue;
      for (S32 i = 0; i < field.elementCount; i++)
      {
         char indexText[16];
         strFormat(indexText, sizeof(indexText), "%d", i);
         std::string value(getFieldText(field.name, indexText));
         if (!wantsFieldWritten(field.name, value.c_str()))
            continue;
         if (!isWritableFieldName(field.name))
         {
            Con::warn("SimObject::emitFields - field '%s' skipped: not a script name", field.name);
            continue;
         }

         if (field.type == TypeFilename)
         {
            std::string docRoot(Con::readVariable("$DocRoot"));
            std::string modRoot(Con::readVariable("$ModRoot"));
            if (!docRoot.empty() &&
                strCompareNNoCase(value.c_str(), docRoot.c_str(), docRoot.size()) == 0)
               value = "." + value.substr(docRoot.size() - 1);
            else if (!modRoot.empty() &&
                     strCompareNNoCase(value.c_str(), modRoot.c_str(), modRoot.size()) == 0)
               value = "~" + value.substr(modRoot.size() - 1);
         }

         writeIndent(stream, level);
         std::string line;
         line += field.name;
         if (field.elementCount != 1)
         {
            line += '[';
            line += indexText;
            line += ']';
         }
         line += " = \"";
         line += escaped(value.c_str());
         line += "\";\r\n";
         writeText(stream, line);
      }
   }

   if (!mCanSaveFieldDictionary || !mFieldDictionary)
      return;
   for (DynamicFieldCursor cursor(mFieldDictionary); cursor.current(); cursor.advance())
   {
      DynamicFieldEntry* entry = cursor.current();
      if (findField(entry->name))
         continue;
      if (!wantsFieldWritten(entry->name, entry->text()))
         continue;
      if (!isWritableFieldName(entry->name))
      {
         Con::warn("SimObject::emitFields - field '%s' skipped: not a script name", entry->name);
         continue;
      }
      writeIndent(stream, level + 1);
      std::string line;
      line += entry->name;
      line += " = \"";
      line += escaped(entry->text());
      line += "\";\r\n";
      writeText(stream, line);
   }
}

bool SimObject::save(const char* fileName, bool selectedOnly)
{
   static const char* const BeginMarker = "//--- OBJECT WRITE BEGIN ---";
   static const char* const EndMarker = "//--- OBJECT WRITE END ---";

   const char* given = fileName;
   fileName = ResourceManager::gamePath(fileName);
   if (!fileName || !*fileName || !Platform::isSafeWritePath(fileName))
   {
      Con::error("SimObject::save - refusing to write '%s': not a safe relative path", given ? given : "");
      return false;
   }
   // (gamePath may answer from a buffer of its own that a later call reuses.)
   const std::string resolved = fileName;
   fileName = resolved.c_str();
   const std::string unwritable = unwritableReason(this, selectedOnly);
   if (!unwritable.empty())
   {
      Con::error("SimObject::save - %s; nothing saved", unwritable.c_str());
      return false;
   }

   // The old file, if any, through the resource manager (so a file of a mod
   // folder or archive is seen as scripts see it). A missing file reads as
   // empty; one that exists but cannot be read stops the save, so the lines
   // around the object block are not lost.
   FileObject oldFile;
   if (gResourceManager && !oldFile.readMemory(fileName) &&
       (Platform::isPlainFile(fileName) || gResourceManager->locate(fileName)))
   {
      Con::error("SimObject::save - could not read '%s'; nothing saved", fileName);
      return false;
   }

   // The new text goes to a temporary file beside the target, renamed over
   // it only when every write succeeded, so a failed save loses nothing; the
   // resource manager then knows the new file.
   FileStream out;
   if (!gResourceManager || !gResourceManager->openForSafeWriting(out, fileName))
   {
      Con::error("SimObject::save - could not open '%s' for writing", fileName);
      return false;
   }

   std::string path(fileName);
   size_t lastSlash = path.rfind('/');
   size_t firstSlash = path.find('/');
   Con::writeVariable("$DocRoot",
                      lastSlash == std::string::npos ? "" : path.substr(0, lastSlash + 1).c_str());
   Con::writeVariable("$ModRoot",
                      firstSlash == std::string::npos ? "" : path.substr(0, firstSlash + 1).c_str());

   // Lines before the begin marker are kept.
   bool sawBegin = false;
   while (!oldFile.isEOF())
   {
      const char* line = oldFile.readLine();
      if (strCompare(line, BeginMarker) == 0)
      {
         sawBegin = true;
         break;
      }
      out.writeTextLine(line);
   }
   out.writeTextLine(BeginMarker);
   emitScript(out, 0, selectedOnly ? U32(SelectedOnly) : 0u);
   out.writeTextLine(EndMarker);
   // The old block is skipped; lines after its end marker are kept.
   if (sawBegin)
   {
      while (!oldFile.isEOF())
         if (strCompare(oldFile.readLine(), EndMarker) == 0)
            break;
   }
   while (!oldFile.isEOF())
      out.writeTextLine(oldFile.readLine());
   oldFile.close();

   Con::writeVariable("$DocRoot", "");
   Con::writeVariable("$ModRoot", "");

   if (!gResourceManager->finishSafeWriting(out, fileName, true))
   {
      Con::error("SimObject::save - could not write '%s'", fileName);
      return false;
   }
   return true;
}

// ---------------------------------------------------------------------------
// DynamicFieldTable

// The change counts of all dynamic field tables come from one counter: the
// script engine remembers a field found in a table while the table's count
// is unchanged, and no two tables, nor one table before and after an entry
// came or went, share a count until the counter wraps (after which the
// engine remembers none).
bool gDynamicFieldCountWrapped = false;

namespace
{
   U32 gDynamicFieldChanges = 0;

   U32 nextFieldChange()
   {
      if (++gDynamicFieldChanges == 0)
      {
         gDynamicFieldCountWrapped = true;
         gDynamicFieldChanges = 1;
      }
      return gDynamicFieldChanges;
   }
}

struct DynamicFieldTable::Index
{
   std::unordered_map<InternedString, DynamicFieldEntry*> byName;
   DynamicFieldEntry* last[BucketCount] = {};
};

namespace
{
   // Entries a table holds before it keeps an index.
   const U32 IndexedFieldCount = 32;
}

DynamicFieldTable::DynamicFieldTable() : mChangeCount(nextFieldChange())
{
   for (DynamicFieldEntry*& bucket : mBuckets)
      bucket = nullptr;
}

void DynamicFieldTable::buildIndex()
{
   mIndex = V_NEW Index;
   for (U32 b = 0; b < BucketCount; b++)
      for (DynamicFieldEntry* e = mBuckets[b]; e; e = e->next)
      {
         mIndex->byName[e->name] = e;
         mIndex->last[b] = e;
      }
}

void DynamicFieldTable::unlink(DynamicFieldEntry* entry)
{
   const U32 b = fieldBucket(entry->name);
   if (entry->prev)
      entry->prev->next = entry->next;
   else
      mBuckets[b] = entry->next;
   if (entry->next)
      entry->next->prev = entry->prev;
   if (mIndex)
   {
      if (mIndex->last[b] == entry)
         mIndex->last[b] = entry->prev;
      mIndex->byName.erase(entry->name);
   }
   mCount--;
}

DynamicFieldTable::~DynamicFieldTable()
{
   delete mIndex;
   for (DynamicFieldEntry*& bucket : mBuckets)
   {
      while (bucket)
      {
         DynamicFieldEntry* next = bucket->next;
         freeFieldEntry(bucket);
         bucket = next;
      }
   }
}

namespace
{
   // What a look-up past the first few entries of a chain found (or that it
   // found nothing), by the table's change count and the name: a count
   // names one table in one state (see nextFieldChange), so a remembered
   // answer holds while that count does. Objects with many fields (an
   // indexed field of a thousand elements) are found without walking their
   // long chains.
   struct FieldFind
   {
      U32 count;
      InternedString name;
      DynamicFieldEntry* entry;
   };
   const U32 FieldFindBits = 11;
   FieldFind gFieldFinds[1u << FieldFindBits];
   const U32 ShortChain = 4;

   inline FieldFind& fieldFindSlot(U32 count, InternedString name)
   {
      const U32 key = U32(reinterpret_cast<std::uintptr_t>(name) >> 3) * 0x9E3779B1u ^ count * 0x85EBCA77u;
      return gFieldFinds[(key * 0x27D4EB2Fu) >> (32 - FieldFindBits)];
   }
}

DynamicFieldEntry* DynamicFieldTable::find(InternedString name) const
{
   DynamicFieldEntry* walk = mBuckets[fieldBucket(name)];
   for (U32 i = 0; walk && i < ShortChain; walk = walk->next, i++)
      if (walk->name == name)
         return walk;
   if (!walk)
      return nullptr;
   if (mIndex)
   {
      const auto found = mIndex->byName.find(name);
      return found == mIndex->byName.end() ? nullptr : found->second;
   }
   const bool remember = !gDynamicFieldCountWrapped;
   FieldFind* slot = remember ? &fieldFindSlot(mChangeCount, name) : nullptr;
   if (slot && slot->count == mChangeCount && slot->name == name)
      return slot->entry;
   for (; walk; walk = walk->next)
      if (walk->name == name)
         break;
   if (slot)
      *slot = {mChangeCount, name, walk};
   return walk;
}

void DynamicFieldTable::setFieldValue(InternedString name, const char* value)
{
   if (!name)
      return;
   const U32 b = fieldBucket(name);
   DynamicFieldEntry* existing = nullptr;
   DynamicFieldEntry* last = nullptr;
   if (mIndex)
   {
      const auto found = mIndex->byName.find(name);
      existing = found == mIndex->byName.end() ? nullptr : found->second;
      last = mIndex->last[b];
   }
   else
      for (DynamicFieldEntry* walk = mBuckets[b]; walk && !existing; walk = walk->next)
      {
         if (walk->name == name)
            existing = walk;
         last = walk;
      }

   if (!value || !*value)
   {
      if (existing)
      {
         unlink(existing);
         freeFieldEntry(existing);
         mChangeCount = nextFieldChange();
      }
      return;
   }
   if (existing)
   {
      existing->setText(value);
      return;
   }
   // A new entry goes to the end of its chain.
   DynamicFieldEntry* entry = allocFieldEntry();
   entry->name = name;
   entry->setText(value);
   entry->prev = last;
   if (last)
      last->next = entry;
   else
      mBuckets[b] = entry;
   mCount++;
   if (mIndex)
   {
      mIndex->byName[name] = entry;
      mIndex->last[b] = entry;
   }
   else if (mCount > IndexedFieldCount)
      buildIndex();
   mChangeCount = nextFieldChange();
}

void DynamicFieldTable::assignFrom(const DynamicFieldTable& other)
{
   if (&other == this)
      return;
   mChangeCount = nextFieldChange();
   for (DynamicFieldCursor cursor(&other); cursor.current(); cursor.advance())
      setFieldValue(cursor.current()->name, cursor.current()->text());
}

void DynamicFieldEntry::setText(const char* value)
{
   // The new text may be the old one's own (copied before freeing).
   char* copy = V_STRDUP(value);
   if (mText)
      V_FREE(mText);
   mText = copy;
   numberState = NoNumber;
}

const char* DynamicFieldEntry::writeText()
{
   char text[32];
   ScriptExec::formatFloatText(text, number);
   mText = V_STRDUP(text);
   return mText;
}

F64 DynamicFieldEntry::readNumber()
{
   number = ScriptExec::textToFloat(text());
   numberState = ReadNumber;
   return number;
}

U32 DynamicFieldEntry::readWord()
{
   return ScriptExec::textToWord(text());
}

void DynamicFieldEntry::freeText()
{
   V_FREE(mText);
   mText = nullptr;
}

DynamicFieldCursor::DynamicFieldCursor(const DynamicFieldTable* table)
   : mTable(table), mBucket(0), mCurrent(nullptr)
{
   if (!mTable)
      return;
   for (; mBucket < DynamicFieldTable::BucketCount; mBucket++)
   {
      mCurrent = mTable->bucket(mBucket);
      if (mCurrent)
         return;
   }
}

void DynamicFieldCursor::advance()
{
   if (!mCurrent)
      return;
   mCurrent = mCurrent->next;
   if (mCurrent)
      return;
   for (mBucket++; mBucket < DynamicFieldTable::BucketCount; mBucket++)
   {
      mCurrent = mTable->bucket(mBucket);
      if (mCurrent)
         return;
   }
}
