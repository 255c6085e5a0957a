// The GUI editor control driven through the canvas as a person would: the
// edited screen lies under an editor of the same bounds; presses select,
// drags move and size, Shift locks a move to one axis, a band selects, a
// right press picks the container, Delete removes, and the clipboard file
// copies controls. Plus the handles and the ruler read back from the frame.
#include "../controls/controlsFixture.h"

#include "console/consoleTypes.h"
#include "console/simObjectWriteCheck.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/editor/guiEditCtrl.h"
#include "gui/editor/guiEditorRuler.h"

#include <fstream>
#include <sstream>

using namespace ctltest;

namespace
{
   class GuiEditTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("$GuiEdLog = \"\";"
                         "function GuiEditCtrl::onClearSelected(%this) { $GuiEdLog = $GuiEdLog @ \"clear \"; }"
                         "function GuiEditCtrl::onAddSelected(%this, %id) { $GuiEdLog = $GuiEdLog @ \"add:\" @ %id.getName() @ \" \"; }"
                         "function GuiEditCtrl::onRemoveSelected(%this, %id) { $GuiEdLog = $GuiEdLog @ \"remove:\" @ %id.getName() @ \" \"; }"
                         "function GuiEditCtrl::onSelect(%this, %id) { $GuiEdLog = $GuiEdLog @ \"select:\" @ %id.getName() @ \" \"; }"
                         "function GuiEditCtrl::onDelete(%this) { $GuiEdLog = $GuiEdLog @ \"delete \"; }");
         Con::evalString("new GuiControlProfile(GuiEdEditorProfile : GuiDefaultProfile) { canKeyFocus = true; };");
         root = add<GuiControl>(RectI(0, 0, W, H), "", nullptr, "GuiEdRoot");
         editor = add<GuiEditCtrl>(RectI(0, 0, W, H), "profile = GuiEdEditorProfile;", nullptr, "GuiEdEditor");
         ASSERT_TRUE(root && editor);
         editor->setRoot(root);
         log();
      }
      GuiControl* box(const char* name, RectI bounds, GuiControl* parent = nullptr, const char* fields = "")
      {
         return add<GuiControl>(bounds, fields, parent ? parent : root, name);
      }
      // The callbacks raised since the last call.
      std::string log()
      {
         std::string text = Con::readVariable("$GuiEdLog");
         Con::writeVariable("$GuiEdLog", "");
         return text;
      }
      void press(S32 x, S32 y, U8 modifiers = 0)
      {
         moveTo(x, y, modifiers);
         button(true, KEY_BUTTON0, modifiers);
      }
      void release(U8 modifiers = 0)
      {
         button(false, KEY_BUTTON0, modifiers);
         frameNow() += 1000;
      }
      void moveTo(S32 x, S32 y, U8 modifiers = 0)
      {
         MouseMoveEventData m;
         m.x = x;
         m.y = y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }
      std::string selected() { return editor->getSelectedText(); }
      std::string ids(std::initializer_list<GuiControl*> controls)
      {
         std::string text;
         for (GuiControl* c : controls)
            text += std::to_string(c->getId()) + " ";
         return text;
      }

      GuiControl* root = nullptr;
      GuiEditCtrl* editor = nullptr;
   };

   // Every field (persistent and dynamic) of an object and its children, by
   // name: equal dumps mean equal copies.
   std::string fieldDump(SimObject* object)
   {
      std::string out = std::string(object->getClassName()) + "{";
      for (const FieldRecord& field : object->getFieldList())
      {
         if (!field.hasStorage())
            continue;
         for (S32 i = 0; i < field.elementCount; i++)
         {
            std::string index = std::to_string(i);
            out += std::string(field.name) + "=" +
                   object->getFieldText(field.name, field.elementCount > 1 ? index.c_str() : nullptr) + ";";
         }
      }
      if (DynamicFieldTable* table = object->getFieldDictionary())
         for (DynamicFieldCursor cursor(table); cursor.current(); cursor.advance())
            out += std::string("+") + cursor.current()->name + "=" + cursor.current()->text() + ";";
      if (SimSet* set = dynamic_cast<SimSet*>(object))
         for (SimObject* member : *set)
            out += fieldDump(member);
      return out + "}";
   }
}

TEST_F(GuiEditTest, HandleIsHitAtThreePixelsNotFour)
{
   // The handles of (20, 30, 41, 21): left 20, right 60, centre x 40; top
   // 30, bottom 50, centre y 40. First hit wins in the fixed order.
   const RectI r(20, 30, 41, 21);
   struct Case
   {
      Point2I at;
      S32 mode;
   } cases[] = {
      {{17, 27}, 5},  {{16, 30}, 0}, {{40, 33}, 4},  {{40, 34}, 0}, {{63, 27}, 6}, {{20, 53}, 9},
      {{37, 50}, 8},  {{63, 53}, 10}, {{23, 40}, 1}, {{57, 43}, 2}, {{56, 40}, 0}, {{40, 40}, 0},
   };
   for (const Case& c : cases)
      EXPECT_EQ(GuiEditCtrl::hitSizingKnob(c.at, r), c.mode) << c.at.x << "," << c.at.y;

   // Through the mouse: the right-centre handle of the one selected control
   // is taken 3 pixels off, not 4.
   GuiControl* a = box("GuiEdKnobBox", r);
   editor->select(a);
   frame();
   press(60 + 3, 40);
   EXPECT_EQ(editor->getMouseDownMode(), GuiEditCtrl::SizingSelection);
   EXPECT_EQ(editor->getSizingMode(), GuiEditCtrl::SizingRight);
   moveTo(80, 40);
   EXPECT_EQ(a->getExtent(), Point2I(60, 21));
   release();
   editor->select(a);
   press(a->getLeft() + a->getWidth() - 1 + 4, 40);
   EXPECT_NE(editor->getMouseDownMode(), GuiEditCtrl::SizingSelection);
   release();
}

TEST_F(GuiEditTest, SizingTheLeftEdgePastTheRightStopsAtMinExtent)
{
   GuiControl* a = box("GuiEdSizeBox", RectI(40, 30, 50, 40), nullptr, "MinExtent = \"12 8\";");
   editor->select(a);
   log();
   press(40, 50);   // left-centre handle
   ASSERT_EQ(editor->getSizingMode(), GuiEditCtrl::SizingLeft);
   moveTo(30, 52);
   EXPECT_EQ(a->getBounds(), RectI(30, 30, 60, 40));
   moveTo(150, 52);   // far past the right edge at 90
   EXPECT_EQ(a->getBounds(), RectI(90 - 12, 30, 12, 40));   // right edge stays at 90
   release();
   EXPECT_EQ(log(), "select:GuiEdSizeBox select:GuiEdSizeBox select:GuiEdSizeBox ");

   // The bottom-right corner sizes both ways from the fixed top-left.
   editor->select(a);
   press(a->getLeft() + a->getWidth() - 1, a->getTop() + a->getHeight() - 1);
   ASSERT_EQ(editor->getSizingMode(), GuiEditCtrl::SizingRight | GuiEditCtrl::SizingBottom);
   moveTo(140, 100);
   EXPECT_EQ(a->getBounds(), RectI(78, 30, 140 - 78, 100 - 30));
   release();
}

TEST_F(GuiEditTest, ShiftMoveLocksTheAxis)
{
   GuiControl* a = box("GuiEdMoveA", RectI(20, 20, 30, 20));
   GuiControl* b = box("GuiEdMoveB", RectI(20, 60, 30, 20));
   press(30, 30);
   release();
   press(30, 70, SI_LSHIFT);   // adds B
   release(SI_LSHIFT);
   EXPECT_EQ(selected(), ids({a, b}));
   log();

   // Nearly horizontal with Shift: 40 right, drifting up to 9 down and back.
   press(30, 30);
   EXPECT_EQ(editor->getMouseDownMode(), GuiEditCtrl::MovingSelection);
   moveTo(40, 39, SI_LSHIFT);
   moveTo(55, 36, SI_RSHIFT);
   moveTo(70, 34, SI_LSHIFT);
   release(SI_LSHIFT);
   EXPECT_EQ(a->getPosition(), Point2I(60, 20));
   EXPECT_EQ(b->getPosition(), Point2I(60, 60));

   // Drift picked up without Shift is put back when Shift is held again.
   press(65, 25);
   moveTo(66, 32);
   EXPECT_EQ(a->getPosition(), Point2I(61, 27));
   // Within 9 pixels of the start both ways: both axes go back.
   moveTo(67, 33, SI_LSHIFT);
   EXPECT_EQ(a->getPosition(), Point2I(60, 20));
   EXPECT_EQ(b->getPosition(), Point2I(60, 60));
   // 10 pixels off vertically the move is free that way; x stays locked.
   moveTo(65, 35, SI_LSHIFT);
   EXPECT_EQ(a->getPosition(), Point2I(60, 23));
   release();
   EXPECT_EQ(log(), "");   // two selected: no onSelect
}

TEST_F(GuiEditTest, JustifyAlignsAndSpaces)
{
   GuiControl* a = box("GuiEdJustA", RectI(10, 0, 20, 10));
   GuiControl* b = box("GuiEdJustB", RectI(50, 45, 40, 20));
   GuiControl* c = box("GuiEdJustC", RectI(30, 90, 30, 10));
   editor->select(a);
   editor->justify(5);   // one selected: nothing
   EXPECT_EQ(a->getPosition(), Point2I(10, 0));

   // Selected out of order: spacing sorts by y. (100 - 40) / 2 = 30.
   editor->addSelection(c);
   editor->addSelection(b);
   editor->justify(5);
   EXPECT_EQ(a->getTop(), 0);
   EXPECT_EQ(b->getTop(), 40);
   EXPECT_EQ(c->getTop(), 90);
   EXPECT_EQ(b->getTop() - (a->getTop() + a->getHeight()), 30);
   EXPECT_EQ(c->getTop() - (b->getTop() + b->getHeight()), 30);
   EXPECT_EQ(b->getLeft(), 50);

   // Horizontal: x 10..90, widths 90 in total: gap (80 - 90) / 2 = -5.
   editor->justify(6);
   EXPECT_EQ(a->getLeft(), 10);
   EXPECT_EQ(c->getLeft(), 25);
   EXPECT_EQ(b->getLeft(), 50);

   struct Case
   {
      S32 mode;
      S32 ax, ay, bx, by;
   } cases[] = {
      {0, 10, 0, 10, 40},   // left
      {1, 20, 0, 10, 40},   // centre in 10..50
      {2, 30, 0, 10, 40},   // right at 50
      {3, 30, 0, 10, 0},    // top
      {4, 30, 10, 10, 0},   // bottom at 20
      {7, 30, 10, 10, 0},   // unknown: nothing
   };
   editor->clearSelection();
   editor->addSelection(a);
   editor->addSelection(b);
   a->setPosition(Point2I(10, 0));
   b->setPosition(Point2I(10, 40));
   for (const Case& k : cases)
   {
      editor->justify(k.mode);
      EXPECT_EQ(a->getPosition(), Point2I(k.ax, k.ay)) << k.mode;
      EXPECT_EQ(b->getPosition(), Point2I(k.bx, k.by)) << k.mode;
   }
}

TEST_F(GuiEditTest, PressesReportTheSelection)
{
   GuiControl* a = box("GuiEdPressA", RectI(10, 10, 30, 30));
   GuiControl* b = box("GuiEdPressB", RectI(60, 10, 30, 30));
   box("GuiEdPressLocked", RectI(110, 10, 30, 30), nullptr, "locked = true;");

   press(20, 20);
   release();
   EXPECT_EQ(log(), "clear add:GuiEdPressA select:GuiEdPressA ");
   press(70, 20, SI_LSHIFT);
   release(SI_LSHIFT);
   EXPECT_EQ(log(), "add:GuiEdPressB ");
   EXPECT_EQ(Con::evalString("return GuiEdEditor.getSelected();"), ids({a, b}));
   press(20, 20, SI_RSHIFT);
   release();
   EXPECT_EQ(log(), "remove:GuiEdPressA select:GuiEdPressB ");
   // A locked control is not selected; the press still clears.
   press(120, 20);
   release();
   EXPECT_EQ(log(), "clear ");
   EXPECT_EQ(selected(), "");
   // Script-side changes raise nothing.
   Con::evalString(("GuiEdEditor.addSelection(" + std::to_string(a->getId()) + ");GuiEdEditor.addSelection(" +
                    std::to_string(a->getId()) + ");GuiEdEditor.removeSelection(" + std::to_string(a->getId()) +
                    ");")
                      .c_str());
   EXPECT_EQ(selected(), ids({a}));
   EXPECT_EQ(log(), "");
   editor->selectAll();
   EXPECT_EQ(log(), "clear add:GuiEdPressA add:GuiEdPressB ");

   // Unknown control for setCurrentAddSet prints the method and argument.
   Con::evalString("GuiEdEditor.setCurrentAddSet(GuiEdNoSuchThing);");
   EXPECT_EQ(selected(), ids({a, b}));

   // Delete: onDelete, then the selection goes.
   key(KEY_DELETE);
   EXPECT_EQ(log(), "delete ");
   EXPECT_FALSE(Sim::findObject("GuiEdPressA"));
   EXPECT_FALSE(Sim::findObject("GuiEdPressB"));
   EXPECT_EQ(selected(), "");
   // Ctrl+Delete is not the editor's.
   GuiControl* c = box("GuiEdPressC", RectI(10, 60, 20, 20));
   editor->select(c);
   key(KEY_DELETE, 0, SI_LCTRL);
   EXPECT_TRUE(Sim::findObject("GuiEdPressC"));
}

TEST_F(GuiEditTest, BandSelectsWhollyInsideChildrenOnly)
{
   GuiControl* panel = box("GuiEdBandPanel", RectI(10, 10, 180, 100));
   GuiControl* a = box("GuiEdBandA", RectI(10, 10, 20, 20), panel);
   box("GuiEdBandB", RectI(40, 10, 20, 20), panel, "locked = 1;");
   GuiControl* c = box("GuiEdBandC", RectI(70, 10, 20, 20), panel);
   box("GuiEdBandD", RectI(100, 10, 60, 20), panel);   // sticks out of the band
   GuiControl* e = box("GuiEdBandE", RectI(10, 50, 20, 20), panel);

   // Right press on the panel: it becomes the container being edited.
   editor->select(e);
   log();
   moveTo(150, 90);
   button(true, U16(KEY_BUTTON0 + 1));
   button(false, U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(editor->getCurrentAddSet(), panel);
   EXPECT_EQ(log(), "clear ");
   EXPECT_EQ(selected(), "");

   // A band from (120, 45) in the panel's free area to (15, 15): A at
   // (20..39, 20..39) and C lie inside, the locked B and the wide D do not.
   press(120, 45);
   EXPECT_EQ(editor->getMouseDownMode(), GuiEditCtrl::DragSelecting);
   moveTo(60, 40);
   moveTo(15, 15);
   release();
   EXPECT_EQ(selected(), ids({a, c}));
   EXPECT_EQ(log(), "clear add:GuiEdBandA add:GuiEdBandC ");
   // Corners are inclusive: a band whose corner is E's top-left takes it.
   press(41, 81);
   moveTo(30, 70);
   moveTo(20, 60);
   release();
   EXPECT_NE(selected().find(std::to_string(e->getId())), std::string::npos);
}

TEST_F(GuiEditTest, SelectionTextGrowsAndDeletesOnce)
{
   // 300 selected controls: the answer lists every id.
   std::string expect;
   for (int i = 0; i < 300; i++)
   {
      GuiControl* c = box(nullptr, RectI(i % 100, i / 100, 5, 5));
      editor->addSelection(c);
      expect += std::to_string(c->getId()) + " ";
   }
   EXPECT_EQ(Con::evalString("return GuiEdEditor.getSelected();"), expect);
   editor->clearSelection();

   // A parent, its child and a double: each disposed once.
   GuiControl* parent = box("GuiEdOnceParent", RectI(10, 10, 60, 60));
   GuiControl* child = box("GuiEdOnceChild", RectI(5, 5, 10, 10), parent);
   editor->addSelection(child);
   editor->addSelection(parent);
   editor->addSelection(child);
   editor->addSelection(parent);
   Con::evalString("GuiEdEditor.deleteSelection();");
   EXPECT_FALSE(Sim::findObject("GuiEdOnceParent"));
   EXPECT_FALSE(Sim::findObject("GuiEdOnceChild"));
   EXPECT_EQ(selected(), "");

   // Controls deleted by other means leave the selection.
   GuiControl* x = box("GuiEdGoneX", RectI(10, 10, 10, 10));
   GuiControl* y = box("GuiEdGoneY", RectI(30, 10, 10, 10));
   editor->addSelection(x);
   editor->addSelection(y);
   x->dispose();
   EXPECT_EQ(selected(), ids({y}));
   frame();   // draws the one left
}

TEST_F(GuiEditTest, DrawOrderChanges)
{
   GuiControl* a = box("GuiEdOrderA", RectI(10, 10, 10, 10));
   GuiControl* b = box("GuiEdOrderB", RectI(10, 10, 10, 10));
   GuiControl* c = box("GuiEdOrderC", RectI(10, 10, 10, 10));
   editor->select(a);
   Con::evalString("GuiEdEditor.bringToFront();");
   EXPECT_EQ(root->last(), a);
   editor->select(c);
   Con::evalString("GuiEdEditor.pushToBack();");
   EXPECT_EQ(root->first(), c);
   editor->addSelection(b);
   Con::evalString("GuiEdEditor.bringToFront();");   // two selected: nothing
   EXPECT_EQ(root->last(), a);
}

TEST_F(GuiEditTest, ClipboardCopyLoadsAsEqualFields)
{
   GuiControl* panel = box(nullptr, RectI(10, 10, 80, 60), nullptr, "profile = GuiDefaultProfile; canSaveDynamicFields = true; myTag = \"blue one\";");
   box(nullptr, RectI(5, 6, 20, 10), panel, "horizSizing = \"width\"; tooltip = \"in \\\"quotes\\\"\";");
   GuiControl* other = box(nullptr, RectI(100, 10, 30, 30), nullptr, "visible = false;");
   const std::string panelDump = fieldDump(panel), otherDump = fieldDump(other);
   editor->addSelection(panel);
   editor->addSelection(other);
   Con::evalString("GuiEdEditor.saveSelection(\"game/clips/guiEdCopy.gui\");");
   ASSERT_TRUE(Platform::isPlainFile("game/clips/guiEdCopy.gui"));
   EXPECT_FALSE(Sim::findObject("guiClipboard"));   // the set is gone again
   EXPECT_EQ(panel->getParent(), root);              // controls keep their parents

   const U32 before = root->size();
   log();
   Con::evalString("GuiEdEditor.loadSelection(\"game/clips/guiEdCopy.gui\");");
   ASSERT_EQ(root->size(), before + 2);
   GuiControl* panelCopy = static_cast<GuiControl*>(root->at(before));
   GuiControl* otherCopy = static_cast<GuiControl*>(root->at(before + 1));
   EXPECT_NE(panelCopy, panel);
   EXPECT_EQ(fieldDump(panelCopy), panelDump);
   EXPECT_EQ(fieldDump(otherCopy), otherDump);
   EXPECT_EQ(selected(), ids({panelCopy, otherCopy}));
   EXPECT_FALSE(Sim::findObject("guiClipboard"));
   EXPECT_EQ(log(), "clear add: add: ");

   // Only the editor's own clipboard file is run: not another script, not
   // the clipboard file once changed, not a path that leaves the game folder.
   testutil::writeFile("game/clips/guiEdOther.gui", "$GuiEdRan = 1; new SimSet(guiClipboard) {};");
   Con::evalString("$GuiEdRan = 0; GuiEdEditor.loadSelection(\"game/clips/guiEdOther.gui\");");
   std::ofstream("game/clips/guiEdCopy.gui", std::ios::app) << "$GuiEdRan = 2;\r\n";
   Con::evalString("GuiEdEditor.loadSelection(\"game/clips/guiEdCopy.gui\");");
   EXPECT_EQ(Con::readIntVariable("$GuiEdRan"), 0);
   EXPECT_EQ(root->size(), before + 2);
   Con::evalString("GuiEdEditor.saveSelection(\"../guiEdOutside.gui\");");
   EXPECT_FALSE(Platform::isPlainFile("../guiEdOutside.gui"));

   // An empty selection writes nothing.
   editor->clearSelection();
   Con::evalString("GuiEdEditor.saveSelection(\"clips/guiEdEmpty.gui\");");
   EXPECT_FALSE(Platform::isPlainFile("clips/guiEdEmpty.gui"));
}

TEST_F(GuiEditTest, ClipboardFileOfAnEarlierRunLoads)
{
   GuiControl* panel = box(nullptr, RectI(10, 10, 80, 60), nullptr, "profile = GuiDefaultProfile; canSaveDynamicFields = true; myTag = \"a \\\"b\\\" };\";");
   box(nullptr, RectI(5, 6, 20, 10), panel, "tooltip = \"new GuiControl() {\";");
   const std::string panelDump = fieldDump(panel);
   editor->addSelection(panel);
   Con::evalString("GuiEdEditor.saveSelection(\"game/clips/guiEdRun.gui\");");
   const std::string written = testutil::readFile("game/clips/guiEdRun.gui");
   ASSERT_FALSE(written.empty());

   // The same text under a name this run never wrote (as a file kept from
   // an earlier run is): the format check alone decides.
   testutil::writeFile("game/clips/guiEdEarlier.gui", written);
   const U32 before = root->size();
   Con::evalString("GuiEdEditor.loadSelection(\"game/clips/guiEdEarlier.gui\");");
   ASSERT_EQ(root->size(), before + 1);
   EXPECT_EQ(fieldDump(static_cast<GuiControl*>(root->at(before))), panelDump);

   // Anything but the clipboard's own shape is refused and runs nothing.
   const std::string head = "new SimSet(guiClipboard) {\r\n";
   const struct
   {
      const char* what;
      std::string text;
   } refused[] = {
      {"a statement after the set", written + "$GuiEdRan = 1;\r\n"},
      {"a statement inside the set", head + "   $GuiEdRan = 1;\r\n};\r\n"},
      {"a field set to an expression", head + "   new GuiControl() {\r\n      x = $GuiEdRan = 1;\r\n   };\r\n};\r\n"},
      {"a call after a field", head + "   new GuiControl() {\r\n      x = \"1\"; eval(\"$GuiEdRan = 1;\");\r\n   };\r\n};\r\n"},
      {"a class that is no control", head + "   new ScriptObject(GuiEdSneak) {\r\n   };\r\n};\r\n"},
      {"an unclosed string", head + "   new GuiControl() {\r\n      x = \"1;\r\n   };\r\n};\r\n"},
      {"an unclosed block", head + "   new GuiControl() {\r\n};\r\n"},
      {"another set", "new SimSet(guiOther) {\r\n};\r\n"},
      {"two sets", written + written},
   };
   for (const auto& c : refused)
   {
      testutil::writeFile("game/clips/guiEdBad.gui", c.text);
      Con::evalString("$GuiEdRan = 0; GuiEdEditor.loadSelection(\"game/clips/guiEdBad.gui\");");
      EXPECT_EQ(Con::readIntVariable("$GuiEdRan"), 0) << c.what;
      EXPECT_EQ(root->size(), before + 1) << c.what;
      EXPECT_FALSE(Sim::findObject("GuiEdSneak")) << c.what;
   }
}

// A pasted piece never takes a name from an object that holds it: pieces
// whose names are taken (by an existing object, or by an earlier piece of
// the same file) load unnamed, each with a warning; a set named like the
// clipboard that already exists keeps the file from loading at all.
TEST_F(GuiEditTest, PastedPiecesNeverTakeANameThatIsHeld)
{
   const std::string head = "new SimSet(guiClipboard) {\r\n";
   testutil::writeFile("game/clips/guiEdNames.gui",
                       head + "   new GuiControl(Canvas) {\r\n      position = \"1 1\";\r\n   };\r\n"
                              "   new GuiControl(\"GuiEdRoot\") {\r\n   };\r\n"
                              "   new GuiControl(\"\\x47uiEdEditor\") {\r\n   };\r\n"
                              "   new GuiTextCtrl(GuiEdFresh) {\r\n   };\r\n"
                              "   new GuiControl(guiedfresh) {\r\n   };\r\n"
                              "   new GuiControl() {\r\n   };\r\n};\r\n");
   const U32 before = root->size();
   contest::CapturedOutput out;
   Con::evalString("GuiEdEditor.loadSelection(\"game/clips/guiEdNames.gui\");");
   ASSERT_EQ(root->size(), before + 6);
   // The holders keep their names.
   EXPECT_EQ(Sim::findObject("Canvas"), canvas);
   EXPECT_EQ(Sim::findObject("GuiEdRoot"), root);
   EXPECT_EQ(Sim::findObject("GuiEdEditor"), editor);
   EXPECT_EQ(Sim::findObject("GuiEdFresh"), root->at(before + 3));
   for (U32 i : {0u, 1u, 2u, 4u, 5u})
   {
      const char* name = root->at(before + i)->getName();
      EXPECT_TRUE(!name || !*name) << i << " " << name;
   }
   for (const char* name : {"Canvas", "GuiEdRoot", "GuiEdEditor", "guiedfresh"})
      EXPECT_TRUE(out.saw(std::string("GuiEditCtrl::loadSelection - the name '") + name +
                          "' is taken; the pasted GuiControl is loaded unnamed"))
         << name;
   // The canvas still answers as the canvas.
   EXPECT_EQ(Con::evalString("return Canvas.getClassName();"), std::string("GuiCanvas"));

   // An object already named guiClipboard: nothing loads, and it keeps its name.
   GuiControl* holder = box("guiClipboard", RectI(0, 0, 5, 5));
   const U32 now = root->size();
   Con::evalString("GuiEdEditor.loadSelection(\"game/clips/guiEdNames.gui\");");
   EXPECT_EQ(root->size(), now);
   EXPECT_EQ(Sim::findObject("guiClipboard"), holder);
   EXPECT_TRUE(out.saw("GuiEditCtrl::loadSelection - the name 'guiClipboard' is taken by object " +
                       std::to_string(holder->getId()) + "; nothing loaded"));
}

TEST_F(GuiEditTest, CallbacksThatDeleteTheEditor)
{
   GuiControl* a = box("GuiEdDoomA", RectI(10, 10, 30, 30));
   box("GuiEdDoomB", RectI(60, 10, 30, 30));
   // Script functions outlive the test: these editors have names of their own.
   editor->setVisible(false);
   GuiEditCtrl* first = add<GuiEditCtrl>(RectI(0, 0, W, H), "profile = GuiEdEditorProfile;", nullptr, "GuiEdDoomEditor1");
   first->setRoot(root);
   Con::evalString("function GuiEdDoomEditor1::onAddSelected(%this, %id) { %this.delete(); }");
   press(20, 20);
   release();
   EXPECT_FALSE(Sim::findObject("GuiEdDoomEditor1"));
   frame();
   EXPECT_TRUE(Sim::findObject("GuiEdDoomA"));

   // An editor deleting the selected control from onSelect while sizing.
   GuiEditCtrl* second = add<GuiEditCtrl>(RectI(0, 0, W, H), "profile = GuiEdEditorProfile;", nullptr, "GuiEdDoomEditor2");
   second->setRoot(root);
   second->select(a);
   Con::evalString("function GuiEdDoomEditor2::onSelect(%this, %id) { %id.delete(); }");
   press(39 + 2, 25);
   moveTo(60, 25);
   moveTo(70, 25);
   release();
   EXPECT_FALSE(Sim::findObject("GuiEdDoomA"));
   EXPECT_EQ(second->selectionCount(), 0);
   // The Delete key from a script that deletes the editor first.
   second->select(static_cast<GuiControl*>(Sim::findObject("GuiEdDoomB")));
   Con::evalString("function GuiEdDoomEditor2::onDelete(%this) { %this.delete(); }");
   key(KEY_BACKSPACE);
   EXPECT_FALSE(Sim::findObject("GuiEdDoomEditor2"));
   EXPECT_TRUE(Sim::findObject("GuiEdDoomB"));
}

TEST_F(GuiEditTest, HandlesAndRulerOnScreen)
{
   GuiControl* a = box("GuiEdDrawA", RectI(40, 30, 41, 21));
   GuiControl* b = box("GuiEdDrawB", RectI(120, 70, 21, 21));
   press(60, 40);
   release();
   frame();
   // One selected, focused: black centres, white outlines.
   EXPECT_TRUE(near(pixelAt(40, 30), ColorI(0, 0, 0, 255))) << text(pixelAt(40, 30));
   EXPECT_TRUE(near(pixelAt(37, 30), ColorI(255, 255, 255, 255))) << text(pixelAt(37, 30));
   EXPECT_TRUE(near(pixelAt(60, 50), ColorI(0, 0, 0, 255))) << text(pixelAt(60, 50));
   // Guide line to the left edge at the top, green at 0.6.
   EXPECT_TRUE(near(pixelAt(10, 30), ColorI(0, 153, 0, 255), 12)) << text(pixelAt(10, 30));
   // Two selected: white centres, black outlines.
   editor->addSelection(b);
   frame();
   EXPECT_TRUE(near(pixelAt(80, 50), ColorI(255, 255, 255, 255))) << text(pixelAt(80, 50));
   EXPECT_TRUE(near(pixelAt(83, 50), ColorI(0, 0, 0, 255))) << text(pixelAt(83, 50));
   // Without keyboard focus: grey centres.
   editor->makeFirstResponder(false);
   frame();
   EXPECT_TRUE(near(pixelAt(80, 50), ColorI(128, 128, 128, 255))) << text(pixelAt(80, 50));
   // Out of edit mode nothing of the editor is drawn.
   Con::evalString("GuiEdEditor.toggle();");
   EXPECT_FALSE(editor->isEditMode());
   EXPECT_EQ(selected(), "");
   frame();
   EXPECT_TRUE(near(pixelAt(40, 30), ColorI(0, 0, 0, 255)));
   EXPECT_TRUE(near(pixelAt(10, 30), ColorI(0, 0, 0, 255))) << text(pixelAt(10, 30));
   (void)a;

   // The ruler: ticks from y 1 (hundreds), 4 (twenties), 6 (tens), up to 10,
   // following the scroll position of its scroll control.
   editor->setVisible(false);
   Con::evalString("new GuiScrollCtrl(GuiEdRulerScroll) { position = \"0 0\"; extent = \"50 50\"; };");
   GuiEditorRuler* ruler = add<GuiEditorRuler>(RectI(0, 100, 200, 12), "refCtrl = \"GuiEdRulerScroll\";");
   frame();
   auto column = [&](S32 x) {
      std::string s;
      for (S32 y = 100; y < 112; y++)
         s += near(pixelAt(x, y), ColorI(0, 0, 0, 255)) ? '#' : '.';
      return s;
   };
   EXPECT_EQ(column(100), ".#########..");
   EXPECT_EQ(column(40), "....######..");
   EXPECT_EQ(column(30), "......####..");
   EXPECT_EQ(column(35), "............");
   // A vertical ruler draws the same ticks across.
   ruler->resize(Point2I(150, 0), Point2I(12, 120));
   frame();
   std::string row;
   for (S32 x = 150; x < 162; x++)
      row += near(pixelAt(x, 100), ColorI(0, 0, 0, 255)) ? '#' : '.';
   EXPECT_EQ(row, ".#########..");
}

TEST_F(GuiEditTest, TabPagesSelectThroughTheAwakeEditor)
{
   ASSERT_EQ(activeGuiEditor(), editor);
   Con::evalString("new GuiControlProfile(GuiEdBookProfile : GuiDefaultProfile) { opaque = true; };");
   GuiTabBookCtrl* book = add<GuiTabBookCtrl>(RectI(10, 10, 150, 100), "profile = GuiEdBookProfile; TabHeight = 20;",
                                              root, "GuiEdBook");
   ASSERT_TRUE(book);
   Con::evalString("GuiEdBook.add(new GuiTabPageCtrl(GuiEdPage1) { text = \"One\"; });"
                   "GuiEdBook.add(new GuiTabPageCtrl(GuiEdPage2) { text = \"Two\"; });");
   frame();
   log();
   // A press inside the shown page (the last added): the page offers itself
   // to the editor, which selects it; the release reports it.
   press(60, 80);
   release();
   EXPECT_EQ(log(), "clear add:GuiEdPage2 select:GuiEdPage2 ");
   // Asleep, the editor is no longer the awake one.
   editor->setVisible(false);
   content->detachObject(editor);
   EXPECT_EQ(activeGuiEditor(), nullptr);
   content->addObject(editor);
}
