/*
 * Pins down the UTF-8, UTF-16 and UTF-32 conversions and the Utf16Buffer class built around such
 * text. The single-character functions come first, then the conversions into a caller's buffer,
 * whose count argument means something different from one direction to another, then the overloads
 * that allocate their result. Across them a code point above the BMP or a surrogate turns into the
 * replacement character 0xFFFD, so such text does not survive a round trip.
 */
#include "core/frameAllocator.h"
#include "core/unicode.h"
#include "platform/platformMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
   // Copies the units into a string so that gtest can compare them. The length comes from
   // utf16Length, so the input must be terminated.
   std::u16string u16(const UTF16* units)
   {
      return std::u16string(reinterpret_cast<const char16_t*>(units), utf16Length(units));
   }

   // Only reinterprets the pointer and copies nothing, so the text must outlive every use of the
   // result.
   const UTF16* p16(const char16_t* text)
   {
      return reinterpret_cast<const UTF16*>(text);
   }

   struct Utf8Case
   {
      const char* bytes;
      UTF32 codePoint;
      U32 length;
   };

   TEST(Unicode, DecodesOneUtf8Character)
   {
      // A complete sequence consumes its whole length even when its value is replaced, while a
      // broken one consumes a single byte, so a decoder never steps over the terminator or the 'A'
      // that follows. The overlong C1 81 gives (1 << 6) | 1 = 0x41. The literal before "A" is
      // split because a hex escape would otherwise take the A as another digit.
      const Utf8Case cases[] = {
         { "A", 0x41, 1 },
         { "\xC3\xA9", 0xE9, 2 },
         { "\xE2\x82\xAC", 0x20AC, 3 },
         { "\xF0\x9F\x98\x80", 0xFFFD, 4 },          // above the BMP
         { "\x80", 0xFFFD, 1 },                      // not a lead byte
         { "\xFE", 0xFFFD, 1 },
         { "\xC3", 0xFFFD, 1 },                      // terminator inside the sequence
         { "\xE2\x82" "A", 0xFFFD, 1 },              // a non-continuation byte inside
         { "\xED\xA0\x80", 0xFFFD, 3 },              // surrogate code point
         { "\xC1\x81", 0x41, 2 },                    // overlong forms are accepted
         { "\xEF\xBF\xBF", 0xFFFF, 3 },
         { "\xF8\x88\x80\x80\x80", 0xFFFD, 5 },
         { "\xFC\x84\x80\x80\x80\x80", 0xFFFD, 6 },
         { "", 0, 1 },
      };
      for (const Utf8Case& c : cases)
      {
         // No case expects 99, so a call that leaves the length unwritten fails.
         U32 length = 99;
         EXPECT_EQ(oneUTF8toUTF32(c.bytes, &length), c.codePoint) << c.bytes;
         EXPECT_EQ(length, c.length) << c.bytes;
      }
      EXPECT_EQ(oneUTF8toUTF32("\xC3\xA9"), 0xE9u);   // length is optional
   }

   TEST(Unicode, DecodesOneUtf16Character)
   {
      struct Case
      {
         UTF16 units[3];
         UTF32 codePoint;
         U32 length;
      };
      // A proper pair consumes both units and yields one 0xFFFD. A lone surrogate consumes one, so
      // the 0x41 after 0xD800 is still there for the next call.
      const Case cases[] = {
         { { 0x41, 0, 0 }, 0x41, 1 },
         { { 0xD83D, 0xDE00, 0 }, 0xFFFD, 2 },
         { { 0xD800, 0x41, 0 }, 0xFFFD, 1 },
         { { 0xD800, 0, 0 }, 0xFFFD, 1 },
         { { 0xDC00, 0x41, 0 }, 0xFFFD, 1 },
         { { 0xFFFF, 0, 0 }, 0xFFFF, 1 },
      };
      for (const Case& c : cases)
      {
         U32 length = 99;
         EXPECT_EQ(oneUTF16toUTF32(c.units, &length), c.codePoint) << std::hex << c.units[0];
         EXPECT_EQ(length, c.length) << std::hex << c.units[0];
      }
   }

   TEST(Unicode, EncodesEveryBmpCharacterAndRoundTrips)
   {
      // The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop. The checks
      // inside are ASSERTs, so the first bad character stops the test instead of reporting
      // thousands.
      for (UTF32 c = 1; c <= 0xFFFF; c++)
      {
         UTF8 buf[4] = { 0, 0, 0, 0 };
         U32 n = oneUTF32toUTF8(c, buf);
         // One byte carries 7 bits and two carry 11, so 0x7F and 0x7FF are the last characters of
         // their lengths.
         U32 expectedLength = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
         bool surrogate = c >= 0xD800 && c <= 0xDFFF;
         UTF32 expected = surrogate ? 0xFFFD : c;
         ASSERT_EQ(n, surrogate ? 3u : expectedLength) << c;
         U32 length = 0;
         ASSERT_EQ(oneUTF8toUTF32(buf, &length), expected) << c;
         ASSERT_EQ(length, n) << c;
         ASSERT_EQ(oneUTF32toUTF16(c), UTF16(expected)) << c;
      }
      UTF8 buf[4] = {};
      EXPECT_EQ(oneUTF32toUTF8(0x1F600, buf), 3u);
      EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");
      EXPECT_EQ(oneUTF32toUTF16(0x10000), 0xFFFD);
      EXPECT_FALSE(isAboveBMP(0xFFFF));
      EXPECT_TRUE(isAboveBMP(0x10000));
   }

   TEST(Unicode, Utf8ToUtf16KeepsCountUnits)
   {
      UTF16 out[8];
      for (UTF16& u : out)
         u = 0x7777;
      // The count includes the terminator here: 5 units hold "abcd" and a zero in out[4]. The
      // returned number leaves the terminator out.
      EXPECT_EQ(convertUTF8toUTF16("abcdefghij", out, 5), 4u);
      EXPECT_EQ(u16(out), u"abcd");
      EXPECT_EQ(out[5], 0x7777);   // nothing past count units

      EXPECT_EQ(convertUTF8toUTF16("h\xC3\xA9\xE2\x82\xAC!", out, 8), 4u);
      EXPECT_EQ(u16(out), u"h\u00E9\u20AC!");
      // A count of 1 has room for the terminator alone.
      EXPECT_EQ(convertUTF8toUTF16("abc", out, 1), 0u);
      EXPECT_EQ(out[0], 0);

      UTF32 out32[4];
      EXPECT_EQ(convertUTF8toUTF32("\xF0\x9F\x98\x80x", out32, 4), 2u);
      EXPECT_EQ(out32[0], 0xFFFDu);
      EXPECT_EQ(out32[1], UTF32('x'));
      EXPECT_EQ(out32[2], 0u);
   }

   TEST(Unicode, Utf16AndUtf32KeepCountPlusOneUnits)
   {
      UTF32 out32[4];
      out32[3] = 0x7777;
      // Here the count leaves the terminator out, so the buffer needs one unit more: a count of 2
      // writes out32[0] to out32[2], and the marker in out32[3] stays.
      EXPECT_EQ(convertUTF16toUTF32(p16(u"abcdef"), out32, 2), 2u);
      EXPECT_EQ(out32[0], UTF32('a'));
      EXPECT_EQ(out32[2], 0u);
      EXPECT_EQ(out32[3], 0x7777u);

      const UTF16 pair[] = { 0xD83D, 0xDE00, 'z', 0 };
      EXPECT_EQ(convertUTF16toUTF32(pair, out32, 3), 2u);
      EXPECT_EQ(out32[0], 0xFFFDu);
      EXPECT_EQ(out32[1], UTF32('z'));

      const UTF32 wide[] = { 'q', 0x1F600, 0xDC00, 0x20AC, 0 };
      UTF16 out16[6];
      EXPECT_EQ(convertUTF32toUTF16(wide, out16, 5), 4u);
      EXPECT_EQ(u16(out16), u"q\uFFFD\uFFFD\u20AC");
   }

   TEST(Unicode, ToUtf8NeverCutsACharacter)
   {
      UTF8 out[8];
      std::memset(out, 'Z', sizeof(out));
      // Size 4: one 3-byte character at most.
      EXPECT_EQ(convertUTF16toUTF8(p16(u"\u20AC\u20AC"), out, 4), 3u);
      // Both strings are given a length because the compared bytes contain a zero, at which a
      // plain C string would end.
      EXPECT_EQ(std::string(out, 5), std::string("\xE2\x82\xAC\0Z", 5));
      // Fewer than 4 bytes hold no character at all.
      EXPECT_EQ(convertUTF16toUTF8(p16(u"a"), out, 3), 0u);
      EXPECT_EQ(out[0], 0);

      const UTF32 text[] = { 'a', 'b', 'c', 'd', 'e', 0 };
      std::memset(out, 'Z', sizeof(out));
      // With 0, 1 and 2 bytes written the sum is 3, 4 and 5, so a, b and c go in; at 3 it reaches
      // 6 and the loop stops, although 'd' would have fitted.
      EXPECT_EQ(convertUTF32toUTF8(text, out, 6), 3u);   // written + 3 < 6
      EXPECT_STREQ(out, "abc");
      EXPECT_EQ(out[4], 'Z');
   }

   TEST(Unicode, AllocatingFormsCopyExactlyAndRestoreTheWaterMark)
   {
      U32 mark = FrameAllocator::getWaterMark();
      // Eight characters in 15 bytes; the last takes four bytes and becomes a single 0xFFFD, hence
      // the lengths of 8 below.
      const char* source = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";

      UTF16* t16 = convertUTF8toUTF16(source);
      EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
      EXPECT_EQ(u16(t16), u"gr\u00FC\u00DF \u20AC \uFFFD");

      UTF32* t32 = convertUTF16toUTF32(t16);
      EXPECT_EQ(utf32Length(t32), 8u);
      UTF16* back16 = convertUTF32toUTF16(t32);
      EXPECT_EQ(u16(back16), u16(t16));

      UTF8* t8 = convertUTF16toUTF8(t16);
      EXPECT_STREQ(t8, "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xEF\xBF\xBD");
      UTF8* t8b = convertUTF32toUTF8(t32);
      EXPECT_STREQ(t8b, t8);
      UTF32* direct32 = convertUTF8toUTF32(source);
      EXPECT_EQ(utf32Length(direct32), 8u);
      // Nine units: the eight characters and the terminator.
      EXPECT_EQ(std::memcmp(direct32, t32, sizeof(UTF32) * 9), 0);
      EXPECT_EQ(FrameAllocator::getWaterMark(), mark);

      // Every result is a heap block of its own that outlives later frame use.
      for (void* p : { (void*)t16, (void*)t32, (void*)back16, (void*)t8, (void*)t8b, (void*)direct32 })
         V_FREE(p);
      EXPECT_EQ(convertUTF8toUTF16(nullptr), nullptr);

      // The worst case: every unit a 3-byte character.
      std::u16string euros(1000, u'\u20AC');
      UTF8* many = convertUTF16toUTF8(p16(euros.c_str()));
      EXPECT_EQ(std::strlen(many), 3000u);
      V_FREE(many);
   }

   TEST(Utf16Buffer, BuildsAndConverts)
   {
      Utf16Buffer empty;
      EXPECT_EQ(empty.length(), 0u);
      EXPECT_EQ(empty.getPtr()[0], 0);

      Utf16Buffer fromUtf8("h\xC3\xA9llo");
      EXPECT_EQ(fromUtf8.length(), 5u);
      EXPECT_EQ(fromUtf8.charAt(1), 0xE9);
      EXPECT_EQ(fromUtf8.charAt(5), 0);
      // Reading at or far beyond the length gives 0.
      EXPECT_EQ(fromUtf8.charAt(500), 0);

      Utf16Buffer fromUtf16(p16(u"abc"));
      Utf16Buffer copy(fromUtf16);
      EXPECT_EQ(u16(copy.getPtr()), u"abc");
      copy.assignUtf8("");
      EXPECT_EQ(copy.length(), 0u);
      copy.assignUtf8(nullptr);
      EXPECT_EQ(copy.length(), 0u);
      copy = fromUtf8;
      EXPECT_EQ(copy.length(), 5u);

      UTF8 out8[16];
      fromUtf8.copyOutUtf8(out8, sizeof(out8));
      EXPECT_STREQ(out8, "h\xC3\xA9llo");

      UTF16 out16[4] = { 9, 9, 9, 9 };
      // The count includes the terminator: two characters and a zero, with out16[3] untouched.
      fromUtf8.copyOutUtf16(out16, 3);
      EXPECT_EQ(out16[0], 'h');
      EXPECT_EQ(out16[1], 0xE9);
      EXPECT_EQ(out16[2], 0);
      EXPECT_EQ(out16[3], 9);
   }

   TEST(Utf16Buffer, InsertAppendAndRanges)
   {
      Utf16Buffer text(p16(u"bc"));
      text.insertAt(0, Utf16Buffer(p16(u"a")));
      EXPECT_EQ(u16(text.getPtr()), u"abc");
      // A position past the end is taken as the end, so 7 in a text of 3 units appends.
      text.insertAt(7, Utf16Buffer(p16(u"xy")));
      EXPECT_EQ(u16(text.getPtr()), u"abcxy");
      text.insertAt(3, Utf16Buffer(p16(u"--")));
      EXPECT_EQ(u16(text.getPtr()), u"abc--xy");
      text.appendBuffer(Utf16Buffer(p16(u"!")));
      EXPECT_EQ(u16(text.getPtr()), u"abc--xy!");
      // The source is the buffer being grown, so its 8 units must be copied as they stood before
      // the append, even if the storage moves.
      text.appendBuffer(text);
      EXPECT_EQ(u16(text.getPtr()), u"abc--xy!abc--xy!");
      EXPECT_EQ(text.getPtr()[text.length()], 0);

      Utf16Buffer range(p16(u"old"));
      // The range replaces what the target held, and an empty range clears it.
      text.copyRange(&range, 3, 2);
      EXPECT_EQ(u16(range.getPtr()), u"--");
      text.copyRange(&range, text.length(), 2);
      EXPECT_EQ(range.length(), 0u);
      text.copyRange(&range, 0, 0);
      EXPECT_EQ(range.length(), 0u);
      text.copyRange(&range, 14, 100);   // cut at the end
      EXPECT_EQ(u16(range.getPtr()), u"y!");

      Utf16Buffer cut;
      // Copies the range out and then closes the gap, so 16 units become 14.
      text.extractRange(&cut, 3, 2);
      EXPECT_EQ(u16(cut.getPtr()), u"--");
      EXPECT_EQ(u16(text.getPtr()), u"abcxy!abc--xy!");
      // Only 8 units follow position 6, so the count of 1000 is cut to 8.
      text.extractRange(&cut, 6, 1000);
      EXPECT_EQ(u16(cut.getPtr()), u"abc--xy!");
      EXPECT_EQ(u16(text.getPtr()), u"abcxy!");
      // Starting at the length removes nothing, yet still empties the target of its earlier
      // content.
      text.extractRange(&cut, 6, 1);
      EXPECT_EQ(cut.length(), 0u);
      EXPECT_EQ(u16(text.getPtr()), u"abcxy!");
   }
}
