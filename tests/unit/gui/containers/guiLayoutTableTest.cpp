// Layouts across classes, walked from the class registry: every parent
// class with every container class as its child (and every container with
// every class as its child), the child added at run time under a parent on
// the screen, drawn and resized, settles without a layout calling back into
// itself; a chain of each container class nested to the tree's depth bound
// costs one resize in proportion to its controls. VELMIRA_GUI_COST=large
// walks every parent with every child.
#include "containersFixture.h"

#include "unit/numberWalk.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

using namespace ctltest;

namespace
{
   class ContainerLayoutTable : public containertest::ContainersTest
   {
   protected:
      void SetUp() override
      {
         ContainersTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         // Sizes a chain of thousands of levels passes: no class stops
         // short of the bound for its own minimum size.
         content->resize(Point2I(0, 0), Point2I(400, 300));
      }

      // Every GUI control class but the canvas (the root), the rows only an
      // inspector makes, and the classes other tests define.
      static std::vector<AbstractClassRep*> controlClasses()
      {
         return numberwalk::classes([](AbstractClassRep* rep) {
            const std::string name = rep->getClassName();
            return numberwalk::derivesFrom(rep, "GuiControl") && !numberwalk::definedByTests(name.c_str()) &&
                   !numberwalk::derivesFrom(rep, "GuiCanvas") && name.rfind("GuiInspectorType", 0) != 0 &&
                   name != "GuiInspectorField" && name != "GuiInspectorDatablockField" &&
                   name != "GuiInspectorDynamicField";
         });
      }

      void clearContent()
      {
         eval("while (" + std::to_string(content->getId()) + ".getCount() > 0) " +
              std::to_string(content->getId()) + ".getObject(0).delete();");
      }

      // A control of the class on the screen, or null when it does not stay
      // there.
      GuiControl* make(AbstractClassRep* rep, const std::string& bounds, GuiControl* parent)
      {
         // A fixed-column array places nothing without a column.
         const std::string id = eval("return new " + std::string(rep->getClassName()) + "() { " + bounds +
                                     (rep->getClassName() == std::string("GuiControlArrayControl")
                                         ? " colCount = 1; colSizes = \"-1\";"
                                         : "") +
                                     " };");
         GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
         if (!control)
            return nullptr;
         // Some classes delete themselves when put where they cannot stay.
         parent->addObject(control);
         control = dynamic_cast<GuiControl*>(Sim::findObject(id.c_str()));
         return control && control->getGroup() ? control : nullptr;
      }

      // A container places its children or sizes itself to them: a page
      // added to it at 3 4, 10 x 10, or the container resized, leaves one
      // or the other elsewhere than a plain control would.
      bool placesChildren(AbstractClassRep* rep)
      {
         GuiControl* box = make(rep, "Position = \"0 0\"; Extent = \"200 100\";", content);
         if (!box)
            return false;
         const std::string probe = eval("return new GuiTabPageCtrl() { Position = \"3 4\"; Extent = \"10 10\"; };");
         GuiControl* child = dynamic_cast<GuiControl*>(Sim::findObject(probe.c_str()));
         box->addObject(child);
         frame();
         child = dynamic_cast<GuiControl*>(Sim::findObject(probe.c_str()));
         bool moved = !child || child->getGroup() != box || placed(child)->getBounds() != RectI(3, 4, 10, 10) ||
                      box->getExtent() != Point2I(200, 100);
         box->resize(Point2I(0, 0), Point2I(260, 140));
         frame();
         child = dynamic_cast<GuiControl*>(Sim::findObject(probe.c_str()));
         moved = moved || !child || child->getGroup() != box || placed(child)->getBounds() != RectI(3, 4, 10, 10) ||
                 box->getExtent() != Point2I(260, 140);
         clearContent();
         return moved;
      }

      // The depth of the deepest control below the canvas.
      static U32 depthBelow(GuiControl* control)
      {
         U32 deepest = 0;
         for (SimObject* child : *control)
            deepest = std::max(deepest, 1 + depthBelow(static_cast<GuiControl*>(child)));
         return deepest;
      }

      std::vector<AbstractClassRep*> containerClasses(const std::vector<AbstractClassRep*>& all)
      {
         std::vector<AbstractClassRep*> out;
         for (AbstractClassRep* rep : all)
            if (placesChildren(rep))
               out.push_back(rep);
         return out;
      }
   };

   bool largeWalk()
   {
      const char* scale = std::getenv("VELMIRA_GUI_COST");
      return scale && std::strcmp(scale, "large") == 0;
   }
}

// A stack added to a tab book on the screen once called the book, which
// sized it back, which refitted itself, and so on until the stack ran out.
// Every pair now: the chain of size reports is never longer than the tree is
// deep, so no layout took a report of its own making.
TEST_F(ContainerLayoutTable, EveryParentAndChildSettleWithoutReentry)
{
   const std::vector<AbstractClassRep*> all = controlClasses();
   const std::vector<AbstractClassRep*> containers = containerClasses(all);
   ASSERT_GE(containers.size(), 8u);
   const std::set<AbstractClassRep*> isContainer(containers.begin(), containers.end());
   std::string names;
   for (AbstractClassRep* rep : containers)
      names += std::string(" ") + rep->getClassName();
   std::printf("containers:%s\n", names.c_str());
   const bool every = largeWalk();
   U32 pairs = 0;
   for (AbstractClassRep* parentRep : all)
      for (AbstractClassRep* childRep : all)
      {
         if (!every && !isContainer.count(parentRep) && !isContainer.count(childRep))
            continue;
         SCOPED_TRACE(std::string(parentRep->getClassName()) + " holding " + childRep->getClassName());
         pairs++;
         GuiControl* parent = make(parentRep, "Position = \"10 10\"; Extent = \"300 200\";", content);
         if (!parent)
            continue;
         // Either may go away on its own (a class that allows one of it on
         // the screen): both are held by id.
         const std::string parentId = std::to_string(parent->getId());
         frame();
         GuiControl::resetDeepestReportChain();
         const std::string childId =
            eval("return new " + std::string(childRep->getClassName()) + "() { Extent = \"250 150\"; };");
         GuiControl* child = dynamic_cast<GuiControl*>(Sim::findObject(childId.c_str()));
         parent = dynamic_cast<GuiControl*>(Sim::findObject(parentId.c_str()));
         if (child && parent)
         {
            parent->addObject(child);
            eval("if (isObject(" + childId + ")) " + childId +
                 ".add(new GuiTabPageCtrl() { Position = \"2 3\"; Extent = \"40 30\"; });");
         }
         frame();
         eval("if (isObject(" + parentId + ")) " + parentId +
              ".resize(20, 20, 360, 260);");
         frame();
         EXPECT_LE(GuiControl::deepestReportChain(), depthBelow(canvas));
         clearContent();
         if (child && Sim::findObject(childId.c_str()))
            eval(childId + ".delete();");
      }
   std::printf("%u pairs of %zu classes (%zu containers)\n", pairs, all.size(), containers.size());
}

// Each container class nested in itself as deep as a tree may go, built on
// the screen one level at a time: resizing the outermost places each level
// a bounded number of times, the same at the bound as at a tenth of it (an
// auto-scroll control that let its base place each child and then placed it
// again cost twice per level, so 2 to the depth).
TEST_F(ContainerLayoutTable, AChainOfEveryContainerToTheBoundResizesLinearly)
{
   const std::vector<AbstractClassRep*> all = controlClasses();
   for (AbstractClassRep* rep : containerClasses(all))
   {
      SCOPED_TRACE(rep->getClassName());
      U64 perLevel[2] = {};
      U32 depths[2] = {};
      for (int k = 0; k < 2; k++)
      {
         // Levels up to the bound, or a tenth of it.
         const U32 wanted = k == 0 ? 50 : 100000;
         // A console control sizes itself to the console's lines: those of
         // the tests run before (in one process) are let go first.
         eval("cls();");
         GuiControl* top = make(rep, "Position = \"0 0\"; Extent = \"390 290\";", content);
         ASSERT_TRUE(top);
         GuiControl* walk = top;
         U32 depth = 1;
         for (; depth < wanted; depth++)
         {
            GuiControl* next = make(rep, "Position = \"1 1\"; Extent = \"380 280\"; HorizSizing = \"width\";", walk);
            if (!next || next->getGroup() != walk)
            {
               if (next)
                  next->dispose();
               break;
            }
            walk = next;
         }
         frame();
         const U64 before = GuiControl::placements();
         top->resize(Point2I(0, 0), Point2I(395, 295));
         frame();
         top->resize(Point2I(0, 0), Point2I(385, 285));
         frame();
         perLevel[k] = (GuiControl::placements() - before) / depth;
         depths[k] = depth;
         clearContent();
      }
      std::printf("%s: %u levels %llu placements a level, %u levels %llu\n", rep->getClassName(), depths[0],
                  static_cast<unsigned long long>(perLevel[0]), depths[1],
                  static_cast<unsigned long long>(perLevel[1]));
      EXPECT_LE(perLevel[1], 2 * perLevel[0] + 4)
         << depths[0] << " levels: " << perLevel[0] << " a level; " << depths[1] << " levels: " << perLevel[1];
   }
}
