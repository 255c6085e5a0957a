// The 2D datablock base, the global 2D datablock set, the scene graph
// datablock and the datablock pointer console type.
#include "K2D/k2dBaseDatablock.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simObjectRefType.h"
#include "core/stringTable.h"

#include <cstdio>

// Gathers the registered 2D datablocks in one shared set and keeps the validity flag that their
// users test. The first datablock to be added registers the set with the object system, and
// removing the last one takes it out again, while the set object itself lives on for the next
// round. Derived datablocks do their own checks first and then call the base onAdd, which joins
// the set and marks them valid. The scene graph datablock only adds default settings and their
// script fields to this.
IMPLEMENT_CO_DATABLOCK(k2dBaseDatablock);
IMPLEMENT_CO_DATABLOCK(k2dSceneGraphDatablock);

namespace
{
   // The set keeps the id it was first registered under.
   SimId gDatablockSetId = 0;
}

SimSet* K2D::datablockSet()
{
   // Built on the first call and not deleted here, so the pointer stays usable while the set is
   // unregistered.
   static SimSet* set = V_NEW SimSet;
   return set;
}

k2dBaseDatablock::k2dBaseDatablock() : mIsValid(false), mDefaultConfig(gStringTable->intern(""))
{
}

void k2dBaseDatablock::registerFields()
{
   Parent::registerFields();
   declareField("defaultConfig", TypeString, Offset(mDefaultConfig, k2dBaseDatablock),
                "Datablock applied to objects using this datablock.");
}

bool k2dBaseDatablock::onAdd()
{
   // The datablock itself is registered first; if that fails, the set is left untouched.
   if (!Parent::onAdd())
      return false;
   SimSet* set = K2D::datablockSet();
   if (!set->isProperlyAdded())
   {
      // The old id is taken again. Should another object hold it by now, or
      // could the object system still hand it out (it was restarted and
      // counts from its first id again), the set takes a new one.
      bool reusable = gDatablockSetId && gDatablockSetId < Sim::peekNextObjectId() && !Sim::objectById(gDatablockSetId);
      // With an old id of 1500 and a restarted counter at 1200, 1500 could still be handed out, so
      // a fresh id is taken.
      bool added = reusable ? set->addToSim(gDatablockSetId) : set->addToSim(Sim::takeNextObjectId());
      // The id is remembered only on success, so a failed attempt does not overwrite the earlier
      // one.
      if (added)
         gDatablockSetId = set->getId();
   }
   set->addObject(this);
   // Set unconditionally, so a derived onAdd has to finish its own checks before it calls this
   // one.
   mIsValid = true;
   return true;
}

void k2dBaseDatablock::onRemove()
{
   SimObject::onRemove();
   SimSet* set = K2D::datablockSet();
   set->detachObject(this);
   // Tested after the detach, so that the datablock now leaving no longer counts as a member.
   if (set->empty() && set->isProperlyAdded())
      set->removeFromSim();
   // Code that still holds a pointer during removal now gets false from K2D::isValidDatablock.
   mIsValid = false;
}

void k2dBaseDatablock::setDefaultConfig(const char* name)
{
   mDefaultConfig = gStringTable->intern(name ? name : "");
}

k2dSceneGraphDatablock::k2dSceneGraphDatablock()
   : containerBinSize(20.0f), containerBinCount(256), useLayerSorting(true), lastInFrontSorting(true),
     scenePhysicsLimitFPS(0.5f), scenePhysicsTargetFPS(80.0f), scenePhysicsMaxIterations(3),
     scenePhysicsFPSActive(false)
{
}

void k2dSceneGraphDatablock::registerFields()
{
   Parent::registerFields();
   declareField("containerBinSize", TypeF32, Offset(containerBinSize, k2dSceneGraphDatablock));
   declareField("containerBinCount", TypeS32, Offset(containerBinCount, k2dSceneGraphDatablock));
   declareField("useLayerSorting", TypeBool, Offset(useLayerSorting, k2dSceneGraphDatablock));
   declareField("lastInFrontSorting", TypeBool, Offset(lastInFrontSorting, k2dSceneGraphDatablock));
   declareField("scenePhysicsLimitFPS", TypeF32, Offset(scenePhysicsLimitFPS, k2dSceneGraphDatablock));
   declareField("scenePhysicsTargetFPS", TypeF32, Offset(scenePhysicsTargetFPS, k2dSceneGraphDatablock));
   declareField("scenePhysicsMaxIterations", TypeS32, Offset(scenePhysicsMaxIterations, k2dSceneGraphDatablock));
   declareField("scenePhysicsFPSActive", TypeBool, Offset(scenePhysicsFPSActive, k2dSceneGraphDatablock));
}

//-----------------------------------------------------------------------------
// The datablock pointer type.

ConsoleRefType(k2dBaseDatablockPtr, "k2dBaseDatablock", k2dBaseDatablock,
               SimObjectRefText::datablock("k2dBaseDatablock"))

namespace
{
   struct InspectorName
   {
      InspectorName() { gConsoleTypeTypek2dBaseDatablockPtrInstance.setInspectorClassName("k2dBaseDatablock"); }
   };
   // Objects at file scope are initialised in the order they are defined, so this one has to stay
   // below the console type it configures.
   InspectorName gInspectorName;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleFunction(getK2DDatablockSet, S32, 1, 1, "Retrieves the datablock-set for K2D.")
{
   // Zero until the set is first registered; afterwards the last id is returned even while the set
   // is empty and unregistered.
   return S32(gDatablockSetId);
}

ConsoleMethod(k2dBaseDatablock, setDefaultConfigDatablock, void, 3, 3,
              "Sets the datablock to be applied to objects using this image map.")
{
   ScriptNumbers numbers("k2dBaseDatablock", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setDefaultConfig(argv[2]);
}

ConsoleMethod(k2dBaseDatablock, getDefaultConfigDatablock, const char*, 2, 2,
              "Gets the datablock being applied to objects using this image map.")
{
   return object->getDefaultConfig();
}

ConsoleMethod(k2dBaseDatablock, getDatablockClassName, const char*, 2, 2, "Gets datablocks unique classname.")
{
   return object->getClassName();
}
