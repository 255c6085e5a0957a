// k2dQuadBatch: collects textured quads of scene objects and draws them with
// GL vertex arrays, one draw call per run of quads that share a texture and a
// blend state. Every object that draws textured quads feeds the batch instead
// of drawing them itself; the picture is the same as drawing each quad in
// immediate mode in the order the quads were added.
//
// Where the framebuffer has a depth buffer, the view maps depth plainly and
// some textured quads replace what lies below them (blending off), a flush
// draws the quads that replace first, front to back, with the depth test,
// so that hidden texels are not fetched; then the other quads in their
// order, tested against that depth and not writing it. Every pixel ends as
// the in-order draw leaves it.
//
// Batches sit in one global list. The scene render flushes them when its
// layers are drawn, and k2dSceneObject::applyBlendState flushes them before an object
// draws GL of its own, so direct drawing always lands over the quads added
// before it.
#pragma once

#include "core/tVector.h"
#include "math/mPoint.h"
#include "platform/types.h"

class k2dImageMapDatablock;
class k2dSceneObject;
class TextureRef;
struct ColorF;
struct RectF;
struct k2dTextureArea;

class k2dQuadBatch
{
public:
   // Quads the vertex store holds (a full store is drawn and refilled):
   // enough for a scene of many sprites to go to GL in one flush, ordered
   // by depth as a whole.
   static const U32 MaxQuadsPerDraw = 16384;
   static const U32 MaxVertices = MaxQuadsPerDraw * 4;
   // Quads that cannot be drawn by depth (none textured with blending off)
   // go to GL once this many are in, rather than when the store is full, so
   // that GL draws them while the rest of the frame is built.
   static const U32 EarlyDrawQuads = MaxQuadsPerDraw / 2;

   // A vertex of the store: position, texture coordinates and colour (the
   // colour immediate mode would have set for the quad). The depth z is set
   // by a flush that orders by depth; otherwise only x and y are drawn.
   struct Vertex
   {
      F32 x, y, z, u, v;
      F32 r, g, b, a;
   };

   // The GL state a quad is drawn with. Quads with equal state that follow
   // one another form one run and one draw call.
   struct QuadState
   {
      bool textured;     // GL_TEXTURE_2D on (texture 0 draws as GL would)
      U32 texture;       // GL texture name
      bool blending;     // GL_BLEND on, with the two factors
      S32 srcFactor;
      S32 dstFactor;
      // Every texel the quad can sample has full alpha (an untextured quad
      // has none to sample). Such a quad in a colour of full alpha, blended
      // so that a source alpha of 1 replaces what is below, is drawn with
      // blending off: the same pixels for less work.
      bool opaque;

      bool operator==(const QuadState& o) const
      {
         return textured == o.textured && texture == o.texture && blending == o.blending &&
                (!blending || (srcFactor == o.srcFactor && dstFactor == o.dstFactor));
      }
   };

   struct Run
   {
      QuadState state;
      U32 firstVertex;
      U32 vertexCount;
      // Every quad of the run has the first one's colour: the run is drawn
      // in that current colour, without the colour array.
      bool oneColour;
      // Every quad of the run has a colour of full alpha.
      bool fullAlpha;
   };

   k2dQuadBatch();
   virtual ~k2dQuadBatch() = default;
   k2dQuadBatch(const k2dQuadBatch&) = delete;
   k2dQuadBatch& operator=(const k2dQuadBatch&) = delete;

   // Adds one quad over four corners (scene-object render order: corner 0
   // to 3 around the quad) with texture coordinates (x0, y0) at corner 0,
   // (x1, y0) at 1, (x1, y1) at 2, (x0, y1) at 3. The corners are copied.
   void addQuad(const QuadState& state, const Point2F* corners, const k2dTextureArea& area, const ColorF& colour);
   // An image-map frame's quad (the frame index clamped to the last frame)
   // drawn with alpha blending in opaque white; an image map without frames
   // adds nothing.
   void addQuad(const Point2F* corners, k2dImageMapDatablock* imageMap, U32 frame);

   // Draws what was added. With clear the batch is emptied (a flush without
   // clear draws the same quads again at the next flush).
   void flush(bool clear);
   bool isEmpty() const { return mVertexCount == 0; }
   U32 getQuadCount() const { return mVertexCount / 4; }
   U32 getRunCount() const { return mRuns.size(); }
   // Draw calls made by this batch since it was created.
   U32 getDrawCallCount() const { return mDrawCalls; }
   // Of those, the calls made by flushes that drew by depth.
   U32 getDepthOrderedCallCount() const { return mDepthOrderedCalls; }

   // Adds a quad of a scene object to the system's batch, drawn with the
   // object's blend state (its blend colour when blending, else opaque
   // white) and the GL texture given (corners as for addQuad).
   static void addObjectQuad(const k2dSceneObject& object, U32 texture, const Point2F* corners,
                             const k2dTextureArea& area);

   static void registerBatch(k2dQuadBatch* batch);
   static void flushAll(bool clear);
   // The system's batch, entered in the list by the static sprite class.
   static k2dQuadBatch& staticBatch();

   // The state and colour a frame of an image map is drawn with, for a
   // caller that blends (or not) as a scene object does.
   // Whether blending with these factors at a source alpha of 1 gives the
   // source itself.
   static bool replacesWhenOpaque(S32 srcFactor, S32 dstFactor);

   static QuadState frameState(k2dImageMapDatablock* imageMap, U32 frame, bool blending, S32 srcFactor,
                               S32 dstFactor);

   // The part of a quad's own square (s from corner 0 toward corner 1, t
   // from corner 0 toward corner 3, each 0 to 1) that a view rectangle can
   // show: the bounds of the view's corners in those axes, cut to the
   // square, as part[0] <= s <= part[1], part[2] <= t <= part[3]. Turned
   // quads get the bounds of the turned view. False when the view shows
   // none of it, or the quad is flat.
   static bool viewedPart(const Point2F* corners, const RectF& view, F64 part[4]);

private:
   // Draws the vertices of a run from the array given (the store, or the
   // store's replacing quads in reverse order).
   void drawRun(const Run& run, const Vertex* vertices, U32 firstVertex, bool& colourArray);
   static void pointTo(const Vertex* vertices, U32 positionSize);
   // Draws the runs by depth as described above; false (nothing drawn)
   // where the GL state does not allow it.
   bool flushByDepth();
   // Takes the store on the first quad; later, draws a full store.
   void makeRoom();

   Vector<Run> mRuns;
   U32 mVertexCount;
   U32 mDrawCalls;
   U32 mDepthOrderedCalls;
   // A run since the last flush is textured with blending off (one the
   // flush may draw by depth).
   bool mTexturedUnblended;
   // The store (MaxVertices once the first quad was added; empty before),
   // and the replacing quads copied in reverse.
   Vector<Vertex> mStore;
   Vertex* mVertices;
   U32 mCapacity;
   Vector<Vertex> mReversed;
};
