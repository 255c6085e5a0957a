// The chunked sprite: its image and repeats, drawing every chunk of every
// copy through the quad batch, the "2DCS" stream part and the script
// methods.
#include "K2D/k2dChunkedSprite.h"

#include "K2D/k2dImageMapDatablock.h"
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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Draws one large image, stored as a grid of chunks, in repeated copies across the sprite's four
// corners. Rendering first narrows the copies to those near the view, then draws either one quad
// with a reduced repeating texture or a quad for each chunk of each copy, thinning the copies when
// there are too many. Script fields, script methods and the stream all set the image and the
// repeats through setChunkedImage and setRepeat, so the same checks and limits apply to each. The
// sprite's stream part follows the parent's part in both saving and loading.
IMPLEMENT_CONOBJECT(k2dChunkedSprite);

namespace
{
   const U32 kSpriteTag = K2D::streamTag("2DCS");
   const U32 kSpriteVersion = 1;
   // Chunk edge in texels. drawChunks places the chunks by this size, so it has to match the grid
   // the texture manager builds.
   const U32 kChunk = 256;

   const K2D::StreamVersion<k2dChunkedSprite> kSpriteVersions[] = {
      {1, 0, &k2dChunkedSprite::readBody1, &k2dChunkedSprite::writeBody1},
   };

   // A repeat count from script text; negative stays negative (and is
   // then refused as less than one).
   S64 repeatUnit(const char* text)
   {
      // Text without a leading number gives 0 and a number too large for 64 bits saturates;
      // setRepeat then brings both into range.
      return std::strtoll(text, nullptr, 10);
   }

   // The copies of a repeatX x repeatY grid over the quad p0 p1 p2 p3 that
   // can reach the view: columns [range[0], range[1]) and rows [range[2],
   // range[3]), one more copy kept on every side. False when none can.
   bool copiesInView(const Point2F* p, const RectF& view, U32 repeatX, U32 repeatY, U32 range[4])
   {
      F64 part[4];
      if (!k2dQuadBatch::viewedPart(p, view, part))
         return false;
      const auto cells = [](F64 from, F64 to, U32 count, U32& first, U32& last) {
         // A view covering 0.25 to 0.5 of 10 copies gives floor(2.5) - 1 = 1 and ceil(5) + 1 = 6,
         // so copies 1 to 5 are kept. Clamping comes before the conversion to U32, which could not
         // hold a negative value.
         const F64 lo = std::clamp(std::floor(from * count) - 1.0, 0.0, F64(count));
         const F64 hi = std::clamp(std::ceil(to * count) + 1.0, 0.0, F64(count));
         first = U32(lo);
         last = U32(hi);
         // A part wholly outside the sprite clamps both ends to the same value, which makes the
         // range empty.
         return first < last;
      };
      // The rows are not worked out when the columns are empty, so the range must not be read
      // after a false result.
      return cells(part[0], part[1], repeatX, range[0], range[1]) && cells(part[2], part[3], repeatY, range[2], range[3]);
   }

   // Pixels per world unit across and down the view, from the GL viewport
   // the view is drawn into.
   Point2F pixelScale(const RectF& view)
   {
      GLint viewport[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_VIEWPORT, viewport);
      // A view 100 units wide in a viewport of 1024 pixels gives 10.24. An empty view gives 0
      // instead of a division by zero, and the check below catches a quotient that overflows.
      const F32 x = view.extent.x > 0.0f ? F32(viewport[2]) / view.extent.x : 0.0f;
      const F32 y = view.extent.y > 0.0f ? F32(viewport[3]) / view.extent.y : 0.0f;
      return Point2F(std::isfinite(x) ? x : 0.0f, std::isfinite(y) ? y : 0.0f);
   }

   // The length in pixels of a world vector.
   F64 pixelLength(const Point2F& v, const Point2F& scale)
   {
      // Each axis is scaled before the length is taken, because the two scales can differ.
      return std::hypot(F64(v.x) * scale.x, F64(v.y) * scale.y);
   }

   k2dChunkedSprite* self(ConsoleObject* object)
   {
      return static_cast<k2dChunkedSprite*>(object);
   }

   bool setChunkedImageField(ConsoleObject* object, const char* text)
   {
      // Empty text is passed on as null, which setChunkedImage refuses, so blanking the field
      // keeps the present image.
      self(object)->setChunkedImage(text && text[0] ? gStringTable->intern(text) : nullptr);
      return false;
   }
   const char* getChunkedImageField(ConsoleObject* object, const char*)
   {
      // The answer comes from the datablock in use and not from the text member behind the field,
      // so it is also right after a change by method or stream.
      k2dChunkedImageDatablock* image = self(object)->getChunkedImage();
      return image && image->getName() ? image->getName() : "";
   }
   // "x y", as setRepeat takes them.
   bool setRepeatField(ConsoleObject* object, const char* text)
   {
      text = text ? text : "";
      if (!ScriptNumbers("k2dChunkedSprite::repeat").floats(text))
         return false;
      if (K2D::countStringUnits(text) != 2)
      {
         Con::warn("k2dChunkedSprite::setRepeat() - Invalid number of parameters!");
         return false;
      }
      // The first number is converted before the second unit is fetched, so the result does not
      // depend on the first text outlasting the next call.
      const S64 x = repeatUnit(K2D::getStringUnit(text, 0));
      self(object)->setRepeat(x, repeatUnit(K2D::getStringUnit(text, 1)));
      return false;
   }
   const char* getRepeatField(ConsoleObject* object, const char*)
   {
      // Two U32 values need at most 10 digits each, plus the space and the terminator, 22
      // characters in all.
      char* out = Con::resultBuffer(32);
      strFormat(out, 32, "%u %u", self(object)->getRepeatX(), self(object)->getRepeatY());
      return out;
   }
}

k2dChunkedSprite::k2dChunkedSprite()
   : mRepeatX(1), mRepeatY(1), mSpriteSerialiseId(1), mSpriteStreamTag(kSpriteTag), mDrawCutWarned(false),
     mChunkedImageField(gStringTable->intern("")), mRepeatField(gStringTable->intern(""))
{
   if (k2dSceneObjectDatablock* defaults = k2dSceneObjectDatablock::getDefault())
      defaults->setFieldText(gStringTable->intern("repeat"), nullptr, "1 1");
}

void k2dChunkedSprite::registerFields()
{
   Parent::registerFields();
   declareProtectedField("chunkedImage", TypeString, Offset(mChunkedImageField, k2dChunkedSprite),
                         setChunkedImageField, getChunkedImageField);
   declareProtectedField("repeat", TypeString, Offset(mRepeatField, k2dChunkedSprite), setRepeatField,
                         getRepeatField);
}

k2dChunkedSprite::~k2dChunkedSprite() = default;

bool k2dChunkedSprite::onAdd()
{
   return Parent::onAdd();
}

bool k2dChunkedSprite::setChunkedImage(const char* name)
{
   if (!name || name == gStringTable->intern(""))
      return false;
   SimObject* found = Sim::lookupObject(name);
   k2dChunkedImageDatablock* image = dynamic_cast<k2dChunkedImageDatablock*>(found);
   // A missing object and one of another class both end up null here and are reported as
   // "UNKNOWN!".
   if (!K2D::isValidDatablock(image))
   {
      const char* shown = image && image->getName() ? image->getName() : "UNKNOWN!";
      Con::warn("k2dChunkedSprite::setChunkedImage() - k2dChunkedImageDatablock Datablock is invalid! (%s)", shown);
      return false;
   }
   // Reached only after the checks, so a refused name leaves the previous image in place.
   mChunkedImage = image;
   return true;
}

void k2dChunkedSprite::setRepeat(S64 x, S64 y)
{
   // The warnings do not stop the call; the values are clamped further down. The 64-bit parameters
   // let oversized numbers be compared before they are narrowed.
   if (x < 1 || y < 1)
      Con::warn("k2dChunkedSprite::setRepeat() - Repeats cannot be less than one!");
   if (x > S64(MaxRepeat) || y > S64(MaxRepeat))
      Con::warn("k2dChunkedSprite::setRepeat() - Repeats cannot be more than %d!", S32(MaxRepeat));
   // So -3 and 0 become 1, 7 stays 7 if the limit allows it, and anything above MaxRepeat becomes
   // MaxRepeat.
   mRepeatX = x > 1 ? U32(x < S64(MaxRepeat) ? x : S64(MaxRepeat)) : 1;
   mRepeatY = y > 1 ? U32(y < S64(MaxRepeat) ? y : S64(MaxRepeat)) : 1;
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dChunkedSprite::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   k2dChunkedImageDatablock* image = mChunkedImage.get();
   // This return and the next one also skip the parent's rendering at the end.
   if (!image)
      return;
   const ChunkedTextureRef& texture = image->getTexture();
   if (texture.isNull() || texture.getColumns() == 0 || texture.getRows() == 0)
      return;

   // The corners run around the quad: 0 to 1 is the across edge and 0 to 3 the down edge. The
   // drawing code relies on this order.
   const Point2F* corners = reinterpret_cast<const Point2F*>(getWorldCorners());
   static_assert(sizeof(k2dVector) == sizeof(Point2F), "render corners are read as points");
   // Only the copies the view can show are drawn: a sprite of many copies
   // costs what is seen of it.
   U32 range[4];
   if (copiesInView(corners, viewPort, mRepeatX, mRepeatY, range))
   {
      // Counted in 64 bits, since copies times chunks can exceed 32.
      const U64 chunksPerCopy = U64(texture.getColumns()) * texture.getRows();
      const U64 quads = U64(range[1] - range[0]) * (range[3] - range[2]) * chunksPerCopy;
      // The pixels the sprite can cover in the view.
      const Point2F scale = pixelScale(viewPort);
      const Point2F across = corners[1] - corners[0], down = corners[3] - corners[0];
      const F64 spriteWidth = pixelLength(across, scale), spriteHeight = pixelLength(down, scale);
      const F64 viewPixels = F64(viewPort.extent.x) * scale.x * F64(viewPort.extent.y) * scale.y;
      // The product of the edge lengths is never less than the area of a slanted sprite, so this
      // is an upper estimate, capped by the view.
      const F64 pixels = std::min(spriteWidth * spriteHeight, viewPixels);
      bool drawn = false;
      // The first test means more than one copy is in range, so a single copy keeps its full
      // chunks. Beyond FewChunks, the reduction is tried when the quads pass the drawing limit or
      // outnumber the pixels: 1200 copies of 4 chunks are 4800 quads, too many for 3000 pixels.
      if (quads > chunksPerCopy && quads > FewChunks && (quads > MaxDrawnChunks || F64(quads) > pixels))
      {
         // Copies this small show the image at a fraction of its texels:
         // the reduction that keeps at least a texel per pixel of a copy.
         const F64 copyWidth = spriteWidth / mRepeatX, copyHeight = spriteHeight / mRepeatY;
         // The smaller ratio of the two axes is used so that neither drops below one texel per
         // pixel. The tiny floor avoids dividing by zero when the sprite has no width or height on
         // screen.
         const F64 texelsPerPixel = std::min(F64(texture.getWidth()) / std::max(copyWidth, 1e-30),
                                             F64(texture.getHeight()) / std::max(copyHeight, 1e-30));
         // A 1024 x 1024 image in copies of 100 x 200 pixels has ratios 10.24 and 5.12. The
         // smaller has a log2 of about 2.36, so level 2 is chosen: halved twice, 256 texels still
         // cover the 200 pixels.
         const F64 level = texelsPerPixel > 1.0 ? std::floor(std::log2(texelsPerPixel)) : 0.0;
         drawn = drawReduced(texture, corners, U32(std::min(level, F64(ChunkedTexture::MaxReduction - 1))));
         // Without a usable reduced texture the chunks are drawn after all, from fewer copies. The
         // chunk count is capped before narrowing to U32; any count at or above the cap allows
         // just one copy anyway.
         if (!drawn)
            limitCopies(U32(std::min<U64>(chunksPerCopy, MaxDrawnChunks)), range);
      }
      // A successful drawReduced has already queued the whole sprite, so drawing chunks as well
      // would show it twice.
      if (!drawn)
         drawChunks(texture, corners, range);
   }
   Parent::renderObject(viewPort, viewIntersection);
}

// Shrinks the range in place around its middle and leaves it alone when the copies already fit.
// The allowance is at least one copy, even if that copy alone has more chunks than the limit.
void k2dChunkedSprite::limitCopies(U32 chunksPerCopy, U32 range[4])
{
   const U64 columns = range[1] - range[0], rows = range[3] - range[2];
   const U64 most = std::max<U64>(1, MaxDrawnChunks / std::max<U32>(1, chunksPerCopy));
   if (columns * rows <= most)
      return;
   // The middle of the copies in view, cut alike in both directions.
   const F64 keep = std::sqrt(F64(most) / F64(columns * rows));
   // With 40 x 10 copies and 100 allowed, keep is sqrt(100 / 400) = 0.5, which leaves 20 columns;
   // the rows then take the rest of the allowance, 100 / 20 = 5.
   const U64 keptColumns = std::clamp<U64>(U64(F64(columns) * keep), 1, columns);
   const U64 keptRows = std::clamp<U64>(most / keptColumns, 1, rows);
   // Warned once for each sprite, since rendering would otherwise repeat the message frame after
   // frame.
   if (!mDrawCutWarned)
      Con::warn("k2dChunkedSprite::renderObject() - More than %u chunks in view (%u x %u copies)! Only the middle "
                "%u x %u copies are drawn.",
                MaxDrawnChunks, U32(columns), U32(rows), U32(keptColumns), U32(keptRows));
   mDrawCutWarned = true;
   // The start moves first because the end is computed from it: columns 4 to 44 cut to 20 become
   // 14 to 34.
   range[0] += U32((columns - keptColumns) / 2);
   range[1] = range[0] + U32(keptColumns);
   range[2] += U32((rows - keptRows) / 2);
   range[3] = range[2] + U32(keptRows);
}

// Covers the whole sprite with one quad and lets texture repeat produce the copies, so the visible
// range is not needed. False means nothing was queued and the caller has to draw the chunks.
bool k2dChunkedSprite::drawReduced(const ChunkedTextureRef& texture, const Point2F* corners, U32 level) const
{
   TextureRef reduced = texture.getReducedRepeat(level);
   if (!reduced || !TextureManager::repeatsExactly(reduced.getEntry()))
      return false;
   // The texture may hold the picture more than once on a side.
   const F32 copiesX = F32(reduced.getWidth() / reduced.getBitmapWidth());
   // A 256-texel texture holding a 64-texel picture has 4 copies on that side, so 10 repeats need
   // texture coordinates up to 10 / 4 = 2.5.
   const F32 copiesY = F32(reduced.getHeight() / reduced.getBitmapHeight());
   const F32 u = F32(mRepeatX) / copiesX, v = F32(mRepeatY) / copiesY;
   const k2dTextureArea area = {0.0f, 0.0f, u, v, u, v};
   k2dQuadBatch::addObjectQuad(*this, reduced.getGLName(), corners, area);
   return true;
}

void k2dChunkedSprite::drawChunks(const ChunkedTextureRef& texture, const Point2F* corners, const U32 range[4]) const
{
   const U32 columns = texture.getColumns(), rows = texture.getRows();
   const U32 copiesX = range[1] - range[0], copiesY = range[3] - range[2];
   const F64 width = texture.getWidth(), height = texture.getHeight();
   // The grid of corners: along each edge, every copy's chunk edges and
   // the end of the last copy, as fractions of the sprite's edge.
   static std::vector<F64> fx, fy;
   // These buffers are static to reuse their memory between calls. All chunked sprites share them,
   // so this method must not run on two threads at once.
   static std::vector<Point2F> grid;
   const auto edges = [](std::vector<F64>& out, U32 first, U32 copies, U32 chunks, F64 size, U32 repeat) {
      out.clear();
      // For an image 600 wide with 3 chunks and 2 repeats, copy 1 gives 600, 856 and 1112 over
      // 1200, about 0.5, 0.713 and 0.927.
      for (U32 copy = first; copy < first + copies; copy++)
         for (U32 chunk = 0; chunk < chunks; chunk++)
            out.push_back((F64(copy) * size + F64(kChunk * chunk)) / (F64(repeat) * size));
      // Added once, because the end of each earlier copy is the start of the next; the list has
      // copies * chunks + 1 entries.
      out.push_back(F64(first + copies) / F64(repeat));
   };
   edges(fx, range[0], copiesX, columns, width, mRepeatX);
   edges(fy, range[2], copiesY, rows, height, mRepeatY);
   const size_t nx = fx.size();
   grid.resize(nx * fy.size());
   const Point2F p0 = corners[0], across = corners[1] - corners[0], down = corners[3] - corners[0];
   for (size_t j = 0; j < fy.size(); j++)
      for (size_t i = 0; i < nx; i++)
         grid[j * nx + i] = Point2F(F32(p0.x + across.x * fx[i] + down.x * fy[j]),
                                    F32(p0.y + across.y * fx[i] + down.y * fy[j]));

   // Chunk by chunk (one texture, one run of the batch), every copy.
   for (U32 row = 0; row < rows; row++)
      for (U32 column = 0; column < columns; column++)
      {
         TextureRef chunk = texture.getChunk(column, row);
         F32 uEnd = 1.0f, vEnd = 1.0f;
         // The last chunk's texture can be wider than the image part in it: for a width of 600 and
         // a texture of 128, (600 - 512) / 128 = 0.6875. The width test prevents a division by
         // zero, and the last row is handled the same way.
         if (column == columns - 1 && chunk.getWidth())
            uEnd = (F32(width) - F32(kChunk * column)) / F32(chunk.getWidth());
         if (row == rows - 1 && chunk.getHeight())
            vEnd = (F32(height) - F32(kChunk * row)) / F32(chunk.getHeight());
         const k2dTextureArea area = {0.0f, 0.0f, uEnd, vEnd, uEnd, vEnd};
         const U32 glName = chunk.getGLName();
         for (U32 copyY = 0; copyY < copiesY; copyY++)
            for (U32 copyX = 0; copyX < copiesX; copyX++)
            {
               // Indexes count from the first copy in range, where the edge lists begin: the
               // second copy's third chunk of 3 columns has its left edge at 1 * 3 + 2 = 5 and its
               // right edge at 6.
               const size_t i = size_t(copyX) * columns + column, j = size_t(copyY) * rows + row;
               const Point2F quad[4] = {grid[j * nx + i], grid[j * nx + i + 1], grid[(j + 1) * nx + i + 1],
                                        grid[(j + 1) * nx + i]};
               k2dQuadBatch::addObjectQuad(*this, glName, quad, area);
            }
      }
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dChunkedSprite::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // A sprite already saved under this id is not written again. The id is stored before the parent
   // saves, so a nested save of the same sprite ends here.
   if (serialiseId == mSpriteSerialiseId)
      return true;
   mSpriteSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dChunkedSprite", this, stream, mSpriteStreamTag, kSpriteVersion, kSpriteVersions,
                               serialiseId, referenceNumber);
}

bool k2dChunkedSprite::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                                  bool copy)
{
   // The parent's part comes first in the stream, as in saveStream; swapping the order in one of
   // them would break loading.
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dChunkedSprite", this, stream, mSpriteStreamTag, kSpriteVersions, graph, references,
                              copy);
}

// Layout: a byte telling whether there is an image, its name if so, then the two U32 repeats.
// readBody1 has to read the same order.
bool k2dChunkedSprite::writeBody1(k2dChunkedSprite* sprite, Stream& stream, U32, U32)
{
   k2dChunkedImageDatablock* image = sprite->mChunkedImage.get();
   if (!stream.write(U8(image ? 1 : 0)))
      return false;
   if (image && !K2D::writeText(stream, image->getName() ? image->getName() : ""))
      return false;
   return stream.write(sprite->mRepeatX) && stream.write(sprite->mRepeatY);
}

bool k2dChunkedSprite::readBody1(k2dChunkedSprite* sprite, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&,
                                 bool)
{
   K2D::StreamReader in(stream);
   const U8 has = in.u8();
   char name[256] = "";
   if (has)
      in.text(name);
   const U32 repeatX = in.u32();
   const U32 repeatY = in.u32();
   // One check covers all the reads above, and the sprite is not changed until it passes.
   if (!in.ok())
      return false;
   // The result is ignored on purpose of continuing: a name that no longer finds a valid datablock
   // warns, the present image stays, and loading goes on.
   if (has)
      sprite->setChunkedImage(name);
   // Stored counts pass the same limits as script values, so a 0 in the stream becomes 1.
   sprite->setRepeat(S64(repeatX), S64(repeatY));
   return true;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleMethod(k2dChunkedSprite, setChunkedImage, bool, 3, 3, "(chunkedImageName$) - Sets Chunked-Image.")
{
   ScriptNumbers numbers("k2dChunkedSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setChunkedImage(argv[2]);
}

ConsoleMethod(k2dChunkedSprite, setRepeat, void, 3, 4, "(repeatX / repeatY) - Sets the Repeat X/Y repetition.")
{
   ScriptNumbers numbers("k2dChunkedSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Both counts may come in one argument, as in "4 2", or in two, as in "4", "2".
   if (argc == 3 && K2D::countStringUnits(argv[2]) == 2)
   {
      const S64 x = repeatUnit(K2D::getStringUnit(argv[2], 0));
      object->setRepeat(x, repeatUnit(K2D::getStringUnit(argv[2], 1)));
      return;
   }
   // The first argument must be a single number here, so "4 2" followed by "3" falls through to
   // the warning and leaves the repeats unchanged.
   if (argc == 4 && K2D::countStringUnits(argv[2]) == 1)
   {
      object->setRepeat(repeatUnit(argv[2]), repeatUnit(argv[3]));
      return;
   }
   Con::warn("k2dChunkedSprite::setRepeat() - Invalid number of parameters!");
}
