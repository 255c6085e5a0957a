// GuiTextCtrl: one line of static text in the profile's font, colour and
// justification. The text comes from the field "text", from setText, from a
// numbered string of the control's language table (textID), or from the
// console variable named by Variable, which it follows every frame. With the
// profile's auto-size flags the control sizes itself to its text.
#pragma once

#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      MAX_STRING_LENGTH = 1024,
   };

   GuiTextCtrl();
   ~GuiTextCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiTextCtrl);

   bool onAdd() override;
   void afterInspectorApply() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   const char* getValue() override;
   void setValue(const char* text) override;

   // Copies the text (at most 1024 bytes, never half a character) into the
   // shown text, sizes the control, mirrors the variable, redraws.
   virtual void setText(const char* text);
   // The number held by the global variable of that name.
   virtual void setTextID(const char* id);
   // The string with that number in the control's language table.
   virtual void setTextID(S32 id);

   const char* getText() const { return mDisplayText; }
   GFont* getFont() const { return mFont.get(); }

protected:
   void autoResize();
   // Whether setText writes the shown text to Variable.
   virtual bool shouldMirrorVariable() const { return true; }

   InternedString mInitialText;     // text: as last assigned to the field
   InternedString mInitialTextID;   // textID
   char mDisplayText[MAX_STRING_LENGTH + 1];
   S32 mMaxStrLen;                  // maxLength
   Resource<GFont> mFont;

private:
   static bool setTextField(ConsoleObject* object, const char* text);
   static const char* getTextField(ConsoleObject* object, const char* text);
};
