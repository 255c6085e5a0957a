// The path-edit tool: hits on nodes and tangent handles, where a new node
// goes, the press-drag-release of a node step, right-click removal, the
// tangent overlay and the script methods.
#include "K2D/levelBuilder/levelBuilderPathEditTool.h"

#include "K2D/k2dPath.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/undoPathNodeActions.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "qgl/qglDraw.h"

#include <cmath>

IMPLEMENT_CONOBJECT(LevelBuilderPathEditTool);

namespace
{
   const ColorI kHandleColour(255, 255, 255, 255);
   const F32 kHandleReach = 3.0f;
   // The handle ends of a new node lie half of this, 5 units, from it. That is beyond
   // kHandleReach, so a press on the node's centre still moves the node instead of grabbing one of
   // its own handles.
   const F32 kNewNodeWeight = 10.0f;

   F32 distance(const Point2F& a, const Point2F& b)
   {
      const F32 dx = a.x - b.x, dy = a.y - b.y;
      return std::sqrt(dx * dx + dy * dy);
   }
}

LevelBuilderPathEditTool::LevelBuilderPathEditTool()
   : mNodeChanged(false), mCurrentAction(nullptr), mSelectedNode(-1), mHandleGrabbed(0), mRotationAtPress(0.0f),
     mPressOffset(0.0f, 0.0f)
{
   mToolName = gStringTable->intern("Path Tool");
}

LevelBuilderPathEditTool::~LevelBuilderPathEditTool()
{
   // An action is still held here when a press never got its release; once onMouseUp has passed it
   // on, the member is null.
   UndoAction::destroy(mCurrentAction);
}

k2dPath* LevelBuilderPathEditTool::getEditPath() const
{
   return mEditPath;
}

LevelBuilderSceneWindow* LevelBuilderPathEditTool::getEditWindow() const
{
   return mEditWindow;
}

bool LevelBuilderPathEditTool::handles(LevelBuilderSceneWindow* window) const
{
   // The path pointer clears itself when the path is deleted, so the event methods must pass this
   // test before they use mEditPath unchecked.
   return window && window == mEditWindow.get() && mEditPath;
}

void LevelBuilderPathEditTool::dropCurrentAction()
{
   // The tool owns the action from the press until onMouseUp takes it, so dropping it here also
   // abandons the unfinished undo step.
   UndoAction::destroy(mCurrentAction);
   mCurrentAction = nullptr;
}

//-----------------------------------------------------------------------------
// Activation and edits.

bool LevelBuilderPathEditTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   // Each activation starts without a path, so editObject has to be called after it.
   mEditPath = nullptr;
   return true;
}

void LevelBuilderPathEditTool::deactivateTool()
{
   // finishEdit tells the scene edit about the path, which may end in this tool being deleted; no
   // member may be touched after that. It also has to run before the path and window are cleared,
   // because it does nothing without both.
   HandlerGuard guard(this);
   finishEdit();
   if (guard.gone())
      return;
   dropCurrentAction();
   mEditPath = nullptr;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

void LevelBuilderPathEditTool::editObject(k2dPath* path)
{
   if (mEditWindow)
      mEditPath = path;
}

void LevelBuilderPathEditTool::finishEdit()
{
   k2dPath* path = mEditPath;
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!path || !window)
      return;
   // Cleared before the calls below, so a finishEdit reached from within them finds no path and
   // returns. The path is fitted first so that the scene edit is told of its final bounds.
   mEditPath = nullptr;
   path->fitToNodes();
   if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
      sceneEdit->onObjectSpatialChanged(path);
}

//-----------------------------------------------------------------------------
// Geometry.

void LevelBuilderPathEditTool::tangentHandles(const k2dPathNode& node, Point2F& behind, Point2F& ahead)
{
   // Rotation is in degrees, and 0 points along negative y. A node at (0, 0) with weight 10 and
   // rotation 0 has its ahead end at (0, -5) and its behind end at (0, 5); rotation 90 puts the
   // ahead end at (5, 0).
   const F32 a = (node.rotation - 90.0f) * 3.14159265358979323846f / 180.0f;
   const F32 hx = node.weight * std::cos(a) * 0.5f;
   const F32 hy = node.weight * std::sin(a) * 0.5f;
   behind.set(node.x - hx, node.y - hy);
   ahead.set(node.x + hx, node.y + hy);
}

S32 LevelBuilderPathEditTool::hitTangentHandle(const k2dPathNode& node, const Point2F& point)
{
   Point2F behind, ahead;
   tangentHandles(node, behind, ahead);
   // The behind end is tested first and wins where the two reaches overlap. With weight 4 both
   // ends are 2 units from the node, so a press on its centre gives -1.
   if (distance(point, behind) < kHandleReach)
      return -1;
   if (distance(point, ahead) < kHandleReach)
      return 1;
   return 0;
}

S32 LevelBuilderPathEditTool::hitNode(const Point2F& point) const
{
   k2dPath* path = mEditPath;
   if (!path)
      return -1;
   const F32 s = path->getNodeMarkerSize();
   for (S32 i = 0; i < path->getNodeCount(); i++)
   {
      const k2dPathNode& node = path->getNode(i);
      // The marker size is a half width: size 2 accepts a square 4 units wide, its edges excluded.
      if (std::fabs(point.x - node.x) < s && std::fabs(point.y - node.y) < s)
         return i;
   }
   return -1;
}

S32 LevelBuilderPathEditTool::nearestNode(const Point2F& point) const
{
   k2dPath* path = mEditPath;
   if (!path)
      return -1;
   S32 best = -1;
   F32 bestDistance = 0.0f;
   for (S32 i = 0; i < path->getNodeCount(); i++)
   {
      const k2dPathNode& node = path->getNode(i);
      const F32 d = distance(point, Point2F(node.x, node.y));
      // bestDistance means nothing until a first node is taken, hence the test on best.
      if (best < 0 || d < bestDistance)
      {
         best = i;
         bestDistance = d;
      }
   }
   return best;
}

S32 LevelBuilderPathEditTool::insertIndex(const Point2F& point) const
{
   k2dPath* path = mEditPath;
   const S32 b = nearestNode(point);
   // Without nodes this is -1, which onMouseDown turns into an append; with a single node it is 0,
   // so the new node takes that node's index.
   if (!path || path->getNodeCount() <= 1)
      return b;
   const S32 count = path->getNodeCount();
   // Neighbours wrap round as on a closed path. When the nearest node is the first, the place
   // before it comes out as prev + 1 = count, which appends.
   const S32 prev = b == 0 ? count - 1 : b - 1;
   const S32 next = b == count - 1 ? 0 : b + 1;
   // The angle of the vector from a node to the point (x first).
   auto angleFrom = [&](S32 index) {
      const k2dPathNode& node = path->getNode(index);
      const F32 dx = point.x - node.x, dy = point.y - node.y;
      return std::atan2(dx, dy);
   };
   const F32 h = angleFrom(b), t = angleFrom(prev), a = angleFrom(next);
   // Seen from the two nodes it lies between, the point is in nearly opposite directions, so the
   // neighbour with the larger angle difference is chosen. For nodes at x = 0, 10 and 20 on y = 0
   // and the point (12, 1), the angles are h = 1.11, t = 1.49 and a = -1.45. The differences are
   // 2.55 to next and 0.38 to prev, so the result is 2, between the last two nodes.
   return std::fabs(h - a) > std::fabs(h - t) ? next : prev + 1;
}

//-----------------------------------------------------------------------------
// The mouse.

bool LevelBuilderPathEditTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   k2dPath* path = mEditPath;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   const Point2F p = event.worldPoint;
   // Clears what a press without a matching release may have left behind.
   mNodeChanged = false;
   dropCurrentAction();
   mSelectedNode = -1;
   mHandleGrabbed = 0;

   // Handles are tried before nodes, so an end lying over another node's marker can still be
   // grabbed.
   if (path->getPathType() == k2dPath::BEZIER)
      for (S32 i = 0; i < path->getNodeCount(); i++)
      {
         const k2dPathNode& node = path->getNode(i);
         const S32 end = hitTangentHandle(node, p);
         if (end == 0)
            continue;
         mSelectedNode = i;
         mHandleGrabbed = end;
         // Rotation and offset at the press stay fixed through the drag, and each drag event
         // computes the new rotation from them.
         mRotationAtPress = node.rotation;
         mPressOffset.set(p.x - node.x, p.y - node.y);
         mCurrentAction =
            new (__FILE__, __LINE__) UndoPathNodeRotateAction(sceneEdit, path, i, node.rotation, node.weight);
         return true;
      }

   const S32 hit = hitNode(p);
   if (hit >= 0)
   {
      const k2dPathNode& node = path->getNode(hit);
      mSelectedNode = hit;
      // The old position is stored now because drags write straight into the path's node.
      // mNodeChanged stays false, so a click without a drag records nothing.
      mCurrentAction = new (__FILE__, __LINE__) UndoPathNodeMoveAction(sceneEdit, path, hit, Point2F(node.x, node.y));
      return true;
   }

   // A node added at the point; an index outside the nodes appends, so the
   // new node's index is then the old count.
   S32 index = insertIndex(p);
   const S32 count = path->getNodeCount();
   if (index < 0 || index >= count)
      index = count;
   path->addNode(p.x, p.y, 0.0f, kNewNodeWeight, index);
   mSelectedNode = index;
   // Adding the node is itself a change, so even a plain click becomes an undo step.
   mNodeChanged = true;
   mCurrentAction = new (__FILE__, __LINE__) UndoPathNodeAddAction(sceneEdit, path, index, p, kNewNodeWeight, 0.0f);
   return true;
}

bool LevelBuilderPathEditTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   k2dPath* path = mEditPath;
   // The selected node may have been removed since the press, for instance by a right click during
   // the drag. The event still counts as handled.
   if (!path->isValidNode(mSelectedNode))
      return true;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   k2dPathNode& node = path->getNode(mSelectedNode);
   const Point2F p = event.worldPoint;
   if (mHandleGrabbed != 0)
   {
      mNodeChanged = true;
      const Point2F offset(p.x - node.x, p.y - node.y);
      node.rotation = snapRotation(sceneEdit, mRotationAtPress, mPressOffset, offset);
      // The reverse of tangentHandles, which puts each end half the weight away: an offset of (3,
      // 4) is 5 long and gives weight 10.
      node.weight = 2.0f * std::sqrt(offset.x * offset.x + offset.y * offset.y);
   }
   else
   {
      mNodeChanged = true;
      const Point2F snapped = snapPosition(sceneEdit, Point2F(0.0f, 0.0f), p);
      node.x = snapped.x;
      node.y = snapped.y;
   }
   refreshPathLengthsAround(path, mSelectedNode);
   return true;
}

bool LevelBuilderPathEditTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   (void)event;
   if (!handles(window))
      return false;
   k2dPath* path = mEditPath;
   UndoPathNodeAction* action = mCurrentAction;
   // Ownership moves to the local pointer, so each way out below must either hand the action to
   // the undo manager or destroy it.
   mCurrentAction = nullptr;
   if (action && mNodeChanged && path->isValidNode(mSelectedNode))
   {
      const k2dPathNode& node = path->getNode(mSelectedNode);
      // The old values were stored at the press; only the final ones are missing.
      if (auto* move = dynamic_cast<UndoPathNodeMoveAction*>(action))
         move->mNewPosition.set(node.x, node.y);
      else if (auto* rotate = dynamic_cast<UndoPathNodeRotateAction*>(action))
      {
         rotate->mNewRotation = node.rotation;
         rotate->mNewWeight = node.weight;
      }
      else if (auto* add = dynamic_cast<UndoPathNodeAddAction*>(action))
      {
         // A drag may have moved the new node since the press, so the values stored then are
         // replaced and redo puts it where it was dropped.
         add->mNodeIndex = mSelectedNode;
         add->mNodePosition.set(node.x, node.y);
         add->mNodeRotation = node.rotation;
         add->mNodeWeight = node.weight;
      }
      mNodeChanged = false;
      mSelectedNode = -1;
      // Without a scene edit there is no history to add to; the node keeps its change but the step
      // is dropped.
      if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
         action->addToManager(sceneEdit->getUndoManager());
      else
         UndoAction::destroy(action);
      return true;
   }
   // Reached when nothing changed or the node is gone, so no empty step enters the history.
   UndoAction::destroy(action);
   mNodeChanged = false;
   mSelectedNode = -1;
   return true;
}

bool LevelBuilderPathEditTool::onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   k2dPath* path = mEditPath;
   const S32 hit = hitNode(event.worldPoint);
   if (hit < 0)
      return true;
   // A copy, not a reference, since the node is about to be removed from the path.
   const k2dPathNode node = path->getNode(hit);
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   auto* action = new (__FILE__, __LINE__)
      UndoPathNodeRemoveAction(sceneEdit, path, hit, Point2F(node.x, node.y), node.weight, node.rotation);
   // Looked at again after the removal, in case removing the node led to the scene edit being
   // deleted.
   SimObjectPtr<LevelBuilderSceneEdit> edit(sceneEdit);
   path->removeNode(hit);
   if (LevelBuilderSceneEdit* e = edit)
      action->addToManager(e->getUndoManager());
   else
      UndoAction::destroy(action);
   return true;
}

//-----------------------------------------------------------------------------
// Overlay.

void LevelBuilderPathEditTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   if (!handles(window))
      return;
   k2dPath* path = mEditPath;
   if (path->getPathType() != k2dPath::BEZIER)
      return;
   for (S32 i = 0; i < path->getNodeCount(); i++)
   {
      Point2F ends[2];
      tangentHandles(path->getNode(i), ends[0], ends[1]);
      Point2I canvas[2];
      for (U32 e = 0; e < 2; e++)
      {
         const Point2F w = window->worldToWindowPoint(ends[e]);
         // Window coordinates lose their fraction here, so handles are drawn at whole pixels.
         canvas[e] = window->localToScreen(Point2I(S32(w.x), S32(w.y)));
      }
      // One line shows both halves of the handle, because the ends lie opposite each other at
      // equal distance from the node.
      qgl::drawLine(canvas[0], canvas[1], kHandleColour);
      for (const Point2I& c : canvas)
         qgl::fillRect(Point2I(c.x - 2, c.y - 2), Point2I(c.x + 2, c.y + 2), kHandleColour);
   }
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderPathEditTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderPathEditTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dPath* path = dynamic_cast<k2dPath*>(Sim::lookupObject(argv[2]));
   // An unknown name and an object that is not a path both end here, and the path being edited
   // stays as it was.
   if (!path)
   {
      Con::warn("Invalid object passed to LevelBuilderPathedTool::editObject");
      return;
   }
   object->editObject(path);
}

ConsoleMethod(LevelBuilderPathEditTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   object->finishEdit();
}
