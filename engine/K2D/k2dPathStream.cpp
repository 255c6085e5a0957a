// The path's object-stream part ("2DPT", after the scene object's), in scene
// files, copies and clones: the path type, the follow-mode field, the nodes
// (their lengths are measured again) and the riders with their follow state.
// A rider is written by its reference number in the scene being written and
// attached again when the scene has read every object, so riders written
// after their path come back too. Scene files written before paths had this
// part load their paths as they were read then: without nodes.
#include "K2D/k2dPath.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"

#include <unordered_map>
#include <utility>

namespace
{
   const U32 kPathVersion = 1;

   const K2D::StreamVersion<k2dPath> kPathVersions[] = {
      {1, 0, &k2dPath::readBody1, &k2dPath::writeBody1},
   };

   // Nodes and riders a stream may carry, and the bytes each takes.
   constexpr U32 kMaxStreamNodes = 65536;
   constexpr U32 kMaxStreamRiders = 65536;
   constexpr U32 kNodeBytes = 4 * 4;
   constexpr U32 kRiderBytes = 4 + 4 * 4 + 4 + 2 * 4 + 1 + 2 * 4 + 4 + 4 + 4;

   // Path types and follow modes the path knows.
   constexpr U32 kPathTypeCount = 4;
   constexpr U32 kFollowModeCount = 3;
}

bool k2dPath::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (serialiseId == mPathSerialiseId)
      return true;
   mPathSerialiseId = serialiseId;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   return K2D::writeStreamPart("k2dPath", this, stream, mPathStreamTag, kPathVersion, kPathVersions, serialiseId,
                               referenceNumber);
}

bool k2dPath::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   mStoredRiders.clear();
   // A scene file from before this part: the next bytes (if any) begin the
   // next object.
   if (!K2D::nextTagIs(stream, mPathStreamTag))
      return true;
   return K2D::readStreamPart("k2dPath", this, stream, mPathStreamTag, kPathVersions, graph, references, copy);
}

bool k2dPath::writeBody1(k2dPath* path, Stream& s, U32, U32)
{
   bool ok = s.write(U32(path->mPathType)) && s.write(U32(path->mPathModeEnum)) &&
             s.write(path->mFinishedNoticeGiven) && s.write(U32(path->mNodes.size()));
   for (U32 i = 0; ok && i < path->mNodes.size(); i++)
   {
      const k2dPathNode& node = path->mNodes[i];
      ok = s.write(node.x) && s.write(node.y) && s.write(node.rotation) && s.write(node.weight);
   }
   // Riders still there, each named by the number it has in the scene
   // being written (0, which names none, for one outside the path's scene).
   Vector<k2dPathAttachment*> riders;
   for (k2dPathAttachment* record : path->mObjects)
      if (record->object)
         riders.push_back(record);
   ok = ok && s.write(U32(riders.size()));
   for (U32 i = 0; ok && i < riders.size(); i++)
   {
      const k2dPathAttachment* r = riders[i];
      k2dSceneObject* object = r->object;
      const bool numbered = object->getSceneGraph() == path->getSceneGraph() && !object->mIsChild;
      ok = s.write(numbered ? object->mReferenceNumber : U32(0)) && s.write(r->startNode) && s.write(r->endNode) &&
           s.write(r->sourceNode) && s.write(r->destinationNode) && s.write(r->speed) &&
           s.write(r->initialDirection) && s.write(r->direction) && s.write(r->orient) && s.write(r->loopCount) &&
           s.write(r->maxLoops) && s.write(r->progress) && s.write(r->followMode) && s.write(r->rotationOffset);
   }
   return ok;
}

bool k2dPath::readBody1(k2dPath* path, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   K2D::StreamReader in(stream);
   const U32 pathType = in.u32();
   const U32 modeField = in.u32();
   const bool finishedNotice = in.flag();
   const U32 nodeCount = in.u32();
   if (!in.ok())
      return false;
   if (pathType >= kPathTypeCount || modeField >= kFollowModeCount)
   {
      Con::warn("k2dPath::loadStream() - Invalid Path Type/Follow Mode (%u/%u)!", pathType, modeField);
      return false;
   }
   if (nodeCount > kMaxStreamNodes || U64(nodeCount) * kNodeBytes > in.remaining())
   {
      Con::warn("k2dPath::loadStream() - Invalid Node Count (%u)!", nodeCount);
      return false;
   }
   Vector<k2dPathNode> nodes;
   for (U32 i = 0; i < nodeCount; i++)
   {
      k2dPathNode node;
      node.x = in.f32();
      node.y = in.f32();
      node.rotation = in.f32();
      node.weight = in.f32();
      nodes.push_back(node);
   }
   const U32 riderCount = in.u32();
   if (!in.ok() || stream.getStatus() == Stream::StreamEOS)
      return false;
   if (riderCount > kMaxStreamRiders || U64(riderCount) * kRiderBytes > in.remaining())
   {
      Con::warn("k2dPath::loadStream() - Invalid Rider Count (%u)!", riderCount);
      return false;
   }
   Vector<StoredRider> riders;
   for (U32 i = 0; i < riderCount; i++)
   {
      StoredRider r;
      r.reference = in.u32();
      r.startNode = in.s32();
      r.endNode = in.s32();
      r.sourceNode = in.s32();
      r.destinationNode = in.s32();
      r.speed = in.f32();
      r.initialDirection = in.s32();
      r.direction = in.s32();
      r.orient = in.flag();
      r.loopCount = in.s32();
      r.maxLoops = in.s32();
      r.progress = in.f32();
      r.followMode = in.s32();
      r.rotationOffset = in.f32();
      if (!in.ok())
         return false;
      if (U32(r.followMode) >= kFollowModeCount)
      {
         Con::warn("k2dPath::loadStream() - Invalid Follow Mode (%d)!", r.followMode);
         return false;
      }
      // A rider steps at most one node at a time (forward +1, backward -1),
      // and its node numbers wrap at the path's ends: it may be attached at
      // a node the path lacks, but none beyond the most nodes a path holds.
      const auto isStep = [](S32 direction) { return direction >= -1 && direction <= 1; };
      const auto isNode = [](S32 node) { return node >= -S32(kMaxStreamNodes) && node <= S32(kMaxStreamNodes); };
      if ((!isStep(r.initialDirection) || !isStep(r.direction) || !isNode(r.startNode) || !isNode(r.endNode) ||
           !isNode(r.sourceNode) || !isNode(r.destinationNode)) &&
          !K2D::noteBadValue())
         return false;
      // A path moves its riders only forward along their way.
      if (r.speed < 0.0f && !K2D::noteBadValue())
         return false;
      riders.push_back(r);
   }
   // A file stream reads past its end as zeros: such a part is cut.
   if (stream.getStatus() == Stream::StreamEOS)
      return false;

   // The path becomes what the stream holds: its riders leave it, the nodes
   // are replaced and measured; its box stays as the scene-object part set
   // it (it was fitted to these nodes when they were saved).
   path->detachAll();
   path->mNodes.clear();
   for (const k2dPathNode& node : nodes)
      path->mNodes.push_back(node);
   for (S32 i = 0; i < path->getNodeCount(); i++)
   {
      path->calculateBezierLength(i);
      path->calculateCatmullLength(i);
   }
   path->mPathType = S32(pathType);
   path->mPathModeEnum = S32(modeField);
   path->mFinishedNoticeGiven = finishedNotice;
   path->mStoredRiders = riders;
   return true;
}

void k2dPath::resolveStreamReferences(const Vector<k2dSceneObject*>& loaded)
{
   if (mStoredRiders.empty())
      return;
   std::unordered_map<U32, k2dSceneObject*> byNumber;
   for (k2dSceneObject* object : loaded)
      byNumber.emplace(object->mReferenceNumber, object);
   const Vector<StoredRider> riders = std::move(mStoredRiders);
   mStoredRiders.clear();
   for (const StoredRider& r : riders)
   {
      auto found = byNumber.find(r.reference);
      k2dSceneObject* object = found == byNumber.end() ? nullptr : found->second;
      // A rider rides one path; a number that names none (or the path
      // itself) attaches nothing.
      if (!object || object == this || object->mAttachedPath)
         continue;
      // Attached as it was: no move, no restart (its motion came back with
      // its own part).
      object->mAttachedPath = this;
      notifyOnDelete(object);
      k2dPathAttachment* record = new (__FILE__, U32(__LINE__)) k2dPathAttachment(this);
      record->object = object;
      record->objectId = object->getId();
      record->serial = mNextSerial++;
      record->startNode = r.startNode;
      record->endNode = r.endNode;
      record->sourceNode = r.sourceNode;
      record->destinationNode = r.destinationNode;
      record->speed = r.speed;
      record->initialDirection = r.initialDirection;
      record->direction = r.direction;
      record->orient = r.orient;
      record->loopCount = r.loopCount;
      record->maxLoops = r.maxLoops;
      record->progress = r.progress;
      record->followMode = r.followMode;
      record->rotationOffset = r.rotationOffset;
      mObjects.push_back(record);
      placeRecord(mObjects.size() - 1);
   }
}
