// GuiRolloutCtrl: a collapsible section with a header showing its caption
// and one content child below it. Collapsing and expanding are animated over
// a few 32 ms ticks, the rollout changing its own height each tick and
// telling its parent (so a stack above it restacks); scripts hear
// onCollapsed and onExpanded when an animation ends.
#pragma once

#include "gui/shiny/guiTickCtrl.h"

class GuiRolloutCtrl : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   GuiRolloutCtrl();

   static void registerFields();
   DECLARE_CONOBJECT(GuiRolloutCtrl);

   bool onAdd() override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void noteChildResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;

   virtual void measureSections();
   virtual void sizeToContents();

   void tick() override;

   void startHeightAnimation(S32 target);
   void instantExpand();
   void instantCollapse();

   bool isExpanded() const { return mIsExpanded; }
   bool isAnimating() const { return mIsAnimating; }
   const RectI& getHeader() const { return mHeader; }
   const RectI& getExpanded() const { return mExpanded; }

   // fields
   InternedString mCaption;   // Caption
   Point2I mMargin;           // Margin
   S32 mDefaultHeight;        // DefaultHeight
   bool mCanCollapse;         // ClickCollapse

protected:
   const Vector<RectI>* pieces() const;

   bool mIsExpanded;
   bool mIsAnimating;
   bool mCollapsing;
   S32 mAnimateDestHeight;
   S32 mAnimateStep;
   RectI mHeader;
   RectI mExpanded;
   RectI mChildRect;

private:
   static bool setCollapsedField(ConsoleObject* object, const char* text);
   static const char* getCollapsedField(ConsoleObject* object, const char* text);
   bool mCollapsedStorage;   // the Collapsed field's slot; reads come from the state
};
