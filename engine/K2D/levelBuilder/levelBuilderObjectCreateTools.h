// The level builder's create tool for each kind of scene object. Each says
// which engine class to make, sets the new object up from its settings
// (an image map, an animation, a file...) and says how large a clicked
// object is; LevelBuilderCreateTool does the placing, sizing, naming,
// acquiring and the undo step. The settings are names and file names,
// checked when set; an object a name stands for is looked up again each
// time an object is made, so a datablock deleted later is simply not found.
#pragma once

#include "K2D/levelBuilder/levelBuilderCreateTool.h"

class k2dTileMap;

class LevelBuilder3DShapeTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilder3DShapeTool();
   DECLARE_CONOBJECT(LevelBuilder3DShapeTool);
   k2dSceneObject* newObject() override;
   // False (with a warning, nothing changed) when the file does not exist.
   bool setShape(const char* fileName);
   InternedString getShapeFile() const { return mShapeFile; }

private:
   InternedString mShapeFile;
};

class LevelBuilderAnimatedSpriteTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderAnimatedSpriteTool();
   DECLARE_CONOBJECT(LevelBuilderAnimatedSpriteTool);
   k2dSceneObject* newObject() override;
   // The pixel size of the sprite's current animation frame.
   Point2I getDefaultPixelSize() override;
   bool setAnimation(const char* name);
   InternedString getAnimationName() const { return mAnimationName; }

private:
   InternedString mAnimationName;
};

class LevelBuilderChunkedSpriteTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderChunkedSpriteTool();
   DECLARE_CONOBJECT(LevelBuilderChunkedSpriteTool);
   k2dSceneObject* newObject() override;
   void showCreatedObject() override;
   // A tenth of the image's pixel size, in world units.
   Point2F getDefaultSize(LevelBuilderSceneWindow* window) override;
   bool setImageMap(const char* name);
   InternedString getImageMapName() const { return mImageMapName; }

private:
   InternedString mImageMapName;
};

class LevelBuilderParticleTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderParticleTool();
   DECLARE_CONOBJECT(LevelBuilderParticleTool);
   k2dSceneObject* newObject() override;
   // Shows the effect, loads the effect file into it and plays it, keeping
   // the size and position the gesture gave it.
   void showCreatedObject() override;
   bool setEffect(const char* fileName);
   InternedString getEffectFile() const { return mEffectFile; }

private:
   InternedString mEffectFile;
};

class LevelBuilderPathTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderPathTool();
   DECLARE_CONOBJECT(LevelBuilderPathTool);
   k2dSceneObject* newObject() override;
   // Shown with its bounding box drawn.
   void showCreatedObject() override;
   Point2F getDefaultSize(LevelBuilderSceneWindow* window) override;
};

class LevelBuilderSceneObjectTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderSceneObjectTool();
   DECLARE_CONOBJECT(LevelBuilderSceneObjectTool);
   k2dSceneObject* newObject() override;
   void showCreatedObject() override;
};

class LevelBuilderScrollerTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderScrollerTool();
   DECLARE_CONOBJECT(LevelBuilderScrollerTool);
   k2dSceneObject* newObject() override;
   // The pixel size of the image map's first frame.
   Point2I getDefaultPixelSize() override;
   bool setImageMap(const char* name);
   InternedString getImageMapName() const { return mImageMapName; }

private:
   InternedString mImageMapName;
};

class LevelBuilderStaticSpriteTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderStaticSpriteTool();
   DECLARE_CONOBJECT(LevelBuilderStaticSpriteTool);
   k2dSceneObject* newObject() override;
   // The pixel size of the sprite's frame.
   Point2I getDefaultPixelSize() override;
   bool setImageMap(const char* name, S32 frame);
   InternedString getImageMapName() const { return mImageMapName; }
   S32 getFrame() const { return mFrame; }

private:
   InternedString mImageMapName;
   S32 mFrame;
};

class LevelBuilderTileMapTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderTileMapTool();
   DECLARE_CONOBJECT(LevelBuilderTileMapTool);
   // A new layer of the tile map, filled from the tile layer file.
   k2dSceneObject* newObject() override;
   // The layer's tile counts times its tile size.
   Point2F getDefaultSize(LevelBuilderSceneWindow* window) override;
   bool setTileLayerFile(const char* fileName);
   // Anything but a tile map is ignored.
   void setTileMap(const char* name);
   InternedString getTileLayerFile() const { return mTileLayerFile; }
   k2dTileMap* getTileMap() const;

private:
   InternedString mTileLayerFile;
   SimObjectPtr<k2dTileMap> mTileMap;
};

class LevelBuilderTriggerTool : public LevelBuilderCreateTool
{
   typedef LevelBuilderCreateTool Parent;

public:
   LevelBuilderTriggerTool();
   DECLARE_CONOBJECT(LevelBuilderTriggerTool);
   k2dSceneObject* newObject() override;
   void showCreatedObject() override;
};
