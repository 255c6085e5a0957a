// Quit and restart requests. The quit request stands for the window
// system's quit message: any thread may post it, and the platform step of the
// main loop turns it into a quit event. The restart request is the game
// object's flag (kept here too while there is no game object).
#include "platform/platform.h"

#include "game/gameInterface.h"

#include <atomic>

namespace
{
   std::atomic<bool> gQuitRequested{false};
   std::atomic<S32> gQuitExitCode{0};
   std::atomic<bool> gRestartRequested{false};
}

void Platform::requestQuit(S32 exitCode)
{
   gQuitExitCode.store(exitCode);
   gQuitRequested.store(true);
}

bool Platform::isQuitRequested()
{
   return gQuitRequested.load();
}

S32 Platform::getQuitExitCode()
{
   return gQuitExitCode.load();
}

void Platform::clearQuitRequest()
{
   gQuitRequested.store(false);
   gQuitExitCode.store(0);
}

void Platform::setRestartRequested(bool restart)
{
   gRestartRequested.store(restart);
   if (gGame)
      gGame->setRestartRequested(restart);
}

bool Platform::isRestartRequested()
{
   return gGame ? gGame->isRestartRequested() : gRestartRequested.load();
}
