// The 3D shape object in a scene seen through a scene window on a real GL
// context (SDL's offscreen driver with Mesa): drawing only inside its
// rectangle, the script methods with their stored order and refusals,
// trigger callbacks (also one deleting its own object), long runs of steps
// with spin, and the "2DS3" stream part through a scene file.
#include "unit/console/consoleTestUtil.h"
#include "unit/console/simTestUtil.h"
#include "unit/K2D/sceneCanvasTest.h"
#include "unit/offscreenTestUtil.h"
#include "unit/platform/fontTestUtil.h"
#include "unit/qgl/glTestContext.h"
#include "unit/ts/shapeBuilder.h"
#include "testUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneWindow.h"
#include "K2D/k2dShape3D.h"
#include "console/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/demoGame.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "platform/platform.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/qgl.h"
#include "ts/tsShape.h"
#include "ts/tsShapeConstructor.h"
#include "ts/tsShapeInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
   using namespace shapebuild;
   // The GL context is made with this size, and the pixel reader is given the same height, so the
   // two must change together.
   const int kShapeViewW = 320, kShapeViewH = 240;

   ColorI shapeViewPixel(S32 x, S32 y) { return offscreen::pixelAt(x, y, kShapeViewH); }

   bool isShapeRed(const ColorI& c)
   {
      // Limits instead of an exact match leave room for shading and rounding, while still telling
      // red from the black clear colour.
      return c.red > 200 && c.green < 40 && c.blue < 40;
   }

   // A sequence file for the cube's node: one cyclic second named "wave"
   // whose trigger sets state 3 at 0.25 and clears it at 0.75.
   std::string waveSequenceFile()
   {
      // The node name ties the keys to the cube's node, so it has to match the name the cube uses.
      shapegen::SequenceFile wave;
      wave.nodeNames = {"node0"};
      shapegen::Sequence keys;
      keys.flags = 0x10 | 0x20;
      keys.keys = 2;
      keys.duration = 1.0f;
      keys.firstTrigger = 0;
      keys.triggerCount = 2;
      wave.sequences = {keys};
      wave.sequenceNames = {"wave"};
      // Both entries carry bit 2, which the callback reports as state 3. The entry that also has
      // the top bit sets the state, and the one without it clears the state.
      wave.triggers = {{0x80000004u, 0.25f}, {0x00000004u, 0.75f}};
      return shapegen::writeSequenceFile(wave, 24);
   }

   // The pulsing cube with one material of the name given, and no
   // sequences when asked.
   Builder cubeWith(const char* material, bool sequences = true)
   {
      // A builder of its own, so changing the material or dropping sequences leaves other cubes
      // alone.
      Builder cube = pulsingCube();
      cube.s.materials[0].name = material;
      if (!sequences)
      {
         // The triggers go with the sequences, since a sequence refers to them by first index and
         // count.
         cube.s.sequences.clear();
         cube.s.triggers.clear();
      }
      return cube;
   }

   ColorI solid(U8 r, U8 g, U8 b)
   {
      return ColorI(r, g, b, 255);
   }

   // Each channel of a pixel near the full or empty channel of a texture
   // of full and empty channels.
   bool looksLike(const ColorI& pixel, const ColorI& texture)
   {
      // A texture channel other than zero needs more than 200 on screen, and a zero channel needs
      // less than 40. For yellow (255, 255, 0), the pixel (230, 210, 10) passes and (230, 190, 10)
      // fails on green.
      const U8 got[3] = {pixel.red, pixel.green, pixel.blue};
      const U8 want[3] = {texture.red, texture.green, texture.blue};
      for (int k = 0; k < 3; k++)
         if (want[k] ? got[k] <= 200 : got[k] >= 40)
            return false;
      return true;
   }

   // Builds one scene for each test: a temporary folder with a red texture and two shapes, a scene
   // window on the canvas, and helpers that place an object, draw a frame and call script methods.
   // The display device variable is kept and put back, because a test may change it.
   class Shape3DTest : public scenetest::SceneCanvasTest
   {
   protected:
      void SetUp() override
      {
         contest::ensureConsole();
         ASSERT_TRUE(fonttest::pinDejaVu());
         if (!gl.ready())
            GTEST_SKIP() << "no offscreen GL context";
         // Read only once the context is known to be ready, matching the same condition in
         // TearDown.
         savedDevice = Con::readVariable("$pref::Video::displayDevice");
         startObjects(true);
         registerShapeResourceType();
         std::filesystem::create_directories("game/shapes");
         // The pixel tests look for this colour. The texture lies in the shapes' own folder, where
         // the material lookup finds it.
         offscreen::writePng("game/shapes/red.png", 8, 8, [](U32, U32) { return ColorI(255, 0, 0, 255); });
         testutil::writeFile("game/shapes/cube.qts", pulsingCube().bytes());
         // One node, one detail level and no sequence: the shape for which setTimeScale and
         // playAnimationSequence must refuse.
         Builder plain({-1}, {{0, 0, 0}});
         plain.detail("detail64", 0, 0, 64);
         testutil::writeFile("game/shapes/plain.qts", plain.bytes());
         // A failed ASSERT inside a helper returns from that helper alone, so the wrapper is what
         // stops SetUp here.
         ASSERT_NO_FATAL_FAILURE(startScene("Shape3DScene"));
         window = new k2dSceneWindow();
         // The window starts at canvas (10, 20) and is 200 by 150. With the camera area set below,
         // world (x, y) lands on canvas (10 + 2x, 20 + 2y), which the pixel positions in the tests
         // rely on.
         ASSERT_NO_FATAL_FAILURE(placeWindow(window, "Shape3DWindow", 10, 20, 200, 150));
         // 2 window pixels per world unit.
         window->setCurrentCameraArea(RectF(0, 0, 100, 75));
      }
      void TearDown() override
      {
         stopScene();
         // TearDown runs after a skipped SetUp as well, when savedDevice is still empty. The
         // condition keeps that empty text out of the variable.
         if (gl.ready())
            Con::writeVariable("$pref::Video::displayDevice", savedDevice.c_str());
      }

      // Takes two corners in world units and turns them into the centre and size the object wants:
      // (20, 10, 40, 30) becomes centre (30, 20) and size (20, 20). The name may be null, and a
      // given name is also the namespace of the object's script callbacks.
      k2dShape3D* shapeObject(const char* name, F32 x0, F32 y0, F32 x1, F32 y1)
      {
         k2dShape3D* object = simtest::make<k2dShape3D>(name);
         graph->addToScene(object);
         object->setPosition(Point2F((x0 + x1) * 0.5f, (y0 + y1) * 0.5f));
         object->setSize(Point2F(x1 - x0, y1 - y0));
         // Applies the new position and size at once, so a test may draw before it has run a scene
         // step.
         object->updateSpatialConfig(true);
         return object;
      }
      // Draws the canvas without advancing the scene, so time moves only through processFrame.
      // Clearing first matters: red left from an earlier frame would otherwise satisfy a later
      // check.
      void frame()
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         canvas->drawFrame(false, false);
         // Waits until drawing is complete, so the pixels read next belong to this frame.
         glFinish();
      }
      // Goes through the console method instead of the C++ one, so arguments and result are text:
      // a method that succeeds answers "1", a refusal "0".
      std::string call(k2dShape3D* object, const char* method, const std::vector<std::string>& args = {})
      {
         return simtest::callMethod(object, method, args);
      }

      // Members are destroyed in reverse order, so the context goes before the folder.
      testutil::ScopedTempDir dir;
      qgltest::GLTestContext gl{kShapeViewW, kShapeViewH};
      std::string savedDevice;
      k2dSceneWindow* window = nullptr;
   };
}

TEST_F(Shape3DTest, DrawsOnlyInsideItsRectangle)
{
   // World (20..40, 10..30): window pixels (40..80, 20..60), canvas (50..90, 40..80).
   k2dShape3D* object = shapeObject("Shape3DDraw", 20, 10, 40, 30);
   ASSERT_TRUE(object->setShape("game/shapes/cube.qts"));
   graph->processFrame(0.01f);
   frame();
   // The centre of the box, then points just inside two opposite corners: the cube fills its
   // rectangle. The last point is 10 pixels above the box.
   EXPECT_TRUE(isShapeRed(shapeViewPixel(70, 60)));
   EXPECT_TRUE(isShapeRed(shapeViewPixel(51, 41)));
   EXPECT_TRUE(isShapeRed(shapeViewPixel(88, 78)));
   EXPECT_FALSE(isShapeRed(shapeViewPixel(70, 30)));

   // Three times larger it would cover the window; it stays in its box.
   ASSERT_TRUE(object->setShapeScale(Point3F(3, 3, 3)));
   frame();
   EXPECT_TRUE(isShapeRed(shapeViewPixel(50, 40)));
   EXPECT_TRUE(isShapeRed(shapeViewPixel(89, 79)));
   // One pixel beyond each side. Columns 50 to 89 and rows 40 to 79 belong to the box, so 90 and
   // 80 are already outside.
   for (const Point2I& p : {Point2I(49, 60), Point2I(90, 60), Point2I(70, 39), Point2I(70, 80)})
      EXPECT_FALSE(isShapeRed(shapeViewPixel(p.x, p.y))) << p.x << "," << p.y;

   // A "D3D" display device draws no shape.
   Con::writeVariable("$pref::Video::displayDevice", "d3D");
   // No scene step comes between, so the device takes effect at the next draw. The odd spelling
   // shows that case does not matter.
   frame();
   EXPECT_FALSE(isShapeRed(shapeViewPixel(70, 60)));
}

TEST_F(Shape3DTest, ScriptMethodsStoreTheirOrderAndRefuse)
{
   k2dShape3D* object = shapeObject("Shape3DScript", 20, 10, 40, 30);
   contest::CapturedOutput out;
   // With no shape set, the getters answer with an empty list or zero, and playing is refused with
   // a message instead of reaching for an animation thread.
   EXPECT_EQ(call(object, "getTextureFileList"), "");
   EXPECT_EQ(call(object, "playAnimation", {"pulse"}), "0");
   EXPECT_TRUE(out.saw("k2dShape3D::playAnimation() - Cannot play animation without valid shape!"));
   EXPECT_EQ(call(object, "getDetailLevelCount"), "0");
   EXPECT_EQ(call(object, "setShape", {"game/shapes/missing.qts"}), "0");
   EXPECT_TRUE(out.saw("k2dShape3D::setShape() - Could not load shape 'game/shapes/missing.qts'."));

   // The earlier failed load does not stop a later one. This shape loads but has no sequence, so
   // the methods that need one still refuse.
   EXPECT_EQ(call(object, "setShape", {"game/shapes/plain.qts"}), "1");
   EXPECT_EQ(call(object, "setTimeScale", {"2"}), "0");
   EXPECT_TRUE(out.saw("k2dShape3D::setTimeScale() - Cannot set time-scale; shape has no animations!"));
   EXPECT_EQ(call(object, "playAnimationSequence", {"0"}), "0");

   EXPECT_EQ(call(object, "setShape", {"game/shapes/cube.qts"}), "1");
   EXPECT_EQ(object->getShapeFile(), std::string("game/shapes/cube.qts"));
   // Two levels make 0 and 1 the valid numbers, which the setDetailLevel message further down
   // repeats.
   EXPECT_EQ(call(object, "getDetailLevelCount"), "2");
   // Each row calls a setter and then reads the value back. Script order is x, y, z while the
   // stored order is x, z, y, so "1 2 3" reads back as 1 3 2. One scale value serves all three
   // axes, and a zero scale is refused. Angular velocity comes in degrees and is stored in
   // radians: 90 becomes 1.570796 and moves to the last place.
   struct Case
   {
      const char* method;
      std::vector<std::string> args;
      const char* result;
      const char* getter;
      const char* stored;
   } cases[] = {
      {"setShapeScale", {"1 2 3"}, "1", "getShapeScale", "1.000000 3.000000 2.000000"},
      {"setShapeScale", {"4", "5", "6"}, "1", "getShapeScale", "4.000000 6.000000 5.000000"},
      {"setShapeScale", {"2"}, "1", "getShapeScale", "2.000000 2.000000 2.000000"},
      {"setShapeScale", {"1 0 1"}, "0", "getShapeScale", "2.000000 2.000000 2.000000"},
      {"setShapeOffset", {"1 2 3"}, "1", "getShapeOffset", "1.000000 3.000000 2.000000"},
      {"setShapeOffset", {"1", "2"}, "0", "getShapeOffset", "1.000000 3.000000 2.000000"},
      {"setShapeAngularVelocity", {"0 90 180"}, "1", "getShapeAngularVelocity", "0.000000 3.141593 1.570796"},
   };
   // The order of the rows matters: a refused row expects the value left by the row before it.
   for (const Case& c : cases)
   {
      EXPECT_EQ(call(object, c.method, c.args), c.result) << c.method << " " << c.args[0];
      EXPECT_EQ(call(object, c.getter), c.stored) << c.method << " " << c.args[0];
   }
   // The captured output is not cleared in the loop, so messages from any row can be looked for
   // here.
   EXPECT_TRUE(out.saw("k2dShape3D::setShapeScale() - Scale components cannot be negative!"));
   EXPECT_TRUE(out.saw("k2dShape3D::setShapeOffset() - Invalid number of parameters!"));

   // The script's y angle of 90 degrees becomes the stored z angle.
   EXPECT_EQ(call(object, "setShapeRotation", {"0 90 0"}), "1");
   Point3F derived = object->getShapeRotation();
   // The stored rotation (0, 0, pi/2) comes back from the quaternion.
   EXPECT_NEAR(std::fabs(derived.x) + std::fabs(derived.y), 0.0f, 1e-4f);
   // Only the size of the angle is compared, which leaves the sign of the derived turn open.
   EXPECT_NEAR(std::fabs(derived.z), F32(M_PI) / 2, 1e-4f);

   // Small angular velocities do not spin.
   object->setShapeAngularVelocity(Point3F(0.005f, 0.005f, 0.005f));
   // The table left a spin of pi and pi/2 in place, so this also shows that near-zero values
   // switch spinning off.
   EXPECT_FALSE(object->getSpinActive());

   // Detail levels: -1 is refused (compared unsigned), intra out of range too.
   out.clear();
   // As an unsigned number -1 is 4294967295, far above the highest level 1, yet the message prints
   // it signed.
   EXPECT_EQ(call(object, "setDetailLevel", {"-1", "0.5"}), "0");
   EXPECT_TRUE(out.saw("k2dShape3D::setDetailLevel() - Cannot set detail (-1); valid detail levels are 0 to 1!"));
   EXPECT_EQ(call(object, "setDetailLevel", {"1", "1.5"}), "0");
   EXPECT_EQ(call(object, "setDetailLevel", {"1", "0.25"}), "1");
   EXPECT_EQ(object->getStoredDetailLevel(), 1);
   EXPECT_FLOAT_EQ(object->getStoredIntraDetailLevel(), 0.25f);
   // Setting the field by name reaches the same stored value as setDetailLevel, and it reads back
   // as plain "1".
   object->setFieldText(gStringTable->intern("intraDetailLevel"), nullptr, "1");
   EXPECT_FLOAT_EQ(object->getStoredIntraDetailLevel(), 1.0f);
   EXPECT_EQ(std::string(object->getFieldText(gStringTable->intern("intraDetailLevel"), nullptr)), "1");

   // Start times: 1.5 on a cyclic sequence starts at 0.9999.
   out.clear();
   // A start time out of range is corrected with a message, and the call still succeeds. An
   // unknown name or index below is refused instead.
   EXPECT_EQ(call(object, "playAnimation", {"pulse", "1.5"}), "1");
   EXPECT_TRUE(out.saw("k2dShape3D::playAnimation() - Cannot set start-time to >1 on cyclic animations!"));
   EXPECT_FLOAT_EQ(object->getAnimationThread()->pos, 0.9999f);
   EXPECT_EQ(call(object, "playAnimation", {"pulse", "-1"}), "1");
   EXPECT_TRUE(out.saw("k2dShape3D::playAnimation() - Cannot set start-time to <0!"));
   EXPECT_EQ(call(object, "playAnimation", {"walk"}), "0");
   EXPECT_TRUE(out.saw("k2dShape3D::playAnimationName() - Attempt to play invalid sequence name 'walk'."));
   // Two sequences have the indices 0 and 1, so 2 is the first one out of range.
   EXPECT_EQ(call(object, "playAnimationSequence", {"2"}), "0");
   EXPECT_TRUE(out.saw("k2dShape3D::playAnimationSequence() - Attempt to play animation sequence 2; object only "
                       "has 2 animation sequences!"));
   // The third argument asks for a transition from the sequence already playing. The object
   // reports the new name while the transition is still under way.
   EXPECT_EQ(call(object, "playAnimation", {"still", "0", "0.5"}), "1");
   EXPECT_TRUE(object->getAnimationThread()->inTransition);
   EXPECT_EQ(object->getAnimationName(), std::string("still"));
}

TEST_F(Shape3DTest, TriggersCallBackInOrderAndSurviveDeletion)
{
   // The object's name has to match the namespace of the script function below, or the callback
   // would not be found.
   k2dShape3D* object = shapeObject("Shape3DTriggers", 20, 10, 40, 30);
   // No playAnimation follows: setting the shape is enough to get a sequence running, as the
   // logged states show.
   ASSERT_TRUE(object->setShape("game/shapes/cube.qts"));
   Con::evalString("$shapeLog = \"\";"
                   "function Shape3DTriggers::onAnimationTrigger(%this, %state) { $shapeLog = $shapeLog @ %state @ \";\"; }");
   // Triggers off: the states are neither tested nor cleared.
   for (int i = 0; i < 40; i++)
      graph->processFrame(1.0f / 60.0f);
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "");

   ASSERT_TRUE(object->setTriggerActive(true));
   // Sixty steps of 1/60 second cover one full cycle, so each of the two states comes up once, 1
   // before 2.
   for (int i = 0; i < 60; i++)
      graph->processFrame(1.0f / 60.0f);
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "1;2;");

   // A callback deleting its own object ends the step cleanly.
   Con::evalString("$shapeLog = \"\";"
                   "function Shape3DTriggers::onAnimationTrigger(%this, %state) {"
                   "  $shapeLog = $shapeLog @ %state @ \";\"; %this.delete(); }");
   // The pointer is no good once the script deletes the object, so the id is what the loop and the
   // check use.
   const SimId id = object->getId();
   // Ninety steps are one and a half cycles, enough to meet the first trigger. The loop ends as
   // soon as the object is gone.
   for (int i = 0; i < 90 && Sim::findObject(id); i++)
      graph->processFrame(1.0f / 60.0f);
   EXPECT_EQ(Sim::findObject(id), nullptr);
   // State 2 is missing because the object was deleted during the callback for state 1.
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "1;");
   // Draws once more to show that the window copes with the object gone.
   frame();
}

TEST_F(Shape3DTest, SpinsAndAnimatesForThousandsOfSteps)
{
   k2dShape3D* object = shapeObject("Shape3DSpin", 20, 10, 40, 30);
   ASSERT_TRUE(object->setShape("game/shapes/cube.qts"));
   // Script z is stored as y, so the spin is pi/2 radians a second about the stored y axis.
   EXPECT_EQ(call(object, "setShapeAngularVelocity", {"0 0 90"}), "1");
   EXPECT_EQ(call(object, "playAnimation", {"pulse"}), "1");
   object->setTriggerActive(true);
   Con::evalString("$shapeCount = 0;"
                   "function Shape3DSpin::onAnimationTrigger(%this, %state) { $shapeCount++; }");
   // A turn in the plane that the object must drop; the rotation is read back as zero after the
   // run.
   object->setRotation(30.0f);
   // 4000 steps of 0.01 second make 40 seconds. A frame is drawn at every 500th step, eight in
   // all, so drawing is mixed with stepping without slowing the run much.
   for (int i = 0; i < 4000; i++)
   {
      graph->processFrame(1.0f / 100.0f);
      if (i % 500 == 0)
         frame();
   }
   EXPECT_EQ(object->getRotation(), 0.0f) << "a 3D shape object never turns in the plane";
   // 40 s at 90 degrees a second about the script's z (stored y): ten turns,
   // the orientation is back where it started.
   const QuaternionF& q = object->getShapeQuaternion();
   // A quaternion and its negative are the same orientation, hence the absolute value. w is the
   // cosine of half the angle, so the tolerance of 0.01 allows about 16 degrees of drift.
   EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-2f);
   const F32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
   // Rounding in thousands of small turns must not change the length, because a quaternion has to
   // stay at length one to be a pure rotation.
   EXPECT_NEAR(length, 1.0f, 1e-4f);
   // Two states each second for 40 seconds.
   EXPECT_NEAR(Con::readIntVariable("$shapeCount"), 80, 2);
   frame();
   EXPECT_TRUE(isShapeRed(shapeViewPixel(70, 60)));
}

TEST_F(Shape3DTest, StreamRoundTripsThroughASceneFile)
{
   k2dShape3D* object = shapeObject("Shape3DSaved", 20, 10, 40, 30);
   // Every value set from here on differs from its neighbours, so a mixed-up axis or field in the
   // stream would show.
   ASSERT_TRUE(object->setShape("game/shapes/cube.qts"));
   EXPECT_EQ(call(object, "setShapeRotation", {"10", "20", "30"}), "1");
   EXPECT_EQ(call(object, "setShapeAngularVelocity", {"1 2 3"}), "1");
   EXPECT_EQ(call(object, "setShapeOffset", {"4 5 6"}), "1");
   EXPECT_EQ(call(object, "setShapeScale", {"1 2 3"}), "1");
   EXPECT_EQ(call(object, "setDetailLevel", {"1", "0.5"}), "1");
   EXPECT_EQ(call(object, "setTriggerActive", {"1"}), "1");
   const QuaternionF q = object->getShapeQuaternion();

   // The scene file is moved to another folder before loading, which shows that the shape's path
   // does not depend on where the scene file lies.
   ASSERT_TRUE(graph->saveScene("game/saved.scn"));
   std::filesystem::create_directories("game/moved");
   std::filesystem::rename("game/saved.scn", "game/moved/level.scn");
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   // A new scene may already hold an object. It is removed so that firstObject after loading is
   // the saved shape.
   if (k2dSceneObject* map = second->firstObject())
      second->removeFromScene(map);
   ASSERT_TRUE(second->loadScene("game/moved/level.scn"));
   k2dShape3D* copy = dynamic_cast<k2dShape3D*>(second->firstObject());
   ASSERT_TRUE(copy);
   EXPECT_EQ(copy->getShapeFile(), std::string("game/shapes/cube.qts"));
   // The path alone is not enough: loading the scene has to load the shape too.
   ASSERT_TRUE(copy->getShapeInstance());
   const QuaternionF& c = copy->getShapeQuaternion();
   EXPECT_NEAR(c.x, q.x, 1e-5f);
   EXPECT_NEAR(c.y, q.y, 1e-5f);
   EXPECT_NEAR(c.z, q.z, 1e-5f);
   EXPECT_NEAR(c.w, q.w, 1e-5f);
   // Reads x, y and z as three floats in a row, starting at the address of x.
   for (int i = 0; i < 3; i++)
   {
      EXPECT_NEAR((&copy->getShapeAngularVelocity().x)[i], (&object->getShapeAngularVelocity().x)[i], 1e-5f);
      EXPECT_FLOAT_EQ((&copy->getShapeOffset().x)[i], (&object->getShapeOffset().x)[i]);
      EXPECT_FLOAT_EQ((&copy->getShapeScale().x)[i], (&object->getShapeScale().x)[i]);
   }
   EXPECT_EQ(copy->getStoredDetailLevel(), 1);
   EXPECT_FLOAT_EQ(copy->getStoredIntraDetailLevel(), 0.5f);
   EXPECT_TRUE(copy->getTriggersActive());

   // Every shorter stream fails without a change.
   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   ASSERT_TRUE(object->saveStream(out, graph->nextSerialiseId(), 1));
   const U32 written = out.tell();
   Vector<k2dSceneObject*> references;
   // Nine lengths, from 60 bytes short to 4 bytes short, so the stream ends at different places
   // near its end.
   for (U32 cut = written - 60; cut < written; cut += 7)
   {
      // A fresh object for each length, so a shape instance found afterwards could only come from
      // the failed load.
      k2dShape3D* target = shapeObject(nullptr, 0, 0, 10, 10);
      MemStream in(cut, buffer.data(), true, false);
      EXPECT_FALSE(target->loadStream(in, graph, references, false)) << cut;
      EXPECT_EQ(target->getShapeInstance(), nullptr);
   }
}

TEST_F(Shape3DTest, ALateShapeConstructorAddsSequencesToAShapeInPlay)
{
   // One file supplies all forty sequences that the constructor adds later.
   testutil::writeFile("game/shapes/wave.seq", waveSequenceFile());
   gResourceManager->setModPaths("game");

   k2dShape3D* object = shapeObject("Shape3DLate", 20, 10, 40, 30);
   ASSERT_TRUE(object->setShape("game/shapes/cube.qts"));
   ASSERT_EQ(call(object, "playAnimation", {"pulse"}), "1");
   ASSERT_TRUE(object->setTriggerActive(true));
   Con::evalString("$shapeLog = \"\";"
                   "function Shape3DLate::onAnimationTrigger(%this, %state) { $shapeLog = $shapeLog @ %state @ \";\"; }");
   // One full cycle before the constructor exists, as the pattern to compare with afterwards.
   for (int i = 0; i < 60; i++)
      graph->processFrame(1.0f / 60.0f);
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "1;2;");

   // The constructor arrives while the shape plays: enough sequences that
   // the shape's table must grow.
   std::string fields;
   // The word after the file name gives the sequence a new name, so the same keys are added as
   // wave0 to wave39 without a clash.
   for (int i = 0; i < 40; i++)
      fields += "sequence" + std::to_string(i) + " = \"game/shapes/wave.seq wave" + std::to_string(i) + "\"; ";
   Con::evalString(("datablock TSShapeConstructor(Shape3DLateCube) { baseShape = \"game/shapes/cube.qts\"; " + fields +
                    "};")
                      .c_str());
   TSShapeConstructor* ctor = dynamic_cast<TSShapeConstructor*>(Sim::findObject("Shape3DLateCube"));
   ASSERT_TRUE(ctor);
   // Preload is called only if creating the datablock has not given it its shape yet.
   if (!ctor->getShape())
   {
      char error[256] = "";
      ASSERT_TRUE(ctor->preload(true, error, sizeof(error))) << error;
   }
   // The cube's own two sequences plus the forty added.
   ASSERT_EQ(ctor->getShape()->sequences.size(), 42u);

   // The running thread goes on, its triggers with it.
   Con::writeVariable("$shapeLog", "");
   // Another full cycle gives the same two states, so the thread still finds its sequence and
   // triggers after the table has grown.
   for (int i = 0; i < 60; i++)
      graph->processFrame(1.0f / 60.0f);
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "1;2;");
   frame();
   EXPECT_TRUE(isShapeRed(shapeViewPixel(70, 60)));

   // And the object plays a sequence its shape gained.
   ASSERT_EQ(call(object, "playAnimation", {"wave17"}), "1");
   // Emptied after the switch to wave17, so the log holds nothing from the earlier sequence.
   Con::writeVariable("$shapeLog", "");
   for (int i = 0; i < 60; i++)
      graph->processFrame(1.0f / 60.0f);
   // The trigger at 0.25 sets state 3 and calls back once. The one at 0.75 clears it and is not
   // reported.
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "3;");
   frame();
}

TEST_F(Shape3DTest, AShapeThatGainsItsFirstSequencesLaterPlaysThem)
{
   // The same cube and texture as elsewhere, but with neither sequences nor triggers.
   testutil::writeFile("game/shapes/bare.qts", cubeWith("red", false).bytes());
   testutil::writeFile("game/shapes/wave.seq", waveSequenceFile());
   gResourceManager->setModPaths("game");

   // Set while its shape has no sequence: nothing to play yet.
   k2dShape3D* object = shapeObject("Shape3DBare", 20, 10, 40, 30);
   ASSERT_TRUE(object->setShape("game/shapes/bare.qts"));
   EXPECT_EQ(call(object, "playAnimation", {"wave"}), "0");
   EXPECT_EQ(call(object, "setTimeScale", {"2"}), "0");
   // A step with no sequence to run has to pass without trouble.
   graph->processFrame(1.0f / 60.0f);

   // No new name follows the file, so the sequence keeps the name "wave" from the file itself.
   Con::evalString("datablock TSShapeConstructor(Shape3DBareCube) { baseShape = \"game/shapes/bare.qts\"; "
                   "sequence0 = \"game/shapes/wave.seq\"; };");
   TSShapeConstructor* ctor = dynamic_cast<TSShapeConstructor*>(Sim::findObject("Shape3DBareCube"));
   ASSERT_TRUE(ctor);
   if (!ctor->getShape())
   {
      char error[256] = "";
      ASSERT_TRUE(ctor->preload(true, error, sizeof(error))) << error;
   }
   ASSERT_EQ(ctor->getShape()->sequences.size(), 1u);

   // The object plays what its shape gained, as one made now would, by
   // name and by index, with its triggers.
   EXPECT_EQ(call(object, "setTimeScale", {"1"}), "1");
   // The object was set up while its shape had no sequence and is not given the shape again, yet
   // it can now play index 0.
   EXPECT_EQ(call(object, "playAnimationSequence", {"0"}), "1");
   ASSERT_EQ(call(object, "playAnimation", {"wave"}), "1");
   ASSERT_TRUE(object->setTriggerActive(true));
   Con::evalString("$shapeLog = \"\";"
                   "function Shape3DBare::onAnimationTrigger(%this, %state) { $shapeLog = $shapeLog @ %state @ \";\"; }");
   for (int i = 0; i < 60; i++)
      graph->processFrame(1.0f / 60.0f);
   // One cycle reports state 3 once, as the trigger at 0.75 only clears it.
   EXPECT_EQ(std::string(Con::readVariable("$shapeLog")), "3;");
   frame();
   EXPECT_TRUE(isShapeRed(shapeViewPixel(70, 60)));
}

TEST_F(Shape3DTest, AShapeInTheGameTopFolderFindsItsTexturesBesideIt)
{
   // Every file beside the game's main folder, none under a folder of its
   // own: the shape's materials, its skin and its image list are found
   // there, not at the file-system root.
   offscreen::writePng("green.png", 8, 8, [](U32, U32) { return solid(0, 255, 0); });
   // A skin is a folder name: setting "blue" makes the object use this image in place of
   // green.png.
   offscreen::writePng("blue/blue.png", 8, 8, [](U32, U32) { return solid(0, 0, 255); });
   offscreen::writePng("yellow.png", 8, 8, [](U32, U32) { return solid(255, 255, 0); });
   testutil::writeFile("top.qts", cubeWith("green").bytes());
   // The material and the image-list entry both name flicker.ifl, whose single line leads to
   // yellow.png.
   Builder flicker = cubeWith("flicker.ifl");
   flicker.s.materials[0].flags |= 0x08000000u;
   flicker.s.ifls = {flicker.name("flicker.ifl"), 0};
   testutil::writeFile("flicker.qts", flicker.bytes());
   testutil::writeFile("flicker.ifl", "yellow.png 2\r\n");

   // One shape to draw, with the colour expected at its centre and the texture list expected from
   // the script method, its entries separated by tabs.
   struct Case
   {
      const char* shape;
      const char* skin;   // set before drawing, when not null
      ColorI colour;
      const char* textures;
   };
   const Case cases[] = {
      {"top.qts", nullptr, solid(0, 255, 0), "green.png"},
      {"top.qts", "blue", solid(0, 0, 255), "blue/blue.png"},
      {"flicker.qts", nullptr, solid(255, 255, 0), "yellow.png\tyellow.png\tflicker.ifl"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(std::string(c.shape) + (c.skin ? " skinned" : ""));
      k2dShape3D* object = shapeObject(nullptr, 20, 10, 40, 30);
      ASSERT_TRUE(object->setShape(c.shape));
      if (c.skin)
      {
         ASSERT_TRUE(object->setSkin(c.skin, "any"));
      }
      // One step before drawing, as a running game would do.
      graph->processFrame(1.0f / 60.0f);
      frame();
      const ColorI p = shapeViewPixel(70, 60);
      EXPECT_TRUE(looksLike(p, c.colour)) << offscreen::rgbText(p);
      EXPECT_EQ(call(object, "getTextureFileList"), c.textures);
      // All cases use the same rectangle, so an object left behind could cover the next one and
      // hide a wrong colour.
      graph->removeFromScene(object);
   }
}
