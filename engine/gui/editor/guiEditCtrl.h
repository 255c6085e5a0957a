// GuiEditCtrl: the control the GUI editor screens are built on. It lies
// over a tree of controls being edited (its root) and lets the user select
// them with the mouse, move them, size them with eight handles, align and
// space them, change their drawing order, delete them, and copy them through
// a clipboard file. Every change of the selection made with the mouse or
// keys is reported to scripts through callbacks on the editor object
// (onClearSelected, onAddSelected, onRemoveSelected, onSelect, onDelete),
// from which the editor scripts drive the inspector and their own panels.
//
// The editor is in edit mode while it is active. It keeps weak references
// to the root, the container being edited and the selected controls, so
// controls deleted by other means simply leave the selection.
#pragma once

#include "gui/core/guiControl.h"

#include <string>
#include <vector>

class GuiEditCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum MouseDownMode
   {
      Selecting = 0,
      MovingSelection = 1,
      SizingSelection = 2,
      DragSelecting = 3,
   };
   enum SizingEdges
   {
      SizingNone = 0,
      SizingLeft = 1,
      SizingRight = 2,
      SizingTop = 4,
      SizingBottom = 8,
   };

   GuiEditCtrl();
   ~GuiEditCtrl() override;

   DECLARE_CONOBJECT(GuiEditCtrl);

   // ---- GuiControl operations
   void chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void preRender() override;
   void onMouseUp(const ControlEvent& event) override;
   void onMouseDown(const ControlEvent& event) override;
   void onMouseDragged(const ControlEvent& event) override;
   void onRightMouseDown(const ControlEvent& event) override;
   bool onKeyDown(const ControlEvent& event) override;

   // ---- editing
   void setRoot(GuiControl* root);
   GuiControl* getRoot() const { return mRoot; }
   GuiControl* getCurrentAddSet() const { return mCurrentAddSet; }
   void setCurrentAddSet(GuiControl* ctrl);
   void addNewCtrl(GuiControl* ctrl);
   // Makes ctrl the only selection (the root only becomes the add set);
   // reported with onClearSelected and onAddSelected.
   void select(GuiControl* ctrl);
   void selectControl(GuiControl* ctrl, bool additive);
   void selectAll();
   void setEditMode(bool on);
   bool isEditMode() const { return mActive; }
   void addSelection(GuiControl* ctrl);
   void removeSelection(GuiControl* ctrl);
   void clearSelection();
   void deleteSelection();
   void moveSelection(const Point2I& delta);
   void justify(S32 mode);
   void bringToFront();
   void pushToBack();
   void saveSelection(const char* fileName);
   void loadSelection(const char* fileName);
   // "%d " for every selected control, in selection order.
   std::string getSelectedText();
   // The live selected controls, in selection order.
   std::vector<GuiControl*> selection();
   S32 selectionCount();

   // The handle of rect (editor space) under point: the sizing edge bits,
   // 0 for none.
   static S32 hitSizingKnob(const Point2I& point, const RectI& rect);
   // The rectangle spanned by two corners, both inclusive.
   static RectI dragRect(const Point2I& a, const Point2I& b);

   S32 getMouseDownMode() const { return mMouseDownMode; }
   S32 getSizingMode() const { return mSizingMode; }

private:
   // Selected controls that were deleted leave the list.
   void pruneSelection();
   bool isSelected(GuiControl* ctrl);
   // A control's bounds in the editor's own space.
   RectI boundsInEditor(GuiControl* ctrl) const;
   GuiControl* addSetOrRoot();
   bool findCursors();
   // Raises a callback on the editor; false when the script deleted it.
   bool raise(const char* name);
   bool raise(const char* name, GuiControl* ctrl);
   // Empties the selection after onClearSelected; false when the editor is gone.
   bool clearWithCallback();
   void drawNuts(const RectI& box, const ColorI& outline, const ColorI& fill);
   void drawNut(const Point2I& centre, const ColorI& outline, const ColorI& fill);

   std::vector<SimObjectPtr<GuiControl>> mSelection;
   SimObjectPtr<GuiControl> mCurrentAddSet;
   SimObjectPtr<GuiControl> mRoot;
   Point2I mLastMousePoint;
   Point2I mSelectionAnchor;
   Point2I mDragStartPoint;
   std::vector<Point2I> mDragOriginalPositions;
   SimObjectPtr<GuiCursor> mDefaultCursor;
   SimObjectPtr<GuiCursor> mLeftRightCursor;
   SimObjectPtr<GuiCursor> mUpDownCursor;
   SimObjectPtr<GuiCursor> mNWSECursor;
   SimObjectPtr<GuiCursor> mNESWCursor;
   SimObjectPtr<GuiCursor> mMoveCursor;
   S32 mMouseDownMode;
   S32 mSizingMode;
};

// The editor that is awake (set on wake, cleared on sleep); null when none.
GuiEditCtrl* activeGuiEditor();
