// k2dActiveTile: an object that lives in a tile-layer cell instead of a plain
// image. The tile map creates it by class name, steps it once per physics
// step, lets it draw itself inside its cell's quad and lets it write and read
// its own state inside the layer's stream. The base defines the five hooks
// (all empty) and the versioned stream frame ("2DAT") every active tile class
// repeats for its own part.
//
// k2dActiveTileDatablock: the datablock class of active tiles.
#pragma once

#include "K2D/k2dBaseDatablock.h"
#include "console/simObject.h"
#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class Stream;
class k2dSceneGraph;
class k2dSceneObject;
struct k2dDebugStats;

class k2dActiveTileDatablock : public k2dBaseDatablock
{
   typedef k2dBaseDatablock Parent;

public:
   k2dActiveTileDatablock() = default;
   DECLARE_CONOBJECT(k2dActiveTileDatablock);
};

class k2dActiveTile : public SimObject
{
   typedef SimObject Parent;

public:
   k2dActiveTile();
   DECLARE_CONOBJECT(k2dActiveTile);

   bool onAdd() override;

   // ---- the hooks the tile map and the tile layer call
   // After registration, and again at every reset of the tile's layer.
   virtual void initialise() {}
   // Once per physics step, after the map advanced its tile animations.
   virtual void integrateObject(F32 sceneTime, F32 elapsedTime, k2dDebugStats* stats)
   {
      (void)sceneTime;
      (void)elapsedTime;
      (void)stats;
   }
   // While the layer draws the tile's cell: the layer's two rectangles and
   // the cell's corners (upper-left, upper-right, lower-right, lower-left),
   // with 2D texturing on, MODULATE and the layer's blending set.
   virtual void renderObject(const RectF& viewRect, const RectF& viewIntersection, const Point2F* corners)
   {
      (void)viewRect;
      (void)viewIntersection;
      (void)corners;
   }
   // The tile's stream part, with the layer's load (save) context.
   virtual bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy);
   virtual bool saveStream(Stream& stream, U32 saveId, U32 context);

   void setDatablock(k2dActiveTileDatablock* datablock) { mDatablock = datablock; }
   k2dActiveTileDatablock* getDatablock() const { return mDatablock; }

   // Whether a class of that name exists and is (or derives from)
   // k2dActiveTile: only such names may be instantiated for a cell.
   static bool isActiveTileClass(const char* className);

   // The base's version-1 body: empty.
   static bool readBody1(k2dActiveTile* tile, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);
   static bool writeBody1(k2dActiveTile* tile, Stream& stream, U32 saveId, U32 context);

protected:
   SimObjectPtr<k2dActiveTileDatablock> mDatablock;

public:
   U32 lastSaveId;
   U32 streamTag;
};
