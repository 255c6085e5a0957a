// k2dChunkedSprite: the scene object that draws a chunked image over its
// oriented rectangle, repeated a whole number of times across and down.
// It holds the datablock by weak reference: a deleted datablock simply
// stops the drawing. Stream part "2DCS"; a level script keeps the image and
// the repeats in the fields "chunkedImage" and "repeat".
#pragma once

#include "K2D/k2dChunkedImageDatablock.h"
#include "K2D/k2dSceneObject.h"

class k2dChunkedSprite : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   // The most copies drawn along one edge.
   static constexpr U32 MaxRepeat = 256;
   // The most chunk quads drawn a frame. Only the copies in view are
   // drawn, chunk by chunk while that takes no more quads than this nor
   // than the pixels they cover; copies shown smaller are drawn at once
   // from one texture of the whole image, reduced to their size on
   // screen and repeating.
   static constexpr U32 MaxDrawnChunks = 16384;
   // So few chunk quads are always drawn as they are (cheaper than making
   // a reduced texture).
   static constexpr U32 FewChunks = 256;

   k2dChunkedSprite();
   ~k2dChunkedSprite() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dChunkedSprite);

   bool onAdd() override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   bool setChunkedImage(const char* name);
   // Counts below one are warned about and become one; counts above
   // MaxRepeat are warned about and become MaxRepeat.
   void setRepeat(S64 x, S64 y);
   k2dChunkedImageDatablock* getChunkedImage() const { return mChunkedImage.get(); }
   U32 getRepeatX() const { return mRepeatX; }
   U32 getRepeatY() const { return mRepeatY; }

   // Stream body, version 1.
   static bool writeBody1(k2dChunkedSprite* sprite, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody1(k2dChunkedSprite* sprite, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   // Narrows the copies to draw (columns [range[0], range[1]), rows
   // [range[2], range[3])) to at most MaxDrawnChunks chunks (where no
   // reduced texture can be made).
   void limitCopies(U32 chunksPerCopy, U32 range[4]);
   // Draws the chunks of the copies in range, all the quads of one chunk
   // texture together, over one grid of corners shared by the quads that
   // meet (so no pixel is covered twice and the order does not show).
   void drawChunks(const ChunkedTextureRef& texture, const Point2F* corners, const U32 range[4]) const;
   // Draws every copy at once from the image reduced by 2^level; false
   // when no such texture can be made.
   bool drawReduced(const ChunkedTextureRef& texture, const Point2F* corners, U32 level) const;

   SimObjectPtr<k2dChunkedImageDatablock> mChunkedImage;
   U32 mRepeatX;
   U32 mRepeatY;
   U32 mSpriteSerialiseId;
   U32 mSpriteStreamTag;
   // The warning about copies left undrawn was given.
   bool mDrawCutWarned;
   // Storage of the fields, read and set through their callbacks.
   InternedString mChunkedImageField;
   InternedString mRepeatField;
};
