// Start-up brings the program's writable data into memory in one request:
// static data no code has touched yet is already resident.
#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
   // Never read or written: only its pages' residency is asked for.
   alignas(65536) char gProgramImageUntouchedData[512 * 1024];
}

TEST(ProgramImage, WritableDataIsResidentBeforeItIsTouched)
{
   const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
   const std::size_t pages = sizeof(gProgramImageUntouchedData) / page;
   std::vector<unsigned char> resident(pages);
   ASSERT_EQ(mincore(gProgramImageUntouchedData, sizeof(gProgramImageUntouchedData), resident.data()), 0);
   std::size_t count = 0;
   for (unsigned char flag : resident)
      count += flag & 1;
   EXPECT_EQ(count, pages);
}
