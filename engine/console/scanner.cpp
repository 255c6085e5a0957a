/*
 * Turns a script's text into tokens, one for each nextToken call, and converts string escapes to
 * bytes and back. setScanBuffer takes the text and resets the position; nextToken then skips
 * blanks and comments, picks a token by its first byte and steps over it through setToken. That
 * step also moves a separate read position forward in line-sized pieces, and reportSyntaxError
 * prints the text around that position, not around the token. String literals are copied and then
 * resolved by Con::resolveEscapes, and a malformed escape stops the stream until restart or
 * setScanBuffer. The state is file-level, so a second setScanBuffer abandons the scan in progress.
 */
#include "console/scanner.h"

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/parser.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace
{
   // The text comes to the scanner one line at a time (at most this many
   // bytes per hand-over); the syntax-error report points at the end of what
   // was handed over.
   const U32 HandOverLimit = 8192;

   // Borrowed from the caller of setScanBuffer, which must keep the bytes alive and unchanged
   // while tokens are still being read. It is never null, so the scan can rely on the terminating
   // zero as its end mark.
   const char* sText = "";
   U32 sLength = 0;
   U32 sPos = 0;       // next byte to scan
   U32 sHanded = 0;    // bytes handed over to the scanner (the read position)
   const char* sFileName = nullptr;
   S32 sLine = 1;
   // Set when a string holds a malformed escape; nextToken then answers TokEnd until restart or
   // setScanBuffer clears it.
   bool sEnded = false;
   // Stays set across setScanBuffer and restart, so a caller that wants the outcome of one parse
   // alone has to clear it first.
   bool sSyntaxError = false;
   // Written to $ScriptErrorHash and then raised by one, so a script can tell a new report from
   // the one before.
   S32 sErrorCounter = 1000;

   // Hands over the text up to the piece that holds byte index.
   void touch(U32 index)
   {
      // Each pass ends just after the next line feed, or after HandOverLimit bytes when the line
      // is longer. With the text "a\nbc\n", touch(0) moves sHanded to 2 and touch(2) moves it to
      // 5. An index at or past the end stops at sLength, and one already handed over changes
      // nothing.
      while (sHanded <= index && sHanded < sLength)
      {
         U32 limit = sHanded + HandOverLimit;
         if (limit > sLength)
            limit = sLength;
         const void* lf = memchr(sText + sHanded, '\n', limit - sHanded);
         sHanded = lf ? U32(static_cast<const char*>(lf) - sText) + 1 : limit;
      }
   }

   inline bool isLetter(char c)
   {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
   }
   inline bool isDigit(char c)
   {
      return c >= '0' && c <= '9';
   }
   inline bool isHexDigit(char c)
   {
      return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
   }
   inline bool isIdentStart(char c)
   {
      return isLetter(c) || c == '_';
   }
   inline bool isIdentChar(char c)
   {
      return isIdentStart(c) || isDigit(c);
   }
   // Colons belong to variable names only. In a plain word they end the token, so Foo::bar scans
   // as three tokens while $Foo::bar is one.
   inline bool isVarChar(char c)
   {
      return isIdentChar(c) || c == ':';
   }

   struct Keyword
   {
      const char* text;
      S32 token;
   };
   const Keyword sKeywords[] = {
      {"break", TokBreak},       {"case", TokCase},       {"continue", TokContinue},
      {"datablock", TokDatablock}, {"default", TokDefault}, {"do", TokDo},
      {"else", TokElse},         {"for", TokFor},         {"function", TokFunction},
      {"if", TokIf},             {"namespace", TokNamespace}, {"new", TokNew},
      {"or", TokOr},             {"package", TokPackage}, {"return", TokReturn},
      {"switch", TokSwitch},     {"while", TokWhile},
   };

   // A double- or single-quoted literal starting at sPos. Returns its length
   // including both quotes, or 0 when no complete literal starts here.
   U32 matchQuoted(char quote)
   {
      // Starts past the opening quote. The length returned spans both quotes: for "ab" the closing
      // quote is at sPos + 3, which gives 4.
      U32 i = sPos + 1;
      for (;;)
      {
         char c = sText[i];
         if (c == quote)
            return i + 1 - sPos;
         if (c == '\\')
         {
            // A backslash takes the following byte with it, so an escaped quote does not end the
            // literal. The terminator has to be caught here, because stepping two bytes would jump
            // over it and leave the text.
            char n = sText[i + 1];
            if (n == '\n' || n == 0)
               return 0;
            i += 2;
            continue;
         }
         // A raw line break makes the literal incomplete, so a string token never spans a line
         // feed and nextToken has no lines to count for one.
         if (c == '\r' || c == '\n' || c == 0)
            return 0;
         i++;
      }
   }

   // The byte touched is the one after the token, so the error point lies at or past the token's
   // end.
   void setToken(ScriptTokenValue& token, S32 type, U32 length)
   {
      token.type = type;
      sPos += length;
      touch(sPos);
   }

   // Hands the context around the read position to the report.
   void buildErrorContext(char* out, U32 outSize)
   {
      // Measures how far to go back (b) and forward (f) from the halt point, then copies. Both
      // directions share the budget counted in t, and the way back is served first, so a long run
      // before the halt can leave no room for the text after it.
      const U32 p = sHanded;
      const U32 maxTotal = 1016;
      U32 b = 1;
      U32 t = 1;
      U32 f = 0;
      bool full = false;
      while (b < p)
      {
         char c = sText[p - b];
         // A line break ends the context only beyond 256 bytes, so several short lines before the
         // halt are shown together.
         if ((c == '\r' || c == '\n') && b > 256)
            break;
         t++;
         b++;
         if (t >= maxTotal)
         {
            full = true;
            break;
         }
      }
      if (!full)
      {
         while (t < maxTotal && f < 512)
         {
            char c = sText[p + f];
            if (c == 0)
               break;
            if ((c == '\r' || c == '\n') && f > 256)
               break;
            t++;
            f++;
         }
      }
      if (b > 0)
         b--;
      // The forward scan began at the halt byte, which is copied separately between the marks, so
      // f now counts just what follows it: 3 scanned bytes leave 2.
      if (f > 0)
         f--;

      U32 w = 0;
      auto put = [&](char c) {
         // Drops bytes that do not fit and keeps one place free, so out[w] can still take the
         // terminator.
         if (w + 1 < outSize)
            out[w++] = c;
      };
      for (U32 i = p - b; i < p; i++)
         put(sText[i]);
      put('#');
      put('#');
      // The byte at the error point; at the end of the text it is the
      // terminator, which ends the context there.
      char at = p < sLength ? sText[p] : 0;
      if (at == 0)
      {
         out[w] = 0;
      }
      else
      {
         put(at);
         put('#');
         put('#');
         for (U32 i = p + 1; i <= p + f && i < sLength; i++)
            put(sText[i]);
         out[w] = 0;
      }

      // A carriage return not followed by a line feed becomes a line feed.
      for (U32 i = 0; out[i]; i++)
         if (out[i] == '\r' && out[i + 1] != '\n')
            out[i] = '\n';
   }
}

namespace ScriptScanner
{
   // A null text scans as an empty one and gives TokEnd at once. A null file name is kept as null
   // and makes reportSyntaxError print the message alone.
   void setScanBuffer(const char* text, const char* fileName)
   {
      sText = text ? text : "";
      sLength = U32(strlen(sText));
      sPos = 0;
      sHanded = 0;
      sLine = 1;
      sFileName = fileName;
      sEnded = false;
   }

   // Scanning resumes at the read position, so the unscanned rest of the piece already handed over
   // is dropped.
   void restart()
   {
      sPos = sHanded;
      sEnded = false;
   }

   const char* getCurrentFile()
   {
      return sFileName;
   }

   S32 getCurrentLine()
   {
      return sLine;
   }

   U32 readPosition()
   {
      return sHanded;
   }

   bool syntaxErrorFlag()
   {
      return sSyntaxError;
   }

   void clearSyntaxErrorFlag()
   {
      sSyntaxError = false;
   }

   void nextToken(ScriptTokenValue& token)
   {
      // Cleared on each call, so the value of the preceding token does not show through in a token
      // that sets none.
      token.intValue = 0;
      token.floatValue = 0.0;
      token.text = nullptr;
      if (sEnded)
      {
         token.type = TokEnd;
         return;
      }

      for (;;)
      {
         const char* s = sText + sPos;
         char c = s[0];
         switch (c)
         {
         case 0:
            // sPos stays on the terminator, so further calls answer TokEnd again. Handing over the
            // rest puts an error found at the end of the file at the very end of the text.
            touch(sLength);
            token.type = TokEnd;
            return;
         case ' ':
         case '\t':
         case '\v':
         case '\f':
            sPos++;
            continue;
         case '\r':
            // Not counted as a line, since in a CR LF pair the line feed does that.
            sPos++;
            continue;
         case '\n':
            sPos++;
            sLine++;
            continue;
         default:
            break;
         }

         // Comments.
         if (c == '/' && s[1] == '/')
         {
            // Stops on the line break, not past it, so that the main loop counts the line.
            U32 i = sPos + 2;
            while (sText[i] && sText[i] != '\r' && sText[i] != '\n')
               i++;
            sPos = i;
            continue;
         }
         if (c == '/' && s[1] == '*')
         {
            U32 i = sPos + 2;
            for (;;)
            {
               if (sText[i] == 0)
               {
                  // Both positions go to the end before the report, which shows the text around
                  // the read position; later calls then find only the terminator.
                  sPos = sLength;
                  touch(sLength);
                  reportSyntaxError("unexpected end of file found in comment");
                  token.type = TokEnd;
                  return;
               }
               if (sText[i] == '*' && sText[i + 1] == '/')
               {
                  i += 2;
                  break;
               }
               // Counted here because the main loop does not see the bytes inside the comment.
               if (sText[i] == '\n')
                  sLine++;
               i++;
            }
            sPos = i;
            continue;
         }

         // String literals.
         if (c == '"' || c == '\'')
         {
            U32 length = matchQuoted(c);
            if (length == 0)
            {
               // Only the quote is consumed, so the next call scans the bytes after it as ordinary
               // tokens.
               setToken(token, TokIllegal, 1);
               return;
            }
            // Takes the bytes between the quotes: "ab" has length 4, so 2 bytes from s + 1.
            // Escapes are resolved in this copy, which leaves the script's own text as it was.
            char* text = Compiler::copyString(s + 1, length - 2);
            setToken(token, c == '"' ? TokString : TokTaggedString, length);
            if (!Con::resolveEscapes(text))
            {
               // A malformed escape ends the token stream here.
               sEnded = true;
               token.type = TokEnd;
               return;
            }
            token.text = text;
            return;
         }

         // Variables (and what a sigil may otherwise start).
         if (c == '$' || c == '%')
         {
            if (isIdentStart(s[1]))
            {
               U32 n = 2;
               while (isVarChar(s[n]))
                  n++;
               // Trailing colons are given back: $a:: yields $a and then TokColonColon. The loop
               // stops at s[1] at the latest, which is a letter or an underscore.
               while (s[n - 1] == ':')
                  n--;
               token.text = gStringTable->intern(Compiler::copyString(s, n));
               setToken(token, TokVariable, n);
               return;
            }
            if (isDigit(s[1]))
            {
               // Digits that run into a letter, as in %1x, make one illegal token. Digits alone
               // fall through, so a%10 gives % here and 10 on the next call.
               U32 n = 2;
               while (isDigit(s[n]))
                  n++;
               if (isIdentStart(s[n]))
               {
                  while (isVarChar(s[n]))
                     n++;
                  setToken(token, TokIllegal, n);
                  return;
               }
            }
            if (s[1] == '=')
            {
               setToken(token, c == '$' ? TokStrEq : TokModAsn, 2);
               return;
            }
            setToken(token, c == '$' ? S32(TokIllegal) : S32('%'), 1);
            return;
         }

         // Words: keywords, true/false, concatenation words, identifiers.
         if (isIdentStart(c))
         {
            U32 n = 1;
            while (isIdentChar(s[n]))
               n++;
            // $ is not an identifier byte, so the word ends at six and the seventh is tested by
            // hand. This must come before the keyword table, which would take plain switch and
            // leave the $ behind.
            if (n == 6 && strncmp(s, "switch", 6) == 0 && s[6] == '$')
            {
               token.intValue = sLine;
               setToken(token, TokSwitchStr, 7);
               return;
            }
            // The length tests keep longer words out: TABLE has n = 5 and goes on to become an
            // identifier.
            if ((n == 2 && strncmp(s, "NL", 2) == 0) || (n == 3 && strncmp(s, "TAB", 3) == 0) ||
                (n == 3 && strncmp(s, "SPC", 3) == 0))
            {
               // Gives 10 for NL, 9 for TAB and 32 for SPC; the @ operator further down gives 0.
               token.intValue = s[0] == 'N' ? '\n' : (s[0] == 'T' ? '\t' : ' ');
               setToken(token, TokConcat, n);
               return;
            }
            for (const Keyword& k : sKeywords)
            {
               // Without the length test, a one-letter word such as f would match the first byte
               // of "for".
               if (strlen(k.text) == n && strncmp(s, k.text, n) == 0)
               {
                  token.intValue = sLine;
                  setToken(token, k.token, n);
                  return;
               }
            }
            if ((n == 4 && strncmp(s, "true", 4) == 0) || (n == 5 && strncmp(s, "false", 5) == 0))
            {
               token.intValue = n == 4 ? 1 : 0;
               setToken(token, TokInteger, n);
               return;
            }
            token.text = gStringTable->intern(Compiler::copyString(s, n));
            setToken(token, TokIdentifier, n);
            return;
         }

         // Numbers.
         if (isDigit(c))
         {
            // A hex digit must follow the x; otherwise 0x scans as the integer 0 and then the
            // identifier x.
            if (c == '0' && (s[1] == 'x' || s[1] == 'X') && isHexDigit(s[2]))
            {
               U32 n = 3;
               while (isHexDigit(s[n]))
                  n++;
               char* text = Compiler::copyString(s, n);
               // Skips the prefix. Going through U32 lets eight digits use all 32 bits: 0xFF gives
               // 255 and 0xFFFFFFFF gives -1. floatValue stays 0 for hex numbers.
               token.intValue = S32(U32(strtoull(text + 2, nullptr, 16)));
               setToken(token, TokInteger, n);
               return;
            }
            U32 n = 1;
            while (isDigit(s[n]))
               n++;
            bool isFloat = false;
            // The point counts only with a digit after it, so in 5.x the dot remains a token of
            // its own.
            if (s[n] == '.' && isDigit(s[n + 1]))
            {
               isFloat = true;
               n += 2;
               while (isDigit(s[n]))
                  n++;
            }
            if (s[n] == 'e' || s[n] == 'E')
            {
               // e looks ahead while n stays put, so an incomplete exponent is not consumed: 2e+
               // gives 2, then the identifier e, then +. With a complete one, 1e3 is a float even
               // without a point.
               U32 e = n + 1;
               if (s[e] == '+' || s[e] == '-')
                  e++;
               if (isDigit(s[e]))
               {
                  isFloat = true;
                  n = e + 1;
                  while (isDigit(s[n]))
                     n++;
               }
            }
            char* text = Compiler::copyString(s, n);
            if (isFloat)
            {
               token.floatValue = strtod(text, nullptr);
               setToken(token, TokFloat, n);
            }
            else
            {
               token.intValue = S32(strtol(text, nullptr, 10));
               // Keeps the value when it does not fit intValue: for 3000000000 this holds
               // 3000000000.0.
               token.floatValue = strtod(text, nullptr);
               setToken(token, TokInteger, n);
            }
            return;
         }

         // Operators.
         char n1 = s[1];
         // s[2] lies inside the text only when s[1] is not the terminator.
         char n2 = n1 ? s[2] : 0;
         // Within a case the longer operators that share a prefix come first: were >> tested
         // before >>=, the = would be left over as its own token. Single-character tokens stay
         // below TokIllegal, so the two kinds of code cannot clash.
         switch (c)
         {
         case '=':
            if (n1 == '=')
               return setToken(token, TokEq, 2);
            return setToken(token, '=', 1);
         case '!':
            if (n1 == '=')
               return setToken(token, TokNe, 2);
            // All three bytes are needed; in !$x the ! stands alone and the variable follows on
            // the next call.
            if (n1 == '$' && n2 == '=')
               return setToken(token, TokStrNe, 3);
            return setToken(token, '!', 1);
         case '>':
            if (n1 == '>' && n2 == '=')
               return setToken(token, TokShrAsn, 3);
            if (n1 == '>')
               return setToken(token, TokShr, 2);
            if (n1 == '=')
               return setToken(token, TokGe, 2);
            return setToken(token, '>', 1);
         case '<':
            if (n1 == '<' && n2 == '=')
               return setToken(token, TokShlAsn, 3);
            if (n1 == '<')
               return setToken(token, TokShl, 2);
            if (n1 == '=')
               return setToken(token, TokLe, 2);
            return setToken(token, '<', 1);
         case '&':
            if (n1 == '&')
               return setToken(token, TokAndAnd, 2);
            if (n1 == '=')
               return setToken(token, TokAndAsn, 2);
            return setToken(token, '&', 1);
         case '|':
            if (n1 == '|')
               return setToken(token, TokOrOr, 2);
            if (n1 == '=')
               return setToken(token, TokOrAsn, 2);
            return setToken(token, '|', 1);
         case '^':
            if (n1 == '=')
               return setToken(token, TokXorAsn, 2);
            return setToken(token, '^', 1);
         case ':':
            if (n1 == ':')
               return setToken(token, TokColonColon, 2);
            return setToken(token, ':', 1);
         case '-':
            if (n1 == '-')
               return setToken(token, TokMinusMinus, 2);
            if (n1 == '=')
               return setToken(token, TokMinusAsn, 2);
            return setToken(token, '-', 1);
         case '+':
            if (n1 == '+')
               return setToken(token, TokPlusPlus, 2);
            if (n1 == '=')
               return setToken(token, TokPlusAsn, 2);
            return setToken(token, '+', 1);
         case '*':
            if (n1 == '=')
               return setToken(token, TokMulAsn, 2);
            return setToken(token, '*', 1);
         case '/':
            if (n1 == '=')
               return setToken(token, TokDivAsn, 2);
            return setToken(token, '/', 1);
         case '@':
            token.intValue = 0;
            return setToken(token, TokConcat, 1);
         case '?':
         case '[':
         case ']':
         case '(':
         case ')':
         case '.':
         case ';':
         case '{':
         case '}':
         case ',':
         case '~':
            return setToken(token, c, 1);
         default:
            // One byte is consumed even here, so the scan moves on past a byte it does not know.
            return setToken(token, TokIllegal, 1);
         }
      }
   }

   void reportSyntaxError(const char* format, ...)
   {
      sSyntaxError = true;

      char message[1024];
      va_list args;
      va_start(args, format);
      // The finished message is printed below through "%s", so percent signs that came from the
      // script are shown and not read as formats.
      strFormatV(message, sizeof(message), format, args);
      va_end(args);

      if (!sFileName)
      {
         // Without a file name no context is printed and $ScriptError keeps its value, but the
         // error flag is already set.
         Con::errorOfType(ConsoleTypeScript, "%s", message);
         return;
      }

      Con::errorOfType(ConsoleTypeScript, "%s Line: %d - %s", sFileName, sLine, message);

      char context[1100];
      // The buffer holds the largest context: at most 1015 bytes from the shared budget, the halt
      // byte, four marks and the terminator.
      buildErrorContext(context, sizeof(context));
      Con::warnOfType(ConsoleTypeScript, ">>> Advanced script error report.  Line %d.", sLine);
      Con::warnOfType(ConsoleTypeScript, ">>> Some error context, with ## on sides of error halt:");
      Con::errorOfType(ConsoleTypeScript, "%s", context);
      Con::warnOfType(ConsoleTypeScript, ">>> Error report complete.\n");

      char scriptError[1024];
      const char* previous = Con::readVariable("$ScriptError");
      // New errors are appended to what the variable already holds, one to a line; nothing here
      // empties it.
      if (previous && previous[0])
         strFormat(scriptError, sizeof(scriptError), "%s\n%s Line: %d - Syntax error.", previous,
                   sFileName, sLine);
      else
         strFormat(scriptError, sizeof(scriptError), "%s Line: %d - Syntax error.", sFileName, sLine);
      Con::writeVariable("$ScriptError", scriptError);

      Con::writeIntVariable("$ScriptErrorHash", sErrorCounter);
      sErrorCounter++;
   }
}

// ---------------------------------------------------------------------------
// Escapes of string literals

namespace
{
   // Colour escapes \c0 .. \c9 skip the bytes 8, 9, 10 and 13.
   const U8 sColourBytes[10] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 14};

   // Answers -1 for other bytes, the terminator included, which is how resolveEscapes notices an
   // escape cut short.
   S32 hexValue(char c)
   {
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
         return c - 'A' + 10;
      return -1;
   }

   // The escaped form of one byte into out (at most 4 bytes); its length.
   U32 escapeByte(U8 c, char* out)
   {
      // Named escapes are tried first, then colours, then hex: 9 gives \t, 11 gives \c7 and 8
      // gives \x08. Bytes from 32 up, other than quotes and the backslash, pass unchanged. No
      // terminator is written, so callers must use the returned length.
      switch (c)
      {
      case '"':
      case '\'':
      case '\\':
         out[0] = '\\';
         out[1] = char(c);
         return 2;
      case '\r':
         out[0] = '\\';
         out[1] = 'r';
         return 2;
      case '\n':
         out[0] = '\\';
         out[1] = 'n';
         return 2;
      case '\t':
         out[0] = '\\';
         out[1] = 't';
         return 2;
      case 15:
         out[0] = '\\';
         out[1] = 'c';
         out[2] = 'r';
         return 3;
      default:
         break;
      }
      for (U32 d = 0; d < 10; d++)
      {
         if (sColourBytes[d] == c)
         {
            out[0] = '\\';
            out[1] = 'c';
            out[2] = char('0' + d);
            return 3;
         }
      }
      // 16 and 17 come out as \x10 and \x11, not as \cp and \co; resolveEscapes reads either
      // spelling as the same byte.
      if (c < 32)
      {
         static const char hex[] = "0123456789ABCDEF";
         out[0] = '\\';
         out[1] = 'x';
         out[2] = hex[c >> 4];
         out[3] = hex[c & 15];
         return 4;
      }
      out[0] = char(c);
      return 1;
   }
}

namespace Con
{
   // Works in place: an escape is at least as long as what replaces it, so w does not pass r and
   // no unread byte is overwritten. On false the text is left partly rewritten, so the caller has
   // to discard it.
   bool resolveEscapes(char* text)
   {
      U32 r = 0;
      U32 w = 0;
      while (text[r])
      {
         if (text[r] != '\\')
         {
            text[w++] = text[r++];
            continue;
         }

         const U32 escapeStart = r;
         char c = text[r + 1];
         U8 out;
         switch (c)
         {
         case 0:
            // A lone backslash at the very end stays as it is.
            text[w++] = '\\';
            r++;
            continue;
         case 'x':
         {
            S32 hi = hexValue(text[r + 2]);
            // The second digit is read only after a valid first one, since a bad first one may be
            // the terminator. \x41 gives 4 * 16 + 1 = 65.
            S32 lo = hi >= 0 ? hexValue(text[r + 3]) : -1;
            if (lo < 0)
               return false;
            out = U8(hi * 16 + lo);
            r += 4;
            break;
         }
         case 'c':
         {
            char d = text[r + 2];
            if (d >= '0' && d <= '9')
               out = sColourBytes[d - '0'];
            else if (d == 'r')
               out = 15;
            else if (d == 'p')
               out = 16;
            else if (d == 'o')
               out = 17;
            else
               return false;
            r += 3;
            // Only an escape at the very start of the text gets the extra byte: \c0 there becomes
            // the bytes 2 and 1, which fit in the three bytes just read.
            if (out == 1 && escapeStart == 0)
            {
               // Byte 1 at the start would read as a tagged string.
               text[w++] = 2;
            }
            break;
         }
         case 'n':
            out = '\n';
            r += 2;
            break;
         case 'r':
            out = '\r';
            r += 2;
            break;
         case 't':
            out = '\t';
            r += 2;
            break;
         default:
            // Another escaped byte stands for itself, which covers the quotes and the backslash;
            // \q gives q.
            out = U8(c);
            r += 2;
            break;
         }
         text[w++] = char(out);
      }
      text[w] = 0;
      return true;
   }

   void addEscapes(char* dst, U32 size, const char* src)
   {
      if (size == 0)
         return;
      U32 w = 0;
      for (const U8* s = reinterpret_cast<const U8*>(src); *s; s++)
      {
         char piece[4];
         U32 n = escapeByte(*s, piece);
         // Stops before a piece that does not fit whole together with the terminator, so no escape
         // is cut. With size 5, two letters and a line feed use 4 bytes, and a further line feed
         // is left out.
         if (w + n + 1 > size)
            break;
         memcpy(dst + w, piece, n);
         w += n;
      }
      dst[w] = 0;
   }

   U32 escapedLength(const char* src)
   {
      // Starts at 1 for the terminator, so the result is the size at which addEscapes drops
      // nothing: a letter and a line feed give 1 + 1 + 2 = 4.
      U32 total = 1;
      char piece[4];
      for (const U8* s = reinterpret_cast<const U8*>(src); *s; s++)
         total += escapeByte(*s, piece);
      return total;
   }
}

// ---------------------------------------------------------------------------
// Parser registration

void registerScriptParser()
{
   // Plain function pointers are enough here because the scanner keeps its state at file level and
   // needs no object passed along.
   ConsoleParser::registerExtension("cs", ScriptScanner::getCurrentFile, ScriptScanner::getCurrentLine,
                                    ScriptParser::parse, ScriptScanner::restart,
                                    ScriptScanner::setScanBuffer, true);
}
