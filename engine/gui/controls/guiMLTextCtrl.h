// GuiMLTextCtrl: the multi-line rich-text control. Its text mixes plain
// characters with markup tags (fonts, colours, links, bitmaps the text flows
// around, margins, justification, tab stops, clipping, line backgrounds and
// scroll tags); the layout (guiMLTextLayout.cpp) flows it into lines to the
// control's width and sets the control's height to the text. The user selects
// text with the mouse and copies it with Ctrl+C; a click on a link raises
// "onURL" with the link's target, which reaches the script as data only.
// Inside a scroll control it scrolls to tags, the top, the bottom or the
// cursor.
#pragma once

#include "console/simObject.h"
#include "core/dataChunker.h"
#include "core/resManager.h"
#include "core/unicode.h"
#include "gui/controls/guiMLMarkup.h"
#include "gui/core/guiControl.h"
#include "qgl/textureManager.h"

class AudioProfile;
class GFont;

class GuiMLTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   // ---- records kept from layout to layout until the control sleeps
   struct MLFontEntry
   {
      char* faceName;   // owned copy
      U32 faceNameLength;
      U32 size;
      Resource<GFont> font;
      U32 layout;   // the last layout that used it
      MLFontEntry* next;
   };
   struct MLBitmapEntry
   {
      char* fileName;   // owned copy
      U32 fileNameLength;
      TextureRef texture;   // none: the picture was missing
      U32 missedAt;         // the resource manager's registrations when it was missing
      MLBitmapEntry* next;
      MLBitmapEntry* nextInBucket;
   };

   // ---- records of one layout
   struct MLLink
   {
      bool hot;           // pressed and under the mouse
      S32 targetStart;    // the target's text in the control's text
      S32 targetLength;
      bool isGameLink;
   };
   struct MLStyle
   {
      ColorI colour;
      ColorI shadowColour;
      ColorI linkColour;
      ColorI linkColourHL;
      Point2I shadowOffset;
      MLFontEntry* font;
      MLStyle* next;   // the style below on the style stack
      bool used;       // a text piece refers to it
   };
   struct MLAtom
   {
      S32 textStart;
      S32 textLength;
      S32 x, y;        // top left of the piece
      S32 width;
      S32 baseline;
      S32 descent;
      MLStyle* style;
      bool clipped;    // "..." drawn after it
      MLLink* link;
      MLAtom* next;
   };
   struct MLLine
   {
      S32 y;
      S32 height;
      S32 divStyle;    // non-zero: drawn on a filled background
      S32 textStart;
      S32 textLength;
      MLAtom* atoms;
      MLLine* next;
   };
   struct MLBitmapPlacement
   {
      S32 x, y, width, height;
      MLBitmapEntry* bitmap;
      MLBitmapPlacement* nextBeside;
      MLBitmapPlacement* next;
   };
   struct MLLineTag
   {
      S32 id;
      S32 y;
      MLLineTag* next;
   };

   enum Justify
   {
      JustifyLeft = 0,
      JustifyRight = 1,
      JustifyCenter = 2,
   };

   GuiMLTextCtrl();
   ~GuiMLTextCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiMLTextCtrl);

   bool onAdd() override;
   void afterInspectorApply() override;
   void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   const char* getValue() override;
   void setValue(const char* value) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;

   // Lays the text out (guiMLTextLayout.cpp), resizes the control to the
   // text's height, raises "onResize" and scrolls the cursor into view.
   virtual void reflowText();

   // ---- text
   // The first byteCount bytes of text (cut to maxChars when that is not
   // negative, at a character boundary) become the text.
   void setText(const char* text, U32 byteCount);
   // Appends text when byteCount is below maxChars (or maxChars < 0).
   void addText(const char* text, U32 byteCount, bool reformat);
   // The whole text as UTF-8 in a console return buffer.
   const char* getText();
   const Utf16Buffer& getTextBuffer() const { return mTextBuffer; }
   // True when position had to be clamped to the text.
   bool setCursorPosition(S32 position);
   S32 getCursorPosition() const { return mCursorPosition; }
   void clearSelection();
   void copySelection();
   bool isSelectionActive() const { return mSelectionActive; }
   S32 getSelStart() const { return mSelStart; }
   S32 getSelEnd() const { return mSelEnd; }

   // ---- editing (used by the edit control)
   // Inserts at most byteCount bytes of text at position, within maxChars;
   // false (and the denied sound) when nothing may be added.
   bool insertChars(const char* text, U32 byteCount, S32 position);
   void deleteChars(S32 start, S32 end);

   // ---- scrolling within a scroll parent
   void scrollToTag(S32 id);
   void scrollToTop();
   void scrollToBottom();
   void scrollToCursor();

   // ---- queries of the layout (each lays the text out first when stale)
   MLAtom* atomAt(const Point2I& localPoint);
   S32 positionAt(const Point2I& localPoint);
   // The cursor's x and its span from top to top + height.
   void cursorPoint(S32 position, S32* x, S32* top, S32* height);
   // The first line whose text end is not before position, else the last.
   MLLine* lineOf(S32 position);

   const MLLine* getLines() const { return mLines; }
   const MLBitmapPlacement* getPlacements() const { return mPlacements; }
   bool isLayoutStale() const { return mLayoutStale; }
   void markLayoutStale() { mLayoutStale = true; }
   bool linksDisabled() const { return mLinksDisabled; }
   MLLink* getPressedLink() const { return mPressedLink; }

   // fields
   S32 mLineSpacing;           // lineSpacing: stored and saved only
   bool mAllowColorChars;      // allowColorChars
   S32 mMaxChars;              // maxChars
   SimObjectPtr<AudioProfile> mDeniedSound;   // deniedSound
   InternedString mInitialText;               // text
   F32 mAlpha;                 // setAlpha

protected:
   void playDeniedSound();
   // Lays a stale text out before an input handler uses the layout; false
   // when the layout's callbacks deleted the control.
   bool freshLayout();
   void resetLayout();
   void freeResources();
   GuiControl* scrollParent() const;
   void drawAtomPart(MLAtom* atom, MLLine* line, S32 from, S32 to, bool selected, Point2I offset);

   // ---- layout (guiMLTextLayout.cpp)
   MLFontEntry* fontEntry(const char* face, U32 faceLength, U32 size);
   MLBitmapEntry* bitmapEntry(const char* file, U32 fileLength);
   // Applies a tag read at position at; unitOf gives the unit offset of
   // each byte of the tag's text.
   void applyTag(const MLMarkup::Tag& tag, const char* bytes, const U16* unitOf, S32 at);
   void scanText();
   MLStyle* writableStyle();
   void addPending(S32 start, S32 length);
   void fitPending(S32 position);
   bool fitSpan(S32 width);
   void endLine(S32 position);
   void endLinesBesidePlacements(S32 position);
   void placeBitmap(MLBitmapEntry* bitmap, S32 position);
   void dropFromBeside();
   bool hasPlacementBeside() const;
   GFont* styleFont(const MLStyle* style) const;

   template <class T>
   T* layoutRecord()
   {
      return new (mLayoutChunker.allocate(S32(sizeof(T)))) T();
   }

   bool mLinksDisabled;
   DataChunker mLayoutChunker;
   DataChunker mResourceChunker;
   MLLine* mLines;
   MLBitmapEntry* mBitmapEntries;
   // The entries by the hash of their names (a text may name many).
   Vector<MLBitmapEntry*> mBitmapBuckets;
   U32 mBitmapEntryCount = 0;
   MLBitmapPlacement* mPlacements;
   MLFontEntry* mFontEntries;
   MLLineTag* mLineTags;
   bool mLayoutStale;
   MLLink* mPressedLink;
   S32 mCursorPosition;
   Utf16Buffer mTextBuffer;
   bool mSelectionActive;
   S32 mSelStart;
   S32 mSelEnd;
   S32 mVerticalMoveX;
   bool mVerticalMoveXValid;
   S32 mSelAnchor;
   Point2I mMouseDownPoint;

   // ---- layout state (valid during a layout)
   S32 mScanPos;
   S32 mCurrentX, mCurrentY;
   S32 mLeftLimit, mRightLimit;
   S32 mClipLimit;
   S32 mJustify;
   S32 mDivStyle;
   Vector<S32> mTabStops;
   S32 mTabIndex;
   MLLink* mCurrentLink;
   MLStyle* mStyle;
   MLAtom* mPending;          // pieces not yet fitted, in order
   MLAtom* mPendingTail;      // the last of them while mPending is set
   MLAtom* mLineAtoms;        // the current line's pieces, in order
   MLAtom* mLineAtomsTail;
   MLLine* mLinesTail;
   S32 mLineStart;
   MLBitmapPlacement* mBeside;   // ends in the sentinel
   MLBitmapPlacement mSentinel;
   S32 mMaxY;

   // Fonts one layout may use (a font tag naming one more keeps the
   // current font), and the most a shadow may be offset in either axis.
   static constexpr S32 MaxFontsPerText = 32;
   static constexpr S32 MaxShadowOffset = 4096;
   S32 mFontEntryCount = 0;   // entries in mFontEntries
   U32 mLayoutNumber = 0;     // counts layouts, to mark the fonts each uses
   S32 mFontsUsed = 0;        // fonts the current layout used or tried to open
   bool mFontLimitWarned = false;
};
