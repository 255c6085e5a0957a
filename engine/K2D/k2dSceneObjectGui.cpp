// The scene object's ties to the GUI: mouse events handed on by a scene
// window become script callbacks on the object, and a GUI control attached
// to the object is kept over it inside a scene window.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "platform/profiler.h"

#include <cstdio>

#include "gui/core/guiControl.h"
#include "gui/core/guiTypes.h"

void k2dSceneObject::sendMouseEvent(const char* name, const ControlEvent& event, const Point2F& worldPoint)
{
   char modifier[16];
   char point[96];
   char clicks[16];
   std::snprintf(modifier, sizeof(modifier), "%d", S32(event.modifier));
   std::snprintf(point, sizeof(point), "%f %f", worldPoint.x, worldPoint.y);
   std::snprintf(clicks, sizeof(clicks), "%d", S32(event.mouseClickCount));
   Con::executeArgs(this, 4, name, modifier, point, clicks);
}

void k2dSceneObject::attachGui(GuiControl* control, SimObject* window, bool sizeControl)
{
   // A new attachment replaces the old one: the earlier references are
   // released first so a later deletion of those objects leaves this one be.
   detachGui();
   if (!control || !window)
      return;
   mAttachedGuiWindow = window;
   mAttachedGuiControl = control;
   mAttachedGuiSizeControl = sizeControl;
   noteStepWork();

   GuiControl* windowControl = dynamic_cast<GuiControl*>(window);
   if (windowControl && control->getParent() != windowControl)
   {
      if (SimGroup* parent = control->getGroup())
         parent->detachObject(control);
      windowControl->addObject(control);
   }
}

void k2dSceneObject::detachGui()
{
   mAttachedGuiWindow = nullptr;
   mAttachedGuiControl = nullptr;
   mAttachedGuiSizeControl = false;
}

void k2dSceneObject::updateAttachedGui()
{
   if (!mAttachedGuiControl || !mAttachedGuiWindow)
      return;
   k2dAttachedGuiHost* host = dynamic_cast<k2dAttachedGuiHost*>(mAttachedGuiWindow.get());
   if (!host || !mSceneGraph || host->getHostSceneGraph() != mSceneGraph)
   {
      Con::warn("k2dSceneObject::updateAttachedGui() - k2dSceneWindow is not attached to my k2dSceneGraph!");
      detachGui();
      return;
   }
   PROFILE_SCOPE(K2D_k2dSceneObject_updateAttachedGui);
   GuiControl* control = dynamic_cast<GuiControl*>(mAttachedGuiControl.get());
   if (!control)
      return;
   Point2I position;
   Point2I extent;
   if (mAttachedGuiSizeControl)
   {
      const RectF& box = mWorldBoundingRect;
      const Point2F a = host->hostWorldToWindowPoint(box.point);
      const Point2F b =
         host->hostWorldToWindowPoint(Point2F(box.point.x + box.extent.x, box.point.y + box.extent.y));
      position.set(S32(a.x), S32(a.y));
      extent.set(S32(b.x - a.x), S32(b.y - a.y));
   }
   else
   {
      const Point2F p = host->hostWorldToWindowPoint(getPosition());
      extent = control->getExtent();
      position.set(S32(p.x - F32(extent.x / 2)), S32(p.y - F32(extent.y / 2)));
   }
   control->resize(position, extent);
}

