// Helpers of the script TCP and HTTP object tests: the object system and the
// socket layer running with a game object whose stream handlers are the
// program's own (DemoGame's), script callbacks that log what they are given,
// and a small TCP server on 127.0.0.1 that the test drives step by step.
#pragma once

#include "unit/console/simTestUtil.h"
#include "unit/net/netTestUtil.h"
#include "testUtil.h"

#include "console/console.h"
#include "game/demoGame.h"
#include "game/net/tcpObject.h"
#include "platform/event.h"
#include "platform/platformNet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tcptest
{
   // The program's game object with the frame work of the time event left
   // out: the stream events reach the TCP objects exactly as in a run.
   class TestGame : public DemoGame
   {
   public:
      ~TestGame() override { closeJournal(); }
      void onTimeEvent(const TimeEventData*) override { timeEvents++; }
      U32 timeEvents = 0;
   };

   // Every callback of a TCPObject (and so of an HTTPObject) appends
   // "<name> <callback> <arguments>" to the script array $TcpLog.
   inline void defineLoggingCallbacks()
   {
      Con::evalString(
         "function tcpLog(%text) { $TcpLog[$TcpLogCount] = %text; $TcpLogCount++; }\n"
         "function TCPObject::onLine(%this, %line) { tcpLog(%this.getName() @ \" onLine \" @ %line); }\n"
         "function TCPObject::onDNSResolved(%this) { tcpLog(%this.getName() @ \" onDNSResolved\"); }\n"
         "function TCPObject::onDNSFailed(%this) { tcpLog(%this.getName() @ \" onDNSFailed\"); }\n"
         "function TCPObject::onConnected(%this) { tcpLog(%this.getName() @ \" onConnected\"); }\n"
         "function TCPObject::onConnectFailed(%this) { tcpLog(%this.getName() @ \" onConnectFailed\"); }\n"
         "function TCPObject::onDisconnect(%this) { tcpLog(%this.getName() @ \" onDisconnect\"); }\n"
         "function TCPObject::onConnectRequest(%this, %address, %handle)\n"
         "{ tcpLog(%this.getName() @ \" onConnectRequest \" @ %address @ \" \" @ %handle); }\n");
   }

   inline std::vector<std::string> takeLog()
   {
      std::vector<std::string> log;
      S32 count = Con::readIntVariable("TcpLogCount");
      for (S32 i = 0; i < count; i++)
      {
         std::string name = "TcpLog" + std::to_string(i);
         log.push_back(Con::readVariable(name.c_str()));
         Con::writeVariable(name.c_str(), "");
      }
      Con::writeIntVariable("TcpLogCount", 0);
      return log;
   }

   // The log in lower case, to compare: the object names the callbacks log
   // keep the spelling the process's string table saw first.
   inline std::vector<std::string> lowered(std::vector<std::string> log)
   {
      for (std::string& entry : log)
         entry = testutil::lowerCase(entry);
      return log;
   }

   // True when some message printed ends with text (script calls put the
   // file and line in front of theirs).
   inline bool sawEnding(const contest::CapturedOutput& out, const std::string& text)
   {
      for (const contest::Message& m : out.messages())
         if (m.text.size() >= text.size() && m.text.compare(m.text.size() - text.size(), text.size(), text) == 0)
            return true;
      return false;
   }

   inline size_t logCount()
   {
      return size_t(Con::readIntVariable("TcpLogCount"));
   }

   // The object system, the socket layer and a game object; the log empty.
   class TcpFixture : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         simtest::SimFixture::SetUp();
         Con::writeVariable("Pref::Net::BindAddress", "");
         ASSERT_TRUE(Sockets::startup());
         defineLoggingCallbacks();
         takeLog();
      }
      void TearDown() override
      {
         simtest::SimFixture::TearDown();
         Sockets::shutdown();
      }

      // One pass of the main loop's network part: the socket notices become
      // events, the game hands them to the objects.
      void pass()
      {
         Sockets::processNotices();
         mGame.processEvents();
      }
      // Passes until done() holds (or the time is up).
      bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000)
      {
         return nettest::pumpUntil(done, [this] { pass(); }, timeoutMs);
      }
      bool pumpUntilLogged(size_t count, int timeoutMs = 20000)
      {
         return pumpUntil([count] { return logCount() >= count; }, timeoutMs);
      }

      TCPObject* tcp(const char* name) { return dynamic_cast<TCPObject*>(Sim::lookupObject(name)); }

      TestGame mGame;
   };

   // A TCP server on 127.0.0.1 that the test drives: accept, read, write and
   // close, each when the test says, so what arrives in which read is known.
   class StepServer
   {
   public:
      StepServer()
      {
         mListen = socket(AF_INET, SOCK_STREAM, 0);
         sockaddr_in a = nettest::loopback(0);
         if (mListen >= 0 && bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
             ::listen(mListen, 8) == 0)
            mPort = nettest::boundPort(mListen);
      }
      ~StepServer()
      {
         closePeer();
         closeListener();
      }
      StepServer(const StepServer&) = delete;
      StepServer& operator=(const StepServer&) = delete;

      U16 port() const { return mPort; }

      // Takes one waiting connection (false when none came in time).
      bool accept(int timeoutMs = 20000)
      {
         pollfd p = {mListen, POLLIN, 0};
         if (poll(&p, 1, timeoutMs) != 1)
            return false;
         closePeer();
         mPeer = ::accept(mListen, nullptr, nullptr);
         mReceived.clear();
         return mPeer >= 0;
      }
      bool acceptNow() { return accept(0); }

      // Reads what has arrived from the peer without waiting.
      void readAvailable()
      {
         if (mPeer < 0)
            return;
         char buffer[4096];
         for (;;)
         {
            ssize_t n = recv(mPeer, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n <= 0)
               return;
            mReceived.append(buffer, size_t(n));
         }
      }
      const std::string& received() const { return mReceived; }

      // True when the peer closes its end within timeoutMs (what it sent
      // meanwhile is kept). A slow reader takes at most readSize bytes at a
      // time and pauses pauseMs after each read.
      bool waitPeerClosed(int timeoutMs = 20000, size_t readSize = 4096, int pauseMs = 0)
      {
         nettest::Clock::time_point end = nettest::Clock::now() + std::chrono::milliseconds(timeoutMs);
         std::vector<char> buffer(readSize);
         while (mPeer >= 0 && nettest::Clock::now() < end)
         {
            pollfd p = {mPeer, POLLIN, 0};
            if (poll(&p, 1, 10) != 1)
               continue;
            if (pauseMs > 0)
               std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            ssize_t n = recv(mPeer, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0)
               return true;
            if (n > 0)
               mReceived.append(buffer.data(), size_t(n));
         }
         return false;
      }

      bool write(const std::string& bytes)
      {
         return mPeer >= 0 && ::send(mPeer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
      }
      void closePeer()
      {
         if (mPeer >= 0)
            close(mPeer);
         mPeer = -1;
      }
      void closeListener()
      {
         if (mListen >= 0)
            close(mListen);
         mListen = -1;
      }

   private:
      int mListen = -1;
      int mPeer = -1;
      U16 mPort = 0;
      std::string mReceived;
   };

   // A receive event for a handle, as the socket layer posts it.
   inline ConnectedReceiveEventData receiveEvent(S32 handle, const std::string& bytes)
   {
      ConnectedReceiveEventData event;
      event.tag = U32(handle);
      std::memcpy(event.data, bytes.data(), bytes.size());
      event.header.size = U16(ConnectedReceiveEventData::HeaderSize + bytes.size());
      return event;
   }

   // A new object of a TCPObject class (named name) on a handle no socket
   // has, made the way scripts adopt a connection: inside the connect-request
   // callback of a listening object ("HandleGiver", made on first use), for
   // objects that tests feed with events by hand.
   inline SimObject* adoptFakeHandle(const std::string& className, const std::string& name, S32 handle)
   {
      Con::evalString(("if (!isObject(HandleGiver)) { new TCPObject(HandleGiver); HandleGiver.listen(0); }\n"
                       "function HandleGiver::onConnectRequest(%this, %address, %handle)\n"
                       "{ $HandleGiverMade = new " + className + "(\"" + name + "\", %handle); }\n"
                       "$HandleGiverMade = 0;")
                         .c_str());
      TCPObject* giver = dynamic_cast<TCPObject*>(Sim::findObject("HandleGiver"));
      if (!giver || giver->getHandle() == -1)
         return nullptr;
      ConnectedAcceptEventData accept;
      std::memset(accept.address, 0, sizeof(accept.address));
      accept.portTag = U32(giver->getHandle());
      accept.connectionTag = U32(handle);
      TCPObject::dispatchAcceptEvent(&accept);
      return Sim::findObject(Con::readVariable("HandleGiverMade"));
   }

   inline ConnectedNotifyEventData notifyEvent(S32 handle, StreamState state)
   {
      ConnectedNotifyEventData event;
      event.tag = U32(handle);
      event.state = U32(state);
      return event;
   }

   // Hands a receive event, or a notify event, for a handle to the TCP
   // objects, as the game's event loop does.
   inline void feedReceive(S32 handle, const std::string& bytes)
   {
      ConnectedReceiveEventData event = receiveEvent(handle, bytes);
      TCPObject::dispatchReceiveEvent(&event);
   }
   inline void feedNotify(S32 handle, StreamState state)
   {
      ConnectedNotifyEventData event = notifyEvent(handle, state);
      TCPObject::dispatchNotifyEvent(&event);
   }

   // Lines logged by the callbacks, in order.
   typedef std::vector<std::string> LogLines;
}
