/*
 * Builds the inspector rows for enumerations, booleans, profiles, file names and colours. At
 * set-up a row class binds its name to a console type. When a row is built, its control is given a
 * profile, registered, filled from getData and given a script command that contains object ids, so
 * registration must come before the command is formatted. Choices then come back through script:
 * the enumeration row assigns the field directly, while the check box and the browse buttons name
 * the row's own apply method.
 */
#include "gui/editor/guiObjectFieldEditorTypes.h"

#include "console/classFieldText.h"
#include "console/console.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"

#include <algorithm>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(GuiInspectorTypeEnum);
IMPLEMENT_CONOBJECT(GuiInspectorTypeCheckBox);
IMPLEMENT_CONOBJECT(GuiInspectorTypeGuiProfile);
IMPLEMENT_CONOBJECT(GuiInspectorTypeFileName);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColor);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColorI);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColorF);

namespace
{
   void bindType(S32 typeId, const char* className)
   {
      // An id with no registered type is skipped, so binding never dereferences null.
      if (ConsoleBaseType* type = ConsoleBaseType::typeById(typeId))
         type->setInspectorClassName(className);
   }

   // Gives 0 for a missing object, so the script text can still be formatted.
   S32 idOf(SimObject* object)
   {
      return object ? S32(object->getId()) : 0;
   }
}

// ---------------------------------------------------------------------------
// Enumerations

void GuiInspectorTypeEnum::consoleSetup()
{
   bindType(TypeEnum, "GuiInspectorTypeEnum");
}

// Shared by the enumeration and profile rows. The caller gets a registered menu showing the
// current value, or null, and still has to add the entries and the command.
GuiPopUpMenuCtrl* GuiInspectorTypeEnum::newDropDown()
{
   GuiPopUpMenuCtrl* menu = new GuiPopUpMenuCtrl();
   setClassFieldText(menu, "profile", "InspectorTypeEnumProfile");
   if (!menu->addToSim(editorName(menu)))
   {
      // Registration failed, so the menu is still this function's to free.
      delete menu;
      return nullptr;
   }
   std::string value = getData();
   menu->setText(value.c_str());
   return menu;
}

GuiControl* GuiInspectorTypeEnum::constructEditControl()
{
   GuiPopUpMenuCtrl* menu = newDropDown();
   if (!menu)
      return nullptr;
   // Choosing a label assigns it by script and shows the object again.
   const S32 target = idOf(mTarget);
   char command[640];
   // With target 1200, field "align", menu 1305 and inspector 1100 the command reads "1200.align =
   // 1305.getText();1100.inspect(1200);". The assignment must come first, so that the inspector
   // shows the new value.
   strFormat(command, sizeof(command), "%d.%s = %d.getText();%d.inspect(%d);", target,
             mField && mField->name ? mField->name : "", S32(menu->getId()), inspectorId(), target);
   setClassFieldText(menu, "Command", command);
   if (mField && mField->enumTable)
      for (S32 i = 0; i < mField->enumTable->size; i++)
         menu->addEntry(mField->enumTable->table[i].label, mField->enumTable->table[i].index, 0);
   return menu;
}

void GuiInspectorTypeEnum::updateValue(const char* text)
{
   // The cast also covers a row whose edit control is gone or is of another kind; the call then
   // does nothing.
   if (GuiPopUpMenuCtrl* menu = dynamic_cast<GuiPopUpMenuCtrl*>(mEdit.get()))
      menu->setText(text ? text : "");
}

void GuiInspectorTypeEnum::setData(const char* text)
{
   SimObject* target = mTarget;
   if (!target || !mField)
      return;
   // Writing the field may run code that deletes this row, so the guard is asked before the menu
   // is touched.
   HandlerGuard self(this);
   // Copied first, because the caller's text might point into storage that the assignment changes.
   std::string value = text ? text : "";
   target->setFieldText(mField->name, nullptr, value.c_str());
   if (!self.gone())
      updateValue(value.c_str());
}

const char* GuiInspectorTypeEnum::getData()
{
   SimObject* target = mTarget;
   if (!target || !mField)
      return "";
   return target->getFieldText(mField->name, nullptr);
}

// ---------------------------------------------------------------------------
// Check boxes

void GuiInspectorTypeCheckBox::consoleSetup()
{
   bindType(TypeBool, "GuiInspectorTypeCheckBox");
}

GuiControl* GuiInspectorTypeCheckBox::constructEditControl()
{
   GuiCheckBoxCtrl* box = new GuiCheckBoxCtrl();
   setClassFieldText(box, "profile", "InspectorTypeCheckboxProfile");
   setClassFieldText(box, "text", "");
   box->setIndent(4);
   if (!box->addToSim(editorName(box)))
   {
      delete box;
      return nullptr;
   }
   std::string value = getData();
   box->setValue(value.c_str());
   char command[64];
   // For row 1400 and box 1410 this gives "1400.apply(1410.getValue());", so a click goes through
   // the row and not straight to the field.
   strFormat(command, sizeof(command), "%d.apply(%d.getValue());", S32(getId()), S32(box->getId()));
   setClassFieldText(box, "Command", command);
   return box;
}

// ---------------------------------------------------------------------------
// Profiles

void GuiInspectorTypeGuiProfile::consoleSetup()
{
   // Binds TypeEnum to the same class name again, then adds the binding for profiles.
   GuiInspectorTypeEnum::consoleSetup();
   bindType(TypeGuiProfile, "GuiInspectorTypeGuiProfile");
}

GuiControl* GuiInspectorTypeGuiProfile::constructEditControl()
{
   GuiPopUpMenuCtrl* menu = newDropDown();
   if (!menu)
      return nullptr;
   // The named profiles, Z to A. A profile without a name cannot be chosen
   // by name and is left out.
   std::vector<std::string> names;
   if (SimGroup* group = Sim::guiDataGroup())
      for (SimObject* object : *group)
         if (dynamic_cast<GuiControlProfile*>(object) && object->getName() && *object->getName())
            names.push_back(object->getName());
   // A positive comparison puts the later name first. Names that differ only in case count as
   // equal and keep their group order.
   std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return strCompareNoCase(a.c_str(), b.c_str()) > 0;
   });
   // Every entry has id 0, so a choice can be told apart by its text alone.
   for (const std::string& name : names)
      menu->addEntry(name.c_str(), 0, 0);
   setClassFieldText(menu, "Command", applyTextScript(S32(getId()), S32(menu->getId())));
   return menu;
}

// ---------------------------------------------------------------------------
// File names

void GuiInspectorTypeFileName::consoleSetup()
{
   bindType(TypeFilename, "GuiInspectorTypeFileName");
}

GuiControl* GuiInspectorTypeFileName::constructEditControl()
{
   return newBrowseEditors(mBrowseButton);
}

void GuiInspectorTypeFileName::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   resizeBrowseRow(newPosition, newExtent, mBrowseButton);
}

// Hands the script function the method to call with the chosen file. The count of 4 covers the
// function name and its three arguments.
void GuiInspectorTypeFileName::onButtonPressed(GuiControl*)
{
   char apply[32];
   strFormat(apply, sizeof(apply), "%d.apply", S32(getId()));
   std::string value = getData();
   Con::executeArgs(4, "getLoadFilename", "*.*", apply, value.c_str());
}

// ---------------------------------------------------------------------------
// Colours

GuiInspectorTypeColor::GuiInspectorTypeColor() : mColorCommand(nullptr)
{
}

GuiControl* GuiInspectorTypeColor::constructEditControl()
{
   return newBrowseEditors(mBrowseButton);
}

void GuiInspectorTypeColor::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   resizeBrowseRow(newPosition, newExtent, mBrowseButton);
}

void GuiInspectorTypeColor::onButtonPressed(GuiControl*)
{
   // The base constructor leaves the command null, so a row that has not been given a picker
   // ignores the button.
   if (!mColorCommand || !*mColorCommand)
      return;
   char apply[32];
   strFormat(apply, sizeof(apply), "%d.apply", S32(getId()));
   std::string value = getData();
   // The value goes before the apply method here, the reverse of the file name row.
   Con::executeArgs(3, mColorCommand, value.c_str(), apply);
}

GuiInspectorTypeColorI::GuiInspectorTypeColorI()
{
   // Runs after the base constructor and so replaces its null command.
   mColorCommand = gStringTable->intern("getColorI");
}

void GuiInspectorTypeColorI::consoleSetup()
{
   bindType(TypeColorI, "GuiInspectorTypeColorI");
}

GuiInspectorTypeColorF::GuiInspectorTypeColorF()
{
   mColorCommand = gStringTable->intern("getColorF");
}

void GuiInspectorTypeColorF::consoleSetup()
{
   bindType(TypeColorF, "GuiInspectorTypeColorF");
}
