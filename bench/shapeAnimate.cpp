// Shape animation and drawing: node animation of 100 instances of a
// 60-node shape with two threads each (nanoseconds per node), skinning
// (vertices per second), and the frame time of 100 instances drawn
// offscreen (SDL_VIDEODRIVER=offscreen with Mesa). The shapes are built at
// run time with the tests' shape writer. No packaged library animates this
// format, so the figures stand alone; the node figure is printed beside a
// bare loop that multiplies the same number of matrices, as a floor.
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "fixtures/shapeFileWriter.h"
#include "math/mMathFn.h"
#include "math/mRect.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "qgl/textureManager.h"
#include "ts/tsMesh.h"
#include "ts/tsRenderState.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
   using namespace shapegen;
   using Clock = std::chrono::steady_clock;

   // The shape builder and the per-node divisions in main both use this count, so changing it
   // keeps the printed figures consistent.
   const int Nodes = 60;
   const int Instances = 100;
   // The skin is laid out in rows of 200 vertices, so both vertex counts should be multiples of
   // 200. Below 200 the row count that the bone formula divides by would be zero.
   const int SkinVerts = 20000;
   // The drawn shape's skin: 2,000 vertices (an ordinary game character's size).
   const int DrawnVerts = 2000;

   double seconds(Clock::time_point a, Clock::time_point b)
   {
      return std::chrono::duration<double>(b - a).count();
   }

   // A chain of 60 nodes; "walk" turns and moves every node over 8 keys,
   // "wave" (priority 1) moves every other node; a skin of 20,000 vertices
   // weighted to two bones each; one opaque material.
   std::string shapeBytes(int skinVerts)
   {
      Shape s;
      s.names = {""};
      for (int n = 0; n < Nodes; n++)
      {
         s.names.push_back("node" + std::to_string(n));
         s.nodes.insert(s.nodes.end(), {int32_t(s.names.size() - 1), n == 0 ? -1 : n - 1});
         s.defaultRot.insert(s.defaultRot.end(), {0, 0, 0, 32767});
         s.defaultTrans.insert(s.defaultTrans.end(), {0, 0, n == 0 ? 0.0f : 0.1f});
      }
      s.subFirstNode = {0};
      s.subNodeCount = {Nodes};
      s.subFirstObject = {0};
      s.subObjectCount = {1};
      s.subFirstDecal = {0};
      s.subDecalCount = {0};

      Mesh skin;
      skin.type = Skin;
      for (int v = 0; v < skinVerts; v++)
      {
         // Vertex 450 is column 50 of row 2, which gives x = -0.5 and z = 0.12.
         const float x = float(v % 200) * 0.01f - 1.0f, z = float(v / 200) * 0.06f;
         skin.initialVerts.insert(skin.initialVerts.end(), {x, 0, z});
         skin.initialNormals.insert(skin.initialNormals.end(), {0, -1, 0});
         skin.tverts.insert(skin.tverts.end(), {0, 0});
         // Spreads the rows evenly along the chain in integer arithmetic. With 100 rows, row 99
         // gives 99 * 59 / 100 = 58, so bone + 1 is at most 59, the last node.
         const int bone = (v / 200) * (Nodes - 1) / (skinVerts / 200);
         // The three weight arrays run in parallel with one entry per influence, so each vertex
         // appears twice and its two weights add up to 1.
         skin.weightVerts.insert(skin.weightVerts.end(), {v, v});
         skin.weightBones.insert(skin.weightBones.end(), {bone, bone + 1});
         skin.weights.insert(skin.weights.end(), {0.5f, 0.5f});
      }
      for (int b = 0; b < Nodes; b++)
      {
         // Undoes the default pose: node b rests at z = 0.1 * b, because each node after the root
         // sits 0.1 above its parent. The offset is the last element of the third row.
         const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.1f * b, 0, 0, 0, 1};
         skin.bones.insert(skin.bones.end(), m, m + 16);
         skin.boneNodes.push_back(b);
      }
      // The cap is a multiple of 6, so it never splits a cell's two triangles, and it keeps the
      // index count within a signed 16-bit value. The 2,000-vertex skin needs 9 * 199 * 6 = 10,746
      // indices and fits. The 20,000-vertex skin stops at the cap, so only its lower rows get
      // triangles, though all of its vertices carry weights.
      for (int row = 0; row + 1 < skinVerts / 200 && skin.indices.size() + 6 <= 32760; row++)
         for (int x = 0; x + 1 < 200 && skin.indices.size() + 6 <= 32760; x++)
         {
            const int a = row * 200 + x;
            // Row 1, column 3 gives a = 203 and the triangles 203, 204, 403 and 204, 404, 403.
            skin.indices.insert(skin.indices.end(), {a, a + 1, a + 200, a + 1, a + 201, a + 200});
         }
      skin.prims = {{0, int32_t(skin.indices.size()), 0}};
      skin.vertsPerFrame = skinVerts;
      s.names.push_back("skin");
      // Name indices are read back from the end of the list, so each one has to be taken right
      // after its name is pushed.
      s.objects = {int32_t(s.names.size() - 1), 1, 0, 0};
      s.meshes = {skin};
      s.objectStates = {1.0f};
      s.objectStateFrames = {0, 0};
      s.names.push_back("detail64");
      s.details = {{int32_t(s.names.size() - 1), 0, 0, 64.0f}};

      Sequence walk;
      s.names.push_back("walk");
      walk.name = int32_t(s.names.size() - 1);
      walk.flags = 0x10;
      walk.keys = 8;
      walk.duration = 2.0f;
      // Copied here so that wave takes over the flags, key count and duration while the node sets
      // are still empty. Copying after the loop below would also give it every node of walk.
      Sequence wave = walk;
      s.names.push_back("wave");
      wave.name = int32_t(s.names.size() - 1);
      wave.priority = 1;
      for (int n = 0; n < Nodes; n++)
      {
         walk.rot.set(n);
         walk.trans.set(n);
         // Picks nodes 1, 3, up to 59. These are 30 nodes, the same number as the Nodes / 2
         // members whose keys are written for wave.
         if (n % 2)
         {
            wave.rot.set(n);
            wave.trans.set(n);
         }
      }
      // Appends the keys member by member, all 8 keys of one node before the next. The bases are
      // taken before appending and count whole keys, not array elements: walk starts at 0 and wave
      // at 60 * 8 = 480.
      auto keys = [&](Sequence& q, int members) {
         q.baseRot = int32_t(s.rot.size() / 4);
         q.baseTrans = int32_t(s.trans.size() / 3);
         for (int m = 0; m < members; m++)
            for (int k = 0; k < q.keys; k++)
            {
               const float angle = 0.1f * float(k);
               // A quaternion about z, scaled to 16 bits. It holds the sine and cosine of half the
               // turn, so key 7 with angle 0.7 turns a node by 1.4 radians, and key 0 equals the
               // default rotation.
               s.rot.insert(s.rot.end(), {0, 0, int16_t(32767 * std::sin(angle)), int16_t(32767 * std::cos(angle))});
               s.trans.insert(s.trans.end(), {0.01f * k, 0, 0.1f});
            }
      };
      // Both calls must come before the sequences are copied into the shape, since they fill in
      // the bases. Their order also decides which keys come first.
      keys(walk, Nodes);
      keys(wave, Nodes / 2);
      s.sequences = {walk, wave};
      Material plain;
      plain.name = "plain";
      s.materials = {plain};
      return writeBuffered(s, 24);
   }

   TSShape* readShape(std::string bytes)
   {
      // The stream reads straight from the by-value parameter, which lives until the function
      // returns. A failed load comes back as null, which main checks, and the caller owns the
      // result.
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      return static_cast<TSShape*>(createQtsResource(stream));
   }

   struct Herd
   {
      // The three vectors share one index: walk[i] and wave[i] are threads of list[i]. The thread
      // pointers are plain and are not deleted here.
      std::vector<std::unique_ptr<TSShapeInstance>> list;
      std::vector<TSShapeThread*> walk, wave;

      Herd(TSShape* shape, bool materials)
      {
         for (int i = 0; i < Instances; i++)
         {
            list.emplace_back(new TSShapeInstance(shape, materials));
            TSShapeInstance* inst = list.back().get();
            walk.push_back(inst->createThread());
            wave.push_back(inst->createThread());
            // Sequence 1 is wave, the second entry in the shape's sequence list. The walk thread
            // stays as createThread returned it.
            inst->setThreadSequence(wave.back(), 1, 0.3f);
         }
      }
      void step(float dt)
      {
         for (size_t i = 0; i < list.size(); i++)
         {
            list[i]->advanceThreadTime(walk[i], dt);
            // The different rate makes the two threads drift apart, so the rounds do not keep
            // repeating one pairing of poses. Both threads move before the nodes are computed, so
            // the pose uses both new times.
            list[i]->advanceThreadTime(wave[i], dt * 1.3f);
            list[i]->animateCurrentDetail();
         }
      }
   };
}

int main()
{
   FrameAllocator::init(3145728);
   StringTable::create();
   // Declared before the herds, so the instances are destroyed before the shapes they were built
   // from.
   std::unique_ptr<TSShape> shape(readShape(shapeBytes(SkinVerts)));
   std::unique_ptr<TSShape> drawn(readShape(shapeBytes(DrawnVerts)));
   if (!shape || !drawn)
   {
      std::printf("shapeAnimate: the benchmark shape did not load\n");
      return 1;
   }

   // ---- node animation
   Herd set(shape.get(), false);
   const int Rounds = 200;
   // The fastest of five batches is kept, since other work on the machine can only make a batch
   // slower.
   double best = 1e9;
   for (int r = 0; r < 5; r++)
   {
      const auto a = Clock::now();
      for (int i = 0; i < Rounds; i++)
         set.step(1.0f / 60.0f);
      best = std::min(best, seconds(a, Clock::now()));
   }
   // One batch covers 200 * 100 * 60 = 1,200,000 nodes, so a best time of 0.12 seconds would print
   // as 100 ns. The work of both threads counts towards the same node.
   const double perNode = best / (double(Rounds) * Instances * Nodes) * 1e9;

   // The floor: one matrix product per node, nothing else.
   std::vector<MatrixF> local(Nodes), world(Nodes);
   double floorBest = 1e9;
   for (int r = 0; r < 5; r++)
   {
      const auto a = Clock::now();
      for (int i = 0; i < Rounds * Instances; i++)
         for (int n = 1; n < Nodes; n++)
            MathOps::matrixMultiply(world[n - 1], local[n], world[n]);
      floorBest = std::min(floorBest, seconds(a, Clock::now()));
   }
   const double floorPerNode = floorBest / (double(Rounds) * Instances * Nodes) * 1e9;
   std::printf("animateNodes: %d instances x %d nodes x 2 threads: %.1f ns per node (matrix-product floor %.1f ns, "
               "ratio %.1f)\n",
               Instances, Nodes, perNode, floorPerNode, perNode / floorPerNode);

   // ---- skinning
   TSSkinMesh* skin = static_cast<TSSkinMesh*>(shape->meshAt(0));
   TSShapeInstance* one = set.list[0].get();
   // The skin mesh takes its bone matrices from this global state. It points into the first
   // instance, whose pose the animation rounds above have already computed, and is cleared again
   // after the timing.
   gShapeRenderState.nodeTransforms = one->nodeTransforms.address();
   gShapeRenderState.nodeTransformCount = S32(one->nodeTransforms.size());
   double skinBest = 1e9;
   const int SkinRounds = 100;
   for (int r = 0; r < 5; r++)
   {
      const auto a = Clock::now();
      for (int i = 0; i < SkinRounds; i++)
         skin->updateSkin();
      skinBest = std::min(skinBest, seconds(a, Clock::now()));
   }
   gShapeRenderState.nodeTransforms = nullptr;
   std::printf("updateSkin: %.1f million vertices per second (2 bones a vertex)\n",
               double(SkinRounds) * SkinVerts / skinBest / 1e6);

   // ---- drawing 100 instances offscreen
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   // Still exits with 0, because the animation and skinning figures have been printed by now.
   if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      return 0;
   // Has to be set before the window is created. The drawing below uses the fixed matrix stack,
   // which a core profile does not offer.
   SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
   SDL_Window* window = SDL_CreateWindow("shapes", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
   SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
   // The short-circuit order matters: the context is made current before the GL functions are
   // loaded, and the extensions are bound last.
   if (!context || SDL_GL_MakeCurrent(window, context) != 0 || !loadGLLibraries("opengl32", "glu32") ||
       !bindGLExtensions())
   {
      std::printf("shapeAnimate: no offscreen GL context, drawing not measured\n");
      return 0;
   }
   Platform::storeWindowExtent(640, 480);
   // Without this, a swap could wait for the display's refresh and the frame time would measure
   // that wait.
   SDL_GL_SetSwapInterval(0);
   qgl::setViewport(RectI(0, 0, 640, 480));
   Herd drawnSet(drawn.get(), false);
   const int Frames = 30;
   double frameBest = 1e9;
   for (int r = 0; r < 3; r++)
   {
      const auto a = Clock::now();
      for (int f = 0; f < Frames; f++)
      {
         drawnSet.step(1.0f / 60.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         // The 24 by 18 extent has the same 4:3 proportions as the 640 by 480 viewport, so shapes
         // are not stretched.
         qgl::setProjection(-12, 12, -9, 9, 1, 100, true);
         glMatrixMode(GL_MODELVIEW);
         for (int i = 0; i < Instances; i++)
         {
            // Resets the matrix for each instance, or the offsets would add up. Instance 37 is
            // column 7 of row 3 and lands at x = 4, z = -3.2.
            glLoadIdentity();
            glTranslatef(-10.0f + 2.0f * float(i % 10), 20.0f, -8.0f + 1.6f * float(i / 10));
            drawnSet.list[size_t(i)]->render();
         }
         SDL_GL_SwapWindow(window);
      }
      // GL may still be working through queued commands, so the clock is read only after they have
      // finished.
      glFinish();
      frameBest = std::min(frameBest, seconds(a, Clock::now()) / Frames);
   }
   std::printf("frame: %d skinned instances (%d vertices each) animated and drawn offscreen: %.2f ms\n", Instances,
               DrawnVerts, frameBest * 1e3);
   unloadGLLibraries();
   SDL_GL_DeleteContext(context);
   SDL_DestroyWindow(window);
   return 0;
}
