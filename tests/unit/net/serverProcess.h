// A game server in a child process of the test, for tests that need a peer
// with a datagram port of its own.
#pragma once

#include "unit/net/netConnectionTestUtil.h"
#include "unit/net/netTestUtil.h"

#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nettest
{
   // A server in a child process: it opens its own port, runs setup, then
   // the main loop's network work until the parent finishes it (or 60 s),
   // and hands back the text its report function makes.
   class ServerProcess
   {
   public:
      ServerProcess(const std::function<void()>& setup, const std::function<std::string()>& report)
      {
         int portPipe[2], controlPipe[2], resultPipe[2];
         if (pipe(portPipe) || pipe(controlPipe) || pipe(resultPipe))
            return;
         mChild = fork();
         if (mChild == 0)
         {
            close(portPipe[0]);
            close(controlPipe[1]);
            close(resultPipe[0]);
            if (!Sockets::openDatagramPort(0))
               _exit(1);
            U16 own = Sockets::getDatagramPort();
            if (write(portPipe[1], &own, sizeof(own)) != sizeof(own))
               _exit(1);
            setup();
            Clock::time_point end = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < end)
            {
               netStep(5);
               pollfd p = {controlPipe[0], POLLIN, 0};
               if (poll(&p, 1, 1) > 0)
                  break;
            }
            std::string text = report();
            ssize_t written = write(resultPipe[1], text.data(), text.size());
            (void)written;
            _exit(0);
         }
         close(portPipe[1]);
         close(controlPipe[0]);
         close(resultPipe[1]);
         mControl = controlPipe[1];
         mResult = resultPipe[0];
         pollfd p = {portPipe[0], POLLIN, 0};
         if (poll(&p, 1, 20000) <= 0 || read(portPipe[0], &mPort, sizeof(mPort)) != sizeof(mPort))
            mPort = 0;
         close(portPipe[0]);
      }
      ~ServerProcess() { finish(); }
      U16 port() const { return mPort; }
      // The child's process id (0 or less once it is finished).
      pid_t pid() const { return mChild; }
      // Ends the child and returns its report.
      std::string finish()
      {
         if (mChild <= 0)
            return mReport;
         close(mControl);
         std::string text;
         char buffer[4096];
         pollfd p = {mResult, POLLIN, 0};
         while (poll(&p, 1, 20000) > 0)
         {
            ssize_t n = read(mResult, buffer, sizeof(buffer));
            if (n <= 0)
               break;
            text.append(buffer, size_t(n));
         }
         close(mResult);
         int status = 0;
         if (waitpid(mChild, &status, WNOHANG) == 0)
         {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (waitpid(mChild, &status, WNOHANG) == 0)
            {
               kill(mChild, SIGKILL);
               waitpid(mChild, &status, 0);
            }
         }
         mChild = 0;
         mReport = text;
         return text;
      }

   private:
      pid_t mChild = -1;
      int mControl = -1;
      int mResult = -1;
      U16 mPort = 0;
      std::string mReport;
   };
}
