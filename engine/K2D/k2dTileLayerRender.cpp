// The running side of the tile layer: the physics step (auto-pan, cursor
// blink), drawing the visible cells through the scene's camera (quads through
// the quad batch, with pan, wrap, rotation and the editor aids), raising tile
// scripts, and gathering the collision records of the tiles near another
// object.
#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileLayerGrid.h"
#include "console/console.h"
#include "platform/platformMemory.h"
#include "platform/profiler.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
   // A tile script met while drawing: raised when the frame ends.
   struct DrawnTileScript
   {
      SimObjectPtr<k2dTileLayer> layer;
      U32 x, y;
      InternedString script;
   };
   std::vector<DrawnTileScript>& drawnTileScripts()
   {
      static std::vector<DrawnTileScript>* queue = V_NEW std::vector<DrawnTileScript>;
      return *queue;
   }

   // The most tile rows or columns one pass visits: a view holding more
   // (tiny tiles, a huge view) is cut there rather than stalling a frame.
   const S64 kMaxVisit = 4096;

   // The most tile positions one collision query visits: an object over
   // more tiles than this (tiny tiles, a huge object) is tested against the
   // first of them only, with a warning, rather than stalling the step.
   const S64 kMaxCollisionVisit = 65536;

   // The most tile positions one layer draws a frame (1024 x 1024): a view
   // over more of them (tiles far below a pixel) draws the middle of them,
   // with a warning, rather than taking seconds a frame.
   const S64 kMaxDrawVisit = S64(1) << 20;

   S64 visitCount(F32 span, F32 size, S64 cap = kMaxVisit)
   {
      const F64 n = std::ceil(F64(span) / F64(size));
      if (!(n > 0.0))
         return 0;
      return n > F64(cap) ? cap : S64(n);
   }

   // The rows or columns a collision query may count before its own limit
   // cuts them (the raw tile range).
   const S64 kMaxQuerySpan = S64(K2D::MaxRawTile);

   k2dTextureArea flipped(k2dTextureArea area, bool flipX, bool flipY)
   {
      if (flipX)
      {
         const F32 t = area.x0;
         area.x0 = area.x1;
         area.x1 = t;
      }
      if (flipY)
      {
         const F32 t = area.y0;
         area.y0 = area.y1;
         area.y1 = t;
      }
      return area;
   }

   U32 frameTexture(k2dImageMapDatablock* imageMap, U32 frame)
   {
      return k2dQuadBatch::frameState(imageMap, frame, false, 0, 0).texture;
   }
}

// One visited grid position: grid indexes, raw coordinates, the quad.
struct k2dTileVisit
{
   U32 i, j;
   S64 c, r;
   Point2F q[4];
   Point2F d, g;   // the tile's edge vectors
};

// What one walk may visit: a collision query, or a layer's drawing.
struct k2dTileVisitLimit
{
   S64 maxCells;
   bool cut;     // set when the visit was cut short at maxCells
   bool query;   // a collision query (else drawing)
};

// The visiting walks of drawing and collision gathering.
struct k2dTileLayerDraw
{
   // Cuts rows k0..k1 by columns l0..l1 to at most limit.maxCells positions:
   // whole rows (or the middle of one) around the middle of the span, where
   // the object's centre lies.
   static void limitSpan(k2dTileVisitLimit& limit, S64& k0, S64& k1, S64& l0, S64& l1)
   {
      const S64 rows = k1 - k0, cols = l1 - l0;
      if (rows <= 0 || cols <= 0 || rows <= limit.maxCells / cols)
         return;
      limit.cut = true;
      const S64 keptCols = std::min(cols, limit.maxCells);
      const S64 keptRows = std::min(rows, std::max<S64>(1, limit.maxCells / keptCols));
      l0 += (cols - keptCols) / 2;
      l1 = l0 + keptCols;
      k0 += (rows - keptRows) / 2;
      k1 = k0 + keptRows;
   }

   // Axis-aligned: the tiles under rect (world units). A collision query
   // walks a wrapping axis once round its grid: further rounds meet the same
   // cells again, whose first place is the one taken.
   template <class Fn>
   static void visitAligned(const k2dTileLayer& layer, const RectF& rect, Fn&& fn, k2dTileVisitLimit* limit = nullptr)
   {
      const k2dVector* p = layer.getWorldCorners();
      const F32 sx = layer.mTileSizeX, sy = layer.mTileSizeY;
      const K2D::TileStart startX = K2D::tileStart((rect.point.x - p[0].x + layer.mPanX) / sx, sx, layer.mTileCountX);
      const K2D::TileStart startY = K2D::tileStart((rect.point.y - p[0].y + layer.mPanY) / sy, sy, layer.mTileCountY);
      const bool query = limit && limit->query;
      const S64 cap = query ? kMaxQuerySpan : kMaxVisit;
      const S64 n = visitCount(startX.offset + rect.extent.x, sx, cap);
      const S64 m = visitCount(startY.offset + rect.extent.y, sy, cap);
      const F32 x0 = rect.point.x - startX.offset, y0 = rect.point.y - startY.offset;
      // Without wrap only the raw rows and columns of the grid are visited.
      S64 k0 = 0, k1 = m, l0 = 0, l1 = n;
      if (!layer.mWrapY)
      {
         k0 = std::max<S64>(k0, -startY.start);
         k1 = std::min<S64>(k1, S64(layer.mTileCountY) - startY.start);
      }
      if (!layer.mWrapX)
      {
         l0 = std::max<S64>(l0, -startX.start);
         l1 = std::min<S64>(l1, S64(layer.mTileCountX) - startX.start);
      }
      if (query)
      {
         if (layer.mWrapX)
            l1 = std::min<S64>(l1, l0 + S64(layer.mTileCountX));
         if (layer.mWrapY)
            k1 = std::min<S64>(k1, k0 + S64(layer.mTileCountY));
      }
      if (limit)
         limitSpan(*limit, k0, k1, l0, l1);
      k2dTileVisit v;
      v.d = Point2F(sx, 0.0f);
      v.g = Point2F(0.0f, sy);
      for (S64 k = k0; k < k1; k++)
      {
         v.r = startY.start + k;
         v.j = U32((U64(startY.index) + U64(k)) % layer.mTileCountY);
         const F32 ty = y0 + F32(k) * sy;
         v.i = U32((U64(startX.index) + U64(l0)) % layer.mTileCountX);
         for (S64 l = l0; l < l1; l++)
         {
            v.c = startX.start + l;
            const F32 tx = x0 + F32(l) * sx;
            v.q[0] = Point2F(tx, ty);
            v.q[1] = Point2F(tx + sx, ty);
            v.q[2] = Point2F(tx + sx, ty + sy);
            v.q[3] = Point2F(tx, ty + sy);
            fn(v);
            if (++v.i == layer.mTileCountX)
               v.i = 0;
         }
      }
   }

   // Rotated: the tiles of the whole area in the layer's orientation; fn
   // gets whether the tile is visible in rect. With a limit only the rows
   // and columns rect can reach are walked (the others cannot touch it).
   template <class Fn>
   static void visitRotated(const k2dTileLayer& layer, const RectF& rect, Fn&& fn, k2dTileVisitLimit* limit = nullptr)
   {
      const k2dVector* p = layer.getWorldCorners();
      const F32 sx = layer.mTileSizeX, sy = layer.mTileSizeY;
      const K2D::TileStart startX = K2D::tileStart(layer.mPanX / sx, sx, layer.mTileCountX);
      const K2D::TileStart startY = K2D::tileStart(layer.mPanY / sy, sy, layer.mTileCountY);
      k2dVector d = p[1] - p[0], g = p[3] - p[0];
      const F32 width = d.normalise();
      const F32 height = g.normalise();
      const k2dVector unitD = d, unitG = g;
      if (width > 0.0f)
         d = d * sx;
      if (height > 0.0f)
         g = g * sy;
      const bool query = limit && limit->query;
      const S64 cap = query ? kMaxQuerySpan : kMaxVisit;
      S64 n = visitCount(width + startX.offset + 0.5f, sx, cap);
      S64 m = visitCount(height + startY.offset + 0.5f, sy, cap);
      if (std::fabs(startX.offset) < K2D::Epsilon && n > 0)
         n--;
      if (std::fabs(startY.offset) < K2D::Epsilon && m > 0)
         m--;
      const k2dVector first = p[0] - (d * startX.fraction + g * startY.fraction);

      const k2dRotationMatrix& inverse = layer.mPhysics.getInverseRotationMatrix();
      const k2dVector viewMin(rect.point), viewMax(rect.point + rect.extent);
      k2dVector turnedView[4] = {k2dVector(rect.point.x, rect.point.y),
                                 k2dVector(rect.point.x + rect.extent.x, rect.point.y),
                                 k2dVector(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y),
                                 k2dVector(rect.point.x, rect.point.y + rect.extent.y)};
      for (k2dVector& corner : turnedView)
         corner = corner.transformedBy(inverse);

      S64 k0 = 0, k1 = m, l0 = 0, l1 = n;
      if (!layer.mWrapY)
      {
         k0 = std::max<S64>(k0, -startY.start);
         k1 = std::min<S64>(k1, S64(layer.mTileCountY) - startY.start);
      }
      if (!layer.mWrapX)
      {
         l0 = std::max<S64>(l0, -startX.start);
         l1 = std::min<S64>(l1, S64(layer.mTileCountX) - startX.start);
      }
      if (limit && width > 0.0f && height > 0.0f)
      {
         // rect's corners in tiles along the layer's edges from the first
         // tile's corner; a tile outside their range cannot touch rect.
         F64 uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
         for (U32 e = 0; e < 4; e++)
         {
            const k2dVector c = k2dVector(rectCorner(rect, e)) - first;
            const F64 u = F64(c.dot(unitD)) / F64(sx), w = F64(c.dot(unitG)) / F64(sy);
            uMin = e ? std::min(uMin, u) : u;
            uMax = e ? std::max(uMax, u) : u;
            vMin = e ? std::min(vMin, w) : w;
            vMax = e ? std::max(vMax, w) : w;
         }
         l0 = std::max(l0, tileIndex(uMin) - 1);
         l1 = std::min(l1, tileIndex(uMax) + 2);
         k0 = std::max(k0, tileIndex(vMin) - 1);
         k1 = std::min(k1, tileIndex(vMax) + 2);
      }
      if (limit)
         limitSpan(*limit, k0, k1, l0, l1);
      k2dTileVisit v;
      v.d = d;
      v.g = g;
      for (S64 k = k0; k < k1; k++)
      {
         v.r = startY.start + k;
         v.j = U32((U64(startY.index) + U64(k)) % layer.mTileCountY);
         v.i = U32((U64(startX.index) + U64(l0)) % layer.mTileCountX);
         for (S64 l = l0; l < l1; l++)
         {
            v.c = startX.start + l;
            const k2dVector q0 = first + d * F32(l) + g * F32(k);
            const k2dVector q[4] = {q0, q0 + d, q0 + d + g, q0 + g};
            for (U32 e = 0; e < 4; e++)
               v.q[e] = q[e];
            fn(v, isVisible(q, viewMin, viewMax, turnedView, inverse));
            if (++v.i == layer.mTileCountX)
               v.i = 0;
         }
      }
   }

   // Corner e of rect (upper left, upper right, lower right, lower left).
   static Point2F rectCorner(const RectF& rect, U32 e)
   {
      return Point2F(rect.point.x + (e == 1 || e == 2 ? rect.extent.x : 0.0f),
                     rect.point.y + (e >= 2 ? rect.extent.y : 0.0f));
   }

   // A position in tiles as a whole tile index, kept within the range tile
   // coordinates take (a position that is no number counts as 0).
   static S64 tileIndex(F64 tiles)
   {
      if (!(tiles == tiles))
         return 0;
      const F64 bound = K2D::MaxRawTile;
      return S64(std::floor(std::clamp(tiles, -bound, bound)));
   }

   static bool isVisible(const k2dVector* q, const k2dVector& viewMin, const k2dVector& viewMax,
                         const k2dVector* turnedView, const k2dRotationMatrix& inverse)
   {
      for (U32 e = 0; e < 4; e++)
         if (K2D::isPointInBox(q[e], viewMin, viewMax))
            return true;
      for (U32 e = 0; e < 4; e++)
         if (K2D::lineBoxIntersect(q[e], q[(e + 1) % 4], viewMin, viewMax, nullptr))
            return true;
      const k2dVector a = q[0].transformedBy(inverse), b = q[2].transformedBy(inverse);
      const k2dVector boxMin(std::min(a.x, b.x), std::min(a.y, b.y)), boxMax(std::max(a.x, b.x), std::max(a.y, b.y));
      for (U32 e = 0; e < 4; e++)
         if (K2D::isPointInBox(turnedView[e], boxMin, boxMax))
            return true;
      return false;
   }

   // ---- one cell

   static void addIcon(k2dTileLayer& layer, U32 frame, const Point2F* corners)
   {
      k2dImageMapDatablock* icons = layer.mTileIcons.get();
      k2dQuadBatch::addObjectQuad(layer, frameTexture(icons, frame), corners, icons->getClampedFrame(frame).textureArea);
   }

   static void drawImage(k2dTileLayer& layer, k2dTileLayer::k2dTileCell* cell, const Point2F* q, const RectF& viewPort,
                         const RectF& viewIntersection)
   {
      switch (cell->node->kind)
      {
      case k2dTileMap::NodeStatic:
      {
         k2dTileMap::cStaticTileNode* node = static_cast<k2dTileMap::cStaticTileNode*>(cell->node);
         k2dImageMapDatablock* imageMap = node->imageMap.get();
         if (!K2D::isValidDatablock(imageMap) || imageMap->getFrameCount() == 0)
            return;
         k2dQuadBatch::addObjectQuad(
            layer, frameTexture(imageMap, node->frame), q,
            flipped(imageMap->getClampedFrame(node->frame).textureArea, cell->flipX, cell->flipY));
         return;
      }
      case k2dTileMap::NodeAnimated:
      {
         k2dAnimationController* controller = static_cast<k2dTileMap::cAnimationTileNode*>(cell->node)->controller;
         if (!controller->hasAnimation())
            return;
         k2dQuadBatch::addObjectQuad(layer, controller->getFrameTexture().getGLName(), q,
                                     flipped(controller->getFrameTextureArea(), cell->flipX, cell->flipY));
         return;
      }
      case k2dTileMap::NodeActive:
      {
         k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile;
         if (!tile)
            return;
         // The tile draws GL of its own over the quads batched before it,
         // with texturing on, MODULATE and the layer's blending.
         layer.applyBlendState();
         glEnable(GL_TEXTURE_2D);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         tile->renderObject(viewPort, viewIntersection, q);
         return;
      }
      default:
         return;
      }
   }

   static void processCell(k2dTileLayer& layer, const k2dTileVisit& v, U32 debugMask, F32 rotation,
                           const RectF& viewPort, const RectF& viewIntersection)
   {
      k2dTileLayer::k2dTileCell* cell = layer.mGrid[v.i + v.j * layer.mTileCountX];
      const bool icons = K2D::isValidDatablock(layer.mTileIcons.get()) && layer.mTileIcons->getFrameCount() > 0;
      if (cell)
      {
         layer.mLastDrawnTiles++;
         drawImage(layer, cell, v.q, viewPort, viewIntersection);
         const Point2F halfD = v.d * 0.5f, halfG = v.g * 0.5f;
         if (cell->customData[0] && layer.mCustomIconActive && icons)
         {
            const Point2F mark[4] = {v.q[0] + halfD, v.q[1], v.q[1] + halfG, v.q[0] + halfD + halfG};
            addIcon(layer, 0, mark);
         }
         if (cell->script[0])
         {
            if (!cell->scriptActioned)
            {
               cell->scriptActioned = true;
               drawnTileScripts().push_back({SimObjectPtr<k2dTileLayer>(&layer), v.i, v.j, cell->script});
            }
            if (layer.mScriptIconActive && icons)
            {
               const Point2F mark[4] = {v.q[0], v.q[0] + halfD, v.q[0] + halfD + halfG, v.q[0] + halfG};
               addIcon(layer, 1, mark);
            }
         }
         if (cell->collisionActive && (debugMask & k2dSceneObject::DebugCollisionBounds))
         {
            cell->collision->setPosition(k2dVector(v.q[0] + halfD + halfG));
            cell->collision->setRotation(rotation);
            layer.mDebugCollisionList.push_back(cell->collision);
         }
      }
      drawCursor(layer, v, icons);
   }

   static void drawCursor(k2dTileLayer& layer, const k2dTileVisit& v, bool icons)
   {
      if (layer.mCursorIconActive && layer.mCursorShown && icons && v.c == layer.mCursorX && v.r == layer.mCursorY)
         addIcon(layer, 3, v.q);
   }

   // ---- after the cells

   static void drawGridLines(const k2dTileLayer& layer, const Point2F& first, const Point2F& d, const Point2F& g,
                             S64 n, S64 m)
   {
      if (!layer.mGridActive)
         return;
      k2dQuadBatch::flushAll(true);
      glDisable(GL_TEXTURE_2D);
      glColor4f(0.0f, 0.0f, 0.5f, 1.0f);
      glDisable(GL_BLEND);
      glBegin(GL_LINES);
      for (S64 l = 0; l < n; l++)
      {
         const Point2F a = first + d * F32(l);
         const Point2F b = a + g * F32(m);
         glVertex2f(a.x, a.y);
         glVertex2f(b.x, b.y);
      }
      for (S64 k = 0; k < m; k++)
      {
         const Point2F a = first + g * F32(k);
         const Point2F b = a + d * F32(n);
         glVertex2f(a.x, a.y);
         glVertex2f(b.x, b.y);
      }
      glEnd();
   }

   static void drawCollisionOutlines(k2dTileLayer& layer, U32 debugMask)
   {
      if (!(debugMask & k2dSceneObject::DebugCollisionBounds))
         return;
      k2dQuadBatch::flushAll(true);
      glDisable(GL_TEXTURE_2D);
      glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
      glDisable(GL_BLEND);
      for (k2dPhysics* record : layer.mDebugCollisionList)
         record->drawCollisionOutline();
      layer.mDebugCollisionList.clear();
   }

   static U32 debugMaskOf(const k2dTileLayer& layer)
   {
      k2dTileMap* map = layer.mTileMap;
      k2dSceneGraph* graph = map && map->getSceneGraph() ? map->getSceneGraph() : layer.getSceneGraph();
      return layer.mDebugMask | (graph ? graph->getDebugMask() : 0);
   }

   static void beginCells(k2dTileLayer& layer)
   {
      layer.applyBlendState();
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      layer.mDebugCollisionList.clear();
      layer.mLastDrawnTiles = 0;
   }

   // Drawing without a scene window: the whole grid over the area.
   static void drawWholeLayer(k2dTileLayer& layer, const RectF& viewPort, const RectF& viewIntersection)
   {
      beginCells(layer);
      const k2dVector* p = layer.getWorldCorners();
      const F32 w = (p[2].x - p[0].x) / F32(layer.mTileCountX);
      const F32 h = (p[2].y - p[0].y) / F32(layer.mTileCountY);
      for (U32 y = 0; y < layer.mTileCountY; y++)
         for (U32 x = 0; x < layer.mTileCountX; x++)
         {
            k2dTileLayer::k2dTileCell* cell = layer.mGrid[x + y * layer.mTileCountX];
            if (!cell)
               continue;
            const Point2F q[4] = {Point2F(p[0].x + F32(x) * w, p[0].y + F32(y) * h),
                                  Point2F(p[0].x + F32(x + 1) * w, p[0].y + F32(y) * h),
                                  Point2F(p[0].x + F32(x + 1) * w, p[0].y + F32(y + 1) * h),
                                  Point2F(p[0].x + F32(x) * w, p[0].y + F32(y + 1) * h)};
            layer.mLastDrawnTiles++;
            drawImage(layer, cell, q, viewPort, viewIntersection);
         }
      k2dQuadBatch::flushAll(true);
   }

   static void drawThroughCamera(k2dTileLayer& layer, k2dSceneWindow* window, const RectF& viewPort,
                                 const RectF& viewIntersection)
   {
      // The viewport shrinks to the layer's part of the view, so tiles
      // reaching past the layer's area are cut at its edges.
      const RectI savedViewport = qgl::getViewport();
      const Point2I offset = window->getLastRenderOffset();
      const RectF& box = layer.getWorldBoundingRect();
      const Point2F a0 = window->worldToWindowPoint(box.point);
      const Point2F a1 = window->worldToWindowPoint(box.point + box.extent);
      const Point2F b0 = window->worldToWindowPoint(viewIntersection.point);
      const Point2F b1 = window->worldToWindowPoint(viewIntersection.point + viewIntersection.extent);
      F32 left = std::max(std::min(a0.x, a1.x), std::min(b0.x, b1.x));
      F32 top = std::max(std::min(a0.y, a1.y), std::min(b0.y, b1.y));
      F32 right = std::min(std::max(a0.x, a1.x), std::max(b0.x, b1.x));
      F32 bottom = std::min(std::max(a0.y, a1.y), std::max(b0.y, b1.y));
      S32 x0 = S32(left), y0 = S32(top), x1 = S32(right), y1 = S32(bottom);
      const S32 vx0 = savedViewport.point.x - offset.x, vy0 = savedViewport.point.y - offset.y;
      x0 = std::max(x0, vx0);
      y0 = std::max(y0, vy0);
      x1 = std::min(x1, vx0 + savedViewport.extent.x);
      y1 = std::min(y1, vy0 + savedViewport.extent.y);
      if (x1 <= x0 || y1 <= y0)
         return;
      k2dQuadBatch::flushAll(true);
      qgl::setViewport(RectI(x0 + offset.x, y0 + offset.y, x1 - x0, y1 - y0));
      const Point2F w0 = window->windowToWorldPoint(Point2F(F32(x0), F32(y0)));
      const Point2F w1 = window->windowToWorldPoint(Point2F(F32(x1), F32(y1)));
      const Point2F shake = window->getIsCameraShaking() ? window->getShakeOffset() : Point2F(0.0f, 0.0f);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glOrtho(w0.x + shake.x, w1.x + shake.x, w1.y + shake.y, w0.y + shake.y, 0.0, 32.0);
      glMatrixMode(GL_MODELVIEW);

      const U32 debugMask = debugMaskOf(layer);
      beginCells(layer);
      const RectF& view = viewIntersection;
      k2dTileVisitLimit drawn{kMaxDrawVisit, false, false};
      visitAligned(
         layer, view, [&](const k2dTileVisit& v) { processCell(layer, v, debugMask, 0.0f, viewPort, viewIntersection); },
         &drawn);
      warnDrawCut(layer, drawn);
      if (layer.mGridActive)
      {
         const F32 sx = layer.mTileSizeX, sy = layer.mTileSizeY;
         const k2dVector* p = layer.getWorldCorners();
         const K2D::TileStart startX = K2D::tileStart((view.point.x - p[0].x + layer.mPanX) / sx, sx, layer.mTileCountX);
         const K2D::TileStart startY = K2D::tileStart((view.point.y - p[0].y + layer.mPanY) / sy, sy, layer.mTileCountY);
         drawGridLines(layer, Point2F(view.point.x - startX.offset, view.point.y - startY.offset), Point2F(sx, 0.0f),
                       Point2F(0.0f, sy), visitCount(startX.offset + view.extent.x, sx),
                       visitCount(startY.offset + view.extent.y, sy));
      }
      drawCollisionOutlines(layer, debugMask);
      k2dQuadBatch::flushAll(true);
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      glDisable(GL_TEXTURE_2D);
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      qgl::setViewport(savedViewport);
   }

   static void warnDrawCut(k2dTileLayer& layer, const k2dTileVisitLimit& drawn)
   {
      if (!drawn.cut || layer.mDrawCutWarned)
         return;
      layer.mDrawCutWarned = true;
      Con::warn("k2dTileLayer::renderObject() - More than %d tiles in view (tile size %f x %f)! Only the middle %d "
                "are drawn.",
                S32(kMaxDrawVisit), layer.mTileSizeX, layer.mTileSizeY, S32(kMaxDrawVisit));
   }

   static void drawRotated(k2dTileLayer& layer, const RectF& viewPort, const RectF& viewIntersection)
   {
      const U32 debugMask = debugMaskOf(layer);
      const F32 rotation = layer.getRotation();
      beginCells(layer);
      const bool icons = K2D::isValidDatablock(layer.mTileIcons.get()) && layer.mTileIcons->getFrameCount() > 0;
      k2dTileVisitLimit drawn{kMaxDrawVisit, false, false};
      visitRotated(
         layer, viewPort,
         [&](const k2dTileVisit& v, bool visible) {
            k2dTileLayer::k2dTileCell* cell = layer.mGrid[v.i + v.j * layer.mTileCountX];
            if (cell && visible)
               processCell(layer, v, debugMask, rotation, viewPort, viewIntersection);
            else
               drawCursor(layer, v, icons);
         },
         &drawn);
      warnDrawCut(layer, drawn);
      if (layer.mGridActive)
      {
         // The grid lines start at the first tile of the whole area.
         const k2dVector* p = layer.getWorldCorners();
         const F32 sx = layer.mTileSizeX, sy = layer.mTileSizeY;
         const K2D::TileStart startX = K2D::tileStart(layer.mPanX / sx, sx, layer.mTileCountX);
         const K2D::TileStart startY = K2D::tileStart(layer.mPanY / sy, sy, layer.mTileCountY);
         k2dVector dd = p[1] - p[0], gg = p[3] - p[0];
         const F32 width = dd.normalise(), height = gg.normalise();
         if (width > 0.0f)
            dd = dd * sx;
         if (height > 0.0f)
            gg = gg * sy;
         S64 cols = visitCount(width + startX.offset + 0.5f, sx), rows = visitCount(height + startY.offset + 0.5f, sy);
         if (std::fabs(startX.offset) < K2D::Epsilon && cols > 0)
            cols--;
         if (std::fabs(startY.offset) < K2D::Epsilon && rows > 0)
            rows--;
         drawGridLines(layer, p[0] - (dd * startX.fraction + gg * startY.fraction), dd, gg, cols, rows);
      }
      drawCollisionOutlines(layer, debugMask);
      k2dQuadBatch::flushAll(true);
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      glDisable(GL_TEXTURE_2D);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
   }
};

//-----------------------------------------------------------------------------
// Physics step.

void k2dTileLayer::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   freeRetiredCollisions(false);
   // The pan stays finite (a file never holds one it cannot read back).
   if (std::fabs(mAutoPanX) >= K2D::Epsilon && std::isfinite(mPanX + mAutoPanX * dt))
      mPanX += mAutoPanX * dt;
   if (std::fabs(mAutoPanY) >= K2D::Epsilon && std::isfinite(mPanY + mAutoPanY * dt))
      mPanY += mAutoPanY * dt;
   if (mCursorIconActive)
   {
      mCursorBlinkTimer -= dt;
      if (mCursorBlinkTimer <= 0.0f)
      {
         mCursorBlinkTimer = mCursorBlinkTime;
         mCursorShown = !mCursorShown;
      }
   }
   Parent::integrateObject(sceneTime, dt, stats);
}

bool k2dTileLayer::checkCollisionSend(F32, k2dCollisionStatus& status, k2dDebugStats*)
{
   status.collided = false;
   return false;
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dTileLayer::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   if (!mGrid || !mSceneGraph)
      return;
   PROFILE_SCOPE(K2D_k2dTileLayer_renderObject);
   const bool sized = mTileSizeX > 0.0f && mTileSizeY > 0.0f;
   if (std::fabs(getRotation()) < K2D::Epsilon)
   {
      k2dSceneWindow* window = mSceneGraph->getRenderWindow();
      if (!window)
      {
         k2dTileLayerDraw::drawWholeLayer(*this, viewPort, viewIntersection);
         return;
      }
      if (sized)
         k2dTileLayerDraw::drawThroughCamera(*this, window, viewPort, viewIntersection);
   }
   else if (sized)
      k2dTileLayerDraw::drawRotated(*this, viewPort, viewIntersection);
   Parent::renderObject(viewPort, viewIntersection);
}

void k2dTileLayer::raiseDrawnTileScripts()
{
   std::vector<DrawnTileScript>& queue = drawnTileScripts();
   if (queue.empty())
      return;
   // Taken whole first: a callback that draws a frame (a repaint) raises
   // the scripts met in it when that frame ends.
   std::vector<DrawnTileScript> pending;
   pending.swap(queue);
   for (const DrawnTileScript& item : pending)
   {
      k2dTileLayer* layer = item.layer;
      k2dTileMap* map = layer ? layer->mTileMap.get() : nullptr;
      if (!map)
         continue;
      char layerText[16];
      std::snprintf(layerText, sizeof(layerText), "%d", S32(layer->getId()));
      char tileText[32];
      std::snprintf(tileText, sizeof(tileText), "%d %d", S32(item.x), S32(item.y));
      Con::executeArgs(map, 4, "onTileScript", layerText, tileText, item.script);
   }
}

//-----------------------------------------------------------------------------
// Collision gathering.

Vector<k2dPhysics*>& k2dTileLayer::getCollisionPhysicsList(const RectF& area)
{
   mCollisionPhysicsList.clear();
   freeRetiredCollisions(false);
   if (!mGrid || !(mTileSizeX > 0.0f) || !(mTileSizeY > 0.0f))
      return mCollisionPhysicsList;
   RectF inside = area;
   if (!inside.intersect(getWorldBoundingRect()))
      return mCollisionPhysicsList;
   const U32 step = currentStep();
   const bool aligned = std::fabs(getRotation()) < K2D::Epsilon;
   const F32 rotation = aligned ? 0.0f : getRotation();
   // Each cell is listed once a query: a wrapping layer shows the same cell
   // at several places, and one record listed again would be met again as
   // a second, identical contact.
   if (++mCollisionQuery == 0)
   {
      for (U32 i = 0; i < mTileCountX * mTileCountY; i++)
         if (mGrid[i])
            mGrid[i]->listedInQuery = 0;
      mCollisionQuery = 1;
   }
   const U32 query = mCollisionQuery;
   auto take = [&](const k2dTileVisit& v) {
      k2dTileCell* cell = mGrid[v.i + v.j * mTileCountX];
      if (!cell || !cell->collisionActive || cell->listedInQuery == query)
         return;
      cell->listedInQuery = query;
      // A cell met twice in one step (wrap) is placed at its first place.
      if (cell->placedInStep != step)
      {
         cell->placedInStep = step;
         cell->collision->setPosition(k2dVector(v.q[0] + (v.d + v.g) * 0.5f));
         cell->collision->setRotation(rotation);
      }
      mCollisionPhysicsList.push_back(cell->collision);
   };
   k2dTileVisitLimit limit{kMaxCollisionVisit, false, true};
   if (aligned)
      k2dTileLayerDraw::visitAligned(*this, inside, take, &limit);
   else
      k2dTileLayerDraw::visitRotated(
         *this, inside,
         [&](const k2dTileVisit& v, bool visible) {
            if (visible)
               take(v);
         },
         &limit);
   if (limit.cut && !mCollisionCutWarned)
   {
      mCollisionCutWarned = true;
      Con::warn("k2dTileLayer::getCollisionPhysicsList() - More than %d tiles under one object (tile size %f x %f)! "
                "Only the first %d are tested.",
                S32(kMaxCollisionVisit), mTileSizeX, mTileSizeY, S32(kMaxCollisionVisit));
   }
   return mCollisionPhysicsList;
}
