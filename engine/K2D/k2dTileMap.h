// k2dTileMap: the scene object that owns tile layers. Every scene graph makes
// one as its global tile map. It is never drawn, sends and receives no
// collisions and is not picked.
#pragma once

#include "K2D/k2dSceneObject.h"

class k2dTileMap : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dTileMap();
   DECLARE_CONOBJECT(k2dTileMap);

   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;

   U32 lastSaveId;
   U32 streamTag;
};
