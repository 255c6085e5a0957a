// The script methods of particle effects: the emitter list, editing the
// selected effect graph, playing and stopping, the life mode, the
// simulation ahead, the collision status and effect files.
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "platform/platformString.h"

#include <cstdio>

namespace
{
   // The selected graph, or null after the "No Graph Selected!" warning
   // naming the operation.
   k2dGraphField* selected(k2dParticleEffect* effect, const char* operation)
   {
      // The selection is looked up on every call and not kept, since a script may select another
      // graph between two calls. Callers pass the name to show in the warning and choose their own
      // result for null.
      k2dGraphField* graph = effect->getSelectedGraph();
      if (!graph)
         Con::warn("k2dParticleEffect::%s() - No Graph Selected!", operation);
      return graph;
   }

   // Turns a simulation result into the text that findParticlePeak and moveEffectTo return.
   // Success gives three words, so a count of 120 at 1.5 seconds reads "true 120 1.500000";
   // failure gives the single word "false" with no numbers after it. Scripts therefore have to
   // test the first word before reading the others.
   const char* peakText(const k2dParticleEffect::PeakResult& result)
   {
      if (!result.ok)
         return "false";
      // The text outlives this function, so it goes into a console result buffer and not a local
      // array. The size given to snprintf below has to match the 64 asked for here.
      char* buffer = Con::resultBuffer(64);
      std::snprintf(buffer, 64, "%s %d %f", "true", S32(result.count), result.time);
      return buffer;
   }
}

//-----------------------------------------------------------------------------
// Emitters.

ConsoleMethod(k2dParticleEffect, addEmitter, S32, 2, 3,
              "(emitter) - Adds an Emitter to the Effect creating a new one if necessary.")
{
   // Script arguments begin at argv[2]. The two counts in ConsoleMethod include the two entries
   // before them, so "2, 3" allows at most one script argument. Methods here that take arguments
   // run this check before they touch the effect, and a refusal returns at once with nothing
   // changed.
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   // The argument is optional. When it is left out, or finds an object that is not an emitter,
   // null is passed on, which is also how the effect's own stream loading asks for a new emitter.
   k2dParticleEmitter* emitter = argc > 2 ? dynamic_cast<k2dParticleEmitter*>(Sim::findObject(argv[2])) : nullptr;
   return S32(object->addEmitter(emitter));
}

ConsoleMethod(k2dParticleEffect, removeEmitter, void, 3, 4,
              "(emitterObject, deleteEmitter) - Removes an Emitter from the Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // Goes by object id, not by list position as getEmitterObject and moveEmitter do. Leaving out
   // the second argument deletes the emitter too; a script that wants to keep the object has to
   // pass false.
   object->removeEmitter(SimId(strToInt(argv[2])), argc > 3 ? strToBool(argv[3]) : true);
}

ConsoleMethod(k2dParticleEffect, clearEmitters, void, 2, 2, "Clear all Emitters from the Effect.")
{
   object->clearEmitters();
}

ConsoleMethod(k2dParticleEffect, getEmitterCount, S32, 2, 2, "Gets Emitter Count for Effect.")
{
   return S32(object->getEmitterCount());
}

ConsoleMethod(k2dParticleEffect, findEmitterObject, S32, 3, 3,
              "(emitterName$) - Finds Emitter Object by name from Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->findEmitterObject(argv[2]);
}

ConsoleMethod(k2dParticleEffect, getEmitterObject, S32, 3, 3, "(emitterIndex) - Gets Emitter Object from Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   // Turns a list position into an object id, the form that removeEmitter expects. Positions can
   // change after moveEmitter, so scripts should hold on to the id and not the index.
   return S32(object->getEmitterId(strToInt(argv[2])));
}

ConsoleMethod(k2dParticleEffect, moveEmitter, void, 4, 4,
              "(fromEmitterIndex, toEmitterIndex) - Moves the Emitter Object.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   // Both arguments are list positions and are handed over as signed values, with no range check
   // at this level.
   object->moveEmitter(strToInt(argv[2]), strToInt(argv[3]));
}

//-----------------------------------------------------------------------------
// Graph editing.

ConsoleMethod(k2dParticleEffect, selectGraph, void, 3, 3, "(graphName) - Select Graph Name.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The choice is stored in the effect and used by the graph methods below, from addDataKey to
   // getValueScale. They take no graph name themselves, so this has to be called before them.
   object->selectGraph(argv[2]);
}

ConsoleMethod(k2dParticleEffect, addDataKey, S32, 4, 4, "(time, value) - Add Data-Key to Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   k2dGraphField* graph = selected(object, "addDataKey");
   // Without a selected graph the result is -1, while refused arguments above give 0.
   return graph ? graph->addDataKey(strToFloat(argv[2]), strToFloat(argv[3])) : -1;
}

ConsoleMethod(k2dParticleEffect, removeDataKey, bool, 3, 3, "(keyIndex) - Remove Data-Key from Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   k2dGraphField* graph = selected(object, "removeDataKey");
   // The && keeps a null graph from being used and makes the result false in that case. The cast
   // means a negative index would arrive as a very large one: -1 becomes 4294967295.
   return graph && graph->removeDataKey(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dParticleEffect, clearDataKeys, bool, 2, 2, "Clear Data-Key(s) from Graph.")
{
   k2dGraphField* graph = selected(object, "clearDataKeys");
   if (!graph)
      return false;
   graph->clearDataKeys();
   // True says only that a graph was selected, not that it held any keys to clear.
   return true;
}

ConsoleMethod(k2dParticleEffect, setDataKeyValue, bool, 4, 4, "(keyIndex, value) - Set Data-Key Value in Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   k2dGraphField* graph = selected(object, "setDataKey");
   return graph && graph->setDataKeyValue(U32(strToInt(argv[2])), strToFloat(argv[3]));
}

ConsoleMethod(k2dParticleEffect, getDataKey, const char*, 3, 3, "(keyIndex) - Get Data-Key Time/Value from Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   const U32 index = U32(strToInt(argv[2]));
   // The value is fetched before the time, but the text below puts the time first: a key at 0.5
   // with value 2 reads "0.500000 2.000000". With no graph selected, each of the two look-ups
   // warns under its own name and the result is two zeros, whereas a refused index gives an empty
   // string.
   k2dGraphField* valueGraph = selected(object, "getDataKeyValue");
   const F32 value = valueGraph ? valueGraph->getDataKeyValue(index) : 0.0f;
   k2dGraphField* timeGraph = selected(object, "getDataKeyTime");
   const F32 time = timeGraph ? timeGraph->getDataKeyTime(index) : 0.0f;
   char* buffer = Con::resultBuffer(64);
   std::snprintf(buffer, 64, "%f %f", time, value);
   return buffer;
}

ConsoleMethod(k2dParticleEffect, getDataKeyCount, S32, 2, 2, "Get Data-Key Count from Graph.")
{
   k2dGraphField* graph = selected(object, "getDataKeyCount");
   // Zero stands both for a graph with no keys and for no selected graph; only the warning tells
   // them apart.
   return graph ? S32(graph->getDataKeyCount()) : 0;
}

ConsoleMethod(k2dParticleEffect, getMinValue, F32, 2, 2, "Get Min-Value from Graph.")
{
   k2dGraphField* graph = selected(object, "getMinValue");
   return graph ? graph->getMinValue() : 0.0f;
}

ConsoleMethod(k2dParticleEffect, getMaxValue, F32, 2, 2, "Get Max-Value from Graph.")
{
   k2dGraphField* graph = selected(object, "getMaxValue");
   return graph ? graph->getMaxValue() : 0.0f;
}

ConsoleMethod(k2dParticleEffect, getMinTime, F32, 2, 2, "Get Min-Time from Graph.")
{
   // The least time is 0 for every graph, so the look-up is made only for its warning when nothing
   // is selected.
   selected(object, "getMinTime");
   return 0.0f;
}

ConsoleMethod(k2dParticleEffect, getMaxTime, F32, 2, 2, "Get Max-Time from Graph.")
{
   k2dGraphField* graph = selected(object, "getMaxTime");
   return graph ? graph->getMaxTime() : 0.0f;
}

ConsoleMethod(k2dParticleEffect, getGraphValue, F32, 3, 3, "(time) - Get Time-Value from Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   k2dGraphField* graph = selected(object, "getGraphValue");
   // A missing graph reads as 0, which can also be a real graph value, so the warning is the only
   // sign of it.
   return graph ? graph->getGraphValue(strToFloat(argv[2])) : 0.0f;
}

ConsoleMethod(k2dParticleEffect, setTimeRepeat, bool, 3, 3, "(timeRepeat) - Set Time-Repeat For Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   k2dGraphField* graph = selected(object, "setTimeRepeat");
   return graph && graph->setTimeRepeat(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEffect, getTimeRepeat, F32, 2, 2, "Get Time-Repeat for Graph.")
{
   k2dGraphField* graph = selected(object, "getTimeRepeat");
   return graph ? graph->getTimeRepeat() : 0.0f;
}

ConsoleMethod(k2dParticleEffect, setValueScale, bool, 3, 3, "(valueScale) - Set Value-Scale For Graph.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   k2dGraphField* graph = selected(object, "setValueScale");
   return graph && graph->setValueScale(strToFloat(argv[2]));
}

ConsoleMethod(k2dParticleEffect, getValueScale, F32, 2, 2, "Get Value-Scale for Graph.")
{
   k2dGraphField* graph = selected(object, "getValueScale");
   return graph ? graph->getValueScale() : 0.0f;
}

//-----------------------------------------------------------------------------
// Simulation ahead.

ConsoleMethod(k2dParticleEffect, findParticlePeak, const char*, 5, 5,
              "(searchTime, timeStep, peakLimit) - Find Particle Peak-Time.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {4}))
      return "";
   // Refused arguments return an empty string above, while a search that fails returns "false"
   // through peakText. Scripts can tell the two apart. Only the last argument, the peak limit, has
   // to be a whole number.
   return peakText(object->findParticlePeak(strToFloat(argv[2]), strToFloat(argv[3]), U32(strToInt(argv[4]))));
}

ConsoleMethod(k2dParticleEffect, moveEffectTo, const char*, 4, 4, "(moveTime, timeStep) - Move Effect-Time To.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return "";
   // Shares its result format with findParticlePeak: "true", the count and the time, or just
   // "false".
   return peakText(object->moveEffectTo(strToFloat(argv[2]), strToFloat(argv[3])));
}

//-----------------------------------------------------------------------------
// Playing, life mode, collisions and files.

ConsoleMethod(k2dParticleEffect, playEffect, bool, 2, 3, "(resetParticles?) - Plays the Particle Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // Particles are reset unless the script passes false, in which case those still alive may carry
   // on.
   return object->playEffect(argc > 2 ? strToBool(argv[2]) : true);
}

ConsoleMethod(k2dParticleEffect, stopEffect, void, 2, 4,
              "([waitForParticles?, killEffect?]) - Stops the Particle Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // With no arguments the effect waits for its particles and is not killed. Giving only the first
   // argument still leaves killing off. This differs from saveEffect, which stops the effect
   // without waiting.
   object->stopEffect(argc > 2 ? strToBool(argv[2]) : true, argc > 3 ? strToBool(argv[3]) : false);
}

ConsoleMethod(k2dParticleEffect, setEffectLifeMode, void, 3, 4, "(lifeMode, [time]) - Sets the Effect Life Mode/Time.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const S32 mode = k2dParticleEffect::lifeModeFromName(argv[2]);
   // The infinite mode needs no time, so it is settled before the argument count is checked. A
   // time given with it is ignored and 0 is stored.
   if (mode == k2dParticleEffect::ModeInfinite)
   {
      object->setEffectLifeMode(mode, 0.0f);
      return;
   }
   if (argc < 4)
   {
      Con::warn("k2dParticleEffect::setEffectLifeMode() - Missing 'time' parameter for selected mode!");
      return;
   }
   // The time is read only for the modes that need it, so its success is checked separately from
   // the arguments above.
   const F32 time = numbers.f32(argv[3]);
   if (!numbers.ok())
      return;
   // ModeStop is the one timed mode that accepts zero or less. A time of 0 is stored with
   // ModeStop, but with another timed mode it is refused with a warning and the old mode and time
   // stay.
   if (mode != k2dParticleEffect::ModeStop && time <= 0.0f)
   {
      Con::warn("k2dParticleEffect::setEffectLifeMode() - 'time' parameter has to be greater than zero!");
      return;
   }
   object->setEffectLifeMode(mode, time);
}

ConsoleMethod(k2dParticleEffect, getEffectLifeMode, const char*, 2, 2, "Gets the Effect Life Mode.")
{
   return object->getEffectLifeMode();
}

ConsoleMethod(k2dParticleEffect, setEffectCollisionStatus, void, 3, 3, "Set the effect collision status.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setEffectCollisionStatus(strToBool(argv[2]));
}

ConsoleMethod(k2dParticleEffect, getEffectCollisionStatus, bool, 2, 2, "Get the effect collision status.")
{
   return object->getEffectCollisionStatus();
}

ConsoleMethod(k2dParticleEffect, loadEffect, bool, 3, 3, "(effectFile$) - Loads a Particle Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // The effect has to be in a scene. The file is first read into a scratch effect, so a file that
   // fails that reading leaves the present emitters in place. A successful load replaces them and
   // sets the lifetime to 0. Files written by saveEffect hold a stopped effect, so a script has to
   // call playEffect afterwards.
   return object->loadEffect(argv[2]);
}

ConsoleMethod(k2dParticleEffect, saveEffect, bool, 3, 3, "(effectFile$) - Saves a Particle Effect.")
{
   ScriptNumbers numbers("k2dParticleEffect", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // Saving has a side effect: once the file is open, a playing effect is stopped without waiting
   // for its particles, and it stays stopped even if the writing then fails. If the file cannot be
   // opened, the effect is left as it was. On success the onEffectSaved callback is run.
   return object->saveEffect(argv[2]);
}
