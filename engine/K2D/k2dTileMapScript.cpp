// The script methods of k2dTileMap.
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dUtility.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

// Lets scripts build, edit, load and save a tile map: the methods turn their text arguments into
// numbers or layer objects and pass the work to the map in object, keeping no state here. A
// script's own arguments start at argv[2], so the limits in a declaration are two higher than the
// number of values the script passes. Methods with arguments run their number checks first and
// leave the map untouched when one fails, returning 0 or false where they have a result.
ConsoleMethod(k2dTileMap, createTileLayer, S32, 3, 6,
              "(tileCountX / tileCountY / tileSizeX / tileSizeY) - Creates a Tile Layer.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return 0;
   F32 v[4] = {0, 0, 0, 0};
   // The four values may come as one string ("10 8 4 4"), as two pairs ("10 8", "4 4") or as four
   // arguments. Three arguments, or strings with another number of units, end in the warning
   // below.
   if (argc == 3 && K2D::countStringUnits(argv[2]) == 4)
   {
      for (U32 i = 0; i < 4; i++)
         v[i] = strToFloat(K2D::getStringUnit(argv[2], i));
   }
   else if (argc == 4 && K2D::countStringUnits(argv[2]) == 2 && K2D::countStringUnits(argv[3]) == 2)
   {
      for (U32 i = 0; i < 2; i++)
      {
         v[i] = strToFloat(K2D::getStringUnit(argv[2], i));
         v[2 + i] = strToFloat(K2D::getStringUnit(argv[3], i));
      }
   }
   else if (argc == 6)
   {
      for (U32 i = 0; i < 4; i++)
         v[i] = strToFloat(argv[2 + i]);
   }
   else
   {
      Con::warn("k2dTileMap::createTileLayer() - Invalid number of parameters!");
      return 0;
   }
   // Counts are whole numbers; a negative one is no count.
   const U32 countX = v[0] >= 1.0f && v[0] < 4294967296.0f ? U32(v[0]) : 0;
   // The range test comes before the cast because converting a float outside the U32 range is
   // undefined. So 2.7 gives 2, while 0.5, -3 and NaN give 0.
   const U32 countY = v[1] >= 1.0f && v[1] < 4294967296.0f ? U32(v[1]) : 0;
   return object->createTileLayer(countX, countY, v[2], v[3]);
}

ConsoleMethod(k2dTileMap, addTileLayer, void, 3, 3, "(tileLayer) - Adds a Tile Layer to the Tile Map.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The cast gives null for an object of another class as well as for a null lookup, so one error
   // covers both.
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::lookupObject(argv[2]));
   if (!layer)
   {
      Con::error("Unable to find layer %s for k2dTileMap::addTileLayer", argv[2]);
      return;
   }
   object->addTileLayer(layer);
}

ConsoleMethod(k2dTileMap, removeTileLayer, void, 3, 3, "(tileLayer) - Removes a Tile Layer from the Tile Map.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(Sim::lookupObject(argv[2]));
   if (!layer)
   {
      Con::error("Unable to find layer %s for k2dTileMap::removeTileLayer", argv[2]);
      return;
   }
   // The map's S32 result is dropped, as the script method returns nothing.
   object->removeTileLayer(layer);
}

ConsoleMethod(k2dTileMap, deleteAllLayers, void, 2, 2, "Deletes all Tile Layer(s).")
{
   object->deleteAllLayers();
}

ConsoleMethod(k2dTileMap, deleteTileLayer, void, 3, 3, "(layerIndex) - Deletes a Tile Layer.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // The index turns unsigned here, so -1 reaches the map as 4294967295: an upper bound check
   // covers negative input too.
   object->deleteTileLayer(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dTileMap, deleteTileLayerId, void, 3, 3, "(tileLayerID) - Deletes a Tile Layer (by Id).")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // Unlike the index above, the id stays signed and names the layer itself, so it doesn't depend
   // on the layer's place in the list.
   object->deleteTileLayerId(strToInt(argv[2]));
}

ConsoleMethod(k2dTileMap, getTileLayerCount, S32, 2, 2, "Returns Tile Layer Count.")
{
   return S32(object->getTileLayerCount());
}

ConsoleMethod(k2dTileMap, getTileLayer, S32, 3, 3, "(layerIndex) - Returns Tile Layer by Index.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return 0;
   // This passes on the map's S32 result for the index; a failed argument check has already
   // returned 0.
   return object->getTileLayer(U32(strToInt(argv[2])));
}

ConsoleMethod(k2dTileMap, setAllLayersToParent, void, 2, 2,
              "Synchronizes all tile-layers to parents position/size/rotation.")
{
   object->setAllLayersToParent();
}

ConsoleMethod(k2dTileMap, loadTileMapDataBlock, bool, 3, 3, "(tileMapDatablock$) - Loads a Tilemap from a Datablock.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->loadTileMapDataBlock(argv[2]);
}

ConsoleMethod(k2dTileMap, loadTileMap, bool, 3, 3, "(tileMapFile$) - Loads a Tilemap File.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->loadTileMap(argv[2]);
}

ConsoleMethod(k2dTileMap, saveTileMap, bool, 3, 3, "(tileMapFile$) - Saves a Tilemap File.")
{
   ScriptNumbers numbers("k2dTileMap", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->saveTileMap(argv[2]);
}
