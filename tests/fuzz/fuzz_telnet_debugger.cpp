// The telnet debugger's input over any bytes from a real client on
// 127.0.0.1: the password line, then (when the input's first byte is odd)
// the rest as protocol lines of a connected client. EVAL lines, which run
// any script a connected client gives (endless loops included), are left
// out: script text has targets of its own.
#include "fuzzHarness.h"
#include "telnetClient.h"

#include "console/telnetDebugger.h"

namespace
{
   U16 gDebuggerPort = 0;

   void startDebugger()
   {
      if (gDebuggerPort)
         return;
      Sockets::startup();
      TelnetDebugger::startUp();
      // Scripts with lines to set breakpoints in.
      Con::evalString("function dbgFuzzInner(%a)\n{\n   %b = %a + 1;\n\n   return %b;\n}\n", false, "dbg/a.cs");
      Con::evalString("function dbgFuzzOuter(%x)\n{\n   return dbgFuzzInner(%x) * 2;\n}\n", false, "dbg/b.cs");
      for (int attempt = 0; attempt < 20 && !gTelnetDebugger->isListening(); attempt++)
      {
         gDebuggerPort = fuzz::freeTcpPort();
         gTelnetDebugger->setParameters(gDebuggerPort, "dbgpass", false);
      }
   }

   std::string withoutEval(const std::string& text)
   {
      std::string out;
      size_t start = 0;
      while (start < text.size())
      {
         size_t end = text.find_first_of("\r\n", start);
         end = end == std::string::npos ? text.size() : end + 1;
         std::string line = text.substr(start, end - start);
         size_t first = line.find_first_not_of(std::string("\r\n\0", 3));
         if (first == std::string::npos || line.compare(first, 4, "EVAL") != 0)
            out += line;
         start = end;
      }
      return out;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   startDebugger();
   fuzz::LoopbackClient client;
   if (client.connectTo(gDebuggerPort))
   {
      std::string bytes = fuzz::asText(data, size);
      if (size && (data[0] & 1))
         bytes = "dbgpass\r\n" + withoutEval(bytes.substr(1));
      client.send(bytes);
      client.finish();
      fuzz::converse(client, [] { gTelnetDebugger->poll(); });
   }
   client.closeSocket();
   for (int pass = 0; pass < 50 && gTelnetDebugger->getState() != TelnetDebugger::NotConnected; pass++)
      gTelnetDebugger->poll();
   gTelnetDebugger->disconnect();
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("wrong-password", std::string("\x00", 1) + "nope\r\n");
   seeds.add("session", "\x01" "CONTINUE\nBRKSET dbg/a.cs 3 0 0 1\nBRKSET dbg/b.cs 3 1 2 %x==1\nBRKLIST\n"
                        "FILELIST\nBREAKLIST dbg/a.cs\nBRKCLR dbg/a.cs 3\nBRKNEXT\nSTEPIN\nBRKCLRALL\n");
}
