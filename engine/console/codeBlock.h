// CodeBlock: one compiled unit of script code (a script file, an evaluated
// string or a console line) with its constant tables and line table; the
// drivers that compile source text, read and write compiled-script files,
// and the entry point of the interpreter.
#pragma once

#include "console/compiler.h"
#include "platform/types.h"

class Stream;
class Namespace;

// Hooks through which the remote debugger follows script execution; all
// null while no debugger runs.
struct CodeBlockDebugHooks
{
   void (*addCodeBlock)(CodeBlock* block) = nullptr;
   void (*pushStackFrame)() = nullptr;
   void (*popStackFrame)() = nullptr;
   void (*executionStopped)(CodeBlock* block, U32 line) = nullptr;
};

struct DirectCall;

class CodeBlock
{
public:
   enum
   {
      // Version word of compiled-script files.
      CompiledVersion = 36,
      // Nested script executions allowed before a script is stopped.
      MaxCallDepth = 1000,
      // Entries of each value stack (integer and float).
      ValueStackSize = 1024,
      // The most bytes of script text compiled, or of a compiled file
      // loaded, at once (see maxSourceBytes).
      DefaultMaxSourceBytes = 4 * 1024 * 1024,
   };

   CodeBlock();
   ~CodeBlock();

   // ---- the record
   InternedString name = nullptr;      // script path; null for evaluated text
   InternedString modPath;             // first folder of the path, or ""
   char* globalStrings = nullptr;
   U32 globalStringsSize = 0;
   char* functionStrings = nullptr;
   U32 functionStringsSize = 0;
   F64* globalFloats = nullptr;
   U32 globalFloatCount = 0;
   F64* functionFloats = nullptr;
   U32 functionFloatCount = 0;
   U32 codeSize = 0;
   // codeSize words, followed in the same allocation by the line-break pairs
   // (lineBreakPairCount pairs of U32: line word, ip).
   CodeWord* code = nullptr;
   U32 refCount = 0;
   U32 lineBreakPairCount = 0;
   U32* lineBreakPairs = nullptr;
   // Run-length list of breakable lines: gap, run length, gap, ...
   S32* breakList = nullptr;
   U32 breakListSize = 0;
   CodeBlock* nextFile = nullptr;

   // ---- the list of code blocks
   static CodeBlock* getCodeBlockList() { return smCodeBlockList; }
   static CodeBlock* getCurrentBlock() { return smCurrentCodeBlock; }
   static InternedString currentFileName();
   static CodeBlock* find(InternedString name);
   void addToCodeList();
   void removeFromCodeList();

   void incRefCount() { refCount++; }
   // Destroys the block when the count drops from 1 to 0.
   void decRefCount()
   {
      if (refCount > 0 && --refCount == 0)
         destroy();
   }

   // ---- compiling and loading
   // Compiling takes about a hundred bytes of memory per word of text (a
   // name, number, variable or string, or any other sign; white space and
   // comments are no words), and loading a compiled file several per byte,
   // so a text of more than this many words is refused whole, and a text or
   // compiled file of more than SourceBytesPerWord times as many bytes:
   // smMaxSourceBytes when positive, else DefaultMaxSourceBytes. A screen
   // the engine saves (its fields one to a line, indented) holds a word in
   // about six bytes and loads back under the same bound as dense script.
   enum
   {
      SourceBytesPerWord = 8,
   };
   static U32 maxSourceBytes();
   // The words of a text, as the bound counts them (counting stops past
   // stopAfter).
   static U32 countSourceWords(const char* text, U32 stopAfter);
   // The preference "$pref::Script::maxSourceBytes" (bound when the console
   // starts; DefaultMaxSourceBytes until a script sets it).
   static S32 smMaxSourceBytes;
   // Whether a script of size bytes may be read, compiled or loaded (a text
   // is then held to its words); false with a console error naming the file
   // (what: the operation) when it may not.
   static bool withinSourceBound(const char* what, InternedString fileName, U32 size);
   static bool withinSourceBound(const char* what, InternedString fileName, const char* text);
   // Compiles the text and runs it; the result is the text the top-level
   // code leaves. Takes ownership of this block: it is destroyed when
   // nothing was parsed, and later when no execution or function uses it.
   // A syntax error ends the text: the items before it still run, and
   // *compiled (when given) is false.
   const char* runSource(InternedString fileName, const char* text, bool noCalls, S32 setFrame,
                         bool* compiled = nullptr);
   // Compiles the text into a compiled file at compiledPath.
   bool compile(const char* compiledPath, InternedString fileName, const char* text);
   // The same into any stream (the version word first).
   bool compileToStream(Stream& stream, InternedString fileName, const char* text);
   // Reads a compiled file whose version word the caller has already read.
   // The file is checked as it is read; a damaged file is refused with a
   // console error and false, and the block holds no code.
   bool loadCompiled(InternedString fileName, Stream& stream);

   // ---- running
   // Runs the code at ip. A block no function or execution holds is
   // destroyed when the run ends (or is refused: past MaxCallDepth).
   const char* interpret(U32 ip, InternedString functionName, Namespace* ns, U32 argc,
                         const char** argv, bool noCalls, InternedString packageName,
                         S32 setFrame);

   struct DirectBody;
   // Function bodies whose whole work is numbers in local variables, calls
   // and returns run as direct bodies: decoded once from the byte code, run
   // without the interpreter's dispatch and without the string stack for
   // their calls. What a direct body cannot do at run time (a callee that
   // is not direct, a debugger or trace switched on, its code words
   // changed) it leaves to the interpreter, which resumes the body in its
   // frame. The frames of running direct bodies are made (with the
   // variables they hold) just before anything else runs, so every reader
   // of locals by name sees what the interpreter would show.
   DirectBody* directBody(U32 functionIp);
   // Runs a direct body of this block (the call: who, with what, and the
   // result).
   void runDirect(DirectBody& body, DirectCall& call);
   // The interpreter resuming a function body at ip in the frame on top
   // (after a direct body gave up): no frame, binding or call count of its
   // own.
   const char* resumeBody(U32 ip, InternedString functionName, Namespace* ns, InternedString packageName);

   // ---- lines and breakpoints
   // "<name> (<line>)" of the statement holding ip, in a buffer the next call
   // overwrites.
   const char* fileLine(U32 ip);
   // Line and saved opcode of the pair covering ip; (0, Op::Invalid) when none.
   void findBreakLine(U32 ip, U32& line, U32& opcode) const;
   U32 findFirstBreakLine(U32 line) const;
   bool setBreakpoint(U32 line);
   void clearBreakpoint(U32 line);
   void setAllBreaks();
   void clearAllBreaks();
   // "var a, var b" for the function whose entry is offset.
   void getFunctionArgs(char* buffer, U32 bufferSize, U32 offset) const;

   // The interpreter's prepared form of the function bodies (see mPrepared).
   struct PreparedForm;

   static CodeBlockDebugHooks smDebugHooks;
   // The interpreter's fast paths (remembered method receivers, fused
   // instruction sequences). They change nothing a script can see; tests
   // turn them off to compare both ways.
   static bool smFastPaths;
   // Stops the running script from a debug hook (the script unwinds as
   // after a fault, with a console error naming why); nothing when no
   // script runs.
   static void stopExecution(const char* why);

   // A script stopped by a fault of its own (a value stack overrun, calls
   // nested past the limit) unwinds its executions up to the innermost
   // open StopScope, whose owner goes on: exec opens one around a file's
   // top-level code, so a file that cannot run fails its own exec and the
   // script that ran it continues. A stop from a debug hook goes through
   // every scope.
   class StopScope
   {
   public:
      StopScope();
      // Whether the code run inside the scope was stopped by a fault; the
      // stop ends here.
      bool stopped();

   private:
      bool mStoppedBefore;
   };

   CodeBlock(const CodeBlock&) = delete;
   CodeBlock& operator=(const CodeBlock&) = delete;

private:
   friend struct CodeBlockLoader;

   void allocateCode(U32 words, U32 pairs);
   void calcBreakList();
   // Checks the code against the tables (opcodes, operands, jump targets,
   // identifier slots) and gives every tagged-string slot room for any tag
   // id. False with a console error when the code is not sound.
   // fromFile: identifier words must be exactly the listed fix-ups.
   bool prepareCode(const char* what, bool fromFile, const U32* fixups, U32 fixupCount);
   void freeTables();
   // An instruction that replaces itself after its first run (CallResolve,
   // LoadTaggedString): the new opcode goes into the code, or, while a
   // breakpoint stands over it, into the opcode the breakpoint saved.
   void rewriteOpcode(U32 ip, U32 opcode);

   bool mTopLevelRan = false;
   // Instructions rewritten so far (see rewriteOpcode).
   U32 mRewriteCount = 0;

   // The interpreter's per-instruction cache for function bodies (the
   // variable each SelectVariable found last, the interned object name each
   // method call was given last); made on first use and managed by
   // compiledEval.cpp.
   struct InterpreterCache
   {
      ~InterpreterCache();
      void* slots = nullptr;
      U32 count = 0;
   };
   InterpreterCache mInterpreterCache;

   // Straight runs of numeric work in function bodies (variable loads and
   // stores, constants, arithmetic, comparisons, jumps), decoded once into a
   // compact form that runs them without per-instruction dispatch. Built
   // on first run; dropped whenever code words change (breakpoints) and
   // rebuilt from the byte code, which stays as it is.
   PreparedForm* mPrepared = nullptr;
   // Direct bodies of this block running now, and the prepared forms
   // dropped meanwhile (freed when the last of them ends).
   U32 mDirectRunning = 0;
   PreparedForm* mRetiredForms = nullptr;
   void destroy();
   void dropPrepared();
   void freeRetiredForms();
   PreparedForm& preparedForm();
   bool runPrepared(U32 ip, void* varCache, U32* next);
   // A loop of the interpreted function at functionIp whose body starts at
   // ip (jumped back to from backIp), run as a direct body in the frame on
   // top when it has calls or fields and nothing in it needs the
   // interpreter; false when it does not run. Otherwise *next receives the
   // instruction where the interpreter goes on (the loop may leave by any
   // way out, or hand over at anything it cannot do). handedAt: the
   // execution's own note of the loop that last handed over inside itself.
   bool runDirectLoop(U32 functionIp, U32 ip, U32 backIp, U32* next, U32* handedAt);

   static CodeBlock* smCodeBlockList;
   static CodeBlock* smCurrentCodeBlock;
};
