/*
 * Adds a box image and an optional third, mixed state to the button base class. The mixed state
 * has no flag of its own: it is the control being inactive while mUseInactiveState is set. For
 * that reason the mouse and click handlers here replace the base versions, which ignore inactive
 * buttons, and fall back to them for two-state boxes. Drawing and getValue read the same pair,
 * mActive and mStateOn.
 */
#include "gui/controls/guiCheckBoxCtrl.h"

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiCheckBoxCtrl);
IMPLEMENT_CONOBJECT(GuiRadioCtrl);

GuiCheckBoxCtrl::GuiCheckBoxCtrl() : mUseInactiveState(false)
{
   mExtent.set(140, 30);
   mStateOn = false;
   mButtonType = ButtonTypeCheck;
}

void GuiCheckBoxCtrl::registerFields()
{
   Parent::registerFields();
   declareField("useInactiveState", TypeBool, Offset(mUseInactiveState, GuiCheckBoxCtrl));
}

bool GuiCheckBoxCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Prepares the profile's bitmap pieces that onRender picks the box image from.
   mProfile->createBitmapArray();
   return true;
}

void GuiCheckBoxCtrl::onMouseDown(const ControlEvent& event)
{
   if (!mUseInactiveState)
   {
      Parent::onMouseDown(event);
      return;
   }
   // A mixed box is inactive and can still be pressed.
   if (mProfile->mCanKeyFocus)
      setFirstResponder();
   playSound(mProfile->mSoundButtonDown);
   captureMouse();
   mDepressed = true;
   requestRedraw();
}

void GuiCheckBoxCtrl::onMouseUp(const ControlEvent& event)
{
   if (!mUseInactiveState)
   {
      Parent::onMouseUp(event);
      return;
   }
   // The action's script may delete the box, so mDepressed is cleared only if the guard shows it
   // survived.
   HandlerGuard guard(this);
   releaseMouse();
   requestRedraw();
   if (mDepressed)
      onAction();
   if (!guard.gone())
      mDepressed = false;
}

void GuiCheckBoxCtrl::onAction()
{
   if (!mUseInactiveState)
   {
      Parent::onAction();
      return;
   }
   if (mButtonType == ButtonTypeCheck)
   {
      // off -> mixed -> on -> off
      if (!mActive)
      {
         setActive(true);
         mStateOn = true;
      }
      else if (mStateOn)
         mStateOn = false;
      else
         setActive(false);
      if (mVariable && *mVariable)
         Con::writeBoolVariable(mVariable, mStateOn);
      // Here the Command runs before onClick, the reverse of the base class order.
      if (mCommand && *mCommand)
      {
         // The Command may delete the box: then it raises nothing more.
         HandlerGuard guard(this);
         Con::evalString(mCommand);
         if (guard.gone())
            return;
      }
   }
   requestRedraw();
   raiseCallback("onClick");
}

const char* GuiCheckBoxCtrl::getValue()
{
   if (mUseInactiveState && !mActive)
      return "-1";
   return Parent::getValue();
}

void GuiCheckBoxCtrl::setStateOn(S32 state)
{
   if (!mUseInactiveState)
   {
      Parent::setStateOn(state != 0);
      return;
   }
   // A negative state changes only the activity and keeps mStateOn. Zero and above must activate
   // the box again, or it would still read as mixed.
   if (state < 0)
      setActive(false);
   else
   {
      setActive(true);
      mStateOn = state > 0;
   }
   requestRedraw();
}

void GuiCheckBoxCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   ColorI fontColor = mMouseOver ? mProfile->mFontColors[GuiControlProfile::FontColorHL]
                                 : mProfile->mFontColors[GuiControlProfile::FontColor];
   S32 xOffset = mIndent;
   if (mProfile->mBitmapArray.size() >= 4)
   {
      // Pieces 0 and 1 are off and on, and 2 and 3 are the same two while pressed. An inactive box
      // uses piece 2 whatever its state.
      S32 index = !mActive ? 2 : S32(mStateOn) + (mDepressed ? 2 : 0);
      const RectI& box = mProfile->mBitmapArray[0];
      // Piece 0 sets the layout for all states, so the box does not jump between them. A 16 pixel
      // box in a 30 pixel high control starts at y = 7, and its caption at x = 18 with no indent.
      S32 y = (mExtent.y - box.extent.y) / 2;
      qgl::resetModulationColor();
      qgl::drawBitmapRegion(mProfile->mTexture, offset + Point2I(mIndent, y), mProfile->mBitmapArray[U32(index)]);
      xOffset = mIndent + box.extent.x + 2;
   }
   if (mButtonText && *mButtonText)
   {
      qgl::setModulationColor(fontColor);
      drawAlignedText(offset + Point2I(xOffset, 0), Point2I(mExtent.x - mExtent.y, mExtent.y), mButtonText);
   }
   drawChildren(offset, updateRect);
}

GuiRadioCtrl::GuiRadioCtrl()
{
   // The base constructor has already chosen the toggle type, so this assignment replaces it.
   mButtonType = ButtonTypeRadio;
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiCheckBoxCtrl, setStateOn, void, 3, 3, "(state)")
{
   ScriptNumbers numbers("GuiCheckBoxCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   S32 state;
   // The words are matched first, ignoring case; other text is read as a number, so "-1" selects
   // the mixed state of a three-state box.
   if (strCompareNoCase(argv[2], "true") == 0)
      state = 1;
   else if (strCompareNoCase(argv[2], "false") == 0)
      state = 0;
   else
      state = strToInt(argv[2]);
   object->setStateOn(state);
}
