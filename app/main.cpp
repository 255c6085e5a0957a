// Process entry: builds the argument vector and runs the game main.
//
// Element 0 is the full path of the executable. The rest of the command line
// is split at white space only, so a word given with spaces inside it (a
// quoted shell argument) becomes several words, as the engine's command line
// has always been read.
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <climits>
#include <unistd.h>

namespace
{
   // The executable's full path; the program's own path, or argv[0] when the
   // system does not say.
   char gExecutablePath[PATH_MAX];

   void readExecutablePath(const char* fallback)
   {
      ssize_t length = readlink("/proc/self/exe", gExecutablePath, sizeof(gExecutablePath) - 1);
      if (length <= 0)
      {
         strFormat(gExecutablePath, sizeof(gExecutablePath), "%s", fallback ? fallback : "");
         return;
      }
      gExecutablePath[length] = 0;
   }

   void appendWords(Vector<const char*>& words, const char* text)
   {
      const char* p = text;
      while (*p)
      {
         while (*p && charIsSpace(U8(*p)))
            p++;
         const char* start = p;
         while (*p && !charIsSpace(U8(*p)))
            p++;
         std::size_t length = std::size_t(p - start);
         if (length == 0)
            continue;
         char* word = static_cast<char*>(V_ALLOC(length + 1));
         memCopy(word, start, length);
         word[length] = 0;
         words.push_back(word);
      }
   }
}

int main(int argc, char** argv)
{
   Vector<const char*> words;
   readExecutablePath(argc > 0 ? argv[0] : nullptr);
   words.push_back(gExecutablePath);
   for (int i = 1; i < argc; i++)
      appendWords(words, argv[i]);

   S32 result = Platform::runGameMain(S32(words.size()), words.address());

   for (U32 i = 1; i < words.size(); i++)
      V_FREE(const_cast<char*>(words[i]));
   return result;
}
