/*
 * Keeps one line of text in a fixed buffer and lets setText be the common way in: the field
 * setter, the language table lookup and the variable poll in preRender all end there. setText
 * copies the text, takes the font from the profile, resizes, mirrors the variable and asks for a
 * redraw. The font is held from waking to sleeping, and setText also refreshes it when called in
 * between.
 */
#include "gui/controls/guiTextCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "gui/core/guiTypes.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <cstring>

IMPLEMENT_CONOBJECT(GuiTextCtrl);

GuiTextCtrl::GuiTextCtrl()
   : mInitialText(gStringTable->intern("")), mInitialTextID(gStringTable->intern("")), mMaxStrLen(MAX_STRING_LENGTH)
{
   mDisplayText[0] = 0;
}

GuiTextCtrl::~GuiTextCtrl() = default;

bool GuiTextCtrl::setTextField(ConsoleObject* object, const char* text)
{
   static_cast<GuiTextCtrl*>(object)->setText(text);
   return true;
}

const char* GuiTextCtrl::getTextField(ConsoleObject* object, const char*)
{
   return static_cast<GuiTextCtrl*>(object)->mDisplayText;
}

void GuiTextCtrl::registerFields()
{
   Parent::registerFields();
   declareProtectedField("text", TypeCaseString, Offset(mInitialText, GuiTextCtrl), &setTextField, &getTextField);
   declareField("textID", TypeString, Offset(mInitialTextID, GuiTextCtrl));
   declareField("maxLength", TypeS32, Offset(mMaxStrLen, GuiTextCtrl));
}

bool GuiTextCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Copied directly because setText returns without doing anything while there is no profile,
   // which can be the case when the field is assigned.
   copyUtf8Prefix(mDisplayText, sizeof(mDisplayText), mInitialText ? mInitialText : "");
   return true;
}

void GuiTextCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   if (mInitialTextID && *mInitialTextID)
      setTextID(mInitialTextID);
   else
      setText(mInitialText);
}

bool GuiTextCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mFont = mProfile->mFont;
   if (mInitialTextID && *mInitialTextID)
      setTextID(mInitialTextID);
   // Read after textID, so a named variable decides the text when both are set.
   if (mVariable && *mVariable)
   {
      const char* value = Con::readVariable(mVariable);
      if (!value)
         value = "";
      // A negative maxLength means no cut here. The limit counts bytes: with 4, "café", which
      // takes 5 bytes, becomes "caf".
      if (mMaxStrLen >= 0 && strLength(value) > U32(mMaxStrLen))
      {
         // Cut to maxLength bytes, never inside a character.
         char cut[MAX_STRING_LENGTH + 1];
         U32 limit = U32(mMaxStrLen) < U32(MAX_STRING_LENGTH) ? U32(mMaxStrLen) : U32(MAX_STRING_LENGTH);
         copyUtf8Prefix(cut, limit + 1, value);
         setValue(cut);
      }
      else
         setValue(value);
   }
   autoResize();
   return true;
}

void GuiTextCtrl::onSleep()
{
   Parent::onSleep();
   mFont.release();
}

void GuiTextCtrl::setText(const char* text)
{
   if (!mProfile)
      return;
   // A null text keeps the shown text; the font, size and variable are still brought up to date.
   if (text)
      copyUtf8Prefix(mDisplayText, sizeof(mDisplayText), text);
   // Holding the profile for the duration loads its font.
   mProfile->incRef();
   mFont = mProfile->mFont;
   autoResize();
   if (mVariable && *mVariable && shouldMirrorVariable())
      Con::writeVariable(mVariable, mDisplayText);
   requestRedraw();
   mProfile->decRef();
}

void GuiTextCtrl::setTextID(const char* id)
{
   // -1 stands for a missing variable, so a variable holding -1 also leaves the text alone.
   S32 n = Con::readIntVariable(id, -1);
   if (n == -1)
      return;
   mInitialTextID = gStringTable->intern(id);
   setTextID(n);
}

void GuiTextCtrl::setTextID(S32 id)
{
   if (const UTF8* text = getLocalizedString(id))
      setText(text);
}

void GuiTextCtrl::autoResize()
{
   if (!mProfile)
      return;
   GFont* font = mFont.get();
   if (!font)
      return;
   if (mProfile->mAutoSizeWidth)
   {
      // The width follows the text exactly, while an automatic height is the font's height plus 4
      // pixels.
      S32 width = S32(font->measure(mDisplayText));
      S32 height = mProfile->mAutoSizeHeight ? font->getHeight() + 4 : mExtent.y;
      resize(mPosition, Point2I(width, height));
   }
   else if (mProfile->mAutoSizeHeight)
      resize(mPosition, Point2I(mExtent.x, font->getHeight() + 4));
}

void GuiTextCtrl::preRender()
{
   if (!mVariable || !*mVariable)
      return;
   const char* value = Con::readVariable(mVariable);
   // The comparison spares a resize and redraw in frames where the variable has not changed. An
   // empty variable leaves the shown text in place.
   if (value && *value && strCompareNoCase(value, mDisplayText) != 0)
      setText(value);
}

void GuiTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
   drawAlignedText(offset, mExtent, mDisplayText);
   drawChildren(offset, updateRect);
}

const char* GuiTextCtrl::getValue()
{
   return mDisplayText;
}

void GuiTextCtrl::setValue(const char* text)
{
   setText(text);
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiTextCtrl, setText, void, 3, 3, "obj.setText( newText )")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiTextCtrl, setTextID, void, 3, 3, "obj.setTextID( newText )")
{
   object->setTextID(argv[2]);
}
