#include "K2D/k2dTileMap.h"

IMPLEMENT_CONOBJECT(k2dTileMap);

k2dTileMap::k2dTileMap() : lastSaveId(0), streamTag(0x4D544432)
{
   mPickable = false;
   mCollisionSendAllowed = false;
   mCollisionReceiveAllowed = false;
}

void k2dTileMap::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   // A map is never drawn, whatever a script set.
   setVisible(false);
   Parent::integrateObject(sceneTime, dt, stats);
}
