// The one checked conversion of script numbers: which texts a float, an
// integer, a mask and a field's type take, and that a call reading a bad
// number is refused with one error.
#include "unit/console/consoleTestUtil.h"

#include "console/scriptNumbers.h"
#include "platform/platformNet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// An integer is applied as the value the door checked: "1.2e+06" (the text
// of a number past a million) is 1200000, not 1.
TEST(ScriptNumbers, IntegersInExponentFormAreTheirValue)
{
   contest::ensureConsole();
   struct Case
   {
      const char* text;
      bool isInt;
      S32 value;
   } cases[] = {
      {"1.2e+06", true, 1200000}, {"-1.04858e+06", true, -1048580}, {"2.14749e+09", false, 0},
      {"1e+06", true, 1000000},   {"12.9", true, 12},               {"-0.5", true, 0},
   };
   for (const Case& c : cases)
   {
      S32 n = -1;
      EXPECT_EQ(ScriptNumbers::readInt(c.text, n), c.isInt) << c.text;
      if (c.isInt)
      {
         EXPECT_EQ(n, c.value) << c.text;
      }
   }
   ScriptNumbers numbers("ScriptNumbersTest::mask()");
   EXPECT_EQ(numbers.mask("4.29497e+09"), 0u);   // 4294970000: past 32 bits
   EXPECT_FALSE(numbers.ok());
}

// Every port a script gives (listeners, the game's datagram port, the
// telnet console and debugger, an address's port) passes one reading: a
// whole number from 0 to 65535, or the call is refused with a line and
// nothing wraps round to another port (the script functions themselves:
// NetworkTCPObject.PortsThatAreNoPortsAreRefusedWithALine).
TEST(ScriptNumbers, PortsAreRefusedUnlessTheyArePorts)
{
   contest::ensureConsole();
   struct Case
   {
      const char* text;
      S32 port;   // -2: refused
   } cases[] = {
      {"28000", 28000}, {"2.8e+04", 28000}, {" 80 ", 80}, {"0", 0},     {"65535", 65535}, {"65536", -2},
      {"70123", -2},    {"-1", -2},         {"1e39", -2}, {"nan", -2},  {"0x50", -2},     {"80abc", -2},
      {"", -2},         {"80.5", -2},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      ScriptNumbers numbers("ScriptNumbersTest::port()");
      const S32 port = numbers.port(c.text);
      EXPECT_EQ(numbers.ok(), c.port != -2) << c.text;
      EXPECT_EQ(port, c.port == -2 ? 0 : c.port) << c.text;
      EXPECT_EQ(out.texts().size(), c.port == -2 ? 1u : 0u) << c.text;
   }
   // -1 where it means "stop listening".
   ScriptNumbers off("ScriptNumbersTest::port()");
   EXPECT_EQ(off.port("-1", true), -1);
   EXPECT_TRUE(off.ok());

   TransportAddress address;
   EXPECT_FALSE(Sockets::parseAddress("IP:127.0.0.1:70123", &address));
   EXPECT_FALSE(Sockets::parseAddress("IPX:broadcast:-1", &address));
   EXPECT_TRUE(Sockets::parseAddress("IP:127.0.0.1:28001", &address));
   EXPECT_EQ(address.port, 28001);
}
