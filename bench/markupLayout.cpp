// Markup text and chat lines.
//
// 1. Reflow of about 100 KB of markup (paragraphs with colour changes and
//    links) to a 600-pixel width in DejaVu Sans 14, beside Pango (PangoFT2)
//    laying out the same text, in the same font and width, from its own
//    markup; the ratio is printed.
// 2. One keystroke in the markup edit control: a character inserted in the
//    middle of a 4 KB page and the page laid out again, beside Pango setting
//    the changed text and laying it out.
// 3. 10,000 chat lines appended to a message vector shown by its control in
//    a scroll control: the cost per line of the first and of the last
//    thousand, which should stay flat.
// 4. Chat lines of 32 faces each, shown in a markup control and drawn: the
//    same 32 faces in every line, against 32 faces the machine lacks, new
//    in every line; the cost per line of each and their ratio. With
//    VELMIRA_BENCH_SYSTEM_FONTS=1 the whole benchmark runs under the
//    system's own font configuration instead of the pinned DejaVu one.
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiMLTextEditCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "gui/game/guiMessageVectorCtrl.h"
#include "gui/game/messageVector.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "guiEngine.h"

#include <SDL2/SDL.h>
#include <pango/pangoft2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
   const int kWidth = 800, kHeight = 600;
   const int kLayoutWidth = 600;

   bench::GuiEngine gEngine;


   // The same text in both markups: ours and Pango's.
   struct Texts
   {
      std::string ours;
      std::string pango;
   };

   Texts makeTexts(size_t bytes)
   {
      static const char* const words[] = {"blocks", "bounce", "around", "the", "walled", "arena", "while", "camera",
                                          "pans", "over", "a", "scene", "of", "sprites", "and", "chat", "lines"};
      static const char* const colours[] = {"ff8040", "40c0ff", "c8d7ff", "90ff90"};
      Texts t;
      unsigned n = 0;
      while (t.ours.size() < bytes)
      {
         std::string sentence;
         for (int w = 0; w < 12; w++)
            sentence += std::string(words[(n * 7 + unsigned(w) * 3) % 17]) + " ";
         switch (n % 4)
         {
         case 0:
            t.ours += sentence;
            t.pango += sentence;
            break;
         case 1:
            t.ours += std::string("<color:") + colours[n % 4] + ">" + sentence + "<color:ffffff>";
            t.pango += std::string("<span foreground=\"#") + colours[n % 4] + "\">" + sentence + "</span>";
            break;
         case 2:
            t.ours += "<a:gamelink_" + std::to_string(n) + ">" + sentence + "</a>";
            t.pango += "<u>" + sentence + "</u>";
            break;
         default:
            t.ours += sentence + "\n";
            t.pango += sentence + "\n";
            break;
         }
         n++;
      }
      return t;
   }

   struct Pango
   {
      PangoFontMap* map = nullptr;
      PangoContext* context = nullptr;
      PangoLayout* layout = nullptr;
      PangoFontDescription* font = nullptr;

      void open()
      {
         map = pango_ft2_font_map_new();
         pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72, 72);
         context = pango_font_map_create_context(map);
         layout = pango_layout_new(context);
         font = pango_font_description_from_string("DejaVu Sans");
         // The engine's size 14 is the cell height (ascent + descent): for
         // DejaVu Sans, 2384 font units of 2048 to the em, so an em of
         // 14 * 2048 / 2384 pixels.
         pango_font_description_set_absolute_size(font, 14.0 * 2048.0 / 2384.0 * PANGO_SCALE);
         pango_layout_set_font_description(layout, font);
         pango_layout_set_width(layout, kLayoutWidth * PANGO_SCALE);
         pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
      }
      int layOut(const std::string& markup)
      {
         pango_layout_set_markup(layout, markup.c_str(), int(markup.size()));
         int w = 0, h = 0;
         pango_layout_get_pixel_size(layout, &w, &h);
         return h;
      }
      void close()
      {
         pango_font_description_free(font);
         g_object_unref(layout);
         g_object_unref(context);
         g_object_unref(map);
      }
   };

   template <typename F>
   double bestMilliseconds(F work, int runs)
   {
      double best = 1e30;
      for (int i = 0; i < runs; i++)
      {
         auto t0 = std::chrono::steady_clock::now();
         work();
         best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      return best;
   }

   GuiControl* screen()
   {
      GuiControl* content = new GuiControl();
      content->mExtent.set(kWidth, kHeight);
      content->addToSim();
      return content;
   }
}

int main(int argc, char** argv)
{
   (void)argc;
   (void)argv;
   if (!gEngine.start("markup bench", "benchfonts", kWidth, kHeight, !std::getenv("VELMIRA_BENCH_SYSTEM_FONTS")))
      return 1;
   GuiCanvas* canvas = gEngine.canvas;
   Con::evalString("new GuiControlProfile(BenchText) { modal = true; fontType = \"DejaVu Sans\"; fontSize = 14;"
                   " fontColor = \"255 255 255 255\"; };");
   GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchText"));
   GuiControl* content = screen();
   canvas->setContent(content);

   Pango pango;
   pango.open();

   // 1. 100 KB of markup.
   {
      Texts texts = makeTexts(100 * 1024);
      GuiMLTextCtrl* ml = new GuiMLTextCtrl();
      ml->setProfile(profile);
      ml->mExtent.set(kLayoutWidth, 10);
      ml->addToSim();
      ml->setText(texts.ours.c_str(), U32(texts.ours.size()));
      ml->reflowText();   // glyphs made once, outside the timing
      pango.layOut(texts.pango);
      double ours = bestMilliseconds([&] { ml->reflowText(); }, 5);
      int pangoHeight = 0;
      double theirs = bestMilliseconds([&] { pangoHeight = pango.layOut(texts.pango); }, 5);
      int lines = 0;
      for (const GuiMLTextCtrl::MLLine* l = ml->getLines(); l; l = l->next)
         lines++;
      std::printf("reflow of %zu bytes of markup at %d pixels (DejaVu Sans 14): %.2f ms (%d lines, %d pixels high); "
                  "Pango %.2f ms (%d lines, %d pixels high); ratio %.3f\n",
                  texts.ours.size(), kLayoutWidth, ours, lines, ml->getHeight(), theirs,
                  pango_layout_get_line_count(pango.layout), pangoHeight, ours / theirs);
      ml->dispose();
   }

   // 2. One keystroke in a 4 KB page.
   {
      Texts texts = makeTexts(4 * 1024);
      GuiScrollCtrl* scroll = new GuiScrollCtrl();
      scroll->setProfile(profile);
      scroll->mExtent.set(kLayoutWidth + 20, 400);
      scroll->mForceHScrollBar = GuiScrollCtrl::AlwaysOff;
      scroll->addToSim();
      content->addObject(scroll);
      GuiMLTextEditCtrl* edit = new GuiMLTextEditCtrl();
      edit->setProfile(profile);
      edit->mExtent.set(kLayoutWidth, 10);
      edit->addToSim();
      scroll->addObject(edit);
      edit->setText(texts.ours.c_str(), U32(texts.ours.size()));
      edit->reflowText();
      const S32 middle = S32(edit->getTextBuffer().length() / 2);
      const int keys = 200;
      double ours = bestMilliseconds(
                       [&] {
                          for (int k = 0; k < keys; k++)
                          {
                             edit->insertChars("x", 1, middle);
                             edit->reflowText();
                          }
                       },
                       3) /
                    keys;
      std::string changed = texts.pango;
      const size_t at = changed.find(' ', changed.size() / 2);
      double theirs = bestMilliseconds(
                         [&] {
                            for (int k = 0; k < keys; k++)
                            {
                               changed.insert(at, "x");
                               pango.layOut(changed);
                            }
                         },
                         3) /
                      keys;
      std::printf("one keystroke in the markup edit control (a %zu-byte page laid out again): %.3f ms; Pango %.3f ms; "
                  "ratio %.3f\n",
                  texts.ours.size(), ours, theirs, ours / theirs);
      scroll->dispose();
   }

   // 3. 10,000 chat lines.
   {
      GuiScrollCtrl* scroll = new GuiScrollCtrl();
      scroll->setProfile(profile);
      scroll->mExtent.set(400, 300);
      scroll->mForceHScrollBar = GuiScrollCtrl::AlwaysOff;
      scroll->addToSim();
      content->addObject(scroll);
      GuiMessageVectorCtrl* view = new GuiMessageVectorCtrl();
      view->setProfile(profile);
      view->mExtent.set(380, 20);
      view->mAllowedMatches[0] = gStringTable->intern("item");
      view->addToSim();
      scroll->addObject(view);
      MessageVector* vector = new MessageVector();
      vector->addToSim();
      if (!view->attach(vector))
      {
         std::fprintf(stderr, "markup bench: the message vector control did not attach\n");
         return 1;
      }
      double perLine[10];
      for (int block = 0; block < 10; block++)
      {
         auto t0 = std::chrono::steady_clock::now();
         for (int i = 0; i < 1000; i++)
         {
            std::string line = "player" + std::to_string(i % 7) + ": line " + std::to_string(block * 1000 + i) +
                               " picks up item://sword number " + std::to_string(i) +
                               " and walks over the bridge to the arena";
            vector->insertLine(vector->getNumLines(), line.c_str(), i);
         }
         perLine[block] =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 1000;
      }
      std::printf("10,000 chat lines appended to a message vector shown in a scroll control: first thousand %.2f "
                  "us a line, last thousand %.2f us a line, ratio %.2f (%d pixels high)\n",
                  perLine[0], perLine[9], perLine[9] / perLine[0], view->getHeight());
      vector->dispose();
      scroll->dispose();
   }

   // 4. Chat lines naming faces seen before, and new faces.
   {
      GuiMLTextCtrl* status = new GuiMLTextCtrl();
      status->setProfile(profile);
      status->mExtent.set(kLayoutWidth, 40);
      status->addToSim();
      content->addObject(status);
      auto line = [&](const std::string& prefix) {
         std::string text;
         for (int k = 0; k < 32; k++)
            text += "<font:" + prefix + "F" + std::to_string(k) + ":12>x";
         status->setText(text.c_str(), U32(text.size()));
         status->reflowText();
         canvas->repaint();
      };
      const int lines = 100;
      line("Seen");
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < lines; i++)
         line("Seen");
      const double seen = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / lines;
      t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < lines; i++)
         line("New" + std::to_string(i));
      const double fresh = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / lines;
      std::printf("chat lines of 32 faces in a markup control (%s font configuration): the same faces %.3f ms a line, "
                  "new faces the machine lacks %.3f ms a line, ratio %.2f\n",
                  std::getenv("VELMIRA_BENCH_SYSTEM_FONTS") ? "system" : "pinned", seen, fresh, fresh / seen);
      status->dispose();
   }

   pango.close();
   gEngine.stop();
   return 0;
}
