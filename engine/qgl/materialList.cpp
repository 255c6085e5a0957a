/*
 * Keeps material names next to the textures loaded for them, and reads and writes the names as
 * binary or text. Two parallel arrays hold the state: slot i of mMaterials belongs to slot i of
 * mMaterialNames, so code that adds to or clears one does the same to the other. Reading fills in
 * names with empty texture slots; loadAll or loadMaterial then looks the textures up with the kind
 * and clamp settings of that moment, so those have to be set beforehand.
 */
#include "qgl/materialList.h"

#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstdio>
#include <cstring>

namespace
{
   // The part of name after its last '/' or '\'.
   const char* filePart(const char* name)
   {
      const char* slash = strFindLastChar(name, '/');
      const char* backslash = strFindLastChar(name, '\\');
      // Whichever separator comes later wins: "a/b\c" gives "c", and a name ending in a separator
      // gives an empty string.
      const char* cut = slash > backslash ? slash : backslash;
      return cut ? cut + 1 : name;
   }
}

MaterialList::MaterialList() = default;

MaterialList::MaterialList(U32 count, const char** names)
{
   for (U32 i = 0; i < count; i++)
   {
      mMaterialNames.push_back(names[i] ? V_STRDUP(names[i]) : nullptr);
      mMaterials.emplace_back();
   }
}

// Names are duplicated because each list frees its own in clearMaterials; the textures are shared
// by reference.
MaterialList::MaterialList(const MaterialList& other) : ResourceInstance()
{
   for (U32 i = 0; i < other.mMaterialNames.size(); i++)
   {
      const char* name = other.mMaterialNames[i];
      mMaterialNames.push_back(name ? V_STRDUP(name) : nullptr);
      mMaterials.push_back(other.mMaterials[i]);
   }
   mClampToEdge = other.mClampToEdge;
   mTextureKind = other.mTextureKind;
}

MaterialList::~MaterialList()
{
   clearMaterials();
}

U32 MaterialList::addMaterial(const char* name)
{
   mMaterialNames.push_back(name ? V_STRDUP(name) : nullptr);
   mMaterials.emplace_back();
   return mMaterialNames.size() - 1;
}

U32 MaterialList::addMaterial(const char* name, GBitmap* bitmap, S32 kind, bool clamp)
{
   mMaterialNames.push_back(name ? V_STRDUP(name) : nullptr);
   mMaterials.emplace_back(TextureManager::createTexture(name, bitmap, kind, clamp));
   return mMaterialNames.size() - 1;
}

void MaterialList::appendName(const char* name)
{
   mMaterialNames.push_back(name ? V_STRDUP(filePart(name)) : nullptr);
   mMaterials.emplace_back();
}

void MaterialList::loadMaterial(U32 index, const char* path)
{
   if (index >= mMaterialNames.size())
      return;
   TextureRef& texture = mMaterials[index];
   // A texture that still has its bitmap is kept, so a repeated call does no second lookup; an
   // empty slot, or an entry without a bitmap, is looked up again.
   if (!texture.isNull() && texture.getEntry()->bitmap)
      return;
   const char* name = mMaterialNames[index];
   if (!name || !name[0])
      return;
   // No path, or an empty one (a shape in the game's top folder): the name
   // alone.
   char full[1024];
   if (!ResourceManager::joinPath(full, sizeof(full), path, name))
      return;
   texture = TextureManager::findOrLoad(full, mTextureKind, mClampToEdge, false);
}

bool MaterialList::loadAll(const char* path)
{
   // One failure does not stop the rest. Slots without a name do not count against the result, and
   // an empty list gives true.
   bool all = true;
   for (U32 i = 0; i < mMaterialNames.size(); i++)
   {
      loadMaterial(i, path);
      const char* name = mMaterialNames[i];
      if (name && name[0] && mMaterials[i].isNull())
         all = false;
   }
   return all;
}

void MaterialList::clearMaterials()
{
   for (U32 i = 0; i < mMaterialNames.size(); i++)
      V_FREE(mMaterialNames[i]);
   mMaterialNames.clear();
   mMaterials.clear();
}

bool MaterialList::read(Stream& stream)
{
   clearMaterials();
   U8 first = 0;
   if (!stream.read(&first))
      return false;
   // Any other first byte is already the first character of a text list, so it is handed on rather
   // than lost.
   if (first != BinaryVersion)
      return readText(stream, first);

   U32 count = 0;
   if (!stream.read(&count))
      return false;
   for (U32 i = 0; i < count; i++)
   {
      // A length byte allows at most 255 characters, which leaves room for the terminator.
      char name[256];
      stream.readPString(name);
      // An empty name also stops a damaged count from running on past the data.
      if (!name[0] || stream.getStatus() != Stream::StreamOk)
         return false;
      appendName(name);
   }
   return true;
}

bool MaterialList::readText(Stream& stream, U8 firstByte)
{
   clearMaterials();
   char line[TextLineSize];
   line[0] = char(firstByte);
   bool firstLine = true;
   // A 0 byte starts no text: the list stays empty.
   while (firstByte != 0)
   {
      if (firstLine)
      {
         firstLine = false;
         // The first line is empty, so the list is too; reading on would take the next line for
         // the rest of this one.
         if (firstByte == '\n')
            break;
         stream.readTextLine(line + 1, TextLineSize - 1);
         // A carriage return as the first byte belongs to an empty line.
         if (firstByte == '\r')
            std::memmove(line, line + 1, TextLineSize - 1);
      }
      else
         stream.readTextLine(line, TextLineSize);
      if (!line[0])
         break;
      // The name is stored before the status is checked, since a last line without a newline can
      // end the stream and still hold a name.
      appendName(line);
      if (stream.getStatus() != Stream::StreamOk)
         break;
   }
   Stream::Status status = stream.getStatus();
   return status == Stream::StreamOk || status == Stream::StreamEOS;
}

bool MaterialList::write(Stream& stream)
{
   stream.write(U8(BinaryVersion));
   stream.write(U32(mMaterialNames.size()));
   for (U32 i = 0; i < mMaterialNames.size(); i++)
      stream.writePString(mMaterialNames[i] ? mMaterialNames[i] : "");
   return stream.getStatus() == Stream::StreamOk;
}

bool MaterialList::writeText(Stream& stream)
{
   for (U32 i = 0; i < mMaterialNames.size(); i++)
      stream.writeTextLine(mMaterialNames[i] ? mMaterialNames[i] : "");
   stream.writeTextLine("");
   return stream.getStatus() == Stream::StreamOk;
}
