/*
 * Maps texture paths to ids by keeping one heap-allocated entry per insert and searching them in
 * order. insert loads the texture and takes the next id from mLastId; the lookups then go from
 * path to id, or from id to path or texture. The list owns its entries, so remove and clear delete
 * them. Ids are not positions: removing an entry leaves the other ids as they are, and its id is
 * not used again until clear restarts the count.
 */
#include "gui/editor/guiImageList.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiImageList);

GuiImageList::GuiImageList() : mLastId(0) {}

GuiImageList::~GuiImageList() { clear(); }

S32 GuiImageList::insert(const char* path)
{
   if (!path || !*path)
      return -1;
   InternedString name = gStringTable->intern(path);
   // The load comes before the entry and the id, so a failed one uses up neither. A path already
   // in the list is not looked for: inserting it twice makes two entries with different ids, and
   // getIndex finds the first.
   TextureEntry* texture = TextureManager::findOrLoad(name, BitmapTexture, false, false);
   if (!texture)
      return -1;
   Entry* entry = V_NEW Entry;
   entry->path = name;
   entry->texture = texture;
   // A plain pointer to the texture that the line above keeps loaded; it must not be used after
   // the entry is gone.
   entry->object = texture;
   entry->id = ++mLastId;
   mEntries.push_back(entry);
   return S32(entry->id);
}

S32 GuiImageList::getIndex(const char* path) const
{
   for (const Entry* entry : mEntries)
      if (strCompareNoCase(entry->path, path ? path : "") == 0)
         return S32(entry->id);
   return -1;
}

const char* GuiImageList::getImage(U32 id) const
{
   for (const Entry* entry : mEntries)
      if (entry->id == id)
         return entry->path;
   return "";
}

TextureEntry* GuiImageList::getTexture(U32 id) const
{
   for (const Entry* entry : mEntries)
      if (entry->id == id)
         return entry->object;
   return nullptr;
}

bool GuiImageList::remove(U32 id)
{
   for (U32 i = 0; i < mEntries.size(); i++)
      if (mEntries[i]->id == id)
      {
         delete mEntries[i];   // releases its texture
         mEntries.erase(i);
         return true;
      }
   return false;
}

void GuiImageList::clear()
{
   for (Entry* entry : mEntries)
      delete entry;
   mEntries.clear();
   // Ids held from before a clear may name other images afterwards.
   mLastId = 0;
}

ConsoleMethod(GuiImageList, insert, S32, 3, 3,
              "(image path) insert an image into imagelist- returns the image index or -1 for failure")
{
   ScriptNumbers numbers("GuiImageList", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->insert(argv[2]);
}

ConsoleMethod(GuiImageList, getIndex, S32, 3, 3,
              "(image path) retrieves the imageindex of a specified texture in the list")
{
   ScriptNumbers numbers("GuiImageList", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   return object->getIndex(argv[2]);
}

ConsoleMethod(GuiImageList, getImage, const char*, 3, 3, "(int index) Get a path to the texture at the specified index")
{
   ScriptNumbers numbers("GuiImageList", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return "";
   return object->getImage(U32(strToInt(argv[2])));
}

ConsoleMethod(GuiImageList, remove, bool, 3, 3, "(image index) removes an image from the list by index")
{
   ScriptNumbers numbers("GuiImageList", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return false;
   return object->remove(U32(strToInt(argv[2])));
}

ConsoleMethod(GuiImageList, count, S32, 2, 2, "gets the number of images in the list")
{
   return S32(object->count());
}

ConsoleMethod(GuiImageList, clear, bool, 2, 2, "clears the imagelist")
{
   object->clear();
   return true;
}
