// The vector shape: regular and custom polygons, scale and colours, drawing
// the fill and the closed outline, the "2DSV" stream part and the script
// methods.
#include "K2D/k2dShapeVector.h"

#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stream.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"

#include <cmath>
#include <cstdio>

// Draws a polygon as an optional fill plus a closed outline. The shape is kept twice: as a basis
// of points normally within -1 to +1, and as local points derived from the basis, the polygon
// scale and the object's size. Whatever changes one of those three must call updateLocalPolygon
// afterwards, since drawing reads only the local points. The stream part holds the basis and not
// the local points, so loading derives them again. Script methods check their arguments and pass
// them to the setters, which warn and leave the shape unchanged when they refuse a value.
IMPLEMENT_CONOBJECT(k2dShapeVector);

namespace
{
   // The tag marks this class's part of the stream. The table pairs each version's reader with its
   // writer, so a change to the body layout needs a new version and entry; editing the version 1
   // functions would make existing streams unreadable.
   const U32 kShapeTag = K2D::streamTag("2DSV");
   const U32 kShapeVersion = 1;

   const K2D::StreamVersion<k2dShapeVector> kShapeVersions[] = {
      {1, 0, &k2dShapeVector::readBody1, &k2dShapeVector::writeBody1},
   };
}

// Starts with a white outline, a grey fill that is switched off, and full scale. There is no
// polygon yet, so nothing is drawn until a setter or a load supplies one.
k2dShapeVector::k2dShapeVector()
   : mLineColour(1.0f, 1.0f, 1.0f, 1.0f), mFillColour(0.5f, 0.5f, 0.5f, 1.0f), mFillMode(false),
     mPolyScale(1.0f, 1.0f), mShapeSerialiseId(1), mShapeStreamTag(kShapeTag)
{
}

k2dShapeVector::~k2dShapeVector() = default;

//-----------------------------------------------------------------------------
// Polygon, scale and colours.

bool k2dShapeVector::setPolyPrimitive(U32 count)
{
   // Both limits are tested before the basis is resized, so a refused count keeps the current
   // polygon. A negative script number arrives here as a huge unsigned value and fails the upper
   // limit.
   if (count == 0)
   {
      Con::warn("k2dShapeVector::setPolyPrimitive() - Vertex count must be greater than zero!");
      return false;
   }
   if (count > MaxVertices)
   {
      Con::warn("k2dShapeVector::setPolyPrimitive() - Vertex count cannot be more than %d!", S32(MaxVertices));
      return false;
   }
   mPolygonBasis.setSize(count);
   if (count == 1)
      mPolygonBasis[0] = Point2F(0.0f, 0.0f);
   else if (count == 4)
   {
      // Four vertices are placed on the corners of the -1 to +1 square, so at full scale the
      // polygon fills the object's box. The circle formula below would put them at about 0.707 and
      // leave a gap at each side.
      mPolygonBasis[0] = Point2F(-1.0f, -1.0f);
      mPolygonBasis[1] = Point2F(1.0f, -1.0f);
      mPolygonBasis[2] = Point2F(1.0f, 1.0f);
      mPolygonBasis[3] = Point2F(-1.0f, 1.0f);
   }
   else
   {
      const F32 pi = F32(M_PI);
      const F32 step = 2.0f * pi / F32(count);
      // The angle starts half a step in and is advanced before each use, so the first vertex lies
      // one and a half steps round. For three vertices the step is 120 degrees and the points fall
      // at 180, 300 and 60 degrees, starting with (-1, 0).
      F32 angle = pi / F32(count);
      for (U32 i = 0; i < count; i++)
      {
         angle += step;
         mPolygonBasis[i] = Point2F(std::cos(angle), std::sin(angle));
      }
   }
   updateLocalPolygon();
   return true;
}

bool k2dShapeVector::setPolyCustom(U32 count, const char* definition)
{
   if (count == 0)
   {
      Con::warn("k2dShapeVector::setPolyCustom() - Vertex count must be greater than zero!");
      return false;
   }
   const U32 units = K2D::countStringUnits(definition);
   // The definition must hold exactly one x and one y per vertex. The product is taken in 64 bits
   // because a 32-bit one could wrap: 2147483648 * 2 would become 0 and match an empty definition.
   if (U64(units) != U64(count) * 2)
   {
      Con::warn("k2dShapeVector::setPolyCustom() - Invalid Custom Polygon Items '%d'; expected '%d'!", S32(units),
                S32(U64(count) * 2));
      return false;
   }
   // Points are collected in a local list and copied to the basis only when all have passed, so a
   // bad coordinate halfway through leaves the old polygon whole.
   Vector<Point2F> points;
   points.setSize(count);
   for (U32 i = 0; i < count; i++)
   {
      const F32 x = strToFloat(K2D::getStringUnit(definition, i * 2));
      const F32 y = strToFloat(K2D::getStringUnit(definition, i * 2 + 1));
      // The test is written as a negated "in range" so that NaN, for which every comparison is
      // false, is refused as well.
      if (!(x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f))
      {
         Con::warn("k2dShapeVector::setPolyCustom() - Invalid Polygon Coordinate range; Must be -1 to +1! '(%f,%f)'",
                   x, y);
         return false;
      }
      points[i] = Point2F(x, y);
   }
   mPolygonBasis = points;
   updateLocalPolygon();
   return true;
}

bool k2dShapeVector::setPolyScale(F32 x, F32 y)
{
   // Accepted scales are above 0 and up to 1. The negated comparisons also catch NaN, and infinity
   // is caught by the upper limit below.
   if (!(x > 0.0f) || !(y > 0.0f))
   {
      Con::warn("k2dShapeVector::setPolyScale() - Polygon Scales must be greater than zero! '%f,%f'.", x, y);
      return false;
   }
   if (x > 1.0f || y > 1.0f)
   {
      Con::warn("k2dShapeVector::setPolyScale() - Polygon Scales cannot be greater than one! '%f,%f'.", x, y);
      return false;
   }
   mPolyScale = Point2F(x, y);
   updateLocalPolygon();
   return true;
}

// Needs at least three units; a fourth is the alpha, which is otherwise 1, so "1 0 0" is opaque
// red. Units after the fourth are ignored. The target colour is assigned only once all four values
// have proved finite, so a failed call keeps the old colour.
bool k2dShapeVector::parseColour(const char* text, const char* operation, ColorF& colour)
{
   const U32 units = K2D::countStringUnits(text);
   if (units < 3)
   {
      Con::warn("k2dShapeVector::%s() - Invalid Number of Elements! (%s)", operation, text ? text : "");
      return false;
   }
   const ColorF read(strToFloat(K2D::getStringUnit(text, 0)), strToFloat(K2D::getStringUnit(text, 1)),
                     strToFloat(K2D::getStringUnit(text, 2)),
                     units > 3 ? strToFloat(K2D::getStringUnit(text, 3)) : 1.0f);
   char method[64];
   std::snprintf(method, sizeof(method), "k2dShapeVector::%s()", operation);
   if (!K2D::finiteValues(method, {read.red, read.green, read.blue, read.alpha}))
      return false;
   colour = read;
   return true;
}

bool k2dShapeVector::setLineColourString(const char* text)
{
   return parseColour(text, "setLineColourString", mLineColour);
}

bool k2dShapeVector::setFillColourString(const char* text)
{
   return parseColour(text, "setFillColourString", mFillColour);
}

void k2dShapeVector::setSize(const Point2F& size)
{
   // The parent goes first because updateLocalPolygon reads the size back through getSize().
   Parent::setSize(size);
   updateLocalPolygon();
}

void k2dShapeVector::updateLocalPolygon()
{
   if (mPolygonBasis.empty())
      return;
   // Basis points are measured from the centre, hence half the size. With size (10, 4) and scale
   // (0.5, 1), basis point (1, -1) becomes (1 * 0.5 * 5, -1 * 1 * 2) = (2.5, -2).
   const Point2F half = getSize() * 0.5f;
   mLocalPolygon.setSize(mPolygonBasis.size());
   for (U32 i = 0; i < mPolygonBasis.size(); i++)
      mLocalPolygon[i] = Point2F(mPolygonBasis[i].x * mPolyScale.x * half.x, mPolygonBasis[i].y * mPolyScale.y * half.y);
}

//-----------------------------------------------------------------------------
// Drawing.

void k2dShapeVector::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   // Without a polygon the method ends here, so the parent's renderObject is skipped too.
   if (mLocalPolygon.empty())
      return;
   // Quads queued before the shape are drawn under the matrix and texturing
   // they were queued with.
   k2dQuadBatch::flushAll(true);
   glDisable(GL_TEXTURE_2D);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   const Point2F position = getPosition();
   // OpenGL applies the last matrix call to the vertices first: the points turn about the object's
   // centre and are then moved to its position. Swapping the two calls would swing the shape
   // around the scene origin. glRotatef takes degrees.
   glTranslatef(position.x, position.y, 0.0f);
   glRotatef(getRotation(), 0.0f, 0.0f, 1.0f);
   applyBlendState();
   // The fill is drawn before the outline so that the line stays visible on top. OpenGL defines
   // GL_POLYGON for convex outlines, which the regular polygons are.
   if (mFillMode)
   {
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glColor4f(mFillColour.red, mFillColour.green, mFillColour.blue, mFillColour.alpha);
      glBegin(GL_POLYGON);
      for (const Point2F& p : mLocalPolygon)
         glVertex2f(p.x, p.y);
      glEnd();
   }
   glColor4f(mLineColour.red, mLineColour.green, mLineColour.blue, mLineColour.alpha);
   glBegin(GL_LINES);
   const U32 count = mLocalPolygon.size();
   for (U32 i = 1; i <= count; i++)
   {
      const Point2F& a = mLocalPolygon[i - 1];
      // The modulo closes the outline: with four points, i = 4 joins point 3 to point 0.
      const Point2F& b = mLocalPolygon[i % count];
      glVertex2f(a.x, a.y);
      glVertex2f(b.x, b.y);
   }
   glEnd();
   // The current colour is OpenGL state that outlasts this method, so it is set back to white to
   // keep the line colour from tinting later drawing. The matrix is popped before the parent
   // draws, so the parent does not inherit this object's translation and rotation.
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   glPopMatrix();
   Parent::renderObject(viewPort, viewIntersection);
}

//-----------------------------------------------------------------------------
// Stream part.

bool k2dShapeVector::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // An object already written under this serialise id is not written again. The id is recorded
   // before anything is saved, so a second call during the same save returns at once.
   if (serialiseId == mShapeSerialiseId)
      return true;
   mShapeSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dShapeVector", this, stream, mShapeStreamTag, kShapeVersion, kShapeVersions,
                               serialiseId, referenceNumber);
}

bool k2dShapeVector::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   // The parent's part comes first, in the same order as saveStream writes it; reading in another
   // order would misplace everything that follows.
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dShapeVector", this, stream, mShapeStreamTag, kShapeVersions, graph, references,
                              copy);
}

bool k2dShapeVector::writeBody1(k2dShapeVector* shape, Stream& stream, U32, U32)
{
   // Field order here must match readBody1 exactly: point count, scale, fill flag, fill colour,
   // line colour, then the points as x, y pairs.
   if (!stream.write(U32(shape->mPolygonBasis.size())) || !stream.write(shape->mPolyScale.x) ||
       !stream.write(shape->mPolyScale.y) || !stream.write(U8(shape->mFillMode ? 1 : 0)) ||
       !stream.writeColorF(shape->mFillColour) || !stream.writeColorF(shape->mLineColour))
      return false;
   for (const Point2F& p : shape->mPolygonBasis)
      if (!stream.write(p.x) || !stream.write(p.y))
         return false;
   return true;
}

bool k2dShapeVector::readBody1(k2dShapeVector* shape, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   K2D::StreamReader in(stream);
   const U32 count = in.u32();
   const F32 scaleX = in.f32();
   const F32 scaleY = in.f32();
   const U8 fill = in.u8();
   if (!in.ok())
      return false;
   ColorF fillColour, lineColour;
   if (!stream.readColorF(&fillColour) || !stream.readColorF(&lineColour))
      return false;
   // Each point is eight bytes: a count the stream cannot hold is refused
   // before anything is allocated.
   if (count > in.remaining() / 8)
      return false;
   Vector<Point2F> points;
   points.setSize(count);
   for (U32 i = 0; i < count; i++)
   {
      points[i].x = in.f32();
      points[i].y = in.f32();
   }
   if (!in.ok())
      return false;
   // The object is changed only from here on, after every read has succeeded, so a cut-off stream
   // leaves its polygon and colours as they were. The local points are rebuilt last, once scale
   // and basis are both in place.
   shape->mPolyScale = Point2F(scaleX, scaleY);
   shape->mFillMode = fill != 0;
   shape->mFillColour = fillColour;
   shape->mLineColour = lineColour;
   shape->mPolygonBasis = points;
   shape->updateLocalPolygon();
   return true;
}

//-----------------------------------------------------------------------------
// Script interface.

ConsoleMethod(k2dShapeVector, setPolyScale, void, 3, 3, "(widthScale / [heightScale]) - Sets the polygon scale.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   const U32 units = K2D::countStringUnits(argv[2]);
   if (units == 0)
   {
      Con::warn("k2dShapeVector::setPolyScale() - Invalid number of parameters!");
      return;
   }
   const F32 x = strToFloat(K2D::getStringUnit(argv[2], 0));
   // A single number sets both axes: "0.5" gives (0.5, 0.5), while "0.5 0.25" sets width and
   // height separately.
   const F32 y = units == 2 ? strToFloat(K2D::getStringUnit(argv[2], 1)) : x;
   object->setPolyScale(x, y);
}

ConsoleMethod(k2dShapeVector, setPolyPrimitive, void, 3, 3, "(vertexCount) - Sets a regular polygon primitive.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->setPolyPrimitive(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dShapeVector, setPolyCustom, void, 4, 4, "(poly-count, poly-Definition$) - Sets Custom Polygon.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // A negative count turns into a very large unsigned one, which cannot match the number of units
   // in the definition and is refused there.
   object->setPolyCustom(U32(strToInt(argv[2])), argv[3]);
}

ConsoleMethod(k2dShapeVector, setLineColour, void, 3, 3, "(R / G / B / [A]) - Sets the Rendering Line Colour.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLineColourString(argv[2]);
}

// Second spelling of setLineColour with the same behaviour. Warnings from the parser name
// setLineColourString whichever spelling the script used.
ConsoleMethod(k2dShapeVector, setLineColor, void, 3, 3, "(R / G / B / [A]) - Sets the Rendering Line Color.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setLineColourString(argv[2]);
}

ConsoleMethod(k2dShapeVector, setLineAlpha, void, 3, 3, "(alpha) - Sets the Rendering Line Alpha (transparency).")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Changes the alpha on its own; a later setLineColour with only three units sets it back to 1.
   object->setLineAlpha(strToFloat(argv[2]));
}

ConsoleMethod(k2dShapeVector, setFillColour, void, 3, 3, "(R / G / B / [A]) - Sets the Rendering Fill Colour.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFillColourString(argv[2]);
}

ConsoleMethod(k2dShapeVector, setFillColor, void, 3, 3, "(R / G / B / [A]) - Sets the Rendering Fill Color.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFillColourString(argv[2]);
}

ConsoleMethod(k2dShapeVector, setFillAlpha, void, 3, 3, "(alpha) - Sets the Rendering Fill Alpha (transparency).")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFillAlpha(strToFloat(argv[2]));
}

ConsoleMethod(k2dShapeVector, setFillMode, void, 3, 3, "(fillMode?) - Sets the Rendering Fill Mode.")
{
   ScriptNumbers numbers("k2dShapeVector", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFillMode(strToBool(argv[2]));
}
