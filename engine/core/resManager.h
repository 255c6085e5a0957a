// ResourceManager: knows every file the game may read (the files below the
// mod-path folders, the entries of ".zip" archives found there, and files
// found on disk on demand), opens their data as streams, builds loaded
// resources through create functions registered per extension, shares them
// through lock counts and keeps unlocked ones cached until they are purged.
//
// Names are interned case-insensitively, so a file is found by any letter
// case, on disk and in archives. Every stream handed out must be given back
// through disposeStream.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class Stream;
class FileStream;
class FindMatch;
class ResourceObject;
class ResDictionary;

// Base of every loaded resource (bitmaps, fonts, chunk files, sounds ...).
class ResourceInstance
{
public:
   ResourceInstance() = default;
   virtual ~ResourceInstance() = default;

   ResourceObject* mSourceResource = nullptr;

   ResourceInstance(const ResourceInstance&) = delete;
   ResourceInstance& operator=(const ResourceInstance&) = delete;
};

typedef ResourceInstance* (*ResourceCreateFunction)(Stream& stream);

// The kinds of resource the create functions make. A loader names the kinds
// it reads, and a file whose extension makes another kind is neither built
// nor handed to it: a sound named "x.gft" never reads a font.
enum class ResourceKind : U32
{
   None = 0,
   Bitmap = 1,
   Font = 2,
   OldFont = 4,
   Sound = 8,
   Chunk = 16,
   Shape = 32,
   Other = 64,
   Any = 0xFFFFFFFFu,
};

constexpr ResourceKind operator|(ResourceKind a, ResourceKind b)
{
   return ResourceKind(U32(a) | U32(b));
}

constexpr bool hasKind(ResourceKind kinds, ResourceKind kind)
{
   return (U32(kinds) & U32(kind)) != 0;
}

// One known file.
class ResourceObject
{
public:
   enum Flags
   {
      FlagZipEntry = 1,
      FlagPlainFile = 2,
      FlagUnconfirmed = 4,
      // Its reader went past the file's budget: it is not read again while
      // the file is as it was then (its size and modification time), nor
      // until it is registered anew (a mod path set, the file written).
      FlagRefused = 8,
   };

   ResourceObject();
   ~ResourceObject();

   // Links of the unlocked list (set while cached with lock count 0).
   ResourceObject* prev = nullptr;
   ResourceObject* next = nullptr;
   // Next object in the same dictionary bucket.
   ResourceObject* nextEntry = nullptr;
   // Links of the list of all objects.
   ResourceObject* nextResource = nullptr;
   ResourceObject* prevResource = nullptr;

   S32 flags = 0;
   InternedString path = nullptr;      // folder part ('/' separators), null in the working folder
   InternedString name = nullptr;      // file name
   InternedString zipPath = nullptr;   // archive holding a zip entry (folder part)
   InternedString zipName = nullptr;   // archive file name
   U32 fileOffset = 0;                 // local header offset of a zip entry
   U32 fileSize = 0;                   // uncompressed size in bytes
   U32 compressedSize = 0;
   ResourceInstance* mInstance = nullptr;
   S32 lockCount = 0;
   U32 crc = 0xFFFFFFFFu;              // CRC-32 of the data, or -1 when not computed
   U32 zipCrc = 0;                     // the archive's CRC-32 of a zip entry's data
   // The file as it was when it was refused (FlagRefused): its size and
   // modification time (a zip entry's archive's).
   U64 refusedSize = 0;
   U64 refusedTime = 0;

   bool isZipEntry() const { return (flags & FlagZipEntry) != 0; }
   bool isPlainFile() const { return (flags & FlagPlainFile) != 0; }

   // Builds the instance from the data; null when it cannot be opened or no
   // create function fits. The caller owns the result.
   ResourceInstance* construct(bool computeCrc);
   // The file times of the file on disk (a zip entry answers its archive's).
   bool readFileTimes(U64* created, U64* modified) const;
   // The size and modification time of the file on disk (a zip entry
   // answers its archive's).
   bool readFileStamp(U64* size, U64* modified) const;
   // "path/name" (or "name") into buffer; false when it does not fit.
   bool getFullPath(char* buffer, U32 size) const;

   void unlink();                       // leaves the unlocked list
   void linkAfter(ResourceObject* obj); // joins the unlocked list after obj

   ResourceObject(const ResourceObject&) = delete;
   ResourceObject& operator=(const ResourceObject&) = delete;
};

// A lock on a resource; the resource is reached as the object's instance.
class ResourceHandle
{
public:
   ResourceHandle() = default;
   // Takes over one lock the caller holds on obj (from acquire).
   explicit ResourceHandle(ResourceObject* obj) : mObject(obj) {}
   ResourceHandle(const ResourceHandle& other);
   ResourceHandle& operator=(const ResourceHandle& other);
   ResourceHandle(ResourceHandle&& other) noexcept : mObject(other.mObject) { other.mObject = nullptr; }
   ResourceHandle& operator=(ResourceHandle&& other) noexcept;
   ~ResourceHandle() { release(); }

   void release();
   ResourceObject* getObject() const { return mObject; }
   ResourceInstance* getInstance() const;
   explicit operator bool() const { return mObject != nullptr; }

protected:
   ResourceObject* mObject = nullptr;
};

// A typed handle.
template <class T>
class Resource : public ResourceHandle
{
public:
   Resource() = default;
   explicit Resource(ResourceObject* obj) : ResourceHandle(obj) {}
   // Takes over the lock of an untyped handle (ResourceManager::load).
   Resource(ResourceHandle&& other) noexcept : ResourceHandle(static_cast<ResourceHandle&&>(other)) {}
   T* get() const { return static_cast<T*>(getInstance()); }
   T* operator->() const { return get(); }
   T& operator*() const { return *get(); }
};

class ResourceManager
{
public:
   enum
   {
      FullPathBufferSize = 1024,
      MatchPoolSize = 16384,
      MaxModPathsText = 511,
   };

   static void create();
   static void destroy();

   // ---- mod paths
   // Registers every file below the given folders (and archives named after
   // them). Paths are checked first: when none can be used nothing changes.
   bool setModPaths(const Vector<const char*>& paths);
   // Splits a ';'-separated list (at most 511 characters used).
   bool setModPaths(const char* semicolonList);
   const char* getModPaths() const { return mModPaths ? mModPaths : ""; }

   // ---- objects
   // A resource path is a path of the game: a leading '/' names the game's
   // own folder (as the folder listings read it), never the file-system
   // root, and a full path inside the game's folder is that same file; so
   // do "./" and "~/" (scriptForms: the forms a script's path takes when no
   // script folder applies), and "." segments name their own folder. Every
   // reader, writer and finder of files resolves a path here. Returns path
   // past what it drops (or a normalised copy, valid until the next call).
   static const char* gamePath(const char* path, bool scriptForms = true);
   ResourceObject* locate(const char* path);
   // The loaders: each names the kinds of file it reads. A file of another
   // kind (by its extension) is refused with a console error naming it, and
   // nothing of it is read or handed out.
   ResourceObject* acquire(const char* path, ResourceKind kinds, bool computeCrc = false);
   ResourceHandle load(const char* path, ResourceKind kinds, bool computeCrc = false)
   {
      return ResourceHandle(acquire(path, kinds, computeCrc));
   }
   void addLock(ResourceObject* obj);
   void releaseObject(ResourceObject* obj);
   ResourceInstance* createInstance(const char* path, ResourceKind kinds, bool computeCrc = false);
   bool insertInstance(const char* path, ResourceInstance* instance, bool extraLock = false);
   void addCreateFunction(const char* extension, ResourceCreateFunction fn, ResourceKind kind);
   ResourceCreateFunction findCreateFunction(InternedString name) const;
   // The kind the create function of the name's extension makes (None when
   // no create function fits).
   ResourceKind kindOf(const char* name) const;
   // Whether a loader of the kinds may read the file of obj; a console
   // error names the file when not.
   bool readsKind(ResourceObject* obj, ResourceKind kinds) const;
   static const char* kindName(ResourceKind kind);
   // The registered extensions, the newest first, with the kinds they make.
   template <class F>
   void forEachCreateFunction(F&& visit) const
   {
      for (CreateRecord* record = mCreateFunctions; record; record = record->next)
         visit(record->extension, record->kind);
   }
   void purge();
   // Purges, as purge does, the unlocked objects whose names end in
   // extension, all but the keep released last.
   void purgeUnlocked(const char* extension, U32 keep);
   // Forgets the object of a file (nothing when it is in use).
   void forget(const char* path);

   // ---- streams
   Stream* openFile(const char* path);
   Stream* loadStream(ResourceObject* obj);
   static void disposeStream(Stream* stream);
   // The whole file of obj, followed by a 0 byte, in a V_ALLOC'd buffer the
   // caller frees; *size is its length. Null when it cannot be opened (then
   // *opened is false) or read whole.
   char* readWholeFile(ResourceObject* obj, U32* size, bool* opened = nullptr);
   bool openForWriting(FileStream& stream, const char* path, S32 mode = 1);
   // Writing that replaces a file only when it is complete: the stream is
   // opened on a temporary file beside path; finishSafeWriting closes it and
   // renames it over path (keep true and no write failed) or removes it.
   bool openForSafeWriting(FileStream& stream, const char* path);
   bool finishSafeWriting(FileStream& stream, const char* path, bool keep);
   // Renames a complete temporary file over path and registers path.
   bool commitTempFile(const char* tempPath, const char* path);
   // Registers a plain file a writer of the engine opened or wrote at path
   // (a path of the game), so every reader and finder knows it at once: it
   // wins over everything of its name, and an instance built from its old
   // contents is dropped.
   void registerWrittenFile(const char* path);
   // The temporary name used for path ("<path>.tmp", shortened when the
   // name would pass the platform's bound).
   static void tempPathFor(const char* path, char* buffer, U32 size);
   // A name in a folder, "folder/name"; the name alone when the folder is
   // none or empty (a file in the game's top folder has no folder), so
   // that such a file is never looked for at the file-system root. False
   // when the result does not fit the buffer.
   static bool joinPath(char* buffer, U32 size, const char* folder, const char* name);

   // ---- queries
   U32 fileSize(const char* path);
   InternedString folderOf(const char* path);
   bool computeFileCrc(const char* path, U32* crc, U32 initial = 0xFFFFFFFFu);
   ResourceObject* nextMatch(const char* pattern, const char** fullPath, ResourceObject* after = nullptr);
   ResourceObject* nextMatchMulti(const char* patterns, const char** fullPath, ResourceObject* after = nullptr);
   void collectMatches(FindMatch& findMatch);
   static bool isWriteableFileName(const char* path);
   void setEchoFileLoads(bool on) { mEcho = on; }
   bool getEchoFileLoads() const { return mEcho; }

   // ---- missing files
   void trackMissingFiles(bool on);
   bool takeMissingFiles(Vector<char*>& list);
   void forgetMissingFiles();

   // ---- the shared position of the file-search script functions; when its
   // object is destroyed it moves to the object visited before it
   ResourceObject* getSearchPosition() const { return mSearchPosition; }
   void setSearchPosition(ResourceObject* obj) { mSearchPosition = obj; }

   // ---- inspection
   ResourceObject* firstObject() const { return mAllHead; }
   ResourceObject* firstUnlocked() const { return mUnlockedHead.next; }
   U32 objectCount() const { return mObjectCount; }
   // Counts the registrations of files (found on disk, listed from a mod
   // path or an archive, written by the engine): a file that was missing
   // may be there once the count has moved.
   U32 registrations() const { return mRegistrations; }
   ResDictionary* dictionary() const { return mDictionary; }

   ResourceManager(const ResourceManager&) = delete;
   ResourceManager& operator=(const ResourceManager&) = delete;

private:
   ResourceManager();
   ~ResourceManager();

   struct CreateRecord
   {
      InternedString extension;
      ResourceCreateFunction fn;
      ResourceKind kind;
      CreateRecord* next;
   };

   ResourceObject* createObject(InternedString path, InternedString name);
   void destroyObject(ResourceObject* obj);
   ResourceObject* findPlainFileSlot(InternedString path, InternedString name);
   // The object after `after` whose full path matches the pattern (any of
   // the ';'-separated patterns when several).
   ResourceObject* nextMatchOf(const char* pattern, bool several, const char** fullPath, ResourceObject* after);
   // The stream of obj's data, before its budget is opened.
   Stream* openStream(ResourceObject* obj);
   ResourceObject* registerPlainFile(InternedString path, InternedString name, U32 size);
   void registerArchive(InternedString archivePath, InternedString archiveName);
   bool isModPathUsable(const char* path, InternedString* archiveName);
   void noteMissing(const char* path);
   static void splitPath(const char* path, InternedString* folder, InternedString* name);

   CreateRecord* mCreateFunctions = nullptr;
   ResourceObject* mAllHead = nullptr;
   ResourceObject mUnlockedHead;   // sentinel of the unlocked list
   U32 mObjectCount = 0;
   U32 mRegistrations = 0;
   ResDictionary* mDictionary = nullptr;
   char* mModPaths = nullptr;
   bool mEcho = false;
   bool mTrackMissing = false;
   Vector<char*> mMissingFiles;
   ResourceObject* mSearchPosition = nullptr;
};

// The one resource manager (null before create and after destroy).
extern ResourceManager* gResourceManager;
