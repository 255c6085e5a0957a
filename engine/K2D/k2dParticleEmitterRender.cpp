// Drawing an emitter's live particles: one coloured, textured quad each,
// through the quad batch, in the emitter's blend mode and order.
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dQuadBatch.h"
#include "qgl/qgl.h"
#include "qgl/textureManager.h"

#include <cmath>

// Turns the live list into quads and hands them to the shared static batch. It first settles the
// state all particles share (texture or animation, blend mode, attachment frame), then walks the
// list once, adding one quad per particle. Without an owning effect, live particles or a usable
// image it returns before adding anything.
void k2dParticleEmitter::renderParticles(const RectF& viewPort, const RectF& viewIntersection)
{
   (void)viewPort;
   (void)viewIntersection;
   k2dParticleEffect* effect = mEffect.get();
   if (mLiveCount == 0 || !effect)
      return;
   k2dQuadBatch::QuadState state = {true, 0, false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false};
   k2dTextureArea area = {0, 0, 0, 0, 0, 0};
   if (mUsingAnimation)
   {
      if (!mAnimationController.getAnimation() || !mAnimationController.getAnimation()->getImageMapDatablock())
         return;
   }
   else
   {
      k2dImageMapDatablock* imageMap = mImageMap.get();
      if (!K2D::isValidDatablock(imageMap) || imageMap->getFrameCount() == 0)
         return;
      // frameState replaces the whole state, so the blend fields must be set after it.
      state = k2dQuadBatch::frameState(imageMap, mImageMapFrame, false, 0, 0);
      area = imageMap->getClampedFrame(mImageMapFrame).textureArea;
   }
   if (mIntenseParticles)
   {
      // Additive blending overrides the emitter's own blend settings, which stay stored.
      state.blending = true;
      state.srcFactor = GL_SRC_ALPHA;
      state.dstFactor = GL_ONE;
   }
   else
   {
      state.blending = mBlending;
      state.srcFactor = mSrcBlendFactor;
      state.dstFactor = mDstBlendFactor;
   }

   // Attached particles are kept in the effect's frame: their corners are
   // placed in the world here.
   k2dRotationMatrix frame;
   k2dVector offset(0.0f, 0.0f);
   if (mAttachPosition)
   {
      offset = effect->getPosition();
      if (mAttachRotation)
      {
         // At 90 degrees m10 is 1 and m01 is -1. Rotation counts here only while position is
         // attached too.
         const F32 r = effect->getRotation() * F32(M_PI) / 180.0f;
         // The turn glRotatef makes about z: x toward y.
         frame.m00 = std::cos(r);
         frame.m01 = -std::sin(r);
         frame.m10 = std::sin(r);
         frame.m11 = std::cos(r);
      }
   }

   k2dQuadBatch& batch = k2dQuadBatch::staticBatch();
   const bool newestFirst = mFirstInFront;
   // mLive is the ring's sentinel, so reaching it ends the walk either way. With mFirstInFront the
   // oldest particle is added last.
   for (k2dParticleNode* p = newestFirst ? mLive.next : mLive.previous; p != &mLive;
        p = newestFirst ? p->next : p->previous)
   {
      if (mUsingAnimation)
      {
         // Each particle runs its own animation, so texture and area can differ between
         // neighbours.
         state.texture = p->animation.getFrameTexture().getGLName();
         area = p->animation.getFrameTextureArea();
      }
      Point2F corners[4];
      for (U32 i = 0; i < 4; i++)
         corners[i] = mAttachPosition ? Point2F(K2D::transformPoint(frame, p->corners[i], offset)) : p->corners[i];
      batch.addQuad(state, corners, area, p->colour);
   }
}
