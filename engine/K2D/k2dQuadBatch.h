// k2dQuadBatch: collects textured quads showing image-map frames and draws
// them with GL vertex arrays, one draw call per texture run. Batches sit in
// one global list that the scene render flushes after each layer. A flush
// draws all its quads with the page texture of the first quad, so callers
// flush between quads of different pages.
#pragma once

#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/types.h"

class k2dImageMapDatablock;
class TextureRef;

class k2dQuadBatch
{
public:
   // Vertices of the store and quads the shared index table can draw.
   static const U32 MaxVertices = 4092;
   static const U32 MaxQuadsPerDraw = 228;
   static const U32 IndexCount = MaxQuadsPerDraw * 6;

   struct Vertex
   {
      F32 x, y, u, v;
   };
   struct QuadEntry
   {
      const Point2F* corners;
      k2dImageMapDatablock* imageMap;
      U32 frame;
   };
   struct Run
   {
      TextureRef* texture;
      U32 reserved0;
      U32 vertexCount;
      U32 reserved1;
      U32 triangleCount;
   };

   k2dQuadBatch();
   virtual ~k2dQuadBatch() = default;

   // The corners (four, in scene-object render order) must stay valid until
   // the next flush.
   void addQuad(const Point2F* corners, k2dImageMapDatablock* imageMap, U32 frame);
   void flush(bool clear);
   U32 getQuadCount() const { return mQuads.size(); }
   U32 getRunCount() const { return mRuns.size(); }

   static void registerBatch(k2dQuadBatch* batch);
   static void flushAll(bool clear);
   // The system's batch, entered in the list by the static sprite class.
   static k2dQuadBatch& staticBatch();
   static const U16* indexTable();

private:
   void drawQuads(U32 first, U32 count);

   Vector<QuadEntry> mQuads;
   Vertex mVertices[MaxVertices];
   Vector<Run> mRuns;
};
