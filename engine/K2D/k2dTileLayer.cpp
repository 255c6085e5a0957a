// The tile layer's grid and cells: creating, placing, changing, querying and
// clearing tiles, resizing, layer settings, picking and the layer-wide
// collision polygon cut into the tiles.
#include "K2D/k2dTileLayer.h"

#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dTileLayerGrid.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps a grid of cell pointers, row by row, in which null is an empty tile. Each cell owns its
// collision record but shares its node, the reference-counted image, animation or active tile
// released through the tile map. Placing a tile checks the input, saves the old cell's settings,
// puts in a new cell and restores the settings through the setters. A node must be counted before
// the old tile is cleared, or a shared node could go with it. Records removed during a scene step
// are retired and freed later.
IMPLEMENT_CONOBJECT(k2dTileLayer);

namespace
{
   k2dTileLayer* self(ConsoleObject* object)
   {
      return static_cast<k2dTileLayer*>(object);
   }
   // Returns false whatever applyLayerFile makes of the name; a null text counts as an empty one.
   bool setLayerFileField(ConsoleObject* object, const char* text)
   {
      self(object)->applyLayerFile(text ? text : "");
      return false;
   }
   const char* getLayerFileField(ConsoleObject* object, const char*)
   {
      return self(object)->getLayerFile();
   }

   InternedString emptyText()
   {
      return gStringTable->intern("");
   }
}

k2dTileLayer::k2dTileLayer()
{
   constructCommon();
}

k2dTileLayer::k2dTileLayer(k2dTileMap* map)
{
   constructCommon();
   mTileMap = map;
}

// Holds the start values for both constructors, so a new field is set here and not in one of them.
// A null grid with counts of 0 makes getTileCell refuse every position until a grid is made.
void k2dTileLayer::constructCommon()
{
   mStepsWhenStill = true;
   mLayerFile = emptyText();
   mTileCountX = mTileCountY = 0;
   mTileSizeX = mTileSizeY = 0.0f;
   mGrid = nullptr;
   mScratch = false;
   mWrapX = mWrapY = false;
   mPanX = mPanY = 0.0f;
   mAutoPanX = mAutoPanY = 0.0f;
   mGridActive = false;
   mScriptIconActive = false;
   mCustomIconActive = false;
   mCursorIconActive = false;
   mCursorBlinkTime = 0.25f;
   mCursorBlinkTimer = 0.0f;
   mCursorShown = true;
   mCursorX = mCursorY = 0;
   mLastDrawnTiles = 0;
   mCollisionQuery = 0;
   mCollisionCutWarned = false;
   mDrawCutWarned = false;
   lastSaveId = 0;
   streamTag = K2D::streamTag("2DTL");
   // A layer only receives collisions, through its tiles' records.
   mCollisionSendAllowed = false;
}

k2dTileLayer::~k2dTileLayer()
{
   // Clearing the grid may add records to the retired list, so that list is emptied after it and
   // not before.
   clearLayerGrid();
   freeRetiredCollisions(true);
   mDebugCollisionList.clear();
   mTileIcons.reset();
}

void k2dTileLayer::registerFields()
{
   declareProtectedField("LayerFile", TypeString, Offset(mLayerFile, k2dTileLayer), setLayerFileField,
                         getLayerFileField);
   Parent::registerFields();
   // Added with the class's fields and not by each layer, so the hook has to serve all layers.
   GuiCanvas::addFrameEndHook(raiseDrawnTileScripts);
}

void k2dTileLayer::onRemove()
{
   // Only the tiles go here. The grid array stays until the destructor, so lookups in between
   // still work and find empty cells.
   clearLayerTiles();
   Parent::onRemove();
}

// Gives the map only while it lists this layer, so nodes aren't made for a layer that has been
// taken out of it. A layer marked mScratch is let through without being listed.
k2dTileMap* k2dTileLayer::getNodeMap() const
{
   k2dTileMap* map = mTileMap;
   if (!map)
      return nullptr;
   if (mScratch)
      return map;
   for (k2dTileLayer* layer : map->layers)
      if (layer == this)
         return map;
   return nullptr;
}

U32 k2dTileLayer::currentStep() const
{
   return mSceneGraph ? mSceneGraph->getStepCounter() : 0;
}

//-----------------------------------------------------------------------------
// Grid and cells.

bool k2dTileLayer::getTileCell(U32 x, U32 y, k2dTileCell*& cell) const
{
   // The result tells whether the position exists, and the cell whether a tile is there: true with
   // a null cell means an empty tile. Callers have to check both.
   cell = nullptr;
   if (!mGrid || x >= mTileCountX || y >= mTileCountY)
      return false;
   // Rows lie one after another: in a grid 10 wide, tile (3, 2) is entry 23.
   cell = mGrid[x + y * mTileCountX];
   return true;
}

// Doesn't free an earlier grid, so clearLayerGrid has to come first when there is one.
bool k2dTileLayer::initialiseGrid(U32 countX, U32 countY, F32 sizeX, F32 sizeY)
{
   mTileCountX = countX;
   mTileCountY = countY;
   mTileSizeX = sizeX;
   mTileSizeY = sizeY;
   mGrid = nullptr;
   // Multiplied in 64 bits, since 65536 by 65536 would wrap to 0 in 32.
   const U64 cells = U64(countX) * U64(countY);
   if (cells == 0 || cells > MaxCells)
   {
      // The counts go back to 0 with the refusal, so loops over the grid don't run on a null
      // array.
      mTileCountX = mTileCountY = 0;
      return false;
   }
   mGrid = new (__FILE__, __LINE__) k2dTileCell*[cells];
   // Clears the entries to null, which every later lookup reads as an empty tile.
   std::memset(mGrid, 0, sizeof(k2dTileCell*) * cells);
   return true;
}

// Takes over one count on the node, which the caller has already added. Does nothing outside the
// grid.
void k2dTileLayer::createTileCell(U32 x, U32 y, k2dTileMap::cRootTileNode* node)
{
   k2dTileCell* old = nullptr;
   if (!getTileCell(x, y, old))
      return;
   if (old)
      clearTile(x, y);
   k2dTileCell* cell = new (__FILE__, __LINE__) k2dTileCell;
   cell->placedInStep = 0;
   cell->listedInQuery = 0;
   cell->collisionActive = false;
   cell->flipX = cell->flipY = false;
   cell->scriptActioned = false;
   cell->collision = new (__FILE__, __LINE__) k2dPhysics;
   char name[32];
   std::snprintf(name, sizeof(name), "%d %d", S32(x), S32(y));
   cell->collision->setupForOwner(this, name);
   // The record stands for a fixed piece of the layer: it can't be moved, and it starts as a
   // four-edged polygon at the tile's size with collisions switched off in the cell.
   cell->collision->setAutoMassInertia(false);
   cell->collision->setImmovable(true);
   cell->collision->setSize(k2dVector(mTileSizeX, mTileSizeY));
   cell->collision->setCollisionPolyPrimitive(4);
   cell->collision->setCollisionDetection(k2dPhysics::DetectPolygon);
   cell->script = emptyText();
   cell->customData = emptyText();
   cell->node = node;
   mGrid[x + y * mTileCountX] = cell;
}

void k2dTileLayer::clearTile(U32 x, U32 y)
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell)
      return;
   // The entry is emptied before the node and the record go, so a lookup made during the release
   // can't find a half-freed cell.
   mGrid[x + y * mTileCountX] = nullptr;
   if (k2dTileMap* map = mTileMap)
      map->releaseTileNode(cell->node);
   // The record isn't deleted with the cell, since a running step may still hold contacts with it.
   retireCollision(cell->collision);
   delete cell;
}

void k2dTileLayer::clearLayerTiles()
{
   if (!mGrid)
      return;
   for (U32 y = 0; y < mTileCountY; y++)
      for (U32 x = 0; x < mTileCountX; x++)
         clearTile(x, y);
}

void k2dTileLayer::clearLayerGrid()
{
   // The tiles go first, because deleting the array frees only the pointers and would leave the
   // cells, their records and their node counts behind.
   clearLayerTiles();
   delete[] mGrid;
   mGrid = nullptr;
}

// Takes ownership of the record: it is either deleted here or kept in the retired list until a
// later call frees it.
void k2dTileLayer::retireCollision(k2dPhysics* record)
{
   if (!record)
      return;
   // The debug list holds plain pointers, so every entry for this record goes before the record
   // can be deleted. Stepping i back makes the loop look at the entry that moved up; at 0 it wraps
   // and the loop's increment brings it back to 0.
   for (U32 i = 0; i < mDebugCollisionList.size(); i++)
      if (mDebugCollisionList[i] == record)
         mDebugCollisionList.erase(i--);
   // Contacts with the record are held only inside one of the scene's
   // steps: outside a scene, or between steps (also in a paused scene, or
   // while this layer is disabled and so not updated), it goes at once.
   if (!mSceneGraph || !mSceneGraph->isStepping())
   {
      delete record;
      return;
   }
   // Records retired in earlier steps are no longer held.
   freeRetiredCollisions(false);
   // Stored with the step number so that freeRetiredCollisions can tell it from records of earlier
   // steps.
   mRetiredCollisions.push_back({record, currentStep()});
}

void k2dTileLayer::freeRetiredCollisions(bool all)
{
   const U32 step = currentStep();
   for (U32 i = 0; i < mRetiredCollisions.size(); i++)
   {
      // A record retired in step 120 is kept while the counter reads 120 and goes at the first
      // call after it has moved on. With all set, the step doesn't matter.
      if (!all && mRetiredCollisions[i].step == step)
         continue;
      delete mRetiredCollisions[i].record;
      // The freed place gets another entry, so i steps back to look at it too.
      mRetiredCollisions.erase_fast(i--);
   }
}

//-----------------------------------------------------------------------------
// Placing tiles.

void k2dTileLayer::keepSettings(U32 x, U32 y, KeptSettings& kept) const
{
   // Set before the lookup, so an empty or outside position still gives usable texts to restore.
   kept.script = emptyText();
   kept.customData = emptyText();
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell)
      return;
   kept.flipX = cell->flipX;
   kept.flipY = cell->flipY;
   kept.collisionActive = cell->collisionActive;
   kept.script = cell->script;
   kept.customData = cell->customData;
   // Copied while the old record exists, as clearing the tile may delete it. A tile with
   // collisions off saves no polygon, and its replacement keeps the four-edged one from
   // createTileCell.
   if (cell->collisionActive)
      kept.polygon = cell->collision->getPolygonDefinition();
}

// Needs the new cell in place, because the setters warn about an empty tile and change nothing.
// setTileScript also clears scriptActioned, so the flag isn't carried over to the new tile.
void k2dTileLayer::restoreSettings(U32 x, U32 y, const KeptSettings& kept)
{
   setTileFlip(x, y, kept.flipX, kept.flipY);
   setTileCollisionActive(x, y, kept.collisionActive);
   setTileScript(x, y, kept.script);
   setTileCustomData(x, y, kept.customData);
   if (kept.collisionActive)
      setTileCollisionPolyCustom(x, y, kept.polygon.size(), kept.polygon.address());
}

void k2dTileLayer::placeNode(U32 x, U32 y, k2dTileMap::cRootTileNode* node, const KeptSettings& kept)
{
   // The node is counted before the old tile is released (by the new
   // cell), so a tile placed over itself keeps its node.
   node->refCount++;
   createTileCell(x, y, node);
   restoreSettings(x, y, kept);
}

bool k2dTileLayer::setStaticTile(U32 x, U32 y, const char* imageMapName, U32 frame)
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell))
   {
      Con::warn("k2dTileLayer::setStaticTile() - Invalid Tile Position! (%d, %d)", S32(x), S32(y));
      return false;
   }
   k2dTileMap* map = getNodeMap();
   if (!map)
   {
      Con::warn("k2dTileLayer::setStaticTile() - Layer is not in a Tile Map! (%d, %d)", S32(x), S32(y));
      return false;
   }
   // Everything is checked before the old tile goes: a refused tile leaves
   // the cell as it was.
   const char* name = imageMapName ? imageMapName : "";
   k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dTileLayer::setStaticTile() - k2dImageMapDatablock Datablock is invalid! (%s)", name);
      return false;
   }
   // A negative frame from a caller has become a huge unsigned number and is refused here too.
   if (frame >= imageMap->getFrameCount())
   {
      Con::warn("k2dTileLayer::setStaticTile() - Invalid Frame selected for k2dImageMapDatablock Datablock! (%s, %d)",
                name, S32(frame));
      return false;
   }
   placeStaticTile(map, x, y, imageMap, frame);
   return true;
}

void k2dTileLayer::placeStaticTile(k2dTileMap* map, U32 x, U32 y, k2dImageMapDatablock* imageMap, U32 frame)
{
   KeptSettings kept;
   keepSettings(x, y, kept);
   // Tiles with the same image map and frame share one node: filling 100 by 100 tiles with one
   // frame takes one node counted 10000 times.
   k2dTileMap::cStaticTileNode* node = map->findStaticTileNode(imageMap, frame);
   if (!node)
   {
      node = map->createStaticTileNode();
      node->imageMap.set(imageMap);
      node->frame = frame;
   }
   placeNode(x, y, node, kept);
}

bool k2dTileLayer::setAnimatedTile(U32 x, U32 y, const char* animationName, bool forceUnique)
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell))
   {
      Con::warn("k2dTileLayer::setAnimatedTile() - Invalid Tile Position! (%d, %d)", S32(x), S32(y));
      return false;
   }
   k2dTileMap* map = getNodeMap();
   if (!map)
   {
      Con::warn("k2dTileLayer::setAnimatedTile() - Layer is not in a Tile Map! (%d, %d)", S32(x), S32(y));
      return false;
   }
   const char* name = animationName ? animationName : "";
   k2dAnimationDatablock* animation = dynamic_cast<k2dAnimationDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(animation))
   {
      Con::warn("k2dTileLayer::setAnimatedTile() - Invalid k2dAnimationDatablock datablock (%s)", name);
      return false;
   }
   KeptSettings kept;
   keepSettings(x, y, kept);
   // Tiles sharing a node share its animation controller, so they show the same moment and are
   // reset together. With forceUnique the tile gets a controller of its own.
   k2dTileMap::cAnimationTileNode* node = forceUnique ? nullptr : map->findAnimationTileNode(animation);
   if (!node)
      node = map->createAnimationTileNode(name);
   // Counted before clearTile, because the node found may be the one the old tile is using, and
   // that tile may be its last user.
   node->refCount++;
   clearTile(x, y);
   createTileCell(x, y, node);
   restoreSettings(x, y, kept);
   return true;
}

S32 k2dTileLayer::setActiveTile(U32 x, U32 y, const char* className, const char* datablockName)
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell))
   {
      Con::warn("k2dTileLayer::setActiveTile() - Invalid Tile Position! (%d, %d)", S32(x), S32(y));
      return 0;
   }
   k2dTileMap* map = getNodeMap();
   if (!map)
   {
      Con::warn("k2dTileLayer::setActiveTile() - Layer is not in a Tile Map! (%d, %d)", S32(x), S32(y));
      return 0;
   }
   KeptSettings kept;
   keepSettings(x, y, kept);
   // Always a new node, since each active tile has its own object and state. This comes before
   // clearTile, so a failure leaves the old tile in place.
   k2dTileMap::cActiveTileNode* node = map->createActiveTileNode(className, datablockName);
   if (!node)
   {
      Con::warn("k2dTileLayer::setActiveTile() - Couldn't find create ActiveTile!");
      return 0;
   }
   node->refCount++;
   clearTile(x, y);
   createTileCell(x, y, node);
   restoreSettings(x, y, kept);
   // The id lets script reach the new tile object; 0 stands for a refusal or a node without an
   // object.
   k2dActiveTile* tile = node->tile;
   return tile ? S32(tile->getId()) : 0;
}

//-----------------------------------------------------------------------------
// Per-tile settings.

namespace
{
   // Reports an outside or empty position in the operation's words.
   bool checkTile(const k2dTileLayer* layer, U32 x, U32 y, const char* operation, k2dTileLayer::k2dTileCell*& cell)
   {
      // Tells an outside position from an empty one by the two results of getTileCell. When this
      // function returns true, the cell isn't null and the setters use it unchecked.
      if (!layer->getTileCell(x, y, cell))
      {
         Con::warn("k2dTileLayer::%s() - Invalid Tile Position! (%d, %d)", operation, S32(x), S32(y));
         return false;
      }
      if (!cell)
      {
         Con::warn("k2dTileLayer::%s() - Empty Tile Position! (%d, %d)", operation, S32(x), S32(y));
         return false;
      }
      return true;
   }
}

bool k2dTileLayer::setTileScript(U32 x, U32 y, const char* script)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileScript", cell))
      return false;
   cell->script = gStringTable->intern(script ? script : "", true);
   // A new script counts as not yet actioned, even when its text is the same as before.
   cell->scriptActioned = false;
   return true;
}

bool k2dTileLayer::setTileCustomData(U32 x, U32 y, const char* data)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileCustomData", cell))
      return false;
   cell->customData = gStringTable->intern(data ? data : "", true);
   return true;
}

bool k2dTileLayer::setTileCollisionActive(U32 x, U32 y, bool receive)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileCollisionActive", cell))
      return false;
   cell->collisionActive = receive;
   return true;
}

bool k2dTileLayer::setTileCollisionPolyPrimitive(U32 x, U32 y, U32 edges)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileCollisionPolyPrimitive", cell))
      return false;
   if (edges == 0)
   {
      Con::warn("k2dTileLayer::setTileCollisionPolyPrimitive() - Invalid Polygon Edge Count '%d' (>1).", S32(edges));
      return false;
   }
   if (edges > K2D::MaxPolygonVertices)
   {
      Con::warn("k2dTileLayer::setTileCollisionPolyPrimitive() - Cannot generate a %d edged collision polygon.  "
                "Maximum is %d!",
                S32(edges), S32(K2D::MaxPolygonVertices));
      return false;
   }
   // The upper limit is the same MaxPolygonVertices that setCollisionPolyCustom keeps to for the
   // whole layer.
   cell->collision->setCollisionPolyPrimitive(edges);
   return true;
}

bool k2dTileLayer::setTileCollisionPolyCustom(U32 x, U32 y, U32 count, const k2dVector* points)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileCollisionPolyCustom", cell))
      return false;
   for (U32 i = 0; i < count; i++)
   {
      const k2dVector& p = points[i];
      // Coordinates are relative to the tile, -1 and +1 being its edges. The test is written as a
      // negated range so that NaN, which fails every comparison, is refused. All points are
      // checked before the record changes.
      if (!(p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f))
      {
         Con::warn("k2dTileLayer::setTileCollisionPolyCustom() - Invalid Polygon Coordinate range; Must be -1 to +1! "
                   "'(%f,%f)'",
                   p.x, p.y);
         return false;
      }
   }
   cell->collision->setCollisionPolyCustom(count, points);
   return true;
}

bool k2dTileLayer::setTileCollisionScale(U32 x, U32 y, const Point2F& scale)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileCollisionScale", cell))
      return false;
   // Negated so that NaN is refused as well. Together with the next test this leaves scales above
   // 0 and up to 1: 0.5 passes, 0 and 1.5 don't.
   if (!(scale.x > 0.0f) || !(scale.y > 0.0f))
   {
      Con::warn("k2dTileLayer::setTileCollisionScale() - Collision Scales must be greater than zero! '%f,%f'.", scale.x,
                scale.y);
      return false;
   }
   if (scale.x > 1.0f || scale.y > 1.0f)
   {
      Con::warn("k2dTileLayer::setTileCollisionScale() - Collision Scales cannot be greater than one! '%f,%f'.", scale.x,
                scale.y);
      return false;
   }
   cell->collision->setCollisionPolyScale(k2dVector(scale));
   return true;
}

bool k2dTileLayer::setTileFlip(U32 x, U32 y, bool flipX, bool flipY)
{
   k2dTileCell* cell = nullptr;
   if (!checkTile(this, x, y, "setTileFlip", cell))
      return false;
   cell->flipX = flipX;
   cell->flipY = flipY;
   return true;
}

//-----------------------------------------------------------------------------
// Queries.

bool k2dTileLayer::getTileFlip(U32 x, U32 y, bool& flipX, bool& flipY) const
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell)
      return false;
   flipX = cell->flipX;
   flipY = cell->flipY;
   return true;
}

// Null stands alike for an outside position, an empty tile and a tile without a script. The text
// is interned, so callers don't free it.
const char* k2dTileLayer::getTileScript(U32 x, U32 y) const
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell || !cell->script || !cell->script[0])
      return nullptr;
   return cell->script;
}

// A tile without a script reads as not actioned, whatever its flag says.
bool k2dTileLayer::getTileScriptActioned(U32 x, U32 y) const
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell || !cell->script || !cell->script[0])
      return false;
   return cell->scriptActioned;
}

const char* k2dTileLayer::getTileCustomData(U32 x, U32 y) const
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell || !cell->customData || !cell->customData[0])
      return nullptr;
   return cell->customData;
}

const char* k2dTileLayer::getTileTypeText(U32 x, U32 y) const
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell)
      return "";
   char* out = Con::resultBuffer(1024);
   // Cleared first, so a static tile whose image map is no longer valid gives an empty text.
   out[0] = '\0';
   switch (cell->node->kind)
   {
   case k2dTileMap::NodeStatic:
   {
      // The kind tells the node's real class, so each cast is right only under its own case; a new
      // kind needs a case of its own.
      k2dTileMap::cStaticTileNode* node = static_cast<k2dTileMap::cStaticTileNode*>(cell->node);
      k2dImageMapDatablock* imageMap = node->imageMap.get();
      if (K2D::isValidDatablock(imageMap))
      {
         const char* name = imageMap->getName();
         std::snprintf(out, 1024, "static %s %d", name ? name : "", S32(node->frame));
      }
      break;
   }
   case k2dTileMap::NodeAnimated:
   {
      InternedString name = static_cast<k2dTileMap::cAnimationTileNode*>(cell->node)->controller->getAnimationName();
      std::snprintf(out, 1024, "animated %s", name ? name : "");
      break;
   }
   case k2dTileMap::NodeActive:
   {
      k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile;
      std::snprintf(out, 1024, "active %s", tile ? tile->getClassName() : "");
      break;
   }
   default:
      break;
   }
   return out;
}

const char* k2dTileLayer::getTileCollisionText(U32 x, U32 y) const
{
   k2dTileCell* cell = nullptr;
   if (!getTileCell(x, y, cell) || !cell)
      return "";
   const U32 size = 4096;
   char* out = Con::resultBuffer(size);
   const k2dPhysics& record = *cell->collision;
   const Vector<k2dVector>& points = record.getPolygonDefinition();
   // The text starts with the active flag, the two scales and the point count, then the points as
   // pairs: an active tile at full scale with four points begins "1 1.000000 1.000000 4 ".
   S32 used = std::snprintf(out, size, "%d %f %f %d ", cell->collisionActive ? 1 : 0,
                            record.getCollisionPolyScale().x, record.getCollisionPolyScale().y, S32(points.size()));
   for (U32 i = 0; i < points.size(); i++)
   {
      char item[96];
      const S32 length = std::snprintf(item, sizeof(item), "%f %f ", points[i].x, points[i].y);
      // Each point is printed on its own first, so it goes in whole or not at all. Using >= keeps
      // a byte free for the closing zero.
      if (used + length >= S32(size))
      {
         Con::warn("k2dTileLayer::getTileCollision() - Too many collision-points to return to scripts!");
         break;
      }
      // The extra byte copies the zero, so the text is complete after every point; the next point
      // overwrites it.
      std::memcpy(out + used, item, size_t(length) + 1);
      used += length;
   }
   return out;
}

//-----------------------------------------------------------------------------
// Resizing and layer settings.

void k2dTileLayer::resizeLayer(U32 newCountX, U32 newCountY)
{
   if (newCountX == 0 || newCountY == 0)
   {
      Con::warn("k2dTileLayer::resizeLayer() - There must be at least a single tile in each axis!");
      return;
   }
   if (!mGrid || (newCountX == mTileCountX && newCountY == mTileCountY))
      return;
   // Multiplied in 64 bits, so two large counts can't wrap to a small product and pass the limit.
   const U64 cells = U64(newCountX) * U64(newCountY);
   if (cells > MaxCells)
   {
      Con::warn("k2dTileLayer::resizeLayer() - Too many tiles (%u x %u)!", newCountX, newCountY);
      return;
   }
   // The old grid, its counts and its tiles stay in use until the move is done, since clearTile
   // finds cells through them.
   k2dTileCell** grid = new (__FILE__, __LINE__) k2dTileCell*[cells];
   std::memset(grid, 0, sizeof(k2dTileCell*) * cells);
   const U32 keepX = newCountX < mTileCountX ? newCountX : mTileCountX;
   const U32 keepY = newCountY < mTileCountY ? newCountY : mTileCountY;
   for (U32 y = 0; y < keepY; y++)
      for (U32 x = 0; x < keepX; x++)
      {
         // A tile keeps its position but not its entry: from 10 columns to 6, tile (3, 2) moves
         // from 23 to 15.
         grid[x + y * newCountX] = mGrid[x + y * mTileCountX];
         // Emptied so that a kept cell belongs to one grid only.
         mGrid[x + y * mTileCountX] = nullptr;
      }
   // What lies outside the kept region is cleared: first the columns cut
   // from every row, then the rows cut.
   if (newCountX < mTileCountX)
      for (U32 y = 0; y < mTileCountY; y++)
         for (U32 x = newCountX; x < mTileCountX; x++)
            clearTile(x, y);
   // The cut columns are done already, so this stops at keepX. From 10 by 8 to 6 by 5, the first
   // pass takes columns 6 to 9 of all 8 rows, and this one columns 0 to 5 of rows 5 to 7.
   if (newCountY < mTileCountY)
      for (U32 y = newCountY; y < mTileCountY; y++)
         for (U32 x = 0; x < keepX; x++)
            clearTile(x, y);
   // Every cell has been moved or cleared by now, so only the array is left to free.
   delete[] mGrid;
   mGrid = grid;
   mTileCountX = newCountX;
   mTileCountY = newCountY;
}

bool k2dTileLayer::isValidTileSize(F32 sizeX, F32 sizeY)
{
   // NaN fails the comparisons, and infinity passes them but fails isfinite.
   return sizeX >= MinTileSize && sizeY >= MinTileSize && std::isfinite(sizeX) && std::isfinite(sizeY);
}

void k2dTileLayer::setTileSize(F32 sizeX, F32 sizeY)
{
   if (!isValidTileSize(sizeX, sizeY))
   {
      Con::warn("k2dTileLayer::setTileSize() - Invalid Tile Size [%f/%f]!", sizeX, sizeY);
      return;
   }
   mTileSizeX = sizeX;
   mTileSizeY = sizeY;
   mCollisionCutWarned = false;
   mDrawCutWarned = false;
   if (!mGrid)
      return;
   // Each tile's record has its own size, set when the cell was made, so existing ones have to
   // follow or collisions would keep the old tile size.
   for (U32 i = 0; i < mTileCountX * mTileCountY; i++)
      if (mGrid[i])
         mGrid[i]->collision->setSize(k2dVector(sizeX, sizeY));
}

void k2dTileLayer::setPanPosition(F32 panX, F32 panY)
{
   // Values that aren't finite are refused, as worldToTile divides the pan by the tile size and
   // one bad value would spoil every position.
   if (!K2D::finiteValues("k2dTileLayer::setPanPosition()", {panX, panY}))
      return;
   mPanX = panX;
   mPanY = panY;
}

void k2dTileLayer::setAutoPan(F32 autoPanX, F32 autoPanY)
{
   if (!K2D::finiteValues("k2dTileLayer::setAutoPan()", {autoPanX, autoPanY}))
      return;
   mAutoPanX = autoPanX;
   mAutoPanY = autoPanY;
}

void k2dTileLayer::setAutoPanPolar(F32 angle, F32 speed)
{
   if (!K2D::finiteValues("k2dTileLayer::setAutoPanPolar()", {angle, speed}))
      return;
   // The whole turns are taken off first to keep the sine exact for large angles: 450 becomes 90.
   // An angle of 0 pans by -speed along y, and 90 by +speed along x.
   const F32 radians = std::fmod(angle, 360.0f) * F32(M_PI) / 180.0f;
   mAutoPanX = speed * std::sin(radians);
   mAutoPanY = -speed * std::cos(radians);
}

void k2dTileLayer::setCursorIconActive(bool active, F32 blinkTime)
{
   if (!K2D::finiteValues("k2dTileLayer::setCursorIconActive()", {blinkTime}))
      return;
   mCursorBlinkTime = blinkTime;
   mCursorIconActive = active;
   // Starts a full blink period with the cursor showing, so it is visible as soon as it is
   // switched on.
   mCursorBlinkTimer = blinkTime;
   mCursorShown = true;
}

void k2dTileLayer::setCursorPosition(S32 x, S32 y)
{
   // Restarts the blink, so a cursor that keeps moving stays visible. The position isn't held to
   // the grid.
   mCursorBlinkTimer = mCursorBlinkTime;
   mCursorShown = true;
   mCursorX = x;
   mCursorY = y;
}

bool k2dTileLayer::setTileIcons(const char* imageMapName)
{
   const char* name = imageMapName ? imageMapName : "";
   k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dTileLayer::setTileIcons() - k2dImageMapDatablock Datablock is invalid! (%s)", name);
      return false;
   }
   if (imageMap->getFrameCount() < 2)
   {
      Con::warn("k2dTileLayer::setTileIcons() - Invalid Number of Frames available %d; require at least %d! (%s)",
                S32(imageMap->getFrameCount()), 2, name);
      return false;
   }
   // Reached only with a valid map of at least 2 frames, so a refused call keeps the icons set
   // before.
   mTileIcons.set(imageMap);
   return true;
}

void k2dTileLayer::resetLayer()
{
   if (!mGrid)
      return;
   for (U32 y = 0; y < mTileCountY; y++)
      for (U32 x = 0; x < mTileCountX; x++)
      {
         k2dTileCell* cell = mGrid[x + y * mTileCountX];
         if (!cell)
            continue;
         cell->scriptActioned = false;
         // A controller shared by several tiles is reset once for each of them, with the same
         // outcome. For an active tile, initialise decides what a reset means: k2dTestTile picks a
         // new colour and offset.
         if (cell->node->kind == k2dTileMap::NodeAnimated)
            static_cast<k2dTileMap::cAnimationTileNode*>(cell->node)->controller->resetTime();
         else if (cell->node->kind == k2dTileMap::NodeActive)
            if (k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile)
               tile->initialise();
      }
}

//-----------------------------------------------------------------------------
// Picking.

bool k2dTileLayer::worldToTile(const Point2F& world, U32& x, U32& y) const
{
   if (!mGrid || !(mTileSizeX > 0.0f) || !(mTileSizeY > 0.0f))
      return false;
   // The pan is passed in tiles and not in units: a pan of 12 with tiles of 8 is 1.5.
   const K2D::TileStart sx = K2D::tileStart(mPanX / mTileSizeX, mTileSizeX, mTileCountX);
   const K2D::TileStart sy = K2D::tileStart(mPanY / mTileSizeY, mTileSizeY, mTileCountY);
   // Corner 0 is where the tiles start; corner 1 lies along the x axis and corner 3 along the y
   // axis, also when the layer is turned.
   const k2dVector* p = getWorldCorners();
   k2dVector d = p[1] - p[0], g = p[3] - p[0];
   // Makes the edge one tile long. An edge without length has no direction and stays as it is.
   if (d.normalise() > 0.0f)
      d = d * mTileSizeX;
   if (g.normalise() > 0.0f)
      g = g * mTileSizeY;
   // Moves the start back by the part of a tile that the pan has pushed past the corner, so whole
   // tiles can be counted from it.
   const k2dVector origin = p[0] - (d * sx.fraction + g * sy.fraction);
   // Turns the offset back by the layer's rotation, so x and y run along rows and columns.
   const k2dVector local = (k2dVector(world) - origin).transformedBy(mPhysics.getInverseRotationMatrix());
   const Point2F size = getSize();
   if (local.x < 0.0f || local.y < 0.0f || local.x >= size.x || local.y >= size.y)
      return false;
   // Tiny tiles under a large area are more tiles than any grid holds.
   const F64 tilesX = F64(local.x) / F64(mTileSizeX);
   const F64 tilesY = F64(local.y) / F64(mTileSizeY);
   // The negated tests also stop NaN, which passes the range check above, before the casts to S64,
   // where it would have no defined result.
   if (!(tilesX < K2D::MaxRawTile) || !(tilesY < K2D::MaxRawTile))
      return false;
   const S64 cx = S64(tilesX);
   const S64 cy = S64(tilesY);
   // Without wrapping, a pan can leave part of the area without tiles, and a point there has no
   // tile to give.
   if (!mWrapX && (sx.start + cx < 0 || sx.start + cx >= S64(mTileCountX)))
      return false;
   if (!mWrapY && (sy.start + cy < 0 || sy.start + cy >= S64(mTileCountY)))
      return false;
   // With wrapping, counting goes on from the first column: index 3 plus 6 tiles in a row of 8 is
   // 9, so column 1.
   x = U32((U64(sx.index) + U64(cx)) % mTileCountX);
   y = U32((U64(sy.index) + U64(cy)) % mTileCountY);
   return true;
}

//-----------------------------------------------------------------------------
// The layer-wide collision polygon, cut into every tile.

namespace
{
   typedef Vector<k2dVector> PointList;

   // Counts the polygon edges that a line from the point towards +x crosses; an odd number means
   // inside. For (0, 0) in a square of -2 to +2, only the right side at x = 2 is met, so it is
   // inside.
   bool insidePolygon(const k2dVector& point, const PointList& poly)
   {
      bool inside = false;
      const U32 n = poly.size();
      for (U32 i = 0; i < n; i++)
      {
         const k2dVector& a = poly[i];
         const k2dVector& b = poly[(i + 1) % n];
         // Skips edges with both ends on the same side of the line. A level edge is among them, so
         // the division below never has a zero height, and a corner shared by two edges isn't
         // counted twice.
         if ((a.y > point.y) == (b.y > point.y))
            continue;
         const F32 xAt = a.x + (point.y - a.y) * (b.x - a.x) / (b.y - a.y);
         if (point.x <= xAt)
            inside = !inside;
      }
      return inside;
   }

   // Crossings of one square edge with every polygon edge, appended; the
   // count as the crossing test counts it.
   S32 addCrossings(F32 x1, F32 y1, F32 x2, F32 y2, const PointList& poly, PointList& out)
   {
      S32 count = 0;
      const U32 n = poly.size();
      for (U32 i = 0; i < n; i++)
      {
         const F32 x3 = poly[i].x, y3 = poly[i].y;
         const F32 x4 = poly[(i + 1) % n].x, y4 = poly[(i + 1) % n].y;
         // na / d is how far along the square's edge the lines meet, and nb / d how far along the
         // polygon's. For the edge (-1, -1) to (1, -1) and a polygon edge (0, -2) to (0, 2), d is
         // 8, na 4 and nb 2, so the point lies at 0.5 and 0.25: (0, -1).
         const F32 d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
         const F32 na = (x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3);
         const F32 nb = (x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3);
         // Nearly parallel edges have no usable meeting point, and dividing by d would blow up.
         // Edges on the same line lower the count, which can keep the swap after it from
         // happening.
         if (std::fabs(d) < 0.0001f)
         {
            if (na == 0.0f || nb == 0.0f)
               count -= 1;
            continue;
         }
         const F32 a = na / d, b = nb / d;
         // Both must lie from 0 to 1, or the lines meet outside one of the two edges.
         if (a >= 0.0f && a <= 1.0f && b >= 0.0f && b <= 1.0f)
         {
            out.push_back(k2dVector(x1 + a * (x2 - x1), y1 + a * (y2 - y1)));
            count += 1;
         }
      }
      return count;
   }

   // Crossings come in the order of the polygon's edges, which may run against the walk round the
   // square. Two crossings in the wrong order fold the outline, and swapping them straightens it.
   void swapLastTwoWhenConcave(S32 crossings, PointList& out)
   {
      if (crossings == 2 && out.size() >= 2 && !K2D::isConvexPolygon(out.size(), out.address()))
      {
         const k2dVector t = out[out.size() - 1];
         out[out.size() - 1] = out[out.size() - 2];
         out[out.size() - 2] = t;
      }
   }

   // Walks round the square from (-1, -1) by way of (1, -1), (1, 1) and (-1, 1), adding each
   // side's crossings and then the corner it ends in, if that lies in the polygon. The polygon's
   // own points inside the square are fitted in last.
   void clipToSquare(const PointList& poly, PointList& out)
   {
      out.clear();
      addCrossings(-1, -1, 1, -1, poly, out);
      if (insidePolygon(k2dVector(1, -1), poly))
         out.push_back(k2dVector(1, -1));
      addCrossings(1, -1, 1, 1, poly, out);
      if (insidePolygon(k2dVector(1, 1), poly))
         out.push_back(k2dVector(1, 1));
      swapLastTwoWhenConcave(addCrossings(1, 1, -1, 1, poly, out), out);
      if (insidePolygon(k2dVector(-1, 1), poly))
         out.push_back(k2dVector(-1, 1));
      swapLastTwoWhenConcave(addCrossings(-1, 1, -1, -1, poly, out), out);
      if (insidePolygon(k2dVector(-1, -1), poly))
         out.push_back(k2dVector(-1, -1));
      for (U32 i = 0; i < poly.size(); i++)
      {
         const k2dVector& p = poly[i];
         if (p.x < -1.0f || p.x > 1.0f || p.y < -1.0f || p.y > 1.0f)
            continue;
         if (out.empty())
         {
            out.push_back(p);
            continue;
         }
         // Tries each gap in turn and keeps the first that leaves the outline convex. Place 0 also
         // covers the gap between the last point and the first, as the outline is closed. A point
         // that fits nowhere is left out.
         for (U32 at = 0; at < out.size(); at++)
         {
            out.insert(at, p);
            if (K2D::isConvexPolygon(out.size(), out.address()))
               break;
            out.erase(at);
         }
      }
   }
}

// Takes points in the layer's own square of -1 to +1 and gives each tile the piece that falls on
// it. Without a grid or with a bad count it does nothing and gives no message.
void k2dTileLayer::setCollisionPolyCustom(U32 count, const k2dVector* points)
{
   if (!mGrid || !points || count == 0 || count > K2D::MaxPolygonVertices)
      return;
   PointList tilePoly, clipped;
   for (U32 x = 0; x < mTileCountX; x++)
      for (U32 y = 0; y < mTileCountY; y++)
      {
         tilePoly.clear();
         // Moves the points into the tile's own square, where -1 and +1 are its edges. In a layer
         // 4 tiles wide, tile 1 covers -0.5 to 0: x = -0.5 gives 4 * 0.5 - 2 - 1 = -1, and x = 0
         // gives 4 - 2 - 1 = 1.
         for (U32 i = 0; i < count; i++)
            tilePoly.push_back(k2dVector(F32(mTileCountX) * (points[i].x + 1.0f) - 2.0f * F32(x) - 1.0f,
                                         F32(mTileCountY) * (points[i].y + 1.0f) - 2.0f * F32(y) - 1.0f));
         clipToSquare(tilePoly, clipped);
         // A tile the polygon doesn't touch keeps the collision settings it had.
         if (clipped.empty())
            continue;
         setTileCollisionActive(x, y, true);
         setTileCollisionPolyCustom(x, y, clipped.size(), clipped.address());
      }
}
