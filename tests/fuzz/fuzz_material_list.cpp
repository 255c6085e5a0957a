// Material lists over any bytes: the binary and text forms as shape files
// hold them, then both forms written back out and read again.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "qgl/materialList.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   std::vector<U8> copy(data, data + size);
   MemStream stream(U32(copy.size()), copy.data(), true, false);
   MaterialList list;
   list.read(stream);
   std::vector<U8> out(1 << 18);
   MemStream binary(U32(out.size()), out.data(), false, true);
   if (list.write(binary))
   {
      MemStream back(binary.tell(), out.data(), true, false);
      MaterialList again;
      again.read(back);
   }
   MemStream text(U32(out.size()), out.data(), false, true);
   list.writeText(text);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   std::string binary("\x01\x02\x00\x00\x00", 5);
   binary += std::string("\x11") + "textures/wood.png";
   binary += std::string("\x06") + "a\\b\\c";
   seeds.add("binary.bin", binary);
   seeds.add("text.txt", "wood\r\nmetal/rust\r\n\r\n");
}
