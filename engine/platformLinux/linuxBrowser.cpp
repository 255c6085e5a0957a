// Opening a web page: the desktop's opener (xdg-open) is started with the
// address as its only argument, so no text of the address is ever read by a
// shell. VELMIRA_BROWSER names another program to start instead (tests use
// it to see what would have been opened).
#include "platform/platform.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
   // Started children are reaped without blocking whenever another is
   // started, so none is left as a zombie for long.
   void reapFinishedChildren(pid_t* pids, int& count)
   {
      int kept = 0;
      for (int i = 0; i < count; i++)
      {
         int status = 0;
         if (::waitpid(pids[i], &status, WNOHANG) == 0)
            pids[kept++] = pids[i];
      }
      count = kept;
   }

   pid_t gChildren[64];
   int gChildCount = 0;
}

bool Platform::openWebBrowser(const char* address)
{
   if (!address || !*address)
      return false;
   const char* program = std::getenv("VELMIRA_BROWSER");
   if (!program || !*program)
      program = "xdg-open";

   reapFinishedChildren(gChildren, gChildCount);

   char* const argv[] = {const_cast<char*>(program), const_cast<char*>(address), nullptr};
   pid_t pid = 0;
   if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
      return false;
   if (gChildCount < int(sizeof(gChildren) / sizeof(gChildren[0])))
      gChildren[gChildCount++] = pid;
   return true;
}
