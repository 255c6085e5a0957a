// Animation datablocks, the animation controller and animated sprites: the
// frame list and its refusals, the timing of looping, one-shot, merged and
// restoring animations, the sprite's callbacks through real scene steps
// (also a callback deleting its own sprite), the frame on screen, and the
// stream parts down to their bytes and through a scene file.
#include "unit/K2D/k2dDrawFixture.h"

#include "K2D/k2dAnimatedSprite.h"
#include "K2D/k2dAnimationController.h"
#include "core/memStream.h"
#include "core/stringTable.h"

#include <cstring>
#include <vector>

using namespace k2ddraw;

namespace
{
   // Eight 32 x 32 cells in a 128 x 64 sheet, cell n in its own colour.
   ColorI animationCellColour(U32 x, U32 y)
   {
      // Cells count row by row, four to a row: pixel (70, 40) gives 1 * 4 + 2 = 6.
      const U32 cell = (y / 32) * 4 + x / 32;
      // Both terms stay inside a byte for cells 0 to 7: red runs from 10 to 220, green from 200
      // down to 60. No cell is black, so the tests can read a black pixel as nothing drawn.
      return ColorI(U8(30 * cell + 10), U8(200 - 20 * cell), 100, 255);
   }

   // Each test starts with FrameSheet registered and declares its own animations on top of it,
   // because their frame times and start frames differ from test to test.
   struct AnimationTest : DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         // A fatal assertion or a skip in the base SetUp only returns from that function, so it
         // has to be looked for here before the scene and its folders are used.
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/sheet.png", 128, 64, animationCellColour);
         // 128 / 32 by 64 / 32 cells give frames 0 to 7, the range that the refusal messages
         // quote.
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "FrameSheet",
                                                   "imageName = \"game/sheet\"; cellWidth = 32; cellHeight = 32; "
                                                   "filterMode = NONE;"));
      }

      // Gives null when the datablock refuses to register, which the refusal cases rely on. The
      // fields are script text and each must end in a semicolon.
      k2dAnimationDatablock* animation(const char* name, const std::string& fields)
      {
         return declare<k2dAnimationDatablock>("k2dAnimationDatablock", name, "imageMap = FrameSheet; " + fields);
      }

      void step(F32 seconds) { graph->integrateStep(seconds, nullptr); }
   };
}

TEST_F(AnimationTest, RegistrationBuildsTheFrameListOrRefuses)
{
   contest::CapturedOutput out;
   // Frame 99 is dropped with a message and the other two stay. The animation's time is shared
   // among the frames kept: 1 s / 2 = 0.5 s each, not a third of a second.
   k2dAnimationDatablock* some = animation("SomeFrames", "animationFrames = \"0 1 99\"; animationTime = 1;");
   ASSERT_TRUE(some);
   EXPECT_TRUE(out.saw("k2dAnimationDatablock::calculateAnimation() - Skipping invalid frame #99 for animation "
                       "(SomeFrames) using imageMap (FrameSheet) which only has frame(s) #0 to #7!"));
   EXPECT_EQ(some->getFrames().size(), 2u);
   EXPECT_FLOAT_EQ(some->getFrameTime(), 0.5f);
   // Without animationFrames the list takes every frame of the image map: 2 s / 8 frames = 0.25 s
   // each.
   k2dAnimationDatablock* all = animation("All", "animationTime = 2;");
   ASSERT_TRUE(all);
   EXPECT_EQ(all->getFrameCount(), 8u);
   EXPECT_FLOAT_EQ(all->getFrameTime(), 0.25f);

   // Animations that could select no frame are never registered.
   struct Refused
   {
      const char* name;
      const char* fields;
      const char* message;
   } refused[] = {
      {"NoFrames", "animationFrames = \"8 9\";",
       "k2dAnimationDatablock::calculateAnimation() - No valid frames for animation (NoFrames)!"},
      {"ZeroTime", "animationTime = 0;",
       "k2dAnimationDatablock::calculateAnimation() - Animation time must be greater than zero! (ZeroTime)"},
      {"NegativeTime", "animationTime = -1;",
       "k2dAnimationDatablock::calculateAnimation() - Animation time must be greater than zero! (NegativeTime)"},
   };
   for (const Refused& r : refused)
   {
      // Clearing first makes sure the message found below comes from this declaration and not from
      // an earlier one.
      out.clear();
      EXPECT_EQ(animation(r.name, r.fields), nullptr) << r.name;
      EXPECT_TRUE(out.saw(r.message)) << r.name;
   }
   out.clear();
   // Declared by hand because animation() always puts in FrameSheet as the image map.
   Con::evalString("datablock k2dAnimationDatablock(NoMap) { imageMap = Missing; };");
   EXPECT_EQ(Sim::lookupObject("NoMap"), nullptr);
   EXPECT_TRUE(out.saw("k2dAnimationDatablock::onAdd() - ImageMap Datablock is invalid, cannot create animation! "
                       "(UNKNOWN!)"));
}

TEST_F(AnimationTest, ControllerTiming)
{
   // Loop4 starts at image frame 4, so a place in the list and an image frame can't be mistaken
   // for each other: place 1 is image frame 5. All three animations show a frame for 0.25 s.
   ASSERT_TRUE(animation("Loop4", "animationFrames = \"4 5 6 7\"; animationTime = 1;"));
   ASSERT_TRUE(animation("Once4", "animationFrames = \"0 1 2 3\"; animationTime = 1; animationCycle = false;"));
   ASSERT_TRUE(animation("Long", "animationFrames = \"0 1 2 3 4 5 6 7\"; animationTime = 2;"));

   // Looping, one step of 1.3 s.
   k2dAnimationController loop;
   // The arguments after the name are whether to restore the previous animation at the end, the
   // start frame (-1 takes the animation's own) and whether to merge with the running one.
   ASSERT_TRUE(loop.playAnimation("Loop4", false, -1, false));
   EXPECT_EQ(loop.getCurrentFrame(), 0);
   // The current time keeps the whole 1.3 s while the cycle time wraps to 0.3 s. 0.3 / 0.25 = 1.2
   // selects place 1, image frame 5. The result is true because the frame changed from place 0.
   EXPECT_TRUE(loop.updateAnimation(1.3f));
   EXPECT_FLOAT_EQ(loop.getCurrentTime(), 1.3f);
   EXPECT_NEAR(loop.getCycleTime(), 0.3f, 1e-5);
   EXPECT_EQ(loop.getCurrentFrame(), 1);
   EXPECT_EQ(loop.getImageFrame(), 5u);
   // 0.35 s is still within place 1, which lasts until 0.5 s, so the update reports no change.
   EXPECT_FALSE(loop.updateAnimation(0.05f));

   // Merged: the new animation starts at the old one's fraction of time.
   k2dAnimationController merged;
   ASSERT_TRUE(merged.playAnimation("Loop4", false, -1, false));
   merged.updateAnimation(0.25f);
   // Loop4 is a quarter through its 1 s, so Long starts a quarter through its 2 s: 0.5 s, and 0.5
   // / 0.25 is place 2.
   ASSERT_TRUE(merged.playAnimation("Long", false, -1, true));
   EXPECT_FLOAT_EQ(merged.getCurrentTime(), 0.5f);
   EXPECT_EQ(merged.getCurrentFrame(), 2);

   // One-shot: finished at its end, on the middle of its last frame.
   k2dAnimationController once;
   ASSERT_TRUE(once.playAnimation("Once4", false, -1, false));
   // Quarter seconds add up exactly in floating point: three give 0.75 s, short of the end, and
   // the fourth lands on 1 s exactly.
   for (int i = 0; i < 3; i++)
      once.updateAnimation(0.25f);
   EXPECT_FALSE(once.isFinished());
   once.updateAnimation(0.25f);
   EXPECT_TRUE(once.isFinished());
   // The last frame covers 0.75 s to 1 s, and its middle is 0.875 s. Resting there keeps the frame
   // at 3, where the end time itself would wrap to frame 0.
   EXPECT_FLOAT_EQ(once.getCurrentTime(), 0.875f);
   EXPECT_EQ(once.getCurrentFrame(), 3);
   // A finished controller ignores further time.
   EXPECT_FALSE(once.updateAnimation(0.25f));
   EXPECT_FLOAT_EQ(once.getCurrentTime(), 0.875f);

   // Restoring with nothing to restore: finished on the wrapped time's frame.
   k2dAnimationController lone;
   contest::CapturedOutput out;
   // This controller has played nothing before, so there is no animation to go back to. The 1 s
   // wraps to 0, hence frame 0 below, unlike the plain one-shot above that rests on frame 3.
   ASSERT_TRUE(lone.playAnimation("Once4", true, -1, false));
   lone.updateAnimation(1.0f);
   EXPECT_TRUE(lone.isFinished());
   EXPECT_EQ(lone.getCurrentFrame(), 0);
   EXPECT_TRUE(out.messages().empty());
   // Restoring after another animation plays that one again.
   k2dAnimationController restoring;
   ASSERT_TRUE(restoring.playAnimation("Loop4", false, -1, false));
   ASSERT_TRUE(restoring.playAnimation("Once4", true, -1, false));
   // Once4 ends at 1 s and the half second left over is not passed on: Loop4 shows image frame 4,
   // its first, where 0.5 s in would show 6.
   restoring.updateAnimation(1.5f);
   EXPECT_FALSE(restoring.isFinished());
   EXPECT_STREQ(restoring.getAnimationName(), "Loop4");
   EXPECT_EQ(restoring.getImageFrame(), 4u);

   // Start frames: explicit, out of range (reported and 0), and the
   // animation's own, which is reset once so the next play is silent.
   k2dAnimationController start;
   // Start frame 2 becomes a time: 2 * 0.25 s = 0.5 s.
   ASSERT_TRUE(start.playAnimation("Loop4", false, 2, false));
   EXPECT_FLOAT_EQ(start.getCurrentTime(), 0.5f);
   // A bad start frame doesn't refuse the play, it only falls back to 0. The "of 3" in the message
   // is the last valid place, not the number of frames.
   ASSERT_TRUE(start.playAnimation("Loop4", false, 9, false));
   EXPECT_TRUE(out.saw("k2dAnimationController::playAnimation() - Specified Start-Frame Invalid! (frame#9 of 3 in "
                       "Loop4)"));
   EXPECT_EQ(start.getCurrentFrame(), 0);
   // This changes the datablock itself, not the controller, so it applies to the next play that
   // passes -1.
   Con::evalString("Loop4.startFrame = 7;");
   out.clear();
   ASSERT_TRUE(start.playAnimation("Loop4", false, -1, false));
   EXPECT_TRUE(out.saw("k2dAnimationController::playAnimation() - Animation Start-Frame Invalid; Starting at "
                       "frame#0! (frame#7 of 3 in Loop4)"));
   out.clear();
   ASSERT_TRUE(start.playAnimation("Loop4", false, -1, false));
   EXPECT_TRUE(out.messages().empty());

   // setAnimationFrame jumps within the list; refusals keep the state.
   start.setAnimationFrame(3);
   EXPECT_EQ(start.getCurrentFrame(), 3);
   // One past the last place, the smallest index that must be refused.
   start.setAnimationFrame(4);
   EXPECT_TRUE(out.saw("k2dAnimationController::setAnimationFrame() - Animation Frame-Index Invalid (frame#4 of 3 in "
                       "Loop4)"));
   EXPECT_EQ(start.getCurrentFrame(), 3);
   EXPECT_FALSE(start.playAnimation("Nothing", false, -1, false));
   EXPECT_TRUE(out.saw("k2dAnimationController::playAnimation() - Invalid k2dAnimationDatablock datablock (Nothing)"));
   EXPECT_STREQ(start.getAnimationName(), "Loop4");
   // The one-shot controller from above is still finished, which is what this call needs.
   once.setAnimationFrame(0);
   EXPECT_TRUE(out.saw("k2dAnimationController::setAnimationFrame() - Cannot set frame; animation is finished or is "
                       "invalid!"));
}

TEST_F(AnimationTest, SpriteCallbacksThroughSceneSteps)
{
   ASSERT_TRUE(animation("Loop4", "animationFrames = \"4 5 6 7\"; animationTime = 1;"));
   ASSERT_TRUE(animation("Once4", "animationFrames = \"0 1 2 3\"; animationTime = 1; animationCycle = false;"));
   k2dAnimatedSprite* sprite = makeCovering<k2dAnimatedSprite>("Hero");
   const std::string id = "Hero";
   // Taken now because the sprite is deleted later on, when its pointer can no longer be asked for
   // anything.
   const std::string number = simtest::idOf(sprite);
   // The sprite's name is the namespace in which its callbacks are found. They append to one
   // global string, so the order of the calls is tested as well as their number.
   Con::evalString(("$log = \"\"; function " + id +
                    "::onFrameChange(%this, %f) { $log = $log @ \"f\" @ %f @ \" \"; }"
                    "function " + id + "::onAnimationStart(%this) { $log = $log @ \"start \"; }"
                    "function " + id + "::onAnimationEnd(%this) { $log = $log @ \"end \"; }")
                      .c_str());
   auto log = [] { return std::string(Con::readVariable("$log")); };

   EXPECT_EQ(simtest::callMethod(sprite, "setFrameChangeCallback", {"true"}), "");
   EXPECT_EQ(simtest::callMethod(sprite, "playAnimation", {"Loop4"}), "1");
   // The frame that play starts on raises no frame change. Five quarter steps then go through 1,
   // 2, 3, 0 and 1, the fourth wrapping round at 1 s.
   for (int i = 0; i < 5; i++)
      step(0.25f);
   EXPECT_EQ(log(), "start f1 f2 f3 f0 f1 ");
   EXPECT_EQ(simtest::callMethod(sprite, "getAnimationFrame"), "1");
   // The time reported is the total since the start, not the 0.25 s within the cycle.
   EXPECT_EQ(simtest::callMethod(sprite, "getAnimationTime"), "1.25");
   EXPECT_EQ(simtest::callMethod(sprite, "getAnimationName"), "Loop4");

   // A one-shot raises its end once, the step after it finished.
   Con::evalString("$log = \"\";");
   // With frame changes off, the log holds only starts and ends.
   sprite->setFrameChangeCallback(false);
   // Setting the field plays the animation just as the method does, start callback included.
   Con::evalString((id + ".animationName = Once4;").c_str());
   EXPECT_EQ(simtest::callMethod(sprite, "getAnimation"), "Once4");
   for (int i = 0; i < 4; i++)
      step(0.25f);
   EXPECT_EQ(simtest::callMethod(sprite, "getIsAnimationFinished"), "1");
   EXPECT_EQ(log(), "start ");
   // The first of these steps raises the end; the other two show that it isn't raised again.
   for (int i = 0; i < 3; i++)
      step(0.25f);
   EXPECT_EQ(log(), "start end ");

   // An unknown name raises nothing but arms the end again.
   Con::evalString("$log = \"\";");
   EXPECT_EQ(simtest::callMethod(sprite, "playAnimation", {"Nothing"}), "0");
   // The refused play left the finished Once4 in place, so this step raises its end a second time.
   step(0.25f);
   EXPECT_EQ(log(), "end ");

   // An end callback that deletes its own sprite.
   Con::evalString(("function " + id + "::onAnimationEnd(%this) { %this.delete(); }").c_str());
   // Four steps finish the one-shot and the fifth raises the end, which deletes the sprite. The
   // remaining steps run the scene without it; from here on the sprite pointer must not be used.
   sprite->playAnimation("Once4", false, -1, false);
   for (int i = 0; i < 8; i++)
      step(0.25f);
   EXPECT_EQ(Sim::findObject(number.c_str()), nullptr);

   // Deleting the animation stops a sprite updating and drawing.
   k2dAnimatedSprite* other = makeCovering<k2dAnimatedSprite>();
   ASSERT_TRUE(other->playAnimation("Loop4", false, -1, false));
   Con::evalString("Loop4.delete();");
   // Either answer will do: no animation at all, or one whose datablock is gone.
   EXPECT_FALSE(other->getController().hasAnimation() && other->getController().getAnimation());
   step(0.25f);
   EXPECT_EQ(other->getController().getCurrentFrame(), 0);
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 0));
}

TEST_F(AnimationTest, DrawsTheCurrentFrame)
{
   // The list is out of sheet order, so drawing the list place instead of the image frame would
   // show the wrong colour.
   ASSERT_TRUE(animation("Loop4", "animationFrames = \"5 2 7 0\"; animationTime = 1;"));
   k2dAnimatedSprite* sprite = makeCovering<k2dAnimatedSprite>();
   draw();
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), 0, 0, 0));
   ASSERT_TRUE(sprite->playAnimation("Loop4", false, -1, false));
   const int expected[] = {5, 2, 7, 0, 5};
   for (int cell : expected)
   {
      // Drawing comes before the step, so the first pass sees the start frame and the fifth sees
      // the loop back at cell 5.
      draw();
      // Turns the cell number back into its top left pixel, for example cell 7 into (96, 32).
      ColorI c = animationCellColour((cell % 4) * 32, (cell / 4) * 32);
      EXPECT_TRUE(nearPixel(worldPixel(32, 32), c.red, c.green, c.blue)) << cell << " " << worldPixel(32, 32);
      EXPECT_TRUE(nearPixel(worldPixel(1, 62), c.red, c.green, c.blue)) << cell;
      graph->integrateStep(0.25f, nullptr);
   }
   // Blending modulates by the blend colour; flips come from the corners.
   sprite->setBlendingStatus(true);
   sprite->setBlendColour(ColorF(0.5f, 1.0f, 1.0f, 1.0f));
   draw();
   // Five steps of a quarter second: the list's frame 1, cell 2.
   ColorI c = animationCellColour(64, 0);
   // Cell 2 has red 70, which the blend colour's 0.5 brings to 35; green and blue are multiplied
   // by 1.
   EXPECT_TRUE(nearPixel(worldPixel(32, 32), c.red / 2, c.green, c.blue)) << worldPixel(32, 32);

   // Ten thousand steps of a long-running loop keep the frame in range.
   for (int i = 0; i < 10000; i++)
      graph->integrateStep(1.0f / 60.0f, nullptr);
   EXPECT_GE(sprite->getController().getCurrentFrame(), 0);
   EXPECT_LE(sprite->getController().getCurrentFrame(), 3);
   // 1/60 has no exact binary value, so ten thousand additions drift from the true sum of about
   // 167.9 s; the wide tolerance allows for that.
   EXPECT_NEAR(sprite->getController().getCurrentTime(), 1.25f + 10000.0f / 60.0f, 1.0f);
}

TEST_F(AnimationTest, StreamPartsAndSceneFiles)
{
   ASSERT_TRUE(animation("Loop4", "animationFrames = \"4 5 6 7\"; animationTime = 1;"));
   ASSERT_TRUE(animation("Once4", "animationFrames = \"0 1 2 3\"; animationTime = 1; animationCycle = false;"));
   k2dAnimatedSprite* sprite = makeCovering<k2dAnimatedSprite>();
   // Playing Loop4 first gives the restoring Once4 something to return to, so the stream must
   // carry both names.
   ASSERT_TRUE(sprite->playAnimation("Loop4", false, -1, false));
   ASSERT_TRUE(sprite->playAnimation("Once4", true, -1, false));

   std::vector<U8> buffer(64 << 10);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   // Ids from the scene's counter: a fixed one could be the id a later save of the scene takes.
   const U32 saveId = graph->nextSerialiseId();
   ASSERT_TRUE(sprite->saveStream(out, saveId, 1));
   const U32 written = out.tell();
   // A second save under the same id succeeds but adds no bytes, since the object's parts are
   // already written for that id.
   ASSERT_TRUE(sprite->saveStream(out, saveId, 1));
   EXPECT_EQ(out.tell(), written);
   // After the controller's 2DAC tag and number come 0 for not finished and 1 for restoring, then
   // two names, each behind its length byte: the animation to return to, then the one playing.
   const U8 tail[] = {'2', 'D', 'A', 'S', 4, 0, 0, 0, 0, '2', 'D', 'A', 'C', 1, 0, 0, 0, 0, 1,
                      5, 'L', 'o', 'o', 'p', '4', 5, 'O', 'n', 'c', 'e', '4'};
   // Keeps the subtraction below from pointing before the buffer's start.
   ASSERT_GE(written, sizeof(tail));
   EXPECT_EQ(std::memcmp(buffer.data() + written - sizeof(tail), tail, sizeof(tail)), 0);

   // Loading restarts the animation from its start options, silently.
   k2dAnimatedSprite* copy = makeCovering<k2dAnimatedSprite>("Loaded");
   Con::evalString("$started = 0; function Loaded::onAnimationStart(%this) { $started++; }");
   Vector<k2dSceneObject*> references;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy->loadStream(in, graph, references, false));
   EXPECT_STREQ(copy->getController().getAnimationName(), "Once4");
   EXPECT_FLOAT_EQ(copy->getController().getCurrentTime(), 0.0f);
   EXPECT_FALSE(copy->getController().isFinished());
   EXPECT_STREQ(Con::readVariable("$started"), "0");
   // 1.5 s is past Once4's end, so the switch to Loop4 proves that the restore setting and the
   // earlier name both came through the stream.
   copy->getController().updateAnimation(1.5f);
   EXPECT_STREQ(copy->getController().getAnimationName(), "Loop4");

   // A finished controller is one byte; a wrong tag or a cut stream fails.
   k2dAnimatedSprite* idle = makeCovering<k2dAnimatedSprite>();
   // Writes over the first save in the same buffer, which is fine now that the copy has been
   // loaded from it.
   MemStream idleOut(U32(buffer.size()), buffer.data(), false, true);
   const U32 otherSaveId = graph->nextSerialiseId();
   ASSERT_TRUE(idle->saveStream(idleOut, otherSaveId, 2));
   const U8 idleTail[] = {'2', 'D', 'A', 'S', 4, 0, 0, 0, 1, '2', 'D', 'A', 'C', 1, 0, 0, 0, 1};
   EXPECT_EQ(std::memcmp(buffer.data() + idleOut.tell() - sizeof(idleTail), idleTail, sizeof(idleTail)), 0);
   const U32 idleLength = idleOut.tell();
   contest::CapturedOutput messages;
   // The damage goes into a copy because the cut streams below still need the intact bytes.
   std::vector<U8> wrong(buffer.begin(), buffer.begin() + idleLength);
   // The controller's part is the last 9 bytes: a four-byte tag, a four-byte number and the
   // finished flag. This changes the first letter of its tag.
   wrong[idleLength - 9] = 'X';
   MemStream wrongIn(idleLength, wrong.data(), true, false);
   EXPECT_FALSE(makeCovering<k2dAnimatedSprite>()->loadStream(wrongIn, graph, references, false));
   EXPECT_TRUE(messages.saw("k2dAnimationController::loadStream() - Invalid Stream Header ID!"));
   // The cuts run from the controller's part missing altogether, with the byte before it, to only
   // the last byte missing.
   for (U32 cut = idleLength - 10; cut < idleLength; cut++)
   {
      MemStream cutIn(cut, buffer.data(), true, false);
      EXPECT_FALSE(makeCovering<k2dAnimatedSprite>()->loadStream(cutIn, graph, references, false)) << cut;
   }

   // Through a scene file: save, load, save again gives the same bytes.
   graph->clearScene(true);
   graph->processSafeDeletes(true);
   k2dAnimatedSprite* playing = makeCovering<k2dAnimatedSprite>();
   ASSERT_TRUE(playing->playAnimation("Loop4", false, 2, false));
   makeCovering<k2dAnimatedSprite>();
   ASSERT_TRUE(graph->saveScene("scene/anim.scn"));
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   // An object the new graph already holds would be saved next to the loaded ones and the two
   // files would differ.
   if (k2dSceneObject* map = second->firstObject())
      second->removeFromScene(map);
   ASSERT_TRUE(second->loadScene("scene/anim.scn"));
   ASSERT_TRUE(second->saveScene("scene/again.scn"));
   EXPECT_EQ(testutil::readFile("scene/again.scn"), testutil::readFile("scene/anim.scn"));
   int playingCount = 0;
   // The list is circular: it ends at its head, not at null. Names are interned, so comparing
   // pointers is enough, and each match adds 1. The idle sprite in the file must not count.
   for (k2dSceneObject* o = second->firstObject(); o && o != second->getListHead(); o = o->mSceneNext)
      if (auto* s = dynamic_cast<k2dAnimatedSprite*>(o))
         playingCount += s->getController().getAnimationName() == gStringTable->intern("Loop4");
   EXPECT_EQ(playingCount, 1);
}
