// GuiFormCtrl: a panel with a caption bar on top and one content child below
// it; optionally a menu bar in its caption area, and, when Movable, dragged
// by the caption bar within its parent. A caption too long for the bar is
// shortened with "...". Nested forms are saved with their parent form; any
// other content child is not.
#pragma once

#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiFormCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiFormCtrl();
   ~GuiFormCtrl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiFormCtrl);

   bool onAdd() override;
   void addObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;

   GuiControl* getMenuBar() const { return mMenuBar; }
   S32 getBarHeight() const { return mBarHeight; }
   // The caption as drawn (shortened when it does not fit).
   const char* shownCaption() const;

   // fields
   InternedString mCaption;          // Caption
   InternedString mContentLibrary;   // ContentLibrary
   InternedString mContent;          // Content
   bool mMovable;                    // Movable
   bool mHasMenu;                    // HasMenu

protected:
   const Vector<RectI>* pieces() const;

   SimObjectPtr<GuiControl> mMenuBar;
   Resource<GFont> mFont;
   S32 mThumbSize;   // caption inset
   S32 mBarHeight;
   InternedString mSmallCaption;
   bool mUseSmallCaption;
   bool mMouseOver;
   bool mDepressed;
   bool mMouseMovingWin;
   Point2I mMouseDownPosition;
   RectI mOrigBounds;
};
