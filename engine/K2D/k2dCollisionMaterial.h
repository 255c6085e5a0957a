// k2dCollisionMaterialDatablock: a named set of physical values (friction,
// restitution, density, mass, inertia, force scale, damping, automatic mass
// and inertia, immovable) copied into an object's physics record by
// k2dSceneObject::setCollisionMaterial; later changes do not reach objects
// that used it.
#pragma once

#include "K2D/k2dBaseDatablock.h"

class k2dCollisionMaterialDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   k2dCollisionMaterialDatablock();
   static void registerFields();
   DECLARE_CONOBJECT(k2dCollisionMaterialDatablock);

   F32 friction;
   F32 restitution;
   F32 density;
   F32 mass;
   F32 inertialMoment;
   F32 forceScale;
   F32 damping;
   bool autoMassInertia;
   bool immovable;
};
