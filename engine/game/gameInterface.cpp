// The game object's event queues, posting and dispatch. The journal half of
// the game object is in journal.cpp.
#include "game/gameInterface.h"

#include "core/fileStream.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"

GameInterface* gGame = nullptr;

namespace
{
   // The lock of the event queues, one for the process, created on first use
   // (any thread may post, so creation must be safe from any thread).
   void* queueMutex()
   {
      static void* mutex = Mutex::create();
      return mutex;
   }

   // The game objects constructed so far, innermost last; gGame is the last.
   // A second object (tests) takes over and gives the pointer back when it
   // goes.
   GameInterface* gPreviousGame[8];
   U32 gGameDepth = 0;

   // The smallest record each type's handler reads.
   U32 minimumEventSize(U32 type)
   {
      switch (type)
      {
      case EVT_INPUT:
         return sizeof(InputEventData);
      case EVT_MOUSE_MOVE:
         return sizeof(MouseMoveEventData);
      case EVT_PACKET_RECEIVE:
         return PacketEventData::HeaderSize;
      case EVT_TIME:
         return sizeof(TimeEventData);
      case EVT_QUIT:
         return sizeof(QuitEventData);
      case EVT_CONSOLE_LINE:
         return ConsoleLineEventData::HeaderSize;
      case EVT_CONNECTED_RECEIVE:
         return ConnectedReceiveEventData::HeaderSize;
      case EVT_CONNECTED_ACCEPT:
         return sizeof(ConnectedAcceptEventData);
      case EVT_CONNECTED_NOTIFY:
         return sizeof(ConnectedNotifyEventData);
      default:
         return sizeof(EventHeader);
      }
   }

   // The largest record each type's handler can take: a datagram or a run of
   // stream bytes is at most 1500 bytes, and the handlers copy them into
   // buffers of that size. The other handlers read a fixed layout or clamp
   // what they read themselves.
   U32 maximumEventSize(U32 type)
   {
      switch (type)
      {
      case EVT_PACKET_RECEIVE:
         return PacketEventData::HeaderSize + PacketEventData::MaxDataSize;
      case EVT_CONNECTED_RECEIVE:
         return ConnectedReceiveEventData::HeaderSize + ConnectedReceiveEventData::MaxDataSize;
      default:
         return 0xFFFF;
      }
   }
}

GameInterface::GameInterface() : mCurrentQueue(&mEventQueue1)
{
   queueMutex();
   if (gGameDepth < V_ARRAY_COUNT(gPreviousGame))
      gPreviousGame[gGameDepth] = gGame;
   gGameDepth++;
   gGame = this;
}

GameInterface::~GameInterface()
{
   {
      MutexLocker lock(queueMutex());
      for (U32 q = 0; q < 2; q++)
      {
         Vector<EventHeader*>& queue = q == 0 ? mEventQueue1 : mEventQueue2;
         for (U32 i = 0; i < queue.size(); i++)
            V_FREE(queue[i]);
         queue.clear();
      }
   }
   if (gGame == this)
   {
      if (gGameDepth > 0)
         gGameDepth--;
      gGame = gGameDepth < V_ARRAY_COUNT(gPreviousGame) ? gPreviousGame[gGameDepth] : nullptr;
   }
}

S32 GameInterface::runMain(S32, const char**)
{
   return 0;
}

void GameInterface::flushTextures()
{
}

void GameInterface::restoreTextures()
{
}

void GameInterface::redrawWindow()
{
}

void GameInterface::queueEvent(const EventHeader* event)
{
   if (!event || event->size < sizeof(EventHeader))
      return;
   // A journal being played supplies the events; only a request to quit
   // still comes from outside.
   if (mJournalMode == JournalPlaying && event->type != EVT_QUIT)
      return;

   MutexLocker lock(queueMutex());
   EventHeader* copy = static_cast<EventHeader*>(V_ALLOC(event->size));
   memCopy(copy, event, event->size);
   mCurrentQueue->push_back(copy);
}

void GameInterface::processEvents()
{
   Vector<EventHeader*>* taken;
   {
      MutexLocker lock(queueMutex());
      taken = mCurrentQueue;
      mCurrentQueue = taken == &mEventQueue1 ? &mEventQueue2 : &mEventQueue1;
   }
   // Only the events taken now are handled; should a handler process
   // events itself, whatever lands in this queue meanwhile stays queued.
   U32 count = taken->size();
   for (U32 i = 0; i < count; i++)
   {
      EventHeader* event = (*taken)[i];
      // A recorded event goes to the journal as it is handed over, so the
      // values its handler journals follow it, and playback, which hands
      // each record over the moment it reads it, finds them there. Written
      // when posted, the records of everything else posted in the same pass
      // would come between.
      if (mJournalMode == JournalRecording && !mJournalWriteFailed)
      {
         FileStream& stream = journalStream();
         stream.writeBytes(event->size, event);
         stream.flush();
      }
      dispatchEvent(event);
      V_FREE(event);
   }
   MutexLocker lock(queueMutex());
   U32 left = taken->size() - count;
   for (U32 i = 0; i < left; i++)
      (*taken)[i] = (*taken)[count + i];
   taken->setSizeNoShrink(left);
}

void GameInterface::dispatchEvent(const EventHeader* event)
{
   if (!event || !mRunning || PlatformAssert::isProcessing())
      return;
   // A record too short or too long for its type (a damaged journal, a
   // faulty poster) is not handed on: its handler would read past it, or
   // past the buffer it copies the payload into.
   if (event->size < minimumEventSize(event->type) || event->size > maximumEventSize(event->type))
      return;

   switch (event->type)
   {
   case EVT_INPUT:
      onInputEvent(reinterpret_cast<const InputEventData*>(event));
      break;
   case EVT_MOUSE_MOVE:
      onMouseMoveEvent(reinterpret_cast<const MouseMoveEventData*>(event));
      break;
   case EVT_PACKET_RECEIVE:
      onPacketReceiveEvent(reinterpret_cast<const PacketEventData*>(event));
      break;
   case EVT_TIME:
      onTimeEvent(reinterpret_cast<const TimeEventData*>(event));
      break;
   case EVT_QUIT:
      onQuitEvent();
      break;
   case EVT_CONSOLE_LINE:
      onConsoleEvent(reinterpret_cast<const ConsoleLineEventData*>(event));
      break;
   case EVT_CONNECTED_RECEIVE:
      onConnectedReceiveEvent(reinterpret_cast<const ConnectedReceiveEventData*>(event));
      break;
   case EVT_CONNECTED_ACCEPT:
      onConnectedAcceptEvent(reinterpret_cast<const ConnectedAcceptEventData*>(event));
      break;
   case EVT_CONNECTED_NOTIFY:
      onConnectedNotifyEvent(reinterpret_cast<const ConnectedNotifyEventData*>(event));
      break;
   default:
      break;
   }
}

void GameInterface::onPacketReceiveEvent(const PacketEventData*)
{
}

void GameInterface::onMouseMoveEvent(const MouseMoveEventData*)
{
}

void GameInterface::onInputEvent(const InputEventData*)
{
}

void GameInterface::onQuitEvent()
{
}

void GameInterface::onTimeEvent(const TimeEventData*)
{
}

void GameInterface::onConsoleEvent(const ConsoleLineEventData*)
{
}

void GameInterface::onConnectedAcceptEvent(const ConnectedAcceptEventData*)
{
}

void GameInterface::onConnectedReceiveEvent(const ConnectedReceiveEventData*)
{
}

void GameInterface::onConnectedNotifyEvent(const ConnectedNotifyEventData*)
{
}

U32 GameInterface::pendingEventCount()
{
   MutexLocker lock(queueMutex());
   return mEventQueue1.size() + mEventQueue2.size();
}
