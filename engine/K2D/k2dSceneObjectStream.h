// The framework of 2D object streams: every 2D class writes its parent's
// part, then a four-byte tag, a version and its own fields, through a small
// table of per-version readers and writers. Also the scalar reader the
// parts use, which remembers the first short read.
#pragma once

#include "console/console.h"
#include "core/stream.h"
#include "core/tVector.h"

#include <cmath>

class k2dSceneGraph;
class k2dSceneObject;

namespace K2D
{
   // Four characters in file order as one little-endian U32.
   constexpr U32 streamTag(const char (&text)[5])
   {
      return U32(U8(text[0])) | (U32(U8(text[1])) << 8) | (U32(U8(text[2])) << 16) | (U32(U8(text[3])) << 24);
   }

   // One entry of a class's version table. Only the low byte of the
   // deprecated flag counts.
   template <class T>
   struct StreamVersion
   {
      U32 version;
      U32 deprecated;
      bool (*reader)(T* object, Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                     bool copy);
      bool (*writer)(T* object, Stream& stream, U32 serialiseId, U32 referenceNumber);
   };

   template <class T, U32 N>
   const StreamVersion<T>* findStreamVersion(const StreamVersion<T> (&table)[N], U32 version)
   {
      for (U32 i = 0; i < N; i++)
         if (table[i].version == version)
            return &table[i];
      return nullptr;
   }

   // While a scene file is read, a value no setter would take (an infinity
   // or NaN where a number is stored, a negative path speed) costs only the
   // object that holds it: the readers note it and read on, so the stream
   // stays in step, and the scene drops that object. Outside such a watch
   // (copies, effect, emitter and layer files) the value fails the read.
   class BadValueWatch
   {
   public:
      BadValueWatch();
      ~BadValueWatch();
      U32 count() const { return mCount; }

      BadValueWatch(const BadValueWatch&) = delete;
      BadValueWatch& operator=(const BadValueWatch&) = delete;

   private:
      friend bool noteBadValue();
      U32 mCount = 0;
      BadValueWatch* mOuter = nullptr;
   };
   // Notes a bad value for the innermost watch: true when one watches (the
   // reader goes on with a harmless value), false when none does (the read
   // fails).
   bool noteBadValue();

   // The objects of a scene and the layers of a tile map follow one another
   // with no length before them: an item ends where the next begins. Such a
   // sequence is read item by item through one of these. Every item starts
   // with a header (a scene object's class name, or the map's reference
   // number, then "2DSO" and a version the scene-object part reads), which
   // is how the stream finds its place again after damage:
   // - an item whose read fails (or that holds a value its class refuses and
   //   could not be read on past) is left out alone, and the stream moves to
   //   the next header after the item's start;
   // - an item read whole is kept, whatever follows it: when no header
   //   follows it, the bytes up to the next header (a damaged header, or a
   //   damaged item) are left out instead. Only an item that ran over the
   //   header of a later item was not read whole, and is left out.
   // Sequences nest: a map's layers end where the scene's next object begins.
   // Every search moves forward from the item it starts at, so damage
   // anywhere in a file costs a bounded multiple of reading the file, and
   // the sequence is read to its end however much of it is damaged.
   class ObjectSequence
   {
   public:
      enum Kind
      {
         SceneObjects,
         MapLayers,
      };
      // Where the stream goes on after an item.
      enum Next
      {
         NextItem,       // where this sequence's next item begins
         SequenceEnds,   // no more items of this sequence: an enclosing one goes on
         NothingFollows, // no item of any sequence: the stream stands at its end
      };
      // What an item read without a failure comes to.
      struct Ending
      {
         bool whole = true;      // false: the item ran over a later item's header
         U32 leftOutBytes = 0;   // bytes after the item that are no item (a damaged one)
         Next next = NextItem;
      };

      // mapReference: the reference number of the map whose layers are read.
      ObjectSequence(Stream& stream, Kind kind, U32 mapReference = 0);
      ~ObjectSequence();
      ObjectSequence(const ObjectSequence&) = delete;
      ObjectSequence& operator=(const ObjectSequence&) = delete;

      // After an item that began at start was read: whether it was read
      // whole, and the stream moved to the next item. After the last item
      // a sequence expects (last), nothing says where the stream goes on
      // unless an enclosing sequence does: the item is whole.
      Ending endItem(U32 start, bool last = false);
      // Leaves out the item that began at start (its read failed) and moves
      // the stream to what follows it.
      Next leaveOut(U32 start);
      // Whether an item of this sequence begins where the stream stands (as
      // a search finds one).
      bool atItem();
      // Whether the stream stands at its end, or where an item of an
      // enclosing sequence begins and none of this one.
      bool atEnd();
      // Whether the sequence lies inside another (a map's layers in a scene).
      bool enclosed() const { return mOuter != nullptr; }

   private:
      // Whether an item of this sequence begins at bytes[at]: strict as a
      // search finds one, loose as an item's end is checked.
      bool beginsAt(const U8* bytes, U32 size, U32 at, bool strict) const;
      // The first header after start of an item of this sequence, or at or
      // after start of an enclosing one.
      bool findNext(U32 start, U32& found, const ObjectSequence*& owner);
      // Moves the stream to the end (a found header's place) and answers
      // whose it is.
      Next moveTo(U32 at, const ObjectSequence* owner);

      Stream& mStream;
      Kind mKind;
      U32 mMapReference;
      ObjectSequence* mOuter;
   };

   inline bool warnDeprecatedFiles()
   {
      return Con::readBoolVariable("$pref::K2D::warnFileDeprecated", false);
   }

   // Writes tag and version and runs the current version's writer; the
   // messages begin with className.
   template <class T, U32 N>
   bool writeStreamPart(const char* className, T* object, Stream& stream, U32 tag, U32 version,
                        const StreamVersion<T> (&table)[N], U32 serialiseId, U32 referenceNumber)
   {
      if (!stream.write(tag) || !stream.write(version))
      {
         Con::warn("%s::saveStream() - Could Save Stream Header/Version!", className);
         return false;
      }
      const StreamVersion<T>* entry = findStreamVersion(table, version);
      if (!entry)
      {
         Con::warn("%s::saveStream() - Could not find handler for Version %d!", className, S32(version));
         return false;
      }
      if ((entry->deprecated & 0xFF) && warnDeprecatedFiles())
         Con::warn("%s::saveStream() - Saving Deprecated Version %d!", className, S32(version));
      return entry->writer(object, stream, serialiseId, referenceNumber);
   }

   // Reads tag and version and runs that version's reader.
   template <class T, U32 N>
   bool readStreamPart(const char* className, T* object, Stream& stream, U32 tag, const StreamVersion<T> (&table)[N],
                       k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
   {
      U32 readTag = 0, version = 0;
      if (!stream.read(&readTag) || !stream.read(&version))
         return false;
      if (readTag != tag)
      {
         Con::warn("%s::loadStream() - Invalid Stream Header ID!", className);
         return false;
      }
      const StreamVersion<T>* entry = findStreamVersion(table, version);
      if (!entry)
      {
         Con::warn("%s::loadStream() - Could not find handler for Version %d!", className, S32(version));
         return false;
      }
      if ((entry->deprecated & 0xFF) && warnDeprecatedFiles())
         Con::warn("%s::loadStream() - Loading Deprecated Version %d! (Save as higher version!)", className,
                   S32(version));
      return entry->reader(object, stream, graph, references, copy);
   }

   // Whether the next four bytes of the stream are tag; the stream is left
   // where it was, with its status. A part added to a class after files
   // without it were written is read only when its tag follows. A stream
   // that cannot seek is taken to hold the tag.
   inline bool nextTagIs(Stream& stream, U32 tag)
   {
      if (!stream.supports(Stream::StreamPosition))
         return true;
      const U32 at = stream.tell();
      const Stream::Status status = stream.getStatus();
      U32 next = 0;
      const bool read = stream.read(&next) && stream.getStatus() != Stream::StreamEOS;
      stream.seek(at);
      stream.setStatus(status);
      return read && next == tag;
   }

   // A length byte (at most 255) and the text's bytes.
   inline bool writeText(Stream& stream, const char* text)
   {
      U32 length = 0;
      while (text && text[length] && length < 255)
         length++;
      return stream.write(U8(length)) && (length == 0 || stream.write(length, text));
   }

   // Reads scalars in order; after the first failed read every later read
   // is skipped and ok() stays false.
   class StreamReader
   {
   public:
      explicit StreamReader(Stream& stream) : mStream(stream) {}

      // A read that meets the end of the stream fails (StreamEOS).
      template <class V>
      V get()
      {
         V value{};
         if (mOk)
            mOk = mStream.read(&value) && mStream.getStatus() != Stream::StreamEOS;
         return value;
      }
      // Positions, sizes and the rest are finite in any stream the engine
      // writes: an infinity or NaN fails the read like a short one, or,
      // under a BadValueWatch, reads as 0 and is noted.
      F32 f32()
      {
         F32 value = get<F32>();
         if (mOk && !std::isfinite(value))
         {
            mOk = noteBadValue();
            value = 0.0f;
         }
         return mOk ? value : 0.0f;
      }
      U32 u32() { return get<U32>(); }
      S32 s32() { return get<S32>(); }
      U8 u8() { return get<U8>(); }
      bool flag() { return get<bool>(); }
      bool ok() const { return mOk; }
      // Bytes left from the current position.
      U32 remaining() { return mStream.length() > mStream.tell() ? mStream.length() - mStream.tell() : 0; }
      Stream& stream() { return mStream; }
      // A length byte and that many bytes into buffer (terminated).
      void text(char buffer[256])
      {
         buffer[0] = '\0';
         U8 length = u8();
         if (mOk && length)
            mOk = mStream.read(length, buffer) && mStream.getStatus() != Stream::StreamEOS;
         buffer[mOk ? length : 0] = '\0';
      }

   private:
      Stream& mStream;
      bool mOk = true;
   };
}
