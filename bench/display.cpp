// Frames per second of clear + swap through the GL entry table, against a
// bare SDL2 GL program calling the driver's entry points directly, in one
// run, offscreen (SDL_VIDEODRIVER=offscreen with Mesa).
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
   SDL_Window* gWindow = nullptr;
   SDL_GLContext gContext = nullptr;

   typedef void (*ClearColorFn)(GLclampf, GLclampf, GLclampf, GLclampf);
   typedef void (*ClearFn)(GLbitfield);
   ClearColorFn gBareClearColor = nullptr;
   ClearFn gBareClear = nullptr;

   void tableFrame(int i)
   {
      glClearColor(F32(i & 1), 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      wglSwapBuffers(gWindow);
   }

   void bareFrame(int i)
   {
      gBareClearColor(F32(i & 1), 0.0f, 0.0f, 1.0f);
      gBareClear(GL_COLOR_BUFFER_BIT);
      SDL_GL_SwapWindow(gWindow);
   }

   void BM_ClearSwapEntryTable(benchmark::State& state)
   {
      int i = 0;
      for (auto _ : state)
         tableFrame(i++);
      state.SetItemsProcessed(state.iterations());
   }

   void BM_ClearSwapBareSDL(benchmark::State& state)
   {
      int i = 0;
      for (auto _ : state)
         bareFrame(i++);
      state.SetItemsProcessed(state.iterations());
   }

   template <typename F>
   double framesPerSecond(F frame, int frames)
   {
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < frames; i++)
         frame(i);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      return frames / seconds;
   }
}

BENCHMARK(BM_ClearSwapEntryTable);
BENCHMARK(BM_ClearSwapBareSDL);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();

   if (SDL_Init(SDL_INIT_VIDEO) != 0)
   {
      std::fprintf(stderr, "display bench: no video: %s\n", SDL_GetError());
      return 1;
   }
   gWindow = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
   gContext = gWindow ? SDL_GL_CreateContext(gWindow) : nullptr;
   if (!gContext || !loadGLLibraries("opengl32", "glu32"))
   {
      std::fprintf(stderr, "display bench: no GL context\n");
      return 1;
   }
   SDL_GL_SetSwapInterval(0);
   void* gl = dlopen("libGL.so.1", RTLD_NOW);
   gBareClearColor = reinterpret_cast<ClearColorFn>(dlsym(gl, "glClearColor"));
   gBareClear = reinterpret_cast<ClearFn>(dlsym(gl, "glClear"));

   const int frames = 3000;
   // Warm both paths, then measure them side by side.
   framesPerSecond(tableFrame, 200);
   framesPerSecond(bareFrame, 200);
   double table = framesPerSecond(tableFrame, frames);
   double bare = framesPerSecond(bareFrame, frames);
   std::printf("clear + swap, 800x600 offscreen, %d frames: entry table %.0f fps, bare SDL2 GL %.0f fps, "
               "ratio %.3f\n",
               frames, table, bare, bare / table);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   unloadGLLibraries();
   SDL_GL_DeleteContext(gContext);
   SDL_DestroyWindow(gWindow);
   SDL_Quit();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
