// Shared by the fuzz targets in this folder.
//
// Each target is one file, fuzz_<name>.cpp, defining
//
//    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
//       -- runs one input; returns 0.
//    void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
//       -- adds the target's seed inputs (made when the tests are built,
//          from the sources in seeds.sourceDir = tests/).
//
// The clang build (-DVELMIRA_FUZZ=ON, tools/fuzz) links each file with
// libFuzzer; every build also links all of them into velmira_fuzz_replay,
// which writes the seed corpora and replays them, with the saved inputs in
// tests/fuzz/regressions/<name>/, as the "fuzz" tests.
#pragma once

#include "console/console.h"
#include "console/hostLedger.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformNet.h"
#include "sim/netStringTable.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzz
{
   // Seed inputs of one target: name -> bytes.
   struct SeedWriter
   {
      std::string sourceDir;
      std::vector<std::pair<std::string, std::string>> seeds;

      void add(const std::string& name, const std::string& bytes) { seeds.emplace_back(name, bytes); }
   };

   inline std::string readFile(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
   }

   // Appends a 16-bit or 32-bit number, low byte first.
   inline void putU16(std::string& out, U32 v)
   {
      out.push_back(char(v & 0xFF));
      out.push_back(char((v >> 8) & 0xFF));
   }
   inline void putU32(std::string& out, U32 v)
   {
      putU16(out, v & 0xFFFF);
      putU16(out, v >> 16);
   }

   // The address of port on 127.0.0.1, as the network layer takes it.
   inline TransportAddress loopbackTransport(U16 port)
   {
      TransportAddress a;
      std::memset(&a, 0, sizeof(a));
      a.net[0] = 127;
      a.net[3] = 1;
      a.port = port;
      return a;
   }

   inline void writeFile(const std::string& path, const void* data, size_t size)
   {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(static_cast<const char*>(data), std::streamsize(size));
   }

   // Files in folder whose names end with extension ("" for all), sorted.
   inline std::vector<std::string> listFiles(const std::string& folder, const std::string& extension = "")
   {
      std::vector<std::string> out;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      {
         std::string name = entry.path().string();
         if (entry.is_regular_file() &&
             (extension.empty() || (name.size() >= extension.size() &&
                                    name.compare(name.size() - extension.size(), extension.size(), extension) == 0)))
            out.push_back(name);
      }
      std::sort(out.begin(), out.end());
      return out;
   }

   // The script corpus of the unit tests (tests/scripts/*.cs): path -> text.
   inline std::vector<std::pair<std::string, std::string>> testScripts(const SeedWriter& seeds)
   {
      std::vector<std::pair<std::string, std::string>> out;
      for (const std::string& path : listFiles(seeds.sourceDir + "/scripts", ".cs"))
         out.emplace_back(std::filesystem::path(path).filename().string(), readFile(path));
      return out;
   }

   // A throw-away folder, made once per process; the working folder moves
   // into it (engine paths are relative to the working folder) and stays
   // there. clear() empties it between inputs.
   class ScratchDir
   {
   public:
      static ScratchDir& get()
      {
         static ScratchDir dir;
         return dir;
      }
      const std::string& path() const { return mPath; }
      void clear()
      {
         std::error_code ec;
         for (const auto& entry : std::filesystem::directory_iterator(mPath, ec))
            std::filesystem::remove_all(entry.path(), ec);
      }

   private:
      ScratchDir()
      {
         std::string templ = (std::filesystem::temp_directory_path() / "velmira-fuzz.XXXXXX").string();
         char* made = mkdtemp(templ.data());
         mPath = made ? std::string(made) : std::string("/tmp/velmira-fuzz");
         std::error_code ec;
         std::filesystem::create_directories(mPath, ec);
         std::filesystem::current_path(mPath, ec);
      }
      ~ScratchDir()
      {
         std::error_code ec;
         std::filesystem::current_path("/", ec);
         std::filesystem::remove_all(mPath, ec);
      }
      std::string mPath;
   };

   // Stops what startEngine started (the replay program, before it exits:
   // script code still held by functions is released while the tables
   // holding it exist, so a leak check at exit sees only real leaks).
   inline void stopEngine()
   {
      if (Sim::isStarted())
         Sim::stopSim();
      Con::stopConsole();
   }

   // Starts the engine in this process the way the unit tests do: frame
   // allocator, string table, console, object system, resource manager,
   // tagged-string table. Once per process; the targets never stop it.
   // The console prints nowhere (attach an output to see it), and the log
   // buffer is emptied after every input by endInput().
   inline void startEngine()
   {
      static bool started = false;
      if (started)
         return;
      started = true;
      ScratchDir::get();
      FrameAllocator::init(3145728);
      StringTable::create();
      Con::startConsole();
      Sim::startSim();
      ResourceManager::create();
      NetStringTable::createGlobal();
      if (std::getenv("VELMIRA_FUZZ_VERBOSE"))
         Con::attachOutput([](ConsoleLevel, const char* text) { std::fprintf(stderr, "%s\n", text); });
      // Stopped before the console's own tables go at exit (see stopEngine).
      std::atexit([] { stopEngine(); });
   }

   // Forgets what one input left behind that would otherwise pile up over
   // millions of inputs (the console's log buffer, files written) or hold
   // the next input back (what the input's host spent of its allowances).
   inline void endInput(bool clearFiles = true)
   {
      Con::clearLogBuffer();
      HostLedger::clear();
      if (clearFiles)
         ScratchDir::get().clear();
   }

   // The input as a zero-terminated string.
   inline std::string asText(const uint8_t* data, size_t size)
   {
      return std::string(reinterpret_cast<const char*>(data), size);
   }
}

#include "console/astNodes.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/parser.h"
#include "console/scanner.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELMIRA_FUZZ_ALLOCATOR_STATS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMIRA_FUZZ_ALLOCATOR_STATS 1
#endif
#endif
#if VELMIRA_FUZZ_ALLOCATOR_STATS
// The address sanitizer's count of the bytes its allocator holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace fuzz
{
   // Script functions that would leave the sandbox of a fuzz run (end the
   // process, open sockets, start programs, take over the terminal, the
   // mouse or the journal) are replaced by ones that do nothing. File writes
   // stay: the engine keeps them to relative paths without "..", that is,
   // inside the scratch folder.
   inline void disarmScriptFunctions()
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      static const char* const names[] = {
         "quit", "quitWithErrorMessage", "restartInstance", "gotoWebPage", "telnetSetParameters",
         "dbgSetParameters", "dbgDisconnect", "setNetPort", "playJournal", "saveJournal", "enableWinConsole",
         "lockMouse", "screenShot", "getClipboard", "setClipboard", "activateDirectInput",
         "deactivateDirectInput",
      };
      for (const char* name : names)
         Con::addNativeFunction(name, [](SimObject*, S32, const char**) {}, "(disarmed for fuzzing)", 1, 64);
   }

   // Scripts may loop or recurse for ever, or double a text on every line;
   // that is the language, not a fault. Every named code block gets a
   // breakpoint on each line of its function bodies, and a run that passes
   // more than budget of them, or runs longer or takes more memory than its
   // share, is stopped the way the interpreter stops a faulty script. A loop
   // that passes no breakpoint on its way round (top-level code, evaluated
   // text, an empty body) is never counted: such code is not run at all
   // (see uncountedLoop), and where breakpoints are set eval runs its text
   // under a name, so that its function bodies get them too. Returns that
   // pop a frame and console lines are checked as well.
   struct StepBudget
   {
      static constexpr double Seconds = 2.0;
      static constexpr std::size_t Bytes = std::size_t(32) << 20;

      static U32& left()
      {
         static U32 value = 0;
         return value;
      }
      static std::chrono::steady_clock::time_point& started()
      {
         static std::chrono::steady_clock::time_point value;
         return value;
      }
      static std::size_t& baseBytes()
      {
         static std::size_t value = 0;
         return value;
      }
      // Installs the hooks once per process: breakpoints on every line of
      // named function bodies (false: none, so function bodies may run
      // directly), and the checks on returns and console lines.
      static void install(bool breakpoints = true);
      // Stops the running script when the budget is used up.
      static void check();
      static void reset(U32 steps = 20000)
      {
         left() = steps;
         started() = std::chrono::steady_clock::now();
         baseBytes() = allocatedBytes();
      }
      static const char* overrun()
      {
         if (left() == 0)
            return "step budget of the fuzz run used up";
         left()--;
         if ((left() & 15) == 0 &&
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started()).count() > Seconds)
            return "time budget of the fuzz run used up";
         if (allocatedBytes() > baseBytes() + Bytes)
            return "memory budget of the fuzz run used up";
         return nullptr;
      }
      // Bytes the program holds now (large blocks come from the C library's
      // allocator in every build).
      static std::size_t allocatedBytes()
      {
#if VELMIRA_FUZZ_ALLOCATOR_STATS
         return __sanitizer_get_current_allocated_bytes();
#else
         const struct mallinfo2 info = mallinfo2();
         return info.uordblks + info.hblkhd;
#endif
      }
   };

   // ---- loops that pass no breakpoint on their way round

   inline bool uncountedLoopIn(StmtNode* list, bool inFunction)
   {
      for (StmtNode* s = list; s; s = s->next)
      {
         if (auto* loop = dynamic_cast<LoopStmtNode*>(s))
         {
            // The jump back lands on the body's first line.
            if (!inFunction || !loop->body || uncountedLoopIn(loop->body, true))
               return true;
         }
         else if (auto* branch = dynamic_cast<IfStmtNode*>(s))
         {
            if (uncountedLoopIn(branch->thenList, inFunction) || uncountedLoopIn(branch->elseList, inFunction))
               return true;
         }
         else if (auto* function = dynamic_cast<FunctionDeclStmtNode*>(s))
         {
            if (uncountedLoopIn(function->body, true))
               return true;
         }
      }
      return false;
   }

   // Whether the text, run as a named block, holds a loop no breakpoint
   // counts: one outside every function body, or one with an empty body.
   // It is parsed as the compiler parses it (the items before a syntax
   // error run, so they count).
   inline bool uncountedLoop(const char* text)
   {
      // Only a text holding a loop keyword is parsed.
      if (!strcasestr(text, "while") && !strcasestr(text, "for") && !strcasestr(text, "do"))
         return false;
      Compiler::releaseAll();
      ScriptParser::gStatementList = nullptr;
      ScriptScanner::setScanBuffer(text, "fuzz.cs");
      ScriptScanner::restart();
      ScriptParser::parse();
      const bool found = uncountedLoopIn(ScriptParser::gStatementList, false);
      ScriptParser::gStatementList = nullptr;
      Compiler::releaseAll();
      return found;
   }

   // Whether loaded code (its breakpoints set) jumps back anywhere but onto
   // a breakpoint: such a loop could go round uncounted. The loader has
   // checked that every jump lands on an instruction of its own code.
   inline bool uncountedLoop(CodeBlock& block)
   {
      const CodeWord* code = block.code;
      for (U32 ip = 0; ip < block.codeSize;)
      {
         U32 op = U32(code[ip]);
         if (op == Op::Breakpoint)
         {
            U32 line = 0;
            block.findBreakLine(ip, line, op);
         }
         U32 words = 1;
         U32 target = 0xFFFFFFFFu;
         switch (op)
         {
         case Op::DeclareFunction:
            words = 7 + U32(code[ip + 6]);
            break;
         case Op::CreateObject:
            words = 4;
            target = U32(code[ip + 3]);
            break;
         case Op::JumpIfNotFloat:
         case Op::JumpIfNot:
         case Op::JumpIfFloat:
         case Op::JumpIf:
         case Op::JumpIfNotKeep:
         case Op::JumpIfKeep:
         case Op::Jump:
            words = 2;
            target = U32(code[ip + 1]);
            break;
         case Op::AddObject:
         case Op::EndObject:
         case Op::AdvanceStringWithChar:
         case Op::LoadImmediateInt:
         case Op::SelectVariable:
         case Op::SelectVariableCreate:
         case Op::SelectField:
         case Op::LoadIdentifier:
         case Op::LoadImmediateFloat:
         case Op::LoadTaggedString:
         case Op::LoadImmediateString:
            words = 2;
            break;
         case Op::CallResolve:
         case Op::Call:
            words = 4;
            break;
         default:
            break;
         }
         if (target <= ip && code[target] != Op::Breakpoint)
            return true;
         ip += words;
      }
      return false;
   }

   inline void StepBudget::check()
   {
      static bool checking = false;
      if (checking)
         return;
      checking = true;
      if (const char* why = overrun())
         CodeBlock::stopExecution(why);
      checking = false;
   }

   inline void StepBudget::install(bool breakpoints)
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      if (breakpoints)
      {
         CodeBlock::smDebugHooks.addCodeBlock = [](CodeBlock* block) { block->setAllBreaks(); };
         CodeBlock::smDebugHooks.executionStopped = [](CodeBlock*, U32) { check(); };
      }
      // Returns that pop a frame and console lines count as steps too:
      // loops that print, or call through the interpreter, are bounded even
      // where no breakpoint is.
      CodeBlock::smDebugHooks.popStackFrame = [] { check(); };
      Con::attachOutput([](ConsoleLevel, const char*) { check(); });
      // Text with a loop no breakpoint counts is not evaluated. With
      // breakpoints, evaluated text runs under a name (its function bodies
      // get breakpoints), in its own frame.
      static bool named = false;
      named = breakpoints;
      Con::addNativeFunction(
         "eval",
         [](SimObject*, S32, const char** argv) -> const char* {
            if (uncountedLoop(argv[1]))
            {
               Con::errorOfType(ConsoleTypeScript, "eval: a loop no step of the fuzz run counts; not run.");
               return "";
            }
            return Con::evalString(argv[1], false, named ? "fuzz-eval.cs" : nullptr);
         },
         "eval(consoleString) (its loops counted for fuzzing)", 2, 2);
   }

   // Runs the events the script scheduled, over ten seconds of sim time
   // (the step budget bounds what they can do).
   inline void runScheduledEvents()
   {
      for (int pass = 0; pass < 100; pass++)
         Sim::advanceBy(100);
   }

   // A fresh object system and tagged-string table for one script run.
   inline void freshWorld()
   {
      if (Sim::isStarted())
         Sim::stopSim();
      Sim::startSim();
      NetStringTable::destroyGlobal();
      NetStringTable::createGlobal();
   }
}

#include "K2D/k2dSceneGraph.h"
#include "qgl/textureManager.h"

namespace fuzz
{
   // Starts the engine and the texture manager (readers that make textures).
   inline void startTextures()
   {
      startEngine();
      if (!TextureManager::isCreated())
         TextureManager::create();
   }

   // Drops every texture an input made: the texture manager starts afresh.
   inline void resetTextures()
   {
      TextureManager::preDestroy();
      TextureManager::destroy();
      TextureManager::create();
   }

   // A scene graph registered with the object system, made in the caller's
   // slot on first use (each target keeps a graph of its own); null while it
   // cannot be registered.
   inline k2dSceneGraph* sceneGraph(k2dSceneGraph*& slot)
   {
      if (!slot)
      {
         slot = V_NEW k2dSceneGraph;
         if (!slot->addToSim())
            slot = nullptr;
      }
      return slot;
   }

   // Ends an input read into a scene: runs one frame, deletes every object
   // and forgets what the input left behind.
   inline void finishSceneInput(k2dSceneGraph* graph)
   {
      graph->processFrame(0.02f);
      graph->clearScene(true);
      graph->processSafeDeletes(true);
      endInput();
   }
}
