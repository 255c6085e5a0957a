// The static sprite: its image map and frame, drawing one textured quad over
// the render corners, its stream part ("2DSS") and its script methods.
#include "K2D/k2dStaticSprite.h"

#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cstdlib>

// Keeps a reference to an image map and a frame index, and draws that frame as one quad. Fields,
// script and stream all go through setImageMap and setFrame, which check the frame against the
// map's frame count before storing anything, so a map has to be set before its frame. Drawing,
// saving and the name getter each ask again whether the map is still valid, since it may have gone
// since it was set. Saving and loading both run the parent's part first and then this class's own,
// and the two orders must stay the same.
IMPLEMENT_CONOBJECT(k2dStaticSprite);

namespace
{
   const U32 kSpriteTag = K2D::streamTag("2DSS");
   const U32 kSpriteVersion = 3;

   // Must hold a row for kSpriteVersion, the version saveStream asks for. A changed layout needs a
   // new number and a new row, with row 3 left in place for streams already written.
   const K2D::StreamVersion<k2dStaticSprite> kSpriteVersions[] = {
      {3, 0, &k2dStaticSprite::readBody3, &k2dStaticSprite::writeBody3},
   };

   // The cast is unchecked: the callbacks using it are registered for this class's fields, so the
   // object they get is a sprite.
   k2dStaticSprite* self(ConsoleObject* object)
   {
      return static_cast<k2dStaticSprite*>(object);
   }

   // Sets the frame back to 0 along with the map. It returns false whether or not setImageMap took
   // the name, so a refusal shows only in the console.
   bool setImageMapField(ConsoleObject* object, const char* text)
   {
      self(object)->setImageMap(text ? text : "", 0);
      return false;
   }
   const char* getImageMapField(ConsoleObject* object, const char*)
   {
      return self(object)->getImageMap();
   }
   bool setFrameField(ConsoleObject* object, const char* text)
   {
      // A negative number wraps to a huge one, -1 to 4294967295, and setFrame then refuses it as
      // past the last frame.
      self(object)->setFrame(U32(strToInt(text ? text : "0")));
      return false;
   }
   const char* getFrameField(ConsoleObject* object, const char*)
   {
      return Con::intResult(S32(self(object)->getFrame()));
   }

   void flushQuadBatches()
   {
      k2dQuadBatch::flushAll(true);
   }
}

k2dStaticSprite::k2dStaticSprite()
   : mImageMapName(gStringTable->intern("")), mFrame(0), mSpriteSerialiseId(1), mSpriteStreamTag(kSpriteTag)
{
}

k2dStaticSprite::~k2dStaticSprite()
{
   mImageMap.reset();
}

void k2dStaticSprite::registerFields()
{
   // The order matters wherever fields are applied as declared: setFrame is refused without a map,
   // and setting the map puts the frame back to 0.
   declareProtectedField("imageMap", TypeString, Offset(mImageMapName, k2dStaticSprite), setImageMapField,
                         getImageMapField);
   declareProtectedField("frame", TypeS32, Offset(mFrame, k2dStaticSprite), setFrameField, getFrameField);
   Parent::registerFields();

   static bool batchRegistered = false;
   // A derived class that chains up to this function, as this one does to its parent, runs it
   // again; the flag keeps the batch and the flush from being registered twice.
   if (!batchRegistered)
   {
      batchRegistered = true;
      k2dQuadBatch::registerBatch(&k2dQuadBatch::staticBatch());
      k2dSceneGraph::addLayerFlush(flushQuadBatches);
   }
}

bool k2dStaticSprite::onAdd()
{
   return Parent::onAdd();
}

//-----------------------------------------------------------------------------
// Image map and frame.

bool k2dStaticSprite::setImageMap(const char* name, U32 frame)
{
   if (!name || name == gStringTable->intern(""))
      return false;
   k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dStaticSprite::setImageMap() - k2dImageMapDatablock Datablock is invalid! (%s)", name);
      return false;
   }
   // Frames count from 0, so a map with 4 frames takes 0 to 3. All checks come before the first
   // assignment, and a refused call leaves the old map and frame in place.
   if (frame >= imageMap->getFrameCount())
   {
      Con::warn("k2dStaticSprite::setImageMap() - Invalid Frame #%d for k2dImageMapDatablock Datablock! (%s)",
                S32(frame), name);
      return false;
   }
   mImageMap.set(imageMap);
   mImageMapName = gStringTable->intern(name);
   mFrame = frame;
   return true;
}

bool k2dStaticSprite::setFrame(U32 frame)
{
   if (!hasValidImageMap())
   {
      Con::warn("k2dStaticSprite::setFrame() - Cannot set Frame without existing k2dImageMapDatablock Datablock!");
      return false;
   }
   if (frame >= mImageMap->getFrameCount())
   {
      Con::warn("k2dStaticSprite::setFrame() - Invalid Frame #%d for k2dImageMapDatablock Datablock! (%s)",
                S32(frame), getIdString());
      return false;
   }
   mFrame = frame;
   return true;
}

const char* k2dStaticSprite::getImageMap() const
{
   if (!hasValidImageMap())
      return "";
   // Asks the datablock for its name rather than using mImageMapName, so a map renamed after it
   // was set is reported under its present name.
   const char* name = mImageMap->getName();
   return name ? name : "";
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dStaticSprite::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   // Returning here also skips the parent's renderObject.
   if (!hasValidImageMap() || mImageMap->getFrameCount() == 0)
      return;
   drawQuadBatched(mImageMap.get(), mFrame);
   Parent::renderObject(viewPort, viewIntersection);
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dStaticSprite::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // An object reached twice in one save is written once. The id starts at 1, so a save numbered 1
   // would skip a new sprite.
   if (serialiseId == mSpriteSerialiseId)
      return true;
   // Marked before anything is written, so a retry after a failed save needs a new id.
   mSpriteSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dStaticSprite", this, stream, mSpriteStreamTag, kSpriteVersion, kSpriteVersions,
                               serialiseId, referenceNumber);
}

bool k2dStaticSprite::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                                 bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dStaticSprite", this, stream, mSpriteStreamTag, kSpriteVersions, graph, references,
                              copy);
}

bool k2dStaticSprite::writeBody3(k2dStaticSprite* sprite, Stream& stream, U32, U32)
{
   // The body is a flag byte and, only when it is 1, the map's name and the U32 frame. readBody3
   // must read them in this order.
   const bool has = sprite->hasValidImageMap();
   if (!stream.write(U8(has ? 1 : 0)))
      return false;
   if (!has)
      return true;
   if (!K2D::writeText(stream, sprite->getImageMap()))
      return false;
   return stream.write(sprite->mFrame);
}

bool k2dStaticSprite::readBody3(k2dStaticSprite* sprite, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&,
                                bool)
{
   K2D::StreamReader in(stream);
   U8 has = in.u8();
   if (!in.ok())
      return false;
   if (has)
   {
      char name[256];
      in.text(name);
      U32 frame = in.u32();
      if (!in.ok())
         return false;
      // The result is ignored on purpose of the load: an unknown map or a bad frame gives a
      // warning, the sprite keeps what it had, and reading goes on with the next part.
      sprite->setImageMap(name, frame);
   }
   return true;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleMethod(k2dStaticSprite, setImageMap, bool, 3, 4, "(imageMapName$, [int frame]) - Sets imageMap/Frame.")
{
   ScriptNumbers numbers("k2dStaticSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return false;
   // argv[2] is the first script argument, so the frame is argv[3] and exists only when argc is 4;
   // left out, it is 0.
   U32 frame = argc > 3 ? U32(strToInt(argv[3])) : 0;
   return object->setImageMap(argv[2], frame);
}

ConsoleMethod(k2dStaticSprite, setFrame, bool, 3, 3, "(frame) - Sets imageMap frame.")
{
   ScriptNumbers numbers("k2dStaticSprite", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->setFrame(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dStaticSprite, getImageMap, const char*, 2, 2, "Gets current imageMap name.")
{
   return object->getImageMap();
}

ConsoleMethod(k2dStaticSprite, getFrame, S32, 2, 2, "Gets current imageMap Frame.")
{
   return S32(object->getFrame());
}
