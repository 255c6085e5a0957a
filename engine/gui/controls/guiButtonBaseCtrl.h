// GuiButtonBaseCtrl: the base of every clickable button. It keeps the
// caption, the behaviour (push, toggle or radio), the pressed and hover
// states that mouse, keys and accelerators drive, the on/off state mirrored
// into Variable, and the click: onClick, then the Command.
//
// GuiButtonCtrl is the plain drawn button: a framed or bitmap-array
// background with the caption centred on it.
#pragma once

#include "gui/core/guiControl.h"

class AudioProfile;

class GuiButtonBaseCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum ButtonType
   {
      ButtonTypePush = 0,
      ButtonTypeCheck = 1,   // "ToggleButton"
      ButtonTypeRadio = 2,
   };

   GuiButtonBaseCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiButtonBaseCtrl);

   bool onWake() override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;
   void onRightMouseUp(const ControlEvent& event) override;
   void onAcceleratorDown(U32 index) override;
   void onAcceleratorUp(U32 index) override;
   bool onKeyDown(const ControlEvent& event) override;
   bool onKeyRelease(const ControlEvent& event) override;
   void onAction() override;
   void receiveMessage(GuiControl* sender, S32 message) override;

   void setText(const char* text);
   void setTextID(const char* id);
   const char* getText() const { return mButtonText; }
   void setStateOn(bool on);
   bool getStateOn() const { return mStateOn; }
   bool isPressed() const { return mDepressed; }
   bool isHighlighted() const { return mMouseOver; }
   S32 getButtonType() const { return mButtonType; }
   S32 getGroupNum() const { return mRadioGroup; }

   // Plays an audio profile once (nothing for none).
   static void playSound(AudioProfile* profile);

protected:
   InternedString mButtonText;     // text
   InternedString mButtonTextID;   // textID
   bool mDepressed;                // pressed
   bool mMouseOver;                // highlighted
   bool mStateOn;
   S32 mButtonType;                // buttonType
   S32 mRadioGroup;                // groupNum
};

class GuiButtonCtrl : public GuiButtonBaseCtrl
{
   typedef GuiButtonBaseCtrl Parent;

public:
   GuiButtonCtrl();
   DECLARE_CONOBJECT(GuiButtonCtrl);

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;

   bool hasBitmapArray() const { return mHasTheme; }

protected:
   bool mHasTheme;   // the profile's bitmap array has 36 pieces or more
};
