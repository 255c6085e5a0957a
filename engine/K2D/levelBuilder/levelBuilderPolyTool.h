// LevelBuilderPolyTool: edits the custom collision polygon of one scene
// object inside a level-builder window. The window zooms onto the object,
// which is shown upright and unflipped with a polygon scale of 1 while the
// edit runs; a click inside it adds a vertex where the polygon stays convex,
// a drag moves a vertex (refused where it would make the polygon concave)
// and the right button removes one. Vertex steps go to the tool's own
// history; finishing writes the polygon to the object and records the whole
// change as one "Collision Poly" step of the scene edit's history, and puts
// the object's rotation, flips, polygon scale and the window's view back.
// Cancelling leaves the object's polygon as it was.
//
// The vertices live in the base tool's point list, in the object's
// normalised frame (-1..1 across its width and height).
#pragma once

#include "K2D/levelBuilder/levelBuilderBaseTool.h"

#include <string>

class UndoAction;
class UndoFullPolyAction;

// The mapping of a point of an object's normalised frame to the canvas.
struct GuiSceneToolBase
{
   // The canvas point of a local point (each coordinate -1..1) of the
   // object, through the object's window rectangle and its horizontal
   // polygon scale; (0, 0) with a warning for a point outside -1..1.
   static Point2I getObjectPointWorld(LevelBuilderSceneWindow* window, k2dSceneObject* object,
                                      const Point2F& localPoint);
};

class LevelBuilderPolyTool : public LevelBuilderBaseTool
{
   typedef LevelBuilderBaseTool Parent;

public:
   enum { MaxVertices = 64 };

   LevelBuilderPolyTool();
   ~LevelBuilderPolyTool() override;
   DECLARE_CONOBJECT(LevelBuilderPolyTool);

   bool onAdd() override;
   void onRemove() override;

   bool ownsUndoManager() override { return true; }
   bool onAcquire(k2dSceneObject* object) override;
   void onRelinquish(k2dSceneObject* object) override;
   bool onMouseMove(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onRightMouseDown(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onRightMouseUp(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   bool onRightMouseDragged(LevelBuilderSceneWindow* window, const EditorEvent& event) override;
   void drawToolOverlay(LevelBuilderSceneWindow* window) override;
   bool activateTool(LevelBuilderSceneWindow* window) override;
   void deactivateTool() override;
   bool undoOwn() override;
   bool redoOwn() override;

   // ---- edits
   void beginEdit(k2dSceneObject* object);
   void finishEdit();
   void cancelEdit();
   // Writes the vertex list to the object (three or more vertices).
   void applyPolygon();
   // Tile maps (and particle emitters) have no editable polygon.
   static bool canEdit(k2dSceneObject* object);

   // ---- the polygon
   // The same turn at every vertex (a zero turn counts with the negative
   // side); an empty list is convex.
   static bool isConvex(const std::vector<Point2F>& points);
   // A regular polygon of n edges (a square for 4) in place of the list.
   void setPolyPrimitive(S32 edges);
   // The vertex under a window point, or -1.
   S32 findVertexAt(const Point2I& windowPoint);
   // Where a canvas point may be inserted keeping the polygon convex, or -1.
   S32 findInsertIndex(const Point2I& canvasPoint);
   // A canvas point in the edited object's normalised frame; (0, 0) outside
   // the object.
   Point2F pointToLocal(const Point2I& canvasPoint);
   // The vertices as "%0.3f %0.3f " each; "" with fewer than three.
   std::string getScript() const;

   // ---- vertex list edits (the undo steps use these)
   void insertVertex(S32 index, const Point2F& position);
   void removeVertex(S32 index);
   void setVertex(S32 index, const Point2F& position);
   U32 getVertexCount() const { return U32(mPoints.size()); }

   k2dSceneObject* getEditedObject() const;
   LevelBuilderSceneWindow* getEditWindow() const;
   bool isEditing() const { return getEditedObject() != nullptr; }
   S32 getActiveVertex() const { return mActiveVertex; }
   const Point2F& getLocalMousePosition() const { return mLocalMousePosition; }

private:
   bool handles(LevelBuilderSceneWindow* window) const;
   // The object's window rectangle during the edit.
   RectI objectRect(LevelBuilderSceneWindow* window, k2dSceneObject* object) const;
   // Ends the running edit, writing the polygon when apply is set.
   void endEdit(bool apply);
   void dropPendingAction();

   S32 mActiveVertex;
   UndoFullPolyAction* mFullUndoAction;
   UndoAction* mPendingVertexAction;
   bool mVertexChanged;
   F32 mSavedRotation;
   bool mSavedFlipX;
   bool mSavedFlipY;
   Point2F mSavedPolyScale;
   RectF mSavedCameraArea;
   F32 mSavedZoom;
   Point2F mLocalMousePosition;
   SimObjectPtr<LevelBuilderSceneWindow> mEditWindow;
   SimObjectPtr<k2dSceneObject> mEditedObject;
   // An edit runs (stays set when a script deletes the edited object, so
   // that ending it still gives the window its view back).
   bool mEditing;
};
