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

#include <algorithm>
#include <cmath>
#include <cstdlib>

IMPLEMENT_CONOBJECT(k2dChunkedSprite);

namespace
{
   const U32 kSpriteTag = K2D::streamTag("2DCS");
   const U32 kSpriteVersion = 1;
   const U32 kChunk = 256;

   const K2D::StreamVersion<k2dChunkedSprite> kSpriteVersions[] = {
      {1, 0, &k2dChunkedSprite::readBody1, &k2dChunkedSprite::writeBody1},
   };

   // A repeat count from script text; negative stays negative (and is
   // then refused as less than one).
   S64 repeatUnit(const char* text)
   {
      return std::strtoll(text, nullptr, 10);
   }

   // The copies of a repeatX x repeatY grid over the quad p0 p1 p2 p3 that
   // can reach the view: columns [range[0], range[1]) and rows [range[2],
   // range[3]). The view's corners are taken into the quad's own axes, and
   // one more copy is kept on every side. False when none can.
   bool copiesInView(const Point2F* p, const RectF& view, U32 repeatX, U32 repeatY, U32 range[4])
   {
      const Point2F a = p[1] - p[0], d = p[3] - p[0];
      const F64 det = F64(a.x) * F64(d.y) - F64(a.y) * F64(d.x);
      if (!(std::fabs(det) > 0.0))
         return false;
      F64 sMin = 0.0, sMax = 0.0, tMin = 0.0, tMax = 0.0;
      const Point2F corners[4] = {view.point, view.point + Point2F(view.extent.x, 0.0f), view.point + view.extent,
                                  view.point + Point2F(0.0f, view.extent.y)};
      for (U32 k = 0; k < 4; k++)
      {
         const F64 rx = F64(corners[k].x) - F64(p[0].x), ry = F64(corners[k].y) - F64(p[0].y);
         const F64 s = (rx * F64(d.y) - ry * F64(d.x)) / det;
         const F64 t = (F64(a.x) * ry - F64(a.y) * rx) / det;
         sMin = k ? std::min(sMin, s) : s;
         sMax = k ? std::max(sMax, s) : s;
         tMin = k ? std::min(tMin, t) : t;
         tMax = k ? std::max(tMax, t) : t;
      }
      const auto cells = [](F64 from, F64 to, U32 count, U32& first, U32& last) {
         const F64 lo = std::clamp(std::floor(from * count) - 1.0, 0.0, F64(count));
         const F64 hi = std::clamp(std::ceil(to * count) + 1.0, 0.0, F64(count));
         first = U32(lo);
         last = U32(hi);
         return first < last;
      };
      return cells(sMin, sMax, repeatX, range[0], range[1]) && cells(tMin, tMax, repeatY, range[2], range[3]);
   }

   k2dChunkedSprite* self(ConsoleObject* object)
   {
      return static_cast<k2dChunkedSprite*>(object);
   }

   bool setChunkedImageField(ConsoleObject* object, const char* text)
   {
      self(object)->setChunkedImage(text && text[0] ? gStringTable->intern(text) : nullptr);
      return false;
   }
   const char* getChunkedImageField(ConsoleObject* object, const char*)
   {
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
      const S64 x = repeatUnit(K2D::getStringUnit(text, 0));
      self(object)->setRepeat(x, repeatUnit(K2D::getStringUnit(text, 1)));
      return false;
   }
   const char* getRepeatField(ConsoleObject* object, const char*)
   {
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
   if (!K2D::isValidDatablock(image))
   {
      const char* shown = image && image->getName() ? image->getName() : "UNKNOWN!";
      Con::warn("k2dChunkedSprite::setChunkedImage() - k2dChunkedImageDatablock Datablock is invalid! (%s)", shown);
      return false;
   }
   mChunkedImage = image;
   return true;
}

void k2dChunkedSprite::setRepeat(S64 x, S64 y)
{
   if (x < 1 || y < 1)
      Con::warn("k2dChunkedSprite::setRepeat() - Repeats cannot be less than one!");
   if (x > S64(MaxRepeat) || y > S64(MaxRepeat))
      Con::warn("k2dChunkedSprite::setRepeat() - Repeats cannot be more than %d!", S32(MaxRepeat));
   mRepeatX = x > 1 ? U32(x < S64(MaxRepeat) ? x : S64(MaxRepeat)) : 1;
   mRepeatY = y > 1 ? U32(y < S64(MaxRepeat) ? y : S64(MaxRepeat)) : 1;
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dChunkedSprite::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   k2dChunkedImageDatablock* image = mChunkedImage.get();
   if (!image)
      return;
   const ChunkedTextureRef& texture = image->getTexture();
   if (texture.isNull() || texture.getColumns() == 0 || texture.getRows() == 0)
      return;

   const Point2F* corners = reinterpret_cast<const Point2F*>(getWorldCorners());
   static_assert(sizeof(k2dVector) == sizeof(Point2F), "render corners are read as points");
   const Point2F across = (corners[1] - corners[0]) / F32(mRepeatX);
   const Point2F down = (corners[3] - corners[0]) / F32(mRepeatY);
   // Only the copies the view can show are drawn: a sprite of many copies
   // costs what is seen of it.
   U32 range[4];
   if (copiesInView(corners, viewPort, mRepeatX, mRepeatY, range))
   {
      limitCopies(texture.getColumns() * texture.getRows(), range);
      for (U32 row = range[2]; row < range[3]; row++)
         for (U32 column = range[0]; column < range[1]; column++)
            drawChunks(texture, corners[0] + across * F32(column) + down * F32(row), across, down);
   }
   Parent::renderObject(viewPort, viewIntersection);
}

void k2dChunkedSprite::limitCopies(U32 chunksPerCopy, U32 range[4])
{
   const U64 columns = range[1] - range[0], rows = range[3] - range[2];
   const U64 most = std::max<U64>(1, MaxDrawnChunks / std::max<U32>(1, chunksPerCopy));
   if (columns * rows <= most)
      return;
   // The middle of the copies in view, cut alike in both directions.
   const F64 keep = std::sqrt(F64(most) / F64(columns * rows));
   const U64 keptColumns = std::clamp<U64>(U64(F64(columns) * keep), 1, columns);
   const U64 keptRows = std::clamp<U64>(most / keptColumns, 1, rows);
   if (!mDrawCutWarned)
      Con::warn("k2dChunkedSprite::renderObject() - More than %u chunks in view (%u x %u copies)! Only the middle "
                "%u x %u copies are drawn.",
                MaxDrawnChunks, U32(columns), U32(rows), U32(keptColumns), U32(keptRows));
   mDrawCutWarned = true;
   range[0] += U32((columns - keptColumns) / 2);
   range[1] = range[0] + U32(keptColumns);
   range[2] += U32((rows - keptRows) / 2);
   range[3] = range[2] + U32(keptRows);
}

void k2dChunkedSprite::drawChunks(const ChunkedTextureRef& texture, const Point2F& p0, const Point2F& across,
                                  const Point2F& down) const
{
   const U32 columns = texture.getColumns(), rows = texture.getRows();
   const F32 width = F32(texture.getWidth()), height = F32(texture.getHeight());
   // One texel of the image along each edge.
   const Point2F texelX = across / width;
   const Point2F texelY = down / height;
   for (U32 row = 0; row < rows; row++)
      for (U32 column = 0; column < columns; column++)
      {
         TextureRef chunk = texture.getChunk(column, row);
         const bool lastColumn = column == columns - 1, lastRow = row == rows - 1;
         const F32 spanX = lastColumn ? F32(chunk.getBitmapWidth()) : F32(kChunk);
         const F32 spanY = lastRow ? F32(chunk.getBitmapHeight()) : F32(kChunk);
         F32 uEnd = 1.0f, vEnd = 1.0f;
         if (lastColumn && chunk.getWidth())
            uEnd = (width - F32(kChunk * column)) / F32(chunk.getWidth());
         if (lastRow && chunk.getHeight())
            vEnd = (height - F32(kChunk * row)) / F32(chunk.getHeight());
         const Point2F origin = p0 + texelX * F32(kChunk * column) + texelY * F32(kChunk * row);
         const Point2F quad[4] = {origin, origin + texelX * spanX, origin + texelX * spanX + texelY * spanY,
                                  origin + texelY * spanY};
         const k2dTextureArea area = {0.0f, 0.0f, uEnd, vEnd, uEnd, vEnd};
         k2dQuadBatch::addObjectQuad(*this, chunk.getGLName(), quad, area);
      }
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dChunkedSprite::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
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
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dChunkedSprite", this, stream, mSpriteStreamTag, kSpriteVersions, graph, references,
                              copy);
}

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
   if (!in.ok())
      return false;
   if (has)
      sprite->setChunkedImage(name);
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
   if (argc == 3 && K2D::countStringUnits(argv[2]) == 2)
   {
      const S64 x = repeatUnit(K2D::getStringUnit(argv[2], 0));
      object->setRepeat(x, repeatUnit(K2D::getStringUnit(argv[2], 1)));
      return;
   }
   if (argc == 4 && K2D::countStringUnits(argv[2]) == 1)
   {
      object->setRepeat(repeatUnit(argv[2]), repeatUnit(argv[3]));
      return;
   }
   Con::warn("k2dChunkedSprite::setRepeat() - Invalid number of parameters!");
}
