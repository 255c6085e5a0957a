// The journal, in process: what recording writes, how playback hands it back
// (one record per pass, side values in between), how playback ends, and the
// files it cannot use.
#include "../console/consoleTestUtil.h"
#include "testUtil.h"

#include "game/gameInterface.h"
#include "math/mRandom.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
   // Logs each console line, time, input and quit event as text in one list, so a test checks
   // content and order together by comparing a single vector.
   class JournalRecordingGame : public GameInterface
   {
   public:
      // The tests record in an inner block: leaving it closes the journal before a second game
      // opens the same file for playback.
      ~JournalRecordingGame() override { closeJournal(); }

      void onConsoleEvent(const ConsoleLineEventData* event) override { seen.push_back(event->data); }
      void onTimeEvent(const TimeEventData* event) override
      {
         seen.push_back("time " + std::to_string(event->elapsedTime));
      }
      void onInputEvent(const InputEventData* event) override
      {
         seen.push_back("input " + std::to_string(event->controlCode));
      }
      void onQuitEvent() override
      {
         seen.push_back("quit");
         mRunning = false;
      }

      std::vector<std::string> seen;
   };

   void postLine(GameInterface& game, const std::string& text)
   {
      ConsoleLineEventData event;
      // The length isn't checked here: text and its terminator must fit event.data.
      std::memcpy(event.data, text.c_str(), text.size() + 1);
      // The size covers only the used part of the buffer: for "short" that is the header plus 6
      // bytes, terminator included.
      event.header.size = U16(ConsoleLineEventData::HeaderSize + text.size() + 1);
      game.queueEvent(&event.header);
   }

   void postTime(GameInterface& game, U32 ms)
   {
      TimeEventData event;
      event.elapsedTime = ms;
      game.queueEvent(&event.header);
   }

   // The size is written as given, not worked out from body, so a test can state one that is
   // wrong. It counts the four header bytes too: a time event with its 4-byte value has size 8.
   std::string rawRecord(U16 type, U16 size, const std::string& body)
   {
      std::string bytes(4, '\0');
      std::memcpy(&bytes[0], &type, 2);
      std::memcpy(&bytes[2], &size, 2);
      return bytes + body;
   }
}

TEST(Journal, PlaybackGivesBackEventsAndValuesInTheirOrder)
{
   testutil::ScopedTempDir dir;
   // Long enough that the record's size needs both bytes of its 16-bit field.
   std::string longLine(2000, 'z');
   {
      JournalRecordingGame game;
      game.recordJournal("run.jrn");
      // Events are written as they are handed over; values in between.
      postTime(game, 16);
      postLine(game, "short");
      game.processEvents();
      // Comes after processEvents(), so in the journal this value follows both events, and
      // playback has to take two records before reading it.
      game.journalWriteU32(0xDEADBEEF);
      InputEventData input;
      input.controlCode = 42;
      game.queueEvent(&input.header);
      postLine(game, longLine);
      game.processEvents();
      const char block[] = "block";
      game.journalWriteBytes(5, block);
      postTime(game, 1024);
      // Recording hands the events on as usual.
      game.processEvents();
      EXPECT_EQ(game.seen.size(), 5u);
   }

   JournalRecordingGame game;
   game.replayJournal("run.jrn", false);
   // Live input is dropped during playback; a quit would still pass.
   postLine(game, "live");
   EXPECT_EQ(game.pendingEventCount(), 0u);

   U32 value = 0;
   // Only five bytes are journaled, without a terminator; the sixth, zeroed here, ends the string
   // for the comparison below.
   char block[6] = {};
   // Reads must come where the writes came: two events, the U32, two events, the five bytes, one
   // event.
   game.replayNextJournalEvent();
   game.replayNextJournalEvent();
   EXPECT_TRUE(game.journalReadU32(&value));
   EXPECT_EQ(value, 0xDEADBEEFu);
   game.replayNextJournalEvent();
   game.replayNextJournalEvent();
   EXPECT_TRUE(game.journalReadBytes(5, block));
   EXPECT_STREQ(block, "block");
   game.replayNextJournalEvent();
   // Each pass handed over exactly one record.
   EXPECT_EQ(game.seen, (std::vector<std::string>{"time 16", "short", "input 42", longLine, "time 1024"}));
   // The last record has been used up, yet playback is still on: the end only shows when something
   // further is asked for.
   EXPECT_TRUE(game.isJournalPlaying());

   // The journal has ended: side values read as 0, and without the break
   // flag the game goes on with live input.
   EXPECT_FALSE(game.journalReadU32(&value));
   // The variable still held 0xDEADBEEF, so 0 shows that a failed read overwrites it.
   EXPECT_EQ(value, 0u);
   game.replayNextJournalEvent();
   EXPECT_FALSE(game.isJournalPlaying());
   EXPECT_TRUE(game.isRunning());
   postLine(game, "live");
   EXPECT_EQ(game.pendingEventCount(), 1u);
}

TEST(Journal, AValueJournaledByAHandlerFollowsItsEventWhenMoreWerePostedInThePass)
{
   // The handler of a line journals a value (as a socket send does); the
   // time event was posted in the same pass, before the line was handled.
   class ValueGame : public JournalRecordingGame
   {
   public:
      void onConsoleEvent(const ConsoleLineEventData* event) override
      {
         JournalRecordingGame::onConsoleEvent(event);
         // Both runs go through this same handler, so the value is read back at the very point
         // where it was written.
         if (isJournalRecording())
            journalWriteU32(777);
         else if (isJournalPlaying())
         {
            U32 value = 0;
            journalReadU32(&value);
            seen.push_back("value " + std::to_string(value));
         }
      }
   };
   testutil::ScopedTempDir dir;
   {
      ValueGame game;
      game.recordJournal("values.jrn");
      postLine(game, "send");
      // Queued before "send" is handled. If events were journaled when posted, the file would hold
      // send, time, value, and the handler's read during playback would meet the time record
      // instead of 777.
      postTime(game, 16);
      game.processEvents();
      postLine(game, "again");
      postTime(game, 32);
      game.processEvents();
   }
   ValueGame game;
   game.replayJournal("values.jrn", true);
   // Four records take four passes and the fifth finds the end, where the break flag stops the
   // run; the limit of 10 keeps a failure from looping forever.
   for (int pass = 0; pass < 10 && game.isRunning(); pass++)
      game.replayNextJournalEvent();
   EXPECT_EQ(game.seen, (std::vector<std::string>{"send", "value 777", "time 16", "again", "value 777", "time 32"}));
}

TEST(Journal, RandomSeedsReplay)
{
   testutil::ScopedTempDir dir;
   S32 recorded[3];
   {
      JournalRecordingGame game;
      game.recordJournal("seed.jrn");
      // No game is passed in, so the call has to find the recording by itself; the game must
      // already be recording at this point.
      setScriptRandomSeed(S32(Platform::getRealMilliseconds()));
      for (S32& r : recorded)
         r = gScriptRandom.nextInt(1, 1000000);
   }
   JournalRecordingGame game;
   game.replayJournal("seed.jrn", false);
   // No event pass is needed first: the seed is read from the journal within this call.
   setScriptRandomSeed(12345);   // the argument gives way to the recorded seed
   for (S32 r : recorded)
      EXPECT_EQ(gScriptRandom.nextInt(1, 1000000), r);
}

TEST(Journal, TheBreakFlagEndsTheRunWithTheJournal)
{
   testutil::ScopedTempDir dir;
   {
      JournalRecordingGame game;
      game.recordJournal("two.jrn");
      postTime(game, 10);
      postTime(game, 20);
      game.processEvents();
   }
   JournalRecordingGame game;
   game.replayJournal("two.jrn", true);
   game.replayNextJournalEvent();
   game.replayNextJournalEvent();
   EXPECT_TRUE(game.isRunning());
   // Two records, two passes; only this third one finds the journal empty and ends the run.
   game.replayNextJournalEvent();
   EXPECT_FALSE(game.isRunning());
   // There is no "quit" in the list: the run ended without onQuitEvent() being called.
   EXPECT_EQ(game.seen, (std::vector<std::string>{"time 10", "time 20"}));

   // A journal that does not open is an empty one.
   JournalRecordingGame missing;
   missing.replayJournal("none.jrn", true);
   missing.replayNextJournalEvent();
   EXPECT_FALSE(missing.isRunning());
}

TEST(Journal, RecordsThatDoNotFitEndPlaybackWithAnError)
{
   testutil::ScopedTempDir dir;
   contest::CapturedOutput output;
   U32 elapsed = 7;
   // Leads each bad file, so playback is seen to work up to the bad record.
   std::string good = rawRecord(EVT_TIME, 8, std::string(reinterpret_cast<const char*>(&elapsed), 4));
   struct Case
   {
      const char* name;
      U16 size;
      const char* message;
   } cases[] = {
      {"big.jrn", 5000, "GameInterface::replayNextJournalEvent - bad journal record (type 5, size 5000); playback ends."},
      {"tiny.jrn", 2, "GameInterface::replayNextJournalEvent - bad journal record (type 5, size 2); playback ends."},
   };
   for (const Case& c : cases)
   {
      // 6000 bytes follow the header, more than the 5000 claimed, so the refusal comes from the
      // size and not from a file that ends early. Size 2 is less than the header alone.
      testutil::writeFile(c.name, good + rawRecord(EVT_CONSOLE_LINE, c.size, std::string(6000, 'x')));
      for (bool breakFlag : {false, true})
      {
         output.clear();
         JournalRecordingGame game;
         game.replayJournal(c.name, breakFlag);
         game.replayNextJournalEvent();
         game.replayNextJournalEvent();
         EXPECT_TRUE(output.saw(c.message)) << c.name;
         EXPECT_EQ(game.seen, (std::vector<std::string>{"time 7"}));
         // With the break flag the run stops and the journal still counts as playing; without it
         // the game runs on and playback is over.
         EXPECT_EQ(game.isRunning(), !breakFlag);
         EXPECT_EQ(game.isJournalPlaying(), breakFlag);
      }
   }

   // The largest record that fits plays.
   std::string line(MaxEventRecordSize - 5, 'y');
   // The 5 left off the line are the four header bytes and the terminator, so the stated size is
   // exactly MaxEventRecordSize.
   testutil::writeFile("max.jrn", rawRecord(EVT_CONSOLE_LINE, U16(MaxEventRecordSize), line + std::string(1, '\0')));
   JournalRecordingGame game;
   game.replayJournal("max.jrn", false);
   game.replayNextJournalEvent();
   EXPECT_EQ(game.seen, (std::vector<std::string>{line}));
}

TEST(Journal, AFileThatCannotBeOpenedIsReportedAndNothingRecorded)
{
   testutil::ScopedTempDir dir;
   contest::CapturedOutput output;
   // A directory holding the name makes opening it for writing fail.
   fs::create_directories("taken.jrn");
   JournalRecordingGame game;
   // The second name fails for another reason: it leads out of the test's folder.
   for (const char* name : {"taken.jrn", "../outside.jrn"})
   {
      output.clear();
      game.recordJournal(name);
      EXPECT_TRUE(output.saw(std::string("GameInterface::recordJournal - unable to open journal file '") + name +
                             "' for writing; nothing is recorded."))
         << name;
      // The game carries on; nothing reaches any file.
      postTime(game, 5);
      game.journalWriteU32(1);
      game.journalWriteBytes(3, "abc");
      game.processEvents();
   }
   EXPECT_TRUE(fs::is_directory("taken.jrn"));
   EXPECT_FALSE(fs::exists("../outside.jrn"));
   // One "time 5" for each name: events are still handed over when recording could not start.
   EXPECT_EQ(game.seen, (std::vector<std::string>{"time 5", "time 5"}));

   // A later journal that opens records again.
   game.recordJournal("good.jrn");
   postTime(game, 9);
   game.processEvents();
   // One time record: 4 bytes of header and 4 of value, so nothing from the failed attempts was
   // kept back and written later. The game is still alive, so the record reaches the file without
   // waiting for closeJournal().
   EXPECT_EQ(fs::file_size("good.jrn"), 8u);
}
