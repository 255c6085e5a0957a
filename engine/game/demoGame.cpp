// The program's game object: main function, main loop and event handlers.
#include "game/demoGame.h"

#include "audio/audio.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simSet.h"
#include "console/telnetConsole.h"
#include "console/telnetDebugger.h"
#include "core/iTickable.h"
#include "game/gameMain.h"
#include "game/net/tcpObject.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "platform/timeManager.h"
#include "qgl/textureManager.h"
#include "sim/actionMap.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"

#include <cmath>

// The one game object, constructed at load.
DemoGame gDemoGame;

F32 gTimeScale = 1.0f;
S32 gTimeAdvance = 0;
S32 gFrameSkip = 0;
bool renderingAllowed = true;
U32 lastSoundUpdate = 0;

namespace
{
   // The longest time step one time event may make: bounds the catch-up
   // after a stall.
   const U32 MaxElapsedMs = 1024;
   const U32 SoundUpdateIntervalMs = 125;

   // The server clock: running total of steps, and the tick mark it is
   // compared with (it stays 0).
   struct ServerProcess
   {
      U32 total = 0;
      U32 tickMark = 0;
   };
   ServerProcess gServerProcess;

   U32 gFrameCounter = 0;
   U32 gFullFrames = 0;
   U32 gPreRenderFrames = 0;

   struct FpsState
   {
      F32 startRealTime = 0.0f;
      F32 startVirtualTime = 0.0f;
      F32 lastRealTime = 0.0f;
      F32 lastVirtualTime = 0.0f;
      F32 smoothedRealFrameTime = 0.0f;
      F32 smoothedVirtualFrameTime = 0.0f;
      F32 frameCount = 0.0f;
      F32 nextPublishTime = 0.0f;
      bool initialized = false;
   };
   FpsState gFps;

   // The step of one time event: timeAdvance when set, else the elapsed time
   // scaled and truncated toward zero. A negative result (a negative scale or
   // advance) moves nothing: time does not run backwards, and as an unsigned
   // step it would run the clocks weeks ahead.
   U32 timeStep(U32 elapsed)
   {
      F64 step = F64(gTimeAdvance);
      if (gTimeAdvance == 0)
      {
         // timeScale is stored as an F32, which holds most decimal scales
         // only approximately (0.7 is 0.699999988, 0.21 is 0.209999993), so
         // a product that should be whole can land a hair below it: 10 x 0.7
         // would truncate to 6, 300 x 0.21 to 62. Whether rounding the
         // product back to F32 rescues it depends on the values and on how
         // the compiler evaluates it, so the product is taken exactly (in
         // F64) and forgiven up to twice the F32 storage error of the scale
         // before it is truncated. That slack is far below the precision a
         // decimal scale can carry in an F32, so a product that is
         // genuinely short of a whole millisecond still truncates down.
         F64 scaled = F64(elapsed) * F64(gTimeScale);
         step = std::trunc(scaled + std::fabs(scaled) * 0x1p-23);
      }
      if (!(step > 0.0))
         return 0;
      if (step > F64(S32_MAX_VALUE))
         return U32(S32_MAX_VALUE);
      return U32(step);
   }
}

GameClockStats getGameClockStats()
{
   GameClockStats stats;
   stats.serverTime = gServerProcess.total;
   stats.frameCounter = gFrameCounter;
   stats.fullFrames = gFullFrames;
   stats.preRenderFrames = gPreRenderFrames;
   return stats;
}

S32 DemoGame::runMain(S32 argc, const char** argv)
{
   if (!startLibraries())
      return 0;

   Con::writeIntVariable("Game::argc", argc);
   for (S32 i = 0; i < argc; i++)
   {
      char name[32];
      strFormat(name, sizeof(name), "Game::argv%d", i);
      Con::writeVariable(name, argv[i]);
   }

   S32 failureExitCode = 0;
   if (!startGame(argc, argv, &failureExitCode))
   {
      Platform::alertBox("Error", "Failed to initialize game, shutting down.");
      shutdownGame();
      stopLibraries();
      closeJournal();
      return failureExitCode;
   }

   while (mRunning)
      mainLoopPass();

   shutdownGame();
   stopLibraries();
   closeJournal();

   if (mRestartRequested)
      Platform::relaunchSelf();
   return 0;
}

void DemoGame::mainLoopPass()
{
   PROFILE_START(MainLoop);

   PROFILE_START(JournalMain);
   replayNextJournalEvent();
   PROFILE_END();

   PROFILE_START(NetProcessMain);
   Sockets::pollDatagrams();
   PROFILE_END();

   PROFILE_START(PlatformProcessMain);
   Platform::process();
   PROFILE_END();

   PROFILE_START(TelconsoleProcessMain);
   if (gTelnetConsole)
      gTelnetConsole->poll();
   PROFILE_END();

   PROFILE_START(TelDebuggerProcessMain);
   if (gTelnetDebugger)
      gTelnetDebugger->poll();
   PROFILE_END();

   PROFILE_START(TimeManagerProcessMain);
   gTimeManager.process();
   PROFILE_END();

   PROFILE_START(GameProcessEvents);
   processEvents();
   PROFILE_END();

   PROFILE_END();
}

void DemoGame::flushTextures()
{
   TextureManager::releaseGLTextures();
}

void DemoGame::restoreTextures()
{
   TextureManager::resurrect();
}

void DemoGame::redrawWindow()
{
   if (gCanvas)
      gCanvas->reset();
}

void DemoGame::onPacketReceiveEvent(const PacketEventData* event)
{
   if (gNetInterface)
      gNetInterface->processPacket(event);
}

void DemoGame::onMouseMoveEvent(const MouseMoveEventData* event)
{
   if (gCanvas)
      gCanvas->dispatchMouseMove(event);
}

void DemoGame::onInputEvent(const InputEventData* event)
{
   PROFILE_START(ProcessInputEvent);
   if (!ActionMap::handleEventGlobal(event) && !(gCanvas && gCanvas->dispatchInputEvent(event)))
      ActionMap::handleEvent(event);
   PROFILE_END();
}

void DemoGame::onQuitEvent()
{
   mRunning = false;
}

void DemoGame::onConsoleEvent(const ConsoleLineEventData* event)
{
   if (!Sim::isStarted())
      return;
   // The line is whatever the record holds, up to its terminator or its end
   // (a damaged record may lack the terminator).
   U32 available = event->header.size - ConsoleLineEventData::HeaderSize;
   if (available > ConsoleLineEventData::MaxDataSize)
      available = ConsoleLineEventData::MaxDataSize;
   U32 length = 0;
   while (length < available && event->data[length])
      length++;
   char line[ConsoleLineEventData::MaxDataSize + 1];
   memCopy(line, event->data, length);
   line[length] = 0;

   // Runs as script, through eval, at the next sim advance.
   const char* argv[2] = {"eval", line};
   SimConsoleEvent* call = V_NEW SimConsoleEvent(2, argv, false);
   Sim::queueEvent(Sim::rootGroup(), call, Sim::getCurrentTime());
}

// The stream-socket events go to the script TCP objects, found by handle.
void DemoGame::onConnectedAcceptEvent(const ConnectedAcceptEventData* event)
{
   TCPObject::dispatchAcceptEvent(event);
}

void DemoGame::onConnectedReceiveEvent(const ConnectedReceiveEventData* event)
{
   TCPObject::dispatchReceiveEvent(event);
}

void DemoGame::onConnectedNotifyEvent(const ConnectedNotifyEventData* event)
{
   TCPObject::dispatchNotifyEvent(event);
}

void DemoGame::onTimeEvent(const TimeEventData* event)
{
   PROFILE_START(ProcessTimeEvent);

   U32 elapsed = event->elapsedTime;
   if (elapsed > MaxElapsedMs)
      elapsed = MaxElapsedMs;
   U32 step = timeStep(elapsed);

   Platform::advanceFrameClock(elapsed);

   PROFILE_START(ServerProcess);
   gServerProcess.total += step;
   bool serverStepDue = (gServerProcess.total & ~U32(31)) != gServerProcess.tickMark;
   PROFILE_END();

   PROFILE_START(ServerNetProcess);
   if (serverStepDue)
      NetConnection::pumpConnectionsToClients();
   PROFILE_END();

   PROFILE_START(SimAdvanceTime);
   if (Sim::isStarted())
      Sim::advanceBy(step);
   PROFILE_END();

   PROFILE_START(ClientProcess);
   ITickable::advanceAll(step);
   U32 now = Platform::getRealMilliseconds();
   if (now - lastSoundUpdate >= SoundUpdateIntervalMs)
   {
      updateSoundSources();
      lastSoundUpdate = now;
   }
   PROFILE_END();

   PROFILE_START(ClientNetProcess);
   NetConnection::pumpConnectionsToServer();
   PROFILE_END();

   if (gCanvas && renderingAllowed)
   {
      bool preRenderOnly = gFrameSkip != 0 && S64(gFrameCounter) % S64(gFrameSkip) != 0;
      PROFILE_START(RenderFrame);
      gCanvas->drawFrame(preRenderOnly, true);
      PROFILE_END();
      gFrameCounter++;
      if (preRenderOnly)
         gPreRenderFrames++;
      else
         gFullFrames++;
   }

   if (gNetInterface)
      gNetInterface->checkConnectionTimers();

   updateFps();

   PROFILE_END();
   Con::writeFloatVariable("Sim::Time", F32(Platform::getFrameClockMs() / 1000.0));
}

void updateFps()
{
   F32 realTime = F32(Platform::getRealMilliseconds() / 1000.0);
   F32 virtualTime = F32(Platform::getFrameClockMs() / 1000.0);

   if (!gFps.initialized)
   {
      gFps.startRealTime = realTime;
      gFps.startVirtualTime = virtualTime;
      gFps.nextPublishTime = realTime + 0.25f;
      gFps.lastRealTime = gFps.lastVirtualTime = 0.0f;
      gFps.smoothedRealFrameTime = gFps.smoothedVirtualFrameTime = 0.0f;
      gFps.frameCount = 0.0f;
      gFps.initialized = true;
   }

   gFps.frameCount += 1.0f;
   if (gFps.frameCount > 1.0f)
   {
      gFps.smoothedRealFrameTime = (realTime - gFps.lastRealTime) * 0.07f + gFps.smoothedRealFrameTime * 0.93f;
      gFps.smoothedVirtualFrameTime =
         (virtualTime - gFps.lastVirtualTime) * 0.07f + gFps.smoothedVirtualFrameTime * 0.93f;
   }
   gFps.lastRealTime = realTime;
   gFps.lastVirtualTime = virtualTime;

   if (realTime - gFps.nextPublishTime > 0.5f)
   {
      // A frame time of 0 (no time passed) shows as 0 frames per second.
      char text[32];
      F32 real = gFps.smoothedRealFrameTime;
      F32 frameClock = gFps.smoothedVirtualFrameTime;
      strFormat(text, sizeof(text), "%4.1f", real > 0.0f ? 1.0 / real : 0.0);
      Con::writeVariable("fps::real", text);
      strFormat(text, sizeof(text), "%4.1f", frameClock > 0.0f ? 1.0 / frameClock : 0.0);
      Con::writeVariable("fps::virtual", text);
      gFps.nextPublishTime = realTime + 0.25f;
   }
}
