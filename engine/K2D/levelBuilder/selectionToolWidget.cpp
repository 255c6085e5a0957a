// Selection tool widgets: their rules, their callback and their script
// methods.
#include "K2D/levelBuilder/selectionToolWidget.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(SelectionToolWidget);

SelectionToolWidget::SelectionToolWidget()
   : mTooltip(gStringTable->intern("", true)), mPriority(1), mPosition(-1), mShowClasses(true),
     mDisplayRule(RuleNone), mCallback(gStringTable->intern(""))
{
}

void SelectionToolWidget::registerFields()
{
   Parent::registerFields();
   declareField("priority", TypeS32, Offset(mPriority, SelectionToolWidget));
   declareField("position", TypeS32, Offset(mPosition, SelectionToolWidget));
   declareField("showClasses", TypeBool, Offset(mShowClasses, SelectionToolWidget));
   declareField("callback", TypeString, Offset(mCallback, SelectionToolWidget));
   declareField("tooltip", TypeCaseString, Offset(mTooltip, SelectionToolWidget));
}

// Mounting and path bits are tested before the class list, so a listed class cannot override them.
// Each bit names the state in which the widget is hidden: with 0x2 (RuleMounted) set, an object
// without a mount parent passes this test. With both mounting bits set, the widget shows for no
// object.
bool SelectionToolWidget::shouldShowFor(k2dSceneObject* object) const
{
   if (!object)
      return false;
   const bool mounted = object->getMountParent() != nullptr;
   if ((mounted && (mDisplayRule & RuleUnmounted)) || (!mounted && (mDisplayRule & RuleMounted)))
      return false;
   const bool pathed = object->mAttachedPath.get() != nullptr;
   if ((pathed && (mDisplayRule & RuleUnpathed)) || (!pathed && (mDisplayRule & RulePathed)))
      return false;
   const char* className = object->getClassName();
   // A match returns mShowClasses and no match returns its opposite. The list is empty after
   // construction and mShowClasses is true, so a new widget is shown for nothing until a class is
   // added or showClasses is turned off; with it off, an empty list admits every class.
   for (InternedString name : mClasses)
      if (strCompareNoCase(name, className) == 0)
         return mShowClasses;
   return !mShowClasses;
}

void SelectionToolWidget::invoke(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* object)
{
   if (!sceneEdit || !object || !mCallback || !*mCallback)
      return;
   // The count 2 covers the method name and its one argument, the object's id as text.
   Con::executeArgs(sceneEdit, 2, mCallback, object->getIdString());
}

void SelectionToolWidget::addClass(const char* className)
{
   // Interning gives the list a string table entry to hold, so the caller's buffer need not
   // outlive the call.
   mClasses.push_back(gStringTable->intern(className ? className : ""));
}

void SelectionToolWidget::setTexture(const char* name)
{
   mTexture = TextureManager::findOrLoad(gStringTable->intern(name ? name : ""), BitmapTexture, true, false);
}

void SelectionToolWidget::setDisplayRule(const char* rule)
{
   static const struct
   {
      const char* name;
      U32 bit;
   } rules[] = {{"Unmounted", RuleUnmounted}, {"Mounted", RuleMounted}, {"Unpathed", RuleUnpathed},
                {"Pathed", RulePathed}, {"None", RuleNone}};
   for (const auto& r : rules)
      if (strCompareNoCase(rule ? rule : "", r.name) == 0)
      {
         // Bits accumulate over calls and no call clears one: "Mounted" and then "Pathed" leaves
         // 0x2 | 0x8 = 0xA.
         mDisplayRule |= r.bit;
         return;
      }
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(SelectionToolWidget, addClass, void, 3, 3, "%widget.addClass(className)")
{
   ScriptNumbers numbers("SelectionToolWidget", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->addClass(argv[2]);
}

ConsoleMethod(SelectionToolWidget, setTexture, void, 3, 3, "%widget.setTexture(textureName)")
{
   ScriptNumbers numbers("SelectionToolWidget", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTexture(argv[2]);
}

ConsoleMethod(SelectionToolWidget, setDisplayRule, void, 3, 3, "%widget.setDisplayRule(\"Rule\")")
{
   object->setDisplayRule(argv[2]);
}
