// Console types of the math value types. Fields and bound variables name them
// by these ids; scripts see the values as text.
#pragma once

#include "console/consoleTypes.h"

DefineConsoleType(TypePoint2I)        // "%d %d"
DefineConsoleType(TypePoint2F)        // "%.3f %.3f"
DefineConsoleType(TypePoint3F)        // "%g %g %g"
DefineConsoleType(TypePoint4F)        // "%g %g %g %g"
DefineConsoleType(TypeRectI)          // "%d %d %d %d": x y w h
DefineConsoleType(TypeRectF)          // "%g %g %g %g"
DefineConsoleType(TypeMatrixPosition) // a MatrixF's translation column
DefineConsoleType(TypeMatrixRotation) // a MatrixF's rotation as axis and angle in degrees
DefineConsoleType(TypeBox3F)          // "%g %g %g %g %g %g": min x y z, max x y z
