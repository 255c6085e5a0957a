// HTTPObject: fetches a resource from a web server for scripts. get (or
// post) connects with the TCPObject machinery; once the connection is up one
// HTTP/1.1 GET request goes out; the answer's status line and headers are
// skipped, chunked transfer coding is undone, and the body reaches the
// script's onLine line by line, as a TCPObject's lines do.
#pragma once

#include "game/net/tcpObject.h"

class HTTPObject : public TCPObject
{
   typedef TCPObject Parent;

public:
   enum ParseState
   {
      ParseStatusLine = 0,
      ParseHeaders = 1,
      ParseChunkSize = 2,
      ParseBody = 3,
      ParseFinished = 4,
   };

   enum
   {
      // The longest target, encoded target and request text.
      MaxRequestText = 8191,
   };

   HTTPObject();
   ~HTTPObject() override;

   DECLARE_CONOBJECT(HTTPObject);

   // ---- TCPObject operations
   U32 onReceive(const U8* bytes, U32 count) override;
   bool onLine(const char* line) override;
   // Sends the request once the connection is up.
   void onConnected() override;
   void onConnectFailed() override;
   void onDisconnect() override;
   // Cuts one line exactly as a TCPObject does.
   virtual U32 takeLine(const U8* bytes, U32 count);

   // ---- script operations
   // query may be null (none); an empty query is kept and gives a "?".
   void get(const char* address, const char* path, const char* query);
   // An empty query is none. The request is the one get sends: it carries
   // no body, so a post text is reported as not sent.
   void post(const char* address, const char* path, const char* query, const char* postText);

   U32 getParseState() const { return mParseState; }
   bool isChunked() const { return mChunked; }

   // ---- the pieces of a request and an answer
   // Writes the request for an address text, a path and a query (null for
   // none) into out (MaxRequestText + 1 bytes). False, with nothing usable
   // in out, when the target or the request would not fit whole.
   static bool buildRequest(const char* address, const char* path, const char* query, char* out);
   // The Host header value of an address text: the host without an "IP:"
   // prefix and without the port.
   static void hostOf(const char* address, char* out, U32 size);
   // Reads the hexadecimal chunk size at the start of a line (up to the
   // first character that is no hexadecimal digit). False when the number
   // does not fit 32 bits.
   static bool parseChunkSize(const char* line, U32* size);

private:
   void freeTexts();     // host, path and query
   void freeRequest();   // every text of a request and the saved line

   U32 mParseState;
   bool mChunked;
   U32 mChunkLeft;
   char* mHost;
   char* mPath;
   char* mQuery;   // null: none
   char* mPost;    // null: none
   // The partial line set aside while a chunk-size line is read.
   U8* mSavedLine;
   U32 mSavedLength;
   // Requests started so far (get and post).
   U32 mRequestCount;
};
