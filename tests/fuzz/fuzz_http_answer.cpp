// What a peer sends to a script's TCP or HTTP object, over any bytes: the
// input's first byte picks the object (bit 0: an HTTPObject reading an
// answer, else a TCPObject cutting lines) and the size of the reads the
// bytes arrive in (bits 1-3); the rest arrives as receive events for the
// object's handle, then the peer closes the stream. The lines reach a script
// onLine; the held partial line must stay under its cap.
#include "fuzzHarness.h"

#include "game/net/httpObject.h"
#include "game/net/tcpObject.h"
#include "platform/event.h"
#include "platform/platformNet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
   // A handle no socket can have: closing it at the end touches nothing.
   const S32 FuzzHandle = 990001;

   void defineCallbacks()
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      // One name per class: a name's namespace stays linked under the class
      // of the first object that had it.
      for (const char* name : {"FuzzHttp", "FuzzTcp"})
      {
         char script[256];
         std::snprintf(script, sizeof(script),
                       "function %s::onLine(%%this, %%line) { $fuzzLines++; $fuzzLength += strlen(%%line); }\n"
                       "function %s::onDisconnect(%%this) { $fuzzClosed++; }\n",
                       name, name);
         Con::evalString(script);
      }
   }

   void checkPartialLine(const SimObjectPtr<TCPObject>& object)
   {
      if (object && object->getPartialLineLength() >= U32(TCPObject::MaxPartialLine))
         __builtin_trap();
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   defineCallbacks();
   if (size == 0)
      return 0;

   static const U32 readSizes[8] = {1, 2, 3, 7, 64, 500, 1499, 1500};
   bool http = (data[0] & 1) != 0;
   U32 readSize = readSizes[(data[0] >> 1) & 7];
   data++;
   size--;

   TCPObject* made = http ? static_cast<TCPObject*>(V_NEW HTTPObject) : V_NEW TCPObject;
   char handleText[16];
   std::snprintf(handleText, sizeof(handleText), "%d", FuzzHandle);
   const char* argv[1] = {handleText};
   made->acceptArguments(1, argv);
   if (!made->addToSim(http ? "FuzzHttp" : "FuzzTcp"))
   {
      made->dispose();
      return 0;
   }
   SimObjectPtr<TCPObject> object(made);

   static ConnectedReceiveEventData event;
   event.tag = U32(FuzzHandle);
   for (size_t at = 0; at < size && object; at += readSize)
   {
      U32 count = U32(std::min<size_t>(readSize, size - at));
      std::memcpy(event.data, data + at, count);
      event.header.size = U16(ConnectedReceiveEventData::HeaderSize + count);
      TCPObject::dispatchReceiveEvent(&event);
      checkPartialLine(object);
   }

   ConnectedNotifyEventData closed;
   closed.state = U32(StreamState::Disconnected);
   closed.tag = U32(FuzzHandle);
   TCPObject::dispatchNotifyEvent(&closed);
   // Everything was delivered at the close.
   if (object && object->getPartialLineLength() != 0)
      __builtin_trap();

   if (object)
      object->dispose();
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nServer: x\r\n\r\n"
                               "6\r\nhello \r\n6\r\nworld\n\r\n1A;ext=1\r\nabcdefghijklmnopqrstuvwxy\n\r\n"
                               "4\r\ntail\r\n0\r\n\r\nafter the end\r\n";
   const std::string plain = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\none\r\ntwo\n\r\nlast";
   // First byte: bit 0 HTTP, bits 1-3 the read size.
   seeds.add("http-chunked-whole", std::string(1, char(1 | (7 << 1))) + chunked);
   seeds.add("http-chunked-bytewise", std::string(1, char(1 | (0 << 1))) + chunked);
   seeds.add("http-plain-sevens", std::string(1, char(1 | (3 << 1))) + plain);
   seeds.add("http-oversized-chunk",
             std::string(1, char(1 | (4 << 1))) +
                "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\nab\r\nfffffffff\r\nmore\n");
   seeds.add("http-cut-between-chunks", std::string(1, char(1 | (1 << 1))) +
                                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\npart \r\n");
   seeds.add("tcp-lines", std::string(1, char(2 << 1)) + std::string("ab\r\nc\n\r\n\n\0zero\nx\r\r\nend", 22));
   seeds.add("tcp-long-line", std::string(1, char(7 << 1)) + std::string(5000, 'L') + "\n" + std::string(3000, 'M'));
}
