// Runs the real program as a child process: in a given folder, with given
// arguments and standard input, collecting its output, exit code and run time.
#pragma once

#include <string>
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
   };

   // The program's path (the build's velmira).
   const char* programPath();

   // Runs program with args (not counting the program itself) in folder;
   // stdinText is written to its standard input, which is then closed.
   // Message boxes print to standard error (VELMIRA_NO_DIALOGS=1). The child
   // is killed after timeoutMs.
   Result run(const std::string& folder, const std::vector<std::string>& args, const std::string& stdinText = "",
              int timeoutMs = 20000, const char* program = nullptr);

   // The lines of a text (without line ends; "\r\n" or "\n").
   std::vector<std::string> lines(const std::string& text);
   bool hasLine(const std::string& text, const std::string& line);
}
