// Shapes: files written by the tests' own generator (every version of the
// format) loaded through the resource manager, the derived data, the
// writer's round trip, the older layouts, and damaged files refused with a
// console error.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/core/resourceFixture.h"
#include "fixtures/shapeFileWriter.h"
#include "unit/ts/shapeTestUtil.h"
#include "testUtil.h"

#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
   using namespace shapegen;

   using shapetest::ShapePtr;
   using shapetest::readShape;

   std::string writeShape(TSShape& shape)
   {
      simtest::StringStream out;
      EXPECT_TRUE(shape.write(out));
      return out.text;
   }

   template <class T>
   bool sameBlock(const BlockArray<T>& a, const BlockArray<T>& b)
   {
      return a.count == b.count && (a.count == 0 || std::memcmp(a.data, b.data, sizeof(T) * size_t(a.count)) == 0);
   }

   template <class T>
   bool sameVector(const Vector<T>& a, const Vector<T>& b)
   {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.address(), b.address(), sizeof(T) * a.size()) == 0);
   }

   class TSShapeFileTest : public ::testing::Test
   {
   protected:
      void SetUp() override { contest::ensureConsole(); }
   };
}

// The sample shape, loaded by its file name through the resource manager.
TEST_F(TSShapeFileTest, SampleShapeLoadsThroughItsFileNameWithItsDerivedData)
{
   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   registerShapeResourceType();
   testutil::writeFile("shapeSampleLoad.qts", writeBuffered(sampleShape(), 24));
   Resource<TSShape> res(gResourceManager->load("shapeSampleLoad.qts", ResourceKind::Shape));
   ASSERT_TRUE(res.get());
   TSShape& s = *res;

   EXPECT_EQ(24, s.readVersion);
   EXPECT_EQ(117, s.exporterVersion);
   EXPECT_TRUE(s.modernLayout);
   EXPECT_EQ(4, s.nodes.count);
   EXPECT_EQ(4, s.objects.count);
   EXPECT_EQ(1, s.decals.count);
   EXPECT_EQ(2, s.subShapeFirstNode.count);
   EXPECT_EQ(4, s.details.count);
   ASSERT_EQ(7, s.meshes.count);
   EXPECT_EQ(3u, s.sequences.size());
   EXPECT_EQ(2u, s.triggers.size());
   EXPECT_EQ(2u, s.groundTranslations.size());
   EXPECT_EQ(8.0f, s.smallestVisibleSize);

   // Every mesh kind, in its slot.
   EXPECT_EQ(S32(TSShape::StandardMeshType), s.meshAt(0)->getMeshType());
   EXPECT_EQ(s.meshAt(0)->verts.data, s.meshAt(1)->verts.data) << "a lower detail shares its parent's vertices";
   EXPECT_EQ(S32(TSShape::SkinMeshType), s.meshAt(2)->getMeshType());
   EXPECT_EQ(S32(TSShape::SortedMeshType), s.meshAt(3)->getMeshType());
   EXPECT_EQ(nullptr, s.meshes[4]);
   EXPECT_EQ(U8(TSShape::DecalMeshType), s.meshTypes[6]);
   EXPECT_EQ(nullptr, s.meshAt(6));

   // Node and object lists in index order.
   EXPECT_EQ(1, s.nodes[0].firstChild);
   EXPECT_EQ(2, s.nodes[1].nextSibling);
   EXPECT_EQ(-1, s.nodes[2].nextSibling);
   EXPECT_EQ(-1, s.nodes[3].firstChild);
   EXPECT_EQ(2, s.nodes[0].firstObject);
   EXPECT_EQ(0, s.nodes[2].firstObject);
   EXPECT_EQ(0, s.objects[0].firstDecal);

   // The largest scale kind of the sequences.
   EXPECT_EQ(U32(TSShape::ArbitraryScale), s.flags & TSShape::ScaleKinds);

   // Fades: detail sizes 128, 32, then a billboard (8), then one outside the
   // chain (-1).
   const F32 fades[4][2] = {{-1.0f, -1.0f}, {0.15f, 0.1f}, {0.0f, -1.0f}, {0.0f, 0.0f}};
   for (S32 d = 0; d < 4; d++)
   {
      EXPECT_FLOAT_EQ(fades[d][0], s.alphaIn[d]) << d;
      EXPECT_FLOAT_EQ(fades[d][1], s.alphaOut[d]) << d;
   }
   // Polygons: quad 2 + skin 1 + sorted 1; the low detail's strip of 4; the
   // collision triangle of the second subshape.
   EXPECT_EQ(4, s.details[0].polyCount);
   EXPECT_EQ(2, s.details[1].polyCount);
   EXPECT_EQ(1, s.details[3].polyCount);
   // The glass object is its subshape's first translucent one; the second
   // subshape has none.
   EXPECT_EQ(2, s.subShapeFirstTranslucentObject[0]);
   EXPECT_EQ(4, s.subShapeFirstTranslucentObject[1]);
   EXPECT_TRUE(s.flags & TSShape::ShapeHasTranslucency);
   // Vertex-buffer starts: 4 + 3 + 3 + 3.
   EXPECT_EQ(13, s.vertexTotal);
   EXPECT_EQ(4, s.meshAt(2)->vertexBufferStart);
   EXPECT_EQ(7, s.meshAt(3)->vertexBufferStart);

   // Lookups.
   EXPECT_EQ(2, s.lookupName("ARM"));
   EXPECT_EQ(-1, s.lookupName("noSuchShapeName"));
   EXPECT_EQ(0, s.lookupSequence(s.lookupName("run")));
   EXPECT_EQ(-1, s.lookupSequence(s.lookupName("box")));
   EXPECT_EQ(3, s.lookupDetail(s.lookupName("collision")));
   EXPECT_EQ(1, s.lookupNode(2));

   // Sequences: dirty flags derived when read.
   const ShapeSequence& run = s.sequences[0];
   EXPECT_EQ(U32(ShapeSequence::DirtyTransforms | ShapeSequence::DirtyVisibility | ShapeSequence::DirtyIfl),
             run.dirtyFlags);
   EXPECT_EQ(U32(ShapeSequence::DirtyTransforms | ShapeSequence::DirtyDecal), s.sequences[1].dirtyFlags);

   // The material list, with the image-list slot nameless.
   ASSERT_TRUE(s.materialList);
   EXPECT_EQ(3u, s.materialList->size());
   EXPECT_EQ(nullptr, s.materialList->getMaterialName(2));

   // Saved by the engine, moved, and loaded back by its new name.
   testutil::writeFile("shapeSampleSaved.qts", writeShape(s));
   ASSERT_EQ(0, std::rename("shapeSampleSaved.qts", "shapeSampleMoved.qts"));
   Resource<TSShape> moved(gResourceManager->load("shapeSampleMoved.qts", ResourceKind::Shape));
   ASSERT_TRUE(moved.get());
   EXPECT_NE(res.get(), moved.get());
   EXPECT_EQ(4, moved->details[0].polyCount);
   EXPECT_EQ(13, moved->vertexTotal);
   EXPECT_EQ(3u, moved->sequences.size());
}

// Writing gives what the reader accepts: an equal shape, and a second write
// byte for byte the same as the first.
TEST_F(TSShapeFileTest, WriteReadRoundTripIsEqualAndStable)
{
   ShapePtr first = readShape(writeBuffered(sampleShape(), 24));
   ASSERT_TRUE(first);
   std::string bytes = writeShape(*first);
   contest::CapturedOutput out;
   ShapePtr second = readShape(bytes);
   ASSERT_TRUE(second) << (out.texts().empty() ? "" : out.texts().back());
   EXPECT_EQ(bytes, writeShape(*second));

   // The size words: total = start of the byte part + its words.
   U32 words[4];
   std::memcpy(words, bytes.data(), 16);
   EXPECT_EQ(U32(117 << 16 | 24), words[0]);
   EXPECT_LE(words[2], words[3]);
   EXPECT_LE(words[3], words[1]);

   TSShape& a = *first;
   TSShape& b = *second;
   EXPECT_TRUE(sameBlock(a.nodes, b.nodes));
   EXPECT_TRUE(sameBlock(a.objects, b.objects));
   EXPECT_TRUE(sameBlock(a.decals, b.decals));
   EXPECT_TRUE(sameBlock(a.iflMaterials, b.iflMaterials));
   EXPECT_TRUE(sameBlock(a.objectStates, b.objectStates));
   EXPECT_TRUE(sameBlock(a.decalStates, b.decalStates));
   EXPECT_TRUE(sameBlock(a.details, b.details));
   EXPECT_TRUE(sameBlock(a.defaultRotations, b.defaultRotations));
   EXPECT_TRUE(sameBlock(a.defaultTranslations, b.defaultTranslations));
   EXPECT_TRUE(sameBlock(a.subShapeObjectCount, b.subShapeObjectCount));
   EXPECT_TRUE(sameVector(a.nodeRotations, b.nodeRotations));
   EXPECT_TRUE(sameVector(a.nodeTranslations, b.nodeTranslations));
   EXPECT_TRUE(sameVector(a.nodeUniformScales, b.nodeUniformScales));
   EXPECT_TRUE(sameVector(a.nodeAlignedScales, b.nodeAlignedScales));
   EXPECT_TRUE(sameVector(a.nodeArbitraryScaleRotations, b.nodeArbitraryScaleRotations));
   EXPECT_TRUE(sameVector(a.groundTranslations, b.groundTranslations));
   EXPECT_TRUE(sameVector(a.triggers, b.triggers));
   EXPECT_TRUE(sameVector(a.names, b.names));
   ASSERT_EQ(a.sequences.size(), b.sequences.size());
   for (U32 i = 0; i < a.sequences.size(); i++)
   {
      EXPECT_EQ(0, std::memcmp(&a.sequences[i], &b.sequences[i], sizeof(ShapeSequence))) << i;
   }
   for (S32 m = 0; m < a.meshes.count; m++)
   {
      const TSMesh* ma = a.meshAt(m);
      const TSMesh* mb = b.meshAt(m);
      ASSERT_EQ(ma == nullptr, mb == nullptr) << m;
      if (!ma)
         continue;
      EXPECT_EQ(ma->meshFlags, mb->meshFlags);
      EXPECT_TRUE(sameBlock(ma->verts, mb->verts)) << m;
      EXPECT_TRUE(sameBlock(ma->normals, mb->normals)) << m;
      EXPECT_TRUE(sameBlock(ma->indices, mb->indices)) << m;
      EXPECT_TRUE(sameBlock(ma->primitives, mb->primitives)) << m;
      EXPECT_TRUE(sameBlock(ma->mergeIndices, mb->mergeIndices)) << m;
   }
   const DecalMesh* da = reinterpret_cast<const DecalMesh*>(a.meshes[6]);
   const DecalMesh* db = reinterpret_cast<const DecalMesh*>(b.meshes[6]);
   EXPECT_TRUE(sameBlock(da->texGenT, db->texGenT));
   EXPECT_EQ(4, db->texGenS.count);
}

TEST_F(TSShapeFileTest, MeshRadiiOutsideTheIntegerRangeAreWrittenAtItsEnds)
{
   // A file stores a mesh's radius as an integer; a radius from a damaged
   // file (0x7FFFFFFE reads as 2^31) or huge vertices is written as the
   // nearest integer, one that is no number as 0.
   const F32 inf = std::numeric_limits<F32>::infinity();
   struct Case
   {
      F32 radius;
      S32 written;
   } cases[] = {
      {2147483648.0f, 2147483647}, {1.0e38f, 2147483647},        {inf, 2147483647},
      {-3.0e9f, -2147483647 - 1},  {std::nanf(""), 0},          {123.9f, 123},
      {-2147483648.0f, -2147483647 - 1},
   };
   ShapePtr shape = readShape(writeBuffered(sampleShape(), 24));
   ASSERT_TRUE(shape);
   std::vector<TSMesh*> meshes;
   for (S32 m = 0; m < shape->meshes.count; m++)
      if (TSMesh* mesh = shape->meshAt(m))
         meshes.push_back(mesh);
   ASSERT_FALSE(meshes.empty());
   for (const Case& c : cases)
   {
      for (TSMesh* mesh : meshes)
         mesh->radius = c.radius;
      ShapePtr again = readShape(writeShape(*shape));
      ASSERT_TRUE(again) << c.radius;
      for (S32 m = 0; m < again->meshes.count; m++)
      {
         if (const TSMesh* mesh = again->meshAt(m))
         {
            EXPECT_EQ(mesh->radius, F32(c.written)) << c.radius << " mesh " << m;
         }
      }
   }
}

TEST_F(TSShapeFileTest, VersionWordsAndTheCurrentLayoutBranches)
{
   contest::CapturedOutput out;
   Shape s = sampleShape();
   std::string bytes = writeBuffered(s, 24);
   bytes[0] = 25;
   EXPECT_FALSE(readShape(bytes));
   EXPECT_TRUE(out.saw("Error: attempt to load a version 25 qts-shape, can currently only load version 24 and before."));

   // Version 23: no ground frames (the sequence's are dropped for the test).
   s.groundTrans.clear();
   s.groundRot.clear();
   s.sequences[0].groundCount = 0;
   ShapePtr v23 = readShape(writeBuffered(s, 23));
   ASSERT_TRUE(v23);
   EXPECT_TRUE(v23->groundTranslations.empty());
   EXPECT_TRUE(v23->modernLayout);
   EXPECT_EQ(3u, v23->sequences.size());
}

// ---------------------------------------------------------------------------
// Older layouts, written by the generator from the format's tables.

namespace
{
   // Seven objects in three subshapes (first objects 0, 2 and 5), a decal,
   // two skins at two details, one sequence rotating nodes 1 and 2.
   Shape olderShape(int v)
   {
      Shape s;
      s.exporterVersion = 100;
      s.names = {"", "oldRoot", "oldA", "oldB", "oldObject", "oldDecal", "oldHigh", "oldLow", "oldWave"};
      s.nodes = {1, -1, 2, 0, 3, 0};
      for (int o = 0; o < 7; o++)
         s.objects.insert(s.objects.end(), {4, 1, o, o % 3});
      s.decals = {5, 1, 7, 0};
      s.subFirstNode = {0, 1, 2};
      s.subFirstObject = {0, 2, 5};
      s.subFirstDecal = {0, 1, 1};
      s.subNodeCount = {1, 1, 1};
      s.subObjectCount = {2, 3, 2};
      s.subDecalCount = {1, 0, 0};
      for (int n = 0; n < 3; n++)
      {
         s.defaultRot.insert(s.defaultRot.end(), {0, 0, 0, 32767});
         s.defaultTrans.insert(s.defaultTrans.end(), {0, float(n), 0});
      }
      // Keys member by member (node 1: keys 0 and 1, node 2: keys 0 and 1);
      // files below version 17 store them key by key.
      const int16_t keys[4] = {100, 101, 200, 201};
      for (int i = 0; i < 4; i++)
      {
         int k = v < 17 ? (i % 2) * 2 + i / 2 : i;
         s.rot.insert(s.rot.end(), {keys[k], 0, 0, 32767});
         s.trans.insert(s.trans.end(), {float(keys[k]), 0, 0});
      }
      s.objectStates = std::vector<float>(7, 1.0f);
      s.objectStateFrames = Ints(14, 0);
      s.decalStates = {0};
      s.details = {{6, 0, 0, 64.0f}, {7, 0, 0, 16.0f}};
      s.smallestSize = 16;
      s.smallestDetail = 1;
      for (int o = 0; o < 7; o++)
         s.meshes.push_back(triangleMesh(0));
      Mesh decal;
      decal.type = Decal;
      decal.prims = {{0, 3, 0}};
      decal.indices = {0, 1, 2};
      decal.startPrimitive = {0};
      if (v >= 19)
      {
         decal.texGenS = {1, 0, 0, 0};
         decal.texGenT = {0, 1, 0, 0};
      }
      s.meshes.push_back(decal);
      Sequence wave;
      wave.name = 8;
      wave.keys = 2;
      wave.flags = 0x10;
      wave.rot.set(1).set(2);
      wave.trans = wave.rot;
      // Bases count the node states, the nodes' own first, below version 22.
      wave.baseRot = wave.baseTrans = v < 22 ? 3 : 0;
      wave.baseObjectState = 7;
      s.sequences = {wave};
      s.oldKeys = {3, 7, 1};
      s.meshList = {0, 1, 2, 3, 4, 5, 6, 7, -1};
      Material stone;
      stone.name = "oldStone";
      Material mist;
      mist.name = "oldMist";
      mist.flags = 0x04;
      s.materials = {stone, mist};
      for (int k = 0; k < 2; k++)
      {
         Mesh skin;
         skin.type = Skin;
         skin.tverts = {0, 0, 1, 0, 0, 1};
         skin.initialVerts = {0, 0, 0, 1, 0, float(k), 2, 0, 0};
         skin.initialNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
         skin.prims = {{0, 3, 0}};
         skin.indices = {0, 1, 2};
         skin.vertsPerFrame = 3;
         skin.bones = translation(0, 0, 0);
         skin.weightVerts = {0, 1, 2};
         skin.weightBones = {0, 0, 0};
         skin.weights = {1, 1, 1};
         skin.boneNodes = {1};
         s.skins.push_back(skin);
      }
      s.skinFirst = {0, 1};
      return s;
   }
}

TEST_F(TSShapeFileTest, OlderVersionsGiveTheExpectedStructure)
{
   for (int v : {13, 16, 17, 18, 20, 22})
   {
      SCOPED_TRACE(v);
      contest::CapturedOutput out;
      Shape spec = olderShape(v);
      std::string bytes = v <= 18 ? writeOld(spec, v) : writeBuffered(spec, v);
      ShapePtr s = readShape(bytes);
      ASSERT_TRUE(s) << (out.texts().empty() ? "" : out.texts().back());
      EXPECT_EQ(v <= 18, out.saw("... Shape with old version."));
      EXPECT_EQ(v, s->readVersion);
      EXPECT_FALSE(s->modernLayout);

      // Subshape object counts from the first indices.
      ASSERT_EQ(3, s->subShapeObjectCount.count);
      EXPECT_EQ(2, s->subShapeObjectCount[0]);
      EXPECT_EQ(3, s->subShapeObjectCount[1]);
      EXPECT_EQ(2, s->subShapeObjectCount[2]);

      // The two skins became one object with a mesh per detail.
      ASSERT_EQ(8, s->objects.count);
      const ShapeObject& skinObject = s->objects[7];
      EXPECT_EQ(2, skinObject.meshCount);
      EXPECT_EQ(-1, skinObject.nodeIndex);
      const TSMesh* high = s->meshAt(skinObject.firstMesh);
      const TSMesh* low = s->meshAt(skinObject.firstMesh + 1);
      ASSERT_TRUE(high && low);
      EXPECT_EQ(S32(TSShape::SkinMeshType), high->getMeshType());
      EXPECT_FLOAT_EQ(1.0f, static_cast<const TSSkinMesh*>(low)->initialVerts[1].z);
      EXPECT_EQ(s->meshes.count, skinObject.firstMesh + 2);
      EXPECT_EQ(8, s->objectStates.count);
      EXPECT_FLOAT_EQ(1.0f, s->objectStates[7].visibility);
      // (Below version 17 the old key record sets the base: no object keys, 0.)
      EXPECT_EQ(v < 17 ? 1 : 8, s->sequences[0].baseObjectState);

      // A version-13 file gets a default -1 state per decal ahead of its own.
      if (v == 13)
      {
         ASSERT_EQ(2, s->decalStates.count);
         EXPECT_EQ(-1, s->decalStates[0].frame);
         EXPECT_EQ(0, s->decalStates[1].frame);
      }
      else
      {
         EXPECT_EQ(1, s->decalStates.count);
      }
      // Below version 16 the mesh index list gives a slot per entry.
      if (v < 16)
      {
         EXPECT_EQ(nullptr, s->meshes[8]);
      }

      // The keys, member by member whatever the file's order.
      const ShapeSequence& wave = s->sequences[0];
      EXPECT_EQ(2, wave.keyframeCount);
      EXPECT_EQ(U32(ShapeSequence::SequenceCyclic), wave.flags & ShapeSequence::SequenceCyclic);
      ASSERT_LE(U32(wave.baseRotation + 4), s->nodeRotations.size());
      for (S32 i = 0; i < 4; i++)
         EXPECT_EQ(S16(100 + (i / 2) * 100 + i % 2), s->nodeRotations[U32(wave.baseRotation + i)].x) << i;

      // Old bounds are recomputed from the vertices.
      const TSMesh* tri = s->meshAt(0);
      ASSERT_TRUE(tri);
      if (v < 19)
      {
         EXPECT_FLOAT_EQ(2.0f, tri->bounds.max.x);
      }
      EXPECT_EQ(16.0f, s->smallestVisibleSize);
      EXPECT_EQ(1, s->smallestVisibleDetail);

      // Old material flags: a translucent material without wrapping from an
      // older exporter gets cleared mip borders; below 16 no environment map.
      ASSERT_TRUE(s->materialList);
      U32 mist = s->materialList->getFlags(1);
      EXPECT_EQ(v <= 18, (mist & TSMaterialList::ZeroBorderMipMap) != 0);
      EXPECT_EQ(v < 16, (mist & TSMaterialList::NeverEnvMap) != 0);
   }
}

// ---------------------------------------------------------------------------
// Damaged files.

TEST_F(TSShapeFileTest, DamagedFilesFailWithAConsoleError)
{
   struct Case
   {
      const char* what;
      std::string bytes;
   };
   std::vector<Case> cases;
   const std::string good = writeBuffered(sampleShape(), 24);
   for (size_t cut : {size_t(2), size_t(10), size_t(40), good.size() / 2, good.size() - 60, good.size() - 3})
      cases.push_back({"truncated", good.substr(0, cut)});

   auto variant = [&cases](const char* what, void (*change)(Shape&), int v = 24) {
      Shape s = sampleShape();
      change(s);
      cases.push_back({what, writeBuffered(s, v)});
   };
   variant("huge node count", [](Shape& s) { s.nodes.insert(s.nodes.end(), {1, 0}); s.defaultRot.resize(20); });
   variant("parent after child", [](Shape& s) { s.nodes[3] = 2; });
   variant("parent out of range", [](Shape& s) { s.nodes[7] = 9; });
   variant("object mesh range", [](Shape& s) { s.objects[1] = 40; });
   variant("object node", [](Shape& s) { s.objects[3] = 4; });
   variant("decal object", [](Shape& s) { s.decals[3] = 7; });
   variant("subshape objects", [](Shape& s) { s.subObjectCount[1] = 3; });
   variant("detail subshape", [](Shape& s) { s.details[0].subShape = 2; });
   variant("unknown mesh type", [](Shape& s) { s.meshes[4].type = 7; });
   variant("index past the vertices", [](Shape& s) { s.meshes[0].indices[2] = 4; });
   variant("primitive past the indices", [](Shape& s) { s.meshes[0].prims[0].count = 9; });
   variant("parent mesh later", [](Shape& s) { s.meshes[1].parent = 5; });
   variant("skin weight bone", [](Shape& s) { s.meshes[2].weightBones[3] = 2; });
   variant("skin bone node", [](Shape& s) { s.meshes[2].boneNodes[1] = 4; });
   variant("cluster cycle", [](Shape& s) { s.meshes[3].clusters[1][6] = 0; });
   variant("cluster past primitives", [](Shape& s) { s.meshes[3].clusters[0][1] = 3; });
   variant("decal index past its object's vertices", [](Shape& s) { s.meshes[6].indices[0] = 9; });
   variant("material past the list", [](Shape& s) { s.meshes[5].prims[0].material = 3; });
   variant("sequence rotation base", [](Shape& s) { s.sequences[0].baseRot = 1; });
   variant("sequence mask past the nodes", [](Shape& s) { s.sequences[0].rot.set(4); });
   variant("sequence triggers", [](Shape& s) { s.sequences[0].triggerCount = 3; });
   variant("sequence ground frames", [](Shape& s) { s.sequences[0].firstGround = 1; });
   variant("bit set of seven words", [](Shape& s) { s.sequences[1].vis.forceCount = 7; });
   variant("name index", [](Shape& s) { s.objects[0] = 99; });
   variant("image-list slot", [](Shape& s) { s.ifls[1] = 3; });
   variant("negative count", [](Shape& s) { s.meshes[0].merge = {}; s.meshes[0].prims[0].start = -2; });
   variant("old skins per detail", [](Shape& s) { s.skinFirst = {0, 5, 0, 0}; s.skins.push_back(s.meshes[2]); }, 22);

   // A guard out of step: one byte of the first guard in the 8-bit part.
   {
      std::string bytes = good;
      U32 words[4];
      std::memcpy(words, bytes.data(), 16);
      bytes[16 + size_t(words[3]) * 4] = 9;
      cases.push_back({"guard", bytes});
   }
   // Size words that promise more than the file holds.
   {
      std::string bytes = good;
      U32 huge = 0x40000000u;
      std::memcpy(&bytes[4], &huge, 4);
      cases.push_back({"size words", bytes});
   }

   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      ShapePtr shape = readShape(c.bytes);
      EXPECT_FALSE(shape) << c.what;
      bool error = false;
      for (const contest::Message& m : out.messages())
         error = error || m.level == ConsoleLevelError;
      EXPECT_TRUE(error) << c.what;
   }
}

TEST_F(TSShapeFileTest, OlderDamagedFilesFail)
{
   std::vector<std::string> cases;
   const std::string good = writeOld(olderShape(16), 16);
   for (size_t cut : {size_t(6), size_t(60), good.size() / 2, good.size() - 5})
      cases.push_back(good.substr(0, cut));
   Shape s = olderShape(16);
   s.oldKeys = {900, 0, 0};
   cases.push_back(writeOld(s, 16));
   s = olderShape(18);
   s.skins[0].weights.pop_back();
   cases.push_back(writeOld(s, 18));
   s = olderShape(18);
   s.meshes[2].type = 9;
   cases.push_back(writeOld(s, 18));
   for (const std::string& bytes : cases)
   {
      contest::CapturedOutput out;
      EXPECT_FALSE(readShape(bytes));
      EXPECT_FALSE(out.messages().empty());
   }
}
