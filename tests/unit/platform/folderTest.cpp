/*
 * Runs the Platform functions for folders, file times, copying and path checks against real files,
 * and compares the results with plain system calls. Tests that touch the disk work in a temporary
 * folder that is also the working directory, so relative names and dir.path() lead to the same
 * place. Listings are turned into sets before comparing, because the order of folder entries is
 * not fixed. The excluded-folder list is shared by the whole process: listFiles uses it as it
 * stands, while listFolders loads and clears it itself. The last tests check environment lookups,
 * the rules for write paths, and the script functions that expose the same answers.
 */
#include "platform/platform.h"
#include "testUtil.h"
#include "unit/console/consoleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
   // Turns each entry into one string, so a.txt with 3 bytes in lsroot becomes "lsroot|a.txt|3". A
   // set ignores order but also swallows duplicates, so callers that care compare the list's size
   // as well.
   std::set<std::string> filesOf(const Vector<FileInfoEntry>& list)
   {
      std::set<std::string> out;
      for (const FileInfoEntry& e : list)
         out.insert(std::string(e.folder) + "|" + e.name + "|" + std::to_string(e.size));
      return out;
   }

   // Lower-cased because interned names may come back in a spelling that another test interned
   // first. Duplicates vanish here too.
   std::set<std::string> folderNames(const Vector<InternedString>& list)
   {
      std::set<std::string> out;
      for (InternedString s : list)
         out.insert(testutil::lowerCase(s));
      return out;
   }

   // Excluded-list state is global: every test leaves it empty and unhooked.
   struct ExcludedListGuard
   {
      // Being a destructor, this also runs when an ASSERT leaves the test early, so a loader or a
      // name cannot leak into the next test.
      ~ExcludedListGuard()
      {
         Platform::setExcludedDirectoryLoader(nullptr);
         Platform::clearExcludedDirectories();
      }
   };

   // Asks the system directly with the exact spelling, past the Platform functions. That lets a
   // test see whether a differently spelled folder was really created.
   bool pathExists(const char* path)
   {
      return access(path, F_OK) == 0;
   }
}

// Puts the same paths to three queries. A link counts as what it points to, so link.txt has the 5
// bytes of plain.txt, and a fifo is neither file nor folder.
TEST(Folder, EntryKinds)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("plain.txt", "12345");
   testutil::writeFile(".hidden", "ab");
   mkdir("folder", 0777);
   mkfifo("pipe", 0666);
   symlink("plain.txt", "link.txt");
   // Files past 2 and 4 GB (sparse: they take no room).
   testutil::writeFile("past2g.bin", "");
   testutil::writeFile("past4g.bin", "");
   // The cast comes before the shift because 1 << 31 does not fit a 32-bit int. The sizes are
   // 2147483650 and 4294967301; kept in 32 bits, the first would turn negative when signed and the
   // second would shrink to 5.
   ASSERT_EQ(truncate("past2g.bin", (S64(1) << 31) + 2), 0);
   ASSERT_EQ(truncate("past4g.bin", (S64(1) << 32) + 5), 0);

   struct Case
   {
      const char* path;
      bool plain;
      bool folder;
      // -1 for whatever is not a plain file, folders and null included, which keeps it apart from
      // an empty file's 0.
      S64 size;
   };
   const Case cases[] = {
      {"plain.txt", true, false, 5},  {".hidden", true, false, 2}, {"link.txt", true, false, 5},
      {"folder", false, true, -1},    {"pipe", false, false, -1},  {"missing", false, false, -1},
      {"", false, false, -1},         {nullptr, false, false, -1},
      {"past2g.bin", true, false, (S64(1) << 31) + 2}, {"past4g.bin", true, false, (S64(1) << 32) + 5},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.path ? c.path : "(null)");
      EXPECT_EQ(Platform::isPlainFile(c.path), c.plain);
      EXPECT_EQ(Platform::isFolder(c.path), c.folder);
      EXPECT_EQ(Platform::fileSizeOf(c.path), c.size);
   }
}

TEST(Folder, MakeDirectories)
{
   testutil::ScopedTempDir dir;
   // Only the part up to the last slash is made into folders. Here c is taken for a file name and
   // left alone; with the slash at its end, the second call creates it too.
   EXPECT_TRUE(Platform::makeDirectories("a/b/c"));
   EXPECT_TRUE(Platform::isFolder("a/b"));
   EXPECT_FALSE(pathExists("a/b/c"));
   EXPECT_TRUE(Platform::makeDirectories("a/b/c/"));
   EXPECT_TRUE(Platform::isFolder("a/b/c"));
   // Existing folders are fine; one spelled differently is reused.
   EXPECT_TRUE(Platform::makeDirectories("A/B/d/"));
   EXPECT_TRUE(Platform::isFolder("a/b/d"));
   // The exact-case check is what proves the reuse: a new folder named A would show up here beside
   // a.
   EXPECT_FALSE(pathExists("A"));
   // Absolute paths work; ".." segments are refused.
   std::string abs = dir.path() + "/abs/x/";
   EXPECT_TRUE(Platform::makeDirectories(abs.c_str()));
   EXPECT_TRUE(Platform::isFolder("abs/x"));
   // The path would end next to the temporary folder, so the check below looks one level up.
   EXPECT_FALSE(Platform::makeDirectories("a/../../out/"));
   EXPECT_FALSE(pathExists("../out"));
   EXPECT_FALSE(Platform::makeDirectories(nullptr));
}

TEST(Folder, DeleteFile)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("sub/f.txt", "x");
   testutil::writeFile("g.txt", "x");
   EXPECT_TRUE(Platform::deleteFile("sub/f.txt"));
   EXPECT_FALSE(pathExists("sub/f.txt"));
   // The file is already gone, so the second call reports failure.
   EXPECT_FALSE(Platform::deleteFile("sub/f.txt"));
   EXPECT_FALSE(Platform::deleteFile("sub"));   // folders are not files
   EXPECT_TRUE(Platform::isFolder("sub"));
   // Refused for its ".." segment, although the path leads to an existing file inside the folder.
   EXPECT_FALSE(Platform::deleteFile("sub/../g.txt"));
   EXPECT_TRUE(pathExists("g.txt"));
   EXPECT_FALSE(Platform::deleteFile(nullptr));
   // 260 characters are refused while 200 are accepted. The existing file has the first 200
   // characters of the long name, and the last call can delete it only if the refused one left it
   // alone.
   std::string longName(260, 'n');
   testutil::writeFile(longName.substr(0, 200), "x");
   EXPECT_FALSE(Platform::deleteFile(longName.c_str()));
   EXPECT_TRUE(Platform::deleteFile(longName.substr(0, 200).c_str()));
}

TEST(Folder, FileTimes)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("f.txt", "x");
   // 2001-09-09 01:46:40.5 UTC.
   struct timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
   // Sets both the access and the modification time; the call has no way to set a creation time.
   ASSERT_EQ(utimensat(AT_FDCWD, "f.txt", times, 0), 0);
   U64 created = 0, written = 0;
   ASSERT_TRUE(Platform::getFileTimes("f.txt", &created, &written));
   // Times count in units of 100 nanoseconds from an earlier starting point. 1000000000 plus
   // 11644473600 is 12644473600 seconds, times 10000000 gives 126444736000000000, and the half
   // second adds 5000000.
   EXPECT_EQ(written, (1000000000ull + 11644473600ull) * 10000000ull + 5000000ull);
   // The creation time cannot be chosen by the test, so it only has to be above zero.
   EXPECT_GT(created, 0u);
   // Either result may be left out by passing null, and folders have times as well.
   EXPECT_TRUE(Platform::getFileTimes("f.txt", nullptr, nullptr));
   EXPECT_TRUE(Platform::getFileTimes(".", nullptr, &written));
   EXPECT_FALSE(Platform::getFileTimes("missing", &created, &written));

   // One step of the upper 32 bits. The first two pairs, 8589934592 and 8589934591, differ by one,
   // but the smaller has the larger lower half, so comparing lower halves first would give the
   // wrong order.
   const U64 hi = 1ull << 32;
   struct Order
   {
      U64 a, b;
      S32 expected;
   };
   const Order orders[] = {
      {2 * hi + 0, 1 * hi + 0xFFFFFFFFull, 1},
      {1 * hi + 0xFFFFFFFFull, 2 * hi, -1},
      {5 * hi + 7, 5 * hi + 3, 1},
      {5 * hi + 3, 5 * hi + 7, -1},
      {5 * hi + 3, 5 * hi + 3, 0},
   };
   for (const Order& o : orders)
      EXPECT_EQ(Platform::orderFileTimes(o.a, o.b), o.expected);
}

TEST(Folder, ExcludedListAndLoader)
{
   ExcludedListGuard guard;
   // The list is split at semicolons and empty pieces are dropped, which is why the empty name is
   // not excluded below.
   Platform::addExcludedDirectoryList("one;;two;");
   EXPECT_TRUE(Platform::isExcludedDirectory("one"));
   EXPECT_TRUE(Platform::isExcludedDirectory("two"));
   EXPECT_FALSE(Platform::isExcludedDirectory("ONE"));   // exact names only
   EXPECT_FALSE(Platform::isExcludedDirectory(""));
   Platform::clearExcludedDirectories();
   EXPECT_FALSE(Platform::isExcludedDirectory("one"));

   // With no loader set, loading fills in the built-in names.
   Platform::loadExcludedDirectories();
   EXPECT_TRUE(Platform::isExcludedDirectory(".svn"));
   EXPECT_TRUE(Platform::isExcludedDirectory("CVS"));

   Platform::setExcludedDirectoryLoader([] { Platform::addExcludedDirectory("skipme"); });
   // Loading starts from an empty list and the loader replaces the built-in names, so .svn is no
   // longer excluded.
   Platform::loadExcludedDirectories();
   EXPECT_TRUE(Platform::isExcludedDirectory("skipme"));
   EXPECT_FALSE(Platform::isExcludedDirectory(".svn"));
}

TEST(Folder, ListFilesSkipsExcludedAndHonoursDepth)
{
   ExcludedListGuard guard;
   // Folder names come back interned without regard to case, so the folder
   // gets a name no other test interns in another spelling.
   testutil::ScopedTempDir dir;
   testutil::writeFile("lsroot/a.txt", "aaa");
   testutil::writeFile("lsroot/.dot", "d");
   testutil::writeFile("lsroot/sub/b.txt", "bb");
   testutil::writeFile("lsroot/sub/deep/c.txt", "c");
   testutil::writeFile("lsroot/.svn/skip.txt", "x");
   testutil::writeFile("lsroot/CVS/skip.txt", "x");
   mkfifo("lsroot/pipe", 0666);
   // The link's target is relative to lsroot/sub, so it leads back to lsroot. A walk that followed
   // it at unlimited depth would list the same files again and again.
   symlink("..", "lsroot/sub/up");   // a loop back to lsroot

   // listFiles does not load the list itself; without this call the two skip.txt files would
   // appear, as the second half of the test shows.
   Platform::loadExcludedDirectories();
   struct Case
   {
      // Levels below the starting folder: 0 takes its own files, 1 adds those in sub, and -1 has
      // no limit and reaches sub/deep.
      S32 depth;
      std::set<std::string> expected;
   };
   // The fifo is left out of the expected sets because only plain files are listed. The dot file
   // is listed, since a leading dot does not hide it.
   const std::set<std::string> top = {"lsroot|a.txt|3", "lsroot|.dot|1"};
   std::set<std::string> one = top;
   one.insert("lsroot/sub|b.txt|2");
   std::set<std::string> all = one;
   all.insert("lsroot/sub/deep|c.txt|1");
   const Case cases[] = {{0, top}, {1, one}, {-1, all}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.depth);
      Vector<FileInfoEntry> list;
      EXPECT_TRUE(Platform::listFiles("lsroot", list, c.depth));
      EXPECT_EQ(filesOf(list), c.expected);
      // Catches a file listed twice, which the set comparison cannot see.
      EXPECT_EQ(list.size(), c.expected.size());
   }

   // Without the excluded list the excluded folders are walked too.
   Platform::clearExcludedDirectories();
   Vector<FileInfoEntry> list;
   EXPECT_TRUE(Platform::listFiles("lsroot", list, 0));
   EXPECT_EQ(list.size(), 2u);
   EXPECT_TRUE(Platform::listFiles("lsroot", list, 1));
   EXPECT_EQ(list.size(), 2u + 5u);   // appended: a, .dot, b, two skip.txt

   Vector<FileInfoEntry> none;
   EXPECT_FALSE(Platform::listFiles("missing", none, -1));
   // A missing folder gives false and leaves the list as it was.
   EXPECT_EQ(none.size(), 0u);
}

TEST(Folder, ListFolders)
{
   // listFolders replaces the shared list during its walk, so the guard is held although this test
   // adds no names itself.
   ExcludedListGuard guard;
   testutil::ScopedTempDir dir;
   for (const char* f : {"base/one/inner/", "base/two/", "base/.svn/x/", "base/one/CVS/"})
      Platform::makeDirectories(f);
   symlink("..", "base/two/loop");

   Vector<InternedString> list;
   // With the last argument true, the given path is cut from the front of the results and the
   // starting folder is left out. "base/" leaves "one", while "base" in the next call leaves
   // "/one", because the slash was not part of the text given.
   EXPECT_TRUE(Platform::listFolders("base/", list, 0, true));
   EXPECT_EQ(folderNames(list), (std::set<std::string>{"one", "two"}));
   EXPECT_EQ(list.size(), 2u);

   list.clear();
   EXPECT_TRUE(Platform::listFolders("base", list, 0, true));
   EXPECT_EQ(folderNames(list), (std::set<std::string>{"/one", "/two"}));

   list.clear();
   // With false, the names keep the given path and the starting folder comes first among them as
   // an entry of its own. The folders .svn and CVS and the link named loop are missing although
   // the depth is unlimited.
   EXPECT_TRUE(Platform::listFolders("base", list, -1, false));
   EXPECT_EQ(folderNames(list), (std::set<std::string>{"base", "base/one", "base/one/inner", "base/two"}));
   EXPECT_EQ(list.size(), 4u);

   list.clear();
   EXPECT_TRUE(Platform::listFolders("base/", list, -1, true));
   EXPECT_EQ(folderNames(list), (std::set<std::string>{"one", "one/inner", "two"}));

   list.clear();
   EXPECT_TRUE(Platform::listFolders("base/", list, 0, false));
   // The starting folder keeps its spelling "base/", and no second slash is put in before one and
   // two.
   EXPECT_EQ(folderNames(list), (std::set<std::string>{"base/", "base/one", "base/two"}));

   EXPECT_FALSE(Platform::listFolders("missing", list, -1, false));
   // The walk loads and then clears the excluded list.
   EXPECT_FALSE(Platform::isExcludedDirectory(".svn"));
}

TEST(Folder, ChildAndSubfolderTests)
{
   ExcludedListGuard guard;
   testutil::ScopedTempDir dir;
   Platform::makeDirectories("onlyExcluded/.svn/");
   Platform::makeDirectories("onlyExcluded/CVS/");
   testutil::writeFile("onlyExcluded/file.txt", "x");
   Platform::makeDirectories("real/Child/");

   // The folder holds .svn, CVS and a file, yet has no child that counts. The test loads no names
   // itself, so hasChildFolder has to see to the excluded list.
   EXPECT_FALSE(Platform::hasChildFolder("onlyExcluded"));
   EXPECT_FALSE(Platform::hasChildFolder("onlyExcluded/"));
   EXPECT_TRUE(Platform::hasChildFolder("real"));
   EXPECT_TRUE(Platform::hasChildFolder("real/"));
   EXPECT_FALSE(Platform::hasChildFolder("real/Child"));
   EXPECT_FALSE(Platform::hasChildFolder("missing"));

   EXPECT_TRUE(Platform::hasSubfolderNamed("real", "Child"));
   // The name must match in case as well, and a file of the right name, as in the next line, is
   // not a folder.
   EXPECT_FALSE(Platform::hasSubfolderNamed("real", "child"));
   EXPECT_FALSE(Platform::hasSubfolderNamed("onlyExcluded", "file.txt"));
   EXPECT_FALSE(Platform::hasSubfolderNamed("real", ""));
   EXPECT_FALSE(Platform::hasSubfolderNamed(nullptr, "Child"));
   EXPECT_TRUE(Platform::hasSubfolderNamed(dir.path().c_str(), "real"));
}

TEST(Folder, CopyFile)
{
   testutil::ScopedTempDir dir;
   // The pattern makes misplaced blocks visible: i * 7 alone repeats after 256 bytes, but i / 251
   // has then grown by 1 or 2, so the bytes differ.
   std::string big(100000, '\0');
   for (size_t i = 0; i < big.size(); i++)
      big[i] = char(i * 7 + i / 251);
   testutil::writeFile("src.bin", big);
   testutil::writeFile("old.bin", "old");

   EXPECT_TRUE(Platform::copyPath("src.bin", "dst.bin", true));
   EXPECT_EQ(testutil::readFile("dst.bin"), big);
   U64 srcTime = 0, dstTime = 0;
   Platform::getFileTimes("src.bin", nullptr, &srcTime);
   Platform::getFileTimes("dst.bin", nullptr, &dstTime);
   // A copy takes over the modification time of its source.
   EXPECT_EQ(srcTime, dstTime);

   // The last argument true means do not overwrite: the call fails and the old contents stay. With
   // false the same copy goes through.
   EXPECT_FALSE(Platform::copyPath("src.bin", "old.bin", true));
   EXPECT_EQ(testutil::readFile("old.bin"), "old");
   EXPECT_TRUE(Platform::copyPath("src.bin", "old.bin", false));
   EXPECT_EQ(testutil::readFile("old.bin"), big);
   // A copy onto itself keeps the contents.
   EXPECT_TRUE(Platform::copyPath("src.bin", "src.bin", false));
   EXPECT_EQ(testutil::readFile("src.bin"), big);

   EXPECT_FALSE(Platform::copyPath("missing", "x.bin", false));
   // Destinations that climb out through ".." are refused, as are null paths and a 260-character
   // name.
   EXPECT_FALSE(Platform::copyPath("src.bin", "../escape.bin", false));
   EXPECT_FALSE(pathExists("../escape.bin"));
   EXPECT_FALSE(Platform::copyPath(nullptr, "x", false));
   std::string longName(260, 'n');
   EXPECT_FALSE(Platform::copyPath("src.bin", longName.c_str(), false));
   // No stray temporary files were left behind.
   Vector<FileInfoEntry> list;
   Platform::listFiles(".", list, 0);
   // The three are src.bin, dst.bin and old.bin, so the refused copies added no file either.
   EXPECT_EQ(list.size(), 3u);
}

TEST(Folder, CopyFolderTree)
{
   ExcludedListGuard guard;
   testutil::ScopedTempDir dir;
   testutil::writeFile("game/a.txt", "a");
   testutil::writeFile("game/sub/b.txt", "bb");
   testutil::writeFile("game/sub/deeper/c.txt", "ccc");
   // A folder without files must still arrive, so the copy cannot be driven by the list of files
   // alone.
   Platform::makeDirectories("game/empty/");
   testutil::writeFile("game/.svn/meta", "m");

   std::string absoluteTarget = dir.path() + "/copy";
   EXPECT_TRUE(Platform::copyPath("game", absoluteTarget.c_str(), true));
   EXPECT_EQ(testutil::readFile("copy/a.txt"), "a");
   EXPECT_EQ(testutil::readFile("copy/sub/b.txt"), "bb");
   EXPECT_EQ(testutil::readFile("copy/sub/deeper/c.txt"), "ccc");
   EXPECT_TRUE(Platform::isFolder("copy/empty"));
   // The test does not load the excluded names, so copying a tree has to apply them on its own.
   EXPECT_FALSE(pathExists("copy/.svn"));

   // A relative destination works the same way.
   EXPECT_TRUE(Platform::copyPath("game/", "copy2", true));
   EXPECT_EQ(testutil::readFile("copy2/sub/deeper/c.txt"), "ccc");

   // Onto an existing folder with no-overwrite: refused, nothing copied.
   Platform::makeDirectories("existing/");
   EXPECT_FALSE(Platform::copyPath("game", "existing", true));
   EXPECT_FALSE(Platform::hasChildFolder("existing"));
   Vector<FileInfoEntry> list;
   Platform::listFiles("existing", list, -1);
   EXPECT_EQ(list.size(), 0u);

   // With overwrite it merges into the existing folder.
   testutil::writeFile("existing/a.txt", "stale");
   EXPECT_TRUE(Platform::copyPath("game", "existing", false));
   // The stale file is replaced by the source's version, and the missing subfolders are added
   // beside it.
   EXPECT_EQ(testutil::readFile("existing/a.txt"), "a");
   EXPECT_EQ(testutil::readFile("existing/sub/b.txt"), "bb");

   // A copy into the source's own subfolder terminates.
   EXPECT_TRUE(Platform::copyPath("game", "game/inner", true));
   // The source tree contains the destination, so a walk that picked up folders made during the
   // copy would nest inner inside inner. The next line checks that it did not.
   EXPECT_EQ(testutil::readFile("game/inner/sub/b.txt"), "bb");
   EXPECT_FALSE(pathExists("game/inner/inner"));
}

TEST(Folder, NamesOfProcessAndUser)
{
   InternedString wd = getWorkingDirectory();
   ASSERT_NE(wd, nullptr);
   EXPECT_EQ(wd[0], '/');
   EXPECT_EQ(std::string(wd).find('\\'), std::string::npos);
   // Compares pointers, not text: a second call must give the same interned string.
   EXPECT_EQ(getWorkingDirectory(), wd);
   EXPECT_STREQ(getExecutableName(), "velmira_unit_tests");

   // Copied before the changes below, because setenv and unsetenv may invalidate what getenv
   // returned.
   std::string oldXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
   std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
   setenv("XDG_DATA_HOME", "/data/home", 1);
   // XDG_DATA_HOME wins when set. Without it, the path is HOME with /.local/share added.
   EXPECT_STREQ(Platform::getAppDataPath(), "/data/home");
   unsetenv("XDG_DATA_HOME");
   setenv("HOME", "/home/someone", 1);
   EXPECT_STREQ(Platform::getAppDataPath(), "/home/someone/.local/share");
   // No else is needed, because the variable is already unset at this point.
   if (!oldXdg.empty())
      setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
   if (!oldHome.empty())
      setenv("HOME", oldHome.c_str(), 1);
   else
      unsetenv("HOME");
}

// Judges the text of a path, so no files are needed. Refused are absolute paths, a drive prefix,
// null, the empty string, and ".." as a whole segment between slashes of either kind, even in
// "a/..", which stays inside. Names such as "..b" and "b.." merely contain dots and pass.
TEST(Folder, SafeWritePaths)
{
   struct Case
   {
      const char* path;
      bool safe;
   };
   const Case cases[] = {
      {"save/game.txt", true}, {"game.txt", true},   {"a/..b/c", true},     {"a/b../c", true},
      {"./x.txt", true},       {"/etc/passwd", false}, {"../x", false},   {"a/../../x", false},
      {"a/..", false},         {"a\\..\\x", false},   {"c:/x.txt", false}, {"", false},
      {nullptr, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.path ? c.path : "(null)");
      EXPECT_EQ(Platform::isSafeWritePath(c.path), c.safe);
   }
}

TEST(Folder, ScriptFunctionsAreRegisteredOnceWithTheirLimits)
{
   struct Expected
   {
      const char* name;
      // The counts include the function's own name, so 1 and 1 mean that it takes no arguments.
      S32 minArgs, maxArgs;
      const char* usage;
   };
   const Expected expected[] = {
      {"getWorkingDirectory", 1, 1, "getWorkingDirectory()"},
      {"getExecutableName", 1, 1, "getExecutableName()"},
      {"GetAppDataPath", 1, 1, "Get current user's Application Data directory path (Windows only)"},
   };
   for (const Expected& e : expected)
   {
      SCOPED_TRACE(e.name);
      int found = 0;
      // Walks the whole chain and does not stop at the first match, so a function registered twice
      // is found by the count.
      for (ConsoleRegistration* r = ConsoleRegistration::first(); r; r = r->next())
      {
         // Group markers and class methods are passed over before the name is compared, so a
         // method that shares the name does not count.
         if (r->groupMarker || r->className || std::string(r->name) != e.name)
            continue;
         found++;
         EXPECT_EQ(r->minArgs, e.minArgs);
         EXPECT_EQ(r->maxArgs, e.maxArgs);
         EXPECT_STREQ(r->usage, e.usage);
      }
      EXPECT_EQ(found, 1);
   }

   // Called from a script, they answer as the platform functions do.
   contest::ensureConsole();
   std::string oldXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
   // Set just before the call, so the script function has to read the environment when called
   // instead of keeping an earlier answer.
   setenv("XDG_DATA_HOME", "/first/data", 1);
   EXPECT_EQ(contest::call({"GetAppDataPath"}), "/first/data");
   EXPECT_EQ(contest::call({"getWorkingDirectory"}), std::string(getWorkingDirectory()));
   EXPECT_EQ(contest::call({"getExecutableName"}), "velmira_unit_tests");
   if (!oldXdg.empty())
      setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
   else
      unsetenv("XDG_DATA_HOME");
}
