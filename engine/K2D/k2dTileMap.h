// k2dTileMap: the scene object that owns a set of tile layers and the tile
// nodes they share. A node says what a cell shows: a static image-map frame,
// a running animation or an active tile object. Every cell showing the same
// frame refers to one static node and (unless asked otherwise) every cell
// showing the same animation to one animation node, so those cells animate
// in step. The map is never drawn and takes no part in collisions; it steps
// the shared animations and active tiles once per physics step, and saves
// and loads tile-map files ("2DTM").
#pragma once

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneObject.h"

class k2dActiveTile;
class k2dAnimationController;
class k2dAnimationDatablock;
class k2dTileLayer;

class k2dTileMap : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   enum NodeKind : U32
   {
      NodeStatic = 0,
      NodeAnimated = 1,
      NodeActive = 2,
   };

   // What a cell shows; refCount counts the cells that refer to the node.
   struct cRootTileNode
   {
      explicit cRootTileNode(U32 k) : kind(k), refCount(0) {}
      virtual ~cRootTileNode() = default;
      U32 kind;
      U32 refCount;
   };
   struct cStaticTileNode : cRootTileNode
   {
      cStaticTileNode() : cRootTileNode(NodeStatic), frame(0) {}
      k2dImageMapRef imageMap;   // weak reference plus one texture lock
      U32 frame;
   };
   struct cAnimationTileNode : cRootTileNode
   {
      cAnimationTileNode();
      ~cAnimationTileNode() override;
      k2dAnimationController* controller;
   };
   struct cActiveTileNode : cRootTileNode
   {
      cActiveTileNode() : cRootTileNode(NodeActive) {}
      SimObjectPtr<k2dActiveTile> tile;
   };

   k2dTileMap();
   ~k2dTileMap() override;
   DECLARE_CONOBJECT(k2dTileMap);

   void onRemove() override;
   void onDeleteNotice(SimObject* object) override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   // ---- layers
   S32 createTileLayer(U32 countX, U32 countY, F32 sizeX, F32 sizeY);
   void addTileLayer(k2dTileLayer* layer);
   S32 removeTileLayer(k2dTileLayer* layer);
   void deleteAllLayers();
   void deleteTileLayer(U32 index);
   void deleteTileLayerId(S32 id);
   U32 getTileLayerCount() const { return layers.size(); }
   S32 getTileLayer(U32 index) const;
   k2dTileLayer* getTileLayerObject(U32 index) const { return index < layers.size() ? layers[index] : nullptr; }
   void setAllLayersToParent();

   // ---- files
   bool loadTileMapDataBlock(const char* name);
   bool saveTileMap(const char* fileName);
   bool loadTileMap(const char* fileName);

   // ---- nodes
   cStaticTileNode* createStaticTileNode();
   cAnimationTileNode* createAnimationTileNode(const char* animationName);
   // Only classes that are (or derive from) k2dActiveTile are created.
   cActiveTileNode* createActiveTileNode(const char* className, const char* datablockName);
   cStaticTileNode* findStaticTileNode(k2dImageMapDatablock* imageMap, U32 frame) const;
   cAnimationTileNode* findAnimationTileNode(k2dAnimationDatablock* animation) const;
   void releaseTileNode(cRootTileNode* node);
   U32 getNodeCount() const { return allNodes.size(); }
   U32 getControllerCount() const { return controllers.size(); }
   U32 getActiveTileCount() const { return activeTiles.size(); }
   // The tile object of the i-th active node (null when a script deleted it).
   k2dActiveTile* getActiveTile(U32 index) const;

   // Stream body, version 2.
   static bool writeBody2(k2dTileMap* map, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody2(k2dTileMap* map, Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                         bool copy);

   // Files hold at most this many layers.
   static const U32 MaxFileLayers = 4096;

   Vector<k2dTileLayer*> layers;
   Vector<cRootTileNode*> allNodes;
   Vector<k2dAnimationController*> controllers;
   // The active nodes: their tile objects are the map's active tiles (held
   // through the nodes' weak references, as scripts may delete them).
   Vector<cActiveTileNode*> activeTiles;
   U32 lastSaveId;
   U32 streamTag;

private:
   // Joins a layer this map owns (child mark, scene, delete notice, list).
   void adoptLayer(k2dTileLayer* layer);
   // 1 read, 0 a bad file, -1 not opened.
   S32 readFile(const char* path, bool dryRun);
};
