/*
 * Checks wildcard matching with a table of cases, with random input compared against a plain
 * recursive matcher, and with long input that would stall a backtracking one. The table runs
 * through both matchers, so the reference is tested as well. The remaining tests cover lists of
 * patterns and the FindMatch object, which upper-cases both sides and collects pointers to
 * matching texts up to a maximum.
 */
#include "core/findMatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace
{
   // The matching rule written out literally, by recursion: slow on
   // adversarial input, but an independent statement of the results.
   bool referenceMatch(const char* p, const char* t, bool caseSensitive)
   {
      // The strings must end together. Because this comes before the star case, a star needs at
      // least one character left in the text: "a*" does not match "a", and "*" does not match an
      // empty text.
      if (!*p || !*t)
         return !*p && !*t;
      if (*p == '*')
      {
         // For a trailing star c is the terminator, so the search runs to the end of the text and
         // the two empty rests match.
         char c = p[1];
         for (const char* at = t;; at++)
         {
            while (*at && *at != c)
               at++;
            if (*at != c)
               return false;
            // The first place where c occurs may be the wrong one. With "*ab" on "aab", trying at
            // index 0 compares "ab" with "aab" and fails; the next round tries index 1 and
            // succeeds.
            if (referenceMatch(p + 1, at, caseSensitive))
               return true;
            if (!*at)
               return false;
         }
      }
      // Case is folded here but not in the search after a star. "*.png" matches "TILE.PNG" because
      // the dot is found exactly and the letters after it are folded here.
      if (*p == '?' || *p == *t || (!caseSensitive && std::toupper(*p) == std::toupper(*t)))
         return referenceMatch(p + 1, t + 1, caseSensitive);
      return false;
   }

   struct MatchCase
   {
      const char* pattern;
      const char* text;
      bool caseSensitive;
      bool expected;
   };

   TEST(FindMatch, WildcardMatchCases)
   {
      const MatchCase cases[] = {
         { "*.png", "tile.png", true, true },
         { "*.png", "TILE.PNG", false, true },
         { "*.png", "TILE.PNG", true, false },
         { "*.png", "tile.pngx", false, false },
         { "*.png", ".png", false, true },
         { "a*", "a", false, false },
         { "a*", "ab", false, true },
         { "*", "", false, false },
         { "*", "x", false, true },
         { "*", "anything at all", false, true },
         { "", "", false, true },
         { "", "a", false, false },
         { "a", "", false, false },
         { "a?c", "abc", false, true },
         { "a?c", "ac", false, false },
         { "a?c", "abbc", false, false },
         // The character after '*' is searched for exactly, whatever the mode.
         { "*b", "AB", false, false },
         { "*B", "AB", false, true },
         { "A*", "ab", false, true },
         { "*b*", "abc", true, true },
         { "*a*b", "xaxxaxb", true, true },
         { "*a*b", "xaxxax", true, false },
         // '*' or '?' right after a star are literal characters to search for.
         { "*?", "abc", true, false },
         { "*?", "ab?", true, true },
         { "**", "ab", true, false },
         { "x**", "xa*b", true, true },
         { "data/*/*.cs", "data/ui/main.cs", true, true },
         { "data/*/*.cs", "data/main.cs", true, false },
      };
      for (const MatchCase& c : cases)
      {
         EXPECT_EQ(FindMatch::wildcardMatch(c.pattern, c.text, c.caseSensitive), c.expected)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\" cs " << c.caseSensitive;
         // A mistake in the reference shows up here, rather than as a puzzling mismatch in the
         // random test.
         EXPECT_EQ(referenceMatch(c.pattern, c.text, c.caseSensitive), c.expected)
            << "reference, pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
      }
      EXPECT_FALSE(FindMatch::wildcardMatch(nullptr, "a"));
      EXPECT_FALSE(FindMatch::wildcardMatch("a", nullptr));
   }

   TEST(FindMatch, AgreesWithTheLiteralRuleOnRandomInput)
   {
      // The fixed seed makes a failing round repeatable.
      std::mt19937 rng(1234);
      const char alphabet[] = "aAbB*?";
      const char textAlphabet[] = "aAbB*?";
      for (int i = 0; i < 20000; i++)
      {
         std::string pattern, text;
         // Patterns have 0 to 7 characters and texts 0 to 10, so empty strings on either side
         // occur too.
         int plen = int(rng() % 8), tlen = int(rng() % 11);
         for (int k = 0; k < plen; k++)
            pattern += alphabet[rng() % 6];
         // At positions 0, 3, 6 and so on the text may also get '*' or '?', which are plain
         // characters there; elsewhere it gets letters only. Patterns such as "*?" need them to
         // match at all.
         for (int k = 0; k < tlen; k++)
            text += textAlphabet[rng() % (k % 3 ? 4 : 6)];
         bool cs = rng() % 2;
         ASSERT_EQ(FindMatch::wildcardMatch(pattern.c_str(), text.c_str(), cs),
                   referenceMatch(pattern.c_str(), text.c_str(), cs))
            << "pattern \"" << pattern << "\" text \"" << text << "\" cs " << cs;

         // A FindMatch behaves as the rule over upper-cased copies of both.
         std::string up = pattern, upText = text;
         for (char& ch : up)
            ch = char(std::toupper(ch));
         for (char& ch : upText)
            ch = char(std::toupper(ch));
         // A new finder is needed for each round, since one with a maximum of 1 refuses further
         // texts after its first match.
         FindMatch finder(pattern.c_str(), 1);
         ASSERT_EQ(finder.offer(text.c_str(), cs), referenceMatch(up.c_str(), upText.c_str(), cs))
            << "FindMatch pattern \"" << pattern << "\" text \"" << text << "\"";
      }
   }

   TEST(FindMatch, AdversarialPatternsFinishQuickly)
   {
      // Exponential backtracking would never finish these.
      std::string text(20000, 'a');
      // The text has no 'b', so a naive matcher would try every placement of the earlier letters
      // before giving up. The single 'b' appended below turns the same pattern into a match.
      EXPECT_FALSE(FindMatch::wildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", text.c_str(), true));
      text += 'b';
      EXPECT_TRUE(FindMatch::wildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*b", text.c_str(), true));
      std::string pattern;
      for (int i = 0; i < 200; i++)
         pattern += "*a?";
      // The 200 groups need at least 400 of the 20001 characters, so length is no obstacle; the
      // match fails because the text has no 'c'.
      EXPECT_FALSE(FindMatch::wildcardMatch((pattern + "c").c_str(), text.c_str(), false));
   }

   TEST(FindMatch, MatchAnySplitsAtSpacesAndTabs)
   {
      EXPECT_TRUE(FindMatch::wildcardMatchAny("*.cs\t*.gui", "main.gui"));
      EXPECT_TRUE(FindMatch::wildcardMatchAny("*.cs\t*.gui", "main.cs"));
      EXPECT_FALSE(FindMatch::wildcardMatchAny("*.cs\t*.gui", "main.png"));
      // Leading, trailing and repeated separators do not disturb the entries between them.
      EXPECT_TRUE(FindMatch::wildcardMatchAny("  a   b\t\t c ", "c"));
      EXPECT_FALSE(FindMatch::wildcardMatchAny("", "a"));
      EXPECT_FALSE(FindMatch::wildcardMatchAny(" \t ", "a"));
      // A pattern is one list entry: "*.c" must not match ".cs" by running
      // into the next entry.
      EXPECT_FALSE(FindMatch::wildcardMatchAny("*.c s", "x.cs"));

      // A long list, with the matching pattern last.
      std::string list;
      // Spaces and tabs alternate as separators, and the matching entry is reached only after 5000
      // misses.
      for (int i = 0; i < 5000; i++)
         list += "*.ext" + std::to_string(i) + (i % 2 ? "\t" : " ");
      list += "*.wanted";
      EXPECT_TRUE(FindMatch::wildcardMatchAny(list.c_str(), "file.wanted"));
      EXPECT_FALSE(FindMatch::wildcardMatchAny(list.c_str(), "file.other"));
   }

   TEST(FindMatch, CollectsUpToTheMaximumRegardlessOfCase)
   {
      const char* texts[] = { "a.png", "B.PNG", "c.jpg", "d.Png" };
      FindMatch finder("*.PnG", 2);
      EXPECT_STREQ(finder.getPattern(), "*.PNG");
      EXPECT_TRUE(finder.offer(texts[0]));
      EXPECT_FALSE(finder.isFull());
      EXPECT_TRUE(finder.offer(texts[1], true));
      EXPECT_FALSE(finder.offer(texts[2]));
      EXPECT_TRUE(finder.isFull());
      EXPECT_FALSE(finder.offer(texts[3]));   // matches, but the list is full
      ASSERT_EQ(finder.numMatches(), 2u);
      // The caller's pointers are kept, not copies.
      EXPECT_EQ(finder.getMatches()[0], texts[0]);
      // EXPECT_EQ on char pointers compares addresses, so equal text in another buffer would fail.
      // The caller must keep the texts alive while the matches are in use.
      EXPECT_EQ(finder.getMatches()[1], texts[1]);

      // Upper-casing both sides makes "*b" match "AB" here.
      FindMatch star("*b", 4);
      EXPECT_TRUE(star.offer("AB"));
      EXPECT_TRUE(star.offer("ab"));

      // Built with only a maximum, the finder rejects "x" until setPattern gives it a pattern.
      FindMatch later(3);
      EXPECT_FALSE(later.offer("x"));
      later.setPattern("x*");
      EXPECT_TRUE(later.offer("XY"));
      later.setPattern("?");
      EXPECT_TRUE(later.offer("z"));
      // Changing the pattern keeps earlier matches: "XY" from "x*" and "z" from "?" make two.
      EXPECT_EQ(later.numMatches(), 2u);
   }

   TEST(FindMatch, LongTextsAreMatchedWhole)
   {
      // Far longer than any fixed temporary; the tail decides the match.
      std::string longName(5000, 'x');
      std::string png = longName + ".png";
      std::string jpg = longName + ".jpg";
      std::string mixed = longName + ".PnG";
      FindMatch finder("*.png", 8);
      EXPECT_TRUE(finder.offer(png.c_str()));
      EXPECT_FALSE(finder.offer(jpg.c_str()));
      EXPECT_TRUE(finder.offer(mixed.c_str()));
      EXPECT_EQ(finder.getMatches()[0], png.c_str());

      // A pattern of any length.
      std::string pattern = std::string(3000, '?') + "*";
      FindMatch longPattern(pattern.c_str(), 8);
      // The 3000 question marks take 3000 of the 5004 characters and the star takes the other
      // 2004; "short" runs out after five.
      EXPECT_TRUE(longPattern.offer(png.c_str()));
      EXPECT_FALSE(longPattern.offer("short"));
   }
}
