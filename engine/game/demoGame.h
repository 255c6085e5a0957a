// DemoGame: the program's game object. Its runMain is the program's main
// function (start-up, the main loop, shutdown); its handlers route input to
// the action maps and the canvas, packets to the network interface, console
// lines to the script evaluator, and the time event drives the clocks, the
// tickable objects, the network pumps and the frame.
#pragma once

#include "game/gameInterface.h"

class DemoGame : public GameInterface
{
public:
   S32 runMain(S32 argc, const char** argv) override;

   void flushTextures() override;
   void restoreTextures() override;
   void redrawWindow() override;

   void onPacketReceiveEvent(const PacketEventData* event) override;
   void onMouseMoveEvent(const MouseMoveEventData* event) override;
   void onInputEvent(const InputEventData* event) override;
   void onQuitEvent() override;
   void onTimeEvent(const TimeEventData* event) override;
   void onConsoleEvent(const ConsoleLineEventData* event) override;
   void onConnectedAcceptEvent(const ConnectedAcceptEventData* event) override;
   void onConnectedReceiveEvent(const ConnectedReceiveEventData* event) override;
   void onConnectedNotifyEvent(const ConnectedNotifyEventData* event) override;

   // One pass of the main loop: journal, network, platform, telnet console
   // and debugger, time manager, events; each a profiler block inside
   // "MainLoop".
   void mainLoopPass();
};

// The game's control variables ($timeScale, $timeAdvance, $frameSkip).
extern F32 gTimeScale;
extern S32 gTimeAdvance;
extern S32 gFrameSkip;

// While clear, the time event draws no frame (the display is switched away).
extern bool renderingAllowed;

// What the time events did so far (they only grow during a run).
struct GameClockStats
{
   U32 serverTime;       // running total of time steps (ms)
   U32 frameCounter;     // time events that rendered
   U32 fullFrames;       // of them, frames drawn fully
   U32 preRenderFrames;  // of them, frames that only pre-rendered
};
GameClockStats getGameClockStats();

// Tick count of the last sound update.
extern U32 lastSoundUpdate;

// Publishes $fps::real and $fps::virtual from the smoothed frame times.
void updateFps();
