// Shapes: meshes (primitive copying, polygon counts, skins, the detail
// morph), the shape material list and image lists, the sequence import and
// the shape constructor datablock used from script.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "fixtures/shapeFileWriter.h"
#include "unit/ts/shapeTestUtil.h"
#include "testUtil.h"

#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsRenderState.h"
#include "ts/tsShape.h"
#include "ts/tsShapeConstructor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
   using namespace shapegen;

   using shapetest::ShapePtr;
   using shapetest::readShape;
   using shapetest::importInto;

   // Sets up the console before each test, since reading and importing shapes report through it
   // and the failure tests capture that output.
   class TSShapePartsTest : public ::testing::Test
   {
   protected:
      void SetUp() override { contest::ensureConsole(); }
   };

   // A shape of one object whose single mesh is m.
   Shape oneMesh(const Mesh& m)
   {
      // Entries refer to each other by index: the node is name 1 with parent -1 (none), the object
      // is name 2 with 1 mesh from mesh 0 on node 0, and the detail is name 3. Changing names
      // therefore means renumbering, as importBase does.
      Shape s;
      s.names = {"", "partRoot", "partObject", "partDetail"};
      s.nodes = {1, -1};
      s.objects = {2, 1, 0, 0};
      s.subFirstNode = {0};
      s.subFirstObject = {0};
      s.subFirstDecal = {0};
      s.subNodeCount = {1};
      s.subObjectCount = {1};
      s.subDecalCount = {0};
      // Rotations are packed into 16-bit integers with 32767 standing for 1, so this is the
      // identity.
      s.defaultRot = {0, 0, 0, 32767};
      s.defaultTrans = {0, 0, 0};
      s.objectStates = {1};
      s.objectStateFrames = {0, 0};
      s.details = {{3, 0, 0, 10.0f}};
      s.meshes = {m};
      Material a;
      a.name = "partMaterial";
      s.materials = {a};
      return s;
   }
}

TEST_F(TSShapePartsTest, PrimitivesAreCopiedWithShortStripsDroppedAndCounted)
{
   Mesh m;
   m.verts = Floats(6 * 3, 0.0f);
   m.tverts = Floats(6 * 2, 0.0f);
   m.normals = Floats(6 * 3, 0.0f);
   m.vertsPerFrame = 6;
   // A strip of 6, a strip of 2 (dropped), a list of 9.
   m.indices = {0, 1, 2, 3, 4, 5, 0, 1, 0, 1, 2, 1, 2, 3, 2, 3, 4};
   // Each entry is start, count and material word. The ranges 0..5, 6..7 and 8..16 cover all 17
   // indices end to end. A strip needs 3 indices for its first triangle, so the strip of 2 draws
   // nothing.
   m.prims = {{0, 6, 0x40000000u}, {6, 2, 0x40000000u}, {8, 9, 0}};
   ShapePtr s = readShape(writeBuffered(oneMesh(m), 24));
   ASSERT_TRUE(s);
   const TSMesh* mesh = s->meshAt(0);
   ASSERT_EQ(2, mesh->primitives.count);
   EXPECT_EQ(0, mesh->primitives[0].start);
   EXPECT_EQ(6, mesh->primitives[1].start) << "starts renumbered after the dropped strip";
   EXPECT_EQ(9, mesh->primitives[1].count);
   // The dropped strip takes its two indices with it, 17 - 2 = 15, which is why the list moves
   // from start 8 to 6.
   EXPECT_EQ(15, mesh->indices.count);
   EXPECT_EQ(0, mesh->indices[6]);
   // A strip of n indices gives n - 2 triangles and a list n / 3, so 6 - 2 = 4 and 9 / 3 = 3.
   EXPECT_EQ(4 + 3, mesh->getPolyCount());
   EXPECT_EQ(7, s->details[0].polyCount);
}

TEST_F(TSShapePartsTest, SkinUpdateBlendsBonesAndTheMorphMovesOnlyMergedVertices)
{
   ShapePtr s = readShape(writeBuffered(sampleShape(), 24));
   ASSERT_TRUE(s);
   TSSkinMesh* skin = static_cast<TSSkinMesh*>(s->meshAt(2));
   // Node transforms: node 1 identity, node 2 moved by (0, 2, 0).
   MatrixF transforms[4];
   for (MatrixF& t : transforms)
      t.identity();
   transforms[2].setColumn(3, Point3F(0, 2, 0));
   // updateSkin takes no arguments and finds the node transforms through this global state, so
   // pointer and count must be set before the call.
   gShapeRenderState.nodeTransforms = transforms;
   gShapeRenderState.nodeTransformCount = 4;
   skin->updateSkin();
   // The array lives on this test's stack, so the global state must let go of it before the test
   // returns.
   gShapeRenderState.nodeTransforms = nullptr;
   gShapeRenderState.nodeTransformCount = 0;
   ASSERT_EQ(3, skin->verts.count);
   // Vertex 1: half of bone 0 (no move) and half of bone 1 (its own offset
   // (0, 1, 0) and node 2's (0, 2, 0)).
   EXPECT_FLOAT_EQ(1.0f, skin->verts[1].x);
   EXPECT_FLOAT_EQ(1.5f, skin->verts[1].y);
   // Vertex 2 shows the full move of bone 1, 1 + 2 = 3, where vertex 1 got half of it, 1.5.
   EXPECT_FLOAT_EQ(3.0f, skin->verts[2].y);
   // Both bones only translate, so blending must leave the normal along z.
   EXPECT_NEAR(1.0f, skin->normals[1].z, 0.01f);

   // The quad's last vertex merges into vertex 0; the others stay.
   TSMesh* quad = s->meshAt(0);
   // Done before the first morph, with the vertex count of the whole shape rather than of one
   // mesh.
   gShapeRenderState.growScratch(U32(s->vertexTotal));
   quad->morphForDetail(0.25f);
   // The argument is the share of its own position that a merging vertex keeps: 0.25 * 1 + 0.75 *
   // 0 = 0.25 between its y of 1 and vertex 0's y of 0.
   EXPECT_FLOAT_EQ(0.25f, quad->verts[3].y);
   EXPECT_FLOAT_EQ(1.0f, quad->verts[2].y);
   // The morph overwrites verts in place, so it has to be undone before the mesh is used at its
   // full shape again.
   quad->unmorph();
   EXPECT_FLOAT_EQ(1.0f, quad->verts[3].y);
   // Without merge indices nothing moves.
   TSMesh* collision = s->meshAt(5);
   collision->morphForDetail(0.0f);
   EXPECT_FLOAT_EQ(2.0f, collision->verts[1].x);
}

TEST_F(TSShapePartsTest, PackedQuatsBitSetsAndInterpolation)
{
   PackedQuat q;
   EXPECT_FLOAT_EQ(1.0f, q.toQuat().w);
   q.set(QuaternionF(0.5f, 0.0f, 0.0f, 0.0f));
   // 0.5 * 32767 is 16383.5, and packing cuts off the fraction instead of rounding up.
   EXPECT_EQ(16383, q.x);

   ShapeBitSet set;
   // On an empty set start is the capacity, 192, and end is 0, so a loop from start to end runs no
   // times.
   EXPECT_EQ(192, set.start());
   EXPECT_EQ(0, set.end());
   set.set(191);
   // end is one past the highest set bit, 191 + 1.
   EXPECT_EQ(192, set.end());
   set.clearAll();
   set.set(40);
   simtest::StringStream out;
   set.write(out);
   // After a leading 0 comes the number of data words, 2, then the words themselves. Bit 40 is bit
   // 8 of word 1, so they are 0 and 1 << 8 = 256; the four empty words above are not written.
   const U32 expected[4] = {0, 2, 0, 256};
   ASSERT_EQ(16u, out.text.size());
   EXPECT_EQ(0, std::memcmp(out.text.data(), expected, 16));
   // The limit is exclusive: testAny(41) looks at bits 0 to 40, testAny(40) stops just short of
   // the set bit.
   EXPECT_TRUE(set.testAny(41));
   EXPECT_FALSE(set.testAny(40));
   // next searches after the given bit and returns the capacity when nothing follows.
   EXPECT_EQ(192, set.next(40));

   // Both stand for the same rotation with opposite signs. A plain halfway mix would give w = 0,
   // which is no rotation at all.
   QuaternionF a(0, 0, 0, 1), b(0, 0, 0, -1), r;
   interpolateQuat(a, b, 0.5f, &r);
   EXPECT_NEAR(-1.0f, r.w, 0.01f) << "a is negated into b's hemisphere";

   // Scales: an arbitrary scale of (2, 1, 1) along axes turned a quarter
   // about z stretches y; uniform and aligned scales stretch the columns.
   ArbitraryScale turned;
   turned.rotation.set(0.0f, 0.0f, 0.70710678f, 0.70710678f);
   turned.factors.set(2.0f, 1.0f, 1.0f);
   MatrixF m;
   TSShape::applyArbitraryScale(turned, m);
   Point3F p;
   m.mulV(Point3F(1, 1, 1), &p);
   EXPECT_NEAR(1.0f, p.x, 1e-4f);
   EXPECT_NEAR(2.0f, p.y, 1e-4f);
   EXPECT_NEAR(1.0f, p.z, 1e-4f);
   MatrixF u;
   TSShape::applyUniformScale(3.0f, u);
   // Applied on top of the uniform scale already in u, so the factors multiply: 3 * (1, 2, 1) =
   // (3, 6, 3).
   TSShape::applyAlignedScale(Point3F(1.0f, 2.0f, 1.0f), u);
   u.mulV(Point3F(1, 1, 1), &p);
   EXPECT_FLOAT_EQ(3.0f, p.x);
   EXPECT_FLOAT_EQ(6.0f, p.y);
}

TEST_F(TSShapePartsTest, MaterialListVersionsAndImageLists)
{
   // A version-15 translucent material also gets no environment map; a
   // version-4 list has its maps defaulted.
   for (S32 v : {4, 15})
   {
      ShapeBytes list;
      std::vector<Material> materials(2);
      materials[0].name = "matOne";
      // 0x04 marks the material translucent. Only the first one has it, so NeverEnvMap is expected
      // at index 0 and not at index 1.
      materials[0].flags = 0x04;
      materials[1].name = "matTwo";
      writeMaterials(list, materials, v);
      // read is handed only the stream, so the version the bytes were written in has to be set
      // here first.
      TSShape::smReadVersion = v;
      TSMaterialList ml;
      MemStream stream(U32(list.data.size()), list.data.data(), true, false);
      ASSERT_TRUE(ml.read(stream));
      EXPECT_TRUE(ml.materialFlags[0] & TSMaterialList::NeverEnvMap);
      EXPECT_FALSE(ml.materialFlags[1] & TSMaterialList::NeverEnvMap);
      // A reflectance map defaults to the material's own index, while bump and detail maps default
      // to -1, meaning none.
      EXPECT_EQ(1, ml.reflectanceMaps[1]);
      EXPECT_EQ(-1, ml.bumpMaps[1]);
      EXPECT_EQ(-1, ml.detailMaps[0]);
      EXPECT_FLOAT_EQ(1.0f, ml.detailScales[0]);
   }

   testutil::ScopedTempDir dir;
   simtest::ScopedResourceManager resources;
   // Covers the awkward forms: a blank line is skipped, a leading tab is ignored, a missing count
   // or a count of 0 means one tick, and the last line has no line end.
   testutil::writeFile("anim.ifl", "a.png 2\r\n   \r\n\tb.png\r\nc 0");
   ShapePtr s = readShape(writeBuffered(sampleShape(), 24));
   ASSERT_TRUE(s);
   s->initIflMaterials(".");
   const ShapeIflMaterial& ifl = s->iflMaterials[0];
   // The shape already has materials 0 to 2, so the frames are appended as 3, 4 and 5.
   EXPECT_EQ(3, ifl.firstFrame);
   EXPECT_EQ(3, ifl.frameCount);
   ASSERT_EQ(3u, s->iflFrameTimes.size());
   // The times are running ends in thirtieths of a second: 2, then 2 + 1, then 3 + 1.
   EXPECT_FLOAT_EQ(2.0f / 30.0f, s->iflFrameTimes[0]);
   EXPECT_FLOAT_EQ(3.0f / 30.0f, s->iflFrameTimes[1]);
   EXPECT_FLOAT_EQ(4.0f / 30.0f, s->iflFrameTimes[2]);
   EXPECT_STREQ("c", s->materialList->getMaterialName(5));
   EXPECT_TRUE(s->flags & TSShape::ShapeIflLoaded);
   // The placeholder shows a frame; clearing the list frees that name once.
   s->materialList->setIflFrame(2, 4);
   // Entry 4 is the second frame, b.png, stored without its extension.
   EXPECT_STREQ("b", s->materialList->getMaterialName(2));
   s->materialList->clearMaterials();
   EXPECT_EQ(0u, s->materialList->size());
}

// ---------------------------------------------------------------------------
// Sequence import.

namespace
{
   // A shape of three nodes: impRoot, then two named impArm.
   Shape importBase(bool twoArms)
   {
      Shape s = oneMesh(triangleMesh(0));
      s.names = {"", "impRoot", "impArm", "partDetail", "impObject"};
      s.objects[0] = 4;
      // Each node is a pair of name index and parent, so impArm hangs below impRoot, and the
      // optional second arm repeats the same pair.
      s.nodes = {1, -1, 2, 0};
      if (twoArms)
         s.nodes.insert(s.nodes.end(), {2, 0});
      const int n = int(s.nodes.size() / 2);
      // The subshape's node count and the default rotations and translations must all agree with
      // the node list, so they are rebuilt for n nodes.
      s.subNodeCount = {n};
      s.defaultRot.clear();
      s.defaultTrans.clear();
      for (int i = 0; i < n; i++)
      {
         s.defaultRot.insert(s.defaultRot.end(), {0, 0, 0, 32767});
         s.defaultTrans.insert(s.defaultTrans.end(), {0, 0, 0});
      }
      s.details[0].name = 3;
      // One key of the shape's own.
      s.rot = {1, 2, 3, 4};
      // With a key already present, imported bases have to be shifted; a base of 0 copied
      // unchanged would point at this key.
      s.trans = {1, 2, 3};
      return s;
   }

   // A sequence file moving the two arms (file nodes 1 and 2).
   SequenceFile armWave(int v)
   {
      SequenceFile f;
      f.nodeNames = {"impRoot", "impArm", "impArm"};
      // Keys are stored node by node, so node rank r and key k sit at r * 2 + k: 10 and 11 for the
      // first arm, 20 and 21 for the second.
      f.rot = {10, 0, 0, 32767, 11, 0, 0, 32767, 20, 0, 0, 32767, 21, 0, 0, 32767};
      f.trans = {10, 0, 0, 11, 0, 0, 20, 0, 0, 21, 0, 0};
      Sequence q;
      q.keys = 2;
      q.duration = 1.0f;
      q.rot.set(1).set(2);
      q.trans = q.rot;
      q.firstTrigger = 0;
      q.triggerCount = 1;
      // Below version 22 a base also counts the default states of the file's 3 nodes, so 3 there
      // names the same first key as 0 in later versions.
      q.baseRot = q.baseTrans = v < 22 ? 3 : 0;
      f.sequences = {q};
      f.sequenceNames = {"impWave"};
      f.triggers = {{0x80000002u, 0.5f}};
      return f;
   }
}

TEST_F(TSShapePartsTest, SequenceImportMapsRepeatedNodeNamesInOrder)
{
   for (int v : {24, 20})
   {
      SCOPED_TRACE(v);
      ShapePtr s = readShape(writeBuffered(importBase(true), 24));
      ASSERT_TRUE(s);
      ASSERT_TRUE(importInto(*s, writeSequenceFile(armWave(v), v)));
      ASSERT_EQ(1u, s->sequences.size());
      const ShapeSequence& q = s->sequences[0];
      // The name is not in the base shape, so the import must have added it to the shape's own
      // table.
      EXPECT_EQ(s->lookupName("impWave"), q.nameIndex);
      EXPECT_TRUE(q.rotationMask.test(1));
      EXPECT_TRUE(q.rotationMask.test(2));
      EXPECT_FALSE(q.rotationMask.test(0));
      // The keys follow the shape's own one.
      EXPECT_EQ(10, s->nodeRotations[U32(q.baseRotation)].x);
      // Second arm, second key: 1 * 2 + 1 = 3 past the base.
      EXPECT_EQ(21, s->nodeRotations[U32(q.baseRotation + 3)].x);
      EXPECT_FLOAT_EQ(20.0f, s->nodeTranslations[U32(q.baseTranslation + 2)].x);
      EXPECT_EQ(1u, s->triggers.size());
      EXPECT_EQ(s->sequences.size(), 1u);
   }
}

TEST_F(TSShapePartsTest, SequenceImportFailures)
{
   contest::CapturedOutput out;
   // With one impArm in the shape, the second impArm of the file has no node left to map to.
   ShapePtr s = readShape(writeBuffered(importBase(false), 24));
   ASSERT_TRUE(s);
   EXPECT_FALSE(importInto(*s, writeSequenceFile(armWave(24), 24)));
   EXPECT_TRUE(out.saw("Sequence import failed: sequence node \"impArm\" duplicated more in sequence than in shape."));

   SequenceFile missing = armWave(24);
   missing.nodeNames[0] = "impNowhere";
   // Taken after the failure above, so only names left behind by the next import would show.
   const U32 names = s->names.size();
   EXPECT_FALSE(importInto(*s, writeSequenceFile(missing, 24)));
   EXPECT_TRUE(out.saw("Sequence import failed:  sequence node \"impNowhere\" not found in base shape."));
   EXPECT_EQ(names, s->names.size()) << "the name added for the missing node is taken out";

   std::string newer = writeSequenceFile(armWave(24), 24);
   // The version is in the low byte of the first word, so this turns 24 into 25.
   newer[0] = 25;
   EXPECT_FALSE(importInto(*s, newer));
   EXPECT_TRUE(out.saw("Sequence import failed:  shape exporter newer than running executable."));

   // A mask bit past the node map, and a key base past the keys.
   ShapePtr two = readShape(writeBuffered(importBase(true), 24));
   SequenceFile wide = armWave(24);
   // The file names nodes 0 to 2, so bit 3 has no entry in the map.
   wide.sequences[0].rot.set(3);
   EXPECT_FALSE(importInto(*two, writeSequenceFile(wide, 24)));
   SequenceFile far = armWave(24);
   // The file holds only 4 rotation keys, so a base of 9 lies past them.
   far.sequences[0].baseRot = 9;
   EXPECT_FALSE(importInto(*two, writeSequenceFile(far, 24)));
   // The same shape goes through each failing import, so a sequence left by one of them would show
   // up here.
   EXPECT_TRUE(two->sequences.empty());
   std::string cut = writeSequenceFile(armWave(24), 24);
   EXPECT_FALSE(importInto(*two, cut.substr(0, cut.size() - 30)));
   EXPECT_TRUE(two->sequences.empty());
}

// ---------------------------------------------------------------------------
// The shape constructor, as a game script uses it.

namespace
{
   // The datablock script and Sim::findObject need the simulation that this fixture provides.
   class TSShapeConstructorTest : public simtest::SimFixture
   {
   };
}

TEST_F(TSShapeConstructorTest, ImportsAndNamesSequencesOnce)
{
   {
      // Locals are destroyed in reverse order, so the resource manager goes before the directory
      // its files live in.
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;
      registerShapeResourceType();
      testutil::writeFile("ctorBase.qts", writeBuffered(importBase(true), 24));
      // A loaded shape is shared and has its sequences constructed once, so each constructor below
      // needs a base file of its own.
      testutil::writeFile("ctorBase2.qts", writeBuffered(importBase(true), 24));
      testutil::writeFile("ctorBase3.qts", writeBuffered(importBase(true), 24));
      testutil::writeFile("run.seq", writeSequenceFile(armWave(24), 24));
      SequenceFile bad = armWave(24);
      bad.nodeNames[0] = "ctorNowhere";
      testutil::writeFile("bad.seq", writeSequenceFile(bad, 24));
      Con::evalString("datablock TSShapeConstructor(CtorRunShape) { baseShape = \"ctorBase.qts\"; "
                      "sequence0 = \"run.seq run\"; sequence2 = \"run.seq skipped\"; };");
      TSShapeConstructor* ctor = dynamic_cast<TSShapeConstructor*>(Sim::findObject("CtorRunShape"));
      ASSERT_TRUE(ctor);
      char error[256] = "";
      ASSERT_TRUE(ctor->preload(true, error, sizeof(error))) << error;
      TSShape* shape = ctor->getShape();
      ASSERT_TRUE(shape);
      ASSERT_EQ(1u, shape->sequences.size()) << "the walk stops at the first empty field";
      // The word after the file name in the field renames the sequence, so it is run and not the
      // file's impWave.
      EXPECT_EQ(shape->lookupName("run"), shape->sequences[0].nameIndex);
      EXPECT_TRUE(shape->sequencesConstructed);
      // A second preload imports nothing more.
      EXPECT_TRUE(ctor->preload(true, error, sizeof(error)));
      EXPECT_EQ(1u, shape->sequences.size());

      // Sent over the network, the two texts arrive as the first two fields.
      U8 buffer[2048];
      BitStream out(buffer, sizeof(buffer));
      ctor->writePacket(&out);
      BitStream in(buffer, sizeof(buffer));
      TSShapeConstructor received;
      received.readPacket(&in);
      EXPECT_STREQ("run.seq run", received.mSequences[0]);
      EXPECT_STREQ("run.seq skipped", received.mSequences[1]);
      EXPECT_EQ(nullptr, received.mSequences[2]);

      // A missing file, then a failing import that is not tried again.
      TSShapeConstructor missing;
      missing.mBaseShape = gStringTable->intern("ctorBase2.qts");
      missing.mSequences[0] = gStringTable->intern("nowhere.seq");
      EXPECT_FALSE(missing.preload(true, error, sizeof(error)));
      EXPECT_STREQ("Missing sequence nowhere.seq for ctorBase2.qts", error);
      TSShapeConstructor failing;
      failing.mBaseShape = gStringTable->intern("ctorBase3.qts");
      failing.mSequences[0] = gStringTable->intern("bad.seq");
      // Capturing starts before both preloads, so the count below covers the two together.
      contest::CapturedOutput out2;
      EXPECT_FALSE(failing.preload(true, error, sizeof(error)));
      EXPECT_STREQ("Load sequence bad.seq failed for ctorBase3.qts", error);
      EXPECT_FALSE(failing.preload(true, error, sizeof(error)));
      size_t imports = 0;
      for (const std::string& t : out2.texts())
         imports += t.find("ctorNowhere") != std::string::npos;
      EXPECT_EQ(1u, imports) << "a failed import is not repeated";
      // The datablock belongs to the simulation and would outlive this block, so its shape handle
      // is released while the scoped resource manager still exists.
      ctor->mShape.release();
      ctor->dispose();
   }
}
