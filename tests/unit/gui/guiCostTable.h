// What a screen built from thousands of children or rows costs, for every
// GUI control class the engine registers (walked from the class registry):
// n children added one by one (and, for the list classes, n rows), one
// edited, one removed, one frame drawn; then, for the classes that hold
// children, every other child hidden, every child resized, a tenth more
// added at the front and a tenth inserted in the middle, the control itself
// resized, each change followed by a frame; a scroll; then the same screen
// read from a .gui file, as a game loads one, and drawn; then n lines of
// markup that size themselves to their text, drawn for the first time. A
// list class with rows edited by id takes a tenth of them out by id, each
// followed by a read by index, and puts a row in at the front. Each step
// has its CPU time and its work: the layout calls the children get (every
// child is a CostTableRow or a CostTableLine, which count them; a tab book
// takes a row as a page). After each change the places a script reads of
// a few children are those the next frame draws them at.
//
// The unit tests and the container benchmark share it: the tests hold the
// work to linear growth, the benchmark prints the times up to 100,000.
#pragma once

#include "console/console.h"
#include "console/consoleObject.h"
#include "console/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "qgl/gBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace costtable
{
   // A child that counts every layout call it gets.
   class CostTableRow : public GuiTabPageCtrl
   {
      typedef GuiTabPageCtrl Parent;

   public:
      DECLARE_CONOBJECT(CostTableRow);
      static U64& calls()
      {
         static U64 count = 0;
         return count;
      }
      void resize(const Point2I& position, const Point2I& extent) override
      {
         calls()++;
         Parent::resize(position, extent);
      }
      void onParentResized(const Point2I& oldExtent, const Point2I& newExtent) override
      {
         calls()++;
         Parent::onParentResized(oldExtent, newExtent);
      }
      void setVisible(bool value) override
      {
         calls()++;
         Parent::setVisible(value);
      }
   };
   IMPLEMENT_CONOBJECT(CostTableRow);

   // A line of markup that sizes itself to its text, counting its layout
   // calls with the rows'.
   class CostTableLine : public GuiMLTextCtrl
   {
      typedef GuiMLTextCtrl Parent;

   public:
      DECLARE_CONOBJECT(CostTableLine);
      void resize(const Point2I& position, const Point2I& extent) override
      {
         CostTableRow::calls()++;
         Parent::resize(position, extent);
      }
      void onParentResized(const Point2I& oldExtent, const Point2I& newExtent) override
      {
         CostTableRow::calls()++;
         Parent::onParentResized(oldExtent, newExtent);
      }
   };
   IMPLEMENT_CONOBJECT(CostTableLine);

   // How scripts fill the list classes derived from a class with rows: the
   // texts name the control $S, the row $I and the row in the middle $H.
   struct RowFamily
   {
      const char* base;
      const char* setup;    // run once before the rows
      const char* add;
      const char* edit;     // empty: the class edits no row
      const char* remove;   // empty: the class removes no single row
      const char* cleanup;
      // Run for a tenth of the rows, $I from 0: a row taken out by id and
      // one put in at the front, with reads by index between (empty: the
      // class has no such edits).
      const char* churn = "";
   };
   inline const std::vector<RowFamily>& rowFamilies()
   {
      static const std::vector<RowFamily> families = {
         {"GuiTextListCtrl", "", "$S.addRow($I, \"row $I\" TAB \"second column\");",
          "$S.setRowById($H, \"edited row\");", "$S.removeRowById($H);", "",
          "$S.removeRowById($I); $S.getRowId(0); $S.addRow($I + 10000000, \"moved $I\", 0); $S.getRowText(1);"},
         {"GuiListBoxCtrl", "", "$S.addItem(\"row $I\");", "$S.setItemText($H, \"edited row\");",
          "$S.deleteItem($H);", ""},
         {"GuiTreeViewCtrl", "", "$S.insertItem(0, \"row $I\", \"\");", "$S.editItem($H, \"edited row\", \"\");",
          "$S.removeItem($H);", ""},
         {"GuiPopUpMenuCtrl", "", "$S.add(\"row $I\", $I);", "", "", ""},
         {"GuiPopUpMenuCtrlEx", "", "$S.add(\"row $I\", $I);", "", "", ""},
         {"GuiMessageVectorCtrl", "new MessageVector(CostLines); $S.attach(CostLines);",
          "CostLines.pushBackLine(\"row $I\", $I);", "", "CostLines.deleteLine($H);",
          "if (isObject(CostLines)) CostLines.delete();"},
      };
      return families;
   }

   // List classes whose rows no script adds one by one, and why.
   inline const char* rowsLeftOut(const std::string& name)
   {
      if (name == "GuiArrayCtrl")
         return "a bare grid: its size is set, it holds no rows";
      if (name == "GuiConsole")
         return "shows the console's own log";
      if (name == "DbgFileView")
         return "shows the lines of a file it opens";
      return nullptr;
   }

   inline bool derivesFrom(AbstractClassRep* rep, const char* base)
   {
      for (AbstractClassRep* r = rep; r; r = r->getParentClass())
         if (std::strcmp(r->getClassName(), base) == 0)
            return true;
      return false;
   }

   // The row family of a class: the nearest base that has one.
   inline const RowFamily* rowFamily(AbstractClassRep* rep)
   {
      for (AbstractClassRep* r = rep; r; r = r->getParentClass())
         for (const RowFamily& family : rowFamilies())
            if (std::strcmp(r->getClassName(), family.base) == 0)
               return &family;
      return nullptr;
   }

   // A class that shows rows: the grid controls and the list box.
   inline bool isListClass(AbstractClassRep* rep)
   {
      return derivesFrom(rep, "GuiArrayCtrl") || derivesFrom(rep, "GuiListBoxCtrl") || rowFamily(rep) != nullptr;
   }

   // The classes the table walks: every GUI control class but the canvas
   // (the root the walked controls stand in) and the rows only an inspector
   // makes for a field of the object it inspects.
   inline const char* classLeftOut(const std::string& name)
   {
      if (name == "GuiCanvas" || name == "GuiEffectCanvas")
         return "the canvas is the root the walked controls stand in";
      if (name.rfind("GuiInspectorType", 0) == 0 || name == "GuiInspectorField" ||
          name == "GuiInspectorDatablockField" || name == "GuiInspectorDynamicField")
         return "a row an inspector makes for one field of the object it inspects";
      if (name == "CostTableRow" || name == "CostTableLine")
         return "the counting children themselves";
      return nullptr;
   }
   inline std::vector<AbstractClassRep*> walkedClasses(const std::function<bool(const std::string&)>& keep)
   {
      std::vector<AbstractClassRep*> out;
      for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
         if (derivesFrom(rep, "GuiControl") && !classLeftOut(rep->getClassName()) && keep(rep->getClassName()))
            out.push_back(rep);
      std::sort(out.begin(), out.end(), [](AbstractClassRep* a, AbstractClassRep* b) {
         return std::strcmp(a->getClassName(), b->getClassName()) < 0;
      });
      return out;
   }

   // A profile bitmap of 40 pieces of 6 x 6 between magenta separators, so
   // every control that cuts its look from pieces wakes with enough.
   inline bool writePieces(const char* path)
   {
      const U32 count = 40, w = 6, h = 6;
      GBitmap bitmap(count * (w + 1), h + 2, false, GBitmap::RGBA);
      for (U32 y = 0; y < h + 2; y++)
         for (U32 x = 0; x < count * (w + 1); x++)
         {
            const bool separator = y == 0 || y == h + 1 || x % (w + 1) == w;
            const U32 n = x / (w + 1);
            U8* t = bitmap.getTexelAddress(x, y);
            t[0] = separator ? 255 : U8(20 + 5 * n);
            t[1] = separator ? 0 : U8(200 - 4 * n);
            t[2] = separator ? 255 : U8(60 + 3 * n);
            t[3] = 255;
         }
      FileStream file;
      return gResourceManager->openForWriting(file, path) && bitmap.savePng(file);
   }

   // Some classes are walked more than once, with fields that make them
   // lay out another way (a stack from its far edge).
   inline std::vector<std::string> fieldVariants(const std::string& name)
   {
      if (name == "GuiStackControl")
         return {"", "VertStacking = \"Bottom to Top\";", "StackingType = Horizontal; HorizStacking = \"Right to Left\";"};
      return {""};
   }

   enum Step
   {
      Add,
      Edit,
      Remove,
      Frame,
      Hide,
      Resize,
      Front,
      Middle,
      ResizeBox,
      Scroll,
      Churn,
      GuiExec,
      GuiFrame,
      Reflow,
      StepCount
   };
   inline const char* stepName(int step)
   {
      static const char* const names[] = {"add",    "edit",     "remove",    "frame", "hide",  "resize rows",
                                          "front",  "middle",   "resize box", "scroll", "churn", "exec .gui",
                                          "frame .gui", "reflow"};
      return names[step];
   }

   struct Costs
   {
      double ms[StepCount] = {};
      U64 work[StepCount] = {};
      bool measured[StepCount] = {};
      std::string failure;   // empty when the control took part whole
   };

   inline double cpuMs()
   {
      timespec t;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
   }

   inline std::string replaceAll(std::string text, const std::string& from, const std::string& to)
   {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
         text.replace(at, from.size(), to);
      return text;
   }

   // Fills the subject's script text for row or child i.
   inline std::string rowScript(const char* pattern, S32 i, S32 n)
   {
      std::string text = replaceAll(pattern, "$S", "CostSubject");
      text = replaceAll(text, "$H", std::to_string(n / 2));
      return replaceAll(text, "$I", std::to_string(i));
   }

   inline const char* const kChild = "new CostTableRow() { Extent = \"200 18\"; text = \"row $I\"; }";
   inline const char* const kLine =
      "new CostTableLine() { Position = \"0 \" @ $costRow * 16; Extent = \"300 14\"; text = \"line \" @ $costRow @ "
      "\" of <b>markup</b>, long enough to wrap at three hundred pixels into a second line\"; }";

   // One class at n children (rows for a list class): the steps run on the
   // canvas's content, which must be 1920 x 1080; frame() draws one frame.
   // profile names a profile every class can wake with; guiPath is where the
   // .gui file is written.
   inline Costs measure(AbstractClassRep* rep, S32 n, GuiControl* content, const std::function<void()>& frame,
                        const std::string& profile, const std::string& guiPath, const std::string& variant = "")
   {
      Costs costs;
      const std::string name = rep->getClassName();
      const RowFamily* family = isListClass(rep) ? rowFamily(rep) : nullptr;
      auto eval = [](const std::string& script) { return std::string(Con::evalString(script.c_str())); };
      auto step = [&](int which, const std::function<void()>& work) {
         CostTableRow::calls() = 0;
         const double start = cpuMs();
         work();
         costs.ms[which] = cpuMs() - start;
         costs.work[which] = CostTableRow::calls();
         costs.measured[which] = true;
      };
      // Controls a class refused (a form takes one child) and had no parent
      // to pass to stay in the GUI's group: they go with the step.
      const std::string orphans = eval("return GuiGroup.getCount();");
      auto cleanup = [&] {
         eval("if (isObject(CostScroll)) CostScroll.delete(); if (isObject(CostSubject)) CostSubject.delete();");
         if (family && *family->cleanup)
            eval(family->cleanup);
         eval("while (GuiGroup.getCount() > " + orphans + ") GuiGroup.getObject(GuiGroup.getCount() - 1).delete();");
      };
      const std::string fields =
         "Position = \"0 0\"; Extent = \"1900 1060\"; Profile = " + profile + "; " + variant;
      auto scroll = [&] {
         eval("new GuiScrollCtrl(CostScroll) { Position = \"0 0\"; Extent = \"1920 1080\"; Profile = " + profile +
              "; };");
         if (GuiControl* s = dynamic_cast<GuiControl*>(Sim::findObject("CostScroll")))
            content->addObject(s);
      };
      const std::string loopBody = family ? replaceAll(replaceAll(replaceAll(family->add, "$S", "CostSubject"),
                                                                  "\"row $I\"", "\"row \" @ $costRow"),
                                                       "$I", "$costRow")
                                          : "CostSubject.add(" + replaceAll(kChild, "\"row $I\"", "\"row \" @ $costRow") + ");";

      // Built in place, one by one.
      scroll();
      eval("new " + name + "(CostSubject) { " + fields + " }; CostScroll.add(CostSubject);");
      if (!Sim::findObject("CostSubject"))
      {
         costs.failure = "no control of " + name + " on the canvas";
         cleanup();
         return costs;
      }
      if (family && *family->setup)
         eval(replaceAll(family->setup, "$S", "CostSubject"));
      // Script run from the engine's evaluator counts in a global.
      const std::string loop = "for ($costRow = 0; $costRow < " + std::to_string(n) + "; $costRow++) " + loopBody;
      step(Add, [&] { eval(loop + " $costRow = \"\";"); });
      // The places a script reads of a few children, after a change and
      // before the frame, are those the frame draws them at.
      auto readsAreDrawn = [&](const char* after) {
         GuiControl* subject = dynamic_cast<GuiControl*>(Sim::findObject("CostSubject"));
         if (!subject)
            return;
         std::vector<SimObjectPtr<GuiControl>> sample;
         std::vector<std::string> read;
         const U32 count = subject->size();
         for (U32 k = 0; k < 16 && count > 0; k++)
         {
            GuiControl* child = static_cast<GuiControl*>(subject->at(U32(U64(count - 1) * k / 15)));
            sample.push_back(child);
            read.push_back(eval("return " + std::to_string(child->getId()) + ".getPosition() SPC " +
                                std::to_string(child->getId()) + ".getExtent();"));
         }
         frame();
         for (size_t k = 0; k < sample.size() && costs.failure.empty(); k++)
         {
            GuiControl* child = sample[k];
            if (!child)
               continue;
            const std::string drawn = std::to_string(child->getLeft()) + " " + std::to_string(child->getTop()) +
                                      " " + std::to_string(child->getWidth()) + " " +
                                      std::to_string(child->getHeight());
            if (drawn != read[k])
               costs.failure = std::string("after ") + after + " a child read at \"" + read[k] + "\" is drawn at \"" +
                               drawn + "\"";
         }
      };
      if (family && *family->edit)
         step(Edit, [&] { eval(rowScript(family->edit, n / 2, n)); });
      else if (!family)
         step(Edit, [&] { eval("CostSubject.getObject(" + std::to_string(n / 2) + ").setExtent(200, 30);"); });
      if (family && *family->remove)
         step(Remove, [&] { eval(rowScript(family->remove, n / 2, n)); });
      else if (!family)
      {
         step(Remove, [&] { eval("CostSubject.getObject(" + std::to_string(n / 2) + ").delete();"); });
         readsAreDrawn("removing a child");
      }
      step(Frame, frame);
      if (!family)
      {
         const std::string tenth = std::to_string(std::max(1, n / 10));
         step(Hide, [&] {
            eval("for ($costRow = 0; $costRow < CostSubject.getCount(); $costRow += 2) "
                 "CostSubject.getObject($costRow).setVisible(false); $costRow = \"\";");
            readsAreDrawn("hiding");
         });
         step(Resize, [&] {
            eval("for ($costRow = 0; $costRow < CostSubject.getCount(); $costRow++) "
                 "CostSubject.getObject($costRow).setExtent(190, 20 + $costRow % 3); $costRow = \"\";");
            readsAreDrawn("resizing the children");
         });
         step(Front, [&] {
            eval("for ($costRow = 0; $costRow < " + tenth + "; $costRow++) { $costChild = " +
                 replaceAll(kChild, "\"row $I\"", "\"front \" @ $costRow") +
                 "; CostSubject.add($costChild); CostSubject.bringToFront($costChild); } $costRow = \"\";");
            readsAreDrawn("adding at the front");
         });
         step(Middle, [&] {
            eval("for ($costRow = 0; $costRow < " + tenth + "; $costRow++) { $costChild = " +
                 replaceAll(kChild, "\"row $I\"", "\"middle \" @ $costRow") +
                 "; CostSubject.add($costChild); "
                 "CostSubject.reorderChild($costChild, CostSubject.getObject(CostSubject.getCount() / 2)); } "
                 "$costRow = \"\";");
            readsAreDrawn("inserting in the middle");
         });
         step(ResizeBox, [&] {
            eval("CostSubject.setExtent(1700, getWord(CostSubject.getExtent(), 1));");
            readsAreDrawn("resizing the control");
         });
      }
      step(Scroll, [&] {
         eval("CostScroll.setScrollPosition(0, getWord(CostSubject.getExtent(), 1) / 2);");
         frame();
      });
      if (family && *family->churn)
         step(Churn, [&] {
            eval("for ($costRow = 0; $costRow < " + std::to_string(std::max(1, n / 10)) + "; $costRow++) " +
                 replaceAll(replaceAll(family->churn, "$S", "CostSubject"), "$I", "$costRow") +
                 " $costRow = \"\";");
            frame();
         });
      if (!Sim::findObject("CostSubject") && costs.failure.empty())
         costs.failure = "the control of " + name + " went while it was measured";
      cleanup();

      // The same screen read from a .gui file.
      {
         FileStream file;
         if (!gResourceManager->openForWriting(file, guiPath.c_str()))
         {
            costs.failure = "cannot write " + guiPath;
            return costs;
         }
         std::string text = "new " + name + "(CostSubject) {\r\n   " + fields + "\r\n";
         if (!family)
            for (S32 i = 0; i < n; i++)
               text += "   " + rowScript(kChild, i, n) + ";\r\n";
         text += "};\r\n";
         if (family)
         {
            if (*family->setup)
               text += replaceAll(family->setup, "$S", "CostSubject") + "\r\n";
            for (S32 i = 0; i < n; i++)
               text += rowScript(family->add, i, n) + "\r\n";
         }
         file.write(U32(text.size()), text.data());
         file.closeFile();
      }
      scroll();
      step(GuiExec, [&] { eval("exec(\"" + guiPath + "\");"); });
      step(GuiFrame, [&] {
         eval("if (isObject(CostSubject)) CostScroll.add(CostSubject);");
         frame();
      });
      if (!Sim::findObject("CostSubject") && costs.failure.empty())
         costs.failure = "the control of " + name + " read from a .gui file is not on the canvas";
      cleanup();

      // Lines of markup built asleep, each sizing itself to its text at
      // the first frame, as a chat or a log fills a container.
      if (!family)
      {
         scroll();
         eval("new " + name + "(CostSubject) { " + fields + " };");
         // Classes that hand a line on (a tab book takes pages only) or
         // take one child are left out.
         const std::string first = replaceAll(kLine, "$costRow", "0");
         if (Sim::findObject("CostSubject") &&
             eval("CostSubject.add(" + first + "); CostSubject.add(" + first + "); return CostSubject.getCount();") == "2")
         {
            eval("for ($costRow = 2; $costRow < " + std::to_string(n) + "; $costRow++) CostSubject.add(" + kLine +
                 "); $costRow = \"\";");
            step(Reflow, [&] {
               eval("CostScroll.add(CostSubject);");
               frame();
            });
            readsAreDrawn("the lines' first layout");
         }
         cleanup();
      }
      return costs;
   }

   // One line of the printed table: the times in ms, the work in brackets.
   inline std::string tableLine(const std::string& name, S32 n, const Costs& c)
   {
      std::string line = name + " " + std::to_string(n) + (c.failure.empty() ? "" : " (" + c.failure + ")") + ":";
      char cell[96];
      for (int s = 0; s < StepCount; s++)
      {
         if (!c.measured[s])
            std::snprintf(cell, sizeof(cell), " %s -", stepName(s));
         else
            std::snprintf(cell, sizeof(cell), " %s %.1f [%llu]", stepName(s), c.ms[s],
                          static_cast<unsigned long long>(c.work[s]));
         line += cell;
      }
      return line;
   }
}
