// The 2D drawing calls and their global state (main thread only).
#include "qgl/qglDraw.h"

#include "core/unicode.h"
#include "math/mMathFn.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "qgl/gFont.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <cstring>

namespace
{
   ColorI gModulation(255, 255, 255, 255);
   ColorI gTextBase(255, 255, 255, 255);
   ColorI gSavedText(255, 255, 255, 255);
   RectI gClipRect;
   RectI gViewport;
   F32 gViewportScale = 1.0f;
   // The starting width of 1 keeps setViewport's division valid before the first setProjection;
   // with a near distance of 0 the factor is then 0.
   F64 gProjLeft = 0.0, gProjRight = 1.0, gProjBottom = 0.0, gProjTop = 0.0, gProjNear = 0.0, gProjFar = 0.0;
   bool gProjOrtho = false;
   F32 gProjectionFactor = 0.0f;

   ColorI toColorI(const ColorF& color)
   {
      auto channel = [](F32 value) {
         value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
         // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
         return U8(value * 255.0f + 0.5f);
      };
      return ColorI(channel(color.red), channel(color.green), channel(color.blue), channel(color.alpha));
   }

   // Shared set-up for lines and filled rectangles. Blending stays on and texturing off after the
   // drawing, as the callers here do not restore them.
   void lineState(const ColorI& color)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_TEXTURE_2D);
      glColor4ub(color.red, color.green, color.blue, color.alpha);
   }

   // GL counts viewport rows from the bottom of the window while the rectangles here count from
   // the top; the height converts one to the other.
   U32 windowHeight()
   {
      U32 width = 0, height = 0;
      Platform::windowExtent(width, height);
      return height;
   }
}

namespace
{
   struct TextVertex
   {
      F32 x, y, s, t;
      U8 red, green, blue, alpha;
   };
   static_assert(sizeof(TextVertex) == 20, "text vertex records are 20 bytes");

   // The colour-table index of a colour code, or -1.
   S32 colorIndexOf(UTF16 code)
   {
      // Code 7 gives index 6, 11 gives 7, 12 gives 8 and 14 gives 9. The values left out include
      // tab (9), which drawTextWide handles itself.
      if (code >= 1 && code <= 7)
         return code - 1;
      if (code == 11 || code == 12)
         return code - 4;
      if (code == 14)
         return 9;
      return -1;
   }

   // Draws the quads collected for one sheet, then sets pending to 0 so the caller fills the same
   // vertices from the start again. They may be overwritten because glDrawArrays has finished
   // reading client arrays when it returns.
   void flushText(const TextureRef* sheet, U32& pending)
   {
      if (sheet && pending)
      {
         glBindTexture(GL_TEXTURE_2D, sheet->getGLName());
         glDrawArrays(GL_QUADS, 0, GLsizei(pending));
      }
      pending = 0;
   }
}

namespace qgl
{
   void setModulationColor(const ColorF& color)
   {
      // The text base follows, so code 15 in a text returns to this colour. resetModulationColor
      // leaves the base alone.
      gModulation = gTextBase = toColorI(color);
   }

   void setModulationColor(const ColorI& color)
   {
      gModulation = gTextBase = color;
   }

   void setTextBaseColor(const ColorF& color)
   {
      gTextBase = toColorI(color);
   }

   void resetModulationColor()
   {
      gModulation.set(255, 255, 255, 255);
   }

   ColorI getModulationColor()
   {
      return gModulation;
   }

   ColorF getModulationColorF()
   {
      return ColorF(gModulation.red / 255.0f, gModulation.green / 255.0f, gModulation.blue / 255.0f,
                    gModulation.alpha / 255.0f);
   }

   ColorI getTextBaseColor()
   {
      return gTextBase;
   }

   void drawBitmapRegionStretched(const TextureRef& texture, const RectI& dest, const RectI& source, U32 flip)
   {
      if (dest.extent.x < 1 || dest.extent.y < 1)
         return;
      glDisable(GL_LIGHTING);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

      // Coordinates are fractions of the texture's size, not the bitmap's: a source ending at
      // pixel 100 of a 128-pixel texture gives 100 / 128 = 0.78. A size of 0 counts as 1 to avoid
      // dividing by zero.
      F32 texWidth = F32(texture.getWidth() ? texture.getWidth() : 1);
      F32 texHeight = F32(texture.getHeight() ? texture.getHeight() : 1);
      F32 s0 = F32(source.point.x) / texWidth;
      F32 s1 = F32(source.point.x + source.extent.x) / texWidth;
      F32 t0 = F32(source.point.y) / texHeight;
      F32 t1 = F32(source.point.y + source.extent.y) / texHeight;
      // Flipping swaps texture coordinates and leaves the vertices alone, so the destination and
      // the winding order stay the same.
      if (flip & FlipX)
      {
         F32 swap = s0;
         s0 = s1;
         s1 = swap;
      }
      if (flip & FlipY)
      {
         F32 swap = t0;
         t0 = t1;
         t1 = swap;
      }
      F32 x0 = F32(dest.point.x), y0 = F32(dest.point.y);
      F32 x1 = x0 + F32(dest.extent.x), y1 = y0 + F32(dest.extent.y);

      glColor4ub(gModulation.red, gModulation.green, gModulation.blue, gModulation.alpha);
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(s0, t1);
      glVertex2f(x0, y1);
      glTexCoord2f(s1, t1);
      glVertex2f(x1, y1);
      glTexCoord2f(s1, t0);
      glVertex2f(x1, y0);
      glTexCoord2f(s0, t0);
      glVertex2f(x0, y0);
      glEnd();

      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
   }

   void drawBitmap(const TextureRef& texture, const Point2I& where, U32 flip)
   {
      RectI source(0, 0, S32(texture.getBitmapWidth()), S32(texture.getBitmapHeight()));
      drawBitmapRegionStretched(texture, RectI(where, source.extent), source, flip);
   }

   void drawBitmapStretched(const TextureRef& texture, const RectI& dest, U32 flip)
   {
      RectI source(0, 0, S32(texture.getBitmapWidth()), S32(texture.getBitmapHeight()));
      drawBitmapRegionStretched(texture, dest, source, flip);
   }

   void drawBitmapRegion(const TextureRef& texture, const Point2I& where, const RectI& source, U32 flip)
   {
      drawBitmapRegionStretched(texture, RectI(where, source.extent), source, flip);
   }

   // The angle is in radians and turns the quad about its centre. Texture, colour and blending are
   // not set here, so the caller's GL state applies.
   void drawRotatedQuad(const Point2F& centre, F32 size, F32 angle)
   {
      F32 h = size * 0.5f;
      MatrixF rotation;
      MathOps::eulerToMatrix(Point3F(0.0f, 0.0f, angle), rotation);
      const Point3F corners[4] = {Point3F(-h, -h, 0.0f), Point3F(-h, h, 0.0f), Point3F(h, h, 0.0f),
                                  Point3F(h, -h, 0.0f)};
      const F32 coords[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
      glBegin(GL_TRIANGLE_FAN);
      for (U32 i = 0; i < 4; i++)
      {
         Point3F p = corners[i];
         rotation.mulP(p);
         glTexCoord2f(coords[i][0], coords[i][1]);
         glVertex2f(p.x + centre.x, p.y + centre.y);
      }
      glEnd();
   }

   void drawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color)
   {
      lineState(color);
      glBegin(GL_LINES);
      // The half moves each end to the centre of its pixel: pixel 10 spans 10 to 11, so its centre
      // is 10.5.
      glVertex2f(F32(x1) + 0.5f, F32(y1) + 0.5f);
      glVertex2f(F32(x2) + 0.5f, F32(y2) + 0.5f);
      glEnd();
   }

   void drawLine(const Point2I& start, const Point2I& end, const ColorI& color)
   {
      drawLine(start.x, start.y, end.x, end.y, color);
   }

   void strokeRect(const RectI& rect, const ColorI& color)
   {
      F32 x1 = F32(rect.point.x) + 0.5f, y1 = F32(rect.point.y) + 0.5f;
      // The far edge is the last pixel inside: x 10 with width 5 gives 10.5 to 14.5, an outline on
      // pixels 10 to 14.
      F32 x2 = F32(rect.point.x + rect.extent.x - 1) + 0.5f, y2 = F32(rect.point.y + rect.extent.y - 1) + 0.5f;
      lineState(color);
      glBegin(GL_LINE_LOOP);
      glVertex2f(x1, y1);
      glVertex2f(x2, y1);
      glVertex2f(x2, y2);
      glVertex2f(x1, y2);
      glEnd();
   }

   // lowerRight is exclusive: 10 to 15 fills pixels 10 to 14. That is why the rectangle overload
   // adds the full extent, without strokeRect's minus one.
   void fillRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color)
   {
      lineState(color);
      glRecti(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y);
   }

   void fillRect(const RectI& rect, const ColorI& color)
   {
      fillRect(rect.point, Point2I(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y), color);
   }

   // Maps drawing coordinates to window pixels with y growing downwards, and cuts off geometry
   // outside rect. Both matrices are replaced and modelview mode stays selected, so a caller that
   // needs its old matrices saves them first. gViewport is not changed.
   void setClipRect(const RectI& rect)
   {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(rect.point.x, rect.point.x + rect.extent.x, rect.extent.y, 0, 0, 1);
      glTranslatef(0.0f, F32(-rect.point.y), 0.0f);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      // In a window 600 high, a rectangle at y 100 with height 200 has its lower edge at GL row
      // 600 - 100 - 200 = 300.
      glViewport(rect.point.x, S32(windowHeight()) - rect.point.y - rect.extent.y, rect.extent.x, rect.extent.y);
      gClipRect = rect;
   }

   const RectI& getClipRect()
   {
      return gClipRect;
   }

   void setViewport(const RectI& rect)
   {
      gViewport = rect;
      glViewport(rect.point.x, S32(windowHeight()) - rect.point.y - rect.extent.y, rect.extent.x, rect.extent.y);
      gViewportScale = F32(rect.extent.x) / 640.0f;
      gProjectionFactor = F32(F64(rect.extent.x) * gProjNear / (gProjRight - gProjLeft));
   }

   const RectI& getViewport()
   {
      return gViewport;
   }

   F32 getViewportScale()
   {
      return gViewportScale;
   }

   // Multiplies onto the current matrix, so the caller selects projection mode and loads a
   // starting matrix first. The pixel factor kept for projectedRadius uses the width of gViewport,
   // so setViewport comes before this.
   void setProjection(F64 left, F64 right, F64 bottom, F64 top, F64 nearDist, F64 farDist, bool ortho)
   {
      gProjLeft = left;
      gProjRight = right;
      gProjBottom = bottom;
      gProjTop = top;
      gProjNear = nearDist;
      gProjFar = farDist;
      gProjOrtho = ortho;
      if (ortho)
      {
         glOrtho(left, right, bottom, top, nearDist, farDist);
         gProjectionFactor = F32(F64(gViewport.extent.x) / (right - left));
      }
      else
      {
         glFrustum(left, right, bottom, top, nearDist, farDist);
         gProjectionFactor = F32(F64(gViewport.extent.x) * nearDist / (right - left));
      }
      // Z-up world (x, y, z) to GL's (x, z, -y).
      static const F32 axis[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
      // World point (0, 5, 2) becomes (0, 2, -5), so world +y lies ahead of GL's camera, which
      // looks along -z. Multiplied in last, the swap applies to points before the projection does.
      glMultMatrixf(axis);
   }

   F32 projectedRadius(F32 distance, F32 radius)
   {
      // With a viewport 640 wide, near distance 0.1 and a frustum 0.2 wide, the factor is 320, so
      // radius 1 at distance 10 gives 32 pixels. The distance must not be 0.
      return radius / distance * gProjectionFactor;
   }

   void loadMatrix(const MatrixF& matrix)
   {
      // GL expects column-major elements, the transpose of what MatrixF holds. The transpose works
      // in place, so it is done on a copy.
      MatrixF copy = matrix;
      MathOps::matrixTranspose(copy);
      glLoadMatrixf(copy.data());
   }

   void multiplyMatrix(const MatrixF& matrix)
   {
      MatrixF copy = matrix;
      MathOps::matrixTranspose(copy);
      glMultMatrixf(copy.data());
   }

   MatrixF getModelview()
   {
      F32 elements[16];
      glGetFloatv(GL_MODELVIEW_MATRIX, elements);
      MatrixF result(elements);
      MathOps::matrixTranspose(result);
      return result;
   }

   MatrixF getProjection()
   {
      F32 elements[16];
      glGetFloatv(GL_PROJECTION_MATRIX, elements);
      MatrixF result(elements);
      MathOps::matrixTranspose(result);
      return result;
   }

   bool pointToScreen(const Point3F& world, Point3F& out)
   {
      GLdouble model[16], projection[16];
      glGetDoublev(GL_MODELVIEW_MATRIX, model);
      glGetDoublev(GL_PROJECTION_MATRIX, projection);
      // Starting at the lower edge with a negative height makes y count from the top: for y 100
      // and height 200, the top of the view lands on 300 - 200 = 100 and the bottom on 300.
      GLint viewport[4] = {gViewport.point.x, gViewport.point.y + gViewport.extent.y, gViewport.extent.x,
                           -gViewport.extent.y};
      GLdouble x = 0, y = 0, z = 0;
      bool ok = gluProject(world.x, world.y, world.z, model, projection, viewport, &x, &y, &z) == GL_TRUE;
      out.set(F32(x), F32(y), F32(z));
      return ok;
   }

   S32 drawTextWide(GFont& font, const Point2I& point, const UTF16* text, U32 count, const ColorI* colorTable,
                    U32 maxColorIndex, F32 angle)
   {
      // The angle is in degrees, and the result is the pen's advance before rotation, cut to a
      // whole number. Colour codes write gModulation as well as the local colour, so the last
      // colour of a text carries over to later drawing.
      if (!text || count == 0)
         return 0;
      PROFILE_SCOPE(DrawText);
      MatrixF rotation;
      MathOps::eulerToMatrix(Point3F(0.0f, 0.0f, angle * M_PI_F / 180.0f), rotation);
      ColorI current = gModulation;
      // A code unit adds one quad at most, so four vertices per unit are enough even when the
      // whole text uses one sheet.
      DrawScratch<TextVertex> scratch(count * 4);
      TextVertex* vertices = scratch.get();

      glDisable(GL_LIGHTING);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_BLEND);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].x);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), &vertices[0].red);
      glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].s);

      F32 pen = 0.0f;
      const TextureRef* batch = nullptr;
      U32 pending = 0;
      for (U32 i = 0; i < count && text[i]; i++)
      {
         UTF16 code = text[i];
         S32 index = colorIndexOf(code);
         if (index >= 0)
         {
            // Without a table, or with an index past maxColorIndex, the code is skipped and the
            // colour stays as it was.
            if (colorTable && U32(index) <= maxColorIndex)
               current = gModulation = colorTable[index];
            continue;
         }
         if (code == 15)
         {
            current = gModulation = gTextBase;
            continue;
         }
         if (code == 16)
         {
            // gSavedText outlives the call, so a colour saved in one text can be restored by code
            // 17 in a later one.
            gSavedText = gModulation;
            continue;
         }
         if (code == 17)
         {
            current = gModulation = gSavedText;
            continue;
         }
         if (code == 9)
         {
            // A tab is a fixed three spaces wide, not a jump to a tab stop.
            pen += 3.0f * F32(font.lookupGlyph(' ').xAdvance);
            continue;
         }
         if (!font.isValidChar(code))
            continue;
         const GlyphInfo& glyph = font.lookupGlyph(code);
         // Without a usable sheet there is nothing to draw, but the pen still moves on.
         if (U16(glyph.sheet) == 0xFFFF || U16(glyph.sheet) >= font.getSheetCount())
         {
            pen += F32(glyph.xAdvance + glyph.xOrigin);
            continue;
         }
         const TextureRef* sheet = &font.getSheet(U16(glyph.sheet));
         // Sheets are compared by address. Quads gather in one draw call until the sheet changes,
         // and those pending must be drawn with the old sheet first.
         if (sheet != batch)
         {
            flushText(batch, pending);
            batch = sheet;
         }
         if (glyph.width > 0 && glyph.height > 0)
         {
            // point is the top of the line, not the baseline: with baseline 12 and yOrigin 10 the
            // glyph starts 2 pixels below it.
            F32 x0 = pen + F32(glyph.xOrigin), y0 = F32(font.getBaseline() - glyph.yOrigin);
            F32 x1 = x0 + F32(glyph.width), y1 = y0 + F32(glyph.height);
            F32 w = F32(sheet->getWidth() ? sheet->getWidth() : GFont::SheetSize);
            F32 h = F32(sheet->getHeight() ? sheet->getHeight() : GFont::SheetSize);
            F32 s0 = F32(glyph.x) / w, s1 = F32(glyph.x + glyph.width) / w;
            F32 t0 = F32(glyph.y) / h, t1 = F32(glyph.y + glyph.height) / h;
            const F32 corners[4][4] = {{x0, y1, s0, t1}, {x1, y1, s1, t1}, {x1, y0, s1, t0}, {x0, y0, s0, t0}};
            for (const auto& c : corners)
            {
               Point3F p(c[0], c[1], 0.0f);
               // Rotating before point is added turns the whole text about point.
               rotation.mulP(p);
               TextVertex& v = vertices[pending++];
               v.x = p.x + F32(point.x);
               v.y = p.y + F32(point.y);
               v.s = c[2];
               v.t = c[3];
               v.red = current.red;
               v.green = current.green;
               v.blue = current.blue;
               v.alpha = current.alpha;
            }
         }
         pen += F32(glyph.xAdvance);
      }
      flushText(batch, pending);
      // The array pointers lead into scratch, a local of this function, so the arrays are switched
      // off before it goes.
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
      return S32(pen);
   }

   S32 drawTextLimited(GFont& font, const Point2I& point, const UTF8* text, U32 n, const ColorI* colorTable,
                       U32 maxColorIndex, F32 angle)
   {
      if (!text)
         return 0;
      PROFILE_SCOPE(DrawText_UTF8);
      // Only the first n bytes are read, so a short piece of a long text
      // costs its own length; they are drawn as the characters they hold.
      U32 length = 0;
      while (length < n && text[length])
         length++;
      // Counts rounded up keep the scratch that follows 4-byte aligned.
      DrawScratch<UTF8> bytes((length + 4) & ~3u);
      std::memcpy(bytes.get(), text, length);
      bytes.get()[length] = 0;
      // Valid UTF-8 yields no more UTF-16 units than it has bytes, so length + 1 units hold the
      // text and its terminator: length 5 gives 7 & ~1 = 6.
      DrawScratch<UTF16> units((length + 2) & ~1u);
      const U32 count = convertUTF8toUTF16(bytes.get(), units.get(), length + 1);
      return drawTextWide(font, point, units.get(), count, colorTable, maxColorIndex, angle);
   }

   S32 drawText(GFont& font, const Point2I& point, const UTF8* text, const ColorI* colorTable, U32 maxColorIndex,
                F32 angle)
   {
      return drawTextLimited(font, point, text, text ? U32(strLength(text)) : 0, colorTable, maxColorIndex, angle);
   }
}
