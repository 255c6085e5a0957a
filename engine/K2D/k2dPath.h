// k2dPath: a scene object holding a closed ring of nodes and carrying other
// scene objects along the curve through them. The curve of every segment is
// LINEAR, BEZIER (control points beside each node, at its weight and turned
// by its rotation), CATMULL (through the neighbouring nodes) or CUSTOM (the
// script moves the objects from "onUpdatePath"). Each attached object has a
// k2dPathAttachment: its nodes, speed, direction, follow mode (WRAP, REVERSE,
// RESTART) and laps. The path moves its objects in the first integration
// pass of every physics step and raises "onReachNode" and "onPathFinished".
//
// k2dPath.cpp: nodes, curves, lengths, placement and debug drawing.
// k2dPathFollow.cpp: attachments and the per-step update.
// k2dPathScript.cpp: level-script fields and the script methods.
// k2dPathStream.cpp: the path's object-stream part ("2DPT").
#pragma once

#include "K2D/k2dSceneObject.h"

class k2dPath;

struct k2dPathNode
{
   F32 x = 0.0f;
   F32 y = 0.0f;
   F32 rotation = 0.0f;   // degrees; turns the BEZIER control points
   F32 weight = 0.0f;     // distance of the BEZIER control points
   F32 bezierLength = 0.0f;   // of the BEZIER curve to the next node
   F32 catmullLength = 0.0f;  // of the CATMULL curve to the next node
};

// One object on a path and how it follows it.
class k2dPathAttachment
{
public:
   explicit k2dPathAttachment(k2dPath* owner);

   // Back to startNode (the object warped there), no laps, progress 0, the
   // initial direction again. May run script (the object's position
   // callbacks): the record may be gone afterwards.
   void restart();
   // The object placed on node n (node 0 for an index outside the nodes)
   // and, with orient, turned to its rotation. May run script.
   void warpToNode(S32 n);

   // Each changes its field, and restarts the record when restart is set.
   void setStartNode(S32 node, bool restart);
   void setEndNode(S32 node, bool restart);
   void setSpeed(F32 speed, bool restart);
   void setInitialDirection(S32 direction, bool restart);
   void setOrient(bool orient, bool restart);
   void setLoops(S32 loops, bool restart);
   void setFollowMode(S32 mode, bool restart);
   void setRotationOffset(F32 offset, bool restart);
   // Stored only for an index of the path's nodes.
   void setSourceNode(S32 node);
   void setDestinationNode(S32 node);

   k2dPath* path;
   SimObjectPtr<k2dSceneObject> object;
   SimId objectId = 0;     // the object's id, to know its delete notice
   U32 serial = 0;         // tells a record from a later one at the same address
   S32 sourceNode = 0;
   S32 destinationNode = 0;
   S32 startNode = 0;
   S32 endNode = 0;        // -1 stands for the last node
   F32 speed = 10.0f;
   S32 initialDirection = 1;
   S32 direction = 1;
   bool orient = true;
   S32 loopCount = 0;
   S32 maxLoops = 0;
   F32 progress = 0.0f;
   S32 followMode = 0;
   F32 rotationOffset = 0.0f;
};

class k2dPath : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   enum PathType : S32
   {
      LINEAR = 0,
      BEZIER = 1,
      CATMULL = 2,
      CUSTOM = 3,
   };
   enum FollowMode : S32
   {
      WRAP = 0,
      REVERSE = 1,
      RESTART = 2,
   };

   k2dPath();
   ~k2dPath() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dPath);

   // ---- scene-object operations
   void onRemove() override;
   void onDeleteNotice(SimObject* object) override;
   void emitFields(Stream& stream, U32 level) override;
   void resolveMountToID() override;
   void setPosition(const Point2F& position) override;
   void setSize(const Point2F& size) override;
   void integrateForces(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override;

   // ---- object stream (k2dPathStream.cpp): the path type, its follow-mode
   // field, the nodes and the riders with their follow state. Riders are
   // written by reference number and attached again once the whole scene
   // is read; a copy or clone gets the nodes without riders.
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;
   void resolveStreamReferences(const Vector<k2dSceneObject*>& loaded) override;
   static bool writeBody1(k2dPath* path, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody1(k2dPath* path, Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references,
                         bool copy);

   // ---- nodes (k2dPath.cpp)
   // Inserts at index, or appends for an index outside the nodes; returns
   // the node count.
   S32 addNode(F32 x, F32 y, F32 rotation, F32 weight, S32 index);
   // Appends nodes without refitting after each; lengths and fit once.
   void appendNodes(const Vector<k2dPathNode>& nodes);
   S32 removeNode(S32 index);
   // The live node at index (node 0 for an index outside the nodes); the
   // path must have nodes.
   k2dPathNode& getNode(S32 index);
   S32 getNodeCount() const { return S32(mNodes.size()); }
   bool isValidNode(S32 index) const { return index >= 0 && index < S32(mNodes.size()); }
   // The path's box and centre around its nodes (the nodes stay).
   void fitToNodes();
   // Detaches every object and drops every node.
   void clear();
   void calculateBezierLength(S32 index);
   void calculateCatmullLength(S32 index);
   void setPathType(S32 type) { mPathType = type; }
   S32 getPathType() const { return mPathType; }
   // The index after (before) index in the ring.
   S32 nextNode(S32 index) const;
   S32 previousNode(S32 index) const;
   // A point of a segment's curve at t (0..1): BEZIER from node source to
   // node destination, traversed in direction (+1 / -1 for the control
   // point sides); CATMULL from source to destination with the nodes
   // beyond them in direction.
   Point2F bezierPoint(S32 source, S32 destination, S32 direction, F32 t);
   Point2F catmullPoint(S32 source, S32 destination, S32 direction, F32 t);
   F32 getNodeMarkerSize() const { return mNodeMarkerSize; }

   // ---- attached objects (k2dPathFollow.cpp)
   void attachObject(k2dSceneObject* object, F32 speed, S32 direction, bool orient, S32 startNode, S32 endNode,
                     S32 followMode, S32 maxLoops, bool sendToStart);
   void detachObject(k2dSceneObject* object);
   // The live record of object on this path, or null.
   k2dPathAttachment* findAttachedObject(k2dSceneObject* object);
   U32 getAttachedCount() const { return mObjects.size(); }
   k2dPathAttachment* getAttachment(U32 index) { return mObjects[index]; }
   bool getFinishedNoticeGiven() const { return mFinishedNoticeGiven; }

   // By object: each does nothing without a record and otherwise restarts
   // the record after the change.
   void setStartNode(k2dSceneObject* object, S32 node);
   void setEndNode(k2dSceneObject* object, S32 node);
   void setSpeed(k2dSceneObject* object, F32 speed);
   void setMoveForward(k2dSceneObject* object, bool forward);
   void setOrient(k2dSceneObject* object, bool orient);
   void setRotationOffset(k2dSceneObject* object, F32 offset);
   void setLoops(k2dSceneObject* object, S32 loops);
   void setFollowMode(k2dSceneObject* object, S32 mode);
   S32 getStartNode(k2dSceneObject* object);
   S32 getEndNode(k2dSceneObject* object);
   F32 getSpeed(k2dSceneObject* object);
   S32 getDirection(k2dSceneObject* object);
   bool getMoveForward(k2dSceneObject* object);
   bool getOrient(k2dSceneObject* object);
   F32 getRotationOffset(k2dSceneObject* object);
   S32 getLoops(k2dSceneObject* object);
   S32 getFollowMode(k2dSceneObject* object);

   // ---- names of the enumerations (matched without case; an unknown name
   // gives 0, a value outside the table "")
   static S32 pathTypeFromName(const char* name);
   static const char* pathTypeName(S32 type);
   static S32 followModeFromName(const char* name);
   static const char* followModeName(S32 mode);

private:
   friend class k2dPathAttachment;

   // The lengths whose curves changed when a node came or went at index.
   void recalculateAround(S32 index);
   // Removes record i, moving the last one into its place.
   void removeRecord(U32 index);
   // Detaches the objects one by one, always the first record.
   void detachAll();
   // Moves one record for a step; false once the path itself is gone.
   bool updateRecord(k2dPathAttachment* record, F32 dt);
   // Whether record (with its serial) is still on the path.
   bool holdsRecord(const k2dPathAttachment* record, U32 serial) const;
   // The node indexes of the previous save, cleared before the next.
   void clearSavedRows();

   S32 mPathModeEnum;
   S32 mPathType;
   bool mFinishedNoticeGiven;
   F32 mNodeMarkerSize;
   Vector<k2dPathAttachment*> mObjects;
   // The place in mObjects of each attached object's record, by the
   // object's id, so that an object leaving (or found) costs the same at
   // any count of attached objects.
   struct RecordPlaces;
   RecordPlaces* mRecordPlaces = nullptr;
   void placeRecord(U32 index);
   S32 recordIndexOf(SimId id) const;
   void replaceRecords();
   void forgetRecordPlaces();
   Vector<k2dPathNode> mNodes;
   U32 mNextSerial;
   S32 mSavedNodeRows;
   S32 mSavedObjectRows;

   // A rider as the stream holds it, until the scene's objects are read.
   struct StoredRider
   {
      U32 reference;
      S32 startNode, endNode, sourceNode, destinationNode;
      F32 speed;
      S32 initialDirection, direction;
      bool orient;
      S32 loopCount, maxLoops;
      F32 progress;
      S32 followMode;
      F32 rotationOffset;
   };
   Vector<StoredRider> mStoredRiders;
   U32 mPathSerialiseId;
   U32 mPathStreamTag;
};
