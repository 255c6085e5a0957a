// The socket layer on POSIX sockets. Every socket is non-blocking; the notices
// a stream socket gives (data, accept, connect done, peer closed) are found
// by poll() once per main-loop pass, and host-name look-ups run on one worker
// thread whose answers the same pass takes in the order they finished. So
// every event record is posted on the main thread, in arrival order.
#include "platform/platformNet.h"

#include "console/console.h"
#include "console/remoteLineScope.h"
#include "game/gameInterface.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
   enum
   {
      // Bounds on the work one pass does for one socket, so a flood cannot
      // keep the main loop from the rest of its pass.
      MaxDatagramsPerPass = 4096,
      MaxReceivesPerPass = 64,
      // A listening script socket takes every connection waiting, and the
      // system keeps a slow pass's worth: a host that reopens its
      // connections as fast as it can must not fill the queue before
      // another host's connection is seen (the listening object's door
      // refuses what is past its bounds, game/net/tcpObject.h).
      MaxAcceptsPerPass = 64,
      ListenBacklog = MaxAcceptsPerPass,
      // The datagram socket's queue (the system caps it at its own most,
      // often 208 kB, which it doubles). The main loop sleeps a millisecond
      // between its passes; a flood of small datagrams from one host (a
      // quarter of a million a second on loopback) fills a queue of 32 kB
      // within a fifth of that, and then the system drops whatever comes,
      // the players' datagrams with the flood's. This queue holds a few
      // milliseconds of such a flood, which the next pass reads.
      DatagramBufferSize = 1 << 20,
      // A stream its owner closed while output was still waiting is kept
      // open to send it; after this long without the peer taking a byte it
      // is closed anyway.
      DrainTimeoutMs = 30000,
   };

   // ---- module state
   bool gStarted = false;
   Sockets::GameHooks gHooks;
   S32 gDatagramSocket = -1;
   S32 gIpxSocket = -1;   // never opened: IPX addresses parse, IPX sockets fail
   U16 gOwnPort = 0;
   // The address the datagram socket is bound to (network order); what the
   // program sends itself comes from there, or from 127.0.0.1 when it is
   // bound to every interface.
   U32 gOwnAddress = 0;

   // Stream sockets whose notices are delivered.
   enum WatchKind
   {
      WatchListening,   // accept notices
      WatchConnecting,  // connect-done, then read and close notices
      WatchStream,      // read and close notices
      WatchDraining,    // closed by its owner: sends its waiting output, then closes; no notices
   };
   struct Watch
   {
      S32 handle;
      WatchKind kind;
      // Output the socket did not take yet, from outputStart on, in order.
      std::string output;
      std::size_t outputStart = 0;
      // When the peer last took bytes (or the drain began).
      U32 lastProgress = 0;

      std::size_t waiting() const { return output.size() - outputStart; }
   };
   std::vector<Watch> gWatches;

   // Accepted connections announced to the game that nobody has claimed or
   // closed yet.
   std::vector<S32> gOffered;
   bool gOfferLimitReported = false;

   // One connect whose host name is being looked up.
   struct HostLookup
   {
      U32 request;      // id of the look-up on the worker
      S32 socket;       // the stream socket that will be connected
      U16 port;         // destination port, host order
      HostLookup* next;
   };
   HostLookup* gLookups = nullptr;   // newest first

   // The look-up worker: requests in, answers out, both in order.
   struct LookupAnswer
   {
      U32 request;
      bool found;
      U8 address[4];
   };
   struct LookupWorker
   {
      std::mutex lock;
      std::condition_variable wake;
      std::deque<std::pair<U32, std::string>> requests;
      std::deque<LookupAnswer> answers;
      bool stop = false;
      std::thread thread;
   };
   LookupWorker* gWorker = nullptr;
   U32 gNextRequest = 1;

   // ---- helpers

   S32 journalMode()
   {
      if (gHooks.journalMode)
         return gHooks.journalMode();
      return gGame ? gGame->getJournalMode() : 0;
   }

   bool journalPlaying()
   {
      return journalMode() == 2;
   }

   // A value read back from the journal being played; -1 when it has ended.
   U32 journalRead()
   {
      U32 value = U32(-1);
      bool ok = false;
      if (gHooks.journalReadU32)
         ok = gHooks.journalReadU32(&value);
      else if (gGame)
         ok = gGame->journalReadU32(&value);
      return ok ? value : U32(-1);
   }

   void journalWrite(U32 value)
   {
      if (journalMode() != 1)
         return;
      if (gHooks.journalWriteU32)
         gHooks.journalWriteU32(value);
      else if (gGame)
         gGame->journalWriteU32(value);
   }

   sockaddr_in toSystemAddress(const TransportAddress& address)
   {
      sockaddr_in out;
      memset(&out, 0, sizeof(out));
      out.sin_family = AF_INET;
      out.sin_port = htons(address.port);
      memcpy(&out.sin_addr.s_addr, address.net, 4);
      return out;
   }

   TransportAddress fromSystemAddress(const sockaddr_in& in)
   {
      TransportAddress out;
      memset(&out, 0, sizeof(out));
      out.kind = TransportAddress::KindIP;
      memcpy(out.net, &in.sin_addr.s_addr, 4);
      out.port = ntohs(in.sin_port);
      return out;
   }

   // Skips a case-insensitive prefix; true when it was there.
   bool skipPrefix(const char*& text, const char* prefix)
   {
      std::size_t n = strLength(prefix);
      if (strCompareNNoCase(text, prefix, n) != 0)
         return false;
      text += n;
      return true;
   }

   bool isDottedAddress(const char* text, U8 out[4])
   {
      in_addr address;
      if (inet_pton(AF_INET, text, &address) != 1)
         return false;
      memcpy(out, &address.s_addr, 4);
      return true;
   }

   // Blocking look-up of the first IPv4 address of a host name.
   bool lookUpHost(const char* host, U8 out[4])
   {
      if (!host[0])
         return false;
      addrinfo hints;
      memset(&hints, 0, sizeof(hints));
      hints.ai_family = AF_INET;
      addrinfo* list = nullptr;
      if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
         return false;
      bool found = false;
      for (addrinfo* walk = list; walk; walk = walk->ai_next)
      {
         if (walk->ai_family == AF_INET && walk->ai_addrlen >= sizeof(sockaddr_in))
         {
            const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(walk->ai_addr);
            memcpy(out, &in->sin_addr.s_addr, 4);
            found = true;
            break;
         }
      }
      freeaddrinfo(list);
      return found;
   }

   // Splits "host[:port]" (after an optional "ip:") into host and port. False
   // when the text is too long or its port is none.
   bool splitHostPort(const char* text, char host[256], U16& port)
   {
      if (strLength(text) > 255)
         return false;
      strCopy(host, text);
      port = Sockets::DefaultPort;
      if (char* colon = strFindChar(host, ':'))
      {
         *colon = 0;
         return Sockets::readPort(colon + 1, &port);
      }
      return true;
   }

   void watch(S32 handle, WatchKind kind)
   {
      for (Watch& w : gWatches)
      {
         if (w.handle == handle)
         {
            w.kind = kind;
            return;
         }
      }
      Watch w;
      w.handle = handle;
      w.kind = kind;
      gWatches.push_back(std::move(w));
   }

   void unwatch(S32 handle)
   {
      for (std::size_t i = 0; i < gWatches.size(); i++)
      {
         if (gWatches[i].handle == handle)
         {
            gWatches.erase(gWatches.begin() + i);
            return;
         }
      }
   }

   Watch* findWatch(S32 handle)
   {
      for (Watch& w : gWatches)
         if (w.handle == handle)
            return &w;
      return nullptr;
   }

   bool forgetOffer(S32 handle)
   {
      for (std::size_t i = 0; i < gOffered.size(); i++)
      {
         if (gOffered[i] == handle)
         {
            gOffered.erase(gOffered.begin() + i);
            return true;
         }
      }
      return false;
   }

   // Sends waiting output until the socket takes no more. False when the
   // stream failed (the output is dropped: the peer is gone).
   bool flushOutput(Watch& w)
   {
      while (w.waiting() > 0)
      {
         ssize_t n = send(w.handle, w.output.data() + w.outputStart, w.waiting(), MSG_NOSIGNAL);
         if (n < 0)
         {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
               break;
            w.output.clear();
            w.outputStart = 0;
            return false;
         }
         if (n == 0)
            break;
         w.outputStart += std::size_t(n);
         w.lastProgress = Platform::getRealMilliseconds();
      }
      if (w.waiting() == 0)
      {
         w.output.clear();
         w.outputStart = 0;
      }
      else if (w.outputStart >= w.output.size() / 2)
      {
         w.output.erase(0, w.outputStart);
         w.outputStart = 0;
      }
      return true;
   }

   // A closed stream's turn: send more of its output, drop what arrives,
   // and close it once everything went out, the peer failed or stopped
   // taking bytes for too long.
   void serviceDrain(S32 handle, short revents)
   {
      Watch* w = findWatch(handle);
      if (!w)
         return;
      if (revents & (POLLIN | POLLHUP | POLLERR))
      {
         char discard[4096];
         while (recv(handle, discard, sizeof(discard), 0) > 0)
         {
         }
      }
      bool alive = flushOutput(*w);
      if (!alive || w->waiting() == 0 ||
          U32(Platform::getRealMilliseconds() - w->lastProgress) >= U32(DrainTimeoutMs))
         Sockets::closeHandle(handle);
   }

   void postNotify(StreamState state, S32 handle)
   {
      ConnectedNotifyEventData record;
      record.state = U32(state);
      record.tag = U32(handle);
      Sockets::postEvent(&record);
   }

   // ---- the look-up worker

   void lookupWorkerMain(LookupWorker* worker)
   {
      std::unique_lock<std::mutex> guard(worker->lock);
      for (;;)
      {
         worker->wake.wait(guard, [worker] { return worker->stop || !worker->requests.empty(); });
         if (worker->stop)
            return;
         std::pair<U32, std::string> request = std::move(worker->requests.front());
         worker->requests.pop_front();
         guard.unlock();
         LookupAnswer answer;
         answer.request = request.first;
         answer.found = lookUpHost(request.second.c_str(), answer.address);
         guard.lock();
         worker->answers.push_back(answer);
      }
   }

   U32 startLookup(const char* host)
   {
      if (!gWorker)
      {
         gWorker = V_NEW LookupWorker;
         gWorker->thread = std::thread(lookupWorkerMain, gWorker);
      }
      U32 request = gNextRequest++;
      if (!gNextRequest)
         gNextRequest = 1;
      {
         std::lock_guard<std::mutex> guard(gWorker->lock);
         gWorker->requests.emplace_back(request, std::string(host));
      }
      gWorker->wake.notify_one();
      return request;
   }

   void stopLookupWorker()
   {
      if (!gWorker)
         return;
      {
         std::lock_guard<std::mutex> guard(gWorker->lock);
         gWorker->stop = true;
         gWorker->requests.clear();
      }
      gWorker->wake.notify_one();
      // A look-up already under way is waited for; the system offers no way
      // to cancel one.
      gWorker->thread.join();
      delete gWorker;
      gWorker = nullptr;
   }

   // Starts a non-blocking connect; true when it completed or is under way.
   bool startConnect(S32 handle, const U8 net[4], U16 port)
   {
      TransportAddress address;
      memset(&address, 0, sizeof(address));
      memcpy(address.net, net, 4);
      address.port = port;
      sockaddr_in to = toSystemAddress(address);
      if (connect(handle, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0)
         return true;
      return errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN;
   }

   // A finished look-up: connect its socket, or report the failure.
   void finishLookup(const LookupAnswer& answer)
   {
      HostLookup** link = &gLookups;
      while (*link && (*link)->request != answer.request)
         link = &(*link)->next;
      HostLookup* lookup = *link;
      if (!lookup)
         return;   // cancelled by closeConnection
      *link = lookup->next;

      StreamState state;
      if (!answer.found)
      {
         Sockets::closeHandle(lookup->socket);
         state = StreamState::DNSFailed;
      }
      else
      {
         watch(lookup->socket, WatchConnecting);
         if (startConnect(lookup->socket, answer.address, lookup->port))
            state = StreamState::DNSResolved;
         else
         {
            Con::print("Connect error: %d", errno);
            Sockets::closeHandle(lookup->socket);
            state = StreamState::ConnectFailed;
         }
      }
      postNotify(state, lookup->socket);
      V_FREE(lookup);
   }

   // Receives until the socket has nothing more for now. True when the
   // stream has ended (peer closed or failed) and its close notice was posted.
   bool drainStream(S32 handle)
   {
      static ConnectedReceiveEventData record;
      for (U32 i = 0; i < MaxReceivesPerPass; i++)
      {
         ssize_t count = recv(handle, record.data, sizeof(record.data), 0);
         if (count > 0)
         {
            record.header.size = U16(ConnectedReceiveEventData::HeaderSize + count);
            record.tag = U32(handle);
            Sockets::postEvent(&record);
            continue;
         }
         if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
         // 0: the peer closed; any other failure ends the stream as well.
         unwatch(handle);
         postNotify(StreamState::Disconnected, handle);
         return true;
      }
      return false;
   }

   void acceptPending(S32 listenHandle)
   {
      for (U32 i = 0; i < MaxAcceptsPerPass; i++)
      {
         TransportAddress peer;
         S32 handle = Sockets::acceptConnection(listenHandle, &peer);
         if (handle == -1)
            return;
         // Connections the game has not answered yet are limited: beyond
         // the limit a new one is closed at once.
         if (gOffered.size() >= Sockets::MaxOfferedConnections)
         {
            close(handle);
            if (!gOfferLimitReported)
               Con::warn("Sockets - %d incoming connections are waiting to be adopted; further ones are closed.",
                         S32(Sockets::MaxOfferedConnections));
            gOfferLimitReported = true;
            continue;
         }
         gOfferLimitReported = false;
         gOffered.push_back(handle);
         Sockets::setBlockingMode(handle, false);
         watch(handle, WatchStream);
         ConnectedAcceptEventData record;
         memcpy(record.address, &peer, sizeof(peer));
         record.portTag = U32(listenHandle);
         record.connectionTag = U32(handle);
         Sockets::postEvent(&record);
      }
   }
}

// ---------------------------------------------------------------------------
// Hooks

void Sockets::setGameHooks(const GameHooks& hooks)
{
   gHooks = hooks;
}

const Sockets::GameHooks& Sockets::gameHooks()
{
   return gHooks;
}

void Sockets::postEvent(const void* record)
{
   if (gHooks.queueEvent)
      gHooks.queueEvent(record);
   else if (gGame)
      gGame->queueEvent(static_cast<const EventHeader*>(record));
}

// ---------------------------------------------------------------------------
// Start and stop

bool Sockets::startup()
{
   if (gStarted)
      return true;
   // The network stack is usable when an IPv4 socket can be made.
   S32 probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
   if (probe < 0)
      return false;
   close(probe);
   gStarted = true;
   return true;
}

void Sockets::shutdown()
{
   while (gLookups)
   {
      HostLookup* next = gLookups->next;
      V_FREE(gLookups);
      gLookups = next;
   }
   stopLookupWorker();
   // Streams closed by their owners that were still sending are closed now;
   // the others stay with their owners.
   std::vector<S32> draining;
   for (const Watch& w : gWatches)
      if (w.kind == WatchDraining)
         draining.push_back(w.handle);
   for (S32 handle : draining)
      close(handle);
   gWatches.clear();
   gOffered.clear();
   if (gIpxSocket != -1)
   {
      closeHandle(gIpxSocket);
      gIpxSocket = -1;
   }
   if (gDatagramSocket != -1)
   {
      closeHandle(gDatagramSocket);
      gDatagramSocket = -1;
   }
   gStarted = false;
}

bool Sockets::isStarted()
{
   return gStarted;
}

// ---------------------------------------------------------------------------
// Addresses

bool Sockets::readPort(const char* text, U16* port)
{
   if (!text)
      return false;
   const char* s = text;
   while (*s == ' ' || *s == '\t')
      s++;
   // Decimal only: a "0x" text is no port.
   const char* digits = *s == '+' || *s == '-' ? s + 1 : s;
   if (!((*digits >= '0' && *digits <= '9') || *digits == '.') || (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
      return false;
   char* end = nullptr;
   const F64 value = strtod(s, &end);
   while (*end == ' ' || *end == '\t')
      end++;
   if (*end || !(value >= 0.0 && value <= 65535.0) || value != F64(S32(value)))
      return false;
   *port = U16(value);
   return true;
}

bool Sockets::parseAddress(const char* text, TransportAddress* address)
{
   if (!text || !address)
      return false;

   if (skipPrefix(text, "ipx:"))
   {
      address->kind = TransportAddress::KindIPX;
      memset(address->node, 0xFF, sizeof(address->node));
      if (strCompareNoCase(text, "broadcast") == 0)
      {
         address->port = DefaultPort;
         return true;
      }
      if (skipPrefix(text, "broadcast:"))
         return readPort(text, &address->port);
      U32 n[10];
      S32 port = 0;
      S32 converted = strScan(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x:%d", &n[0], &n[1], &n[2], &n[3], &n[4],
                              &n[5], &n[6], &n[7], &n[8], &n[9], &port);
      if (converted < 10 || (converted == 11 && (port < 0 || port > 0xFFFF)))
         return false;
      for (U32 i = 0; i < 4; i++)
         address->net[i] = U8(n[i]);
      for (U32 i = 0; i < 6; i++)
         address->node[i] = U8(n[4 + i]);
      address->port = converted == 11 ? U16(port) : U16(DefaultPort);
      return true;
   }

   skipPrefix(text, "ip:");
   char host[256];
   U16 port;
   if (!splitHostPort(text, host, port))
      return false;

   U8 net[4];
   if (strCompareNoCase(host, "broadcast") == 0)
      memset(net, 0xFF, 4);
   else if (!isDottedAddress(host, net) && !lookUpHost(host, net))
      return false;

   address->kind = TransportAddress::KindIP;
   memcpy(address->net, net, 4);
   address->port = port;
   return true;
}

void Sockets::formatAddress(const TransportAddress& address, char* out, U32 size)
{
   if (!out || !size)
      return;
   const U8* n = address.net;
   if (address.kind == TransportAddress::KindIPX)
   {
      const U8* d = address.node;
      strFormat(out, size, "IPX:%.2X%.2X%.2X%.2X:%.2X%.2X%.2X%.2X%.2X%.2X:%d", n[0], n[1], n[2], n[3], d[0],
                d[1], d[2], d[3], d[4], d[5], S32(address.port));
   }
   else if (n[0] == 255 && n[1] == 255 && n[2] == 255 && n[3] == 255)
      strFormat(out, size, "IP:Broadcast:%d", S32(address.port));
   else
      strFormat(out, size, "IP:%d.%d.%d.%d:%d", n[0], n[1], n[2], n[3], S32(address.port));
}

bool Sockets::compareAddresses(const TransportAddress& a, const TransportAddress& b)
{
   if (a.kind != b.kind || memcmp(a.net, b.net, 4) != 0 || a.port != b.port)
      return false;
   if (a.kind == TransportAddress::KindIPX)
      return memcmp(a.node, b.node, 6) == 0;
   return true;
}

// ---------------------------------------------------------------------------
// Datagrams

namespace
{
   // A server port on the loopback address only is seen by no other
   // machine; the game hears it once, with the preference that changes it.
   void warnIfLoopbackOnly(U16 port)
   {
      static bool warned = false;
      sockaddr_in bound;
      socklen_t length = sizeof(bound);
      if (warned || port == 0 ||
          getsockname(gDatagramSocket, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
          bound.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
         return;
      warned = true;
      Con::warn("Server port %d is on 127.0.0.1 only: LAN clients on other machines will not see this server. "
                "Set $Pref::Net::BindAddress (\"0.0.0.0\" for every interface) before setNetPort to be seen.",
                S32(port));
   }
}

bool Sockets::openDatagramPort(U16 port)
{
   if (gDatagramSocket != -1)
   {
      closeHandle(gDatagramSocket);
      gDatagramSocket = -1;
   }
   if (gIpxSocket != -1)
   {
      closeHandle(gIpxSocket);
      gIpxSocket = -1;
   }

   gDatagramSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
   gIpxSocket = -1;
   U16 ownPort = port;
   U32 ownAddress = htonl(INADDR_LOOPBACK);
   if (gDatagramSocket != -1)
   {
      SocketStatus status = bindToPort(gDatagramSocket, port);
      if (status == SocketStatus::Ok)
         status = setBufferSizes(gDatagramSocket, DatagramBufferSize);
      if (status == SocketStatus::Ok)
         status = setBroadcast(gDatagramSocket, true);
      if (status == SocketStatus::Ok)
         status = setBlockingMode(gDatagramSocket, false);

      if (status == SocketStatus::Ok)
      {
         // The address and port the socket has (with port 0 the system
         // chose one), by which the program's own datagrams are recognised.
         sockaddr_in bound;
         socklen_t length = sizeof(bound);
         if (getsockname(gDatagramSocket, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
         {
            if (port == 0)
               ownPort = ntohs(bound.sin_port);
            ownAddress = bound.sin_addr.s_addr == htonl(INADDR_ANY) ? htonl(INADDR_LOOPBACK)
                                                                     : bound.sin_addr.s_addr;
         }
         Con::print("UDP initialized on port %d", S32(port));
         warnIfLoopbackOnly(port);
      }
      else
      {
         close(gDatagramSocket);
         gDatagramSocket = -1;
         Con::print("Unable to initialize UDP - error %d", S32(status));
      }
   }
   gOwnPort = ownPort;
   gOwnAddress = ownAddress;
   return gDatagramSocket != -1 || gIpxSocket != -1;
}

U16 Sockets::getDatagramPort()
{
   return gOwnPort;
}

void Sockets::pollDatagrams()
{
   static PacketEventData record;
   for (U32 i = 0; i < MaxDatagramsPerPass; i++)
   {
      sockaddr_storage from;
      socklen_t fromLength = sizeof(from);
      ssize_t count = -1;
      if (gDatagramSocket != -1)
         count = recvfrom(gDatagramSocket, record.data, sizeof(record.data), MSG_TRUNC,
                          reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (count < 0)
         return;   // nothing waiting (the IPX socket is never open)

      if (from.ss_family != AF_INET)
         continue;
      const sockaddr_in& fromIp = *reinterpret_cast<const sockaddr_in*>(&from);
      TransportAddress sender = fromSystemAddress(fromIp);
      // The program's own loopback datagrams are dropped. Own means the
      // socket's own address and port: a socket bound to 127.0.0.2 hears a
      // server on 127.0.0.1 whose port number happens to equal its own.
      if (fromIp.sin_addr.s_addr == gOwnAddress && sender.port == gOwnPort)
         continue;
      if (count == 0)
         continue;
      if (std::size_t(count) > sizeof(record.data))
      {
         // Another host may send these without end (remoteLineScope.h).
         Con::RemoteLineScope scope(&sender);
         char text[MaxAddressText];
         formatAddress(sender, text);
         Con::error("Sockets::pollDatagrams - datagram of %d bytes from %s is longer than %d bytes; dropped.",
                    S32(count), text, S32(MaxDatagramSize));
         continue;
      }
      record.header.size = U16(PacketEventData::HeaderSize + count);
      memcpy(record.sourceAddress, &sender, sizeof(sender));
      postEvent(&record);
   }
}

SocketStatus Sockets::sendDatagram(const TransportAddress& address, const U8* bytes, U32 length)
{
   if (journalPlaying())
      return SocketStatus::Ok;
   if (address.kind == TransportAddress::KindIPX)
      return SocketStatus::Failed;   // no IPX socket exists
   if (gDatagramSocket == -1)
      return SocketStatus::Failed;   // the datagram port is closed
   sockaddr_in to = toSystemAddress(address);
   if (sendto(gDatagramSocket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0)
      return lastError();
   return SocketStatus::Ok;
}

// ---------------------------------------------------------------------------
// Stream sockets, direct

S32 Sockets::openStreamSocket()
{
   S32 handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
   return handle < 0 ? -1 : handle;
}

SocketStatus Sockets::bindToPort(S32 handle, U16 port)
{
   sockaddr_in address;
   memset(&address, 0, sizeof(address));
   address.sin_family = AF_INET;
   address.sin_port = htons(port);
   // Only this machine reaches a port unless the game names an address
   // ($Pref::Net::BindAddress, "0.0.0.0" for every interface): a game must
   // choose to be reachable from the network.
   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

   const char* bindAddress = Con::readVariable("Pref::Net::BindAddress");
   if (!bindAddress || !bindAddress[0])
      Con::print("Binding server port to default IP");
   else
   {
      U8 net[4];
      if (isDottedAddress(bindAddress, net))
      {
         Con::print("Binding server port to %s", bindAddress);
         memcpy(&address.sin_addr.s_addr, net, 4);
      }
      else
         Con::warnOfType(0, "inet_addr() failed for %s while binding!", bindAddress);
   }

   // A listening port can be taken again at once after a restart (TIME_WAIT
   // connections would hold it otherwise); on Linux this never lets two
   // stream sockets listen on one port.
   S32 type = 0;
   socklen_t typeLength = sizeof(type);
   if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM)
   {
      S32 on = 1;
      setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
   }

   if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0)
      return lastError();
   return SocketStatus::Ok;
}

SocketStatus Sockets::startListening(S32 handle, S32 backlog)
{
   if (listen(handle, backlog) < 0)
      return lastError();
   return SocketStatus::Ok;
}

S32 Sockets::openListener(U16 port, S32 backlog)
{
   S32 handle = openStreamSocket();
   if (handle == -1)
      return -1;
   if (bindToPort(handle, port) != SocketStatus::Ok || startListening(handle, backlog) != SocketStatus::Ok ||
       setBlockingMode(handle, false) != SocketStatus::Ok)
   {
      closeHandle(handle);
      return -1;
   }
   return handle;
}

SocketStatus Sockets::setBlockingMode(S32 handle, bool blocking)
{
   S32 flags = fcntl(handle, F_GETFL, 0);
   if (flags < 0)
      return lastError();
   flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
   if (fcntl(handle, F_SETFL, flags) < 0)
      return lastError();
   return SocketStatus::Ok;
}

SocketStatus Sockets::setBufferSizes(S32 handle, S32 size)
{
   if (setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) < 0)
      return lastError();
   if (setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) < 0)
      return lastError();
   return SocketStatus::Ok;
}

SocketStatus Sockets::setBroadcast(S32 handle, bool on)
{
   S32 value = on ? 1 : 0;
   if (setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)) < 0)
      return lastError();
   return SocketStatus::Ok;
}

S32 Sockets::acceptConnection(S32 listenHandle, TransportAddress* peer)
{
   sockaddr_in from;
   socklen_t fromLength = sizeof(from);
   S32 handle = accept4(listenHandle, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
   if (handle < 0)
      return -1;
   if (peer)
      *peer = fromSystemAddress(from);
   return handle;
}

SocketStatus Sockets::sendStream(S32 handle, const U8* bytes, U32 length)
{
   if (send(handle, bytes, length, MSG_NOSIGNAL) < 0)
      return lastError();
   return SocketStatus::Ok;
}

SocketStatus Sockets::sendStreamSome(S32 handle, const U8* bytes, U32 length, U32* sent)
{
   *sent = 0;
   ssize_t n = send(handle, bytes, length, MSG_NOSIGNAL);
   if (n < 0)
      return lastError();
   *sent = U32(n);
   return SocketStatus::Ok;
}

bool Sockets::nearDescriptorLimit(S32 handle, U32 reserve)
{
   rlimit limit;
   if (handle < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      return false;
   return rlim_t(handle) + reserve >= limit.rlim_cur;
}

SocketStatus Sockets::receiveStream(S32 handle, U8* buffer, U32 size, S32* count)
{
   ssize_t received = recv(handle, buffer, size, 0);
   if (count)
      *count = S32(received);
   if (received < 0)
      return lastError();
   return SocketStatus::Ok;
}

SocketStatus Sockets::closeHandle(S32 handle)
{
   if (handle == -1)
      return SocketStatus::InvalidHandle;
   unwatch(handle);
   forgetOffer(handle);
   if (close(handle) < 0)
      return lastError();
   return SocketStatus::Ok;
}

SocketStatus Sockets::lastError()
{
   if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS)
      return SocketStatus::WouldBlock;
   return SocketStatus::Failed;
}

// ---------------------------------------------------------------------------
// Stream sockets, journaled

S32 Sockets::openListenPort(U16 port)
{
   if (journalPlaying())
      return S32(journalRead());

   S32 handle = openStreamSocket();
   if (handle != -1)
   {
      bindToPort(handle, port);
      startListening(handle, ListenBacklog);
      setBlockingMode(handle, false);
      watch(handle, WatchListening);
   }
   journalWrite(U32(handle));
   return handle;
}

S32 Sockets::openConnectTo(const char* addressText)
{
   if (!addressText)
      return -1;
   const char* text = addressText;
   if (strCompareNNoCase(text, "ipx:", 4) == 0)
      return -1;
   skipPrefix(text, "ip:");
   char host[256];
   U16 port;
   if (!splitHostPort(text, host, port))
      return -1;
   if (strCompareNoCase(host, "broadcast") == 0)
      return -1;

   if (journalPlaying())
      return S32(journalRead());

   S32 handle = openStreamSocket();
   if (handle != -1)
   {
      setBlockingMode(handle, false);
      U8 net[4];
      if (isDottedAddress(host, net))
      {
         watch(handle, WatchConnecting);
         if (!startConnect(handle, net, port))
         {
            Con::print("Connect error: %d", errno);
            closeHandle(handle);
            handle = -1;
         }
      }
      else
      {
         HostLookup* lookup = static_cast<HostLookup*>(V_ALLOC(sizeof(HostLookup)));
         lookup->socket = handle;
         lookup->port = port;
         lookup->request = startLookup(host);
         lookup->next = gLookups;
         gLookups = lookup;
      }
   }
   journalWrite(U32(handle));
   return handle;
}

namespace
{
   // Sends what the socket takes now and keeps the rest, in order, for the
   // notices to send as the socket drains.
   SocketStatus sendOrQueue(S32 handle, const U8* bytes, U32 length)
   {
      Watch* w = handle == -1 ? nullptr : findWatch(handle);
      if (!w || (w->kind != WatchConnecting && w->kind != WatchStream))
         return Sockets::sendStream(handle, bytes, length);
      if (U64(w->waiting()) + length > U64(Sockets::MaxWaitingOutput))
         return SocketStatus::WouldBlock;
      std::size_t sent = 0;
      if (w->waiting() == 0 && w->kind == WatchStream)
      {
         ssize_t n = send(handle, bytes, length, MSG_NOSIGNAL);
         if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return Sockets::lastError();
         sent = n > 0 ? std::size_t(n) : 0;
      }
      if (sent < length)
      {
         if (w->waiting() == 0)
            w->lastProgress = Platform::getRealMilliseconds();
         w->output.append(reinterpret_cast<const char*>(bytes) + sent, length - sent);
      }
      return SocketStatus::Ok;
   }
}

SocketStatus Sockets::sendToConnection(S32 handle, const U8* bytes, U32 length)
{
   if (journalPlaying())
      return SocketStatus(S32(journalRead()));
   SocketStatus status = sendOrQueue(handle, bytes, length);
   journalWrite(U32(status));
   return status;
}

U32 Sockets::waitingOutput(S32 handle)
{
   Watch* w = handle == -1 ? nullptr : findWatch(handle);
   return w ? U32(w->waiting()) : 0;
}

bool Sockets::claimConnection(S32 handle)
{
   return forgetOffer(handle);
}

U32 Sockets::offeredConnectionCount()
{
   return U32(gOffered.size());
}

void Sockets::closeConnection(S32 handle)
{
   if (journalPlaying())
      return;
   // Output still waiting goes out first, as it would from the system's
   // own buffer: the socket closes once it is sent.
   if (Watch* w = handle == -1 ? nullptr : findWatch(handle))
   {
      if (w->kind == WatchStream && w->waiting() > 0)
      {
         forgetOffer(handle);
         w->kind = WatchDraining;
         w->lastProgress = Platform::getRealMilliseconds();
         return;
      }
   }
   for (HostLookup** link = &gLookups; *link; link = &(*link)->next)
   {
      if ((*link)->socket == handle)
      {
         HostLookup* lookup = *link;
         *link = lookup->next;
         closeHandle(handle);
         V_FREE(lookup);
         return;
      }
   }
   closeHandle(handle);
}

// ---------------------------------------------------------------------------
// Notices

void Sockets::processNotices()
{
   if (!gStarted)
      return;

   // Finished look-ups, in the order they finished.
   if (gWorker)
   {
      std::deque<LookupAnswer> answers;
      {
         std::lock_guard<std::mutex> guard(gWorker->lock);
         answers.swap(gWorker->answers);
      }
      for (const LookupAnswer& answer : answers)
         finishLookup(answer);
   }

   if (gWatches.empty())
      return;
   std::vector<pollfd> fds(gWatches.size());
   for (std::size_t i = 0; i < gWatches.size(); i++)
   {
      const Watch& w = gWatches[i];
      fds[i].fd = w.handle;
      fds[i].events = w.kind == WatchConnecting ? POLLOUT : POLLIN;
      if (w.kind == WatchDraining || (w.kind == WatchStream && w.waiting() > 0))
         fds[i].events |= POLLOUT;
      fds[i].revents = 0;
   }
   // A draining stream whose peer takes nothing is still closed in time.
   bool anyReady = poll(fds.data(), fds.size(), 0) > 0;
   for (const pollfd& fd : fds)
   {
      Watch* w = findWatch(fd.fd);
      if (w && w->kind == WatchDraining && !fd.revents &&
          U32(Platform::getRealMilliseconds() - w->lastProgress) >= U32(DrainTimeoutMs))
         closeHandle(fd.fd);
   }
   if (!anyReady)
      return;

   for (const pollfd& fd : fds)
   {
      if (!fd.revents)
         continue;
      // An earlier notice of this pass may have ended the watch.
      Watch* w = findWatch(fd.fd);
      if (!w)
         continue;
      S32 handle = w->handle;
      switch (w->kind)
      {
      case WatchListening:
         acceptPending(handle);
         break;
      case WatchConnecting:
      {
         S32 error = 0;
         socklen_t length = sizeof(error);
         if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            error = errno;
         if (error)
         {
            // Closed here, as after a failed look-up: a failed connect never
            // leaves its owner a socket to close (the number may soon be
            // another socket's).
            closeHandle(handle);
            postNotify(StreamState::ConnectFailed, handle);
            break;
         }
         w->kind = WatchStream;
         postNotify(StreamState::Connected, handle);
         // What was sent while the connect was under way goes out now.
         flushOutput(*w);
         drainStream(handle);
         break;
      }
      case WatchStream:
         if ((fd.revents & POLLOUT) && w->waiting() > 0)
            flushOutput(*w);
         if (fd.revents & (POLLIN | POLLHUP | POLLERR))
            drainStream(handle);
         break;
      case WatchDraining:
         serviceDrain(handle, fd.revents);
         break;
      }
   }
}
