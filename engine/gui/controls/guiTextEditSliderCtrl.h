// GuiTextEditSliderCtrl: a numeric entry field. A one-line edit control with
// a 14-pixel strip of up and down arrows at its right edge: a click steps the
// value by the increment and a held arrow repeats, faster and faster;
// dragging above or below the control changes the value continuously. The
// value is clamped to the range and shown with a printf format holding one
// float conversion.
#pragma once

#include "gui/controls/guiTextEditCtrl.h"

class GuiTextEditSliderCtrl : public GuiTextEditCtrl
{
   typedef GuiTextEditCtrl Parent;

public:
   enum
   {
      ArrowStripWidth = 14,
      RepeatDelayMs = 750,
   };
   enum TextAreaHit
   {
      None = 0,
      Dragging,
      ArrowUpHeld,
      ArrowDownHeld,
   };

   GuiTextEditSliderCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiTextEditSliderCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void preRender() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   // The text is the slider's number: one that is no finite number is
   // refused (the value kept), one outside the range is clamped into it.
   void setText(const char* text) override;
   void setValue(const char* text) override;

   F32 getSliderValue() const { return mValue; }
   F32 getRate() const { return mMulInc; }
   S32 getTextAreaHit() const { return mTextAreaHit; }
   const char* getFormat() const { return mFormat; }

   // True when format holds exactly one float conversion (flags, a width
   // and a precision allowed; no '*', no length other than none or 'l') and
   // otherwise only text and "%%".
   static bool isFloatFormat(const char* format);

private:
   void setNumberText(const char* text, const char* operation);
   void clampValue();
   // Formats the value into at most 20 bytes and shows it.
   void refreshText();
   // The held-arrow and drag repeat, run at the start of each drawing.
   void repeatStep();

   static bool setFormatField(ConsoleObject* object, const char* text);

   Point2F mRange;           // range
   F32 mIncrement;           // increment
   F32 mValue;
   F32 mIncCounter;
   F32 mMulInc;
   InternedString mFormat;   // format
   U32 mMouseDownTime;
   S32 mTextAreaHit;
};
