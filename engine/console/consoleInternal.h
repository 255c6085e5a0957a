// The console's data: variables (global table, call frames, bound C data),
// namespaces of script and native functions with their packages, the shared
// evaluation state and the registry of script parsers.
#pragma once

#include "console/console.h"
#include "core/dataChunker.h"
#include "core/tVector.h"
#include "platform/types.h"

class CodeBlock;
class AbstractClassRep;
class Stream;
class EvalContext;
class Namespace;

// ---------------------------------------------------------------------------
// Variables

// One script variable. Names are interned and carry their '$' or '%'.
class VariableEntry
{
public:
   enum
   {
      KindInt = -3,
      KindFloat = -2,
      KindString = -1,
      // 0 and above: bound to C data of the console type with that id.
   };

   explicit VariableEntry(InternedString entryName);
   ~VariableEntry();

   // Entries come and go with every script call: released entries are kept
   // (with a small string buffer) for the next add instead of going back to
   // the memory manager.
   static VariableEntry* create(InternedString entryName)
   {
      VariableEntry* entry = smFreeEntries;
      if (!entry)
         return createNew(entryName);
      smFreeEntries = entry->nextEntry;
      smFreeEntryCount--;
      entry->name = entryName;
      entry->nextEntry = nullptr;
      return entry;
   }
   static void destroy(VariableEntry* entry)
   {
      if (!entry)
         return;
      if (smFreeEntryCount >= MaxFreeEntries || entry->bufferLen > KeptBufferSize)
      {
         destroySlow(entry);
         return;
      }
      entry->keep();
   }
   // Frees the kept entries (console shutdown).
   static void releasePool();

   InternedString name;
   VariableEntry* nextEntry = nullptr;
   S32 kind = KindString;
   U32 ival = 0;          // integer view (unsigned 32-bit)
   F32 fval = 0.0f;       // float view
   char* sval;            // heap buffer, or the shared empty text
   U32 bufferLen = 0;     // size of sval's buffer (0 for the shared empty text)
   U32 length = 0;        // length of the text in sval
   void* dataPtr = nullptr;
   // Views not computed yet: setStringValue leaves both to be read from the
   // text, setFloatValue leaves the integer view to be derived from fval, on
   // the first read that needs them (the results are the same as computing
   // them at once).
   enum : U8
   {
      IntPending = 1,
      FloatPending = 2,
   };
   U8 pending = 0;

   // Readers. getStringValue of an int or float kind, and of a bound entry,
   // formats into the caller's result space (valid until the next string
   // operation).
   U32 getIntValue()
   {
      if (kind < 0)
      {
         if (!(pending & IntPending))
            return ival;
         if (pending == IntPending)
         {
            // A float kind: the integer view from the float.
            ival = truncateToWord(fval);
            pending = 0;
            return ival;
         }
      }
      return getIntValueSlow();
   }
   F32 getFloatValue()
   {
      if (kind < 0 && !(pending & FloatPending))
         return fval;
      return getFloatValueSlow();
   }
   const char* getStringValue()
   {
      return kind == KindString ? sval : getStringValueSlow();
   }

   // The number setters are inline for an entry without string buffer (the
   // interpreter's loops); the rest is done out of line.
   void setIntValue(U32 value)
   {
      if (kind < 0 && bufferLen == 0)
      {
         ival = value;
         fval = F32(value);
         pending = 0;
         kind = KindInt;
         return;
      }
      setIntValueSlow(value);
   }
   void setFloatValue(F32 value)
   {
      if (kind < 0 && bufferLen == 0)
      {
         fval = value;
         pending = IntPending;
         kind = KindFloat;
         return;
      }
      setFloatValueSlow(value);
   }
   void setStringValue(const char* value);
   // setFloatValue of an entry that is about to take a number whose text
   // reads back as exactly that number (a call argument or result): a kept
   // string buffer stays for the entry's next text.
   void setNumberKeepingBuffer(F32 value)
   {
      if (kind < 0)
      {
         fval = value;
         pending = IntPending;
         kind = KindFloat;
         return;
      }
      setFloatValueSlow(value);
   }

   // The integer view of a float: truncated toward zero (values beyond the
   // 64-bit range, and NaN, clamped first), low 32 bits.
   static U32 truncateToWord(F32 value)
   {
      F64 d = F64(value);
      if (d > -9.2e18 && d < 9.2e18)
         return U32(U64(S64(d)));
      if (d >= 9.2e18)
         return U32(U64(9200000000000000000LL));
      if (d <= -9.2e18)
         return U32(U64(-9200000000000000000LL));
      return 0;   // NaN
   }

   bool isBound() const { return kind >= 0; }
   // Drops the string buffer (the shared empty text takes its place).
   void freeBuffer();

   VariableEntry(const VariableEntry&) = delete;
   VariableEntry& operator=(const VariableEntry&) = delete;

private:
   // Released entries, linked through nextEntry (plain data, so the pool is
   // usable during static destruction of the evaluation state); a kept
   // entry keeps a string buffer up to KeptBufferSize.
   static VariableEntry* smFreeEntries;
   static U32 smFreeEntryCount;
   enum : U32
   {
      MaxFreeEntries = 4096,
      KeptBufferSize = 64,
   };
   static VariableEntry* createNew(InternedString entryName);
   static void destroySlow(VariableEntry* entry);
   // Back to the state of a new entry (kind string, empty text, no
   // numbers), into the pool.
   void keep()
   {
      sval[0] = 0;
      length = 0;
      kind = KindString;
      ival = 0;
      fval = 0.0f;
      dataPtr = nullptr;
      pending = 0;
      name = nullptr;
      nextEntry = smFreeEntries;
      smFreeEntries = this;
      smFreeEntryCount++;
   }
   void setIntValueSlow(U32 value);
   void setFloatValueSlow(F32 value);
   U32 getIntValueSlow();
   F32 getFloatValueSlow();
   const char* getStringValueSlow();
   // Computes the pending views: both from the text (C library rules) or
   // the integer view from the float.
   void resolvePending();
};

// The bucket array of one table; tables of the same frame share it.
struct VariableHash
{
   class VariableTable* owner = nullptr;
   U32 size = 0;    // bucket count
   U32 count = 0;   // entry count
   VariableEntry** data = nullptr;
   U64 modMagic = 0;   // reciprocal of size for bucketOf
   // With at most 64 buckets: bit i set when bucket i may hold entries, so
   // clearing a frame visits only those.
   U64 usedMask = 0;
   // Renewed (from one global counter, so never reused) whenever the table
   // is made or loses entries: an entry pointer remembered while the stamp
   // had the same value still lives in this table.
   U64 stamp = 0;

   void renewStamp() { stamp = ++smLastStamp; }
   static U64 smLastStamp;

   void setSize(U32 buckets)
   {
      size = buckets;
      modMagic = ~U64(0) / buckets + 1;
   }
   // The name's hash modulo the bucket count, by multiplication (exact for
   // every 32-bit hash; saves a division per look-up).
   U32 bucketOf(InternedString name) const
   {
      U64 low = modMagic * U64(Con::hashInterned(name));
      return U32((static_cast<unsigned __int128>(low) * size) >> 64);
   }
};

// One table of variables: the global table or one call frame.
class VariableTable
{
public:
   enum { InitialBuckets = 15 };

   explicit VariableTable(EvalContext* context);
   // A frame table that shares the hash record of another one.
   VariableTable(EvalContext* context, VariableHash* shared);
   ~VariableTable();

   VariableEntry* find(InternedString name)
   {
      if (!hash || !name)
         return nullptr;
      for (VariableEntry* e = hash->data[hash->bucketOf(name)]; e; e = e->nextEntry)
         if (e->name == name)
            return e;
      return nullptr;
   }
   VariableEntry* add(InternedString name);
   // Takes the entry (made with VariableEntry::create, named, and not in
   // any table) as its variable of that name, which it has none of yet; the
   // table owns it from now.
   void adopt(VariableEntry* entry);
   // add, inline for a table that has its buckets and room for one more
   // (a call binding its parameters).
   VariableEntry* addParameter(InternedString name)
   {
      if (!hash || hash->size * 2 < hash->count + 1)
         return add(name);
      return addToBuckets(name);
   }
   void setText(InternedString name, const char* text);
   // The text of the variable; "" (and found false) when it does not exist.
   const char* getText(InternedString name, bool* found = nullptr);
   // Binds the global to C data of a console type; '$' added when missing.
   void bind(const char* name, S32 typeId, void* data);
   void remove(VariableEntry* entry);
   // Removes every entry whose name matches the wildcard pattern (case ignored).
   void removeMatching(const char* pattern);
   // Writes matching variables as script, sorted by name (case ignored): to
   // the file when a name is given (appending when asked), else through
   // Con::print. False when the file could not be opened.
   bool exportMatching(const char* pattern, const char* fileName, bool append);
   // Tab completion over the variable names (see Namespace::completeName).
   const char* completeName(const char* prefix, const char* previous, U32 baseLength, bool forward);
   // Frees every entry; the table is left with 15 empty buckets.
   void clear();

   U32 bucketCount() const { return hash ? hash->size : 0; }
   U32 entryCount() const { return hash ? hash->count : 0; }
   // Calls fn for every entry.
   template <class Fn>
   void forEach(Fn fn)
   {
      if (!hash)
         return;
      for (U32 i = 0; i < hash->size; i++)
         for (VariableEntry* e = hash->data[i]; e; e = e->nextEntry)
            fn(e);
   }

   VariableHash* hash = nullptr;
   EvalContext* context;
   InternedString scopeName = nullptr;       // function name of the frame
   Namespace* scopeNamespace = nullptr;      // namespace of the frame
   CodeBlock* code = nullptr;                // recorded at calls for the debugger
   U32 ip = 0;

   // Creates the bucket array on first use.
   void ensureHash();
   bool ownsHash() const { return hash && hash->owner == this; }

   VariableTable(const VariableTable&) = delete;
   VariableTable& operator=(const VariableTable&) = delete;

private:
   // The entry of that name, made when missing (or the one given: see
   // adopt); the buckets have room.
   VariableEntry* addToBuckets(InternedString name, VariableEntry* made = nullptr)
   {
      VariableHash* h = hash;
      const U32 bucket = h->bucketOf(name);
      for (VariableEntry* e = h->data[bucket]; e; e = e->nextEntry)
         if (e->name == name)
            return e;
      h->count++;
      VariableEntry* entry = made ? made : VariableEntry::create(name);
      if (bucket < 64)
         h->usedMask |= U64(1) << bucket;
      entry->nextEntry = h->data[bucket];
      h->data[bucket] = entry;
      return entry;
   }
   void grow();
   void clearLarge();
   // Frees the entries of one bucket (forgetting the current variable when
   // it is one of them).
   void clearBucket(VariableEntry*& bucket);
};

// The evaluation state shared by the interpreter and the console API.
class EvalContext
{
public:
   EvalContext();
   ~EvalContext();

   SimObject* thisObject = nullptr;          // object whose method runs
   VariableEntry* currentVariable = nullptr; // the variable the interpreter addresses
   bool traceOn = false;
   VariableTable globalVars;
   Vector<VariableTable*> stack;             // call frames, top last
   // Popped frames kept, emptied, for the next pushFrame (a script call
   // pushes and pops one each time).
   Vector<VariableTable*> freeFrames;
   enum { MaxFreeFrames = 256 };

   void pushFrame(InternedString functionName, Namespace* ns)
   {
      if (freeFrames.empty())
      {
         pushNewFrame(functionName, ns);
         return;
      }
      VariableTable* frame = freeFrames.last();
      freeFrames.decrement();
      frame->code = nullptr;
      frame->ip = 0;
      frame->scopeName = functionName;
      frame->scopeNamespace = ns;
      stack.push_back(frame);
   }
   // A frame sharing the variables of the frame at index (0 = bottom).
   void pushFrameRef(S32 index);
   void popFrame()
   {
      if (stack.empty())
         return;
      VariableTable* frame = stack.last();
      stack.decrement();
      // Frees the frame's variables (and forgets the current variable when
      // it is one of them); the emptied table waits for the next call.
      if (frame->ownsHash() && frame->context == this && freeFrames.size() < MaxFreeFrames)
      {
         frame->clear();
         freeFrames.push_back(frame);
         return;
      }
      dropFrame(frame);
   }
   U32 getFrameCount() const { return stack.size(); }
   VariableTable* topFrame() { return stack.empty() ? nullptr : stack.last(); }
   // Pops every frame and frees the global variables.
   void reset();

   EvalContext(const EvalContext&) = delete;
   EvalContext& operator=(const EvalContext&) = delete;

private:
   void pushNewFrame(InternedString functionName, Namespace* ns);
   void dropFrame(VariableTable* frame);
};

extern EvalContext gEvalState;

inline void VariableTable::clear()
{
   if (!hash)
      return;
   if (hash->size != InitialBuckets)
   {
      clearLarge();
      return;
   }
   // A frame holds a few variables in 15 buckets: visit only those used.
   for (U64 mask = hash->usedMask; mask; mask &= mask - 1)
      clearBucket(hash->data[__builtin_ctzll(mask)]);
   hash->usedMask = 0;
   hash->count = 0;
   hash->renewStamp();
}

inline void VariableTable::clearBucket(VariableEntry*& bucket)
{
   for (VariableEntry* e = bucket; e;)
   {
      VariableEntry* next = e->nextEntry;
      if (context && context->currentVariable == e)
         context->currentVariable = nullptr;
      VariableEntry::destroy(e);
      e = next;
   }
   bucket = nullptr;
}

// $Con::warnUndefinedVariables: warn when an undefined variable is read.
extern bool gConWarnUndefinedVariables;

// ---------------------------------------------------------------------------
// Namespaces

// Kinds of namespace entries.
enum NativeKind
{
   GroupMarkerKind = -3,
   InvalidKind = -1,
   ScriptFunctionKind = 0,
   StringCallbackKind = 1,
   IntCallbackKind = 2,
   FloatCallbackKind = 3,
   VoidCallbackKind = 4,
   BoolCallbackKind = 5,
};

// One function of a namespace: script code or a native callback.
class NamespaceEntry
{
public:
   Namespace* mNamespace = nullptr;
   NamespaceEntry* mNext = nullptr;
   InternedString mFunctionName = nullptr;
   S32 mKind = InvalidKind;
   S32 mMinArgs = 0;          // 0 = no limit; argc counts the name (and the object)
   S32 mMaxArgs = 0;
   const char* mUsage = "";
   InternedString mPackage = nullptr;
   CodeBlock* mCode = nullptr;   // script functions (reference counted)
   U32 mFunctionOffset = 0;
   // A native method called on its class (ConsoleStaticMethod): it runs
   // without an object.
   bool mStaticMethod = false;
   // A static method called on an instance (object.method(...)) acts as
   // when called on its class: the object's argument leaves argv, which
   // then holds the name and the arguments (argv[1] is overwritten).
   static void dropReceiver(S32* argc, const char*** argv)
   {
      (*argv)[1] = (*argv)[0];
      ++*argv;
      --*argc;
   }
   union
   {
      StringCallback mStringCallback;
      IntCallback mIntCallback;
      FloatCallback mFloatCallback;
      VoidCallback mVoidCallback;
      BoolCallback mBoolCallback;
      const char* mGroupName;
   } cb = {nullptr};

   // Calls the entry with the console's rules (argument count check, result
   // as text). The text of int, float and bool results lives in one shared
   // buffer that the next call overwrites.
   const char* invoke(S32 argc, const char** argv, EvalContext* state);
   // Drops the code block, if any, and the callback.
   void clear();
};

class Namespace
{
public:
   // Finds or creates the namespace of (name, package); null name = global.
   static Namespace* obtain(InternedString name, InternedString package = nullptr);
   static Namespace* find(InternedString name, InternedString package = nullptr);
   static Namespace* global();
   static Namespace* first() { return smNamespaceList; }
   Namespace* next() const { return mNext; }

   InternedString getName() const { return mName; }
   InternedString getPackage() const { return mPackage; }
   Namespace* getParent() const { return mParent; }
   AbstractClassRep* getClassRep() const { return mClassRep; }
   void setClassRep(AbstractClassRep* rep) { mClassRep = rep; }
   NamespaceEntry* getEntryList() const { return mEntryList; }
   const char* getLastUsage() const { return mLastUsage; }

   // The entry of that name here or along the parent chain; null when none.
   NamespaceEntry* lookupEntry(InternedString name);
   // Changes whenever a look-up may give another entry than before.
   static U32 cacheSequence() { return smCacheSequence; }
   // The entry of that name among this namespace's own entries.
   NamespaceEntry* findOwnEntry(InternedString name);

   // knownNew: the caller knows this namespace has no entry of that name, so
   // the search for one is skipped (registration at start-up).
   void addNative(InternedString name, StringCallback cb, const char* usage, S32 minArgs, S32 maxArgs,
                  bool knownNew = false);
   void addNative(InternedString name, IntCallback cb, const char* usage, S32 minArgs, S32 maxArgs,
                  bool knownNew = false);
   void addNative(InternedString name, FloatCallback cb, const char* usage, S32 minArgs, S32 maxArgs,
                  bool knownNew = false);
   void addNative(InternedString name, VoidCallback cb, const char* usage, S32 minArgs, S32 maxArgs,
                  bool knownNew = false);
   void addNative(InternedString name, BoolCallback cb, const char* usage, S32 minArgs, S32 maxArgs,
                  bool knownNew = false);
   void addScriptFunction(InternedString name, CodeBlock* block, U32 codeOffset);
   // A documentation-group marker entry ("<group>_<n>").
   void addGroupMarker(const char* groupName, const char* documentation);

   bool attachParent(Namespace* parent);
   bool detachParent(Namespace* parent);

   // Tab completion over the visible function names: among the names whose
   // first baseLength characters equal prefix's (case ignored), the next one
   // after previous (forward) or the one before it; null when none.
   const char* completeName(const char* prefix, const char* previous, U32 baseLength, bool forward);
   // Every visible entry, sorted by function name ignoring case.
   void collectEntries(Vector<NamespaceEntry*>& out);

   // Raises the global stamp and frees every lookup table.
   static void trashCache();
   // Releases the code block of every script entry of every namespace.
   static void releaseScriptCode();

   // Packages.
   static bool activatePackage(InternedString name);
   static bool deactivatePackage(InternedString name);
   static bool isPackage(InternedString name);
   static bool isPackageActive(InternedString name);
   static void unlinkPackages();
   static void relinkPackages();
   static U32 activePackageCount() { return smNumActivePackages; }
   static InternedString activePackage(U32 index) { return smActivePackages[index]; }

   enum { MaxActivePackages = 512 };

private:
   Namespace() = default;
   NamespaceEntry* createEntry(InternedString name, bool knownNew = false);
   void rebuildHash();
   // The nearest entry of that name along the chain, found namespace by
   // namespace (no table needed).
   NamespaceEntry* findAlongChain(InternedString name);
   // Entries of this namespace and its parents.
   U32 chainEntryCount() const;
   // A package's namespace and its base take each other's entries.
   static void exchangeEntries(Namespace* a, Namespace* b);

   InternedString mName = nullptr;
   InternedString mPackage = nullptr;
   Namespace* mParent = nullptr;
   Namespace* mNext = nullptr;
   AbstractClassRep* mClassRep = nullptr;
   U32 mRefCountToParent = 0;
   NamespaceEntry* mEntryList = nullptr;
   U32 mEntryCount = 0;
   NamespaceEntry** mHashTable = nullptr;
   U32 mHashSize = 0;
   U32 mHashSequence = 0;
   // Look-ups since the table was last built.
   U32 mStaleLookups = 0;
   const char* mLastUsage = nullptr;

   static Namespace* smNamespaceList;
   static Namespace* smGlobalNamespace;
   static U32 smCacheSequence;
   static InternedString smActivePackages[MaxActivePackages];
   static U32 smNumActivePackages;
   static U32 smOldNumActivePackages;
};

// ---------------------------------------------------------------------------
// Script parsers by file extension

struct ConsoleParser
{
   typedef const char* (*FileNameFn)();
   typedef S32 (*LineFn)();
   typedef S32 (*ParseFn)();
   typedef void (*RestartFn)();
   typedef void (*SetScanBufferFn)(const char* text, const char* fileName);

   ConsoleParser* next;
   char* extension;                // without the dot
   FileNameFn getCurrentFile;
   LineFn getCurrentLine;
   ParseFn parse;
   RestartFn restart;
   SetScanBufferFn setScanBuffer;

   // Adds a parser (newest first); false only when it cannot be allocated.
   static bool registerExtension(const char* extension, FileNameFn fileNameFn, LineFn lineFn,
                                 ParseFn parseFn, RestartFn restartFn,
                                 SetScanBufferFn setScanBufferFn, bool isDefault = false);
   // The parser for a file name's extension (case ignored), else the default.
   static ConsoleParser* forFileName(const char* fileName);
   static ConsoleParser* getDefault();
   static void freeAll();
};

// Registers the script language's scanner and parser as the "cs" parser and
// the default one. Defined beside the scanner; Con::startConsole calls it.
void registerScriptParser();

namespace Con
{
   // Releases every script function's code block (console shutdown).
   void releaseScriptCode();
}
