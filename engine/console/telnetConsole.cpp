// The telnet console: accepts terminal connections, asks for a password,
// runs the lines of clients with full access as console commands and sends
// every console message to the clients that gave a password.
#include "console/telnetConsole.h"

#include "console/console.h"
#include "console/hostLedger.h"
#include "console/remoteLineScope.h"
#include "console/scriptNumbers.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

#include <cstring>
#include <string>

TelnetConsole* gTelnetConsole = nullptr;

struct TelnetConsole::Client
{
   S32 socket = -1;                      // -1 once closed
   char line[LineBufferSize] = {};
   U32 lineLength = 0;
   bool lineOverflow = false;            // characters of this line were dropped
   U32 state = PasswordTry1;
   U32 connectTime = 0;                  // real milliseconds at the accept
   U32 serial = 0;                       // accepts before this one
   TransportAddress peer = {};
   // Output the socket did not take yet, from queueStart on.
   std::string queue;
   size_t queueStart = 0;
   // Too far behind: told so, takes no more output and is closed once its
   // queue has gone out (or after the password time-out, if it never reads).
   bool closing = false;
   U32 closingSince = 0;
   Client* next = nullptr;

   bool waitingForPassword() const { return state <= PasswordTry3; }
   size_t queued() const { return queue.size() - queueStart; }
};

namespace
{
   const char* const gBanner = "Velmira Telnet Remote Console\r\n\r\nEnter Password:";

   void telnetConsoleOutput(ConsoleLevel, const char* text)
   {
      if (gTelnetConsole)
         gTelnetConsole->onConsoleOutput(text);
   }


   // Copies a password, cut to the characters that count.
   void copyPassword(char* out, const char* password)
   {
      strCopyN(out, password ? password : "", TelnetConsole::PasswordLength);
      out[TelnetConsole::PasswordLength] = 0;
   }

   // A typed line matches a password when both are not empty and they agree
   // in their first 32 characters (case counts). An empty password never
   // grants access, and a bare Enter is always a wrong password.
   bool passwordMatches(const char* line, const char* password)
   {
      if (!line[0] || !password[0])
         return false;
      return strCompareN(line, password, TelnetConsole::PasswordLength) == 0;
   }
}

// ---------------------------------------------------------------------------

TelnetConsole::TelnetConsole()
{
}

TelnetConsole::~TelnetConsole()
{
   if (mListenSocket != -1)
      Sockets::closeHandle(mListenSocket);
   while (mClients)
   {
      Client* next = mClients->next;
      if (mClients->socket != -1)
         Sockets::closeHandle(mClients->socket);
      delete mClients;
      mClients = next;
   }
}

void TelnetConsole::startUp()
{
   if (gTelnetConsole)
      return;
   gTelnetConsole = V_NEW TelnetConsole;
   Con::attachOutput(telnetConsoleOutput);
}

void TelnetConsole::shutDown()
{
   if (!gTelnetConsole)
      return;
   Con::detachOutput(telnetConsoleOutput);
   delete gTelnetConsole;
   gTelnetConsole = nullptr;
}

void TelnetConsole::setParameters(S32 port, const char* consolePassword, const char* listenPassword,
                                  bool remoteEcho)
{
   // The passwords and the echo flag take effect on every call, also when
   // the port stays the same.
   mRemoteEcho = remoteEcho;
   copyPassword(mConsolePassword, consolePassword);
   copyPassword(mListenPassword, listenPassword);

   // The same port again keeps the listener as it is, unless the port could
   // not be listened on last time: then it is tried anew.
   bool shouldListen = port != 0 && port != -1;
   if (port == mPort && (mListenSocket != -1 || !shouldListen))
      return;
   if (mListenSocket != -1)
   {
      Sockets::closeHandle(mListenSocket);
      mListenSocket = -1;
   }
   mPort = port;
   if (shouldListen)
   {
      // A port another program holds gives no listener.
      mListenSocket = Sockets::openListener(U16(port), 4);
      if (mListenSocket == -1)
         Con::error("TelnetConsole::setParameters - unable to listen on port %d.", port);
   }
}

U32 TelnetConsole::getClientCount() const
{
   U32 count = 0;
   for (Client* walk = mClients; walk; walk = walk->next)
      count++;
   return count;
}

void TelnetConsole::onConsoleOutput(const char* text)
{
   // Clients are served by the main thread; output printed elsewhere is not
   // sent (the list may be changing under the poll).
   if (!Con::isMainThread())
      return;
   for (Client* walk = mClients; walk; walk = walk->next)
   {
      if (walk->socket == -1 || (walk->state != FullAccess && walk->state != ReadOnly))
         continue;
      sendText(walk, text, true);
      sendText(walk, "\r\n");
   }
}

void TelnetConsole::sendText(Client* client, const char* text, bool withTerminator)
{
   send(client, text, U32(strLength(text) + (withTerminator ? 1 : 0)));
}

void TelnetConsole::send(Client* client, const char* bytes, U32 length)
{
   if (client->socket == -1 || client->closing || length == 0)
      return;
   // Output keeps its order: nothing goes straight out while some waits.
   if (!client->queued())
   {
      U32 sent = 0;
      SocketStatus status =
         Sockets::sendStreamSome(client->socket, reinterpret_cast<const U8*>(bytes), length, &sent);
      if (status != SocketStatus::Ok && status != SocketStatus::WouldBlock)
      {
         closeClient(client);
         return;
      }
      bytes += sent;
      length -= sent;
      if (!length)
         return;
   }
   if (client->queued() + length > MaxQueuedOutput)
   {
      // A client this far behind is not waited for: rather than output with
      // silent gaps it gets a notice after what it has, then the connection
      // closes.
      static const char notice[] =
         "\r\nToo much console output is waiting for this client; connection closed.\r\n";
      client->queue.append(notice, sizeof(notice) - 1);
      client->closing = true;
      client->closingSince = Platform::getRealMilliseconds();
      return;
   }
   if (client->queueStart > 0 && client->queueStart >= client->queue.size() / 2)
   {
      client->queue.erase(0, client->queueStart);
      client->queueStart = 0;
   }
   client->queue.append(bytes, length);
}

void TelnetConsole::flush(Client* client)
{
   while (client->socket != -1 && client->queued())
   {
      U32 sent = 0;
      SocketStatus status = Sockets::sendStreamSome(client->socket,
                                                    reinterpret_cast<const U8*>(client->queue.data() + client->queueStart),
                                                    U32(client->queued()), &sent);
      if (status == SocketStatus::WouldBlock || (status == SocketStatus::Ok && sent == 0))
         return;
      if (status != SocketStatus::Ok)
      {
         client->queue.clear();
         client->queueStart = 0;
         closeClient(client);
         return;
      }
      client->queueStart += sent;
   }
   if (!client->queued())
   {
      client->queue.clear();
      client->queueStart = 0;
   }
}

void TelnetConsole::acceptClient()
{
   TransportAddress peer;
   S32 socket = Sockets::acceptConnection(mListenSocket, &peer);
   if (socket == -1)
      return;
   // What a host's connections print is its doing, limited per kind, and
   // they are charged to it.
   Con::RemoteLineScope scope(&peer, true);
   Client* victim = nullptr;
   if (const char* refused = admitClient(peer, socket, &victim))
   {
      static const char refusal[] = "Too many telnet connections; try again later.\r\n";
      Sockets::sendStream(socket, reinterpret_cast<const U8*>(refusal), sizeof(refusal) - 1);
      Sockets::closeHandle(socket);
      Con::warn("Telnet connection from %i.%i.%i.%i refused: %s.", peer.net[0], peer.net[1], peer.net[2],
                peer.net[3], refused);
      return;
   }
   if (victim)
   {
      sendText(victim, "\r\nToo many telnet connections are waiting for a password... cya.");
      flush(victim);
      closeClient(victim);
   }
   Con::print("Telnet connection from %i.%i.%i.%i", peer.net[0], peer.net[1], peer.net[2], peer.net[3]);
   Client* client = V_NEW Client;
   client->socket = socket;
   client->peer = peer;
   client->connectTime = Platform::getRealMilliseconds();
   client->serial = mAccepted++;
   Sockets::setBlockingMode(socket, false);
   client->next = mClients;
   mClients = client;
   sendText(client, gBanner, true);
}

const char* TelnetConsole::admitClient(const TransportAddress& peer, S32 socket, Client** victim)
{
   *victim = nullptr;
   if (const char* barred = HostLedger::barredReason(peer))
      return barred;
   if (!HostLedger::charge(peer, HostLedger::TelnetSockets,
                           HostLedger::Allowance{F64(ConnectionsPerSecond), F64(ConnectionBurstSeconds)}))
      return "too many connections from that address lately";
   // Descriptors are kept for the game's files and sockets.
   if (Sockets::nearDescriptorLimit(socket, DescriptorReserve))
      return "too few descriptors left";
   U32 clients = 0, waiting = 0, hostClients = 0, hostWaiting = 0;
   for (Client* walk = mClients; walk; walk = walk->next)
   {
      if (walk->socket == -1)
         continue;
      bool sameHost = HostLedger::sameHost(walk->peer, peer);
      clients++;
      hostClients += sameHost;
      if (walk->waitingForPassword())
      {
         waiting++;
         hostWaiting += sameHost;
      }
   }
   if (clients >= MaxClients)
      return "too many connections";
   if (hostClients >= MaxClientsPerAddress || hostWaiting >= MaxWaitingPerAddress)
      return "too many connections from that address";
   if (waiting < MaxWaitingClients)
      return nullptr;
   // The door is full of connections that never gave a password: the host
   // holding most of them lets its oldest go, when it holds more than this
   // one does.
   U32 most = 0;
   for (Client* walk = mClients; walk; walk = walk->next)
   {
      if (walk->socket == -1 || !walk->waitingForPassword())
         continue;
      U32 held = 0;
      for (Client* other = mClients; other; other = other->next)
         held += other->socket != -1 && other->waitingForPassword() && HostLedger::sameHost(other->peer, walk->peer);
      if (held > most || (held == most && *victim && walk->serial < (*victim)->serial))
      {
         most = held;
         *victim = walk;
      }
   }
   if (*victim && most > hostWaiting)
      return nullptr;
   *victim = nullptr;
   return "too many connections waiting for a password";
}

void TelnetConsole::poll()
{
   if (mListenSocket != -1)
      acceptClient();

   U32 now = Platform::getRealMilliseconds();
   for (Client* walk = mClients; walk; walk = walk->next)
   {
      flush(walk);
      if (walk->socket != -1 && walk->waitingForPassword() && now - walk->connectTime > mPasswordTimeout)
      {
         sendText(walk, "\r\nNo password given in time... cya.");
         flush(walk);
         closeClient(walk);
      }
      if (walk->socket != -1 && walk->closing &&
          (!walk->queued() || now - walk->closingSince > mPasswordTimeout))
         closeClient(walk);
      processClient(walk);
   }

   for (Client** link = &mClients; *link;)
   {
      Client* client = *link;
      if (client->socket == -1)
      {
         *link = client->next;
         delete client;
      }
      else
         link = &client->next;
   }
}

void TelnetConsole::closeClient(Client* client)
{
   if (client->socket != -1)
      Sockets::closeHandle(client->socket);
   client->socket = -1;
}

void TelnetConsole::sendPrompt(Client* client)
{
   sendText(client, Con::readVariable("Con::Prompt"));
}

void TelnetConsole::postLine(const char* line, U32 length)
{
   ConsoleLineEventData event;
   if (length + 1 > sizeof(event.data))
      length = sizeof(event.data) - 1;
   memcpy(event.data, line, length);
   event.data[length] = 0;
   event.header.size = U16(ConsoleLineEventData::HeaderSize + length + 1);
   Sockets::postEvent(&event);
}

void TelnetConsole::processClient(Client* client)
{
   if (client->socket == -1)
      return;

   U8 received[ReceiveSize];
   S32 count = 0;
   SocketStatus status = Sockets::receiveStream(client->socket, received, sizeof(received), &count);
   if (status == SocketStatus::WouldBlock)
      return;
   if (status != SocketStatus::Ok || count <= 0)
   {
      closeClient(client);
      return;
   }
   if (count > S32(sizeof(received)))
      count = sizeof(received);

   // Every byte adds at most three echo bytes ("\b \b").
   char echo[ReceiveSize * 3 + 1];
   U32 echoLength = 0;
   for (S32 i = 0; i < count && client->socket != -1; i++)
   {
      char c = char(received[i]);
      if (c == '\r')
         continue;
      if (c == '\n')
      {
         echo[echoLength++] = '\r';
         echo[echoLength++] = '\n';
         handleLine(client, echo, echoLength);
         continue;
      }
      if (c == '\b')
      {
         if (client->lineLength > 0)
         {
            client->lineLength--;
            if (client->state == FullAccess)
            {
               echo[echoLength++] = '\b';
               echo[echoLength++] = ' ';
               echo[echoLength++] = '\b';
            }
         }
         continue;
      }
      if (client->lineLength < LineBufferSize - 1)
      {
         client->line[client->lineLength++] = c;
         if (client->state == FullAccess)
            echo[echoLength++] = c;
      }
      else
         client->lineOverflow = true;
   }

   if (echoLength && mRemoteEcho && client->socket != -1)
      send(client, echo, echoLength);
}

void TelnetConsole::handleLine(Client* client, char* echo, U32& echoLength)
{
   client->line[client->lineLength] = 0;
   U32 length = client->lineLength;
   bool overflow = client->lineOverflow;
   client->lineLength = 0;
   client->lineOverflow = false;

   switch (client->state)
   {
   case FullAccess:
      send(client, echo, echoLength);
      echoLength = 0;
      if (overflow)
         Con::error("TelnetConsole - line longer than %d characters; only its start is run.",
                    S32(LineBufferSize - 1));
      postLine(client->line, length);
      sendPrompt(client);
      break;
   case ReadOnly:
      send(client, echo, echoLength);
      echoLength = 0;
      break;
   case PasswordTry1:
   case PasswordTry2:
   case PasswordTry3:
      client->state++;
      if (passwordMatches(client->line, mConsolePassword))
      {
         send(client, echo, echoLength);
         echoLength = 0;
         sendPrompt(client);
         client->state = FullAccess;
      }
      else if (passwordMatches(client->line, mListenPassword))
      {
         send(client, echo, echoLength);
         echoLength = 0;
         sendText(client, "Connected.\r\n");
         client->state = ReadOnly;
      }
      else if (client->state == LockedOut)
      {
         sendText(client, "Too many tries... cya.");
         flush(client);
         closeClient(client);
      }
      else
         sendText(client, "Nope... try agian.\r\nEnter Password:");
      // The typed password does not stay in the buffer.
      memset(client->line, 0, length);
      break;
   default:
      break;
   }
}

// ---------------------------------------------------------------------------

ConsoleFunction(telnetSetParameters, void, 4, 5,
                "(int port, string consolePass, string listenPass)Initialize and open the telnet console.\n\n"
                "@param port        Port to listen on for console connections (0 will shut down listening).\n"
                "@param consolePass Password for read/write access to console.\n"
                "@param listenPass  Password for read access to console."
                "@param remoteEcho  [optional] Enable echoing back to the client, off by default.")
{
   // Port 0 or -1 stops listening.
   ScriptNumbers numbers("telnetSetParameters()");
   const S32 port = numbers.port(argv[1], true);
   if (gTelnetConsole && numbers.ok())
      gTelnetConsole->setParameters(port, argv[2], argv[3], argc > 4 ? strToBool(argv[4]) : false);
}
