// The game's network interface: the one NetInterface of the program, made
// during static initialisation. Server-query packets go to its query
// operation.
//
// NOT YET PRESENT: the server-query dispatcher; until it exists query packets
// are dropped.
#include "sim/netInterface.h"

class DemoNetInterface : public NetInterface
{
public:
   void onQueryPacket(const TransportAddress& sender, U32 packetType, BitStream* stream) override
   {
      (void)sender, (void)packetType, (void)stream;
   }
};

static DemoNetInterface gDemoNetInterface;
