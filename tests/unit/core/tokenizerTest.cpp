/*
 * Checks the tokenizer on small texts: how it splits words, quotes and comments, counts lines from
 * 0, steps back or moves its position, and reports bad input. A fixture replaces the assertion
 * handler before each test, so warnings land in a list that can be counted. Tests load text with
 * open or openFile, call advanceToken and then read the token. The returned flag and
 * tokenAvailable differ at the end of the text, where the last token can arrive together with
 * false.
 */
#include "core/memStream.h"
#include "core/tokenizer.h"
#include "platform/platformAssert.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
   // Records the reports that reach the assertion handler.
   class TokenizerAssertHandler : public PlatformAssert
   {
   public:
      struct Report
      {
         S32 kind;
         std::string message;
      };
      std::vector<Report> reports;

   protected:
      bool handle(S32 kind, const char*, S32, const char* message) override
      {
         reports.push_back({kind, message});
         return false;
      }
   };

   // Installs a recording handler for the life of a test.
   class TokenizerTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // The handler in place is removed before the new one is set. The fixture hands the object
         // over and does not delete it itself; mHandler just gives the tests access to the
         // reports.
         PlatformAssert::destroy();
         mHandler = new TokenizerAssertHandler;
         PlatformAssert::create(mHandler);
      }
      void TearDown() override { PlatformAssert::destroy(); }

      // Opens text through a memory stream named "t.txt".
      void open(const std::string& text)
      {
         mText = text;
         // The stream ends with this helper while the tokens are read later, so the tokenizer
         // cannot go back to it after openFile. A failed ASSERT_TRUE leaves the helper, not the
         // calling test.
         MemStream s(U32(mText.size()), mText.data());
         ASSERT_TRUE(mTok.openFile(&s, "t.txt"));
      }

      // All tokens, crossing lines.
      std::vector<std::string> all()
      {
         std::vector<std::string> out;
         while (!mTok.endOfFile())
         {
            // The result is not used, since it is false for a last token too; tokenAvailable
            // decides. A trailing comment ends the loop with no token to add.
            mTok.advanceToken(true);
            if (mTok.tokenAvailable())
               out.push_back(mTok.getToken());
         }
         return out;
      }

      TokenizerAssertHandler* mHandler = nullptr;
      Tokenizer mTok;
      std::string mText;
   };
}

TEST_F(TokenizerTest, TokensQuotesAndComments)
{
   struct Case
   {
      const char* text;
      std::vector<std::string> tokens;
   };
   // A quote that opens inside a word joins it, and the closing quote ends the token, so the
   // fourth case gives "prequoted part" and then "post". A comment starts at // even without a
   // space before it and hides quotes; a single slash is an ordinary character.
   const Case cases[] = {
      {"alpha beta\tgamma", {"alpha", "beta", "gamma"}},
      {"  a \r\n\r\n b  ", {"a", "b"}},
      {"say \"hello world\" done", {"say", "hello world", "done"}},
      {"pre\"quoted part\"post", {"prequoted part", "post"}},
      {"x // comment \"not a quote\nnext//tail\n//only", {"x", "next"}},
      {"a/b / c", {"a/b", "/", "c"}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      open(c.text);
      EXPECT_EQ(all(), c.tokens);
   }
   EXPECT_TRUE(mHandler->reports.empty());
}

TEST_F(TokenizerTest, ResultsLinesAndLineLimits)
{
   open("one two\nthree\n\n\nfour");
   EXPECT_TRUE(mTok.advanceToken(false));
   EXPECT_STREQ(mTok.getToken(), "one");
   EXPECT_TRUE(mTok.advanceToken(false));
   EXPECT_STREQ(mTok.getToken(), "two");
   // Without crossing lines the scan stops at the line break.
   EXPECT_FALSE(mTok.advanceToken(false));
   EXPECT_FALSE(mTok.tokenAvailable());
   EXPECT_EQ(mTok.getCurrentLine(), 0u);
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "three");
   EXPECT_EQ(mTok.getCurrentLine(), 1u);
   // The last token of the text is available although the advance says false.
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "four");
   EXPECT_EQ(mTok.getCurrentLine(), 2u);   // a run of line breaks counts once
   EXPECT_TRUE(mTok.endOfFile());
   EXPECT_FALSE(mTok.hasError());

   mTok.reset();
   EXPECT_EQ(mTok.getCurrentLine(), 0u);
   EXPECT_FALSE(mTok.tokenAvailable());
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "one");
}

TEST_F(TokenizerTest, UnclosedQuotesAreErrorsNotExits)
{
   open("a \"open\nb \"never");
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getError(), "End of line reached before end of quote.  Quote started: (t.txt: 0)");
   EXPECT_FALSE(mTok.tokenAvailable());
   // The scan goes on after the bad line.
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "b");
   EXPECT_FALSE(mTok.hasError());
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getError(), "End of file before quote closed.  Quote started: (t.txt: 1)");
   EXPECT_TRUE(mTok.endOfFile());

   ASSERT_EQ(mHandler->reports.size(), 2u);
   for (const auto& r : mHandler->reports)
      EXPECT_EQ(r.kind, PlatformAssert::Warning);
   EXPECT_EQ(mHandler->reports[1].message, mTok.getError());
}

TEST_F(TokenizerTest, MissingTokenWhenOneIsRequired)
{
   open("first\n   // just a comment\n");
   EXPECT_TRUE(mTok.advanceToken(true, true));
   EXPECT_FALSE(mTok.advanceToken(false, true));
   EXPECT_STREQ(mTok.getError(), "Error parsing: t.txt at or around line: 0");
   ASSERT_EQ(mHandler->reports.size(), 1u);
   EXPECT_EQ(mHandler->reports[0].kind, PlatformAssert::Warning);
   // Without the requirement an empty scan is not an error.
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_FALSE(mTok.hasError());
}

TEST_F(TokenizerTest, LongTokensAreCut)
{
   std::string longWord(5000, 'w');
   std::string quoted = "\"" + std::string(3000, 'q') + "\"";
   open(longWord + " next " + quoted + " end");
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_EQ(std::string(mTok.getToken()), longWord.substr(0, Tokenizer::MaxTokenLength));
   // The rest of the cut word has been consumed too; otherwise this advance would return more of
   // it instead of "next".
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "next");
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_EQ(std::string(mTok.getToken()), std::string(Tokenizer::MaxTokenLength, 'q'));
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "end");
}

TEST_F(TokenizerTest, RegressSetPositionAndFind)
{
   open("alpha beta\ngamma delta end");
   mTok.advanceToken(true);
   mTok.advanceToken(true);
   EXPECT_STREQ(mTok.getToken(), "beta");
   mTok.regressToken();
   EXPECT_STREQ(mTok.getToken(), "alpha");
   EXPECT_TRUE(mTok.advanceToken(true));   // the regressed token once more
   EXPECT_STREQ(mTok.getToken(), "alpha");
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "beta");

   // Offset 11 is the g of "gamma", after "alpha beta" and the line break. The token there becomes
   // current and the line number follows, but the next advance returns the same token once more.
   mTok.setCurrentPos(11);
   EXPECT_STREQ(mTok.getToken(), "gamma");
   EXPECT_EQ(mTok.getCurrentLine(), 1u);
   mTok.advanceToken(true);
   EXPECT_STREQ(mTok.getToken(), "gamma");
   mTok.advanceToken(true);
   EXPECT_STREQ(mTok.getToken(), "delta");

   // The last token repeated after moving onto it counts as read, although
   // reading it the first time said false; at the end nothing is repeated.
   mTok.setCurrentPos(23);
   EXPECT_STREQ(mTok.getToken(), "end");
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "end");
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_FALSE(mTok.tokenAvailable());
   mTok.regressToken();
   EXPECT_TRUE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getToken(), "end");
   mTok.setCurrentPos(26);
   EXPECT_FALSE(mTok.advanceToken(true));

   EXPECT_TRUE(mTok.findToken("DELTA"));
   EXPECT_STREQ(mTok.getToken(), "delta");
   EXPECT_TRUE(mTok.findToken("end"));
   // A search given a start does not wrap: "alpha" at 0 is not found from 12. Without a start, as
   // above, "delta" is found although the scan stood at the end.
   EXPECT_FALSE(mTok.findToken(12, "alpha"));
   EXPECT_TRUE(mTok.findToken(0, "Alpha"));
   EXPECT_FALSE(mTok.findToken("missing"));
}

TEST_F(TokenizerTest, OpensFiles)
{
   testutil::ScopedTempDir dir;
   testutil::writeFile("script.txt", "\"unclosed\n");
   EXPECT_TRUE(mTok.openFile("script.txt"));
   EXPECT_STREQ(mTok.getFileName(), "script.txt");
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_STREQ(mTok.getError(), "End of line reached before end of quote.  Quote started: (script.txt: 0)");
   EXPECT_FALSE(mTok.openFile("missing.txt"));

   // An empty file opens normally and is at its end at once, unlike a missing one.
   testutil::writeFile("empty.txt", "");
   EXPECT_TRUE(mTok.openFile("empty.txt"));
   EXPECT_TRUE(mTok.endOfFile());
   EXPECT_FALSE(mTok.advanceToken(true));
   EXPECT_FALSE(mTok.tokenAvailable());
}
