// The particle emitter: set-up, control, graphs, settings and the particle
// pool.
#include "K2D/k2dParticleEmitter.h"

#include "K2D/k2dParticleEffect.h"
#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObjectStream.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "qgl/qgl.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_CONOBJECT(k2dParticleEmitter);

namespace
{
   // One row of fixed limits for each graph, handed to setOwnBounds by initialise. Rows whose name
   // ends in "_life" run to time 1 and the others to time 1000. The first row, for example, allows
   // times up to 1000 and values from 0 to 1000, and defaults to 2. The same index is used for
   // kGraphs and mGraphs, so a row out of order would give a graph another graph's name and
   // limits.
   struct GraphSetup
   {
      const char* name;
      F32 maxTime, minValue, maxValue, defaultValue;
   };

   // In the order of k2dParticleEmitter::Graph.
   const GraphSetup kGraphs[k2dParticleEmitter::GraphCount] = {
      {"particlelife_base", 1000, 0, 1000, 2},    {"particlelife_var", 1000, 0, 2000, 0},
      {"quantity_base", 1000, 0, 1000, 10},       {"quantity_var", 1000, 0, 2000, 0},
      {"sizex_base", 1000, 0, 1000, 2},           {"sizex_var", 1000, 0, 2000, 0},
      {"sizex_life", 1, -100, 100, 1},            {"sizey_base", 1000, 0, 1000, 2},
      {"sizey_var", 1000, 0, 2000, 0},            {"sizey_life", 1, -100, 100, 1},
      {"speed_base", 1000, 0, 1000, 10},          {"speed_var", 1000, 0, 2000, 0},
      {"speed_life", 1, -100, 100, 1},            {"spin_base", 1000, -3600, 3600, 0},
      {"spin_var", 1000, 0, 2000, 0},             {"spin_life", 1, -100, 100, 1},
      {"fixedforce_base", 1000, -1000, 1000, 0},  {"fixedforce_var", 1000, 0, 2000, 0},
      {"fixedforce_life", 1, -100, 100, 1},       {"randommotion_base", 1000, 0, 1000, 0},
      {"randommotion_var", 1000, 0, 2000, 0},     {"randommotion_life", 1, -100, 100, 1},
      {"emissionforce_base", 1000, -1000, 1000, 5}, {"emissionforce_var", 1000, 0, 2000, 0},
      {"emissionangle_base", 1000, -3600, 3600, 0}, {"emissionangle_var", 1000, 0, 720, 0},
      {"emissionarc_base", 1000, 0, 360, 360},    {"emissionarc_var", 1000, 0, 720, 0},
      {"red_life", 1, 0, 1, 1},                   {"green_life", 1, 0, 1, 1},
      {"blue_life", 1, 0, 1, 1},                  {"visibility_life", 1, 0, 1, 1},
   };
}

// Leaves the emitter without an effect and with an empty graph list. Until initialise has run,
// findGraph finds nothing and createParticle returns null.
k2dParticleEmitter::k2dParticleEmitter()
   : mEmitterName(gStringTable->intern("")), mEmissionRemainder(0.0f), mPaused(false),
     mVisible(true), mSelectedGraph(nullptr), mSelectedGraphName(gStringTable->intern("")), mFreeList(nullptr),
     mLiveCount(0), mTallied(0), mLimitWarned(false), mFixedAspect(true), mFixedForceDirection(0.0f, -1.0f), mFixedForceAngle(0.0f),
     mOrientation(OrientFixed), mAlignAngleOffset(0.0f), mAlignKeepAligned(false), mRandomAngleOffset(0.0f),
     mRandomArc(360.0f), mFixedAngleOffset(0.0f), mEmitterType(TypePoint), mImageMapFrame(0),
     mImageMapName(gStringTable->intern("")), mAnimationName(gStringTable->intern("")), mUsingAnimation(false),
     mPivotPoint(0.5f, 0.5f), mUseEffectEmission(true), mLinkEmissionRotation(false), mIntenseParticles(false),
     mSingleParticle(false), mAttachPosition(false), mAttachRotation(false), mFirstInFront(false), mBlending(true),
     mSrcBlendFactor(GL_SRC_ALPHA), mDstBlendFactor(GL_ONE_MINUS_SRC_ALPHA), mCollisionStatus(true),
     mSerialiseId(1), mStreamTag(K2D::streamTag("2DPE"))
{
   // The live list is a ring through the sentinel mLive, and an empty list is the sentinel
   // pointing at itself. Linking and unlinking thus need no null tests, and freeAllParticles can
   // tell when it is done.
   mLive.next = mLive.previous = &mLive;
   // The initialiser list sets only the pivot; this call also works out the quad corners that
   // depend on it.
   setPivotPoint(0.5f, 0.5f);
}

k2dParticleEmitter::~k2dParticleEmitter()
{
   // Has to come before the blocks are deleted, because the live nodes lie inside them. It also
   // takes this emitter's particles out of the scene's count.
   freeAllParticles();
   // Nodes were allocated a block at a time, so they are deleted by block and never singly.
   for (k2dParticleNode* block : mBlocks)
      delete[] block;
   mBlocks.clear();
   mFreeList = nullptr;
   mGraphList.clear();
   mImageMap.reset();
}

//-----------------------------------------------------------------------------
// Set-up and control.

void k2dParticleEmitter::initialise(k2dParticleEffect* effect)
{
   mEffect = effect;
   // Cleared first so that a second call does not list the graphs twice. The records point into
   // mGraphs and own nothing.
   mGraphList.clear();
   for (U32 i = 0; i < GraphCount; i++)
   {
      addGraph(kGraphs[i].name, &mGraphs[i]);
      mGraphs[i].setOwnBounds(kGraphs[i].maxTime, kGraphs[i].minValue, kGraphs[i].maxValue, kGraphs[i].defaultValue);
   }
   // Puts the settings back to the constructor's values. Live particles, the paused and visible
   // flags and the collision status are not touched.
   mFixedAspect = true;
   setFixedForceAngle(0.0f);
   mFixedAngleOffset = 0.0f;
   mAlignAngleOffset = 0.0f;
   mRandomAngleOffset = 0.0f;
   mRandomArc = 360.0f;
   mOrientation = OrientFixed;
   mAlignKeepAligned = false;
   mEmitterType = TypePoint;
   setPivotPoint(0.5f, 0.5f);
   mUsingAnimation = false;
   mImageMap.reset();
   mLinkEmissionRotation = false;
   mIntenseParticles = false;
   mSingleParticle = false;
   mAttachPosition = false;
   mAttachRotation = false;
   mFirstInFront = false;
   mUseEffectEmission = true;
   mBlending = true;
   mSrcBlendFactor = GL_SRC_ALPHA;
   mDstBlendFactor = GL_ONE_MINUS_SRC_ALPHA;
}

k2dParticleEffect* k2dParticleEmitter::getEffect() const
{
   return mEffect.get();
}

k2dParticleEffect* k2dParticleEmitter::getListedBy() const
{
   // Held apart from mEffect: setting one leaves the other alone. Particle births and the scene's
   // count go by mEffect.
   return mListedBy.get();
}

void k2dParticleEmitter::setListedBy(k2dParticleEffect* effect)
{
   mListedBy = effect;
}

void k2dParticleEmitter::playEmitter(bool resetParticles)
{
   // Drops the fraction of a particle left from earlier emission and lets the limit warning appear
   // once more in this run.
   mEmissionRemainder = 0.0f;
   mLimitWarned = false;
   if (resetParticles)
      freeAllParticles();
   mPaused = false;
}

void k2dParticleEmitter::pauseEmitter()
{
   mPaused = true;
   // Normally the live particles stay when emission pauses; in single-particle mode they are
   // removed at once.
   if (mSingleParticle)
      freeAllParticles();
}

void k2dParticleEmitter::stopEmitter()
{
   freeAllParticles();
}

void k2dParticleEmitter::setVisible(bool visible)
{
   // Hiding discards the particles, so an emitter shown again starts with none.
   mVisible = visible;
   if (!visible)
      freeAllParticles();
}

void k2dParticleEmitter::setEmitterName(const char* name)
{
   // Null is stored as the empty name. When an effect is loaded, an emitter with an empty name is
   // given one from its position, so the third becomes "Emitter_2".
   mEmitterName = gStringTable->intern(name ? name : "");
}

//-----------------------------------------------------------------------------
// Graphs.

void k2dParticleEmitter::addGraph(const char* name, k2dGraphField* graph)
{
   mGraphList.push_back({gStringTable->intern(name), graph});
}

k2dGraphField* k2dParticleEmitter::findGraph(const char* name) const
{
   // Names in the list are interned as well, so equal names can be matched by comparing handles,
   // not characters.
   InternedString interned = gStringTable->intern(name ? name : "");
   for (const GraphRecord& record : mGraphList)
      if (record.name == interned)
         return record.graph;
   return nullptr;
}

void k2dParticleEmitter::selectGraph(const char* name)
{
   // An unknown name clears the selection, so later edits do not land on the graph chosen before.
   mSelectedGraph = findGraph(name);
   if (mSelectedGraph)
      mSelectedGraphName = gStringTable->intern(name);
   else
      Con::warn("k2dParticleEmitter::selectGraph() - Invalid Graph Selected! (%s)", name ? name : "");
}

//-----------------------------------------------------------------------------
// Settings.

void k2dParticleEmitter::setFixedForceAngle(F32 degrees)
{
   // A value that is not finite is refused before anything is stored, so the angle and its
   // direction stay in step.
   if (!K2D::finiteValues("k2dParticleEmitter::setFixedForceAngle()", {degrees}))
      return;
   mFixedForceAngle = degrees;
   const F32 radians = degrees * F32(M_PI) / 180.0f;
   // Zero degrees points along negative y: 0 gives (0, -1), 90 gives (1, 0) and 180 gives (0, 1),
   // apart from rounding.
   mFixedForceDirection = k2dVector(std::sin(radians), -std::cos(radians));
}

void k2dParticleEmitter::setPivotPoint(F32 x, F32 y)
{
   if (!K2D::finiteValues("k2dParticleEmitter::setPivotPoint()", {x, y}))
      return;
   mPivotPoint = k2dVector(x, y);
   // Corners of a unit square measured from the pivot. A pivot of (0.5, 0.5) gives corners at plus
   // and minus 0.5, and (0, 0) gives corners from 0 to 1. The corners have to be rebuilt whenever
   // the pivot changes.
   mParticleQuad[0] = k2dVector(-x, -y);
   mParticleQuad[1] = k2dVector(1.0f - x, -y);
   mParticleQuad[2] = k2dVector(1.0f - x, 1.0f - y);
   mParticleQuad[3] = k2dVector(-x, 1.0f - y);
}

bool k2dParticleEmitter::setImageMap(const char* name, U32 frame)
{
   if (!name || !name[0])
      return false;
   k2dImageMapDatablock* imageMap = dynamic_cast<k2dImageMapDatablock*>(Sim::lookupObject(name));
   if (!K2D::isValidDatablock(imageMap))
   {
      Con::warn("k2dParticleEmitter::setImageMap() - k2dImageMapDatablock Datablock is invalid! (%s)", name);
      return false;
   }
   // Frames count from 0, so an image map with 4 frames accepts 3 and refuses 4. All checks come
   // before the first assignment, so a refused call keeps the old image.
   if (frame >= imageMap->getFrameCount())
   {
      Con::warn("k2dParticleEmitter::setImageMap() - Invalid Frame #%d for k2dImageMapDatablock Datablock! (%s)",
                S32(frame), name);
      return false;
   }
   mUsingAnimation = false;
   mImageMapName = gStringTable->intern(name);
   mImageMap.set(imageMap);
   mImageMapFrame = frame;
   freeAllParticles();
   return true;
}

bool k2dParticleEmitter::setAnimationName(const char* name)
{
   const bool played = mAnimationController.playAnimation(name, false, -1, false);
   // The animation is recorded only if the controller accepted it; otherwise the emitter keeps its
   // present image or animation.
   if (played)
   {
      mUsingAnimation = true;
      mAnimationName = gStringTable->intern(name);
   }
   return played;
}

void k2dParticleEmitter::setSingleParticle(bool on)
{
   mSingleParticle = on;
   freeAllParticles();
}

void k2dParticleEmitter::setAttachPositionToEmitter(bool on)
{
   // Needed because the positions are converted below: a repeated call with the same value would
   // shift them a second time.
   if (on == mAttachPosition)
      return;
   mAttachPosition = on;
   k2dParticleEffect* effect = mEffect.get();
   if (!effect)
      return;
   // Attached particles hold positions relative to the effect, the others absolute ones. With the
   // effect at (10, 5), a particle at (12, 5) becomes (2, 0) when attached and returns to (12, 5)
   // when detached, so nothing jumps on screen.
   const k2dVector offset = effect->getPosition();
   for (k2dParticleNode* node = mLive.next; node != &mLive; node = node->next)
      node->position = on ? node->position - offset : node->position + offset;
}

void k2dParticleEmitter::setBlending(bool blending, S32 srcFactor, S32 dstFactor)
{
   mBlending = blending;
   mSrcBlendFactor = srcFactor;
   mDstBlendFactor = dstFactor;
}

//-----------------------------------------------------------------------------
// The pool.

void k2dParticleEmitter::growParticlePool()
{
   k2dParticleNode* block = V_NEW k2dParticleNode[NodesPerBlock];
   mBlocks.push_back(block);
   // Chains each node to the one after it; the last is joined to the old free list below. Blocks
   // are kept until the destructor, so node addresses stay valid.
   for (U32 i = 0; i + 1 < NodesPerBlock; i++)
      block[i].next = &block[i + 1];
   block[NodesPerBlock - 1].next = mFreeList;
   mFreeList = block;
}

// Moves a node from the free list to the live list and starts its particle. It checks no limit
// itself; particleRoom gives the number that may be created.
k2dParticleNode* k2dParticleEmitter::createParticle()
{
   // A particle's birth reads the owning effect.
   if (mEffect.isNull())
      return nullptr;
   if (!mFreeList)
      growParticlePool();
   k2dParticleNode* node = mFreeList;
   mFreeList = node->next;
   // Newest at the front, right after the sentinel.
   node->previous = &mLive;
   // The old first node is reached through mLive.next, so that pointer is overwritten last.
   node->next = mLive.next;
   mLive.next->previous = node;
   mLive.next = node;
   mLiveCount++;
   tallyParticles();
   // A reused node still holds its previous particle's values, and only its links have been set so
   // far. The rest is left to this call.
   configureParticle(node);
   return node;
}

// The node has to be live: freeing it twice would follow the null previous pointer. Its next
// pointer then leads into the free list, so a loop over live particles has to fetch the following
// node beforehand.
void k2dParticleEmitter::freeParticle(k2dParticleNode* node)
{
   node->previous->next = node->next;
   node->next->previous = node->previous;
   node->previous = nullptr;
   node->next = mFreeList;
   mFreeList = node;
   mLiveCount--;
   tallyParticles();
}

// Keeps the scene's total in step with this emitter. mTallied is the share that mTallyScene now
// counts, and only differences are sent. If an emitter with 30 particles changes scene, the old
// scene gets -30 and the new one +30.
void k2dParticleEmitter::tallyParticles()
{
   k2dParticleEffect* effect = mEffect.get();
   k2dSceneGraph* scene = effect ? effect->getSceneGraph() : nullptr;
   k2dSceneGraph* counted = mTallyScene.get();
   if (counted != scene)
   {
      // (A scene deleted meanwhile took its count with it.)
      if (counted)
         counted->addLiveParticles(-S32(mTallied));
      mTallyScene = scene;
      mTallied = 0;
   }
   if (scene && mTallied != mLiveCount)
   {
      // Signed, since the difference may be negative: 12 tallied and 10 alive sends -2.
      scene->addLiveParticles(S32(mLiveCount) - S32(mTallied));
      mTallied = mLiveCount;
   }
}

U32 k2dParticleEmitter::particleRoom(U32 wanted, const char* operation)
{
   // Brings the scene's count and mTallyScene up to date before both are read below.
   tallyParticles();
   // The comparison keeps the unsigned subtraction from wrapping when the count is at the limit or
   // above.
   U32 room = mLiveCount < MaxLiveParticles ? MaxLiveParticles - mLiveCount : 0;
   const k2dSceneGraph* scene = mTallyScene.get();
   const U32 sceneLive = scene ? scene->getLiveParticleCount() : 0;
   if (scene)
      room = std::min(room, sceneLive < MaxSceneParticles ? MaxSceneParticles - sceneLive : 0u);
   // Warns once until playEmitter clears the flag. With room for 200 in the emitter but 50 in the
   // scene, a wish for 80 warns and returns 50.
   if (room < wanted && !mLimitWarned)
   {
      mLimitWarned = true;
      Con::warn("k2dParticleEmitter::%s() - Particle limit reached (%u live in emitter '%s', %u in its scene; at "
                "most %u and %u)! Particles are held back until some have died.",
                operation, mLiveCount, mEmitterName, sceneLive, MaxLiveParticles, MaxSceneParticles);
   }
   return std::min(room, wanted);
}

void k2dParticleEmitter::freeAllParticles()
{
   // Starts from the front each time, because freeParticle changes the freed node's next pointer.
   while (mLive.next != &mLive)
      freeParticle(mLive.next);
}
