// The script string stack and the native result buffers.
#include "console/console.h"
#include "console/stringStack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
   // A private stack per test; the global one belongs to the interpreter.
   struct Fixture : public ::testing::Test
   {
      ScriptStringStack stack;
   };
}

TEST_F(Fixture, ConcatenationBuildsInPlace)
{
   stack.setStringValue("ab");
   // The offset in the buffer where the current string begins; rewinding must come back to it.
   U32 where = stack.start;
   // Saves the start and moves it past "ab", so "cd" is written right behind. Rewinding restores
   // the start, and the two pieces read as one string.
   stack.advance();
   stack.setStringValue("cd");
   stack.rewind();
   EXPECT_STREQ(stack.getStringValue(), "abcd");
   EXPECT_EQ(stack.start, where);
   EXPECT_EQ(stack.getLength(), 4u);

   stack.advanceChar(' ');
   stack.setIntValue(-5);
   stack.rewind();
   EXPECT_STREQ(stack.getStringValue(), "abcd -5");
   // Reading as a number takes the leading digits: "abcd -5" begins with none and gives 0, while
   // "12abc" gives 12.
   EXPECT_EQ(stack.getIntValue(), 0);

   stack.setStringValue("12abc");
   EXPECT_EQ(stack.getIntValue(), 12);
   stack.setFloatValue(0.5);
   EXPECT_STREQ(stack.getStringValue(), "0.5");
   EXPECT_DOUBLE_EQ(stack.getFloatValue(), 0.5);
}

TEST_F(Fixture, CompareAndRewindTerminate)
{
   stack.setStringValue("Hello");
   // The zero character keeps the two operands apart as separate strings. compare() needs both,
   // ignores case, and leaves the current string empty.
   stack.advanceChar(0);
   stack.setStringValue("hello");
   EXPECT_EQ(stack.compare(), 1u);
   EXPECT_STREQ(stack.getStringValue(), "");

   stack.setStringValue("abc");
   stack.advanceChar(0);
   stack.setStringValue("abd");
   EXPECT_EQ(stack.compare(), 0u);

   stack.setStringValue("keep");
   stack.advance();
   stack.setStringValue("drop");
   // Goes back to the saved string and ends it there, so the result is "keep" and not "keepdrop".
   stack.rewindTerminate();
   EXPECT_STREQ(stack.getStringValue(), "keep");
   EXPECT_EQ(stack.savedCount(), 0u);
}

TEST_F(Fixture, CallFramesTakeTheFirstTwentyArguments)
{
   stack.setStringValue("before");
   U32 frameStart = stack.start;
   // Marks where the arguments of this call begin; each push() then closes one argument.
   stack.pushFrame();
   for (int i = 0; i < 25; i++)
   {
      stack.setStringValue(("arg" + std::to_string(i)).c_str());
      stack.push();
   }
   S32 argc = 0;
   const char** argv = nullptr;
   stack.takeArgs("fn", &argc, &argv);
   // The name in argv[0] plus the first 20 of the 25 arguments. The last five are dropped, but
   // their saved positions must be popped too, as the checks below show.
   EXPECT_EQ(argc, 21);
   EXPECT_STREQ(argv[0], "fn");
   EXPECT_STREQ(argv[1], "arg0");
   EXPECT_STREQ(argv[20], "arg19");
   EXPECT_EQ(stack.start, frameStart);
   EXPECT_EQ(stack.savedCount(), 0u);
   EXPECT_EQ(stack.frameCount(), 0u);

   // A result written at the frame's position cannot reach the arguments.
   char* result = stack.resultBuffer(512);
   EXPECT_EQ(result, stack.buffer + frameStart);
   // Fills all 512 bytes, the largest in-place size tried here, so an argument lying within that
   // range would be overwritten.
   memset(result, 'r', 511);
   result[511] = 0;
   EXPECT_STREQ(argv[1], "arg0");
   EXPECT_TRUE(stack.isCurrentPosition(result));
   // The text already sits at the current position, so just its length has to be taken over.
   stack.takeInPlaceResult();
   EXPECT_EQ(stack.getLength(), 511u);

   // Longer results go to the second buffer.
   char* big = stack.resultBuffer(600);
   EXPECT_EQ(big, stack.argBuffer);
   EXPECT_GE(stack.argBufferSize, 600u);
}

TEST(ScriptStringStackText, FormatIntWritesWhatPrintfWrites)
{
   // Values on both sides of a change in digit count, and the limits of 32-bit and 64-bit
   // integers. The lowest ones are written as a subtraction because their positive counterpart
   // does not fit the signed type.
   const S64 values[] = {0, 7, -7, 9, 10, 99, 100, 999999, -999999, 1000000, 2147483647, -2147483647 - 1,
                         4294967295LL, 4294967296LL, 9223372036854775807LL, -9223372036854775807LL - 1};
   for (S64 value : values)
   {
      char text[32];
      char expected[32];
      std::snprintf(expected, sizeof(expected), "%lld", static_cast<long long>(value));
      EXPECT_EQ(ScriptStringStack::formatInt(text, value), strlen(expected)) << expected;
      EXPECT_STREQ(text, expected);
   }
}

// Arguments pushed as numbers: their texts are written when argv is read
// as text, or when a pop reads them; a plain push in the same place carries
// no number.
TEST_F(Fixture, NumberArgumentsGetTheirTextsWhenRead)
{
   stack.pushFrame();
   stack.pushNumber(-999999);
   stack.setStringValue("x");
   stack.push();
   stack.pushNumber(42);
   S32 argc = 0;
   const char** argv = nullptr;
   stack.takeArgs("fn", &argc, &argv);
   ASSERT_EQ(argc, 4);
   F64 number = 0;
   // Indexes are those of argv, so 1 and 3 are the pushed numbers, 2 is the text "x" and 4 lies
   // past the end.
   EXPECT_TRUE(stack.argumentNumber(1, &number));
   EXPECT_EQ(number, -999999);
   EXPECT_FALSE(stack.argumentNumber(2, &number));
   EXPECT_TRUE(stack.argumentNumber(3, &number));
   EXPECT_EQ(number, 42);
   EXPECT_FALSE(stack.argumentNumber(4, &number));
   // Writes the text of one argument; writeArgumentTexts() then covers the rest. argv[1] is read
   // as text only after that.
   stack.writeArgumentText(3);
   EXPECT_STREQ(argv[3], "42");
   stack.writeArgumentTexts();
   EXPECT_STREQ(argv[1], "-999999");
   EXPECT_STREQ(argv[2], "x");

   // This frame reuses the place of the first one, so the number noted there for argument 1 must
   // not show up again.
   stack.pushFrame();
   stack.setStringValue("y");
   stack.push();
   stack.push();
   stack.takeArgs("fn", &argc, &argv);
   EXPECT_FALSE(stack.argumentNumber(1, &number));
   EXPECT_FALSE(stack.argumentNumber(2, &number));

   // A pop of a number pushed (as a crafted code could) reads its text.
   stack.setStringValue("");
   stack.pushNumber(7);
   stack.setStringValue("z");
   stack.rewind();
   // A push, unlike advance(), keeps the strings apart, so the "z" above is not joined on.
   EXPECT_STREQ(stack.getStringValue(), "7");
}

TEST_F(Fixture, NestedCallsLeaveTheFirstResultIntact)
{
   // f(1) @ f(1): the second call's arguments are built above the first
   // call's result.
   auto callF = [&]() {
      stack.pushFrame();
      stack.setStringValue("1");
      stack.push();
      S32 argc;
      const char** argv;
      stack.takeArgs("f", &argc, &argv);
      EXPECT_EQ(argc, 2);
      stack.setStringValue(("f" + std::string(argv[1])).c_str());
   };
   callF();
   // Saves the first result's position so that the second call builds above it; rewinding then
   // joins the two results.
   stack.advance();
   callF();
   stack.rewind();
   EXPECT_STREQ(stack.getStringValue(), "f1f1");
}

TEST_F(Fixture, DeepNestingGrowsInsteadOfOverrunning)
{
   // All 3000 frames stay open at once, and they are taken back innermost first, each with its own
   // single argument.
   for (int i = 0; i < 3000; i++)
   {
      stack.pushFrame();
      stack.setStringValue("x");
      stack.push();
   }
   EXPECT_EQ(stack.frameCount(), 3000u);
   for (int i = 0; i < 3000; i++)
   {
      S32 argc;
      const char** argv;
      stack.takeArgs("f", &argc, &argv);
      ASSERT_EQ(argc, 2);
      ASSERT_STREQ(argv[1], "x");
   }
   EXPECT_EQ(stack.frameCount(), 0u);
   EXPECT_EQ(stack.savedCount(), 0u);
   EXPECT_EQ(stack.start, 0u);
   // An unbalanced pop stays at the bottom.
   stack.rewind();
   EXPECT_EQ(stack.start, 0u);
}

TEST_F(Fixture, SettingTheCurrentStringFromItselfAcrossGrowth)
{
   std::string longText(20000, 'q');
   stack.setStringValue(longText.c_str());
   // The source lies inside the stack's own buffer and overlaps the destination, so it must be
   // read correctly even if the buffer moves.
   stack.setStringValue(stack.getStringValue() + 100);
   EXPECT_EQ(std::string(stack.getStringValue()), longText.substr(100));
}

TEST(ConsoleResults, IntAndFloatResultsUseScratchSpace)
{
   gStringStack.resetFunctionOffset();
   // Both pointers are read after both calls, so the second result must not reuse the first one's
   // space. Together they take 64 bytes of scratch.
   const char* a = Con::intResult(-12);
   const char* b = Con::floatResult(0.25f);
   EXPECT_STREQ(a, "-12");
   EXPECT_STREQ(b, "0.25");
   EXPECT_NE(a, b);
   EXPECT_EQ(gStringStack.functionOffset, 64u);
   // The global stack is shared with other code in the process, so the offset is put back.
   gStringStack.resetFunctionOffset();
}
