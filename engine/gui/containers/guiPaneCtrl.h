// GuiPaneControl: a collapsible panel. A caption bar with a collapse
// indicator on top and one content child below; clicking the bar (when
// collapsable) collapses the pane to the bar's height and hides the content,
// or expands it back to the size it had. The caption can come from the
// language tables through captionID.
#pragma once

#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiPaneControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiPaneControl();
   ~GuiPaneControl() override;

   static void registerFields();
   DECLARE_CONOBJECT(GuiPaneControl);

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseMove(const ControlEvent& event) override;
   void onMouseEnter(const ControlEvent& event) override;
   void onMouseLeave(const ControlEvent& event) override;

   // The number held by the global variable of that name.
   virtual void setCaptionID(const char* id);
   // The string with that number in the control's language table.
   virtual void setCaptionID(S32 id);

   void setCollapsed(bool value);
   bool isCollapsed() const { return mCollapsed; }
   S32 getBarHeight() const { return mBarHeight; }

   // fields
   InternedString mCaption;     // caption
   InternedString mCaptionID;   // captionID
   bool mCollapsable;           // collapsable
   bool mBarBehindText;         // barBehindText

protected:
   const Vector<RectI>* pieces() const;
   S32 drawCaption(const Point2I& at);

   bool mCollapsed;
   Point2I mOriginalExtent;
   Resource<GFont> mFont;
   S32 mThumbSize;   // caption inset
   S32 mBarHeight;
   bool mMouseOver;
   bool mDepressed;
};
