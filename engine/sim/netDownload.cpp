// File transfer over a connection: a client that lacks files a ghost-always
// object needs asks the server for them (FileDownloadRequestEvent) and
// receives each in chunks of up to 63 bytes (FileChunkEvent), announced by a
// FileSize control message that carries the size and a CRC-32. The server
// sends only data files the resource manager knows below the mod paths; the
// client writes only data files that do not exist yet, at a safe relative
// path, after checking size and CRC.
#include "sim/netConnection.h"

#include "console/console.h"
#include "console/hostLedger.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>

namespace
{
   // The extensions of files a transfer may carry: data only, never script.
   const char* const kDataExtensions[] = {
      "png", "jpg", "jpeg", "gif", "bmp", "wav", "ogg", "ogv", "qts", "dsq", "ifl", "ttf", "txt", "dat",
   };

   bool hasDataExtension(const char* name)
   {
      const char* dot = std::strrchr(name, '.');
      if (!dot || std::strchr(dot, '/'))
         return false;
      for (const char* extension : kDataExtensions)
         if (strCompareNoCase(dot + 1, extension) == 0)
            return true;
      return false;
   }

   // True when path lies below one of the resource manager's mod paths.
   bool isBelowModPath(const char* path)
   {
      if (!gResourceManager)
         return false;
      const char* list = gResourceManager->getModPaths();
      while (*list)
      {
         const char* end = std::strchr(list, ';');
         size_t length = end ? size_t(end - list) : std::strlen(list);
         while (length && list[length - 1] == '/')
            length--;
         if (length && std::strncmp(path, list, length) == 0 && path[length] == '/')
            return true;
         if (!end)
            break;
         list = end + 1;
      }
      return false;
   }

   bool downloadsAllowed(NetConnection* connection)
   {
      if (connection->getLocalPeer())
         return true;
      const TransportAddress& address = connection->remoteAddress();
      if (address.kind == TransportAddress::KindIP && address.net[0] == 127)
         return true;
      return Con::readBoolVariable("$pref::Net::AllowServerDownloads", false);
   }
}

bool NetConnection::isTransferableFileName(const char* name)
{
   if (!name || !name[0] || std::strlen(name) > 255)
      return false;
   if (name[0] == '/' || std::strchr(name, '\\') || std::strchr(name, ':'))
      return false;
   // No "." or ".." segment, no empty segment.
   const char* segment = name;
   for (;;)
   {
      const char* end = std::strchr(segment, '/');
      size_t length = end ? size_t(end - segment) : std::strlen(segment);
      if (length == 0 || (length == 1 && segment[0] == '.') || (length == 2 && segment[0] == '.' && segment[1] == '.'))
         return false;
      if (!end)
         break;
      segment = end + 1;
   }
   for (const char* c = name; *c; c++)
      if (U8(*c) < 32)
         return false;
   return hasDataExtension(name);
}

// ---------------------------------------------------------------------------
// Events

// Client to server: the names of missing files.
class FileDownloadRequestEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   FileDownloadRequestEvent() = default;
   FileDownloadRequestEvent(char* const* names, U32 count)
   {
      mCount = count > NetConnection::MaxFileRequestNames ? U32(NetConnection::MaxFileRequestNames) : count;
      for (U32 i = 0; i < mCount; i++)
      {
         std::snprintf(mNames[i], sizeof(mNames[i]), "%s", names[i]);
         Con::print("Sending request for file %s", mNames[i]);
      }
   }
   DECLARE_CONOBJECT(FileDownloadRequestEvent);

   void packInto(NetConnection*, BitStream* stream) override
   {
      stream->packUInt(mCount, 5);
      for (U32 i = 0; i < mCount; i++)
         stream->writePString(mNames[i], 255);
   }
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection*, BitStream* stream) override
   {
      mCount = stream->unpackUInt(5);
      for (U32 i = 0; i < mCount && stream->isValid(); i++)
         stream->readPString(mNames[i]);
   }
   void handle(NetConnection* connection) override { connection->takeFileRequest(this); }
   // Sends the first of the names the server has.
   void serve(NetConnection* connection)
   {
      for (U32 i = 0; i < mCount; i++)
         if (connection->sendFile(mNames[i]))
            return;
      connection->sendFile(nullptr);
   }

   U32 mCount = 0;
   char mNames[NetConnection::MaxFileRequestNames][256];
};
IMPLEMENT_CO_NETEVENT(FileDownloadRequestEvent, NetEvent::ToServerOnly);

// Server to client: up to 63 bytes of the file in transfer; an empty chunk
// means the server does not send the file asked for.
class FileChunkEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   FileChunkEvent() = default;
   FileChunkEvent(const U8* data, U32 length)
   {
      mLength = length > NetConnection::FileChunkSize ? U32(NetConnection::FileChunkSize) : length;
      if (mLength)
         std::memcpy(mData, data, mLength);
   }
   DECLARE_CONOBJECT(FileChunkEvent);

   void packInto(NetConnection*, BitStream* stream) override
   {
      stream->packUInt(mLength, 6);
      stream->packBits(S32(mLength * 8), mData);
   }
   void recordTo(NetConnection* connection, BitStream* stream) override { packInto(connection, stream); }
   void unpackFrom(NetConnection* connection, BitStream* stream) override
   {
      mLength = stream->unpackUInt(6);
      if (mLength > NetConnection::FileChunkSize)
      {
         connection->setLastError("Invalid file chunk from server.");
         return;
      }
      stream->unpackBits(S32(mLength * 8), mData);
   }
   void handle(NetConnection* connection) override { connection->receiveChunk(mData, mLength); }
   void onDelivered(NetConnection* connection, bool delivered) override
   {
      if (delivered && connection && !connection->isRemoved())
         connection->sendNextChunk();
   }

   U32 mLength = 0;
   U8 mData[64] = {};
};
IMPLEMENT_CO_NETEVENT(FileChunkEvent, NetEvent::ToClientOnly);

// ---------------------------------------------------------------------------
// Client side

void NetConnection::requestNextFile()
{
   bool allowed = !Con::readBoolVariable("$NetConnection::neverDownloadFiles", false) && downloadsAllowed(this);
   while (!mMissingFiles.empty())
   {
      const char* name = mMissingFiles[0];
      if (allowed && isTransferableFileName(name) && Platform::fileSizeOf(name) < 0 &&
          !(gResourceManager && gResourceManager->locate(name)))
         break;
      V_FREE(mMissingFiles[0]);
      mMissingFiles.erase(U32(0));
   }
   mRequestedCount = 0;
   if (!mMissingFiles.empty())
   {
      U32 count = mMissingFiles.size();
      if (count > MaxFileRequestNames)
         count = MaxFileRequestNames;
      mRequestedCount = count;
      queueEvent(V_NEW FileDownloadRequestEvent(mMissingFiles.address(), count));
      return;
   }
   onFileTransferDone();
}

void NetConnection::onFileSize(U32 size, U32 crc)
{
   if (mMissingFiles.empty() || !mRequestedCount || size > MaxDownloadSize)
   {
      setLastError("Invalid file chunk from server.");
      return;
   }
   V_FREE(mFileBuffer);
   mFileBuffer = size ? static_cast<U8*>(V_ALLOC(size)) : nullptr;
   mFileExpected = size;
   mFileReceived = 0;
   mFileCrc = crc;
   mFileAnnounced = true;
   // An empty file is complete at once.
   if (size == 0)
      receiveChunk(nullptr, 0xFFFFFFFFu);
}

void NetConnection::receiveChunk(const U8* data, U32 length)
{
   bool finishEmpty = length == 0xFFFFFFFFu;
   if (finishEmpty)
      length = 0;
   else if (length == 0)
   {
      // The server does not send the first name asked for.
      V_FREE(mFileBuffer);
      mFileBuffer = nullptr;
      mFileAnnounced = false;
      if (!mMissingFiles.empty() && mRequestedCount)
      {
         V_FREE(mMissingFiles[0]);
         mMissingFiles.erase(U32(0));
         mRequestedCount--;
      }
      return;
   }
   if (!mFileAnnounced || mMissingFiles.empty() || length > mFileExpected - mFileReceived)
   {
      setLastError("Invalid file chunk from server.");
      return;
   }
   if (length)
      std::memcpy(mFileBuffer + mFileReceived, data, length);
   mFileReceived += length;
   const char* name = mMissingFiles[0];
   if (mFileReceived < mFileExpected)
   {
      if (Con::isFunction("onFileChunkReceived"))
      {
         char received[16], expected[16];
         std::snprintf(received, sizeof(received), "%u", mFileReceived);
         std::snprintf(expected, sizeof(expected), "%u", mFileExpected);
         Con::executeArgs(4, "onFileChunkReceived", name, received, expected);
      }
      return;
   }

   mFileAnnounced = false;
   U32 crc = crc32Buffer(mFileBuffer, mFileExpected, kCrc32Start);
   if (crc != mFileCrc)
   {
      Con::error("NetConnection::receiveChunk - %s does not match the server's check value.", name);
      setLastError("Invalid file chunk from server.");
      return;
   }
   Con::print("Saving file %s.", name);
   bool saved = false;
   if (isTransferableFileName(name) && Platform::fileSizeOf(name) < 0 && gResourceManager &&
       Platform::isSafeWritePath(name))
   {
      FileStream stream;
      if (gResourceManager->openForSafeWriting(stream, name))
      {
         bool written = mFileExpected == 0 || stream.write(mFileExpected, mFileBuffer);
         saved = gResourceManager->finishSafeWriting(stream, name, written);
      }
   }
   if (!saved)
   {
      setLastError("Couldn't open file downloaded by server.");
      return;
   }
   V_FREE(mMissingFiles[0]);
   mMissingFiles.erase(U32(0));
   if (mRequestedCount)
      mRequestedCount--;
   mFilesReceived++;
   V_FREE(mFileBuffer);
   mFileBuffer = nullptr;
   mFileExpected = mFileReceived = 0;
   requestNextFile();
}

// ---------------------------------------------------------------------------
// Server side
//
// A file in transfer is read from its open stream a chunk at a time, as the
// chunks before it are delivered: what a transfer holds is its stream and
// its chunks in flight, whatever the file's size. Open streams are bounded
// per host (across all its connections) and in all; a request past either
// bound waits on its connection until a transfer ends and leaves room.

namespace
{
   // The check values of files sent lately, by the name asked for and the
   // file's size and times: a file asked for again and again is read
   // through once, not at every request.
   struct CheckValue
   {
      char path[256];
      U32 size;
      U64 created;
      U64 modified;
      U32 crc;
   };
   enum { CheckValueCount = 32 };
   CheckValue gCheckValues[CheckValueCount];
   U32 gNextCheckValue = 0;

   // The check value of the data of object (opened as stream, size bytes),
   // in the form crc32Buffer gives from kCrc32Start; false when the data
   // cannot be read through.
   bool checkValueOf(ResourceObject* object, const char* path, Stream* stream, U32 size, U32* crc)
   {
      // A zip entry's stream checks the archive's value as it is read.
      if (object->isZipEntry())
      {
         *crc = ~object->zipCrc;
         return true;
      }
      U64 created = 0, modified = 0;
      bool timed = object->readFileTimes(&created, &modified);
      if (timed)
         for (const CheckValue& known : gCheckValues)
            if (known.size == size && known.created == created && known.modified == modified &&
                strCompareNoCase(known.path, path) == 0)
            {
               *crc = known.crc;
               return true;
            }
      bool complete = false;
      *crc = crc32Stream(stream, kCrc32Start, &complete);
      if (!complete)
         return false;
      if (timed)
      {
         CheckValue& slot = gCheckValues[gNextCheckValue];
         gNextCheckValue = (gNextCheckValue + 1) % CheckValueCount;
         std::snprintf(slot.path, sizeof(slot.path), "%s", path);
         slot.size = size;
         slot.created = created;
         slot.modified = modified;
         slot.crc = *crc;
      }
      return true;
   }

   U32 boundFromPref(const char* name, U32 fallback)
   {
      S32 value = Con::readIntVariable(name, S32(fallback));
      return value < 1 ? 1u : U32(value);
   }
}

bool NetConnection::hasFileTransferRoom() const
{
   if (mSendStream || getLocalPeer())
      return true;
   U32 perHost = boundFromPref("$pref::Net::MaxFileTransfersPerAddress", DefaultMaxFileTransfersPerAddress);
   U32 inAll = boundFromPref("$pref::Net::MaxFileTransfers", DefaultMaxFileTransfers);
   U32 ofHost = 0, open = 0;
   for (NetConnection* c = getConnectionList(); c; c = c->getNext())
      if (c->mSendStream)
      {
         open++;
         if (!c->getLocalPeer() && HostLedger::sameHost(c->remoteAddress(), remoteAddress()))
            ofHost++;
      }
   return ofHost < perHost && open < inAll;
}

void NetConnection::takeFileRequest(FileDownloadRequestEvent* request)
{
   // The newest request is the one the client waits for.
   if (hasFileTransferRoom())
   {
      if (mWaitingFileRequest)
         mWaitingFileRequest->decRef();
      mWaitingFileRequest = nullptr;
      request->serve(this);
      return;
   }
   request->incRef();
   if (mWaitingFileRequest)
      mWaitingFileRequest->decRef();
   else
   {
      char address[Sockets::MaxAddressText];
      Sockets::formatAddress(remoteAddress(), address, sizeof(address));
      Con::warn("NetConnection::sendFile - %s has as many files in transfer as it may; its request waits.", address);
   }
   mWaitingFileRequest = request;
}

void NetConnection::serveWaitingFileRequests()
{
   // A request served here may end its transfer at once (a small file) and
   // come back here: the outer call goes round again instead.
   static bool serving = false;
   static bool again = false;
   if (serving)
   {
      again = true;
      return;
   }
   serving = true;
   do
   {
      again = false;
      for (NetConnection* c = getConnectionList(); c; c = c->getNext())
         if (c->mWaitingFileRequest && !c->isRemoved() && c->hasFileTransferRoom())
         {
            FileDownloadRequestEvent* request = c->mWaitingFileRequest;
            c->mWaitingFileRequest = nullptr;
            request->serve(c);
            request->decRef();
         }
   } while (again);
   serving = false;
}

bool NetConnection::sendFile(const char* path)
{
   if (!path || Con::readBoolVariable("$NetConnection::neverUploadFiles", false))
   {
      sendGhostMessage(RequestNextFile, 0, 0);
      return false;
   }
   // Another request while a file is in transfer replaces nothing: the
   // file in transfer goes on.
   if (mSendStream)
      return true;
   ResourceObject* object = nullptr;
   if (isTransferableFileName(path) && isBelowModPath(path) && gResourceManager)
      object = gResourceManager->locate(path);
   Stream* stream = object ? gResourceManager->loadStream(object) : nullptr;
   U32 size = stream ? stream->length() : 0;
   U32 crc = 0;
   if (!stream || size > MaxDownloadSize || !checkValueOf(object, path, stream, size, &crc))
   {
      ResourceManager::disposeStream(stream);
      Con::print("No such file '%s'.", path);
      queueEvent(V_NEW FileChunkEvent(nullptr, 0));
      return false;
   }
   Con::print("Sending file '%s'.", path);
   mSendStream = stream;
   mSendFileSize = size;
   mSendFileQueued = 0;
   mSendProgressTime = Platform::getFrameClockMs();
   sendGhostMessage(FileSize, size, 0, crc);
   for (U32 i = 0; i < ChunksInFlight && mSendStream; i++)
      sendNextChunk();
   return true;
}

void NetConnection::sendNextChunk()
{
   if (!mSendStream)
      return;
   U32 length = mSendFileSize - mSendFileQueued;
   if (length > FileChunkSize)
      length = FileChunkSize;
   U8 chunk[FileChunkSize];
   if (length && (!mSendStream->readBytes(length, chunk) || mSendStream->getStatus() == Stream::StreamIOError))
   {
      // The file changed or proved damaged while it was sent: the client
      // drops it, and hears that no more of its request comes.
      Con::error("NetConnection::sendNextChunk - the file in transfer could not be read; it is not sent.");
      closeSendStream();
      queueEvent(V_NEW FileChunkEvent(nullptr, 0));
      sendGhostMessage(RequestNextFile, 0, 0);
      return;
   }
   if (length)
      queueEvent(V_NEW FileChunkEvent(chunk, length));
   mSendFileQueued += length;
   // The whole file is queued: a new request may start the next one.
   if (mSendFileQueued >= mSendFileSize)
      closeSendStream();
}

void NetConnection::checkFileTransferProgress(U32 now)
{
   if (!mSendStream || S32(now - mSendProgressTime) <= S32(FileTransferStallTime))
      return;
   // A client that stopped reading (or acknowledges nothing while it keeps
   // the connection alive) holds the room of a transfer for nothing: the
   // file ends here, and the client hears that no more of it comes.
   char address[Sockets::MaxAddressText];
   Sockets::formatAddress(remoteAddress(), address, sizeof(address));
   Con::warn("NetConnection::sendFile - %s took none of its file for %u s; the transfer ends.", address,
             U32(FileTransferStallTime / 1000));
   closeSendStream();
   queueEvent(V_NEW FileChunkEvent(nullptr, 0));
   sendGhostMessage(RequestNextFile, 0, 0);
}

void NetConnection::closeSendStream()
{
   if (!mSendStream)
      return;
   ResourceManager::disposeStream(mSendStream);
   mSendStream = nullptr;
   mSendFileSize = mSendFileQueued = 0;
   serveWaitingFileRequests();
}

void NetConnection::clearFileTransfer()
{
   for (char* name : mMissingFiles)
      V_FREE(name);
   mMissingFiles.clear();
   mRequestedCount = 0;
   V_FREE(mFileBuffer);
   mFileBuffer = nullptr;
   mFileExpected = mFileReceived = 0;
   mFileAnnounced = false;
   // A waiting request goes first: the transfer closed below makes room
   // for others, not for this connection.
   if (mWaitingFileRequest)
      mWaitingFileRequest->decRef();
   mWaitingFileRequest = nullptr;
   closeSendStream();
}
