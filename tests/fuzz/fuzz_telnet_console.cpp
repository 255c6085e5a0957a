// The telnet console's input over any bytes from a real client on
// 127.0.0.1: password tries, then (when the input's first byte is odd) the
// rest of the input as typed lines of a logged-in client. Lines the console
// posts for running are checked and dropped here (running script text is
// the script_run target's part).
#include "fuzzHarness.h"
#include "telnetClient.h"

#include "console/telnetConsole.h"
#include "platform/event.h"

namespace
{
   U16 gConsolePort = 0;

   void checkLine(const void* record)
   {
      const EventHeader* header = static_cast<const EventHeader*>(record);
      if (header->type == EVT_CONSOLE_LINE)
      {
         const ConsoleLineEventData* line = static_cast<const ConsoleLineEventData*>(record);
         // The record holds its line and the terminator (a typed NUL may
         // end the text early; the game reads up to the first one).
         if (header->size < 5 || header->size > MaxEventRecordSize || line->data[header->size - 5] != 0)
            __builtin_trap();
      }
   }

   void startTelnet()
   {
      if (gConsolePort)
         return;
      Sockets::startup();
      Sockets::GameHooks hooks;
      hooks.queueEvent = checkLine;
      Sockets::setGameHooks(hooks);
      TelnetConsole::startUp();
      for (int attempt = 0; attempt < 20 && !gTelnetConsole->isListening(); attempt++)
      {
         gConsolePort = fuzz::freeTcpPort();
         gTelnetConsole->setParameters(gConsolePort, "fullpass", "readpass", true);
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   startTelnet();
   fuzz::LoopbackClient client;
   if (client.connectTo(gConsolePort))
   {
      std::string bytes = fuzz::asText(data, size);
      if (size && (data[0] & 1))
         bytes = ((data[0] & 2) ? "readpass\r\n" : "fullpass\r\n") + bytes.substr(1);
      client.send(bytes);
      client.finish();
      fuzz::converse(client, [] { gTelnetConsole->poll(); });
      // Output sent to the logged-in client while it is there.
      Con::print("telnet fuzz: %zu bytes in", size);
   }
   client.closeSocket();
   // The server notices the close and forgets the client.
   for (int pass = 0; pass < 50 && gTelnetConsole->getClientCount(); pass++)
      gTelnetConsole->poll();
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("wrong-passwords", std::string("\x00", 1) + "nope\r\nstill\nno\n");
   seeds.add("full-access", "\x01" "echo(\"hello\");\r\n\b\b\bx\n" + std::string(600, 'a') + "\n");
   seeds.add("read-only", "\x03" "anything\r\n");
}
