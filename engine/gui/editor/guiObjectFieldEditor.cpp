/*
 * Shows an object's fields as editing rows, sorted into collapsible groups that are stacked in a
 * panel. Inspecting a new object discards the old groups and builds a catch-all group, one for
 * each named field group and a last one for dynamic fields; a group makes its rows while it
 * registers. Inspecting the same object again refreshes the rows in place. Registration, removal
 * and refresh may run script that deletes the panel, a group or the object, so references are weak
 * and the guards are tested after such steps. A group's height follows its row stack, and a header
 * click animates it through tick.
 */
#include "gui/editor/guiObjectFieldEditor.h"

#include "console/classFieldText.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "gui/editor/guiObjectFieldEditorDynamicField.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <cstdlib>

IMPLEMENT_CONOBJECT(GuiInspector);
IMPLEMENT_CONOBJECT(GuiInspectorGroup);

namespace
{
   const char* const kGeneral = "General";
   const char* const kDynamicFields = "Dynamic Fields";

   // floor(a / b) for a possibly negative a and a positive b.
   S32 floorHalf(S32 a)
   {
      // Integer division would round towards zero: -3 / 2 gives -1, while this gives -2. The
      // argument is negative when the font is taller than the header.
      return S32(std::floor(F32(a) / 2.0f));
   }
}

// ---------------------------------------------------------------------------
// GuiInspector

GuiInspector::GuiInspector()
{
   mPadding = 1;
}

GuiInspector::~GuiInspector()
{
   clearGroups();
   mTarget = nullptr;
}

// Returns a copy, so a caller's loop is not upset when script changes mGroups. References whose
// group has been deleted are skipped here but stay in mGroups.
std::vector<GuiInspectorGroup*> GuiInspector::getGroups() const
{
   std::vector<GuiInspectorGroup*> out;
   for (const SimObjectPtr<GuiInspectorGroup>& group : mGroups)
      if (group)
         out.push_back(group);
   return out;
}

// Case is ignored, a null caption matches nothing, and the first match in list order wins. inspect
// relies on this to avoid a second group of the same name.
GuiInspectorGroup* GuiInspector::findGroup(const char* caption) const
{
   for (GuiInspectorGroup* group : getGroups())
      if (caption && group->getCaption() && strCompareNoCase(group->getCaption(), caption) == 0)
         return group;
   return nullptr;
}

void GuiInspector::clearGroups()
{
   // The list is taken over first: a group's removal may run script.
   std::vector<SimObjectPtr<GuiInspectorGroup>> groups;
   groups.swap(mGroups);
   // Each reference is tested when its turn comes, since disposing of one group may delete
   // another. A group that never finished registering, or is already being removed, is not
   // disposed of again.
   for (const SimObjectPtr<GuiInspectorGroup>& ref : groups)
      if (GuiInspectorGroup* group = ref)
         if (group->isProperlyAdded() && !group->isRemoved())
            group->dispose();
}

// Takes ownership of the group. On false it has already been deleted, so the caller must not touch
// it. Registration comes before listing, so findGroup on the panel does not see a group that is
// still building its rows.
bool GuiInspector::addGroup(GuiInspectorGroup* group)
{
   if (!group->addToSim())
   {
      delete group;
      return false;
   }
   mGroups.push_back(group);
   addObject(group);
   return true;
}

void GuiInspector::inspect(SimObject* object)
{
   // Without a root canvas the call does nothing at all: groups and target stay as they were.
   GuiCanvas* canvas = getRootCanvas();
   if (!canvas)
      return;
   // Rebuilding rows can disturb the keyboard focus, so the focused control is remembered and
   // given back at the end. Both references are weak because that control or the canvas may be
   // deleted on the way.
   SimObjectPtr<GuiControl> responder = canvas->getFirstResponder();
   SimObjectPtr<GuiCanvas> canvasRef = canvas;
   HandlerGuard self(this);

   // A null object never counts as the same one. It takes the other branch, which empties the
   // panel and clears the target.
   if (object && object == mTarget.get())
   {
      // The same object: its own refresh (an awake control sleeps and wakes),
      // then every group refreshes its rows.
      SimObjectPtr<SimObject> target = object;
      HandlerGuard targetGuard(object);
      object->beforeInspectorApply();
      if (target)
         target->afterInspectorApply();
      if (self.gone())
         return;
      for (GuiInspectorGroup* group : getGroups())
      {
         HandlerGuard groupGuard(group);
         group->inspectGroup();
         if (self.gone())
            return;
      }
   }
   else
   {
      clearGroups();
      if (self.gone())
         return;
      mTarget = object;
      if (object)
      {
         SimObjectPtr<SimObject> target = object;
         // Made first so that it heads the list, and so that a field group that is itself called
         // "General" finds it and adds no second one.
         addGroup(new GuiInspectorGroup(object, kGeneral, this));
         const AbstractClassRep::FieldList& list = object->getFieldList();
         for (U32 i = 0; i < list.size() && target && !self.gone(); i++)
         {
            // A class and its bases may open the same group name several times. Only the first
            // marker makes a group; inspectGroup then gathers the fields from every stretch of
            // that name.
            const FieldRecord& field = list[i];
            if (field.type != FieldRecord::StartGroupFieldType || findGroup(field.groupName))
               continue;
            addGroup(new GuiInspectorGroup(object, field.groupName, this));
         }
         if (self.gone())
            return;
         if (target)
            addGroup(new GuiInspectorDynamicGroup(object, kDynamicFields, this));
         if (self.gone())
            return;

         // A class with no field outside its groups shows no "General".
         if (!mGroups.empty() && mGroups.front())
         {
            GuiInspectorGroup* general = mGroups.front();
            GuiStackControl* stack = general->getStack();
            // The caption is compared because another group may be at the front if the first one
            // failed to register.
            if (strCompareNoCase(general->getCaption(), kGeneral) == 0 && (!stack || stack->empty()))
            {
               // Taken off the list before disposal, so script that runs during the removal no
               // longer finds it there.
               mGroups.erase(mGroups.begin());
               general->dispose();
               if (self.gone())
                  return;
               restack();
            }
         }
      }
   }
   if (canvasRef && responder)
      canvasRef->setFirstResponder(responder);
}

void GuiInspector::onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent()))
   {
      // In a scroll control the width leaves room for the bar and 4 more pixels, and the height is
      // not touched. A parent 200 wide with a bar of 16 gives 180.
      setWidthOnly(newParentExtent.x - scroll->getBarThickness() - 4);
      return;
   }
   Parent::onParentResized(oldParentExtent, newParentExtent);
}

// ---------------------------------------------------------------------------
// GuiInspectorGroup

GuiInspectorGroup::GuiInspectorGroup()
   : mCaption(gStringTable->intern("")), mIndent(18), mHeaderHeight(18), mExpanded(true), mAnimating(false),
     mCollapsing(true), mTargetHeight(18), mAnimationStep(1)
{
   mPosition.set(0, 0);
   mExtent.set(200, 20);
   mCanSave = false;
   // Ticking stays on from construction; tick returns at once unless an animation is running.
   setTicking(true);
}

GuiInspectorGroup::GuiInspectorGroup(SimObject* target, const char* groupName, GuiInspector* inspector)
   : GuiInspectorGroup()
{
   mCaption = gStringTable->intern(groupName ? groupName : "");
   mTarget = target;
   mParentInspector = inspector;
}

void GuiInspectorGroup::registerFields()
{
   Parent::registerFields();
   declareField("Caption", TypeString, Offset(mCaption, GuiInspectorGroup));
}

GuiInspector* GuiInspectorGroup::getParentInspector() const
{
   // Null when the inspector has been deleted or the reference is to some other class.
   return dynamic_cast<GuiInspector*>(mParentInspector.get());
}

bool GuiInspectorGroup::isNamed(const char* name) const
{
   return name && mCaption && strCompareNoCase(mCaption, name) == 0;
}

std::vector<GuiInspectorField*> GuiInspectorGroup::getFields() const
{
   std::vector<GuiInspectorField*> out;
   for (const SimObjectPtr<GuiInspectorField>& row : mFields)
      if (row)
         out.push_back(row);
   return out;
}

// Drops references to deleted rows, so that mFields.empty() really means there is no live row.
// inspectGroup depends on that for its height decisions.
void GuiInspectorGroup::pruneFields()
{
   std::vector<SimObjectPtr<GuiInspectorField>> alive;
   for (const SimObjectPtr<GuiInspectorField>& row : mFields)
      if (row)
         alive.push_back(row);
   mFields.swap(alive);
}

bool GuiInspectorGroup::onAdd()
{
   if (!Parent::onAdd())
      return false;
   GuiStackControl* stack = new GuiStackControl();
   if (!stack->addToSim())
   {
      // Until it is registered the stack belongs to this method, so a failure must delete it here.
      delete stack;
      return false;
   }
   mStack = stack;
   HandlerGuard self(this);
   addObject(stack);
   if (self.gone() || !mStack)
      return false;
   setClassFieldText(stack, "padding", "1.0");
   // The stack sits right of the indent and below the header. With the defaults it starts at 19,
   // 19 and, in a group of 200 by 20, measures 181 by 1; it grows once rows arrive.
   stack->resize(Point2I(mIndent + 1, mHeaderHeight + 1),
                 Point2I(mExtent.x - mIndent - 1, mExtent.y - mHeaderHeight - 1));
   if (self.gone())
      return false;
   // The result is ignored on purpose: a group with no target or no rows still registers. Only the
   // group's own deletion makes onAdd fail.
   inspectGroup();
   return !self.gone();
}

// A stack 60 high gives 60 + 18 + 1 = 79. With no stack or an empty one, the expanded height
// equals the header, so there is nothing to open.
S32 GuiInspectorGroup::getExpandedHeight()
{
   if (mStack && !mStack->empty())
      return mStack->getHeight() + mHeaderHeight + 1;
   return mHeaderHeight;
}

// Returns an unregistered row that the caller owns, or null when the type is unknown or names no
// usable row class. inspectGroup then falls back to a plain GuiInspectorField.
GuiInspectorField* GuiInspectorGroup::constructField(S32 typeId)
{
   ConsoleBaseType* type = ConsoleBaseType::typeById(typeId);
   if (!type)
      return nullptr;
   if (type->isDatablockType())
   {
      // A datablock type's script name is the class of its datablocks.
      GuiInspectorDatablockField* row = new GuiInspectorDatablockField();
      row->setClassName(type->scriptTypeName());
      return row;
   }
   const char* className = type->getInspectorClassName();
   if (!className || !*className)
      return nullptr;
   ConsoleObject* object = AbstractClassRep::instantiate(className);
   if (!object)
      return nullptr;
   GuiInspectorField* row = dynamic_cast<GuiInspectorField*>(object);
   // The named class may exist without being a row class; the instance is then of no use and is
   // deleted.
   if (!row)
      delete object;
   return row;
}

GuiInspectorField* GuiInspectorGroup::findField(const char* name)
{
   if (!name)
      return nullptr;
   for (GuiInspectorField* row : getFields())
   {
      const char* rowName = row->getFieldName();
      if (rowName && *rowName && strCompareNoCase(rowName, name) == 0)
         return row;
   }
   return nullptr;
}

// Takes ownership: on false the row is gone. On true the stack has it as a child and mFields keeps
// a weak reference for lookups.
bool GuiInspectorGroup::addRow(GuiInspectorField* row)
{
   if (!row->addToSim())
   {
      // A row without a value editor (or without an object) is left out.
      delete row;
      return false;
   }
   mFields.push_back(row);
   if (mStack)
      mStack->addObject(row);
   return true;
}

// Serves both first build and refresh: rows that exist get their value read again, missing ones
// are made. Returns false when there is no target, or when the target or this group is deleted on
// the way.
bool GuiInspectorGroup::inspectGroup()
{
   SimObject* target = mTarget;
   if (!target)
      return false;
   HandlerGuard self(this);
   SimObjectPtr<SimObject> targetRef = target;
   pruneFields();

   const bool isGeneral = isNamed(kGeneral);
   bool inside = false;
   bool madeRow = false;
   const AbstractClassRep::FieldList& list = target->getFieldList();
   for (U32 i = 0; i < list.size(); i++)
   {
      // A row's registration may run script that deletes the object or us.
      if (self.gone() || !targetRef)
         return false;
      const FieldRecord& field = list[i];
      if (field.type == FieldRecord::StartGroupFieldType || field.type == FieldRecord::EndGroupFieldType)
      {
         // The catch-all group follows every marker, a named group just those with its own name,
         // so the end marker must carry the group's name too.
         if (isGeneral || isNamed(field.groupName))
            inside = field.type == FieldRecord::StartGroupFieldType;
         continue;
      }
      if (field.type == FieldRecord::DeprecatedFieldType)
         continue;
      // Skips fields inside a group for the catch-all, and fields outside its own group for a
      // named one.
      if (isGeneral == inside)
         continue;

      // A count of 0 or 1 gives one row with the bare field name. A field "skin" with a count of 3
      // gives skin0, skin1 and skin2, the names findField compares.
      const S32 count = field.elementCount < 2 ? 1 : field.elementCount;
      for (S32 element = 0; element < count; element++)
      {
         if (self.gone() || !targetRef)
            return false;
         char index[16];
         strFormat(index, sizeof(index), "%d", element);
         const bool isArray = field.elementCount >= 2;
         char rowName[512];
         strFormat(rowName, sizeof(rowName), "%s%s", field.name, isArray ? index : "");
         if (GuiInspectorField* row = findField(rowName))
         {
            HandlerGuard rowGuard(row);
            row->updateValue(row->getData());
            continue;
         }
         // Set on the attempt, even if addRow then drops the row.
         madeRow = true;
         GuiInspectorField* row = constructField(field.type);
         if (row)
         {
            row->setTarget(target);
            row->setInspectorGroup(this);
            row->setField(&field, nullptr);
         }
         else
            row = new GuiInspectorField(this, target, &field);
         // The array index must be set before addRow, since registering the row already needs its
         // object and field.
         if (isArray)
            row->setField(&field, index);
         addRow(row);
      }
   }
   if (self.gone())
      return false;
   pruneFields();
   // A pure refresh keeps the height as it is; only new rows, or having none left, can call for
   // another.
   if (!madeRow && !mFields.empty())
      return true;
   // A collapsed group keeps its header height even when rows were added.
   if (mExpanded && getHeight() != getExpandedHeight())
      setHeightOnly(getExpandedHeight());
   if (!self.gone() && mFields.empty() && getHeight() != mHeaderHeight)
      setHeightOnly(mHeaderHeight);
   if (self.gone())
      return false;
   requestRedraw();
   return true;
}

void GuiInspectorGroup::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   HandlerGuard self(this);
   // The rows' stack is sized right after: held through the base resize.
   holdChildren(true);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   holdChildren(false);
   // The stack keeps its size while the group is animating or collapsed. getExpandedHeight reads
   // that size, so squeezing the stack here would lose the height to open to.
   if (!mAnimating && mExpanded && mStack)
      mStack->setExtent(Point2I(mExtent.x - mIndent - 1, mExtent.y - mHeaderHeight - 1));
   if (!self.gone())
      releaseChildren();
}

void GuiInspectorGroup::onMouseDown(const ControlEvent& event)
{
   const Point2I p = screenToLocal(event.mousePoint);
   // Only the header strip reacts, and a click during an animation is dropped, so a running one
   // always finishes.
   if (p.x < mIndent || p.x >= mIndent + mExtent.x - 4 || p.y < 0 || p.y >= mHeaderHeight || mAnimating)
      return;
   animateToHeight(mExpanded ? mHeaderHeight : getExpandedHeight());
}

void GuiInspectorGroup::animateToHeight(S32 height)
{
   if (mAnimating || height == mExtent.y)
      return;
   mTargetHeight = height;
   mCollapsing = mExtent.y > height;
   // The step is half the distance, rounded down. From 79 to 18 it is 30, so the height goes 79,
   // 49, 19 and is then clamped to 18 on the third tick.
   mAnimationStep = S32(std::floor(F32(std::abs(mExtent.y - height)) * 0.5f));
   mAnimating = true;
}

void GuiInspectorGroup::tick()
{
   if (!mAnimating)
      return;
   // A distance of 1 rounds down to a step of 0, which would never reach the target.
   if (mAnimationStep == 0)
      mAnimationStep = 1;
   S32 h = mExtent.y;
   if (mCollapsing)
   {
      if (h < mTargetHeight || h - mAnimationStep < mTargetHeight)
         h = mTargetHeight;
      if (h == mTargetHeight)
      {
         // Shrinking to a height above the header (a dynamic group whose
         // first row replaces the "Add Field" space) still ends expanded.
         mAnimating = false;
         mExpanded = mTargetHeight > mHeaderHeight;
      }
      else
         h -= mAnimationStep;
   }
   else
   {
      if (mTargetHeight < h || mTargetHeight < h + mAnimationStep)
         h = mTargetHeight;
      if (h == mTargetHeight)
      {
         mAnimating = false;
         mExpanded = true;
      }
      else
         h += mAnimationStep;
   }
   // The height is set directly, so the row stack keeps its full size while the group slides over
   // it.
   mExtent.y = h;
   reportResized();
}

void GuiInspectorGroup::onRender(Point2I offset, const RectI& updateRect)
{
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   if (!font)
      return;
   // Centres the caption in the header: with a header of 18 and a font of 14 it is 2. The same
   // margin shapes the box below, which is then 12 by 12.
   const S32 lo = floorHalf(mHeaderHeight - font->getHeight());
   drawProfileFramedFill(RectI(offset, mExtent), mProfile);
   // mExpanded turns true only when opening has finished, so the second test paints the background
   // while the rows come into view.
   if (mExpanded || (mAnimating && !mCollapsing))
      qgl::fillRect(RectI(offset.x + mIndent, offset.y + mHeaderHeight, mExtent.x - mIndent - 1,
                          mExtent.y - mHeaderHeight - 1),
                    ColorI(255, 255, 255, 255));

   const ColorI saved = qgl::getModulationColor();
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   qgl::drawText(*font, Point2I(offset.x + mIndent, offset.y + lo),
                 reinterpret_cast<const UTF8*>(mCaption ? mCaption : ""), mProfile->mFontColors, 9);
   qgl::setModulationColor(saved);

   const RectI box(offset.x + lo + 1, offset.y + lo + 1, mIndent - 2 * lo - 2, mHeaderHeight - 2 * lo - 2);
   // Border and fill colours trade places to show whether the group is open.
   if (mExpanded)
      drawFramedFill(box, mProfile->mBorderColorNA, mProfile->mFillColorNA);
   else
      drawFramedFill(box, mProfile->mFillColorNA, mProfile->mBorderColorNA);
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiInspector, inspect, void, 3, 3, "Inspect(Object)")
{
   ScriptNumbers numbers("GuiInspector", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   SimObject* target = Sim::findObject(argv[2]);
   if (!target)
   {
      // Only a positive number draws the warning, so a script can pass 0 to empty the panel
      // quietly.
      if (strToInt(argv[2]) > 0)
         Con::warn("%s::inspect(): invalid object: %s", argv[0], argv[2]);
      object->clearGroups();
      return;
   }
   object->inspect(target);
}

ConsoleMethod(GuiInspector, getInspectObject, const char*, 2, 2,
              "getInspectObject() - Returns currently inspected object")
{
   SimObject* target = object->getInspectObject();
   // The empty string stands for no inspected object, which includes one deleted since.
   return target ? Con::intResult(S32(target->getId())) : "";
}

ConsoleMethod(GuiInspector, setName, void, 3, 3, "setName(NewObjectName)")
{
   ScriptNumbers numbers("GuiInspector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // With nothing inspected the call has no effect. The name is interned so that it outlives the
   // script's argument buffer.
   if (SimObject* target = object->getInspectObject())
      target->rename(gStringTable->intern(argv[2]));
}
