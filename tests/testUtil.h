// Helpers shared by the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testutil
{
   // A fresh, empty folder under the test binary folder; the process's working
   // folder moves into it for the life of the object (engine paths are
   // relative to the working folder), and back afterwards.
   class ScopedTempDir
   {
   public:
      ScopedTempDir();
      ~ScopedTempDir();
      const std::string& path() const { return mPath; }

   private:
      std::string mPath;
      std::string mOldCwd;
   };

   // Sets an environment variable for the life of the object; the old value
   // (or its absence) comes back afterwards.
   class ScopedEnv
   {
   public:
      ScopedEnv(const char* name, const std::string& value);
      ~ScopedEnv();
      ScopedEnv(const ScopedEnv&) = delete;
      ScopedEnv& operator=(const ScopedEnv&) = delete;

   private:
      std::string mName, mOld;
      bool mHad = false;
   };

   // Writes bytes to a file (creating folders as needed); reads one back.
   void writeFile(const std::string& path, const std::string& bytes);
   std::string readFile(const std::string& path);

   // The text in lower case. Names are interned without regard to case for
   // the whole process, so a name's spelling is whichever any test used
   // first: tests that run in any order compare names in lower case.
   std::string lowerCase(std::string text);

   // Which columns of a row of pixels hold ink: the last (-1: none), and
   // the widest run of blank columns between two inked ones (the space
   // between a menu item's text and its key text).
   struct InkedColumns
   {
      int last = -1;
      int widestGap = 0;
   };
   InkedColumns inkedColumns(const std::vector<bool>& inked);

   // The 32-bit number stored (in the machine's order) at byte offset at.
   inline uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at)
   {
      uint32_t v = 0;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
   }
}
