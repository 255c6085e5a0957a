// The scene object's collision check as a sender, the processing of a chosen
// contact (script and native callbacks, then the response), cast collision
// and world limits.
//
// Script callbacks run inside these operations and may delete any object.
// Objects are held across a callback by id and looked up again afterwards,
// so nothing deleted by a script is touched.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/simBase.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
   const char* const kWorldLimitNames[] = {"OFF", "NULL", "RIGID", "BOUNCE", "CLAMP", "STICKY", "KILL"};

   // Bounds on the pieces a check reads its contacts against (meetSurfaces).
   const U32 kMaxSurfaceNeighbours = 1024;
   const U32 kMaxSurfaceWork = 16384;

   void gatherCandidate(k2dSceneObject* object, void* user)
   {
      static_cast<Vector<k2dSceneObject*>*>(user)->push_back(object);
   }
}

bool k2dSceneObject::isAlive(const k2dSceneObject* object, SimId id)
{
   if (!object)
      return false;
   // Objects that were never registered cannot be deleted by scripts.
   if (id == 0)
      return true;
   return Sim::objectById(id) == object;
}

//-----------------------------------------------------------------------------
// The sender's check.

U32 k2dSceneObject::gatherCollisionCandidates(F32 elapsed, RectF& swept)
{
   mCollisionCandidates.clear();
   if (!mSceneGraph)
      return 0;
   return mSceneGraph->getContainer().findPotentialCollisions(this, elapsed, gatherCandidate, &mCollisionCandidates,
                                                              &swept);
}

template <typename OnContact>
bool k2dSceneObject::searchCandidateContacts(F32 elapsed, const RectF& swept, k2dCollisionStatus& status,
                                             Vector<k2dPhysics*>* neighbours, OnContact&& onContact)
{
   if (neighbours)
      neighbours->clear();
   const U32 removals = Sim::removalCount();
   for (U32 i = 0; i < mCollisionCandidates.size(); i++)
   {
      k2dSceneObject* candidate = mCollisionCandidates[i];
      if (!candidate || candidate->mCollisionSuppress || !candidate->mCollisionActiveReceive ||
          candidate->mSafeDeletePending)
         continue;
      // The neighbours include the pieces that only touch the area searched
      // (the tile beside the one whose corner lies on its edge), grown by the
      // rounding of where pieces lie there; the records tested are those in
      // it. A tile layer gives both in one list: the neighbours are copied
      // first.
      if (neighbours && !candidate->mIsTrigger)
      {
         const F32 margin = std::max(k2dPhysics::seamTolerance(k2dVector(swept.point)),
                                     k2dPhysics::seamTolerance(k2dVector(swept.point + swept.extent)));
         const RectF around(swept.point.x - margin, swept.point.y - margin, swept.extent.x + 2.0f * margin,
                            swept.extent.y + 2.0f * margin);
         Vector<k2dPhysics*>& touching = candidate->getCollisionPhysicsList(around);
         for (U32 r = 0; r < touching.size(); r++)
            neighbours->push_back(touching[r]);
      }
      Vector<k2dPhysics*>& records = candidate->getCollisionPhysicsList(swept);
      for (U32 r = 0; r < records.size(); r++)
      {
         status.sourceObject = this;
         status.sourcePhysics = &mPhysics;
         status.destinationObject = candidate;
         status.destinationPhysics = records[r];
         if (!k2dPhysics::calculateCollision(elapsed, status))
            continue;
         if (!onContact(status))
            return false;
         if (!mCollisionCandidates[i])
            break;
      }
   }
   // A script (a trigger's callback) deleted objects: their records may be
   // gone.
   if (neighbours && Sim::removalCount() != removals)
      neighbours->clear();
   return true;
}

void k2dSceneObject::meetSurfaces(Vector<k2dCollisionStatus>& contacts)
{
   // Each contact is read against every neighbour: an object over more
   // pieces than a body sliding along them meets (a huge one over a fine tile
   // layer) has its contacts as measured.
   if (mCollisionNeighbours.empty() || mCollisionNeighbours.size() > kMaxSurfaceNeighbours ||
       contacts.size() * mCollisionNeighbours.size() > kMaxSurfaceWork)
   {
      mCollisionNeighbours.clear();
      return;
   }
   for (U32 i = contacts.size(); i-- > 0;)
   {
      const k2dSceneObject* other = contacts[i].destinationObject;
      if (other && other->mIsTrigger)
         continue;
      if (!k2dPhysics::meetSurface(contacts[i], mCollisionNeighbours.address(), mCollisionNeighbours.size()))
         contacts.erase(i);
   }
}

U32 k2dSceneObject::earliestCollisionResult() const
{
   U32 best = 0;
   for (U32 i = 1; i < mCollisionResults.size(); i++)
      if (mCollisionResults[i].collisionTime <= mCollisionResults[best].collisionTime)
         best = i;
   return best;
}

void k2dSceneObject::dropSeamContacts(Vector<k2dCollisionStatus>& contacts, const k2dCollisionStatus* surface)
{
   const U32 n = contacts.size();
   // The surface just responded to, when given, takes part as one more
   // contact, never dropped.
   const U32 all = n + (surface ? 1 : 0);
   if (all < 2)
      return;
   auto at = [&](U32 i) -> const k2dCollisionStatus& { return i < n ? contacts[i] : *surface; };
   auto seamOf = [&](U32 i, U32 j) {
      const k2dSceneObject* a = at(i).destinationObject;
      const k2dSceneObject* b = at(j).destinationObject;
      return i != j && !(a && a->mIsTrigger) && !(b && b->mIsTrigger) && k2dPhysics::isSeamContact(at(i), at(j));
   };
   // First the contacts that meet a seam of any surface (1); then those
   // dropped (2): each for a surface whose own contact is no seam, so that
   // pieces meeting at a corner never drop each other and leave nothing.
   Vector<U8>& seam = mSeamContacts;
   seam.setSize(all);
   bool any = false;
   for (U32 i = 0; i < all; i++)
   {
      seam[i] = 0;
      for (U32 j = 0; j < all && i < n && !seam[i]; j++)
         seam[i] = seamOf(i, j) ? 1 : 0;
      any = any || seam[i];
   }
   if (!any)
      return;
   for (U32 i = 0; i < n; i++)
      for (U32 j = 0; j < all && seam[i] == 1; j++)
         if (!seam[j] && seamOf(i, j))
            seam[i] = 2;
   for (U32 i = n; i-- > 0;)
      if (seam[i] == 2)
         contacts.erase(i);
}

bool k2dSceneObject::checkCollisionSend(F32 elapsed, k2dCollisionStatus& status, k2dDebugStats* stats)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_checkCollisionSend);
   status.collided = false;
   status.handled = false;
   RectF swept;
   mCollisionNeighbours.clear();
   if (gatherCollisionCandidates(elapsed, swept) == 0)
   {
      mCollisionCandidates.clear();
      return false;
   }
   mCollisionResults.clear();
   status.sourceObject = this;
   status.sourcePhysics = &mPhysics;
   if (stats)
      stats->potentialCollisions += mCollisionCandidates.size();

   const SimId selfId = getId();
   // Ids of the candidates, to find them again after a trigger's callbacks.
   Vector<SimId>& ids = mCollisionCandidateIds;
   ids.clear();
   for (U32 i = 0; i < mCollisionCandidates.size(); i++)
      ids.push_back(mCollisionCandidates[i]->getId());

   Vector<k2dPhysics*>* neighbours = &mCollisionNeighbours;
   bool selfAlive = searchCandidateContacts(elapsed, swept, status, neighbours, [&](k2dCollisionStatus& contact) {
      if (!contact.destinationObject->mIsTrigger)
      {
         mCollisionResults.push_back(contact);
         return true;
      }
      U32 removals = Sim::removalCount();
      processCollisionStatus(contact, stats);
      if (Sim::removalCount() == removals)
         return true;
      // A script deleted something: this object may be gone, and so may
      // any candidate or kept contact.
      if (!isAlive(this, selfId))
         return false;
      for (U32 k = 0; k < mCollisionCandidates.size(); k++)
         if (mCollisionCandidates[k] && !isAlive(mCollisionCandidates[k], ids[k]))
            mCollisionCandidates[k] = nullptr;
      for (U32 k = 0; k < mCollisionResults.size();)
      {
         k2dSceneObject* other = mCollisionResults[k].destinationObject;
         bool kept = false;
         for (U32 c = 0; c < mCollisionCandidates.size(); c++)
            kept = kept || mCollisionCandidates[c] == other;
         if (kept)
            k++;
         else
            mCollisionResults.erase(k);
      }
      return true;
   });
   if (!selfAlive)
      return false;
   mCollisionCandidates.clear();
   meetSurfaces(mCollisionResults);
   if (mCollisionResults.empty())
      return false;
   dropSeamContacts(mCollisionResults);

   // Contacts that already overlap at the start of the span, or touch at
   // its start, all happen now: each is processed, in the order found, so
   // that no such contact (a wall the object is being pushed into) waits
   // behind another.
   auto now = [](const k2dCollisionStatus& contact) {
      return contact.overlapped || K2D::nearZero(contact.collisionTime);
   };
   bool overlaps = false;
   for (U32 i = 0; i < mCollisionResults.size() && !overlaps; i++)
      overlaps = now(mCollisionResults[i]);
   if (overlaps)
   {
      Vector<k2dCollisionStatus>& contacts = mOverlapContacts;
      Vector<SimId>& contactIds = mOverlapContactIds;
      contacts.clear();
      contactIds.clear();
      for (U32 i = 0; i < mCollisionResults.size(); i++)
         if (now(mCollisionResults[i]))
         {
            contacts.push_back(mCollisionResults[i]);
            contactIds.push_back(mCollisionResults[i].destinationObject->getId());
         }
      mCollisionResults.clear();
      // Pieces of one flat surface met at once meet the object as one.
      for (U32 i = 0; i < contacts.size(); i++)
         for (U32 j = contacts.size(); j-- > i + 1;)
            if (!contacts[i].destinationObject->mIsTrigger && !contacts[j].destinationObject->mIsTrigger &&
                k2dPhysics::uniteSurfaceContacts(contacts[i], contacts[j]))
            {
               contacts.erase(j);
               contactIds.erase(j);
            }
      const U32 removals = Sim::removalCount();
      bool handled = false;
      bool processed = false;
      k2dCollisionStatus last;
      for (U32 i = 0; i < contacts.size(); i++)
      {
         k2dCollisionStatus contact = contacts[i];
         if (i > 0)
         {
            // A script run by an earlier contact may have deleted this one's
            // object, and the earlier contacts moved things and changed
            // velocities: the contact is measured again and dropped when it
            // no longer happens now.
            if (Sim::removalCount() != removals && !isAlive(contact.destinationObject, contactIds[i]))
               continue;
            if (!k2dPhysics::calculateCollision(elapsed, contact))
               continue;
            if (Sim::removalCount() == removals && !mCollisionNeighbours.empty() &&
                !k2dPhysics::meetSurface(contact, mCollisionNeighbours.address(), mCollisionNeighbours.size()))
               continue;
            if (!now(contact))
               continue;
            // Measured with the new velocity it may meet only a seam of
            // what was just responded to (a circle, the corner of the piece
            // it rolls onto), unless a script deleted objects.
            if (processed && Sim::removalCount() == removals && k2dPhysics::isSeamContact(contact, last))
               continue;
         }
         processCollisionStatus(contact, stats);
         if (Sim::removalCount() != removals && !isAlive(this, selfId))
            return false;
         handled = handled || contact.handled;
         processed = true;
         last = contact;
      }
      status = last;
      status.handled = handled;
      return true;
   }

   status = mCollisionResults[earliestCollisionResult()];
   mCollisionResults.clear();
   processCollisionStatus(status, stats);
   return true;
}

//-----------------------------------------------------------------------------
// Processing a contact.

void k2dSceneObject::processCollisionStatus(k2dCollisionStatus& status, k2dDebugStats* stats)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_processCollisionStatus);
   k2dSceneObject* S = status.sourceObject;
   k2dSceneObject* D = status.destinationObject;
   if (stats)
   {
      stats->actualCollisions++;
      stats->contacts += status.contactCount;
   }
   const SimId sId = S ? S->getId() : 0;
   const SimId dId = D ? D->getId() : 0;
   const U32 removals = Sim::removalCount();
   auto bothAlive = [&]() {
      if (Sim::removalCount() == removals)
         return true;
      return isAlive(S, sId) && isAlive(D, dId);
   };

   if (S && S->mCollisionCallback)
      S->onScriptCollision(status);
   if (D && bothAlive() && D->mCollisionCallback &&
       Con::readBoolVariable("$pref::K2D::dualCollisionCallbacks", true))
   {
      k2dCollisionStatus mirrored;
      k2dPhysics::mirrorCollisionStatus(status, mirrored);
      D->onScriptCollision(mirrored);
   }
   if (!bothAlive())
      return;
   S->notifyCollision(&status);
   if (!bothAlive())
      return;
   D->notifyCollision(&status);
   if (!bothAlive())
      return;

   auto rigidlyMounted = [](k2dSceneObject* o) { return o->mMountParent && K2D::nearZero(o->mMountForce); };
   status.sourceSendsPhysics =
      S->mCollisionPhysicsSend && !status.sourcePhysics->getPhysicsSuppress() && !rigidlyMounted(S);
   status.destinationReceivesPhysics =
      D->mCollisionPhysicsReceive && !status.destinationPhysics->getPhysicsSuppress() && !rigidlyMounted(D);
   if ((status.sourceSendsPhysics || status.destinationReceivesPhysics) && !S->mIsTrigger && !D->mIsTrigger)
   {
      // A sender that takes part first moves to the moment of contact and
      // only then takes its new velocity, so fast movers reach what they hit.
      const F32 t = status.collisionTime;
      if (status.sourceSendsPhysics && t > 0.0f && !status.sourcePhysics->isStatic() &&
          status.sourcePhysics == &S->mPhysics)
      {
         const bool moved = S->moveFreely(t);
         if (!moved || !bothAlive())
            return;
         S->mContactAdvance += t;
      }
      k2dPhysics::resolveCollision(status);
   }
}

void k2dSceneObject::resolveCustomCollision(k2dCollisionStatus& status)
{
   status.handled = true;
}

void k2dSceneObject::onScriptCollision(k2dCollisionStatus& status)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_onScriptCollision);
   char destination[64], sourceName[64], destinationName[64], time[64], normal[64], count[64], points[64];
   SimObject* owner = status.destinationPhysics ? status.destinationPhysics->getOwner() : nullptr;
   strFormat(destination, sizeof(destination), "%d", owner ? S32(owner->getId()) : 0);
   strFormat(sourceName, sizeof(sourceName), "%s",
             status.sourcePhysics ? status.sourcePhysics->getReferenceName() : "");
   strFormat(destinationName, sizeof(destinationName), "%s",
             status.destinationPhysics ? status.destinationPhysics->getReferenceName() : "");
   strFormat(time, sizeof(time), "%f", status.collisionTime);
   strFormat(normal, sizeof(normal), "%f %f", status.normal.x, status.normal.y);
   strFormat(count, sizeof(count), "%d", S32(status.contactCount));
   points[0] = '\0';
   if (status.contactCount == 1)
      strFormat(points, sizeof(points), "%f %f", status.sourceContacts[0].x, status.sourceContacts[0].y);
   else if (status.contactCount >= 2)
      strFormat(points, sizeof(points), "%f %f %f %f", status.sourceContacts[0].x, status.sourceContacts[0].y,
                status.sourceContacts[1].x, status.sourceContacts[1].y);
   Con::executeArgs(this, 8, "onCollision", destination, sourceName, destinationName, time, normal, count, points);
}

//-----------------------------------------------------------------------------
// Cast collision.

U32 k2dSceneObject::castGather(F32 span, Vector<k2dPhysics*>* neighbours)
{
   mCollisionResults.clear();
   if (neighbours)
      neighbours->clear();
   RectF swept;
   if (gatherCollisionCandidates(span, swept) == 0)
   {
      mCollisionCandidates.clear();
      return 0;
   }
   k2dCollisionStatus status;
   searchCandidateContacts(span, swept, status, neighbours, [&](k2dCollisionStatus& contact) {
      mCollisionResults.push_back(contact);
      return true;
   });
   mCollisionCandidates.clear();
   return mCollisionResults.size();
}

bool k2dSceneObject::castCollision(F32 span, k2dCollisionStatus& status)
{
   bool found = castGather(span) > 0;
   if (found)
      status = mCollisionResults[earliestCollisionResult()];
   mCollisionResults.clear();
   return found;
}

bool k2dSceneObject::castCollisionList(F32 span)
{
   U32 count = castGather(span);
   if (count > 1)
      std::sort(mCollisionResults.begin(), mCollisionResults.end(),
                [](const k2dCollisionStatus& a, const k2dCollisionStatus& b) {
                   return K2D::compareCollisionTime(a, b) < 0;
                });
   return count > 0;
}

//-----------------------------------------------------------------------------
// World limits.

const char* k2dSceneObject::worldLimitModeName(S32 mode)
{
   return mode >= 0 && mode <= WorldLimitKill ? kWorldLimitNames[mode] : "";
}

S32 k2dSceneObject::worldLimitModeFromName(const char* name)
{
   for (S32 i = 0; i <= WorldLimitKill; i++)
      if (strCompareNoCase(name, kWorldLimitNames[i]) == 0)
         return i;
   return WorldLimitKill + 1;
}

void k2dSceneObject::setupWorldLimitBoundaries()
{
   static const char* const names[4] = {"left", "right", "top", "bottom"};
   for (U32 i = 0; i < 4; i++)
   {
      k2dPhysics& boundary = mWorldLimitBoundaries[i];
      boundary.setupForOwner(this, names[i]);
      boundary.setDensity(0.0f);
      boundary.setFriction(0.0f);
      boundary.setCollisionPolyPrimitive(4);
      boundary.setSize(k2dVector(10000.0f, 10000.0f));
      boundary.setCollisionDetection(k2dPhysics::DetectPolygon);
      boundary.setCollisionResponse(k2dPhysics::ResponseNone);
      k2dCollisionStatus& status = mWorldLimitStatus[i];
      status.reset();
      status.sourcePhysics = &mPhysics;
      status.destinationPhysics = &boundary;
      status.sourceSendsPhysics = true;
      status.destinationReceivesPhysics = false;
   }
   placeWorldLimitBoundaries();
}

void k2dSceneObject::placeWorldLimitBoundaries()
{
   const F32 d = mWorldLimitBoundaries[0].getSize().x * 0.5f;
   Point2F c((mWorldLimitMin.x + mWorldLimitMax.x) * 0.5f, (mWorldLimitMin.y + mWorldLimitMax.y) * 0.5f);
   mWorldLimitBoundaries[0].setPosition(k2dVector(mWorldLimitMin.x - d, c.y));
   mWorldLimitBoundaries[1].setPosition(k2dVector(mWorldLimitMax.x + d, c.y));
   mWorldLimitBoundaries[2].setPosition(k2dVector(c.x, mWorldLimitMin.y - d));
   mWorldLimitBoundaries[3].setPosition(k2dVector(c.x, mWorldLimitMax.y + d));
}

bool k2dSceneObject::setWorldLimit(S32 mode, const Point2F& min, const Point2F& max, bool callback)
{
   if (mode < 0 || mode > WorldLimitKill)
   {
      Con::warn("k2dSceneObject::setWorldLimit - Invalid World Limit!");
      return false;
   }
   if (!K2D::finiteValues("k2dSceneObject::setWorldLimit()", {min.x, min.y, max.x, max.y}))
      return false;
   if (mode != WorldLimitOff &&
       (K2D::absF(max.x - min.x) > 10000.0f || K2D::absF(max.y - min.y) > 10000.0f))
   {
      Con::warn("k2dSceneObject::setWorldLimit - World Limit Area is too large!  Maximum width/height is %f!",
                10000.0f);
      return false;
   }
   mWorldLimitMode = mode;
   mWorldLimitMin = min;
   mWorldLimitMax = max;
   mWorldLimitCallback = callback;
   placeWorldLimitBoundaries();
   noteStepWork();
   return true;
}

void k2dSceneObject::setWorldLimitMin(const Point2F& min)
{
   if (!K2D::finiteValues("k2dSceneObject::setWorldLimit()", {min.x, min.y}))
      return;
   mWorldLimitMin = min;
   placeWorldLimitBoundaries();
   noteStepWork();
}

void k2dSceneObject::setWorldLimitMax(const Point2F& max)
{
   if (!K2D::finiteValues("k2dSceneObject::setWorldLimit()", {max.x, max.y}))
      return;
   mWorldLimitMax = max;
   placeWorldLimitBoundaries();
   noteStepWork();
}

void k2dSceneObject::setDefaultWorldLimit()
{
   Point2F position = getPosition(), size = getSize();
   setWorldLimit(mWorldLimitMode, position - size * 12.5f, position + size * 12.5f, mWorldLimitCallback);
}

bool k2dSceneObject::updateWorldLimit(F32 elapsed)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_updateWorldLimit);
   if (mWorldLimitMode == WorldLimitOff)
      return true;
   const SimId selfId = getId();
   bool processed = false;
   const bool outside[4] = {mWorldLimitMin.x > mWorldMinX, mWorldLimitMax.x < mWorldMaxX,
                            mWorldLimitMin.y > mWorldMinY, mWorldLimitMax.y < mWorldMaxY};
   static const char* const names[4] = {"left", "right", "top", "bottom"};
   for (U32 i = 0; i < 4; i++)
   {
      if (!outside[i])
         continue;
      k2dCollisionStatus& status = mWorldLimitStatus[i];
      status.sourceObject = nullptr;
      status.destinationObject = nullptr;
      status.sourcePhysics = &mPhysics;
      status.destinationPhysics = &mWorldLimitBoundaries[i];
      if (!k2dPhysics::calculateCollision(elapsed, status))
         continue;
      // The response routines run with the boundary as the destination,
      // which never takes physics.
      status.sourceSendsPhysics = true;
      status.destinationReceivesPhysics = false;
      const U32 removals = Sim::removalCount();
      processWorldLimitContact(status, names[i]);
      processed = true;
      if (Sim::removalCount() != removals && !isAlive(this, selfId))
         return false;
   }
   if (processed)
      updateSpatialConfig(false);
   return true;
}

void k2dSceneObject::processWorldLimitContact(k2dCollisionStatus& status, const char* limitName)
{
   if (!status.overlapped && mWorldLimitMode != WorldLimitRigid)
      return;
   if (mWorldLimitCallback)
   {
      const SimId selfId = getId();
      Con::executeArgs(this, 3, "onWorldLimit", worldLimitModeName(mWorldLimitMode), limitName);
      if (!isAlive(this, selfId))
         return;
   }
   k2dPhysics::mergeContacts(status);
   switch (mWorldLimitMode)
   {
   case WorldLimitRigid:
   case WorldLimitBounce:
   case WorldLimitClamp:
   {
      S32 previous = mPhysics.getCollisionResponse();
      mPhysics.setCollisionResponse(mWorldLimitMode == WorldLimitRigid    ? k2dPhysics::ResponseRigid
                                    : mWorldLimitMode == WorldLimitBounce ? k2dPhysics::ResponseBounce
                                                                          : k2dPhysics::ResponseClamp);
      // Only this object's mode is used: the boundary never receives. The
      // separation may reach a target whose script deletes the object.
      if (!k2dPhysics::resolveOverlap(status))
         return;
      k2dPhysics::resolveForwardCollision(status);
      mPhysics.setCollisionResponse(previous);
      break;
   }
   case WorldLimitSticky:
      if (!k2dPhysics::resolveOverlap(status))
         return;
      mPhysics.setAtRest();
      break;
   case WorldLimitKill:
      safeDelete();
      break;
   default:
      break;
   }
}
