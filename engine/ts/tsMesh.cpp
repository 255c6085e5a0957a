/*
 * Reads meshes from a shape's stream into one memory block, checks them, writes them back, and
 * changes their vertices for detail morphing and skinning. Loading starts with resetShareTables;
 * then, slot by slot, setAssemblySlot, assemble and recordShared let later meshes borrow an
 * earlier one's arrays. The assemble methods also run as a sizing pass without a destination, so
 * array contents are checked only when there is one. Each flatten writes its fields in the order
 * the matching assemble reads them, so the two must change together. Morphing and skinning take
 * their inputs from gShapeRenderState, and skins share file-level scratch arrays.
 */
#include "ts/tsMesh.h"

#include "math/mMathFn.h"
#include "ts/tsRenderState.h"
#include "ts/tsShapeAlloc.h"

#include <cmath>
#include <cstring>
#include <limits>

// These sizes are load-bearing: arrays are copied as raw words straight into typed storage, and
// the word counts passed to readWords (3 for a point, 2 for a texture point, 8 for a cluster, 16
// for a matrix) must match the C++ types.
static_assert(sizeof(MeshPrimitive) == 8, "primitives are 8 bytes in the block");
static_assert(sizeof(MeshCluster) == 32, "clusters are 8 words");
static_assert(sizeof(MatrixF) == 64, "bone transforms are 16 floats");
static_assert(sizeof(Point3F) == 12 && sizeof(Point2F) == 8, "points are packed floats");

// Shared by all meshes: morphing saves vertices in its scratch arrays, and skinning reads its node
// transforms.
ShapeRenderState gShapeRenderState;

namespace
{
   // The radius as the file's integer, truncated. A radius outside the
   // integer's range (a damaged file's, or one grown from huge vertices) is
   // written as the nearest integer, and one that is no number as 0.
   S32 radiusWord(F32 radius)
   {
      // Only a NaN differs from itself, and converting one to an integer is undefined behaviour,
      // so it is caught before the cast.
      if (!(radius == radius))
         return 0;
      // The limit is 2^31, which F32 holds exactly, while 2147483647 would round up to it. The
      // largest F32 below it is 2147483520, which fits, so whatever passes both tests can be cast.
      if (radius >= 2147483648.0f)
         return std::numeric_limits<S32>::max();
      if (radius <= -2147483648.0f)
         return std::numeric_limits<S32>::min();
      return S32(radius);
   }

   // What a mesh read so far lends to the lower-detail meshes that name it as
   // their parent. For a skin, verts and normals are its initial ones.
   struct ShareEntry
   {
      // False after resetShareTables until recordShared fills the slot; parentEntry refuses the
      // entry until then.
      bool loaded;
      bool skin;
      // The pointers here and below refer to arrays the recorded mesh uses; the table owns none of
      // them.
      Point3F* verts;
      S32 vertCount;
      Point2F* tverts;
      S32 tvertCount;
      Point3F* normals;
      S32 normalCount;
      MatrixF* boneTransforms;
      S32 boneCount;
      // Three parallel arrays of weightCount entries: entry w gives a vertex, a bone and the
      // weight between them.
      S32* weightVertices;
      S32* weightBones;
      F32* boneWeights;
      S32 weightCount;
      S32* boneNodes;
      S32 nodeCount;
   };

   Vector<ShareEntry> gShareTable;
   // The slot being assembled: a parent must come before it.
   S32 gAssemblySlot = 0;

   // Finds the arrays a child may borrow, or null. The parent must be in a lower slot than the one
   // being assembled, so slot 5 may name 0 to 4 but not itself or 6; this also rules out parent
   // loops.
   const ShareEntry* parentEntry(S32 parent)
   {
      if (parent < 0 || parent >= gAssemblySlot || U32(parent) >= gShareTable.size())
         return nullptr;
      const ShareEntry& e = gShareTable[U32(parent)];
      return e.loaded ? &e : nullptr;
   }

   // Reads n items of `words` words each into the block (or a view in the
   // sizing pass).
   template <class T>
   bool readWords(ShapeAllocator& alloc, S32 n, S32 words, BlockArray<T>& out)
   {
      // Dividing what is left, instead of multiplying n, keeps a huge count from overflowing. With
      // 10 words left and 3 words per item, n may be at most 3.
      if (n < 0 || U32(n) > alloc.left32() / U32(words))
      {
         alloc.fail();
         return false;
      }
      out.set(static_cast<T*>(alloc.copyToShape32(n * words)), n);
      return !alloc.failed();
   }

   // An array the parent lends: the child's count must not pass the parent's.
   template <class T>
   bool borrow(ShapeAllocator& alloc, T* parentData, S32 parentCount, S32 n, BlockArray<T>& out)
   {
      // Nothing is read from the stream and no block space is used: the child points at the
      // parent's data. A smaller count takes the first n entries. A write through either mesh's
      // array, such as a morph, shows in both.
      if (n < 0 || n > parentCount)
      {
         alloc.fail();
         return false;
      }
      out.set(parentData, n);
      return true;
   }

   // One normal per vertex, the parent's or read; from version 22 the file
   // follows them with one encoded byte each, stepped over (the float normals
   // are used).
   bool readNormals(ShapeAllocator& alloc, const ShareEntry* parent, S32 count, BlockArray<Point3F>& out)
   {
      // A child has neither float normals nor encoded bytes in the stream, so nothing is stepped
      // over here; flatten leaves both out for a child too.
      if (parent)
         return borrow(alloc, parent->normals, parent->normalCount, count, out);
      if (!readWords(alloc, count, 3, out))
         return false;
      return TSShape::smReadVersion < 22 || alloc.view8(count);
   }

   // Nine floats (box minimum, box maximum, center) and then the radius as an integer. The floats
   // go through a local array, so a failed copy leaves the caller's bounds untouched.
   bool readBounds(ShapeAllocator& alloc, Box3F& bounds, Point3F& center, F32& radius)
   {
      F32 b[9];
      if (!alloc.copy32(b, 9))
         return false;
      bounds = Box3F(b[0], b[1], b[2], b[3], b[4], b[5]);
      center.set(b[6], b[7], b[8]);
      radius = F32(alloc.get32());
      return !alloc.failed();
   }

   // Primitives (start, count pairs in the 16-bit part, material words in the
   // 32-bit part) and indices, copied with strips of fewer than three indices
   // dropped and triangle lists cut to whole triangles; starts renumbered.
   bool readPrimitives(ShapeAllocator& alloc, BlockArray<MeshPrimitive>& primitives, BlockArray<S16>& indices)
   {
      // Works in two passes over views of the source: the first validates and counts what is kept,
      // so that exactly that much can be reserved; the second copies.
      S32 p = alloc.getCount();
      // The unsigned comparison also refuses a negative count, which becomes a value of at least
      // 2^31. Halving what is left accounts for the two 16-bit words of each primitive without
      // overflow.
      if (U32(p) > alloc.left16() / 2)
      {
         alloc.fail();
         return false;
      }
      const S16* pairs = alloc.view16(p * 2);
      const U32* materials = alloc.view32(p);
      S32 n = alloc.getCount();
      const S16* source = alloc.view16(n);
      if (alloc.failed())
         return false;

      S32 keptPrims = 0;
      S64 keptIndices = 0;
      for (S32 i = 0; i < p; i++)
      {
         // Starts and counts are stored in signed 16-bit fields but used as unsigned, so a stored
         // -1 means 65535. Their sum is at most 131070 and cannot wrap in a U32.
         U32 start = U16(pairs[i * 2]);
         U32 count = U16(pairs[i * 2 + 1]);
         U32 kind = materials[i] >> MeshPrimitive::KindShift;
         if (start + count > U32(n) || kind > MeshPrimitive::Strip)
         {
            alloc.fail();
            return false;
         }
         // A strip of 2 indices is dropped, and a triangle list of 8 is cut to 6. A triangle list
         // of 2 is cut to 0 but still kept as an empty primitive.
         if (kind == MeshPrimitive::Strip && count < 3)
            continue;
         else if (kind == MeshPrimitive::Triangles)
            count -= count % 3;
         keptPrims++;
         keptIndices += count;
      }
      // Starts are 16-bit: the kept indices must fit.
      if (keptIndices > 0xFFFF + 1)
      {
         alloc.fail();
         return false;
      }

      MeshPrimitive* outPrims = static_cast<MeshPrimitive*>(alloc.reserveBytes(U64(keptPrims) * sizeof(MeshPrimitive)));
      S16* outIndices = static_cast<S16*>(alloc.reserve16(S32(keptIndices)));
      if (alloc.failed())
         return false;
      // Without storage there is nothing to fill, but the counts are still set below. Callers must
      // therefore not walk the arrays until the allocator has a destination.
      if (outPrims)
      {
         S32 at = 0;
         U32 next = 0;
         // The drop and cut rules must stay identical to those of the counting pass, or the copy
         // would run past the space reserved from its totals.
         for (S32 i = 0; i < p; i++)
         {
            U32 start = U16(pairs[i * 2]);
            U32 count = U16(pairs[i * 2 + 1]);
            U32 kind = materials[i] >> MeshPrimitive::KindShift;
            if (kind == MeshPrimitive::Strip && count < 3)
               continue;
            if (kind == MeshPrimitive::Triangles)
               count -= count % 3;
            // Kept runs are packed end to end. Triangles at 10 with 8 indices, then a strip at 30
            // with 4, become start 0 with 6 and start 6 with 4.
            outPrims[at].start = S16(U16(next));
            outPrims[at].count = S16(U16(count));
            outPrims[at].material = materials[i];
            if (count)
               std::memcpy(outIndices + next, source + start, size_t(count) * 2);
            next += count;
            at++;
         }
      }
      primitives.set(outPrims, keptPrims);
      indices.set(outIndices, S32(keptIndices));
      return true;
   }

   // Checks the runs only against the index array, not the index values, which checkPrimitives
   // does for meshes that own vertices.
   bool primitivesInRange(const BlockArray<MeshPrimitive>& primitives, const BlockArray<S16>& indices)
   {
      for (const MeshPrimitive& p : primitives)
         if (U32(U16(p.start)) + U16(p.count) > U32(indices.count) || p.kind() > MeshPrimitive::Strip)
            return false;
      return true;
   }

   // Frame f of an array of `perFrame` entries per frame exists in count.
   bool frameFits(S32 frame, S32 perFrame, S32 count)
   {
      // Frames lie end to end, so frame f needs (f + 1) * perFrame entries. With 100 per frame and
      // 250 entries, frame 1 needs 200 and fits, while frame 2 needs 300 and does not. The 64-bit
      // product cannot overflow.
      return frame >= 0 && (S64(frame) + 1) * perFrame <= S64(count);
   }

   // The 256 directions of encoded normals: a spiral of even spacing over the
   // sphere, computed once in double precision.
   struct NormalTable
   {
      Point3F directions[256];
      NormalTable()
      {
         const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
         for (int i = 0; i < 256; i++)
         {
            // Heights are the middles of 256 equal bands, from 0.99609375 at index 0 down to
            // -0.99609375 at 255, so no direction sits on a pole. The circle radius r at that
            // height gives each direction unit length.
            double z = 1.0 - (i + 0.5) * (2.0 / 256.0);
            double r = std::sqrt(1.0 - z * z);
            double a = golden * i;
            directions[i].set(F32(r * std::cos(a)), F32(r * std::sin(a)), F32(z));
         }
      }
   };

   // Built on the first call, so it does not depend on the order in which global objects are
   // initialized. Encoding and decoding use this one table, so changing its formula changes what
   // existing bytes mean.
   const NormalTable& normalTable()
   {
      static const NormalTable table;
      return table;
   }

   // Skin update scratch.
   Vector<MatrixF> gBoneMatrices;
   // Shared by all skins and only ever grown. A skin's verts and normals point in here after
   // updateSkin, so they must be used before another skin is updated.
   Vector<Point3F> gSkinVerts;
   Vector<Point3F> gSkinNormals;

   // Estimates 1/sqrt(x) from the float's bit pattern, then refines it with one Newton step. For x
   // = 1 the estimate is about 0.966 and the result about 0.998. x must be positive. The memcpy
   // calls reinterpret the bits without breaking aliasing rules.
   F32 fastInverseSqrt(F32 x)
   {
      S32 bits;
      std::memcpy(&bits, &x, 4);
      bits = 0x5F375A84 - (bits >> 1);
      F32 y;
      std::memcpy(&y, &bits, 4);
      return y * (1.5f - 0.5f * x * y * y);
   }
}

// ---------------------------------------------------------------------------
// Share tables

void TSMesh::resetShareTables(S32 slots)
{
   // Must run before a shape's meshes are assembled. Clearing every entry drops the pointers into
   // an earlier shape's block and marks each slot as not loaded; a negative slot count gives an
   // empty table.
   gShareTable.setSize(U32(slots > 0 ? slots : 0));
   if (gShareTable.size())
      std::memset(static_cast<void*>(gShareTable.address()), 0, sizeof(ShareEntry) * gShareTable.size());
}

// Call after this mesh has been assembled, since it stores the array pointers as they are now. A
// slot outside the table is ignored, and a child naming it will then fail to assemble.
void TSMesh::recordShared(S32 slot) const
{
   if (slot < 0 || U32(slot) >= gShareTable.size())
      return;
   ShareEntry& e = gShareTable[U32(slot)];
   // The bone and weight counts of a standard mesh stay 0, so a skin that names one as its parent
   // can only borrow empty bone arrays.
   std::memset(static_cast<void*>(&e), 0, sizeof(e));
   e.loaded = true;
   e.verts = verts.data;
   e.vertCount = verts.count;
   e.tverts = tverts.data;
   e.tvertCount = tverts.count;
   e.normals = normals.data;
   e.normalCount = normals.count;
}

void TSSkinMesh::recordShared(S32 slot) const
{
   if (slot < 0 || U32(slot) >= gShareTable.size())
      return;
   // The base call clears the whole entry, so it must come before the skin's own fields are set.
   // The initial vertices and normals then replace the base arrays, which updateSkin repoints at
   // shared scratch.
   TSMesh::recordShared(slot);
   ShareEntry& e = gShareTable[U32(slot)];
   e.skin = true;
   e.verts = initialVerts.data;
   e.vertCount = initialVerts.count;
   e.normals = initialNormals.data;
   e.normalCount = initialNormals.count;
   e.boneTransforms = boneTransforms.data;
   e.boneCount = boneTransforms.count;
   e.weightVertices = weightVertices.data;
   e.weightBones = weightBones.data;
   e.boneWeights = boneWeights.data;
   e.weightCount = weightVertices.count;
   e.boneNodes = boneNodes.data;
   e.nodeCount = boneNodes.count;
}

// ---------------------------------------------------------------------------
// Standard mesh

bool TSMesh::assemble(ShapeAllocator& alloc)
{
   if (!assembleBase(alloc))
      return false;
   // Contents can be checked only once they are in the block; the sizing pass has validated just
   // the counts.
   if (alloc.hasDestination())
   {
      if (vertsPerFrame > verts.count || !checkPrimitives() || !checkMorph(verts.count, tverts.count))
      {
         alloc.fail();
         return false;
      }
      // Before version 19 the bounds read from the stream are replaced by ones computed here.
      // Frame -1 covers the vertices of all frames.
      if (TSShape::smReadVersion < 19)
         computeBounds(MatrixF(), bounds, -1, &center, &radius);
   }
   return true;
}

// Reads the part common to standard, skin and sorted meshes, between two guard checks. The
// subclass's own data follows in the stream, so each assemble must call this first.
bool TSMesh::assembleBase(ShapeAllocator& alloc)
{
   if (!alloc.checkGuards())
      return false;
   frameCount = alloc.get32();
   materialFrameCount = alloc.get32();
   parentMesh = alloc.get32();
   if (!readBounds(alloc, bounds, center, radius))
      return false;

   const ShareEntry* parent = nullptr;
   // Any negative parent is stored as -1. A parent that is named but not available is an error,
   // since the child's vertex data is then nowhere in the stream.
   if (parentMesh >= 0)
   {
      parent = parentEntry(parentMesh);
      if (!parent)
      {
         alloc.fail();
         return false;
      }
   }
   else
      parentMesh = -1;

   S32 vertexCount = alloc.getCount();
   // The count is in the stream either way, but the data follows only when there is no parent.
   if (parent ? !borrow(alloc, parent->verts, parent->vertCount, vertexCount, verts)
              : !readWords(alloc, vertexCount, 3, verts))
      return false;
   S32 tvertCount = alloc.getCount();
   if (parent ? !borrow(alloc, parent->tverts, parent->tvertCount, tvertCount, tverts)
              : !readWords(alloc, tvertCount, 2, tverts))
      return false;
   if (!readNormals(alloc, parent, vertexCount, normals))
      return false;
   encodedNormals.set(nullptr, 0);
   meshFlags &= ~U32(MeshEncodedNormals);

   if (!readPrimitives(alloc, primitives, indices))
      return false;
   alloc.realign();

   S32 mergeCount = alloc.getCount();
   mergeIndices.set(static_cast<S16*>(alloc.copyToShape16(mergeCount)), mergeCount);
   alloc.realign();
   vertsPerFrame = alloc.get32();
   // The file repeats the type code in bits 0-2: the kind built stays.
   meshFlags |= alloc.getU32() & ~U32(TypeMask);
   if (!alloc.checkGuards())
      return false;
   // Later frame and morph arithmetic relies on these counts not being negative.
   if (vertsPerFrame < 0 || frameCount < 0 || materialFrameCount < 0)
   {
      alloc.fail();
      return false;
   }
   // Single values are read without a check after each one; a failure in any of them is caught
   // here.
   return !alloc.failed();
}

// Drawing uses the indices without further checks, so each must be below the mesh's limit. A limit
// of 0 or less refuses any index, but a mesh without indices still passes.
bool TSMesh::checkPrimitives() const
{
   if (!primitivesInRange(primitives, indices))
      return false;
   U32 limit = U32(indexLimit() > 0 ? indexLimit() : 0);
   for (S16 index : indices)
      if (U16(index) >= limit)
         return false;
   return true;
}

bool TSMesh::checkMorph(S32 vertexCount, S32 tvertCount) const
{
   if (mergeIndices.count == 0)
      return true;
   if (mergeIndices.count > vertsPerFrame || vertexCount < vertsPerFrame || tvertCount < vertsPerFrame)
      return false;
   for (S16 target : mergeIndices)
      if (U16(target) >= U32(vertsPerFrame))
         return false;
   return true;
}

// Vertices and texture vertices both use vertsPerFrame as their stride, but their frames are
// numbered separately.
bool TSMesh::framesValid(S32 meshFrame, S32 materialFrame) const
{
   return frameFits(meshFrame, vertsPerFrame, verts.count) &&
          frameFits(materialFrame, vertsPerFrame, tverts.count);
}

void TSMesh::flatten(ShapeAllocator& alloc) const
{
   flattenBase(alloc);
}

// A child writes its counts but not the borrowed data, which matches how assembleBase reads it.
void TSMesh::flattenBase(ShapeAllocator& alloc) const
{
   alloc.writeGuards();
   alloc.putS32(frameCount);
   alloc.putS32(materialFrameCount);
   alloc.putS32(parentMesh);
   F32 b[9] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z,
               center.x, center.y, center.z};
   alloc.put32(b, 9);
   // The fraction is lost: a radius of 12.7 is written as 12.
   alloc.putS32(radiusWord(radius));
   alloc.putS32(verts.count);
   if (parentMesh < 0)
      alloc.put32(verts.data, U32(verts.count) * 3);
   alloc.putS32(tverts.count);
   if (parentMesh < 0)
   {
      alloc.put32(tverts.data, U32(tverts.count) * 2);
      alloc.put32(normals.data, U32(normals.count) * 3);
      // One byte per normal must follow the floats because readers from version 22 step over them.
      for (const Point3F& n : normals)
         alloc.put8(encodeNormal(n));
   }
   alloc.putS32(primitives.count);
   for (const MeshPrimitive& p : primitives)
   {
      alloc.put16(p.start);
      alloc.put16(p.count);
      alloc.put32(p.material);
   }
   alloc.putS32(indices.count);
   alloc.put16(indices.data, U32(indices.count));
   alloc.putS32(mergeIndices.count);
   alloc.put16(mergeIndices.data, U32(mergeIndices.count));
   alloc.putS32(vertsPerFrame);
   // The type bits are written along with the flags; assembleBase masks them off when reading.
   alloc.put32(meshFlags);
   alloc.writeGuards();
}

// A strip of 10 indices counts as 8 triangles and a list of 12 as 4. The sum is 64-bit and capped,
// so overlapping runs cannot make it overflow.
S32 TSMesh::getPolyCount() const
{
   S64 count = 0;
   for (const MeshPrimitive& p : primitives)
   {
      S32 n = U16(p.count);
      count += p.kind() == MeshPrimitive::Strip ? (n >= 2 ? n - 2 : 0) : n / 3;
   }
   return count > 0x7FFFFFFF ? 0x7FFFFFFF : S32(count);
}

namespace
{
   // Goes over the points twice, because the box center is known only once the box is complete.
   // The radius is the distance from that center to the farthest point: (0,0,0) and (4,0,0) give
   // center (2,0,0) and radius 2. No points give an all-zero result.
   void boundsOfPoints(const MatrixF& transform, const Point3F* points, S32 count, Box3F& bounds,
                       Point3F* center, F32* radius)
   {
      if (count <= 0)
      {
         bounds = Box3F(0, 0, 0, 0, 0, 0);
         if (center)
            center->set(0, 0, 0);
         if (radius)
            *radius = 0.0f;
         return;
      }
      Point3F p;
      transform.mulP(points[0], &p);
      // Starting from the first point keeps the origin out of the box unless a point lies there.
      bounds.min = bounds.max = p;
      for (S32 i = 1; i < count; i++)
      {
         transform.mulP(points[i], &p);
         // fmin and fmax return the other operand when one is NaN, so a bad coordinate does not
         // spread through the whole box.
         bounds.min.set(std::fmin(bounds.min.x, p.x), std::fmin(bounds.min.y, p.y), std::fmin(bounds.min.z, p.z));
         bounds.max.set(std::fmax(bounds.max.x, p.x), std::fmax(bounds.max.y, p.y), std::fmax(bounds.max.z, p.z));
      }
      Point3F c = bounds.getCenter();
      if (center)
         *center = c;
      if (radius)
      {
         F32 largest = 0.0f;
         for (S32 i = 0; i < count; i++)
         {
            transform.mulP(points[i], &p);
            // Squared distances are compared, so just one square root is needed at the end.
            F32 d = (p - c).lenSquared();
            if (d > largest)
               largest = d;
         }
         *radius = std::sqrt(largest);
      }
   }

   // A negative frame selects every vertex. A frame that does not exist selects none, which gives
   // zero bounds instead of reading past the array.
   void framePoints(const BlockArray<Point3F>& all, S32 perFrame, S32 frame, const Point3F** points, S32* count)
   {
      *points = all.data;
      *count = all.count;
      if (frame < 0)
         return;
      if (!frameFits(frame, perFrame, all.count))
      {
         *count = 0;
         return;
      }
      *points = all.data + S64(frame) * perFrame;
      *count = perFrame;
   }
}

// outCenter and outRadius may be null. outBounds may be the mesh's own bounds, as in assemble,
// because they are never read here.
void TSMesh::computeBounds(const MatrixF& transform, Box3F& outBounds, S32 frame, Point3F* outCenter,
                           F32* outRadius) const
{
   const Point3F* points;
   S32 count;
   framePoints(verts, vertsPerFrame, frame, &points, &count);
   boundsOfPoints(transform, points, count, outBounds, outCenter, outRadius);
}

// ---------------------------------------------------------------------------
// Detail morph

void TSMesh::morphForDetail(F32 t)
{
   // Slides the last n vertices of the first frame toward their merge targets: t = 1 leaves them
   // in place and t = 0 puts them on the target. A vertex at 10 with its target at 4 and t = 0.25
   // lands at 5.5. It writes into the mesh's arrays, which may be shared, so unmorph must follow
   // once drawing is done.
   S32 n = mergeIndices.count;
   if (n <= 0)
      return;
   ShapeRenderState& rs = gShapeRenderState;
   // Without a scratch range big enough for n vertices the mesh is left unmorphed. unmorph makes
   // the same test, so as long as these values stay the same it restores exactly when something
   // was saved.
   if (vertexBufferStart < 0 || U32(vertexBufferStart) + U32(n) > rs.vertexScratch.size() ||
       U32(vertexBufferStart) + U32(n) > rs.tvertScratch.size() || verts.count < vertsPerFrame ||
       tverts.count < vertsPerFrame)
      return;
   // With 10 vertices per frame and 3 merge indices, s is 7: vertices 7 to 9 move, and
   // mergeIndices[0] is the target of vertex 7.
   S32 s = vertsPerFrame - n;
   Point3F* savedVerts = rs.vertexScratch.address() + vertexBufferStart;
   Point2F* savedTVerts = rs.tvertScratch.address() + vertexBufferStart;
   // The whole tail is saved before any vertex moves, for unmorph and because a target can itself
   // be in the tail.
   for (S32 i = 0; i < n; i++)
   {
      savedVerts[i] = verts[s + i];
      savedTVerts[i] = tverts[s + i];
   }
   for (S32 i = 0; i < n; i++)
   {
      S32 target = U16(mergeIndices[i]);
      // A target in the tail is taken from its saved position, so the result does not depend on
      // the order in which vertices are blended.
      Point3F tv = target >= s ? savedVerts[target - s] : verts[target];
      Point2F tt = target >= s ? savedTVerts[target - s] : tverts[target];
      verts[s + i] = savedVerts[i] * t + tv * (1.0f - t);
      tverts[s + i] = savedTVerts[i] * t + tt * (1.0f - t);
   }
}

// Copies the saved tail back. It has no record of whether a morph took place, so call it only
// after morphForDetail, with vertexBufferStart unchanged and that scratch range not overwritten.
void TSMesh::unmorph()
{
   S32 n = mergeIndices.count;
   if (n <= 0)
      return;
   ShapeRenderState& rs = gShapeRenderState;
   if (vertexBufferStart < 0 || U32(vertexBufferStart) + U32(n) > rs.vertexScratch.size() ||
       U32(vertexBufferStart) + U32(n) > rs.tvertScratch.size() || verts.count < vertsPerFrame ||
       tverts.count < vertsPerFrame)
      return;
   S32 s = vertsPerFrame - n;
   for (S32 i = 0; i < n; i++)
   {
      verts[s + i] = rs.vertexScratch[U32(vertexBufferStart + i)];
      tverts[s + i] = rs.tvertScratch[U32(vertexBufferStart + i)];
   }
}

// ---------------------------------------------------------------------------
// Encoded normals

const Point3F& TSMesh::encodedNormal(U32 index)
{
   return normalTable().directions[index & 0xFF];
}

// Tries all 256 directions and keeps the one with the largest dot product, so the normal's length
// does not affect the choice. Ties go to the lower index, and a zero normal encodes as 0.
U8 TSMesh::encodeNormal(const Point3F& normal)
{
   const NormalTable& table = normalTable();
   U32 best = 0;
   F32 bestDot = -3.0e38f;
   for (U32 i = 0; i < 256; i++)
   {
      const Point3F& d = table.directions[i];
      F32 dot = d.x * normal.x + d.y * normal.y + d.z * normal.z;
      if (dot > bestDot)
      {
         bestDot = dot;
         best = i;
      }
   }
   return U8(best);
}

// ---------------------------------------------------------------------------
// Skin mesh

bool TSSkinMesh::assemble(ShapeAllocator& alloc)
{
   // After the common part come the initial vertices and normals, bone transforms, weights and
   // bone nodes. Each is borrowed from the parent or read, just as in assembleBase.
   const S32 version = TSShape::smReadVersion;
   if (!assembleBase(alloc))
      return false;
   const ShareEntry* parent = parentMesh >= 0 ? parentEntry(parentMesh) : nullptr;
   if (parentMesh >= 0 && !parent)
   {
      alloc.fail();
      return false;
   }

   S32 count = alloc.getCount();
   if (parent ? !borrow(alloc, parent->verts, parent->vertCount, count, initialVerts)
              : !readWords(alloc, count, 3, initialVerts))
      return false;
   if (!readNormals(alloc, parent, count, initialNormals))
      return false;

   S32 bones = alloc.getCount();
   if (parent ? !borrow(alloc, parent->boneTransforms, parent->boneCount, bones, boneTransforms)
              : !readWords(alloc, bones, 16, boneTransforms))
      return false;
   // A single count covers all three weight arrays, which keeps them parallel.
   S32 weights = alloc.getCount();
   if (parent)
   {
      if (!borrow(alloc, parent->weightVertices, parent->weightCount, weights, weightVertices) ||
          !borrow(alloc, parent->weightBones, parent->weightCount, weights, weightBones) ||
          !borrow(alloc, parent->boneWeights, parent->weightCount, weights, boneWeights))
         return false;
   }
   else if (!readWords(alloc, weights, 1, weightVertices) || !readWords(alloc, weights, 1, weightBones) ||
            !readWords(alloc, weights, 1, boneWeights))
      return false;
   S32 nodes = alloc.getCount();
   if (parent ? !borrow(alloc, parent->boneNodes, parent->nodeCount, nodes, boneNodes)
              : !readWords(alloc, nodes, 1, boneNodes))
      return false;
   if (!alloc.checkGuards())
      return false;

   if (alloc.hasDestination())
   {
      // updateSkin indexes boneNodes by bone and the vertex and matrix arrays by weight entry
      // without checking, so those limits are enforced here. The node numbers themselves are left
      // to checkBones, which is given the node count.
      bool ok = vertsPerFrame <= initialVerts.count && checkPrimitives() && checkMorph(initialVerts.count, tverts.count) &&
                boneNodes.count >= boneTransforms.count;
      for (S32 w = 0; ok && w < weightVertices.count; w++)
         ok = weightVertices[w] >= 0 && weightVertices[w] < initialVerts.count && weightBones[w] >= 0 &&
              weightBones[w] < boneTransforms.count;
      if (!ok)
      {
         alloc.fail();
         return false;
      }
      if (version < 19)
         computeBounds(MatrixF(), bounds, -1, &center, &radius);
   }
   return true;
}

// Must be given the node count of the shape the skin belongs to; an empty bone list passes.
bool TSSkinMesh::checkBones(S32 nodeCount) const
{
   for (S32 b = 0; b < boneNodes.count; b++)
      if (boneNodes[b] < 0 || boneNodes[b] >= nodeCount)
         return false;
   return true;
}

// Tests the initial vertices because verts is repointed by updateSkin and need not hold the skin's
// vertices before that.
bool TSSkinMesh::framesValid(S32 meshFrame, S32 materialFrame) const
{
   return frameFits(meshFrame, vertsPerFrame, initialVerts.count) &&
          frameFits(materialFrame, vertsPerFrame, tverts.count);
}

void TSSkinMesh::flatten(ShapeAllocator& alloc) const
{
   flattenBase(alloc);
   alloc.putS32(initialVerts.count);
   if (parentMesh < 0)
   {
      alloc.put32(initialVerts.data, U32(initialVerts.count) * 3);
      alloc.put32(initialNormals.data, U32(initialNormals.count) * 3);
      for (const Point3F& n : initialNormals)
         alloc.put8(encodeNormal(n));
   }
   alloc.putS32(boneTransforms.count);
   if (parentMesh < 0)
      alloc.put32(boneTransforms.data, U32(boneTransforms.count) * 16);
   alloc.putS32(weightVertices.count);
   if (parentMesh < 0)
   {
      alloc.put32(weightVertices.data, U32(weightVertices.count));
      alloc.put32(weightBones.data, U32(weightBones.count));
      alloc.put32(boneWeights.data, U32(boneWeights.count));
   }
   alloc.putS32(boneNodes.count);
   if (parentMesh < 0)
      alloc.put32(boneNodes.data, U32(boneNodes.count));
   alloc.writeGuards();
}

// Bounds cover the initial vertices, not the current pose.
void TSSkinMesh::computeBounds(const MatrixF& transform, Box3F& outBounds, S32 frame, Point3F* outCenter,
                               F32* outRadius) const
{
   const Point3F* points;
   S32 count;
   framePoints(initialVerts, vertsPerFrame, frame, &points, &count);
   boundsOfPoints(transform, points, count, outBounds, outCenter, outRadius);
}

// Poses the skin: builds one matrix per bone, then sums each vertex over its weights. Without node
// transforms it returns and leaves the previous pose in place.
void TSSkinMesh::updateSkin()
{
   const ShapeRenderState& rs = gShapeRenderState;
   if (!rs.nodeTransforms)
      return;
   // 1. Bone matrices.
   if (gBoneMatrices.size() < U32(boneTransforms.count))
      gBoneMatrices.setSize(U32(boneTransforms.count));
   for (S32 b = 0; b < boneTransforms.count; b++)
   {
      S32 node = boneNodes[b];
      // Returning here also keeps the previous vertices, as verts and normals have not yet been
      // repointed.
      if (node < 0 || node >= rs.nodeTransformCount)
         return;
      MathOps::matrixMultiply(rs.nodeTransforms[node], boneTransforms[b], gBoneMatrices[U32(b)]);
   }
   // 2. Vertices and normals in the scratch arrays.
   if (gSkinVerts.size() < U32(initialVerts.count))
      gSkinVerts.setSize(U32(initialVerts.count));
   if (gSkinNormals.size() < U32(initialNormals.count))
      gSkinNormals.setSize(U32(initialNormals.count));
   // The addresses are taken only after both arrays have grown, since growing can move their
   // storage.
   verts.set(gSkinVerts.address(), initialVerts.count);
   normals.set(gSkinNormals.address(), initialNormals.count);
   // 3. Weighted sums.
   S32 previous = -1;
   for (S32 w = 0; w < weightVertices.count; w++)
   {
      S32 v = weightVertices[w];
      const MatrixF& m = gBoneMatrices[U32(weightBones[w])];
      F32 k = boneWeights[w];
      // A new vertex number starts a new sum, so all entries for one vertex must be consecutive.
      // Nothing divides by the total weight, so a vertex's weights should add up to 1: 0.25 of
      // position 4 and 0.75 of position 8 give 7.
      if (v != previous)
      {
         verts[v].set(0, 0, 0);
         normals[v].set(0, 0, 0);
         previous = v;
      }
      Point3F p, n;
      m.mulP(initialVerts[v], &p);
      m.mulV(initialNormals[v], &n);
      verts[v] += p * k;
      normals[v] += n * k;
   }
   // 4. Normals rescaled to about unit length.
   for (Point3F& n : normals)
   {
      // Blending differently turned normals shortens them. A squared length of 0.25 is scaled by
      // about 2, while normals shorter than about 0.1 are left alone, which also avoids the
      // inverse root of zero.
      F32 len2 = n.lenSquared();
      if (len2 > 0.01f)
         n *= fastInverseSqrt(len2);
   }
}

// ---------------------------------------------------------------------------
// Sorted mesh

bool TSSortedMesh::assemble(ShapeAllocator& alloc)
{
   if (!assembleBase(alloc))
      return false;
   S32 count = alloc.getCount();
   if (!readWords(alloc, count, 8, clusters))
      return false;
   // Each array carries its own count in the stream; checkClusters later requires the four to be
   // equal, one entry per frame.
   BlockArray<S32>* perFrame[4] = {&startCluster, &firstVerts, &frameVertCount, &firstTVerts};
   for (BlockArray<S32>* array : perFrame)
   {
      S32 n = alloc.getCount();
      if (!readWords(alloc, n, 1, *array))
         return false;
   }
   alwaysWriteDepth = alloc.get32() != 0;
   if (!alloc.checkGuards())
      return false;
   if (alloc.hasDestination())
   {
      if (vertsPerFrame > verts.count || !checkClusters() || !checkPrimitives() ||
          !checkMorph(verts.count, tverts.count))
      {
         alloc.fail();
         return false;
      }
      if (TSShape::smReadVersion < 19)
         computeBounds(MatrixF(), bounds, -1, &center, &radius);
   }
   return true;
}

bool TSSortedMesh::checkClusters() const
{
   S32 frames = startCluster.count;
   if (firstVerts.count != frames || frameVertCount.count != frames || firstTVerts.count != frames)
      return false;
   // The clusters' primitive runs (which in a sound mesh share out its
   // primitives) are bounded in sum, so walks over them stay short.
   S64 runs = 0;
   for (const MeshCluster& c : clusters)
   {
      // Only the upper bound of the links is tested, because a negative link means there is no
      // next cluster. Start and end form a half-open range, so equal values are an empty cluster.
      if (c.startPrimitive < 0 || c.startPrimitive > c.endPrimitive || c.endPrimitive > primitives.count ||
          c.frontCluster >= clusters.count || c.backCluster >= clusters.count)
         return false;
      runs += c.endPrimitive - c.startPrimitive;
   }
   // The allowance is the number of primitives plus 1048576, so clusters may overlap somewhat.
   // Without a limit, many clusters that each span all primitives would make a walk extremely
   // long.
   if (runs > S64(primitives.count) + (S64(1) << 20))
      return false;
   // Must come after the loop above, because it uses the links as array indices.
   if (!clustersAcyclic())
      return false;
   for (S32 f = 0; f < frames; f++)
   {
      // A frame uses the same number of vertices and texture vertices, each from its own first
      // entry. The 64-bit sums keep a large start from wrapping past the test.
      if (startCluster[f] >= clusters.count || firstVerts[f] < 0 || frameVertCount[f] < 0 || firstTVerts[f] < 0 ||
          S64(firstVerts[f]) + frameVertCount[f] > verts.count ||
          S64(firstTVerts[f]) + frameVertCount[f] > tverts.count)
         return false;
   }
   return true;
}

bool TSSortedMesh::clustersAcyclic() const
{
   // The draw walks from a frame's start cluster to the front or back
   // cluster of each one it visits: a loop would never end. Depth-first
   // over both links, with an explicit stack (0 unvisited, 1 on the path,
   // 2 done).
   Vector<U8> state;
   // Reaching a cluster that is done is allowed, so two clusters may share a successor. Only
   // reaching one still on the path is a loop: with 0 leading to 1 and 1 back to 0, the search
   // finds 0 in state 1.
   state.setSize(U32(clusters.count));
   for (U8& s : state)
      s = 0;
   Vector<S32> stack;
   Vector<U8> nextLink;
   // Starting from each unvisited cluster also covers those no frame reaches. Every cluster is
   // pushed once, so the time grows in line with their number.
   for (S32 root = 0; root < clusters.count; root++)
   {
      if (state[U32(root)])
         continue;
      stack.push_back(root);
      nextLink.push_back(0);
      state[U32(root)] = 1;
      while (!stack.empty())
      {
         S32 c = stack.last();
         U8& link = nextLink.last();
         // Each stack level counts the links already followed, front first and then back; at 2 the
         // cluster is finished and popped.
         if (link == 2)
         {
            state[U32(c)] = 2;
            stack.decrement();
            nextLink.decrement();
            continue;
         }
         S32 to = link == 0 ? clusters[c].frontCluster : clusters[c].backCluster;
         // link refers into nextLink, so it must be advanced before the push_back below, which may
         // move that storage.
         link++;
         if (to < 0)
            continue;
         if (state[U32(to)] == 1)
            return false;
         if (state[U32(to)] == 0)
         {
            state[U32(to)] = 1;
            stack.push_back(to);
            nextLink.push_back(0);
         }
      }
   }
   return true;
}

// The same indices serve every frame, so the smallest frame sets the limit: counts of 40, 32 and
// 36 give 32. Without frames the limit is 0 and checkPrimitives refuses any index.
S32 TSSortedMesh::indexLimit() const
{
   if (frameVertCount.count <= 0)
      return 0;
   S32 limit = frameVertCount[0];
   for (S32 f = 1; f < frameVertCount.count; f++)
      if (frameVertCount[f] < limit)
         limit = frameVertCount[f];
   return limit;
}

bool TSSortedMesh::framesValid(S32 meshFrame, S32 materialFrame) const
{
   return meshFrame >= 0 && meshFrame < sortedFrameCount() && materialFrame >= 0 &&
          materialFrame < sortedFrameCount();
}

// Follows the front links from cluster 0 and leaves the back links out, so it counts one chain and
// not all clusters. A primitive of 5 indices adds 3.
S32 TSSortedMesh::getPolyCount() const
{
   S64 count = 0;
   S32 c = clusters.count > 0 ? 0 : -1;
   // A chain never visits more clusters than there are, even when it loops.
   for (S32 steps = 0; c >= 0 && c < clusters.count && steps < clusters.count; steps++)
   {
      const MeshCluster& cluster = clusters[c];
      for (S32 p = cluster.startPrimitive; p < cluster.endPrimitive; p++)
      {
         S32 n = U16(primitives[p].count);
         count += n >= 2 ? n - 2 : 0;
      }
      c = cluster.frontCluster;
   }
   return count > 0x7FFFFFFF ? 0x7FFFFFFF : S32(count);
}

void TSSortedMesh::flatten(ShapeAllocator& alloc) const
{
   flattenBase(alloc);
   alloc.putS32(clusters.count);
   alloc.put32(clusters.data, U32(clusters.count) * 8);
   const BlockArray<S32>* perFrame[4] = {&startCluster, &firstVerts, &frameVertCount, &firstTVerts};
   for (const BlockArray<S32>* array : perFrame)
   {
      alloc.putS32(array->count);
      alloc.put32(array->data, U32(array->count));
   }
   alloc.putS32(alwaysWriteDepth ? 1 : 0);
   alloc.writeGuards();
}

// ---------------------------------------------------------------------------
// Decal mesh

bool DecalMesh::assemble(ShapeAllocator& alloc)
{
   // Decals do not use assembleBase: they have no vertices of their own here, and their primitives
   // are copied as stored, with no strips dropped and no starts renumbered. Versions before 20
   // have extra words and guards around this data, which are stepped over.
   const S32 version = TSShape::smReadVersion;
   if (version < 20)
   {
      if (!alloc.checkGuards() || !alloc.view32(15))
         return false;
   }
   S32 p = alloc.getCount();
   if (U32(p) > alloc.left16() / 2)
   {
      alloc.fail();
      return false;
   }
   const S16* pairs = alloc.view16(p * 2);
   const U32* materials = alloc.view32(p);
   if (alloc.failed())
      return false;
   MeshPrimitive* prims = static_cast<MeshPrimitive*>(alloc.reserveBytes(U64(p) * sizeof(MeshPrimitive)));
   // prims is null when there is no destination, and then only the count is recorded.
   if (prims)
      for (S32 i = 0; i < p; i++)
      {
         prims[i].start = pairs[i * 2];
         prims[i].count = pairs[i * 2 + 1];
         prims[i].material = materials[i];
      }
   primitives.set(prims, p);
   alloc.realign();
   S32 n = alloc.getCount();
   indices.set(static_cast<S16*>(alloc.copyToShape16(n)), n);
   alloc.realign();
   if (version < 20)
   {
      if (!alloc.view32(3) || !alloc.checkGuards())
         return false;
   }
   S32 frames = alloc.getCount();
   if (!readWords(alloc, frames, 1, startPrimitive))
      return false;
   if (version >= 19)
   {
      if (!readWords(alloc, frames, 4, texGenS) || !readWords(alloc, frames, 4, texGenT))
         return false;
      // readWords sets the count to the number of frames, but these arrays hold single floats.
      // Three frames have 12 floats, so the count is corrected from 3 to 12.
      texGenS.count = frames * 4;
      texGenT.count = frames * 4;
   }
   else
   {
      texGenS.set(nullptr, 0);
      texGenT.set(nullptr, 0);
   }
   material = alloc.getU32();
   if (!alloc.checkGuards())
      return false;
   if (alloc.hasDestination())
   {
      bool ok = primitivesInRange(primitives, indices);
      // A start equal to the primitive count is accepted and means that no primitives follow it.
      for (S32 f = 0; ok && f < startPrimitive.count; f++)
         ok = startPrimitive[f] >= 0 && startPrimitive[f] <= primitives.count;
      if (!ok)
      {
         alloc.fail();
         return false;
      }
   }
   return true;
}

// Writes the layout assemble expects from version 20 on, with a guard at the end only, so the
// result must not be read as an older version.
void DecalMesh::flatten(ShapeAllocator& alloc) const
{
   alloc.putS32(primitives.count);
   for (const MeshPrimitive& p : primitives)
   {
      alloc.put16(p.start);
      alloc.put16(p.count);
      alloc.put32(p.material);
   }
   alloc.putS32(indices.count);
   alloc.put16(indices.data, U32(indices.count));
   alloc.putS32(startPrimitive.count);
   alloc.put32(startPrimitive.data, U32(startPrimitive.count));
   // Decals read from files older than the planes get zero planes.
   const BlockArray<F32>* planes[2] = {&texGenS, &texGenT};
   for (const BlockArray<F32>* plane : planes)
      for (S32 i = 0; i < startPrimitive.count * 4; i++)
         alloc.putF32(i < plane->count ? (*plane)[i] : 0.0f);
   alloc.put32(material);
   alloc.writeGuards();
}

// Must be called before each mesh is assembled; parentEntry accepts only parents in slots below
// this one. With the initial value of 0 no parent is accepted.
void TSMesh::setAssemblySlot(S32 slot)
{
   gAssemblySlot = slot;
}
