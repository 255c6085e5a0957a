// The particle life cycle: ageing, emission, the birth of a particle, its
// update over its life, and the collision pass.
#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dParticleEmitter.h"
#include "K2D/k2dPhysics.h"
#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "math/mRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
   // Multiplying by this turns degrees into radians; updateParticle divides by it to go back.
   const F32 kDegrees = F32(M_PI) / 180.0f;

   // One draw in [a, b); equal bounds give the bound without a draw.
   F32 drawRange(F32 a, F32 b)
   {
      // Skipping the draw also leaves the generator where it was, so a range without width does
      // not shift later random values.
      if (a == b)
         return a;
      // With bounds -10 and 10 and a draw of 0.75 the result is 5.
      return a + K2D::randomGenerator().nextUnit() * (b - a);
   }

   // An unset or empty preference counts as 1. Text that is not a number gives 0 through atof,
   // which brings the computed emission rate to 0 before clamping.
   F32 quantityPreference()
   {
      const char* text = Con::readVariable("$pref::K2D::particleEngineQuantityScale");
      return (text && text[0]) ? F32(std::atof(text)) : 1.0f;
   }
}

//-----------------------------------------------------------------------------
// The step.

void k2dParticleEmitter::integrateParticles(F32 totalTime, F32 dt, k2dDebugStats* stats)
{
   (void)totalTime;
   // Every effect value is read through the owner.
   k2dParticleEffect* effect = mEffect.get();
   // Without an effect nothing ages, nothing is emitted and the statistics are left alone.
   if (!effect)
      return;
   // Ageing, newest to oldest.
   for (k2dParticleNode* node = mLive.next; node != &mLive;)
   {
      // Fetched before the node can be freed, because freeParticle takes it out of this list.
      k2dParticleNode* next = node->next;
      node->age += dt;
      // A particle exactly at its lifetime gets one more update at fraction 1. With a lifetime of
      // 2, an age of 1.9 and a step of 0.2 it reaches 2.1 and is freed. A single particle does not
      // expire by age.
      if (!mSingleParticle && node->age > node->lifetime)
         freeParticle(node);
      else
         updateParticle(node, node->age / node->lifetime, dt);
      node = next;
   }

   // Pausing stops only emission; the loop above has already aged and moved the live particles.
   if (!mPaused)
   {
      if (mSingleParticle)
      {
         // The single particle is made only when none is alive, so it is replaced after being
         // freed, for instance by a kill collision.
         if (mLiveCount == 0 && particleRoom(1, "integrateParticles"))
            createParticle();
      }
      else
      {
         mEmissionRemainder += dt;
         const F32 age = effect->getEffectAge();
         const k2dGraphField& base = mGraphs[QuantityBase];
         const F32 b = base.getGraphValue(age);
         const F32 v = mGraphs[QuantityVar].getGraphValue(age);
         const F32 s = effect->graph(k2dParticleEffect::QuantityScale).getGraphValue(age);
         // The variation is centred on the base: base 100, variation 20 and a draw of 0.25 give
         // 100 - 10 + 5 = 95, before scale and preference. The result is held to the range of the
         // base graph.
         const F32 rate =
            base.clampValue((b - v * 0.5f + K2D::randomGenerator().nextUnit() * v) * s * quantityPreference());
         // At a rate of nothing the time still waiting is held to one
         // step's worth: a later rise in rate must not release a flood.
         if (rate <= 0.0f && mEmissionRemainder > dt)
            mEmissionRemainder = dt;
         // Time too short for a whole particle is carried over. At a rate of 40 and steps of
         // 0.016, the first step gives 0.64 and emits nothing; the second gives 1.28, emits one,
         // takes off 0.025 and leaves 0.007.
         const F32 whole = std::floor(mEmissionRemainder * rate);
         if (whole >= 1.0f)
         {
            // The division is reached only with at least one whole particle due, which rules out a
            // rate of 0.
            mEmissionRemainder -= whole / rate;
            // Rounding can leave a tiny or negative rest, which would otherwise carry over into
            // later steps.
            if (mEmissionRemainder < 0.0f || K2D::nearZero(mEmissionRemainder))
               mEmissionRemainder = 0.0f;
            // Particles past the emitter's or the scene's limit are not
            // emitted, nor owed for later.
            const U32 wanted = whole <= F32(MaxLiveParticles) ? U32(whole) : MaxLiveParticles + 1;
            const U32 count = particleRoom(wanted, "integrateParticles");
            for (U32 i = 0; i < count; i++)
               createParticle();
         }
      }
   }

   if (stats)
   {
      // Added to rather than set, so one stats object can sum up several emitters.
      stats->freeParticles += getPoolSize();
      stats->usedParticles += mLiveCount;
   }
}

//-----------------------------------------------------------------------------
// Birth.

void k2dParticleEmitter::configureParticle(k2dParticleNode* p)
{
   // The effect is used without a test, so this may only be called on an emitter that has one.
   k2dParticleEffect& effect = *mEffect;
   const F32 age = effect.getEffectAge();
   // Cleared for every birth, as a set flag would keep updateParticle from moving the particle.
   p->collided = false;

   // Position.
   const k2dVector effectPosition = effect.getPosition();
   // Attached particles live in the effect's frame, where the effect itself is at the origin;
   // others get its world position.
   if (mSingleParticle || mEmitterType == TypePoint)
      p->position = mAttachPosition ? k2dVector(0.0f, 0.0f) : effectPosition;
   else
   {
      const Point2F size = effect.getSize();
      // The area is centred on the effect: a size of 8 by 4 gives x from -4 to 4 and y from -2 to
      // 2.
      const F32 x0 = -size.x * 0.5f, x1 = size.x * 0.5f, y0 = -size.y * 0.5f, y1 = size.y * 0.5f;
      k2dVector local;
      if (mEmitterType == TypeLineX)
         local = k2dVector(drawRange(x0, x1), (y0 + y1) * 0.5f);
      else if (mEmitterType == TypeLineY)
         local = k2dVector((x0 + x1) * 0.5f, drawRange(y0, y1));
      else
      {
         // The y value is drawn before x; swapping them would give other positions for the same
         // random sequence.
         local.y = drawRange(y0, y1);
         local.x = drawRange(x0, x1);
      }
      k2dRotationMatrix rotation = effect.getPhysics().getRotationMatrix();
      // With both attachments the effect's rotation is applied when the particle is placed in the
      // world, so applying it here too would turn the point twice.
      if (mAttachPosition && mAttachRotation)
         rotation.identity();
      p->position = K2D::transformPoint(rotation, local, mAttachPosition ? k2dVector(0.0f, 0.0f) : effectPosition);
   }

   p->age = 0.0f;
   // The emitter's base and variation and the effect's scale are all taken at the effect's age, so
   // a particle's birth values depend on when it is emitted.
   p->lifetime = k2dGraphField::sampleBaseVariationScaled(
      mGraphs[ParticleLifeBase], mGraphs[ParticleLifeVar],
      effect.graph(k2dParticleEffect::ParticleLifeScale), age, false, 0.0f);
   p->birthSize.x = k2dGraphField::sampleBaseVariationScaled(
      mGraphs[SizeXBase], mGraphs[SizeXVar], effect.graph(k2dParticleEffect::SizeXScale), age, false, 0.0f);
   // With a fixed aspect the height copies the width, and the Y size graphs are not sampled.
   p->birthSize.y = mFixedAspect ? p->birthSize.x
                                 : k2dGraphField::sampleBaseVariationScaled(
                                      mGraphs[SizeYBase], mGraphs[SizeYVar],
                                      effect.graph(k2dParticleEffect::SizeYScale), age, false, 0.0f);
   p->size = k2dVector(-1.0f, -1.0f);
   // updateParticle does not move a single particle, so no speed is drawn for one.
   if (!mSingleParticle)
      p->birthSpeed = k2dGraphField::sampleBaseVariationScaled(
         mGraphs[SpeedBase], mGraphs[SpeedVar], effect.graph(k2dParticleEffect::SpeedScale), age, false, 0.0f);
   p->birthSpin = k2dGraphField::sampleBaseVariationScaled(
      mGraphs[SpinBase], mGraphs[SpinVar], effect.graph(k2dParticleEffect::SpinScale), age, false, 0.0f);
   p->birthFixedForce = k2dGraphField::sampleBaseVariationScaled(
      mGraphs[FixedForceBase], mGraphs[FixedForceVar], effect.graph(k2dParticleEffect::FixedForceScale), age,
      false, 0.0f);
   if (!mSingleParticle)
      p->birthRandomMotion = k2dGraphField::sampleBaseVariationScaled(
         mGraphs[RandomMotionBase], mGraphs[RandomMotionVar], effect.graph(k2dParticleEffect::RandomMotionScale),
         age, false, 0.0f);

   // Direction of motion.
   F32 theta = 0.0f;
   if (!mSingleParticle)
   {
      F32 force, angle, arc;
      // Force, angle and arc come either all from the effect or all from this emitter, never
      // mixed.
      if (mUseEffectEmission)
      {
         force = k2dGraphField::sampleBaseVariation(effect.graph(k2dParticleEffect::EmissionForceBase),
                                                    effect.graph(k2dParticleEffect::EmissionForceVar), age, false,
                                                    0.0f);
         angle = k2dGraphField::sampleBaseVariation(effect.graph(k2dParticleEffect::EmissionAngleBase),
                                                    effect.graph(k2dParticleEffect::EmissionAngleVar), age, false,
                                                    0.0f);
         arc = k2dGraphField::sampleBaseVariation(effect.graph(k2dParticleEffect::EmissionArcBase),
                                                  effect.graph(k2dParticleEffect::EmissionArcVar), age, false, 0.0f);
      }
      else
      {
         force = k2dGraphField::sampleBaseVariation(mGraphs[EmissionForceBase], mGraphs[EmissionForceVar], age,
                                                    false, 0.0f);
         angle = k2dGraphField::sampleBaseVariation(mGraphs[EmissionAngleBase], mGraphs[EmissionAngleVar], age,
                                                    false, 0.0f);
         arc = k2dGraphField::sampleBaseVariation(mGraphs[EmissionArcBase], mGraphs[EmissionArcVar], age, false,
                                                  0.0f);
      }
      if (mLinkEmissionRotation)
         angle += effect.getRotation();
      // The arc is centred on the angle: angle 90 and arc 60 give a direction from 60 up to 120.
      // fmod keeps the sign, so -30 stays -30.
      theta = std::fmod(drawRange(angle - arc * 0.5f, angle + arc * 0.5f), 360.0f);
      // Angle 0 points along negative y and angle 90 along positive x. The force sets the length
      // of the velocity, which updateParticle multiplies by the speed: force 2, speed 10 and a
      // step of 0.1 move the particle 2 units.
      p->velocity = k2dVector(std::sin(theta * kDegrees) * force, -std::cos(theta * kDegrees) * force);
   }

   // Rotation.
   if (mOrientation == OrientAligned)
      p->rotation = std::fmod(theta - mAlignAngleOffset, 360.0f);
   else if (mOrientation == OrientFixed)
      p->rotation = std::fmod(mFixedAngleOffset, 360.0f);
   else
      p->rotation = std::fmod(drawRange(mRandomAngleOffset - mRandomArc * 0.5f, mRandomAngleOffset + mRandomArc * 0.5f),
                              360.0f);

   // Colour at life fraction 0.
   const k2dGraphField& visibility = mGraphs[VisibilityLife];
   // VisibilityScale is read at the particle's life fraction, unlike the scales above, which are
   // read at the effect's age.
   p->colour.alpha = visibility.clampValue(visibility.getGraphValue(0.0f) *
                                           effect.graph(k2dParticleEffect::VisibilityScale).getGraphValue(0.0f));
   p->colour.blue = mGraphs[BlueLife].clampValue(mGraphs[BlueLife].getGraphValue(0.0f));
   p->colour.green = mGraphs[GreenLife].clampValue(mGraphs[GreenLife].getGraphValue(0.0f));
   p->colour.red = mGraphs[RedLife].clampValue(mGraphs[RedLife].getGraphValue(0.0f));

   // Started before the update below, which already steps the animation.
   if (mUsingAnimation)
      p->animation.playAnimation(mAnimationName, false, -1, false);
   // A size that differs from the real one forces updateParticle to build the matrix. A particle
   // without spin would otherwise keep whatever matrix the node held before.
   p->lastSize = k2dVector(-1.0f, -1.0f);
   // A step of no time neither moves nor turns the particle but fills in its size, colour, matrix
   // and corners, so it can be drawn at once.
   updateParticle(p, 0.0f, 0.0f);
}

//-----------------------------------------------------------------------------
// Update.

void k2dParticleEmitter::updateParticle(k2dParticleNode* p, F32 f, F32 dt)
{
   // The life graph is a factor on the birth value, and the base graph supplies the limits: birth
   // size 10 at a factor of 0.5 gives 5.
   p->size.x = mGraphs[SizeXBase].clampValue(mGraphs[SizeXLife].getGraphValue(f) * p->birthSize.x);
   p->size.y = mFixedAspect ? p->size.x
                            : mGraphs[SizeYBase].clampValue(mGraphs[SizeYLife].getGraphValue(f) * p->birthSize.y);
   p->speed = mGraphs[SpeedBase].clampValue(mGraphs[SpeedLife].getGraphValue(f) * p->birthSpeed);
   const bool keepAligned = mOrientation == OrientAligned && mAlignKeepAligned;
   // While a particle is kept aligned its rotation follows its velocity, so spin has no part in
   // it.
   if (!keepAligned)
      p->spin = mGraphs[SpinLife].getGraphValue(f) * p->birthSpin;
   p->fixedForce = mGraphs[FixedForceBase].clampValue(mGraphs[FixedForceLife].getGraphValue(f) * p->birthFixedForce);
   p->randomMotion =
      mGraphs[RandomMotionBase].clampValue(mGraphs[RandomMotionLife].getGraphValue(f) * p->birthRandomMotion);
   p->colour.red = mGraphs[RedLife].clampValue(mGraphs[RedLife].getGraphValue(f));
   p->colour.green = mGraphs[GreenLife].clampValue(mGraphs[GreenLife].getGraphValue(f));
   p->colour.blue = mGraphs[BlueLife].clampValue(mGraphs[BlueLife].getGraphValue(f));
   p->colour.alpha = mGraphs[VisibilityLife].clampValue(
      mGraphs[VisibilityLife].getGraphValue(f) * mEffect->graph(k2dParticleEffect::VisibilityScale).getGraphValue(f));
   if (mUsingAnimation)
      p->animation.updateAnimation(dt);

   if (!mSingleParticle)
   {
      if (K2D::notNearZero(p->randomMotion))
      {
         // Both axes get a push between -h and h, scaled by the step. It goes into the velocity,
         // so the pushes add up over the particle's life.
         const F32 h = p->randomMotion * 0.5f;
         const F32 a = drawRange(-h, h);
         const F32 b = drawRange(-h, h);
         p->velocity.x += b * dt;
         p->velocity.y += a * dt;
      }
      if (K2D::notNearZero(p->fixedForce))
         p->velocity = p->velocity + mFixedForceDirection * (p->fixedForce * dt);
      // A particle that hit something was already placed at the surface by
      // checkParticleCollisions, and a further move could carry it through. The flag stays set
      // until the next collision pass clears it. The velocity has still changed above.
      if (!p->collided)
         p->position = p->position + p->velocity * (p->speed * dt);
   }

   bool rebuild;
   if (keepAligned)
   {
      // The inverse of the mapping used at birth: velocity (0, -1) gives 0, (1, 0) gives 90, and
      // (-1, 0) gives -90, which becomes 270.
      F32 d = std::atan2(p->velocity.x, -p->velocity.y) / kDegrees;
      if (d < 0.0f)
         d += 360.0f;
      p->rotation = -d - mAlignAngleOffset;
      rebuild = true;
   }
   else
   {
      rebuild = false;
      if (K2D::notNearZero(p->spin))
      {
         p->rotation = std::fmod(p->rotation + p->spin * dt, 360.0f);
         rebuild = true;
      }
      // The matrix holds size and rotation only, so it stays valid until one of them changes.
      // Movement alone does not need a rebuild.
      if (p->size.x != p->lastSize.x || p->size.y != p->lastSize.y)
         rebuild = true;
      p->lastSize = p->size;
   }
   if (rebuild)
   {
      const F32 r = p->rotation * kDegrees;
      const F32 c = std::cos(r), s = std::sin(r);
      // Size and rotation are combined in one matrix: size 4 by 2 without rotation gives 4 and 2
      // on the diagonal and 0 elsewhere.
      p->renderMatrix.m00 = p->size.x * c;
      p->renderMatrix.m01 = p->size.y * s;
      p->renderMatrix.m10 = -p->size.x * s;
      p->renderMatrix.m11 = p->size.y * c;
   }
   // Done on every update, even without a rebuild, because the position may have changed.
   K2D::transformRectPoints(p->renderMatrix, mParticleQuad, p->position, p->corners);
}

//-----------------------------------------------------------------------------
// Collisions.

namespace
{
   // The first surface the segment meets among the objects the line pick
   // found: an object whose collision is made of parts (a tile layer's
   // tiles) is met only where one of its parts lies on the segment.
   bool firstParticleHit(k2dSceneGraph* graph, const k2dVector& start, const k2dVector& end, F32& time,
                         k2dVector& normal)
   {
      const F32 pad = 1.0f;
      // The padding gives a level or upright segment a box with some area: from (0, 0) to (5, 0)
      // it starts at (-1, -1) and measures 7 by 2.
      const RectF box(std::min(start.x, end.x) - pad, std::min(start.y, end.y) - pad,
                      std::fabs(end.x - start.x) + 2.0f * pad, std::fabs(end.y - start.y) + 2.0f * pad);
      bool hit = false;
      for (k2dSceneObject* object : graph->getPickResults())
      {
         const Vector<k2dPhysics*>& records = object->getCollisionPhysicsList(box);
         // An object whose only record is its own physics was already measured by the line pick,
         // so that time and normal are reused.
         if (records.size() == 1 && records[0] == &object->getPhysics())
         {
            if (!hit || object->mPickTime < time)
            {
               time = object->mPickTime;
               normal = k2dVector(object->mPickNormal);
               hit = true;
            }
            continue;
         }
         for (const k2dPhysics* record : records)
         {
            k2dVector n;
            F32 t = 0.0f;
            // Times from parts and from the pick compete in the same variable, so both must be
            // fractions of the same segment. On a tie the surface found first stays.
            if (record->castLine(start, end, n, t) && (!hit || t < time))
            {
               time = t;
               normal = n;
               hit = true;
            }
         }
      }
      // Without a hit, time and normal are left as they came, so the caller may use them only when
      // this is true.
      return hit;
   }
}

bool k2dParticleEmitter::checkParticleCollisions(k2dParticleEffect* effect, F32 dt)
{
   k2dSceneGraph* graph = effect->getSceneGraph();
   if (!graph)
      return false;
   const k2dPhysics& physics = effect->getPhysics();
   const S32 response = physics.getCollisionResponse();
   const F32 restitution = physics.getRestitution();
   // Attached particles are kept in the effect's frame and drawn placed in
   // the world (see renderParticles): they meet objects where they are
   // drawn, and a surface's normal is turned into their frame.
   k2dVector offset(0.0f, 0.0f);
   // Cosine 1 and sine 0 stand for no rotation, so toWorld leaves unattached particles where they
   // are.
   F32 c = 1.0f, s = 0.0f;
   if (mAttachPosition)
   {
      offset = effect->getPosition();
      if (mAttachRotation)
      {
         const F32 r = effect->getRotation() * kDegrees;
         c = std::cos(r);
         s = std::sin(r);
      }
   }
   // Turns first, then shifts: with the effect at (10, 0) and turned by 90 degrees, the point (1,
   // 0) lands at (10, 1).
   auto toWorld = [&](const k2dVector& p) { return k2dVector(c * p.x - s * p.y + offset.x, s * p.x + c * p.y + offset.y); };
   bool hit = false;
   for (k2dParticleNode* p = mLive.next; p != &mLive;)
   {
      k2dParticleNode* next = p->next;
      p->collided = false;
      // The move is predicted from the current velocity and speed; updateParticle may still add
      // force and random motion before it moves a particle that hit nothing.
      const k2dVector target = p->position + p->velocity * (p->speed * dt);
      const k2dVector start = toWorld(p->position), end = toWorld(target);
      F32 tau = 0.0f;
      k2dVector worldNormal;
      // The order matters: firstParticleHit reads the results that pickLine has just left in the
      // scene.
      if (graph->pickLine(start, end, effect->getCollisionGroups(), effect->getCollisionLayers(), false, effect) &&
          !graph->getPickResults().empty() && firstParticleHit(graph, start, end, tau, worldNormal))
      {
         // The opposite rotation, without the offset because a normal is a direction. With the
         // effect turned by 90 degrees, the world normal (0, 1) becomes (1, 0).
         const k2dVector normal(c * worldNormal.x + s * worldNormal.y, -s * worldNormal.x + c * worldNormal.y);
         hit = true;
         // tau was measured in the world but holds in the particle's frame as well, since turning
         // and shifting keep fractions along a line. With a move of 10 and a tau of 0.3 the
         // particle stops after 3.
         p->position = p->position + (target - p->position) * tau;
         if (response == k2dPhysics::ResponseBounce)
         {
            const F32 d = p->velocity.dot(normal);
            // Only a particle moving into the surface is turned back. Velocity (3, 4) against
            // normal (0, -1) gives d = -4; restitution 1 makes it (3, -4) and restitution 0.5
            // makes it (3, 0).
            if (d < 0.0f)
               p->velocity = p->velocity - normal * (restitution * 2.0f * d);
         }
         else if (response == k2dPhysics::ResponseClamp)
         {
            const F32 d = p->velocity.dot(normal);
            if (d < 0.0f)
               p->velocity = p->velocity - normal * d;
         }
         else if (response == k2dPhysics::ResponseSticky)
            p->velocity = k2dVector(0.0f, 0.0f);
         else if (response == k2dPhysics::ResponseKill)
         {
            // The freed node must not be touched again, so the loop goes on with the saved
            // neighbour and skips the flag below. The kill still counts as a hit.
            freeParticle(p);
            p = next;
            continue;
         }
         p->collided = true;
      }
      p = next;
   }
   // The line picks of this pass are finished with, so their results are not left in the scene for
   // later users.
   graph->clearPickLists();
   return hit;
}
