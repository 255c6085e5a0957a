/*
 * Pins down the behaviour of the string helpers: number parsing, comparison, searching, bounded
 * copying, formatting, scanning, tokenizing, character classes, sorting and charset names. The
 * tests are independent and mostly feed literals to free functions. Buffer tests first fill the
 * target with 'Z', so a byte written too far, or a missing terminator, becomes visible. Two tests
 * touch wider state: the locale test switches the thread's locale and may change LOCPATH for a
 * while, restoring both, and the tokenizer test runs threads in a fixed alternation.
 */
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
   struct BoolCase
   {
      const char* text;
      bool expected;
   };

   // "true" must match as a whole in any letter case, so "truex" is false. Other text counts as a
   // number and is true when that is not zero: "0.5" is true, so it is not cut to an integer
   // first, and "yes" reads as 0.
   TEST(PlatformString, StrToBoolReadsTrueAndNumbers)
   {
      const BoolCase cases[] = {
         { "TRUE", true },  { "True", true },   { "true", true },   { "1", true },
         { "2.5", true },   { "-1", true },     { "-3", true },     { "0.5", true },
         { "0", false },    { "0.0", false },   { "false", false }, { "yes", false },
         { "no", false },   { "", false },      { "truex", false }, { "  7", true },
      };
      for (const BoolCase& c : cases)
         EXPECT_EQ(strToBool(c.text), c.expected) << "text \"" << c.text << "\"";
   }

   TEST(PlatformString, NumberConversionsStopAtTheFirstOtherByte)
   {
      EXPECT_FLOAT_EQ(strToFloat("3.5abc"), 3.5f);
      EXPECT_FLOAT_EQ(strToFloat("abc"), 0.0f);
      EXPECT_FLOAT_EQ(strToFloat("  -0.25e1"), -2.5f);
      EXPECT_EQ(strToInt("  -12x"), -12);
      EXPECT_EQ(strToInt("abc"), 0);
      EXPECT_EQ(strToInt("+42"), 42);
      EXPECT_EQ(strToInt("12.9"), 12);
      // Out of range saturates instead of wrapping.
      EXPECT_EQ(strToInt("99999999999"), 2147483647);
      // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
      // negating it would not be an int expression.
      EXPECT_EQ(strToInt("-99999999999"), -2147483647 - 1);
      // A number with an exponent (the text a script makes of a large
      // result) reads as its value, not as its leading digits; a
      // hexadecimal text and a word stay as a decimal reading makes them.
      EXPECT_EQ(strToInt("1.2e+06"), 1200000);
      EXPECT_EQ(strToInt("-1.04858e+06"), -1048580);
      EXPECT_EQ(strToInt("1e+06"), 1000000);
      EXPECT_EQ(strToInt("2.5E3x"), 2500);
      EXPECT_EQ(strToInt("-3.7"), -3);
      EXPECT_EQ(strToInt(".5e1"), 5);
      // 1e39 is above the largest float, about 3.4e38, and must still end at the int limit instead
      // of passing through an undefined conversion.
      EXPECT_EQ(strToInt("1e39"), 2147483647);
      EXPECT_EQ(strToInt("-1e39"), -2147483647 - 1);
      // Decimal reading takes the 0 and stops at the 'x'.
      EXPECT_EQ(strToInt("0x10"), 0);
      EXPECT_EQ(strToInt("Info"), 0);
      EXPECT_EQ(strToInt("nan"), 0);
      // An 'e' with no digits after it is not an exponent, so only the 12 counts.
      EXPECT_EQ(strToInt("12e"), 12);
      // 1e18 is below the S64 limit of about 9.22e18 and has to come out exact; 1e300 is above it
      // and saturates.
      EXPECT_EQ(strToWhole("1e18"), S64(1000000000000000000ll));
      EXPECT_EQ(strToWhole("1e300"), S64(0x7FFFFFFFFFFFFFFFll));
      // Floats do not saturate at the largest finite value but turn infinite. The next check is
      // there because isinf accepts either sign.
      EXPECT_TRUE(std::isinf(strToFloat("1e300")));
      EXPECT_GT(strToFloat("1e300"), 0.0f);
   }

   TEST(PlatformString, ComparisonsTakeBytesAsUnsigned)
   {
      // strCompare is held to exactly 1, 0 or -1, while the other comparisons are checked by sign
      // alone. Here 'a' (0x61) is above 'B' (0x42); ignoring case, the order turns round.
      EXPECT_EQ(strCompare("a", "B"), 1);
      EXPECT_EQ(strCompare("B", "a"), -1);
      EXPECT_EQ(strCompare("abc", "abc"), 0);
      EXPECT_EQ(strCompare("\xE9", "a"), 1);   // 0xE9 above 0x61
      EXPECT_LT(strCompareNoCase("a", "B"), 0);
      EXPECT_LT(strCompareNoCase("_", "a"), 0); // 0x5F below 0x61
      EXPECT_LT(strCompareNoCase("_", "A"), 0); // "A" folds down to 0x61, above 0x5F
      EXPECT_EQ(strCompareNoCase("HeLLo", "hello"), 0);
      EXPECT_LT(strCompareNoCase("abc", "ABCD"), 0);

      EXPECT_EQ(strCompareN("abcX", "abcY", 3), 0);
      EXPECT_LT(strCompareN("abcX", "abcY", 4), 0);
      // A count of 0 compares no bytes, so any two texts are equal.
      EXPECT_EQ(strCompareN("x", "y", 0), 0);
      EXPECT_EQ(strCompareNNoCase("ABCx", "abcy", 3), 0);
      EXPECT_GT(strCompareNNoCase("ABCz", "abcy", 4), 0);
      EXPECT_EQ(strCompareNNoCase("x", "y", 0), 0);
   }

   TEST(PlatformString, SearchesFindTheTerminatorAndTheEmptyPattern)
   {
      const char* text = "a/b/c";
      EXPECT_EQ(strFindChar(text, '/'), text + 1);
      EXPECT_EQ(strFindLastChar(text, '/'), text + 3);
      // The terminator counts as part of the text, so searching for 0 from either end gives the
      // address just past the last character.
      EXPECT_EQ(strFindChar(text, 0), text + 5);
      EXPECT_EQ(strFindLastChar(text, 0), text + 5);
      EXPECT_EQ(strFindChar(text, 'z'), nullptr);
      EXPECT_EQ(strFind(text, ""), text);
      EXPECT_EQ(strFind(text, "b/c"), text + 2);
      EXPECT_EQ(strFind(text, "c/"), nullptr);
      // Counts the bytes before the first one that is in the set: the 'o' of "hello" is at index
      // 4. An empty set never stops the count, which gives the full length.
      EXPECT_EQ(strSpanNot("hello world", " o"), 4u);
      EXPECT_EQ(strSpanNot("abc", ""), 3u);

      char modifiable[] = "x.y";
      // A modifiable array must give back a char* that can be written through, unlike the const
      // text above.
      char* dot = strFindChar(modifiable, '.');
      ASSERT_NE(dot, nullptr);
      *dot = '_';
      EXPECT_STREQ(modifiable, "x_y");
   }

   TEST(PlatformString, BoundedCopiesAndJoins)
   {
      char buf[8];
      std::memset(buf, 'Z', sizeof(buf));
      strCopyN(buf, "abc", 5);
      // Five bytes are always written: three letters and two zeros, with the sixth left alone. The
      // comparison uses explicit lengths because a C string compare would stop at the first zero.
      EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0Z", 6));

      std::memset(buf, 'Z', sizeof(buf));
      strCopyN(buf, "abc", 2);
      // When the count is used up before the source ends, no terminator is written: the 'Z'
      // follows "ab" directly.
      EXPECT_EQ(std::string(buf, 3), "abZ");

      std::memset(buf, 'Z', sizeof(buf));
      // The size includes the terminator, so 6 leaves room for five characters and the join is cut
      // inside "def". The list ends at the nullptr, which every call has to pass.
      strJoinList(buf, 6, "abc", "def", nullptr);
      EXPECT_EQ(std::string(buf, 7), std::string("abcde\0Z", 7));

      strJoinList(buf, 1, "abc", nullptr);
      EXPECT_STREQ(buf, "");
      // Empty strings add nothing and do not end the list.
      strJoinList(buf, 8, "", "x", "", "yz", nullptr);
      EXPECT_STREQ(buf, "xyz");

      char app[8] = "ab";
      // The count limits the characters taken from the source, and a terminator is added after
      // them: "ab" plus "cde" fills 6 of the 8 bytes, and the later "X" a seventh.
      strAppendN(app, "cdefgh", 3);
      EXPECT_STREQ(app, "abcde");
      strAppend(app, "X");
      EXPECT_STREQ(app, "abcdeX");
   }

   TEST(PlatformString, DuplicateIsAHeapCopy)
   {
      const char* text = "copy me";
      char* copy = strDuplicate(text, __FILE__, __LINE__);
      // Compares the addresses, whereas the next line compares the contents. The copy belongs to
      // the caller and goes back through memFree.
      EXPECT_NE(copy, text);
      EXPECT_STREQ(copy, text);
      memFree(copy);
   }

   TEST(PlatformString, FormatCutsAtTheBufferAndReportsWhatWasStored)
   {
      char buf[8];
      std::memset(buf, 'Z', sizeof(buf));
      // The return value is the number of characters stored, 3, and not the 5 that snprintf would
      // report for the uncut text.
      EXPECT_EQ(strFormat(buf, 4, "%d", 12345), 3);
      EXPECT_EQ(std::string(buf, 5), std::string("123\0Z", 5));

      EXPECT_EQ(strFormat(buf, sizeof(buf), "%s-%d", "ab", 7), 4);
      EXPECT_STREQ(buf, "ab-7");
      EXPECT_EQ(strFormat(buf, 1, "%s", "anything"), 0);
      EXPECT_STREQ(buf, "");

      // Exactly size - 1 characters fit whole.
      EXPECT_EQ(strFormat(buf, 8, "%s", "1234567"), 7);
      EXPECT_STREQ(buf, "1234567");
   }

   // A locale whose decimal point is a comma: an installed German one, or
   // one made here with localedef (numbers only) in a temporary folder.
   locale_t commaLocale(testutil::ScopedTempDir& dir)
   {
      // The caller owns the locale returned on either path and has to free it; a zero result means
      // none could be had.
      if (locale_t installed = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0)))
         return installed;
      // The name is relative, yet the command below reads the source from dir.path(), so it has to
      // be written into that folder.
      testutil::writeFile("comma.src", "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                       "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                       "END LC_NUMERIC\n");
      // localedef warns (and exits 1) about the categories left out; the
      // locale is written all the same.
      std::string command = "localedef -c -i '" + dir.path() + "/comma.src' -f ANSI_X3.4-1968 '" + dir.path() +
                            "/comma' >/dev/null 2>&1";
      // Only a failure to start the command ends the attempt here. Its exit status is ignored, and
      // newlocale below decides whether a usable locale came out.
      if (std::system(command.c_str()) == -1)
         return locale_t(0);
      const char* oldPath = std::getenv("LOCPATH");
      // Copied before setenv, which may invalidate the text that getenv returned. Afterwards
      // oldPath serves only as a flag that tells an unset variable from an empty one.
      std::string saved = oldPath ? oldPath : "";
      setenv("LOCPATH", dir.path().c_str(), 1);
      // Only the numeric category is loaded, as the source defines no full locale; with a zero
      // base the others come from the C locale.
      locale_t made = newlocale(LC_NUMERIC_MASK, "comma", locale_t(0));
      if (oldPath)
         setenv("LOCPATH", saved.c_str(), 1);
      else
         unsetenv("LOCPATH");
      return made;
   }

   TEST(PlatformString, FormatAndConversionsUseTheCLocale)
   {
      testutil::ScopedTempDir dir;
      locale_t comma = commaLocale(dir);
      if (!comma)
         GTEST_SKIP() << "no locale with a decimal comma installed, and localedef could not make one";
      // uselocale affects the calling thread only. Everything under test runs before the old
      // locale is put back, and the checks wait until after that, since a failing ASSERT returns
      // from the test and would leave the comma locale active.
      locale_t old = uselocale(comma);
      char native[32];
      std::snprintf(native, sizeof(native), "%.2f", 1.5);
      char buf[32];
      strFormat(buf, sizeof(buf), "%.2f", 1.5);
      float parsed = strToFloat("2.25");
      float scanned = 0;
      strScan("4.5", "%f", &scanned);
      uselocale(old);
      // Freed only once the thread has stopped using it; freeing a locale in use is undefined.
      freelocale(comma);
      // Without this proof that a plain snprintf prints a comma, the checks below could pass in a
      // locale that changes nothing.
      ASSERT_STREQ(native, "1,50");   // the locale really differs
      EXPECT_STREQ(buf, "1.50");
      EXPECT_FLOAT_EQ(parsed, 2.25f);
      EXPECT_FLOAT_EQ(scanned, 4.5f);
   }

   TEST(PlatformString, ScanCountsConversionsAndSkipsLiteralPercent)
   {
      int a = -1, b = -1;
      EXPECT_EQ(strScan("10 20", "%d %d", &a, &b), 2);
      EXPECT_EQ(a, 10);
      EXPECT_EQ(b, 20);

      a = -1;
      // "%%" matches the percent sign but assigns nothing, so the count stays at 1.
      EXPECT_EQ(strScan("50%", "%d%%", &a), 1);
      EXPECT_EQ(a, 50);

      // A mismatch returns what was assigned before it.
      a = b = -1;
      EXPECT_EQ(strScan("5 x", "%d %d", &a, &b), 1);
      EXPECT_EQ(a, 5);
      EXPECT_EQ(b, -1);

      // Empty input assigns nothing (no EOF value leaks out).
      EXPECT_EQ(strScan("", "%d", &a), 0);

      // A suppressed conversion takes no pointer.
      a = -1;
      // "%*d" reads the 1 and drops it. The single pointer therefore receives the 2, and only that
      // one is counted.
      EXPECT_EQ(strScan("1 2", "%*d %d", &a), 1);
      EXPECT_EQ(a, 2);

      // No conversion at all: nothing.
      EXPECT_EQ(strScan("abc", "abc"), 0);

      char word[16];
      float f = 0;
      // The width 15 leaves one byte of word for the terminator.
      EXPECT_EQ(strScan("name 0.5", "%15s %f", word, &f), 2);
      EXPECT_STREQ(word, "name");
      EXPECT_FLOAT_EQ(f, 0.5f);
   }

   TEST(PlatformString, ScanTakesTwentyPointersAtMost)
   {
      // One element more than the limit, so that the refused call below still has a valid pointer
      // for each conversion.
      int v[21];
      std::string text, format20;
      for (int i = 0; i < 21; i++)
      {
         v[i] = -1;
         text += std::to_string(i) + " ";
      }
      for (int i = 0; i < 20; i++)
         format20 += "%d ";
      EXPECT_EQ(strScan(text.c_str(), format20.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16],
                        &v[17], &v[18], &v[19]),
                20);
      for (int i = 0; i < 20; i++)
         EXPECT_EQ(v[i], i);

      std::string format21 = format20 + "%d";
      for (int i = 0; i < 21; i++)
         v[i] = -1;
      // With 21 conversions the whole scan is refused: it returns 0 and stores nothing, not even
      // the first 20 values. The reset to -1 just before makes any write show.
      EXPECT_EQ(strScan(text.c_str(), format21.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16],
                        &v[17], &v[18], &v[19], &v[20]),
                0);
      for (int i = 0; i < 21; i++)
         EXPECT_EQ(v[i], -1);
   }

   TEST(PlatformString, TokenizerStateIsPerThread)
   {
      // Two threads tokenize in lock-step; each must see only its own text.
      std::atomic<int> turn{ 0 };
      std::vector<std::string> seenA, seenB;
      // The parity of turn decides who may call: thread 0 runs on even values, thread 1 on odd
      // ones. Both sources hold three tokens, so each thread makes four calls, counting the final
      // null one, and turn runs from 0 to 8. Keep the token counts equal if the texts change,
      // because a thread with calls left over would wait forever for a partner that has ended.
      auto worker = [&turn](int me, const char* source, std::vector<std::string>* seen)
      {
         char text[64];
         std::strcpy(text, source);
         for (int step = 0;; step++)
         {
            while (turn.load() % 2 != me)
               std::this_thread::yield();
            // Only the first call passes the text; later ones pass nullptr to continue from the
            // position kept for this thread.
            char* token = strTokenize(step == 0 ? text : nullptr, " ,");
            // The turn is handed on before the null check, so a thread that finishes still
            // releases the other one.
            turn.fetch_add(1);
            if (!token)
               break;
            seen->push_back(token);
         }
      };
      std::thread a(worker, 0, "one two,three", &seenA);
      std::thread b(worker, 1, ",x,,y z ", &seenB);
      a.join();
      b.join();
      EXPECT_EQ(seenA, (std::vector<std::string>{ "one", "two", "three" }));
      // Leading, repeated and trailing separators produce no empty tokens.
      EXPECT_EQ(seenB, (std::vector<std::string>{ "x", "y", "z" }));

      // Continuing a scan that a fresh thread never started yields nothing.
      char* result = reinterpret_cast<char*>(1);
      // result starts as a non-null marker, so the null checked below can only come from the call.
      std::thread fresh([&result] { result = strTokenize(nullptr, " "); });
      fresh.join();
      EXPECT_EQ(result, nullptr);
   }

   TEST(PlatformString, CaseAndClassesAreAsciiOnly)
   {
      char text[] = "aZ09_\xE9\xC9";
      EXPECT_STREQ(strToUpper(text), "AZ09_\xE9\xC9");
      // Works on the text already upper-cased in place. In Latin-1, 0xE9 and 0xC9 are the two
      // cases of one letter, and neither function may change them.
      EXPECT_STREQ(strToLower(text), "az09_\xE9\xC9");

      for (int c = 0; c < 256; c++)
      {
         bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         bool digit = c >= '0' && c <= '9';
         bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
         EXPECT_EQ(charIsAlpha(c), alpha) << c;
         EXPECT_EQ(charIsDigit(c), digit) << c;
         EXPECT_EQ(charIsAlnum(c), alpha || digit) << c;
         EXPECT_EQ(charIsSpace(c), space) << c;
      }
      // A byte above 127 arriving through a signed char is in no class either.
      EXPECT_FALSE(charIsAlpha(char(0xE9)));
      // Where char is signed, this value arrives as -96, so the class functions must cope with
      // negative arguments. In Latin-1, 0xA0 is the no-break space.
      EXPECT_FALSE(charIsSpace(char(0xA0)));
   }

   int compareInts(const void* a, const void* b)
   {
      int x = *static_cast<const int*>(a);
      int y = *static_cast<const int*>(b);
      // Gives 1, 0 or -1. A plain x - y could overflow for values far apart and then report the
      // wrong order.
      return (x > y) - (x < y);
   }

   TEST(PlatformString, SortArraySortsInPlace)
   {
      int values[] = { 5, -1, 3, 3, 0, 9 };
      sortArray(values, 6, sizeof(int), compareInts);
      EXPECT_EQ(std::vector<int>(values, values + 6), (std::vector<int>{ -1, 0, 3, 3, 5, 9 }));
      // A count of 0 has to be accepted along with a null array.
      sortArray(nullptr, 0, sizeof(int), compareInts);
   }

   TEST(PlatformString, CharSetNamesAndTheUnknownIndex)
   {
      // The position in this list is the charset index, 0 to 18. Indexes 3 and 4 are two spellings
      // of one name, and both must keep their places or the later ones shift.
      const char* expected[] = { "ansi",   "symbol", "shiftjis",    "hangeul", "hangul",
                                 "gb2312", "chinesebig5", "oem",    "johab",   "hebrew",
                                 "arabic", "greek",  "turkish",     "vietnamese", "thai",
                                 "easteurope", "russian", "mac",    "baltic" };
      for (int i = 0; i < 19; i++)
         EXPECT_STREQ(getCharSetName(i), expected[i]) << i;

      // No assertion handler is installed in the unit tests, so the fatal
      // report goes to the standard output and the call goes on.
      testing::internal::CaptureStdout();
      // 19 is the first index past the table and -1 lies before it. Both must give an empty string
      // instead of null, and both calls run inside the capture so that their reports can be
      // searched.
      const char* unknown = getCharSetName(19);
      const char* negative = getCharSetName(-1);
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_STREQ(unknown, "");
      EXPECT_STREQ(negative, "");
      EXPECT_NE(out.find("Fatal-ISV: ("), std::string::npos) << out;
      EXPECT_NE(out.find("getCharSetName - unknown charset! Update table in platformString!"),
                std::string::npos)
         << out;
   }
}
