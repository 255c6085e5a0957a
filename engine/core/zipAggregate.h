// ZipAggregate: reads the central directory of a ".zip" archive into a list
// of entries. The resource manager registers each entry as a file of the
// folder the archive is named after (game/data.zip holds game/data/...).
//
// Only single-disk archives whose end record is the last 22 bytes (no archive
// comment) are read. Entries compressed with a method other than stored (0)
// or deflated (8), encrypted entries, entries whose data lies outside the
// archive or overlaps another entry's, entries claiming more data than their
// compressed bytes can hold and entries whose names hold a ".." segment are
// left out, as are entries
// that would inflate beyond a bound ($pref::Zip::maxEntryBytes, 64 MB by
// default) or, past 1 MB, to more than $pref::Zip::maxEntryRatio (256) times
// their stored size: readers take many files whole, so a small archive must
// not ask for gigabytes. Anything refused is reported on the console.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class Stream;
class FileStream;

struct ZipEntry
{
   InternedString path;      // folder part of the entry's full name
   InternedString name;      // file name part
   U32 fileOffset;           // offset of the local header
   U32 uncompressedSize;
   U32 compressedSize;
   bool compressed;          // method 8 (deflated)
   U32 crc;                  // CRC-32 of the entry's data (standard form)
};

// The fixed part of a local file header.
struct ZipLocalHeader
{
   U16 versionNeeded;
   U16 flags;
   U16 method;
   U16 time;
   U16 date;
   U32 crc;
   U32 compressedSize;
   U32 uncompressedSize;
   U16 nameLength;
   U16 extraLength;
};

class ZipAggregate
{
public:
   enum
   {
      EndRecordSize = 22,
      CentralHeaderSize = 46,
      LocalHeaderSize = 30,
      EndRecordSignature = 0x06054b50,
      CentralHeaderSignature = 0x02014b50,
      LocalHeaderSignature = 0x04034b50,
      MethodStored = 0,
      MethodDeflated = 8,
   };
   // The bounds of an entry's inflated size, when the preferences do not
   // set them (a positive "$pref::Zip::maxEntryBytes" or
   // "$pref::Zip::maxEntryRatio" takes their place). The ratio is checked
   // for entries larger than RatioFreeBytes.
   static constexpr U32 DefaultMaxEntryBytes = 64u << 20;
   static constexpr U32 DefaultMaxEntryRatio = 256;
   static constexpr U32 RatioFreeBytes = 1u << 20;
   static U32 maxEntryBytes();
   static U32 maxEntryRatio();

   ZipAggregate() = default;
   ~ZipAggregate();

   // Forgets any earlier archive and reads the directory of the archive at
   // path. False (and no path kept) when it cannot be read.
   bool open(const char* path);
   bool reopen();
   void close();

   // Reads the directory from an open stream. On failure the stream goes back
   // to where it was and no entry is kept.
   bool readDirectory(Stream* stream);

   const char* getPath() const { return mPath; }
   const Vector<ZipEntry>& entries() const { return mEntries; }
   U32 entryCount() const { return mEntries.size(); }
   const ZipEntry* begin() const { return mEntries.begin(); }
   const ZipEntry* end() const { return mEntries.end(); }

   // Reads a local header at the stream's position; on success the stream
   // stands at the entry's data, on failure it goes back to the header.
   static bool readLocalHeader(Stream* stream, ZipLocalHeader* header);

   // Opens the data of an entry of the archive at archivePath: a window
   // stream for stored entries, an inflating stream for deflated ones. The
   // returned filter owns nothing; dispose of it with closeEntryStream.
   // Null when the local header does not match or the data is not there.
   static Stream* openEntryStream(const char* archivePath, U32 headerOffset, U32 uncompressedSize,
                                  U32 compressedSize, U32 crc);
   // Detaches and deletes an entry stream and its archive FileStream.
   static void closeEntryStream(Stream* stream);

   ZipAggregate(const ZipAggregate&) = delete;
   ZipAggregate& operator=(const ZipAggregate&) = delete;

private:
   bool readEntries(Stream* stream, U32 count, U32 directoryOffset, U32 directorySize, U32 archiveSize);
   // False, with a console error, when an entry would inflate past the bounds.
   bool withinInflateBounds(const char* name, U32 uncompressedSize, U32 compressedSize) const;
   // Leaves out every entry whose header or data overlaps another's; the
   // number left out.
   U32 dropOverlappingEntries();
   void addEntry(const char* storedName, U32 nameLength, U32 headerOffset, U32 uncompressedSize,
                 U32 compressedSize, bool compressed, U32 crc);

   char* mPath = nullptr;
   Vector<ZipEntry> mEntries;
};
