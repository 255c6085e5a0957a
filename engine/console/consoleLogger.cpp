// ConsoleLogger: console output copied to a file per logger.
#include "console/consoleLogger.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

// Copies console messages into text files, one file per attached logger. The constructor arguments
// reach acceptArguments, which stores the file name and append flag, hooks one shared consumer to
// the console and calls attach. attach opens the stream and then enters the logger in a global
// list; the consumer walks that list for a message and writes it to the streams whose level admits
// it. detach takes the logger out again, and the destructor relies on it. The list is read and
// changed under one mutex, which attach takes only after its own error messages are printed.
IMPLEMENT_CONOBJECT(ConsoleLogger);

namespace
{
   // The attached loggers in order of attaching. The console may print from
   // any thread, so the list and the writes are guarded by one mutex.
   Vector<ConsoleLogger*> gActiveLoggers;
   bool gConsumerAttached = false;
   void* gLoggerMutex = nullptr;
   // Set while the consumer writes, so that a message printed by the write
   // itself is not fed back into the files.
   thread_local bool gInConsumer = false;

   // Made on the first successful attach. Until then the pointer is null, which write and
   // attachedCount take to mean an empty list.
   void* loggerMutex()
   {
      if (!gLoggerMutex)
         gLoggerMutex = Mutex::create();
      return gLoggerMutex;
   }

   const EnumTable::Enums gLevelEnums[] = {
      {ConsoleLevelNormal, "normal"},
      {ConsoleLevelWarning, "warning"},
      {ConsoleLevelError, "error"},
   };
   const EnumTable gLevelTable = {3, gLevelEnums};
}

// The consumer attached to the console's outputs: every message at or above
// a logger's level goes to its file.
class ConsoleLoggerConsumer
{
public:
   static void write(ConsoleLevel level, const char* text);
   static FileStream* streamOf(ConsoleLogger* logger) { return logger->mStream; }
};

void ConsoleLoggerConsumer::write(ConsoleLevel level, const char* text)
{
   // The flag is per thread, so a message from another thread waits for the mutex instead of being
   // dropped.
   if (gInConsumer || !gLoggerMutex)
      return;
   gInConsumer = true;
   {
      MutexLocker lock(gLoggerMutex);
      for (ConsoleLogger* logger : gActiveLoggers)
         if (S32(level) >= logger->getLevel())
            streamOf(logger)->writeTextLine(text ? text : "");
   }
   gInConsumer = false;
}

ConsoleLogger::ConsoleLogger()
   : mAttached(false), mStream(V_NEW FileStream), mAppend(false), mFileName(nullptr),
     mLevel(ConsoleLevelNormal)
{
}

ConsoleLogger::~ConsoleLogger()
{
   // Must come before the delete: a logger still listed would leave the consumer writing to a
   // freed stream.
   detach();
   delete mStream;
}

void ConsoleLogger::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Logging");
   declareField("level", TypeEnum, Offset(mLevel, ConsoleLogger), 1, &gLevelTable);
   endFieldGroup("Logging");
}

void ConsoleLogger::setFileName(const char* fileName)
{
   char path[1024];
   // When the expansion fails, the name is used as given. The local buffer only has to last until
   // the name is interned below.
   if (fileName && *fileName && Con::expandGamePath(path, sizeof(path), fileName))
      fileName = path;
   mFileName = (fileName && *fileName) ? gStringTable->intern(fileName) : nullptr;
}

bool ConsoleLogger::acceptArguments(S32 argc, const char** argv)
{
   if (argc == 0)
      return false;
   setFileName(argv[0]);
   // The append flag counts only with exactly two arguments; otherwise the file is replaced.
   mAppend = argc == 2 ? strToBool(argv[1]) : false;
   // One consumer serves all loggers, so it is hooked once; a second hook would write each line
   // twice.
   if (!gConsumerAttached)
   {
      Con::attachOutput(&ConsoleLoggerConsumer::write);
      gConsumerAttached = true;
   }
   attach();
   return true;
}

bool ConsoleLogger::attach()
{
   if (!mFileName)
   {
      Con::error("ConsoleLogger failed to attach: no filename supplied.");
      return false;
   }
   if (mAttached)
      return false;
   if (!Platform::isSafeWritePath(mFileName))
   {
      Con::error("ConsoleLogger failed to attach: '%s' is not a safe relative path.", mFileName);
      return false;
   }

   Platform::makeDirectories(mFileName);
   bool opened = mStream->openPath(mFileName, mAppend ? File::WriteAppend : File::Write);
   if (opened && gResourceManager)
      gResourceManager->registerWrittenFile(mFileName);
   // Appending starts at the end of the existing text. A failed seek counts as a failed open, and
   // the stream is closed below.
   if (opened && mAppend)
      opened = mStream->seek(mStream->length());
   if (!opened)
   {
      mStream->closeFile();
      Con::error("ConsoleLogger failed to attach: could not open '%s'.", mFileName);
      return false;
   }

   // Listed only once the stream is open, so the consumer does not meet a logger without a file.
   MutexLocker lock(loggerMutex());
   gActiveLoggers.push_back(this);
   mAttached = true;
   return true;
}

bool ConsoleLogger::detach()
{
   if (!mAttached)
      return false;
   MutexLocker lock(loggerMutex());
   // Closed under the mutex, so no other thread is halfway through writing a line to this stream.
   mStream->closeFile();
   S32 index = gActiveLoggers.indexOf(this);
   if (index >= 0)
      gActiveLoggers.erase(U32(index));
   mAttached = false;
   return true;
}

U32 ConsoleLogger::attachedCount()
{
   if (!gLoggerMutex)
      return 0;
   MutexLocker lock(gLoggerMutex);
   return gActiveLoggers.size();
}

ConsoleMethod(ConsoleLogger, attach, bool, 2, 2,
              "() Attaches this object to the console and begins logging")
{
   return object->attach();
}

ConsoleMethod(ConsoleLogger, detach, bool, 2, 2,
              "() Detaches this object from the console and stops logging")
{
   return object->detach();
}
