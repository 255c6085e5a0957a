// k2dGunTurret: a sample active tile that draws a frame of an image map in
// its cell, turned so that the frame's top faces a tracked scene object.
#pragma once

#include "K2D/k2dActiveTile.h"

class k2dImageMapDatablock;
class k2dSceneObject;

class k2dGunTurret : public k2dActiveTile
{
   typedef k2dActiveTile Parent;

public:
   k2dGunTurret();
   DECLARE_CONOBJECT(k2dGunTurret);

   bool onAdd() override;
   void initialise() override {}
   void integrateObject(F32, F32, k2dDebugStats*) override {}
   void renderObject(const RectF& viewRect, const RectF& viewIntersection, const Point2F* corners) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;
   bool saveStream(Stream& stream, U32 saveId, U32 context) override;

   bool setImageMap(const char* name, U32 frame);
   bool setFrame(U32 frame);
   bool setTrackObject(k2dSceneObject* object);
   U32 getFrame() const { return mFrame; }
   // The angle (radians) the frame is turned by for a cell centre.
   F32 trackAngle(const Point2F& centre) const;

   static bool readBody1(k2dGunTurret* tile, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);
   static bool writeBody1(k2dGunTurret* tile, Stream& stream, U32 saveId, U32 context);

private:
   // A deleted image map or tracked object reads as none.
   SimObjectPtr<k2dImageMapDatablock> mImageMap;
   U32 mFrame;
   SimObjectPtr<k2dSceneObject> mTrackObject;

public:
   U32 turretLastSaveId;
   U32 turretStreamTag;
};
