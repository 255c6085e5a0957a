// Graph fields: bounds and their corrections, keys, sampling with repeat
// and scale, the base/variation samplers, and the "2DGF" stream block in
// both versions.
#include "unit/K2D/k2dTestUtil.h"
#include "unit/console/consoleTestUtil.h"

#include "K2D/k2dGraphField.h"
#include "K2D/k2dUtility.h"
#include "core/memStream.h"
#include "math/mRandom.h"

#include <cstring>
#include <limits>
#include <vector>

using k2dtest::SceneFixture;

namespace
{
   // Keys (0, 0) and (1, 10) over a time range of 1.
   void ramp(k2dGraphField& graph)
   {
      graph.setBounds(1.0f, 0.0f, 100.0f, 0.0f);
      graph.addDataKey(1.0f, 10.0f);
   }
}

TEST_F(SceneFixture, K2DGraphFieldSampling)
{
   k2dGraphField flat;
   flat.setBounds(1000.0f, 0.0f, 1000.0f, 2.0f);
   for (F32 t : {0.0f, 3.0f, 999.0f, -5.0f})
      EXPECT_EQ(flat.getGraphValue(t), 2.0f) << t;

   k2dGraphField graph;
   ramp(graph);
   struct Case
   {
      F32 time, value;
   } cases[] = {{0.5f, 5.0f}, {1.0f, 10.0f}, {2.0f, 10.0f}, {-3.0f, 0.0f}, {0.25f, 2.5f}};
   for (const Case& c : cases)
      EXPECT_NEAR(graph.getGraphValue(c.time), c.value, 1e-5) << c.time;

   // A repeat of 1 plays the curve twice over the range.
   ASSERT_TRUE(graph.setTimeRepeat(1.0f));
   EXPECT_FLOAT_EQ(graph.getTimeRepeat(), 1.0f);
   EXPECT_NEAR(graph.getGraphValue(0.25f), 5.0f, 1e-5);
   EXPECT_NEAR(graph.getGraphValue(0.75f), 4.999f, 1e-3);
   EXPECT_LT(graph.getGraphValue(0.75f), 5.0f);
   ASSERT_TRUE(graph.setTimeRepeat(0.0f));

   // At a key, or up to 0.0001 before it, the key's value; near time 0 the
   // first key's even with another key close by.
   graph.addDataKey(0.5f, 7.0f);
   EXPECT_EQ(graph.getGraphValue(0.49995f), 7.0f);
   EXPECT_EQ(graph.getGraphValue(0.5f), 7.0f);
   graph.addDataKey(0.00005f, 99.0f);
   EXPECT_EQ(graph.getGraphValue(0.00002f), 0.0f);

   // Value scale: 0 silences, negative is refused.
   contest::CapturedOutput out;
   ASSERT_TRUE(graph.setValueScale(0.0f));
   EXPECT_EQ(graph.getGraphValue(0.3f), 0.0f);
   EXPECT_FALSE(graph.setValueScale(-1.0f));
   EXPECT_TRUE(out.saw("k2dGraphField::setValueScale() - Invalid Value Scale! (-1.000000)"));
   EXPECT_FALSE(graph.setTimeRepeat(-1.0f));
   EXPECT_TRUE(out.saw("k2dGraphField::setTimeRepeat() - Invalid Time Repeat! (-1.000000)"));
   EXPECT_EQ(graph.getValueScale(), 0.0f);
}

TEST_F(SceneFixture, K2DGraphFieldBoundsAndKeys)
{
   contest::CapturedOutput out;
   k2dGraphField graph;
   graph.setBounds(0.0f, 5.0f, 5.0f, 7.0f);
   EXPECT_EQ(out.texts(), (std::vector<std::string>{
                             "k2dGraphField::setBounds() - Max Time is not valid! (maxTime:0.000000",
                             "k2dGraphField::setBounds() - Value Range has no scale! (minValue:5.000000 / "
                             "maxValue:5.000000)",
                             "k2dGraphField::setBounds() - Default Value is out of range! (minValue:5.000000 / "
                             "maxValue:5.001000 / defaultValue:7.000000)"}));
   EXPECT_EQ(graph.getMaxTime(), 1.0f);
   EXPECT_FLOAT_EQ(graph.getMaxValue(), 5.001f);
   EXPECT_EQ(graph.getDefaultValue(), 5.0f);

   out.clear();
   graph.setBounds(1000.0f, 10.0f, 0.0f, 20.0f);
   EXPECT_TRUE(out.saw("k2dGraphField::setBounds() - Value Range is not normalised! (minValue:10.000000 / "
                       "maxValue:0.000000)"));
   EXPECT_EQ(out.messages().size(), 2u);
   EXPECT_EQ(graph.getMinValue(), 0.0f);
   EXPECT_EQ(graph.getMaxValue(), 10.0f);
   EXPECT_EQ(graph.getDataKeyValue(0), 0.0f);

   // Keys: sorted, a repeated time replaces, out of range is refused.
   EXPECT_EQ(graph.addDataKey(500.0f, 1.0f), 1);
   EXPECT_EQ(graph.addDataKey(200.0f, 2.0f), 1);
   EXPECT_EQ(graph.addDataKey(500.0f, 3.0f), 2);
   EXPECT_EQ(graph.addDataKey(-1.0f, 4.0f), 0);
   EXPECT_EQ(graph.getDataKeyCount(), 4u);
   EXPECT_EQ(graph.getDataKeyValue(3), 3.0f);
   out.clear();
   EXPECT_EQ(graph.addDataKey(1001.0f, 1.0f), -1);
   EXPECT_TRUE(out.saw("k2dGraphField::addDataKey() - Time is out of bounds! (time:1001.000000)"));
   EXPECT_FALSE(graph.removeDataKey(0));
   EXPECT_TRUE(out.saw("removeDataKey() - Cannot remove first Data-Key!"));
   EXPECT_FALSE(graph.removeDataKey(4));
   EXPECT_TRUE(out.saw("removeDataKey() - Index out of range! (4 of 3)"));
   EXPECT_EQ(graph.getDataKeyTime(9), 0.0f);
   EXPECT_TRUE(out.saw("getDataKeyTime() - Index out of range! (9 of 3)"));
   EXPECT_TRUE(graph.removeDataKey(1));
   EXPECT_EQ(graph.getDataKeyTime(1), 200.0f);
   graph.clearDataKeys();
   EXPECT_EQ(graph.getDataKeyCount(), 1u);
}

TEST_F(SceneFixture, K2DGraphFieldSamplers)
{
   k2dGraphField base, variation, scale;
   base.setBounds(1000.0f, -1000.0f, 1000.0f, 370.0f);
   variation.setBounds(1000.0f, 0.0f, 100.0f, 0.0f);
   scale.setBounds(1000.0f, 0.0f, 100.0f, 2.0f);

   // A variation of 0 gives the base (clamped or wrapped) and still draws.
   MRandomLCG& random = K2D::randomGenerator();
   random.reseed(5);
   EXPECT_EQ(k2dGraphField::sampleBaseVariation(base, variation, 0.0f, false, 0.0f), 370.0f);
   EXPECT_NEAR(k2dGraphField::sampleBaseVariation(base, variation, 0.0f, true, 360.0f), 10.0f, 1e-4);
   MRandomLCG copy(5);
   copy.nextRaw();
   copy.nextRaw();
   EXPECT_EQ(random.getState(), copy.getState());
   // Scaled and clamped to the base graph's range.
   EXPECT_EQ(k2dGraphField::sampleBaseVariationScaled(base, variation, scale, 0.0f, false, 0.0f), 740.0f);
   scale.setDataKeyValue(0, 3.0f);
   EXPECT_EQ(k2dGraphField::sampleBaseVariationScaled(base, variation, scale, 0.0f, false, 0.0f), 1000.0f);
   // A variation spreads the samples over [base - v/2, base + v/2).
   variation.setDataKeyValue(0, 40.0f);
   F32 low = 1e9f, high = -1e9f;
   for (int i = 0; i < 2000; i++)
   {
      const F32 v = k2dGraphField::sampleBaseVariation(base, variation, 0.0f, false, 0.0f);
      low = std::min(low, v);
      high = std::max(high, v);
   }
   EXPECT_GE(low, 350.0f);
   EXPECT_LE(high, 390.0f);
   EXPECT_LT(low, 352.0f);
   EXPECT_GT(high, 388.0f);
}

TEST_F(SceneFixture, K2DGraphFieldStreamVersions)
{
   k2dGraphField graph;
   ramp(graph);
   graph.addDataKey(0.5f, 8.0f);
   graph.setValueScale(0.5f);
   graph.setTimeRepeat(2.0f);

   std::vector<U8> buffer(4096);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   ASSERT_TRUE(graph.saveStream(out, 9, 0));
   const U32 written = out.tell();
   ASSERT_TRUE(graph.saveStream(out, 9, 0));
   EXPECT_EQ(out.tell(), written);
   // Tag, version 2, then 6 floats, the count and three keys.
   EXPECT_EQ(written, 8u + 24u + 4u + 24u);
   EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 4), "2DGF");
   EXPECT_EQ(buffer[4], 2);

   k2dGraphField copy;
   copy.setBounds(1000.0f, 0.0f, 1.0f, 0.0f);
   Vector<k2dSceneObject*> refs;
   MemStream in(written, buffer.data(), true, false);
   ASSERT_TRUE(copy.loadStream(in, nullptr, refs, true));
   EXPECT_EQ(copy.getValueScale(), 0.5f);
   EXPECT_EQ(copy.getTimeRepeat(), 2.0f);
   EXPECT_EQ(copy.getDataKeyCount(), 3u);
   EXPECT_EQ(copy.getDataKeyValue(1), 8.0f);
   EXPECT_EQ(copy.getMaxValue(), 100.0f);

   // Version 1 has no value scale: it reads back as 1.
   std::vector<U8> v1(buffer.begin(), buffer.begin() + written);
   v1[4] = 1;
   v1.erase(v1.begin() + 12, v1.begin() + 16);
   k2dGraphField old;
   MemStream oldIn(U32(v1.size()), v1.data(), true, false);
   ASSERT_TRUE(old.loadStream(oldIn, nullptr, refs, true));
   EXPECT_EQ(old.getValueScale(), 1.0f);
   EXPECT_EQ(old.getDataKeyCount(), 3u);

   // A wrong tag, an unknown version and cut streams fail.
   contest::CapturedOutput messages;
   std::vector<U8> bad(buffer.begin(), buffer.begin() + written);
   bad[0] = 'X';
   MemStream badIn(written, bad.data(), true, false);
   EXPECT_FALSE(old.loadStream(badIn, nullptr, refs, true));
   EXPECT_TRUE(messages.saw("k2dGraphField::loadStream() - Invalid Stream Header ID!"));
   bad[0] = '2';
   bad[4] = 7;
   MemStream versionIn(written, bad.data(), true, false);
   EXPECT_FALSE(old.loadStream(versionIn, nullptr, refs, true));
   EXPECT_TRUE(messages.saw("k2dGraphField::loadStream() - Could not find handler for Version 7!"));
   for (U32 cut = written - 9; cut < written; cut++)
   {
      k2dGraphField partial;
      MemStream cutIn(cut, buffer.data(), true, false);
      EXPECT_FALSE(partial.loadStream(cutIn, nullptr, refs, true)) << cut;
   }
}

TEST_F(SceneFixture, K2DGraphFieldStreamStaysWithinItsOwnersRanges)
{
   // A quantity graph as a damaged or hostile file may carry it: ranges far
   // beyond the owner's, a key of a billion and one past the owner's time.
   k2dGraphField wide;
   wide.setBounds(1.0e6f, -5.0f, 1.0e9f, 10.0f);
   wide.addDataKey(0.0f, 1.0e9f);
   wide.addDataKey(5000.0f, 7.0f);
   std::vector<U8> buffer(4096);
   MemStream out(U32(buffer.size()), buffer.data(), false, true);
   ASSERT_TRUE(wide.saveStream(out, 3, 0));
   const U32 written = out.tell();
   // The body starts after tag and version: repeat factor, scale, maximum
   // time, minimum, maximum, default.
   auto patch = [&](std::vector<U8>& bytes, U32 field, F32 value) {
      std::memcpy(bytes.data() + 8 + 4 * field, &value, 4);
   };
   std::vector<U8> file(buffer.begin(), buffer.begin() + written);
   patch(file, 0, -3.0f);
   patch(file, 1, -2.0f);
   Vector<k2dSceneObject*> refs;

   // A graph whose owner gave it its ranges keeps within them.
   contest::CapturedOutput messages;
   k2dGraphField owned;
   owned.setOwnBounds(1000.0f, 0.0f, 1000.0f, 10.0f);
   MemStream in(written, file.data(), true, false);
   ASSERT_TRUE(owned.loadStream(in, nullptr, refs, true));
   EXPECT_EQ(owned.getMaxTime(), 1000.0f);
   EXPECT_EQ(owned.getMinValue(), 0.0f);
   EXPECT_EQ(owned.getMaxValue(), 1000.0f);
   EXPECT_EQ(owned.getDataKeyCount(), 1u);
   k2dGraphField none;
   none.setBounds(1000.0f, 0.0f, 10.0f, 0.0f);
   EXPECT_EQ(k2dGraphField::sampleBaseVariation(owned, none, 0.0f, false, 0.0f), 1000.0f);
   // The repeat and the scale pass their setters' checks: refused, neutral.
   EXPECT_EQ(owned.getTimeRepeat(), 0.0f);
   EXPECT_EQ(owned.getValueScale(), 1.0f);
   EXPECT_TRUE(messages.saw("k2dGraphField::loadStream() - Graph Bounds beyond the graph's own! (maxTime:1000000.000000 "
                            "/ minValue:-5.000000 / maxValue:1000000000.000000); limited to (maxTime:1000.000000 / "
                            "minValue:0.000000 / maxValue:1000.000000)"));
   EXPECT_TRUE(messages.saw("k2dGraphField::addDataKey() - Time is out of bounds! (time:5000.000000)"));
   EXPECT_TRUE(messages.saw("k2dGraphField::setTimeRepeat() - Invalid Time Repeat! (-4.000000)"));
   EXPECT_TRUE(messages.saw("k2dGraphField::setValueScale() - Invalid Value Scale! (-2.000000)"));

   // Narrower ranges than the owner's are kept, and a later stream may widen
   // them again up to the owner's.
   k2dGraphField narrow;
   narrow.setBounds(10.0f, 2.0f, 50.0f, 2.0f);
   std::vector<U8> narrowBytes(4096);
   MemStream narrowOut(U32(narrowBytes.size()), narrowBytes.data(), false, true);
   ASSERT_TRUE(narrow.saveStream(narrowOut, 4, 0));
   MemStream narrowIn(narrowOut.tell(), narrowBytes.data(), true, false);
   ASSERT_TRUE(owned.loadStream(narrowIn, nullptr, refs, true));
   EXPECT_EQ(owned.getMaxTime(), 10.0f);
   EXPECT_EQ(owned.getMinValue(), 2.0f);
   EXPECT_EQ(owned.getMaxValue(), 50.0f);
   MemStream againIn(written, file.data(), true, false);
   ASSERT_TRUE(owned.loadStream(againIn, nullptr, refs, true));
   EXPECT_EQ(owned.getMaxValue(), 1000.0f);

   // A graph no owner limited takes the stream's ranges as they stand.
   k2dGraphField loose;
   MemStream looseIn(written, file.data(), true, false);
   ASSERT_TRUE(loose.loadStream(looseIn, nullptr, refs, true));
   EXPECT_EQ(loose.getMaxValue(), 1.0e9f);

   // A range or key value that is no number fails the read (as any float
   // of a scene stream does).
   std::vector<U8> nan = file;
   patch(nan, 4, std::numeric_limits<F32>::quiet_NaN());
   MemStream nanIn(written, nan.data(), true, false);
   EXPECT_FALSE(owned.loadStream(nanIn, nullptr, refs, true));
   std::vector<U8> badKey = file;
   const F32 infinite = std::numeric_limits<F32>::infinity();
   std::memcpy(badKey.data() + written - 12, &infinite, 4);
   MemStream keyIn(written, badKey.data(), true, false);
   EXPECT_FALSE(owned.loadStream(keyIn, nullptr, refs, true));
}

TEST_F(SceneFixture, K2DGraphFieldManyKeysSampleAsOne)
{
   // A thousand keys (as a file may give) interpolate as a walk over them
   // would, also at and just before each key.
   k2dGraphField graph;
   graph.setBounds(1000.0f, 0.0f, 1.0e7f, 0.0f);
   for (int i = 1; i < 1000; i++)
      graph.addDataKey(F32(i), F32(i * i));
   ASSERT_EQ(graph.getDataKeyCount(), 1000u);
   for (int i = 0; i < 999; i++)
   {
      EXPECT_FLOAT_EQ(graph.getGraphValue(F32(i) + 0.5f), (F32(i * i) + F32((i + 1) * (i + 1))) * 0.5f) << i;
      if (i > 0)
      {
         EXPECT_EQ(graph.getGraphValue(F32(i) - 0.00005f), F32(i * i)) << i;
      }
   }
   EXPECT_EQ(graph.getGraphValue(2000.0f), F32(999 * 999));
}
