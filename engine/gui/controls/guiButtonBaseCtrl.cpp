/*
 * Turns mouse, accelerator and script input into one click path that ends in onAction. A press
 * sets mDepressed, and the mouse or accelerator release runs onAction if the flag is still set.
 * onAction first updates mStateOn according to the button type, then raises onClick, then lets the
 * parent act. Radio buttons keep one choice per group by sending their group number to their
 * siblings, which switch themselves off in receiveMessage. Scripts run inside these handlers and
 * may delete the button, so members are touched afterwards only while a HandlerGuard says it still
 * exists.
 */
#include "gui/controls/guiButtonBaseCtrl.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiButtonBaseCtrl);
IMPLEMENT_CONOBJECT(GuiButtonCtrl);

namespace
{
   const EnumTable::Enums gButtonTypeEnums[] = {
      {GuiButtonBaseCtrl::ButtonTypePush, "PushButton"},
      {GuiButtonBaseCtrl::ButtonTypeCheck, "ToggleButton"},
      {GuiButtonBaseCtrl::ButtonTypeRadio, "RadioButton"},
   };
   // The count must match the number of entries in gButtonTypeEnums.
   const EnumTable gButtonTypeTable = {3, gButtonTypeEnums};

   bool isReturnOrSpace(const ControlEvent& event)
   {
      // Return or Space with a modifier held does not count, so such a key goes on to the parent's
      // handler.
      return (event.keyCode == KEY_RETURN || event.keyCode == KEY_SPACE) && event.modifier == 0;
   }
}

GuiButtonBaseCtrl::GuiButtonBaseCtrl()
   : mButtonText(gStringTable->intern("Button")), mButtonTextID(gStringTable->intern("")), mDepressed(false),
     mMouseOver(false), mStateOn(false), mButtonType(ButtonTypePush), mRadioGroup(-1)
{
   mActive = true;
}

void GuiButtonBaseCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   declareField("text", TypeCaseString, Offset(mButtonText, GuiButtonBaseCtrl));
   declareField("textID", TypeString, Offset(mButtonTextID, GuiButtonBaseCtrl));
   declareField("groupNum", TypeS32, Offset(mRadioGroup, GuiButtonBaseCtrl));
   declareField("buttonType", TypeEnum, Offset(mButtonType, GuiButtonBaseCtrl), 1, &gButtonTypeTable);
   endFieldGroup("Misc");
}

void GuiButtonBaseCtrl::playSound(AudioProfile* profile)
{
   if (profile)
      alxPlay(profile);
}

void GuiButtonBaseCtrl::setText(const char* text)
{
   // Null is stored as the empty string, so later readers of the caption get a valid pointer.
   mButtonText = gStringTable->intern(text ? text : "");
}

void GuiButtonBaseCtrl::setTextID(const char* id)
{
   // The id is the name of a script variable that holds the string number. If it yields -1, both
   // the caption and the stored id stay as they were.
   S32 n = Con::readIntVariable(id, -1);
   if (n == -1)
      return;
   mButtonTextID = gStringTable->intern(id);
   // With no localized string for the number, the old caption stays although the id is already
   // stored.
   if (const UTF8* text = getLocalizedString(n))
      setText(text);
}

void GuiButtonBaseCtrl::setStateOn(bool on)
{
   if (!mActive)
      return;
   if (mButtonType == ButtonTypeCheck)
      mStateOn = on;
   else if (mButtonType == ButtonTypeRadio)
   {
      // The siblings are told before the own state is set. Should the message also reach this
      // button, receiveMessage turns it on, and the assignment below then still lets a request for
      // off win.
      messageSiblings(mRadioGroup);
      mStateOn = on;
   }
   requestRedraw();
}

bool GuiButtonBaseCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // A bound Variable overrides the state the button had before waking.
   if (mVariable && *mVariable)
      mStateOn = Con::readBoolVariable(mVariable, false);
   // The id is looked up again at each wake, so its localized string replaces a caption given
   // through the text field.
   if (mButtonTextID && *mButtonTextID)
      setTextID(mButtonTextID);
   return true;
}

const char* GuiButtonBaseCtrl::getValue()
{
   return mStateOn ? "1" : "0";
}

void GuiButtonBaseCtrl::setValue(const char* value)
{
   // Unlike setStateOn, this works on an inactive button too and writes the Variable, but sends
   // nothing to the radio group.
   mStateOn = strToBool(value ? value : "");
   if (mVariable && *mVariable)
      Con::writeBoolVariable(mVariable, mStateOn);
   requestRedraw();
}

void GuiButtonBaseCtrl::onMouseDown(const ControlEvent&)
{
   if (!mActive)
      return;
   if (mProfile->mCanKeyFocus)
      setFirstResponder();
   playSound(mProfile->mSoundButtonDown);
   // With the mouse captured, the release comes here even when the pointer has left the button.
   captureMouse();
   mDepressed = true;
   requestRedraw();
}

void GuiButtonBaseCtrl::onMouseEnter(const ControlEvent&)
{
   requestRedraw();
   // During a captured press, coming back over the button presses it again, without the hover
   // sound. Together with onMouseLeave this lets the user drag off to cancel and drag back to
   // resume.
   if (hasMouseCapture())
   {
      mDepressed = true;
      mMouseOver = true;
      return;
   }
   if (mActive)
      playSound(mProfile->mSoundButtonOver);
   mMouseOver = true;
}

void GuiButtonBaseCtrl::onMouseLeave(const ControlEvent&)
{
   requestRedraw();
   if (hasMouseCapture())
      mDepressed = false;
   mMouseOver = false;
}

void GuiButtonBaseCtrl::onMouseUp(const ControlEvent&)
{
   if (!mActive)
      return;
   // The click's script may delete the button or its dialog.
   HandlerGuard guard(this);
   // The capture is given up before onAction, so the click's script does not run with the mouse
   // still held by this button.
   releaseMouse();
   requestRedraw();
   // onMouseLeave clears the flag during a captured press, so releasing outside the button
   // performs no click.
   if (mDepressed)
      onAction();
   if (!guard.gone())
      mDepressed = false;
}

void GuiButtonBaseCtrl::onRightMouseUp(const ControlEvent& event)
{
   HandlerGuard guard(this);
   const char* argv[2] = {"onRightClick", ""};
   Con::execute(this, 2, argv);
   if (!guard.gone())
      Parent::onRightMouseUp(event);
}

void GuiButtonBaseCtrl::onAcceleratorDown(U32)
{
   if (!mActive)
      return;
   mDepressed = true;
   if (mProfile->mTab)
      setFirstResponder();
}

void GuiButtonBaseCtrl::onAcceleratorUp(U32)
{
   if (!mActive)
      return;
   HandlerGuard guard(this);
   if (mDepressed)
   {
      // Cleared before onAction, so the click's script already sees the button as released; in
      // onMouseUp it still reads as pressed at that point.
      mDepressed = false;
      onAction();
   }
   if (!guard.gone())
      requestRedraw();
}

bool GuiButtonBaseCtrl::onKeyDown(const ControlEvent& event)
{
   // An inactive button reports the key as handled, so it does not reach the parent's handler.
   if (!mActive)
      return true;
   if (isReturnOrSpace(event))
   {
      playSound(mProfile->mSoundButtonDown);
      return true;
   }
   return Parent::onKeyDown(event);
}

bool GuiButtonBaseCtrl::onKeyRelease(const ControlEvent& event)
{
   if (!mActive)
      return true;
   if (mDepressed && isReturnOrSpace(event))
   {
      onAction();
      return true;
   }
   return Parent::onKeyRelease(event);
}

void GuiButtonBaseCtrl::onAction()
{
   if (!mActive)
      return;
   // The new state is in place before onClick runs, so the script reads the result of the click. A
   // push button keeps its state unchanged.
   if (mButtonType == ButtonTypeCheck)
   {
      mStateOn = !mStateOn;
      if (mVariable && *mVariable)
         Con::writeBoolVariable(mVariable, mStateOn);
   }
   else if (mButtonType == ButtonTypeRadio)
   {
      mStateOn = true;
      messageSiblings(mRadioGroup);
   }
   requestRedraw();
   // onClick may delete the button: a deleted button runs no Command.
   HandlerGuard guard(this);
   raiseCallback("onClick");
   if (!guard.gone())
      Parent::onAction();
}

void GuiButtonBaseCtrl::receiveMessage(GuiControl* sender, S32 message)
{
   Parent::receiveMessage(sender, message);
   // The message is a group number. If a radio button of group 2 sends 2, the other group 2 radio
   // buttons receiving it turn off, while other groups and button types ignore it.
   if (message == mRadioGroup && mButtonType == ButtonTypeRadio)
   {
      requestRedraw();
      mStateOn = sender == this;
   }
}

// ---------------------------------------------------------------------------
// GuiButtonCtrl

GuiButtonCtrl::GuiButtonCtrl() : mHasTheme(false)
{
   mExtent.set(140, 30);
   mButtonText = gStringTable->intern("");
}

bool GuiButtonCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // onRender picks a group from 1 to 4, and four groups of nine pieces need 36. With fewer pieces
   // the plain framed fill is used instead.
   mHasTheme = mProfile->createBitmapArray() >= 36;
   return true;
}

void GuiButtonCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   bool highlight = mMouseOver;
   bool depressed = mDepressed || mStateOn;
   ColorI fontColor = !mActive ? mProfile->mFontColors[GuiControlProfile::FontColorNA]
                      : highlight ? mProfile->mFontColors[GuiControlProfile::FontColorHL]
                                  : mProfile->mFontColors[GuiControlProfile::FontColor];
   RectI bounds(offset, mExtent);
   // Hover is tested first, so a button both hovered and pressed uses group 3, not 2. An active
   // button in neither state uses group 1.
   S32 group = highlight ? 3 : depressed ? 2 : mActive ? 1 : 4;
   if (mProfile->mBorder != 0)
   {
      if (mHasTheme)
         drawNinePieceBitmap(bounds, group, mProfile);
      else if (depressed)
         drawFramedFill(bounds, mProfile->mBorderColorHL, mProfile->mFillColorHL);
      else
         drawFramedFill(bounds, mProfile->mBorderColor, mProfile->mFillColor);
   }
   else if (mHasTheme)
      drawNinePieceBitmap(bounds, group, mProfile);

   Point2I textPos = offset;
   // The caption shifts by one pixel during a press, but not for a toggle that is merely on.
   if (mDepressed)
      textPos += Point2I(1, 1);
   qgl::setModulationColor(fontColor);
   drawAlignedText(textPos, mExtent, mButtonText);
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiButtonBaseCtrl, performClick, void, 2, 2, "() - simulates a button click from script.")
{
   // The call is virtual, so a derived button runs its own click. The object must not be used
   // after it, since the click's script may have deleted it.
   object->onAction();
}

ConsoleMethod(GuiButtonBaseCtrl, setText, void, 3, 3, "(string text) - sets the text of the button to the string.")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, setTextID, void, 3, 3,
              "(string id) - sets the text of the button to the localized string.")
{
   object->setTextID(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, getText, const char*, 2, 2, "() - returns the text of the button.")
{
   return object->getText();
}

ConsoleMethod(GuiButtonBaseCtrl, setStateOn, void, 3, 3,
              "(bool isStateOn) - sets the state on member and updates siblings of the same group.")
{
   ScriptNumbers numbers("GuiButtonBaseCtrl", argv);
   // An argument that fails this check leaves the state and the siblings untouched.
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setStateOn(strToBool(argv[2]));
}
