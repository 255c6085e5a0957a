// The telnet console: a remote terminal types console commands into the
// running game and watches its console output over a plain TCP connection.
// One instance for the whole program; it listens once a script has called
// telnetSetParameters with a port.
//
// What other hosts may hold is bounded at its door (console/telnetDoor.h):
// connections waiting for a password and connections in all, of each host
// and of all, the connections a host opens a second, and the lines its
// connections print.
#pragma once

#include "console/telnetDoor.h"
#include "platform/types.h"

class TelnetConsole : private TelnetDoor
{
public:
   enum
   {
      PasswordLength = 32,     // characters of a password that count
      LineBufferSize = 512,    // a line holds at most 511 characters
      ReceiveSize = 256,       // bytes read per client per pass
      MaxWaitingClients = 8,   // connections that have not given a password yet
      MaxClients = 32,         // connections in all
      // Of one host (address): connections waiting for a password, and
      // connections in all. When the waiting ones of all hosts fill the
      // door, the host holding most lets its oldest go for a host that
      // holds fewer.
      MaxWaitingPerAddress = 2,
      MaxClientsPerAddress = 4,
      MaxQueuedOutput = 1 << 20, // bytes of output waiting for one client
   };

   // Client states: 0 to 2 wait for the password (the number counts the
   // wrong ones), then closed, full access or read-only.
   enum ClientState
   {
      PasswordTry1 = 0,
      PasswordTry2 = 1,
      PasswordTry3 = 2,
      LockedOut = 3,
      FullAccess = 4,
      ReadOnly = 5,
   };

   // Creates the instance and attaches its console output consumer.
   static void startUp();
   // Detaches it, closes every socket and frees the instance.
   static void shutDown();

   // Listens on port (0 or -1: stop listening). The passwords (each cut to
   // 32 characters) and the echo flag are applied on every call; clients
   // already connected stay connected.
   void setParameters(S32 port, const char* consolePassword, const char* listenPassword, bool remoteEcho);
   // Accepts the new connections and handles the clients' input; once per
   // main-loop pass.
   void poll();

   // Sends one console message to every client that has given a password
   // (the console output consumer calls it).
   void onConsoleOutput(const char* text);

   bool isListening() const { return isDoorOpen(); }
   S32 getPort() const { return mPort; }
   U32 getClientCount() const;
   // Milliseconds a new connection has to give a password (the door's
   // PasswordTimeout unless set otherwise).
   using TelnetDoor::setPasswordTimeout;

   TelnetConsole(const TelnetConsole&) = delete;
   TelnetConsole& operator=(const TelnetConsole&) = delete;

private:
   struct Client;

   TelnetConsole();
   ~TelnetConsole();

   // ---- the door's
   void forEachGuest(const std::function<void(Guest*)>& visit) override;
   Guest* welcome(S32 socket, const TransportAddress& peer, HostLedger::Share& share, const char** why) override;
   void letGo(Guest* guest) override;

   void processClient(Client* client);
   void handleLine(Client* client, char* echo, U32& echoLength);
   void postLine(const char* line, U32 length);
   void sendPrompt(Client* client);
   // Output to a client goes out in order: what its socket does not take
   // waits in its queue (at most MaxQueuedOutput bytes; a client further
   // behind is told and closed).
   void sendText(Client* client, const char* text, bool withTerminator = false);
   void send(Client* client, const char* bytes, U32 length);
   void flush(Client* client);
   void closeClient(Client* client);

   S32 mPort = -1;
   bool mRemoteEcho = false;
   char mConsolePassword[PasswordLength + 1] = {};
   char mListenPassword[PasswordLength + 1] = {};
   Client* mClients = nullptr;
};

// The one telnet console between startUp and shutDown, else null.
extern TelnetConsole* gTelnetConsole;
