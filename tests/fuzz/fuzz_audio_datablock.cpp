// The packed forms of the sound datablocks over any bits, as a client
// reads them from a server.
#include "fuzzHarness.h"

#include "audio/audioDataBlock.h"
#include "core/bitStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   if (size == 0)
      return 0;
   std::vector<U8> copy(data + 1, data + size);
   // Eight zero bytes follow the input, so a one-byte input still gives a stream of eight bytes
   // rather than an empty one, and reads that run a little past the input see zeros.
   copy.resize(copy.size() + 8, 0);
   BitStream stream(copy.data(), U32(copy.size()));
   switch (data[0] % 4)
   {
      case 0: { AudioDescription d; d.readPacket(&stream); break; }
      case 1: { AudioProfile p; p.readPacket(&stream); break; }
      case 2: { AudioEnvironment e; e.readPacket(&stream); break; }
      default: { AudioSampleEnvironment s; s.readPacket(&stream); break; }
   }
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   fuzz::startEngine();
   // Writes a block with its own writePacket and puts the kind byte in front, which must match the
   // case that reads the class back: 2 for AudioEnvironment, for instance. tell() is the number of
   // bytes kept of the 512.
   auto packet = [&](const char* name, char kind, SimDataBlock& block) {
      U8 bits[512] = {};
      BitStream s(bits, sizeof(bits));
      block.writePacket(&s);
      seeds.add(name, std::string(1, kind) + std::string(reinterpret_cast<char*>(bits), s.tell()));
   };
   AudioDescription d;
   d.mSettings.isLooping = true;
   d.mSettings.is3D = true;
   packet("description", 0, d);
   AudioProfile p;
   p.mFilename = gStringTable->intern("sounds/boom.wav");
   packet("profile", 1, p);
   AudioEnvironment e;
   e.mUseRoom = false;
   packet("environment", 2, e);
   AudioSampleEnvironment s;
   packet("sample", 3, s);
}
