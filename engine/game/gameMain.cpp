// Start-up and shutdown of the engine in their fixed orders, the entry
// script, the display hooks, and the script functions for version
// information, journal control, time and a few platform services.
#include "game/gameMain.h"

#include "audio/redbook.h"
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "console/telnetConsole.h"
#include "console/telnetDebugger.h"
#include "core/chunkFile.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/demoGame.h"
#include "game/net/serverQuery.h"
#include "gui/core/guiCanvas.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformCPU.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "platform/timeManager.h"
#include "qgl/gBitmap.h"
#include "qgl/gFont.h"
#include "qgl/gOldFont.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"
#include "sim/actionMap.h"
#include "sim/netStringTable.h"
#include "ts/tsShape.h"

namespace
{
   // 3145728 bytes is 3 * 1024 * 1024, or 3 MiB, reserved once by startLibraries and released by
   // stopLibraries.
   const U32 FrameAllocatorSize = 3145728;
}

// Brings the libraries up so that each finds what it uses already there. stopLibraries takes them
// down in nearly the reverse order, so a library added here needs its place in both.
bool startLibraries()
{
   // Sockets come first because they are the one step whose failure ends the start: returning here
   // leaves no other library to undo.
   if (!Sockets::startup())
   {
      Platform::alertBox("Network Error", "Unable to initialize the network... aborting.");
      return false;
   }

   PlatformAssert::create();
   FrameAllocator::init(FrameAllocatorSize);
   StringTable::create();
   TextureManager::create();
   ResourceManager::create();
   // The resource types are registered once the resource manager exists and before the entry
   // script can ask for a bitmap, font or shape.
   GBitmap::registerResourceTypes();
   GOldFont::registerResourceType();
   GFont::registerResourceType();
   registerShapeResourceType();

   Con::startConsole();
   NetStringTable::createGlobal();
   TelnetConsole::startUp();
   TelnetDebugger::startUp();

   Processor::init();
   Math::init(0);

   Platform::startUp();
   RedBook::startUp();

   // Binding hands the console the address of the engine's own variable, so it has to follow
   // startConsole, and the variable must outlive the console.
   Con::bindVariable("Pref::backgroundSleepTime", TypeS32, &gBackgroundSleepTime);
   Con::bindVariable("Pref::timeManagerProcessInterval", TypeS32, &gTimeManagerProcessInterval);
   return true;
}

void stopLibraries()
{
   // Resources are purged while the texture manager, platform and console are still up, since
   // freeing them may involve any of these.
   if (gResourceManager)
      gResourceManager->purge();
   RedBook::shutDown();
   // Textures go down in two steps: this one before the platform closes, and destroy after the
   // resource manager is gone.
   TextureManager::preDestroy();
   Platform::closeDown();
   TelnetDebugger::shutDown();
   TelnetConsole::shutDown();
   NetStringTable::destroyGlobal();
   Con::stopConsole();
   ResourceManager::destroy();
   TextureManager::destroy();
   StringTable::destroy();
   FrameAllocator::destroy();
   PlatformAssert::destroy();
   Sockets::shutdown();
}

// False comes only from loadMainScript, and by then the object system is already running.
bool startGame(S32 argc, const char** argv, S32* failureExitCode)
{
   Con::writeFloatVariable("Video::texResidentPercentage", -1.0f);
   Con::writeIntVariable("Video::textureCacheMisses", -1);

   // These are bound before the entry script runs, so its first lines can already read and set
   // them.
   Con::bindVariable("timeScale", TypeF32, &gTimeScale);
   Con::bindVariable("timeAdvance", TypeS32, &gTimeAdvance);
   Con::bindVariable("frameSkip", TypeS32, &gFrameSkip);
   Con::bindVariable("Video::numTexelsLoaded", TypeS32, &TextureManager::smTexelsLoaded);

   registerMasterServerAddress();

   // The object system must run before the action map is registered under its name and placed in
   // the active set.
   Sim::startSim();
   ActionMap* globalMap = V_NEW ActionMap;
   globalMap->addToSim("GlobalActionMap");
   Sim::activeActionMapSet()->moveToEnd(globalMap);

   SimChunk::initChunkMappings();

   return loadMainScript(argc, argv, failureExitCode);
}

bool loadMainScript(S32 argc, const char** argv, S32* failureExitCode)
{
   // Zero covers the case where neither file opens; only a script that fails to compile raises it
   // to 1 below.
   if (failureExitCode)
      *failureExitCode = 0;
   FileStream file;
   const char* name = nullptr;
   // The tests run left to right, so argv[1] is read only when it exists. The successful open is
   // also the one the read below uses; a named file that does not open falls through to main.cs.
   if (argc > 1 && argv[1] && argv[1][0] && file.openPath(argv[1], File::Read))
      name = argv[1];
   else if (file.openPath("main.cs", File::Read))
      name = "main.cs";
   else
   {
      char message[1024];
      strFormat(message, sizeof(message), "Failed to open \"%s\".", "main.cs");
      Platform::alertBox("Error", message);
      return false;
   }

   // Font caches go to a "fonts" folder beside the entry script unless the
   // game names another.
   char fontFolder[1024];
   // For "demo/main.cs" the slash is at offset 4, so the first 4 characters are kept and the
   // folder is "demo/fonts". Plain "main.cs" has no slash and gives "fonts".
   const char* slash = strFindLastChar(name, '/');
   if (slash)
      strFormat(fontFolder, sizeof(fontFolder), "%.*s/fonts", S32(slash - name), name);
   else
      strCopy(fontFolder, "fonts");
   // An entry script outside the folders the game may write to must not take the caches there, so
   // the plain folder is used instead.
   GFont::setDefaultCacheFolder(Platform::isSafeWritePath(fontFolder) ? fontFolder : "fonts");

   U32 size = file.length();
   // The extra byte holds the terminating zero. A failed read sets size to 0, so the script then
   // runs as empty text.
   char* text = static_cast<char*>(V_ALLOC(size + 1));
   if (!file.readBytes(size, text))
      size = 0;
   file.closeFile();
   text[size] = 0;
   // Evaluated as the console evaluates text, in a frame of its own.
   bool compiled = true;
   CodeBlock* block = V_NEW CodeBlock();
   // The name is interned because it may point into argv, while the text is freed right after the
   // run. The flag starts true and is cleared by a syntax error.
   block->runSource(gStringTable->intern(name), text, false, -1, &compiled);
   V_FREE(text);
   if (compiled)
      return true;
   // Nothing past the error ran, so nothing can end the run from script:
   // the game does not start, and the program says it failed.
   if (failureExitCode)
      *failureExitCode = 1;
   return false;
}

// onExit runs first so that the script can still reach its objects.
void shutdownGame()
{
   Con::executeArgs(1, "onExit");
   Sim::stopSim();
}

// Direct input is released before the input manager; resumeGameInput goes the other way round.
// Each step is guarded by its current state, so a repeated call does no harm.
void suspendGameInput(bool clearRendering)
{
   if (Input::isDirectInputLive())
      Input::deactivateDirectInput();
   if (Input::isManagerEnabled())
      Input::disableManager();
   // With clearRendering false the flag keeps its value, while resumeGameInput sets it to true in
   // either case.
   if (clearRendering)
      renderingAllowed = false;
}

void resumeGameInput()
{
   if (!Input::isManagerEnabled())
      Input::enableManager();
   // The activation takes direct input back.
   if (!Input::isDirectInputLive())
      Platform::activateGameWindow();
   // Rendering is allowed again before the waiting textures are made and the canvas is reset.
   renderingAllowed = true;
   // Textures made while rendering was off are made now.
   TextureManager::makeWaitingTextures();
   // The game can resume without a canvas, for example before a script has created one.
   if (gCanvas)
      gCanvas->reset();
}

// ---------------------------------------------------------------------------
// Script functions

ConsoleFunctionGroupBegin(CompileInformation, "Functions to get version information about the current executable.");

ConsoleFunction(isDebugBuild, bool, 1, 1,
                "isDebugBuild() - Returns true if the script is running in a debug Velmira executable")
{
   return false;
}

ConsoleFunction(getVersionNumber, S32, 1, 1, "Get the version of the build, as a string.")
{
   return 1420;
}

ConsoleFunction(getVersionString, const char*, 1, 1, "Get the version of the build, as a string.")
{
   return "Velmira Builder 1.1.0 (Velmira Engine 1.4.2)";
}

ConsoleFunction(getCompileTimeString, const char*, 1, 1, "Get the time of compilation.")
{
   return "Nov  8 2006 at 10:07:58";
}

ConsoleFunction(getBuildString, const char*, 1, 1, "Get the type of build, \"Debug\" or \"Release\".")
{
   return "Release";
}

ConsoleFunctionGroupEnd(CompileInformation);

ConsoleFunctionGroupBegin(Platform, "General platform functions.");

// The two counts include the function's own name in argv[0], so 2, 2 means exactly one argument,
// argv[1].
ConsoleFunction(lockMouse, void, 2, 2, "(bool isLocked)Lock the mouse (or not, depending on the argument's value) to the window.")
{
   Platform::setMouseLock(strToBool(argv[1]));
}

ConsoleFunction(setNetPort, bool, 2, 2, "(int port)Set the network port for the game to use.")
{
   ScriptNumbers numbers("setNetPort()");
   const S32 port = numbers.port(argv[1]);
   // ok() is tested first, so a refused argument never reaches the narrowing to U16 or the socket
   // call.
   return numbers.ok() && Sockets::openDatagramPort(U16(port));
}

ConsoleFunction(saveJournal, void, 2, 2, "(string filename)Save the journal to the specified file.")
{
   char path[1024];
   // A path that does not expand is passed on as typed; recordJournal checks it again and reports
   // a file it cannot open.
   if (gGame)
      gGame->recordJournal(Con::expandGamePath(path, sizeof(path), argv[1]) ? path : argv[1]);
}

// The break flag takes effect when the journal runs out: endPlayback then stops the main loop.
// Left out, it is false and the game goes on with live input.
ConsoleFunction(playJournal, void, 2, 3,
                "(string filename, bool break=false)Begin playback of a journal from a specified field, optionally "
                "breaking at the start.")
{
   char path[1024];
   if (gGame)
      gGame->replayJournal(Con::expandGamePath(path, sizeof(path), argv[1]) ? path : argv[1],
                           argc > 2 && strToBool(argv[2]));
}

ConsoleFunction(getSimTime, S32, 1, 1,
                "Return the current sim time in milliseconds.\n\nSim time is time since the game started.")
{
   // An S32 holds at most 2147483647 milliseconds, a little under 25 days.
   return S32(Sim::getCurrentTime());
}

ConsoleFunction(getRealTime, S32, 1, 1,
                "Return the current real time in milliseconds.\n\nReal time is platform defined; typically time "
                "since the computer booted.")
{
   return S32(Platform::getRealMilliseconds());
}

ConsoleFunctionGroupEnd(Platform);

ConsoleFunctionGroupBegin(GameFunctions, "General game functionality.");

ConsoleFunction(screenShot, void, 3, 3, "(string file, string format)Take a screenshot.\n\n@param format One of JPEG or PNG.")
{
   // Without a canvas there is no frame to read; nothing is written.
   if (!gCanvas)
   {
      Con::error("screenShot - no canvas exists; nothing to capture.");
      return;
   }
   char path[1024];
   FileStream file;
   // The order matters: the path is expanded, then checked, and only then are folders made and the
   // file opened, so a refused path leaves nothing on disk.
   if (!Con::expandGamePath(path, sizeof(path), argv[1]) || !Platform::isSafeWritePath(path) ||
       !Platform::makeDirectories(path) || !file.openPath(path, File::Write))
   {
      Con::print("Failed to open file '%s'.", argv[1]);
      return;
   }
   // The frame is drawn again and read from the buffer it was drawn in: a
   // presented frame's front buffer reads as black under many window systems.
   GBitmap* bitmap = gCanvas->readFrame();
   // The file is already open by now, so it has to be closed on this way out too.
   if (!bitmap)
   {
      file.closeFile();
      return;
   }
   // Only "JPEG" selects that format; "PNG" and any other word, such as "JPG", give a PNG.
   if (strCompare(argv[2], "JPEG") == 0)
      bitmap->saveJpeg(file);
   else
      bitmap->savePng(file);
   // Closing comes before the registration below, so the resource manager learns of a finished
   // file.
   file.closeFile();
   // readFrame hands the bitmap over to the caller, which must delete it.
   delete bitmap;
   if (gResourceManager)
      gResourceManager->registerWrittenFile(path);
}

ConsoleFunctionGroupEnd(GameFunctions);
