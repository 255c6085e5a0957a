// k2dSceneObjectSet: a SimSet of scene objects handled as one piece: moved
// so its centre lands on a point, resized, turned about its centre, mirrored
// and put on one layer or graph group. It does not own its members; nested
// sets and groups are reached depth first.
//
// k2dSceneObjectGroup: a set with exclusive membership that belongs to one
// scene graph; groups nest without cycles and carry class and superclass
// script namespaces.
#pragma once

#include "K2D/k2dSceneGraph.h"
#include "console/namespaceChain.h"
#include "console/simSet.h"
#include "math/mRect.h"

class k2dSceneObject;
class k2dSceneGraph;

class k2dSceneObjectSet : public SimSet
{
   typedef SimSet Parent;

public:
   k2dSceneObjectSet();
   ~k2dSceneObjectSet() override;
   DECLARE_CONOBJECT(k2dSceneObjectSet);

   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;

   void collectSceneObjects(Vector<k2dSceneObject*>& list);
   void calculateBounds();
   Point2F getPosition() const;
   void setPosition(F32 x, F32 y);
   void setSize(F32 width, F32 height);
   // Angle in radians.
   void setRotation(F32 radians);
   void setFlipX();
   void setFlipY();
   void setGraphGroup(S32 group);
   void setLayer(S32 layer);
   F32 getRotation();
   S32 getGraphGroup();
   S32 getLayer();
   const RectF& getBounds() const { return mBounds; }
   F32 getSetRotation() const { return mRotation; }
   bool getFlipX() const { return mFlipX; }
   bool getFlipY() const { return mFlipY; }

protected:
   RectF mBounds;
   F32 mRotation;
   bool mFlipX;
   bool mFlipY;
   S32 mGraphGroup;
   S32 mLayer;

private:
   // The edges of the members' rectangles as last computed, kept for a
   // large set of scene objects alone, so that a member joining or leaving
   // while no rectangle changed updates the bounds in place rather than
   // collecting every member again (see calculateBounds).
   struct EdgeTable;
   EdgeTable* mEdges = nullptr;
   // The bounds after object joined (or left), from the edges; false when
   // they do not stand for the members as they are now.
   bool updateEdges(SimObject* object, bool joined);
};

class k2dSceneObjectGroup : public k2dSceneObjectSet
{
   typedef k2dSceneObjectSet Parent;

public:
   k2dSceneObjectGroup();
   ~k2dSceneObjectGroup() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dSceneObjectGroup);

   bool onAdd() override;
   void onRemove() override;
   void emitScript(Stream& stream, U32 level, U32 flags) override;
   void addObject(SimObject* object) override;
   void detachObject(SimObject* object) override;

   static k2dSceneObjectGroup* groupOf(SimObject* object);
   static void setGroupOf(SimObject* object, k2dSceneObjectGroup* group);
   static k2dSceneGraph* sceneGraphOf(SimObject* object);
   bool containsObject(SimObject* object) const;

   k2dSceneGraph* getSceneGraph() const { return mSceneGraph; }
   void setSceneGraph(k2dSceneGraph* graph) { mSceneGraph = graph; }
   k2dSceneObjectGroup* getParentGroup() const { return mParentGroup; }

   SimObjectPtr<k2dSceneGraph> mSceneGraph;
   SimObjectPtr<k2dSceneObjectGroup> mParentGroup;
   InternedString mClassName;
   InternedString mSuperclassName;

private:
   NamespaceChain mNamespaceChain;
};
