// The script methods of particle emitters: editing the selected graph,
// every setting with its getter, the image or animation, blending, the
// collision status and emitter files.
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

#include <cstdio>

namespace
{
   // Exposes emitters to script as thin wrappers: a call checks its arguments, converts the
   // strings and passes them to the emitter or to its selected graph. Graph calls depend on shared
   // state, since selectGraph must have picked a graph first; without one they warn and return a
   // neutral result. Orientation and emitter type travel as names, which the two tables here
   // translate to and from the header's enum values. The order of each table must therefore match
   // its enum, as a name's position is the number stored. Results made of several values are
   // printed into a console result buffer as words separated by spaces.
   const char* const kOrientationNames[] = {"ALIGNED", "FIXED", "RANDOM"};
   const char* const kTypeNames[] = {"POINT", "LINEX", "LINEY", "AREA"};

   // The index of name in names compared without case, else fallback.
   template <U32 N>
   S32 indexOfName(const char* const (&names)[N], const char* name, S32 fallback)
   {
      // The first match wins and its position is the result: "linex" in kTypeNames gives 1, which
      // is TypeLineX. A name found nowhere gives the fallback without any warning, so the caller
      // chooses what a misspelling means.
      for (U32 i = 0; i < N; i++)
         if (strCompareNoCase(names[i], name) == 0)
            return S32(i);
      return fallback;
   }

   // The emitter's setters store any S32 unchecked, so the index is tested at both ends here. With
   // three names, 2 gives the last one, while 3 and -1 give an empty string. The sign is tested
   // before the cast, which would turn -1 into a huge number.
   template <U32 N>
   const char* nameOfIndex(const char* const (&names)[N], S32 index)
   {
      return index >= 0 && U32(index) < N ? names[index] : "";
   }

   // The selected graph, or null after the "No Graph Selected!" warning
   // naming the operation.
   k2dGraphField* selected(k2dParticleEmitter* emitter, const char* operation)
   {
      // The selection is read afresh on each call and belongs to the emitter, so two scripts
      // editing the same emitter share it. Callers must handle null themselves, because the
      // warning does not stop them.
      k2dGraphField* graph = emitter->getSelectedGraph();
      if (!graph)
         Con::warn("k2dParticleEmitter::%s() - No Graph Selected!", operation);
      return graph;
   }
}

//-----------------------------------------------------------------------------
// Graph editing.

ConsoleMethod(k2dParticleEmitter, selectGraph, void, 3, 3, "(graphName) - Select Graph Name.")
{
   // The same guard opens each method here that takes arguments. When it returns false the method
   // leaves before the emitter is touched, so a refused call changes nothing.
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->selectGraph(argv[2]);
}

// The time comes first and the value second, the same order in which getDataKey prints them. A
// result of -1 means that no graph was selected; otherwise the graph's own result is passed on.
ConsoleMethod(k2dParticleEmitter, addDataKey, S32, 4, 4, "(time, value) - Add Data-Key to Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   k2dGraphField* graph = selected(object, "addDataKey");
   return graph ? graph->addDataKey(strToFloat(argv[2]), strToFloat(argv[3])) : -1;
}

ConsoleMethod(k2dParticleEmitter, removeDataKey, bool, 3, 3, "(keyIndex) - Remove Data-Key from Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   // The key index has to pass the integer check as well, since it is converted with strToInt and
   // not with strToFloat.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   k2dGraphField* graph = selected(object, "removeDataKey");
   // The && keeps a null graph from being used. False therefore stands for no selected graph as
   // well as for a removal the graph refused; the warning appears just in the first case.
   return graph && graph->removeDataKey(U32(strToInt(argv[2])));
}

// The result tells whether a graph was selected, not whether it held any keys: clearing a selected
// graph always returns true.
ConsoleMethod(k2dParticleEmitter, clearDataKeys, bool, 2, 2, "Clear Data-Key(s) from Graph.")
{
   k2dGraphField* graph = selected(object, "clearDataKeys");
   if (!graph)
      return false;
   graph->clearDataKeys();
   return true;
}

// This changes a key's value and takes no time. To move a key along the time axis, a script has to
// remove it and add a new one.
ConsoleMethod(k2dParticleEmitter, setDataKeyValue, bool, 4, 4, "(keyIndex, value) - Set Data-Key Value in Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   k2dGraphField* graph = selected(object, "setDataKeyValue");
   return graph && graph->setDataKeyValue(U32(strToInt(argv[2])), strToFloat(argv[3]));
}

// The value is fetched before the time but printed after it, so a key at time 0.5 with value 2
// reads "0.500000 2.000000". With no graph selected the result is "0.000000 0.000000", and two
// warnings appear, under the names getDataKeyValue and getDataKeyTime. A refused argument gives an
// empty string instead.
ConsoleMethod(k2dParticleEmitter, getDataKey, const char*, 3, 3, "(keyIndex) - Get Data-Key Time/Value from Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   const U32 index = U32(strToInt(argv[2]));
   k2dGraphField* valueGraph = selected(object, "getDataKeyValue");
   const F32 value = valueGraph ? valueGraph->getDataKeyValue(index) : 0.0f;
   k2dGraphField* timeGraph = selected(object, "getDataKeyTime");
   const F32 time = timeGraph ? timeGraph->getDataKeyTime(index) : 0.0f;
   // The size asked for here and the limit given to snprintf must stay equal, because snprintf
   // cuts the text at the number it is told, not at the buffer's real size.
   char* buffer = Con::resultBuffer(64);
   std::snprintf(buffer, 64, "%f %f", time, value);
   return buffer;
}

// Zero can mean an empty graph or no selected graph; the console warning is what tells them apart.
ConsoleMethod(k2dParticleEmitter, getDataKeyCount, S32, 2, 2, "Get Data-Key Count from Graph.")
{
   k2dGraphField* graph = selected(object, "getDataKeyCount");
   return graph ? S32(graph->getDataKeyCount()) : 0;
}

// As in the other numeric getters, 0 also stands for no selected graph, so a script cannot tell
// that case from a real limit of 0.
ConsoleMethod(k2dParticleEmitter, getMinValue, F32, 2, 2, "Get Min-Value from Graph.")
{
   k2dGraphField* graph = selected(object, "getMinValue");
   return graph ? graph->getMinValue() : 0.0f;
}

ConsoleMethod(k2dParticleEmitter, getMaxValue, F32, 2, 2, "Get Max-Value from Graph.")
{
   k2dGraphField* graph = selected(object, "getMaxValue");
   return graph ? graph->getMaxValue() : 0.0f;
}

ConsoleMethod(k2dParticleEmitter, getMinTime, F32, 2, 2, "Get Min-Time from Graph.")
{
   // The lookup is made just for its warning. The minimum time is the constant 0 for any graph, so
   // the returned pointer is not needed.
   selected(object, "getMinTime");
   return 0.0f;
}

ConsoleMethod(k2dParticleEmitter, getMaxTime, F32, 2, 2, "Get Max-Time from Graph.")
{
   k2dGraphField* graph = selected(object, "getMaxTime");
   return graph ? graph->getMaxTime() : 0.0f;
}

// The time is handed to the graph as given; how times outside its keys are treated is up to the
// graph.
ConsoleMethod(k2dParticleEmitter, getGraphValue, F32, 3, 3, "(time) - Get Value from Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   k2dGraphField* graph = selected(object, "getGraphValue");
   return graph ? graph->getGraphValue(strToFloat(argv[2])) : 0.0f;
}

// True needs both a selected graph and the graph's acceptance of the new value, so scripts can
// test the result to see whether the repeat was taken.
ConsoleMethod(k2dParticleEmitter, setTimeRepeat, bool, 3, 3, "(timeRepeat) - Set Time-Repeat for Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   k2dGraphField* graph = selected(object, "setTimeRepeat");
   return graph && graph->setTimeRepeat(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getTimeRepeat, F32, 2, 2, "Get Time-Repeat for Graph.")
{
   k2dGraphField* graph = selected(object, "getTimeRepeat");
   return graph ? graph->getTimeRepeat() : 0.0f;
}

// Follows the same rule as setTimeRepeat: false means either no selection or a value the graph
// turned down.
ConsoleMethod(k2dParticleEmitter, setValueScale, bool, 3, 3, "(valueScale) - Set Value-Scale For Graph.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   k2dGraphField* graph = selected(object, "setValueScale");
   return graph && graph->setValueScale(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getValueScale, F32, 2, 2, "Get Value-Scale for Graph.")
{
   k2dGraphField* graph = selected(object, "getValueScale");
   return graph ? graph->getValueScale() : 0.0f;
}

//-----------------------------------------------------------------------------
// Settings and state.

ConsoleMethod(k2dParticleEmitter, getParentEffect, S32, 2, 2, "Returns the effect containing this emitter.")
{
   // The owner is held through a SimObjectPtr and may be gone while the emitter lives on, so the
   // null test is needed. Scripts get the id 0 in that case.
   k2dParticleEffect* effect = object->getEffect();
   return effect ? S32(effect->getId()) : 0;
}

ConsoleMethod(k2dParticleEmitter, setVisible, void, 3, 3, "(status?) - Set the Emitters Visibility.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setVisible(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getVisible, bool, 2, 2, "Get the Emitters Visibility.")
{
   return object->getVisible();
}

ConsoleMethod(k2dParticleEmitter, setEmitterName, void, 3, 3, "(emitterName$) - Set the Emitters Name.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setEmitterName(argv[2]);
}

ConsoleMethod(k2dParticleEmitter, getEmitterName, const char*, 2, 2, "Get the Emitters Name.")
{
   return object->getEmitterName();
}

ConsoleMethod(k2dParticleEmitter, setFixedAspect, void, 3, 3, "(fixedAspect) - Set Fixed-Aspect.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFixedAspect(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getFixedAspect, bool, 2, 2, "Get Fixed-Aspect.")
{
   return object->getFixedAspect();
}

ConsoleMethod(k2dParticleEmitter, setFixedForceAngle, void, 3, 3, "(fixedForceAngle) - Set Fixed-Force Angle.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFixedForceAngle(strToFloat(argv[2]));
}

// The result is the angle in degrees that setFixedForceAngle works with, not the direction vector
// the emitter also holds.
ConsoleMethod(k2dParticleEmitter, getFixedForceAngle, F32, 2, 2, "Get Fixed-Force-Direction.")
{
   return object->getFixedForceAngle();
}

ConsoleMethod(k2dParticleEmitter, setParticleOrientationMode, void, 3, 3,
              "(particleOrientationMode$) - Set Particle Orientation.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // An unknown name falls back to FIXED without a warning. For example "aligned" stores 0, while
   // "sideways" stores 1, just as "fixed" would.
   object->setOrientation(indexOfName(kOrientationNames, argv[2], k2dParticleEmitter::OrientFixed));
}

ConsoleMethod(k2dParticleEmitter, getParticleOrientation, const char*, 2, 2, "Get Particle Orientation.")
{
   return nameOfIndex(kOrientationNames, object->getOrientation());
}

// Gives the same answer as getParticleOrientation under a second script name. A change to one
// should be made to both, or scripts will see different results depending on the name they call.
ConsoleMethod(k2dParticleEmitter, getParticleOrientationMode, const char*, 2, 2, "Get Particle Orientation.")
{
   return nameOfIndex(kOrientationNames, object->getOrientation());
}

ConsoleMethod(k2dParticleEmitter, setAlignAngleOffset, void, 3, 3,
              "(alignAngleOffset) - Set Align-Orientation Angle Offset.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // A second check waits in the emitter's setter: infinities and NaN are refused there and the
   // former angle stays. Finite angles are not wrapped, so 450 is read back as 450 and not as 90.
   object->setAlignAngleOffset(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getAlignAngleOffset, F32, 2, 2, "Get Align-Orientation Angle-Offset.")
{
   return object->getAlignAngleOffset();
}

ConsoleMethod(k2dParticleEmitter, setAlignKeepAligned, void, 3, 3,
              "(keepAligned) - Set Align-Orientation Keep-Aligned Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAlignKeepAligned(strToBool(argv[2]));
}

// This flag comes back as the number 1 or 0, whereas the other flag getters here return a bool.
ConsoleMethod(k2dParticleEmitter, getAlignKeepAligned, F32, 2, 2, "Get Align-Orientation Keep-Aligned Flag.")
{
   return object->getAlignKeepAligned() ? 1.0f : 0.0f;
}

ConsoleMethod(k2dParticleEmitter, setRandomAngleOffset, void, 3, 3,
              "(randomAngle) - Set Random-Orientation Angle-Offset.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRandomAngleOffset(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getRandomAngleOffset, F32, 2, 2, "Get Random-Orientation Angle-Offset.")
{
   return object->getRandomAngleOffset();
}

// The arc passes the same finite test as the angle offsets and is not limited to a full turn: 720
// is stored as 720.
ConsoleMethod(k2dParticleEmitter, setRandomArc, void, 3, 3, "(randomArc) - Set Random-Orientation Arc.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setRandomArc(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getRandomArc, F32, 2, 2, "Get Random-Orientation Arc.")
{
   return object->getRandomArc();
}

ConsoleMethod(k2dParticleEmitter, setFixedAngleOffset, void, 3, 3,
              "(fixedAngleOffset) - Set Fixed-Orientation Angle-Offset.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFixedAngleOffset(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getFixedAngleOffset, F32, 2, 2, "Get Fixed-Orientation Angle-Offset.")
{
   return object->getFixedAngleOffset();
}

ConsoleMethod(k2dParticleEmitter, setEmitterType, void, 3, 3, "(emitterType$) - Set Emitter Type.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // An unknown name falls back to POINT without a warning, so a misspelt "AERA" turns an area
   // emitter into a point emitter.
   object->setEmitterType(indexOfName(kTypeNames, argv[2], k2dParticleEmitter::TypePoint));
}

ConsoleMethod(k2dParticleEmitter, getEmitterType, const char*, 2, 2, "Get Emitter Type.")
{
   return nameOfIndex(kTypeNames, object->getEmitterType());
}

ConsoleMethod(k2dParticleEmitter, setImageMap, bool, 3, 4, "(imageMapName$, [int frame]) - Set the ImageMap/Frame.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {3}))
      return false;
   // The frame is optional, so argc is tested before argv[3] is read; a call with just a name
   // selects frame 0. The return value is the emitter's own verdict on the name and frame.
   return object->setImageMap(argv[2], argc > 3 ? U32(strToInt(argv[3])) : 0);
}

ConsoleMethod(k2dParticleEmitter, getImageMapNameFrame, const char*, 2, 2, "Get ImageMap Name and Frame.")
{
   // While an animation is in use the image map name is withheld, so a script can take an empty
   // result as a sign to ask getAnimationName instead.
   if (object->getUsingAnimation())
      return "";
   char* buffer = Con::resultBuffer(300);
   // The cast is required: snprintf takes variable arguments, for which no conversion from
   // InternedString to a C string would happen. The frame follows the name after a space, as in
   // "sparks 3".
   std::snprintf(buffer, 300, "%s %d", (const char*)object->getImageMapName(), S32(object->getImageMapFrame()));
   return buffer;
}

ConsoleMethod(k2dParticleEmitter, setAnimationName, bool, 3, 3, "(animationName$) - Set the Animation.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setAnimationName(argv[2]);
}

ConsoleMethod(k2dParticleEmitter, getAnimationName, const char*, 2, 2, "Get Animation Name.")
{
   // The mirror of getImageMapNameFrame: the name is given just while the animation is in use. The
   // cast gives both branches of the conditional the same type.
   return object->getUsingAnimation() ? (const char*)object->getAnimationName() : "";
}

ConsoleMethod(k2dParticleEmitter, getUsingAnimation, bool, 2, 2, "Get Using Animation Flag.")
{
   return object->getUsingAnimation();
}

ConsoleMethod(k2dParticleEmitter, setPivotPoint, void, 3, 4, "(pivotX / pivotY) - Set the Pivot-Point.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // One argument of exactly two words, or two arguments of one word first.
   const U32 units = K2D::countStringUnits(argv[2]);
   // Both ("0.5 0.25") and ("0.5", "0.25") set x to 0.5 and y to 0.25. A lone "0.5", a single
   // string of three words, or a pair followed by another argument ends in the warning, and the
   // pivot stays as it was.
   if (argc == 3 && units == 2)
      object->setPivotPoint(strToFloat(K2D::getStringUnit(argv[2], 0)), strToFloat(K2D::getStringUnit(argv[2], 1)));
   else if (argc == 4 && units == 1)
      object->setPivotPoint(strToFloat(argv[2]), strToFloat(argv[3]));
   else
      Con::warn("k2dParticleEmitter::setPivotPoint() - Invalid number of parameters!");
}

ConsoleMethod(k2dParticleEmitter, getPivotPoint, const char*, 2, 2, "Get Pivot-Point.")
{
   char* buffer = Con::resultBuffer(64);
   // The two words fit setPivotPoint's one-argument form, so a script can copy a pivot between
   // emitters, with six decimals kept.
   std::snprintf(buffer, 64, "%f %f", object->getPivotPoint().x, object->getPivotPoint().y);
   return buffer;
}

ConsoleMethod(k2dParticleEmitter, setUseEffectEmission, void, 3, 3,
              "(useEffectEmission) - Set Use-Effect-Emission Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setUseEffectEmission(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getUseEffectEmission, bool, 2, 2, "Get Use-Effect-Emission Flag.")
{
   return object->getUseEffectEmission();
}

ConsoleMethod(k2dParticleEmitter, setLinkEmissionRotation, void, 3, 3,
              "(linkEmissionRotation) - Set Link-Emission-Rotation Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLinkEmissionRotation(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getLinkEmissionRotation, bool, 2, 2, "Get Link-Emission-Rotation Flag.")
{
   return object->getLinkEmissionRotation();
}

ConsoleMethod(k2dParticleEmitter, setIntenseParticles, void, 3, 3,
              "(intenseParticles) - Set Intense-Particles Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // While this is on, renderParticles ignores the factors given to setBlending. They are not
   // lost: turning the flag off brings them back at the next draw.
   object->setIntenseParticles(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getIntenseParticles, bool, 2, 2, "Get Intense-Particles Flag.")
{
   return object->getIntenseParticles();
}

ConsoleMethod(k2dParticleEmitter, setSingleParticle, void, 3, 3, "(singleParticle) - Set Single-Particle Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSingleParticle(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getSingleParticle, bool, 2, 2, "Get Single-Particle Flag.")
{
   return object->getSingleParticle();
}

ConsoleMethod(k2dParticleEmitter, setAttachPositionToEmitter, void, 3, 3,
              "(attachPositionToEmitter) - Set Attach-Position-To-Emitter Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAttachPositionToEmitter(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getAttachPositionToEmitter, bool, 2, 2, "Get Attach-Position-To-Emitter Flag.")
{
   return object->getAttachPositionToEmitter();
}

ConsoleMethod(k2dParticleEmitter, setAttachRotationToEmitter, void, 3, 3,
              "(attachRotationToEmitter) - Set Attach-Rotation-To-Emitter Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The flag is stored on its own, but renderParticles looks at it just when position is attached
   // as well. Setting it alone does not turn the drawn quads.
   object->setAttachRotationToEmitter(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getAttachRotationToEmitter, bool, 2, 2, "Get Attach-Rotation-To-Emitter Flag.")
{
   return object->getAttachRotationToEmitter();
}

ConsoleMethod(k2dParticleEmitter, setFirstInFrontOrder, void, 3, 3,
              "(firstInFrontOrder) - Set First-InFront-Order Flag.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // This sets the direction in which the live list is walked for drawing, so it takes effect at
   // the next draw and no particle has to be moved in the list.
   object->setFirstInFrontOrder(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEmitter, getFirstInFrontOrder, bool, 2, 2, "Get First-In-Front-Order Flag.")
{
   return object->getFirstInFrontOrder();
}

ConsoleMethod(k2dParticleEmitter, setBlending, void, 3, 5,
              "(blendStatus?, [srcBlendFactor], [dstBlendFactor]) - Sets the Rendering Blend Options.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // These defaults also serve when the optional arguments are left out. A call with just the
   // status therefore puts both factors back to the usual alpha blend instead of keeping the ones
   // set earlier.
   S32 src = K2D::srcBlendFactorFromName("SRC_ALPHA");
   S32 dst = K2D::dstBlendFactorFromName("ONE_MINUS_SRC_ALPHA");
   if (argc > 3)
   {
      // The lookup answers -1 for a name it does not know. That value must not reach the emitter,
      // which would hand it on as a blend factor, so src keeps its default and the call carries on
      // after the warning.
      const S32 named = K2D::srcBlendFactorFromName(argv[3]);
      if (named == -1)
         Con::warn("k2dParticleEmitter::setBlending() - Invalid srcBlendFactor '%s', defaulting to SRC_ALPHA!",
                   argv[3]);
      else
         src = named;
   }
   if (argc > 4)
   {
      // The destination is judged apart from the source: one bad name does not discard the other
      // factor if that one was valid.
      const S32 named = K2D::dstBlendFactorFromName(argv[4]);
      if (named == -1)
         Con::warn("k2dParticleEmitter::setBlending() - Invalid dstBlendFactor '%s', defaulting to "
                   "ONE_MINUS_SRC_ALPHA!",
                   argv[4]);
      else
         dst = named;
   }
   // Both factors go along even when the status is false, so the emitter's setter receives a
   // complete set on every accepted call.
   object->setBlending(strToBool(argv[2]), src, dst);
}

ConsoleMethod(k2dParticleEmitter, getBlending, const char*, 2, 2, "Gets the Rendering Blend Options.")
{
   char* buffer = Con::resultBuffer(96);
   // The three words come in the order of setBlending's arguments: status as 1 or 0, then source,
   // then destination. A script has to split the string before passing them back, since
   // setBlending reads each from its own argument.
   std::snprintf(buffer, 96, "%d %s %s", object->getBlending() ? 1 : 0,
                 K2D::srcBlendFactorName(object->getSrcBlendFactor()),
                 K2D::dstBlendFactorName(object->getDstBlendFactor()));
   return buffer;
}

ConsoleMethod(k2dParticleEmitter, setEmitterCollisionStatus, void, 3, 3, "Set the emitter collision status.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setEmitterCollisionStatus(strToBool(argv[2]));
}

// Despite the Effect in its script name, this reads the emitter's own flag, the one
// setEmitterCollisionStatus writes.
ConsoleMethod(k2dParticleEmitter, getEffectCollisionStatus, bool, 2, 2, "Get the emitter collision status.")
{
   return object->getEmitterCollisionStatus();
}

// Saving is not a passive step, as it stops the owning effect; a script that saves during play has
// to start the effect again.
ConsoleMethod(k2dParticleEmitter, saveEmitter, bool, 3, 3, "(emitterFile$) - Save a Particle Emitter.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->saveEmitter(argv[2]);
}

ConsoleMethod(k2dParticleEmitter, loadEmitter, bool, 3, 3, "(emitterFile$) - Loads a Particle Emitter.")
{
   ScriptNumbers numbers("k2dParticleEmitter", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // False covers a refused argument as well as a load that failed, so a script should test the
   // result before relying on the new settings.
   return object->loadEmitter(argv[2]);
}
