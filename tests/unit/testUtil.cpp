/*
 * Gives tests a scratch directory and environment settings that last for one scope, plus small
 * file, text and pixel-column helpers. Both scoped types change process-wide state, saving the old
 * value on construction and restoring it on destruction. Relative paths passed to the file helpers
 * therefore resolve inside the current scratch directory.
 */
#include "testUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testutil
{
   ScopedTempDir::ScopedTempDir()
   {
      mOldCwd = fs::current_path().string();
      fs::path base = fs::path(VELMIRA_TEST_BINARY_DIR) / "tmp";
      fs::create_directories(base);
      std::string templ = (base / "t.XXXXXX").string();
      // mkdtemp overwrites the X's in place, so it needs a writable buffer.
      char* made = mkdtemp(templ.data());
      mPath = made ? std::string(made) : (base / "fallback").string();
      fs::create_directories(mPath);
      fs::current_path(mPath);
   }

   ScopedTempDir::~ScopedTempDir()
   {
      std::error_code ec;
      // Leaves the directory before deleting it; the error code keeps filesystem failures from
      // throwing out of the destructor.
      fs::current_path(mOldCwd, ec);
      fs::remove_all(mPath, ec);
   }

   ScopedEnv::ScopedEnv(const char* name, const std::string& value) : mName(name)
   {
      const char* old = std::getenv(name);
      mHad = old != nullptr;
      // Copied before setenv, which may invalidate the pointer from getenv.
      mOld = old ? old : "";
      setenv(name, value.c_str(), 1);
   }

   ScopedEnv::~ScopedEnv()
   {
      if (mHad)
         setenv(mName.c_str(), mOld.c_str(), 1);
      else
         unsetenv(mName.c_str());
   }

   InkedColumns inkedColumns(const std::vector<bool>& inked)
   {
      InkedColumns columns;
      columns.last = int(inked.size()) - 1;
      while (columns.last >= 0 && !inked[size_t(columns.last)])
         columns.last--;
      int run = 0;
      bool started = false;
      for (int x = 0; x <= columns.last; x++)
         if (inked[size_t(x)])
         {
            // Blanks before the first inked column are not a gap: for 0,1,0,0,1,0 last is 4 and
            // the only gap measured is 2.
            if (started)
               columns.widestGap = std::max(columns.widestGap, run);
            started = true;
            run = 0;
         }
         else
            run++;
      return columns;
   }

   void writeFile(const std::string& path, const std::string& bytes)
   {
      fs::path p(path);
      if (p.has_parent_path())
         fs::create_directories(p.parent_path());
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
   }

   std::string readFile(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream s;
      // A missing file reads as an empty string, just like an empty one.
      s << in.rdbuf();
      return s.str();
   }

   std::string lowerCase(std::string text)
   {
      // tolower is undefined for negative values other than EOF, hence the cast.
      for (char& c : text)
         c = char(std::tolower(static_cast<unsigned char>(c)));
      return text;
   }
}
