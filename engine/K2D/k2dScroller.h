// k2dScroller: a scene object that fills its rectangle with frame 0 of a
// FULL-mode image map, repeated a chosen number of times in each axis, and
// pans the image inside the rectangle at a constant speed. Everything else
// is the scene object's. Stream part "2DSC".
#pragma once

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneObject.h"
#include "qgl/textureManager.h"

class k2dScroller : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dScroller();
   ~k2dScroller() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dScroller);

   bool onAdd() override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   bool setImageMap(const char* name);
   // Repeats are never below 0.0001 (a smaller value is warned about and
   // raised to it).
   void setRepeat(F32 x, F32 y);
   void setScroll(F32 x, F32 y);
   // Positions in world units, stored in repeat units wrapped into (-1, 1).
   void setScrollPosition(F32 x, F32 y);
   void setScrollPositionX(F32 x);
   void setScrollPositionY(F32 y);
   // Angle in degrees (0 scrolls toward -y, 90 toward +x) and speed.
   void setScrollPolar(F32 angle, F32 speed);

   // The image map's name while it is valid, else "".
   const char* getImageMapName() const;
   InternedString getAcceptedImageMap() const { return mImageMapName; }
   F32 getRepeatX() const { return mRepeatX; }
   F32 getRepeatY() const { return mRepeatY; }
   F32 getScrollX() const { return mScrollX; }
   F32 getScrollY() const { return mScrollY; }
   F32 getScrollPositionX() const { return mScrollPositionX; }
   F32 getScrollPositionY() const { return mScrollPositionY; }
   // Which axes draw clamped (repeat 1, no speed, no offset).
   bool getClampX() const;
   bool getClampY() const;

   // Stream body, version 4.
   static bool writeBody4(k2dScroller* scroller, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody4(k2dScroller* scroller, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

   // The most repeats a scroller cuts into quads a frame, counted in view,
   // where no texture repeats its picture exactly (a driver that takes
   // only powers of two): past it the middle ones are drawn.
   static const U32 MaxRepeatQuads = 16384;

private:
   bool hasValidImageMap() const { return K2D::isValidDatablock(mImageMap.get()); }

   F32 mRepeatX, mRepeatY;
   F32 mScrollX, mScrollY;
   k2dImageMapRef mImageMap;
   InternedString mImageMapName;
   F32 mScrollPositionX, mScrollPositionY;
   U32 mScrollerSerialiseId;
   U32 mScrollerStreamTag;
   // The warning about too many repeats to draw was given.
   bool mRepeatCutWarned;
   // The texture repeating the image map's picture exactly, and the file
   // it was made of.
   TextureRef mPattern;
   InternedString mPatternImage = nullptr;
};
