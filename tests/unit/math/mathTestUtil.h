// Helpers shared by the math tests.
#pragma once

#include "math/mMatrix.h"

#include <gtest/gtest.h>

namespace mathtest
{
   // Every element of a within tolerance of b's.
   inline void expectMatrixNear(const MatrixF& a, const MatrixF& b, F32 tolerance)
   {
      for (U32 i = 0; i < 16; i++)
         EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
   }
}
