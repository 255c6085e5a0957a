// A plain TCP client on 127.0.0.1 for the telnet targets: the server side
// (the engine) is polled on this thread between the client's steps.
#pragma once

#include "platform/platformNet.h"

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz
{
   inline sockaddr_in loopbackAddress(U16 port)
   {
      sockaddr_in a;
      std::memset(&a, 0, sizeof(a));
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return a;
   }

   // A TCP port nobody listens on right now.
   inline U16 freeTcpPort()
   {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = loopbackAddress(0);
      U16 port = 0;
      socklen_t length = sizeof(a);
      if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
          getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
         port = ntohs(a.sin_port);
      if (fd >= 0)
         close(fd);
      return port;
   }

   class LoopbackClient
   {
   public:
      ~LoopbackClient() { closeSocket(); }

      bool connectTo(U16 port)
      {
         mFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
         sockaddr_in a = loopbackAddress(port);
         // Loopback connections complete against the listen backlog at once.
         return mFd >= 0 && (connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 || errno == EINPROGRESS);
      }

      // Sends what the socket takes now; the rest stays for later calls.
      void send(const std::string& bytes) { mPending += bytes; flush(); }
      void flush()
      {
         while (mFd >= 0 && !mPending.empty())
         {
            ssize_t n = ::send(mFd, mPending.data(), mPending.size(), MSG_NOSIGNAL);
            if (n <= 0)
               break;
            mPending.erase(0, size_t(n));
         }
         if (mPending.empty() && mCloseWhenSent && mFd >= 0)
         {
            shutdown(mFd, SHUT_WR);
            mCloseWhenSent = false;
         }
      }
      // Ends the client's side once everything queued is sent.
      void finish()
      {
         mCloseWhenSent = true;
         flush();
      }
      bool allSent() const { return mPending.empty(); }

      // Reads what arrived; false once the server closed the connection.
      bool drain()
      {
         char buffer[4096];
         for (;;)
         {
            ssize_t n = recv(mFd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
            {
               received += size_t(n);
               continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
         }
      }

      void closeSocket()
      {
         if (mFd >= 0)
            close(mFd);
         mFd = -1;
      }

      size_t received = 0;

   private:
      int mFd = -1;
      std::string mPending;
      bool mCloseWhenSent = false;
   };

   // Polls the server and moves the client's bytes until the server closes
   // the connection or maxPasses passes went by.
   inline void converse(LoopbackClient& client, const std::function<void()>& poll, U32 maxPasses = 2000)
   {
      for (U32 pass = 0; pass < maxPasses; pass++)
      {
         client.flush();
         poll();
         if (!client.drain())
            break;
      }
   }
}
