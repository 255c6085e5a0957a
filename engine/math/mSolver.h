// Closed-form real roots of polynomials of degree 2, 3 and 4 in 32-bit
// floats. Each returns the number of real roots found and writes that many
// entries of roots (room for 2, 3 or 4 floats), in ascending order. A value
// within 1e-8 of zero counts as zero, so a tiny leading coefficient drops the
// equation to the next lower degree.
#pragma once

#include "platform/types.h"

// a x^2 + b x + c = 0
U32 solveQuadratic(F32 a, F32 b, F32 c, F32* roots);
// a x^3 + b x^2 + c x + d = 0
U32 solveCubic(F32 a, F32 b, F32 c, F32 d, F32* roots);
// a x^4 + b x^3 + c x^2 + d x + e = 0
U32 solveQuartic(F32 a, F32 b, F32 c, F32 d, F32 e, F32* roots);

// The solvers are reached through these pointers (the cubic and quartic use
// them for the lower degrees too).
extern U32 (*gSolveQuadratic)(F32 a, F32 b, F32 c, F32* roots);
extern U32 (*gSolveCubic)(F32 a, F32 b, F32 c, F32 d, F32* roots);
extern U32 (*gSolveQuartic)(F32 a, F32 b, F32 c, F32 d, F32 e, F32* roots);
