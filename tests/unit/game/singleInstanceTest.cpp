// The single-instance lock: one holder per name, across processes too.
#include "testUtil.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstance, OneHolderPerName)
{
   testutil::ScopedTempDir dir;
   const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
   std::string saved = oldRuntime ? oldRuntime : "";
   setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);

   EXPECT_TRUE(Platform::claimSingleInstance("VelmiraTest"));
   // Taken: a second claim fails, in this process and in another one.
   EXPECT_FALSE(Platform::claimSingleInstance("VelmiraTest"));
   pid_t child = fork();
   if (child == 0)
      _exit(Platform::claimSingleInstance("VelmiraTest") ? 1 : 0);
   int status = -1;
   waitpid(child, &status, 0);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   Platform::releaseSingleInstance();
   EXPECT_TRUE(Platform::claimSingleInstance("VelmiraTest"));
   Platform::releaseSingleInstance();

   // A name that is no plain file name still makes a lock inside the folder.
   EXPECT_TRUE(Platform::claimSingleInstance("../odd name/x"));
   EXPECT_FALSE(Platform::claimSingleInstance("../odd name/x"));
   Platform::releaseSingleInstance();

   if (oldRuntime)
      setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
   else
      unsetenv("XDG_RUNTIME_DIR");
}
