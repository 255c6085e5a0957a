// k2dStaticSprite: the scene object that shows one frame of an image map
// stretched over its oriented rectangle. It holds the image map through a
// k2dImageMapRef, so the map's textures are built while any sprite shows it;
// everything else (placement, flips, blending, physics) is the scene
// object's.
#pragma once

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneObject.h"

class k2dStaticSprite : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dStaticSprite();
   ~k2dStaticSprite() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dStaticSprite);

   bool onAdd() override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   bool setImageMap(const char* name, U32 frame);
   bool setFrame(U32 frame);
   // The image map's object name when it is valid, else "".
   const char* getImageMap() const;
   U32 getFrame() const { return mFrame; }
   k2dImageMapDatablock* getImageMapDatablock() const { return mImageMap.get(); }

   // Stream body, version 3.
   static bool writeBody3(k2dStaticSprite* sprite, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody3(k2dStaticSprite* sprite, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   bool hasValidImageMap() const { return K2D::isValidDatablock(mImageMap.get()); }

   k2dImageMapRef mImageMap;
   InternedString mImageMapName;
   U32 mFrame;
   U32 mSpriteSerialiseId;
   U32 mSpriteStreamTag;
};
