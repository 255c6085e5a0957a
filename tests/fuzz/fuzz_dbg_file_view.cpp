// Script files of any bytes in the debugger's source view: loaded, searched
// for fixed words and for pieces of themselves, breakpoints set on every
// line and around, the executing line moved, and loaded again.
#include "fuzzHarness.h"

#include "gui/editor/dbgFileView.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   fuzz::startEngine();
   fuzz::writeFile("in.cs", data, size);
   {
      DbgFileView view;
      if (view.openFile("in.cs"))
      {
         const S32 lines = S32(view.lineCount());
         for (S32 line = -1; line <= lines + 1; line++)
         {
            view.setBreakPosition(line);
            view.setBreak(line);
         }
         view.removeBreak(1);
         view.setCurrentLine(lines / 2, true);
         view.getCurrentLine();
         for (const char* word : {"function", "%", "$", "a", " "})
            while (view.findString(word))
               ;
         const std::string text = fuzz::asText(data, size);
         const std::string piece = text.substr(size / 3, 16);
         if (piece.find('\0') == std::string::npos)
            view.findString(piece.c_str());
         view.clearBreakPositions();
      }
      gResourceManager->forget("in.cs");
      fuzz::writeFile("in.cs", data, size / 2);
      view.openFile("in.cs");
   }
   gResourceManager->forget("in.cs");
   fuzz::endInput();
   return 0;
}

void VelmiraFuzzSeeds(fuzz::SeedWriter& seeds)
{
   seeds.add("script.cs", "function add(%a, %b)\r\n{\r\n\treturn %a + %b;\r\n}\r\n$t = add(1, 2);\r\n// end");
   seeds.add("tabs.cs", std::string("\t\t\t\n\n\t$x\t%y::z\r\r\n", 17));
   seeds.add("nul.cs", std::string("a\0b\nfunction\0\n", 15));
   seeds.add("long.cs", std::string(3000, 'a') + "\n" + std::string(2000, '\t'));
}
