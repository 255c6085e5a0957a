// Language files over any bytes: the entry reader from memory and from a
// file through a language table, then every string looked up.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "i18n/langTable.h"

#include "platform/platformString.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   std::vector<U8> copy(data, data + size);
   {
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      LangFile lang;
      lang.load(&stream);
      U32 total = 0;
      // Asks for one index below and one above the valid range: with three strings, -1 to 3. A
      // null answer is skipped.
      for (S32 i = -1; i <= S32(lang.getNumStrings()); i++)
         if (const char* s = lang.getString(i))
            total += U32(strLength(s));
      (void)total;
   }

   fuzz::writeFile("in.lng", data, size);
   {
      LangTable table;
      if (table.addLanguage("in.lng", "fuzz") == 0)
      {
         for (S32 i = -1; i < 300; i++)
            table.getString(i);
         table.getLanguage(0)->deactivate();
         table.setCurrentLanguage(0);
      }
   }
   // Every input reuses this name, so the resource manager has to drop it before the next file is
   // written.
   gResourceManager->forget("in.lng");
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("example.lng", std::string("\x03" "abc" "\x00" "\x02" "hi", 8));
   // The second entry's length byte says 16, but the count of 8 leaves only the four bytes "shor"
   // after it.
   seeds.add("cut.lng", std::string("\x02" "ok" "\x10" "short", 8));
   // 255 is the largest length a one-byte prefix can hold.
   std::string longest(1, char(255));
   longest += std::string(255, 'z');
   seeds.add("longest.lng", longest);
   seeds.add("utf8.lng", "\x06" "\xc3\xa9t\xc3\xa9!");
}
