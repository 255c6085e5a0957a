// The quad batch: quads written into one vertex store as they are added,
// grouped into runs of equal GL state, and drawn with one call per run.
//
// The runs are drawn as GL_QUADS from the vertex array: the primitive an
// object drawing its quad alone in immediate mode gives GL, so the driver
// splits every quad into the same two triangles either way and the pictures
// match to the bit (quads sent as triangles of an index table of our own are
// split along the driver's diagonal only by chance).
#include "K2D/k2dQuadBatch.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneObject.h"
#include "core/color.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

namespace
{
   Vector<k2dQuadBatch*>& batchList()
   {
      static Vector<k2dQuadBatch*> list;
      return list;
   }

   // Applies a run's state, touching only what differs from the last run.
   void applyState(const k2dQuadBatch::QuadState& state, const k2dQuadBatch::QuadState* last)
   {
      if (!last || last->textured != state.textured)
      {
         if (state.textured)
            glEnable(GL_TEXTURE_2D);
         else
            glDisable(GL_TEXTURE_2D);
      }
      if (state.textured && (!last || !last->textured || last->texture != state.texture))
      {
         glBindTexture(GL_TEXTURE_2D, state.texture);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      }
      if (!last || last->blending != state.blending)
      {
         if (state.blending)
            glEnable(GL_BLEND);
         else
            glDisable(GL_BLEND);
      }
      if (state.blending && (!last || !last->blending || last->srcFactor != state.srcFactor ||
                             last->dstFactor != state.dstFactor))
         glBlendFunc(GLenum(state.srcFactor), GLenum(state.dstFactor));
   }
}

k2dQuadBatch::k2dQuadBatch() : mVertexCount(0), mDrawCalls(0)
{
}

k2dQuadBatch::QuadState k2dQuadBatch::frameState(k2dImageMapDatablock* imageMap, U32 frame, bool blending,
                                                 S32 srcFactor, S32 dstFactor)
{
   QuadState state = {true, 0, blending, srcFactor, dstFactor, false};
   if (imageMap && imageMap->getFrameCount())
   {
      const k2dImageMapFrame& f = imageMap->getClampedFrame(frame);
      if (f.texturePage < imageMap->getPageCount())
      {
         const TextureRef* texture = imageMap->getPage(f.texturePage).texture;
         state.texture = texture ? texture->getGLName() : 0;
         // Clamping without edge clamp would sample the (transparent)
         // border colour.
         state.opaque = state.texture && texture->getEntry()->opaque && gGLCaps.textureEdgeClamp;
      }
   }
   return state;
}

bool k2dQuadBatch::replacesWhenOpaque(S32 srcFactor, S32 dstFactor)
{
   // A source alpha of 1 makes the source factor 1 and the destination
   // factor 0, for colour and alpha alike.
   return (srcFactor == GL_ONE || srcFactor == GL_SRC_ALPHA) &&
          (dstFactor == GL_ZERO || dstFactor == GL_ONE_MINUS_SRC_ALPHA);
}

void k2dQuadBatch::addQuad(const QuadState& quadState, const Point2F* corners, const k2dTextureArea& area,
                           const ColorF& colour)
{
   if (mVertexCount == MaxVertices)
      flush(true);
   QuadState state = quadState;
   if (state.blending && state.opaque && colour.alpha >= 1.0f && replacesWhenOpaque(state.srcFactor, state.dstFactor))
      state.blending = false;
   if (mRuns.empty() || !(mRuns.last().state == state))
      mRuns.push_back({state, mVertexCount, 0, true});
   Run& run = mRuns.last();
   Vertex* v = mVertices + mVertexCount;
   const F32 r = colour.red, g = colour.green, b = colour.blue, a = colour.alpha;
   if (run.oneColour && run.vertexCount)
   {
      const Vertex& first = mVertices[run.firstVertex];
      run.oneColour = first.r == r && first.g == g && first.b == b && first.a == a;
   }
   v[0] = {corners[0].x, corners[0].y, area.x0, area.y0, r, g, b, a};
   v[1] = {corners[1].x, corners[1].y, area.x1, area.y0, r, g, b, a};
   v[2] = {corners[2].x, corners[2].y, area.x1, area.y1, r, g, b, a};
   v[3] = {corners[3].x, corners[3].y, area.x0, area.y1, r, g, b, a};
   mVertexCount += 4;
   run.vertexCount += 4;
}

void k2dQuadBatch::addQuad(const Point2F* corners, k2dImageMapDatablock* imageMap, U32 frame)
{
   if (!corners || !imageMap || imageMap->getFrameCount() == 0)
      return;
   const QuadState state = frameState(imageMap, frame, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   addQuad(state, corners, imageMap->getClampedFrame(frame).textureArea, ColorF(1.0f, 1.0f, 1.0f, 1.0f));
}

void k2dQuadBatch::addObjectQuad(const k2dSceneObject& object, U32 texture, const Point2F* corners,
                                 const k2dTextureArea& area)
{
   static const ColorF kWhite(1.0f, 1.0f, 1.0f, 1.0f);
   const bool blending = object.getBlendingStatus();
   const QuadState state = {true, texture, blending, object.getSrcBlendFactor(), object.getDstBlendFactor()};
   staticBatch().addQuad(state, corners, area, blending ? object.getBlendColour() : kWhite);
}

void k2dQuadBatch::registerBatch(k2dQuadBatch* batch)
{
   for (k2dQuadBatch* listed : batchList())
      if (listed == batch)
         return;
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
   if (mVertexCount == 0)
      return;

   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &mVertices[0].x);
   glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &mVertices[0].u);
   glColorPointer(4, GL_FLOAT, sizeof(Vertex), &mVertices[0].r);

   const QuadState* last = nullptr;
   bool colourArray = false;
   for (const Run& run : mRuns)
   {
      applyState(run.state, last);
      last = &run.state;
      if (run.oneColour)
      {
         if (colourArray)
            glDisableClientState(GL_COLOR_ARRAY);
         colourArray = false;
         glColor4fv(&mVertices[run.firstVertex].r);
      }
      else if (!colourArray)
      {
         glEnableClientState(GL_COLOR_ARRAY);
         colourArray = true;
      }
      glDrawArrays(GL_QUADS, GLint(run.firstVertex), GLsizei(run.vertexCount));
      mDrawCalls++;
   }

   if (colourArray)
      glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisable(GL_TEXTURE_2D);
   // The colour of the last quad stays current, as after drawing it alone.
   const Vertex& end = mVertices[mVertexCount - 1];
   glColor4f(end.r, end.g, end.b, end.a);

   if (clear)
   {
      mRuns.clear();
      mVertexCount = 0;
   }
}
