/*
 * Builds one animated shape out of a base file and a list of sequence files named in script
 * fields. The fields are sent with writePacket and rebuilt by readPacket, so the receiving side
 * can run the same preload. preload loads the base through the resource manager and then imports
 * the listed files in slot order. Progress is recorded on the shape, not on the datablock, so a
 * later preload that gets the same shape object skips finished entries and does not retry failed
 * ones.
 */
#include "ts/tsShapeConstructor.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "ts/tsShape.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_CO_DATABLOCK(TSShapeConstructor);

TSShapeConstructor::TSShapeConstructor() = default;

TSShapeConstructor::~TSShapeConstructor()
{
   mShape.release();
}

void TSShapeConstructor::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Media");
   declareField("baseShape", TypeFilename, Offset(mBaseShape, TSShapeConstructor));
   endFieldGroup("Media");
   beginFieldGroup("Sequences");
   // Makes one field per array slot, sequence0 to sequence126, each at the array's offset plus i
   // entries. The longest name takes 12 bytes with its terminator.
   for (S32 i = 0; i < MaxSequences; i++)
   {
      char name[16];
      std::snprintf(name, sizeof(name), "sequence%d", i);
      declareField(name, TypeFilename, U32(Offset(mSequences, TSShapeConstructor) + i * sizeof(InternedString)));
   }
   endFieldGroup("Sequences");
}

bool TSShapeConstructor::onAdd()
{
   return Parent::onAdd();
}

TSShape* TSShapeConstructor::getShape() const
{
   // The base file may name a resource of another kind.
   return dynamic_cast<TSShape*>(mShape.getInstance());
}

namespace
{
   // The file part of a sequence field: up to its first space or tab.
   void splitSequenceField(const char* text, char* file, U32 fileSize, const char** newName)
   {
      U32 n = 0;
      while (text[n] && text[n] != ' ' && text[n] != '\t')
         n++;
      // One byte is kept for the terminator. The rest of the field is located from n, not from the
      // clipped length, so the new name is found even when the file part is cut. For "a.dsq  run"
      // the file is "a.dsq" and the name "run".
      U32 copy = n < fileSize - 1 ? n : fileSize - 1;
      std::memcpy(file, text, copy);
      file[copy] = 0;
      const char* rest = text + n;
      while (*rest == ' ' || *rest == '\t')
         rest++;
      *newName = rest;
   }
}

bool TSShapeConstructor::preload(bool server, char* errorBuffer, U32 errorBufferSize)
{
   if (!Parent::preload(server, errorBuffer, errorBufferSize))
      return false;
   mShape.release();
   if (!gResourceManager || !mBaseShape || !*mBaseShape)
      return false;
   mShape = gResourceManager->load(mBaseShape, ResourceKind::Shape);
   TSShape* shape = getShape();
   if (!shape)
      return false;
   // Set only after a complete pass, so a preload that meets it returns without looking at its own
   // list.
   if (shape->sequencesConstructed)
      return true;

   bool missing = false;
   // The list ends at the first empty slot: with slots 0, 1 and 3 filled, slot 3 is not reached.
   for (S32 i = 0; i < MaxSequences && mSequences[i] && *mSequences[i]; i++)
   {
      const char* field = mSequences[i];
      // A file whose import failed before is not tried again on every
      // preload: the failure stands.
      if (shape->failedSequenceFiles.contains(field))
      {
         std::snprintf(errorBuffer, errorBufferSize, "Load sequence %s failed for %s", field, mBaseShape);
         return false;
      }
      // The whole field is the key, so the same file with a different new name counts as another
      // entry.
      if (shape->importedSequenceFiles.contains(field))
         continue;
      char file[1024];
      const char* newName = nullptr;
      splitSequenceField(field, file, sizeof(file), &newName);
      Stream* stream = gResourceManager->openFile(file);
      if (!stream || stream->getStatus() != Stream::StreamOk)
      {
         if (stream)
            gResourceManager->disposeStream(stream);
         std::snprintf(errorBuffer, errorBufferSize, "Missing sequence %s for %s", field, mBaseShape);
         // A missing file does not stop the loop, so the others are still imported. The flag at
         // the end stays unset, and the next preload tries just the missing ones again.
         missing = true;
         continue;
      }
      const U32 sequencesBefore = shape->sequences.size();
      bool imported = shape->importSequences(*stream);
      // The status must be read before the stream is disposed of; a read error fails the import
      // even if importSequences returned true.
      imported = imported && stream->getStatus() == Stream::StreamOk;
      gResourceManager->disposeStream(stream);
      if (!imported)
      {
         shape->failedSequenceFiles.push_back(field);
         std::snprintf(errorBuffer, errorBufferSize, "Load sequence %s failed for %s", field, mBaseShape);
         return false;
      }
      shape->importedSequenceFiles.push_back(field);
      // The name given after the file goes to the sequence just imported;
      // an import that added no sequence renames none of the shape's own.
      if (*newName && shape->sequences.size() > sequencesBefore)
      {
         S32 index = shape->lookupName(newName);
         if (index < 0)
         {
            shape->names.push_back(gStringTable->intern(newName));
            index = S32(shape->names.size()) - 1;
         }
         // When a file adds several sequences, only the last one takes the new name.
         shape->sequences.last().nameIndex = index;
      }
   }
   if (missing)
      return false;
   shape->sequencesConstructed = true;
   return true;
}

void TSShapeConstructor::writePacket(BitStream* stream)
{
   Parent::writePacket(stream);
   stream->writePString(mBaseShape ? mBaseShape : "", 255);
   U32 count = 0;
   for (S32 i = 0; i < MaxSequences; i++)
      if (mSequences[i] && *mSequences[i])
         count++;
   // Seven bits hold 0 to 127, which matches MaxSequences. Empty slots are left out, so slots 0, 1
   // and 3 arrive as 0, 1 and 2.
   stream->packUInt(count, 7);
   for (S32 i = 0; i < MaxSequences; i++)
      if (mSequences[i] && *mSequences[i])
         stream->writePString(mSequences[i], 255);
}

void TSShapeConstructor::readPacket(BitStream* stream)
{
   Parent::readPacket(stream);
   char text[256];
   stream->readPString(text);
   mBaseShape = gStringTable->intern(text);
   U32 count = stream->unpackUInt(7);
   for (S32 i = 0; i < MaxSequences; i++)
   {
      // Slots past the count are cleared so that no entry from earlier contents remains.
      if (U32(i) < count)
      {
         stream->readPString(text);
         mSequences[i] = gStringTable->intern(text);
      }
      else
         mSequences[i] = nullptr;
   }
}
