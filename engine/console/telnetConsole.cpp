// The telnet console: accepts terminal connections, asks for a password,
// runs the lines of clients with full access as console commands and sends
// every console message to the clients that gave a password.
#include "console/telnetConsole.h"

#include "console/console.h"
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

// The door's record of a connection (socket, peer, share, accept time),
// then the console's.
struct TelnetConsole::Client : TelnetDoor::Guest
{
   char line[LineBufferSize] = {};
   U32 lineLength = 0;
   bool lineOverflow = false;            // characters of this line were dropped
   U32 state = PasswordTry1;
   // Output the socket did not take yet, from queueStart on.
   std::string queue;
   size_t queueStart = 0;
   // Too far behind: told so, takes no more output and is closed once its
   // queue has gone out (or after the password time-out, if it never reads).
   bool closing = false;
   U32 closingSince = 0;
   Client* next = nullptr;

   bool waitingForPassword() const override { return state <= PasswordTry3; }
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
   : TelnetDoor(HostLedger::TelnetConsole, "Telnet", "Too many telnet connections; try again later.\r\n",
                Bounds{MaxWaitingClients, MaxClients, MaxWaitingPerAddress, MaxClientsPerAddress})
{
}

TelnetConsole::~TelnetConsole()
{
   closeDoor();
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
   if (port == mPort && (isDoorOpen() || !shouldListen))
      return;
   closeDoor();
   mPort = port;
   if (shouldListen)
      openDoor(U16(port), "TelnetConsole::setParameters");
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

void TelnetConsole::forEachGuest(const std::function<void(Guest*)>& visit)
{
   for (Client* walk = mClients; walk; walk = walk->next)
      visit(walk);
}

TelnetDoor::Guest* TelnetConsole::welcome(S32 socket, const TransportAddress& peer, HostLedger::Share& share,
                                          const char** why)
{
   (void)why;
   Con::print("Telnet connection from %i.%i.%i.%i", peer.net[0], peer.net[1], peer.net[2], peer.net[3]);
   Client* client = V_NEW Client;
   client->socket = socket;
   client->peer = peer;
   client->share.moveFrom(share);
   Sockets::setBlockingMode(socket, false);
   client->next = mClients;
   mClients = client;
   sendText(client, gBanner, true);
   return client;
}

void TelnetConsole::letGo(Guest* guest)
{
   Client* victim = static_cast<Client*>(guest);
   sendText(victim, "\r\nToo many telnet connections are waiting for a password... cya.");
   flush(victim);
   closeClient(victim);
}

void TelnetConsole::poll()
{
   acceptWaiting();

   U32 now = Platform::getRealMilliseconds();
   for (Client* walk = mClients; walk; walk = walk->next)
   {
      flush(walk);
      if (passwordOverdue(walk, now))
      {
         sendText(walk, "\r\nNo password given in time... cya.");
         flush(walk);
         closeClient(walk);
      }
      if (walk->socket != -1 && walk->closing &&
          (!walk->queued() || now - walk->closingSince > getPasswordTimeout()))
         closeClient(walk);
      processClient(walk);
      // A connection past its share's bounds (the lines it caused) goes.
      if (walk->socket != -1)
         if (const char* barred = walk->share.barredReason())
         {
            sendText(walk, "\r\n");
            sendText(walk, barred);
            flush(walk);
            closeClient(walk);
         }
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
   // What a client's input prints is its doing: limited per kind, and
   // charged to its share.
   Con::RemoteLineScope scope(&client->peer, client->share.serial());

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
