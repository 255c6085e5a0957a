/*
 * Gives scripts line-by-line access to one text file at a time, either reading from a buffer in
 * memory or writing through mStream. Both ways of opening call close first, so the two modes never
 * overlap. Reading moves mCurPos through the buffer, while the writing methods do nothing unless
 * the stream is open. The console methods expand the script's path and hand the work to the
 * members.
 */
#include "core/fileObject.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simObjectWriteCheck.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(FileObject);

FileObject::FileObject() = default;

FileObject::~FileObject()
{
   close();
}

// Does nothing harmful when nothing is open. Size and position both return to zero, so isEOF is
// true without a file.
void FileObject::close()
{
   mStream.closeFile();
   if (mFileBuffer)
      V_FREE(mFileBuffer);
   mFileBuffer = nullptr;
   mBufferSize = 0;
   mCurPos = 0;
}

bool FileObject::readMemory(const char* path)
{
   close();
   if (!gResourceManager)
      return false;
   U32 size = 0;
   char* text = gResourceManager->readWholeFile(gResourceManager->locate(path), &size);
   if (!text)
      return false;
   // The object now owns this text, and close gives it back with V_FREE.
   mFileBuffer = reinterpret_cast<U8*>(text);
   mBufferSize = size;
   mCurPos = 0;
   return true;
}

bool FileObject::openForWrite(const char* path, bool append)
{
   // Closing comes before the checks, so a refused path still ends whatever was open.
   close();
   // Scripts write only inside the game's folders.
   if (!gResourceManager || !Platform::isSafeWritePath(path))
      return false;
   if (!gResourceManager->openForWriting(mStream, path, append ? File::WriteAppend : File::Write))
      return false;
   // Append mode opens at position 0, so without this seek the first write would overwrite the
   // start of the file.
   if (append)
      mStream.seek(mStream.length());
   return true;
}

const char* FileObject::readLine()
{
   if (!mFileBuffer)
      return "";
   // Lines are cut in place by zeroing their break, so no text is copied. For "ab\r\ncd" the first
   // call zeroes index 2, leaves mCurPos at 4 and returns "ab".
   U32 start = mCurPos;
   for (; mCurPos < mBufferSize; mCurPos++)
   {
      if (mFileBuffer[mCurPos] == '\r')
      {
         mFileBuffer[mCurPos++] = 0;
         // Skips the second half of a "\r\n" pair, which would otherwise come back as an empty
         // line on the next call.
         if (mCurPos < mBufferSize && mFileBuffer[mCurPos] == '\n')
            mCurPos++;
         break;
      }
      if (mFileBuffer[mCurPos] == '\n')
      {
         mFileBuffer[mCurPos++] = 0;
         break;
      }
   }
   return reinterpret_cast<const char*>(mFileBuffer + start);
}

void FileObject::writeLine(const char* text)
{
   if (!isOpenForWrite())
      return;
   mStream.writeTextLine(text ? text : "");
}

void FileObject::writeObject(SimObject* object, const char* prepend)
{
   if (!isOpenForWrite() || !object)
      return;
   // Checked before the first byte goes out, so a refused object leaves no stray prepend in the
   // file.
   const std::string unwritable = unwritableReason(object);
   if (!unwritable.empty())
   {
      Con::error("FileObject::writeObject - %s; nothing written", unwritable.c_str());
      return;
   }
   if (prepend)
      mStream.writeBytes(U32(strLength(prepend)), prepend);
   else
      mStream.writeBytes(2, "\r\n");
   object->emitScript(mStream, 0, 0);
   mStream.writeBytes(2, "\r\n");
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(FileObject, openForRead, bool, 3, 3, "(string filename)")
{
   char path[1024];
   // A path that fails to expand returns before readMemory, so a file already open stays open.
   if (!Con::expandGamePath(path, sizeof(path), argv[2]))
      return false;
   return object->readMemory(path);
}

ConsoleMethod(FileObject, openForWrite, bool, 3, 3, "(string filename)")
{
   char path[1024];
   if (!Con::expandGamePath(path, sizeof(path), argv[2]))
      return false;
   return object->openForWrite(path);
}

ConsoleMethod(FileObject, openForAppend, bool, 3, 3, "(string filename)")
{
   char path[1024];
   if (!Con::expandGamePath(path, sizeof(path), argv[2]))
      return false;
   return object->openForWrite(path, true);
}

ConsoleMethod(FileObject, isEOF, bool, 2, 2, "Are we at the end of the file?")
{
   return object->isEOF();
}

ConsoleMethod(FileObject, readLine, const char*, 2, 2, "Read a line from the file.")
{
   return object->readLine();
}

ConsoleMethod(FileObject, writeLine, void, 3, 3, "(string text)Write a line to the file, if it was opened for writing.")
{
   object->writeLine(argv[2]);
}

ConsoleMethod(FileObject, close, void, 2, 2, "Close the file.")
{
   object->close();
}

ConsoleMethod(FileObject, writeObject, void, 3, 4, "FileObject.writeObject(SimObject, object prepend)")
{
   SimObject* target = Sim::findObject(argv[2]);
   if (!target)
   {
      Con::print("FileObject::writeObject - Invalid Object!");
      return;
   }
   object->writeObject(target, argc > 3 ? argv[3] : nullptr);
}
