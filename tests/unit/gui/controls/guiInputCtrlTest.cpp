// Controls that hand raw input to scripts: the input capture control (a
// key-remapping dialog's listener) and the mouse event control.
#include "controlsFixture.h"

#include "gui/utility/guiInputCtrl.h"
#include "gui/utility/guiMouseEventCtrl.h"

using namespace ctltest;

namespace
{
   // The script callback appends every event to $events as "device|input|state;", and events()
   // reads that text and empties it. Each expectation therefore covers just the input sent since
   // the call before it.
   class InputCaptureTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped())
            return;
         // Taken by input controls woken without a profile.
         Con::evalString("new GuiControlProfile(GuiInputCtrlProfile : GuiDefaultProfile) { canKeyFocus = true; };");
         Con::evalString("$events = \"\";"
                         "function KeyListener::onInputEvent(%this, %device, %input, %state)"
                         "{ $events = $events @ %device @ \"|\" @ %input @ \"|\" @ %state @ \";\"; }");
      }
      std::string events()
      {
         // Copied into a string of its own before the variable is overwritten in the next
         // statement.
         std::string out = Con::readVariable("$events");
         Con::writeVariable("$events", "");
         return out;
      }
   };
}

// An ordinary key is reported once, when pressed, with state 1. A modifier may be the start of a
// combination, so its press is held back and it is reported on release, with state 0.
TEST_F(InputCaptureTest, ReportsPressesAndModifierReleases)
{
   // Added without a profile, so it has to find GuiInputCtrlProfile by itself.
   GuiInputCtrl* listener = add<GuiInputCtrl>(RectI(0, 0, 200, 120), "", nullptr, "KeyListener");
   EXPECT_EQ(listener->getProfile(), profile("GuiInputCtrlProfile"));
   // Capture and focus are taken on waking, with no click needed.
   EXPECT_EQ(canvas->getMouseCaptureControl(), listener);
   EXPECT_TRUE(listener->hasFocus());

   keyEvent(KEY_LSHIFT, 0, SI_LSHIFT, SI_MAKE);
   EXPECT_EQ(events(), "");
   // The modifier state is already 0 here, as Shift is no longer held once it is released.
   keyEvent(KEY_LSHIFT, 0, 0, SI_BREAK);
   EXPECT_EQ(events(), "keyboard|lshift|0;");
   // Three events make one entry: the press is reported together with its modifier as "ctrl a",
   // the repeat and the release are not.
   keyEvent(KEY_A, 'a', SI_LCTRL, SI_MAKE);
   keyEvent(KEY_A, 'a', SI_LCTRL, SI_REPEAT);
   keyEvent(KEY_A, 'a', SI_LCTRL, SI_BREAK);
   EXPECT_EQ(events(), "keyboard|ctrl a|1;");
   // Four keys after F1, hence "f5" in the report.
   key(U16(KEY_F1 + 4));
   EXPECT_EQ(events(), "keyboard|f5|1;");
   button(true, U16(KEY_BUTTON0 + 1));
   button(false, U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(events(), "mouse0|button1|1;");

   // Asleep it lets go of the mouse and the focus.
   content->detachObject(listener);
   EXPECT_EQ(canvas->getMouseCaptureControl(), nullptr);
   EXPECT_FALSE(listener->hasFocus());
   key(U16(KEY_A + 1), 'b');
   EXPECT_EQ(events(), "");
   // Detached from the content, it is no longer deleted along with it, so the test has to do that.
   listener->dispose();
}

// The callback deletes the dialog, and with it the listener whose event is still being handled.
// The listener must not touch itself after the call returns.
TEST_F(InputCaptureTest, RemapDialogClosesFromItsOwnCallback)
{
   // The usual use: a dialog waits for one key, stores it and closes.
   Con::evalString("function KeyListener::onInputEvent(%this, %device, %input, %state)"
                   "{ $bound = %device SPC %input; RemapDialog.delete(); }");
   GuiControl* dialog = add<GuiControl>(RectI(0, 0, 200, 120), "", nullptr, "RemapDialog");
   // A pointer that turns null on deletion, so the test can ask whether the listener is gone
   // without touching it.
   SimObjectPtr<GuiInputCtrl> listener = add<GuiInputCtrl>(RectI(0, 0, 200, 120), "", dialog, "KeyListener");
   ASSERT_FALSE(listener.isNull());
   key(KEY_SPACE, ' ');
   EXPECT_TRUE(listener.isNull());
   EXPECT_EQ(std::string(Con::readVariable("$bound")), "keyboard space");
   // Input and drawing must go on after the control that held the mouse and the keyboard has
   // vanished.
   key(KEY_A, 'a');
   frame();
}

// The callbacks write their events into one log in the order they arrive, so the expected texts
// check the order as well as the arguments.
TEST_F(ControlsTest, MouseEventControlReportsEveryEvent)
{
   // Each mask joins the left and the right key: 1 + 2 for Shift, 4 + 8 for Ctrl, 16 + 32 for Alt.
   EXPECT_EQ(Con::readIntVariable("$EventModifier::SHIFT"), 3);
   EXPECT_EQ(Con::readIntVariable("$EventModifier::CTRL"), 12);
   EXPECT_EQ(Con::readIntVariable("$EventModifier::ALT"), 48);
   Con::evalString("$log = \"\";"
                   "function Pad::onMouseDown(%this, %m, %p, %c) { $log = $log @ \"down \" @ %m @ \" \" @ %p @ \" \" @ %c @ \";\"; }"
                   "function Pad::onMouseUp(%this, %m, %p, %c) { $log = $log @ \"up \" @ %p @ \";\"; }"
                   "function Pad::onMouseDragged(%this, %m, %p, %c) { $log = $log @ \"drag \" @ %p @ \";\"; }"
                   "function Pad::onMouseEnter(%this, %m, %p, %c) { $log = $log @ \"enter;\"; }"
                   "function Pad::onMouseLeave(%this, %m, %p, %c) { $log = $log @ \"leave;\"; }"
                   "function Pad::onMouseMove(%this, %m, %p, %c) { $log = $log @ \"move \" @ %p @ \";\"; }"
                   "function Pad::onRightMouseDown(%this, %m, %p, %c) { $log = $log @ \"rdown \" @ %p @ \";\"; }"
                   "function Pad::onRightMouseUp(%this, %m, %p, %c) { $log = $log @ \"rup;\"; }");
   // Covers 20 to 70 both ways, so (30, 30) and (40, 40) are inside it and (150, 100) is outside.
   add<GuiMouseEventCtrl>(RectI(20, 20, 50, 50), "lockMouse = true;", nullptr, "Pad");
   auto log = [] {
      std::string out = Con::readVariable("$log");
      Con::writeVariable("$log", "");
      return out;
   };
   moveTo(30, 30);
   EXPECT_EQ(log(), "enter;move 30 30;");
   button(true, KEY_BUTTON0, SI_LSHIFT);
   // Modifier 1 is the left Shift key alone, then come the point and the click count.
   EXPECT_EQ(log(), "down 1 30 30 1;");
   // Locked: the drag and the release outside still reach it.
   moveTo(150, 100);
   button(false);
   // Leaving is reported even while the mouse is locked, ahead of the drag that caused it.
   EXPECT_EQ(log(), "leave;drag 150 100;up 150 100;");
   frameNow() += 1000;
   // The control was left during the drag, so coming back gives a new enter before the move.
   moveTo(40, 40);
   button(true, U16(KEY_BUTTON0 + 1));
   button(false, U16(KEY_BUTTON0 + 1));
   EXPECT_EQ(log(), "enter;move 40 40;rdown 40 40;rup;");
}
