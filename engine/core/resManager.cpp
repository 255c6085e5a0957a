/*
 * Maps game paths to ResourceObjects, builds their instances on demand and caches them. A path is
 * reduced by gamePath, split into interned folder and name, and looked up in the dictionary; an
 * unknown plain file is registered on the spot. Besides the dictionary, a list of all objects
 * serves scans and searches, and a list of unlocked objects holds those whose last lock was
 * released, from which purging drops instances. Setting mod paths marks the known objects
 * unconfirmed and confirms what it finds again, so cached instances survive a rescan. Streams for
 * reading come from loadStream and go back through disposeStream.
 */
#include "core/resManager.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/frameAllocator.h"
#include "core/resDictionary.h"
#include "core/resizeStream.h"
#include "core/stringTable.h"
#include "core/zipAggregate.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>
#include <string>

// Drops an object's instance. The instance is detached first: its destructor
// may write its own file (a font cache), which finds the object without it.
static void detachInstance(ResourceObject* obj)
{
   ResourceInstance* instance = obj->mInstance;
   obj->mInstance = nullptr;
   delete instance;
}

ResourceManager* gResourceManager = nullptr;

namespace
{
   // Pref::ResourceManager::excludedDirectories: folder names that scans skip.
   // Bound as a string variable when the manager is created.
   const char* gExcludedDirectoriesPref = ".svn;CVS";

   void loadExcludedFromPref()
   {
      Platform::addExcludedDirectoryList(gExcludedDirectoriesPref);
   }

   // Frees a heap buffer or gives frame memory back at the end of a scope.
   class ScratchBuffer
   {
   public:
      // Takes frame memory if enough is left, otherwise the heap, where size 0 still gets one
      // byte. The mark is saved before allocating, so restoring it also gives up frame memory
      // taken later: these buffers must end in reverse order of creation.
      explicit ScratchBuffer(U32 size)
      {
         if (FrameAllocator::isInitialized() && FrameAllocator::remaining() >= size)
         {
            mFrame = true;
            mMark = FrameAllocator::getWaterMark();
            mData = static_cast<U8*>(FrameAllocator::alloc(size));
         }
         else
            mData = static_cast<U8*>(V_ALLOC(size ? size : 1));
      }
      ~ScratchBuffer()
      {
         if (mFrame)
            FrameAllocator::setWaterMark(mMark);
         else
            V_FREE(mData);
      }
      U8* data() const { return mData; }
      ScratchBuffer(const ScratchBuffer&) = delete;
      ScratchBuffer& operator=(const ScratchBuffer&) = delete;

   private:
      bool mFrame = false;
      U32 mMark = 0;
      U8* mData = nullptr;
   };

   bool acceptNonZipEntry(const ResourceObject* obj)
   {
      // A zip entry confirmed in this pass keeps its object; anything else of
      // that name (a plain file, an unconfirmed object) is reused.
      return obj->flags != ResourceObject::FlagZipEntry;
   }

   // Holds the path that nextMatch and nextMatchMulti hand out. The next search step overwrites
   // it, so a caller that wants to keep the path copies it.
   char gFullPathBuffer[ResourceManager::FullPathBufferSize];
   // The paths accepted by collectMatches lie here end to end, each with its terminating 0. A new
   // collection starts at the beginning again and overwrites them.
   char gMatchPool[ResourceManager::MatchPoolSize];

   const char* orEmpty(const char* text)
   {
      return text ? text : "";
   }
}

// ---------------------------------------------------------------------------
// ResourceObject

ResourceObject::ResourceObject() = default;
ResourceObject::~ResourceObject() = default;

// Also works on an object in no list, whose links are both null. No head pointer needs care,
// because the list begins with a ResourceObject that stays in place.
void ResourceObject::unlink()
{
   if (prev)
      prev->next = next;
   if (next)
      next->prev = prev;
   prev = next = nullptr;
}

void ResourceObject::linkAfter(ResourceObject* obj)
{
   // Has to come before obj->next is read: this object may be the very one that follows obj, and
   // the link would then point to itself.
   unlink();
   prev = obj;
   next = obj->next;
   if (obj->next)
      obj->next->prev = this;
   obj->next = this;
}

bool ResourceObject::getFullPath(char* buffer, U32 size) const
{
   // The length is worked out before anything is written, so a path that does not fit gives an
   // empty string and false, not a cut path. Folder "a/b" and name "c.txt" need 9 characters,
   // hence a buffer of at least 10.
   U32 need = path ? U32(strLength(path) + 1 + strLength(name)) : U32(strLength(orEmpty(name)));
   if (need + 1 > size)
   {
      if (size)
         buffer[0] = 0;
      return false;
   }
   if (path)
      strFormat(buffer, size, "%s/%s", path, name);
   else
      strFormat(buffer, size, "%s", orEmpty(name));
   return true;
}

bool ResourceObject::readFileTimes(U64* created, U64* modified) const
{
   char full[ResourceManager::FullPathBufferSize];
   // For a zip entry, a formatted length that reaches the last place of the buffer counts as cut
   // and fails, so the times of some other, shorter path are not read.
   bool ok;
   if (isZipEntry())
   {
      // An entry has no file of its own: it carries its archive's times.
      if (zipPath)
         ok = strFormat(full, sizeof(full), "%s/%s", zipPath, orEmpty(zipName)) < S32(sizeof(full) - 1);
      else
         ok = strFormat(full, sizeof(full), "%s", orEmpty(zipName)) < S32(sizeof(full) - 1);
   }
   else
      ok = getFullPath(full, sizeof(full));
   return ok && Platform::getFileTimes(full, created, modified);
}

// Size and modification time together let construct notice that a refused file was replaced. A zip
// entry is stamped with its archive's values, so replacing the archive gives its refused entries
// another try.
bool ResourceObject::readFileStamp(U64* size, U64* modified) const
{
   char full[ResourceManager::FullPathBufferSize];
   bool ok;
   if (isZipEntry())
      ok = zipPath ? strFormat(full, sizeof(full), "%s/%s", zipPath, orEmpty(zipName)) < S32(sizeof(full) - 1)
                   : strFormat(full, sizeof(full), "%s", orEmpty(zipName)) < S32(sizeof(full) - 1);
   else
      ok = getFullPath(full, sizeof(full));
   const S64 bytes = ok ? Platform::fileSizeOf(full) : -1;
   if (bytes < 0 || !Platform::getFileTimes(full, nullptr, modified))
      return false;
   *size = U64(bytes);
   return true;
}

// Builds a new instance and returns it without storing it in mInstance: acquire does that, while
// createInstance passes it on outside the cache. The result is null for a refused file, a failed
// open, an extension without create function, or damaged data.
ResourceInstance* ResourceObject::construct(bool computeCrc)
{
   if (!gResourceManager)
      return nullptr;
   if (flags & FlagRefused)
   {
      // A refusal holds for the file as it was: one copied over it since
      // is read.
      U64 size = 0, modified = 0;
      if (!readFileStamp(&size, &modified) || (size == refusedSize && modified == refusedTime))
         return nullptr;
      flags &= ~FlagRefused;
   }
   Stream* stream = gResourceManager->loadStream(this);
   if (!stream)
      return nullptr;

   // Files with one of the three listed extensions get a checksum even when none is asked for. The
   // lowered extension is searched for inside the list: ".TER" becomes ".ter" and is found, ".png"
   // is not. Without a checksum crc is set to 0xFFFFFFFF.
   const char* ext = strFindLastChar(orEmpty(name), '.');
   bool wantCrc = computeCrc;
   if (!wantCrc && ext)
   {
      char lowered[256];
      strCopyN(lowered, ext, sizeof(lowered) - 1);
      lowered[sizeof(lowered) - 1] = 0;
      strToLower(lowered);
      wantCrc = strFind(".ter.dif.qts", lowered) != nullptr;
   }
   crc = wantCrc ? crc32Stream(stream, kCrc32Start) : 0xFFFFFFFFu;

   ResourceCreateFunction fn = gResourceManager->findCreateFunction(name);
   if (!fn)
   {
      Con::error("ResourceObject::construct: NULL resource create function for '%s'.", orEmpty(name));
      gResourceManager->disposeStream(stream);
      return nullptr;
   }
   ResourceInstance* instance = fn(*stream);
   if (instance && stream->getStatus() == Stream::StreamIOError)
   {
      // The data proved damaged (a zip entry's CRC or compressed data): what
      // was built from it is not kept.
      Con::error("ResourceObject::construct: '%s' is damaged and was not loaded.", orEmpty(name));
      delete instance;
      instance = nullptr;
   }
   if (instance)
      instance->mSourceResource = this;
   // A file past its budget costs that once: every loader after the first
   // is refused at once.
   if (stream->budget().refused())
   {
      flags |= FlagRefused;
      // If no stamp can be read now, zeros are kept; a later readable stamp will then differ from
      // them and lift the refusal.
      if (!readFileStamp(&refusedSize, &refusedTime))
         refusedSize = refusedTime = 0;
   }
   // Comes last because the status and the budget are still read from the stream above.
   gResourceManager->disposeStream(stream);
   return instance;
}

// ---------------------------------------------------------------------------
// ResourceHandle

ResourceHandle::ResourceHandle(const ResourceHandle& other) : mObject(other.mObject)
{
   // A handle with an object stands for one lock, so the copy takes a lock of its own and both
   // handles release independently.
   if (mObject && gResourceManager)
      gResourceManager->addLock(mObject);
}

ResourceHandle& ResourceHandle::operator=(const ResourceHandle& other)
{
   if (this == &other)
      return *this;
   // The new object is locked before the old one is released, so its count cannot fall to zero in
   // between and expose it to a purge.
   if (other.mObject && gResourceManager)
      gResourceManager->addLock(other.mObject);
   release();
   mObject = other.mObject;
   return *this;
}

ResourceHandle& ResourceHandle::operator=(ResourceHandle&& other) noexcept
{
   if (this != &other)
   {
      // Only the lock held so far is released. The other handle's lock moves over with the
      // pointer, which is why that handle is emptied without touching the count.
      release();
      mObject = other.mObject;
      other.mObject = nullptr;
   }
   return *this;
}

// Without a manager the handle merely drops its pointer: the objects were deleted together with
// the manager, and there is no lock left to return.
void ResourceHandle::release()
{
   if (mObject && gResourceManager)
      gResourceManager->releaseObject(mObject);
   mObject = nullptr;
}

ResourceInstance* ResourceHandle::getInstance() const
{
   return mObject ? mObject->mInstance : nullptr;
}

// ---------------------------------------------------------------------------
// Life cycle

ResourceManager::ResourceManager()
{
   mDictionary = V_NEW ResDictionary;
}

ResourceManager::~ResourceManager()
{
   // Drops the unlocked instances while the lists and the dictionary are still whole. The loop
   // below then deletes the remaining objects with their instances, locked or not.
   purge();
   if (mModPaths)
      V_FREE(mModPaths);
   mModPaths = nullptr;
   while (mAllHead)
   {
      ResourceObject* obj = mAllHead;
      mAllHead = obj->nextResource;
      detachInstance(obj);
      delete obj;
   }
   mObjectCount = 0;
   while (mCreateFunctions)
   {
      CreateRecord* record = mCreateFunctions;
      mCreateFunctions = record->next;
      delete record;
   }
   forgetMissingFiles();
   delete mDictionary;
   mDictionary = nullptr;
}

void ResourceManager::create()
{
   if (gResourceManager)
      return;
   gResourceManager = V_NEW ResourceManager;
   Platform::setExcludedDirectoryLoader(loadExcludedFromPref);
   Con::bindVariable("Pref::ResourceManager::excludedDirectories", TypeString, &gExcludedDirectoriesPref);
}

void ResourceManager::destroy()
{
   if (!gResourceManager)
      return;
   Platform::setExcludedDirectoryLoader(nullptr);
   // The global is cleared only after the destructor has finished, so instance destructors that
   // run meanwhile still see a manager.
   delete gResourceManager;
   gResourceManager = nullptr;
}

// ---------------------------------------------------------------------------
// Objects

void ResourceManager::splitPath(const char* path, InternedString* folder, InternedString* name)
{
   // The cut is at the last slash: "data/shapes/a.dts" gives folder "data/shapes" and name
   // "a.dts", while "main.cs" gives a null folder. Both parts are interned because the dictionary
   // compares pointers.
   const char* slash = strFindLastChar(path, '/');
   if (!slash)
   {
      *folder = nullptr;
      *name = gStringTable->intern(path);
      return;
   }
   *folder = gStringTable->internN(path, S32(slash - path));
   *name = gStringTable->intern(slash + 1);
}

// The object starts unconfirmed; callers that know its source set the flags afterwards and then
// move it within its bucket. It goes to the head of the list of all objects, so walks meet the
// newest first and a walk already under way does not meet it.
ResourceObject* ResourceManager::createObject(InternedString path, InternedString name)
{
   ResourceObject* obj = V_NEW ResourceObject;
   obj->nextResource = mAllHead;
   if (mAllHead)
      mAllHead->prevResource = obj;
   mAllHead = obj;
   mObjectCount++;
   mRegistrations++;
   obj->flags = ResourceObject::FlagUnconfirmed;
   mDictionary->insert(obj, path, name);
   return obj;
}

void ResourceManager::destroyObject(ResourceObject* obj)
{
   obj->unlink();
   mDictionary->remove(obj);
   if (obj->prevResource)
      obj->prevResource->nextResource = obj->nextResource;
   else
      mAllHead = obj->nextResource;
   if (obj->nextResource)
      obj->nextResource->prevResource = obj->prevResource;
   // A remembered search position moves back to the object before, whose nextResource now leads to
   // the one after obj. If obj was first, the position becomes null.
   if (mSearchPosition == obj)
      mSearchPosition = obj->prevResource;
   mObjectCount--;
   // The instance goes only after the object has left the lists and the dictionary, so a
   // destructor that looks up its own file does not find an object about to be deleted.
   detachInstance(obj);
   delete obj;
}

// Reduces the spellings of a game path to one relative form, so that each file has one key in the
// dictionary. With the working folder "/games/x", "/games/x/data/a.cs" becomes "data/a.cs"; with
// scriptForms, "~/data/./a.cs" does too. The result points into the argument or into a buffer of
// this thread, so it is not to be freed.
const char* ResourceManager::gamePath(const char* path, bool scriptForms)
{
   if (!path)
      return path;
   // The forms that name the game's own folder: a leading '/' (as the
   // folder listings read it), the game folder's full path, "./" (the
   // folder of a script at the game's root) and "~/" (its mod folder),
   // however they are repeated.
   const char* root = getWorkingDirectory();
   const std::size_t rootLength = root ? strLength(root) : 0;
   for (;;)
   {
      // The full root is tried before the single '/', which would strip only its first character
      // and leave "games/x/data". Requiring a '/' after the root keeps a neighbour such as
      // "/games/xy" from matching "/games/x".
      if (rootLength > 1 && strCompareN(path, root, rootLength) == 0 && path[rootLength] == '/')
         path += rootLength + 1;
      else if (path[0] == '/')
         path++;
      else if (scriptForms && (path[0] == '.' || path[0] == '~') && path[1] == '/')
         path += 2;
      else
         break;
   }
   // "." segments inside the path name the folder they stand in.
   if (!scriptForms)
      return path;
   const char* inner = path;
   // Looks for a segment that is exactly "."; names such as ".svn" and ".." are stepped over. If
   // there is none, the argument is returned without a copy.
   while ((inner = std::strstr(inner, "/.")) && inner[2] != '/' && inner[2] != '\0')
      inner += 2;
   if (!inner)
      return path;
   // The text holds until the next call on this thread that has to remove a segment. A result
   // passed in again returns above, before the buffer is cleared, so methods that reduce a path
   // may hand it to others that do so again.
   thread_local std::string normal;
   normal.clear();
   for (const char* p = path; *p;)
   {
      // Drops the slash and the dot but not what follows: in "a/././b" the two pairs go in turn
      // and "/b" is copied, which gives "a/b".
      if (p[0] == '/' && p[1] == '.' && (p[2] == '/' || p[2] == '\0'))
      {
         p += 2;
         continue;
      }
      normal.push_back(*p++);
   }
   return normal.c_str();
}

// The common way from a path to its object for acquire, createInstance, openFile and the queries.
// A known file is answered from the dictionary; a missing one asks the file system again each
// time, since failures are noted but not cached.
ResourceObject* ResourceManager::locate(const char* path)
{
   path = ResourceManager::gamePath(path);
   // Nothing outside the game's folder is read, as nothing there is written.
   if (!path || !*path || !Platform::isSafeWritePath(path))
      return nullptr;
   InternedString folder, name;
   splitPath(path, &folder, &name);
   ResourceObject* obj = mDictionary->find(folder, name);
   if (obj)
      return obj;

   // Not known: a plain file on disk (by any letter case) is registered now.
   S64 size = Platform::fileSizeOf(path);
   // A file the size query does not find may still open, and its length is then used.
   if (size < 0)
   {
      File file;
      if (file.open(path, File::Read) == File::Ok)
         size = S64(file.length());
   }
   if (size < 0)
   {
      noteMissing(path);
      return nullptr;
   }
   obj = createObject(folder, name);
   obj->flags = ResourceObject::FlagPlainFile;
   // The cap keeps a large file from looking small: 5 GiB would otherwise wrap to 1 GiB in 32
   // bits.
   obj->fileSize = obj->compressedSize = size > 0xFFFFFFFFll ? 0xFFFFFFFFu : U32(size);
   // Creation put the object at the head of its bucket. This moves it behind the plain files at
   // the front, yet ahead of zip entries.
   mDictionary->pushBehind(obj, ResourceObject::FlagPlainFile);
   return obj;
}

// On success the object carries one more lock, which the caller must give back through
// releaseObject. On null no lock is left behind.
ResourceObject* ResourceManager::acquire(const char* path, ResourceKind kinds, bool computeCrc)
{
   ResourceObject* obj = locate(path);
   if (!obj || !readsKind(obj, kinds))
      return nullptr;
   // A checksum is computed only while constructing, so an instance nobody holds is dropped and
   // built again. One that is locked stays, together with the crc it has.
   if (obj->lockCount == 0 && obj->mInstance && computeCrc)
   {
      detachInstance(obj);
   }
   // Locked and off the unlocked list before construct runs: a purge or a forget of this path from
   // inside a create function then leaves the object in place.
   obj->lockCount++;
   obj->unlink();
   if (!obj->mInstance)
   {
      obj->mInstance = obj->construct(computeCrc);
      if (!obj->mInstance)
      {
         // The count is taken back directly, not through releaseObject, which would put an object
         // without an instance on the unlocked list.
         obj->lockCount--;
         return nullptr;
      }
   }
   return obj;
}

// Objects on the unlocked list lose their instance in a purge, so a locked one must leave it. A
// further lock finds the object already off the list.
void ResourceManager::addLock(ResourceObject* obj)
{
   if (!obj)
      return;
   obj->lockCount++;
   obj->unlink();
}

// The last release keeps the instance cached and puts the object at the front of the unlocked
// list, so that list runs from the latest release to the oldest. A count already at zero is left
// as it is.
void ResourceManager::releaseObject(ResourceObject* obj)
{
   if (!obj || obj->lockCount <= 0)
      return;
   if (--obj->lockCount == 0)
      obj->linkAfter(&mUnlockedHead);
}

// Builds a fresh instance that the manager does not keep, even if the object has a cached one; no
// lock is taken, and deleting the result is up to the caller.
ResourceInstance* ResourceManager::createInstance(const char* path, ResourceKind kinds, bool computeCrc)
{
   ResourceObject* obj = locate(path);
   return obj && readsKind(obj, kinds) ? obj->construct(computeCrc) : nullptr;
}

ResourceKind ResourceManager::kindOf(const char* name) const
{
   const char* dot = name ? strFindLastChar(name, '.') : nullptr;
   if (!dot)
      return ResourceKind::None;
   for (CreateRecord* record = mCreateFunctions; record; record = record->next)
      if (strCompareNoCase(record->extension, dot) == 0)
         return record->kind;
   return ResourceKind::None;
}

// Checked by extension before the file is opened, so that a loader asking for bitmaps is not
// handed the instance of a sound.
bool ResourceManager::readsKind(ResourceObject* obj, ResourceKind kinds) const
{
   // A name no create function reads is left to the loader (it may hold an
   // instance made in memory, or fail to build as before).
   const ResourceKind kind = kindOf(obj->name);
   if (kind == ResourceKind::None || hasKind(kinds, kind))
      return true;
   char full[FullPathBufferSize];
   obj->getFullPath(full, sizeof(full));
   Con::error("ResourceManager - '%s' holds %s; this loader reads none.", full, kindName(kind));
   return false;
}

// These texts appear in the error message of readsKind and in the result of the script function
// getResourceTypes, so a change here is visible to scripts.
const char* ResourceManager::kindName(ResourceKind kind)
{
   switch (kind)
   {
   case ResourceKind::Bitmap:
      return "a bitmap";
   case ResourceKind::Font:
      return "a font cache";
   case ResourceKind::OldFont:
      return "an old font";
   case ResourceKind::Sound:
      return "a sound";
   case ResourceKind::Chunk:
      return "a chunk file";
   case ResourceKind::Shape:
      return "a shape";
   default:
      return "another kind of resource";
   }
}

// Caches an instance made in memory under a path, with or without a file of that name. On true the
// manager owns the instance; on false, for example when the object already has one, it remains the
// caller's.
bool ResourceManager::insertInstance(const char* path, ResourceInstance* instance, bool extraLock)
{
   path = ResourceManager::gamePath(path);
   if (!path || !*path || !instance)
      return false;
   InternedString folder, name;
   splitPath(path, &folder, &name);
   ResourceObject* obj = mDictionary->find(folder, name);
   if (!obj)
      obj = createObject(folder, name);
   if (obj->mInstance)
      return false;
   // Behind zip entries and plain files alike, so an object that has a file behind it stays ahead
   // in lookups.
   mDictionary->pushBehind(obj, ResourceObject::FlagZipEntry | ResourceObject::FlagPlainFile);
   obj->mInstance = instance;
   instance->mSourceResource = obj;
   obj->unlink();
   // The count is set one higher than wanted and then released. Without the extra lock, 1 falls to
   // 0 and releaseObject puts the object on the unlocked list; with it, 2 falls to 1 and the
   // object stays locked.
   obj->lockCount = extraLock ? 2 : 1;
   releaseObject(obj);
   return true;
}

// The extension must include its dot, since lookups compare from the last dot of a file name. New
// records go to the front of the list, so a later registration for the same extension overrides
// the earlier one.
void ResourceManager::addCreateFunction(const char* extension, ResourceCreateFunction fn, ResourceKind kind)
{
   if (!extension || !fn)
      return;
   const char* dot = strFindLastChar(extension, '.');
   CreateRecord* record = V_NEW CreateRecord;
   record->extension = gStringTable->intern(dot ? dot : extension);
   record->fn = fn;
   record->kind = kind;
   record->next = mCreateFunctions;
   mCreateFunctions = record;
}

ResourceCreateFunction ResourceManager::findCreateFunction(InternedString name) const
{
   const char* dot = name ? strFindLastChar(name, '.') : nullptr;
   if (!dot)
      return nullptr;
   for (CreateRecord* record = mCreateFunctions; record; record = record->next)
      if (strCompareNoCase(record->extension, dot) == 0)
         return record->fn;
   return nullptr;
}

void ResourceManager::purge()
{
   ResourceObject* obj = mUnlockedHead.next;
   while (obj)
   {
      ResourceObject* next = obj->next;
      obj->unlink();
      // An unconfirmed object has no known file to build its instance from again, so it goes
      // altogether. The others lose only the instance and are rebuilt by the next acquire.
      if (obj->flags & ResourceObject::FlagUnconfirmed)
         destroyObject(obj);
      else
      {
         detachInstance(obj);
      }
      obj = next;
   }
}

void ResourceManager::purgeUnlocked(const char* extension, U32 keep)
{
   if (!extension || !*extension)
      return;
   const U32 extensionLength = U32(strLength(extension));
   // The walk starts over after each purge: an instance's destructor may
   // write its file and so change the list.
   for (;;)
   {
      U32 kept = 0;
      ResourceObject* victim = nullptr;
      for (ResourceObject* obj = mUnlockedHead.next; obj && !victim; obj = obj->next)
      {
         const U32 length = obj->name ? U32(strLength(obj->name)) : 0;
         if (!obj->mInstance || length < extensionLength ||
             strCompareNoCase(obj->name + length - extensionLength, extension) != 0)
            continue;
         if (kept < keep)
            kept++;
         else
            victim = obj;
      }
      if (!victim)
         return;
      // Each round takes its victim off the list, which is what brings the outer loop to an end.
      victim->unlink();
      if (victim->flags & ResourceObject::FlagUnconfirmed)
         destroyObject(victim);
      else
         detachInstance(victim);
   }
}

// Removes the object that a lookup of this path finds first, so the next locate can consult the
// disk. A locked object stays because its holders still point to it.
void ResourceManager::forget(const char* path)
{
   path = ResourceManager::gamePath(path);
   if (!path || !*path)
      return;
   InternedString folder, name;
   splitPath(path, &folder, &name);
   ResourceObject* obj = mDictionary->find(folder, name);
   if (obj && obj->lockCount == 0)
      destroyObject(obj);
}

// ---------------------------------------------------------------------------
// Mod paths

bool ResourceManager::isModPathUsable(const char* path, InternedString* archiveName)
{
   *archiveName = nullptr;
   if (!path || !*path)
      return false;

   // The archive named path + ".zip", found by any letter case in the folder
   // that holds the path (the working folder for a one-level path), and
   // registered where it lies. A walk of the whole working tree for a file of
   // that name would be slow, and an archive found in some other folder could
   // not be opened under the path it would be registered with (its entries
   // would name a folder other than the mod path), so other folders are not
   // searched.
   char archive[FullPathBufferSize];
   if (strFormat(archive, sizeof(archive), "%s.zip", path) >= S32(sizeof(archive) - 1))
      return false;
   const char* slash = strFindLastChar(archive, '/');
   char parent[FullPathBufferSize];
   const char* leaf = archive;
   parent[0] = 0;
   // Splits the archive's path for the listing: "games/base" gives parent "games" and leaf
   // "base.zip", while "base" leaves the parent empty.
   if (slash)
   {
      strCopyN(parent, archive, std::size_t(slash - archive));
      parent[slash - archive] = 0;
      leaf = slash + 1;
   }
   Vector<FileInfoEntry> files;
   Platform::listFiles(parent, files, 0);
   for (const FileInfoEntry& f : files)
   {
      // The spelling from the listing is kept, so an archive stored as "Base.ZIP" is registered
      // and later opened under the name it has on disk.
      if (strCompareNoCase(f.name, leaf) == 0)
      {
         *archiveName = f.name;
         break;
      }
   }

   // The folder itself: exactly that name, not excluded.
   const char* pathSlash = strFindLastChar(path, '/');
   bool folder;
   if (pathSlash)
   {
      char base[FullPathBufferSize];
      strCopyN(base, path, std::size_t(pathSlash - path));
      base[pathSlash - path] = 0;
      folder = Platform::hasSubfolderNamed(base, pathSlash + 1) && !Platform::isExcludedDirectory(pathSlash + 1);
   }
   else
      folder = Platform::hasSubfolderNamed("", path) && !Platform::isExcludedDirectory(path);
   // Either one is enough. If both exist, setModPaths registers the archive first and the folder's
   // files after it.
   return folder || *archiveName;
}

// Zip entries confirmed in this pass are passed over, so a plain file and an archived file of the
// same name exist side by side as two objects, and their order in the bucket decides between them.
ResourceObject* ResourceManager::findPlainFileSlot(InternedString path, InternedString name)
{
   ResourceObject* obj = mDictionary->findIf(path, name, acceptNonZipEntry);
   if (!obj)
      obj = createObject(path, name);
   return obj;
}

ResourceObject* ResourceManager::registerPlainFile(InternedString path, InternedString name, U32 size)
{
   ResourceObject* obj = findPlainFileSlot(path, name);
   mRegistrations++;
   obj->flags = ResourceObject::FlagPlainFile;
   obj->fileOffset = 0;
   obj->fileSize = obj->compressedSize = size;
   // A reused object may have described an archive entry in an earlier pass, and its old archive
   // and checksum must not stay with a plain file.
   obj->zipPath = obj->zipName = nullptr;
   obj->zipCrc = 0;
   mDictionary->pushBehind(obj, ResourceObject::FlagPlainFile);
   return obj;
}

void ResourceManager::registerArchive(InternedString archivePath, InternedString archiveName)
{
   char full[FullPathBufferSize];
   if (archivePath)
      strFormat(full, sizeof(full), "%s/%s", archivePath, archiveName);
   else
      strFormat(full, sizeof(full), "%s", archiveName);

   // Needed only for the archive's directory: offset, sizes and checksum are copied into the
   // objects, and openStream opens the archive by name when an entry is read.
   ZipAggregate zip;
   if (!zip.open(full))
   {
      Con::error("Error opening zip (%s/%s), need to handle this better...", orEmpty(archivePath), archiveName);
      return;
   }
   for (const ZipEntry& entry : zip.entries())
   {
      // The object of the same entry of the same archive is kept (with its
      // cached instance): unconfirmed from an earlier pass, or confirmed in
      // this one when two mod paths reach the same archive. Otherwise the
      // entry gets an object of its own.
      ResourceObject* obj = nullptr;
      // Walking on from the first match also meets objects of other names that share the bucket,
      // hence the renewed comparison of path and name.
      for (ResourceObject* o = mDictionary->find(entry.path, entry.name); o; o = o->nextEntry)
      {
         if (o->path == entry.path && o->name == entry.name &&
             (o->flags == ResourceObject::FlagUnconfirmed || o->flags == ResourceObject::FlagZipEntry) &&
             o->zipPath == archivePath && o->zipName == archiveName)
         {
            obj = o;
            break;
         }
      }
      if (!obj)
         obj = createObject(entry.path, entry.name);
      mRegistrations++;
      obj->flags = ResourceObject::FlagZipEntry;
      obj->fileOffset = entry.fileOffset;
      obj->fileSize = entry.uncompressedSize;
      obj->compressedSize = entry.compressedSize;
      obj->zipPath = archivePath;
      obj->zipName = archiveName;
      obj->zipCrc = entry.crc;
      // Behind the plain files but ahead of zip entries registered before, so of two archives with
      // the same entry the one registered last wins.
      mDictionary->pushBehind(obj, ResourceObject::FlagPlainFile);
   }
}

// Works in stages: check the paths, mark all objects unconfirmed, register what archives and
// folders contain, store the joined text, and destroy objects that were neither confirmed nor in
// use. False means that no path was usable and the registered files are unchanged.
bool ResourceManager::setModPaths(const Vector<const char*>& paths)
{
   Platform::loadExcludedDirectories();

   // Check every path before anything changes: with no usable path the
   // files known so far stay as they are.
   Vector<const char*> accepted;
   Vector<InternedString> archives;
   for (const char* path : paths)
   {
      InternedString archive = nullptr;
      if (isModPathUsable(path, &archive))
      {
         accepted.push_back(path);
         archives.push_back(archive);
      }
      else
         Con::error("setModPaths: invalid mod path directory name: '%s'", orEmpty(path));
   }
   if (accepted.empty())
   {
      Platform::clearExcludedDirectories();
      return false;
   }

   // The flags are overwritten as a whole, so a noted refusal is lifted as well and the file gets
   // another try. Instances and locks are untouched.
   for (ResourceObject* obj = mAllHead; obj; obj = obj->nextResource)
      obj->flags = ResourceObject::FlagUnconfirmed;

   for (U32 i = 0; i < accepted.size(); i++)
   {
      const char* path = accepted[i];
      if (archives[i])
      {
         // The archive named after the path; it is seen as that folder.
         char archive[FullPathBufferSize];
         strFormat(archive, sizeof(archive), "%s.zip", path);
         const char* slash = strFindLastChar(archive, '/');
         InternedString archivePath = slash ? gStringTable->internN(archive, S32(slash - archive)) : nullptr;
         S64 size = Platform::fileSizeOf(archive);
         if (size < 0)
         {
            File file;
            if (file.open(archive, File::Read) == File::Ok)
               size = S64(file.length());
         }
         ResourceObject* obj = registerPlainFile(archivePath, archives[i], size < 0 ? 0 : size > 0xFFFFFFFFll ? 0xFFFFFFFFu : U32(size));
         // Set after registerPlainFile, which clears both fields.
         obj->zipPath = archivePath;
         obj->zipName = archives[i];
         registerArchive(archivePath, archives[i]);
      }

      Vector<FileInfoEntry> files;
      Platform::listFiles(path, files, -1);
      for (const FileInfoEntry& f : files)
      {
         registerPlainFile(f.folder, f.name, f.size);
         const char* ext = strFindLastChar(f.name, '.');
         if (ext && strCompareNoCase(ext, ".zip") == 0)
            registerArchive(f.folder, f.name);
      }
   }
   Platform::clearExcludedDirectories();

   // The accepted paths joined with ';'.
   U32 length = 0;
   // Each path counts one extra for its ';'. For "a" and "bc" that makes 5, and 6 bytes are
   // allocated for the 5 that "a;bc" takes with its 0.
   for (const char* path : accepted)
      length += U32(strLength(path)) + 1;
   // The old text is freed before the new one is joined, so the given paths must not point into
   // it. The overload for a semicolon list passes pointers into its own copy.
   if (mModPaths)
      V_FREE(mModPaths);
   mModPaths = static_cast<char*>(V_ALLOC(length + 1));
   mModPaths[0] = 0;
   for (U32 i = 0; i < accepted.size(); i++)
   {
      if (i)
         strAppend(mModPaths, ";");
      strAppend(mModPaths, accepted[i]);
   }

   // Forget what no path confirmed and nothing holds.
   ResourceObject* obj = mAllHead;
   while (obj)
   {
      ResourceObject* next = obj->nextResource;
      // An unconfirmed object with an instance or a lock stays, so existing handles keep a valid
      // pointer. Once it is on the unlocked list, a purge removes it.
      if (obj->flags == ResourceObject::FlagUnconfirmed && !obj->mInstance && obj->lockCount == 0)
         destroyObject(obj);
      obj = next;
   }
   return true;
}

// Cuts a copy of the text in place, so the paths point into the local buffer and hold only for the
// call. Empty pieces are skipped: "base;;mod" gives "base" and "mod". Text beyond MaxModPathsText
// is dropped.
bool ResourceManager::setModPaths(const char* semicolonList)
{
   char buffer[MaxModPathsText + 1];
   strCopyN(buffer, semicolonList ? semicolonList : "", MaxModPathsText);
   buffer[MaxModPathsText] = 0;

   Vector<const char*> paths;
   char* p = buffer;
   while (*p)
   {
      char* end = p;
      while (*end && *end != ';')
         end++;
      bool last = *end == 0;
      *end = 0;
      if (*p)
         paths.push_back(p);
      if (last)
         break;
      p = end + 1;
   }
   return setModPaths(paths);
}

// ---------------------------------------------------------------------------
// Streams

Stream* ResourceManager::openFile(const char* path)
{
   ResourceObject* obj = locate(path);
   return obj ? loadStream(obj) : nullptr;
}

// Returns the contents with a 0 added, in memory the caller frees with V_FREE; an empty file gives
// a buffer with just that 0. On null, opened tells a file that could not be opened from one that
// opened but could not be read whole.
char* ResourceManager::readWholeFile(ResourceObject* obj, U32* size, bool* opened)
{
   *size = 0;
   if (opened)
      *opened = false;
   Stream* stream = loadStream(obj);
   if (!stream)
      return nullptr;
   if (opened)
      *opened = true;
   U32 length = obj->fileSize;
   if (length == 0xFFFFFFFFu)
   {
      // No room for the terminating 0.
      disposeStream(stream);
      return nullptr;
   }
   char* text = static_cast<char*>(V_ALLOC(length + 1));
   // A full count alone is not enough: data of a zip entry can prove damaged while being read,
   // which shows in the status.
   bool ok = stream->readBytes(length, text) && stream->getStatus() != Stream::StreamIOError &&
             stream->tell() == length;
   disposeStream(stream);
   if (!ok)
   {
      V_FREE(text);
      return nullptr;
   }
   text[length] = 0;
   *size = length;
   return text;
}

Stream* ResourceManager::loadStream(ResourceObject* obj)
{
   Stream* stream = openStream(obj);
   if (stream)
   {
      // Everything the file makes its readers allocate and do is charged to
      // the budget opened here, named after the file.
      char full[FullPathBufferSize];
      // If the full path does not fit the buffer, the budget is named after the file name alone.
      stream->budget().open(obj->getFullPath(full, sizeof(full)) ? gStringTable->intern(full, true) : obj->name);
   }
   return stream;
}

Stream* ResourceManager::openStream(ResourceObject* obj)
{
   if (!obj)
      return nullptr;
   if (mEcho || Con::getEchoFileLoads())
      Con::print("FILE ACCESS: %s/%s", orEmpty(obj->path), orEmpty(obj->name));

   char full[FullPathBufferSize];
   if (obj->isPlainFile())
   {
      if (!obj->getFullPath(full, sizeof(full)))
         return nullptr;
      FileStream* stream = V_NEW FileStream;
      if (!stream->openPath(full, File::Read))
      {
         delete stream;
         return nullptr;
      }
      // The file may have changed since it was registered. Code that sizes a buffer from fileSize
      // must therefore read it after loadStream, as readWholeFile and computeFileCrc do.
      obj->fileSize = stream->length();
      return stream;
   }
   if (obj->isZipEntry())
   {
      Stream* stream = nullptr;
      bool fits = obj->zipPath
                     ? strFormat(full, sizeof(full), "%s/%s", obj->zipPath, orEmpty(obj->zipName)) < S32(sizeof(full) - 1)
                     : strFormat(full, sizeof(full), "%s", orEmpty(obj->zipName)) < S32(sizeof(full) - 1);
      if (fits)
         stream = ZipAggregate::openEntryStream(full, obj->fileOffset, obj->fileSize, obj->compressedSize, obj->zipCrc);
      if (!stream)
         Con::error("ResourceManager::loadStream: '%s' Not in the zip! (%s/%s)", orEmpty(obj->name),
                    orEmpty(obj->zipPath), orEmpty(obj->zipName));
      return stream;
   }
   // Reached by an unconfirmed object, for instance one that only holds an instance made in
   // memory: there is no data to open.
   return nullptr;
}

void ResourceManager::disposeStream(Stream* stream)
{
   if (!stream)
      return;
   if (FilterStream* filter = dynamic_cast<FilterStream*>(stream))
   {
      // The source is fetched before detach separates the two, and deleted after the filter, so
      // the filter's destructor cannot meet a deleted source.
      Stream* underlying = filter->underlying();
      filter->detach();
      delete filter;
      delete underlying;
      return;
   }
   delete stream;
}

bool ResourceManager::openForWriting(FileStream& stream, const char* path, S32 mode)
{
   path = gamePath(path);
   // A path without a folder is refused, so files directly in the game's root cannot be opened for
   // writing here.
   if (!path || !strFindChar(path, '/'))
      return false;
   Platform::makeDirectories(path);
   if (!stream.openPath(path, mode))
      return false;
   // The size entered is the one at this moment, before the caller writes; openStream refreshes
   // fileSize when the file is next read.
   registerWrittenFile(path);
   return true;
}

void ResourceManager::registerWrittenFile(const char* path)
{
   path = gamePath(path);
   if (!path || !*path)
      return;
   InternedString folder, name;
   splitPath(path, &folder, &name);
   ResourceObject* obj = findPlainFileSlot(folder, name);
   if (obj->lockCount == 0 && obj->mInstance)
   {
      // The cached instance was built from the contents being replaced.
      obj->unlink();
      detachInstance(obj);
   }
   // Asked after the path was reduced, and entered as 0 if the file cannot be found.
   const S64 size = Platform::fileSizeOf(path);
   mRegistrations++;
   obj->flags = ResourceObject::FlagPlainFile;
   obj->fileOffset = 0;
   obj->fileSize = obj->compressedSize = size < 0 ? 0 : size > 0xFFFFFFFFll ? 0xFFFFFFFFu : U32(size);
   obj->zipPath = obj->zipName = nullptr;
   obj->zipCrc = 0;
   // A file just written wins over everything of its name.
   mDictionary->remove(obj);
   // Inserting puts the object at the head of its bucket, which pushBehind would not do past other
   // plain files. It has to be removed first, or it would be chained and counted twice.
   mDictionary->insert(obj, folder, name);
}

void ResourceManager::tempPathFor(const char* path, char* buffer, U32 size)
{
   // Beside the file, its name and ".tmp"; a name too long for that (the
   // platform's names end at 255 bytes) keeps its start and a checksum of
   // the whole, so the temporary file is the same one for the writer and
   // for the rename, and any name a writer takes can be written safely.
   constexpr std::size_t MaxNameBytes = 255;
   path = path ? path : "";
   const char* slash = strFindLastChar(path, '/');
   const char* name = slash ? slash + 1 : path;
   const std::size_t nameLength = strLength(name);
   // The 4 is for ".tmp": a name of 251 bytes still gets the plain form, one of 252 is shortened.
   if (nameLength + 4 <= MaxNameBytes)
   {
      strFormat(buffer, size, "%s.tmp", path);
      return;
   }
   const U32 crc = crc32Buffer(name, U32(nameLength), 0xFFFFFFFFu);
   // The 9 is '~' and eight hex digits. So 242 bytes of the name, 9 and 4 for ".tmp" make exactly
   // 255.
   const int kept = int(MaxNameBytes - 4 - 9);
   strFormat(buffer, size, "%.*s%.*s~%08x.tmp", int(name - path), path, kept, name, crc);
}

// An empty or null folder adds no slash. The needed length leaves out the terminating 0, hence the
// strict comparison: "a" and "b" need 3 and fit a buffer of 4.
bool ResourceManager::joinPath(char* buffer, U32 size, const char* folder, const char* name)
{
   const bool inFolder = folder && *folder;
   const std::size_t need = (inFolder ? strLength(folder) + 1 : 0) + strLength(orEmpty(name));
   if (inFolder)
      strFormat(buffer, size, "%s/%s", folder, orEmpty(name));
   else
      strFormat(buffer, size, "%s", orEmpty(name));
   return need < size;
}

// Opens the temporary file beside the target, so the old contents stay whole while the new ones
// are written. finishSafeWriting must follow with the same path, as it works out the temporary
// name again from it.
bool ResourceManager::openForSafeWriting(FileStream& stream, const char* path)
{
   if (!path || !*path)
      return false;
   char temp[FullPathBufferSize];
   // The 5 is ".tmp" and the terminating 0. Measuring before gamePath is enough because that call
   // can only shorten the path.
   if (strLength(path) + 5 > sizeof(temp))
      return false;
   path = gamePath(path);
   tempPathFor(path, temp, sizeof(temp));
   Platform::makeDirectories(path);
   return stream.openPath(temp, File::Write);
}

bool ResourceManager::finishSafeWriting(FileStream& stream, const char* path, bool keep)
{
   char temp[FullPathBufferSize];
   path = gamePath(path);
   tempPathFor(path, temp, sizeof(temp));
   bool ok = keep && stream.getStatus() == Stream::StreamOk;
   // flush stands first so that it runs even when ok is already false.
   ok = stream.flush() && ok;
   // The file is closed before it is renamed or deleted, since some platforms refuse both while it
   // is open.
   stream.closeFile();
   if (!ok)
   {
      Platform::deleteFile(temp);
      return false;
   }
   return commitTempFile(temp, path);
}

bool ResourceManager::commitTempFile(const char* tempPath, const char* path)
{
   if (!tempPath || !path || std::rename(tempPath, path) != 0)
   {
      if (tempPath)
         Platform::deleteFile(tempPath);
      return false;
   }
   // The temporary name may have been registered meanwhile, and no file of that name exists after
   // the rename. The target is then registered as newly written, which drops an unlocked instance
   // built from its old contents.
   forget(tempPath);
   registerWrittenFile(path);
   return true;
}

// ---------------------------------------------------------------------------
// Queries

U32 ResourceManager::fileSize(const char* path)
{
   // A result of 0 stands for a missing file as well as for an empty one.
   ResourceObject* obj = locate(path);
   return obj ? obj->fileSize : 0;
}

// Null means an unknown file, but also a file that lies in no folder.
InternedString ResourceManager::folderOf(const char* path)
{
   ResourceObject* obj = locate(path);
   return obj ? obj->path : nullptr;
}

// Fails for a locked object and for one without a file behind it. The checksum covers the
// uncompressed contents and is written to crc only on success.
bool ResourceManager::computeFileCrc(const char* path, U32* crc, U32 initial)
{
   ResourceObject* obj = locate(path);
   if (!obj || !(obj->flags & (ResourceObject::FlagZipEntry | ResourceObject::FlagPlainFile)) || obj->lockCount > 0)
      return false;
   // Asking for a checksum costs the cached instance: it is dropped here, and the next acquire
   // builds a new one.
   obj->unlink();
   detachInstance(obj);

   Stream* stream = loadStream(obj);
   if (!stream)
      return false;
   U32 size = obj->fileSize;
   bool ok;
   {
      ScratchBuffer buffer(size);
      ok = stream->readBytes(size, buffer.data()) && stream->getStatus() != Stream::StreamIOError &&
           stream->tell() == size;
      if (ok)
         *crc = crc32Buffer(buffer.data(), size, initial);
   }
   disposeStream(stream);
   return ok;
}

ResourceObject* ResourceManager::nextMatch(const char* pattern, const char** fullPath, ResourceObject* after)
{
   return nextMatchOf(pattern, false, fullPath, after);
}

ResourceObject* ResourceManager::nextMatchMulti(const char* patterns, const char** fullPath, ResourceObject* after)
{
   return nextMatchOf(patterns, true, fullPath, after);
}

// Passing null starts at the newest object and passing the last result continues after it, so that
// object must still exist. Objects whose path does not fit the buffer are passed over. At the end
// both the result and fullPath are null.
ResourceObject* ResourceManager::nextMatchOf(const char* pattern, bool several, const char** fullPath,
                                             ResourceObject* after)
{
   *fullPath = nullptr;
   if (!pattern)
      return nullptr;
   for (ResourceObject* obj = after ? after->nextResource : mAllHead; obj; obj = obj->nextResource)
   {
      if (obj->getFullPath(gFullPathBuffer, sizeof(gFullPathBuffer)) &&
          (several ? FindMatch::wildcardMatchAny(pattern, gFullPathBuffer, false)
                   : FindMatch::wildcardMatch(pattern, gFullPathBuffer, false)))
      {
         *fullPath = gFullPathBuffer;
         return obj;
      }
   }
   return nullptr;
}

void ResourceManager::collectMatches(FindMatch& findMatch)
{
   U32 used = 0;
   for (ResourceObject* obj = mAllHead; obj && !findMatch.isFull(); obj = obj->nextResource)
   {
      char* text = gMatchPool + used;
      // One place is set aside for the 0: with 16370 bytes used, room is 9, and a path of 9
      // characters fits while one of 10 does not.
      U32 room = used < 16379 ? 16379 - used : 0;
      if (!obj->getFullPath(text, room + 1))
      {
         // Too long for the rest of the pool: the walk ends here (a name
         // longer than the whole buffer is only skipped).
         if (used > 0)
            break;
         continue;
      }
      // Only an accepted path keeps its place in the pool; a rejected one is overwritten by the
      // next.
      if (findMatch.offer(text))
         used += U32(strLength(text)) + 1;
   }
}

// Judges the spelling alone, without asking the disk: a leading slash and a colon anywhere, as in
// "c:", are refused.
bool ResourceManager::isWriteableFileName(const char* path)
{
   if (!path)
      return false;
   return path[0] != '/' && !strFindChar(path, ':');
}

// ---------------------------------------------------------------------------
// Missing files

void ResourceManager::noteMissing(const char* path)
{
   if (!mTrackMissing || !path)
      return;
   // Copied because the path may lie in the buffer that gamePath reuses. Repeated misses are
   // stored repeatedly and sorted out by takeMissingFiles.
   mMissingFiles.push_back(V_STRDUP(path));
}

void ResourceManager::trackMissingFiles(bool on)
{
   mTrackMissing = on;
   if (!on)
      forgetMissingFiles();
}

// Moves the noted names into the caller's list, which then owns them, and frees those it already
// contains. With "b" in the list and a, b, a noted, the list ends as b, a. True means that names
// were noted, even if none of them was new.
bool ResourceManager::takeMissingFiles(Vector<char*>& list)
{
   if (mMissingFiles.empty())
      return false;
   for (char* name : mMissingFiles)
   {
      bool present = false;
      for (char* have : list)
      {
         if (strCompare(have, name) == 0)
         {
            present = true;
            break;
         }
      }
      if (present)
         V_FREE(name);
      else
         list.push_back(name);
   }
   // Only the pointers are cleared: by now each name is either freed or owned by the list.
   mMissingFiles.clear();
   return true;
}

void ResourceManager::forgetMissingFiles()
{
   for (char* name : mMissingFiles)
      V_FREE(name);
   mMissingFiles.clear();
}

// ---------------------------------------------------------------------------
// Script functions

ConsoleFunction(setModPaths, void, 2, 2,
                "(string paths)Set the mod paths the resource manager is using. These are semicolon delimited.")
{
   // The script gets no result; paths that are refused show up as console errors.
   if (gResourceManager)
      gResourceManager->setModPaths(argv[1]);
}

ConsoleFunction(getModPaths, const char*, 1, 1, "Return the mod paths the resource manager is using.")
{
   return gResourceManager ? gResourceManager->getModPaths() : "";
}

ConsoleFunction(purgeResources, void, 1, 1, "Purge resources from the resource manager.")
{
   if (gResourceManager)
      gResourceManager->purge();
}

ConsoleFunction(getResourceTypes, const char*, 1, 1,
                "Return the file extensions the resource manager reads, each with the kind of resource it makes: "
                "'extension kind' records separated by tabs, the newest first.")
{
   std::string list;
   if (gResourceManager)
      gResourceManager->forEachCreateFunction([&](const char* extension, ResourceKind kind) {
         if (!list.empty())
            list += '\t';
         list += extension;
         list += ' ';
         list += ResourceManager::kindName(kind);
      });
   // The local string ends with the function, so the text is copied, with its 0, into a buffer
   // from the console.
   char* out = Con::resultBuffer(U32(list.size() + 1));
   std::memcpy(out, list.c_str(), list.size() + 1);
   return out;
}
