// The interpreter: runs the byte code of a CodeBlock, one instruction at a
// time (CodeBlock::interpret, the dispatch loop, first; the helpers only it
// uses after it). With the fast paths, its loops hand their numeric work to
// the prepared runs (preparedRuns.cpp) and its calls of functions with
// direct bodies to those (directBodies.cpp); the value stacks and what else
// the three share are in executionState.h.
#include "console/executionState.h"

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/nativeObjectCheck.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "console/simDictionary.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "console/stringStack.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformString.h"
#include "sim/netStringTable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace ScriptExec;

namespace
{
   // Field index text of SelectFieldArray (shared by all executions).
   char gFieldIndex[FieldIndexSize];

   // Saved state of an object creation, so that an object created inside a
   // field value of another does not take its place.
   struct CreationState
   {
      // CreateObject pushes the outer creation's newObject, newObjectId, failIp and
      // newObjectDeclared here; EndObject, or a failure in CreateObject or AddObject, copies them
      // back. For the outermost creation of an execution the saved object is null.
      SimObject* object;
      // 0 while the saved object has not been registered. The end of interpret uses that to tell
      // pending objects it must free from registered ones.
      SimId id;
      // Where AddObject sends the script when that creation's object is gone, cannot be registered
      // or fails its preload.
      U32 failIp;
      bool declared;
   };
   // Shared by all executions; each uses the entries above its own base.
   Vector<CreationState> gCreations;

   // Whether the namespace is on the object's chain (the object is of the
   // class whose native methods the namespace holds).
   bool hasNamespace(SimObject* object, Namespace* ns);
   // The warning's second line for a method no namespace of the object has.
   void printUnknownMethod(SimObject* object);
}

// Runs from ip until a return, a stop or an ending opcode, and gives back the current text of the
// shared string stack; a later execution replaces that text, so the caller must use or copy it
// first. A null argv marks top-level code; otherwise argv[0] is skipped and argv[1] goes to the
// first parameter. With noCalls, function declarations and object creations are passed over and
// calls give the empty text. A stop passes through unwind and then done, so the clean-up after
// done serves both ends.
const char* CodeBlock::interpret(U32 ip, InternedString functionName, Namespace* thisNamespace, U32 argc,
                                 const char** argv, bool noCalls, InternedString packageName, S32 setFrame)
{
   gForeignRuns++;
   // The arguments of a call from script code: number arguments may be
   // taken as numbers (not while tracing, which prints their texts first).
   const bool numberArgs = gNumberArgs && !gEvalState.traceOn;
   // Read once and cleared at once: the flag is a message from the Call case to the execution it
   // starts. A nested execution that still saw it would treat its own arguments as pushed numbers.
   gNumberArgs = false;
   // Resuming a direct body: its frame, binding and call count are done.
   const bool resume = gResumeBody;
   // A one-time message like gNumberArgs: a function called from the resumed body has to push its
   // own frame and be counted itself.
   gResumeBody = false;
   // The entry of the function body this execution runs (0 for top-level
   // code): its loops may run directly.
   const U32 functionIp = resume ? gResumeFunctionIp : argv ? ip : 0;
   // Script calls nest through interpret itself, so this also bounds the machine stack. With
   // gCallDepth equal to MaxCallDepth the new call is refused before it is counted; a resumed body
   // was counted when it first started.
   if (!resume && gCallDepth >= MaxCallDepth)
   {
      if (!gAbort)
         Con::error("CodeBlock::interpret - more than %d nested script calls (calling %s); script stopped.",
                    S32(MaxCallDepth), functionName ? functionName : (name ? name : "<input>"));
      // The Call case that started this execution sees the flag on return and unwinds too, and so
      // on outwards until depth 0, where it is cleared. Since the message above is tested against
      // the flag, a stop already under way prints nothing more here.
      gAbort = true;
      gStringStack.setStringValue("");
      // Code nothing holds (evaluated text, a file run at this depth) goes
      // now, as it would when its run ended.
      if (refCount == 0)
         destroy();
      return gStringStack.getStringValue();
   }
   if (!argv)
   {
      // Top-level code runs once: its tables are freed when it ends.
      if (mTopLevelRan)
      {
         // The first run has freed the global string and float tables, so a second one must not
         // reach the loop. Neither the call depth nor the reference count has been raised yet, so
         // there is nothing to undo.
         gStringStack.setStringValue("");
         return gStringStack.getStringValue();
      }
      mTopLevelRan = true;
   }

   if (!resume)
      gCallDepth++;
   gExecutionSerial++;
   // Holds the block while it runs, as script code run meanwhile may drop the other references to
   // it. The matching decRefCount near the end is the point after which no member may be touched.
   incRefCount();
   gStringStack.resetFunctionOffset();

   // What this execution must leave as it found it.
   const U32 entryIntTop = gIntTop;
   // Together with entryIntTop this is the mark unwind cuts back to, so that values the callers
   // left on the shared stacks survive a stop in this execution.
   const U32 entryFloatTop = gFloatTop;
   // The tops of the value stacks live in registers while this execution
   // runs; the shared ones are brought up to date (V_SYNC) before anything
   // that may run script code of its own, and at the end.
   U32 intTop = gIntTop;
   U32 floatTop = gFloatTop;
   // The string stack has two nestings to restore: argument frames still open and pieces still
   // saved. Their counts at entry tell unwind how many of each belong to this execution.
   const U32 entryStringFrames = gStringStack.frameCount();
   const U32 entryStringSaves = gStringStack.savedCount();

   // A read-only view of the same array that CallResolve and rewriteOpcode change: a word patched
   // through code is seen here at the next read.
   const CodeWord* const codeWords = code;
   // Function bodies run many times: their variable look-ups are cached per
   // instruction. Top-level code runs once and looks up directly.
   VarCacheSlot* varCache = nullptr;
   if (argv)
   {
      // One slot per code word, so an instruction finds its slot by its own ip, and the slots of
      // its operand words are free for it to use too. A recursive call finds the count unchanged
      // and keeps the array, so the varCache pointer of the outer execution stays valid.
      if (mInterpreterCache.count != codeSize || !mInterpreterCache.slots)
      {
         V_FREE(mInterpreterCache.slots);
         mInterpreterCache.slots = V_ALLOC(sizeof(VarCacheSlot) * (codeSize ? codeSize : 1));
         // Zero means an unused slot. This is why lookupCallObject stores the table change count
         // plus 1 and tests the name pointer before it compares texts.
         memFill(mInterpreterCache.slots, 0, sizeof(VarCacheSlot) * (codeSize ? codeSize : 1));
         mInterpreterCache.count = codeSize;
      }
      varCache = static_cast<VarCacheSlot*>(mInterpreterCache.slots);
   }
   const char* curStrings;
   const F64* curFloats;
   bool pushedFrame = false;

   if (resume)
   {
      // A resumed body goes on at the given ip in the frame that is already on top. Nothing is
      // bound, pushed or traced here, and pushedFrame stays false so that done does not pop that
      // frame.
      curStrings = functionStrings;
      curFloats = functionFloats;
   }
   else if (argv)
   {
      // ip points at the words after the DeclareFunction opcode: name, namespace, package, body
      // flag, end of the body, parameter count, then the parameter names. DeclareFunction reads
      // the first five of them and must agree with this layout.
      U32 paramCount = U32(codeWords[ip + 5]);
      // Slot 0 of argv is not a parameter, so argc 3 means two values. Values beyond the parameter
      // count are dropped, and a parameter without a value gets no entry in the frame.
      U32 n = argc > 0 ? argc - 1 : 0;
      if (n > paramCount)
         n = paramCount;

      if (gEvalState.traceOn)
         printTrace(true, packageName, thisNamespace, functionName, n, argv + 1, nullptr);

      gEvalState.pushFrame(functionName, thisNamespace);
      pushedFrame = true;
      VariableTable* frame = gEvalState.topFrame();
      for (U32 i = 0; i < n; i++)
      {
         InternedString var = wordIdent(codeWords[ip + 6 + i]);
         if (var[0] == '$')
         {
            // A global parameter is stored as text, so an argument that was pushed as a number
            // needs its text written before argv is read.
            if (numberArgs)
               gStringStack.writeArgumentText(i + 1);
            gEvalState.globalVars.add(var)->setStringValue(argv[i + 1]);
            continue;
         }
         VariableEntry* entry = frame->addParameter(var);
         // A number argument is narrowed to single precision and stored without going through
         // text. Where the caller did not announce numbers, or this argument is not one, its text
         // is stored instead.
         F64 number;
         if (numberArgs && gStringStack.argumentNumber(i + 1, &number))
            entry->setNumberKeepingBuffer(F32(number));
         else
            entry->setStringValue(argv[i + 1]);
      }
      // Steps over the six header words and the parameter names: with ip 10 and two parameters the
      // body starts at 18. functionIp was taken earlier and keeps the 10, which is the entry
      // runDirectLoop is given.
      ip = ip + 6 + paramCount;
      curStrings = functionStrings;
      curFloats = functionFloats;
   }
   else
   {
      curStrings = globalStrings;
      curFloats = globalFloats;
      // A negative setFrame gives the code a fresh frame with no function name or namespace.
      // Otherwise it counts down from the top: with 5 frames, 0 refers to frame 4 and 1 to frame
      // 3. When there is no frame to refer to, none is pushed, and pushedFrame keeps done from
      // popping one.
      if (setFrame < 0)
      {
         gEvalState.pushFrame(nullptr, nullptr);
         pushedFrame = true;
      }
      else if (gEvalState.getFrameCount() > 0)
      {
         gEvalState.pushFrameRef(S32(gEvalState.getFrameCount()) - 1 - setFrame);
         pushedFrame = true;
      }
   }

   // The same conditions guard popStackFrame after done. They have to stay alike, or the debugger
   // would see pushes and pops that do not match.
   if (smDebugHooks.pushStackFrame && setFrame < 0 && !resume)
      smDebugHooks.pushStackFrame();

   CodeBlock* const savedBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (savedBlock != this && name)
   {
      // Written only when execution enters another block, so calls between functions of one block
      // skip it. A block without a name leaves the values of its caller in place; the end of
      // interpret writes the caller's values back.
      writeGlobal(gConFileVar, name);
      writeGlobal(gConRootVar, modPath);
   }

   // Null means nothing is selected: field loads then give 0 or the empty text, and field saves
   // store nothing. It is reset after calls and after AddObject, since the script code they run
   // may delete the object.
   SimObject* curObject = nullptr;
   InternedString curField = nullptr;
   SimObject* newObject = nullptr;
   // Id of the object being created once it is registered (a datablock
   // declared again, or after AddObject), else 0: script code run meanwhile
   // may delete a registered object, and its id tells whether it is gone.
   SimId newObjectId = 0;
   // The object being created comes from a datablock declaration: only
   // such a declaration preloads it ("new" makes a datablock class's object
   // as any other).
   bool newObjectDeclared = false;
   // Belongs to the creation in progress, not to one instruction: CreateObject sets it and the
   // later AddObject of the same object uses it, with the fields set in between.
   U32 failIp = 0;
   // Entries below this index belong to executions further out. AddObject and EndObject compare
   // with it, so an unmatched instruction here does not consume an entry of theirs.
   const U32 creationBase = gCreations.size();

   // A reference to shared state: an execution started from this one selects its variables through
   // the same pointer. A load or save therefore has to follow its own select with no call in
   // between.
   VariableEntry*& curVar = gEvalState.currentVariable;
   // The ip of a SaveVariableString that may store the number result of the
   // script call two words before it (see NumberResult).
   U32 numberSaveIp = ~0u;
   // With the fast paths, the loops of function bodies run their numeric
   // work through the prepared form.
   const bool usePrepared = smFastPaths && varCache;
   // Direct loops need the function's entry ip, so top-level code has none, and an execution with
   // noCalls is kept out because it has to skip the calls a loop may contain.
   const bool useLoops = usePrepared && functionIp && !noCalls;
   U32 loopHandedAt = ~0u;

   // The object being created, or null when it was registered and has been
   // deleted since.
   auto liveNewObject = [&]() -> SimObject* {
      // An id of 0 means the object is unregistered and still owned here, so no look-up is made.
      // Otherwise the id must still lead to this same pointer; if not, newObject becomes null
      // without being followed.
      if (newObject && newObjectId && Sim::findObject(newObjectId) != newObject)
         newObject = nullptr;
      return newObject;
   };

// Writes the local tops out, one way only. The locals are reloaded after runDirectLoop and
// runPrepared, which work on these stacks for this execution, but not after a script call: what a
// callee leaves in the shared tops is ignored by its caller.
#define V_SYNC() (gIntTop = intTop, gFloatTop = floatTop)
// Names opIp and jumps to unwind, so it can be used only inside the dispatch loop. It must not be
// reached while thisObject is changed for a call, because unwind does not restore that.
#define V_FAULT(what)                                                                                 \
   do                                                                                                 \
   {                                                                                                  \
      V_SYNC();                                                                                       \
      Con::error("%s: %s; script stopped.", fileLine(opIp), what);                                    \
      gAbort = true;                                                                                  \
      goto unwind;                                                                                    \
   } while (0)
// A bare if around V_FAULT: use it as a statement of its own, since an else written after it would
// attach to this test.
#define V_NEED_INTS(n)                                                                                \
   if (intTop < (n))                                                                                  \
   V_FAULT("script value stack underflow")
#define V_NEED_FLOATS(n)                                                                              \
   if (floatTop < (n))                                                                                \
   V_FAULT("script value stack underflow")
// The bound is tested before the store, so the highest index written is ValueStackSize - 1. The
// do-while form lets it stand between an if and its else.
#define V_PUSH_INT(v)                                                                                 \
   do                                                                                                 \
   {                                                                                                  \
      if (intTop >= ValueStackSize)                                                                   \
         V_FAULT("script value stack overflow");                                                      \
      gIntStack[intTop++] = (v);                                                                      \
   } while (0)
#define V_PUSH_FLOAT(v)                                                                               \
   do                                                                                                 \
   {                                                                                                  \
      if (floatTop >= ValueStackSize)                                                                 \
         V_FAULT("script value stack overflow");                                                      \
      gFloatStack[floatTop++] = (v);                                                                  \
   } while (0)

   // The text of a number (made by makeText): with hasExactText (its
   // "%d" text), an argument is pushed as its number (the text is written
   // when read), a result recorded with it.
#define V_NUMBER_TEXT(value, exact, makeText)                                                         \
   do                                                                                                 \
   {                                                                                                  \
      if (exact)                                                                                      \
      {                                                                                               \
         if (codeWords[ip] == Op::PushString)                                                         \
         {                                                                                            \
            ip++;                                                                                     \
            gStringStack.pushNumber(value);                                                           \
            break;                                                                                    \
         }                                                                                            \
         setIntText(S32(value));                                                                      \
         if (codeWords[ip] == Op::Return)                                                             \
         {                                                                                            \
            if (!gEvalState.traceOn)                                                                  \
               recordNumberResult(value);                                                             \
            goto done;                                                                                \
         }                                                                                            \
         break;                                                                                       \
      }                                                                                               \
      makeText;                                                                                       \
   } while (0)

   // A jump back (a loop) goes on as a direct loop when the loop is one,
   // else in the prepared form when a run starts where it leads.
#define V_JUMP(target)                                                                                \
   do                                                                                                 \
   {                                                                                                  \
      ip = (target);                                                                                  \
      if (useLoops && ip <= opIp && (!mPrepared || !mPrepared->loopAt || mPrepared->loopAt[ip] != PreparedForm::NoRun)) \
      {                                                                                               \
         U32 loopNext;                                                                                \
         V_SYNC();                                                                                    \
         if (runDirectLoop(functionIp, ip, opIp, &loopNext, &loopHandedAt))                           \
         {                                                                                            \
            intTop = gIntTop;                                                                         \
            floatTop = gFloatTop;                                                                     \
            if (gAbort)                                                                               \
               goto unwind;                                                                           \
            ip = loopNext;                                                                            \
            break;                                                                                    \
         }                                                                                            \
      }                                                                                               \
      if (usePrepared && ip <= opIp && (!mPrepared || mPrepared->runAt[ip] != PreparedForm::NoRun))   \
      {                                                                                               \
         U32 preparedNext;                                                                            \
         V_SYNC();                                                                                    \
         if (runPrepared(ip, varCache, &preparedNext))                                                \
         {                                                                                            \
            intTop = gIntTop;                                                                         \
            floatTop = gFloatTop;                                                                     \
            ip = preparedNext;                                                                        \
         }                                                                                            \
      }                                                                                               \
   } while (0)

   // The fast paths run the instructions that follow a variable load as
   // their own cases would, when the code words show them (a breakpoint
   // written over one of them ends the run: it is dispatched on its own):
   // an arithmetic operator, then a store into the selected variable and
   // the drop of its value.
#define V_FUSED_SAVE(stack, top, setValue, Word, dropOp)                                             \
   do                                                                                                 \
   {                                                                                                  \
      if (curVar)                                                                                     \
         curVar->setValue(Word(stack[top - 1]));                                                      \
      if (codeWords[ip] == (dropOp))                                                                  \
      {                                                                                               \
         ip++;                                                                                        \
         top--;                                                                                       \
      }                                                                                               \
   } while (0)
// The variable receives the narrowed value (F32 here, the low 32 bits in the integer form), while
// the stack entry keeps its full width for an expression that goes on with it.
#define V_FUSED_SAVE_FLOAT() V_FUSED_SAVE(gFloatStack, floatTop, setFloatValue, F32, Op::FloatToNone)
#define V_FUSED_SAVE_INT() V_FUSED_SAVE(gIntStack, intTop, setIntValue, U32, Op::IntToNone)
#define V_FUSED_TAIL(stack, top, Value, isArithmetic, arithmetic, saveOp, save)                       \
   do                                                                                                 \
   {                                                                                                  \
      if (smFastPaths && top >= 2 && isArithmetic(codeWords[ip]))                                     \
      {                                                                                               \
         Value fusedA = stack[top - 1];                                                               \
         Value fusedB = stack[top - 2];                                                               \
         top--;                                                                                       \
         stack[top - 1] = arithmetic(codeWords[ip++], fusedA, fusedB);                                \
         if (codeWords[ip] == (saveOp))                                                               \
         {                                                                                            \
            ip++;                                                                                     \
            save();                                                                                   \
         }                                                                                            \
      }                                                                                               \
   } while (0)
// Example: 2 is on the stack and the selected variable holds 5. The load pushes 5; a Subtract next
// takes fusedA 5 and fusedB 2 and leaves 3; a SaveVariableFloat next stores 3 in that same
// variable, and a FloatToNone drops it. One dispatch has then done the work of five instructions.
#define V_FUSED_FLOAT_TAIL()                                                                          \
   V_FUSED_TAIL(gFloatStack, floatTop, F64, isFloatArithmetic, floatArithmetic, Op::SaveVariableFloat,  \
                V_FUSED_SAVE_FLOAT)
#define V_FUSED_INT_TAIL()                                                                            \
   V_FUSED_TAIL(gIntStack, intTop, S64, isIntArithmetic, intArithmetic, Op::SaveVariableInt, V_FUSED_SAVE_INT)

   // Left only through done or unwind. A break inside a case ends the switch and fetches the next
   // instruction.
   for (;;)
   {
      // Kept for the whole instruction while ip moves on over operands and merged instructions:
      // messages, cache slots and breakpoints are all found by the position of the opcode.
      const U32 opIp = ip;
      // A local copy, so that the Breakpoint case can put the replaced opcode here and dispatch
      // again while the word in the code stays a breakpoint.
      U32 op = U32(codeWords[ip++]);
   dispatch:
      switch (op)
      {
      [[unlikely]] case Op::DeclareFunction:
         V_SYNC();
         if (!noCalls)
         {
            InternedString fnName = wordIdent(codeWords[ip]);
            InternedString nsName = wordIdent(codeWords[ip + 1]);
            InternedString pkgName = wordIdent(codeWords[ip + 2]);
            bool hasBody = codeWords[ip + 3] != 0;
            // Unlinking and relinking belong together: nothing between them may leave the case
            // early, or the packages would stay unlinked.
            Con::unlinkAllPackages();
            Namespace* ns = Namespace::obtain(nsName, pkgName);
            // The ip handed over is the first operand word, the form in which interpret expects
            // its entry. An opcode stands before it, so it is never 0, and 0 is free to mean a
            // function without a body, for which Call gives the empty text.
            ns->addScriptFunction(fnName, this, hasBody ? ip : 0);
            Con::relinkAllPackages();
         }
         // Continues after the body, also with noCalls: the body's instructions lie in line with
         // the surrounding code and run only when the function is called.
         ip = U32(codeWords[ip + 4]);
         break;

      [[unlikely]] case Op::CreateObject:
      {
         V_SYNC();
         // Three operands: the name of the object to copy fields from, whether this is a datablock
         // declaration, and where to go on when the creation fails.
         InternedString parentName = wordIdent(codeWords[ip]);
         bool isDatablock = codeWords[ip + 1] != 0;
         U32 objectFailIp = U32(codeWords[ip + 2]);
         ip += 3;

         S32 objArgc;
         const char** objArgv;
         // The arguments are taken before noCalls is tested, because the frame they were pushed in
         // has to be closed on that path as well.
         gStringStack.takeArgs(nullptr, &objArgc, &objArgv);
         gStringStack.writeArgumentTexts();
         if (noCalls)
         {
            ip = objectFailIp;
            break;
         }
         // Saves the outer creation before its variables are overwritten. From here on a failure
         // must pop this entry again, as the block under failed does.
         gCreations.push_back({newObject, newObjectId, failIp, newObjectDeclared});
         failIp = objectFailIp;
         newObject = nullptr;
         newObjectId = 0;
         newObjectDeclared = isDatablock;

         // Slot 0 is unused, slot 1 is the class, slot 2 the object name, and the rest goes to
         // acceptArguments. With objArgc 5 it gets 2 values from objArgv + 3; with objArgc 2 it
         // gets a count of 0.
         const char* className = objArgc > 1 ? objArgv[1] : "";
         const char* objectName = objArgc > 2 ? objArgv[2] : "";
         bool failed = false;

         if (isDatablock && objectName[0] && Sim::getDataBlockGroup())
         {
            // find does not add the name to the string table. A text that was never interned
            // cannot be the name of a member, so the group is not searched for it.
            InternedString interned = gStringTable->find(objectName);
            SimObject* existing = interned ? Sim::getDataBlockGroup()->findMember(interned) : nullptr;
            if (existing)
            {
               if (strCompareNoCase(existing->getClassName(), className) != 0)
               {
                  Con::error("Cannot re-declare data block %s with a different class.", objectName);
                  failed = true;
               }
               else
               {
                  // Declaring a datablock again reuses the object, so the fields that follow
                  // change it in place. With newObjectId set at once, a failure or stop later does
                  // not delete it as a half-made object.
                  newObject = existing;
                  newObjectId = existing->getId();
               }
            }
         }

         if (!failed && !newObject)
         {
            ConsoleObject* created = AbstractClassRep::instantiate(className);
            if (!created)
            {
               Con::error("%s: Unable to instantiate non-conobject class %s.", fileLine(opIp), className);
               failed = true;
            }
            else if (isDatablock && !dynamic_cast<SimDataBlock*>(created))
            {
               // The class exists but is of the wrong kind for a datablock declaration; the fresh
               // object has no other owner yet and is freed here.
               Con::error("%s: Unable to instantiate non-datablock class %s.", fileLine(opIp), className);
               delete created;
               failed = true;
            }
            else if (!dynamic_cast<SimObject*>(created))
            {
               Con::error("%s: Unable to instantiate non-SimObject class %s.", fileLine(opIp), className);
               delete created;
               failed = true;
            }
            else
            {
               // The dynamic_cast tests above have settled the kind, which is what permits the
               // plain casts in this branch.
               SimObject* object = static_cast<SimObject*>(created);
               // The id is assigned before fields are copied or the object is named. newObjectId
               // stays 0 all the same: it records registration by AddObject, and until then this
               // execution owns the object.
               if (isDatablock)
                  static_cast<SimDataBlock*>(object)->assignId();
               if (parentName && parentName[0])
               {
                  // A parent that cannot be found is reported but does not fail the creation; the
                  // object goes on without copied fields.
                  SimObject* parent = Sim::lookupObject(parentName);
                  if (parent)
                     object->copyFieldsFrom(parent);
                  else
                     Con::error("%s: Unable to find parent object %s for %s.", fileLine(opIp), parentName,
                                className);
               }
               if (objectName[0])
                  object->rename(objectName);
               // The count and the pointer are clamped alike, so with fewer than four slots the
               // pointer stays within or just at the end of the argument array. An object that
               // refuses its arguments is freed, and the creation fails.
               if (!object->acceptArguments(objArgc > 3 ? objArgc - 3 : 0, objArgv + (objArgc > 3 ? 3 : objArgc)))
               {
                  delete object;
                  failed = true;
               }
               else
               {
                  if (!isDatablock)
                  {
                     object->setModStaticFields(true);
                     object->setModDynamicFields(true);
                  }
                  newObject = object;
               }
            }
         }

         if (failed)
         {
            // Undoes the push made above, so the outer object is current again. The code at
            // objectFailIp must lie beyond this creation's AddObject and EndObject, because its
            // entry no longer exists.
            newObject = gCreations.last().object;
            newObjectId = gCreations.last().id;
            failIp = gCreations.last().failIp;
            newObjectDeclared = gCreations.last().declared;
            gCreations.decrement();
            ip = objectFailIp;
         }
         // Naming the object or handing it arguments may have stopped the script. The creation
         // state is consistent at this point, so the clean-up after done can free a half-made
         // object.
         if (gAbort)
            goto unwind;
         break;
      }

      [[unlikely]] case Op::AddObject:
      {
         V_SYNC();
         bool placeAtRoot = codeWords[ip++] != 0;
         // Without this test an AddObject with no creation of its own would work on an entry of an
         // outer execution.
         if (gCreations.size() <= creationBase)
            V_FAULT("object added without one being created");
         // The id goes onto (or replaces) the top of the integer stack; the
         // stack is checked before the object is registered, so a faulty
         // script never leaves a registered object outside every group.
         if (placeAtRoot ? intTop < 1 : intTop < 1 || intTop >= ValueStackSize)
            V_FAULT(intTop < 1 ? "script value stack underflow" : "script value stack overflow");
         SimObject* object = liveNewObject();

         // The chain below registers an object at most once. A datablock declared again is already
         // added, skips addToSim and is only preloaded; a new datablock is registered and then
         // preloaded; an object made by new ends the chain after registration, with failed still
         // false.
         bool failed = false;
         SimId id = 0;
         if (!object)
            failed = true;   // deleted while its fields were set
         else if (!object->isProperlyAdded() && !object->addToSim())
         {
            Con::warn("%s: Register object failed for object %s of class %s.", fileLine(opIp),
                      object->getName() ? object->getName() : "", object->getClassName());
            // Registration was refused, so the object still belongs to this execution and is
            // deleted outright. A datablock whose preload fails is already registered and goes
            // through dispose instead.
            delete object;
            failed = true;
         }
         else if (SimDataBlock* datablock = newObjectDeclared ? dynamic_cast<SimDataBlock*>(object) : nullptr)
         {
            // Starts as the empty text, so a preload that fails without writing a reason still
            // leaves something printable.
            char errorText[SimDataBlock::PreloadErrorSize];
            errorText[0] = 0;
            if (!datablock->preload(true, errorText, sizeof(errorText)))
            {
               Con::error("%s: preload failed for %s: %s.", fileLine(opIp),
                          object->getName() ? object->getName() : "", errorText);
               datablock->dispose();
               failed = true;
            }
         }
         if (!failed)
         {
            // From here on the id is set, and EndObject and the clean-up after done leave the
            // object to the object system.
            id = object->getId();
            newObjectId = id;
         }
         if (failed)
         {
            // Copied first, because the restore below puts the outer creation's failIp into the
            // variable. EndObject is not reached for this creation, so the entry is popped here.
            U32 target = failIp;
            newObject = gCreations.last().object;
            newObjectId = gCreations.last().id;
            failIp = gCreations.last().failIp;
            newObjectDeclared = gCreations.last().declared;
            gCreations.decrement();
            ip = target;
            if (gAbort)
               goto unwind;
            break;
         }

         if (placeAtRoot)
         {
            // An object may have joined a group while it was being registered, and then it stays
            // there. Otherwise the group named by the global instantGroup is used, and the root
            // group when that is empty, unknown or not a group.
            if (!object->getGroup())
            {
               SimGroup* group = nullptr;
               const char* instantGroup = Con::readVariable("instantGroup");
               if (instantGroup && instantGroup[0])
                  group = dynamic_cast<SimGroup*>(Sim::lookupObject(instantGroup));
               if (!group)
                  group = Sim::getRootGroup();
               if (group)
                  group->addObject(object);
            }
            V_NEED_INTS(1);
            // Replaces the top entry by the new id, so the depth of the stack does not change in
            // this form.
            gIntStack[intTop - 1] = S64(id);
         }
         else
         {
            V_NEED_INTS(1);
            // The top holds the id of the enclosing object. It stays there and the new id is
            // pushed above it: with 1400 on top, adding 1401 leaves 1400, 1401, and an EndObject
            // that keeps no id drops 1401, so the next child finds 1400 again. If the parent is
            // gone, both casts below give null.
            SimObject* parent = Sim::findObject(SimId(U32(gIntStack[intTop - 1])));
            if (SimGroup* group = dynamic_cast<SimGroup*>(parent))
               group->addObject(object);
            else if (SimSet* set = dynamic_cast<SimSet*>(parent))
               set->addObject(object);
            V_PUSH_INT(S64(id));
         }
         // An object its group did not take (a control takes only controls,
         // a group nested to the bound takes nothing more), or whose parent
         // holds no group, belongs to the root group, as every registered
         // object belongs to one.
         if (Sim::findObject(id) == object && !object->getGroup() && Sim::getRootGroup())
            Sim::getRootGroup()->addObject(object);
         // Registering ran script code (onAdd), which may have deleted the
         // selected object.
         curObject = nullptr;
         if (gAbort)
            goto unwind;
         break;
      }

      [[unlikely]] case Op::EndObject:
      {
         bool keepId = codeWords[ip++] != 0;
         if (!keepId)
         {
            // The id is popped when nothing uses the object as a value; with keepId it remains as
            // the result of the expression.
            V_NEED_INTS(1);
            intTop--;
         }
         if (gCreations.size() > creationBase)
         {
            // An object ended without having been added is freed (and is
            // no longer the selected object).
            if (newObject && !newObjectId && !newObject->isProperlyAdded())
            {
               // Must come before the delete: the selection would otherwise point at freed memory
               // when the next field instruction runs.
               if (curObject == newObject)
                  curObject = nullptr;
               delete newObject;
            }
            // Brings back the enclosing creation, so field assignments after a nested object go to
            // the outer one again.
            newObject = gCreations.last().object;
            newObjectId = gCreations.last().id;
            failIp = gCreations.last().failIp;
            newObjectDeclared = gCreations.last().declared;
            gCreations.decrement();
         }
         break;
      }

      case Op::JumpIfNotFloat:
         V_NEED_FLOATS(1);
         // Compared with 0.0 as a number: negative zero takes the jump, while a NaN compares
         // unequal and counts as true. The operand is the target, so the other path steps over it.
         if (gFloatStack[--floatTop] == 0.0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      case Op::JumpIfNot:
         V_NEED_INTS(1);
         if (gIntStack[--intTop] == 0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      case Op::JumpIfFloat:
         V_NEED_FLOATS(1);
         if (gFloatStack[--floatTop] != 0.0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      case Op::JumpIf:
         V_NEED_INTS(1);
         if (gIntStack[--intTop] != 0)
            V_JUMP(U32(codeWords[ip]));
         else
            ip++;
         break;
      [[unlikely]] case Op::JumpIfNotKeep:
         V_NEED_INTS(1);
         // The form for short-circuit tests: when the jump is taken the value stays on the stack
         // as the result, and otherwise it is dropped so that the other operand can supply one.
         // The target is assigned directly, without the loop tests of V_JUMP.
         if (gIntStack[intTop - 1] == 0)
            ip = U32(codeWords[ip]);
         else
         {
            intTop--;
            ip++;
         }
         break;
      [[unlikely]] case Op::JumpIfKeep:
         V_NEED_INTS(1);
         if (gIntStack[intTop - 1] != 0)
            ip = U32(codeWords[ip]);
         else
         {
            intTop--;
            ip++;
         }
         break;
      case Op::Jump:
         V_JUMP(U32(codeWords[ip]));
         break;

      case Op::Return:
         // The result is whatever text is current on the string stack; values left on the number
         // stacks are not returned.
         goto done;

      // ---- comparisons and arithmetic: a is the top, b the entry below
#define V_FLOAT_COMPARE(cmp)                                                                          \
   {                                                                                                  \
      V_NEED_FLOATS(2);                                                                               \
      F64 a = gFloatStack[floatTop - 1];                                                              \
      F64 b = gFloatStack[floatTop - 2];                                                              \
      floatTop -= 2;                                                                                  \
      bool holds = a cmp b;                                                                           \
      /* A loop or if test jumps on the result next: done here. */                                    \
      if (codeWords[ip] == Op::JumpIfNot)                                                             \
      {                                                                                               \
         if (holds)                                                                                   \
            ip += 2;                                                                                  \
         else                                                                                         \
            V_JUMP(U32(codeWords[ip + 1]));                                                           \
      }                                                                                               \
      else if (codeWords[ip] == Op::JumpIf)                                                           \
      {                                                                                               \
         if (holds)                                                                                   \
            V_JUMP(U32(codeWords[ip + 1]));                                                           \
         else                                                                                         \
            ip += 2;                                                                                  \
      }                                                                                               \
      else                                                                                            \
         V_PUSH_INT(holds ? 1 : 0);                                                                   \
      break;                                                                                          \
   }
      // The left operand is the one pushed last: with 3 below and 2 on top, CmpLess tests 2 < 3.
      // With a NaN the comparisons are false except CmpNotEqual. The macro ends in a break that
      // must leave the switch, so it cannot be wrapped in a do-while as the push macros are.
      case Op::CmpEqual:
         V_FLOAT_COMPARE(==)
      case Op::CmpGreater:
         V_FLOAT_COMPARE(>)
      case Op::CmpGreaterOrEqual:
         V_FLOAT_COMPARE(>=)
      case Op::CmpLess:
         V_FLOAT_COMPARE(<)
      case Op::CmpLessOrEqual:
         V_FLOAT_COMPARE(<=)
      case Op::CmpNotEqual:
         V_FLOAT_COMPARE(!=)
#undef V_FLOAT_COMPARE

#define V_INT_BINARY(expr)                                                                            \
   {                                                                                                  \
      V_NEED_INTS(2);                                                                                 \
      S64 a = gIntStack[intTop - 1];                                                                  \
      S64 b = gIntStack[intTop - 2];                                                                  \
      intTop--;                                                                                       \
      gIntStack[intTop - 1] = (expr);                                                                 \
      break;                                                                                          \
   }
      case Op::Xor:
         // The integer operators from here on take a from the top and put the result in the place
         // of b. Modulo gives 0 for a divisor of 0, and for -1, where the remainder is 0 anyway
         // and the smallest S64 would overflow the division. Shift counts are cut to 0..63, so 65
         // shifts by 1.
         V_INT_BINARY(a ^ b)
      case Op::Modulo:
         // 32-bit division when both fit (the same remainder, much cheaper).
         V_INT_BINARY((b == 0 || b == -1) ? 0
                      : (a == S64(S32(a)) && b == S64(S32(b))) ? S64(S32(a) % S32(b))
                                                               : a % b)
      case Op::BitAnd:
         V_INT_BINARY(a & b)
      case Op::BitOr:
         V_INT_BINARY(a | b)
      [[unlikely]] case Op::ShiftRight:
         V_INT_BINARY(a >> (b & 63))
      [[unlikely]] case Op::ShiftLeft:
         V_INT_BINARY(S64(U64(a) << (b & 63)))
      [[unlikely]] case Op::LogicalAnd:
         V_INT_BINARY((a && b) ? 1 : 0)
      [[unlikely]] case Op::LogicalOr:
         V_INT_BINARY((a || b) ? 1 : 0)
#undef V_INT_BINARY

      case Op::Not:
         V_NEED_INTS(1);
         gIntStack[intTop - 1] = gIntStack[intTop - 1] == 0 ? 1 : 0;
         break;
      [[unlikely]] case Op::NotFloat:
      {
         V_NEED_FLOATS(1);
         // Takes its operand from the float stack but pushes the answer on the integer stack,
         // where the conditional jumps look for it.
         F64 a = gFloatStack[--floatTop];
         V_PUSH_INT(a == 0.0 ? 1 : 0);
         break;
      }
      [[unlikely]] case Op::Complement:
         V_NEED_INTS(1);
         // Works on all 64 bits of the entry: 0 becomes -1.
         gIntStack[intTop - 1] = ~gIntStack[intTop - 1];
         break;

#define V_FLOAT_BINARY(op)                                                                            \
   {                                                                                                  \
      V_NEED_FLOATS(2);                                                                               \
      F64 a = gFloatStack[floatTop - 1];                                                              \
      F64 b = gFloatStack[floatTop - 2];                                                              \
      floatTop--;                                                                                     \
      gFloatStack[floatTop - 1] = a op b;                                                             \
      break;                                                                                          \
   }
      case Op::Add:
         V_FLOAT_BINARY(+)
      case Op::Subtract:
         V_FLOAT_BINARY(-)
      case Op::Multiply:
         V_FLOAT_BINARY(*)
      case Op::Divide:
         // The divisor is not tested: under IEEE arithmetic 1.0 / 0.0 gives infinity, and the
         // script goes on.
         V_FLOAT_BINARY(/)
#undef V_FLOAT_BINARY
      case Op::Negate:
         V_NEED_FLOATS(1);
         gFloatStack[floatTop - 1] = -gFloatStack[floatTop - 1];
         break;

      // ---- variables
      case Op::SelectVariable:
      case Op::SelectArrayVariable:
      {
         // Only a name written in the instruction gets a cache slot. The name of an array element
         // is built on the string stack and can differ each time the same instruction runs.
         InternedString var;
         VarCacheSlot* slot = nullptr;
         if (op == Op::SelectVariable)
         {
            var = wordIdent(codeWords[ip++]);
            slot = varCache ? varCache + opIp : nullptr;
         }
         else
            var = gStringStack.getInternedValue();
         // The first character decides the table: $ means global, anything else the top frame.
         // With no frame the table is null and the variable counts as undefined.
         VariableTable* table = var[0] == '$' ? &gEvalState.globalVars : gEvalState.topFrame();
         // The last argument asks not to create the variable. A missing one leaves curVar null,
         // which the loads turn into 0 or the empty text.
         curVar = table ? lookupVariable(slot, table, var, false) : nullptr;
         if (!curVar && gConWarnUndefinedVariables)
         {
            V_SYNC();
            Con::warnOfType(ConsoleTypeScript, "Variable referenced before assignment: %s", var);
         }
         // A numeric load almost always follows: done here, saving a dispatch.
         if (codeWords[ip] == Op::LoadVariableFloat)
         {
            // The merged load must behave exactly like the LoadVariableFloat case, which still
            // runs when the load is reached on its own.
            ip++;
            V_PUSH_FLOAT(curVar ? F64(curVar->getFloatValue()) : 0.0);
            V_FUSED_FLOAT_TAIL();
         }
         else if (codeWords[ip] == Op::LoadVariableInt)
         {
            ip++;
            // Variables hold 32 bits and the stack 64, so the value is sign-extended by way of
            // S32: 4294967295 is loaded as -1.
            V_PUSH_INT(curVar ? S64(S32(curVar->getIntValue())) : 0);
            V_FUSED_INT_TAIL();
         }
         break;
      }
      case Op::SelectVariableCreate:
      case Op::SelectArrayVariableCreate:
      {
         InternedString var;
         VarCacheSlot* slot = nullptr;
         if (op == Op::SelectVariableCreate)
         {
            var = wordIdent(codeWords[ip++]);
            slot = varCache ? varCache + opIp : nullptr;
         }
         else
            var = gStringStack.getInternedValue();
         VariableTable* table = var[0] == '$' ? &gEvalState.globalVars : gEvalState.topFrame();
         if (table)
            curVar = lookupVariable(slot, table, var, true);
         else
         {
            // With no variable selected, the save that follows stores nothing and a load gives 0,
            // so the statement runs on after the warning.
            curVar = nullptr;
            V_SYNC();
            Con::warnOfType(ConsoleTypeScript, "Accessing local variable in global scope... failed: %s", var);
         }
         // The compound assignments load right after selecting.
         if (codeWords[ip] == Op::LoadVariableFloat)
         {
            ip++;
            V_PUSH_FLOAT(curVar ? F64(curVar->getFloatValue()) : 0.0);
            V_FUSED_FLOAT_TAIL();
         }
         else if (codeWords[ip] == Op::LoadVariableInt)
         {
            ip++;
            V_PUSH_INT(curVar ? S64(S32(curVar->getIntValue())) : 0);
            V_FUSED_INT_TAIL();
         }
         else if (smFastPaths && codeWords[ip] == Op::SaveVariableFloat && floatTop >= 1)
         {
            // A plain assignment stores right after selecting.
            ip++;
            // The fused save reads the top entry without a check of its own, which is why the
            // condition asks for at least one value. When there is none, the save is dispatched
            // normally and its case reports the underflow.
            V_FUSED_SAVE_FLOAT();
         }
         else if (smFastPaths && codeWords[ip] == Op::SaveVariableInt && intTop >= 1)
         {
            ip++;
            V_FUSED_SAVE_INT();
         }
         break;
      }
      case Op::LoadVariableInt:
         V_PUSH_INT(curVar ? S64(S32(curVar->getIntValue())) : 0);
         break;
      case Op::LoadVariableFloat:
         V_PUSH_FLOAT(curVar ? F64(curVar->getFloatValue()) : 0.0);
         break;
      case Op::LoadVariableString:
         // A string variable carries its length, so its text is passed on with the length instead
         // of being measured again.
         if (curVar && curVar->kind == VariableEntry::KindString)
            gStringStack.setStringValueN(curVar->sval, curVar->length);
         // The text of a number variable ("%d", or "%g" of the single-
         // precision value, as the console types write them) is made here.
         else if (smFastPaths && curVar && curVar->kind == VariableEntry::KindInt)
         {
            // Example: for 7 followed by PushString, the number 7 is pushed as the argument and
            // the PushString is skipped; followed by Return, the text 7 is set and the execution
            // ends here.
            const S32 value = S32(curVar->ival);
            V_NUMBER_TEXT(F64(value), hasExactText(value), setIntText(value));
         }
         else if (smFastPaths && curVar && curVar->kind == VariableEntry::KindFloat)
         {
            // A value such as 3.0, whose text is a plain integer, takes the short way of integers,
            // while 0.5 has its text written by setFloatText.
            const F64 value = F64(curVar->fval);
            V_NUMBER_TEXT(value, hasExactText(value), setFloatText(value));
         }
         else
            gStringStack.setStringValue(curVar ? curVar->getStringValue() : "");
         break;
      case Op::SaveVariableInt:
         // The low 32 bits are stored, so -1 is kept as 4294967295 and comes back as -1 through
         // the S32 cast of the loads. The entry stays on the stack unless the next word drops it,
         // which lets an assignment be the operand of another.
         V_NEED_INTS(1);
         if (curVar)
            curVar->setIntValue(U32(gIntStack[intTop - 1]));
         // An assignment statement drops its value next: done here.
         if (codeWords[ip] == Op::IntToNone)
         {
            ip++;
            intTop--;
         }
         break;
      case Op::SaveVariableFloat:
         V_NEED_FLOATS(1);
         if (curVar)
            curVar->setFloatValue(F32(gFloatStack[floatTop - 1]));
         if (codeWords[ip] == Op::FloatToNone)
         {
            ip++;
            floatTop--;
         }
         break;
      case Op::SaveVariableString:
         if (curVar)
         {
            // The Call case sets numberSaveIp when it sees SelectVariableCreate, its name and this
            // save directly after it. A save reached any other way fails the comparison and stores
            // the current text.
            F64 number;
            if (opIp == numberSaveIp && curVar->kind < 0 && takeNumberResult(&number))
               curVar->setNumberKeepingBuffer(F32(number));
            else
               curVar->setStringValue(gStringStack.getStringValue());
         }
         // Cleared by every string save, whether it matched or not, so that a later pass over the
         // same instruction does not take a number left from an earlier call.
         numberSaveIp = ~0u;
         break;

      // ---- objects and fields
      case Op::SelectObject:
         V_SYNC();
         // With the fast paths, the object is remembered at the site (the
         // slots of the SelectField and its name after it hold no look-ups
         // of their own).
         if (smFastPaths && varCache && opIp + 2 < codeSize && codeWords[ip] == Op::SelectField)
            curObject = lookupCallObject(varCache + opIp, varCache + opIp + 1, varCache + opIp + 2,
                                         gStringStack.getStringValue());
         else
            curObject = Sim::lookupObject(gStringStack.getStringValue());
         break;
      // Fetched through liveNewObject, because an assignment to an earlier field may have run code
      // that deleted the object. The selection is then null and the remaining saves do nothing.
      [[unlikely]] case Op::SelectNewObject:
         curObject = liveNewObject();
         break;
      case Op::SelectField:
         curField = wordIdent(codeWords[ip++]);
         // The index buffer outlives the instruction, so a plain field has to clear what an
         // earlier array access left. SelectFieldArray therefore comes after SelectField, not
         // before it.
         gFieldIndex[0] = 0;
         break;
      [[unlikely]] case Op::SelectFieldArray:
      {
         // The index text, cut to the buffer (not padded: only the text up
         // to its end is read).
         cutFieldIndex(gFieldIndex, gStringStack.getStringValue());
         break;
      }
      // A dynamic field found through the site's slot is read and written
      // as getFieldText and setFieldText would.
#define V_SITE_FIELD()                                                                            \
   (smFastPaths && varCache && curObject && !gFieldIndex[0]                                       \
       ? siteField(varCache + opIp, curObject, curField)                                          \
       : nullptr)
// Passes null rather than an empty index for a field without one. It follows curObject, so its
// users test that first.
#define V_FIELD_TEXT() curObject->getFieldText(curField, gFieldIndex[0] ? gFieldIndex : nullptr)
      case Op::LoadFieldInt:
         V_SYNC();
         // siteField answers only when the object is selected and no index is set. Its null means
         // no more than that the general path must be taken, so the other branch still has to test
         // curObject.
         if (DynamicFieldEntry* field = V_SITE_FIELD())
            V_PUSH_INT(S64(field->wordValue()));
         else
            V_PUSH_INT(curObject ? S64(textToWord(V_FIELD_TEXT())) : 0);
         break;
      case Op::LoadFieldFloat:
         V_SYNC();
         if (DynamicFieldEntry* field = V_SITE_FIELD())
            V_PUSH_FLOAT(field->floatValue());
         else
            V_PUSH_FLOAT(curObject ? textToFloat(V_FIELD_TEXT()) : 0.0);
         break;
      case Op::LoadFieldString:
         V_SYNC();
         if (DynamicFieldEntry* field = V_SITE_FIELD())
            gStringStack.setStringValue(field->text());
         else
            gStringStack.setStringValue(curObject ? V_FIELD_TEXT() : "");
         break;
      case Op::SaveFieldInt:
      case Op::SaveFieldFloat:
      case Op::SaveFieldString:
         // Setting a field can lead to script code, which works on the shared stacks above these
         // tops; they must be current before setFieldText.
         V_SYNC();
         if (op != Op::SaveFieldString)
         {
            F64 value;
            if (op == Op::SaveFieldInt)
            {
               V_NEED_INTS(1);
               // Cut to 32 bits and read as signed, as in IntToString, so the field's number and
               // its text agree: 4294967295 gives -1 in both.
               value = F64(S32(U32(gIntStack[intTop - 1])));
            }
            else
            {
               V_NEED_FLOATS(1);
               value = gFloatStack[floatTop - 1];
            }
            // The text is left as the current string (a bare return
            // gives it), but a number with a plain text is kept in the
            // field as the number.
            if (op == Op::SaveFieldInt)
               setIntText(S32(value));
            else
               setFloatText(value);
            // On this way the field is set as a number and the case ends. If siteField finds no
            // entry, as on the first assignment to a dynamic field, control falls through to the
            // text written above.
            if (hasPlainText(value))
               if (DynamicFieldEntry* field = V_SITE_FIELD())
               {
                  field->setPlainNumber(value);
                  break;
               }
         }
         if (curObject)
         {
            // A text that is not empty replaces the found field's (an
            // empty one removes the field: done by setFieldText).
            const char* text = gStringStack.getStringValue();
            if (text[0])
               if (DynamicFieldEntry* field = V_SITE_FIELD())
               {
                  field->setText(text);
                  break;
               }
            curObject->setFieldText(curField, gFieldIndex[0] ? gFieldIndex : nullptr, text);
            // Assigning a field may have run code that stopped the script.
            if (gAbort)
               goto unwind;
         }
         break;
#undef V_SITE_FIELD
#undef V_FIELD_TEXT

      // ---- conversions
      case Op::StringToInt:
         // Reads the current text without consuming it; the string stack is left as it was.
         V_PUSH_INT(S64(textToWord(gStringStack.getStringValue())));
         break;
      case Op::StringToFloat:
         V_PUSH_FLOAT(textToFloat(gStringStack.getStringValue()));
         break;
      case Op::StringToNone:
         // Nothing to pop: the current text is not an entry of a value stack, and the next value
         // simply replaces it.
         break;
      case Op::FloatToInt:
         V_NEED_FLOATS(1);
         floatTop--;
         V_PUSH_INT(floatToInt(gFloatStack[floatTop]));
         break;
      case Op::FloatToString:
      {
         V_NEED_FLOATS(1);
         const F64 value = gFloatStack[--floatTop];
         V_NUMBER_TEXT(value, smFastPaths && hasExactText(value), setFloatText(value));
         break;
      }
      case Op::FloatToNone:
         V_NEED_FLOATS(1);
         floatTop--;
         break;
      case Op::IntToFloat:
         V_NEED_INTS(1);
         intTop--;
         // Converts the full 64-bit entry, unlike IntToString: an immediate of 4294967295 becomes
         // that float, while its text is -1.
         V_PUSH_FLOAT(F64(gIntStack[intTop]));
         break;
      case Op::IntToString:
      {
         V_NEED_INTS(1);
         const S32 value = S32(U32(gIntStack[--intTop]));
         V_NUMBER_TEXT(F64(value), smFastPaths && hasExactText(value), setIntText(value));
         break;
      }
      case Op::IntToNone:
         V_NEED_INTS(1);
         intTop--;
         break;

      // ---- constants
      case Op::LoadImmediateInt:
         // Zero-extended from 32 bits, so an immediate lies between 0 and 4294967295 on the stack;
         // negative values come about by later operations or by the S32 casts.
         V_PUSH_INT(S64(U32(codeWords[ip++])));
         break;
      case Op::LoadImmediateFloat:
         // The operand is an index into curFloats, which is the function table or the global table
         // depending on how this execution began.
         V_PUSH_FLOAT(curFloats[codeWords[ip++]]);
         break;
      [[unlikely]] case Op::LoadTaggedString:
      {
         V_SYNC();
         // Tagging is done once per instruction: the opcode becomes a plain string load, and the
         // slot in the table then holds the tagged form for later passes.
         rewriteOpcode(opIp, Op::LoadImmediateString);
         char* text = const_cast<char*>(curStrings) + codeWords[ip];
         // A leading byte 1 marks a text that is tagged already, for example through another
         // instruction using the same slot; tagging it again would make a tag of a tag.
         if (text[0] != 1 && gNetStringTable)
         {
            U32 id = NetStringTable::tagString(text);
            // Every tagged slot holds at least 16 bytes (see prepareCode).
            U32 room = U32(strlen(text)) + 1;
            // The tagged form may be longer than the text it replaces: the byte 1, up to 10 digits
            // of a 32-bit id and the terminator make 12 bytes, which fit in 16 even when the
            // original text was empty.
            if (room < 16)
               room = 16;
            strFormat(text, room, "\x01%u", id);
         }
         gStringStack.setStringValue(text);
         ip++;
         break;
      }
      case Op::LoadImmediateString:
         gStringStack.setStringValue(curStrings + codeWords[ip++]);
         break;
      case Op::LoadIdentifier:
         gStringStack.setStringValue(wordIdent(codeWords[ip++]));
         break;

      // ---- calls
      [[unlikely]] case Op::CallResolve:
      {
         V_SYNC();
         InternedString fnName = wordIdent(codeWords[ip]);
         InternedString nsName = wordIdent(codeWords[ip + 1]);
         Namespace* ns = nsName ? Namespace::obtain(nsName, nullptr) : Namespace::global();
         NamespaceEntry* found = ns ? ns->lookupEntry(fnName) : nullptr;
         // The opcode is left as CallResolve, so the look-up is repeated next time and finds a
         // function declared in the meantime. The arguments still have to be taken, or their frame
         // would stay open.
         if (!found)
         {
            Con::warn("%s: Unable to find function %s%s%s", fileLine(opIp), nsName ? nsName : "",
                      nsName ? "::" : "", fnName);
            S32 dropArgc;
            const char** dropArgv;
            gStringStack.takeArgs(nullptr, &dropArgc, &dropArgv);
            gStringStack.setStringValue("");
            ip += 3;
            break;
         }
         // The found entry replaces the namespace word before the opcode is changed, as Call reads
         // this word as an entry pointer. ip has not moved, so the case below reads the same three
         // operands.
         code[ip + 1] = CodeWord(reinterpret_cast<std::uintptr_t>(found));
         rewriteOpcode(opIp, Op::Call);
         [[fallthrough]];
      }
      case Op::Call:
      {
         V_SYNC();
         InternedString fnName = wordIdent(codeWords[ip]);
         CodeWord nsWord = codeWords[ip + 1];
         U32 callKind = U32(codeWords[ip + 2]);
         ip += 3;

         if (VariableTable* frame = gEvalState.topFrame())
         {
            frame->code = this;
            frame->ip = opIp;
         }
         S32 callArgc;
         const char** callArgv;
         gStringStack.takeArgs(fnName, &callArgc, &callArgv);

         NamespaceEntry* entry = nullptr;
         // The method and parent paths work through the shared thisObject. Every way out of this
         // case after it has been changed has to pass a restore.
         SimObject* savedThis = gEvalState.thisObject;
         // The call may delete the object whose method is running; when any
         // object has left the id table meanwhile, its id tells whether it
         // still exists.
         const SimId savedThisId = savedThis ? savedThis->getId() : 0;
         const U32 removalsBefore = savedThisId ? Sim::removalCount() : 0;
         SimObject* callObject = nullptr;
         bool callOverflow = false;
         if (callKind == FunctionCall)
            entry = reinterpret_cast<NamespaceEntry*>(std::uintptr_t(nsWord));
         else if (callKind == MethodCall)
         {
            // The words after the opcode hold no variable look-ups: their
            // cache slots remember the object (see lookupCallObject). An id
            // pushed as a number is found there without its text.
            F64 receiver;
            // The number path compares ids directly: 1400.5 truncates to 1400 and could match the
            // slot, and the last comparison rejects it. Values under 1 are refused because a key
            // of 0 marks an object found by name.
            if (smFastPaths && varCache && callArgc > 1 && gStringStack.argumentNumber(1, &receiver) &&
                receiver >= 1.0 && varCache[opIp + 2].stamp == U64(receiver) &&
                varCache[opIp + 1].stamp == U64(Sim::tableChangeCount()) + 1 && F64(U64(receiver)) == receiver)
               callObject = static_cast<SimObject*>(static_cast<void*>(varCache[opIp + 1].entry));
            else
            {
               // The slots did not match, so the receiver's text is needed after all, both for the
               // look-up and for the message below.
               gStringStack.writeArgumentText(1);
               callObject = callArgc > 1 ? lookupCallObject(varCache ? varCache + opIp : nullptr,
                                                            varCache ? varCache + opIp + 1 : nullptr,
                                                            varCache ? varCache + opIp + 2 : nullptr, callArgv[1])
                                         : nullptr;
            }
            if (!callObject)
            {
               Con::warn("%s: Unable to find object: '%s' attempting to call function '%s'", fileLine(opIp),
                         callArgc > 1 ? callArgv[1] : "", fnName);
               // thisObject has not been changed yet on this path and the arguments are already
               // taken, so an empty result is all that is left to do.
               gStringStack.setStringValue("");
               break;
            }
            gEvalState.thisObject = callObject;
            // The method is looked up by the object's namespace on each call, so one call site
            // serves objects of different classes.
            Namespace* objectNs = callObject->getNamespace();
            entry = objectNs ? objectNs->lookupEntry(fnName) : nullptr;
         }
         else
         {
            // A parent call starts above the namespace of the running function, not above that of
            // the object. Otherwise a method inherited from a middle class would find itself
            // again.
            Namespace* parent = thisNamespace ? thisNamespace->getParent() : nullptr;
            entry = parent ? parent->lookupEntry(fnName) : nullptr;
         }

         if (!entry || noCalls)
         {
            if (!noCalls)
            {
               Con::warn("%s: Unknown command %s.", fileLine(opIp), fnName);
               if (callObject)
                  printUnknownMethod(callObject);
            }
            // With noCalls this is the normal end of a call and prints nothing; the arguments have
            // been taken, so the string stack is balanced either way.
            gStringStack.setStringValue("");
            gEvalState.thisObject = savedThis;
            break;
         }

         // A script callee takes number arguments as numbers (unless it
         // traces them); everything else reads their texts.
         if (entry->mKind != ScriptFunctionKind || gEvalState.traceOn)
            gStringStack.writeArgumentTexts();
         // A static method called on an object does not expect it as an argument. The receiver is
         // removed before the argument count is checked or the function runs.
         if (callKind == MethodCall && entry->mStaticMethod && callArgc > 1)
            NamespaceEntry::dropReceiver(&callArgc, &callArgv);
         if (entry->mKind == ScriptFunctionKind)
         {
            if (!entry->mFunctionOffset || !entry->mCode)
               gStringStack.setStringValue("");
            else
            {
               // Functions with a direct body skip interpret. The arguments are passed with both
               // their text and, where there is one, their number.
               if (DirectBody* direct = directCallee(entry))
               {
                  const U32 argc = U32(callArgc) - 1;
                  for (U32 i = 0; i < argc; i++)
                  {
                     DirectArg& arg = gDirectArgs[i];
                     arg.isNumber = gStringStack.argumentNumber(i + 1, &arg.number);
                     arg.text = callArgv[i + 1];
                  }
                  DirectCall call = {fnName, entry->mNamespace, entry->mPackage, argc, gDirectArgs, true, false, 0.0, false, 0, 0, true};
                  entry->mCode->runDirect(*direct, call);
               }
               else
               {
                  // Set directly before the call, as interpret reads and clears it first thing.
                  // Nothing that could start another execution may come between the two.
                  gNumberArgs = smFastPaths;
                  entry->mCode->interpret(entry->mFunctionOffset, fnName, entry->mNamespace, U32(callArgc),
                                          callArgv, false, entry->mPackage, -1);
               }
               // A number result read as a number next, or stored into a
               // variable, is taken as it is.
               U32 next = ip < codeSize ? U32(codeWords[ip]) : Op::Invalid;
               F64 number;
               if (smFastPaths && !gAbort)
               {
                  // The order of the tests matters: the number is taken only when the next
                  // instruction wants one. The conversion is then skipped, as its result is
                  // already on the float stack.
                  if (next == Op::StringToFloat && takeNumberResult(&number))
                  {
                     ip++;
                     if (floatTop >= ValueStackSize)
                        callOverflow = true;
                     else
                        gFloatStack[floatTop++] = number;
                  }
                  else if (next == Op::SelectVariableCreate && ip + 2 < codeSize &&
                           codeWords[ip + 2] == Op::SaveVariableString)
                     numberSaveIp = ip + 2;
               }
            }
         }
         else if ((entry->mMinArgs > 0 && callArgc < entry->mMinArgs) ||
                  (entry->mMaxArgs > 0 && callArgc > entry->mMaxArgs))
         {
            // The counts compared include slot 0, so a function that takes exactly two values has
            // limits of 3 and 3. A limit of 0 is not checked.
            Namespace* entryNs = entry->mNamespace;
            Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - wrong number of arguments.", fileLine(opIp),
                            entryNs && entryNs->getName() ? entryNs->getName() : "", fnName);
            Con::warnOfType(ConsoleTypeScript, "%s: usage: %s", fileLine(opIp), entry->mUsage ? entry->mUsage : "");
            gStringStack.setStringValue("");
         }
         else if (entry->mNamespace && entry->mNamespace->getName() && !entry->mStaticMethod &&
                  (!gEvalState.thisObject ||
                   (callKind != MethodCall && !hasNamespace(gEvalState.thisObject, entry->mNamespace))))
         {
            // A native method (an entry of a named namespace) works on an
            // object of its class. Called as a plain function or a parent
            // call there may be no object (or the script deleted it), or one
            // of another class.
            if (!gEvalState.thisObject)
               Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - no object to call the method on.", fileLine(opIp),
                               entry->mNamespace->getName(), fnName);
            else
               Con::warnOfType(ConsoleTypeScript, "%s: %s::%s - object %d is not of that class.", fileLine(opIp),
                               entry->mNamespace->getName(), fnName, S32(gEvalState.thisObject->getId()));
            gStringStack.setStringValue("");
         }
         else if (!Con::nativeAcceptsObject(entry, gEvalState.thisObject))
            gStringStack.setStringValue(Con::emptyNativeResult(entry));
         else
         {
            // Read once, because the callback may change the shared pointer or delete the object
            // while it runs.
            SimObject* object = gEvalState.thisObject;
            // A native method whose script deletes its own object: the
            // object is freed when the method has returned.
            SimObject::HandlerGuard guard(object);
            // The instruction after the call shows how the result is used, so a number can go
            // straight to the right stack without being written as text and parsed again.
            U32 next = ip < codeSize ? U32(codeWords[ip]) : Op::Invalid;
            switch (entry->mKind)
            {
            case StringCallbackKind:
            {
               const char* result = entry->cb.mStringCallback(object, callArgc, callArgv);
               // A result built at the current position of the string stack is adopted where it
               // lies; other texts are copied, and null counts as empty.
               if (result && gStringStack.isCurrentPosition(result))
                  gStringStack.takeInPlaceResult();
               else
                  gStringStack.setStringValue(result ? result : "");
               break;
            }
            case IntCallbackKind:
            case BoolCallbackKind:
            {
               S32 result = entry->mKind == IntCallbackKind
                               ? entry->cb.mIntCallback(object, callArgc, callArgv)
                               : (entry->cb.mBoolCallback(object, callArgc, callArgv) ? 1 : 0);
               // The result of a stopped call is not pushed. The break leaves the inner switch
               // only, so thisObject is still restored below before the stop unwinds.
               if (gAbort)
                  break;
               if (next == Op::StringToInt)
               {
                  ip++;
                  if (intTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gIntStack[intTop++] = S64(result);
               }
               else if (next == Op::StringToFloat)
               {
                  ip++;
                  if (floatTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gFloatStack[floatTop++] = F64(result);
               }
               else if (next == Op::StringToNone)
                  ip++;
               else
                  setIntText(result);
               break;
            }
            case FloatCallbackKind:
            {
               F32 result = entry->cb.mFloatCallback(object, callArgc, callArgv);
               if (gAbort)
                  break;
               if (next == Op::StringToInt)
               {
                  ip++;
                  if (intTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  // Goes through the same conversion as the FloatToInt instruction, and the
                  // StringToInt that would have parsed a text is skipped.
                  gIntStack[intTop++] = floatToInt(F64(result));
               }
               else if (next == Op::StringToFloat)
               {
                  ip++;
                  if (floatTop >= ValueStackSize)
                  {
                     callOverflow = true;
                     break;
                  }
                  gFloatStack[floatTop++] = F64(result);
               }
               else if (next == Op::StringToNone)
                  ip++;
               else
                  setFloatText(F64(result));
               break;
            }
            case VoidCallbackKind:
               entry->cb.mVoidCallback(object, callArgc, callArgv);
               // StringToNone is what follows a call whose result is dropped; anything else would
               // use a value this function does not give, and gets the empty text.
               if (next != Op::StringToNone)
                  Con::warn("%s: Call to %s in %s uses result of void function call.", fileLine(opIp), fnName,
                            functionName ? functionName : "");
               gStringStack.setStringValue("");
               break;
            default:
               gStringStack.setStringValue("");
               break;
            }
         }
         gEvalState.thisObject =
            savedThisId && Sim::removalCount() != removalsBefore && Sim::findObject(savedThisId) != savedThis
               ? nullptr
               : savedThis;
         // So may the selected object: compiled code selects it anew after
         // every call, and a stale one is never used.
         curObject = nullptr;
         // A result that does not fit stops the script, but only once the
         // running object is back as it was.
         if (callOverflow)
            V_FAULT("script value stack overflow");
         // Tested after thisObject is back, since neither unwind nor done restores it.
         if (gAbort)
            goto unwind;
         break;
      }

      // ---- the string stack
      case Op::AdvanceString:
         gStringStack.advance();
         break;
      case Op::AdvanceStringWithChar:
         // The character travels in the low byte of its operand word.
         gStringStack.advanceChar(char(codeWords[ip++] & 0xFF));
         break;
      case Op::AdvanceStringUnderscore:
         gStringStack.advanceChar('_');
         break;
      case Op::AdvanceStringNull:
         gStringStack.advanceChar(0);
         break;
      case Op::RewindString:
         gStringStack.rewind();
         break;
      case Op::TerminateRewindString:
         gStringStack.rewindTerminate();
         break;
      case Op::CompareStrings:
         V_PUSH_INT(S64(gStringStack.compare()));
         break;
      case Op::PushString:
         gStringStack.push();
         break;
      case Op::PushFrame:
         // Opens the argument list that takeArgs closes in CreateObject, CallResolve or Call;
         // unwind closes those that a stop left open.
         gStringStack.pushFrame();
         break;

      [[unlikely]] case Op::Breakpoint:
      {
         V_SYNC();
         if (VariableTable* frame = gEvalState.topFrame())
         {
            frame->code = this;
            frame->ip = opIp;
         }
         U32 line, savedOp;
         findBreakLine(opIp, line, savedOp);
         // Without a recorded line there is no opcode to go on with, and a recorded opcode that is
         // itself Breakpoint would dispatch to this case forever.
         if (!line || savedOp == Op::Breakpoint)
            goto done;
         if (smDebugHooks.executionStopped)
            smDebugHooks.executionStopped(this, line);
         if (gAbort)
            goto unwind;
         // Runs the replaced instruction from its own case. ip still stands at its operands and
         // opIp at its opcode, so it behaves as if it had been fetched, and the breakpoint stays
         // set for the next pass.
         op = savedOp;
         goto dispatch;
      }

      default:
         // Opcode 80 and above end the execution.
         goto done;
      }
   }

#undef V_JUMP
#undef V_NUMBER_TEXT
#undef V_FUSED_SAVE_FLOAT
#undef V_FUSED_SAVE_INT
#undef V_FUSED_FLOAT_TAIL
#undef V_FUSED_INT_TAIL
#undef V_FUSED_SAVE
#undef V_FUSED_TAIL
#undef V_FAULT
#undef V_SYNC
#undef V_NEED_INTS
#undef V_NEED_FLOATS
#undef V_PUSH_INT
#undef V_PUSH_FLOAT

// The tops are lowered and never raised: code stopped after popping below its entry level keeps
// the lower top.
unwind:
   // A stopped script: drop what this execution left on the stacks.
   if (intTop > entryIntTop)
      intTop = entryIntTop;
   if (floatTop > entryFloatTop)
      floatTop = entryFloatTop;
   // Argument frames go before saved pieces. The arguments taken here are discarded; the call is
   // made for closing the frame.
   while (gStringStack.frameCount() > entryStringFrames)
   {
      S32 dropArgc;
      const char** dropArgv;
      gStringStack.takeArgs(nullptr, &dropArgc, &dropArgv);
   }
   while (gStringStack.savedCount() > entryStringSaves)
      gStringStack.rewind();
   // A stopped execution gives the empty text instead of whatever half-built string was current.
   gStringStack.setStringValue("");

done:
   // Both ends write the local tops back, so the shared ones match what this execution leaves
   // behind.
   gIntTop = intTop;
   gFloatTop = floatTop;
   // Objects still being created (a stopped script) that never registered;
   // registered ones belong to the object system.
   if (newObject && !newObjectId && !newObject->isProperlyAdded())
      delete newObject;
   // newObject is the innermost creation and was handled above; the entries hold the ones around
   // it. With a base of 2 and a size of 4 the loop visits 3 and then 2, and the entry at the base
   // normally holds the null from before the first creation.
   for (U32 i = gCreations.size(); i-- > creationBase;)
   {
      SimObject* pending = gCreations[i].object;
      if (pending && !gCreations[i].id && !pending->isProperlyAdded())
         delete pending;
   }
   gCreations.setSizeNoShrink(creationBase);

   if (smDebugHooks.popStackFrame && setFrame < 0 && !resume)
      smDebugHooks.popStackFrame();
   if (pushedFrame)
      gEvalState.popFrame();

   if (!argv)
   {
      // Top-level code runs once; function bodies use only the function
      // tables.
      V_FREE(globalStrings);
      V_FREE(globalFloats);
      globalStrings = nullptr;
      globalFloats = nullptr;
      globalStringsSize = 0;
      globalFloatCount = 0;
   }
   else if (gEvalState.traceOn && !resume)
      printTrace(false, packageName, thisNamespace, functionName, 0, nullptr, gStringStack.getStringValue());

   // Restored after the leave trace and the frame, so these still run with this block as the
   // current one.
   smCurrentCodeBlock = savedBlock;
   if (savedBlock != this && savedBlock && savedBlock->name)
   {
      // Entry wrote these globals only on a change of block, and the caller's values come back
      // under the matching condition. A nameless caller has none to restore.
      writeGlobal(gConFileVar, savedBlock->name);
      writeGlobal(gConRootVar, savedBlock->modPath);
   }

   if (!resume)
   {
      // At depth 0 no script is left to unwind, so both stop flags are cleared and the next
      // execution starts afresh.
      gCallDepth--;
      if (gCallDepth == 0)
         gAbort = gAbortAll = false;
   }
   // May drop the last reference, so only the shared string stack is used after it.
   decRefCount();
   return gStringStack.getStringValue();
}

// ---------------------------------------------------------------------------
// The loop's helpers

bool CodeBlock::smFastPaths = true;

// Lets code called from a script stop it. The flag is noticed when control returns to a dispatch
// loop that tests gAbort, not at the moment of this call.
void CodeBlock::stopExecution(const char* why)
{
   // With no script running there would be nothing to unwind and clear the flag, and it would stop
   // the next one. A stop already under way is left as it is.
   if (!gCallDepth || gAbort)
      return;
   Con::error("CodeBlock::interpret - %s; script stopped.", why);
   // gAbortAll in addition keeps a StopScope further out from ending the stop there: it reaches
   // depth 0.
   gAbort = gAbortAll = true;
}

// Remembers whether a stop was already under way, so that stopped() does not take an older stop
// for one that began inside the scope.
CodeBlock::StopScope::StopScope() : mStoppedBefore(gAbort)
{
}

// Gives true when a stop began inside the scope, and ends it by clearing gAbort, so the code
// around the scope can go on. Asked a second time it gives false, unless a new stop has come. A
// stop meant for everything is left standing.
bool CodeBlock::StopScope::stopped()
{
   if (mStoppedBefore || !gAbort || gAbortAll)
      return false;
   gAbort = false;
   return true;
}

CodeBlock::InterpreterCache::~InterpreterCache()
{
   // The slots are raw memory from V_ALLOC in interpret; they only point at variables, names,
   // fields and objects and do not own them.
   V_FREE(slots);
}

namespace
{
   void appendText(char* text, U32 size, const char* more)
   {
      // The bound is the room left with the terminator set aside: a 1024-byte buffer holding 1000
      // characters takes at most 23 more. The buffer must already be terminated, which is why the
      // callers set its first byte to 0.
      strAppendN(text, more ? more : "", size - 1 - strlen(text));
   }

   bool hasNamespace(SimObject* object, Namespace* ns)
   {
      // Namespaces are compared by pointer, starting with the object's own, so the object's class
      // itself counts as well as its ancestors.
      for (Namespace* walk = object->getNamespace(); walk; walk = walk->getParent())
         if (walk == ns)
            return true;
      return false;
   }


   __attribute__((noinline)) void printUnknownMethod(SimObject* object)
   {
      char chain[1024];
      // Builds the chain from the object's own namespace upwards, for example A -> B -> C. The
      // separator goes in front of a name once the text is not empty, and a chain too long for the
      // buffer is cut.
      chain[0] = 0;
      for (Namespace* ns = object->getNamespace(); ns; ns = ns->getParent())
      {
         if (chain[0])
            appendText(chain, sizeof(chain), " -> ");
         appendText(chain, sizeof(chain), ns->getName());
      }
      Con::warn("  Object %s(%d) %s", object->getName() ? object->getName() : "", S32(object->getId()), chain);
   }
}

namespace ScriptExec
{
   // The look-up of siteField when the slot does not hold it.
   DynamicFieldEntry* findSiteField(VarCacheSlot* slot, SimObject* object, InternedString field)
   {
      // Field access by name reaches the dynamic fields when both kinds are
      // on and the name is no field of the object's class.
      const U32 both = SimObject::ModStaticFields | SimObject::ModDynamicFields;
      // An object without dynamic fields has no table. Null from this function sends the caller to
      // the general access by name.
      DynamicFieldTable* table = object->getFieldDictionary();
      if (!table || (object->getFlags() & both) != both || gDynamicFieldCountWrapped)
         return nullptr;
      // The count is never another table's: the same count is the same
      // object (so the same class) with the same entries.
      const U64 stamp = table->changeCount();
      // The stamp is compared first: a slot that was never filled holds no entry whose name could
      // be read. The name is compared too, so the slot serves only the field it was filled for.
      if (slot->stamp == stamp && slot->field->name == field)
         return slot->field;
      // A field of the class takes precedence over a dynamic field of the same name and must be
      // reached through the general path.
      if (object->findField(field))
         return nullptr;
      DynamicFieldEntry* entry = table->find(field);
      // Only a found field is remembered. After a miss the slot keeps its old contents, whose
      // stamp belongs to another state of the tables.
      if (entry)
      {
         slot->stamp = stamp;
         slot->field = entry;
      }
      return entry;
   }

   // Sim::lookupObject (text) for the object of a method call. A plain name
   // goes through the string table and then the name table; the first step
   // is remembered at the call site: while the string table has gained no
   // entry (so every look-up in it gives what it gave before), the same text
   // stands for the same interned name. With the fast paths, the object
   // found for a plain name or a decimal id is remembered too (objectSlot:
   // the table change count + 1 and the object; keySlot: the id, or 0 for a
   // name), valid while no id or name table has changed.
   SimObject* lookupCallObject(VarCacheSlot* slot, VarCacheSlot* objectSlot, VarCacheSlot* keySlot,
                               const char* text)
   {
      // Top-level code has no cache and passes null slots.
      if (!slot || !gStringTable)
         return Sim::lookupObject(text);
      const bool remember = CodeBlock::smFastPaths && objectSlot;
      // The added 1 keeps a zeroed slot from matching while the change count is still 0.
      const U64 changes = U64(Sim::tableChangeCount()) + 1;
      // Packs two counts into one stamp: 64 buckets and 100 entries give 64 * 2^32 + 100. A change
      // in either makes the remembered name stale.
      U64 tableState = (U64(gStringTable->bucketCount()) << 32) | gStringTable->entryCount();
      // A decimal id of at most nine digits (no path after it).
      U64 id = 0;
      // A leading 0 is left to the general look-up, so the text 0 cannot be mixed up with the key
      // 0 that stands for a name.
      bool isId = text[0] >= '1' && text[0] <= '9';
      if (isId)
      {
         U32 digits = 0;
         for (const char* c = text; *c; c++, digits++)
         {
            // Nine digits keep the id at 999999999 or less, within 32 bits. The tenth character
            // finds digits at 9 and ends the attempt; so does the slash in 1400/child.
            if (*c < '0' || *c > '9' || digits >= 9)
            {
               isId = false;
               break;
            }
            id = id * 10 + U64(*c - '0');
         }
      }
      if (remember && objectSlot->stamp == changes)
      {
         // An id is compared as a number and needs no string comparison. The remembered object may
         // be null: a failed look-up is valid until a table changes as well.
         if (isId && keySlot->stamp == id)
            return static_cast<SimObject*>(static_cast<void*>(objectSlot->entry));
         if (!isId && keySlot->stamp == 0 && slot->name && slot->stamp == tableState &&
             std::strcmp(text, slot->name) == 0)
            return static_cast<SimObject*>(static_cast<void*>(objectSlot->entry));
      }
      SimObject* object;
      // The object tables have changed but the string table has not, so the interned name can
      // still be used and only the name table is asked again.
      if (slot->name && slot->stamp == tableState && std::strcmp(text, slot->name) == 0)
      {
         SimNameTable* names = Sim::idTable() ? Sim::nameTable() : nullptr;
         object = names ? names->find(slot->name) : nullptr;
      }
      else
      {
         object = Sim::lookupObject(text);
         // Only plain names may be remembered: a path or a text beginning with a digit is resolved
         // by other rules than the name table.
         if (text[0] && text[0] != '/' && !(text[0] >= '0' && text[0] <= '9') && !std::strchr(text, '/'))
         {
            InternedString name = gStringTable->find(text);
            // The spelling must match exactly, because later passes compare the text with strcmp.
            if (name && std::strcmp(name, text) == 0)
            {
               // tableState was read before the look-up. If that look-up added a string, this
               // stamp is already out of date and simply fails to match next time.
               slot->stamp = tableState;
               slot->name = name;
            }
         }
      }
      if (remember)
      {
         // slot may have been filled a few lines above or long ago, so it is checked against this
         // text and state before the object is filed under it.
         bool named = !isId && slot->name && slot->stamp == tableState && std::strcmp(text, slot->name) == 0;
         if (isId || named)
         {
            objectSlot->stamp = changes;
            // The slot's pointer is typed for variables, so the object goes in and out through
            // void*; it must not be followed as a VariableEntry.
            objectSlot->entry = static_cast<VariableEntry*>(static_cast<void*>(object));
            keySlot->stamp = isId ? id : 0;
         }
         else
            objectSlot->stamp = 0;
      }
      return object;
   }

   // Builds the whole line before printing it: two arguments give "Entering [pkg]ns::fn(a, b)" and
   // the way out gives "Leaving [pkg]ns::fn() - return x". argv starts at the first real argument
   // here. On leaving, argc and argv are not used.
   __attribute__((noinline)) void printTrace(bool entering, InternedString packageName, Namespace* ns,
                                             InternedString functionName, U32 argc, const char** argv,
                                             const char* result)
   {
      // Long arguments or results are cut to what fits: appendText stops at 4095 characters in
      // total.
      char text[4096];
      text[0] = 0;
      appendText(text, sizeof(text), entering ? "Entering " : "Leaving ");
      if (packageName)
      {
         appendText(text, sizeof(text), "[");
         appendText(text, sizeof(text), packageName);
         appendText(text, sizeof(text), "]");
      }
      if (ns && ns->getName())
      {
         appendText(text, sizeof(text), ns->getName());
         appendText(text, sizeof(text), "::");
      }
      appendText(text, sizeof(text), functionName);
      appendText(text, sizeof(text), "(");
      if (entering)
      {
         for (U32 i = 0; i < argc; i++)
         {
            if (i)
               appendText(text, sizeof(text), ", ");
            appendText(text, sizeof(text), argv[i]);
         }
         appendText(text, sizeof(text), ")");
      }
      else
      {
         appendText(text, sizeof(text), ") - return ");
         appendText(text, sizeof(text), result);
      }
      // Printed through %s, since the arguments may contain percent signs that would otherwise be
      // read as a format.
      Con::print("%s", text);
   }
}
