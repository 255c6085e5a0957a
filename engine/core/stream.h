// Stream: the engine's abstract byte stream. Every file format reader and
// writer works against these operations. Multi-byte values are little-endian.
#pragma once

#include "core/fileBudget.h"
#include "platform/types.h"

struct ColorI;
struct ColorF;
struct Point3F;

class Stream
{
public:
   enum Status
   {
      StreamOk = 0,
      StreamIOError = 1,
      StreamEOS = 2,
      StreamIllegalCall = 3,
      StreamClosed = 4,
      StreamUnknownError = 5,
   };

   // Capability bits answered by supports().
   enum Capability
   {
      StreamWrite = 1,
      StreamRead = 2,
      StreamPosition = 4,
   };

   Stream() = default;
   virtual ~Stream() = default;

   virtual bool readBytes(U32 size, void* buffer) = 0;
   virtual bool writeBytes(U32 size, const void* buffer) = 0;
   virtual bool supports(U32 capabilities) const = 0;
   virtual U32 tell() = 0;
   virtual bool seek(U32 position) = 0;
   virtual U32 length() = 0;
   // One length byte n, then n bytes into buffer (256 bytes), terminated.
   virtual void readPString(char buffer[256]);
   // One length byte n = min(strlen(text), maxLength), then n bytes.
   virtual bool writePString(const char* text, S32 maxLength = 255);

   // Reads exactly size bytes: false when fewer came (a read cut short by
   // the end of the data, which readBytes reports through the status only).
   bool readExactly(U32 size, void* buffer);

   // What reading the file behind this stream may still cost; the resource
   // manager opens it, named after the file, for each stream it hands out.
   FileBudget& budget() { return mBudget; }

   Status getStatus() const { return mStatus; }
   void setStatus(Status status) { mStatus = status; }
   static const char* statusName(S32 status);

   bool read(U32 size, void* buffer) { return readBytes(size, buffer); }
   bool write(U32 size, const void* buffer) { return writeBytes(size, buffer); }

   bool read(U8* v) { return readBytes(1, v); }
   bool read(S8* v) { return readBytes(1, v); }
   bool read(U16* v) { return readLE(v); }
   bool read(S16* v) { return readLE(v); }
   bool read(U32* v) { return readLE(v); }
   bool read(S32* v) { return readLE(v); }
   bool read(F32* v) { return readLE(v); }
   bool read(bool* v)
   {
      U8 b = 0;
      bool ok = readBytes(1, &b);
      *v = b != 0;
      return ok;
   }
   bool write(U8 v) { return writeBytes(1, &v); }
   bool write(S8 v) { return writeBytes(1, &v); }
   bool write(U16 v) { return writeLE(v); }
   bool write(S16 v) { return writeLE(v); }
   bool write(U32 v) { return writeLE(v); }
   bool write(S32 v) { return writeLE(v); }
   bool write(F32 v) { return writeLE(v); }
   bool write(bool v)
   {
      U8 b = v ? 1 : 0;
      return writeBytes(1, &b);
   }

   // Named forms of the typed operations.
   bool readU8(U8* v) { return read(v); }
   bool readS8(S8* v) { return read(v); }
   bool readU16(U16* v) { return read(v); }
   bool readS16(S16* v) { return read(v); }
   bool readU32(U32* v) { return read(v); }
   bool readS32(S32* v) { return read(v); }
   bool readF32(F32* v) { return read(v); }
   bool readBool(bool* v) { return read(v); }
   bool writeU8(U8 v) { return write(v); }
   bool writeS8(S8 v) { return write(v); }
   bool writeU16(U16 v) { return write(v); }
   bool writeS16(S16 v) { return write(v); }
   bool writeU32(U32 v) { return write(v); }
   bool writeS32(S32 v) { return write(v); }
   bool writeF32(F32 v) { return write(v); }
   bool writeBool(bool v) { return write(v); }

   // A length-byte string, interned (StringTable::intern with caseSensitive).
   InternedString readTableString(bool caseSensitive = false);
   // A 32-bit length n = min(strlen(text), maxLength), then n bytes.
   bool writeLongString(U32 maxLength, const char* text);
   // Reads a long string into buffer (maxLength + 1 bytes); a length above
   // maxLength sets StreamIOError and reads nothing more.
   bool readLongString(U32 maxLength, char* buffer);

   // The text's bytes, then "\r\n".
   bool writeTextLine(const char* text);
   // One line into buffer (size bytes): carriage returns dropped, the line
   // feed ends the line and is not stored.
   void readTextLine(char* buffer, U32 size);

   bool writeColorI(const ColorI& color);
   bool readColorI(ColorI* color);
   bool writeColorF(const ColorF& color);
   bool readColorF(ColorF* color);
   bool writePoint3F(const Point3F& point);
   bool readPoint3F(Point3F* point);

protected:
   Status mStatus = StreamClosed;
   FileBudget mBudget;

private:
   template <class V>
   bool readLE(V* v)
   {
      // The engine targets little-endian processors only.
      return readBytes(sizeof(V), v);
   }
   template <class V>
   bool writeLE(V v)
   {
      return writeBytes(sizeof(V), &v);
   }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "streams assume a little-endian host");
