// The level-builder screen of levelBuilderFixture.h with the mouse driven
// at world points through whatever view the window shows at the time (the
// camera, world-limit and sort-point tools each move the view), with
// modifier keys held through a drag.
#pragma once

#include "levelBuilderFixture.h"

#include <cstdio>

namespace lbtest
{
   class ViewToolTest : public LevelBuilderTest
   {
   protected:
      // The window's view jumps to the end of a running camera move.
      void settle() { window->completeCameraMove(); }

      // The canvas point of a world point in the current view.
      Point2I canvasOf(F32 x, F32 y)
      {
         window->calculateCameraView(const_cast<k2dCameraState&>(window->getCurrentCamera()));
         const Point2F p = window->worldToWindowPoint(Point2F(x, y));
         return window->localToScreen(Point2I(S32(p.x), S32(p.y)));
      }

      // The world point the window gives a canvas point in the current view.
      Point2F worldOf(const Point2I& canvasPoint)
      {
         const Point2I local = window->screenToLocal(canvasPoint);
         return window->windowToWorldPoint(Point2F(F32(local.x), F32(local.y)));
      }

      void moveWith(const Point2I& p, U8 modifiers)
      {
         MouseMoveEventData m;
         m.x = p.x;
         m.y = p.y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }
      void pressAt(const Point2I& p, U8 modifiers = 0, bool secondOfDouble = false)
      {
         moveWith(p, modifiers);
         if (!secondOfDouble)
            Platform::advanceFrameClock(1000);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = SI_MAKE;
         canvas->dispatchInputEvent(&e);
      }
      void releaseAt(const Point2I& p, U8 modifiers = 0)
      {
         moveWith(p, modifiers);
         InputEventData e;
         e.deviceKind = MouseDeviceKind;
         e.controlKind = SI_BUTTON;
         e.controlCode = KEY_BUTTON0;
         e.modifiers = modifiers;
         e.action = SI_BREAK;
         canvas->dispatchInputEvent(&e);
      }
      // A press at a canvas point, moves in steps to the other and the
      // release there, with the modifiers held throughout.
      void dragCanvas(const Point2I& from, const Point2I& to, U8 modifiers = 0, int steps = 4)
      {
         pressAt(from, modifiers);
         for (int i = 1; i <= steps; i++)
            moveWith(Point2I(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps), modifiers);
         releaseAt(to, modifiers);
      }
      void dragWorld(F32 x0, F32 y0, F32 x1, F32 y1, U8 modifiers = 0)
      {
         dragCanvas(canvasOf(x0, y0), canvasOf(x1, y1), modifiers);
      }
      void clickCanvas(const Point2I& p, bool secondOfDouble = false)
      {
         pressAt(p, 0, secondOfDouble);
         releaseAt(p);
      }
      void doubleClickCanvas(const Point2I& p)
      {
         clickCanvas(p);
         clickCanvas(p, true);
      }

      // Two numbers of a "%f %f" text.
      static Point2F pointOf(const std::string& text)
      {
         Point2F p(0.0f, 0.0f);
         sscanf(text.c_str(), "%f %f", &p.x, &p.y);
         return p;
      }
   };
}
