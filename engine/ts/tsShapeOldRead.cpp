// Older shape layouts and sequence import.
//
// Files of format version 18 and below keep the shape in one plain stream;
// the converter below reads that stream and writes the three parts (32-bit
// words, 16-bit halves, bytes) with guards in the form the buffer walk
// expects for that version. Versions below 23 also carry skins, which the
// walk's fill pass turns into objects. The sequence import adds the
// sequences of a separate sequence file to a loaded shape.
//
// Every count is checked against what the stream still holds before
// anything is read or reserved for it, so a damaged file ends the read.
#include "ts/tsShape.h"

#include "console/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeAlloc.h"

#include <cstring>

namespace
{
   // One growing part of the converter: an append past the capacity grows
   // it to whole blocks of 25000 elements past what is needed.
   template <class T>
   struct PartBuffer
   {
      T* data = nullptr;
      U32 size = 0;
      U32 capacity = 0;

      ~PartBuffer() { V_FREE(data); }
      void reserveFor(U32 n)
      {
         U32 needed = size + n;
         if (needed <= capacity)
            return;
         capacity = (needed / 25000) * 25000 + 25000;
         data = static_cast<T*>(V_REALLOC(data, size_t(capacity) * sizeof(T)));
      }
      T* append(U32 n)
      {
         reserveFor(n);
         T* at = data + size;
         std::memset(static_cast<void*>(at), 0, size_t(n) * sizeof(T));
         size += n;
         return at;
      }
      void push(T value) { *append(1) = value; }
      // The part as whole words, handed to the caller (V_ALLOC'd).
      U32* release(U32* words)
      {
         U32 bytes = size * U32(sizeof(T));
         *words = (bytes + 3) / 4;
         U32* out = static_cast<U32*>(V_ALLOC(size_t(*words ? *words : 1) * 4));
         std::memset(out, 0, size_t(*words ? *words : 1) * 4);
         if (bytes)
            std::memcpy(out, data, bytes);
         return out;
      }
   };

   // Reads the old stream, with every count checked against what is left.
   struct OldStream
   {
      Stream& stream;
      bool failed = false;
      U32 end = 0xFFFFFFFFu;

      explicit OldStream(Stream& s) : stream(s)
      {
         if (s.supports(Stream::StreamPosition))
            end = s.length();
      }
      U32 left()
      {
         if (failed)
            return 0;
         // A stream of unknown length: counts are held to what an old shape
         // could plausibly hold, so none reserves more than that.
         if (end == 0xFFFFFFFFu)
            return 1u << 26;
         U32 at = stream.tell();
         return at < end ? end - at : 0;
      }
      bool ok()
      {
         if (stream.getStatus() != Stream::StreamOk)
            failed = true;
         return !failed;
      }
      S32 s32()
      {
         S32 v = 0;
         if (!failed && !stream.read(&v))
            failed = true;
         return failed ? 0 : v;
      }
      S16 s16()
      {
         S16 v = 0;
         if (!failed && !stream.read(&v))
            failed = true;
         return failed ? 0 : v;
      }
      U8 u8()
      {
         U8 v = 0;
         if (!failed && !stream.read(&v))
            failed = true;
         return failed ? 0 : v;
      }
      void bytes(void* out, U32 n)
      {
         if (!failed && n && !stream.read(n, out))
            failed = true;
      }
      // A count of items of `itemBytes` bytes each that the stream can hold.
      S32 count(U32 itemBytes)
      {
         S32 n = s32();
         if (failed || n < 0 || U64(n) * itemBytes > left())
         {
            failed = true;
            return 0;
         }
         return n;
      }
   };

   struct Converter
   {
      OldStream in;
      S32 version;
      PartBuffer<U32> p32;
      PartBuffer<S16> p16;
      PartBuffer<U8> p8;
      U32 guard32 = 0;
      U16 guard16 = 0;
      U8 guard8 = 0;

      Converter(Stream& s, S32 v) : in(s), version(v) {}

      void guard()
      {
         p32.push(guard32++);
         p16.push(S16(guard16++));
         p8.push(guard8++);
      }
      // n words from the stream appended to the 32-bit part.
      void copyWords(U32 n)
      {
         if (in.failed)
            return;
         U32* at = p32.append(n);
         in.bytes(at, n * 4);
      }
      void copyHalves(U32 n)
      {
         if (in.failed)
            return;
         S16* at = p16.append(n);
         in.bytes(at, n * 2);
      }
      void skip(U32 n)
      {
         for (U32 i = 0; i < n && !in.failed; i++)
            in.u8();
      }
      // A count of records of `words` words, each appended with `extra`
      // more words of `fill`; the count.
      S32 widen(U32 words, U32 extra, U32 fill)
      {
         S32 n = in.count(words * 4);
         for (S32 i = 0; i < n && !in.failed; i++)
         {
            copyWords(words);
            for (U32 k = 0; k < extra; k++)
               p32.push(fill);
         }
         return n;
      }
      // The counted words of an S32 array: its count, then its words.
      void countedWords()
      {
         S32 n = in.count(4);
         p32.push(U32(n));
         copyWords(U32(n));
      }

      void convertMesh(S32 type);
      void convertStandardPart(bool decal);
   };

   void Converter::convertStandardPart(bool decal)
   {
      guard();
      copyWords(2);   // frame count, material frame count
      p32.push(U32(-1));
      p32.append(10); // bounds, center, radius: recomputed when read
      S32 verts = in.count(12);
      S32 keptVerts = decal ? 0 : verts;
      p32.push(U32(keptVerts));
      if (decal)
         skip(U32(verts) * 12);
      else
         copyWords(U32(verts) * 3);
      S32 tverts = in.count(8);
      p32.push(U32(decal ? 0 : tverts));
      if (decal)
         skip(U32(tverts) * 8);
      else
         copyWords(U32(tverts) * 2);
      // The normals go in without their count: one per vertex.
      S32 normals = in.count(12);
      if (!decal && normals != verts)
         in.failed = true;
      if (decal)
         skip(U32(normals) * 12);
      else
         copyWords(U32(normals) * 3);

      const bool narrow = version < 18;
      S32 prims = in.count(narrow ? 12 : 8);
      p32.push(U32(prims));
      for (S32 i = 0; i < prims && !in.failed; i++)
      {
         S32 start = narrow ? in.s32() : in.s16();
         S32 count = narrow ? in.s32() : in.s16();
         p16.push(S16(start));
         p16.push(S16(count));
         p32.push(U32(in.s32()));
      }
      S32 indices = in.count(narrow ? 4 : 2);
      p32.push(U32(indices));
      for (S32 i = 0; i < indices && !in.failed; i++)
         p16.push(S16(narrow ? in.s32() : in.s16()));
      p32.push(0);    // no merge indices
      copyWords(2);   // vertices per frame, flags
      guard();
   }

   void Converter::convertMesh(S32 type)
   {
      if (type == TSShape::NullMeshType)
         return;
      if (type < TSShape::StandardMeshType || type > TSShape::NullMeshType)
      {
         in.failed = true;
         return;
      }
      convertStandardPart(type == TSShape::DecalMeshType);
      if (type == TSShape::SkinMeshType)
      {
         S32 initial = in.count(12);
         p32.push(U32(initial));
         copyWords(U32(initial) * 3);
         S32 normals = in.count(12);
         if (normals != initial)
            in.failed = true;
         copyWords(U32(normals) * 3);
         S32 bones = in.count(64);
         p32.push(U32(bones));
         copyWords(U32(bones) * 16);
         S32 weights = in.count(4);
         p32.push(U32(weights));
         copyWords(U32(weights));   // vertex of each weight
         S32 boneIndices = in.count(4);
         if (boneIndices != weights)
            in.failed = true;
         copyWords(U32(boneIndices));
         U32 weightRoom = p32.size;
         p32.append(U32(weights));
         S32 nodes = in.count(4);
         p32.push(U32(nodes));
         copyWords(U32(nodes));
         S32 weightCount = in.count(4);
         if (weightCount != weights)
            in.failed = true;
         if (!in.failed)
            in.bytes(p32.data + weightRoom, U32(weightCount) * 4);
      }
      else if (type == TSShape::SortedMeshType)
      {
         S32 clusters = in.count(32);
         p32.push(U32(clusters));
         copyWords(U32(clusters) * 8);
         for (S32 i = 0; i < 4; i++)
            countedWords();
         p32.push(in.u8() ? 1u : 0u);
      }
      else if (type == TSShape::DecalMeshType)
      {
         countedWords();   // start primitive of each decal frame
         if (version >= 17)
            skip(8);
         copyWords(1);     // material
      }
      if (type != TSShape::StandardMeshType)
         guard();
   }

   // Reorders `members` runs of `keys` elements of `size` bytes at `first`
   // from key-major to member-major order. False when they do not fit.
   bool transposeKeys(U8* data, U32 count, U32 size, S32 first, S32 keys, S32 members)
   {
      if (keys == 0 || members == 0)
         return true;
      if (first < 0 || keys < 0 || members < 0 || S64(first) + S64(keys) * members > S64(count))
         return false;
      const U32 n = U32(keys) * U32(members);
      U8* block = data + size_t(first) * size;
      U8* copy = static_cast<U8*>(V_ALLOC(size_t(n) * size));
      std::memcpy(copy, block, size_t(n) * size);
      for (S32 k = 0; k < keys; k++)
         for (S32 m = 0; m < members; m++)
            std::memcpy(block + (size_t(m) * keys + k) * size, copy + (size_t(k) * members + m) * size, size);
      V_FREE(copy);
      return true;
   }

   // The arrays convertOldKeys reorders: rotation keys, translation keys,
   // object states and decal states.
   struct KeyArrays
   {
      U8* data[4];
      U32 count[4];
   };
   const U32 kKeySizes[4] = {8, 12, 12, 4};

   bool convertKeys(ShapeSequence& seq, const S32 record[3], const KeyArrays& arrays)
   {
      const S32 k = seq.keyframeCount;
      if (k == 0)
         return true;
      const S32 r = seq.rotationMask.count();
      const S32 o = seq.objectStateMembers().count();
      const S32 d = seq.decalMask.count();
      seq.baseRotation = seq.baseTranslation = r ? record[0] : 0;
      seq.baseObjectState = o ? record[1] : 0;
      seq.baseDecalState = d ? record[2] : 0;
      return transposeKeys(arrays.data[0], arrays.count[0], kKeySizes[0], seq.baseRotation, k, r) &&
             transposeKeys(arrays.data[1], arrays.count[1], kKeySizes[1], seq.baseTranslation, k, r) &&
             transposeKeys(arrays.data[2], arrays.count[2], kKeySizes[2], seq.baseObjectState, k, o) &&
             transposeKeys(arrays.data[3], arrays.count[3], kKeySizes[3], seq.baseDecalState, k, d);
   }

   // A length-counted name (an S32 length and that many bytes) interned;
   // null for length 0. *ok false when the stream cannot hold it.
   InternedString readCountedName(OldStream& in, bool* ok)
   {
      S32 length = in.count(1);
      if (in.failed)
      {
         *ok = false;
         return nullptr;
      }
      if (length == 0)
         return nullptr;
      char* text = static_cast<char*>(V_ALLOC(size_t(length) + 1));
      in.bytes(text, U32(length));
      text[length] = 0;
      InternedString name = in.failed ? nullptr : gStringTable->intern(text);
      V_FREE(text);
      *ok = !in.failed;
      return name;
   }
}

bool TSShape::readOldLayout(Stream& stream, U32* parts[3], U32* words32, U32* words16, U32* words8)
{
   const S32 v = smReadVersion;
   Converter c(stream, v);
   OldStream& in = c.in;
   auto head = [&c](S32 i) -> U32& { return c.p32.data[i]; };

   // 1 - 2. Header words, bounds.
   c.p32.append(15);
   c.guard();
   c.copyWords(11);
   c.guard();

   // 3. Nodes.
   S32 nodeCount = in.count(v < 17 ? 9 : 8);
   head(0) = U32(nodeCount);
   for (S32 i = 0; i < nodeCount && !in.failed; i++)
   {
      S32 name = in.s32();
      S32 parent = in.s32();
      if (v < 17)
         in.u8();
      const U32 node[5] = {U32(name), U32(parent), U32(-1), U32(-1), U32(-1)};
      std::memcpy(c.p32.append(5), node, sizeof(node));
   }
   c.guard();

   // 4 - 6. Objects, decals, IFL materials, widened (list words -1, the
   // image-list words filled later).
   const S32 objectCount = c.widen(4, 2, U32(-1));
   head(1) = U32(objectCount);
   c.guard();
   const S32 decalCount = c.widen(4, 1, U32(-1));
   head(2) = U32(decalCount);
   c.guard();
   head(4) = U32(c.widen(2, 3, 0));
   c.guard();

   // 7. Subshapes: the first indices, then the counts computed from them.
   S32 subShapeCount = in.count(12);
   head(3) = U32(subShapeCount);
   U32 firsts = c.p32.size;
   c.copyWords(U32(subShapeCount));
   in.s32();
   c.copyWords(U32(subShapeCount));
   in.s32();
   c.copyWords(U32(subShapeCount));
   c.guard();
   if (in.failed)
      return Con::errorOfType(0, "TSShape::read: damaged shape data (old layout header)."), false;
   const S32 totals[3] = {nodeCount, objectCount, decalCount};
   for (S32 kind = 0; kind < 3; kind++)
   {
      const U32 at = firsts + U32(kind * subShapeCount);
      U32* counts = c.p32.append(U32(subShapeCount));
      for (S32 s = 0; s < subShapeCount; s++)
      {
         S32 next = s + 1 < subShapeCount ? S32(c.p32.data[at + U32(s) + 1]) : totals[kind];
         counts[s] = U32(next) - c.p32.data[at + U32(s)];
      }
   }
   c.guard();

   // 8 - 9. The old mesh index list; the old-key table.
   if (v < 16)
      c.countedWords();
   Vector<S32> oldKeys;
   if (v < 17)
   {
      S32 n = in.count(12);
      oldKeys.setSize(U32(n) * 3);
      in.bytes(oldKeys.address(), U32(n) * 12);
   }

   // 10. Node states: rotations in the 16-bit part, translations in the
   // 32-bit part.
   S32 stateCount = in.count(20);
   head(5) = U32(stateCount);
   const U32 rotationsAt = c.p16.size;
   const U32 translationsAt = c.p32.size;
   c.p16.reserveFor(U32(stateCount) * 4);
   c.p32.reserveFor(U32(stateCount) * 3);
   for (S32 i = 0; i < stateCount && !in.failed; i++)
   {
      c.copyHalves(4);
      c.copyWords(3);
   }
   c.guard();

   // 11 - 13. Object states, decal states, triggers.
   S32 objectStateCount = in.count(12);
   head(6) = U32(objectStateCount);
   const U32 objectStatesAt = c.p32.size;
   c.copyWords(U32(objectStateCount) * 3);
   c.guard();
   S32 decalStateCount = in.count(4);
   const U32 decalStatesAt = c.p32.size;
   if (v < 14)
      for (S32 i = 0; i < decalCount; i++)
         c.p32.push(U32(-1));
   c.copyWords(U32(decalStateCount));
   head(7) = U32(decalStateCount + (v < 14 ? decalCount : 0));
   c.guard();
   S32 triggerCount = in.count(8);
   head(8) = U32(triggerCount);
   c.copyWords(U32(triggerCount) * 2);
   c.guard();

   // 14. Details, widened; the smallest visible size and detail.
   S32 detailCount = in.count(16);
   head(9) = U32(detailCount);
   head(13) = 0;
   head(14) = 0;
   for (S32 i = 0; i < detailCount && !in.failed; i++)
   {
      S32 name = in.s32();
      S32 subShape = in.s32();
      S32 objectDetail = in.s32();
      F32 size = 0.0f;
      in.bytes(&size, 4);
      const F32 error = -1.0f;
      U32 detail[7] = {U32(name), U32(subShape), U32(objectDetail), 0, 0, 0, 0};
      std::memcpy(&detail[3], &size, 4);
      std::memcpy(&detail[4], &error, 4);
      std::memcpy(&detail[5], &error, 4);
      std::memcpy(c.p32.append(7), detail, sizeof(detail));
      // Sizes outside the integer range are not pixel sizes.
      if (size >= 0.0f && size < 2147483647.0f)
      {
         head(13) = U32(S32(size));
         head(14) = U32(i);
      }
   }
   c.guard();

   // 15. Sequences.
   Vector<S32> firstKeys;
   U32 sequenceCount = U32(in.count(4));
   for (U32 i = 0; i < sequenceCount && !in.failed; i++)
   {
      ShapeSequence seq;
      S32 firstKey = 0;
      if (!seq.read(stream, v, true, &firstKey))
         in.failed = true;
      sequences.push_back(seq);
      firstKeys.push_back(firstKey);
   }

   // 16. Meshes, then names.
   S32 meshCount = in.count(4);
   head(10) = U32(meshCount);
   for (S32 i = 0; i < meshCount && !in.failed; i++)
   {
      S32 type = in.s32();
      c.p32.push(U32(type));
      c.convertMesh(type);
   }
   c.guard();
   S32 nameCount = in.count(4);
   head(12) = U32(nameCount);
   for (S32 i = 0; i < nameCount && !in.failed; i++)
   {
      S32 length = in.count(1);
      if (in.failed)
         break;
      U8* at = c.p8.append(U32(length) + 1);
      in.bytes(at, U32(length));
      at[length] = 0;
      // A name holds no zero byte of its own.
      if (std::memchr(at, 0, size_t(length)))
         in.failed = true;
   }
   c.guard();

   // 17. Material list.
   if (!in.failed && in.s32() != 0)
   {
      delete materialList;
      materialList = V_NEW TSMaterialList;
      if (!materialList->read(stream))
         in.failed = true;
      else if (exporterVersion < 116)
         for (U32& flags : materialList->materialFlags)
            if ((flags & TSMaterialList::Translucent) && !(flags & (TSMaterialList::SWrap | TSMaterialList::TWrap)))
               flags |= TSMaterialList::ZeroBorderMipMap;
   }

   // 18. Skins, with the first skin and skin count of each detail level.
   const U32 skinTablesAt = c.p32.size;
   c.p32.append(U32(detailCount) * 2);
   c.guard();
   S32 skinCount = in.count(4);
   head(11) = U32(skinCount);
   for (S32 i = 0; i < skinCount && !in.failed; i++)
      c.convertMesh(SkinMeshType);
   c.guard();
   if (skinCount && !in.failed)
   {
      in.s32();
      S32* first = reinterpret_cast<S32*>(c.p32.data + skinTablesAt);
      S32* counts = first + detailCount;
      in.bytes(first, U32(detailCount) * 4);
      for (S32 d = 0; d < detailCount; d++)
         counts[d] = (d + 1 < detailCount ? first[d + 1] : skinCount) - first[d];
   }
   c.guard();
   if (!in.ok())
      return Con::errorOfType(0, "TSShape::read: damaged shape data (old layout)."), false;

   // 19. Old keys reordered node by node.
   if (v < 17)
   {
      KeyArrays arrays = {{reinterpret_cast<U8*>(c.p16.data + rotationsAt), reinterpret_cast<U8*>(c.p32.data + translationsAt),
                           reinterpret_cast<U8*>(c.p32.data + objectStatesAt), reinterpret_cast<U8*>(c.p32.data + decalStatesAt)},
                          {U32(stateCount), U32(stateCount), U32(objectStateCount), head(7)}};
      for (U32 i = 0; i < sequences.size(); i++)
      {
         S32 k = firstKeys[i];
         if (k < 0 || U32(k) * 3 >= oldKeys.size() || !convertKeys(sequences[i], &oldKeys[U32(k) * 3], arrays))
         {
            if (sequences[i].keyframeCount == 0)
               continue;
            return Con::errorOfType(0, "TSShape::read: damaged shape data (old sequence keys)."), false;
         }
      }
   }

   // 20. The three parts.
   parts[0] = c.p32.release(words32);
   parts[1] = c.p16.release(words16);
   parts[2] = c.p8.release(words8);
   return true;
}

bool TSShape::convertOldKeys(ShapeSequence& seq, const S32 record[3])
{
   KeyArrays arrays = {{reinterpret_cast<U8*>(nodeRotations.address()), reinterpret_cast<U8*>(nodeTranslations.address()),
                        reinterpret_cast<U8*>(objectStates.data), reinterpret_cast<U8*>(decalStates.data)},
                       {nodeRotations.size(), nodeTranslations.size(), U32(objectStates.count), U32(decalStates.count)}};
   return convertKeys(seq, record, arrays);
}

// ---------------------------------------------------------------------------
// Skins of versions below 23

bool TSShape::assembleOldSkins(ShapeAllocator& alloc, bool sizing, S32 meshSlots, S32 numSkins)
{
   const S32 detailCount = details.count;
   const S32* firstSkin = static_cast<const S32*>(static_cast<const void*>(alloc.view32(detailCount)));
   const S32* skinsPerDetail = static_cast<const S32*>(static_cast<const void*>(alloc.view32(detailCount)));
   if (!alloc.checkGuards())
      return false;
   for (S32 d = 0; d < detailCount && numSkins; d++)
      if (firstSkin[d] < 0 || skinsPerDetail[d] < 0 || S64(firstSkin[d]) + skinsPerDetail[d] > numSkins)
         return false;
   const S32 keepFrom = detailCount && numSkins ? firstSkin[0] : 0;
   for (S32 i = 0; i < numSkins; i++)
   {
      TSMesh::setAssemblySlot(i);
      TSMesh* skin = constructMesh(alloc, sizing, SkinMeshType);
      if (!skin || !skin->assemble(alloc))
         return false;
      skin->recordShared(i);
      if (sizing)
         continue;
      // A skin before the first skin of the first detail is read past.
      if (i < keepFrom)
         skin->~TSMesh();
      else
      {
         meshes[meshSlots + i] = skin;
         meshTypes[U32(meshSlots + i)] = SkinMeshType;
      }
   }
   if (!alloc.checkGuards())
      return false;
   if (sizing)
      return true;
   return convertOldSkins(meshSlots, numSkins, detailCount, firstSkin, skinsPerDetail);
}

bool TSShape::convertOldSkins(S32 meshCount, S32 skinCount, S32 detailCount, const S32* firstSkin,
                              const S32* skinsPerDetail)
{
   const S32 oldObjects = objects.count;
   Vector<TSMesh*> placedMeshes;
   Vector<U8> placed;
   placed.setSize(U32(skinCount));
   for (S32 i = 0; i < skinCount; i++)
      placed[U32(i)] = meshes[meshCount + i] == nullptr;

   S32 newObjects = 0;
   for (;;)
   {
      bool any = false;
      for (S32 i = 0; i < skinCount && !any; i++)
         any = !placed[U32(i)];
      if (!any)
         break;
      Vector<S32> run;
      for (S32 d = 0; d < detailCount; d++)
      {
         S32 pick = -1;
         for (S32 j = firstSkin[d]; j < firstSkin[d] + skinsPerDetail[d]; j++)
            if (!placed[U32(j)])
            {
               pick = j;
               break;
            }
         if (pick >= 0)
            placed[U32(pick)] = 1;
         run.push_back(pick);
      }
      while (!run.empty() && run.last() < 0)
         run.decrement();
      if (run.empty())
      {
         // Skins no detail level names are dropped.
         for (S32 i = 0; i < skinCount; i++)
            if (!placed[U32(i)])
            {
               meshes[meshCount + i]->~TSMesh();
               placed[U32(i)] = 1;
            }
         break;
      }
      ShapeObject& object = objects.data[oldObjects + newObjects];
      object.nameIndex = 0;
      object.meshCount = S32(run.size());
      object.firstMesh = meshCount + S32(placedMeshes.size());
      object.nodeIndex = -1;
      object.nextSibling = -1;
      object.firstDecal = -1;
      for (S32 j : run)
         placedMeshes.push_back(j < 0 ? nullptr : meshes[meshCount + j]);
      newObjects++;
   }

   // The mesh pointers go back over the skin slots, in object order.
   const S32 room = meshes.count - meshCount;
   if (S32(placedMeshes.size()) > room)
      return false;
   for (S32 i = 0; i < room; i++)
   {
      TSMesh* mesh = i < S32(placedMeshes.size()) ? placedMeshes[U32(i)] : nullptr;
      meshes[meshCount + i] = mesh;
      meshTypes[U32(meshCount + i)] = mesh ? U8(SkinMeshType) : U8(NullMeshType);
   }
   meshes.count = meshCount + S32(placedMeshes.size());
   meshTypes.setSize(U32(meshes.count));
   objects.count = oldObjects + newObjects;
   if (subShapeObjectCount.count == 1)
      subShapeObjectCount[0] += newObjects;

   // One default state per new object, after the existing objects' ones.
   if (newObjects)
   {
      if (objectStates.count < oldObjects)
         return false;
      ShapeObjectState* states = objectStates.data;
      std::memmove(states + oldObjects + newObjects, states + oldObjects,
                   size_t(objectStates.count - oldObjects) * sizeof(ShapeObjectState));
      for (S32 i = 0; i < newObjects; i++)
         states[oldObjects + i] = ShapeObjectState{1.0f, 0, 0};
      objectStates.count += newObjects;
      for (ShapeSequence& seq : sequences)
         seq.baseObjectState = wrapAdd(seq.baseObjectState, newObjects);
   }
   return true;
}

// ---------------------------------------------------------------------------
// Sequence import

bool TSShape::importSequences(Stream& stream)
{
   OldStream in(stream);
   const S32 v = in.s32();
   if (in.failed)
      return Con::errorOfType(0, "TSShape::importSequences: the sequence file is damaged."), false;
   smReadVersion = v;
   if (v > CurrentVersion)
   {
      Con::errorOfType(0, "Sequence import failed:  shape exporter newer than running executable.");
      return false;
   }

   // 2. Node map: the n-th use of a name maps to the n-th node of that name.
   const S32 nodeNames = in.count(4);
   Vector<S32> nodeMap;
   Vector<S32> nameIndices;
   for (S32 i = 0; i < nodeNames && !in.failed; i++)
   {
      bool ok = true;
      InternedString name = readCountedName(in, &ok);
      if (!ok)
         break;
      const char* text = name ? name : "";
      S32 nameIndex = lookupName(text);
      bool appended = false;
      if (nameIndex < 0)
      {
         names.push_back(gStringTable->intern(text));
         nameIndex = S32(names.size()) - 1;
         appended = true;
      }
      S32 uses = 0;
      for (S32 earlier : nameIndices)
         uses += earlier == nameIndex;
      nameIndices.push_back(nameIndex);
      S32 node = -1;
      for (S32 n = 0, seen = 0; n < nodes.count; n++)
         if (nodes[n].nameIndex == nameIndex && seen++ == uses)
         {
            node = n;
            break;
         }
      if (node < 0)
      {
         if (uses > 0)
            Con::errorOfType(0, "Sequence import failed: sequence node \"%s\" duplicated more in sequence than in shape.", text);
         else
         {
            Con::errorOfType(0, "Sequence import failed:  sequence node \"%s\" not found in base shape.", text);
            if (appended)
               names.decrement();
         }
         return false;
      }
      nodeMap.push_back(node);
   }
   in.s32();
   in.s32();   // object count of the exporting shape
   Vector<S32> oldKeys;
   if (v < 17)
   {
      S32 n = in.count(12);
      oldKeys.setSize(U32(n) * 3);
      in.bytes(oldKeys.address(), U32(n) * 12);
   }
   if (in.failed)
      return Con::errorOfType(0, "TSShape::importSequences: the sequence file is damaged."), false;

   // 3. Offsets of the appended keys.
   S64 rotationOffset = nodeRotations.size();
   S64 translationOffset = nodeTranslations.size();
   if (v < 22)
   {
      rotationOffset -= nodeMap.size();
      translationOffset -= nodeMap.size();
   }
   const S32 scaleOffsets[3] = {S32(nodeUniformScales.size()), S32(nodeAlignedScales.size()),
                                S32(nodeArbitraryScaleFactors.size())};
   const S32 groundOffset = v < 22 ? 0 : S32(groundTranslations.size());
   const U32 sequencesBefore = sequences.size();
   const S32 triggersBefore = S32(triggers.size());

   // 4. Key data, appended to the shape's vectors.
   auto appendRotations = [&in](Vector<PackedQuat>& out, S32 n) {
      U32 at = out.size();
      out.increment(U32(n));
      in.bytes(out.address() + at, U32(n) * 8);
   };
   auto appendPoints = [&in](Vector<Point3F>& out, S32 n) {
      U32 at = out.size();
      out.increment(U32(n));
      in.bytes(out.address() + at, U32(n) * 12);
   };
   if (v < 22)
   {
      // The file's node states begin with its nodes' own states, which
      // the shape has already: only the keys after them are appended, so
      // a base counted from the first state lands on its key through the
      // offsets above.
      S32 n = in.count(20);
      if (n < S32(nodeMap.size()))
         in.failed = true;
      for (S32 i = 0; i < n && !in.failed; i++)
      {
         if (i < S32(nodeMap.size()))
         {
            PackedQuat q;
            Point3F t;
            in.bytes(&q, 8);
            in.bytes(&t, 12);
            continue;
         }
         appendRotations(nodeRotations, 1);
         appendPoints(nodeTranslations, 1);
      }
   }
   else
   {
      appendRotations(nodeRotations, in.count(8));
      appendPoints(nodeTranslations, in.count(12));
      S32 n = in.count(4);
      U32 at = nodeUniformScales.size();
      nodeUniformScales.increment(U32(n));
      in.bytes(nodeUniformScales.address() + at, U32(n) * 4);
      appendPoints(nodeAlignedScales, in.count(12));
      n = in.count(20);
      appendRotations(nodeArbitraryScaleRotations, n);
      appendPoints(nodeArbitraryScaleFactors, n);
      n = in.count(20);
      appendPoints(groundTranslations, n);
      appendRotations(groundRotations, n);
   }

   // 5. Sequences.
   in.s32();
   const S32 sequenceCount = in.count(4);
   Vector<S32> firstKeys;
   for (S32 i = 0; i < sequenceCount && !in.failed; i++)
   {
      bool ok = true;
      InternedString name = readCountedName(in, &ok);
      if (!ok)
         break;
      const char* text = name ? name : "";
      S32 nameIndex = lookupName(text);
      if (nameIndex < 0)
      {
         names.push_back(gStringTable->intern(text));
         nameIndex = S32(names.size()) - 1;
      }
      ShapeSequence seq;
      S32 firstKey = 0;
      if (!seq.read(stream, v, false, &firstKey))
      {
         in.failed = true;
         break;
      }
      seq.nameIndex = nameIndex;
      // Masks name the file's nodes: through the node map to the shape's.
      // A bit past the map is refused.
      const ShapeBitSet* fileMasks[3] = {&seq.rotationMask, &seq.translationMask, &seq.scaleMask};
      ShapeBitSet mapped[3];
      for (S32 m = 0; m < 3; m++)
         for (S32 bit = fileMasks[m]->start(); bit < ShapeBitSet::BitCount; bit = fileMasks[m]->next(bit))
         {
            if (bit >= S32(nodeMap.size()))
               in.failed = true;
            else
               mapped[m].set(nodeMap[U32(bit)]);
         }
      seq.rotationMask = mapped[0];
      seq.translationMask = mapped[1];
      seq.scaleMask = mapped[2];
      if (v >= 17)
      {
         seq.baseRotation = wrapAdd(seq.baseRotation, rotationOffset);
         seq.baseTranslation = wrapAdd(seq.baseTranslation, translationOffset);
      }
      if (v >= 22)
      {
         U32 kind = seq.scaleKind();
         seq.baseScale = wrapAdd(seq.baseScale, kind == ShapeSequence::SequenceUniformScale   ? scaleOffsets[0]
                                                : kind == ShapeSequence::SequenceAlignedScale ? scaleOffsets[1]
                                                                                              : scaleOffsets[2]);
      }
      seq.firstTrigger = wrapAdd(seq.firstTrigger, triggersBefore);
      seq.firstGroundFrame = wrapAdd(seq.firstGroundFrame, groundOffset);
      seq.computeDirtyFlags();
      sequences.push_back(seq);
      firstKeys.push_back(firstKey);
   }

   // 6. Old keys reordered; ground frames of older files copied out.
   bool ok = !in.failed;
   for (U32 i = sequencesBefore; ok && i < sequences.size(); i++)
   {
      ShapeSequence& seq = sequences[i];
      if (v < 17 && seq.keyframeCount)
      {
         S32 k = firstKeys[i - sequencesBefore];
         ok = k >= 0 && U32(k) * 3 < oldKeys.size();
         if (ok)
         {
            // The record's bases count the file's node states: moved past the
            // shape's own keys, as from version 17 on.
            S32 record[3] = {wrapAdd(oldKeys[U32(k) * 3], rotationOffset), oldKeys[U32(k) * 3 + 1],
                             oldKeys[U32(k) * 3 + 2]};
            ok = convertOldKeys(seq, record);
         }
      }
      if (ok && v < 22)
      {
         for (S32 g = 0; ok && g < seq.groundFrameCount; g++)
         {
            // A ground frame is a node state of the file, counted from its
            // first: the keys were appended from the state after the nodes'.
            S64 at = S64(seq.firstGroundFrame) + g + rotationOffset;
            ok = at >= 0 && at < S64(nodeTranslations.size()) && at < S64(nodeRotations.size());
            if (ok)
            {
               groundTranslations.push_back(nodeTranslations[U32(at)]);
               groundRotations.push_back(nodeRotations[U32(at)]);
            }
         }
         seq.firstGroundFrame = wrapAdd(S32(groundTranslations.size()), -S64(seq.groundFrameCount));
         seq.baseScale = 0;
      }
   }

   // 7. Triggers.
   if (ok && v >= 9)
   {
      S32 n = in.count(8);
      U32 at = triggers.size();
      triggers.increment(U32(n));
      in.bytes(triggers.address() + at, U32(n) * 8);
      ok = !in.failed;
   }

   const char* why = nullptr;
   for (U32 i = sequencesBefore; ok && i < sequences.size(); i++)
      ok = checkSequence(sequences[i], &why);
   if (!ok)
   {
      // A damaged file adds no sequence: those read are taken out again.
      sequences.setSize(sequencesBefore);
      Con::errorOfType(0, "TSShape::importSequences: the sequence file is damaged (%s).",
                       why ? why : "a count or key runs past its data");
      init();
      return false;
   }

   // 8.
   init();
   return true;
}
