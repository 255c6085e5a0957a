// The game object: receives every event record from outside (any thread may
// post), queues it, and once per main-loop pass dispatches the queued records
// in posting order to one handler per event type. It also holds the journal
// that records and replays a run, and the running and restart flags the main
// loop obeys. The program has one, a DemoGame (game/demoGame.h), constructed
// at load; gGame points to it.
#pragma once

#include "core/tVector.h"
#include "platform/event.h"
#include "platform/types.h"

class FileStream;

class GameInterface
{
public:
   enum JournalMode
   {
      JournalOff = 0,
      JournalRecording = 1,
      JournalPlaying = 2,
   };

   GameInterface();
   virtual ~GameInterface();

   // The program's main function; the base does nothing and returns 0.
   virtual S32 runMain(S32 argc, const char** argv);

   // Display changes: GL textures go and come back.
   virtual void flushTextures();
   virtual void restoreTextures();
   // The whole window is to be repainted.
   virtual void redrawWindow();

   // Posts an event (any thread). The record's header.size bytes are copied.
   // While a journal plays, every event but the quit event is dropped.
   virtual void queueEvent(const EventHeader* event);
   // Dispatches the queued events in posting order (main thread). Events
   // posted meanwhile wait for the next call. While a journal records, each
   // record is written to it just before its handler runs.
   virtual void processEvents();
   // Hands one record to its handler; nothing happens once the game stopped
   // running or while an assertion is being handled.
   virtual void dispatchEvent(const EventHeader* event);

   virtual void onPacketReceiveEvent(const PacketEventData* event);
   virtual void onMouseMoveEvent(const MouseMoveEventData* event);
   virtual void onInputEvent(const InputEventData* event);
   virtual void onQuitEvent();
   virtual void onTimeEvent(const TimeEventData* event);
   virtual void onConsoleEvent(const ConsoleLineEventData* event);
   virtual void onConnectedAcceptEvent(const ConnectedAcceptEventData* event);
   virtual void onConnectedReceiveEvent(const ConnectedReceiveEventData* event);
   virtual void onConnectedNotifyEvent(const ConnectedNotifyEventData* event);

   // ---- flags
   bool isRunning() const { return mRunning; }
   void setRunning(bool running) { mRunning = running; }
   bool isRestartRequested() const { return mRestartRequested; }
   void setRestartRequested(bool restart) { mRestartRequested = restart; }

   // ---- journal (game/journal.cpp)
   S32 getJournalMode() const { return mJournalMode; }
   bool isJournalRecording() const { return mJournalMode == JournalRecording; }
   bool isJournalPlaying() const { return mJournalMode == JournalPlaying; }
   bool getJournalBreak() const { return mJournalBreak; }

   // Starts recording into the named file (an existing file is replaced). A
   // file that cannot be opened is reported and nothing is recorded.
   void recordJournal(const char* fileName);
   // Starts playing back the named journal; with breakFlag the program ends
   // when the journal does.
   void replayJournal(const char* fileName, bool breakFlag);
   // The one journal stream, shared by recording and playback.
   FileStream& journalStream();
   void journalWriteU32(U32 value);
   bool journalReadU32(U32* value);
   void journalWriteBytes(U32 length, const void* bytes);
   bool journalReadBytes(U32 length, void* bytes);
   // One main-loop pass of playback: reads the next recorded event and
   // dispatches it at once.
   void replayNextJournalEvent();
   // Closes the journal file and switches journalling off (program end).
   void closeJournal();

   // Queued events not yet dispatched (both queues).
   U32 pendingEventCount();

   GameInterface(const GameInterface&) = delete;
   GameInterface& operator=(const GameInterface&) = delete;

protected:
   S32 mJournalMode = JournalOff;
   bool mRunning = true;
   bool mJournalBreak = false;
   bool mRestartRequested = false;

private:
   void endPlayback();

   Vector<EventHeader*> mEventQueue1;
   Vector<EventHeader*> mEventQueue2;
   Vector<EventHeader*>* mCurrentQueue;
   // Recording could not open its file: every write is skipped.
   bool mJournalWriteFailed = false;
};

// The one game object.
extern GameInterface* gGame;
