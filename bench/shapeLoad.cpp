// Shape loading: the two-pass load of a shape file of 200,000 vertices (eight
// meshes of 25,000, each a grid of triangles) against TinyGLTF loading the
// same mesh data (positions, normals, texture coordinates, 16-bit indices)
// as a binary glTF file from memory. Both read from a buffer already in
// memory, so the file system plays no part.
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "fixtures/shapeFileWriter.h"
#include "ts/tsShape.h"

#include <benchmark/benchmark.h>
#include <tiny_gltf.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
   // The summary line in main spells out 200,000 as plain text, so it has to change together with
   // these three values.
   const int Meshes = 8;
   const int GridW = 250;
   const int GridH = 100; // 25,000 vertices a mesh

   // A grid mesh: positions, normals, coordinates, and as many whole
   // triangles as 16-bit starts allow.
   shapegen::Mesh gridMesh(int which)
   {
      // Rows are written one after another, which puts vertex (x, y) at index y * GridW + x. The
      // triangle loop below relies on that.
      shapegen::Mesh m;
      for (int y = 0; y < GridH; y++)
         for (int x = 0; x < GridW; x++)
         {
            // Using the mesh number as z gives each mesh its own plane, so the eight meshes do not
            // hold identical data.
            m.verts.insert(m.verts.end(), {float(x), float(y), float(which)});
            m.normals.insert(m.normals.end(), {0.0f, 0.0f, 1.0f});
            m.tverts.insert(m.tverts.end(), {float(x) / GridW, float(y) / GridH});
         }
      // The full grid would need 99 * 249 * 6 = 147,906 indices. The cap of 65,532 is a multiple
      // of 6 and is reached after 43 full rows and 215 cells of the next. Both loops test it, so
      // the outer one ends too.
      for (int y = 0; y + 1 < GridH && m.indices.size() + 6 <= 65532; y++)
         for (int x = 0; x + 1 < GridW && m.indices.size() + 6 <= 65532; x++)
         {
            int a = y * GridW + x;
            m.indices.insert(m.indices.end(), {a, a + 1, a + GridW, a + 1, a + GridW + 1, a + GridW});
         }
      // Primitives of at most 32,766 indices (the count is 16-bit).
      for (size_t start = 0; start < m.indices.size(); start += 32766)
      {
         size_t n = m.indices.size() - start < 32766 ? m.indices.size() - start : 32766;
         m.prims.push_back({int32_t(start), int32_t(n), 0x10000000u});
      }
      m.vertsPerFrame = GridW * GridH;
      return m;
   }

   shapegen::Shape bigShape()
   {
      shapegen::Shape s;
      // Nodes, objects and details refer to these names by position, so the order matters: the
      // node uses 1, every object uses 2 and the detail uses 3.
      s.names = {"", "benchRoot", "benchGrid", "benchDetail"};
      s.nodes = {1, -1};
      s.subFirstNode = {0};
      s.subFirstObject = {0};
      s.subFirstDecal = {0};
      s.subNodeCount = {1};
      s.subObjectCount = {Meshes};
      s.subDecalCount = {0};
      s.defaultRot = {0, 0, 0, 32767};
      s.defaultTrans = {0, 0, 0};
      for (int i = 0; i < Meshes; i++)
      {
         // The i refers to the mesh pushed at the end of the same pass, so objects and meshes must
         // be added in step.
         s.objects.insert(s.objects.end(), {2, 1, i, 0});
         s.objectStates.push_back(1.0f);
         s.objectStateFrames.insert(s.objectStateFrames.end(), {0, 0});
         s.meshes.push_back(gridMesh(i));
      }
      s.details = {{3, 0, 0, 100.0f}};
      return s;
   }

   // The same meshes as a binary glTF file.
   std::string toGlb(const shapegen::Shape& s)
   {
      // All meshes share this one binary buffer, while the JSON lists grow as text beside it and
      // are joined at the end.
      std::string bin;
      std::string views, accessors, meshes, nodes;
      int view = 0;
      auto addView = [&](const void* data, size_t bytes, int target) {
         // Pads before taking the offset, so every view starts on a 4-byte boundary. An odd number
         // of 16-bit indices would otherwise leave the next floats misaligned.
         while (bin.size() % 4)
            bin += '\0';
         char text[160];
         std::snprintf(text, sizeof(text), "%s{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu,\"target\":%d}",
                       view ? "," : "", bin.size(), bytes, target);
         views += text;
         bin.append(static_cast<const char*>(data), bytes);
         // Returns the index of the view just written. The same counter, while still zero, tells
         // the format call above to leave out the leading comma.
         return view++;
      };
      int accessor = 0;
      auto addAccessor = [&](int v, int componentType, size_t count, const char* type, const std::string& extra) {
         char text[256];
         std::snprintf(text, sizeof(text), "%s{\"bufferView\":%d,\"componentType\":%d,\"count\":%zu,\"type\":\"%s\"%s}",
                       accessor ? "," : "", v, componentType, count, type, extra.c_str());
         accessors += text;
         return accessor++;
      };
      for (size_t i = 0; i < s.meshes.size(); i++)
      {
         const shapegen::Mesh& m = s.meshes[i];
         const size_t n = m.verts.size() / 3;
         // glTF requires bounds on position accessors. The limits start inverted so the first
         // vertex replaces them, and k % 3 selects the axis. Mesh 3 ends with a minimum of 0, 0, 3
         // and a maximum of 249, 99, 3.
         float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
         for (size_t k = 0; k < m.verts.size(); k++)
         {
            lo[k % 3] = std::min(lo[k % 3], m.verts[k]);
            hi[k % 3] = std::max(hi[k % 3], m.verts[k]);
         }
         char bounds[160];
         std::snprintf(bounds, sizeof(bounds), ",\"min\":[%g,%g,%g],\"max\":[%g,%g,%g]", lo[0], lo[1], lo[2], hi[0],
                       hi[1], hi[2]);
         // The inner call appends the data and its index goes straight into the accessor. 34962
         // and 34963 are the GL targets for vertex and index buffers, and 5126 and 5123 are the GL
         // types float and unsigned short.
         int pos = addAccessor(addView(m.verts.data(), m.verts.size() * 4, 34962), 5126, n, "VEC3", bounds);
         int nrm = addAccessor(addView(m.normals.data(), m.normals.size() * 4, 34962), 5126, n, "VEC3", "");
         int uv = addAccessor(addView(m.tverts.data(), m.tverts.size() * 4, 34962), 5126, n, "VEC2", "");
         // Narrowing loses nothing, because a mesh has 25,000 vertices and every index is below
         // that.
         std::vector<uint16_t> idx(m.indices.begin(), m.indices.end());
         int ind = addAccessor(addView(idx.data(), idx.size() * 2, 34963), 5123, idx.size(), "SCALAR", "");
         char text[200];
         std::snprintf(text, sizeof(text),
                       "%s{\"primitives\":[{\"attributes\":{\"POSITION\":%d,\"NORMAL\":%d,\"TEXCOORD_0\":%d},\"indices\":%d}]}",
                       i ? "," : "", pos, nrm, uv, ind);
         meshes += text;
         nodes += (i ? "," : "") + std::string("{\"mesh\":") + std::to_string(i) + "}";
      }
      // Both chunks of a binary glTF file must have lengths divisible by 4. The padding comes
      // first, because the JSON states the buffer's length and the chunk headers repeat the padded
      // sizes.
      while (bin.size() % 4)
         bin += '\0';
      std::string sceneNodes;
      for (size_t i = 0; i < s.meshes.size(); i++)
         sceneNodes += (i ? "," : "") + std::to_string(i);
      std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + sceneNodes +
                         "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors +
                         "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" +
                         std::to_string(bin.size()) + "}]}";
      // The JSON chunk is padded with spaces, which a parser skips, whereas zero bytes would not
      // be valid JSON.
      while (json.size() % 4)
         json += ' ';
      shapegen::ShapeBytes out;
      out.u32(0x46546C67u);
      out.u32(2);
      // The total covers the 12-byte file header and an 8-byte header before each of the two
      // chunks.
      out.u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
      out.u32(uint32_t(json.size()));
      out.u32(0x4E4F534Au);
      out.raw(json.data(), json.size());
      out.u32(uint32_t(bin.size()));
      out.u32(0x004E4942u);
      out.raw(bin.data(), bin.size());
      return out.data;
   }

   // Both buffers are filled once in main before any load. The loaders take no arguments and read
   // them from here.
   std::string gShapeFile;
   std::string gGlbFile;

   bool loadShape()
   {
      MemStream stream(U32(gShapeFile.size()), gShapeFile.data(), true, false);
      ResourceInstance* shape = createQtsResource(stream);
      bool ok = shape != nullptr;
      // Freeing the shape is part of every timed load, just as the glTF model in loadGlb is
      // destroyed on return. Deleting a null result does nothing.
      delete shape;
      return ok;
   }

   bool loadGlb()
   {
      tinygltf::TinyGLTF loader;
      tinygltf::Model model;
      std::string err, warn;
      return loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(gGlbFile.data()),
                                         unsigned(gGlbFile.size()));
   }

   void BM_ShapeLoad(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(loadShape());
      // Each benchmark counts the size of its own file, so the byte rates refer to different
      // amounts of data for the same meshes.
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gShapeFile.size()));
   }

   void BM_TinyGltfLoad(benchmark::State& state)
   {
      for (auto _ : state)
         benchmark::DoNotOptimize(loadGlb());
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gGlbFile.size()));
   }
}

BENCHMARK(BM_ShapeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyGltfLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   shapegen::Shape shape = bigShape();
   gShapeFile = shapegen::writeBuffered(shape, 24);
   gGlbFile = toGlb(shape);
   // Loads each fixture once before timing. The timing helper ignores the loaders' results, so a
   // failing load would otherwise pass as a fast one.
   if (!loadShape() || !loadGlb())
   {
      std::fprintf(stderr, "shapeLoad: a fixture did not load\n");
      return 1;
   }

   // Gives the mean time per run in milliseconds, not the best one.
   auto time = [](bool (*fn)(), int runs) {
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < runs; i++)
         fn();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
   };
   const int runs = 20;
   double engine = time(loadShape, runs);
   double reference = time(loadGlb, runs);
   std::printf("200,000-vertex shape (%zu bytes): two-pass shape load %.2f ms, TinyGLTF binary glTF (%zu bytes) "
               "%.2f ms, ratio %.2f\n",
               gShapeFile.size(), engine, gGlbFile.size(), reference, engine / reference);

   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // Torn down in the reverse order of set-up, after the last benchmark has run.
   StringTable::destroy();
   FrameAllocator::destroy();
   return 0;
}
