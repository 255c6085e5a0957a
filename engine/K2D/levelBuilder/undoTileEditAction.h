// UndoTileEditAction: one undoable step of the tile-map edit tool. It holds,
// for every cell of one tile layer that a stroke, a press of Delete or an
// apply-to-selection touched, the cell's state before and after the step.
// Undo writes the before states back, redo the after states; both then
// raise "onChanged" on the layer. The step drops itself from its history
// when its layer is deleted.
#pragma once

#include "K2D/k2dUtility.h"
#include "util/undo.h"

#include <unordered_map>
#include <vector>

class k2dTileLayer;

// The state of one cell as the edit tool sees it.
struct TileState
{
   InternedString image = nullptr;        // datablock name; "" for an empty cell
   S32 frame = 0;                         // frame of a static tile
   InternedString customData = nullptr;
   InternedString script = nullptr;
   bool flipX = false;
   bool flipY = false;
   bool collisionActive = false;
   std::vector<k2dVector> collisionPoly;  // the cell's polygon (-1..+1 space)

   TileState();
   // The state of cell (x, y); the empty state for a cell outside the layer
   // or without a tile.
   static TileState read(const k2dTileLayer* layer, S32 x, S32 y);
   bool sameAs(const TileState& other) const;
};

struct TileEditRecord
{
   S32 x = 0;
   S32 y = 0;
   TileState before;
   TileState after;
};

class UndoTileEditAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoTileEditAction(k2dTileLayer* layer, const char* actionName);
   ~UndoTileEditAction() override;

   void onDeleteNotice(SimObject* object) override;
   void undo() override;
   void redo() override;

   // The first before state of a cell in a step wins.
   void recordBefore(S32 x, S32 y, TileState state);
   // Replaces the after state of a recorded cell; nothing for another cell.
   void recordAfter(S32 x, S32 y, TileState state);
   bool hasChanges() const;

   k2dTileLayer* getLayer() const;
   U32 getRecordCount() const { return U32(mRecords.size()); }
   const TileEditRecord& getRecord(U32 index) const { return mRecords[index]; }

private:
   static U64 key(S32 x, S32 y) { return (U64(U32(x)) << 32) | U64(U32(y)); }
   // Writes every record's before (or after) state back, then "onChanged".
   void replay(bool before);

   SimObjectPtr<k2dTileLayer> mLayer;
   std::vector<TileEditRecord> mRecords;
   // Cell -> index in mRecords.
   std::unordered_map<U64, U32> mIndex;
};
