// GuiEditorRuler: a pixel ruler along the edge of the scroll control that
// shows the tree being edited. Wider than high it runs horizontally, else
// vertically; its ticks follow the scroll position of the GuiScrollCtrl
// named by refCtrl: a long tick every 100 pixels, a middle one every 20 and
// a short one every 10. It has no labels.
#pragma once

#include "gui/core/guiControl.h"

class GuiEditorRuler : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiEditorRuler();
   static void registerFields();
   DECLARE_CONOBJECT(GuiEditorRuler);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void preRender() override;

   InternedString mRefCtrl;   // refCtrl

private:
   // The scroll position of the referenced scroll control ((0, 0) without one).
   Point2I scrollOffset() const;
};
