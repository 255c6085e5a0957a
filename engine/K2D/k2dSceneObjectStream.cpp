// 2D object streams: the scene object's part ("2DSO", versions 8 to 11),
// the scene graph's part ("2DSG") that makes up a scene file, copies and
// clones through a memory stream, copy files, and the level-script writer
// with its mount fix-up.
#include "K2D/k2dSceneObjectStream.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dTileMap.h"
#include "console/consoleObject.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
   constexpr U32 SceneObjectTag = K2D::streamTag("2DSO");
   constexpr U32 SceneObjectVersion = 11;
   constexpr U32 SceneGraphTag = K2D::streamTag("2DSG");
   constexpr U32 SceneGraphVersion = 2;
   // Smallest stream of one object inside a scene: class-name length byte,
   // reference number, tag and version.
   constexpr U32 MinObjectBytes = 1 + 4 + 4 + 4;
   // Bounds of the physics settings a scene file may carry.
   constexpr F32 MaxStreamPhysicsFPS = 10000.0f;
   constexpr S32 MaxStreamIterations = 1000;

   //--------------------------------------------------------------------------
   // Scene object part.

   struct ObjectValues
   {
      bool hasIntegrated, enabled, paused, visible;
      F32 mountRotation;
      bool flipX, flipY;
      Point2F sortPoint;
      U32 layer, group;
      F32 lifetime;
      U32 limitMode;
      Point2F limitMin, limitMax;
      bool limitCallback;
      F32 autoMountRotation;
      bool activeSend, activeReceive, physicsSend, physicsReceive;
      U32 collisionLayers, collisionGroups;
      bool collisionCallback, collisionSuppress;
      bool blending;
      U32 srcBlend, dstBlend;
      U8 colour[4];
      S32 sceneOrderKey;
      bool useMouseEvents;
   };

   Point2F readPoint(K2D::StreamReader& in)
   {
      F32 x = in.f32();
      F32 y = in.f32();
      return Point2F(x, y);
   }

   bool writePoint(Stream& s, const Point2F& p)
   {
      return s.write(p.x) && s.write(p.y);
   }

   U8 colourByte(F32 v)
   {
      v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
      return U8(v * 255.0f + 0.5f);
   }

   bool readSceneObject(k2dSceneObject* object, Stream& stream, k2dSceneGraph* graph,
                        Vector<k2dSceneObject*>& references, bool copy, U32 version)
   {
      K2D::StreamReader in(stream);
      ObjectValues v{};
      v.paused = object->getPaused();
      v.sortPoint = object->getSortPoint();
      v.useMouseEvents = object->mUseMouseEvents;
      v.hasIntegrated = in.flag();
      v.enabled = in.flag();
      if (version >= 10)
         v.paused = in.flag();
      v.visible = in.flag();
      v.mountRotation = in.f32();
      v.flipX = in.flag();
      v.flipY = in.flag();
      if (version >= 11)
         v.sortPoint = readPoint(in);
      v.layer = in.u32();
      v.group = in.u32();
      v.lifetime = in.f32();
      v.limitMode = in.u32();
      v.limitMin = readPoint(in);
      v.limitMax = readPoint(in);
      v.limitCallback = in.flag();
      v.autoMountRotation = in.f32();
      v.activeSend = in.flag();
      v.activeReceive = in.flag();
      v.physicsSend = in.flag();
      v.physicsReceive = in.flag();
      v.collisionLayers = in.u32();
      v.collisionGroups = in.u32();
      v.collisionCallback = in.flag();
      v.collisionSuppress = in.flag();
      v.blending = in.flag();
      v.srcBlend = in.u32();
      v.dstBlend = in.u32();
      for (U8& c : v.colour)
         c = in.u8();
      v.sceneOrderKey = in.s32();
      if (version >= 9)
         v.useMouseEvents = in.flag();
      if (!in.ok())
         return false;
      if (!object->getPhysics().loadStream(stream, graph, references, copy))
         return false;

      object->mHasIntegrated = v.hasIntegrated;
      object->setEnabled(v.enabled);
      object->setPaused(v.paused);
      object->setVisible(v.visible);
      object->setMountRotation(v.mountRotation);
      object->setFlip(v.flipX, v.flipY);
      object->setSortPoint(v.sortPoint);
      object->setLayer(S32(v.layer));
      object->setGroup(S32(v.group));
      object->setLifetime(v.lifetime);
      object->setWorldLimit(S32(v.limitMode), v.limitMin, v.limitMax, v.limitCallback);
      object->setAutoMountRotation(v.autoMountRotation);
      object->setCollisionActive(v.activeSend, v.activeReceive);
      object->setCollisionPhysics(v.physicsSend, v.physicsReceive);
      object->setCollisionMasks(v.collisionGroups, v.collisionLayers);
      object->setCollisionCallback(v.collisionCallback);
      object->setCollisionSuppress(v.collisionSuppress);
      // Factors that are no GL blend factor are refused (and kept).
      object->setBlendingStatus(v.blending);
      object->setSrcBlendFactor(S32(v.srcBlend));
      object->setDstBlendFactor(S32(v.dstBlend));
      object->setBlendColour(ColorF(v.colour[0] / 255.0f, v.colour[1] / 255.0f, v.colour[2] / 255.0f,
                                    v.colour[3] / 255.0f));
      if (!copy)
         object->mSceneOrderKey = v.sceneOrderKey;
      if (version >= 9)
         object->mUseMouseEvents = v.useMouseEvents;

      bool mounted = in.flag();
      if (!in.ok())
         return false;
      if (!mounted)
      {
         object->updateSpatialConfig(true);
         return true;
      }
      U32 parentNumber = in.u32();
      Point2F offset = readPoint(in);
      F32 force = in.f32();
      bool trackRotation = in.flag();
      F32 rotationOffset = version >= 9 ? in.f32() : object->mMountRotationOffset;
      bool owned = in.flag();
      bool inherit = in.flag();
      if (!in.ok())
         return false;
      k2dSceneObject* parent = k2dSceneObject::findByReferenceNumber(parentNumber, references);
      // A parent not in the list (written later, or a copy) leaves the
      // object unmounted.
      if (!parent || parent == object)
         return true;
      // The mount takes the rotation offset from the object's rotation; one
      // that does not track its parent keeps the rotation it was saved with.
      const F32 rotation = object->getRotation();
      if (version >= 9)
         object->setRotation(rotationOffset);
      if (object->mount(parent, k2dVector(offset), force, trackRotation, false, owned, inherit) == -1)
         return false;
      if (!trackRotation)
         object->setRotation(rotation);
      object->updateSpatialConfig(true);
      return true;
   }

   bool readSceneObject8(k2dSceneObject* o, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r, bool c)
   {
      return readSceneObject(o, s, g, r, c, 8);
   }
   bool readSceneObject9(k2dSceneObject* o, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r, bool c)
   {
      return readSceneObject(o, s, g, r, c, 9);
   }
   bool readSceneObject10(k2dSceneObject* o, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r, bool c)
   {
      return readSceneObject(o, s, g, r, c, 10);
   }
   bool readSceneObject11(k2dSceneObject* o, Stream& s, k2dSceneGraph* g, Vector<k2dSceneObject*>& r, bool c)
   {
      return readSceneObject(o, s, g, r, c, 11);
   }

   bool refuseOldWrite(k2dSceneObject*, Stream&, U32, U32)
   {
      return false;
   }

   bool writeSceneObject11(k2dSceneObject* o, Stream& s, U32 serialiseId, U32 referenceNumber)
   {
      (void)referenceNumber;
      const ColorF& c = o->mBlendColor;
      bool ok = s.write(o->mHasIntegrated) && s.write(o->getEnabled()) && s.write(o->getPaused()) &&
                s.write(o->getVisible()) && s.write(o->getMountRotation()) && s.write(o->getFlipX()) &&
                s.write(o->getFlipY()) && writePoint(s, o->getSortPoint()) && s.write(U32(o->getLayer())) &&
                s.write(U32(o->getGraphGroup())) && s.write(o->getLifetime()) && s.write(U32(o->mWorldLimitMode)) &&
                writePoint(s, o->mWorldLimitMin) && writePoint(s, o->mWorldLimitMax) &&
                s.write(o->mWorldLimitCallback) && s.write(o->mAutoMountRotation) &&
                s.write(o->mCollisionActiveSend) && s.write(o->mCollisionActiveReceive) &&
                s.write(o->mCollisionPhysicsSend) && s.write(o->mCollisionPhysicsReceive) &&
                s.write(o->mCollisionLayers) && s.write(o->mCollisionGroups) && s.write(o->mCollisionCallback) &&
                s.write(o->mCollisionSuppress) && s.write(o->mBlendingEnabled) && s.write(U32(o->mSrcBlendFactor)) &&
                s.write(U32(o->mDstBlendFactor)) && s.write(colourByte(c.red)) && s.write(colourByte(c.green)) &&
                s.write(colourByte(c.blue)) && s.write(colourByte(c.alpha)) && s.write(o->mSceneOrderKey) &&
                s.write(o->mUseMouseEvents);
      ok = ok && o->getPhysics().saveStream(s, serialiseId, 0);
      k2dSceneObject* parent = o->getMountParent();
      ok = ok && s.write(parent != nullptr);
      if (ok && parent)
         ok = s.write(parent->mReferenceNumber) && writePoint(s, o->mMountOffset) && s.write(o->mMountForce) &&
              s.write(o->mMountTrackRotation) && s.write(o->mMountRotationOffset) && s.write(o->mMountOwned) &&
              s.write(o->mMountInheritAttributes);
      return ok;
   }

   const K2D::StreamVersion<k2dSceneObject> gSceneObjectVersions[] = {
      {8, 1, readSceneObject8, refuseOldWrite},
      {9, 0, readSceneObject9, refuseOldWrite},
      {10, 0, readSceneObject10, refuseOldWrite},
      {11, 0, readSceneObject11, writeSceneObject11},
   };

   //--------------------------------------------------------------------------
   // Scene graph part.

   bool isSceneObjectClass(const char* className)
   {
      for (AbstractClassRep* rep = AbstractClassRep::findClassRep(className); rep; rep = rep->getParentClass())
         if (std::strcmp(rep->getClassName(), "k2dSceneObject") == 0)
            return true;
      return false;
   }

   bool readSceneGraph2(k2dSceneGraph* graph, Stream& stream, k2dSceneGraph*, Vector<k2dSceneObject*>& references,
                        bool)
   {
      return graph->readStreamBody(stream, references);
   }

   bool writeSceneGraph2(k2dSceneGraph* graph, Stream& stream, U32 serialiseId, U32 referenceNumber)
   {
      (void)serialiseId;
      return graph->writeStreamBody(stream, referenceNumber);
   }

   // The graph's version table (its one reader and writer run the members,
   // which see the graph's private state).
   const K2D::StreamVersion<k2dSceneGraph> gSceneGraphVersions[] = {
      {2, 0, readSceneGraph2, writeSceneGraph2},
   };

}

//-----------------------------------------------------------------------------
// Bad values of a scene file.

namespace
{
   thread_local K2D::BadValueWatch* gBadValueWatch = nullptr;
}

K2D::BadValueWatch::BadValueWatch() : mOuter(gBadValueWatch)
{
   gBadValueWatch = this;
}

K2D::BadValueWatch::~BadValueWatch()
{
   gBadValueWatch = mOuter;
}

bool K2D::noteBadValue()
{
   if (!gBadValueWatch)
      return false;
   gBadValueWatch->mCount++;
   return true;
}

//-----------------------------------------------------------------------------
// Sequences of object streams.

namespace
{
   thread_local K2D::ObjectSequence* gInnermostSequence = nullptr;

   // The bytes an item's header takes at most: a class name of 255
   // characters, its length, a reference number, tag and version.
   constexpr U32 MaxHeaderBytes = 1 + 255 + 4 + 4 + 4;
   // The bytes a search for the next item reads at a time: a small window
   // first (the next item is most often near), doubled up to the largest.
   constexpr U32 FirstSearchWindow = 1u << 9;
   constexpr U32 SearchWindow = 1u << 16;

   U32 wordAt(const U8* bytes)
   {
      return U32(bytes[0]) | (U32(bytes[1]) << 8) | (U32(bytes[2]) << 16) | (U32(bytes[3]) << 24);
   }

   // The scene-object tag at bytes[at], and (strict) a version its part reads.
   bool sceneObjectTagAt(const U8* bytes, U32 size, U64 at, bool strict)
   {
      if (at + 4 > size || wordAt(bytes + at) != SceneObjectTag)
         return false;
      return !strict || (at + 8 <= size && K2D::findStreamVersion(gSceneObjectVersions, wordAt(bytes + at + 4)));
   }

   // The names of the scene-object classes, as files write them.
   const std::vector<std::string>& sceneObjectClassNames()
   {
      static const std::vector<std::string> names = [] {
         std::vector<std::string> list;
         for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
            if (isSceneObjectClass(rep->getClassName()))
               list.push_back(rep->getClassName());
         return list;
      }();
      return names;
   }

   // Bytes of the stream from `from`, at most `count` of them; the stream is
   // left where it was, with its status.
   void peekBytes(Stream& stream, U32 from, U32 count, std::vector<U8>& out)
   {
      out.clear();
      const U32 length = stream.length();
      if (from >= length)
         return;
      const U32 at = stream.tell();
      const Stream::Status status = stream.getStatus();
      out.resize(std::min(count, length - from));
      if (!stream.seek(from) || !stream.read(U32(out.size()), out.data()))
         out.clear();
      stream.seek(at);
      stream.setStatus(status);
   }
}

K2D::ObjectSequence::ObjectSequence(Stream& stream, Kind kind, U32 mapReference)
   : mStream(stream), mKind(kind), mMapReference(mapReference), mOuter(gInnermostSequence)
{
   gInnermostSequence = this;
}

K2D::ObjectSequence::~ObjectSequence()
{
   gInnermostSequence = mOuter;
}

bool K2D::ObjectSequence::beginsAt(const U8* bytes, U32 size, U32 at, bool strict) const
{
   if (mKind == MapLayers)
      return sceneObjectTagAt(bytes, size, U64(at) + 4, strict) &&
             (!strict || wordAt(bytes + at) == mMapReference);
   if (at >= size)
      return false;
   const U32 length = bytes[at];
   if (!strict && length > 0 && sceneObjectTagAt(bytes, size, U64(at) + 1 + length + 4, false))
      return true;
   for (const std::string& name : sceneObjectClassNames())
   {
      const U32 nameLength = U32(name.size());
      if (U64(at) + 1 + nameLength > size || std::memcmp(bytes + at + 1, name.data(), nameLength) != 0)
         continue;
      if (strict ? length == nameLength && sceneObjectTagAt(bytes, size, U64(at) + 1 + nameLength + 4, true)
                 : length == nameLength || sceneObjectTagAt(bytes, size, U64(at) + 1 + nameLength + 4, false))
         return true;
   }
   return false;
}

bool K2D::ObjectSequence::atItem()
{
   if (!mStream.supports(Stream::StreamPosition))
      return false;
   std::vector<U8> bytes;
   peekBytes(mStream, mStream.tell(), MaxHeaderBytes, bytes);
   return beginsAt(bytes.data(), U32(bytes.size()), 0, true);
}

bool K2D::ObjectSequence::atEnd()
{
   if (!mStream.supports(Stream::StreamPosition))
      return false;
   const U32 at = mStream.tell();
   if (at >= mStream.length())
      return true;
   std::vector<U8> bytes;
   peekBytes(mStream, at, MaxHeaderBytes, bytes);
   if (beginsAt(bytes.data(), U32(bytes.size()), 0, false))
      return false;
   for (const ObjectSequence* s = mOuter; s; s = s->mOuter)
      if (s->beginsAt(bytes.data(), U32(bytes.size()), 0, false))
         return true;
   return false;
}

K2D::ObjectSequence::Next K2D::ObjectSequence::moveTo(U32 at, const ObjectSequence* owner)
{
   mStream.seek(at);
   mStream.setStatus(Stream::StreamOk);
   if (!owner)
      return NothingFollows;
   return owner == this ? NextItem : SequenceEnds;
}

K2D::ObjectSequence::Ending K2D::ObjectSequence::endItem(U32 start, bool last)
{
   Ending ending;
   if (!mStream.supports(Stream::StreamPosition))
      return ending;
   if (last && !mOuter)
   {
      ending.next = NothingFollows;
      return ending;
   }
   // The stream's end, or the next item's header (loosely: one damaged
   // field of it still marks where the item before it ends).
   const U32 at = mStream.tell();
   const U32 length = mStream.length();
   if (at >= length)
   {
      ending.next = NothingFollows;
      return ending;
   }
   std::vector<U8> bytes;
   peekBytes(mStream, at, MaxHeaderBytes, bytes);
   U32 found = 0;
   const ObjectSequence* owner = nullptr;
   for (const ObjectSequence* s = this; s; s = s->mOuter)
      if (s->beginsAt(bytes.data(), U32(bytes.size()), 0, false))
      {
         // Where an enclosing sequence goes on, an item of this one that
         // ran over the items after it (of either) would end too: it is
         // whole when none of them begins inside it.
         if (s != this && findNext(start, found, owner) && found < at)
         {
            ending.whole = false;
            ending.next = moveTo(found, owner);
            return ending;
         }
         ending.next = s == this ? NextItem : SequenceEnds;
         return ending;
      }
   // Something else follows. An item whose bytes hold a later item's header
   // read past its own end; otherwise what follows up to the next header is
   // a damaged item, and the item read is whole.
   if (!findNext(start, found, owner))
   {
      ending.leftOutBytes = length - at;
      ending.next = moveTo(length, nullptr);
      return ending;
   }
   if (found < at)
      ending.whole = false;
   else
      ending.leftOutBytes = found - at;
   ending.next = moveTo(found, owner);
   return ending;
}

K2D::ObjectSequence::Next K2D::ObjectSequence::leaveOut(U32 start)
{
   if (!mStream.supports(Stream::StreamPosition))
      return NothingFollows;
   U32 found = 0;
   const ObjectSequence* owner = nullptr;
   if (!findNext(start, found, owner))
      return moveTo(mStream.length(), nullptr);
   return moveTo(found, owner);
}

bool K2D::ObjectSequence::findNext(U32 start, U32& found, const ObjectSequence*& owner)
{
   // Every item's header holds the scene-object tag: the search goes from
   // tag to tag, a window of the stream at a time (with the bytes a header
   // takes before its tag), and looks back for the header around each. An
   // item of this sequence is looked for after start; an enclosing one may
   // begin where it began (a layer count larger than the map's layers).
   const U64 length = mStream.length();
   std::vector<U8> bytes;
   U32 window = FirstSearchWindow;
   for (U64 from = start; from < length; from += window, window = std::min(window * 2, SearchWindow))
   {
      const U32 first = U32(from - std::min<U64>(from - start, MaxHeaderBytes));
      peekBytes(mStream, first, U32(from - first) + window + 8, bytes);
      const U32 size = U32(bytes.size());
      const U32 end = std::min(size, U32(from - first) + window);
      for (U32 tag = U32(from - first); tag < end && tag + 4 <= size; tag++)
      {
         if (bytes[tag] != '2' || wordAt(bytes.data() + tag) != SceneObjectTag)
            continue;
         U32 best = ~0u;
         owner = nullptr;
         for (const ObjectSequence* s = this; s; s = s->mOuter)
         {
            const U64 lowest = s == this ? U64(start) + 1 : start;
            auto consider = [&](U32 headerBytes) {
               if (tag < headerBytes || first + U64(tag - headerBytes) < lowest || tag - headerBytes >= best)
                  return;
               if (s->beginsAt(bytes.data(), size, tag - headerBytes, true))
               {
                  best = tag - headerBytes;
                  owner = s;
               }
            };
            if (s->mKind == MapLayers)
               consider(4);
            else
               for (const std::string& name : sceneObjectClassNames())
                  consider(1 + U32(name.size()) + 4);
         }
         if (owner)
         {
            found = first + best;
            return true;
         }
      }
   }
   return false;
}

//-----------------------------------------------------------------------------
// k2dSceneObject streams.

bool k2dSceneObject::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (serialiseId == mSerialiseId)
      return true;
   mSerialiseId = serialiseId;
   mReferenceNumber = referenceNumber;
   if (!stream.write(referenceNumber))
   {
      Con::warn("k2dSceneObject::saveStream() - Could Save Stream Header/Version!");
      return false;
   }
   return K2D::writeStreamPart("k2dSceneObject", this, stream, SceneObjectTag, SceneObjectVersion, gSceneObjectVersions,
                               serialiseId, referenceNumber);
}

bool k2dSceneObject::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   U32 number = 0;
   if (!stream.read(&number))
      return false;
   mReferenceNumber = number;
   return K2D::readStreamPart("k2dSceneObject", this, stream, SceneObjectTag, gSceneObjectVersions, graph, references,
                              copy);
}

//-----------------------------------------------------------------------------
// Copies and clones.

bool k2dSceneObject::clone(k2dSceneObject*& newObject, bool copyFields)
{
   newObject = nullptr;
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneObject::clone() - Cannot Clone Object (%d); not in a scene!", S32(getId()));
      return false;
   }
   k2dSceneObject* made = dynamic_cast<k2dSceneObject*>(AbstractClassRep::instantiate(getClassName()));
   if (!made)
   {
      Con::warn("k2dSceneObject::clone() - Could not create Object of class '%s'!", getClassName());
      return false;
   }
   mSceneGraph->addToScene(made);
   U32 id = mSceneGraph->nextSerialiseId();
   InfiniteBitStream stream;
   if (!saveStream(stream, id, 1))
   {
      Con::warn("k2dSceneObject::clone() - Error saving Clone-stream!");
      made->dispose();
      return false;
   }
   stream.seek(0);
   Vector<k2dSceneObject*> references;
   if (!made->loadStream(stream, mSceneGraph, references, true))
   {
      Con::warn("k2dSceneObject::clone() - Error loading Clone-stream!");
      made->dispose();
      return false;
   }
   if (copyFields)
      made->copyFieldsFrom(this);
   if (!made->addToSim())
   {
      Con::warn("k2dSceneObject::clone() - Could not register the Clone of class '%s'!", getClassName());
      made->dispose();
      return false;
   }
   // Registered now, it joins the scene's set as objects added after
   // registration do.
   if (made->getSceneGraph() && !made->getSceneGraph()->isMember(made))
      made->getSceneGraph()->addObject(made);
   newObject = made;
   return true;
}

bool k2dSceneObject::copy(k2dSceneObject* source, bool copyFields)
{
   if (!source)
      return false;
   if (std::strcmp(source->getClassName(), getClassName()) != 0)
   {
      Con::warn("k2dSceneObject::copy() - Cannot Copy; Objects are not the same type! (%s)->(%s)",
                source->getClassName(), getClassName());
      return false;
   }
   k2dSceneGraph* graph = source->getSceneGraph();
   if (!graph)
   {
      Con::warn("k2dSceneObject::copy() - Cannot Copy Source Object (%d); not in a scene!", S32(source->getId()));
      return false;
   }
   if (source == this)
      return true;
   if (mSceneGraph != graph)
   {
      if (mSceneGraph)
         mSceneGraph->removeFromScene(this);
      graph->addToScene(this);
   }
   U32 id = graph->nextSerialiseId();
   InfiniteBitStream stream;
   if (!source->saveStream(stream, id, 1))
   {
      Con::warn("k2dSceneObject::copy() - Error saving Copy-stream!");
      return false;
   }
   stream.seek(0);
   Vector<k2dSceneObject*> references;
   // The velocity limits are copied before the velocities they bound are
   // applied again, so the copy keeps the source's motion.
   if (!loadStream(stream, graph, references, true))
   {
      Con::warn("k2dSceneObject::copy() - Error loading Copy-stream!");
      return false;
   }
   const k2dPhysics& from = source->getPhysics();
   mPhysics.setLinearVelocity(from.getLinearVelocity());
   mPhysics.setAngularVelocity(from.getAngularVelocity());
   if (copyFields)
      copyFieldsFrom(source);
   return true;
}

bool k2dSceneObject::saveCopy(const char* fileName)
{
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneObject::saveCopy() - Cannot Save a Copy; not in a scene!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   FileStream stream;
   // Like every writer of the engine: relative paths without "..", only.
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dSceneObject::saveCopy() - Could not open File '%s' for Copy.", path);
      return false;
   }
   bool ok = saveStream(stream, mSceneGraph->nextSerialiseId(), 1);
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dSceneObject::saveCopy() - Error Saving Copy!");
      return false;
   }
   return true;
}

bool k2dSceneObject::loadCopy(const char* fileName)
{
   if (!mSceneGraph)
   {
      Con::warn("k2dSceneObject::loadCopy() - Cannot Load a copy; not in a scene!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
   {
      Con::warn("k2dSceneObject::loadCopy() - Could not Open File '%s' for Copy.", path);
      return false;
   }
   Vector<k2dSceneObject*> references;
   bool ok = loadStream(*stream, mSceneGraph, references, true);
   gResourceManager->disposeStream(stream);
   if (!ok)
   {
      Con::warn("k2dSceneObject::loadCopy() - Error Loading Copy!");
      return false;
   }
   return true;
}

//-----------------------------------------------------------------------------
// Level scripts.

namespace
{
   // The datablock whose values a level script need not repeat: the
   // object's config, else the default scene-object datablock.
   SimObject* configReference(k2dSceneObject* object)
   {
      if (object->mConfig)
         return object->mConfig;
      return k2dSceneObjectDatablock::getDefault();
   }
}

void k2dSceneObject::emitFields(Stream& stream, U32 level)
{
   // A mounted object is written with its rotation relative to its parent
   // (the mount made on reading turns it back); it keeps its own.
   const F32 rotation = getRotation();
   if (mMountParent)
   {
      k2dSceneObject* parent = mMountParent;
      setRotation(getRotation() - parent->getMountRotation() - parent->getRotation());
      InternedString mountId = gStringTable->intern("mountID");
      setFieldText(gStringTable->intern("mountToID"), nullptr, parent->getFieldText(mountId, nullptr));
   }
   Parent::emitFields(stream, level);
   if (mMountParent)
      setRotation(rotation);
}

bool k2dSceneObject::wantsFieldWritten(InternedString fieldName, const char* value)
{
   if (!Parent::wantsFieldWritten(fieldName, value))
      return false;
   SimObject* reference = configReference(this);
   if (reference)
   {
      const char* configValue = reference->getFieldText(fieldName, nullptr);
      if (configValue && strCompareNoCase(configValue, value ? value : "") == 0)
         return false;
   }
   const char* name = fieldName ? fieldName : "";
   if (strCompareNoCase(name, "scenegraph") == 0)
      return false;
   if (!mMountParent)
   {
      static const char* const mountFields[] = {"mountOffset", "mountForce", "mountTrackRotation", "mountOwned",
                                                "mountInheritAttributes"};
      for (const char* field : mountFields)
         if (strCompareNoCase(name, field) == 0)
            return false;
   }
   if (mPhysics.getAutoMassInertia() && (strCompareNoCase(name, "mass") == 0 || strCompareNoCase(name, "inertia") == 0))
      return false;
   return true;
}

//-----------------------------------------------------------------------------
// k2dSceneGraph streams.

bool k2dSceneGraph::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (serialiseId == mLastWrittenSerialiseId)
      return true;
   mLastWrittenSerialiseId = serialiseId;
   return K2D::writeStreamPart("k2dSceneGraph", this, stream, SceneGraphTag, SceneGraphVersion, gSceneGraphVersions,
                               serialiseId, referenceNumber);
}

bool k2dSceneGraph::writeStreamBody(Stream& stream, U32 referenceNumber)
{
   U32 count = 0;
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
      if (!o->mIsChild)
         count++;
   bool ok = stream.write(mContainer.getBinSize()) && stream.write(mContainer.getBinCount()) &&
             stream.write(U8(mUseLayerSorting)) && stream.write(U8(mLastInFrontSorting)) &&
             stream.write(mDrawOrderCounter) && stream.write(mSceneTime) && stream.write(U8(mScenePaused)) &&
             stream.write(mConstantForce.x) && stream.write(mConstantForce.y) && stream.write(U8(mConstantForceGravitic)) &&
             stream.write(mPhysicsLimitFPS) && stream.write(mPhysicsTargetFPS) && stream.write(mPhysicsMaxIterations) &&
             stream.write(count);
   if (!ok)
      return false;
   // Every object knows its number before any is written, so an object can
   // name one written after it (a path its riders).
   U32 number = referenceNumber;
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
      if (!o->mIsChild)
         o->mReferenceNumber = number++;
   number = referenceNumber;
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
   {
      if (o->mIsChild)
         continue;
      if (!K2D::writeText(stream, o->getClassName()) || !o->saveStream(stream, mSerialiseIdCounter, number))
      {
         Con::warn("k2dSceneGraph::saveScene() - Could not Write Object Class '%s'(%d) to File for Scene-Save.",
                   o->getClassName(), S32(o->getId()));
         return false;
      }
      number++;
   }
   return true;
}

bool k2dSceneGraph::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   return K2D::readStreamPart("k2dSceneGraph", this, stream, SceneGraphTag, gSceneGraphVersions, graph, references,
                              copy);
}

bool k2dSceneGraph::readStreamBody(Stream& stream, Vector<k2dSceneObject*>& references)
{
   K2D::StreamReader in(stream);
   // A value of the scene's own that no setter takes (an infinity or NaN)
   // costs only that value: the scene keeps what it has, and the objects
   // are read on.
   K2D::BadValueWatch badValues;
   auto value = [&](F32 current) {
      const U32 before = badValues.count();
      const F32 read = in.f32();
      return badValues.count() == before ? read : current;
   };
   F32 binSize = value(mContainer.getBinSize());
   U32 binCount = in.u32();
   bool layerSorting = in.u8() != 0;
   bool lastInFront = in.u8() != 0;
   S32 drawOrderCounter = in.s32();
   F32 sceneTime = value(mSceneTime);
   bool paused = in.u8() != 0;
   F32 forceX = value(mConstantForce.x);
   F32 forceY = value(mConstantForce.y);
   bool gravitic = in.u8() != 0;
   F32 limitFPS = value(mPhysicsLimitFPS);
   F32 targetFPS = value(mPhysicsTargetFPS);
   S32 maxIterations = in.s32();
   U32 count = in.u32();
   if (!in.ok())
      return false;
   if (badValues.count() > 0)
      Con::warn("k2dSceneGraph::loadScene() - The SceneGraph holds an invalid value (infinite or NaN); the scene "
                "keeps its own.");
   // Rates and iteration counts no scene uses would stall every frame (up
   // to the iteration count of steps each): the scene keeps its own.
   const bool limitOk = limitFPS > 0.0f && limitFPS <= MaxStreamPhysicsFPS;
   const bool targetOk = targetFPS > 0.0f && targetFPS <= MaxStreamPhysicsFPS;
   const bool iterationsOk = maxIterations >= 1 && maxIterations <= MaxStreamIterations;
   if (!limitOk || !targetOk || !iterationsOk)
      Con::warn("k2dSceneGraph::loadStream() - Invalid physics settings (%f/%f/%d)!", limitFPS, targetFPS,
                maxIterations);
   mDrawOrderCounter = drawOrderCounter;
   mSceneTime = sceneTime;
   // Bins no container takes leave the scene its own (the scene is cleared
   // all the same).
   if (!initialise(binSize, binCount, layerSorting, lastInFront) &&
       !initialise(mContainer.getBinSize(), mContainer.getBinCount(), layerSorting, lastInFront))
      return false;
   mScenePaused = paused;
   setConstantForce(k2dVector(forceX, forceY), gravitic);
   if (limitOk)
      setPhysicsLimitFPS(limitFPS);
   if (targetOk)
      setPhysicsTargetFPS(targetFPS);
   if (iterationsOk)
      setPhysicsMaxIterations(maxIterations);
   // Each object is read whole and then checked: one that does not read, or
   // holds a value its class refuses, is left out alone, and so are bytes
   // between objects that begin no object (a damaged class name). The file
   // is read to its end: the count only says how many objects it should
   // hold, and a count that disagrees is reported. Only a file cut short
   // ends the load early: the objects read before stay.
   K2D::ObjectSequence sequence(stream, K2D::ObjectSequence::SceneObjects);
   const bool positioned = stream.supports(Stream::StreamPosition);
   FileOrderScope fileOrder(this);
   U32 held = 0;   // objects met in the file, read or left out
   for (;;)
   {
      const U32 start = stream.tell();
      if (positioned ? start >= stream.length() : held >= count)
         break;
      const U32 number = ++held;
      char className[256];
      K2D::StreamReader name(stream);
      name.text(className);
      if (!name.ok())
      {
         Con::warn("k2dSceneGraph::loadScene() - The Scene-File ends inside object #%u; the objects before it are "
                   "loaded.",
                   number);
         break;
      }
      // Only scene-object classes are made: a file names no other class.
      k2dSceneObject* object =
         isSceneObjectClass(className) ? dynamic_cast<k2dSceneObject*>(AbstractClassRep::instantiate(className))
                                       : nullptr;
      bool read = false;
      U32 badValueCount = 0;
      if (!object)
         Con::warn("k2dSceneGraph::loadScene() - Could not create Classname '%s' for Scene-Load.", className);
      else if (!object->addToSim())
      {
         Con::warn("k2dSceneGraph::loadScene() - Could not register object-class '%s' for Scene Load.", className);
         object->dispose();
         object = nullptr;
      }
      else
      {
         addToScene(object);
         references.push_back(object);
         K2D::BadValueWatch objectBadValues;
         read = object->loadStream(stream, this, references, false) && stream.getStatus() != Stream::StreamEOS;
         badValueCount = objectBadValues.count();
      }
      // Read without a failure: whole unless it ran over a later object.
      K2D::ObjectSequence::Ending ending;
      if (read)
         ending = sequence.endItem(start);
      const bool whole = read && ending.whole && badValueCount == 0;
      if (object && !whole)
      {
         if (badValueCount > 0)
            Con::warn("k2dSceneGraph::loadScene() - Object #%u of class '%s' holds an invalid value (infinite, "
                      "NaN or out of range); it is left out of the Scene-Load.",
                      number, className);
         else
            Con::warn("k2dSceneGraph::loadScene() - Object #%u of class '%s' could not be read whole (a value "
                      "out of range, or the file cut short); it is left out of the Scene-Load.",
                      number, className);
         for (U32 r = 0; r < references.size(); r++)
            if (references[r] == object)
               references.erase(r--);
         if (object->getSceneGraph() == this)
            removeFromScene(object);
         object->safeDelete();
      }
      if (read && ending.leftOutBytes > 0)
      {
         // What follows the object up to the next one begins no object: a
         // damaged class name (or object) of its own.
         Con::warn("k2dSceneGraph::loadScene() - Object #%u of the Scene-File names no class the Scene-Load can "
                   "make (a damaged class name); it is left out of the Scene-Load.",
                   ++held);
      }
      if (read)
         continue;
      if (sequence.leaveOut(start) != K2D::ObjectSequence::NothingFollows)
         continue;
      // Nothing after the object left out begins another.
      if (held < count)
      {
         Con::warn("k2dSceneGraph::loadScene() - No object after #%u of the Scene-File can be read; the objects "
                   "before it are loaded.",
                   number);
         held = count;
      }
      break;
   }
   if (held < count)
      Con::warn("k2dSceneGraph::loadScene() - Object count %u is more than the Scene-File holds!", count);
   else if (held > count)
      Con::warn("k2dSceneGraph::loadScene() - Object count %u is less than the Scene-File holds (%u objects); "
                "every object is read.",
                count, held);
   // Objects that name others by reference number (paths their riders) find
   // them now that every object is read: those of the list still in the
   // scene (the list itself may hold objects that script deleted meanwhile).
   std::unordered_set<const k2dSceneObject*> loaded(references.begin(), references.end());
   Vector<k2dSceneObject*> live;
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
      if (loaded.count(o))
         live.push_back(o);
   // The file's (first) tile map is the scene's global one.
   for (k2dSceneObject* object : live)
      if (k2dTileMap* map = dynamic_cast<k2dTileMap*>(object))
      {
         mGlobalTileMap = map;
         break;
      }
   for (k2dSceneObject* object : live)
      object->resolveStreamReferences(live);
   return true;
}

bool k2dSceneGraph::saveScene(const char* fileName)
{
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   FileStream stream;
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dSceneGraph::saveScene() - Could not open File '%s' for Scene-Save.", path);
      return false;
   }
   processSafeDeletes(true);
   bool ok = saveStream(stream, nextSerialiseId(), 1);
   // The file replaces the old one only when it was written whole.
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dSceneGraph::saveScene() - Could not write SceneGraph contents to file '%s' for Scene-Save.", path);
      return false;
   }
   return true;
}

bool k2dSceneGraph::loadScene(const char* fileName)
{
   struct LoadingFlag
   {
      k2dSceneGraph* graph;
      explicit LoadingFlag(k2dSceneGraph* g) : graph(g) { graph->setLoading(true); }
      ~LoadingFlag() { graph->setLoading(false); }
   } loading(this);
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
   {
      Con::warn("k2dSceneGraph::loadScene() - Could not Open File '%s' for Scene-Load.", path);
      return false;
   }
   Vector<k2dSceneObject*> references;
   bool ok = loadStream(*stream, this, references, false);
   gResourceManager->disposeStream(stream);
   if (!ok)
   {
      Con::warn("k2dSceneGraph::loadScene() - Could not read SceneGraph contents from file '%s' for Scene-Load.",
                path);
      clearScene(true);
      processSafeDeletes(true);
      return false;
   }
   // The file's map (or its lack of one) is the scene's now.
   mGlobalTileMapCleared = false;
   return true;
}

void k2dSceneGraph::emitScript(Stream& stream, U32 level, U32 flags)
{
   SimObject* tileMap = mGlobalTileMap;
   bool hadTileMap = tileMap && isMember(tileMap);
   if (hadTileMap)
      SimSet::detachObject(tileMap);
   InternedString mountId = gStringTable->intern("mountID");
   InternedString mountToId = gStringTable->intern("mountToID");
   U32 index = 1;
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
   {
      char text[16];
      std::snprintf(text, sizeof(text), "%u", index++);
      o->setFieldText(mountId, nullptr, text);
   }
   Parent::emitScript(stream, level, flags);
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
   {
      o->setFieldText(mountId, nullptr, "");
      o->setFieldText(mountToId, nullptr, "");
   }
   if (hadTileMap && Sim::objectById(tileMap->getId()) == tileMap)
      SimSet::addObject(tileMap);
}

struct k2dSceneGraph::MountIdTable
{
   std::unordered_map<S32, Vector<SimId>> ids;
};

void k2dSceneGraph::objectsWithMountId(S32 id, Vector<k2dSceneObject*>& found)
{
   InternedString mountId = gStringTable->intern("mountID");
   if (!mMountIdTable)
   {
      for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
      {
         const char* value = o->getFieldText(mountId, nullptr);
         if (value[0] && std::atoi(value) == id)
            found.push_back(o);
      }
      return;
   }
   auto entry = mMountIdTable->ids.find(id);
   if (entry == mMountIdTable->ids.end())
      return;
   // (By id: a script run by an earlier mount may have deleted one.)
   for (SimId objectId : entry->second)
   {
      k2dSceneObject* o = dynamic_cast<k2dSceneObject*>(Sim::objectById(objectId));
      if (o && o->getSceneGraph() == this)
      {
         const char* value = o->getFieldText(mountId, nullptr);
         if (value[0] && std::atoi(value) == id)
            found.push_back(o);
      }
   }
}

void k2dSceneGraph::performPostInit()
{
   InternedString mountId = gStringTable->intern("mountID");
   InternedString mountToId = gStringTable->intern("mountToID");
   Vector<SimId> ids;
   // Each object's mount partner is found in a table made once, not by a
   // walk of the scene for each object: a level of many mounted objects
   // loads in time linear in them.
   MountIdTable table;
   for (k2dSceneObject* o = firstObject(); o && o != mListHead; o = o->mSceneNext)
   {
      ids.push_back(o->getId());
      const char* value = o->getFieldText(mountId, nullptr);
      if (value[0])
         table.ids[std::atoi(value)].push_back(o->getId());
   }
   HandlerGuard self(this);
   MountIdTable* outer = mMountIdTable;
   mMountIdTable = &table;
   // Mounting reorders the list: walk the snapshot, by id in case a callback
   // deleted an object.
   for (SimId id : ids)
      if (k2dSceneObject* o = dynamic_cast<k2dSceneObject*>(Sim::objectById(id)))
         o->resolveMountToID();
   mMountIdTable = outer;
   for (SimId id : ids)
      if (k2dSceneObject* o = dynamic_cast<k2dSceneObject*>(Sim::objectById(id)))
      {
         o->setFieldText(mountId, nullptr, "");
         o->setFieldText(mountToId, nullptr, "");
      }
   clearLoadingSceneGraph();
}
