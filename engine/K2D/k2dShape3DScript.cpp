// The script methods of the 3D shape object. The vector setters take one
// argument of three units or three arguments of one unit each (the scale
// also one unit for all three axes), in script order x, y, z with rotations
// in degrees, and store them as x, z, y in radians.
#include "K2D/k2dShape3D.h"

#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>

namespace
{
   // The three numbers of a vector setter; false for any other form.
   bool vectorArguments(ScriptNumbers& numbers, S32 argc, const char** argv, bool allowSingle, Point3F& out)
   {
      // The script's own arguments start at argv[2], so argc 3 is one argument and argc 5 is
      // three. Four gets past the console's 3 to 5 limit but matches neither form and returns
      // false. out is written only on the paths that return true.
      if (argc == 3)
      {
         const U32 units = K2D::countStringUnits(argv[2]);
         if (units == 3)
         {
            out = K2D::unitsToVector3(numbers, argv[2], 0);
            return true;
         }
         // One unit fills all three axes, so "2" gives (2, 2, 2). Only setShapeScale passes
         // allowSingle; for the other setters a lone number counts as a wrong number of
         // parameters.
         if (allowSingle && units == 1)
         {
            const F32 v = numbers.f32(argv[2]);
            out.set(v, v, v);
            return true;
         }
         return false;
      }
      // The first of three arguments must hold exactly one unit, so a whole vector followed by two
      // more numbers is refused.
      if (argc == 5 && K2D::countStringUnits(argv[2]) == 1)
      {
         out.set(numbers.f32(argv[2]), numbers.f32(argv[3]), numbers.f32(argv[4]));
         return true;
      }
      return false;
   }

   // Swaps y and z, so script (1, 2, 3) becomes (1, 3, 2). The swap is its own inverse: applying
   // it twice gives script order again.
   Point3F stored(const Point3F& script)
   {
      return Point3F(script.x, script.z, script.y);
   }

   // Prints the components in the order given, with no swap and no change of unit. After
   // setShapeOffset("1 2 3") the offset getter therefore returns "1.000000 3.000000 2.000000". The
   // text goes in a console result buffer because a local array would be gone once the method
   // returns.
   const char* vectorResult(const Point3F& v)
   {
      char* buffer = Con::resultBuffer(96);
      std::snprintf(buffer, 96, "%f %f %f", v.x, v.y, v.z);
      return buffer;
   }

   const F32 kToRadians = F32(M_PI) / 180.0f;
}

ConsoleMethod(k2dShape3D, setShape, bool, 3, 3, "( shapeFile$ ) - Loads a shape into the object.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setShape(argv[2]);
}

ConsoleMethod(k2dShape3D, setSkin, bool, 4, 4, "( skinSet$, skinName$ ) - Changes the skin to the specified texture")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setSkin(argv[2], argv[3]);
}

ConsoleMethod(k2dShape3D, getTextureFileList, const char*, 2, 2,
              "() - Retrieves a tab separated list of all textures used by this shape.")
{
   return object->getTextureFileList();
}

ConsoleMethod(k2dShape3D, playAnimation, bool, 3, 5,
              "( animationName, [startTime], [transitionTime] ) - Plays an Animation by Sequence Name.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   // argc tells whether an optional argument was passed, so argv[3] and argv[4] are read only when
   // they exist; a missing start or transition time is 0.
   return object->playAnimation(argv[2], argc > 3 ? strToFloat(argv[3]) : 0.0f,
                                argc > 4 ? strToFloat(argv[4]) : 0.0f);
}

ConsoleMethod(k2dShape3D, playAnimationSequence, bool, 3, 5,
              "( sequence, [startTime], [transitionTime]  ) - Plays an Animation by Sequence Index.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   // The list {2} names the argv positions that must be whole numbers: the sequence index is
   // checked as an integer, while the two times stay floats.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->playAnimationSequence(strToInt(argv[2]), argc > 3 ? strToFloat(argv[3]) : 0.0f,
                                        argc > 4 ? strToFloat(argv[4]) : 0.0f);
}

ConsoleMethod(k2dShape3D, setTimeScale, bool, 3, 3, "( timeScale ) - Set the animation time-scale.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setTimeScale(strToFloat(argv[2]));
}

ConsoleMethod(k2dShape3D, setShapeRotation, bool, 3, 5, "(x / y / z) - Sets Shape Rotation")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   Point3F v;
   if (!vectorArguments(numbers, argc, argv, false, v))
   {
      Con::warn("k2dShape3D::setShapeRotation() - Invalid number of parameters!");
      return false;
   }
   // "90 0 45" is swapped to (90, 45, 0) and then becomes about (1.5708, 0.7854, 0) radians. One
   // factor scales all three axes, so swapping before or after the multiplication gives the same
   // result.
   return object->setShapeRotation(stored(v) * kToRadians);
}

ConsoleMethod(k2dShape3D, setShapeAngularVelocity, bool, 3, 5, "(x / y / z) - Sets Shape Angular Velocity.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   Point3F v;
   if (!vectorArguments(numbers, argc, argv, false, v))
   {
      Con::warn("k2dShape3D::setShapeAngularVelocity() - Invalid number of parameters!");
      return false;
   }
   return object->setShapeAngularVelocity(stored(v) * kToRadians);
}

ConsoleMethod(k2dShape3D, setShapeOffset, bool, 3, 5, "(x / y / z) - Sets Shape Offset.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   Point3F v;
   if (!vectorArguments(numbers, argc, argv, false, v))
   {
      Con::warn("k2dShape3D::setShapeOffset() - Invalid number of parameters!");
      return false;
   }
   // An offset is not an angle, so it gets the axis swap but no conversion to radians.
   return object->setShapeOffset(stored(v));
}

ConsoleMethod(k2dShape3D, setShapeScale, bool, 3, 5, "(x / y / z) - Sets Shape Scale.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   Point3F v;
   // The only setter that accepts a single number. With equal components the swap in stored()
   // changes nothing, but "1 2 3" is kept as (1, 3, 2).
   if (!vectorArguments(numbers, argc, argv, true, v))
   {
      Con::warn("k2dShape3D::setShapeScale() - Invalid number of parameters!");
      return false;
   }
   return object->setShapeScale(stored(v));
}

ConsoleMethod(k2dShape3D, setTriggerActive, bool, 3, 3, "(status) - Sets Trigger Status.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setTriggerActive(strToBool(argv[2]));
}

ConsoleMethod(k2dShape3D, setDetailLevel, bool, 3, 4, "(detailLevel, [intraDetail] ) - Sets Current Detail Level.")
{
   ScriptNumbers numbers("k2dShape3D", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   // Without the second argument the intra-detail is set to 0; the value from an earlier call is
   // not kept.
   return object->setDetailLevel(strToInt(argv[2]), argc > 3 ? strToFloat(argv[3]) : 0.0f);
}

ConsoleMethod(k2dShape3D, getDetailLevelCount, S32, 2, 2, "Get Detail Level Count.")
{
   return object->getDetailLevelCount();
}

ConsoleMethod(k2dShape3D, getCurrentDetailLevel, S32, 2, 2, "Get Detail Level.")
{
   return object->getCurrentDetailLevel();
}

ConsoleMethod(k2dShape3D, getCurrentIntraDetailLevel, F32, 2, 2, "Get Intra-Detail-Level.")
{
   return object->getCurrentIntraDetailLevel();
}

ConsoleMethod(k2dShape3D, getShapeAngularVelocity, const char*, 2, 2, "")
{
   // Returns radians per second in stored order: after setting "0 90 0" a script reads "0.000000
   // 0.000000 1.570796". Passing that text back to the setter would swap and convert it a second
   // time.
   return vectorResult(object->getShapeAngularVelocity());
}

ConsoleMethod(k2dShape3D, getShapeRotation, const char*, 2, 2, "")
{
   // Not a plain read: the angles are worked out from the quaternion and stored in the object, so
   // they can differ from the ones last set.
   return vectorResult(object->getShapeRotation());
}

ConsoleMethod(k2dShape3D, getShapeOffset, const char*, 2, 2, "")
{
   return vectorResult(object->getShapeOffset());
}

ConsoleMethod(k2dShape3D, getShapeScale, const char*, 2, 2, "")
{
   return vectorResult(object->getShapeScale());
}
