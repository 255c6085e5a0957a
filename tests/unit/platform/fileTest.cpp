#include "core/fileio.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
   int openFdCount()
   {
      int count = 0;
      if (DIR* dir = opendir("/proc/self/fd"))
      {
         while (readdir(dir))
            count++;
         closedir(dir);
      }
      return count;
   }
}

TEST(File, NewFileIsClosed)
{
   File f;
   EXPECT_EQ(f.status(), File::Closed);
   EXPECT_EQ(f.capability(), 0u);
   EXPECT_EQ(f.close(), File::Closed);
   char c;
   EXPECT_EQ(f.read(1, &c), File::Closed);
   EXPECT_EQ(f.write(1, "x"), File::Closed);
   EXPECT_EQ(f.seek(0), File::Closed);
   EXPECT_EQ(f.length(), 0u);
}

TEST(File, OpenModesOnMissingAndExistingFiles)
{
   testutil::ScopedTempDir dir;
   struct Case
   {
      File::AccessMode mode;
      File::Status missing;   // status when the file does not exist
      bool created;
      const char* afterOpenOfAbcd;   // contents after opening a file holding "abcd"
      U32 capability;
   };
   const Case cases[] = {
      {File::Read, File::IOError, false, "abcd", File::FileRead},
      {File::Write, File::Ok, true, "", File::FileWrite},
      {File::ReadWrite, File::Ok, true, "abcd", File::FileRead | File::FileWrite},
      {File::WriteAppend, File::Ok, true, "abcd", File::FileWrite},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(int(c.mode));
      unlink("missing.bin");
      File f;
      EXPECT_EQ(f.open("missing.bin", c.mode), c.missing);
      f.close();
      EXPECT_EQ(access("missing.bin", F_OK) == 0, c.created);
      if (c.created)
      {
         EXPECT_EQ(testutil::readFile("missing.bin"), "");
      }

      testutil::writeFile("present.bin", "abcd");
      ASSERT_EQ(f.open("present.bin", c.mode), File::Ok);
      EXPECT_EQ(f.capability(), c.capability);
      EXPECT_EQ(f.tell(), 0u);
      f.close();
      EXPECT_EQ(testutil::readFile("present.bin"), c.afterOpenOfAbcd);
   }
}

TEST(File, ReadPastEndThenNothingMore)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("four.bin", "wxyz");
   File f;
   ASSERT_EQ(f.open("four.bin", File::Read), File::Ok);
   char buf[10] = {};
   U32 got = 99;
   EXPECT_EQ(f.read(10, buf, &got), File::EOS);
   EXPECT_EQ(got, 4u);
   EXPECT_EQ(std::string(buf, 4), "wxyz");
   EXPECT_EQ(f.read(1, buf, &got), File::EOS);
   EXPECT_EQ(got, 0u);
   // A seek makes the file usable again.
   EXPECT_EQ(f.seek(1), File::Ok);
   EXPECT_EQ(f.read(3, buf, &got), File::Ok);
   EXPECT_EQ(std::string(buf, 3), "xyz");
   EXPECT_EQ(f.read(0, buf), File::Ok);
}

TEST(File, SeekToLengthGivesEndAndWriteStillWorks)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("data.bin", "0123456789");
   File f;
   ASSERT_EQ(f.open("data.bin", File::WriteAppend), File::Ok);
   EXPECT_EQ(f.length(), 10u);
   EXPECT_EQ(f.seek(10), File::EOS);
   EXPECT_EQ(f.write(3, "abc"), File::Ok);
   EXPECT_EQ(f.tell(), 13u);
   // Relative seeks move from the current place; before the start fails.
   EXPECT_EQ(f.seek(-5, false), File::Ok);
   EXPECT_EQ(f.tell(), 8u);
   EXPECT_EQ(f.seek(-100, false), File::UnknownError);
   // A failed file stays failed until it is opened again.
   EXPECT_EQ(f.write(1, "z"), File::UnknownError);
   EXPECT_EQ(f.close(), File::Closed);
   EXPECT_EQ(testutil::readFile("data.bin"), "0123456789abc");
}

TEST(File, ReopenClosesFirstHandle)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("a.txt", "first");
   testutil::writeFile("b.txt", "second");
   File f;
   ASSERT_EQ(f.open("a.txt", File::Read), File::Ok);
   int before = openFdCount();
   for (int i = 0; i < 50; i++)
      ASSERT_EQ(f.open(i % 2 ? "a.txt" : "b.txt", File::Read), File::Ok);
   EXPECT_EQ(openFdCount(), before);
   char buf[6];
   EXPECT_EQ(f.read(5, buf), File::Ok);
   EXPECT_EQ(std::string(buf, 5), "first");
}

TEST(File, FoldersAndFifosAreNotFiles)
{
   testutil::ScopedTempDir dir;
   mkdir("folder", 0777);
   ASSERT_EQ(mkfifo("pipe", 0666), 0);
   File f;
   for (File::AccessMode mode : {File::Read, File::Write, File::ReadWrite})
   {
      EXPECT_EQ(f.open("folder", mode), File::IOError);
      EXPECT_EQ(f.capability(), 0u);
      // Opening a fifo fails at once instead of waiting for the other end.
      EXPECT_NE(f.open("pipe", mode), File::Ok);
      EXPECT_EQ(f.capability(), 0u);
   }
}

TEST(File, ParentSegmentsAreRefusedForWriting)
{
   testutil::ScopedTempDir dir;
   mkdir("sub", 0777);
   testutil::writeFile("top.txt", "top");
   File f;
   for (const char* path : {"../escape.txt", "sub/../top.txt", "sub/..", "sub\\..\\top.txt"})
   {
      for (File::AccessMode mode : {File::Write, File::ReadWrite, File::WriteAppend})
      {
         SCOPED_TRACE(path);
         EXPECT_EQ(f.open(path, mode), File::UnknownError);
      }
   }
   EXPECT_EQ(testutil::readFile("top.txt"), "top");
   EXPECT_NE(access("../escape.txt", F_OK), 0);
   // Reading through ".." is fine, and names that merely contain dots are not refused.
   EXPECT_EQ(f.open("sub/../top.txt", File::Read), File::Ok);
   EXPECT_EQ(f.open("sub/..name", File::Write), File::Ok);
   EXPECT_EQ(f.open(nullptr, File::Read), File::UnknownError);
}

TEST(File, CaseInsensitiveFallback)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("Data/Levels/Level1.TXT", "level one");
   testutil::writeFile("Data/exact.txt", "lower");
   testutil::writeFile("Data/EXACT.txt", "upper");
   File f;
   char buf[16] = {};

   ASSERT_EQ(f.open("data/LEVELS/level1.txt", File::Read), File::Ok);
   EXPECT_EQ(f.read(9, buf), File::Ok);
   EXPECT_EQ(std::string(buf, 9), "level one");

   // An exact match wins over other spellings.
   ASSERT_EQ(f.open("Data/EXACT.txt", File::Read), File::Ok);
   EXPECT_EQ(f.read(5, buf), File::Ok);
   EXPECT_EQ(std::string(buf, 5), "upper");

   // Writing through a differently spelled folder lands in the existing folder;
   // a new file keeps the name it was given.
   ASSERT_EQ(f.open("DATA/levels/New.txt", File::Write), File::Ok);
   EXPECT_EQ(f.write(3, "new"), File::Ok);
   f.close();
   EXPECT_EQ(testutil::readFile("Data/Levels/New.txt"), "new");

   // Rewriting an existing file through another spelling rewrites that file.
   ASSERT_EQ(f.open("data/levels/LEVEL1.txt", File::Write), File::Ok);
   EXPECT_EQ(f.write(2, "L1"), File::Ok);
   f.close();
   EXPECT_EQ(testutil::readFile("Data/Levels/Level1.TXT"), "L1");

   // A missing folder is not created, and reading a missing file fails.
   EXPECT_EQ(f.open("nothere/x.txt", File::Write), File::IOError);
   EXPECT_EQ(f.open("data/levels/missing.txt", File::Read), File::IOError);
}

TEST(File, PermissionDeniedIsIOError)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("locked.txt", "x");
   chmod("locked.txt", 0);
   if (geteuid() != 0)
   {
      File f;
      EXPECT_EQ(f.open("locked.txt", File::Read), File::IOError);
      return;
   }
   // Root reads any file: the open runs in a child process as the
   // unprivileged user "nobody", in a folder that user may enter.
   chmod(dir.path().c_str(), 0755);
   fflush(nullptr);
   pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      if (setgid(65534) != 0 || setuid(65534) != 0)
         _exit(3);
      File f;
      _exit(f.open("locked.txt", File::Read) == File::IOError ? 0 : 1);
   }
   int status = 0;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_NE(WEXITSTATUS(status), 3) << "could not become the unprivileged user";
   EXPECT_EQ(WEXITSTATUS(status), 0) << "a file without read permission was opened";
}
