// MaterialPropertyMap: the script object named "MaterialPropertyMap" that
// gives material names extra properties (detail and environment maps,
// colours, a sound type), filled by addMaterialMapping.
#pragma once

#include "console/simObject.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class MaterialPropertyMap : public SimObject
{
   typedef SimObject Parent;

public:
   struct MapEntry
   {
      InternedString name = nullptr;
      InternedString detailMapName = nullptr;
      InternedString environMapName = nullptr;
      U32 unused0 = 0;
      U32 unused1 = 0;
      F32 environmentReflectance = 0.0f;
      S32 sound = -1;
      F32 color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      F32 secondColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
   };

   MaterialPropertyMap();
   DECLARE_CONOBJECT(MaterialPropertyMap);

   // argv[0] is the material name, the rest its properties.
   bool addMapping(S32 argc, const char** argv);

   const MapEntry* getMapEntry(const char* name) const;
   S32 getIndexFromName(const char* name) const;
   const MapEntry* getMapEntryFromIndex(S32 index) const;
   U32 getEntryCount() const { return mMapEntries.size(); }

private:
   Vector<MapEntry> mMapEntries;
};
