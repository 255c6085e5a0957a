// The platform's start-up, shutdown and per-pass step.
//
// PARTLY PRESENT: there is no window yet. Start-up publishes $platform and
// creates the platform console; the per-pass step polls that console and the
// socket notices, turns a quit request into a quit event and sleeps 1 ms (the
// game counts as the window in front). Input devices, the message pump, window classes, the
// desktop mode and the mouse lock come with the window code, which replaces
// this file.
#include "console/console.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platformLinux/linuxConsole.h"
#include "platformLinux/windowMessages.h"

#include <deque>

namespace
{
   bool gMouseLocked = false;
   std::deque<WinMessage> gWindowMessages;
}

void WindowMessages::push(const WinMessage& msg)
{
   gWindowMessages.push_back(msg);
}

bool WindowMessages::pop(WinMessage& msg)
{
   if (gWindowMessages.empty())
      return false;
   msg = gWindowMessages.front();
   gWindowMessages.pop_front();
   return true;
}

void WindowMessages::clear()
{
   gWindowMessages.clear();
}

void Platform::startUp()
{
   // Scripts see the platform they were written for.
   Con::writeVariable("platform", "windows");
   PlatformConsole::create();
}

void Platform::closeDown()
{
   Platform::releaseSingleInstance();
   Platform::setMouseLock(false);
   PlatformConsole::destroy();
}

void Platform::process()
{
   PlatformConsole::process();
   // The socket notices arrive where the window messages are pumped.
   Sockets::processNotices();

   // The quit request of quit() and restartInstance() becomes a quit event.
   if (Platform::isQuitRequested())
   {
      Platform::clearQuitRequest();
      QuitEventData event;
      if (gGame)
         gGame->queueEvent(&event.header);
   }

   // Playback runs as fast as the loop can go.
   if (!gGame || !gGame->isJournalPlaying())
      Platform::sleep(1);
}

void Platform::setMouseLock(bool locked)
{
   gMouseLocked = locked;
}
