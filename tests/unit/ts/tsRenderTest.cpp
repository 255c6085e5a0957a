// Shape instances drawn through real GL (SDL's offscreen driver with Mesa)
// and read back: the coverage of a textured cube, fading between detail
// levels, translucent materials, the GL state around a draw, the skin and
// the detail morph during a draw, and billboard detail levels.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/offscreenTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "unit/ts/shapeBuilder.h"
#include "testUtil.h"

#include "core/resManager.h"
#include "math/mRect.h"
#include "qgl/gBitmap.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsRenderState.h"
#include "ts/tsShapeInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
   using namespace shapebuild;
   const int kRenderViewSize = 64;

   struct RenderPixel
   {
      int r, g, b;
   };

   RenderPixel shapePixel(int x, int y)
   {
      GLubyte p[4] = {};
      glReadPixels(x, kRenderViewSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      return {p[0], p[1], p[2]};
   }

   // A cube of side 2s centred on the origin, every face facing outward.
   Mesh cube(float s, uint32_t material)
   {
      Mesh m;
      const float axes[6][3][3] = {
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
         {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      };
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int f = 0; f < 6; f++)
      {
         const int base = f * 4;
         for (const auto& c : corners)
         {
            for (int k = 0; k < 3; k++)
               m.verts.push_back(s * (axes[f][0][k] + c[0] * axes[f][1][k] + c[1] * axes[f][2][k]));
            m.tverts.push_back((c[0] + 1) * 0.5f);
            m.tverts.push_back((c[1] + 1) * 0.5f);
            for (int k = 0; k < 3; k++)
               m.normals.push_back(axes[f][0][k]);
         }
         m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
      }
      m.prims = {{0, 36, material}};
      m.vertsPerFrame = 24;
      return m;
   }

   Mesh offsetSquare(float side, uint32_t material, float x)
   {
      Mesh m = square(side, material);
      for (size_t i = 0; i < m.verts.size(); i += 3)
         m.verts[i] += x;
      return m;
   }

   Mesh nullMesh()
   {
      Mesh m;
      m.type = Null;
      return m;
   }

   Material material(const std::string& name, uint32_t flags = 3)
   {
      Material m;
      m.name = name;
      m.flags = flags;
      return m;
   }

   class TSRenderTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         offscreen::startTextures();
         GBitmap::registerResourceTypes();
         registerShapeResourceType();
         std::filesystem::create_directories("game/shapes");
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         paint("red", ColorI(255, 0, 0, 255));
         paint("green", ColorI(0, 255, 0, 255));
         paint("blue", ColorI(0, 0, 255, 255));
      }
      void TearDown() override
      {
         instance.reset();
         shapeHandle.release();
         offscreen::stopTextures();
      }

      void paint(const std::string& name, ColorI colour)
      {
         offscreen::writePng("game/shapes/" + name + ".png", 8, 8, [colour](U32, U32) { return colour; });
      }

      // Writes the shape, loads it through the resource manager and builds
      // an instance with its materials.
      TSShapeInstance* load(const Builder& b, const std::string& file)
      {
         testutil::writeFile("game/shapes/" + file, b.bytes());
         gResourceManager->setModPaths("game");
         shapeHandle = gResourceManager->load(("game/shapes/" + file).c_str(), ResourceKind::Shape);
         if (!shapeHandle.getInstance())
            return nullptr;
         instance = std::make_unique<TSShapeInstance>(shapeHandle, true);
         return instance.get();
      }

      // World -2..2 across the window, looking along +y from y = -10.
      static void view()
      {
         qgl::setViewport(RectI(0, 0, kRenderViewSize, kRenderViewSize));
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         qgl::setProjection(-2, 2, -2, 2, 1, 100, true);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         glTranslatef(0, 10, 0);
         glClearColor(0, 0, 0, 1);
         glClearDepth(1.0);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      }

      static Builder oneObject(const Mesh& mesh, const std::vector<Material>& materials)
      {
         Builder b({-1}, {{0, 0, 0}});
         b.object("thing", 0, {mesh});
         b.detail("detail64", 0, 0, 64);
         b.s.materials = materials;
         b.s.radius = 2;
         return b;
      }

      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kRenderViewSize, kRenderViewSize};
      simtest::ScopedResourceManager resources;
      ResourceHandle shapeHandle;
      std::unique_ptr<TSShapeInstance> instance;
   };
}

TEST_F(TSRenderTest, TexturedCubeCoverageMatchesTheProjection)
{
   // A cube of side 2 turned 45 degrees about the vertical axis: 2 sqrt 2
   // wide and 2 high, at 16 pixels per unit.
   Builder b = oneObject(cube(1.0f, 0), {material("red")});
   b.s.defaultRot = {0, 0, 12539, 30273};
   TSShapeInstance* inst = load(b, "cube.qts");
   ASSERT_TRUE(inst);
   view();
   inst->render();
   glFinish();

   int left = kRenderViewSize, right = -1, top = kRenderViewSize, bottom = -1, covered = 0;
   for (int y = 0; y < kRenderViewSize; y++)
      for (int x = 0; x < kRenderViewSize; x++)
      {
         const RenderPixel p = shapePixel(x, y);
         if (p.r + p.g + p.b == 0)
            continue;
         EXPECT_GT(p.r, 200) << "textured red at " << x << "," << y;
         EXPECT_LT(p.g + p.b, 10);
         covered++;
         left = std::min(left, x);
         right = std::max(right, x);
         top = std::min(top, y);
         bottom = std::max(bottom, y);
      }
   EXPECT_NEAR(right - left + 1, 2.0 * std::sqrt(2.0) * 16.0, 1.0);
   EXPECT_NEAR(bottom - top + 1, 32.0, 1.0);
   EXPECT_NEAR((left + right + 1) * 0.5, 32.0, 1.0);
   EXPECT_NEAR(covered, 2.0 * std::sqrt(2.0) * 16.0 * 32.0, 2.0 * 32.0);
}

TEST_F(TSRenderTest, TwoUnitDetailMapsKeepTheBaseBrightness)
{
   // A red cube with a mid-grey detail map, drawn at a detail-map alpha of
   // 0.5 (the two-unit method): the grey detail doubled gives the base
   // colour back.
   if (!gGLCaps.multitexture || !gGLCaps.textureEnvCombine)
      GTEST_SKIP() << "no multitexturing with combiners";
   paint("grey", ColorI(128, 128, 128, 255));
   Builder b = oneObject(cube(1.0f, 0), {material("red"), material("grey")});
   TSShapeInstance* inst = load(b, "detailcube.qts");
   ASSERT_TRUE(inst && inst->materialList);
   TSMaterialList* list = inst->materialList;
   list->detailMaps.setSize(list->size());
   list->detailScales.setSize(list->size());
   for (U32 i = 0; i < list->size(); i++)
   {
      list->detailMaps[i] = -1;
      list->detailScales[i] = 1.0f;
   }
   list->detailMaps[0] = 1;
   inst->maxDetailMapLevel = 0;
   // At the last detail-map level, intra-detail 0.25 gives alpha 0.5.
   inst->setDetailLevel(0, 0.25f);
   view();
   inst->render();
   glFinish();
   EXPECT_EQ(gShapeRenderState.detailMapMethod, ShapeRenderState::DetailMapTwoUnits);
   const RenderPixel p = shapePixel(kRenderViewSize / 2, kRenderViewSize / 2);
   EXPECT_NEAR(p.r, 255, 6);
   EXPECT_LT(p.g + p.b, 10);
}

TEST_F(TSRenderTest, FadesBetweenDetailLevels)
{
   // Level 0 shows a red square on the left, level 1 a green one on the
   // right; level 0 fades in over 0.2 and out over 0.1 of intra-detail.
   Builder b({-1}, {{0, 0, 0}});
   b.object("near", 0, {offsetSquare(1, 0, -1), nullMesh()});
   b.object("far", 0, {nullMesh(), offsetSquare(1, 1, 1)});
   b.detail("detail64", 0, 0, 64);
   b.detail("detail16", 0, 1, 16);
   b.s.materials = {material("red"), material("green")};
   TSShapeInstance* inst = load(b, "fades.qts");
   ASSERT_TRUE(inst);
   inst->shape->alphaIn[0] = 0.2f;
   inst->shape->alphaOut[0] = 0.1f;

   struct Case
   {
      float client, intra;
      int red, green;
   } cases[] = {
      {1.0f, 0.35f, 255, 0}, {1.0f, 0.2f, 255, 128}, {1.0f, 0.05f, 128, 255},
      {0.5f, 0.35f, 128, 0}, {0.5f, 0.2f, 128, 64},  {0.5f, 0.05f, 64, 128},
   };
   for (const Case& c : cases)
   {
      view();
      inst->setDetailLevel(0, c.intra);
      inst->setForcedAlpha(c.client);
      inst->render();
      glFinish();
      EXPECT_NEAR(shapePixel(16, 32).r, c.red, 3) << c.client << " at " << c.intra;
      EXPECT_NEAR(shapePixel(48, 32).g, c.green, 3) << c.client << " at " << c.intra;
      EXPECT_FLOAT_EQ(inst->getForcedAlpha(), c.client) << "the client's alpha is in force again";
   }

   // The last level never has a level drawn under it.
   view();
   inst->setForcedAlpha(1.0f);
   inst->setDetailLevel(1, 0.0f);
   inst->render();
   EXPECT_EQ(shapePixel(16, 32).r, 0);
   EXPECT_EQ(shapePixel(48, 32).g, 255);
   // Level -1 draws nothing.
   view();
   inst->setDetailLevel(-1, 1.0f);
   inst->render();
   EXPECT_EQ(shapePixel(48, 32).g, 0);
}

TEST_F(TSRenderTest, TranslucentMaterialsWriteNoDepth)
{
   Builder b = oneObject(square(2, 0), {material("red", 0x04 | 0x03)});
   TSShapeInstance* inst = load(b, "glass.qts");
   ASSERT_TRUE(inst);
   view();
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LESS);
   inst->render();
   // A blue square behind the red one: drawn wherever no depth was written.
   glColor4f(0, 0, 1, 1);
   glBegin(GL_QUADS);
   glVertex3f(-0.5f, 1.0f, -0.5f);
   glVertex3f(0.5f, 1.0f, -0.5f);
   glVertex3f(0.5f, 1.0f, 0.5f);
   glVertex3f(-0.5f, 1.0f, 0.5f);
   glEnd();
   glDisable(GL_DEPTH_TEST);
   glFinish();
   const RenderPixel p = shapePixel(32, 32);
   EXPECT_GT(p.b, 200) << "the square behind is not hidden";

   // The same square opaque hides it.
   TSMaterialList* list = inst->materialList;
   list->materialFlags[0] = 0x03;
   view();
   glEnable(GL_DEPTH_TEST);
   inst->render();
   glBegin(GL_QUADS);
   glVertex3f(-0.5f, 1.0f, -0.5f);
   glVertex3f(0.5f, 1.0f, -0.5f);
   glVertex3f(0.5f, 1.0f, 0.5f);
   glVertex3f(-0.5f, 1.0f, 0.5f);
   glEnd();
   glDisable(GL_DEPTH_TEST);
   EXPECT_EQ(shapePixel(32, 32).b, 0);
}

namespace
{
   // The GL state the mesh layer touches and puts back. (The bound texture
   // and the material colour are left as the last material set them.)
   std::vector<double> glStateSnapshot()
   {
      std::vector<double> out;
      const GLenum caps[] = {GL_CULL_FACE,    GL_BLEND,        GL_TEXTURE_2D,          GL_LIGHTING,
                             GL_DEPTH_TEST,   GL_SCISSOR_TEST, GL_VERTEX_ARRAY,        GL_NORMAL_ARRAY,
                             GL_TEXTURE_COORD_ARRAY, GL_POLYGON_OFFSET_FILL};
      for (GLenum cap : caps)
         out.push_back(glIsEnabled(cap));
      const GLenum ints[] = {GL_DEPTH_WRITEMASK, GL_BLEND_SRC,   GL_BLEND_DST,           GL_MATRIX_MODE,
                             GL_FRONT_FACE,      GL_DEPTH_FUNC,  GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH,
                             GL_ACTIVE_TEXTURE,  GL_CLIENT_ACTIVE_TEXTURE};
      for (GLenum name : ints)
      {
         GLint v = 0;
         glGetIntegerv(name, &v);
         out.push_back(v);
      }
      GLint env = 0;
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
      out.push_back(env);
      GLfloat m[16], colour[4];
      glGetFloatv(GL_MODELVIEW_MATRIX, m);
      out.insert(out.end(), m, m + 16);
      glGetFloatv(GL_CURRENT_COLOR, colour);
      out.insert(out.end(), colour, colour + 4);
      return out;
   }
}

TEST_F(TSRenderTest, GLStateAfterADrawEqualsTheStateBefore)
{
   // Two nodes (a push for each), a translucent and an opaque material.
   Builder b({-1, 0}, {{0, 0, 0}, {0.5f, 0, 0}});
   b.object("a", 0, {cube(0.5f, 0)});
   b.object("b", 1, {offsetSquare(1, 1, 0)});
   b.detail("detail64", 0, 0, 64);
   b.s.materials = {material("red"), material("green", 0x04 | 0x08 | 0x03)};
   TSShapeInstance* inst = load(b, "state.qts");
   ASSERT_TRUE(inst);
   view();
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(1, 1, 1, 1);
   const std::vector<double> before = glStateSnapshot();
   inst->render();
   EXPECT_EQ(glStateSnapshot(), before);
   inst->setForcedAlpha(0.5f);
   inst->render();
   inst->setForcedAlpha(1.0f);
   inst->render();
   EXPECT_EQ(glStateSnapshot(), before);
   glDisable(GL_DEPTH_TEST);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TSRenderTest, TwoBoneSkinFollowsItsBonesAndTheMorphIsUndone)
{
   // Node 1 sits at (0, 0, 1) on node 0 and is turned a quarter about z.
   Builder b({-1, 0}, {{0, 0, 0}, {0, 0, 1}});
   Mesh skin;
   skin.type = Skin;
   skin.initialVerts = {1, 0, 0, 1, 0, 0.5f, 1, 0, 1};
   skin.initialNormals = {0, -1, 0, 0, -1, 0, 0, -1, 0};
   skin.tverts = {0, 0, 1, 0, 0, 1};
   skin.prims = {{0, 3, 0}};
   skin.indices = {0, 1, 2};
   skin.vertsPerFrame = 3;
   skin.bones = translation(0, 0, 0);
   const Floats inverse = translation(0, 0, -1);
   skin.bones.insert(skin.bones.end(), inverse.begin(), inverse.end());
   skin.weightVerts = {0, 1, 1, 2};
   skin.weightBones = {0, 0, 1, 1};
   skin.weights = {1.0f, 0.5f, 0.5f, 1.0f};
   skin.boneNodes = {0, 1};
   b.object("skin", 0, {skin});
   // A square whose last corner merges into the first below full detail.
   Mesh morph = square(2, 0);
   morph.merge = {0};
   b.object("morph", 0, {morph});
   b.detail("detail64", 0, 0, 64);
   b.s.materials = {material("red")};
   b.s.defaultRot = {0, 0, 0, 32767, 0, 0, 23170, 23170};
   TSShapeInstance* inst = load(b, "skin.qts");
   ASSERT_TRUE(inst);
   TSMesh* skinMesh = inst->meshObjects[0].getMesh(0);
   TSMesh* morphMesh = inst->meshObjects[1].getMesh(0);
   ASSERT_TRUE(skinMesh && morphMesh);
   const Point3F corner = morphMesh->verts[3];

   view();
   inst->setDetailLevel(0, 0.0f);
   inst->render();
   glFinish();
   ASSERT_EQ(skinMesh->verts.count, 3);
   // The engine's quarter turn about z takes x to -y.
   Point3F turnedX;
   inst->nodeTransforms[1].getColumn(0, &turnedX);
   EXPECT_NEAR(turnedX.y, -1.0f, 1e-4f);
   const Point3F expected[3] = {{1, 0, 0}, {0.5f, -0.5f, 0.5f}, {0, -1, 1}};
   for (int i = 0; i < 3; i++)
   {
      EXPECT_NEAR(skinMesh->verts[i].x, expected[i].x, 1e-4f) << i;
      EXPECT_NEAR(skinMesh->verts[i].y, expected[i].y, 1e-4f) << i;
      EXPECT_NEAR(skinMesh->verts[i].z, expected[i].z, 1e-4f) << i;
   }
   // At intra-detail 0 the merged corner sat on the first: half the square.
   int lowCoverage = 0;
   for (int y = 0; y < kRenderViewSize; y++)
      for (int x = 0; x < kRenderViewSize; x++)
         lowCoverage += shapePixel(x, y).r > 0;
   EXPECT_EQ(morphMesh->verts[3].x, corner.x);
   EXPECT_EQ(morphMesh->verts[3].z, corner.z);

   view();
   inst->setDetailLevel(0, 1.0f);
   inst->render();
   glFinish();
   int fullCoverage = 0;
   for (int y = 0; y < kRenderViewSize; y++)
      for (int x = 0; x < kRenderViewSize; x++)
         fullCoverage += shapePixel(x, y).r > 0;
   EXPECT_NEAR(fullCoverage, 32 * 32, 64);
   EXPECT_NEAR(lowCoverage, 32 * 32 / 2, 64);
}

TEST_F(TSRenderTest, BillboardViewsAndTheirChoice)
{
   // Level 1 photographs level 0 (a cube) from 8 x 5 directions and the poles.
   Builder b = oneObject(cube(0.5f, 0), {material("green")});
   const U32 word = 8u | (2u << 7) | (16u << 13) | (0u << 19) | (16u << 23) | 0x80000000u;
   b.detail("billboard", -1, S32(word), 16);
   b.s.radius = 0.87f;
   TSShapeInstance* inst = load(b, "board.qts");
   ASSERT_TRUE(inst);
   TSShape* shape = inst->shape;
   ASSERT_EQ(shape->billboardDetails.size(), 2u);
   BillboardDetail* board = shape->billboardDetails[1];
   ASSERT_TRUE(board);
   EXPECT_EQ(inst->getCurrentDetailLevel(), 0) << "construction ends at level 0";
   ASSERT_EQ(board->textures.size(), 42u);
   ASSERT_EQ(board->bitmaps.size(), 42u);
   // Every picture: alpha 0 at the corner, the cube's colour at the centre.
   for (GBitmap* bitmap : board->bitmaps)
   {
      ASSERT_TRUE(bitmap);
      ASSERT_EQ(bitmap->width, 16u);
      const U8* corner = bitmap->getTexelAddress(0, 0);
      EXPECT_EQ(corner[3], 0);
      EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
      const U8* centre = bitmap->getTexelAddress(8, 8);
      EXPECT_EQ(centre[3], 255);
      EXPECT_NEAR(centre[1], 255, 2) << "the colour comes back un-multiplied";
      EXPECT_LT(centre[0] + centre[2], 4);
   }
   // Rows at -3pi/8, -3pi/16, 0, 3pi/16, 3pi/8; poles after them.
   const F32 pi = F32(M_PI);
   const F32 rows[5] = {-3 * pi / 8, -3 * pi / 16, 0, 3 * pi / 16, 3 * pi / 8};
   for (int j = 0; j < 5; j++)
   {
      MatrixF m = board->viewMatrix(j);
      Point3F forward;
      m.getColumn(1, &forward);
      EXPECT_NEAR(-std::asin(forward.z), rows[j], 1e-4f) << j;
   }

   // Drawn: the picture shows the cube, outside it the background stays.
   view();
   inst->setDetailLevel(1, 1.0f);
   inst->render();
   glFinish();
   EXPECT_GT(shapePixel(32, 32).g, 200);
   EXPECT_EQ(shapePixel(2, 2).g, 0);
   EXPECT_EQ(shapePixel(32, 12).g, 0);
}

TEST_F(TSRenderTest, FourEquatorViewsAreChosenByDirection)
{
   Builder b = oneObject(cube(0.5f, 0), {material("green")});
   const U32 word = 4u | (16u << 23);
   b.detail("billboard", -1, S32(word), 16);
   TSShapeInstance* inst = load(b, "four.qts");
   ASSERT_TRUE(inst);
   BillboardDetail* board = inst->shape->billboardDetails[1];
   ASSERT_TRUE(board);
   ASSERT_EQ(board->viewCount(), 4);
   // Four views a quarter turn apart around the vertical axis, all level.
   Point3F forward[4];
   for (int i = 0; i < 4; i++)
   {
      board->viewMatrix(i).getColumn(1, &forward[i]);
      EXPECT_NEAR(forward[i].z, 0.0f, 1e-5f);
   }
   for (int i = 0; i < 4; i++)
      EXPECT_NEAR(mDot(forward[i], forward[(i + 1) % 4]), 0.0f, 1e-5f) << i;
   EXPECT_NEAR(mDot(forward[0], forward[2]), -1.0f, 1e-5f);
   struct Case
   {
      Point3F eye;
      int view;
   } cases[] = {
      {{0, 10, 0}, 1}, {{10, 0, 0}, 2}, {{-10, 0, 0}, 0}, {{0, -10, 0}, 3},
   };
   for (const Case& c : cases)
   {
      MatrixF m;
      m.setPosition(c.eye);
      board->chooseView(m);
      EXPECT_EQ(board->chosenView, c.view) << c.eye.x << "," << c.eye.y;
   }
}

TEST_F(TSRenderTest, BillboardsPastTheShapesBudgetAreRefused)
{
   // Level 0 is the cube; then billboards of it: one with as many views as
   // the packed word allows (127 x 127 + 2), a small one, one of 127 x 3
   // views of 8 pixels, and one of 65 views of 255 pixels, past the pixels
   // a shape's billboards may take.
   Builder b = oneObject(cube(0.5f, 0), {material("green")});
   const U32 bomb = 127u | (63u << 7) | (4u << 13) | (0u << 19) | (255u << 23) | 0x80000000u;
   const U32 small = 8u | (16u << 23);
   const U32 ring = 127u | (1u << 7) | (8u << 23);
   const U32 large = 65u | (255u << 23);
   b.detail("bomb", -1, S32(bomb), 16);
   b.detail("small", -1, S32(small), 12);
   b.detail("ring", -1, S32(ring), 8);
   b.detail("large", -1, S32(large), 4);
   contest::CapturedOutput out;
   TSShapeInstance* inst = load(b, "budget.qts");
   ASSERT_TRUE(inst);
   const Vector<BillboardDetail*>& boards = inst->shape->billboardDetails;
   ASSERT_EQ(boards.size(), 5u);
   EXPECT_EQ(boards[1], nullptr);
   ASSERT_TRUE(boards[2]);
   EXPECT_EQ(boards[2]->textures.size(), 8u);
   EXPECT_EQ(boards[3], nullptr);
   EXPECT_EQ(boards[4], nullptr);
   EXPECT_EQ(out.texts(),
             (std::vector<std::string>{
                "TSShape::createBillboardDetails() - Billboard detail 1 wants 16131 views of 255 x 255 pixels; a "
                "shape's billboards may take 256 views and 4194304 pixels in all. The level is not drawn.",
                "TSShape::createBillboardDetails() - Billboard detail 3 wants 381 views of 8 x 8 pixels; a shape's "
                "billboards may take 256 views and 4194304 pixels in all. The level is not drawn.",
                "TSShape::createBillboardDetails() - Billboard detail 4 wants 65 views of 255 x 255 pixels; a "
                "shape's billboards may take 256 views and 4194304 pixels in all. The level is not drawn."}));

   // A refused level draws nothing; the instance still draws its others.
   view();
   inst->setDetailLevel(1, 1.0f);
   inst->render();
   glFinish();
   EXPECT_EQ(shapePixel(32, 32).g, 0);
   view();
   inst->setDetailLevel(2, 1.0f);
   inst->render();
   glFinish();
   EXPECT_GT(shapePixel(32, 32).g, 200);
}

TEST_F(TSRenderTest, BillboardsWithoutViewsDrawNothing)
{
   Builder b = oneObject(cube(0.5f, 0), {material("green")});
   // No equator steps: no views are made and the level shows nothing.
   b.detail("billboard", -1, S32(16u << 23), 16);
   TSShapeInstance* inst = load(b, "empty.qts");
   ASSERT_TRUE(inst);
   BillboardDetail* board = inst->shape->billboardDetails[1];
   ASSERT_TRUE(board);
   EXPECT_TRUE(board->textures.empty());
   view();
   inst->setDetailLevel(1, 1.0f);
   inst->render();
   glFinish();
   EXPECT_EQ(shapePixel(32, 32).g, 0);
}
