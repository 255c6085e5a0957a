// Keeps the tests of one process from seeing each other, so that the order
// they run in does not matter (the test command also runs them all in one
// process, shuffled).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace testutil
{
   // After every test, puts back what a test may change freely: the working
   // folder, the environment, the interpreter's fast paths and the console's
   // global variables (those it made are removed; those it changed get their
   // old text); before each, forgets the working directory the engine cached.
   // Fails a test that leaves behind what the process cannot put back for
   // it: a canvas, a game window, the window system's video, the texture
   // manager, the sound driver, the object system, 2D scenes in the scene
   // ticker or the resource manager (and shuts it down, so that only that
   // test fails).
   class TestIsolation : public ::testing::EmptyTestEventListener
   {
   public:
      void OnTestStart(const ::testing::TestInfo& test) override;
      void OnTestEnd(const ::testing::TestInfo& test) override;

   private:
      std::string mCwd;
      std::map<std::string, std::string> mEnvironment;
      std::map<const char*, std::string> mGlobals;   // by interned name
      bool mFastPaths = true;
   };
}
