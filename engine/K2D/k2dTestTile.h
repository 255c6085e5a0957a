// k2dTestTile: a sample active tile that fills its cell with a random colour
// whose brightness runs up and wraps once per second.
//
// k2dTestTileDatablock: the datablock class of the test tile.
#pragma once

#include "K2D/k2dActiveTile.h"
#include "core/color.h"

class k2dTestTileDatablock : public k2dActiveTileDatablock
{
   typedef k2dActiveTileDatablock Parent;

public:
   k2dTestTileDatablock() = default;
   DECLARE_CONOBJECT(k2dTestTileDatablock);
};

class k2dTestTile : public k2dActiveTile
{
   typedef k2dActiveTile Parent;

public:
   k2dTestTile();
   DECLARE_CONOBJECT(k2dTestTile);

   bool onAdd() override;
   void initialise() override;
   void integrateObject(F32 sceneTime, F32 elapsedTime, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewRect, const RectF& viewIntersection, const Point2F* corners) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;
   bool saveStream(Stream& stream, U32 saveId, U32 context) override;

   F32 getPhase() const { return mPhase; }
   F32 getOffset() const { return mOffset; }
   const ColorF& getColour() const { return mColour; }
   void setPhase(F32 phase) { mPhase = phase; }
   void setOffset(F32 offset) { mOffset = offset; }
   // The brightness the cell is drawn with now.
   F32 getBrightness() const;
   void setTestDatablock(k2dActiveTileDatablock* datablock) { mTestDatablock = datablock; }

   static bool readBody1(k2dTestTile* tile, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);
   static bool writeBody1(k2dTestTile* tile, Stream& stream, U32 saveId, U32 context);

private:
   F32 mPhase;
   F32 mOffset;
   ColorF mColour;
   SimObjectPtr<k2dActiveTileDatablock> mTestDatablock;

public:
   U32 testLastSaveId;
   U32 testStreamTag;
};
