// Vector fields: a displaced grid drawn as a textured mesh or as lines.
#include "qgl/gVectorField.h"

#include "qgl/qgl.h"
#include "qgl/qglDraw.h"

#include <cstring>

namespace
{
   // A usable mesh needs two points each way; index data is 16-bit.
   S32 gridSide(S32 value)
   {
      return value < 2 ? 2 : value > 32767 ? 32767 : value;
   }
}

// Fixes the grid's dimensions for the object's lifetime and allocates every buffer but mMesh,
// which fillField allocates itself on each call.
GVectorField::GVectorField(const Point2I& gridSize, F32 extentWidth, F32 extentHeight, U32 flip,
                           VectorFieldGenerator generator)
   : mColumns(gridSide(gridSize.x)), mRows(gridSide(gridSize.y))
{
   // A 300 by 300 request holds 90000 points, so the rows drop to 65536 / 300 = 218. The column
   // cap of 32767 keeps this quotient at 2 or more.
   if (U64(mColumns) * U64(mRows) > 65536)
      mRows = 65536 / mColumns;   // indices into a row pair stay 16-bit
   U32 count = U32(mColumns * mRows);
   mVectors = new Point2F[count];
   mGenerated = new Point2F[count];
   // One strip zigzags between a row and the next and serves every row pair. With 3 columns it
   // reads 0, 3, 1, 4, 2, 5.
   mStrip = new U16[size_t(2) * mColumns];
   for (S32 i = 0; i < mColumns; i++)
   {
      mStrip[2 * i] = U16(i);
      mStrip[2 * i + 1] = U16(i + mColumns);
   }
   fillField(extentWidth, extentHeight, flip, generator);
}

GVectorField::~GVectorField()
{
   delete[] mVectors;
   delete[] mMesh;
   delete[] mStrip;
   delete[] mGenerated;
}

// Can be called again with another extent or generator, but the grid size stays. The mesh is
// reallocated, so pointers taken from getMesh before the call go stale.
void GVectorField::fillField(F32 extentWidth, F32 extentHeight, U32 flip, VectorFieldGenerator generator)
{
   mExtentWidth = extentWidth;
   mExtentHeight = extentHeight;
   U32 count = U32(mColumns * mRows);
   delete[] mMesh;
   mMesh = new Point2F[count];
   for (S32 j = 0; j < mRows; j++)
      for (S32 i = 0; i < mColumns; i++)
      {
         // gridSide guarantees at least two points each way, so neither divisor is zero. Five
         // columns over a width of 100 give x = 0, 25, 50, 75, 100.
         Point2F p(F32(i) / F32(mColumns - 1) * extentWidth, F32(j) / F32(mRows - 1) * extentHeight);
         mMesh[i + j * mColumns] = p;
         mVectors[i + j * mColumns] = p;
         if (generator)
            generator(i, j, this, extentWidth, extentHeight, mVectors[i + j * mColumns]);
      }
   // Saved before any flip, so renderVectors shows the generator's own displacements while
   // renderGrid draws the flipped ones.
   std::memcpy(static_cast<void*>(mGenerated), mVectors, sizeof(Point2F) * count);
   if (flip & (FlipX | FlipY))
   {
      // The flip reads from a copy because the second half of the loop would otherwise fetch
      // entries that the first half had already overwritten.
      DrawScratch<Point2F> copy(count);
      std::memcpy(static_cast<void*>(copy.get()), mVectors, sizeof(Point2F) * count);
      for (U32 k = 0; k < count; k++)
      {
         // The partner is the point diagonally opposite, with row and column both reversed, but
         // each flag replaces only its own coordinate. In a 3 by 3 grid point 0 takes from point
         // 8.
         if (flip & FlipX)
            mVectors[k].x = copy.get()[count - 1 - k].x;
         if (flip & FlipY)
            mVectors[k].y = copy.get()[count - 1 - k].y;
      }
   }
}

// Maps the extent rectangle onto the whole viewport, origin at the lower left. Each call needs a
// matching endDraw, or both matrix stacks keep growing.
void GVectorField::beginDraw()
{
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   gluOrtho2D(0.0, mExtentWidth, 0.0, mExtentHeight);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
}

void GVectorField::endDraw()
{
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}

void GVectorField::renderGrid(bool textured)
{
   beginDraw();
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   if (textured)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   for (S32 r = 0; r < mRows - 1; r++)
   {
      // Moving the array pointer lets the same indices address rows r and r + 1, which is why the
      // loop stops one row early.
      glVertexPointer(2, GL_FLOAT, 0, mVectors + r * mColumns);
      if (textured)
         glTexCoordPointer(2, GL_FLOAT, 0, mMesh + r * mColumns);
      glDrawElements(GL_QUAD_STRIP, 2 * mColumns, GL_UNSIGNED_SHORT, mStrip);
   }
   if (textured)
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisable(GL_BLEND);
   endDraw();
}

void GVectorField::renderVectors(F32 alpha)
{
   beginDraw();
   glDisable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   GLint modes[2] = {GL_FILL, GL_FILL};
   // GL reports the front and back modes separately, so both are kept and put back one by one.
   glGetIntegerv(GL_POLYGON_MODE, modes);
   glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
   glColor4f(1.0f, 1.0f, 1.0f, alpha);
   glEnableClientState(GL_VERTEX_ARRAY);
   for (S32 r = 0; r < mRows - 1; r++)
   {
      glVertexPointer(2, GL_FLOAT, 0, mMesh + r * mColumns);
      glDrawElements(GL_QUAD_STRIP, 2 * mColumns, GL_UNSIGNED_SHORT, mStrip);
   }
   glDisableClientState(GL_VERTEX_ARRAY);
   glPolygonMode(GL_FRONT, GLenum(modes[0]));
   glPolygonMode(GL_BACK, GLenum(modes[1]));

   U32 count = U32(mColumns * mRows);
   glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
   glBegin(GL_LINES);
   for (U32 k = 0; k < count; k++)
   {
      glVertex2f(mMesh[k].x, mMesh[k].y);
      glVertex2f(mGenerated[k].x, mGenerated[k].y);
   }
   glEnd();

   glPointSize(3.0f);
   glEnable(GL_POINT_SMOOTH);
   glColor4f(1.0f, 0.0f, 0.0f, alpha);
   glBegin(GL_POINTS);
   for (U32 k = 0; k < count; k++)
      glVertex2f(mMesh[k].x, mMesh[k].y);
   glEnd();
   glDisable(GL_POINT_SMOOTH);
   glPointSize(1.0f);
   glDisable(GL_BLEND);
   endDraw();
}
