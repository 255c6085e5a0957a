// Link points and mounting: objects follow a link point of another object
// rigidly or loosely, optionally taking over its rotation and states; owned
// children go with their parent.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <cmath>
#include <cstdlib>
#include <vector>

k2dMountNode* k2dSceneObject::findMountNode(S32 id)
{
   for (U32 i = 0; i < mMountNodes.size(); i++)
      if (mMountNodes[i].id == id)
         return &mMountNodes[i];
   return nullptr;
}

void k2dSceneObject::buildMountRotationMatrix()
{
   k2dRotationMatrix inverse;
   K2D::rotationMatrix(std::fmod(mPhysics.getRotation() + mMountRotation, 360.0f), mMountRotationMatrix, inverse);
}

S32 k2dSceneObject::addLinkPoint(const k2dVector& offset)
{
   if (!K2D::finiteValues("k2dSceneObject::addLinkPoint()", {offset.x, offset.y}))
      return -1;
   for (U32 i = 0; i < mMountNodes.size(); i++)
   {
      const k2dVector& o = mMountNodes[i].localOffset;
      if (K2D::absF(o.x - offset.x) < K2D::Epsilon && K2D::absF(o.y - offset.y) < K2D::Epsilon)
      {
         mMountNodes[i].useCount++;
         return mMountNodes[i].id;
      }
   }
   S32 id = 1;
   while (findMountNode(id))
      id++;
   k2dMountNode node;
   node.id = id;
   node.useCount = 1;
   node.localOffset = offset;
   const k2dVector& half = mPhysics.getHalfSize();
   node.worldPosition =
      k2dVector(offset.x * half.x, offset.y * half.y).transformedBy(mMountRotationMatrix) + mPhysics.getPosition();
   mMountNodes.push_back(node);
   noteStepWork();
   return id;
}

bool k2dSceneObject::setLinkPoint(S32 id, const k2dVector& offset)
{
   if (!K2D::finiteValues("k2dSceneObject::setLinkPoint()", {offset.x, offset.y}))
      return false;
   k2dMountNode* node = findMountNode(id);
   if (!node)
      return false;
   node->localOffset = offset;
   const k2dVector& half = mPhysics.getHalfSize();
   node->worldPosition =
      k2dVector(offset.x * half.x, offset.y * half.y).transformedBy(mMountRotationMatrix) + mPhysics.getPosition();
   return true;
}

void k2dSceneObject::removeMountNode(S32 id)
{
   for (U32 i = 0; i < mMountNodes.size(); i++)
   {
      if (mMountNodes[i].id != id)
         continue;
      if (mMountNodes[i].useCount > 0)
         mMountNodes[i].useCount--;
      if (mMountNodes[i].useCount == 0)
         mMountNodes.erase_fast(i);
      return;
   }
   Con::warn("k2dSceneObject::removeMountNode() - Couldn't find mount-ID (%d)", id);
}

void k2dSceneObject::removeAllLinkPoints()
{
   // One use of every link point; those reaching no use go.
   Vector<S32> ids;
   for (U32 i = 0; i < mMountNodes.size(); i++)
      ids.push_back(mMountNodes[i].id);
   for (U32 i = 0; i < ids.size(); i++)
      removeMountNode(ids[i]);
}

void k2dSceneObject::calculateMountNodes()
{
   if (mMountNodes.empty())
      return;
   PROFILE_SCOPE(K2D_k2dSceneObject_calculateMountNodes);
   buildMountRotationMatrix();
   const k2dVector& half = mPhysics.getHalfSize();
   for (U32 i = 0; i < mMountNodes.size(); i++)
   {
      k2dVector local = mMountNodes[i].localOffset;
      if (mFlipX)
         local.x = -local.x;
      if (mFlipY)
         local.y = -local.y;
      mMountNodes[i].worldPosition =
         k2dVector(local.x * half.x, local.y * half.y).transformedBy(mMountRotationMatrix) + mPhysics.getPosition();
   }
}

bool k2dSceneObject::mountsBelow(k2dSceneObject* object) const
{
   // The object's chain of mount parents up and the objects mounted below
   // this one down are searched side by side, a step of each in turn: the
   // search costs the shorter of the two, so a chain of mounts built from
   // either end takes time linear in its length.
   std::vector<const k2dSceneObject*> below{this};
   size_t next = 0;
   for (const k2dSceneObject* up = object; up; up = up->mMountParent)
   {
      if (up == this)
         return true;
      if (next == below.size())
         return false;
      const k2dSceneObject* node = below[next++];
      if (node == object)
         return true;
      for (const MountedChild& entry : node->mMountedChildren)
         if (entry.uses > 0 && entry.child->mMountParent == node)
            below.push_back(entry.child);
   }
   return false;
}

S32 k2dSceneObject::mount(k2dSceneObject* parent, S32 id, F32 force, bool trackRotation, bool sendToMount,
                          bool owned, bool inheritAttributes)
{
   if (!parent)
   {
      Con::warn("k2dSceneObject::mount() - invalid object pointer provided!");
      return -1;
   }
   if (!K2D::finiteValues("k2dSceneObject::mount()", {force}))
      return -1;
   k2dMountNode* node = parent->findMountNode(id);
   if (!node)
   {
      Con::warn("k2dSceneObject::mount() - '%d' is not in a valid mount node!", id);
      return -1;
   }
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneObject::mount() - Object '%s' is not in a SceneGraph!", idText());
      return -1;
   }
   if (parent == this)
   {
      Con::warn("k2dSceneObject::mount() - Cannot mount to myself! ('%s')", idText());
      return -1;
   }
   if (!parent->mSceneGraph)
   {
      Con::warn("k2dSceneObject::mount() - Object '%s' is not in a SceneGraph!", parent->idText());
      return -1;
   }
   if (parent->mSceneGraph != mSceneGraph)
   {
      Con::warn("k2dSceneObject::mount() - Object '%s' is not in the same SceneGraph!", parent->idText());
      return -1;
   }
   if (mMountParent)
      dismount();
   if (mountsBelow(parent))
   {
      Con::warn("k2dSceneObject::mount() - Cannot mount to object that's mounted to me! ('%s')", idText());
      return -1;
   }
   // The parent integrates first: the child goes directly after it, unless
   // a level being read already has it after its parent.
   if (!mSceneGraph->isKeepingFileOrder() || !mSceneGraph->listsAfter(this, parent))
      mSceneGraph->moveObjectAfter(this, parent);
   mMountParent = parent;
   noteStepWork();
   mMountOffset = node->localOffset;
   mMountForce = force;
   mMountRotationOffset = mPhysics.getRotation();
   mMountOwned = owned;
   mMountTrackRotation = trackRotation;
   mMountInheritAttributes = inheritAttributes;
   mMountNodeId = id;
   parent->addMountedChild(this);
   node->useCount++;
   // A tracking object turns with its parent from now on, not from the next
   // step: what is read of it meanwhile (a save, a script) is its real turn.
   if (trackRotation)
      setRotation(parent->mPhysics.getRotation() + parent->mMountRotation + mMountRotationOffset);
   if (sendToMount)
      setPosition(node->worldPosition);
   return id;
}

S32 k2dSceneObject::mount(k2dSceneObject* parent, const k2dVector& offset, F32 force, bool trackRotation,
                          bool sendToMount, bool owned, bool inheritAttributes)
{
   if (!parent)
   {
      Con::warn("k2dSceneObject::mount() - invalid object pointer provided!");
      return -1;
   }
   if (!K2D::finiteValues("k2dSceneObject::mount()", {offset.x, offset.y, force}))
      return -1;
   U32 before = parent->mMountNodes.size();
   S32 id = parent->addLinkPoint(offset);
   bool existed = parent->mMountNodes.size() == before;
   // Sending the object to its mount may reach a target whose script
   // deletes the parent.
   Watch watchParent(parent);
   S32 result = mount(parent, id, force, trackRotation, sendToMount, owned, inheritAttributes);
   if ((result == -1 || existed) && watchParent.alive())
      parent->removeMountNode(id);
   return result;
}

void k2dSceneObject::setMountForce(F32 force)
{
   if (K2D::finiteValues("k2dSceneObject::setMountForce()", {force}))
      mMountForce = force;
}

bool k2dSceneObject::dismount()
{
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneObject::dismount - Object '%s' is not in a SceneGraph!.", idText());
      return false;
   }
   if (!mMountParent)
      return false;
   k2dSceneObject* parent = mMountParent;
   if (parent->findMountNode(mMountNodeId))
      parent->removeMountNode(mMountNodeId);
   parent->releaseMountedChild(this);
   mMountParent = nullptr;
   return true;
}

void k2dSceneObject::onMountParentRemoved(k2dSceneObject* parent)
{
   if (mMountParent != parent)
      return;
   if (mMountOwned)
      safeDelete();
   if (mSceneGraph)
      dismount();
   else
   {
      parent->releaseMountedChild(this);
      mMountParent = nullptr;
   }
}

bool k2dSceneObject::updateMount(F32 dt)
{
   PROFILE_SCOPE(K2D_k2dSceneObject_updateMount);
   k2dSceneObject* parent = mMountParent;
   k2dMountNode* node = parent->findMountNode(mMountNodeId);
   if (!node)
   {
      // A script removed the link point the object followed.
      dismount();
      return true;
   }
   mMountOffset = node->localOffset;
   k2dVector target = node->worldPosition;
   k2dVector p = mPhysics.getPosition();
   k2dVector d = target - p;
   bool differs = K2D::notNearEqual(p.x, target.x) || K2D::notNearEqual(p.y, target.y);
   // Reaching a target may run a script that deletes this object or its
   // parent.
   Watch self(this), watchParent(parent);
   if (K2D::nearZero(mMountForce) || (differs && d.lenSquared() < K2D::Epsilon))
      setPosition(target);
   else
   {
      F32 length = d.len();
      if (K2D::notNearZero(length))
      {
         F32 step = mMountForce * length * dt;
         if (step < length)
            setPosition(p + d * (step / length));
         else
            setPosition(target);
      }
   }
   if (!self.alive())
      return false;
   if (!watchParent.alive())
      return true;   // the parent's removal has dismounted the object
   if (mMountTrackRotation)
   {
      F32 a = parent->mPhysics.getRotation() + parent->mMountRotation + mMountRotationOffset;
      if (K2D::notNearEqual(a, mPhysics.getRotation()))
         setRotation(a);
      if (!self.alive())
         return false;
      if (!watchParent.alive())
         return true;
   }
   if (mMountInheritAttributes)
   {
      setEnabled(parent->mEnabled);
      setVisible(parent->mVisible);
      setFlip(parent->mFlipX, parent->mFlipY);
      mPaused = parent->mPaused;
   }
   updateSpatialConfig(false);
   return true;
}

void k2dSceneObject::resolveMountToID()
{
   if (!mSceneGraph || !getFieldDictionary())
      return;
   const char* text = getFieldText(gStringTable->intern("mountToID"), nullptr);
   if (!text[0] || std::atoi(text) == 0)
      return;
   Vector<k2dSceneObject*> partners;
   mSceneGraph->objectsWithMountId(std::atoi(text), partners);
   Vector<SimId> partnerIds;
   for (k2dSceneObject* o : partners)
      partnerIds.push_back(o->getId());
   // (Mounting may run script that deletes a partner, or this object.)
   HandlerGuard self(this);
   for (U32 i = 0; i < partners.size() && !self.gone() && mSceneGraph; i++)
   {
      k2dSceneObject* o = partners[i];
      if (o != this && k2dSceneObject::isAlive(o, partnerIds[i]))
         mount(o, k2dVector(mMountOffset), mMountForce, mMountTrackRotation, true, mMountOwned,
               mMountInheritAttributes);
   }
}
