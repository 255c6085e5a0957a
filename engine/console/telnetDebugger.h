// The telnet debugger: a remote debugging client sets breakpoints in the
// game's scripts, stops the interpreter at them, inspects the call stack,
// evaluates expressions in a stack frame and steps through the code, over one
// TCP connection with a line-based text protocol. One instance for the whole
// program; it serves one client at a time. While the interpreter is stopped
// the main thread stays inside the debugger, polling the client every 10 ms.
//
// Its door is the telnet console's (console/telnetDoor.h): connections that
// have not given the password yet wait side by side, bounded per host and
// in all, each for the door's password time-out, and what their input
// prints is limited and charged to their host's share. The first to give
// the password becomes the client; while a client is there, a new
// connection is closed at once.
#pragma once

#include "console/telnetDoor.h"
#include "platform/types.h"

#include <vector>

class CodeBlock;

class TelnetDebugger : private TelnetDoor
{
public:
   enum
   {
      PasswordLength = 32,
      ReceiveBufferSize = 2048,
      ProtocolVersion = 2,       // published to scripts as $dbgVersion
      // The door's bounds: connections waiting for the password, of all
      // hosts and of one, and in all (the client among them).
      MaxWaitingClients = 8,
      MaxWaitingPerAddress = 2,
      MaxClientsPerAddress = 4,
   };

   enum State
   {
      NotConnected = 0,
      PasswordWait = 1,          // connections accepted, the password awaited
      Initialize = 2,            // password right, waiting for CONTINUE or STEPIN
      Connected = 3,             // connected and running
   };

   // Creates the instance, attaches its console output consumer, installs
   // the interpreter hooks and sets $dbgVersion.
   static void startUp();
   // Removes the hooks and breakpoints, closes the sockets, frees the instance.
   static void shutDown();

   // Listens on port (0 or -1: stop listening) for clients giving password.
   // With waitForClient, returns only once a client has connected, given the
   // password and sent CONTINUE or STEPIN.
   void setParameters(S32 port, const char* password, bool waitForClient);
   // Accepts connections and handles their input; once per main-loop pass.
   void poll();
   // Drops the client (and every breakpoint) and the connections waiting.
   void disconnect();

   // ---- calls from the interpreter
   void addCodeBlock(CodeBlock* block);
   void pushStackFrame();
   void popStackFrame();
   virtual void executionStopped(CodeBlock* block, U32 line);

   // Sends a console message to a client that has given the password.
   void onConsoleOutput(const char* text);

   State getState() const { return mState; }
   bool isListening() const { return isDoorOpen(); }
   bool isInBreak() const { return mProgramPaused; }
   using TelnetDoor::setPasswordTimeout;

   TelnetDebugger(const TelnetDebugger&) = delete;
   TelnetDebugger& operator=(const TelnetDebugger&) = delete;

private:
   struct Breakpoint;
   struct Visitor;

   TelnetDebugger();
   virtual ~TelnetDebugger();

   // ---- the door's
   void forEachGuest(const std::function<void(Guest*)>& visit) override;
   Guest* welcome(S32 socket, const TransportAddress& peer, HostLedger::Share& share, const char** why) override;
   void letGo(Guest* guest) override;
   // Reads what a connection waiting for the password sent; at its first
   // line, it becomes the client or is closed.
   void readPassword(Visitor* visitor);
   void closeVisitor(Visitor* visitor);
   // Frees the closed visitors and sets the state from who is left.
   void sweepVisitors();
   bool hasClient() const { return mState == Initialize || mState == Connected; }

   // Reads and handles the client's complete lines until nothing more is
   // waiting; closes the connection on failure, end or an overlong line.
   void processInput();
   void processLine(char* line, U32 length);
   void closeClient();
   void send(const char* text);
   void sendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

   void setBreakpoint(const char* fileName, S32 line, bool clear, S32 passCount, const char* condition);
   void removeBreakpoint(const char* fileName, S32 line);
   void removeAllBreakpoints();
   void unlinkBreakpoint(Breakpoint* bp);
   Breakpoint* findBreakpoint(InternedString fileName, U32 line);
   void setBreakOnAll(bool on);
   void breakProcess();
   void sendBreak();
   void evaluate(const char* tag, S32 frame, const char* expression);
   void dumpFileList();
   void dumpBreakableList(const char* fileName);
   void continueExecution();
   void stepIn();
   void stepOver();
   void stepOut();

   S32 mPort = -1;
   S32 mClientSocket = -1;
   // The connections at the door: those waiting for the password, and the
   // client (its socket is mClientSocket).
   std::vector<Visitor*> mVisitors;
   Visitor* mClient = nullptr;
   char mPassword[PasswordLength + 1] = {};
   State mState = NotConnected;
   char mLineBuffer[ReceiveBufferSize];
   U32 mCurPos = 0;
   bool mWaitForClient = false;
   Breakpoint* mBreakpoints = nullptr;
   bool mProgramPaused = false;
   bool mBreakOnNextStatement = false;
   S32 mStackPopBreakIndex = -1;
};

// The one telnet debugger between startUp and shutDown, else null.
extern TelnetDebugger* gTelnetDebugger;
