/*
 * Routes a failed assertion to the installed handler, or prints it to the standard output when
 * there is none. The default handler first passes the text to the console, if hooks are set and
 * the console is running. A warning ends there; other kinds go on to a message box whose answer
 * decides between a debugger stop and ending the process. The handler pointer and the console
 * hooks are shared by the whole process, and both may be absent at any point, so each use checks
 * for them.
 */
#include "platform/platformAssert.h"

#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
   // Indexed by the Kind value, so the order must follow the enum.
   const char* const kKindNames[] = { "Unknown", "Fatal-ISV", "Fatal", "Warning" };

   PlatformAssert* gAssertHandler = nullptr;

   bool gHaveConsoleHooks = false;
   PlatformAssert::ConsoleHooks gConsoleHooks = {};

   bool consoleRunning()
   {
      // A hook set may leave single entries null, so the pointer is tested as well as the flag.
      return gHaveConsoleHooks && gConsoleHooks.isRunning && gConsoleHooks.isRunning();
   }

   bool assertsDisabled()
   {
      return gHaveConsoleHooks && gConsoleHooks.disableAsserts && gConsoleHooks.disableAsserts();
   }

   // Keeps a null file or message from reaching a %s conversion.
   const char* orEmpty(const char* text)
   {
      return text ? text : "";
   }

   // Whether a tracer (a debugger) is attached to this process.
   bool debuggerAttached()
   {
      // The kernel lists the tracing process's id on the TracerPid line, 0 for none. If the file
      // cannot be opened, the answer is that no debugger is attached.
      FILE* f = std::fopen("/proc/self/status", "r");
      if (!f)
         return false;
      char line[256];
      long tracer = 0;
      while (std::fgets(line, sizeof(line), f))
      {
         if (std::strncmp(line, "TracerPid:", 10) == 0)
         {
            std::sscanf(line + 10, "%ld", &tracer);
            break;
         }
      }
      std::fclose(f);
      return tracer != 0;
   }

   char gScratch[4096];
}

const char* PlatformAssert::kindName(S32 kind)
{
   if (kind < 0 || kind >= S32(V_ARRAY_COUNT(kKindNames)))
      return kKindNames[Unknown];
   return kKindNames[kind];
}

void PlatformAssert::debugBreak()
{
   // SIGTRAP ends a process by default when no debugger catches it, hence the check first.
   if (debuggerAttached())
      std::raise(SIGTRAP);
}

void PlatformAssert::create(PlatformAssert* handler)
{
   if (gAssertHandler)
   {
      // The existing handler stays; a handler offered in its place is not
      // adopted, so it is released here.
      if (handler && handler != gAssertHandler)
         delete handler;
      return;
   }
   // The default handler has to be built inside a member function, because the constructor is
   // protected.
   gAssertHandler = handler ? handler : V_NEW PlatformAssert;
}

void PlatformAssert::destroy()
{
   // The pointer is cleared before the delete, so a report raised during destruction takes the
   // plain output path and not the dying handler.
   PlatformAssert* handler = gAssertHandler;
   gAssertHandler = nullptr;
   delete handler;
}

bool PlatformAssert::isProcessing()
{
   return gAssertHandler && gAssertHandler->mProcessing;
}

void PlatformAssert::setConsoleHooks(const ConsoleHooks* hooks)
{
   gHaveConsoleHooks = hooks != nullptr;
   gConsoleHooks = hooks ? *hooks : ConsoleHooks{};
}

bool PlatformAssert::report(S32 kind, const char* file, S32 line, const char* message)
{
   if (gAssertHandler)
      return gAssertHandler->handle(kind, file, line, message);
   // Without a handler even a fatal kind returns true, so execution goes on after the assertion
   // site's debugger stop.
   outputPrintf("\n%s: (%s @ %ld) %s\n", kindName(kind), orEmpty(file), long(line), orEmpty(message));
   return true;
}

// The plain box has no choice to offer; its false makes handle() end the process.
bool PlatformAssert::displayMessageBox(const char* title, const char* message, bool retry)
{
   if (retry)
      return Platform::retryBox(title, message);
   Platform::alertBox(title, message);
   return false;
}

bool PlatformAssert::handle(S32 kind, const char* file, S32 line, const char* message)
{
   // A report raised while another is being handled (by the console, a box)
   // asks for a debugger stop, then is handled like any other.
   bool wasProcessing = mProcessing;
   if (wasProcessing)
      debugBreak();
   // The earlier value is put back on return, not false, so that a nested report does not clear
   // the flag while the outer one is still at work.
   mProcessing = true;

   const char* name = kindName(kind);
   file = orEmpty(file);
   message = orEmpty(message);

   bool running = consoleRunning();
   if (running)
   {
      char text[4096];
      strFormat(text, sizeof(text), "%s: (%s @ %ld) %s", name, file, long(line), message);
      if (kind == Warning)
      {
         if (gConsoleHooks.warn)
            gConsoleHooks.warn(1, text);
      }
      else if (gConsoleHooks.error)
         gConsoleHooks.error(1, text);
   }
   // Warnings show no box, and the true sent back lets the assertion site stop in an attached
   // debugger.
   if (kind == Warning)
   {
      mProcessing = wasProcessing;
      return true;
   }

   // Disabled asserts suppress only the box: a non-warning report still ends the process with code
   // 1.
   if (assertsDisabled())
      Platform::exitProcess(1);

   char title[2048];
   strFormat(title, sizeof(title), "%s: (%s @ %ld)", name, file, long(line));
   // Only Fatal offers a retry, and choosing it is the way to continue. FatalISV and Unknown get
   // the plain box and then exit.
   if (displayMessageBox(title, message, kind == Fatal))
      debugBreak();
   else
      Platform::exitProcess(1);

   mProcessing = wasProcessing;
   return true;
}

const char* scratchFormat(const char* format, ...)
{
   // Format into a separate buffer first: an argument may be the text of an
   // earlier call, which lives in the shared buffer itself.
   char text[sizeof(gScratch)];
   va_list args;
   va_start(args, format);
   S32 length = strFormatV(text, sizeof(text), format, args);
   va_end(args);
   // The extra byte carries the terminator, so length may be at most 4095.
   std::memcpy(gScratch, text, std::size_t(length) + 1);
   return gScratch;
}
