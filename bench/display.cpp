// Frames per second of clear + swap through the GL entry table, against a
// bare SDL2 GL program calling the driver's entry points directly, in one
// run, offscreen (SDL_VIDEODRIVER=offscreen with Mesa).
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
   // Both frame functions draw into and swap this one window, so it must stay open until the
   // registered benchmarks have finished.
   bench::GLWindow gGL;

   typedef void (*ClearColorFn)(GLclampf, GLclampf, GLclampf, GLclampf);
   typedef void (*ClearFn)(GLbitfield);
   // main fills these two pointers before the first bare frame, because bareFrame calls straight
   // through them.
   ClearColorFn gBareClearColor = nullptr;
   ClearFn gBareClear = nullptr;

   // The red channel alternates with the low bit of i: frame 0 clears to black, frame 1 to red, so
   // no two neighbouring frames are alike.
   void tableFrame(int i)
   {
      glClearColor(F32(i & 1), 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      wglSwapBuffers(gGL.window);
   }

   // Colour, mask and window match tableFrame, which leaves only the route to the clear and swap
   // calls to differ.
   void bareFrame(int i)
   {
      gBareClearColor(F32(i & 1), 0.0f, 0.0f, 1.0f);
      gBareClear(GL_COLOR_BUFFER_BIT);
      SDL_GL_SwapWindow(gGL.window);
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
      // Turns milliseconds per frame into a rate: 2 ms gives 500 frames per second.
      return 1000.0 / bench::millisecondsPerFrame(frame, frames);
   }
}

BENCHMARK(BM_ClearSwapEntryTable);
BENCHMARK(BM_ClearSwapBareSDL);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   // The final 0 keeps a driver already set in the environment. It has to come before the window
   // opens, since SDL reads the variable when video starts.
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();

   if (!gGL.open("display bench", 800, 600, bench::DefaultAttributes))
      return 1;
   // With interval 0 a swap doesn't wait for the display's refresh, which would otherwise cap both
   // loops at the same rate.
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
   // The ratio is bare over table, so 3300 bare against 3000 table prints 1.100, and a value above
   // 1 means the table path is slower.
   std::printf("clear + swap, 800x600 offscreen, %d frames: entry table %.0f fps, bare SDL2 GL %.0f fps, "
               "ratio %.3f\n",
               frames, table, bare, bare / table);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gGL.close();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
