// Chunk files (".chunk"): a tree of script-visible chunk objects, each a
// SimGroup whose members are its child chunks, identified by a four-character
// code and a version and carrying data of its own. Reading creates the class
// registered for each code, or an UnknownChunk that keeps the raw data.
//
// File: "VCHK", U32 version 2, then the root chunk; each chunk is a header
// length byte, a bit-packed header (version, data size, code text, child
// count, CRC-32 of the data) and the data, followed by its children.
#pragma once

#include "console/simObject.h"
#include "console/simSet.h"
#include "core/resManager.h"

class BitStream;
class Stream;

class SimChunk : public SimGroup
{
   typedef SimGroup Parent;

public:
   SimChunk();
   DECLARE_CONOBJECT(SimChunk);

   // The four characters as a U32, the first character in the lowest byte.
   static constexpr U32 makeFourCC(char a, char b, char c, char d)
   {
      return U32(U8(a)) | (U32(U8(b)) << 8) | (U32(U8(c)) << 16) | (U32(U8(d)) << 24);
   }

   virtual U32 fourCC() { return makeFourCC('S', 'C', 'H', 'K'); }
   // The highest version this class reads.
   virtual U32 chunkVersion() { return 1; }
   virtual void loadData(BitStream* stream, U32 dataSize, U32 version, U32 crc, U32 fourCC);
   virtual void saveData(BitStream* stream);
   // The code as text, interned case-sensitively.
   virtual InternedString fourCCName();

   // Maps every chunk class's code to its class; registers ".chunk" with the
   // resource manager. Run once at game start-up.
   static void initChunkMappings();
   // A new object of the class mapped to code, or an UnknownChunk.
   static SimChunk* createChunkFromFourCC(U32 code);
   static InternedString fourCCToName(U32 code);
};

class TextChunk : public SimChunk
{
   typedef SimChunk Parent;

public:
   TextChunk();
   DECLARE_CONOBJECT(TextChunk);
   static void registerFields();

   U32 fourCC() override { return makeFourCC('T', 'E', 'X', 'T'); }
   U32 chunkVersion() override { return 2; }
   void loadData(BitStream* stream, U32 dataSize, U32 version, U32 crc, U32 fourCC) override;
   void saveData(BitStream* stream) override;

   InternedString mText;
};

// A chunk of a code or version this build does not read: its data is kept
// and written back (under the plain chunk's code and version).
class UnknownChunk : public SimChunk
{
   typedef SimChunk Parent;

public:
   UnknownChunk();
   ~UnknownChunk() override;
   DECLARE_CONOBJECT(UnknownChunk);

   void loadData(BitStream* stream, U32 dataSize, U32 version, U32 crc, U32 fourCC) override;
   void saveData(BitStream* stream) override;

   U8* mData = nullptr;
   U32 mDataSize = 0;
};

// A loaded chunk file: a resource that points at its root chunk (cleared
// when the chunk is deleted). The chunks belong to the object tree.
class ChunkFile : public ResourceInstance
{
public:
   enum
   {
      FileVersion = 2,
      // Deeper trees are refused rather than risking the reader's stack.
      MaxDepth = 512,
   };
   static constexpr U32 Magic = SimChunk::makeFourCC('V', 'C', 'H', 'K');
   // What a chunk costs besides its data (an object of the simulation, its
   // fields and its place among the others), charged to the file's budget
   // as each is read.
   static constexpr U64 ChunkObjectBytes = 4096;

   ChunkFile() = default;

   bool load(Stream& stream);
   // Writes the tree to path through a temporary file renamed into place.
   bool save(const char* path);

   SimChunk* getRoot() const { return mRoot; }
   void setRoot(SimChunk* root) { mRoot = root; }

   static ResourceInstance* create(Stream& stream);

   // The unsigned var-int of chunk headers: 1 bit for 0, else a flag per
   // width and 4, 8, 16, 24 or 31 bits of value.
   static void writeVarInt(BitStream& stream, U32 value);
   static U32 readVarInt(BitStream& stream);

private:
   SimObjectPtr<SimChunk> mRoot;
};
