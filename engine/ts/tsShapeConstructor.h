// TSShapeConstructor: a datablock that names a base shape file and up to 127
// sequence files. Preloading it loads the base shape as a resource and
// imports every sequence file into it, optionally renaming each imported
// sequence, so the shape resource carries the extra animations for every
// later user.
#pragma once

#include "console/simDataBlock.h"
#include "core/resManager.h"

class TSShape;

class TSShapeConstructor : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   enum { MaxSequences = 127 };

   TSShapeConstructor();
   ~TSShapeConstructor() override;
   static void registerFields();
   DECLARE_CONOBJECT(TSShapeConstructor);

   bool onAdd() override;
   bool preload(bool server, char* errorBuffer, U32 errorBufferSize) override;
   void writePacket(BitStream* stream) override;
   void readPacket(BitStream* stream) override;

   // The preloaded base shape (null before a successful acquire).
   TSShape* getShape() const;

   InternedString mBaseShape = nullptr;
   // Each a file name, optionally followed by a space or tab and the name
   // the imported sequence is to get.
   InternedString mSequences[MaxSequences] = {};
   ResourceHandle mShape;
};
