// The path's nodes: adding and removing them, the BEZIER and CATMULL curves
// and their lengths, the path's box following its nodes, and the debug
// drawing of the curve and the node markers.
#include "K2D/k2dPath.h"

#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"

#include <cmath>

// Holds the path's ring of nodes, the two curve lengths cached on each node, and the debug
// drawing. Adding or removing nodes measures the affected segments again and refits the box
// through the Parent setters, which leave the nodes where they are; the path's own setPosition()
// and setSize() work the other way and carry the nodes along. The lengths come from walking
// bezierPoint() and catmullPoint(), and the per-step update divides by them to turn distance
// travelled into a curve parameter, so a change to a segment's shape calls for a new measurement.
IMPLEMENT_CONOBJECT(k2dPath);

namespace
{
   const EnumTable::Enums kPathTypeEnums[] = {
      {k2dPath::LINEAR, "LINEAR"},
      {k2dPath::BEZIER, "BEZIER"},
      {k2dPath::CATMULL, "CATMULL"},
      {k2dPath::CUSTOM, "CUSTOM"},
   };
   const EnumTable kPathTypeTable = {4, kPathTypeEnums};

   const EnumTable::Enums kFollowModeEnums[] = {
      {k2dPath::WRAP, "WRAP"},
      {k2dPath::REVERSE, "REVERSE"},
      {k2dPath::RESTART, "RESTART"},
   };
   const EnumTable kFollowModeTable = {3, kFollowModeEnums};

   // A null name is compared as "", which matches no label. The fallback 0 is LINEAR in one table
   // and WRAP in the other, so a misspelt name quietly selects those.
   S32 valueFromName(const EnumTable& table, const char* name)
   {
      for (S32 i = 0; i < table.size; i++)
         if (strCompareNoCase(name ? name : "", table.table[i].label) == 0)
            return table.table[i].index;
      return 0;
   }

   const char* nameOfValue(const EnumTable& table, S32 value)
   {
      for (S32 i = 0; i < table.size; i++)
         if (table.table[i].index == value)
            return table.table[i].label;
      return "";
   }

   // The setter has already stored the value when this returns false; an unknown name stores
   // LINEAR.
   bool setPathTypeField(ConsoleObject* object, const char* text)
   {
      static_cast<k2dPath*>(object)->setPathType(k2dPath::pathTypeFromName(text));
      return false;
   }

   const F32 kPi = 3.14159265358979323846f;
   F32 radians(F32 degrees)
   {
      return degrees * kPi / 180.0f;
   }

   // Below this an extent of the path's box is taken as none: the nodes
   // are not scaled along that axis.
   const F32 kNoExtent = 0.001f;
}

S32 k2dPath::pathTypeFromName(const char* name)
{
   return valueFromName(kPathTypeTable, name);
}

const char* k2dPath::pathTypeName(S32 type)
{
   return nameOfValue(kPathTypeTable, type);
}

S32 k2dPath::followModeFromName(const char* name)
{
   return valueFromName(kFollowModeTable, name);
}

const char* k2dPath::followModeName(S32 mode)
{
   return nameOfValue(kFollowModeTable, mode);
}

// Serials start at 1, while a record carries 0 until attachObject() numbers it.
k2dPath::k2dPath()
   : mPathModeEnum(WRAP), mPathType(LINEAR), mFinishedNoticeGiven(false), mNodeMarkerSize(2.0f), mNextSerial(1),
     mSavedNodeRows(0), mSavedObjectRows(0), mPathSerialiseId(1), mPathStreamTag(K2D::streamTag("2DPT"))
{
   mStepsWhenStill = true;
}

// Frees the records without touching their objects; clearing an object's link and delete notice is
// the work of detachAll(), which onRemove() calls.
k2dPath::~k2dPath()
{
   for (k2dPathAttachment* record : mObjects)
      delete record;
   mObjects.clear();
   mNodes.clear();
   forgetRecordPlaces();
}

void k2dPath::registerFields()
{
   declareProtectedField("pathType", TypeEnum, Offset(mPathType, k2dPath), setPathTypeField,
                         &ConsoleObject::defaultProtectedGetFn, 1, &kPathTypeTable);
   declareField("pathModeEnum", TypeEnum, Offset(mPathModeEnum, k2dPath), 1, &kFollowModeTable);
   Parent::registerFields();
}

//-----------------------------------------------------------------------------
// Nodes.

S32 k2dPath::nextNode(S32 index) const
{
   // In a ring of 4 the node after 3 is 0. An empty ring also gives 0, which is then no valid
   // node.
   const S32 count = getNodeCount();
   return count == 0 ? 0 : (index + 1 >= count ? 0 : index + 1);
}

S32 k2dPath::previousNode(S32 index) const
{
   // Only the lower end wraps, so index must not exceed the count: in a ring of 4, 0 gives 3 and 4
   // gives 3.
   const S32 count = getNodeCount();
   return count == 0 ? 0 : (index - 1 < 0 ? count - 1 : index - 1);
}

k2dPathNode& k2dPath::getNode(S32 index)
{
   // The reference points into mNodes, so it must not be kept across a call that adds or removes
   // nodes or may run script.
   return mNodes[isValidNode(index) ? U32(index) : 0u];
}

S32 k2dPath::addNode(F32 x, F32 y, F32 rotation, F32 weight, S32 index)
{
   if (!K2D::finiteValues("k2dPath::addNode()", {x, y, rotation, weight}))
      return getNodeCount();
   k2dPathNode node;
   node.x = x;
   node.y = y;
   node.rotation = rotation;
   node.weight = weight;
   // With 3 nodes, index 1 inserts before the old node 1, while -1, 3 and 9 all append; index then
   // becomes 3, the real place that recalculateAround() needs.
   if (index < 0 || index >= getNodeCount())
   {
      index = getNodeCount();
      mNodes.push_back(node);
   }
   else
      mNodes.insert(U32(index), node);
   recalculateAround(index);
   fitToNodes();
   return getNodeCount();
}

void k2dPath::appendNodes(const Vector<k2dPathNode>& nodes)
{
   if (nodes.empty())
      return;
   for (const k2dPathNode& node : nodes)
   {
      if (!K2D::finiteValues("k2dPath::addNode()", {node.x, node.y, node.rotation, node.weight}))
         continue;
      k2dPathNode fresh = node;
      fresh.bezierLength = 0.0f;
      fresh.catmullLength = 0.0f;
      mNodes.push_back(fresh);
   }
   // Measured only once the whole list stands: the segment that used to close the ring now leads
   // to the first new node, and CATMULL segments look two nodes ahead.
   for (S32 i = 0; i < getNodeCount(); i++)
   {
      calculateBezierLength(i);
      calculateCatmullLength(i);
   }
   fitToNodes();
}

S32 k2dPath::removeNode(S32 index)
{
   if (!isValidNode(index))
      return getNodeCount();
   mNodes.erase(U32(index));
   const S32 count = getNodeCount();
   if (count == 0)
   {
      Con::warn("k2dPath has no nodes. Detaching all objects.");
      detachAll();
      return 0;
   }
   // The records' nodes stay inside the ring.
   for (k2dPathAttachment* record : mObjects)
   {
      if (!isValidNode(record->startNode))
         record->startNode = 0;
      // An endNode of -1 also fails this test and becomes the actual index of the last node.
      if (!isValidNode(record->endNode))
         record->endNode = count - 1;
      if (!isValidNode(record->sourceNode))
         record->sourceNode = count - 1;
      if (!isValidNode(record->destinationNode))
         record->destinationNode = count - 1;
   }
   // Removing the last node leaves its gap just before node 0. From 5 nodes, removing 4 gives
   // count 4 and index 0, so the CATMULL segments measured are 2, 3, 0 and 1.
   recalculateAround(index >= count ? 0 : index);
   fitToNodes();
   return count;
}

// A CATMULL segment i depends on nodes i-1 to i+2, a BEZIER segment on its
// two nodes, the parity of its first node and (closing the ring) the parity
// of the count. A node coming or going at index changes the CATMULL
// segments index-2 to index+1 and every BEZIER segment from index-1 on.
void k2dPath::recalculateAround(S32 index)
{
   const S32 count = getNodeCount();
   if (count == 0)
      return;
   S32 first = index - 1;
   if (first < 0)
      first = 0;
   for (S32 i = first; i < count; i++)
      calculateBezierLength(i);
   if (index == 0)
      calculateBezierLength(count - 1);
   // In a ring of fewer than four nodes the walk meets itself: with 3 nodes and index 0 it visits
   // 1, 2, 0, 1, and the second 1 is skipped rather than measured twice.
   S32 seen[4];
   S32 seenCount = 0;
   S32 i = previousNode(previousNode(index));
   for (S32 k = 0; k < 4; k++, i = nextNode(i))
   {
      bool done = false;
      for (S32 s = 0; s < seenCount; s++)
         done = done || seen[s] == i;
      if (done)
         continue;
      seen[seenCount++] = i;
      calculateCatmullLength(i);
   }
}

void k2dPath::fitToNodes()
{
   if (mNodes.empty())
      return;
   F32 minX = mNodes[0].x, maxX = mNodes[0].x, minY = mNodes[0].y, maxY = mNodes[0].y;
   for (const k2dPathNode& node : mNodes)
   {
      minX = std::fmin(minX, node.x);
      maxX = std::fmax(maxX, node.x);
      minY = std::fmin(minY, node.y);
      maxY = std::fmax(maxY, node.y);
   }
   Point2F size(maxX - minX, maxY - minY);
   // A single node has no extent, so the box gets a fixed size instead of 0 by 0.
   if (mNodes.size() == 1)
      size = Point2F(10.0f, 10.0f);
   // The Parent versions are called on purpose: the path's own setters would scale and shift the
   // nodes being fitted. Nodes at (0,0) and (8,4) give size 8 by 4 and centre (4,2).
   Parent::setSize(size);
   Parent::setPosition(Point2F(minX + (maxX - minX) * 0.5f, minY + (maxY - minY) * 0.5f));
   updateSpatialConfig(true);
}

void k2dPath::clear()
{
   // Detached first, so that no record is left with indexes into an empty ring.
   detachAll();
   mNodes.clear();
}

//-----------------------------------------------------------------------------
// Curves and lengths.

Point2F k2dPath::bezierPoint(S32 source, S32 destination, S32 direction, F32 t)
{
   const k2dPathNode& a = getNode(source);
   const k2dPathNode& b = getNode(destination);
   // The control points lie at right angles to each node's rotation, on a side that alternates
   // with the parity of the source. Going forward, segment 0 reaches node 1 on its +90 side and
   // segment 1 leaves it on the -90 side, so the two control points face each other across the
   // node and the curve passes through without a corner.
   F32 s = F32(direction);
   if (source & 1)
      s = -s;
   const F32 angleA = radians(a.rotation + s * 90.0f);
   const Point2F p0(a.x, a.y);
   const Point2F p1(a.x + a.weight * std::cos(angleA), a.y + a.weight * std::sin(angleA));
   // With an odd count the closing segment starts at an even node, so the alternation breaks at
   // node 0. With 3 nodes, segment 2 has s = 1 and would arrive on the side where segment 0
   // leaves; the flip puts it opposite.
   if (destination == 0 && (getNodeCount() & 1))
      s = -s;
   const F32 angleB = radians(b.rotation + s * 90.0f);
   const Point2F p3(b.x, b.y);
   const Point2F p2(b.x + b.weight * std::cos(angleB), b.y + b.weight * std::sin(angleB));
   const F32 u = 1.0f - t;
   const F32 c0 = u * u * u, c1 = 3.0f * u * u * t, c2 = 3.0f * u * t * t, c3 = t * t * t;
   return Point2F(c0 * p0.x + c1 * p1.x + c2 * p2.x + c3 * p3.x, c0 * p0.y + c1 * p1.y + c2 * p2.y + c3 * p3.y);
}

Point2F k2dPath::catmullPoint(S32 source, S32 destination, S32 direction, F32 t)
{
   auto ring = [this](S32 i) {
      const S32 count = getNodeCount();
      return i < 0 ? count - 1 : (i >= count ? 0 : i);
   };
   // Subtracting direction makes the outer neighbours follow the way of travel. With 4 nodes,
   // source 3, destination 0 and direction 1, the nodes used are 2, 3, 0 and 1.
   const k2dPathNode& n0 = getNode(ring(source - direction));
   const k2dPathNode& n1 = getNode(source);
   const k2dPathNode& n2 = getNode(destination);
   const k2dPathNode& n3 = getNode(ring(destination + direction));
   const F32 t2 = t * t, t3 = t2 * t;
   auto q = [&](F32 p0, F32 p1, F32 p2, F32 p3) {
      // At t = 0 this gives p1 and at t = 1 it gives p2; p0 and p3 only shape the bend between
      // them.
      return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                     (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
   };
   return Point2F(q(n0.x, n1.x, n2.x, n3.x), q(n0.y, n1.y, n2.y, n3.y));
}

namespace
{
   // Adds up about a thousand short chords. The bound lies a little above 1 because repeated float
   // additions of 0.001 may not land exactly on 1, and the end of the curve must not be missed.
   template <class Curve>
   F32 measure(const Point2F& start, Curve&& curve)
   {
      F32 length = 0.0f;
      Point2F last = start;
      for (F32 t = 0.0f; t < 1.001f; t += 0.001f)
      {
         const Point2F p = curve(t);
         length += std::sqrt((p.x - last.x) * (p.x - last.x) + (p.y - last.y) * (p.y - last.y));
         last = p;
      }
      return length;
   }
}

// The length is kept on the segment's first node in forward order, so a rider going backward finds
// it on its destination node.
void k2dPath::calculateBezierLength(S32 index)
{
   if (!isValidNode(index))
      return;
   k2dPathNode& node = mNodes[U32(index)];
   const S32 next = nextNode(index);
   node.bezierLength =
      measure(Point2F(node.x, node.y), [&](F32 t) { return bezierPoint(index, next, 1, t); });
}

void k2dPath::calculateCatmullLength(S32 index)
{
   if (!isValidNode(index))
      return;
   k2dPathNode& node = mNodes[U32(index)];
   const S32 next = nextNode(index);
   node.catmullLength =
      measure(Point2F(node.x, node.y), [&](F32 t) { return catmullPoint(index, next, 1, t); });
}

//-----------------------------------------------------------------------------
// Placement: the nodes move and scale with the path.

void k2dPath::setPosition(const Point2F& position)
{
   // The nodes move by the change the Parent actually made, not by the argument, so they stay in
   // step with the stored centre. Shifting leaves every length as it was.
   const Point2F old = getPosition();
   Parent::setPosition(position);
   const Point2F now = getPosition();
   const F32 dx = now.x - old.x, dy = now.y - old.y;
   for (k2dPathNode& node : mNodes)
   {
      node.x += dx;
      node.y += dy;
   }
}

void k2dPath::setSize(const Point2F& size)
{
   const Point2F old = getSize();
   Parent::setSize(size);
   if (mNodes.empty())
      return;
   const Point2F now = getSize();
   const Point2F centre = getPosition();
   // A path along one axis (or one node) has no extent across it: its nodes
   // keep their offsets there instead of scaling by new / 0.
   const F32 sx = old.x > kNoExtent ? now.x / old.x : 1.0f;
   const F32 sy = old.y > kNoExtent ? now.y / old.y : 1.0f;
   for (k2dPathNode& node : mNodes)
   {
      // With centre x at 10 and the width going from 4 to 8, sx is 2 and a node at 12 moves to 14.
      node.x = centre.x + sx * (node.x - centre.x);
      node.y = centre.y + sy * (node.y - centre.y);
   }
   // Weights and rotations are not scaled, and the axes may scale differently, so the old lengths
   // cannot simply be multiplied.
   for (S32 i = 0; i < getNodeCount(); i++)
   {
      calculateBezierLength(i);
      calculateCatmullLength(i);
   }
}

//-----------------------------------------------------------------------------
// Debug drawing: the curve and a square around each node.

void k2dPath::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   (void)viewPort;
   (void)viewIntersection;
   // The path's own mask or the scene graph's can switch the drawing on.
   const U32 mask = mDebugMask | (mSceneGraph ? mSceneGraph->getDebugMask() : 0u);
   if (!(mask & 0x02u) || mNodes.empty())
      return;
   k2dQuadBatch::flushAll(true);
   glDisable(GL_BLEND);
   glColor3f(0.0f, 255.0f, 255.0f);
   const S32 count = getNodeCount();
   if (mPathType == LINEAR)
   {
      glBegin(GL_LINES);
      // The last pass joins the final node to node 0: with 3 nodes the lines are 0-1, 1-2 and 2-0.
      for (S32 i = 1; i <= count; i++)
      {
         const k2dPathNode& a = mNodes[U32(i - 1)];
         const k2dPathNode& b = mNodes[U32(i < count ? i : 0)];
         glVertex2f(a.x, a.y);
         glVertex2f(b.x, b.y);
      }
      glEnd();
   }
   else if (mPathType == BEZIER || mPathType == CATMULL)
   {
      glBegin(GL_LINES);
      for (S32 i = 0; i < count; i++)
      {
         const S32 next = nextNode(i);
         Point2F last(mNodes[U32(i)].x, mNodes[U32(i)].y);
         for (F32 t = 0.0f; t < 1.01f; t += 0.01f)
         {
            const Point2F p = mPathType == BEZIER ? bezierPoint(i, next, 1, t) : catmullPoint(i, next, 1, t);
            glVertex2f(last.x, last.y);
            glVertex2f(p.x, p.y);
            last = p;
         }
      }
      glEnd();
   }
   const F32 h = mNodeMarkerSize;
   const F32 corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
   for (const k2dPathNode& node : mNodes)
   {
      const F32 r = radians(node.rotation);
      const F32 c = std::cos(r), s = std::sin(r);
      glBegin(GL_LINE_LOOP);
      for (const auto& corner : corners)
      {
         F32 x = corner[0], y = corner[1];
         // Only BEZIER turns the markers, as rotation shapes no other curve here.
         if (mPathType == BEZIER)
         {
            const F32 rx = x * c - y * s;
            y = x * s + y * c;
            x = rx;
         }
         glVertex2f(node.x + x, node.y + y);
      }
      glEnd();
   }
   // Back to white, so that the marker colour does not tint what is drawn next.
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
