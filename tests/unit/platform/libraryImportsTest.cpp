// Libraries opened on first use: the first call into a library goes through
// the resolver and must reach the real function with every argument intact,
// variadic and floating-point ones included. A process loads each library
// once, so the calls are made in a fresh copy of this test program.
#include "../game/processUtil.h"

#include <SDL.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{
   bool isLoaded(const char* library)
   {
      void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
      if (handle)
         dlclose(handle);
      return handle != nullptr;
   }
}

// Runs only when started by the test below, in a process of its own.
TEST(LibraryImports, DISABLED_FirstCallsInAFreshProcess)
{
   ASSERT_FALSE(isLoaded("libSDL2-2.0.so.0")) << "SDL was loaded before its first use";

   // Integer, pointer, double and character arguments of a variadic call.
   SDL_SetError("%s %d %.2f %c %ld", "first", 42, 2.5, 'x', 1234567890123L);
   EXPECT_TRUE(isLoaded("libSDL2-2.0.so.0"));
   EXPECT_STREQ(SDL_GetError(), "first 42 2.50 x 1234567890123");

   // Three arguments and a pointer result, checked against a known digest.
   ASSERT_FALSE(isLoaded("libcrypto.so.3")) << "libcrypto was loaded before its first use";
   const unsigned char text[] = "abc";
   unsigned char digest[SHA_DIGEST_LENGTH] = {};
   EXPECT_EQ(SHA1(text, 3, digest), digest);
   EXPECT_TRUE(isLoaded("libcrypto.so.3"));
   char hex[2 * SHA_DIGEST_LENGTH + 1];
   for (int i = 0; i < SHA_DIGEST_LENGTH; i++)
      std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
   EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(LibraryImports, FirstCallsReachTheLibraryWithTheirArguments)
{
#if !defined(VELMIRA_LAZY_LIBRARIES)
   GTEST_SKIP() << "this build links the libraries at start-up";
#else
   char self[PATH_MAX];
   ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
   ASSERT_GT(length, 0);
   self[length] = 0;
   proctest::Result result =
      proctest::run(".", {"--gtest_also_run_disabled_tests", "--gtest_filter=LibraryImports.DISABLED_*"}, "",
                    20000, self);
   EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
   EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
#endif
}
