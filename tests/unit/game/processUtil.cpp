/*
 * Runs a program as a child process with its three standard streams on pipes, and gives tests the
 * output, exit code, time and memory use. A caller starts the child, may wait for texts in its
 * output while it runs, and then finishes it, which reads what is left and reaps it; run does this
 * in one call. Waiting and finishing share one reader that appends to the same result, so no
 * output is lost between them. The rest searches captured text, runs shell commands and finds
 * windows on an X display.
 */
#include "processUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace proctest
{
   namespace
   {
      // The limits the tests give are what a quiet machine needs several
      // times over; a sanitizer build on a machine whose cores are all busy
      // starts and plays the program several times slower still. The limits
      // only catch a program that hangs, so they are stretched here once for
      // every caller (0, "kill it now", stays 0).
      constexpr int kLimitStretch = 5;

      std::chrono::milliseconds limit(int timeoutMs)
      {
         // Widened before the multiplication so that a large limit can't overflow int. A limit of
         // 60000 becomes 300000 ms, five minutes.
         return std::chrono::milliseconds(static_cast<long long>(timeoutMs) * kLimitStretch);
      }
   }

   const char* programPath()
   {
      return VELMIRA_EXECUTABLE;
   }

   // A program that could not be started gives a default Result, with no output.
   Result run(const std::string& folder, const std::vector<std::string>& args, const std::string& stdinText,
              int timeoutMs, const char* program)
   {
      Running running;
      if (!running.start(folder, args, stdinText, program))
         return Result();
      return running.finish(timeoutMs);
   }

   // A child still running is killed and reaped here, since a limit of 0 has already passed when
   // finish checks it. After an earlier finish, mChild is -1 and nothing happens.
   Running::~Running()
   {
      if (mChild > 0)
         finish(0);
   }

   bool Running::start(const std::string& folder, const std::vector<std::string>& args, const std::string& stdinText,
                       const char* program)
   {
      const char* path = program ? program : programPath();
      int inPipe[2], outPipe[2], errPipe[2];
      // Close-on-exec drops the child's spare copies of the pipe ends at execve; otherwise it
      // would hold the write end of its own input and never see it end. The copies dup2 makes on
      // 0, 1 and 2 don't inherit the flag.
      if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
         return false;

      std::vector<std::string> env;
      // An inherited setting is left out (19 is the length of the name with its equals sign), so
      // the one added below is the only one.
      for (char** e = environ; *e; e++)
         if (std::strncmp(*e, "VELMIRA_NO_DIALOGS=", 19) != 0)
            env.push_back(*e);
      env.push_back("VELMIRA_NO_DIALOGS=1");
      std::vector<char*> envp;
      // These pointers lead into the strings of env, so env must not change from here until
      // execve. The same holds for argStore and argv.
      for (std::string& e : env)
         envp.push_back(e.data());
      envp.push_back(nullptr);
      std::vector<std::string> argStore{path};
      argStore.insert(argStore.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : argStore)
         argv.push_back(a.data());
      argv.push_back(nullptr);

      mStart = std::chrono::steady_clock::now();
      pid_t child = fork();
      if (child == 0)
      {
         dup2(inPipe[0], 0);
         dup2(outPipe[1], 1);
         dup2(errPipe[1], 2);
         if (chdir(folder.c_str()) != 0)
            _exit(126);
         // Returns only on failure. The parent has then already reported a successful start, so
         // the failure shows up later as exit code 127, or 126 for a folder that can't be entered.
         execve(path, argv.data(), envp.data());
         _exit(127);
      }
      // The parent must let go of the child's ends: while it held a write end itself, reading the
      // outputs would never reach their end.
      close(inPipe[0]);
      close(outPipe[1]);
      close(errPipe[1]);
      if (child < 0)
      {
         close(inPipe[1]);
         close(outPipe[0]);
         close(errPipe[0]);
         return false;
      }
      mChild = child;
      mOut = outPipe[0];
      mErr = errPipe[0];

      // Standard input is written all at once (small texts) and closed.
      signal(SIGPIPE, SIG_IGN);
      std::size_t written = 0;
      while (written < stdinText.size())
      {
         ssize_t n = write(inPipe[1], stdinText.data() + written, stdinText.size() - written);
         // With SIGPIPE ignored, a child that stops reading early makes write fail here instead of
         // killing the test process; the rest of the text is dropped.
         if (n <= 0)
            break;
         written += std::size_t(n);
      }
      close(inPipe[1]);
      return true;
   }

   // Reads the VmRSS line of the child's status in /proc; atol skips the blanks after the
   // six-character label and stops before the unit. Gives 0 without a running child or without
   // that line.
   long Running::residentKilobytes() const
   {
      if (mChild <= 0)
         return 0;
      std::ifstream status("/proc/" + std::to_string(mChild) + "/status");
      std::string line;
      while (std::getline(status, line))
         if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
      return 0;
   }

   // Looks through the process's descriptors for links whose target ends in the given text, and
   // takes each one's offset from the matching fdinfo entry. A file opened twice gives two
   // positions; a process that is gone gives an empty list.
   std::vector<long> openFilePositions(pid_t pid, const std::string& ending)
   {
      std::vector<long> positions;
      std::error_code ec;
      const std::string proc = "/proc/" + std::to_string(pid);
      for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec))
      {
         std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
         if (ec || target.size() < ending.size() ||
             target.compare(target.size() - ending.size(), ending.size(), ending) != 0)
            continue;
         std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
         std::string line;
         long position = 0;
         while (std::getline(info, line))
            if (line.rfind("pos:", 0) == 0)
               position = std::atol(line.c_str() + 4);
         positions.push_back(position);
      }
      return positions;
   }

   // Waits once for either output and appends what came to mResult. True means that a pipe is
   // still open, not that data arrived: a timeout or an interrupted poll also returns true, so
   // callers loop against their own deadline.
   bool Running::readSome(int waitMs)
   {
      if (mOut < 0 && mErr < 0)
         return false;
      // An output already closed stays in the array as -1, which poll ignores.
      pollfd fds[2] = {{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
      int ready = poll(fds, 2, waitMs);
      if (ready < 0 && errno != EINTR)
         return false;
      char buffer[4096];
      for (int i = 0; i < 2; i++)
      {
         if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
         ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
         if (n > 0)
            (i == 0 ? mResult.out : mResult.err).append(buffer, std::size_t(n));
         else
         {
            // End of file and a read error both close this output for good.
            close(fds[i].fd);
            (i == 0 ? mOut : mErr) = -1;
         }
      }
      return mOut >= 0 || mErr >= 0;
   }

   // Searches standard output only, and from just behind the previous match, so successive calls
   // must find their texts in order and one printed line can't satisfy two waits. After "volume
   // 3.7" is found at 0, the next search starts at 10. A failed wait leaves mSeen where it was.
   bool Running::waitFor(const std::string& text, int timeoutMs)
   {
      auto deadline = std::chrono::steady_clock::now() + limit(timeoutMs);
      for (;;)
      {
         std::size_t at = mResult.out.find(text, mSeen);
         if (at != std::string::npos)
         {
            mSeen = at + text.size();
            return true;
         }
         auto now = std::chrono::steady_clock::now();
         if (now >= deadline)
            return false;
         // The cast rounds down, so the added millisecond keeps a remainder of 0.4 ms from
         // becoming a zero wait that spins.
         int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
         // The last read may bring the text just as the outputs close, so it is searched once more
         // before giving up; if it is there, the next round takes it.
         if (!readSome(wait) && mResult.out.find(text, mSeen) == std::string::npos)
            return false;
      }
   }

   // Calling this again after the child is reaped returns the stored result.
   Result Running::finish(int timeoutMs)
   {
      if (mChild <= 0)
         return mResult;
      // Read both outputs until they close (the program and anything it
      // started have ended) or the time is up.
      auto deadline = std::chrono::steady_clock::now() + limit(timeoutMs);
      for (;;)
      {
         auto now = std::chrono::steady_clock::now();
         if (now >= deadline)
         {
            mResult.timedOut = true;
            kill(mChild, SIGKILL);
            break;
         }
         int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
         if (!readSome(wait))
            break;
      }
      if (mOut >= 0)
         close(mOut);
      if (mErr >= 0)
         close(mErr);
      mOut = mErr = -1;
      int status = 0;
      rusage usage{};
      // Reaps the child and fetches its resource use in the same call; Linux gives ru_maxrss in
      // kilobytes.
      wait4(mChild, &status, 0, &usage);
      mResult.peakKilobytes = usage.ru_maxrss;
      mResult.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e6;
      // Once reaped, the process number may be reused, so it is forgotten to keep a later finish
      // or the destructor from signalling a stranger.
      mChild = -1;
      mResult.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
      // A child that was killed or ended by a signal has no exit code, so the default stays.
      if (!mResult.timedOut && WIFEXITED(status))
         mResult.exitCode = WEXITSTATUS(status);
      return mResult;
   }

   // Empty lines are kept, but a final newline adds none: "a\r\n\nb\n" gives "a", "" and "b".
   std::vector<std::string> lines(const std::string& text)
   {
      std::vector<std::string> out;
      std::size_t pos = 0;
      while (pos < text.size())
      {
         std::size_t end = text.find('\n', pos);
         if (end == std::string::npos)
            end = text.size();
         std::string line = text.substr(pos, end - pos);
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         out.push_back(line);
         pos = end + 1;
      }
      return out;
   }

   bool hasLine(const std::string& text, const std::string& line)
   {
      for (const std::string& l : lines(text))
         if (l == line)
            return true;
      return false;
   }

   // The prefix may stand anywhere in a line, and the result starts at it: for "count", the text
   // "a count 1\nb count 2\r\n" gives "count 2".
   std::string lastLine(const std::string& text, const std::string& prefix)
   {
      const std::size_t at = text.rfind(prefix);
      if (at == std::string::npos)
         return "";
      const std::size_t end = text.find_first_of("\r\n", at);
      return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
   }

   bool haveDisplay()
   {
      const char* display = std::getenv("DISPLAY");
      return display && *display;
   }

   // True only if the command exits with 0. Just the first line is handed back, cut at 255
   // characters and without its line end; it is empty if nothing was printed.
   bool shell(const std::string& command, std::string* firstLine)
   {
      FILE* pipe = popen(command.c_str(), "r");
      if (!pipe)
         return false;
      char line[256] = {0};
      const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
      const int status = pclose(pipe);
      if (firstLine)
      {
         *firstLine = read ? line : "";
         while (!firstLine->empty() && (firstLine->back() == '\n' || firstLine->back() == '\r'))
            firstLine->pop_back();
      }
      return status == 0;
   }

   // This is the raw wait status, not the exit code: on Linux a command that exits with 1 gives
   // 256.
   int systemStatus(const std::string& command)
   {
      return std::system(command.c_str());
   }

   // Tries at least once, then every 200 ms until the limit. The title goes into a regular
   // expression inside single quotes, so special characters in it count as such. Of several
   // matches, the first is returned.
   std::string findWindow(const std::string& title, int timeoutMs)
   {
      const auto end = std::chrono::steady_clock::now() + limit(timeoutMs);
      const std::string search = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
      std::string window;
      while (!shell(search, &window) || window.empty())
      {
         if (std::chrono::steady_clock::now() >= end)
            return "";
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      return window;
   }

   bool startOnDisplay(Running& game, const std::string& folder)
   {
      const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
      const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
      // Copied because the setenv calls below may invalidate the pointers from getenv.
      const std::string savedDriver = oldDriver ? oldDriver : "";
      const std::string savedRuntime = oldRuntime ? oldRuntime : "";
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      // start copies the environment of this process, so the changes must be in place before it
      // and can be taken back right after.
      const bool started = game.start(folder, {});
      // A variable that was not set is removed again, as an empty value would not be the same.
      oldDriver ? setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
      oldRuntime ? setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
      return started;
   }
}
