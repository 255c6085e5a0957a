// Math values as persistent fields of a script-created object: set from
// script texts and lists, read back in their text forms.
#include "unit/console/simTestUtil.h"

#include "console/consoleObject.h"
#include "core/color.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "math/mathTypes.h"

#include <string>
#include <vector>

using simtest::SimFixture;

namespace
{
   // Has one member for each value type under test, so that scripts reach the console types
   // through named fields. The fields position and rotation are two views of one matrix.
   class MathFieldsObject : public SimObject
   {
      typedef SimObject Parent;

   public:
      Point2I mPoint2I;
      Point2F mPoint2F;
      Point3F mPoint3F;
      Point4F mPoint4F;
      RectI mRectI;
      RectF mRectF;
      Box3F mBox;
      // The position field writes the fourth column and the rotation field the upper 3x3 block, so
      // a script may set them in either order.
      MatrixF mTransform;
      ColorF mColorF;
      ColorI mColorI;

      static void registerFields()
      {
         // Registers the inherited fields first; without this call the object would lack the
         // fields of SimObject.
         Parent::registerFields();
         // The type id has to match the member at that offset, since a console type reads and
         // writes through an untyped pointer.
         declareField("point2i", TypePoint2I, Offset(mPoint2I, MathFieldsObject), "");
         declareField("point2f", TypePoint2F, Offset(mPoint2F, MathFieldsObject), "");
         declareField("point3f", TypePoint3F, Offset(mPoint3F, MathFieldsObject), "");
         declareField("point4f", TypePoint4F, Offset(mPoint4F, MathFieldsObject), "");
         declareField("recti", TypeRectI, Offset(mRectI, MathFieldsObject), "");
         declareField("rectf", TypeRectF, Offset(mRectF, MathFieldsObject), "");
         declareField("box", TypeBox3F, Offset(mBox, MathFieldsObject), "");
         declareField("position", TypeMatrixPosition, Offset(mTransform, MathFieldsObject), "");
         declareField("rotation", TypeMatrixRotation, Offset(mTransform, MathFieldsObject), "");
         declareField("colorF", TypeColorF, Offset(mColorF, MathFieldsObject), "");
         declareField("colorI", TypeColorI, Offset(mColorI, MathFieldsObject), "");
      }
      DECLARE_CONOBJECT(MathFieldsObject);
   };

}

// Makes the class known to the console by name, which the scripts below need for "new
// MathFieldsObject".
IMPLEMENT_CONOBJECT(MathFieldsObject);

TEST_F(SimFixture, MathFieldsThroughScripts)
{
   std::vector<std::string> lines = contest::printedBy(
      "new MathFieldsObject(MathFieldsA) {\n"
      "   point2i = \"3 4\"; point2f = \"1 2.5\"; point3f = \"1 2 3\"; point4f = \"1 2 3 4\";\n"
      "   recti = \"10 20 30 40\"; rectf = \"0.5 1 2 3\"; box = \"0 0 0 2 4 6\";\n"
      "   position = \"1 2 3\"; rotation = \"0 0 1 180\";\n"
      "};\n"
      "echo(MathFieldsA.point2i @ \"|\" @ MathFieldsA.point2f @ \"|\" @ MathFieldsA.point3f);\n"
      "echo(MathFieldsA.point4f @ \"|\" @ MathFieldsA.recti @ \"|\" @ MathFieldsA.rectf);\n"
      "echo(MathFieldsA.box @ \"|\" @ MathFieldsA.position @ \"|\" @ getBoxCenter(MathFieldsA.box));\n"
      "MathFieldsA.point3f = \"7 8\";\n"
      "echo(MathFieldsA.point3f);\n"
      // Each number is the value it writes, toward zero: 5.9 is 5, and the
      // reading goes on to y.
      "MathFieldsA.point2i = \"5.9 -2\";\n"
      "echo(MathFieldsA.point2i);\n");
   // The third part of the third line is the center of the box 0 0 0 2 4 6. "7 8 3" shows that a
   // short text keeps the old z through a field as well.
   EXPECT_EQ(lines, (std::vector<std::string>{"3 4|1.000 2.500|1 2 3", "1 2 3 4|10 20 30 40|0.5 1 2 3",
                                              "0 0 0 2 4 6|1 2 3|1 2 3", "7 8 3", "5 -2"}));

   // The cast gives null both when the name is not found and when the object has another class.
   MathFieldsObject* object = dynamic_cast<MathFieldsObject*>(Sim::findObject("MathFieldsA"));
   ASSERT_NE(object, nullptr);
   EXPECT_EQ(object->mTransform.getPosition(), Point3F(1.0f, 2.0f, 3.0f));
   // A half turn about z negates x and y and keeps z, so the diagonal is -1, -1, 1. This also
   // shows that the field read 180 as degrees.
   EXPECT_NEAR(object->mTransform(0, 0), -1.0f, 1e-6f);
   EXPECT_NEAR(object->mTransform(1, 1), -1.0f, 1e-6f);
   EXPECT_NEAR(object->mTransform(2, 2), 1.0f, 1e-6f);
}

TEST_F(SimFixture, MathFieldsRoundTripThroughTheirOwnTexts)
{
   // Whatever a field writes reads back to the same value.
   contest::printedBy("new MathFieldsObject(MathFieldsB) {\n"
                      "   point2f = \"-0.125 1000\"; rectf = \"-1 -2 3.5 4.25\"; box = \"-1 -2 -3 1 2 3\";\n"
                      "   position = \"1 2 3 0.5\"; rotation = \"1 0 0 90\";\n"
                      "   colorF = \"0.25 0.5 0.75 1\"; colorI = \"10 20 30 40\";\n"
                      "};\n");
   // Together these cover fixed decimals, a negative box corner, a position with w, and a rotation
   // that passes through a matrix.
   const char* fields[] = {"point2f", "rectf", "box", "position", "rotation", "colorF", "colorI"};
   for (const char* field : fields)
   {
      // Takes the field's own text as the reference, not the script's, because the forms may
      // differ: 1000 in point2f reads back as 1000.000. at(0) throws if nothing was printed, which
      // fails the test.
      std::string first = contest::printedBy(std::string("echo(MathFieldsB.") + field + ");").at(0);
      contest::printedBy(std::string("MathFieldsB.") + field + " = \"" + first + "\";");
      std::string second = contest::printedBy(std::string("echo(MathFieldsB.") + field + ");").at(0);
      EXPECT_EQ(first, second) << field;
   }
   // w = 0.5 is still there although the loop wrote the rotation after the position, so a rotation
   // write leaves w alone too.
   EXPECT_EQ(contest::printedBy("echo(MathFieldsB.position);").at(0), "1 2 3 0.5");
   std::vector<std::string> rotation = contest::printedBy("echo(MathFieldsB.rotation);");
   // The trip from degrees to a matrix and back leaves no rounding visible in the text.
   EXPECT_EQ(rotation.at(0), "1 0 0 90");
}
