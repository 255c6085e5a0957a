/*
 * Builds the rows of the inspector's group for dynamic fields and turns clicks, typed text and
 * script calls into changes of the object's field dictionary. An inspection throws the old rows
 * away and makes one row per name; each row then finds its field again by that name whenever it
 * reads or writes. The row's editors call back by object id, through renameField for the name and
 * through the inherited apply for the value. Because field writes and registrations may run script
 * that deletes the group, the row or the object, the longer methods test a guard or a weak
 * reference after such calls.
 */
#include "gui/editor/guiObjectFieldEditorDynamicField.h"

#include "console/classFieldText.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <cmath>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(GuiInspectorDynamicGroup);
IMPLEMENT_CONOBJECT(GuiInspectorDynamicField);

namespace
{
   const char* const kNewFieldName = "NewDynamicField";
   const char* const kNewFieldValue = "Default Value";
   const char* const kTrashCan = "common/gui/images/trashCan";
   const U32 kMaxFieldName = 255;
}

// ---------------------------------------------------------------------------
// GuiInspectorDynamicGroup

S32 GuiInspectorDynamicGroup::getExpandedHeight()
{
   // An empty stack still gets 60 pixels below the header, so the "Add Field" line has room: a
   // header of 20 gives 80.
   if (!mStack || mStack->empty())
      return mHeaderHeight + 60;
   return Parent::getExpandedHeight();
}

// Walks the whole dictionary because the comparison ignores letter case. The entry belongs to the
// object, so callers take what they need from it before the next field write.
DynamicFieldEntry* GuiInspectorDynamicGroup::findDynamicFieldEntry(const char* name)
{
   SimObject* target = mTarget;
   if (!target || !name || !target->getFieldDictionary())
      return nullptr;
   for (DynamicFieldCursor cursor(target->getFieldDictionary()); cursor.current(); cursor.advance())
      if (strCompareNoCase(cursor.current()->name, name) == 0)
         return cursor.current();
   return nullptr;
}

// The cast skips any row of another class; only rows still alive are searched, since getFields
// leaves out the others.
GuiInspectorDynamicField* GuiInspectorDynamicGroup::findDynamicField(const char* name)
{
   if (!name)
      return nullptr;
   for (GuiInspectorField* row : getFields())
   {
      GuiInspectorDynamicField* dynamic = dynamic_cast<GuiInspectorDynamicField*>(row);
      if (dynamic && strCompareNoCase(dynamic->getFieldName(), name) == 0)
         return dynamic;
   }
   return nullptr;
}

// Unlike the base group, which refreshes the rows it has, this rebuilds them all. It returns false
// as soon as the group or the target is gone, and no member may be touched after that.
bool GuiInspectorDynamicGroup::inspectGroup()
{
   SimObject* target = mTarget;
   if (!target)
      return false;
   HandlerGuard self(this);
   SimObjectPtr<SimObject> targetRef = target;

   // Makes the first new row look for the image again; the rows after it use that answer.
   mTrashCanImage = -1;
   // Every row is built again. The rows go newest first: each is then the
   // last of the stack, and its editors the first found under their shared
   // names, so taking a row away costs the same however many there are.
   std::vector<SimObjectPtr<GuiInspectorField>> old;
   // Swapping empties mFields before any row is disposed, so the new rows start from an empty list
   // and the loop walks one that nothing else changes.
   old.swap(mFields);
   for (auto ref = old.rbegin(); ref != old.rend(); ++ref)
      if (GuiInspectorField* row = *ref)
         if (row->isProperlyAdded() && !row->isRemoved())
            row->dispose();
   if (self.gone() || !targetRef)
      return false;

   // The names first: a row's registration may run script that changes the
   // fields.
   std::vector<InternedString> names;
   if (DynamicFieldTable* table = target->getFieldDictionary())
      for (DynamicFieldCursor cursor(table); cursor.current(); cursor.advance())
         names.push_back(cursor.current()->name);
   for (InternedString name : names)
   {
      if (self.gone() || !targetRef)
         return false;
      // The result is not needed here: addRow deletes a row that fails to register, and the others
      // still follow.
      addRow(new GuiInspectorDynamicField(this, targetRef, name));
   }
   if (self.gone())
      return false;
   // An expanded group takes its new height at once, without the animation addDynamicField uses. A
   // collapsed one keeps its height.
   if (mExpanded && getHeight() != getExpandedHeight())
      setHeightOnly(getExpandedHeight());
   if (self.gone())
      return false;
   requestRedraw();
   return true;
}

// The first call after an inspection loads the texture and stores 1 or 0; later calls only read
// that. The temporary reference is dropped at once, as just the answer is kept.
bool GuiInspectorDynamicGroup::hasTrashCanImage()
{
   if (mTrashCanImage < 0)
      mTrashCanImage = TextureRef(TextureManager::findOrLoad(kTrashCan, BitmapTexture, true, false, true)) ? 1 : 0;
   return mTrashCanImage == 1;
}

// Floors in floating point so that a font taller than the indent rounds downwards too: indent 16
// with font height 19 gives -2, where integer division would give -1. Without a font the height
// counts as 0.
S32 GuiInspectorDynamicGroup::addFieldInset() const
{
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   const S32 fontHeight = font ? font->getHeight() : 0;
   return S32(std::floor(F32(mIndent - fontHeight) / 2.0f));
}

// Draws the line after the base group has drawn, and only while expanded. The text is clipped to
// the part of updateRect inside the current clip, and both the clip and the modulation colour are
// put back for the controls drawn next.
void GuiInspectorDynamicGroup::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   if (!mExpanded || !font)
      return;
   const S32 k = addFieldInset();
   const RectI clip = qgl::getClipRect();
   RectI area = updateRect;
   if (!area.clipTo(clip))
      return;
   const ColorI saved = qgl::getModulationColor();
   qgl::setClipRect(area);
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   qgl::drawText(*font, Point2I(offset.x + k + font->getHeight(), offset.y + mHeaderHeight + 4),
                 reinterpret_cast<const UTF8*>("Add Field"), mProfile->mFontColors, 9);
   qgl::setModulationColor(saved);
   qgl::setClipRect(clip);
}

// The base handler runs first and may delete the group, hence the guard. The press is then tested
// in local coordinates: with an inset of 1 and an indent of 16, x from 1 to 16 hits the line.
void GuiInspectorDynamicGroup::onMouseDown(const ControlEvent& event)
{
   HandlerGuard self(this);
   Parent::onMouseDown(event);
   if (self.gone())
      return;
   const Point2I p = screenToLocal(event.mousePoint);
   const S32 k = addFieldInset();
   if (p.x >= k && p.x < k + mIndent && p.y >= mHeaderHeight + 4 && p.y < mHeaderHeight + 4 + mExtent.y)
      addDynamicField();
}

// Works in three steps: write the field, look its entry up to learn that the write took effect,
// then add a row unless one with that name is there. Each failure warns and leaves the rows as
// they are.
void GuiInspectorDynamicGroup::addDynamicField()
{
   SimObject* target = mTarget;
   if (!target || !mStack)
   {
      Con::warn("GuiInspectorDynamicGroup::addDynamicField - no target SimObject to add a dynamic field to.");
      return;
   }
   HandlerGuard self(this);
   SimObjectPtr<SimObject> targetRef = target;
   target->setFieldText(gStringTable->intern(kNewFieldName), nullptr, kNewFieldValue);
   if (self.gone() || !targetRef)
      return;
   DynamicFieldEntry* entry = findDynamicFieldEntry(kNewFieldName);
   if (!entry)
   {
      Con::warn("GuiInspectorDynamicGroup::addDynamicField - Unable to locate new dynamic field");
      return;
   }
   if (findDynamicField(kNewFieldName))
   {
      Con::warn("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name (%s)",
                kNewFieldName);
      return;
   }
   // The row takes the name as the entry holds it. The guard is asked after addRow, because
   // registering the row may have deleted the group.
   if (!addRow(new GuiInspectorDynamicField(this, target, entry->name)) || self.gone())
      return;
   animateToHeight(getExpandedHeight());
}

// ---------------------------------------------------------------------------
// GuiInspectorDynamicField

GuiInspectorDynamicField::GuiInspectorDynamicField() : mEntryName(nullptr)
{
}

// mField stays null in these rows, so the base versions of getFieldName, getData and setData would
// do nothing useful; the overrides work from mEntryName instead.
GuiInspectorDynamicField::GuiInspectorDynamicField(GuiInspectorGroup* group, SimObject* target,
                                                   const char* fieldName)
   : GuiInspectorDynamicField()
{
   mGroup = group;
   mTarget = target;
   mEntryName = fieldName ? gStringTable->intern(fieldName) : nullptr;
   mCaption = gStringTable->intern(mEntryName ? mEntryName : "");
}

// A null name is refused, 255 characters pass and 256 do not.
bool GuiInspectorDynamicField::isValidFieldName(const char* name)
{
   return name && strLength(name) <= kMaxFieldName && SimObject::isScriptIdentifier(name);
}

// The base part builds the value editor, reading its text through this class's getData. The rename
// editor and delete button follow; a false return makes addRow delete the row.
bool GuiInspectorDynamicField::onAdd()
{
   if (!Parent::onAdd())
      return false;
   SimObject* target = mTarget;
   if (!target)
      return false;
   HandlerGuard self(this);

   // The rename editor shows the name; Return or leaving it renames.
   GuiTextEditCtrl* rename = new GuiTextEditCtrl();
   setClassFieldText(rename, "profile", "GuiInspectorTextEditProfile");
   std::string name = std::string("IE_") + rename->getClassName() + "_" + std::to_string(S32(target->getId())) +
                      "_" + (mEntryName ? mEntryName : "") + "_Rename";
   // Registration comes before the script is built, since the script needs the editor's id. An
   // editor that fails here has no parent yet and must be deleted by hand.
   if (!rename->addToSim(gStringTable->intern(name.c_str())))
   {
      delete rename;
      return false;
   }
   rename->setText(mEntryName ? mEntryName : "");
   char script[128];
   // With editor 1510 and row 1508 this gives: if( 1510.getText() !$= "" )
   // 1508.renameField(1510.getText()); so an emptied editor renames nothing.
   strFormat(script, sizeof(script), "if( %d.getText() !$= \"\" ) %d.renameField(%d.getText());",
             S32(rename->getId()), S32(getId()), S32(rename->getId()));
   setClassFieldText(rename, "AltCommand", script);
   setClassFieldText(rename, "validate", script);
   mRenameEdit = rename;
   addObject(rename);
   if (self.gone())
      return false;
   layoutRenameEdit();

   // The delete button.
   GuiControl* button = newRowButton(true, "X");
   if (!button)
      return false;
   // The engine's trash-can image, when the game ships one (asked for
   // quietly: without it the button shows its "X").
   GuiInspectorDynamicGroup* group = dynamic_cast<GuiInspectorDynamicGroup*>(mGroup.get());
   if (GuiBitmapButtonCtrl* bitmap = dynamic_cast<GuiBitmapButtonCtrl*>(button))
      if (group ? group->hasTrashCanImage()
                : bool(TextureRef(TextureManager::findOrLoad(kTrashCan, BitmapTexture, true, false, true))))
         bitmap->setBitmap(kTrashCan);
   mDeleteButton = button;
   addObject(button);
   if (self.gone())
      return false;
   // The button fills the 16 pixels that layoutRenameEdit leaves free at the left, with 2 pixels
   // above and below.
   if (GuiControl* b = mDeleteButton)
      b->resize(Point2I(0, 2), Point2I(16, mExtent.y - 4));
   return !self.gone();
}

// Fills the caption cell to the right of the delete button: a row 200 wide has a caption of 70, so
// the editor is 54 wide. Before onAdd has made the editor this does nothing.
void GuiInspectorDynamicField::layoutRenameEdit()
{
   if (GuiControl* rename = mRenameEdit)
      rename->resize(Point2I(16, 0), Point2I(captionWidth() - 16, mExtent.y));
}

void GuiInspectorDynamicField::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   HandlerGuard self(this);
   Parent::resize(newPosition, newExtent);
   if (!self.gone())
      layoutRenameEdit();
}

// The base onRender is bypassed, since it would draw the caption under the editor.
void GuiInspectorDynamicField::onRender(Point2I offset, const RectI& updateRect)
{
   // The rename editor shows the name: no caption text.
   drawCells(offset);
   drawChildren(offset, updateRect);
}

const char* GuiInspectorDynamicField::getFieldName()
{
   return mEntryName ? mEntryName : "";
}

// Looks the entry up on each call, so a field removed meanwhile reads as empty text.
const char* GuiInspectorDynamicField::getData()
{
   SimObject* target = mTarget;
   if (!target || !mEntryName || !target->getFieldDictionary())
      return "";
   DynamicFieldEntry* entry = target->getFieldDictionary()->find(mEntryName);
   return entry ? entry->text() : "";
}

// Does nothing when the class has a field of this name, because the write would land in that one.
void GuiInspectorDynamicField::setData(const char* text)
{
   SimObject* target = mTarget;
   if (!target || !mEntryName || target->findField(mEntryName))
      return;
   HandlerGuard self(this);
   // Escapes typed into the editor ("\n", "\t", ...) become the characters.
   std::string value = text ? text : "";
   std::vector<char> resolved(value.begin(), value.end());
   resolved.push_back('\0');
   Con::resolveEscapes(resolved.data());
   target->setFieldText(mEntryName, nullptr, resolved.data());
   // The editor gets the text as typed, not the resolved one: for a\tb the field holds a real tab
   // while the editor still shows the backslash and the t.
   if (!self.gone())
      updateValue(value.c_str());
}

// The inspector is fetched into a weak reference before the write, which may delete this row or
// its group. After inspect the row may be gone, so nothing of it is used any more.
void GuiInspectorDynamicField::onButtonPressed(GuiControl* button)
{
   SimObject* target = mTarget;
   if (!target || !mEntryName || button != mDeleteButton.get() || target->findField(mEntryName))
      return;
   SimObjectPtr<SimObject> targetRef = target;
   GuiInspectorGroup* group = mGroup;
   SimObjectPtr<GuiInspector> inspector = group ? group->getParentInspector() : nullptr;
   // An empty value removes a dynamic field; showing the object again
   // rebuilds the rows (this one goes).
   target->setFieldText(mEntryName, nullptr, "");
   if (inspector && targetRef)
      inspector->inspect(targetRef);
}

// Writes the new field, confirms it exists, and only then clears the old one, so a write that did
// not take leaves the old value in place.
void GuiInspectorDynamicField::renameField(const char* newName)
{
   SimObject* target = mTarget;
   GuiInspectorGroup* group = mGroup;
   if (!target || !mEntryName || !group || !mEdit)
   {
      Con::warn("GuiInspectorDynamicField::renameField - No target object or dynamic field data found!");
      return;
   }
   // The name must be one a dynamic field can take; a name of the object's
   // class fields would change that field instead.
   if (!isValidFieldName(newName) || target->findField(gStringTable->intern(newName)))
   {
      Con::warn("GuiInspectorDynamicField::renameField - Invalid field name specified!");
      return;
   }
   // A change of letter case alone counts as no change: speed to Speed returns here.
   if (strCompareNoCase(newName, mEntryName) == 0)
      return;
   if (!dynamic_cast<GuiInspectorDynamicGroup*>(group))
   {
      Con::warn("GuiInspectorDynamicField::renameField - Unable to locate GuiInspectorDynamicGroup parent!");
      return;
   }
   HandlerGuard self(this);
   SimObjectPtr<SimObject> targetRef = target;
   InternedString name = gStringTable->intern(newName);
   // Copied because getData hands out the entry's own text, and the entry may change during the
   // writes below.
   const std::string value = getData();
   target->setFieldText(name, nullptr, value.c_str());
   if (self.gone() || !targetRef)
      return;
   // The group is read again, since the write may have run script that deleted it.
   GuiInspectorDynamicGroup* dynamicGroup = dynamic_cast<GuiInspectorDynamicGroup*>(mGroup.get());
   DynamicFieldEntry* entry = dynamicGroup ? dynamicGroup->findDynamicFieldEntry(name) : nullptr;
   if (!entry)
   {
      Con::warn("GuiInspectorDynamicField::renameField - Unable to find new field!");
      return;
   }
   // Taken before the next write, so the entry is not used after it.
   InternedString newEntryName = entry->name;
   target->setFieldText(mEntryName, nullptr, "");
   if (self.gone())
      return;
   mEntryName = newEntryName;
   mCaption = newEntryName;
   // The value editor keeps applying through this row, now to the new name.
   if (GuiControl* edit = mEdit)
   {
      // The script holds ids only, so it is the new mEntryName that sends later values to the
      // renamed field.
      const char* script = applyTextScript(S32(getId()), S32(edit->getId()));
      setClassFieldText(edit, "AltCommand", script);
      setClassFieldText(edit, "validate", script);
   }
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiInspectorDynamicGroup, addDynamicField, void, 2, 2, "obj.addDynamicField();")
{
   object->addDynamicField();
}

// argv[2] is the first argument after the method's name and the object.
ConsoleMethod(GuiInspectorDynamicField, renameField, void, 3, 3, "field.renameField(newDynamicFieldName);")
{
   ScriptNumbers numbers("GuiInspectorDynamicField", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->renameField(argv[2]);
}
