// The markup text layout over any text: tags with hostile sizes, colours,
// margins, clips, tab stops, nesting and lengths, in a font of fixed metrics
// (so no system font is needed). The first byte picks the control's width;
// the layout's lines and pieces must stay inside the text, and every query
// (piece and position under points, cursor points) must answer within it.
// Stripping the tags must give at most 63 bytes.
#include "fuzzHarness.h"

#include "fixtures/fixedMetricFont.h"
#include "gui/controls/guiMLMarkup.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiTypes.h"

#include <algorithm>
#include <cstring>

namespace
{
   GuiMLTextCtrl* control()
   {
      static fixedfont::FixedFontScope fixedFont;
      static GuiMLTextCtrl* ctrl = nullptr;
      if (!ctrl)
      {
         Con::evalString("new GuiControlProfile(FuzzMarkupProfile) { fontType = \"FixedTest\"; fontSize = 6; };");
         ctrl = new GuiMLTextCtrl();
         ctrl->addToSim();
         ctrl->setProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("FuzzMarkupProfile")));
      }
      return ctrl;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size < 1)
      return 0;
   GuiMLTextCtrl* c = control();
   const S32 width = 1 + S32(data[0]) * 2;
   c->resize(Point2I(0, 0), Point2I(width, 10));
   std::string text = fuzz::asText(data + 1, size - 1);
   c->setText(text.c_str(), U32(text.size()));
   c->reflowText();

   const S32 length = S32(c->getTextBuffer().length());
   S32 lastY = -1;
   for (const GuiMLTextCtrl::MLLine* line = c->getLines(); line; line = line->next)
   {
      if (line->y < lastY || line->textStart < 0 || line->textStart + line->textLength > length)
         std::abort();
      lastY = line->y;
      for (const GuiMLTextCtrl::MLAtom* a = line->atoms; a; a = a->next)
         if (a->textStart < 0 || a->textLength <= 0 || a->textStart + a->textLength > length)
            std::abort();
   }
   const S32 yStep = std::max(7, c->getHeight() / 48), xStep = std::max(13, width / 16);
   for (S32 y = -5; y < c->getHeight() + 10; y += yStep)
      for (S32 x = -5; x < width + 10; x += xStep)
      {
         c->atomAt(Point2I(x, y));
         S32 p = c->positionAt(Point2I(x, y));
         if (p < -1 || p > length)
            std::abort();
      }
   for (S32 p = 0; p <= length; p += 1 + length / 64)
   {
      S32 x, top, height;
      c->cursorPoint(p, &x, &top, &height);
   }
   const char* stripped = stripMarkup(text.c_str());
   if (!stripped || std::strlen(stripped) > 63)
      std::abort();
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("plain", std::string("\x40") + "hello world, a line that wraps more than once here\nnext\tcol");
   seeds.add("styles", std::string("\x60") + "<color:ff0000>r<spush><color:00ff0080>g<spop><spop><shadow:1:2>"
                                            "<shadowcolor:102030>s<linkcolor:0000ff><linkcolorhl:ff00ff>"
                                            "<a:gamelink1>l</a><a:http://x>t</a>");
   seeds.add("fonts", std::string("\x50") + "<font:FixedTest:1>a<font:FixedTest:64>b<font:FixedTest:0>c"
                                            "<font:FixedTest:65>d<font:Nope:12>e<font::>f");
   seeds.add("layout", std::string("\x30") + "<tab:10,40,20><just:center>a\tb\tc<just:right>d<lmargin:30>"
                                            "<rmargin%:80>words and words<clip:12>clipped text</clip><div:1>"
                                            "x<br><lmargin%:-5><rmargin:-3>gone<sbreak><tag:1><tag:1>");
   seeds.add("hostile", std::string("\x01") + "<lmargin:2147483647><clip:-2147483648><tab:99999999999,-1,>"
                                            "<rmargin%:2147483647>x<shadow:-2147483648:2147483647>y" +
                           std::string(1200, '<') + "<a:" + std::string(2000, 'z') + ">");
   seeds.add("bitmaps", std::string("\x20") + "<bitmap:none>a<bitmapk:missing.png>b<bitmap:>c");
}
