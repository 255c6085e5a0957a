// The platform console: on request of a script (enableWinConsole) every
// console message is echoed to standard output, and lines read from standard
// input are posted to the game as console-line events.
//
// PARTLY PRESENT: messages are written and whole input lines are read; the
// interactive line editor (history, completion, prompt) is not here yet.
#pragma once

namespace PlatformConsole
{
   // Created (disabled) at platform start-up, deleted at platform shutdown.
   void create();
   void destroy();
   // Once per main-loop pass from the platform step: posts finished lines.
   void process();
   bool isEnabled();
   void setEnabled(bool enabled);
}
