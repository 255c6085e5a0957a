// The tile map: its layers, the shared tile nodes with their reference
// counts, the per-step advance of shared animations and active tiles, and
// the tile-map stream part and files.
#include "K2D/k2dTileMap.h"

#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectDatablock.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dTileLayer.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"

#include <cstdio>

// Keeps a list of tile layers and a pool of tile nodes, where a node holds the picture, animation
// or active tile that several tiles can share. The create functions put nodes into the pool, and
// releaseTileNode() takes them out again once their count falls to zero. integrateObject() steps
// shared animations and active tiles through two side lists, which must stay in agreement with the
// pool. Layers enter by creation, adoption or loading, and normally leave the list through removal
// or a delete notice. Loading a file runs the same reader twice, first into a throwaway map and
// then into this one, and script callbacks can delete objects on the way, so liveness is checked
// again after such steps.
IMPLEMENT_CONOBJECT(k2dTileMap);

namespace
{
   const U32 kTileMapTag = K2D::streamTag("2DTM");
   const U32 kTileMapVersion = 2;

   // The table passed to both the part writer and the part reader. A changed body layout needs an
   // entry with its own pair of functions, while the entry for version 2 has to stay for files
   // already written with it.
   const K2D::StreamVersion<k2dTileMap> kTileMapVersions[] = {
      {2, 0, &k2dTileMap::readBody2, &k2dTileMap::writeBody2},
   };

   // Removes element i by moving the last one into its place.
   template <class T>
   void eraseFast(Vector<T>& list, U32 i)
   {
      list.erase_fast(i);
   }
   template <class T>
   bool eraseValueFast(Vector<T>& list, T value)
   {
      for (U32 i = 0; i < list.size(); i++)
         if (list[i] == value)
         {
            eraseFast(list, i);
            return true;
         }
      return false;
   }
}

k2dTileMap::cAnimationTileNode::cAnimationTileNode()
   : cRootTileNode(NodeAnimated), controller(new (__FILE__, __LINE__) k2dAnimationController)
{
}

k2dTileMap::cAnimationTileNode::~cAnimationTileNode()
{
   delete controller;
}

k2dTileMap::k2dTileMap() : lastSaveId(0), streamTag(kTileMapTag)
{
   mStepsWhenStill = true;
   mPickable = false;
   mCollisionSendAllowed = false;
   mCollisionReceiveAllowed = false;
}

k2dTileMap::~k2dTileMap()
{
   // Layers go first because they hold counts on the nodes that the loop below frees.
   deleteAllLayers();
   // Nodes still counted by layers that left the map's list are freed with
   // the map; such layers hold no tiles (leaving the list clears them).
   while (!allNodes.empty())
   {
      cRootTileNode* node = allNodes.last();
      // Forcing the count to 1 makes the release below drop it to 0 and free the node, whatever
      // the count was. Each pass therefore shortens allNodes by one and the loop ends.
      node->refCount = 1;
      releaseTileNode(node);
   }
}

void k2dTileMap::onRemove()
{
   deleteAllLayers();
   Parent::onRemove();
}

//-----------------------------------------------------------------------------
// Layers.

void k2dTileMap::adoptLayer(k2dTileLayer* layer)
{
   layer->setTileMap(this);
   layer->mIsChild = true;
   if (mSceneGraph)
      mSceneGraph->addToScene(layer);
   notifyOnDelete(layer);
   layers.push_back(layer);
}

// Returns the new layer's id, or 0 on failure. The grid is set up before registration, so a layer
// with a refused size never reaches the simulation and can be deleted directly; once registration
// has been tried, dispose() is used instead.
S32 k2dTileMap::createTileLayer(U32 countX, U32 countY, F32 sizeX, F32 sizeY)
{
   if (!mSceneGraph)
   {
      Con::warn("k2dTileMap::createTileLayer() - Cannot process without SceneGraph!");
      return 0;
   }
   if (countX == 0 || countY == 0)
   {
      Con::warn("k2dTileMap::createTileLayer() - Invalid Tile Count [%d/%d]", S32(countX), S32(countY));
      return 0;
   }
   if (!k2dTileLayer::isValidTileSize(sizeX, sizeY))
   {
      Con::warn("k2dTileMap::createTileLayer() - Invalid Tile Size [%f/%f]", sizeX, sizeY);
      return 0;
   }
   k2dTileLayer* layer = new (__FILE__, __LINE__) k2dTileLayer(this);
   if (!layer->initialiseGrid(countX, countY, sizeX, sizeY))
   {
      Con::warn("k2dTileMap::createTileLayer() - Invalid Tile Count [%d/%d]", S32(countX), S32(countY));
      delete layer;
      return 0;
   }
   layer->mIsChild = true;
   // Registration can run script, so neither this map nor the layer pointer may be used after it
   // until both are confirmed. The layer is looked up by id because the pointer alone cannot tell
   // whether the object still exists.
   Watch self(this);
   if (!layer->addToSim())
   {
      layer->dispose();
      return 0;
   }
   const SimId id = layer->getId();
   // The layer's onAdd script may have deleted it, or this map.
   if (!self.alive() || Sim::objectById(id) != layer)
      return 0;
   mSceneGraph->addToScene(layer);
   layer->setLayer(getLayer());
   notifyOnDelete(layer);
   layers.push_back(layer);
   return S32(id);
}

// Moves a layer to this map. A layer held by another map is removed there first, which also clears
// its tiles, since they refer to that map's nodes. Adding a layer that is already listed changes
// nothing.
void k2dTileMap::addTileLayer(k2dTileLayer* layer)
{
   if (!layer)
      return;
   k2dTileMap* owner = layer->getTileMap();
   if (owner && owner != this)
      owner->removeTileLayer(layer);
   for (k2dTileLayer* held : layers)
      if (held == layer)
         return;
   adoptLayer(layer);
}

// Takes a layer out without deleting it. Returns the number of layers left, 0 for null or a layer
// that points to another map, and -1 for one that points here but is not listed.
S32 k2dTileMap::removeTileLayer(k2dTileLayer* layer)
{
   if (!layer || layer->getTileMap() != this)
      return 0;
   for (U32 i = 0; i < layers.size(); i++)
   {
      if (layers[i] != layer)
         continue;
      layer->mIsChild = false;
      cancelDeleteNotice(layer);
      // Clearing the tiles gives their node counts back to this map while the layer still belongs
      // to it.
      layer->clearLayerTiles();
      // The last layer moves into the gap, so indexes change: removing A from A, B, C leaves C, B.
      eraseFast(layers, i);
      return S32(layers.size());
   }
   return -1;
}

void k2dTileMap::deleteAllLayers()
{
   // The first entry is fetched anew on every pass because dispose() changes the list through
   // onDeleteNotice(). For a registered layer the notice has already removed the entry, and the
   // check below covers the rest.
   while (!layers.empty())
   {
      k2dTileLayer* layer = layers.first();
      const U32 before = layers.size();
      layer->dispose();
      // A layer that was never registered sends no notice.
      if (layers.size() == before && layers.first() == layer)
         layers.erase(U32(0));
   }
}

void k2dTileMap::deleteTileLayer(U32 index)
{
   if (index >= layers.size())
   {
      Con::warn("k2dTileMap::deleteTileLayer() - Invalid Tile Layer '%d'!  Currently '%d' Layers available.",
                S32(index), S32(layers.size()));
      return;
   }
   // The list entry is not erased here; the layer's delete notice does that.
   layers[index]->dispose();
}

void k2dTileMap::deleteTileLayerId(S32 id)
{
   for (k2dTileLayer* layer : layers)
      if (S32(layer->getId()) == id)
      {
         layer->dispose();
         // The loop must stop here, since disposing the layer shortens the list being walked.
         return;
      }
   Con::warn("k2dTileMap::deleteTileLayer() - Invalid TileLayer ID! (%d)", id);
}

// Yields the layer's object id, not a pointer, and -1 for an index outside the list. Indexes shift
// when layers leave, so the id is the steadier handle.
S32 k2dTileMap::getTileLayer(U32 index) const
{
   if (index >= layers.size())
   {
      Con::warn("k2dTileMap::getTileLayer() - Invalid Tile Layer '%d'!  Currently '%d' Layers available.",
                S32(index), S32(layers.size()));
      return -1;
   }
   return S32(layers[index]->getId());
}

// Copies the map's position, size and rotation once, at the time of the call. Later moves of the
// map need another call.
void k2dTileMap::setAllLayersToParent()
{
   const Point2F position = getPosition();
   const Point2F size = getSize();
   const F32 rotation = getRotation();
   for (U32 i = 0; i < layers.size(); i++)
   {
      layers[i]->setPosition(position);
      layers[i]->setSize(size);
      layers[i]->setRotation(rotation);
   }
}

void k2dTileMap::onDeleteNotice(SimObject* object)
{
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(object);
   if (!layer)
      return;
   // The entry is erased only if the first match by pointer and the first match by id are the same
   // element. If they differ, or either is missing, the list is left alone.
   S32 byPointer = -1, byId = -1;
   for (U32 i = 0; i < layers.size(); i++)
   {
      if (byPointer < 0 && layers[i] == layer)
         byPointer = S32(i);
      if (byId < 0 && layers[i]->getId() == layer->getId())
         byId = S32(i);
   }
   if (byPointer >= 0 && byPointer == byId)
      layers.erase(U32(byPointer));
   Parent::onDeleteNotice(object);
}

void k2dTileMap::integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats)
{
   // A map is never drawn, whatever a script set.
   setVisible(false);
   // A controller belongs to a node, not to a tile, so an animation shown by fifty tiles through
   // one node still advances by dt once per step and they stay in phase.
   for (U32 i = 0; i < controllers.size(); i++)
      controllers[i]->updateAnimation(dt);
   // A tile's own step may change this list, so the size is read again on every pass. The tile
   // handle can be null while its node is still listed, hence the test.
   for (U32 i = 0; i < activeTiles.size(); i++)
      if (k2dActiveTile* tile = activeTiles[i]->tile)
         tile->integrateObject(sceneTime, dt, stats);
   Parent::integrateObject(sceneTime, dt, stats);
}

//-----------------------------------------------------------------------------
// Nodes.

k2dTileMap::cStaticTileNode* k2dTileMap::createStaticTileNode()
{
   cStaticTileNode* node = new (__FILE__, __LINE__) cStaticTileNode;
   allNodes.push_back(node);
   return node;
}

k2dTileMap::cAnimationTileNode* k2dTileMap::createAnimationTileNode(const char* animationName)
{
   cAnimationTileNode* node = new (__FILE__, __LINE__) cAnimationTileNode;
   // The result of starting the animation is not examined, so a node is returned in any case.
   node->controller->playAnimation(animationName, false, -1, false);
   controllers.push_back(node->controller);
   allNodes.push_back(node);
   return node;
}

// Returns null only if no tile object could be made. An unknown datablock name is passed over
// silently and the tile goes on without one. The datablock is set before registration, so it is in
// place when the tile is added.
k2dTileMap::cActiveTileNode* k2dTileMap::createActiveTileNode(const char* className, const char* datablockName)
{
   // The class is checked before anything is made: a name from a file or a
   // script never instantiates a class that is no active tile.
   k2dActiveTile* tile = k2dActiveTile::isActiveTileClass(className)
                            ? dynamic_cast<k2dActiveTile*>(AbstractClassRep::instantiate(className))
                            : nullptr;
   if (!tile)
   {
      Con::warn("k2dTileMap::createActiveTileNode() - Couldn't create k2dActiveTile class (%s)",
                className ? className : "");
      return nullptr;
   }
   if (datablockName && datablockName[0])
      if (k2dActiveTileDatablock* datablock = dynamic_cast<k2dActiveTileDatablock*>(Sim::lookupObject(datablockName)))
         tile->setDatablock(datablock);
   // A failed registration leaves the tile unregistered; the map still keeps
   // and calls it.
   tile->addToSim();
   cActiveTileNode* node = new (__FILE__, __LINE__) cActiveTileNode;
   node->tile = tile;
   // A tile already marked removed by the time registration returns is not initialised, but it
   // still gets a node, so the caller receives something it can count and release.
   if (!tile->isRemoved())
      tile->initialise();
   activeTiles.push_back(node);
   allNodes.push_back(node);
   return node;
}

// Linear search for a node to share, so that tiles with the same picture use one node. Both image
// map and frame must match: frame 3 and frame 4 of one image map are two nodes. The count is not
// raised here. Nodes whose image map is no longer valid are passed over.
k2dTileMap::cStaticTileNode* k2dTileMap::findStaticTileNode(k2dImageMapDatablock* imageMap, U32 frame) const
{
   for (cRootTileNode* node : allNodes)
   {
      if (node->kind != NodeStatic)
         continue;
      cStaticTileNode* s = static_cast<cStaticTileNode*>(node);
      if (K2D::isValidDatablock(s->imageMap.get()) && s->imageMap.get() == imageMap && s->frame == frame)
         return s;
   }
   return nullptr;
}

k2dTileMap::cAnimationTileNode* k2dTileMap::findAnimationTileNode(k2dAnimationDatablock* animation) const
{
   for (cRootTileNode* node : allNodes)
   {
      if (node->kind != NodeAnimated)
         continue;
      cAnimationTileNode* a = static_cast<cAnimationTileNode*>(node);
      // Matches on the animation the controller holds now, not on the name the node was created
      // with.
      if (a->controller->getAnimation() == animation)
         return a;
   }
   return nullptr;
}

// Gives back one reference. A count of 3 becomes 2 and the node stays; 1 becomes 0 and the node is
// freed. A node that was never counted, at 0, is freed at once. Null is ignored. The caller must
// not use the pointer afterwards.
void k2dTileMap::releaseTileNode(cRootTileNode* node)
{
   if (!node)
      return;
   if (node->refCount > 0)
      node->refCount--;
   if (node->refCount > 0)
      return;
   switch (node->kind)
   {
   case NodeStatic:
      static_cast<cStaticTileNode*>(node)->imageMap.reset();
      break;
   case NodeAnimated:
      // This must come before the node is deleted, as its destructor deletes the controller and
      // integrateObject() would otherwise step freed memory.
      eraseValueFast(controllers, static_cast<cAnimationTileNode*>(node)->controller);
      break;
   case NodeActive:
   {
      cActiveTileNode* active = static_cast<cActiveTileNode*>(node);
      // The node leaves the active list and its handle is cleared before dispose(), so anything
      // that runs during disposal finds neither the node in that list nor the tile through the
      // node.
      eraseValueFast(activeTiles, active);
      k2dActiveTile* tile = active->tile;
      active->tile = nullptr;
      if (tile)
         tile->dispose();
      break;
   }
   default:
      break;
   }
   eraseValueFast(allNodes, node);
   delete node;
}

// Null means either an index past the end or a node whose tile is gone. An index is not a lasting
// handle, because releasing a node moves the last one into its place.
k2dActiveTile* k2dTileMap::getActiveTile(U32 index) const
{
   return index < activeTiles.size() ? activeTiles[index]->tile.get() : nullptr;
}

//-----------------------------------------------------------------------------
// Stream part and files.

bool k2dTileMap::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // A save pass has one id, so a map reached twice in the same pass is written once and the
   // second call succeeds without output. The id is recorded only after a full write, and since
   // the member starts at 0, a pass must use a non-zero id.
   if (serialiseId == lastSaveId)
      return true;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   if (!K2D::writeStreamPart("k2dTileMap", this, stream, streamTag, kTileMapVersion, kTileMapVersions, serialiseId,
                             referenceNumber))
      return false;
   lastSaveId = serialiseId;
   return true;
}

bool k2dTileMap::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dTileMap", this, stream, streamTag, kTileMapVersions, graph, references, copy);
}

bool k2dTileMap::writeBody2(k2dTileMap* map, Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   // The count precedes the layers in list order; readBody2() compares it with what it really
   // finds.
   if (!stream.write(U32(map->layers.size())))
      return false;
   for (U32 i = 0; i < map->layers.size(); i++)
      if (!map->layers[i]->saveStream(stream, serialiseId, referenceNumber))
         return false;
   return true;
}

// Reads the layers into either a registered map or a scratch one. A single bad layer is dropped
// with a warning and does not fail the read by itself. False means that the count could not be
// read, a layer could not be registered, the map or layer vanished on the way, or the sequence
// ended in a way that is refused.
bool k2dTileMap::readBody2(k2dTileMap* map, Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                           bool copy)
{
   K2D::StreamReader in(stream);
   const U32 count = in.u32();
   if (!in.ok())
      return false;
   // Every layer takes more than 64 bytes: a count the stream cannot hold,
   // or beyond any map's use, says nothing of the layers; those that follow
   // are read all the same (up to the bound of a map's layers).
   const bool countHeld = count <= MaxFileLayers && U64(count) * 64 <= in.remaining();
   if (!countHeld)
      Con::warn("k2dTileMap::loadStream() - Invalid Layer Count %u!", count);
   Watch self(map);
   // Each layer is read whole and then checked: one that does not read, or
   // holds a value the layer refuses, is left out alone and the layers after
   // it are read on (a scratch map checking a file keeps its layers
   // unregistered). The layers go on while one follows: past the count
   // only where a layer of this map stands, short of it not past the
   // scene's next object.
   K2D::ObjectSequence sequence(stream, K2D::ObjectSequence::MapLayers, map->mReferenceNumber);
   const bool scratch = !map->isProperlyAdded();
   // Counts layers met, including those left out, so that a dropped layer does not look like a
   // missing one when compared with count.
   U32 held = 0;
   // The layers end: a count that disagrees with them is a line, and a map
   // file (no scene around it) holding fewer layers than its count is cut
   // short and refused.
   auto layersEnd = [&](bool ok) {
      if (countHeld && held != count)
         Con::warn("k2dTileMap::loadStream() - The Layer Count %u differs from the %u Layers the Tile Map holds; "
                   "they are read.",
                   count, held);
      // With a count of 5 and 3 layers met, a map inside a scene is accepted and a map file is
      // refused. With a count of 3 and 5 met, both are accepted. A count rejected earlier gives no
      // second warning, yet it still refuses a map file that holds fewer layers.
      return ok && (sequence.enclosed() || held >= count);
   };
   while (held < MaxFileLayers)
   {
      // Up to a plausible count, only the end of the sequence stops the loop, so a damaged layer
      // start is still tried. Beyond it, or with no usable count, a layer must be recognised at
      // this position to go on.
      if (countHeld && held < count ? sequence.atEnd() : !sequence.atItem())
         break;
      // Kept so that endItem() and leaveOut() can work from where this layer began, however far a
      // failed read has moved the stream.
      const U32 start = stream.tell();
      const U32 number = ++held;
      k2dTileLayer* layer = new (__FILE__, __LINE__) k2dTileLayer(map);
      layer->mIsChild = true;
      SimId id = 0;
      if (scratch)
      {
         layer->setScratch(true);
         // No delete notice is requested for a scratch layer, so it has to be taken off the list
         // by hand if it is dropped.
         map->layers.push_back(layer);
      }
      else
      {
         if (!layer->addToSim())
         {
            layer->dispose();
            return false;
         }
         id = layer->getId();
         if (!self.alive() || Sim::objectById(id) != layer)
            return false;
         if (map->mSceneGraph)
            map->mSceneGraph->addToScene(layer);
         map->notifyOnDelete(layer);
         map->layers.push_back(layer);
      }
      // Declared just before the read so that it covers this one layer. Reading to the end can
      // succeed while values were refused, and the count then marks the layer as bad.
      K2D::BadValueWatch badValues;
      const bool read = layer->loadStream(stream, graph, references, copy) && stream.getStatus() != Stream::StreamEOS;
      // Loading may have deleted the map or the layer, so this test has to precede any further use
      // of either.
      if (!scratch && !(self.alive() && Sim::objectById(id) == layer))
         return false;
      K2D::ObjectSequence::Ending ending;
      if (read)
         ending = sequence.endItem(start, countHeld && held == count);
      // The order of the tests matters: ending is filled in only after a successful read, and the
      // first test keeps it from being looked at otherwise.
      if (!read || !ending.whole || badValues.count() > 0)
      {
         if (read && ending.whole)
            Con::warn("k2dTileMap::loadStream() - Layer #%u holds an invalid value (infinite, NaN or out of range); "
                      "it is left out.",
                      number);
         else if (read)
            Con::warn("k2dTileMap::loadStream() - Layer #%u could not be read whole; it is left out.", number);
         else
            Con::warn("k2dTileMap::loadStream() - Layer #%u holds an invalid value (infinite, NaN or out of range); "
                      "it is left out.",
                      number);
         if (scratch)
         {
            // The scratch layer was the last one pushed, so shortening the list by one removes
            // exactly that entry.
            map->layers.decrement();
            layer->dispose();
         }
         else
         {
            // Removal from the map comes first, which returns the tiles' nodes and cancels the
            // notice. Only then does the layer leave its scene and get deleted.
            map->removeTileLayer(layer);
            if (k2dSceneGraph* layerGraph = layer->getSceneGraph())
               layerGraph->removeFromScene(layer);
            layer->safeDelete();
         }
      }
      // This also runs for a layer that was read but dropped: endItem() has already told what
      // follows. Only a failed read has to look for the next layer through leaveOut().
      if (read)
      {
         // The stretch skipped after this layer counts as one more layer, which the increment in
         // the argument records.
         if (ending.leftOutBytes > 0)
            Con::warn("k2dTileMap::loadStream() - Layer #%u could not be read whole; it is left out.", ++held);
         if (ending.next == K2D::ObjectSequence::NextItem)
            continue;
         return layersEnd(true);
      }
      const K2D::ObjectSequence::Next next = sequence.leaveOut(start);
      if (next == K2D::ObjectSequence::NextItem)
         continue;
      // The map ends with the layers read where the scene's next object (or
      // the file's end) follows; a map file whose last layer cannot be read
      // is refused, as a file cut short is.
      return layersEnd(next == K2D::ObjectSequence::SequenceEnds ||
                       (next == K2D::ObjectSequence::NothingFollows && sequence.enclosed()));
   }
   // Reached when the loop finds no further layer or hits the layer limit. A stream that has run
   // past its end makes the read fail even if the counts agree.
   return layersEnd(stream.getStatus() != Stream::StreamEOS);
}

bool k2dTileMap::saveTileMap(const char* fileName)
{
   if (layers.empty())
   {
      Con::warn("k2dTileMap::saveTileMap() - Cannot Save without at least a single Tile Layer!");
      return false;
   }
   if (!mSceneGraph)
   {
      Con::warn("k2dTileMap::saveTileMap() - Cannot Save without SceneGraph!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   FileStream stream;
   // Written to a temporary file renamed over the old one once whole.
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dTileMap::saveTileMap() - Could not open File '%s' for TileMap Save.", path);
      return false;
   }
   // A fresh id makes sure that the check in saveStream() does not skip the write.
   bool ok = saveStream(stream, mSceneGraph->nextSerialiseId(), 0);
   // The call stands before "&& ok" so that it runs after a failed save too, and it is told of the
   // failure through its last argument.
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dTileMap::saveTileMap() - Could not Save to Stream '%s' for TileMap Save.", path);
      return false;
   }
   return true;
}

// Returns -1 if the file cannot be opened, 0 if its contents are refused and 1 if they were read.
// The stream is disposed of on both the dry and the real path.
S32 k2dTileMap::readFile(const char* path, bool dryRun)
{
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
      return -1;
   Vector<k2dSceneObject*> references;
   bool ok;
   if (dryRun)
   {
      // The whole file is read into a scratch map first: a bad file is
      // refused before the map's own layers go.
      k2dTileMap* scratch = new (__FILE__, __LINE__) k2dTileMap;
      ok = scratch->loadStream(*stream, mSceneGraph, references, true);
      scratch->deleteAllLayers();
      scratch->dispose();
   }
   else
      ok = loadStream(*stream, mSceneGraph, references, true);
   gResourceManager->disposeStream(stream);
   return ok ? 1 : 0;
}

// Replaces the map's layers with those of a file. The order is check, delete, read: a file that
// fails the check leaves the present layers in place. Each step can run script, so the map's own
// existence is tested before going on.
bool k2dTileMap::loadTileMap(const char* fileName)
{
   if (!mSceneGraph)
   {
      Con::warn("k2dTileMap::loadTileMap() - Cannot Load without SceneGraph!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   Watch self(this);
   const S32 checked = readFile(path, true);
   if (checked < 0)
   {
      Con::warn("k2dTileMap::loadTileMap() - Could not Open File '%s' for TileMap Load.", path);
      return false;
   }
   if (checked == 0)
   {
      Con::warn("k2dTileMap::loadTileMap() - Could not Read from Stream '%s' for TileMap Load.", path);
      return false;
   }
   if (!self.alive())
      return false;
   deleteAllLayers();
   if (!self.alive() || !mSceneGraph)
      return false;
   // The old layers are gone by now, so a failure at this point does not bring them back.
   if (readFile(path, false) != 1)
   {
      Con::warn("k2dTileMap::loadTileMap() - Could not Read from Stream '%s' for TileMap Load.", path);
      return false;
   }
   for (U32 i = 0; i < layers.size(); i++)
   {
      k2dTileLayer* layer = layers[i];
      layer->resetLayer();
      layer->setEnabled(true);
      layer->setVisible(true);
      layer->setFlags(ModStaticFields | ModDynamicFields);
   }
   setLifetime(0.0f);
   return true;
}

bool k2dTileMap::loadTileMapDataBlock(const char* name)
{
   if (!mSceneGraph)
   {
      Con::warn("k2dTileMap::loadTileMapDataBlock() - Cannot process without SceneGraph!");
      return false;
   }
   char path[1024];
   // If the name does not expand, it is used as given, cut to fit the buffer, so plain object
   // names work too.
   if (!Con::expandScriptPath(path, sizeof(path), name))
      std::snprintf(path, sizeof(path), "%s", name);
   k2dSceneObjectDatablock* datablock = dynamic_cast<k2dSceneObjectDatablock*>(Sim::lookupObject(path));
   if (!K2D::isValidDatablock(datablock))
   {
      Con::warn("k2dTileMap::loadTileMapDataBlock() - Couldn't find TileMap datablock (%s)", path);
      return false;
   }
   // The datablock is stored before the file is loaded and stays set even if that load fails.
   mConfig = datablock;
   const char* file = datablock->getFieldText(gStringTable->intern("tilemapFile"), nullptr);
   return loadTileMap(file);
}
