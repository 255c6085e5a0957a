// The console core: printing to the attached outputs, the log file and the
// log buffer; evaluating text and calling functions by name (also from other
// threads); script paths, tab completion, the parser registry, start and stop.
#include "console/console.h"

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/remoteLineScope.h"
#include "console/simBase.h"
#include "console/simEvents.h"
#include "console/simObject.h"
#include "console/simSet.h"
#include "console/stringStack.h"
#include "core/dataChunker.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace
{
   // ---- state of the printers (guarded by consoleLock())

   Vector<ConsoleOutputFn> gOutputs;
   // The low two bits choose how the file is written: 1 opens and closes it around each line, 2
   // keeps it open. Bit 4 asks for the buffered lines to be copied in once, after the header.
   S32 gLogMode = 0;
   // Set when a dated header is due before the next line that reaches the file.
   bool gNewLog = true;
   Vector<ConsoleLogLine> gLogBuffer;
   // While set, lines are neither added nor cleared, so the array handed out by takeLogBuffer
   // stays valid.
   bool gLogBufferTaken = false;

   FileStream& logFile()
   {
      static FileStream stream;
      return stream;
   }

   DataChunker& logChunker()
   {
      static DataChunker chunker;
      return chunker;
   }

   // Printing and the log buffer may be reached from worker threads (the
   // video decoder warns, for one); one recursive lock keeps the output list,
   // the log file and the log buffer consistent. It lives for the whole
   // process so a late print from a worker never finds it gone.
   void* consoleLock()
   {
      // A function-local static is created once even if two threads arrive together.
      static void* mutex = Mutex::create();
      return mutex;
   }

   const char* const LogFileName = "console.log";

   // ---- console variables bound at start-up

   bool gLogBufferEnabled = true;
   S32 gPrintLevel = 10;
   const char* gCurrentFile = nullptr;
   const char* gCurrentRoot = nullptr;

   bool gRunning = false;
   // False until startConsole records the thread; until then isMainThread answers true for
   // whichever thread asks.
   bool gMainThreadKnown = false;
   std::thread::id gMainThreadId;
   bool gEchoFileLoads = false;

   // ---- the log

   void writeRaw(FileStream& stream, const char* text)
   {
      stream.write(U32(std::strlen(text)), text);
   }

   // Writes one line without its newline. The caller must hold consoleLock(), as emitMessage does,
   // because the stream, gLogMode and gNewLog are used here without locking.
   void writeLog(const char* line)
   {
      S32 mode = gLogMode & 3;
      if (mode != 1 && mode != 2)
         return;
      FileStream& stream = logFile();
      if (mode == 1)
         stream.openPath(LogFileName, File::ReadWrite);
      // End of stream counts as usable, since the write position is moved to the end anyway. With
      // another status the line is dropped, and gNewLog stays set so the header is tried again
      // with the next line.
      Stream::Status status = stream.getStatus();
      if (status == Stream::StreamOk || status == Stream::StreamEOS)
      {
         stream.seek(stream.length());
         if (gNewLog)
         {
            std::time_t now = std::time(nullptr);
            std::tm local = {};
            localtime_r(&now, &local);
            char header[128];
            strFormat(header, sizeof(header), "//-------------------------- %d/%d/%d -- %02d:%02d:%02d -----\r\n",
                      local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                      local.tm_sec);
            writeRaw(stream, header);
            gNewLog = false;
            if (gLogMode & 4)
            {
               // Bit 4 is a one-time request, so it is taken off before the copy; mode 5 becomes 1
               // and later headers do not repeat the old lines.
               gLogMode -= 4;
               ConsoleLogLine* lines = nullptr;
               U32 count = 0;
               // Takes consoleLock() again on the same thread, which works because the lock is
               // recursive.
               Con::takeLogBuffer(&lines, &count);
               for (U32 i = 0; i < count; i++)
               {
                  writeRaw(stream, lines[i].text);
                  writeRaw(stream, "\r\n");
               }
               Con::releaseLogBuffer();
            }
         }
         writeRaw(stream, line);
         writeRaw(stream, "\r\n");
      }
      if (mode == 1)
         stream.closeFile();
   }

   // ---- tab completion state

   char gCompletionText[4096];
   // Where the word being completed begins, and how many of its characters the user typed. Both
   // stay fixed while candidates are stepped through, so the typed part remains the filter.
   U32 gCompletionStart = 0;
   U32 gCompletionBaseLength = 0;
   SimObjectPtr<SimObject> gCompletionObject;

   // ---- parsers

   ConsoleParser* gParserList = nullptr;
   ConsoleParser* gDefaultParser = nullptr;

   // ---- assertion hooks

   bool hookIsRunning()
   {
      return Con::isRunning();
   }
   void hookWarn(S32 type, const char* text)
   {
      // The text is passed as an argument, not as the format, so a percent sign in it is printed
      // as it stands.
      Con::warnOfType(type, "%s", text);
   }
   void hookError(S32 type, const char* text)
   {
      Con::errorOfType(type, "%s", text);
   }
   bool hookDisableAsserts()
   {
      return Con::readBoolVariable("$FP::DisableAsserts", false);
   }
}

namespace Con
{
   // ---------------------------------------------------------------------
   // Printing

   void emitMessage(const char* format, va_list args, ConsoleLevel level, S32 type)
   {
      // Lines another host causes are limited per kind (remoteLineScope.h).
      if (remoteLinesLimited())
      {
         // Formatting uses up a va_list, so the check gets its own copy and args stays unread for
         // the real formatting below.
         va_list copy;
         va_copy(copy, args);
         bool admitted = admitRemoteLine(format, level, type, copy);
         va_end(copy);
         if (!admitted)
            return;
      }
      // Held to the end, so the lines of one message stay together in the log. Outputs are called
      // under it, and the recursive lock lets an output print on the same thread.
      MutexLocker lock(consoleLock());

      char buffer[4096];
      U32 offset = 0;
      // The call depth is the main thread's interpreter state; a message from
      // another thread is not indented.
      if (gEvalState.traceOn && Con::isMainThread())
      {
         // Three spaces per frame, so 5 frames give 15. The cap of 2048 leaves at least half the
         // buffer for the message however deep the calls go.
         U32 indent = gEvalState.getFrameCount() * 3;
         if (indent > sizeof(buffer) / 2)
            indent = sizeof(buffer) / 2;
         memFill(buffer, ' ', indent);
         offset = indent;
      }
      buffer[offset] = 0;
      strFormatV(buffer + offset, sizeof(buffer) - offset, format, args);

      // Outputs receive the message whole, with its newlines and tabs. They must run before the
      // code below, which edits the buffer in place.
      for (U32 i = 0; i < gOutputs.size(); i++)
         gOutputs[i](level, buffer);

      if (!gLogBufferEnabled && gLogMode == 0)
         return;

      for (char* p = buffer; *p; p++)
         if (*p == '\t')
            *p = '^';

      char* line = buffer;
      // Cuts the message at its newlines: "a\nb" gives the lines "a" and "b", while "a\n" gives
      // "a" and an empty line.
      for (;;)
      {
         char* end = std::strchr(line, '\n');
         if (end)
            *end = 0;
         // Must come before the line is added to the buffer. writeLog may copy the buffered lines
         // into the file first, and a line already added would then be written twice.
         writeLog(line);
         if (gLogBufferEnabled && !gLogBufferTaken)
         {
            U32 length = U32(std::strlen(line));
            // The text must be copied because the buffer is on this call's stack. The copy belongs
            // to the chunker and lives until clearLogBuffer.
            char* copy = static_cast<char*>(logChunker().allocate(S32(length + 1)));
            memCopy(copy, line, length + 1);
            ConsoleLogLine entry;
            entry.level = level;
            entry.type = type;
            entry.text = copy;
            gLogBuffer.push_back(entry);
         }
         if (!end)
            break;
         line = end + 1;
      }
   }

   void print(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      emitMessage(format, args, ConsoleLevelNormal, ConsoleTypeGeneral);
      va_end(args);
   }

   void warn(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      emitMessage(format, args, ConsoleLevelWarning, ConsoleTypeGeneral);
      va_end(args);
   }

   void error(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      emitMessage(format, args, ConsoleLevelError, ConsoleTypeGeneral);
      va_end(args);
   }

   void warnOfType(S32 type, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      emitMessage(format, args, ConsoleLevelWarning, type);
      va_end(args);
   }

   void errorOfType(S32 type, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      emitMessage(format, args, ConsoleLevelError, type);
      va_end(args);
   }

   void attachOutput(ConsoleOutputFn fn)
   {
      MutexLocker lock(consoleLock());
      gOutputs.push_back(fn);
   }

   void detachOutput(ConsoleOutputFn fn)
   {
      MutexLocker lock(consoleLock());
      // Removes the first match and stops, so a function attached twice has to be detached twice.
      for (U32 i = 0; i < gOutputs.size(); i++)
         if (gOutputs[i] == fn)
         {
            gOutputs.erase(i);
            return;
         }
   }

   void setLogMode(S32 mode)
   {
      MutexLocker lock(consoleLock());
      // Just the low two bits are compared, so going from 1 to 5 changes nothing; bit 4 has to
      // arrive together with a change of mode.
      if ((mode & 3) == (gLogMode & 3))
         return;
      // A header marks the step from no logging to logging. Switching between modes 1 and 2
      // continues without a new one.
      if (mode != 0 && gLogMode == 0)
         gNewLog = true;
      // Mode 2 is the one that keeps the file open between lines, so leaving it closes the stream
      // and entering it opens the stream. Mode 1 does both inside writeLog.
      if ((gLogMode & 3) == 2)
         logFile().closeFile();
      else if ((mode & 3) == 2)
         logFile().openPath(LogFileName, File::Write);
      gLogMode = mode;
   }

   S32 getLogMode()
   {
      MutexLocker lock(consoleLock());
      return gLogMode;
   }

   // Hands out the live array, not a copy. The lock is released on return, and it is the taken
   // flag that keeps the entries in place until releaseLogBuffer, so each take must be paired with
   // a release.
   void takeLogBuffer(ConsoleLogLine** entries, U32* count)
   {
      MutexLocker lock(consoleLock());
      gLogBufferTaken = true;
      *entries = gLogBuffer.address();
      *count = gLogBuffer.size();
   }

   void releaseLogBuffer()
   {
      MutexLocker lock(consoleLock());
      gLogBufferTaken = false;
   }

   // The entries point into the chunker, so both are emptied together. While the buffer is taken
   // the request is dropped, not postponed.
   void clearLogBuffer()
   {
      MutexLocker lock(consoleLock());
      if (gLogBufferTaken)
         return;
      gLogBuffer.clear();
      logChunker().releaseAll();
   }

   // Works in place, since the output is never longer than the input. Codes 1 to 17 are removed
   // except backspace, tab, newline and carriage return, so "a", code 3, "b" becomes "ab".
   char* stripControlCodes(char* text)
   {
      if (!text)
         return text;
      char* out = text;
      for (const char* in = text; *in; in++)
      {
         U8 c = U8(*in);
         if (c >= 1 && c <= 17 && c != 8 && c != 9 && c != 10 && c != 13)
            continue;
         *out++ = *in;
      }
      *out = 0;
      return text;
   }

   // ---------------------------------------------------------------------
   // Evaluating and calling

   const char* evalString(const char* text, bool echo, const char* fileName)
   {
      if (!text)
         text = "";
      if (echo)
         Con::print("%s%s", readVariable("$Con::Prompt"), text);
      // The name is interned when there is one; a null name marks text that belongs to no file,
      // and the last argument of runSource differs accordingly.
      InternedString name = fileName ? gStringTable->intern(fileName) : nullptr;
      // A fault of the evaluated text (a value stack overrun, calls nested
      // past the limit) stops that text alone, as exec stops a file: the
      // script that evaluated it goes on, with an empty result.
      CodeBlock::StopScope scope;
      CodeBlock* block = V_NEW CodeBlock();
      const char* result = block->runSource(name, text, false, name ? -1 : 0);
      // After a stop the value in result is not used, and the caller gets an empty string.
      return scope.stopped() ? "" : result;
   }

   // The formatted text must fit the 4096-byte buffer, terminator included; longer scripts should
   // go to evalString directly.
   const char* evalFormatted(const char* format, ...)
   {
      char buffer[4096];
      va_list args;
      va_start(args, format);
      strFormatV(buffer, sizeof(buffer), format, args);
      va_end(args);
      return evalString(buffer, false, nullptr);
   }

   bool isMainThread()
   {
      return !gMainThreadKnown || std::this_thread::get_id() == gMainThreadId;
   }

   // A call from another thread runs on the main thread when it processes
   // sim events. The result is copied on the main thread before the caller
   // is woken (the main thread's result space is overwritten by its next
   // call) and kept per calling thread until that thread's next call.
   static const char* executeFromOtherThread(S32 argc, const char** argv)
   {
      thread_local std::string result;
      ThreadExecWait wait;
      // The event receives the address of wait, which lives on this thread's stack, so this
      // function has to stay here until the wait is over.
      SimConsoleThreadExecEvent* event = V_NEW SimConsoleThreadExecEvent(argc, argv, false, &wait);
      Sim::postEvent(Sim::getRootGroup(), event, Sim::getSimTime());
      if (wait.wait())
         result = wait.getResult();
      else
         result.clear();
      return result.c_str();
   }

   // argv[0] is the function name and argc counts it. An empty call and an unknown name both
   // return "", the latter with a warning.
   const char* execute(S32 argc, const char** argv)
   {
      if (argc < 1 || !argv || !argv[0])
         return "";
      if (!isMainThread())
         return executeFromOtherThread(argc, argv);

      gStringStack.resetFunctionOffset();
      NamespaceEntry* entry = Namespace::global()->lookupEntry(gStringTable->intern(argv[0]));
      if (!entry)
      {
         warnOfType(ConsoleTypeScript, "%s: Unknown command.", argv[0]);
         return "";
      }
      return entry->invoke(argc, argv, &gEvalState);
   }

   // Calls a method with argv[0] as its name and argv[1] as a slot for the receiver, which is why
   // argc must be at least 2. Whatever the caller put in argv[1] is replaced during the call and
   // put back afterwards. An unknown method returns "" without a warning.
   const char* execute(SimObject* object, S32 argc, const char** argv)
   {
      if (argc < 2 || !object || !argv || !argv[0])
         return "";
      Namespace* ns = object->getNamespace();
      if (!ns)
      {
         warnOfType(ConsoleTypeScript, "Con::execute - %d has no namespace: %s", S32(object->getId()), argv[0]);
         return "";
      }
      // The id text lives on this call's stack: a nested execute on another
      // object cannot overwrite the id the callee is still reading.
      char idText[16];
      strFormat(idText, sizeof(idText), "%d", S32(object->getId()));
      const char* oldSlot = argv[1];
      argv[1] = idText;

      gStringStack.resetFunctionOffset();
      const char* result = "";
      NamespaceEntry* entry = ns->lookupEntry(gStringTable->intern(argv[0]));
      if (entry)
      {
         // Saved and restored around the call because methods nest: when an inner call on another
         // object returns, the outer method must find its own object again.
         SimObject* saved = gEvalState.thisObject;
         gEvalState.thisObject = object;
         S32 callArgc = argc;
         const char** callArgv = argv;
         // A static method takes no receiver, so the id is dropped from the local argument count
         // and pointer; the caller's argc and argv variables are unaffected.
         if (entry->mStaticMethod)
            NamespaceEntry::dropReceiver(&callArgc, &callArgv);
         result = entry->invoke(callArgc, callArgv, &gEvalState);
         gEvalState.thisObject = saved;
      }
      // Reached whether or not the method was found, so the caller's array comes back as it was
      // given.
      argv[1] = oldSlot;
      return result;
   }

   const char* executeArgs(S32 argc, ...)
   {
      const char* argv[128];
      // Arguments beyond 128 are cut off, which keeps the reads within the local array.
      if (argc > 128)
         argc = 128;
      if (argc < 1)
         return "";
      va_list args;
      va_start(args, argc);
      for (S32 i = 0; i < argc; i++)
         argv[i] = va_arg(args, const char*);
      va_end(args);
      return execute(argc, argv);
   }

   const char* executeArgs(SimObject* object, S32 argc, ...)
   {
      const char* argv[128];
      // One less than the array holds, because the receiver slot adds an element.
      if (argc > 127)
         argc = 127;
      if (argc < 1)
         return "";
      va_list args;
      va_start(args, argc);
      argv[0] = va_arg(args, const char*);
      // Fills the receiver slot for now; execute overwrites it with the object's id. A call with
      // "f", "a", "b" and argc 3 becomes "f", "f", "a", "b" with argc 4.
      argv[1] = argv[0];
      for (S32 i = 1; i < argc; i++)
         argv[i + 1] = va_arg(args, const char*);
      va_end(args);
      return execute(object, argc + 1, argv);
   }

   // ---------------------------------------------------------------------
   // Paths and completion

   // Every path a script gives passes here, whoever reads, writes or
   // searches with it: the result is a path of the game, a leading '/' (or
   // the game folder's full path) naming the game's own folder as the
   // resource manager reads it.
   bool expandScriptPath(char* out, U32 outSize, const char* fileName)
   {
      // Last step of both successful branches. The returned pointer may lie inside out, so the
      // text is shifted with memMove, terminator included.
      auto gamePath = [out] {
         const char* game = ResourceManager::gamePath(out, false);
         if (game != out)
            memMove(out, game, U32(std::strlen(game)) + 1);
         return true;
      };
      if (!out || outSize == 0)
         return false;
      if (!fileName)
         fileName = "";
      U32 nameLength = U32(std::strlen(fileName));
      const char* running = CodeBlock::currentFileName();
      const char* slash = nullptr;
      if (running)
      {
         // "~/" cuts the running script's path at its first slash and "./" at its last. From
         // "base/ui/main.cs", "~/x.gui" gives "base/x.gui" and "./x.gui" gives "base/ui/x.gui".
         // Another name clears running, which sends it down the plain copy branch.
         if (std::strncmp(fileName, "~/", 2) == 0)
            slash = std::strchr(running, '/');
         else if (std::strncmp(fileName, "./", 2) == 0)
            slash = std::strrchr(running, '/');
         else
            running = nullptr;
      }
      if (!running)
      {
         if (nameLength + 1 > outSize)
         {
            Con::error("Buffer overflow attempting to expand filename: %s", fileName);
            out[0] = 0;
            return false;
         }
         memCopy(out, fileName, nameLength + 1);
         return gamePath();
      }
      // Reached when the running script's path has no slash, as with "main.cs", so there is no
      // folder to put in front.
      if (!slash)
      {
         Con::error("Illegal CodeBlock path detected (no mod directory): %s", running);
         out[0] = 0;
         return false;
      }
      U32 prefixLength = U32(slash - running);
      // The name keeps its '/': "~/ui/a.gui" adds "/ui/a.gui".
      const char* rest = fileName + 1;
      // Cannot wrap below zero: this branch is reached just for names that start with two known
      // characters.
      U32 restLength = nameLength - 1;
      // For "base" and "/x.gui" this is 4 + 6 + 1 = 11 bytes. The check comes before either copy,
      // so out is not partly written on failure.
      if (prefixLength + restLength + 1 > outSize)
      {
         Con::error("Buffer overflow attempting to expand filename: %s", fileName);
         out[0] = 0;
         return false;
      }
      memMove(out, running, prefixLength);
      memCopy(out + prefixLength, rest, restLength + 1);
      return gamePath();
   }

   bool expandGamePath(char* out, U32 outSize, const char* fileName)
   {
      if (!out || outSize == 0)
         return false;
      // A path no script folder applies to ("~/" and "./" from a script at
      // the game's root, or with none running) is the path as given.
      const char* given = fileName ? fileName : "";
      // On success the expanded text sits in out and becomes the input of the next step. On
      // failure given still points to the caller's text, not to the emptied buffer.
      if (expandScriptPath(out, outSize, given))
         given = out;
      const char* game = ResourceManager::gamePath(given);
      const U32 length = U32(std::strlen(game));
      if (length + 1 > outSize)
      {
         out[0] = 0;
         return false;
      }
      // game may point into out itself, so the ranges can overlap and memCopy would not do.
      memMove(out, game, length + 1);
      return true;
   }

   // Completes the word before the cursor in place and returns the new cursor. Calling it again
   // with the unchanged line moves to another candidate, forward or backward. A missing or empty
   // buffer, or a cursor at 0, leaves the text as it is.
   U32 completeInput(char* buffer, U32 cursor, U32 maxLength, bool forward)
   {
      if (!buffer || !buffer[0])
         return cursor;
      // The line has to fit gCompletionText, or the comparison that recognises a repeated call
      // could not match.
      if (maxLength > sizeof(gCompletionText))
         maxLength = sizeof(gCompletionText);
      U32 length = U32(std::strlen(buffer));
      if (cursor > length)
         cursor = length;
      if (maxLength == 0 || cursor == 0)
         return cursor;

      if (std::strcmp(buffer, gCompletionText) != 0)
      {
         // A new completion.
         strCopyN(gCompletionText, buffer, sizeof(gCompletionText) - 1);
         gCompletionText[sizeof(gCompletionText) - 1] = 0;
         S32 p = S32(cursor) - 1;
         // Scans back to the nearest space, bracket or dot. With "foo.ba" and the cursor at 6, p
         // stops at 3, so the word starts at 4 and has 2 typed characters.
         while (p >= 0 && buffer[p] != ' ' && buffer[p] != '(' && buffer[p] != '.')
            p--;
         gCompletionStart = U32(p + 1);
         gCompletionBaseLength = cursor - gCompletionStart;
         // Forgets the object of the previous completion; otherwise a plain word would be looked
         // up among that object's methods.
         gCompletionObject = nullptr;
         if (p >= 0 && buffer[p] == '.')
         {
            S32 dot = p;
            S32 q = dot - 1;
            // Finds the start of the object name in front of the dot. In "foo.ba" q runs to -1,
            // which gives a start of 0 and a length of 3. Dots do not end this scan, so "a.b.c"
            // looks up "a.b".
            while (q >= 0 && buffer[q] != ' ' && buffer[q] != '(')
               q--;
            U32 nameStart = U32(q + 1);
            U32 nameLength = U32(dot) - nameStart;
            char objectName[4096];
            // A name longer than any object name can be (the buffer may be
            // longer than maxLength) completes nothing.
            if (dot == 0 || gCompletionStart < 2 || nameLength == 0 || nameLength >= sizeof(objectName))
            {
               // An emptied text cannot equal a line that has characters, so the next call starts
               // over and does not reuse the half-set state.
               gCompletionText[0] = 0;
               return cursor;
            }
            memCopy(objectName, buffer + nameStart, nameLength);
            objectName[nameLength] = 0;
            SimObject* object = Sim::lookupObject(objectName);
            if (!object)
            {
               gCompletionText[0] = 0;
               return cursor;
            }
            gCompletionObject = object;
         }
      }
      // On a repeated call the cursor may have been moved to before the word, where there is
      // nothing to complete.
      if (gCompletionStart > cursor)
         return cursor;

      // Drops whatever follows the cursor, so that word ends there and can be compared as a
      // string.
      buffer[cursor] = 0;
      const char* word = buffer + gCompletionStart;
      const char* candidate = nullptr;
      // The word's form picks the table: methods of the object before a dot, global variables for
      // a leading '$', else global functions. word is passed as the current candidate and
      // gCompletionBaseLength tells how much of it was typed.
      if (gCompletionObject)
      {
         Namespace* ns = gCompletionObject->getNamespace();
         if (ns)
            candidate = ns->completeName(word, word, gCompletionBaseLength, forward);
      }
      else if (word[0] == '$')
         candidate = gEvalState.globalVars.completeName(word, word, gCompletionBaseLength, forward);
      else
         candidate = Namespace::global()->completeName(word, word, gCompletionBaseLength, forward);

      if (candidate)
      {
         // One place is kept for the terminator: with maxLength 256 and a start of 4, up to 251
         // characters fit. The comparison before the subtraction keeps the unsigned value from
         // wrapping.
         U32 room = maxLength > gCompletionStart + 1 ? maxLength - gCompletionStart - 1 : 0;
         U32 candidateLength = U32(std::strlen(candidate));
         if (candidateLength > room)
            candidateLength = room;
         memCopy(buffer + gCompletionStart, candidate, candidateLength);
         buffer[gCompletionStart + candidateLength] = 0;
         cursor = gCompletionStart + candidateLength;
      }
      // Recorded even without a candidate, so a repeated call on the same line keeps the typed
      // word and its length.
      strCopyN(gCompletionText, buffer, sizeof(gCompletionText) - 1);
      gCompletionText[sizeof(gCompletionText) - 1] = 0;
      return cursor;
   }

   // ---------------------------------------------------------------------
   // Start and stop

   void startConsole()
   {
      // A second start without a stop is ignored, so variables are not bound twice and the
      // recorded main thread does not change.
      if (gRunning)
         return;
      gRunning = true;
      {
         MutexLocker lock(consoleLock());
         gNewLog = true;
      }
      gConWarnUndefinedVariables = false;
      // The thread that starts the console becomes the main thread, and calls from others are
      // queued to it. The id is stored before the flag that tells isMainThread to use it.
      gMainThreadId = std::this_thread::get_id();
      gMainThreadKnown = true;

      Namespace::global();
      applyRegistrations();
      registerScriptParser();

      writeVariable("Con::prompt", "% ");
      // Binding passes the variable's address, so what is bound here must have static storage;
      // emitMessage, for one, reads gLogBufferEnabled directly.
      bindVariable("Con::logBufferEnabled", TypeBool, &gLogBufferEnabled);
      bindVariable("Con::printLevel", TypeS32, &gPrintLevel);
      bindVariable("Con::warnUndefinedVariables", TypeBool, &gConWarnUndefinedVariables);
      bindVariable("Con::File", TypeString, &gCurrentFile);
      bindVariable("Con::Root", TypeString, &gCurrentRoot);
      bindVariable("pref::Script::maxSourceBytes", TypeS32, &CodeBlock::smMaxSourceBytes);
      bindVariable("pref::Script::maxTextBytes", TypeS32, &ScriptStringStack::smMaxTextBytes);

      ConsoleBaseType::initTable();
      AbstractClassRep::initializeAll();

      // Static because its address is handed over and must stay valid after this function returns.
      static const PlatformAssert::ConsoleHooks hooks = {hookIsRunning, hookWarn, hookError,
                                                         hookDisableAsserts};
      PlatformAssert::setConsoleHooks(&hooks);
   }

   void stopConsole()
   {
      if (!gRunning)
         return;
      // The hooks come off first, so an assertion during the rest of the shutdown is not sent into
      // a console that is being taken down.
      PlatformAssert::setConsoleHooks(nullptr);
      gRunning = false;
      {
         MutexLocker lock(consoleLock());
         logFile().closeFile();
      }
      releaseScriptCode();
      ConsoleParser::freeAll();
      gCompletionObject = nullptr;
      gCompletionText[0] = 0;
   }

   bool isRunning()
   {
      return gRunning;
   }

   void setEchoFileLoads(bool echo)
   {
      gEchoFileLoads = echo;
   }

   bool getEchoFileLoads()
   {
      return gEchoFileLoads;
   }
}

// ---------------------------------------------------------------------------
// Parser registry

bool ConsoleParser::registerExtension(const char* extension, FileNameFn fileNameFn, LineFn lineFn,
                                      ParseFn parseFn, RestartFn restartFn,
                                      SetScanBufferFn setScanBufferFn, bool isDefault)
{
   // The list owns the parser and its copy of the extension until freeAll. The function pointers
   // are stored as given.
   ConsoleParser* parser = V_NEW ConsoleParser;
   parser->extension = V_STRDUP(extension ? extension : "");
   parser->getCurrentFile = fileNameFn;
   parser->getCurrentLine = lineFn;
   parser->parse = parseFn;
   parser->restart = restartFn;
   parser->setScanBuffer = setScanBufferFn;
   // New parsers go to the front, so of two registered for one extension the later is found first.
   parser->next = gParserList;
   gParserList = parser;
   // The latest parser registered as default replaces the one before it, which stays in the list
   // and can still be found by extension.
   if (isDefault)
      gDefaultParser = parser;
   return true;
}

// Chooses by the text after the last dot, without regard to case, so "ui/Main.CS" matches an
// extension registered as "cs". A null name, a name without a dot and an unknown extension get the
// default, which is null if none was registered.
ConsoleParser* ConsoleParser::forFileName(const char* fileName)
{
   if (!fileName)
      return gDefaultParser;
   const char* dot = std::strrchr(fileName, '.');
   if (!dot)
      return gDefaultParser;
   for (ConsoleParser* p = gParserList; p; p = p->next)
      if (strCompareNoCase(p->extension, dot + 1) == 0)
         return p;
   return gDefaultParser;
}

ConsoleParser* ConsoleParser::getDefault()
{
   return gDefaultParser;
}

void ConsoleParser::freeAll()
{
   while (gParserList)
   {
      // Read before the delete, since the link is part of the parser being freed.
      ConsoleParser* next = gParserList->next;
      V_FREE(gParserList->extension);
      delete gParserList;
      gParserList = next;
   }
   // The default pointed into the list just freed, so it must be cleared with it.
   gDefaultParser = nullptr;
}
