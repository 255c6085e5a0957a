// Helpers for the resource tests: fixtures made at test time by Python's
// zipfile module, and a console output that collects messages.
#pragma once

#include "console/console.h"
#include "testUtil.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace restest
{
   // Runs a Python program in the current folder; true when it exits with 0.
   // The system interpreter starts fastest; any python3 on the path will do.
   inline bool runPython(const std::string& program)
   {
      testutil::writeFile("make_fixture.py", program);
      const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
      std::string command = std::string(python) + " make_fixture.py > make_fixture.log 2>&1";
      return std::system(command.c_str()) == 0;
   }

   // A folder shared by the tests of one suite (fixtures made once); each
   // test works inside it.
   class SuiteDir
   {
   public:
      void create()
      {
         namespace fs = std::filesystem;
         fs::path base = fs::path(VELMIRA_TEST_BINARY_DIR) / "tmp";
         fs::create_directories(base);
         std::string templ = (base / "suite.XXXXXX").string();
         char* made = ::mkdtemp(templ.data());
         mPath = made ? std::string(made) : std::string();
      }
      void remove()
      {
         std::error_code ec;
         if (!mPath.empty())
            std::filesystem::remove_all(mPath, ec);
         mPath.clear();
      }
      bool enter()
      {
         std::error_code ec;
         mOld = std::filesystem::current_path(ec).string();
         std::filesystem::current_path(mPath, ec);
         return !ec && !mPath.empty();
      }
      void leave()
      {
         std::error_code ec;
         std::filesystem::current_path(mOld, ec);
      }
      const std::string& path() const { return mPath; }

   private:
      std::string mPath;
      std::string mOld;
   };

   // Collects every console line while it lives.
   class ConsoleCapture
   {
   public:
      ConsoleCapture()
      {
         lines().clear();
         Con::attachOutput(&collect);
      }
      ~ConsoleCapture() { Con::detachOutput(&collect); }

      static std::vector<std::string>& lines()
      {
         static std::vector<std::string> sLines;
         return sLines;
      }
      bool contains(const std::string& text) const
      {
         for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
               return true;
         return false;
      }
      size_t count(const std::string& text) const
      {
         size_t n = 0;
         for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
               n++;
         return n;
      }
      void clear() { lines().clear(); }
      std::string all() const
      {
         std::string out;
         for (const std::string& line : lines())
            out += line + "\n";
         return out;
      }

   private:
      static void collect(ConsoleLevel, const char* text) { lines().push_back(text); }
   };
}
