/*
 * Ties a swirl mesh and a screen-copy texture to the control's rectangle. onAdd creates the mesh
 * and looks for the test image, resize refills the mesh, and each tick brings the copy rectangle
 * up to date before asking for a capture. onRender uses neither texture nor mesh and only blends
 * one green rectangle. mField is null before onAdd and after onRemove, which resize relies on.
 */
#include "gui/shiny/guiVectorFieldCtrl.h"

#include "math/mMathFn.h"
#include "platform/platformWindow.h"
#include "qgl/gVectorField.h"
#include "qgl/qgl.h"

#include <algorithm>
#include <cmath>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_FUNC_ADD_EXT
#define GL_FUNC_ADD_EXT 0x8006
#endif
#ifndef GL_CONSTANT_COLOR_EXT
#define GL_CONSTANT_COLOR_EXT 0x8001
#endif

IMPLEMENT_CONOBJECT(GuiVectorFieldCtrl);

GuiVectorFieldCtrl::GuiVectorFieldCtrl() : mField(nullptr), mBorderColor{1.0f, 0.0f, 0.0f, 1.0f} {}

GuiVectorFieldCtrl::~GuiVectorFieldCtrl()
{
   delete mField;
}

void GuiVectorFieldCtrl::swirl(S32 i, S32 j, GVectorField* field, F32, F32, Point2F& position)
{
   const F32 n = F32(field->getColumns()), m = F32(field->getRows());
   const F32 x = position.x - 0.5f, y = position.y - 0.5f;
   const F32 di = F32(i) - 0.5f * n, dj = F32(j) - 0.5f * m;
   // 0.015625 is 1/64. With 16 columns, a point 8 cells to the side of the centre turns by 8 * pi
   // / 64, or 22.5 degrees, while the centre itself stays put. The turn is made about (0.5, 0.5)
   // in position units.
   const F32 angle = std::sqrt(di * di + dj * dj) * M_PI_F * 0.015625f;
   const F32 c = std::cos(angle), s = std::sin(angle);
   position.x = x * c - y * s + 0.5f;
   position.y = x * s + y * c + 0.5f;
}

bool GuiVectorFieldCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   mField = new GVectorField(Point2I(16, 21), 1.0f, 1.0f, 0, nullptr);
   // An optional image: a game without one fills the field over the whole
   // texture, and hears nothing of it.
   mTestTexture = TextureManager::findOrLoad("common/TestMap", BitmapTexture, false, false, true);
   updateScreenCopyRect(mPosition, mExtent);
   mBorderColor[0] = 1.0f;
   mBorderColor[1] = 0.0f;
   mBorderColor[2] = 0.0f;
   mBorderColor[3] = 1.0f;
   return true;
}

void GuiVectorFieldCtrl::onRemove()
{
   delete mField;
   // Nulled so that the destructor's delete does nothing and a later resize stops before the fill.
   mField = nullptr;
   mTestTexture.release();
   Parent::onRemove();
}

void GuiVectorFieldCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   updateScreenCopyRect(newPosition, newExtent);
   if (!mField)
      return;
   // The share of the texture the image covers: a bitmap 96 wide in a texture 128 wide gives 0.75.
   // A zero size yields 1 and avoids the division.
   const F32 usedWidth = mTestTexture.getWidth() ? F32(mTestTexture.getBitmapWidth()) / F32(mTestTexture.getWidth()) : 1.0f;
   const F32 usedHeight =
      mTestTexture.getHeight() ? F32(mTestTexture.getBitmapHeight()) / F32(mTestTexture.getHeight()) : 1.0f;
   mField->fillField(usedWidth, usedHeight, 0, &swirl);
}

void GuiVectorFieldCtrl::updateScreenCopyRect(const Point2I& position, const Point2I& extent)
{
   // Only the part of the rectangle inside the window can be copied from
   // the screen: the copy is no larger, however large the control.
   U32 windowWidth = 0, windowHeight = 0;
   Platform::windowExtent(windowWidth, windowHeight);
   // 64-bit sums keep position plus extent from overflowing. At x -50 with width 200 in a window
   // 640 wide, left is 0 and right is 150, so 150 columns are copied.
   const S64 left = std::max<S64>(position.x, 0), top = std::max<S64>(position.y, 0);
   const S64 right = std::min<S64>(S64(position.x) + std::max(extent.x, 0), S64(windowWidth));
   const S64 bottom = std::min<S64>(S64(position.y) + std::max(extent.y, 0), S64(windowHeight));
   const bool shown = right > left && bottom > top;   // nothing to copy otherwise
   const RectI visible(S32(std::min<S64>(left, windowWidth)), S32(std::min<S64>(top, windowHeight)),
                       shown ? S32(right - left) : 0, shown ? S32(bottom - top) : 0);
   // tick comes here every time, so an unchanged rectangle is left alone. The window height is
   // compared too, because it can change while the rectangle stays the same.
   if (mCopyRectSet && visible == mCopyRect && windowHeight == mCopyWindowHeight)
      return;
   mCopyRectSet = true;
   mCopyRect = visible;
   mCopyWindowHeight = windowHeight;
   mScreenCopy.setUpdateRect(visible.point.x, visible.point.y, visible.extent.x, visible.extent.y);
}

void GuiVectorFieldCtrl::tick()
{
   // The window may have changed size since the control last did.
   updateScreenCopyRect(mPosition, mExtent);
   mScreenCopy.registerForCapture();
}

void GuiVectorFieldCtrl::onRender(Point2I offset, const RectI&)
{
   glDisable(GL_LIGHTING);
   glEnable(GL_BLEND);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
   glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
   glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, mBorderColor);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   if (gGLCaps.blendMinMax)
      glBlendEquationEXT(GL_FUNC_ADD_EXT);
   // The constant colour scales the source to a tenth before it is added, so an untextured green
   // of 128 adds about 13 of 255. Without that capability the full 128 is added.
   if (gGLCaps.blendColor)
   {
      glBlendColorEXT(0.1f, 0.1f, 0.1f, 0.0f);
      glBlendFunc(GL_CONSTANT_COLOR_EXT, GL_ONE);
   }
   else
      glBlendFunc(GL_ONE, GL_ONE);
   glColor4ub(0, 128, 0, 255);
   glRecti(offset.x, offset.y, offset.x + mExtent.x, offset.y + mExtent.y);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
}
