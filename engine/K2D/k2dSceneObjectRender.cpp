// Drawing services of the scene object base: the blend state derived
// classes apply before they draw, the names of the GL blend factors, and the
// debug overlays that outline an object's geometry.
#include "K2D/k2dSceneObject.h"

#include "K2D/k2dImageMapDatablock.h"
#include "K2D/k2dQuadBatch.h"
#include "K2D/k2dSceneGraph.h"
#include "console/console.h"
#include "platform/platformString.h"
#include "qgl/qgl.h"

#include <algorithm>

namespace
{
   // One row of the two tables below: the spelling of a blend factor and the GL constant it stands
   // for, searched in either direction.
   struct BlendFactorName
   {
      const char* name;
      S32 value;
   };

   // Source and destination have separate tables because they accept different factors: DST_COLOR
   // and SRC_ALPHA_SATURATE are found here alone, SRC_COLOR in the destination table alone. A
   // factor missing from its table is refused by the setter that looks it up.
   const BlendFactorName kSrcFactors[] = {
      {"ZERO", GL_ZERO},
      {"ONE", GL_ONE},
      {"DST_COLOR", GL_DST_COLOR},
      {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
      {"SRC_ALPHA", GL_SRC_ALPHA},
      {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
      {"DST_ALPHA", GL_DST_ALPHA},
      {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA},
      {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
   };
   const BlendFactorName kDstFactors[] = {
      {"ZERO", GL_ZERO},
      {"ONE", GL_ONE},
      {"SRC_COLOR", GL_SRC_COLOR},
      {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
      {"SRC_ALPHA", GL_SRC_ALPHA},
      {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
      {"DST_ALPHA", GL_DST_ALPHA},
      {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA},
   };

   // Taking the table by reference to an array keeps its length N, so one search serves both
   // tables though they differ in size.
   template <size_t N>
   S32 factorFromName(const BlendFactorName (&table)[N], const char* name)
   {
      // A null name is compared as an empty one, which equals no entry and so ends in -1.
      for (const BlendFactorName& f : table)
         if (strCompareNoCase(name ? name : "", f.name) == 0)
            return f.value;
      // GL_ZERO is 0, a valid factor, so failure needs a value outside the tables.
      return -1;
   }

   template <size_t N>
   const char* factorName(const BlendFactorName (&table)[N], S32 value)
   {
      for (const BlendFactorName& f : table)
         if (f.value == value)
            return f.name;
      // The empty string, never null, marks an unknown value: the setters below test its first
      // character directly.
      return "";
   }

   // Overlay colours are given on the 0 to 255 scale.
   void overlayColour(U8 r, U8 g, U8 b)
   {
      glColor4ub(r, g, b, 255);
   }

   // The arms reach r to each side of c, so the mark is 2r wide and 2r high.
   void plus(const Point2F& c, F32 r)
   {
      glBegin(GL_LINES);
      glVertex2f(c.x - r, c.y);
      glVertex2f(c.x + r, c.y);
      glVertex2f(c.x, c.y - r);
      glVertex2f(c.x, c.y + r);
      glEnd();
   }
}

S32 K2D::srcBlendFactorFromName(const char* name)
{
   return factorFromName(kSrcFactors, name);
}

S32 K2D::dstBlendFactorFromName(const char* name)
{
   return factorFromName(kDstFactors, name);
}

const char* K2D::srcBlendFactorName(S32 value)
{
   return factorName(kSrcFactors, value);
}

const char* K2D::dstBlendFactorName(S32 value)
{
   return factorName(kDstFactors, value);
}

//-----------------------------------------------------------------------------
// Blend state.

bool k2dSceneObject::setSrcBlendFactor(S32 factor)
{
   // An unknown factor leaves the current one in place, so the member keeps a value that
   // glBlendFunc can be given.
   if (!*K2D::srcBlendFactorName(factor))
   {
      Con::warn("k2dSceneObject::setSrcBlendFactor() - Invalid source blend factor (%d)!", factor);
      return false;
   }
   mSrcBlendFactor = factor;
   return true;
}

bool k2dSceneObject::setDstBlendFactor(S32 factor)
{
   if (!*K2D::dstBlendFactorName(factor))
   {
      Con::warn("k2dSceneObject::setDstBlendFactor() - Invalid destination blend factor (%d)!", factor);
      return false;
   }
   mDstBlendFactor = factor;
   return true;
}

// For classes that draw with GL directly. Quads still waiting in the batch go out first, or they
// would be drawn after, and over, what the caller draws next.
void k2dSceneObject::applyBlendState() const
{
   k2dQuadBatch::flushAll(true);
   if (mBlendingEnabled)
   {
      glEnable(GL_BLEND);
      glBlendFunc(GLenum(mSrcBlendFactor), GLenum(mDstBlendFactor));
      const GLfloat colour[4] = {mBlendColor.red, mBlendColor.green, mBlendColor.blue, mBlendColor.alpha};
      glColor4fv(colour);
   }
   else
   {
      glDisable(GL_BLEND);
      // White leaves texture colours unchanged when they are multiplied by the current colour.
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   }
}

// Queues the object's quad instead of drawing it: the blend settings travel in the quad's state
// and the colour is passed beside it, so applyBlendState isn't needed first.
void k2dSceneObject::drawQuadBatched(k2dImageMapDatablock* imageMap, U32 frame) const
{
   static_assert(sizeof(k2dVector) == sizeof(Point2F), "render corners are read as points");
   static const k2dTextureArea kUntextured = {0, 0, 0, 0, 0, 0};
   static const ColorF kWhite(1.0f, 1.0f, 1.0f, 1.0f);
   k2dQuadBatch::QuadState state;
   // The all-zero area stays in use without an image map, and also for an image map that has no
   // frames, where there is no frame to clamp to.
   const k2dTextureArea* area = &kUntextured;
   if (imageMap)
   {
      state = k2dQuadBatch::frameState(imageMap, frame, mBlendingEnabled, mSrcBlendFactor, mDstBlendFactor);
      if (imageMap->getFrameCount())
         area = &imageMap->getClampedFrame(frame).textureArea;
   }
   else
      state = {false, 0, mBlendingEnabled, mSrcBlendFactor, mDstBlendFactor, true};
   // With blending off the blend colour is ignored in favour of white, as in applyBlendState.
   k2dQuadBatch::staticBatch().addQuad(state, mWorldCorners, *area, mBlendingEnabled ? mBlendColor : kWhite);
}

void k2dSceneObject::resetBlendState()
{
   glDisable(GL_BLEND);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

//-----------------------------------------------------------------------------
// Debug overlays.

void k2dSceneObject::renderObject(const RectF& viewPort, const RectF& viewIntersection)
{
   (void)viewPort;
   (void)viewIntersection;
   if (!mSceneGraph)
      return;
   // An overlay shows if either the whole scene or this one object asks for it.
   const U32 mask = mSceneGraph->getDebugMask() | mDebugMask;
   // Bit 0 alone is the scene window's statistics display.
   if ((mask & ~U32(DebugStatistics)) == 0)
      return;

   // The overlays go over the object's batched picture.
   k2dQuadBatch::flushAll(true);
   // Overlay lines are drawn opaque whatever blend state the object used.
   glDisable(GL_BLEND);
   const k2dVector& size = mPhysics.getSize();
   // Marks scale with the object, to a fifth of its shorter side: a size of 10 by 4 gives min(2,
   // 0.8), a radius of 0.8.
   const F32 markRadius = std::min(size.x * 0.2f, size.y * 0.2f);

   if (mask & DebugBoundingBox)
   {
      // Two outlines: the object's four world corners in bright cyan, then in a darker shade the
      // upright rectangle kept as its world bounds.
      overlayColour(0, 255, 255);
      glBegin(GL_LINE_LOOP);
      for (U32 i = 0; i < 4; i++)
         glVertex2f(mWorldCorners[i].x, mWorldCorners[i].y);
      glEnd();
      const RectF& box = mWorldBoundingRect;
      overlayColour(0, 128, 128);
      glBegin(GL_LINE_LOOP);
      glVertex2f(box.point.x, box.point.y);
      glVertex2f(box.point.x + box.extent.x, box.point.y);
      glVertex2f(box.point.x + box.extent.x, box.point.y + box.extent.y);
      glVertex2f(box.point.x, box.point.y + box.extent.y);
      glEnd();
   }

   if (mask & DebugSortPoint)
   {
      const k2dVector& half = mPhysics.getHalfSize();
      // The sort point is in units of half the size from the centre: with x position 10, half
      // width 4 and sort point 0.5 the mark is at 12. The object's rotation isn't applied.
      const Point2F c(getPosition().x + mSortPoint.x * half.x, getPosition().y + mSortPoint.y * half.y);
      const F32 r = markRadius;
      overlayColour(128, 0, 128);
      glBegin(GL_LINES);
      glVertex2f(c.x - r, c.y - r);
      glVertex2f(c.x + r, c.y + r);
      glVertex2f(c.x - r, c.y + r);
      glVertex2f(c.x + r, c.y - r);
      glEnd();
   }

   if ((mask & DebugCollisionBounds) &&
       ((mCollisionActiveSend && !mCollisionSuppress) || (mCollisionActiveReceive && !mCollisionSuppress)))
   {
      overlayColour(0, 255, 0);
      mPhysics.drawCollisionOutline();
   }

   // The contact history is recorded only while its overlay is on.
   if (mask & DebugContactHistory)
   {
      mPhysics.setContactHistoryEnabled(true);
      mPhysics.drawContactHistory();
   }
   else
   {
      mPhysics.setContactHistoryEnabled(false);
      mPhysics.getContactHistory().clear();
   }

   if ((mask & DebugLinkPoints) && !mMountNodes.empty())
   {
      overlayColour(255, 255, 0);
      for (const k2dMountNode& node : mMountNodes)
         plus(Point2F(node.worldPosition.x, node.worldPosition.y), markRadius);
   }

   if ((mask & DebugMount) && mMountParent)
   {
      // The link point may have been removed while the object still names it, until updateMount
      // dismounts it, so the lookup can give null.
      if (const k2dMountNode* node = mMountParent->findMountNode(mMountNodeId))
      {
         const Point2F link(node->worldPosition.x, node->worldPosition.y);
         const Point2F own = getPosition();
         const Point2F parent = mMountParent->getPosition();
         // Red joins the object to its link point and shrinks to nothing once the object has
         // reached it; the pinker line joins the parent to the same point.
         overlayColour(255, 0, 0);
         glBegin(GL_LINES);
         glVertex2f(own.x, own.y);
         glVertex2f(link.x, link.y);
         glEnd();
         overlayColour(255, 0, 128);
         glBegin(GL_LINES);
         glVertex2f(parent.x, parent.y);
         glVertex2f(link.x, link.y);
         glEnd();
      }
   }

   if ((mask & DebugWorldLimit) && mWorldLimitMode != WorldLimitOff)
   {
      overlayColour(255, 255, 255);
      glBegin(GL_LINE_LOOP);
      glVertex2f(mWorldLimitMin.x, mWorldLimitMin.y);
      glVertex2f(mWorldLimitMax.x, mWorldLimitMin.y);
      glVertex2f(mWorldLimitMax.x, mWorldLimitMax.y);
      glVertex2f(mWorldLimitMin.x, mWorldLimitMax.y);
      glEnd();
   }
}
