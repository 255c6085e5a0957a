// Entry point of the unit test executable: brings up the engine services that
// every test may use (frame allocator, string table, console), then runs the
// tests, each in a process put back as it found it.
#include "testIsolation.h"

#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
   // While the tests run, the process holds one connection to the X server
   // DISPLAY names. An X server resets when its last client leaves and
   // refuses connections while it does: without this, a test closing its
   // window could leave the next test's window refused ("x11 not
   // available"). The connection stays open until the process ends.
   void holdXServer()
   {
      if (!std::getenv("DISPLAY"))
         return;
      void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
      if (!xlib)
         return;
      using OpenDisplay = void* (*)(const char*);
      if (OpenDisplay open = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay")))
         open(nullptr);
   }
}

int main(int argc, char** argv)
{
   ::testing::InitGoogleTest(&argc, argv);
   holdXServer();
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::startConsole();
   // Before the result printer ends a test, so its findings count.
   ::testing::UnitTest::GetInstance()->listeners().Append(new testutil::TestIsolation);
   int result = RUN_ALL_TESTS();
   StringTable::destroy();
   FrameAllocator::destroy();
   return result;
}
