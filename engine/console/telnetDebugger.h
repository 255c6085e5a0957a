// The telnet debugger: a remote debugging client sets breakpoints in the
// game's scripts, stops the interpreter at them, inspects the call stack,
// evaluates expressions in a stack frame and steps through the code, over one
// TCP connection with a line-based text protocol. One instance for the whole
// program; it serves one client at a time. While the interpreter is stopped
// the main thread stays inside the debugger, polling the client every 10 ms.
#pragma once

#include "platform/types.h"

class CodeBlock;

class TelnetDebugger
{
public:
   enum
   {
      PasswordLength = 32,
      ReceiveBufferSize = 2048,
      ProtocolVersion = 2,       // published to scripts as $dbgVersion
   };

   enum State
   {
      NotConnected = 0,
      PasswordWait = 1,          // client accepted, password awaited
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
   // Accepts a client and handles its input; once per main-loop pass.
   void poll();
   // Drops the client (and every breakpoint) when one is connected.
   void disconnect();

   // ---- calls from the interpreter
   void addCodeBlock(CodeBlock* block);
   void pushStackFrame();
   void popStackFrame();
   virtual void executionStopped(CodeBlock* block, U32 line);

   // Sends a console message to a client that has given the password.
   void onConsoleOutput(const char* text);

   State getState() const { return mState; }
   bool isListening() const { return mListenSocket != -1; }
   bool isInBreak() const { return mProgramPaused; }

   TelnetDebugger(const TelnetDebugger&) = delete;
   TelnetDebugger& operator=(const TelnetDebugger&) = delete;

private:
   struct Breakpoint;

   TelnetDebugger();
   virtual ~TelnetDebugger();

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
   S32 mListenSocket = -1;
   S32 mClientSocket = -1;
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
