/*
 * Lets script code react to changes in a control's children, size and focus. Each override first
 * runs the parent's handling and then calls notify with its own flag, so the script sees the state
 * after the change. Gained focus takes a detour through notifyGainedFocus, which asks the canvas
 * who really holds it.
 */
#include "gui/utility/guiScriptNotifyCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiScriptNotifyCtrl);

// With all flags off, no callback is raised until a field switches it on, even if the script
// defines the method.
GuiScriptNotifyCtrl::GuiScriptNotifyCtrl()
   : mOnChildAdded(false), mOnChildRemoved(false), mOnResize(false), mOnChildResized(false),
     mOnParentResized(false), mOnLoseFirstResponder(false), mOnGainFirstResponder(false)
{
}

void GuiScriptNotifyCtrl::registerFields()
{
   beginFieldGroup("Callbacks");
   declareField("onChildAdded", TypeBool, Offset(mOnChildAdded, GuiScriptNotifyCtrl));
   declareField("onChildRemoved", TypeBool, Offset(mOnChildRemoved, GuiScriptNotifyCtrl));
   declareField("onChildResized", TypeBool, Offset(mOnChildResized, GuiScriptNotifyCtrl));
   declareField("onParentResized", TypeBool, Offset(mOnParentResized, GuiScriptNotifyCtrl));
   declareField("onResize", TypeBool, Offset(mOnResize, GuiScriptNotifyCtrl));
   declareField("onLoseFirstResponder", TypeBool, Offset(mOnLoseFirstResponder, GuiScriptNotifyCtrl));
   declareField("onGainFirstResponder", TypeBool, Offset(mOnGainFirstResponder, GuiScriptNotifyCtrl));
   endFieldGroup("Callbacks");
   Parent::registerFields();
}

void GuiScriptNotifyCtrl::notify(bool enabled, const char* callback, GuiControl* child)
{
   // Both conditions must hold. The flag is tested first, so a callback that is switched off costs
   // no method lookup.
   if (!enabled || !hasMethod(callback))
      return;
   if (child)
   {
      // The child is passed as its object id in text, which a script can use as a handle.
      // Callbacks without a child get no such argument.
      char childId[16];
      strFormat(childId, sizeof(childId), "%d", S32(child->getId()));
      const char* argv[3] = {callback, "", childId};
      Con::execute(this, 3, argv);
   }
   else
   {
      const char* argv[2] = {callback, ""};
      Con::execute(this, 2, argv);
   }
}

void GuiScriptNotifyCtrl::onChildAdded(GuiControl* child)
{
   Parent::onChildAdded(child);
   notify(mOnChildAdded, "onChildAdded", child);
}

void GuiScriptNotifyCtrl::onChildRemoved(GuiControl* child)
{
   Parent::onChildRemoved(child);
   // The parent's handling is finished by now, but the child must still be a live object, as
   // notify reads its id.
   notify(mOnChildRemoved, "onChildRemoved", child);
}

void GuiScriptNotifyCtrl::noteChildResized(GuiControl* child)
{
   Parent::noteChildResized(child);
   notify(mOnChildResized, "onChildResized", child);
}

void GuiScriptNotifyCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   notify(mOnResize, "onResize");
}

void GuiScriptNotifyCtrl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::onParentResized(oldParentExtent, newParentExtent);
   notify(mOnParentResized, "onParentResized");
}

void GuiScriptNotifyCtrl::onLoseFirstResponder()
{
   Parent::onLoseFirstResponder();
   notify(mOnLoseFirstResponder, "onLoseFirstResponder");
}

void GuiScriptNotifyCtrl::notifyGainedFocus()
{
   // A control that is not on a canvas has no root, and then no gain is reported. The comparison
   // is needed because setFirstResponder(control) may hand the focus to a different control. The
   // former holder is not remembered, so setting the focus again on this control raises the
   // callback again.
   GuiCanvas* root = getRootCanvas();
   if (root && root->getFirstResponder() == this)
      notify(mOnGainFirstResponder, "onGainFirstResponder");
}

void GuiScriptNotifyCtrl::setFirstResponder()
{
   Parent::setFirstResponder();
   notifyGainedFocus();
}

void GuiScriptNotifyCtrl::setFirstResponder(GuiControl* control)
{
   // control may be another object, so whether this one gained the focus is decided only after the
   // parent has acted.
   Parent::setFirstResponder(control);
   notifyGainedFocus();
}
