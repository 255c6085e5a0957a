/*
 * Picks a colour by drawing gradients and reading back the pixel under a selector, so no colour
 * formula has to mirror the drawing. Mouse input or a script moves the selector through
 * setSelectorPos, which marks the position as changed and asks for a redraw. The next onRender
 * draws the gradient and the selector lines, then reads the pixel into mPickColor. With
 * mActionOnMove set, it also queues an event that runs the action after drawing. Pallet mode skips
 * the reading and simply shows mBaseColor, which is also the value it reports.
 */
#include "gui/controls/guiColorPickerCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

IMPLEMENT_CONOBJECT(GuiColorPickerCtrl);

namespace
{
   const EnumTable::Enums gPickModeEnums[] = {
      {GuiColorPickerCtrl::Pallet, "Pallet"},
      {GuiColorPickerCtrl::HorizColor, "HorizColor"},
      {GuiColorPickerCtrl::VertColor, "VertColor"},
      {GuiColorPickerCtrl::HorizBrightnessColor, "HorizBrightnessColor"},
      {GuiColorPickerCtrl::VertBrightnessColor, "VertBrightnessColor"},
      {GuiColorPickerCtrl::BlendColor, "BlendColor"},
      {GuiColorPickerCtrl::HorizAlpha, "HorizAlpha"},
      {GuiColorPickerCtrl::VertAlpha, "VertAlpha"},
      {GuiColorPickerCtrl::Dropper, "Dropper"},
   };
   // The count must match the entries in gPickModeEnums.
   const EnumTable gPickModeTable = {9, gPickModeEnums};

   const ColorI gHues[7] = {ColorI(255, 0, 255, 255), ColorI(0, 0, 255, 255),   ColorI(0, 255, 255, 255),
                            ColorI(0, 255, 0, 255),   ColorI(255, 255, 0, 255), ColorI(255, 0, 0, 255),
                            ColorI(0, 0, 0, 255)};
   // White comes twice, so the first band is plain white before the hues begin. The copies rely on
   // gHues being defined above, because objects in one source file are initialized in order.
   const ColorI gBrightness[9] = {ColorI(255, 255, 255, 255), ColorI(255, 255, 255, 255), gHues[0], gHues[1],
                                  gHues[2], gHues[3], gHues[4], gHues[5], gHues[6]};

   const ColorF gWhite(1.0f, 1.0f, 1.0f, 1.0f);
   const ColorF gBlack(0.0f, 0.0f, 0.0f, 1.0f);
   // Fully transparent black, so blending from it to gBlack darkens the bands beneath without
   // changing their clear side.
   const ColorF gClear(0.0f, 0.0f, 0.0f, 0.0f);
   const ColorI gSelectorWhite(255, 255, 255, 191);

   void colour(const ColorI& c) { glColor4ub(c.red, c.green, c.blue, c.alpha); }
   void colour(const ColorF& c) { glColor4f(c.red, c.green, c.blue, c.alpha); }

   // The action of a colour read while drawing runs as soon as the frame is
   // done (the next pass of the sim's events): its script may delete the
   // picker or the dialog it sits in, which the drawing still walks.
   class PickActionEvent : public SimEvent
   {
   public:
      void process(SimObject* object) override
      {
         if (GuiColorPickerCtrl* picker = dynamic_cast<GuiColorPickerCtrl*>(object))
            picker->onAction();
      }
   };

   void untexturedBlend()
   {
      // The gradients are made of vertex colours alone, so a texture left enabled would tint them.
      // Blending is needed for the dark overlays and the partly transparent selector.
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   }
}

GuiColorPickerCtrl::GuiColorPickerCtrl()
   : mBaseColor(1.0f, 0.0f, 1.0f, 1.0f), mPickColor(0.0f, 0.0f, 0.0f, 1.0f), mSelectorGap(1), mDisplayMode(Pallet),
     mActionOnMove(false), mSelectorPos(0, 0), mPositionChanged(false), mMouseDown(false), mMouseOver(false)
{
   mExtent.set(140, 30);
   mActive = true;
   // Makes the buffer a valid empty string before the first getValue.
   mValueText[0] = '\0';
}

void GuiColorPickerCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("ColorPicker");
   declareField("BaseColor", TypeColorF, Offset(mBaseColor, GuiColorPickerCtrl));
   declareField("PickColor", TypeColorF, Offset(mPickColor, GuiColorPickerCtrl));
   // The cast in the setter relies on the field being set on a picker, which holds because it is
   // registered for this class.
   declareProtectedField(
      "SelectorGap", TypeS32, Offset(mSelectorGap, GuiColorPickerCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiColorPickerCtrl*>(o)->mSelectorGap, t, "GuiColorPickerCtrl::SelectorGap");
      },
      &defaultProtectedGetFn);
   declareField("DisplayMode", TypeEnum, Offset(mDisplayMode, GuiColorPickerCtrl), 1, &gPickModeTable);
   declareField("ActionOnMove", TypeBool, Offset(mActionOnMove, GuiColorPickerCtrl));
   endFieldGroup("ColorPicker");
}

const char* GuiColorPickerCtrl::getValue()
{
   const ColorF& c = mDisplayMode == Pallet ? mBaseColor : mPickColor;
   // The result points into the picker itself: the next call overwrites it, and it ends with the
   // object. The default base colour reads "1.000000 0.000000 1.000000 1.000000".
   strFormat(mValueText, sizeof(mValueText), "%f %f %f %f", c.red, c.green, c.blue, c.alpha);
   return mValueText;
}

void GuiColorPickerCtrl::setValue(const char* value)
{
   // Scanning goes into a copy, so text with fewer than four numbers cannot leave mBaseColor half
   // changed. The base colour is set in every mode, even where getValue returns the picked one.
   ColorF c = mBaseColor;
   if (value && strScan(value, "%f %f %f %f", &c.red, &c.green, &c.blue, &c.alpha) == 4)
      mBaseColor = c;
   else
      Con::error("GuiColorPickerCtrl::setValue: \"%s\" is not four numbers", value ? value : "");
}

void GuiColorPickerCtrl::setSelectorPos(const Point2I& point)
{
   const bool dropper = mDisplayMode == Dropper;
   // Gradient modes keep the selector off the border, while the dropper may reach the outermost
   // pixels. For a 140 by 30 control that gives x 1..137 and y 1..28, or x 0..139 and y 0..29 for
   // the dropper.
   const S32 m = dropper ? 0 : 1;
   const S32 d = dropper ? 1 : 0;
   const S32 maxX = mExtent.x - 2 + 2 * d - 1;
   const S32 maxY = mExtent.y - m - 1;
   Point2I p = point;
   // The upper limit is applied first, so in a control too small for the range the lower limit
   // wins and the position does not go below the margin.
   if (p.x > maxX)
      p.x = maxX;
   if (p.x < m)
      p.x = m;
   if (p.y > maxY)
      p.y = maxY;
   if (p.y < m)
      p.y = m;
   mSelectorPos = p;
   // Set even when the position is the same as before, so the next onRender reads the pixel again.
   mPositionChanged = true;
   requestRedraw();
}

void GuiColorPickerCtrl::drawBands(const RectI& area, const ColorI* colours, S32 count, bool horizontal)
{
   const S32 length = horizontal ? area.extent.x : area.extent.y;
   const S32 start = horizontal ? area.point.x : area.point.y;
   const S32 farEdge = start + length;
   // There is one band fewer than colours, so count must be at least 2. A length of 139 with 7
   // colours gives six bands with a step of 23; the last starts at 115 and takes the remainder up
   // to 139.
   const S32 step = (length - 1) / (count - 1);
   // An area with fewer pixels than colours has no room for whole bands and draws nothing.
   if (step <= 0)
      return;
   glBegin(GL_QUADS);
   for (S32 i = 0; i < count - 1; i++)
   {
      const S32 a = start + i * step;
      // The last band ends at the area's far edge.
      const S32 b = i == count - 2 ? farEdge : a + step;
      const F32 x0 = F32(area.point.x), y0 = F32(area.point.y);
      const F32 x1 = F32(area.point.x + area.extent.x), y1 = F32(area.point.y + area.extent.y);
      if (horizontal)
      {
         // The two vertices on a band's near edge take one colour and the two on its far edge the
         // next, and OpenGL blends between them.
         colour(colours[i]);
         glVertex2f(F32(a), y0);
         colour(colours[i + 1]);
         glVertex2f(F32(b), y0);
         glVertex2f(F32(b), y1);
         colour(colours[i]);
         glVertex2f(F32(a), y1);
      }
      else
      {
         colour(colours[i]);
         glVertex2f(x0, F32(a));
         glVertex2f(x1, F32(a));
         colour(colours[i + 1]);
         glVertex2f(x1, F32(b));
         glVertex2f(x0, F32(b));
      }
   }
   glEnd();
}

void GuiColorPickerCtrl::drawCornerBlend(const RectI& area, const ColorF& c1, const ColorF& c2, const ColorF& c3,
                                         const ColorF& c4)
{
   const F32 l = F32(area.point.x), t = F32(area.point.y);
   const F32 r = F32(area.point.x + area.extent.x), b = F32(area.point.y + area.extent.y);
   glBegin(GL_QUADS);
   // The colours go clockwise from the top left: c1 top left, c2 top right, c3 bottom right, c4
   // bottom left.
   colour(c1);
   glVertex2f(l, t);
   colour(c2);
   glVertex2f(r, t);
   colour(c3);
   glVertex2f(r, b);
   colour(c4);
   glVertex2f(l, b);
   glEnd();
}

void GuiColorPickerCtrl::drawSelector(const RectI& area, const Point2I& p, bool vertical)
{
   // The gap keeps the lines away from the pixel that onRender reads, at column p.x and row p.y -
   // 1. With a gap of 0 the horizontal lines would both reach that column, and the reading could
   // pick up the selector's white.
   const S32 gap = mSelectorGap;
   if (vertical)
   {
      // At the topmost gradient position there is no room for the upper piece: its end would lie
      // above its start.
      if (p.y != area.point.y + 1)
         qgl::drawLine(p.x, area.point.y, p.x, p.y - 2 * gap - 1, gSelectorWhite);
      qgl::drawLine(p.x, p.y + 2 * gap, p.x, area.point.y + area.extent.y, gSelectorWhite);
   }
   else
   {
      // With a gap of 1 and p.x at 50, the left piece ends at 48 and the right one starts at 52.
      qgl::drawLine(area.point.x, p.y - 1, p.x - 2 * gap, p.y - 1, gSelectorWhite);
      qgl::drawLine(p.x + 2 * gap, p.y - 1, area.point.x + area.extent.x, p.y - 1, gSelectorWhite);
   }
}

void GuiColorPickerCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile->mBorder != 0)
      qgl::strokeRect(RectI(offset, mExtent), mProfile->mBorderColor);

   // The area starts one pixel inside the control, which is why the reading below adds 1 to the x
   // position.
   const RectI area(offset.x + 1, offset.y + 1, mExtent.x - 1, mExtent.y - 1);
   const Point2I point(area.point.x + mSelectorPos.x, area.point.y + mSelectorPos.y);
   switch (mDisplayMode)
   {
   case HorizColor:
      untexturedBlend();
      drawBands(area, gHues, 7, true);
      drawSelector(area, point, true);
      break;
   case VertColor:
      untexturedBlend();
      drawBands(area, gHues, 7, false);
      drawSelector(area, point, false);
      break;
   case HorizBrightnessColor:
      untexturedBlend();
      drawBands(area, gBrightness, 9, true);
      // The overlay is clear along the top and black along the bottom, so a hue darkens downwards.
      drawCornerBlend(RectI(area.point.x, area.point.y + 1, area.extent.x, area.extent.y - 2), gClear, gClear, gBlack,
                      gBlack);
      // Covers the bottom two rows with solid black, so the lowest positions give pure black.
      qgl::strokeRect(RectI(area.point.x, area.point.y + area.extent.y - 2, area.extent.x, 2), ColorI(0, 0, 0, 255));
      drawSelector(area, point, false);
      break;
   case VertBrightnessColor:
      untexturedBlend();
      drawBands(area, gBrightness, 9, false);
      // Here the right side is black, so the colours darken from left to right.
      drawCornerBlend(area, gClear, gBlack, gBlack, gClear);
      drawSelector(area, point, false);
      break;
   case BlendColor:
      untexturedBlend();
      // White at the top left, the base colour at the top right and black along the bottom give
      // the shades of one colour.
      drawCornerBlend(area, gWhite, mBaseColor, gBlack, gBlack);
      drawSelector(area, point, false);
      break;
   case HorizAlpha:
      untexturedBlend();
      // Both ends are opaque, so the chosen level shows in the red, green and blue channels of the
      // reading, not in its alpha.
      drawCornerBlend(area, gBlack, gWhite, gWhite, gBlack);
      drawSelector(area, point, true);
      break;
   case VertAlpha:
      untexturedBlend();
      drawCornerBlend(area, gBlack, gBlack, gWhite, gWhite);
      drawSelector(area, point, false);
      break;
   case Dropper:
      // Nothing is painted, so the reading takes whatever was already drawn beneath the control.
      break;
   default:   // Pallet, and any other value
   {
      // The base colour is a script's field: each channel held within 0..1
      // (NaN as 0) before it becomes a byte.
      auto byte = [](F32 v) { return U8(v > 0.0f ? (v < 1.0f ? v * 255.0f + 0.5f : 255.0f) : 0.0f); };
      // Adding 0.5 rounds to the nearest byte: a channel of 0.5 becomes 128.
      qgl::fillRect(area, ColorI(byte(mBaseColor.red), byte(mBaseColor.green), byte(mBaseColor.blue),
                                 byte(mBaseColor.alpha)));
      break;
   }
   }

   // The reading must follow the gradient and come before drawChildren, or a child could cover the
   // pixel. Clearing the flag first gives one reading per change.
   if (mPositionChanged)
   {
      mPositionChanged = false;
      if (mDisplayMode != Pallet)
      {
         U32 width = 0, height = 0;
         Platform::windowExtent(width, height);
         GLfloat rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
         glReadBuffer(GL_BACK);
         // OpenGL counts rows from the bottom of the window, so y is flipped. With a window height
         // of 600, the control at (100, 50) and the selector at (10, 5), it reads x = 111 and y =
         // 544.
         glReadPixels(offset.x + mSelectorPos.x + 1, S32(height) - mSelectorPos.y - offset.y - 1, 1, 1, GL_RGBA,
                      GL_FLOAT, rgba);
         mPickColor = ColorF(rgba[0], rgba[1], rgba[2], rgba[3]);
         if (mActionOnMove)
            Sim::queueEvent(this, V_NEW PickActionEvent, Sim::getCurrentTime());
      }
   }
   drawChildren(offset, updateRect);
}

void GuiColorPickerCtrl::onMouseDown(const ControlEvent& event)
{
   // The dropper follows the pointer without a press, so it takes no capture here.
   if (!mActive || mDisplayMode == Dropper)
      return;
   captureMouse();
   if (mProfile->mCanKeyFocus)
      setFirstResponder();
   if (mDisplayMode != Pallet)
      setSelectorPos(screenToLocal(event.mousePoint));
   mMouseDown = true;
}

void GuiColorPickerCtrl::onMouseDragged(const ControlEvent& event)
{
   if (!mActive)
      return;
   if ((mMouseDown || mDisplayMode == Dropper) && mDisplayMode != Pallet)
      setSelectorPos(screenToLocal(event.mousePoint));
   // With mActionOnMove set, the event queued by onRender reports the change instead. The script
   // may delete the picker, so nothing may touch members after this call.
   if (!mActionOnMove && !(!mAltCommand || !*mAltCommand))
      Con::evalString(mAltCommand);
}

void GuiColorPickerCtrl::onMouseMove(const ControlEvent& event)
{
   if (mActive && mDisplayMode == Dropper)
      setSelectorPos(screenToLocal(event.mousePoint));
}

void GuiColorPickerCtrl::onMouseUp(const ControlEvent&)
{
   if (mActive && mMouseDown && mDisplayMode != Dropper)
   {
      // The action's script may delete the picker or its dialog, so the press is ended and the
      // capture released only if it survived.
      HandlerGuard guard(this);
      onAction();
      if (guard.gone())
         return;
      mMouseDown = false;
      releaseMouse();
      return;
   }
   // For the dropper, the release runs AltCommand rather than the action.
   if (mActive && mDisplayMode == Dropper && !(!mAltCommand || !*mAltCommand))
   {
      HandlerGuard guard(this);
      Con::evalString(mAltCommand);
      if (guard.gone())
         return;
   }
   releaseMouse();
}

void GuiColorPickerCtrl::onMouseEnter(const ControlEvent&) { mMouseOver = true; }
void GuiColorPickerCtrl::onMouseLeave(const ControlEvent&) { mMouseOver = false; }

ConsoleMethod(GuiColorPickerCtrl, getSelectorPos, const char*, 2, 2, "Gets the current position of the selector")
{
   // Two 32-bit numbers with signs, a space and the terminator need at most 24 characters, so 32
   // are enough.
   char* out = Con::resultBuffer(32);
   strFormat(out, 32, "%d %d", object->getSelectorPos().x, object->getSelectorPos().y);
   return out;
}

ConsoleMethod(GuiColorPickerCtrl, setSelectorPos, void, 3, 3, "Sets the current position of the selector")
{
   ScriptNumbers numbers("GuiColorPickerCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   S32 x = 0, y = 0;
   // Both coordinates must be present, or the selector stays where it is. Values outside the
   // control are accepted and clamped by setSelectorPos.
   if (strScan(argv[2], "%d %d", &x, &y) != 2)
   {
      Con::error("GuiColorPickerCtrl::setSelectorPos: \"%s\" is not a position", argv[2]);
      return;
   }
   object->setSelectorPos(Point2I(x, y));
}

ConsoleMethod(GuiColorPickerCtrl, updateColor, void, 2, 2, "Forces update of pick color")
{
   object->updateColor();
}
