// Scene drawing on a real GL context (SDL's offscreen driver with Mesa),
// read back from the back buffer: layer order, sort modes, draw-order
// commands, blend state and the debug overlays.
#include "k2dTestUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// A scene object that fills its box with its blend colour.
class k2dTestQuad : public k2dSceneObject
{
   typedef k2dSceneObject Parent;

public:
   DECLARE_CONOBJECT(k2dTestQuad);

   void renderObject(const RectF& viewPort, const RectF& viewIntersection) override
   {
      applyBlendState();
      glBegin(GL_QUADS);
      for (U32 i = 0; i < 4; i++)
         glVertex2f(mWorldCorners[i].x, mWorldCorners[i].y);
      glEnd();
      renders++;
      if (drawLog)
         drawLog->push_back(this);
      Parent::renderObject(viewPort, viewIntersection);
   }

   U32 renders = 0;
   // Where every quad drawn is noted, in drawing order, when set.
   static std::vector<k2dSceneObject*>* drawLog;
};

std::vector<k2dSceneObject*>* k2dTestQuad::drawLog = nullptr;

IMPLEMENT_CONOBJECT(k2dTestQuad);

namespace
{
   const S32 kWidth = 640;
   const S32 kHeight = 480;

   struct SceneRgb
   {
      S32 r, g, b;
      bool operator==(const SceneRgb& o) const { return r == o.r && g == o.g && b == o.b; }
   };

   std::ostream& operator<<(std::ostream& out, const SceneRgb& c)
   {
      return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
   }

   const SceneRgb kSceneRed{255, 0, 0};
   const SceneRgb kSceneGreen{0, 255, 0};
   const SceneRgb kSceneBlue{0, 0, 255};
   const SceneRgb kSceneBlack{0, 0, 0};

   class SceneDrawFixture : public k2dtest::SceneFixture
   {
   protected:
      void SetUp() override
      {
         SceneFixture::SetUp();
         offscreen::useOffscreenDriver(mDir.path());
         ASSERT_EQ(offscreen::createWindowedCanvas("Scene drawing"), "1");
         // World units are pixels, y down as in the scene.
         glViewport(0, 0, kWidth, kHeight);
         glMatrixMode(GL_PROJECTION);
         glLoadIdentity();
         glOrtho(0, kWidth, kHeight, 0, -1, 1);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         glDisable(GL_TEXTURE_2D);
         graph = makeBareGraph();
      }

      void TearDown() override
      {
         offscreen::closeCanvas();
         SceneFixture::TearDown();
      }

      k2dTestQuad* quad(F32 x, F32 y, F32 size, const SceneRgb& colour, S32 layer = 0)
      {
         k2dTestQuad* q = makeObject<k2dTestQuad>(graph, x, y);
         q->setSize(Point2F(size, size));
         q->setLayer(layer);
         q->setBlendColour(ColorF(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1.0f));
         q->updateSpatialConfig(true);
         return q;
      }

      // Draws the whole window's view onto black.
      void draw(U32 layerMask = 0xFFFFFFFFu, U32 groupMask = 0xFFFFFFFFu)
      {
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT);
         graph->drawScene(RectF(0, 0, kWidth, kHeight), layerMask, groupMask, &stats);
      }

      // The colour at a world point.
      SceneRgb at(S32 x, S32 y)
      {
         GLubyte p[4] = {};
         glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
         return {p[0], p[1], p[2]};
      }

      testutil::ScopedTempDir mDir;
      k2dSceneGraph* graph = nullptr;
      k2dDebugStats stats;
      U32 lastSearches = 0;
   };
}

TEST_F(SceneDrawFixture, K2DLayersDrawFarToNearAndObjectsWaitForTheirFirstUpdate)
{
   k2dTestQuad* near = quad(100, 100, 40, kSceneGreen, 0);
   k2dTestQuad* far = quad(100, 100, 40, kSceneRed, 5);

   // Neither has been updated yet: nothing is drawn, but both were seen.
   draw();
   EXPECT_EQ(at(100, 100), kSceneBlack);
   EXPECT_EQ(stats.potentialRenders, 2u);
   EXPECT_EQ(stats.actualRenders, 0u);

   graph->processFrame(0.01f);
   draw();
   EXPECT_EQ(at(100, 100), kSceneGreen);
   EXPECT_EQ(stats.actualRenders, 2u);
   EXPECT_FLOAT_EQ(stats.renderHitPercent, 100.0f);

   // Layer 0 masked out: the far object shows.
   draw(~1u);
   EXPECT_EQ(at(100, 100), kSceneRed);
   EXPECT_EQ(near->renders, 1u);
   EXPECT_EQ(far->renders, 2u);

   // Blending off draws opaque white whatever the colour.
   near->setBlendingStatus(false);
   draw();
   EXPECT_EQ(at(100, 100), (SceneRgb{255, 255, 255}));

   // After the scene, blending is off and the colour opaque white.
   near->setBlendingStatus(true);
   draw();
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   GLfloat colour[4] = {};
   glGetFloatv(GL_CURRENT_COLOR, colour);
   EXPECT_FLOAT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);

   // An empty view draws nothing and counts 100 percent.
   glClear(GL_COLOR_BUFFER_BIT);
   graph->drawScene(RectF(1000, 1000, 10, 10), ~0u, ~0u, &stats);
   EXPECT_EQ(stats.potentialRenders, 0u);
   EXPECT_FLOAT_EQ(stats.renderHitPercent, 100.0f);
}

TEST_F(SceneDrawFixture, K2DSortModesOrderByTheSortKey)
{
   // The upper object is added last, so the normal order puts it on top;
   // the y sort puts the lower one (larger y) on top instead.
   k2dTestQuad* lower = quad(200, 120, 40, kSceneBlue, 2);
   k2dTestQuad* upper = quad(200, 100, 40, kSceneGreen, 2);
   graph->processFrame(0.01f);
   const S32 overlapY = 110;

   draw();
   EXPECT_EQ(at(200, overlapY), kSceneGreen);

   struct Case
   {
      const char* mode;
      SceneRgb top;
   } cases[] = {{"Y Axis", kSceneBlue}, {"-Y Axis", kSceneGreen}, {"y axis", kSceneBlue}, {"Normal", kSceneGreen}};
   for (const Case& c : cases)
   {
      graph->setFieldText(gStringTable->intern("layerSortMode2"), nullptr, c.mode);
      draw();
      EXPECT_EQ(at(200, overlapY), c.top) << c.mode;
   }

   // The sort point moves the key: the upper object's bottom edge (sort
   // point y = 1) lies below the lower object's top edge (y = -1).
   graph->setFieldText(gStringTable->intern("layerSortMode2"), nullptr, "Y Axis");
   upper->setSortPoint(Point2F(0.0f, 1.0f));
   lower->setSortPoint(Point2F(0.0f, -1.0f));
   draw();
   EXPECT_EQ(at(200, overlapY), kSceneGreen);
   EXPECT_EQ(stats.sortedObjects, 2u);

   // X axis keys, and layer sorting switched off (list order = found order).
   graph->setFieldText(gStringTable->intern("layerSortMode2"), nullptr, "-X Axis");
   EXPECT_STREQ(graph->getFieldText(gStringTable->intern("layerSortMode2"), nullptr), "-X Axis");
   graph->setFieldText(gStringTable->intern("UseLayerSorting"), nullptr, "0");
   draw();
   EXPECT_EQ(stats.sortedObjects, 0u);
}

// Layers of hundreds of objects, keys all distinct or with many ties, in
// every sort mode: the drawing order is the found order (sorting off) sorted
// by the comparison sort on each object's key, ties included.
TEST_F(SceneDrawFixture, K2DLargeLayersDrawInTheComparisonSortsOrder)
{
   std::vector<k2dSceneObject*> log;
   k2dTestQuad::drawLog = &log;
   std::mt19937 random(5);
   std::uniform_int_distribution<int> px(10, kWidth - 10), py(10, kHeight - 10);
   std::vector<k2dTestQuad*> quads;
   for (U32 i = 0; i < 300; i++)
   {
      const bool tied = i % 2 == 1;
      const F32 y = tied ? F32(100 + 50 * (i % 3)) : F32(py(random)) + F32(i) * 0.001f;
      quads.push_back(quad(F32(px(random)), y, 6.0f + F32(i % 7), kSceneRed, 4));
      // Sort points spread the x keys too, with ties among the odd ones.
      quads.back()->setSortPoint(Point2F(tied ? 0.0f : F32(i % 5) * 0.25f - 0.5f, 0.0f));
      quads.back()->updateSpatialConfig(true);
   }
   graph->processFrame(0.01f);

   const auto keyOf = [](const char* mode, k2dSceneObject* o) -> F32 {
      if (mode[0] == 'N')
         return F32(o->mSceneOrderKey);
      const bool y = std::strchr(mode, 'Y') != nullptr;
      const F32 position = y ? o->getPosition().y : o->getPosition().x;
      const F32 point = y ? o->getSortPoint().y : o->getSortPoint().x;
      const F32 half = y ? o->getPhysics().getHalfSize().y : o->getPhysics().getHalfSize().x;
      return position + point * half;
   };
   for (const char* mode : {"Y Axis", "X Axis", "-Y Axis", "-X Axis", "Normal"})
   {
      SCOPED_TRACE(mode);
      graph->setFieldText(gStringTable->intern("layerSortMode4"), nullptr, mode);
      graph->setFieldText(gStringTable->intern("UseLayerSorting"), nullptr, "0");
      log.clear();
      draw();
      ASSERT_EQ(log.size(), quads.size());
      struct Keyed
      {
         F32 key;
         k2dSceneObject* object;
      };
      std::vector<Keyed> expected;
      for (k2dSceneObject* o : log)
         expected.push_back({keyOf(mode, o), o});
      const bool descending = mode[0] == '-';
      std::sort(expected.begin(), expected.end(), [descending](const Keyed& a, const Keyed& b) {
         return descending ? a.key > b.key : a.key < b.key;
      });

      graph->setFieldText(gStringTable->intern("UseLayerSorting"), nullptr, "1");
      log.clear();
      draw();
      ASSERT_EQ(log.size(), expected.size());
      U32 differing = 0;
      for (size_t i = 0; i < log.size(); i++)
         differing += log[i] != expected[i].object;
      EXPECT_EQ(differing, 0u);
   }
   k2dTestQuad::drawLog = nullptr;
}

TEST_F(SceneDrawFixture, K2DRepeatedDrawsOfAStillSceneFollowEveryChange)
{
   // A draw of the same view with nothing changed takes the last query's
   // answer: after each change below the next draw must still show what a
   // brute-force look at every object gives (and count the same bins).
   std::vector<k2dSceneObject*> log;
   k2dTestQuad::drawLog = &log;
   std::mt19937 random(11);
   std::uniform_int_distribution<int> px(-200, kWidth + 200), py(-200, kHeight + 200);
   std::vector<SimObjectPtr<k2dTestQuad>> quads;
   for (U32 i = 0; i < 200; i++)
      quads.push_back(quad(F32(px(random)) + F32(i) * 0.001f, F32(py(random)) + F32(i) * 0.002f, 4.0f + F32(i % 9),
                           kSceneRed, S32(i % 4)));
   for (U32 layer = 0; layer < 4; layer++)
      graph->setLayerSortMode(layer, k2dSceneGraph::SortYAxis);
   graph->processFrame(0.01f);

   const RectF wholeView(0, 0, kWidth, kHeight);
   const auto overlaps = [](const RectF& a, const RectF& b) {
      RectF r = a;
      return r.intersect(b);
   };
   const auto expected = [&](const RectF& view, U32 groupMask) {
      std::vector<k2dSceneObject*> shown;
      for (const SimObjectPtr<k2dTestQuad>& q : quads)
         if (q && q->getSceneGraph() == graph && q->getEnabled() && q->getVisible() && !q->mSafeDeletePending &&
             q->mHasIntegrated && (q->mGroupMask & groupMask) && overlaps(view, q->mBinBounds) &&
             overlaps(view, q->getWorldBoundingRect()))
            shown.push_back(q);
      std::sort(shown.begin(), shown.end(), [](k2dSceneObject* a, k2dSceneObject* b) {
         return a->getLayer() != b->getLayer() ? a->getLayer() > b->getLayer()
                                               : a->getPosition().y < b->getPosition().y;
      });
      return shown;
   };
   const auto drawAndCheck = [&](const char* what, const RectF& view = RectF(0, 0, kWidth, kHeight),
                                 U32 groupMask = 0xFFFFFFFFu) {
      SCOPED_TRACE(what);
      for (U32 round = 0; round < 2; round++)   // the second draw finds nothing changed
      {
         log.clear();
         graph->getDebugStats().binSearches = 0;
         graph->drawScene(view, 0xFFFFFFFFu, groupMask, &stats);
         const U32 searches = graph->getDebugStats().binSearches;
         EXPECT_EQ(log, expected(view, groupMask)) << "round " << round;
         EXPECT_GT(searches, 0u);
         if (round == 1)
         {
            EXPECT_EQ(searches, lastSearches);
         }
         lastSearches = searches;
      }
   };
   k2dTestQuad* inView = nullptr;
   k2dTestQuad* outOfView = nullptr;
   for (const SimObjectPtr<k2dTestQuad>& q : quads)
   {
      const bool inside = overlaps(wholeView, q->mBinBounds);
      if (inside && !inView)
         inView = q;
      if (!inside && !outOfView)
         outOfView = q;
   }
   ASSERT_TRUE(inView && outOfView);

   drawAndCheck("as built");
   inView->setPosition(Point2F(inView->getPosition().x + 0.5f, F32(kHeight) - inView->getPosition().y));
   graph->processFrame(0.01f);   // the bins follow at the next update
   drawAndCheck("moved across the view, past others");
   outOfView->setPosition(Point2F(320, 241.5f));
   graph->processFrame(0.01f);   // the bins follow at the next update
   drawAndCheck("moved into the view");
   outOfView->setPosition(Point2F(-500, -500));
   graph->processFrame(0.01f);   // the bins follow at the next update
   drawAndCheck("moved out again");
   inView->setEnabled(false);
   drawAndCheck("disabled");
   inView->setEnabled(true);
   drawAndCheck("enabled again");
   inView->setVisible(false);
   drawAndCheck("hidden");
   inView->setVisible(true);
   drawAndCheck("shown again");
   inView->setLayer(3 - inView->getLayer());
   drawAndCheck("on another layer");
   drawAndCheck("group 7 left out", wholeView, ~(1u << 7));
   inView->setGroup(7);
   drawAndCheck("in group 7", wholeView, ~(1u << 7));
   k2dTestQuad* added = quad(100.25f, 100.25f, 8, kSceneGreen, 2);
   quads.push_back(added);
   drawAndCheck("added, not yet updated");
   graph->processFrame(0.01f);
   drawAndCheck("added and updated");
   added->safeDelete();
   drawAndCheck("waiting to be deleted");
   graph->processFrame(0.01f);
   drawAndCheck("deleted");
   quads[5]->removeFromScene();
   drawAndCheck("taken out of the scene");
   quads[6]->dispose();
   drawAndCheck("deleted at once");
   // A view whose edges lie inside bins: an object crosses its edge
   // without leaving its bin.
   const RectF offGrid(105, 105, 203, 151);
   k2dTestQuad* edge = quad(102, 150.5f, 4, kSceneBlue, 1);
   quads.push_back(edge);
   graph->processFrame(0.01f);
   drawAndCheck("another view", offGrid);
   const U32 bin = edge->mBinRange[0];
   edge->setPosition(Point2F(106, 150.5f));
   graph->processFrame(0.01f);
   EXPECT_EQ(edge->mBinRange[0], bin);
   drawAndCheck("over the view's edge inside its bin", offGrid);
   drawAndCheck("the first view again");
   k2dTestQuad::drawLog = nullptr;
}

TEST_F(SceneDrawFixture, K2DDrawOrderCommandsChangeWhatIsOnTop)
{
   k2dTestQuad* red = quad(300, 200, 40, kSceneRed, 3);
   k2dTestQuad* green = quad(300, 200, 40, kSceneGreen, 3);
   quad(300, 200, 40, kSceneBlue, 3);
   graph->processFrame(0.01f);
   draw();
   EXPECT_EQ(at(300, 200), kSceneBlue);

   EXPECT_TRUE(graph->setLayerDrawOrder(red, k2dSceneGraph::drawOrderCommandFromName("front")));
   draw();
   EXPECT_EQ(at(300, 200), kSceneRed);
   // Already in front: nothing to do.
   EXPECT_FALSE(graph->setLayerDrawOrder(red, k2dSceneGraph::DrawOrderFront));

   EXPECT_TRUE(graph->setLayerDrawOrder(red, k2dSceneGraph::DrawOrderBackward));
   draw();
   EXPECT_EQ(at(300, 200), kSceneBlue);   // order now green, red, blue

   EXPECT_TRUE(graph->setLayerDrawOrder(green, k2dSceneGraph::DrawOrderForward));
   EXPECT_TRUE(graph->setLayerDrawOrder(green, k2dSceneGraph::DrawOrderForward));
   draw();
   EXPECT_EQ(at(300, 200), kSceneGreen);

   EXPECT_TRUE(graph->setLayerDrawOrder(green, k2dSceneGraph::DrawOrderBack));
   EXPECT_FALSE(graph->setLayerDrawOrder(green, k2dSceneGraph::DrawOrderBackward));
   draw();
   EXPECT_EQ(at(300, 200), kSceneBlue);

   EXPECT_EQ(k2dSceneGraph::drawOrderCommandFromName("SIDEWAYS"), k2dSceneGraph::DrawOrderInvalid);

   // Scene level: an object alone on layer 8 goes forward through the empty
   // layers until it passes the objects of layer 3.
   k2dTestQuad* yellow = quad(300, 200, 40, SceneRgb{255, 255, 0}, 8);
   graph->processFrame(0.01f);
   draw();
   EXPECT_EQ(at(300, 200), kSceneBlue);
   EXPECT_TRUE(graph->setSceneDrawOrder(yellow, k2dSceneGraph::DrawOrderForward));
   EXPECT_EQ(yellow->getLayer(), 3);
   draw();
   EXPECT_EQ(at(300, 200), kSceneBlue);   // passed only the backmost one
   EXPECT_TRUE(graph->setSceneDrawOrder(yellow, k2dSceneGraph::DrawOrderFront));
   EXPECT_EQ(yellow->getLayer(), 0);
   draw();
   EXPECT_EQ(at(300, 200), (SceneRgb{255, 255, 0}));

   // Alone on layer 0 it cannot go further forward.
   EXPECT_FALSE(graph->setSceneDrawOrder(yellow, k2dSceneGraph::DrawOrderForward));
   EXPECT_TRUE(graph->setSceneDrawOrder(yellow, k2dSceneGraph::DrawOrderBack));
   EXPECT_EQ(yellow->getLayer(), 31);
   draw();
   EXPECT_EQ(at(300, 200), kSceneBlue);

   // An object of another scene is refused with the message.
   k2dSceneGraph* other = makeBareGraph();
   k2dTestQuad* stranger = makeObject<k2dTestQuad>(other, 0, 0);
   contest::CapturedOutput out;
   EXPECT_FALSE(graph->setLayerDrawOrder(stranger, k2dSceneGraph::DrawOrderFront));
   EXPECT_TRUE(out.saw(std::string("k2dSceneGraph::setLayerDrawOrder - Selected object is not in specified scene! '") +
                       stranger->idText() + "'."));
}

TEST_F(SceneDrawFixture, K2DDebugOverlaysDrawInTheirColours)
{
   // Turned by 45 degrees, the box's corners and its world rectangle part.
   k2dSceneObject* box = makeObject<k2dSceneObject>(graph, 320, 240);
   box->setSize(Point2F(100, 100));
   box->setRotation(45.0f);
   box->updateSpatialConfig(true);
   graph->processFrame(0.01f);
   const RectF& rect = box->getWorldBoundingRect();
   const S32 rectLeft = S32(rect.point.x + 0.5f);
   // The middle of the turned box's upper right edge, inside the rectangle.
   const S32 edgeX = 355, edgeY = 205;

   // Mask 1 alone (statistics) draws no overlay.
   graph->setDebugMask(1);
   draw();
   EXPECT_EQ(at(rectLeft, 240), kSceneBlack);

   auto litWith = [&](S32 x, S32 y, const SceneRgb& colour) {
      for (S32 dy = -1; dy <= 1; dy++)
         for (S32 dx = -1; dx <= 1; dx++)
            if (at(x + dx, y + dy) == colour)
               return true;
      return false;
   };

   // The scene's mask alone switches the box overlay on for the object.
   graph->setDebugMask(1 | k2dSceneObject::DebugBoundingBox);
   draw();
   EXPECT_TRUE(litWith(rectLeft, 200, SceneRgb{0, 128, 128}));
   EXPECT_TRUE(litWith(edgeX, edgeY, SceneRgb{0, 255, 255}));
   EXPECT_FALSE(litWith(320, 240, SceneRgb{0, 128, 128}));

   // The object's own mask: the sort point cross at the centre.
   graph->setDebugMask(0);
   box->setDebugOn(k2dSceneObject::DebugSortPoint);
   draw();
   EXPECT_TRUE(litWith(320, 240, SceneRgb{128, 0, 128}));
   EXPECT_FALSE(litWith(rectLeft, 200, SceneRgb{0, 128, 128}));

   // Contact history recording follows its overlay.
   box->setDebugOn(k2dSceneObject::DebugContactHistory);
   draw();
   EXPECT_TRUE(box->getPhysics().getContactHistoryEnabled());
   box->getPhysics().getContactHistory().push_back(k2dCollisionStatus());
   box->setDebugOff(k2dSceneObject::DebugContactHistory);
   draw();
   EXPECT_FALSE(box->getPhysics().getContactHistoryEnabled());
   EXPECT_TRUE(box->getPhysics().getContactHistory().empty());

   // Collision bounds only while collision is active and not suppressed.
   box->setDebugOff(k2dSceneObject::DebugSortPoint);
   box->setDebugOn(k2dSceneObject::DebugCollisionBounds);
   draw();
   EXPECT_FALSE(litWith(rectLeft, 240, kSceneGreen));
   box->setCollisionActive(true, false);
   draw();
   EXPECT_TRUE(litWith(rectLeft, 240, kSceneGreen));
   box->setCollisionSuppress(true);
   draw();
   EXPECT_FALSE(litWith(rectLeft, 240, kSceneGreen));
}
