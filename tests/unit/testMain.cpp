// Entry point of the unit test executable: brings up the engine services that
// every test may use (frame allocator, string table, console), then runs the
// tests, each in a process put back as it found it.
#include "testIsolation.h"

#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
   ::testing::InitGoogleTest(&argc, argv);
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
