// Frame time of a canvas holding 1,000 nested controls: one frame drawn
// (every control fills its 64 x 64 rectangle, clipped to its parent) and one
// mouse move routed through the whole depth, offscreen (SDL_VIDEODRIVER=
// offscreen with Mesa). Measured beside a bare GL loop filling the same
// 1,000 rectangles with no tree, clipping or routing, in one run.
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/event.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace
{
   // kDepth is both the nesting depth and the number of bare rectangles, so the two sides fill the
   // same area.
   const int kWidth = 800, kHeight = 600, kDepth = 1000;

   bench::GLWindow gGL;
   GuiCanvas* gBenchCanvas = nullptr;

   // The pointer alternates between (10, 10) and (11, 11), so each move differs from the last.
   // Both points lie inside every 64 x 64 control, which lets the move reach the deepest one.
   // Routing and drawing are timed together.
   void canvasFrame(int i)
   {
      MouseMoveEventData move;
      move.x = 10 + (i & 1);
      move.y = 10 + (i & 1);
      gBenchCanvas->dispatchMouseMove(&move);
      gBenchCanvas->drawFrame(false, false);
   }

   void bareFrame(int i)
   {
      glViewport(0, 0, kWidth, kHeight);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // Puts the origin at the top left with y growing downwards, one unit per pixel.
      glOrtho(0, kWidth, kHeight, 0, 0, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glDisable(GL_TEXTURE_2D);
      for (int k = 0; k < kDepth; k++)
      {
         // The cast keeps the low eight bits, so with i at 0 rectangle 37 gets red 259 - 256 = 3.
         // Adding i changes the colours from frame to frame.
         glColor4ub(GLubyte(k * 7 + i), 0, 0, 255);
         glRecti(0, 0, 64, 64);
      }
      // Waits until the fills are done, so their cost lands in this frame and not a later one.
      glFinish();
   }

   void BM_CanvasFrameNested1000(benchmark::State& state)
   {
      int i = 0;
      for (auto _ : state)
         canvasFrame(i++);
      state.SetItemsProcessed(state.iterations());
   }

   void BM_BareGLFills1000(benchmark::State& state)
   {
      int i = 0;
      for (auto _ : state)
         bareFrame(i++);
      state.SetItemsProcessed(state.iterations());
   }

   // Builds the profiles first, because the controls look up BenchFill by name, then the canvas,
   // then the chain of controls. Returns false if the canvas can't be registered.
   bool buildTree()
   {
      Con::evalString("new GuiControlProfile(GuiDefaultProfile) { modal = true; };"
                      "new GuiControlProfile(BenchFill) { modal = true; opaque = true; fillColor = \"200 40 40 255\"; };");
      gBenchCanvas = new GuiCanvas();
      if (!gBenchCanvas->addToSim("Canvas"))
         return false;
      // Set only once the canvas is registered; main clears it again after disposing of the
      // canvas.
      gCanvas = gBenchCanvas;
      GuiControlProfile* fill = dynamic_cast<GuiControlProfile*>(Sim::findObject("BenchFill"));
      GuiControl* content = new GuiControl();
      content->addToSim();
      GuiControl* parent = content;
      for (int k = 0; k < kDepth; k++)
      {
         GuiControl* child = new GuiControl();
         child->mProfile = fill;
         // Every control sits at its parent's corner with the same extent, so all of them cover
         // the same square and clipping never shrinks the area filled.
         child->mPosition.set(0, 0);
         child->mExtent.set(64, 64);
         child->mActive = true;
         child->addToSim();
         parent->addObject(child);
         // The new control becomes the next one's parent, which makes a chain 1,000 deep and not
         // 1,000 siblings.
         parent = child;
      }
      gBenchCanvas->setContent(content);
      return true;
   }
}

BENCHMARK(BM_CanvasFrameNested1000);
BENCHMARK(BM_BareGLFills1000);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();

   if (!gGL.open("gui bench", kWidth, kHeight, bench::CompatibilityProfile | bench::DoubleBuffer))
      return 1;
   Platform::storeWindowExtent(kWidth, kHeight);
   gPlatformState.renderingContext = gGL.context;
   renderingAllowed = true;
   // Comes after the window is open and its context recorded, since textures need a GL context.
   TextureManager::create();
   if (!buildTree())
   {
      std::fprintf(stderr, "gui bench: the canvas could not be built\n");
      return 1;
   }

   const int frames = 300;
   // These short runs are discarded, keeping first-frame costs out of the 300 measured frames.
   bench::millisecondsPerFrame(canvasFrame, 20);
   bench::millisecondsPerFrame(bareFrame, 20);
   double canvas = bench::millisecondsPerFrame(canvasFrame, frames);
   double bare = bench::millisecondsPerFrame(bareFrame, frames);
   // Here the ratio is canvas over bare: 6 ms against 2 ms prints 3.00.
   std::printf("%d nested controls, 800x600 offscreen, %d frames: canvas frame + routed mouse move %.3f ms, "
               "bare GL fills %.3f ms, ratio %.2f\n",
               kDepth, frames, canvas, bare, canvas / bare);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   // The canvas goes first, while the textures, the GL context and the object system it was built
   // on still exist; those follow in that order.
   gBenchCanvas->dispose();
   gCanvas = nullptr;
   TextureManager::preDestroy();
   TextureManager::destroy();
   gPlatformState.renderingContext = nullptr;
   gGL.close();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
