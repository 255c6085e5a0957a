// The script methods of the scene window and the argument forms they share:
// points, corner pairs, positions with an optional size, and bit lists.
#include "K2D/k2dSceneWindow.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "gui/core/guiTypes.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"

#include <cstdlib>
#include <utility>

namespace
{
   // "x1 y1 x2 y2"; "x1 y1", "x2 y2"; or x1, y1, x2, y2. The corners come
   // back ordered, the smaller x and y first.
   bool readCorners(ScriptNumbers& numbers, S32 argc, const char** argv, Point2F& a, Point2F& b)
   {
      // argv[0] is the method and argv[1] the object, so argc 3 means one script argument. The
      // forms are told apart by argc and by the number of units in each text; whatever fits none
      // of them, such as three separate numbers, returns false.
      if (argc == 3 && K2D::countStringUnits(argv[2]) == 4)
      {
         // The last argument is the unit to start from: "10 20 30 40" gives a = (10, 20) and b =
         // (30, 40).
         a = K2D::unitsToVector2(numbers, argv[2], 0);
         b = K2D::unitsToVector2(numbers, argv[2], 2);
      }
      else if (argc == 4 && K2D::countStringUnits(argv[2]) == 2 && K2D::countStringUnits(argv[3]) == 2)
      {
         a = K2D::unitsToVector2(numbers, argv[2], 0);
         b = K2D::unitsToVector2(numbers, argv[3], 0);
      }
      else if (argc == 6)
      {
         a.set(numbers.f32(argv[2]), numbers.f32(argv[3]));
         b.set(numbers.f32(argv[4]), numbers.f32(argv[5]));
      }
      else
         return false;
      // Each axis is ordered by itself, so any two opposite corners will do: (10, 0) and (0, 5)
      // become (0, 0) and (10, 5). Callers rely on this for a width and height that are not
      // negative.
      if (b.x < a.x)
         std::swap(a.x, b.x);
      if (b.y < a.y)
         std::swap(a.y, b.y);
      return true;
   }

   // "x y w h"; "x y", "w h"; "x y"; x, y, w, h; or x, y. Without a size
   // the given default stays.
   bool readPosition(ScriptNumbers& numbers, S32 argc, const char** argv, Point2F& centre, Point2F& size)
   {
      // Reads argv[2] before looking at argc, so callers must be registered with at least one
      // script argument.
      const U32 first = K2D::countStringUnits(argv[2]);
      if (argc == 3 && first == 4)
      {
         centre = K2D::unitsToVector2(numbers, argv[2], 0);
         size = K2D::unitsToVector2(numbers, argv[2], 2);
      }
      else if (argc == 4 && first == 2 && K2D::countStringUnits(argv[3]) == 2)
      {
         // This form has to be tested before the plain argc == 4 case below, which would take each
         // of the two texts for a single number.
         centre = K2D::unitsToVector2(numbers, argv[2], 0);
         size = K2D::unitsToVector2(numbers, argv[3], 0);
      }
      else if (argc == 3 && first == 2)
         centre = K2D::unitsToVector2(numbers, argv[2], 0);
      else if (argc == 6)
      {
         // Five separate values, or three, match no case and are refused.
         centre.set(numbers.f32(argv[2]), numbers.f32(argv[3]));
         size.set(numbers.f32(argv[4]), numbers.f32(argv[5]));
      }
      else if (argc == 4)
         centre.set(numbers.f32(argv[2]), numbers.f32(argv[3]));
      else
         return false;
      return true;
   }

   // A mask with bit n set for each listed number n from 0 to 31: the units
   // of a single argument, or one integer per argument. False for a first
   // argument without units.
   bool readBitList(S32 argc, const char** argv, const char* method, const char* what, U32& mask)
   {
      // Only the first argument is checked for being empty; it also decides the count when it is
      // the sole argument.
      const U32 units = K2D::countStringUnits(argv[2]);
      if (units == 0)
      {
         Con::warn("k2dSceneWindow::%s() - Invalid number of parameters!", method);
         return false;
      }
      // Set only after the check, so on a false return the caller's mask is left as it was, which
      // may be uninitialised.
      mask = 0;
      // "0 3 5" as one text and 0, 3, 5 as separate arguments both give a count of 3 and the mask
      // 1 + 8 + 32 = 41.
      const U32 count = argc == 3 ? units : U32(argc - 2);
      for (U32 i = 0; i < count; i++)
      {
         const S32 bit = strToInt(argc == 3 ? K2D::getStringUnit(argv[2], i) : argv[2 + i]);
         // Checked before the shift, because shifting a 32-bit value by a negative amount or by 32
         // and more is undefined in C++.
         if (bit < 0 || bit > 31)
         {
            Con::warn("k2dSceneWindow::%s() - Invalid %s specified (%d); skipped!", method, what, bit);
            // A bad number costs only itself. If every number is bad the result is still true,
            // with a mask of 0.
            continue;
         }
         // Setting a bit twice changes nothing, so repeated numbers do no harm. The unsigned 1
         // keeps bit 31 well defined.
         mask |= 1u << bit;
      }
      return true;
   }

   char* formatPoint(const Point2F& p)
   {
      // The text is written to a console buffer, not a local array, so it is still there when the
      // script method returns it.
      char* out = Con::resultBuffer(64);
      strFormat(out, 64, "%f %f", p.x, p.y);
      return out;
   }

   // Colours of the banner: three or four units r g b [a].
   ColorF unitsToColour(ScriptNumbers& numbers, const char* text)
   {
      // Alpha is 1 unless a fourth unit is given. setDebugBanner makes sure of at least three
      // units before calling this.
      ColorF c(numbers.unit(text, 0), numbers.unit(text, 1), numbers.unit(text, 2), 1.0f);
      if (K2D::countStringUnits(text) >= 4)
         c.alpha = numbers.unit(text, 3);
      return c;
   }
}

ConsoleMethod(k2dSceneWindow, getWindowExtents, const char*, 2, 2, "Fetch Window Extents (Pos/Size).")
{
   char* out = Con::resultBuffer(64);
   // Position first, then size. Four integers with spaces and terminator need 48 bytes at most.
   strFormat(out, 64, "%d %d %d %d", object->getPosition().x, object->getPosition().y, object->getExtent().x,
             object->getExtent().y);
   return out;
}

ConsoleMethod(k2dSceneWindow, getSceneGraph, const char*, 2, 2,
              "() - Returns the k2dSceneGraph associated with this window.")
{
   k2dSceneGraph* graph = object->getSceneGraph();
   // No scene is reported as an empty text, not as id 0.
   if (!graph)
      return "";
   char* out = Con::resultBuffer(16);
   strFormat(out, 16, "%d", S32(graph->getId()));
   return out;
}

ConsoleMethod(k2dSceneWindow, setSceneGraph, void, 2, 3, "(k2dSceneGraph) - Associates k2dSceneGraph Object.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Called without an argument, the method detaches the window just as resetSceneGraph does.
   if (argc < 3)
   {
      object->resetSceneGraph();
      return;
   }
   // Only a scene graph can be shown; anything else is refused like a name
   // that finds nothing.
   k2dSceneGraph* graph = dynamic_cast<k2dSceneGraph*>(Sim::lookupObject(argv[2]));
   if (!graph)
   {
      // The failed lookup leaves the present scene attached, since detaching happens inside the
      // window's setSceneGraph.
      Con::warn("k2dSceneWindow::setSceneGraph() - Couldn't find object '%s'.", argv[2]);
      return;
   }
   object->setSceneGraph(graph);
}

ConsoleMethod(k2dSceneWindow, resetSceneGraph, void, 2, 2, "Detaches the window from any k2dSceneGraph Object.")
{
   object->resetSceneGraph();
}

ConsoleMethod(k2dSceneWindow, setCurrentCameraArea, void, 3, 6, "(x1 / y1 / x2 / y2) - Set current camera area.")
{
   // The pattern shared by the methods taking numbers: floatArguments looks at the arguments first
   // and ends the call if it refuses them, the conversions follow, and numbers.ok() is asked once
   // before the window is changed.
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   Point2F a, b;
   if (!readCorners(numbers, argc, argv, a, b))
   {
      Con::warn("k2dSceneWindow::setCurrentCameraArea() - Invalid number of parameters!");
      return;
   }
   // The corners are inclusive, hence the plus one: "0 0 99 74" makes an area of 100 by 75.
   // getCurrentCameraArea takes the one off again.
   if (numbers.ok())
      object->setCurrentCameraArea(RectF(a.x, a.y, b.x - a.x + 1.0f, b.y - a.y + 1.0f));
}

ConsoleMethod(k2dSceneWindow, getCurrentCameraArea, const char*, 2, 2, "Get current camera Area.")
{
   const k2dCameraState& c = object->getCurrentCamera();
   char* out = Con::resultBuffer(128);
   // The inverse of setCurrentCameraArea, so the returned text can be passed straight back. An
   // area at (-50, -37.5) of 100 by 75 is reported with the second corner (49, 36.5).
   strFormat(out, 128, "%f %f %f %f", c.areaX, c.areaY, c.areaX + c.areaWidth - 1.0f, c.areaY + c.areaHeight - 1.0f);
   return out;
}

ConsoleMethod(k2dSceneWindow, setCurrentCameraPosition, void, 3, 6,
              "(x / y / [width / height]) - Set current camera position.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   Point2F centre(0.0f, 0.0f);
   // Starting from the current size lets a call with a position alone move the camera without
   // resizing it. The centre's zero start is overwritten in every form readPosition accepts.
   Point2F size(object->getCurrentCamera().areaWidth, object->getCurrentCamera().areaHeight);
   if (!readPosition(numbers, argc, argv, centre, size))
   {
      Con::warn("k2dSceneWindow::setCurrentCameraPosition() - Invalid number of parameters! Use (x / y / [width / "
                "height]).");
      return;
   }
   if (numbers.ok())
      object->setCurrentCameraPosition(centre, size);
}

ConsoleMethod(k2dSceneWindow, getCurrentCameraPosition, const char*, 2, 2, "Get current camera Position.")
{
   // Gives the position only; the size has to be taken from getCurrentCameraArea.
   return formatPoint(object->getCurrentCameraPosition());
}

ConsoleMethod(k2dSceneWindow, setCurrentCameraZoom, void, 3, 3, "(zoomFactor) - Set current camera Zoom Factor.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const F32 zoom = numbers.f32(argv[2]);
   if (numbers.ok())
      object->setCurrentCameraZoom(zoom);
}

ConsoleMethod(k2dSceneWindow, getCurrentCameraZoom, F32, 2, 2, "Get current camera Zoom.")
{
   return object->getCurrentCamera().zoom;
}

ConsoleMethod(k2dSceneWindow, setTargetCameraArea, void, 3, 6, "(x1 / y1 / x2 / y2) - Set target camera area.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   Point2F a, b;
   if (!readCorners(numbers, argc, argv, a, b))
   {
      Con::warn("k2dSceneWindow::setTargetCameraArea() - Invalid number of parameters!");
      return;
   }
   // The same inclusive corners as in setCurrentCameraArea, so equal arguments describe equal
   // areas for the current and the target camera.
   if (numbers.ok())
      object->setTargetCameraArea(RectF(a.x, a.y, b.x - a.x + 1.0f, b.y - a.y + 1.0f));
}

ConsoleMethod(k2dSceneWindow, setTargetCameraPosition, void, 3, 6,
              "(x / y / [width / height]) - Set target camera position.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   Point2F centre(0.0f, 0.0f);
   // The default size is the current camera's, not the target's. If a target of 200 wide was set
   // and the current area is 100 wide, a position given alone takes the target back to 100.
   Point2F size(object->getCurrentCamera().areaWidth, object->getCurrentCamera().areaHeight);
   if (!readPosition(numbers, argc, argv, centre, size))
   {
      Con::warn("k2dSceneWindow::setTargetCameraPosition() - Invalid number of parameters! Use (x / y / [width / "
                "height]).");
      return;
   }
   if (numbers.ok())
      object->setTargetCameraPosition(centre, size);
}

ConsoleMethod(k2dSceneWindow, setTargetCameraZoom, void, 3, 3, "(zoomFactor) - Set target camera Zoom Factor.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const F32 zoom = numbers.f32(argv[2]);
   if (numbers.ok())
      object->setTargetCameraZoom(zoom);
}

ConsoleMethod(k2dSceneWindow, setCameraInterpolationTime, void, 3, 3,
              "(interpolationTime) - Set camera interpolation time.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const F32 time = numbers.f32(argv[2]);
   // startCameraMove and undoCameraMove fall back on the camera's interpolation time when they are
   // called without one.
   if (numbers.ok())
      object->setCameraInterpolationTime(time);
}

ConsoleMethod(k2dSceneWindow, setCameraInterpolationMode, void, 3, 3,
              "(interpolationMode) - Set camera interpolation mode.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The argument is a mode name, so it goes to the camera's own lookup and not through the number
   // conversions.
   object->setCameraInterpolationMode(k2dSceneCamera::interpolationModeFromName(argv[2]));
}

ConsoleMethod(k2dSceneWindow, startCameraMove, void, 2, 3, "([interpolationTime]) - Start Camera Move.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // With no argument argc is 2, index 2 does not exist, and the camera's stored interpolation
   // time is used.
   const F32 time = numbers.f32(argc, argv, 2, object->getCameraInterpolationTime());
   if (numbers.ok())
      object->startCameraMove(time);
}

ConsoleMethod(k2dSceneWindow, stopCameraMove, void, 2, 2, "Stop Camera Move.")
{
   object->stopCameraMove();
}

ConsoleMethod(k2dSceneWindow, completeCameraMove, void, 2, 2, "Complete Camera Move.")
{
   object->completeCameraMove();
}

ConsoleMethod(k2dSceneWindow, undoCameraMove, void, 2, 3, "([interpolationTime]) - Undo Camera Move.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Takes its default time the same way as startCameraMove.
   const F32 time = numbers.f32(argc, argv, 2, object->getCameraInterpolationTime());
   if (numbers.ok())
      object->undoCameraMove(time);
}

ConsoleMethod(k2dSceneWindow, getIsCameraMoving, bool, 2, 2, "Is Camera Moving Status.")
{
   return object->getIsCameraMoving();
}

ConsoleMethod(k2dSceneWindow, getIsCameraMounted, bool, 2, 2, "Is Camera Mounted Status.")
{
   return object->getIsCameraMounted();
}

ConsoleMethod(k2dSceneWindow, startCameraShake, void, 4, 4, "(shakeMagnitude, time) - Starts the camera shaking.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Both values are converted before the check, so a bad time does not start a shake with only
   // the magnitude right.
   const F32 magnitude = numbers.f32(argv[2]);
   const F32 time = numbers.f32(argv[3]);
   if (numbers.ok())
      object->startCameraShake(magnitude, time);
}

ConsoleMethod(k2dSceneWindow, stopCameraShake, void, 2, 2, "Stops the camera shaking.")
{
   object->stopCameraShake();
}

ConsoleMethod(k2dSceneWindow, mount, void, 3, 7,
              "(k2dSceneObject, [offsetX / offsetY], [mountForce], [sendToMount?]) - Mounts Camera onto a specified "
              "object.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The cast turns an object of another type into null, which is then reported like a name that
   // finds nothing.
   k2dSceneObject* target = dynamic_cast<k2dSceneObject*>(Sim::lookupObject(argv[2]));
   if (!target)
   {
      Con::warn("k2dSceneWindow::mount() - Couldn't find/Invalid object '%s'.", argv[2]);
      return;
   }
   k2dVector offset(0.0f, 0.0f);
   // Index of the first argument after the offset. It stays 3 when no offset is given; otherwise
   // pointArgument moves it on, by one for "x y" and by two for x, y.
   S32 next = 3;
   // At most two arguments follow the offset.
   if (argc > 3 && (!K2D::pointArgument(numbers, argc, argv, 3, offset, next) || argc - next > 2))
   {
      Con::warn("k2dSceneWindow::mount() - Invalid number of parameters!");
      return;
   }
   // mount(object, "10 0", 5, false) has argc 6 and next 4, so the force is argv[4] and the flag
   // argv[5]. With x and y apart argc is 7 and next 5, which still leaves two. When they are left
   // out, the force is 0 and the flag true.
   const F32 force = numbers.f32(argc, argv, next, 0.0f);
   const bool sendToMount = next + 1 < argc ? strToBool(argv[next + 1]) : true;
   if (numbers.ok())
      object->mount(target, offset, force, sendToMount);
}

ConsoleMethod(k2dSceneWindow, dismount, void, 2, 2, "Dismounts Camera from object.")
{
   object->dismount();
}

ConsoleMethod(k2dSceneWindow, setViewLimitOn, void, 3, 6, "([minX / minY / maxX / maxY]) - Set View Limit On.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   Point2F a, b;
   if (!readCorners(numbers, argc, argv, a, b))
   {
      Con::warn("k2dSceneWindow::setViewLimitOn() - Invalid number of parameters!");
      return;
   }
   // readCorners has put the smaller x and y into a, so the minimum never exceeds the maximum.
   // Unlike the camera areas, the limits are passed on as given, with no plus one.
   if (numbers.ok())
      object->setViewLimitOn(a, b);
}

ConsoleMethod(k2dSceneWindow, setViewLimitOff, void, 2, 2, "Set View Limit Off.")
{
   object->setViewLimitOff();
}

ConsoleMethod(k2dSceneWindow, setRenderGroups, void, 3, 34, "(groups$) - Sets the render group(s).")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Left uninitialised on purpose of readBitList's contract: it holds a value only when that
   // returns true. The limit of 34 arguments leaves room for 32 numbers, one for each bit.
   U32 mask;
   if (readBitList(argc, argv, "setRenderGroups", "group", mask))
      object->setRenderGroupMask(mask);
}

ConsoleMethod(k2dSceneWindow, setRenderLayers, void, 3, 34, "(layers$) - Sets the render layers(s).")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   U32 mask;
   // The new mask replaces the old one; layers not listed are no longer drawn. The method name and
   // the word passed here serve only the warnings.
   if (readBitList(argc, argv, "setRenderLayers", "layer", mask))
      object->setRenderLayerMask(mask);
}

ConsoleMethod(k2dSceneWindow, setRenderMasks, void, 3, 4,
              "(layerMask, groupMask) - Sets the layer/group mask which control what is rendered.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // These are ready-made masks, not lists of bit numbers: 5 means layers 0 and 2 here, but layer
   // 5 in setRenderLayers.
   const U32 layers = numbers.mask(argv[2]);
   // The 0 is never applied: without a second argument the group mask keeps its value.
   const U32 groups = argc > 3 ? numbers.mask(argv[3]) : 0;
   // Both masks are converted before either is stored, so a bad group mask leaves the layer mask
   // unchanged too.
   if (!numbers.ok())
      return;
   object->setRenderLayerMask(layers);
   if (argc > 3)
      object->setRenderGroupMask(groups);
}

ConsoleMethod(k2dSceneWindow, getRenderLayerMask, S32, 2, 2,
              "() - Gets the layer mask which controls what is rendered.")
{
   // The bits are returned as a signed number, so the initial mask with every bit set reads as -1
   // in script.
   return S32(object->getRenderLayerMask());
}

ConsoleMethod(k2dSceneWindow, getRenderGroupMask, S32, 2, 2,
              "() - Gets the group mask which controls what is rendered.")
{
   // Signed as in getRenderLayerMask: bit 31 alone reads as -2147483648.
   return S32(object->getRenderGroupMask());
}

ConsoleMethod(k2dSceneWindow, setUseWindowMouseEvents, void, 3, 3,
              "(mouseStatus) - Sets whether mouses-events are monitored by the window.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Turning this off stops the callbacks sent through dispatchMouseEvent; onMouseEnter and
   // onMouseLeave still arrive.
   object->setUseWindowMouseEvents(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneWindow, getUseWindowMouseEvents, bool, 2, 2,
              "Gets whether mouses-events are monitored by the window.")
{
   return object->getUseWindowMouseEvents();
}

ConsoleMethod(k2dSceneWindow, setUseObjectMouseEvents, void, 3, 3,
              "(mouseStatus) - Sets whether mouses-events are monitored by the scene-Objects.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // This is one of two switches: an object is called only if it has mouse events turned on itself
   // as well.
   object->setUseObjectMouseEvents(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneWindow, getUseObjectMouseEvents, bool, 2, 2,
              "Gets whether mouses-events are monitored by the scene-objects.")
{
   return object->getUseObjectMouseEvents();
}

ConsoleMethod(k2dSceneWindow, setObjectMouseEventGroupFilter, void, 3, 34, "(groups$) - Sets the group filter.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   U32 mask;
   // The mask limits which objects the window picks under the mouse; it has no effect on which
   // groups are drawn. A refused list keeps the old filter.
   if (readBitList(argc, argv, "setObjectMouseEventGroupFilter", "group", mask))
      object->setObjectMouseEventGroupFilter(mask);
}

ConsoleMethod(k2dSceneWindow, setObjectMouseEventLayerFilter, void, 3, 34, "(layers$) - Sets the layer filter.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   U32 mask;
   // Like the group filter, separate from the mask that setRenderLayers sets.
   if (readBitList(argc, argv, "setObjectMouseEventLayerFilter", "layer", mask))
      object->setObjectMouseEventLayerFilter(mask);
}

ConsoleMethod(k2dSceneWindow, setObjectMouseEventInvisibleFilter, void, 3, 3,
              "useInvisible - Sets the use invisible flag")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Handed to the pick along with the group and layer filters each time a mouse event goes to the
   // objects.
   object->setObjectMouseEventInvisibleFilter(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneWindow, setObjectMouseEventFilter, void, 4, 5,
              "groupMask, layerMask, [useInvisible?] - Sets Filter for Object Mouse-Events.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The group mask comes first here, while setRenderMasks takes the layer mask first.
   const U32 groups = numbers.mask(argv[2]);
   const U32 layers = numbers.mask(argv[3]);
   if (!numbers.ok())
      return;
   object->setObjectMouseEventGroupFilter(groups);
   object->setObjectMouseEventLayerFilter(layers);
   // Leaving out the third argument sets the flag to false; it does not keep the earlier setting.
   object->setObjectMouseEventInvisibleFilter(argc > 4 ? strToBool(argv[4]) : false);
}

ConsoleMethod(k2dSceneWindow, setLockMouse, void, 3, 3, "Sets the window mouse-lock status.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Takes effect at the next button press or release, which is when the window looks at the flag.
   object->setLockMouse(strToBool(argv[2]));
}

ConsoleMethod(k2dSceneWindow, getLockMouse, bool, 2, 2, "Gets the window mouse-lock status.")
{
   return object->getLockMouse();
}

ConsoleMethod(k2dSceneWindow, setDebugBanner, void, 4, 12,
              "(fontName, fontSize, textR/G/B/[A]$, backgroundR/G/B/[A]$) - Set Debug Font/Size/textColour/"
              "backgroundColour")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Number of script arguments, from 2 to 10, the font name and size being the first two.
   const S32 n = argc - 2;
   const S32 size = numbers.s32(argv[3]);
   // Colours left out of the call take these values, black text on a faint grey, not the ones the
   // window has at the time.
   ColorF text(0.0f, 0.0f, 0.0f, 1.0f);
   const ColorF defaultBackground(0.5f, 0.5f, 0.5f, 0.2f);
   ColorF background = defaultBackground;
   // Argument k after the object is argv[k + 1].
   auto arg = [&](S32 k) { return numbers.f32(argv[k + 1]); };
   // Font and size alone keep both default colours. This must be tested first, since argv[4] does
   // not exist in that case.
   if (n == 2)
   {
   }
   else if (K2D::countStringUnits(argv[4]) >= 3)
   {
      // Colours given as texts must come as a pair: a text colour without a background is refused,
      // and so is anything after the two.
      if (n != 4 || K2D::countStringUnits(argv[5]) < 3)
      {
         Con::warn("k2dSceneWindow::setDebugBanner() - Invalid debug banner colour specified; Must be at least three "
                   "elements! (%s)",
                   argv[4]);
         return;
      }
      text = unitsToColour(numbers, argv[4]);
      background = unitsToColour(numbers, argv[5]);
   }
   else if (K2D::countStringUnits(argv[4]) == 1 && n >= 5)
   {
      // Separate numbers: the first three are always the red, green and blue of the text.
      text.set(arg(3), arg(4), arg(5), 1.0f);
      // The count alone tells which alphas are present: 6 is text with alpha, 8 two colours
      // without, 9 gives the alpha to the background, 10 has both. So 1, 1, 1, 0, 0, 1, 0.5 after
      // the font and size makes n 9: opaque white text on half transparent blue. Other counts keep
      // opaque text and the default background.
      switch (n)
      {
      case 6:
         text.alpha = arg(6);
         break;
      case 8:
         background.set(arg(6), arg(7), arg(8), 1.0f);
         break;
      case 9:
         background.set(arg(6), arg(7), arg(8), arg(9));
         break;
      case 10:
         text.alpha = arg(6);
         background.set(arg(7), arg(8), arg(9), arg(10));
         break;
      default:
         break;
      }
   }
   else
   {
      Con::warn("k2dSceneWindow::setDebugBanner() - Invalid debug text colour specified; Must be at least three "
                "elements! (%s)",
                argv[4]);
      return;
   }
   // One check covers the size and every colour channel, so a bad number leaves the banner's font
   // and colours as they were.
   if (numbers.ok())
      object->setDebugFont(argv[2], size, text, background);
}

ConsoleMethod(k2dSceneWindow, setMousePosition, void, 3, 4, "Sets Current Mouse Position.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Accepts the point as one text or as two numbers, which is why the method allows one or two
   // arguments.
   Point2F p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      Con::warn("k2dSceneWindow::setMousePosition() - Invalid number of parameters!");
      return;
   }
   if (numbers.ok())
      object->setMousePosition(p);
}

ConsoleMethod(k2dSceneWindow, getMousePosition, const char*, 2, 2, "Gets Current Mouse Position.")
{
   // World coordinates with a scene attached, window pixels without one.
   return formatPoint(object->getMousePosition());
}

ConsoleMethod(k2dSceneWindow, getWorldPoint, const char*, 3, 4,
              "(X / Y) - Returns World coordinate of Window coordinate.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   Point2F p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      Con::warn("k2dSceneWindow::getWorldPoint() - Invalid number of parameters!");
      return "";
   }
   // A number that could not be read gives the same empty text as a wrong argument count, but
   // without this method's warning.
   return numbers.ok() ? formatPoint(object->windowToWorldPoint(p)) : "";
}

ConsoleMethod(k2dSceneWindow, getWindowPoint, const char*, 3, 4,
              "(X / Y) - Returns Window coordinate of World coordinate.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   Point2F p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      Con::warn("k2dSceneWindow::getWindowPoint() - Invalid number of parameters!");
      return "";
   }
   // The result keeps its fractions and may lie outside the window; getIsWindowPoint is the test
   // for that.
   return numbers.ok() ? formatPoint(object->worldToWindowPoint(p)) : "";
}

ConsoleMethod(k2dSceneWindow, getCanvasPoint, const char*, 3, 4,
              "(X / Y) - Returns Canvas coordinate of Window coordinate.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   Point2F p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      Con::warn("k2dSceneWindow::getCanvasPoint() - Invalid number of parameters!");
      return "";
   }
   if (!numbers.ok())
      return "";
   // Canvas positions are whole pixels, so the two numbers are first brought into the integer
   // coordinate range.
   const Point2I canvasPoint =
      object->getCanvasPoint(Point2I(GuiBounds::clampCoordinateOf(p.x), GuiBounds::clampCoordinateOf(p.y)));
   // Two integers, a space and the terminator need 24 bytes at most.
   char* out = Con::resultBuffer(32);
   strFormat(out, 32, "%d %d", canvasPoint.x, canvasPoint.y);
   return out;
}

ConsoleMethod(k2dSceneWindow, getIsWindowPoint, bool, 3, 4, "(X / Y) - Checks if World coordinate is inside Window.")
{
   ScriptNumbers numbers("k2dSceneWindow", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   Point2F p;
   if (!K2D::onlyPointArgument(numbers, argc, argv, p))
   {
      Con::warn("k2dSceneWindow::getIsWindowPoint() - Invalid number of parameters!");
      return false;
   }
   // False also stands for numbers that could not be read, so script cannot tell these from a
   // point outside the window.
   return numbers.ok() && object->getIsWindowPoint(p);
}
