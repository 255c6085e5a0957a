// A GUI file executed into an awake canvas, the way a game reads its
// dialogs: the input is script text run (under the step budget; a text with
// a loop the budget cannot count is not run) inside a fresh object system
// whose canvas shows the 640 x 480 control "Root"; the canvas then arranges
// and draws two frames on a hidden offscreen GL window, so every control the
// file made wakes, lays out its children and draws them.
#include "fuzzHarness.h"

#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"

#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"

namespace
{
   // The GL window and texture manager, made once per process; false when
   // the machine has no offscreen GL (every input is then skipped).
   bool guiFileCanvasSupport()
   {
      static bool ready = [] {
         fuzz::startEngine();
         fonttest::pinDejaVu();
         // Kept for the whole process (never torn down at exit: the GL
         // libraries stay loaded, so what they keep is reported by name).
         static qgltest::GLTestContext* gl = new qgltest::GLTestContext(640, 480);
         if (!gl->ready())
            return false;
         gPlatformState.renderingContext = SDL_GL_GetCurrentContext();
         TextureManager::create();
         GBitmap::registerResourceTypes();
         GFont::registerResourceType();
         return true;
      }();
      return ready;
   }

   void guiFileFrame(GuiCanvas* canvas)
   {
      glClear(GL_COLOR_BUFFER_BIT);
      canvas->drawFrame(false, false);
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (!guiFileCanvasSupport())
      return 0;
   fuzz::disarmScriptFunctions();
   fuzz::StepBudget::install();
   fuzz::freshWorld();
   Platform::makeDirectories("cache/");
   Con::writeVariable("$GUI::fontCacheDirectory", "cache");
   Con::evalString("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Arial\"; fontSize = 14; };"
                   "new GuiControl(Root) { profile = GuiDefaultProfile; extent = \"640 480\"; };");
   GuiCanvas* canvas = new GuiCanvas();
   if (!canvas->addToSim("Canvas"))
      return 0;
   gCanvas = canvas;
   canvas->setContent(dynamic_cast<GuiControl*>(Sim::findObject("Root")));
   canvas->setCursorShown(false);

   fuzz::StepBudget::reset();
   std::string text = fuzz::asText(data, size);
   // A loop at top level is run by no breakpoint the budget counts: such a
   // file is the game's own endless loop, not run here (as the script
   // target does).
   if (!fuzz::uncountedLoop(text.c_str()))
      Con::evalString(text.c_str(), false, "fuzz.gui");
   SimObjectPtr<GuiCanvas> alive = canvas;
   for (int pass = 0; pass < 2 && alive; pass++)
   {
      fuzz::StepBudget::reset();
      guiFileFrame(alive);
      Sim::advanceBy(100);
   }
   if (GuiCanvas* c = alive)
      c->dispose();
   gCanvas = nullptr;
   Sim::stopSim();
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   // The demo's dialogs, and the layout containers with numbers near their
   // bounds.
   for (const std::string& path : fuzz::listFiles(seeds.sourceDir + "/../demo/ui", ".gui"))
      seeds.add(std::filesystem::path(path).filename().string(), fuzz::readFile(path));
   const char* const kContainers[][2] = {
      {"stack", "GuiStackControl() { Padding = 2147483647; new GuiControl() { extent = \"20 20\"; };"
                " new GuiControl() { extent = \"20 20\"; }; }"},
      {"array", "GuiDynamicCtrlArrayControl() { extent = \"200 64\"; colSize = 64; rowSize = 2147483647;"
                " new GuiTextCtrl() { text = \"a\"; }; new GuiTextCtrl() { text = \"b\"; }; }"},
      {"columns", "GuiControlArrayControl() { colCount = 3; colSizes = \"2147483647 -1 5\"; rowSize = 20;"
                  " new GuiControl(); new GuiControl(); new GuiControl(); new GuiControl(); }"},
      {"frames", "GuiFrameSetCtrl() { rows = \"0 -2147483648\"; columns = \"0 100\"; new GuiControl();"
                 " new GuiControl(); new GuiControl(); new GuiControl(); }"},
      {"tabs", "GuiTabBookCtrl() { extent = \"300 200\"; TabMargin = 2147483647; MinTabWidth = 2147483647;"
               " new GuiTabPageCtrl() { text = \"one\"; }; new GuiTabPageCtrl() { text = \"two\"; }; }"},
      {"tree", "GuiTreeViewCtrl(FuzzTree) { tabSize = 2147483647; }"},
      {"textlist", "GuiTextListCtrl(FuzzList) { columns = \"0 2147483647\"; }"},
      {"rollout", "GuiRolloutCtrl() { Margin = \"2147483647 2147483647\"; new GuiControl(); }"},
      {"separator", "GuiSeparatorCtrl() { BorderMargin = 2147483647; extent = \"100 20\"; }"},
      {"slider", "GuiTextEditSliderCtrl(FuzzSlider) { range = \"0 10\"; increment = 1; }"},
   };
   for (const auto& [name, control] : kContainers)
      seeds.add(std::string(name) + ".gui", std::string("Root.add(new ") + control + ");\n");
   seeds.add("tree_items.gui", "Root.add(new GuiTreeViewCtrl(FuzzTree) { extent = \"200 200\"; });\n"
                               "%p = FuzzTree.insertItem(0, \"a\"); for (%i = 0; %i < 50; %i++) %p = "
                               "FuzzTree.insertItem(%p, \"b\" @ %i);\n");
   seeds.add("list_rows.gui", "Root.add(new GuiTextListCtrl(FuzzList) { columns = \"0 60\"; });\n"
                              "for (%i = 0; %i < 40; %i++) FuzzList.addRow(%i, \"row\" TAB %i);\n");
}
