// GuiMessageVectorCtrl: shows the lines of one MessageVector as word-wrapped
// text, one message after another, and grows its height to them; it sits in
// a scroll control and follows new lines while scrolled to the bottom. Words
// beginning with one of up to 16 script-given prefixes and "://" are links,
// drawn in the match colour and underlined; a click on one raises
// urlClickCallback with its text (data only: nothing is opened). The control
// keeps, per message line, its links, its wrapped rows and their drawing
// segments, updated line by line as the vector reports changes.
#pragma once

#include "console/simObject.h"
#include "gui/core/guiControl.h"
#include "gui/game/messageVector.h"

#include <vector>

class GFont;

class GuiMessageVectorCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      MaxMatches = 16,
   };

   // A link of a line: pattern index and its first and last characters.
   struct LineMatch
   {
      S32 pattern;
      S32 first, last;
   };
   // A piece of a line after splitting and wrapping (last = first - 1 when
   // empty).
   struct LineWrap
   {
      S32 first, last;
   };
   struct DisplaySegment
   {
      S32 matchIndex;   // -1 plain text, else the link's index in the line's matches
      S32 first, last;
   };
   struct LineLayout
   {
      S32 firstRow = 0;
      std::vector<std::vector<DisplaySegment>> rows;
   };

   GuiMessageVectorCtrl();
   ~GuiMessageVectorCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiMessageVectorCtrl);

   void onRemove() override;
   void onParentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;

   // The vector's spectator messages.
   virtual void lineInserted(U32 index);
   virtual void lineDeleted(U32 index);
   virtual void vectorRemoved();

   bool attach(MessageVector* vector);
   void detach();
   MessageVector* getAttached() const { return mAttached; }

   // The row height: the profile font's height plus lineSpacing.
   S32 rowHeight() const;
   // The line and link under a point in the control's own space; false when
   // none.
   bool pick(const Point2I& localPoint, S32* line, S32* match);

   const std::vector<std::vector<LineMatch>>& getLineMatches() const { return mLineMatches; }
   const std::vector<std::vector<LineWrap>>& getLineWraps() const { return mLineWraps; }
   const std::vector<LineLayout>& getLineLayout() const { return mLineLayout; }

   // fields
   S32 mLineSpacing;                  // lineSpacing
   S32 mLineContinuedIndex;           // lineContinuedIndex
   InternedString mAllowedMatches[MaxMatches];   // allowedMatches
   ColorI mMatchColor;                // matchColor
   S32 mMaxColorIndex;                // maxColorIndex

private:
   static void spectatorCallback(void* userData, MessageVector::MessageCode message, U32 index);
   GFont* font() const;
   void findMatches(U32 index);
   void wrapLine(U32 index);
   void buildSegments(U32 index);
   // firstRow of the lines from index on.
   void updateRowsFrom(U32 index);
   void resizeToRows();

   SimObjectPtr<MessageVector> mAttached;
   bool mMouseDown;
   S32 mDownLine;
   S32 mDownMatch;
   std::vector<std::vector<LineMatch>> mLineMatches;
   std::vector<std::vector<LineWrap>> mLineWraps;
   std::vector<LineLayout> mLineLayout;
};
