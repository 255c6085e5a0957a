/*
 * Moves a control with the mouse and reports where it is let go. A press or a script call reaches
 * startDragging(), which takes over the mouse capture and keeps the grab offset; drag events
 * derive the position from that offset, and the release searches the parent for a target to
 * notify. Handlers run along the way may delete this control, hence the HandlerGuard checks before
 * members are used again.
 */
#include "gui/containers/guiDragAndDropCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiDragAndDropControl);

GuiDragAndDropControl::GuiDragAndDropControl() : mDeleteOnMouseUp(false), mOffset(0, 0)
{
}

void GuiDragAndDropControl::registerFields()
{
   Parent::registerFields();
   declareField("deleteOnMouseUp", TypeBool, Offset(mDeleteOnMouseUp, GuiDragAndDropControl));
}

void GuiDragAndDropControl::startDragging(Point2I offset)
{
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return;
   SimObject::HandlerGuard self(this);
   if (GuiControl* holder = root->getMouseCaptureControl())
   {
      if (holder != this)
      {
         // The leave handler may delete the old holder, this control or both, so each has its own
         // guard.
         SimObject::HandlerGuard guard(holder);
         holder->onMouseLeave(ControlEvent());
         if (self.gone())
            return;
         if (!guard.gone())
            root->releaseMouse(holder);
         if (self.gone())
            return;
      }
   }
   if (root->getMouseCaptureControl() != this)
      root->captureMouse(this);
   root->setFirstResponder(this);
   // A press at 110,60 on a control at 100,50 gives an offset of 10,10; dragging to 200,80 then
   // puts it at 190,70.
   mOffset = offset;
}

void GuiDragAndDropControl::onMouseDown(const ControlEvent& event)
{
   startDragging(event.mousePoint - mPosition);
}

void GuiDragAndDropControl::onMouseDragged(const ControlEvent& event)
{
   mPosition = event.mousePoint - mOffset;
}

void GuiDragAndDropControl::onMouseUp(const ControlEvent& event)
{
   SimObject::HandlerGuard self(this);
   releaseMouse();
   if (self.gone())
      return;
   GuiControl* parent = getParent();
   if (!empty() && parent)
   {
      // The drag control and what it carries are left out of the hit test,
      // so the drop lands on what lies beneath them.
      const bool visible = mVisible;
      mVisible = false;
      GuiControl* target = parent->hitTest(event.mousePoint);
      mVisible = visible;
      if (target && target != this)
      {
         // The target receives the first child's id and the centre of the drag control, not the
         // mouse point.
         char id[16], centre[32];
         strFormat(id, sizeof(id), "%d", S32(at(0)->getId()));
         strFormat(centre, sizeof(centre), "%d %d", mPosition.x + mExtent.x / 2, mPosition.y + mExtent.y / 2);
         Con::executeArgs(target, 3, "onControlDropped", id, centre);
         if (self.gone())
            return;
      }
   }
   // Comes last, since nothing may touch the members after dispose().
   if (mDeleteOnMouseUp)
      dispose();
}

ConsoleMethod(GuiDragAndDropControl, startDragging, void, 2, 4, "startDragging(%offset)")
{
   ScriptNumbers numbers("GuiDragAndDropControl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   Point2I offset(0, 0);
   if (argc == 4)
      offset.set(strToInt(argv[2]), strToInt(argv[3]));
   object->startDragging(offset);
}
