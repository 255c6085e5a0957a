// k2dSceneObject: the base class of every object that lives in a 2D scene.
// It belongs to at most one k2dSceneGraph, sits on a draw layer and in a
// graph group, has enabled, visible and paused states, a lifetime, a periodic
// timer and class and superclass script namespaces, and carries its physics
// record (position, size, rotation, movement and collision settings) with the
// spatial data derived from it (corners, world box, bin rectangle). Objects
// queued for deletion stay in their scene until its next update disposes of
// them.
#pragma once

#include "K2D/k2dPhysics.h"
#include "console/namespaceChain.h"
#include "console/simEvents.h"
#include "console/simObject.h"
#include "core/color.h"
#include "math/mRect.h"

class k2dImageMapDatablock;
class k2dSceneCamera;
class k2dSceneGraph;
class k2dSceneObjectDatablock;
class k2dSceneWindow;
class GuiControl;
struct ControlEvent;
struct k2dSceneBinReference;
struct k2dDebugStats;

// What an object with an attached GUI control needs of the scene window that
// holds the control: the scene it shows and the conversion of world points to
// the window's own coordinates. The scene window class implements it.
class k2dAttachedGuiHost
{
public:
   virtual ~k2dAttachedGuiHost() = default;
   virtual k2dSceneGraph* getHostSceneGraph() const = 0;
   virtual Point2F hostWorldToWindowPoint(const Point2F& worldPoint) const = 0;
};

// One link point of an object: a local offset other objects mount to.
struct k2dMountNode
{
   S32 id = 0;
   U32 useCount = 0;
   k2dVector localOffset;
   k2dVector worldPosition;
};

class k2dSceneObject : public SimObject
{
   typedef SimObject Parent;

public:
   enum WorldLimitModeKind : S32
   {
      WorldLimitOff = 0,
      WorldLimitNull,
      WorldLimitRigid,
      WorldLimitBounce,
      WorldLimitClamp,
      WorldLimitSticky,
      WorldLimitKill,
   };

   // Iterations in a row that use up no time before an unlimited contact
   // loop ends its step.
   enum { MaxStalledIterations = 64 };

   k2dSceneObject();
   ~k2dSceneObject() override;

   static void registerFields();
   DECLARE_CONOBJECT(k2dSceneObject);

   bool onAdd() override;
   void onRemove() override;

   // ---- virtual operations of the scene object
   virtual void resolveMountToID();
   virtual void notifyCollision(k2dCollisionStatus* status) { (void)status; }
   virtual void setArea(const Point2F& a, const Point2F& b);
   virtual void setPosition(const Point2F& position);
   virtual void setRotation(F32 degrees);
   virtual void setFlip(bool flipX, bool flipY);
   virtual void setFlipX(bool flipX);
   virtual void setFlipY(bool flipY);
   virtual void setSize(const Point2F& size);
   virtual void setCollisionPolyCustom(U32 count, const k2dVector* points);
   virtual void safeDelete();
   virtual bool getIsPointInObject(const Point2F& worldPoint);
   virtual void onMountParentRemoved(k2dSceneObject* parent);
   virtual void updateSpatialConfig(bool recalculateLinkPoints);
   virtual Vector<k2dPhysics*>& getCollisionPhysicsList(const RectF& area);
   virtual bool checkCollisionSend(F32 elapsed, k2dCollisionStatus& status, k2dDebugStats* stats);
   virtual void processCollisionStatus(k2dCollisionStatus& status, k2dDebugStats* stats);
   virtual bool detectCustomCollision(F32 elapsed, k2dCollisionStatus& status);
   virtual void resolveCustomCollision(k2dCollisionStatus& status);
   virtual void onScriptCollision(k2dCollisionStatus& status);
   virtual bool castCollision(F32 span, k2dCollisionStatus& status);
   virtual bool castCollisionList(F32 span);
   // The scene's step: a class that overrides one of these three sets
   // mStepsWhenStill, so that its objects are stepped at rest too.
   virtual void integrateForces(F32 sceneTime, F32 dt, k2dDebugStats* stats);
   virtual void integrateObject(F32 sceneTime, F32 dt, k2dDebugStats* stats);
   virtual void completeIntegration(F32 sceneTime, F32 dt, k2dDebugStats* stats);
   // Whether the scene's next step would do nothing to the object (no
   // motion, force, turn, mount, link point, lifetime, attached control,
   // active collision or world limit reached): the scene then leaves it out
   // of its steps until noteStepWork is called.
   bool isStill() const { return mPhysics.isStill() && isStillBesidesMotion(); }
   // Called by everything that may give an object at rest work in a step
   // (its physics' motion and changes, limits, lifetime, mounts...).
   void noteStepWork()
   {
      if (!mPhysics.isStepActive())
         rejoinSceneSteps();
   }
   virtual void updateLocalPhysics(F32 dt, k2dDebugStats* stats);

   // ==== object streams, copies and level scripts (k2dSceneObjectStream.cpp)
   // The scene-object part of a 2D object stream ("2DSO"); derived classes
   // write this part first and then their own.
   virtual bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber);
   virtual bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy);
   // After a scene file was read whole: loaded holds the objects it made
   // that are still in the scene, so references to objects written after
   // this one can be resolved. Nothing by default.
   virtual void resolveStreamReferences(const Vector<k2dSceneObject*>& loaded) { (void)loaded; }
   // The object has just joined a scene: a file named by a field while it
   // was in none (as a level's save text sets it before the object joins
   // its scene) is loaded now. Nothing by default.
   virtual void onSceneJoined() {}
   // This object becomes a copy of source (same class, source in a scene).
   virtual bool copy(k2dSceneObject* source, bool copyFields);
   // A new registered object of this class made from this one.
   bool clone(k2dSceneObject*& newObject, bool copyFields);
   bool saveCopy(const char* fileName);
   bool loadCopy(const char* fileName);
   void emitFields(Stream& stream, U32 level) override;
   bool wantsFieldWritten(InternedString fieldName, const char* value) override;
   // ==== end of object streams

   // ---- scenes
   k2dSceneGraph* getSceneGraph() const { return mSceneGraph; }
   // Scene-graph name (or id) to join; warns and returns false when it is no
   // scene graph.
   bool addToScene(const char* sceneGraphName);
   void removeFromScene();

   // ---- states
   void setEnabled(bool enabled)
   {
      if (mEnabled != enabled)
         noteQueryChange();
      mEnabled = enabled;
   }
   void setVisible(bool visible)
   {
      if (mVisible != visible)
         noteQueryChange();
      mVisible = visible;
   }
   void setPaused(bool paused) { mPaused = paused; }
   bool getEnabled() const { return mEnabled; }
   bool getVisible() const { return mVisible; }
   bool getPaused() const { return mPaused; }
   void setLayer(S32 layer);
   void setGroup(S32 group);
   S32 getLayer() const { return mLayer; }
   S32 getGraphGroup() const { return mGraphGroup; }
   U32 getLayerMask() const { return mLayerMask; }
   U32 getGroupMask() const { return mGroupMask; }
   void setDebugOn(U32 bits) { mDebugMask |= bits; }
   void setDebugOff(U32 bits) { mDebugMask &= ~bits; }
   U32 getDebugMask() const { return mDebugMask; }

   // ---- lifetime and timer
   void setLifetime(F32 seconds);
   F32 getLifetime() const { return mLifetime; }
   bool getLifetimeActive() const { return mLifetimeActive; }
   void updateLifetime(F32 elapsed);
   void setTimerOn(const char* period);
   void setTimerOff();
   U32 getTimerEventId() const { return mTimerEventId; }

   // ---- namespaces
   void setClassNamespace(const char* name);
   void setSuperClassNamespace(const char* name);
   InternedString getClassNamespace() const { return mClassName; }
   InternedString getSuperClassNamespace() const { return mSuperclassName; }
   void linkNamespaces();
   void unlinkNamespaces();

   // ---- world limits
   bool setWorldLimit(S32 mode, const Point2F& min, const Point2F& max, bool callback);
   void setWorldLimitMin(const Point2F& min);
   void setWorldLimitMax(const Point2F& max);
   void setDefaultWorldLimit();
   // False when a script callback deleted the object.
   bool updateWorldLimit(F32 elapsed);
   void processWorldLimitContact(k2dCollisionStatus& status, const char* limitName);
   static const char* worldLimitModeName(S32 mode);
   static S32 worldLimitModeFromName(const char* name);

   // ---- link points and mounting
   k2dMountNode* findMountNode(S32 id);
   // An infinite or NaN offset is refused: -1 (false).
   S32 addLinkPoint(const k2dVector& offset);
   bool setLinkPoint(S32 id, const k2dVector& offset);
   // The force that pulls a mounted object to its link point (0 is rigid).
   void setMountForce(F32 force);
   void removeMountNode(S32 id);
   S32 mount(k2dSceneObject* parent, S32 linkPointId, F32 force, bool trackRotation, bool sendToMount, bool owned,
             bool inheritAttributes);
   S32 mount(k2dSceneObject* parent, const k2dVector& offset, F32 force, bool trackRotation, bool sendToMount,
             bool owned, bool inheritAttributes);
   bool dismount();
   // True when object is this one or is mounted below it (at any depth).
   bool mountsBelow(k2dSceneObject* object) const;
   // False when a position or rotation target's script deleted the object.
   bool updateMount(F32 dt);
   k2dSceneObject* getMountParent() const { return mMountParent; }

   // True when the object is still the one registered under the id (ids of
   // 0 belong to objects never registered, which scripts cannot delete).
   static bool isAlive(const k2dSceneObject* object, SimId id);
   // Watches an object across calls that may run script: alive() is false
   // once a script deleted it.
   class Watch
   {
   public:
      explicit Watch(const k2dSceneObject* object)
         : mObject(object), mId(object ? object->getId() : 0), mRemovals(Sim::removalCount())
      {
      }
      bool alive() const { return Sim::removalCount() == mRemovals || isAlive(mObject, mId); }

   private:
      const k2dSceneObject* mObject;
      SimId mId;
      U32 mRemovals;
   };

   // ---- mounted children and reference numbers
   void addMountedChild(k2dSceneObject* child);
   void releaseMountedChild(k2dSceneObject* child);
   void notifyMountedChildren();
   void forgetMountedChildren();
   void forgetLinkPointIndex();
   static k2dSceneObject* findByReferenceNumber(U32 number, const Vector<k2dSceneObject*>& list);
   void removeAllLinkPoints();
   void calculateMountNodes();

   // ---- spatial
   void setSortPoint(const Point2F& point);
   const Point2F& getSortPoint() const { return mSortPoint; }
   void setMountRotation(F32 degrees);
   F32 getMountRotation() const { return mMountRotation; }
   bool getFlipX() const { return mFlipX; }
   bool getFlipY() const { return mFlipY; }
   const RectF& getWorldBoundingRect() const { return mWorldBoundingRect; }
   const RectF& getBinBounds() const { return mBinBounds; }
   const RectF& getLocalBox() const { return mLocalBox; }
   const k2dVector* getLocalCorners() const { return mLocalCorners; }
   const k2dVector* getWorldCorners() const { return mWorldCorners; }
   Point2F getWorldPoint(const Point2F& local) const;
   Point2F getLocalPoint(const Point2F& world) const;
   Point2F getPosition() const { return mPhysics.getPosition(); }
   Point2F getSize() const { return mPhysics.getSize(); }
   F32 getRotation() const { return mPhysics.getRotation(); }

   // ---- collision settings read by the scene
   // The flags as set, less a suppression in force.
   bool getCollisionActiveSend() const { return mCollisionActiveSend && !mCollisionSuppress; }
   bool getCollisionActiveReceive() const { return mCollisionActiveReceive && !mCollisionSuppress; }
   bool getCollisionSuppress() const { return mCollisionSuppress; }
   U32 getCollisionLayers() const { return mCollisionLayers; }
   U32 getCollisionGroups() const { return mCollisionGroups; }

   k2dPhysics& getPhysics() { return mPhysics; }
   const k2dPhysics& getPhysics() const { return mPhysics; }

   // ==== drawing: blend state, debug overlays (k2dSceneObjectRender.cpp)
   enum DebugOverlayBits : U32
   {
      DebugStatistics = 0x01,
      DebugBoundingBox = 0x02,
      DebugLinkPoints = 0x04,
      DebugMount = 0x08,
      DebugWorldLimit = 0x10,
      DebugCollisionBounds = 0x20,
      DebugContactHistory = 0x40,
      DebugSortPoint = 0x80,
   };
   // Draws the object into the current view. The base draws the debug
   // overlays only; derived classes draw their picture first (textured
   // quads through drawQuadBatched; anything else after applyBlendState)
   // and then call the base for the overlays.
   // viewIntersection is the part of the view the object's world box covers.
   virtual void renderObject(const RectF& viewPort, const RectF& viewIntersection);
   // Blending on: GL_BLEND with the object's factors and colour; off: no
   // blending and opaque white. Quads waiting in the quad batch are drawn
   // first, so what the object draws itself lands over them.
   void applyBlendState() const;
   // Adds the object's quad (its render corners) to the quad batch, drawn
   // with its blend state: a frame of an image map (index clamped to the
   // last frame), or, without an image map, untextured in the blend colour.
   void drawQuadBatched(k2dImageMapDatablock* imageMap, U32 frame) const;
   // GL_BLEND off and the colour opaque white.
   static void resetBlendState();
   void setBlendingStatus(bool on) { mBlendingEnabled = on; }
   bool getBlendingStatus() const { return mBlendingEnabled; }
   // A value that is no GL factor of the source (destination) list is
   // refused with a warning and the factor kept; false then.
   bool setSrcBlendFactor(S32 factor);
   bool setDstBlendFactor(S32 factor);
   S32 getSrcBlendFactor() const { return mSrcBlendFactor; }
   S32 getDstBlendFactor() const { return mDstBlendFactor; }
   // Infinite or NaN components are refused (console error, colour kept).
   void setBlendColour(const ColorF& colour);
   const ColorF& getBlendColour() const { return mBlendColor; }
   // ==== end of drawing

   // ==== mouse callbacks and attached GUI control (k2dSceneObjectGui.cpp)
   // Raises the script callback of that name with the event's modifier bits,
   // the world point and the click count.
   virtual void sendMouseEvent(const char* name, const ControlEvent& event, const Point2F& worldPoint);
   void setUseMouseEvents(bool on) { mUseMouseEvents = on; }
   bool getUseMouseEvents() const { return mUseMouseEvents; }
   // Keeps the control over the object inside the window (a scene window,
   // k2dAttachedGuiHost): it becomes the window's child and is placed at
   // each integration, resized to the object's box with sizeControl.
   void attachGui(GuiControl* control, SimObject* window, bool sizeControl);
   void detachGui();
   void updateAttachedGui();
   // ==== end of mouse callbacks and attached GUI control

   // ==== persistent fields and collision settings (k2dSceneObjectFields.cpp)
   static void registerPersistentFields();
   void setCollisionActive(bool send, bool receive);
   void setCollisionActiveSend(bool send);
   void setCollisionActiveReceive(bool receive);
   bool getCollisionPhysicsSend() const;
   bool getCollisionPhysicsReceive() const;
   void setCollisionPhysics(bool send, bool receive);
   void setCollisionPhysicsSend(bool send) { mCollisionPhysicsSend = send; }
   void setCollisionPhysicsReceive(bool receive) { mCollisionPhysicsReceive = receive; }
   void setCollisionMasks(U32 groups, U32 layers);
   void setCollisionAgainst(const k2dSceneObject* other, bool clearMasks);
   void setCollisionCallback(bool on) { mCollisionCallback = on; }
   bool getCollisionCallback() const { return mCollisionCallback; }
   void setCollisionSuppress(bool on)
   {
      mCollisionSuppress = on;
      noteStepWork();
   }
   bool getCollisionPhysicsSendFlag() const { return mCollisionPhysicsSend; }
   bool getCollisionPhysicsReceiveFlag() const { return mCollisionPhysicsReceive; }
   bool setCollisionPolyScale(const Point2F& scale);
   bool setCollisionCircleScale(F32 scale);
   bool setCollisionPolyPrimitive(U32 edges);
   U32 getCollisionPolyCount() const;
   // The polygon definition's local points, "%0.5f %0.5f " each.
   const char* getCollisionPolyText() const;
   bool setDynamicFriction(F32 friction);
   bool setRestitution(F32 restitution);
   bool setDensity(F32 density);
   bool setDamping(F32 damping);
   // Applies a k2dCollisionMaterialDatablock's values to the physics record.
   bool setCollisionMaterial(const char* name);
   void setWorldLimitMode(S32 mode)
   {
      mWorldLimitMode = mode;
      noteStepWork();
   }
   void setWorldLimitCallback(bool on) { mWorldLimitCallback = on; }
   S32 getWorldLimitMode() const { return mWorldLimitMode; }
   const Point2F& getWorldLimitMin() const { return mWorldLimitMin; }
   const Point2F& getWorldLimitMax() const { return mWorldLimitMax; }
   bool getWorldLimitCallback() const { return mWorldLimitCallback; }
   // "%s %f %f %f %f %s": mode name, min, max, callback.
   const char* getWorldLimitText() const;
   void setAutoMountRotation(F32 rate);
   F32 getAutoMountRotation() const { return mAutoMountRotation; }
   // Links the object with a k2dSceneObjectDatablock and copies its values;
   // an empty name removes the link.
   void setConfigDatablock(const char* name);
   k2dSceneObjectDatablock* getConfigDatablock() const;
   // The link points' local offsets, "%.3f %.3f" each, blank-separated.
   const char* getLinkPointsText() const;
   // Storage the fields whose values live elsewhere (the physics record, the
   // link points) point at: reads go through their get callbacks, and raw
   // writes (field copies) land here instead of in the physics record.
   struct FieldScratch
   {
      F32 f32 = 0.0f;
      S32 s32 = 0;
      bool flag = false;
      Point2F point;
      InternedString text = nullptr;
      Vector<Point2F> points;
   };
   FieldScratch mFieldScratch;
   // ==== end of persistent fields and collision settings

   // The scene graph's list links and membership (scene graph only).
   void setSceneGraphRef(k2dSceneGraph* graph);

   // A count that rises whenever, in any scene, an object enters or leaves
   // the bins, moves in them, or changes what scene queries filter on
   // (enabled, visible, layer, group, safe deletion pending): a query's
   // answer holds for as long as the count stays where it was.
   static U64 queryChangeCount() { return sQueryChanges; }
   static void noteQueryChange() { sQueryChanges++; }
   // A count that rises whenever any object's world bounding rectangle
   // changes: what was computed from rectangles holds while it stays.
   static U64 worldRectChangeCount() { return sWorldRectChanges; }
   // The changes counted since that count that were all this object's own
   // (a new object placing itself before it joins a set): true when no
   // other object's rectangle changed since.
   bool onlyOwnRectChangesSince(U64 count) const
   {
      return sWorldRectChanges == count || (sLastRectChanger == this && sLastChangerRun <= count);
   }

   // ---- members (the scene graph, bins, collision and mounting code read
   // and write these directly)
   // What the scene queries, the scene draw and the update walk read of
   // every object they pass, side by side, so that walking many objects
   // touches one cache line of each, or two.
   RectF mBinBounds;
   RectF mWorldBoundingRect;
   U32 mLastQueryKey = 0;
   U32 mLayerMask = 1;
   U32 mGroupMask = 1;
   S32 mLayer = 0;
   bool mEnabled = true;
   bool mVisible = true;
   bool mPickable = true;
   bool mSafeDeletePending = false;
   bool mAlwaysInScope = false;
   bool mHasIntegrated = false;
   bool mPaused = false;
   k2dSceneObject* mSceneNext = this;
   InternedString mClassName;
   InternedString mSuperclassName;
   SimObjectPtr<k2dSceneObjectDatablock> mConfig;
   Vector<k2dSceneObject*> mCollisionCandidates;
   Vector<k2dCollisionStatus> mCollisionResults;
   bool mIsChild;
   bool mCollisionSendAllowed;
   bool mCollisionReceiveAllowed;
   U32 mDebugMask;
   U32 mReferenceNumber;
   F32 mPickTime;
   Point2F mPickNormal;
   U32 mTimerEventId;
   U32 mSceneListKey = 0;   // rises along the scene's object list (see k2dSceneGraph::getSceneObject)
   k2dSceneObject* mScenePrev;
   // The scene window camera that follows this object, if any.
   k2dSceneCamera* mCameraWindow;
   SimObjectPtr<k2dSceneObject> mMountParent;
   Point2F mMountOffset;
   S32 mMountNodeId;
   F32 mMountForce;
   bool mMountTrackRotation;
   F32 mMountRotationOffset;
   bool mMountOwned;
   bool mMountInheritAttributes;
   Vector<k2dMountNode> mMountNodes;
   // The place of each link point by id and by offset, and the ids free
   // below the highest, so that adding, finding and removing a link point
   // costs the same at any count (see k2dSceneObjectMount.cpp).
   struct LinkPointIndex;
   LinkPointIndex* mLinkPointIndex = nullptr;
   LinkPointIndex& linkPointIndex();
   // Gives the link point of that id the free id newId (an undone removal
   // takes its old id back); false when there is no such link point or
   // newId is taken.
   bool renumberLinkPoint(S32 id, S32 newId);
   SimObjectPtr<SimObject> mAttachedPath;
   bool mIsTrigger;
   // Set by the classes whose completeIntegration does work (the trigger's
   // callbacks): the update walk skips that pass in a scene holding none.
   bool mCompletesIntegration = false;
   // Set by the classes whose step does work of its own (animation,
   // particles, paths, scrolling, tiles, triggers): never left out of the
   // scene's steps.
   bool mStepsWhenStill = false;
   static U64 sQueryChanges;
   static U64 sWorldRectChanges;
   // The object whose rectangle changed last, and the count before its run
   // of changes began.
   static const k2dSceneObject* sLastRectChanger;
   static U64 sLastChangerRun;
   F32 mMountRotation;
   bool mFlipX;
   bool mFlipY;
   Point2F mSortPoint;
   S32 mGraphGroup;
   F32 mLifetime;
   bool mLifetimeActive;
   S32 mWorldLimitMode;
   Point2F mWorldLimitMin;
   Point2F mWorldLimitMax;
   bool mWorldLimitCallback;
   F32 mAutoMountRotation;
   bool mAutoMountRotationActive;
   bool mCollisionActiveSend;
   bool mCollisionActiveReceive;
   bool mCollisionPhysicsSend;
   bool mCollisionPhysicsReceive;
   U32 mCollisionLayers;
   U32 mCollisionGroups;
   bool mCollisionCallback;
   bool mCollisionSuppress;
   bool mBlendingEnabled;
   S32 mSrcBlendFactor;
   S32 mDstBlendFactor;
   ColorF mBlendColor;
   bool mUseMouseEvents;
   SimObjectPtr<SimObject> mAttachedGuiControl;
   SimObjectPtr<SimObject> mAttachedGuiWindow;
   bool mAttachedGuiSizeControl;
   S32 mSceneOrderKey;
   k2dVector mLocalCorners[4];
   k2dVector mWorldCorners[4];
   RectF mLocalBox;
   F32 mWorldMinX, mWorldMinY, mWorldMaxX, mWorldMaxY;
   k2dSceneGraph* mSceneGraph;
   // Bin bookkeeping (k2dSceneContainer).
   k2dSceneBinReference* mBinReferences;
   U32 mBinRange[4];
   bool mSafeDeleteReady;
   k2dPhysics mPhysics;
   k2dPhysics mWorldLimitBoundaries[4];
   k2dCollisionStatus mWorldLimitStatus[4];
   Vector<k2dPhysics*> mCollisionPhysicsList;
   struct MountedChild
   {
      k2dSceneObject* child;
      U32 uses;
   };
   // The objects mounted on this one in the order they first mounted, and
   // the place of each child's entry, so that a mount or dismount costs the
   // same at any count of children (see k2dSceneObjectMount.cpp).
   struct MountedChildPlaces;
   Vector<MountedChild> mMountedChildren;
   MountedChildPlaces* mMountedPlaces = nullptr;
   // The group (k2dSceneObjectGroup) that holds the object, if any.
   SimObjectPtr<SimObject> mSceneObjectGroup;
   U32 mSerialiseId;
   U32 mStreamTag;

   k2dRotationMatrix mMountRotationMatrix;
   Vector<SimId> mCollisionCandidateIds;
   // The overlapping contacts of a check, processed one after another.
   Vector<k2dCollisionStatus> mOverlapContacts;
   Vector<SimId> mOverlapContactIds;
   // The normals of what the object touches in its move after a contact.
   Vector<k2dVector> mContactNormals;
   // Marks of the contacts that meet a seam (dropSeamContacts).
   Vector<U8> mSeamContacts;
   // The records the last search of a check or a move tested this object
   // against (meetSurfaces); empty when a script deleted objects in it.
   Vector<k2dPhysics*> mCollisionNeighbours;
   // How far into the current contact iteration the responses moved this
   // object (to the moment of contact) before changing its velocity.
   F32 mContactAdvance;

private:
   // Puts the object (in a scene, out of its steps) back among the objects
   // its scene steps.
   void rejoinSceneSteps();
   // isStill's part beyond the physics' motion.
   bool isStillBesidesMotion() const;
   // Moves the object over dt as a free mover does; false when a target's
   // script deleted it.
   bool moveFreely(F32 dt);
   // After a response at the moment of contact (touching or overlapping) the
   // object moves on with its new velocity for the rest of the step, but not
   // into anything it would collide with: along what it touches it slides
   // (its motion into it taken out for this move), and the move ends where
   // the first later contact begins; it turns for the whole span. Nothing is
   // reported; the next step's check handles those contacts. False when a
   // target's script deleted the object.
   // The contact just responded to (surface), when given, is what the object
   // slides along: a later contact met only at a seam of it does not stop
   // the move (dropSeamContacts).
   bool moveAfterContact(F32 dt, const k2dCollisionStatus* surface);
   // The part of dt the object can travel before it runs into something.
   // With slide, what it touches at the start does not stop it: its motion
   // into each is taken out of slide instead (all of slide when it is wedged
   // between faces it cannot slide along together).
   F32 blockedMoveTime(F32 dt, k2dVector* slide, const k2dCollisionStatus* surface);
   U32 gatherCollisionCandidates(F32 elapsed, RectF& swept);
   // The candidate search of the collision check and the casts: every contact
   // of this object over elapsed with a physics record of a gathered
   // candidate that receives collisions, in candidate order, handed in status
   // to onContact. onContact returns false to end the search at once (this
   // object is gone), and the search then returns false; a candidate that
   // onContact clears in the candidate list is left for the next.
   // With neighbours, the records of every candidate that is no trigger are
   // listed there too.
   template <typename OnContact>
   bool searchCandidateContacts(F32 elapsed, const RectF& swept, k2dCollisionStatus& status,
                                Vector<k2dPhysics*>* neighbours, OnContact&& onContact);
   // The index of the earliest of the kept contacts (the last of equals);
   // there is at least one.
   U32 earliestCollisionResult() const;
   // Drops the contacts that meet only a seam of a surface that another of
   // them touches (k2dPhysics::isSeamContact), keeping the order of the
   // rest: a body slides over a floor, wall or ramp pieced from tiles or
   // abutting objects as over one piece. Triggers take no part. A surface
   // given (a contact already responded to) counts as one of them: moving
   // on along it, the object may no longer touch it in the sweep (it leaves
   // it at its end, or slides exactly along it).
   void dropSeamContacts(Vector<k2dCollisionStatus>& contacts, const k2dCollisionStatus* surface = nullptr);
   // Reads each contact again against the records beside what it meets
   // (k2dPhysics::meetSurface with mCollisionNeighbours), dropping those
   // met only where pieces of one surface lie against each other.
   void meetSurfaces(Vector<k2dCollisionStatus>& contacts);
   // Every contact over span into mCollisionResults; with neighbours, the
   // records tested listed there (searchCandidateContacts).
   U32 castGather(F32 span, Vector<k2dPhysics*>* neighbours = nullptr);
   void setupWorldLimitBoundaries();
   void placeWorldLimitBoundaries();
   void buildMountRotationMatrix();

   NamespaceChain mNamespaceChain;
};

// The timer of a scene object: raises "onTimer" every period and queues its
// successor before the script runs.
class k2dSceneObjectTimerEvent : public SimEvent
{
public:
   explicit k2dSceneObjectTimerEvent(U32 period) : mPeriod(period) {}
   void process(SimObject* object) override;

private:
   U32 mPeriod;
};

// ==== drawing: blend-factor names (k2dSceneObjectRender.cpp)
namespace K2D
{
   // The GL enumerant of a source (destination) blend-factor name, compared
   // without case; -1 for a name not in the list.
   S32 srcBlendFactorFromName(const char* name);
   S32 dstBlendFactorFromName(const char* name);
   // The name of a value; "" for a value not in the list.
   const char* srcBlendFactorName(S32 value);
   const char* dstBlendFactorName(S32 value);
}
// ==== end of drawing: blend-factor names
