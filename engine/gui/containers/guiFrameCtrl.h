// GuiFrameSetCtrl divides its area into a grid of frames, columns by rows,
// separated by dividers of a fixed width that the user can drag. Children
// fill the frames row by row; each frame keeps a minimum size that limits
// how far a divider can go.
#pragma once

#include "gui/core/guiControl.h"

#include <vector>

class GuiFrameSetCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum FrameState
   {
      AlwaysOn = 0,
      AlwaysOff = 1,
      Dynamic = 2,
   };
   enum HitKind
   {
      VerticalHit = 0,     // a column divider
      HorizontalHit = 1,   // a row divider
      CrossingHit = 2,     // both, where they cross
      NoHit = 3,
   };

   // The settings of one frame (child), in child order.
   struct FrameSettings
   {
      S32 borderWidth = 4;
      S32 borderEnable = Dynamic;
      S32 borderMovable = Dynamic;
      Point2I minExtent;
   };

   GuiFrameSetCtrl();
   ~GuiFrameSetCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiFrameSetCtrl);

   bool onAdd() override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;
   void chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   bool reorderChild(SimObject* object, SimObject* target) override;
   void noteChildResized(GuiControl* child) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;

   void arrangeFrames(bool balance);
   // How many times every child was arranged, for the tests.
   U32 getArrangements() const { return mArrangements; }
   // The divider under a control-local point; records the hit.
   S32 dividerAt(const Point2I& point);
   S32 checkDividerMovable();
   void dividerRange(S32& lowX, S32& highX, S32& lowY, S32& highY);
   void scaleOffsets(const Point2I& newExtent);

   FrameSettings* frameSettings(U32 childIndex);
   S32 getHitKind() const { return mCurHitRegion; }

   // fields
   Vector<S32> mColumnOffsets;   // columns
   Vector<S32> mRowOffsets;      // rows
   S32 mBorderWidth;             // borderWidth
   ColorI mBorderColor;          // borderColor
   S32 mBorderEnable;            // borderEnable
   S32 mBorderMovable;           // borderMovable
   bool mAutoBalance;            // autoBalance
   S32 mFudgeFactor;             // fudgeFactor

protected:
   // Which divider a point is on, without recording it.
   S32 findHit(const Point2I& point, S32& column, S32& row, Point2I& offset) const;
   bool findCursors();
   void endDrag();

   // Places child number k in its frame (or out of view past the grid).
   void placeFrame(GuiControl* child, U32 k);
   // What the last arrangement placed the frames with; while it stands, a
   // child added past the grid's last frame but one is placed alone, as an
   // arrangement would place it. Every child is arranged once more before
   // the next frame after such an addition (the control's layout state), to
   // take in what the set was not told; children reordered are arranged
   // before they are next drawn, hit or read.
   void layOutChildren() override;
   struct Kept
   {
      Vector<S32> columns, rows;
      S32 width = 0, height = 0, border = 0;
   };
   bool keptStands() const;
   bool mKeptValid = false;
   Kept mKept;
   GuiControl* mPlacing = nullptr;   // the child being added or placed alone
   U32 mArrangements = 0;

   std::vector<FrameSettings> mFrames;
   SimObjectPtr<GuiCursor> mMoveCursor, mUpDownCursor, mLeftRightCursor, mDefaultCursor;
   S32 mCurHitRegion;
   S32 mCurVerticalHit;     // column divider index, -1 when none
   S32 mCurHorizontalHit;   // row divider index, -1 when none
   Point2I mLocOnDivider;
};
