/*
 * Saves a tree of chunk objects and builds it again from a stream, depth first, parent before
 * children. Saving lets an object write its data into one shared bit stream, builds the header in
 * a second one once the data's size and CRC are known, and copies both to the file before
 * descending. Loading reads the header, picks a class from the mapping table by the four-character
 * code, hands it the data, adds the object to the simulation and recurses for its children. The
 * table must be filled by initChunkMappings before a load, or codes resolve to UnknownChunk.
 */
#include "core/chunkFile.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

IMPLEMENT_CONOBJECT(SimChunk);
IMPLEMENT_CONOBJECT(TextChunk);
IMPLEMENT_CONOBJECT(UnknownChunk);

namespace
{
   struct ChunkMapping
   {
      U32 code;
      AbstractClassRep* rep;
   };
   // Searched from the front, so when two classes report the same code the one entered first is
   // used.
   Vector<ChunkMapping> gChunkMappings;

   // The two bit streams every chunk write goes through, made at first use.
   InfiniteBitStream& dataStream()
   {
      // Shared by all levels of the recursion and kept for the life of the program, so a chunk's
      // bytes must be in the file before the next chunk is built.
      static InfiniteBitStream* sStream = V_NEW InfiniteBitStream;
      return *sStream;
   }
   InfiniteBitStream& headerStream()
   {
      static InfiniteBitStream* sStream = V_NEW InfiniteBitStream;
      return *sStream;
   }

   // Writes one chunk and its members (depth first).
   bool saveChunk(Stream& file, SimObject* object, SimObject* parent)
   {
      SimChunk* chunk = dynamic_cast<SimChunk*>(object);
      InfiniteBitStream& data = dataStream();
      InfiniteBitStream& header = headerStream();

      // The streams still have the buffers of earlier chunks; going back to 0 makes tell() measure
      // this chunk alone.
      data.rewind();
      header.rewind();
      U32 dataSize = 0;
      U32 childCount = 0;
      if (chunk)
      {
         chunk->saveData(&data);
         dataSize = data.tell();
         childCount = chunk->size();
         // loadChunk reads these fields back in exactly this order: version, data size, code,
         // child count, CRC. The header carries no tags, so a change here needs the same change
         // there.
         ChunkFile::writeVarInt(header, chunk->chunkVersion());
         ChunkFile::writeVarInt(header, dataSize);
         header.writePString(chunk->fourCCName(), 4);
         ChunkFile::writeVarInt(header, childCount);
         header.writeU32(crc32Buffer(data.getBuffer(), dataSize, kCrc32Start));
      }
      else
      {
         // The parent's child count, taken from size(), already includes this object. An empty
         // header keeps that count true; without it the reader would take the next chunk in the
         // file for this child. The object's own members are not written.
         Con::error("ChunkFile::saveInner - got unexpected class '%s' as child of object %d!",
                    object->getClassName(), parent ? S32(parent->getId()) : 0);
         ChunkFile::writeVarInt(header, 0);
         ChunkFile::writeVarInt(header, 0);
         header.writePString("", 4);
         ChunkFile::writeVarInt(header, 0);
         header.writeU32(0);
      }

      // tell() rounds a partly used byte up: 75 bits give (75 + 7) >> 3 = 10 bytes. The length
      // must fit the single byte written before the header.
      U32 headerLength = header.tell();
      bool ok = file.write(U8(headerLength));
      ok = file.write(headerLength, header.getBuffer()) && ok;
      header.rewind();
      if (dataSize)
         ok = file.write(dataSize, data.getBuffer()) && ok;
      data.rewind();
      if (!ok || file.getStatus() != Stream::StreamOk)
         return false;

      if (chunk)
      {
         // Members are copied first: saveData of a member must not disturb
         // the walk.
         Vector<SimObject*> members;
         for (SimObject* member : *chunk)
            members.push_back(member);
         // Each call overwrites the shared streams, which is possible only because this chunk's
         // header and data have already gone to the file.
         for (SimObject* member : members)
            if (!saveChunk(file, member, chunk))
               return false;
      }
      return true;
   }

   // Reads one chunk and its members; null when the file is damaged (what
   // was made of it so far is deleted).
   SimChunk* loadChunk(Stream& file, U32 depth)
   {
      // The root has depth 0, so depth 512 is still read and 513 is refused.
      if (depth > ChunkFile::MaxDepth)
      {
         Con::error("ChunkFile::load - chunks nested deeper than %d levels.", S32(ChunkFile::MaxDepth));
         return nullptr;
      }
      U8 headerLength = 0;
      U8 headerBytes[256];
      // A length byte is at most 255, so the header always fits the 256-byte array.
      if (!file.readExactly(1, &headerLength) || !file.readExactly(headerLength, headerBytes))
      {
         Con::error("ChunkFile::load - the file ends inside a chunk header.");
         return nullptr;
      }
      BitStream header(headerBytes, headerLength);
      U32 version = ChunkFile::readVarInt(header);
      U32 dataSize = ChunkFile::readVarInt(header);
      char codeText[256];
      header.readPString(codeText);
      U32 childCount = ChunkFile::readVarInt(header);
      U32 crc = header.unpackUInt(32);
      if (!header.isValid())
      {
         Con::error("ChunkFile::load - damaged chunk header.");
         return nullptr;
      }
      // Checking the claimed size against the rest of the stream keeps a damaged header from
      // causing a huge allocation. A position past the end counts as nothing left.
      U32 left = file.length() > file.tell() ? file.length() - file.tell() : 0;
      if (dataSize > left)
      {
         Con::error("ChunkFile::load - a chunk claims %u data bytes; only %u are left.", dataSize, left);
         return nullptr;
      }

      // Rebuilds the code as makeFourCC does, first character lowest: "TEXT" becomes 0x54584554. A
      // shorter text leaves the upper bytes zero.
      U32 code = 0;
      for (U32 i = 0; i < 4 && codeText[i]; i++)
         code |= U32(U8(codeText[i])) << (8 * i);

      SimChunk* chunk = SimChunk::createChunkFromFourCC(code);
      // Only newer versions are turned away; an older one goes to the class, whose loadData
      // receives the version and must cope with it.
      if (chunk->chunkVersion() < version)
      {
         Con::warn("ChunkFile::loadInner - found a '%s' chunk with version %d; highest supported version is %d. "
                   "Treating as unknown chunk...",
                   codeText, S32(version), S32(chunk->chunkVersion()));
         delete chunk;
         chunk = V_NEW UnknownChunk;
      }

      // Each chunk is an object of the simulation besides its data: both
      // are charged to the file's budget.
      if (!file.budget().allocate(U64(dataSize) + ChunkFile::ChunkObjectBytes, "a chunk"))
      {
         delete chunk;
         return nullptr;
      }
      // Empty data still gets one byte, so the buffer pointer is a real allocation.
      U8* data = static_cast<U8*>(V_ALLOC(dataSize ? dataSize : 1));
      if (!file.readExactly(dataSize, data))
      {
         V_FREE(data);
         delete chunk;
         Con::error("ChunkFile::load - the file ends inside chunk data.");
         return nullptr;
      }
      BitStream dataBits(data, dataSize);
      // The buffer is freed right after this call, so loadData must copy what it wants to keep.
      // The file is already past the data, so an object that reads less than dataSize does not
      // shift the chunks that follow.
      chunk->loadData(&dataBits, dataSize, version, crc, code);
      V_FREE(data);

      if (!chunk->addToSim())
      {
         delete chunk;
         return nullptr;
      }
      for (U32 i = 0; i < childCount; i++)
      {
         SimChunk* child = loadChunk(file, depth + 1);
         if (!child)
         {
            // From addToSim on, the chunk is registered and is removed with dispose(); the earlier
            // failures use plain delete because the simulation does not know the object yet.
            chunk->dispose();
            return nullptr;
         }
         chunk->addObject(child);
      }
      return chunk;
   }
}

// ---------------------------------------------------------------------------
// Var-ints

void ChunkFile::writeVarInt(BitStream& s, U32 value)
{
   // Each flag answers one "does it fit" question, and the first true one ends the prefix. For 300
   // the flags are 0 (not zero), 0 (not below 16), 0 (not below 256) and 1 (below 65536), then 16
   // bits of value: 20 bits in all.
   if (s.packBool(value == 0))
      return;
   if (s.packBool(value < 16))
      s.writeRangedU32(value, 0, 15);
   else if (s.packBool(value < 256))
      s.writeRangedU32(value, 0, 255);
   else if (s.packBool(value < 65536))
      s.writeRangedU32(value, 0, 65535);
   else if (s.packBool(value < 16777216))
      s.writeRangedU32(value, 0, 16777215);
   else
      s.writeRangedU32(value, 0, 0xFFFFFFFFu);
}

U32 ChunkFile::readVarInt(BitStream& s)
{
   // Must ask the same questions in the same order as writeVarInt. Errors are not reported here;
   // the caller tests isValid() after the whole header.
   if (s.unpackBool())
      return 0;
   if (s.unpackBool())
      return s.readRangedU32(0, 15);
   if (s.unpackBool())
      return s.readRangedU32(0, 255);
   if (s.unpackBool())
      return s.readRangedU32(0, 65535);
   if (s.unpackBool())
      return s.readRangedU32(0, 16777215);
   return s.readRangedU32(0, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// SimChunk

SimChunk::SimChunk() = default;

// A plain chunk has no data of its own, so both defaults do nothing and saveChunk records a data
// size of 0.
void SimChunk::loadData(BitStream*, U32, U32, U32, U32)
{
}

void SimChunk::saveData(BitStream*)
{
}

InternedString SimChunk::fourCCToName(U32 code)
{
   // Undoes makeFourCC from the lowest byte up; the fifth byte is for the terminator.
   char text[5];
   for (U32 i = 0; i < 4; i++)
      text[i] = char((code >> (8 * i)) & 0xFF);
   text[4] = 0;
   return gStringTable->intern(text, true);
}

InternedString SimChunk::fourCCName()
{
   return fourCCToName(fourCC());
}

void SimChunk::initChunkMappings()
{
   Con::print("Initializing chunk mappings...");
   // Clearing first lets a repeated call rebuild the table instead of doubling its entries.
   gChunkMappings.clear();
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      // Only chunk classes are made (other classes' constructors may need
      // subsystems that are not up); the fallback class maps nothing.
      if (!rep->isClass(SimChunk::staticRep()) || rep == UnknownChunk::staticRep())
         continue;
      // fourCC() is virtual, so a temporary object is needed to ask for the code. It is never
      // added to the simulation and can be deleted directly.
      ConsoleObject* object = rep->create();
      if (SimChunk* chunk = dynamic_cast<SimChunk*>(object))
      {
         Con::print("   o '%s' maps to %s", chunk->fourCCName(), rep->getClassName());
         gChunkMappings.push_back({chunk->fourCC(), rep});
      }
      delete object;
   }
   if (gResourceManager)
      gResourceManager->addCreateFunction(".chunk", ChunkFile::create, ResourceKind::Chunk);
}

// Never returns null: an unmapped code, or a mapped class whose object is not a SimChunk, ends in
// an UnknownChunk. The caller owns the new object, which is not yet in the simulation.
SimChunk* SimChunk::createChunkFromFourCC(U32 code)
{
   for (const ChunkMapping& m : gChunkMappings)
   {
      if (m.code != code)
         continue;
      if (SimChunk* chunk = dynamic_cast<SimChunk*>(m.rep->create()))
         return chunk;
   }
   Con::warn("SimChunk::createChunkFromFourCC - encountered unknown fourCC '%c%c%c%c'", char((code >> 24) & 0xFF),
             char((code >> 16) & 0xFF), char((code >> 8) & 0xFF), char(code & 0xFF));
   return V_NEW UnknownChunk;
}

// ---------------------------------------------------------------------------
// TextChunk

TextChunk::TextChunk()
{
   mText = gStringTable->intern("");
}

void TextChunk::registerFields()
{
   Parent::registerFields();
   declareField("textData", TypeString, Offset(mText, TextChunk));
}

// Version 1 holds a table string, version 2 a U32 length and then the text. On a failed read or
// another version mText keeps its earlier value.
void TextChunk::loadData(BitStream* stream, U32 dataSize, U32 version, U32, U32)
{
   if (version == 1)
      mText = stream->readTableString();
   else if (version == 2)
   {
      U32 length = 0;
      stream->readU32(&length);
      // The length cannot exceed the data that holds the text.
      if (!stream->isValid() || length > dataSize)
         return;
      // One byte more than the text, for the terminator.
      char* buffer = static_cast<char*>(V_ALLOC(length + 1));
      buffer[0] = 0;
      if (stream->readLongString(length, buffer) && stream->isValid())
         mText = gStringTable->intern(buffer);
      V_FREE(buffer);
   }
}

// Always writes the version 2 layout, matching chunkVersion(), so text loaded from version 1 is
// saved as version 2.
void TextChunk::saveData(BitStream* stream)
{
   const char* text = mText ? mText : "";
   U32 length = U32(strLength(text));
   stream->writeU32(length);
   stream->writeLongString(length, text);
}

// ---------------------------------------------------------------------------
// UnknownChunk

UnknownChunk::UnknownChunk() = default;

UnknownChunk::~UnknownChunk()
{
   if (mData)
      V_FREE(mData);
}

// Takes a private copy, since loadChunk frees its buffer afterwards; a second load replaces the
// first copy.
void UnknownChunk::loadData(BitStream* stream, U32 dataSize, U32, U32, U32)
{
   if (mData)
      V_FREE(mData);
   mData = static_cast<U8*>(V_ALLOC(dataSize ? dataSize : 1));
   mDataSize = dataSize;
   stream->readBytes(dataSize, mData);
}

void UnknownChunk::saveData(BitStream* stream)
{
   if (mDataSize)
      stream->writeBytes(mDataSize, mData);
}

// ---------------------------------------------------------------------------
// ChunkFile

bool ChunkFile::load(Stream& stream)
{
   // The root is stored only once the whole tree has been read, so a failed load leaves mRoot as
   // it was.
   U32 magic = 0, version = 0;
   if (!stream.readExactly(4, &magic) || magic != Magic)
   {
      Con::error("ChunkFile::load - unexpected header value!");
      return false;
   }
   if (!stream.readExactly(4, &version))
   {
      Con::error("ChunkFile::load - unexpected header value!");
      return false;
   }
   if (version < FileVersion)
   {
      Con::error("ChunkFile::load - encountered file header version from the past!");
      return false;
   }
   if (version > FileVersion)
   {
      Con::error("ChunkFile::load - encountered file header version from the future!");
      return false;
   }
   SimChunk* root = loadChunk(stream, 0);
   if (!root)
      return false;
   mRoot = root;
   if (SimGroup* group = Sim::chunkFileGroup())
      group->addObject(root);
   return true;
}

bool ChunkFile::save(const char* path)
{
   // As with the resource manager's openForWriting, the file must lie in a
   // folder (a file directly in the working folder is refused); it is
   // written to a temporary file renamed into place once complete.
   FileStream file;
   if (!gResourceManager || !path || !strFindChar(path, '/') ||
       !gResourceManager->openForSafeWriting(file, path))
   {
      Con::error("ChunkFile::save - cannot open '%s' for write.", path ? path : "");
      return false;
   }
   bool ok = file.write(Magic) && file.write(U32(FileVersion));
   if (ok && mRoot)
      ok = saveChunk(file, mRoot, nullptr);
   // Called after failed writes too, with ok carrying the result, so the temporary file is
   // concluded either way.
   ok = gResourceManager->finishSafeWriting(file, path, ok);

   // The streams have grown to suit the largest chunk. compact() sizes the buffer from tell(), so
   // rewinding first brings it down to twice the margin.
   dataStream().rewind();
   dataStream().compact();
   headerStream().rewind();
   headerStream().compact();
   return ok;
}

ResourceInstance* ChunkFile::create(Stream& stream)
{
   ChunkFile* file = V_NEW ChunkFile;
   if (!file->load(stream))
   {
      delete file;
      return nullptr;
   }
   return file;
}

// ---------------------------------------------------------------------------
// Script functions

ConsoleFunction(saveChunkFile, bool, 3, 3, "(SimChunk chunk, Filename file)Write a chunk hierarchy to a file.")
{
   // A missing object and one that is not a chunk both give null here.
   SimChunk* root = dynamic_cast<SimChunk*>(Sim::findObject(argv[1]));
   if (!root)
   {
      Con::error("writeChunkFile - Unable to locate root chunk '%s'", argv[1]);
      return false;
   }
   // Scripts write only inside the game's folders.
   ChunkFile file;
   file.setRoot(root);
   // The path test comes first, so a refused path never reaches save().
   if (!Platform::isSafeWritePath(argv[2]) || !file.save(argv[2]))
   {
      Con::error("writeChunkFile - Failed to save '%s' to '%s'", argv[1], argv[2]);
      return false;
   }
   return true;
}

ConsoleFunction(loadChunkFile, S32, 2, 2, "(Filename file)Read a chunk hierarchy from a file.")
{
   ResourceObject* obj = gResourceManager ? gResourceManager->acquire(argv[1], ResourceKind::Chunk) : nullptr;
   ChunkFile* file = obj ? dynamic_cast<ChunkFile*>(obj->mInstance) : nullptr;
   if (!file)
   {
      // An acquired resource of another type must still be given back.
      if (obj)
         gResourceManager->releaseObject(obj);
      Con::error("loadChunkFile - failed to open '%s'", argv[1]);
      return 0;
   }
   SimChunk* root = file->getRoot();
   // The id is taken before the release, after which file may no longer exist. The chunks belong
   // to the object tree, so the id does not depend on the resource. It is 0 if the root has been
   // deleted.
   S32 id = root ? S32(root->getId()) : 0;
   gResourceManager->releaseObject(obj);
   return id;
}
