// Shared pieces of the container tests: profile bitmaps cut into pieces of
// one size, each piece a colour of its own.
#pragma once

#include "../controls/controlsFixture.h"

#include <string>

namespace containertest
{
   // The colour of piece n of a strip.
   inline ColorI pieceColour(U32 n)
   {
      return ColorI(U8(20 + 9 * n), U8(200 - 7 * n), U8(60 + 5 * n), 255);
   }

   // A bitmap of count pieces w x h in one row, magenta separators around
   // them (pixel 0 0 is a separator).
   inline void writeStrip(const std::string& path, U32 count, U32 w, U32 h)
   {
      ctltest::writePng(path, count * (w + 1), h + 2, [&](U32 x, U32 y) {
         if (y == 0 || y == h + 1 || x % (w + 1) == w)
            return ColorI(255, 0, 255, 255);
         return pieceColour(x / (w + 1));
      });
   }

   // The control tests on a 400 x 300 canvas, with script helpers and mouse
   // drags.
   class ContainersTest : public ctltest::ControlsTest
   {
   protected:
      ContainersTest() : ctltest::ControlsTest(400, 300) {}
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      // A method call or field read on an object, as script text.
      std::string call(SimObject* object, const std::string& method)
      {
         return eval("return " + std::to_string(object->getId()) + "." + method + ";");
      }
      // A press at a point of the control, the mouse moved by (dx, dy), a
      // release.
      void drag(GuiControl* control, Point2I at, Point2I by)
      {
         const Point2I from = control->localToScreen(at);
         moveTo(from.x, from.y);
         button(true);
         moveTo(from.x + by.x, from.y + by.y);
         button(false);
         ctltest::frameNow() += 1000;
      }
   };
}
