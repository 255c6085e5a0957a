// Chunk files over any bytes: the tree is read into objects, written back
// (unknown and newer chunks included) and deleted.
#include "fuzzHarness.h"

#include "console/simSet.h"
#include "core/bitStream.h"
#include "core/chunkFile.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "platform/platformMemory.h"

namespace
{
   // The mappings are set up once in the process, however many inputs follow; both entry points
   // call this before they touch chunks.
   void startChunks()
   {
      static bool done = false;
      if (!done)
      {
         done = true;
         SimChunk::initChunkMappings();
      }
   }

   // Packs the fields through a bit stream and puts the packed length in front as one byte, which
   // is enough since the buffer holds 64. The caller adds the chunk's data after it.
   std::string chunkHeader(U32 version, U32 dataSize, const char* code, U32 children)
   {
      U8 bits[64] = {};
      BitStream s(bits, sizeof(bits));
      ChunkFile::writeVarInt(s, version);
      ChunkFile::writeVarInt(s, dataSize);
      s.writePString(code, 4);
      ChunkFile::writeVarInt(s, children);
      s.writeU32(0);
      return std::string(1, char(s.tell())) + std::string(reinterpret_cast<char*>(bits), s.tell());
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   startChunks();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   ChunkFile file;
   if (file.load(stream))
   {
      SimChunk* root = file.getRoot();
      // Saving has to come before dispose(), while the tree the file points to still exists.
      file.save("out/again.chunk");
      if (root)
         root->dispose();
   }
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   startChunks();
   // A tree the engine writes: a text chunk holding a text chunk and a chunk
   // of a class nobody reads.
   TextChunk* root = V_NEW TextChunk;
   TextChunk* child = V_NEW TextChunk;
   if (root->addToSim() && child->addToSim())
   {
      root->mText = gStringTable->intern("root text");
      child->mText = gStringTable->intern("child text");
      root->addObject(child);
      ChunkFile file;
      file.setRoot(root);
      if (file.save("seed/tree.chunk"))
         seeds.add("tree.chunk", fuzz::readFile("seed/tree.chunk"));
      // The file drops its pointer before the tree goes, so it holds none to a disposed root when
      // it is destroyed at the end of the block.
      file.setRoot(nullptr);
      root->dispose();
   }
   std::string head = "VCHK";
   U32 version = ChunkFile::FileVersion;
   head.append(reinterpret_cast<const char*>(&version), 4);
   // The outer chunk has version 1, four data bytes and one child; the child follows that data,
   // with version 3, no data and no children.
   seeds.add("unknown.chunk", head + chunkHeader(1, 4, "ZZZZ", 1) + "abcd" + chunkHeader(3, 0, "TEXT", 0));
   fuzz::ScratchDir::get().clear();
}
