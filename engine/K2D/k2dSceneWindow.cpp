// The scene window: scene attachment, the render pass with its projection
// and debug banner, and the mouse callbacks.
#include "K2D/k2dSceneWindow.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <cmath>

// Attaches a control to a scene, draws that scene each frame through the inherited camera, and
// passes mouse input to script. Attaching always detaches first, so the window and the graph keep
// matching references to each other. A render pass moves the camera by the elapsed time, sets a
// projection for the part being updated, draws the scene, then restores the canvas's state for the
// banner and the child controls. Button, move and wheel events meet in one dispatcher that calls
// the window first and the picked objects second; since script may delete things in between, the
// dispatcher checks again before going on.
IMPLEMENT_CONOBJECT(k2dSceneWindow);

namespace
{
   const char* const DefaultDebugFace = "Lucida Console";
   const S32 DefaultDebugSize = 12;
}

// All masks start with every bit set, so each layer and group is drawn and can be picked until
// script narrows them. The render clock stays 0 here and gets its real start in onAdd.
k2dSceneWindow::k2dSceneWindow()
   : mLastRenderTime(0), mLockMouse(false), mUseWindowMouseEvents(true),
     mUseObjectMouseEvents(false), mMouseEventGroupFilter(0xffffffffu), mMouseEventLayerFilter(0xffffffffu),
     mUseInvisible(false), mRenderLayerMask(0xffffffffu), mRenderGroupMask(0xffffffffu),
     mBannerTextColour(1.0f, 1.0f, 1.0f, 1.0f), mBannerBackgroundColour(0.0f, 0.0f, 1.0f, 0.5f),
     mLastRenderOffset(0, 0), mLastUpdateRect(0, 0, 0, 0)
{
   mBannerLine[0] = '\0';
}

// Inside a destructor the virtual call runs this class's resetSceneGraph, not an override in a
// derived window. After a normal onRemove it finds no graph and skips the detaching.
k2dSceneWindow::~k2dSceneWindow()
{
   // Normally done by onRemove; an unregistered window still lets go.
   resetSceneGraph();
}

void k2dSceneWindow::registerFields()
{
   Parent::registerFields();
   declareField("lockMouse", TypeBool, Offset(mLockMouse, k2dSceneWindow), "A button press captures the mouse.");
   declareField("useWindowMouseEvents", TypeBool, Offset(mUseWindowMouseEvents, k2dSceneWindow),
                "Mouse callbacks on the window.");
   declareField("useObjectMouseEvents", TypeBool, Offset(mUseObjectMouseEvents, k2dSceneWindow),
                "Mouse callbacks on the scene objects under the mouse.");

   // The combined names are the left and right bits together: SHIFT 3 = 1 + 2, CTRL 12 = 4 + 8,
   // ALT 48 = 16 + 32. A script can therefore test for either key with one bitwise and.
   Con::writeIntVariable("$EventModifier::LSHIFT", 1);
   Con::writeIntVariable("$EventModifier::RSHIFT", 2);
   Con::writeIntVariable("$EventModifier::SHIFT", 3);
   Con::writeIntVariable("$EventModifier::LCTRL", 4);
   Con::writeIntVariable("$EventModifier::RCTRL", 8);
   Con::writeIntVariable("$EventModifier::CTRL", 12);
   Con::writeIntVariable("$EventModifier::LALT", 16);
   Con::writeIntVariable("$EventModifier::RALT", 32);
   Con::writeIntVariable("$EventModifier::ALT", 48);
}

//-----------------------------------------------------------------------------
// Control operations.

bool k2dSceneWindow::onAdd()
{
   // The camera gets a usable area before the parent's onAdd runs: 100 by 75 centred on the
   // origin, that is x from -50 to 50 and y from -37.5 to 37.5.
   setCurrentCameraPosition(Point2F(0.0f, 0.0f), Point2F(100.0f, 75.0f));
   setCurrentCameraZoom(1.0f);
   if (!Parent::onAdd())
      return false;
   // Without this start value the first frame would count all the time since the clock's zero as
   // elapsed.
   mLastRenderTime = Platform::getFrameClockMs();
   selectDefaultDebugFont();
   return true;
}

void k2dSceneWindow::onRemove()
{
   // Let go of the graph while the window is still registered, before the parent's removal.
   resetSceneGraph();
   Parent::onRemove();
}

void k2dSceneWindow::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The mapping between window and world depends on the extent, so the view has to be worked out
   // again.
   setViewDirty();
   Parent::resize(newPosition, newExtent);
   // Four 32-bit integers take at most 4 * 11 characters, plus three spaces and the terminator: 48
   // bytes. The text holds the requested position and extent, not values read back after the
   // parent's resize.
   char text[64];
   strFormat(text, sizeof(text), "%d %d %d %d", newPosition.x, newPosition.y, newExtent.x, newExtent.y);
   Con::executeArgs(this, 2, "onExtentChange", text);
}

//-----------------------------------------------------------------------------
// Scene attachment.

void k2dSceneWindow::setSceneGraph(k2dSceneGraph* graph)
{
   // Detaching first keeps the window listed with one graph at most. Passing null is a plain
   // detach, and passing the current graph again detaches and reattaches it, which also ends a
   // camera mount.
   resetSceneGraph();
   if (!graph)
      return;
   graph->addSceneWindow(this);
   mSceneGraph = graph;
   setViewDirty();
}

void k2dSceneWindow::resetSceneGraph()
{
   if (mSceneGraph)
   {
      // Clear the graph's render window only if it is this one; another window may be showing the
      // same graph.
      if (mSceneGraph->getRenderWindow() == this)
         mSceneGraph->setRenderWindow(nullptr);
      mSceneGraph->removeSceneWindow(this);
   }
   // Runs even when no graph is attached, so a camera mount never outlasts the attachment.
   dismount();
   mSceneGraph = nullptr;
}

//-----------------------------------------------------------------------------
// Rendering.

void k2dSceneWindow::selectDefaultDebugFont()
{
   // Fonts come through the resource manager; without one there is none.
   if (!gResourceManager)
   {
      // Assigning an empty resource lets go of the font held before. renderDebugBanner then draws
      // nothing.
      mDebugFont = Resource<GFont>();
      return;
   }
   const char* folder = Con::readVariable("$GUI::fontCacheDirectory");
   mDebugFont = GFont::findOrCreate(DefaultDebugFace, DefaultDebugSize, folder, 0);
}

void k2dSceneWindow::setDebugFont(const char* face, S32 size, const ColorF& textColour,
                                  const ColorF& backgroundColour)
{
   // The new font is looked up into a local first, so mDebugFont changes only once the result is
   // known.
   Resource<GFont> font;
   // The size is tested while still signed: cast to U32, -1 would become 4294967295.
   if (face && size > 0 && gResourceManager)
      font = GFont::findOrCreate(face, U32(size), Con::readVariable("$GUI::fontCacheDirectory"), 0);
   if (font.get())
      mDebugFont = static_cast<Resource<GFont>&&>(font);
   else
   {
      // A null face must not reach %s, hence the empty text in its place.
      Con::warn("k2dSceneWindow::setDebugFont() - Invalid font selected! '%s' (%d). (Using default)",
                face ? face : "", size);
      selectDefaultDebugFont();
   }
   // The colours are stored whether the requested font was found or the default took its place.
   mBannerTextColour = textColour;
   mBannerBackgroundColour = backgroundColour;
}

GFont* k2dSceneWindow::getDebugFont() const
{
   return mDebugFont.get();
}

// Must stay in step with the line count and margins in renderDebugBanner. The 16 is 8 pixels above
// and 8 below the text: with a font 12 pixels high, 8 lines give 112 and 10 lines give 136.
S32 k2dSceneWindow::getBannerHeight() const
{
   const S32 lines = (mSceneGraph && mSceneGraph->getPhysicsFPSActive()) ? 10 : 8;
   const S32 h = mDebugFont.get() ? mDebugFont->getHeight() : 0;
   return lines * h + 16;
}

void k2dSceneWindow::onRender(Point2I offset, const RectI& updateRect)
{
   // Returns before PROFILE_START, which needs its matching PROFILE_END on every path. Without a
   // scene the child controls are not drawn either.
   if (!mSceneGraph)
      return;
   PROFILE_START(K2D_k2dSceneWindow_onRender);

   mLastRenderOffset = offset;
   mLastUpdateRect = updateRect;
   // Names this window as the one drawing until the scene pass is over; it is cleared again before
   // the children draw.
   mSceneGraph->setRenderWindow(this);

   const U32 now = Platform::getFrameClockMs();
   // The unsigned difference stays right when the millisecond counter wraps: from 4294967290 to 10
   // it is 16, so 0.016 seconds.
   const F32 elapsed = F32(now - mLastRenderTime) * 0.001f;
   mLastRenderTime = now;

   // Moves run on the scene's time (nothing while it is paused); a mount
   // follows in real time.
   advanceCamera(mSceneGraph->getSteppedTime(), elapsed);
   const k2dCameraState& view = mCurrentCamera;

   // The canvas's projection is pushed so that the banner and the child controls can have it back
   // after the scene.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   // The viewport as the drawing layer records it and as GL has it (the
   // canvas's clip rectangle sets GL's alone); both come back at the end.
   const RectI savedViewport = qgl::getViewport();
   GLint glViewportBefore[4] = {0, 0, 0, 0};
   glGetIntegerv(GL_VIEWPORT, glViewportBefore);

   // The offset is worked out once, before the edges, so that all four move by the same amount and
   // the scene shifts without being scaled.
   if (mShaking)
      computeShakeOffset(F32(updateRect.extent.x), F32(updateRect.extent.y));

   // The part of the view under the update rectangle, y growing downward.
   const Point2I extent = getExtent();
   // World units per pixel: a view 100 wide in a control of 800 pixels gives 0.125. A zero extent
   // counts as 1 to avoid dividing by zero.
   const F32 ppx = (view.viewMaxX - view.viewMinX) / F32(extent.x > 0 ? extent.x : 1);
   const F32 ppy = (view.viewMaxY - view.viewMinY) / F32(extent.y > 0 ? extent.y : 1);
   // Pixels from the control's left edge, scaled and added to the view's minimum. With 0.125 units
   // per pixel and a minimum of -50, an update rectangle starting 80 pixels in has its left edge
   // at -40.
   F32 left = F32(updateRect.point.x - offset.x) * ppx + view.viewMinX;
   F32 right = F32(updateRect.point.x + updateRect.extent.x - offset.x) * ppx + view.viewMinX;
   F32 top = F32(updateRect.point.y - offset.y) * ppy + view.viewMinY;
   F32 bottom = F32(updateRect.point.y + updateRect.extent.y - offset.y) * ppy + view.viewMinY;
   if (mShaking)
   {
      left += mShakeOffset.x;
      right += mShakeOffset.x;
      top += mShakeOffset.y;
      bottom += mShakeOffset.y;
   }
   // The third argument is the lower edge of the screen. As bottom is the larger y here, world y
   // grows downward.
   glOrtho(left, right, bottom, top, 0.0, 32.0);

   // A shake counts down in real time, also while a move runs or the scene
   // is paused.
   advanceShake(elapsed);

   // The viewport has to cover the same rectangle the projection was computed for, or the scene
   // would be stretched.
   qgl::setViewport(updateRect);

   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   glEnable(GL_ALPHA_TEST);
   // Drops fragments whose alpha is zero. With the depth test off as well, what is drawn later
   // covers what was drawn earlier.
   glAlphaFunc(GL_GREATER, 0.0f);
   glDisable(GL_DEPTH_TEST);

   // The masks choose the layers and groups to draw. The graph's own statistics are handed along,
   // and the banner reads the same ones afterwards.
   mSceneGraph->drawScene(RectF(view.viewX, view.viewY, view.viewWidth, view.viewHeight), mRenderLayerMask,
                          mRenderGroupMask, &mSceneGraph->getDebugStats());

   // The modelview matrix is still the current one, so it is popped before switching to the
   // projection. The mode ends on modelview for the drawing that follows.
   glDisable(GL_ALPHA_TEST);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);

   // The banner draws in canvas pixels through the canvas's projection.
   if (mSceneGraph->getDebugMask() & 1)
      renderDebugBanner(updateRect);

   mSceneGraph->setRenderWindow(nullptr);
   drawChildren(offset, updateRect);
   // Asks for the next frame, since the scene changes without any input to the control.
   requestRedraw();
   // The drawing layer's viewport goes back first and GL's own last; in the other order the first
   // call would overwrite GL's restored value.
   qgl::setViewport(savedViewport);
   glViewport(glViewportBefore[0], glViewportBefore[1], glViewportBefore[2], glViewportBefore[3]);
   PROFILE_END();
}

// Fills a strip across the top of the update rectangle, then formats and draws one line at a time
// through the shared mBannerLine buffer. Requires an attached scene graph.
void k2dSceneWindow::renderDebugBanner(const RectI& u)
{
   GFont* font = mDebugFont.get();
   if (!font)
      return;
   const bool fixedSteps = mSceneGraph->getPhysicsFPSActive();
   // Cases 8 and 9 of the switch are reached only with fixed steps. A new line needs a new case, a
   // higher count here and the same count in getBannerHeight.
   const S32 lines = fixedSteps ? 10 : 8;
   const S32 h = font->getHeight();

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   // Texturing is off so that the quad shows the plain background colour.
   glDisable(GL_TEXTURE_2D);
   const F32 background[4] = {mBannerBackgroundColour.red, mBannerBackgroundColour.green,
                              mBannerBackgroundColour.blue, mBannerBackgroundColour.alpha};
   glColor4fv(background);
   const F32 x0 = F32(u.point.x), x1 = F32(u.point.x + u.extent.x);
   const F32 y0 = F32(u.point.y), y1 = F32(u.point.y + lines * h + 16);
   glBegin(GL_QUADS);
   glVertex2f(x0, y0);
   glVertex2f(x1, y0);
   glVertex2f(x1, y1);
   glVertex2f(x0, y1);
   glEnd();
   glDisable(GL_BLEND);

   // This colour applies to every text drawn until the reset after the loop.
   qgl::setModulationColor(mBannerTextColour);

   const k2dDebugStats& stats = mSceneGraph->getDebugStats();
   const k2dCameraState& c = mCurrentCamera;
   const F32 lowest = mSceneGraph->getLowestFrameRate();
   const F32 highest = mSceneGraph->getHighestFrameRate();
   for (S32 i = 0; i < lines; i++)
   {
      char* b = mBannerLine;
      const std::size_t n = sizeof(mBannerLine);
      switch (i)
      {
      case 0:
         strFormat(b, n, "TotalObj : %7.1d /", S32(mSceneGraph->getChildCount()));
         break;
      case 1:
         strFormat(b, n,
                   "SceneTime: %7.1f / ActualFPS: %7.1f /    MinFPS: %7.1f  /    MaxFPS: %7.1f / DeltaFPS: %7.1f /",
                   mSceneGraph->getSceneTime(), Con::readFloatVariable("fps::real", 0.0f), lowest, highest,
                   highest - lowest);
         break;
      case 2:
         // Position is the centre of the camera area: an area starting at -50 and 100 wide shows
         // 0. These are the area's figures, with the zoom printed beside them.
         strFormat(b, n, "X-Pos    : %7.1f / Y-Pos    : %7.1f / X-Width  : %7.1f  / Y-Height : %7.1f / Zoom    : %7.1f /",
                   c.areaX + c.areaWidth * 0.5f, c.areaY + c.areaHeight * 0.5f, c.areaWidth, c.areaHeight, c.zoom);
         break;
      case 3:
         strFormat(b, n, "X-Min    : %7.1f / Y-Min    : %7.1f / X-Max    : %7.1f  / Y-Max    : %7.1f /", c.areaX,
                   c.areaY, c.areaX + c.areaWidth, c.areaY + c.areaHeight);
         break;
      case 4:
         strFormat(b, n, "BinReloc : %7.1d / MaxReloc : %7.1d / BinCollis: %7.1d  / MaxCollis: %7.1d / BinSearch: %7.1d",
                   S32(stats.binRelocations), S32(mSceneGraph->getPeakRelocations()), S32(stats.binCollisions),
                   S32(mSceneGraph->getPeakCollisionBins()), S32(stats.binSearches));
         break;
      case 5:
         strFormat(b, n, "PotCol   : %7.1d / ActCol   : %7.1d / ColHit   : %7.1f%% / Contacts : %7.1d /",
                   S32(stats.potentialCollisions), S32(stats.actualCollisions), stats.collisionHitPercent,
                   S32(stats.contacts));
         break;
      case 6:
         strFormat(b, n, "PotRender: %7.1d / ActRender: %7.1d / RenderHit: %7.1f%% / SortedObj: %7.1d /",
                   S32(stats.potentialRenders), S32(stats.actualRenders), stats.renderHitPercent,
                   S32(stats.sortedObjects));
         break;
      case 7:
         strFormat(b, n, "ParFree  : %7.1d / ParUsed  : %7.1d /", S32(stats.freeParticles), S32(stats.usedParticles));
         break;
      case 8:
         strFormat(b, n, "PhyFpsLim: %7.1f / PhyFpsTgt: %7.1f / PhyMaxItr: %7.1d  / PhyItrCur: %7.1d /",
                   mSceneGraph->getPhysicsLimitFPS(), mSceneGraph->getPhysicsTargetFPS(),
                   mSceneGraph->getPhysicsMaxIterations(), S32(stats.physicsIterations));
         break;
      case 9:
         strFormat(b, n, "FrameDown: %7.1d / PhyItrTim: %7.5f / PhyUnfTim: %7.5f  / PhyOflTim: %7.5f /",
                   S32(mSceneGraph->getFramesBeforeLastStep()), stats.steppedTime, stats.carriedTime,
                   stats.clampedTime);
         break;
      }
      qgl::drawText(*font, Point2I(u.point.x + 8, u.point.y + 8 + i * h), reinterpret_cast<const UTF8*>(b),
                    nullptr, 9, 0.0f);
   }
   qgl::resetModulationColor();
}

//-----------------------------------------------------------------------------
// Mouse.

Point2F k2dSceneWindow::eventWindowPoint(const ControlEvent& event) const
{
   const Point2I local = screenToLocal(event.mousePoint);
   return Point2F(F32(local.x), F32(local.y));
}

void k2dSceneWindow::sendWindowMouseEvent(const char* name, const ControlEvent& event)
{
   // The camera may have changed since the last frame, so the view is brought up to date before
   // the mouse is converted.
   calculateCameraView(mCurrentCamera);
   const Point2F windowPoint = eventWindowPoint(event);
   // Without a scene there is no world, and the callback receives window pixels instead.
   const Point2F world = mSceneGraph ? windowToWorldPoint(windowPoint) : windowPoint;
   char modifier[16], position[64], clicks[16];
   strFormat(modifier, sizeof(modifier), "%d", S32(event.modifier));
   strFormat(position, sizeof(position), "%f %f", world.x, world.y);
   strFormat(clicks, sizeof(clicks), "%d", S32(event.mouseClickCount));
   Con::executeArgs(this, 4, name, modifier, position, clicks);
}

void k2dSceneWindow::sendObjectMouseEvent(const char* name, const ControlEvent& event)
{
   if (!mSceneGraph)
      return;
   // Converted once, so every object gets the same point even if a callback moves the camera.
   const Point2F world = windowToWorldPoint(eventWindowPoint(event));
   k2dSceneGraph* graph = mSceneGraph;
   graph->pickPoint(world, mMouseEventGroupFilter, mMouseEventLayerFilter, mUseInvisible, nullptr, false);
   // A callback may change the scene (delete objects, pick again): call the
   // objects still registered under the ids picked.
   Vector<SimId> ids;
   // Objects that have not turned on mouse events are left out here, before any callback runs.
   for (k2dSceneObject* object : graph->getPickResults())
      if (object->getUseMouseEvents())
         ids.push_back(object->getId());
   // Cleared before the callbacks, so a pick made by one of them starts from empty lists.
   graph->clearPickLists();
   for (SimId id : ids)
   {
      // An id whose object has gone, or is no scene object, gives null and is skipped.
      k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(Sim::objectById(id));
      if (object && !object->isRemoved())
         object->sendMouseEvent(name, event, world);
   }
}

void k2dSceneWindow::dispatchMouseEvent(const char* name, const ControlEvent& event)
{
   // The window's own callback may drop the scene or delete the window.
   HandlerGuard guard(this);
   if (mUseWindowMouseEvents)
      sendWindowMouseEvent(name, event);
   // Must come before any further member access. A scene dropped by the callback, with the window
   // still there, is caught by the null check in sendObjectMouseEvent.
   if (guard.gone())
      return;
   if (mUseObjectMouseEvents)
      sendObjectMouseEvent(name, event);
}

void k2dSceneWindow::onMouseDown(const ControlEvent& event)
{
   // Capture comes before the callback, which may delete the window.
   if (mLockMouse)
      captureMouse();
   dispatchMouseEvent("onMouseDown", event);
}

void k2dSceneWindow::onMouseUp(const ControlEvent& event)
{
   // Released before the callback for the same reason, and so that the callback runs with the
   // mouse already free.
   if (mLockMouse)
      releaseMouse();
   dispatchMouseEvent("onMouseUp", event);
}

void k2dSceneWindow::onMouseMove(const ControlEvent& event)
{
   dispatchMouseEvent("onMouseMove", event);
}

void k2dSceneWindow::onMouseDragged(const ControlEvent& event)
{
   dispatchMouseEvent("onMouseDragged", event);
}

void k2dSceneWindow::onRightMouseDown(const ControlEvent& event)
{
   if (mLockMouse)
      captureMouse();
   dispatchMouseEvent("onRightMouseDown", event);
}

void k2dSceneWindow::onRightMouseUp(const ControlEvent& event)
{
   if (mLockMouse)
      releaseMouse();
   dispatchMouseEvent("onRightMouseUp", event);
}

void k2dSceneWindow::onRightMouseDragged(const ControlEvent& event)
{
   dispatchMouseEvent("onRightMouseDragged", event);
}

// The parent's answer is ignored and the event always counts as handled. Nothing of the window is
// touched after the callback, which may have deleted it.
bool k2dSceneWindow::onMouseWheelUp(const ControlEvent& event)
{
   Parent::onMouseWheelUp(event);
   dispatchMouseEvent("onMouseWheelUp", event);
   return true;
}

bool k2dSceneWindow::onMouseWheelDown(const ControlEvent& event)
{
   Parent::onMouseWheelDown(event);
   dispatchMouseEvent("onMouseWheelDown", event);
   return true;
}

void k2dSceneWindow::onMouseEnter(const ControlEvent& event)
{
   // Enter and leave bypass dispatchMouseEvent: they reach the window even when its mouse events
   // are switched off, and are not passed to scene objects.
   sendWindowMouseEvent("onMouseEnter", event);
}

void k2dSceneWindow::onMouseLeave(const ControlEvent& event)
{
   sendWindowMouseEvent("onMouseLeave", event);
}

void k2dSceneWindow::setMousePosition(const Point2F& worldPoint)
{
   GuiCanvas* canvas = getRootCanvas();
   if (!canvas)
      return;
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneWindow::setMousePosition() - No k2dSceneGraph attached to this window!");
      return;
   }
   // World to window, then window to screen. The clamp keeps a far-off world point within what an
   // integer coordinate can hold.
   const Point2F windowPoint = worldToWindowPoint(worldPoint);
   canvas->setCursorPos(localToScreen(
      Point2I(GuiBounds::clampCoordinateOf(windowPoint.x), GuiBounds::clampCoordinateOf(windowPoint.y))));
}

Point2F k2dSceneWindow::getMousePosition()
{
   // As in sendWindowMouseEvent, the view must be current before a cursor position is converted.
   calculateCameraView(mCurrentCamera);
   GuiCanvas* canvas = getRootCanvas();
   if (!canvas)
      return Point2F(0.0f, 0.0f);
   const Point2I local = screenToLocal(canvas->getCursorPos());
   const Point2F windowPoint(F32(local.x), F32(local.y));
   return mSceneGraph ? windowToWorldPoint(windowPoint) : windowPoint;
}

Point2I k2dSceneWindow::getCanvasPoint(const Point2I& windowPoint) const
{
   return localToScreen(windowPoint);
}

bool k2dSceneWindow::getIsWindowPoint(const Point2F& worldPoint) const
{
   const Point2F p = worldToWindowPoint(worldPoint);
   // Floor instead of a cast to integer: -0.3 becomes -1 and is outside, where a cast would give 0
   // and count it inside. For a width of 800, 799.9 is inside and 800 is outside.
   const F32 x = std::floor(p.x), y = std::floor(p.y);
   const Point2I extent = getExtent();
   return x >= 0.0f && x < F32(extent.x) && y >= 0.0f && y < F32(extent.y);
}
