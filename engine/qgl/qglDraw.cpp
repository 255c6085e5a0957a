// The 2D drawing calls and their global state (main thread only).
#include "qgl/qglDraw.h"

#include "math/mMathFn.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"


namespace
{
   ColorI gModulation(255, 255, 255, 255);
   ColorI gTextBase(255, 255, 255, 255);
   RectI gClipRect;
   RectI gViewport;
   F32 gViewportScale = 1.0f;
   F64 gProjLeft = 0.0, gProjRight = 1.0, gProjBottom = 0.0, gProjTop = 0.0, gProjNear = 0.0, gProjFar = 0.0;
   bool gProjOrtho = false;
   F32 gProjectionFactor = 0.0f;

   ColorI toColorI(const ColorF& color)
   {
      auto channel = [](F32 value) {
         value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
         return U8(value * 255.0f + 0.5f);
      };
      return ColorI(channel(color.red), channel(color.green), channel(color.blue), channel(color.alpha));
   }

   void lineState(const ColorI& color)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_TEXTURE_2D);
      glColor4ub(color.red, color.green, color.blue, color.alpha);
   }

   U32 windowHeight()
   {
      U32 width = 0, height = 0;
      Platform::windowExtent(width, height);
      return height;
   }
}

namespace qgl
{
   void setModulationColor(const ColorF& color)
   {
      gModulation = gTextBase = toColorI(color);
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

      F32 texWidth = F32(texture.getWidth() ? texture.getWidth() : 1);
      F32 texHeight = F32(texture.getHeight() ? texture.getHeight() : 1);
      F32 s0 = F32(source.point.x) / texWidth;
      F32 s1 = F32(source.point.x + source.extent.x) / texWidth;
      F32 t0 = F32(source.point.y) / texHeight;
      F32 t1 = F32(source.point.y + source.extent.y) / texHeight;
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
      F32 x2 = F32(rect.point.x + rect.extent.x - 1) + 0.5f, y2 = F32(rect.point.y + rect.extent.y - 1) + 0.5f;
      lineState(color);
      glBegin(GL_LINE_LOOP);
      glVertex2f(x1, y1);
      glVertex2f(x2, y1);
      glVertex2f(x2, y2);
      glVertex2f(x1, y2);
      glEnd();
   }

   void fillRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color)
   {
      lineState(color);
      glRecti(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y);
   }

   void fillRect(const RectI& rect, const ColorI& color)
   {
      fillRect(rect.point, Point2I(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y), color);
   }

   void setClipRect(const RectI& rect)
   {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(rect.point.x, rect.point.x + rect.extent.x, rect.extent.y, 0, 0, 1);
      glTranslatef(0.0f, F32(-rect.point.y), 0.0f);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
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
      glMultMatrixf(axis);
   }

   F32 projectedRadius(F32 distance, F32 radius)
   {
      return radius / distance * gProjectionFactor;
   }

   void loadMatrix(const MatrixF& matrix)
   {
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
      GLint viewport[4] = {gViewport.point.x, gViewport.point.y + gViewport.extent.y, gViewport.extent.x,
                           -gViewport.extent.y};
      GLdouble x = 0, y = 0, z = 0;
      bool ok = gluProject(world.x, world.y, world.z, model, projection, viewport, &x, &y, &z) == GL_TRUE;
      out.set(F32(x), F32(y), F32(z));
      return ok;
   }
}
