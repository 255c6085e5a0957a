// The meshes of a shape: the geometry of one object (or decal) at one object
// detail. TSMesh holds vertex frames, texture-coordinate frames, normals and
// primitives; TSSkinMesh computes its vertices from bone transforms and
// weights; TSSortedMesh draws translucent geometry in a precomputed cluster
// order; DecalMesh lays texture-coordinate planes over another mesh.
//
// Meshes are built inside their shape's memoryBlock while the shape is
// assembled; a lower-detail mesh shares its parent mesh's arrays. Reading
// checks every count and index against what the mesh holds, so a mesh that
// loaded can be drawn by indexing its arrays with its own primitives.
#pragma once

#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "ts/tsShape.h"

class ShapeAllocator;
class TSMaterialList;

struct MeshPrimitive
{
   enum
   {
      MaterialMask = 0x0FFFFFFF,
      NoMaterial = 0x10000000,
      KindShift = 30,
      Triangles = 0,
      Strip = 1,
   };
   S16 start;
   S16 count;
   U32 material;

   U32 kind() const { return material >> KindShift; }
};

struct MeshCluster
{
   S32 startPrimitive;
   S32 endPrimitive;   // exclusive
   Point3F normal;
   F32 k;
   S32 frontCluster;   // negative ends the walk
   S32 backCluster;
};

class TSMesh
{
public:
   enum Flags : U32
   {
      TypeMask = 0x07,
      MeshEncodedNormals = 0x10000000,
      MeshBillboardZ = 0x20000000,
      MeshHasDetailTexture = 0x40000000,
      MeshBillboard = 0x80000000,
   };

   TSMesh() : TSMesh(TSShape::StandardMeshType) {}
   virtual ~TSMesh() = default;

   U32 meshFlags;
   Box3F bounds;
   Point3F center;
   F32 radius = 0.0f;
   S32 parentMesh = -1;
   S32 frameCount = 0;
   S32 materialFrameCount = 0;
   S32 vertsPerFrame = 0;
   BlockArray<Point3F> verts;
   BlockArray<Point3F> normals;
   BlockArray<Point2F> tverts;
   BlockArray<MeshPrimitive> primitives;
   BlockArray<U8> encodedNormals;
   BlockArray<S16> indices;
   BlockArray<S16> mergeIndices;
   S32 vertexBufferStart = 0;

   S32 getMeshType() const { return S32(meshFlags & TypeMask); }

   // Reads the mesh's data from the allocator (both passes); false when the
   // data is damaged (the walk is then failed too).
   virtual bool assemble(ShapeAllocator& alloc);
   // Appends it in the current form.
   virtual void flatten(ShapeAllocator& alloc) const;
   virtual S32 getPolyCount() const;
   // Draws mesh frame `frame` with material frame `materialFrame`
   // (tsMeshRender.cpp).
   virtual void render(S32 frame, S32 materialFrame, TSMaterialList* materials);
   // The separate detail-map pass of this mesh.
   void renderDetailMap(S32 frame, S32 materialFrame, TSMaterialList* materials);

   // The material state around the objects of one detail level, material
   // changes, and the fade of a partly visible object.
   static void beginMaterialState();
   static void endMaterialState();
   static void applyMaterial(U32 word, TSMaterialList* materials);
   static void setFadeAlpha(F32 value);
   static void clearFadeAlpha();
   static void beginDetailMapPass();
   static void endDetailMapPass();
   // The flags of the bound material and the colour alpha last sent.
   static U32 currentMaterialFlags();
   static F32 currentAlpha();
   // Bounds of frame `frame`'s vertices (all vertices when negative) under
   // the transform.
   virtual void computeBounds(const MatrixF& transform, Box3F& bounds, S32 frame, Point3F* center,
                              F32* radius) const;
   // Records this mesh's arrays in the load-time share tables under slot.
   virtual void recordShared(S32 slot) const;

   // The count of vertices its primitives may index (a frame's vertices).
   virtual S32 indexLimit() const { return vertsPerFrame; }
   // Whether mesh frame f and material frame m can be drawn.
   virtual bool framesValid(S32 meshFrame, S32 materialFrame) const;

   // Moves the vertices this detail adds toward their merge targets (t = 1:
   // unchanged, t = 0: on the targets), keeping the originals in the render
   // state's scratch arrays; unmorph puts them back.
   void morphForDetail(F32 t);
   void unmorph();

   // The direction table of encoded normals, and the index of the table
   // direction nearest to a normal.
   static const Point3F& encodedNormal(U32 index);
   static U8 encodeNormal(const Point3F& normal);

   // The load-time share tables: cleared at the start of a shape's mesh rows.
   static void resetShareTables(S32 slots);
   // The slot assembled next: a parent mesh must lie before it.
   static void setAssemblySlot(S32 slot);

protected:
   explicit TSMesh(S32 type) : meshFlags(U32(type)) {}

   // Steps 1 to 11 of the standard form (shared by the derived kinds).
   bool assembleBase(ShapeAllocator& alloc);
   void flattenBase(ShapeAllocator& alloc) const;
   // Checks the primitives and indices against indexLimit().
   bool checkPrimitives() const;
   bool checkMorph(S32 vertexCount, S32 tvertCount) const;
   // Whether the frames' vertices and normals are there to draw.
   bool drawableFrames(S32 frame, S32 materialFrame) const;
   static void setArrays(const Point3F* vertices, const Point3F* normalArray, const Point2F* texCoords);
};

class TSSkinMesh : public TSMesh
{
public:
   TSSkinMesh() : TSMesh(TSShape::SkinMeshType) {}

   BlockArray<F32> boneWeights;
   BlockArray<S32> weightBones;
   BlockArray<S32> weightVertices;
   BlockArray<S32> boneNodes;
   BlockArray<MatrixF> boneTransforms;
   BlockArray<Point3F> initialVerts;
   BlockArray<Point3F> initialNormals;

   bool assemble(ShapeAllocator& alloc) override;
   void flatten(ShapeAllocator& alloc) const override;
   void computeBounds(const MatrixF& transform, Box3F& bounds, S32 frame, Point3F* center,
                      F32* radius) const override;
   void recordShared(S32 slot) const override;
   S32 indexLimit() const override { return vertsPerFrame; }
   bool framesValid(S32 meshFrame, S32 materialFrame) const override;
   // The skin update, then the base draw.
   void render(S32 frame, S32 materialFrame, TSMaterialList* materials) override;

   // Whether every bone names one of the shape's nodes.
   bool checkBones(S32 nodeCount) const;
   // Computes verts and normals from the render state's node transforms
   // (into process-wide scratch arrays).
   void updateSkin();
};

class TSSortedMesh : public TSMesh
{
public:
   TSSortedMesh() : TSMesh(TSShape::SortedMeshType) {}

   BlockArray<MeshCluster> clusters;
   BlockArray<S32> startCluster;
   BlockArray<S32> firstVerts;
   BlockArray<S32> frameVertCount;
   BlockArray<S32> firstTVerts;
   bool alwaysWriteDepth = false;

   bool assemble(ShapeAllocator& alloc) override;
   void flatten(ShapeAllocator& alloc) const override;
   S32 getPolyCount() const override;
   S32 indexLimit() const override;
   bool framesValid(S32 meshFrame, S32 materialFrame) const override;
   // The number of per-frame entries (the four per-frame arrays agree).
   S32 sortedFrameCount() const { return startCluster.count; }
   // Draws the clusters in the order the camera position asks.
   void render(S32 frame, S32 materialFrame, TSMaterialList* materials) override;

private:
   bool checkClusters() const;
   bool clustersAcyclic() const;
};

class DecalMesh
{
public:
   TSMesh* targetMesh = nullptr;
   BlockArray<MeshPrimitive> primitives;
   BlockArray<S16> indices;
   BlockArray<S32> startPrimitive;
   BlockArray<F32> texGenS;   // 4 floats per decal frame
   BlockArray<F32> texGenT;
   U32 material = 0;

   bool assemble(ShapeAllocator& alloc);
   // The version-20 form.
   void flatten(ShapeAllocator& alloc) const;
   S32 frameCount() const { return startPrimitive.count; }

   // Draws decal frame `frame` over the target mesh's frame `targetFrame`:
   // texture coordinates from the frame's planes, drawn just in front of
   // the target (tsMeshRender.cpp).
   void render(S32 targetFrame, S32 frame, TSMaterialList* materials);
   static void beginDecalDraw();
   static void endDecalDraw();
};
