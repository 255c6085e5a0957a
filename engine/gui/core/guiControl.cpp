// GuiControl: the tree, geometry, waking and sleeping, saving, input
// defaults, focus, tab stops, accelerators and the command.
#include "gui/core/guiControl.h"

#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "i18n/langTable.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "sim/actionMap.h"

#include <algorithm>
#include <cstring>
#include <vector>

IMPLEMENT_CONOBJECT(GuiControl);

GuiControl* GuiControl::smLastCandidate = nullptr;
GuiControl* GuiControl::smFoundMarker = nullptr;
U64 GuiControl::smLayoutsMarked = 0;
U64 GuiControl::smPlacements = 0;
U32 GuiControl::smReportDepth = 0;
U32 GuiControl::smDeepestReports = 0;

namespace
{
   const EnumTable::Enums gHorizEnums[] = {
      {GuiControl::horizResizeRight, "right"},   {GuiControl::horizResizeWidth, "width"},
      {GuiControl::horizResizeLeft, "left"},     {GuiControl::horizResizeCenter, "center"},
      {GuiControl::horizResizeRelative, "relative"},
   };
   const EnumTable gHorizTable = {5, gHorizEnums};

   const EnumTable::Enums gVertEnums[] = {
      {GuiControl::vertResizeBottom, "bottom"}, {GuiControl::vertResizeHeight, "height"},
      {GuiControl::vertResizeTop, "top"},       {GuiControl::vertResizeCenter, "center"},
      {GuiControl::vertResizeRelative, "relative"},
   };
   const EnumTable gVertTable = {5, gVertEnums};

   bool isEmpty(InternedString text)
   {
      return !text || !*text;
   }

   InternedString emptyText()
   {
      return gStringTable->intern("");
   }

   GuiControl* asControl(SimObject* object)
   {
      return dynamic_cast<GuiControl*>(object);
   }

   // The children as weak references: a handler run for one child may
   // delete or remove it or its siblings.
   std::vector<SimObjectPtr<GuiControl>> childrenOf(GuiControl* control)
   {
      std::vector<SimObjectPtr<GuiControl>> children;
      children.reserve(control->size());
      for (SimObject* child : *control)
         children.push_back(static_cast<GuiControl*>(child));
      return children;
   }
}

// ---------------------------------------------------------------------------
// construction and fields

GuiControl::GuiControl()
   : mClassName(emptyText()), mSuperClassName(emptyText()),
     mHoverTime(1000), mVisible(true), mActive(false), mAwake(false), mCanSave(true), mLayer(0),
     mPosition(0, 0), mExtent(64, 64), mMinExtent(8, 2), mLangTableMod(emptyText()), mLangTable(nullptr),
     mHorizSizing(horizResizeRight), mVertSizing(vertResizeBottom),
     mVariable(emptyText()), mCommand(emptyText()), mAltCommand(emptyText()), mAccelerator(emptyText()),
     mTooltip(emptyText())
{
   setCanSaveDynamicFields(false);
}

GuiControl::~GuiControl()
{
   if (smLastCandidate == this)
      smLastCandidate = nullptr;
   if (smFoundMarker == this)
      smFoundMarker = nullptr;
}

void GuiControl::registerFields()
{
   Parent::registerFields();

   beginFieldGroup("Parent");
   declareField("class", TypeString, Offset(mClassName, GuiControl), "Script Class of object.");
   // Field names are interned without regard to case and listed in the
   // spelling first interned; "superClass" is the spelling the script
   // classes of the console established (scripts may write either).
   declareField("superClass", TypeString, Offset(mSuperClassName, GuiControl), "Script SuperClass of object.");
   declareField("Profile", TypeGuiProfile, Offset(mProfile, GuiControl));
   declareField("HorizSizing", TypeEnum, Offset(mHorizSizing, GuiControl), 1, &gHorizTable);
   declareField("VertSizing", TypeEnum, Offset(mVertSizing, GuiControl), 1, &gVertTable);
   declareProtectedField(
      "Position", TypePoint2I, Offset(mPosition, GuiControl),
      [](ConsoleObject* o, const char* t) { return GuiBounds::setPoint(static_cast<GuiControl*>(o)->mPosition, t, "GuiControl::Position"); },
      [](ConsoleObject* o, const char*) {
         GuiControl* control = static_cast<GuiControl*>(o);
         control->settleAncestors();
         return Con::readTypedValue(TypePoint2I, &control->mPosition, 0, nullptr, 0);
      });
   declareProtectedField(
      "Extent", TypePoint2I, Offset(mExtent, GuiControl),
      [](ConsoleObject* o, const char* t) { return GuiBounds::setPoint(static_cast<GuiControl*>(o)->mExtent, t, "GuiControl::Extent"); },
      [](ConsoleObject* o, const char*) {
         GuiControl* control = static_cast<GuiControl*>(o);
         control->settleAncestors();
         return Con::readTypedValue(TypePoint2I, &control->mExtent, 0, nullptr, 0);
      });
   declareProtectedField(
      "MinExtent", TypePoint2I, Offset(mMinExtent, GuiControl),
      [](ConsoleObject* o, const char* t) { return GuiBounds::setPoint(static_cast<GuiControl*>(o)->mMinExtent, t, "GuiControl::MinExtent"); },
      &defaultProtectedGetFn);
   declareField("canSave", TypeBool, Offset(mCanSave, GuiControl));
   declareField("Visible", TypeBool, Offset(mVisible, GuiControl));
   declareDeprecatedField("Modal");
   declareDeprecatedField("SetFirstResponder");
   declareField("Variable", TypeString, Offset(mVariable, GuiControl));
   declareField("Command", TypeString, Offset(mCommand, GuiControl));
   declareField("AltCommand", TypeString, Offset(mAltCommand, GuiControl));
   declareField("Accelerator", TypeString, Offset(mAccelerator, GuiControl));
   endFieldGroup("Parent");

   beginFieldGroup("ToolTip");
   declareField("tooltipprofile", TypeGuiProfile, Offset(mTooltipProfile, GuiControl));
   declareField("tooltip", TypeString, Offset(mTooltip, GuiControl));
   declareField("hovertime", TypeS32, Offset(mHoverTime, GuiControl));
   endFieldGroup("ToolTip");

   beginFieldGroup("I18N");
   declareField("langTableMod", TypeString, Offset(mLangTableMod, GuiControl));
   endFieldGroup("I18N");
}

// ---------------------------------------------------------------------------
// registration

bool GuiControl::onAdd()
{
   if (!Parent::onAdd())
      return false;

   mNamespaceChain.link(this, getClassName(), mSuperClassName, mClassName);

   if (SimGroup* guiGroup = Sim::guiGroup())
      guiGroup->addObject(this);
   raiseCallback("onAdd");
   return true;
}

void GuiControl::onRemove()
{
   raiseCallback("onRemove");

   mNamespaceChain.unlink();

   clearFocusUpward();
   forgetFocus();
   Parent::onRemove();
   if (GuiControl* parent = getParent())
   {
      SimObject::HandlerGuard guard(parent);
      parent->onChildRemoved(this);
   }
}

void GuiControl::raiseCallback(const char* name)
{
   if (!hasMethod(name))
      return;
   const char* argv[2] = {name, ""};
   Con::execute(this, 2, argv);
}

void GuiControl::beforeInspectorApply()
{
   if (mAwake && !dynamic_cast<GuiCanvas*>(this))
   {
      onSleep();
      mAwake = true;
   }
}

void GuiControl::afterInspectorApply()
{
   if (mAwake && !dynamic_cast<GuiCanvas*>(this))
   {
      mAwake = false;
      onWake();
   }
}

void GuiControl::emitScript(Stream& stream, U32 level, U32 flags)
{
   for (GuiControl* walk = this; walk; walk = walk->getParent())
      if (!walk->mCanSave)
         return;
   // The places written are those the children are drawn at.
   settleAncestors();
   settleLayout();
   Parent::emitScript(stream, level, flags);
}

// ---------------------------------------------------------------------------
// tree

GuiControl* GuiControl::getParent() const
{
   return asControl(getGroup());
}

GuiCanvas* GuiControl::getRootCanvas() const
{
   GuiControl* top = nullptr;
   for (GuiControl* walk = getParent(); walk; walk = walk->getParent())
      top = walk;
   return top ? dynamic_cast<GuiCanvas*>(top) : nullptr;
}

void GuiControl::addObject(SimObject* object)
{
   GuiControl* control = asControl(object);
   if (!control || control->getGroup() == this)
      return;
   // The child's onWake and this control's onChildAdded may run script that
   // deletes either.
   SimObject::HandlerGuard self(this);
   SimObject::HandlerGuard child(control);
   Parent::addObject(control);
   if (control->getGroup() != this)
      return;
   if (mAwake)
      control->awaken();
   if (self.gone() || child.gone() || control->getGroup() != this)
      return;
   onChildAdded(control);
}

void GuiControl::detachObject(SimObject* object)
{
   // An awake child sleeps as it leaves, also when this control is still
   // waking (a child's onWake script may delete the dialog being pushed):
   // its focus, capture and accelerators must not outlive it.
   if (GuiControl* control = asControl(object))
      if (control->mAwake || control->hasAwakeChild())
         control->sleep();
   Parent::detachObject(object);
}

bool GuiControl::hasDescendant(GuiControl* control)
{
   if (control == this)
      return true;
   for (SimObject* child : *this)
      if (static_cast<GuiControl*>(child)->hasDescendant(control))
         return true;
   return false;
}

void GuiControl::awaken()
{
   if (mAwake)
      return;
   // onWake callbacks (of the children and its own) may delete the control.
   SimObject::HandlerGuard guard(this);
   // A child whose wake fails is deleted: walk a copy of the list.
   std::vector<SimObjectPtr<GuiControl>> children = childrenOf(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      GuiControl* child = children[i];
      if (child && !child->mAwake)
         child->awaken();
   }
   if (guard.gone())
      return;
   if (!mAwake && !onWake() && !guard.gone())
   {
      Con::error("GuiControl::awaken: failed onWake for obj: %s", getName() ? getName() : "");
      dispose();
   }
}

void GuiControl::sleep()
{
   // Children can be awake under a control that is not yet: one whose
   // wake a child's script interrupted.
   if (!mAwake && !hasAwakeChild())
      return;
   SimObject::HandlerGuard guard(this);
   std::vector<SimObjectPtr<GuiControl>> children = childrenOf(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      GuiControl* child = children[i];
      if (child && (child->mAwake || child->hasAwakeChild()))
         child->sleep();
   }
   if (mAwake)
      onSleep();
}

bool GuiControl::hasAwakeChild() const
{
   for (SimObject* child : *this)
      if (static_cast<GuiControl*>(child)->mAwake || static_cast<GuiControl*>(child)->hasAwakeChild())
         return true;
   return false;
}

void GuiControl::settleAround(const SimObject::HandlerGuard& self, void (GuiControl::*visitChild)())
{
   settleForFrame();
   if (self.gone())
      return;
   std::vector<SimObjectPtr<GuiControl>> children = childrenOf(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      GuiControl* child = children[i];
      if (!child || child->getGroup() != this)
         continue;
      (child->*visitChild)();
      if (self.gone())
         return;
   }
   // A child that fitted itself to what it holds marked this control again.
   settleForFrame();
}

void GuiControl::preRenderAll()
{
   if (!mAwake)
      return;
   // A layout's callbacks may run script that deletes any control here.
   SimObject::HandlerGuard self(this);
   // The children are placed before they prepare (a text fits itself to
   // the width it is given), and again after, when that changed them.
   settleAround(self, &GuiControl::preRenderAll);
   if (!self.gone())
      preRender();
}

void GuiControl::markLayoutDue(LayoutDue level)
{
   if (level <= mLayoutDue)
      return;
   mLayoutDue = level;
   smLayoutsMarked++;
}

void GuiControl::settleTree()
{
   if (!mAwake)
      return;
   // A layout's callbacks may run script that deletes any control here.
   SimObject::HandlerGuard self(this);
   settleAround(self, &GuiControl::settleTree);
}

void GuiControl::settleLayout()
{
   if (mLayoutDue != LayoutDueBeforeRead)
      return;
   mLayoutDue = LayoutCurrent;
   layOutChildren();
}

void GuiControl::settleForFrame()
{
   SimObject::HandlerGuard self(this);
   if (mLayoutDue != LayoutCurrent)
   {
      mLayoutDue = LayoutCurrent;
      layOutChildren();
      if (self.gone())
         return;
   }
   settleLayout();
}

void GuiControl::reportResized()
{
   GuiControl* parent = getParent();
   if (!parent || mReporting)
      return;
   SimObject::HandlerGuard self(this);
   SimObject::HandlerGuard guard(parent);
   mReporting = true;
   smDeepestReports = std::max(smDeepestReports, ++smReportDepth);
   parent->noteChildResized(this);
   smReportDepth--;
   if (!self.gone())
      mReporting = false;
}

void GuiControl::settleAncestors()
{
   std::vector<SimObjectPtr<GuiControl>> chain;
   for (GuiControl* walk = getParent(); walk; walk = walk->getParent())
      chain.push_back(walk);
   for (size_t i = chain.size(); i-- > 0;)
      if (GuiControl* ancestor = chain[i])
         ancestor->settleLayout();
}

bool GuiControl::onWake()
{
   if (mAwake)
      return false;
   mLangTable = nullptr;

   if (!mProfile)
   {
      GuiControlProfile* found = classProfile();
      if (!found)
      {
         // Every drawing and input handler reads the profile: a control
         // without one does not wake (and awaken deletes it).
         Con::error("GuiControl::onWake - no profile for %s (%d) and no GuiDefaultProfile to fall back on",
                    getClassName(), S32(getId()));
         return false;
      }
      mProfile = found;
   }

   mAwake = true;

   GuiControl* parent = getParent();
   if (parent && parent != getRootCanvas())
      mLayer = parent->mLayer;

   if (!mFirstResponder)
      mFirstResponder = firstTabStop();

   if (mProfile && mProfile->mTab && mProfile->mCanKeyFocus)
      setFirstResponder();

   if (mProfile)
      mProfile->incRef();

   raiseCallback("onWake");
   return true;
}

void GuiControl::onSleep()
{
   if (!mAwake)
      return;
   if (mProfile)
      mProfile->decRef();
   clearFocusUpward();
   forgetFocus();
   if (GuiCanvas* root = getRootCanvas())
   {
      if (root->getMouseCaptureControl() == this)
         root->releaseMouse(this);
      // A sleeping control keeps no accelerator: the table must never hold a
      // control that may be deleted before the table is rebuilt.
      root->removeAccelerators(this);
   }
   raiseCallback("onSleep");
   mAwake = false;
}

void GuiControl::preRender()
{
}

void GuiControl::onChildRemoved(GuiControl*)
{
}

void GuiControl::onChildAdded(GuiControl*)
{
}

const char* GuiControl::getValue()
{
   return nullptr;
}

void GuiControl::setValue(const char*)
{
}

// ---------------------------------------------------------------------------
// geometry

Point2I GuiControl::localToScreen(const Point2I& point) const
{
   Point2I result = point;
   for (const GuiControl* walk = this; walk; walk = walk->getParent())
      result += walk->mPosition;
   return result;
}

Point2I GuiControl::screenToLocal(const Point2I& point) const
{
   Point2I result = point;
   for (const GuiControl* walk = this; walk; walk = walk->getParent())
      result -= walk->mPosition;
   return result;
}

bool GuiControl::pointInControl(const Point2I& point)
{
   S32 x = point.x - mPosition.x;
   S32 y = point.y - mPosition.y;
   return x >= 0 && x < mExtent.x && y >= 0 && y < mExtent.y;
}

bool GuiControl::cursorInControl()
{
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return false;
   Point2I pt = root->getCursorPos();
   Point2I corner = localToScreen(Point2I(0, 0));
   return pt.x >= corner.x && pt.y >= corner.y && pt.x < corner.x + mExtent.x && pt.y < corner.y + mExtent.y;
}

void GuiControl::getScrollStep(S32& rowHeight, S32& columnWidth)
{
   rowHeight = 30;
   columnWidth = 30;
}

void GuiControl::chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent&)
{
   cursor = nullptr;
   show = true;
}

bool GuiControl::resizeReports(const Point2I& extent) const
{
   const Point2I wanted = GuiBounds::clampPoint(extent);
   return Point2I(std::max(wanted.x, mMinExtent.x), std::max(wanted.y, mMinExtent.y)) != mExtent;
}

void GuiControl::holdChildren(bool hold)
{
   mHolding = hold;
}

void GuiControl::releaseChildren()
{
   // Nothing was held when the base resize told no child.
   if (mHeldChildren == 0)
      return;
   mHeldChildren = 0;
   std::vector<SimObjectPtr<GuiControl>> children = childrenOf(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      GuiControl* child = children[i];
      if (child && child->getGroup() == this && child->mChildrenUntold)
      {
         SimObject::HandlerGuard self(this);
         child->resize(child->mPosition, child->mExtent);
         if (self.gone())
            return;
      }
   }
}

void GuiControl::takeHeldBounds(const Point2I& position, const Point2I& extent)
{
   countPlacement();
   const Point2I wanted = GuiBounds::clampPoint(extent);
   if (!mChildrenUntold)
   {
      mChildrenUntold = true;
      mToldExtent = mExtent;
      if (GuiControl* parent = getParent())
         parent->mHeldChildren++;
   }
   requestRedraw();
   mPosition = GuiBounds::clampPoint(position);
   mExtent.set(std::max(wanted.x, mMinExtent.x), std::max(wanted.y, mMinExtent.y));
   requestRedraw();
}

void GuiControl::resize(const Point2I& wantedPosition, const Point2I& wantedExtent)
{
   countPlacement();
   // Geometry stays within the coordinate range, so placing and clipping
   // never overflow.
   const Point2I newPosition = GuiBounds::clampPoint(wantedPosition);
   const Point2I newExtent = GuiBounds::clampPoint(wantedExtent);
   Point2I actual(newExtent.x > mMinExtent.x ? newExtent.x : mMinExtent.x,
                  newExtent.y > mMinExtent.y ? newExtent.y : mMinExtent.y);
   // The children know the size they were last told (a held pass may have
   // sized this control without telling them).
   const Point2I told = mChildrenUntold ? mToldExtent : mExtent;
   mChildrenUntold = false;
   if (actual == mExtent && actual == told)
   {
      mPosition = newPosition;
      return;
   }
   // Resize callbacks of this control, its children or its parent may run
   // script that deletes any of them.
   SimObject::HandlerGuard self(this);
   requestRedraw();
   const Point2I oldExtent = mExtent;
   if (actual != told)
   {
      // Children are told in order, over a copy of the list.
      std::vector<SimObjectPtr<GuiControl>> children = childrenOf(this);
      for (U32 i = 0; i < children.size(); i++)
      {
         GuiControl* child = children[i];
         if (!child || child->getGroup() != this)
            continue;
         SimObject::HandlerGuard guard(child);
         child->onParentResized(told, actual);
         if (self.gone())
            return;
      }
   }
   mPosition = newPosition;
   mExtent = actual;
   if (actual != oldExtent)
      reportResized();
   if (self.gone())
      return;
   requestRedraw();
}

void GuiControl::setPosition(const Point2I& point)
{
   resize(point, mExtent);
}

void GuiControl::setExtent(const Point2I& extent)
{
   resize(mPosition, extent);
}

void GuiControl::setBoundsRect(const RectI& rect)
{
   resize(rect.point, rect.extent);
}

void GuiControl::setLeftPos(S32 x)
{
   resize(Point2I(x, mPosition.y), mExtent);
}

void GuiControl::setTopPos(S32 y)
{
   resize(Point2I(mPosition.x, y), mExtent);
}

void GuiControl::setWidthOnly(S32 width)
{
   resize(mPosition, Point2I(width, mExtent.y));
}

void GuiControl::setHeightOnly(S32 height)
{
   resize(mPosition, Point2I(mExtent.x, height));
}

void GuiControl::noteChildResized(GuiControl*)
{
}

void GuiControl::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Point2I pos = mPosition;
   Point2I ext = mExtent;
   S32 dx = newParentExtent.x - oldParentExtent.x;
   S32 dy = newParentExtent.y - oldParentExtent.y;

   switch (mHorizSizing)
   {
   case horizResizeCenter:
      pos.x = (newParentExtent.x - ext.x) >> 1;
      break;
   case horizResizeWidth:
      ext.x += dx;
      break;
   case horizResizeLeft:
      pos.x += dx;
      break;
   case horizResizeRelative:
      if (oldParentExtent.x != 0)
      {
         // In 64 bits: large screens times large positions overflow 32.
         const S64 oldWidth = oldParentExtent.x, newWidth = newParentExtent.x;
         const S64 newLeft = newWidth * pos.x / oldWidth;
         ext.x = S32(newWidth * (S64(pos.x) + ext.x) / oldWidth - newLeft);
         pos.x = S32(newLeft);
      }
      break;
   default:
      break;
   }

   switch (mVertSizing)
   {
   case vertResizeCenter:
      pos.y = (newParentExtent.y - ext.y) >> 1;
      break;
   case vertResizeHeight:
      ext.y += dy;
      break;
   case vertResizeTop:
      pos.y += dy;
      break;
   case vertResizeRelative:
      if (oldParentExtent.y != 0)
      {
         const S64 oldHeight = oldParentExtent.y, newHeight = newParentExtent.y;
         const S64 newTop = newHeight * pos.y / oldHeight;
         ext.y = S32(newHeight * (S64(pos.y) + ext.y) / oldHeight - newTop);
         pos.y = S32(newTop);
      }
      break;
   default:
      break;
   }

   // Held by a parent that places it next: sized without its children told.
   GuiControl* parent = getParent();
   if (parent && parent->mHolding)
      takeHeldBounds(pos, ext);
   else
      resize(pos, ext);
}

void GuiControl::setVisible(bool value)
{
   mVisible = value;
   requestRedraw();
   for (SimObject* child : *this)
      static_cast<GuiControl*>(child)->clearFocusUpward();
   reportResized();
}

void GuiControl::requestRedraw()
{
   requestRedrawRect(RectI(mPosition, mExtent));
}

void GuiControl::requestRedrawRect(const RectI& rect)
{
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return;
   Point2I corner = rect.point;
   if (GuiControl* parent = getParent())
      corner = parent->localToScreen(corner);
   root->addDirtyRect(corner, rect.extent);
}

// ---------------------------------------------------------------------------
// drawing

void GuiControl::onRender(Point2I offset, const RectI& updateRect)
{
   RectI bounds(offset, mExtent);
   if (mProfile)
   {
      if (mProfile->mOpaque)
         qgl::fillRect(bounds, mProfile->mFillColor);
      if (mProfile->mBorder)
         drawProfileBorder(bounds, mProfile);
   }
   drawChildren(offset, updateRect);
}

void GuiControl::drawChildren(Point2I offset, const RectI& updateRect)
{
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = static_cast<GuiControl*>(at(i));
      if (!child->mVisible)
         continue;
      Point2I childPosition = offset + child->mPosition;
      RectI childClip(childPosition, child->mExtent);
      if (childClip.clipTo(updateRect))
      {
         qgl::setClipRect(childClip);
         glDisable(GL_CULL_FACE);
         child->onRender(childPosition, childClip);
      }
   }
}

void GuiControl::drawAlignedText(Point2I offset, Point2I extent, const char* text)
{
   if (!mProfile || !text)
      return;
   GFont* font = mProfile->getFont();
   if (!font)
      return;
   S32 textWidth = S32(font->measure(reinterpret_cast<const UTF8*>(text)));
   Point2I start(0, 0);
   if (textWidth <= extent.x)
   {
      if (mProfile->mJustify == GuiControlProfile::RightJustify)
         start.x = extent.x - textWidth;
      else if (mProfile->mJustify == GuiControlProfile::CenterJustify)
         start.x = (extent.x - textWidth) / 2;
   }
   S32 fontHeight = font->getHeight();
   if (fontHeight <= extent.y)
      start.y = (extent.y - fontHeight) >> 1;
   else
      start.y = -((fontHeight - extent.y) >> 1);
   qgl::drawText(*font, start + offset, reinterpret_cast<const UTF8*>(text), mProfile->mFontColors);
}

bool GuiControl::drawTooltip(Point2I point, const char* text)
{
   if (!mAwake)
      return false;
   if ((!text || !*text) && isEmpty(mTooltip))
      return false;
   const char* tip = text ? text : mTooltip;
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return false;

   // The tooltip profile is a counted reference like every other: the font
   // it draws with stays loaded as long as the control points at it.
   if (!mTooltipProfile && mProfile)
   {
      mTooltipProfile = mProfile;
      mTooltipProfile->incRef();
   }
   if (!mTooltipProfile)
      return false;
   GFont* font = mTooltipProfile->getFont();
   if (!font)
      return false;

   S32 textWidth = S32(font->measure(reinterpret_cast<const UTF8*>(tip)));
   S32 fontHeight = font->getHeight();
   U32 windowWidth = 0, windowHeight = 0;
   Platform::windowExtent(windowWidth, windowHeight);
   S32 cursorHeight = root->getDefaultCursor() ? root->getDefaultCursor()->getExtent().y : 0;

   Point2I corner(point.x, point.y + cursorHeight);
   if (corner.x + textWidth + 13 > S32(windowWidth))
      corner.x = S32(windowWidth) - textWidth - 13;
   if (corner.y + fontHeight + 9 > S32(windowHeight))
      corner.y = point.y - fontHeight - 9;
   RectI box(corner, Point2I(textWidth + 8, fontHeight + 4));

   RectI savedClip = qgl::getClipRect();
   qgl::setClipRect(box);
   qgl::fillRect(box, mTooltipProfile->mFillColor);
   qgl::strokeRect(box, mTooltipProfile->mBorderColor);
   const ColorI& fontColor = mTooltipProfile->mFontColors[GuiControlProfile::FontColor];
   qgl::setModulationColor(ColorF(fontColor.red / 255.0f, fontColor.green / 255.0f, fontColor.blue / 255.0f,
                                  fontColor.alpha / 255.0f));
   qgl::drawText(*font, Point2I(corner.x + 4, corner.y + 2), reinterpret_cast<const UTF8*>(tip),
                 mProfile ? mProfile->mFontColors : mTooltipProfile->mFontColors);
   qgl::setClipRect(savedClip);
   return true;
}

// ---------------------------------------------------------------------------
// input defaults

GuiControl* GuiControl::hitTest(const Point2I& point, S32 initialLayer)
{
   for (S32 i = S32(size()) - 1; i >= 0; i--)
   {
      GuiControl* child = static_cast<GuiControl*>(at(U32(i)));
      if (initialLayer >= 0 && child->mLayer > initialLayer)
         continue;
      if (!child->mVisible || !child->pointInControl(point))
         continue;
      GuiControl* hit = child->hitTest(point - child->mPosition, -1);
      if (hit->mProfile && hit->mProfile->mModal)
         return hit;
   }
   return this;
}

bool GuiControl::onInputEvent(const InputEventData*)
{
   return false;
}

void GuiControl::onMouseUp(const ControlEvent&)
{
}

void GuiControl::onMouseDown(const ControlEvent&)
{
}

void GuiControl::onMouseMove(const ControlEvent& event)
{
   if (mVisible && mAwake)
      if (GuiControl* parent = getParent())
         parent->onMouseMove(event);
}

void GuiControl::onMouseDragged(const ControlEvent&)
{
}

void GuiControl::onMouseEnter(const ControlEvent&)
{
}

void GuiControl::onMouseLeave(const ControlEvent&)
{
}

bool GuiControl::onMouseWheelUp(const ControlEvent& event)
{
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelUp(event) : false;
}

bool GuiControl::onMouseWheelDown(const ControlEvent& event)
{
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelDown(event) : false;
}

void GuiControl::onRightMouseDown(const ControlEvent&)
{
}

void GuiControl::onRightMouseUp(const ControlEvent&)
{
}

void GuiControl::onRightMouseDragged(const ControlEvent&)
{
}

void GuiControl::onMiddleButtonDown(const ControlEvent&)
{
}

void GuiControl::onMiddleButtonUp(const ControlEvent&)
{
}

void GuiControl::onMiddleButtonDragged(const ControlEvent&)
{
}

bool GuiControl::onEditorMouseDown(const ControlEvent&, Point2I)
{
   return false;
}

bool GuiControl::onEditorMouseUp(const ControlEvent&, Point2I)
{
   return false;
}

bool GuiControl::onEditorRightMouseDown(const ControlEvent&, Point2I)
{
   return false;
}

bool GuiControl::onEditorMouseDragged(const ControlEvent&, Point2I)
{
   return false;
}

bool GuiControl::onKeyDown(const ControlEvent& event)
{
   GuiControl* parent = getParent();
   return parent ? parent->onKeyDown(event) : false;
}

bool GuiControl::onKeyRelease(const ControlEvent& event)
{
   GuiControl* parent = getParent();
   return parent ? parent->onKeyRelease(event) : false;
}

bool GuiControl::onKeyAutoRepeat(const ControlEvent& event)
{
   return onKeyDown(event);
}

// ---------------------------------------------------------------------------
// focus and tab stops

void GuiControl::setFirstResponder()
{
   if (mAwake && mVisible && mProfile && mProfile->mCanKeyFocus)
   {
      if (GuiControl* parent = getParent())
      {
         // A focus callback up the chain may delete this control.
         SimObject::HandlerGuard guard(this);
         parent->setFirstResponder(this);
         if (!guard.gone())
            requestRedraw();
      }
   }
}

void GuiControl::setFirstResponder(GuiControl* control)
{
   if (control && control->mProfile && control->mProfile->mCanKeyFocus)
      mFirstResponder = control;
   if (GuiControl* parent = getParent())
      parent->setFirstResponder(control);
}

void GuiControl::makeFirstResponder(bool value)
{
   if (value)
      setFirstResponder();
   else
      clearFocusUpward();
}

void GuiControl::clearFocusUpward()
{
   for (GuiControl* walk = getParent(); walk; walk = walk->getParent())
   {
      if (walk->mFirstResponder != this)
         break;
      walk->mFirstResponder = nullptr;
   }
}

void GuiControl::forgetFocus()
{
   // A tab walk may have pointed an ancestor between this control and the
   // canvas elsewhere, which stops clearFocusUpward early; no ancestor may
   // keep a link to a control that sleeps or goes away.
   for (GuiControl* walk = getParent(); walk; walk = walk->getParent())
      if (walk->mFirstResponder == this)
         walk->mFirstResponder = nullptr;
}

bool GuiControl::hasFocus()
{
   GuiCanvas* root = getRootCanvas();
   return root && root->getFirstResponder() == this;
}

void GuiControl::onLoseFirstResponder()
{
   requestRedraw();
}

void GuiControl::setActive(bool value)
{
   mActive = value;
   if (!value)
      clearFocusUpward();
   if (mVisible && mAwake)
      requestRedraw();
}

GuiControl* GuiControl::firstTabStop()
{
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* found = static_cast<GuiControl*>(at(i))->firstTabStop();
      if (found)
      {
         mFirstResponder = found;
         return found;
      }
   }
   if (mProfile && mProfile->mTab && mAwake && mVisible)
      return this;
   return nullptr;
}

GuiControl* GuiControl::lastTabStop(bool firstCall)
{
   if (firstCall)
      smLastCandidate = nullptr;
   if (mProfile && mProfile->mTab)
      smLastCandidate = this;
   for (U32 i = 0; i < size(); i++)
      static_cast<GuiControl*>(at(i))->lastTabStop(false);
   mFirstResponder = smLastCandidate;
   return smLastCandidate;
}

GuiControl* GuiControl::nextTabStop(GuiControl* from, bool firstCall)
{
   if (firstCall)
      smFoundMarker = nullptr;
   if (this == from)
      smFoundMarker = this;
   else if (smFoundMarker && mProfile && mProfile->mTab && mAwake && mVisible && mActive)
      return this;
   GuiControl* result = nullptr;
   for (U32 i = 0; i < size() && !result; i++)
      result = static_cast<GuiControl*>(at(i))->nextTabStop(from, false);
   mFirstResponder = result;
   return result;
}

GuiControl* GuiControl::prevTabStop(GuiControl* from, bool firstCall)
{
   if (firstCall)
      smLastCandidate = nullptr;
   if (this == from)
      return smLastCandidate;
   if (mProfile && mProfile->mTab && mAwake && mVisible && mActive)
      smLastCandidate = this;
   GuiControl* result = nullptr;
   for (U32 i = 0; i < size() && !result; i++)
      result = static_cast<GuiControl*>(at(i))->prevTabStop(from, false);
   mFirstResponder = result;
   return result;
}

// ---------------------------------------------------------------------------
// accelerators, action, variables, messages, capture, profile

void GuiControl::addAccelerator()
{
   if (isEmpty(mAccelerator))
      return;
   GuiCanvas* root = getRootCanvas();
   if (!root)
      return;
   U32 modifiers = 0, kind = 0, keyCode = 0;
   // A descriptor the parser rejects registers nothing.
   if (!ActionMap::parseEventDescriptor(mAccelerator, modifiers, kind, keyCode))
      return;
   root->addAccelerator(this, 0, keyCode, modifiers);
}

void GuiControl::collectAccelerators()
{
   addAccelerator();
   for (U32 i = 0; i < size(); i++)
      static_cast<GuiControl*>(at(i))->collectAccelerators();
}

void GuiControl::onAcceleratorDown(U32)
{
   onAction();
}

void GuiControl::onAcceleratorUp(U32)
{
}

void GuiControl::onAction()
{
   if (!mActive)
      return;
   if (!isEmpty(mCommand))
   {
      char id[16];
      strFormat(id, sizeof(id), "%d", S32(getId()));
      Con::writeVariable("$ThisControl", id);
      Con::evalString(mCommand);
   }
   else
   {
      const char* argv[2] = {"onAction", ""};
      Con::execute(this, 2, argv);
   }
}

void GuiControl::setVariable(const char* value)
{
   if (!isEmpty(mVariable))
      Con::writeVariable(mVariable, value);
}

void GuiControl::setIntVariable(S32 value)
{
   if (!isEmpty(mVariable))
      Con::writeIntVariable(mVariable, value);
}

void GuiControl::setFloatVariable(F32 value)
{
   if (!isEmpty(mVariable))
      Con::writeFloatVariable(mVariable, value);
}

const char* GuiControl::getVariable()
{
   if (isEmpty(mVariable))
      return nullptr;
   return Con::readVariable(mVariable);
}

void GuiControl::messageSiblings(S32 message)
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   for (U32 i = 0; i < parent->size(); i++)
   {
      GuiControl* sibling = static_cast<GuiControl*>(parent->at(i));
      if (sibling != this)
         sibling->receiveMessage(this, message);
   }
}

void GuiControl::receiveMessage(GuiControl*, S32)
{
}

void GuiControl::captureMouse()
{
   if (GuiCanvas* root = getRootCanvas())
      root->captureMouse(this);
}

void GuiControl::captureMouseFor(GuiControl* control)
{
   if (GuiCanvas* root = getRootCanvas())
      root->captureMouse(control);
}

void GuiControl::releaseMouse()
{
   if (GuiCanvas* root = getRootCanvas())
      root->releaseMouse(this);
}

bool GuiControl::hasMouseCapture()
{
   GuiCanvas* root = getRootCanvas();
   return root && root->getMouseCaptureControl() == this;
}

GuiControlProfile* GuiControl::classProfile(const GuiControlProfile* excluded) const
{
   auto usable = [excluded](SimObject* object) {
      GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(object);
      return profile != excluded ? profile : nullptr;
   };
   // By class name: GuiButtonCtrl looks for GuiButtonProfile.
   const char* className = getClassName();
   const char* ctrl = std::strstr(className, "Ctrl");
   GuiControlProfile* found = nullptr;
   if (ctrl != className)
   {
      char name[256];
      U32 length = ctrl ? U32(ctrl - className) : U32(std::strlen(className));
      if (length > sizeof(name) - 8)
         length = sizeof(name) - 8;
      std::memcpy(name, className, length);
      std::memcpy(name + length, "Profile", 8);
      found = usable(Sim::findObject(name));
   }
   return found ? found : usable(Sim::findObject("GuiDefaultProfile"));
}

void GuiControl::replaceProfile(GuiControl* root, GuiControlProfile* gone, U32& keptLook)
{
   if (root->mProfile == gone)
   {
      GuiControlProfile* next = root->classProfile(gone);
      if (!next && root->mAwake && gCanvas)
      {
         // Every drawing and input handler reads the profile.
         next = gCanvas->lastResortProfile(gone);
         keptLook++;
      }
      root->setProfile(next);
   }
   if (root->mTooltipProfile == gone)
      root->mTooltipProfile = nullptr;
   for (SimObject* child : *root)
      if (GuiControl* control = dynamic_cast<GuiControl*>(child))
         replaceProfile(control, gone, keptLook);
}

void GuiControl::setProfile(GuiControlProfile* profile)
{
   if (profile == mProfile)
      return;
   if (mAwake && mProfile)
      mProfile->decRef();
   mProfile = profile;
   if (mAwake && mProfile)
      mProfile->incRef();
}

void GuiControl::onDialogPush()
{
   raiseCallback("onDialogPush");
}

void GuiControl::onDialogPop()
{
   raiseCallback("onDialogPop");
}

// ---------------------------------------------------------------------------
// language

LangTable* GuiControl::getLangTable()
{
   for (GuiControl* walk = this; walk; walk = walk->getParent())
   {
      if (walk->mLangTable)
         return static_cast<LangTable*>(walk->mLangTable.get());
      if (!isEmpty(walk->mLangTableMod))
      {
         LangTable* table = findLangTableForMod(walk->mLangTableMod);
         walk->mLangTable = table;
         return table;
      }
   }
   return nullptr;
}

const UTF8* GuiControl::getLocalizedString(S32 id)
{
   LangTable* table = getLangTable();
   return table ? table->getString(id) : nullptr;
}
