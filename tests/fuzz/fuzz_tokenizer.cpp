// The tokenizer over any text: every kind of step (forward across or within
// lines, back, to a position, a search), driven by the input's own bytes.
#include "fuzzHarness.h"

#include "core/memStream.h"
#include "core/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   // The first byte picks the walk; the rest is the text.
   U8 mode = size ? data[0] : 0;
   std::string text = size ? fuzz::asText(data + 1, size - 1) : std::string();
   MemStream stream(U32(text.size()), text.data(), true, false);
   Tokenizer tok;
   if (!tok.openFile(&stream, "fuzz.txt"))
      return 0;
   U32 steps = 0;
   while (!tok.endOfFile() && steps++ < 100000)
   {
      switch ((mode + steps) % 7)
      {
      case 0:
         tok.advanceToken(false);
         break;
      case 1:
         tok.advanceToken(true, (mode & 0x80) != 0);
         break;
      case 2:
         if (mode & 1)
            tok.regressToken();
         tok.advanceToken(true);
         break;
      case 3:
         tok.setCurrentPos(tok.getCurrentPos() + (mode & 3));
         break;
      default:
         tok.advanceToken(true);
         break;
      }
      (void)tok.getCurrentLine();
      (void)tok.getError();
   }
   tok.reset();
   tok.findToken(mode % (text.size() + 1), "datablock");
   fuzz::endInput(false);
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("simple", std::string("\x00", 1) + "alpha beta\tgamma\r\n\r\n  delta // comment\n\"quoted part\" x");
   seeds.add("unclosed", std::string("\x81") + "one \"two\nthree");
   seeds.add("empty", std::string());
   for (const auto& [name, text] : fuzz::testScripts(seeds))
      if (text.size() < 4096)
         seeds.add(name, std::string("\x02") + text);
}
