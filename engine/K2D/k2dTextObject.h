// k2dTextObject: a scene object showing one line of text in a
// k2dFontDatablock, stretched to fill its rectangle, turned with it and
// coloured with its blend colour ("fontColor"). The font mip is the one
// nearest to the rectangle's height on screen in the window drawing it.
#pragma once

#include "K2D/k2dSceneObject.h"

#include <string>
#include <vector>

class k2dFontDatablock;

class k2dTextObject : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dTextObject();
   ~k2dTextObject() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dTextObject);

   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   // An empty or missing text changes nothing. With a size (not near 0), a
   // font and a text held already, the object is first resized to the
   // text's width at that height (times its current width) by size.
   virtual void setText(const UTF16* text, F32 size);
   virtual void setText(const char* text, F32 size);
   virtual bool setFont(const char* name);
   // "" without a font.
   virtual const char* getFontName();
   // The text as UTF-8; "" when none was set.
   virtual const char* getText();

   k2dFontDatablock* getFont() const;
   const UTF16* getTextUtf16() const { return mTextUtf16.empty() ? nullptr : mTextUtf16.data(); }
   U32 getCount() const { return mCount; }
   // The font mip the last draw used (-1 before any).
   S32 getLastFontIndex() const { return mLastFontIndex; }

   // Stream body, version 1: the font's name and the text (UTF-8).
   static bool writeBody1(k2dTextObject* object, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody1(k2dTextObject* object, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   SimObjectPtr<SimObject> mFont;
   std::vector<UTF16> mTextUtf16;
   std::string mTextUtf8Storage;
   InternedString mText;   // storage of the "text" field, read through its callback
   U32 mCount;
   S32 mLastFontIndex;
   U32 mTextSerialiseId;
   U32 mTextStreamTag;
};
