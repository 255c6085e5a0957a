// The 2D helpers: text units, comparisons, transforms, polar vectors, the
// point-list console type and the script functions of the utility and vector
// groups.
#include "k2dTestUtil.h"

#include "K2D/k2dPhysics.h"
#include "K2D/k2dUtility.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/tVector.h"

#include <cmath>
#include <string>
#include <vector>

using k2dtest::SceneFixture;

// K2DPointListType below uses this id to find the list type through ConsoleBaseType::typeById().
DefineConsoleType(TypePoint2FVector)

TEST(K2DUtility, StringUnits)
{
   // A run of blanks, tabs or line ends separates only once, and those at either end add no empty
   // unit.
   EXPECT_EQ(K2D::countStringUnits("  1   2\t3\n"), 3u);
   EXPECT_EQ(K2D::countStringUnits(""), 0u);
   EXPECT_EQ(K2D::countStringUnits("    "), 0u);
   // An index past the last unit gives an empty string, not null, so the result can be used as
   // text without a check.
   EXPECT_STREQ(K2D::getStringUnit("10 20", 2), "");
   EXPECT_STREQ(K2D::getStringUnit("10 20", 1), "20");
   EXPECT_STREQ(K2D::getStringUnit("\t a\n\nbb  ccc", 2), "ccc");
   EXPECT_STREQ(K2D::skipSeparators(" \t\nx y"), "x y");

   ScriptNumbers numbers("K2DUtility");
   // Two units are needed from the given index on. With only "5" there, the result is the zero
   // vector, not (5, 0); the three-number form below treats "1 2" the same way.
   k2dVector v = K2D::unitsToVector2(numbers, "5", 0);
   EXPECT_EQ(v.x, 0.0f);
   EXPECT_EQ(v.y, 0.0f);
   // The index counts units, not pairs: starting at unit 2 of "1 2 3.5 4" reads 3.5 and 4.
   v = K2D::unitsToVector2(numbers, "1 2 3.5 4", 2);
   EXPECT_FLOAT_EQ(v.x, 3.5f);
   EXPECT_FLOAT_EQ(v.y, 4.0f);
   Point3F p = K2D::unitsToVector3(numbers, "1 2", 0);
   EXPECT_EQ(p.x, 0.0f);
   p = K2D::unitsToVector3(numbers, "1 2 3", 0);
   EXPECT_FLOAT_EQ(p.z, 3.0f);
   // Too few units is not a bad number: the check still reports ok after the two short texts
   // above.
   EXPECT_TRUE(numbers.ok());

   // A unit longer than the shared buffer is cut to fit, not overrun.
   std::string longUnit(5000, 'x');
   // The result is copied into a string at once because the buffer is shared and a later call may
   // reuse it.
   EXPECT_EQ(std::string(K2D::getStringUnit(longUnit.c_str(), 0)).size(), 1023u);
}

// The point argument of the script methods: one argument of two units, or a
// single number and the argument after it, each number read through the
// call's check (a bad one is read as 0 and refuses the call).
TEST(K2DUtility, PointArguments)
{
   // A row lists the arguments after the object and method names, whether a point is found, its
   // value, and the index of the first argument behind it.
   struct Case
   {
      std::vector<const char*> args;   // from argv[2] on
      bool read;
      F32 x, y;
      // Counted in argv, where the point starts at 2: "1 2" uses one argument and gives 3, "1" and
      // "2" use two and give 4. It stays at -1 when no point is read.
      S32 next;
      // Says whether the numbers themselves were valid. It is separate from read: "1 NaN" has the
      // form of a point and is read as (1, 0), but ok() turns false. 1e39 is too large for an F32
      // and also counts as 0.
      bool good = true;
   } cases[] = {
      {{"1 2"}, true, 1, 2, 3},
      {{"1 2", "7"}, true, 1, 2, 3},
      {{"1", "2"}, true, 1, 2, 4},
      {{"1", "2", "7"}, true, 1, 2, 4},
      {{"1"}, false, 0, 0, -1},
      {{"1 2 3"}, false, 0, 0, -1},
      {{""}, false, 0, 0, -1},
      {{}, false, 0, 0, -1},
      {{"1 NaN"}, true, 1, 0, 3, false},
      {{"1e39", "2"}, true, 0, 2, 4, false},
      {{"-inf", "2"}, true, 0, 2, 4, false},
   };
   for (const Case& c : cases)
   {
      std::vector<const char*> argv = {"object", "method"};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const S32 argc = S32(argv.size());
      // The odd starting values show that a failed read leaves both outputs alone; a point set to
      // zero on failure would be noticed.
      Point2F point(-5, -5);
      S32 next = -1;
      // A new check for each row, so that one row's bad number can't make ok() false for the next.
      ScriptNumbers numbers("K2DUtility::pointArgument()");
      EXPECT_EQ(K2D::pointArgument(numbers, argc, argv.data(), 2, point, next), c.read) << argc;
      EXPECT_EQ(numbers.ok(), c.good) << argc;
      if (c.read)
         EXPECT_EQ(point, Point2F(c.x, c.y)) << argc;
      else
         EXPECT_EQ(point, Point2F(-5, -5)) << argc;
      EXPECT_EQ(next, c.next) << argc;
      // Succeeds only if nothing follows the point: "1 2" with "7" behind it gives next 3 but argc
      // 4, so it fails. A bad number alone doesn't make it fail, so a caller has to ask ok() as
      // well.
      EXPECT_EQ(K2D::onlyPointArgument(numbers, argc, argv.data(), point), c.read && next == argc) << argc;
   }
}

TEST(K2DUtility, ComparisonsAndPolarVectors)
{
   // The tolerance lies between the two differences tried: 0.00005 counts as equal, 0.0002 does
   // not.
   EXPECT_FALSE(K2D::notNearEqual(1.0f, 1.00005f));
   EXPECT_TRUE(K2D::notNearEqual(1.0f, 1.0002f));
   EXPECT_TRUE(k2dVector(1, 2).nearEquals(k2dVector(1.00005f, 2)));
   EXPECT_FALSE(k2dVector(1, 2).nearEquals(k2dVector(1.001f, 2)));

   struct Case
   {
      // Angles are in degrees, with 0 pointing up the screen (negative y) and growing clockwise:
      // 90 is +x, 180 is +y. Values outside one turn wrap, so 450 gives the same vector as 90.
      F32 angle, magnitude, x, y;
   } cases[] = {{90, 2, 2, 0}, {450, 2, 2, 0}, {180, 1, 0, 1}, {0, 3, 0, -3}, {-90, 1, -1, 0}};
   for (const Case& c : cases)
   {
      k2dVector v = K2D::polarToVector(c.angle, c.magnitude);
      EXPECT_NEAR(v.x, c.x, 1e-5) << c.angle;
      EXPECT_NEAR(v.y, c.y, 1e-5) << c.angle;
   }
}

TEST(K2DUtility, TransformsRoundTrip)
{
   k2dRotationMatrix m, inv;
   // Fills both the rotation and its inverse, so the pair used for the way there and back below
   // comes from one angle.
   K2D::rotationMatrix(90.0f, m, inv);
   // At 90 degrees "up" (0, -1) turns to the right on screen.
   k2dVector up = k2dVector(0, -1).transformedBy(m);
   EXPECT_NEAR(up.x, 1.0f, 1e-6);
   EXPECT_NEAR(up.y, 0.0f, 1e-6);
   k2dVector offset(10, 20), point(3, -4);
   // The point is rotated first and then moved by the offset: (3, -4) turns to (4, 3) and lands on
   // (14, 23). The inverse has to take the offset off before it turns back.
   k2dVector world = K2D::transformPoint(m, point, offset);
   k2dVector back = K2D::inverseTransformPoint(inv, world, offset);
   EXPECT_NEAR(back.x, 3.0f, 1e-5);
   EXPECT_NEAR(back.y, -4.0f, 1e-5);
   // Only the distance from the pivot is turned: (11, 20) is (1, 0) away from (10, 20), which
   // becomes (0, 1), giving (10, 21).
   k2dVector about = K2D::rotatePointAbout(m, k2dVector(11, 20), offset);
   EXPECT_NEAR(about.x, 10.0f, 1e-5);
   EXPECT_NEAR(about.y, 21.0f, 1e-5);

   k2dCollisionStatus a, b;
   a.collisionTime = 0.1f;
   b.collisionTime = 0.2f;
   // The result has the form a sort callback needs, with the earlier collision first and equal
   // times giving 0.
   EXPECT_EQ(K2D::compareCollisionTime(a, b), -1);
   EXPECT_EQ(K2D::compareCollisionTime(b, a), 1);
   EXPECT_EQ(K2D::compareCollisionTime(a, a), 0);

   F32 entry = -1;
   // The entry is a fraction of the line's length. A line that starts inside the box enters at 0;
   // the next one runs from x -2 to 2 and meets the box at x 0, after 2 of 4 units, so 0.5.
   EXPECT_TRUE(K2D::lineBoxIntersect(k2dVector(1, 1), k2dVector(5, 1), k2dVector(0, 0), k2dVector(2, 2), &entry));
   EXPECT_EQ(entry, 0.0f);
   EXPECT_TRUE(K2D::lineBoxIntersect(k2dVector(-2, 1), k2dVector(2, 1), k2dVector(0, 0), k2dVector(2, 2), &entry));
   EXPECT_FLOAT_EQ(entry, 0.5f);
   EXPECT_FALSE(K2D::lineBoxIntersect(k2dVector(-2, 3), k2dVector(2, 3), k2dVector(0, 0), k2dVector(2, 2), &entry));
   // The corners may be any opposite pair, as neither (2, 0) nor (0, 2) is the minimum here, and a
   // point on the border counts as inside.
   EXPECT_TRUE(K2D::isPointInBox(k2dVector(2, 2), k2dVector(2, 0), k2dVector(0, 2)));
   EXPECT_FALSE(K2D::isPointInBox(k2dVector(2.1f, 2), k2dVector(2, 0), k2dVector(0, 2)));
}

TEST_F(SceneFixture, K2DPointListType)
{
   Vector<Point2F> list;
   ConsoleBaseType* type = ConsoleBaseType::typeById(TypePoint2FVector);
   ASSERT_NE(type, nullptr);
   EXPECT_STREQ(type->scriptTypeName(), "point2FList");
   EXPECT_EQ(type->getTypeSize(), S32(sizeof(Vector<Point2F>)));

   const char* one[] = {"1 2 3 4"};
   type->writeText(&list, 1, one, nullptr, 0);
   ASSERT_EQ(list.size(), 2u);
   EXPECT_STREQ(type->readText(&list, nullptr, 0), "1.000 2.000 3.000 4.000");

   // Numbers must be separated by single blanks: a double blank shifts the
   // pairing, and reading stops when a pair is incomplete.
   const char* doubled[] = {"1  2 3 4"};
   // The gap takes the place of a number, so the first pair is 1 and the gap, the second is 2 and
   // 3, and the 4 is left without a partner and dropped.
   type->writeText(&list, 1, doubled, nullptr, 0);
   ASSERT_EQ(list.size(), 2u);
   EXPECT_EQ(list[1], Point2F(2, 3));

   const char* several[] = {"5", "6", "7"};
   type->writeText(&list, 3, several, nullptr, 0);
   // The size falls from two to one: writing replaces the old list and doesn't append to it.
   ASSERT_EQ(list.size(), 1u);
   EXPECT_EQ(list[0].x, 5.0f);

   contest::CapturedOutput captured;
   // No values at all empties the list and also prints the line on how to set it.
   type->writeText(&list, 0, nullptr, nullptr, 0);
   EXPECT_EQ(list.size(), 0u);
   EXPECT_TRUE(captured.saw("Vector<Point2F> must be set as { a, b, c, ... } or \"a b c ...\""));
   EXPECT_STREQ(type->readText(&list, nullptr, 0), "");

   // A long list is cut at 1023 characters.
   for (U32 i = 0; i < 200; i++)
      list.push_back(Point2F(1000.5f, -2000.25f));
   // A point is written here as "1000.500 -2000.250", 19 characters with the blank behind it, so
   // 200 points would need about 3800.
   EXPECT_EQ(std::string(type->readText(&list, nullptr, 0)).size(), 1023u);
}

TEST_F(SceneFixture, K2DUtilityScriptFunctions)
{
   struct Case
   {
      // The function's name comes first, then its arguments as text. The result is compared as
      // text too, so the number of decimals matters: vectors print six, single numbers only what
      // they need.
      std::vector<std::string> call;
      std::string result;
   } cases[] = {
      {{"getK2DVersion"}, "v1.1.1"},
      {{"bit", "3"}, "8"},
      {{"bit", "33"}, "2"},
      {{"bitInverse", "0"}, "4294967294"},
      {{"bits", "0 1 4"}, "19"},
      {{"addBitToMask", "1", "3"}, "9"},
      {{"removeBitFromMask", "9", "0"}, "8"},
      {{"k2dGetMin", "3", "-2"}, "-2"},
      {{"k2dGetMax", "3", "-2"}, "3"},
      {{"k2dVectorAdd", "1 2", "3 4"}, "4.000000 6.000000"},
      {{"k2dVectorSub", "1 2", "3 4"}, "-2.000000 -2.000000"},
      {{"k2dVectorMult", "1 2", "3 4"}, "3.000000 8.000000"},
      {{"k2dVectorScale", "1 2", "3"}, "3.000000 6.000000"},
      {{"k2dVectorNormalise", "3 4"}, "0.600000 0.800000"},
      {{"k2dVectorNormalise", "0 0"}, "0.000000 0.000000"},
      {{"k2dVectorDot", "1 2", "3 4"}, "11"},
      {{"k2dVectorCompare", "0 0", "0 0.00005"}, "1"},
      {{"k2dVectorCompare", "0 0", "0 1", "2"}, "1"},
      {{"k2dVectorCompare", "0 0", "0 1"}, "0"},
      {{"k2dVectorDistance", "0 0", "3 4"}, "5"},
      {{"k2dAngleBetween", "1 0", "0 1"}, "90"},
      {{"k2dAngleBetween", "1 0", "0 0"}, "90"},
      {{"k2dVectorLength", "3 4"}, "5"},
      {{"k2dRectNormalise", "10 0", "0 5"}, "0.000000 0.000000 10.000000 5.000000"},
   };
   // Some of the less obvious rows: "bits" of 0, 1 and 4 is 1 + 2 + 16 = 19; a zero vector
   // normalises to zero and makes an angle of 90 with any other; a third argument to
   // k2dVectorCompare is the tolerance, so a distance of 1 passes with 2.
   for (const Case& c : cases)
      EXPECT_EQ(contest::call(c.call), c.result) << c.call[0];

   // With too few components the functions return a neutral value instead of stopping the script:
   // an empty text where a vector is due, 0 where a number is.
   contest::CapturedOutput captured;
   EXPECT_EQ(contest::call({"bits", ""}), "0");
   EXPECT_TRUE(captured.saw("bits() - Invalid number of parameters!"));
   EXPECT_EQ(contest::call({"k2dVectorAdd", "1", "3 4"}), "");
   EXPECT_TRUE(captured.saw("k2dVectorAdd() - Invalid number of parameters!"));
   EXPECT_EQ(contest::call({"k2dVectorCompare", "1", "3 4"}), "0");
   EXPECT_EQ(contest::call({"k2dVectorLength", "7"}), "0");
}

// The bit helpers and the layers and graph groups of scene sets read their
// numbers through the number door: an exponent form is the number it
// writes, a position past 31 is said on the console (and taken modulo 32 as
// the helpers always did), a layer or group outside 0-31 is refused with a
// line, and a number nothing can be is refused.
TEST_F(SceneFixture, BitHelpersAndSetLayersReadTheNumberTheDoorChecked)
{
   // Position 33 wraps to 1 and gives 2, and -1 wraps to 31 and gives 2147483648. A value like
   // 1e10 is not wrapped but refused, with 0 as the result.
   struct Case
   {
      std::vector<std::string> call;
      std::string result;
      const char* line;   // a console line the call prints, or null
   } cases[] = {
      {{"bit", "3e1"}, "1073741824", nullptr},
      {{"bit", "30"}, "1073741824", nullptr},
      {{"bit", "33"}, "2", "bit() - bit position 33 lies outside 0-31; bit 1 is used."},
      {{"bit", "-1"}, "2147483648", "bit() - bit position -1 lies outside 0-31; bit 31 is used."},
      {{"bit", "1e10"}, "0", "bit() - Invalid value (out of range)!"},
      {{"bit", "nan"}, "0", "bit() - Invalid value (infinite or NaN)!"},
      {{"bitInverse", "3.1e1"}, "2147483647", nullptr},
      {{"bits", "0 1e0 4"}, "19", nullptr},
      {{"bits", "0 2.5e1"}, "33554433", nullptr},
      {{"addBitToMask", "1", "3e0"}, "9", nullptr},
      {{"addBitToMask", "1.6e1", "0"}, "17", nullptr},
      {{"removeBitFromMask", "9", "3e0"}, "1", nullptr},
   };
   for (const Case& c : cases)
   {
      // Captured anew for each row, so that a line printed by an earlier call can't satisfy this
      // one.
      contest::CapturedOutput captured;
      EXPECT_EQ(contest::call(c.call), c.result) << c.call[0] << "(" << c.call[1] << ")";
      if (c.line)
      {
         EXPECT_TRUE(captured.saw(c.line)) << c.call[0] << "(" << c.call[1] << ")";
      }
   }

   makeGraph("BitScene");
   // The set is given a member because the setters are called on the set but their effect is read
   // from the object in it.
   contest::eval("new k2dSceneObjectSet(BitSet); $bitMember = new k2dSceneObject(); BitScene.addToScene($bitMember);"
                 "BitSet.add($bitMember);");
   // The order of the rows matters, since they share one member: a refused value must leave what
   // the row before it set. Layer 1500 is refused and the member stays at 15; group 32 is refused
   // and it stays at 20.
   struct SetCase
   {
      const char* method;
      const char* getter;
      const char* value;
      const char* expected;
      const char* line;
   } setCases[] = {
      {"setLayer", "getLayer", "1.5e1", "15", nullptr},
      {"setLayer", "getLayer", "1.5e3", "15", "k2dSceneObjectSet::setLayer() - Invalid Layer '1500' (0-31)."},
      {"setGraphGroup", "getGraphGroup", "2e1", "20", nullptr},
      {"setGraphGroup", "getGraphGroup", "32", "20", "k2dSceneObjectSet::setGraphGroup() - Invalid Group '32' (0-31)."},
   };
   for (const SetCase& c : setCases)
   {
      contest::CapturedOutput captured;
      contest::eval(std::string("BitSet.") + c.method + "(\"" + c.value + "\");");
      EXPECT_EQ(contest::eval(std::string("return $bitMember.") + c.getter + "();"), c.expected)
         << c.method << "(" << c.value << ")";
      if (c.line)
      {
         EXPECT_TRUE(captured.saw(c.line)) << c.method << "(" << c.value << ")";
      }
   }
}

TEST_F(SceneFixture, K2DBeginSceneSetsTheDefaultGraph)
{
   k2dSceneGraph* graph = makeGraph("K2DDefaultScene");
   contest::call({"k2dBeginScene", "K2DDefaultScene"});
   EXPECT_EQ(K2D::defaultSceneGraph(), graph);
   // Nothing names a scene here: while a default graph is set, an object joins it as it is
   // registered.
   k2dSceneObject* inScene = simtest::make<k2dSceneObject>();
   EXPECT_EQ(inScene->getSceneGraph(), graph);

   // A child object is not put into the default scene.
   k2dSceneObject* child = V_NEW k2dSceneObject;
   // The flag must be set before addToSim(), where the object would join the default scene. That
   // is why the child is created by hand and not with simtest::make(), and disposed of by hand
   // below.
   child->mIsChild = true;
   ASSERT_TRUE(child->addToSim());
   EXPECT_EQ(child->getSceneGraph(), nullptr);
   child->dispose();

   contest::call({"k2dEndScene"});
   EXPECT_EQ(K2D::defaultSceneGraph(), nullptr);
   EXPECT_EQ(simtest::make<k2dSceneObject>()->getSceneGraph(), nullptr);

   contest::call({"k2dBeginScene", "K2DDefaultScene"});
   contest::CapturedOutput captured;
   contest::call({"k2dBeginScene", "NoSuchScene"});
   // A failed k2dBeginScene does not keep the earlier scene. A valid default is set just before,
   // so null here shows that the failure cleared it.
   EXPECT_EQ(K2D::defaultSceneGraph(), nullptr);
   EXPECT_TRUE(captured.saw("k2dBeginScene() - Couldn't find/Invalid Scene-Graph Object 'NoSuchScene'."));

   // The default clears itself when its graph goes.
   contest::call({"k2dBeginScene", "K2DDefaultScene"});
   // The scene is still the default when it is disposed of; without the clearing,
   // defaultSceneGraph() would hand out a pointer to a deleted graph.
   graph->dispose();
   EXPECT_EQ(K2D::defaultSceneGraph(), nullptr);
}
