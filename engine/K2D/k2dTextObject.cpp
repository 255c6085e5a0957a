// The text object: its text in UTF-16 and UTF-8, its font, drawing through
// the font datablock at the window's scale, its stream part ("2DTX") and its
// script methods.
#include "K2D/k2dTextObject.h"

#include "K2D/k2dFontDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dSceneWindow.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "core/unicode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Stores a text twice, as zero-terminated UTF-16 for drawing and as UTF-8 for script and the
// stream, and draws it with a font datablock. Every new text ends in the UTF-16 setText, which
// refreshes both copies and the count together, so they must not be changed one by one. Drawing
// turns the object's size into pixels with the camera of the window being rendered, which lets the
// font choose a fitting mip. Loading goes through the same setters as script, so the same checks
// apply.
IMPLEMENT_CONOBJECT(k2dTextObject);

namespace
{
   const U32 kTextTag = K2D::streamTag("2DTX");
   const U32 kTextVersion = 1;
   // Longest text a stream part carries (UTF-8 bytes).
   const U32 kMaxStreamText = 65535;

   const K2D::StreamVersion<k2dTextObject> kTextVersions[] = {
      {1, 0, &k2dTextObject::readBody1, &k2dTextObject::writeBody1},
   };

   k2dTextObject* self(ConsoleObject* object)
   {
      return static_cast<k2dTextObject*>(object);
   }

   // A size of 0 means the object isn't resized. An empty text is ignored by setText, so this
   // field can't clear a text.
   bool setTextField(ConsoleObject* object, const char* text)
   {
      self(object)->setText(text ? text : "", 0.0f);
      return false;
   }
   const char* getTextField(ConsoleObject* object, const char*)
   {
      return self(object)->getText();
   }
   bool setFontField(ConsoleObject* object, const char* text)
   {
      self(object)->setFont(text ? text : "");
      return false;
   }
   const char* getFontField(ConsoleObject* object, const char*)
   {
      return self(object)->getFontName();
   }
   bool setFontColorField(ConsoleObject* object, const char* text)
   {
      // The blend colour's own field takes the same text.
      self(object)->setFieldText(gStringTable->intern("BlendColor"), nullptr, text ? text : "");
      return false;
   }

   // Counts UTF-16 units up to the zero, so a surrogate pair counts as two. A null text counts as
   // 0.
   U32 lengthOf(const UTF16* text)
   {
      U32 n = 0;
      while (text && text[n])
         n++;
      return n;
   }
}

k2dTextObject::k2dTextObject()
   : mText(gStringTable->intern("")), mCount(0), mLastFontIndex(-1), mTextSerialiseId(1), mTextStreamTag(kTextTag)
{
}

k2dTextObject::~k2dTextObject()
{
   mTextUtf16.clear();
   mFont = nullptr;
}

void k2dTextObject::registerFields()
{
   Parent::registerFields();
   declareProtectedField("text", TypeString, Offset(mText, k2dTextObject), setTextField, getTextField);
   declareProtectedField("font", TypeSimObjectName, Offset(mFont, k2dTextObject), setFontField, getFontField);
   // fontColor has no storage of its own: it names the parent's mBlendColor, and its setter passes
   // the text on to that field, so the two names can't disagree.
   declareProtectedField("fontColor", TypeColorF, Offset(mBlendColor, k2dTextObject), setFontColorField, nullptr);
}

//-----------------------------------------------------------------------------
// Text and font.

k2dFontDatablock* k2dTextObject::getFont() const
{
   // mFont can hold any SimObject, so the class is checked here; null means no font or an object
   // of another class.
   return dynamic_cast<k2dFontDatablock*>(mFont.get());
}

void k2dTextObject::setText(const UTF16* text, F32 size)
{
   const U32 count = lengthOf(text);
   if (count == 0)
      return;
   // The resize comes before mCount is replaced, so the count tested is the old text's: the first
   // text an object gets never resizes it. Later, size 10 with a measured width of 42 makes the
   // object 42 by 10.
   k2dFontDatablock* font = getFont();
   // The width is the text's own at that height (a factor of the width the
   // object had would grow it with every new text).
   if (K2D::notNearZero(size) && font && mCount > 0)
      setSize(Point2F(font->getTextWidth(text, size), size));
   mTextUtf16.assign(text, text + count);
   mTextUtf16.push_back(0);
   mCount = count;
   // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
   // units. Four euro signs need 12 bytes and the zero, 13 in all.
   std::string utf8(size_t(count) * 3 + 1, '\0');
   convertUTF16toUTF8(mTextUtf16.data(), reinterpret_cast<UTF8*>(utf8.data()), U32(utf8.size()));
   // Copies up to the zero only, dropping the unused end of the buffer.
   mTextUtf8Storage.assign(utf8.c_str());
}

void k2dTextObject::setText(const char* text, F32 size)
{
   if (!text || !text[0])
      return;
   const U32 length = U32(std::strlen(text));
   // UTF-8 never has fewer bytes than the text has UTF-16 units, so the byte count plus one for
   // the zero is room enough.
   std::vector<UTF16> wide(size_t(length) + 1);
   convertUTF8toUTF16(reinterpret_cast<const UTF8*>(text), wide.data(), length + 1);
   setText(wide.data(), size);
}

bool k2dTextObject::setFont(const char* name)
{
   if (!name || !name[0])
   {
      Con::warn("k2dTextObject::setFont() - Warning! No k2dFontDatablock specified!");
      return false;
   }
   // The old font is replaced only once the new one is found, so a wrong name leaves the object
   // drawable.
   k2dFontDatablock* font = dynamic_cast<k2dFontDatablock*>(Sim::lookupObject(name));
   if (!font)
   {
      Con::warn("k2dTextObject::setFont() - Warning! %s is not a valid k2dFontDatablock object!", name);
      return false;
   }
   mFont = font;
   return true;
}

const char* k2dTextObject::getFontName()
{
   SimObject* font = mFont;
   return font && font->getName() ? font->getName() : "";
}

const char* k2dTextObject::getText()
{
   // Points into the object's own string and holds only until the next setText.
   return mTextUtf8Storage.c_str();
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dTextObject::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   k2dFontDatablock* font = getFont();
   // Without a window being rendered there is no camera to give a scale, and the text isn't drawn.
   k2dSceneWindow* window = mSceneGraph ? mSceneGraph->getRenderWindow() : nullptr;
   if (font && mCount > 0 && window)
   {
      const k2dCameraState& camera = window->getCurrentCamera();
      const Point2F size = getSize();
      // Stays at 0 by 0 when the camera has no scale. Otherwise the 0.5 rounds to the nearest
      // pixel: 5 units at 0.3 units per pixel are 16.67, so 17.
      Point2I pixels(0, 0);
      if (camera.unitsPerPixelX > 0.0f && camera.unitsPerPixelY > 0.0f)
         pixels = Point2I(S32(size.x / camera.unitsPerPixelX + 0.5f), S32(size.y / camera.unitsPerPixelY + 0.5f));
      // Of the blend state only the colour counts: glyphs always blend by
      // their alpha.
      const ColorF colour = getBlendingStatus() ? getBlendColour() : ColorF(1.0f, 1.0f, 1.0f, 1.0f);
      if (pixels.y >= 1)
         mLastFontIndex = font->findFontIndex(U32(pixels.y));
      // mCount leaves out the closing zero that the UTF-16 buffer holds.
      font->renderText(mTextUtf16.data(), mCount, getPosition(), size, pixels, getRotation(), colour);
   }
   Parent::renderObject(viewPort, viewIntersection);
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dTextObject::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // Saves the object once per id. The mark is set before the write, so after a failed save only a
   // new id writes it again.
   if (serialiseId == mTextSerialiseId)
      return true;
   mTextSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dTextObject", this, stream, mTextStreamTag, kTextVersion, kTextVersions,
                               serialiseId, referenceNumber);
}

bool k2dTextObject::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dTextObject", this, stream, mTextStreamTag, kTextVersions, graph, references,
                              copy);
}

bool k2dTextObject::writeBody1(k2dTextObject* object, Stream& stream, U32, U32)
{
   // The body is the font's name, a U32 byte count and the bytes without a closing zero.
   const std::string& text = object->mTextUtf8Storage;
   const U32 length = U32(text.size() < kMaxStreamText ? text.size() : kMaxStreamText);
   return K2D::writeText(stream, object->getFontName()) && stream.write(length) &&
          (length == 0 || stream.write(length, text.data()));
}

bool k2dTextObject::readBody1(k2dTextObject* object, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   K2D::StreamReader in(stream);
   char font[256];
   in.text(font);
   const U32 length = in.u32();
   if (!in.ok())
      return false;
   // No writer makes a longer text: the length is a bad value of this
   // object (a level leaves the object out and reads on from the next one).
   if (length > kMaxStreamText)
   {
      if (!K2D::noteBadValue())
         Con::warn("k2dTextObject::loadStream() - Invalid Text Length %u!", length);
      return false;
   }
   // Sized only after the length check, so a damaged length can't ask for gigabytes.
   std::string text(length, '\0');
   if (length && !stream.read(length, text.data()))
      return false;
   // An empty name keeps the font the object has. An unknown one only gives a warning, and the
   // text is still loaded.
   if (font[0])
      object->setFont(font);
   // The text up to its first zero byte, if any.
   object->setText(text.c_str(), 0.0f);
   return true;
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(k2dTextObject, setText, void, 3, 4, "Sets the text to the text you pass.")
{
   // The text is any text; the number after it is checked.
   ScriptNumbers numbers("k2dTextObject", argv);
   // A missing size reads as 0, which leaves the object's size alone; a bad number leaves the text
   // alone too.
   const F32 size = numbers.f32(argc, argv, 3, 0.0f);
   if (numbers.ok())
      object->setText(argv[2], size);
}

ConsoleMethod(k2dTextObject, getText, const char*, 2, 2, "Returns the text that this text object is set to.")
{
   return object->getText();
}

ConsoleMethod(k2dTextObject, setFont, bool, 3, 3,
              "Call this, passing the k2dFontDatablock name to set the object's current font.")
{
   ScriptNumbers numbers("k2dTextObject", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setFont(argv[2]);
}

ConsoleMethod(k2dTextObject, getFontName, const char*, 2, 2, "Returns the font datablock name that is currently set.")
{
   char* buffer = Con::resultBuffer(64);
   // Names longer than 63 characters are cut to fit the buffer with its zero.
   std::snprintf(buffer, 64, "%s", object->getFontName());
   return buffer;
}
