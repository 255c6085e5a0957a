// The console's own script functions: text, words, fields and records,
// tagged strings, escapes, printing and logging, the clipboard, variables
// and packages.
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/stringStack.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   // A copy of n bytes of text in the caller's result space.
   char* resultCopy(const char* text, U32 n)
   {
      char* out = Con::resultBuffer(n + 1);
      memMove(out, text, n);
      out[n] = 0;
      return out;
   }

   char* resultCopy(const char* text)
   {
      return resultCopy(text, U32(std::strlen(text)));
   }

   // ---- units of a list (words, fields, records)

   const char* const WordSeparators = " \t\n";
   // The three sets nest: a word ends at any of the three characters, a field may hold spaces, and
   // a record may hold spaces and tabs. The first character of a set is also the one setUnit pads
   // with.
   const char* const FieldSeparators = "\t\n";
   const char* const RecordSeparators = "\n";

   // A replacement far beyond the end of a text would pad it with one
   // separator per missing unit: one bad index would build a text of
   // gigabytes. Beyond this many missing units the text is returned as it is
   // (as for a negative index).
   const S32 MaxUnitPadding = 1000000;

   // The start of unit index; null when the text runs out before it.
   const char* findUnit(const char* text, S32 index, const char* set)
   {
      if (index < 0)
         return nullptr;
      const char* p = text;
      // Each separator ends exactly one unit, so two in a row enclose an empty one: with the word
      // set, unit 1 of "a  b" is empty and unit 2 is "b". A separator at the very end leaves p on
      // the terminator, which is an empty unit and not null.
      while (index > 0)
      {
         p += std::strcspn(p, set);
         if (!*p)
            return nullptr;
         p++;
         index--;
      }
      return p;
   }

   const char* getUnit(const char* text, S32 index, const char* set)
   {
      const char* p = findUnit(text, index, set);
      if (!p)
         return "";
      U32 length = U32(std::strcspn(p, set));
      if (length == 0)
         return "";
      return resultCopy(p, length);
   }

   // end is inclusive, and the separators inside the range are copied as they stand: units 1 to 2
   // of "a b c d" are "b c". An end beyond the last unit stops at the end of the text.
   const char* getUnits(const char* text, S32 start, S32 end, const char* set)
   {
      if (start < 0 || end < start)
         return "";
      const char* p = findUnit(text, start, set);
      if (!p)
         return "";
      const char* q = p;
      for (S32 k = start;; k++)
      {
         q += std::strcspn(q, set);
         if (k == end || !*q)
            break;
         q++;
      }
      return resultCopy(p, U32(q - p));
   }

   // Separators are counted, plus one for a last unit that no separator closes: "a b" has 2 units
   // and so has "a b ", while a single space counts as 1.
   U32 getUnitCount(const char* text, const char* set)
   {
      if (!*text)
         return 0;
      U32 count = 0;
      const char* p = text;
      for (; *p; p++)
         if (std::strchr(set, *p))
            count++;
      if (!std::strchr(set, p[-1]))
         count++;
      return count;
   }

   // The walk to the unit either arrives (remaining is 0) and the unit is swapped for the
   // replacement, or the text ends first and remaining tells how many separators are missing. A
   // refused index returns text itself, not a copy.
   const char* setUnit(const char* text, S32 index, const char* replacement, const char* set)
   {
      if (index < 0)
         return text;
      U32 textLength = U32(std::strlen(text));
      U32 replacementLength = U32(std::strlen(replacement));
      const char* p = text;
      S32 remaining = index;
      while (remaining > 0)
      {
         p += std::strcspn(p, set);
         if (!*p)
            break;
         p++;
         remaining--;
      }
      if (remaining > MaxUnitPadding)
         return text;

      // The new text is put together apart from the result space first: a
      // native caller may hand in an earlier result, which lies in that very
      // space (and may move when the space grows).
      U32 total;
      // Results below 1024 bytes are built on the stack; at the end work != small tells that a
      // heap block was taken and must be freed.
      char small[1024];
      char* work = small;
      if (remaining > 0)
      {
         // Fewer units: the whole text, separators up to the index, then the
         // replacement.
         total = textLength + U32(remaining) + replacementLength;
         if (total >= sizeof(small))
            work = static_cast<char*>(V_ALLOC(total + 1));
         memCopy(work, text, textLength);
         // The padding makes the units in between empty: setting unit 4 of "a b" arrives here with
         // remaining at 3, which gives "a b", three spaces and the replacement.
         memFill(work + textLength, set[0], U32(remaining));
         memCopy(work + textLength + remaining, replacement, replacementLength);
      }
      else
      {
         // For unit 1 of "a b c" and the replacement "x", before is 2 and rest is " c", so total
         // is 5 and the result "a x c". rest begins with the separator behind the old unit, so
         // that separator survives.
         U32 before = U32(p - text);
         const char* rest = p + std::strcspn(p, set);
         U32 restLength = U32(std::strlen(rest));
         total = before + replacementLength + restLength;
         if (total >= sizeof(small))
            work = static_cast<char*>(V_ALLOC(total + 1));
         memCopy(work, text, before);
         memCopy(work + before, replacement, replacementLength);
         memCopy(work + before + replacementLength, rest, restLength);
      }
      char* out = resultCopy(work, total);
      if (work != small)
         V_FREE(work);
      return out;
   }

   const char* removeUnit(const char* text, S32 index, const char* set)
   {
      const char* p = findUnit(text, index, set);
      if (!p)
         return text;
      const char* unitEnd = p + std::strcspn(p, set);
      if (*unitEnd)
      {
         // The unit and the separator after it go.
         U32 before = U32(p - text);
         const char* rest = unitEnd + 1;
         U32 restLength = U32(std::strlen(rest));
         char* out = Con::resultBuffer(before + restLength + 1);
         memMove(out, text, before);
         memMove(out + before, rest, restLength);
         out[before + restLength] = 0;
         return out;
      }
      // The last unit: the separator before it goes instead.
      if (p == text)
         return "";
      // p - text - 1 leaves that separator out: for unit 1 of "a b", p is 2 bytes in and 1 byte is
      // kept.
      return resultCopy(text, U32(p - text - 1));
   }

   // A carriage return is not among them: trimming a line that ends in \r\n takes the newline and
   // leaves the \r.
   bool isTrimSpace(char c)
   {
      return c == ' ' || c == '\t' || c == '\n';
   }
}

// ---------------------------------------------------------------------------
// Clipboard and console

ConsoleFunctionGroupBegin(Clipboard, "Miscellaneous functions to control the clipboard and clear the console.");

// The two numbers bound argc, which counts the function's own name in argv[0]: 1, 1 takes no
// script argument, 2, 2 takes exactly one, in argv[1].
ConsoleFunction(cls, void, 1, 1, "Clear the screen.")
{
   Con::clearLogBuffer();
}

ConsoleFunction(getClipboard, const char*, 1, 1, "Get text from the clipboard.")
{
   char* text = Platform::getClipboardText();
   if (!text)
      return "";
   char* out = resultCopy(text);
   V_FREE(text);
   return out;
}

ConsoleFunction(setClipboard, bool, 2, 2, "(string text)Set the system clipboard.")
{
   return Platform::putClipboardText(argv[1]);
}

ConsoleFunctionGroupEnd(Clipboard);

ConsoleFunctionGroupBegin(ConsoleDoc, "Console self-documentation functions. These output psuedo C++ suitable for feeeding through Doxygen or another auto documentation tool.");
ConsoleFunctionGroupEnd(ConsoleDoc);

// ---------------------------------------------------------------------------
// Strings

ConsoleFunction(expandFilename, const char*, 2, 2, "(string filename)")
{
   char* out = Con::resultBuffer(1024);
   if (!Con::expandScriptPath(out, 1024, argv[1]))
      out[0] = 0;
   return out;
}

ConsoleFunctionGroupBegin(StringFunctions, "General string manipulation functions.");

ConsoleFunction(strcmp, S32, 3, 3, "(string one, string two)Case sensitive string compare.")
{
   // Read as unsigned bytes, so a byte above 127 sorts after the ASCII letters whatever the sign
   // of char.
   const U8* a = reinterpret_cast<const U8*>(argv[1]);
   const U8* b = reinterpret_cast<const U8*>(argv[2]);
   // The loop ends at the first difference or at the end of a. "ab" against "abc" stops with a 0
   // against 'c' and gives -1; equal texts stop on both terminators and give 0.
   while (*a && *a == *b)
   {
      a++;
      b++;
   }
   return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

ConsoleFunction(stricmp, S32, 3, 3, "(string one, string two)Case insensitive string compare.")
{
   return strCompareNoCase(argv[1], argv[2]);
}

ConsoleFunction(strlen, S32, 2, 2, "(string str)Calculate the length of a string in characters.")
{
   return S32(std::strlen(argv[1]));
}

ConsoleFunction(strstr, S32, 3, 3,
                "(string one, string two) Returns the start of the sub string two in one or -1 if not found.")
{
   const char* found = std::strstr(argv[1], argv[2]);
   return found ? S32(found - argv[1]) : -1;
}

ConsoleFunction(strpos, S32, 3, 4,
                "(string hay, string needle, int offset=0) Find needle in hay, starting offset bytes in.")
{
   S32 offset = argc == 4 ? strToInt(argv[3]) : 0;
   // Checked before the offset is added, so the search cannot begin past the terminator. An offset
   // equal to the length is let through; just an empty needle is found there.
   if (offset < 0 || U32(offset) > std::strlen(argv[1]))
      return -1;
   const char* found = std::strstr(argv[1] + offset, argv[2]);
   // Counted from the start of hay, not from the offset: "b" in "abcabc" from offset 2 is at 4.
   return found ? S32(found - argv[1]) : -1;
}

ConsoleFunction(ltrim, const char*, 2, 2, "(string value)")
{
   const char* p = argv[1];
   while (isTrimSpace(*p))
      p++;
   // The end of a text is itself a terminated text, so no copy is made: the result points into the
   // argument. rtrim and trim must copy, as they set a new end.
   return p;
}

ConsoleFunction(rtrim, const char*, 2, 2, "(string value)")
{
   U32 length = U32(std::strlen(argv[1]));
   while (length > 0 && isTrimSpace(argv[1][length - 1]))
      length--;
   return resultCopy(argv[1], length);
}

ConsoleFunction(trim, const char*, 2, 2, "(string)")
{
   const char* p = argv[1];
   while (isTrimSpace(*p))
      p++;
   U32 length = U32(std::strlen(p));
   while (length > 0 && isTrimSpace(p[length - 1]))
      length--;
   return resultCopy(p, length);
}

ConsoleFunction(stripChars, const char*, 3, 3,
                "(string value, string chars) Remove all the characters in chars from value.")
{
   U32 length = U32(std::strlen(argv[1]));
   char* out = Con::resultBuffer(length + 1);
   // The source may overlap the result space only at or after it, so a
   // forward filter never writes ahead of what it reads.
   const char* in = argv[1];
   U32 n = 0;
   // in[i] is never the terminator here; strchr would find a zero byte in any list of characters
   // and drop it.
   for (U32 i = 0; i < length; i++)
      if (!std::strchr(argv[2], in[i]))
         out[n++] = in[i];
   out[n] = 0;
   return out;
}

ConsoleFunction(stripColorCodes, const char*, 2, 2,
                "(stringtoStrip) - remove VelmiraML color codes from the string.")
{
   char* out = resultCopy(argv[1]);
   Con::stripControlCodes(out);
   return out;
}

ConsoleFunction(strlwr, const char*, 2, 2, "(string) Convert string to lower case.")
{
   return strToLower(resultCopy(argv[1]));
}

ConsoleFunction(strupr, const char*, 2, 2, "(string) Convert string to upper case.")
{
   return strToUpper(resultCopy(argv[1]));
}

ConsoleFunction(strchr, const char*, 3, 3, "(string,char)")
{
   // Just the first character of the second argument counts, and the result is the text from the
   // match on, not an index. An empty second argument finds the terminator and so gives an empty
   // text.
   const char* found = std::strchr(argv[1], argv[2][0]);
   return found ? found : "";
}

ConsoleFunction(strreplace, const char*, 4, 4, "(string source, string from, string to)")
{
   const char* source = argv[1];
   const char* from = argv[2];
   const char* to = argv[3];
   U32 fromLength = U32(std::strlen(from));
   // An empty search text matches everywhere without moving on, so the counting loop below would
   // never end.
   if (fromLength == 0)
      return source;
   U32 toLength = U32(std::strlen(to));
   U32 count = 0;
   // Matches do not overlap: the search goes on behind each hit, as the building loop below does,
   // so the size worked out here is the size written. "aaa" with "aa" replaced by "b" has one
   // match: 3 + 1 - 2 = 2 bytes, "ba".
   for (const char* p = std::strstr(source, from); p; p = std::strstr(p + fromLength, from))
      count++;
   U32 sourceLength = U32(std::strlen(source));
   // Worked out in 64 bits, as count times toLength can pass 32. The part taken off never exceeds
   // sourceLength, since the matches do not overlap.
   U64 total = U64(sourceLength) + U64(count) * toLength - U64(count) * fromLength;
   // A result past what a script text may hold is refused before it is
   // made (it can be the product of two texts' lengths).
   if (!gStringStack.fitsText(std::size_t(total) + 1, std::size_t(total)))
      return "";
   // Built on the heap, since source, from and to may lie in the result space and are read until
   // the last piece is copied.
   char* out = static_cast<char*>(V_ALLOC(total + 1));
   U32 n = 0;
   const char* p = source;
   for (const char* hit = std::strstr(p, from); hit; hit = std::strstr(p, from))
   {
      memCopy(out + n, p, U32(hit - p));
      n += U32(hit - p);
      memCopy(out + n, to, toLength);
      n += toLength;
      p = hit + fromLength;
   }
   U32 restLength = U32(std::strlen(p));
   memCopy(out + n, p, restLength);
   n += restLength;
   out[n] = 0;
   char* result = resultCopy(out, n);
   V_FREE(out);
   return result;
}

ConsoleFunction(getSubStr, const char*, 4, 4,
                "getSubStr(string str, int start, int numChars) Returns the substring of str, starting at start, and "
                "continuing to either the end of the string, or numChars characters, whichever comes first.")
{
   S32 start = strToInt(argv[2]);
   S32 count = strToInt(argv[3]);
   if (start < 0 || count < 0)
   {
      Con::errorOfType(ConsoleTypeScript,
                       "getSubStr(...): error, starting position and desired length must be >= 0: (%d, %d)", start,
                       count);
      return "";
   }
   U32 length = U32(std::strlen(argv[1]));
   if (U32(start) > length)
      return "";
   // The count is held against what is left and never added to start, so a huge count cannot
   // overflow: 10 characters of "hello" from 3 leave take at 2, "lo".
   U32 take = length - U32(start);
   if (U32(count) < take)
      take = U32(count);
   return resultCopy(argv[1] + start, take);
}

ConsoleFunction(stripTrailingSpaces, const char*, 2, 2, "stripTrailingSpaces( string )")
{
   U32 length = U32(std::strlen(argv[1]));
   // Underscores go as well as spaces, in any mix, but tabs and newlines stay: "Bob_ _" becomes
   // "Bob".
   while (length > 0 && (argv[1][length - 1] == ' ' || argv[1][length - 1] == '_'))
      length--;
   if (length == 0)
      return "";
   return resultCopy(argv[1], length);
}

ConsoleFunctionGroupEnd(StringFunctions);

// ---------------------------------------------------------------------------
// Words, fields and records

ConsoleFunctionGroupBegin(FieldManipulators, "Functions to manipulate data returned in the form of \"x y z\".");

ConsoleFunction(getWord, const char*, 3, 3, "(string text, int index)")
{
   return getUnit(argv[1], strToInt(argv[2]), WordSeparators);
}

ConsoleFunction(getWords, const char*, 3, 4, "(string text, int index, int endIndex=INF)")
{
   return getUnits(argv[1], strToInt(argv[2]), argc == 4 ? strToInt(argv[3]) : 1000000, WordSeparators);
}

ConsoleFunction(setWord, const char*, 4, 4, "newText = setWord(text, index, replace)")
{
   return setUnit(argv[1], strToInt(argv[2]), argv[3], WordSeparators);
}

ConsoleFunction(removeWord, const char*, 3, 3, "newText = removeWord(text, index)")
{
   return removeUnit(argv[1], strToInt(argv[2]), WordSeparators);
}

ConsoleFunction(getWordCount, S32, 2, 2, "getWordCount(text)")
{
   return S32(getUnitCount(argv[1], WordSeparators));
}

ConsoleFunction(getField, const char*, 3, 3, "getField(text, index)")
{
   return getUnit(argv[1], strToInt(argv[2]), FieldSeparators);
}

ConsoleFunction(getFields, const char*, 3, 4, "getFields(text, index [,endIndex])")
{
   return getUnits(argv[1], strToInt(argv[2]), argc == 4 ? strToInt(argv[3]) : 1000000, FieldSeparators);
}

ConsoleFunction(setField, const char*, 4, 4, "newText = setField(text, index, replace)")
{
   return setUnit(argv[1], strToInt(argv[2]), argv[3], FieldSeparators);
}

ConsoleFunction(removeField, const char*, 3, 3, "newText = removeField(text, index)")
{
   return removeUnit(argv[1], strToInt(argv[2]), FieldSeparators);
}

ConsoleFunction(getFieldCount, S32, 2, 2, "getFieldCount(text)")
{
   return S32(getUnitCount(argv[1], FieldSeparators));
}

ConsoleFunction(getRecord, const char*, 3, 3, "getRecord(text, index)")
{
   return getUnit(argv[1], strToInt(argv[2]), RecordSeparators);
}

ConsoleFunction(getRecords, const char*, 3, 4, "getRecords(text, index [,endIndex])")
{
   return getUnits(argv[1], strToInt(argv[2]), argc == 4 ? strToInt(argv[3]) : 1000000, RecordSeparators);
}

ConsoleFunction(setRecord, const char*, 4, 4, "newText = setRecord(text, index, replace)")
{
   return setUnit(argv[1], strToInt(argv[2]), argv[3], RecordSeparators);
}

ConsoleFunction(removeRecord, const char*, 3, 3, "newText = removeRecord(text, index)")
{
   return removeUnit(argv[1], strToInt(argv[2]), RecordSeparators);
}

ConsoleFunction(getRecordCount, S32, 2, 2, "getRecordCount(text)")
{
   return S32(getUnitCount(argv[1], RecordSeparators));
}

ConsoleFunction(firstWord, const char*, 2, 2, "firstWord(text)")
{
   // A space alone ends the word here, unlike in getWord: for "a", a tab, "b c" the result keeps
   // the tab and the b.
   const char* space = std::strchr(argv[1], ' ');
   if (!space)
      return argv[1];
   return resultCopy(argv[1], U32(space - argv[1]));
}

ConsoleFunction(restWords, const char*, 2, 2, "restWords(text)")
{
   const char* space = std::strchr(argv[1], ' ');
   return space ? space + 1 : "";
}

ConsoleFunction(NextToken, const char*, 4, 4, "nextToken(str,token,delim)")
{
   // Works on a copy of the text, so the caller's storage is left alone.
   char* text = resultCopy(argv[1]);
   const char* delimiters = argv[3];
   char* p = text;
   while (*p && std::strchr(delimiters, *p))
      p++;
   char* token = p;
   while (*p && !std::strchr(delimiters, *p))
      p++;
   // The zero byte cuts the token off inside the copy, and p moves on behind it. At the end of the
   // text p must stay on the terminator.
   if (*p)
      *p++ = 0;
   // Inside a named function the token goes to a local variable; in a frame without a name, or
   // with no frame, to a global one.
   VariableTable* frame = gEvalState.topFrame();
   if (frame && frame->scopeName)
      Con::setLocalVariable(argv[2], token);
   else
      Con::writeVariable(argv[2], token);
   // Skipping the delimiters behind the token as well leaves an empty result once no token is
   // left, so a script can loop until then. "a,,b" with a comma sets "a" and returns "b".
   while (*p && std::strchr(delimiters, *p))
      p++;
   return p;
}

ConsoleFunctionGroupEnd(FieldManipulators);

// ---------------------------------------------------------------------------
// Tagged strings

ConsoleFunctionGroupBegin(TaggedStrings, "Functions dealing with tagging/detagging strings.");

ConsoleFunction(detag, const char*, 2, 2, "detag(textTagString)")
{
   // A tagged string is a byte of value 1, the tag, a space and the text: with the tag 12 and the
   // text Hello, detag gives "Hello" and getTag "12". An untagged text comes back unchanged from
   // both.
   if (argv[1][0] != 1)
      return argv[1];
   const char* space = std::strchr(argv[1], ' ');
   return space ? space + 1 : "";
}

ConsoleFunction(getTag, const char*, 2, 2, "getTag(textTagString)")
{
   if (argv[1][0] != 1)
      return argv[1];
   const char* space = std::strchr(argv[1], ' ');
   if (!space)
      return argv[1] + 1;
   return resultCopy(argv[1] + 1, U32(space - argv[1] - 1));
}

ConsoleFunctionGroupEnd(TaggedStrings);

// ---------------------------------------------------------------------------
// Output and logging

namespace
{
   // All arguments joined without separator (cut at the message size).
   void joinArguments(char* out, U32 size, S32 argc, const char** argv)
   {
      U32 n = 0;
      out[0] = 0;
      // Starts at 1, as argv[0] is not part of the message. While n + 1 < size there is room for
      // one more byte and the terminator.
      for (S32 i = 1; i < argc && n + 1 < size; i++)
      {
         U32 length = U32(std::strlen(argv[i]));
         if (length > size - 1 - n)
            length = size - 1 - n;
         memCopy(out + n, argv[i], length);
         n += length;
      }
      out[n] = 0;
   }
}

ConsoleFunctionGroupBegin(Output, "Functions to output to the console.");

ConsoleFunction(echo, void, 2, 0, "echo(text [, ... ])")
{
   char text[4096];
   joinArguments(text, sizeof(text), argc, argv);
   // The text is passed as an argument and not as the format, so a percent sign in it prints as it
   // is.
   Con::print("%s", text);
}

ConsoleFunction(warn, void, 2, 0, "warn(text [, ... ])")
{
   char text[4096];
   joinArguments(text, sizeof(text), argc, argv);
   Con::warn("%s", text);
}

ConsoleFunction(error, void, 2, 0, "error(text [, ... ])")
{
   char text[4096];
   joinArguments(text, sizeof(text), argc, argv);
   Con::error("%s", text);
}

ConsoleFunction(expandEscape, const char*, 2, 2, "expandEscape(text)")
{
   U32 size = Con::escapedLength(argv[1]) + 1;
   // Escaping only lengthens the text, so the result goes to a buffer of
   // its own before it is placed in the result space.
   char* escaped = static_cast<char*>(V_ALLOC(size));
   Con::addEscapes(escaped, size, argv[1]);
   char* out = resultCopy(escaped);
   V_FREE(escaped);
   return out;
}

namespace
{
   bool isHexDigit(char c)
   {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
   }

   // The offset of the first malformed escape in text (a backslash and x
   // without two hex digits, or c without a colour name), or the text's
   // length when every escape is sound. endsEarly is set when an escape
   // before that point stands for a NUL byte, which ends the resolved text.
   U32 soundEscapesEnd(const char* text, bool& endsEarly)
   {
      endsEarly = false;
      const char* p = text;
      while (*p)
      {
         if (*p != '\\' || !p[1])
         {
            p++;
            continue;
         }
         if (p[1] == 'x')
         {
            // p[3] is looked at after p[2] proved to be a digit, so the test never reads past the
            // terminator.
            if (!isHexDigit(p[2]) || !isHexDigit(p[3]))
               break;
            if (p[2] == '0' && p[3] == '0')
               endsEarly = true;
            p += 4;
         }
         else if (p[1] == 'c')
         {
            char d = p[2];
            if (!((d >= '0' && d <= '9') || d == 'r' || d == 'p' || d == 'o'))
               break;
            p += 3;
         }
         else
            p += 2;
      }
      return U32(p - text);
   }
}

ConsoleFunction(collapseEscape, const char*, 2, 2, "collapseEscape(text)")
{
   // The escapes before the first malformed one are resolved; from there on
   // the text is copied as it stands. (Resolving never lengthens a text, so
   // the result fits the copy.)
   bool endsEarly = false;
   U32 sound = soundEscapesEnd(argv[1], endsEarly);
   U32 length = U32(std::strlen(argv[1]));
   char* out = resultCopy(argv[1], length);
   // The text is cut at the first malformed escape so that resolveEscapes sees the sound part
   // alone; the character under the cut is kept to put back. When all is sound, that is the
   // terminator itself.
   char held = out[sound];
   out[sound] = 0;
   Con::resolveEscapes(out);
   // A NUL escape ends the resolved text, so what follows the cut must not be joined on behind it.
   if (sound == length || endsEarly)
      return out;
   U32 resolved = U32(std::strlen(out));
   out[sound] = held;
   // The rest closes up to the resolved part, with its terminator as the + 1. For \x41\xZZ, sound
   // is 4, length 8 and resolved 1, so 5 bytes move from 4 to 1.
   memMove(out + resolved, out + sound, length - sound + 1);
   return out;
}

ConsoleFunction(setLogMode, void, 2, 2, "setLogMode(mode);")
{
   Con::setLogMode(strToInt(argv[1]));
}

ConsoleFunction(setEchoFileLoads, void, 2, 2, "setEchoFileLoads(bool);")
{
   Con::setEchoFileLoads(strToBool(argv[1]));
}

ConsoleFunctionGroupEnd(Output);

// ---------------------------------------------------------------------------
// Variables and the call stack

ConsoleFunction(export, void, 2, 4, "export(searchString [, fileName [,append]])")
{
   char path[1024];
   const char* fileName = nullptr;
   // fileName stays null when no name is given or the path cannot be expanded; exportMatching then
   // prints to the console.
   if (argc > 2 && Con::expandGamePath(path, sizeof(path), argv[2]))
      fileName = path;
   bool append = argc > 3 && strToBool(argv[3]);
   gEvalState.globalVars.exportMatching(argv[1], fileName, append);
}

ConsoleFunction(deleteVariables, void, 2, 2, "deleteVariables(wildCard)")
{
   gEvalState.globalVars.removeMatching(argv[1]);
}

ConsoleFunction(backtrace, void, 1, 1, "Print the call stack.")
{
   // Two passes over the stack: this one adds up the exact size, the next one appends with no
   // check of its own, so both must take the same branches. Player::fire needs 2 for the arrow, 6,
   // 2 for the colons and 4, with 1 for the terminator 15 in all.
   U32 total = 1;
   for (U32 i = 0; i < gEvalState.stack.size(); i++)
   {
      VariableTable* frame = gEvalState.stack[i];
      total += 2;
      if (!frame->scopeName)
         continue;
      if (frame->scopeNamespace && frame->scopeNamespace->getName())
         total += U32(std::strlen(frame->scopeNamespace->getName())) + 2;
      total += U32(std::strlen(frame->scopeName));
   }
   char* text = static_cast<char*>(V_ALLOC(total));
   text[0] = 0;
   for (U32 i = 0; i < gEvalState.stack.size(); i++)
   {
      VariableTable* frame = gEvalState.stack[i];
      strAppend(text, "->");
      if (!frame->scopeName)
         continue;
      if (frame->scopeNamespace && frame->scopeNamespace->getName())
      {
         strAppend(text, frame->scopeNamespace->getName());
         strAppend(text, "::");
      }
      strAppend(text, frame->scopeName);
   }
   Con::print("BackTrace: %s", text);
   V_FREE(text);
}

ConsoleFunctionGroupBegin(Packages, "Functions relating to the control of packages.");

ConsoleFunction(isPackage, bool, 2, 2, "isPackage(packageName)")
{
   return Con::isPackage(argv[1]);
}

ConsoleFunction(activatePackage, void, 2, 2, "activatePackage(packageName)")
{
   Con::activatePackage(argv[1]);
}

ConsoleFunction(deactivatePackage, void, 2, 2, "deactivatePackage(packageName)")
{
   Con::deactivatePackage(argv[1]);
}

ConsoleFunctionGroupEnd(Packages);
