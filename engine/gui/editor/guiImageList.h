// GuiImageList: a script-visible list of loaded textures that hands out
// small ids for them (1, 2, ... in insertion order; clear starts again at 1).
#pragma once

#include "console/simObject.h"
#include "core/tVector.h"
#include "qgl/textureManager.h"

class GuiImageList : public SimObject
{
   typedef SimObject Parent;

public:
   struct Entry
   {
      InternedString path;
      TextureRef texture;   // holds the texture while the entry lives
      TextureEntry* object;
      U32 id;
   };

   GuiImageList();
   ~GuiImageList() override;
   DECLARE_CONOBJECT(GuiImageList);

   // The new entry's id; -1 (nothing added) for an empty path or one whose
   // texture does not load.
   S32 insert(const char* path);
   // The id of the first entry with that path (letter case ignored); -1.
   S32 getIndex(const char* path) const;
   // The path of the entry with that id; "" when none.
   const char* getImage(U32 id) const;
   bool remove(U32 id);
   U32 count() const { return mEntries.size(); }
   void clear();
   // The texture of the entry with that id; null when none.
   TextureEntry* getTexture(U32 id) const;

private:
   Vector<Entry*> mEntries;
   U32 mLastId;
};
