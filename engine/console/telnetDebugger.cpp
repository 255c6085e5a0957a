// The telnet debugger: one client at a time, a line protocol, breakpoints
// placed as breakpoint instructions in the loaded code blocks, and a stop
// loop that keeps the main thread inside the debugger until the client lets
// the program go on.
#include "console/telnetDebugger.h"

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/remoteLineScope.h"
#include "console/scriptNumbers.h"
#include "console/consoleInternal.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Runs a script debugging session from the main thread. poll takes in connections and reads their
// passwords; the first right one becomes mClient, whose bytes go through processInput line by line
// to processLine. The interpreter reports back through the code block hooks: executionStopped
// decides whether to stop, and breakProcess then reads commands until one clears mProgramPaused.
// Breakpoints are kept in a list of their own and mirrored into the loaded blocks, so both sides
// must change together. Stepping rests on two shared values, mBreakOnNextStatement and
// mStackPopBreakIndex.
TelnetDebugger* gTelnetDebugger = nullptr;

// A node of the list that starts at mBreakpoints, which owns it. The file name and line together
// identify it; setBreakpoint and addCodeBlock keep two nodes from sharing both.
struct TelnetDebugger::Breakpoint
{
   // Interned, so findBreakpoint and addCodeBlock compare the pointer and not the characters.
   InternedString fileName = nullptr;
   // The line asked for while the file is not loaded, then the line the block really stops on. A
   // line below 1 is stored as 0.
   U32 lineNumber = 0;
   // Hits with a true condition needed for one stop: with 3, the first two run on and the third
   // stops; 0 and 1 both stop on every such hit.
   S32 passCount = 0;
   S32 curCount = 0;
   char* testExpression = nullptr;   // heap copy of the condition
   bool clearOnHit = false;
   Breakpoint* next = nullptr;
};

// A connection at the door: its socket, peer and share, and what it sent
// while it waits for the password.
struct TelnetDebugger::Visitor : TelnetDoor::Guest
{
   // Cleared when the password is right. The visitor then stays in mVisitors as the client, and
   // poll no longer reads it for a password.
   bool waiting = true;
   // Raw bytes without a terminating zero; length tells how many are valid.
   char buffer[TelnetDebugger::ReceiveBufferSize];
   U32 length = 0;
   bool waitingForPassword() const override { return waiting; }
};

namespace
{
   // Holds a full receive buffer and a terminating zero. In processInput a line of
   // ReceiveBufferSize - 1 characters gets '\n' and then the zero at index ReceiveBufferSize.
   const U32 LineTextSize = TelnetDebugger::ReceiveBufferSize + 1;

   // Receives one call of processInput makes at most: a client that keeps
   // sending faster than its lines are handled cannot hold the main loop;
   // what it sends beyond this waits for the next call.
   const U32 MaxReceivesPerCall = 16;

   // A free function that forwards to the instance, as the hooks below do; shutDown passes the
   // same function again to detach it.
   void debuggerOutput(ConsoleLevel, const char* text)
   {
      if (gTelnetDebugger)
         gTelnetDebugger->onConsoleOutput(text);
   }

   void hookAddCodeBlock(CodeBlock* block)
   {
      if (gTelnetDebugger)
         gTelnetDebugger->addCodeBlock(block);
   }

   void hookPushStackFrame()
   {
      if (gTelnetDebugger)
         gTelnetDebugger->pushStackFrame();
   }

   void hookPopStackFrame()
   {
      if (gTelnetDebugger)
         gTelnetDebugger->popStackFrame();
   }

   void hookExecutionStopped(CodeBlock* block, U32 line)
   {
      if (gTelnetDebugger)
         gTelnetDebugger->executionStopped(block, line);
   }

   // The loaded code block of a file; breakpoints look it up each time, so
   // a block that was replaced or freed is never touched.
   CodeBlock* blockOf(InternedString fileName)
   {
      // Null is an ordinary argument here: dumpBreakableList passes on the result of a string
      // table lookup unchecked.
      return fileName ? CodeBlock::find(fileName) : nullptr;
   }

   // Conditions come from strDuplicate, so they go back through memFree and not delete. Null is
   // accepted.
   void freeBreakpointMemory(char* expression)
   {
      if (expression)
         memFree(expression);
   }

   // Signed, because callers subtract 1 from it and compare it with a step index that is -1 when
   // no step is pending.
   S32 frameDepth()
   {
      return S32(gEvalState.getFrameCount());
   }
}

// ---------------------------------------------------------------------------
// Life

TelnetDebugger::TelnetDebugger()
   : TelnetDoor(HostLedger::Debugger, "Debugger", "",
                Bounds{MaxWaitingClients, MaxWaitingClients + 1, MaxWaitingPerAddress, MaxClientsPerAddress})
{
   mLineBuffer[0] = 0;
}

TelnetDebugger::~TelnetDebugger()
{
   // Goes before setBreakOnAll(false), which puts back the instruction of every breakpoint still
   // in the list; with the list empty it leaves none behind.
   removeAllBreakpoints();
   if (mBreakOnNextStatement)
      setBreakOnAll(false);
   closeDoor();
   // The client is in this list too and mClientSocket is the same handle as its visitor's socket,
   // so closing the visitors closes it once.
   for (Visitor* visitor : mVisitors)
   {
      if (visitor->socket != -1)
         Sockets::closeHandle(visitor->socket);
      delete visitor;
   }
   mVisitors.clear();
}

void TelnetDebugger::startUp()
{
   if (gTelnetDebugger)
      return;
   gTelnetDebugger = V_NEW TelnetDebugger;
   Con::attachOutput(debuggerOutput);
   CodeBlock::smDebugHooks.addCodeBlock = hookAddCodeBlock;
   // The frame hooks only matter to a connected client (stepping): they are
   // set while one is connected, and script calls skip them otherwise.
   CodeBlock::smDebugHooks.executionStopped = hookExecutionStopped;
   // Lets scripts read the protocol version from a variable.
   Con::evalFormatted("$dbgVersion = %d;", S32(ProtocolVersion));
}

void TelnetDebugger::shutDown()
{
   if (!gTelnetDebugger)
      return;
   Con::detachOutput(debuggerOutput);
   // Replaces every hook in one go, also the frame hooks a connected client had set, before the
   // instance they forward to is deleted.
   CodeBlock::smDebugHooks = CodeBlockDebugHooks();
   delete gTelnetDebugger;
   gTelnetDebugger = nullptr;
}

// ---------------------------------------------------------------------------
// Connection

void TelnetDebugger::setParameters(S32 port, const char* password, bool waitForClient)
{
   // The listener is closed and opened anew on every call, also when the port is unchanged.
   closeDoor();
   mPort = port;
   // A port another program holds gives no listener, and so no client to
   // wait for.
   if (port != 0 && port != -1)
      openDoor(U16(port), "TelnetDebugger::setParameters");
   strCopyN(mPassword, password ? password : "", PasswordLength);
   // Ends the copy when the password has PasswordLength characters or more.
   mPassword[PasswordLength] = 0;
   mWaitForClient = waitForClient;

   if (!mWaitForClient)
      return;
   // Waiting without a port to listen on would never end.
   if (!isDoorOpen())
   {
      Con::error("TelnetDebugger::setParameters - not listening on port %d; not waiting for a client.", port);
      return;
   }
   // A right password alone does not end the wait. With mWaitForClient set, readPassword goes to
   // Initialize, and CONTINUE or STEPIN then leads to Connected, so the client can place
   // breakpoints before the script goes on. If the client is lost before that, the loop waits for
   // another.
   while (mState != Connected)
   {
      Platform::sleep(10);
      poll();
   }
}

void TelnetDebugger::poll()
{
   acceptWaiting();
   U32 now = Platform::getRealMilliseconds();
   // The calls in this loop may close visitors, even others than the current one, but do not erase
   // them, so the index stays valid. sweepVisitors frees them afterwards.
   for (size_t i = 0; i < mVisitors.size(); i++)
   {
      Visitor* visitor = mVisitors[i];
      if (passwordOverdue(visitor, now))
         closeVisitor(visitor);
      else if (visitor->socket != -1 && visitor->waiting)
         readPassword(visitor);
      // A connection past its share's bounds (the lines it caused) goes.
      if (visitor->socket != -1 && visitor->share.barredReason())
         closeVisitor(visitor);
   }
   sweepVisitors();

   if (hasClient())
   {
      {
         // What the client's input prints is its doing, and its share's.
         TransportAddress peer = mClient->peer;
         // Uses a local copy of the address because handling input can free the client's Visitor:
         // an EVAL of dbgDisconnect() reaches sweepVisitors while this scope is still open.
         Con::RemoteLineScope scope(&peer, mClient->share.serial());
         processInput();
      }
      if (hasClient() && mClient->share.barredReason())
         closeClient();
      // closeClient leaves the breakpoint list alone, so a client lost while its input was handled
      // has its breakpoints taken out here.
      if (!hasClient())
         removeAllBreakpoints();
   }
}

void TelnetDebugger::forEachGuest(const std::function<void(Guest*)>& visit)
{
   // The client stays in mVisitors after its password, so it is visited along with those still
   // waiting.
   for (Visitor* visitor : mVisitors)
      visit(visitor);
}

TelnetDoor::Guest* TelnetDebugger::welcome(S32 socket, const TransportAddress& peer, HostLedger::Share& share,
                                           const char** why)
{
   // One client at a time: while one is there, a new connection is not
   // taken.
   if (hasClient())
   {
      *why = "a client is connected";
      // Returns before the share is moved or the socket stored, so nothing of the refused
      // connection is kept here.
      return nullptr;
   }
   Con::print("Debugger connection from %i.%i.%i.%i", peer.net[0], peer.net[1], peer.net[2], peer.net[3]);
   Visitor* visitor = V_NEW Visitor;
   visitor->socket = socket;
   visitor->peer = peer;
   visitor->share.moveFrom(share);
   // Without this a receive with no data would hold up the main loop; readPassword and
   // processInput count on WouldBlock to return early.
   Sockets::setBlockingMode(socket, false);
   mVisitors.push_back(visitor);
   // There is no client at this point, so no Initialize or Connected state is overwritten.
   mState = PasswordWait;
   return visitor;
}

void TelnetDebugger::letGo(Guest* guest)
{
   closeVisitor(static_cast<Visitor*>(guest));
}

// Closes the socket and marks the visitor with -1, but leaves it in mVisitors so that callers can
// be looping over the list. The client goes through closeClient, which also resets the hooks, the
// input buffer and the stepping state.
void TelnetDebugger::closeVisitor(Visitor* visitor)
{
   if (visitor == mClient)
   {
      closeClient();
      return;
   }
   if (visitor->socket != -1)
      Sockets::closeHandle(visitor->socket);
   visitor->socket = -1;
}

void TelnetDebugger::sweepVisitors()
{
   for (size_t i = 0; i < mVisitors.size();)
   {
      Visitor* visitor = mVisitors[i];
      if (visitor->socket != -1)
      {
         i++;
         continue;
      }
      // The visitors behind it move down one place, so i already points at the next one and is not
      // advanced.
      mVisitors.erase(mVisitors.begin() + std::ptrdiff_t(i));
      delete visitor;
   }
   // With a client present the state is kept, since the list alone cannot tell Initialize from
   // Connected.
   if (!hasClient())
      mState = mVisitors.empty() ? NotConnected : PasswordWait;
}

// Gathers bytes in the visitor's own buffer until a whole line is there, over several polls if
// need be. The outcome is one of three: the visitor becomes the client, is closed, or goes on
// waiting.
void TelnetDebugger::readPassword(Visitor* visitor)
{
   Con::RemoteLineScope scope(&visitor->peer, visitor->share.serial());
   // Each pass looks at the buffered bytes before it receives more, so what the last permitted
   // receive brings is looked at in the next poll.
   for (U32 receives = 0; receives < MaxReceivesPerCall && visitor->socket != -1; receives++)
   {
      // The first complete line is the password: leading line ends and
      // zeros are skipped, zeros inside the line stand for '_'.
      U32 start = 0;
      while (start < visitor->length &&
             (visitor->buffer[start] == 0 || visitor->buffer[start] == '\n' || visitor->buffer[start] == '\r'))
         start++;
      U32 end = start;
      while (end < visitor->length && visitor->buffer[end] != '\n' && visitor->buffer[end] != '\r')
      {
         if (visitor->buffer[end] == 0)
            visitor->buffer[end] = '_';
         end++;
      }
      // Stopping short of length means a line end was found; otherwise the line is incomplete and
      // more must be received.
      if (end < visitor->length)
      {
         char line[LineTextSize];
         U32 lineLength = end - start;
         memcpy(line, visitor->buffer + start, lineLength);
         line[lineLength] = 0;
         // Both the line and the password must be non-empty and agree in their first
         // PasswordLength characters. With an empty password set, no line is accepted.
         bool right = line[0] && mPassword[0] && strCompareN(line, mPassword, PasswordLength) == 0;
         memset(line, 0, lineLength);
         if (!right)
         {
            // Goes straight to the visitor's socket, because send() writes to the client's and
            // this visitor is not the client. 21 is the length of the text without its terminating
            // zero.
            Sockets::sendStream(visitor->socket, reinterpret_cast<const U8*>("PASS WrongPassword.\r\n"), 21);
            memset(visitor->buffer, 0, visitor->length);
            closeVisitor(visitor);
            return;
         }
         // The client: what it sent after the password is its first input.
         mClient = visitor;
         visitor->waiting = false;
         // A second copy of the handle, used for sending and receiving; closeClient resets both.
         mClientSocket = visitor->socket;
         // For "\r\nabc\r\n" length is 7, start 2 and end 5, so 7 - 6 = 1 byte is carried over:
         // the '\n', which processInput skips as a leading line end.
         mCurPos = visitor->length - (end + 1);
         memcpy(mLineBuffer, visitor->buffer + end + 1, mCurPos);
         // Must come after the copy into mLineBuffer, as it wipes the password together with the
         // bytes that followed it.
         memset(visitor->buffer, 0, visitor->length);
         visitor->length = 0;
         // Initialize holds the loop in setParameters until CONTINUE or STEPIN. mWaitForClient
         // stays set, so a client that connects later also starts there.
         mState = mWaitForClient ? Initialize : Connected;
         CodeBlock::smDebugHooks.pushStackFrame = hookPushStackFrame;
         CodeBlock::smDebugHooks.popStackFrame = hookPopStackFrame;
         send("PASS Connected.\r\n");
         // The others waiting came second: they are closed.
         for (Visitor* other : mVisitors)
            if (other != visitor)
               closeVisitor(other);
         return;
      }
      // Checked before the receive, which would otherwise be asked for 0 bytes. Skipped leading
      // line ends take up room in the buffer as well.
      if (visitor->length >= ReceiveBufferSize)
      {
         Con::error("TelnetDebugger - a line longer than %d bytes arrived; the connection is closed.",
                    S32(ReceiveBufferSize - 1));
         closeVisitor(visitor);
         return;
      }
      S32 count = 0;
      SocketStatus status = Sockets::receiveStream(visitor->socket, reinterpret_cast<U8*>(visitor->buffer + visitor->length),
                                                   ReceiveBufferSize - visitor->length, &count);
      if (status == SocketStatus::WouldBlock)
         return;
      // Ok with no bytes is treated as the end of the connection, just like an error. The last
      // test keeps length within the buffer.
      if (status != SocketStatus::Ok || count <= 0 || U32(count) > ReceiveBufferSize - visitor->length)
      {
         closeVisitor(visitor);
         return;
      }
      visitor->length += U32(count);
   }
}

// Can be called from script, even while the debugger is stopped or a condition is being evaluated,
// so callers further up the stack must look at hasClient() or find their breakpoint again
// afterwards.
void TelnetDebugger::disconnect()
{
   if (mState == NotConnected)
      return;
   removeAllBreakpoints();
   for (Visitor* visitor : mVisitors)
      closeVisitor(visitor);
   closeClient();
   sweepVisitors();
   // Ends the loop in breakProcess if the disconnect came from an expression evaluated during a
   // stop.
   mProgramPaused = false;
}

// Leaves the breakpoints and mProgramPaused as they are; breakProcess notices the loss through
// hasClient() and cleans up. A second call finds the socket at -1 and closes nothing.
void TelnetDebugger::closeClient()
{
   if (mClientSocket != -1)
      Sockets::closeHandle(mClientSocket);
   mClientSocket = -1;
   // Marks the visitor for sweepVisitors, which frees it later; it is not deleted here because
   // callers may still be walking the list.
   if (mClient)
      mClient->socket = -1;
   mClient = nullptr;
   bool waiting = false;
   for (Visitor* visitor : mVisitors)
      waiting = waiting || (visitor->socket != -1 && visitor->waiting);
   mState = waiting ? PasswordWait : NotConnected;
   CodeBlock::smDebugHooks.pushStackFrame = nullptr;
   CodeBlock::smDebugHooks.popStackFrame = nullptr;
   // Drops unread input, so nothing of it is taken for the next client's commands.
   mCurPos = 0;
   // No stepping survives the client.
   if (mBreakOnNextStatement)
      setBreakOnAll(false);
   // -1 means that no return from a function is awaited.
   mStackPopBreakIndex = -1;
}

// Does nothing without a client, so callers need not check first. The terminating zero is not
// sent.
void TelnetDebugger::send(const char* text)
{
   if (mClientSocket != -1)
      Sockets::sendStream(mClientSocket, reinterpret_cast<const U8*>(text), U32(strLength(text)));
}

void TelnetDebugger::sendFormatted(const char* format, ...)
{
   // Room for a file name as long as a whole input line.
   char buffer[ReceiveBufferSize * 2 + 64];
   va_list args;
   va_start(args, format);
   strFormatV(buffer, sizeof(buffer), format, args);
   va_end(args);
   send(buffer);
}

void TelnetDebugger::onConsoleOutput(const char* text)
{
   // Nothing is shown to a client that has not given the password, and the
   // client is served by the main thread only.
   if (mState != Initialize && mState != Connected)
      return;
   if (!Con::isMainThread())
      return;
   // Each message goes out as one line marked COUT, which tells it apart from replies to commands.
   send("COUT ");
   send(text);
   send("\r\n");
}

// ---------------------------------------------------------------------------
// Input

void TelnetDebugger::processInput()
{
   // Buffered lines are handled before each receive. This matters on the first pass too, since
   // readPassword may have left commands behind the password.
   for (U32 receives = 0;; receives++)
   {
      // Handle every complete line in the buffer.
      while (mCurPos > 0)
      {
         U32 skip = 0;
         while (skip < mCurPos && (mLineBuffer[skip] == 0 || mLineBuffer[skip] == '\n' || mLineBuffer[skip] == '\r'))
            skip++;
         if (skip)
         {
            memmove(mLineBuffer, mLineBuffer + skip, mCurPos - skip);
            mCurPos -= skip;
         }
         U32 end = 0;
         while (end < mCurPos && mLineBuffer[end] != '\n' && mLineBuffer[end] != '\r')
         {
            // Keeps a zero byte from ending the line early for the string functions in
            // processLine.
            if (mLineBuffer[end] == 0)
               mLineBuffer[end] = '_';
            end++;
         }
         if (end == mCurPos)
            break;   // no complete line yet

         // Take the line out of the buffer before handling it: handling may
         // stop the program, and the stop loop reads more input.
         char line[LineTextSize];
         U32 length = end + 1;
         memcpy(line, mLineBuffer, end);
         // Whichever line end arrived, the line now ends in '\n', as the comparisons in
         // processLine expect. "BRKNEXT\r\n" gives end 7 and the line "BRKNEXT\n"; the '\n' left
         // in the buffer is skipped in the next pass.
         line[end] = '\n';
         line[length] = 0;
         memmove(mLineBuffer, mLineBuffer + length, mCurPos - length);
         mCurPos -= length;

         // A CONTINUE or step does not end this loop: lines already buffered behind it are still
         // handled before breakProcess sees that mProgramPaused was cleared.
         processLine(line, length);
         if (!hasClient())
            return;
      }

      if (mCurPos >= ReceiveBufferSize)
      {
         Con::error("TelnetDebugger - a line longer than %d bytes arrived; the connection is closed.",
                    S32(ReceiveBufferSize - 1));
         closeClient();
         return;
      }
      // Unlike in readPassword, the lines from the last permitted receive have been handled by
      // now; an incomplete rest stays in mLineBuffer.
      if (receives == MaxReceivesPerCall)
         return;
      S32 count = 0;
      SocketStatus status = Sockets::receiveStream(mClientSocket, reinterpret_cast<U8*>(mLineBuffer + mCurPos),
                                                   ReceiveBufferSize - mCurPos, &count);
      if (status == SocketStatus::WouldBlock)
         return;
      if (status != SocketStatus::Ok || count <= 0 || U32(count) > ReceiveBufferSize - mCurPos)
      {
         closeClient();
         return;
      }
      mCurPos += U32(count);
   }
}

// Tries the commands in turn; a form with arguments counts only if every field was read. "BRKSET
// main.cs 12 false 3 $x > 1" fills five: file, line, clear flag, pass count and condition. Without
// a condition only four are read and the line ends up as invalid. "BRKCLRALL" does start like
// BRKCLR, but reads "ALL" as the file and no number, so it falls through to its own comparison.
void TelnetDebugger::processLine(char* line, U32 length)
{
   (void)length;
   if (!hasClient())
      return;

   // Conversions of one line cannot be longer than the line.
   char text[LineTextSize];
   char word[LineTextSize];
   char word2[LineTextSize];
   S32 a = 0;
   S32 b = 0;

   // CEVAL posts its text as a console line event and gets no direct reply, while EVAL runs its
   // expression at once and answers with the result.
   if (sscanf(line, "CEVAL %2048[^\n]", text) == 1)
   {
      ConsoleLineEventData event;
      U32 textLength = U32(strLength(text));
      // Cuts the text so that it and its terminating zero fit in the event.
      if (textLength + 1 > sizeof(event.data))
         textLength = sizeof(event.data) - 1;
      memcpy(event.data, text, textLength);
      event.data[textLength] = 0;
      event.header.size = U16(ConsoleLineEventData::HeaderSize + textLength + 1);
      Sockets::postEvent(&event);
   }
   else if (sscanf(line, "BRKVARSET %2048s %d %2048[^\n]", word, &a, text) == 3)
      send("addVariableBreakpoint\r\n");
   else if (sscanf(line, "BRKVARCLR %2048s", word) == 1)
      send("removeVariableBreakpoint\r\n");
   else if (sscanf(line, "BRKSET %2048s %d %2048s %d %2048[^\n]", word, &a, word2, &b, text) == 5)
      setBreakpoint(word, a, strToBool(word2), b, text);
   else if (sscanf(line, "BRKCLR %2048s %d", word, &a) == 2)
      removeBreakpoint(word, a);
   else if (!strCompare(line, "BRKCLRALL\n"))
      removeAllBreakpoints();
   else if (!strCompare(line, "BRKNEXT\n"))
   {
      // Ignored before CONTINUE has been given and during a stop, where the step commands do this
      // job.
      if (mState == Connected && !mProgramPaused)
         setBreakOnAll(true);
   }
   else if (!strCompare(line, "CONTINUE\n"))
      continueExecution();
   else if (!strCompare(line, "STEPIN\n"))
      stepIn();
   else if (mState == Connected && !strCompare(line, "STEPOVER\n"))
      stepOver();
   else if (mState == Connected && !strCompare(line, "STEPOUT\n"))
      stepOut();
   else if (sscanf(line, "EVAL %2048s %d %2048[^\n]", word, &a, text) == 3)
      evaluate(word, a, text);
   else if (!strCompare(line, "FILELIST\n"))
      dumpFileList();
   else if (sscanf(line, "BREAKLIST %2048s", word) == 1)
      dumpBreakableList(word);
   else
      send("DBGERR Invalid command!\r\n");
}

// ---------------------------------------------------------------------------
// Running and stepping

void TelnetDebugger::continueExecution()
{
   // Ends the wait in setParameters. The program was not stopped at a statement, so no RUNNING is
   // sent.
   if (mState == Initialize)
   {
      mState = Connected;
      return;
   }
   setBreakOnAll(false);
   mStackPopBreakIndex = -1;
   mProgramPaused = false;
   send("RUNNING\r\n");
}

void TelnetDebugger::stepIn()
{
   // Done before the state is checked, so a STEPIN that ends the wait in setParameters stops at
   // the first statement run afterwards.
   setBreakOnAll(true);
   mStackPopBreakIndex = -1;
   mProgramPaused = false;
   if (mState == Initialize)
   {
      mState = Connected;
      return;
   }
   send("RUNNING\r\n");
}

void TelnetDebugger::stepOver()
{
   setBreakOnAll(true);
   // Remembers the present depth, so that calls made by the statement run without stopping:
   // pushStackFrame turns the breaks off above this depth, and popStackFrame turns them on again
   // on the way back.
   mStackPopBreakIndex = frameDepth();
   mProgramPaused = false;
   send("RUNNING\r\n");
}

void TelnetDebugger::stepOut()
{
   setBreakOnAll(false);
   S32 depth = frameDepth();
   // At depth 3 the index is 2: nothing stops until popStackFrame sees this frame go, then the
   // next statement does. At depth 1 there is no frame to return to, so the program runs on to the
   // next breakpoint.
   mStackPopBreakIndex = depth > 1 ? depth - 1 : -1;
   mProgramPaused = false;
   send("RUNNING\r\n");
}

void TelnetDebugger::pushStackFrame()
{
   if (!hasClient())
      return;
   // While stepping over at depth 3, a call that makes the depth 4 gives 3 < 4 and the breaks go
   // off. STEPIN leaves the index at -1, so its breaks stay on.
   if (mBreakOnNextStatement && mStackPopBreakIndex >= 0 && mStackPopBreakIndex < frameDepth())
      setBreakOnAll(false);
}

void TelnetDebugger::popStackFrame()
{
   if (!hasClient())
      return;
   // With index 3, a pop seen at depth 5 gives 3 >= 4 and changes nothing; one seen at depth 4
   // gives 3 >= 3 and turns the breaks on again.
   if (mStackPopBreakIndex >= 0 && mStackPopBreakIndex >= frameDepth() - 1)
      setBreakOnAll(true);
}

void TelnetDebugger::executionStopped(CodeBlock* block, U32 line)
{
   // Script run by a condition or an EVAL during a stop can reach break instructions itself; those
   // are passed over, so stops do not nest.
   if (mProgramPaused)
      return;
   // A step or BRKNEXT stops here without looking for a breakpoint, so a breakpoint on the same
   // line does not count this as a hit.
   if (mBreakOnNextStatement)
   {
      setBreakOnAll(false);
      breakProcess();
      return;
   }
   Breakpoint* bp = block ? findBreakpoint(block->name, line) : nullptr;
   if (!bp)
      return;

   // Set while the condition runs, so that a breakpoint in a function it calls does not stop the
   // program.
   mProgramPaused = true;
   InternedString fileName = bp->fileName;
   U32 lineNumber = bp->lineNumber;
   // Overwritten first, so a condition that fails to assign a value does not leave the previous
   // breakpoint's result to be read below.
   Con::writeVariable("$Debug::result", "");
   Con::evalFormatted("$Debug::result = %s;", bp->testExpression ? bp->testExpression : "true");
   // The condition is script: it may have removed this breakpoint (by
   // disconnecting the client, or by loading its file again), so it is
   // looked up afresh.
   bp = findBreakpoint(fileName, lineNumber);
   if (bp && Con::readBoolVariable("$Debug::result", false))
   {
      bp->curCount++;
      if (bp->curCount >= bp->passCount)
      {
         // Reset before the stop, because bp may be freed by the removal below or by a command
         // given during breakProcess; it is not used after that.
         bp->curCount = 0;
         if (bp->clearOnHit)
            removeBreakpoint(bp->fileName, bp->lineNumber);
         breakProcess();
      }
   }
   mProgramPaused = false;
}

// Blocks the script where it stands and returns when CONTINUE, a step command or a disconnect has
// cleared mProgramPaused. poll is not called meanwhile, so new connections wait.
void TelnetDebugger::breakProcess()
{
   sendBreak();
   mProgramPaused = true;
   while (mProgramPaused)
   {
      if (!hasClient())
      {
         // The client went away: forget its breakpoints and run on.
         removeAllBreakpoints();
         setBreakOnAll(false);
         mStackPopBreakIndex = -1;
         mProgramPaused = false;
         break;
      }
      Platform::sleep(10);
      TransportAddress peer = mClient->peer;
      // Takes a copy of the address for the same reason as poll: the input handled next can free
      // the client's Visitor.
      Con::RemoteLineScope scope(&peer, mClient->share.serial());
      processInput();
   }
}

void TelnetDebugger::sendBreak()
{
   std::string report = "BREAK";
   char number[16];
   for (S32 i = S32(gEvalState.getFrameCount()) - 1; i >= 0; i--)
   {
      VariableTable* frame = gEvalState.stack[U32(i)];
      CodeBlock* code = frame->code;
      const char* file = code && code->name && code->name[0] ? code->name : "<none>";
      U32 line = 0;
      // Only the blocks of files carry a line table the debugger can read.
      if (code && code->name)
      {
         U32 opcode;
         code->findBreakLine(frame->ip, line, opcode);
      }
      report += ' ';
      report += file;
      strFormat(number, sizeof(number), " %d ", S32(line));
      report += number;

      Namespace* ns = frame->scopeNamespace;
      // The package is read from the parent of the frame's namespace and put in front, as in
      // "Package::Player::onAdd".
      if (ns && ns->getParent() && ns->getParent()->getPackage() && ns->getParent()->getPackage()[0])
      {
         report += ns->getParent()->getPackage();
         report += "::";
      }
      if (ns && ns->getName() && ns->getName()[0])
      {
         report += ns->getName();
         report += "::";
      }
      InternedString function = frame->scopeName;
      report += function && function[0] ? function : "<none>";
   }
   report += "\r\n";
   send(report.c_str());
}

void TelnetDebugger::evaluate(const char* tag, S32 frame, const char* expression)
{
   // Brings the frame number into range: at depth 3, frame 7 becomes 2 and -2 becomes 0. At depth
   // 0 the result is not used, and -1 is passed to runSource.
   S32 depth = frameDepth();
   if (frame >= depth)
      frame = depth - 1;
   if (frame < 0)
      frame = 0;

   // The return makes the expression's value the result of the run.
   std::string source = "return ";
   source += expression;
   source += ";";
   CodeBlock* block = V_NEW CodeBlock;
   // Without a frame to run in, the expression gets a frame of its own.
   const char* result = block->runSource(nullptr, source.c_str(), false, depth > 0 ? frame : -1);

   std::string reply = "EVALOUT ";
   // The client's tag is sent back unchanged, so it can match the answer to its question.
   reply += tag;
   reply += ' ';
   // An empty result is sent as two quote characters, so the reply still has a value after the
   // tag.
   reply += result && result[0] ? result : "\"\"";
   reply += "\r\n";
   send(reply.c_str());
}

void TelnetDebugger::dumpFileList()
{
   std::string reply = "FILELISTOUT ";
   bool first = true;
   for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile)
   {
      // Blocks without a name do not come from a file and cannot be named in a breakpoint.
      if (!walk->name)
         continue;
      if (!first)
         reply += ' ';
      reply += walk->name;
      first = false;
   }
   reply += "\r\n";
   send(reply.c_str());
}

void TelnetDebugger::dumpBreakableList(const char* fileName)
{
   // Names the client makes up are looked for, not added to the table.
   CodeBlock* block = blockOf(gStringTable->find(fileName));
   if (!block)
   {
      send("DBGERR No Such file!");
      return;
   }
   std::string reply = "BREAKLISTOUT ";
   reply += block->name;
   char number[32];
   // breakListSize counts single numbers and the list is sent in twos: a size of 6 gives 3 pairs.
   U32 pairs = block->breakListSize / 2;
   strFormat(number, sizeof(number), " %d", S32(pairs));
   reply += number;
   for (U32 i = 0; i < pairs; i++)
   {
      strFormat(number, sizeof(number), " %d %d", block->breakList[i * 2], block->breakList[i * 2 + 1]);
      reply += number;
   }
   reply += "\r\n";
   send(reply.c_str());
}

// ---------------------------------------------------------------------------
// Breakpoints

TelnetDebugger::Breakpoint* TelnetDebugger::findBreakpoint(InternedString fileName, U32 line)
{
   // Compares name pointers, so fileName must come from gStringTable; a plain copy of the text
   // would not be found.
   for (Breakpoint* walk = mBreakpoints; walk; walk = walk->next)
      if (walk->fileName == fileName && walk->lineNumber == line)
         return walk;
   return nullptr;
}

// Removes and frees the record only. A break instruction set for it must be cleared by the caller
// first, while bp->lineNumber can still be read.
void TelnetDebugger::unlinkBreakpoint(Breakpoint* bp)
{
   // Walks the links rather than the nodes, so the first breakpoint needs no special case.
   for (Breakpoint** link = &mBreakpoints; *link; link = &(*link)->next)
   {
      if (*link == bp)
      {
         *link = bp->next;
         break;
      }
   }
   freeBreakpointMemory(bp->testExpression);
   delete bp;
}

void TelnetDebugger::setBreakpoint(const char* fileName, S32 line, bool clear, S32 passCount, const char* condition)
{
   // Interned rather than just looked up, because a breakpoint may be set for a file that has not
   // been loaded yet.
   InternedString name = gStringTable->intern(fileName);
   U32 lineNumber = line > 0 ? U32(line) : 0;

   // Setting a breakpoint again replaces its settings and restarts its count, without a second
   // record or instruction.
   if (Breakpoint* existing = findBreakpoint(name, lineNumber))
   {
      freeBreakpointMemory(existing->testExpression);
      existing->testExpression = strDuplicate(condition, __FILE__, __LINE__);
      existing->passCount = passCount;
      existing->clearOnHit = clear;
      existing->curCount = 0;
      return;
   }

   if (CodeBlock* block = blockOf(name))
   {
      // A line without a statement moves the breakpoint: if 10 was asked for and 12 is found, the
      // client is sent BRKMOV with 10 and 12, and 12 is stored. 0 means there is no line to stop
      // on.
      U32 found = block->findFirstBreakLine(lineNumber);
      if (!found)
      {
         sendFormatted("BRKCLR %s %d\r\n", fileName, line);
         return;
      }
      if (found != lineNumber)
      {
         // The line it would move to already has a breakpoint. That one keeps its settings, and
         // the client is told that the requested one is gone.
         if (findBreakpoint(name, found))
         {
            sendFormatted("BRKCLR %s %d\r\n", fileName, line);
            return;
         }
         sendFormatted("BRKMOV %s %d %d\r\n", fileName, line, S32(found));
      }
      block->setBreakpoint(found);
      lineNumber = found;
   }

   // Reached also when the file is not loaded; the record then keeps the requested line until
   // addCodeBlock places it.
   Breakpoint* bp = V_NEW Breakpoint;
   bp->fileName = name;
   bp->lineNumber = lineNumber;
   bp->passCount = passCount;
   bp->clearOnHit = clear;
   bp->testExpression = strDuplicate(condition, __FILE__, __LINE__);
   bp->next = mBreakpoints;
   mBreakpoints = bp;
}

void TelnetDebugger::removeBreakpoint(const char* fileName, S32 line)
{
   InternedString name = gStringTable->find(fileName);
   // Maps lines below 1 to 0 as setBreakpoint does, so the same number finds the record again. A
   // name the string table does not know has no breakpoint.
   Breakpoint* bp = name ? findBreakpoint(name, line > 0 ? U32(line) : 0) : nullptr;
   if (!bp)
      return;
   if (CodeBlock* block = blockOf(name))
      block->clearBreakpoint(bp->lineNumber);
   unlinkBreakpoint(bp);
}

void TelnetDebugger::removeAllBreakpoints()
{
   while (mBreakpoints)
   {
      // Takes the head each time; unlinkBreakpoint moves mBreakpoints on, which ends the loop.
      Breakpoint* bp = mBreakpoints;
      if (CodeBlock* block = blockOf(bp->fileName))
         block->clearBreakpoint(bp->lineNumber);
      unlinkBreakpoint(bp);
   }
}

void TelnetDebugger::setBreakOnAll(bool on)
{
   // Kept as a flag too, because the loop below reaches only blocks loaded now; addCodeBlock uses
   // it for those loaded later.
   mBreakOnNextStatement = on;
   if (on)
   {
      for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile)
         walk->setAllBreaks();
      return;
   }
   for (CodeBlock* walk = CodeBlock::getCodeBlockList(); walk; walk = walk->nextFile)
      walk->clearAllBreaks();
   // clearAllBreaks also took out the instructions of the client's breakpoints, so they are set
   // again here; without this, every step would disable them.
   for (Breakpoint* bp = mBreakpoints; bp; bp = bp->next)
      if (CodeBlock* block = blockOf(bp->fileName))
         block->setBreakpoint(bp->lineNumber);
}

// Places the waiting breakpoints in a newly loaded block. A file loaded again may have its
// statements on other lines, so each breakpoint is checked anew and may be kept, moved or dropped,
// with the client told of the last two.
void TelnetDebugger::addCodeBlock(CodeBlock* block)
{
   if (!hasClient() || !block || !block->name)
      return;

   for (Breakpoint* bp = mBreakpoints; bp;)
   {
      // Read in advance, because bp may be freed below.
      Breakpoint* next = bp->next;
      if (bp->fileName == block->name)
      {
         U32 found = block->findFirstBreakLine(bp->lineNumber);
         if (!found)
         {
            sendFormatted("BRKCLR %s %d\r\n", bp->fileName, S32(bp->lineNumber));
            unlinkBreakpoint(bp);
         }
         else if (found == bp->lineNumber)
            block->setBreakpoint(found);
         else if (findBreakpoint(bp->fileName, found))
         {
            // Two breakpoints would end up on one line, so this one is dropped and the other
            // stays.
            sendFormatted("BRKCLR %s %d\r\n", bp->fileName, S32(bp->lineNumber));
            unlinkBreakpoint(bp);
         }
         else
         {
            sendFormatted("BRKMOV %s %d %d\r\n", bp->fileName, S32(bp->lineNumber), S32(found));
            // The record must take the new line as well, since executionStopped looks the
            // breakpoint up by the line the block reports.
            bp->lineNumber = found;
            block->setBreakpoint(found);
         }
      }
      bp = next;
   }
   // Lets a pending step or BRKNEXT stop in code loaded after it was requested.
   if (mBreakOnNextStatement)
      block->setAllBreaks();
}

// ---------------------------------------------------------------------------
// Script functions

ConsoleFunction(dbgSetParameters, void, 3, 4,
                "(int port, string password, bool waitForClient)Open a debug server port on the specified port, "
                "requiring the specified password, and optionally waiting for the debug client to connect.")
{
   // Port 0 or -1 stops listening.
   ScriptNumbers numbers("dbgSetParameters()");
   const S32 port = numbers.port(argv[1], true);
   // Nothing is changed if the port was not accepted. argv[0] is not an argument, so the optional
   // third one is there when argc is above 3.
   if (gTelnetDebugger && numbers.ok())
      gTelnetDebugger->setParameters(port, argv[2], argc > 3 ? strToBool(argv[3]) : false);
}

ConsoleFunction(dbgIsConnected, bool, 1, 1,
                "()Returns true if a script debugging client is connected else return false.")
{
   // False during Initialize too: a client that gave the password but has not yet sent CONTINUE or
   // STEPIN does not count as connected.
   return gTelnetDebugger && gTelnetDebugger->getState() == TelnetDebugger::Connected;
}

ConsoleFunction(dbgDisconnect, void, 1, 1, "()Forcibly disconnects any attached script debugging client.")
{
   if (gTelnetDebugger)
      gTelnetDebugger->disconnect();
}
