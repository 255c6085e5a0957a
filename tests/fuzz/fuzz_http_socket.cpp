// A web page fetched by a script's HTTPObject from a server on 127.0.0.1
// that answers with any bytes, as a game fetches one: the script calls get,
// the socket layer connects and sends the request, the program's game object
// hands the stream notices to the object, and its onLine callbacks get the
// answer. The input's first byte picks the size of the pieces the server
// sends (bits 0-2), whether it ends with a reset instead of a close (bit 3),
// whether it answers before it has read the request (bit 4) and whether the
// page's third line deletes the object from its own callback (bit 5); the
// rest is the answer.
#include "fuzzHarness.h"
#include "telnetClient.h"

#include "game/demoGame.h"
#include "game/net/tcpObject.h"
#include "platform/platformNet.h"

#include <chrono>
#include <cstdio>
#include <poll.h>

namespace
{
   int gListener = -1;
   U16 gHttpPort = 0;

   // The listening socket, the socket layer and the callbacks, once.
   DemoGame& startHttpListener()
   {
      fuzz::startEngine();
      static bool done = false;
      if (!done)
      {
         done = true;
         Sockets::startup();
         gListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
         sockaddr_in a = fuzz::loopbackAddress(0);
         socklen_t length = sizeof(a);
         if (gListener >= 0 && bind(gListener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
             listen(gListener, 8) == 0 && getsockname(gListener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            gHttpPort = ntohs(a.sin_port);
         Con::evalString("function FuzzPage::onLine(%this, %line)\n"
                         "{\n"
                         "   $fuzzLines++;\n"
                         "   $fuzzLength += strlen(%line);\n"
                         "   if ($fuzzDeleteOnLine == $fuzzLines)\n"
                         "      %this.delete();\n"
                         "}\n"
                         "function FuzzPage::onDisconnect(%this) { $fuzzClosed = 1; }\n"
                         "function FuzzPage::onConnectFailed(%this) { $fuzzClosed = 1; }\n");
      }
      static DemoGame game;
      return game;
   }

   // The server's side of one connection.
   struct Peer
   {
      int fd = -1;
      std::string request;

      bool accept()
      {
         if (fd < 0)
            fd = ::accept4(gListener, nullptr, nullptr, SOCK_NONBLOCK);
         return fd >= 0;
      }
      void read()
      {
         char buffer[2048];
         ssize_t n;
         while (fd >= 0 && (n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            request.append(buffer, size_t(n));
      }
      // Sends at most piece bytes of what is left; the count taken.
      size_t send(const uint8_t* bytes, size_t left, size_t piece)
      {
         ssize_t n = ::send(fd, bytes, std::min(left, piece), MSG_DONTWAIT | MSG_NOSIGNAL);
         return n > 0 ? size_t(n) : 0;
      }
      void close(bool reset)
      {
         if (fd < 0)
            return;
         if (reset)
         {
            linger l = {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
         }
         ::close(fd);
         fd = -1;
      }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   DemoGame& game = startHttpListener();
   if (size == 0 || !gHttpPort)
      return 0;
   static const size_t pieces[8] = {1, 3, 17, 100, 512, 1460, 4096, 65536};
   const size_t piece = pieces[data[0] & 7];
   const bool reset = (data[0] & 8) != 0;
   const bool answerAtOnce = (data[0] & 16) != 0;
   Con::writeIntVariable("fuzzDeleteOnLine", (data[0] & 32) ? 3 : -1);
   Con::writeIntVariable("fuzzLines", 0);
   Con::writeIntVariable("fuzzLength", 0);
   Con::writeIntVariable("fuzzClosed", 0);
   data++;
   size--;

   char script[160];
   std::snprintf(script, sizeof(script),
                 "new HTTPObject(FuzzPage); FuzzPage.get(\"IP:127.0.0.1:%u\", \"/scores page\", \"n=1\");",
                 unsigned(gHttpPort));
   Con::evalString(script);
   SimObjectPtr<TCPObject> page(dynamic_cast<TCPObject*>(Sim::findObject("FuzzPage")));

   // The loop of a running game, with the server's steps between passes,
   // until the page has closed (or been deleted) or two seconds went by.
   Peer peer;
   size_t sent = 0;
   bool closed = false;
   const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
   while (std::chrono::steady_clock::now() < end)
   {
      Sockets::processNotices();
      game.processEvents();
      if (!page || Con::readIntVariable("fuzzClosed"))
         break;
      if (!peer.accept())
      {
         pollfd p = {gListener, POLLIN, 0};
         poll(&p, 1, 1);
         continue;
      }
      peer.read();
      const bool asked = peer.request.find("\r\n\r\n") != std::string::npos;
      if (!closed && (asked || answerAtOnce))
      {
         if (sent < size)
            sent += peer.send(data + sent, size - sent, piece);
         if (sent == size)
         {
            peer.close(reset);
            closed = true;
         }
      }
      pollfd p = {peer.fd, POLLIN, 0};
      if (peer.fd >= 0)
         poll(&p, 1, 0);
   }
   // A whole request is the one the script asked for.
   static const std::string asked = "GET /scores%20page?n=1 HTTP/1.1\r\n";
   if (peer.request.find("\r\n\r\n") != std::string::npos && peer.request.compare(0, asked.size(), asked) != 0)
      __builtin_trap();
   // What the page got (seen with VELMIRA_FUZZ_VERBOSE=1).
   Con::print("http_socket: %d lines of %d bytes, %s", Con::readIntVariable("fuzzLines"),
               Con::readIntVariable("fuzzLength"), Con::readIntVariable("fuzzClosed") ? "closed" : "open");
   peer.close(true);
   if (page)
      page->dispose();
   // Notices still under way for the deleted object's stream find nobody.
   for (int pass = 0; pass < 3; pass++)
   {
      Sockets::processNotices();
      game.processEvents();
   }
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nServer: x\r\n\r\n"
                               "6\r\nhello \r\n6\r\nworld\n\r\n1A;ext=1\r\nabcdefghijklmnopqrstuvwxy\n\r\n"
                               "4\r\ntail\r\n0\r\n\r\nafter the end\r\n";
   const std::string plain = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nalice 120\r\nbob 95\ncarol 80\r\n"
                             "dave 10";
   // First byte: bits 0-2 the piece size, 3 reset, 4 answer at once, 5 delete on the third line.
   seeds.add("chunked-whole", std::string(1, char(7)) + chunked);
   seeds.add("chunked-bytewise", std::string(1, char(0)) + chunked);
   seeds.add("plain-reset", std::string(1, char(2 | 8)) + plain);
   seeds.add("plain-delete-on-third-line", std::string(1, char(3 | 32)) + plain);
   seeds.add("answer-before-request", std::string(1, char(5 | 16)) + plain);
   seeds.add("long-line", std::string(1, char(6)) + "HTTP/1.1 200 OK\r\n\r\n" + std::string(20000, 'L') + "\n");
   seeds.add("oversized-chunk", std::string(1, char(4)) +
                                   "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\nab\r\nfffffffff\r\nmore\n");
}
