// "Math Init:" and the mathInit script function, on processors given by
// their property bits.
#include "unit/console/consoleTestUtil.h"

#include "console/console.h"
#include "math/mMathFn.h"
#include "platform/platformCPU.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
   const std::string kHead[] = {"Math Init:", "   Installing Standard C extensions",
                                "   Installing Assembly extensions"};

   class MathInit : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         if (!Con::isRunning())
            Con::startConsole();
         mSaved = gProcessorInfo.properties;
      }
      void TearDown() override
      {
         gProcessorInfo.properties = mSaved;
         Math::init(0);
      }

      // Runs fn on a processor with these properties; returns the lines.
      template <typename Fn> std::vector<std::string> onProcessor(U32 properties, Fn fn)
      {
         gProcessorInfo.properties = properties;
         contest::collectedLines().clear();
         Con::attachOutput(contest::collectLine);
         fn();
         Con::detachOutput(contest::collectLine);
         return contest::collectedLines();
      }

      static std::vector<std::string> expectedLines(std::initializer_list<std::string> middle)
      {
         std::vector<std::string> lines(std::begin(kHead), std::end(kHead));
         lines.insert(lines.end(), middle);
         lines.push_back("");
         return lines;
      }

      static void mathInit(std::vector<const char*> words)
      {
         words.insert(words.begin(), "mathInit");
         Con::execute(S32(words.size()), words.data());
      }

      U32 mSaved;
   };

   const U32 kC = CPU_PROP_C, kFPU = CPU_PROP_FPU, kMMX = CPU_PROP_MMX, k3DNow = CPU_PROP_3DNOW,
             kSSE = CPU_PROP_SSE;
}

TEST_F(MathInit, DetectsEverythingTheProcessorHas)
{
   auto lines = onProcessor(kC | kFPU | kMMX | kSSE | CPU_PROP_RDTSC, [] { Math::init(0); });
   EXPECT_EQ(lines, expectedLines({"   Installing FPU extensions", "   Installing MMX extensions",
                                   "   Installing SSE extensions"}));
   if (MathOpsX86::matrixMultiplySSE)
   {
      EXPECT_EQ(gMathOps.matrixMultiply, MathOpsX86::matrixMultiplySSE);
   }
   if (MathOpsX86::mulDivSigned)
   {
      EXPECT_EQ(gMathOps.mulDivSigned, MathOpsX86::mulDivSigned);
      EXPECT_EQ(gMathOps.mulDivUnsigned, MathOpsX86::mulDivUnsigned);
   }

   // A processor with MMX and 3DNow! but no SSE gets the 3DNow! product (it
   // is only installed, never run, on processors that lack it).
   lines = onProcessor(kC | kFPU | kMMX | k3DNow, [] { Math::init(0); });
   EXPECT_EQ(lines, expectedLines({"   Installing FPU extensions", "   Installing MMX extensions",
                                   "   Installing 3DNow extensions"}));
   if (MathOpsX86::matrixMultiply3DNow)
   {
      EXPECT_EQ(gMathOps.matrixMultiply, MathOpsX86::matrixMultiply3DNow);
   }

   // SSE wins over 3DNow! when both are there.
   onProcessor(kC | kMMX | k3DNow | kSSE, [] { Math::init(0); });
   if (MathOpsX86::matrixMultiplySSE)
   {
      EXPECT_EQ(gMathOps.matrixMultiply, MathOpsX86::matrixMultiplySSE);
   }
}

TEST_F(MathInit, ScriptWordsAreMaskedByTheProcessor)
{
   // SSE asked for on a processor without it: plain and assembly only.
   auto lines = onProcessor(kC | kFPU | kMMX, [] { mathInit({"SSE"}); });
   EXPECT_EQ(lines, expectedLines({}));
   EXPECT_EQ(gMathOps.matrixMultiply, &MathOpsC::matrixMultiply);

   // Words in any letter case.
   lines = onProcessor(kC | kFPU | kMMX | k3DNow, [] { mathInit({"mmx", "3dnow"}); });
   EXPECT_EQ(lines, expectedLines({"   Installing MMX extensions", "   Installing 3DNow extensions"}));
   if (MathOpsX86::matrixMultiply3DNow)
   {
      EXPECT_EQ(gMathOps.matrixMultiply, MathOpsX86::matrixMultiply3DNow);
   }

   // 3DNow! without MMX is not considered.
   lines = onProcessor(kC | kFPU | kMMX | k3DNow, [] { mathInit({"3DNOW"}); });
   EXPECT_EQ(lines, expectedLines({}));
   EXPECT_EQ(gMathOps.matrixMultiply, &MathOpsC::matrixMultiply);
}

TEST_F(MathInit, DetectStopsReadingAndUnknownWordsAreReported)
{
   auto lines = onProcessor(kC | kFPU | kSSE, [] { mathInit({"C", "DETECT", "XYZ"}); });
   EXPECT_EQ(lines, expectedLines({"   Installing FPU extensions", "   Installing SSE extensions"}));

   lines = onProcessor(kC | kFPU | kSSE, [] { mathInit({"XYZ"}); });
   std::vector<std::string> expected = expectedLines({});
   expected.insert(expected.begin(), "Error: MathInit(): ignoring unknown math extension 'XYZ'");
   EXPECT_EQ(lines, expected);

   // No word at all detects.
   lines = onProcessor(kC | kFPU, [] { mathInit({}); });
   EXPECT_EQ(lines, expectedLines({"   Installing FPU extensions"}));
}
