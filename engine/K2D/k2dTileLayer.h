// k2dTileLayer: a scene object holding a fixed grid of tile cells. Each
// non-empty cell shows one tile node of the layer's tile map and carries a
// script, custom data, its own collision record and flip flags. The layer
// pans and wraps its grid, draws the visible cells through the scene's
// camera (quads through the quad batch), raises each tile's script once on
// the map's "onTileScript", and hands the scene the collision records of the
// tiles near another object; it never sends collisions itself. Its stream
// part is "2DTL" (versions 2 and 3).
#pragma once

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dTileMap.h"

class k2dTileLayer : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   struct k2dTileCell
   {
      U32 placedInStep;
      // The collision query that last listed the cell's record.
      U32 listedInQuery;
      k2dTileMap::cRootTileNode* node;
      k2dPhysics* collision;
      bool collisionActive;
      bool flipX, flipY;
      bool scriptActioned;
      InternedString script;
      InternedString customData;
   };

   // Grids hold at most this many cells (a count from a file or a script
   // beyond it is refused).
   static const U32 MaxCells = 1u << 24;
   // The smallest tile edge (the smallest size a collision record takes):
   // smaller sizes, and sizes that are no finite number, are refused by
   // setTileSize, the tile map's createTileLayer and the stream reader.
   static constexpr F32 MinTileSize = 0.0001f;
   static bool isValidTileSize(F32 sizeX, F32 sizeY);

   k2dTileLayer();
   explicit k2dTileLayer(k2dTileMap* map);
   ~k2dTileLayer() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dTileLayer);

   bool onAdd() override;
   void onRemove() override;
   void onSceneJoined() override;
   // Object save text: with the persistent fields, a row per tile with its
   // collision settings and shape ("tileCollisionCount", "tileCollision" +
   // n: "x y " and the tile's collision text). The layer's own fields,
   // applied when the text runs, reach every tile; the rows, applied once
   // the layer is registered and holds its tiles, give each its own again.
   void emitFields(Stream& stream, U32 level) override;
   void setFlip(bool, bool) override {}
   void setFlipX(bool) override {}
   void setFlipY(bool) override {}
   void setCollisionPolyCustom(U32 count, const k2dVector* points) override;
   Vector<k2dPhysics*>& getCollisionPhysicsList(const RectF& area) override;
   bool checkCollisionSend(F32 elapsed, k2dCollisionStatus& status, k2dDebugStats* stats) override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   // Raises the "onTileScript" callbacks of the tile scripts met while the
   // frame was drawn, in the order met. Run by the canvas when the frame
   // ends, outside every walk over controls and scene objects, so that a
   // callback may delete anything (tiles, layers, other objects, the scene,
   // the window). A layer or map deleted meanwhile raises nothing.
   static void raiseDrawnTileScripts();
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   // ---- grid and cells (k2dTileLayer.cpp)
   bool getTileCell(U32 x, U32 y, k2dTileCell*& cell) const;
   // False (grid left as none) when the count is 0 or above MaxCells.
   bool initialiseGrid(U32 countX, U32 countY, F32 sizeX, F32 sizeY);
   void createTileCell(U32 x, U32 y, k2dTileMap::cRootTileNode* node);
   void clearLayerTiles();
   void clearLayerGrid();
   k2dTileMap* getTileMap() const { return mTileMap; }
   // Collision records of cleared tiles kept until the step using them ends.
   U32 getRetiredCollisionCount() const { return mRetiredCollisions.size(); }
   void setTileMap(k2dTileMap* map) { mTileMap = map; }
   // The map the layer takes nodes from: its tile map while that map lists
   // it (or while the layer is a map's scratch copy during a file check).
   k2dTileMap* getNodeMap() const;
   void setScratch(bool on) { mScratch = on; }
   bool hasGrid() const { return mGrid != nullptr; }

   // ---- placing, settings and queries
   bool setStaticTile(U32 x, U32 y, const char* imageMapName, U32 frame);
   bool setAnimatedTile(U32 x, U32 y, const char* animationName, bool forceUnique);
   S32 setActiveTile(U32 x, U32 y, const char* className, const char* datablockName);
   bool setTileScript(U32 x, U32 y, const char* script);
   bool setTileCustomData(U32 x, U32 y, const char* data);
   bool setTileCollisionActive(U32 x, U32 y, bool receive);
   bool setTileCollisionPolyPrimitive(U32 x, U32 y, U32 edges);
   bool setTileCollisionPolyCustom(U32 x, U32 y, U32 count, const k2dVector* points);
   bool setTileCollisionScale(U32 x, U32 y, const Point2F& scale);
   bool setTileFlip(U32 x, U32 y, bool flipX, bool flipY);
   bool getTileFlip(U32 x, U32 y, bool& flipX, bool& flipY) const;
   const char* getTileScript(U32 x, U32 y) const;
   bool getTileScriptActioned(U32 x, U32 y) const;
   const char* getTileCustomData(U32 x, U32 y) const;
   // The tile type and collision texts of the script methods ("" for an
   // outside or empty tile).
   const char* getTileTypeText(U32 x, U32 y) const;
   const char* getTileCollisionText(U32 x, U32 y) const;
   void clearTile(U32 x, U32 y);
   void resizeLayer(U32 newCountX, U32 newCountY);
   void setTileSize(F32 sizeX, F32 sizeY);
   void setWrap(bool wrapX, bool wrapY)
   {
      mWrapX = wrapX;
      mWrapY = wrapY;
   }
   // Infinite or NaN values are refused (console error, old values kept).
   void setPanPosition(F32 panX, F32 panY);
   void setAutoPan(F32 autoPanX, F32 autoPanY);
   void setAutoPanPolar(F32 angle, F32 speed);
   void setGridActive(bool on) { mGridActive = on; }
   void setCustomIconActive(bool on) { mCustomIconActive = on; }
   void setScriptIconActive(bool on) { mScriptIconActive = on; }
   void setCursorIconActive(bool active, F32 blinkTime);
   void setCursorPosition(S32 x, S32 y);
   bool setTileIcons(const char* imageMapName);
   void resetLayer();
   bool worldToTile(const Point2F& world, U32& x, U32& y) const;

   U32 getTileCountX() const { return mTileCountX; }
   U32 getTileCountY() const { return mTileCountY; }
   F32 getTileSizeX() const { return mTileSizeX; }
   F32 getTileSizeY() const { return mTileSizeY; }
   bool getWrapX() const { return mWrapX; }
   bool getWrapY() const { return mWrapY; }
   F32 getPanX() const { return mPanX; }
   F32 getPanY() const { return mPanY; }
   F32 getAutoPanX() const { return mAutoPanX; }
   F32 getAutoPanY() const { return mAutoPanY; }
   bool getCursorShown() const { return mCursorShown; }
   InternedString getLayerFile() const { return mLayerFile; }
   const Vector<k2dPhysics*>& getDebugCollisionList() const { return mDebugCollisionList; }

   // ---- files (k2dTileLayerStream.cpp)
   bool saveTileLayer(const char* fileName);
   bool loadTileLayer(const char* fileName);
   // The LayerFile field's set callback.
   void applyLayerFile(const char* value);
   static bool writeBody3(k2dTileLayer* layer, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody2(k2dTileLayer* layer, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);
   static bool readBody3(k2dTileLayer* layer, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

   // The tiles drawn in the last camera draw and the quads they gave
   // (benchmarks and tests read these).
   U32 getLastDrawnTiles() const { return mLastDrawnTiles; }

private:
   friend struct k2dTileLayerDraw;
   void constructCommon();
   // Takes the old tile's settings, for a placing operation.
   struct KeptSettings
   {
      bool flipX = false, flipY = false, collisionActive = false;
      InternedString script = nullptr, customData = nullptr;
      Vector<k2dVector> polygon;
   };
   void keepSettings(U32 x, U32 y, KeptSettings& kept) const;
   void restoreSettings(U32 x, U32 y, const KeptSettings& kept);
   void placeNode(U32 x, U32 y, k2dTileMap::cRootTileNode* node, const KeptSettings& kept);
   // A static tile of a valid image map on any frame (one past the sheet
   // draws its last frame), over whatever the cell held.
   void placeStaticTile(k2dTileMap* map, U32 x, U32 y, k2dImageMapDatablock* imageMap, U32 frame);
   // A cell's collision record is retired, not freed, while the scene may
   // still hold contacts with it: freed once the scene has stepped on.
   void retireCollision(k2dPhysics* record);
   void freeRetiredCollisions(bool all);
   bool readBody(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy,
                 bool withCustomData);
   // 1 read, 0 a bad file, -1 not opened.
   S32 readFile(const char* path, bool dryRun);
   U32 currentStep() const;

   InternedString mLayerFile;
   // LayerFile was set while no tile map could take the layer: the file is
   // loaded when the layer joins a scene that has one.
   bool mLayerFilePending = false;
   // Applies the collision rows of the save text to the tiles and removes
   // them; nothing while the layer holds no grid.
   void applyCollisionRows();
   U32 mTileCountX, mTileCountY;
   F32 mTileSizeX, mTileSizeY;
   k2dTileCell** mGrid;
   SimObjectPtr<k2dTileMap> mTileMap;
   bool mScratch;
   bool mWrapX, mWrapY;
   F32 mPanX, mPanY;
   F32 mAutoPanX, mAutoPanY;
   bool mGridActive;
   bool mScriptIconActive;
   bool mCustomIconActive;
   bool mCursorIconActive;
   F32 mCursorBlinkTime;
   F32 mCursorBlinkTimer;
   bool mCursorShown;
   S32 mCursorX, mCursorY;
   k2dImageMapRef mTileIcons;
   Vector<k2dPhysics*> mDebugCollisionList;
   struct Retired
   {
      k2dPhysics* record;
      U32 step;
   };
   Vector<Retired> mRetiredCollisions;
   U32 mLastDrawnTiles;
   // Collision queries so far (cells listed in the current one carry it),
   // and whether one was cut short at the visit limit yet; whether a
   // drawing was.
   U32 mCollisionQuery;
   bool mCollisionCutWarned;
   bool mDrawCutWarned;

public:
   U32 lastSaveId;
   U32 streamTag;
};
