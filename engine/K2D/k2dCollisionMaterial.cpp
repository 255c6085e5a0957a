// The collision material datablock: its defaults and fields.
#include "K2D/k2dCollisionMaterial.h"

// Sets the starting physical values of a collision material and ties each of them to a script
// field, so a datablock declared in script overrides just the values it names and keeps the
// defaults for the rest.
IMPLEMENT_CO_DATABLOCK(k2dCollisionMaterialDatablock);

k2dCollisionMaterialDatablock::k2dCollisionMaterialDatablock()
   : friction(0.3f), restitution(1.0f), density(0.01f), mass(1.0f), inertialMoment(16.6f), forceScale(1.0f),
     damping(0.0f), autoMassInertia(true), immovable(false)
{
}

void k2dCollisionMaterialDatablock::registerFields()
{
   Parent::registerFields();
   declareField("friction", TypeF32, Offset(friction, k2dCollisionMaterialDatablock));
   declareField("restitution", TypeF32, Offset(restitution, k2dCollisionMaterialDatablock));
   declareField("density", TypeF32, Offset(density, k2dCollisionMaterialDatablock));
   declareField("mass", TypeF32, Offset(mass, k2dCollisionMaterialDatablock));
   // The string is the name scripts use and Offset takes the member's own name; here, and for
   // automassinertia, the two differ in case.
   declareField("inertialmoment", TypeF32, Offset(inertialMoment, k2dCollisionMaterialDatablock));
   declareField("forceScale", TypeF32, Offset(forceScale, k2dCollisionMaterialDatablock));
   declareField("damping", TypeF32, Offset(damping, k2dCollisionMaterialDatablock));
   declareField("automassinertia", TypeBool, Offset(autoMassInertia, k2dCollisionMaterialDatablock));
   declareField("immovable", TypeBool, Offset(immovable, k2dCollisionMaterialDatablock));
}
