// The markup text layout over any text: tags with hostile sizes, colours,
// margins, clips, tab stops, nesting and lengths, in a font of fixed metrics
// that stands in for every face (so no system font is opened and any face a
// tag names is had at once). The first byte picks the control's width;
// the layout's lines and pieces must stay inside the text, and every query
// (piece and position under points, cursor points) must answer within it.
// The layout is then drawn (through the GL entry table, whose entries stay
// on their stubs: every position, clip and shadow is worked out as for a
// screen), with a selection over part of it. Stripping the tags must give at
// most 63 bytes. Each input has a control of its own, and the fonts it
// opened are purged every few inputs, so a run stays small.
#include "fuzzHarness.h"

#include "fixtures/fixedMetricFont.h"
#include "gui/controls/guiMLMarkup.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiTypes.h"

#include <algorithm>
#include <cstring>

namespace
{
   // Every face is the fixed-metric font.
   PlatformFont* anyMarkupFace(const UTF8*, U32 size, U32)
   {
      return size ? new fixedfont::FixedMetricFont(size) : nullptr;
   }

   // The control, with its selection set directly.
   class FuzzMarkupCtrl : public GuiMLTextCtrl
   {
   public:
      void select(S32 start, S32 end)
      {
         mSelectionActive = true;
         mSelStart = start;
         mSelEnd = end;
      }
   };

   GuiControlProfile* markupProfile()
   {
      static GuiControlProfile* profile = nullptr;
      if (!profile)
      {
         setPlatformFontFactory(anyMarkupFace);
         // Font caches would be written when purged fonts go: the cache
         // folder lies under a plain file, so nothing is written.
         fuzz::writeFile("markup-no-cache", "", 0);
         Con::writeVariable("$GUI::fontCacheDirectory", "markup-no-cache/fonts");
         Con::evalString("new GuiControlProfile(FuzzMarkupProfile) { fontType = \"FixedTest\"; fontSize = 6; "
                         "fillColorHL = \"10 20 30 255\"; };");
         profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("FuzzMarkupProfile"));
      }
      return profile;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // With the texture manager: the font sheets go with their fonts.
   fuzz::startTextures();
   if (size < 1)
      return 0;
   GuiControlProfile* profile = markupProfile();
   FuzzMarkupCtrl* c = new FuzzMarkupCtrl();
   c->addToSim();
   c->setProfile(profile);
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
   // Drawn whole and through a clip, at a place of the canvas and with
   // part of the text selected.
   c->onRender(Point2I(3, -7), RectI(0, 0, 640, 480));
   c->select(length / 4, length / 2);
   c->onRender(Point2I(-width / 2, 5), RectI(width / 4, 2, width / 2 + 1, 40));

   const char* stripped = stripMarkup(text.c_str());
   if (!stripped || std::strlen(stripped) > 63)
      std::abort();
   c->dispose();
   static U32 inputs = 0;
   if (++inputs % 64 == 0)
      gResourceManager->purge();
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
   seeds.add("drawn", std::string("\x40") + "<div:1><shadow:2:-3><shadowcolor:ff0000>shadowed <a:x>link</a> text "
                                           "<clip:20>clipped words</clip><just:right>right\n<font:Other:30>big");
   std::string faces = "\x60";
   for (int i = 0; i < 40; i++)
      faces += "<font:Face" + std::to_string(i) + ":" + std::to_string(1 + i % 64) + ">x";
   seeds.add("faces", faces);
}
