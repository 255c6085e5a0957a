// Helpers shared by the console tests: a started console and an output that
// collects what is printed.
#pragma once

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platformNet.h"

#include <string>
#include <vector>

namespace contest
{
   // Starts the console once per process (tests never stop it).
   void ensureConsole();

   // The address 127.0.0.<last>:<port>.
   inline TransportAddress loopbackHost(U8 last, U16 port)
   {
      TransportAddress a = {};
      a.kind = TransportAddress::KindIP;
      a.net[0] = 127;
      a.net[3] = last;
      a.port = port;
      return a;
   }

   struct Message
   {
      ConsoleLevel level;
      std::string text;
   };

   // Attached to the console for its lifetime; collects every message.
   class CapturedOutput
   {
   public:
      CapturedOutput();
      ~CapturedOutput();
      CapturedOutput(const CapturedOutput&) = delete;
      CapturedOutput& operator=(const CapturedOutput&) = delete;

      const std::vector<Message>& messages() const { return mMessages; }
      std::vector<std::string> texts() const;
      // True when some message's text equals text exactly.
      bool saw(const std::string& text) const;
      void clear() { mMessages.clear(); }

   private:
      static void collect(ConsoleLevel level, const char* text);
      std::vector<Message> mMessages;
      CapturedOutput* mPrevious;
   };

   // The texts printed while collectLine is attached as a console output
   // (Con::attachOutput(contest::collectLine)); tests clear it first.
   inline std::vector<std::string>& collectedLines()
   {
      static std::vector<std::string> lines;
      return lines;
   }
   inline void collectLine(ConsoleLevel, const char* text) { collectedLines().push_back(text); }

   // The interned form of a name.
   inline InternedString intern(const char* text) { return gStringTable->intern(text); }

   // Runs script text; its result.
   inline std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }

   // The last n lines of the log buffer (fewer when it holds fewer).
   std::vector<ConsoleLogLine> lastLogLines(unsigned n);

   // The texts script text printed while it ran (compiled as the file
   // fileName when given).
   std::vector<std::string> printedBy(const std::string& script, const char* fileName = nullptr);

   // Calls a global function by name with the given arguments.
   std::string call(const std::vector<std::string>& args);
}
