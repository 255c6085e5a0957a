// SimDataBlock: the base of every datablock, a shared static description many
// objects refer to. Datablocks take their ids (3 to 1026) from a counter of
// their own, live in the group "DataBlockGroup", carry a modification key
// that orders them by their last change, and can be written to and read from
// a bit stream for transmission.
#pragma once

#include "console/simSet.h"

class BitStream;

class SimDataBlock : public SimObject
{
   typedef SimObject Parent;

public:
   // Size of the error buffer handed to preload.
   enum { PreloadErrorSize = 256 };

   SimDataBlock();

   static void registerFields();
   DECLARE_CONOBJECT(SimDataBlock);

   bool onAdd() override;
   void onFieldModified(InternedString fieldName) override;

   virtual void writePacket(BitStream* stream) { (void)stream; }
   virtual void readPacket(BitStream* stream) { (void)stream; }
   // Loads what the datablock needs before use. On failure, writes a sentence
   // into errorBuffer (errorBufferSize bytes, always terminated) and returns
   // false.
   virtual bool preload(bool server, char* errorBuffer, U32 errorBufferSize);

   // Gives the datablock the next datablock id unless its id is already in
   // 3 to 1026. False (with a console error) when the range is used up; the
   // datablock then also refuses to register.
   bool assignId();

   U32 getModifiedKey() const { return mModifiedKey; }

   // The datablock id counter and the modification counter.
   static SimId nextDataBlockId() { return smNextObjectId; }
   static U32 modificationCounter() { return smNextModifiedKey; }
   // Back to the start values (id 3, counter 0), as deleteDataBlocks does.
   static void resetCounters();

private:
   U32 mModifiedKey;
   bool mIdRangeExhausted;

   static SimId smNextObjectId;
   static U32 smNextModifiedKey;
};

// The one group of every datablock.
class SimDataBlockGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   SimDataBlockGroup();
   DECLARE_CONOBJECT(SimDataBlockGroup);

   // Sorts the members by ascending modification key when anything changed
   // since the last sort.
   void sort();

private:
   U32 mLastModifiedKey;
};
