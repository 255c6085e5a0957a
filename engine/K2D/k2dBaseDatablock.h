// k2dBaseDatablock: the base of every 2D datablock. It adds a validity flag
// that users test before touching a datablock, the name of a default
// configuration datablock kept for tools, and membership of the one global
// 2D datablock set (registered while it has members, always under the same
// id).
//
// k2dSceneGraphDatablock: presets the bin and physics settings of the scene
// graphs that name it as their "config" (read once, when a graph is added).
#pragma once

#include "console/consoleTypes.h"
#include "console/simDataBlock.h"

class k2dBaseDatablock : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   k2dBaseDatablock();
   static void registerFields();
   DECLARE_CONOBJECT(k2dBaseDatablock);

   bool onAdd() override;
   void onRemove() override;

   bool getIsValid() const { return mIsValid; }
   void setIsValid(bool valid) { mIsValid = valid; }
   void setDefaultConfig(const char* name);
   InternedString getDefaultConfig() const { return mDefaultConfig; }

protected:
   bool mIsValid;
   InternedString mDefaultConfig;
};

class k2dSceneGraphDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   k2dSceneGraphDatablock();
   static void registerFields();
   DECLARE_CONOBJECT(k2dSceneGraphDatablock);

   F32 containerBinSize;
   S32 containerBinCount;
   bool useLayerSorting;
   bool lastInFrontSorting;
   F32 scenePhysicsLimitFPS;
   F32 scenePhysicsTargetFPS;
   S32 scenePhysicsMaxIterations;
   bool scenePhysicsFPSActive;
};

namespace K2D
{
   // The set of every registered 2D datablock.
   SimSet* datablockSet();
   // Not null and valid.
   inline bool isValidDatablock(const k2dBaseDatablock* datablock)
   {
      return datablock && datablock->getIsValid();
   }
}

DefineConsoleType(Typek2dBaseDatablockPtr)
