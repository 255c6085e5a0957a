/*
 * Extends the base material list with flags, map indices, detail scales and reflection amounts,
 * held in arrays parallel to the base's names and materials, so one index means the same material
 * in all of them. Reading lets the base load its part, fills in defaults, then overwrites those
 * the shape's version stores; writing emits every array in the order reading takes them.
 * Placeholder slots for image lists own no name: they are empty or borrow the name of the frame
 * they show. Copying, writing and clearing each treat those slots specially so that a borrowed
 * name is never freed as their own.
 */
#include "ts/tsMaterialList.h"

#include "core/stream.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/textureManager.h"
#include "ts/tsShape.h"

#include <cstring>

TSMaterialList::TSMaterialList() = default;

TSMaterialList::TSMaterialList(const TSMaterialList& other)
   : MaterialList(other)
{
   materialFlags = other.materialFlags;
   reflectanceMaps = other.reflectanceMaps;
   bumpMaps = other.bumpMaps;
   detailMaps = other.detailMaps;
   detailScales = other.detailScales;
   reflectionAmounts = other.reflectionAmounts;
   // A placeholder's name points at the frame it shows; the base copied it
   // into a string of its own that nothing would free. The placeholder
   // takes its frame's name again when it is next pointed at a frame.
   for (U32 i = 0; i < mMaterialNames.size() && i < materialFlags.size(); i++)
      if (materialFlags[i] & IflPlaceholder)
      {
         V_FREE(mMaterialNames[i]);
         mMaterialNames[i] = nullptr;
      }
}

// Clearing here drops the borrowed names while the flags that identify them still exist; by the
// time the base destructor runs, these arrays are gone.
TSMaterialList::~TSMaterialList()
{
   clearMaterials();
}

void TSMaterialList::resizeArrays(U32 count)
{
   materialFlags.setSize(count);
   reflectanceMaps.setSize(count);
   bumpMaps.setSize(count);
   detailMaps.setSize(count);
   detailScales.setSize(count);
   reflectionAmounts.setSize(count);
}

bool TSMaterialList::read(Stream& stream)
{
   clearMaterials();
   if (!Parent::read(stream))
      return false;
   // The version comes from a static of TSShape, so it has to be set before this list is read.
   const S32 version = TSShape::smReadVersion;
   const U32 n = size();
   resizeArrays(n);
   // Defaults for whatever an older version doesn't store. Version 5, for example, brings flags
   // and the three maps, while detail scales and reflection amounts stay at 1.
   for (U32 i = 0; i < n; i++)
   {
      materialFlags[i] = SWrap | TWrap;
      reflectanceMaps[i] = S32(i);
      bumpMaps[i] = -1;
      detailMaps[i] = -1;
      detailScales[i] = 1.0f;
      reflectionAmounts[i] = 1.0f;
   }
   if (n)
   {
      if (version > 1)
         stream.read(n * 4, materialFlags.address());
      if (version > 4)
      {
         stream.read(n * 4, reflectanceMaps.address());
         stream.read(n * 4, bumpMaps.address());
         stream.read(n * 4, detailMaps.address());
      }
      if (version >= 12)
         stream.read(n * 4, detailScales.address());
      if (version > 20)
         stream.read(n * 4, reflectionAmounts.address());
   }
   for (U32 i = 0; i < n; i++)
   {
      if (version < 16 && (materialFlags[i] & Translucent))
         materialFlags[i] |= NeverEnvMap;
      bool ifl = (materialFlags[i] & IflPlaceholder) != 0;
      // Before version 6 a name ending in .ifl, in upper or lower case, also marks an image-list
      // slot.
      if (!ifl && version < 6 && mMaterialNames[i])
      {
         const char* dot = strFindLastChar(mMaterialNames[i], '.');
         ifl = dot && strCompareNoCase(dot, ".ifl") == 0;
      }
      // An image-list slot loads no texture of its own.
      if (ifl)
      {
         // The name was just read and belongs to this slot, so it is freed, unlike the borrowed
         // names that clearMaterials() merely drops.
         V_FREE(mMaterialNames[i]);
         mMaterialNames[i] = nullptr;
      }
   }
   return stream.getStatus() == Stream::StreamOk;
}

// Stores all the arrays without regard to version, so the result matches what read() expects for
// versions above 20.
bool TSMaterialList::write(Stream& stream)
{
   // An image-list slot lost its name when it was read (it loads no texture),
   // but the stored form needs one: it is written under a stand-in, which
   // reading drops again.
   static char standIn[] = "ifl";
   Vector<U32> standIns;
   for (U32 i = 0; i < mMaterialNames.size() && i < materialFlags.size(); i++)
      if (!mMaterialNames[i] && (materialFlags[i] & IflPlaceholder))
      {
         mMaterialNames[i] = standIn;
         standIns.push_back(i);
      }
   const bool written = Parent::write(stream);
   // Done before the result is tested, so a failed write doesn't leave a static string among names
   // that get freed.
   for (U32 i : standIns)
      mMaterialNames[i] = nullptr;
   if (!written)
      return false;
   const U32 n = size();
   if (n)
   {
      stream.write(n * 4, materialFlags.address());
      stream.write(n * 4, reflectanceMaps.address());
      stream.write(n * 4, bumpMaps.address());
      stream.write(n * 4, detailMaps.address());
      stream.write(n * 4, detailScales.address());
      stream.write(n * 4, reflectionAmounts.address());
   }
   return stream.getStatus() == Stream::StreamOk;
}

U32 TSMaterialList::addMaterial(const char* name, U32 flags, S32 reflectanceMap, S32 bumpMap, S32 detailMap,
                                F32 detailScale, F32 reflectionAmount)
{
   U32 index = Parent::addMaterial(name);
   materialFlags.push_back(flags);
   // A map of -1 means the material itself, the same default read() uses: one added at index 3
   // gets 3.
   reflectanceMaps.push_back(reflectanceMap == -1 ? S32(index) : reflectanceMap);
   bumpMaps.push_back(bumpMap);
   detailMaps.push_back(detailMap);
   detailScales.push_back(detailScale);
   reflectionAmounts.push_back(reflectionAmount);
   return index;
}

void TSMaterialList::setIflFrame(U32 slot, U32 frame)
{
   if (slot >= size() || frame >= size())
      return;
   // The placeholder shares the frame's texture (one more reference) and
   // name; it never owns a name of its own.
   mMaterials[slot] = mMaterials[frame];
   // The slot's old name is overwritten without being freed, so the slot must be flagged
   // IflPlaceholder. An ordinary slot would lose its own name, and clearMaterials() wouldn't drop
   // the borrowed one.
   mMaterialNames[slot] = mMaterialNames[frame];
}

void TSMaterialList::loadMaterial(U32 index, const char* path)
{
   if (index >= size())
      return;
   // The kind is a setting of the list that the base's load uses, so each path sets it anew;
   // otherwise the previous material's kind would carry over. NoMipMap wins when both flags are
   // set.
   U32 flags = getFlags(index);
   if (flags & NoMipMap)
      setTextureKind(BitmapTexture);
   else if (flags & ZeroBorderMipMap)
      setTextureKind(ZeroBorderTexture);
   else
      setTextureKind(MeshTexture);
   Parent::loadMaterial(index, path);
}

void TSMaterialList::clearMaterials()
{
   // This must come before the flags are cleared and before the base clears its names, or a
   // frame's name would be released twice. The double bound matters when a read fails in the base,
   // leaving names without flags.
   for (U32 i = 0; i < mMaterialNames.size() && i < materialFlags.size(); i++)
      if (materialFlags[i] & IflPlaceholder)
         mMaterialNames[i] = nullptr;
   materialFlags.clear();
   reflectanceMaps.clear();
   bumpMaps.clear();
   detailMaps.clear();
   detailScales.clear();
   reflectionAmounts.clear();
   Parent::clearMaterials();
}
