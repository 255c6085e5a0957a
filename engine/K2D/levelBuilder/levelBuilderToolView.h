// What the camera, world-limit and sort-point tools share: the level's
// camera as its scene graph stores it (the fields "cameraPosition" and
// "cameraSize"), points as "%f %f" texts, the registration of a tool's own
// history as a script object, the box those tools draw, and the object an
// override tool edits next when the one it edited is released.
#pragma once

#include "core/color.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class SimObject;
class k2dSceneObject;
class LevelBuilderBaseTool;
class LevelBuilderBaseEditTool;
class LevelBuilderSceneEdit;
class LevelBuilderSceneWindow;

namespace LevelBuilderToolView
{
   // The field when its text has exactly two units; false (point untouched)
   // otherwise, also without an object.
   bool readPointField(SimObject* object, const char* field, Point2F& point);
   // The field set to the point as "%f %f".
   void writePointField(SimObject* object, const char* field, const Point2F& point);
   // "%f %f" into a buffer of at least 64 bytes.
   const char* formatPoint(char* buffer, const Point2F& point);

   // The level's start camera of the window's scene: (0, 0) and (100, 75)
   // where the fields do not hold exactly two units.
   void levelCamera(LevelBuilderSceneWindow* window, Point2F& position, Point2F& size);
   // The window glides (0.5 s) to the level's start camera at zoom 1.
   void showLevelCamera(LevelBuilderSceneWindow* window);

   // The tool's own history registered as a script object with modifiable
   // fields; false when it cannot be registered.
   bool registerOwnHistory(LevelBuilderBaseTool* tool);
   // Unregisters and deletes it (its steps with it).
   void unregisterOwnHistory(LevelBuilderBaseTool* tool);

   // A world rectangle outlined and filled on the canvas, then its sizing
   // handles.
   void drawEditBox(LevelBuilderBaseEditTool* tool, LevelBuilderSceneWindow* window, const RectF& world,
                    const ColorI& outline, const ColorI& fill);

   // The first acquired scene object of the scene edit other than the one
   // being released; null when there is none.
   k2dSceneObject* nextAcquired(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* released);

   // True while ctrl (either key) is part of the modifiers.
   bool ctrlHeld(U8 modifiers);
   bool shiftHeld(U8 modifiers);
}
