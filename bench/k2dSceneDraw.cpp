// The scene graph's draw of 20,000 objects on 32 layers sorted by "Y Axis"
// (container query, per-layer sort, each object's quad through the quad
// batch), side by side with a bare GL program drawing the same quads, already
// in draw order, from one vertex array with one call. The quads are opaque,
// so both draw them without blending (the batch leaves blending off for
// quads whose alpha is 1 under a blend that then replaces).
// Offscreen (SDL_VIDEODRIVER=offscreen with Mesa); every frame ends with
// glFinish so both sides pay for the rasterisation.
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include "benchUtil.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <vector>

// A scene object drawn as one flat quad in its blend colour, as the
// engine's sprite classes draw theirs (a quad through the quad batch with
// the object's blend state, then the overlays).
class k2dBenchQuad : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   DECLARE_CONOBJECT(k2dBenchQuad);

   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override
   {
      drawQuadBatched(nullptr, 0);
      Parent::renderObject(viewPort, viewIntersection);
   }
};

IMPLEMENT_CONOBJECT(k2dBenchQuad);

namespace
{
   const int ObjectCount = 20000;
   const int Frames = 200;
   const int Rounds = 5;
   const int Width = 800;
   const int Height = 600;

   struct Quad
   {
      float x, y, size;
      int layer;
      float r, g, b;
   };

   bench::GLWindow gGL;
   k2dSceneGraph* gGraph = nullptr;

   typedef void (*ClearFn)(GLbitfield);
   typedef void (*FinishFn)();
   typedef void (*EnableClientStateFn)(GLenum);
   typedef void (*PointerFn)(GLint, GLenum, GLsizei, const GLvoid*);
   typedef void (*DrawArraysFn)(GLenum, GLint, GLsizei);
   typedef void (*EnableFn)(GLenum);
   struct BareGL
   {
      ClearFn clear;
      FinishFn finish;
      EnableClientStateFn enableClientState, disableClientState;
      PointerFn vertexPointer, colorPointer;
      DrawArraysFn drawArrays;
      EnableFn disable;
   } gBare;

   std::vector<float> gVertices;   // x, y per corner
   std::vector<float> gColours;    // r, g, b, a per corner

   std::vector<Quad> makeQuads()
   {
      std::mt19937 random(7);
      std::uniform_real_distribution<float> x(0.0f, float(Width));
      std::uniform_real_distribution<float> y(0.0f, float(Height));
      std::uniform_real_distribution<float> size(4.0f, 16.0f);
      std::uniform_real_distribution<float> shade(0.2f, 1.0f);
      std::vector<Quad> quads(ObjectCount);
      for (int i = 0; i < ObjectCount; i++)
         quads[i] = Quad{x(random), y(random), size(random), i % 32, shade(random), shade(random), shade(random)};
      return quads;
   }

   void makeScene(const std::vector<Quad>& quads)
   {
      gGraph = new (__FILE__, (U32)__LINE__) k2dSceneGraph;
      gGraph->addToSim();
      for (U32 layer = 0; layer < 32; layer++)
         gGraph->setLayerSortMode(layer, k2dSceneGraph::SortYAxis);
      for (const Quad& q : quads)
      {
         k2dBenchQuad* object = new (__FILE__, (U32)__LINE__) k2dBenchQuad;
         object->addToSim();
         object->setPosition(Point2F(q.x, q.y));
         object->setSize(Point2F(q.size, q.size));
         object->setLayer(q.layer);
         object->setBlendColour(ColorF(q.r, q.g, q.b, 1.0f));
         gGraph->addToScene(object);
      }
      gGraph->processFrame(1.0f / 60.0f);   // every object's first update
   }

   // The same quads in the scene's draw order: layer 31 first, then by y.
   void makeArrays(std::vector<Quad> quads)
   {
      std::sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) {
         return a.layer != b.layer ? a.layer > b.layer : a.y < b.y;
      });
      for (const Quad& q : quads)
      {
         const float h = q.size * 0.5f;
         const float corners[8] = {q.x - h, q.y - h, q.x + h, q.y - h, q.x + h, q.y + h, q.x - h, q.y + h};
         gVertices.insert(gVertices.end(), corners, corners + 8);
         for (int c = 0; c < 4; c++)
         {
            const float colour[4] = {q.r, q.g, q.b, 1.0f};
            gColours.insert(gColours.end(), colour, colour + 4);
         }
      }
   }

   void setView()
   {
      glViewport(0, 0, Width, Height);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, Width, Height, 0, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glDisable(GL_TEXTURE_2D);
   }

   k2dDebugStats gStats;

   void sceneFrame()
   {
      glClear(GL_COLOR_BUFFER_BIT);
      gGraph->drawScene(RectF(0, 0, Width, Height), 0xFFFFFFFFu, 0xFFFFFFFFu, &gStats);
      glFinish();
   }

   void bareFrame()
   {
      gBare.clear(GL_COLOR_BUFFER_BIT);
      gBare.disable(GL_BLEND);
      gBare.enableClientState(GL_VERTEX_ARRAY);
      gBare.enableClientState(GL_COLOR_ARRAY);
      gBare.vertexPointer(2, GL_FLOAT, 0, gVertices.data());
      gBare.colorPointer(4, GL_FLOAT, 0, gColours.data());
      gBare.drawArrays(GL_QUADS, 0, GLsizei(gVertices.size() / 2));
      gBare.disableClientState(GL_COLOR_ARRAY);
      gBare.disableClientState(GL_VERTEX_ARRAY);
      gBare.finish();
   }

   template <typename F>
   double msPerFrame(F frame, int frames)
   {
      return bench::millisecondsPerFrame([&](int) { frame(); }, frames);
   }

   void BM_SceneDraw(benchmark::State& state)
   {
      for (auto _ : state)
         sceneFrame();
   }

   void BM_BareVertexArray(benchmark::State& state)
   {
      for (auto _ : state)
         bareFrame();
   }

   template <typename T>
   T bareEntry(void* gl, const char* name)
   {
      return reinterpret_cast<T>(dlsym(gl, name));
   }
}

BENCHMARK(BM_SceneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareVertexArray)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   Sim::startSim();

   if (!gGL.open("scene draw bench", Width, Height, bench::DefaultAttributes))
      return 1;
   SDL_GL_SetSwapInterval(0);
   void* gl = dlopen("libGL.so.1", RTLD_NOW);
   gBare.clear = bareEntry<ClearFn>(gl, "glClear");
   gBare.finish = bareEntry<FinishFn>(gl, "glFinish");
   gBare.enableClientState = bareEntry<EnableClientStateFn>(gl, "glEnableClientState");
   gBare.disableClientState = bareEntry<EnableClientStateFn>(gl, "glDisableClientState");
   gBare.vertexPointer = bareEntry<PointerFn>(gl, "glVertexPointer");
   gBare.colorPointer = bareEntry<PointerFn>(gl, "glColorPointer");
   gBare.drawArrays = bareEntry<DrawArraysFn>(gl, "glDrawArrays");
   gBare.disable = bareEntry<EnableFn>(gl, "glDisable");

   std::vector<Quad> quads = makeQuads();
   makeScene(quads);
   makeArrays(quads);
   setView();

   // Warm both paths, then measure them side by side, taking turns over
   // several rounds so that a change in the machine's load treats both
   // alike; each side's best round counts.
   msPerFrame(sceneFrame, 10);
   msPerFrame(bareFrame, 10);
   double scene = 0.0, bare = 0.0;
   for (int round = 0; round < Rounds; round++)
   {
      const double s = msPerFrame(sceneFrame, Frames / Rounds);
      const double b = msPerFrame(bareFrame, Frames / Rounds);
      scene = round == 0 ? s : std::min(scene, s);
      bare = round == 0 ? b : std::min(bare, b);
   }
   std::printf("%d objects on 32 layers, \"Y Axis\" sort, %dx%d offscreen, best of %d rounds of %d frames: scene "
               "draw %.3f ms (%u drawn, %u sorted), bare GL vertex array %.3f ms, ratio %.2f\n",
               ObjectCount, Width, Height, Rounds, Frames / Rounds, scene, gStats.actualRenders,
               gStats.sortedObjects, bare, scene / bare);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();

   gGraph->dispose();
   gGL.close();
   Sim::stopSim();
   Con::stopConsole();
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
