// The gun turret sample tile: image map, frame and tracked object, drawing
// the frame turned toward the object, its (empty) stream part and its script
// methods.
#include "K2D/k2dGunTurret.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "qgl/qgl.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdlib>

// Draws one image map frame in a tile's cell, turned toward a tracked scene object. Script calls
// turn their text into numbers and object pointers, then the member setters check the values and
// store them. renderObject reads that stored state at draw time and draws nothing while a part of
// it is missing. Saving and loading run the parent's data first and then a versioned part of the
// turret's own, whose bodies carry no data, so the image map, frame and target are not in that
// part.
IMPLEMENT_CONOBJECT(k2dGunTurret);

namespace
{
   const U32 kTurretVersion = 1;
   // saveStream asks for kTurretVersion and hands over this table, so that number needs a row
   // here.
   const K2D::StreamVersion<k2dGunTurret> kTurretVersions[] = {
      {1, 0, &k2dGunTurret::readBody1, &k2dGunTurret::writeBody1},
   };
}

k2dGunTurret::k2dGunTurret() : mFrame(0), turretLastSaveId(1), turretStreamTag(K2D::streamTag("2DAT"))
{
}

bool k2dGunTurret::onAdd()
{
   return Parent::onAdd();
}

bool k2dGunTurret::setImageMap(const char* name, U32 frame)
{
   // The checks come before the two assignments, so a refused call leaves the old image map and
   // frame in place.
   if (!name || !name[0])
      return false;
   k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dGunTurret::setImageMap() - k2dImageMapDatablock Datablock is invalid! (%s)", name);
      return false;
   }
   // The frame is unsigned, so a script's -1 arrives as 4294967295 and is refused here. With 4
   // frames, 0 to 3 pass.
   if (frame >= imageMap->getFrameCount())
   {
      Con::warn("k2dGunTurret::setImageMap() - Invalid Frame #%d for k2dImageMapDatablock Datablock! (%s)", S32(frame),
                name);
      return false;
   }
   mImageMap = imageMap;
   mFrame = frame;
   return true;
}

bool k2dGunTurret::setFrame(U32 frame)
{
   if (!K2D::isValidDatablock(mImageMap))
   {
      Con::warn("k2dGunTurret::setFrame() - Cannot set Frame without existing k2dImageMapDatablock Datablock!");
      return false;
   }
   if (frame >= mImageMap->getFrameCount())
   {
      Con::warn("k2dGunTurret::setFrame() - Invalid Frame #%d for k2dImageMapDatablock Datablock! (%s)", S32(frame),
                idText());
      return false;
   }
   mFrame = frame;
   return true;
}

// Null is accepted here and stops both the turning and the drawing; the script method refuses a
// missing object before it gets this far.
bool k2dGunTurret::setTrackObject(k2dSceneObject* object)
{
   mTrackObject = object;
   return true;
}

F32 k2dGunTurret::trackAngle(const Point2F& m) const
{
   if (!mTrackObject)
      return 0.0f;
   const Point2F t = mTrackObject->getPosition();
   // The arguments are swapped from the usual (y, x) so that 0 means straight up and the angle
   // grows clockwise, with y running down. A target 10 to the right gives atan2(10, 0), a quarter
   // turn; one 10 above gives atan2(0, 10), which is 0.
   return std::atan2(t.x - m.x, m.y - t.y);
}

void k2dGunTurret::renderObject(const RectF&, const RectF&, const Point2F* c)
{
   k2dImageMapDatablock* imageMap = mImageMap;
   // The image map holds no lock of the turret's: its textures must be
   // loaded by others.
   if (!K2D::isValidDatablock(imageMap) || !mTrackObject || imageMap->getFrameCount() == 0 ||
       !imageMap->getTexturesLoaded())
      return;
   // setFrame checked the number against the frame count of that moment, and a recompile can leave
   // fewer. With mFrame 7 and 4 frames left, frame 3 is drawn. The zero test above keeps the
   // subtraction from wrapping.
   const U32 f = mFrame < imageMap->getFrameCount() ? mFrame : imageMap->getFrameCount() - 1;
   glEnable(GL_TEXTURE_2D);
   // Binding has to come before glBegin, since a texture cannot be bound between glBegin and
   // glEnd.
   const k2dTextureArea& area = imageMap->bindImageMapFrameArea(f);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   // Corners 0 and 2 are opposite each other, so their midpoint is the cell's centre.
   const Point2F m = (c[0] + c[2]) * 0.5f;
   const F32 a = trackAngle(m);
   const F32 ca = std::cos(a), sa = std::sin(a);
   // Turned by a with y running down (clockwise on screen), so that the
   // frame's top, (0, -1) from the centre, points along (sin a, -cos a):
   // at the tracked object.
   Point2F turned[4];
   for (U32 k = 0; k < 4; k++)
   {
      const Point2F d = c[k] - m;
      // For a quarter turn (ca 0, sa 1) the offset (0, -1) becomes (1, 0): the top edge now faces
      // right.
      turned[k] = Point2F(m.x + ca * d.x - sa * d.y, m.y + sa * d.x + ca * d.y);
   }
   // The texture corners go round as top left, top right, bottom right, bottom left. The caller's
   // corners must come in the same order, or the frame appears mirrored or twisted.
   glBegin(GL_QUADS);
   glTexCoord2f(area.x0, area.y0);
   glVertex2f(turned[0].x, turned[0].y);
   glTexCoord2f(area.x1, area.y0);
   glVertex2f(turned[1].x, turned[1].y);
   glTexCoord2f(area.x1, area.y1);
   glVertex2f(turned[2].x, turned[2].y);
   glTexCoord2f(area.x0, area.y1);
   glVertex2f(turned[3].x, turned[3].y);
   glEnd();
   glDisable(GL_TEXTURE_2D);
}

bool k2dGunTurret::saveStream(Stream& stream, U32 saveId, U32 context)
{
   // A second call with the same id writes nothing and still reports success, so a tile reached
   // twice under one id is stored once.
   if (saveId == turretLastSaveId)
      return true;
   turretLastSaveId = saveId;
   if (!Parent::saveStream(stream, saveId, context))
      return false;
   return K2D::writeStreamPart("k2dGunTurret", this, stream, turretStreamTag, kTurretVersion, kTurretVersions, saveId,
                               context);
}

bool k2dGunTurret::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   // Reading follows saveStream's order: the parent's data, then the turret's part.
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dGunTurret", this, stream, turretStreamTag, kTurretVersions, graph, references, copy);
}

// Must consume exactly what writeBody1 writes, which is nothing; a value added to one needs its
// match in the other.
bool k2dGunTurret::readBody1(k2dGunTurret*, Stream&, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   return true;
}

bool k2dGunTurret::writeBody1(k2dGunTurret*, Stream&, U32, U32)
{
   return true;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleMethod(k2dGunTurret, setImageMap, bool, 3, 4, "(imageMapName$, [int frame]) - Sets imageMap/Frame.")
{
   ScriptNumbers numbers("k2dGunTurret", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return false;
   // argv[2] is the first script argument, so a call with the name alone has argc 3 and gets frame
   // 0.
   const U32 frame = argc > 3 ? U32(strToInt(argv[3])) : 0;
   return object->setImageMap(argv[2], frame);
}

ConsoleMethod(k2dGunTurret, setFrame, bool, 3, 3, "(frame) - Sets imageMap frame.")
{
   ScriptNumbers numbers("k2dGunTurret", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->setFrame(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dGunTurret, setTrackObject, bool, 3, 3, "(k2dSceneObject) - Sets Object to Track.")
{
   ScriptNumbers numbers("k2dGunTurret", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // The cast gives null for an object of another class as well as for a missing one.
   k2dSceneObject* target = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!target)
   {
      Con::warn("k2dGunTurret::setTrackObject() - Track Object is invalid! (%s)", argv[2]);
      return false;
   }
   return object->setTrackObject(target);
}
