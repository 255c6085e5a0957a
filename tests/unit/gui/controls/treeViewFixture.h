// The fixture of the tree view tests: a tree inside a scroll control on the
// offscreen canvas, with a profile whose bitmap is cut into 13 pieces of
// 16 x 16 (the expand buttons and lines), and a few script helpers.
#pragma once

#include "controlsFixture.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTreeViewCtrl.h"

namespace treetest
{
   using namespace ctltest;

   class TreeViewTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         // 13 pieces of 16 x 16 side by side, magenta separators.
         writePng("game/tree.png", 13 * 17, 18, [](U32 x, U32 y) {
            if (y == 0 || y == 17 || x % 17 == 16)
               return ColorI(255, 0, 255, 255);
            return ColorI(U8(20 + x / 17), 30, 30, 255);
         });
         Con::evalString(
            "new GuiControlProfile(TreeProfile) { fontType = \"Arial\"; fontSize = 14; bitmap = \"game/tree\";"
            "   fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fontColorNA = \"0 128 0 255\";"
            "   fontColorSEL = \"0 0 0 255\"; fillColorHL = \"0 0 255 255\"; canKeyFocus = true; };");
      }

      // A tree named name filling a 200 x 120 scroll control.
      GuiTreeViewCtrl* makeTree(const char* fields = "", const char* name = "Tree")
      {
         scroll = add<GuiScrollCtrl>(RectI(0, 0, W, H), "hScrollBar = alwaysOff; vScrollBar = alwaysOff;");
         std::string all = std::string("profile = TreeProfile; ") + fields;
         return add<GuiTreeViewCtrl>(RectI(0, 0, W, 20), all.c_str(), scroll, name);
      }

      static std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      static std::string call(GuiControl* c, const std::string& rest)
      {
         return eval("return " + std::to_string(c->getId()) + "." + rest + ";");
      }

      // The visible rows' display texts, separated by '|'.
      static std::string rows(GuiTreeViewCtrl* t)
      {
         std::string out;
         for (S32 r = 0; r < t->getShownCount(); r++)
            out += (r ? "|" : "") + t->shownRow(r)->displayText();
         return out;
      }

      // A canvas point inside row r (x pixels from the row's left).
      Point2I rowPoint(GuiTreeViewCtrl* t, S32 r, S32 x)
      {
         return t->localToScreen(Point2I(x, r * t->mItemHeight + t->mItemHeight / 2));
      }
      // x of the text of an item at tab level `level` (past its expand piece).
      S32 textX(GuiTreeViewCtrl* t, S32 level) { return level * t->mTabSize + 16 + t->mTextOffset + 3; }
      S32 buttonX(GuiTreeViewCtrl* t, S32 level) { return level * t->mTabSize + 4; }

      void clickAt(Point2I p, U8 modifiers = 0)
      {
         moveTo(p.x, p.y);
         button(true, KEY_BUTTON0, modifiers);
         button(false, KEY_BUTTON0, modifiers);
         frameNow() += 1000;
      }

      GuiScrollCtrl* scroll = nullptr;
   };
}
