// The shape instance: construction over a shape, the material list (shared
// or the instance's own copy), the detail level and forced alpha, trigger
// bits, the draw of one detail level and the fade between two levels, and
// what the instance writes into the render state for the mesh layer.
#include "ts/tsShapeInstance.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "platform/profiler.h"
#include "qgl/qgl.h"
#include "qgl/qglDraw.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsRenderState.h"

#include <cstdio>

// Decals stay off until registerShapePreferences runs.
bool TSShapeInstance::smRenderDecals = false;
S32 TSShapeInstance::smSkipRenderDLs = 0;
S32 TSShapeInstance::smSkipLoadDLs = 0;
bool TSShapeInstance::smFogTexture = false;
F32 TSShapeInstance::smDetailAdjust = 1.0f;
bool TSShapeInstance::smSkipFirstFog = false;
F32 TSShapeInstance::smScreenError = 5.0f;
bool TSShapeInstance::smUseTriangles = false;
S32 TSShapeInstance::smMaxSupersample = 2;

// ---------------------------------------------------------------------------
// Construction

TSShapeInstance::TSShapeInstance(const ResourceHandle& resource, bool loadMaterials) : shapeResource(resource)
{
   initInstance(static_cast<TSShape*>(shapeResource.getInstance()), loadMaterials);
}

TSShapeInstance::TSShapeInstance(TSShape* ownedElsewhere, bool loadMaterials)
{
   // No resource handle is taken here, so resourcePath() gives an empty string and the caller must
   // keep the shape alive for as long as the instance.
   initInstance(ownedElsewhere, loadMaterials);
}

TSShapeInstance::~TSShapeInstance()
{
   // Threads are taken from the end until none is left, which relies on removeThread shrinking the
   // list.
   while (threads.size())
      removeThread(threads.last());
   // Deletes the list only if the instance made its own copy; the shape's shared list is just let
   // go.
   assignMaterialList(nullptr);
   dirtyFlags.clear();
   threads.clear();
   transitionThreads.clear();
   shapeResource.release();
}

// The steps build on each other: materials come before the detail map scan, mesh objects before
// the decals that point at them, and everything before the billboards are made from this instance.
// A null shape leaves an instance holding only the defaults.
void TSShapeInstance::initInstance(TSShape* theShape, bool loadMaterials)
{
   shape = theShape;
   currentIntraDetailLevel = 1.0f;
   forcedAlpha = 1.0f;
   forcedAlphaOn = false;
   triggerStates = 0;
   currentDetailLevel = 0;
   materialList = nullptr;
   // Has to be false before assignMaterialList runs, because that call deletes the current list
   // when the flag is set.
   ownsMaterialList = false;
   allowDetailMaps = true;
   scaleAnimated = false;
   threads.clear();
   transitionThreads.clear();
   if (!shape)
      return;

   if (loadMaterials)
      assignMaterialList(shape->materialList);

   nodeTransforms.setSize(U32(shape->nodes.count));
   for (MatrixF& m : nodeTransforms)
      m.identity();

   // Sized once and not resized afterwards: each decal object below keeps a pointer to an element,
   // which a reallocation would leave dangling.
   meshObjects.resize(size_t(shape->objects.count));
   for (S32 i = 0; i < shape->objects.count; i++)
   {
      const ShapeObject& object = shape->objects[i];
      MeshObjectInstance& inst = meshObjects[size_t(i)];
      inst.nodeIndex = object.nodeIndex;
      inst.meshCount = object.meshCount;
      // Points into the shape's own mesh table, with one slot per object detail, so the table must
      // stay in place while the instance lives.
      inst.meshes = object.meshCount > 0 ? shape->meshes.data + object.firstMesh : nullptr;
      inst.object = &object;
   }

   decalObjects.resize(size_t(shape->decals.count));
   for (S32 i = 0; i < shape->decals.count; i++)
   {
      const ShapeDecal& decal = shape->decals[i];
      DecalObjectInstance& inst = decalObjects[size_t(i)];
      inst.targetIndex = decal.objectIndex;
      // Indexed without a test because checkStructure refuses a decal whose object index is out of
      // range.
      inst.targetObject = &meshObjects[size_t(decal.objectIndex)];
      inst.nodeIndex = inst.targetObject->nodeIndex;
      inst.meshCount = decal.meshCount;
      inst.meshes = decal.meshCount > 0 ? shape->meshes.data + decal.firstMesh : nullptr;
      inst.decal = &decal;
      // A frame of -1 means the decal is not shown; DecalObjectInstance::drawMesh returns on it.
      inst.frame = i < shape->decalStates.count ? shape->decalStates[i].frame : -1;
      // Each decal mesh lies over its target object's mesh of the same
      // detail; one without a target is dropped from the shared shape.
      for (S32 k = 0; k < decal.meshCount; k++)
      {
         const S32 slot = decal.firstMesh + k;
         // The type must be tested before the cast, since the table stores its entries as TSMesh
         // pointers whatever they really are.
         if (!shape->meshes[slot] || shape->meshTypes[U32(slot)] != TSShape::DecalMeshType)
            continue;
         DecalMesh* decalMesh = reinterpret_cast<DecalMesh*>(shape->meshes[slot]);
         TSMesh* target = inst.targetObject->getMesh(k);
         if (target)
            decalMesh->targetMesh = target;
         else
         {
            // Only the destructor runs and no memory is given back here, so the storage has to
            // belong to something else. Clearing the slot makes the test above skip it for later
            // instances of the same shape.
            decalMesh->~DecalMesh();
            shape->meshes[slot] = nullptr;
         }
      }
   }

   if (loadMaterials)
   {
      iflMaterialInstances.setSize(U32(shape->iflMaterials.count));
      for (S32 i = 0; i < shape->iflMaterials.count; i++)
      {
         iflMaterialInstances[U32(i)].material = &shape->iflMaterials[i];
         // A frame of -1 means none has been chosen, and renderDetail then leaves the material's
         // frame alone.
         iflMaterialInstances[U32(i)].frame = -1;
      }
   }

   // Ends up as the highest detail level index that has a detail-mapped mesh. If it stays -1, no
   // level passes the test in prepareRenderState and detail maps are off.
   maxDetailMapLevel = -1;
   if (loadMaterials && materialList)
      for (S32 dl = 0; dl < shape->details.count; dl++)
      {
         const ShapeDetail& detail = shape->details[dl];
         if (detail.subShape < 0)
            continue;
         const S32 od = detail.objectDetail;
         const S32 first = shape->subShapeFirstObject[detail.subShape];
         const S32 end = first + shape->subShapeObjectCount[detail.subShape];
         for (S32 i = first; i < end; i++)
         {
            TSMesh* mesh = meshObjects[size_t(i)].getMesh(od);
            if (!mesh)
               continue;
            for (const MeshPrimitive& p : mesh->primitives)
            {
               if (p.material & MeshPrimitive::NoMaterial)
                  continue;
               const U32 index = p.material & MeshPrimitive::MaterialMask;
               // A material has a detail map when its entry is not -1; an index past the table
               // counts as having none.
               if (index < materialList->detailMaps.size() && materialList->detailMaps[index] != -1)
               {
                  // The flag is set on the shape's mesh, so other instances of the shape see it
                  // too. drawDetailMapPass uses it to skip meshes.
                  mesh->meshFlags |= TSMesh::MeshHasDetailTexture;
                  if (dl > maxDetailMapLevel)
                     maxDetailMapLevel = dl;
               }
            }
         }
      }

   dirtyFlags.setSize(U32(shape->subShapeFirstNode.count));
   currentDetailLevel = 0;
   animateAllSubshapes(true);

   // Hands over this instance itself, so its meshes, materials and node transforms must be ready
   // by now.
   if (loadMaterials)
      shape->createBillboardDetails(this);
   checkCollisionNames();
}

// Looks for details named Collision-1 to Collision-16 and logs an error for each mesh object with
// an unexpected name. It changes nothing and does not make construction fail.
void TSShapeInstance::checkCollisionNames() const
{
   for (S32 n = 1; n <= 16; n++)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "Collision-%d", n);
      const S32 dl = shape->lookupDetail(shape->lookupName(name));
      if (dl < 0)
         continue;
      const ShapeDetail& detail = shape->details[dl];
      if (detail.subShape < 0)
         continue;
      const S32 first = shape->subShapeFirstObject[detail.subShape];
      const S32 end = first + shape->subShapeObjectCount[detail.subShape];
      for (S32 i = first; i < end; i++)
      {
         if (!meshObjects[size_t(i)].getMesh(detail.objectDetail))
            continue;
         const char* objectName = shape->nameAt(shape->objects[i].nameIndex);
         if (strCompareNNoCase(objectName, "Col", 3) != 0 && strCompareNNoCase(objectName, "LOSCol", 3) != 0)
            Con::error("%s.qts - Collision mesh names should start with Col or LOSCol, encountered '%s' in detail "
                       "level %d",
                       resourcePath(), objectName, dl);
      }
   }
}

// Gives an empty string rather than null, so callers can pass the result straight to a format or a
// loader.
const char* TSShapeInstance::resourcePath() const
{
   ResourceObject* object = shapeResource.getObject();
   return object && object->path ? object->path : "";
}

// An object may have fewer meshes than the shape has object details: one with 2 meshes gives null
// from detail 2 on, and callers take null as nothing to draw.
TSMesh* TSShapeInstance::MeshObjectInstance::getMesh(S32 objectDetail) const
{
   if (!meshes || objectDetail < 0 || objectDetail >= meshCount)
      return nullptr;
   return meshes[objectDetail];
}

// ---------------------------------------------------------------------------
// Materials

void TSShapeInstance::assignMaterialList(TSMaterialList* list)
{
   // The old list goes first, so the instance's own copy must not be passed back in. A null
   // argument just detaches, which is how the destructor uses it.
   if (ownsMaterialList)
      delete materialList;
   materialList = list;
   ownsMaterialList = false;
   if (!list || !gStringTable)
      return;
   const char* path = resourcePath();
   if (shape && list == shape->materialList)
      shape->initIflMaterials(path);
   // Kind and clamping are set before loadAll so that they are in place when the textures are
   // loaded.
   list->setTextureKind(MeshTexture);
   list->setClamp(true);
   list->loadAll(path);
}

void TSShapeInstance::makeOwnMaterialList()
{
   // Copies the shared list on the first call, so that later changes affect this instance alone;
   // further calls do nothing. The copy is deleted by assignMaterialList, and so by the destructor
   // too.
   if (ownsMaterialList || !materialList)
      return;
   materialList = V_NEW TSMaterialList(*materialList);
   ownsMaterialList = true;
}

// ---------------------------------------------------------------------------
// Detail level, fade and triggers

void TSShapeInstance::setDetailLevel(S32 level, F32 intraDetail)
{
   // A level past the shape's last is its last; below -1 is -1 (nothing).
   const S32 count = getDetailLevelCount();
   // The upper clamp runs first: with 4 levels, 9 becomes 3, and with no levels at all any level
   // from 0 up becomes -1.
   if (level >= count)
      level = count - 1;
   if (level < -1)
      level = -1;
   currentDetailLevel = level;
   currentIntraDetailLevel = intraDetail > 1.0f ? 1.0f : (intraDetail < 0.0f ? 0.0f : intraDetail);
   // A NaN passes both comparisons of the clamp above, and only a NaN differs from itself, so it
   // is caught here and becomes 0.
   if (!(currentIntraDetailLevel == currentIntraDetailLevel))
      currentIntraDetailLevel = 0.0f;
   // The smaller of the preference and the smallest visible detail, so the preference cannot skip
   // past the last visible level. With a preference of 3 and a smallest visible detail of 1, level
   // 0 is raised to level 1 at full intra detail.
   const S32 firstAllowed =
      shape && shape->smallestVisibleDetail < smSkipRenderDLs ? shape->smallestVisibleDetail : smSkipRenderDLs;
   if (level >= 0 && level < firstAllowed)
   {
      currentDetailLevel = firstAllowed;
      currentIntraDetailLevel = 1.0f;
   }
}

void TSShapeInstance::setForcedAlpha(F32 alpha)
{
   forcedAlpha = alpha;
   // An alpha of 0.99 or more counts as opaque and switches the override off.
   forcedAlphaOn = alpha < 0.99f;
}

void TSShapeInstance::setTriggerBits(U32 mask, bool on)
{
   if (on)
      triggerStates |= mask;
   else
      triggerStates &= ~mask;
}

bool TSShapeInstance::testTrigger(U32 state, bool clear)
{
   // States count from 1: state 1 is bit 0 and state 32 is bit 31. The test keeps the shift within
   // the 32-bit word.
   if (state < 1 || state > 32)
      return false;
   const U32 bit = 1u << (state - 1);
   const bool set = (triggerStates & bit) != 0;
   // With clear set, a trigger is reported once and then stays off until it is set again.
   if (clear)
      triggerStates &= ~bit;
   return set;
}

// ---------------------------------------------------------------------------
// Drawing

void TSShapeInstance::render(const Point3F* objectScale)
{
   if (!shape || currentDetailLevel < 0 || currentDetailLevel >= shape->details.count)
      return;
   PROFILE_START(TSShapeInstanceRender);
   gGLMetricsBucket = 3;

   const S32 dl = currentDetailLevel;
   const F32 x = currentIntraDetailLevel;
   const F32 in = dl < shape->alphaIn.count ? shape->alphaIn[dl] : 0.0f;
   const F32 out = dl < shape->alphaOut.count ? shape->alphaOut[dl] : 0.0f;
   // Remembered so that the fade multiplies whatever alpha the caller had set, and so that it can
   // be put back after the draw.
   const F32 base = getForcedAlpha();
   // A next level whose size is not above 0 is not drawn as part of the fade.
   const bool nextDrawable = dl + 1 < shape->details.count && shape->details[dl + 1].size > 0.0f;

   // With in 0.2 and out 0.3, an x above 0.5 draws this level alone. Between 0.3 and 0.5 the next
   // level fades in beneath it, and from 0.3 down this level fades out over the next one.
   if (x > in + out)
      renderDetail(dl, x, objectScale);
   else if (x > out)
   {
      if (nextDrawable)
      {
         // At x 0.4 with in 0.2 and out 0.3 this gives 0.1 / 0.2, half the base alpha. The divisor
         // cannot be zero, because x lies above out and not above in + out.
         setForcedAlpha(base * (in + out - x) / in);
         renderDetail(dl + 1, 0.0f, objectScale);
      }
      setForcedAlpha(base);
      renderDetail(dl, x, objectScale);
   }
   else
   {
      if (nextDrawable)
         renderDetail(dl + 1, 0.0f, objectScale);
      // At x 0.15 with out 0.3 this level is drawn at half the base alpha, over a next level
      // already at full base alpha.
      setForcedAlpha(base * x / out);
      renderDetail(dl, x, objectScale);
      setForcedAlpha(base);
   }

   gGLMetricsBucket = 0;
   PROFILE_END();
}

void TSShapeInstance::renderDetail(S32 level, F32 intraDetail, const Point3F* objectScale)
{
   if (!shape || level < 0 || level >= shape->details.count)
      return;
   const ShapeDetail& detail = shape->details[level];
   const S32 ss = detail.subShape;
   const S32 od = detail.objectDetail;
   ShapeRenderState& rs = gShapeRenderState;

   // Needs a matching endDetailDraw on every way out, including the early return for billboards,
   // because it morphs meshes that belong to the shape.
   beginDetailDraw(level, intraDetail, objectScale);

   if (ss < 0)
   {
      PROFILE_START(TSShapeInstanceRenderBillboards);
      if (U32(level) < shape->billboardDetails.size() && shape->billboardDetails[U32(level)])
         shape->billboardDetails[U32(level)]->render(getForcedAlpha());
      PROFILE_END();
      endDetailDraw(level);
      return;
   }

   PROFILE_START(TSShapeInstanceMaterials);
   // Set again for each draw because the material list may be shared, and another instance may
   // have left its own frames in it. A first frame of 12 and a current frame of 3 select entry 15.
   if (materialList)
      for (const IflMaterialInstance& ifl : iflMaterialInstances)
         if (ifl.frame >= 0)
            materialList->setIflFrame(U32(ifl.material->materialSlot), U32(ifl.material->firstFrame + ifl.frame));
   prepareRenderState(level, intraDetail);
   TSMesh::beginMaterialState();
   PROFILE_END();

   const S32 first = shape->subShapeFirstObject[ss];
   const S32 count = shape->subShapeObjectCount[ss];
   // Null means no matrix has been pushed. selectTransform leaves the last node's matrix on the
   // stack, so it is popped after the loop.
   rs.currentTransform = nullptr;
   for (S32 i = first; i < first + count; i++)
      meshObjects[size_t(i)].drawMesh(od, materialList);
   if (rs.currentTransform)
      glPopMatrix();
   rs.currentTransform = nullptr;
   TSMesh::endMaterialState();

   // The separate pass draws the flagged meshes a second time, so it has to follow the base draw
   // and the end of its material state.
   if (rs.detailMapMethod == ShapeRenderState::DetailMapSeparatePass)
      drawDetailMapPass(first, count, od);

   if (smRenderDecals && ss < shape->subShapeDecalCount.count && shape->subShapeDecalCount[ss] > 0)
   {
      const S32 firstDecal = shape->subShapeFirstDecal[ss];
      DecalMesh::beginDecalDraw();
      rs.currentTransform = nullptr;
      // Decals come after the objects they lie on, with the same matrix bookkeeping as the object
      // loop.
      for (S32 i = firstDecal; i < firstDecal + shape->subShapeDecalCount[ss]; i++)
         decalObjects[size_t(i)].drawMesh(od, materialList);
      if (rs.currentTransform)
         glPopMatrix();
      rs.currentTransform = nullptr;
      DecalMesh::endDecalDraw();
   }

   TSMesh::endMaterialState();
   endDetailDraw(level);
}

void TSShapeInstance::drawDetailMapPass(S32 first, S32 count, S32 objectDetail)
{
   ShapeRenderState& rs = gShapeRenderState;
   // This pass has its own begin and end calls, and it starts and finishes with no node matrix
   // pushed, just as the main loop does.
   TSMesh::beginDetailMapPass();
   rs.currentTransform = nullptr;
   for (S32 i = first; i < first + count; i++)
      meshObjects[size_t(i)].drawDetailMapPass(objectDetail, materialList);
   if (rs.currentTransform)
      glPopMatrix();
   rs.currentTransform = nullptr;
   TSMesh::endDetailMapPass();
}

// Calls fn for each mesh the level draws, skipping objects without a mesh at that detail; a
// billboard level has none. The level is not range-checked here, so callers must pass a valid one,
// as renderDetail does.
template <class F>
void TSShapeInstance::forEachLevelMesh(S32 level, F fn) const
{
   const ShapeDetail& detail = shape->details[level];
   if (detail.subShape < 0)
      return;
   const S32 first = shape->subShapeFirstObject[detail.subShape];
   const S32 end = first + shape->subShapeObjectCount[detail.subShape];
   for (S32 i = first; i < end; i++)
      if (TSMesh* mesh = meshObjects[size_t(i)].getMesh(detail.objectDetail))
         fn(mesh);
}

void TSShapeInstance::beginDetailDraw(S32 level, F32 intraDetail, const Point3F* objectScale)
{
   ShapeRenderState& rs = gShapeRenderState;
   // The global state borrows this pointer until endDetailDraw clears it, so nodeTransforms must
   // not be resized during the draw.
   rs.nodeTransforms = nodeTransforms.address();
   rs.nodeTransformCount = S32(nodeTransforms.size());
   rs.detailLevel = level;
   rs.intraDetailLevel = intraDetail;
   rs.hasObjectScale = objectScale != nullptr;
   if (objectScale)
      rs.objectScale = *objectScale;
   rs.forcedAlphaOn = forcedAlphaOn;
   rs.forcedAlpha = getForcedAlpha();
   // Room for the shape's whole vertex total is made before any mesh is morphed or drawn.
   rs.growScratch(U32(shape->vertexTotal > 0 ? shape->vertexTotal : 0));
   forEachLevelMesh(level, [intraDetail](TSMesh* mesh) { mesh->morphForDetail(intraDetail); });
}

void TSShapeInstance::endDetailDraw(S32 level)
{
   ShapeRenderState& rs = gShapeRenderState;
   rs.nodeTransforms = nullptr;
   rs.nodeTransformCount = 0;
   // Undoes the morph from beginDetailDraw, so that the shape's meshes are not left adjusted to
   // this instance's intra detail.
   forEachLevelMesh(level, [](TSMesh* mesh) { mesh->unmorph(); });
}

// Chooses how detail maps are drawn at this level, from the level, its intra detail and what the
// GL driver offers. Fog and environment mapping are reset to none.
void TSShapeInstance::prepareRenderState(S32 level, F32 intraDetail)
{
   ShapeRenderState& rs = gShapeRenderState;
   const bool detailMaps = level <= maxDetailMapLevel;
   // Levels below the last detail-mapped one get full strength. On that last level the map fades
   // over the lower half: intra detail 0.25 gives 0.5, and 0.6 gives 1.
   rs.detailMapAlpha = (level < maxDetailMapLevel || intraDetail > 0.5f) ? 1.0f : 2.0f * intraDetail;
   rs.environmentMapMethod = ShapeRenderState::EnvironmentMapNone;
   rs.environmentMapAlpha = 1.0f;
   rs.fogMethod = ShapeRenderState::FogNone;
   rs.baseTextureUnit = 0;
   rs.detailMapTextureUnit = 0;
   const S32 separateOrNone =
      detailMaps && allowDetailMaps ? ShapeRenderState::DetailMapSeparatePass : ShapeRenderState::DetailMapNone;
   // The texture unit query below is defined only with multitexturing, so this case is settled
   // first.
   if (!gGLCaps.multitexture)
   {
      rs.detailMapMethod = separateOrNone;
      return;
   }
   // Starts at 0, so a query that writes nothing leads to the fallback.
   GLint units = 0;
   glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
   // A map at full strength takes a second texture unit. A map at 0.9 or less needs three units,
   // because its strength has to be blended in as well. Anything between, such as 0.95, or a card
   // with too few units, falls back to the separate pass.
   if (!detailMaps)
      rs.detailMapMethod = ShapeRenderState::DetailMapNone;
   else if (!gGLCaps.textureEnvCombine)
      rs.detailMapMethod = separateOrNone;
   else if (rs.detailMapAlpha > 0.99f && units >= 2)
   {
      rs.detailMapMethod = ShapeRenderState::DetailMapNextUnit;
      rs.detailMapTextureUnit = 1;
   }
   else if (rs.detailMapAlpha <= 0.9f && units >= 3)
   {
      rs.detailMapMethod = ShapeRenderState::DetailMapTwoUnits;
      rs.detailMapTextureUnit = 0;
      // The detail map takes unit 0 here, so the base texture moves to unit 1.
      rs.baseTextureUnit = 1;
   }
   else
      rs.detailMapMethod = separateOrNone;
}

// ---------------------------------------------------------------------------
// Object draws

void TSShapeInstance::ObjectInstance::selectTransform() const
{
   ShapeRenderState& rs = gShapeRenderState;
   const MatrixF* transform =
      nodeIndex >= 0 && nodeIndex < rs.nodeTransformCount ? rs.nodeTransforms + nodeIndex : nullptr;
   // Neighbouring objects on the same node share one pushed matrix. At most one is on the stack at
   // a time, and an object without a valid node draws under the caller's matrix.
   if (transform == rs.currentTransform)
      return;
   if (rs.currentTransform)
      glPopMatrix();
   if (transform)
   {
      glPushMatrix();
      qgl::multiplyMatrix(*transform);
   }
   rs.currentTransform = transform;
}

void TSShapeInstance::MeshObjectInstance::drawMesh(S32 objectDetail, TSMaterialList* materials)
{
   // Objects at a visibility of 0.01 or less are skipped, and those above 0.99 are drawn without
   // fading; only the range between needs a fade alpha.
   TSMesh* mesh = visibility > 0.01f ? getMesh(objectDetail) : nullptr;
   if (!mesh)
      return;
   selectTransform();
   if (visibility > 0.99f)
      mesh->render(meshFrame, materialFrame, materials);
   else
   {
      TSMesh::setFadeAlpha(visibility);
      mesh->render(meshFrame, materialFrame, materials);
      // The fade alpha is shared by all meshes, so leaving it set would fade the next object as
      // well.
      TSMesh::clearFadeAlpha();
   }
}

void TSShapeInstance::MeshObjectInstance::drawDetailMapPass(S32 objectDetail, TSMaterialList* materials)
{
   TSMesh* mesh = visibility > 0.01f ? getMesh(objectDetail) : nullptr;
   if (!mesh || !(mesh->meshFlags & TSMesh::MeshHasDetailTexture))
      return;
   selectTransform();
   mesh->renderDetailMap(meshFrame, materialFrame, materials);
}

void TSShapeInstance::DecalObjectInstance::drawMesh(S32 objectDetail, TSMaterialList* materials)
{
   // A decal has no visibility of its own: it disappears with its target object, and also when its
   // frame is negative.
   if (!targetObject || targetObject->visibility <= 0.01f || !meshes || objectDetail < 0 ||
       objectDetail >= meshCount || !meshes[objectDetail] || frame < 0)
      return;
   selectTransform();
   // The cast relies on checkStructure having refused decals whose slots hold other mesh types.
   // The target's mesh frame is passed along because the decal's indices address that object's
   // vertices.
   reinterpret_cast<DecalMesh*>(meshes[objectDetail])->render(targetObject->meshFrame, frame, materials);
}

// ---------------------------------------------------------------------------
// Preferences

void TSShapeInstance::registerShapePreferences()
{
   // The console gets the addresses of the static members, so a changed preference is seen the
   // next time the code reads it.
   Con::bindVariable("pref::TS::fogTexture", TypeBool, &smFogTexture);
   Con::bindVariable("pref::TS::detailAdjust", TypeF32, &smDetailAdjust);
   Con::bindVariable("pref::TS::skipLoadDLs", TypeS32, &smSkipLoadDLs);
   Con::bindVariable("pref::TS::skipRenderDLs", TypeS32, &smSkipRenderDLs);
   Con::bindVariable("pref::TS::skipFirstFog", TypeBool, &smSkipFirstFog);
   Con::bindVariable("pref::TS::screenError", TypeF32, &smScreenError);
   Con::bindVariable("pref::TS::UseTriangles", TypeBool, &smUseTriangles);
   smRenderDecals = true;
}
