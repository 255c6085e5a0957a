// The scroller: its image map, repeats, speed and position, the per-step
// pan, drawing through the quad batch with per-axis wrap, the "2DSC" stream
// part and the script methods.
#include "K2D/k2dScroller.h"

#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Draws frame 0 of an image map repeated across the object's area and slides it as time passes.
// Fields, script calls and the stream reader all go through the same setters, so the checks on
// finite values and repeats sit in one place. integrateObject() moves the scroll position, which
// is held as a fraction of one repeat. renderObject() turns position and repeats into texture
// coordinates, one axis at a time, either leaving the repeating to GL or cutting the object into
// one quad per visible repeat. Positions given in world units are converted with the repeat and
// size of that moment, so set those first.
IMPLEMENT_CONOBJECT(k2dScroller);

namespace
{
   const U32 kScrollerTag = K2D::streamTag("2DSC");
   const U32 kScrollerVersion = 4;

   // The reader and writer of a version must agree on field order and widths. A change to the body
   // needs both functions of a new entry, so that streams already saved as version 4 can still be
   // read.
   const K2D::StreamVersion<k2dScroller> kScrollerVersions[] = {
      {4, 0, &k2dScroller::readBody4, &k2dScroller::writeBody4},
   };

   k2dScroller* self(ConsoleObject* object)
   {
      return static_cast<k2dScroller*>(object);
   }
   F32 number(const char* text)
   {
      return strToFloat(text ? text : "");
   }

   // The protected field setters hand the text to the public setters, so assigning a field gets
   // the same checks and warnings as a script call.
   bool setImageMapField(ConsoleObject* object, const char* text)
   {
      self(object)->setImageMap(text ? text : "");
      return false;
   }
   // setRepeat() takes both axes together, so the axis that is not being assigned is read back and
   // passed in again.
   bool setRepeatXField(ConsoleObject* object, const char* text)
   {
      self(object)->setRepeat(number(text), self(object)->getRepeatY());
      return false;
   }
   bool setRepeatYField(ConsoleObject* object, const char* text)
   {
      self(object)->setRepeat(self(object)->getRepeatX(), number(text));
      return false;
   }
   bool setScrollXField(ConsoleObject* object, const char* text)
   {
      self(object)->setScroll(number(text), self(object)->getScrollY());
      return false;
   }
   bool setScrollYField(ConsoleObject* object, const char* text)
   {
      self(object)->setScroll(self(object)->getScrollX(), number(text));
      return false;
   }

   // The text is a distance in world units while the member holds a fraction of a repeat, so the
   // number has to pass through the conversion in setScrollPositionX().
   bool setScrollPositionXField(ConsoleObject* object, const char* text)
   {
      self(object)->setScrollPositionX(number(text));
      return false;
   }
   bool setScrollPositionYField(ConsoleObject* object, const char* text)
   {
      self(object)->setScrollPositionY(number(text));
      return false;
   }

   void writeDefault(k2dSceneObjectDatablock* defaults, const char* name, const char* value)
   {
      defaults->setFieldText(gStringTable->intern(name), nullptr, value);
   }

   // One axis of a scroller's picture: the pieces its edge is cut into (as
   // fractions of the edge, 0 to 1) and the texture coordinates at either
   // end of each piece.
   struct ScrollAxis
   {
      std::vector<F32> edge;   // one more than the pieces
      std::vector<F32> from, to;

      U32 pieces() const { return U32(from.size()); }
   };

   // How many pieces an axis showing repeats (frame units) from `start`
   // to `end` needs when each must lie inside one repeat of the frame.
   F64 pieceCount(F64 start, F64 end)
   {
      // A range from 0.25 to 2.5 gives 3 - 0 = 3 pieces. An empty range on a whole number, such as
      // 2 to 2, would give 0 and is raised to 1. The count stays in F64 because a tiny object with
      // many repeats could exceed an integer.
      return std::max(1.0, std::ceil(end) - std::floor(start));
   }

   // Cuts the part [lo, hi] of an axis (fractions of its edge) showing
   // repeats (frame units) from `position` on into one piece for every
   // repeat it meets, each sampling the frame's area [a0, a1] alone.
   void cutAxis(F32 position, F32 repeats, F32 a0, F32 a1, F64 lo, F64 hi, ScrollAxis& axis)
   {
      // With position 0.25, repeats 2, the whole edge and the area 0 to 1, the range is 0.25 to
      // 2.25. The edges become 0, 0.375, 0.875 and 1, and the pieces sample 0.25 to 1, 0 to 1 and
      // 0 to 0.25.
      axis.edge.assign(1, F32(lo));
      axis.from.clear();
      axis.to.clear();
      const F64 start = position + lo * repeats, end = position + hi * repeats;
      const F64 span = F64(a1) - F64(a0);
      // floor() keeps u - k between 0 and 1 for negative positions too: at -0.25, k is -1 and the
      // first piece starts three quarters into the frame.
      F64 k = std::floor(start);
      for (F64 u = start; u < end; k += 1.0)
      {
         const F64 next = std::min(k + 1.0, end);
         if (next > u)
         {
            axis.from.push_back(F32(a0 + (u - k) * span));
            axis.to.push_back(F32(a0 + (next - k) * span));
            // Neighbouring pieces share this one edge value, so no gap opens between them. The
            // last edge is hi itself and not a recomputed value, so that along() meets exactly 1
            // and returns the object's own corner.
            axis.edge.push_back(next >= end ? F32(hi) : F32((next - position) / F64(repeats)));
         }
         u = next;
      }
      // A range too short to hold a piece still yields one, showing the whole area, so the rule of
      // one more edge than pieces holds for the draw loop.
      if (axis.from.empty())
      {
         axis.edge.push_back(F32(hi));
         axis.from.push_back(a0);
         axis.to.push_back(a1);
      }
   }

   // The whole of an axis as one piece from position to position + repeats
   // (frame units) over a texture that repeats the frame `copies` times.
   void wholeAxis(F32 position, F32 repeats, F32 a0, F32 a1, F32 copies, ScrollAxis& axis)
   {
      // Over a full area of 0 to 1 with position 0.25 and 3 repeats, one copy gives 0.25 to 3.25
      // and two copies give 0.125 to 1.625. Coordinates past 1 rely on the texture's wrap mode
      // being GL_REPEAT.
      axis.edge.assign({0.0f, 1.0f});
      axis.from.assign(1, a0 + position / copies);
      axis.to.assign(1, a1 * repeats / copies + position / copies);
   }

   // Narrows [lo, hi] about its middle by keep (0 to 1).
   void keepMiddle(F64& lo, F64& hi, F64 keep)
   {
      // For example, 0 to 1 with keep 0.5 becomes 0.25 to 0.75.
      const F64 middle = (lo + hi) / 2, half = (hi - lo) / 2 * keep;
      lo = middle - half;
      hi = middle + half;
   }

   // The frame's area [a0, a1] of `texels` texels, shown `repeats` times
   // over `pixels` pixels, narrowed where a repeat is so small on screen
   // that each pixel spans many texels: the rasteriser places a corner to a
   // fraction of a pixel, which there is several texels, and a pixel at the
   // end of a piece must not sample past the frame (the page around it).
   // At a few texels a pixel or fewer the area is kept as it is.
   void minifiedArea(F32& a0, F32& a1, F64 texels, F64 repeats, F64 pixels)
   {
      // The comparisons are written as negations so that a NaN also leaves the area unchanged.
      if (!(texels > 0.0) || !(repeats > 0.0) || !(pixels > 0.0))
         return;
      const F64 perPixel = texels * repeats / pixels;
      if (!(perPixel > 2.0))
         return;
      // 256 texels shown 10 times over 320 pixels are 8 texels a pixel, giving a margin of 1 + 8 /
      // 16 = 1.5 texels at each end. The cap of a quarter of the texels leaves at least half the
      // area, so a0 and a1 cannot cross however small the repeats get.
      const F64 margin = std::min(texels / 4.0, 1.0 + perPixel / 16.0) * (F64(a1) - F64(a0)) / texels;
      a0 = F32(a0 + margin);
      a1 = F32(a1 - margin);
   }

   // a + (b - a) f, exact at both ends.
   Point2F along(const Point2F& a, const Point2F& b, F32 f)
   {
      // In floating point a + (b - a) can differ slightly from b, which would move the outer quads
      // off the object's corners.
      if (f == 0.0f)
         return a;
      if (f == 1.0f)
         return b;
      return a + (b - a) * f;
   }

   // Two numbers of a script method: one argument of exactly two units, or
   // two arguments of exactly one unit each.
   bool pairArgument(S32 argc, const char** argv, F32& x, F32& y)
   {
      // The method's own arguments start at argv[2], so an argc of 3 is one text such as "2 3" and
      // an argc of 4 is two separate numbers. Mixed forms such as "2 3" followed by 4 are refused,
      // and x and y are then left unset.
      if (argc == 3 && K2D::countStringUnits(argv[2]) == 2)
      {
         x = strToFloat(K2D::getStringUnit(argv[2], 0));
         y = strToFloat(K2D::getStringUnit(argv[2], 1));
         return true;
      }
      if (argc == 4 && K2D::countStringUnits(argv[2]) == 1 && K2D::countStringUnits(argv[3]) == 1)
      {
         x = strToFloat(argv[2]);
         y = strToFloat(argv[3]);
         return true;
      }
      return false;
   }
}

k2dScroller::k2dScroller()
   : mRepeatX(1.0f), mRepeatY(1.0f), mScrollX(0.0f), mScrollY(0.0f), mImageMapName(gStringTable->intern("")),
     mScrollPositionX(0.0f), mScrollPositionY(0.0f), mScrollerSerialiseId(1), mScrollerStreamTag(kScrollerTag),
     mRepeatCutWarned(false)
{
   // The picture pans in integrateObject() whether or not the object itself moves.
   mStepsWhenStill = true;
   // Fields equal to these defaults are left out of level scripts.
   if (k2dSceneObjectDatablock* defaults = k2dSceneObjectDatablock::getDefault())
   {
      // These texts must match the initial values in the constructor. If they differed, a field
      // left out of a level script would come back with another value than it was saved with.
      writeDefault(defaults, "repeatX", "1");
      writeDefault(defaults, "repeatY", "1");
      writeDefault(defaults, "scrollX", "0");
      writeDefault(defaults, "scrollY", "0");
      writeDefault(defaults, "scrollPositionY", "0");
      writeDefault(defaults, "scrollPositionX", "0");
   }
}

k2dScroller::~k2dScroller()
{
   mImageMap.reset();
}

void k2dScroller::registerFields()
{
   // The fields are bound to the members by offset, but assignments go through the setters above,
   // which can reject or adjust the value.
   declareProtectedField("imageMap", TypeString, Offset(mImageMapName, k2dScroller), setImageMapField,
                         &defaultProtectedGetFn);
   declareProtectedField("repeatX", TypeF32, Offset(mRepeatX, k2dScroller), setRepeatXField, &defaultProtectedGetFn);
   declareProtectedField("repeatY", TypeF32, Offset(mRepeatY, k2dScroller), setRepeatYField, &defaultProtectedGetFn);
   declareProtectedField("scrollX", TypeF32, Offset(mScrollX, k2dScroller), setScrollXField, &defaultProtectedGetFn);
   declareProtectedField("scrollY", TypeF32, Offset(mScrollY, k2dScroller), setScrollYField, &defaultProtectedGetFn);
   declareProtectedField("scrollPositionX", TypeF32, Offset(mScrollPositionX, k2dScroller), setScrollPositionXField,
                         &defaultProtectedGetFn);
   declareProtectedField("scrollPositionY", TypeF32, Offset(mScrollPositionY, k2dScroller), setScrollPositionYField,
                         &defaultProtectedGetFn);
   Parent::registerFields();
}

bool k2dScroller::onAdd()
{
   return Parent::onAdd();
}

//-----------------------------------------------------------------------------
// Settings.

bool k2dScroller::setImageMap(const char* name)
{
   // The cast gives null both for an unknown name and for an object of another type, so one check
   // covers the two.
   k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name ? name : ""));
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dScroller::setImageMap() - Invalid k2dImageMapDatablock datablock (%s)", name ? name : "");
      return false;
   }
   // renderObject() draws frame 0 alone and takes it to be the whole picture, which holds in FULL
   // mode.
   if (imageMap->getImageMode() != k2dImageMapDatablock::ModeFull)
   {
      Con::warn("k2dScroller::setImageMap() - k2dImageMapDatablock datablock *must* be in FULL mode! (%s)", name);
      return false;
   }
   // The reference and the name change together, after both checks have passed. A refused name
   // leaves the previous image map in use.
   mImageMap.set(imageMap);
   mImageMapName = gStringTable->intern(name);
   return true;
}

void k2dScroller::setRepeat(F32 x, F32 y)
{
   // One value that is not finite rejects the pair, so neither axis changes.
   if (!K2D::finiteValues("k2dScroller::setRepeat()", {x, y}))
      return;
   if (x < 0.0f || K2D::nearZero(x) || y < 0.0f || K2D::nearZero(y))
      Con::warn("k2dScroller::setRepeat() - Repeats must be greater than zero!");
   // A repeat that is too small is warned about but still applied, raised to Epsilon: (-3, 2)
   // stores Epsilon and 2. Keeping repeats above zero matters because cutAxis() divides by them.
   mRepeatX = x > K2D::Epsilon ? x : K2D::Epsilon;
   mRepeatY = y > K2D::Epsilon ? y : K2D::Epsilon;
}

void k2dScroller::setScroll(F32 x, F32 y)
{
   if (!K2D::finiteValues("k2dScroller::setScroll()", {x, y}))
      return;
   // Speeds are in world units per unit of step time. Negative values are valid and pan the other
   // way.
   mScrollX = x;
   mScrollY = y;
}

void k2dScroller::setScrollPosition(F32 x, F32 y)
{
   // Each axis is checked on its own, so a value that is not finite on one axis does not stop the
   // other from being set.
   setScrollPositionX(x);
   setScrollPositionY(y);
}

void k2dScroller::setScrollPositionX(F32 x)
{
   if (!K2D::finiteValues("k2dScroller::setScrollPosition()", {x}))
      return;
   // Repeats per world unit times the distance gives repeats, and whole repeats are dropped
   // because they look the same. With width 100 and repeat 4, x = 30 gives 1.2 and stores 0.2.
   // fmod() keeps the sign, so -30 stores -0.2 and the member lies between -1 and 1. Changing the
   // repeat or size later does not rescale the stored value.
   mScrollPositionX = std::fmod((mRepeatX / getSize().x) * x, 1.0f);
}

void k2dScroller::setScrollPositionY(F32 y)
{
   if (!K2D::finiteValues("k2dScroller::setScrollPosition()", {y}))
      return;
   mScrollPositionY = std::fmod((mRepeatY / getSize().y) * y, 1.0f);
}

void k2dScroller::setScrollPolar(F32 angle, F32 speed)
{
   if (!K2D::finiteValues("k2dScroller::setScrollPolar()", {angle, speed}))
      return;
   // The angle is in degrees and is reduced to one turn before conversion, which keeps precision
   // for large angles. Angle 0 gives (0, -speed) and 90 gives about (speed, 0), as does 450.
   const F32 radians = std::fmod(angle, 360.0f) * (F32(M_PI) / 180.0f);
   mScrollX = std::sin(radians) * speed;
   mScrollY = -std::cos(radians) * speed;
}

const char* k2dScroller::getImageMapName() const
{
   // The name comes from the image map object itself, not from the stored field text, and an empty
   // string stands in for a missing map or name.
   if (!hasValidImageMap())
      return "";
   const char* name = mImageMap->getName();
   return name ? name : "";
}

bool k2dScroller::getClampX() const
{
   // One unmoving repeat at position zero never samples past the frame, so it can be clamped.
   // Wrapping it would let linear filtering blend the opposite edge into the border. With more
   // repeats, a speed or an offset, the coordinates leave the frame and clamping would smear its
   // edge texels.
   return K2D::nearEqual(mRepeatX, 1.0f) && K2D::nearZero(mScrollX) && K2D::nearZero(mScrollPositionX);
}

bool k2dScroller::getClampY() const
{
   return K2D::nearEqual(mRepeatY, 1.0f) && K2D::nearZero(mScrollY) && K2D::nearZero(mScrollPositionY);
}

//-----------------------------------------------------------------------------
// Update and drawing.

void k2dScroller::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   // Without an image map the scroller stands still altogether.
   if (!hasValidImageMap())
      return;
   const Point2F size = getSize();
   // Speed in world units becomes repeats: width 50, repeat 2, speed 10 and dt 0.1 advance the
   // position by 0.04. Dropping whole repeats on each step keeps the number small, so precision
   // does not fade over a long run.
   mScrollPositionX = std::fmod(mScrollPositionX + (mRepeatX / size.x) * mScrollX * dt, 1.0f);
   mScrollPositionY = std::fmod(mScrollPositionY + (mRepeatY / size.y) * mScrollY * dt, 1.0f);
   Parent::integrateObject(sceneTime, dt, stats);
}

void k2dScroller::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   if (!hasValidImageMap() || mImageMap->getFrameCount() == 0)
      return;
   k2dImageMapDatablock* imageMap = mImageMap.get();
   const k2dImageMapFrame& frame = imageMap->getImageMapFrame(0);
   const k2dTextureArea& source = frame.textureArea;
   // Without a valid page both axes count as filled below and the quads are drawn with texture
   // name 0.
   const bool hasPage = frame.texturePage < imageMap->getPageCount();
   const k2dTexturePage* page = hasPage ? &imageMap->getPage(frame.texturePage) : nullptr;
   const TextureRef* texture = page ? page->texture : nullptr;
   static_assert(sizeof(k2dVector) == sizeof(Point2F), "render corners are read as points");
   // As used below, corners 0 to 1 run along the top edge and 3 to 2 along the bottom, both in the
   // direction of increasing x coordinates in the picture.
   const Point2F* corners = reinterpret_cast<const Point2F*>(getWorldCorners());

   // Each repeat shows frame 0 alone. Where the frame fills its page the
   // page repeats it; otherwise a texture of the picture alone does, where
   // the driver allows one; otherwise the repeats in view are cut into
   // pieces that sample the frame alone.
   const bool fillsX = !page || (frame.pageX == 0 && U32(frame.pageWidth) == page->width);
   const bool fillsY = !page || (frame.pageY == 0 && U32(frame.pageHeight) == page->height);
   const TextureRef* drawn = texture;
   ScrollAxis xs, ys;
   if (fillsX && fillsY)
   {
      wholeAxis(mScrollPositionX, mRepeatX, source.x0, source.x1, 1.0f, xs);
      wholeAxis(mScrollPositionY, mRepeatY, source.y0, source.y1, 1.0f, ys);
   }
   else
   {
      // A FULL image map's frame 0 is its whole picture.
      const InternedString image = imageMap->getImageName();
      // The name is remembered even if the load gives nothing, so a picture that cannot repeat is
      // not tried again on each draw.
      if (mPatternImage != image)
      {
         mPattern = TextureManager::findOrLoadRepeat(image, U32(frame.width), U32(frame.height));
         mPatternImage = image;
      }
      // The texture must hold exactly the frame's pixels. If the driver or the loader gave another
      // size, the repeats are cut instead.
      if (mPattern && TextureManager::repeatsExactly(mPattern.getEntry()) &&
          mPattern.getBitmapWidth() == U32(frame.width) && mPattern.getBitmapHeight() == U32(frame.height))
      {
         drawn = &mPattern;
         // The texture may hold several copies of the picture side by side. A 256 wide texture of
         // a 64 wide bitmap has 4 copies, so one repeat spans a quarter of the coordinate range.
         wholeAxis(mScrollPositionX, mRepeatX, 0.0f, 1.0f, F32(mPattern.getWidth() / mPattern.getBitmapWidth()), xs);
         wholeAxis(mScrollPositionY, mRepeatY, 0.0f, 1.0f, F32(mPattern.getHeight() / mPattern.getBitmapHeight()),
                   ys);
      }
      else
      {
         // Holds the visible range as fractions of the object's edges: low and high for x, then
         // low and high for y. When nothing is in view no quads are made, but the parent still
         // draws.
         F64 part[4];
         if (!k2dQuadBatch::viewedPart(corners, viewPort, part))
         {
            Parent::renderObject(viewPort, viewIntersection);
            return;
         }
         // An axis that fills its page is repeated by GL in a single piece, so it is drawn whole
         // and never cut to the view.
         if (fillsX)
            part[0] = 0.0, part[1] = 1.0;
         if (fillsY)
            part[2] = 0.0, part[3] = 1.0;
         // Counting comes before cutting, so the limit bounds both the vectors and the number of
         // quads.
         const F64 countX =
            fillsX ? 1.0 : pieceCount(mScrollPositionX + part[0] * mRepeatX, mScrollPositionX + part[1] * mRepeatX);
         const F64 countY =
            fillsY ? 1.0 : pieceCount(mScrollPositionY + part[2] * mRepeatY, mScrollPositionY + part[3] * mRepeatY);
         if (countX * countY > F64(MaxRepeatQuads))
         {
            // The flag keeps the warning from being printed on every draw.
            if (!mRepeatCutWarned)
               Con::warn("k2dScroller::renderObject() - More than %u repeats in view (repeat %g x %g); the middle "
                         "ones are drawn.",
                         MaxRepeatQuads, mRepeatX, mRepeatY);
            mRepeatCutWarned = true;
            // Scaling both axes by keep scales the quad count by its square. At four times the
            // limit keep is 0.495, leaving about 0.245 of the quads. When a single axis is cut it
            // has to carry the whole reduction, hence keep * keep.
            const F64 keep = std::sqrt(F64(MaxRepeatQuads) / (countX * countY)) * 0.99;
            if (!fillsX)
               keepMiddle(part[0], part[1], fillsY ? keep * keep : keep);
            if (!fillsY)
               keepMiddle(part[2], part[3], fillsX ? keep * keep : keep);
         }
         // The object's edges in pixels, from the GL viewport the view is
         // drawn into.
         GLint viewport[4] = {0, 0, 0, 0};
         glGetIntegerv(GL_VIEWPORT, viewport);
         // Pixels per world unit: an 800 pixel viewport showing 100 units gives 8. An empty view
         // gives 0, which makes minifiedArea() leave the area alone.
         const F64 scaleX = viewPort.extent.x > 0.0f ? viewport[2] / F64(viewPort.extent.x) : 0.0;
         const F64 scaleY = viewPort.extent.y > 0.0f ? viewport[3] / F64(viewPort.extent.y) : 0.0;
         // Each component is scaled before the length is taken, so rotated edges and unequal x and
         // y scales are measured correctly.
         const auto pixels = [&](const Point2F& v) { return std::hypot(v.x * scaleX, v.y * scaleY); };
         F32 x0 = source.x0, x1 = source.x1, y0 = source.y0, y1 = source.y1;
         minifiedArea(x0, x1, frame.width, mRepeatX, pixels(corners[1] - corners[0]));
         minifiedArea(y0, y1, frame.height, mRepeatY, pixels(corners[3] - corners[0]));
         // A wrapped axis takes the frame's full area and not the narrowed one, because its
         // repeats join only over the full span.
         if (fillsX)
            wholeAxis(mScrollPositionX, mRepeatX, source.x0, source.x1, 1.0f, xs);
         else
            cutAxis(mScrollPositionX, mRepeatX, x0, x1, part[0], part[1], xs);
         if (fillsY)
            wholeAxis(mScrollPositionY, mRepeatY, source.y0, source.y1, 1.0f, ys);
         else
            cutAxis(mScrollPositionY, mRepeatY, y0, y1, part[2], part[3], ys);
      }
   }

   // The wrap mode (and for the picture's own texture the filter) is the
   // texture's state: the quads queued before are drawn with the old one,
   // these quads with their own, and the textures are left as they were
   // made again. A cut axis never samples past its frame.
   k2dQuadBatch::flushAll(true);
   // Plain GL_CLAMP with linear filtering blends in the border colour at the edge, so edge
   // clamping is used where the driver has it.
   const GLint clamp = gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
   if (drawn == &mPattern)
   {
      // The picture's own texture is separate from the image map's pages, so the map's filter mode
      // is applied to it here.
      const GLint filter = imageMap->getFilterModeField() == k2dImageMapDatablock::FilterNone ? GL_NEAREST : GL_LINEAR;
      glBindTexture(GL_TEXTURE_2D, mPattern.getGLName());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, getClampX() ? clamp : GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, getClampY() ? clamp : GL_REPEAT);
   }
   else
      imageMap->setTextureClamp(fillsX ? getClampX() : true, fillsY ? getClampY() : true);
   const U32 glName = drawn ? drawn->getGLName() : 0;
   // The pieces of the two axes form a grid: 3 across and 2 down give 6 quads.
   for (U32 j = 0; j < ys.pieces(); j++)
      for (U32 i = 0; i < xs.pieces(); i++)
      {
         const F32 s0 = xs.edge[i], s1 = xs.edge[i + 1];
         const F32 t0 = ys.edge[j], t1 = ys.edge[j + 1];
         // Points are first placed along the top and bottom edges, then between those two, so the
         // pieces follow a rotated object. The quad keeps the corner order of the object.
         const Point2F top0 = along(corners[0], corners[1], s0), top1 = along(corners[0], corners[1], s1);
         const Point2F bottom0 = along(corners[3], corners[2], s0), bottom1 = along(corners[3], corners[2], s1);
         const Point2F quad[4] = {along(top0, bottom0, t0), along(top1, bottom1, t0), along(top1, bottom1, t1),
                                  along(top0, bottom0, t1)};
         // Copying the source area keeps its other members. Width and height are worked out again
         // so that they agree with the new coordinates.
         k2dTextureArea area = source;
         area.x0 = xs.from[i];
         area.x1 = xs.to[i];
         area.y0 = ys.from[j];
         area.y1 = ys.to[j];
         area.width = area.x1 - area.x0;
         area.height = area.y1 - area.y0;
         k2dQuadBatch::addObjectQuad(*this, glName, quad, area);
      }
   // Queued quads are drawn with the texture state at flush time, so this must come before the
   // wrap and filter are put back.
   k2dQuadBatch::flushAll(true);
   glMatrixMode(GL_MODELVIEW);
   if (drawn == &mPattern)
   {
      // The filter returns to the one recorded in the texture's entry, so other users of the same
      // texture are not left with this image map's choice.
      const TextureEntry* entry = mPattern.getEntry();
      const GLint filter = entry && entry->filterNearest ? GL_NEAREST : GL_LINEAR;
      glBindTexture(GL_TEXTURE_2D, mPattern.getGLName());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
   }
   else
      imageMap->setTextureClamp(true, true);
   Parent::renderObject(viewPort, viewIntersection);
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dScroller::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // An object reached twice within one save is written once; the second call reports success
   // without writing.
   if (serialiseId == mScrollerSerialiseId)
      return true;
   // The id is stored before the parent saves, so a call that comes back to this object during the
   // same save stops at the check above.
   mScrollerSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   // The parent's part goes first, and loadStream() reads in the same order.
   return K2D::writeStreamPart("k2dScroller", this, stream, mScrollerStreamTag, kScrollerVersion, kScrollerVersions,
                               serialiseId, referenceNumber);
}

bool k2dScroller::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dScroller", this, stream, mScrollerStreamTag, kScrollerVersions, graph, references,
                              copy);
}

bool k2dScroller::writeBody4(k2dScroller* scroller, Stream& stream, U32, U32)
{
   // The body is four floats, then a byte of 0 or 1, then the image map's name if the byte is 1.
   // The scroll position is not written.
   const bool has = scroller->hasValidImageMap();
   if (!stream.write(scroller->mRepeatX) || !stream.write(scroller->mRepeatY) || !stream.write(scroller->mScrollX) ||
       !stream.write(scroller->mScrollY) || !stream.write(U8(has ? 1 : 0)))
      return false;
   return !has || K2D::writeText(stream, scroller->getImageMapName());
}

bool k2dScroller::readBody4(k2dScroller* scroller, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   // All values are read and checked once before the scroller is touched, so a truncated body
   // leaves its settings as they were.
   K2D::StreamReader in(stream);
   const F32 repeatX = in.f32();
   const F32 repeatY = in.f32();
   const F32 scrollX = in.f32();
   const F32 scrollY = in.f32();
   const U8 has = in.u8();
   char name[256] = "";
   if (has)
      in.text(name);
   if (!in.ok())
      return false;
   // An image map that cannot be found gives a warning but does not fail the load. With no name in
   // the stream, the current image map stays.
   if (has)
      scroller->setImageMap(name);
   // Going through the setters applies the same limits to streamed values as to script values.
   scroller->setRepeat(repeatX, repeatY);
   scroller->setScroll(scrollX, scrollY);
   // The body carries no position, so a loaded scroller starts from zero even if the object was
   // panning before.
   scroller->mScrollPositionX = 0.0f;
   scroller->mScrollPositionY = 0.0f;
   return true;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleMethod(k2dScroller, setImageMap, void, 3, 3, "(imageMapName$) - Sets the imageMap Name.")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The result is dropped, so a script learns of a refused name from the console warning or by
   // calling getImageMap().
   object->setImageMap(argv[2]);
}

ConsoleMethod(k2dScroller, getImageMap, const char*, 2, 2, "() - Returns the image map.")
{
   return object->getImageMapName();
}

ConsoleMethod(k2dScroller, setRepeatX, void, 3, 3, "(repeatX)")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The other axis keeps its current value, as in the repeatX field setter.
   object->setRepeat(strToFloat(argv[2]), object->getRepeatY());
}

ConsoleMethod(k2dScroller, setRepeatY, void, 3, 3, "(repeatY)")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRepeat(object->getRepeatX(), strToFloat(argv[2]));
}

ConsoleMethod(k2dScroller, getRepeatX, F32, 2, 2, "Returns repeat X")
{
   return object->getRepeatX();
}

ConsoleMethod(k2dScroller, getRepeatY, F32, 2, 2, "Returns repeat Y")
{
   return object->getRepeatY();
}

ConsoleMethod(k2dScroller, setScrollX, void, 3, 3, "(ScrollX)")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setScroll(strToFloat(argv[2]), object->getScrollY());
}

ConsoleMethod(k2dScroller, setScrollY, void, 3, 3, "(ScrollY)")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setScroll(object->getScrollX(), strToFloat(argv[2]));
}

ConsoleMethod(k2dScroller, getScrollX, F32, 2, 2, "Returns Scroll X")
{
   return object->getScrollX();
}

ConsoleMethod(k2dScroller, getScrollY, F32, 2, 2, "Returns Scroll Y")
{
   return object->getScrollY();
}

ConsoleMethod(k2dScroller, setScrollPositionX, void, 3, 3, "(ScrollPositionX)")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The argument is in world units and is converted with the current repeat and size.
   object->setScrollPositionX(strToFloat(argv[2]));
}

ConsoleMethod(k2dScroller, setScrollPositionY, void, 3, 3, "(ScrollPositionY)")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setScrollPositionY(strToFloat(argv[2]));
}

ConsoleMethod(k2dScroller, getScrollPositionX, F32, 2, 2, "Returns ScrollPosition X")
{
   return object->getScrollPositionX();
}

ConsoleMethod(k2dScroller, getScrollPositionY, F32, 2, 2, "Returns ScrollPosition Y")
{
   return object->getScrollPositionY();
}

ConsoleMethod(k2dScroller, setRepeat, void, 3, 4, "(repeatX / repeatY) - Sets the Repeat X/Y repetition.")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   F32 x, y;
   // x and y hold nothing until pairArgument() succeeds, so the return on failure must stay ahead
   // of their use. Both setRepeat("2 3") and setRepeat(2, 3) are accepted.
   if (!pairArgument(argc, argv, x, y))
   {
      Con::warn("k2dScroller::setRepeat() - Invalid number of parameters!");
      return;
   }
   object->setRepeat(x, y);
}

ConsoleMethod(k2dScroller, setScroll, void, 3, 4, "(offsetX / offsetY) - Sets the Scroll speed.")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   F32 x, y;
   // Takes the same two argument forms as setRepeat; a text of one or three units warns and leaves
   // the speed alone.
   if (!pairArgument(argc, argv, x, y))
   {
      Con::warn("k2dScroller::setScroll() - Invalid number of parameters!");
      return;
   }
   object->setScroll(x, y);
}

ConsoleMethod(k2dScroller, setScrollPolar, void, 4, 4, "(angle, scrollSpeed) - Sets the Scroll speed by direction.")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The angle is in degrees. The call replaces both speed components, so an earlier setScrollX or
   // setScrollY is lost.
   object->setScrollPolar(strToFloat(argv[2]), strToFloat(argv[3]));
}

ConsoleMethod(k2dScroller, setScrollPosition, void, 3, 4, "(positionX / positionY) - Sets the Scroll position X/Y.")
{
   ScriptNumbers numbers("k2dScroller", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   F32 x, y;
   if (!pairArgument(argc, argv, x, y))
   {
      Con::warn("k2dScroller::setScrollPosition() - Invalid number of parameters!");
      return;
   }
   // Both values are distances in world units, and whole repeats are dropped from each.
   object->setScrollPosition(x, y);
}
