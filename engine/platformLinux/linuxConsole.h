// The platform console: the terminal the engine was started from. On request
// of a script (enableWinConsole) every console message is written to standard
// output, and script lines typed on standard input are posted to the game as
// console-line events. On a terminal the console edits the line itself: a
// history of the last ten lines (up and down arrows), completion of variable
// and function names (Tab, Shift+Tab backwards) and backspace. Lines read
// from a pipe or file are taken as they come.
//
// Until the console is enabled, console errors also go to standard error, so
// a failing entry script is seen on the terminal.
#pragma once

#include "platform/types.h"

namespace PlatformConsole
{
   // Created (disabled) at platform start-up, deleted at platform shutdown.
   void create();
   void destroy();
   // Once per main-loop pass from the platform step: reads what was typed.
   void process();
   bool isEnabled();
   void setEnabled(bool enabled);

   // The line editor's handling of typed bytes, as process() feeds it; the
   // echo goes to standard output.
   void handleInput(const char* bytes, U32 count);
}
