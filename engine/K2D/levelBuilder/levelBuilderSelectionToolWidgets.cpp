// The selection tool's widget bar: which widgets it shows for the object
// under the mouse, where their cells are, and how they are drawn.
#include "K2D/levelBuilder/levelBuilderSelectionTool.h"

#include "K2D/k2dSceneObject.h"
#include "K2D/levelBuilder/levelBuilderSceneEdit.h"
#include "K2D/levelBuilder/levelBuilderSceneWindow.h"
#include "K2D/levelBuilder/selectionToolWidget.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "qgl/qglDraw.h"

#include <cmath>

void LevelBuilderSelectionTool::addWidget(SelectionToolWidget* widget)
{
   // Null is ignored here. Registration order matters, because setWidgetObject fills the bar from
   // the front of this list.
   if (widget)
      mWidgets.emplace_back(widget);
}

k2dSceneObject* LevelBuilderSelectionTool::getWidgetObject() const
{
   return mWidgetObject;
}

SelectionToolWidget* LevelBuilderSelectionTool::getShownWidget(S32 index) const
{
   return index >= 0 && index < mShownWidgetCount ? mShownWidgets[index].get() : nullptr;
}

SelectionToolWidget* LevelBuilderSelectionTool::getHoverWidget() const
{
   return mHoverWidget;
}

// Rebuilds the bar from nothing: the hover widget and the slots are cleared before the null test,
// so passing null is how the bar is hidden. Visibility is decided here by shouldShowFor and then
// kept in mShownWidgets, which hit testing and drawing read.
void LevelBuilderSelectionTool::setWidgetObject(k2dSceneObject* object)
{
   mWidgetObject = object;
   mHoverWidget = nullptr;
   for (SimObjectPtr<SelectionToolWidget>& slot : mShownWidgets)
      slot = nullptr;
   mShownWidgetCount = 0;
   if (!object)
      return;
   for (const SimObjectPtr<SelectionToolWidget>& widget : mWidgets)
   {
      // Once eight widgets have matched, later ones are left out even if they would show for this
      // object.
      if (mShownWidgetCount >= MaxShownWidgets)
         break;
      if (widget && widget->shouldShowFor(object))
         mShownWidgets[mShownWidgetCount++] = widget.get();
   }
}

bool LevelBuilderSelectionTool::barObjectAcquired() const
{
   LevelBuilderSceneEdit* sceneEdit = mWidgetSceneEdit;
   k2dSceneObject* object = mWidgetObject;
   return sceneEdit && object && sceneEdit->isAcquired(object);
}

RectI LevelBuilderSelectionTool::barHoverArea(const RectI& r) const
{
   const Point2I& c = mWidgetCellSize;
   const S32 b = mWidgetBorder;
   // With an object at (100, 200), 20 by 20 cells, a border of 4 and three widgets, the area
   // starts at (96, 176) and is 68 wide and 24 high, so it ends at the object's top edge, y 200.
   // The mouse can pass from object to bar without crossing a gap.
   return RectI(r.point.x - b, r.point.y - b - c.y, mShownWidgetCount * c.x + 2 * b, c.y + b);
}

void LevelBuilderSelectionTool::refreshWidgetBar(LevelBuilderSceneWindow* window, const EditorEvent& event)
{
   if (!window)
      return;
   LevelBuilderSceneEdit* sceneEdit = window->getSceneEdit();
   // barObjectAcquired asks the remembered scene edit, so that one must first match this window's.
   // Returning early below keeps the shown widgets as they were chosen, without asking
   // shouldShowFor again.
   if (mWidgetSceneEdit.get() == sceneEdit && barObjectAcquired())
   {
      const RectI r = window->getObjectWindowRect(mWidgetObject);
      if (r.contains(event.mousePoint) || barHoverArea(r).contains(event.mousePoint))
         return;
   }
   mWidgetSceneEdit = sceneEdit;
   k2dSceneObject* next = nullptr;
   if (sceneEdit)
      for (const SimObjectPtr<k2dSceneObject>& picked : event.pickedObjects)
         if (picked && sceneEdit->isAcquired(picked))
         {
            // The first acquired object in the picked list wins; if there is none, next stays null
            // and the bar is cleared.
            next = picked;
            break;
         }
   setWidgetObject(next);
}

SelectionToolWidget* LevelBuilderSelectionTool::widgetAt(LevelBuilderSceneWindow* window, const Point2I& point) const
{
   if (!window || window->getSceneEdit() != mWidgetSceneEdit.get() || !barObjectAcquired())
      return nullptr;
   const RectI r = window->getObjectWindowRect(mWidgetObject);
   const Point2I& c = mWidgetCellSize;
   const S32 b = mWidgetBorder;
   // The end cells reach the border further out, so the bar is as easy to
   // hit as its hover area.
   S32 start = r.point.x - b;
   const S32 top = r.point.y - b - c.y;
   for (S32 i = 0; i < mShownWidgetCount; i++)
   {
      // Continuing the numbers of barHoverArea, the three cells span x 96 to 120, 120 to 140 and
      // 140 to 164. A single widget is both first and last, so it gets both borders and is 28
      // wide.
      S32 width = c.x, height = c.y;
      if (i == 0)
         width += b;
      if (i == mShownWidgetCount - 1)
         width += b;
      if (i == 0 || i == mShownWidgetCount - 1)
         height += b;
      if (point.x >= start && point.x < start + width && point.y >= top && point.y < top + height)
         if (SelectionToolWidget* widget = mShownWidgets[i])
            return widget;
      start += width;
   }
   return nullptr;
}

void LevelBuilderSelectionTool::drawWidgetBar(LevelBuilderSceneWindow* window)
{
   if (!window || !barObjectAcquired())
      return;
   RectI r = window->getObjectWindowRect(mWidgetObject);
   // Drawing uses screen coordinates, while widgetAt and barHoverArea stay in window coordinates.
   r.point = window->localToScreen(r.point);
   const Point2I& c = mWidgetCellSize;
   const Point2I& icon = mWidgetIconSize;
   GuiControlProfile* profile = window->getProfile();
   // Integer halves, rounding down.
   const S32 mx = S32(std::floor(F32(c.x - icon.x) / 2.0f));
   const S32 my = S32(std::floor(F32(c.y - icon.y) / 2.0f));
   for (S32 i = 0; i < mShownWidgetCount; i++)
   {
      qgl::setModulationColor(ColorF(1.0f, 1.0f, 1.0f, 1.0f));
      SelectionToolWidget* widget = mShownWidgets[i];
      // A skipped slot leaves its space empty, since positions come from the index; the others
      // stay where widgetAt expects them.
      if (!widget || !widget->getTexture())
         continue;
      const RectI cell(r.point.x + i * c.x, r.point.y - c.y, c.x, c.y);
      if (profile && profile->mBorder == -2)
         drawProfileBorder(cell, profile);
      // The icon is fitted by equal margins, so its size can differ from mWidgetIconSize: a 15
      // wide icon in a 20 wide cell gets margins of 2 and is drawn 16 wide.
      qgl::drawBitmapStretched(widget->getTexture(),
                               RectI(cell.point.x + mx, cell.point.y + my, c.x - 2 * mx, c.y - 2 * my));
      const char* tooltip = widget->getTooltip();
      if (widget == mHoverWidget.get() && tooltip && *tooltip)
         window->drawTooltip(cell.point, tooltip);
   }
   qgl::resetModulationColor();
}
