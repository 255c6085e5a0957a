// File: the engine's one contact with the operating system's files. The
// buffered FileStream is built on it.
#pragma once

#include "platform/types.h"

class File
{
public:
   // Values match Stream::Status.
   enum Status
   {
      Ok = 0,
      IOError = 1,
      EOS = 2,
      IllegalCall = 3,
      Closed = 4,
      UnknownError = 5,
   };

   enum AccessMode
   {
      Read = 0,
      Write = 1,
      ReadWrite = 2,
      WriteAppend = 3,   // write, keeping contents; position 0
   };

   enum Capability
   {
      FileRead = 1,
      FileWrite = 2,
   };

   File() = default;
   virtual ~File();

   Status open(const char* path, AccessMode mode);
   Status read(U32 size, char* buffer, U32* bytesRead = nullptr);
   Status write(U32 size, const char* buffer, U32* bytesWritten = nullptr);
   Status seek(S32 position, bool absolute = true);
   U32 tell() const;
   U32 length() const;
   Status status() const { return mStatus; }
   Status close();
   U32 capability() const { return mCapability; }

   // Bytes every File of the process has read from the system: what reading
   // files costs, for tests and benchmarks that compare ways of reading one.
   static U64 bytesRead();

   File(const File&) = delete;
   File& operator=(const File&) = delete;

private:
   Status setStatusFromErrno(int err);

   int mHandle = -1;
   Status mStatus = Closed;
   U32 mCapability = 0;
};
