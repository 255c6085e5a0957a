/*
 * Holds the camera as an area and a zoom, and derives the visible rectangle and the world units
 * per pixel from them. The setters write the current or the target record, and startCameraMove
 * glides from the first to the second, storing the starting camera in a history that
 * undoCameraMove takes from the end. Each frame advanceCamera runs either the move or the mount
 * and then recomputes the current view. That work is done only while mViewDirty is set, so a
 * change to an area, a zoom or the limit has to set the flag before calculateCameraView is called.
 * Shake runs beside this: it has its own offset and countdown and leaves the camera records alone.
 */
#include "K2D/k2dSceneCamera.h"

#include "K2D/k2dSceneObject.h"
#include "console/console.h"
#include "math/mRandom.h"
#include "platform/platformString.h"

#include <cmath>

// The dirty flag starts set so that the first calculateCameraView does its work. Until an area is
// set the camera has no size, which that method turns into a 1 x 1 view.
k2dSceneCamera::k2dSceneCamera()
   : mHistoryLimit(DefaultHistoryLimit), mInterpolationTime(2.0f), mMoveProgress(0.0f), mMoving(false),
     mMounted(false), mMountOffset(0.0f, 0.0f), mMountNodeId(0), mMountForce(0.0f),
     mViewLimitOn(false), mViewLimitMin(0.0f, 0.0f), mViewLimitMax(0.0f, 0.0f), mViewLimitSize(0.0f, 0.0f),
     mShaking(false), mShakeTimeLeft(0.0f), mShakeMagnitude(0.0f), mShakeDecay(0.0f), mShakeOffset(0.0f, 0.0f),
     mViewDirty(true), mInterpolationMode(Sigmoid), mCameraExtent(0, 0)
{
}

k2dSceneCamera::~k2dSceneCamera()
{
   // A camera going away must not leave an object pointing at it.
   dismount();
   mCameraHistory.clear();
   mCameraHistory.compact();
}

//-----------------------------------------------------------------------------
// Current and target camera.

void k2dSceneCamera::setCurrentArea(const RectF& area)
{
   // Writes only the four area fields. The caller has to stop a move, mark the view dirty and
   // recompute it.
   mCurrentCamera.areaX = area.point.x;
   mCurrentCamera.areaY = area.point.y;
   mCurrentCamera.areaWidth = area.extent.x;
   mCurrentCamera.areaHeight = area.extent.y;
}

// Jumps to an area at once, keeping the zoom. A mounted camera refuses this, since
// updateCameraMount would pull the area's corner back toward the object.
void k2dSceneCamera::setCurrentCameraArea(const RectF& area)
{
   if (!K2D::finiteValues("k2dSceneWindow::setCurrentCameraArea()",
                          {area.point.x, area.point.y, area.extent.x, area.extent.y}))
      return;
   if (mMounted)
   {
      Con::warn("k2dSceneWindow::setCurrentCameraArea - Cannot use this command when camera is mounted!");
      return;
   }
   // A move left running would write its interpolated area over this one at the next updateCamera.
   stopCameraMove();
   setCurrentArea(area);
   // With the target equal to the current camera, a startCameraMove that follows has nothing to
   // do, instead of gliding to an older target.
   mTargetCamera = mCurrentCamera;
   mViewDirty = true;
   calculateCameraView(mCurrentCamera);
}

void k2dSceneCamera::setCurrentCameraPosition(const Point2F& centre, const Point2F& size)
{
   if (!K2D::finiteValues("k2dSceneWindow::setCurrentCameraPosition()", {centre.x, centre.y, size.x, size.y}))
      return;
   if (mMounted)
   {
      Con::warn("k2dSceneWindow::setCurrentCameraPosition - Cannot use this command when camera is mounted!");
      return;
   }
   stopCameraMove();
   // The area is stored by its corner, so half the size is taken off the centre: centre (10, 0)
   // with size (100, 75) gives the corner (-40, -37.5).
   setCurrentArea(RectF(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y));
   mTargetCamera = mCurrentCamera;
   mViewDirty = true;
   calculateCameraView(mCurrentCamera);
}

// Allowed while mounted, because updateCameraMount writes only the area's corner and leaves the
// zoom alone.
void k2dSceneCamera::setCurrentCameraZoom(F32 zoom)
{
   if (!K2D::finiteValues("k2dSceneWindow::setCurrentCameraZoom()", {zoom}))
      return;
   stopCameraMove();
   mCurrentCamera.zoom = zoom;
   mTargetCamera = mCurrentCamera;
   mViewDirty = true;
   calculateCameraView(mCurrentCamera);
}

// Sets where the next move goes; the current camera stays where it is until startCameraMove is
// called.
void k2dSceneCamera::setTargetCameraArea(const RectF& area)
{
   if (!K2D::finiteValues("k2dSceneWindow::setTargetCameraArea()",
                          {area.point.x, area.point.y, area.extent.x, area.extent.y}))
      return;
   if (mMounted)
   {
      Con::warn("k2dSceneWindow::setTargetCameraArea - Cannot use this command when camera is mounted!");
      return;
   }
   // This has to come before the target is written: stopping a running move copies the current
   // camera into the target and would wipe out the new values.
   stopCameraMove();
   mTargetCamera.areaX = area.point.x;
   mTargetCamera.areaY = area.point.y;
   mTargetCamera.areaWidth = area.extent.x;
   mTargetCamera.areaHeight = area.extent.y;
   mViewDirty = true;
   calculateCameraView(mTargetCamera);
}

void k2dSceneCamera::setTargetCameraPosition(const Point2F& centre, const Point2F& size)
{
   if (!K2D::finiteValues("k2dSceneWindow::setTargetCameraPosition()", {centre.x, centre.y, size.x, size.y}))
      return;
   if (mMounted)
   {
      Con::warn("k2dSceneWindow::setTargetCameraPosition - Cannot use this command when camera is mounted!");
      return;
   }
   stopCameraMove();
   mTargetCamera.areaX = centre.x - size.x * 0.5f;
   mTargetCamera.areaY = centre.y - size.y * 0.5f;
   mTargetCamera.areaWidth = size.x;
   mTargetCamera.areaHeight = size.y;
   mViewDirty = true;
   calculateCameraView(mTargetCamera);
}

// Changes the zoom alone, so the target keeps its area. If a move was running, that area is the
// one the camera had reached when the move was stopped.
void k2dSceneCamera::setTargetCameraZoom(F32 zoom)
{
   if (!K2D::finiteValues("k2dSceneWindow::setTargetCameraZoom()", {zoom}))
      return;
   stopCameraMove();
   mTargetCamera.zoom = zoom;
   mViewDirty = true;
   calculateCameraView(mTargetCamera);
}

//-----------------------------------------------------------------------------
// View limit, view and conversions.

void k2dSceneCamera::setViewLimitOn(const Point2F& min, const Point2F& max)
{
   if (!K2D::finiteValues("k2dSceneWindow::setViewLimitOn()", {min.x, min.y, max.x, max.y}))
      return;
   mViewLimitOn = true;
   mViewLimitMin = min;
   mViewLimitMax = max;
   // The corners are not sorted. If max is below min on an axis the size is negative, and
   // calculateCameraView then centres the view midway between the two.
   mViewLimitSize = k2dVector(max.x - min.x, max.y - min.y);
   mViewDirty = true;
}

// The limit's corners stay stored, but calculateCameraView reads them only while the flag is on.
void k2dSceneCamera::setViewLimitOff()
{
   mViewLimitOn = false;
   mViewDirty = true;
}

// Fills the derived fields of the given record from its area and zoom, then clears the dirty flag
// shared by the records. A second call for another record does nothing until the flag is set
// again.
void k2dSceneCamera::calculateCameraView(k2dCameraState& state)
{
   if (!mViewDirty)
      return;

   // The view is the area scaled by 1 / zoom about the area's centre.
   const F32 f = state.zoom > 0.0f ? 1.0f / state.zoom : state.zoom;
   // Half of what the zoom cuts off goes on each side. An area from -50 with width 100 at zoom 2
   // has f = 0.5 and dx = 25, so the view starts at -25 and is 50 wide.
   const F32 dx = (state.areaWidth - f * state.areaWidth) * 0.5f;
   const F32 dy = (state.areaHeight - f * state.areaHeight) * 0.5f;
   state.viewX = state.areaX + dx;
   state.viewY = state.areaY + dy;
   state.viewWidth = state.areaWidth - 2.0f * dx;
   state.viewHeight = state.areaHeight - 2.0f * dy;
   // A view without size (or one that is not a number) becomes 1 x 1.
   if (!(state.viewWidth > 0.0f) || !(state.viewHeight > 0.0f))
   {
      state.viewWidth = 1.0f;
      state.viewHeight = 1.0f;
   }
   state.viewMinX = state.viewX;
   state.viewMinY = state.viewY;
   state.viewMaxX = state.viewX + state.viewWidth;
   state.viewMaxY = state.viewY + state.viewHeight;

   if (mViewLimitOn)
   {
      auto limitAxis = [](F32& viewMin, F32& viewMax, F32 limitMin, F32 limitMax, F32 limitSize) {
         const F32 size = viewMax - viewMin;
         // A view larger than the limit cannot fit inside it, so it keeps its size and is centred
         // on the limit: a view of 100 in a limit from 0 to 40 becomes -30 to 70.
         if (limitSize < size)
         {
            const F32 centre = limitMin + limitSize * 0.5f;
            viewMin = centre - size * 0.5f;
            viewMax = centre + size * 0.5f;
         }
         else
         {
            // The view fits, so at most one of the two terms is not zero. With a limit from 0 to
            // 100, a view from -10 to 40 shifts by 10 to become 0 to 50.
            const F32 shift = std::max(limitMin - viewMin, 0.0f) + std::min(limitMax - viewMax, 0.0f);
            viewMin += shift;
            viewMax += shift;
         }
      };
      limitAxis(state.viewMinX, state.viewMaxX, mViewLimitMin.x, mViewLimitMax.x, mViewLimitSize.x);
      limitAxis(state.viewMinY, state.viewMaxY, mViewLimitMin.y, mViewLimitMax.y, mViewLimitSize.y);
      // The position and size are rewritten from the limited edges so that both forms of the view
      // agree.
      state.viewX = state.viewMinX;
      state.viewY = state.viewMinY;
      state.viewWidth = state.viewMaxX - state.viewMinX;
      state.viewHeight = state.viewMaxY - state.viewMinY;
   }

   // A window without size on an axis is taken as one pixel wide there, so
   // the conversions stay finite.
   const Point2I extent = getCameraExtent();
   // A view 100 units wide in a window 800 pixels wide gives 0.125 units per pixel.
   state.unitsPerPixelX = (state.viewMaxX - state.viewMinX) / F32(extent.x > 0 ? extent.x : 1);
   state.unitsPerPixelY = (state.viewMaxY - state.viewMinY) / F32(extent.y > 0 ? extent.y : 1);
   mViewDirty = false;
}

Point2F k2dSceneCamera::windowToWorldPoint(const Point2F& p) const
{
   // Uses the view as last computed, without recomputing it, so a change that only marked the view
   // dirty does not show here yet.
   return Point2F(mCurrentCamera.viewMinX + p.x * mCurrentCamera.unitsPerPixelX,
                  mCurrentCamera.viewMinY + p.y * mCurrentCamera.unitsPerPixelY);
}

Point2F k2dSceneCamera::worldToWindowPoint(const Point2F& w) const
{
   // Before the first view computation the units per pixel are 0: no
   // window point can be told then.
   const F32 ux = mCurrentCamera.unitsPerPixelX;
   const F32 uy = mCurrentCamera.unitsPerPixelY;
   return Point2F(ux != 0.0f ? (w.x - mCurrentCamera.viewMinX) / ux : 0.0f,
                  uy != 0.0f ? (w.y - mCurrentCamera.viewMinY) / uy : 0.0f);
}

//-----------------------------------------------------------------------------
// Moves.

S32 k2dSceneCamera::interpolationModeFromName(const char* name)
{
   // A null name gives Sigmoid, as any unknown name does.
   if (name && strCompareNoCase(name, "LINEAR") == 0)
      return Linear;
   return Sigmoid;
}

F32 k2dSceneCamera::interpolate(S32 mode, F32 from, F32 to, F32 t)
{
   switch (mode)
   {
   case Linear:
      if (t <= 0.0f)
         return from;
      if (t >= 1.0f)
         return to;
      return (1.0f - t) * from + t * to;
   case Sigmoid:
   {
      // Maps t from 0..1 to x in -1..1 and puts it through a logistic curve: t = 0.5 gives s =
      // 0.5, while t = 0.6 gives x = 0.2 and s of about 0.95. The curve comes close to 0 and 1 at
      // its ends without reaching them, so updateCamera copies the target itself when the move is
      // done.
      F32 x = (t - 0.5f) * 2.0f;
      x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
      F32 s = 1.0f / (1.0f + std::pow(2.718282f, -15.0f * x));
      s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
      return (1.0f - s) * from + s * to;
   }
   default:
      // With an unknown mode the camera stays at its start until the move completes, then jumps to
      // the target.
      return from;
   }
}

void k2dSceneCamera::startCameraMove(F32 seconds)
{
   if (!K2D::finiteValues("k2dSceneWindow::startCameraMove()", {seconds}))
      return;
   // While mounted, only a move that leaves the area alone is accepted, which lets a change of
   // zoom glide.
   if (mMounted && (mTargetCamera.areaX != mCurrentCamera.areaX || mTargetCamera.areaY != mCurrentCamera.areaY ||
                    mTargetCamera.areaWidth != mCurrentCamera.areaWidth ||
                    mTargetCamera.areaHeight != mCurrentCamera.areaHeight))
   {
      Con::warn("k2dSceneWindow::startCameraMove - Cannot use this command when camera is mounted!");
      return;
   }
   // Nothing to glide to: no history entry is made, so an undo has no step that goes nowhere.
   if (mTargetCamera.sameCamera(mCurrentCamera))
   {
      mMoving = false;
      return;
   }
   // A move started while another runs goes on from where the camera is to
   // the target now set (ending the old move would otherwise overwrite that
   // target with the current camera).
   if (mMoving)
   {
      const k2dCameraState target = mTargetCamera;
      stopCameraMove();
      mTargetCamera = target;
   }
   mInterpolationTime = seconds;
   // Progress and start camera are set together, because updateCamera blends from the stored
   // start, not from the previous frame's result.
   mMoveProgress = 0.0f;
   mMoveStartCamera = mCurrentCamera;
   mMoving = true;
   // The history keeps the camera the move started from, so an undo of a
   // jump goes back to where the camera was before it.
   const k2dCameraState start = mCurrentCamera;
   // completeCameraMove does nothing unless mMoving is set, so the jump has to come after the
   // flag.
   if (seconds == 0.0f)
      completeCameraMove();
   mCameraHistory.push_back(start);
   // The oldest entries go first: at a limit of 64, the 65th move drops the first one.
   while (S32(mCameraHistory.size()) > mHistoryLimit)
      mCameraHistory.erase(U32(0));
}

// Ends a move where the camera is now and gives up its target.
void k2dSceneCamera::stopCameraMove()
{
   if (!mMoving)
      return;
   mTargetCamera = mCurrentCamera;
   mMoving = false;
   mViewDirty = true;
}

// Ends a move by jumping to its target. The view is only marked dirty here; the next
// calculateCameraView brings it up to date.
void k2dSceneCamera::completeCameraMove()
{
   if (!mMoving)
      return;
   mCurrentCamera = mTargetCamera;
   mMoving = false;
   mViewDirty = true;
}

void k2dSceneCamera::undoCameraMove(F32 seconds)
{
   if (!K2D::finiteValues("k2dSceneWindow::undoCameraMove()", {seconds}))
      return;
   if (mMounted)
   {
      Con::warn("k2dSceneWindow::undoCameraMove - Cannot use this command when camera is mounted!");
      return;
   }
   if (mCameraHistory.empty())
      return;
   // Stopping first makes the undo start from the camera's present place, even in the middle of a
   // move.
   stopCameraMove();
   mInterpolationTime = seconds;
   mMoveProgress = 0.0f;
   mMoving = true;
   mMoveStartCamera = mCurrentCamera;
   // The entry is used up and the undo adds none of its own, so repeated undos step further back
   // and an undo cannot itself be undone.
   mTargetCamera = mCameraHistory.last();
   mCameraHistory.decrement();
   if (seconds == 0.0f)
      completeCameraMove();
}

void k2dSceneCamera::updateCameraMove(F32 sceneStep)
{
   if (!mMoving)
      return;
   // A move whose time is not above 0 (set while it ran) is over at once.
   if (!(mInterpolationTime > 0.0f))
      mMoveProgress = 1.0f;
   else
      mMoveProgress += sceneStep / mInterpolationTime;
   // Progress is a sum of fractions: steps of 0.5 s in a move of 2 s add 0.25 each. Changing the
   // time during a move keeps the progress made and alters only the rate of the rest.
   updateCamera(mMoveProgress);
}

void k2dSceneCamera::updateCamera(F32 progress)
{
   if (progress >= 1.0f)
   {
      completeCameraMove();
      return;
   }
   const S32 mode = mInterpolationMode;
   const k2dCameraState& a = mMoveStartCamera;
   const k2dCameraState& b = mTargetCamera;
   // The area and zoom are blended and the view is derived from the result, so the zoom and the
   // view limit apply at every step of the glide.
   mCurrentCamera.areaX = interpolate(mode, a.areaX, b.areaX, progress);
   mCurrentCamera.areaY = interpolate(mode, a.areaY, b.areaY, progress);
   mCurrentCamera.areaWidth = interpolate(mode, a.areaWidth, b.areaWidth, progress);
   mCurrentCamera.areaHeight = interpolate(mode, a.areaHeight, b.areaHeight, progress);
   mCurrentCamera.zoom = interpolate(mode, a.zoom, b.zoom, progress);
   mViewDirty = true;
   calculateCameraView(mCurrentCamera);
}

//-----------------------------------------------------------------------------
// Shake.

void k2dSceneCamera::startCameraShake(F32 magnitude, F32 seconds)
{
   if (!K2D::finiteValues("k2dSceneWindow::startCameraShake()", {magnitude, seconds}))
      return;
   // Only when both values are near zero does this call end a shake; otherwise it replaces the one
   // that is running.
   if (K2D::nearZero(seconds) && K2D::nearZero(magnitude))
   {
      stopCameraShake();
      return;
   }
   mShaking = true;
   mShakeMagnitude = K2D::absF(magnitude);
   mShakeTimeLeft = seconds;
   // A shake of no time ends in its first frame; it needs no fading.
   mShakeDecay = seconds != 0.0f ? mShakeMagnitude / seconds : 0.0f;
}

// The offset is cleared as well, so the picture does not stay displaced by the last frame's shake.
void k2dSceneCamera::stopCameraShake()
{
   mShaking = false;
   mShakeOffset.set(0.0f, 0.0f);
}

void k2dSceneCamera::computeShakeOffset(F32 updateWidth, F32 updateHeight)
{
   if (!mShaking)
      return;
   const F32 w = updateWidth > 0.0f ? updateWidth : 1.0f;
   const F32 h = updateHeight > 0.0f ? updateHeight : 1.0f;
   // The magnitude is in pixels and is turned into world units here. A view of 100 units over 800
   // pixels with magnitude 16 gives 0.125 * 16 * 0.5 = 1, so the offset lies within 1 unit either
   // way.
   const F32 halfX = (mCurrentCamera.viewWidth / w) * mShakeMagnitude * 0.5f;
   const F32 halfY = (mCurrentCamera.viewHeight / h) * mShakeMagnitude * 0.5f;
   MRandomLCG& random = K2D::randomGenerator();
   // y takes the first random number and x the second; swapping the lines would change the shake
   // that a given generator state produces.
   mShakeOffset.y = -halfY + 2.0f * halfY * random.nextUnit();
   mShakeOffset.x = -halfX + 2.0f * halfX * random.nextUnit();
}

void k2dSceneCamera::advanceShake(F32 elapsed)
{
   if (!mShaking)
      return;
   mShakeTimeLeft -= elapsed;
   if (mShakeTimeLeft > 0.0f)
   {
      // The magnitude fades in a straight line: 10 over 2 s decays by 5 a second, leaving 7.5
      // after 0.5 s. Rounding could take it below zero, hence the clamp.
      mShakeMagnitude -= mShakeDecay * elapsed;
      if (mShakeMagnitude < 0.0f)
         mShakeMagnitude = 0.0f;
   }
   else
      stopCameraShake();
}

//-----------------------------------------------------------------------------
// Mount.

void k2dSceneCamera::mount(k2dSceneObject* object, const k2dVector& offset, F32 force, bool sendToMount)
{
   // Checked before anything changes, so a refused call leaves an existing mount and a running
   // move as they were.
   if (!object || !K2D::finiteValues("k2dSceneWindow::mount()", {offset.x, offset.y, force}))
      return;
   if (mMounted)
      dismount();
   else
      stopCameraMove();

   mMountObject = object;
   mMountOffset = offset;
   mMountForce = force;
   mMountNodeId = object->addLinkPoint(offset);
   // The camera holds one use of the link point; a link point made for it
   // keeps the use it was made with after the camera leaves.
   k2dMountNode* node = object->findMountNode(mMountNodeId);
   if (node && node->useCount == 1)
      node->useCount++;
   // The object points back at its camera; dismount clears this pointer again.
   object->mCameraWindow = this;
   mMounted = true;

   if (sendToMount && node)
   {
      // Centres the area on the link point: a point at x = 30 with an area 100 wide puts the
      // corner at -20. Without sendToMount the camera starts from where it is and
      // updateCameraMount brings it over.
      mCurrentCamera.areaX = node->worldPosition.x - mCurrentCamera.areaWidth * 0.5f;
      mCurrentCamera.areaY = node->worldPosition.y - mCurrentCamera.areaHeight * 0.5f;
      mViewDirty = true;
   }
}

void k2dSceneCamera::dismount()
{
   if (!mMounted)
      return;
   // The pointer is null if the object was deleted while mounted; then only the camera's own state
   // is left to reset.
   if (mMountObject)
   {
      mMountObject->removeMountNode(mMountNodeId);
      // The object may have been given another camera since, and that camera's pointer must stay.
      if (mMountObject->mCameraWindow == this)
         mMountObject->mCameraWindow = nullptr;
   }
   mMountObject = nullptr;
   mMounted = false;
}

void k2dSceneCamera::dismountMe(k2dSceneObject* object)
{
   // Warns only when the camera follows some other object. With no mount at all it falls through
   // to dismount, which then does nothing.
   if (mMounted && mMountObject != object)
   {
      Con::warn("k2dSceneWindow::dismountMe() - Object is not mounted by the camera!");
      return;
   }
   dismount();
}

k2dSceneObject* k2dSceneCamera::getMountObject() const
{
   return mMountObject;
}

void k2dSceneCamera::updateCameraMount(F32 elapsed)
{
   if (!mMounted || !mMountObject)
      return;
   k2dMountNode* node = mMountObject->findMountNode(mMountNodeId);
   if (!node)
      return;
   const k2dVector wanted(node->worldPosition.x - mCurrentCamera.areaWidth * 0.5f,
                          node->worldPosition.y - mCurrentCamera.areaHeight * 0.5f);
   // Without a positive force the mount is rigid: the area is centred on the link point every
   // frame.
   if (mMountForce <= 0.0f)
   {
      mCurrentCamera.areaX = wanted.x;
      mCurrentCamera.areaY = wanted.y;
      mViewDirty = true;
      return;
   }

   // A spring covers the fraction elapsed x force of the remaining way each
   // frame; a frame long enough to cover all of it lands on the wanted corner.
   k2dVector delta(wanted.x - mCurrentCamera.areaX, wanted.y - mCurrentCamera.areaY);
   // With force 5 and a frame of 0.02 s the fraction is 0.1: a camera 10 units away moves 1 unit,
   // then 0.9 in the next such frame, slowing as it gets near.
   const F32 fraction = elapsed * mMountForce;
   mViewDirty = true;
   // Written as a negated test so that a fraction that is not a number also lands on the wanted
   // corner instead of spreading into the area.
   if (!(fraction < 1.0f))
   {
      mCurrentCamera.areaX = wanted.x;
      mCurrentCamera.areaY = wanted.y;
      return;
   }
   if (fraction > 0.0f && (delta.x != 0.0f || delta.y != 0.0f))
   {
      mCurrentCamera.areaX += delta.x * fraction;
      mCurrentCamera.areaY += delta.y * fraction;
   }
}

// A running move takes precedence, so a mounted camera does not follow its object until the move
// is over.
void k2dSceneCamera::advanceCamera(F32 sceneStep, F32 elapsed)
{
   if (mMoving)
      updateCameraMove(sceneStep);
   else if (mMounted)
      updateCameraMount(elapsed);
   // Costs nothing when neither step marked the view dirty, and also picks up changes that only
   // set the flag, such as a new limit or window size.
   calculateCameraView(mCurrentCamera);
}
