#include "audio/vorbisStream.h"

#include "core/stream.h"
#include "platform/platformMemory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace
{
   // vorbisfile's chunk size: reads are made in blocks of this many bytes.
   const U32 kReadBlock = 8500;

   size_t readCallback(void* ptr, size_t size, size_t count, void* source)
   {
      Stream* stream = static_cast<Stream*>(source);
      const size_t wanted = size * count;
      if (wanted == 0)
         return 0;
      U8* out = static_cast<U8*>(ptr);
      size_t delivered = 0;
      errno = 0;
      while (delivered < wanted)
      {
         U32 piece = U32(wanted - delivered < kReadBlock ? wanted - delivered : kReadBlock);
         U32 before = stream->tell();
         bool met = stream->readBytes(piece, out + delivered);
         U32 after = stream->tell();
         // The position tells how much arrived: a read that meets the end
         // delivers the bytes there and fails with StreamEOS.
         U32 got = after > before ? after - before : 0;
         if (got > piece)
            got = piece;
         delivered += got;
         if (got < piece)
            met = false;
         if (!met)
         {
            if (stream->getStatus() != Stream::StreamEOS && delivered == 0 && errno == 0)
               errno = EIO;
            break;
         }
      }
      if (delivered > 0)
         errno = 0;
      return size ? delivered / size : 0;
   }

   int seekCallback(void* source, ogg_int64_t offset, int whence)
   {
      Stream* stream = static_cast<Stream*>(source);
      S64 base = 0;
      if (whence == SEEK_CUR)
         base = stream->tell();
      else if (whence == SEEK_END)
         base = stream->length();
      S64 target = base + offset;
      if (target < 0 || target > S64(0xFFFFFFFFu))
         return -1;
      if (target > S64(stream->length()))
         target = stream->length();
      return stream->seek(U32(target)) ? 0 : -1;
   }

   long tellCallback(void* source)
   {
      Stream* stream = static_cast<Stream*>(source);
      U32 pos = stream->tell();
      return pos == 0xFFFFFFFFu ? -1 : long(pos);
   }

   int closeCallback(void*) { return 0; }

   const ov_callbacks kCallbacks = {readCallback, seekCallback, closeCallback, tellCallback};

   // ---- What opening a file costs for its links
   //
   // A chained file is links one after another, each with its own headers
   // and setup, and vorbisfile reads and keeps every link's when it opens
   // the file. They are charged to the file's budget first, from one pass
   // over the file's pages.

   // Bytes a link's decoder keeps besides its codebooks and header bytes.
   const U64 kLinkBytes = 16384;
   // The structures a setup unpacks to, per byte of its headers.
   const U64 kBytesPerHeaderByte = 4;
   // What libvorbis keeps for a codebook: for each entry its length, and
   // once the link is decoded its code, index and length (and a float for
   // each of its dimensions when the book has a lookup table, with a long
   // for each value of the table); the codebook itself with its first
   // decoding table.
   const U64 kBytesPerEntry = 1 + 4 + 4 + 1;
   const U64 kBytesPerEntryDimension = 4;
   const U64 kBytesPerValue = 8;
   const U64 kBytesPerCodebook = 64 + 1024;
   // The end of a file looked at for the serial number of its last page,
   // as vorbisfile looks at it.
   const U32 kTailBytes = 65536;
   const U32 kScanPiece = 4096;

   // The bits of a header packet, least significant first.
   class PacketBits
   {
   public:
      PacketBits(const U8* data, U32 size) : mData(data), mBits(U64(size) * 8) {}
      bool read(U32 count, U32* value)
      {
         *value = 0;
         if (mAt + count > mBits)
            return false;
         for (U32 i = 0; i < count; i++, mAt++)
            *value |= U32((mData[mAt >> 3] >> (mAt & 7)) & 1) << i;
         return true;
      }
      bool skip(U64 count)
      {
         if (mAt + count > mBits)
            return false;
         mAt += count;
         return true;
      }

   private:
      const U8* mData;
      U64 mBits;
      U64 mAt = 0;
   };

   U32 bitsFor(U32 value)
   {
      U32 bits = 0;
      for (; value; value >>= 1)
         bits++;
      return bits;
   }

   // The values of a lookup table of type 1: the largest r with r^dim no
   // more than entries.
   U64 latticeValues(U32 entries, U32 dim)
   {
      if (dim == 0 || entries == 0)
         return 0;
      auto fits = [&](U64 r) {
         U64 product = 1;
         for (U32 i = 0; i < dim; i++)
         {
            product *= r;
            if (product > entries)
               return false;
         }
         return true;
      };
      U64 r = U64(std::pow(double(entries), 1.0 / double(dim)));
      while (r > 0 && !fits(r))
         r--;
      while (fits(r + 1))
         r++;
      return r;
   }

   // What unpacking a setup header's codebooks holds and does (it reads
   // as libvorbis reads, and stops where the packet ends).
   void codebookCost(const U8* packet, U32 size, U64* bytes, U64* work)
   {
      if (size < 7)
         return;
      PacketBits bits(packet + 7, size - 7);
      U32 books = 0;
      if (!bits.read(8, &books))
         return;
      for (U32 book = 0; book <= books; book++)
      {
         U32 sync = 0, dim = 0, entries = 0, ordered = 0;
         if (!bits.read(24, &sync) || sync != 0x564342 || !bits.read(16, &dim) || !bits.read(24, &entries) ||
             !bits.read(1, &ordered))
            return;
         *bytes += kBytesPerCodebook + U64(entries) * kBytesPerEntry;
         *work += entries;
         U32 value = 0;
         if (!ordered)
         {
            U32 sparse = 0;
            if (!bits.read(1, &sparse))
               return;
            // Each entry's length (a sparse book first says whether the
            // entry is used).
            for (U32 e = 0; e < entries; e++)
            {
               if (sparse && !bits.read(1, &value))
                  return;
               if ((!sparse || value) && !bits.read(5, &value))
                  return;
            }
         }
         else
         {
            U32 length = 0;
            if (!bits.read(5, &length))
               return;
            for (U32 e = 0; e < entries; length++)
            {
               if (length > 32 || !bits.read(bitsFor(entries - e), &value) || value > entries - e)
                  return;
               e += value;
            }
         }
         U32 lookup = 0;
         if (!bits.read(4, &lookup))
            return;
         if (lookup == 1 || lookup == 2)
         {
            U32 valueBits = 0;
            if (!bits.skip(64) || !bits.read(4, &valueBits) || !bits.skip(1))
               return;
            const U64 values = lookup == 1 ? latticeValues(entries, dim) : U64(entries) * dim;
            *bytes += values * kBytesPerValue + U64(entries) * dim * kBytesPerEntryDimension;
            *work += values + U64(entries) * dim;
            if (!bits.skip(values * (valueBits + 1)))
               return;
         }
         else if (lookup != 0)
            return;
      }
   }

   // One pass over a file's pages, a link at a time.
   class LinkScan
   {
   public:
      explicit LinkScan(Stream& stream) : mStream(stream)
      {
         ogg_sync_init(&mSync);
         ogg_stream_init(&mHeaders, 0);
      }
      ~LinkScan()
      {
         ogg_stream_clear(&mHeaders);
         ogg_sync_clear(&mSync);
      }
      LinkScan(const LinkScan&) = delete;
      LinkScan& operator=(const LinkScan&) = delete;

      // Reads on to the next link whose headers are whole and charges
      // them; false at the end of the file, or when the budget refuses.
      bool chargeNextLink()
      {
         ogg_page page;
         while (nextPage(mSync, mStream, &page))
         {
            const int serial = ogg_page_serialno(&page);
            const bool bos = ogg_page_bos(&page) != 0;
            if (bos && !mLastWasBos)
            {
               // A link begins: its first pages begin its streams.
               mSerials.clear();
               mVorbisFound = false;
               mPackets = 0;
               mHeaderBytes = 0;
               mCodebookBytes = mCodebookWork = 0;
            }
            mLastWasBos = bos;
            if (bos)
            {
               mSerials.push_back(serial);
               if (!mVorbisFound && page.body_len >= 7 && std::memcmp(page.body, "\x01vorbis", 7) == 0)
               {
                  mVorbisFound = true;
                  mVorbisSerial = serial;
                  ogg_stream_clear(&mHeaders);
                  ogg_stream_init(&mHeaders, serial);
               }
            }
            if (!mVorbisFound || serial != mVorbisSerial || mPackets >= 3)
               continue;
            ogg_stream_pagein(&mHeaders, &page);
            ogg_packet packet;
            while (mPackets < 3 && ogg_stream_packetout(&mHeaders, &packet) == 1)
            {
               mHeaderBytes += U64(packet.bytes);
               if (mPackets == 2)
                  codebookCost(packet.packet, U32(packet.bytes), &mCodebookBytes, &mCodebookWork);
               mPackets++;
            }
            if (mPackets < 3)
               continue;
            FileBudget& budget = mStream.budget();
            mLinks++;
            return budget.allocate(kLinkBytes + mHeaderBytes * kBytesPerHeaderByte + mCodebookBytes,
                                   "the headers and setup of its links") &&
                   budget.work(mHeaderBytes + mCodebookWork, "the headers and setup of its links");
         }
         return false;
      }
      bool refused() const { return mStream.budget().refused(); }
      // Whether the serial number belongs to the first streams of the link
      // read last.
      bool inLink(int serial) const
      {
         return std::find(mSerials.begin(), mSerials.end(), serial) != mSerials.end();
      }

      // The next page from the stream through sync (reading on in pieces).
      static bool nextPage(ogg_sync_state& sync, Stream& stream, ogg_page* page)
      {
         for (;;)
         {
            const int found = ogg_sync_pageout(&sync, page);
            if (found == 1)
               return true;
            if (found < 0)
               continue;   // bytes skipped before a page
            const U32 at = stream.tell();
            const U32 length = stream.length();
            const U32 want = at < length ? std::min(kScanPiece, length - at) : 0;
            char* buffer = want ? ogg_sync_buffer(&sync, long(want)) : nullptr;
            if (!buffer || !stream.readBytes(want, buffer))
               return false;
            const U32 got = stream.tell() > at ? std::min(stream.tell() - at, want) : 0;
            if (got == 0)
               return false;
            ogg_sync_wrote(&sync, long(got));
         }
      }

   private:
      Stream& mStream;
      ogg_sync_state mSync;
      ogg_stream_state mHeaders;
      std::vector<int> mSerials;
      bool mLastWasBos = false;
      bool mVorbisFound = false;
      int mVorbisSerial = 0;
      U32 mPackets = 0;
      U64 mHeaderBytes = 0;
      U64 mCodebookBytes = 0;
      U64 mCodebookWork = 0;
      U32 mLinks = 0;
   };

   // The serial number of the last page in the file's last kTailBytes;
   // false when none is there.
   bool lastSerial(Stream& stream, int* serial)
   {
      const U32 length = stream.length();
      if (!stream.seek(length > kTailBytes ? length - kTailBytes : 0))
         return false;
      ogg_sync_state sync;
      ogg_sync_init(&sync);
      ogg_page page;
      bool found = false;
      while (LinkScan::nextPage(sync, stream, &page))
      {
         *serial = ogg_page_serialno(&page);
         found = true;
      }
      ogg_sync_clear(&sync);
      return found;
   }

   // Charges the file's budget for the headers and setup of every link
   // vorbisfile will read when it opens the file: the first link's; and,
   // when the last page is of no stream of the first link (so vorbisfile
   // looks for the links between), every link's. False when refused.
   bool chargeLinks(Stream& stream)
   {
      if (!stream.supports(Stream::StreamPosition) || !stream.seek(0))
         return true;
      bool ok = true;
      {
         LinkScan scan(stream);
         if (scan.chargeNextLink())
         {
            const U32 at = stream.tell();
            int serial = 0;
            if (lastSerial(stream, &serial) && !scan.inLink(serial) && stream.seek(at))
               while (scan.chargeNextLink())
               {
               }
         }
         ok = !scan.refused();
      }
      stream.seek(0);
      stream.setStatus(Stream::StreamOk);
      return ok;
   }
}

OggVorbisFile::OggVorbisFile()
{
   mFile = static_cast<OggVorbis_File*>(V_ALLOC(sizeof(OggVorbis_File)));
   std::memset(mFile, 0, sizeof(OggVorbis_File));
}

OggVorbisFile::~OggVorbisFile()
{
   clear();
   V_FREE(mFile);
}

S32 OggVorbisFile::open(Stream* stream)
{
   clear();
   if (!stream)
      return OV_EREAD;
   if (!chargeLinks(*stream))
      return OV_EREAD;
   mStream = stream;
   S32 result = ov_open_callbacks(stream, mFile, nullptr, 0, kCallbacks);
   if (result < 0)
   {
      // vorbisfile has already released what it built.
      std::memset(mFile, 0, sizeof(OggVorbis_File));
      mStream = nullptr;
      return result;
   }
   mOpen = true;
   mSection = 0;
   mHardError = 0;
   return result;
}

void OggVorbisFile::clear()
{
   if (mOpen)
      ov_clear(mFile);
   std::memset(mFile, 0, sizeof(OggVorbis_File));
   mOpen = false;
   mStream = nullptr;
   mHardError = 0;
}

S32 OggVorbisFile::channels()
{
   vorbis_info* info = mOpen ? ov_info(mFile, -1) : nullptr;
   return info ? info->channels : 0;
}

S32 OggVorbisFile::rate()
{
   vorbis_info* info = mOpen ? ov_info(mFile, -1) : nullptr;
   return info ? S32(info->rate) : 0;
}

S64 OggVorbisFile::pcmTotal()
{
   return mOpen ? S64(ov_pcm_total(mFile, -1)) : -1;
}

F64 OggVorbisFile::timeTotal()
{
   return mOpen ? ov_time_total(mFile, -1) : 0.0;
}

F64 OggVorbisFile::timeTell()
{
   return mOpen ? ov_time_tell(mFile) : 0.0;
}

S64 OggVorbisFile::pcmTell()
{
   return mOpen ? S64(ov_pcm_tell(mFile)) : 0;
}

bool OggVorbisFile::seekable()
{
   return mOpen && ov_seekable(mFile) != 0;
}

S32 OggVorbisFile::noteResult(S32 result)
{
   if (result < 0 && result != OV_HOLE && mHardError == 0)
      mHardError = result;
   return result;
}

S32 OggVorbisFile::noteSeek(S32 result)
{
   // A seek refused for its argument or an unseekable stream leaves the
   // decoder as it was; any other failure met damaged data on the way.
   if (result == OV_EINVAL || result == OV_ENOSEEK)
      return result;
   return noteResult(result);
}

S32 OggVorbisFile::timeSeek(F64 seconds)
{
   if (!mOpen)
      return OV_EINVAL;
   if (mHardError)
      return mHardError;
   return noteSeek(ov_time_seek(mFile, seconds));
}

S32 OggVorbisFile::pcmSeek(S64 sample)
{
   if (!mOpen)
      return OV_EINVAL;
   if (mHardError)
      return mHardError;
   return noteSeek(ov_pcm_seek(mFile, sample));
}

S32 OggVorbisFile::read(void* buffer, S32 size)
{
   if (!mOpen)
      return OV_EINVAL;
   // A decoder that met a hard error is not asked again: libvorbis may
   // divide by fields the damaged packet left at zero.
   if (mHardError)
      return mHardError;
   // Little-endian, 16-bit, signed.
   return noteResult(S32(ov_read(mFile, static_cast<char*>(buffer), size, 0, 2, 1, &mSection)));
}

S32 OggVorbisFile::readStereo(void* buffer, S32 size)
{
   const S32 channels = this->channels();
   if (channels <= 2)
      return read(buffer, size);
   // The decoder hands out whole frames; each keeps its first 4 bytes.
   U8 piece[12288];
   const S32 frameBytes = channels * 2;
   S32 frames = size / 4;
   if (frames > S32(sizeof(piece)) / frameBytes)
      frames = S32(sizeof(piece)) / frameBytes;
   if (frames <= 0)
      return 0;
   S32 got = read(piece, frames * frameBytes);
   if (got <= 0)
      return got;
   U8* out = static_cast<U8*>(buffer);
   S32 written = 0;
   for (S32 at = 0; at + frameBytes <= got; at += frameBytes, written += 4)
      std::memcpy(out + written, piece + at, 4);
   return written;
}
