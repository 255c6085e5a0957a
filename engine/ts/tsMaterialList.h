// TSMaterialList: a shape's material list: the material names with their
// textures (MaterialList) plus, per material, a flags word, the indices of
// its reflectance, bump and detail maps, a detail-map scale and a reflection
// amount. IFL materials animate a placeholder slot through frame materials
// appended to the list when the shape's image lists are read.
#pragma once

#include "core/tVector.h"
#include "qgl/materialList.h"

class TSMaterialList : public MaterialList
{
   typedef MaterialList Parent;

public:
   enum Flags : U32
   {
      SWrap = 0x01,
      TWrap = 0x02,
      Translucent = 0x04,
      Additive = 0x08,
      Subtractive = 0x10,
      SelfLit = 0x20,
      NeverEnvMap = 0x40,
      NoMipMap = 0x80,
      ZeroBorderMipMap = 0x100,
      IflPlaceholder = 0x08000000,
      IflFrame = 0x10000000,
      UsedAsDetailMap = 0x20000000,
      UsedAsBumpMap = 0x40000000,
      UsedAsReflectanceMap = 0x80000000,
   };

   TSMaterialList();
   TSMaterialList(const TSMaterialList& other);
   ~TSMaterialList() override;

   Vector<U32> materialFlags;
   Vector<S32> reflectanceMaps;
   Vector<S32> bumpMaps;
   Vector<S32> detailMaps;
   Vector<F32> detailScales;
   Vector<F32> reflectionAmounts;

   // The stream form for the format version being read (TSShape::smReadVersion).
   bool read(Stream& stream);
   bool write(Stream& stream);

   // Appends a material; a reflectance map of -1 becomes its own index.
   U32 addMaterial(const char* name, U32 flags, S32 reflectanceMap, S32 bumpMap, S32 detailMap,
                   F32 detailScale, F32 reflectionAmount);
   // Shows frame material `frame` in IFL placeholder `slot`.
   void setIflFrame(U32 slot, U32 frame);
   U32 getFlags(U32 index) const { return index < materialFlags.size() ? materialFlags[index] : 0; }

   void loadMaterial(U32 index, const char* path) override;
   void clearMaterials() override;

   TSMaterialList& operator=(const TSMaterialList&) = delete;

private:
   void resizeArrays(U32 count);
};
