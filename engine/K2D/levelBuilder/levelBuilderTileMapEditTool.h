// LevelBuilderTileMapEditTool: edits the cells of one tile layer in place,
// inside a level-builder window. Five modes: select, paint, eye dropper,
// flood fill and eraser. The paint settings (image, frame, script, custom
// data, flips, collision flag and polygon) each apply only when set. Every
// change of cells made with the mouse or the Delete key becomes one undoable
// step (UndoTileEditAction) in the scene edit's history.
//
// While a layer is edited it shows its editing look (grid, script and
// custom-data icons, cursor) and stands still, every other tile layer of
// the scene is dimmed and the scene edit's grid is hidden; finishing the
// edit puts all of it back.
//
// The selection and the step's records are hashed; flood operations walk
// their region with an explicit stack and a visited map, so a region of any
// size is filled whole.
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "qgl/textureManager.h"

#include <unordered_set>
#include <vector>

class k2dTileLayer;
class UndoTileEditAction;

class LevelBuilderTileMapEditTool : public LevelBuilderBaseEditTool
{
   typedef LevelBuilderBaseEditTool Parent;

public:
   enum ToolMode : S32
   {
      ModeSelect = 0,
      ModePaint = 1,
      ModeEyeDropper = 2,
      ModeFlood = 3,
      ModeEraser = 4,
   };

   LevelBuilderTileMapEditTool();
   ~LevelBuilderTileMapEditTool() override;
   DECLARE_CONOBJECT(LevelBuilderTileMapEditTool);

   void onRemove() override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;

   // ---- edits
   void editObject(k2dTileLayer* layer);
   void finishEdit();
   k2dTileLayer* getEditLayer() const;
   LevelBuilderSceneWindow* getEditWindow() const;
   // Paints every selected cell as one "Edit Tile" step (select mode only).
   void applyToSelection();

   // ---- settings
   void setIconBitmap(const char* name);
   void setToolMode(S32 mode) { mToolMode = mode; }
   S32 getToolMode() const { return mToolMode; }
   // "-" (any case) stops applying the setting; other text applies it.
   void setImage(const char* text);
   void setFrame(S32 frame) { mPaintFrame = frame; }
   void setTileScript(const char* text);
   void setCustomData(const char* text);
   // A negative number stops applying the flag; other text applies it.
   void setFlipX(const char* text);
   void setFlipY(const char* text);
   void setCollision(const char* text);
   // False (with a warning, nothing changed) when the count does not match
   // the coordinates or the coordinates are missing.
   bool setCollisionPoly(const char* countText, const char* coordinates, S32 argc);
   void setAutoPanSettings();
   void resetAutoPanSettings();

   InternedString getPaintImage() const { return mPaintImage; }
   S32 getPaintFrame() const { return mPaintFrame; }
   bool getPaintFlipX() const { return mPaintFlipX; }
   bool getPaintFlipY() const { return mPaintFlipY; }
   bool getApplyImage() const { return mApplyImage; }
   bool getApplyCollisionPoly() const { return mApplyCollisionPoly; }
   const std::vector<Point2F>& getPaintCollisionPoly() const { return mPaintCollisionPoly; }

   // ---- selection (cells in the order they were added)
   void addToSelection(S32 x, S32 y);
   void toggleSelection(S32 x, S32 y);
   void clearSelection();
   bool isSelected(S32 x, S32 y) const;
   const std::vector<Point2I>& getSelectedTiles() const { return mSelectedTiles; }

   bool isDragSelecting() const { return mDragSelecting; }
   const RectI& getDragRect() const { return mDragRect; }

private:
   struct DimmedLayer
   {
      SimId id;
      F32 alpha;
   };

   static U64 cellKey(S32 x, S32 y) { return (U64(U32(x)) << 32) | U64(U32(y)); }
   bool isEditing() const;
   bool handles(LevelBuilderSceneWindow* window) const;
   LevelBuilderSceneEdit* sceneEditOf(LevelBuilderSceneWindow* window) const;
   bool cellAt(const Point2F& world, S32& x, S32& y) const;
   bool cellInside(S32 x, S32 y) const;
   // 0 outside the layer, 1 empty, 2 holding a tile (node then set).
   S32 cellContent(S32 x, S32 y, const void*& node) const;

   void recordTileState(S32 x, S32 y, UndoTileEditAction* action, bool before);
   void paintTile(S32 x, S32 y, UndoTileEditAction* action);
   void eraseTile(S32 x, S32 y, UndoTileEditAction* action);
   void floodSelect(S32 x, S32 y);
   void floodPaint(S32 x, S32 y, UndoTileEditAction* action);
   void selectTileRect(const RectF& world);
   void paintTileRect(const RectF& world, UndoTileEditAction* action);
   void eraseTileRect(const RectF& world, UndoTileEditAction* action);
   bool rectCells(const RectF& world, S32& x0, S32& y0, S32& x1, S32& y1) const;
   // Hands the step to the window's history when it changed something
   // (deleting it otherwise); true when it was added.
   bool finishStep(LevelBuilderSceneWindow* window, bool needRecorded);
   // Raises "onChanged" on the edited layer.
   void layerChanged();

   S32 mToolMode;
   bool mMouseIsDown;
   InternedString mIconBitmapName;
   TextureRef mIconTexture;
   Point2F mSavedAutoPan;
   Point2F mSavedPanPosition;
   bool mTilesRecorded;
   UndoTileEditAction* mCurrentAction;
   InternedString mPaintImage;
   InternedString mPaintScript;
   InternedString mPaintCustomData;
   S32 mPaintFrame;
   bool mPaintFlipX, mPaintFlipY;
   bool mPaintCollision;
   std::vector<Point2F> mPaintCollisionPoly;
   bool mDragSelecting;
   RectI mDragRect;
   bool mApplyImage, mApplyScript, mApplyCustomData, mApplyFlipX, mApplyFlipY, mApplyCollision,
      mApplyCollisionPoly;
   std::vector<DimmedLayer> mDimmedLayers;
   bool mSavedGridVisible;
   std::vector<Point2I> mSelectedTiles;
   std::unordered_set<U64> mSelectedSet;
   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
   SimObjectPtr<k2dTileLayer> mEditLayer;
   // The scene edit whose grid the edit hid (given back its setting at the end).
   SimObjectPtr<LevelBuilderSceneEdit> mGridSceneEdit;
   // An edit is in progress: stays set when the edited layer is deleted, so
   // that finishing it still puts the other layers and the grid back.
   bool mEditing;
};
