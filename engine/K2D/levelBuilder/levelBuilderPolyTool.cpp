// The collision polygon tool: the edit's set-up and end, the mapping
// between the canvas and the object's normalised frame, vertex hits,
// convex insertion, the mouse, the overlay and the script methods.
#include "K2D/levelBuilder/levelBuilderPolyTool.h"

#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/undoPolyActions.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "qgl/qglDraw.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns mouse input on one scene object into changes to a vertex list, and writes that list to the
// object when the edit ends. beginEdit saves the object's look and the camera view before changing
// them; the mouse handlers then work on mPoints, and endEdit clears the tool's state, writes the
// list, restores what was saved and files one undo step with the scene edit. Events arrive in
// window points, drawing uses canvas points and the list is held in -1..1, so the mapping
// functions sit between them. A running edit has to be ended before the next begins, because there
// is one set of saved values. Calls that can run script are followed by checks that the tool,
// object or window still exists.
IMPLEMENT_CONOBJECT(LevelBuilderPolyTool);

namespace
{
   const ColorI kOutline(255, 255, 255, 255);

   // A world rectangle grown by one unit on every side.
   RectF grown(const RectF& box)
   {
      // The extent grows by two because the corner moves back by one: a box at (10, 10) sized 4 x
      // 4 becomes one at (9, 9) sized 6 x 6.
      return RectF(box.point.x - 1.0f, box.point.y - 1.0f, box.extent.x + 2.0f, box.extent.y + 2.0f);
   }

   // The comparison is exact and depends on order: the same four corners listed from another
   // starting corner count as a custom polygon.
   bool isDefaultQuad(const std::vector<Point2F>& points)
   {
      static const Point2F quad[4] = {Point2F(-1, -1), Point2F(1, -1), Point2F(1, 1), Point2F(-1, 1)};
      if (points.size() < 4)
         return false;
      for (U32 i = 0; i < 4; i++)
         if (points[i].x != quad[i].x || points[i].y != quad[i].y)
            return false;
      return true;
   }

   // The polygon written to the object; the scene edit hears of the change
   // (its script may delete anything).
   void writePolygon(k2dSceneObject* object, LevelBuilderSceneWindow* window, const std::vector<Point2F>& points)
   {
      // Two or fewer vertices leave the object's present polygon as it is, so finishing an edit
      // with a nearly empty list does not erase anything.
      if (!object || !window || points.size() <= 2)
         return;
      std::vector<k2dVector> list(points.begin(), points.end());
      object->setCollisionPolyCustom(U32(list.size()), list.data());
      // The notice comes last, since neither the object nor the window may be used once its script
      // has run.
      if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
         sceneEdit->onObjectChanged();
   }
}

//-----------------------------------------------------------------------------
// The canvas point of a local point.

Point2I GuiSceneToolBase::getObjectPointWorld(LevelBuilderSceneWindow* window, k2dSceneObject* object,
                                              const Point2F& localPoint)
{
   // The bounds themselves are allowed, so vertices on the object's edge pass. y is tested first,
   // so a point outside on both axes warns about y alone.
   if (localPoint.y < -1.0f || localPoint.y > 1.0f)
   {
      Con::warn("GuiSceneToolBase::getObjectPointWorld - invalid y point!");
      return Point2I(0, 0);
   }
   if (localPoint.x < -1.0f || localPoint.x > 1.0f)
   {
      Con::warn("GuiSceneToolBase::getObjectPointWorld - invalid x point!");
      return Point2I(0, 0);
   }
   if (!window || !object)
      return Point2I(0, 0);
   const RectI r = window->getObjectWindowRect(object);
   const F32 s = object->getPhysics().getCollisionPolyScale().x;
   // The scale acts about the centre, as local 0 lands on half the extent whatever s is. With a
   // rectangle at (100, 50) sized 200 x 100 and s = 1, local (0.5, -1) gives x = 100 + 1.5 * 0.5 *
   // 200 = 250 and y = 50. Fractions are cut off by the conversion to S32.
   const Point2I point(S32(F32(r.point.x) + (localPoint.x * s + 1.0f) * 0.5f * F32(r.extent.x)),
                       S32(F32(r.point.y) + (localPoint.y * s + 1.0f) * 0.5f * F32(r.extent.y)));
   return window->localToScreen(point);
}

//-----------------------------------------------------------------------------
// Life.

LevelBuilderPolyTool::LevelBuilderPolyTool()
   : mActiveVertex(-1), mFullUndoAction(nullptr), mPendingVertexAction(nullptr), mVertexChanged(false),
     mSavedRotation(0.0f), mSavedFlipX(false), mSavedFlipY(false), mSavedPolyScale(1.0f, 1.0f),
     mSavedCameraArea(0.0f, 0.0f, -1.0f, -1.0f), mSavedZoom(1.0f), mLocalMousePosition(0.0f, 0.0f),
     mEditing(false)
{
   mToolName = gStringTable->intern("Collision Polygon Tool");
}

LevelBuilderPolyTool::~LevelBuilderPolyTool()
{
   // Both steps belong to the tool until they are handed to a history, so whatever is still held
   // here has no other owner.
   UndoAction::destroy(mFullUndoAction);
   UndoAction::destroy(mPendingVertexAction);
}

bool LevelBuilderPolyTool::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The own history is a script object of its own (the editor's history
   // window shows it).
   UndoManager* manager = getUndoManager();
   if (!manager->isProperlyAdded() && !manager->addToSim())
      return false;
   manager->setModStaticFields(true);
   manager->setModDynamicFields(true);
   return true;
}

void LevelBuilderPolyTool::onRemove()
{
   // A tool deleted in the middle of an edit gives the object back its
   // look; its history goes with it.
   finishEdit();
   // finishEdit returns at once when no edit runs, so a leftover mouse step is dropped separately.
   dropPendingAction();
   LevelBuilderSceneEdit::destroyOwnedObject(mUndoManager.get());
   Parent::onRemove();
}

// Null is refused as well, so callers can pass the result of a failed cast straight in.
bool LevelBuilderPolyTool::canEdit(k2dSceneObject* object)
{
   return object && !dynamic_cast<k2dTileMap*>(object) &&
          !dynamic_cast<k2dParticleEmitter*>(static_cast<SimObject*>(object));
}

k2dSceneObject* LevelBuilderPolyTool::getEditedObject() const
{
   return mEditedObject;
}

LevelBuilderSceneWindow* LevelBuilderPolyTool::getEditWindow() const
{
   return mEditWindow;
}

bool LevelBuilderPolyTool::handles(LevelBuilderSceneWindow* window) const
{
   // isEditing looks at the edited object, not at mEditing. Once a script has deleted the object,
   // the handlers that test this stop reacting, although endEdit still has a view to restore.
   return window && window == mEditWindow.get() && isEditing();
}

RectI LevelBuilderPolyTool::objectRect(LevelBuilderSceneWindow* window, k2dSceneObject* object) const
{
   return window && object ? window->getObjectWindowRect(object) : RectI(0, 0, 0, 0);
}

void LevelBuilderPolyTool::dropPendingAction()
{
   UndoAction::destroy(mPendingVertexAction);
   mPendingVertexAction = nullptr;
}

//-----------------------------------------------------------------------------
// Activation.

bool LevelBuilderPolyTool::activateTool(LevelBuilderSceneWindow* window)
{
   if (!Parent::activateTool(window))
      return false;
   mEditWindow = window;
   mEditedObject = nullptr;
   return true;
}

void LevelBuilderPolyTool::deactivateTool()
{
   // Finishing can run script that deletes this tool; after that no member may be touched, not
   // even to clear it.
   HandlerGuard guard(this);
   finishEdit();
   if (guard.gone())
      return;
   dropPendingAction();
   UndoAction::destroy(mFullUndoAction);
   mFullUndoAction = nullptr;
   // The two pointers are cleared after finishEdit, because endEdit reads them to find the object
   // to write to and the window to restore.
   mEditedObject = nullptr;
   mEditWindow = nullptr;
   Parent::deactivateTool();
}

bool LevelBuilderPolyTool::undoOwn()
{
   // True is returned whether or not a step was there to undo.
   getUndoManager()->undo();
   return true;
}

bool LevelBuilderPolyTool::redoOwn()
{
   getUndoManager()->redo();
   return true;
}

//-----------------------------------------------------------------------------
// Edits.

void LevelBuilderPolyTool::beginEdit(k2dSceneObject* object)
{
   // The caller ends any running edit first. Starting over one would save the upright rotation,
   // cleared flips and zoomed view as if they were the originals, and the real ones would be lost.
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!window || !canEdit(object))
      return;
   mEditedObject = object;
   mEditing = true;
   mPoints.clear();

   // A custom polygon is taken over (triangles too); the default quad every
   // object starts with is not.
   const std::vector<Point2F> current = UndoFullPolyAction::polygonOf(object);
   // For the default quad the list stays empty, so the user's clicks build a polygon from nothing.
   if (current.size() >= 3 && !isDefaultQuad(current))
      mPoints = current;

   const k2dCameraState& camera = window->getCurrentCamera();
   // The view is saved before the new targets are set, so that endEdit can move the camera back to
   // it.
   mSavedZoom = camera.zoom;
   mSavedCameraArea = camera.area();
   window->setTargetCameraZoom(1.0f);
   // This box is taken while the object still has its old rotation. When the tool is the window's
   // override, drawToolOverlay fits the view again to the upright box after the camera stops.
   window->setTargetCameraArea(grown(object->getWorldBoundingRect()));
   window->startCameraMove(0.5f);

   // Upright, unflipped and at polygon scale 1 while edited; all three are
   // put back at the end.
   SimObjectPtr<k2dSceneObject> target(object);
   mSavedRotation = object->getRotation();
   mSavedFlipX = object->getFlipX();
   mSavedFlipY = object->getFlipY();
   const k2dVector& scale = object->getPhysics().getCollisionPolyScale();
   // The values are copied now because the scale is set to 1 a few lines below.
   mSavedPolyScale.set(scale.x, scale.y);
   object->setRotation(0.0f);
   // Setting the rotation can run a script that deletes the object. mEditing is already set, so a
   // later finishEdit still gives the window its view back.
   if (!target)
      return;
   object->setFlip(false, false);
   object->setCollisionPolyScale(Point2F(1.0f, 1.0f));
   object->updateSpatialConfig(false);

   UndoAction::destroy(mFullUndoAction);
   // Created before any vertex is written to the object. endEdit calls takeNewPolygon on it after
   // the write and files it if hasChanged says so.
   mFullUndoAction = new (__FILE__, __LINE__) UndoFullPolyAction(object);
}

void LevelBuilderPolyTool::applyPolygon()
{
   // The edit keeps running after this write: the list, the saved look and the vertex history are
   // untouched.
   writePolygon(mEditedObject, mEditWindow, mPoints);
}

void LevelBuilderPolyTool::finishEdit()
{
   endEdit(true);
}

void LevelBuilderPolyTool::cancelEdit()
{
   endEdit(false);
}

void LevelBuilderPolyTool::endEdit(bool apply)
{
   // mEditing is tested rather than isEditing(), so an edit whose object was deleted still passes
   // and the camera is restored.
   if (!mEditing)
      return;
   // The edit's state is taken first: script run from here on (change
   // notices, position callbacks) may delete the object, the window or the
   // tool, or start another edit.
   HandlerGuard guard(this);
   SimObjectPtr<k2dSceneObject> object(mEditedObject.get());
   SimObjectPtr<LevelBuilderSceneWindow> window(mEditWindow.get());
   UndoFullPolyAction* full = mFullUndoAction;
   const std::vector<Point2F> points = mPoints;
   mFullUndoAction = nullptr;
   // With this cleared before any script runs, a script that calls finishEdit or cancelEdit again
   // returns at the test above instead of ending the same edit twice.
   mEditing = false;
   mEditedObject = nullptr;
   mPoints.clear();
   mActiveVertex = -1;
   dropPendingAction();
   // The vertex steps refer to positions in the list just cleared, so they cannot outlive it.
   getUndoManager()->clearAll();

   // The points come from the local copy, since mPoints is already empty here.
   if (apply)
      writePolygon(object, window, points);
   if (object)
   {
      object->setRotation(mSavedRotation);
      // Tested again because the rotation call may have run script that deleted the object.
      if (object)
      {
         object->setFlip(mSavedFlipX, mSavedFlipY);
         object->setCollisionPolyScale(mSavedPolyScale);
         object->updateSpatialConfig(false);
      }
   }
   // The view is restored whether or not the object survived and whether or not the polygon was
   // applied.
   if (LevelBuilderSceneWindow* w = window)
   {
      w->setTargetCameraZoom(mSavedZoom);
      w->setTargetCameraArea(mSavedCameraArea);
      w->startCameraMove(0.5f);
   }

   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   if (full && apply && object && sceneEdit)
   {
      full->takeNewPolygon();
      if (full->hasChanged())
      {
         full->addToManager(sceneEdit->getUndoManager());
         // The scene edit's history owns the step now; clearing the pointer keeps the destroy
         // below from reaching it. A cancelled or unchanged edit leaves the pointer set, and the
         // step is discarded there.
         full = nullptr;
      }
   }
   UndoAction::destroy(full);
}

//-----------------------------------------------------------------------------
// The polygon.

bool LevelBuilderPolyTool::isConvex(const std::vector<Point2F>& points)
{
   std::vector<k2dVector> list(points.begin(), points.end());
   return K2D::isConvexPolygon(U32(list.size()), list.data());
}

void LevelBuilderPolyTool::setPolyPrimitive(S32 edges)
{
   // A count outside 3 to 64 warns and keeps the present list. A valid one replaces the list but
   // not the object's polygon, which changes when applyPolygon or finishEdit writes it.
   if (edges > S32(MaxVertices))
   {
      Con::warn("LevelBuilderPolyTool::setPolyPrimitive() - Cannot generate a %d edged collision polygon.  Maximum is %d!",
                edges, S32(MaxVertices));
      return;
   }
   if (edges < 3)
   {
      Con::warn("LevelBuilderPolyTool::setPolyPrimitive() - Cannot generate a %d edged collision polygon.  Minimum is 3!",
                edges);
      return;
   }
   mPoints.clear();
   // The square takes the corners of the frame; the circle formula below would put its vertices at
   // about 0.707 and cover only half the area.
   if (edges == 4)
   {
      mPoints = {Point2F(-1, -1), Point2F(1, -1), Point2F(1, 1), Point2F(-1, 1)};
      return;
   }
   const F64 pi = 3.14159265358979323846;
   for (S32 i = 0; i < edges; i++)
   {
      // Half a step of offset, then one full step per vertex. For three edges the angles are 180,
      // 300 and 420 degrees, giving (-1, 0), (0.5, -0.866) and (0.5, 0.866).
      const F64 a = pi / F64(edges) + F64(i + 1) * 2.0 * pi / F64(edges);
      mPoints.emplace_back(F32(std::cos(a)), F32(std::sin(a)));
   }
}

// The inverse of getObjectPointWorld at polygon scale 1, the scale set during an edit.
Point2F LevelBuilderPolyTool::pointToLocal(const Point2I& canvasPoint)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   k2dSceneObject* object = mEditedObject;
   if (!window || !object)
      return Point2F(0.0f, 0.0f);
   const Point2I p = window->screenToLocal(canvasPoint);
   const RectI r = objectRect(window, object);
   const S32 dx = p.x - r.point.x, dy = p.y - r.point.y;
   // Points on the border count as inside, and an empty rectangle is refused before it can be
   // divided by. The (0, 0) returned here is also the object's centre, so callers that must tell
   // them apart test the rectangle first.
   if (dx < 0 || dx > r.extent.x || dy < 0 || dy > r.extent.y || r.extent.x <= 0 || r.extent.y <= 0)
      return Point2F(0.0f, 0.0f);
   // For a rectangle at (100, 50) sized 200 x 100, window point (250, 50) has dx = 150 and dy = 0,
   // which gives 150 / 200 * 2 - 1 = 0.5 and -1.
   return Point2F(F32(dx) / F32(r.extent.x) * 2.0f - 1.0f, F32(dy) / F32(r.extent.y) * 2.0f - 1.0f);
}

S32 LevelBuilderPolyTool::findVertexAt(const Point2I& windowPoint)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   k2dSceneObject* object = mEditedObject;
   if (mPoints.empty() || !window || !object)
      return -1;
   for (U32 i = 0; i < mPoints.size(); i++)
   {
      // The vertex is brought back from canvas to window points, since the argument is a window
      // point. Where handles overlap, the lowest index wins.
      const Point2I p = window->screenToLocal(GuiSceneToolBase::getObjectPointWorld(window, object, mPoints[i]));
      if (isOverHandle(windowPoint.x, windowPoint.y, p.x, p.y))
         return S32(i);
   }
   return -1;
}

S32 LevelBuilderPolyTool::findInsertIndex(const Point2I& canvasPoint)
{
   if (!mEditedObject || !mEditWindow || mPoints.size() >= MaxVertices)
      return -1;
   const S32 count = S32(mPoints.size());
   // With no vertex or one, there is no shape to keep convex, so the point is appended.
   if (count < 2)
      return count;
   const Point2F local = pointToLocal(canvasPoint);
   // Index 0 is not tried because the polygon is closed: inserting there gives the same shape as
   // inserting at the end. For the square (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5) and a
   // click at (0, -1), indexes 4, 3 and 2 give mixed turns and 1 is returned, between the two
   // vertices of the y = -0.5 edge.
   for (S32 index = count; index >= 1; index--)
   {
      std::vector<Point2F> trial = mPoints;
      trial.insert(trial.begin() + index, local);
      if (isConvex(trial))
         return index;
   }
   return -1;
}

std::string LevelBuilderPolyTool::getScript() const
{
   std::string text;
   if (mPoints.size() < 3)
      return text;
   char vertex[64];
   for (const Point2F& p : mPoints)
   {
      // Three decimals and a trailing space per vertex: (-1, 0.5) becomes "-1.000 0.500 ".
      std::snprintf(vertex, sizeof(vertex), "%0.3f %0.3f ", p.x, p.y);
      text += vertex;
   }
   return text;
}

void LevelBuilderPolyTool::insertVertex(S32 index, const Point2F& position)
{
   // An index out of range appends, whereas removeVertex and setVertex ignore one. Neither
   // convexity nor MaxVertices is tested here; findInsertIndex does that for mouse clicks.
   if (index < 0 || index > S32(mPoints.size()))
      index = S32(mPoints.size());
   mPoints.insert(mPoints.begin() + index, position);
}

void LevelBuilderPolyTool::removeVertex(S32 index)
{
   if (index >= 0 && index < S32(mPoints.size()))
      mPoints.erase(mPoints.begin() + index);
}

void LevelBuilderPolyTool::setVertex(S32 index, const Point2F& position)
{
   if (index >= 0 && index < S32(mPoints.size()))
      mPoints[index] = position;
}

//-----------------------------------------------------------------------------
// Acquisition.

bool LevelBuilderPolyTool::onAcquire(k2dSceneObject* object)
{
   LevelBuilderSceneWindow* window = mEditWindow;
   if (!canEdit(object) || !window || !Parent::onAcquire(object))
      return false;
   // While an edit runs, a further acquired object is accepted without being edited, unless this
   // tool is the window's override; then the edit moves to the new object.
   if (!isEditing() || window->getToolOverride() == this)
   {
      SimObjectPtr<k2dSceneObject> target(object);
      HandlerGuard guard(this);
      // Needed even when isEditing() is false: if the former object was deleted during its edit,
      // this restores the view before beginEdit saves it anew.
      finishEdit();
      if (guard.gone() || !target)
         return true;
      beginEdit(target);
   }
   return true;
}

void LevelBuilderPolyTool::onRelinquish(k2dSceneObject* object)
{
   if (object && object == mEditedObject.get())
   {
      HandlerGuard guard(this);
      finishEdit();
      if (guard.gone())
         return;
      LevelBuilderSceneWindow* window = mEditWindow;
      if (window && window->getToolOverride() == this)
      {
         // The next acquired object that can be edited, else the level's
         // camera.
         k2dSceneObject* next = nullptr;
         if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
            for (SimObject* member : *sceneEdit->getAcquiredObjects())
            {
               k2dSceneObject* candidate = dynamic_cast<k2dSceneObject*>(member);
               // The object being given up may still be in the acquired set, so it is skipped
               // explicitly.
               if (candidate && candidate != object && canEdit(candidate))
               {
                  next = candidate;
                  break;
               }
            }
         if (next)
            beginEdit(next);
         else
         {
            // These values stand when the window has no scene graph.
            Point2F position(0.0f, 0.0f), size(100.0f, 75.0f);
            if (k2dSceneGraph* graph = window->getSceneGraph())
            {
               K2D::readTwoNumbers(graph->getFieldText(gStringTable->intern("cameraPosition"), nullptr), position);
               K2D::readTwoNumbers(graph->getFieldText(gStringTable->intern("cameraSize"), nullptr), size);
            }
            window->setTargetCameraPosition(position, size);
            window->setTargetCameraZoom(1.0f);
            window->startCameraMove(0.5f);
            mEditedObject = nullptr;
         }
      }
   }
   Parent::onRelinquish(object);
}

//-----------------------------------------------------------------------------
// The mouse.

bool LevelBuilderPolyTool::onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   // Kept for the script method getLocalMousePosition; it reads (0, 0) while the mouse is outside
   // the object.
   mLocalMousePosition = pointToLocal(window->localToScreen(event.mousePoint));
   return true;
}

bool LevelBuilderPolyTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   // handles() is not used here because a click also matters when no edit runs: a double click may
   // start one.
   if (!window || window != mEditWindow.get())
      return false;
   if (isEditing())
   {
      mVertexChanged = false;
      const RectI r = objectRect(window, mEditedObject);
      if (r.contains(event.mousePoint))
      {
         dropPendingAction();
         mActiveVertex = findVertexAt(event.mousePoint);
         if (mActiveVertex < 0)
         {
            const Point2I canvasPoint = window->localToScreen(event.mousePoint);
            const S32 index = findInsertIndex(canvasPoint);
            // The list is full or no position keeps it convex. The click is still consumed, and
            // with no active vertex the drag that follows does nothing.
            if (index < 0)
               return true;
            insertVertex(index, pointToLocal(canvasPoint));
            mActiveVertex = index;
            // Set at once, so that a click without a drag is recorded too. The step stays pending
            // until the button is released, which makes an insertion and its drag one undo step.
            mVertexChanged = true;
            mPendingVertexAction = new (__FILE__, __LINE__) UndoPolyAddVertexAction(this, index, mPoints[index]);
         }
         else
            mPendingVertexAction =
               new (__FILE__, __LINE__) UndoPolyMoveVertexAction(this, mActiveVertex, mPoints[mActiveVertex]);
         return true;
      }
      // A double click outside the object's rectangle ends the edit and applies it; a single one
      // there is consumed without effect.
      if (event.mouseClickCount > 1)
         finishEdit();
      return true;
   }
   if (event.pickedObjects.empty())
      return false;
   k2dSceneObject* first = event.firstPickedObject;
   // The object is acquired through the scene edit instead of being edited directly; onAcquire is
   // where the edit begins.
   if (event.mouseClickCount > 1 && canEdit(first))
      if (LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit())
         sceneEdit->acquireObject(first);
   return true;
}

bool LevelBuilderPolyTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   // Outside the rectangle pointToLocal returns (0, 0), which would make the vertex jump to the
   // object's centre.
   if (mActiveVertex < 0 || mActiveVertex >= S32(mPoints.size()) ||
       !objectRect(window, mEditedObject).contains(event.mousePoint))
      return true;
   std::vector<Point2F> trial = mPoints;
   trial[mActiveVertex] = pointToLocal(window->localToScreen(event.mousePoint));
   // The move is tried on a copy, so a refused position leaves the vertex at the last one
   // accepted.
   if (isConvex(trial))
   {
      mPoints[mActiveVertex] = trial[mActiveVertex];
      mVertexChanged = true;
   }
   return true;
}

bool LevelBuilderPolyTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   (void)event;
   if (!handles(window))
      return false;
   UndoAction* action = mPendingVertexAction;
   mPendingVertexAction = nullptr;
   const bool valid = mActiveVertex >= 0 && mActiveVertex < S32(mPoints.size());
   // A press on a vertex without an accepted move changes nothing, so its step is destroyed
   // instead of filling the history.
   if (action && mVertexChanged && valid)
   {
      if (auto* move = dynamic_cast<UndoPolyMoveVertexAction*>(action))
         move->mNewPosition = mPoints[mActiveVertex];
      else if (auto* add = dynamic_cast<UndoPolyAddVertexAction*>(action))
      {
         // The step was created at the press; it now gets the place where the vertex ended up, so
         // that redo puts it there.
         add->mIndex = mActiveVertex;
         add->mPosition = mPoints[mActiveVertex];
      }
      mActiveVertex = -1;
      action->addToManager(getUndoManager());
   }
   else
      UndoAction::destroy(action);
   mActiveVertex = -1;
   mVertexChanged = false;
   return true;
}

bool LevelBuilderPolyTool::onRightMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!handles(window))
      return false;
   const S32 index = findVertexAt(event.mousePoint);
   if (index >= 0)
   {
      auto* action = new (__FILE__, __LINE__) UndoPolyRemoveVertexAction(this);
      // The position is recorded before the vertex is erased. Removal may leave fewer than three
      // vertices; finishing then keeps the object's former polygon.
      action->addRecord(index, mPoints[index]);
      HandlerGuard guard(this);
      action->addToManager(getUndoManager());
      // Filing the step can end with the tool gone, and then its list must not be touched.
      if (!guard.gone())
         removeVertex(index);
   }
   return true;
}

bool LevelBuilderPolyTool::onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   (void)event;
   return handles(window) && !mPoints.empty();
}

bool LevelBuilderPolyTool::onRightMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   (void)event;
   return handles(window);
}

//-----------------------------------------------------------------------------
// Overlay.

void LevelBuilderPolyTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   if (!handles(window))
      return;
   k2dSceneObject* object = mEditedObject;
   RectI r = objectRect(window, object);
   // The rectangle comes in window points, while drawing needs canvas points.
   r.point = window->localToScreen(r.point);
   qgl::strokeRect(r, kOutline);

   const U32 count = U32(mPoints.size());
   if (count > 0)
   {
      std::vector<Point2I> canvasPoints;
      canvasPoints.reserve(count);
      for (const Point2F& p : mPoints)
         canvasPoints.push_back(GuiSceneToolBase::getObjectPointWorld(window, object, p));
      for (U32 i = 0; i + 1 < count; i++)
         qgl::drawLine(canvasPoints[i], canvasPoints[i + 1], mHandleFillColor);
      // The closing edge needs three vertices; with two it would draw the same line again.
      if (count > 2)
         qgl::drawLine(canvasPoints[count - 1], canvasPoints[0], mHandleFillColor);
      // Handles are drawn after the lines so that they lie on top.
      for (const Point2I& p : canvasPoints)
         drawHandle(p.x, p.y);
   }

   // Waiting for the camera to stop lets the half-second zoom play out; from then on each draw
   // holds the view on the object.
   if (window->getToolOverride() == this && !window->getIsCameraMoving())
      window->setCurrentCameraArea(grown(object->getWorldBoundingRect()));
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderPolyTool, editObject, void, 3, 3, "Selects an object for editing.")
{
   ScriptNumbers numbers("LevelBuilderPolyTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dSceneObject* target = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!target)
   {
      Con::warn("Invalid object past to LevelBuilderPolyTool::editObject");
      return;
   }
   SimObjectPtr<k2dSceneObject> ref(target);
   object->finishEdit();
   // Ending the former edit may have removed the new target or this tool. beginEdit also refuses
   // objects canEdit rejects, and in that case the former edit has ended all the same.
   if (ref && !object->isRemoved())
      object->beginEdit(ref);
}

ConsoleMethod(LevelBuilderPolyTool, cancelEdit, void, 2, 2, "Cancels editing of an object.")
{
   object->cancelEdit();
}

ConsoleMethod(LevelBuilderPolyTool, finishEdit, void, 2, 2, "Applies changes and ends editing of an object.")
{
   object->finishEdit();
}

ConsoleMethod(LevelBuilderPolyTool, checkConvexPoly, bool, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderPolyTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   (void)object;
   // Halving drops an odd last number: "0 0 1 0 1" has five units and gives two points.
   const U32 pairs = K2D::countStringUnits(argv[2]) / 2;
   std::vector<Point2F> points;
   points.reserve(pairs);
   for (U32 i = 0; i < pairs; i++)
      points.push_back(K2D::unitsToVector2(numbers, argv[2], i * 2));
   return LevelBuilderPolyTool::isConvex(points);
}

ConsoleMethod(LevelBuilderPolyTool, getVertexCount, S32, 2, 2, "tool.getVertexCount()")
{
   return S32(object->getVertexCount());
}

ConsoleMethod(LevelBuilderPolyTool, getScript, const char*, 2, 2, "tool.getScript()")
{
   const std::string text = object->getScript();
   if (text.empty())
      return "";
   // The text is copied to a console buffer because the local string is gone once the method
   // returns; the extra byte holds the terminator.
   char* buffer = Con::resultBuffer(U32(text.size() + 1));
   if (!buffer)
   {
      Con::warn("LevelBuilderPolyTool::getCollisionPolyScript() - Unable to allocate buffer!");
      return "";
   }
   std::memcpy(buffer, text.c_str(), text.size() + 1);
   return buffer;
}

ConsoleMethod(LevelBuilderPolyTool, setPolyPrimitive, void, 3, 3, "setPolyPrimitive(%numEdges)")
{
   ScriptNumbers numbers("LevelBuilderPolyTool", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setPolyPrimitive(strToInt(argv[2]));
}

ConsoleMethod(LevelBuilderPolyTool, getLocalMousePosition, const char*, 2, 2, "")
{
   const Point2F& p = object->getLocalMousePosition();
   char* buffer = Con::resultBuffer(64);
   // Six decimals each: (0.5, -1) reads "0.500000 -1.000000".
   std::snprintf(buffer, 64, "%f %f", p.x, p.y);
   return buffer;
}
