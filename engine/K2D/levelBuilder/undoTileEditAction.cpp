/*
 * Records tile cells before and after an edit and puts either set back. TileState copies a cell
 * out of the layer, naming its image map or animation instead of pointing to it, so a state stays
 * usable when the datablock is deleted. The editing code gives each cell's earlier state first and
 * its later state after the change; an index from cell to record keeps one record per cell. Undo
 * and redo share one replay loop, which looks the names up again and ends with a single notice to
 * the layer.
 */
#include "K2D/levelBuilder/undoTileEditAction.h"

#include "K2D/k2dAnimationController.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dPhysics.h"
#include "K2D/k2dTileLayer.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"

#include <cstring>
#include <utility>

namespace
{
   InternedString emptyText()
   {
      return gStringTable->intern("");
   }

   const char* nameOf(SimObject* object)
   {
      const char* name = object ? object->getName() : nullptr;
      return name ? name : "";
   }
}

//-----------------------------------------------------------------------------
// Cell states.

TileState::TileState() : image(emptyText()), customData(emptyText()), script(emptyText())
{
}

TileState TileState::read(const k2dTileLayer* layer, S32 x, S32 y)
{
   TileState state;
   k2dTileLayer::k2dTileCell* cell = nullptr;
   // Negative coordinates are refused before the casts, because -1 as a U32 would be 4294967295. A
   // null layer or a cell that cannot be fetched yields the default state.
   if (!layer || x < 0 || y < 0 || !layer->getTileCell(U32(x), U32(y), cell) || !cell)
      return state;
   k2dTileMap::cRootTileNode* node = cell->node;
   // The node's kind decides which static_cast is valid, so it is tested first. A cell with
   // neither kind of node keeps the default image but still has its texts, flips and collision
   // read below.
   if (node && node->kind == k2dTileMap::NodeStatic)
   {
      auto* staticNode = static_cast<k2dTileMap::cStaticTileNode*>(node);
      k2dImageMapDatablock* imageMap = staticNode->imageMap.get();
      if (K2D::isValidDatablock(imageMap))
         state.image = gStringTable->intern(nameOf(imageMap));
      state.frame = S32(staticNode->frame);
   }
   else if (node && node->kind == k2dTileMap::NodeAnimated)
   {
      // An animated tile stores the name of its animation in the same image field; replay tells
      // the two apart by the type of the datablock found. Its frame stays at the default.
      auto* animationNode = static_cast<k2dTileMap::cAnimationTileNode*>(node);
      if (k2dAnimationDatablock* animation =
             animationNode->controller ? animationNode->controller->getAnimation() : nullptr)
         state.image = gStringTable->intern(nameOf(animation));
   }
   state.customData = cell->customData ? cell->customData : emptyText();
   state.script = cell->script ? cell->script : emptyText();
   state.flipX = cell->flipX;
   state.flipY = cell->flipY;
   state.collisionActive = cell->collisionActive;
   // The polygon is kept whatever the collision flag says: a cell whose
   // collision is off still has (and saves) its polygon.
   if (cell->collision)
   {
      const Vector<k2dVector>& polygon = cell->collision->getPolygonDefinition();
      state.collisionPoly.assign(polygon.begin(), polygon.end());
   }
   return state;
}

namespace
{
   // Texts compared with their case (scripts and data are case-sensitive;
   // equal texts compare equal whichever table entry they came from).
   bool sameText(const char* a, const char* b)
   {
      return std::strcmp(a ? a : "", b ? b : "") == 0;
   }
}

bool TileState::sameAs(const TileState& o) const
{
   if (!sameText(image, o.image) || !sameText(customData, o.customData) || !sameText(script, o.script) ||
       frame != o.frame ||
       flipX != o.flipX || flipY != o.flipY || collisionActive != o.collisionActive ||
       collisionPoly.size() != o.collisionPoly.size())
      return false;
   // The sizes were found equal above, so one index is in range for both polygons.
   for (size_t i = 0; i < collisionPoly.size(); i++)
      if (collisionPoly[i].x != o.collisionPoly[i].x || collisionPoly[i].y != o.collisionPoly[i].y)
         return false;
   return true;
}

//-----------------------------------------------------------------------------
// The step.

UndoTileEditAction::UndoTileEditAction(k2dTileLayer* layer, const char* actionName)
   : UndoAction(actionName), mLayer(layer)
{
   if (layer)
      notifyOnDelete(layer);
}

UndoTileEditAction::~UndoTileEditAction()
{
   if (k2dTileLayer* layer = mLayer)
      cancelDeleteNotice(layer);
}

k2dTileLayer* UndoTileEditAction::getLayer() const
{
   return mLayer;
}

void UndoTileEditAction::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   if (object != mLayer.get())
      return;
   // Cleared before the drop, so the destructor does not cancel a notice on the layer being
   // deleted.
   mLayer = nullptr;
   // The manager deletes this action: nothing of it is touched afterwards.
   if (UndoManager* manager = getUndoManager())
      manager->dropAction(this);
}

void UndoTileEditAction::recordBefore(S32 x, S32 y, TileState state)
{
   // The first state wins. If one stroke paints a cell from A to B and later to C, the second call
   // is ignored and A stays the state that undo restores.
   if (mIndex.count(key(x, y)))
      return;
   // The size before the push is the position the new record will take, so the first cell gets 0.
   // Records are only appended here, which keeps stored positions valid.
   mIndex.emplace(key(x, y), U32(mRecords.size()));
   TileEditRecord record;
   record.x = x;
   record.y = y;
   record.before = std::move(state);
   mRecords.push_back(std::move(record));
}

void UndoTileEditAction::recordAfter(S32 x, S32 y, TileState state)
{
   auto found = mIndex.find(key(x, y));
   // The last state wins, so in the A, B, C case redo gives C. A cell that recordBefore() never
   // saw is ignored.
   if (found != mIndex.end())
      mRecords[found->second].after = std::move(state);
}

bool UndoTileEditAction::hasChanges() const
{
   // A record whose after state was never given is compared with a default TileState, so every
   // recorded cell needs its recordAfter() call before this is asked.
   for (const TileEditRecord& record : mRecords)
      if (!record.before.sameAs(record.after))
         return true;
   return false;
}

void UndoTileEditAction::undo()
{
   replay(true);
}

void UndoTileEditAction::redo()
{
   replay(false);
}

void UndoTileEditAction::replay(bool before)
{
   k2dTileLayer* layer = mLayer;
   if (!layer)
      return;
   for (const TileEditRecord& record : mRecords)
   {
      const TileState& state = before ? record.before : record.after;
      const U32 x = U32(record.x), y = U32(record.y);
      if (!state.image || !*state.image)
      {
         layer->clearTile(x, y);
         continue;
      }
      SimObject* datablock = Sim::lookupObject(state.image);
      // The name is resolved at each replay, and the type found picks the static or the animated
      // setter. A failed lookup gives null, both casts then give null, and the cell falls through
      // to the warning.
      if (dynamic_cast<k2dImageMapDatablock*>(datablock))
         layer->setStaticTile(x, y, state.image, U32(state.frame));
      else if (dynamic_cast<k2dAnimationDatablock*>(datablock))
         layer->setAnimatedTile(x, y, state.image, false);
      else
      {
         // The datablock is gone: this cell is left as it is, the others
         // are still put back.
         Con::warn("UndoTileEditAction::%s - Tile (%d, %d) uses \"%s\", which is no image map or animation "
                   "datablock now; the tile is left as it is.",
                   before ? "undo" : "redo", record.x, record.y, static_cast<const char*>(state.image));
         continue;
      }
      // Reached only once a tile has been set; the cleared and unresolved cells have already
      // continued to the next record.
      layer->setTileCustomData(x, y, state.customData);
      layer->setTileScript(x, y, state.script);
      layer->setTileFlip(x, y, state.flipX, state.flipY);
      layer->setTileCollisionActive(x, y, state.collisionActive);
      if (!state.collisionPoly.empty())
         layer->setTileCollisionPolyCustom(x, y, U32(state.collisionPoly.size()), state.collisionPoly.data());
   }
   // Sent once after all the records, so the script method sees the finished layer and not a
   // half-replayed one. The count 1 is the method name alone.
   Con::executeArgs(layer, 1, "onChanged");
}
