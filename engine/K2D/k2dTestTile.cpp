// The test tile sample: a random colour whose brightness runs up and wraps
// once per second, and its stream part (the phase alone).
#include "K2D/k2dTestTile.h"

#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "math/mRandom.h"
#include "qgl/qgl.h"

#include <cmath>

// Moves a phase forward with time, adds a fixed random offset and uses the wrapped sum to scale a
// random colour. initialise picks the offset and colour, integrateObject advances the phase, and
// renderObject fills the cell through getBrightness. Only the phase is restored from a stream.
IMPLEMENT_CO_DATABLOCK(k2dTestTileDatablock);
IMPLEMENT_CONOBJECT(k2dTestTile);

namespace
{
   const U32 kTestTileVersion = 1;
   const K2D::StreamVersion<k2dTestTile> kTestTileVersions[] = {
      {1, 0, &k2dTestTile::readBody1, &k2dTestTile::writeBody1},
   };

   // Scales by 1/2^31: a raw value of 1073741824 gives 0.5. 2147483647 rounds up to 2^31 as an F32
   // and gives 1.0, which getBrightness wraps to 0.
   F32 randomUnit()
   {
      return F32(U32(K2D::randomGenerator().nextRaw())) * (1.0f / 2147483648.0f);
   }
}

k2dTestTile::k2dTestTile()
   : mPhase(0.0f), mOffset(0.0f), mColour(1.0f, 1.0f, 1.0f, 1.0f), testLastSaveId(1),
     testStreamTag(K2D::streamTag("2DAT"))
{
}

bool k2dTestTile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A tile without a datablock is accepted. One of another class turns null in the cast and is
   // reported as UNKNOWN!.
   if (!mTestDatablock.isNull())
   {
      k2dTestTileDatablock* datablock = dynamic_cast<k2dTestTileDatablock*>(mTestDatablock.get());
      mTestDatablock = datablock;
      if (!K2D::isValidDatablock(datablock))
      {
         const char* name = datablock && datablock->getName() ? datablock->getName() : "UNKNOWN!";
         Con::warn("k2dTestTile::onAdd() - k2dTestTile Datablock is invalid! (%s)", name);
         return false;
      }
   }
   return true;
}

void k2dTestTile::initialise()
{
   mPhase = 0.0f;
   mOffset = randomUnit();
   mColour.blue = randomUnit();
   mColour.green = randomUnit();
   mColour.red = randomUnit();
   mColour.alpha = 1.0f;
}

void k2dTestTile::integrateObject(F32, F32 elapsedTime, k2dDebugStats*)
{
   // Wrapping at each step keeps the phase small, so short time steps don't get lost in rounding:
   // 0.9 plus 0.3 leaves 0.2.
   mPhase = std::fmod(mPhase + elapsedTime, 1.0f);
}

F32 k2dTestTile::getBrightness() const
{
   // An offset of 0.7 with a phase of 0.5 gives 0.2. Tiles with different offsets thus reach full
   // brightness at different moments.
   return std::fmod(mOffset + mPhase, 1.0f);
}

void k2dTestTile::renderObject(const RectF&, const RectF&, const Point2F* c)
{
   // Texturing would tint the plain colour with whatever texture is bound. It is switched on again
   // and the colour put back to white at the end, for the drawing that follows.
   glDisable(GL_TEXTURE_2D);
   const F32 k = getBrightness();
   glColor4f(mColour.red * k, mColour.green * k, mColour.blue * k, 1.0f);
   glBegin(GL_QUADS);
   for (U32 i = 0; i < 4; i++)
      glVertex2f(c[i].x, c[i].y);
   glEnd();
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   glEnable(GL_TEXTURE_2D);
}

bool k2dTestTile::saveStream(Stream& stream, U32 saveId, U32 context)
{
   if (saveId == testLastSaveId)
      return true;
   testLastSaveId = saveId;
   if (!Parent::saveStream(stream, saveId, context))
      return false;
   return K2D::writeStreamPart("k2dTestTile", this, stream, testStreamTag, kTestTileVersion, kTestTileVersions, saveId,
                               context);
}

bool k2dTestTile::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dTestTile", this, stream, testStreamTag, kTestTileVersions, graph, references, copy);
}

bool k2dTestTile::writeBody1(k2dTestTile* tile, Stream& stream, U32, U32)
{
   // The phase alone is the part: offset and colour follow only when the
   // phase could not be written (and then fail too).
   if (stream.write(tile->mPhase))
      return true;
   stream.write(tile->mOffset);
   return stream.writeColorF(tile->mColour);
}

// On success the offset and colour stay as the tile had them. A stored phase of -1.25 becomes
// 0.25, and an infinite or NaN one becomes 0.
bool k2dTestTile::readBody1(k2dTestTile* tile, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   F32 phase = 0.0f;
   if (stream.read(&phase) && stream.getStatus() != Stream::StreamEOS)
   {
      // A phase outside [0, 1) is no phase a tile reaches.
      tile->mPhase = std::isfinite(phase) ? std::fmod(std::fabs(phase), 1.0f) : 0.0f;
      return true;
   }
   F32 offset = 0.0f;
   stream.read(&offset);
   ColorF colour;
   return stream.readColorF(&colour) && stream.getStatus() != Stream::StreamEOS;
}
