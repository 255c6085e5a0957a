// Files and folders on Linux: the File class over POSIX descriptors, and the
// Platform:: functions that test, list, create, copy and delete files and
// folders.
//
// Differences from the engine's Windows heritage, all deliberate:
// - Paths keep their '/' separators; nothing is converted.
// - There are no system, temporary, offline or hidden attributes. A "plain
//   file" is a regular file (sockets, fifos and devices are not), and a
//   dot-file is as plain as any other.
// - Sharing modes are not enforced: Linux has no mandatory sharing, so two
//   writers may hold the same file open.
// - Scripts were written for a case-insensitive file system. File::open falls
//   back to a case-insensitive match, component by component, when the exact
//   path is missing.
// - Writes, deletions, copies and folder creation refuse any path with a ".."
//   segment, so a name taken from a script cannot climb out of the game's
//   folder by that route.
#include "linuxFileio.h"

#include "console/console.h"
#include "core/fileio.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
   // Windows-style path limit kept by deleteFile and copyPath.
   const size_t kMaxPathChars = 260;
   // Buffer for the working directory and executable path.
   const size_t kNameBufferSize = 2048;

   bool isSeparator(char c)
   {
      return c == '/' || c == '\\';
   }

   // True when any segment of the path (split at '/' or '\\') is exactly "..".
   bool hasDotDotSegment(const char* path)
   {
      const char* p = path;
      while (*p)
      {
         const char* segment = p;
         while (*p && !isSeparator(*p))
            p++;
         if (p - segment == 2 && segment[0] == '.' && segment[1] == '.')
            return true;
         if (*p)
            p++;
      }
      return false;
   }

   bool statPath(const char* path, struct stat* st)
   {
      if (!path || !*path)
         return false;
      return ::stat(path, st) == 0;
   }

   std::string joinPath(const std::string& folder, const char* name)
   {
      if (folder.empty())
         return name;   // "" is the working folder
      std::string result = folder;
      result += '/';
      result += name;
      return result;
   }

   bool isDotOrDotDot(const char* name)
   {
      return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
   }

   // Seconds and nanoseconds since 1970 to 100 ns units since 1601-01-01.
   U64 toFileTime(S64 seconds, S64 nanoseconds)
   {
      const S64 kEpochDelta = 11644473600LL;
      S64 s = seconds + kEpochDelta;
      if (s < 0)
         return 0;
      return U64(s) * 10000000ull + U64(nanoseconds / 100);
   }

   // ---- case-insensitive resolution

   enum ResolveResult
   {
      ResolvedAll,      // every component names an existing entry
      ResolvedFolder,   // every folder resolved; the last component is missing
      Unresolved,
   };

   // Finds name in folder: the exact name when it exists, else the first entry
   // (in directory order) whose name matches without regard to case and whose
   // kind fits (wantFolder: a folder; otherwise anything but a folder).
   bool findEntryNoCase(const std::string& folder, const std::string& name, bool wantFolder,
                        std::string& found)
   {
      std::string exact = folder.empty() ? name : folder + name;
      struct stat st;
      if (::stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode) == wantFolder)
      {
         found = name;
         return true;
      }
      DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
      if (!dir)
         return false;
      bool ok = false;
      while (struct dirent* entry = ::readdir(dir))
      {
         if (isDotOrDotDot(entry->d_name) || strCompareNoCase(entry->d_name, name.c_str()) != 0)
            continue;
         struct stat est;
         if (::fstatat(::dirfd(dir), entry->d_name, &est, 0) != 0)
            continue;
         if (S_ISDIR(est.st_mode) != wantFolder)
            continue;
         found = entry->d_name;
         ok = true;
         break;
      }
      ::closedir(dir);
      return ok;
   }

   // Resolves path component by component (see findEntryNoCase). out gets the
   // resolved path; with ResolvedFolder its last component is the given one.
   ResolveResult resolveNoCase(const char* path, std::string& out)
   {
      out.clear();
      const char* p = path;
      if (*p == '/')
      {
         out = "/";
         while (*p == '/')
            p++;
      }
      if (!*p)
         return Unresolved;
      while (*p)
      {
         const char* end = p;
         while (*end && *end != '/')
            end++;
         std::string name(p, size_t(end - p));
         const char* next = end;
         while (*next == '/')
            next++;
         bool last = *next == 0;
         if (last && *end == '/')
            return Unresolved;   // a trailing '/' names a folder, not a file

         if (name == "." || name == "..")
         {
            out += name;
            out += '/';
         }
         else
         {
            std::string found;
            if (!findEntryNoCase(out, name, !last, found))
            {
               if (!last)
                  return Unresolved;
               out += name;
               return ResolvedFolder;
            }
            out += found;
            if (!last)
               out += '/';
         }
         p = next;
      }
      return ResolvedAll;
   }

   // ---- excluded folders

   Vector<char*> gExcludedDirectories;
   Platform::ExcludedDirectoryLoader gExcludedLoader = nullptr;

   // Ancestors of the folder being walked, so that a symbolic link back up the
   // tree cannot make a walk endless.
   typedef std::vector<std::pair<dev_t, ino_t>> FolderChain;

   bool enterFolder(FolderChain& chain, const struct stat& st)
   {
      for (const auto& f : chain)
         if (f.first == st.st_dev && f.second == st.st_ino)
            return false;
      chain.emplace_back(st.st_dev, st.st_ino);
      return true;
   }

   // ---- listings

   bool listFilesIn(const std::string& folder, Vector<FileInfoEntry>& list, S32 depth, FolderChain& chain)
   {
      DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
      if (!dir)
         return false;
      struct stat self;
      if (::fstat(::dirfd(dir), &self) != 0 || !enterFolder(chain, self))
      {
         ::closedir(dir);
         return false;
      }
      InternedString folderName = nullptr;
      while (struct dirent* entry = ::readdir(dir))
      {
         struct stat st;
         if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
            continue;
         if (S_ISDIR(st.st_mode))
         {
            if (isDotOrDotDot(entry->d_name) || Platform::isExcludedDirectory(entry->d_name))
               continue;
            if (depth > 0 || depth == -1)
               listFilesIn(joinPath(folder, entry->d_name), list, depth == -1 ? -1 : depth - 1, chain);
         }
         else if (S_ISREG(st.st_mode))
         {
            if (!folderName)
               folderName = gStringTable->intern(folder.c_str());
            FileInfoEntry info;
            info.folder = folderName;
            info.name = gStringTable->intern(entry->d_name);
            info.size = U32(U64(st.st_size) & 0xFFFFFFFFull);
            list.push_back(info);
         }
      }
      ::closedir(dir);
      chain.pop_back();
      return true;
   }

   struct FolderWalk
   {
      std::string base;
      bool baseEndsWithSlash;
      Vector<InternedString>* list;
      S32 depth;
      bool relativeNames;
      FolderChain chain;
   };

   bool endsWithSlash(const std::string& s)
   {
      return !s.empty() && s.back() == '/';
   }

   bool walkFolders(FolderWalk& walk, const std::string& relative, S32 level)
   {
      std::string folder = walk.base + relative;
      DIR* dir = ::opendir(folder.c_str());
      if (!dir)
         return false;
      struct stat self;
      if (::fstat(::dirfd(dir), &self) != 0 || !enterFolder(walk.chain, self))
      {
         ::closedir(dir);
         return false;
      }

      if (!Platform::isExcludedDirectory(relative.c_str()))
      {
         if (!walk.relativeNames)
         {
            std::string full = walk.base;
            if (!relative.empty())
            {
               // Exactly one '/' between base and relative path.
               const char* rel = relative.c_str();
               while (*rel == '/')
                  rel++;
               while (endsWithSlash(full))
                  full.pop_back();
               full += '/';
               full += rel;
            }
            walk.list->push_back(gStringTable->intern(full.c_str()));
         }
         else if (!relative.empty())
            walk.list->push_back(gStringTable->intern(relative.c_str()));
      }

      while (struct dirent* entry = ::readdir(dir))
      {
         if (isDotOrDotDot(entry->d_name) || Platform::isExcludedDirectory(entry->d_name))
            continue;
         struct stat st;
         if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            continue;
         std::string child;
         if (relative.empty())
            child = walk.baseEndsWithSlash ? std::string(entry->d_name) : "/" + std::string(entry->d_name);
         else if (endsWithSlash(relative))
            child = relative + entry->d_name;
         else
            child = relative + "/" + entry->d_name;
         if (level < walk.depth || walk.depth == -1)
            walkFolders(walk, child, level + 1);
      }
      ::closedir(dir);
      walk.chain.pop_back();
      return true;
   }

   // ---- copying

   // Copies the bytes of one descriptor to another.
   bool copyBytes(int from, int to)
   {
      const size_t kChunk = 65536;
      char* buffer = static_cast<char*>(V_ALLOC(kChunk));
      bool ok = true;
      for (;;)
      {
         ssize_t got = ::read(from, buffer, kChunk);
         if (got < 0)
         {
            if (errno == EINTR)
               continue;
            ok = false;
            break;
         }
         if (got == 0)
            break;
         ssize_t done = 0;
         while (done < got)
         {
            ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0)
            {
               if (errno == EINTR)
                  continue;
               ok = false;
               break;
            }
            done += put;
         }
         if (!ok)
            break;
      }
      V_FREE(buffer);
      return ok;
   }

   // Copies one regular file, keeping its permission bits and last-write time.
   // With noOverwrite an existing destination fails the copy; otherwise the
   // bytes go to a temporary file in the destination's folder that is renamed
   // over the destination, so a failed copy (or a copy onto itself) loses
   // nothing.
   bool copyOneFile(const char* from, const char* to, bool noOverwrite)
   {
      int src = ::open(from, O_RDONLY | O_CLOEXEC);
      if (src < 0)
         return false;
      struct stat st;
      if (::fstat(src, &st) != 0 || !S_ISREG(st.st_mode))
      {
         ::close(src);
         return false;
      }

      bool ok = false;
      if (noOverwrite)
      {
         int dst = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
         if (dst >= 0)
         {
            ok = copyBytes(src, dst);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(dst, times);
            if (::close(dst) != 0)
               ok = false;
            if (!ok)
               ::unlink(to);
         }
      }
      else
      {
         // Beside the destination; for a name too long to take the suffix
         // within the platform's 255 bytes, under a name of the suffix alone.
         std::string temp = std::string(to) + ".copyXXXXXX";
         const char* slash = std::strrchr(to, '/');
         if (std::strlen(slash ? slash + 1 : to) + 11 > 255)
            temp = std::string(to, slash ? size_t(slash + 1 - to) : 0) + ".copyXXXXXX";
         int dst = ::mkstemp(temp.data());
         if (dst >= 0)
         {
            ok = copyBytes(src, dst);
            ::fchmod(dst, st.st_mode & 0777);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(dst, times);
            if (::close(dst) != 0)
               ok = false;
            if (ok && ::rename(temp.c_str(), to) != 0)
               ok = false;
            if (!ok)
               ::unlink(temp.c_str());
         }
      }
      ::close(src);
      return ok;
   }

   // Collects the folders (relative to root, root itself as "") and the
   // regular files (relative paths) of a tree, skipping excluded folders.
   void collectTree(const std::string& root, const std::string& relative, std::vector<std::string>& folders,
                    std::vector<std::string>& files, FolderChain& chain)
   {
      std::string folder = relative.empty() ? root : root + "/" + relative;
      DIR* dir = ::opendir(folder.c_str());
      if (!dir)
         return;
      struct stat self;
      if (::fstat(::dirfd(dir), &self) != 0 || !enterFolder(chain, self))
      {
         ::closedir(dir);
         return;
      }
      folders.push_back(relative);
      std::vector<std::string> subfolders;
      while (struct dirent* entry = ::readdir(dir))
      {
         struct stat st;
         if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
            continue;
         std::string path = relative.empty() ? std::string(entry->d_name) : relative + "/" + entry->d_name;
         if (S_ISDIR(st.st_mode))
         {
            if (!isDotOrDotDot(entry->d_name) && !Platform::isExcludedDirectory(entry->d_name))
               subfolders.push_back(path);
         }
         else if (S_ISREG(st.st_mode))
            files.push_back(path);
      }
      ::closedir(dir);
      for (const std::string& sub : subfolders)
         collectTree(root, sub, folders, files, chain);
      chain.pop_back();
   }
}

// ---------------------------------------------------------------------------
// File

File::~File()
{
   close();
}

File::Status File::setStatusFromErrno(int err)
{
   switch (err)
   {
      case ENOENT:
      case EMFILE:
      case ENFILE:
      case EBADF:
      case EACCES:
      case EPERM:
      case EISDIR:   // opening a folder as a file: an access refusal
      case EBUSY:
      case ETXTBSY:
      case ENOSPC:
      case EDQUOT:   // out of quota: the disk is full for this user
         mStatus = IOError;
         break;
      default:
         mStatus = UnknownError;
         break;
   }
   return mStatus;
}

File::Status File::open(const char* path, AccessMode mode)
{
   close();
   mCapability = 0;

   int flags = O_CLOEXEC | O_NONBLOCK;
   U32 capability = 0;
   switch (mode)
   {
      case Read:
         flags |= O_RDONLY;
         capability = FileRead;
         break;
      case Write:
         flags |= O_WRONLY | O_CREAT | O_TRUNC;
         capability = FileWrite;
         break;
      case ReadWrite:
         flags |= O_RDWR | O_CREAT;
         capability = FileRead | FileWrite;
         break;
      case WriteAppend:
         flags |= O_WRONLY | O_CREAT;
         capability = FileWrite;
         break;
      default:
         return mStatus = UnknownError;
   }
   if (!path || (mode != Read && hasDotDotSegment(path)))
      return mStatus = UnknownError;

   int fd = ::open(path, flags, 0666);
   if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && *path)
   {
      int firstError = errno;
      std::string resolved;
      ResolveResult r = resolveNoCase(path, resolved);
      if (r == ResolvedAll || (r == ResolvedFolder && mode != Read))
         fd = ::open(resolved.c_str(), flags, 0666);
      else
         errno = firstError;
   }
   if (fd < 0)
      return setStatusFromErrno(errno);

   // Only regular files are files here; O_NONBLOCK above kept a fifo from
   // blocking the open, and is dropped again for ordinary use.
   struct stat st;
   bool statOk = ::fstat(fd, &st) == 0;
   if (!statOk || !S_ISREG(st.st_mode))
   {
      int err = !statOk ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EACCES);
      ::close(fd);
      return setStatusFromErrno(err);
   }
   ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
   ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

   mHandle = fd;
   mCapability = capability;
   return mStatus = Ok;
}

namespace
{
   std::atomic<U64> gFileBytesRead{0};
}

U64 File::bytesRead()
{
   return gFileBytesRead.load(std::memory_order_relaxed);
}

File::Status File::read(U32 size, char* buffer, U32* bytesRead)
{
   if (bytesRead)
      *bytesRead = 0;
   if (mStatus != Ok || size == 0)
      return mStatus;

   U32 total = 0;
   while (total < size)
   {
      ssize_t got = ::read(mHandle, buffer + total, size - total);
      if (got < 0)
      {
         if (errno == EINTR)
            continue;
         if (bytesRead)
            *bytesRead = total;
         return setStatusFromErrno(errno);
      }
      if (got == 0)
         break;
      total += U32(got);
   }
   gFileBytesRead.fetch_add(total, std::memory_order_relaxed);
   if (bytesRead)
      *bytesRead = total;
   return mStatus = (total == size) ? Ok : EOS;
}

File::Status File::write(U32 size, const char* buffer, U32* bytesWritten)
{
   if (bytesWritten)
      *bytesWritten = 0;
   if ((mStatus != Ok && mStatus != EOS) || size == 0)
      return mStatus;

   U32 total = 0;
   while (total < size)
   {
      ssize_t put = ::write(mHandle, buffer + total, size - total);
      if (put < 0)
      {
         if (errno == EINTR)
            continue;
         if (bytesWritten)
            *bytesWritten = total;
         return setStatusFromErrno(errno);
      }
      total += U32(put);
   }
   if (bytesWritten)
      *bytesWritten = total;
   return mStatus = Ok;
}

File::Status File::seek(S32 position, bool absolute)
{
   if (mStatus != Ok && mStatus != EOS)
      return mStatus;
   off_t where = ::lseek(mHandle, off_t(position), absolute ? SEEK_SET : SEEK_CUR);
   if (where < 0)
      return setStatusFromErrno(errno);
   struct stat st;
   if (::fstat(mHandle, &st) != 0)
      return setStatusFromErrno(errno);
   return mStatus = (where >= st.st_size) ? EOS : Ok;
}

U32 File::tell() const
{
   if (mHandle < 0)
      return 0;
   off_t where = ::lseek(mHandle, 0, SEEK_CUR);
   return where < 0 ? 0 : U32(U64(where) & 0xFFFFFFFFull);
}

U32 File::length() const
{
   if ((mStatus != Ok && mStatus != EOS) || mHandle < 0)
      return 0;
   struct stat st;
   if (::fstat(mHandle, &st) != 0)
      return 0;
   return U32(U64(st.st_size) & 0xFFFFFFFFull);
}

File::Status File::close()
{
   if (mStatus == Closed && mHandle < 0)
      return Closed;
   Status result = Closed;
   if (mHandle >= 0)
   {
      // Linux releases the descriptor even when close reports an error, so
      // the handle is never kept; the error (a late write failure) is still
      // returned to the caller.
      if (::close(mHandle) != 0 && errno != EINTR)
         result = setStatusFromErrno(errno);
      mHandle = -1;
   }
   mStatus = Closed;
   mCapability = 0;
   return result;
}

// ---------------------------------------------------------------------------
// Platform: files and folders

bool Platform::isPlainFile(const char* path)
{
   struct stat st;
   return statPath(path, &st) && S_ISREG(st.st_mode);
}

bool Platform::isFolder(const char* path)
{
   struct stat st;
   return statPath(path, &st) && S_ISDIR(st.st_mode);
}

S64 Platform::fileSizeOf(const char* path)
{
   struct stat st;
   if (!statPath(path, &st) || !S_ISREG(st.st_mode))
      return -1;
   return S64(st.st_size);
}

bool Platform::getFileTimes(const char* path, U64* creationTime, U64* lastWriteTime)
{
   if (!path || !*path)
      return false;
   struct statx sx;
   if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0)
   {
      if (creationTime)
      {
         if (sx.stx_mask & STATX_BTIME)
            *creationTime = toFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
         else
            *creationTime = toFileTime(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
      }
      if (lastWriteTime)
         *lastWriteTime = toFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
      return true;
   }
   if (errno != ENOSYS)
      return false;
   struct stat st;
   if (::stat(path, &st) != 0)
      return false;
   if (creationTime)
      *creationTime = toFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
   if (lastWriteTime)
      *lastWriteTime = toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
   return true;
}

S32 Platform::orderFileTimes(U64 a, U64 b)
{
   U32 aHigh = U32(a >> 32), bHigh = U32(b >> 32);
   if (aHigh != bHigh)
      return aHigh > bHigh ? 1 : -1;
   U32 aLow = U32(a), bLow = U32(b);
   if (aLow != bLow)
      return aLow > bLow ? 1 : -1;
   return 0;
}

bool Platform::deleteFile(const char* path)
{
   if (!path || std::strlen(path) >= kMaxPathChars || hasDotDotSegment(path))
      return false;
   // Files only, as on the engine's original platform: unlink never removes
   // a folder.
   return ::unlink(path) == 0;
}

bool Platform::makeDirectories(const char* path)
{
   if (!path || hasDotDotSegment(path))
      return false;
   // Every prefix that ends just before a '/' names a folder to create. An
   // existing folder whose name differs only in letter case is used instead
   // of making a second one beside it.
   std::string made;
   const char* segment = path;
   for (const char* p = path; *p; p++)
   {
      if (*p != '/')
         continue;
      std::string name(segment, size_t(p - segment));
      segment = p + 1;
      if (name.empty() || name == ".")
      {
         made += name;
         made += '/';
         continue;
      }
      std::string found;
      if (findEntryNoCase(made, name, true, found))
         made += found;
      else
      {
         made += name;
         ::mkdir(made.c_str(), 0777);
      }
      made += '/';
   }
   return true;
}

bool Platform::hasSubfolderNamed(const char* folder, const char* name)
{
   if (!folder || !name || !*name)
      return false;
   DIR* dir = ::opendir(*folder ? folder : ".");
   if (!dir)
      return false;
   bool found = false;
   while (struct dirent* entry = ::readdir(dir))
   {
      if (std::strcmp(entry->d_name, name) != 0)
         continue;
      struct stat st;
      found = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      break;
   }
   ::closedir(dir);
   return found;
}

bool Platform::hasChildFolder(const char* folder)
{
   if (!folder)
      return false;
   loadExcludedDirectories();
   bool found = false;
   if (DIR* dir = ::opendir(*folder ? folder : "."))
   {
      while (struct dirent* entry = ::readdir(dir))
      {
         if (isDotOrDotDot(entry->d_name) || isExcludedDirectory(entry->d_name))
            continue;
         struct stat st;
         if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
         {
            found = true;
            break;
         }
      }
      ::closedir(dir);
   }
   clearExcludedDirectories();
   return found;
}

bool Platform::listFiles(const char* folder, Vector<FileInfoEntry>& list, S32 depth)
{
   if (!folder)
      return false;
   FolderChain chain;
   return listFilesIn(folder, list, depth, chain);
}

bool Platform::listFolders(const char* base, Vector<InternedString>& list, S32 depth, bool relativeNames)
{
   if (!base || !*base)
      return false;
   loadExcludedDirectories();
   FolderWalk walk;
   walk.base = base;
   walk.baseEndsWithSlash = endsWithSlash(walk.base);
   walk.list = &list;
   walk.depth = depth;
   walk.relativeNames = relativeNames;
   bool ok = walkFolders(walk, std::string(), -1);
   clearExcludedDirectories();
   return ok;
}

bool Platform::copyPath(const char* from, const char* to, bool noOverwrite)
{
   if (!from || !to || !*from || !*to)
      return false;
   if (std::strlen(from) >= kMaxPathChars || std::strlen(to) >= kMaxPathChars)
      return false;
   if (hasDotDotSegment(to))
      return false;

   if (isPlainFile(from))
      return copyOneFile(from, to, noOverwrite);
   if (!isFolder(from))
      return false;
   struct stat st;
   if (noOverwrite && statPath(to, &st))
      return false;

   // The destination of every folder and file is W + "/" + T + "/" + its path
   // relative to from, where T is the destination's part below the working
   // directory W. For a destination inside W that is the destination itself;
   // a relative destination already names a place below the working folder,
   // and an absolute one outside it is taken as it stands. So the root is
   // always the destination as given.
   std::string root = to;
   while (root.size() > 1 && endsWithSlash(root))
      root.pop_back();
   std::string source = from;
   while (source.size() > 1 && endsWithSlash(source))
      source.pop_back();

   // List everything first, so a destination inside the source is not walked.
   std::vector<std::string> folders, files;
   loadExcludedDirectories();
   FolderChain chain;
   collectTree(source, std::string(), folders, files, chain);
   clearExcludedDirectories();

   for (const std::string& folder : folders)
   {
      std::string target = folder.empty() ? root + "/" : root + "/" + folder + "/";
      makeDirectories(target.c_str());
   }
   for (const std::string& file : files)
   {
      std::string src = source + "/" + file;
      std::string dst = root + "/" + file;
      if (!copyOneFile(src.c_str(), dst.c_str(), noOverwrite))
         return false;
   }
   return true;
}

const char* Platform::getAppDataPath()
{
   static char sPath[kNameBufferSize];
   sPath[0] = 0;
   const char* dataHome = std::getenv("XDG_DATA_HOME");
   if (dataHome && dataHome[0] == '/')
   {
      strCopyN(sPath, dataHome, sizeof(sPath) - 1);
      sPath[sizeof(sPath) - 1] = 0;
      return sPath;
   }
   const char* home = std::getenv("HOME");
   if (!home || home[0] != '/')
   {
      struct passwd* pw = ::getpwuid(::getuid());
      home = (pw && pw->pw_dir && pw->pw_dir[0] == '/') ? pw->pw_dir : nullptr;
   }
   if (home)
      strFormat(sPath, sizeof(sPath), "%s/.local/share", home);
   return sPath;
}

// The folder's text is copied into the console's result space: the static
// buffer above is rewritten by the next call.
ConsoleFunction(GetAppDataPath, const char*, 1, 1, "Get current user's Application Data directory path (Windows only)")
{
   const char* path = Platform::getAppDataPath();
   U32 size = U32(strLength(path)) + 1;
   char* out = Con::resultBuffer(size);
   memCopy(out, path, size);
   return out;
}

// ---------------------------------------------------------------------------
// Excluded folders

void Platform::addExcludedDirectory(const char* name)
{
   if (!name)
      return;
   gExcludedDirectories.push_back(V_STRDUP(name));
}

void Platform::clearExcludedDirectories()
{
   while (!gExcludedDirectories.empty())
   {
      memFree(gExcludedDirectories.last());
      gExcludedDirectories.decrement();
   }
}

bool Platform::isExcludedDirectory(const char* name)
{
   if (!name)
      return false;
   for (char* entry : gExcludedDirectories)
      if (strCompare(entry, name) == 0)
         return true;
   return false;
}

void Platform::setExcludedDirectoryLoader(ExcludedDirectoryLoader loader)
{
   gExcludedLoader = loader;
}

void Platform::loadExcludedDirectories()
{
   clearExcludedDirectories();
   if (gExcludedLoader)
      gExcludedLoader();
   else
      addExcludedDirectoryList(".svn;CVS");
}

void Platform::addExcludedDirectoryList(const char* semicolonList)
{
   if (!semicolonList)
      return;
   const char* p = semicolonList;
   while (*p)
   {
      const char* end = p;
      while (*end && *end != ';')
         end++;
      if (end > p)
      {
         std::string name(p, size_t(end - p));
         addExcludedDirectory(name.c_str());
      }
      p = *end ? end + 1 : end;
   }
}

bool Platform::isSafeWritePath(const char* path)
{
   if (!path || !*path)
      return false;
   if (isSeparator(path[0]))
      return false;
   // A drive letter ("c:/...") is absolute on the platform scripts were
   // written for.
   if (charIsAlpha(U8(path[0])) && path[1] == ':')
      return false;
   return !hasDotDotSegment(path);
}

// ---------------------------------------------------------------------------
// Cached names

namespace
{
   InternedString sWorkingDirectory = nullptr;
}

InternedString getWorkingDirectory()
{
   if (!sWorkingDirectory)
   {
      char buffer[kNameBufferSize];
      if (!::getcwd(buffer, sizeof(buffer)))
         buffer[0] = 0;
      sWorkingDirectory = gStringTable->intern(buffer);
   }
   return sWorkingDirectory;
}

void LinuxFiles::forgetWorkingDirectory()
{
   sWorkingDirectory = nullptr;
}

InternedString getExecutableName()
{
   static InternedString sExecutableName = nullptr;
   if (!sExecutableName)
   {
      char buffer[kNameBufferSize];
      ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
      buffer[n > 0 ? n : 0] = 0;
      const char* slash = std::strrchr(buffer, '/');
      sExecutableName = gStringTable->intern(slash ? slash + 1 : buffer);
   }
   return sExecutableName;
}
