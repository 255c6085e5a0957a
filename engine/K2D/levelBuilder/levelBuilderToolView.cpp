/*
 * Free functions that keep no state of their own and that the tools call from their handlers.
 * Camera values pass through the point helpers: levelCamera sets its defaults, readPointField
 * overwrites those the scene graph really holds, and showLevelCamera hands the result to the
 * window as the target of a glide. registerOwnHistory belongs in a tool's onAdd and
 * unregisterOwnHistory in its onRemove. Null objects, windows, tools and scene edits are accepted
 * and end in no action or an empty result.
 */
#include "K2D/levelBuilder/levelBuilderToolView.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneObjectSet.h"
#include "K2D/k2dUtility.h"
#include "K2D/levelBuilder/levelBuilderBaseTool.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"
#include "util/undo.h"

namespace LevelBuilderToolView
{
   bool readPointField(SimObject* object, const char* field, Point2F& point)
   {
      // levelCamera relies on this test: without a window it passes a null graph, and its defaults
      // then survive.
      if (!object)
         return false;
      const char* text = object->getFieldText(gStringTable->intern(field), nullptr);
      return K2D::readTwoNumbers(text, point);
   }

   const char* formatPoint(char* buffer, const Point2F& point)
   {
      // Six decimals are written, so (1.5, -2) becomes "1.500000 -2.000000", two units that
      // readPointField accepts again.
      strFormat(buffer, 64, "%f %f", point.x, point.y);
      return buffer;
   }

   void writePointField(SimObject* object, const char* field, const Point2F& point)
   {
      if (!object)
         return;
      char text[64];
      object->setFieldText(gStringTable->intern(field), nullptr, formatPoint(text, point));
   }

   void levelCamera(LevelBuilderSceneWindow* window, Point2F& position, Point2F& size)
   {
      // Set before reading, because a failed read leaves its point alone. Each field falls back by
      // itself: a stored position with a missing size gives that position and 100 by 75.
      position.set(0.0f, 0.0f);
      size.set(100.0f, 75.0f);
      k2dSceneGraph* graph = window ? window->getSceneGraph() : nullptr;
      readPointField(graph, "cameraPosition", position);
      readPointField(graph, "cameraSize", size);
   }

   void showLevelCamera(LevelBuilderSceneWindow* window)
   {
      if (!window)
         return;
      Point2F position, size;
      levelCamera(window, position, size);
      window->setTargetCameraZoom(1.0f);
      window->setTargetCameraPosition(position, size);
      window->startCameraMove(0.5f);
   }

   bool registerOwnHistory(LevelBuilderBaseTool* tool)
   {
      UndoManager* history = tool ? tool->getUndoManager() : nullptr;
      if (!history)
         return false;
      // A history that is already registered is not added a second time.
      if (!history->isProperlyAdded() && !history->addToSim())
         return false;
      history->setModStaticFields(true);
      history->setModDynamicFields(true);
      return true;
   }

   void unregisterOwnHistory(LevelBuilderBaseTool* tool)
   {
      // Through the weak reference: a script may have deleted it already.
      if (tool)
         if (UndoManager* history = tool->peekUndoManager())
            LevelBuilderSceneEdit::destroyOwnedObject(history);
   }

   void drawEditBox(LevelBuilderBaseEditTool* tool, LevelBuilderSceneWindow* window, const RectF& world,
                    const ColorI& outline, const ColorI& fill)
   {
      if (!tool || !window)
         return;
      // Both corners are converted and the extent is taken between them on the canvas, since a
      // world size is not a pixel size. The casts cut fractions off: window corners at x 10.7 and
      // 50.2 become 10 and 50, a box 40 pixels wide.
      const Point2F p = window->worldToWindowPoint(world.point);
      const Point2F q = window->worldToWindowPoint(
         Point2F(world.point.x + world.extent.x, world.point.y + world.extent.y));
      const Point2I a = window->localToScreen(Point2I(S32(p.x), S32(p.y)));
      const Point2I b = window->localToScreen(Point2I(S32(q.x), S32(q.y)));
      const RectI box(a.x, a.y, b.x - a.x, b.y - a.y);
      qgl::strokeRect(box, outline);
      qgl::fillRect(box, fill);
      tool->drawSizingHandles(window, world);
   }

   k2dSceneObject* nextAcquired(LevelBuilderSceneEdit* sceneEdit, k2dSceneObject* released)
   {
      if (!sceneEdit)
         return nullptr;
      // The released object may still be a member of the set at this point, so it is skipped by
      // comparison. With A and B acquired, releasing A gives B; with A alone the result is null.
      for (SimObject* member : *sceneEdit->getAcquiredObjects())
         if (member != released)
            if (k2dSceneObject* object = dynamic_cast<k2dSceneObject*>(member))
               return object;
      return nullptr;
   }

   bool ctrlHeld(U8 modifiers)
   {
      return (modifiers & (SI_LCTRL | SI_RCTRL)) != 0;
   }

   bool shiftHeld(U8 modifiers)
   {
      return (modifiers & (SI_LSHIFT | SI_RSHIFT)) != 0;
   }
}
