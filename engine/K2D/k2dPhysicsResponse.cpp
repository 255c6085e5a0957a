// Collision response: overlap separation and the velocity response by mode
// (rigid, bounce, clamp, sticky, kill, custom), and the contact history.
#include "K2D/k2dPhysics.h"

#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "console/simBase.h"
#include "platform/profiler.h"

#include <cmath>

namespace
{
   void respondRigid(k2dCollisionStatus& status, U32 i, bool sourceSide, bool destinationSide)
   {
      status.handled = true;
      k2dPhysics::mergeContacts(status);
      if (i >= status.contactCount)
         return;
      k2dPhysics& A = *status.sourcePhysics;
      k2dPhysics& B = *status.destinationPhysics;
      k2dVector n = status.normal;
      n.normalise();
      k2dVector m = -n;
      k2dVector rA = status.sourceContacts[i] - A.getPosition();
      k2dVector rB = status.destinationContacts[i] - B.getPosition();
      const F32 toRadians = F32(M_PI) / 180.0f;
      F32 wA = -A.getAngularVelocity() * toRadians;
      F32 wB = -B.getAngularVelocity() * toRadians;
      const k2dVector vA = A.getLinearVelocity(), vB = B.getLinearVelocity();
      const k2dVector cA = A.getPointVelocity(status.sourceContacts[i]);
      const k2dVector cB = B.getPointVelocity(status.destinationContacts[i]);
      k2dVector r = cB - cA;
      F32 K = r.dot(m);
      if (K > 0.0f)
         return;
      k2dVector t = r - m * K;
      t.normalise();
      F32 kA = rA.x * m.y - rA.y * m.x;
      F32 kB = rB.x * m.y - rB.y * m.x;
      // A body that cannot move in this contact (immovable, massless, or not
      // taking part in its physics) has infinite mass here: the other takes
      // the whole impulse, so nothing is lost against a wall.
      const bool fixedA = A.isStatic() || !status.sourceSendsPhysics;
      const bool fixedB = B.isStatic() || !status.destinationReceivesPhysics;
      const F32 massA = fixedA ? 0.0f : A.getInverseMass(), inertiaA = fixedA ? 0.0f : A.getInverseInertia();
      const F32 massB = fixedB ? 0.0f : B.getInverseMass(), inertiaB = fixedB ? 0.0f : B.getInverseInertia();
      F32 denominator = massA + massB + kA * kA * inertiaA + kB * kB * inertiaB;
      if (!(denominator > 0.0f))
         return;
      F32 j = K / denominator;
      F32 e = A.getRestitution(), mu = A.getFriction();
      // Friction takes at most the impulse that stops the sliding at the
      // contact: more would send the bodies sliding the other way (a box
      // landing hard with a little sideways speed would leave backwards,
      // faster than it came).
      F32 jt = mu * j;
      const F32 tA = rA.x * t.y - rA.y * t.x, tB = rB.x * t.y - rB.y * t.x;
      const F32 tangentDenominator = massA + massB + tA * tA * inertiaA + tB * tB * inertiaB;
      if (tangentDenominator > 0.0f)
      {
         const F32 stop = -r.dot(t) / tangentDenominator;
         if (jt < stop)
            jt = stop;
      }
      k2dVector J = m * (-(1.0f + e) * j) + t * jt;
      if (sourceSide && !fixedA)
      {
         A.setLinearVelocity(vA - J * massA);
         A.setAngularVelocity((wA + (rA.x * J.y - rA.y * J.x) * inertiaA) * 180.0f / -F32(M_PI));
      }
      if (destinationSide && !fixedB)
      {
         B.setLinearVelocity(vB + J * massB);
         B.setAngularVelocity((wB - (rB.x * J.y - rB.y * J.x) * inertiaB) * 180.0f / -F32(M_PI));
      }
   }

   // n is the normal as seen from the record's own side: pointing from the
   // other body towards it.
   void respondBounce(k2dPhysics& record, const k2dVector& n)
   {
      k2dVector v = record.getLinearVelocity();
      F32 h = v.dot(n);
      if (h < 0.0f)
         record.setLinearVelocity((v - n * (2.0f * h)) * record.getRestitution());
   }

   void respondClamp(k2dPhysics& record, const k2dVector& n)
   {
      k2dVector v = record.getLinearVelocity();
      F32 h = v.dot(n);
      if (K2D::absF(h) >= K2D::Epsilon)
         record.setLinearVelocity(v - n * h);
   }

   void respondByMode(S32 mode, k2dCollisionStatus& status, U32 i, bool sourceSide, bool destinationSide)
   {
      k2dVector n = status.normal;
      n.normalise();
      switch (mode)
      {
      case k2dPhysics::ResponseRigid:
         respondRigid(status, i, sourceSide, destinationSide);
         break;
      case k2dPhysics::ResponseBounce:
         status.handled = true;
         if (sourceSide)
            respondBounce(*status.sourcePhysics, n);
         if (destinationSide)
            respondBounce(*status.destinationPhysics, -n);
         break;
      case k2dPhysics::ResponseClamp:
         status.handled = true;
         if (sourceSide)
            respondClamp(*status.sourcePhysics, n);
         if (destinationSide)
            respondClamp(*status.destinationPhysics, n);
         break;
      case k2dPhysics::ResponseSticky:
         status.handled = true;
         if (sourceSide)
            status.sourcePhysics->setAtRest();
         if (destinationSide)
            status.destinationPhysics->setAtRest();
         break;
      case k2dPhysics::ResponseKill:
         status.handled = true;
         if (sourceSide && status.sourceObject)
            status.sourceObject->safeDelete();
         if (destinationSide && status.destinationObject)
            status.destinationObject->safeDelete();
         break;
      case k2dPhysics::ResponseCustom:
         status.handled = true;
         if (sourceSide && status.sourceObject)
            status.sourceObject->resolveCustomCollision(status);
         if (destinationSide && status.destinationObject)
            status.destinationObject->resolveCustomCollision(status);
         break;
      default:
         break;
      }
   }
}

void k2dPhysics::mergeContacts(k2dCollisionStatus& status)
{
   if (status.contactCount != 2)
      return;
   status.sourceContacts[0] = (status.sourceContacts[0] + status.sourceContacts[1]) * 0.5f;
   status.destinationContacts[0] = (status.destinationContacts[0] + status.destinationContacts[1]) * 0.5f;
   status.contactCount = 1;
}

void k2dPhysics::mirrorCollisionStatus(const k2dCollisionStatus& status, k2dCollisionStatus& mirrored)
{
   mirrored = status;
   mirrored.handled = false;
   mirrored.overlapped = false;
   mirrored.sourceObject = status.destinationObject;
   mirrored.destinationObject = status.sourceObject;
   mirrored.sourcePhysics = status.destinationPhysics;
   mirrored.destinationPhysics = status.sourcePhysics;
   for (U32 i = 0; i < status.contactCount && i < 2; i++)
   {
      mirrored.sourceContacts[i] = status.destinationContacts[i];
      mirrored.destinationContacts[i] = status.sourceContacts[i];
   }
}

bool k2dPhysics::resolveCollision(k2dCollisionStatus& status)
{
   if (!status.collided)
      return true;
   if (status.overlapped && !resolveOverlap(status))
      return false;
   resolveForwardCollision(status);
   if (status.sourcePhysics && status.sourcePhysics->getContactHistoryEnabled())
      status.sourcePhysics->addContactHistory(status);
   return true;
}

bool k2dPhysics::resolveOverlap(k2dCollisionStatus& status)
{
   PROFILE_SCOPE(K2D_k2dPhysics_resolveOverlap);
   k2dPhysics* A = status.sourcePhysics;
   k2dPhysics* B = status.destinationPhysics;
   // Moving a record may reach its position target, whose script may delete
   // either owner (and its record with it).
   SimObject* const ownerA = A ? A->getOwner() : nullptr;
   SimObject* const ownerB = B ? B->getOwner() : nullptr;
   const SimId idA = ownerA ? ownerA->getId() : 0, idB = ownerB ? ownerB->getId() : 0;
   const U32 removals = Sim::removalCount();
   auto bothAlive = [&]() {
      if (Sim::removalCount() == removals)
         return true;
      return (!ownerA || idA == 0 || Sim::objectById(idA) == ownerA) &&
             (!ownerB || idB == 0 || Sim::objectById(idB) == ownerB);
   };
   // The overlap is the mean of the contacts' (two contacts on a face
   // measure the same depth; moving by each in turn would part the bodies by
   // twice the overlap). Each side that moves takes half of it (and a little
   // more); when only one can move it takes all of it, so an object pressed
   // against a wall or a floor does not stay inside it.
   const bool movesA = status.sourceSendsPhysics && A && !A->isStatic();
   const bool movesB = status.destinationReceivesPhysics && B && !B->isStatic();
   const U32 count = status.contactCount < 2 ? status.contactCount : 2;
   if (count == 0)
   {
      status.handled = true;
      return true;
   }
   k2dVector overlap(0.0f, 0.0f);
   for (U32 i = 0; i < count; i++)
      overlap = overlap + (status.destinationContacts[i] - status.sourceContacts[i]);
   const k2dVector s = overlap * ((movesA && movesB ? 0.50005f : 1.0001f) / F32(count));
   if (K2D::notNearZero(s.lenSquared()))
   {
      if (movesA)
      {
         A->setPosition(A->getPosition() + s);
         if (!bothAlive())
            return false;
      }
      if (movesB)
      {
         B->setPosition(B->getPosition() - s);
         if (!bothAlive())
            return false;
      }
   }
   status.handled = true;
   return true;
}

void k2dPhysics::resolveForwardCollision(k2dCollisionStatus& status)
{
   PROFILE_SCOPE(K2D_k2dPhysics_resolveForwardCollision);
   if (status.collisionTime < 0.0f)
      status.collisionTime = 0.0f;
   const bool s = status.sourceSendsPhysics, d = status.destinationReceivesPhysics;
   if (!s && !d)
      return;
   S32 sourceMode = status.sourcePhysics->getCollisionResponse();
   S32 destinationMode = status.destinationPhysics->getCollisionResponse();
   if (sourceMode == destinationMode || s != d)
   {
      for (U32 i = 0; i < status.contactCount; i++)
         respondByMode(s ? sourceMode : destinationMode, status, i, s, d);
   }
   else
   {
      for (U32 i = 0; i < status.contactCount; i++)
      {
         respondByMode(sourceMode, status, i, true, false);
         respondByMode(destinationMode, status, i, false, true);
      }
   }
}

void k2dPhysics::addContactHistory(const k2dCollisionStatus& status)
{
   S32 maximum = Con::readIntVariable("$pref::K2D::contactHistoryMax", 16);
   F32 change = Con::readFloatVariable("$pref::K2D::contactHistoryChange", 0.5f);
   // A maximum below one keeps no history.
   if (maximum < 1)
   {
      mContactHistory.clear();
      return;
   }
   for (U32 i = mContactHistory.size(); i-- > 0;)
   {
      k2dVector d = mContactHistory[i].sourceContacts[0] - status.sourceContacts[0];
      if (K2D::absF(d.x) <= change && K2D::absF(d.y) <= change)
         return;
   }
   while (mContactHistory.size() >= U32(maximum))
      mContactHistory.erase(U32(0));
   mContactHistory.push_back(status);
}
