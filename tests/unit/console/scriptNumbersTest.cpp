// The one checked conversion of script numbers: which texts a float, an
// integer, a mask and a field's type take, and that a call reading a bad
// number is refused with one error.
#include "unit/console/consoleTestUtil.h"

#include "console/scriptNumbers.h"

#include <gtest/gtest.h>

#include <string>

TEST(ScriptNumbers, WhichTextsEachKindOfNumberTakes)
{
   contest::ensureConsole();
   struct Case
   {
      const char* text;
      bool isFloat, isInt, isMask;
   } cases[] = {
      {"1.5", true, true, true},
      {"", true, true, true},
      {"Infantry", false, true, true},   // an infinity as a float; 0 as an integer
      {"NaN", false, false, false},
      {"-inf", false, false, false},
      {"1e39", false, false, false},
      {"-3.4e38", true, false, false},
      {"0x1p200", false, false, false},
      {"2147483647", true, true, true},
      {"-2147483648", true, true, true},
      {"2147483648", true, false, true},
      {"4294967295", true, false, true},
      {"4294967296", true, false, false},
      {"-2147483649", true, false, false},
      {"12abc", true, true, true},
   };
   for (const Case& c : cases)
   {
      F32 f = -1.0f;
      S32 n = -1;
      EXPECT_EQ(ScriptNumbers::readFloat(c.text, f), c.isFloat) << c.text;
      EXPECT_EQ(ScriptNumbers::readInt(c.text, n), c.isInt) << c.text;
      contest::CapturedOutput out;
      ScriptNumbers numbers("ScriptNumbersTest::mask()");
      numbers.mask(c.text);
      EXPECT_EQ(numbers.ok(), c.isMask) << c.text;
      EXPECT_EQ(out.messages().size(), c.isMask ? 0u : 1u) << c.text;
   }
   // A whole text: every unit for a field's type; for a method's
   // arguments, only units that are numbers whole (names pass).
   EXPECT_TRUE(ScriptNumbers::textFits(ScriptNumbers::Floats, "1 2.5 -3"));
   EXPECT_FALSE(ScriptNumbers::textFits(ScriptNumbers::Floats, "1 2 nan"));
   EXPECT_FALSE(ScriptNumbers::textFits(ScriptNumbers::Integers, "1 2147483648"));
   EXPECT_TRUE(ScriptNumbers::textFits(ScriptNumbers::AnyText, "nan"));
   contest::CapturedOutput out;
   const char* argv[] = {"setThing", "1", "Infantry", "0.5 0.5", "1 1 1 NaN"};
   ScriptNumbers numbers("ScriptNumbersTest", argv);
   EXPECT_TRUE(numbers.floatArguments(4, argv, 1));
   EXPECT_FALSE(numbers.floatArguments(5, argv, 1));
   EXPECT_FALSE(numbers.ok());
   numbers.f32("inf");
   EXPECT_EQ(out.texts(), std::vector<std::string>{"ScriptNumbersTest::setThing() - Invalid value (infinite or NaN)!"});
}
