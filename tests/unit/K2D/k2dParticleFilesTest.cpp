// Particle effects and emitters as streams and files: effect files saved,
// loaded and saved again, a scene saved mid-play, emitter files, streams
// written by hand from the format's tables (old versions, unknown graphs),
// counts and enumerations a file may not carry, a failed emitter failing
// its effect, and a stop callback that deletes the effect being saved.
#include "k2dDrawFixture.h"
#include "k2dTestUtil.h"

#include "../../testUtil.h"
#include "../console/consoleTestUtil.h"

#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dUtility.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "math/mRandom.h"
#include "qgl/qgl.h"

#include <cstring>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // Step for each integration call in these tests. Ages and particle counts depend on it, so
   // change it together with the run lengths below.
   const F32 kEffectFileStep = 0.032f;

   // Little-endian bytes built by hand.
   // A "2DGF" version 2 graph with the given keys.
   void graphBytes(k2dtest::StreamBytes& b, F32 maxTime, F32 minValue, F32 maxValue, F32 defaultValue,
                   const std::vector<std::pair<F32, F32>>& keys)
   {
      b.tag("2DGF").u32(2).f32(1).f32(1).f32(maxTime).f32(minValue).f32(maxValue).f32(defaultValue);
      // The count comes from the list itself. A test that needs a count not matching its data has
      // to patch the finished bytes.
      b.u32(U32(keys.size()));
      for (const auto& k : keys)
         b.f32(k.first).f32(k.second);
   }

   // The knobs of emitterBytes(). The defaults describe a valid version 3 emitter, so a test
   // changes one field and knows that this field alone decides the outcome.
   struct EmitterFields
   {
      U32 version = 3;
      const char* imageMap = "";
      // Names only the stored graph record. The selected graph's name is fixed in emitterBytes(),
      // so an unknown name here is met while the graphs are read.
      const char* graphName = "quantity_base";
      // 2 reads back as OrientRandom, and the type 3 below as TypeArea.
      U32 orientation = 2;
      U32 type = 3;
      // Both the count written and the number of particle records that follow. A huge count must
      // therefore be patched in afterwards, not set here.
      U32 particles = 0;
   };

   // An emitter stream following the format's tables: one graph, a name,
   // the settings, part B of the version, an image map name and particles.
   std::string emitterBytes(const EmitterFields& f)
   {
      k2dtest::StreamBytes b;
      b.tag("2DPE").u32(f.version);
      b.u32(1).text(f.graphName);
      // The first key holds 42 while the graph's default is 10, so reading back 42 proves that the
      // key came from the stream.
      graphBytes(b, 1000, 0, 1000, 10, {{0, 42}, {5, 7}});
      // A flag byte, then the selected graph's name. Text is written as a length byte and its
      // characters, so this gives 1, 13 and "quantity_base"; the graph key test searches for
      // exactly those 15 bytes.
      b.u8(1).text("quantity_base");
      b.text("Handmade");
      // Four corners as x, y pairs, running from -0.5 up to 1.25 in steps of 0.25. No two values
      // are equal, and the first corner is (-0.5, -0.25).
      for (int i = 0; i < 8; i++)
         b.f32(F32(i) * 0.25f - 0.5f);
      // The 90 is read back as the fixed force angle. The orientation sits in the middle of this
      // run, well before the emitter type, though the loader reports the two together.
      b.f32(0.125f).u8(1).u8(0).f32(1).f32(0).f32(90).u32(f.orientation).f32(10).u8(1).f32(20).f32(30).f32(40);
      // After the type comes the pivot point, (0.25, 0.75).
      b.u32(f.type).f32(0.25f).f32(0.75f);
      // Writes 0, 1, 0, 1, 0, 1, 0, so neighbouring flags differ.
      for (int i = 0; i < 7; i++)
         b.u8(U8(i % 2));
      b.u8(1); // paused again
      // Blending off with factors that differ from those the version test sets beforehand, so a
      // kept setting and a read one can be told apart.
      if (f.version >= 2)
         b.u8(0).u32(GL_DST_COLOR).u32(GL_ZERO);
      // Collision status off. Version 3 is the first to carry this byte.
      if (f.version >= 3)
         b.u8(0);
      b.u8(0).text(f.imageMap).u32(0);
      // With no particles these are the last four bytes of the stream, which is where the bad
      // stream test writes its oversized count.
      b.u32(f.particles);
      for (U32 p = 0; p < f.particles; p++)
      {
         // Each float holds its own position, counted from 1, so a wrong value in a loaded
         // particle shows which slot was read instead. For example, a position of (3, 4) comes
         // from the third and fourth floats.
         for (int i = 0; i < 33; i++)
            b.f32(F32(i + 1));
         // Colour as four bytes: red 255, green 128, blue 0, alpha 64. A record is thus 33 * 4 + 4
         // = 136 bytes.
         b.u8(255).u8(128).u8(0).u8(64);
      }
      return b.data;
   }

   // Saves into a one mebibyte buffer and returns only the bytes written. An empty string means
   // that the save failed, or that it wrote nothing because this id had already been used for the
   // effect. Callers that need fresh bytes must pass a new serialise id.
   std::string saveToBytes(k2dParticleEffect* effect, U32 id)
   {
      std::vector<U8> buffer(1 << 20);
      MemStream out(U32(buffer.size()), buffer.data(), false, true);
      if (!effect->saveStream(out, id, 1))
         return "";
      return std::string(reinterpret_cast<const char*>(buffer.data()), out.tell());
   }

   // Adds a temporary directory, a resource manager and one bare scene to the scene fixture, so
   // the relative file names in the tests belong to that directory.
   struct ParticleFiles : SceneFixture
   {
      testutil::ScopedTempDir dir;
      simtest::ScopedResourceManager resources;

      void SetUp() override
      {
         SceneFixture::SetUp();
         graph = makeBareGraph();
         // A fixed seed makes the random parts of emission the same on each run. Without it the
         // particle count checks could vary.
         K2D::randomGenerator().reseed(4321);
      }

      // Builds an effect in the given scene, or in the fixture's own when none is passed. The name
      // matters to tests with script callbacks, since the callbacks are declared under it.
      k2dParticleEffect* makeEffect(const char* name = nullptr, k2dSceneGraph* scene = nullptr)
      {
         k2dParticleEffect* effect = makeObject<k2dParticleEffect>(scene ? scene : graph, 0, 0, name);
         // Set by hand, as no scene step has run yet when the tests play or save the effect.
         effect->mHasIntegrated = true;
         return effect;
      }

      // An effect of two emitters with non-default graphs and settings.
      k2dParticleEffect* designedEffect(const char* name)
      {
         k2dParticleEffect* effect = makeEffect(name);
         effect->setPosition(Point2F(40, -20));
         effect->setSize(Point2F(30, 10));
         effect->updateSpatialConfig(true);
         effect->addEmitter(nullptr);
         effect->addEmitter(nullptr);
         k2dParticleEmitter* a = effect->getEmitter(0);
         k2dParticleEmitter* b = effect->getEmitter(1);
         a->setEmitterName("sparks");
         // Changes the key the graph already has at index 0, whereas the lines below add keys to
         // it.
         a->graph(k2dParticleEmitter::QuantityBase).setDataKeyValue(0, 40.0f);
         a->graph(k2dParticleEmitter::SizeXLife).addDataKey(0.5f, 3.0f);
         a->graph(k2dParticleEmitter::SizeXLife).addDataKey(1.0f, 0.25f);
         a->graph(k2dParticleEmitter::RedLife).setTimeRepeat(2.0f);
         a->graph(k2dParticleEmitter::SpeedBase).setValueScale(1.5f);
         // Selected by name. A stream stores the selection as text too, so the comparison checks
         // the name and not an index.
         a->selectGraph("spin_var");
         a->setOrientation(k2dParticleEmitter::OrientRandom);
         a->setEmitterType(k2dParticleEmitter::TypeArea);
         a->setPivotPoint(0.25f, 0.75f);
         a->setBlending(true, GL_ONE, GL_ONE);
         a->setEmitterCollisionStatus(false);
         a->setFixedForceAngle(45.0f);
         a->setRandomArc(90.0f);
         a->setFirstInFrontOrder(true);
         b->setEmitterName("smoke");
         b->setFixedAspect(false);
         b->setAttachRotationToEmitter(true);
         b->graph(k2dParticleEmitter::VisibilityLife).addDataKey(1.0f, 0.0f);
         effect->graph(k2dParticleEffect::SpeedScale).addDataKey(10.0f, 3.0f);
         effect->selectGraph("quantity_scale");
         effect->setEffectCollisionStatus(false);
         // Cycle mode with a time of 3. The cut file test gives its target kill mode and 7, so a
         // partly applied load would be noticed.
         effect->setEffectLifeMode(k2dParticleEffect::ModeCycle, 3.0f);
         return effect;
      }

      void run(F32 seconds)
      {
         // Rounds to the nearest whole number of steps: 0.5 s gives 15.625 + 0.5 = 16.125, so 16
         // steps or 0.512 s. Checks should not expect the exact time asked for.
         const int steps = int(seconds / kEffectFileStep + 0.5f);
         for (int i = 0; i < steps; i++)
            graph->integrateStep(kEffectFileStep, nullptr);
      }

      k2dSceneGraph* graph = nullptr;
   };

   // Compares keys, scales and limits exactly, with no tolerance, because saving and loading
   // should return the very same floats.
   void expectSameGraph(const k2dGraphField& a, const k2dGraphField& b, const std::string& what)
   {
      // Stops this helper when the counts differ, so the loop never asks for a key that one side
      // lacks. The calling test still carries on, as an ASSERT leaves only the function it stands
      // in.
      ASSERT_EQ(a.getDataKeyCount(), b.getDataKeyCount()) << what;
      for (U32 i = 0; i < a.getDataKeyCount(); i++)
      {
         EXPECT_EQ(a.getDataKeyTime(i), b.getDataKeyTime(i)) << what << " key " << i;
         EXPECT_EQ(a.getDataKeyValue(i), b.getDataKeyValue(i)) << what << " key " << i;
      }
      EXPECT_EQ(a.getTimeRepeat(), b.getTimeRepeat()) << what;
      EXPECT_EQ(a.getValueScale(), b.getValueScale()) << what;
      EXPECT_EQ(a.getMaxTime(), b.getMaxTime()) << what;
      EXPECT_EQ(a.getMinValue(), b.getMinValue()) << what;
      EXPECT_EQ(a.getMaxValue(), b.getMaxValue()) << what;
   }

   // Covers the design only: graphs, selection and settings. Live particles and images are left to
   // the tests that deal with them.
   void expectSameEmitter(k2dParticleEmitter* a, k2dParticleEmitter* b)
   {
      // Must come first, since the pointers are used right after it and a failed load may leave an
      // emitter missing.
      ASSERT_TRUE(a && b);
      EXPECT_STREQ(a->getEmitterName(), b->getEmitterName());
      for (U32 g = 0; g < k2dParticleEmitter::GraphCount; g++)
         expectSameGraph(a->graph(k2dParticleEmitter::Graph(g)), b->graph(k2dParticleEmitter::Graph(g)),
                         std::string(a->getEmitterName()) + " graph " + std::to_string(g));
      EXPECT_STREQ(a->getSelectedGraphName(), b->getSelectedGraphName());
      EXPECT_EQ(a->getOrientation(), b->getOrientation());
      EXPECT_EQ(a->getEmitterType(), b->getEmitterType());
      EXPECT_EQ(a->getPivotPoint(), b->getPivotPoint());
      for (U32 i = 0; i < 4; i++)
         EXPECT_EQ(a->getParticleQuad()[i], b->getParticleQuad()[i]);
      EXPECT_EQ(a->getBlending(), b->getBlending());
      EXPECT_EQ(a->getSrcBlendFactor(), b->getSrcBlendFactor());
      EXPECT_EQ(a->getDstBlendFactor(), b->getDstBlendFactor());
      EXPECT_EQ(a->getEmitterCollisionStatus(), b->getEmitterCollisionStatus());
      EXPECT_EQ(a->getFixedForceAngle(), b->getFixedForceAngle());
      EXPECT_EQ(a->getFixedForceDirection(), b->getFixedForceDirection());
      EXPECT_EQ(a->getRandomArc(), b->getRandomArc());
      EXPECT_EQ(a->getFixedAspect(), b->getFixedAspect());
      EXPECT_EQ(a->getFirstInFrontOrder(), b->getFirstInFrontOrder());
      EXPECT_EQ(a->getAttachRotationToEmitter(), b->getAttachRotationToEmitter());
   }

   // Follows the previous links from the oldest particle towards the newest and stops at the
   // emitter's end marker, which is not a particle. The nodes still belong to the emitter, so the
   // list is valid only until it next steps, stops or loads.
   std::vector<k2dParticleNode*> particlesOldestFirst(k2dParticleEmitter* emitter)
   {
      std::vector<k2dParticleNode*> list;
      for (k2dParticleNode* p = emitter->oldestParticle(); p && p != emitter->liveEnd(); p = p->previous)
         list.push_back(p);
      return list;
   }
}

TEST_F(ParticleFiles, K2DEffectFileKeepsTheDesignAndSavesAlike)
{
   // Both callbacks append to one log, so the check below proves their order as well as the fact
   // that they ran. They are found through the effect's name, PFSaved.
   Con::evalString("$pfLog = \"\";"
                   "function PFSaved::onStopEffect(%this) { $pfLog = $pfLog @ \"stop \"; }"
                   "function PFSaved::onEffectSaved(%this) { $pfLog = $pfLog @ \"saved \"; }");
   k2dParticleEffect* effect = designedEffect("PFSaved");
   ASSERT_TRUE(effect->playEffect(true));
   run(0.5f);
   // Particles must be alive before saving, or finding none in the loaded copy would prove
   // nothing.
   ASSERT_GT(effect->getEmitter(0)->getActiveParticleCount(), 0u);

   ASSERT_TRUE(effect->saveEffect("fx/design.eff"));
   // Stopped first (its callback), then saved; the file's playing byte is 0
   // and no particle is kept.
   EXPECT_STREQ(Con::readVariable("$pfLog"), "stop saved ");
   EXPECT_FALSE(effect->getIsEffectPlaying());
   const std::string first = testutil::readFile("fx/design.eff");
   ASSERT_GT(first.size(), 15u);
   // The file ends in 1 + 4 + 1 + 1 + 4 + 4 = 15 bytes: the playing flag, a float, two flags, the
   // mode and the time. The playing flag is therefore 15 bytes from the end, and a field added to
   // this tail moves it.
   EXPECT_EQ(first[first.size() - 15], '\0');
   // The length 8 is passed because the version number contains zero bytes. Without it the search
   // would stop at the first zero and accept more than version 2.
   EXPECT_NE(first.find("2DPF\x02\0\0\0", 0, 8), std::string::npos);

   // Saving again writes the same bytes; so does saving after loading it.
   ASSERT_TRUE(effect->saveEffect("fx/again.eff"));
   EXPECT_EQ(testutil::readFile("fx/again.eff"), first);
   ASSERT_TRUE(effect->loadEffect("fx/design.eff"));
   ASSERT_TRUE(effect->saveEffect("fx/reloaded.eff"));
   EXPECT_EQ(testutil::readFile("fx/reloaded.eff"), first);
   // Loading records the file name. The save to another name just above has not replaced it.
   EXPECT_STREQ(effect->getEffectFile(), "fx/design.eff");

   // Another effect takes the whole design: graphs, keys, settings, names.
   k2dParticleEffect* copy = makeEffect();
   ASSERT_TRUE(copy->loadEffect("fx/design.eff"));
   ASSERT_EQ(copy->getEmitterCount(), 2u);
   expectSameEmitter(effect->getEmitter(0), copy->getEmitter(0));
   expectSameEmitter(effect->getEmitter(1), copy->getEmitter(1));
   for (U32 g = 0; g < k2dParticleEffect::GraphCount; g++)
      expectSameGraph(effect->graph(k2dParticleEffect::Graph(g)), copy->graph(k2dParticleEffect::Graph(g)),
                      "effect graph " + std::to_string(g));
   // Looked up within the copy itself, so this holds only if the stored name was resolved against
   // the copy's own graphs.
   EXPECT_EQ(copy->getSelectedGraph(), copy->findGraph("quantity_scale"));
   EXPECT_FALSE(copy->getEffectCollisionStatus());
   EXPECT_EQ(copy->getEffectMode(), k2dParticleEffect::ModeCycle);
   EXPECT_EQ(copy->getEffectTime(), 3.0f);
   // The position is not part of the emitters' design, but the file carries the scene-object part
   // as well.
   EXPECT_EQ(copy->getPosition(), Point2F(40, -20));
   EXPECT_EQ(copy->getEmitter(0)->getActiveParticleCount(), 0u);
   // The loaded emitters are the copy's own, registered and listed by it.
   EXPECT_NE(copy->getEmitter(0), effect->getEmitter(0));
   EXPECT_EQ(copy->getEmitter(0)->getEffect(), copy);
   EXPECT_TRUE(copy->playEffect(true));
   run(0.2f);
   EXPECT_GT(copy->getEmitter(0)->getActiveParticleCount(), 0u);

   // Refusals.
   contest::CapturedOutput out;
   // A registered effect that was never added to a scene. Both directions must be refused before
   // any file is touched or any emitter made.
   k2dParticleEffect* loose = simtest::make<k2dParticleEffect>();
   EXPECT_FALSE(loose->loadEffect("fx/design.eff"));
   EXPECT_FALSE(loose->saveEffect("fx/loose.eff"));
   EXPECT_EQ(loose->getEmitterCount(), 0u);
   EXPECT_TRUE(out.saw("k2dParticleEffect::loadEffect() - Cannot Load-Effect; not in a scene!"));
   EXPECT_TRUE(out.saw("k2dParticleEffect::saveEffect() - Cannot Save-Effect; not in a scene!"));
   EXPECT_FALSE(copy->loadEffect("fx/missing.eff"));
   EXPECT_TRUE(out.saw("k2dParticleEffect::loadEffect() - Could not Open File 'fx/missing.eff' for Effect Load."));
   // A path that climbs out of the directory is refused at opening.
   EXPECT_FALSE(copy->saveEffect("../outside.eff"));
   EXPECT_TRUE(out.saw("k2dParticleEffect::saveEffect() - Could not open File '../outside.eff' for Effect Save."));
   // Neither the missing file nor the refused save has cost the copy its two emitters.
   EXPECT_EQ(copy->getEmitterCount(), 2u);
}

TEST_F(ParticleFiles, K2DSceneSavedMidPlayReloadsAsItWas)
{
   k2dParticleEffect* effect = designedEffect("PFMidPlay");
   ASSERT_TRUE(effect->playEffect(true));
   run(0.6f);
   const U32 liveA = effect->getEmitter(0)->getActiveParticleCount();
   // Enough live particles to make the comparison of order and values meaningful.
   ASSERT_GT(liveA, 5u);
   // Unlike saving an effect file, saving the scene does not stop the effect, so playing state,
   // age and particles all go into it.
   ASSERT_TRUE(graph->saveScene("scenes/midplay.scn"));

   k2dSceneGraph* second = makeBareGraph();
   ASSERT_TRUE(second->loadScene("scenes/midplay.scn"));
   k2dParticleEffect* loaded = nullptr;
   // The object list is closed by its head, which is not an object, so the walk ends there. Only
   // one effect was saved, so the last match is the one wanted.
   for (k2dSceneObject* o = second->firstObject(); o && o != second->getListHead(); o = o->mSceneNext)
      if (k2dParticleEffect* e = dynamic_cast<k2dParticleEffect*>(o))
         loaded = e;
   ASSERT_NE(loaded, nullptr);
   EXPECT_TRUE(loaded->getIsEffectPlaying());
   EXPECT_EQ(loaded->getEffectAge(), effect->getEffectAge());
   ASSERT_EQ(loaded->getEmitterCount(), 2u);
   for (U32 e = 0; e < 2; e++)
   {
      // Both lists run from oldest to newest, so comparing by index also proves that loading kept
      // the order of birth.
      std::vector<k2dParticleNode*> before = particlesOldestFirst(effect->getEmitter(e));
      std::vector<k2dParticleNode*> after = particlesOldestFirst(loaded->getEmitter(e));
      // Equal sizes are required before indexing both lists in the loop.
      ASSERT_EQ(after.size(), before.size()) << e;
      for (size_t i = 0; i < before.size(); i++)
      {
         EXPECT_EQ(after[i]->position, before[i]->position) << e << " " << i;
         EXPECT_EQ(after[i]->velocity, before[i]->velocity) << e << " " << i;
         EXPECT_EQ(after[i]->age, before[i]->age) << e << " " << i;
         EXPECT_EQ(after[i]->lifetime, before[i]->lifetime) << e << " " << i;
         EXPECT_EQ(after[i]->corners[2], before[i]->corners[2]) << e << " " << i;
         // Colours come back in their 8-bit form.
         EXPECT_NEAR(after[i]->colour.alpha, before[i]->colour.alpha, 0.5f / 255.0f + 1e-6f) << e << " " << i;
      }
   }
   // The reloaded effect goes on playing from its saved age.
   const F32 age = loaded->getEffectAge();
   // Ten steps of 0.032 add 0.32 to the age. The tolerance below covers the rounding of repeated
   // additions.
   for (int i = 0; i < 10; i++)
      second->integrateStep(kEffectFileStep, nullptr);
   EXPECT_NEAR(loaded->getEffectAge(), age + 10 * kEffectFileStep, 1e-4);
   EXPECT_GT(loaded->getEmitter(0)->getActiveParticleCount(), 0u);
}

TEST_F(ParticleFiles, K2DEmitterFilesHoldOneEmitterWithoutParticles)
{
   k2dParticleEffect* effect = designedEffect("PFEmitterSource");
   ASSERT_TRUE(effect->playEffect(true));
   run(0.3f);
   k2dParticleEmitter* source = effect->getEmitter(0);
   // Saving one emitter stops the effect that owns it, which is also why the file holds no
   // particles although some were alive.
   ASSERT_TRUE(source->saveEmitter("fx/sparks.emt"));
   EXPECT_FALSE(effect->getIsEffectPlaying());
   const std::string bytes = testutil::readFile("fx/sparks.emt");
   // Tag and version 3 in little-endian order. The explicit length keeps the zero bytes in the
   // expected string.
   EXPECT_EQ(bytes.substr(0, 8), std::string("2DPE\x03\0\0\0", 8));
   // The particle count closes the file: nothing after it.
   EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));

   k2dParticleEffect* other = makeEffect();
   other->addEmitter(nullptr);
   k2dParticleEmitter* target = other->getEmitter(0);
   ASSERT_TRUE(target->loadEmitter("fx/sparks.emt"));
   // The target began as a plain emitter of another effect, so each matching non-default value
   // must have come from the file.
   expectSameEmitter(source, target);

   contest::CapturedOutput out;
   // Registered but owned by no effect, so it has no scene to save from or load into.
   k2dParticleEmitter* orphan = simtest::make<k2dParticleEmitter>();
   EXPECT_FALSE(orphan->saveEmitter("fx/orphan.emt"));
   EXPECT_FALSE(orphan->loadEmitter("fx/sparks.emt"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::saveEmitter() - The emitter is not part of a Scene!"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::loadEmitter() - The emitter is not part of a Scene!"));
   EXPECT_FALSE(target->loadEmitter("fx/none.emt"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::loadEmitter() - Could not Open File 'fx/none.emt' for Emitter Load."));
   EXPECT_FALSE(target->saveEmitter("../outside.emt"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::saveEmitter() - Could not open File '../outside.emt' for Emitter Save."));
   // A valid effect header given to the emitter loader. The tag alone must refuse it, and both the
   // stream's own message and the file level one are expected.
   testutil::writeFile("fx/effect-not-emitter.emt", std::string("2DPF\x02\0\0\0", 8));
   EXPECT_FALSE(target->loadEmitter("fx/effect-not-emitter.emt"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::loadStream() - Invalid Stream Header ID!"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::loadEmitter() - Error Loading Emitter!"));
}

TEST_F(ParticleFiles, K2DCutEffectAndEmitterFilesFailAndChangeNothing)
{
   k2dParticleEffect* source = designedEffect("PFCutSource");
   ASSERT_TRUE(source->saveEffect("fx/whole.eff"));
   ASSERT_TRUE(source->getEmitter(0)->saveEmitter("fx/whole.emt"));
   const std::string effectBytes = testutil::readFile("fx/whole.eff");
   // This local name hides the emitterBytes() helper for the rest of the test; these bytes come
   // from a real save.
   const std::string emitterBytes = testutil::readFile("fx/whole.emt");

   k2dParticleEffect* target = makeEffect("PFCutTarget");
   target->addEmitter(nullptr);
   k2dParticleEmitter* mine = target->getEmitter(0);
   mine->setEmitterName("mine");
   mine->setRandomArc(33.0f);
   target->setEffectLifeMode(k2dParticleEffect::ModeKill, 7.0f);
   // The id is kept rather than the pointer, because a replacement emitter could be given the same
   // address but would have a new id.
   const SimId mineId = mine->getId();
   // Cut in the last value (the effect's time, the emitter's particle
   // count), between values and halfway.
   for (size_t cut : {size_t(1), size_t(2), size_t(4), size_t(5), size_t(15), effectBytes.size() / 2})
   {
      testutil::writeFile("fx/cut.eff", effectBytes.substr(0, effectBytes.size() - cut));
      EXPECT_FALSE(target->loadEffect("fx/cut.eff")) << cut;
      ASSERT_EQ(target->getEmitterCount(), 1u) << cut;
      EXPECT_EQ(target->getEmitter(0)->getId(), mineId) << cut;
      EXPECT_EQ(target->getEffectMode(), k2dParticleEffect::ModeKill) << cut;
      EXPECT_EQ(target->getEffectTime(), 7.0f) << cut;
      // A failed load does not record the file name either.
      EXPECT_STREQ(target->getEffectFile(), "") << cut;
   }
   // 1 and 3 leave part of the four-byte particle count, 4 removes it, and 9 also takes the
   // four-byte value before it and one byte more.
   for (size_t cut : {size_t(1), size_t(3), size_t(4), size_t(9), emitterBytes.size() / 2})
   {
      testutil::writeFile("fx/cut.emt", emitterBytes.substr(0, emitterBytes.size() - cut));
      EXPECT_FALSE(mine->loadEmitter("fx/cut.emt")) << cut;
      EXPECT_STREQ(mine->getEmitterName(), "mine") << cut;
      EXPECT_EQ(mine->getRandomArc(), 33.0f) << cut;
   }
   // The whole files still load, and a CYCLE effect keeps its time.
   ASSERT_TRUE(mine->loadEmitter("fx/whole.emt"));
   EXPECT_STREQ(mine->getEmitterName(), "sparks");
   ASSERT_TRUE(target->loadEffect("fx/whole.eff"));
   EXPECT_EQ(target->getEmitterCount(), 2u);
   EXPECT_EQ(target->getEffectMode(), k2dParticleEffect::ModeCycle);
   EXPECT_EQ(target->getEffectTime(), 3.0f);
}

TEST_F(ParticleFiles, K2DHandWrittenStreamsOfEveryVersion)
{
   k2dParticleEffect* effect = makeEffect();
   effect->addEmitter(nullptr);
   k2dParticleEmitter* emitter = effect->getEmitter(0);
   // Handed to each direct loadStream() call, as the stream interface asks for a list of object
   // references.
   Vector<k2dSceneObject*> refs;

   // Version 1 keeps the emitter's blending and collision status and warns
   // as deprecated when asked to.
   emitter->setBlending(false, GL_ONE, GL_SRC_COLOR);
   emitter->setEmitterCollisionStatus(false);
   // Copied into a string, because the next line changes the variable. It is put back after the
   // block so that the setting does not leak into other tests.
   const std::string warnBefore = Con::readVariable("$pref::K2D::warnFileDeprecated");
   Con::evalString("$pref::K2D::warnFileDeprecated = true;");
   {
      contest::CapturedOutput out;
      EmitterFields f;
      f.version = 1;
      k2dtest::StreamReader r(emitterBytes(f));
      ASSERT_TRUE(emitter->loadStream(r.stream, graph, refs, true));
      EXPECT_TRUE(out.saw("k2dParticleEmitter::loadStream() - Loading Deprecated Version 1! (Save as higher version!)"));
   }
   Con::evalString(("$pref::K2D::warnFileDeprecated = \"" + warnBefore + "\";").c_str());
   EXPECT_FALSE(emitter->getBlending());
   EXPECT_EQ(emitter->getSrcBlendFactor(), GL_ONE);
   EXPECT_EQ(emitter->getDstBlendFactor(), GL_SRC_COLOR);
   EXPECT_FALSE(emitter->getEmitterCollisionStatus());
   // The rest is as written: graph, name, settings, the second paused flag.
   EXPECT_STREQ(emitter->getEmitterName(), "Handmade");
   EXPECT_EQ(emitter->graph(k2dParticleEmitter::QuantityBase).getDataKeyValue(0), 42.0f);
   // Exactly the two keys written: the graph's former keys are replaced, not merged.
   EXPECT_EQ(emitter->graph(k2dParticleEmitter::QuantityBase).getDataKeyCount(), 2u);
   EXPECT_EQ(emitter->getSelectedGraph(), emitter->findGraph("quantity_base"));
   EXPECT_EQ(emitter->getOrientation(), k2dParticleEmitter::OrientRandom);
   EXPECT_EQ(emitter->getEmitterType(), k2dParticleEmitter::TypeArea);
   EXPECT_EQ(emitter->getParticleQuad()[0], k2dVector(-0.5f, -0.25f));
   EXPECT_EQ(emitter->getPivotPoint(), k2dVector(0.25f, 0.75f));
   EXPECT_TRUE(emitter->getPaused());
   EXPECT_EQ(emitter->getFixedForceAngle(), 90.0f);

   // Version 2 reads blending and keeps the collision status; version 3
   // reads both.
   emitter->setEmitterCollisionStatus(true);
   EmitterFields v2;
   v2.version = 2;
   k2dtest::StreamReader r2(emitterBytes(v2));
   ASSERT_TRUE(emitter->loadStream(r2.stream, graph, refs, true));
   EXPECT_EQ(emitter->getSrcBlendFactor(), GL_DST_COLOR);
   EXPECT_EQ(emitter->getDstBlendFactor(), GL_ZERO);
   EXPECT_TRUE(emitter->getEmitterCollisionStatus());
   EmitterFields v3;
   v3.particles = 2;
   k2dtest::StreamReader r3(emitterBytes(v3));
   ASSERT_TRUE(emitter->loadStream(r3.stream, graph, refs, true));
   EXPECT_FALSE(emitter->getEmitterCollisionStatus());
   // Particles take their stored values, the colour from its bytes.
   ASSERT_EQ(emitter->getActiveParticleCount(), 2u);
   // Both records hold the same values, so it makes no difference which of the two is looked at.
   k2dParticleNode* p = emitter->newestParticle();
   EXPECT_EQ(p->lifetime, 1.0f);
   EXPECT_EQ(p->position, k2dVector(3, 4));
   // 33 is the last float of the record, so reading it here shows that no float before it was
   // skipped or read twice.
   EXPECT_EQ(p->birthRandomMotion, 33.0f);
   EXPECT_FLOAT_EQ(p->colour.green, 128.0f / 255.0f);
   EXPECT_FLOAT_EQ(p->colour.alpha, 64.0f / 255.0f);

   // An effect part of version 1 (no collision byte) keeps the effect's
   // collision flag; its scene-object part is the effect's own save.
   k2dParticleEffect* fx = makeEffect();
   fx->setEffectCollisionStatus(false);
   const std::string saved = saveToBytes(fx, graph->nextSerialiseId());
   // Finds where the effect's own part begins. Everything before it is the scene-object part,
   // which is reused as saved so that only the effect part is written by hand.
   const size_t at = saved.find("2DPF\x02\0\0\0", 0, 8);
   ASSERT_NE(at, std::string::npos);
   k2dtest::StreamBytes v1;
   v1.data = saved.substr(0, at);
   // Version 1, one graph and its name. The key value 4 below is what the speed scale must return
   // after loading.
   v1.tag("2DPF").u32(1).u32(1).text("speed_scale");
   graphBytes(v1, 1000, 0, 100, 1, {{0, 4}});
   // No selected graph, then straight to the emitter count. In version 2 a collision byte stands
   // between the two, as the hand-written streams of the next test show.
   v1.u8(0).u32(1).data += emitterBytes(v3);
   // The 15-byte tail: not playing, a zero float, two clear flags, mode 2, which reads back as
   // ModeKill, and a time of 6.
   v1.u8(0).f32(0).u8(0).u8(0).u32(2).f32(6);
   k2dtest::StreamReader rv1(v1.data);
   ASSERT_TRUE(fx->loadStream(rv1.stream, graph, refs, true));
   EXPECT_FALSE(fx->getEffectCollisionStatus());
   EXPECT_EQ(fx->graph(k2dParticleEffect::SpeedScale).getDataKeyValue(0), 4.0f);
   ASSERT_EQ(fx->getEmitterCount(), 1u);
   EXPECT_STREQ(fx->getEmitter(0)->getEmitterName(), "Handmade");
   EXPECT_EQ(fx->getEffectMode(), k2dParticleEffect::ModeKill);
   EXPECT_EQ(fx->getEffectTime(), 6.0f);

   // Written once under one serialise id; an emitter saved without a name
   // comes back named after its place in the file.
   fx->getEmitter(0)->setEmitterName("");
   const U32 id = graph->nextSerialiseId();
   const std::string once = saveToBytes(fx, id);
   ASSERT_FALSE(once.empty());
   // 64 bytes are plenty, since the second save under the same id must write nothing.
   std::vector<U8> buffer(64);
   MemStream again(U32(buffer.size()), buffer.data(), false, true);
   // Success and an empty stream together: a repeated id is not an error, the object is simply
   // skipped.
   EXPECT_TRUE(fx->saveStream(again, id, 1));
   EXPECT_EQ(again.tell(), 0u);
   k2dtest::StreamReader unnamed(once);
   ASSERT_TRUE(fx->loadStream(unnamed.stream, graph, refs, true));
   // The number is the emitter's index in the stream, starting at 0.
   EXPECT_STREQ(fx->getEmitter(0)->getEmitterName(), "Emitter_0");

   // An image map that no longer exists only warns: the emitter draws
   // nothing and the rest of the stream is read.
   contest::CapturedOutput out;
   EmitterFields gone;
   gone.imageMap = "PFGoneImageMap";
   gone.particles = 1;
   k2dtest::StreamReader rg(emitterBytes(gone));
   ASSERT_TRUE(emitter->loadStream(rg.stream, graph, refs, true));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::setImageMap() - k2dImageMapDatablock Datablock is invalid! (PFGoneImageMap)"));
   EXPECT_EQ(emitter->getImageMap(), nullptr);
   // The name is kept although no image map was found for it.
   EXPECT_STREQ(emitter->getImageMapName(), "PFGoneImageMap");
   // The particle follows the image map name in the stream, so reading it shows that the warning
   // did not end the load early.
   EXPECT_EQ(emitter->getActiveParticleCount(), 1u);
}

TEST_F(ParticleFiles, K2DBadStreamsAreRefused)
{
   k2dParticleEffect* effect = makeEffect();
   effect->addEmitter(nullptr);
   k2dParticleEmitter* emitter = effect->getEmitter(0);
   Vector<k2dSceneObject*> refs;
   // One refused input and the message it must give. The second table below reuses the type with a
   // file name as the label and leaves the bytes empty.
   struct Case
   {
      const char* label;
      std::string bytes;
      const char* message;
   };
   EmitterFields unknownGraph, badOrientation, badType, hugeParticles;
   unknownGraph.graphName = "no_such_graph";
   // One above the highest orientation used here, OrientRandom, which is 2. The type stays at 3,
   // hence the (3/3) in the expected message.
   badOrientation.orientation = 3;
   badType.type = 9;
   // Stays 0 so that no records are written; asking emitterBytes() for the huge count would try to
   // build them all.
   hugeParticles.particles = 0;
   std::string huge = emitterBytes(hugeParticles);
   // 2147483647, far more than the stream could hold. The loader must refuse the number itself and
   // not allocate for it.
   const U32 many = 0x7fffffff;
   // Overwrites the closing particle count in place. The copy uses the machine's byte order, which
   // matches the stream on a little-endian one.
   std::memcpy(&huge[huge.size() - 4], &many, 4);
   std::string hugeGraphs = emitterBytes(EmitterFields());
   // Offset 8 is the graph count, after the four-byte tag and the four-byte version.
   std::memcpy(&hugeGraphs[8], &many, 4);
   const Case cases[] = {
      {"unknown graph", emitterBytes(unknownGraph), "k2dParticleEmitter::loadStream() - Unknown Graph 'no_such_graph'!"},
      {"orientation", emitterBytes(badOrientation), "k2dParticleEmitter::loadStream() - Invalid Orientation/Emitter Type (3/3)!"},
      {"type", emitterBytes(badType), "k2dParticleEmitter::loadStream() - Invalid Orientation/Emitter Type (2/9)!"},
      {"particle count", huge, "k2dParticleEmitter::loadStream() - Invalid Particle Count (2147483647)!"},
      {"graph count", hugeGraphs, "k2dParticleEmitter::loadStream() - Invalid Graph Count (2147483647)!"},
      {"version", std::string("2DPE\x09\0\0\0", 8), "k2dParticleEmitter::loadStream() - Could not find handler for Version 9!"},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      k2dtest::StreamReader r(c.bytes);
      EXPECT_FALSE(emitter->loadStream(r.stream, graph, refs, true)) << c.label;
      EXPECT_TRUE(out.saw(c.message)) << c.label;
   }

   // A truncated stream at every length fails without harm.
   const std::string whole = emitterBytes(EmitterFields());
   // Runs from the empty stream up to one byte short of the whole, so the cut falls inside and
   // between all fields in turn. The same emitter is used throughout and so has to survive each
   // failure.
   for (size_t n = 0; n < whole.size(); n++)
   {
      k2dtest::StreamReader r(whole.substr(0, n));
      EXPECT_FALSE(emitter->loadStream(r.stream, graph, refs, true)) << n;
   }

   // An effect whose emitter fails to read fails its load; an effect file
   // naming a graph the effect lacks fails too.
   k2dParticleEffect* fx = makeEffect();
   // Only the scene-object part of this save is used. As it is valid, the failures below must come
   // from the effect parts added to it.
   const std::string saved = saveToBytes(fx, graph->nextSerialiseId());
   const size_t at = saved.find("2DPF\x02\0\0\0", 0, 8);
   ASSERT_NE(at, std::string::npos);
   k2dtest::StreamBytes badEmitter;
   badEmitter.data = saved.substr(0, at);
   // Version 2, no graphs, no selection, collision on, two emitters. The first is the bad one; the
   // sound second emitter and tail that follow must not turn the load into a success.
   badEmitter.tag("2DPF").u32(2).u32(0).u8(0).u8(1).u32(2).data += emitterBytes(unknownGraph);
   badEmitter.data += emitterBytes(EmitterFields());
   badEmitter.u8(0).f32(0).u8(0).u8(0).u32(0).f32(0);
   testutil::writeFile("fx/bad-emitter.eff", badEmitter.data);
   k2dtest::StreamBytes badGraph;
   badGraph.data = saved.substr(0, at);
   badGraph.tag("2DPF").u32(2).u32(1).text("sizez_scale");
   // No keys are needed: the graph's name alone is what gets it refused.
   graphBytes(badGraph, 1000, 0, 100, 1, {});
   testutil::writeFile("fx/bad-graph.eff", badGraph.data);
   k2dtest::StreamBytes badMode;
   badMode.data = saved.substr(0, at);
   // Correct in every field but the mode, 4, which comes just before the final time. The loader
   // has to check it even though the rest was read without trouble.
   badMode.tag("2DPF").u32(2).u32(0).u8(0).u8(1).u32(0).u8(0).f32(0).u8(0).u8(0).u32(4).f32(0);
   testutil::writeFile("fx/bad-mode.eff", badMode.data);
   const Case files[] = {
      {"fx/bad-emitter.eff", "", "k2dParticleEmitter::loadStream() - Unknown Graph 'no_such_graph'!"},
      {"fx/bad-graph.eff", "", "k2dParticleEffect::loadStream() - Unknown Graph 'sizez_scale'!"},
      {"fx/bad-mode.eff", "", "k2dParticleEffect::loadStream() - Invalid Effect Mode (4)!"},
   };
   for (const Case& c : files)
   {
      contest::CapturedOutput out;
      EXPECT_FALSE(fx->loadEffect(c.label)) << c.label;
      EXPECT_TRUE(out.saw(c.message)) << c.label;
      // The file level message is expected along with the specific one, so each failure in the
      // stream reaches loadEffect().
      EXPECT_TRUE(out.saw("k2dParticleEffect::loadEffect() - Error Loading Effect/Emitter(s)!")) << c.label;
   }
   EXPECT_STREQ(fx->getEffectFile(), "");
}

TEST_F(ParticleFiles, K2DGraphKeysReadInAnyOrderWithoutSlowing)
{
   // Keys out of order, repeated and past the maximum time come out as
   // adding them one by one would place them.
   k2dParticleEffect* effect = makeEffect();
   effect->addEmitter(nullptr);
   k2dParticleEmitter* emitter = effect->getEmitter(0);
   // Times 5 and 2 come twice with different values, and 2000 lies beyond the maximum of 1000.
   const std::vector<std::pair<F32, F32>> keys = {{5, 1}, {2, 2}, {0, 3}, {5, 4}, {2000, 5}, {1, 6}, {2, 7}};
   // Built by adding the keys one at a time, so this field defines the right answer for repeated
   // keys. The test then needs no rule of its own for which value wins.
   k2dGraphField expected;
   expected.setBounds(1000, 0, 1000, 10);
   for (const auto& k : keys)
      expected.addDataKey(k.first, k.second);
   k2dtest::StreamBytes b;
   b.tag("2DPE").u32(3).u32(1).text("quantity_base");
   graphBytes(b, 1000, 0, 1000, 10, keys);
   std::string rest = emitterBytes(EmitterFields());
   // Takes everything from the selected-graph flag onwards. The graph record's own name does not
   // match, because the byte before its length is the last zero of the graph count and not 1.
   rest = rest.substr(rest.find("\x01\x0dquantity_base", 0, 15));
   b.data += rest;
   Vector<k2dSceneObject*> refs;
   {
      contest::CapturedOutput out;
      k2dtest::StreamReader r(b.data);
      ASSERT_TRUE(emitter->loadStream(r.stream, graph, refs, true));
      // The key at 2000 is dropped with a warning, yet the load succeeds.
      EXPECT_TRUE(out.saw("k2dGraphField::addDataKey() - Time is out of bounds! (time:2000.000000)"));
   }
   expectSameGraph(emitter->graph(k2dParticleEmitter::QuantityBase), expected, "shuffled keys");

   // Many keys in falling order: read in one sort, not one insertion each.
   k2dtest::StreamBytes many;
   many.tag("2DPE").u32(3).u32(1).text("quantity_base");
   std::vector<std::pair<F32, F32>> falling;
   // Times fall from 800 to 0.004, all different and below the maximum of 1000, which is the worst
   // order for adding keys one by one at their place.
   for (U32 i = 200000; i > 0; i--)
      falling.push_back({F32(i) * 0.004f, F32(i % 100)});
   graphBytes(many, 1000, 0, 1000, 10, falling);
   many.data += rest;
   k2dtest::StreamReader r(many.data);
   ASSERT_TRUE(emitter->loadStream(r.stream, graph, refs, true));
   const k2dGraphField& read = emitter->graph(k2dParticleEmitter::QuantityBase);
   // 200000 keys from the stream and one more that the stream does not hold, its lowest time being
   // 0.004.
   ASSERT_EQ(read.getDataKeyCount(), 200001u);
   for (U32 i = 1; i < read.getDataKeyCount(); i++)
      ASSERT_LT(read.getDataKeyTime(i - 1), read.getDataKeyTime(i)) << i;
}

TEST_F(ParticleFiles, K2DStopCallbackDeletingTheEffectKeepsTheOldFile)
{
   k2dParticleEffect* effect = designedEffect("PFDoomed");
   // Leaves a good file in place first, so there is something for the doomed save to damage.
   ASSERT_TRUE(effect->saveEffect("fx/doomed.eff"));
   const std::string before = testutil::readFile("fx/doomed.eff");
   Con::evalString("function PFDoomed::onStopEffect(%this) { %this.delete(); }");
   // The effect must be playing, or saving would have nothing to stop and the deleting callback
   // would not run.
   ASSERT_TRUE(effect->playEffect(true));
   run(0.2f);
   contest::CapturedOutput out;
   // Called from script by name. The effect is gone once this returns, so the C++ pointer must not
   // be used below this line.
   EXPECT_EQ(Con::evalString("return PFDoomed.saveEffect(\"fx/doomed.eff\");"), std::string("0"));
   EXPECT_EQ(Sim::lookupObject("PFDoomed"), nullptr);
   EXPECT_TRUE(out.saw("k2dParticleEffect::saveEffect() - Error Saving Effect/Emitter(s)!"));
   EXPECT_EQ(testutil::readFile("fx/doomed.eff"), before);
   // Steps the scene once more to show that it holds nothing of the deleted effect.
   run(0.2f);
}

TEST_F(ParticleFiles, K2DDrainingEffectsLeaveWithTheirScene)
{
   // An effect draining to its deletion (KILL mode, or a loaded stream
   // saying so) is deleted with its scene; a stopped effect read from a
   // stream is never left waiting for particles.
   k2dSceneGraph* scene = makeBareGraph();
   k2dParticleEffect* killer = makeEffect("PFDrainKiller", scene);
   killer->addEmitter(nullptr);
   // Particles that live 50 s far outlast the effect's 0.1 s, so the effect is sure to be still
   // waiting for them when the scene is cleared.
   killer->getEmitter(0)->graph(k2dParticleEmitter::ParticleLifeBase).setDataKeyValue(0, 50.0f);
   killer->setEffectLifeMode(k2dParticleEffect::ModeKill, 0.1f);
   ASSERT_TRUE(killer->playEffect(true));
   // Ten steps make 0.32 s, past the kill time of 0.1 s. The effect is then marked for killing but
   // still exists, as the next two checks confirm.
   for (int i = 0; i < 10; i++)
      scene->integrateStep(kEffectFileStep, nullptr);
   ASSERT_TRUE(killer->getKillEffect());
   ASSERT_NE(Sim::lookupObject("PFDrainKiller"), nullptr);

   k2dParticleEffect* fx = makeEffect();
   const std::string saved = saveToBytes(fx, graph->nextSerialiseId());
   const size_t at = saved.find("2DPF\x02\0\0\0", 0, 8);
   ASSERT_NE(at, std::string::npos);
   k2dtest::StreamBytes stopped;
   stopped.data = saved.substr(0, at);
   // Not playing, but with both flags after the float set to 1, a state that would ask a stopped
   // effect to wait and then be deleted. The loader must clear both.
   stopped.tag("2DPF").u32(2).u32(0).u8(0).u8(1).u32(0).u8(0).f32(0).u8(1).u8(1).u32(0).f32(0);
   k2dtest::StreamReader r(stopped.data);
   Vector<k2dSceneObject*> refs;
   ASSERT_TRUE(fx->loadStream(r.stream, graph, refs, true));
   EXPECT_FALSE(fx->getIsEffectPlaying());
   EXPECT_FALSE(fx->getWaitingForParticles());
   EXPECT_FALSE(fx->getKillEffect());

   scene->clearScene(true);
   // Carries out pending deletions, so the lookup below does not find an effect that is only
   // queued for removal.
   scene->processSafeDeletes(true);
   EXPECT_EQ(Sim::lookupObject("PFDrainKiller"), nullptr);
}

namespace
{
   // Adds a two-frame image map and an animation over it to the drawing fixture.
   struct ParticleImages : k2ddraw::DrawFixture
   {
      void SetUp() override
      {
         DrawFixture::SetUp();
         // A skip or failure in the base SetUp() returns only from that function, so it has to be
         // checked here before anything is drawn or declared.
         if (IsSkipped() || HasFatalFailure())
            return;
         // Two cells of 32 by 32: frame 0 is red and frame 1 is blue.
         writePng("game/pfsheet.png", 64, 32, [](U32 x, U32) { return x < 32 ? ColorI(255, 0, 0, 255) : ColorI(0, 0, 255, 255); });
         ASSERT_TRUE(declare<k2dImageMapDatablock>("k2dImageMapDatablock", "PFSheetMap",
                                                   "imageName = \"game/pfsheet\"; cellWidth = 32; cellHeight = 32; "
                                                   "filterMode = NONE;"));
         // Declared after the image map because it refers to it by name.
         ASSERT_TRUE(declare<k2dAnimationDatablock>("k2dAnimationDatablock", "PFSheetAnimation",
                                                    "imageMap = PFSheetMap; animationFrames = \"0 1\"; animationTime = 0.5;"));
      }
   };
}

TEST_F(ParticleImages, K2DImagesAndAnimationsThroughStreams)
{
   k2dParticleEffect* effect = makeCovering<k2dParticleEffect>("PFPictures");
   effect->addEmitter(nullptr);
   effect->addEmitter(nullptr);
   // One emitter shows a still frame and the other an animation, so both kinds of image pass
   // through the same streams. Frame 1 is chosen so that a frame lost on loading, falling back to
   // 0, would be seen.
   Con::evalString("PFPictures.getEmitterObject(0).setImageMap(PFSheetMap, 1);"
                   "PFPictures.getEmitterObject(1).setAnimationName(PFSheetAnimation);");
   // Compared in lower case, so the check does not depend on how the console spells the name.
   EXPECT_EQ(testutil::lowerCase(Con::evalString("return PFPictures.getEmitterObject(0).getImageMapNameFrame();")),
             "pfsheetmap 1");
   // While an animation is used there is no image-map frame to name.
   EXPECT_EQ(std::string(Con::evalString("return PFPictures.getEmitterObject(1).getImageMapNameFrame();")), "");
   EXPECT_EQ(testutil::lowerCase(Con::evalString("return PFPictures.getEmitterObject(1).getAnimationName();")),
             "pfsheetanimation");
   ASSERT_TRUE(effect->playEffect(true));
   // Twenty steps make 0.64 s, longer than the animation's 0.5 s.
   for (int i = 0; i < 20; i++)
      graph->integrateStep(kEffectFileStep, nullptr);
   draw();

   // A scene file keeps the particles with their animation controllers.
   ASSERT_TRUE(graph->saveScene("scenes/pictures.scn"));
   k2dSceneGraph* second = simtest::make<k2dSceneGraph>();
   ASSERT_TRUE(second->loadScene("scenes/pictures.scn"));
   k2dParticleEffect* loaded = nullptr;
   for (k2dSceneObject* o = second->firstObject(); o && o != second->getListHead(); o = o->mSceneNext)
      if (k2dParticleEffect* e = dynamic_cast<k2dParticleEffect*>(o))
         loaded = e;
   ASSERT_NE(loaded, nullptr);
   k2dParticleEmitter* animated = loaded->getEmitter(1);
   ASSERT_TRUE(animated && animated->getUsingAnimation());
   EXPECT_EQ(animated->getActiveParticleCount(), effect->getEmitter(1)->getActiveParticleCount());
   // Needed before newestParticle() is used below, as an emitter without particles has none to
   // look at.
   ASSERT_GT(animated->getActiveParticleCount(), 0u);
   // Both sides must refer to the same animation datablock, so the stored name was resolved again
   // on loading.
   EXPECT_EQ(animated->newestParticle()->animation.getAnimation(), effect->getEmitter(1)->newestParticle()->animation.getAnimation());
   EXPECT_EQ(loaded->getEmitter(0)->getImageMap(), effect->getEmitter(0)->getImageMap());
   EXPECT_EQ(loaded->getEmitter(0)->getImageMapFrame(), 1u);

   // The image map deleted: an effect file naming it loads, warns, and its
   // emitter draws nothing.
   ASSERT_TRUE(effect->saveEffect("fx/pictures.eff"));
   Con::evalString("PFSheetMap.delete();");
   contest::CapturedOutput out;
   k2dParticleEffect* late = makeCovering<k2dParticleEffect>();
   ASSERT_TRUE(late->loadEffect("fx/pictures.eff"));
   EXPECT_TRUE(out.saw("k2dParticleEmitter::setImageMap() - k2dImageMapDatablock Datablock is invalid! (PFSheetMap)"));
   EXPECT_EQ(late->getEmitter(0)->getImageMap(), nullptr);
   ASSERT_TRUE(late->playEffect(true));
   // Plays and draws the emitter without an image map, where a missing check for null would show
   // up.
   for (int i = 0; i < 10; i++)
      graph->integrateStep(kEffectFileStep, nullptr);
   draw();
}
