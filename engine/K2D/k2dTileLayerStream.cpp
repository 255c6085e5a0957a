// The tile layer's stream part ("2DTL": version 3 written, version 2 read
// with a warning), tile-layer files, the LayerFile field and the tiles'
// collision rows of the object save text.
#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dTileLayer.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
   bool refuseOldWrite(k2dTileLayer*, Stream&, U32, U32)
   {
      return false;
   }

   const K2D::StreamVersion<k2dTileLayer> kLayerVersions[] = {
      {2, 1, &k2dTileLayer::readBody2, &refuseOldWrite},
      {3, 0, &k2dTileLayer::readBody3, &k2dTileLayer::writeBody3},
   };
   const U32 kLayerVersion = 3;

   InternedString interned(const char* text)
   {
      return gStringTable->intern(text, true);
   }
}

bool k2dTileLayer::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (serialiseId == lastSaveId)
      return true;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   if (!K2D::writeStreamPart("k2dTileLayer", this, stream, streamTag, kLayerVersion, kLayerVersions, serialiseId,
                             referenceNumber))
      return false;
   lastSaveId = serialiseId;
   return true;
}

bool k2dTileLayer::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dTileLayer", this, stream, streamTag, kLayerVersions, graph, references, copy);
}

bool k2dTileLayer::writeBody3(k2dTileLayer* layer, Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (!(stream.write(layer->mTileCountX) && stream.write(layer->mTileCountY) && stream.write(layer->mTileSizeX) &&
         stream.write(layer->mTileSizeY) && stream.write(layer->mWrapX) && stream.write(layer->mWrapY) &&
         stream.write(layer->mPanX) && stream.write(layer->mPanY) && stream.write(layer->mAutoPanX) &&
         stream.write(layer->mAutoPanY)))
      return false;
   for (U32 x = 0; x < layer->mTileCountX; x++)
      for (U32 y = 0; y < layer->mTileCountY; y++)
      {
         k2dTileCell* cell = layer->mGrid ? layer->mGrid[x + y * layer->mTileCountX] : nullptr;
         // An active tile whose object a script deleted has nothing to save.
         if (cell && cell->node->kind == k2dTileMap::NodeActive &&
             !static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile)
            cell = nullptr;
         stream.write(cell != nullptr);
         if (!cell)
            continue;
         if (!stream.write(cell->node->kind))
            return false;
         switch (cell->node->kind)
         {
         case k2dTileMap::NodeStatic:
         {
            k2dTileMap::cStaticTileNode* node = static_cast<k2dTileMap::cStaticTileNode*>(cell->node);
            k2dImageMapDatablock* imageMap = node->imageMap.get();
            const char* name = K2D::isValidDatablock(imageMap) && imageMap->getName() ? imageMap->getName() : "";
            K2D::writeText(stream, name);
            if (!stream.write(node->frame))
               return false;
            break;
         }
         case k2dTileMap::NodeAnimated:
         {
            k2dTileMap::cAnimationTileNode* node = static_cast<k2dTileMap::cAnimationTileNode*>(cell->node);
            InternedString name = node->controller->getAnimationName();
            K2D::writeText(stream, name ? name : "");
            if (!stream.write(node->refCount <= 1))
               return false;
            break;
         }
         case k2dTileMap::NodeActive:
         {
            k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile;
            k2dActiveTileDatablock* datablock = tile->getDatablock();
            K2D::writeText(stream, tile->getClassName());
            K2D::writeText(stream, datablock && datablock->getName() ? datablock->getName() : "");
            if (!tile->saveStream(stream, serialiseId, referenceNumber))
               return false;
            break;
         }
         default:
            return false;
         }
         if (!cell->collision->saveStream(stream, serialiseId, 0))
            return false;
         K2D::writeText(stream, cell->customData);
         K2D::writeText(stream, cell->script);
         if (!(stream.write(cell->scriptActioned) && stream.write(cell->collisionActive) &&
               stream.write(cell->flipX) && stream.write(cell->flipY)))
            return false;
      }
   return true;
}

bool k2dTileLayer::readBody2(k2dTileLayer* layer, Stream& stream, k2dSceneGraph* graph,
                             Vector<k2dSceneObject*>& references, bool copy)
{
   return layer->readBody(stream, graph, references, copy, false);
}

bool k2dTileLayer::readBody3(k2dTileLayer* layer, Stream& stream, k2dSceneGraph* graph,
                             Vector<k2dSceneObject*>& references, bool copy)
{
   return layer->readBody(stream, graph, references, copy, true);
}

bool k2dTileLayer::readBody(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy,
                            bool withCustomData)
{
   K2D::StreamReader in(stream);
   const U32 countX = in.u32();
   const U32 countY = in.u32();
   // The tile size lays out every tile, so it is read as it stands: an
   // infinite or NaN one is checked below.
   F32 sizeX = in.get<F32>();
   F32 sizeY = in.get<F32>();
   const bool wrapX = in.flag();
   const bool wrapY = in.flag();
   const F32 panX = in.f32();
   const F32 panY = in.f32();
   const F32 autoPanX = in.f32();
   const F32 autoPanY = in.f32();
   if (!in.ok() || stream.getStatus() == Stream::StreamEOS)
      return false;
   // Every tile record takes at least one byte, and tiles have a size.
   const U64 cells = U64(countX) * U64(countY);
   if (cells == 0 || cells > MaxCells || cells > in.remaining())
   {
      Con::warn("k2dTileLayer::loadStream() - Invalid Tile Count [%u/%u]!", countX, countY);
      return false;
   }
   if (!std::isfinite(sizeX) || !std::isfinite(sizeY))
   {
      // Under a watch (a tile map reading its layers) the layer is read
      // whole at a stand-in size, so what follows stays in step, and the
      // map leaves it out; alone, the read fails.
      if (!K2D::noteBadValue())
      {
         Con::warn("k2dTileLayer::loadStream() - Invalid Tile Size [%f/%f]!", sizeX, sizeY);
         return false;
      }
      sizeX = sizeY = 1.0f;
   }
   if (!isValidTileSize(sizeX, sizeY))
   {
      Con::warn("k2dTileLayer::loadStream() - Invalid Tile Size [%f/%f]!", sizeX, sizeY);
      return false;
   }
   clearLayerGrid();
   if (!initialiseGrid(countX, countY, sizeX, sizeY))
      return false;
   setWrap(wrapX, wrapY);
   setPanPosition(panX, panY);
   setAutoPan(autoPanX, autoPanY);

   // A tile is read whole before it is placed. One on a frame its image
   // map no longer has (a sheet cut to fewer cells) is placed and draws the
   // image map's last frame, as a frame past the end is drawn; one whose
   // image map or animation is gone is left out. A line each for the layer.
   struct Noted
   {
      U32 count = 0, x = 0, y = 0, frame = 0;
      char name[256] = "";
      void note(U32 atX, U32 atY, const char* what, U32 which)
      {
         if (count++ > 0)
            return;
         x = atX;
         y = atY;
         frame = which;
         std::snprintf(name, sizeof(name), "%s", what);
      }
   } pastSheet, leftOut;
   k2dTileMap* map = getNodeMap();
   char name[256], second[256];
   for (U32 x = 0; x < countX; x++)
      for (U32 y = 0; y < countY; y++)
      {
         const bool present = in.flag();
         if (!in.ok() || stream.getStatus() == Stream::StreamEOS)
            return false;
         if (!present)
            continue;
         const U32 kind = in.u32();
         if (!in.ok())
            return false;
         switch (kind)
         {
         case k2dTileMap::NodeStatic:
         {
            in.text(name);
            const U32 frame = in.u32();
            if (!in.ok())
               return false;
            if (!map)
            {
               Con::warn("k2dTileLayer::loadStream() - Layer is not in a Tile Map!");
               return false;
            }
            k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
            if (!K2D::isValidDatablock(imageMap))
            {
               leftOut.note(x, y, name, frame);
               break;
            }
            if (frame >= imageMap->getFrameCount())
               pastSheet.note(x, y, name, frame);
            placeStaticTile(map, x, y, imageMap, frame);
            break;
         }
         case k2dTileMap::NodeAnimated:
         {
            in.text(name);
            const bool unique = in.flag();
            if (!in.ok())
               return false;
            if (!K2D::isValidDatablock(dynamic_cast<k2dAnimationDatablock*>(Sim::lookupObject(name))))
            {
               leftOut.note(x, y, name, 0);
               break;
            }
            if (!setAnimatedTile(x, y, name, unique))
               return false;
            break;
         }
         case k2dTileMap::NodeActive:
         {
            in.text(name);
            in.text(second);
            if (!in.ok() || setActiveTile(x, y, name, second) == 0)
               return false;
            k2dTileCell* cell = mGrid[x + y * mTileCountX];
            k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile;
            if (!tile || !tile->loadStream(stream, graph, references, copy))
               return false;
            break;
         }
         default:
            Con::warn("k2dTileLayer::loadStream() - Invalid Tile Type %u!", kind);
            return false;
         }
         // A tile left out still has its record read, into a record of its
         // own, so the tiles after it are read in step.
         k2dTileCell* cell = mGrid[x + y * mTileCountX];
         std::optional<k2dPhysics> leftOutCollision;
         k2dPhysics* collision = cell ? cell->collision : &leftOutCollision.emplace();
         if (!collision->loadStream(stream, graph, references, copy))
            return false;
         // The text stays data: a tile's script reaches onTileScript as its
         // third argument and is never evaluated by the engine.
         char data[256] = "";
         if (withCustomData)
            in.text(data);
         char script[256];
         in.text(script);
         const bool actioned = in.flag();
         const bool collisionActive = in.flag();
         const bool flipX = in.flag();
         const bool flipY = in.flag();
         // A file stream reads past its end as zeros: such a record is cut.
         if (!in.ok() || stream.getStatus() == Stream::StreamEOS)
            return false;
         if (!cell)
            continue;
         cell->customData = interned(data);
         cell->script = interned(script);
         cell->scriptActioned = actioned;
         cell->collisionActive = collisionActive;
         cell->flipX = flipX;
         cell->flipY = flipY;
      }
   if (pastSheet.count > 0)
      Con::warn("k2dTileLayer::loadStream() - %u tile(s) name a frame their k2dImageMapDatablock Datablock does not "
                "have (first: frame %u of '%s' at %u, %u); they show its last frame.",
                pastSheet.count, pastSheet.frame, pastSheet.name, pastSheet.x, pastSheet.y);
   if (leftOut.count > 0)
      Con::warn("k2dTileLayer::loadStream() - %u tile(s) name no valid k2dImageMapDatablock or "
                "k2dAnimationDatablock Datablock (first: '%s' at %u, %u); they are left out.",
                leftOut.count, leftOut.name, leftOut.x, leftOut.y);
   return true;
}

//-----------------------------------------------------------------------------
// Tile-layer files.

bool k2dTileLayer::saveTileLayer(const char* fileName)
{
   k2dTileMap* map = mTileMap;
   if (!map)
      return false;
   k2dSceneGraph* graph = map->getSceneGraph();
   if (!graph)
   {
      Con::warn("k2dTileLayer::saveTileLayer() - Cannot Save without SceneGraph!");
      return false;
   }
   char path[1024];
   if (!Con::expandScriptPath(path, sizeof(path), fileName))
      std::snprintf(path, sizeof(path), "%s", fileName);
   FileStream stream;
   // Written to a temporary file renamed over the old one once whole.
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dTileLayer::saveTileLayer() - Could not open File '%s' for Tile-Layer Save.", path);
      return false;
   }
   bool ok = saveStream(stream, graph->nextSerialiseId(), 0);
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dTileLayer::saveTileLayer() - Could not Save to Stream '%s' for Tile-Layer Save.", path);
      return false;
   }
   mLayerFile = interned(path);
   Con::executeArgs(this, 1, "onLayerSaved");
   return true;
}

S32 k2dTileLayer::readFile(const char* path, bool dryRun)
{
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
      return -1;
   Vector<k2dSceneObject*> references;
   bool ok;
   if (dryRun)
   {
      // The whole file is read into a scratch layer of the same map first:
      // a bad file is refused before this layer's tiles go.
      k2dTileLayer* scratch = new (__FILE__, __LINE__) k2dTileLayer(mTileMap);
      scratch->setScratch(true);
      ok = scratch->loadStream(*stream, mSceneGraph, references, true);
      scratch->clearLayerGrid();
      scratch->dispose();
   }
   else
      ok = loadStream(*stream, mSceneGraph, references, true);
   gResourceManager->disposeStream(stream);
   return ok ? 1 : 0;
}

bool k2dTileLayer::loadTileLayer(const char* fileName)
{
   if (!getNodeMap())
   {
      Con::error("Cannot load tile layer! Layer not in a valid tile map.");
      return false;
   }
   char path[1024];
   if (!Con::expandScriptPath(path, sizeof(path), fileName))
      std::snprintf(path, sizeof(path), "%s", fileName);
   const S32 checked = readFile(path, true);
   if (checked <= 0)
   {
      if (checked < 0)
         Con::warn("k2dTileLayer::loadTileLayer() - Could not open File '%s' for Tile-Layer Load.", path);
      else
         Con::warn("k2dTileLayer::loadTileLayer() - Could not Read from Stream '%s' for Tile-Layer Load.", path);
      return false;
   }
   clearLayerTiles();
   if (readFile(path, false) != 1)
   {
      Con::warn("k2dTileLayer::loadTileLayer() - Could not Read from Stream '%s' for Tile-Layer Load.", path);
      return false;
   }
   resetLayer();
   mLayerFile = interned(path);
   return true;
}

void k2dTileLayer::applyLayerFile(const char* value)
{
   mLayerFilePending = false;
   if (!value || !value[0] || (value[0] == '-' && !value[1]))
   {
      mLayerFile = interned("");
      return;
   }
   k2dSceneGraph* graph = mSceneGraph && mSceneGraph->getGlobalTileMap() ? mSceneGraph : K2D::defaultSceneGraph();
   k2dTileMap* map = graph ? graph->getGlobalTileMap() : nullptr;
   if (!map)
   {
      mLayerFile = interned(value);
      mLayerFilePending = true;
      return;
   }
   clearLayerGrid();
   initialiseGrid(1, 1, 1.0f, 1.0f);
   if (getNodeMap() != map)
      map->addTileLayer(this);
   char name[1024];
   std::snprintf(name, sizeof(name), "%s", value);
   loadTileLayer(name);
}

void k2dTileLayer::onSceneJoined()
{
   // Only a layer that joined a scene with a tile map loads its file (the
   // map's own layers join with it and have nothing pending).
   if (!mLayerFilePending || !mSceneGraph || !mSceneGraph->getGlobalTileMap())
      return;
   char name[1024];
   std::snprintf(name, sizeof(name), "%s", mLayerFile);
   applyLayerFile(name);
   applyCollisionRows();
}

//-----------------------------------------------------------------------------
// Collision rows of the object save text.

namespace
{
   const char* const kCollisionCountField = "tileCollisionCount";

   InternedString collisionRowName(U32 row)
   {
      char name[48];
      std::snprintf(name, sizeof(name), "tileCollision%u", row);
      return gStringTable->intern(name);
   }
}

bool k2dTileLayer::onAdd()
{
   if (!Parent::onAdd())
      return false;
   applyCollisionRows();
   return true;
}

void k2dTileLayer::emitFields(Stream& stream, U32 level)
{
   U32 rows = 0;
   std::string row;
   for (U32 y = 0; y < mTileCountY; y++)
      for (U32 x = 0; x < mTileCountX; x++)
      {
         k2dTileCell* cell = nullptr;
         if (!getTileCell(x, y, cell) || !cell)
            continue;
         char place[32];
         std::snprintf(place, sizeof(place), "%u %u ", x, y);
         row = place;
         row += getTileCollisionText(x, y);
         setFieldText(collisionRowName(rows++), nullptr, row.c_str());
      }
   char count[16];
   std::snprintf(count, sizeof(count), "%u", rows);
   const InternedString countName = gStringTable->intern(kCollisionCountField);
   if (rows > 0)
      setFieldText(countName, nullptr, count);
   Parent::emitFields(stream, level);
   // The writer leaves no rows behind.
   setFieldText(countName, nullptr, "");
   for (U32 r = 0; r < rows; r++)
      setFieldText(collisionRowName(r), nullptr, "");
}

void k2dTileLayer::applyCollisionRows()
{
   const InternedString countName = gStringTable->intern(kCollisionCountField);
   const char* countText = getFieldText(countName, nullptr);
   if (!countText[0] || !mGrid)
      return;
   // A row per tile at most; rows beyond are not looked for.
   const U64 cells = U64(mTileCountX) * U64(mTileCountY);
   const long given = std::strtol(countText, nullptr, 10);
   const U32 rows = given <= 0 ? 0 : U64(given) > cells ? U32(cells) : U32(given);
   setFieldText(countName, nullptr, "");
   k2dVector points[K2D::MaxPolygonVertices];
   for (U32 r = 0; r < rows; r++)
   {
      const InternedString name = collisionRowName(r);
      const std::string row = getFieldText(name, nullptr);
      setFieldText(name, nullptr, "");
      // "x y active scaleX scaleY count" and count points.
      const char* at = row.c_str();
      char* end = nullptr;
      F32 head[6];
      bool ok = true;
      for (F32& value : head)
      {
         value = std::strtof(at, &end);
         ok = ok && end != at && std::isfinite(value);
         at = end;
      }
      const F32 count = head[5];
      if (!ok || head[0] < 0.0f || head[1] < 0.0f || count < 1.0f || count > F32(K2D::MaxPolygonVertices))
         continue;
      const U32 pointCount = U32(count);
      for (U32 i = 0; ok && i < pointCount; i++)
      {
         points[i].x = std::strtof(at, &end);
         ok = end != at && std::isfinite(points[i].x);
         at = end;
         points[i].y = std::strtof(at, &end);
         ok = ok && end != at && std::isfinite(points[i].y);
         at = end;
      }
      const U32 x = U32(head[0]), y = U32(head[1]);
      k2dTileCell* cell = nullptr;
      if (!ok || !getTileCell(x, y, cell) || !cell)
         continue;
      setTileCollisionActive(x, y, head[2] != 0.0f);
      setTileCollisionScale(x, y, Point2F(head[3], head[4]));
      setTileCollisionPolyCustom(x, y, pointCount, points);
   }
}
