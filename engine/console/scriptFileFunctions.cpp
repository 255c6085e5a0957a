// Script functions that load and run script files (exec, compile, eval,
// call), switch tracing, end or restart the program, open web pages, and give
// scripts a small view of the file system: searches over the resource
// manager's files, file names and paths, sizes and checksums, copying, folder
// creation and deletion.
//
// Scripts may write, delete and copy only inside the game's folders: paths
// must be relative and free of ".." (Platform::isSafeWritePath).
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/scanner.h"
#include "core/fileStream.h"
#include "core/fileio.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "game/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformInput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

namespace
{
   const U32 kPathSize = 1024;
   const U32 kCompiledNameSize = 512;

   // Nesting of exec calls, and the depth mark that makes every exec nested
   // in a journaled one journaled too.
   S32 gExecDepth = 0;
   S32 gJournalDepth = 1;

   struct ExecDepthScope
   {
      ExecDepthScope() { gExecDepth++; }
      ~ExecDepthScope() { gExecDepth--; }
   };

   // The text from the first '.' of the name after its last '/'.
   bool isEditorScript(const char* name)
   {
      const char* slash = strFindLastChar(name, '/');
      const char* dot = strFindChar(slash ? slash : name, '.');
      return dot && (strCompareNoCase(dot, ".ed.cs") == 0 || strCompareNoCase(dot, ".ed.gui") == 0);
   }

   // The compiled file's name for a script: "<script>.dso", or ".edso" for
   // an editor script. False when it does not fit in size bytes (a cut name
   // would name some other file) or would lie outside the game's folders,
   // where nothing is written.
   bool compiledNameFor(char* out, U32 size, const char* scriptName, bool editor)
   {
      if (strFormat(out, size, editor ? "%s.edso" : "%s.dso", scriptName) >= S32(size - 1))
      {
         out[0] = 0;
         return false;
      }
      return Platform::isSafeWritePath(out);
   }

   // Opens a compiled file and reads its version word; null when it cannot
   // be opened or read.
   Stream* openCompiled(const char* compiledName, U32* version)
   {
      Stream* stream = gResourceManager->openFile(compiledName);
      if (!stream)
         return nullptr;
      *version = 0;
      if (!stream->read(version) || stream->tell() != 4)
      {
         gResourceManager->disposeStream(stream);
         return nullptr;
      }
      return stream;
   }

   // How a compiled file's run went: not loaded (a damaged file), run, or
   // stopped by a fault of its code.
   enum class CompiledRun
   {
      NotLoaded,
      Ran,
      Stopped,
   };

   // Loads a compiled file (its version already read) and runs it in the
   // caller's frame.
   CompiledRun runCompiled(InternedString scriptPath, Stream* stream, bool noCalls)
   {
      CodeBlock* block = V_NEW CodeBlock;
      bool loaded = block->loadCompiled(scriptPath, *stream);
      gResourceManager->disposeStream(stream);
      if (!loaded)
      {
         block->name = nullptr;   // already out of the code list
         delete block;
         return CompiledRun::NotLoaded;
      }
      CodeBlock::StopScope scope;
      block->interpret(0, nullptr, nullptr, 0, nullptr, noCalls, nullptr, 0);
      return scope.stopped() ? CompiledRun::Stopped : CompiledRun::Ran;
   }

   // Runs a script's text in the caller's frame; false when a fault of its
   // code stopped it.
   bool runSourceText(InternedString scriptPath, const char* text, bool noCalls)
   {
      CodeBlock::StopScope scope;
      CodeBlock* block = V_NEW CodeBlock;
      block->runSource(scriptPath, text, noCalls, 0);
      return !scope.stopped();
   }

   // ---- the journal record of one exec: the script path as a length byte
   // and at most 255 characters; one byte, 1 when the script's text follows;
   // then a U32 size and the text.

   void journalWriteText(const char* text)
   {
      U32 length = U32(strLength(text));
      U8 lengthByte = U8(length > 255 ? 255 : length);
      gGame->journalWriteBytes(1, &lengthByte);
      gGame->journalWriteBytes(lengthByte, text);
   }

   void journalWriteFlag(bool flag)
   {
      U8 b = flag ? 1 : 0;
      gGame->journalWriteBytes(1, &b);
   }

   // A journaled exec while the journal plays back: the recorded text runs in
   // place of the file, which is not opened. A record that was not complete
   // or says the text was not read fails as the recorded exec did.
   bool execFromJournal(InternedString scriptPath, bool noCalls)
   {
      char recorded[256];
      U8 length = 0;
      U8 opened = 0;
      bool ok = gGame->journalReadBytes(1, &length) && (length == 0 || gGame->journalReadBytes(length, recorded));
      recorded[ok ? length : 0] = 0;
      ok = ok && gGame->journalReadBytes(1, &opened) && opened != 0;

      // The size is checked against what the journal still holds, so a
      // damaged record never makes us allocate or read past its end.
      U32 size = 0;
      if (ok)
      {
         FileStream& stream = gGame->journalStream();
         U32 position = stream.tell();
         U32 total = stream.length();
         ok = gGame->journalReadU32(&size) && position <= total && total - position >= 4 &&
              size <= total - position - 4;
      }
      char* text = nullptr;
      if (ok && size > 0)
      {
         text = static_cast<char*>(V_ALLOC(size + 1));
         ok = gGame->journalReadBytes(size, text);
      }
      if (!ok)
      {
         if (text)
            V_FREE(text);
         Con::errorOfType(ConsoleTypeScript, "Journal script read (failed) for %s", recorded);
         return false;
      }
      // Size 0: the recorded exec found an empty or unreadable file and
      // failed; so does its replay.
      if (size == 0)
      {
         Con::errorOfType(ConsoleTypeScript, "exec: invalid script file %s.", scriptPath);
         return false;
      }
      text[size] = 0;
      Con::print("Executing (journal-read) %s.", scriptPath);
      const bool ran = runSourceText(scriptPath, text, noCalls);
      V_FREE(text);
      return ran;
   }

   // Copies a result text into the console's result space.
   const char* searchResult(const char* path)
   {
      if (!path)
         return "";
      U32 length = U32(strLength(path));
      char* out = Con::resultBuffer(length + 1);
      memCopy(out, path, length + 1);
      return out;
   }

   // The file of the game the script's name names, in buffer, or null.
   const char* expand(char* buffer, U32 size, const char* name)
   {
      return Con::expandGamePath(buffer, size, name) ? buffer : nullptr;
   }

   bool looksLikeHost(const char* text)
   {
      if (!*text)
         return false;
      for (const char* p = text; *p; p++)
         if (U8(*p) <= ' ' || *p == 127)
            return false;
      return true;
   }
}

// ---------------------------------------------------------------------------
// Scripts and the program

ConsoleFunctionGroupBegin(MetaScripting, "Functions that let you manipulate the scripting engine programmatically.");

ConsoleFunction(exec, bool, 2, 4, "exec(fileName [, nocalls [,journalScript]])")
{
   ExecDepthScope depth;
   if (!gResourceManager)
      return false;

   bool journal = false;
   if (gJournalDepth >= gExecDepth)
      gJournalDepth = gExecDepth + 1;
   else
      journal = true;
   if (argc >= 4 && strToInt(argv[3]) != 0 && !journal)
   {
      journal = true;
      gJournalDepth = gExecDepth;
   }
   bool noCalls = argc >= 3 && strToInt(argv[2]) != 0;

   char name[kPathSize];
   if (!Con::expandGamePath(name, sizeof(name), argv[1]))
      return false;
   const char* ext = strFindLastChar(name, '.');
   if (!ext)
   {
      Con::errorOfType(ConsoleTypeScript, "exec: invalid script file name %s.", name);
      return false;
   }
   bool editor = isEditorScript(name);
   InternedString scriptPath = gStringTable->intern(name);

   // Compiled files are not used for missions, journaled runs, or when the
   // scripts ask so.
   bool useCompiled = strCompareNoCase(ext, ".mis") != 0 && !journal &&
                      !Con::readBoolVariable("Scripts::ignoreDSOs");

   // A journaled exec is recorded while the journal records, and replayed
   // from it while the journal plays back.
   if (journal && gGame && gGame->isJournalPlaying())
      return execFromJournal(scriptPath, noCalls);
   bool recording = journal && gGame && gGame->isJournalRecording();

   ResourceObject* script = nullptr;
   char compiledName[kCompiledNameSize];
   if (strCompareNoCase(ext, ".edso") == 0)
   {
      if (strFormat(compiledName, sizeof(compiledName), "%s", name) >= S32(sizeof(compiledName) - 1))
         compiledName[0] = 0;   // too long: no such compiled file
   }
   else
   {
      // The compiled file goes beside the script as the resource manager
      // knows it (the letter case found on disk). A script whose compiled
      // file could not be written safely runs from its source.
      script = gResourceManager->locate(name);
      char known[kPathSize];
      const char* base = script && script->getFullPath(known, sizeof(known)) ? known : name;
      if (!compiledNameFor(compiledName, sizeof(compiledName), base, editor))
         useCompiled = false;
   }

   // An up-to-date compiled file of the current version is taken.
   Stream* compiled = nullptr;
   ResourceObject* compiledObj = useCompiled && compiledName[0] ? gResourceManager->locate(compiledName) : nullptr;
   if (compiledObj)
   {
      bool fresh = true;
      if (script)
      {
         U64 scriptTime = 0, compiledTime = 0;
         fresh = script->readFileTimes(nullptr, &scriptTime) && compiledObj->readFileTimes(nullptr, &compiledTime) &&
                 Platform::orderFileTimes(compiledTime, scriptTime) >= 0;
      }
      if (fresh)
      {
         U32 version = 0;
         compiled = openCompiled(compiledName, &version);
         if (compiled && version != CodeBlock::CompiledVersion)
         {
            Con::warn("exec: Found an old DSO (%s, ver %d < %d), ignoring.", compiledName, S32(version),
                      S32(CodeBlock::CompiledVersion));
            gResourceManager->disposeStream(compiled);
            compiled = nullptr;
         }
      }
   }

   // (A journaled run never takes a compiled file, so the record goes on
   // with the script file below.)
   if (recording)
      journalWriteText(scriptPath);

   if (compiled)
   {
      Con::print("Loading compiled script %s.", scriptPath);
      const CompiledRun run = runCompiled(scriptPath, compiled, noCalls);
      if (run != CompiledRun::NotLoaded)
         return run == CompiledRun::Ran;
      // A damaged compiled file: the script itself runs when it is there.
      if (!script)
         return false;
   }

   if (!script)
   {
      if (recording)
         journalWriteFlag(false);
      Con::warnOfType(ConsoleTypeScript, "Missing file: %s!", scriptPath);
      return false;
   }

   // A script too large to compile is not read at all.
   if (!CodeBlock::withinSourceBound("exec", scriptPath, script->fileSize))
   {
      if (recording)
         journalWriteFlag(false);
      return false;
   }
   U32 size = 0;
   bool opened = false;
   char* text = gResourceManager->readWholeFile(script, &size, &opened);
   if (recording)
   {
      // A file that opened but could not be read is recorded with size 0,
      // so the record stays whole and its replay fails as this exec does.
      journalWriteFlag(opened);
      if (opened)
      {
         gGame->journalWriteU32(text ? size : 0);
         if (text)
            gGame->journalWriteBytes(size, text);
      }
   }
   if (!text || size == 0)
   {
      if (text)
         V_FREE(text);
      Con::errorOfType(ConsoleTypeScript, "exec: invalid script file %s.", scriptPath);
      return false;
   }
   // Nor is one of more words than a script may hold.
   if (!CodeBlock::withinSourceBound("exec", scriptPath, text))
   {
      V_FREE(text);
      return false;
   }

   if (useCompiled)
   {
      Con::print("Compiling %s...", scriptPath);
      CodeBlock* block = V_NEW CodeBlock;
      bool written = block->compile(compiledName, scriptPath, text);
      delete block;
      U32 version = 0;
      Stream* fresh = written ? openCompiled(compiledName, &version) : nullptr;
      const CompiledRun run = fresh && version == CodeBlock::CompiledVersion
                                 ? runCompiled(scriptPath, fresh, noCalls)
                                 : CompiledRun::NotLoaded;
      if (run != CompiledRun::NotLoaded)
      {
         V_FREE(text);
         return run == CompiledRun::Ran;
      }
      if (fresh && version != CodeBlock::CompiledVersion)
         gResourceManager->disposeStream(fresh);
      if (!written && ScriptScanner::syntaxErrorFlag())
      {
         // The compiler has reported the error; an older compiled file is
         // not run in its place.
         V_FREE(text);
         return false;
      }
      // The compiled file could not be written here (or read back): the
      // source runs instead.
   }
   Con::print("Executing %s.", scriptPath);
   const bool ran = runSourceText(scriptPath, text, noCalls);
   V_FREE(text);
   return ran;
}

ConsoleFunction(compile, bool, 2, 2, "compile(fileName)")
{
   if (!gResourceManager)
      return false;
   char name[kPathSize];
   if (!Con::expandGamePath(name, sizeof(name), argv[1]))
      return false;
   InternedString scriptPath = gStringTable->intern(name);
   ResourceObject* script = gResourceManager->locate(name);
   char known[kPathSize];
   const char* base = script && script->getFullPath(known, sizeof(known)) ? known : name;
   char compiledName[kCompiledNameSize];
   if (!compiledNameFor(compiledName, sizeof(compiledName), base, isEditorScript(name)))
   {
      Con::errorOfType(ConsoleTypeScript,
                       "compile: cannot write a compiled file for %s (name too long, or outside the game's folders).",
                       scriptPath);
      return false;
   }
   if (script && !CodeBlock::withinSourceBound("compile", scriptPath, script->fileSize))
      return false;
   U32 size = 0;
   bool opened = false;
   char* text = script ? gResourceManager->readWholeFile(script, &size, &opened) : nullptr;
   if (!text || size == 0)
   {
      if (text)
         V_FREE(text);
      Con::errorOfType(ConsoleTypeScript, "compile: invalid script file %s.", scriptPath);
      return false;
   }
   if (!CodeBlock::withinSourceBound("compile", scriptPath, text))
   {
      V_FREE(text);
      return false;
   }
   Con::print("Compiling %s...", scriptPath);
   // A text that does not compile (the compiler reported why) or a compiled
   // file that could not be written answers false, as exec does.
   CodeBlock* block = V_NEW CodeBlock;
   const bool written = block->compile(compiledName, scriptPath, text);
   delete block;
   V_FREE(text);
   return written;
}

ConsoleFunction(eval, const char*, 2, 2, "eval(consoleString)")
{
   return Con::evalString(argv[1], false, nullptr);
}

ConsoleFunction(call, const char*, 2, 0, "call(funcName [,args ...])")
{
   return Con::execute(argc - 1, argv + 1);
}

ConsoleFunction(trace, void, 2, 2, "trace(bool)")
{
   gEvalState.traceOn = strToBool(argv[1]);
   Con::print("Console trace is %s", gEvalState.traceOn ? "on." : "off.");
}

ConsoleFunctionGroupEnd(MetaScripting);

ConsoleFunction(quit, void, 1, 1, "quit() End execution of Velmira.")
{
   Platform::requestQuit(0);
}

ConsoleFunction(quitWithErrorMessage, void, 2, 2,
                "quitWithErrorMessage(msg) - Quit, showing the provided error message. This is equivalent to an AssertISV.")
{
   PlatformAssert::report(PlatformAssert::FatalISV, __FILE__, __LINE__, argv[1]);
}

ConsoleFunction(gotoWebPage, void, 2, 2, "( address ) - Open a URL in the user's favorite web browser.")
{
   const char* address = argv[1];
   char url[2048];
   if (strFind(address, "://"))
   {
      bool web = strCompareNNoCase(address, "http://", 7) == 0 || strCompareNNoCase(address, "https://", 8) == 0;
      bool gameFile = false;
      if (strCompareNNoCase(address, "file://", 7) == 0)
      {
         // Only a file of the game's folders.
         const char* path = address + 7;
         const char* root = getWorkingDirectory();
         U32 rootLength = U32(strLength(root));
         gameFile = strCompareN(path, root, rootLength) == 0 && path[rootLength] == '/' &&
                    Platform::isSafeWritePath(path + rootLength + 1);
      }
      if ((!web && !gameFile) || !looksLikeHost(address))
      {
         Con::error("gotoWebPage - refusing to open '%s': only http, https and files of the game open.", address);
         return;
      }
      strFormat(url, sizeof(url), "%s", address);
   }
   else
   {
      char expanded[2048];
      if (!Con::expandScriptPath(expanded, sizeof(expanded), address))
         return;
      if (Platform::isPlainFile(expanded) || Platform::isFolder(expanded))
      {
         if (!Platform::isSafeWritePath(expanded))
         {
            Con::error("gotoWebPage - refusing to open '%s': only files of the game open.", expanded);
            return;
         }
         strFormat(url, sizeof(url), "file://%s/%s", getWorkingDirectory(), expanded);
      }
      else
      {
         if (!looksLikeHost(expanded))
         {
            Con::error("gotoWebPage - refusing to open '%s': not a web address.", expanded);
            return;
         }
         strFormat(url, sizeof(url), "http://%s", expanded);
      }
   }
   if (!Platform::openWebBrowser(url))
      Con::error("gotoWebPage - could not start the web browser for '%s'.", url);
}

ConsoleFunctionGroupBegin(InputManagement, "Functions that let you deal with input from scripts");

ConsoleFunction(deactivateDirectInput, void, 1, 1,
                "Deactivate input. (ie, ungrab the mouse so the user can do other things.")
{
   if (Input::isDirectInputLive())
      Input::deactivateDirectInput();
}

ConsoleFunction(activateDirectInput, void, 1, 1,
                "Activate input. (ie, grab the mouse again so the user can play our game.")
{
   if (!Input::isDirectInputLive())
      Input::activateDirectInput();
}

ConsoleFunctionGroupEnd(InputManagement);

// ---------------------------------------------------------------------------
// Files

ConsoleFunctionGroupBegin(FileSystem, "Functions allowing you to search for files, read them, write them, and access their properties.");

ConsoleFunction(restartInstance, void, 1, 1, "restartInstance()")
{
   Platform::setRestartRequested(true);
   Platform::requestQuit(0);
}

namespace
{
   // One step of the file search the script functions share: from the start
   // (first) or on from the shared search position; several takes
   // ';'-separated patterns.
   const char* stepFileSearch(const char* text, bool several, bool first)
   {
      char pattern[kPathSize];
      if (!gResourceManager || !expand(pattern, sizeof(pattern), text))
         return "";
      const char* path = nullptr;
      ResourceObject* after = first ? nullptr : gResourceManager->getSearchPosition();
      gResourceManager->setSearchPosition(several ? gResourceManager->nextMatchMulti(pattern, &path, after)
                                                  : gResourceManager->nextMatch(pattern, &path, after));
      return searchResult(path);
   }

   // The number of files matching; the shared search position is reset.
   S32 countFiles(const char* text, bool several)
   {
      char pattern[kPathSize];
      if (!gResourceManager || !expand(pattern, sizeof(pattern), text))
         return 0;
      S32 count = 0;
      const char* path = nullptr;
      ResourceObject* obj = nullptr;
      while ((obj = several ? gResourceManager->nextMatchMulti(pattern, &path, obj)
                            : gResourceManager->nextMatch(pattern, &path, obj)) != nullptr)
         count++;
      gResourceManager->setSearchPosition(nullptr);
      return count;
   }
}

ConsoleFunction(findFirstFile, const char*, 2, 2,
                "(string pattern) Returns the first file in the directory system matching the given pattern.")
{
   return stepFileSearch(argv[1], false, true);
}

ConsoleFunction(findNextFile, const char*, 2, 2,
                "(string pattern) Returns the next file matching a search begun in findFirstFile.")
{
   return stepFileSearch(argv[1], false, false);
}

ConsoleFunction(getFileCount, S32, 2, 2,
                "(string pattern)returns the number of files in the directory tree that match the given pattern")
{
   return countFiles(argv[1], false);
}

ConsoleFunction(findFirstFileMultiExpr, const char*, 2, 2,
                "(string pattern) Returns the first file in the directory system matching the given pattern.")
{
   return stepFileSearch(argv[1], true, true);
}

ConsoleFunction(findNextFileMultiExpr, const char*, 2, 2,
                "(string pattern) Returns the next file matching a search begun in findFirstFile.")
{
   return stepFileSearch(argv[1], true, false);
}

ConsoleFunction(getFileCountMultiExpr, S32, 2, 2,
                "(string pattern)returns the number of files in the directory tree that match the given pattern")
{
   return countFiles(argv[1], true);
}

ConsoleFunction(getFileCRC, S32, 2, 2, "getFileCRC(filename)")
{
   char path[kPathSize];
   U32 crc = 0;
   if (!gResourceManager || !expand(path, sizeof(path), argv[1]) ||
       !gResourceManager->computeFileCrc(path, &crc, 0xFFFFFFFFu))
      return -1;
   return S32(crc);
}

ConsoleFunction(isFile, bool, 2, 2, "isFile(fileName)")
{
   char path[kPathSize];
   return gResourceManager && expand(path, sizeof(path), argv[1]) && gResourceManager->locate(path) != nullptr;
}

ConsoleFunction(isWriteableFileName, bool, 2, 2, "isWriteableFileName(fileName)")
{
   char path[kPathSize];
   if (!expand(path, sizeof(path), argv[1]))
      return false;
   if (!ResourceManager::isWriteableFileName(path) || !Platform::isSafeWritePath(path))
      return false;
   File file;
   if (file.open(path, File::Read) != File::Ok)
      return true;   // not there yet: it may be created
   file.close();
   return file.open(path, File::ReadWrite) == File::Ok;
}

ConsoleFunction(fileExt, const char*, 2, 2, "fileExt(fileName)")
{
   const char* dot = strFindLastChar(argv[1], '.');
   return searchResult(dot ? dot : "");
}

ConsoleFunction(fileBase, const char*, 2, 2, "fileBase(fileName)")
{
   const char* slash = strFindLastChar(argv[1], '/');
   const char* base = slash ? slash + 1 : argv[1];
   const char* dot = strFindLastChar(base, '.');
   U32 length = dot ? U32(dot - base) : U32(strLength(base));
   char* out = Con::resultBuffer(length + 1);
   memCopy(out, base, length);
   out[length] = 0;
   return out;
}

ConsoleFunction(fileName, const char*, 2, 2, "fileName(filePathName)")
{
   const char* slash = strFindLastChar(argv[1], '/');
   return searchResult(slash ? slash + 1 : argv[1]);
}

ConsoleFunction(filePath, const char*, 2, 2, "filePath(fileName)")
{
   const char* slash = strFindLastChar(argv[1], '/');
   if (!slash)
      return "";
   U32 length = U32(slash - argv[1]);
   char* out = Con::resultBuffer(length + 1);
   memCopy(out, argv[1], length);
   out[length] = 0;
   return out;
}

ConsoleFunction(pathCopy, bool, 3, 4, "pathCopy(fromFile, toFile [, nooverwrite = true])")
{
   char from[kPathSize], to[kPathSize];
   if (!expand(from, sizeof(from), argv[1]) || !expand(to, sizeof(to), argv[2]))
      return false;
   // Relative paths are below the working folder; both ends must stay inside.
   if (!Platform::isSafeWritePath(from) || !Platform::isSafeWritePath(to))
   {
      Con::error("pathCopy - refusing to copy '%s' to '%s': paths must stay inside the game's folders.", from, to);
      return false;
   }
   bool noOverwrite = argc > 3 ? strToBool(argv[3]) : true;
   if (!Platform::copyPath(from, to, noOverwrite))
      return false;
   // A file copied is known to every reader and finder at once.
   if (gResourceManager && Platform::isPlainFile(to))
      gResourceManager->registerWrittenFile(to);
   return true;
}

ConsoleFunction(getDirectoryList, const char*, 2, 3, "getDirectoryList(%path, %depth)")
{
   // The folder is always taken below the working directory (a leading '/'
   // names a folder of the game, not of the file system).
   char base[512];
   const char* path = argv[1];
   U32 length = U32(strLength(path));
   if (length == 0 || path[length - 1] == '/')
      strFormat(base, sizeof(base), "%s/%s", getWorkingDirectory(), path);
   else
      strFormat(base, sizeof(base), "%s/%s/", getWorkingDirectory(), path);
   S32 depth = argc > 2 ? strToInt(argv[2]) : 0;

   Vector<InternedString> folders;
   Platform::listFolders(base, folders, depth, true);
   if (folders.empty())
      return "";
   U32 total = 0;
   for (InternedString f : folders)
      total += U32(strLength(f)) + 1;
   char* out = Con::resultBuffer(total + 1);
   out[0] = 0;
   char* end = out;
   for (U32 i = 0; i < folders.size(); i++)
   {
      if (i)
         *end++ = ' ';
      U32 n = U32(strLength(folders[i]));
      memCopy(end, folders[i], n);
      end += n;
   }
   *end = 0;
   return out;
}

ConsoleFunction(fileSize, const char*, 2, 2, "fileSize(fileName) returns filesize or -1 if no file")
{
   // The size in full, however large the file.
   char path[kPathSize];
   const S64 size = expand(path, sizeof(path), argv[1]) && Platform::isSafeWritePath(path)
                       ? Platform::fileSizeOf(path)
                       : -1;
   char* out = Con::resultBuffer(24);
   strFormat(out, 24, "%lld", static_cast<long long>(size));
   return out;
}

ConsoleFunction(getWorkingDirectory, const char*, 1, 1, "getWorkingDirectory()")
{
   return getWorkingDirectory();
}

ConsoleFunction(getExecutableName, const char*, 1, 1, "getExecutableName()")
{
   return getExecutableName();
}

ConsoleFunction(createPath, bool, 2, 2, "createPath(fileName or pathName)")
{
   char path[kPathSize];
   if (!expand(path, sizeof(path), argv[1]))
      return false;
   if (!Platform::isSafeWritePath(path))
   {
      Con::error("createPath - refusing '%s': paths must stay inside the game's folders.", path);
      return false;
   }
   return Platform::makeDirectories(path);
}

ConsoleFunction(fileDelete, bool, 2, 2, "fileDelete('path')")
{
   char path[kPathSize];
   if (!expand(path, sizeof(path), argv[1]))
      return false;
   if (!Platform::isSafeWritePath(path))
   {
      Con::error("fileDelete - refusing '%s': paths must stay inside the game's folders.", path);
      return false;
   }
   if (!Platform::deleteFile(path))
      return false;
   if (gResourceManager)
      gResourceManager->forget(path);
   return true;
}

ConsoleFunctionGroupEnd(FileSystem);
