// Variables, call frames, namespaces and packages.
#include "console/consoleInternal.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/numberText.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

// The evaluation state that the Con functions below work on: globalVars holds the variables with a
// $ prefix, stack the frames with the locals.
EvalContext gEvalState;

namespace
{
   // The text of every variable that holds no string buffer.
   char gEmptyText[1] = {0};

   // The global namespace has a null name; as an empty text it can go to a %s.
   const char* nameText(InternedString name)
   {
      return name ? name : "";
   }

   bool lessNoCase(const char* a, const char* b)
   {
      return strCompareNoCase(a, b) < 0;
   }
}

// ---------------------------------------------------------------------------
// VariableEntry

VariableEntry::VariableEntry(InternedString entryName) : name(entryName), sval(gEmptyText)
{
}

VariableEntry::~VariableEntry()
{
   freeBuffer();
}

VariableEntry* VariableEntry::smFreeEntries = nullptr;
U32 VariableEntry::smFreeEntryCount = 0;

VariableEntry* VariableEntry::createNew(InternedString entryName)
{
   return V_NEW VariableEntry(entryName);
}

void VariableEntry::destroySlow(VariableEntry* entry)
{
   if (smFreeEntryCount >= MaxFreeEntries)
   {
      delete entry;
      return;
   }
   // The pool keeps bare entries: the text buffer goes back to the heap first, so a pooled entry
   // costs its own size alone. Past MaxFreeEntries an entry is deleted outright.
   entry->freeBuffer();
   entry->keep();
}

void VariableEntry::releasePool()
{
   while (smFreeEntries)
   {
      VariableEntry* next = smFreeEntries->nextEntry;
      delete smFreeEntries;
      smFreeEntries = next;
   }
   smFreeEntryCount = 0;
}

void VariableEntry::freeBuffer()
{
   // sval is never null: without a buffer it points at the shared gEmptyText, which is not heap
   // memory and must not be freed. After this call it points there again, so a second call changes
   // nothing.
   if (sval != gEmptyText)
      V_FREE(sval);
   sval = gEmptyText;
   bufferLen = 0;
   length = 0;
}

void VariableEntry::resolvePending()
{
   // The number views are worked out on first use. A string owes both of them, a float just the
   // integer one, so FloatPending tells the two cases apart.
   if (!(pending & FloatPending))
   {
      // A float kind: the integer view from the float.
      ival = truncateToWord(fval);
      pending = 0;
      return;
   }
   pending = 0;
   // Texts longer than 255 characters never reach here (setStringValue
   // zeroes their numbers at once).
   S64 whole;
   F64 value;
   if (ScriptExec::readPlainDecimal(sval, &value, &whole))
   {
      // Both views equal the C conversions' ("-0" reads as negative zero).
      fval = F32(value);
      // Held to the S32 range before the cast: 3000000000 becomes 2147483647 and -3000000000
      // becomes -2147483648. The lower bound is written as a difference because 2147483648 alone
      // does not fit an int.
      ival = U32(whole > 2147483647 ? 2147483647 : (whole < -2147483647 - 1 ? -2147483647 - 1 : whole));
      return;
   }
   fval = strToFloat(sval);
   ival = U32(ScriptExec::textToInt(sval));
}

U32 VariableEntry::getIntValueSlow()
{
   // A kind of zero or more is the type id that bind stored, and dataPtr then points at native
   // data. That data is read anew through its text at each call, since native code may change it
   // at any time without telling the entry.
   if (kind >= 0)
      return U32(ScriptExec::textToInt(Con::readTypedValue(kind, dataPtr, 0)));
   if (pending)
      resolvePending();
   return ival;
}

F32 VariableEntry::getFloatValueSlow()
{
   if (kind >= 0)
      return strToFloat(Con::readTypedValue(kind, dataPtr, 0));
   if (pending)
      resolvePending();
   return fval;
}

const char* VariableEntry::getStringValueSlow()
{
   switch (kind)
   {
      case KindString:
         return sval;
      case KindInt:
      {
         S32 v = S32(ival);
         return Con::readTypedValue(TypeS32, &v, 0);
      }
      case KindFloat:
      {
         F32 v = fval;
         return Con::readTypedValue(TypeF32, &v, 0);
      }
      default:
         return Con::readTypedValue(kind, dataPtr, 0);
   }
}

// One counter for the stamps of variable hashes. The functions below renew a table's stamp when
// entries leave it, so a remembered stamp that no longer matches means that a remembered entry
// pointer may be stale.
U64 VariableHash::smLastStamp = 0;

void VariableEntry::setIntValueSlow(U32 value)
{
   // A bound variable keeps its kind and its binding: the value goes as text through the type's
   // own conversion into the native data, and the entry's number fields are not used.
   if (kind >= 0)
   {
      char text[32];
      strFormat(text, sizeof(text), "%d", S32(value));
      const char* argv[1] = {text};
      Con::writeTypedValue(kind, dataPtr, 0, 1, argv);
      return;
   }
   ival = value;
   fval = F32(value);
   pending = 0;
   // Number kinds hold no text buffer, which is why the text is freed before the kind changes.
   // Both views are set by then, so nothing is pending.
   freeBuffer();
   kind = KindInt;
}

void VariableEntry::setFloatValueSlow(F32 value)
{
   if (kind >= 0)
   {
      char text[64];
      strFormat(text, sizeof(text), "%g", F64(value));
      const char* argv[1] = {text};
      Con::writeTypedValue(kind, dataPtr, 0, 1, argv);
      return;
   }
   fval = value;
   pending = IntPending;
   freeBuffer();
   kind = KindFloat;
}

void VariableEntry::setStringValue(const char* value)
{
   if (!value)
      value = "";
   if (kind >= 0)
   {
      const char* argv[1] = {value};
      Con::writeTypedValue(kind, dataPtr, 0, 1, argv);
      return;
   }
   U32 textLength = U32(std::strlen(value));
   if (textLength > 255)
   {
      ival = 0;
      fval = 0.0f;
      pending = 0;
   }
   else
      pending = IntPending | FloatPending;   // read from the copied text when first needed
   // The length plus the terminator, rounded up to a multiple of 16: 15 characters take 16 bytes,
   // 16 take 32. Small changes of a text can then reuse the buffer already there.
   U32 size = (textLength + 16) & ~15u;
   if (sval == gEmptyText)
   {
      sval = static_cast<char*>(V_ALLOC(size));
      bufferLen = size;
   }
   else if (bufferLen < size)
   {
      // value cannot lie in the old buffer here: a text held there is shorter
      // than the buffer, so it never needs a larger one.
      sval = static_cast<char*>(V_REALLOC(sval, size));
      bufferLen = size;
   }
   // value may lie inside this very buffer, as when a variable is set to the end of its own text;
   // the ranges then overlap, and a plain copy would be undefined. The + 1 carries the terminator.
   std::memmove(sval, value, textLength + 1);
   length = textLength;
   kind = KindString;
}

// ---------------------------------------------------------------------------
// VariableTable

VariableTable::VariableTable(EvalContext* owner) : context(owner)
{
}

// Works in the hash of another table. hash->owner stays that other table, so the destructor leaves
// the hash alone, and the owner must outlive this table.
VariableTable::VariableTable(EvalContext* owner, VariableHash* shared) : hash(shared), context(owner)
{
}

VariableTable::~VariableTable()
{
   if (ownsHash())
   {
      clear();
      V_FREE(hash->data);
      delete hash;
   }
   hash = nullptr;
}

void VariableTable::ensureHash()
{
   // The hash is made by the first call that needs it, so a table nothing was added to may have
   // none; that is why other functions test hash for null.
   if (hash)
      return;
   hash = V_NEW VariableHash;
   hash->owner = this;
   hash->setSize(InitialBuckets);
   hash->renewStamp();
   hash->count = 0;
   hash->data = static_cast<VariableEntry**>(V_ALLOC(sizeof(VariableEntry*) * hash->size));
   memFill(hash->data, 0, sizeof(VariableEntry*) * hash->size);
}

void VariableTable::grow()
{
   U32 oldSize = hash->size;
   VariableEntry** oldData = hash->data;
   // Four times the size less one stays odd: 31 buckets become 123. Entries are relinked and not
   // copied, so pointers to them stay good and the stamp is not renewed.
   hash->setSize(oldSize * 4 - 1);
   hash->usedMask = 0;
   hash->data = static_cast<VariableEntry**>(V_ALLOC(sizeof(VariableEntry*) * hash->size));
   memFill(hash->data, 0, sizeof(VariableEntry*) * hash->size);
   for (U32 i = 0; i < oldSize; i++)
   {
      VariableEntry* e = oldData[i];
      while (e)
      {
         VariableEntry* next = e->nextEntry;
         U32 bucket = hash->bucketOf(e->name);
         e->nextEntry = hash->data[bucket];
         hash->data[bucket] = e;
         // usedMask has a bit for each of the first 64 buckets; buckets beyond are not tracked. It
         // was cleared above because the entries now fall into other buckets.
         if (bucket < 64)
            hash->usedMask |= U64(1) << bucket;
         e = next;
      }
   }
   V_FREE(oldData);
}

// With 31 buckets the table takes 62 entries as it is, and the 63rd new name makes it grow to 123
// buckets. find is asked just at that limit, so that setting a variable that exists already never
// grows the table.
VariableEntry* VariableTable::add(InternedString name)
{
   ensureHash();
   // A new entry that would pass twice the bucket count grows the table
   // first.
   if (hash->size * 2 < hash->count + 1 && !find(name))
      grow();
   return addToBuckets(name);
}

void VariableTable::adopt(VariableEntry* entry)
{
   ensureHash();
   if (hash->size * 2 < hash->count + 1 && !find(entry->name))
      grow();
   addToBuckets(entry->name, entry);
}

void VariableTable::setText(InternedString name, const char* text)
{
   add(name)->setStringValue(text);
}

const char* VariableTable::getText(InternedString name, bool* found)
{
   VariableEntry* entry = find(name);
   if (found)
      *found = entry != nullptr;
   return entry ? entry->getStringValue() : "";
}

void VariableTable::bind(const char* name, S32 typeId, void* data)
{
   VariableEntry* entry = add(gStringTable->intern(Con::withDollarPrefix(name)));
   // The old text is dropped, not carried over into data. From here on the entry reads and writes
   // through data, which it does not own and which has to stay valid as long as the variable is
   // bound.
   entry->freeBuffer();
   entry->kind = typeId;
   entry->dataPtr = data;
}

void VariableTable::remove(VariableEntry* entry)
{
   if (!hash || !entry)
      return;
   // link points at the pointer that leads to the entry, the bucket head or the nextEntry of the
   // one before, so unlinking is the same for both.
   VariableEntry** link = &hash->data[hash->bucketOf(entry->name)];
   for (; *link; link = &(*link)->nextEntry)
   {
      if (*link == entry)
      {
         *link = entry->nextEntry;
         // The evaluation state may still point at this entry as its current variable; the pointer
         // has to go before the entry does.
         if (context && context->currentVariable == entry)
            context->currentVariable = nullptr;
         VariableEntry::destroy(entry);
         hash->renewStamp();
         hash->count--;
         return;
      }
   }
}

void VariableTable::removeMatching(const char* pattern)
{
   if (!hash || !pattern)
      return;
   for (U32 i = 0; i < hash->size; i++)
   {
      VariableEntry** link = &hash->data[i];
      // link moves on only past an entry that stays. After a removal *link already holds the next
      // entry, and moving on would skip it.
      while (*link)
      {
         VariableEntry* e = *link;
         if (FindMatch::wildcardMatch(pattern, e->name, false))
         {
            *link = e->nextEntry;
            if (context && context->currentVariable == e)
               context->currentVariable = nullptr;
            VariableEntry::destroy(e);
            hash->renewStamp();
            hash->count--;
         }
         else
            link = &e->nextEntry;
      }
   }
}

void VariableTable::clearLarge()
{
   for (U32 i = 0; i < hash->size; i++)
      clearBucket(hash->data[i]);
   hash->usedMask = 0;
   hash->count = 0;
   hash->renewStamp();
   // The bucket array shrinks back to its first size as well, so a table that once grew large does
   // not keep that memory or the cost of walking it.
   V_FREE(hash->data);
   hash->setSize(InitialBuckets);
   hash->data = static_cast<VariableEntry**>(V_ALLOC(sizeof(VariableEntry*) * hash->size));
   memFill(hash->data, 0, sizeof(VariableEntry*) * hash->size);
}

bool VariableTable::exportMatching(const char* pattern, const char* fileName, bool append)
{
   if (!pattern)
      return false;
   Vector<VariableEntry*> matches;
   forEach([&](VariableEntry* e) {
      if (FindMatch::wildcardMatch(pattern, e->name, false))
         matches.push_back(e);
   });
   // No match counts as success, and the file is then neither created nor changed.
   if (matches.empty())
      return true;
   std::sort(matches.begin(), matches.end(),
             [](VariableEntry* a, VariableEntry* b) { return lessNoCase(a->name, b->name); });

   FileStream* stream = nullptr;
   if (fileName)
   {
      // Scripts may only write inside the game's folders.
      if (!Platform::isSafeWritePath(fileName))
      {
         Con::error("export: refusing to write outside the game folders: %s", fileName);
         return false;
      }
      // The resource manager makes the folders and registers the new file,
      // so the engine finds it without another scan.
      stream = V_NEW FileStream;
      if (!gResourceManager ||
          !gResourceManager->openForWriting(*stream, fileName, append ? File::ReadWrite : File::Write))
      {
         Con::error("Unable to open file '%s for writing.", fileName);
         delete stream;
         return false;
      }
      if (append)
         stream->seek(stream->length());
   }

   const char* ending = stream ? "\r\n" : "";
   for (U32 i = 0; i < matches.size(); i++)
   {
      VariableEntry* e = matches[i];
      // A line is sized for its value: a long string written whole keeps the
      // exported script valid instead of cutting off its closing quote.
      char small[1024];
      char* line = small;
      U32 lineSize = sizeof(small);
      // Numbers are written bare, the other kinds as a quoted, escaped text. ival and fval can be
      // read directly here, as setIntValueSlow and setFloatValueSlow store the view of their own
      // kind at once and leave at most the other one pending.
      if (e->kind == VariableEntry::KindInt)
         strFormat(line, lineSize, "%s = %d;%s", e->name, S32(e->ival), ending);
      else if (e->kind == VariableEntry::KindFloat)
         strFormat(line, lineSize, "%s = %g;%s", e->name, F64(e->fval), ending);
      else
      {
         const char* value = e->getStringValue();
         U32 escapedSize = Con::escapedLength(value) + 1;
         char* escaped = static_cast<char*>(V_ALLOC(escapedSize));
         Con::addEscapes(escaped, escapedSize, value);
         // escapedSize already counts the terminator; the fixed characters around name and value
         // take 8 with the line ending, which the 16 more than covers.
         U32 needed = U32(std::strlen(e->name) + escapedSize + 16);
         if (needed > lineSize)
         {
            line = static_cast<char*>(V_ALLOC(needed));
            lineSize = needed;
         }
         strFormat(line, lineSize, "%s = \"%s\";%s", e->name, escaped, ending);
         V_FREE(escaped);
      }
      if (stream)
         stream->write(U32(std::strlen(line)), line);
      else
         Con::print("%s", line);
      if (line != small)
         V_FREE(line);
   }
   if (stream)
   {
      stream->closeFile();
      delete stream;
   }
   return true;
}

namespace
{
   // The completion rule shared by variables and functions: among the names
   // whose first baseLength characters equal the current text's, forward
   // takes the smallest name after it; backward takes the largest name
   // before it, or the largest of all on the first press (the text is still
   // only the base).
   bool betterCandidate(const char* previous, const char* best, const char* candidate, U32 baseLength,
                        bool forward)
   {
      if (strCompareNNoCase(candidate, previous, baseLength) != 0)
         return false;
      // With $ab, $ac and $ad in the table and $a typed, forward gives $ab and then $ac; backward
      // gives $ad first and then $ac. Past the last name no candidate qualifies.
      if (forward)
         return strCompareNoCase(candidate, previous) > 0 &&
                (!best || strCompareNoCase(candidate, best) < 0);
      if (std::strlen(previous) == baseLength)
         return !best ? strCompareNoCase(candidate, previous) > 0 || baseLength == 0
                      : strCompareNoCase(candidate, best) > 0;
      return strCompareNoCase(candidate, previous) < 0 &&
             (!best || strCompareNoCase(candidate, best) > 0);
   }
}

const char* VariableTable::completeName(const char* prefix, const char* previous, U32 baseLength,
                                        bool forward)
{
   (void)prefix;
   const char* best = nullptr;
   if (std::strlen(previous) < baseLength)
      return nullptr;
   forEach([&](VariableEntry* e) {
      if (betterCandidate(previous, best, e->name, baseLength, forward))
         best = e->name;
   });
   return best;
}

// ---------------------------------------------------------------------------
// EvalContext

EvalContext::EvalContext() : globalVars(this)
{
}

EvalContext::~EvalContext()
{
   reset();
}

void EvalContext::pushNewFrame(InternedString functionName, Namespace* ns)
{
   VariableTable* frame = V_NEW VariableTable(this);
   frame->ensureHash();
   frame->scopeName = functionName;
   frame->scopeNamespace = ns;
   stack.push_back(frame);
}

void EvalContext::pushFrameRef(S32 index)
{
   if (index < 0 || U32(index) >= stack.size())
   {
      // No frame to share: an empty frame of its own keeps the stack balanced.
      pushFrame(nullptr, nullptr);
      return;
   }
   VariableTable* shared = stack[U32(index)];
   // The shared frame must have its hash by now: with a null one the new table would make a hash
   // of its own at the first added name, and the two frames would no longer see the same locals.
   shared->ensureHash();
   VariableTable* frame = V_NEW VariableTable(this, shared->hash);
   frame->scopeName = shared->scopeName;
   frame->scopeNamespace = shared->scopeNamespace;
   stack.push_back(frame);
}

void EvalContext::dropFrame(VariableTable* frame)
{
   // A frame that shares another's hash is just deleted, and the locals stay with their owner. An
   // owning frame is emptied and kept in freeFrames, up to MaxFreeFrames of them.
   if (frame->ownsHash())
   {
      frame->clear();
      if (frame->context == this && freeFrames.size() < MaxFreeFrames)
      {
         freeFrames.push_back(frame);
         return;
      }
   }
   delete frame;
}

// The order matters: popping frames can add to freeFrames, so those are deleted second, and
// emptying the tables can hand entries to the pool, so the pool goes last.
void EvalContext::reset()
{
   while (!stack.empty())
      popFrame();
   for (U32 i = 0; i < freeFrames.size(); i++)
      delete freeFrames[i];
   freeFrames.clear();
   globalVars.clear();
   currentVariable = nullptr;
   VariableEntry::releasePool();
}

// ---------------------------------------------------------------------------
// The Con variable API

namespace
{
   // Shared by withDollarPrefix, withPercentPrefix and readVariable: the
   // next call overwrites it. Longer names are cut to fit.
   char gPrefixBuffer[4096];

   const char* withPrefix(char prefix, const char* name)
   {
      if (!name)
         name = "";
      // A name that already has its prefix comes back as the caller's own pointer, and the shared
      // buffer is not touched.
      if (name[0] == prefix)
         return name;
      gPrefixBuffer[0] = prefix;
      strCopyN(gPrefixBuffer + 1, name, sizeof(gPrefixBuffer) - 2);
      gPrefixBuffer[sizeof(gPrefixBuffer) - 1] = 0;
      return gPrefixBuffer;
   }

   InternedString globalName(const char* name)
   {
      return gStringTable->intern(Con::withDollarPrefix(name));
   }
}

bool gConWarnUndefinedVariables = false;

namespace Con
{
   const char* withDollarPrefix(const char* name)
   {
      return withPrefix('$', name);
   }

   const char* withPercentPrefix(const char* name)
   {
      return withPrefix('%', name);
   }

   void writeVariable(const char* name, const char* value)
   {
      gEvalState.globalVars.setText(globalName(name), value ? value : "");
   }

   void writeBoolVariable(const char* name, bool value)
   {
      writeVariable(name, value ? "1" : "0");
   }

   void writeIntVariable(const char* name, S32 value)
   {
      char text[32];
      strFormat(text, sizeof(text), "%d", value);
      writeVariable(name, text);
   }

   void writeFloatVariable(const char* name, F32 value)
   {
      char text[64];
      strFormat(text, sizeof(text), "%g", F64(value));
      writeVariable(name, text);
   }

   static const char* readGlobal(const char* name)
   {
      InternedString interned = gStringTable->intern(withDollarPrefix(name));
      bool found = false;
      const char* text = gEvalState.globalVars.getText(interned, &found);
      if (!found && gConWarnUndefinedVariables)
         Con::warn(" *** Accessed undefined variable '%s'", interned);
      return text;
   }

   const char* readVariable(const char* name)
   {
      if (!name)
         return "";
      const char* dot = std::strchr(name, '.');
      if (name[0] == '$' || !dot)
         return readGlobal(name);
      // A dotted name that is also a global function is read as a variable too. find is used and
      // not intern, so the question adds no name to the string table.
      InternedString asFunction = gStringTable->find(name);
      if (asFunction && Namespace::global()->lookupEntry(asFunction))
         return readGlobal(name);

      // An object-field reference "object.field"; further parts follow the
      // value of each field as an object reference ("a.b.c" reads field c of
      // the object named by a's field b).
      strCopyN(gPrefixBuffer, name, sizeof(gPrefixBuffer) - 1);
      gPrefixBuffer[sizeof(gPrefixBuffer) - 1] = 0;
      char* part = gPrefixBuffer;
      char* cut = std::strchr(part, '.');
      if (!cut)
         return "";
      *cut = 0;
      SimObject* object = Sim::lookupObject(part);
      const char* value = "";
      part = cut + 1;
      while (object)
      {
         cut = std::strchr(part, '.');
         if (cut)
            *cut = 0;
         // An empty part, as in "a." or "a..b", ends the walk with an empty text.
         if (!*part)
            return "";
         value = object->getFieldText(gStringTable->intern(part), nullptr);
         if (!cut)
            return value ? value : "";
         object = Sim::lookupObject(value);
         part = cut + 1;
      }
      return "";
   }

   bool readBoolVariable(const char* name, bool defaultValue)
   {
      const char* text = readVariable(name);
      // The default stands in for a variable that is missing and for one that is empty alike; a
      // text such as "0" is a value and wins over it.
      return *text ? strToBool(text) : defaultValue;
   }

   S32 readIntVariable(const char* name, S32 defaultValue)
   {
      const char* text = readVariable(name);
      return *text ? strToInt(text) : defaultValue;
   }

   F32 readFloatVariable(const char* name, F32 defaultValue)
   {
      const char* text = readVariable(name);
      return *text ? strToFloat(text) : defaultValue;
   }

   bool bindVariable(const char* name, S32 consoleTypeId, void* data)
   {
      gEvalState.globalVars.bind(name, consoleTypeId, data);
      return true;
   }

   void setLocalVariable(const char* name, const char* value)
   {
      VariableTable* frame = gEvalState.topFrame();
      if (!frame)
         return;
      frame->setText(gStringTable->intern(withPercentPrefix(name)), value);
   }

   void writeTypedValue(S32 typeId, void* data, S32 elementIndex, S32 argc, const char** argv,
                        const EnumTable* enumTable, U32 flags)
   {
      ConsoleBaseType* type = ConsoleBaseType::typeById(typeId);
      if (!type || !data)
         return;
      // Element 2 of a type of 4 bytes is written 8 bytes into data. An unknown type id or a null
      // pointer has returned above without writing.
      type->writeText(static_cast<U8*>(data) + elementIndex * type->getTypeSize(), argc, argv,
                      enumTable, flags);
   }

   const char* readTypedValue(S32 typeId, void* data, S32 elementIndex, const EnumTable* enumTable,
                              U32 flags)
   {
      ConsoleBaseType* type = ConsoleBaseType::typeById(typeId);
      if (!type || !data)
         return "";
      const char* text =
         type->readText(static_cast<U8*>(data) + elementIndex * type->getTypeSize(), enumTable, flags);
      return text ? text : "";
   }
}

// ---------------------------------------------------------------------------
// Namespaces

namespace
{
   // Namespace and entry records live until shutdown; lookup tables are
   // released whole whenever any namespace changes.
   DataChunker& recordChunker()
   {
      static DataChunker chunker;
      return chunker;
   }
   DataChunker& cacheChunker()
   {
      static DataChunker chunker;
      return chunker;
   }

   // The chunkers hand out 4-byte aligned pieces; records and tables hold
   // pointers, so their pieces are aligned to 8 here.
   void* allocateAligned(DataChunker& chunker, U32 size)
   {
      // Asking for 7 bytes more leaves room to round up: a piece at address 20 moves to 24 and
      // still holds size bytes, as at most 7 are lost.
      std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(chunker.allocate(S32(size + 7)));
      return reinterpret_cast<void*>((raw + 7) & ~std::uintptr_t(7));
   }

   void* allocateRecord(U32 size)
   {
      return allocateAligned(recordChunker(), size);
   }

   // Tables too large for a chunker block (a namespace chain with thousands
   // of functions) come from the heap and are freed with the chunker, and
   // at exit as the chunker's blocks are.
   struct LargeTables
   {
      Vector<void*> tables;
      void releaseAll()
      {
         for (U32 i = 0; i < tables.size(); i++)
            V_FREE(tables[i]);
         tables.clear();
      }
      ~LargeTables() { releaseAll(); }
   };
   LargeTables& largeTables()
   {
      static LargeTables held;
      return held;
   }

   void* allocateTable(U32 size)
   {
      if (size + 8 > U32(DataChunker::DefaultBlockSize))
      {
         void* table = V_ALLOC(size);
         largeTables().tables.push_back(table);
         return table;
      }
      return allocateAligned(cacheChunker(), size);
   }

   void releaseTables()
   {
      cacheChunker().releaseAll();
      largeTables().releaseAll();
   }

   S32 gGroupMarkerCounter = 0;
}

Namespace* Namespace::smNamespaceList = nullptr;
Namespace* Namespace::smGlobalNamespace = nullptr;
U32 Namespace::smCacheSequence = 1;
InternedString Namespace::smActivePackages[Namespace::MaxActivePackages];
U32 Namespace::smNumActivePackages = 0;
U32 Namespace::smOldNumActivePackages = 0;

namespace
{
   // Two addresses as one key: a namespace's name and package (both
   // interned), or a namespace and the name of one of its entries.
   struct AddressPair
   {
      const void* first;
      const void* second;
      bool operator==(const AddressPair& other) const { return first == other.first && second == other.second; }
   };
   struct AddressPairHash
   {
      std::size_t operator()(const AddressPair& key) const
      {
         const std::size_t a = reinterpret_cast<std::size_t>(key.first);
         const std::size_t b = reinterpret_cast<std::size_t>(key.second);
         // The two halves are treated differently, as a plain xor would give (x, y) and (y, x) the
         // same hash and map every pair of equal addresses to 0.
         return a ^ (b * 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
      }
   };

   // Namespaces by name and package. A namespace is made for every object
   // name a script gives, so a game can hold hundreds of thousands: finding
   // one must not walk them all.
   std::unordered_map<AddressPair, Namespace*, AddressPairHash>& namespaceIndex()
   {
      // Namespaces live as long as the process: so does their index.
      static auto* index = V_NEW std::unordered_map<AddressPair, Namespace*, AddressPairHash>;
      return *index;
   }

   // Every namespace's own entries by namespace and name: a file that
   // declares a hundred thousand functions finds each earlier one at once.
   std::unordered_map<AddressPair, NamespaceEntry*, AddressPairHash>& ownEntryIndex()
   {
      static auto* index = V_NEW std::unordered_map<AddressPair, NamespaceEntry*, AddressPairHash>;
      return *index;
   }
}

Namespace* Namespace::find(InternedString name, InternedString package)
{
   const auto& index = namespaceIndex();
   // Names are compared by address, so both must come from the string table; a name with the same
   // letters from elsewhere is not found.
   const auto found = index.find(AddressPair{name, package});
   return found == index.end() ? nullptr : found->second;
}

Namespace* Namespace::obtain(InternedString name, InternedString package)
{
   if (Namespace* existing = find(name, package))
      return existing;
   void* memory = allocateRecord(sizeof(Namespace));
   Namespace* ns = new (memory) Namespace;
   ns->mName = name;
   ns->mPackage = package;
   ns->mNext = smNamespaceList;
   smNamespaceList = ns;
   namespaceIndex()[AddressPair{name, package}] = ns;
   if (!name && !package)
      smGlobalNamespace = ns;
   return ns;
}

Namespace* Namespace::global()
{
   if (!smGlobalNamespace)
      obtain(nullptr, nullptr);
   return smGlobalNamespace;
}

void Namespace::trashCache()
{
   // A table is used only while its mHashSequence equals this number, so one increment makes the
   // tables of all namespaces stale at once, before their memory goes.
   smCacheSequence++;
   releaseTables();
}

NamespaceEntry* Namespace::findOwnEntry(InternedString name)
{
   const auto& index = ownEntryIndex();
   const auto found = index.find(AddressPair{this, name});
   return found == index.end() ? nullptr : found->second;
}

NamespaceEntry* Namespace::findAlongChain(InternedString name)
{
   // The child comes first, so its entry hides one of the same name in a parent.
   for (Namespace* ns = this; ns; ns = ns->mParent)
      if (NamespaceEntry* e = ns->findOwnEntry(name))
         return e;
   return nullptr;
}

U32 Namespace::chainEntryCount() const
{
   U32 total = 0;
   for (const Namespace* ns = this; ns; ns = ns->mParent)
      total += ns->mEntryCount;
   return total;
}

void Namespace::rebuildHash()
{
   mStaleLookups = 0;
   // A namespace without entries of its own sees exactly what its parent sees, so it borrows the
   // parent's table, which is rebuilt first if it is stale.
   if (!mEntryList && mParent)
   {
      if (mParent->mHashSequence != smCacheSequence)
         mParent->rebuildHash();
      mHashTable = mParent->mHashTable;
      mHashSize = mParent->mHashSize;
      mHashSequence = mParent->mHashSequence;
      return;
   }

   // Every entry along the chain, nearest first; a name already placed keeps
   // the nearer entry. A first table sized for all entries counts the
   // visible ones, the final table is sized for those.
   U32 total = 0;
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (NamespaceEntry* e = ns->mEntryList; e; e = e->mNext)
         total++;

   auto place = [this](NamespaceEntry** table, U32 size) {
      U32 placed = 0;
      for (Namespace* ns = this; ns; ns = ns->mParent)
         for (NamespaceEntry* e = ns->mEntryList; e; e = e->mNext)
         {
            // Linear probing from the hash slot. The table has more slots than entries, so a free
            // one always ends the loop. As the nearest namespace is placed first, a parent's entry
            // of the same name finds the slot taken and is left out.
            U32 slot = Con::hashInterned(e->mFunctionName) % size;
            while (table[slot] && table[slot]->mFunctionName != e->mFunctionName)
               slot = slot + 1 < size ? slot + 1 : 0;
            if (!table[slot])
            {
               table[slot] = e;
               placed++;
            }
         }
      return placed;
   };
   auto tableSize = [](U32 count) {
      // Half as much again plus one, made odd: 10 entries give 16 and so 17 slots, none gives 1.
      // The result is never zero, so the modulo above has a divisor.
      U32 size = count + count / 2 + 1;
      return (size & 1) ? size : size + 1;
   };

   U32 size = tableSize(total);
   NamespaceEntry** table = static_cast<NamespaceEntry**>(allocateTable(U32(sizeof(NamespaceEntry*) * size)));
   memFill(table, 0, sizeof(NamespaceEntry*) * size);
   U32 visible = place(table, size);
   U32 exact = tableSize(visible);
   // Hidden entries made the first table too large. It is not freed on its own but goes with the
   // others at the next trashCache.
   if (exact != size)
   {
      size = exact;
      table = static_cast<NamespaceEntry**>(allocateTable(U32(sizeof(NamespaceEntry*) * size)));
      memFill(table, 0, sizeof(NamespaceEntry*) * size);
      place(table, size);
   }
   mHashTable = table;
   mHashSize = size;
   mHashSequence = smCacheSequence;
}

NamespaceEntry* Namespace::lookupEntry(InternedString name)
{
   if (mHashSequence != smCacheSequence)
   {
      // A table costs every entry of the chain to build, and any change to
      // any namespace makes it stale: while a script alternates changes
      // and calls (a file that declares a function and calls it, a
      // hundred thousand times), look-ups walk the chain instead, and the
      // table is rebuilt only once enough of them came to pay for it.
      if (mStaleLookups < chainEntryCount() / 8)
      {
         // A chain of 800 entries answers 100 look-ups by walking and builds its table at the
         // 101st; below 8 entries the limit is 0 and the table is built at once. The count is not
         // reset by a change, just by a rebuild.
         mStaleLookups++;
         return name ? findAlongChain(name) : nullptr;
      }
      rebuildHash();
   }
   if (!mHashSize || !name)
      return nullptr;
   U32 slot = Con::hashInterned(name) % mHashSize;
   for (U32 probes = 0; probes < mHashSize; probes++)
   {
      NamespaceEntry* e = mHashTable[slot];
      if (!e)
         return nullptr;
      if (e->mFunctionName == name)
         return e;
      slot = slot + 1 < mHashSize ? slot + 1 : 0;
   }
   return nullptr;
}

NamespaceEntry* Namespace::createEntry(InternedString name, bool knownNew)
{
   // An existing entry is emptied and used again, so pointers to it stay good and lead to the new
   // function. knownNew skips the look-up; the caller vouches that the name is not there yet.
   NamespaceEntry* entry = knownNew ? nullptr : findOwnEntry(name);
   if (entry)
      entry->clear();
   else
   {
      void* memory = allocateRecord(sizeof(NamespaceEntry));
      entry = new (memory) NamespaceEntry;
      entry->mNamespace = this;
      entry->mFunctionName = name;
      entry->mPackage = mPackage;
      entry->mNext = mEntryList;
      mEntryList = entry;
      mEntryCount++;
      ownEntryIndex()[AddressPair{this, name}] = entry;
   }
   trashCache();
   return entry;
}

#define V_ADD_NATIVE(CallbackType, kindValue, member)                                               \
   void Namespace::addNative(InternedString name, CallbackType cb, const char* usage, S32 minArgs,    \
                             S32 maxArgs, bool knownNew)                                             \
   {                                                                                                 \
      NamespaceEntry* entry = createEntry(name, knownNew);                                           \
      entry->mUsage = usage ? usage : "";                                                            \
      entry->mMinArgs = minArgs;                                                                     \
      entry->mMaxArgs = maxArgs;                                                                     \
      entry->mKind = kindValue;                                                                      \
      entry->cb.member = cb;                                                                         \
   }

V_ADD_NATIVE(StringCallback, StringCallbackKind, mStringCallback)
V_ADD_NATIVE(IntCallback, IntCallbackKind, mIntCallback)
V_ADD_NATIVE(FloatCallback, FloatCallbackKind, mFloatCallback)
V_ADD_NATIVE(VoidCallback, VoidCallbackKind, mVoidCallback)
V_ADD_NATIVE(BoolCallback, BoolCallbackKind, mBoolCallback)

#undef V_ADD_NATIVE

void Namespace::addScriptFunction(InternedString name, CodeBlock* block, U32 codeOffset)
{
   NamespaceEntry* entry = createEntry(name);
   entry->mUsage = "";
   entry->mCode = block;
   // The entry points into the block's code, so it holds a reference; releaseScriptCode gives it
   // back.
   if (block)
      block->incRefCount();
   entry->mFunctionOffset = codeOffset;
   entry->mKind = ScriptFunctionKind;
}

void Namespace::addGroupMarker(const char* groupName, const char* documentation)
{
   char name[512];
   // The running number keeps marker names apart: createEntry would clear and reuse the earlier
   // marker if two had the same name, as the begin and the end of one group would. The first two
   // markers made, both for Output, would be Output_0 and Output_1.
   strFormat(name, sizeof(name), "%s_%d", groupName ? groupName : "", gGroupMarkerCounter++);
   NamespaceEntry* entry = createEntry(gStringTable->intern(name));
   entry->mKind = GroupMarkerKind;
   entry->mMinArgs = -1;
   entry->mMaxArgs = -2;
   entry->cb.mGroupName = groupName;
   if (documentation)
      mLastUsage = documentation;
   entry->mUsage = mLastUsage ? mLastUsage : "";
}

bool Namespace::attachParent(Namespace* parent)
{
   Namespace* ns = this;
   // An active package puts a namespace of the same name between this one and its true parent. The
   // link that counts is the one of the last namespace with that name, so the walk goes there
   // first.
   while (ns->mParent && ns->mParent->mName == ns->mName)
      ns = ns->mParent;
   if (ns->mParent && ns->mParent != parent)
   {
      Con::error("Error: cannot change namespace parent linkage for %s from %s to %s.",
                 nameText(ns->mName), nameText(ns->mParent->mName), parent ? nameText(parent->mName) : "");
      return false;
   }
   if (!ns->mParent)
   {
      // A namespace already above the new parent (SimObject, at the root of
      // every chain) must not become its child: the chain would be a loop
      // and every lookup through it would never end.
      for (Namespace* walk = parent; walk; walk = walk->mParent)
      {
         if (walk->mName == ns->mName)
         {
            Con::error("Error: cannot link namespace %s under %s: it is already one of its parents.",
                       nameText(ns->mName), nameText(parent->mName));
            return false;
         }
      }
   }
   // Counted for each request, also when the link is already there: detachParent takes the link
   // away at the last one. Two objects linking the same pair leave 2, and the first detach only
   // brings it to 1.
   mRefCountToParent++;
   if (ns->mParent != parent)
   {
      ns->mParent = parent;
      // Every namespace's look-up table below this one holds its old chain.
      trashCache();
   }
   return true;
}

bool Namespace::detachParent(Namespace* parent)
{
   Namespace* ns = this;
   while (ns->mParent && ns->mParent->mName == ns->mName)
      ns = ns->mParent;
   if (ns->mParent != parent)
   {
      Con::error("Error, cannot unlink namespace parent linkage for %s for %s.", nameText(ns->mName),
                 ns->mParent ? nameText(ns->mParent->mName) : "");
      return false;
   }
   if (mRefCountToParent > 0)
   {
      mRefCountToParent--;
      if (mRefCountToParent == 0)
      {
         ns->mParent = nullptr;
         trashCache();
      }
   }
   return true;
}

const char* Namespace::completeName(const char* prefix, const char* previous, U32 baseLength, bool forward)
{
   (void)prefix;
   if (std::strlen(previous) < baseLength)
      return nullptr;
   const char* best = nullptr;
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (NamespaceEntry* e = ns->mEntryList; e; e = e->mNext)
      {
         // lookupEntry gives the entry a call would reach, so one hidden by a nearer namespace is
         // passed over; group markers are no functions.
         if (e->mKind == GroupMarkerKind || lookupEntry(e->mFunctionName) != e)
            continue;
         if (betterCandidate(previous, best, e->mFunctionName, baseLength, forward))
            best = e->mFunctionName;
      }
   return best;
}

void Namespace::collectEntries(Vector<NamespaceEntry*>& out)
{
   // The same test as in completeName: each name is listed once, by its nearest entry. Group
   // markers are included here.
   for (Namespace* ns = this; ns; ns = ns->mParent)
      for (NamespaceEntry* e = ns->mEntryList; e; e = e->mNext)
         if (lookupEntry(e->mFunctionName) == e)
            out.push_back(e);
   std::sort(out.begin(), out.end(), [](NamespaceEntry* a, NamespaceEntry* b) {
      return lessNoCase(a->mFunctionName, b->mFunctionName);
   });
}

void Namespace::releaseScriptCode()
{
   for (Namespace* ns = smNamespaceList; ns; ns = ns->mNext)
      for (NamespaceEntry* e = ns->mEntryList; e; e = e->mNext)
         if (e->mCode)
         {
            // The entry lets go of the block first, so it never points at one that decRefCount may
            // have deleted.
            CodeBlock* block = e->mCode;
            e->mCode = nullptr;
            block->decRefCount();
         }
}

// ---- packages

bool Namespace::isPackage(InternedString name)
{
   for (Namespace* ns = smNamespaceList; ns; ns = ns->mNext)
      if (ns->mPackage == name)
         return true;
   return false;
}

bool Namespace::isPackageActive(InternedString name)
{
   for (U32 i = 0; i < smNumActivePackages; i++)
      if (smActivePackages[i] == name)
         return true;
   return false;
}

void Namespace::exchangeEntries(Namespace* a, Namespace* b)
{
   // The index is keyed by namespace and name, so the old keys must go while each list still hangs
   // on its old namespace; after the swap they could not be worked out from it.
   auto& index = ownEntryIndex();
   for (NamespaceEntry* e = a->mEntryList; e; e = e->mNext)
      index.erase(AddressPair{a, e->mFunctionName});
   for (NamespaceEntry* e = b->mEntryList; e; e = e->mNext)
      index.erase(AddressPair{b, e->mFunctionName});
   std::swap(a->mEntryList, b->mEntryList);
   std::swap(a->mEntryCount, b->mEntryCount);
   // Oldest first, so that of two entries of one name (added knowing no
   // other was there) the newer is found, as a walk of the list finds it.
   for (Namespace* ns : {a, b})
   {
      Vector<NamespaceEntry*> entries;
      for (NamespaceEntry* e = ns->mEntryList; e; e = e->mNext)
         entries.push_back(e);
      // Counts down from the last entry: lists are built by adding at the front, so the last is
      // the oldest. The test i-- > 0 lets an unsigned index stop after 0.
      for (U32 i = entries.size(); i-- > 0;)
      {
         entries[i]->mNamespace = ns;
         index[AddressPair{ns, entries[i]->mFunctionName}] = entries[i];
      }
   }
}

bool Namespace::activatePackage(InternedString name)
{
   if (smNumActivePackages == MaxActivePackages)
   {
      Con::print("ActivatePackage(%s) failed - Max package limit reached: %d", nameText(name),
                 S32(MaxActivePackages));
      return false;
   }
   if (!name || isPackageActive(name))
      return false;
   trashCache();
   for (Namespace* p = smNamespaceList; p; p = p->mNext)
   {
      if (p->mPackage != name)
         continue;
      Namespace* base = obtain(p->mName, nullptr);
      // The contents are swapped and not the namespaces, so pointers held to base stay right. Say
      // base has fire and the parent SimObject, and the package brings its own fire: afterwards
      // base holds the package's fire, its parent p holds the first one, and p's parent is
      // SimObject. A call finds the package's function first and the old one through the parent.
      p->mParent = base->mParent;
      base->mParent = p;
      exchangeEntries(p, base);
   }
   smActivePackages[smNumActivePackages++] = name;
   return true;
}

bool Namespace::deactivatePackage(InternedString name)
{
   S32 position = -1;
   for (U32 i = 0; i < smNumActivePackages; i++)
      if (smActivePackages[i] == name)
      {
         position = S32(i);
         break;
      }
   if (position < 0)
      return false;
   trashCache();
   // Packages stack up, so the ones activated later come off first; base->mParent is then the p of
   // the package being undone. With A, B and C active, deactivating B takes off C and B and leaves
   // A, and smNumActivePackages becomes 1.
   for (S32 i = S32(smNumActivePackages) - 1; i >= position; i--)
   {
      for (Namespace* p = smNamespaceList; p; p = p->mNext)
      {
         if (p->mPackage != smActivePackages[i])
            continue;
         Namespace* base = obtain(p->mName, nullptr);
         // The links go back first, and the same exchange undoes itself: base gets its own entries
         // again and p the package's.
         base->mParent = p->mParent;
         p->mParent = nullptr;
         exchangeEntries(p, base);
      }
   }
   smNumActivePackages = U32(position);
   return true;
}

void Namespace::unlinkPackages()
{
   // While no package is active, base namespaces hold their own entries, so functions added to
   // them stay there; added under an active package they would be swapped into the package when it
   // comes off. The names stay in smActivePackages beyond the count, and relinkPackages reads them
   // from there.
   smOldNumActivePackages = smNumActivePackages;
   if (smNumActivePackages)
      deactivatePackage(smActivePackages[0]);
}

void Namespace::relinkPackages()
{
   U32 count = smOldNumActivePackages;
   smOldNumActivePackages = 0;
   // With the count at 0 at the start, call i writes its name back to the slot it was read from,
   // and the packages return in their old order.
   for (U32 i = 0; i < count; i++)
      activatePackage(smActivePackages[i]);
}

namespace Con
{
   Namespace* namespaceByName(InternedString name)
   {
      return name ? Namespace::obtain(name, nullptr) : Namespace::global();
   }

   Namespace* globalNamespace()
   {
      return Namespace::global();
   }

   bool linkParent(Namespace* parent, Namespace* child)
   {
      if (!parent || !child)
         return false;
      return child->attachParent(parent);
   }

   // Objects link their class, superclass and name namespaces by name. The
   // namespace of an engine class is never one of those: its methods would
   // then reach objects of another class, and its own chain, shared by every
   // object of the class, would change with one object's fields. Engine
   // classes are linked to their parents once, at start-up (linkParent).
   bool linkParentByName(const char* parentName, const char* childName)
   {
      if (!parentName || !childName)
         return false;
      Namespace* parent = Namespace::find(gStringTable->intern(parentName));
      Namespace* child = Namespace::find(gStringTable->intern(childName));
      if (!parent || !child)
         return false;
      if (child->getClassRep())
      {
         Con::error("Error: cannot link namespace %s under %s: it is the namespace of an engine class.",
                    nameText(child->getName()), nameText(parent->getName()));
         return false;
      }
      return child->attachParent(parent);
   }

   // Undoes a link of linkParentByName; an engine class's namespace, never
   // linked by name, keeps its parent.
   bool unlinkParentByName(const char* parentName, const char* childName)
   {
      if (!parentName || !childName)
         return false;
      Namespace* parent = Namespace::find(gStringTable->intern(parentName));
      Namespace* child = Namespace::find(gStringTable->intern(childName));
      if (!parent || !child || child->getClassRep())
         return false;
      return child->detachParent(parent);
   }

   bool functionExists(const char* name)
   {
      if (!name)
         return false;
      // A name never interned cannot belong to a function, and find leaves the string table as it
      // is. Global functions alone are asked for, not methods of other namespaces.
      InternedString interned = gStringTable->find(name);
      return interned && Namespace::global()->lookupEntry(interned) != nullptr;
   }

   bool isFunction(const char* name)
   {
      return functionExists(name);
   }

   void activatePackage(const char* name)
   {
      Namespace::activatePackage(name ? gStringTable->intern(name) : nullptr);
   }

   void deactivatePackage(const char* name)
   {
      if (name)
         Namespace::deactivatePackage(gStringTable->intern(name));
   }

   bool isPackage(const char* name)
   {
      return name && Namespace::isPackage(gStringTable->intern(name));
   }

   void unlinkAllPackages()
   {
      Namespace::unlinkPackages();
   }

   void relinkAllPackages()
   {
      Namespace::relinkPackages();
   }

   void releaseScriptCode()
   {
      Namespace::releaseScriptCode();
   }
}
