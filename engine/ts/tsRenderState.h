// ShapeRenderState: the one process-wide record through which a drawing
// shape instance tells the mesh layer what it draws: the node transforms,
// the detail level, the forced alpha, the texture passes chosen for the
// level and the scratch arrays that hold the vertices a detail morph moved.
// The instance fills it per detail level; the meshes only read it, except
// for the scratch arrays, which the morph fills.
#pragma once

#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

struct ShapeRenderState
{
   enum
   {
      EnvironmentMapNone = 0,
      DetailMapNone = 4,
      DetailMapNextUnit = 5,
      DetailMapTwoUnits = 6,
      DetailMapSeparatePass = 7,
      FogNone = 8,
   };

   // The drawing instance's node transforms (null outside a draw).
   const MatrixF* nodeTransforms = nullptr;
   S32 nodeTransformCount = 0;
   // The node transform now pushed on the model-view stack, or null.
   const MatrixF* currentTransform = nullptr;
   S32 detailLevel = 0;
   F32 intraDetailLevel = 0.0f;
   // The scale given to the detail draw, when one was given.
   bool hasObjectScale = false;
   Point3F objectScale = Point3F(1.0f, 1.0f, 1.0f);
   bool forcedAlphaOn = false;
   F32 forcedAlpha = 1.0f;
   S32 environmentMapMethod = EnvironmentMapNone;
   F32 environmentMapAlpha = 1.0f;
   S32 detailMapMethod = DetailMapNone;
   S32 detailMapTextureUnit = 0;
   S32 baseTextureUnit = 0;
   F32 detailMapAlpha = 0.0f;
   S32 fogMethod = FogNone;
   // Vertices and texture coordinates moved by the detail morph, saved at
   // each mesh's vertexBufferStart; grown, never shrunk.
   Vector<Point3F> vertexScratch;
   Vector<Point2F> tvertScratch;

   void growScratch(U32 count)
   {
      if (vertexScratch.size() < count)
         vertexScratch.setSize(count);
      if (tvertScratch.size() < count)
         tvertScratch.setSize(count);
   }
};

extern ShapeRenderState gShapeRenderState;
