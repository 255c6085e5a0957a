/*
 * Loads a whole text into one heap buffer and cuts it into tokens on demand. openFile fills the
 * buffer and hands it to setText, which owns it from then on and resets the reading state. scan
 * does the actual reading and records where the current and the previous token began. Stepping
 * back works by reading again: regressToken and setCurrentPos move the position, recount the line
 * with lineAt, scan once and set mRepeat, so that the next advanceToken hands out that same token
 * without moving.
 */
#include "core/tokenizer.h"

#include "core/fileStream.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   bool isLineBreak(char c)
   {
      return c == '\r' || c == '\n';
   }
}

Tokenizer::Tokenizer()
{
   // These arrays have no initial value in the class; a zero first byte makes each an empty
   // string.
   mFileName[0] = 0;
   mToken[0] = 0;
   mError[0] = 0;
}

Tokenizer::~Tokenizer()
{
   if (mText)
      V_FREE(mText);
}

// Takes ownership of text, which must come from V_ALLOC because it is released with V_FREE.
void Tokenizer::setText(char* text, U32 size)
{
   if (mText)
      V_FREE(mText);
   mText = text;
   mSize = size;
   reset();
}

bool Tokenizer::openFile(const char* path)
{
   FileStream stream;
   if (!path || !stream.openPath(path, File::Read))
      return false;
   return openFile(&stream, path);
}

bool Tokenizer::openFile(Stream* stream, const char* name)
{
   if (!stream)
      return false;
   if (stream->supports(Stream::StreamPosition))
      stream->seek(0);
   U32 size = stream->length();
   char* text = static_cast<char*>(V_ALLOC(size + 1));
   // Bytes a short stream does not deliver stay zero.
   std::memset(text, 0, size + 1);
   if (size > 0)
      stream->readBytes(size, text);
   strCopyN(mFileName, name ? name : "", sizeof(mFileName) - 1);
   mFileName[sizeof(mFileName) - 1] = 0;
   setText(text, size);
   return true;
}

void Tokenizer::reset()
{
   mPosition = 0;
   mLine = 0;
   mPrevTokenStart = 0;
   mTokenStart = 0;
   mToken[0] = 0;
   mRepeat = false;
   mError[0] = 0;
}

void Tokenizer::fail(const char* message)
{
   strCopyN(mError, message, sizeof(mError) - 1);
   mError[sizeof(mError) - 1] = 0;
   PlatformAssert::report(PlatformAssert::Warning, __FILE__, __LINE__, mError);
}

U32 Tokenizer::lineAt(U32 position) const
{
   U32 line = 0;
   bool inRun = false;
   for (U32 i = 0; i < position && i < mSize; i++)
   {
      bool lineBreak = isLineBreak(mText[i]);
      if (lineBreak && !inRun)
         line++;
      inRun = lineBreak;
   }
   return line;
}

bool Tokenizer::advanceToken(bool crossLines, bool assertAvailable)
{
   if (mRepeat)
   {
      // The token read again by regressToken or setCurrentPos counts as
      // read, the last token of the text too; only an empty one (a position
      // at the end) gives false.
      mRepeat = false;
      return tokenAvailable();
   }
   // Kept so that a later re-read treats line breaks as this call did.
   mLastCrossLines = crossLines;
   return scan(crossLines, assertAvailable);
}

bool Tokenizer::scan(bool crossLines, bool assertAvailable)
{
   mError[0] = 0;
   // The recorded start lies before any leading blanks and comments; reading from it again skips
   // them and finds the same token.
   mPrevTokenStart = mTokenStart;
   mTokenStart = mPosition;
   U32 length = 0;
   mToken[0] = 0;

   auto add = [&](char c) {
      // Characters past the longest token are dropped; the scan still
      // consumes them.
      if (length < MaxTokenLength)
         mToken[length++] = c;
   };
   // Counts characters seen, kept or not, so a cut token still ends like one.
   U32 seen = 0;

   while (mPosition < mSize)
   {
      char c = mText[mPosition];
      if (c == ' ' || c == '\t')
      {
         // The blank after a token is consumed with it, while a line break or comment there stays
         // unread.
         mPosition++;
         if (seen > 0)
            break;
         continue;
      }
      if (isLineBreak(c))
      {
         // Without crossLines the break is not consumed, so further such calls find no token
         // either.
         if (seen > 0 || !crossLines)
            break;
         while (mPosition < mSize && isLineBreak(mText[mPosition]))
            mPosition++;
         mLine++;
         continue;
      }
      if (c == '"')
      {
         U32 quoteLine = mLine;
         mPosition++;
         for (;;)
         {
            if (mPosition >= mSize)
            {
               mToken[0] = 0;
               fail(scratchFormat("End of file before quote closed.  Quote started: (%s: %d)", mFileName,
                                  S32(quoteLine)));
               return false;
            }
            char q = mText[mPosition];
            if (isLineBreak(q))
            {
               // Leave the line break for the next advance.
               mToken[0] = 0;
               fail(scratchFormat("End of line reached before end of quote.  Quote started: (%s: %d)",
                                  mFileName, S32(quoteLine)));
               return false;
            }
            mPosition++;
            if (q == '"')
               break;
            add(q);
            seen++;
         }
         // A quoted part ends the token, even an empty one.
         break;
      }
      if (c == '/' && mPosition + 1 < mSize && mText[mPosition + 1] == '/')
      {
         if (seen > 0)
            break;
         while (mPosition < mSize && !isLineBreak(mText[mPosition]))
            mPosition++;
         continue;
      }
      add(c);
      seen++;
      mPosition++;
   }
   mToken[length] = 0;

   if (length == 0 && assertAvailable)
   {
      fail(scratchFormat("Error parsing: %s at or around line: %d", mFileName, S32(mLine)));
      return false;
   }
   // In "a b" the first scan stops at position 2 and gives true; the second reads b, reaches the
   // size 3 and gives false.
   return length > 0 && mPosition < mSize;
}

void Tokenizer::regressToken()
{
   mPosition = mPrevTokenStart;
   mLine = lineAt(mPosition);
   // scan copies mTokenStart to mPrevTokenStart, so both end up equal and a second regressToken in
   // a row stays on this token.
   mTokenStart = mPrevTokenStart;
   mRepeat = false;
   advanceToken(mLastCrossLines);
   mRepeat = true;
}

void Tokenizer::setCurrentPos(U32 position)
{
   mPosition = position < mSize ? position : mSize;
   mLine = lineAt(mPosition);
   mRepeat = false;
   advanceToken(mLastCrossLines);
   mRepeat = true;
}

bool Tokenizer::findToken(U32 start, const char* text)
{
   if (!text)
      return false;
   mPosition = start < mSize ? start : mSize;
   mLine = lineAt(mPosition);
   mRepeat = false;
   do
   {
      advanceToken(true);
      // Tests the token instead of advanceToken's result, which is false for a last token that
      // ends the text.
      if (tokenAvailable() && strCompareNoCase(mToken, text) == 0)
         return true;
   } while (mPosition < mSize);
   return false;
}
