// The objects on a path: attaching and detaching them, their records and
// settings, and the per-step update that moves them from node to node and
// raises "onReachNode", "onPathFinished" and "onUpdatePath".
//
// Moving an object or raising a callback can run script that deletes the
// object, the path, or other records; after each such call the update checks
// the path (held by a handler guard) and finds its record again before it
// goes on.
#include "K2D/k2dPath.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"

#include <cmath>
#include <unordered_map>
#include <cstdio>

namespace
{
   // Attaches objects to a path and moves them from node to node once per step. Each rider has a
   // record in mObjects, and a map from object id to list index finds it quickly; additions and
   // removals must keep the two in agreement. integrateForces() passes the records to
   // updateRecord(), which first deals with arrival at the destination node and then steers by
   // velocity (LINEAR), by position (BEZIER, CATMULL) or through script (CUSTOM). Since script may
   // free a record during these calls, a record is recognised by its address together with its
   // serial before it is used again.
   const F32 kDegreesPerRadian = 180.0f / 3.14159265358979323846f;

   // A path carries its riders forward along their way at a finite speed:
   // a negative one would take them away from every node for ever.
   bool validSpeed(const char* method, F32 speed)
   {
      if (!K2D::finiteValues(method, {speed}))
         return false;
      // Zero passes. Arrival needs a distance below speed * dt, so a rider with speed 0 never
      // arrives.
      if (speed < 0.0f)
      {
         Con::error("%s - Speed cannot be negative (%g)!", method, speed);
         return false;
      }
      return true;
   }
}

//-----------------------------------------------------------------------------
// Records.

k2dPathAttachment::k2dPathAttachment(k2dPath* owner) : path(owner)
{
}

void k2dPathAttachment::restart()
{
   progress = 0.0f;
   loopCount = 0;
   // With source and destination both on the start node, the next step of a moving rider finds it
   // already arrived, and the arrival code picks the first real destination.
   sourceNode = destinationNode = startNode;
   direction = initialDirection;
   // Last: the object's callbacks may take this record away.
   warpToNode(startNode);
}

void k2dPathAttachment::warpToNode(S32 n)
{
   k2dSceneObject* target = object;
   if (!target || path->getNodeCount() == 0)
      return;
   // The node and the orient flag are copied because setPosition() may run script that removes
   // this record or changes the node list; from then on only locals are used.
   const k2dPathNode node = path->getNode(n);
   const bool turn = orient;
   SimObject::HandlerGuard guard(target);
   target->setPosition(Point2F(node.x, node.y));
   if (turn && !guard.gone())
      target->setRotation(node.rotation);
}

void k2dPathAttachment::setStartNode(S32 node, bool again)
{
   if (!path->isValidNode(node))
      return;
   startNode = node;
   // The restart comes last here and in the other setters, as the record may no longer exist when
   // it returns.
   if (again)
      restart();
}

void k2dPathAttachment::setEndNode(S32 node, bool again)
{
   // -1 is refused here, although the field can hold it for the last node; pass the actual index.
   if (!path->isValidNode(node))
      return;
   endNode = node;
   if (again)
      restart();
}

void k2dPathAttachment::setSpeed(F32 value, bool again)
{
   if (!validSpeed("k2dPath::setSpeed()", value))
      return;
   speed = value;
   if (again)
      restart();
}

void k2dPathAttachment::setInitialDirection(S32 value, bool again)
{
   // Without a restart the rider keeps its present direction, and the new one waits for the next
   // restart().
   initialDirection = value;
   if (again)
      restart();
}

void k2dPathAttachment::setOrient(bool value, bool again)
{
   orient = value;
   if (again)
      restart();
}

void k2dPathAttachment::setLoops(S32 loops, bool again)
{
   // 0 or less means no limit, since updateRecord() tests for maxLoops > 0.
   maxLoops = loops;
   if (again)
      restart();
}

void k2dPathAttachment::setFollowMode(S32 mode, bool again)
{
   followMode = mode;
   if (again)
      restart();
}

void k2dPathAttachment::setRotationOffset(F32 offset, bool again)
{
   if (!K2D::finiteValues("k2dPath::setRotationOffset()", {offset}))
      return;
   rotationOffset = offset;
   if (again)
      restart();
}

// Changes the segment under way without a restart, so progress and laps are kept.
void k2dPathAttachment::setSourceNode(S32 node)
{
   if (path->isValidNode(node))
      sourceNode = node;
}

void k2dPathAttachment::setDestinationNode(S32 node)
{
   if (path->isValidNode(node))
      destinationNode = node;
}

//-----------------------------------------------------------------------------
// Attaching and detaching.

void k2dPath::attachObject(k2dSceneObject* object, F32 speed, S32 direction, bool orient, S32 startNode,
                           S32 endNode, S32 followMode, S32 maxLoops, bool sendToStart)
{
   if (!object || !validSpeed("k2dPath::attachObject()", speed))
      return;
   if (sendToStart && isValidNode(startNode))
   {
      // Moving the object may run script that deletes it or the path, so both are guarded before
      // going on.
      HandlerGuard self(this);
      HandlerGuard guard(object);
      const k2dPathNode& node = mNodes[U32(startNode)];
      object->setPosition(Point2F(node.x, node.y));
      if (self.gone() || guard.gone())
         return;
   }
   // The rider starts with its destination on the end node, so its first arrival already counts as
   // the end and REVERSE turns it round. Negating beforehand cancels that: a direction of 1 is
   // stored as -1 and becomes 1 again on that arrival.
   if (startNode == endNode && followMode == REVERSE)
      direction = -direction;
   // An object follows one path at a time; detachObject() clears this link.
   if (object->mAttachedPath)
      return;
   if (object == this)
   {
      Con::warn("k2dPath::attachObject - Can't attach to self!");
      return;
   }
   object->mAttachedPath = this;
   k2dPhysics& physics = object->getPhysics();
   // A leftover constant force or velocity would pull the object off its way. The gravitic flag is
   // handed back unchanged.
   physics.setConstantForce(k2dVector(0.0f, 0.0f), physics.getConstantForceGravitic());
   physics.setLinearVelocity(k2dVector(0.0f, 0.0f));
   // Leads to onDeleteNotice(), which drops the record when the object is deleted; detachObject()
   // cancels it.
   notifyOnDelete(object);

   k2dPathAttachment* record = new (__FILE__, U32(__LINE__)) k2dPathAttachment(this);
   record->object = object;
   record->objectId = object->getId();
   record->serial = mNextSerial++;
   // A LINEAR rider that was not sent to the start first travels to the start node from wherever
   // it is.
   record->sourceNode = record->destinationNode = record->startNode = startNode;
   record->endNode = endNode;
   record->speed = speed;
   record->initialDirection = record->direction = direction;
   record->orient = orient;
   record->loopCount = 0;
   record->maxLoops = maxLoops;
   record->progress = 0.0f;
   record->followMode = followMode;
   record->rotationOffset = 0.0f;
   mObjects.push_back(record);
   placeRecord(mObjects.size() - 1);
}

struct k2dPath::RecordPlaces
{
   std::unordered_map<SimId, U32> places;
};

// The record must already be in mObjects. An existing entry for the same id is overwritten, which
// is how a moved record gets its new index.
void k2dPath::placeRecord(U32 index)
{
   if (!mRecordPlaces)
      mRecordPlaces = V_NEW RecordPlaces;
   mRecordPlaces->places[mObjects[index]->objectId] = index;
}

S32 k2dPath::recordIndexOf(SimId id) const
{
   if (!mRecordPlaces)
      return -1;
   auto found = mRecordPlaces->places.find(id);
   // The stored index is trusted only if it lies inside the list and the record there has this id;
   // otherwise -1 sends the callers to a plain search.
   if (found == mRecordPlaces->places.end() || found->second >= mObjects.size() ||
       mObjects[found->second]->objectId != id)
      return -1;
   return S32(found->second);
}

// The delete belongs here, where RecordPlaces is defined; k2dPath.cpp sees only its declaration
// and could not destroy the map properly.
void k2dPath::forgetRecordPlaces()
{
   delete mRecordPlaces;
   mRecordPlaces = nullptr;
}

// Needed after an erase that keeps the order, because every later record then has a new index.
void k2dPath::replaceRecords()
{
   if (mRecordPlaces)
      mRecordPlaces->places.clear();
   for (U32 i = 0; i < mObjects.size(); i++)
      placeRecord(i);
}

void k2dPath::removeRecord(U32 index)
{
   // The last record takes the place of the one removed.
   if (mRecordPlaces)
      mRecordPlaces->places.erase(mObjects[index]->objectId);
   // Freed only after its id has been used to clear the map entry.
   delete mObjects[index];
   mObjects.erase_fast(index);
   // Of 5 records, removing 1 brings record 4 to index 1, and its entry is rewritten. Removing 4
   // itself leaves index equal to the size, with nothing to rewrite.
   if (index < mObjects.size())
      placeRecord(index);
}

void k2dPath::detachObject(k2dSceneObject* object)
{
   if (!object)
      return;
   S32 place = recordIndexOf(object->getId());
   if (place < 0 || mObjects[U32(place)]->object != object)
   {
      place = -1;
      for (U32 i = 0; i < mObjects.size() && place < 0; i++)
         if (mObjects[i]->object == object)
            place = S32(i);
   }
   // An object without a record on this path is left untouched, so another path's rider keeps its
   // velocity and link.
   if (place < 0)
      return;
   // Stops the object, which would otherwise drift on at the last velocity the path gave it.
   object->getPhysics().setLinearVelocity(k2dVector(0.0f, 0.0f));
   object->mAttachedPath = nullptr;
   cancelDeleteNotice(object);
   removeRecord(U32(place));
}

void k2dPath::detachAll()
{
   while (!mObjects.empty())
   {
      // If the object is already gone, there is no link or velocity to reset and only the record
      // goes. Each pass removes one record, so the loop ends.
      if (k2dSceneObject* object = mObjects[0]->object)
         detachObject(object);
      else
         removeRecord(0);
   }
}

k2dPathAttachment* k2dPath::findAttachedObject(k2dSceneObject* object)
{
   if (!object)
      return nullptr;
   const S32 place = recordIndexOf(object->getId());
   if (place >= 0 && mObjects[U32(place)]->object == object)
      return mObjects[U32(place)];
   for (k2dPathAttachment* record : mObjects)
      if (record->object == object)
         return record;
   return nullptr;
}

bool k2dPath::holdsRecord(const k2dPathAttachment* record, U32 serial) const
{
   // The pointer passed in may be stale, so it is only compared; the serial is read through the
   // list's own pointer.
   for (const k2dPathAttachment* held : mObjects)
      if (held == record && held->serial == serial)
         return true;
   return false;
}

void k2dPath::onRemove()
{
   // Done before the Parent's removal, so that no rider keeps mAttachedPath pointing at a path
   // that is going away.
   detachAll();
   Parent::onRemove();
}

void k2dPath::onDeleteNotice(SimObject* object)
{
   Parent::onDeleteNotice(object);
   // Matched by id rather than through record->object. The object is on its way out, so its
   // physics and link are not reset.
   const SimId id = object ? object->getId() : 0;
   const S32 place = recordIndexOf(id);
   if (place >= 0)
   {
      removeRecord(U32(place));
      return;
   }
   for (U32 i = 0; i < mObjects.size(); i++)
      if (mObjects[i]->objectId == id)
      {
         removeRecord(i);
         return;
      }
}

//-----------------------------------------------------------------------------
// Settings by object.

void k2dPath::setStartNode(k2dSceneObject* object, S32 node)
{
   k2dPathAttachment* record = findAttachedObject(object);
   if (record && isValidNode(node))
      record->setStartNode(node, true);
}

void k2dPath::setEndNode(k2dSceneObject* object, S32 node)
{
   k2dPathAttachment* record = findAttachedObject(object);
   if (record && isValidNode(node))
      record->setEndNode(node, true);
}

void k2dPath::setSpeed(k2dSceneObject* object, F32 speed)
{
   if (!validSpeed("k2dPath::setSpeed()", speed))
      return;
   if (k2dPathAttachment* record = findAttachedObject(object))
      record->setSpeed(speed, true);
}

void k2dPath::setMoveForward(k2dSceneObject* object, bool forward)
{
   // The restart sends the rider back to its start node, even when the direction is the one it
   // already had.
   if (k2dPathAttachment* record = findAttachedObject(object))
      record->setInitialDirection(forward ? 1 : -1, true);
}

void k2dPath::setOrient(k2dSceneObject* object, bool orient)
{
   if (k2dPathAttachment* record = findAttachedObject(object))
      record->setOrient(orient, true);
}

void k2dPath::setRotationOffset(k2dSceneObject* object, F32 offset)
{
   if (k2dPathAttachment* record = findAttachedObject(object))
      record->setRotationOffset(offset, true);
}

void k2dPath::setLoops(k2dSceneObject* object, S32 loops)
{
   if (k2dPathAttachment* record = findAttachedObject(object))
      record->setLoops(loops, true);
}

void k2dPath::setFollowMode(k2dSceneObject* object, S32 mode)
{
   if (k2dPathAttachment* record = findAttachedObject(object))
      record->setFollowMode(mode, true);
}

S32 k2dPath::getStartNode(k2dSceneObject* object)
{
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->startNode : -1;
}

S32 k2dPath::getEndNode(k2dSceneObject* object)
{
   // -1 can mean that there is no record, or that the record's end is the last node.
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->endNode : -1;
}

F32 k2dPath::getSpeed(k2dSceneObject* object)
{
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->speed : 0.0f;
}

S32 k2dPath::getDirection(k2dSceneObject* object)
{
   // The direction of travel now, which REVERSE flips at each end, not the initial one; 0 means no
   // record.
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->direction : 0;
}

bool k2dPath::getMoveForward(k2dSceneObject* object)
{
   return getDirection(object) == 1;
}

bool k2dPath::getOrient(k2dSceneObject* object)
{
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->orient : false;
}

F32 k2dPath::getRotationOffset(k2dSceneObject* object)
{
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->rotationOffset : 0.0f;
}

S32 k2dPath::getLoops(k2dSceneObject* object)
{
   // -1 means no record, while 0 is a rider without a lap limit.
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->maxLoops : -1;
}

S32 k2dPath::getFollowMode(k2dSceneObject* object)
{
   k2dPathAttachment* record = findAttachedObject(object);
   return record ? record->followMode : WRAP;
}

//-----------------------------------------------------------------------------
// The step.

void k2dPath::integrateForces(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   (void)sceneTime;
   (void)stats;
   if (mNodes.empty())
      return;
   HandlerGuard self(this);
   // The index advances only when the same record still stands at i, because a removal puts
   // another one there.
   for (U32 i = 0; i < mObjects.size();)
   {
      k2dPathAttachment* record = mObjects[i];
      if (!record->object)
      {
         if (mRecordPlaces)
            mRecordPlaces->places.erase(record->objectId);
         delete record;
         // Closes the gap in order, so index i now holds the next record and every later index has
         // to be entered in the map again.
         mObjects.erase(i);
         replaceRecords();
         continue;
      }
      const U32 serial = record->serial;
      if (!updateRecord(record, dt) || self.gone())
         return;
      // A record taken away by a script leaves another in its place (the
      // last one), which has not moved in this step yet.
      if (i < mObjects.size() && mObjects[i] == record && record->serial == serial)
         i++;
      // Script may have dropped the nodes, and the next record would have none to go to.
      if (mNodes.empty())
         return;
   }
}

bool k2dPath::updateRecord(k2dPathAttachment* record, F32 dt)
{
   k2dSceneObject* object = record->object;
   HandlerGuard objectGuard(object);
   const U32 serial = record->serial;
   // After script ran: false when the path is gone; lost when the record is.
   bool lost = false;
   auto afterScript = [&]() {
      if (isRemoved())
         return false;
      // An empty ring counts as lost too, since getNode() would have no node to return. The guard
      // comes first, then the search by address and serial.
      lost = objectGuard.gone() || !holdsRecord(record, serial) || mNodes.empty();
      return true;
   };
   // Made before any callback, while the object is known to exist. The longest 32-bit number takes
   // 11 characters and the terminator.
   char objectId[16];
   std::snprintf(objectId, sizeof(objectId), "%d", S32(object->getId()));
   const S32 count = getNodeCount();

   // Arrival at the destination node.
   const Point2F position = object->getPosition();
   const k2dPathNode& target = getNode(record->destinationNode);
   const F32 dx = target.x - position.x, dy = target.y - position.y;
   // Arrival means being closer than one step's travel: at speed 10 and dt 0.05 the node counts as
   // reached within 0.5 units. This keeps a rider from stepping over the node and turning back.
   if (std::sqrt(dx * dx + dy * dy) < record->speed * dt)
   {
      record->progress = 0.0f;
      const S32 lastNode = record->endNode == -1 ? count - 1 : record->endNode;
      bool finished = false;
      bool warp = false;
      const char* reachedEnd = "0";
      if (record->destinationNode == lastNode)
      {
         record->loopCount++;
         reachedEnd = "1";
         // With maxLoops 2, the second arrival at the end node finishes. The destination then
         // stays as it is, so a rider left on the node comes back here on later steps and is held
         // still.
         if (record->maxLoops > 0 && record->loopCount >= record->maxLoops)
            finished = true;
         else if (record->followMode == WRAP)
         {
            // WRAP passes straight through the end node. With 4 nodes, end 3 and direction 1, the
            // destination becomes 4, which the range check below turns into 0.
            record->sourceNode = record->destinationNode;
            record->destinationNode += record->direction;
         }
         else if (record->followMode == REVERSE)
         {
            // Start and end swap so that the way back has its own end. From start 0, end 3 and
            // direction 1, arrival at 3 gives direction -1, start 3, end 0 and destination 2.
            record->direction = -record->direction;
            const S32 start = record->startNode;
            record->startNode = record->endNode;
            record->endNode = start;
            record->sourceNode = record->destinationNode;
            record->destinationNode += record->direction;
         }
         else if (record->followMode == RESTART)
         {
            // The jump waits until the record is fully updated, because warpToNode() may run
            // script that takes the record away.
            warp = true;
            record->sourceNode = record->startNode;
            record->destinationNode = record->startNode + record->direction;
         }
      }
      else
      {
         record->sourceNode = record->destinationNode;
         record->destinationNode += record->direction;
      }
      // Closes the ring for a step past either end: with 4 nodes, 4 becomes 0 and -1 becomes 3.
      if (record->destinationNode >= count)
         record->destinationNode = 0;
      else if (record->destinationNode < 0)
         record->destinationNode = count - 1;

      if (finished)
      {
         if (!mFinishedNoticeGiven)
         {
            // Set before the callback; while it stays set, a finished rider returning here raises
            // no further notice.
            mFinishedNoticeGiven = true;
            char node[16];
            std::snprintf(node, sizeof(node), "%d", record->destinationNode);
            Con::executeArgs(this, 3, "onPathFinished", objectId, node);
            if (!afterScript())
               return false;
            if (lost)
               return true;
         }
         object->getPhysics().setLinearVelocity(k2dVector(0.0f, 0.0f));
         return true;
      }
      if (warp)
      {
         record->warpToNode(record->startNode);
         if (!afterScript())
            return false;
         if (lost)
            return true;
      }
      mFinishedNoticeGiven = false;
      char node[16];
      // The node just reached has become the source by now. Under RESTART the source is the start
      // node, so script gets that index together with a reachedEnd of "1".
      std::snprintf(node, sizeof(node), "%d", record->sourceNode);
      Con::executeArgs(this, 4, "onReachNode", objectId, node, reachedEnd);
      if (!afterScript())
         return false;
      if (lost)
         return true;
   }

   // Movement by the path's curve.
   const S32 source = record->sourceNode;
   // Read only after the callbacks, since script may have changed the record's nodes.
   const S32 destination = record->destinationNode;
   const S32 direction = record->direction;
   const Point2F from = object->getPosition();
   if (mPathType == LINEAR)
   {
      const k2dPathNode& next = getNode(destination);
      k2dVector v(next.x - from.x, next.y - from.y);
      // Aimed afresh from the present position each step, so a rider pushed aside heads for the
      // node again. Only the velocity is set; the physics does the moving.
      v.normalise();
      object->getPhysics().setLinearVelocity(v * record->speed);
      // Rotation 0 faces negative y and 90 faces positive x: from (0,0) to (1,0), atan2(-1, 0) is
      // -90 degrees, and the minus sign makes it 90.
      if (record->orient)
         object->setRotation(-std::atan2(from.x - next.x, from.y - next.y) * kDegreesPerRadian -
                             record->rotationOffset);
      return afterScript();
   }
   if (mPathType == BEZIER || mPathType == CATMULL)
   {
      const bool bezier = mPathType == BEZIER;
      // Lengths sit on the first node in forward order. Going backward from 2 to 1, the length is
      // the one on node 1.
      const k2dPathNode& measured = getNode(direction == 1 ? source : destination);
      const F32 length = bezier ? measured.bezierLength : measured.catmullLength;
      record->progress += record->speed * dt;
      // At speed 10, dt 0.1 and length 40, each step adds 1 to progress and 0.025 to t. A length
      // of 0 goes straight to the end instead of dividing by it. As t is not arc length, the speed
      // holds on average over the segment, not at each point.
      F32 t = length > 0.0f ? record->progress / length : 1.0f;
      if (t > 1.0f)
         t = 1.0f;
      const Point2F point = bezier ? bezierPoint(source, destination, direction, t)
                                   : catmullPoint(source, destination, direction, t);
      const bool orient = record->orient;
      const F32 offset = record->rotationOffset;
      object->setPosition(point);
      if (!afterScript())
         return false;
      if (lost || !orient)
         return true;
      const Point2F now = object->getPosition();
      // An object that did not move keeps its facing (atan2 of nothing is
      // no direction).
      if (now.x == from.x && now.y == from.y)
         return true;
      // The facing follows the distance really covered in this step and agrees with the LINEAR
      // case: a move along positive x gives 180 - 90 = 90.
      object->setRotation(180.0f - std::atan2(now.x - from.x, now.y - from.y) * kDegreesPerRadian - offset);
      return afterScript();
   }
   if (mPathType == CUSTOM)
   {
      const k2dPathNode& a = getNode(source);
      const k2dPathNode& b = getNode(destination);
      // The longest F32 printed with %f takes 47 characters, so two of them, a space and the
      // terminator fill exactly 96. A longer format needs larger buffers.
      char sourceText[96], destinationText[96];
      std::snprintf(sourceText, sizeof(sourceText), "%f %f", a.x, a.y);
      std::snprintf(destinationText, sizeof(destinationText), "%f %f", b.x, b.y);
      // Script does the moving here, while arrival is still judged by distance, so onReachNode
      // comes once the script has brought the object near enough.
      Con::executeArgs(this, 4, "onUpdatePath", objectId, sourceText, destinationText);
      return afterScript();
   }
   return true;
}

void k2dPath::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   HandlerGuard self(this);
   Parent::integrateObject(sceneTime, dt, stats);
   // The Parent's step may have removed the path, so the guard is tested before any member is
   // read.
   if (self.gone() || !mSceneGraph || mSceneGraph->getSuspensionCount() <= 0)
      return;
   // The editor holds every object on its start node.
   for (U32 i = 0; i < mObjects.size();)
   {
      k2dPathAttachment* record = mObjects[i];
      const U32 serial = record->serial;
      // Repeated in every step while the scene is suspended, so laps and progress stay at 0 and
      // the riders set out from their start nodes afterwards.
      record->restart();
      if (self.gone())
         return;
      // The same test as in integrateForces(): a record that took this place has not been
      // restarted yet.
      if (i < mObjects.size() && mObjects[i] == record && record->serial == serial)
         i++;
   }
}
