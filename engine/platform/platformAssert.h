// PlatformAssert: the one entry point through which every broken invariant is
// reported, and scratchFormat, the shared formatter for short-lived texts.
#pragma once

#include "platform/types.h"

class PlatformAssert
{
public:
   // Assertion kinds; every assertion site in the engine reports FatalISV.
   enum Kind
   {
      Unknown = 0,
      FatalISV = 1,
      Fatal = 2,
      Warning = 3,
   };

   // What the handler needs from the console. The console installs these
   // when it starts and removes them (null) when it stops; without them the
   // console counts as not running and $FP::DisableAsserts as false.
   struct ConsoleHooks
   {
      bool (*isRunning)();
      void (*warn)(S32 msgType, const char* text);
      void (*error)(S32 msgType, const char* text);
      bool (*disableAsserts)();
   };

   // Installs handler (or, for null, the default one) unless one exists.
   // The handler is adopted: destroy() deletes it, and a handler offered
   // while another is installed is deleted at once.
   static void create(PlatformAssert* handler = nullptr);
   // Deletes the handler; later reports go to the standard output.
   static void destroy();
   // Reports one assertion. An answer of true asks the site for a debugger
   // stop. Fatal kinds do not return when a handler is installed.
   static bool report(S32 kind, const char* file, S32 line, const char* message);
   // True while the handler is processing a report.
   static bool isProcessing();
   // Copies the hooks (null removes them).
   static void setConsoleHooks(const ConsoleHooks* hooks);
   // The kind's name ("Unknown" for an index outside the table).
   static const char* kindName(S32 kind);
   // Stops in an attached debugger; without one, does nothing.
   static void debugBreak();

   virtual ~PlatformAssert() = default;

protected:
   PlatformAssert() = default;

   // With retry, the Retry/Cancel box (true for Retry); otherwise the
   // information box, answering false.
   virtual bool displayMessageBox(const char* title, const char* message, bool retry);
   virtual bool handle(S32 kind, const char* file, S32 line, const char* message);

   bool mProcessing = false;
};

// Formats into one shared 4096-byte buffer (cut at 4095 characters) and
// returns it; the text stays valid only until the next call.
const char* scratchFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Assertion sites. Both are active in every build.
#define AssertFatal(cond, message)                                                             \
   do                                                                                          \
   {                                                                                           \
      if (!(cond) && PlatformAssert::report(PlatformAssert::FatalISV, __FILE__, __LINE__, (message))) \
         PlatformAssert::debugBreak();                                                         \
   } while (0)

#define AssertWarn(cond, message)                                                              \
   do                                                                                          \
   {                                                                                           \
      if (!(cond) && PlatformAssert::report(PlatformAssert::Warning, __FILE__, __LINE__, (message))) \
         PlatformAssert::debugBreak();                                                         \
   } while (0)
