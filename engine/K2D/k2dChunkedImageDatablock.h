// k2dChunkedImageDatablock: names an image too large for one texture and
// holds it as a chunked texture of the texture manager (a grid of textures
// of at most 256 x 256 texels), loaded when the datablock is registered.
#pragma once

#include "K2D/k2dBaseDatablock.h"
#include "qgl/textureManager.h"

class k2dChunkedImageDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   k2dChunkedImageDatablock();
   ~k2dChunkedImageDatablock() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dChunkedImageDatablock);

   bool onAdd() override;

   // Loads (or finds) the chunked texture; valid when there is one.
   bool calculateChunkedImage();
   ChunkedTextureRef textureRef() const { return mTexture; }
   const ChunkedTextureRef& getTexture() const { return mTexture; }

   InternedString mImageName;

private:
   ChunkedTextureRef mTexture;
};
