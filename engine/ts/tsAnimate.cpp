// Node animation: the threads of an instance turned into the node transforms
// of one subshape (non-blend threads by priority, transitions blended from
// their snapshot, blend threads multiplied on, then the hierarchy), the
// visibility, mesh and material frames of its objects, its decal frames and
// the frames of the image-list materials. The per-node scratch arrays are
// process-wide and only grow; the dirty words decide what is recomputed.
#include "ts/tsShapeInstance.h"

#include "math/mMathFn.h"
#include "ts/tsShape.h"

#include <algorithm>
#include <cmath>

namespace
{
   // The pose being built: one entry per node of the shape animated last.
   Vector<QuaternionF> gRotations;
   Vector<Point3F> gTranslations;
   Vector<F32> gUniformScales;
   Vector<Point3F> gAlignedScales;
   Vector<ArbitraryScale> gArbitraryScales;
   // The non-blend thread that set each node's channel, or null where the default pose was used.
   // blendTransitions reads these to find whose transition applies.
   Vector<TSShapeThread*> gRotationOwner;
   Vector<TSShapeThread*> gTranslationOwner;
   Vector<TSShapeThread*> gScaleOwner;

   void growScratch(U32 nodes)
   {
      // Checking one array is enough because all of them are resized together. They are never
      // shrunk, so a smaller shape uses only the front part.
      if (gRotations.size() >= nodes)
         return;
      gRotations.setSize(nodes);
      gTranslations.setSize(nodes);
      gUniformScales.setSize(nodes);
      gAlignedScales.setSize(nodes);
      gArbitraryScales.setSize(nodes);
      gRotationOwner.setSize(nodes);
      gTranslationOwner.setSize(nodes);
      gScaleOwner.setSize(nodes);
   }

   // The most general scale kind of the shape (0 for none).
   U32 shapeScaleKind(const TSShape& shape)
   {
      // Tested from the most general kind down, so a shape that has several kinds set is stored in
      // the one able to hold them all.
      const U32 flags = shape.flags;
      if (flags & TSShape::ArbitraryScale)
         return ShapeSequence::SequenceArbitraryScale;
      if (flags & TSShape::AlignedScale)
         return ShapeSequence::SequenceAlignedScale;
      if (flags & TSShape::UniformScale)
         return ShapeSequence::SequenceUniformScale;
      return 0;
   }

   bool isBlend(const TSShapeThread* thread)
   {
      return (thread->sequence->flags & ShapeSequence::SequenceBlend) != 0;
   }

   // The leading run of non-blend threads in the sorted list.
   U32 nonBlendCount(const Vector<TSShapeThread*>& threads)
   {
      // Relies on sortThreads having put the blend threads last; a blend thread in front would
      // hide the non-blend ones behind it.
      U32 n = 0;
      while (n < threads.size() && !isBlend(threads[n]))
         n++;
      return n;
   }

   bool threadOrder(const TSShapeThread* a, const TSShapeThread* b)
   {
      // Non-blend threads come first, then higher priority before lower. The functions that fill
      // nodes and objects give each one to the first thread that reaches it, so this order is what
      // makes priority count.
      const bool blendA = isBlend(a), blendB = isBlend(b);
      if (blendA != blendB)
         return blendB;
      return a->priority > b->priority;
   }

   // Key addressing: member rank j of a mask, keyframe k.
   S32 keyIndex(const ShapeSequence& seq, S32 base, S32 rank, S32 key)
   {
      // Keys are stored member by member, each with keyframeCount entries in a row. With base 10,
      // 5 keyframes, rank 2 and key 3 the index is 10 + 2 * 5 + 3 = 23.
      return base + rank * seq.keyframeCount + key;
   }

   QuaternionF rotationKey(const Vector<PackedQuat>& table, S32 index)
   {
      return index >= 0 && U32(index) < table.size() ? table[U32(index)].toQuat() : QuaternionF();
   }

   template <class T>
   T tableAt(const Vector<T>& table, S32 index, const T& fallback)
   {
      // A key outside the table yields the fallback instead of reading past the end.
      return index >= 0 && U32(index) < table.size() ? table[U32(index)] : fallback;
   }

   QuaternionF interpolatedRotation(const TSShapeThread& t, const Vector<PackedQuat>& table,
                                    S32 base, S32 rank)
   {
      const ShapeSequence& seq = *t.sequence;
      QuaternionF q1 = rotationKey(table, keyIndex(seq, base, rank, t.key1));
      QuaternionF q2 = rotationKey(table, keyIndex(seq, base, rank, t.key2));
      QuaternionF out;
      interpolateQuat(q1, q2, t.keyPos, &out);
      return out;
   }

   Point3F interpolatedPoint(const Vector<Point3F>& table, const TSShapeThread& t, S32 base, S32 rank,
                             const Point3F& fallback)
   {
      const ShapeSequence& seq = *t.sequence;
      Point3F p1 = tableAt(table, keyIndex(seq, base, rank, t.key1), fallback);
      Point3F p2 = tableAt(table, keyIndex(seq, base, rank, t.key2), fallback);
      // Linear between the two keys: values 2 and 6 at keyPos 0.25 give 3.
      return p1 + (p2 - p1) * t.keyPos;
   }

   // A thread's scale for member rank j, in the sequence's own kind, as an
   // arbitrary scale (uniform: s s s; aligned: the factors; no rotation).
   ArbitraryScale threadScale(const TSShape& shape, const TSShapeThread& t, S32 rank)
   {
      const ShapeSequence& seq = *t.sequence;
      ArbitraryScale result;
      // Unit factors stay in place when the sequence has no scale kind, so the result then changes
      // no size.
      result.factors.set(1.0f, 1.0f, 1.0f);
      const U32 kind = seq.scaleKind();
      if (kind == ShapeSequence::SequenceUniformScale)
      {
         F32 s1 = tableAt(shape.nodeUniformScales, keyIndex(seq, seq.baseScale, rank, t.key1), 1.0f);
         F32 s2 = tableAt(shape.nodeUniformScales, keyIndex(seq, seq.baseScale, rank, t.key2), 1.0f);
         F32 s = s1 + (s2 - s1) * t.keyPos;
         result.factors.set(s, s, s);
      }
      else if (kind == ShapeSequence::SequenceAlignedScale)
         result.factors =
            interpolatedPoint(shape.nodeAlignedScales, t, seq.baseScale, rank, Point3F(1.0f, 1.0f, 1.0f));
      else if (kind == ShapeSequence::SequenceArbitraryScale)
      {
         result.rotation = interpolatedRotation(t, shape.nodeArbitraryScaleRotations, seq.baseScale, rank);
         result.factors =
            interpolatedPoint(shape.nodeArbitraryScaleFactors, t, seq.baseScale, rank, Point3F(1.0f, 1.0f, 1.0f));
      }
      return result;
   }

   void storeScale(U32 shapeKind, S32 node, const ArbitraryScale& scale)
   {
      // Converts from the sequence's kind to the shape's. A uniform 2 in an aligned shape is kept
      // as 2 2 2; a uniform shape needs only x, as all three factors are equal there.
      if (shapeKind == ShapeSequence::SequenceUniformScale)
         gUniformScales[U32(node)] = scale.factors.x;
      else if (shapeKind == ShapeSequence::SequenceAlignedScale)
         gAlignedScales[U32(node)] = scale.factors;
      else
         gArbitraryScales[U32(node)] = scale;
   }

   void applyScale(U32 kind, const ArbitraryScale& scale, MatrixF& m)
   {
      if (kind == ShapeSequence::SequenceUniformScale)
         TSShape::applyUniformScale(scale.factors.x, m);
      else if (kind == ShapeSequence::SequenceAlignedScale)
         TSShape::applyAlignedScale(scale.factors, m);
      else if (kind == ShapeSequence::SequenceArbitraryScale)
         TSShape::applyArbitraryScale(scale, m);
   }

   ArbitraryScale storedScale(U32 shapeKind, S32 node)
   {
      // The reverse of storeScale: both must be given the same shape kind, or the value is read
      // from an array that was not written.
      ArbitraryScale s;
      if (shapeKind == ShapeSequence::SequenceUniformScale)
         s.factors.set(gUniformScales[U32(node)], gUniformScales[U32(node)], gUniformScales[U32(node)]);
      else if (shapeKind == ShapeSequence::SequenceAlignedScale)
         s.factors = gAlignedScales[U32(node)];
      else
         s = gArbitraryScales[U32(node)];
      return s;
   }
}

// ---------------------------------------------------------------------------
// Dirty words

void TSShapeInstance::markDirty(U32 bits)
{
   for (U32& word : dirtyFlags)
      word |= bits;
}

void TSShapeInstance::clearDirty(U32 bits)
{
   for (U32& word : dirtyFlags)
      word &= ~bits;
}

void TSShapeInstance::animateDetail(S32 level)
{
   // A detail with no subshape of its own, marked by a negative index, has nothing to animate.
   if (!shape || level < 0 || level >= shape->details.count)
      return;
   const S32 ss = shape->details[level].subShape;
   if (ss < 0 || U32(ss) >= dirtyFlags.size())
      return;
   // Works from a copy of the word, since animateIflFrames clears its bit in every subshape's word
   // while this runs.
   const U32 w = dirtyFlags[U32(ss)];
   // Sorting goes first because the steps below let earlier threads win.
   if (w & DirtyThreadOrder)
      sortThreads();
   if (w & DirtyIflFrame)
      animateIflFrames();
   if (w & DirtyTransforms)
      animateNodes(ss);
   if (w & DirtyVisibility)
      animateVisibility(ss);
   if (w & DirtyMeshFrame)
      animateFrames(ss, true);
   if (w & DirtyMaterialFrame)
      animateFrames(ss, false);
   if (w & DirtyDecalFrame)
      animateDecalFrames(ss);
   dirtyFlags[U32(ss)] = 0;
}

void TSShapeInstance::animateAllSubshapes(bool markAll)
{
   if (!shape)
      return;
   if (markAll)
      markDirty(DirtyAll);
   for (S32 dl = 0; dl < shape->details.count; dl++)
   {
      const S32 ss = shape->details[dl].subShape;
      // Several details can share a subshape. The first one animates it and clears its word, so
      // the later ones skip it. Subshapes whose transforms are not dirty are passed over even if
      // other bits are set.
      if (ss >= 0 && U32(ss) < dirtyFlags.size() && (dirtyFlags[U32(ss)] & DirtyTransforms))
      {
         animateDetail(dl);
         dirtyFlags[U32(ss)] = 0;
      }
   }
}

void TSShapeInstance::refreshNodeTransforms(bool mark)
{
   if (mark)
      markDirty(DirtyTransforms);
   for (U32 ss = 0; ss < dirtyFlags.size(); ss++)
      if (dirtyFlags[ss] & DirtyTransforms)
      {
         animateNodes(S32(ss));
         // Only the transform bit is cleared; visibility, frames and the rest stay marked for a
         // later animateDetail.
         dirtyFlags[ss] &= ~U32(DirtyTransforms);
      }
}

void TSShapeInstance::sortThreads()
{
   std::sort(threads.begin(), threads.end(), threadOrder);
   std::sort(transitionThreads.begin(), transitionThreads.end(), threadOrder);
}

// ---------------------------------------------------------------------------
// Node transforms

void TSShapeInstance::animateNodes(S32 ss)
{
   const S32 nodeCount = shape->nodes.count;
   if (nodeCount <= 0)
      return;
   // Only nodes a to b - 1 belong to this subshape, but the scratch arrays are indexed by node
   // number over the whole shape.
   const S32 a = shape->subShapeFirstNode[ss];
   const S32 b = a + shape->subShapeNodeCount[ss];
   growScratch(U32(nodeCount));
   const U32 kind = shapeScaleKind(*shape);
   const U32 leading = nonBlendCount(threads);

   // A set bit means the node's channel is settled. All start set, and each non-blend thread
   // clears the nodes it animates; what stays set takes the default pose. If a thread animates
   // nodes 3 and 4 of nodes 0 to 5, nodes 0, 1, 2 and 5 get their defaults. The thread loop below
   // sets the cleared bits again as nodes are filled.
   ShapeBitSet r, t, s;
   r.setAll();
   t.setAll();
   s.setAll();
   for (U32 i = 0; i < leading; i++)
   {
      r.remove(threads[i]->sequence->rotationMask);
      t.remove(threads[i]->sequence->translationMask);
      s.remove(threads[i]->sequence->scaleMask);
   }
   for (S32 n = a; n < b; n++)
   {
      if (r.test(n))
      {
         gRotations[U32(n)] = shape->defaultRotations[n].toQuat();
         gRotationOwner[U32(n)] = nullptr;
      }
      if (t.test(n))
      {
         gTranslations[U32(n)] = shape->defaultTranslations[n];
         gTranslationOwner[U32(n)] = nullptr;
      }
   }
   if (scaleAnimated)
   {
      ArbitraryScale identity;
      identity.factors.set(1.0f, 1.0f, 1.0f);
      for (S32 n = a; n < b; n++)
         if (s.test(n))
         {
            storeScale(kind, n, identity);
            gScaleOwner[U32(n)] = nullptr;
         }
   }

   // Non-blend threads in priority order: the first to reach a node takes it.
   for (U32 i = 0; i < leading; i++)
   {
      TSShapeThread* th = threads[i];
      const ShapeSequence& seq = *th->sequence;
      S32 j = 0;
      // The rank j advances with every mask member, also for nodes that are skipped, because the
      // sequence stores keys for all of them. Counting only the nodes used here would read another
      // node's keys.
      for (S32 n = seq.rotationMask.start(); n < ShapeBitSet::BitCount; n = seq.rotationMask.next(n), j++)
      {
         if (n >= b)
            break;
         // Skips nodes of earlier subshapes and nodes that a thread of higher priority has already
         // filled.
         if (n < a || r.test(n))
            continue;
         gRotations[U32(n)] = interpolatedRotation(*th, shape->nodeRotations, seq.baseRotation, j);
         r.set(n);
         gRotationOwner[U32(n)] = th;
      }
      j = 0;
      for (S32 n = seq.translationMask.start(); n < ShapeBitSet::BitCount; n = seq.translationMask.next(n), j++)
      {
         if (n >= b)
            break;
         if (n < a || t.test(n))
            continue;
         gTranslations[U32(n)] =
            interpolatedPoint(shape->nodeTranslations, *th, seq.baseTranslation, j, Point3F(0.0f, 0.0f, 0.0f));
         t.set(n);
         gTranslationOwner[U32(n)] = th;
      }
      if (!scaleAnimated)
         continue;
      j = 0;
      for (S32 n = seq.scaleMask.start(); n < ShapeBitSet::BitCount; n = seq.scaleMask.next(n), j++)
      {
         if (n >= b)
            break;
         if (n < a || s.test(n))
            continue;
         // The keys are read in the sequence's own kind and stored in the shape's, so sequences of
         // different kinds can share a shape.
         storeScale(kind, n, threadScale(*shape, *th, j));
         s.set(n);
         gScaleOwner[U32(n)] = th;
      }
   }

   // Must come after the threads have filled the scratch pose, which is the target of the blend,
   // and before the matrices are built from it.
   if (transitionThreads.size())
      blendTransitions(a, b);

   for (S32 n = a; n < b; n++)
   {
      MatrixF& m = nodeTransforms[U32(n)];
      gRotations[U32(n)].toMatrix(&m);
      m.setPosition(gTranslations[U32(n)]);
      if (scaleAnimated)
         applyScale(kind, storedScale(kind, n), m);
   }

   // Blend threads change the local matrices, so they run before the parents are multiplied in;
   // their offsets are then relative to the node's own pose. All of them apply, one after another,
   // instead of the first one winning.
   for (U32 i = leading; i < threads.size(); i++)
      applyBlendThread(*threads[i], a, b);

   // A parent must have a lower index than its children: its matrix has to be final, with its own
   // parent included, when a child is multiplied by it.
   for (S32 n = a; n < b; n++)
   {
      const S32 p = shape->nodes[n].parentIndex;
      if (p >= 0)
      {
         // Copied because the product is written over the node's own matrix, which is also an
         // operand.
         MatrixF local = nodeTransforms[U32(n)];
         MathOps::matrixMultiply(nodeTransforms[U32(p)], local, nodeTransforms[U32(n)]);
      }
   }
}

void TSShapeInstance::applyBlendThread(const TSShapeThread& th, S32 a, S32 b)
{
   const ShapeSequence& seq = *th.sequence;
   // One walk over the union visits each node once, so its rotation, translation and scale form a
   // single delta. Each channel keeps its own rank, as its keys are stored by the order in its own
   // mask.
   ShapeBitSet all = seq.translationMask;
   all.unite(seq.rotationMask);
   all.unite(seq.scaleMask);
   S32 jr = 0, jt = 0, js = 0;
   for (S32 n = all.start(); n < ShapeBitSet::BitCount && n < b; n = all.next(n))
   {
      const bool inR = seq.rotationMask.test(n);
      const bool inT = seq.translationMask.test(n);
      const bool inS = seq.scaleMask.test(n);
      if (n >= a)
      {
         MatrixF delta;
         if (inR)
            interpolatedRotation(th, shape->nodeRotations, seq.baseRotation, jr).toMatrix(&delta);
         if (inT)
            delta.setPosition(
               interpolatedPoint(shape->nodeTranslations, th, seq.baseTranslation, jt, Point3F(0.0f, 0.0f, 0.0f)));
         if (inS)
            applyScale(seq.scaleKind(), threadScale(*shape, th, js), delta);
         MatrixF current = nodeTransforms[U32(n)];
         // The delta is multiplied on the right, on top of the pose left by the non-blend threads
         // and earlier blend threads.
         MathOps::matrixMultiply(current, delta, nodeTransforms[U32(n)]);
      }
      // Advances only the ranks of masks that hold the node, also when the node lies before this
      // subshape. For a rotation mask of 1 and 4 and a translation mask of 4, node 4 uses rotation
      // rank 1 and translation rank 0.
      jr += inR;
      jt += inT;
      js += inS;
   }
}

// ---------------------------------------------------------------------------
// Transitions

namespace
{
   // The thread whose transition decides a node's channel.
   TSShapeThread* decidingThread(TSShapeThread* owner, const Vector<TSShapeThread*>& transitions, S32 node,
                                 ShapeBitSet TSShapeThread::*threadSet, ShapeBitSet ShapeSequence::*mask)
   {
      // The thread that drives the node comes first if it is in transition. Otherwise the first
      // transition thread that lists the node, in its own node set or in its sequence's mask,
      // decides; this also covers nodes that went back to the default pose and have no owner.
      if (owner && owner->inTransition)
         return owner;
      for (TSShapeThread* th : transitions)
         if ((th->*threadSet).test(node) || (th->sequence->*mask).test(node))
            return th;
      return nullptr;
   }
}

// Moves the scratch pose of nodes in transition from the snapshot toward the newly computed pose.
// At transitionPos 0 a translation equals the snapshot, at 1 the new pose.
void TSShapeInstance::blendTransitions(S32 a, S32 b)
{
   const ShapeBitSet& rotations = transitionRotationNodes;
   for (S32 n = rotations.start(); n < ShapeBitSet::BitCount && n < b; n = rotations.next(n))
   {
      // Nodes outside this subshape, or without a snapshot entry, keep the pose just computed.
      if (n < a || U32(n) >= snapshotRotations.size())
         continue;
      TSShapeThread* th = decidingThread(gRotationOwner[U32(n)], transitionThreads, n,
                                         &TSShapeThread::transitionRotationNodes, &ShapeSequence::rotationMask);
      if (!th)
         continue;
      QuaternionF out;
      interpolateQuat(snapshotRotations[U32(n)].toQuat(), gRotations[U32(n)], th->transitionPos, &out);
      gRotations[U32(n)] = out;
   }
   const ShapeBitSet& translations = transitionTranslationNodes;
   for (S32 n = translations.start(); n < ShapeBitSet::BitCount && n < b; n = translations.next(n))
   {
      if (n < a || U32(n) >= snapshotTranslations.size())
         continue;
      TSShapeThread* th = decidingThread(gTranslationOwner[U32(n)], transitionThreads, n,
                                         &TSShapeThread::transitionTranslationNodes, &ShapeSequence::translationMask);
      if (!th)
         continue;
      const Point3F from = snapshotTranslations[U32(n)];
      // From 2 toward 10 at transitionPos 0.25 gives 2 + 8 * 0.25 = 4.
      gTranslations[U32(n)] = from + (gTranslations[U32(n)] - from) * th->transitionPos;
   }
   if (!scaleAnimated)
      return;
   // Must be the kind animateNodes stored with, since it selects both the scratch array and the
   // snapshot array.
   const U32 kind = shapeScaleKind(*shape);
   const ShapeBitSet& scales = transitionScaleNodes;
   for (S32 n = scales.start(); n < ShapeBitSet::BitCount && n < b; n = scales.next(n))
   {
      if (n < a || U32(n) >= snapshotScaleFactors.size())
         continue;
      TSShapeThread* th = decidingThread(gScaleOwner[U32(n)], transitionThreads, n,
                                         &TSShapeThread::transitionScaleNodes, &ShapeSequence::scaleMask);
      if (!th)
         continue;
      const F32 k = th->transitionPos;
      if (kind == ShapeSequence::SequenceUniformScale)
      {
         const F32 from = snapshotUniformScales[U32(n)];
         gUniformScales[U32(n)] = from + (gUniformScales[U32(n)] - from) * k;
      }
      else if (kind == ShapeSequence::SequenceAlignedScale)
      {
         const Point3F from = snapshotScaleFactors[U32(n)];
         gAlignedScales[U32(n)] = from + (gAlignedScales[U32(n)] - from) * k;
      }
      else
      {
         ArbitraryScale& current = gArbitraryScales[U32(n)];
         const Point3F from = snapshotScaleFactors[U32(n)];
         current.factors = from + (current.factors - from) * k;
         QuaternionF out;
         interpolateQuat(snapshotScaleRotations[U32(n)].toQuat(), current.rotation, k, &out);
         current.rotation = out;
      }
   }
}

// Freezes the current scratch pose as the start of the transitions. The scratch arrays are shared
// by all instances, so they must still hold this instance's pose when it is called; animating
// another one in between overwrites them.
void TSShapeInstance::snapshotTransitions()
{
   if (transitionThreads.empty() || !shape)
      return;
   const U32 nodes = U32(shape->nodes.count);
   growScratch(nodes);
   // All five arrays get one entry per node, which is why blendTransitions can test a single size
   // for each channel. Only entries of nodes in transition are filled.
   snapshotRotations.setSize(nodes);
   snapshotTranslations.setSize(nodes);
   snapshotUniformScales.setSize(nodes);
   snapshotScaleFactors.setSize(nodes);
   snapshotScaleRotations.setSize(nodes);
   const U32 kind = shapeScaleKind(*shape);
   for (U32 n = 0; n < nodes; n++)
   {
      if (transitionRotationNodes.test(S32(n)))
         snapshotRotations[n].set(gRotations[n]);
      if (transitionTranslationNodes.test(S32(n)))
         snapshotTranslations[n] = gTranslations[n];
      if (!kind || !transitionScaleNodes.test(S32(n)))
         continue;
      if (kind == ShapeSequence::SequenceUniformScale)
         snapshotUniformScales[n] = gUniformScales[n];
      else if (kind == ShapeSequence::SequenceAlignedScale)
         snapshotScaleFactors[n] = gAlignedScales[n];
      else
      {
         snapshotScaleFactors[n] = gArbitraryScales[n].factors;
         snapshotScaleRotations[n].set(gArbitraryScales[n].rotation);
      }
   }
   for (TSShapeThread* th : transitionThreads)
      if (th->inTransition)
      {
         // What was already blended is now part of the snapshot, so each running transition
         // restarts at 0 with only its remaining time: 0.4 long at position 0.25 becomes 0.3. The
         // duration must be computed before the position is reset.
         th->transitionDuration = (1.0f - th->transitionPos) * th->transitionDuration;
         th->transitionPos = 0.0f;
      }
}

// ---------------------------------------------------------------------------
// Object states

void TSShapeInstance::animateVisibility(S32 ss)
{
   const S32 a = shape->subShapeFirstObject[ss];
   const S32 b = a + shape->subShapeObjectCount[ss];
   // Same scheme as in animateNodes: a set bit means settled. Objects that no thread animates take
   // their rest state, the others wait for the first thread that has them.
   ShapeBitSet v;
   v.setAll();
   for (TSShapeThread* th : threads)
      v.remove(th->sequence->visibilityMask);
   for (S32 i = a; i < b; i++)
      if (v.test(i))
         meshObjects[size_t(i)].visibility = shape->objectStates[i].visibility;
   for (TSShapeThread* th : threads)
   {
      const ShapeSequence& seq = *th->sequence;
      // State keys are stored for every member of this set, which can hold objects whose
      // visibility the sequence does not animate. The rank e therefore counts them all: with
      // members 2, 5 and 7, object 7 has rank 2 even if 5 is skipped.
      const ShapeBitSet u = seq.objectStateMembers();
      S32 e = 0;
      for (S32 o = u.start(); o < ShapeBitSet::BitCount && o < b; o = u.next(o), e++)
      {
         if (v.test(o) || !seq.visibilityMask.test(o) || size_t(o) >= meshObjects.size())
            continue;
         const ShapeObjectState rest = {1.0f, 0, 0};
         const F32 va = tableAtState(seq, e, th->key1, rest).visibility;
         const F32 vb = tableAtState(seq, e, th->key2, rest).visibility;
         // A change of nearly the full range is a switch, not a fade. From 1 to 0 the square is 1,
         // so the value jumps at keyPos 0.5; from 1 to 0.5 it is 0.25, so keyPos 0.5 gives 0.75.
         const F32 diff = va - vb;
         meshObjects[size_t(o)].visibility =
            diff * diff > 0.99f ? (th->keyPos < 0.5f ? va : vb) : va * (1.0f - th->keyPos) + vb * th->keyPos;
         v.set(o);
      }
   }
}

// Returns a reference, possibly to the fallback itself, so the fallback must outlive the use of
// the result.
const ShapeObjectState& TSShapeInstance::tableAtState(const ShapeSequence& seq, S32 rank, S32 key,
                                                       const ShapeObjectState& fallback) const
{
   const S32 index = seq.baseObjectState + rank * seq.keyframeCount + key;
   return index >= 0 && index < shape->objectStates.count ? shape->objectStates[index] : fallback;
}

void TSShapeInstance::animateFrames(S32 ss, bool meshFrames)
{
   const S32 a = shape->subShapeFirstObject[ss];
   const S32 b = a + shape->subShapeObjectCount[ss];
   // Mesh and material frames follow the same rules and differ only in the mask tested and the
   // field copied, so one function serves both.
   ShapeBitSet ShapeSequence::*mask = meshFrames ? &ShapeSequence::meshFrameMask : &ShapeSequence::materialFrameMask;
   ShapeBitSet v;
   v.setAll();
   for (TSShapeThread* th : threads)
      v.remove(th->sequence->*mask);
   for (S32 i = a; i < b; i++)
      if (v.test(i))
      {
         const ShapeObjectState& rest = shape->objectStates[i];
         if (meshFrames)
            meshObjects[size_t(i)].meshFrame = rest.meshFrame;
         else
            meshObjects[size_t(i)].materialFrame = rest.materialFrame;
      }
   for (TSShapeThread* th : threads)
   {
      const ShapeSequence& seq = *th->sequence;
      const ShapeBitSet u = seq.objectStateMembers();
      // Frames are whole numbers and cannot be mixed, so the nearer key is used; exactly 0.5 takes
      // key2.
      const S32 key = th->keyPos < 0.5f ? th->key1 : th->key2;
      S32 e = 0;
      for (S32 o = u.start(); o < ShapeBitSet::BitCount && o < b; o = u.next(o), e++)
      {
         if (v.test(o) || !(seq.*mask).test(o) || size_t(o) >= meshObjects.size())
            continue;
         const ShapeObjectState rest = {1.0f, 0, 0};
         const ShapeObjectState& state = tableAtState(seq, e, key, rest);
         if (meshFrames)
            meshObjects[size_t(o)].meshFrame = state.meshFrame;
         else
            meshObjects[size_t(o)].materialFrame = state.materialFrame;
         v.set(o);
      }
   }
}

void TSShapeInstance::animateDecalFrames(S32 ss)
{
   // The shape may have fewer decal ranges than subshapes; those without one have no decals to
   // set.
   if (ss >= shape->subShapeFirstDecal.count)
      return;
   const S32 a = shape->subShapeFirstDecal[ss];
   const S32 b = a + shape->subShapeDecalCount[ss];
   ShapeBitSet v;
   v.setAll();
   for (TSShapeThread* th : threads)
      v.remove(th->sequence->decalMask);
   // A decal without a rest state keeps the frame it had.
   for (S32 i = a; i < b; i++)
      if (v.test(i) && i < shape->decalStates.count)
         decalObjects[size_t(i)].frame = shape->decalStates[i].frame;
   for (TSShapeThread* th : threads)
   {
      const ShapeSequence& seq = *th->sequence;
      const S32 key = th->keyPos < 0.5f ? th->key1 : th->key2;
      S32 j = 0;
      // Decal states have their own table and mask, so the rank j counts members of decalMask
      // alone, unlike the object states above.
      for (S32 d = seq.decalMask.start(); d < ShapeBitSet::BitCount && d < b; d = seq.decalMask.next(d), j++)
      {
         if (v.test(d) || size_t(d) >= decalObjects.size())
            continue;
         const S32 index = seq.baseDecalState + j * seq.keyframeCount + key;
         // A key outside the table gives frame -1.
         decalObjects[size_t(d)].frame =
            index >= 0 && index < shape->decalStates.count ? shape->decalStates[index].frame : -1;
         v.set(d);
      }
   }
}

void TSShapeInstance::animateIflFrames()
{
   for (U32 k = 0; k < iflMaterialInstances.size(); k++)
   {
      IflMaterialInstance& inst = iflMaterialInstances[k];
      // Stays 0 for a material that no thread animates.
      inst.frame = 0;
      for (TSShapeThread* th : threads)
      {
         const ShapeSequence& seq = *th->sequence;
         if (!seq.iflMask.test(S32(k)))
            continue;
         const ShapeIflMaterial& mat = *inst.material;
         // Turns the thread's position, a fraction of the sequence, into a time on the material's
         // own clock. With duration 2, position 0.5 and toolBegin 3 this is 4.
         F32 t = seq.duration * th->pos + seq.toolBegin;
         const S32 count = mat.frameCount;
         const S32 first = mat.firstFrameTime;
         // Checks that the material's whole run of frame times lies inside the table before any of
         // it is read.
         const bool timesThere = count > 0 && first >= 0 && U32(first + count) <= shape->iflFrameTimes.size();
         // The frame times are running end times, so the last one is the length of the whole
         // cycle.
         const F32 c = timesThere ? shape->iflFrameTimes[U32(first + count - 1)] : 0.0f;
         if (0.0f < c && c < t)
            t -= c * std::trunc(t / c);
         // The last frame is the default, so the search need not test it. With end times 0.5, 1
         // and 2, time 0.7 finds frame 1, and time 1.5 passes both tests and stays at frame 2.
         S32 frame = count > 0 ? count - 1 : 0;
         if (timesThere)
            for (S32 i = 0; i + 1 < count; i++)
               if (t <= shape->iflFrameTimes[U32(first + i)])
               {
                  frame = i;
                  break;
               }
         inst.frame = frame;
         // The first thread in sorted order that has the material decides its frame.
         break;
      }
   }
   // The frames belong to the instance and not to one subshape, so the bit is cleared in every
   // word and other subshapes do not repeat the work.
   clearDirty(DirtyIflFrame);
}
