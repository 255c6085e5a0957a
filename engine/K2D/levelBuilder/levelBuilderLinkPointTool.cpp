// The link-point tool: its edits with the camera on the object, the mouse
// handling that adds, moves and removes link points and dismounts objects,
// the numbered handles, and the script methods.
#include "K2D/levelBuilder/levelBuilderLinkPointTool.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderLinkPointActions.h"
#include "K2D/levelBuilder/levelBuilderMountTool.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "gui/core/guiTypes.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <cstdio>

// Turns mouse events in one level-builder window into link-point changes on the object under edit.
// activateTool sets the window, acquiring an object leads to editObject, which saves the camera
// and rotation, and finishEdit puts them back. A press builds a pending step in mCurrentAction, a
// drag changes the object directly, and settleAction hands the step to the undo manager or
// destroys it. Change notices to the scene edit can run script that deletes objects, so finishEdit
// and its callers that go on working hold guards and check them.
IMPLEMENT_CONOBJECT(LevelBuilderLinkPointTool);

namespace
{
   const F32 kCameraMoveTime = 0.5f;

   // An object's world bounds grown by one unit on every side.
   RectF grownBounds(k2dSceneObject* object)
   {
      // A box at (10, 20) sized 4 by 6 becomes one at (9, 19) sized 6 by 8.
      const RectF& box = object->getWorldBoundingRect();
      return RectF(box.point.x - 1.0f, box.point.y - 1.0f, box.extent.x + 2.0f, box.extent.y + 2.0f);
   }

   // A scene field of exactly two numbers, else the fallback.
   Point2F sceneVector(k2dSceneGraph* graph, const char* field, const Point2F& fallback)
   {
      const char* text = graph ? graph->getFieldText(gStringTable->intern(field), nullptr) : nullptr;
      Point2F point;
      return K2D::readTwoNumbers(text, point) ? point : fallback;
   }

   bool inside(const RectI& r, const Point2I& p)
   {
      // Both edges count as inside: a rectangle at x 5 with width 10 takes x from 5 to 15.
      // screenToLinkSpace uses the same limits, but also refuses an empty rectangle.
      const S32 dx = p.x - r.point.x, dy = p.y - r.point.y;
      return dx >= 0 && dx <= r.extent.x && dy >= 0 && dy <= r.extent.y;
   }
}

LevelBuilderLinkPointTool::LevelBuilderLinkPointTool()
   : mSavedCameraArea(0.0f, 0.0f, 0.0f, 0.0f), mSavedCameraZoom(1.0f), mSavedRotation(0.0f), mSelectedLinkPoint(-1),
     mCurrentAction(nullptr), mLinkDragged(false)
{
   mToolName = gStringTable->intern("Mount Tool");
   mHandleSize = 8;
}

LevelBuilderLinkPointTool::~LevelBuilderLinkPointTool()
{
   // A step still pending belongs to the tool, not to a history, so it is destroyed with the tool.
   dropAction();
}

void LevelBuilderLinkPointTool::onRemove()
{
   // A tool deleted in the middle of an edit gives the object its rotation
   // and the window its camera back.
   finishEdit();
   Parent::onRemove();
}

k2dSceneObject* LevelBuilderLinkPointTool::getEditedObject() const
{
   return mEditedObject;
}

LevelBuilderSceneWindow* LevelBuilderLinkPointTool::getEditWindow() const
{
   return mEditWindow;
}

bool LevelBuilderLinkPointTool::handles(LevelBuilderSceneWindow* window) const
{
   // The test on window itself matters: an unset mEditWindow would otherwise compare equal to a
   // null window.
   return mEditedObject && window && window == mEditWindow.get();
}

void LevelBuilderLinkPointTool::dropAction()
{
   UndoAction::destroy(mCurrentAction);
   // Cleared so that a later call cannot destroy the same step twice.
   mCurrentAction = nullptr;
}

//-----------------------------------------------------------------------------
// Box space.

Point2F LevelBuilderLinkPointTool::screenToLinkSpace(LevelBuilderSceneWindow* window, k2dSceneObject* object,
                                                     const Point2I& point)
{
   // The (0, 0) given for a refused point is also the object's centre, so a caller cannot tell the
   // two apart. The mouse handlers therefore test the rectangle with inside before they convert.
   if (!window || !object)
      return Point2F(0.0f, 0.0f);
   const Point2I p = window->screenToLocal(point);
   const RectI r = window->getObjectWindowRect(object);
   const S32 dx = p.x - r.point.x, dy = p.y - r.point.y;
   // An object too small to cover a pixel has no inside.
   if (r.extent.x <= 0 || r.extent.y <= 0 || dx < 0 || dx > r.extent.x || dy < 0 || dy > r.extent.y)
      return Point2F(0.0f, 0.0f);
   // Each axis maps 0..extent onto -1..+1. In a rectangle 200 pixels wide, dx 50 gives 50 / 200 *
   // 2 - 1 = -0.5, and dx 200 gives 1.
   const F32 iw = 1.0f / F32(r.extent.x), ih = 1.0f / F32(r.extent.y);
   return Point2F(F32(dx) * iw * 2.0f - 1.0f, F32(dy) * ih * 2.0f - 1.0f);
}

Point2I LevelBuilderLinkPointTool::linkSpaceToScreen(LevelBuilderSceneWindow* window, k2dSceneObject* object,
                                                     const Point2F& local)
{
   if (!window || !object || local.x < -1.0f || local.x > 1.0f || local.y < -1.0f || local.y > 1.0f)
      return Point2I(0, 0);
   const RectI r = window->getObjectWindowRect(object);
   // The reverse of screenToLinkSpace: -0.5 in a rectangle 200 wide gives 0.5 * 0.5 * 200 = 50
   // pixels from its left edge. The cast drops the fraction, so the result can fall short by part
   // of a pixel.
   const Point2I p(S32((local.x + 1.0f) * 0.5f * F32(r.extent.x)) + r.point.x,
                   S32(0.5f * (local.y + 1.0f) * F32(r.extent.y)) + r.point.y);
   return window->localToScreen(p);
}

S32 LevelBuilderLinkPointTool::findLinkPoint(const Point2I& windowPoint) const
{
   k2dSceneObject* object = mEditedObject;
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!object || !window)
      return -1;
   // Handle positions come from linkSpaceToScreen, as in drawToolOverlay, so the hit test matches
   // what is drawn; screenToLocal then brings them into the window coordinates of windowPoint.
   // Where handles overlap, the earlier node in the list wins. The index holds only while the list
   // keeps its order.
   for (U32 i = 0; i < object->mMountNodes.size(); i++)
   {
      const k2dVector& offset = object->mMountNodes[i].localOffset;
      const Point2I handle = window->screenToLocal(linkSpaceToScreen(window, object, Point2F(offset.x, offset.y)));
      if (isOverHandle(windowPoint.x, windowPoint.y, handle.x, handle.y))
         return S32(i);
   }
   return -1;
}

//-----------------------------------------------------------------------------
// Activation and edits.

bool LevelBuilderLinkPointTool::activateTool(LevelBuilderSceneWindow* window)
{
   // If the parent refuses, the window and object stay as they were.
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   // This restores neither rotation nor camera, so an open edit has to be ended with finishEdit
   // beforehand.
   mEditedObject = nullptr;
   return true;
}

void LevelBuilderLinkPointTool::deactivateTool()
{
   HandlerGuard guard(this);
   // finishEdit needs both the object and the window, so they are cleared after it.
   finishEdit();
   mEditedObject = nullptr;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

void LevelBuilderLinkPointTool::editObject(k2dSceneObject* object)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!window || !object)
      return;
   mEditedObject = object;
   // The camera is saved before the move begins, for finishEdit to return to. An open edit has to
   // be finished before this runs, because its saved camera and rotation are overwritten here.
   const k2dCameraState& camera = window->getCurrentCamera();
   mSavedCameraZoom = camera.zoom;
   mSavedCameraArea = camera.area();
   window->setTargetCameraZoom(1.0f);
   window->setTargetCameraArea(grownBounds(object));
   window->startCameraMove(kCameraMoveTime);
   // The object is edited unrotated, so its box is its window rectangle.
   mSavedRotation = object->getRotation();
   object->setRotation(0.0f);
   object->updateSpatialConfig(true);
}

void LevelBuilderLinkPointTool::finishEdit()
{
   k2dSceneObject* object = mEditedObject;
   LevelBuilderSceneWindow* window = mEditWindow;
   // With no edit open nothing happens, so callers need not check first.
   if (!object || !window)
      return;
   HandlerGuard guard(this);
   SimObjectPtr<LevelBuilderSceneWindow> windowRef(window);
   // A step still open (the edit ended while the button was down) is kept.
   settleAction();
   // Cleared after settleAction, which still needs the object, and before the change notice, so
   // that a finishEdit called by script during the notice returns at once.
   mEditedObject = nullptr;
   object->setRotation(mSavedRotation);
   object->updateSpatialConfig(true);
   if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
      sceneEdit->onObjectChanged(object);
   // The notice may have deleted the tool or the window. The saved camera values are members of
   // the tool, so they cannot be read once it is gone.
   if (guard.gone() || !windowRef)
      return;
   windowRef->setTargetCameraZoom(mSavedCameraZoom);
   windowRef->setTargetCameraArea(mSavedCameraArea);
   windowRef->startCameraMove(kCameraMoveTime);
}

void LevelBuilderLinkPointTool::showStartCamera(LevelBuilderSceneWindow* window)
{
   k2dSceneGraph* graph = window->getSceneGraph();
   // A scene field that is missing or is not two numbers falls back, which gives a view 100 by 75
   // centred on the origin.
   const Point2F centre = sceneVector(graph, "cameraPosition", Point2F(0.0f, 0.0f));
   const Point2F size = sceneVector(graph, "cameraSize", Point2F(100.0f, 75.0f));
   window->setTargetCameraZoom(1.0f);
   window->setTargetCameraPosition(centre, size);
   window->startCameraMove(kCameraMoveTime);
}

bool LevelBuilderLinkPointTool::onAcquire(k2dSceneObject* object)
{
   if (!mEditWindow || !Parent::onAcquire(object))
      return false;
   LevelBuilderSceneWindow* window = mEditWindow;
   // While another object is under edit, a newly acquired one takes over only if this tool
   // overrides the window's tool. Otherwise the running edit goes on and the call still returns
   // true.
   if (!mEditedObject || window->getToolOverride() == this)
   {
      HandlerGuard guard(this);
      // Ending the old edit can run script that deletes the new object, so it is held by a guarded
      // pointer and tested again before its edit begins.
      SimObjectPtr<k2dSceneObject> target(object);
      finishEdit();
      if (guard.gone())
         return false;
      if (target)
         editObject(target);
   }
   return true;
}

void LevelBuilderLinkPointTool::onRelinquish(k2dSceneObject* object)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   if (window && object && object == mEditedObject.get())
   {
      HandlerGuard guard(this);
      SimObjectPtr<LevelBuilderSceneWindow> windowRef(window);
      SimObjectPtr<k2dSceneObject> released(object);
      finishEdit();
      // Without the tool override no further object is edited, and the camera keeps the target
      // finishEdit gave it.
      if (!guard.gone() && windowRef && windowRef->getToolOverride() == this)
      {
         // The next acquired object is edited, else the scene is shown.
         k2dSceneObject* next = nullptr;
         // The relinquished object may still be in the acquired set, so it is passed over. Members
         // that are not scene objects fail the cast and the search goes on to the next.
         if (LevelBuilderSceneEdit* sceneEdit = windowRef->getSceneEdit())
            for (SimObject* member : *sceneEdit->getAcquiredObjects())
               if (member != released.get() && member != object)
                  if ((next = dynamic_cast<k2dSceneObject*>(member)) != nullptr)
                     break;
         if (next)
            editObject(next);
         else
            showStartCamera(windowRef);
      }
   }
   Parent::onRelinquish(object);
}

//-----------------------------------------------------------------------------
// The mouse.

bool LevelBuilderLinkPointTool::onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent&)
{
   return handles(window);
}

bool LevelBuilderLinkPointTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   // A new press starts from nothing: a step left by a press that saw no release is destroyed, not
   // recorded.
   mLinkDragged = false;
   dropAction();
   if (!mEditWindow || window != mEditWindow.get())
      return false;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   k2dSceneObject* object = mEditedObject;
   if (!object)
   {
      if (event.pickedObjects.empty())
         return false;
      // A double click on an object starts its edit (through acquisition).
      if (event.mouseClickCount > 1 && sceneEdit && event.pickedObjects.front())
         sceneEdit->acquireObject(event.pickedObjects.front());
      return true;
   }
   // Handles are tested before the object's rectangle, so a press on one grabs that link point and
   // does not add another on top of it.
   const S32 index = findLinkPoint(event.mousePoint);
   if (index >= 0)
   {
      const k2dMountNode& node = object->mMountNodes[U32(index)];
      mSelectedLinkPoint = index;
      // The step records the offset before any drag. mLinkDragged is still false, so a plain click
      // on a handle ends with settleAction destroying the step.
      mCurrentAction = new (__FILE__, __LINE__)
         UndoLinkPointMoveAction(sceneEdit, object, node.id, Point2F(node.localOffset.x, node.localOffset.y));
      return true;
   }
   if (inside(window->getObjectWindowRect(object), event.mousePoint))
   {
      // Adding is already a change, so the flag is set without waiting for a drag.
      mLinkDragged = true;
      // Taken before the add, this is the index a new node gets at the end of the list. With 3
      // nodes it is 3; if addLinkPoint only gives an existing point another use, the list stays at
      // 3 nodes, index 3 is out of range, and the drag and settleAction leave the nodes alone.
      mSelectedLinkPoint = S32(object->mMountNodes.size());
      // mousePoint is in window coordinates, while screenToLinkSpace takes a canvas point, hence
      // localToScreen.
      const Point2F offset = screenToLinkSpace(window, object, window->localToScreen(event.mousePoint));
      const S32 id = object->addLinkPoint(k2dVector(offset));
      mCurrentAction = new (__FILE__, __LINE__) UndoLinkPointAddAction(sceneEdit, object, id, offset);
      if (sceneEdit)
         sceneEdit->onObjectChanged(object);
      return true;
   }
   // The press missed both the handles and the object: a double click here ends the edit, a single
   // one changes nothing.
   if (event.mouseClickCount > 1)
      finishEdit();
   return true;
}

bool LevelBuilderLinkPointTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   k2dSceneObject* object = mEditedObject;
   // A position outside the rectangle is ignored, so the link point stays at its last offset
   // inside. Converting it would make the point jump to the centre, since screenToLinkSpace gives
   // (0, 0) there.
   if (mSelectedLinkPoint < 0 || U32(mSelectedLinkPoint) >= object->mMountNodes.size() ||
       !inside(window->getObjectWindowRect(object), event.mousePoint))
      return true;
   mLinkDragged = true;
   const Point2F offset = screenToLinkSpace(window, object, window->localToScreen(event.mousePoint));
   // The object changes with each drag event, but the step gets just the final offset in
   // settleAction, so a whole drag is one undo.
   object->setLinkPoint(object->mMountNodes[U32(mSelectedLinkPoint)].id, k2dVector(offset));
   if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
      sceneEdit->onObjectChanged(object);
   return true;
}

void LevelBuilderLinkPointTool::settleAction()
{
   UndoAction* action = mCurrentAction;
   k2dSceneObject* object = mEditedObject;
   LevelBuilderSceneWindow* window = mEditWindow;
   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   // The tool lets go of the step first; once a manager has it, dropAction must not destroy it.
   mCurrentAction = nullptr;
   // The index can be out of range after an add that made no new node, or if the list has shrunk
   // since the press.
   const bool valid = object && mSelectedLinkPoint >= 0 && U32(mSelectedLinkPoint) < object->mMountNodes.size();
   if (action && mLinkDragged && object && sceneEdit)
   {
      if (UndoLinkPointMoveAction* move = dynamic_cast<UndoLinkPointMoveAction*>(action))
      {
         if (valid)
         {
            const k2dVector& offset = object->mMountNodes[U32(mSelectedLinkPoint)].localOffset;
            move->setNewOffset(Point2F(offset.x, offset.y));
         }
         action->addToManager(sceneEdit->getUndoManager());
         action = nullptr;
      }
      else if (UndoLinkPointAddAction* add = dynamic_cast<UndoLinkPointAddAction*>(action))
      {
         // An add that gave an existing link point a use has no index of
         // its own: the step keeps what the press recorded.
         if (valid)
         {
            // The new point may have been dragged before the release, so the step takes its
            // present offset; redo then puts it there and not where the button went down.
            const k2dMountNode& node = object->mMountNodes[U32(mSelectedLinkPoint)];
            add->setLink(node.id, Point2F(node.localOffset.x, node.localOffset.y));
         }
         action->addToManager(sceneEdit->getUndoManager());
         action = nullptr;
      }
   }
   // action is null if a manager took the step. What is left is a step without a change, or one
   // with no object or scene edit to record it for.
   UndoAction::destroy(action);
   mLinkDragged = false;
   mSelectedLinkPoint = -1;
}

bool LevelBuilderLinkPointTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent&)
{
   if (!handles(window))
      return false;
   settleAction();
   return true;
}

bool LevelBuilderLinkPointTool::onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   k2dSceneObject* object = mEditedObject;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   if (!sceneEdit)
      return true;
   // With fewer than two objects picked the click is for a link point; with more it is for a
   // mounted object.
   if (event.pickedObjects.size() < 2)
   {
      const S32 index = findLinkPoint(event.mousePoint);
      if (index < 0)
         return true;
      // A copy, because removeMountNode below changes the list that a reference would point into.
      const k2dMountNode node = object->mMountNodes[U32(index)];
      UndoLinkPointRemoveAction* action = new (__FILE__, __LINE__) UndoLinkPointRemoveAction(
         sceneEdit, object, node.id, Point2F(node.localOffset.x, node.localOffset.y));
      // One use goes: a link point a mounted object uses stays.
      object->removeMountNode(node.id);
      action->addToManager(sceneEdit->getUndoManager());
      sceneEdit->onObjectChanged(object);
      return true;
   }
   // Only the first two picks are looked at: the second is used when the first is the edited
   // object itself.
   k2dSceneObject* other = event.pickedObjects[0];
   if (other == object)
      other = event.pickedObjects[1];
   if (other && other->getMountParent())
      LevelBuilderMountTool::recordDismount(sceneEdit, other, false);
   return true;
}

//-----------------------------------------------------------------------------
// Drawing.

void LevelBuilderLinkPointTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   k2dSceneObject* object = mEditedObject;
   if (!handles(window))
      return;
   // Without the profile or its font the handles are still drawn, just without numbers.
   GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
   // Held for the drawing: the font stays loaded while it is used.
   if (profile)
      profile->incRef();
   GFont* font = profile ? profile->getFont() : nullptr;

   const RectI r = window->getObjectWindowRect(object);
   qgl::strokeRect(RectI(window->localToScreen(r.point), r.extent), ColorI(255, 255, 255, 255));
   // The colour's bytes are scaled to 0..1, so 255 becomes 1 and 51 becomes 0.2.
   const ColorF textColour(F32(mHandleOutlineColor.red) / 255.0f, F32(mHandleOutlineColor.green) / 255.0f,
                           F32(mHandleOutlineColor.blue) / 255.0f, F32(mHandleOutlineColor.alpha) / 255.0f);
   for (const k2dMountNode& node : object->mMountNodes)
   {
      const Point2I p = linkSpaceToScreen(window, object, Point2F(node.localOffset.x, node.localOffset.y));
      drawHandle(p.x, p.y);
      if (!font)
         continue;
      qgl::setModulationColor(textColour);
      // Room for seven characters and the closing zero; snprintf cuts a longer id, so 12345678
      // would show as 1234567.
      char text[8];
      std::snprintf(text, sizeof(text), "%d", node.id);
      qgl::drawText(*font, Point2I(p.x - 4, p.y - 8), text);
   }
   // Reset so that the text colour does not carry over into later drawing.
   qgl::resetModulationColor();
   if (profile)
      profile->decRef();

   // The view follows the object while this tool overrides the window's.
   if (window->getToolOverride() == this && !window->getIsCameraMoving())
      window->setCurrentCameraArea(grownBounds(object));
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderLinkPointTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderLinkPointTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // An unknown name and an object of another class both give null, so both end in the warning.
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!sceneObject)
   {
      Con::warn("Invalid object passed to LevelBuilderLinkPointTool::editObject");
      return;
   }
   // Here object is the tool the script called, and sceneObject is the one to edit.
   object->editObject(sceneObject);
}

ConsoleMethod(LevelBuilderLinkPointTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   object->finishEdit();
}
