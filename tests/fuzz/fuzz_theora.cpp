// Ogg Theora videos over any bytes: the header parsing of both codecs, then
// every video frame decoded and converted to RGB and every sound packet
// decoded, as the video texture's worker does it. An input starting "OggS"
// is a file whose page checksums are set again after mutation; any other is
// a packet form of the two streams written into valid pages (see
// fixtures/oggPages.h).
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "qgl/theoraTexture.h"

#include "fixtures/oggPages.h"
#include "fixtures/theoraFixture.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   const std::string file = oggpages::fuzzInputAsFile(data, size);
   std::vector<U8> copy(file.begin(), file.end());
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   TheoraTexture::decodeAll(stream, 64);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   using theorafixture::Rgb;
   theorafixture::VideoSpec plain;
   plain.width = 32;
   plain.height = 16;
   plain.frames = {Rgb{255, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}};
   seeds.add("plain.ogv", theorafixture::encode(plain));

   theorafixture::VideoSpec offset = plain;
   offset.width = 20;
   offset.height = 10;
   offset.picX = 3;
   offset.picY = 5;
   seeds.add("offset.ogv", theorafixture::encode(offset));

   theorafixture::VideoSpec sound = plain;
   sound.soundChannels = 1;
   sound.soundRate = 8000;
   seeds.add("sound.ogv", theorafixture::encode(sound));
   seeds.add("sound.packets", oggpages::toPacketForm(theorafixture::encode(sound)));
   seeds.add("plain.packets", oggpages::toPacketForm(theorafixture::encode(plain)));
}
