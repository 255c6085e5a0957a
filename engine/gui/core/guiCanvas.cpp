// The least canvas (see guiCanvas.h) and the script functions that create it.
#include "gui/core/guiCanvas.h"

#include "console/console.h"
#include "game/demoGame.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

GuiCanvas* gCanvas = nullptr;

IMPLEMENT_CONOBJECT(GuiCanvas);

GuiCanvas::GuiCanvas() : mFrames(0), mResets(0)
{
}

GuiCanvas::~GuiCanvas()
{
   if (gCanvas == this)
      gCanvas = nullptr;
}

void GuiCanvas::onRemove()
{
   if (gCanvas == this)
      gCanvas = nullptr;
   Parent::onRemove();
}

U32 GuiCanvas::getWidth() const
{
   U32 w = 0, h = 0;
   Platform::windowExtent(w, h);
   return w;
}

U32 GuiCanvas::getHeight() const
{
   U32 w = 0, h = 0;
   Platform::windowExtent(w, h);
   return h;
}

void GuiCanvas::drawFrame(bool preRenderOnly, bool swapBuffers)
{
   if (preRenderOnly)
      return;
   if (!gPlatformState.renderingContext)
      return;
   glViewport(0, 0, GLsizei(getWidth()), GLsizei(getHeight()));
   glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
   glClear(GL_COLOR_BUFFER_BIT);
   mFrames++;
   if (swapBuffers)
      Video::swapBuffers();
}

void GuiCanvas::reset()
{
   mResets++;
}

void GuiCanvas::repaint()
{
   if (renderingAllowed)
      drawFrame(false, true);
}

bool GuiCanvas::dispatchInputEvent(const InputEventData*)
{
   return false;
}

void GuiCanvas::dispatchMouseMove(const MouseMoveEventData*)
{
}

namespace
{
   bool createTheCanvas(const char* title)
   {
      if (gCanvas)
         return true;
      if (!Platform::claimSingleInstance("VelmiraTest"))
         return false;
      Platform::startVideo(800, 600, title);
      DisplayDevice* device = Video::currentDevice();
      if (!device || device->mResolutionList.empty())
         return false;
      GuiCanvas* canvas = new GuiCanvas();
      if (!canvas->addToSim("Canvas"))
      {
         delete canvas;
         return false;
      }
      gCanvas = canvas;
      return true;
   }
}

ConsoleFunction(createCanvas, bool, 2, 2, "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   return createTheCanvas(argv[1]);
}

ConsoleFunction(createEffectCanvas, bool, 2, 2, "(string windowTitle)Create the game window/effect canvas, with the specified window title.")
{
   return createTheCanvas(argv[1]);
}
