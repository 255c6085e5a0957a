// The platform console on standard output and standard input (see
// linuxConsole.h).
#include "platformLinux/linuxConsole.h"

#include "console/console.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{
   bool gCreated = false;
   bool gEnabled = false;
   bool gInputClosed = false;

   // The line being typed: at most 511 characters; longer lines are cut.
   const U32 LineSize = 512;
   char gLine[LineSize];
   S32 gCursor = 0;

   const U32 HistorySize = 10;
   char gHistory[HistorySize][LineSize];
   S32 gHistoryIndex = 0;

   // Escape sequences of the arrow keys may arrive split over reads.
   enum EscapeState
   {
      EscapeNone,
      EscapeStart,     // ESC seen
      EscapeBracket,   // ESC [ or ESC O seen
   };
   EscapeState gEscape = EscapeNone;

   // The terminal's settings while the console reads it key by key.
   bool gRawTerminal = false;
   termios gSavedTerminal;
   bool gRestoreRegistered = false;

   bool interactive()
   {
      return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
   }

   // A program started in the background of a shell may not touch its
   // terminal (it would be stopped).
   bool inForeground()
   {
      return tcgetpgrp(STDIN_FILENO) == getpgrp();
   }

   void restoreTerminal()
   {
      if (gRawTerminal)
      {
         tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
         gRawTerminal = false;
      }
   }

   void rawTerminal()
   {
      if (gRawTerminal || !interactive() || !inForeground() || tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
         return;
      termios raw = gSavedTerminal;
      raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
         return;
      gRawTerminal = true;
      if (!gRestoreRegistered)
      {
         std::atexit(restoreTerminal);
         gRestoreRegistered = true;
      }
   }

   void writeOut(const char* bytes, std::size_t count)
   {
      if (count)
         std::fwrite(bytes, 1, count, stdout);
      std::fflush(stdout);
   }

   void writeOut(const std::string& text)
   {
      writeOut(text.data(), text.size());
   }

   const char* prompt()
   {
      const char* text = Con::readVariable("Con::Prompt");
      return text ? text : "";
   }

   // The console output: the message on its own line; on a terminal the
   // line being typed is shown again below it.
   void writeMessage(ConsoleLevel level, const char* text)
   {
      if (!text)
         return;
      if (!gEnabled)
      {
         // Nobody sees the console yet: errors go to standard error.
         if (level == ConsoleLevelError)
         {
            char buffer[4096];
            strFormat(buffer, sizeof(buffer), "%s\n", text);
            Con::stripControlCodes(buffer);
            std::fputs(buffer, stderr);
            std::fflush(stderr);
         }
         return;
      }
      char buffer[4096];
      strFormat(buffer, sizeof(buffer), "%s", text);
      for (char* p = buffer; *p; p++)
         if (*p == '\t')
            *p = '^';
      Con::stripControlCodes(buffer);
      std::string out;
      if (gRawTerminal)
      {
         // Back to the start of the line, which is cleared (what was typed
         // may be longer than the message), then the message.
         gLine[gCursor] = 0;
         out = "\r\033[K";
         out += buffer;
         out += "\n";
         out += prompt();
         out += gLine;
      }
      else
      {
         out = buffer;
         out += "\n";
      }
      writeOut(out);
   }

   void postLine(const char* line)
   {
      ConsoleLineEventData event;
      U32 length = U32(strLength(line));
      memCopy(event.data, line, length + 1);
      event.header.size = U16(ConsoleLineEventData::HeaderSize + length + 1);
      if (gGame)
         gGame->queueEvent(&event.header);
   }

   void eraseTyped(std::string& echo)
   {
      for (S32 i = 0; i < gCursor; i++)
         echo += "\b \b";
   }

   void typeLine(const char* text, std::string& echo)
   {
      gCursor = 0;
      for (const char* p = text; *p && gCursor < S32(LineSize - 1); p++)
         gLine[gCursor++] = *p;
      gLine[gCursor] = 0;
      echo += gLine;
   }

   void historyUp(std::string& echo)
   {
      gHistoryIndex = gHistoryIndex == 0 ? S32(HistorySize - 1) : gHistoryIndex - 1;
      if (!gHistory[gHistoryIndex][0])
      {
         gHistoryIndex = gHistoryIndex == S32(HistorySize - 1) ? 0 : gHistoryIndex + 1;
         return;
      }
      eraseTyped(echo);
      typeLine(gHistory[gHistoryIndex], echo);
   }

   void historyDown(std::string& echo)
   {
      if (gHistory[gHistoryIndex][0])
         gHistoryIndex = gHistoryIndex == S32(HistorySize - 1) ? 0 : gHistoryIndex + 1;
      eraseTyped(echo);
      typeLine(gHistory[gHistoryIndex], echo);
   }

   void complete(bool forward, std::string& echo)
   {
      eraseTyped(echo);
      gLine[gCursor] = 0;
      gCursor = S32(Con::completeInput(gLine, U32(gCursor), LineSize, forward));
      if (gCursor < 0 || gCursor > S32(LineSize - 1))
         gCursor = S32(strLength(gLine));
      gLine[gCursor] = 0;
      echo += gLine;
   }

   void finishLine(std::string& echo)
   {
      echo += "\r\n";
      gLine[gCursor] = 0;
      writeOut(echo);
      echo.clear();
      postLine(gLine);
      strCopy(gHistory[gHistoryIndex], gLine);
      gHistoryIndex = gHistoryIndex == S32(HistorySize - 1) ? 0 : gHistoryIndex + 1;
      writeOut(std::string(prompt()));
      gCursor = 0;
      gLine[0] = 0;
   }

   // Keys of a terminal, one byte at a time.
   void editorByte(char c, std::string& echo)
   {
      if (gEscape == EscapeStart)
      {
         gEscape = (c == '[' || c == 'O') ? EscapeBracket : EscapeNone;
         return;
      }
      if (gEscape == EscapeBracket)
      {
         // Parameters and intermediates go by; the final byte names the key.
         if ((c >= '0' && c <= '9') || c == ';')
            return;
         gEscape = EscapeNone;
         if (c == 'A')
            historyUp(echo);
         else if (c == 'B')
            historyDown(echo);
         else if (c == 'Z')
            complete(false, echo);
         return;
      }
      switch (c)
      {
      case 0x1B: gEscape = EscapeStart; return;
      case 0x7F:
      case 0x08:
         if (gCursor > 0)
         {
            echo += "\b \b";
            gCursor--;
         }
         return;
      case '\t': complete(true, echo); return;
      case '\r':
      case '\n': finishLine(echo); return;
      default:
         if (U8(c) < 0x20)
            return;
         // A full line takes no more characters.
         if (gCursor < S32(LineSize - 1))
         {
            gLine[gCursor++] = c;
            echo += c;
         }
         return;
      }
   }

   // Lines from a pipe or a file: taken as they come, cut at 511 characters.
   void plainByte(char c)
   {
      if (c == '\n')
      {
         gLine[gCursor] = 0;
         postLine(gLine);
         gCursor = 0;
      }
      else if (c != '\r' && gCursor < S32(LineSize - 1))
         gLine[gCursor++] = c;
   }
}

void PlatformConsole::create()
{
   if (gCreated)
      return;
   gCreated = true;
   gEnabled = false;
   gCursor = 0;
   gHistoryIndex = 0;
   std::memset(gHistory, 0, sizeof(gHistory));
   Con::attachOutput(writeMessage);
}

void PlatformConsole::destroy()
{
   if (!gCreated)
      return;
   Con::detachOutput(writeMessage);
   restoreTerminal();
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
   if (!enabled)
   {
      restoreTerminal();
      return;
   }
   rawTerminal();
   if (gRawTerminal)
   {
      const char* title = Con::readVariable("Con::WindowTitle");
      if (title && *title)
      {
         std::string setTitle = "\033]0;";
         for (const char* p = title; *p; p++)
            if (U8(*p) >= 0x20 && *p != 0x7F)
               setTitle += *p;
         setTitle += "\007";
         writeOut(setTitle);
      }
      writeOut(std::string(prompt()));
   }
}

void PlatformConsole::handleInput(const char* bytes, U32 count)
{
   std::string echo;
   for (U32 i = 0; i < count; i++)
   {
      if (gRawTerminal)
         editorByte(bytes[i], echo);
      else
         plainByte(bytes[i]);
   }
   if (!echo.empty())
      writeOut(echo);
}

void PlatformConsole::process()
{
   if (!gEnabled || gInputClosed)
      return;
   if (isatty(STDIN_FILENO) && !inForeground())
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
         if (!gRawTerminal && gCursor > 0)
            plainByte('\n');
         gInputClosed = true;
         return;
      }
      handleInput(bytes, U32(count));
   }
}

ConsoleFunction(enableWinConsole, void, 2, 2, "enableWinConsole(bool);")
{
   PlatformConsole::setEnabled(strToBool(argv[1]));
}
