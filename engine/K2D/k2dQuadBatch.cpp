// The quad batch: quads of image-map frames drawn from one vertex store and
// one shared index table, one draw call per texture run.
#include "K2D/k2dQuadBatch.h"

#include "K2D/k2dImageMapDatablock.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

namespace
{
   U16 gIndexTable[k2dQuadBatch::IndexCount];
   bool gIndexTableFilled = false;

   Vector<k2dQuadBatch*>& batchList()
   {
      static Vector<k2dQuadBatch*> list;
      return list;
   }

   TextureRef* pageTextureOf(const k2dQuadBatch::QuadEntry& quad)
   {
      const k2dImageMapFrame& frame = quad.imageMap->getClampedFrame(quad.frame);
      if (frame.texturePage >= quad.imageMap->getPageCount())
         return nullptr;
      return quad.imageMap->getPage(frame.texturePage).texture;
   }
}

k2dQuadBatch::k2dQuadBatch()
{
   if (!gIndexTableFilled)
   {
      for (U32 k = 0; k < MaxQuadsPerDraw; k++)
      {
         U16* i = gIndexTable + k * 6;
         U16 base = U16(4 * k);
         i[0] = base;
         i[1] = U16(base + 1);
         i[2] = U16(base + 2);
         i[3] = U16(base + 1);
         i[4] = U16(base + 2);
         i[5] = U16(base + 3);
      }
      gIndexTableFilled = true;
   }
}

const U16* k2dQuadBatch::indexTable()
{
   return gIndexTable;
}

void k2dQuadBatch::addQuad(const Point2F* corners, k2dImageMapDatablock* imageMap, U32 frame)
{
   mQuads.push_back({corners, imageMap, frame});
}

void k2dQuadBatch::registerBatch(k2dQuadBatch* batch)
{
   batchList().push_back(batch);
}

void k2dQuadBatch::flushAll(bool clear)
{
   Vector<k2dQuadBatch*>& list = batchList();
   for (U32 i = 0; i < list.size(); i++)
      list[i]->flush(clear);
}

k2dQuadBatch& k2dQuadBatch::staticBatch()
{
   static k2dQuadBatch batch;
   return batch;
}

void k2dQuadBatch::flush(bool clear)
{
   if (mQuads.empty())
      return;

   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);

   // The index table draws at most MaxQuadsPerDraw quads per call; longer
   // lists are drawn in slices of that size.
   for (U32 first = 0; first < mQuads.size(); first += MaxQuadsPerDraw)
   {
      U32 count = mQuads.size() - first;
      drawQuads(first, count < MaxQuadsPerDraw ? count : MaxQuadsPerDraw);
   }

   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);

   if (clear)
      mQuads.clear();
   mRuns.clear();
}

void k2dQuadBatch::drawQuads(U32 first, U32 count)
{
   mRuns.clear();
   U32 vertex = 0;
   for (U32 q = first; q < first + count; q++)
   {
      const QuadEntry& quad = mQuads[q];
      if (!quad.imageMap || quad.imageMap->getFrameCount() == 0 || !quad.corners)
         continue;
      TextureRef* texture = pageTextureOf(quad);
      // A quad on another page starts a new run, so each quad is drawn
      // with its own page.
      if (mRuns.empty() || mRuns.last().texture != texture)
         mRuns.push_back({texture, 0, 0, 0, 0});
      const k2dTextureArea& area = quad.imageMap->getClampedFrame(quad.frame).textureArea;
      const Point2F* c = quad.corners;
      mVertices[vertex++] = {c[0].x, c[0].y, area.x0, area.y0};
      mVertices[vertex++] = {c[3].x, c[3].y, area.x0, area.y1};
      mVertices[vertex++] = {c[1].x, c[1].y, area.x1, area.y0};
      mVertices[vertex++] = {c[2].x, c[2].y, area.x1, area.y1};
      mRuns.last().vertexCount += 4;
      mRuns.last().triangleCount += 2;
   }

   U32 start = 0;
   for (const Run& run : mRuns)
   {
      glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &mVertices[start].x);
      glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &mVertices[start].u);
      glBindTexture(GL_TEXTURE_2D, run.texture ? run.texture->getGLName() : 0);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glDrawElements(GL_TRIANGLES, GLsizei(run.triangleCount * 3), GL_UNSIGNED_SHORT, gIndexTable);
      start += run.vertexCount;
   }
}
