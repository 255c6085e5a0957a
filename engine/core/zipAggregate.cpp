/*
 * Turns the central directory of a zip archive into a list of entries, and later opens the data of
 * one entry as a stream. open() keeps the path and hands a temporary file stream to
 * readDirectory(), which checks the end record and lets readEntries() walk the headers. Entries
 * that pass the checks there go through addEntry() into mEntries, and dropOverlappingEntries()
 * thins that list once it is complete. mPath has to be set before the directory is read, because
 * entry names are built from it. The static functions for entry streams use none of this state:
 * each opened entry gets its own file stream, which closeEntryStream() must release.
 */
#include "core/zipAggregate.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/zipSubStream.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cstring>

namespace
{
   U16 getU16(const U8* p)
   {
      // Built byte by byte, low byte first, so neither the host's byte order nor the alignment of
      // p matters: bytes 0x50 0x4b give 0x4b50.
      return U16(p[0] | (p[1] << 8));
   }

   U32 getU32(const U8* p)
   {
      // Each byte is widened to U32 before its shift; as a plain int, a top byte of 0x80 or more
      // would be shifted into the sign bit.
      return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
   }

   // True when a stored name could not stand as a file below the archive's
   // folder: a ".." segment would name a place outside it (where a compiled
   // script or a save beside the entry would then be written), and a name
   // ending in a separator has no file name.
   bool isUnusableName(const char* name, U32 length)
   {
      if (length == 0 || name[length - 1] == '/' || name[length - 1] == '\\')
         return true;
      U32 segmentStart = 0;
      // The loop runs one step past the last character so that the final segment is tested too. In
      // "a/../b" the segment starting at 2 ends at i = 4, has length 2 and holds two dots, so the
      // name is refused; "a..b" is one segment of length 4 and passes.
      for (U32 i = 0; i <= length; i++)
      {
         if (i == length || name[i] == '/' || name[i] == '\\')
         {
            if (i - segmentStart == 2 && name[segmentStart] == '.' && name[segmentStart + 1] == '.')
               return true;
            segmentStart = i + 1;
         }
      }
      return false;
   }

   // A small heap buffer that frees itself; names in an archive can be up to
   // 65535 bytes long.
   struct HeapText
   {
      char* text = nullptr;
      explicit HeapText(U32 size) : text(static_cast<char*>(V_ALLOC(size))) {}
      ~HeapText() { V_FREE(text); }
      HeapText(const HeapText&) = delete;
      HeapText& operator=(const HeapText&) = delete;
   };
}

ZipAggregate::~ZipAggregate()
{
   close();
}

// Leaves the object as if newly constructed, so it may be called repeatedly. Pointers obtained
// from getPath() or begin() are no longer valid afterwards.
void ZipAggregate::close()
{
   if (mPath)
      V_FREE(mPath);
   mPath = nullptr;
   mEntries.clear();
}

bool ZipAggregate::open(const char* path)
{
   close();
   if (!path || !*path)
      return false;
   // Set before the directory is read, because addEntry() derives each full name from mPath and
   // the console messages quote it.
   mPath = V_STRDUP(path);

   FileStream* stream = V_NEW FileStream;
   bool ok = stream->openPath(path, File::Read) && readDirectory(stream);
   // The list needs no open file: openEntryStream() opens the archive again for each entry.
   delete stream;
   if (!ok)
   {
      // With the path gone, reopen() returns false after a failed open() instead of trying the
      // same archive again.
      V_FREE(mPath);
      mPath = nullptr;
   }
   return ok;
}

bool ZipAggregate::reopen()
{
   if (!mPath)
      return false;
   // open() starts with close(), which frees mPath, so it must be given a copy rather than mPath
   // itself.
   HeapText path(U32(strLength(mPath) + 1));
   strCopy(path.text, mPath);
   return open(path.text);
}

bool ZipAggregate::readDirectory(Stream* stream)
{
   mEntries.clear();
   if (!stream)
      return false;
   const char* archive = mPath ? mPath : "(stream)";
   U32 startPos = stream->tell();
   U32 archiveSize = stream->length();

   U8 end[EndRecordSize];
   // The size test comes first because the subtraction in the seek would wrap around for a file
   // shorter than 22 bytes.
   if (archiveSize < EndRecordSize || !stream->seek(archiveSize - EndRecordSize) ||
       !stream->readExactly(EndRecordSize, end) || getU32(end) != U32(EndRecordSignature))
   {
      stream->seek(startPos);
      Con::error("ZipAggregate::open - '%s' has no end record in its last 22 bytes (not an archive, "
                 "or an archive with a comment).",
                 archive);
      return false;
   }

   U16 thisDisk = getU16(end + 4);
   U16 directoryDisk = getU16(end + 6);
   U16 entriesThisDisk = getU16(end + 8);
   U16 totalEntries = getU16(end + 10);
   U32 directorySize = getU32(end + 12);
   U32 directoryOffset = getU32(end + 16);

   if (thisDisk != directoryDisk || entriesThisDisk != totalEntries)
   {
      stream->seek(startPos);
      Con::error("ZipAggregate::open - '%s' spans several disks; only single-disk archives are read.",
                 archive);
      return false;
   }
   // The directory must lie between the start and the end record (archives
   // in the 64-bit format mark these fields with all ones).
   if (U64(directoryOffset) + U64(directorySize) > U64(archiveSize - EndRecordSize))
   {
      stream->seek(startPos);
      Con::error("ZipAggregate::open - '%s' has a central directory outside the archive "
                 "(damaged, or a 64-bit archive).",
                 archive);
      return false;
   }

   if (!readEntries(stream, totalEntries, directoryOffset, directorySize, archiveSize))
   {
      // Entries added before the damaged header was met are discarded too, so a failed read leaves
      // no partial list.
      mEntries.clear();
      stream->seek(startPos);
      Con::error("ZipAggregate::open - '%s' has a damaged central directory.", archive);
      return false;
   }
   stream->seek(directoryOffset + directorySize);
   return true;
}

bool ZipAggregate::readEntries(Stream* stream, U32 count, U32 directoryOffset, U32 directorySize,
                               U32 archiveSize)
{
   // Header positions are kept in 64 bits so that adding the variable lengths cannot wrap; they
   // are narrowed for seek() only after the test against directoryEnd.
   U64 directoryEnd = U64(directoryOffset) + directorySize;
   U64 headerStart = directoryOffset;
   U32 dropped = 0;

   for (U32 i = 0; i < count; i++)
   {
      if (headerStart + CentralHeaderSize > directoryEnd || !stream->seek(U32(headerStart)))
         return false;
      U8 h[CentralHeaderSize];
      if (!stream->readExactly(CentralHeaderSize, h) || getU32(h) != U32(CentralHeaderSignature))
         return false;

      U16 flags = getU16(h + 8);
      U16 method = getU16(h + 10);
      U32 crc = getU32(h + 16);
      U32 compressedSize = getU32(h + 20);
      U32 uncompressedSize = getU32(h + 24);
      U16 nameLength = getU16(h + 28);
      U16 extraLength = getU16(h + 30);
      U16 commentLength = getU16(h + 32);
      U32 headerOffset = getU32(h + 42);

      // A header is followed by its name, extra field and comment. With a 10-byte name, no extra
      // field and a 4-byte comment, the next header starts 46 + 10 + 0 + 4 = 60 bytes on.
      U64 next = headerStart + CentralHeaderSize + nameLength + extraLength + commentLength;
      if (next > directoryEnd)
         return false;

      // The additional byte holds the terminator, and keeps the buffer non-empty for an entry
      // without a name.
      HeapText name(U32(nameLength) + 1);
      if (nameLength && !stream->readExactly(nameLength, name.text))
         return false;
      name.text[nameLength] = 0;
      U32 textLength = U32(strLength(name.text));   // an embedded 0 ends the name

      // Folder entries and empty names are skipped without being counted as dropped. A name ending
      // in a separator that claims data is not a folder here; isUnusableName() refuses it and it
      // is counted.
      bool folder = textLength > 0 && (name.text[textLength - 1] == '/' || name.text[textLength - 1] == '\\') &&
                    compressedSize == 0 && uncompressedSize == 0;
      if (!folder && textLength > 0)
      {
         // Deflate never expands data more than 1032 times (258 bytes per two
         // bits); a larger claim is a damaged or hostile directory, and its
         // size would be trusted by readers that take a file whole.
         bool plausible = method == MethodStored ? compressedSize == uncompressedSize
                                                 : U64(uncompressedSize) <= U64(compressedSize) * 1032 + 1024;
         // Bit 0 of the flags marks encryption. The range test counts just the fixed 30 bytes of
         // the local header, as its name and extra lengths are not read yet; openEntryStream()
         // checks the real data position.
         bool usable = (method == MethodStored || method == MethodDeflated) && !(flags & 1) && plausible &&
                       U64(headerOffset) + LocalHeaderSize + compressedSize <= U64(directoryOffset) &&
                       headerOffset < archiveSize && !isUnusableName(name.text, textLength);
         if (!usable)
            dropped++;
         else if (withinInflateBounds(name.text, uncompressedSize, compressedSize))
            addEntry(name.text, textLength, headerOffset, uncompressedSize, compressedSize,
                     method == MethodDeflated, crc);
      }
      headerStart = next;
   }
   // Runs after the loop because overlaps can be judged only when all offsets are known. Entries
   // already left out play no part in it.
   dropped += dropOverlappingEntries();
   if (dropped)
      Con::warn("ZipAggregate::open - '%s': %u entries left out (unsupported compression, encryption, "
                "impossible sizes, data outside the archive or shared with another entry, or names leaving its "
                "folder).",
                mPath ? mPath : "(stream)", dropped);
   return true;
}

U32 ZipAggregate::dropOverlappingEntries()
{
   // Each entry takes its local header and its stored bytes, from its
   // offset on; an archive tool never lets two entries share bytes. Shared
   // bytes would let a small archive list one large entry under many names,
   // each read in full, so every entry sharing bytes with another is left
   // out. Sorting by offset finds them all in one pass.
   const U32 count = mEntries.size();
   if (count < 2)
      return 0;
   // Indices are sorted instead of the entries, so mEntries keeps its directory order and the
   // marks can be set by original position.
   Vector<U32> order;
   order.setSize(count);
   for (U32 i = 0; i < count; i++)
      order[i] = i;
   std::sort(order.begin(), order.end(), [this](U32 a, U32 b) {
      // Equal offsets fall back to the index, which makes the order of such entries definite.
      return mEntries[a].fileOffset != mEntries[b].fileOffset ? mEntries[a].fileOffset < mEntries[b].fileOffset
                                                              : a < b;
   });
   Vector<U8> shared;
   shared.setSize(count);
   std::memset(shared.address(), 0, count);
   // The entry reaching furthest so far: an entry starting before its end
   // shares bytes with it.
   U64 reach = 0;
   // The value count is no valid index and stands for "no entry yet".
   U32 furthest = count;
   for (U32 i = 0; i < count; i++)
   {
      const ZipEntry& entry = mEntries[order[i]];
      const U64 start = entry.fileOffset;
      const U64 end = start + LocalHeaderSize + entry.compressedSize;
      // Touching is allowed: an entry at 0 with 70 stored bytes ends at 100, so a next one at 100
      // is kept, while one at 99 marks both.
      if (furthest != count && start < reach)
      {
         shared[order[i]] = 1;
         shared[furthest] = 1;
      }
      // A shorter entry inside a longer one must not replace it. With ranges 0-1000, 100-200 and
      // 300-400, the third is still compared with the first and marked.
      if (furthest == count || end > reach)
      {
         reach = end;
         furthest = order[i];
      }
   }
   U32 kept = 0;
   // Compacts in place; kept never exceeds i, so no entry is overwritten before it has been looked
   // at.
   for (U32 i = 0; i < count; i++)
      if (!shared[i])
         mEntries[kept++] = mEntries[i];
   const U32 dropped = count - kept;
   mEntries.setSize(kept);
   return dropped;
}

U32 ZipAggregate::maxEntryBytes()
{
   // Zero, a negative value or an unset preference selects the default, so the bound cannot be
   // switched off this way.
   const S32 preferred = Con::readIntVariable("$pref::Zip::maxEntryBytes", 0);
   return preferred > 0 ? U32(preferred) : DefaultMaxEntryBytes;
}

U32 ZipAggregate::maxEntryRatio()
{
   const S32 preferred = Con::readIntVariable("$pref::Zip::maxEntryRatio", 0);
   return preferred > 0 ? U32(preferred) : DefaultMaxEntryRatio;
}

bool ZipAggregate::withinInflateBounds(const char* name, U32 uncompressedSize, U32 compressedSize) const
{
   const char* archive = mPath ? mPath : "(stream)";
   const U32 most = maxEntryBytes();
   if (uncompressedSize > most)
   {
      Con::error("ZipAggregate::open - '%s': the entry '%s' would inflate to %u bytes, more than an entry may take "
                 "(%u, $pref::Zip::maxEntryBytes); it is left out.",
                 archive, name, uncompressedSize, most);
      return false;
   }
   const U32 ratio = maxEntryRatio();
   // With the default ratio of 256, an entry of 2 MB (2097152 bytes) needs at least 8192
   // compressed bytes. The product is taken in 64 bits because it can exceed 32.
   if (uncompressedSize > RatioFreeBytes && U64(uncompressedSize) > U64(compressedSize) * ratio)
   {
      Con::error("ZipAggregate::open - '%s': the entry '%s' would inflate to %u bytes from %u, more than %u times its "
                 "stored size ($pref::Zip::maxEntryRatio); it is left out.",
                 archive, name, uncompressedSize, compressedSize, ratio);
      return false;
   }
   return true;
}

void ZipAggregate::addEntry(const char* storedName, U32 nameLength, U32 headerOffset, U32 uncompressedSize,
                            U32 compressedSize, bool compressed, U32 crc)
{
   // Full name: the archive's path without its extension, '/', the stored
   // name with backslashes turned into slashes.
   const char* archive = mPath ? mPath : "";
   const char* dot = strFindLastChar(archive, '.');
   const char* slash = strFindLastChar(archive, '/');
   // A dot counts as the start of an extension only after the last slash: "game/data.zip" gives
   // "game/data", but "game.v2/data" stays whole.
   U32 baseLength = U32(dot && (!slash || dot > slash) ? dot - archive : strLength(archive));

   U32 fullLength = baseLength + 1 + nameLength;
   HeapText full(fullLength + 1);
   memCopy(full.text, archive, baseLength);
   full.text[baseLength] = '/';
   for (U32 i = 0; i < nameLength; i++)
      full.text[baseLength + 1 + i] = storedName[i] == '\\' ? '/' : storedName[i];
   full.text[fullLength] = 0;

   // Always found, since a slash was written at baseLength. For "game/data.zip" and the stored
   // name "maps\a.mis", the split gives path "game/data/maps" and name "a.mis".
   char* last = strFindLastChar(full.text, '/');
   ZipEntry entry;
   entry.name = gStringTable->intern(last + 1);
   *last = 0;
   // Both parts are interned because the entry outlives the buffer, which is freed on return.
   entry.path = gStringTable->intern(full.text);
   entry.fileOffset = headerOffset;
   entry.uncompressedSize = uncompressedSize;
   entry.compressedSize = compressedSize;
   entry.compressed = compressed;
   entry.crc = crc;
   mEntries.push_back(entry);
}

bool ZipAggregate::readLocalHeader(Stream* stream, ZipLocalHeader* header)
{
   U32 start = stream->tell();
   U8 h[LocalHeaderSize];
   if (!stream->readExactly(LocalHeaderSize, h) || getU32(h) != U32(LocalHeaderSignature))
   {
      stream->seek(start);
      return false;
   }
   header->versionNeeded = getU16(h + 4);
   header->flags = getU16(h + 6);
   header->method = getU16(h + 8);
   header->time = getU16(h + 10);
   header->date = getU16(h + 12);
   header->crc = getU32(h + 14);
   header->compressedSize = getU32(h + 18);
   header->uncompressedSize = getU32(h + 22);
   header->nameLength = getU16(h + 26);
   header->extraLength = getU16(h + 28);

   // The name and extra lengths must come from the local header, as they may differ from those in
   // the central directory. A header at 100 with a name of 8 and an extra field of 4 puts the data
   // at 142.
   U64 dataStart = U64(start) + LocalHeaderSize + header->nameLength + header->extraLength;
   if (dataStart > stream->length() || !stream->seek(U32(dataStart)))
   {
      stream->seek(start);
      return false;
   }
   return true;
}

// Sizes and CRC are taken from the caller, normally from a ZipEntry; the local header supplies the
// method and the start of the data.
Stream* ZipAggregate::openEntryStream(const char* archivePath, U32 headerOffset, U32 uncompressedSize,
                                      U32 compressedSize, U32 crc)
{
   FileStream* archive = V_NEW FileStream;
   ZipLocalHeader header;
   if (!archive->openPath(archivePath, File::Read) || !archive->seek(headerOffset) ||
       !readLocalHeader(archive, &header))
   {
      delete archive;
      return nullptr;
   }
   U32 dataStart = archive->tell();
   if (U64(dataStart) + compressedSize > archive->length())
   {
      delete archive;
      return nullptr;
   }

   // An empty entry gets a window of zero bytes whatever its method, so nothing has to be
   // inflated.
   if (header.method == MethodStored || uncompressedSize == 0)
   {
      ZipStoredRStream* stored = V_NEW ZipStoredRStream;
      if (!stored->attach(archive) || !stored->setWindow(dataStart, uncompressedSize))
      {
         // The filter goes before the stream it may be attached to, and both are deleted here
         // because the caller receives nothing to close.
         delete stored;
         delete archive;
         return nullptr;
      }
      stored->setExpectedCrc(crc);
      return stored;
   }
   if (header.method == MethodDeflated)
   {
      ZipSubRStream* inflating = V_NEW ZipSubRStream;
      // attach() takes the archive's current position as the start of the deflated data, so the
      // stream must still stand where readLocalHeader() left it.
      if (!inflating->attach(archive))
      {
         delete inflating;
         delete archive;
         return nullptr;
      }
      // Set after attach(), whose first fill may already have read past this entry; the call trims
      // that surplus. Until the uncompressed size is set, seek() accepts no position beyond 0.
      inflating->setCompressedSize(compressedSize);
      inflating->setUncompressedSize(uncompressedSize);
      inflating->setExpectedCrc(crc);
      return inflating;
   }
   delete archive;
   return nullptr;
}

void ZipAggregate::closeEntryStream(Stream* stream)
{
   if (!stream)
      return;
   // A stream that is not a filter has no archive stream behind it to release, so it is simply
   // deleted.
   FilterStream* filter = dynamic_cast<FilterStream*>(stream);
   if (!filter)
   {
      delete stream;
      return;
   }
   // Fetched before detach(), which makes the filter forget its stream; the archive would
   // otherwise be leaked.
   Stream* archive = filter->underlying();
   filter->detach();
   delete filter;
   delete archive;
}
