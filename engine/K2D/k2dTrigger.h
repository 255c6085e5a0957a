// k2dTrigger: an invisible area that takes part in collision detection but
// never in the collision response. Each physics step it collects the objects
// it touched, once each, and in the step's third pass compares them with the
// previous step's: "onEnter" for objects new to it, "onStay" for objects
// still there, "onLeave" for objects gone. The lists hold object ids, so an
// object deleted meanwhile (by a callback or otherwise) is never reached.
#pragma once

#include "K2D/k2dSceneObject.h"

class k2dTrigger : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   k2dTrigger();
   ~k2dTrigger() override;
   static void registerFields();
   DECLARE_CONOBJECT(k2dTrigger);

   bool onAdd() override;
   void integrateForces(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   void notifyCollision(k2dCollisionStatus* status) override;
   void completeIntegration(F32 sceneTime, F32 dt, k2dDebugStats* stats) override;
   bool saveStream(Stream& stream, U32 serialiseId, U32 referenceNumber) override;
   bool loadStream(Stream& stream, k2dSceneGraph* graph, Vector<k2dSceneObject*>& references, bool copy) override;

   void setEnterCallback(bool on) { mEnterCallback = on; }
   void setStayCallback(bool on) { mStayCallback = on; }
   void setLeaveCallback(bool on) { mLeaveCallback = on; }
   bool getEnterCallback() const { return mEnterCallback; }
   bool getStayCallback() const { return mStayCallback; }
   bool getLeaveCallback() const { return mLeaveCallback; }
   // The ids of the objects touched in the step being collected, and in the
   // step before, in the order first touched.
   const Vector<SimId>& getCurrentContacts() const { return mContacts[mCurrent]; }
   const Vector<SimId>& getPreviousContacts() const { return mContacts[mPrevious]; }

   // Stream body, version 3.
   static bool writeBody3(k2dTrigger* trigger, Stream& stream, U32 serialiseId, U32 referenceNumber);
   static bool readBody3(k2dTrigger* trigger, Stream& stream, k2dSceneGraph* graph,
                         Vector<k2dSceneObject*>& references, bool copy);

private:
   bool mEnterCallback;
   bool mStayCallback;
   bool mLeaveCallback;
   Vector<SimId> mContacts[2];
   S32 mCurrent;
   S32 mPrevious;
   U32 mTriggerSerialiseId;
   U32 mTriggerStreamTag;
};
