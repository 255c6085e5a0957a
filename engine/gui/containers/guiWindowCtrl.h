// GuiWindowCtrl: a movable, resizable frame with a title bar and close,
// maximize and minimize buttons, holding other controls. Sibling windows
// come to the front when clicked, Ctrl+Tab cycles between them, Tab cycles
// inside one, and minimized windows line up along the parent's bottom edge.
// The frame, title bar and buttons are pieces of the profile's bitmap array.
#pragma once

#include "gui/controls/guiTextCtrl.h"
#include "qgl/textureManager.h"

class GuiWindowCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   GuiWindowCtrl();
   ~GuiWindowCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiWindowCtrl);

   void chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   GuiControl* hitTest(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   GuiControl* prevTabStop(GuiControl* from, bool firstCall = true) override;
   GuiControl* nextTabStop(GuiControl* from, bool firstCall = true) override;
   bool onKeyDown(const ControlEvent& event) override;

   void placeTitleButtons();
   void bringToFront();
   // True only when all five cursors exist; looks them up again while any
   // is missing.
   bool findResizeCursors();
   // The minimized slot; whether the window is minimized and visible.
   bool getMinimizedSlot(S32& slot);

   // The Tab cycle of a window or tab page: the next (or previous) tab stop
   // after from among owner's children, wrapping to owner's first (or last)
   // one; none when from is not inside owner. The result is remembered as
   // owner's focus.
   static GuiControl* cycleTabStop(GuiControl* owner, GuiControl* from, bool firstCall, bool forward);

   bool isMinimized() const { return mMinimized; }
   bool isMaximized() const { return mMaximized; }
   S32 getTabIndex() const { return mTabIndex; }
   S32 getTitleHeight() const { return mTitleHeight; }
   const RectI& getCloseRect() const { return mCloseButton; }
   const RectI& getMaximizeRect() const { return mMaximizeButton; }
   const RectI& getMinimizeRect() const { return mMinimizeButton; }

   // fields
   bool mResizeWidth;            // resizeWidth
   bool mResizeHeight;           // resizeHeight
   bool mCanMove;                // canMove
   bool mCanClose;               // canClose
   bool mCanMinimize;            // canMinimize
   bool mCanMaximize;            // canMaximize
   Point2I mMinSize;             // minSize
   InternedString mCloseCommand; // closeCommand

protected:
   GuiWindowCtrl* parentWindowAt(U32 index) const;
   bool pointOnButton(const RectI& rect, const Point2I& point) const;
   void restoreSaved(const Point2I& parentExtent);

   S32 mTitleHeight;
   S32 mResizeRightWidth;
   S32 mResizeBottomHeight;
   RectI mCloseButton, mMaximizeButton, mMinimizeButton;
   bool mClosePressed, mMaximizePressed, mMinimizePressed;
   bool mMouseMovingWin, mResizeWidthActive, mResizeHeightActive;
   bool mMinimized, mMaximized;
   RectI mStandardBounds;
   S32 mMinimizeIndex;
   S32 mTabIndex;
   Point2I mMouseDownPosition;
   RectI mOrigBounds;

   SimObjectPtr<GuiCursor> mDefaultCursor, mLeftRightCursor, mUpDownCursor, mNWSECursor, mNESWCursor;
   // The texture, pieces and title sizes come from the profile they were
   // taken from; a window given another profile (by script, or because its
   // profile was deleted) takes them again from the live one before use.
   bool takeProfilePieces();
   const Vector<RectI>* profilePieces();

   TextureRef mTexture;
   SimObjectPtr<GuiControlProfile> mPiecesProfile;
};
