// TSShape: the loaded form of one QTS shape file, shared read-only by every
// instance that shows it: a node hierarchy with rest transforms, objects that
// hang one mesh per detail level on a node, decals, subshapes, detail levels
// chosen by projected size, the meshes, animation sequences with their key
// tables, triggers, a name table and the material list.
//
// The fixed-size tables live in one allocation (memoryBlock) that a sizing
// pass over the file measures and a fill pass fills (tsShapeAssemble.cpp);
// the mesh objects are built inside it too. The key tables are Vectors that
// sequence imports may grow. Everything a file supplies is checked when it is
// read (tsShapeCheck.cpp), so the arrays can be indexed by the values the
// shape's own records hold.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "platform/types.h"

class MatrixF;
class Stream;
class TSMesh;
class TSMaterialList;
class ShapeAllocator;
class BillboardDetail;
class TSShapeInstance;

// A (pointer, count) pair over storage in a shape's memoryBlock (or shared
// with another mesh). Never grown or freed on its own.
template <class T>
struct BlockArray
{
   T* data = nullptr;
   S32 count = 0;

   void set(T* ptr, S32 n)
   {
      data = ptr;
      count = n;
   }
   S32 size() const { return count; }
   bool empty() const { return count <= 0; }
   T& operator[](S32 i) { return data[i]; }
   const T& operator[](S32 i) const { return data[i]; }
   T* begin() { return data; }
   T* end() { return data + (count > 0 ? count : 0); }
   const T* begin() const { return data; }
   const T* end() const { return data + (count > 0 ? count : 0); }
};

// A rotation in 16-bit components (float component x 32767).
struct PackedQuat
{
   S16 x = 0, y = 0, z = 0, w = 32767;

   QuaternionF toQuat() const;
   void toQuat(QuaternionF* out) const { *out = toQuat(); }
   // Each component times 32767, truncated toward zero (and kept within the
   // 16-bit range).
   void set(const QuaternionF& q);
   bool operator==(const PackedQuat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
   bool operator!=(const PackedQuat& o) const { return !(*this == o); }
};

// 192 bits in six words: the nodes, objects, decals or IFL materials a
// sequence animates.
class ShapeBitSet
{
public:
   enum { WordCount = 6, BitCount = 192 };

   ShapeBitSet() { clearAll(); }

   void clearAll();
   void setAll();
   bool test(S32 bit) const { return bit >= 0 && bit < BitCount && (mWords[bit >> 5] & (1u << (bit & 31))) != 0; }
   void set(S32 bit);
   void clear(S32 bit);
   // Whether any of the first n bits is set.
   bool testAny(S32 n) const;
   bool empty() const { return !testAny(BitCount); }
   S32 count() const;
   void intersect(const ShapeBitSet& other);
   void unite(const ShapeBitSet& other);
   void exclusiveOr(const ShapeBitSet& other);
   void remove(const ShapeBitSet& other);
   // First set bit; BitCount when empty.
   S32 start() const;
   // One past the last set bit; 0 when empty.
   S32 end() const;
   // Next set bit after pos; BitCount at the end.
   S32 next(S32 pos) const;
   U32 word(S32 i) const { return mWords[i]; }
   void setWord(S32 i, U32 value) { mWords[i] = value; }

   // Stream form: a word written as 0 (ignored when read), the count n of
   // words that follow (the last non-zero word's index + 1), n words.
   // Reading refuses a count above six.
   bool read(Stream& stream);
   void write(Stream& stream) const;

   bool operator==(const ShapeBitSet& o) const;
   bool operator!=(const ShapeBitSet& o) const { return !(*this == o); }

private:
   U32 mWords[WordCount];
};

struct ShapeNode
{
   S32 nameIndex;
   S32 parentIndex;   // -1 for a root; always below the node's own index
   S32 firstObject;   // list words rebuilt by TSShape::init
   S32 firstChild;
   S32 nextSibling;
};

struct ShapeObject
{
   S32 nameIndex;
   S32 meshCount;     // one mesh per object detail, from firstMesh on
   S32 firstMesh;
   S32 nodeIndex;     // -1: not attached
   S32 nextSibling;   // rebuilt by TSShape::init
   S32 firstDecal;    // rebuilt by TSShape::init
};

struct ShapeDecal
{
   S32 nameIndex;
   S32 meshCount;
   S32 firstMesh;
   S32 objectIndex;
   S32 nextSibling;   // rebuilt by TSShape::init
};

struct ShapeIflMaterial
{
   S32 nameIndex;       // the ".ifl" file name
   S32 materialSlot;    // its placeholder material
   S32 firstFrame;      // filled by TSShape::initIflMaterials
   S32 firstFrameTime;
   S32 frameCount;
};

struct ShapeObjectState
{
   F32 visibility;
   S32 meshFrame;
   S32 materialFrame;
};

struct ShapeDecalState
{
   S32 frame;
};

struct ShapeDetail
{
   S32 nameIndex;
   S32 subShape;        // negative: a billboard level
   S32 objectDetail;    // which mesh of each object (packed word for a billboard)
   F32 size;            // pixels; negative: outside the chain selected by size
   F32 averageError;
   F32 maxError;
   S32 polyCount;       // recomputed by TSShape::init
};

struct ShapeTrigger
{
   enum
   {
      StateMask = 0x3FFFFFFF,
      InvertOnReverse = 0x40000000,
      StateOn = 0x80000000,
   };
   U32 state;
   F32 position;        // 0..1 along its sequence
};

struct ShapeSequence
{
   enum Flags
   {
      SequenceUniformScale = 0x01,
      SequenceAlignedScale = 0x02,
      SequenceArbitraryScale = 0x04,
      SequenceBlend = 0x08,
      SequenceCyclic = 0x10,
      SequencePathMotion = 0x20,
      SequenceScaleKinds = 0x07,
   };
   enum DirtyFlags
   {
      DirtyTransforms = 0x01,
      DirtyVisibility = 0x02,
      DirtyMeshFrame = 0x04,
      DirtyMaterialFrame = 0x08,
      DirtyDecal = 0x10,
      DirtyIfl = 0x20,
   };

   S32 nameIndex = 0;
   S32 keyframeCount = 0;
   F32 duration = 0.0f;
   S32 baseRotation = 0;
   S32 baseTranslation = 0;
   S32 baseScale = 0;
   S32 baseObjectState = 0;
   S32 baseDecalState = 0;
   S32 firstGroundFrame = 0;
   S32 groundFrameCount = 0;
   S32 firstTrigger = 0;
   S32 triggerCount = 0;
   F32 toolBegin = 0.0f;
   ShapeBitSet rotationMask;
   ShapeBitSet translationMask;
   ShapeBitSet scaleMask;
   ShapeBitSet visibilityMask;
   ShapeBitSet meshFrameMask;
   ShapeBitSet materialFrameMask;
   ShapeBitSet decalMask;
   ShapeBitSet iflMask;
   S32 priority = 0;
   U32 flags = 0;
   U32 dirtyFlags = 0;

   // The sequence form of the given format version (name index first when
   // withName). Sets *firstKey to the first key word of versions 16 and
   // below. False when the stream failed or a set is malformed.
   bool read(Stream& stream, S32 version, bool withName, S32* firstKey = nullptr);
   // The version-24 form with the name index.
   void write(Stream& stream) const;
   void computeDirtyFlags();
   // The scale kind used for key addressing: uniform, else aligned, else
   // arbitrary; 0 for none.
   U32 scaleKind() const;
   // Objects with visibility, mesh-frame or material-frame keys.
   ShapeBitSet objectStateMembers() const;
};

// Arbitrary scale: R x diag(factors) x inverse(R).
struct ArbitraryScale
{
   QuaternionF rotation;
   Point3F factors;
};

class TSShape : public ResourceInstance
{
public:
   enum
   {
      CurrentVersion = 24,
      // Format versions from this one on use the three-part buffer.
      FirstBufferVersion = 19,
   };
   enum Flags : U32
   {
      UniformScale = 0x01,
      AlignedScale = 0x02,
      ArbitraryScale = 0x04,
      ScaleKinds = 0x07,
      ShapeIflLoaded = 0x40,
      ShapeHasTranslucency = 0x80,
   };
   // The mesh type codes of the shape file.
   enum MeshType
   {
      StandardMeshType = 0,
      SkinMeshType = 1,
      DecalMeshType = 2,
      SortedMeshType = 3,
      NullMeshType = 4,
   };

   TSShape();
   ~TSShape() override;

   // ---- tables in memoryBlock
   BlockArray<ShapeNode> nodes;
   BlockArray<ShapeObject> objects;
   BlockArray<ShapeDecal> decals;
   BlockArray<ShapeIflMaterial> iflMaterials;
   BlockArray<ShapeObjectState> objectStates;
   BlockArray<ShapeDecalState> decalStates;
   BlockArray<S32> subShapeFirstNode;
   BlockArray<S32> subShapeFirstObject;
   BlockArray<S32> subShapeFirstDecal;
   BlockArray<S32> subShapeNodeCount;
   BlockArray<S32> subShapeObjectCount;
   BlockArray<S32> subShapeDecalCount;
   BlockArray<ShapeDetail> details;
   BlockArray<PackedQuat> defaultRotations;
   BlockArray<Point3F> defaultTranslations;
   BlockArray<S32> subShapeFirstTranslucentObject;
   // One pointer per mesh slot (may be null). A slot's kind is in meshTypes:
   // objects' slots hold TSMesh kinds, decals' slots decal meshes.
   BlockArray<TSMesh*> meshes;
   BlockArray<F32> alphaIn;
   BlockArray<F32> alphaOut;

   // ---- key tables and other growable data
   Vector<ShapeSequence> sequences;
   Vector<PackedQuat> nodeRotations;
   Vector<Point3F> nodeTranslations;
   Vector<F32> nodeUniformScales;
   Vector<Point3F> nodeAlignedScales;
   Vector<PackedQuat> nodeArbitraryScaleRotations;
   Vector<Point3F> nodeArbitraryScaleFactors;
   Vector<PackedQuat> groundRotations;
   Vector<Point3F> groundTranslations;
   Vector<ShapeTrigger> triggers;
   Vector<F32> iflFrameTimes;
   Vector<BillboardDetail*> billboardDetails;
   Vector<InternedString> names;

   U8* memoryBlock = nullptr;
   TSMaterialList* materialList = nullptr;
   F32 radius = 0.0f;
   F32 tubeRadius = 0.0f;
   Point3F center;
   Box3F bounds;
   S32 exporterVersion = 0;
   F32 smallestVisibleSize = 0.0f;
   S32 smallestVisibleDetail = 0;
   S32 readVersion = -1;
   U32 flags = 0;
   S32 vertexBuffer = -1;
   S32 vertexBufferCallback = -1;
   bool modernLayout = false;
   bool vertexBufferMorphs = false;
   Vector<S32> objectVertexStart;
   S32 vertexTotal = 0;
   bool sequencesConstructed = false;

   // The type code of every mesh slot (MeshType), parallel to meshes.
   Vector<U8> meshTypes;
   // Sequence files a shape constructor imported into this shape (field
   // texts), and those whose import failed, so neither is tried again.
   Vector<InternedString> importedSequenceFiles;
   Vector<InternedString> failedSequenceFiles;

   // ---- lookups
   const char* nameAt(S32 index) const { return names[index]; }
   S32 lookupName(const char* text) const;
   S32 lookupSequence(S32 nameIndex) const;
   S32 lookupNode(S32 nameIndex) const;
   S32 lookupDetail(S32 nameIndex) const;
   // The mesh in a slot when it is one of the TSMesh kinds; null otherwise.
   TSMesh* meshAt(S32 slot) const;
   S32 getScaleKind() const { return S32(flags & ScaleKinds); }

   // ---- derived data
   void init();
   void scanTranslucency();
   // Reads the frame lists of the IFL materials (once per shape).
   void initIflMaterials(const char* path);
   // Builds the billboard detail objects of the billboard detail levels for
   // the first instance that asks (nothing when they exist), rendering their
   // views through it (tsLastDetail.cpp).
   void createBillboardDetails(TSShapeInstance* instance);
   void deleteBillboardDetails();

   // ---- reading and writing (tsShapeAssemble.cpp)
   bool read(Stream& stream);
   bool write(Stream& stream);

   // ---- older layouts and sequence import (tsShapeOldRead.cpp)
   bool importSequences(Stream& stream);

   // ---- node transforms
   static void applyUniformScale(F32 scale, MatrixF& mat);
   static void applyAlignedScale(const Point3F& scale, MatrixF& mat);
   static void applyArbitraryScale(const ::ArbitraryScale& scale, MatrixF& mat);

   // The format version being read (valid during a load or an import; the
   // mesh, sequence and material-list readers consult it).
   static S32 smReadVersion;

   TSShape(const TSShape&) = delete;
   TSShape& operator=(const TSShape&) = delete;

private:
   // The buffer walk shared by both passes and its helpers
   // (tsShapeAssemble.cpp).
   bool assemble(ShapeAllocator& alloc, bool sizing);
   bool assembleMeshes(ShapeAllocator& alloc, bool sizing, S32 numMeshes, S32 numSkins, const U32* meshList,
                       S32 meshListCount, S64 skinRoom);
   TSMesh* constructMesh(ShapeAllocator& alloc, bool sizing, S32 type);
   void flatten(ShapeAllocator& alloc);
   bool copyGroundFramesFromNodeKeys(S32 nodeCount);

   // Older layouts (tsShapeOldRead.cpp): the converter into the three parts
   // (V_ALLOC'd, the caller frees them), the skins of versions below 23 and
   // their conversion into objects, and the reordering of old keys.
   bool readOldLayout(Stream& stream, U32* parts[3], U32* words32, U32* words16, U32* words8);
   bool assembleOldSkins(ShapeAllocator& alloc, bool sizing, S32 meshSlots, S32 numSkins);
   bool convertOldSkins(S32 meshCount, S32 skinCount, S32 detailCount, const S32* firstSkin,
                        const S32* skinsPerDetail);
   bool convertOldKeys(ShapeSequence& seq, const S32 record[3]);

   // Refuses the shape when a record points outside the shape's tables;
   // *why names the first fault (tsShapeCheck.cpp).
   bool checkStructure(const char** why) const;
   bool checkSequence(const ShapeSequence& seq, const char** why) const;
   void destroyMeshes();

};

// a + b on 32 bits with wrap-around: file values may be anything, and a sum
// past the range is refused later by the range checks, never undefined.
inline S32 wrapAdd(S32 a, S64 b)
{
   return S32(U32(a) + U32(U64(b)));
}

// Fast interpolation of nearly unit quaternions (negating a when the two lie
// in opposite hemispheres).
void interpolateQuat(const QuaternionF& a, const QuaternionF& b, F32 t, QuaternionF* out);

// The ".qts" create function.
ResourceInstance* createQtsResource(Stream& stream);
// Registers it with the resource manager.
void registerShapeResourceType();
