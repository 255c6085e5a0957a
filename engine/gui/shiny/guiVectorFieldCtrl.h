// GuiVectorFieldCtrl: a tick-driven control that keeps a swirl mesh (a
// vector field filled whenever the control is resized), a test texture and
// a dynamic texture mirroring the part of its rectangle inside the window,
// captured at the end of each frame after a tick. It draws only a faint
// green tint over itself.
#pragma once

#include "gui/shiny/guiTickCtrl.h"
#include "qgl/gDynamicTexture.h"
#include "qgl/textureManager.h"

class GVectorField;

class GuiVectorFieldCtrl : public GuiTickCtrl
{
   typedef GuiTickCtrl Parent;

public:
   GuiVectorFieldCtrl();
   ~GuiVectorFieldCtrl() override;
   DECLARE_CONOBJECT(GuiVectorFieldCtrl);

   bool onAdd() override;
   void onRemove() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   void interpolate(F32) override {}
   void tick() override;
   void advance(F32) override {}

   const GVectorField* getField() const { return mField; }
   const GDynamicTexture& getScreenCopy() const { return mScreenCopy; }
   const TextureRef& getTestTexture() const { return mTestTexture; }

   // The swirl: each point turned about the grid's centre by pi/64 per grid
   // cell of its distance from it.
   static void swirl(S32 i, S32 j, GVectorField* field, F32 extentWidth, F32 extentHeight, Point2F& position);

private:
   // Points the screen copy at the part of the rectangle inside the window.
   void updateScreenCopyRect(const Point2I& position, const Point2I& extent);

   GVectorField* mField;
   RectI mCopyRect;
   U32 mCopyWindowHeight = 0;
   bool mCopyRectSet = false;
   TextureRef mTestTexture;
   GDynamicTexture mScreenCopy;
   F32 mBorderColor[4];
};
