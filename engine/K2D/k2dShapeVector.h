// k2dShapeVector: a scene object drawn as a flat untextured polygon, an
// outline in the line colour and, in fill mode, an interior in the fill
// colour. The polygon is given in the unit square (-1..+1), as a regular
// polygon or a custom point list, and scaled by the object's half-size and
// a polygon scale of at most 1 per axis. Stream part "2DSV".
#pragma once

#include "K2D/k2dSceneObject.h"
#include "core/color.h"
#include "core/tVector.h"

class k2dShapeVector : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   // The most vertices a polygon may have.
   static constexpr U32 MaxVertices = 4096;

   k2dShapeVector();
   ~k2dShapeVector() override;
   DECLARE_CONOBJECT(k2dShapeVector);

   void setSize(const Point2F& size) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   bool setPolyPrimitive(U32 count);
   bool setPolyCustom(U32 count, const char* definition);
   bool setPolyScale(F32 x, F32 y);
   bool setLineColourString(const char* text);
   bool setFillColourString(const char* text);
   // Infinite or NaN alphas (and colours) are refused; the colour is kept.
   void setLineAlpha(F32 alpha)
   {
      if (K2D::finiteValues("k2dShapeVector::setLineAlpha()", {alpha}))
         mLineColour.alpha = alpha;
   }
   void setFillAlpha(F32 alpha)
   {
      if (K2D::finiteValues("k2dShapeVector::setFillAlpha()", {alpha}))
         mFillColour.alpha = alpha;
   }
   void setFillMode(bool on) { mFillMode = on; }

   const ColorF& getLineColour() const { return mLineColour; }
   const ColorF& getFillColour() const { return mFillColour; }
   bool getFillMode() const { return mFillMode; }
   Point2F getPolyScale() const { return mPolyScale; }
   const Vector<Point2F>& getPolygonBasis() const { return mPolygonBasis; }
   const Vector<Point2F>& getLocalPolygon() const { return mLocalPolygon; }

   // Stream body, version 1.
   static bool writeBody1(k2dShapeVector* shape, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody1(k2dShapeVector* shape, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   void updateLocalPolygon();
   bool parseColour(const char* text, const char* operation, ColorF& colour);

   ColorF mLineColour;
   ColorF mFillColour;
   bool mFillMode;
   Point2F mPolyScale;
   Vector<Point2F> mPolygonBasis;
   Vector<Point2F> mLocalPolygon;
   U32 mShapeSerialiseId;
   U32 mShapeStreamTag;
};
