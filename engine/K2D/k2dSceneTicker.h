// k2dSceneTicker: the one tickable object that advances every scene graph by
// the game loop's elapsed time, in the order the graphs were added. It is
// registered while at least one scene graph exists.
#pragma once

#include "console/simSet.h"
#include "core/iTickable.h"

class k2dSceneGraph;

class k2dSceneTicker : public SimObject, public virtual ITickable
{
   typedef SimObject Parent;

public:
   k2dSceneTicker();
   ~k2dSceneTicker() override;
   DECLARE_CONOBJECT(k2dSceneTicker);

   static k2dSceneTicker& instance();

   void interpolate(F32 delta) override { (void)delta; }
   void tick() override {}
   void advance(F32 seconds) override;

   // Registers the ticker when needed and appends the graph (once).
   void addSceneGraph(k2dSceneGraph* graph);
   // Takes the graph out; unregisters the ticker when none is left.
   void removeSceneGraph(k2dSceneGraph* graph);
   SimSet& getSceneGraphs() { return mSceneGraphs; }

private:
   SimSet mSceneGraphs;
};
