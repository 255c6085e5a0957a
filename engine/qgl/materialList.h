// MaterialList: the material names of a shape, one texture per name, loaded
// from the shape's folder. Kept in shape files in a binary form (a version
// byte, a count, length-byte names) or written as text (a name per line, an
// empty line at the end).
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/types.h"
#include "qgl/textureManager.h"

#include <vector>

class GBitmap;
class Stream;

class MaterialList : public ResourceInstance
{
public:
   enum { BinaryVersion = 1, TextLineSize = 1024 };

   MaterialList();
   MaterialList(U32 count, const char** names);
   MaterialList(const MaterialList& other);
   ~MaterialList() override;

   // Appends a copy of name with no texture yet; its index.
   U32 addMaterial(const char* name);
   // Appends name with a texture made from bitmap (the texture manager takes it).
   U32 addMaterial(const char* name, GBitmap* bitmap, S32 kind, bool clamp);

   virtual void loadMaterial(U32 index, const char* path);
   bool loadAll(const char* path);
   virtual void clearMaterials();

   bool read(Stream& stream);
   bool readText(Stream& stream, U8 firstByte);
   bool write(Stream& stream);
   bool writeText(Stream& stream);

   U32 size() const { return mMaterialNames.size(); }
   bool empty() const { return mMaterialNames.size() == 0; }
   const char* getMaterialName(U32 index) const { return index < size() ? mMaterialNames[index] : nullptr; }
   TextureRef& getMaterial(U32 index) { return mMaterials[index]; }

   void setTextureKind(S32 kind) { mTextureKind = kind; }
   void setClamp(bool clamp) { mClampToEdge = clamp; }
   S32 getTextureKind() const { return mTextureKind; }
   bool getClamp() const { return mClampToEdge; }

   MaterialList& operator=(const MaterialList&) = delete;

protected:
   // Stores the file part of name (after the last '/' or '\'); null stays null.
   void appendName(const char* name);

   Vector<char*> mMaterialNames;
   // TextureRefs count references, so they live in a container that runs
   // their constructors and destructors.
   std::vector<TextureRef> mMaterials;
   bool mClampToEdge = false;
   S32 mTextureKind = BitmapTexture;
};
