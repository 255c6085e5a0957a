// The script HTTP object: the request it writes, and how it reads answers
// (status line and headers skipped, plain and chunked bodies, lines across
// reads and chunks), against a test server and Python's http.server on
// 127.0.0.1, and fed event by event.
#include "console/remoteLineScope.h"
#include "unit/net/tcpTestUtil.h"
#include "testUtil.h"

#include "game/net/httpObject.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace tcptest;

namespace
{
   const S32 kHttpFakeHandle = 910000;

   std::string request(const char* address, const char* path, const char* query)
   {
      char out[HTTPObject::MaxRequestText + 1];
      if (!HTTPObject::buildRequest(address, path, query, out))
         return "<refused>";
      return out;
   }

   std::string lines(const LogLines& log)
   {
      std::string all;
      for (const std::string& l : log)
         all += l + "\n";
      return all;
   }
}

// ---------------------------------------------------------------------------
// Requests

TEST(HTTPObjectRequest, IsTheGetTextWithTheEncodedTargetAndTheHost)
{
   struct Case
   {
      const char* address;
      const char* path;
      const char* query;   // null: none
      const char* expected;
   };
   const Case cases[] = {
      {"www.example.com:80", "/list.php", "a=1&b=2", "GET /list.php?a=1%26b=2 HTTP/1.1\r\nHost: www.example.com\r\nConnection: close\r\n\r\n"},
      {"example.com", "/", nullptr, "GET / HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      {"example.com:8080", "/a b-c_d~e", nullptr, "GET /a%20b%2Dc%5Fd%7Ee HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      // An empty query still gives the "?".
      {"example.com:80", "/x", "", "GET /x? HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      // The socket layer's "IP:" form names the bare address.
      {"IP:10.0.0.5:28001", "/x", nullptr, "GET /x HTTP/1.1\r\nHost: 10.0.0.5\r\nConnection: close\r\n\r\n"},
      {"ip:10.0.0.5", "/x", nullptr, "GET /x HTTP/1.1\r\nHost: 10.0.0.5\r\nConnection: close\r\n\r\n"},
      {"10.0.0.5:80", "/x", nullptr, "GET /x HTTP/1.1\r\nHost: 10.0.0.5\r\nConnection: close\r\n\r\n"},
      // The whole encoded set, and what is left alone.
      {"h", "/\"#$%&'+", nullptr, "GET /%22%23%24%25%26%27%2B HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"},
      {"h", "/!()*,./:;<=>?@[\\]^`{|}", nullptr, "GET /!()*,./:;<=>?@[\\]^`{|} HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"},
      {"h", "/\t\x01\x7f\x80\xc3\xa9\xff", nullptr, "GET /%09%01\x7f%80%C3%A9%FF HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(request(c.address, c.path, c.query), c.expected);
   }
}

TEST(HTTPObjectRequest, ATargetThatDoesNotFitIsRefusedNotShortened)
{
   // A target that fits exactly, encoded or not; one character more does
   // not, and neither does the request around the longest encoded target.
   std::string host = "h";
   std::string prefix = "GET ";
   std::string suffix = " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
   U32 longestTarget = HTTPObject::MaxRequestText - U32(prefix.size() + suffix.size());
   std::string path(longestTarget, 'p');
   EXPECT_EQ(request("h", path.c_str(), nullptr), prefix + path + suffix);
   path += "p";
   EXPECT_EQ(request("h", path.c_str(), nullptr), "<refused>");

   // Encoding that would run past the limit stops, and nothing is sent.
   std::string spaces(3000, ' ');
   EXPECT_EQ(request("h", spaces.c_str(), nullptr), "<refused>");
   std::string query(HTTPObject::MaxRequestText, 'q');
   EXPECT_EQ(request("h", "/", query.c_str()), "<refused>");

   // The host value is the address up to its port.
   char host8[8];
   HTTPObject::hostOf("IP:Broadcast:80", host8, sizeof(host8));
   EXPECT_STREQ(host8, "Broadca");   // cut to the buffer, terminated
}

// ---------------------------------------------------------------------------
// Chunk sizes

TEST(HTTPObjectAnswer, ChunkSizesAreHexadecimalAndFit32Bits)
{
   struct Case
   {
      const char* line;
      bool ok;
      U32 size;
   };
   const Case cases[] = {
      {"1A", true, 26},
      {"1a;name=value", true, 26},
      {"0", true, 0},
      {"00000010", true, 16},
      {"ffffffff", true, 0xFFFFFFFFu},
      {"0000000000001", true, 1},   // leading zeros are no overflow
      {"100000000", false, 0},
      {"fffffffff", false, 0},
      {"1g", true, 1},               // 'g' is no hexadecimal digit
      {"z", true, 0},
      {" 5", true, 0},
      {"", true, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.line);
      U32 size = 12345;
      EXPECT_EQ(HTTPObject::parseChunkSize(c.line, &size), c.ok);
      EXPECT_EQ(size, c.size);
   }
}

// ---------------------------------------------------------------------------
// Answers fed event by event

namespace
{
   class HTTPObjectAnswers : public simtest::SimFixture
   {
   protected:
      void SetUp() override
      {
         simtest::SimFixture::SetUp();
         // The pages are connections taken from a peer, whose lines are
         // limited per kind while the frame clock stands still here: each
         // test starts with no series of lines under way (the first report
         // prints the count of one, the second, with nothing more, ends it).
         Con::reportRemoteLines(true);
         Con::reportRemoteLines(true);
         defineLoggingCallbacks();
         Con::evalString("function Page::onLine(%this, %line) { tcpLog(%line); }\n"
                         "function Page::onDisconnect(%this) { tcpLog(\"<closed>\"); }\n");
         takeLog();
      }

      // A fresh object on a handle of its own, expecting an answer.
      HTTPObject* page()
      {
         mHandle++;
         if (SimObject* old = Sim::lookupObject("Page"))
            old->dispose();
         return dynamic_cast<HTTPObject*>(adoptFakeHandle("HTTPObject", "Page", mHandle));
      }

      S32 mHandle = kHttpFakeHandle;
   };
}

TEST_F(HTTPObjectAnswers, BodiesReachOnLineWhateverTheReads)
{
   const std::string plainHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
   const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX: y\r\n\r\n";
   struct Case
   {
      const char* name;
      std::string answer;
      LogLines lines;   // including "<closed>" when the answer ends with the close
      bool close;
   };
   const Case cases[] = {
      {"plain, last line unterminated", plainHead + "one\r\ntwo\nthree", {"one", "two", "three", "<closed>"}, true},
      {"plain, empty lines kept", plainHead + "\r\na\r\n\r\n", {"", "a", "", "<closed>"}, true},
      {"an error status is not looked at", "HTTP/1.1 404 Not Found\r\n\r\nmissing\n", {"missing", "<closed>"}, true},
      {"chunked", chunkedHead + "4\r\nabc\n\r\n3\r\ndef\r\n0\r\n\r\n", {"abc", "def"}, false},
      {"header in any case", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: Chunked\r\n\r\n2\r\nz\n\r\n0\r\n\r\n", {"z"}, false},
      {"a line across two chunks", chunkedHead + "6\r\nhello \r\n6\r\nworld\n\r\n0\r\n\r\n", {"hello world"}, false},
      {"a line across three chunks", chunkedHead + "1\r\na\r\n1\r\nb\r\n2\r\nc\n\r\n0\r\n\r\n", {"abc"}, false},
      {"size 1A means 26", chunkedHead + "1A\r\nabcdefghijklmnopqrstuvwxy\n\r\n0\r\n\r\n", {"abcdefghijklmnopqrstuvwxy"}, false},
      {"size with an extension", chunkedHead + "1a;ext=1\r\nabcdefghijklmnopqrstuvwxy\n\r\n0\r\n\r\n", {"abcdefghijklmnopqrstuvwxy"}, false},
      {"size 0 delivers the pending line", chunkedHead + "4\r\ntail\r\n0\r\n\r\n", {"tail"}, false},
      {"size 0 ends the body", chunkedHead + "2\r\nx\n\r\n0\r\n\r\nnot body\r\n5\r\nnever\r\n", {"x"}, false},
      {"after the end nothing more, even at the close", chunkedHead + "0\r\n\r\nignored", {"<closed>"}, true},
      {"a header with more than chunked is not chunked", "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked; q\r\n\r\n0\r\n", {"0"}, false},
      {"a cut-off chunked answer keeps its last line", chunkedHead + "5\r\npart \r\n", {"part ", "<closed>"}, true},
      {"an oversized chunk ends the answer", chunkedHead + "2\r\nab\r\n100000000\r\nmore\n", {"ab"}, false},
   };
   for (const Case& c : cases)
   {
      // Whole, byte by byte, and in two halves: the lines are the same.
      for (U32 split : {0u, 1u, 2u})
      {
         SCOPED_TRACE(std::string(c.name) + " / split " + std::to_string(split));
         HTTPObject* object = page();
         ASSERT_NE(object, nullptr);
         S32 handle = object->getHandle();
         if (split == 0)
            feedReceive(handle, c.answer);
         else if (split == 1)
            for (char ch : c.answer)
               feedReceive(handle, std::string(1, ch));
         else
         {
            feedReceive(handle, c.answer.substr(0, c.answer.size() / 2));
            feedReceive(handle, c.answer.substr(c.answer.size() / 2));
         }
         if (c.close)
            feedNotify(handle, StreamState::Disconnected);
         EXPECT_EQ(lines(takeLog()), lines(c.lines));
      }
   }
}

TEST_F(HTTPObjectAnswers, AnOversizedChunkIsReported)
{
   contest::CapturedOutput out;
   HTTPObject* object = page();
   feedReceive(object->getHandle(), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n123456789\r\nabc\n");
   EXPECT_TRUE(out.saw("HTTPObject::onLine - the chunk size \"123456789\" does not fit 32 bits; the answer ends here."));
   EXPECT_EQ(object->getParseState(), U32(HTTPObject::ParseFinished));
   EXPECT_TRUE(takeLog().empty());
}

TEST_F(HTTPObjectAnswers, PostSendsTheGetRequestAndSaysTheTextIsNotSent)
{
   contest::CapturedOutput out;
   HTTPObject* object = page();
   ASSERT_NE(object, nullptr);
   // No network is needed to see the warning; the address is unusable.
   Con::evalString("Page.post(\"broadcast:80\", \"/form\", \"\", \"name=value\");");
   EXPECT_TRUE(out.saw("HTTPObject::post - the post text is not sent: the request is the same GET request that "
                       "get sends, without a body."));
   EXPECT_EQ(object->getHandle(), -1);
   // An empty post text loses nothing: no warning.
   out.clear();
   Con::evalString("Page.post(\"broadcast:80\", \"/form\", \"\", \"\");");
   EXPECT_TRUE(out.messages().empty());
   // Argument counts.
   Con::evalString("Page.post(\"a\", \"b\", \"c\");");
   EXPECT_TRUE(sawEnding(out, "usage: (TransportAddress addr, string requestURI, string query, string post)"));
   Con::evalString("Page.get(\"a\");");
   EXPECT_TRUE(sawEnding(out, "usage: (TransportAddress addr, string requirstURI, string query=NULL)"));
}

TEST_F(HTTPObjectAnswers, AConnectionWithoutARequestSendsNothing)
{
   // connect (the TCPObject method) without get: nothing to ask for.
   contest::CapturedOutput out;
   HTTPObject* object = page();
   feedNotify(object->getHandle(), StreamState::Connected);
   EXPECT_TRUE(out.saw("HTTPObject::onConnected - there is no request to send; use get."));
   EXPECT_EQ(object->getState(), U32(TCPObject::Connected));
}

TEST_F(HTTPObjectAnswers, ACallbackMayDeleteThePageMidBody)
{
   HTTPObject* object = page();
   S32 handle = object->getHandle();
   Con::evalString("function Page::onLine(%this, %line) { tcpLog(%line); if (%line $= \"stop\") %this.delete(); }");
   feedReceive(handle, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\ngo\nstop\nmore\nxxx\r\n0\r\n\r\n");
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"go", "stop"}));
   EXPECT_EQ(Sim::lookupObject("Page"), nullptr);
   Con::evalString("function Page::onLine(%this, %line) { tcpLog(%line); }");
}

// ---------------------------------------------------------------------------
// Against servers on 127.0.0.1

namespace
{
   class NetworkHTTPObject : public TcpFixture
   {
   protected:
      void SetUp() override
      {
         TcpFixture::SetUp();
         Con::evalString("function Web::onLine(%this, %line) { tcpLog(%line); }\n"
                         "function Web::onConnected(%this) { tcpLog(\"<connected>\"); }\n"
                         "function Web::onDisconnect(%this) { tcpLog(\"<closed>\"); }\n");
      }

      // Reads the request the server gets (up to its blank line).
      std::string requestAt(StepServer& server)
      {
         nettest::pumpUntil([&] { return server.received().find("\r\n\r\n") != std::string::npos; },
                            [&] {
                               pass();
                               server.readAvailable();
                            });
         return server.received();
      }
   };
}

TEST_F(NetworkHTTPObject, SendsTheRequestBytesAndReadsAPlainAnswer)
{
   StepServer server;
   std::string port = std::to_string(server.port());
   Con::evalString(("new HTTPObject(Web); Web.get(\"localhost:" + port + "\", \"/list.php\", \"a=1&b=2\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(2));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"Web onDNSResolved", "<connected>"}));
   ASSERT_TRUE(server.accept());
   EXPECT_EQ(requestAt(server), "GET /list.php?a=1%26b=2 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");

   HTTPObject* web = dynamic_cast<HTTPObject*>(Sim::lookupObject("Web"));
   // A header line split across two reads, then a body line split across two.
   ASSERT_TRUE(server.write("HTTP/1.1 200 OK\r\nContent-Ty"));
   ASSERT_TRUE(pumpUntil([&] { return web->getPartialLineLength() == 10; }));
   ASSERT_TRUE(server.write("pe: text/plain\r\n\r\nfirst half, "));
   ASSERT_TRUE(pumpUntil([&] { return web->getPartialLineLength() == 12; }));
   EXPECT_EQ(web->getParseState(), U32(HTTPObject::ParseBody));
   EXPECT_EQ(logCount(), 0u);
   ASSERT_TRUE(server.write("second half\nlast"));
   ASSERT_TRUE(pumpUntilLogged(1));
   server.closePeer();
   ASSERT_TRUE(pumpUntilLogged(3));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"first half, second half", "last", "<closed>"}));

   // Again on the same object, by the "IP:" form: the Host is the bare
   // address; the empty query gives a "?".
   Con::evalString(("Web.get(\"IP:127.0.0.1:" + port + "\", \"/a b\", \"\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(server.accept());
   EXPECT_EQ(requestAt(server), "GET /a%20b? HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");

   // post with an empty query: the path without "?".
   Con::evalString(("Web.post(\"127.0.0.1:" + port + "\", \"/form.php\", \"\", \"\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(2));
   ASSERT_TRUE(server.accept());
   EXPECT_EQ(requestAt(server), "GET /form.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

TEST_F(NetworkHTTPObject, DecodesAChunkedAnswerUntilTheSizeZeroChunk)
{
   StepServer server;
   Con::evalString(("new HTTPObject(Web); Web.get(\"127.0.0.1:" + std::to_string(server.port()) +
                    "\", \"/chunks\");")
                      .c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   ASSERT_TRUE(server.accept());
   EXPECT_EQ(requestAt(server), "GET /chunks HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
   takeLog();
   HTTPObject* web = dynamic_cast<HTTPObject*>(Sim::lookupObject("Web"));

   // One write per step, each seen by the object before the next: a line
   // split across two chunks, a chunk-size line split across two reads, a
   // body line split across two reads inside one chunk.
   const char* steps[] = {
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
      "A\r\nhello,\nwor",
      "\r\n",
      "1",
      "6\r\nld\nsplit in",
      " two reads\n\r\n",
      "5\r\ntail!\r\n",
      "0\r\n\r\n",
      "5\r\nafter\r\n",
   };
   for (const char* step : steps)
   {
      SCOPED_TRACE(step);
      ASSERT_TRUE(server.write(step));
      // The object has taken the bytes when the socket has nothing left.
      for (int i = 0; i < 50; i++)
         pass();
   }
   ASSERT_TRUE(pumpUntilLogged(4));
   for (int i = 0; i < 50; i++)
      pass();
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"hello,", "world", "split in two reads", "tail!"}));
   EXPECT_EQ(web->getParseState(), U32(HTTPObject::ParseFinished));
   EXPECT_TRUE(web->isChunked());

   // The stream is still open: nothing after the end is delivered, and the
   // close that follows gives only onDisconnect.
   server.closePeer();
   ASSERT_TRUE(pumpUntilLogged(1));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"<closed>"}));
}

namespace
{
   // Python's http.server on 127.0.0.1 speaking HTTP/1.1, answering /plain
   // with a body of known lines, /chunked with a chunked answer and
   // /keepalive with a plain answer on a connection it keeps open unless
   // asked not to, and writing down each request line and the headers it got.
   const char* const PythonServer = R"PY(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        with open("requests.txt", "a") as f:
            f.write(self.requestline + "|" + str(self.headers.get("Host")) + "|" + str(self.headers.get("Connection")) + "|" + str(len(self.headers)) + "\n")
        if self.path.startswith("/chunked"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in [b"first li", b"ne\r\nsecond line\r\n", b"x" * 3000 + b"\n", b"third"]:
                self.wfile.write(b"%X\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif self.path.startswith("/keepalive"):
            # An HTTP/1.1 answer that leaves the connection open unless the
            # request asked for it to be closed.
            body = b"kept\nalive"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        else:
            body = b"alpha\nbeta\r\n\r\ngamma"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
        self.wfile.flush()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

   class PythonHttpServer
   {
   public:
      PythonHttpServer()
      {
         int out[2];
         if (pipe(out) != 0)
            return;
         posix_spawn_file_actions_t actions;
         posix_spawn_file_actions_init(&actions);
         posix_spawn_file_actions_adddup2(&actions, out[1], 1);
         posix_spawn_file_actions_addclose(&actions, out[0]);
         const char* argv[] = {"python3", "-c", PythonServer, nullptr};
         if (posix_spawnp(&mPid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            mPid = -1;
         posix_spawn_file_actions_destroy(&actions);
         close(out[1]);
         // The first line is the port. A loaded machine may take a while to
         // start the interpreter: a minute.
         std::string line;
         pollfd p = {out[0], POLLIN, 0};
         while (mPid > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 60000) == 1)
         {
            char c;
            if (read(out[0], &c, 1) != 1)
               break;
            line += c;
         }
         close(out[0]);
         if (line.find('\n') != std::string::npos)
            mPort = U16(std::stoi(line));
      }
      ~PythonHttpServer()
      {
         if (mPid > 0)
         {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
         }
      }
      PythonHttpServer(const PythonHttpServer&) = delete;
      PythonHttpServer& operator=(const PythonHttpServer&) = delete;

      U16 port() const { return mPort; }

   private:
      pid_t mPid = -1;
      U16 mPort = 0;
   };
}

TEST_F(NetworkHTTPObject, FetchesFromPythonsHttpServer)
{
   testutil::ScopedTempDir dir;
   PythonHttpServer python;
   ASSERT_NE(python.port(), 0) << "python3 did not start its server";
   std::string address = "127.0.0.1:" + std::to_string(python.port());

   // A plain answer: every body line, the last one at the close.
   Con::evalString(("new HTTPObject(Web); Web.get(\"" + address + "\", \"/plain\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(6));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"<connected>", "alpha", "beta", "", "gamma", "<closed>"}));
   // Again, with a query.
   Con::evalString(("Web.get(\"" + address + "\", \"/plain\", \"x=1 2\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(6));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"<connected>", "alpha", "beta", "", "gamma", "<closed>"}));

   // A chunked answer; the server closes after it, as asked.
   Con::evalString(("Web.get(\"IP:" + address + "\", \"/chunked\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(6));
   LogLines log = takeLog();
   EXPECT_EQ(log, (LogLines{"<connected>", "first line", "second line", std::string(3000, 'x'), "third", "<closed>"}));
   HTTPObject* web = dynamic_cast<HTTPObject*>(Sim::lookupObject("Web"));
   EXPECT_EQ(web->getParseState(), U32(HTTPObject::ParseFinished));

   // A server that would keep the connection alive after a plain answer
   // closes it, so the last line and the close arrive.
   Con::evalString(("Web.get(\"" + address + "\", \"/keepalive\");").c_str());
   ASSERT_TRUE(pumpUntilLogged(4));
   EXPECT_EQ(lowered(takeLog()), lowered(LogLines{"<connected>", "kept", "alive", "<closed>"}));

   // What the server read: the request lines, the Host header and the
   // request to close.
   std::string seen = testutil::readFile("requests.txt");
   EXPECT_EQ(seen, "GET /plain HTTP/1.1|127.0.0.1|close|2\n"
                   "GET /plain?x=1%202 HTTP/1.1|127.0.0.1|close|2\n"
                   "GET /chunked HTTP/1.1|127.0.0.1|close|2\n"
                   "GET /keepalive HTTP/1.1|127.0.0.1|close|2\n");
}

TEST_F(NetworkHTTPObject, ARequestStartedFromOnConnectedReplacesTheFirst)
{
   StepServer server;
   std::string address = "127.0.0.1:" + std::to_string(server.port());
   // (a name's namespace keeps the class it was first linked to for the
   // whole process: this name is used by no other class's object)
   Con::evalString(("function HttpAgain::onConnected(%this)\n"
                    "{\n"
                    "   tcpLog(\"<connected>\");\n"
                    "   if (!$againDone) { $againDone = true; %this.get(\"" + address + "\", \"/second\"); }\n"
                    "}\n"
                    "$againDone = false;\n"
                    "new HTTPObject(HttpAgain); HttpAgain.get(\"" + address + "\", \"/first\");")
                      .c_str());
   ASSERT_TRUE(pumpUntilLogged(1));
   // The first connection was closed without a request.
   ASSERT_TRUE(server.accept());
   EXPECT_TRUE(server.waitPeerClosed());
   EXPECT_EQ(server.received(), "");
   ASSERT_TRUE(pumpUntilLogged(2));
   ASSERT_TRUE(server.accept());
   EXPECT_EQ(requestAt(server), "GET /second HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}
