// UndoRectAction: a step that changed a rectangle given by its centre and
// size (a camera, a world-limit box). It keeps the values before and after;
// undo applies the ones before, redo the ones after, through apply().
#pragma once

#include "math/mPoint.h"
#include "util/undo.h"

class UndoRectAction : public UndoAction
{
   typedef UndoAction Parent;

public:
   UndoRectAction(const char* actionName, const Point2F& oldCentre, const Point2F& oldSize)
      : UndoAction(actionName), mOldCentre(oldCentre), mOldSize(oldSize), mNewCentre(oldCentre), mNewSize(oldSize)
   {
   }

   void undo() override { apply(mOldCentre, mOldSize); }
   void redo() override { apply(mNewCentre, mNewSize); }

   void setNew(const Point2F& centre, const Point2F& size)
   {
      mNewCentre = centre;
      mNewSize = size;
   }
   // Any of the four numbers differs (exact comparison).
   bool hasChanged() const { return mOldCentre != mNewCentre || mOldSize != mNewSize; }

protected:
   // The values given by value: applying them may delete this action.
   virtual void apply(Point2F centre, Point2F size) = 0;

   Point2F mOldCentre, mOldSize, mNewCentre, mNewSize;
};
