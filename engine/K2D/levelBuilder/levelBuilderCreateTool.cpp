// The create tool's gestures, its undo step and its script methods.
#include "K2D/levelBuilder/levelBuilderCreateTool.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(LevelBuilderCreateTool);
IMPLEMENT_CONOBJECT(UndoCreateAction);

namespace
{
   // Each mask joins the left and right key, so a nonzero result of the bitwise test means that at
   // least one of them is held.
   const U8 kShift = SI_LSHIFT | SI_RSHIFT;
   const U8 kControl = SI_LCTRL | SI_RCTRL;

   // Maps null to the interned empty string, so the stored names are never null and a script can
   // clear one by passing an empty text.
   InternedString intern(const char* text)
   {
      return gStringTable->intern(text ? text : "");
   }

   bool isBlank(InternedString text)
   {
      return !text || !*text;
   }

   // Two numbers from the start of a text; (0, 0) when it holds fewer.
   Point2F readPoint(const char* text)
   {
      // Both numbers must be read: "5" gives (0, 0), not (5, 0), while anything after the second
      // number is ignored.
      F32 x = 0.0f, y = 0.0f;
      if (!text || std::sscanf(text, "%f %f", &x, &y) != 2)
         return Point2F(0.0f, 0.0f);
      return Point2F(x, y);
   }
}

// The three names start empty, which spawnObject takes as "leave the object's own setting alone".
LevelBuilderCreateTool::LevelBuilderCreateTool()
   : mOutlineColor(255, 255, 255, 255), mObjectHidden(false), mAnchor(0.0f, 0.0f), mAspect(1.0f),
     mClassName(intern("")), mSuperClassName(intern("")), mConfigDatablock(intern("")), mAcquireCreatedObjects(true)
{
   mToolName = intern("Create Tool");
}

LevelBuilderCreateTool::~LevelBuilderCreateTool()
{
}

void LevelBuilderCreateTool::onRemove()
{
   // A tool deleted in the middle of a gesture takes its half-made object
   // with it.
   abandonCreatedObject();
   Parent::onRemove();
}

// Changing tools in the middle of a gesture drops the unfinished object, since no mouse up will
// come to finish it. Finished objects are not affected, because finishCreation has already cleared
// the member.
void LevelBuilderCreateTool::deactivateTool()
{
   abandonCreatedObject();
   Parent::deactivateTool();
}

k2dSceneObject* LevelBuilderCreateTool::getCreatedObject() const
{
   return mCreatedObject;
}

void LevelBuilderCreateTool::setConfigDatablock(const char* name)
{
   mConfigDatablock = intern(name);
}

void LevelBuilderCreateTool::setObjectClassName(const char* name)
{
   mClassName = intern(name);
}

void LevelBuilderCreateTool::setObjectSuperClassName(const char* name)
{
   mSuperClassName = intern(name);
}

void LevelBuilderCreateTool::showCreatedObject()
{
   if (k2dSceneObject* object = mCreatedObject)
      object->setVisible(true);
}

// Depends on the object being made, because its datablock is asked first; callers therefore spawn
// the object before they ask for the size. Without a usable "size", the pixels are scaled by
// camera size over design resolution: 128 pixels with a camera of 100 by 75 and a design of 800 by
// 600 give 16 by 16 world units.
Point2F LevelBuilderCreateTool::getDefaultSize(LevelBuilderSceneWindow* window)
{
   if (k2dSceneObject* object = mCreatedObject)
      if (k2dSceneObjectDatablock* config = object->getConfigDatablock())
      {
         Point2F size;
         if (K2D::readTwoNumbers(config->getFieldText(intern("size"), nullptr), size))
            return size;
      }

   const Point2I pixels = getDefaultPixelSize();
   // Stands when there is no scene or its "cameraSize" field is empty.
   Point2F camera(100.0f, 75.0f);
   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   if (k2dSceneGraph* graph = window ? window->getSceneGraph() : nullptr)
   {
      const char* text = graph->getFieldText(intern("cameraSize"), nullptr);
      if (text && *text)
         camera = readPoint(text);
   }
   // A design resolution that is not positive counts as the default one.
   Point2I design = sceneEdit ? sceneEdit->getDesignResolution() : Point2I(800, 600);
   // Each axis is corrected on its own, so a design of 0 by 1080 becomes 800 by 1080. This also
   // keeps the divisions below away from zero.
   if (design.x <= 0)
      design.x = 800;
   if (design.y <= 0)
      design.y = 600;
   return Point2F(camera.x / F32(design.x) * F32(pixels.x), camera.y / F32(design.y) * F32(pixels.y));
}

//-----------------------------------------------------------------------------
// Making the object.

void LevelBuilderCreateTool::abandonCreatedObject()
{
   // The member and the flag are reset before the object leaves the scene, so code that runs
   // during the removal finds no gesture in progress. An object already removed elsewhere is only
   // forgotten. Calling this with nothing in progress does nothing, which lets callers use it
   // freely for cleanup.
   k2dSceneObject* object = mCreatedObject;
   mCreatedObject = nullptr;
   mObjectHidden = false;
   if (!object || object->isRemoved())
      return;
   if (k2dSceneGraph* graph = object->getSceneGraph())
      graph->removeFromScene(object);
   LevelBuilderSceneEdit::destroyOwnedObject(object);
}

bool LevelBuilderCreateTool::spawnObject(LevelBuilderSceneWindow* window)
{
   k2dSceneGraph* graph = window ? window->getSceneGraph() : nullptr;
   if (!graph)
      return false;
   // An earlier gesture that never ended leaves nothing behind.
   abandonCreatedObject();

   // newObject belongs to the concrete tool and may run code that deletes this tool or the scene,
   // so both are tested before any member is used again.
   HandlerGuard guard(this);
   SimObjectPtr<k2dSceneGraph> graphRef(graph);
   k2dSceneObject* object = newObject();
   if (guard.gone() || !graphRef)
   {
      // An object that was never registered has no other owner here and is deleted directly; a
      // registered one is left alone.
      if (object && !object->isProperlyAdded())
         delete object;
      return false;
   }
   mCreatedObject = object;
   if (!object)
      return false;
   // Set before addToSim below, so that for an object still unregistered the class, superclass and
   // datablock are already in place when its onAdd script runs.
   if (!isBlank(mClassName))
      object->setClassNamespace(mClassName);
   if (!isBlank(mSuperClassName))
      object->setSuperClassNamespace(mSuperClassName);
   if (!isBlank(mConfigDatablock))
      object->setConfigDatablock(mConfigDatablock);

   // newObject may also return an object that is registered already; it must not be registered a
   // second time.
   if (!object->isProperlyAdded())
   {
      // Registration runs the object's onAdd script, which may delete it,
      // this tool or the scene.
      if (!object->addToSim())
      {
         // Forgotten before it is destroyed, so the tool does not hold on to an object whose
         // registration failed.
         mCreatedObject = nullptr;
         LevelBuilderSceneEdit::destroyOwnedObject(object);
         return false;
      }
      if (guard.gone() || !mCreatedObject || !graphRef)
      {
         abandonCreatedObject();
         return false;
      }
   }
   object->setModStaticFields(true);
   object->setModDynamicFields(true);
   graphRef->addToScene(object);
   // Stays hidden until a drag is long enough or the button is released; otherwise a plain click
   // would briefly show an object without its final size.
   object->setVisible(false);
   mObjectHidden = true;
   return true;
}

// One short measure is enough. A canvas extent of (3, 2) has a length of about 3.6 and counts as a
// click at any zoom; a drag of 40 pixels that covers only 0.5 world units counts as one too, so a
// close zoom does not produce tiny objects.
bool LevelBuilderCreateTool::isShortDrag(const EditorEvent& event)
{
   const RectF& world = event.dragRectWorld;
   const RectI& canvas = event.dragRect;
   const F32 worldLength = std::sqrt(world.extent.x * world.extent.x + world.extent.y * world.extent.y);
   const F32 canvasLength =
      std::sqrt(F32(canvas.extent.x) * F32(canvas.extent.x) + F32(canvas.extent.y) * F32(canvas.extent.y));
   return worldLength < 1.0f || canvasLength < 4.0f;
}

// Expects the object to be in the scene with its final size and position. Callbacks run between
// the steps, so the object and the scene edit are held by weak pointers and tested again after
// each one. Once the object is gone, no undo step is made for it.
bool LevelBuilderCreateTool::finishCreation(LevelBuilderSceneWindow* window, bool noticeForAcquired)
{
   SimObjectPtr<k2dSceneObject> object(mCreatedObject.get());
   SimObjectPtr<LevelBuilderSceneEdit> sceneEdit(window ? window->getSceneEdit() : nullptr);
   // The gesture is over: from here on the object is the scene's.
   mCreatedObject = nullptr;
   // Both are reset before the first callback: if a script deactivates or deletes the tool there,
   // abandonCreatedObject must not find the finished object and delete it.
   mObjectHidden = false;
   if (!object)
      return false;

   HandlerGuard guard(this);
   // Large enough for any 32-bit id: at most 11 characters and the terminator.
   char id[16];
   strFormat(id, sizeof(id), "%d", S32(object->getId()));
   Con::executeArgs(this, 3, "onObjectCreated", id, object->getClassName());
   if (!object)
      return false;
   if (LevelBuilderSceneEdit* edit = sceneEdit)
   {
      // onMouseUp asks for the notice without an object, createObjectAt for the one that names the
      // new object.
      if (noticeForAcquired)
         edit->onObjectChanged();
      else
         edit->onObjectChanged(object);
   }
   if (!object)
      return false;
   // Brought up to date before the acquired set computes its bounds, which should reflect the
   // final size and position.
   object->updateSpatialConfig(false);
   if (LevelBuilderSceneEdit* edit = sceneEdit)
   {
      edit->getAcquiredObjects()->calculateBounds();
      // The step starts out as done, because the object is in the scene already; its first use is
      // an undo.
      UndoCreateAction* action = new (__FILE__, __LINE__) UndoCreateAction(edit, object);
      action->addToManager(edit->getUndoManager());
   }
   return true;
}

//-----------------------------------------------------------------------------
// Gestures.

bool LevelBuilderCreateTool::onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   if (!sceneEdit)
      return false;
   HandlerGuard guard(this);
   SimObjectPtr<LevelBuilderSceneEdit> editRef(sceneEdit);
   // Spawning runs scripts, so the tool and the scene edit are tested before the raw sceneEdit
   // pointer is used below.
   if (!spawnObject(window) || guard.gone() || !editRef)
      return false;
   k2dSceneObject* object = mCreatedObject;
   if (!object)
      return false;

   // Only the anchor is snapped, so the mouse usually lies a little to one side of it. With the
   // anchor at x = 10, a press at x = 9 takes the left edge and starts flipped, while a press at x
   // = 11 takes the right edge. Exactly on the anchor, the right and bottom edges are chosen.
   mAnchor = snapPosition(sceneEdit, Point2F(0.0f, 0.0f), event.worldPoint);
   const bool flipX = event.worldPoint.x < mAnchor.x;
   const bool flipY = event.worldPoint.y < mAnchor.y;
   mSizingHandle = (flipX ? SizingLeft : SizingRight) | (flipY ? SizingTop : SizingBottom);

   const Point2F defaultSize = getDefaultSize(window);
   // Width over height, so 16 by 8 gives 2. A zero height, a result that is not finite and one
   // that is not positive all become 1, so the resize never works with an unusable ratio.
   mAspect = defaultSize.y != 0.0f ? defaultSize.x / defaultSize.y : 1.0f;
   if (!std::isfinite(mAspect) || mAspect <= 0.0f)
      mAspect = 1.0f;

   Point2F size, position;
   bool resizedFlipX = false, resizedFlipY = false;
   // Starts from an empty box at the anchor. The flips it reports are not used, because flipX and
   // flipY already follow from the side of the anchor the mouse is on.
   resizeBounds(sceneEdit, Point2F(0.0f, 0.0f), mAnchor, event.worldPoint, (event.modifier & kControl) != 0,
                (event.modifier & kShift) != 0, mAspect, size, position, resizedFlipX, resizedFlipY);
   object->setSize(size);
   object->setPosition(position);
   object->setFlip(flipX, flipY);

   // Clearing the old selection runs callbacks, which may delete the new object or the scene edit.
   // The press still counts as handled then, hence true.
   if (mAcquireCreatedObjects)
   {
      sceneEdit->clearAcquisition(nullptr);
      if (guard.gone() || !editRef || !mCreatedObject)
         return true;
      editRef->acquireObject(mCreatedObject);
   }
   return true;
}

bool LevelBuilderCreateTool::onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   k2dSceneObject* object = mCreatedObject;
   // While the drag is short the object keeps its state: hidden if no long drag has come yet,
   // otherwise with the last size drawn.
   if (!object || !sceneEdit || isShortDrag(event))
      return false;
   HandlerGuard guard(this);
   // The first long drag reveals the object. showCreatedObject can be overridden, so the tool and
   // the object are tested again afterwards.
   if (mObjectHidden)
   {
      showCreatedObject();
      mObjectHidden = false;
      if (guard.gone() || !mCreatedObject)
         return true;
   }
   Point2F size, position;
   bool flipX = false, flipY = false;
   resizeBounds(sceneEdit, object->getSize(), object->getPosition(), event.worldPoint,
                (event.modifier & kControl) != 0, (event.modifier & kShift) != 0, mAspect, size, position, flipX,
                flipY);
   // The reported flips are relative to the box passed in, so they toggle the current state: an
   // object already flipped in x that is dragged back across its anchor reports true and ends up
   // unflipped.
   object->setFlip(object->getFlipX() != flipX, object->getFlipY() != flipY);
   object->setPosition(position);
   object->setSize(size);
   // The outline follows the object at once.
   object->updateSpatialConfig(false);
   sceneEdit->onObjectSpatialChanged();
   return true;
}

bool LevelBuilderCreateTool::onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   k2dSceneObject* object = mCreatedObject;
   if (!object || !sceneEdit)
      return false;
   HandlerGuard guard(this);
   // Still hidden here after a plain click, which had no long drag to reveal the object.
   if (mObjectHidden)
   {
      showCreatedObject();
      mObjectHidden = false;
      if (guard.gone() || !mCreatedObject)
         return true;
   }
   object = mCreatedObject;
   // A click, or a drag that ended close to its start, discards whatever was drawn: the object
   // gets the default size, no flip, and the mouse position itself rather than the snapped anchor.
   if (isShortDrag(event))
   {
      object->setSize(getDefaultSize(window));
      object->setPosition(event.worldPoint);
      object->setFlip(false, false);
   }
   finishCreation(window, true);
   return true;
}

// Does without the mouse what a click does: spawn, show, place, acquire if wanted, finish. Each
// stage may run scripts, so the tool, scene edit, window and object are tested again between them;
// any loss gives 0.
SimId LevelBuilderCreateTool::createObjectAt(LevelBuilderSceneWindow* window, const Point2F& position)
{
   // Without a scene edit nothing is made: the object would have no step
   // and no way out of the scene.
   LevelBuilderSceneEdit* sceneEdit = window ? window->getSceneEdit() : nullptr;
   if (!sceneEdit)
      return 0;
   HandlerGuard guard(this);
   SimObjectPtr<LevelBuilderSceneEdit> editRef(sceneEdit);
   SimObjectPtr<LevelBuilderSceneWindow> windowRef(window);
   if (!spawnObject(window))
      return 0;
   if (guard.gone() || !editRef || !windowRef || !mCreatedObject)
   {
      abandonCreatedObject();
      return 0;
   }
   showCreatedObject();
   mObjectHidden = false;
   k2dSceneObject* object = mCreatedObject;
   if (guard.gone() || !object)
      return 0;
   object->setPosition(position);
   // Asked for only now, because the size may come from the datablock that spawnObject gave to the
   // object.
   object->setSize(getDefaultSize(window));
   SimObjectPtr<k2dSceneObject> created(object);
   if (mAcquireCreatedObjects)
   {
      editRef->clearAcquisition(nullptr);
      if (editRef && created)
         editRef->acquireObject(created);
   }
   // Up to here the object is still unfinished and has no undo step, so it is removed again rather
   // than left in the scene.
   if (guard.gone() || !editRef || !windowRef || !created)
   {
      abandonCreatedObject();
      return 0;
   }
   // finishCreation takes its object from this member and clears it, so the member must refer to
   // the object made here.
   mCreatedObject = created.get();
   // Read before finishCreation, whose callbacks may delete the object.
   const SimId id = created->getId();
   if (!finishCreation(windowRef, false))
      return 0;
   return id;
}

void LevelBuilderCreateTool::drawToolOverlay(LevelBuilderSceneWindow* window)
{
   k2dSceneObject* object = mCreatedObject;
   if (!window || !object || mObjectHidden)
      return;
   RectI rect = window->getObjectWindowRect(object);
   // Only the corner is converted from window to screen coordinates; the extent stays as it is.
   rect.point = window->localToScreen(rect.point);
   qgl::strokeRect(rect, mOutlineColor);
}

//-----------------------------------------------------------------------------
// The undo step.

UndoCreateAction::UndoCreateAction(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object)
   : Parent("Create Object"), mObject(object), mSceneEdit(sceneEdit), mWasAcquired(false)
{
   // Asks to be told when the object is deleted, so that onDeleteNotice can take the step out of
   // the history.
   if (object)
      notifyOnDelete(object);
}

UndoCreateAction::~UndoCreateAction()
{
   SimObject* object = mObject;
   if (!object)
      return;
   // The notice is cancelled before the object is deleted below, so the deletion does not call
   // back into a step that is being destroyed. A step that is done leaves its object in the scene.
   cancelDeleteNotice(object);
   mObject = nullptr;
   if (!mDone && mSceneEdit)
      mSceneEdit->deleteRecycled(object);
}

k2dSceneObject* UndoCreateAction::getObject() const
{
   return mObject;
}

void UndoCreateAction::onDeleteNotice(SimObject* object)
{
   // The weak pointer may already be null when the notice arrives, so null also counts as this
   // step's object. It is evaluated before the parent handles the notice.
   const bool mine = object == mObject.get() || !mObject;
   Parent::onDeleteNotice(object);
   if (!mine)
      return;
   // Kept as the last statement, because dropping the step may end its life.
   if (UndoManager* manager = getUndoManager())
      manager->dropAction(this);
}

void UndoCreateAction::undo()
{
   mDone = false;
   LevelBuilderSceneEdit* edit = mSceneEdit;
   k2dSceneObject* object = mObject;
   if (!edit || !object)
      return;
   // Must be read before the release below, since redo uses it to decide whether to acquire the
   // object again.
   mWasAcquired = edit->isAcquired(object);
   // Releasing runs callbacks: the object, the scene edit or this step may
   // go meanwhile.
   if (mWasAcquired)
      edit->clearAcquisition(object);
   if (isDeleted() || !mSceneEdit || !mObject)
      return;
   // Goes through the members again instead of the raw pointers above, which may be stale after
   // the callbacks. In the bin the object stays alive for a redo.
   mSceneEdit->moveToRecycleBin(mObject);
}

// The reverse order of undo: the object returns to the scene first and is acquired only then. The
// members are tested again in between, as the return may run callbacks too.
void UndoCreateAction::redo()
{
   mDone = true;
   LevelBuilderSceneEdit* edit = mSceneEdit;
   k2dSceneObject* object = mObject;
   if (!edit || !object)
      return;
   edit->moveFromRecycleBin(object);
   if (isDeleted() || !mSceneEdit || !mObject)
      return;
   if (mWasAcquired)
      mSceneEdit->acquireObject(mObject);
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilderCreateTool, createObject, S32, 4, 4, "sceneWindow, position")
{
   ScriptNumbers numbers("LevelBuilderCreateTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   // Null for an unknown name or id as well as for an object of another class; both give 0, the
   // same result as a failed creation.
   LevelBuilderSceneWindow* window = dynamic_cast<LevelBuilderSceneWindow*>(Sim::lookupObject(argv[2]));
   if (!window)
      return 0;
   return S32(object->createObjectAt(window, readPoint(argv[3])));
}

ConsoleMethod(LevelBuilderCreateTool, setAcquireCreatedObjects, void, 3, 3, "")
{
   ScriptNumbers numbers("LevelBuilderCreateTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAcquireCreatedObjects(strToBool(argv[2]));
}

ConsoleMethod(LevelBuilderCreateTool, getAcquireCreatedObjects, bool, 2, 2, "")
{
   return object->getAcquireCreatedObjects();
}

// Only stores the name. spawnObject applies it to the next object, so one already being drawn
// keeps its datablock, and an empty text leaves later objects without one from the tool.
ConsoleMethod(LevelBuilderCreateTool, setConfigDatablock, void, 3, 3,
              "Sets the script class namespace to link the created object to.")
{
   ScriptNumbers numbers("LevelBuilderCreateTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setConfigDatablock(argv[2]);
}

// Takes effect from the next object on, as does the superclass below; an empty text turns the
// setting off.
ConsoleMethod(LevelBuilderCreateTool, setClassName, void, 3, 3,
              "Sets the script class namespace to link the created object to.")
{
   ScriptNumbers numbers("LevelBuilderCreateTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setObjectClassName(argv[2]);
}

ConsoleMethod(LevelBuilderCreateTool, setSuperClassName, void, 3, 3,
              "Sets the script super class namespace to link the created object to.")
{
   ScriptNumbers numbers("LevelBuilderCreateTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setObjectSuperClassName(argv[2]);
}
