/*
 * Keeps a working copy of the start camera in the tool while it is active and leaves the scene
 * graph's fields alone until deactivation. activateTool reads the two fields and prepares the step
 * for the whole activation; mouse down prepares a drag step, dragging changes the working copy,
 * and mouse up records or drops that step. deactivateTool writes the copy back and hands the
 * activation's step to the scene edit's history. A prepared step belongs to the tool until a
 * manager takes it, so the member is cleared before each handover.
 */
#include "K2D/levelBuilder/levelBuilderCameraTool.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/levelBuilderToolView.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"

using namespace LevelBuilderToolView;

IMPLEMENT_CONOBJECT(LevelBuilderCameraTool);

namespace
{
   const char* const kCameraChange = "Camera Change";
}

//-----------------------------------------------------------------------------
// One drag: the tool's values.

UndoCameraAction::UndoCameraAction(LevelBuilderCameraTool* tool, const Point2F& oldPosition, const Point2F& oldSize)
   : UndoRectAction(kCameraChange, oldPosition, oldSize), mTool(tool)
{
}

// Serves both directions: the base class passes in the values to restore. Only the tool's working
// copy changes here; the scene graph gets it when the tool is deactivated.
void UndoCameraAction::apply(Point2F position, Point2F size)
{
   LevelBuilderCameraTool* tool = mTool;
   if (!tool)
      return;
   tool->setCameraPosition(position);
   tool->setCameraSize(size);
   // Last: the callback may delete the tool and with it this action.
   tool->raiseCameraChanged(position, size);
}

//-----------------------------------------------------------------------------
// A whole activation: the scene graph's fields.

UndoFullCameraAction::UndoFullCameraAction(LevelBuilderCameraTool* tool, k2dSceneGraph* graph,
                                           const Point2F& oldPosition, const Point2F& oldSize)
   : UndoRectAction(kCameraChange, oldPosition, oldSize), mTool(tool), mGraph(graph)
{
}

// Works without the tool: the fields are restored even when the tool has been deleted, and only
// the callback is skipped. The tool's own working copy is not touched.
void UndoFullCameraAction::apply(Point2F position, Point2F size)
{
   k2dSceneGraph* graph = mGraph;
   if (!graph)
      return;
   // A weak pointer rather than a raw one, so the test after the two writes still tells whether
   // the tool exists.
   SimObjectPtr<LevelBuilderCameraTool> tool = mTool;
   writePointField(graph, "cameraPosition", position);
   writePointField(graph, "cameraSize", size);
   if (tool)
      tool->raiseCameraChanged(position, size);
}

//-----------------------------------------------------------------------------
// The tool.

LevelBuilderCameraTool::LevelBuilderCameraTool()
   : mOutlineColor(255, 255, 255, 200), mFillColor(40, 40, 40, 150), mFullUndoAction(nullptr),
     mDragUndoAction(nullptr), mMouseDownAspect(1.0f), mDraggingCamera(false), mCameraPosition(0.0f, 0.0f),
     mCameraSize(100.0f, 75.0f), mGrabOffset(0.0f, 0.0f), mSavedZoom(1.0f)
{
   mToolName = gStringTable->intern("Camera Tool");
}

// Both members hold only steps that no manager has taken. Recorded steps were detached from them
// earlier, so nothing is destroyed twice.
LevelBuilderCameraTool::~LevelBuilderCameraTool()
{
   UndoAction::destroy(mFullUndoAction);
   UndoAction::destroy(mDragUndoAction);
}

bool LevelBuilderCameraTool::onAdd()
{
   if (!Parent::onAdd())
      return false;
   return registerOwnHistory(this);
}

void LevelBuilderCameraTool::onRemove()
{
   unregisterOwnHistory(this);
   Parent::onRemove();
}

// Turns centre and size into corner and size: the initial centre (0, 0) with size (100, 75) gives
// the corner (-50, -37.5) and the extent (100, 75).
RectF LevelBuilderCameraTool::getCameraRect() const
{
   return RectF(mCameraPosition.x - mCameraSize.x * 0.5f, mCameraPosition.y - mCameraSize.y * 0.5f, mCameraSize.x,
                mCameraSize.y);
}

// The two buffers hold the argument texts and so must stay in scope until the call returns. The
// count 3 includes the callback's name.
void LevelBuilderCameraTool::raiseCameraChanged(const Point2F& position, const Point2F& size)
{
   char positionText[64], sizeText[64];
   Con::executeArgs(this, 3, "onCameraChanged", formatPoint(positionText, position), formatPoint(sizeText, size));
}

bool LevelBuilderCameraTool::undoOwn()
{
   getUndoManager()->undo();
   return true;
}

bool LevelBuilderCameraTool::redoOwn()
{
   getUndoManager()->redo();
   return true;
}

//-----------------------------------------------------------------------------
// Activation.

bool LevelBuilderCameraTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   k2dSceneGraph* graph = window->getSceneGraph();
   readPointField(graph, "cameraPosition", mCameraPosition);
   readPointField(graph, "cameraSize", mCameraSize);

   // The old values are captured here, before any drag or script call can change the copy, so
   // undoing the step leads back to the state at activation. A step left from an earlier
   // activation is dropped first.
   UndoAction::destroy(mFullUndoAction);
   mFullUndoAction = V_NEW UndoFullCameraAction(this, graph, mCameraPosition, mCameraSize);

   // Must be read before the zoom is set to 1, because deactivateTool restores this value.
   mSavedZoom = window->getCurrentCamera().zoom;
   window->setTargetCameraZoom(1.0f);
   // The view is twice the camera in each direction: a 100 by 75 camera is shown within 200 by
   // 150, which leaves room to grab the handles.
   window->setTargetCameraPosition(mCameraPosition, mCameraSize * 2.0f);
   window->startCameraMove(0.5f);
   return true;
}

void LevelBuilderCameraTool::deactivateTool()
{
   // Without a window there is no scene to write to, so nothing is recorded. Steps still pending
   // stay with the tool until they are replaced or the destructor drops them.
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!window)
   {
      Parent::deactivateTool();
      return;
   }
   // Recording the step runs the history's script callbacks, which may
   // delete this tool or the window.
   HandlerGuard guard(this);
   SimObjectPtr<LevelBuilderSceneWindow> windowRef(window);
   if (k2dSceneGraph* graph = window->getSceneGraph())
   {
      // Written even when no drag took place, so values set through the script methods reach the
      // scene graph too.
      writePointField(graph, "cameraPosition", mCameraPosition);
      writePointField(graph, "cameraSize", mCameraSize);
   }

   // Detached before it is recorded: if a callback deletes the tool, the destructor must not
   // destroy a step that the history now holds.
   UndoFullCameraAction* full = mFullUndoAction;
   mFullUndoAction = nullptr;
   if (full)
   {
      full->setNew(mCameraPosition, mCameraSize);
      LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
      if (full->hasChanged() && sceneEdit)
         full->addToManager(sceneEdit->getUndoManager());
      else
         UndoAction::destroy(full);
   }

   // Both may have gone during the recording above. The view returns to the saved zoom and frames
   // the edited camera, not the earlier view.
   if (!guard.gone())
      if (LevelBuilderSceneWindow* shown = windowRef)
      {
         shown->setTargetCameraZoom(mSavedZoom);
         shown->setTargetCameraPosition(mCameraPosition, mCameraSize);
         shown->startCameraMove(0.5f);
      }

   Parent::deactivateTool();
   mEditWindow = nullptr;
   UndoAction::destroy(mDragUndoAction);
   mDragUndoAction = nullptr;
   // The drag steps apply to this activation's working copy only; the scene edit's history now
   // covers the change as a whole.
   if (!guard.gone())
      if (UndoManager* own = peekUndoManager())
         own->clearAll();
}

//-----------------------------------------------------------------------------
// Mouse.

bool LevelBuilderCameraTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!window || window != mEditWindow.get())
      return false;
   // Handles are tested first, so a press on a handle resizes even where it also lies inside the
   // rectangle.
   setSizingHandle(findSizingHandle(window, event.mousePoint, getCameraRect()));
   mDraggingCamera = false;
   // Fixed for the whole drag, so rounding in successive resizes cannot make the proportions
   // drift; 100 by 75 gives about 1.33.
   mMouseDownAspect = mCameraSize.x / mCameraSize.y;
   if (getSizingHandle() == SizingNone)
   {
      const RectF rect = getCameraRect();
      const Point2F& p = event.worldPoint;
      // The comparisons are strict: a press exactly on the border does not start a move.
      if (p.x > rect.point.x && p.x < rect.point.x + rect.extent.x && p.y > rect.point.y &&
          p.y < rect.point.y + rect.extent.y)
      {
         mDraggingCamera = true;
         // Keeps the grabbed point under the mouse. A camera at (10, 0) grabbed at (14, 3) has the
         // offset (4, 3); with the mouse at (20, 3) it goes to (16, 0) before snapping.
         mGrabOffset = p - mCameraPosition;
      }
   }
   // Prepared for every press, even one that hits nothing; mouse up drops the step if the values
   // are unchanged.
   UndoAction::destroy(mDragUndoAction);
   mDragUndoAction = V_NEW UndoCameraAction(this, mCameraPosition, mCameraSize);
   return true;
}

bool LevelBuilderCameraTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!window || window != mEditWindow.get())
      return false;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   if (!sceneEdit)
      return false;
   if (getSizingHandle() != SizingNone)
   {
      Point2F size, position;
      bool flipX = false, flipY = false;
      // The modifiers are negated, the reverse of the create tool: a plain drag keeps the centre
      // and the aspect, control frees the centre and shift the aspect. The flip results are
      // ignored because a camera rectangle has no mirrored state.
      resizeBounds(sceneEdit, mCameraSize, mCameraPosition, event.worldPoint, !ctrlHeld(event.modifier),
                   !shiftHeld(event.modifier), mMouseDownAspect, size, position, flipX, flipY);
      mCameraSize = size;
      mCameraPosition = position;
   }
   else if (mDraggingCamera)
      mCameraPosition = snapPosition(sceneEdit, mCameraSize, event.worldPoint - mGrabOffset);
   // Raised on each drag event, even when the press grabbed nothing and the values stay the same.
   raiseCameraChanged(mCameraPosition, mCameraSize);
   return true;
}

bool LevelBuilderCameraTool::onMouseUp(LevelBuilderSceneWindow*, const EditorEvent&)
{
   // Detached first, so the member never refers to a step the manager holds. The result is false
   // in every case, even after a step was recorded.
   UndoCameraAction* drag = mDragUndoAction;
   mDragUndoAction = nullptr;
   if (!drag)
      return false;
   drag->setNew(mCameraPosition, mCameraSize);
   if (drag->hasChanged())
      drag->addToManager(getUndoManager());
   else
      UndoAction::destroy(drag);
   return false;
}

void LevelBuilderCameraTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   if (!window || window != mEditWindow.get())
      return;
   drawEditBox(this, window, getCameraRect(), mOutlineColor, mFillColor);
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderCameraTool, getCameraPosition, const char*, 2, 2, "")
{
   char* buffer = Con::resultBuffer(64);
   return formatPoint(buffer, object->getCameraPosition());
}

ConsoleMethod(LevelBuilderCameraTool, getCameraSize, const char*, 2, 2, "")
{
   char* buffer = Con::resultBuffer(64);
   return formatPoint(buffer, object->getCameraSize());
}

// Changes only the working copy. During an activation the value still counts towards the "Camera
// Change" step, since deactivateTool compares the final values with those at activation. If the
// argument check fails, the camera stays as it was.
ConsoleMethod(LevelBuilderCameraTool, setCameraPosition, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderCameraTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCameraPosition(K2D::unitsToVector2(numbers, argv[2], 0));
}

ConsoleMethod(LevelBuilderCameraTool, setCameraSize, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderCameraTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setCameraSize(K2D::unitsToVector2(numbers, argv[2], 0));
}
