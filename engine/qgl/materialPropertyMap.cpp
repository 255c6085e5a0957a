/*
 * Parses script calls that attach properties to a material name and stores one entry per name.
 * addMaterialMapping finds the map object and passes its arguments to addMapping, which creates or
 * reuses an entry and reads each "key: value" argument into it. Lookups by name go through
 * getIndexFromName, which ignores case, so names that differ only in case share an entry. The
 * entry pointers handed out point into the vector, so they should not be kept across a later
 * addMapping.
 */
#include "qgl/materialPropertyMap.h"

#include "console/console.h"
#include "console/simBase.h"
#include "platform/platformString.h"

#include <cstring>

IMPLEMENT_CONOBJECT(MaterialPropertyMap);

namespace
{
   // When arg starts with prefix (any case): the text after it with leading
   // spaces and tabs skipped; else null.
   const char* afterPrefix(const char* arg, const char* prefix)
   {
      std::size_t n = strLength(prefix);
      if (strCompareNNoCase(arg, prefix, n) != 0)
         return nullptr;
      const char* p = arg + n;
      while (*p == ' ' || *p == '\t')
         p++;
      return p;
   }

   // Copies the next space-separated token of text into out (size bytes);
   // the text after the space, or null at the end.
   const char* nextToken(const char* text, char* out, std::size_t size)
   {
      const char* space = strFindChar(text, ' ');
      std::size_t n = space ? std::size_t(space - text) : strLength(text);
      // An overlong token is cut to fit, yet the result still points past the whole token, so the
      // next one is read from the right place.
      if (n >= size)
         n = size - 1;
      std::memcpy(out, text, n);
      out[n] = 0;
      return space ? space + 1 : nullptr;
   }
}

MaterialPropertyMap::MaterialPropertyMap() = default;

bool MaterialPropertyMap::addMapping(S32 argc, const char** argv)
{
   if (argc < 1 || !argv[0])
      return false;
   InternedString name = gStringTable->intern(argv[0]);
   S32 index = getIndexFromName(name);
   if (index >= 0)
      Con::warn("Warning, overwriting material properties for: %s", argv[0]);
   else
   {
      mMapEntries.push_back(MapEntry());
      index = S32(mMapEntries.size()) - 1;
   }
   // Taken after the push_back above, which may move the entries.
   MapEntry& entry = mMapEntries[U32(index)];
   entry.name = name;
   entry.detailMapName = nullptr;
   entry.environMapName = nullptr;
   entry.unused0 = 0;
   entry.unused1 = 0;

   for (S32 i = 1; i < argc; i++)
   {
      const char* arg = argv[i];
      if (!arg || !arg[0])
         continue;
      const char* rest;
      if ((rest = afterPrefix(arg, "detail:")) != nullptr)
         entry.detailMapName = gStringTable->intern(rest);
      else if ((rest = afterPrefix(arg, "environment:")) != nullptr)
      {
         char map[1024];
         const char* after = nextToken(rest, map, sizeof(map));
         entry.environMapName = gStringTable->intern(map);
         // "environment: shiny 0.5" gives the map "shiny" and reflectance 0.5; without a second
         // token the reflectance is 0.
         entry.environmentReflectance = after ? strToFloat(after) : 0.0f;
      }
      else if ((rest = afterPrefix(arg, "color:")) != nullptr)
      {
         // Three shared channels, then a fourth for each colour: "color: 1 0.5 0 0.3 0.8" makes
         // color (1, 0.5, 0, 0.3) and secondColor (1, 0.5, 0, 0.8). Numbers left out count as 0.
         F32 v[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
         const char* p = rest;
         for (S32 k = 0; k < 5 && p; k++)
         {
            char number[256];
            p = nextToken(p, number, sizeof(number));
            v[k] = strToFloat(number);
         }
         for (S32 k = 0; k < 3; k++)
            entry.color[k] = entry.secondColor[k] = v[k];
         entry.color[3] = v[3];
         entry.secondColor[3] = v[4];
      }
      else if ((rest = afterPrefix(arg, "sound:")) != nullptr)
      {
         char token[256];
         nextToken(rest, token, sizeof(token));
         entry.sound = strToInt(token);
      }
      else
         Con::warn("Warning, misunderstood material parameter: %s in materialEntry %s", arg, argv[0]);
   }
   return true;
}

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getMapEntry(const char* name) const
{
   S32 index = getIndexFromName(name);
   return index >= 0 ? &mMapEntries[U32(index)] : nullptr;
}

S32 MaterialPropertyMap::getIndexFromName(const char* name) const
{
   if (!name)
      return -1;
   for (U32 i = 0; i < mMapEntries.size(); i++)
      if (strCompareNoCase(mMapEntries[i].name, name) == 0)
         return S32(i);
   return -1;
}

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getMapEntryFromIndex(S32 index) const
{
   // The -1 that getIndexFromName returns for an unknown name gives null here, so the two calls
   // can be chained.
   if (index < 0 || U32(index) >= mMapEntries.size())
      return nullptr;
   return &mMapEntries[U32(index)];
}

ConsoleFunction(addMaterialMapping, bool, 2, 99,
                "(string matName, ...) Set up a material mapping. See MaterialPropertyMap for details.")
{
   MaterialPropertyMap* map = nullptr;
   if (!Sim::findObject("MaterialPropertyMap", map))
   {
      Con::error("Error, cannot find the global material map object");
      return false;
   }
   // argv[0] is the script function's own name, so it is dropped and the material name becomes
   // argument 0.
   map->addMapping(argc - 1, argv + 1);
   return true;
}
