// The active tile base: registration with its datablock test and the "2DAT"
// stream frame.
#include "K2D/k2dActiveTile.h"

#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"

#include <cstring>

IMPLEMENT_CO_DATABLOCK(k2dActiveTileDatablock);
IMPLEMENT_CONOBJECT(k2dActiveTile);

namespace
{
   const U32 kActiveTileTag = K2D::streamTag("2DAT");
   const U32 kActiveTileVersion = 1;

   // Links version 1 to its body functions. kActiveTileVersion selects what saveStream writes, so
   // raising it needs a matching row here.
   const K2D::StreamVersion<k2dActiveTile> kActiveTileVersions[] = {
      {1, 0, &k2dActiveTile::readBody1, &k2dActiveTile::writeBody1},
   };
}

k2dActiveTile::k2dActiveTile() : lastSaveId(1), streamTag(kActiveTileTag)
{
}

bool k2dActiveTile::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // An empty reference is accepted; a datablock set but not valid is not.
   if (mDatablock && !K2D::isValidDatablock(mDatablock))
   {
      const char* name = mDatablock->getName();
      Con::warn("k2dActiveTile::onAdd() - k2dActiveTile Datablock is invalid! (%s)", name ? name : "");
      return false;
   }
   return true;
}

// Walks from the named class up through its parents. k2dActiveTile itself passes at the first
// step, while an unknown name has no class rep and gives false.
bool k2dActiveTile::isActiveTileClass(const char* className)
{
   if (!className || !className[0])
      return false;
   for (AbstractClassRep* rep = AbstractClassRep::findClassRep(className); rep; rep = rep->getParentClass())
      if (rep == k2dActiveTile::staticRep())
         return true;
   return false;
}

bool k2dActiveTile::saveStream(Stream& stream, U32 saveId, U32 context)
{
   // A repeated call with the same saveId writes nothing and reports success. The id is stored
   // before writing, so a failed write is not tried again under that id.
   if (saveId == lastSaveId)
      return true;
   lastSaveId = saveId;
   return K2D::writeStreamPart("k2dActiveTile", this, stream, streamTag, kActiveTileVersion, kActiveTileVersions,
                               saveId, context);
}

bool k2dActiveTile::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   return K2D::readStreamPart("k2dActiveTile", this, stream, streamTag, kActiveTileVersions, graph, references,
                              copy);
}

bool k2dActiveTile::readBody1(k2dActiveTile*, Stream&, k2dSceneGraph*, Vector<k2dSceneObject*>&, bool)
{
   return true;
}

bool k2dActiveTile::writeBody1(k2dActiveTile*, Stream&, U32, U32)
{
   // Adds no bytes, in step with readBody1, which consumes none. Changing one without the other
   // would shift everything read after this part.
   return true;
}
