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
   // The most chunk quads drawn a frame: only the copies in view are
   // drawn, and of more than this many (copies of a few pixels each) the
   // middle ones, with a warning, rather than taking a second a frame.
   static constexpr U32 MaxDrawnChunks = 16384;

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
   // [range[2], range[3])) to at most MaxDrawnChunks chunks.
   void limitCopies(U32 chunksPerCopy, U32 range[4]);
   // Draws the image's chunks into the quad p0 p1 p2 p3 (p0 -> p1 across).
   void drawChunks(const ChunkedTextureRef& texture, const Point2F& p0, const Point2F& across,
                   const Point2F& down) const;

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
