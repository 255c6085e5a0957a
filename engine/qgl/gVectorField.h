// A regular grid of 2D points over a rectangle, each displaced by a
// generator; drawn as a textured mesh it warps the bound texture, drawn as
// lines it shows the grid and its displacements.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

class GVectorField;

// May replace the position of point (i, j); receives the undisplaced one.
typedef void (*VectorFieldGenerator)(S32 i, S32 j, GVectorField* field, F32 extentWidth, F32 extentHeight,
                                     Point2F& position);

class GVectorField
{
public:
   enum FlipFlags
   {
      FlipX = 1,
      FlipY = 2,
   };

   GVectorField(const Point2I& gridSize, F32 extentWidth, F32 extentHeight, U32 flip,
                VectorFieldGenerator generator);
   ~GVectorField();
   GVectorField(const GVectorField&) = delete;
   GVectorField& operator=(const GVectorField&) = delete;

   void fillField(F32 extentWidth, F32 extentHeight, U32 flip, VectorFieldGenerator generator);
   void renderGrid(bool textured);
   void renderVectors(F32 alpha);

   S32 getColumns() const { return mColumns; }
   S32 getRows() const { return mRows; }
   const Point2F* getVectors() const { return mVectors; }
   const Point2F* getMesh() const { return mMesh; }
   const Point2F* getGenerated() const { return mGenerated; }
   const U16* getStripIndices() const { return mStrip; }

private:
   void beginDraw();
   void endDraw();

   S32 mColumns;
   S32 mRows;
   Point2F* mVectors;
   Point2F* mMesh = nullptr;
   U16* mStrip;
   F32 mExtentWidth = 0.0f;
   F32 mExtentHeight = 0.0f;
   Point2F* mGenerated;
};
