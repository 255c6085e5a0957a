// Scene object sets and groups.
#include "K2D/k2dSceneObjectSet.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simTree.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_set>
#include <vector>

// Moves, scales, turns, mirrors and regroups many scene objects as one, working about the centre
// of their common bounds. Operations on a set first flatten nested sets into a list of objects,
// change each object, and then mostly recompute the bounds that the next operation starts from.
// Membership changes update those bounds from remembered edges where possible and otherwise
// compute them afresh. A group adds exclusive membership: scene objects and nested groups hold a
// link back to their group, which must agree with its member list, and joining a group leaves the
// previous one.
IMPLEMENT_CONOBJECT(k2dSceneObjectSet);
IMPLEMENT_CONOBJECT(k2dSceneObjectGroup);

namespace
{
   // A set's scene objects as collected, watched across the scripts that
   // moving or turning them may run (a position or rotation target reached
   // on the way): an object deleted meanwhile is skipped, and the caller
   // stops when the set itself goes.
   class LivingMembers
   {
   public:
      // Ids are noted now, while the objects exist, because they can't be read from an object once
      // it is deleted. mObjects and mIds run in parallel.
      explicit LivingMembers(k2dSceneObjectSet* set)
         : mSet(set), mSetId(set->getId()), mRemovals(Sim::removalCount())
      {
         set->collectSceneObjects(mObjects);
         for (k2dSceneObject* object : mObjects)
            mIds.push_back(object->getId());
      }
      U32 size() const { return mObjects.size(); }
      // The i-th object, or null once a script deleted it.
      k2dSceneObject* at(U32 i) const
      {
         // While nothing has been removed since the list was made, the pointer is good without a
         // lookup. After the first removal of whatever object, each call checks this entry by
         // pointer and id.
         if (Sim::removalCount() == mRemovals || k2dSceneObject::isAlive(mObjects[i], mIds[i]))
            return mObjects[i];
         return nullptr;
      }
      bool setAlive() const
      {
         // A set whose id is 0 can't be looked up by id, so it counts as alive.
         return Sim::removalCount() == mRemovals || mSetId == 0 || Sim::objectById(mSetId) == mSet;
      }

   private:
      k2dSceneObjectSet* mSet;
      SimId mSetId;
      U32 mRemovals;
      Vector<k2dSceneObject*> mObjects;
      Vector<SimId> mIds;
   };
}

//-----------------------------------------------------------------------------
// k2dSceneObjectSet

// What calculateBounds last computed, for a set whose members are all scene
// objects: the rectangle changes counted then and the members counted, and
// (taken when a member first leaves) every edge of the members' rectangles,
// left and top as they are, right and bottom as x + width and y + height as
// calculateBounds sums them. While no rectangle changed and every change of
// members went through the set, a member joining widens the bounds by its
// rectangle and a member leaving takes its four edges out: the smallest and
// largest of each give the bounds calculateBounds would compute.
struct k2dSceneObjectSet::EdgeTable
{
   // The value of worldRectChangeCount when the bounds were last right; a different value now
   // means some rectangle has moved since.
   U64 changes = 0;
   U32 count = 0;
   // The extremes the bounds were made of (right and bottom as summed).
   F32 minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
   // The four multisets are filled when a member first leaves. Until then a join needs just the
   // extremes above, so filling a set one by one sorts nothing.
   bool taken = false;
   // Multisets, since members may share an edge: when one of two objects with left edge 5 leaves,
   // the other 5 must stay.
   std::multiset<F32> left, top, right, bottom;

   void add(const RectF& r)
   {
      left.insert(r.point.x);
      top.insert(r.point.y);
      right.insert(r.point.x + r.extent.x);
      bottom.insert(r.point.y + r.extent.y);
   }
   // Takes out one copy of the value; erasing by value would take all equal edges. The match is
   // exact, which works because add and remove form the sums in the same way.
   static bool take(std::multiset<F32>& edges, F32 value)
   {
      auto found = edges.find(value);
      if (found == edges.end())
         return false;
      edges.erase(found);
      return true;
   }
   // A failure can come after some edges are already out. The table is then unusable, but
   // updateEdges reports false and its callers run calculateBounds, which drops or deletes it.
   bool remove(const RectF& r)
   {
      return take(left, r.point.x) && take(top, r.point.y) && take(right, r.point.x + r.extent.x) &&
             take(bottom, r.point.y + r.extent.y);
   }
   // Count and extremes are left alone, as calculateBounds writes the count next, and the extremes
   // too unless the set is empty.
   void drop()
   {
      left.clear();
      top.clear();
      right.clear();
      bottom.clear();
      taken = false;
   }
};

k2dSceneObjectSet::k2dSceneObjectSet()
   : mBounds(0.0f, 0.0f, 0.0f, 0.0f), mRotation(0.0f), mFlipX(false), mFlipY(false), mGraphGroup(0), mLayer(0)
{
}

k2dSceneObjectSet::~k2dSceneObjectSet()
{
   delete mEdges;
}

// A change of members makes the set's accumulated angle meaningless, so it starts again from 0.
void k2dSceneObjectSet::addObject(SimObject* object)
{
   const U32 before = size();
   Parent::addObject(object);
   mRotation = 0.0f;
   // The size shows whether exactly one member was added; if not, for example because the object
   // was refused, the edges can't be adjusted by one rectangle.
   if (size() != before + 1 || !updateEdges(object, true))
      calculateBounds();
}

void k2dSceneObjectSet::detachObject(SimObject* object)
{
   const U32 before = size();
   Parent::detachObject(object);
   mRotation = 0.0f;
   if (size() + 1 != before || !updateEdges(object, false))
      calculateBounds();
}

// Adjusts the bounds for one member that has just joined or left, and returns false when they must
// be computed in full. It runs after the member list has changed, and leaves the table to
// calculateBounds on failure.
bool k2dSceneObjectSet::updateEdges(SimObject* object, bool joined)
{
   k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object);
   // The count is from before the change and size() from after it. With 3 counted, a join must
   // give 3 + 1 == 4 and a departure 3 == 2 + 1; otherwise members changed by another way.
   if (!mEdges || !sceneObject || mEdges->count + (joined ? 1 : 0) != size() + (joined ? 0 : 1))
      return false;
   // A member joins as it is now, while no other rectangle changed; one
   // leaves as it was when no rectangle has changed.
   if (joined ? !sceneObject->onlyOwnRectChangesSince(mEdges->changes)
              : mEdges->changes != k2dSceneObject::worldRectChangeCount())
      return false;
   const RectF& r = sceneObject->getWorldBoundingRect();
   if (joined)
   {
      // The joining object's own rectangle changes are now accounted for, so the noted count moves
      // up to the present.
      mEdges->changes = k2dSceneObject::worldRectChangeCount();
      if (mEdges->taken)
         mEdges->add(r);
      EdgeTable& e = *mEdges;
      // With no members the extremes are stale or zero, so the first rectangle sets them outright
      // instead of being compared with them.
      const bool first = e.count == 0;
      if (first || r.point.x < e.minX)
         e.minX = r.point.x;
      if (first || r.point.y < e.minY)
         e.minY = r.point.y;
      if (first || r.point.x + r.extent.x > e.maxX)
         e.maxX = r.point.x + r.extent.x;
      if (first || r.point.y + r.extent.y > e.maxY)
         e.maxY = r.point.y + r.extent.y;
      // Extremes 2 and 9 become an origin of 2 and a width of 7. They are kept as edges because
      // adding origin and width again could round differently.
      mBounds.set(e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY);
      e.count++;
      return true;
   }
   if (!mEdges->taken)
   {
      // The members' edges (the one leaving is no member now).
      for (SimObject* member : *this)
         mEdges->add(static_cast<k2dSceneObject*>(member)->getWorldBoundingRect());
      // The leaving rectangle is added so that the table matches the count, which still includes
      // it; the removal below is then the same for a new and an old table.
      mEdges->add(r);
      mEdges->taken = true;
   }
   if (!mEdges->remove(r))
      return false;
   mEdges->count--;
   EdgeTable& e = *mEdges;
   // An empty multiset has no first or last element to read, so the last departure sets zero
   // bounds directly.
   if (e.count == 0)
      mBounds.set(0.0f, 0.0f, 0.0f, 0.0f);
   else
   {
      // The sets are ordered, so the smallest left and top come first and the largest right and
      // bottom last, without going through the members.
      e.minX = *e.left.begin();
      e.minY = *e.top.begin();
      e.maxX = *e.right.rbegin();
      e.maxY = *e.bottom.rbegin();
      mBounds.set(e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY);
   }
   return true;
}

void k2dSceneObjectSet::collectSceneObjects(Vector<k2dSceneObject*>& list)
{
   // Depth first, on a stack of its own (nested sets may form a chain of any
   // depth). An object is listed each time a path reaches it; a set already
   // on the path (one that holds itself, directly or through others) is not
   // entered again, so the walk ends.
   struct Open
   {
      k2dSceneObjectSet* set;
      U32 next;
   };
   std::vector<Open> open{{this, 0}};
   // Holds the sets now open on the stack, not all those visited: a set reached by two separate
   // branches is walked twice, and its objects are listed twice.
   std::unordered_set<const SimObject*> onPath{this};
   while (!open.empty())
   {
      Open& top = open.back();
      if (top.next >= top.set->size())
      {
         onPath.erase(top.set);
         open.pop_back();
         continue;
      }
      // The index advances before a nested set is pushed, since the push may move the stack's
      // storage and leave top dangling.
      SimObject* member = top.set->at(top.next++);
      if (k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(member))
         list.push_back(object);
      else if (k2dSceneObjectSet* set = dynamic_cast<k2dSceneObjectSet*>(member))
      {
         if (onPath.insert(set).second)
            open.push_back(Open{set, 0});
      }
   }
}

void k2dSceneObjectSet::calculateBounds()
{
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   // A set of scene objects alone notes what it computed from, for the
   // changes of members that follow (see EdgeTable).
   bool onlySceneObjects = objects.size() == size();
   for (SimObject* member : *this)
      if (!dynamic_cast<k2dSceneObject*>(member))
      {
         onlySceneObjects = false;
         break;
      }
   if (onlySceneObjects)
   {
      if (!mEdges)
         mEdges = V_NEW EdgeTable;
      if (mEdges->taken)
         mEdges->drop();
      // Count and change number are noted even for an empty set, so that its first member can join
      // through updateEdges.
      mEdges->count = objects.size();
      mEdges->changes = k2dSceneObject::worldRectChangeCount();
   }
   else if (mEdges)
   {
      // With nested sets or other members the table can't follow changes made deeper down, so
      // every later change of members is computed in full until the set is plain again.
      delete mEdges;
      mEdges = nullptr;
   }
   if (objects.empty())
   {
      mBounds.set(0.0f, 0.0f, 0.0f, 0.0f);
      return;
   }
   F32 minX = 0, minY = 0, maxX = 0, maxY = 0;
   for (U32 i = 0; i < objects.size(); i++)
   {
      const RectF& r = objects[i]->getWorldBoundingRect();
      // The first rectangle sets all four extremes; starting from the zeros would wrongly draw the
      // origin into the bounds.
      if (i == 0 || r.point.x < minX)
         minX = r.point.x;
      if (i == 0 || r.point.y < minY)
         minY = r.point.y;
      if (i == 0 || r.point.x + r.extent.x > maxX)
         maxX = r.point.x + r.extent.x;
      if (i == 0 || r.point.y + r.extent.y > maxY)
         maxY = r.point.y + r.extent.y;
   }
   mBounds.set(minX, minY, maxX - minX, maxY - minY);
   if (mEdges)
   {
      mEdges->minX = minX;
      mEdges->minY = minY;
      mEdges->maxX = maxX;
      mEdges->maxY = maxY;
   }
}

Point2F k2dSceneObjectSet::getPosition() const
{
   return Point2F(mBounds.point.x + mBounds.extent.x * 0.5f, mBounds.point.y + mBounds.extent.y * 0.5f);
}

// Moves the centre of the bounds to the point and keeps each member's distance from it: with the
// centre at (10, 10), an object at (12, 10) goes to (2, 0) when the set is sent to (0, 0).
void k2dSceneObjectSet::setPosition(F32 x, F32 y)
{
   if (!K2D::finiteValues("k2dSceneObjectSet::setPosition()", {x, y}))
      return;
   LivingMembers objects(this);
   Point2F centre = getPosition();
   for (U32 i = 0; i < objects.size(); i++)
   {
      k2dSceneObject* object = objects.at(i);
      if (!object)
         continue;
      object->setPosition(object->getPosition() - centre + Point2F(x, y));
      // The set is checked before anything else, as the rest of the loop and calculateBounds use
      // it; the object is then checked again because its own move may have led to its deletion.
      if (!objects.setAlive())
         return;
      if (objects.at(i))
         object->updateSpatialConfig(true);
   }
   calculateBounds();
}

// Works in two passes. The first notes each offset as a fraction of the old bounds, gathers the
// objects at the centre and resizes them; the second spreads them out by the new size. Widening
// from 10 to 20 turns an object of width 4 at offset 3 into one of width 8 at offset 0.3 * 20 = 6.
void k2dSceneObjectSet::setSize(F32 width, F32 height)
{
   if (!K2D::finiteValues("k2dSceneObjectSet::setSize()", {width, height}))
      return;
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   const F32 W = mBounds.extent.x, H = mBounds.extent.y;
   // A set without width or height has nothing to scale from.
   if (objects.empty() || !(W > 0.0f) || !(H > 0.0f))
      return;
   Point2F centre = getPosition();
   LivingMembers members(this);
   Vector<Point2F> offsets;
   for (U32 i = 0; i < members.size(); i++)
   {
      k2dSceneObject* object = members.at(i);
      // A place is added even for a deleted object, so that offsets and members keep the same
      // index in the second pass.
      offsets.push_back(Point2F(0.0f, 0.0f));
      if (!object)
         continue;
      Point2F size = object->getSize();
      F32 rotation = object->getRotation();
      Point2F newSize(width * size.x / W, height * size.y / H);
      // At a quarter turn the object's own width lies along the set's height, so the two scales
      // change places: if only the height doubles, a size of 5 by 3 becomes 10 by 3.
      if (K2D::nearEqual(rotation, 90.0f) || K2D::nearEqual(rotation, 270.0f))
         newSize.set(height * size.x / H, width * size.y / W);
      Point2F offset = object->getPosition() - centre;
      offsets[i] = Point2F(offset.x / W, offset.y / H);
      object->setPosition(centre);
      if (!members.setAlive())
         return;
      if (!members.at(i))
         continue;
      object->setSize(newSize);
      object->updateSpatialConfig(true);
   }
   calculateBounds();
   Point2F newCentre = getPosition();
   for (U32 i = 0; i < members.size(); i++)
   {
      k2dSceneObject* object = members.at(i);
      if (!object)
         continue;
      object->setPosition(newCentre + Point2F(offsets[i].x * width, offsets[i].y * height));
      if (!members.setAlive())
         return;
      if (members.at(i))
         object->updateSpatialConfig(true);
   }
   calculateBounds();
}

// Turns the set by the angle, in radians, relative to where it is now; the script method of the
// same name takes an absolute angle in degrees.
void k2dSceneObjectSet::setRotation(F32 radians)
{
   if (!K2D::finiteValues("k2dSceneObjectSet::setRotation()", {radians}))
      return;
   LivingMembers objects(this);
   Point2F centre = getPosition();
   for (U32 i = 0; i < objects.size(); i++)
   {
      k2dSceneObject* object = objects.at(i);
      if (!object)
         continue;
      k2dVector offset = object->getPosition() - centre;
      F32 d = offset.len();
      // The angle is measured from the y axis, hence x before y here and sine for x below. Turning
      // the offset (1, 0) by half pi gives pi/2 - pi/2 = 0, which is the offset (0, 1).
      F32 theta = std::atan2(offset.x, offset.y) - radians;
      object->setPosition(centre + Point2F(d * std::sin(theta), d * std::cos(theta)));
      if (!objects.setAlive())
         return;
      if (!objects.at(i))
         continue;
      // Each object also turns about its own centre by the same angle, in degrees, so the
      // arrangement turns as a rigid whole.
      object->setRotation(object->getRotation() + radians * 180.0f / F32(M_PI));
      if (!objects.setAlive())
         return;
      if (objects.at(i))
         object->updateSpatialConfig(true);
   }
   // Added once the members have turned; if a script deletes the set on the way, the function has
   // returned before touching this.
   mRotation += radians * 180.0f / F32(M_PI);
   calculateBounds();
}

// Toggles the flip: each member is flipped itself and mirrored about the centre line, so with the
// centre at x = 10 an object at 13 goes to 7. Calling it twice restores the arrangement.
void k2dSceneObjectSet::setFlipX()
{
   LivingMembers objects(this);
   Point2F centre = getPosition();
   for (U32 i = 0; i < objects.size(); i++)
   {
      k2dSceneObject* object = objects.at(i);
      if (!object)
         continue;
      object->setFlip(!object->getFlipX(), object->getFlipY());
      Point2F p = object->getPosition();
      object->setPosition(Point2F(centre.x - (p.x - centre.x), p.y));
      if (!objects.setAlive())
         return;
      if (objects.at(i))
         object->updateSpatialConfig(true);
   }
   mFlipX = !mFlipX;
}

void k2dSceneObjectSet::setFlipY()
{
   LivingMembers objects(this);
   Point2F centre = getPosition();
   for (U32 i = 0; i < objects.size(); i++)
   {
      k2dSceneObject* object = objects.at(i);
      if (!object)
         continue;
      object->setFlip(object->getFlipX(), !object->getFlipY());
      Point2F p = object->getPosition();
      object->setPosition(Point2F(p.x, centre.y - (p.y - centre.y)));
      if (!objects.setAlive())
         return;
      if (objects.at(i))
         object->updateSpatialConfig(true);
   }
   mFlipY = !mFlipY;
}

void k2dSceneObjectSet::setGraphGroup(S32 group)
{
   if (group == mGraphGroup)
      return;
   mGraphGroup = group;
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   for (k2dSceneObject* object : objects)
      object->setGroup(group);
}

void k2dSceneObjectSet::setLayer(S32 layer)
{
   if (layer == mLayer)
      return;
   mLayer = layer;
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   for (k2dSceneObject* object : objects)
      object->setLayer(layer);
}

// A lone scene object answers with its own rotation, which follows turns made without the set;
// otherwise the answer is the sum of the turns since the members last changed.
F32 k2dSceneObjectSet::getRotation()
{
   if (size() == 1)
      if (k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(first()))
         return object->getRotation();
   return mRotation;
}

// Reads the group from the objects and stores it: members in 3, 3 and 5 give 0, which is also what
// objects all in group 0 give. Without objects the last stored value stands.
S32 k2dSceneObjectSet::getGraphGroup()
{
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   if (objects.empty())
      return mGraphGroup;
   mGraphGroup = objects[0]->getGraphGroup();
   for (U32 i = 1; i < objects.size(); i++)
      if (objects[i]->getGraphGroup() != mGraphGroup)
      {
         mGraphGroup = 0;
         break;
      }
   return mGraphGroup;
}

// Works as getGraphGroup does: the common layer, or 0 when the objects differ.
S32 k2dSceneObjectSet::getLayer()
{
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   if (objects.empty())
      return mLayer;
   mLayer = objects[0]->getLayer();
   for (U32 i = 1; i < objects.size(); i++)
      if (objects[i]->getLayer() != mLayer)
      {
         mLayer = 0;
         break;
      }
   return mLayer;
}

ConsoleMethod(k2dSceneObjectSet, setPositionX, void, 3, 3, "(x position)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The other coordinate is passed back as it is, so the set moves along one axis.
   object->setPosition(F32(std::atof(argv[2])), object->getPosition().y);
}

ConsoleMethod(k2dSceneObjectSet, setPositionY, void, 3, 3, "(y position)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setPosition(object->getPosition().x, F32(std::atof(argv[2])));
}

ConsoleMethod(k2dSceneObjectSet, setWidth, void, 3, 3, "(width)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Passing the present height makes the vertical scale 1. A set without width or height stays as
   // it is, since setSize has nothing to scale from.
   object->setSize(F32(std::atof(argv[2])), object->getBounds().extent.y);
}

ConsoleMethod(k2dSceneObjectSet, setHeight, void, 3, 3, "(height)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setSize(object->getBounds().extent.x, F32(std::atof(argv[2])));
}

ConsoleMethod(k2dSceneObjectSet, setRotation, void, 3, 3, "(rotation) - Turns the set to the angle in degrees.")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The wanted angle becomes a turn relative to the present one: asking for 90 while
   // getSetRotation gives 30 turns by 60 degrees, about 1.047 radians.
   object->setRotation((F32(std::atof(argv[2])) - object->getSetRotation()) * F32(M_PI) / 180.0f);
}

ConsoleMethod(k2dSceneObjectSet, setFlipX, void, 3, 3, "(flipX)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFlipX();
}

ConsoleMethod(k2dSceneObjectSet, setFlipY, void, 3, 3, "(flipY)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFlipY();
}

ConsoleMethod(k2dSceneObjectSet, setGraphGroup, void, 3, 3, "(graph group)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   const S32 group = numbers.s32(argv[2]);
   if (!numbers.ok())
      return;
   // The range is enforced here, for scripts; the member function passes on whatever number it is
   // given.
   if (group < 0 || group > 31)
   {
      Con::warn("%s::setGraphGroup() - Invalid Group '%d' (0-31).", object->getClassName(), group);
      return;
   }
   object->setGraphGroup(group);
}

ConsoleMethod(k2dSceneObjectSet, setLayer, void, 3, 3, "(layer)")
{
   ScriptNumbers numbers("k2dSceneObjectSet", argv);
   const S32 layer = numbers.s32(argv[2]);
   if (!numbers.ok())
      return;
   if (layer < 0 || layer > 31)
   {
      Con::warn("%s::setLayer() - Invalid Layer '%d' (0-31).", object->getClassName(), layer);
      return;
   }
   object->setLayer(layer);
}

ConsoleMethod(k2dSceneObjectSet, getPositionX, F32, 2, 2, "() - Returns x position.")
{
   return object->getPosition().x;
}

ConsoleMethod(k2dSceneObjectSet, getPositionY, F32, 2, 2, "() - Returns y position.")
{
   return object->getPosition().y;
}

ConsoleMethod(k2dSceneObjectSet, getWidth, F32, 2, 2, "() - Returns width.")
{
   return object->getBounds().extent.x;
}

ConsoleMethod(k2dSceneObjectSet, getHeight, F32, 2, 2, "() - Returns height.")
{
   return object->getBounds().extent.y;
}

ConsoleMethod(k2dSceneObjectSet, getRotation, F32, 2, 2, "() - Returns rotation.")
{
   return object->getRotation();
}

ConsoleMethod(k2dSceneObjectSet, getFlipX, bool, 2, 2, "() - Returns flip x.")
{
   return object->getFlipX();
}

ConsoleMethod(k2dSceneObjectSet, getFlipY, bool, 2, 2, "() - Returns flip y.")
{
   return object->getFlipY();
}

ConsoleMethod(k2dSceneObjectSet, getGraphGroup, S32, 2, 2, "() - Returns the graph group.")
{
   return object->getGraphGroup();
}

ConsoleMethod(k2dSceneObjectSet, getLayer, S32, 2, 2, "() - Returns the layer.")
{
   return object->getLayer();
}

//-----------------------------------------------------------------------------
// k2dSceneObjectGroup

k2dSceneObjectGroup::k2dSceneObjectGroup()
   : mClassName(gStringTable->intern("")),
     mSuperclassName(gStringTable->intern(""))
{
}

// Clears the links back to this group so that no member is left naming a deleted one. A member
// that names another group by now is left alone.
k2dSceneObjectGroup::~k2dSceneObjectGroup()
{
   for (SimObject* member : *this)
      if (groupOf(member) == this)
         setGroupOf(member, nullptr);
}

void k2dSceneObjectGroup::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Namespace");
   declareField("class", TypeString, Offset(mClassName, k2dSceneObjectGroup));
   declareField("superclass", TypeString, Offset(mSuperclassName, k2dSceneObjectGroup));
   endFieldGroup("Namespace");
}

// The back link is kept in a different field for scene objects and for groups; other kinds of
// member have none and give null.
k2dSceneObjectGroup* k2dSceneObjectGroup::groupOf(SimObject* object)
{
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
      return static_cast<k2dSceneObjectGroup*>(sceneObject->mSceneObjectGroup.get());
   if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(object))
      return group->mParentGroup;
   return nullptr;
}

void k2dSceneObjectGroup::setGroupOf(SimObject* object, k2dSceneObjectGroup* group)
{
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
      sceneObject->mSceneObjectGroup = group;
   else if (k2dSceneObjectGroup* nested = dynamic_cast<k2dSceneObjectGroup*>(object))
      nested->mParentGroup = group;
}

k2dSceneGraph* k2dSceneObjectGroup::sceneGraphOf(SimObject* object)
{
   if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
      return sceneObject->getSceneGraph();
   if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(object))
      return group->mSceneGraph;
   return nullptr;
}

// Searches nested groups to any depth, but doesn't enter plain sets. A group listed within itself
// is passed over, which would otherwise recurse without end.
bool k2dSceneObjectGroup::containsObject(SimObject* object) const
{
   for (SimObject* member : *this)
   {
      if (member == object)
         return true;
      k2dSceneObjectGroup* nested = dynamic_cast<k2dSceneObjectGroup*>(member);
      if (nested && nested != this && nested->containsObject(object))
         return true;
   }
   return false;
}

bool k2dSceneObjectGroup::onAdd()
{
   if (!SimObject::onAdd())
      return false;
   // The script namespaces are linked before the callback, so that an onAdd defined for the
   // group's class or superclass can be found.
   mNamespaceChain.link(this, getClassName(), mSuperclassName, mClassName);
   Con::executeArgs(this, 1, "onAdd");
   return true;
}

// The script's onRemove runs first, while the namespaces are still linked and the members still
// belong to the group.
void k2dSceneObjectGroup::onRemove()
{
   Con::executeArgs(this, 1, "onRemove");
   mNamespaceChain.unlink();
   // Members outlive the group: they no longer name it as theirs.
   for (SimObject* member : *this)
      if (groupOf(member) == this)
         setGroupOf(member, nullptr);
   if (mParentGroup)
   {
      k2dSceneObjectGroup* parent = mParentGroup;
      mParentGroup = nullptr;
      // Calls the set's version directly: the group's own detachObject returns early for an object
      // whose link no longer names it, and that link has just been cleared.
      parent->k2dSceneObjectSet::detachObject(this);
   }
   Parent::onRemove();
}

// Gives each object without a mountID one before the text is written, so that the saved objects
// carry it and mountToID can refer to them.
void k2dSceneObjectGroup::emitScript(Stream& stream, U32 level, U32 flags)
{
   Vector<k2dSceneObject*> objects;
   collectSceneObjects(objects);
   InternedString mountId = gStringTable->intern("mountID");
   for (U32 i = 0; i < objects.size(); i++)
   {
      if (objects[i]->getFieldText(mountId, nullptr)[0] != '\0')
         continue;
      char text[16];
      // Numbers start at 1 because resolveMountToID takes 0 to mean no mount. The buffer holds the
      // longest 32-bit number with its sign and terminator.
      std::snprintf(text, sizeof(text), "%d", S32(i + 1));
      objects[i]->setFieldText(mountId, nullptr, text);
   }
   Parent::emitScript(stream, level, flags);
}

// All refusals come before the object leaves its old group or scene, so a refused object stays
// where it was.
void k2dSceneObjectGroup::addObject(SimObject* object)
{
   if (object == this)
   {
      Con::error("k2dSceneObjectGroup::addObject - (%d) can't add self!", S32(getId()));
      return;
   }
   if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(object))
   {
      if (group->mParentGroup == this)
         return;
      // Groups nest as a tree (see SimTree): no loop, and no deeper than
      // its walks and its saved file hold.
      SimTree::Join join = SimTree::checkJoin(
         this, group, [](k2dSceneObjectGroup* g) { return g->getParentGroup(); },
         [](k2dSceneObjectGroup* g, auto visit) {
            for (SimObject* member : *g)
            {
               k2dSceneObjectGroup* inner = dynamic_cast<k2dSceneObjectGroup*>(member);
               // Follows only groups whose link names g as parent, so that the walk down agrees
               // with the walk up through getParentGroup.
               if (inner && inner->getParentGroup() == g)
                  visit(inner);
            }
         });
      if (join == SimTree::Join::Loop)
      {
         Con::error("k2dSceneObjectGroup::addObject - (%d) can't add parent!", S32(object->getId()));
         return;
      }
      if (join == SimTree::Join::TooDeep)
      {
         Con::error("k2dSceneObjectGroup::addObject - (%d) can't add (%d): groups may nest at most %u levels deep",
                    S32(getId()), S32(object->getId()), U32(SimTree::MaxDepth));
         return;
      }
   }
   k2dSceneObjectGroup* oldGroup = groupOf(object);
   k2dSceneGraph* oldScene = sceneGraphOf(object);
   // Adding a present member again changes nothing; this catches scene objects as the earlier test
   // catches groups.
   if (oldGroup == this)
      return;
   if (oldGroup)
      oldGroup->detachObject(object);
   else if (oldScene)
      oldScene->SimSet::detachObject(object);
   // Set after the old group has let go, since its detachObject clears the link. From here the
   // link and the member list must agree, as detachObject relies on the link.
   setGroupOf(object, this);
   k2dSceneObjectSet::addObject(object);
   // An object that already belongs to this scene keeps its place there; one from elsewhere, or
   // from no scene, joins the group's.
   if (mSceneGraph && sceneGraphOf(object) != mSceneGraph)
   {
      if (k2dSceneObject* sceneObject = dynamic_cast<k2dSceneObject*>(object))
         mSceneGraph->addToScene(sceneObject);
      else if (k2dSceneObjectGroup* group = dynamic_cast<k2dSceneObjectGroup*>(object))
         mSceneGraph->addToScene(group);
   }
}

void k2dSceneObjectGroup::detachObject(SimObject* object)
{
   // A member that is neither a scene object nor a group names no group: it
   // leaves as it would any set, so the group never keeps it past its
   // deletion.
   const bool namesItsGroup =
      dynamic_cast<k2dSceneObject*>(object) != nullptr || dynamic_cast<k2dSceneObjectGroup*>(object) != nullptr;
   if (!namesItsGroup)
   {
      // Without a link to test, membership is looked up in the list, so detaching a stranger
      // doesn't reset the set's rotation and bounds.
      if (isMember(object))
         k2dSceneObjectSet::detachObject(object);
      return;
   }
   // The link decides: an object that belongs to another group, or to none, is left untouched.
   if (groupOf(object) != this)
      return;
   setGroupOf(object, nullptr);
   k2dSceneObjectSet::detachObject(object);
}
