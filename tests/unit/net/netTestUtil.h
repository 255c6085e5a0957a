// Helpers of the network tests: a plain TCP/UDP client on 127.0.0.1 with
// time-outs, a free port, and a capture of the events the socket layer posts.
#pragma once

#include "platform/event.h"
#include "platform/platformNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nettest
{
   typedef std::chrono::steady_clock Clock;

   // Runs step until done() holds or the time is up; true when done.
   inline bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step, int timeoutMs = 20000)
   {
      Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
      while (Clock::now() < end)
      {
         step();
         if (done())
            return true;
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return done();
   }

   inline sockaddr_in loopback(U16 port)
   {
      sockaddr_in a;
      memset(&a, 0, sizeof(a));
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return a;
   }

   inline U16 boundPort(int fd)
   {
      sockaddr_in a;
      socklen_t length = sizeof(a);
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
         return 0;
      return ntohs(a.sin_port);
   }

   // A TCP port nobody listens on right now.
   inline U16 freeTcpPort()
   {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = loopback(0);
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      U16 port = boundPort(fd);
      close(fd);
      return port;
   }

   // A datagram port of 127.0.0.1 nobody uses right now.
   inline U16 freeUdpPort()
   {
      int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a = loopback(0);
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      U16 port = boundPort(fd);
      close(fd);
      return port;
   }

   // A TCP socket listening on every local address at a port of the
   // system's choice, so nobody else can listen there; -1 on failure.
   inline int holdTcpPort(U16& port)
   {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = loopback(0);
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 1) != 0)
      {
         if (fd >= 0)
            close(fd);
         return -1;
      }
      port = boundPort(fd);
      return fd;
   }

   // Open descriptors of this process.
   inline int openDescriptorCount()
   {
      int count = 0;
      for (int fd = 0; fd < 4096; fd++)
         if (fcntl(fd, F_GETFD) != -1)
            count++;
      return count;
   }

   // A TCP client. Reads never wait longer than their time-out. The time-outs
   // only bound a failing test: they are generous, so that a loaded machine
   // does not fail a passing one.
   class TcpClient
   {
   public:
      TcpClient() = default;
      ~TcpClient() { closeSocket(); }
      TcpClient(const TcpClient&) = delete;
      TcpClient& operator=(const TcpClient&) = delete;

      // From: the local address to connect from ("127.0.0.2", say; null:
      // the system's choice).
      bool connectTo(U16 port, const char* from = nullptr)
      {
         mFd = socket(AF_INET, SOCK_STREAM, 0);
         if (mFd < 0)
            return false;
         if (from)
         {
            sockaddr_in local = loopback(0);
            if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
               return false;
         }
         sockaddr_in a = loopback(port);
         return connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
      }

      bool sendText(const std::string& text)
      {
         return mFd >= 0 && ::send(mFd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
      }

      // Reads what is waiting (up to waitMs for the first byte); false once the
      // peer has closed the connection.
      bool readAvailable(int waitMs = 0)
      {
         if (mFd < 0 || mClosed)
            return false;
         pollfd p = {mFd, POLLIN, 0};
         if (poll(&p, 1, waitMs) <= 0)
            return true;
         char buffer[4096];
         ssize_t n = recv(mFd, buffer, sizeof(buffer), MSG_DONTWAIT);
         if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
         {
            mClosed = true;
            return false;
         }
         if (n > 0)
            mReceived.append(buffer, size_t(n));
         return true;
      }

      // The next "\r\n"-terminated line (without its end), skipping lines that
      // start with skipPrefix; false after timeoutMs.
      bool readLine(std::string& line, int timeoutMs = 20000, const char* skipPrefix = "COUT ")
      {
         Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
         for (;;)
         {
            size_t at = mReceived.find("\r\n");
            if (at != std::string::npos)
            {
               line = mReceived.substr(0, at);
               mReceived.erase(0, at + 2);
               mLines.push_back(line);
               if (skipPrefix && line.rfind(skipPrefix, 0) == 0)
                  continue;
               return true;
            }
            if (Clock::now() >= end || mClosed)
               return false;
            readAvailable(10);
         }
      }

      // True when the peer closes the connection within timeoutMs.
      bool waitClosed(int timeoutMs = 20000)
      {
         Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
         while (!mClosed && Clock::now() < end)
            readAvailable(10);
         return mClosed;
      }

      void closeSocket()
      {
         if (mFd >= 0)
            close(mFd);
         mFd = -1;
      }

      int fd() const { return mFd; }
      bool isClosed() const { return mClosed; }
      std::string& received() { return mReceived; }
      // Every line read so far, skipped ones included.
      const std::vector<std::string>& lines() const { return mLines; }

   private:
      int mFd = -1;
      bool mClosed = false;
      std::string mReceived;
      std::vector<std::string> mLines;
   };

   // Collects the event records the socket layer posts, in posting order.
   class EventCapture
   {
   public:
      EventCapture()
      {
         gCurrent = this;
         Sockets::GameHooks hooks;
         hooks.queueEvent = collect;
         Sockets::setGameHooks(hooks);
      }
      ~EventCapture()
      {
         Sockets::setGameHooks(Sockets::GameHooks());
         gCurrent = nullptr;
      }
      EventCapture(const EventCapture&) = delete;
      EventCapture& operator=(const EventCapture&) = delete;

      std::vector<std::vector<U8>> take()
      {
         std::lock_guard<std::mutex> guard(mLock);
         std::vector<std::vector<U8>> out;
         out.swap(mEvents);
         return out;
      }
      size_t count()
      {
         std::lock_guard<std::mutex> guard(mLock);
         return mEvents.size();
      }

      static U16 typeOf(const std::vector<U8>& e) { return reinterpret_cast<const EventHeader*>(e.data())->type; }
      static U16 sizeOf(const std::vector<U8>& e) { return reinterpret_cast<const EventHeader*>(e.data())->size; }

   private:
      static void collect(const void* record)
      {
         const EventHeader* header = static_cast<const EventHeader*>(record);
         const U8* bytes = static_cast<const U8*>(record);
         std::lock_guard<std::mutex> guard(gCurrent->mLock);
         gCurrent->mEvents.emplace_back(bytes, bytes + header->size);
      }

      std::mutex mLock;
      std::vector<std::vector<U8>> mEvents;
      static inline EventCapture* gCurrent = nullptr;
   };
}
