/*
 * Edits the cells of a tile layer with the mouse, the Delete key and script calls. editObject
 * saves the layer's panning, the alpha of the scene's tile layers and the grid setting, and
 * finishEdit puts them back. Script setters choose what painting writes; the tool mode chooses
 * what a press, drag or release does. A press opens an undo action in mCurrentAction, the cell
 * operations record states into it, and finishStep hands it to the undo manager or destroys it.
 * activateTool has to supply the window first, since editObject returns at once without one.
 */
#include "K2D/levelBuilder/levelBuilderTileMapEditTool.h"

#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/undoTileEditAction.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <utility>

IMPLEMENT_CONOBJECT(LevelBuilderTileMapEditTool);

namespace
{
   // Masks for the left and right key together: the handlers test for a nonzero overlap, so either
   // key is enough.
   const U8 kShift = SI_LSHIFT | SI_RSHIFT;
   const U8 kControl = SI_LCTRL | SI_RCTRL;
   // Neighbours in the order the flood operations visit them.
   const S32 kNeighbourX[4] = {0, 0, -1, 1};
   // Read with kNeighbourX by the same index: (0,-1), (0,1), (-1,0), (1,0). Diagonals are absent,
   // so two areas that touch at a corner are separate regions.
   const S32 kNeighbourY[4] = {-1, 1, 0, 0};

   const ColorI kOutline(255, 255, 255, 200);
   // Fills the part of the layer's rectangle that its tile grid does not reach.
   const ColorI kUncovered(155, 100, 100, 128);
   const ColorI kDragFill(128, 128, 128, 200);

   // Null text becomes empty text before it is interned, so setters can pass on what they were
   // given.
   InternedString intern(const char* text)
   {
      return gStringTable->intern(text ? text : "");
   }

   bool isBlank(InternedString text)
   {
      return !text || !*text;
   }
}

// The apply flags start off, so painting changes no tile until a setter has turned one on. The
// drag rectangle's extent of -1 stands for "none to draw"; onMouseUp returns it to that value.
LevelBuilderTileMapEditTool::LevelBuilderTileMapEditTool()
   : mToolMode(ModeSelect), mMouseIsDown(false), mIconBitmapName(intern("")), mSavedAutoPan(0.0f, 0.0f),
     mSavedPanPosition(0.0f, 0.0f), mTilesRecorded(false), mCurrentAction(nullptr), mPaintImage(intern("")),
     mPaintScript(intern("")), mPaintCustomData(intern("")), mPaintFrame(0), mPaintFlipX(false), mPaintFlipY(false),
     mPaintCollision(false), mDragSelecting(false), mDragRect(0, 0, -1, -1), mApplyImage(false), mApplyScript(false),
     mApplyCustomData(false), mApplyFlipX(false), mApplyFlipY(false), mApplyCollision(false),
     mApplyCollisionPoly(false), mSavedGridVisible(true), mEditing(false)
{
   mToolName = intern("Tile Map Tool");
}

LevelBuilderTileMapEditTool::~LevelBuilderTileMapEditTool()
{
   // An action still held here was not handed to an undo manager, so the tool owns it and has to
   // free it.
   UndoAction::destroy(mCurrentAction);
   mCurrentAction = nullptr;
}

void LevelBuilderTileMapEditTool::onRemove()
{
   // A tool deleted in the middle of an edit gives the layers back their
   // look and motion rather than leaving them in the editing state.
   finishEdit();
   Parent::onRemove();
}

//-----------------------------------------------------------------------------
// Small helpers.

k2dTileLayer* LevelBuilderTileMapEditTool::getEditLayer() const
{
   return mEditLayer;
}

LevelBuilderSceneWindow* LevelBuilderTileMapEditTool::getEditWindow() const
{
   return mEditWindow;
}

// Looks at the layer pointer, not at mEditing. The two differ when the layer is gone but
// finishEdit has not yet restored the other layers and the grid.
bool LevelBuilderTileMapEditTool::isEditing() const
{
   return mEditLayer.get() != nullptr;
}

// Gate of the mouse and key handlers: without a layer under edit, or for a window other than the
// one the tool was activated in, they return false and touch nothing.
bool LevelBuilderTileMapEditTool::handles(LevelBuilderSceneWindow* window) const
{
   return isEditing() && window && window == mEditWindow.get();
}

LevelBuilderSceneEdit* LevelBuilderTileMapEditTool::sceneEditOf(LevelBuilderSceneWindow* window) const
{
   return window ? window->getSceneEdit() : nullptr;
}

// On failure x and y keep the caller's values, so the result must be tested before they are used.
bool LevelBuilderTileMapEditTool::cellAt(const Point2F& world, S32& x, S32& y) const
{
   k2dTileLayer* layer = mEditLayer;
   U32 cx = 0, cy = 0;
   if (!layer || !layer->worldToTile(world, cx, cy))
      return false;
   x = S32(cx);
   y = S32(cy);
   return true;
}

// Takes signed coordinates because the flood operations ask about x - 1 and y - 1, which is -1 at
// the first column or row. The sign is tested before the conversion to U32.
bool LevelBuilderTileMapEditTool::cellInside(S32 x, S32 y) const
{
   k2dTileLayer* layer = mEditLayer;
   return layer && x >= 0 && y >= 0 && U32(x) < layer->getTileCountX() && U32(y) < layer->getTileCountY();
}

// Returns 0 for a cell that is off the layer or cannot be fetched, 1 for an empty cell and 2 for a
// filled one. The node is null for 0 and 1; the flood operations compare it as an address to tell
// whether two tiles belong together.
S32 LevelBuilderTileMapEditTool::cellContent(S32 x, S32 y, const void*& node) const
{
   node = nullptr;
   k2dTileLayer::k2dTileCell* cell = nullptr;
   if (!cellInside(x, y) || !mEditLayer->getTileCell(U32(x), U32(y), cell))
      return 0;
   if (!cell)
      return 1;
   node = cell->node;
   return 2;
}

//-----------------------------------------------------------------------------
// Activation and edits.

bool LevelBuilderTileMapEditTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   mEditLayer = nullptr;
   mEditing = false;
   return true;
}

void LevelBuilderTileMapEditTool::deactivateTool()
{
   // Has to run before the pointers are cleared below, because it reaches the layer through
   // mEditLayer. A step still open is then thrown away, not added to the history.
   finishEdit();
   UndoAction::destroy(mCurrentAction);
   mCurrentAction = nullptr;
   mEditLayer = nullptr;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

void LevelBuilderTileMapEditTool::editObject(k2dTileLayer* layer)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   if (!layer || !sceneEdit)
      return;
   // Ends any edit under way before new values are saved. Otherwise taking the same layer again
   // would save its zeroed panning and the already dimmed alphas as the state to return to.
   finishEdit();

   mEditLayer = layer;
   mEditing = true;
   // Saved before the two calls that zero them; in the other order the layer's own values would be
   // lost.
   mSavedAutoPan.set(layer->getAutoPanX(), layer->getAutoPanY());
   mSavedPanPosition.set(layer->getPanX(), layer->getPanY());
   layer->setAutoPan(0.0f, 0.0f);
   layer->setPanPosition(0.0f, 0.0f);

   layer->setGridActive(true);
   layer->setDebugOn(k2dSceneObject::DebugCollisionBounds);
   layer->setScriptIconActive(true);
   layer->setCustomIconActive(true);
   layer->setCursorPosition(1, 1);

   // Every other tile layer of the window's scene is dimmed: those before
   // the edited one in the scene's order more than those after it.
   if (k2dSceneGraph* graph = window->getSceneGraph())
   {
      bool before = true;
      k2dSceneObject* object = graph->firstObject();
      for (U32 i = 0; object && i < graph->getChildCount(); i++, object = object->mSceneNext)
      {
         k2dTileLayer* other = dynamic_cast<k2dTileLayer*>(object);
         if (!other)
            continue;
         // The edited layer is listed too, with its own alpha, so finishEdit also returns that
         // alpha to its starting value. Ids are kept instead of pointers so that a layer deleted
         // during the edit is just not found later.
         mDimmedLayers.push_back({other->getId(), other->getBlendColour().alpha});
         if (other == layer)
         {
            before = false;
            continue;
         }
         ColorF colour = other->getBlendColour();
         // With tile layers A, B and C in scene order and B edited, A drops to 0.25, B keeps its
         // alpha and C drops to 0.1.
         colour.alpha = before ? 0.25f : 0.1f;
         other->setBlendColour(colour);
      }
   }

   // Remembered so that finishEdit restores the grid on the same scene edit that is changed here,
   // without asking the window again.
   mGridSceneEdit = sceneEdit;
   mSavedGridVisible = sceneEdit->getGridVisible();
   sceneEdit->setGridVisible(false);
}

void LevelBuilderTileMapEditTool::finishEdit()
{
   // Tests mEditing because the edited layer may be gone while the dimmed layers and the grid
   // still wait to be restored. A repeated call does nothing, so editObject, deactivateTool and
   // onRemove can call this without checking first.
   if (!mEditing)
      return;
   if (k2dTileLayer* layer = mEditLayer)
   {
      layer->setDebugOff(k2dSceneObject::DebugCollisionBounds);
      layer->setGridActive(false);
      layer->setScriptIconActive(false);
      layer->setCustomIconActive(false);
      layer->setAutoPan(mSavedAutoPan.x, mSavedAutoPan.y);
      layer->setPanPosition(mSavedPanPosition.x, mSavedPanPosition.y);
   }
   for (const DimmedLayer& dimmed : mDimmedLayers)
      if (k2dTileLayer* other = dynamic_cast<k2dTileLayer*>(Sim::objectById(dimmed.id)))
      {
         ColorF colour = other->getBlendColour();
         colour.alpha = dimmed.alpha;
         other->setBlendColour(colour);
      }
   if (LevelBuilderSceneEdit* sceneEdit = mGridSceneEdit)
      sceneEdit->setGridVisible(mSavedGridVisible);
   // mEditWindow is left alone, so editObject can take another layer without a new activateTool.
   mGridSceneEdit = nullptr;
   mEditLayer = nullptr;
   mEditing = false;
   mDimmedLayers.clear();
}

//-----------------------------------------------------------------------------
// Settings.

void LevelBuilderTileMapEditTool::setIconBitmap(const char* name)
{
   mIconBitmapName = intern(name);
   mIconTexture = TextureManager::findOrLoad(mIconBitmapName, BitmapTexture, true, false);
}

// "-" stops painting from touching the image and keeps the last name. Other text is applied, even
// a blank or unknown name, and for those paintTile clears the cell.
void LevelBuilderTileMapEditTool::setImage(const char* text)
{
   if (strcasecmp(text, "-") == 0)
      mApplyImage = false;
   else
   {
      mApplyImage = true;
      mPaintImage = intern(text);
   }
}

// Follows the same "-" rule as setImage; blank text counts as a value and is written to the
// painted tiles.
void LevelBuilderTileMapEditTool::setTileScript(const char* text)
{
   if (strcasecmp(text, "-") == 0)
      mApplyScript = false;
   else
   {
      mApplyScript = true;
      mPaintScript = intern(text);
   }
}

void LevelBuilderTileMapEditTool::setCustomData(const char* text)
{
   if (strcasecmp(text, "-") == 0)
      mApplyCustomData = false;
   else
   {
      mApplyCustomData = true;
      mPaintCustomData = intern(text);
   }
}

namespace
{
   // A negative number stops applying the flag; anything else applies it
   // with the text read as a boolean.
   void readFlag(const char* text, bool& apply, bool& value)
   {
      // "-1" turns the flag's use off and leaves value as it was, while "0" turns it on with value
      // false, so "off" and "do not touch" stay distinct.
      if (strToInt(text) < 0)
         apply = false;
      else
      {
         apply = true;
         value = strToBool(text);
      }
   }
}

void LevelBuilderTileMapEditTool::setFlipX(const char* text)
{
   readFlag(text, mApplyFlipX, mPaintFlipX);
}

void LevelBuilderTileMapEditTool::setFlipY(const char* text)
{
   readFlag(text, mApplyFlipY, mPaintFlipY);
}

void LevelBuilderTileMapEditTool::setCollision(const char* text)
{
   readFlag(text, mApplyCollision, mPaintCollision);
}

// A blank count stops applying a polygon and succeeds. Otherwise argc must be 4, which for a
// console method is its name, the object, the count and the coordinates.
bool LevelBuilderTileMapEditTool::setCollisionPoly(const char* countText, const char* coordinates, S32 argc)
{
   if (!countText || !*countText)
   {
      mApplyCollisionPoly = false;
      return true;
   }
   ScriptNumbers numbers("LevelBuilderTileMapEditTool::setCollisionPoly()");
   const S64 count = numbers.s32(countText);
   // Three points need exactly six numbers in the text. The product is taken in S64, so a large
   // count cannot overflow it. A count of 0 with no coordinates passes, and paintTile then skips
   // the empty polygon.
   if (numbers.ok() && argc == 4 && coordinates && count >= 0 && S64(K2D::countStringUnits(coordinates)) == count * 2)
   {
      std::vector<Point2F> poly;
      for (S64 i = 0; i < count; i++)
         poly.push_back(K2D::unitsToVector2(numbers, coordinates, U32(i * 2)));
      // The points are gathered in a local list, so a bad number returns here with the earlier
      // polygon and its apply flag unchanged.
      if (!numbers.ok())
         return false;
      mPaintCollisionPoly = poly;
      mApplyCollisionPoly = true;
      return true;
   }
   Con::warn("Invalid Polygon specified in LevelBuilderTileMapEditTool::setCollisionPoly().");
   return false;
}

// Puts the edited layer back into its still state after resetAutoPanSettings. The saved values are
// not touched, so the two calls can alternate as often as needed.
void LevelBuilderTileMapEditTool::setAutoPanSettings()
{
   if (k2dTileLayer* layer = mEditLayer)
   {
      layer->setAutoPan(0.0f, 0.0f);
      layer->setPanPosition(0.0f, 0.0f);
   }
}

// Gives the layer its own panning for a while without ending the edit, for example while a script
// saves it. Call setAutoPanSettings afterwards to stop it again.
void LevelBuilderTileMapEditTool::resetAutoPanSettings()
{
   if (k2dTileLayer* layer = mEditLayer)
   {
      layer->setAutoPan(mSavedAutoPan.x, mSavedAutoPan.y);
      layer->setPanPosition(mSavedPanPosition.x, mSavedPanPosition.y);
   }
}

//-----------------------------------------------------------------------------
// Selection.

void LevelBuilderTileMapEditTool::addToSelection(S32 x, S32 y)
{
   // insert reports false in second for a cell already selected, which keeps the list free of
   // duplicates. The set answers isSelected and the list gives the order of painting and erasing,
   // so both must change together.
   if (mSelectedSet.insert(cellKey(x, y)).second)
      mSelectedTiles.push_back(Point2I(x, y));
}

void LevelBuilderTileMapEditTool::toggleSelection(S32 x, S32 y)
{
   // erase returns how many entries it removed, so one call both tests and deselects. The list is
   // searched just when the set held the cell.
   if (mSelectedSet.erase(cellKey(x, y)))
   {
      for (auto it = mSelectedTiles.begin(); it != mSelectedTiles.end(); ++it)
         if (it->x == x && it->y == y)
         {
            mSelectedTiles.erase(it);
            break;
         }
   }
   else
      addToSelection(x, y);
}

void LevelBuilderTileMapEditTool::clearSelection()
{
   mSelectedTiles.clear();
   mSelectedSet.clear();
}

bool LevelBuilderTileMapEditTool::isSelected(S32 x, S32 y) const
{
   return mSelectedSet.count(cellKey(x, y)) != 0;
}

//-----------------------------------------------------------------------------
// Cell operations.

void LevelBuilderTileMapEditTool::recordTileState(S32 x, S32 y, UndoTileEditAction* action, bool before)
{
   // Without an action nothing is read and mTilesRecorded stays as it is.
   if (!action)
      return;
   TileState state = TileState::read(mEditLayer, x, y);
   if (before)
      action->recordBefore(x, y, std::move(state));
   else
      action->recordAfter(x, y, std::move(state));
   // finishStep asks for this flag after mouse and key steps; a press that reached no cell leaves
   // it false and its action is dropped.
   mTilesRecorded = true;
}

// Writes the settings whose apply flag is on to one cell. The state is recorded before the first
// change and again on every way out below, so the action gets both halves even when the cell ends
// up empty.
void LevelBuilderTileMapEditTool::paintTile(S32 x, S32 y, UndoTileEditAction* action)
{
   k2dTileLayer* layer = mEditLayer;
   if (!layer)
      return;
   recordTileState(x, y, action, true);
   const U32 ux = U32(x), uy = U32(y);
   if (mApplyImage)
   {
      SimObject* datablock = isBlank(mPaintImage) ? nullptr : Sim::lookupObject(mPaintImage);
      if (k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(datablock))
      {
         // The unsigned comparison catches negative frames too: with 4 frames, both 7 and -1
         // become 0. The corrected number stays in mPaintFrame for the cells painted next.
         if (U32(mPaintFrame) >= imageMap->getFrameCount())
            mPaintFrame = 0;
         layer->setStaticTile(ux, uy, mPaintImage, U32(mPaintFrame));
      }
      else if (dynamic_cast<k2dAnimationDatablock*>(datablock))
         layer->setAnimatedTile(ux, uy, mPaintImage, false);
      else
      {
         // A blank name, or one that is neither an image map nor an animation, empties the cell.
         // There is then no tile to take the other settings, so painting ends here.
         layer->clearTile(ux, uy);
         recordTileState(x, y, action, false);
         return;
      }
   }
   k2dTileLayer::k2dTileCell* cell = nullptr;
   // Reached with an empty cell when no image is applied. Script, data, flip and collision are
   // written to filled cells alone.
   if (!layer->getTileCell(ux, uy, cell) || !cell)
   {
      recordTileState(x, y, action, false);
      return;
   }
   if (mApplyScript)
      layer->setTileScript(ux, uy, mPaintScript);
   if (mApplyCustomData)
      layer->setTileCustomData(ux, uy, mPaintCustomData);
   bool flipX = false, flipY = false;
   layer->getTileFlip(ux, uy, flipX, flipY);
   // setTileFlip writes both axes at once, so an axis that is not applied takes the tile's present
   // value. With just X applied as true on a tile flipped in Y, the call gets (true, true) and Y
   // survives.
   if (!mApplyFlipX)
      mPaintFlipX = flipX;
   if (!mApplyFlipY)
      mPaintFlipY = flipY;
   if (mApplyFlipX || mApplyFlipY)
      layer->setTileFlip(ux, uy, mPaintFlipX, mPaintFlipY);
   if (mApplyCollision)
      layer->setTileCollisionActive(ux, uy, mPaintCollision);
   if (mApplyCollisionPoly && !mPaintCollisionPoly.empty())
   {
      // Copied point by point into k2dVector, the type the layer's call takes; the copy lives
      // until the call returns.
      std::vector<k2dVector> points(mPaintCollisionPoly.begin(), mPaintCollisionPoly.end());
      layer->setTileCollisionPolyCustom(ux, uy, U32(points.size()), points.data());
   }
   recordTileState(x, y, action, false);
}

void LevelBuilderTileMapEditTool::eraseTile(S32 x, S32 y, UndoTileEditAction* action)
{
   k2dTileLayer* layer = mEditLayer;
   if (!layer)
      return;
   recordTileState(x, y, action, true);
   // The selection is kept when another layer is taken for editing, so Delete can pass cells that
   // this layer does not have.
   if (cellInside(x, y))
      layer->clearTile(U32(x), U32(y));
   recordTileState(x, y, action, false);
}

//-----------------------------------------------------------------------------
// Flood operations. Each walks its region depth first in the order the
// neighbours are listed, with an explicit stack (no depth limit) and each
// cell visited at most once, so a region of any size is done whole.

namespace
{
   struct FloodFrame
   {
      S32 x, y;
      // Kept in the frame so that a cell resumes with its next neighbour after the walk returns
      // from a deeper one; 4 means it is done.
      S32 next;           // the neighbour to look at next (0..3)
      const void* node;   // the node the region shares (tile regions)
      bool empty;         // an empty region
   };
}

// Selects the connected cells that share the start cell's node or, from an empty start, the
// connected empty cells. The selection doubles as the visited set, so cells selected beforehand
// are not walked through.
void LevelBuilderTileMapEditTool::floodSelect(S32 x, S32 y)
{
   if (!isEditing() || !cellInside(x, y))
      return;
   const void* node = nullptr;
   const bool empty = cellContent(x, y, node) == 1;
   addToSelection(x, y);
   std::vector<FloodFrame> stack;
   stack.push_back({x, y, 0, node, empty});
   while (!stack.empty())
   {
      FloodFrame& top = stack.back();
      if (top.next == 4)
      {
         stack.pop_back();
         continue;
      }
      const S32 nx = top.x + kNeighbourX[top.next], ny = top.y + kNeighbourY[top.next];
      // Advanced before the push below. push_back may move the stack's storage, after which top
      // must not be used, so nx and ny are copies.
      top.next++;
      const void* neighbourNode = nullptr;
      const S32 content = cellContent(nx, ny, neighbourNode);
      const bool same = empty ? content == 1 : (content == 2 && neighbourNode == node);
      if (!same || isSelected(nx, ny))
         continue;
      addToSelection(nx, ny);
      stack.push_back({nx, ny, 0, node, empty});
   }
}

// Paints the region around a cell. Painting changes the very nodes that define the region, so
// neighbours are compared with the node the cell had before painting, carried along in the frames.
void LevelBuilderTileMapEditTool::floodPaint(S32 x, S32 y, UndoTileEditAction* action)
{
   k2dTileLayer* layer = mEditLayer;
   if (!layer || !cellInside(x, y))
      return;
   const U32 countX = layer->getTileCountX();
   // One flag per cell at index y * countX + x: in a layer 10 cells wide, cell (3, 2) is number
   // 23. It stops a painted cell from being taken up again if its new node matches the region.
   std::vector<bool> visited(size_t(countX) * layer->getTileCountY(), false);
   std::vector<FloodFrame> stack;

   // Paints one cell of the region; false when its neighbours are not to be
   // looked at.
   auto visit = [&](S32 cx, S32 cy) -> bool {
      visited[size_t(cy) * countX + size_t(cx)] = true;
      const void* node = nullptr;
      if (cellContent(cx, cy, node) == 2)
      {
         paintTile(cx, cy, action);
         const void* after = nullptr;
         // Painting left the node as it was: nothing tells the neighbours apart.
         if (cellContent(cx, cy, after) == 2 && after == node)
            return false;
         stack.push_back({cx, cy, 0, node, false});
         return true;
      }
      // An empty region has nothing to receive without an image name, so the walk ends before
      // recording anything.
      if (isBlank(mPaintImage))
         return false;
      paintTile(cx, cy, action);
      stack.push_back({cx, cy, 0, nullptr, true});
      return true;
   };

   visit(x, y);
   while (!stack.empty() && mEditLayer)
   {
      FloodFrame& top = stack.back();
      if (top.next == 4)
      {
         stack.pop_back();
         continue;
      }
      const S32 nx = top.x + kNeighbourX[top.next], ny = top.y + kNeighbourY[top.next];
      top.next++;
      // Copied out of the frame because visit may push, which can invalidate top.
      const void* node = top.node;
      const bool empty = top.empty;
      if (!cellInside(nx, ny) || visited[size_t(ny) * countX + size_t(nx)])
         continue;
      const void* neighbourNode = nullptr;
      const S32 content = cellContent(nx, ny, neighbourNode);
      if (empty ? content == 1 : (content == 2 && neighbourNode == node))
         visit(nx, ny);
   }
}

//-----------------------------------------------------------------------------
// Rectangle operations.

bool LevelBuilderTileMapEditTool::rectCells(const RectF& world, S32& x0, S32& y0, S32& x1, S32& y1) const
{
   // A corner off the layer (a rotated layer can have one) selects nothing.
   return cellAt(world.point, x0, y0) &&
          cellAt(Point2F(world.point.x + world.extent.x, world.point.y + world.extent.y), x1, y1);
}

void LevelBuilderTileMapEditTool::selectTileRect(const RectF& world)
{
   S32 x0, y0, x1, y1;
   if (!rectCells(world, x0, y0, x1, y1))
      return;
   for (S32 i = x0; i <= x1; i++)
      for (S32 j = y0; j <= y1; j++)
         addToSelection(i, j);
}

void LevelBuilderTileMapEditTool::paintTileRect(const RectF& world, UndoTileEditAction* action)
{
   S32 x0, y0, x1, y1;
   if (!rectCells(world, x0, y0, x1, y1))
      return;
   for (S32 i = x0; i <= x1; i++)
      for (S32 j = y0; j <= y1; j++)
         paintTile(i, j, action);
}

void LevelBuilderTileMapEditTool::eraseTileRect(const RectF& world, UndoTileEditAction* action)
{
   S32 x0, y0, x1, y1;
   if (!rectCells(world, x0, y0, x1, y1))
      return;
   for (S32 i = x0; i <= x1; i++)
      for (S32 j = y0; j <= y1; j++)
         eraseTile(i, j, action);
}

//-----------------------------------------------------------------------------
// Steps.

bool LevelBuilderTileMapEditTool::finishStep(LevelBuilderSceneWindow* window, bool needRecorded)
{
   // The member is cleared first, so from here the action has one owner: it is destroyed below or
   // passed to the undo manager. The result tells the caller whether a step was added.
   UndoTileEditAction* action = mCurrentAction;
   mCurrentAction = nullptr;
   if (!action)
      return false;
   LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window);
   if ((needRecorded && !mTilesRecorded) || !sceneEdit || !action->getLayer() || !action->hasChanges())
   {
      UndoAction::destroy(action);
      return false;
   }
   action->addToManager(sceneEdit->getUndoManager());
   return true;
}

void LevelBuilderTileMapEditTool::layerChanged()
{
   if (k2dTileLayer* layer = mEditLayer)
      Con::executeArgs(layer, 1, "onChanged");
}

void LevelBuilderTileMapEditTool::applyToSelection()
{
   // Works in select mode alone; in the other modes a script's call leaves the tiles alone.
   if (!isEditing() || mToolMode != ModeSelect)
      return;
   UndoAction::destroy(mCurrentAction);
   mCurrentAction = V_NEW UndoTileEditAction(mEditLayer, "Edit Tile");
   for (const Point2I& cell : mSelectedTiles)
      paintTile(cell.x, cell.y, mCurrentAction);
   finishStep(mEditWindow, false);
}

//-----------------------------------------------------------------------------
// Mouse and keys.

bool LevelBuilderTileMapEditTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   // Starts a fresh step. An action left from a press whose release did not arrive is destroyed.
   // The new one is made before the cell test, so a drag that begins off the layer can still paint
   // once it reaches a cell.
   mTilesRecorded = false;
   UndoAction::destroy(mCurrentAction);
   mCurrentAction = V_NEW UndoTileEditAction(mEditLayer, "Tile Edit");
   mMouseIsDown = true;

   S32 x = 0, y = 0;
   if (!cellAt(event.worldPoint, x, y))
      return true;
   const bool shift = (event.modifier & kShift) != 0;
   const bool control = (event.modifier & kControl) != 0;
   switch (mToolMode)
   {
   // The order decides: a double click floods whatever keys are held, and Control wins over Shift.
   // Shift clears the selection and begins a rectangle, a plain press starts over with one cell.
   case ModeSelect:
      if (event.mouseClickCount == 2)
         floodSelect(x, y);
      else if (control)
         toggleSelection(x, y);
      else if (shift)
      {
         clearSelection();
         mDragSelecting = true;
      }
      else
      {
         clearSelection();
         addToSelection(x, y);
      }
      break;
   case ModePaint:
      if (shift)
         mDragSelecting = true;
      else
         paintTile(x, y, mCurrentAction);
      break;
   case ModeEyeDropper:
   {
      // Two S32 values with a space and the terminator need at most 24 characters, and a U32 with
      // its terminator 11, so neither text is cut. Both are built before the script runs.
      char cell[32];
      std::snprintf(cell, sizeof(cell), "%d %d", x, y);
      char id[16];
      std::snprintf(id, sizeof(id), "%u", U32(mEditLayer->getId()));
      // The script may delete this tool, its layer or the window.
      HandlerGuard guard(this);
      Con::executeArgs(this, 3, "onTilePicked", id, cell);
      break;
   }
   case ModeFlood:
      floodPaint(x, y, mCurrentAction);
      break;
   case ModeEraser:
      if (shift)
         mDragSelecting = true;
      else
         eraseTile(x, y, mCurrentAction);
      break;
   default:
      break;
   }
   return true;
}

bool LevelBuilderTileMapEditTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   // Updated before the cell test, so the drawn rectangle follows the mouse beyond the layer's
   // edge.
   if (mDragSelecting)
      mDragRect = event.dragRectNormalised;
   S32 x = 0, y = 0;
   if (!cellAt(event.worldPoint, x, y))
      return true;
   // Flood and eye dropper have no branch here: they act once per press, however far the mouse
   // moves.
   if (!mDragSelecting)
   {
      if (mToolMode == ModeSelect)
         addToSelection(x, y);
      else if (mToolMode == ModePaint)
         paintTile(x, y, mCurrentAction);
      else if (mToolMode == ModeEraser)
         eraseTile(x, y, mCurrentAction);
   }
   return true;
}

bool LevelBuilderTileMapEditTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   S32 x = 0, y = 0;
   // The rectangle takes effect on release, and just when the mouse is then over a cell; released
   // elsewhere, it is dropped without changes.
   if (mDragSelecting && cellAt(event.worldPoint, x, y))
   {
      if (mToolMode == ModeSelect)
         selectTileRect(event.dragRectWorld);
      else if (mToolMode == ModePaint)
         paintTileRect(event.dragRectWorld, mCurrentAction);
      else if (mToolMode == ModeEraser)
         eraseTileRect(event.dragRectWorld, mCurrentAction);
   }
   // Runs before the flags are reset because it reads mTilesRecorded. The script callback comes
   // last, when the tool is idle again and the step is in the history.
   const bool added = finishStep(window, true);
   mDragRect.set(0, 0, -1, -1);
   mMouseIsDown = false;
   mTilesRecorded = false;
   mDragSelecting = false;
   if (added)
      layerChanged();
   return true;
}

bool LevelBuilderTileMapEditTool::onKeyDown(LevelBuilderSceneWindow* window, const ControlEvent& event)
{
   // Keys are refused while a button is down, since the Delete branch would destroy the action of
   // the drag in progress.
   if (!handles(window) || mMouseIsDown)
      return false;
   if (event.keyCode == KEY_DELETE)
   {
      UndoAction::destroy(mCurrentAction);
      mCurrentAction = V_NEW UndoTileEditAction(mEditLayer, "Tile Edit");
      for (const Point2I& cell : mSelectedTiles)
         eraseTile(cell.x, cell.y, mCurrentAction);
      // Set even for an empty selection; finishStep still drops the action when hasChanges is
      // false.
      mTilesRecorded = true;
   }
   const bool added = finishStep(window, true);
   mTilesRecorded = false;
   if (added)
      layerChanged();
   return false;
}

//-----------------------------------------------------------------------------
// Overlay.

void LevelBuilderTileMapEditTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   // Uses mEditing instead of handles(), which is false once the layer is gone, and that is the
   // case the branch below has to see.
   if (!mEditing || !window || window != mEditWindow.get())
      return;
   k2dTileLayer* layer = mEditLayer;
   if (!layer || !layer->getSceneGraph())
   {
      // The layer left its scene (or was deleted): the edit ends.
      HandlerGuard guard(this);
      finishEdit();
      if (LevelBuilderSceneEdit* sceneEdit = sceneEditOf(window))
         sceneEdit->activateDefaultTool();
      return;
   }

   // The position is the layer's centre. For centre (0, 0), size 100 by 50 and 8 by 4 tiles of 10
   // units, the grid runs from (-50, -25) to (30, 15), leaving 20 units uncovered on the right and
   // 10 at the bottom.
   const Point2F position = layer->getPosition();
   const Point2F size = layer->getSize();
   const Point2F topLeft(position.x - size.x * 0.5f, position.y - size.y * 0.5f);
   const Point2F farCorner(topLeft.x + F32(layer->getTileCountX()) * layer->getTileSizeX(),
                           topLeft.y + F32(layer->getTileCountY()) * layer->getTileSizeY());
   const Point2F p = window->worldToWindowPoint(topLeft);
   const Point2F q = window->worldToWindowPoint(farCorner);
   RectI grid(S32(p.x), S32(p.y), S32(q.x - p.x), S32(q.y - p.y));
   grid.point = window->localToScreen(grid.point);
   RectI layerRect = window->getObjectWindowRect(layer);
   layerRect.point = window->localToScreen(layerRect.point);

   const U32 countX = layer->getTileCountX(), countY = layer->getTileCountY();
   if (mIconTexture && countX > 0 && countY > 0)
   {
      const F64 cellW = F64(grid.extent.x) / F64(countX);
      const F64 cellH = F64(grid.extent.y) / F64(countY);
      // Icons take a third of a cell each way; the factor lies a hair above one third, so a 48
      // pixel cell gives 16 after truncation.
      const F64 third = F64(0.3333333432674408);
      const S32 iconW = S32(cellW * third), iconH = S32(cellH * third);
      qgl::resetModulationColor();
      // Only the columns and rows that fall inside the window can show.
      const RectI visible(window->localToScreen(Point2I(0, 0)), window->getExtent());
      U32 i0 = 0, i1 = countX, j0 = 0, j1 = countY;
      if (cellW > 0.0)
      {
         // One column is added on both sides against rounding. With the window's left edge at 0,
         // the grid's at -100, cells 20 wide and a window of 200, i0 is 4 and i1 is 16 or countX
         // if smaller. A cell width of 0 skips this and its division.
         i0 = U32(std::max(0.0, std::floor(F64(visible.point.x - grid.point.x) / cellW) - 1.0));
         i1 = U32(std::min(F64(countX), std::ceil(F64(visible.point.x + visible.extent.x - grid.point.x) / cellW) + 1.0));
      }
      if (cellH > 0.0)
      {
         j0 = U32(std::max(0.0, std::floor(F64(visible.point.y - grid.point.y) / cellH) - 1.0));
         j1 = U32(std::min(F64(countY), std::ceil(F64(visible.point.y + visible.extent.y - grid.point.y) / cellH) + 1.0));
      }
      for (U32 i = i0; i < i1; i++)
      {
         // Taken from the index, not by adding up whole pixel widths, so rounding does not build
         // up: at 10.5 pixels per cell, column 4 starts at 42, not 40.
         const F64 cellX = F64(grid.point.x) + cellW * F64(i);
         for (U32 j = j0; j < j1; j++)
         {
            const F64 cellY = F64(grid.point.y) + cellH * F64(j);
            const RectI cell(static_cast<S32>(cellX), static_cast<S32>(cellY), static_cast<S32>(cellW), static_cast<S32>(cellH));
            RectI clipped = cell;
            if (!clipped.clipTo(grid))
               continue;
            const char* data = layer->getTileCustomData(i, j);
            // The bitmap holds two 32 by 32 pictures side by side: the left one marks custom data
            // in the cell's upper left corner, the right one marks a script in the upper right
            // corner.
            if (data && *data)
               qgl::drawBitmapRegionStretched(mIconTexture, RectI(cell.point.x, cell.point.y, iconW, iconH),
                                              RectI(0, 0, 32, 32));
            const char* script = layer->getTileScript(i, j);
            if (script && *script)
               qgl::drawBitmapRegionStretched(
                  mIconTexture, RectI(cell.point.x + cell.extent.x - iconW, cell.point.y, iconW, iconH),
                  RectI(32, 0, 32, 32));
            if (mToolMode == ModeSelect && isSelected(S32(i), S32(j)))
            {
               RectI outline = cell;
               if (outline.clipTo(layerRect))
                  qgl::strokeRect(outline, kOutline);
            }
         }
      }
   }

   const S32 uncoveredW = layerRect.extent.x - grid.extent.x;
   const S32 uncoveredH = layerRect.extent.y - grid.extent.y;
   // The right band takes the layer's full height and the bottom one just the grid's width, so the
   // translucent corner is not blended twice. A 200 by 100 layer with a 160 by 80 grid gets bands
   // of 40 by 100 and 160 by 20.
   if (uncoveredW > 0 && layerRect.extent.y > 0)
      qgl::fillRect(RectI(grid.point.x + grid.extent.x, grid.point.y, uncoveredW, layerRect.extent.y), kUncovered);
   if (grid.extent.x > 0 && uncoveredH > 0)
      qgl::fillRect(RectI(grid.point.x, grid.point.y + grid.extent.y, grid.extent.x, uncoveredH), kUncovered);

   if (mDragSelecting && mDragRect.extent.x > 0 && mDragRect.extent.y > 0)
   {
      qgl::strokeRect(mDragRect, kOutline);
      qgl::fillRect(mDragRect, kDragFill);
   }
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderTileMapEditTool, setIconBitmap, void, 3, 3, "(bitmapName)")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setIconBitmap(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::lookupObject(argv[2]));
   if (!layer)
   {
      Con::warn("Invalid object passed to LevelBuilderTileMapEditTool::editObject");
      return;
   }
   object->editObject(layer);
}

// Finished steps are already in the undo history, so this restores the look, the panning and the
// grid and leaves the painted tiles as they are.
ConsoleMethod(LevelBuilderTileMapEditTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   object->finishEdit();
}

ConsoleMethod(LevelBuilderTileMapEditTool, setAutoPanSettings, void, 2, 2,
              "() - Egregious hack for getting layers to save auto pan correctly.")
{
   object->setAutoPanSettings();
}

ConsoleMethod(LevelBuilderTileMapEditTool, resetAutoPanSettings, void, 2, 2,
              "() - Egregious hack for getting layers to save auto pan correctly.")
{
   object->resetAutoPanSettings();
}

ConsoleMethod(LevelBuilderTileMapEditTool, setImage, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setImage(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setFrame, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   // The frame has to pass as a whole number as well. Its range is checked later by paintTile,
   // when the image is known.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setFrame(strToInt(argv[2]));
}

ConsoleMethod(LevelBuilderTileMapEditTool, setTileScript, void, 3, 3, "")
{
   // Passed on without the number check of the neighbouring methods, since this is free text.
   object->setTileScript(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setCustomData, void, 3, 3, "")
{
   object->setCustomData(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setFlipX, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFlipX(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setFlipY, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFlipY(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setCollision, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCollision(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setCollisionPoly, void, 3, 4, "")
{
   ScriptNumbers numbers("LevelBuilderTileMapEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // With three arguments there are no coordinates, so a blank count switches the polygon off and
   // any other count is refused with a warning.
   object->setCollisionPoly(argv[2], argc > 3 ? argv[3] : nullptr, argc);
}

ConsoleMethod(LevelBuilderTileMapEditTool, applyToSelection, void, 2, 2, "")
{
   object->applyToSelection();
}

ConsoleMethod(LevelBuilderTileMapEditTool, getTileSize, const char*, 2, 2, "")
{
   k2dTileLayer* layer = object->getEditLayer();
   char* buffer = Con::resultBuffer(32);
   // Gives "0.000000 0.000000" when no layer is being edited, so a script gets two numbers in
   // either case.
   std::snprintf(buffer, 32, "%f %f", layer ? layer->getTileSizeX() : 0.0f, layer ? layer->getTileSizeY() : 0.0f);
   return buffer;
}

ConsoleMethod(LevelBuilderTileMapEditTool, setSelectTool, void, 2, 2, "")
{
   object->setToolMode(LevelBuilderTileMapEditTool::ModeSelect);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setPaintTool, void, 2, 2, "")
{
   object->setToolMode(LevelBuilderTileMapEditTool::ModePaint);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setEyeTool, void, 2, 2, "")
{
   object->setToolMode(LevelBuilderTileMapEditTool::ModeEyeDropper);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setFloodTool, void, 2, 2, "")
{
   object->setToolMode(LevelBuilderTileMapEditTool::ModeFlood);
}

ConsoleMethod(LevelBuilderTileMapEditTool, setEraserTool, void, 2, 2, "")
{
   object->setToolMode(LevelBuilderTileMapEditTool::ModeEraser);
}
