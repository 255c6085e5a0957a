// The inspector's rows: the plain row with a text editor, and the row of a
// field that names a datablock.
#include "gui/editor/guiObjectFieldEditor.h"

#include "console/classFieldText.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simDataBlock.h"
#include "core/stringTable.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(GuiInspectorField);
IMPLEMENT_CONOBJECT(GuiInspectorDatablockField);

namespace
{
   // A button of a row. Its press goes to the row, which hands the field's
   // name and value to script as arguments: nothing of them is ever pasted
   // into script text. Scripts see the button's own class.
   template <class Button>
   class InspectorRowButton : public Button
   {
   public:
      explicit InspectorRowButton(GuiInspectorField* row) : mRow(row) {}

      // The base class's onAction is not called. An onClick callback may delete the button, so the
      // guard is asked before mRow is read; a row already deleted reads as null and the press ends
      // there.
      void onAction() override
      {
         if (!this->mActive)
            return;
         SimObject::HandlerGuard guard(this);
         this->raiseCallback("onClick");
         if (guard.gone())
            return;
         if (GuiInspectorField* row = mRow)
         {
            SimObject::HandlerGuard rowGuard(row);
            row->onButtonPressed(this);
         }
      }

   private:
      SimObjectPtr<GuiInspectorField> mRow;
   };

   // Gives null both for an unknown name and for an object that is no profile; callers then keep
   // the profile they have.
   GuiControlProfile* findProfile(const char* name)
   {
      return dynamic_cast<GuiControlProfile*>(Sim::findObject(name));
   }

   bool lessNoCase(const std::string& a, const std::string& b)
   {
      return strCompareNoCase(a.c_str(), b.c_str()) < 0;
   }
}

// ---------------------------------------------------------------------------
// GuiInspectorField

GuiInspectorField::GuiInspectorField()
   : mCaption(gStringTable->intern("")), mField(nullptr), mFieldArrayIndex(nullptr)
{
   mPosition.set(0, 0);
   mExtent.set(100, 20);
   // Rows are built by inspection, so they stay out of what is saved with the surrounding
   // controls.
   mCanSave = false;
}

// Starts with the whole field, without an element index. A virtual call in a constructor reaches
// this class's setField, not a subclass's.
GuiInspectorField::GuiInspectorField(GuiInspectorGroup* group, SimObject* target, const FieldRecord* field)
   : GuiInspectorField()
{
   mGroup = group;
   mTarget = target;
   setField(field, nullptr);
}

void GuiInspectorField::setTarget(SimObject* object)
{
   mTarget = object;
}

void GuiInspectorField::setInspectorGroup(GuiInspectorGroup* group)
{
   mGroup = group;
}

// The index is kept apart from the name because setData and getData pass the two separately; only
// the caption joins them. Field "skin" with index "2" is captioned "skin2", while a null index
// means the whole field.
void GuiInspectorField::setField(const FieldRecord* field, const char* arrayIndex)
{
   mField = field;
   const char* name = field && field->name ? field->name : "";
   if (arrayIndex)
   {
      mFieldArrayIndex = gStringTable->intern(arrayIndex);
      std::string caption = std::string(name) + arrayIndex;
      mCaption = gStringTable->intern(caption.c_str());
   }
   else
   {
      mFieldArrayIndex = nullptr;
      mCaption = gStringTable->intern(name);
   }
}

const char* GuiInspectorField::getFieldName()
{
   if (!mField || !mField->name)
      return "";
   if (!mFieldArrayIndex)
      return mField->name;
   std::string name = std::string(mField->name) + mFieldArrayIndex;
   // Interned so that the returned pointer outlives the local string.
   return gStringTable->intern(name.c_str());
}

// The caption takes 35 percent of the row, rounded down: 100 gives 35 and 250 gives 87. Drawing
// and editor layout both start from this, so the cells and the editors stay aligned.
S32 GuiInspectorField::captionWidth() const
{
   return S32(std::floor(F32(mExtent.x) * 35.0f / 100.0f));
}

S32 GuiInspectorField::inspectorId() const
{
   GuiInspectorGroup* group = mGroup;
   GuiInspector* inspector = group ? group->getParentInspector() : nullptr;
   return inspector ? S32(inspector->getId()) : 0;
}

// The name holds no field name, so rows of one object with the same class of editor share it, such
// as IE_GuiTextEditCtrl_1520_Field. Code that needs one particular editor has to go by its id.
const char* GuiInspectorField::editorName(const GuiControl* editor) const
{
   SimObject* target = mTarget;
   char name[256];
   strFormat(name, sizeof(name), "IE_%s_%d_Field", editor->getClassName(), target ? S32(target->getId()) : 0);
   return gStringTable->intern(name);
}

// Two ids of at most 11 characters and 19 fixed ones fit the 64 bytes. The text lives in a console
// scratch buffer, so a caller that keeps it needs a copy.
const char* GuiInspectorField::applyTextScript(S32 rowId, S32 editorId)
{
   char* text = Con::scratchBuffer(64);
   strFormat(text, 64, "%d.apply(%d.getText());", rowId, editorId);
   return text;
}

// The editor is registered first because the script needs its id. It is returned without a parent;
// the caller adds it to the row.
GuiControl* GuiInspectorField::newTextEditor()
{
   GuiTextEditCtrl* edit = new GuiTextEditCtrl();
   setClassFieldText(edit, "profile", "GuiInspectorTextEditProfile");
   if (!edit->addToSim(editorName(edit)))
   {
      delete edit;
      return nullptr;
   }
   // Return and the loss of focus both apply the text.
   std::string script = applyTextScript(S32(getId()), S32(edit->getId()));
   setClassFieldText(edit, "AltCommand", script.c_str());
   setClassFieldText(edit, "validate", script.c_str());
   return edit;
}

// The button's text is set before registration, and a button that fails to register is deleted
// here. The caller adds the result to the row; the cast gives both branches one pointer type.
GuiControl* GuiInspectorField::newRowButton(bool bitmap, const char* text)
{
   GuiButtonCtrl* button = bitmap ? static_cast<GuiButtonCtrl*>(new InspectorRowButton<GuiBitmapButtonCtrl>(this))
                                  : new InspectorRowButton<GuiButtonCtrl>(this);
   setClassFieldText(button, "text", text);
   if (!button->addToSim(editorName(button)))
   {
      delete button;
      return nullptr;
   }
   return button;
}

GuiControl* GuiInspectorField::addBrowseButton()
{
   GuiControl* button = newRowButton(false, "...");
   if (!button)
      return nullptr;
   if (GuiControlProfile* profile = findProfile("GuiInspectorTypeFileNameProfile"))
      button->setProfile(profile);
   // Adding the button may run script that deletes it, so the layout and the result go through the
   // weak reference, which is then null.
   SimObjectPtr<GuiControl> ref = button;
   addObject(button);
   if (ref)
      ref->resize(Point2I(mExtent.x - 26, 2), Point2I(20, mExtent.y - 4));
   return ref;
}

// Without an edit there is no button either, so a failure leaves nothing behind. The button is
// already a child of the row on return, while the edit is still for onAdd to add.
GuiControl* GuiInspectorField::newBrowseEditors(SimObjectPtr<GuiControl>& button)
{
   GuiControl* edit = newTextEditor();
   if (edit)
      button = addBrowseButton();
   return edit;
}

void GuiInspectorField::resizeBrowseRow(const Point2I& newPosition, const Point2I& newExtent, GuiControl* button)
{
   HandlerGuard self(this);
   SimObjectPtr<GuiControl> buttonRef = button;
   // Named with its class so that a subclass's resize can call this method without being entered
   // again.
   GuiInspectorField::resize(newPosition, newExtent);
   if (self.gone())
      return;
   const S32 cw = captionWidth();
   // Replaces the plain layout just made. In a row 200 wide the edit starts at 69 and is 107 wide,
   // and the button starts at 174 and is 20 wide, which leaves 6 pixels at the right.
   if (GuiControl* edit = mEdit)
      edit->resize(Point2I(cw - 1, 0), Point2I(mExtent.x - cw - 23, mExtent.y));
   if (buttonRef && !self.gone())
      buttonRef->resize(Point2I(mExtent.x - 26, 2), Point2I(20, mExtent.y - 4));
}

GuiControl* GuiInspectorField::constructEditControl()
{
   return newTextEditor();
}

// A row without a target or an editor fails its registration, and the group then drops it.
// Subclasses choose the editor through constructEditControl, which must return it registered but
// not yet added.
bool GuiInspectorField::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (!mTarget)
      return false;
   HandlerGuard self(this);
   GuiControl* edit = constructEditControl();
   if (self.gone() || !edit)
      return false;
   // Set before addObject and updateValue, as updateValue finds the editor through mEdit.
   mEdit = edit;
   addObject(edit);
   if (self.gone())
      return false;
   const S32 cw = captionWidth();
   // In a row 100 wide the editor starts at 36 and is 60 wide, the same box drawCells frames, with
   // 4 pixels free at the right.
   if (GuiControl* e = mEdit)
      e->resize(Point2I(cw + 1, 0), Point2I(mExtent.x - cw - 5, mExtent.y));
   if (GuiControlProfile* profile = findProfile("GuiInspectorFieldProfile"))
      setProfile(profile);
   // The value is held in its own string while the editor is being filled.
   std::string value = getData();
   updateValue(value.c_str());
   return !self.gone();
}

void GuiInspectorField::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   HandlerGuard self(this);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   const S32 cw = captionWidth();
   // mEdit is null until onAdd has built the editor, and again once the editor is deleted.
   if (GuiControl* edit = mEdit)
      edit->resize(Point2I(cw + 1, 0), Point2I(mExtent.x - cw - 5, mExtent.y));
}

// Only a text edit is filled here; a row with another kind of editor must override this to show
// new values.
void GuiInspectorField::updateValue(const char* text)
{
   if (GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(mEdit.get()))
      edit->setText(text ? text : "");
}

void GuiInspectorField::setData(const char* text)
{
   SimObject* target = mTarget;
   if (!target || !mField)
      return;
   // The object's refresh around the change may run script that deletes the
   // object, this row or its dialog: the object still gets its whole refresh
   // while it lives, the row shows the value while it lives.
   HandlerGuard self(this);
   HandlerGuard targetGuard(target);
   SimObjectPtr<SimObject> targetRef = target;
   // Name, index and value are copied out first, because the row that holds them may be deleted by
   // beforeInspectorApply.
   InternedString name = mField->name;
   InternedString index = mFieldArrayIndex;
   std::string value = text ? text : "";
   target->beforeInspectorApply();
   if (targetRef)
      target->setFieldText(name, index, value.c_str());
   // Shows the text that was passed in; it is not read back from the object.
   if (!self.gone())
      updateValue(value.c_str());
   if (targetRef)
      target->afterInspectorApply();
}

// The index is null for a whole field. Rows that keep no FieldRecord must override this, or they
// read as empty.
const char* GuiInspectorField::getData()
{
   SimObject* target = mTarget;
   if (!target || !mField)
      return "";
   return target->getFieldText(mField->name, mFieldArrayIndex);
}

// In a row 100 wide the caption cell covers 0 to 35 and the value cell 36 to 96.
void GuiInspectorField::drawCells(Point2I offset)
{
   const S32 cw = captionWidth();
   drawFramedFill(RectI(offset.x, offset.y, cw, mExtent.y), mProfile->mBorderColor, mProfile->mFillColor);
   drawFramedFill(RectI(offset.x + cw + 1, offset.y, mExtent.x - cw - 5, mExtent.y), mProfile->mBorderColor,
                  mProfile->mFillColor);
}

void GuiInspectorField::onRender(Point2I offset, const RectI& updateRect)
{
   drawCells(offset);
   const S32 cw = captionWidth();
   RectI captionCell(offset.x, offset.y, cw, mExtent.y);
   RectI clip = qgl::getClipRect();
   GFont* font = mProfile->getFont();
   // The caption is cut at its cell, so a long name does not run into the editor. When the cell
   // lies outside the current clip, the text is skipped altogether.
   if (font && captionCell.clipTo(clip))
   {
      const ColorI saved = qgl::getModulationColor();
      qgl::setClipRect(captionCell);
      qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
      // Centres the text vertically, rounding down: a 20 pixel row with a 17 pixel font starts it
      // 1 pixel below the top.
      const S32 y = offset.y + S32(std::floor(F32(mExtent.y - font->getHeight()) / 2.0f));
      qgl::drawText(*font, Point2I(offset.x + 6, y), reinterpret_cast<const UTF8*>(mCaption ? mCaption : ""),
                    mProfile->mFontColors, 9);
      qgl::setClipRect(clip);
      qgl::setModulationColor(saved);
   }
   // Comes last, after the old clip is back, so the editor is drawn over the cells and not cut to
   // the caption.
   Parent::onRender(offset, updateRect);
}

// ---------------------------------------------------------------------------
// GuiInspectorDatablockField

GuiInspectorDatablockField::GuiInspectorDatablockField() : mDesiredClass(nullptr)
{
}

// Has to run before the row is registered, since constructEditControl reads the class while it
// fills the list. An unknown name warns and leaves the earlier choice as it was.
void GuiInspectorDatablockField::setClassName(const char* name)
{
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
   {
      if (name && strCompareNoCase(rep->getClassName(), name) == 0)
      {
         mDesiredClass = rep;
         return;
      }
   }
   Con::warn("GuiInspectorDatablockField::setClassName - no class '%s' found!", name ? name : "");
}

GuiControl* GuiInspectorDatablockField::constructEditControl()
{
   SimObject* target = mTarget;
   GuiPopUpMenuCtrl* menu = new GuiPopUpMenuCtrl();
   setClassFieldText(menu, "profile", "InspectorTypeEnumProfile");
   if (!menu->addToSim(editorName(menu)))
   {
      delete menu;
      return nullptr;
   }
   // Shows the current value here, before the list of entries is filled.
   menu->setText(getData());
   char command[640];
   // For object 1520, field "emitter", menu 1533 and inspector 1400 this reads: 1520.emitter =
   // 1533.getText();1400.inspect(1520); so a choice is written and the inspector then refreshes
   // its rows.
   strFormat(command, sizeof(command), "%d.%s = %d.getText();%d.inspect(%d);", target ? S32(target->getId()) : 0,
             mField && mField->name ? mField->name : "", S32(menu->getId()), inspectorId(),
             target ? S32(target->getId()) : 0);
   setClassFieldText(menu, "Command", command);

   // The datablocks of the class and its subclasses, by name from Z to A.
   // A datablock without a name cannot be chosen by name and is left out.
   std::vector<std::string> names;
   if (SimGroup* group = Sim::dataBlockGroup())
      for (SimObject* object : *group)
      {
         SimDataBlock* block = dynamic_cast<SimDataBlock*>(object);
         if (!block || !block->getName() || !*block->getName())
            continue;
         // Without a desired class no datablock passes, and the list stays empty.
         if (mDesiredClass && block->classRep() && block->classRep()->isClass(mDesiredClass))
            names.push_back(block->getName());
      }
   // The arguments are swapped to turn the order round. Names that differ only in letter case
   // compare equal and keep their order in the group.
   std::stable_sort(names.begin(), names.end(),
                    [](const std::string& a, const std::string& b) { return lessNoCase(b, a); });
   for (const std::string& name : names)
      menu->addEntry(name.c_str(), 0, 0);
   return menu;
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiInspectorField, apply, void, 3, 3, "apply(newValue);")
{
   object->setData(argv[2]);
}
