/*
 * Converts packed rotations, handles the bit sets and sequence records, and derives a loaded
 * shape's working data. Sequence records are read in the layout of a given format version, then
 * note which kinds of state they animate. Once the tables are filled, init links nodes, objects
 * and decals into index-based sibling lists, works out fades, polygon counts and vertex buffer
 * starts, and ends with the translucency scan. The image-list step is separate: it appends frame
 * materials to the material list and repeats that scan. The last functions scale node matrices and
 * blend quaternions.
 */
#include "ts/tsShape.h"

#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"

#include <cstdio>
#include <cstring>

S32 TSShape::smReadVersion = TSShape::CurrentVersion;

// ---------------------------------------------------------------------------
// PackedQuat

QuaternionF PackedQuat::toQuat() const
{
   // The result is not renormalised, and because packing truncates, a unit rotation can come back
   // slightly shorter than unit length.
   return QuaternionF(F32(x) / 32767.0f, F32(y) / 32767.0f, F32(z) / 32767.0f, F32(w) / 32767.0f);
}

namespace
{
   S16 packComponent(F32 value)
   {
      // The test below is negated so that a NaN, for which > is false, enters that branch too and
      // becomes 0 instead of reaching the integer cast.
      F32 scaled = value * 32767.0f;
      // Out-of-range and non-number components are held at the limits.
      if (!(scaled > -32767.0f))
         return scaled != scaled ? 0 : -32767;
      if (scaled > 32767.0f)
         return 32767;
      // The cast drops the fraction: 0.5 scales to 16383.5 and is stored as 16383.
      return S16(scaled);
   }
}

void PackedQuat::set(const QuaternionF& q)
{
   x = packComponent(q.x);
   y = packComponent(q.y);
   z = packComponent(q.z);
   w = packComponent(q.w);
}

// ---------------------------------------------------------------------------
// ShapeBitSet

void ShapeBitSet::clearAll()
{
   for (U32& w : mWords)
      w = 0;
}

void ShapeBitSet::setAll()
{
   for (U32& w : mWords)
      w = 0xFFFFFFFFu;
}

void ShapeBitSet::set(S32 bit)
{
   // Bits outside 0..191 are ignored. Bit 37, for example, lies in word 1 (37 >> 5) at position 5
   // (37 & 31).
   if (bit >= 0 && bit < BitCount)
      mWords[bit >> 5] |= 1u << (bit & 31);
}

void ShapeBitSet::clear(S32 bit)
{
   if (bit >= 0 && bit < BitCount)
      mWords[bit >> 5] &= ~(1u << (bit & 31));
}

// Checks the whole words first, then the low bits of the word that n cuts through. For n = 40 that
// is word 0 and the low 8 bits of word 1.
bool ShapeBitSet::testAny(S32 n) const
{
   if (n <= 0)
      return false;
   if (n > BitCount)
      n = BitCount;
   S32 whole = n >> 5;
   for (S32 i = 0; i < whole; i++)
      if (mWords[i])
         return true;
   S32 rest = n & 31;
   // With n = 192, whole is 6, one past the last word; testing rest first keeps that word from
   // being read.
   return rest && (mWords[whole] & ((1u << rest) - 1)) != 0;
}

S32 ShapeBitSet::count() const
{
   S32 n = 0;
   for (U32 w : mWords)
      n += __builtin_popcount(w);
   return n;
}

void ShapeBitSet::intersect(const ShapeBitSet& other)
{
   for (S32 i = 0; i < WordCount; i++)
      mWords[i] &= other.mWords[i];
}

void ShapeBitSet::unite(const ShapeBitSet& other)
{
   for (S32 i = 0; i < WordCount; i++)
      mWords[i] |= other.mWords[i];
}

void ShapeBitSet::exclusiveOr(const ShapeBitSet& other)
{
   for (S32 i = 0; i < WordCount; i++)
      mWords[i] ^= other.mWords[i];
}

void ShapeBitSet::remove(const ShapeBitSet& other)
{
   for (S32 i = 0; i < WordCount; i++)
      mWords[i] &= ~other.mWords[i];
}

S32 ShapeBitSet::start() const
{
   // The zero test is also needed because __builtin_ctz is undefined for 0; the same holds for
   // __builtin_clz in end().
   for (S32 i = 0; i < WordCount; i++)
      if (mWords[i])
         return i * 32 + __builtin_ctz(mWords[i]);
   return BitCount;
}

S32 ShapeBitSet::end() const
{
   // With bit 37 as the highest, word 1 is 0x20 at its top, clz gives 26, and the result is 32 +
   // 32 - 26 = 38.
   for (S32 i = WordCount - 1; i >= 0; i--)
      if (mWords[i])
         return i * 32 + 32 - __builtin_clz(mWords[i]);
   return 0;
}

// Together with start() this walks the set bits in rising order until BitCount comes back; passing
// -1 gives the first set bit.
S32 ShapeBitSet::next(S32 pos) const
{
   pos++;
   if (pos < 0)
      pos = 0;
   while (pos < BitCount)
   {
      U32 w = mWords[pos >> 5] >> (pos & 31);
      if (w)
         return pos + __builtin_ctz(w);
      // Nothing is left in this word, so jump to the first bit of the following one: from 36, (36
      // | 31) + 1 = 64.
      pos = (pos | 31) + 1;
   }
   return BitCount;
}

bool ShapeBitSet::read(Stream& stream)
{
   // Words beyond the stored count are not in the stream, so they must be zero beforehand.
   clearAll();
   U32 dummy = 0, words = 0;
   stream.read(&dummy);
   stream.read(&words);
   // The count is checked before the loop, since a larger one would write past the six words.
   if (stream.getStatus() != Stream::StreamOk || words > WordCount)
      return false;
   for (U32 i = 0; i < words; i++)
      stream.read(&mWords[i]);
   return stream.getStatus() == Stream::StreamOk;
}

void ShapeBitSet::write(Stream& stream) const
{
   // Trailing zero words are left out: a set holding just bit 37 is written as 0, 2, word 0, word
   // 1, and an empty set as 0, 0.
   U32 words = 0;
   for (S32 i = 0; i < WordCount; i++)
      if (mWords[i])
         words = U32(i + 1);
   stream.write(U32(0));
   stream.write(words);
   for (U32 i = 0; i < words; i++)
      stream.write(mWords[i]);
}

bool ShapeBitSet::operator==(const ShapeBitSet& o) const
{
   for (S32 i = 0; i < WordCount; i++)
      if (mWords[i] != o.mWords[i])
         return false;
   return true;
}

// ---------------------------------------------------------------------------
// Sequences

bool ShapeSequence::read(Stream& s, S32 v, bool withName, S32* firstKey)
{
   *this = ShapeSequence();
   if (withName)
      s.read(&nameIndex);
   if (v >= 22)
      s.read(&flags);
   if (v > 16)
      s.read(&keyframeCount);
   else
   {
      // Versions up to 16 store two key numbers in place of a count, and the count is their
      // difference: 10 and 25 give 15. The first key goes to the caller, because the record has no
      // field for it.
      S32 first = 0, last = 0;
      s.read(&first);
      s.read(&last);
      keyframeCount = wrapAdd(last, -S64(first));
      if (firstKey)
         *firstKey = first;
   }
   s.read(&duration);
   if (v < 22)
   {
      // Before version 22 three booleans stand in place of the flags word. No scale kind can
      // result from them, so scaleKind() returns 0 for such a sequence.
      bool blend = false, cyclic = false, pathMotion = false;
      s.read(&blend);
      s.read(&cyclic);
      s.read(&pathMotion);
      flags = (blend ? SequenceBlend : 0) | (cyclic ? SequenceCyclic : 0) | (pathMotion ? SequencePathMotion : 0);
   }
   s.read(&priority);
   s.read(&firstGroundFrame);
   s.read(&groundFrameCount);
   if (v > 21)
   {
      s.read(&baseRotation);
      s.read(&baseTranslation);
      s.read(&baseScale);
      s.read(&baseObjectState);
      s.read(&baseDecalState);
   }
   else if (v >= 17)
   {
      // Versions 17 to 21 have one base for both rotation and translation keys, in step with the
      // single mask copied to translationMask below. Older versions leave the bases at 0 here.
      s.read(&baseRotation);
      baseTranslation = baseRotation;
      s.read(&baseObjectState);
      s.read(&baseDecalState);
   }
   if (v >= 9)
   {
      s.read(&firstTrigger);
      s.read(&triggerCount);
   }
   if (v >= 8)
      s.read(&toolBegin);

   // Sets have a variable length, so after a malformed one the next position is unknown; each ok
   // && stops further sets from being read.
   bool ok = rotationMask.read(s);
   if (v > 21)
      ok = ok && translationMask.read(s) && scaleMask.read(s);
   else
      translationMask = rotationMask;
   // Versions below 17 carry two sets that are not kept. They must still be read, at exactly these
   // two places, for the sets after them to line up.
   ShapeBitSet dropped;
   if (v < 17)
      ok = ok && dropped.read(s);
   if (v > 10)
      ok = ok && decalMask.read(s);
   if (v > 5)
      ok = ok && iflMask.read(s);
   ok = ok && visibilityMask.read(s) && meshFrameMask.read(s) && materialFrameMask.read(s);
   if (v < 17)
      ok = ok && dropped.read(s);
   // The dirty flags are not part of the stream, so they are derived from the masks just read.
   computeDirtyFlags();
   return ok && s.getStatus() == Stream::StreamOk;
}

// The field order must match what read() expects for version 24 with withName set; a change on one
// side needs the same change on the other.
void ShapeSequence::write(Stream& s) const
{
   s.write(nameIndex);
   s.write(flags);
   s.write(keyframeCount);
   s.write(duration);
   s.write(priority);
   s.write(firstGroundFrame);
   s.write(groundFrameCount);
   s.write(baseRotation);
   s.write(baseTranslation);
   s.write(baseScale);
   s.write(baseObjectState);
   s.write(baseDecalState);
   s.write(firstTrigger);
   s.write(triggerCount);
   s.write(toolBegin);
   rotationMask.write(s);
   translationMask.write(s);
   scaleMask.write(s);
   decalMask.write(s);
   iflMask.write(s);
   visibilityMask.write(s);
   meshFrameMask.write(s);
   materialFrameMask.write(s);
}

void ShapeSequence::computeDirtyFlags()
{
   dirtyFlags = 0;
   if (!rotationMask.empty() || !translationMask.empty() || !scaleMask.empty())
      dirtyFlags |= DirtyTransforms;
   if (!visibilityMask.empty())
      dirtyFlags |= DirtyVisibility;
   if (!meshFrameMask.empty())
      dirtyFlags |= DirtyMeshFrame;
   if (!materialFrameMask.empty())
      dirtyFlags |= DirtyMaterialFrame;
   if (!decalMask.empty())
      dirtyFlags |= DirtyDecal;
   if (!iflMask.empty())
      dirtyFlags |= DirtyIfl;
}

// The first match wins, so flags holding both the aligned and arbitrary bits (0x06) give aligned.
U32 ShapeSequence::scaleKind() const
{
   if (flags & SequenceUniformScale)
      return SequenceUniformScale;
   if (flags & SequenceAlignedScale)
      return SequenceAlignedScale;
   if (flags & SequenceArbitraryScale)
      return SequenceArbitraryScale;
   return 0;
}

ShapeBitSet ShapeSequence::objectStateMembers() const
{
   ShapeBitSet u = meshFrameMask;
   u.unite(materialFrameMask);
   u.unite(visibilityMask);
   return u;
}

// ---------------------------------------------------------------------------
// TSShape

TSShape::TSShape() = default;

// Runs the destructors by hand without freeing memory, so it must come before memoryBlock is
// released; both the meshes and the pointer table live there. Cleared slots keep a repeated call
// from destroying a mesh twice.
void TSShape::destroyMeshes()
{
   // Decal meshes and empty slots need nothing; the TSMesh kinds were built
   // in place in the block.
   for (S32 i = 0; i < meshes.count && U32(i) < meshTypes.size(); i++)
   {
      U8 type = meshTypes[U32(i)];
      if (meshes[i] && type != DecalMeshType && type != NullMeshType)
         meshes[i]->~TSMesh();
      meshes[i] = nullptr;
   }
}

TSShape::~TSShape()
{
   delete materialList;
   materialList = nullptr;
   if (memoryBlock)
      destroyMeshes();
   deleteBillboardDetails();
   V_FREE(memoryBlock);
   memoryBlock = nullptr;
   // The free function is an extension entry, called just when its table entry is marked as
   // present.
   if (vertexBuffer != -1 && gGLEntries[GLE_glFreeVertexBufferEXT].lib)
      glFreeVertexBufferEXT(vertexBuffer);
   if (vertexBufferCallback != -1)
      TextureManager::unregisterEventCallback(vertexBufferCallback);
}

// Besides the slot range this checks the type code, so a decal slot's pointer is never handed out
// as a TSMesh.
TSMesh* TSShape::meshAt(S32 slot) const
{
   if (slot < 0 || slot >= meshes.count || U32(slot) >= meshTypes.size())
      return nullptr;
   U8 type = meshTypes[U32(slot)];
   return type == DecalMeshType || type == NullMeshType ? nullptr : meshes[slot];
}

// A linear search that ignores case and returns the first match. The index it yields is what the
// other lookups compare, as they match on name index and not on text.
S32 TSShape::lookupName(const char* text) const
{
   if (!text)
      return -1;
   for (U32 i = 0; i < names.size(); i++)
      if (names[i] && strCompareNoCase(names[i], text) == 0)
         return S32(i);
   return -1;
}

S32 TSShape::lookupSequence(S32 nameIndex) const
{
   for (U32 i = 0; i < sequences.size(); i++)
      if (sequences[i].nameIndex == nameIndex)
         return S32(i);
   return -1;
}

S32 TSShape::lookupNode(S32 nameIndex) const
{
   for (S32 i = 0; i < nodes.count; i++)
      if (nodes[i].nameIndex == nameIndex)
         return i;
   return -1;
}

S32 TSShape::lookupDetail(S32 nameIndex) const
{
   for (S32 i = 0; i < details.count; i++)
      if (details[i].nameIndex == nameIndex)
         return i;
   return -1;
}

// Can run again on the same shape: the list heads, links and totals are reset before being
// rebuilt. It relies on the parent, node, object and subshape indices already being within their
// tables.
void TSShape::init()
{
   // 1 - 3. Lists in index order, each appended at its tail (the last entry
   // of each list is kept aside, so long lists cost no walks).
   Vector<S32> tail;
   // An owner's tail entry is read only when its head is set, which means this pass has already
   // written it. That is why tail needs no clearing between the passes.
   auto append = [&tail](S32& head, S32 owner, S32 item, auto next) {
      if (head < 0)
         head = item;
      else
         next(tail[U32(owner)]) = item;
      tail[U32(owner)] = item;
   };
   for (ShapeNode& node : nodes)
      node.firstObject = node.firstChild = node.nextSibling = -1;
   tail.setSize(U32(nodes.count));
   for (S32 i = 0; i < nodes.count; i++)
   {
      S32 parent = nodes[i].parentIndex;
      if (parent >= 0)
         append(nodes[parent].firstChild, parent, i, [this](S32 n) -> S32& { return nodes[n].nextSibling; });
   }
   for (ShapeObject& object : objects)
      object.nextSibling = object.firstDecal = -1;
   for (S32 i = 0; i < objects.count; i++)
   {
      S32 node = objects[i].nodeIndex;
      if (node >= 0)
         append(nodes[node].firstObject, node, i, [this](S32 o) -> S32& { return objects[o].nextSibling; });
   }
   for (ShapeDecal& decal : decals)
      decal.nextSibling = -1;
   tail.setSize(U32(objects.count));
   for (S32 i = 0; i < decals.count; i++)
   {
      // Unlike parents and nodes, the owner is not tested for -1, so each decal must name an
      // existing object.
      S32 object = decals[i].objectIndex;
      append(objects[object].firstDecal, object, i, [this](S32 d) -> S32& { return decals[d].nextSibling; });
   }
   // 4. The most general scale kind of the sequences. Whether the image
   // lists were read stays: they are read once per shape.
   flags &= ShapeIflLoaded;
   for (const ShapeSequence& seq : sequences)
   {
      U32 kind = seq.flags & ShapeSequence::SequenceScaleKinds;
      // The kinds are compared as numbers, and the larger replaces the smaller instead of being
      // merged: uniform (1) followed by arbitrary (4) leaves 4.
      if (kind > (flags & ScaleKinds))
         flags = (flags & ~U32(ScaleKinds)) | kind;
   }
   // 5. Fades between detail levels.
   for (S32 d = 0; d < details.count; d++)
   {
      // The order of the tests matters: the end-of-table check comes before each look at details[d
      // + 1], which would otherwise run past the last level.
      if (details[d].size < 0.0f)
         alphaIn[d] = alphaOut[d] = 0.0f;
      else if (d + 1 == details.count || details[d + 1].size < 0.0f)
      {
         alphaIn[d] = 0.0f;
         alphaOut[d] = -1.0f;
      }
      else if (details[d + 1].subShape < 0)
      {
         alphaIn[d] = 0.15f;
         alphaOut[d] = 0.1f;
      }
      else
         alphaIn[d] = alphaOut[d] = -1.0f;
   }
   // 6. Polygon counts.
   for (ShapeDetail& detail : details)
   {
      if (detail.subShape < 0)
         continue;
      S32 first = subShapeFirstObject[detail.subShape];
      S32 end = first + subShapeObjectCount[detail.subShape];
      // Summed in 64 bits and capped below, so a huge total cannot turn negative in the 32-bit
      // field.
      S64 count = 0;
      for (S32 o = first; o < end; o++)
      {
         const ShapeObject& object = objects[o];
         if (object.meshCount > detail.objectDetail)
            if (TSMesh* mesh = meshAt(object.firstMesh + detail.objectDetail))
               count += mesh->getPolyCount();
      }
      detail.polyCount = count > 0x7FFFFFFF ? 0x7FFFFFFF : S32(count);
   }
   // 7. Starts in the shared vertex buffer.
   vertexTotal = 0;
   for (S32 o = 0; o < objects.count; o++)
   {
      // All meshes of one object get the same start, and the object reserves room for its largest.
      // With meshes of 100 and 40 vertices at start 0, both begin at 0 and the next object begins
      // at 100.
      S32 largest = 0;
      for (S32 k = 0; k < objects[o].meshCount; k++)
         if (TSMesh* mesh = meshAt(objects[o].firstMesh + k))
         {
            mesh->vertexBufferStart = vertexTotal;
            if (mesh->vertsPerFrame > largest)
               largest = mesh->vertsPerFrame;
         }
      vertexTotal += largest;
   }
   // 8.
   scanTranslucency();
}

void TSShape::scanTranslucency()
{
   // Which meshes draw a translucent material, each mesh looked at once.
   const U32 maps = TSMaterialList::UsedAsDetailMap | TSMaterialList::UsedAsBumpMap | TSMaterialList::UsedAsReflectanceMap;
   Vector<U8> translucent;
   translucent.setSize(U32(meshes.count));
   for (S32 slot = 0; slot < meshes.count; slot++)
   {
      translucent[U32(slot)] = 0;
      const TSMesh* mesh = meshAt(slot);
      if (!mesh || !materialList)
         continue;
      for (const MeshPrimitive& p : mesh->primitives)
      {
         if (p.material & MeshPrimitive::NoMaterial)
            continue;
         U32 f = materialList->getFlags(p.material & MeshPrimitive::MaterialMask);
         // Materials used as detail, bump or reflectance maps do not count, even when they are
         // flagged translucent.
         if (!(f & maps) && (f & TSMaterialList::Translucent))
         {
            translucent[U32(slot)] = 1;
            break;
         }
      }
   }
   for (S32 ss = 0; ss < subShapeFirstObject.count; ss++)
   {
      S32 first = subShapeFirstObject[ss];
      S32 end = first + subShapeObjectCount[ss];
      // The end index stands for "none": a subshape with first object 3 and 4 objects keeps 7
      // unless a translucent mesh is found.
      subShapeFirstTranslucentObject[ss] = end;
      bool found = false;
      for (S32 o = first; o < end && !found; o++)
         for (S32 k = 0; k < objects[o].meshCount && !found; k++)
            if (translucent[U32(objects[o].firstMesh + k)])
            {
               subShapeFirstTranslucentObject[ss] = o;
               flags |= ShapeHasTranslucency;
               found = true;
            }
   }
}

// ---------------------------------------------------------------------------
// Image-list materials

void TSShape::initIflMaterials(const char* path)
{
   // A second run would append the same frame materials and times again.
   if (flags & ShapeIflLoaded)
      return;
   for (ShapeIflMaterial& ifl : iflMaterials)
   {
      // Frames are appended to the material list, so its present size is the index the first one
      // will get.
      ifl.firstFrame = materialList ? S32(materialList->size()) : 0;
      ifl.firstFrameTime = S32(iflFrameTimes.size());
      ifl.frameCount = 0;
      U32 accumulated = 0;

      // The name is shared (interned): the separators are turned in a copy.
      char fileName[256];
      ResourceManager::joinPath(fileName, sizeof(fileName), path, nameAt(ifl.nameIndex));
      for (char* c = fileName; *c; c++)
         if (*c == '\\')
            *c = '/';
      Stream* stream = gResourceManager ? gResourceManager->openFile(fileName) : nullptr;
      if (!stream || stream->getStatus() != Stream::StreamOk || !materialList)
      {
         // Without a readable list the material falls back to its own placeholder slot with zero
         // frames, and the other materials are still processed.
         ifl.firstFrame = ifl.materialSlot;
         if (stream)
            gResourceManager->disposeStream(stream);
         continue;
      }
      while (stream->getStatus() == Stream::StreamOk)
      {
         char line[512];
         stream->readTextLine(line, sizeof(line));
         // A last line without a line break may arrive together with the end-of-stream status, so
         // that status still lets the line be used; the loop condition then ends the reading.
         if (stream->getStatus() != Stream::StreamOk && stream->getStatus() != Stream::StreamEOS)
            break;
         for (char* c = line; *c; c++)
            if (*c == '\t')
               *c = ' ';
         char* name = line;
         while (*name == ' ')
            name++;
         char* rest = strFindChar(name, ' ');
         if (rest)
         {
            *rest++ = 0;
            while (*rest == ' ')
               rest++;
         }
         if (!*name)
            continue;
         S32 duration = rest ? strToInt(rest) : 0;
         // A missing, zero or non-numeric duration counts as one tick, so the frame still takes up
         // time.
         if (duration == 0)
            duration = 1;
         // The name is cut at its first dot, so "a.b.png" becomes "a".
         if (char* dot = strFindChar(name, '.'))
            *dot = 0;
         materialList->addMaterial(name, TSMaterialList::IflFrame, -1, -1, -1, 1.0f, 1.0f);
         accumulated += U32(duration);
         // Stores the running end time of each frame in seconds, at 30 ticks per second: durations
         // 2, 1 and 3 give 2/30, 3/30 and 6/30. The sum restarts for each material.
         iflFrameTimes.push_back(F32(accumulated) * (1.0f / 30.0f));
         ifl.frameCount++;
      }
      gResourceManager->disposeStream(stream);
   }
   scanTranslucency();
   // Set even when some lists could not be opened, so those are not tried again.
   flags |= ShapeIflLoaded;
}

// ---------------------------------------------------------------------------
// Node transforms

void TSShape::applyUniformScale(F32 scale, MatrixF& mat)
{
   MathOps::matrixScale(mat, Point3F(scale, scale, scale));
}

void TSShape::applyAlignedScale(const Point3F& scale, MatrixF& mat)
{
   MathOps::matrixScale(mat, scale);
}

// Builds rotation x scale x inverse rotation, which stretches along the rotated axes without
// leaving any rotation behind, and applies it on the right of mat. With equal factors it reduces
// to a uniform scale.
void TSShape::applyArbitraryScale(const ::ArbitraryScale& scale, MatrixF& mat)
{
   MatrixF rotation;
   scale.rotation.toMatrix(&rotation);
   MatrixF inverse = rotation;
   MathOps::matrixInverse(inverse);
   MatrixF scaled = rotation;
   MathOps::matrixScale(scaled, scale.factors);
   MatrixF rsr;
   MathOps::matrixMultiply(scaled, inverse, rsr);
   MatrixF result;
   MathOps::matrixMultiply(mat, rsr, result);
   mat = result;
}

void interpolateQuat(const QuaternionF& a, const QuaternionF& b, F32 t, QuaternionF* out)
{
   F32 ax = a.x, ay = a.y, az = a.z, aw = a.w;
   // q and -q are the same rotation, so a negative dot product is turned positive by flipping a;
   // the blend then takes the shorter way round.
   if (ax * b.x + ay * b.y + az * b.z + aw * b.w < 0.0f)
   {
      ax = -ax;
      ay = -ay;
      az = -az;
      aw = -aw;
   }
   F32 qx = ax + (b.x - ax) * t;
   F32 qy = ay + (b.y - ay) * t;
   F32 qz = az + (b.z - az) * t;
   F32 qw = aw + (b.w - aw) * t;
   // s is the squared length of the blend, and k approximates 1 / sqrt(s) with one of two
   // quadratics, avoiding a square root. For unit inputs s stays between 0.5 and 1; at s = 1, k is
   // about 1.00004. Inputs far from unit length would fall outside the fitted range.
   F32 s = qx * qx + qy * qy + qz * qz + qw * qw;
   F32 k = s < 0.857f ? F32(s * (s * 0.699368 - 1.819985) + 2.126369)
                      : F32(s * (s * 0.454012 - 1.403517) + 1.949542);
   out->set(qx * k, qy * k, qz * k, qw * k);
}
