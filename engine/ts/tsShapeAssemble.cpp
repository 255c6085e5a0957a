// Reading and writing shape files: the stream around the three-part buffer,
// and the walk over that buffer that sizes the shape's block (first pass) and
// fills it (second pass). Files older than the buffer layout are converted
// into the same three parts first (tsShapeOldRead.cpp).
#include "ts/tsShape.h"

#include "console/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeAlloc.h"

#include <cstring>
#include <new>

namespace
{
   // The allocator of the load or write in progress (one at a time).
   ShapeAllocator gShapeAlloc;

   // Reads the buffer of `words` words in pieces, so a size word that
   // promises more than the stream holds costs no more memory than the
   // stream had. Null when the stream ends first.
   U32* readBuffer(Stream& stream, U32 words)
   {
      // A stream that knows its length is read in one piece, once the
      // words are known to be there.
      if (stream.supports(Stream::StreamPosition))
      {
         const U32 at = stream.tell();
         const U32 length = stream.length();
         // The first test keeps length - at from wrapping, and the 64-bit product keeps a huge
         // word count from wrapping to a small one. Once this passes, words * 4 also fits the
         // 32-bit read below.
         if (at > length || U64(words) * 4 > length - at)
            return nullptr;
         // At least one word is allocated, so an empty buffer still gives a pointer and null can
         // only mean failure.
         U32* buffer = static_cast<U32*>(V_ALLOC(size_t(words ? words : 1) * 4));
         if (words && (!stream.read(words * 4, buffer) || stream.getStatus() != Stream::StreamOk))
         {
            V_FREE(buffer);
            return nullptr;
         }
         return buffer;
      }
      const U32 pieceWords = 1u << 18;
      U32* buffer = nullptr;
      U32 have = 0;
      while (have < words)
      {
         // A piece is at most 262144 words, or 1 MiB. A buffer of 600000 words arrives as two full
         // pieces and one of 75712.
         U32 n = words - have < pieceWords ? words - have : pieceWords;
         U32* grown = static_cast<U32*>(V_REALLOC(buffer, size_t(have + n) * 4));
         buffer = grown;
         if (!stream.read(n * 4, buffer + have) || stream.getStatus() != Stream::StreamOk)
         {
            V_FREE(buffer);
            return nullptr;
         }
         have += n;
      }
      // With zero words the loop never runs; a small allocation keeps null reserved for failure.
      if (!buffer)
         buffer = static_cast<U32*>(V_ALLOC(4));
      return buffer;
   }

   // The stand-by mesh objects the sizing pass reads mesh data through.
   TSMesh& standbyMesh(S32 type)
   {
      // One object of each kind serves every such mesh in the sizing pass, when there is no block
      // to construct in. It is overwritten from mesh to mesh, so its address must not be kept in
      // the mesh table.
      static TSMesh standard;
      static TSSkinMesh skin;
      static TSSortedMesh sorted;
      return type == TSShape::SkinMeshType ? skin : type == TSShape::SortedMeshType ? sorted : standard;
   }

   DecalMesh& standbyDecal()
   {
      static DecalMesh decal;
      return decal;
   }

   // Points an array at its records without copying them. A null result gives a count of 0, so a
   // failed copy never leaves a count without data. During the sizing pass the data lies in the
   // file buffer; the fill pass points the array into the block.
   template <class T>
   void setView(BlockArray<T>& array, void* data, S32 count)
   {
      array.set(static_cast<T*>(data), data ? count : 0);
   }
}

// ---------------------------------------------------------------------------
// Reading

bool TSShape::read(Stream& stream)
{
   U32 versionWord = 0;
   if (!stream.read(&versionWord) || stream.getStatus() != Stream::StreamOk)
   {
      Con::errorOfType(0, "Error: bad shape file.");
      return false;
   }
   // The upper 16 bits hold the exporter version and the lowest byte the format version; bits 8 to
   // 15 are ignored. A word of 0x00050018 gives exporter version 5 and format version 24.
   exporterVersion = S32(versionWord) >> 16;
   const S32 version = S32(versionWord & 0xFF);
   // assemble takes the version from this static member, not from an argument, so it must be set
   // before either pass.
   smReadVersion = version;
   if (version > CurrentVersion)
   {
      Con::errorOfType(0, "Error: attempt to load a version %i qts-shape, can currently only load version %i and before.",
                       version, S32(CurrentVersion));
      return false;
   }
   readVersion = version;

   U32* parts[3] = {nullptr, nullptr, nullptr};
   U32 totalWords = 0, start16 = 0, start8 = 0;
   if (version >= FirstBufferVersion)
   {
      stream.read(&totalWords);
      stream.read(&start16);
      stream.read(&start8);
      // One status test covers the three reads. The order of the starts is checked here, before
      // memory is spent on the buffer.
      if (stream.getStatus() != Stream::StreamOk || start16 > start8 || start8 > totalWords)
      {
         Con::errorOfType(0, "Error: bad shape file.");
         return false;
      }
      parts[0] = readBuffer(stream, totalWords);
      if (!parts[0])
      {
         Con::errorOfType(0, "Error: bad shape file.");
         return false;
      }
      // The sequences and the material list follow the buffer in the stream and are read before
      // the buffer is walked. The fill pass needs the sequences when it converts ground frames of
      // version 21 and below.
      U32 sequenceCount = 0;
      bool ok = stream.read(&sequenceCount) && stream.getStatus() == Stream::StreamOk;
      // Sequences are read one by one: a count larger than the stream holds
      // stops at the first one missing.
      for (U32 i = 0; ok && i < sequenceCount; i++)
      {
         ShapeSequence seq;
         ok = seq.read(stream, version, true);
         if (ok)
            sequences.push_back(seq);
      }
      delete materialList;
      materialList = V_NEW TSMaterialList;
      ok = ok && materialList->read(stream);
      if (!ok)
      {
         V_FREE(parts[0]);
         Con::errorOfType(0, "TSShape::read: the sequences or the material list of the shape are damaged.");
         return false;
      }
   }
   else
   {
      Con::print("... Shape with old version.");
      U32 words32 = 0, words16 = 0, words8 = 0;
      if (!readOldLayout(stream, parts, &words32, &words16, &words8))
         return false;
      // The three converted parts are walked as one buffer.
      totalWords = words32 + words16 + words8;
      U32* joined = static_cast<U32*>(V_ALLOC(size_t(totalWords ? totalWords : 1) * 4));
      std::memcpy(joined, parts[0], size_t(words32) * 4);
      std::memcpy(joined + words32, parts[1], size_t(words16) * 4);
      std::memcpy(joined + words32 + words16, parts[2], size_t(words8) * 4);
      for (U32*& part : parts)
      {
         V_FREE(part);
         part = nullptr;
      }
      parts[0] = joined;
      // The lengths are in whole words, so they add up to word offsets. Parts of 10, 3 and 2 words
      // give start16 = 10, start8 = 13 and 15 words in total, the same form a newer file states in
      // its header.
      start16 = words32;
      start8 = words32 + words16;
   }

   // Sizing pass, then the fill pass over the same buffer.
   ShapeAllocator& alloc = gShapeAlloc;
   // Each step runs only if the one before succeeded: a failed count allocates nothing, and a
   // failed allocation skips the fill. Both passes get the same buffer and starts, because the
   // second relies on the sizes counted by the first.
   bool ok = alloc.setRead(parts[0], totalWords, start16, start8, true) && assemble(alloc, true);
   if (ok)
   {
      memoryBlock = alloc.allocateBlock();
      ok = memoryBlock != nullptr;
   }
   ok = ok && alloc.setRead(parts[0], totalWords, start16, start8, false) && assemble(alloc, false);
   // The buffer has to live until the fill pass ends, since that pass copies from it and the
   // arrays set by the sizing pass still view it.
   V_FREE(parts[0]);
   if (!ok)
   {
      Con::errorOfType(0, "TSShape::read: damaged shape data (a count, index or guard does not match the file).");
      return false;
   }
   const char* why = nullptr;
   // The structure check comes before init, so init only runs on a shape that has passed it.
   if (!checkStructure(&why))
   {
      Con::errorOfType(0, "TSShape::read: damaged shape data (%s).", why);
      return false;
   }
   init();
   return true;
}

// Runs once to count the block and once to fill it, and must make the same reservations in the
// same order both times, or the second pass outgrows the block. The order of reads within each
// part is the file format and has to match flatten. Steps that alter state outside the walk, such
// as the ground frame conversion, are limited to the fill pass.
bool TSShape::assemble(ShapeAllocator& alloc, bool sizing)
{
   const S32 version = smReadVersion;

   // 1. Counts.
   const S32 numNodes = alloc.getCount32(5);
   // The argument is the record size, which bounds the count by what the part still holds: with
   // 100 words left, at most 16 objects of 6 words pass. This reserves nothing, as the arrays
   // share those words, so each copy is checked again.
   const S32 numObjects = alloc.getCount32(6);
   const S32 numDecals = alloc.getCount32(5);
   const S32 numSubShapes = alloc.getCount32(6);
   const S32 numIflMaterials = alloc.getCount32(5);
   S32 numRotations, numTranslations, numUniformScales = 0, numAlignedScales = 0, numArbitraryScales = 0;
   if (version > 21)
   {
      numRotations = alloc.getCount16(4);
      numTranslations = alloc.getCount32(3);
      numUniformScales = alloc.getCount32(1);
      numAlignedScales = alloc.getCount32(3);
      numArbitraryScales = alloc.getCount32(3);
   }
   else
   {
      // These versions keep the default transforms and the keys in one run with a single count.
      // The first numNodes entries are the defaults: 50 states and 20 nodes leave 30 keys. If
      // there are fewer states than nodes the difference is negative, but the guard check below
      // returns before it is used.
      S32 states = alloc.getCount32(3);
      if (states < numNodes)
         alloc.fail();
      numRotations = numTranslations = states - numNodes;
   }
   const S32 numGroundFrames = version > 23 ? alloc.getCount32(3) : 0;
   const S32 numObjectStates = alloc.getCount32(3);
   const S32 numDecalStates = alloc.getCount32(1);
   const S32 numTriggers = alloc.getCount32(2);
   const S32 numDetails = alloc.getCount32(7);
   const S32 numMeshes = alloc.getCount32(1);
   const S32 numSkins = version < 23 ? alloc.getCount32(1) : 0;
   // A name takes at least its terminating zero, so there cannot be more names than bytes left.
   const S32 numNames = alloc.getCount8(1);
   smallestVisibleSize = F32(alloc.get32());
   smallestVisibleDetail = alloc.get32();
   if (!alloc.checkGuards())
      return false;
   // Old skins may each become an object with a mesh per detail: that room
   // is kept in the block, so it is bounded by what the file holds.
   const S64 skinRoom = S64(numSkins) * (numDetails > 0 ? numDetails : 1);
   // The room is formed in 64 bits because it is a product of two file counts: 3 skins and 4
   // details ask for 12 mesh slots. With 1000 words left the limit is 20096 slots.
   if (skinRoom > S64(alloc.left32()) * 16 + 4096)
      return false;

   // 2. Bounds.
   F32 b[11];
   if (!alloc.copy32(b, 11))
      return false;
   radius = b[0];
   tubeRadius = b[1];
   center.set(b[2], b[3], b[4]);
   bounds = Box3F(b[5], b[6], b[7], b[8], b[9], b[10]);
   if (!alloc.checkGuards())
      return false;

   // 3 - 6. Nodes, objects (with room for old skins), decals, IFL materials.
   setView(nodes, alloc.copyRecords32(numNodes, 5), numNodes);
   if (!alloc.checkGuards())
      return false;
   setView(objects, alloc.copyRecords32(numObjects, 6), numObjects);
   // The extra 24 bytes per skin are one object record of 6 words. They must follow the objects
   // directly, with no padding between, so that the array can be extended in place: 5 objects and
   // 2 skins take 120 + 48 bytes.
   alloc.reserveBytes(U64(numSkins) * 24);
   if (!alloc.checkGuards())
      return false;
   setView(decals, alloc.copyRecords32(numDecals, 5), numDecals);
   if (!alloc.checkGuards())
      return false;
   setView(iflMaterials, alloc.copyRecords32(numIflMaterials, 5), numIflMaterials);
   if (!alloc.checkGuards())
      return false;

   // 7 - 8. Subshapes.
   setView(subShapeFirstNode, alloc.copyRecords32(numSubShapes, 1), numSubShapes);
   setView(subShapeFirstObject, alloc.copyRecords32(numSubShapes, 1), numSubShapes);
   setView(subShapeFirstDecal, alloc.copyRecords32(numSubShapes, 1), numSubShapes);
   if (!alloc.checkGuards())
      return false;
   setView(subShapeNodeCount, alloc.copyRecords32(numSubShapes, 1), numSubShapes);
   setView(subShapeObjectCount, alloc.copyRecords32(numSubShapes, 1), numSubShapes);
   setView(subShapeDecalCount, alloc.copyRecords32(numSubShapes, 1), numSubShapes);
   if (!alloc.checkGuards())
      return false;
   // The file does not hold these values; only their room is reserved, and nothing in this walk
   // writes them. In the sizing pass the array has its count but a null pointer, so it must not be
   // indexed then.
   subShapeFirstTranslucentObject.set(static_cast<S32*>(alloc.reserve32(numSubShapes)), numSubShapes);

   // Converted files of version 15 and below: the old mesh index list.
   S32 meshListCount = 0;
   const U32* meshList = nullptr;
   if (version < 16)
   {
      meshListCount = alloc.getCount32(1);
      // This list stays a view into the file buffer in both passes and takes no room in the block.
      meshList = alloc.view32(meshListCount);
   }
   if (alloc.failed())
      return false;

   // 9. Default transforms.
   defaultRotations.set(static_cast<PackedQuat*>(alloc.copyToShape16(alloc.checkFits(numNodes, 4, alloc.left16()) * 4)),
                        numNodes);
   // The word arrays before this can leave the total 4 bytes off a multiple of 8, and the 8-byte
   // rotations do not change that. The padding is counted in the sizing pass too, so the offsets
   // agree.
   alloc.realign();
   defaultTranslations.set(static_cast<Point3F*>(alloc.copyRecords32(numNodes, 3)), numNodes);
   if (alloc.failed())
      return false;

   // 10 - 12. Key vectors, read straight from the buffer in both passes.
   if (alloc.checkFits(numTranslations, 3, alloc.left32()) != numTranslations ||
       alloc.checkFits(numRotations, 4, alloc.left16()) != numRotations)
      return false;
   // The keys live in vectors outside the block, so they add nothing to its size. The counts are
   // checked against the remaining data before setSize, so that a false count cannot drive a huge
   // allocation. The copy results need no test of their own, because the guard check sees the
   // failure flag.
   nodeTranslations.setSize(U32(numTranslations));
   alloc.copy32(nodeTranslations.address(), numTranslations * 3);
   nodeRotations.setSize(U32(numRotations));
   alloc.copy16(nodeRotations.address(), numRotations * 4);
   alloc.realign();
   if (!alloc.checkGuards())
      return false;
   if (version > 21)
   {
      // The count was bounded only against the 32-bit part when it was read, but each arbitrary
      // scale also takes four halves.
      if (alloc.checkFits(numArbitraryScales, 4, alloc.left16()) != numArbitraryScales)
         return false;
      nodeUniformScales.setSize(U32(numUniformScales));
      alloc.copy32(nodeUniformScales.address(), numUniformScales);
      nodeAlignedScales.setSize(U32(numAlignedScales));
      alloc.copy32(nodeAlignedScales.address(), numAlignedScales * 3);
      nodeArbitraryScaleFactors.setSize(U32(numArbitraryScales));
      alloc.copy32(nodeArbitraryScaleFactors.address(), numArbitraryScales * 3);
      nodeArbitraryScaleRotations.setSize(U32(numArbitraryScales));
      alloc.copy16(nodeArbitraryScaleRotations.address(), numArbitraryScales * 4);
      alloc.realign();
      if (!alloc.checkGuards())
         return false;
   }
   else
   {
      nodeUniformScales.clear();
      nodeAlignedScales.clear();
      nodeArbitraryScaleFactors.clear();
      nodeArbitraryScaleRotations.clear();
   }
   // Clearing in both passes matters for old versions, where the frames are appended and the
   // vector size serves as the next start index.
   groundTranslations.clear();
   groundRotations.clear();
   if (version > 23)
   {
      if (alloc.checkFits(numGroundFrames, 4, alloc.left16()) != numGroundFrames)
         return false;
      groundTranslations.setSize(U32(numGroundFrames));
      alloc.copy32(groundTranslations.address(), numGroundFrames * 3);
      groundRotations.setSize(U32(numGroundFrames));
      alloc.copy16(groundRotations.address(), numGroundFrames * 4);
      alloc.realign();
      if (!alloc.checkGuards())
         return false;
   }
   else if (version <= 21 && !sizing && !copyGroundFramesFromNodeKeys(numNodes))
      return false;

   // 13 - 16. Object states (room for old skins), decal states, triggers,
   // details.
   setView(objectStates, alloc.copyRecords32(numObjectStates, 3), numObjectStates);
   // This is one object state of 3 words for each old skin, again placed directly behind the array
   // it may extend.
   alloc.reserveBytes(U64(numSkins) * 12);
   if (!alloc.checkGuards())
      return false;
   setView(decalStates, alloc.copyRecords32(numDecalStates, 1), numDecalStates);
   if (!alloc.checkGuards())
      return false;
   if (alloc.checkFits(numTriggers, 2, alloc.left32()) != numTriggers)
      return false;
   triggers.setSize(U32(numTriggers));
   alloc.copy32(triggers.address(), numTriggers * 2);
   if (!alloc.checkGuards())
      return false;
   setView(details, alloc.copyRecords32(numDetails, 7), numDetails);
   if (!alloc.checkGuards())
      return false;

   // 17. Meshes.
   if (!assembleMeshes(alloc, sizing, numMeshes, numSkins, meshList, meshListCount, skinRoom))
      return false;
   if (!alloc.checkGuards())
      return false;

   // 18. Names.
   names.clear();
   for (S32 i = 0; i < numNames; i++)
   {
      // A zero-length view gives the current position without moving the cursor. The terminator is
      // searched for only within the bytes left, and the cursor then steps over it: "Head" has
      // length 4 and takes 5 bytes.
      const U8* start = alloc.view8(0);
      U32 left = alloc.left8();
      const U8* end = start ? static_cast<const U8*>(std::memchr(start, 0, left)) : nullptr;
      if (!end)
         return false;
      S32 length = S32(end - start);
      alloc.view8(length + 1);
      const char* text = reinterpret_cast<const char*>(start);
      if (gStringTable)
      {
         if (!sizing)
            names.push_back(gStringTable->intern(text));
      }
      else
      {
         // Without a string table the text is kept in the block. The reservation is null in the
         // sizing pass, so the name is counted there and added to the list only in the fill pass.
         char* copy = static_cast<char*>(alloc.reserve8(length + 1));
         if (copy)
         {
            std::memcpy(copy, text, size_t(length) + 1);
            names.push_back(copy);
         }
      }
   }
   // Names can leave the total at any byte, while float arrays are still to come.
   alloc.realign();
   if (!alloc.checkGuards())
      return false;

   // 19. Old skins.
   if (version < 23 && !assembleOldSkins(alloc, sizing, meshes.count - S32(skinRoom), numSkins))
      return false;

   alphaIn.set(static_cast<F32*>(alloc.reserve32(numDetails)), numDetails);
   alphaOut.set(static_cast<F32*>(alloc.reserve32(numDetails)), numDetails);
   // The size comes from objects.count and not from numObjects, so objects made from old skins get
   // an entry as well. Every entry starts at -1.
   objectVertexStart.setSize(U32(objects.count));
   for (S32& start : objectVertexStart)
      start = -1;
   modernLayout = version >= 23;
   return !alloc.failed();
}

// Builds the mesh table and reads the meshes into its slots. Without a list each mesh takes the
// next slot. With one, a negative entry leaves its slot empty and any other takes the next mesh in
// file order: the list 0, -1, 1 makes three slots but reads two meshes. Only the sign of an entry
// is used.
bool TSShape::assembleMeshes(ShapeAllocator& alloc, bool sizing, S32 numMeshes, S32 numSkins, const U32* meshList,
                             S32 meshListCount, S64 skinRoom)
{
   const S32 slots = meshList ? meshListCount : numMeshes;
   const S64 tableSize = S64(slots) + skinRoom;
   alloc.realign();
   // In the sizing pass the table pointer is null although the count is set, so every write to a
   // slot is kept to the fill pass.
   TSMesh** table = static_cast<TSMesh**>(alloc.reserveBytes(U64(tableSize) * sizeof(TSMesh*), tableSize));
   if (alloc.failed())
      return false;
   meshes.set(table, S32(tableSize));
   if (!sizing)
   {
      // The block is not cleared on allocation, so empty slots and the room for old skins must be
      // set to null explicitly.
      meshTypes.setSize(U32(tableSize));
      for (U8& type : meshTypes)
         type = NullMeshType;
      for (S32 i = 0; i < meshes.count; i++)
         meshes[i] = nullptr;
   }
   TSMesh::resetShareTables(slots > numSkins ? slots : numSkins);

   S32 read = 0;
   for (S32 slot = 0; slot < slots; slot++)
   {
      if (meshList && S32(meshList[slot]) < 0)
         continue;
      // Only entries that claim a mesh are counted here, and meshes of the null type count too.
      // More claims than numMeshes means the list and the header disagree.
      if (read++ >= numMeshes)
         return false;
      const S32 type = alloc.get32();
      if (alloc.failed() || type < StandardMeshType || type > NullMeshType)
         return false;
      if (type == NullMeshType)
         continue;
      TSMesh::setAssemblySlot(slot);
      alloc.realign();
      if (type == DecalMeshType)
      {
         // The room is reserved in both passes, but only the fill pass constructs in it. Memory
         // for the decal belongs to the block, so it must not be freed on its own.
         void* room = alloc.reserveBytes(sizeof(DecalMesh));
         DecalMesh* decal = sizing ? &standbyDecal() : room ? new (room) DecalMesh : nullptr;
         if (!decal || !decal->assemble(alloc))
            return false;
         if (!sizing)
         {
            // A decal is stored under a TSMesh pointer only to share the table. Code that uses a
            // slot must look at meshTypes first and cast back, as flatten does.
            meshes[slot] = reinterpret_cast<TSMesh*>(decal);
            meshTypes[U32(slot)] = DecalMeshType;
         }
         continue;
      }
      TSMesh* mesh = constructMesh(alloc, sizing, type);
      if (!mesh)
         return false;
      if (!sizing)
      {
         meshes[slot] = mesh;
         meshTypes[U32(slot)] = U8(type);
      }
      if (!mesh->assemble(alloc))
         return false;
      mesh->recordShared(slot);
   }
   return !alloc.failed();
}

// Reserves the exact size of the mesh class chosen by the type, then gives the stand-by object
// when sizing or constructs a new one in the block. The size and the class constructed must agree,
// so a new mesh type needs a branch in both places and in standbyMesh.
TSMesh* TSShape::constructMesh(ShapeAllocator& alloc, bool sizing, S32 type)
{
   const U64 size = type == SkinMeshType     ? sizeof(TSSkinMesh)
                    : type == SortedMeshType ? sizeof(TSSortedMesh)
                                             : sizeof(TSMesh);
   alloc.realign();
   void* room = alloc.reserveBytes(size);
   if (alloc.failed())
      return nullptr;
   if (sizing)
      return &standbyMesh(type);
   if (!room)
      return nullptr;
   if (type == SkinMeshType)
      return new (room) TSSkinMesh;
   if (type == SortedMeshType)
      return new (room) TSSortedMesh;
   return new (room) TSMesh;
}

// Moves the ground frames of old files out of the node keys into vectors of their own and rebases
// each sequence. It must run once per load, since it changes the sequence fields in place; a
// second run would subtract the node count again.
bool TSShape::copyGroundFramesFromNodeKeys(S32 nodeCount)
{
   for (ShapeSequence& seq : sequences)
   {
      const U32 firstCopy = groundTranslations.size();
      if (seq.groundFrameCount < 0)
         return false;
      for (S32 k = 0; k < seq.groundFrameCount; k++)
      {
         // The stored indices count the default transforms that came first, which are no longer in
         // the key vectors. With 20 nodes, ground frame 50 is key 30. The 64-bit sum cannot
         // overflow, and the index must lie within both vectors.
         S64 at = S64(seq.firstGroundFrame) + k - nodeCount;
         if (at < 0 || at >= S64(nodeTranslations.size()) || at >= S64(nodeRotations.size()))
            return false;
         groundTranslations.push_back(nodeTranslations[U32(at)]);
         groundRotations.push_back(nodeRotations[U32(at)]);
      }
      // The index now refers to the ground vectors: sequences with 3 and 2 frames start at 0 and
      // 3.
      seq.firstGroundFrame = S32(firstCopy);
      seq.baseRotation = wrapAdd(seq.baseRotation, -S64(nodeCount));
      seq.baseTranslation = wrapAdd(seq.baseTranslation, -S64(nodeCount));
      // These versions have no scale keys, and the scale vectors were cleared, so there is nothing
      // for the base to point into.
      seq.baseScale = 0;
   }
   return true;
}

// ---------------------------------------------------------------------------
// Writing

bool TSShape::write(Stream& stream)
{
   // Reading and writing share this allocator. The whole shape is flattened into memory first,
   // because the part lengths stand ahead of the parts in the file.
   ShapeAllocator& alloc = gShapeAlloc;
   alloc.setWrite();
   flatten(alloc);
   stream.write(U32(exporterVersion) << 16 | U32(CurrentVersion));
   const U32 w32 = alloc.words32(), w16 = alloc.words16(), w8 = alloc.words8();
   // The header holds the total and then the start of the 16-bit and 8-bit parts, not three
   // lengths. Parts of 10, 3 and 2 words are written as 15, 10 and 13, which read passes on to
   // setRead.
   stream.write(U32(w32 + w16 + w8));
   stream.write(w32);
   stream.write(U32(w32 + w16));
   alloc.writeParts(stream);
   alloc.releaseWriteBuffers();
   stream.write(U32(sequences.size()));
   for (const ShapeSequence& seq : sequences)
      seq.write(stream);
   if (materialList)
      materialList->write(stream);
   else
   {
      // read always expects a material list after the sequences, so a shape without one writes an
      // empty list.
      TSMaterialList empty;
      empty.write(stream);
   }
   return stream.getStatus() == Stream::StreamOk;
}

// Writes the layout that assemble reads for its newest versions, guard for guard. Any change of
// order, record size or guard position has to be made in both. Values only reserved on load, such
// as the alpha arrays, are left out.
void TSShape::flatten(ShapeAllocator& alloc)
{
   // 1. The header of the current layout.
   const S32 header[19] = {nodes.count,
                           objects.count,
                           decals.count,
                           subShapeFirstNode.count,
                           iflMaterials.count,
                           S32(nodeRotations.size()),
                           S32(nodeTranslations.size()),
                           S32(nodeUniformScales.size()),
                           S32(nodeAlignedScales.size()),
                           S32(nodeArbitraryScaleFactors.size()),
                           S32(groundTranslations.size()),
                           objectStates.count,
                           decalStates.count,
                           S32(triggers.size()),
                           details.count,
                           meshes.count,
                           S32(names.size()),
                           S32(smallestVisibleSize),
                           smallestVisibleDetail};
   // The 19 values follow the order in which assemble reads its counts, with no skin count, as
   // only versions below 23 have one.
   alloc.put32(header, 19);
   alloc.writeGuards();

   // 2. Bounds.
   const F32 b[11] = {radius,         tubeRadius,     center.x,       center.y,       center.z,      bounds.min.x,
                      bounds.min.y,   bounds.min.z,   bounds.max.x,   bounds.max.y,   bounds.max.z};
   alloc.put32(b, 11);
   alloc.writeGuards();

   // 3 - 8.
   alloc.put32(nodes.data, U32(nodes.count) * 5);
   alloc.writeGuards();
   alloc.put32(objects.data, U32(objects.count) * 6);
   alloc.writeGuards();
   alloc.put32(decals.data, U32(decals.count) * 5);
   alloc.writeGuards();
   alloc.put32(iflMaterials.data, U32(iflMaterials.count) * 5);
   alloc.writeGuards();
   // The header stores one count for all six subshape arrays, so they must have equal lengths.
   alloc.put32(subShapeFirstNode.data, U32(subShapeFirstNode.count));
   alloc.put32(subShapeFirstObject.data, U32(subShapeFirstObject.count));
   alloc.put32(subShapeFirstDecal.data, U32(subShapeFirstDecal.count));
   alloc.writeGuards();
   alloc.put32(subShapeNodeCount.data, U32(subShapeNodeCount.count));
   alloc.put32(subShapeObjectCount.data, U32(subShapeObjectCount.count));
   alloc.put32(subShapeDecalCount.data, U32(subShapeDecalCount.count));
   alloc.writeGuards();

   // 9 - 12. Transforms and keys.
   alloc.put16(defaultRotations.data, U32(defaultRotations.count) * 4);
   // Words and halves go to separate parts, so only the order within a part matters, not how the
   // put16 and put32 calls alternate between two guards.
   alloc.put32(defaultTranslations.data, U32(defaultTranslations.count) * 3);
   alloc.put32(nodeTranslations.address(), nodeTranslations.size() * 3);
   alloc.put16(nodeRotations.address(), nodeRotations.size() * 4);
   alloc.writeGuards();
   alloc.put32(nodeUniformScales.address(), nodeUniformScales.size());
   alloc.put32(nodeAlignedScales.address(), nodeAlignedScales.size() * 3);
   alloc.put32(nodeArbitraryScaleFactors.address(), nodeArbitraryScaleFactors.size() * 3);
   // Factors and rotations share the one count taken from the factors, so both vectors must be
   // equally long. The same holds for the ground translations and rotations below.
   alloc.put16(nodeArbitraryScaleRotations.address(), nodeArbitraryScaleRotations.size() * 4);
   alloc.writeGuards();
   alloc.put32(groundTranslations.address(), groundTranslations.size() * 3);
   alloc.put16(groundRotations.address(), groundRotations.size() * 4);
   alloc.writeGuards();

   // 13 - 16.
   alloc.put32(objectStates.data, U32(objectStates.count) * 3);
   alloc.writeGuards();
   alloc.put32(decalStates.data, U32(decalStates.count));
   alloc.writeGuards();
   alloc.put32(triggers.address(), triggers.size() * 2);
   alloc.writeGuards();
   alloc.put32(details.data, U32(details.count) * 7);
   alloc.writeGuards();

   // 17. Meshes, each after its type code.
   for (S32 slot = 0; slot < meshes.count; slot++)
   {
      // An empty slot, or one without a recorded type, is written as the null type. That takes a
      // single word and keeps later meshes in their slots.
      const S32 type = U32(slot) < meshTypes.size() && meshes[slot] ? S32(meshTypes[U32(slot)]) : S32(NullMeshType);
      alloc.putS32(type);
      if (type == DecalMeshType)
         reinterpret_cast<const DecalMesh*>(meshes[slot])->flatten(alloc);
      else if (type != NullMeshType)
         meshes[slot]->flatten(alloc);
   }
   alloc.writeGuards();

   // 18. Names.
   for (const char* name : names)
   {
      // A null name still writes one zero byte, so the number of strings matches the count in the
      // header.
      const char* text = name ? name : "";
      alloc.put8(text, U32(std::strlen(text)) + 1);
   }
   alloc.writeGuards();
}

// ---------------------------------------------------------------------------
// The resource

ResourceInstance* createQtsResource(Stream& stream)
{
   TSShape* shape = V_NEW TSShape;
   if (!shape->read(stream))
   {
      // A failed read can leave a partly filled shape, which is deleted here; on success the
      // caller receives the shape.
      delete shape;
      return nullptr;
   }
   return shape;
}

void registerShapeResourceType()
{
   // A sample file name is used to look up the current handler, so calling this again does not
   // register the same function twice.
   if (gResourceManager && gResourceManager->findCreateFunction(gStringTable->intern("shape.qts")) != createQtsResource)
      gResourceManager->addCreateFunction(".qts", createQtsResource, ResourceKind::Shape);
}
