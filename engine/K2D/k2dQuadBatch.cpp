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
#include "math/mRect.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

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

k2dQuadBatch::k2dQuadBatch()
   : mVertexCount(0), mDrawCalls(0), mDepthOrderedCalls(0), mTexturedUnblended(false), mVertices(nullptr),
     mCapacity(0)
{
}

void k2dQuadBatch::makeRoom()
{
   if (mCapacity == 0)
   {
      // The store is taken when the first quad comes, not when the batch is
      // made: a program that draws no quads never holds it.
      mStore.setSize(MaxVertices);
      mVertices = mStore.address();
      mCapacity = MaxVertices;
   }
   else
      flush(true);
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

bool k2dQuadBatch::viewedPart(const Point2F* p, const RectF& view, F64 part[4])
{
   const Point2F a = p[1] - p[0], d = p[3] - p[0];
   const F64 det = F64(a.x) * F64(d.y) - F64(a.y) * F64(d.x);
   if (!(std::fabs(det) > 0.0) || !std::isfinite(det))
      return false;
   const Point2F corners[4] = {view.point, view.point + Point2F(view.extent.x, 0.0f), view.point + view.extent,
                               view.point + Point2F(0.0f, view.extent.y)};
   for (U32 k = 0; k < 4; k++)
   {
      const F64 rx = F64(corners[k].x) - F64(p[0].x), ry = F64(corners[k].y) - F64(p[0].y);
      const F64 s = (rx * F64(d.y) - ry * F64(d.x)) / det;
      const F64 t = (F64(a.x) * ry - F64(a.y) * rx) / det;
      part[0] = k ? std::min(part[0], s) : s;
      part[1] = k ? std::max(part[1], s) : s;
      part[2] = k ? std::min(part[2], t) : t;
      part[3] = k ? std::max(part[3], t) : t;
   }
   for (U32 k = 0; k < 4; k++)
      part[k] = std::isfinite(part[k]) ? std::clamp(part[k], 0.0, 1.0) : (k % 2 ? 1.0 : 0.0);
   return part[0] < part[1] && part[2] < part[3];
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
   if (mVertexCount == mCapacity)
      makeRoom();
   else if (mVertexCount == EarlyDrawQuads * 4 && !mTexturedUnblended)
   {
      // Nothing here can be drawn by depth: the quads go to GL now, and GL
      // is told to start on them while the rest are added.
      flush(true);
      glFlush();
   }
   QuadState state = quadState;
   if (state.blending && state.opaque && colour.alpha >= 1.0f && replacesWhenOpaque(state.srcFactor, state.dstFactor))
      state.blending = false;
   if (mRuns.empty() || !(mRuns.last().state == state))
   {
      mRuns.push_back({state, mVertexCount, 0, true, true});
      mTexturedUnblended = mTexturedUnblended || (state.textured && !state.blending);
   }
   Run& run = mRuns.last();
   Vertex* v = mVertices + mVertexCount;
   const F32 r = colour.red, g = colour.green, b = colour.blue, a = colour.alpha;
   if (run.oneColour && run.vertexCount)
   {
      const Vertex& first = mVertices[run.firstVertex];
      run.oneColour = first.r == r && first.g == g && first.b == b && first.a == a;
   }
   run.fullAlpha = run.fullAlpha && a >= 1.0f;
   v[0] = {corners[0].x, corners[0].y, 0.0f, area.x0, area.y0, r, g, b, a};
   v[1] = {corners[1].x, corners[1].y, 0.0f, area.x1, area.y0, r, g, b, a};
   v[2] = {corners[2].x, corners[2].y, 0.0f, area.x1, area.y1, r, g, b, a};
   v[3] = {corners[3].x, corners[3].y, 0.0f, area.x0, area.y1, r, g, b, a};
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
   const QuadState state = {true, texture, blending, object.getSrcBlendFactor(), object.getDstBlendFactor(), false};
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

void k2dQuadBatch::pointTo(const Vertex* vertices, U32 positionSize)
{
   glVertexPointer(GLint(positionSize), GL_FLOAT, sizeof(Vertex), &vertices[0].x);
   glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
   glColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].r);
}

void k2dQuadBatch::drawRun(const Run& run, const Vertex* vertices, U32 firstVertex, bool& colourArray)
{
   if (run.oneColour)
   {
      if (colourArray)
         glDisableClientState(GL_COLOR_ARRAY);
      colourArray = false;
      glColor4fv(&vertices[firstVertex].r);
   }
   else if (!colourArray)
   {
      glEnableClientState(GL_COLOR_ARRAY);
      colourArray = true;
   }
   glDrawArrays(GL_QUADS, GLint(firstVertex), GLsizei(run.vertexCount));
   mDrawCalls++;
}

bool k2dQuadBatch::flushByDepth()
{
   // Without a textured quad drawn unblended there is nothing to draw by
   // depth (see below): no need to ask GL for its state.
   if (!mTexturedUnblended)
      return false;
   // Depth is only ours to use where nothing else reads what the depth
   // test changes, and where a quad's depth is one value over the quad: no
   // stencil test, no polygon offset, the whole depth range, and a view
   // whose depth is a scale and offset of z alone that z leaves x, y and w
   // alone (so the positions, and every pixel covered, stay the same).
   GLint depthBits = 0;
   glGetIntegerv(GL_DEPTH_BITS, &depthBits);
   if (depthBits < 16 || glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_POLYGON_OFFSET_FILL))
      return false;
   GLfloat range[2] = {0, 0};
   glGetFloatv(GL_DEPTH_RANGE, range);
   if (range[0] != 0.0f || range[1] != 1.0f)
      return false;
   GLfloat m[16], p[16];
   glGetFloatv(GL_MODELVIEW_MATRIX, m);
   glGetFloatv(GL_PROJECTION_MATRIX, p);
   for (const GLfloat* t : {m, p})
      if (t[2] != 0.0f || t[6] != 0.0f || t[8] != 0.0f || t[9] != 0.0f || t[3] != 0.0f || t[7] != 0.0f ||
          t[11] != 0.0f || t[15] != 1.0f)
         return false;
   // Normalised depth = scale * z + offset.
   const F32 scale = p[10] * m[10];
   const F32 offset = p[10] * m[14] + p[14];
   // A quad's z: normalised depths fall in even steps from just below the
   // far plane to -0.875 (well inside the near plane), over three units
   // apart in a 16-bit depth buffer whatever the rounding of scale and
   // offset.
   const auto depthZ = [&](U32 quad) {
      return (1.0f - F32(quad + 1) * (1.875f / F32(MaxQuadsPerDraw)) - offset) / scale;
   };
   if (!std::isfinite(depthZ(0)) || !std::isfinite(depthZ(MaxQuadsPerDraw - 1)))
      return false;

   // Quads that replace what is below: blending off, and passing the
   // alpha test wherever it can apply (every texel and colour of full
   // alpha, and a test that alpha 1 passes).
   const bool alphaTest = glIsEnabled(GL_ALPHA_TEST);
   bool alphaOnePasses = true;
   if (alphaTest)
   {
      GLint func = GL_ALWAYS;
      GLfloat ref = 0.0f;
      glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
      glGetFloatv(GL_ALPHA_TEST_REF, &ref);
      switch (func)
      {
      case GL_NEVER: alphaOnePasses = false; break;
      case GL_LESS: alphaOnePasses = 1.0f < ref; break;
      case GL_EQUAL: alphaOnePasses = ref == 1.0f; break;
      case GL_LEQUAL: alphaOnePasses = 1.0f <= ref; break;
      case GL_GREATER: alphaOnePasses = 1.0f > ref; break;
      case GL_NOTEQUAL: alphaOnePasses = ref != 1.0f; break;
      case GL_GEQUAL: alphaOnePasses = 1.0f >= ref; break;
      default: alphaOnePasses = true; break;
      }
   }
   const auto replaces = [&](const Run& run) {
      return !run.state.blending && (!alphaTest || (alphaOnePasses && run.state.opaque && run.fullAlpha));
   };

   // What the depth test saves is the texels of hidden quads: quads in
   // flat colours alone are drawn in order, for less work than the depth
   // buffer's.
   U32 replacing = 0;
   bool texturedReplacing = false;
   for (const Run& run : mRuns)
      if (replaces(run))
      {
         replacing += run.vertexCount;
         texturedReplacing = texturedReplacing || run.state.textured;
      }
   if (!texturedReplacing)
      return false;
   for (U32 q = 0; q < mVertexCount / 4; q++)
   {
      const F32 z = depthZ(q);
      for (U32 k = 0; k < 4; k++)
         mVertices[q * 4 + k].z = z;
   }
   // The replacing quads copied last quad first (the in-order draw puts
   // later quads in front), each quad's corners in their order.
   mReversed.setSizeNoShrink(replacing);
   U32 copied = 0;
   for (U32 r = mRuns.size(); r-- > 0;)
   {
      const Run& run = mRuns[r];
      if (!replaces(run))
         continue;
      for (U32 v = run.firstVertex + run.vertexCount; v > run.firstVertex;)
      {
         v -= 4;
         std::memcpy(&mReversed[copied], &mVertices[v], 4 * sizeof(Vertex));
         copied += 4;
      }
   }

   GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST), depthMask = GL_TRUE;
   GLint depthFunc = GL_LESS;
   GLfloat clearDepth = 1.0f;
   glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
   glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
   glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
   glDepthMask(GL_TRUE);
   glClearDepth(1.0);
   glClear(GL_DEPTH_BUFFER_BIT);
   glEnable(GL_DEPTH_TEST);
   // LEQUAL: the two triangles of one quad may meet at the same depth, and
   // the second draws over the first as without the test.
   glDepthFunc(GL_LEQUAL);
   // Replacing quads pass any alpha test: without it GL may test depth
   // before the texels are fetched.
   if (alphaTest)
      glDisable(GL_ALPHA_TEST);

   const QuadState* last = nullptr;
   bool colourArray = false;
   const U32 callsBefore = mDrawCalls;
   pointTo(mReversed.address(), 3);
   copied = 0;
   for (U32 r = mRuns.size(); r-- > 0;)
   {
      const Run& run = mRuns[r];
      if (!replaces(run))
         continue;
      applyState(run.state, last);
      last = &run.state;
      // The run's first quad in the copy is its last: a run of one colour
      // has it too.
      drawRun(run, mReversed.address(), copied, colourArray);
      copied += run.vertexCount;
   }
   if (alphaTest)
      glEnable(GL_ALPHA_TEST);
   glDepthMask(GL_FALSE);
   pointTo(mVertices, 3);
   for (const Run& run : mRuns)
   {
      if (replaces(run))
         continue;
      applyState(run.state, last);
      last = &run.state;
      drawRun(run, mVertices, run.firstVertex, colourArray);
   }
   // The state the in-order draw leaves: that of the last run.
   applyState(mRuns.last().state, last);
   if (colourArray)
      glDisableClientState(GL_COLOR_ARRAY);
   mDepthOrderedCalls += mDrawCalls - callsBefore;

   glDepthMask(depthMask);
   glDepthFunc(GLenum(depthFunc));
   glClearDepth(clearDepth);
   if (!depthTest)
      glDisable(GL_DEPTH_TEST);
   return true;
}

void k2dQuadBatch::flush(bool clear)
{
   if (mVertexCount == 0)
      return;

   // Texture coordinates go to GL only when a run samples a texture.
   bool textured = false;
   for (const Run& run : mRuns)
      textured = textured || run.state.textured;
   glEnableClientState(GL_VERTEX_ARRAY);
   if (textured)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);

   if (!flushByDepth())
   {
      pointTo(mVertices, 2);
      const QuadState* last = nullptr;
      bool colourArray = false;
      for (const Run& run : mRuns)
      {
         applyState(run.state, last);
         last = &run.state;
         drawRun(run, mVertices, run.firstVertex, colourArray);
      }
      if (colourArray)
         glDisableClientState(GL_COLOR_ARRAY);
   }

   if (textured)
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
      mTexturedUnblended = false;
   }
}
