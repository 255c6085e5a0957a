// GuiConsole: the console's in-memory log as a one-column grid of lines,
// coloured by message level (normal, warning, error). Inside a
// GuiScrollCtrl it follows the log as it grows and stays at the bottom
// while the view is there.
#pragma once

#include "gui/controls/guiArrayCtrl.h"
#include "qgl/gFont.h"

class GuiConsole : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   GuiConsole();
   ~GuiConsole() override;
   DECLARE_CONOBJECT(GuiConsole);

   bool onWake() override;
   void preRender() override;
   void drawCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

   // Width of the widest of entries first .. last, plus 6 (0 for an empty
   // range).
   S32 lineWidth(S32 first, S32 last);

private:
   Resource<GFont> mLogFont;
};
