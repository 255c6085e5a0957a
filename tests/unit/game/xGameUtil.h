// Helpers of the tests that play the real program on the shared X server
// with xdotool: focusing its window and reading back a screenshot it wrote
// (starting it and running commands: processUtil.h).
#pragma once

#include "processUtil.h"

#include "core/fileStream.h"
#include "qgl/gBitmap.h"

#include <string>

namespace xgame
{
   // The id of the visible window with exactly that title, raised and
   // focused; "" when none shows within a minute.
   inline std::string focusWindow(const std::string& title)
   {
      const std::string window = proctest::findWindow(title);
      if (window.empty())
         return "";
      if (!proctest::shell("xdotool windowraise " + window + " windowfocus --sync " + window))
         return "";
      return window;
   }

   struct Shot
   {
      GBitmap bitmap;
      bool loaded = false;

      explicit Shot(const std::string& path)
      {
         FileStream file;
         loaded = file.openPath(path.c_str(), File::Read) && bitmap.readPng(file);
      }
      ColorI at(U32 x, U32 y)
      {
         ColorI c;
         bitmap.getPixelColor(x, y, c);
         return c;
      }
      std::string text(U32 x, U32 y)
      {
         const ColorI c = at(x, y);
         return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
      }
      // Pixels of the box with that colour, or (color null) whitish ones.
      int count(S32 left, S32 top, S32 width, S32 height, const ColorI* color)
      {
         int n = 0;
         for (S32 y = top; y < top + height; y++)
            for (S32 x = left; x < left + width; x++)
            {
               const ColorI c = at(U32(x), U32(y));
               n += color ? (c.red == color->red && c.green == color->green && c.blue == color->blue)
                          : (c.red > 128 && c.green > 128 && c.blue > 128);
            }
         return n;
      }
   };
}
