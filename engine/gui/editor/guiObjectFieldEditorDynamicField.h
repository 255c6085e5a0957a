// The inspector's last group, "Dynamic Fields": one row per dynamic field of
// the inspected object, each with an editor that renames the field, the
// value editor and a delete button, and an "Add Field" line that adds
// NewDynamicField.
//
// A row keeps the field's name, never the field's entry: an entry removed
// from the object (by the row itself, a script or a rename) leaves the row
// reading an empty value until the next inspection rebuilds the rows.
// Dynamic fields are created, renamed and removed through the object's
// field calls, never by evaluating script text that holds a field name, and
// a new name must be an identifier of at most 255 characters.
#pragma once

#include "gui/editor/guiObjectFieldEditor.h"

class GuiInspectorDynamicField;
class GuiTextEditCtrl;

class GuiInspectorDynamicGroup : public GuiInspectorGroup
{
   typedef GuiInspectorGroup Parent;

public:
   GuiInspectorDynamicGroup() = default;
   GuiInspectorDynamicGroup(SimObject* target, const char* groupName, GuiInspector* inspector)
      : GuiInspectorGroup(target, groupName, inspector)
   {
   }

   DECLARE_CONOBJECT(GuiInspectorDynamicGroup);

   S32 getExpandedHeight() override;
   bool inspectGroup() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const ControlEvent& event) override;

   // The inspected object's dynamic field of that name (letter case
   // ignored), or null.
   virtual DynamicFieldEntry* findDynamicFieldEntry(const char* name);
   // The row of the dynamic field of that name (letter case ignored), or null.
   virtual GuiInspectorDynamicField* findDynamicField(const char* name);

   // Gives the object the field NewDynamicField ("Default Value") and a row.
   void addDynamicField();

   // Whether the game ships the delete buttons' trash-can image: looked for
   // once per inspection, not once per row.
   bool hasTrashCanImage();

private:
   S8 mTrashCanImage = -1;   // -1: not looked for in this inspection
   // floor((indent - font height) / 2): the left edge of the "Add Field" line.
   S32 addFieldInset() const;
};

class GuiInspectorDynamicField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorDynamicField();
   GuiInspectorDynamicField(GuiInspectorGroup* group, SimObject* target, const char* fieldName);

   DECLARE_CONOBJECT(GuiInspectorDynamicField);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getFieldName() override;
   void setData(const char* text) override;
   const char* getData() override;
   // The delete button: removes the field and shows the object again.
   void onButtonPressed(GuiControl* button) override;

   // Moves the field's value to a field of the new name.
   void renameField(const char* newName);

   // True for a name a dynamic field may take: an identifier of at most 255
   // characters that is no reserved word.
   static bool isValidFieldName(const char* name);

   GuiControl* getRenameEdit() const { return mRenameEdit; }
   GuiControl* getDeleteButton() const { return mDeleteButton; }

private:
   void layoutRenameEdit();

   SimObjectPtr<GuiControl> mRenameEdit;
   SimObjectPtr<GuiControl> mDeleteButton;
   InternedString mEntryName;   // the field the row shows
};
