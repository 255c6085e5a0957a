// The one set of names through which engine code copies, compares, searches,
// converts and formats null-terminated byte strings.
#pragma once

#include "platform/types.h"

#include <cstdarg>

char* strCopy(char* dst, const char* src);
char* strCopyN(char* dst, const char* src, std::size_t n);
char* strAppend(char* dst, const char* src);
char* strAppendN(char* dst, const char* src, std::size_t n);
// Concatenates the strings (list ends with nullptr) into at most size - 1 bytes.
char* strJoinList(char* dst, std::size_t size, const char* first, ...);
// A memAlloc'd copy of text, tagged with the caller's file and line.
char* strDuplicate(const char* text, const char* file, U32 line);
#define V_STRDUP(text) strDuplicate((text), __FILE__, __LINE__)

std::size_t strLength(const char* text);
// Returns -1, 0 or 1 (bytes compared as unsigned).
S32 strCompare(const char* a, const char* b);
S32 strCompareNoCase(const char* a, const char* b);
S32 strCompareN(const char* a, const char* b, std::size_t n);
S32 strCompareNNoCase(const char* a, const char* b, std::size_t n);

const char* strFindChar(const char* text, S32 c);
char* strFindChar(char* text, S32 c);
const char* strFindLastChar(const char* text, S32 c);
char* strFindLastChar(char* text, S32 c);
const char* strFind(const char* text, const char* pattern);
char* strFind(char* text, const char* pattern);
std::size_t strSpanNot(const char* text, const char* set);
// The C library's tokenizer; its scan position is one hidden state per thread.
char* strTokenize(char* text, const char* delimiters);
char* strToUpper(char* text);
char* strToLower(char* text);

bool charIsAlnum(S32 c);
bool charIsAlpha(S32 c);
bool charIsDigit(S32 c);
bool charIsSpace(S32 c);

// The integer a text holds, read as the number it writes: digits alone as
// strtoll reads them, and a number with a fraction or an exponent as its
// value toward zero ("1.2e+06" is 1200000, "-3.7" is -3), not as its
// leading digits. Past the S64 limits it saturates; a text that holds no
// number (or is NaN) reads as 0.
S64 strToWhole(const char* text);
// strToWhole saturated at the S32 limits.
S32 strToInt(const char* text);
F32 strToFloat(const char* text);
bool strToBool(const char* text);

// printf-style formatting (C locale) of at most size - 1 characters, always
// terminated. Returns the number of characters stored.
S32 strFormat(char* buffer, std::size_t size, const char* format, ...)
   __attribute__((format(printf, 3, 4)));
S32 strFormatV(char* buffer, std::size_t size, const char* format, va_list args);
S32 outputPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// scanf-style parsing (C locale); at most 20 output pointers, one per
// conversion ("%%" and "%*..." take none). Returns the number of fields
// assigned: 0 for a format with no or more than 20 conversions, and 0 rather
// than EOF for empty input. Main thread only.
S32 strScan(const char* text, const char* format, ...);

void sortArray(void* base, std::size_t count, std::size_t elementSize,
               S32 (*compare)(const void*, const void*));

// Font character-set names, indices 0 to 18; any other index raises a fatal
// assertion and gives "" when the program goes on.
const char* getCharSetName(S32 index);
