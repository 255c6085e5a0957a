// The selection tool's widget bar in a level-builder window on an offscreen
// canvas: which widgets it shows (the first eight matching the class and
// mount/path rules), how the bar follows the mouse, presses and releases
// calling the callback with the object's id (also a callback deleting its
// own object or the tool), icons drawn from textures generated at test
// time, and the widget's persistent fields.
#include "levelBuilderFixture.h"

#include "K2D/k2dPath.h"
#include "K2D/levelBuilder/levelBuilderSelectionTool.h"
#include "K2D/levelBuilder/selectionToolWidget.h"
#include "qgl/gBitmap.h"

#include <cctype>
#include <fstream>
#include <sstream>

using namespace lbtest;

namespace
{
   ColorI redIcon(U32, U32) { return ColorI(255, 0, 0, 255); }
   ColorI greenIcon(U32, U32) { return ColorI(0, 255, 0, 255); }

   class SelectionWidgetTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         renderingAllowed = true;
         GBitmap::registerResourceTypes();
         offscreen::writePng("game/selwred.png", 16, 16, redIcon);
         offscreen::writePng("game/selwgreen.png", 16, 16, greenIcon);
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         eval("new LevelBuilderSelectionTool(SelWTool); LbEdit.addTool(SelWTool, true); LbEdit.setActiveTool(SelWTool);");
         sel = dynamic_cast<LevelBuilderSelectionTool*>(Sim::findObject("SelWTool"));
         ASSERT_TRUE(sel);
         classCallbacks("SelWidgetCallbacks", "function LevelBuilderSceneEdit::selWPressed(%this, %id)"
                        "{ $selWLog = $selWLog @ \"pressed \" @ %id @ \";\"; }"
                        "function LevelBuilderSceneEdit::selWDelete(%this, %id) { %id.delete(); }"
                        "function LevelBuilderSceneEdit::selWDeleteTool(%this, %id) { SelWTool.delete(); }");
         eval("$selWLog = \"\";");
      }

      // A widget for scene objects named name with a callback.
      void widget(const std::string& name, const std::string& callback, const std::string& extra = "")
      {
         eval("new SelectionToolWidget(" + name + ") { callback = \"" + callback + "\"; };" + name +
              ".addClass(\"k2dSceneObject\");" + extra + "SelWTool.addWidget(" + name + ");");
      }
      std::string shown()
      {
         std::string text;
         for (S32 i = 0; i < sel->getShownWidgetCount(); i++)
            text += std::string(i ? " " : "") + sel->getShownWidget(i)->getName();
         return text;
      }
      void press()
      {
         Platform::advanceFrameClock(1000);
         button(KEY_BUTTON0, SI_MAKE);
      }
      // The canvas point in the middle of bar cell i over an object whose
      // window rectangle starts at r.
      Point2I cellCentre(const RectI& r, S32 i)
      {
         return window->localToScreen(Point2I(r.point.x + i * 20 + 10, r.point.y - 10));
      }

      LevelBuilderSelectionTool* sel = nullptr;
   };
}

TEST_F(SelectionWidgetTest, TheBarShowsTheFirstEightMatchingWidgetsInOrder)
{
   k2dSceneObject* a = box("SelWa", 20, 20, 40, 40);
   for (int i = 0; i < 9; i++)
      widget("SelWw" + std::to_string(i), "selWPressed");
   // Widgets that never show here: both mount rules, a path rule, a class
   // list that leaves scene objects out, an empty class list.
   widget("SelWBoth", "selWPressed", "SelWBoth.setDisplayRule(\"Mounted\"); SelWBoth.setDisplayRule(\"unmounted\");");
   widget("SelWPathed", "selWPressed", "SelWPathed.setDisplayRule(\"PATHED\");");
   widget("SelWExcept", "selWPressed", "SelWExcept.showClasses = false;");
   eval("new SelectionToolWidget(SelWNone); SelWTool.addWidget(SelWNone);");
   EXPECT_EQ(eval("SelWBoth.setDisplayRule(\"None\"); SelWBoth.setDisplayRule(\"Sideways\"); return 1;"), "1");

   eval("LbEdit.acquireObject(SelWa.getId());");
   moveTo(at(30, 30));
   EXPECT_EQ(sel->getWidgetObject(), a);
   EXPECT_EQ(shown(), "SelWw0 SelWw1 SelWw2 SelWw3 SelWw4 SelWw5 SelWw6 SelWw7");
   EXPECT_EQ(sel->getWidgets().size(), 13u);

   // Rules seen directly.
   auto* both = dynamic_cast<SelectionToolWidget*>(Sim::findObject("SelWBoth"));
   auto* except = dynamic_cast<SelectionToolWidget*>(Sim::findObject("SelWExcept"));
   auto* pathed = dynamic_cast<SelectionToolWidget*>(Sim::findObject("SelWPathed"));
   ASSERT_TRUE(both && except && pathed);
   EXPECT_EQ(both->getDisplayRule(), 3u);
   EXPECT_FALSE(both->shouldShowFor(a));
   EXPECT_FALSE(except->shouldShowFor(a));
   EXPECT_FALSE(pathed->shouldShowFor(a));
   eval("SelWExcept.addClass(\"k2dSomethingElse\");");
   EXPECT_FALSE(except->shouldShowFor(a));   // the first match decides
   eval("new SelectionToolWidget(SelWOthers) { showClasses = false; }; SelWOthers.addClass(\"k2dSomethingElse\");");
   auto* others = dynamic_cast<SelectionToolWidget*>(Sim::findObject("SelWOthers"));
   EXPECT_TRUE(others->shouldShowFor(a));
   // Mount rules against a mounted object.
   k2dSceneObject* rider = box("SelWRider", 60, 20, 70, 30);
   eval("SelWRider.mount(SelWa, 0, 0, 0, false);");
   eval("SelWOthers.setDisplayRule(\"Mounted\");");
   EXPECT_TRUE(others->shouldShowFor(rider));
   EXPECT_FALSE(others->shouldShowFor(a));
   // Path rules against an object attached to a path.
   k2dPath* path = new k2dPath();
   ASSERT_TRUE(path->addToSim("SelWTrack"));
   graph->addToScene(path);
   path->addNode(10, 60, 0, 10, -1);
   path->addNode(90, 60, 0, 10, -1);
   k2dSceneObject* walker = box("SelWWalker", 10, 55, 20, 65);
   path->attachObject(walker, 10, 1, false, 0, -1, k2dPath::WRAP, 0, true);
   ASSERT_TRUE(walker->mAttachedPath.get());
   EXPECT_TRUE(pathed->shouldShowFor(walker));
   eval("new SelectionToolWidget(SelWOffPath); SelWOffPath.addClass(\"k2dSceneObject\");"
        "SelWOffPath.setDisplayRule(\"Unpathed\");");
   auto* offPath = dynamic_cast<SelectionToolWidget*>(Sim::findObject("SelWOffPath"));
   EXPECT_FALSE(offPath->shouldShowFor(walker));
   EXPECT_TRUE(offPath->shouldShowFor(a));

   // An unknown widget is refused with a warning; RefreshWidgets recomputes.
   eval("SelWTool.addWidget(NoSuchSelWidget); SelWTool.addWidget(SelWa);");
   EXPECT_EQ(sel->getWidgets().size(), 13u);
   eval("SelWw0.addClass(\"x\"); SelWw0.showClasses = false; SelWTool.RefreshWidgets();");
   EXPECT_EQ(shown(), "SelWw1 SelWw2 SelWw3 SelWw4 SelWw5 SelWw6 SelWw7 SelWw8");
}

TEST_F(SelectionWidgetTest, TheBarFollowsTheMouseAndAPressCallsTheCallback)
{
   k2dSceneObject* a = box("SelWFa", 20, 20, 40, 40);
   k2dSceneObject* b = box("SelWFb", 60, 20, 80, 40);
   widget("SelWFirst", "selWPressed", "SelWFirst.setTexture(\"game/selwred\"); SelWFirst.tooltip = \"First One\";");
   widget("SelWBlank", "selWPressed");   // no texture
   widget("SelWThird", "selWPressed", "SelWThird.setTexture(\"game/selwgreen\");");
   eval("LbEdit.acquireObject(SelWFa.getId()); LbEdit.acquireObject(SelWFb.getId());");
   moveTo(at(30, 30));
   ASSERT_EQ(sel->getWidgetObject(), a);
   ASSERT_EQ(sel->getShownWidgetCount(), 3);
   const RectI r = window->getObjectWindowRect(a);

   // Up from the object into the bar: the bar stays, the cell is hovered.
   moveTo(cellCentre(r, 0));
   EXPECT_EQ(sel->getWidgetObject(), a);
   EXPECT_EQ(sel->getHoverWidget(), Sim::findObject("SelWFirst"));
   // The end cells reach the border further out.
   moveTo(window->localToScreen(Point2I(r.point.x - 3, r.point.y - 2)));
   EXPECT_EQ(sel->getHoverWidget(), Sim::findObject("SelWFirst"));

   // Icons are drawn at their cells; the cell of the widget without a
   // texture stays empty.
   frame();
   const Point2I c0 = cellCentre(r, 0), c1 = cellCentre(r, 1), c2 = cellCentre(r, 2);
   EXPECT_EQ(canvasPixel(c0.x, c0.y), ColorI(255, 0, 0, 255));
   EXPECT_EQ(canvasPixel(c2.x, c2.y), ColorI(0, 255, 0, 255));
   const ColorI blank = canvasPixel(c1.x, c1.y);
   EXPECT_FALSE(blank == ColorI(255, 0, 0, 255) || blank == ColorI(0, 255, 0, 255));

   // A press and release on a cell call the callback with the object's id;
   // so does the cell without an icon.
   moveTo(c2);
   press();
   button(KEY_BUTTON0, SI_BREAK);
   moveTo(c1);
   press();
   button(KEY_BUTTON0, SI_BREAK);
   const std::string id = a->getIdString();
   EXPECT_EQ(Con::readVariable("$selWLog"), "pressed " + id + ";pressed " + id + ";");
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragWidgetPress);
   // A press on the bar dragged away calls nothing: it becomes a box
   // selection (here of A alone).
   moveTo(c0);
   press();
   moveTo(at(50, 60));
   EXPECT_EQ(sel->getDragMode(), LevelBuilderSelectionTool::DragBoxSelect);
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(Con::readVariable("$selWLog"), "pressed " + id + ";pressed " + id + ";");
   EXPECT_EQ(edit->getAcquiredObjectCount(), 1u);
   EXPECT_TRUE(edit->isAcquired(a));
   EXPECT_EQ(edit->getUndoManager()->getUndoCount(), 0u);
   eval("LbEdit.acquireObject(SelWFb.getId());");

   // Leaving both: the bar follows the acquired object under the mouse, or
   // goes.
   moveTo(at(70, 30));
   EXPECT_EQ(sel->getWidgetObject(), b);
   moveTo(at(50, 70));
   EXPECT_EQ(sel->getWidgetObject(), nullptr);
   EXPECT_EQ(sel->getShownWidgetCount(), 0);
   // A bar whose object is released draws nothing and takes no press.
   moveTo(at(70, 30));
   eval("LbEdit.clearAcquisition(SelWFb.getId());");
   const RectI rb = window->getObjectWindowRect(b);
   EXPECT_EQ(sel->widgetAt(window, Point2I(rb.point.x + 10, rb.point.y - 10)), nullptr);
}

TEST_F(SelectionWidgetTest, CallbacksDeletingTheirObjectOrTheTool)
{
   k2dSceneObject* a = box("SelWDa", 20, 20, 40, 40);
   widget("SelWKill", "selWDelete");
   eval("LbEdit.acquireObject(SelWDa.getId());");
   const RectI r = window->getObjectWindowRect(a);
   moveTo(at(30, 30));
   moveTo(cellCentre(r, 0));
   press();
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_FALSE(Sim::findObject("SelWDa"));
   EXPECT_EQ(sel->getWidgetObject(), nullptr);
   frame();

   k2dSceneObject* b = box("SelWDb", 20, 20, 40, 40);
   eval("SelWKill.callback = \"selWDeleteTool\"; LbEdit.acquireObject(SelWDb.getId());");
   moveTo(at(30, 30));
   moveTo(cellCentre(window->getObjectWindowRect(b), 0));
   press();
   button(KEY_BUTTON0, SI_BREAK);
   EXPECT_FALSE(Sim::findObject("SelWTool"));
   // The widget outlives the tool that listed it.
   EXPECT_TRUE(Sim::findObject("SelWKill"));
   frame();
}

TEST_F(SelectionWidgetTest, PersistentFieldsAreWrittenInOrder)
{
   eval("new SelectionToolWidget(SelWSaved) { priority = 3; position = 2; showClasses = false; "
        "callback = \"onDoIt\"; tooltip = \"Do It Now\"; };");
   auto* w = dynamic_cast<SelectionToolWidget*>(Sim::findObject("SelWSaved"));
   ASSERT_TRUE(w);
   EXPECT_STREQ(w->getTooltip(), "Do It Now");
   EXPECT_FALSE(w->getShowClasses());
   eval("SelWSaved.save(\"selWidget.cs\");");
   std::ifstream in("selWidget.cs", std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   // Field names are written as the string table first saw them (another
   // class may have "Position" first): compared without case.
   std::string text = s.str();
   for (char& ch : text)
      ch = char(std::tolower(static_cast<unsigned char>(ch)));
   const size_t p = text.find("priority"), q = text.find("position"), c = text.find("showclasses"),
                k = text.find("callback"), t = text.find("tooltip = \"do it now\"");
   ASSERT_NE(t, std::string::npos) << text;
   EXPECT_TRUE(p < q && q < c && c < k && k < t) << text;
   // A default widget: priority 1, position -1, shown for listed classes.
   eval("new SelectionToolWidget(SelWDefault);");
   EXPECT_EQ(eval("return SelWDefault.priority SPC SelWDefault.position SPC SelWDefault.showClasses;"), "1 -1 1");
}
