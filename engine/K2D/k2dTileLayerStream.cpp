// The tile layer's stream part ("2DTL": version 3 written, version 2 read
// with a warning), tile-layer files, the LayerFile field and the tiles'
// collision rows of the object save text.
#include "K2D/k2dActiveTile.h"
#include "K2D/k2dAnimationController.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "K2D/k2dTileLayer.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
   bool refuseOldWrite(k2dTileLayer*, Stream&, U32, U32)
   {
      return false;
   }

   const K2D::StreamVersion<k2dTileLayer> kLayerVersions[] = {
      {2, 1, &k2dTileLayer::readBody2, &refuseOldWrite},
      {3, 0, &k2dTileLayer::readBody3, &k2dTileLayer::writeBody3},
   };
   const U32 kLayerVersion = 3;

   InternedString interned(const char* text)
   {
      return gStringTable->intern(text, true);
   }

   constexpr U32 kCollisionTag = K2D::streamTag("2DPM");
   constexpr U32 kActiveTileTag = K2D::streamTag("2DAT");
   // The bytes a window of the stream holds when a damaged tile record is
   // measured (a record with its tail and the head of the next tile take
   // far fewer).
   constexpr U32 kTileWindow = 1u << 16;

   // The places of a collision record's flags (bytes 0 or 1) from its tag,
   // by version: a measure of a damaged record keeps them in place.
   const std::vector<U32>& collisionFlagPlaces(U32 version)
   {
      static const std::vector<U32> places[4] = {
         {32, 33},
         {32, 33, 58},
         {40, 41, 66, 75, 76, 77, 82, 87, 88, 89, 94, 159},
         {36, 37, 62, 71, 72, 73, 78, 83, 84, 85, 90, 91, 152},
      };
      return places[version >= 2 && version <= 5 ? version - 2 : 0];
   }

   // The fixed bytes of a collision record's body after its point count,
   // before its points and name, by version.
   U32 collisionBodyBytes(U32 version)
   {
      switch (version)
      {
      case 5:
         return 141;
      case 4:
         return 148;
      case 3:
         return 103;
      case 2:
         return 90;
      default:
         return 0;
      }
   }

   // The tile records of a layer stream have no length: every present tile
   // is its head (present byte, type, the type's fields), its collision
   // record ("2DPM", a version, a point count, the body of that version,
   // the points and a name) and a tail (custom data, script, four flags).
   // When a record does not read, these find where it ends: a head that
   // does not read ends where the next collision record begins, and a
   // collision record that does not read is measured as the body of its
   // version (or of any version the layer reads) with a point count (or a
   // name length) that makes the tail end where the next tile begins (after
   // the absent tiles before it) or where the layer's cells run out.
   class TileRecords
   {
   public:
      TileRecords(Stream& stream, bool withCustomData) : mStream(stream), mWithCustomData(withCustomData) {}

      // Moves the stream to the next collision record from where it stands.
      bool toCollision()
      {
         const U32 length = mStream.length();
         U32 window = 512;
         for (U32 from = mStream.tell(); from < length; from += window, window = std::min(window * 2, kTileWindow))
         {
            peek(from, window + 8);
            for (U32 i = 0; i + 8 <= mBytes.size() && i < window; i++)
               if (isCollisionAt(i))
               {
                  seekTo(from + i);
                  return true;
               }
         }
         return false;
      }

      bool readTail(char data[256], char script[256], U8 flags[4])
      {
         K2D::StreamReader in(mStream);
         data[0] = '\0';
         if (mWithCustomData)
            in.text(data);
         in.text(script);
         for (U32 i = 0; i < 4; i++)
            flags[i] = in.u8();
         return in.ok();
      }

      // Whether, with cellsAfter cells of the layer still to come, the
      // stream position at begins the next tile (absent tiles first), or
      // the layer's end (the stream's end or an item's header follows).
      bool tileEndsAt(U32 at, U64 cellsAfter)
      {
         // A tile's head is short: a larger window only when it runs past.
         peek(at, 64);
         bool cut = false;
         const bool fits = nextTileAt(0, cellsAfter, true, 1, &cut);
         if (!cut)
            return fits;
         peek(at, 1024);
         return nextTileAt(0, cellsAfter, true, 1);
      }

      // Whether, at, after a tile that read whole, begins a damaged tile
      // while the tile after it is in place: its head's type damaged
      // (headOnly: the head's texts place its collision record, as one of
      // each type would), or its collision record's tag or version (the
      // record as its head places it, of the version written).
      bool nextTileDamaged(U32 at, U64 cellsAfter, bool headOnly)
      {
         peek(at, 4096);
         U64 i = 0;
         U64 absent = 0;
         while (absent < cellsAfter && i < mBytes.size() && mBytes[i] == 0)
         {
            i++;
            absent++;
         }
         if (absent == cellsAfter)
            return false;
         const U64 cellsLeft = cellsAfter - absent - 1;
         if (headOnly)
         {
            auto fromRecord = [&](U64 record) {
               const U64 end = record + 12 <= mBytes.size() && isCollisionAt(record) ? recordEnd(record) : 0;
               return end != 0 && nextTileAt(end, cellsLeft, true, 2);
            };
            if (i + 6 > mBytes.size())
               return false;
            const U64 afterName = i + 6 + mBytes[i + 5];
            if (fromRecord(afterName + 4) || fromRecord(afterName + 1))
               return true;
            // An active tile's: its own stream after its second text, then
            // the next collision record.
            if (afterName >= mBytes.size() || word(afterName + 1 + mBytes[afterName]) != kActiveTileTag)
               return false;
            for (U64 record = afterName + 1 + mBytes[afterName] + 4; record + 12 <= mBytes.size(); record++)
               if (isCollisionAt(record))
                  return fromRecord(record);
            return false;
         }
         if (i + 6 > mBytes.size() || mBytes[i] != 1)
            return false;
         const U32 kind = word(i + 1);
         if (kind != k2dTileMap::NodeStatic && kind != k2dTileMap::NodeAnimated)
            return false;
         const U64 record = i + 5 + 1 + mBytes[i + 5] + (kind == k2dTileMap::NodeStatic ? 4 : 1);
         const U64 end = recordEnd(record, 5);
         return end != 0 && nextTileAt(end, cellsLeft, true, 2);
      }

      // Measures the damaged collision record at start and moves the stream
      // to its tail: the record as written, then with each other point count
      // (of every version when its version is damaged too), then with each
      // name length. layerEnds: the measure may end the layer (where the
      // stream ends or an item's header begins), else it puts a tile after
      // it in place. False when no measure fits.
      bool measureCounts(U32 start, U64 cellsAfter, bool layerEnds)
      {
         peek(start, kTileWindow);
         const U32 declaredVersion = word(4);
         if (fits(start, declaredVersion, word(8), -1, cellsAfter, layerEnds))
            return true;
         const bool knownVersion = collisionBodyBytes(declaredVersion) != 0;
         for (U32 version = 5; version >= 2; version--)
            for (U32 count = 1; count <= K2D::MaxPolygonVertices; count++)
               if ((!knownVersion || version == declaredVersion) &&
                   fits(start, version, count, -1, cellsAfter, layerEnds))
                  return true;
         return false;
      }
      bool measureNames(U32 start, U64 cellsAfter)
      {
         peek(start, kTileWindow);
         for (bool layerEnds : {false, true})
            for (S32 nameLength = 0; nameLength <= 255; nameLength++)
               if (fits(start, word(4), word(8), nameLength, cellsAfter, layerEnds))
                  return true;
         return false;
      }

   private:
      // Whether the record at start (the window's first byte) measured as
      // version, count and nameLength (-1: as written) has its flags in
      // place and puts what follows it in place; if so the stream moves to
      // its tail.
      bool fits(U32 start, U32 version, U32 count, S32 nameLength, U64 cellsAfter, bool layerEnds)
      {
         if (collisionBodyBytes(version) == 0 || count < 1 || count > K2D::MaxPolygonVertices)
            return false;
         U64 at = 12 + U64(collisionBodyBytes(version)) + 8ull * count;
         if (at >= mBytes.size())
            return false;
         for (U32 flag : collisionFlagPlaces(version))
            if (mBytes[flag] > 1)
               return false;
         at += 1 + (nameLength < 0 ? mBytes[at] : U32(nameLength));   // the name
         const U64 tail = at;
         for (int text = mWithCustomData ? 0 : 1; text < 2; text++)
         {
            if (at >= mBytes.size())
               return false;
            at += 1 + mBytes[at];   // custom data, script
         }
         at += 4;   // the flags
         if (at > mBytes.size() || !nextTileAt(at, cellsAfter, true, 2, nullptr, layerEnds))
            return false;
         seekTo(start + U32(tail));
         return true;
      }

      void peek(U32 from, U32 count)
      {
         mBytes.clear();
         mWindowStart = from;
         const U32 length = mStream.length();
         if (from >= length)
            return;
         const U32 at = mStream.tell();
         mBytes.resize(std::min(count, length - from));
         if (!mStream.seek(from) || !mStream.read(U32(mBytes.size()), mBytes.data()))
            mBytes.clear();
         mStream.seek(at);
         mStream.setStatus(Stream::StreamOk);
      }
      void seekTo(U32 at)
      {
         mStream.seek(at);
         mStream.setStatus(Stream::StreamOk);
      }
      U32 word(U64 i) const
      {
         if (i + 4 > mBytes.size())
            return ~0u;
         return U32(mBytes[i]) | (U32(mBytes[i + 1]) << 8) | (U32(mBytes[i + 2]) << 16) | (U32(mBytes[i + 3]) << 24);
      }
      bool isCollisionAt(U64 i) const
      {
         const U32 version = word(i + 4);
         return word(i) == kCollisionTag && version >= 2 && version <= 5;
      }
      // Where the tail of the collision record at i ends, as the record
      // says (of the given version when its own is none the layer reads; 0
      // when it says nothing readable).
      U64 recordEnd(U64 i, U32 version = 0) const
      {
         if (version == 0 || collisionBodyBytes(word(i + 4)) != 0)
            version = word(i + 4);
         const U32 count = word(i + 8);
         if (collisionBodyBytes(version) == 0 || count < 1 || count > K2D::MaxPolygonVertices)
            return 0;
         U64 at = i + 12 + collisionBodyBytes(version) + 8ull * count;
         for (int text = mWithCustomData ? 0 : 1; text < 3; text++)
         {
            if (at >= mBytes.size())
               return 0;
            at += 1 + mBytes[at];   // name, custom data, script
         }
         return at + 4;   // the flags
      }

      // Whether the window's bytes from i begin the next tile: absent tiles,
      // then a present one whose head reads up to its collision record (an
      // active tile's up to its own stream), or the layer's last cells
      // (endSeen: followed by the stream's end or an item's header). With
      // depth 2, a static or animated tile's record must end where the tile
      // after it begins too. What lies past the window counts as fitting
      // (pastWindow tells); the stream's end does not, while cells remain.
      bool nextTileAt(U64 i, U64 cellsAfter, bool endSeen, U32 depth, bool* pastWindow = nullptr,
                      bool layerEnds = true)
      {
         const bool windowCut = mWindowStart + U64(mBytes.size()) < mStream.length();
         auto unknown = [&] {
            if (pastWindow)
               *pastWindow = windowCut;
            return windowCut;
         };
         U64 at = i;
         U64 absent = 0;
         while (absent < cellsAfter && at < mBytes.size() && mBytes[at] == 0)
         {
            at++;
            absent++;
         }
         if (absent == cellsAfter)
         {
            if (!layerEnds)
               return false;
            if (!endSeen || mWindowStart + at == mStream.length())
               return true;
            if (at + 8 > mBytes.size())
               return unknown();
            // A layer's header (its map's number, then the scene-object
            // tag), or a scene object's (its class name first).
            const U32 objectTag = K2D::streamTag("2DSO");
            return word(at + 4) == objectTag || word(at + 1 + mBytes[at] + 4) == objectTag;
         }
         auto past = [&](U64 need) { return need > mBytes.size(); };
         if (past(at + 5))
            return unknown();
         if (mBytes[at] != 1)
            return false;
         const U32 kind = word(at + 1);
         U64 head = at + 5;
         switch (kind)
         {
         case k2dTileMap::NodeStatic:
         case k2dTileMap::NodeAnimated:
         {
            if (past(head + 1))
               return unknown();
            head += 1 + mBytes[head] + (kind == k2dTileMap::NodeStatic ? 4 : 1);
            if (past(head + 12))
               return unknown();
            if (!isCollisionAt(head))
               return false;
            if (depth < 2)
               return true;
            const U64 end = recordEnd(head);
            if (end == 0)
               return unknown();
            return nextTileAt(end, cellsAfter - absent - 1, endSeen, depth - 1, pastWindow);
         }
         case k2dTileMap::NodeActive:
            for (int text = 0; text < 2; text++)
            {
               if (past(head + 1))
                  return unknown();
               head += 1 + mBytes[head];
            }
            if (past(head + 4))
               return unknown();
            return word(head) == kActiveTileTag;
         default:
            return false;
         }
      }

      Stream& mStream;
      bool mWithCustomData;
      std::vector<U8> mBytes;
      U32 mWindowStart = 0;
   };
}

bool k2dTileLayer::saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (serialiseId == lastSaveId)
      return true;
   if (!Parent::saveStream(stream, serialiseId, referenceNumber))
      return false;
   if (!K2D::writeStreamPart("k2dTileLayer", this, stream, streamTag, kLayerVersion, kLayerVersions, serialiseId,
                             referenceNumber))
      return false;
   lastSaveId = serialiseId;
   return true;
}

bool k2dTileLayer::loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy)
{
   if (!Parent::loadStream(stream, graph, references, copy))
      return false;
   return K2D::readStreamPart("k2dTileLayer", this, stream, streamTag, kLayerVersions, graph, references, copy);
}

bool k2dTileLayer::writeBody3(k2dTileLayer* layer, Stream& stream, U32 serialiseId, U32 referenceNumber)
{
   if (!(stream.write(layer->mTileCountX) && stream.write(layer->mTileCountY) && stream.write(layer->mTileSizeX) &&
         stream.write(layer->mTileSizeY) && stream.write(layer->mWrapX) && stream.write(layer->mWrapY) &&
         stream.write(layer->mPanX) && stream.write(layer->mPanY) && stream.write(layer->mAutoPanX) &&
         stream.write(layer->mAutoPanY)))
      return false;
   for (U32 x = 0; x < layer->mTileCountX; x++)
      for (U32 y = 0; y < layer->mTileCountY; y++)
      {
         k2dTileCell* cell = layer->mGrid ? layer->mGrid[x + y * layer->mTileCountX] : nullptr;
         // An active tile whose object a script deleted has nothing to save.
         if (cell && cell->node->kind == k2dTileMap::NodeActive &&
             !static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile)
            cell = nullptr;
         stream.write(cell != nullptr);
         if (!cell)
            continue;
         if (!stream.write(cell->node->kind))
            return false;
         switch (cell->node->kind)
         {
         case k2dTileMap::NodeStatic:
         {
            k2dTileMap::cStaticTileNode* node = static_cast<k2dTileMap::cStaticTileNode*>(cell->node);
            k2dImageMapDatablock* imageMap = node->imageMap.get();
            const char* name = K2D::isValidDatablock(imageMap) && imageMap->getName() ? imageMap->getName() : "";
            K2D::writeText(stream, name);
            if (!stream.write(node->frame))
               return false;
            break;
         }
         case k2dTileMap::NodeAnimated:
         {
            k2dTileMap::cAnimationTileNode* node = static_cast<k2dTileMap::cAnimationTileNode*>(cell->node);
            InternedString name = node->controller->getAnimationName();
            K2D::writeText(stream, name ? name : "");
            if (!stream.write(node->refCount <= 1))
               return false;
            break;
         }
         case k2dTileMap::NodeActive:
         {
            k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile;
            k2dActiveTileDatablock* datablock = tile->getDatablock();
            K2D::writeText(stream, tile->getClassName());
            K2D::writeText(stream, datablock && datablock->getName() ? datablock->getName() : "");
            if (!tile->saveStream(stream, serialiseId, referenceNumber))
               return false;
            break;
         }
         default:
            return false;
         }
         if (!cell->collision->saveStream(stream, serialiseId, 0))
            return false;
         K2D::writeText(stream, cell->customData);
         K2D::writeText(stream, cell->script);
         if (!(stream.write(cell->scriptActioned) && stream.write(cell->collisionActive) &&
               stream.write(cell->flipX) && stream.write(cell->flipY)))
            return false;
      }
   return true;
}

bool k2dTileLayer::readBody2(k2dTileLayer* layer, Stream& stream, k2dSceneGraph* graph,
                             Vector<k2dSceneObject*>& references, bool copy)
{
   return layer->readBody(stream, graph, references, copy, false);
}

bool k2dTileLayer::readBody3(k2dTileLayer* layer, Stream& stream, k2dSceneGraph* graph,
                             Vector<k2dSceneObject*>& references, bool copy)
{
   return layer->readBody(stream, graph, references, copy, true);
}

bool k2dTileLayer::readBody(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy,
                            bool withCustomData)
{
   K2D::StreamReader in(stream);
   const U32 countX = in.u32();
   const U32 countY = in.u32();
   // The tile size lays out every tile, so it is read as it stands: an
   // infinite or NaN one is checked below.
   F32 sizeX = in.get<F32>();
   F32 sizeY = in.get<F32>();
   const bool wrapX = in.flag();
   const bool wrapY = in.flag();
   const F32 panX = in.f32();
   const F32 panY = in.f32();
   const F32 autoPanX = in.f32();
   const F32 autoPanY = in.f32();
   if (!in.ok() || stream.getStatus() == Stream::StreamEOS)
      return false;
   // Every tile record takes at least one byte, and tiles have a size.
   const U64 cells = U64(countX) * U64(countY);
   if (cells == 0 || cells > MaxCells || cells > in.remaining())
   {
      Con::warn("k2dTileLayer::loadStream() - Invalid Tile Count [%u/%u]!", countX, countY);
      return false;
   }
   if (!std::isfinite(sizeX) || !std::isfinite(sizeY))
   {
      // Under a watch (a tile map reading its layers) the layer is read
      // whole at a stand-in size, so what follows stays in step, and the
      // map leaves it out; alone, the read fails.
      if (!K2D::noteBadValue())
      {
         Con::warn("k2dTileLayer::loadStream() - Invalid Tile Size [%f/%f]!", sizeX, sizeY);
         return false;
      }
      sizeX = sizeY = 1.0f;
   }
   if (!isValidTileSize(sizeX, sizeY))
   {
      Con::warn("k2dTileLayer::loadStream() - Invalid Tile Size [%f/%f]!", sizeX, sizeY);
      return false;
   }
   clearLayerGrid();
   if (!initialiseGrid(countX, countY, sizeX, sizeY))
      return false;
   setWrap(wrapX, wrapY);
   setPanPosition(panX, panY);
   setAutoPan(autoPanX, autoPanY);

   // A tile is read whole before it is placed. One on a frame its image
   // map no longer has (a sheet cut to fewer cells) is placed and draws the
   // image map's last frame, as a frame past the end is drawn; one whose
   // image map or animation is gone is left out. A tile whose record is
   // damaged (a tile type or active-tile class no layer knows, an active
   // tile or collision record that does not read, a value its record
   // refuses) is left out alone: its record is measured by the collision
   // record every tile ends with (TileRecords), and the tiles after it are
   // read on. A line each for the layer.
   struct Noted
   {
      U32 count = 0, x = 0, y = 0, frame = 0;
      char name[256] = "";
      void note(U32 atX, U32 atY, const char* what, U32 which)
      {
         if (count++ > 0)
            return;
         x = atX;
         y = atY;
         frame = which;
         std::snprintf(name, sizeof(name), "%s", what);
      }
   } pastSheet, leftOut, damaged;
   k2dTileMap* map = getNodeMap();
   TileRecords records(stream, withCustomData);
   char name[256], second[256];
   const U64 cellCount = U64(countX) * countY;
   U64 cellIndex = 0;
   for (U32 x = 0; x < countX; x++)
      for (U32 y = 0; y < countY; y++)
      {
         const U64 cellsAfter = cellCount - ++cellIndex;
         const bool present = in.flag();
         if (!in.ok() || stream.getStatus() == Stream::StreamEOS)
            return false;
         if (!present)
            continue;
         const U32 kind = in.u32();
         if (!in.ok())
            return false;
         // Values this tile's records refuse cost the tile.
         K2D::BadValueWatch tileBadValues;
         bool bodyRead = true;
         switch (kind)
         {
         case k2dTileMap::NodeStatic:
         {
            in.text(name);
            const U32 frame = in.u32();
            if (!in.ok())
               return false;
            if (!map)
            {
               Con::warn("k2dTileLayer::loadStream() - Layer is not in a Tile Map!");
               return false;
            }
            k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
            if (!K2D::isValidDatablock(imageMap))
            {
               leftOut.note(x, y, name, frame);
               break;
            }
            if (frame >= imageMap->getFrameCount())
               pastSheet.note(x, y, name, frame);
            placeStaticTile(map, x, y, imageMap, frame);
            break;
         }
         case k2dTileMap::NodeAnimated:
         {
            in.text(name);
            const bool unique = in.flag();
            if (!in.ok())
               return false;
            if (!K2D::isValidDatablock(dynamic_cast<k2dAnimationDatablock*>(Sim::lookupObject(name))))
            {
               leftOut.note(x, y, name, 0);
               break;
            }
            if (!setAnimatedTile(x, y, name, unique))
               return false;
            break;
         }
         case k2dTileMap::NodeActive:
         {
            in.text(name);
            in.text(second);
            if (!in.ok())
               return false;
            bodyRead = setActiveTile(x, y, name, second) != 0;
            if (!bodyRead)
               break;
            k2dTileCell* cell = mGrid[x + y * mTileCountX];
            k2dActiveTile* tile = static_cast<k2dTileMap::cActiveTileNode*>(cell->node)->tile;
            bodyRead = tile && tile->loadStream(stream, graph, references, copy) &&
                       stream.getStatus() != Stream::StreamEOS;
            if (!bodyRead)
               std::snprintf(name, sizeof(name), "%s", tile ? tile->getClassName() : "");
            break;
         }
         default:
            Con::warn("k2dTileLayer::loadStream() - Invalid Tile Type %u!", kind);
            std::snprintf(name, sizeof(name), "tile type %u", kind);
            bodyRead = false;
            break;
         }
         // A body that did not read ends where the tile's collision record
         // begins.
         if (!bodyRead && !records.toCollision())
            return false;
         // A tile left out still has its record read, into a record of its
         // own, so the tiles after it are read in step.
         k2dTileCell* cell = bodyRead ? mGrid[x + y * mTileCountX] : nullptr;
         std::optional<k2dPhysics> scratchCollision;
         k2dPhysics* collision = cell ? cell->collision : &scratchCollision.emplace();
         const U32 collisionStart = stream.tell();
         bool recordRead = collision->loadStream(stream, graph, references, copy) &&
                           stream.getStatus() != Stream::StreamEOS;
         // The text stays data: a tile's script reaches onTileScript as its
         // third argument and is never evaluated by the engine.
         char data[256] = "";
         char script[256] = "";
         U8 flags[4] = {};
         if (recordRead)
            recordRead = records.readTail(data, script, flags);
         const U32 tailEnd = stream.tell();
         if (!recordRead || !records.tileEndsAt(tailEnd, cellsAfter))
         {
            // The record, or the next tile, is damaged: the first of these
            // that puts the tiles after it in place says which. The next
            // tile's record header or head damaged; this record's point
            // count (a tile following it, or the layer's end), or its name
            // length. Without any, a record that read is whole.
            const bool nextDamaged = recordRead && (records.nextTileDamaged(tailEnd, cellsAfter, false) ||
                                                    records.nextTileDamaged(tailEnd, cellsAfter, true));
            const bool measured = !nextDamaged && (records.measureCounts(collisionStart, cellsAfter, false) ||
                                                   records.measureCounts(collisionStart, cellsAfter, true) ||
                                                   records.measureNames(collisionStart, cellsAfter));
            if (measured)
            {
               if (!records.readTail(data, script, flags))
                  return false;
               bodyRead = false;
               std::snprintf(name, sizeof(name), "its collision record");
            }
            else if (!recordRead)
               return false;
            else
            {
               stream.seek(tailEnd);
               stream.setStatus(Stream::StreamOk);
            }
         }
         if (!bodyRead || tileBadValues.count() > 0)
         {
            if (bodyRead)
               std::snprintf(name, sizeof(name), "a value out of range");
            damaged.note(x, y, name, kind);
            clearTile(x, y);
            continue;
         }
         if (!cell)
            continue;
         cell->customData = interned(data);
         cell->script = interned(script);
         cell->scriptActioned = flags[0] != 0;
         cell->collisionActive = flags[1] != 0;
         cell->flipX = flags[2] != 0;
         cell->flipY = flags[3] != 0;
      }
   if (pastSheet.count > 0)
      Con::warn("k2dTileLayer::loadStream() - %u tile(s) name a frame their k2dImageMapDatablock Datablock does not "
                "have (first: frame %u of '%s' at %u, %u); they show its last frame.",
                pastSheet.count, pastSheet.frame, pastSheet.name, pastSheet.x, pastSheet.y);
   if (leftOut.count > 0)
      Con::warn("k2dTileLayer::loadStream() - %u tile(s) name no valid k2dImageMapDatablock or "
                "k2dAnimationDatablock Datablock (first: '%s' at %u, %u); they are left out.",
                leftOut.count, leftOut.name, leftOut.x, leftOut.y);
   if (damaged.count > 0)
      Con::warn("k2dTileLayer::loadStream() - %u tile(s) could not be read whole (first: %s at %u, %u); they are "
                "left out.",
                damaged.count, damaged.name, damaged.x, damaged.y);
   return true;
}

//-----------------------------------------------------------------------------
// Tile-layer files.

bool k2dTileLayer::saveTileLayer(const char* fileName)
{
   k2dTileMap* map = mTileMap;
   if (!map)
      return false;
   k2dSceneGraph* graph = map->getSceneGraph();
   if (!graph)
   {
      Con::warn("k2dTileLayer::saveTileLayer() - Cannot Save without SceneGraph!");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   FileStream stream;
   // Written to a temporary file renamed over the old one once whole.
   if (!Platform::isSafeWritePath(path) || !gResourceManager->openForSafeWriting(stream, path))
   {
      Con::warn("k2dTileLayer::saveTileLayer() - Could not open File '%s' for Tile-Layer Save.", path);
      return false;
   }
   bool ok = saveStream(stream, graph->nextSerialiseId(), 0);
   ok = gResourceManager->finishSafeWriting(stream, path, ok) && ok;
   if (!ok)
   {
      Con::warn("k2dTileLayer::saveTileLayer() - Could not Save to Stream '%s' for Tile-Layer Save.", path);
      return false;
   }
   mLayerFile = interned(path);
   Con::executeArgs(this, 1, "onLayerSaved");
   return true;
}

S32 k2dTileLayer::readFile(const char* path, bool dryRun)
{
   Stream* stream = gResourceManager->openFile(path);
   if (!stream)
      return -1;
   Vector<k2dSceneObject*> references;
   bool ok;
   if (dryRun)
   {
      // The whole file is read into a scratch layer of the same map first:
      // a bad file is refused before this layer's tiles go.
      k2dTileLayer* scratch = new (__FILE__, __LINE__) k2dTileLayer(mTileMap);
      scratch->setScratch(true);
      ok = scratch->loadStream(*stream, mSceneGraph, references, true);
      scratch->clearLayerGrid();
      scratch->dispose();
   }
   else
      ok = loadStream(*stream, mSceneGraph, references, true);
   gResourceManager->disposeStream(stream);
   return ok ? 1 : 0;
}

bool k2dTileLayer::loadTileLayer(const char* fileName)
{
   if (!getNodeMap())
   {
      Con::error("Cannot load tile layer! Layer not in a valid tile map.");
      return false;
   }
   char path[1024];
   Con::expandGamePath(path, sizeof(path), fileName);
   const S32 checked = readFile(path, true);
   if (checked <= 0)
   {
      if (checked < 0)
         Con::warn("k2dTileLayer::loadTileLayer() - Could not open File '%s' for Tile-Layer Load.", path);
      else
         Con::warn("k2dTileLayer::loadTileLayer() - Could not Read from Stream '%s' for Tile-Layer Load.", path);
      return false;
   }
   clearLayerTiles();
   if (readFile(path, false) != 1)
   {
      Con::warn("k2dTileLayer::loadTileLayer() - Could not Read from Stream '%s' for Tile-Layer Load.", path);
      return false;
   }
   resetLayer();
   mLayerFile = interned(path);
   return true;
}

void k2dTileLayer::applyLayerFile(const char* value)
{
   mLayerFilePending = false;
   if (!value || !value[0] || (value[0] == '-' && !value[1]))
   {
      mLayerFile = interned("");
      return;
   }
   k2dSceneGraph* graph = mSceneGraph && mSceneGraph->getGlobalTileMap() ? mSceneGraph : K2D::defaultSceneGraph();
   k2dTileMap* map = graph ? graph->getGlobalTileMap() : nullptr;
   if (!map)
   {
      mLayerFile = interned(value);
      mLayerFilePending = true;
      return;
   }
   clearLayerGrid();
   initialiseGrid(1, 1, 1.0f, 1.0f);
   if (getNodeMap() != map)
      map->addTileLayer(this);
   char name[1024];
   std::snprintf(name, sizeof(name), "%s", value);
   loadTileLayer(name);
}

void k2dTileLayer::onSceneJoined()
{
   // Only a layer that joined a scene with a tile map loads its file (the
   // map's own layers join with it and have nothing pending).
   if (!mLayerFilePending || !mSceneGraph || !mSceneGraph->getGlobalTileMap())
      return;
   char name[1024];
   std::snprintf(name, sizeof(name), "%s", mLayerFile);
   applyLayerFile(name);
   applyCollisionRows();
}

//-----------------------------------------------------------------------------
// Collision rows of the object save text.

namespace
{
   const char* const kCollisionCountField = "tileCollisionCount";

   InternedString collisionRowName(U32 row)
   {
      char name[48];
      std::snprintf(name, sizeof(name), "tileCollision%u", row);
      return gStringTable->intern(name);
   }
}

bool k2dTileLayer::onAdd()
{
   if (!Parent::onAdd())
      return false;
   applyCollisionRows();
   return true;
}

void k2dTileLayer::emitFields(Stream& stream, U32 level)
{
   U32 rows = 0;
   std::string row;
   for (U32 y = 0; y < mTileCountY; y++)
      for (U32 x = 0; x < mTileCountX; x++)
      {
         k2dTileCell* cell = nullptr;
         if (!getTileCell(x, y, cell) || !cell)
            continue;
         char place[32];
         std::snprintf(place, sizeof(place), "%u %u ", x, y);
         row = place;
         row += getTileCollisionText(x, y);
         setFieldText(collisionRowName(rows++), nullptr, row.c_str());
      }
   char count[16];
   std::snprintf(count, sizeof(count), "%u", rows);
   const InternedString countName = gStringTable->intern(kCollisionCountField);
   if (rows > 0)
      setFieldText(countName, nullptr, count);
   Parent::emitFields(stream, level);
   // The writer leaves no rows behind.
   setFieldText(countName, nullptr, "");
   for (U32 r = 0; r < rows; r++)
      setFieldText(collisionRowName(r), nullptr, "");
}

void k2dTileLayer::applyCollisionRows()
{
   const InternedString countName = gStringTable->intern(kCollisionCountField);
   const char* countText = getFieldText(countName, nullptr);
   if (!countText[0] || !mGrid)
      return;
   // A row per tile at most; rows beyond are not looked for.
   const U64 cells = U64(mTileCountX) * U64(mTileCountY);
   const long given = std::strtol(countText, nullptr, 10);
   const U32 rows = given <= 0 ? 0 : U64(given) > cells ? U32(cells) : U32(given);
   setFieldText(countName, nullptr, "");
   k2dVector points[K2D::MaxPolygonVertices];
   for (U32 r = 0; r < rows; r++)
   {
      const InternedString name = collisionRowName(r);
      const std::string row = getFieldText(name, nullptr);
      setFieldText(name, nullptr, "");
      // "x y active scaleX scaleY count" and count points.
      const char* at = row.c_str();
      char* end = nullptr;
      F32 head[6];
      bool ok = true;
      for (F32& value : head)
      {
         value = std::strtof(at, &end);
         ok = ok && end != at && std::isfinite(value);
         at = end;
      }
      const F32 count = head[5];
      if (!ok || head[0] < 0.0f || head[1] < 0.0f || count < 1.0f || count > F32(K2D::MaxPolygonVertices))
         continue;
      const U32 pointCount = U32(count);
      for (U32 i = 0; ok && i < pointCount; i++)
      {
         points[i].x = std::strtof(at, &end);
         ok = end != at && std::isfinite(points[i].x);
         at = end;
         points[i].y = std::strtof(at, &end);
         ok = ok && end != at && std::isfinite(points[i].y);
         at = end;
      }
      const U32 x = U32(head[0]), y = U32(head[1]);
      k2dTileCell* cell = nullptr;
      if (!ok || !getTileCell(x, y, cell) || !cell)
         continue;
      setTileCollisionActive(x, y, head[2] != 0.0f);
      setTileCollisionScale(x, y, Point2F(head[3], head[4]));
      setTileCollisionPolyCustom(x, y, pointCount, points);
   }
}
