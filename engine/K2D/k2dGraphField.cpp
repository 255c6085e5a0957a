// The graph field: bounds, keys, sampling, the three base/variation
// samplers and the "2DGF" stream block.
#include "K2D/k2dGraphField.h"

#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "core/stream.h"
#include "math/mRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
   // Keeps a curve as a list of keys sorted by time and reads values off it by straight-line
   // interpolation. setBounds comes first: it fixes the time and value ranges and leaves one key
   // at time 0, which addDataKey and the stream reader build on. getGraphValue folds the time by
   // the repeat and applies the value scale, and the three samplers combine several graphs through
   // it with a random variation. Key times must rise strictly, because both the binary search and
   // the division between two keys rely on it. Loading passes through the same setters as scripts
   // do, within limits recorded by setOwnBounds.
   const U32 kGraphTag = K2D::streamTag("2DGF");
   const U32 kGraphVersion = 2;
   // More keys than a stream may give one graph.
   const U32 kMaxStreamKeys = 1u << 20;

   // Pairs each stream version with its reader and writer. Version 2 adds the value scale. A new
   // layout needs a new row and a higher kGraphVersion, while the old rows keep older files
   // readable.
   const K2D::StreamVersion<k2dGraphField> kGraphVersions[] = {
      {1, 0, &k2dGraphField::readBody1, &k2dGraphField::writeBody1},
      {2, 0, &k2dGraphField::readBody2, &k2dGraphField::writeBody2},
   };
}

// No key exists until setBounds runs, and a graph sampled before then gives 0. The time repeat is
// held as the number of passes, so 1 means the curve is played once.
k2dGraphField::k2dGraphField()
   : mValueScale(1.0f), mTimeRepeat(1.0f), mMaxTime(1.0f), mMinValue(0.0f), mMaxValue(1.0f), mDefaultValue(0.0f),
     mLimited(false), mLimitMaxTime(0.0f), mLimitMinValue(0.0f), mLimitMaxValue(0.0f), mSerialiseId(1),
     mStreamTag(kGraphTag)
{
}

k2dGraphField::~k2dGraphField() = default;

//-----------------------------------------------------------------------------
// Bounds and keys.

void k2dGraphField::setBounds(F32 maxTime, F32 minValue, F32 maxValue, F32 defaultValue)
{
   // Written as a negation so that a time that is not a number fails too.
   if (!(maxTime > 0.0f))
   {
      Con::warn("k2dGraphField::setBounds() - Max Time is not valid! (maxTime:%f", maxTime);
      maxTime = 1.0f;
   }
   if (maxValue < minValue)
   {
      Con::warn("k2dGraphField::setBounds() - Value Range is not normalised! (minValue:%f / maxValue:%f)", minValue,
                maxValue);
      // A minimum of 5 and a maximum of 2 become the range 2 to 5.
      const F32 swap = minValue;
      minValue = maxValue;
      maxValue = swap;
   }
   else if (maxValue == minValue)
   {
      Con::warn("k2dGraphField::setBounds() - Value Range has no scale! (minValue:%f / maxValue:%f)", minValue,
                maxValue);
      maxValue = minValue + 0.001f;
   }
   if (!(defaultValue >= minValue && defaultValue <= maxValue))
   {
      Con::warn("k2dGraphField::setBounds() - Default Value is out of range! (minValue:%f / maxValue:%f / "
                "defaultValue:%f)",
                minValue, maxValue, defaultValue);
      defaultValue = minValue;
   }
   mMaxTime = maxTime;
   mMinValue = minValue;
   mMaxValue = maxValue;
   mDefaultValue = defaultValue;
   clearDataKeys();
}

// Sets the bounds and also makes them the widest a stream may ask for. The limits are copied from
// the members, not the arguments, because setBounds may have corrected them.
void k2dGraphField::setOwnBounds(F32 maxTime, F32 minValue, F32 maxValue, F32 defaultValue)
{
   setBounds(maxTime, minValue, maxValue, defaultValue);
   mLimited = true;
   mLimitMaxTime = mMaxTime;
   mLimitMinValue = mMinValue;
   mLimitMaxValue = mMaxValue;
}

// Goes back to a single key at time 0 with the default value, not to an empty list; readBody
// relies on that key being there.
void k2dGraphField::clearDataKeys()
{
   mKeys.clear();
   mKeys.push_back({0.0f, mDefaultValue});
}

// Returns the index of the key, or -1 when it is refused. Keys stay sorted with no time held
// twice: with keys at 0 and 1, adding 0.5 inserts at index 1, and adding 0.5 again just replaces
// the value there. An insertion shifts the later keys, so indices kept by a caller may go stale.
S32 k2dGraphField::addDataKey(F32 time, F32 value)
{
   if (!K2D::finiteValues("k2dGraphField::addDataKey()", {time, value}))
      return -1;
   // (A time that is not a number is out of bounds too.)
   if (!(time <= mMaxTime))
   {
      Con::warn("k2dGraphField::addDataKey() - Time is out of bounds! (time:%f)", time);
      return -1;
   }
   // Keys usually come in rising order (streams, editors): past the last
   // key the key is appended at once.
   if (!mKeys.empty() && mKeys.last().time < time)
   {
      mKeys.push_back({time, value});
      return S32(mKeys.size() - 1);
   }
   U32 index = 0;
   for (; index < mKeys.size(); index++)
   {
      if (mKeys[index].time == time)
      {
         mKeys[index].value = value;
         return S32(index);
      }
      if (mKeys[index].time > time)
         break;
   }
   mKeys.insert(index, {time, value});
   return S32(index);
}

bool k2dGraphField::removeDataKey(U32 index)
{
   // Keeping the first key means removal can never empty the list.
   if (index == 0)
   {
      Con::warn("removeDataKey() - Cannot remove first Data-Key!");
      return false;
   }
   if (index >= mKeys.size())
   {
      // The size is cast before the subtraction, so an empty list prints -1 as its last index
      // instead of a wrapped number.
      Con::warn("removeDataKey() - Index out of range! (%d of %d)", S32(index), S32(mKeys.size()) - 1);
      return false;
   }
   mKeys.erase(index);
   return true;
}

k2dGraphField::DataKey k2dGraphField::getDataKeyNode(U32 index) const
{
   if (index >= mKeys.size())
   {
      Con::warn("getDataKeyNode() - Index out of range! (%d of %d)", S32(index), S32(mKeys.size()) - 1);
      // The zeros could also be a real key, so a caller has to check the index against the key
      // count to tell them apart.
      return {0.0f, 0.0f};
   }
   return mKeys[index];
}

F32 k2dGraphField::getDataKeyTime(U32 index) const
{
   if (index >= mKeys.size())
   {
      Con::warn("getDataKeyTime() - Index out of range! (%d of %d)", S32(index), S32(mKeys.size()) - 1);
      return 0.0f;
   }
   return mKeys[index].time;
}

F32 k2dGraphField::getDataKeyValue(U32 index) const
{
   if (index >= mKeys.size())
   {
      Con::warn("getDataKeyValue() - Index out of range! (%d of %d)", S32(index), S32(mKeys.size()) - 1);
      return 0.0f;
   }
   return mKeys[index].value;
}

bool k2dGraphField::setDataKeyValue(U32 index, F32 value)
{
   if (index >= mKeys.size())
   {
      Con::warn("setDataKeyValue() - Index out of range! (%d of %d)", S32(index), S32(mKeys.size()) - 1);
      return false;
   }
   if (!K2D::finiteValues("k2dGraphField::setDataKeyValue()", {value}))
      return false;
   // The time stays as it is, so the order of the keys cannot change. The value is stored as
   // given, even outside the graph's value range.
   mKeys[index].value = value;
   return true;
}

bool k2dGraphField::setTimeRepeat(F32 repeat)
{
   if (!K2D::finiteValues("k2dGraphField::setTimeRepeat()", {repeat}))
      return false;
   if (repeat < 0.0f)
   {
      Con::warn("k2dGraphField::setTimeRepeat() - Invalid Time Repeat! (%f)", repeat);
      return false;
   }
   // Scripts give the extra passes and the member holds the total: 0 is stored as 1, and 1 as 2,
   // which plays the curve twice.
   mTimeRepeat = repeat + 1.0f;
   return true;
}

bool k2dGraphField::setValueScale(F32 scale)
{
   if (!K2D::finiteValues("k2dGraphField::setValueScale()", {scale}))
      return false;
   if (scale < 0.0f)
   {
      Con::warn("k2dGraphField::setValueScale() - Invalid Value Scale! (%f)", scale);
      return false;
   }
   mValueScale = scale;
   return true;
}

//-----------------------------------------------------------------------------
// Sampling.

F32 k2dGraphField::getGraphValue(F32 time) const
{
   const U32 count = mKeys.size();
   if (count == 0)
      return 0.0f;
   // At the start, or with a single key, the first key's value holds and no interpolation is
   // needed.
   if (K2D::nearZero(time) || count < 2)
      return mKeys[0].value * mValueScale;
   F32 t = time < 0.0f ? 0.0f : (time > mMaxTime ? mMaxTime : time);
   // Folds the scaled time back into the graph: with a maximum time of 1 and two passes, 0.75
   // becomes 1.5 and then about 0.5. The small addition to the divisor keeps a time exactly at the
   // maximum from wrapping to 0, so a single pass ends on its end value.
   t = std::fmod(t * mTimeRepeat, mMaxTime + K2D::Epsilon);
   const DataKey* keys = mKeys.address();
   // Past the last key its value holds. This also guarantees that the search below finds a key, so
   // i stays inside the list.
   if (keys[count - 1].time <= t)
      return keys[count - 1].value * mValueScale;
   // The first key at or after t. Key times rise strictly, so a binary
   // search finds the key a walk from the first would: a graph with many
   // keys (a file may give thousands) samples as fast as one with few.
   const U32 i = U32(std::lower_bound(keys, keys + count, t, [](const DataKey& key, F32 at) { return key.time < at; }) -
                     keys);
   // Index 0 has no key before it to interpolate from.
   if (K2D::nearEqual(keys[i].time, t) || i == 0)
      return keys[i].value * mValueScale;
   const DataKey& a = keys[i - 1];
   const DataKey& b = keys[i];
   // Key times rise strictly, so the divisor is above zero. Between keys (0, 0) and (1, 10), a
   // time of 0.25 gives f = 0.25 and the value 2.5.
   const F32 f = (t - a.time) / (b.time - a.time);
   return (a.value * (1.0f - f) + b.value * f) * mValueScale;
}

namespace
{
   F32 finish(F32 raw, const k2dGraphField& base, bool wrap, F32 modulus)
   {
      // Wrapping skips the clamp and keeps the sign: with a modulus of 360, 370 becomes 10 and -30
      // stays -30. The modulus must not be zero when wrap is set.
      return wrap ? std::fmod(raw, modulus) : base.clampValue(raw);
   }

   // A uniform draw in [-v/2, v/2).
   F32 variation(F32 v)
   {
      // A number is drawn even when v is 0, so the generator advances by the same amount whatever
      // the variation graph holds.
      return -v * 0.5f + K2D::randomGenerator().nextUnit() * v;
   }
}

// The variation graph gives the full width of the spread, centred on the base: a base of 10 and a
// variation of 4 give 8 up to 12. The result is then held to the base graph's range, or wrapped.
F32 k2dGraphField::sampleBaseVariation(const k2dGraphField& base, const k2dGraphField& var, F32 time, bool wrap,
                                       F32 modulus)
{
   const F32 b = base.getGraphValue(time);
   const F32 v = var.getGraphValue(time);
   return finish(b + variation(v), base, wrap, modulus);
}

F32 k2dGraphField::sampleBaseVariationScaled(const k2dGraphField& base, const k2dGraphField& var,
                                             const k2dGraphField& scale, F32 time, bool wrap, F32 modulus)
{
   const F32 b = base.getGraphValue(time);
   const F32 v = var.getGraphValue(time);
   const F32 s = scale.getGraphValue(time);
   // The scale applies to the variation as well: 8 up to 12 at a scale of 0.5 becomes 4 up to 6.
   // The clamp comes last, so scaling cannot carry the result past the base graph's range.
   return finish((b + variation(v)) * s, base, wrap, modulus);
}

F32 k2dGraphField::sampleBaseVariationLifeScaled(const k2dGraphField& base, const k2dGraphField& var,
                                                 const k2dGraphField& life, const k2dGraphField& scale, F32 time,
                                                 F32 lifeTime, bool wrap, F32 modulus)
{
   const F32 b = base.getGraphValue(time);
   const F32 v = var.getGraphValue(time);
   // Only the life graph is read at lifeTime; the other three share time.
   const F32 l = life.getGraphValue(lifeTime);
   const F32 s = scale.getGraphValue(time);
   return finish((b + variation(v)) * s * l, base, wrap, modulus);
}

//-----------------------------------------------------------------------------
// Stream block.

bool k2dGraphField::saveStream(Stream& stream, U32 serialiseId, U32 flag)
{
   // A graph reached twice in one save is written once. The id is therefore what tells saves
   // apart, and a new save needs one that differs from the id held here, which starts at 1.
   if (serialiseId == mSerialiseId)
      return true;
   mSerialiseId = serialiseId;
   return K2D::writeStreamPart("k2dGraphField", this, stream, mStreamTag, kGraphVersion, kGraphVersions, serialiseId,
                               flag);
}

bool k2dGraphField::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool loading)
{
   return K2D::readStreamPart("k2dGraphField", this, stream, mStreamTag, kGraphVersions, graph, references, loading);
}

// The order of the writes is the file format, and readBody must read in the same order. The repeat
// is written as the stored total, one more than the script value.
bool k2dGraphField::writeBody(k2dGraphField* graph, Stream& stream, bool withScale)
{
   if (!stream.write(graph->mTimeRepeat) || (withScale && !stream.write(graph->mValueScale)) ||
       !stream.write(graph->mMaxTime) || !stream.write(graph->mMinValue) || !stream.write(graph->mMaxValue) ||
       !stream.write(graph->mDefaultValue) || !stream.write(U32(graph->mKeys.size())))
      return false;
   for (const DataKey& key : graph->mKeys)
      if (!stream.write(key.time) || !stream.write(key.value))
         return false;
   return true;
}

// The header values are all read before the graph is touched, so a stream that ends within them
// leaves it unchanged. A failure later on leaves the new bounds with just the default key.
bool k2dGraphField::readBody(k2dGraphField* graph, Stream& stream, bool withScale)
{
   K2D::StreamReader in(stream);
   const F32 repeat = in.f32();
   const F32 scale = withScale ? in.f32() : 1.0f;
   F32 maxTime = in.f32();
   F32 minValue = in.f32();
   F32 maxValue = in.f32();
   const F32 defaultValue = in.f32();
   if (!in.ok())
      return false;
   // A graph's ranges are its owner's (scripts cannot change them): a stream
   // may narrow them but not widen them, or one number in a file could ask
   // a particle emitter for a billion particles a second.
   if (graph->mLimited && (maxTime > graph->mLimitMaxTime || minValue < graph->mLimitMinValue ||
                           minValue > graph->mLimitMaxValue || maxValue < graph->mLimitMinValue ||
                           maxValue > graph->mLimitMaxValue))
   {
      Con::warn("k2dGraphField::loadStream() - Graph Bounds beyond the graph's own! (maxTime:%f / minValue:%f / "
                "maxValue:%f); limited to (maxTime:%f / minValue:%f / maxValue:%f)",
                maxTime, minValue, maxValue, graph->mLimitMaxTime, graph->mLimitMinValue, graph->mLimitMaxValue);
      maxTime = std::min(maxTime, graph->mLimitMaxTime);
      minValue = std::clamp(minValue, graph->mLimitMinValue, graph->mLimitMaxValue);
      maxValue = std::clamp(maxValue, graph->mLimitMinValue, graph->mLimitMaxValue);
   }
   // Runs after the limiting, so repairs such as swapping apply to the limited numbers. It also
   // resets the keys to the single default one used below.
   graph->setBounds(maxTime, minValue, maxValue, defaultValue);
   // The repeat and the scale pass the checks of their script setters: one
   // those refuse leaves the neutral value.
   graph->mTimeRepeat = 1.0f;
   graph->mValueScale = 1.0f;
   // The stream holds total passes and the setter takes extra ones. A stored 2 goes in as 1 and is
   // held as 2 again; a stored 0.5 goes in as -0.5, is refused and leaves 1.
   graph->setTimeRepeat(repeat - 1.0f);
   graph->setValueScale(scale);
   const U32 count = in.u32();
   // Each key is eight bytes: a count the stream cannot hold, or more keys
   // than any graph uses, fails at once.
   if (!in.ok() || count > in.remaining() / 8 || count > kMaxStreamKeys)
      return false;
   // The keys are placed as addDataKey would place them one by one (a key
   // past the maximum time refused, a key at a time already held replacing
   // its value), sorted once instead of inserted one at a time.
   Vector<DataKey> keys;
   keys.reserve(count + 1);
   // The default key goes in first, so a stream key at time 0 sorts after it and replaces its
   // value.
   keys.push_back(graph->mKeys[0]);
   for (U32 i = 0; i < count; i++)
   {
      const F32 time = in.f32();
      const F32 value = in.f32();
      if (!in.ok())
         return false;
      // Also drops times that are not numbers, which would break the ordering the sort depends on.
      // Both numbers of the key are already read, so the next key still starts at the right place.
      if (!(time <= graph->mMaxTime))
      {
         Con::warn("k2dGraphField::addDataKey() - Time is out of bounds! (time:%f)", time);
         continue;
      }
      keys.push_back({time, value});
   }
   // A stable sort keeps keys of equal time in stream order, and the merge below lets the last one
   // win: (0, 5) followed by (0, 7) leaves 7 at time 0.
   std::stable_sort(keys.begin(), keys.end(), [](const DataKey& a, const DataKey& b) { return a.time < b.time; });
   graph->mKeys.clear();
   for (const DataKey& key : keys)
   {
      if (!graph->mKeys.empty() && graph->mKeys.last().time == key.time)
         graph->mKeys.last().value = key.value;
      else
         graph->mKeys.push_back(key);
   }
   return true;
}

// Version 1 has no value scale, so the graph gets 1. The unnamed parameters are there to fit the
// signature the version table expects.
bool k2dGraphField::readBody1(k2dGraphField* graph, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   return readBody(graph, stream, false);
}

bool k2dGraphField::readBody2(k2dGraphField* graph, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   return readBody(graph, stream, true);
}

// A scale other than 1 is not kept by this version and comes back as 1.
bool k2dGraphField::writeBody1(k2dGraphField* graph, Stream& stream, U32, U32)
{
   return writeBody(graph, stream, false);
}

bool k2dGraphField::writeBody2(k2dGraphField* graph, Stream& stream, U32, U32)
{
   return writeBody(graph, stream, true);
}
