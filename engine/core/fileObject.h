// FileObject: the script class through which scripts read and write text
// files. Reading takes the whole file into memory (through the resource
// manager, so files of mod folders and zip archives are seen) and hands it
// out line by line; writing goes line by line to a FileStream.
#pragma once

#include "console/simObject.h"
#include "core/fileStream.h"

class FileObject : public SimObject
{
   typedef SimObject Parent;

public:
   FileObject();
   ~FileObject() override;
   DECLARE_CONOBJECT(FileObject);

   // The whole file at path (already expanded); false when it cannot be read.
   bool readMemory(const char* path);
   // Opens path for writing (truncated) or appending; false when refused.
   bool openForWrite(const char* path, bool append = false);
   void close();

   bool isEOF() const { return mCurPos == mBufferSize; }
   // The next line ("\r\n", "\n" or a lone "\r" ends it); "" when nothing is
   // read. The text stays valid until the file is closed or another opened.
   const char* readLine();
   void writeLine(const char* text);
   // The object's saved form after prepend (a line break when null).
   void writeObject(SimObject* object, const char* prepend);

   bool isOpenForWrite() const { return mStream.getStatus() != Stream::StreamClosed; }

private:
   U8* mFileBuffer = nullptr;
   U32 mBufferSize = 0;
   U32 mCurPos = 0;
   FileStream mStream;
};
