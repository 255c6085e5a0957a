// Journal playback over any bytes: every record is handed back as an event
// and the side values are read between them, until playback ends.
#include "fuzzHarness.h"

#include "game/gameInterface.h"
#include "platform/event.h"

#include <cstring>

namespace
{
   // Takes the events as a game would, without running anything.
   class PlaybackGame : public GameInterface
   {
   public:
      // Closes a journal still playing when the pass cap ends the loop; the inner block around the
      // game makes this run before endInput.
      ~PlaybackGame() override { closeJournal(); }
      void onConsoleEvent(const ConsoleLineEventData* event) override { seen += strlen(event->data); }
      void onTimeEvent(const TimeEventData* event) override { seen += event->elapsedTime; }
      void onInputEvent(const InputEventData* event) override { seen += event->controlCode; }
      void onMouseMoveEvent(const MouseMoveEventData* event) override { seen += U32(event->x); }
      // The handlers read what the record's size claims, as the game's do.
      void onPacketReceiveEvent(const PacketEventData* event) override
      {
         seen += sum(event->data, event->header.size, PacketEventData::HeaderSize);
      }
      void onConnectedReceiveEvent(const ConnectedReceiveEventData* event) override
      {
         seen += sum(event->data, event->header.size, ConnectedReceiveEventData::HeaderSize);
      }
      static U64 sum(const U8* bytes, U32 recordSize, U32 headerSize)
      {
         // A record size below the header size gives no payload. The subtraction is unsigned, so a
         // size of 3 with a header of 8 would otherwise wrap to 4294967291 bytes.
         U32 count = recordSize > headerSize ? recordSize - headerSize : 0;
         U64 total = 0;
         for (U32 i = 0; i < count; i++)
            total += bytes[i];
         return total;
      }
      void onConnectedAcceptEvent(const ConnectedAcceptEventData*) override { seen++; }
      void onConnectedNotifyEvent(const ConnectedNotifyEventData*) override { seen++; }
      void onQuitEvent() override { mRunning = false; }
      // Adding every value here makes the handlers really read their payload; the total itself is
      // not checked.
      U64 seen = 0;
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::writeFile("run.jrn", data, size);
   {
      PlaybackGame game;
      game.replayJournal("run.jrn", false);
      // The cap bounds the time one input can take if playback does not end by itself.
      for (U32 pass = 0; pass < 100000 && game.isJournalPlaying(); pass++)
      {
         game.replayNextJournalEvent();
         // Side reads go in turns of three: pass 0 replays an event alone, pass 1 follows it with
         // a U32, pass 2 with a block, and pass 3 starts over.
         if (pass % 3 == 1)
         {
            U32 value;
            game.journalReadU32(&value);
         }
         else if (pass % 3 == 2)
         {
            char bytes[64];
            // The length follows the pass: 2, 5, 8 and on to 62, then 1 at pass 65 and 0 at pass
            // 128, so it stays below the buffer's 64 bytes.
            game.journalReadBytes(U32(pass % sizeof(bytes)), bytes);
         }
      }
   }
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   {
      PlaybackGame game;
      game.recordJournal("seed.jrn");
      TimeEventData time;
      time.elapsedTime = 16;
      game.queueEvent(&time.header);
      ConsoleLineEventData line;
      strcpy(line.data, "echo(\"journal\");");
      // The size counts the terminating zero, which the strlen in onConsoleEvent needs: the text's
      // 16 characters give 17 bytes after the header.
      line.header.size = U16(ConsoleLineEventData::HeaderSize + strlen(line.data) + 1);
      game.queueEvent(&line.header);
      game.journalWriteU32(0xDEADBEEF);
      InputEventData input;
      input.controlCode = 42;
      game.queueEvent(&input.header);
      game.journalWriteBytes(5, "block");
      game.processEvents();
      game.closeJournal();
   }
   seeds.add("events.jrn", fuzz::readFile("seed.jrn"));
   fuzz::ScratchDir::get().clear();
}
