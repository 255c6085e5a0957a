// png2jpg: splits a PNG into a JPEG of its colours and, when it has alpha, a
// greyscale ".alpha.jpg" of its alpha (the texture loader merges the pair).
#include "console/console.h"
#include "core/fileStream.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "qgl/gBitmap.h"

#include <cstring>

namespace
{
   // Returns false when the path is refused, the file cannot be opened or the encoder fails;
   // failure is the message printed in the last case. The file is closed before that result is
   // reported.
   bool writeJpeg(const GBitmap& bitmap, const char* name, const char* failure)
   {
      FileStream file;
      if (!Platform::isSafeWritePath(name) || !file.openPath(name, File::Write))
      {
         Con::print("Error: unable to open file: %s for writing\n", name);
         return false;
      }
      bool ok = bitmap.saveJpeg(file);
      file.closeFile();
      if (!ok)
         Con::print("%s", failure);
      return ok;
   }

   // Gives 0 on success and -1 on an error. It overwrites gJpegQuality, which the caller has to
   // restore.
   S32 convert(const char* pngName, S32 quality)
   {
      gJpegQuality = quality;
      Con::print("Converting file: %s", pngName);

      char base[1024];
      // Holding back 16 bytes leaves room for the longest suffix, ".alpha.jpg" with its terminator
      // (11 bytes), so neither output name is cut.
      strCopyN(base, pngName, sizeof(base) - 16);
      base[sizeof(base) - 16] = 0;
      // "wall.png" becomes "wall", giving "wall.jpg" and "wall.alpha.jpg"; a name without ".png"
      // is used whole as the base.
      if (char* dot = strFind(base, ".png"))
         *dot = 0;
      char rgbName[1024], alphaName[1024];
      strFormat(rgbName, sizeof(rgbName), "%s.jpg", base);
      strFormat(alphaName, sizeof(alphaName), "%s.alpha.jpg", base);

      FileStream in;
      if (!in.openPath(pngName, File::Read))
      {
         Con::print("Error: unable to open file: %s for reading\n", pngName);
         return -1;
      }
      GBitmap source;
      bool read = source.readPng(in);
      in.closeFile();
      if (!read)
      {
         Con::print("Error: unable to read %s as a .PNG\n", pngName);
         return -1;
      }
      if (source.format != GBitmap::RGB && source.format != GBitmap::RGBA)
      {
         Con::print("Error: %s is not a 24 or 32-bit .PNG\n", pngName);
         return -1;
      }

      GBitmap rgb(source.width, source.height, false, GBitmap::RGB);
      GBitmap alpha(source.width, source.height, false, GBitmap::Alpha);
      bool hasAlpha = source.format == GBitmap::RGBA;
      if (hasAlpha)
      {
         for (U32 i = 0; i < source.width * source.height; i++)
         {
            // Pixel 2 has its colours at source bytes 8 to 10, which go to rgb bytes 6 to 8, and
            // its alpha at source byte 11.
            std::memcpy(rgb.pixels + i * 3, source.pixels + i * 4, 3);
            alpha.pixels[i] = source.pixels[i * 4 + 3];
         }
         Con::print("texture: width=%i, height=%i\n", S32(source.width), S32(source.height));
      }
      else
         std::memcpy(rgb.pixels, source.pixels, rgb.byteSize);

      if (!writeJpeg(rgb, rgbName, "Error: couldn't write RGB as a jpg\n"))
         return -1;
      if (hasAlpha)
      {
         // The alpha image has a fixed quality, whatever was asked for the colours, so this is set
         // after the colours are written.
         gJpegQuality = 60;
         if (!writeJpeg(alpha, alphaName, "Error: couldn't write alpha as a jpg\n"))
            return -1;
      }
      return 0;
   }
}

ConsoleFunction(png2jpg, S32, 2, 3, "png2jpg(pngName,[quality=0-100])")
{
   // The writer's quality is this call's only: it is put back afterwards.
   S32 saved = gJpegQuality;
   S32 result = convert(argv[1], argc > 2 ? strToInt(argv[2]) : 90);
   gJpegQuality = saved;
   return result;
}
