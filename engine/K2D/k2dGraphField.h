// k2dGraphField: a keyed curve of (time, value) keys sampled by linear
// interpolation, with a time range, a value range, a default value, a
// time-repeat factor and a value scale. Particle emitters and effects hold
// every tunable quantity as one; the three sampling operations combine a
// base graph, a variation graph and scale graphs with one random draw. A
// graph saves itself as the "2DGF" block inside its owner's stream.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class Stream;
class k2dSceneGraph;
class k2dSceneObject;

class k2dGraphField
{
public:
   struct DataKey
   {
      F32 time;
      F32 value;
   };

   k2dGraphField();
   virtual ~k2dGraphField();
   k2dGraphField(const k2dGraphField&) = delete;
   k2dGraphField& operator=(const k2dGraphField&) = delete;

   virtual bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool loading);
   virtual bool saveStream(Stream& stream, U32 serialiseId, U32 flag);

   // Sets the ranges (correcting and warning about bad ones) and resets the
   // keys to the single key (0, default value).
   void setBounds(F32 maxTime, F32 minValue, F32 maxValue, F32 defaultValue);
   // setBounds, and these bounds become the widest a stream may give the
   // graph later (its owner's own ranges; scripts cannot widen them).
   void setOwnBounds(F32 maxTime, F32 minValue, F32 maxValue, F32 defaultValue);
   void clearDataKeys();
   // The key's index, or -1 when its time is above the maximum time.
   S32 addDataKey(F32 time, F32 value);
   bool removeDataKey(U32 index);
   U32 getDataKeyCount() const { return mKeys.size(); }
   DataKey getDataKeyNode(U32 index) const;
   F32 getDataKeyTime(U32 index) const;
   F32 getDataKeyValue(U32 index) const;
   bool setDataKeyValue(U32 index, F32 value);

   F32 getGraphValue(F32 time) const;
   // The value limited to the value range.
   F32 clampValue(F32 value) const { return value < mMinValue ? mMinValue : (value > mMaxValue ? mMaxValue : value); }

   bool setTimeRepeat(F32 repeat);
   F32 getTimeRepeat() const { return mTimeRepeat - 1.0f; }
   bool setValueScale(F32 scale);
   F32 getValueScale() const { return mValueScale; }
   F32 getMinValue() const { return mMinValue; }
   F32 getMaxValue() const { return mMaxValue; }
   F32 getMaxTime() const { return mMaxTime; }
   F32 getDefaultValue() const { return mDefaultValue; }

   // base + U(-var/2, var/2) (times scale, times life), one draw; wrapped by
   // the modulus, or clamped to the base graph's value range.
   static F32 sampleBaseVariation(const k2dGraphField& base, const k2dGraphField& variation, F32 time, bool wrap,
                                  F32 modulus);
   static F32 sampleBaseVariationScaled(const k2dGraphField& base, const k2dGraphField& variation,
                                        const k2dGraphField& scale, F32 time, bool wrap, F32 modulus);
   static F32 sampleBaseVariationLifeScaled(const k2dGraphField& base, const k2dGraphField& variation,
                                            const k2dGraphField& life, const k2dGraphField& scale, F32 time,
                                            F32 lifeTime, bool wrap, F32 modulus);

   // Stream bodies.
   static bool readBody1(k2dGraphField* graph, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool);
   static bool readBody2(k2dGraphField* graph, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool);
   static bool writeBody1(k2dGraphField* graph, Stream& stream, U32, U32);
   static bool writeBody2(k2dGraphField* graph, Stream& stream, U32, U32);

private:
   static bool readBody(k2dGraphField* graph, Stream& stream, bool withScale);
   static bool writeBody(k2dGraphField* graph, Stream& stream, bool withScale);

   Vector<DataKey> mKeys;
   F32 mValueScale;
   F32 mTimeRepeat;
   F32 mMaxTime;
   F32 mMinValue;
   F32 mMaxValue;
   F32 mDefaultValue;
   // The widest ranges a stream may set (none until setOwnBounds).
   bool mLimited;
   F32 mLimitMaxTime;
   F32 mLimitMinValue;
   F32 mLimitMaxValue;
   U32 mSerialiseId;
   U32 mStreamTag;
};
