#include "K2D/k2dSceneTicker.h"

#include "K2D/k2dSceneGraph.h"
#include "console/simBase.h"

IMPLEMENT_CONOBJECT(k2dSceneTicker);

k2dSceneTicker::k2dSceneTicker() = default;

k2dSceneTicker::~k2dSceneTicker() = default;

k2dSceneTicker& k2dSceneTicker::instance()
{
   // Made on first use and kept to the end of the process, so it outlives
   // every scene graph.
   static k2dSceneTicker* ticker = V_NEW k2dSceneTicker;
   return *ticker;
}

void k2dSceneTicker::advance(F32 seconds)
{
   // A graph's update may remove graphs (its own included): walk by index
   // and look at the set again after every call.
   for (U32 i = 0; i < mSceneGraphs.size(); i++)
   {
      k2dSceneGraph* graph = static_cast<k2dSceneGraph*>(mSceneGraphs.at(i));
      graph->processFrame(seconds);
      if (mSceneGraphs.at(i) != graph)
         i--;
   }
}

void k2dSceneTicker::addSceneGraph(k2dSceneGraph* graph)
{
   // A fresh id each time: one kept from before a restart of the object
   // system could be handed to another object too.
   if (!isProperlyAdded() && Sim::isStarted())
      addToSim(Sim::takeNextObjectId());
   mSceneGraphs.moveToEnd(graph);
}

void k2dSceneTicker::removeSceneGraph(k2dSceneGraph* graph)
{
   if (mSceneGraphs.isMember(graph))
      mSceneGraphs.detachObject(graph);
   if (mSceneGraphs.empty() && isProperlyAdded())
      removeFromSim();
}
