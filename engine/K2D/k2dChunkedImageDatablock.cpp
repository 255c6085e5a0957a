// The chunked image datablock: its image field and the chunked texture it
// keeps for its lifetime.
#include "K2D/k2dChunkedImageDatablock.h"

#include "console/console.h"
#include "core/stringTable.h"

// Loads the chunked texture before the datablock is registered, so that a failed load refuses the
// registration, and holds the reference until destruction.
IMPLEMENT_CO_DATABLOCK(k2dChunkedImageDatablock);

k2dChunkedImageDatablock::k2dChunkedImageDatablock() : mImageName(gStringTable->intern(""))
{
}

k2dChunkedImageDatablock::~k2dChunkedImageDatablock()
{
   mTexture.release();
}

void k2dChunkedImageDatablock::registerFields()
{
   Parent::registerFields();
   declareField("imageName", TypeFilename, Offset(mImageName, k2dChunkedImageDatablock));
}

bool k2dChunkedImageDatablock::onAdd()
{
   if (!calculateChunkedImage())
      return false;
   // Comes last because the base onAdd marks the datablock valid.
   return Parent::onAdd();
}

bool k2dChunkedImageDatablock::calculateChunkedImage()
{
   setIsValid(false);
   // A repeated call replaces the texture held so far, even when the new load fails.
   mTexture = ChunkedTextureRef(mImageName);
   if (mTexture.isNull())
   {
      Con::warn("k2dChunkedImageDatablock::calculateChunkedImage() - Failed to load Chunked-Image!");
      return false;
   }
   setIsValid(true);
   return true;
}
