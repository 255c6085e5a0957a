// The structure check run after a shape file is assembled and before its
// derived data is built: every index a record holds must point inside the
// shape's tables, so the rest of the engine can follow them unchecked.
#include "ts/tsShape.h"

#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"

namespace
{
   // The arguments are 64 bits wide so that callers' products and the sum here cannot wrap at 32
   // bits. An empty range may start right at the end: first 5, count 0, size 5 passes, while first
   // 3, count 3, size 5 fails because 6 is past 5.
   bool inRange(S64 first, S64 count, S64 size)
   {
      return first >= 0 && count >= 0 && first + count <= size;
   }

   // The mask's end is treated as exclusive, so an end equal to the table size still passes.
   bool maskWithin(const ShapeBitSet& mask, S32 limit)
   {
      return mask.end() <= limit;
   }
}

// Stops at the first fault. Each failing return uses the comma operator to store a fixed text in
// *why and then yield false; on success *why is left alone.
bool TSShape::checkSequence(const ShapeSequence& seq, const char** why) const
{
   // Widened once here so that every keys-times-count product below is computed in 64 bits.
   const S64 keys = seq.keyframeCount;
   if (seq.nameIndex < 0 || seq.nameIndex >= S32(names.size()) || keys < 0)
      return *why = "a sequence's name or key count", false;
   if (!maskWithin(seq.rotationMask, nodes.count) || !maskWithin(seq.translationMask, nodes.count) ||
       !maskWithin(seq.scaleMask, nodes.count) || !maskWithin(seq.visibilityMask, objects.count) ||
       !maskWithin(seq.meshFrameMask, objects.count) || !maskWithin(seq.materialFrameMask, objects.count) ||
       !maskWithin(seq.decalMask, decals.count) || !maskWithin(seq.iflMask, iflMaterials.count))
      return *why = "a sequence mask names a missing node, object, decal or image-list material", false;
   // Keys are stored per masked node: 10 keyframes with 3 nodes in the rotation mask need 30
   // entries from baseRotation on.
   if (!inRange(seq.baseRotation, keys * seq.rotationMask.count(), nodeRotations.size()) ||
       !inRange(seq.baseTranslation, keys * seq.translationMask.count(), nodeTranslations.size()))
      return *why = "a sequence's node keys", false;
   const S64 scaleKeys = keys * seq.scaleMask.count();
   const U32 kind = seq.scaleKind();
   // A sequence without scale keys may carry any kind and base. With keys, the kind picks the
   // table, and kind 0 is refused because no table would hold them. Arbitrary scale keeps factors
   // and rotations in two parallel tables, so both must cover the same range.
   if (scaleKeys &&
       ((kind == ShapeSequence::SequenceUniformScale && !inRange(seq.baseScale, scaleKeys, nodeUniformScales.size())) ||
        (kind == ShapeSequence::SequenceAlignedScale && !inRange(seq.baseScale, scaleKeys, nodeAlignedScales.size())) ||
        (kind == ShapeSequence::SequenceArbitraryScale &&
         (!inRange(seq.baseScale, scaleKeys, nodeArbitraryScaleFactors.size()) ||
          !inRange(seq.baseScale, scaleKeys, nodeArbitraryScaleRotations.size()))) ||
        kind == 0))
      return *why = "a sequence's scale keys", false;
   if (!inRange(seq.baseObjectState, keys * seq.objectStateMembers().count(), objectStates.count) ||
       !inRange(seq.baseDecalState, keys * seq.decalMask.count(), decalStates.count))
      return *why = "a sequence's object or decal states", false;
   // Ground translations and rotations share one first index and count, so both tables have to be
   // long enough.
   if (!inRange(seq.firstGroundFrame, seq.groundFrameCount, groundTranslations.size()) ||
       !inRange(seq.firstGroundFrame, seq.groundFrameCount, groundRotations.size()) ||
       !inRange(seq.firstTrigger, seq.triggerCount, triggers.size()))
      return *why = "a sequence's ground frames or triggers", false;
   return true;
}

// The order of the checks matters: later loops index tables with ranges that earlier loops have
// already accepted. The first failure ends the check with its text in *why.
bool TSShape::checkStructure(const char** why) const
{
   const S32 nameCount = S32(names.size());
   auto nameOk = [nameCount](S32 index) { return index >= 0 && index < nameCount; };

   // Requiring a parent index below the node's own rules out loops in the hierarchy. Node 3 may
   // have parent -1 (none), 0, 1 or 2.
   for (S32 i = 0; i < nodes.count; i++)
      if (!nameOk(nodes[i].nameIndex) || nodes[i].parentIndex < -1 || nodes[i].parentIndex >= i)
         return *why = "a node's name or parent (parents come before children)", false;

   for (const ShapeObject& object : objects)
   {
      if (!nameOk(object.nameIndex) || object.nodeIndex < -1 || object.nodeIndex >= nodes.count ||
          !inRange(object.firstMesh, object.meshCount, meshes.count))
         return *why = "an object's name, node or meshes", false;
   }

   // The derived data walks every object's meshes, every subshape's objects
   // per detail level and every decal's meshes: ranges may overlap, so their
   // sums are bounded (real shapes stay far below).
   const S64 workLimit = S64(1) << 24;
   // Decal ranges have not been checked yet at this point, so a negative decal count adds zero
   // instead of lowering the sum; object counts are already known not to be negative.
   S64 work = 0;
   for (const ShapeObject& object : objects)
      work += object.meshCount;
   for (const ShapeDecal& decal : decals)
      work += decal.meshCount > 0 ? decal.meshCount : 0;
   // Must come before the nested loop below, which visits every mesh of every object and could
   // otherwise run very long when many objects share one large range.
   if (work > workLimit)
      return *why = "more objects and meshes than a shape holds", false;
   // The shared vertex buffer holds each object's largest frame.
   S64 vertexTotal = 0;
   for (const ShapeObject& object : objects)
   {
      S32 largest = 0;
      for (S32 k = 0; k < object.meshCount; k++)
      {
         if (meshes[object.firstMesh + k] && meshTypes[U32(object.firstMesh + k)] == DecalMeshType)
            return *why = "an object names a decal mesh", false;
         if (const TSMesh* mesh = meshAt(object.firstMesh + k))
            largest = mesh->vertsPerFrame > largest ? mesh->vertsPerFrame : largest;
      }
      // Only the largest mesh counts: an object whose meshes have 100, 60 and 20 vertices per
      // frame adds 100.
      vertexTotal += largest;
   }
   if (vertexTotal > (S64(1) << 26))
      return *why = "more vertices than a shape holds", false;

   // The largest index of each decal mesh, found once.
   Vector<S32> decalIndexEnd;
   // Kept per mesh slot so that decals sharing a mesh do not scan its indices again.
   decalIndexEnd.setSize(U32(meshes.count));
   for (S32 slot = 0; slot < meshes.count; slot++)
   {
      // An exclusive end: a highest index of 7 gives 8, and a mesh without indices gives 0.
      // Indices are stored signed but read as unsigned, so a stored -1 counts as 65535.
      S32 end = 0;
      if (meshes[slot] && meshTypes[U32(slot)] == DecalMeshType)
         for (S16 index : reinterpret_cast<const DecalMesh*>(meshes[slot])->indices)
            end = U16(index) + 1 > end ? U16(index) + 1 : end;
      decalIndexEnd[U32(slot)] = end;
   }
   for (const ShapeDecal& decal : decals)
   {
      if (!nameOk(decal.nameIndex) || decal.objectIndex < 0 || decal.objectIndex >= objects.count ||
          !inRange(decal.firstMesh, decal.meshCount, meshes.count))
         return *why = "a decal's name, object or meshes", false;
      const ShapeObject& object = objects[decal.objectIndex];
      for (S32 k = 0; k < decal.meshCount; k++)
      {
         const S32 slot = decal.firstMesh + k;
         if (!meshes[slot])
            continue;
         if (meshTypes[U32(slot)] != DecalMeshType)
            return *why = "a decal names a mesh that is not a decal mesh", false;
         // The decal's indices address the vertices of its object's mesh of
         // the same detail.
         const TSMesh* target = k < object.meshCount ? meshAt(object.firstMesh + k) : nullptr;
         // When the object has no mesh at this detail the limit is 0, so a decal mesh with any
         // index is refused and one without indices passes.
         const S32 limit = target && target->indexLimit() > 0 ? target->indexLimit() : 0;
         if (decalIndexEnd[U32(slot)] > limit)
            return *why = "a decal mesh indexes past its object's vertices", false;
      }
   }

   // Without a material list the count is 0, so any image-list material, and any primitive that
   // names a material, fails.
   const S32 materialCount = materialList ? S32(materialList->size()) : 0;
   for (const ShapeIflMaterial& ifl : iflMaterials)
      if (!nameOk(ifl.nameIndex) || ifl.materialSlot < 0 || ifl.materialSlot >= materialCount)
         return *why = "an image-list material's name or slot", false;

   for (S32 s = 0; s < subShapeFirstNode.count; s++)
      if (!inRange(subShapeFirstNode[s], subShapeNodeCount[s], nodes.count) ||
          !inRange(subShapeFirstObject[s], subShapeObjectCount[s], objects.count) ||
          !inRange(subShapeFirstDecal[s], subShapeDecalCount[s], decals.count))
         return *why = "a subshape's nodes, objects or decals", false;

   // Adds to the sum from above and stops as soon as the limit is passed, so overlapping subshape
   // ranges cannot make the check itself slow.
   for (S32 s = 0; s < subShapeFirstNode.count; s++)
      for (S32 o = subShapeFirstObject[s]; o < subShapeFirstObject[s] + subShapeObjectCount[s] && work <= workLimit; o++)
         work += objects[o].meshCount;
   // A subshape index past the table is only skipped here; the next loop refuses it.
   for (const ShapeDetail& detail : details)
      if (detail.subShape >= 0 && detail.subShape < subShapeFirstNode.count)
         work += subShapeObjectCount[detail.subShape];
   if (work > workLimit)
      return *why = "more detail levels, objects and meshes than a shape holds", false;

   // A negative subshape is allowed, since renderDetail draws such a level as a billboard; only
   // levels with a subshape need a valid object detail.
   for (const ShapeDetail& detail : details)
      if (!nameOk(detail.nameIndex) || detail.subShape >= subShapeFirstNode.count ||
          (detail.subShape >= 0 && detail.objectDetail < 0))
         return *why = "a detail level's name, subshape or object detail", false;

   // The tables need at least one entry per object and per decal; initInstance reads decal i's
   // starting frame from entry i.
   if (objectStates.count < objects.count || decalStates.count < decals.count)
      return *why = "the default object or decal states", false;
   for (const ShapeObjectState& state : objectStates)
      if (state.meshFrame < 0 || state.materialFrame < 0)
         return *why = "an object state's frame", false;

   for (S32 slot = 0; slot < meshes.count; slot++)
   {
      const TSMesh* mesh = meshAt(slot);
      if (!mesh)
         continue;
      // The material word holds flags as well as an index, so the index is masked out, and it is
      // ignored when NoMaterial is set.
      for (const MeshPrimitive& p : mesh->primitives)
         if (!(p.material & MeshPrimitive::NoMaterial) && S32(p.material & MeshPrimitive::MaterialMask) >= materialCount)
            return *why = "a primitive's material", false;
      if (meshTypes[U32(slot)] == SkinMeshType && !static_cast<const TSSkinMesh*>(mesh)->checkBones(nodes.count))
         return *why = "a skin's bone nodes", false;
   }

   for (const ShapeSequence& seq : sequences)
      if (!checkSequence(seq, why))
         return false;
   return true;
}
