// Runs the real program as a child process: in a given folder, with given
// arguments and standard input, collecting its output, exit code and run time.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace proctest
{
   struct Result
   {
      int exitCode = -1;       // -1 when it did not exit by itself (killed at the time limit)
      bool timedOut = false;
      std::string out;
      std::string err;
      double seconds = 0.0;
      long peakKilobytes = 0;   // the program's largest resident size (its own, not its children's)
      double cpuSeconds = 0.0;  // the processor time it took (user and system), whatever else the machine ran
   };

   // The program's path (the build's velmira).
   const char* programPath();

   // Runs program with args (not counting the program itself) in folder;
   // stdinText is written to its standard input, which is then closed.
   // Message boxes print to standard error (VELMIRA_NO_DIALOGS=1). The child
   // is killed after timeoutMs (a hang guard: stretched for loaded machines).
   Result run(const std::string& folder, const std::vector<std::string>& args, const std::string& stdinText = "",
              int timeoutMs = 20000, const char* program = nullptr);

   // The program running while a test drives it from outside: its output is
   // read as it comes, so the test can wait for a line before its next step.
   class Running
   {
   public:
      Running() = default;
      ~Running();
      Running(const Running&) = delete;
      Running& operator=(const Running&) = delete;

      // Starts program with args in folder, standard input as for run().
      bool start(const std::string& folder, const std::vector<std::string>& args, const std::string& stdinText = "",
                 const char* program = nullptr);
      // Reads output until text appears after what earlier waits consumed
      // (then consumes it) or timeoutMs pass.
      bool waitFor(const std::string& text, int timeoutMs);
      // Reads until the program ends (killed after timeoutMs).
      Result finish(int timeoutMs);
      const std::string& out() const { return mResult.out; }
      const std::string& err() const { return mResult.err; }
      // The running program's resident size now (0 once it ended).
      long residentKilobytes() const;
      // The running program's process id (0 or less once it ended).
      pid_t pid() const { return mChild; }

   private:
      // One poll of both outputs for up to waitMs; false once both closed.
      bool readSome(int waitMs);

      pid_t mChild = -1;
      int mOut = -1, mErr = -1;
      std::size_t mSeen = 0;
      Result mResult;
      std::chrono::steady_clock::time_point mStart;
   };

   // The read positions of the files a process (by id) holds open whose
   // paths end in ending; empty when it holds none.
   std::vector<long> openFilePositions(pid_t pid, const std::string& ending);

   // The lines of a text (without line ends; "\r\n" or "\n").
   std::vector<std::string> lines(const std::string& text);
   bool hasLine(const std::string& text, const std::string& line);
   // The text from the last occurrence of prefix up to the line end ("" when
   // it does not occur).
   std::string lastLine(const std::string& text, const std::string& prefix);

   // Whether DISPLAY names an X server.
   bool haveDisplay();
   // Runs a shell command; its first line of standard output, and whether it
   // succeeded.
   bool shell(const std::string& command, std::string* firstLine = nullptr);
   // Runs a shell command with its output going where this process's goes;
   // std::system's status.
   int systemStatus(const std::string& command);
   // The id of a visible window with exactly that title on the X server, or
   // "" when none shows within timeoutMs (a hang guard, stretched like run's).
   // Searched again and again rather than with xdotool's --sync: a search
   // that meets another program's window as it closes ends in an X error.
   std::string findWindow(const std::string& title, int timeoutMs = 60000);
   // Starts the program on the X server (SDL's x11 driver, runtime folder
   // folder), leaving this process's environment as it was.
   bool startOnDisplay(Running& game, const std::string& folder);
}
