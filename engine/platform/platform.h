// Platform services the rest of the engine reaches through one namespace:
// message boxes, ending the process, time, files and folders.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

// One entry of a file listing.
struct FileInfoEntry
{
   InternedString folder;   // the folder that holds the file, as the listing built it
   InternedString name;     // the file name
   U32 size;                // low 32 bits of the file size
};

namespace Platform
{
   // Message boxes. They never block a run without a person: with no display,
   // or with VELMIRA_NO_DIALOGS=1, title and text go to standard error and the
   // default answer (OK; Cancel for the retry box) is taken.
   void alertBox(const char* title, const char* text);
   bool retryBox(const char* title, const char* text);

   // Ends the process at once; no shutdown code runs.
   [[noreturn]] void exitProcess(S32 exitCode);

   // The window system's tick count in milliseconds.
   U32 getRealMilliseconds();
   // Sleeps the calling thread.
   void sleep(U32 ms);
   void sleepMs(U32 ms);

   // The frame clock: the sum of the (clamped) elapsed times of all time
   // events so far, in milliseconds.
   U32 getFrameClockMs();
   void advanceFrameClock(U32 ms);

   // The current local time, field by field.
   struct LocalTimeFields
   {
      U8 seconds;
      U8 minutes;
      U8 hours;
      U8 month;        // 0 to 11
      U8 monthDay;     // 1 to 31
      U8 weekDay;      // 0 Sunday
      U16 year;        // years since 1900
      U16 yearDay;     // 0 to 365
      bool daylightSaving;
   };
   void readLocalTime(LocalTimeFields* out);
   // Seconds since 1970-01-01 00:00 UTC.
   U32 currentTimeSeconds();

   // The game main, run by the process entry: sets up the font context and
   // calls the game object's runMain.
   S32 runGameMain(S32 argc, const char** argv);

   // The single-instance lock: true when this process now holds the lock of
   // that name (a lock file); false when another process holds it. Released
   // by releaseSingleInstance (platform shutdown) or at process end.
   bool claimSingleInstance(const char* name);
   void releaseSingleInstance();
   // Starts a new copy of the program, without arguments; does nothing while
   // the game is still running.
   void relaunchSelf();

   // Platform start-up and shutdown, and the per-pass platform step of the
   // main loop (window messages, input devices, the sleep).
   void startUp();
   void closeDown();
   void process();
   // Locks the mouse to the game window (or frees it).
   void setMouseLock(bool locked);
   // The drawing context the font rasteriser works in.
   void createFontContext();
   void destroyFontContext();

   // Files and folders ('/' separators).
   bool isPlainFile(const char* path);
   bool isFolder(const char* path);
   // The size of a plain file, however large; -1 when there is none.
   S64 fileSizeOf(const char* path);
   bool getFileTimes(const char* path, U64* creationTime, U64* lastWriteTime);
   S32 orderFileTimes(U64 a, U64 b);
   bool deleteFile(const char* path);
   bool makeDirectories(const char* path);
   bool hasSubfolderNamed(const char* folder, const char* name);
   bool hasChildFolder(const char* folder);
   bool listFiles(const char* folder, Vector<FileInfoEntry>& list, S32 depth);
   bool listFolders(const char* base, Vector<InternedString>& list, S32 depth, bool relativeNames);
   bool copyPath(const char* from, const char* to, bool noOverwrite);
   const char* getAppDataPath();

   // The excluded-directory list consulted by the folder walks.
   void addExcludedDirectory(const char* name);
   void clearExcludedDirectories();
   bool isExcludedDirectory(const char* name);
   // Fills the excluded list before a folder walk. The resource manager
   // installs its own loader (the preference list); until then the walk loads
   // the default list ".svn;CVS".
   typedef void (*ExcludedDirectoryLoader)();
   void setExcludedDirectoryLoader(ExcludedDirectoryLoader loader);
   void loadExcludedDirectories();
   // Adds every name of a ';'-separated list to the excluded list.
   void addExcludedDirectoryList(const char* semicolonList);

   // True when a path is safe to hand to a write, delete, copy or folder
   // creation: relative, and no ".." segment.
   bool isSafeWritePath(const char* path);

   // Ending and restarting, asked for by scripts (quit, restartInstance) and
   // acted on by the main loop, which reads and clears the requests.
   void requestQuit(S32 exitCode);
   bool isQuitRequested();
   S32 getQuitExitCode();
   void clearQuitRequest();
   // A new copy of the program is to start after shutdown.
   void setRestartRequested(bool restart);
   bool isRestartRequested();

   // Opens an address in the user's web browser: xdg-open (or the program
   // named by VELMIRA_BROWSER) started with the address as its one argument,
   // never through a shell. False when the program could not be started.
   bool openWebBrowser(const char* address);

   // The clipboard's text as a V_ALLOC'd copy the caller frees with V_FREE;
   // null when the clipboard holds no text. Without a video system the
   // clipboard is local to the process.
   char* getClipboardText();
   // Puts text on the clipboard; false for a null text or when it fails.
   bool putClipboardText(const char* text);
}

// The process's current folder with '/' separators, interned once.
InternedString getWorkingDirectory();
// The executable's file name without its folder, interned once.
InternedString getExecutableName();
