// Debug drawing of physics records and the maximum texture size, on a real
// GL context (SDL's offscreen driver with Mesa), read back from the back
// buffer.
#include <gtest/gtest.h>

#include "unit/console/consoleTestUtil.h"
#include "testUtil.h"
#include "unit/offscreenTestUtil.h"

#include "K2D/k2dPhysics.h"
#include "console/simBase.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "qgl/qgl.h"

#include <cstdlib>
#include <string>

namespace
{
   struct DebugPixel
   {
      GLubyte r, g, b;
   };

   DebugPixel readDebugPixel(S32 x, S32 y)
   {
      GLubyte p[4] = {};
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      return {p[0], p[1], p[2]};
   }

   // True when any pixel of the 3x3 block around (x, y) is lit in the
   // channel (0 red, 1 green).
   bool litNear(S32 x, S32 y, int channel)
   {
      for (S32 dy = -1; dy <= 1; dy++)
         for (S32 dx = -1; dx <= 1; dx++)
         {
            DebugPixel p = readDebugPixel(x + dx, y + dy);
            if ((channel == 0 ? p.r : p.g) > 200)
               return true;
         }
      return false;
   }

   void clearToBlack()
   {
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
   }
}

TEST(K2DDebugDraw, OutlinesAndContactHistoryOnTheScreen)
{
   contest::ensureConsole();
   testutil::ScopedTempDir dir;
   offscreen::useOffscreenDriver(dir.path());
   Sim::startSim();

   // Without a GL context there is no texture size to report.
   EXPECT_EQ(contest::call({"getK2DMaxTextureSize"}), "0");

   ASSERT_EQ(offscreen::createWindowedCanvas("Debug drawing"), "1");
   EXPECT_GT(std::atoi(contest::call({"getK2DMaxTextureSize"}).c_str()), 0);

   glViewport(0, 0, 640, 480);
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   glOrtho(0, 640, 0, 480, -1, 1);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   glDisable(GL_TEXTURE_2D);

   // A 100x100 box at (320, 240): its edges run through y 190 and 290; its
   // superscribed circle (radius 70.7) passes above the top edge's middle.
   k2dPhysics p;
   p.setupForOwner(nullptr, nullptr);
   p.setSize(k2dVector(100, 100));
   p.setPosition(k2dVector(320, 240));

   struct Case
   {
      S32 mode;
      bool polygonEdge, circleTop;
   } cases[] = {
      {k2dPhysics::DetectPolygon, true, false},
      {k2dPhysics::DetectCircle, false, true},
      {k2dPhysics::DetectFull, true, true},
      {k2dPhysics::DetectCustom, false, false},
   };
   for (const Case& c : cases)
   {
      p.setCollisionDetection(c.mode);
      clearToBlack();
      glColor3f(0.0f, 1.0f, 0.0f);
      p.drawCollisionOutline();
      EXPECT_EQ(litNear(320, 190, 1), c.polygonEdge) << c.mode;
      EXPECT_EQ(litNear(320, 240 + 71, 1), c.circleTop) << c.mode;
      EXPECT_FALSE(litNear(320, 240, 1)) << c.mode;
   }

   // The contact history: red through overlaps, green through contacts.
   k2dCollisionStatus overlap;
   overlap.overlapped = true;
   overlap.contactCount = 2;
   overlap.sourceContacts[0] = k2dVector(100, 100);
   overlap.sourceContacts[1] = k2dVector(200, 100);
   p.getContactHistory().push_back(overlap);
   clearToBlack();
   p.drawContactHistory();
   EXPECT_TRUE(litNear(150, 100, 0));
   EXPECT_FALSE(litNear(150, 100, 1));

   offscreen::closeCanvas();
   Sim::stopSim();
}
