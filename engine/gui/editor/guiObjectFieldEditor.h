// The object inspector: a stack of collapsible groups of rows that show and
// edit the fields of one object.
//
// GuiInspector is the stack; inspect() fills it with a "General" group (the
// fields outside every field group of the object's class), one group per
// field group of the class, and last the "Dynamic Fields" group
// (guiObjectFieldEditorDynamicField.h). A group (GuiInspectorGroup) has a header
// line that collapses and expands it over a few ticks, and a stack of rows.
// A row (GuiInspectorField) shows one field, or one element of an array
// field, as a caption and a value editor; it reads and writes the field as
// text through the object system. Field types with an editor of their own
// (enumerations, check boxes, profiles, file names, colours) are served by
// row classes that name themselves the inspector class of their console type
// (guiObjectFieldEditorTypes.h); fields that name a datablock get a drop-down of the
// datablocks of their class (GuiInspectorDatablockField).
//
// Groups and rows are ordinary registered controls in the inspector's tree;
// the inspector and the groups only list them, through weak references, and
// every reference to the inspected object is weak: deleting it leaves the
// inspector showing rows that do nothing.
#pragma once

#include "console/simObject.h"
#include "gui/containers/guiStackCtrl.h"
#include "gui/shiny/guiTickCtrl.h"

#include <vector>

class AbstractClassRep;
class GuiInspector;
class GuiInspectorField;
class GuiStackControl;
struct FieldRecord;

class GuiInspectorGroup : public GuiTickCtrl
{
   // Scripts see the group as a GuiControl: the tick base stays out of the
   // class hierarchy (it adds no fields or methods of its own).
   typedef GuiControl Parent;

public:
   GuiInspectorGroup();
   GuiInspectorGroup(SimObject* target, const char* groupName, GuiInspector* inspector);

   static void registerFields();
   DECLARE_CONOBJECT(GuiInspectorGroup);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const ControlEvent& event) override;
   void tick() override;

   // The height with the rows shown: the stack's height plus the header and
   // a line when the stack holds a row, else the header's.
   virtual S32 getExpandedHeight();
   // A new, unregistered row of the class that serves the console type, or
   // null when the type has none (a plain text row serves it).
   virtual GuiInspectorField* constructField(S32 typeId);
   // The row whose field name is name (letter case ignored), or null.
   virtual GuiInspectorField* findField(const char* name);
   // Builds the rows that are missing and refreshes the values of the others.
   virtual bool inspectGroup();

   // Starts growing or shrinking to height over the next ticks.
   void animateToHeight(S32 height);

   InternedString getCaption() const { return mCaption; }
   bool isExpanded() const { return mExpanded; }
   bool isAnimating() const { return mAnimating; }
   S32 getHeaderHeight() const { return mHeaderHeight; }
   S32 getIndent() const { return mIndent; }
   SimObject* getTarget() const { return mTarget; }
   GuiInspector* getParentInspector() const;
   GuiStackControl* getStack() const { return mStack; }
   // The rows still alive, in creation order.
   std::vector<GuiInspectorField*> getFields() const;

protected:
   bool isNamed(const char* name) const;
   // Registers a new row and puts it in the stack; a row that fails its
   // registration is deleted and left out.
   bool addRow(GuiInspectorField* row);
   // Forgets rows that are gone.
   void pruneFields();

   InternedString mCaption;   // Caption
   S32 mIndent;
   S32 mHeaderHeight;
   bool mExpanded;
   bool mAnimating;
   bool mCollapsing;
   S32 mTargetHeight;
   S32 mAnimationStep;
   SimObjectPtr<SimObject> mTarget;
   SimObjectPtr<GuiControl> mParentInspector;
   std::vector<SimObjectPtr<GuiInspectorField>> mFields;
   SimObjectPtr<GuiStackControl> mStack;
};

class GuiInspector : public GuiStackControl
{
   typedef GuiStackControl Parent;

public:
   GuiInspector();
   ~GuiInspector() override;

   DECLARE_CONOBJECT(GuiInspector);

   void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;

   // Shows object: the same object again refreshes the rows, another one
   // rebuilds the groups. Does nothing while the inspector is on no canvas.
   void inspect(SimObject* object);
   // Deletes every group.
   void clearGroups();
   SimObject* getInspectObject() const { return mTarget; }

   // The groups still alive, in creation order.
   std::vector<GuiInspectorGroup*> getGroups() const;
   // The group of that caption (letter case ignored), or null.
   GuiInspectorGroup* findGroup(const char* caption) const;

private:
   // A new group of the inspected object, registered and added, or null.
   bool addGroup(GuiInspectorGroup* group);

   std::vector<SimObjectPtr<GuiInspectorGroup>> mGroups;
   SimObjectPtr<SimObject> mTarget;
};

class GuiInspectorField : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiInspectorField();
   GuiInspectorField(GuiInspectorGroup* group, SimObject* target, const FieldRecord* field);

   DECLARE_CONOBJECT(GuiInspectorField);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   virtual void setTarget(SimObject* object);
   virtual void setInspectorGroup(GuiInspectorGroup* group);
   // The field the row shows; with an index text, one element of it.
   virtual void setField(const FieldRecord* field, const char* arrayIndex);
   // The value editor, registered (null when it cannot be built).
   virtual GuiControl* constructEditControl();
   // Shows a value in the editor.
   virtual void updateValue(const char* text);
   // The field's name, followed by the element index for an element.
   virtual const char* getFieldName();
   // Applies a value to the inspected object (the script method apply).
   virtual void setData(const char* text);
   // The value as text; empty without object or field.
   virtual const char* getData();

   // A button of the row was pressed (file and colour choosers, delete).
   virtual void onButtonPressed(GuiControl* button) { (void)button; }

   InternedString getCaption() const { return mCaption; }
   SimObject* getTarget() const { return mTarget; }
   GuiInspectorGroup* getInspectorGroup() const { return mGroup; }
   const FieldRecord* getField() const { return mField; }
   InternedString getArrayIndex() const { return mFieldArrayIndex; }
   GuiControl* getEditControl() const { return mEdit; }

   // The name value editors are registered under: "IE_<class>_<id>_Field"
   // with the editor's class and the inspected object's id.
   const char* editorName(const GuiControl* editor) const;
   // The width of the caption cell.
   S32 captionWidth() const;

   // "<row id>.apply(<editor id>.getText());"
   static const char* applyTextScript(S32 rowId, S32 editorId);
   // A value editor as plain rows have one (a text edit that applies its text
   // on Return and when it loses the focus), registered; null on failure.
   GuiControl* newTextEditor();

protected:
   // The two cells, framed in the profile's colours.
   void drawCells(Point2I offset);
   // A new button of the row (pressing it calls onButtonPressed), registered
   // under its class's editor name: a push button, or a bitmap button.
   GuiControl* newRowButton(bool bitmap, const char* text);
   // The "..." button of the file-name and colour rows, registered and added
   // at the right end of the row (null when it cannot be built).
   GuiControl* addBrowseButton();
   // The editors of such a row: the text edit (returned) and the button.
   GuiControl* newBrowseEditors(SimObjectPtr<GuiControl>& button);
   // The row's resize: the plain row's, then the edit and the button laid
   // out beside each other.
   void resizeBrowseRow(const Point2I& newPosition, const Point2I& newExtent, GuiControl* button);
   // The id of the inspector the row's group belongs to (0 for none).
   S32 inspectorId() const;

   InternedString mCaption;
   SimObjectPtr<GuiInspectorGroup> mGroup;
   SimObjectPtr<SimObject> mTarget;
   const FieldRecord* mField;
   InternedString mFieldArrayIndex;
   SimObjectPtr<GuiControl> mEdit;
};

class GuiInspectorDatablockField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorDatablockField();

   DECLARE_CONOBJECT(GuiInspectorDatablockField);

   GuiControl* constructEditControl() override;

   // The class whose datablocks (and its subclasses') the drop-down lists.
   void setClassName(const char* name);
   AbstractClassRep* getDesiredClass() const { return mDesiredClass; }

private:
   AbstractClassRep* mDesiredClass;
};
