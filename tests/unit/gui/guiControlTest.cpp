// The control tree without a display: sizing rules, saving, script
// callbacks, routing of presses through layers, click counting on an
// injected clock, Tab focus, accelerators, wheel steps and capture.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/event.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
   // Points at the running test's own log, or is null between tests. Probes write through it
   // because the canvas can call their handlers while a test is being set up or torn down.
   std::vector<std::string>* gLog = nullptr;

   // A control that records the handlers the canvas calls on it.
   class ProbeCtrl : public GuiControl
   {
   public:
      // The default tag is needed even though probe() always passes one: make<ProbeCtrl> contains
      // new T(), which must compile for this class too.
      explicit ProbeCtrl(const char* tag = "") : mTag(tag) {}
      void note(const char* what)
      {
         // With no log set the call is dropped, so a probe that outlives its test's log writes
         // nowhere.
         if (gLog)
            gLog->push_back(mTag + "." + what);
      }
      // The left, right and middle press handlers all append to the same clicks vector. Its last
      // entry is therefore the count of the latest press, whichever button made it.
      void onMouseDown(const ControlEvent& e) override
      {
         clicks.push_back(e.mouseClickCount);
         note("down");
      }
      void onMouseUp(const ControlEvent&) override { note("up"); }
      void onMouseEnter(const ControlEvent&) override { note("enter"); }
      void onMouseLeave(const ControlEvent&) override { note("leave"); }
      void onMouseMove(const ControlEvent&) override { note("move"); }
      void onMouseDragged(const ControlEvent&) override { note("drag"); }
      void onRightMouseDown(const ControlEvent& e) override
      {
         clicks.push_back(e.mouseClickCount);
         note("rdown");
      }
      void onMiddleButtonDown(const ControlEvent& e) override
      {
         clicks.push_back(e.mouseClickCount);
         note("mdown");
      }
      void onRightMouseUp(const ControlEvent&) override { note("rup"); }
      void onRightMouseDragged(const ControlEvent&) override { note("rdrag"); }
      void onMiddleButtonUp(const ControlEvent&) override { note("mup"); }
      void onMiddleButtonDragged(const ControlEvent&) override { note("mdrag"); }
      // Returning false reports the step as not consumed, so the probe records it without ending
      // its way through the canvas.
      bool onMouseWheelUp(const ControlEvent&) override
      {
         note("wheelup");
         return false;
      }
      bool onMouseWheelDown(const ControlEvent&) override
      {
         note("wheeldown");
         return false;
      }
      // Counts the calls and then runs the base handler, so that the control's normal reaction to
      // losing focus still happens. The Tab test uses the count to check that the old holder is
      // told exactly once.
      void onLoseFirstResponder() override
      {
         lostFocus++;
         GuiControl::onLoseFirstResponder();
      }

      std::string mTag;
      std::vector<int> clicks;
      int lostFocus = 0;
   };

   // Milliseconds reported to the canvas in place of real time. The value moves only when a test
   // assigns it, so click intervals are exact and do not depend on how fast the test runs.
   U32 gCanvasFakeNow = 0;
   // A plain function over a global, because setClockSources is given functions and not objects
   // that could hold the time themselves.
   U32 canvasFakeClock()
   {
      return gCanvasFakeNow;
   }

   // Gives each test a running Sim, three profiles and a registered canvas with no window. Input
   // is fed straight into the canvas through press, moveTo and key. GuiDefaultProfile is modal and
   // takes hits, GlassProfile is not modal and lets them through, and TabProfile can hold the key
   // focus.
   class GuiFixture : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         SimFixture::SetUp();
         // No window exists to ask for a size, so the extent is stored by hand. The tests'
         // full-screen controls use the same 640 by 480.
         Platform::storeWindowExtent(640, 480);
         // One function serves as both clock sources, so the two can never disagree within a test.
         GuiCanvas::setClockSources(canvasFakeClock, canvasFakeClock);
         gCanvasFakeNow = 10000;
         gLog = &log;
         // The profiles are created before any control. A control without a usable profile falls
         // back to GuiDefaultProfile when it wakes, and if that is missing too the wake fails and
         // the control is deleted.
         Con::evalString("new GuiControlProfile(GuiDefaultProfile) { modal = true; };"
                         "new GuiControlProfile(TabProfile) { tab = true; canKeyFocus = true; modal = true; };"
                         "new GuiControlProfile(GlassProfile) { modal = false; };");
         canvas = new GuiCanvas();
         ASSERT_TRUE(canvas->addToSim("Canvas"));
         // The global is set as well as the member, since code outside the fixture reaches the
         // canvas through gCanvas. TearDown clears it again.
         gCanvas = canvas;
      }
      void TearDown() override
      {
         // Cleared first: disposing the canvas can still call handlers on probes, and the log it
         // points to is a member that dies with the fixture.
         gLog = nullptr;
         // The clocks are set by a static call and so are not tied to this canvas. Left in place,
         // the frozen time would carry over into whatever test runs next in the process.
         GuiCanvas::setClockSources(nullptr, nullptr);
         // The canvas goes while the Sim is still running. The base TearDown comes last, because
         // disposing an object needs the Sim it was registered with.
         if (gCanvas)
            gCanvas->dispose();
         gCanvas = nullptr;
         SimFixture::TearDown();
      }

      // Builds a registered control without script. Pass an existing object in control when its
      // constructor needs arguments, as probe() does; otherwise a T is created. The new control is
      // in no parent the test chose, so the caller adds it to one.
      template <class T = GuiControl>
      T* make(const char* name, RectI bounds, const char* profile = "GuiDefaultProfile", T* control = nullptr)
      {
         if (!control)
            control = new T();
         // Position, extent and profile are written directly before registration, so the control
         // already has them when it is added to the Sim. No resize rule runs for these values.
         control->mPosition = bounds.point;
         control->mExtent = bounds.extent;
         // A name that finds nothing, or finds an object of another class, gives a null profile
         // here. The fallback to the default is then left to the wake.
         control->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject(profile));
         // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
         // function that returns the control.
         EXPECT_TRUE(name ? control->addToSim(name) : control->addToSim());
         return control;
      }
      // Probes are registered without a name. Tests tell them apart by pointer and by the tag in
      // the log.
      ProbeCtrl* probe(const char* tag, RectI bounds, const char* profile = "GuiDefaultProfile")
      {
         return make<ProbeCtrl>(nullptr, bounds, profile, new ProbeCtrl(tag));
      }

      // Sends one half of a click: SI_MAKE presses, and a second call with SI_BREAK releases. The
      // event has no position, so it lands where the last moveTo put the cursor; call that first.
      void press(U16 button, U8 action = SI_MAKE)
      {
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = button;
         e.action = action;
         canvas->dispatchInputEvent(&e);
      }
      // Coordinates are canvas positions, not steps from the last one. The canvas turns the same
      // event into a move or a drag depending on whether a button is down.
      void moveTo(S32 x, S32 y)
      {
         MouseMoveEventData m;
         m.x = x;
         m.y = y;
         canvas->dispatchMouseMove(&m);
      }
      // Returns what the canvas returns: true when the key was consumed. Tests rely on that to
      // tell a key that was taken but did nothing from one that nobody wanted.
      bool key(U16 code, U8 modifiers = 0, U8 action = SI_MAKE)
      {
         InputEventData e;
         e.deviceKind = KeyboardDeviceKind;
         e.controlKind = SI_KEY;
         e.controlCode = code;
         e.modifiers = modifiers;
         e.action = action;
         return canvas->dispatchInputEvent(&e);
      }

      GuiCanvas* canvas = nullptr;
      std::vector<std::string> log;
   };
}

// ---------------------------------------------------------------------------
// geometry

TEST_F(GuiFixture, SizingRulesFollowTheParent)
{
   // Relative sizing scales both edges and takes the width as their difference. For 100 to 155, x
   // is 10 * 155 / 100 = 15, the right edge 40 * 155 / 100 = 62, and the width 62 - 15 = 47, where
   // scaling the width alone would give 46. Centering rounds down, also below zero: (10 - 13) / 2
   // gives -2, not -1. An old width of 0 leaves the child as it was.
   struct Case
   {
      const char* name;
      S32 horiz;
      S32 oldParent, newParent;
      S32 x, w;
      S32 wantX, wantW;
   } cases[] = {
      {"relative 150", GuiControl::horizResizeRelative, 100, 150, 10, 30, 15, 45},
      {"relative 155", GuiControl::horizResizeRelative, 100, 155, 10, 30, 15, 47},
      {"relative from 0", GuiControl::horizResizeRelative, 0, 155, 10, 30, 10, 30},
      // Products past 32 bits (90000 x 50000) are taken whole.
      {"relative large", GuiControl::horizResizeRelative, 60000, 90000, 50000, 9000, 75000, 13500},
      {"center wider", GuiControl::horizResizeCenter, 100, 10, 0, 13, -2, 13},
      {"center odd", GuiControl::horizResizeCenter, 100, 101, 0, 50, 25, 50},
      {"width", GuiControl::horizResizeWidth, 100, 130, 10, 30, 10, 60},
      {"left", GuiControl::horizResizeLeft, 100, 130, 10, 30, 40, 30},
      {"right", GuiControl::horizResizeRight, 100, 130, 10, 30, 10, 30},
   };
   for (const Case& c : cases)
   {
      // The parent is made at least 8 wide and the case's real width is written afterwards, so the
      // 0 case does not depend on what registration does with an extent that is too small.
      GuiControl* parent = make(nullptr, RectI(0, 0, c.oldParent > 8 ? c.oldParent : 8, 100));
      parent->mExtent.x = c.oldParent;   // may be below MinExtent for the 0 case
      GuiControl* child = make(nullptr, RectI(c.x, 5, c.w, 20));
      child->mHorizSizing = c.horiz;
      // The parent's height stays 100 in each case, so the relative rule on this axis must give
      // back 5 and 20 unchanged while the other axis is being resized.
      child->mVertSizing = GuiControl::vertResizeRelative;
      parent->addObject(child);
      parent->resize(Point2I(0, 0), Point2I(c.newParent, 100));
      EXPECT_EQ(child->mPosition.x, c.wantX) << c.name;
      EXPECT_EQ(child->mExtent.x, c.wantW) << c.name;
      // The vertical axis did not change size: relative keeps it.
      EXPECT_EQ(child->mPosition.y, 5) << c.name;
      EXPECT_EQ(child->mExtent.y, 20) << c.name;
      parent->dispose();
   }
}

TEST_F(GuiFixture, ResizeClampsToMinExtentAndMovesWithoutTellingChildrenWhenSizeStays)
{
   GuiControl* parent = make(nullptr, RectI(0, 0, 100, 100));
   GuiControl* child = make(nullptr, RectI(10, 10, 30, 30));
   child->mHorizSizing = GuiControl::horizResizeLeft;
   parent->addObject(child);

   // The request of 3 by 1 is raised to the minimum of 8 by 2. The child must be moved by the
   // change that really happened, 8 - 100 = -92, and not by the requested 3 - 100 = -97.
   parent->resize(Point2I(1, 1), Point2I(3, 1));
   EXPECT_EQ(parent->mExtent, Point2I(8, 2));
   EXPECT_EQ(child->mPosition.x, 10 - 92);

   // Same extent: only the position moves, the child hears nothing.
   parent->resize(Point2I(50, 60), Point2I(8, 2));
   EXPECT_EQ(parent->mPosition, Point2I(50, 60));
   EXPECT_EQ(child->mPosition.x, -82);

   // Script setPosition writes the position only.
   simtest::callMethod(parent, "setPosition", {"7", "9"});
   EXPECT_EQ(simtest::callMethod(parent, "getPosition"), "7 9");
   // The global position adds the parent's: -82 + 7 = -75 across and 10 + 9 = 19 down. The child
   // still has its old local position, which shows that setPosition on the parent did not touch
   // it.
   EXPECT_EQ(simtest::callMethod(child, "getGlobalPosition"), "-75 19");
   simtest::callMethod(child, "setPositionGlobal", {"100", "100"});
   EXPECT_EQ(simtest::callMethod(child, "getGlobalPosition"), "100 100");
}

// ---------------------------------------------------------------------------
// saving and callbacks

TEST_F(GuiFixture, SavingSkipsSubtreesThatCannotSaveAndReloadsTheSameTree)
{
   Con::evalString("new GuiControl(SaveRoot) { Position = \"1 2\"; Extent = \"300 200\"; HorizSizing = \"relative\";"
                   "  new GuiControl(Kept) { Command = \"echo(1);\"; tooltip = \"hi\";"
                   "    new GuiControl(KeptChild) { VertSizing = \"center\"; }; };"
                   "  new GuiControl(Dropped) { canSave = false;"
                   "    new GuiControl(DroppedChild) {}; }; };");
   GuiControl* root = dynamic_cast<GuiControl*>(Sim::findObject("SaveRoot"));
   ASSERT_NE(root, nullptr);
   ASSERT_EQ(root->size(), 2u);

   // Saves to memory so that the text can be searched, run as script and compared with a second
   // save.
   simtest::StringStream out;
   root->emitScript(out, 0, 0);
   EXPECT_NE(out.text.find("KeptChild"), std::string::npos);
   // Searching for "Dropped" covers DroppedChild too, since its name starts with the same letters.
   // Neither the control that cannot save nor anything inside it may appear.
   EXPECT_EQ(out.text.find("Dropped"), std::string::npos);
   EXPECT_NE(out.text.find("HorizSizing = \"relative\""), std::string::npos) << out.text;

   // The text recreates the same tree.
   root->dispose();
   // The first tree is disposed of before its text is run, so that the lookup of SaveRoot below
   // can only find the reloaded one. Equal text from both saves shows that nothing was lost or
   // reordered on the way.
   std::string script = out.text;
   Con::evalString(script.c_str());
   GuiControl* again = dynamic_cast<GuiControl*>(Sim::findObject("SaveRoot"));
   ASSERT_NE(again, nullptr);
   simtest::StringStream second;
   again->emitScript(second, 0, 0);
   EXPECT_EQ(second.text, script);

   // A saved child under a parent that cannot save writes nothing.
   again->mCanSave = false;
   simtest::StringStream none;
   // KeptChild sits two levels below the root whose flag was cleared, and its direct parent can
   // still save. The check must therefore look up the whole chain of parents and not just one
   // step.
   dynamic_cast<GuiControl*>(Sim::findObject("KeptChild"))->emitScript(none, 0, 0);
   EXPECT_TRUE(none.text.empty());
}

TEST_F(GuiFixture, ScriptCallbacksArriveInTreeOrder)
{
   // Every callback appends to $cb, so the string holds the order of calls. Inner has no onRemove
   // here, which is why the last check sees Outer alone.
   Con::evalString("$cb = \"\";"
                   "function Outer::onAdd(%this) { $cb = $cb @ \"add:\" @ %this.getName() @ \" \"; }"
                   "function Inner::onAdd(%this) { $cb = $cb @ \"add:\" @ %this.getName() @ \" \"; }"
                   "function Outer::onWake(%this) { $cb = $cb @ \"wake:Outer \"; }"
                   "function Inner::onWake(%this) { $cb = $cb @ \"wake:Inner \"; }"
                   "function Outer::onSleep(%this) { $cb = $cb @ \"sleep:Outer \"; }"
                   "function Inner::onSleep(%this) { $cb = $cb @ \"sleep:Inner \"; }"
                   "function Outer::onRemove(%this) { $cb = $cb @ \"remove:Outer \"; }"
                   "function Outer::onDialogPush(%this) { $cb = $cb @ \"push \"; }"
                   "function Outer::onDialogPop(%this) { $cb = $cb @ \"pop \"; }"
                   "new GuiControl(Outer) { new GuiControl(Inner) {}; };");
   // A name keeps the spelling the process's string table saw first.
   EXPECT_STRCASEEQ(Con::readVariable("$cb"), "add:Outer add:Inner ");
   GuiControl* outer = dynamic_cast<GuiControl*>(Sim::findObject("Outer"));
   ASSERT_NE(outer, nullptr);
   EXPECT_FALSE(outer->isAwake());

   Con::writeVariable("$cb", "");
   Con::evalString("Canvas.pushDialog(Outer, 2);");
   // Children wake before their parent, so Outer::onWake can count on Inner being awake. The push
   // callback comes after the whole tree has woken.
   EXPECT_STREQ(Con::readVariable("$cb"), "wake:Inner wake:Outer push ");
   EXPECT_EQ(outer->mLayer, 2);
   // The layer given to pushDialog is passed on to the children, not just stored on the dialog's
   // root.
   EXPECT_EQ(dynamic_cast<GuiControl*>(Sim::findObject("Inner"))->mLayer, 2);

   Con::writeVariable("$cb", "");
   Con::evalString("Canvas.popDialog(Outer);");
   // The pop callback runs before anything sleeps, so a script can still use an awake dialog in
   // it. Sleeping then goes children first, in the same order as waking.
   EXPECT_STREQ(Con::readVariable("$cb"), "pop sleep:Inner sleep:Outer ");
   // Popping does not delete the dialog. It moves to the GUI group and stays registered, ready to
   // be pushed again.
   EXPECT_EQ(outer->getGroup(), Sim::guiGroup());

   Con::writeVariable("$cb", "");
   outer->dispose();
   EXPECT_STREQ(Con::readVariable("$cb"), "remove:Outer ");
}

TEST_F(GuiFixture, MouseHandlersFollowTheCursorInOrder)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480), "GlassProfile");
   ProbeCtrl* a = probe("a", RectI(10, 10, 50, 50));
   ProbeCtrl* b = probe("b", RectI(100, 10, 50, 50));
   a->mActive = b->mActive = true;
   content->addObject(a);
   content->addObject(b);
   canvas->setContent(content);
   // Drops whatever setting the content logged, so the comparison below starts with the first
   // move.
   log.clear();

   // The first move onto a control gives both enter and move. The second one happens with the
   // button down and so arrives as a drag, with no move beside it. Crossing from a to b sends
   // a.leave before b.enter.
   moveTo(20, 20);
   press(KEY_BUTTON0);
   moveTo(30, 30);
   press(KEY_BUTTON0, SI_BREAK);
   moveTo(110, 20);
   EXPECT_EQ(log, (std::vector<std::string>{"a.enter", "a.move", "a.down", "a.drag", "a.up", "a.leave", "b.enter",
                                            "b.move"}));
   EXPECT_EQ(canvas->getMouseControl(), b);
}

// ---------------------------------------------------------------------------
// routing and clicks

TEST_F(GuiFixture, ClickCountsUseTheirWindowsOnTheFrameClock)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480), "GlassProfile");
   ProbeCtrl* p = probe("p", RectI(0, 0, 640, 480));
   p->mActive = true;
   content->addObject(p);
   canvas->setContent(content);
   moveTo(5, 5);

   // Presses and releases at a given time and returns the count the probe was handed. The release
   // matters: each call has to start with the button up to be a new press.
   auto clickAt = [&](U16 button, U32 now) {
      gCanvasFakeNow = now;
      press(button);
      press(button, SI_BREAK);
      return p->clicks.back();
   };
   const U16 left = KEY_BUTTON0, right = KEY_BUTTON0 + 1, middle = KEY_BUTTON0 + 2;

   EXPECT_EQ(clickAt(left, 20000), 1);
   EXPECT_EQ(clickAt(left, 20500), 2);   // 500 ms: a double click
   EXPECT_EQ(clickAt(left, 21001), 1);   // 501 ms: a new single click
   EXPECT_EQ(clickAt(right, 21010), 1);  // left was last: starts again
   EXPECT_EQ(clickAt(right, 21050), 2);  // right and middle count within 50 ms
   EXPECT_EQ(clickAt(right, 21101), 1);
   // Right and middle share one count: this middle press comes 19 ms after a right press and
   // continues it as 2. The left press that follows starts again at 1 although only 10 ms have
   // passed.
   EXPECT_EQ(clickAt(middle, 21120), 2);
   EXPECT_EQ(clickAt(left, 21130), 1);

   // The count is one byte: it runs past 255 to 0.
   for (int i = 2; i <= 256; i++)
      clickAt(left, 21130);
   // The left press before the loop counted 1 and the loop adds 255 more, which makes 256 and
   // wraps to 0. The time stays at 21130, so no press falls outside the double click window.
   EXPECT_EQ(p->clicks.back(), 0);
}

TEST_F(GuiFixture, PressesFallThroughInactiveNonModalDialogs)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480), "GlassProfile");
   ProbeCtrl* target = probe("target", RectI(0, 0, 200, 200));
   target->mActive = true;
   content->addObject(target);
   canvas->setContent(content);

   // Both controls of the dialog use the non-modal profile and are left inactive. The cursor is
   // over the pane at 60, 60, inside the target's 200 by 200 box as well, so a press that passes
   // the dialog has somewhere to land.
   ProbeCtrl* glass = probe("glass", RectI(0, 0, 640, 480), "GlassProfile");
   ProbeCtrl* pane = probe("pane", RectI(50, 50, 100, 100), "GlassProfile");
   glass->addObject(pane);
   canvas->pushDialog(glass, 1);
   moveTo(60, 60);

   // The dialog's hit is itself (nothing modal in it) and inactive: the
   // press goes on to the content.
   log.clear();
   press(KEY_BUTTON0);
   press(KEY_BUTTON0, SI_BREAK);
   EXPECT_EQ(target->clicks.size(), 1u);
   EXPECT_TRUE(glass->clicks.empty());

   // A modal dialog root catches every press inside it, active or not.
   glass->mProfile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
   press(KEY_BUTTON0);
   press(KEY_BUTTON0, SI_BREAK);
   // The target keeps the one click from the first press: the second went to glass and no further,
   // even though glass is still inactive.
   EXPECT_EQ(target->clicks.size(), 1u);
   EXPECT_EQ(glass->clicks.size(), 1u);

   // popLayer of a layer nobody has pops the bottom child, the content.
   canvas->popLayer(7);
   EXPECT_EQ(canvas->size(), 1u);
   // The dialog is now the bottom child, and getContent reports whichever control is there. A
   // caller that pops a layer not in use thus ends up with a different content.
   EXPECT_EQ(canvas->getContent(), glass);
}

TEST_F(GuiFixture, WheelStepsClimbAndHiddenControlsSwallowThem)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480));
   GuiControl* child = make(nullptr, RectI(0, 0, 100, 100));
   content->addObject(child);
   canvas->setContent(content);
   ControlEvent e;
   // A visible control passes the step to its parent, and since nobody up to the canvas takes it
   // the answer is false. A hidden one answers true at once, which stops the climb.
   EXPECT_FALSE(child->onMouseWheelUp(e));
   EXPECT_FALSE(child->onMouseWheelDown(e));
   child->mVisible = false;
   EXPECT_TRUE(child->onMouseWheelUp(e));

   // Wheel events reach the controls and are still not consumed.
   InputEventData wheel;
   // A wheel step reaches the canvas as a mouse event on the z axis, with its direction in the
   // sign of value.
   wheel.deviceKind = MouseDeviceKind;
   wheel.controlKind = SI_ZAXIS;
   wheel.value = 1.0f;
   EXPECT_FALSE(canvas->dispatchInputEvent(&wheel));
}

// Every mouse event but a left press goes to the control that has the mouse
// captured, else to the control under the cursor; the press and release of
// the right and middle buttons keep the canvas's button state.
TEST_F(GuiFixture, MouseEventsGoToTheCaptorElseTheControlUnderTheCursor)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480), "GlassProfile");
   ProbeCtrl* a = probe("a", RectI(0, 0, 100, 100));
   ProbeCtrl* b = probe("b", RectI(200, 0, 100, 100));
   content->addObject(a);
   content->addObject(b);
   canvas->setContent(content);
   moveTo(210, 10);

   // A pointer to a member function, so that one table can run the same check on each route, first
   // without and then with a captor.
   typedef void (GuiCanvas::*Route)(const ControlEvent&);
   struct Case
   {
      Route route;
      const char* handler;
   } cases[] = {
      {&GuiCanvas::routeMouseUp, "up"},
      {&GuiCanvas::routeMouseMove, "move"},
      {&GuiCanvas::routeMouseDragged, "drag"},
      {&GuiCanvas::routeRightMouseDown, "rdown"},
      {&GuiCanvas::routeRightMouseUp, "rup"},
      {&GuiCanvas::routeRightMouseDragged, "rdrag"},
      {&GuiCanvas::routeMiddleMouseDown, "mdown"},
      {&GuiCanvas::routeMiddleMouseUp, "mup"},
      {&GuiCanvas::routeMiddleMouseDragged, "mdrag"},
      {&GuiCanvas::routeMouseWheelUp, "wheelup"},
      {&GuiCanvas::routeMouseWheelDown, "wheeldown"},
   };
   const ControlEvent& event = canvas->getLastEvent();
   // The cursor stays over b in both passes. The captor is a, which is not under the cursor, so
   // the two rules give different receivers and cannot be mistaken for each other.
   for (bool captured : {false, true})
   {
      if (captured)
         a->captureMouse();
      // In the table each right or middle press is followed by its release, so no button stays
      // down from one pass to the next.
      for (const Case& c : cases)
      {
         log.clear();
         (canvas->*c.route)(event);
         // ASSERT guards the back() call below, which must not be made on an empty vector.
         ASSERT_FALSE(log.empty()) << c.handler;
         EXPECT_EQ(log.back(), std::string(captured ? "a." : "b.") + c.handler);
      }
      a->releaseMouse();
   }

   canvas->routeRightMouseDown(event);
   canvas->routeMiddleMouseDown(event);
   EXPECT_TRUE(canvas->isRightButtonDown());
   EXPECT_TRUE(canvas->isMiddleButtonDown());
   canvas->routeRightMouseUp(event);
   canvas->routeMiddleMouseUp(event);
   EXPECT_FALSE(canvas->isRightButtonDown());
   EXPECT_FALSE(canvas->isMiddleButtonDown());
}

TEST_F(GuiFixture, CaptureKeepsTheFirstCaptorAndIgnoresStrangersReleases)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480), "GlassProfile");
   ProbeCtrl* a = probe("a", RectI(0, 0, 100, 100));
   ProbeCtrl* b = probe("b", RectI(200, 0, 100, 100));
   content->addObject(a);
   content->addObject(b);
   canvas->setContent(content);
   moveTo(10, 10);
   log.clear();

   a->captureMouse();
   EXPECT_TRUE(a->hasMouseCapture());
   // A second capture neither replaces the first nor queues behind it, and a release by a control
   // that is not the captor changes nothing. So b can neither take nor end the capture of a.
   b->captureMouse();
   EXPECT_EQ(canvas->getMouseCaptureControl(), a);
   b->releaseMouse();
   EXPECT_EQ(canvas->getMouseCaptureControl(), a);

   // While captured, moving onto b tells only the captor that it left.
   moveTo(210, 10);
   EXPECT_EQ(log, (std::vector<std::string>{"a.leave", "a.move"}));
   log.clear();
   // Ending the capture brings the canvas up to date with the cursor. It is already over b, so b
   // gets its enter now, without another mouse move.
   a->releaseMouse();
   EXPECT_EQ(canvas->getMouseCaptureControl(), nullptr);
   EXPECT_EQ(log, (std::vector<std::string>{"b.enter"}));

   // A sleeping control gives its capture up.
   a->captureMouse();
   // Taking the control out of the awake content puts it to sleep, which must clear the capture;
   // otherwise the canvas would keep sending events to a control no longer on screen. Once
   // detached it is not part of the content, so the test disposes of it itself.
   content->detachObject(a);
   EXPECT_EQ(canvas->getMouseCaptureControl(), nullptr);
   a->dispose();
}

// ---------------------------------------------------------------------------
// focus and keys

TEST_F(GuiFixture, TabAndShiftTabSkipInactiveAndHiddenStops)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480));
   ProbeCtrl* first = probe("first", RectI(0, 0, 20, 20), "TabProfile");
   ProbeCtrl* inactive = probe("inactive", RectI(0, 30, 20, 20), "TabProfile");
   ProbeCtrl* hidden = probe("hidden", RectI(0, 60, 20, 20), "TabProfile");
   ProbeCtrl* last = probe("last", RectI(0, 90, 20, 20), "TabProfile");
   // The stop named inactive is left out here on purpose. The hidden one is active, so that its
   // visibility is the sole reason to skip it.
   first->mActive = last->mActive = hidden->mActive = true;
   hidden->mVisible = false;
   // Added in this order, the two unusable stops lie between first and last, and Tab has to pass
   // both in either direction. The casts give the list a single element type.
   for (GuiControl* c : {(GuiControl*)first, (GuiControl*)inactive, (GuiControl*)hidden, (GuiControl*)last})
      content->addObject(c);
   canvas->setContent(content);
   first->setFirstResponder();
   ASSERT_EQ(canvas->getFirstResponder(), first);
   EXPECT_TRUE(first->hasFocus());
   // (Waking moved the focus through every stop that can take it.)
   first->lostFocus = last->lostFocus = 0;

   EXPECT_TRUE(key(KEY_TAB));
   EXPECT_EQ(canvas->getFirstResponder(), last);
   EXPECT_EQ(first->lostFocus, 1);

   // Shift-Tab goes back past the inactive and the hidden stop, and the old
   // holder hears that it lost the focus once.
   EXPECT_TRUE(key(KEY_TAB, SI_LSHIFT));
   EXPECT_EQ(canvas->getFirstResponder(), first);
   EXPECT_EQ(last->lostFocus, 1);

   // Tab with ctrl does not move the focus; nor does Tab with the cursor off.
   EXPECT_FALSE(key(KEY_TAB, SI_LCTRL));
   canvas->setCursorOn(false);
   EXPECT_FALSE(key(KEY_TAB));
   EXPECT_EQ(canvas->getFirstResponder(), first);
}

TEST_F(GuiFixture, AcceleratorRunsCommandWithThisControlSet)
{
   Con::evalString("new GuiControl(AccelRoot) {"
                   "  new GuiControl(SaveButton) { Accelerator = \"ctrl s\"; Command = \"$hit = $ThisControl;\"; };"
                   "  new GuiControl(Broken) { Accelerator = \"nonsense-key words\"; Command = \"$broken = 1;\"; }; };");
   GuiControl* button = dynamic_cast<GuiControl*>(Sim::findObject("SaveButton"));
   ASSERT_NE(button, nullptr);
   button->mActive = true;
   Con::evalString("Canvas.setContent(AccelRoot);");
   // Two controls name an accelerator but the table has one entry: text that cannot be read as a
   // key adds nothing, and the other control is unaffected.
   ASSERT_EQ(canvas->getAccelerators().size(), 1u);

   // The key code is taken from the table entry, so the test does not assume how the letter in the
   // accelerator text is mapped.
   U16 keyS = U16(canvas->getAccelerators()[0].keyCode);
   // The entry stores both ctrl bits, while a key event carries just the one that is held. A match
   // therefore needs one of the bits, not equality.
   EXPECT_EQ(canvas->getAccelerators()[0].modifier, U32(SI_LCTRL | SI_RCTRL));
   // Either ctrl key matches; without ctrl nothing does.
   EXPECT_FALSE(key(keyS));
   EXPECT_STREQ(Con::readVariable("$hit"), "");
   EXPECT_TRUE(key(keyS, SI_RCTRL));
   EXPECT_EQ(std::string(Con::readVariable("$hit")), std::string(button->getIdString()));
   // The release of an accelerator key is consumed as well as its press.
   EXPECT_TRUE(key(keyS, SI_RCTRL, SI_BREAK));

   // An inactive control ignores its accelerator's command.
   Con::writeVariable("$hit", "");
   button->setActive(false);
   // The key is still consumed although the command does not run: being inactive silences the
   // control but does not free its key for others.
   EXPECT_TRUE(key(keyS, SI_LCTRL));
   EXPECT_STREQ(Con::readVariable("$hit"), "");

   // A sleeping control leaves the table.
   Con::evalString("Canvas.popDialog(AccelRoot);");
   EXPECT_TRUE(canvas->getAccelerators().empty());
   EXPECT_FALSE(key(keyS, SI_LCTRL));
}

// While a dialog is up only its keys are live; however it leaves the canvas,
// the keys of the screen below come back and its own go.
TEST_F(GuiFixture, ScreenKeysComeBackWhenADialogLeavesByAnyPath)
{
   // Each script takes the dialog off the canvas by a different path. Two of them delete it
   // directly or from its own button's command, and in the others it may live on elsewhere, so the
   // keys cannot be restored in popDialog alone.
   struct Case
   {
      const char* how;
      const char* script;
   };
   const Case cases[] = {
      {"popped", "Canvas.popDialog(KeyDlg);"},
      {"deleted", "KeyDlg.delete();"},
      {"deleted by its own command", "KeyDlgButton.performClick();"},
      {"moved to another group", "KeyShelf.add(KeyDlg);"},
      {"moved into another control", "KeyHolder.add(KeyDlg);"},
      {"removed from the canvas", "Canvas.remove(KeyDlg);"},
   };
   Con::evalString("new GuiControl(KeyScreen) {"
                   "  new GuiControl(KeySave) { Accelerator = \"ctrl s\"; Command = \"$saved++;\"; }; };"
                   "new SimGroup(KeyShelf); new GuiControl(KeyHolder);"
                   "Canvas.setContent(KeyScreen);");
   GuiControl* save = dynamic_cast<GuiControl*>(Sim::findObject("KeySave"));
   ASSERT_NE(save, nullptr);
   save->mActive = true;
   ASSERT_EQ(canvas->getAccelerators().size(), 1u);
   const U16 keyS = U16(canvas->getAccelerators()[0].keyCode);
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.how);
      // Some cases leave the old dialog alive in another group, so it is deleted before a new one
      // of the same name is made. Resetting $saved lets each round expect exactly one command.
      Con::evalString("if (isObject(KeyDlg)) KeyDlg.delete();"
                      "new GuiControl(KeyDlg) {"
                      "  new GuiButtonCtrl(KeyDlgButton) { Accelerator = \"ctrl o\";"
                      "    Command = \"$opened++; KeyDlg.delete();\"; }; };"
                      "Canvas.pushDialog(KeyDlg); $saved = 0;");
      ASSERT_EQ(canvas->getAccelerators().size(), 1u);
      // One entry, and it is the dialog's: the screen's accelerator was taken out of the table,
      // not just placed behind the new one.
      EXPECT_EQ(canvas->getAccelerators()[0].ctrl, Sim::findObject("KeyDlgButton"));
      EXPECT_FALSE(key(keyS, SI_LCTRL));
      EXPECT_STREQ(Con::readVariable("$saved"), "0") << "the screen's key is live under the dialog";

      Con::evalString(c.script);
      // Holds in both outcomes: a deleted dialog gives null, and one that lives on must have a
      // group other than the canvas.
      EXPECT_NE(Sim::findObject("KeyDlg") ? static_cast<GuiControl*>(Sim::findObject("KeyDlg"))->getGroup()
                                          : nullptr,
                canvas);
      ASSERT_EQ(canvas->getAccelerators().size(), 1u);
      EXPECT_EQ(canvas->getAccelerators()[0].ctrl, Sim::findObject("KeySave"));
      EXPECT_TRUE(key(keyS, SI_LCTRL));
      EXPECT_STREQ(Con::readVariable("$saved"), "1");
   }
   // The last case left the dialog in no group.
   Con::evalString("if (isObject(KeyDlg)) KeyDlg.delete(); KeyHolder.delete(); KeyShelf.delete();");
}

TEST_F(GuiFixture, ScriptMethodsReportAndRefuseBadArguments)
{
   contest::CapturedOutput output;
   Con::evalString("Canvas.setContent(NoSuchControl);");
   EXPECT_TRUE(output.saw("setContent(): Invalid control: NoSuchControl"));
   Con::evalString("Canvas.setCursor(NoSuchCursor);");
   EXPECT_TRUE(output.saw("NoSuchCursor is not a valid cursor."));
   // With no content set, the script method returns -1, an id no object has, and not an empty
   // string. The refused setContent above left the canvas as it was.
   EXPECT_EQ(simtest::callMethod(canvas, "getContent"), "-1");
   // The position can come as one string with two numbers or as two arguments, and both forms must
   // end in the same point.
   Con::evalString("Canvas.setCursorPos(\"12 34\");");
   EXPECT_EQ(canvas->getCursorPos(), Point2I(12, 34));
   Con::evalString("Canvas.setCursorPos(5, 6);");
   EXPECT_EQ(canvas->getCursorPos(), Point2I(5, 6));

   // Profile lookup by class name, then the default.
   Con::evalString("new GuiControl(Plain) {}; Canvas.setContent(Plain);");
   GuiControl* plain = dynamic_cast<GuiControl*>(Sim::findObject("Plain"));
   ASSERT_NE(plain, nullptr);
   EXPECT_EQ(plain->mProfile, Sim::findObject("GuiDefaultProfile"));
   EXPECT_TRUE(plain->isAwake());
   // An awake control holds a reference on its profile, so the count must be above zero here.
   EXPECT_EQ(plain->mProfile->getRefCount() > 0, true);
}

TEST_F(GuiFixture, ADeletedFocusHolderLeavesNoLinkBehind)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480));
   GuiControl* box = make(nullptr, RectI(0, 0, 100, 100));
   ProbeCtrl* holder = probe("holder", RectI(0, 0, 20, 20), "TabProfile");
   ProbeCtrl* other = probe("other", RectI(0, 30, 20, 20), "TabProfile");
   // The focus chain runs from the content through box to holder, and each level keeps its own
   // link.
   box->addObject(holder);
   box->addObject(other);
   content->addObject(box);
   canvas->setContent(content);
   holder->setFirstResponder();
   ASSERT_EQ(canvas->getFirstResponder(), holder);

   // A tab walk can leave the middle of the chain pointing elsewhere.
   box->mFirstResponder = other;
   holder->dispose();
   EXPECT_EQ(canvas->getFirstResponder(), nullptr);
   EXPECT_EQ(content->getFirstResponder(), nullptr);
   // Sends a key through the canvas after the deletion. Ctrl keeps Tab from moving the focus, so
   // the expected answer is that nobody took it.
   EXPECT_FALSE(key(KEY_TAB, SI_LCTRL));
}

// A control wakes with a profile or not at all: a mistyped name falls back
// to the default profile; with no default either, the wake is refused with a
// console error and the control deleted, as any failed wake.
TEST_F(GuiFixture, ControlsWakeWithTheDefaultProfileOrNotAtAll)
{
   GuiControl* content = make(nullptr, RectI(0, 0, 640, 480));
   canvas->setContent(content);
   Con::evalString("new GuiControl(Mistyped) { profile = NoSuchProfile; };"
                   "new GuiControl(Bare) {};");
   GuiControl* mistyped = dynamic_cast<GuiControl*>(Sim::findObject("Mistyped"));
   ASSERT_NE(mistyped, nullptr);
   // The content is already awake, so adding a control wakes it at once and the profile is looked
   // up here, not when the script created it.
   content->addObject(mistyped);
   EXPECT_TRUE(mistyped->isAwake());
   EXPECT_EQ(mistyped->getProfile(), Sim::findObject("GuiDefaultProfile"));
   mistyped->dispose();

   Con::evalString("GuiDefaultProfile.delete();");
   contest::CapturedOutput out;
   GuiControl* bare = dynamic_cast<GuiControl*>(Sim::findObject("Bare"));
   ASSERT_NE(bare, nullptr);
   // The id is read before the control is added, because the failed wake deletes it and bare must
   // not be used after that.
   const std::string id = std::to_string(bare->getId());
   content->addObject(bare);
   EXPECT_EQ(Sim::findObject("Bare"), nullptr);
   // Mistyped was disposed of above and the refused control must not remain as a child, so nothing
   // is left in the content.
   EXPECT_TRUE(content->empty());
   EXPECT_TRUE(out.saw("GuiControl::onWake - no profile for GuiControl (" + id +
                       ") and no GuiDefaultProfile to fall back on"))
      << (out.texts().empty() ? "" : out.texts()[0]);
   EXPECT_TRUE(out.saw("GuiControl::awaken: failed onWake for obj: Bare"));
}

// A class, superclass or name that could not be linked (its namespace has
// another parent already) is not unlinked either: deleting the control
// prints no unlink errors.
TEST_F(GuiFixture, DeletingUndoesOnlyTheNamespaceLinksMade)
{
   // The first control links the class namespace under GuiControl. The second is a GuiTextCtrl and
   // asks for another parent, which is refused, yet the control itself is still created.
   Con::evalString("new GuiControl(FirstLinked) { class = SharedScreenClass; };");
   contest::CapturedOutput out;
   Con::evalString("new GuiTextCtrl(SecondLinked) { class = SharedScreenClass; };");
   SimObject* second = Sim::findObject("SecondLinked");
   ASSERT_NE(second, nullptr);
   ASSERT_TRUE(out.saw("Error: cannot change namespace parent linkage for SharedScreenClass from GuiControl to "
                       "GuiTextCtrl."));
   // Clears the expected link error, so the loops below look at what the deletions print.
   out.clear();
   second->dispose();
   for (const std::string& line : out.texts())
      EXPECT_EQ(line.find("cannot unlink"), std::string::npos) << line;
   // The first control did make its link, so this deletion has one to undo. It would fail if
   // deleting the second control had already removed it.
   Con::evalString("FirstLinked.delete();");
   for (const std::string& line : out.texts())
      EXPECT_EQ(line.find("cannot unlink"), std::string::npos) << line;
}

TEST_F(GuiFixture, ActionRaisesOnActionWithoutCommandAndVariablesMirror)
{
   Con::evalString("function Actor::onAction(%this) { $acted = %this.getName(); }"
                   "new GuiControl(Actor) { Variable = \"$mirror\"; };");
   GuiControl* actor = dynamic_cast<GuiControl*>(Sim::findObject("Actor"));
   ASSERT_NE(actor, nullptr);
   // The script function is found through the control's name, and the inactive check comes before
   // it: the same call does nothing here and runs the function after setActive.
   actor->onAction();
   EXPECT_STREQ(Con::readVariable("$acted"), "");   // inactive: nothing
   actor->setActive(true);
   actor->onAction();
   EXPECT_STREQ(Con::readVariable("$acted"), "Actor");

   // The control keeps no copy the test can see: the value goes to the console variable named in
   // Variable, a number as its text, and getVariable reads it back.
   actor->setIntVariable(42);
   EXPECT_STREQ(actor->getVariable(), "42");
   actor->setVariable("text");
   EXPECT_STREQ(Con::readVariable("$mirror"), "text");
   actor->mVariable = gStringTable->intern("");
   actor->setVariable("ignored");
   EXPECT_EQ(actor->getVariable(), nullptr);
   EXPECT_STREQ(Con::readVariable("$mirror"), "text");
}
