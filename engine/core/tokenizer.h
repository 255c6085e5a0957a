// Tokenizer: splits a text into whitespace-separated tokens. A double-quoted
// part is taken whole (without its quotes), "//" starts a comment that runs to
// the end of the line, and runs of line breaks are counted as lines.
#pragma once

#include "platform/types.h"

class Stream;

class Tokenizer
{
public:
   enum { MaxTokenLength = 1023 };

   Tokenizer();
   ~Tokenizer();

   // Reads the whole file (false when it cannot be opened).
   bool openFile(const char* path);
   // Reads the whole stream, from its start when it can seek. name is used in
   // messages.
   bool openFile(Stream* stream, const char* name = "");

   // Reads the next token. True when a token was read and text remains after
   // it: the last token of a text that ends right after it gives false while
   // tokenAvailable() is true. crossLines lets the scan pass line breaks;
   // otherwise a line break before a token ends the scan. With
   // assertAvailable, finding no token is an error. An unclosed quote is an
   // error too. Errors are reported as warnings, leave the message in
   // getError() and return false; the scan goes on after the bad line.
   // Tokens longer than MaxTokenLength characters are cut there.
   bool advanceToken(bool crossLines, bool assertAvailable = false);
   // Steps back: the previous token becomes the current one again, and the
   // next advanceToken returns it once more (true, also for the text's last
   // token) before moving on.
   void regressToken();
   // Moves to position, reads the token found there; the next advanceToken
   // returns that token again.
   void setCurrentPos(U32 position);
   // From position start (0 for the short form), advances until a token
   // equals text, ignoring letter case.
   bool findToken(U32 start, const char* text);
   bool findToken(const char* text) { return findToken(0, text); }

   const char* getToken() const { return mToken; }
   bool tokenAvailable() const { return mToken[0] != 0; }
   bool endOfFile() const { return mPosition >= mSize; }
   // Lines count from 0; a run of line breaks counts as one.
   U32 getCurrentLine() const { return mLine; }
   U32 getCurrentPos() const { return mPosition; }
   const char* getFileName() const { return mFileName; }
   // The message of the last failed advance ("" when it did not fail).
   const char* getError() const { return mError; }
   bool hasError() const { return mError[0] != 0; }

   // Position, line and token cleared.
   void reset();

   Tokenizer(const Tokenizer&) = delete;
   Tokenizer& operator=(const Tokenizer&) = delete;

private:
   void setText(char* text, U32 size);
   void fail(const char* message);
   U32 lineAt(U32 position) const;
   bool scan(bool crossLines, bool assertAvailable);

   char mFileName[1024];
   char* mText = nullptr;
   U32 mSize = 0;
   U32 mPosition = 0;
   U32 mLine = 0;
   U32 mPrevTokenStart = 0;
   U32 mTokenStart = 0;
   char mToken[MaxTokenLength + 1];
   bool mRepeat = false;
   bool mLastCrossLines = true;
   char mError[1200];
};
