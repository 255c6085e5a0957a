/*
 * Shows one scene object as a picture on a button and passes mouse events to script.
 * setSceneObject looks the object up from a text and keeps both; the text alone is the field, so
 * one written straight to the field takes effect only through setSceneObject, as after an
 * inspector change. onRender draws the background, has renderPicture draw the object under a
 * projection and viewport of its own, and puts caption and children on top. Mouse handlers raise
 * their script callback first and go on to the base class only if the control still exists.
 */
#include "K2D/levelBuilder/guiK2DObjectCtrl.h"

#include "K2D/k2dQuadBatch.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(guiK2DObjectCtrl);

guiK2DObjectCtrl::guiK2DObjectCtrl()
   : mSceneObjectText(gStringTable->intern("")), mRenderMargin(0), mCaption(gStringTable->intern("")),
     mLastPicture(0, 0, 0, 0)
{
   // A new control starts unselected; onRender gives a selected one the same look as a pressed
   // one.
   mButtonType = ButtonTypeRadio;
   mStateOn = false;
}

guiK2DObjectCtrl::~guiK2DObjectCtrl()
{
   mObject = nullptr;
}

void guiK2DObjectCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   // Text written to the margin goes through GuiBounds::setCoordinate instead of being stored
   // directly.
   declareProtectedField(
      "renderMargin", TypeS32, Offset(mRenderMargin, guiK2DObjectCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<guiK2DObjectCtrl*>(o)->mRenderMargin, t, "guiK2DObjectCtrl::renderMargin");
      },
      &defaultProtectedGetFn);
   declareField("sceneObject", TypeString, Offset(mSceneObjectText, guiK2DObjectCtrl));
   endFieldGroup("Misc");
}

void guiK2DObjectCtrl::setSceneObject(const char* text)
{
   // Cleared first, so an empty text or a failed lookup leaves no object instead of the former
   // one.
   mObject = nullptr;
   mSceneObjectText = gStringTable->intern(text ? text : "");
   if (*mSceneObjectText)
      mObject = dynamic_cast<k2dSceneObject*>(Sim::findObject(mSceneObjectText));
   requestRedraw();
}

void guiK2DObjectCtrl::setCaption(const char* caption)
{
   // Shown as given: interned with its case.
   mCaption = gStringTable->intern(caption ? caption : "", true);
}

void guiK2DObjectCtrl::afterInspectorApply()
{
   Parent::afterInspectorApply();
   // Passing the member to its own setter works because the text is an interned string, which
   // stays valid while the member is assigned again.
   setSceneObject(mSceneObjectText);
}

bool guiK2DObjectCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Done on each wake, so a control that was made inactive is active again after it next wakes.
   setActive(true);
   return true;
}

void guiK2DObjectCtrl::onMouseUp(const ControlEvent& event)
{
   HandlerGuard guard(this);
   // Clicks 2, 4 and so on of a quick series complete a double click; 1 and 3 do not. The button
   // must also be held as pressed when the mouse is released.
   if (mDepressed && event.mouseClickCount % 2 == 0)
   {
      raiseCallback("onDoubleClick");
      // The script may have deleted the control, so neither a member nor the base class may be
      // touched after this.
      if (guard.gone())
         return;
   }
   Parent::onMouseUp(event);
}

void guiK2DObjectCtrl::onMouseEnter(const ControlEvent& event)
{
   HandlerGuard guard(this);
   raiseCallback("onMouseEnter");
   if (!guard.gone())
      Parent::onMouseEnter(event);
}

void guiK2DObjectCtrl::onMouseLeave(const ControlEvent& event)
{
   HandlerGuard guard(this);
   raiseCallback("onMouseLeave");
   if (!guard.gone())
      Parent::onMouseLeave(event);
}

void guiK2DObjectCtrl::onMouseDragged(const ControlEvent& event)
{
   HandlerGuard guard(this);
   raiseCallback("onMouseDragged");
   // Calls GuiControl directly and so passes over any drag handling of the classes in between.
   if (!guard.gone())
      GuiControl::onMouseDragged(event);
}

void guiK2DObjectCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Stays empty unless renderPicture gets to its end, so an old rectangle does not outlive a
   // picture that is no longer drawn.
   mLastPicture.set(0, 0, 0, 0);
   const bool opaque = mProfile->mOpaque;
   if (opaque)
   {
      // Pressed or selected wins over hovering. Without a theme, 2 and 3 share the highlight
      // colour.
      const S32 index = (mDepressed || mStateOn) ? 3 : mMouseOver ? 2 : 1;
      if (mHasTheme)
         drawNinePieceBitmap(RectI(offset, mExtent), index, mProfile);
      else
         qgl::fillRect(RectI(offset, mExtent), index == 1 ? mProfile->mFillColor : mProfile->mFillColorHL);
   }

   if (mObject)
   {
      // picture is the part to be redrawn and control the whole button; renderPicture needs both
      // to find which part of the object is in view.
      RectI picture = updateRect;
      RectI control(offset, mExtent);
      // The margin is taken from both sides: a 100 wide control with margin 10 leaves 80. From 50
      // on nothing is left, and renderPicture draws nothing for such a rectangle.
      const S32 m = mRenderMargin;
      picture.set(picture.point.x + m, picture.point.y + m, picture.extent.x - 2 * m, picture.extent.y - 2 * m);
      control.set(control.point.x + m, control.point.y + m, control.extent.x - 2 * m, control.extent.y - 2 * m);
      if (opaque)
      {
         if (mHasTheme)
            drawNinePieceBitmap(picture, 4, mProfile);
         else
            qgl::fillRect(picture, mProfile->mFillColorNA);
      }
      renderPicture(control, picture);
   }
   else
      mSceneObjectText = gStringTable->intern("");

   if (mCaption && *mCaption)
   {
      // Moves the caption down by an eighth of the height, 8 pixels for a 64 high control.
      const S32 lift = mExtent.y / 8;
      // The black pass comes first so that the one in the font colour lies over it.
      qgl::setModulationColor(ColorI(0, 0, 0, 255));
      drawAlignedText(Point2I(offset.x + 1, offset.y + lift + 1), Point2I(mExtent.x - 2, mExtent.y - 2), mCaption);
      qgl::setModulationColor(mProfile->mFontColors[GuiControlProfile::FontColor]);
      drawAlignedText(Point2I(offset.x + 2, offset.y + lift + 2), Point2I(mExtent.x - 4, mExtent.y - 4), mCaption);
   }

   drawChildren(offset, updateRect);
}

// Draws the object through an orthographic projection of the part of its
// world bounds that falls under picture, the bounds being spread over
// control; the viewport is narrowed on one side to keep the object's
// proportions.
void guiK2DObjectCtrl::renderPicture(const RectI& control, const RectI& picture)
{
   k2dSceneObject* object = mObject;
   const Point2F size = object->getSize();
   const RectF& bounds = object->getWorldBoundingRect();
   // Nothing sensible to project: an empty rectangle or a sizeless object.
   if (control.extent.x <= 0 || control.extent.y <= 0 || picture.extent.x <= 0 || picture.extent.y <= 0 ||
       !(size.x > 0.0f) || !(size.y > 0.0f) || !(bounds.extent.x > 0.0f) || !(bounds.extent.y > 0.0f))
      return;

   // World units per pixel; the test above rules out zero divisors. With bounds from x 100, 50
   // wide, over a control from pixel 10, 100 wide, sx is 0.5. A picture from pixel 30, 40 wide,
   // then covers world x 110 to 130.
   const F32 sx = bounds.extent.x / F32(control.extent.x);
   const F32 sy = bounds.extent.y / F32(control.extent.y);
   const F32 left = bounds.point.x + F32(picture.point.x - control.point.x) * sx;
   const F32 right = bounds.point.x + F32(picture.point.x + picture.extent.x - control.point.x) * sx;
   const F32 top = bounds.point.y + F32(picture.point.y - control.point.y) * sy;
   const F32 bottom = bounds.point.y + F32(picture.point.y + picture.extent.y - control.point.y) * sy;

   // The viewport takes the object's proportions inside the picture: the
   // side that is too long for them is shortened and centred.
   RectI viewport = picture;
   const F64 objectAspect = F64(size.x) / F64(size.y);
   const F64 pictureAspect = F64(picture.extent.x) / F64(picture.extent.y);
   if (pictureAspect > objectAspect)
   {
      // For a square object in a 200 by 100 picture the width becomes 100 and the viewport moves
      // right by 100 - 50 = 50.
      const S32 width = S32(F64(viewport.extent.y) * objectAspect);
      viewport.point.x += viewport.extent.x / 2 - width / 2;
      viewport.extent.x = width;
   }
   else
   {
      // For an object twice as wide as high in a 100 by 100 picture the height becomes 50 and the
      // viewport moves by 50 - 25 = 25.
      const S32 height = S32(F64(viewport.extent.x) / objectAspect);
      viewport.point.y += viewport.extent.y / 2 - height / 2;
      viewport.extent.y = height;
   }
   // A very thin object can round down to no pixels at all. Leaving here is simple because no GL
   // state has been changed yet.
   if (viewport.extent.x <= 0 || viewport.extent.y <= 0)
      return;

   const RectF window(left < right ? left : right, top < bottom ? top : bottom, right > left ? right - left : left - right,
                      bottom > top ? bottom - top : top - bottom);
   // The picture may reach past the control, and window then past the bounds; seen is the part of
   // it that the bounds cover.
   RectF seen = window;
   seen.intersect(bounds);

   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   // The larger y is passed as the bottom edge, so y grows down the screen as it does in the
   // scene.
   glOrtho(window.point.x, window.point.x + window.extent.x, window.point.y + window.extent.y, window.point.y, 0.0,
           32.0);
   // The viewport as the drawing layer records it and as GL has it.
   const RectI savedViewport = qgl::getViewport();
   GLint glViewportBefore[4] = {0, 0, 0, 0};
   glGetIntegerv(GL_VIEWPORT, glViewportBefore);
   qgl::setViewport(viewport);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   // Drops fully transparent pixels.
   glEnable(GL_ALPHA_TEST);
   glAlphaFunc(GL_GREATER, 0.0f);

   object->renderObject(window, seen);
   // Batched quads reach the screen while this projection is in force.
   k2dQuadBatch::flushAll(true);
   k2dSceneObject::resetBlendState();

   // Both tests are switched off here, not put back to what they were before the call.
   glDisable(GL_DEPTH_TEST);
   glDisable(GL_ALPHA_TEST);
   // The pops mirror the pushes, each under its own matrix mode, and the code after this finds the
   // modelview mode current.
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   qgl::setViewport(savedViewport);
   // Comes after setViewport so that GL ends with exactly the rectangle it had, even if that
   // differs from the one the drawing layer had recorded.
   glViewport(glViewportBefore[0], glViewportBefore[1], glViewportBefore[2], glViewportBefore[3]);
   mLastPicture = viewport;
}

ConsoleMethod(guiK2DObjectCtrl, setSceneObject, void, 3, 3,
              "(string object-id/name) - Set the K2D sceneObject displayed in the control.")
{
   ScriptNumbers numbers("guiK2DObjectCtrl", argv);
   // A refused argument returns before the setter, so the control goes on showing its present
   // object.
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSceneObject(argv[2]);
}

ConsoleMethod(guiK2DObjectCtrl, getSceneObject, const char*, 2, 2,
              "getSceneObject() - returns displaying sceneobject id")
{
   k2dSceneObject* shown = object->getSceneObject();
   // Returns the id even if the object was set by name, and "" when none is shown.
   return shown ? shown->idText() : "";
}

ConsoleMethod(guiK2DObjectCtrl, setCaption, void, 3, 3, "setCaption( string caption );")
{
   object->setCaption(argv[2]);
}
