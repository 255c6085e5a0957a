// Screens that survive their own buttons: every kind of control, driven by
// real input through the canvas, runs a callback or command that deletes the
// control itself or the dialog it sits in. The handler must stop touching
// the deleted control (the sanitizer pass catches any use after free), run
// no later step of its own, and leave the canvas working.
#include "controlsFixture.h"

#include <functional>

using namespace ctltest;

namespace
{
   // One way of deleting from inside a handler.
   struct DeletionCase
   {
      // Put in front of "deleting itself" or "deleting its dialog" in the failure trace, so it is
      // what tells one failing case from another.
      const char* name;
      // Pasted after "new" in the script that run() builds, so it must be a class that script can
      // create.
      const char* className;
      // Fields of the control; "%DEL%" stands for the deleting statement.
      const char* fields;
      // Script run after the control exists (methods on its own namespace
      // "%CTL%", entries of lists); "%DEL%" as above.
      const char* setup;
      // The input that makes the handler run.
      std::function<void(class HandlerDeletionTest&)> trigger;
      // The trigger pushes the dialog itself (callbacks of waking).
      bool pushedByTrigger = false;
   };

   // Takes the text by value and edits that copy, so the strings in the case table stay as they
   // are. The pattern must not be empty: an empty one matches at every position and the loop would
   // never end.
   std::string replaceAll(std::string text, const std::string& from, const std::string& to)
   {
      // The search goes on behind the inserted text, so a replacement that contains the pattern is
      // not replaced again.
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
         text.replace(at, from.size(), to);
      return text;
   }

   // The triggers are free functions and lambdas outside the class, so the input helpers they call
   // have to be public; the using declarations lift the inherited ones for that. DeletionCase
   // already names this class in its trigger type, which is why it can be defined after it.
   class HandlerDeletionTest : public ControlsTest
   {
   public:
      using ControlsTest::button;
      using ControlsTest::click;
      using ControlsTest::frame;
      using ControlsTest::moveTo;
      void SetUp() override
      {
         ControlsTest::SetUp();
         // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
         // be asked for here before any script runs.
         if (IsSkipped() || HasFatalFailure())
            return;
         // The second profile copies the first and changes only its tab setting, so the order of
         // the two statements matters. Both let a control take the keyboard focus, which the key
         // cases and the validate case depend on.
         Con::evalString("new GuiControlProfile(DelFocusProfile : GuiDefaultProfile) { canKeyFocus = true; tab = true;"
                         " border = 1; };"
                         "new GuiControlProfile(DelClickFocusProfile : DelFocusProfile) { tab = false; };");
      }

      // The modifiers come before the character here, the other way round from key(), so that a
      // shortcut such as Ctrl+D can leave the character out.
      void pressKey(U16 code, U8 modifiers = 0, U16 character = 0) { key(code, character, modifiers); }
      void rightClick(S32 x, S32 y)
      {
         // The button events carry no position of their own: the press lands where the last move
         // left the cursor.
         moveTo(x, y);
         button(true, KEY_BUTTON0 + 1);
         button(false, KEY_BUTTON0 + 1);
         // Moves the test's clock on so that the next press counts as a new click and not as the
         // second half of a double click.
         frameNow() += 1000;
      }
      void ctrlClick(S32 x, S32 y)
      {
         // Ctrl is passed with both the press and the release, since each event brings its own
         // modifier state.
         moveTo(x, y);
         button(true, KEY_BUTTON0, SI_LCTRL);
         button(false, KEY_BUTTON0, SI_LCTRL);
         frameNow() += 1000;
      }
      void pushDialog()
      {
         // The pointer reads as null once the dialog has been deleted, and then nothing is pushed.
         if (GuiControl* dialog = mDialog)
            canvas->pushDialog(dialog);
      }
      // Resized from outside, with no script on the stack.
      void resizeDialog()
      {
         // The dialog shrinks from 200 x 120 to 180 x 110. A child whose HorizSizing is "width"
         // follows, from 100 to 80 wide, and that makes its resize callback run inside this call.
         if (GuiControl* dialog = mDialog)
            dialog->resize(Point2I(0, 0), Point2I(180, 110));
      }
      void doubleClick(S32 x, S32 y)
      {
         moveTo(x, y);
         button(true);
         button(false);
         // Only 10 on the clock between the two presses, against 1000 after a finished click, so
         // that the second press counts as a double click.
         frameNow() += 10;
         button(true);
         button(false);
         frameNow() += 1000;
      }

      // Builds dialog and control, runs the case with the dialog or the
      // control as the one deleted, and checks what is left.
      void run(const DeletionCase& c, bool deleteDialog, int serial)
      {
         SCOPED_TRACE(std::string(c.name) + (deleteDialog ? " deleting its dialog" : " deleting itself"));
         // Each run needs its own names. Functions defined on a control's namespace outlast the
         // control, so a reused name would bring an earlier case's callbacks into this one.
         const std::string dlg = "DelDlg" + std::to_string(serial);
         const std::string ctl = "DelCtl" + std::to_string(serial);
         // The control is a child of the dialog, so deleting the dialog takes the control with it.
         // For serial 3 with the dialog chosen this is "DelDlg3.delete();".
         const std::string del = (deleteDialog ? dlg : ctl) + ".delete();";
         auto fill = [&](const char* text) {
            // The deleting statement already holds the final names, so nothing in it is left to
            // fill in. A placeholder may also be part of a longer name: with serial 4 "%CTL%Lines"
            // becomes "DelCtl4Lines".
            return replaceAll(replaceAll(replaceAll(text, "%DEL%", del), "%CTL%", ctl), "%DLG%", dlg);
         };
         // Cases put "$after++" into steps that would follow the deletion; any of them that runs
         // leaves a value other than 0 for the check below.
         Con::evalString("$after = 0;");
         // The positions here are what the triggers aim at. The control covers x 20 to 120 and y
         // 20 to 60, the second field y 90 to 110, and the point (190, 115) is inside the dialog
         // but on neither. The case's own fields come after the shared ones.
         const std::string build = "new GuiControl(" + dlg + ") { Position = \"0 0\"; Extent = \"200 120\";" +
                                   " new " + c.className + "(" + ctl +
                                   ") { Position = \"20 20\"; Extent = \"100 40\"; profile = DelFocusProfile; " +
                                   fill(c.fields) + " };" +
                                   " new GuiTextEditCtrl(" + ctl + "Other) { Position = \"20 90\";"
                                   " Extent = \"100 20\"; profile = DelClickFocusProfile; }; };";
         Con::evalString(build.c_str());
         // Looked up before the setup script and the trigger, because pushDialog() and
         // resizeDialog() work through this pointer.
         mDialog = dynamic_cast<GuiControl*>(Sim::findObject(dlg.c_str()));
         ASSERT_NE(mDialog.get(), nullptr) << build;
         ASSERT_NE(Sim::findObject(ctl.c_str()), nullptr) << build;
         // Runs before the dialog is pushed, so that callbacks such as onWake are already defined
         // when the control wakes.
         Con::evalString(fill(c.setup).c_str());
         if (!c.pushedByTrigger)
         {
            // The control has to be awake and drawn once before input is sent to it. Cases that
            // delete while waking or being laid out skip this, or the deletion would happen here
            // and not in their trigger.
            pushDialog();
            frame();
            // Without this a control that vanished too early would pass the checks below although
            // its handler was never tried.
            ASSERT_NE(Sim::findObject(ctl.c_str()), nullptr) << "deleted before its trigger";
         }
         // From here on the objects may be gone, so the checks find them by name and keep no raw
         // pointer from before.
         c.trigger(*this);

         EXPECT_EQ(Sim::findObject(ctl.c_str()), nullptr) << "the control survived";
         if (deleteDialog)
         {
            EXPECT_EQ(Sim::findObject(dlg.c_str()), nullptr) << "the dialog survived";
         }
         EXPECT_EQ(Con::readIntVariable("$after"), 0) << "a step after the deletion ran";
         // A handler that runs on the press, as in the scene window case, deletes the control
         // before the button is released. The canvas must not go on holding it as the owner of the
         // mouse.
         EXPECT_EQ(canvas->getMouseCaptureControl(), nullptr);
         // The focus is on nothing, or on a control still in the tree.
         ASSERT_TRUE(!canvas->getFirstResponder() || canvas->hasDescendant(canvas->getFirstResponder()))
            << "the focus was left on a deleted control";

         // The canvas goes on: a frame, a click and keys on what is left.
         frame();
         // If the dialog is still there, this lands on it beside the remaining field, so the click
         // goes through the tree the control was removed from.
         click(190, 115);
         key(KEY_A, 'a');
         frame();
         // The dialog is left over when only the control was deleted. It has to go before the next
         // case, which expects to push onto a canvas without it.
         if (SimObject* left = Sim::findObject(dlg.c_str()))
            left->dispose();
         // The one remaining layer is the fixture's own content, on which every case pushes its
         // dialog.
         EXPECT_EQ(canvas->size(), 1u) << "a layer was left on the canvas";
         // Asked a second time because removing the leftover dialog may itself have taken away the
         // control that had the focus.
         ASSERT_TRUE(!canvas->getFirstResponder() || canvas->hasDescendant(canvas->getFirstResponder()));
      }

      // Does not keep the dialog alive: it turns null when a script deletes the dialog, which the
      // helpers above test for.
      SimObjectPtr<GuiControl> mDialog;
   };

   // From the position and extent in run(): 20 + 100 / 2 = 70 and 20 + 40 / 2 = 40.
   const S32 cx = 70, cy = 40;   // the control's middle

   void clickMiddle(HandlerDeletionTest& t) { t.click(cx, cy); }

   // Each row is run twice, once for each object to delete. Where a handler has several steps, the
   // first one deletes and a later one counts in $after: in "button onClick" the callback deletes,
   // so the command must not run any more.
   const DeletionCase gCases[] = {
      {"button command", "GuiButtonCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"button onClick", "GuiButtonCtrl", "command = \"$after++;\";",
       "function %CTL%::onClick(%this) { %DEL% }", clickMiddle},
      {"button right click", "GuiButtonCtrl", "", "function %CTL%::onRightClick(%this) { %DEL% }",
       [](HandlerDeletionTest& t) { t.rightClick(cx, cy); }},
      {"button accelerator", "GuiButtonCtrl", "accelerator = \"ctrl d\"; command = \"%DEL%\";", "",
       [](HandlerDeletionTest& t) { t.pressKey(U16(KEY_A + 3), SI_LCTRL); }},
      {"toggle button", "GuiCheckBoxCtrl", "buttonType = \"ToggleButton\"; command = \"%DEL%\";", "", clickMiddle},
      {"three-state check box", "GuiCheckBoxCtrl", "useInactiveState = true; command = \"%DEL%\";",
       "function %CTL%::onClick(%this) { $after++; }", clickMiddle},
      {"radio button", "GuiRadioCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"bitmap button", "GuiBitmapButtonCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"bitmap text button", "GuiBitmapButtonTextCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"border button", "GuiBorderButtonCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"icon button", "GuiIconButtonCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"toolbox button", "GuiToolboxButtonCtrl", "command = \"%DEL%\";", "", clickMiddle},
      {"text edit command", "GuiTextEditCtrl", "command = \"%DEL%\"; variable = \"$after\";", "",
       [](HandlerDeletionTest& t) {
          // The click gives the field the focus; without it the key would not reach the field.
          t.click(cx, cy);
          t.pressKey(U16(KEY_A + 1), 0, 'b');
       }},
      {"text edit return", "GuiTextEditCtrl", "altCommand = \"%DEL%\";",
       "function %CTL%::onReturn(%this) { $after++; }",
       [](HandlerDeletionTest& t) {
          // Return has two steps here: altCommand deletes the field, and onReturn, which would
          // count, must then be left out.
          t.click(cx, cy);
          t.pressKey(KEY_RETURN);
       }},
      {"text edit onReturn", "GuiTextEditCtrl", "", "function %CTL%::onReturn(%this) { %DEL% }",
       [](HandlerDeletionTest& t) {
          t.click(cx, cy);
          t.pressKey(KEY_RETURN);
       }},
      {"text edit validate", "GuiTextEditCtrl", "validate = \"%DEL%\";",
       "function %CTL%::onValidate(%this) { $after++; }",
       [](HandlerDeletionTest& t) {
          // Validation runs when the field loses the focus, so it must first have it. The second
          // click, at y 100, is inside the other field's 90 to 110.
          t.click(cx, cy);
          t.click(cx, 100);   // the other field takes the focus
       }},
      {"text edit escape", "GuiTextEditCtrl", "escapeCommand = \"%DEL%\";", "",
       [](HandlerDeletionTest& t) {
          t.click(cx, cy);
          t.pressKey(KEY_ESCAPE);
       }},
      {"text edit tab completion", "GuiTextEditCtrl", "tabComplete = true;",
       "function %CTL%::onTabComplete(%this, %shift) { %DEL% }",
       [](HandlerDeletionTest& t) {
          t.click(cx, cy);
          t.pressKey(KEY_TAB);
       }},
      {"array onSelect", "GuiArrayCtrl", "command = \"$after++;\";",
       "function %CTL%::onSelect(%this, %col, %row) { %DEL% }", [](HandlerDeletionTest& t) { t.click(30, 30); }},
      {"array command", "GuiArrayCtrl", "command = \"%DEL%\";", "", [](HandlerDeletionTest& t) { t.click(30, 30); }},
      {"array double click", "GuiArrayCtrl", "altCommand = \"%DEL%\";", "",
       [](HandlerDeletionTest& t) { t.doubleClick(30, 30); }},
      {"array right click", "GuiArrayCtrl", "",
       "function %CTL%::onRightMouseDown(%this, %col, %row, %pt) { %DEL% }",
       [](HandlerDeletionTest& t) { t.rightClick(30, 30); }},
      {"text list onSelect", "GuiTextListCtrl", "command = \"$after++;\";",
       "%CTL%.addRow(1, \"one\"); %CTL%.addRow(2, \"two\");"
       "function %CTL%::onSelect(%this, %id, %text) { %DEL% }",
       [](HandlerDeletionTest& t) { t.click(30, 25); }},
      {"text list command", "GuiTextListCtrl", "command = \"%DEL%\";", "%CTL%.addRow(1, \"one\");",
       [](HandlerDeletionTest& t) { t.click(30, 25); }},
      {"text list return", "GuiTextListCtrl", "altCommand = \"%DEL%\";", "%CTL%.addRow(1, \"one\");",
       [](HandlerDeletionTest& t) {
          // Selects the first row, 5 below the control's top edge, and gives the list the focus,
          // so that Return has a row to act on.
          t.click(30, 25);
          t.pressKey(KEY_RETURN);
       }},
      {"text list delete key", "GuiTextListCtrl", "",
       "%CTL%.addRow(1, \"one\"); function %CTL%::onDeleteKey(%this, %id) { %DEL% }",
       [](HandlerDeletionTest& t) {
          t.click(30, 25);
          t.pressKey(KEY_DELETE);
       }},
      {"list box onSelect", "GuiListBoxCtrl", "",
       "%CTL%.addItem(\"one\"); %CTL%.addItem(\"two\");"
       "function %CTL%::onSelect(%this, %i, %text) { %DEL% }",
       [](HandlerDeletionTest& t) { t.click(30, 25); }},
      {"list box double click", "GuiListBoxCtrl", "AllowMultipleSelections = false; altCommand = \"$after++;\";",
       "%CTL%.addItem(\"one\"); function %CTL%::onDoubleClick(%this) { %DEL% }",
       [](HandlerDeletionTest& t) { t.doubleClick(30, 25); }},
      {"list box unselect", "GuiListBoxCtrl", "",
       "%CTL%.addItem(\"one\"); function %CTL%::onUnSelect(%this, %i, %text) { %DEL% }",
       [](HandlerDeletionTest& t) {
          // The plain click selects the row, and the click with Ctrl takes it out of the selection
          // again, which is what calls onUnSelect.
          t.click(30, 25);
          t.ctrlClick(30, 25);
       }},
      {"drop-down onSelect", "GuiPopUpMenuCtrl", "command = \"$after++;\";",
       "%CTL%.add(\"one\", 1); %CTL%.add(\"two\", 2); function %CTL%::onSelect(%this, %id, %text) { %DEL% }",
       [](HandlerDeletionTest& t) {
          // The first click opens the list. It hangs below the control, whose bottom edge is at 20
          // + 40 = 60, so y 62 falls on its first entry.
          t.click(cx, cy);
          t.click(30, 62);
       }},
      {"drop-down onCancel", "GuiPopUpMenuCtrl", "command = \"$after++;\";",
       "%CTL%.add(\"one\", 1); function %CTL%::onCancel(%this) { %DEL% }",
       [](HandlerDeletionTest& t) {
          t.click(cx, cy);
          t.click(190, 115);   // the background
       }},
      {"drop-down command on Escape", "GuiPopUpMenuCtrl", "command = \"%DEL%\";", "%CTL%.add(\"one\", 1);",
       [](HandlerDeletionTest& t) {
          // Opens the list first, so that Escape closes it; the command runs on this way out too.
          t.click(cx, cy);
          t.pressKey(KEY_ESCAPE);
       }},
      {"second drop-down onSelect on Return", "GuiPopUpMenuCtrlEx", "command = \"$after++;\";",
       "%CTL%.add(\"one\", 1); function %CTL%::onSelect(%this, %id, %text) { %DEL% }",
       [](HandlerDeletionTest& t) {
          // Chooses by keyboard alone once the list is open: Down goes to the only entry and
          // Return takes it.
          t.click(cx, cy);
          t.pressKey(KEY_DOWN);
          t.pressKey(KEY_RETURN);
       }},
      {"scene window mouse event", "k2dSceneWindow", "",
       "function %CTL%::onMouseDown(%this, %mod, %pos, %clicks) { %DEL% }", clickMiddle},
      {"notify control resized", "GuiScriptNotifyCtrl", "HorizSizing = \"width\"; onResize = true;",
       "function %CTL%::onResize(%this) { %DEL% }",
       [](HandlerDeletionTest& t) { t.resizeDialog(); }},
      {"markup link onURL", "GuiMLTextCtrl", "text = \"<a:go>link</a>\";",
       "function %CTL%::onURL(%this, %url) { %DEL% }", [](HandlerDeletionTest& t) { t.click(25, 25); }},
      {"markup laid out onResize", "GuiMLTextCtrl", "text = \"words\";",
       "function %CTL%::onResize(%this, %w, %h) { %DEL% }",
       [](HandlerDeletionTest& t) {
          // The frame belongs to the trigger as well, so the deletion is caught whether the text
          // is laid out on waking or on drawing.
          t.pushDialog();
          t.frame();
       },
       true},
      {"markup edit escape", "GuiMLTextEditCtrl", "escapeCommand = \"%DEL%\";", "",
       [](HandlerDeletionTest& t) {
          t.click(cx, cy);
          t.pressKey(KEY_ESCAPE);
       }},
      {"message link urlClickCallback", "GuiMessageVectorCtrl", "allowedMatches[0] = \"item\";",
       "new MessageVector(%CTL%Lines); %CTL%Lines.pushBackLine(\"item://a item://b\", 0);"
       "function %CTL%::onWake(%this) { %this.attach(%CTL%Lines); } function %CTL%::urlClickCallback(%this, %url) { %DEL% }",
       [](HandlerDeletionTest& t) { t.click(25, 25); }},
      {"control woken", "GuiControl", "", "function %CTL%::onWake(%this) { %DEL% }",
       [](HandlerDeletionTest& t) { t.pushDialog(); }, true},
      {"dialog pushed", "GuiControl", "", "function %DLG%::onDialogPush(%this) { %DEL% }",
       [](HandlerDeletionTest& t) { t.pushDialog(); }, true},
   };
}

// The whole table is one test, so a new control or callback needs only a new row; the trace set in
// run() names the row that failed.
TEST_F(HandlerDeletionTest, EveryControlSurvivesDeletingItselfOrItsDialog)
{
   // Counts runs, not rows: row k gets 2k for deleting the control and 2k + 1 for deleting the
   // dialog.
   int serial = 0;
   for (const DeletionCase& c : gCases)
      for (bool dialog : {false, true})
      {
         run(c, dialog, serial++);
         // A failed ASSERT in run() only returns from run(). Going on would start the next case on
         // a canvas that was not cleaned up.
         if (HasFatalFailure())
            return;
      }
}
