// The terminal console of the real program, typed at under tmux: lines run,
// the history recalls them, Tab completes names, a message arriving while a
// line is half typed keeps the line, and an overlong line is cut. Errors
// reach standard error while no console is enabled.
#include "processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Drives the program from outside and judges it by its text alone, in two ways. Terminal sends
// keystrokes to it in a detached tmux session and captures the screen, which waitFor polls and the
// small line helpers pick apart. Where the output streams themselves matter, proctest::run
// collects them from a run that quits by itself, and stderrUntil from one that does not. The steps
// of the typed test build on each other: history and earlier output stay, so adding or moving a
// line changes what later steps recall and count.
extern char** environ;

namespace
{
   // Single quotes stop the shell from expanding anything. A quote inside the text closes the
   // string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
   std::string shellQuote(const std::string& text)
   {
      std::string out = "'";
      for (char c : text)
      {
         if (c == '\'')
            out += "'\\''";
         else
            out += c;
      }
      return out + "'";
   }

   // One tmux server of our own (its own socket), one session running the
   // program in a folder.
   class Terminal
   {
   public:
      Terminal(const std::string& folder)
      {
         // The process id gives each test process its own server, so the kill-server in the
         // destructor ends no other session.
         mSocket = "velmira-console-test-" + std::to_string(getpid());
         // With exec the program replaces the shell, so the session ends when the program does;
         // the check after quit() relies on this.
         std::string command = "cd " + shellQuote(folder) + " && VELMIRA_NO_DIALOGS=1 exec " +
                               shellQuote(proctest::programPath());
         // The command is quoted a second time because two shells read it: the one started by
         // popen, then the one tmux starts. The 200 columns keep the rows that are compared whole
         // from wrapping.
         mStarted = tmux("new-session -d -s main -x 200 -y 50 " + shellQuote(command)) == 0;
      }
      // Also runs when a failed ASSERT leaves the test early, so no session is left behind.
      ~Terminal() { tmux("kill-server"); }

      bool started() const { return mStarted; }

      // Returns the exit status of tmux, or -1 if it could not be started or did not exit
      // normally. The args reach the shell as they are, so callers quote free text themselves; -f
      // /dev/null keeps the user's tmux settings out.
      int tmux(const std::string& args, std::string* output = nullptr)
      {
         std::string command = "tmux -L " + mSocket + " -f /dev/null " + args + " 2>/dev/null";
         FILE* pipe = popen(command.c_str(), "r");
         if (!pipe)
            return -1;
         char buffer[4096];
         std::string text;
         std::size_t n;
         while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            text.append(buffer, n);
         int status = pclose(pipe);
         if (output)
            *output = text;
         return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }

      void type(const std::string& text)
      {
         // tmux takes a trailing ';' for its command separator unless escaped.
         std::string arg = text;
         // Puts the backslash before the last character: quit(); is sent as quit()\; and arrives
         // as typed.
         if (!arg.empty() && arg.back() == ';')
            arg.insert(arg.size() - 1, "\\");
         // With -l the text is sent literally; without it a word such as Enter would be taken for
         // a key name, which is what key() wants.
         tmux("send-keys -t main -l " + shellQuote(arg));
      }
      void key(const std::string& name) { tmux("send-keys -t main " + name); }

      std::string screen()
      {
         std::string text;
         // Starting 200 lines back in the scrollback keeps output that has left the 50 visible
         // rows countable.
         tmux("capture-pane -p -t main -S -200", &text);
         return text;
      }

      std::vector<std::string> lines() { return proctest::lines(screen()); }

      // Waits up to five seconds for the screen to satisfy pred.
      template <class Pred>
      bool waitFor(Pred pred)
      {
         // 250 sleeps of 20 ms make the five seconds; the captures come on top. The predicate runs
         // once a round, so it must bear being called repeatedly.
         for (int i = 0; i < 250; i++)
         {
            if (pred(lines()))
               return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
         return false;
      }

      bool sessionAlive() { return tmux("has-session -t main") == 0; }

   private:
      std::string mSocket;
      bool mStarted = false;
   };

   // Makes rows comparable whatever blanks end them: a bare prompt compares as "%". Leading blanks
   // stay.
   std::string trimRight(std::string s)
   {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
         s.pop_back();
      return s;
   }

   // Only whole rows match, so the typed row % echo("two"); does not count as the output row two.
   int countLines(const std::vector<std::string>& lines, const std::string& line)
   {
      int n = 0;
      for (const std::string& l : lines)
         if (trimRight(l) == line)
            n++;
      return n;
   }

   // The row holding the prompt and the line being edited, as long as nothing is printed below it;
   // empty if all rows are blank.
   std::string lastNonEmpty(const std::vector<std::string>& lines)
   {
      for (auto it = lines.rbegin(); it != lines.rend(); ++it)
         if (!trimRight(*it).empty())
            return trimRight(*it);
      return "";
   }

   // Runs the program in folder and reads its standard error until it
   // holds text (or the time is up); then the program is ended.
   std::string stderrUntil(const std::string& folder, const std::string& text, int timeoutMs)
   {
      int errPipe[2];
      if (pipe(errPipe) != 0)
         return "";
      // Everything the child needs is prepared before the fork.
      std::vector<std::string> environment{"VELMIRA_NO_DIALOGS=1"};
      // Leaves out an inherited setting so that the child sees only the value above; 19 is the
      // length of the name with its equals sign.
      for (char** e = environ; *e; e++)
         if (std::strncmp(*e, "VELMIRA_NO_DIALOGS=", 19) != 0)
            environment.push_back(*e);
      // These pointers lead into the strings of environment, which must not change until execve
      // has used them. The null pointer ends the list.
      std::vector<char*> envp;
      for (std::string& e : environment)
         envp.push_back(e.data());
      envp.push_back(nullptr);
      const char* program = proctest::programPath();
      char* argv[] = {const_cast<char*>(program), nullptr};
      pid_t pid = fork();
      if (pid == 0)
      {
         // _exit leaves without running the exit handlers or flushing the buffers copied from the
         // test process.
         if (chdir(folder.c_str()) != 0)
            _exit(127);
         int devNull = open("/dev/null", O_RDWR);
         dup2(devNull, 0);
         dup2(devNull, 1);
         dup2(errPipe[1], 2);
         close(errPipe[0]);
         execve(program, argv, envp.data());
         _exit(127);
      }
      // While the parent held this write end open, read would never report the end of the stream
      // after the child's exit.
      close(errPipe[1]);
      std::string err;
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (pid > 0 && err.find(text) == std::string::npos && std::chrono::steady_clock::now() < until)
      {
         // The wait of 50 ms at most lets the loop check the deadline even when the child is
         // silent. A closed pipe also wakes poll, and the read of 0 bytes then ends the loop.
         pollfd waiting = {errPipe[0], POLLIN, 0};
         if (poll(&waiting, 1, 50) > 0)
         {
            char buffer[512];
            ssize_t n = read(errPipe[0], buffer, sizeof(buffer));
            if (n <= 0)
               break;
            err.append(buffer, std::size_t(n));
         }
      }
      // After a failed fork pid is -1, and kill with -1 would signal every process the user may
      // signal.
      if (pid > 0)
      {
         kill(pid, SIGKILL);
         waitpid(pid, nullptr, 0);
      }
      close(errPipe[0]);
      return err;
   }

   bool haveTmux()
   {
      return std::system("command -v tmux >/dev/null 2>&1") == 0;
   }
}

TEST(TerminalConsole, TypedLinesHistoryCompletionAndMessages)
{
   if (!haveTmux())
      GTEST_SKIP() << "tmux is not installed";
   testutil::ScopedTempDir dir;
   testutil::writeFile("main.cs", "enableWinConsole(true);\n"
                                  "function velmiraUniqueHelper() { echo(\"helper ran\"); }\n"
                                  "function velmiraCycleA() {}\n"
                                  "function velmiraCycleB() {}\n"
                                  "echo(\"ready\");\n");
   Terminal term(dir.path());
   ASSERT_TRUE(term.started());
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "ready") == 1; }))
      << term.screen();
   EXPECT_EQ(lastNonEmpty(term.lines()), "%");

   // Up with an empty history does nothing.
   term.key("Up");
   // No change is expected, so there is nothing to wait for; the pause gives the key time to act.
   std::this_thread::sleep_for(std::chrono::milliseconds(150));
   EXPECT_EQ(lastNonEmpty(term.lines()), "%");

   // A typed line runs.
   term.type("echo(\"sum \" @ 1 + 2);");
   term.key("Enter");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "sum 3") == 1; }))
      << term.screen();

   // Three lines, then up twice recalls the second of them.
   term.type("echo(\"one\");");
   term.key("Enter");
   term.type("echo(\"two\");");
   term.key("Enter");
   term.type("echo(\"three\");");
   term.key("Enter");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "three") == 1; }))
      << term.screen();
   term.key("Up");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return lastNonEmpty(l) == "% echo(\"three\");"; }))
      << term.screen();
   term.key("Up");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return lastNonEmpty(l) == "% echo(\"two\");"; }))
      << term.screen();
   term.key("Enter");
   // The output of the first run is still in the capture, so the recalled line makes it two.
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "two") == 2; }))
      << term.screen();

   // Backspace, and Tab completing a function name.
   term.type("velmiraUniqX");
   term.key("BSpace");
   term.key("Tab");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) {
      return lastNonEmpty(l) == "% velmiraUniqueHelper";
   })) << term.screen();
   term.type("();");
   term.key("Enter");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "helper ran") == 1; }))
      << term.screen();

   // Tab goes forwards through the names, Shift+Tab backwards.
   term.type("velmiraCyc");
   term.key("Tab");
   std::string first, second;
   // Either name may come first; the test only needs Tab to reach the other one and Shift+Tab to
   // return.
   auto cycled = [](const std::string& line) {
      return line == "% velmiraCycleA" || line == "% velmiraCycleB";
   };
   ASSERT_TRUE(term.waitFor([&](const std::vector<std::string>& l) { return cycled(lastNonEmpty(l)); }))
      << term.screen();
   first = lastNonEmpty(term.lines());
   term.key("Tab");
   ASSERT_TRUE(term.waitFor([&](const std::vector<std::string>& l) {
      return cycled(lastNonEmpty(l)) && lastNonEmpty(l) != first;
   })) << term.screen();
   term.key("BTab");
   ASSERT_TRUE(term.waitFor([&](const std::vector<std::string>& l) { return lastNonEmpty(l) == first; }))
      << term.screen();
   // velmiraCycleA has 13 characters, so this empties the line for the next step.
   for (int i = 0; i < 13; i++)
      term.key("BSpace");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return lastNonEmpty(l) == "%"; }))
      << term.screen();

   // A message while a line is half typed: the line is shown again below it.
   term.type("schedule(300, 0, \"echo\", \"tick\");");
   term.key("Enter");
   term.type("echo(\"ha");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "tick") == 1; }))
      << term.screen();
   EXPECT_EQ(lastNonEmpty(term.lines()), "% echo(\"ha");
   // Prints half only if the line buffer, not just the screen, kept the first part.
   term.type("lf\");");
   term.key("Enter");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "half") == 1; }))
      << term.screen();

   // A line longer than the line buffer is cut to 511 characters: 15 of
   // the statement and the start of the comment, then 496 of the 600 z.
   term.type("echo(\"cut\"); //" + std::string(600, 'z'));
   term.key("Enter");
   ASSERT_TRUE(term.waitFor([](const std::vector<std::string>& l) { return countLines(l, "cut") == 1; }))
      << term.screen();
   std::string shown = term.screen();
   // Counted over the whole capture, since the line wraps over several rows; no other text typed
   // or printed here has a z.
   EXPECT_EQ(std::count(shown.begin(), shown.end(), 'z'), 496);

   term.type("quit();");
   term.key("Enter");
   bool ended = false;
   for (int i = 0; i < 250 && !ended; i++)
   {
      ended = !term.sessionAlive();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   EXPECT_TRUE(ended);
}

TEST(TerminalConsole, ErrorsGoToStandardErrorUntilTheConsoleIsEnabled)
{
   testutil::ScopedTempDir dir;
   // The missing closing parenthesis keeps this file from parsing, while main.cs carries on after
   // the exec.
   testutil::writeFile("bad.cs", "echo(\"never\"\n");
   testutil::writeFile("main.cs", "exec(\"bad.cs\");\n"
                                  "error(\"before the console\");\n"
                                  "echo(\"plain text stays quiet\");\n"
                                  "enableWinConsole(true);\n"
                                  "error(\"after the console\");\n"
                                  "quit();\n");
   proctest::Result r = proctest::run(dir.path(), {});
   ASSERT_FALSE(r.timedOut);
   EXPECT_NE(r.err.find("bad.cs Line: "), std::string::npos) << r.err;
   EXPECT_TRUE(proctest::hasLine(r.err, "before the console")) << r.err;
   EXPECT_EQ(r.err.find("plain text stays quiet"), std::string::npos);
   EXPECT_EQ(r.err.find("after the console"), std::string::npos);
   EXPECT_TRUE(proctest::hasLine(r.out, "after the console")) << r.out;

   // A syntax error in the entry script itself: nothing runs, the program
   // idles, and the error is on standard error at once.
   testutil::writeFile("main.cs", "enableWinConsole(true)\nquit();\n");
   std::string err = stderrUntil(dir.path(), "main.cs Line: ", 20000);
   EXPECT_NE(err.find("main.cs Line: "), std::string::npos) << err;
}

TEST(ProgramInput, GlobalActionMapIsCreatedAndActiveAtStartUp)
{
   testutil::ScopedTempDir dir;
   // In the expected row the first 1 is the number of active maps and the last 1 the true
   // comparison of the two groups.
   testutil::writeFile("main.cs", "enableWinConsole(true);\n"
                                  "echo(GlobalActionMap.getClassName() SPC ActiveActionMapSet.getCount() SPC "
                                  "ActiveActionMapSet.getObject(0).getName() SPC "
                                  "(GlobalActionMap.getGroup() == nameToID(ActionMapGroup)));\n"
                                  "quit();\n");
   proctest::Result r = proctest::run(dir.path(), {});
   ASSERT_FALSE(r.timedOut);
   EXPECT_TRUE(proctest::hasLine(r.out, "ActionMap 1 GlobalActionMap 1")) << r.out;
}
