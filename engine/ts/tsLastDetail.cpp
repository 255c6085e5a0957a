// Billboard detail levels: the views taken of a shape from around it (the
// two-background coverage method recovers colour and alpha from a picture
// on black and one on white), the choice of the view nearest to the eye,
// and the square drawn with it. Also the shape's creation of its billboard
// objects for the first instance built with materials.
#include "ts/tsLastDetail.h"

#include "console/console.h"
#include "math/mMathFn.h"
#include "math/mRect.h"
#include "platform/platformWindow.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"
#include "ts/tsRenderState.h"
#include "ts/tsShapeInstance.h"

#include <cmath>
#include <vector>

namespace
{
   const F32 kPi = F32(M_PI);

   MatrixF eulerMatrix(F32 x, F32 y, F32 z)
   {
      MatrixF m;
      MathOps::eulerToMatrix(Point3F(x, y, z), m);
      return m;
   }

   // Turns a computed colour into a byte, cutting the fraction off. The negated test also sends
   // NaN to 0, and both ends are handled before the cast because converting an out-of-range float
   // to U8 is undefined.
   U8 saturate(F32 value)
   {
      if (!(value > 0.0f))
         return 0;
      return value >= 255.0f ? 255 : U8(value);
   }
}

// Splits the word from the low bit up: 7 bits of equator steps, 6 of polar steps, 6 of angle, 4 of
// detail level, 8 of picture size and the top bit for the poles. The angle counts in 1/128 of pi,
// so a field of 32 gives pi/4 and the largest, 63, stays just under pi/2. That keeps the row
// spacing pi/2 - polarAngle positive in viewMatrix() and chooseView().
BillboardDetail::Packed BillboardDetail::unpack(U32 word)
{
   Packed p;
   p.equatorSteps = S32(word & 0x7F);
   p.polarSteps = S32((word >> 7) & 0x3F);
   p.polarAngle = F32((word >> 13) & 0x3F) * (kPi / 128.0f);
   p.detailLevel = S32((word >> 19) & 0x0F);
   p.size = S32((word >> 23) & 0xFF);
   p.includePoles = (word & 0x80000000u) != 0;
   return p;
}

S32 BillboardDetail::viewCount() const
{
   // Each equator step has a column of polarSteps rows above the equator, as many below and the
   // equator itself. With 4 equator steps and 2 polar steps that is 4 x 5 = 20 views, or 22 with
   // the poles.
   const S32 n = equatorSteps * (2 * polarSteps + 1);
   return includePoles ? n + 2 : n;
}

S32 BillboardDetail::viewCount(const Packed& p)
{
   // Without equator steps the poles don't count either, which agrees with the constructor taking
   // no views at all in that case.
   if (p.equatorSteps <= 0)
      return 0;
   const S32 n = p.equatorSteps * (2 * p.polarSteps + 1);
   return p.includePoles ? n + 2 : n;
}

// Views are numbered column by column: all rows of one equator step, then the next step, with the
// two poles last at n and n + 1. chooseView() computes its index in the same order, so the two
// must change together. With 4 equator steps and 1 polar step there are 3 rows, and view 7 is step
// 2, row 1: z = 2 x pi/2 - pi = 0 and x = 0, a level view.
MatrixF BillboardDetail::viewMatrix(S32 view) const
{
   const S32 rows = 2 * polarSteps + 1;
   const S32 n = equatorSteps * rows;
   if (view >= n)
      return eulerMatrix(view == n ? kPi * 0.5f : -kPi * 0.5f, 0.0f, 0.0f);
   const F32 e = 2.0f * kPi / F32(equatorSteps);
   const F32 p = polarSteps > 0 ? (kPi * 0.5f - polarAngle) / F32(polarSteps) : 0.0f;
   const S32 i = view / rows;
   const S32 j = view % rows;
   const F32 z = F32(i) * e - kPi;
   const F32 x = polarSteps > 0 ? F32(j) * p + (polarAngle - kPi * 0.5f) : 0.0f;
   MatrixF result;
   MathOps::matrixMultiply(eulerMatrix(0.0f, 0.0f, z), eulerMatrix(x, 0.0f, 0.0f), result);
   return result;
}

BillboardDetail::BillboardDetail(TSShapeInstance* instance, S32 equator, S32 polar, F32 angle, bool poles,
                                 S32 detailLevel, S32 size)
   : equatorSteps(equator), polarSteps(polar), polarAngle(angle), includePoles(poles)
{
   const S32 views = equatorSteps > 0 ? viewCount() : 0;
   // Each call moves the instance to detailLevel and leaves it there;
   // TSShape::createBillboardDetails() puts the old level back.
   for (S32 v = 0; v < views; v++)
      bitmaps.push_back(instance->renderToBitmap(U32(size), U32(size), true, viewMatrix(v), detailLevel, 1.0f, true));
   // A view without a picture or texture still gets a null entry, so that textures[i] stays the
   // picture of view i.
   for (GBitmap* bitmap : bitmaps)
   {
      TextureEntry* entry = bitmap ? TextureManager::registerBitmap(nullptr, bitmap, false) : nullptr;
      textures.push_back(entry ? V_NEW TextureRef(entry) : nullptr);
   }
   const TSShape* shape = instance->shape;
   const F32 r = shape->radius;
   // The square lies in the x-z plane, since y is the depth axis here, and reaches one radius each
   // way, the same extent drawShapeToBitmap() projects. The corners run round from the top left,
   // as the triangle fan and the texture coordinates in render() expect.
   corners[0].set(-r, 0.0f, r);
   corners[1].set(r, 0.0f, r);
   corners[2].set(r, 0.0f, -r);
   corners[3].set(-r, 0.0f, -r);
   center = shape->center;
}

BillboardDetail::~BillboardDetail()
{
   for (TextureRef* texture : textures)
      delete texture;
   textures.clear();
   bitmaps.clear();
}

// Multiplying the translation by the transposed rotation gives the direction from the eye to the
// centre in the shape's own axes. Its angle from +z picks the row or a pole, and its heading about
// z picks the column.
void BillboardDetail::chooseView(const MatrixF& m)
{
   const Point3F v(m[0] * m[3] + m[4] * m[7] + m[8] * m[11], m[1] * m[3] + m[5] * m[7] + m[9] * m[11],
                   m[2] * m[3] + m[6] * m[7] + m[10] * m[11]);
   F32 o = 0.0f;
   if (includePoles || polarSteps)
   {
      const F32 len = v.len();
      // Rounding can push the quotient slightly past 1, where acos gives NaN. An eye exactly at
      // the centre has no direction and is treated as level.
      F32 c = len > 0.0f ? v.z / len : 0.0f;
      c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
      o = std::acos(c);
   }
   const S32 n = equatorSteps * (2 * polarSteps + 1);
   if (includePoles && (o < polarAngle || o > kPi - polarAngle))
   {
      // Inside this branch an angle above polarAngle can only be the cap around -z. With
      // polarAngle pi/4, an angle of 0.5 picks view n and an angle of 3.0 picks n + 1.
      chosenView = o > polarAngle ? n + 1 : n;
      rollAngle = std::atan2(m[5], m[4]);
   }
   else
   {
      const F32 e = 2.0f * kPi / F32(equatorSteps > 0 ? equatorSteps : 1);
      // The heading plus pi runs from 0 to a full turn inclusive. The factor 0.999 keeps the full
      // turn inside the last column: with 4 steps it gives 3.996, so column 3 rather than a column
      // 4 that doesn't exist.
      const S32 k = S32((std::atan2(v.x, v.y) + kPi) * 0.999f / e);
      chosenView = (2 * polarSteps + 1) * k;
      if (polarSteps > 0)
      {
         const F32 p = (kPi * 0.5f - polarAngle) / F32(polarSteps);
         // Adds the row within the column. With 1 polar step and polarAngle pi/4 the rows are pi/4
         // apart, so column 2 (views 6 to 8) and an angle of 1.6 give 6 + 1.04, view 7.
         chosenView = S32(F32(chosenView) + (o - polarAngle) / p);
      }
      // The tilt of the shape's z axis on the screen, from its sideways and upward parts in eye
      // space. An upright shape gives 0.
      rollAngle = std::atan2(m[2], m[10]);
   }
   // Bounds the index for render(), which uses it unchecked. An empty list would give 0 here, so
   // render() has to leave before this when there are no textures.
   const S32 last = S32(textures.size()) - 1;
   chosenView = chosenView > last ? last : chosenView;
   chosenView = chosenView < 0 ? 0 : chosenView;
}

void BillboardDetail::render(F32 alpha)
{
   // No views (no equator steps, or nothing was taken): nothing to show.
   if (equatorSteps <= 0 || textures.empty())
      return;
   glPushMatrix();
   // Replaces the translation with the eye-space centre, as chooseView() needs it, and uses the
   // same point to place the square.
   MatrixF m = qgl::getModelview();
   Point3F eyeCenter;
   m.mulP(center, &eyeCenter);
   m.setPosition(eyeCenter);
   chooseView(m);

   MatrixF square;
   // Squaring makes the test independent of sign; rolls under about 0.01 radians are left out. The
   // rows turn the square's up axis (0, 0, 1) to (s, 0, c), matching the way chooseView() measures
   // the roll.
   if (rollAngle * rollAngle > 0.0001f)
   {
      const F32 c = std::cos(rollAngle), s = std::sin(rollAngle);
      square.setRow(0, Point3F(c, 0.0f, s));
      square.setRow(1, Point3F(0.0f, 1.0f, 0.0f));
      square.setRow(2, Point3F(-s, 0.0f, c));
   }
   square.setPosition(eyeCenter);
   qgl::loadMatrix(square);
   const ShapeRenderState& rs = gShapeRenderState;
   // Loading the square's matrix replaced the whole model-view matrix, so the object's scale has
   // to be applied here.
   if (rs.hasObjectScale)
      glScalef(rs.objectScale.x, rs.objectScale.y, rs.objectScale.z);

   // glReadPixels delivers the bottom row first, so row 0 of a picture is its bottom and the two
   // upper corners take v = 1.
   static const F32 texCoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
   static const F32 normals[12] = {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0};
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_NORMAL_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glVertexPointer(3, GL_FLOAT, 0, corners);
   glNormalPointer(GL_FLOAT, 0, normals);
   glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   const GLfloat material[4] = {1.0f, 1.0f, 1.0f, alpha};
   // With lighting on, GL takes the vertex alpha from the diffuse material, and GL_MODULATE then
   // multiplies the picture's alpha by it.
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_TEXTURE_2D);
   const TextureRef* texture = textures[U32(chosenView)];
   glBindTexture(GL_TEXTURE_2D, texture ? texture->getGLName() : 0);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   // The transparent parts of the square would otherwise write depth too and hide things drawn
   // behind it later.
   glDepthMask(GL_FALSE);
   glDrawArrays(GL_TRIANGLE_FAN, 0, 4);

   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glPopMatrix();
}

// ---------------------------------------------------------------------------
// Pictures of an instance

GBitmap* TSShapeInstance::renderToBitmap(U32 width, U32 height, bool mipmaps, const MatrixF& view, S32 level,
                                         F32 intraDetail, bool supersample)
{
   // The level must be set first, because the animation step works on whichever level is current.
   setDetailLevel(level, intraDetail);
   animateCurrentDetail();
   return drawShapeToBitmap(width, height, mipmaps, view, supersample);
}

// Draws into the middle of the window's own framebuffer, so a picture can't be larger than the
// window. The caller gets null when there is no window, no usable GL, a zero size or no room.
GBitmap* TSShapeInstance::drawShapeToBitmap(U32 w, U32 h, bool mipmaps, const MatrixF& view, bool supersample)
{
   U32 windowW = 0, windowH = 0;
   Platform::windowExtent(windowW, windowH);
   if (!windowW || !windowH || !w || !h || !isGLLibraryLoaded() || !TextureManager::glUsable())
      return nullptr;

   // Doubles the sampling while the enlarged picture still fits. For 64 x 64 in a 640 x 480 window
   // with a cap of 8, s goes to 2 and then 4; 8 would need 512 rows.
   U32 s = 1;
   if (supersample && 2 * w <= windowW)
      while (s < U32(smMaxSupersample) && 2 * s * w <= windowW && 2 * s * h <= windowH)
         s *= 2;
   // Only s = 1 can fail here, as the loop checks each doubling. Leaving now is cheap because no
   // GL state has been touched yet.
   const U32 sw = s * w, sh = s * h;
   if (sw > windowW || sh > windowH)
      return nullptr;

   const RectI savedViewport = qgl::getViewport();
   const RectI area(S32(windowW / 2 - sw / 2), S32(windowH / 2 - sh / 2), S32(sw), S32(sh));
   qgl::setViewport(area);
   GLfloat savedClear[4];
   glGetFloatv(GL_COLOR_CLEAR_VALUE, savedClear);
   // The buffers hold rows of exactly sw x 3 bytes. With an alignment of 4, a row of 50 pixels
   // would take 152 bytes instead of 150, shifting the rows and running past the end.
   GLint savedPack = 4;
   glGetIntegerv(GL_PACK_ALIGNMENT, &savedPack);
   glPixelStorei(GL_PACK_ALIGNMENT, 1);

   const F32 r = shape->radius;
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   qgl::setProjection(-r, r, -r, r, 1.0, 20.0 * r, true);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // The view matrix places the camera, so it is inverted to get the model-view matrix. Standing
   // 10 radii back puts the centre midway to the far plane at 20 radii.
   MatrixF camera = view;
   Point3F forward;
   camera.getColumn(1, &forward);
   camera.setPosition(shape->center - forward * (10.0f * r));
   MathOps::matrixInverse(camera);
   qgl::loadMatrix(camera);

   glDisable(GL_CULL_FACE);
   glDisable(GL_LIGHTING);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);

   // GL counts rows from the bottom, the rectangle from the top. In a window 481 high, a 256-row
   // area at y = 112 is read from 481 - 112 - 256 = 113.
   const GLint readY = GLint(windowH) - area.point.y - area.extent.y;
   std::vector<U8> black(size_t(sw) * sh * 3), white(size_t(sw) * sh * 3);
   glClearColor(0, 0, 0, 0);
   glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   renderDetail(currentDetailLevel, currentIntraDetailLevel);
   glReadPixels(area.point.x, readY, GLsizei(sw), GLsizei(sh), GL_RGB, GL_UNSIGNED_BYTE, black.data());
   glClearColor(1, 1, 1, 1);
   glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   renderDetail(currentDetailLevel, currentIntraDetailLevel);
   glReadPixels(area.point.x, readY, GLsizei(sw), GLsizei(sh), GL_RGB, GL_UNSIGNED_BYTE, white.data());
   glDisable(GL_DEPTH_TEST);
   glClearColor(savedClear[0], savedClear[1], savedClear[2], savedClear[3]);
   glPixelStorei(GL_PACK_ALIGNMENT, savedPack);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   qgl::setViewport(savedViewport);

   GBitmap* picture = V_NEW GBitmap(w, h, false, GBitmap::RGBA);
   for (U32 y = 0; y < h; y++)
      for (U32 x = 0; x < w; x++)
      {
         // Over the s x s block: the coverage sum of every pixel, and the
         // colour on black of the covered ones.
         S32 coverage = 0, covered = 0;
         S32 sum[3] = {0, 0, 0};
         for (U32 by = 0; by < s; by++)
            for (U32 bx = 0; bx < s; bx++)
            {
               const size_t at = (size_t(y * s + by) * sw + (x * s + bx)) * 3;
               // An empty pixel differs by 255 in each channel between the two backgrounds, an
               // opaque one not at all, so c runs from 0 to 765. Black (100, 0, 0) against white
               // (227, 127, 127) gives 765 - 381 = 384, about half covered.
               S32 c = 765;
               for (U32 k = 0; k < 3; k++)
                  c -= S32(white[at + k]) - S32(black[at + k]);
               c = c < 0 ? 0 : (c > 765 ? 765 : c);
               if (c == 0)
                  continue;
               coverage += c;
               covered++;
               for (U32 k = 0; k < 3; k++)
                  sum[k] += black[at + k];
            }
         U8* out = picture->getTexelAddress(x, y);
         // Here s is 1 and the block is a single pixel. A coverage of 384 with 100 on black gives
         // a = 0.502, colour 199 and alpha 128.
         if (!supersample)
         {
            if (coverage == 0)
            {
               out[0] = out[1] = out[2] = out[3] = 0;
               continue;
            }
            const F32 a = F32(coverage) / 765.0f;
            for (U32 k = 0; k < 3; k++)
               out[k] = saturate(F32(sum[k]) / a);
            out[3] = U8(coverage / 3);
            continue;
         }
         // The coverage of the block in pixels, so that the colour summed
         // over it divides back to the shape's own.
         const F32 a = F32(coverage) / 765.0f;
         for (U32 k = 0; k < 3; k++)
            out[k] = a > 0.01f ? saturate(F32(sum[k]) / a) : 0;
         // Alpha averages over the covered pixels only, not the whole block, so edges aren't
         // faded. Two opaque pixels of red 200 in a 2 x 2 block give a = 2, colour 400 / 2 = 200
         // and alpha 1530 / 6 = 255.
         out[3] = covered ? U8(coverage / (3 * covered)) : 0;
      }
   // The smaller levels derive from the finished texels, so this has to come last.
   if (mipmaps)
      picture->buildMipChain();
   return picture;
}

// ---------------------------------------------------------------------------
// The shape's billboard objects

void TSShape::createBillboardDetails(TSShapeInstance* instance)
{
   // A filled list means an earlier instance already made the pictures, which all instances of the
   // shape share.
   if (billboardDetails.size())
      return;
   bool any = false;
   // A negative subShape marks a detail as a billboard level; its objectDetail then holds the
   // packed parameters.
   for (const ShapeDetail& detail : details)
      any = any || detail.subShape < 0;
   if (!any || !instance)
      return;
   // One slot per detail, so the list is indexed by detail number. Ordinary and refused levels
   // keep null.
   billboardDetails.setSize(U32(details.count));
   for (BillboardDetail*& slot : billboardDetails)
      slot = nullptr;
   // Taking the pictures moves the instance through the photographed levels.
   const S32 level = instance->currentDetailLevel;
   const F32 intra = instance->currentIntraDetailLevel;
   S32 viewsLeft = BillboardDetail::MaxShapeViews;
   S64 pixelsLeft = BillboardDetail::MaxShapePixels;
   for (S32 dl = 0; dl < details.count; dl++)
   {
      if (details[dl].subShape >= 0)
         continue;
      const BillboardDetail::Packed p = BillboardDetail::unpack(U32(details[dl].objectDetail));
      const S32 views = BillboardDetail::viewCount(p);
      const S64 pixels = S64(views) * p.size * p.size;
      // The budget is shared by the levels in order: 256 views of 128 x 128 use up both limits
      // exactly. A refused level takes nothing from it, so a smaller one further on can still be
      // made.
      if (views > viewsLeft || pixels > pixelsLeft)
      {
         Con::warn("TSShape::createBillboardDetails() - Billboard detail %d wants %d views of %d x %d pixels; a shape's "
                   "billboards may take %d views and %d pixels in all. The level is not drawn.",
                   dl, views, p.size, p.size, BillboardDetail::MaxShapeViews, S32(BillboardDetail::MaxShapePixels));
         continue;
      }
      viewsLeft -= views;
      pixelsLeft -= pixels;
      billboardDetails[U32(dl)] = V_NEW BillboardDetail(instance, p.equatorSteps, p.polarSteps, p.polarAngle,
                                                        p.includePoles, p.detailLevel, p.size);
   }
   instance->currentDetailLevel = level;
   instance->currentIntraDetailLevel = intra;
}

// Emptying the list also lets createBillboardDetails() build the objects again.
void TSShape::deleteBillboardDetails()
{
   for (BillboardDetail* detail : billboardDetails)
      delete detail;
   billboardDetails.clear();
}
