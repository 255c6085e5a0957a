// Script methods of GuiControl and GuiCanvas.
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platformString.h"

namespace
{
   // A point given to a script method: each coordinate read through the
   // call's number check (an integer past an int refuses the call), then
   // clamped to the coordinate range as the fields are.
   Point2I readPoint(ScriptNumbers& numbers, const char* x, const char* y)
   {
      // A refused coordinate still produces a point, because the refusal is recorded in numbers
      // and not returned. Callers therefore test numbers.ok() before they use the result.
      return Point2I(GuiBounds::clampCoordinate(numbers.s32(x)), GuiBounds::clampCoordinate(numbers.s32(y)));
   }

   // Writes "x y" into a buffer obtained from the console, since the text has to outlive this
   // function. Two S32 values take at most 11 characters each, so with the space and the
   // terminator the longest result is 24 bytes and fits the 32 given.
   const char* pointResult(S32 x, S32 y)
   {
      char* out = Con::resultBuffer(32);
      strFormat(out, 32, "%d %d", x, y);
      return out;
   }

   // Script methods of the canvas act on the global canvas.
   GuiCanvas* theCanvas(GuiCanvas* fallback)
   {
      // The object the script named is used only while gCanvas is null.
      return gCanvas ? gCanvas : fallback;
   }
}

// ---------------------------------------------------------------------------
// GuiControl

ConsoleMethod(GuiControl, setCanSave, void, 3, 3, "Sets whether this control can serialize itself to the hard disk")
{
   ScriptNumbers numbers("GuiControl", argv);
   // argv[0] holds the method name and the script's own arguments begin at argv[2], which is why
   // checks start at index 2 and a method with one argument declares a count of 3. A failed check
   // leaves the method before anything has changed.
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->mCanSave = strToBool(argv[2]);
}

ConsoleMethod(GuiControl, pointInControl, bool, 4, 4, "returns true if the point is in the control, point is in parent coords")
{
   // Layouts still waiting above this control may move it, so they run before the point is
   // compared with its bounds.
   object->settleAncestors();
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   const Point2I point = readPoint(numbers, argv[2], argv[3]);
   // A refused coordinate answers false without the control being asked.
   return numbers.ok() && object->pointInControl(point);
}

ConsoleMethod(GuiControl, addGuiControl, void, 3, 3, "S32 controlId")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // dynamic_cast turns both a failed lookup and an object of another class into null, so either
   // one adds nothing and prints nothing.
   if (GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(argv[2])))
      object->addObject(control);
}

ConsoleMethod(GuiControl, reorderChild, void, 4, 4,
              " (child1, child2) uses simset reorder to push child 1 after child 2 - both must already be child controls of this control")
{
   ScriptNumbers numbers("GuiControl", argv);
   // Both arguments must also pass the integer check, because they are converted to numeric ids
   // below.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   // The lookup goes by number here, while addGuiControl hands the argument text itself to
   // findObject.
   GuiControl* child1 = dynamic_cast<GuiControl*>(Sim::findObject(SimId(strToInt(argv[2]))));
   GuiControl* child2 = dynamic_cast<GuiControl*>(Sim::findObject(SimId(strToInt(argv[3]))));
   // Both lookups must succeed or the order stays as it is. Whether the two are children of this
   // control is not tested at this point.
   if (child1 && child2)
      object->reorderChild(child1, child2);
}

ConsoleMethod(GuiControl, getParent, S32, 2, 2, "returns the Id of the parent control")
{
   GuiControl* parent = object->getParent();
   // No parent is reported as 0, while getContent on the canvas reports a missing control as -1.
   return parent ? S32(parent->getId()) : 0;
}

ConsoleMethod(GuiControl, setValue, void, 3, 3, "(string value)")
{
   // The value is passed on as plain text, so it gets no number check, unlike the arguments of the
   // flag setters.
   object->setValue(argv[2]);
}

ConsoleMethod(GuiControl, getValue, const char*, 2, 2, "")
{
   const char* value = object->getValue();
   // A control may return null for its value; the script then receives an empty string.
   return value ? value : "";
}

ConsoleMethod(GuiControl, setActive, void, 3, 3, "(bool active)")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setActive(strToBool(argv[2]));
}

ConsoleMethod(GuiControl, isActive, bool, 2, 2, "")
{
   return object->isActive();
}

ConsoleMethod(GuiControl, setVisible, void, 3, 3, "(bool visible)")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setVisible(strToBool(argv[2]));
}

ConsoleMethod(GuiControl, makeFirstResponder, void, 3, 3, "(bool isFirst)")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->makeFirstResponder(strToBool(argv[2]));
}

ConsoleMethod(GuiControl, isVisible, bool, 2, 2, "")
{
   // Waiting ancestor layouts run before the flag is read, so the answer is the state they leave
   // behind.
   object->settleAncestors();
   return object->isVisible();
}

ConsoleMethod(GuiControl, isAwake, bool, 2, 2, "")
{
   return object->isAwake();
}

ConsoleMethod(GuiControl, setProfile, void, 3, 3, "(GuiControlProfile p)")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // An unknown name or an object that is not a profile leaves the current profile in place.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2])))
      object->setProfile(profile);
}

ConsoleMethod(GuiControl, resize, void, 6, 6, "(int x, int y, int w, int h)")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const Point2I position = readPoint(numbers, argv[2], argv[3]);
   // Width and height go through readPoint as well, so they get the same range clamp as a
   // position.
   const Point2I extent = readPoint(numbers, argv[4], argv[5]);
   // One test after both reads covers all four numbers: a refused height also stops the move, so
   // the control is never half updated.
   if (!numbers.ok())
      return;
   // A move alone is not reported to the parent: a layout waiting to place
   // the control runs first, so it does not undo the move. A new size is
   // reported, and the parent's layout takes it in.
   if (!object->resizeReports(extent))
      object->settleAncestors();
   object->resize(position, extent);
}

ConsoleMethod(GuiControl, getPosition, const char*, 2, 2, "")
{
   object->settleAncestors();
   return pointResult(object->mPosition.x, object->mPosition.y);
}

ConsoleMethod(GuiControl, getCenter, const char*, 2, 2, " returns center of control, as space seperated ints")
{
   // Position and extent are both used below, so waiting layouts must have set them first.
   object->settleAncestors();
   // The result is in the parent's coordinates, and the halves are integer divisions: position 10
   // with width 25 gives 10 + 12 = 22.
   return pointResult(object->mPosition.x + object->mExtent.x / 2, object->mPosition.y + object->mExtent.y / 2);
}

ConsoleMethod(GuiControl, setCenter, void, 4, 4, " sets control position, by center - coords are local not global")
{
   // The current extent decides where the corner goes, so it has to be settled before it is
   // halved.
   object->settleAncestors();
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const Point2I centre = readPoint(numbers, argv[2], argv[3]);
   // Subtracts the same integer halves that getCenter adds: centre 22 with width 25 gives corner
   // 22 - 12 = 10. The subtraction can leave the coordinate range even though the centre was
   // clamped, hence the second clamp.
   if (numbers.ok())
      object->setPosition(GuiBounds::clampPoint(centre - Point2I(object->mExtent.x / 2, object->mExtent.y / 2)));
}

ConsoleMethod(GuiControl, getGlobalCenter, const char*, 2, 2, " returns center of control, as space seperated ints")
{
   object->settleAncestors();
   // The control's own origin (0, 0) converted to screen space is its top left corner on screen.
   // Half the extent is then added as in getCenter.
   Point2I corner = object->localToScreen(Point2I(0, 0));
   return pointResult(corner.x + object->mExtent.x / 2, corner.y + object->mExtent.y / 2);
}

ConsoleMethod(GuiControl, getGlobalPosition, const char*, 2, 2, "")
{
   object->settleAncestors();
   Point2I corner = object->localToScreen(Point2I(0, 0));
   return pointResult(corner.x, corner.y);
}

ConsoleMethod(GuiControl, setPositionGlobal, void, 4, 4, "int x,y in global screen space")
{
   // The conversion below and mPosition must describe the same placement, so waiting layouts run
   // before either is read.
   object->settleAncestors();
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const Point2I point = readPoint(numbers, argv[2], argv[3]);
   if (!numbers.ok())
      return;
   // The target in the control's own coordinates is its distance from the present corner, which is
   // exactly how far the control has to move. With the corner at screen x 100, position x 20 and
   // target 130, local is 30 and the new position is 50.
   const Point2I local = object->screenToLocal(point);
   // Position and offset can add up to a value outside the coordinate range, so the sum is
   // clamped.
   object->mPosition = GuiBounds::clampPoint(object->mPosition + local);
}

ConsoleMethod(GuiControl, setPosition, void, 4, 4, "int x,y in local space")
{
   // A layout that was still waiting could place the control later and overwrite the position set
   // here, so it runs first.
   object->settleAncestors();
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const Point2I position = readPoint(numbers, argv[2], argv[3]);
   // No further clamp is needed, as readPoint has already limited both coordinates.
   if (numbers.ok())
      object->mPosition = position;
}

ConsoleMethod(GuiControl, getExtent, const char*, 2, 2, "Get the width and height of the control.")
{
   // Without this the size returned could be the one from before a waiting layout.
   object->settleAncestors();
   return pointResult(object->mExtent.x, object->mExtent.y);
}

ConsoleMethod(GuiControl, setExtent, void, 4, 4, " sets the width & height of the control.")
{
   ScriptNumbers numbers("GuiControl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const Point2I extent = readPoint(numbers, argv[2], argv[3]);
   if (!numbers.ok())
      return;
   // A new size is reported to the parent, whose layout takes it in; the
   // same size changes nothing.
   if (!object->resizeReports(extent))
      object->settleAncestors();
   object->setExtent(extent);
}

ConsoleMethod(GuiControl, getMinExtent, const char*, 2, 2, "Get the minimum allowed size of the control.")
{
   return pointResult(object->mMinExtent.x, object->mMinExtent.y);
}

ConsoleMethod(GuiControl, setFirstResponder, void, 2, 2, "Sets this control as the first responder")
{
   object->setFirstResponder();
}

// ---------------------------------------------------------------------------
// GuiCanvas

ConsoleMethod(GuiCanvas, getContent, S32, 2, 2, "Get the GuiControl which is being used as the content.")
{
   GuiControl* content = object->getContent();
   // An empty canvas is reported as -1, not 0.
   return content ? S32(content->getId()) : -1;
}

ConsoleMethod(GuiCanvas, setContent, void, 3, 3, "(GuiControl ctrl)Set the content of the canvas.")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   GuiControl* control = nullptr;
   // An empty argument skips the lookup and leaves control null, which is passed on as no content.
   // A non-empty argument that finds no control is an error: it is printed and the content stays
   // as it was.
   if (*argv[2])
   {
      control = dynamic_cast<GuiControl*>(Sim::findObject(argv[2]));
      if (!control)
      {
         Con::print("%s(): Invalid control: %s", argv[0], argv[2]);
         return;
      }
   }
   theCanvas(object)->setContent(control);
}

ConsoleMethod(GuiCanvas, pushDialog, void, 3, 4, "(GuiControl ctrl, int layer)")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   // The layer is optional, so index 3 may lie past the end; argc is passed along to tell the
   // check how many arguments there are.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return;
   GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(argv[2]));
   if (!control)
   {
      Con::print("%s(): Invalid control: %s", argv[0], argv[2]);
      return;
   }
   // Without a layer argument the dialog goes on layer 0.
   S32 layer = argc == 4 ? strToInt(argv[3]) : 0;
   theCanvas(object)->pushDialog(control, layer);
}

ConsoleMethod(GuiCanvas, popDialog, void, 2, 3, "(GuiControl ctrl=NULL)")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (argc == 3)
   {
      GuiControl* control = dynamic_cast<GuiControl*>(Sim::findObject(argv[2]));
      // A wrong name ends the call here and does not fall back to popping layer 0, which is
      // reserved for a call without an argument.
      if (!control)
      {
         Con::print("%s(): Invalid control: %s", argv[0], argv[2]);
         return;
      }
      theCanvas(object)->popDialog(control);
   }
   else
      theCanvas(object)->popLayer(0);
}

ConsoleMethod(GuiCanvas, popLayer, void, 2, 3, "(int layer)")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // A call without a layer pops layer 0, the same as popDialog without a control.
   theCanvas(object)->popLayer(argc == 3 ? strToInt(argv[2]) : 0);
}

ConsoleMethod(GuiCanvas, cursorOn, void, 2, 2, "")
{
   theCanvas(object)->setCursorOn(true);
}

ConsoleMethod(GuiCanvas, cursorOff, void, 2, 2, "")
{
   theCanvas(object)->setCursorOn(false);
}

ConsoleMethod(GuiCanvas, setCursor, void, 3, 3, "(bool visible)")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   GuiCursor* cursor = nullptr;
   // An empty argument passes a null cursor on to the canvas, while a name that finds no GuiCursor
   // prints a message and keeps the present one.
   if (*argv[2])
   {
      cursor = dynamic_cast<GuiCursor*>(Sim::findObject(argv[2]));
      if (!cursor)
      {
         Con::print("%s is not a valid cursor.", argv[2]);
         return;
      }
   }
   theCanvas(object)->setCursor(cursor);
}

ConsoleMethod(GuiCanvas, renderFront, void, 3, 3, "(bool enable)")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   theCanvas(object)->renderFront(strToBool(argv[2]));
}

ConsoleMethod(GuiCanvas, showCursor, void, 2, 2, "")
{
   // This goes through setCursorShown, a separate call from the setCursorOn used by cursorOn and
   // cursorOff.
   theCanvas(object)->setCursorShown(true);
}

ConsoleMethod(GuiCanvas, hideCursor, void, 2, 2, "")
{
   theCanvas(object)->setCursorShown(false);
}

ConsoleMethod(GuiCanvas, isCursorOn, bool, 2, 2, "")
{
   return theCanvas(object)->isCursorOn();
}

ConsoleMethod(GuiCanvas, repaint, void, 2, 2, "Force canvas to redraw.")
{
   theCanvas(object)->repaint();
}

ConsoleMethod(GuiCanvas, reset, void, 2, 2, "Reset the update regions for the canvas.")
{
   theCanvas(object)->reset();
}

ConsoleMethod(GuiCanvas, getCursorPos, const char*, 2, 2, "Get the current position of the cursor.")
{
   Point2I pos = theCanvas(object)->getCursorPos();
   return pointResult(pos.x, pos.y);
}

ConsoleMethod(GuiCanvas, setCursorPos, void, 3, 4, "(Point2I pos)")
{
   ScriptNumbers numbers("GuiCanvas", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Accepts two arguments or one string holding both: (320, 240) and ("320 240") give the same
   // point, with s32Unit picking words 0 and 1 of the string. Unlike readPoint, this applies no
   // clamp to the coordinate range.
   const Point2I pos = argc == 4 ? Point2I(numbers.s32(argv[2]), numbers.s32(argv[3]))
                                 : Point2I(numbers.s32Unit(argv[2], 0), numbers.s32Unit(argv[2], 1));
   // If either number is refused the cursor stays where it is.
   if (numbers.ok())
      theCanvas(object)->setCursorPos(pos);
}

ConsoleMethod(GuiCanvas, getMouseControl, S32, 2, 2, "Gets the gui control under the mouse.")
{
   GuiControl* control = object->getMouseControl();
   // Reports 0 when no control is under the mouse, as getParent does for a missing parent.
   return control ? S32(control->getId()) : 0;
}
