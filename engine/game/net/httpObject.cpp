// HTTPObject: one GET request per get or post, and the reading of its answer
// (status line, headers, plain or chunked body).
#include "game/net/httpObject.h"

#include "console/console.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>

IMPLEMENT_CONOBJECT(HTTPObject);

namespace
{
   // Bytes of a request target written as "%" and two hexadecimal digits:
   // control characters and space, '"' '#' '$' '%' '&' '\'', '+', '-', '_',
   // '~' and every byte from 128 up. Every other byte is written as it is.
   bool needsEncoding(U8 c)
   {
      return c <= 32 || (c >= 34 && c <= 39) || c == 43 || c == 45 || c == 95 || c == 126 || c >= 128;
   }

   S32 hexDigit(char c)
   {
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
         return c - 'A' + 10;
      return -1;
   }

   char* duplicate(const char* text)
   {
      return text ? V_STRDUP(text) : nullptr;
   }
}

HTTPObject::HTTPObject()
   : mParseState(ParseStatusLine), mChunked(false), mChunkLeft(0), mHost(nullptr), mPath(nullptr),
     mQuery(nullptr), mPost(nullptr), mSavedLine(nullptr), mSavedLength(0), mRequestCount(0)
{
}

HTTPObject::~HTTPObject()
{
   freeRequest();
}

void HTTPObject::freeTexts()
{
   V_FREE(mHost);
   V_FREE(mPath);
   V_FREE(mQuery);
   mHost = mPath = mQuery = nullptr;
}

void HTTPObject::freeRequest()
{
   freeTexts();
   V_FREE(mPost);
   mPost = nullptr;
   V_FREE(mSavedLine);
   mSavedLine = nullptr;
   mSavedLength = 0;
}

// ---------------------------------------------------------------------------
// Requests

void HTTPObject::get(const char* address, const char* path, const char* query)
{
   mRequestCount++;
   freeRequest();
   mHost = duplicate(address);
   mPath = duplicate(path);
   mQuery = duplicate(query);
   connect(address);
}

void HTTPObject::post(const char* address, const char* path, const char* query, const char* postText)
{
   mRequestCount++;
   freeRequest();
   mHost = duplicate(address);
   mPath = duplicate(path);
   mQuery = query && query[0] ? duplicate(query) : nullptr;
   mPost = duplicate(postText);
   // The request is a GET without a body: the text cannot reach the server,
   // and the script is told so rather than left to believe it did.
   if (postText && postText[0])
      Con::warn("HTTPObject::post - the post text is not sent: the request is the same GET request that get "
                "sends, without a body.");
   connect(address);
}

void HTTPObject::hostOf(const char* address, char* out, U32 size)
{
   if (!out || size == 0)
      return;
   out[0] = 0;
   if (!address)
      return;
   // "IP:a.b.c.d:port" names the host a.b.c.d, as the socket layer reads it.
   if (strCompareNNoCase(address, "ip:", 3) == 0)
      address += 3;
   U32 length = 0;
   while (address[length] && address[length] != ':')
      length++;
   if (length >= size)
      length = size - 1;
   std::memcpy(out, address, length);
   out[length] = 0;
}

bool HTTPObject::buildRequest(const char* address, const char* path, const char* query, char* out)
{
   out[0] = 0;
   if (!path)
      path = "";

   // The target: the path, or path "?" query.
   char target[MaxRequestText + 1];
   S32 targetLength = query ? std::snprintf(target, sizeof(target), "%s?%s", path, query)
                            : std::snprintf(target, sizeof(target), "%s", path);
   if (targetLength < 0 || U32(targetLength) > MaxRequestText)
      return false;

   // URL-encoded; stops when three more characters might not fit.
   static const char hex[] = "0123456789ABCDEF";
   char encoded[MaxRequestText + 1];
   U32 length = 0;
   U32 read = 0;
   for (; target[read] && length + 3 <= MaxRequestText; read++)
   {
      U8 c = U8(target[read]);
      if (needsEncoding(c))
      {
         encoded[length++] = '%';
         encoded[length++] = hex[c >> 4];
         encoded[length++] = hex[c & 15];
      }
      else
         encoded[length++] = char(c);
   }
   encoded[length] = 0;
   if (target[read])
      return false;   // a shortened target would ask for another resource

   char host[Sockets::MaxAddressText];
   hostOf(address, host, sizeof(host));
   // The server is asked to close the connection after its answer: an
   // answer without chunked coding ends only when the connection does.
   S32 written = std::snprintf(out, MaxRequestText + 1, "GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n",
                               encoded, host);
   if (written < 0 || U32(written) > MaxRequestText)
   {
      out[0] = 0;
      return false;
   }
   return true;
}

// ---------------------------------------------------------------------------
// Answers

bool HTTPObject::parseChunkSize(const char* line, U32* size)
{
   U32 value = 0;
   for (; *line; line++)
   {
      S32 digit = hexDigit(*line);
      if (digit < 0)
         break;
      if (value > (0xFFFFFFFFu >> 4))
      {
         *size = 0;
         return false;
      }
      value = (value << 4) | U32(digit);
   }
   *size = value;
   return true;
}

U32 HTTPObject::takeLine(const U8* bytes, U32 count)
{
   return cutLine(bytes, count);
}

U32 HTTPObject::onReceive(const U8* bytes, U32 count)
{
   if (mParseState == ParseFinished)
      return count;
   if (mParseState != ParseBody)
      return Parent::onReceive(bytes, count);

   if (mChunked && mChunkLeft == 0)
   {
      mParseState = ParseChunkSize;
      return Parent::onReceive(bytes, count);
   }

   SimObjectPtr<HTTPObject> self(this);
   if (mChunked && count >= mChunkLeft)
   {
      // The rest of this chunk, never beyond it.
      U32 used = takeLine(bytes, mChunkLeft);
      if (!self)
         return used;
      mChunkLeft -= used < mChunkLeft ? used : mChunkLeft;
      if (mChunkLeft == 0)
      {
         // A line that goes on in the next chunk waits while the size line
         // between them is read.
         V_FREE(mSavedLine);
         takePartialLine(&mSavedLine, &mSavedLength);
         mParseState = ParseChunkSize;
      }
      return used;
   }

   U32 used = takeLine(bytes, count);
   if (self && mChunked)
      mChunkLeft -= used < mChunkLeft ? used : mChunkLeft;
   return used;
}

bool HTTPObject::onLine(const char* line)
{
   switch (mParseState)
   {
   case ParseStatusLine:
      mParseState = ParseHeaders;
      return true;

   case ParseHeaders:
      if (strCompareNoCase(line, "transfer-encoding: chunked") == 0)
         mChunked = true;
      if (line[0] == 0)
         mParseState = mChunked ? ParseChunkSize : ParseBody;
      return true;

   case ParseChunkSize:
   {
      if (line[0] == 0)
         return true;
      U32 size = 0;
      bool ok = parseChunkSize(line, &size);
      // The line that runs on across the chunks is pending again.
      if (mSavedLine)
      {
         restorePartialLine(mSavedLine, mSavedLength);
         mSavedLine = nullptr;
         mSavedLength = 0;
      }
      if (!ok)
         Con::error("HTTPObject::onLine - the chunk size \"%.40s\" does not fit 32 bits; the answer ends here.",
                    line);
      if (ok && size > 0)
      {
         mChunkLeft = size;
         mParseState = ParseBody;
         return true;
      }
      mParseState = ParseFinished;
      deliverPartialLine();
      return true;
   }

   default:
      return Parent::onLine(line);
   }
}

void HTTPObject::onConnected()
{
   SimObjectPtr<HTTPObject> self(this);
   U32 requestCount = mRequestCount;
   Parent::onConnected();
   // The script's onConnected may have deleted the object, or started
   // another request, whose own connection sends it (the new socket may
   // well have the old one's number).
   if (!self || mRequestCount != requestCount)
      return;

   if (!mPath)
   {
      Con::error("HTTPObject::onConnected - there is no request to send; use get.");
      return;
   }
   char request[MaxRequestText + 1];
   if (!buildRequest(mHost, mPath, mQuery, request))
   {
      Con::error("HTTPObject::onConnected - the request for \"%.64s\" is longer than %d characters; it is not "
                 "sent and the connection is closed.",
                 mPath, S32(MaxRequestText));
      disconnect();
      return;
   }
   send(reinterpret_cast<const U8*>(request), U32(strLength(request)));
   mParseState = ParseStatusLine;
   mChunked = false;
}

void HTTPObject::onConnectFailed()
{
   freeTexts();
   Parent::onConnectFailed();
}

void HTTPObject::onDisconnect()
{
   freeTexts();
   // A chunked answer cut off between two chunks: the line set aside is
   // body text, delivered like any last partial line.
   if (mSavedLine)
   {
      restorePartialLine(mSavedLine, mSavedLength);
      mSavedLine = nullptr;
      mSavedLength = 0;
      mParseState = ParseBody;
   }
   Parent::onDisconnect();
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(HTTPObject, get, void, 4, 5, "(TransportAddress addr, string requirstURI, string query=NULL)")
{
   object->get(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
}

ConsoleMethod(HTTPObject, post, void, 6, 6,
              "(TransportAddress addr, string requestURI, string query, string post)")
{
   object->post(argv[2], argv[3], argv[4], argv[5]);
}
