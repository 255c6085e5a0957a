// The journal: makes a run repeatable. While recording, every event (written
// by GameInterface::processEvents as it hands the event to its handler) and
// every value that would differ between two runs (random seeds, socket
// results, script texts) goes to one file the moment it is produced; during
// playback the same code reads the items back in the same order, and the
// main loop takes one recorded event per pass instead of live input.
//
// The file is the plain concatenation of the items: event records exactly as
// posted (EventHeader, then size - 4 bytes), U32 side values and byte blocks.
#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/gameInterface.h"
#include "math/mRandom.h"
#include "platform/platform.h"

namespace
{
   // Where playback reads one record. No record the program posts is longer.
   alignas(8) U8 gPlaybackBuffer[MaxEventRecordSize];

   // The script generator's seed goes through the journal: recorded while
   // recording, taken from the journal while playing back.
   S32 journalRandomSeed(S32 seed)
   {
      if (!gGame)
         return seed;
      if (gGame->isJournalRecording())
         gGame->journalWriteU32(U32(seed));
      else if (gGame->isJournalPlaying())
      {
         U32 recorded = 0;
         if (gGame->journalReadU32(&recorded))
            return S32(recorded);
      }
      return seed;
   }
}

FileStream& GameInterface::journalStream()
{
   static FileStream stream;
   return stream;
}

void GameInterface::recordJournal(const char* fileName)
{
   FileStream& stream = journalStream();
   stream.closeFile();
   mJournalMode = JournalRecording;
   mJournalWriteFailed = false;
   setRandomSeedJournalHook(journalRandomSeed);

   // Scripts write only inside the game's folders.
   if (!fileName || !*fileName || !Platform::isSafeWritePath(fileName) || !Platform::makeDirectories(fileName) ||
       !stream.openPath(fileName, File::Write))
   {
      mJournalWriteFailed = true;
      Con::error("GameInterface::recordJournal - unable to open journal file '%s' for writing; nothing is "
                 "recorded.",
                 fileName ? fileName : "");
   }
   else if (gResourceManager)
      gResourceManager->registerWrittenFile(fileName);
}

void GameInterface::replayJournal(const char* fileName, bool breakFlag)
{
   FileStream& stream = journalStream();
   stream.closeFile();
   mJournalMode = JournalPlaying;
   mJournalBreak = breakFlag;
   mJournalWriteFailed = false;
   setRandomSeedJournalHook(journalRandomSeed);
   // A journal that does not open plays as an empty one: playback ends at
   // the next pass.
   if (fileName && *fileName && Platform::isSafeWritePath(fileName))
      stream.openPath(fileName, File::Read);
}

void GameInterface::closeJournal()
{
   journalStream().closeFile();
   mJournalMode = JournalOff;
}

void GameInterface::journalWriteU32(U32 value)
{
   if (mJournalMode != JournalRecording || mJournalWriteFailed)
      return;
   FileStream& stream = journalStream();
   stream.write(value);
   stream.flush();
}

bool GameInterface::journalReadU32(U32* value)
{
   U32 read = 0;
   bool ok = mJournalMode == JournalPlaying && journalStream().readExactly(sizeof(read), &read);
   // A journal that has ended gives 0.
   if (value)
      *value = ok ? read : 0;
   return ok;
}

void GameInterface::journalWriteBytes(U32 length, const void* bytes)
{
   if (mJournalMode != JournalRecording || mJournalWriteFailed || (length && !bytes))
      return;
   FileStream& stream = journalStream();
   stream.writeBytes(length, bytes);
   stream.flush();
}

bool GameInterface::journalReadBytes(U32 length, void* bytes)
{
   if (mJournalMode != JournalPlaying || (length && !bytes))
      return false;
   return journalStream().readExactly(length, bytes);
}

void GameInterface::endPlayback()
{
   // With the break flag the program ends with the journal; without it the
   // game goes on with live input.
   if (mJournalBreak)
      mRunning = false;
   else
      mJournalMode = JournalOff;
}

void GameInterface::replayNextJournalEvent()
{
   if (mJournalMode != JournalPlaying)
      return;

   FileStream& stream = journalStream();
   EventHeader* record = reinterpret_cast<EventHeader*>(gPlaybackBuffer);
   if (!stream.readExactly(sizeof(EventHeader), gPlaybackBuffer))
   {
      endPlayback();
      return;
   }
   // A record that cannot be a posted event (a damaged or foreign file) ends
   // playback: it would not fit the buffer, or has no header at all.
   if (record->size < sizeof(EventHeader) || record->size > MaxEventRecordSize)
   {
      Con::error("GameInterface::replayNextJournalEvent - bad journal record (type %u, size %u); playback ends.",
                 U32(record->type), U32(record->size));
      endPlayback();
      return;
   }
   if (!stream.readExactly(record->size - sizeof(EventHeader), gPlaybackBuffer + sizeof(EventHeader)))
   {
      endPlayback();
      return;
   }
   // At the last record of a journal played with the break flag a debugger
   // would be asked to stop here; without one attached the run simply goes
   // on to its end.
   dispatchEvent(record);
}
