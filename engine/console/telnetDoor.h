// The door of the telnet console and of the telnet debugger: the socket they
// listen on, and what other hosts may hold there.
//
// Every pass takes every connection the system has waiting (up to
// MaxAcceptsPerPoll), so that a host that reopens its connections as fast
// as they are closed never fills the listen queue before someone else's
// turn: a connection past the bounds is refused and closed at once. The
// bounds: connections each host opens (charged to a share of the host at
// this door, console/hostLedger.h), connections waiting for a password and
// connections in all, of one host and of all hosts, and descriptors kept
// for the game. When the waiting connections of all hosts fill the door,
// the host holding most of them lets its oldest go for a host that holds
// fewer. A connection that gives no password in time is let go. What a
// connection's input prints is limited per kind and charged to its share
// (console/remoteLineScope.h).
#pragma once

#include "console/hostLedger.h"
#include "platform/types.h"

#include <functional>

class TelnetDoor
{
public:
   enum
   {
      // Connections taken from the listen queue in one pass, and the queue
      // the system keeps between passes: room for what a host that reopens
      // its connections as fast as it can opens in a slow pass, so that
      // someone else's connection is never turned away before the door
      // sees it (a queue of 4 was full most of the time).
      MaxAcceptsPerPoll = 64,
      ListenBacklog = MaxAcceptsPerPoll,
      DescriptorReserve = 64,   // descriptors always left to the game
      PasswordTimeout = 20000,  // milliseconds a connection may take to give it
      // Connections a host's share may open each second, and the seconds
      // of them at once.
      ConnectionsPerSecond = 1,
      ConnectionBurstSeconds = 8,
   };

   // What the door lets in: connections waiting for a password and
   // connections in all, of all hosts and of one.
   struct Bounds
   {
      U32 waiting;
      U32 clients;
      U32 waitingPerAddress;
      U32 clientsPerAddress;
   };

   // One accepted connection, as the door sees it. The console and the
   // debugger keep their own records, which begin with this.
   struct Guest
   {
      S32 socket = -1;   // -1 once closed
      TransportAddress peer = {};
      HostLedger::Share share;
      U32 connectTime = 0;   // real milliseconds at the accept
      U32 serial = 0;        // accepts before this one
      virtual bool waitingForPassword() const = 0;

   protected:
      virtual ~Guest() = default;
   };

   // kind names the door in its lines ("Telnet", "Debugger"); refusal is
   // what a refused connection is told before it is closed ("" for nothing).
   TelnetDoor(HostLedger::Door door, const char* kind, const char* refusal, const Bounds& bounds);
   virtual ~TelnetDoor();
   TelnetDoor(const TelnetDoor&) = delete;
   TelnetDoor& operator=(const TelnetDoor&) = delete;

   // Listens on port (the listen queue of ListenBacklog); false (with a
   // console error naming who) when it cannot.
   bool openDoor(U16 port, const char* who);
   void closeDoor();
   bool isDoorOpen() const { return mListenSocket != -1; }

   // Milliseconds a new connection has to give a password.
   void setPasswordTimeout(U32 milliseconds) { mPasswordTimeout = milliseconds; }
   U32 getPasswordTimeout() const { return mPasswordTimeout; }
   // True for a guest still waiting for its password past the time-out.
   bool passwordOverdue(const Guest* guest, U32 now) const;

protected:
   // Takes every connection waiting at the door: each is admitted (welcome
   // makes its record) or refused and closed.
   void acceptWaiting();

   // The guests the door holds now (open or not), each given to visit.
   virtual void forEachGuest(const std::function<void(Guest*)>& visit) = 0;
   // Makes the record of an admitted connection and gives it the socket,
   // the peer and the share (moved in); null (with why set) when the owner
   // takes no connection now: the door refuses and closes it.
   virtual Guest* welcome(S32 socket, const TransportAddress& peer, HostLedger::Share& share, const char** why) = 0;
   // Lets a waiting guest go to make room for a newcomer.
   virtual void letGo(Guest* guest) = 0;

private:
   // Null when a new connection from peer may come in (*victim: a waiting
   // guest to let go first, or null); else why it may not.
   const char* admit(const TransportAddress& peer, S32 socket, HostLedger::Share& share, Guest** victim);
   void refuse(S32 socket, const TransportAddress& peer, const char* why);

   HostLedger::Door mDoor;
   const char* mKind;
   const char* mRefusal;
   Bounds mBounds;
   S32 mListenSocket = -1;
   U32 mAccepted = 0;
   U32 mPasswordTimeout = PasswordTimeout;
};
