// The immediate-mode 2D drawing calls over the GL entry table: bitmap blits,
// lines, rectangles, the clip rectangle, viewport and projection. Window pixel
// coordinates, y growing downward.
#pragma once

#include "core/color.h"
#include "core/frameAllocator.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

#include <vector>

class TextureRef;
class GFont;

// Scratch memory for one drawing call: from the frame allocator when it has
// room, else from the heap (a large mesh or text never overruns the block).
template <class T>
class DrawScratch
{
public:
   explicit DrawScratch(U32 count)
   {
      U64 bytes = U64(sizeof(T)) * count;
      if (FrameAllocator::isInitialized() && bytes <= FrameAllocator::remaining())
      {
         mMark = FrameAllocator::getWaterMark();
         mFromFrame = true;
         mMemory = static_cast<T*>(FrameAllocator::alloc(U32(bytes)));
      }
      else
      {
         mHeap.resize(count);
         mMemory = mHeap.data();
      }
   }
   ~DrawScratch()
   {
      if (mFromFrame)
         FrameAllocator::setWaterMark(mMark);
   }
   DrawScratch(const DrawScratch&) = delete;
   DrawScratch& operator=(const DrawScratch&) = delete;
   T* get() const { return mMemory; }
   bool fromFrame() const { return mFromFrame; }

private:
   T* mMemory = nullptr;
   std::vector<T> mHeap;
   U32 mMark = 0;
   bool mFromFrame = false;
};

namespace qgl
{
   enum FlipBits
   {
      FlipX = 1,
      FlipY = 2,
   };

   // Colour state.
   void setModulationColor(const ColorF& color);
   void setModulationColor(const ColorI& color);
   void setTextBaseColor(const ColorF& color);
   void resetModulationColor();
   ColorI getModulationColor();
   ColorF getModulationColorF();
   ColorI getTextBaseColor();

   // Bitmaps (flip bit 1 swaps left and right, 2 top and bottom).
   // Text from the upper-left point of its line; colour codes pick entries of
   // colorTable (up to maxColorIndex). Each returns the x advance drawn.
   S32 drawTextWide(GFont& font, const Point2I& point, const UTF16* text, U32 count, const ColorI* colorTable = nullptr,
                    U32 maxColorIndex = 9, F32 angle = 0.0f);
   S32 drawTextLimited(GFont& font, const Point2I& point, const UTF8* text, U32 n, const ColorI* colorTable = nullptr,
                       U32 maxColorIndex = 9, F32 angle = 0.0f);
   S32 drawText(GFont& font, const Point2I& point, const UTF8* text, const ColorI* colorTable = nullptr,
                U32 maxColorIndex = 9, F32 angle = 0.0f);

   void drawBitmapRegionStretched(const TextureRef& texture, const RectI& dest, const RectI& source, U32 flip = 0);
   void drawBitmap(const TextureRef& texture, const Point2I& where, U32 flip = 0);
   void drawBitmapStretched(const TextureRef& texture, const RectI& dest, U32 flip = 0);
   void drawBitmapRegion(const TextureRef& texture, const Point2I& where, const RectI& source, U32 flip = 0);
   // One textured quad turned by angle (radians) about its centre; sets no GL state.
   void drawRotatedQuad(const Point2F& centre, F32 size, F32 angle);

   // Lines and rectangles; each leaves blending enabled.
   void drawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color);
   void drawLine(const Point2I& start, const Point2I& end, const ColorI& color);
   void strokeRect(const RectI& rect, const ColorI& color);
   void fillRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
   void fillRect(const RectI& rect, const ColorI& color);

   // Clip rectangle, viewport and projection.
   void setClipRect(const RectI& rect);
   const RectI& getClipRect();
   void setViewport(const RectI& rect);
   const RectI& getViewport();
   F32 getViewportScale();
   void setProjection(F64 left, F64 right, F64 bottom, F64 top, F64 nearDist, F64 farDist, bool ortho);
   F32 projectedRadius(F32 distance, F32 radius);
   void loadMatrix(const MatrixF& matrix);
   void multiplyMatrix(const MatrixF& matrix);
   MatrixF getModelview();
   MatrixF getProjection();
   bool pointToScreen(const Point3F& world, Point3F& out);
}
