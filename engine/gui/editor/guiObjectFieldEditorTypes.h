// The inspector's typed rows: editors for the console types that want more
// than a text edit. Each class names itself, at start-up, the inspector
// class of the console type it serves; the inspector's groups then create a
// row of that class by name for every field of the type.
//
//   GuiInspectorTypeEnum        TypeEnum        drop-down of the labels
//   GuiInspectorTypeCheckBox    TypeBool        check box
//   GuiInspectorTypeGuiProfile  TypeGuiProfile  drop-down of the profiles
//   GuiInspectorTypeFileName    TypeFilename    text edit and a "..." button
//   GuiInspectorTypeColorI      TypeColorI      text edit and a "..." button
//   GuiInspectorTypeColorF      TypeColorF      text edit and a "..." button
//
// The buttons call script functions the editor scripts supply, with the
// field's value as an argument: getLoadFilename(filter, applyMethod,
// fileName) and getColorI / getColorF(colour, applyMethod), where
// applyMethod is "<row id>.apply"; the chosen value comes back through the
// row's apply method.
#pragma once

#include "gui/editor/guiObjectFieldEditor.h"

class GuiPopUpMenuCtrl;

class GuiInspectorTypeEnum : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeEnum);
   static void consoleSetup();

   GuiControl* constructEditControl() override;
   void updateValue(const char* text) override;
   void setData(const char* text) override;
   const char* getData() override;

protected:
   // A drop-down editor showing the current value, registered.
   GuiPopUpMenuCtrl* newDropDown();
};

class GuiInspectorTypeCheckBox : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeCheckBox);
   static void consoleSetup();

   GuiControl* constructEditControl() override;
};

class GuiInspectorTypeGuiProfile : public GuiInspectorTypeEnum
{
   typedef GuiInspectorTypeEnum Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeGuiProfile);
   static void consoleSetup();

   GuiControl* constructEditControl() override;
};

class GuiInspectorTypeFileName : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DECLARE_CONOBJECT(GuiInspectorTypeFileName);
   static void consoleSetup();

   GuiControl* constructEditControl() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onButtonPressed(GuiControl* button) override;

   GuiControl* getBrowseButton() const { return mBrowseButton; }

protected:
   SimObjectPtr<GuiControl> mBrowseButton;
};

// The base of the two colour rows; it serves no type itself.
class GuiInspectorTypeColor : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorTypeColor();
   DECLARE_CONOBJECT(GuiInspectorTypeColor);

   GuiControl* constructEditControl() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onButtonPressed(GuiControl* button) override;

   GuiControl* getBrowseButton() const { return mBrowseButton; }
   InternedString getColorCommand() const { return mColorCommand; }

protected:
   InternedString mColorCommand;
   SimObjectPtr<GuiControl> mBrowseButton;
};

class GuiInspectorTypeColorI : public GuiInspectorTypeColor
{
   typedef GuiInspectorTypeColor Parent;

public:
   GuiInspectorTypeColorI();
   DECLARE_CONOBJECT(GuiInspectorTypeColorI);
   static void consoleSetup();
};

class GuiInspectorTypeColorF : public GuiInspectorTypeColor
{
   typedef GuiInspectorTypeColor Parent;

public:
   GuiInspectorTypeColorF();
   DECLARE_CONOBJECT(GuiInspectorTypeColorF);
   static void consoleSetup();
};
