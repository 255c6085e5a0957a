#include "console/telnetDoor.h"

#include "console/console.h"
#include "console/remoteLineScope.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

TelnetDoor::TelnetDoor(HostLedger::Door door, const char* kind, const char* refusal, const Bounds& bounds)
   : mDoor(door), mKind(kind), mRefusal(refusal), mBounds(bounds)
{
}

TelnetDoor::~TelnetDoor()
{
   closeDoor();
}

bool TelnetDoor::openDoor(U16 port, const char* who)
{
   closeDoor();
   // A port another program holds gives no listener.
   mListenSocket = Sockets::openListener(port, ListenBacklog);
   if (mListenSocket == -1)
      Con::error("%s - unable to listen on port %d.", who, S32(port));
   return mListenSocket != -1;
}

void TelnetDoor::closeDoor()
{
   if (mListenSocket != -1)
      Sockets::closeHandle(mListenSocket);
   mListenSocket = -1;
}

bool TelnetDoor::passwordOverdue(const Guest* guest, U32 now) const
{
   return guest->socket != -1 && guest->waitingForPassword() && now - guest->connectTime > mPasswordTimeout;
}

void TelnetDoor::acceptWaiting()
{
   for (U32 i = 0; i < MaxAcceptsPerPoll && mListenSocket != -1; i++)
   {
      TransportAddress peer;
      S32 socket = Sockets::acceptConnection(mListenSocket, &peer);
      if (socket == -1)
         return;
      // What a host's connections print is its doing, limited per kind.
      Con::RemoteLineScope scope(&peer);
      Guest* victim = nullptr;
      HostLedger::Share share;
      if (const char* refused = admit(peer, socket, share, &victim))
      {
         refuse(socket, peer, refused);
         continue;
      }
      if (victim)
         letGo(victim);
      const char* why = "";
      Guest* guest = welcome(socket, peer, share, &why);
      if (!guest)
      {
         refuse(socket, peer, why);
         continue;
      }
      guest->connectTime = Platform::getRealMilliseconds();
      guest->serial = mAccepted++;
   }
}

void TelnetDoor::refuse(S32 socket, const TransportAddress& peer, const char* why)
{
   if (mRefusal[0])
      Sockets::sendStream(socket, reinterpret_cast<const U8*>(mRefusal), U32(strLength(mRefusal)));
   Sockets::closeHandle(socket);
   Con::warn("%s connection from %i.%i.%i.%i refused: %s.", mKind, peer.net[0], peer.net[1], peer.net[2],
             peer.net[3], why);
}

const char* TelnetDoor::admit(const TransportAddress& peer, S32 socket, HostLedger::Share& share, Guest** victim)
{
   *victim = nullptr;
   // Every connection is charged to its host first: a host that opens them
   // faster than it may is refused, whatever else it holds.
   if (const char* refused = HostLedger::open(peer, mDoor,
                                              HostLedger::Allowance{F64(ConnectionsPerSecond), F64(ConnectionBurstSeconds)}))
      return refused == HostLedger::reasonFor(HostLedger::Opens, mDoor) ? "too many connections from that address lately"
                                                                          : refused;
   // Descriptors are kept for the game's files and sockets.
   if (Sockets::nearDescriptorLimit(socket, DescriptorReserve))
      return "too few descriptors left";
   U32 clients = 0, waiting = 0, hostClients = 0, hostWaiting = 0;
   forEachGuest([&](Guest* guest) {
      if (guest->socket == -1)
         return;
      bool sameHost = HostLedger::sameHost(guest->peer, peer);
      clients++;
      hostClients += sameHost;
      if (guest->waitingForPassword())
      {
         waiting++;
         hostWaiting += sameHost;
      }
   });
   if (clients >= mBounds.clients)
      return "too many connections";
   if (hostClients >= mBounds.clientsPerAddress || hostWaiting >= mBounds.waitingPerAddress)
      return "too many connections from that address";
   // Within the bounds, each connection is one of the host's shares.
   if (const char* refused = share.take(peer, mDoor))
      return refused;
   if (waiting < mBounds.waiting)
      return nullptr;
   // The door is full of connections that never gave a password: the host
   // holding most of them lets its oldest go, when it holds more than this
   // one does.
   U32 most = 0;
   forEachGuest([&](Guest* guest) {
      if (guest->socket == -1 || !guest->waitingForPassword())
         return;
      U32 held = 0;
      forEachGuest([&](Guest* other) {
         held += other->socket != -1 && other->waitingForPassword() && HostLedger::sameHost(other->peer, guest->peer);
      });
      if (held > most || (held == most && *victim && guest->serial < (*victim)->serial))
      {
         most = held;
         *victim = guest;
      }
   });
   if (*victim && most > hostWaiting)
      return nullptr;
   *victim = nullptr;
   share.release();
   return "too many connections waiting for a password";
}
