// GuiConsoleTextCtrl: shows, every frame, the value of a script expression
// on a white box with a black outline. The expression is script run as it
// stands: GUI files set it, never outside data.
#pragma once

#include "core/resManager.h"
#include "gui/core/guiControl.h"
#include "qgl/gFont.h"

#include <string>

class GuiConsoleTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiConsoleTextCtrl();
   ~GuiConsoleTextCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiConsoleTextCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   const char* getValue() override;
   void setValue(const char* text) override;
   virtual void setText(const char* text);

   const char* getResult() const { return mResult.c_str(); }

   InternedString mExpression;   // expression

private:
   std::string mResult;
   bool mHasResult;
   Resource<GFont> mFont;
};
