// The math console types' text forms and the math script functions, called
// through the console.
#include "unit/console/consoleTestUtil.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "math/mBox.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "math/mRect.h"
#include "math/mathTypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
   // Drives the console types and script functions the way scripts do, through texts. What the
   // console prints goes to the shared list contest::collectedLines(), which the tests read to
   // check for messages. The console is started once and left running, so state such as the random
   // seed carries over from one test to the next.
   class MathConsole : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         if (!Con::isRunning())
            Con::startConsole();
         // The list outlives a test, so it is emptied before output is attached; otherwise lines
         // from an earlier test would be counted in this one.
         contest::collectedLines().clear();
         Con::attachOutput(contest::collectLine);
      }
      void TearDown() override { Con::detachOutput(contest::collectLine); }

      // Sets a value of a console type from one text or from elements.
      static void set(S32 typeId, void* data, std::vector<const char*> argv)
      {
         ConsoleBaseType* type = ConsoleBaseType::typeById(typeId);
         // A failed ASSERT leaves this helper but not the calling test, which then goes on with
         // data unchanged.
         ASSERT_NE(type, nullptr);
         // The count picks the form: {"1 2.5"} is one text holding several numbers, {"4", "5",
         // "6"} is three elements. The types treat missing numbers differently in the two forms.
         type->writeText(data, S32(argv.size()), argv.data(), nullptr, 0);
      }
      static std::string get(S32 typeId, void* data)
      {
         // typeId has to be registered: the type is used as soon as it is looked up, and gtest's
         // ASSERT can't be used in a function that returns a value.
         return ConsoleBaseType::typeById(typeId)->readText(data, nullptr, 0);
      }

      // Calls a script function by name: argv[0] is the function, the rest are its arguments.
      // Results come back as text, so a number such as 32 is compared as "32".
      static std::string call(std::vector<const char*> argv)
      {
         return Con::execute(S32(argv.size()), argv.data());
      }
   };

   std::vector<F32> numbers(const std::string& text)
   {
      std::istringstream in(text);
      std::vector<F32> out;
      F32 v;
      // Reading stops at the first thing that is not a number, so a word in the middle of the text
      // shortens the list and the size check in expectNumbers catches it.
      while (in >> v)
         out.push_back(v);
      return out;
   }

   // Compares number by number within an absolute tolerance, for results whose last digits depend
   // on rounding: 1.5707963 printed as 1.5708 is off by about 4e-6, well inside 1e-4.
   void expectNumbers(const std::string& text, std::vector<F32> expected, F32 tolerance = 1e-4f)
   {
      std::vector<F32> got = numbers(text);
      // Has to stop on a mismatch, since the loop below indexes expected by the size of got.
      ASSERT_EQ(got.size(), expected.size()) << text;
      for (size_t i = 0; i < got.size(); i++)
         EXPECT_NEAR(got[i], expected[i], tolerance) << text << " [" << i << "]";
   }
}

TEST_F(MathConsole, TypesAreRegisteredUnderTheirNames)
{
   const std::pair<S32, const char*> types[] = {
      {TypePoint2I, "TypePoint2I"}, {TypePoint2F, "TypePoint2F"}, {TypePoint3F, "TypePoint3F"},
      {TypePoint4F, "TypePoint4F"}, {TypeRectI, "TypeRectI"},     {TypeRectF, "TypeRectF"},
      {TypeMatrixPosition, "TypeMatrixPosition"}, {TypeMatrixRotation, "TypeMatrixRotation"},
      {TypeBox3F, "TypeBox3F"}};
   for (const auto& t : types)
   {
      ConsoleBaseType* type = ConsoleBaseType::typeById(t.first);
      ASSERT_NE(type, nullptr) << t.second;
      EXPECT_STREQ(type->getTypeName(), t.second);
   }
   // The script name is the registered name without its "Type" prefix.
   EXPECT_STREQ(ConsoleBaseType::typeById(TypePoint2F)->scriptTypeName(), "Point2F");
   EXPECT_STREQ(ConsoleBaseType::typeById(TypeMatrixRotation)->scriptTypeName(), "MatrixRotation");
}

TEST_F(MathConsole, PointTexts)
{
   // Starts from values that differ from the ones written, so a field that was skipped would show.
   Point2F p2(9.0f, 9.0f);
   set(TypePoint2F, &p2, {"1 2.5"});
   // Point2F writes three fixed decimals, unlike the other float types here, which drop trailing
   // zeros: 2.5 is "2.500" here but "2.5" in a Point3F.
   EXPECT_EQ(get(TypePoint2F, &p2), "1.000 2.500");

   // A short text leaves the remaining fields as they were.
   Point3F p3(7.0f, 8.0f, 9.0f);
   set(TypePoint3F, &p3, {"1 2.5"});
   EXPECT_EQ(p3, Point3F(1.0f, 2.5f, 9.0f));
   EXPECT_EQ(get(TypePoint3F, &p3), "1 2.5 9");
   set(TypePoint3F, &p3, {"4", "5", "6"});
   EXPECT_EQ(get(TypePoint3F, &p3), "4 5 6");

   Point2I p2i;
   set(TypePoint2I, &p2i, {"3", "4.9"});
   // 4.9 is cut to 4, not rounded to 5.
   EXPECT_EQ(p2i, Point2I(3, 4));
   set(TypePoint2I, &p2i, {"-7 12"});
   EXPECT_EQ(get(TypePoint2I, &p2i), "-7 12");

   Point4F p4;
   set(TypePoint4F, &p4, {"1 2 3 4.5"});
   EXPECT_EQ(get(TypePoint4F, &p4), "1 2 3 4.5");
   set(TypePoint4F, &p4, {"0.25", "0", "-1", "1e+06"});
   // A million comes back in exponent form, so the text that was written and the text that is read
   // are the same.
   EXPECT_EQ(get(TypePoint4F, &p4), "0.25 0 -1 1e+06");
   // None of the forms above is an error, the short Point3F text included, so nothing may have
   // been printed.
   EXPECT_TRUE(contest::collectedLines().empty());
}

TEST_F(MathConsole, WrongElementCountsKeepTheValue)
{
   struct Case
   {
      S32 typeId;
      std::vector<const char*> argv;
      const char* message;
   };
   // The starting values are distinct and not 0, so a partial write or a reset to 0 would change
   // the text compared below.
   Point2I p2i(1, 2);
   Point2F p2f(1.0f, 2.0f);
   Point3F p3(1.0f, 2.0f, 3.0f);
   Point4F p4(1.0f, 2.0f, 3.0f, 4.0f);
   RectI ri(1, 2, 3, 4);
   RectF rf(1.0f, 2.0f, 3.0f, 4.0f);
   Box3F box(1, 2, 3, 4, 5, 6);
   MatrixF pos;
   pos.setPosition(Point3F(1.0f, 2.0f, 3.0f));
   // The pointers are untyped, so each one must be paired with the id of its real type. Box3F has
   // no element form: six separate numbers are refused although the count fits. A matrix position
   // takes fewer than four elements, as the MatrixPosition test shows, so its wrong count is five.
   const std::pair<void*, Case> cases[] = {
      {&p2i, {TypePoint2I, {"1", "2", "3"}, "Point2I must be set as { x, y } or \"x y\""}},
      {&p2f, {TypePoint2F, {"1", "2", "3"}, "Point2F must be set as { x, y } or \"x y\""}},
      {&p3, {TypePoint3F, {"5", "6"}, "Point3F must be set as { x, y, z } or \"x y z\""}},
      {&p4, {TypePoint4F, {"5", "6"}, "Point4F must be set as { x, y, z, w } or \"x y z w\""}},
      {&ri, {TypeRectI, {"5", "6"}, "RectI must be set as { x, y, w, h } or \"x y w h\""}},
      {&rf, {TypeRectF, {"5", "6"}, "RectF must be set as { x, y, w, h } or \"x y w h\""}},
      {&box, {TypeBox3F, {"5", "6", "7", "8", "9", "10"}, "Box3F must be set as \"xMin yMin zMin xMax yMax zMax\""}},
      {&pos, {TypeMatrixPosition, {"5", "6", "7", "8", "9"}, "Matrix position must be set as { x, y, z, w } or \"x y z w\""}},
   };
   for (const auto& entry : cases)
   {
      std::string before = get(entry.second.typeId, entry.first);
      // Emptied per case, so that the count of one below belongs to this case alone.
      contest::collectedLines().clear();
      set(entry.second.typeId, entry.first, entry.second.argv);
      ASSERT_EQ(contest::collectedLines().size(), 1u);
      EXPECT_EQ(contest::collectedLines()[0], entry.second.message);
      // Compares texts, which for the matrix covers the position column but not the rotation.
      EXPECT_EQ(get(entry.second.typeId, entry.first), before);
   }
}

TEST_F(MathConsole, RectAndBoxTexts)
{
   RectI ri;
   set(TypeRectI, &ri, {"10 20 30 40"});
   // The order is x, y, width, height: the last two numbers are an extent, not a second corner.
   EXPECT_EQ(ri, RectI(10, 20, 30, 40));
   set(TypeRectI, &ri, {"1", "2", "3", "4"});
   EXPECT_EQ(get(TypeRectI, &ri), "1 2 3 4");

   RectF rf;
   set(TypeRectF, &rf, {"0.5 1 2 3.25"});
   EXPECT_EQ(get(TypeRectF, &rf), "0.5 1 2 3.25");

   Box3F box;
   set(TypeBox3F, &box, {"-1 -2 -3 4 5 6"});
   // The minimum corner comes first, then the maximum, with no extent involved.
   EXPECT_EQ(box, Box3F(-1, -2, -3, 4, 5, 6));
   EXPECT_EQ(get(TypeBox3F, &box), "-1 -2 -3 4 5 6");
}

TEST_F(MathConsole, MatrixPosition)
{
   MatrixF m(Point3F(0.3f, 0.2f, 0.1f));
   // Keeps the untouched rotation for the comparison at the end; a matrix that starts with no
   // rotation could hide a write to the wrong entry.
   MatrixF rotation(m);
   set(TypeMatrixPosition, &m, {"1 2 3"});
   // w is left out of the text while it is 1; with w = 2 below it appears as a fourth number.
   EXPECT_EQ(get(TypeMatrixPosition, &m), "1 2 3");
   set(TypeMatrixPosition, &m, {"1 2 3 2"});
   EXPECT_EQ(get(TypeMatrixPosition, &m), "1 2 3 2");
   // One text resets the column first: a short text leaves 0s and w = 1.
   set(TypeMatrixPosition, &m, {"4"});
   EXPECT_EQ(get(TypeMatrixPosition, &m), "4 0 0");

   // Elements change only the column entries they name.
   set(TypeMatrixPosition, &m, {"9 8 7 6"});
   set(TypeMatrixPosition, &m, {"1.5", "2"});
   // The position is the fourth column, at indices 3, 7, 11 and 15. The two elements replace 9 and
   // 8, while 7 and 6 stay from the text before; the one-text form would have reset them to 0 and
   // 1.
   EXPECT_EQ(m[3], 1.5f);
   EXPECT_EQ(m[7], 2.0f);
   EXPECT_EQ(m[11], 7.0f);
   EXPECT_EQ(m[15], 6.0f);
   // The other twelve entries must be bit for bit what they were, after several position writes in
   // both forms.
   for (U32 i : {0u, 1u, 2u, 4u, 5u, 6u, 8u, 9u, 10u, 12u, 13u, 14u})
      EXPECT_EQ(m[i], rotation[i]) << i;
}

TEST_F(MathConsole, MatrixRotation)
{
   MatrixF m;
   // Set before the rotation, to show that writing a rotation leaves the translation alone.
   m.setPosition(Point3F(5.0f, 6.0f, 7.0f));
   set(TypeMatrixRotation, &m, {"0 0 1 90"});
   MatrixF quarter;
   // The script text gives the angle in degrees, AngAxisF takes radians: 90 and half of pi are the
   // same turn.
   AngAxisF(Point3F(0.0f, 0.0f, 1.0f), M_HALFPI_F).toMatrix(&quarter);
   for (U32 r = 0; r < 3; r++)
      for (U32 c = 0; c < 3; c++)
         EXPECT_NEAR(m(r, c), quarter(r, c), 1e-6f);
   EXPECT_EQ(m.getPosition(), Point3F(5.0f, 6.0f, 7.0f));
   // Reading recovers axis and angle from the matrix, so the numbers are compared with a tolerance
   // and not as text.
   expectNumbers(get(TypeMatrixRotation, &m), {0.0f, 0.0f, 1.0f, 90.0f});

   set(TypeMatrixRotation, &m, {"1", "0", "0", "45"});
   expectNumbers(get(TypeMatrixRotation, &m), {1.0f, 0.0f, 0.0f, 45.0f});

   // A wrong count reports and leaves no rotation; the translation stays.
   contest::collectedLines().clear();
   set(TypeMatrixRotation, &m, {"0", "1"});
   ASSERT_EQ(contest::collectedLines().size(), 1u);
   EXPECT_EQ(contest::collectedLines()[0], "Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\"");
   MatrixF expected;
   expected.setPosition(Point3F(5.0f, 6.0f, 7.0f));
   // The 45 degree turn is gone and the upper 3x3 block is the identity again. This differs from
   // the types in WrongElementCountsKeepTheValue, which keep their old value after a wrong count.
   EXPECT_EQ(std::vector<F32>(m.m, m.m + 16), std::vector<F32>(expected.m, expected.m + 16));
}

TEST_F(MathConsole, VectorFunctions)
{
   EXPECT_EQ(call({"VectorAdd", "1 2 3", "4 5 6"}), "5 7 9");
   EXPECT_EQ(call({"VectorSub", "1 2 3", "4 5"}), "-3 -3 3");   // missing numbers are 0
   EXPECT_EQ(call({"VectorScale", "1 2 3", "2"}), "2 4 6");
   // The zero vector stays zero here, whereas MathOps::normalize3F turns it into +z.
   EXPECT_EQ(call({"VectorNormalize", "0 0 0"}), "0 0 0");
   EXPECT_EQ(call({"VectorNormalize", "3 0 4"}), "0.6 0 0.8");
   EXPECT_EQ(call({"VectorDot", "1 2 3", "4 5 6"}), "32");
   EXPECT_EQ(call({"VectorCross", "1 0 0", "0 1 0"}), "0 0 1");
   // The difference is (3, 4, 0), so the distance is 5.
   EXPECT_EQ(call({"VectorDist", "1 1 1", "4 5 1"}), "5");
   EXPECT_EQ(call({"VectorLen", "3 4 12"}), "13");
   // A text without numbers reads as 0 0 0, so its length is 0 and not an error.
   EXPECT_EQ(call({"VectorLen", "nonsense"}), "0");
   // Columns of a quarter turn about z.
   expectNumbers(call({"VectorOrthoBasis", "0 0 1 1.5707963"}), {0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-6f);
   EXPECT_EQ(call({"getBoxCenter", "0 0 0 2 4 6"}), "1 2 3");
}

TEST_F(MathConsole, MatrixFunctions)
{
   // The angle goes in as degrees and comes out as radians: 180 becomes 3.14159. The other matrix
   // functions below take radians.
   EXPECT_EQ(call({"MatrixCreate", "1 2 3", "0 0 1 180"}), "1 2 3 0 0 1 3.14159");
   // With no turn there is no axis to recover, and the result is 1 0 0 with angle 0.
   EXPECT_EQ(call({"MatrixCreateFromEuler", "0 0 0"}), "0 0 0 1 0 0 0");
   // A positive Euler turn about z is reported as the axis -z with a positive angle, not as z with
   // a negative one.
   expectNumbers(call({"MatrixCreateFromEuler", "0 0 1.5707963"}), {0, 0, 0, 0, 0, -1, 1.5707963f});

   // Two quarter turns about z make a half turn; the right-hand position is
   // turned by the left rotation (x to -y) and moved.
   expectNumbers(call({"MatrixMultiply", "1 0 0 0 0 1 1.5707963", "1 0 0 0 0 1 1.5707963"}),
                 {1, -1, 0, 0, 0, 1, 3.1415927f});
   // A vector is turned but not moved, so 10 20 30 has no effect. For a point the position is
   // added: (0, -1, 0) becomes (10, 19, 30).
   expectNumbers(call({"MatrixMulVector", "10 20 30 0 0 1 1.5707963", "1 0 0"}), {0, -1, 0}, 1e-6f);
   expectNumbers(call({"MatrixMulPoint", "10 20 30 0 0 1 1.5707963", "1 0 0"}), {10, 19, 30}, 1e-5f);
}

TEST_F(MathConsole, RandomFunctions)
{
   call({"setRandomSeed", "1"});
   // Reading the seed does not advance the generator, so the first draw below still starts from 1.
   EXPECT_EQ(call({"getRandomSeed"}), "1");
   // 16807 x 2^-31
   expectNumbers(call({"getRandom"}), {7.82637e-06f}, 1e-10f);
   // One draw multiplies the state by 16807, and the new state is what the seed function returns.
   EXPECT_EQ(call({"getRandomSeed"}), "16807");

   for (int i = 0; i < 200; i++)
   {
      // The bounds are given in reverse on purpose: 5 and 2 must still give a whole number from 2
      // to 5, both ends included.
      std::string r = call({"getRandom", "5", "2"});
      S32 v = std::stoi(r);
      // stoi would read "3.7" as 3, so writing the number back shows that the text held a plain
      // integer.
      ASSERT_EQ(r, std::to_string(v));
      ASSERT_GE(v, 2);
      ASSERT_LE(v, 5);
      ASSERT_EQ(call({"getRandom", "-3"}), "0");
      F32 u = std::stof(call({"getRandom"}));
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
   }

   // A seed that is not a number is 0, which must not stop the generator.
   call({"setRandomSeed", "abc"});
   // The generator multiplies its state, so a state of 0 would stay 0 for good; another seed has
   // to take its place.
   EXPECT_NE(call({"getRandomSeed"}), "0");
   EXPECT_NE(call({"getRandom", "1000000"}), call({"getRandom", "1000000"}));

   // The whole 32-bit span.
   call({"getRandom", "-2147483648", "2147483647"});

   // Without a seed the tick count is used.
   call({"setRandomSeed"});
   // The tick count can't be predicted, so the check is just that the seed is not the stuck value
   // 0.
   EXPECT_NE(call({"getRandomSeed"}), "0");
}

TEST_F(MathConsole, GeneralMath)
{
   // Solver results are a count followed by the real roots, with unused places filled by 0: x^2 -
   // 3x + 2 gives "2 1 2". A double root counts once, a leading 0 falls back to the linear
   // equation, and complex roots are left out, so x^4 = 16 gives just -2 and 2. mFloatLength uses
   // nine decimals for both 12 and -1, and mFloor holds 1e20 at the largest S32.
   const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"mSolveQuadratic", "1", "-3", "2"}, "2 1 2"},
      {{"mSolveQuadratic", "1", "2", "1"}, "1 -1 0"},
      {{"mSolveQuadratic", "0", "2", "-4"}, "1 2 0"},
      {{"mSolveQuadratic", "0", "0", "5"}, "0 0 0"},
      {{"mSolveQuadratic", "1", "0", "1"}, "0 0 0"},
      {{"mSolveCubic", "1", "-6", "11", "-6"}, "3 1 2 3"},
      {{"mSolveCubic", "1", "0", "0", "-8"}, "1 2 0 0"},
      {{"mSolveCubic", "1", "0", "0", "0"}, "1 0 0 0"},
      {{"mSolveQuartic", "1", "0", "0", "0", "-16"}, "2 -2 2 0 0"},
      {{"mSolveQuartic", "1", "0", "0", "0", "1"}, "0 0 0 0 0"},
      {{"mSolveQuartic", "1", "0", "0", "0", "0"}, "2 0 0 0 0"},
      {{"mFloatLength", "3.14159", "2"}, "3.14"},
      {{"mFloatLength", "3.14159", "0"}, "3"},
      {{"mFloatLength", "0.5", "12"}, "0.500000000"},
      {{"mFloatLength", "0.5", "-1"}, "0.500000000"},
      {{"mFloor", "-1.5"}, "-2"},
      {{"mCeil", "1.2"}, "2"},
      {{"mFloor", "1e20"}, "2147483647"},
      {{"mAbs", "-2.5"}, "2.5"},
      {{"mSqrt", "16"}, "4"},
      {{"mPow", "2", "10"}, "1024"},
      {{"mLog", "1"}, "0"},
      {{"mSin", "0"}, "0"},
      {{"mCos", "0"}, "1"},
      {{"mTan", "0"}, "0"},
      {{"mAsin", "1"}, "1.5708"},
      {{"mAcos", "1"}, "0"},
      {{"mAtan", "1", "-1"}, "2.35619"},
      {{"mRadToDeg", "3.14159265"}, "180"},
      {{"mDegToRad", "180"}, "3.14159"},
   };
   for (const auto& c : cases)
      EXPECT_EQ(call(c.first), c.second) << c.first[0] << " " << c.first[1];
}
