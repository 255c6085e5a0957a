// The create tools of each scene-object kind and their settings.
#include "K2D/levelBuilder/levelBuilderObjectCreateTools.h"

#include "K2D/k2dAnimatedSprite.h"
#include "K2D/k2dAnimationDatablock.h"
#include "K2D/k2dChunkedImageDatablock.h"
#include "K2D/k2dChunkedSprite.h"
#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dPath.h"
#include "K2D/k2dScroller.h"
#include "K2D/k2dShape3D.h"
#include "K2D/k2dStaticSprite.h"
#include "K2D/k2dTileLayer.h"
#include "K2D/k2dTileMap.h"
#include "K2D/k2dTrigger.h"
#include "console/console.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformString.h"

#include <cstdlib>

// Holds the tools that create each kind of scene object. A tool keeps its setting as an interned
// name or file, which its setter replaces only after a check, so a bad value leaves the last good
// one in force. newObject makes the object and in most tools applies the setting at once; the
// particle tool waits until showCreatedObject. The show and size methods work on getCreatedObject,
// so they count on an object having been made, and without a suitable one they do nothing or give
// a fixed default size. A changed setting affects objects made later, not those already in the
// scene.
IMPLEMENT_CONOBJECT(LevelBuilder3DShapeTool);
IMPLEMENT_CONOBJECT(LevelBuilderAnimatedSpriteTool);
IMPLEMENT_CONOBJECT(LevelBuilderChunkedSpriteTool);
IMPLEMENT_CONOBJECT(LevelBuilderParticleTool);
IMPLEMENT_CONOBJECT(LevelBuilderPathTool);
IMPLEMENT_CONOBJECT(LevelBuilderSceneObjectTool);
IMPLEMENT_CONOBJECT(LevelBuilderScrollerTool);
IMPLEMENT_CONOBJECT(LevelBuilderStaticSpriteTool);
IMPLEMENT_CONOBJECT(LevelBuilderTileMapTool);
IMPLEMENT_CONOBJECT(LevelBuilderTriggerTool);

namespace
{
   // Null becomes the empty string, so a setting is never a null pointer. The table holds the
   // text, so a setting does not depend on the script argument it came from.
   InternedString intern(const char* text)
   {
      return gStringTable->intern(text ? text : "");
   }

   template <class T>
   T* named(const char* name)
   {
      // Null for a null or empty name, an unknown one, or an object that is not a T. The setters
      // use this as their check, so a name of the wrong kind of datablock is refused like a
      // missing one.
      return name && *name ? dynamic_cast<T*>(Sim::lookupObject(name)) : nullptr;
   }

   // The pixel size of an image map's frame (the index limited to the last
   // frame); (128, 128) when the map has no frame.
   Point2I framePixels(const k2dImageMapDatablock* imageMap, U32 frame)
   {
      // Tested before the frame is fetched, as an empty map has no last frame to limit the index
      // to. With four frames, index 9 gives the size of frame 3.
      if (!imageMap || imageMap->getFrameCount() == 0)
         return Point2I(128, 128);
      const k2dImageMapFrame& f = imageMap->getClampedFrame(frame);
      return Point2I(f.width, f.height);
   }

   // Shown with the bounding-box outline on.
   void showOutlined(k2dSceneObject* object)
   {
      // Nothing may have been created, in which case there is nothing to show.
      if (!object)
         return;
      object->setDebugOn(k2dSceneObject::DebugBoundingBox);
      object->setVisible(true);
   }

   // Gives a new object the default config of its datablock, when it has one.
   void applyDefaultConfig(k2dSceneObject* object, const k2dBaseDatablock* datablock)
   {
      // Callers pass the result of a lookup by name, which is null when the setting names nothing.
      if (!datablock)
         return;
      const char* config = datablock->getDefaultConfig();
      // Reached only with a config name that is not empty; otherwise the object keeps the config
      // it has.
      if (config && *config)
         object->setConfigDatablock(config);
   }
}

//-----------------------------------------------------------------------------
// 3D shapes.

LevelBuilder3DShapeTool::LevelBuilder3DShapeTool() : mShapeFile(intern(""))
{
   mToolName = intern("3D Shape Tool");
}

k2dSceneObject* LevelBuilder3DShapeTool::newObject()
{
   // Instantiation can fail, and the null is passed on to the caller as it is.
   k2dShape3D* shape = instantiateAs<k2dShape3D>("k2dShape3D");
   if (shape)
      shape->setShape(mShapeFile);
   return shape;
}

bool LevelBuilder3DShapeTool::setShape(const char* fileName)
{
   // On failure the earlier file stays set. The result tells C++ callers; the script method drops
   // it, so script sees only the warning.
   if (!Platform::isPlainFile(fileName))
   {
      Con::warn("LevelBuilder3DShapeTool::setShape - Invalid shape file: %s.", fileName);
      return false;
   }
   mShapeFile = intern(fileName);
   return true;
}

//-----------------------------------------------------------------------------
// Animated sprites.

LevelBuilderAnimatedSpriteTool::LevelBuilderAnimatedSpriteTool() : mAnimationName(intern(""))
{
   mToolName = intern("Animated Sprite Tool");
}

k2dSceneObject* LevelBuilderAnimatedSpriteTool::newObject()
{
   k2dAnimatedSprite* sprite = instantiateAs<k2dAnimatedSprite>("k2dAnimatedSprite");
   if (!sprite)
      return nullptr;
   // The animation is started before the size is asked for: getDefaultPixelSize reads the image
   // map and frame from the running controller.
   sprite->playAnimation(mAnimationName, false, -1, false);
   // The setting is looked up again by name, so a datablock deleted since setAnimation simply
   // gives no config.
   applyDefaultConfig(sprite, named<k2dAnimationDatablock>(mAnimationName));
   return sprite;
}

Point2I LevelBuilderAnimatedSpriteTool::getDefaultPixelSize()
{
   k2dAnimatedSprite* sprite = dynamic_cast<k2dAnimatedSprite*>(getCreatedObject());
   // Without an animation the controller has no frame to measure, so the default size is used.
   if (!sprite || !sprite->getController().hasAnimation())
      return Point2I(128, 128);
   const k2dAnimationController& controller = sprite->getController();
   // The size is that of the frame the controller is on now, not of the whole image map.
   return framePixels(controller.getImageMap(), controller.getImageFrame());
}

bool LevelBuilderAnimatedSpriteTool::setAnimation(const char* name)
{
   // Only an animation datablock passes; an image map's name is refused and the current animation
   // stays.
   if (!named<k2dAnimationDatablock>(name))
   {
      Con::warn("LevelBuilderAnimatedSpriteTool::setAnimation - Invalid animation: %s", name);
      return false;
   }
   mAnimationName = intern(name);
   return true;
}

//-----------------------------------------------------------------------------
// Chunked sprites.

LevelBuilderChunkedSpriteTool::LevelBuilderChunkedSpriteTool() : mImageMapName(intern(""))
{
   mToolName = intern("Chunked Sprite Tool");
}

k2dSceneObject* LevelBuilderChunkedSpriteTool::newObject()
{
   k2dChunkedSprite* sprite = instantiateAs<k2dChunkedSprite>("k2dChunkedSprite");
   if (sprite)
      sprite->setChunkedImage(mImageMapName);
   return sprite;
}

// Unlike the path, scene object and trigger tools, this one turns on no bounding-box outline.
void LevelBuilderChunkedSpriteTool::showCreatedObject()
{
   if (k2dSceneObject* object = getCreatedObject())
      object->setVisible(true);
}

Point2F LevelBuilderChunkedSpriteTool::getDefaultSize(LevelBuilderSceneWindow* window)
{
   (void)window;
   k2dChunkedImageDatablock* image = named<k2dChunkedImageDatablock>(mImageMapName);
   // Both are needed: a created chunked sprite, and a datablock that still exists under the stored
   // name.
   if (!dynamic_cast<k2dChunkedSprite*>(getCreatedObject()) || !image)
      return Point2F(10.0f, 10.0f);
   const ChunkedTextureRef texture = image->textureRef();
   // A tenth of a unit for each texture pixel: a 256 by 128 texture gives a size of 25.6 by 12.8.
   return Point2F(F32(texture.getWidth()) * 0.1f, F32(texture.getHeight()) * 0.1f);
}

bool LevelBuilderChunkedSpriteTool::setImageMap(const char* name)
{
   if (!named<k2dChunkedImageDatablock>(name))
   {
      Con::warn("LevelBuilderChunkedSpriteTool::setImageMap - Invalid image map: %s", name);
      return false;
   }
   mImageMapName = intern(name);
   return true;
}

//-----------------------------------------------------------------------------
// Particle effects.

LevelBuilderParticleTool::LevelBuilderParticleTool() : mEffectFile(intern(""))
{
   mToolName = intern("Particle Effect Tool");
}

k2dSceneObject* LevelBuilderParticleTool::newObject()
{
   // The effect file is not loaded yet; showCreatedObject does that once the object has its size
   // and place.
   return instantiateAs<k2dParticleEffect>("k2dParticleEffect");
}

void LevelBuilderParticleTool::showCreatedObject()
{
   k2dSceneObject* object = getCreatedObject();
   if (!object)
      return;
   object->setVisible(true);
   // The object is already visible at this point; only a particle effect goes on to load and play
   // the file.
   k2dParticleEffect* effect = dynamic_cast<k2dParticleEffect*>(object);
   if (!effect)
      return;
   // Loading an effect file replaces the effect's size and position.
   const Point2F size = effect->getSize();
   // Size and position are both copied before loadEffect overwrites them, and are put back at the
   // end.
   const Point2F position = effect->getPosition();
   // Loading and playing may each lead to the effect's deletion, so the pointer is tested after
   // both calls.
   SimObjectPtr<k2dParticleEffect> watch(effect);
   effect->loadEffect(mEffectFile);
   if (!watch)
      return;
   effect->playEffect(true);
   if (!watch)
      return;
   // Restored last, so that the effect ends with the size and place it had before the file was
   // loaded.
   effect->setSize(size);
   effect->setPosition(position);
}

bool LevelBuilderParticleTool::setEffect(const char* fileName)
{
   if (!Platform::isPlainFile(fileName))
   {
      Con::warn("LevelBuilderParticleTool::setEffect - Invalid effect file: %s", fileName);
      return false;
   }
   mEffectFile = intern(fileName);
   return true;
}

//-----------------------------------------------------------------------------
// Paths, plain scene objects and triggers: outlines to be seen by.

LevelBuilderPathTool::LevelBuilderPathTool()
{
   mToolName = intern("Path Tool");
}

k2dSceneObject* LevelBuilderPathTool::newObject()
{
   return instantiateAs<k2dPath>("k2dPath");
}

void LevelBuilderPathTool::showCreatedObject()
{
   showOutlined(getCreatedObject());
}

Point2F LevelBuilderPathTool::getDefaultSize(LevelBuilderSceneWindow* window)
{
   (void)window;
   // A fixed size, whatever the window.
   return Point2F(10.0f, 10.0f);
}

LevelBuilderSceneObjectTool::LevelBuilderSceneObjectTool()
{
   mToolName = intern("Scene Object Tool");
}

k2dSceneObject* LevelBuilderSceneObjectTool::newObject()
{
   return instantiateAs<k2dSceneObject>("k2dSceneObject");
}

void LevelBuilderSceneObjectTool::showCreatedObject()
{
   showOutlined(getCreatedObject());
}

LevelBuilderTriggerTool::LevelBuilderTriggerTool()
{
   mToolName = intern("Trigger Tool");
}

k2dSceneObject* LevelBuilderTriggerTool::newObject()
{
   return instantiateAs<k2dTrigger>("k2dTrigger");
}

void LevelBuilderTriggerTool::showCreatedObject()
{
   showOutlined(getCreatedObject());
}

//-----------------------------------------------------------------------------
// Scrollers.

LevelBuilderScrollerTool::LevelBuilderScrollerTool() : mImageMapName(intern(""))
{
   mToolName = intern("Scroller Tool");
}

k2dSceneObject* LevelBuilderScrollerTool::newObject()
{
   k2dScroller* scroller = instantiateAs<k2dScroller>("k2dScroller");
   if (scroller)
      scroller->setImageMap(mImageMapName);
   return scroller;
}

Point2I LevelBuilderScrollerTool::getDefaultPixelSize()
{
   // The created scroller only has its type checked; the size below comes from the tool's own
   // setting.
   if (!dynamic_cast<k2dScroller*>(getCreatedObject()))
      return Point2I(128, 128);
   // Frame 0 stands for the whole scroller. If the named map no longer exists, framePixels falls
   // back to (128, 128).
   return framePixels(named<k2dImageMapDatablock>(mImageMapName), 0);
}

bool LevelBuilderScrollerTool::setImageMap(const char* name)
{
   if (!named<k2dImageMapDatablock>(name))
   {
      Con::warn("LevelBuilderScrollerTool::setImageMap - Invalid image map: %s", name);
      return false;
   }
   mImageMapName = intern(name);
   return true;
}

//-----------------------------------------------------------------------------
// Static sprites.

LevelBuilderStaticSpriteTool::LevelBuilderStaticSpriteTool() : mImageMapName(intern("")), mFrame(0)
{
   mToolName = intern("Static Sprite Tool");
}

k2dSceneObject* LevelBuilderStaticSpriteTool::newObject()
{
   k2dStaticSprite* sprite = instantiateAs<k2dStaticSprite>("k2dStaticSprite");
   if (!sprite)
      return nullptr;
   // The map and frame are set before the default config is applied, so the config acts on a
   // sprite that already has its image.
   sprite->setImageMap(mImageMapName, U32(mFrame));
   applyDefaultConfig(sprite, named<k2dImageMapDatablock>(mImageMapName));
   return sprite;
}

Point2I LevelBuilderStaticSpriteTool::getDefaultPixelSize()
{
   k2dStaticSprite* sprite = dynamic_cast<k2dStaticSprite*>(getCreatedObject());
   // Asks the sprite, not the tool's setting, so the size fits the image and frame the sprite
   // holds after its config was applied.
   if (!sprite || !sprite->getImageMapDatablock())
      return Point2I(128, 128);
   return framePixels(sprite->getImageMapDatablock(), sprite->getFrame());
}

bool LevelBuilderStaticSpriteTool::setImageMap(const char* name, S32 frame)
{
   if (!named<k2dImageMapDatablock>(name))
   {
      Con::warn("LevelBuilderStaticSpriteTool::setImageMap - Invalid image map: %s", name);
      return false;
   }
   // Name and frame change together, and only after the name has passed, so a refused call cannot
   // pair the old map with a new frame. The frame itself is not checked here.
   mImageMapName = intern(name);
   mFrame = frame;
   return true;
}

//-----------------------------------------------------------------------------
// Tile layers.

LevelBuilderTileMapTool::LevelBuilderTileMapTool() : mTileLayerFile(intern(""))
{
   mToolName = intern("Tile Map Tool");
}

// Null when no map was set or the map has been deleted since.
k2dTileMap* LevelBuilderTileMapTool::getTileMap() const
{
   return mTileMap;
}

// Makes the layer inside the chosen map instead of as a free object, then fills it from the file.
// A null result means that no usable layer came of it: there was no map, creation failed, script
// deleted something, or the file did not load.
k2dSceneObject* LevelBuilderTileMapTool::newObject()
{
   k2dTileMap* tileMap = mTileMap;
   if (!tileMap)
   {
      Con::warn("LevelBuilderTileMapTool::createObject - No tile map for creating tile layers.");
      return nullptr;
   }
   // The new layer is registered at once: its onAdd script may delete it,
   // the map or this tool.
   HandlerGuard guard(this);
   // A single 1 by 1 tile is enough to begin with, because the layer is then filled from the file.
   // An id of 0 counts as failure.
   const S32 id = tileMap->createTileLayer(1, 1, 1.0f, 1.0f);
   k2dTileLayer* layer = id ? dynamic_cast<k2dTileLayer*>(Sim::objectById(SimId(id))) : nullptr;
   // The guard is tested before mTileLayerFile is read below, since a deleted tool has no members
   // to read.
   if (!layer || guard.gone())
      return nullptr;
   SimObjectPtr<k2dTileLayer> watch(layer);
   // The watch is tested after the load, because loading may itself end in the layer's deletion.
   if (layer->loadTileLayer(mTileLayerFile) && watch)
      return layer;
   // A layer that could not be filled does not stay in the map.
   if (watch && !watch->isRemoved())
      watch->dispose();
   return nullptr;
}

Point2F LevelBuilderTileMapTool::getDefaultSize(LevelBuilderSceneWindow* window)
{
   (void)window;
   k2dTileLayer* layer = dynamic_cast<k2dTileLayer*>(getCreatedObject());
   if (!layer)
      return Point2F(10.0f, 10.0f);
   // Tile count times tile size on each axis: 16 by 8 tiles of 4 by 4 units give 64 by 32.
   return Point2F(F32(layer->getTileCountX()) * layer->getTileSizeX(),
                  F32(layer->getTileCountY()) * layer->getTileSizeY());
}

bool LevelBuilderTileMapTool::setTileLayerFile(const char* fileName)
{
   // Only the file's existence is checked here. Whether it holds a usable layer shows when
   // newObject loads it.
   if (!Platform::isPlainFile(fileName))
   {
      Con::warn("LevelBuilderTileMapTool::setTileLayer - Invalid tile layer file: %s", fileName);
      return false;
   }
   mTileLayerFile = intern(fileName);
   return true;
}

void LevelBuilderTileMapTool::setTileMap(const char* name)
{
   // A name that is not a tile map is ignored without a warning, and the earlier map stays. An
   // empty name therefore does not clear the setting.
   if (k2dTileMap* tileMap = named<k2dTileMap>(name))
      mTileMap = tileMap;
}

//-----------------------------------------------------------------------------
// Script methods.

ConsoleMethod(LevelBuilder3DShapeTool, setShape, void, 3, 3, "Sets the shape for the created 3D shapes.")
{
   ScriptNumbers numbers("LevelBuilder3DShapeTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setShape(argv[2]);
}

ConsoleMethod(LevelBuilderAnimatedSpriteTool, setAnimation, void, 3, 3,
              "Sets the animation for the created animated sprites.")
{
   ScriptNumbers numbers("LevelBuilderAnimatedSpriteTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setAnimation(argv[2]);
}

ConsoleMethod(LevelBuilderChunkedSpriteTool, setImageMap, void, 3, 3,
              "Sets the image map for the created chunked sprites.")
{
   ScriptNumbers numbers("LevelBuilderChunkedSpriteTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setImageMap(argv[2]);
}

ConsoleMethod(LevelBuilderParticleTool, setEffect, void, 3, 3, "Sets the effect file for the created particle effects.")
{
   ScriptNumbers numbers("LevelBuilderParticleTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setEffect(argv[2]);
}

ConsoleMethod(LevelBuilderScrollerTool, setImageMap, void, 3, 3, "Sets the image map for the created scrollers.")
{
   ScriptNumbers numbers("LevelBuilderScrollerTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setImageMap(argv[2]);
}

ConsoleMethod(LevelBuilderStaticSpriteTool, setImageMap, void, 3, 4, "Sets the image map for the created static sprites.")
{
   ScriptNumbers numbers("LevelBuilderStaticSpriteTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // The frame is optional: without a fourth argument it is 0, so a call naming only the map also
   // resets a frame chosen earlier.
   object->setImageMap(argv[2], argc > 3 ? strToInt(argv[3]) : 0);
}

ConsoleMethod(LevelBuilderTileMapTool, setTileLayerFile, void, 3, 3, "Sets the tile layer file for the created tile layers.")
{
   ScriptNumbers numbers("LevelBuilderTileMapTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTileLayerFile(argv[2]);
}

ConsoleMethod(LevelBuilderTileMapTool, setTileMap, void, 3, 3, "Sets the tile map to place created layers in")
{
   ScriptNumbers numbers("LevelBuilderTileMapTool", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setTileMap(argv[2]);
}
