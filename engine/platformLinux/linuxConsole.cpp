// The platform console on standard output and standard input (see
// linuxConsole.h).
#include "platformLinux/linuxConsole.h"

#include "console/console.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace
{
   bool gCreated = false;
   bool gEnabled = false;
   bool gInputClosed = false;

   // The line being read: at most 511 characters; longer lines are cut.
   const U32 MaxLine = 511;
   char gLine[MaxLine + 1];
   U32 gLineLength = 0;

   void writeMessage(ConsoleLevel, const char* text)
   {
      if (!gEnabled || !text)
         return;
      char buffer[4096];
      strFormat(buffer, sizeof(buffer), "%s", text);
      for (char* p = buffer; *p; p++)
         if (*p == '\t')
            *p = '^';
      Con::stripControlCodes(buffer);
      std::fputs(buffer, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
   }

   void postLine()
   {
      gLine[gLineLength] = 0;
      ConsoleLineEventData event;
      memCopy(event.data, gLine, gLineLength + 1);
      event.header.size = U16(ConsoleLineEventData::HeaderSize + gLineLength + 1);
      if (gGame)
         gGame->queueEvent(&event.header);
      gLineLength = 0;
   }
}

void PlatformConsole::create()
{
   if (gCreated)
      return;
   gCreated = true;
   gEnabled = false;
   gLineLength = 0;
   Con::attachOutput(writeMessage);
}

void PlatformConsole::destroy()
{
   if (!gCreated)
      return;
   Con::detachOutput(writeMessage);
   gCreated = false;
   gEnabled = false;
}

bool PlatformConsole::isEnabled()
{
   return gEnabled;
}

void PlatformConsole::setEnabled(bool enabled)
{
   gEnabled = enabled;
}

void PlatformConsole::process()
{
   if (!gEnabled || gInputClosed)
      return;
   // Whatever is waiting, without blocking; at most a few reads per pass.
   for (U32 round = 0; round < 16; round++)
   {
      pollfd waiting = {STDIN_FILENO, POLLIN, 0};
      if (poll(&waiting, 1, 0) <= 0 || !(waiting.revents & (POLLIN | POLLHUP)))
         return;
      char bytes[512];
      ssize_t count = read(STDIN_FILENO, bytes, sizeof(bytes));
      if (count <= 0)
      {
         // End of input (or an error): a last unfinished line still counts.
         if (gLineLength > 0)
            postLine();
         gInputClosed = true;
         return;
      }
      for (ssize_t i = 0; i < count; i++)
      {
         char c = bytes[i];
         if (c == '\n')
            postLine();
         else if (c != '\r' && gLineLength < MaxLine)
            gLine[gLineLength++] = c;
      }
   }
}

ConsoleFunction(enableWinConsole, void, 2, 2, "enableWinConsole(bool);")
{
   PlatformConsole::setEnabled(strToBool(argv[1]));
}
