// Every script method and field of every 2D scene class, walked from the
// class registry with numbers no value may hold in each argument position
// (see numberWalk.h), on a level with one object of every kind shown in a
// scene window; the level then saves and loads whole. Split by family so
// the runs go side by side.
#include "unit/gui/controls/controlsFixture.h"
#include "unit/numberWalk.h"

#include "K2D/k2dSceneGraph.h"
#include "K2D/k2dSceneObject.h"
#include "K2D/k2dSceneWindow.h"

namespace
{
   // What the walk leaves out, and why.
   const std::vector<numberwalk::LeftOut> kK2DWalkLeftOut = {
      {"k2dSceneGraph", "loadScene", "opens a file named by its argument"},
      {"k2dSceneGraph", "saveScene", "writes a file named by its argument"},
      {"k2dSceneGraph", "clearScene", "deletes the level the walk stands on"},
      {"k2dSceneObject", "safeDelete", "deletes the object"},
      {"k2dSceneObject", "saveCopy", "writes a file named by its argument"},
      {"k2dSceneObject", "loadCopy", "opens a file named by its argument"},
      {"k2dTileLayer", "loadTileLayer", "opens a file named by its argument"},
      {"k2dTileLayer", "saveTileLayer", "writes a file named by its argument"},
      {"k2dTileMap", "loadTileMap", "opens a file named by its argument"},
      {"k2dTileMap", "saveTileMap", "writes a file named by its argument"},
      {"k2dParticleEffect", "loadEffect", "opens a file named by its argument"},
      {"k2dParticleEffect", "saveEffect", "writes a file named by its argument"},
      {"k2dParticleEffect", "removeEmitter", "deletes an emitter"},
      {"k2dParticleEffect", "clearEmitters", "deletes the emitters"},
      {"k2dParticleEmitter", "loadEmitter", "opens a file named by its argument"},
      {"k2dParticleEmitter", "saveEmitter", "writes a file named by its argument"},
      {"k2dShape3D", "setShape", "opens a file named by its argument"},
      {"k2dShape3D", "setSkin", "opens a file named by its argument"},
   };
   // Getters not read back: they make or change what they report.
   const std::vector<numberwalk::LeftOut> kK2DWalkGetterLeftOut = {};

   class K2DNumberWalk : public ctltest::ControlsTest
   {
   protected:
      K2DNumberWalk() : ctltest::ControlsTest(320, 240) {}

      void SetUp() override
      {
         ctltest::ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         Con::evalString("$pref::K2D::warnSceneOccupancy = false;");
         ctltest::writePng("game/walkcells.png", 64, 32,
                             [](U32 x, U32 y) { return ColorI(U8(x * 4), U8(y * 8), 90, 255); });
         Con::evalString(
            "datablock k2dImageMapDatablock(NWCells) { imageName = \"game/walkcells\"; cellWidth = 16; cellHeight = 16; };"
            "datablock k2dAnimationDatablock(NWRun) { imageMap = NWCells; animationFrames = \"0 1 2\"; animationTime = 1; };"
            "datablock k2dChunkedImageDatablock(NWBackdrop) { imageName = \"game/walkcells\"; };"
            "new k2dSceneGraph(NWGraph);"
            "new k2dSceneWindow(NWWindow) { Position = \"0 0\"; Extent = \"320 240\"; };"
            "NWWindow.setSceneGraph(NWGraph);");
         graph = dynamic_cast<k2dSceneGraph*>(Sim::findObject("NWGraph"));
         ASSERT_NE(graph, nullptr);
         Sim::rootGroup()->addObject(graph);
         window = dynamic_cast<k2dSceneWindow*>(Sim::findObject("NWWindow"));
         ASSERT_NE(window, nullptr);
         content->addObject(window);
      }

      // An object of exactly that class on the level, or null.
      SimObject* receiverOf(AbstractClassRep* rep)
      {
         const std::string name = rep->getClassName();
         if (name == "k2dSceneGraph")
            return graph;
         if (name == "k2dSceneWindow")
            return window;
         if (name == "k2dTileMap")
            return Sim::findObject(contest::eval("return NWGraph.getGlobalTileMap();").c_str());
         if (name == "k2dTileLayer")
            return Sim::findObject(contest::eval("return NWGraph.getGlobalTileMap().createTileLayer(4, 4, 8, 8);").c_str());
         if (name == "k2dParticleEmitter")
            return Sim::findObject(contest::eval("new k2dParticleEffect(NWEffect); NWGraph.addToScene(NWEffect);"
                                                 "NWEffect.setPosition(5, 5); return NWEffect.addEmitter();")
                                      .c_str());
         const std::string objectName = "NW_" + name;
         // A field of its own: a datablock's body is never empty.
         std::string fields = "walked = 1;";
         if (name == "k2dImageMapDatablock")
            fields = "imageName = \"game/walkcells\"; cellWidth = 16; cellHeight = 16;";
         else if (name == "k2dChunkedImageDatablock")
            fields = "imageName = \"game/walkcells\";";
         else if (name == "k2dAnimationDatablock")
            fields = "imageMap = NWCells; animationFrames = \"0 1\"; animationTime = 1;";
         else if (name == "k2dFontDatablock")
            fields = "faceName = \"DejaVu Sans\";";
         const bool datablock = numberwalk::derivesFrom(rep, "SimDataBlock");
         contest::eval(std::string(datablock ? "datablock " : "new ") + name + "(" + objectName + ") { " + fields + " };");
         SimObject* object = Sim::findObject(objectName.c_str());
         if (object && numberwalk::derivesFrom(rep, "k2dSceneObject"))
         {
            contest::eval("NWGraph.addToScene(" + objectName + "); " + objectName + ".setPosition(1, 2);");
            if (name == "k2dStaticSprite" || name == "k2dScroller")
               contest::eval(objectName + ".setImageMap(NWCells);");
            else if (name == "k2dAnimatedSprite")
               contest::eval(objectName + ".playAnimation(NWRun);");
            else if (name == "k2dChunkedSprite")
               contest::eval(objectName + ".setChunkedImage(NWBackdrop);");
         }
         return object;
      }

      // Walks the 2D classes keep picks; then the level saves and loads
      // with every object it saved.
      void walk(const std::function<bool(AbstractClassRep*)>& keep)
      {
         numberwalk::Walker walker(kK2DWalkLeftOut, kK2DWalkGetterLeftOut);
         walker.plausible = {"NWGraph", "NWCells", "NWRun", "NWBackdrop", "NWWindow", "NWPartner"};
         // A partner for methods that take another object.
         contest::eval("new k2dSceneObject(NWPartner); NWGraph.addToScene(NWPartner);");
         // A short step after each method (the objects' lifetimes, set
         // to plausible seconds, do not run out during the walk) and a frame.
         walker.afterMethod = [&] {
            graph->processFrame(0.0001f);
            frame();
         };
         // The walk's path keeps a few nodes (every call that adds one is
         // taken; hundreds would only slow the walk).
         walker.afterCall = [] {
            return contest::eval("if (isObject(NW_k2dPath) && NW_k2dPath.getNodeCount() > 8)"
                                 "{ NW_k2dPath.clear(); NW_k2dPath.addNode(\"0 0\"); NW_k2dPath.addNode(\"5 5\");"
                                 "  return 1; } return 0;") == "1";
         };
         std::vector<AbstractClassRep*> reps = numberwalk::classes([&](AbstractClassRep* rep) {
            return std::strncmp(rep->getClassName(), "k2d", 3) == 0 && !numberwalk::definedByTests(rep->getClassName()) &&
                   keep(rep);
         });
         ASSERT_FALSE(reps.empty());
         for (AbstractClassRep* rep : reps)
         {
            // The partner comes back for each class when a walk took it.
            if (!Sim::findObject("NWPartner"))
               contest::eval("new k2dSceneObject(NWPartner); NWGraph.addToScene(NWPartner);");
            SimObject* receiver = receiverOf(rep);
            if (!receiver)
            {
               walker.failures.push_back(std::string("no object of ") + rep->getClassName());
               continue;
            }
            walker.walkClass(rep, receiver);
         }
         for (const std::string& f : walker.failures)
            ADD_FAILURE() << f;
         std::printf("walked %u methods and %u fields of %zu classes: %u calls\n", walker.methods, walker.fields,
                     reps.size(), walker.calls);

         // Saved and loaded again: the same objects.
         ASSERT_TRUE(Sim::findObject("NWGraph"));
         const std::string saved = contest::eval("return NWGraph.saveScene(\"game/walk.lvl\");");
         EXPECT_EQ(saved, "1");
         const std::string count = contest::eval("return NWGraph.getSceneObjectCount();");
         contest::eval("new k2dSceneGraph(NWLoaded);");
         EXPECT_EQ(contest::eval("return NWLoaded.loadScene(\"game/walk.lvl\");"), "1");
         EXPECT_EQ(contest::eval("return NWLoaded.getSceneObjectCount();"), count);
         contest::eval("NWLoaded.delete();");
      }

      k2dSceneGraph* graph = nullptr;
      k2dSceneWindow* window = nullptr;
   };

   bool walkedAsSceneObject(AbstractClassRep* rep)
   {
      return numberwalk::derivesFrom(rep, "k2dSceneObject");
   }
}

// Each family its own suite: ctest runs each suite in its own process.
class K2DNumberWalkSceneObject : public K2DNumberWalk
{
};
class K2DNumberWalkObjectKindsAToP : public K2DNumberWalk
{
};
class K2DNumberWalkObjectKindsQToZ : public K2DNumberWalk
{
};
class K2DNumberWalkSceneAndData : public K2DNumberWalk
{
};

TEST_F(K2DNumberWalkSceneObject, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](AbstractClassRep* rep) { return std::strcmp(rep->getClassName(), "k2dSceneObject") == 0; });
}

// The kinds of scene object by name, k2dA... to k2dP... and the rest.
TEST_F(K2DNumberWalkObjectKindsAToP, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](AbstractClassRep* rep) {
      return walkedAsSceneObject(rep) && std::strcmp(rep->getClassName(), "k2dSceneObject") != 0 &&
             rep->getClassName()[3] <= 'P';
   });
}

TEST_F(K2DNumberWalkObjectKindsQToZ, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](AbstractClassRep* rep) {
      return walkedAsSceneObject(rep) && std::strcmp(rep->getClassName(), "k2dSceneObject") != 0 &&
             rep->getClassName()[3] > 'P';
   });
}

TEST_F(K2DNumberWalkSceneAndData, EveryMethodAndFieldRefusesBadNumbersWhole)
{
   walk([](AbstractClassRep* rep) { return !walkedAsSceneObject(rep); });
}
