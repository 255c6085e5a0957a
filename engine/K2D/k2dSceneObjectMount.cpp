// Link points and mounting: objects follow a link point of another object
// rigidly or loosely, optionally taking over its rotation and states; owned
// children go with their parent.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <unordered_map>
#include <vector>

// The place of each child's entry in mMountedChildren.
struct k2dSceneObject::MountedChildPlaces
{
   std::unordered_map<const k2dSceneObject*, U32> places;
};

void k2dSceneObject::addMountedChild(k2dSceneObject* child)
{
   if (!mMountedPlaces)
      mMountedPlaces = V_NEW MountedChildPlaces;
   auto found = mMountedPlaces->places.find(child);
   if (found != mMountedPlaces->places.end())
   {
      mMountedChildren[found->second].uses++;
      return;
   }
   mMountedPlaces->places.emplace(child, mMountedChildren.size());
   mMountedChildren.push_back(MountedChild{child, 1});
}

void k2dSceneObject::releaseMountedChild(k2dSceneObject* child)
{
   if (!mMountedPlaces)
      return;
   auto found = mMountedPlaces->places.find(child);
   if (found != mMountedPlaces->places.end() && mMountedChildren[found->second].uses > 0)
      mMountedChildren[found->second].uses--;
}

void k2dSceneObject::notifyMountedChildren()
{
   // Each entry leaves the list before its child hears of it (a child that
   // dismounts meanwhile finds none); children that mount during the walk
   // are told in their turn.
   for (U32 i = 0; i < mMountedChildren.size(); i++)
   {
      MountedChild entry = mMountedChildren[i];
      mMountedChildren[i].uses = 0;
      if (mMountedPlaces)
         mMountedPlaces->places.erase(entry.child);
      if (entry.uses > 0)
         entry.child->onMountParentRemoved(this);
   }
   forgetMountedChildren();
}

void k2dSceneObject::forgetMountedChildren()
{
   mMountedChildren.clear();
   delete mMountedPlaces;
   mMountedPlaces = nullptr;
}

// Where each link point of mMountNodes is: by id, and by the cell of the
// offset grid (cells as wide as the tolerance of a matching offset) its
// offset lies in; and the ids free below the next fresh one.
struct k2dSceneObject::LinkPointIndex
{
   std::unordered_map<S32, U32> byId;
   std::unordered_multimap<U64, U32> byCell;
   std::set<S32> freeIds;
   S32 nextFreshId = 1;

   static S64 cellOf(F32 v)
   {
      const F64 c = std::floor(F64(v) / F64(K2D::Epsilon));
      const F64 bound = 4.0e18;
      return S64(c < -bound ? -bound : c > bound ? bound : c);
   }
   static U64 key(S64 cx, S64 cy) { return U64(cx) * 0x9E3779B97F4A7C15ull ^ U64(cy); }
   static U64 keyOf(const k2dVector& offset) { return key(cellOf(offset.x), cellOf(offset.y)); }

   void eraseCell(const k2dVector& offset, U32 place)
   {
      auto range = byCell.equal_range(keyOf(offset));
      for (auto it = range.first; it != range.second; ++it)
         if (it->second == place)
         {
            byCell.erase(it);
            return;
         }
   }
   void moveCell(const k2dVector& offset, U32 from, U32 to)
   {
      auto range = byCell.equal_range(keyOf(offset));
      for (auto it = range.first; it != range.second; ++it)
         if (it->second == from)
         {
            it->second = to;
            return;
         }
   }
   // Takes that id, free or fresh.
   void claimId(S32 id)
   {
      if (id < nextFreshId)
      {
         freeIds.erase(id);
         return;
      }
      while (nextFreshId < id)
         freeIds.insert(nextFreshId++);
      nextFreshId = id + 1;
   }
   S32 takeId()
   {
      if (!freeIds.empty())
      {
         const S32 id = *freeIds.begin();
         freeIds.erase(freeIds.begin());
         return id;
      }
      return nextFreshId++;
   }
   void releaseId(S32 id)
   {
      if (id + 1 == nextFreshId)
      {
         nextFreshId--;
         while (!freeIds.empty() && *freeIds.rbegin() + 1 == nextFreshId)
         {
            freeIds.erase(std::prev(freeIds.end()));
            nextFreshId--;
         }
      }
      else
         freeIds.insert(id);
   }
};

k2dSceneObject::LinkPointIndex& k2dSceneObject::linkPointIndex()
{
   if (!mLinkPointIndex)
      mLinkPointIndex = V_NEW LinkPointIndex;
   return *mLinkPointIndex;
}

void k2dSceneObject::forgetLinkPointIndex()
{
   delete mLinkPointIndex;
   mLinkPointIndex = nullptr;
}

k2dMountNode* k2dSceneObject::findMountNode(S32 id)
{
   if (!mLinkPointIndex)
      return nullptr;
   auto found = mLinkPointIndex->byId.find(id);
   return found == mLinkPointIndex->byId.end() ? nullptr : &mMountNodes[found->second];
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
   LinkPointIndex& index = linkPointIndex();
   // The first link point of the list at this offset (within the tolerance
   // on both axes): one lies in the offset's cell or a neighbouring one.
   const S64 cx = LinkPointIndex::cellOf(offset.x), cy = LinkPointIndex::cellOf(offset.y);
   U32 best = mMountNodes.size();
   for (S64 dx = -1; dx <= 1; dx++)
      for (S64 dy = -1; dy <= 1; dy++)
      {
         auto range = index.byCell.equal_range(LinkPointIndex::key(cx + dx, cy + dy));
         for (auto it = range.first; it != range.second; ++it)
         {
            const k2dVector& o = mMountNodes[it->second].localOffset;
            if (it->second < best && K2D::absF(o.x - offset.x) < K2D::Epsilon &&
                K2D::absF(o.y - offset.y) < K2D::Epsilon)
               best = it->second;
         }
      }
   if (best < mMountNodes.size())
   {
      mMountNodes[best].useCount++;
      return mMountNodes[best].id;
   }
   const S32 id = index.takeId();
   k2dMountNode node;
   node.id = id;
   node.useCount = 1;
   node.localOffset = offset;
   const k2dVector& half = mPhysics.getHalfSize();
   node.worldPosition =
      k2dVector(offset.x * half.x, offset.y * half.y).transformedBy(mMountRotationMatrix) + mPhysics.getPosition();
   index.byId[id] = mMountNodes.size();
   index.byCell.emplace(LinkPointIndex::keyOf(offset), mMountNodes.size());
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
   const U32 place = U32(node - mMountNodes.address());
   mLinkPointIndex->eraseCell(node->localOffset, place);
   node->localOffset = offset;
   mLinkPointIndex->byCell.emplace(LinkPointIndex::keyOf(offset), place);
   const k2dVector& half = mPhysics.getHalfSize();
   node->worldPosition =
      k2dVector(offset.x * half.x, offset.y * half.y).transformedBy(mMountRotationMatrix) + mPhysics.getPosition();
   return true;
}

bool k2dSceneObject::renumberLinkPoint(S32 id, S32 newId)
{
   k2dMountNode* node = findMountNode(id);
   if (!node || newId < 1 || newId > S32(mMountNodes.size()) + 1024 || findMountNode(newId))
      return false;
   LinkPointIndex& index = *mLinkPointIndex;
   const U32 place = U32(node - mMountNodes.address());
   index.byId.erase(id);
   index.releaseId(id);
   index.claimId(newId);
   index.byId[newId] = place;
   node->id = newId;
   return true;
}

void k2dSceneObject::removeMountNode(S32 id)
{
   k2dMountNode* node = findMountNode(id);
   if (!node)
   {
      Con::warn("k2dSceneObject::removeMountNode() - Couldn't find mount-ID (%d)", id);
      return;
   }
   if (node->useCount > 0)
      node->useCount--;
   if (node->useCount > 0)
      return;
   // The last link point of the list takes the place of the one removed.
   LinkPointIndex& index = *mLinkPointIndex;
   const U32 place = U32(node - mMountNodes.address());
   const U32 lastPlace = mMountNodes.size() - 1;
   index.eraseCell(node->localOffset, place);
   index.byId.erase(id);
   index.releaseId(id);
   if (place != lastPlace)
   {
      const k2dMountNode& last = mMountNodes[lastPlace];
      index.moveCell(last.localOffset, lastPlace, place);
      index.byId[last.id] = place;
   }
   mMountNodes.erase_fast(place);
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
   if (!text[0] || strToInt(text) == 0)
      return;
   Vector<k2dSceneObject*> partners;
   mSceneGraph->objectsWithMountId(strToInt(text), partners);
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
