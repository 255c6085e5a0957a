// The debugger's source view: a script file shown line by line (tabs as
// three spaces), breakpoint marks and gutter clicks, the executing line,
// finding text, selecting it with the mouse and the variable under the
// mouse reported to the debugger's scripts.
#include "unit/gui/controls/controlsFixture.h"

#include "gui/editor/dbgFileView.h"

#include <algorithm>

using namespace ctltest;

namespace
{
   const char* const kScript =
      "function add(%a, %b)\r\n"
      "{\r\n"
      "\treturn %a + %b;\r\n"
      "}\r\n"
      "$total = add(1, 2);\r\n"
      "echo(\"total \" @ $total @ \" and total again\");\r\n"
      "\r\n"
      "// TOTAL";   // no line end

   class DbgFileViewTest : public ControlsTest
   {
   protected:
      DbgFileView* view = nullptr;
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         testutil::writeFile("game/scripts/sum.cs", kScript);
         Con::evalString("new GuiControlProfile(DbgViewProfile : GuiDefaultProfile) {"
                         "   fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\";"
                         "   fillColorHL = \"0 0 255 255\"; };");
         view = add<DbgFileView>(RectI(0, 0, 180, 100), "profile = DbgViewProfile;", nullptr, "DbgSourceView");
      }
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      // The centre of a line's row, at a column of its text.
      Point2I at(S32 line, S32 column)
      {
         const char* text = view->line(U32(line - 1)).text;
         GFont* font = view->getFont();
         const S32 x = DbgFileView::TextStart + S32(font->measureN(reinterpret_cast<const UTF8*>(text), U32(column))) +
                       2;
         return view->localToScreen(Point2I(x, (line - 1) * view->getCellExtent().y + view->getCellExtent().y / 2));
      }
   };
}

TEST_F(DbgFileViewTest, OpensTheFileWithTabsAsSpacesAndKeepsItOnReopen)
{
   ASSERT_EQ(eval("return DbgSourceView.open(\"game/scripts/sum.cs\");"), "1");
   ASSERT_EQ(view->lineCount(), 8u);
   EXPECT_STREQ(view->line(2).text, "   return %a + %b;");
   EXPECT_STREQ(view->line(6).text, "");
   EXPECT_STREQ(view->line(7).text, "// TOTAL");
   EXPECT_EQ(view->getGridDims(), Point2I(1, 8));
   GFont* font = view->getFont();
   ASSERT_TRUE(font);
   EXPECT_EQ(view->getCellExtent().y, font->getHeight() + 2);
   EXPECT_EQ(view->getCellExtent().x,
             S32(font->measure(reinterpret_cast<const UTF8*>(view->line(5).text))) + DbgFileView::TextStart);
   // Columns count the expanded text: column 3 of line 3 is the 'r'.
   const Point2I r = view->screenToLocal(at(3, 3));
   EXPECT_EQ(view->columnAt(2, r.x), 3);
   EXPECT_EQ(view->columnAt(6, 60), -1);   // an empty line
   EXPECT_EQ(view->columnAt(2, 5000), -1); // beyond the text

   eval("DbgSourceView.setBreakPosition(3); DbgSourceView.setBreak(3); DbgSourceView.setBreak(99);"
        "DbgSourceView.setBreakPosition(0);");
   EXPECT_EQ(eval("return DbgSourceView.open(\"game/scripts/sum.cs\");"), "1");
   EXPECT_TRUE(view->line(2).breakable && view->line(2).hasBreakpoint);
   eval("DbgSourceView.removeBreak(3);");
   EXPECT_TRUE(view->line(2).breakable && !view->line(2).hasBreakpoint);
   eval("DbgSourceView.setBreak(3); DbgSourceView.clearBreakPositions();");
   EXPECT_FALSE(view->line(2).breakable || view->line(2).hasBreakpoint);

   contest::CapturedOutput out;
   testutil::writeFile("game/scripts/empty.cs", "");
   EXPECT_EQ(eval("return DbgSourceView.open(\"game/scripts/empty.cs\");"), "0");
   EXPECT_EQ(eval("return DbgSourceView.open(\"game/scripts/none.cs\");"), "0");
   EXPECT_EQ(eval("return DbgSourceView.open(\"\");"), "0");
   EXPECT_TRUE(out.saw("DbgFileView: unable to open file game/scripts/empty.cs."));
   EXPECT_TRUE(out.saw("DbgFileView: unable to open file game/scripts/none.cs."));
   EXPECT_EQ(view->lineCount(), 8u);   // the previous content stays
}

TEST_F(DbgFileViewTest, FindsTextExecutingLineAndCurrentLine)
{
   ASSERT_EQ(eval("return DbgSourceView.open(\"game/scripts/sum.cs\");"), "1");
   EXPECT_EQ(eval("return DbgSourceView.getCurrentLine();"), "\t-1");
   // Line 6 holds "total" twice, line 5 once (as "$total"), line 8 in capitals.
   struct Step
   {
      const char* text;
      const char* found;
      S32 line, start;
   } steps[] = {
      {"total", "1", 4, 1},  {"TOTAL", "1", 5, 6},   {"total", "1", 5, 17}, {"total", "1", 5, 31},
      {"total", "1", 7, 3},  {"total", "0", -1, -1}, {"%a", "1", 0, 13},    {"", "0", 0, 13},
   };
   for (const Step& s : steps)
   {
      EXPECT_EQ(eval(std::string("return DbgSourceView.findString(\"") + s.text + "\");"), s.found) << s.text;
      EXPECT_EQ(view->findLine(), s.line) << s.text;
      EXPECT_EQ(view->selectionStart(), s.start) << s.text;
      EXPECT_EQ(view->selectedCell().y, s.line) << s.text;
   }
   EXPECT_EQ(view->selectionEnd(), 15);

   eval("DbgSourceView.setCurrentLine(5, true);");
   EXPECT_EQ(eval("return DbgSourceView.getCurrentLine();"), "game/scripts/sum.cs\t5");
   EXPECT_EQ(view->selectedCell().y, 4);
   eval("DbgSourceView.setCurrentLine(2, false);");   // only moves the selection
   EXPECT_EQ(eval("return DbgSourceView.getCurrentLine();"), "game/scripts/sum.cs\t5");
   EXPECT_EQ(view->selectedCell().y, 1);
   // The executing line's marker and a breakpoint's, drawn.
   eval("DbgSourceView.setBreakPosition(2); DbgSourceView.setBreak(2);");
   frame();
   const S32 row = view->getCellExtent().y;
   bool yellowArrow = false, yellowMark = false;
   for (S32 y = 4 * row; y < 5 * row; y++)
      for (S32 x = 12; x < 30; x++)
         yellowArrow = yellowArrow || near(pixelAt(x, y), ColorI(255, 255, 0), 40);
   for (S32 y = row; y < 2 * row; y++)
      for (S32 x = 4; x < 12; x++)
         yellowMark = yellowMark || near(pixelAt(x, y), ColorI(255, 255, 0), 40);
   EXPECT_TRUE(yellowArrow);
   EXPECT_TRUE(yellowMark);
}

TEST_F(DbgFileViewTest, GutterClicksSelectionAndWatchNames)
{
   ASSERT_EQ(eval("return DbgSourceView.open(\"game/scripts/sum.cs\");"), "1");
   eval("$dbgLog = \"\";"
        "function DbgSourceView::onSetBreakPoint(%this, %line) { $dbgLog = $dbgLog @ \"set \" @ %line @ \";\"; }"
        "function DbgSourceView::onRemoveBreakPoint(%this, %line) { $dbgLog = $dbgLog @ \"remove \" @ %line @ \";\"; }"
        "function DbgSourceView::onSetWatch(%this, %name) { $dbgLog = $dbgLog @ \"watch \" @ %name @ \";\"; }"
        "function DbgSetCursorWatch(%name) { $dbgCursor = %name; }"
        "DbgSourceView.setBreakPosition(5); DbgSourceView.setBreakPosition(3); DbgSourceView.setBreak(3);");
   frame();
   const S32 row = view->getCellExtent().y;
   click(6, 4 * row + row / 2);   // line 5's gutter: breakable
   click(6, 2 * row + row / 2);   // line 3: has a breakpoint
   click(6, 0 * row + row / 2);   // line 1: not breakable, ignored
   click(30, 4 * row + row / 2);  // beyond the gutter, before the text: no toggle
   EXPECT_EQ(eval("return $dbgLog;"), "set 5;remove 3;");

   // Dragging over "return" on line 3 selects its columns.
   const Point2I from = at(3, 3), to = at(3, 8);
   moveTo(from.x, from.y);
   button(true);
   moveTo(to.x, to.y);
   button(false);
   frameNow() += 1000;
   EXPECT_EQ(view->selectedCell().y, 2);
   EXPECT_EQ(view->selectionStart(), 3);
   EXPECT_EQ(view->selectionEnd(), 9);
   EXPECT_EQ(canvas->getMouseCaptureControl(), nullptr);

   // The variable under the mouse goes to the debugger only while a line
   // executes; a double click on it in the selected row sets a watch.
   const Point2I b = at(3, 16);   // the 'b' of "%b"
   moveTo(b.x, b.y);
   frame();
   EXPECT_STREQ(view->watchName(), "%b");
   EXPECT_EQ(eval("return $dbgCursor;"), "");
   eval("DbgSourceView.setCurrentLine(4, true);");
   frame();
   EXPECT_EQ(eval("return $dbgCursor;"), "%b");
   eval("$dbgLog = \"\";");
   button(true);
   button(false);
   button(true);
   button(false);
   EXPECT_EQ(eval("return $dbgLog;"), "watch %b;");
   EXPECT_EQ(view->selectionStart(), 15);
   EXPECT_EQ(view->selectionEnd(), 17);
}

TEST_F(DbgFileViewTest, ScrollsALineOutOfSightToTheFifthRow)
{
   std::string text;
   for (int i = 1; i <= 200; i++)
      text += "line " + std::to_string(i) + "\n";
   testutil::writeFile("game/scripts/long.cs", text);
   // A pane 100 pixels high that shows part of the view.
   GuiControl* pane = add<GuiControl>(RectI(0, 0, 200, 100));
   DbgFileView* inner = add<DbgFileView>(RectI(0, 0, 180, 100), "profile = DbgViewProfile;", pane);
   ASSERT_TRUE(inner);
   ASSERT_EQ(simtest::callMethod(inner, "open", {"game/scripts/long.cs"}), "1");
   const S32 row = inner->getCellExtent().y;
   ASSERT_GT(row, 0);
   simtest::callMethod(inner, "setCurrentLine", {"120", "true"});
   EXPECT_EQ(inner->getPosition().y, -(row * 115));
   EXPECT_EQ(inner->selectedCell().y, 119);
   simtest::callMethod(inner, "setCurrentLine", {"118", "false"});   // in sight: no move
   EXPECT_EQ(inner->getPosition().y, -(row * 115));
   simtest::callMethod(inner, "setCurrentLine", {"200", "false"});   // kept above the end
   EXPECT_EQ(inner->getPosition().y, std::max(-(row * 195), 100 - row * 200));
   EXPECT_EQ(simtest::callMethod(inner, "findString", {"line 3\n"}), "0");
   EXPECT_EQ(simtest::callMethod(inner, "findString", {"line 2"}), "1");
   EXPECT_EQ(inner->getPosition().y, 0);   // kept at the top: not above 0
}
