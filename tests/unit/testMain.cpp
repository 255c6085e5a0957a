// Entry point of the unit test executable: brings up the engine services that
// every test may use (frame allocator, string table), then runs the tests.
#include "core/frameAllocator.h"
#include "core/stringTable.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
   ::testing::InitGoogleTest(&argc, argv);
   FrameAllocator::init(3145728);
   StringTable::create();
   int result = RUN_ALL_TESTS();
   StringTable::destroy();
   FrameAllocator::destroy();
   return result;
}
