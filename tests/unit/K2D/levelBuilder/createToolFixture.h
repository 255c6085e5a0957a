// The level-builder screen with media for the create tools, generated in
// the test's folder: image maps (one 128 x 128 frame; 64 x 32 cells of a
// 128 x 64 sheet), and mouse gestures with modifier keys held.
#pragma once

#include "levelBuilderFixture.h"

#include "K2D/levelBuilder/levelBuilderCreateTool.h"
#include "K2D/levelBuilder/levelBuilderObjectCreateTools.h"
#include "core/resManager.h"
#include "qgl/gBitmap.h"

#include <filesystem>

namespace lbtest
{
   class CreateToolTest : public LevelBuilderTest
   {
   protected:
      void SetUp() override
      {
         LevelBuilderTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         GBitmap::registerResourceTypes();
         std::filesystem::create_directories("game");
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 0;");
         offscreen::writePng("game/ctsquare.png", 128, 128, [](U32, U32) { return ColorI(200, 60, 60, 255); });
         offscreen::writePng("game/ctsheet.png", 128, 64,
                             [](U32 x, U32 y) { return ColorI(U8(x), U8(y * 2), 120, 255); });
         // The resource manager finds files present when its paths are set.
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
         eval("datablock k2dImageMapDatablock(CtSquareMap) { imageName = \"game/ctsquare\"; imageMode = FULL; };"
              "datablock k2dImageMapDatablock(CtSheetMap) { imageName = \"game/ctsheet\"; cellWidth = 64; "
              "cellHeight = 32; };");
         ASSERT_TRUE(Sim::findObject("CtSquareMap") && Sim::findObject("CtSheetMap"));
         edit->setLastWindow(window);
      }

      // A tool made by script, registered with the scene edit and active.
      template <class T>
      T* activeTool(const char* className, const char* name, const std::string& setUp = "")
      {
         eval(std::string("new ") + className + "(" + name + "); LbEdit.addTool(" + name + ");" + setUp +
              "LbEdit.setActiveTool(" + name + ");");
         T* made = dynamic_cast<T*>(Sim::findObject(name));
         EXPECT_TRUE(made && made->isActive()) << name;
         return made;
      }

      void moveWith(const Point2I& p, U8 modifiers)
      {
         MouseMoveEventData m;
         m.x = p.x;
         m.y = p.y;
         m.modifiers = modifiers;
         canvas->dispatchMouseMove(&m);
      }
      void press(F32 x, F32 y, U8 modifiers = 0)
      {
         moveWith(at(x, y), modifiers);
         button(KEY_BUTTON0, SI_MAKE, modifiers);
      }
      void release(U8 modifiers = 0) { button(KEY_BUTTON0, SI_BREAK, modifiers); }
      void click(F32 x, F32 y, U8 modifiers = 0)
      {
         press(x, y, modifiers);
         release(modifiers);
      }
      // A drag in steps with the modifiers held throughout.
      void dragWith(F32 x0, F32 y0, F32 x1, F32 y1, U8 modifiers, int steps = 4)
      {
         press(x0, y0, modifiers);
         for (int i = 1; i <= steps; i++)
            moveWith(at(x0 + (x1 - x0) * F32(i) / F32(steps), y0 + (y1 - y0) * F32(i) / F32(steps)), modifiers);
         release(modifiers);
      }

      // The objects of the scene, in its order.
      std::vector<k2dSceneObject*> sceneObjects() const
      {
         std::vector<k2dSceneObject*> list;
         for (k2dSceneObject* o = graph->firstObject(); o && o != graph->getListHead(); o = o->mSceneNext)
            list.push_back(o);
         return list;
      }
      // The one object the scene holds besides those it held before.
      k2dSceneObject* newestObject(const std::vector<k2dSceneObject*>& before) const
      {
         k2dSceneObject* found = nullptr;
         for (k2dSceneObject* o : sceneObjects())
            if (std::find(before.begin(), before.end(), o) == before.end())
            {
               EXPECT_EQ(found, nullptr) << "more than one new object";
               found = o;
            }
         return found;
      }
      UndoManager* history() { return edit->getUndoManager(); }
   };
}
