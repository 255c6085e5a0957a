// ConsoleLogger: a script object that copies console output at or above its
// level to a text file of its own while it is attached. Created with the file
// name (and optionally an append flag) as constructor arguments, which also
// attaches it; stopped with detach or by deleting it.
#pragma once

#include "console/simObject.h"

class FileStream;

class ConsoleLogger : public SimObject
{
   typedef SimObject Parent;

public:
   ConsoleLogger();
   ~ConsoleLogger() override;

   static void registerFields();
   DECLARE_CONOBJECT(ConsoleLogger);

   bool acceptArguments(S32 argc, const char** argv) override;

   // Opens the file (appending or replacing) and starts logging. False when
   // there is no file name, when already attached, or when the file does not
   // open (with a console error).
   bool attach();
   // Closes the file and stops logging; false when not attached.
   bool detach();

   bool isAttached() const { return mAttached; }
   InternedString getFileName() const { return mFileName; }
   void setFileName(const char* fileName);
   void setAppend(bool append) { mAppend = append; }
   S32 getLevel() const { return mLevel; }
   void setLevel(S32 level) { mLevel = level; }

   // Number of loggers attached now.
   static U32 attachedCount();

private:
   friend class ConsoleLoggerConsumer;

   bool mAttached;
   FileStream* mStream;
   bool mAppend;
   InternedString mFileName;
   S32 mLevel;
};
