// Object trees a script loop nests 100,000 levels deep, of every container
// class (sets, groups, script groups, controls, the scene's sets and groups,
// scene objects mounted on each other), each built, drawn, saved, loaded
// back, deleted, and built again to be alive when the program quits: run by
// the real program, whose main thread has the real stack. Groups refuse to
// nest past their bound with a console error, sets write no file past it;
// every walk (draw, save, delete, quit) holds at any depth, and building is
// linear.
#include "processUtil.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
   const char* const kDeepTreeScript = R"CS(
enableWinConsole(true);
$pref::Video::allowOpenGL = true;
$pref::Video::windowedRes = "320 240 32";
$pref::K2D::warnSceneOccupancy = false;
if (!createCanvas("Trees")) { echo("NO CANVAS"); quit(); }
new GuiControlProfile(GuiDefaultProfile) { fontType = "Arial"; fontSize = 14; opaque = true; fillColor = "0 0 80 255"; };
new k2dSceneWindow(TreeWindow) { position = "0 0"; extent = "320 240"; };
Canvas.setContent(TreeWindow);
new k2dSceneGraph(TreeScene);
TreeWindow.setSceneGraph(TreeScene);
TreeWindow.setCurrentCameraPosition("0 0 100 75");
$kind = $Game::argv2;
$levels = $Game::argv3;

function treeMake()
{
   switch$ ($kind)
   {
      case "mount":
         %o = new k2dSceneObject() { size = "2 2"; };
         TreeScene.addToScene(%o);
         return %o;
      case "GuiControl":
         return new GuiControl() { position = "1 1"; extent = "300 220"; };
      default:
         return new ($kind)();
   }
}
function treeBuild()
{
   %root = treeMake();
   if ($kind $= "GuiControl") TreeWindow.add(%root);
   if ($kind $= "k2dSceneObjectGroup") TreeScene.addToScene(%root);
   %p = %root;
   for (%i = 1; %i < $levels; %i++)
   {
      %g = treeMake();
      if ($kind $= "mount") %g.mount(%p, "0.5 0.5", 0, false, true); else %p.add(%g);
      %p = %g;
   }
   return %root;
}
// The levels of the chain below root (mounts: up from the scene's last object).
function treeDepth(%root)
{
   %d = 1;
   if ($kind $= "mount")
   {
      %list = TreeScene.getSceneObjectList();
      for (%o = getWord(%list, getWordCount(%list) - 1); isObject(%o.getMountedParent()); %o = %o.getMountedParent())
         %d++;
      return %d;
   }
   for (%o = %root; %o.getCount() > 0; %o = %o.getObject(0))
      %d++;
   return %d;
}
function treeFrames(%left)
{
   if (%left > 0) { schedule(1, 0, treeFrames, %left - 1); return; }
   echo("drawn");
   if ($kind $= "mount")
   {
      echo("saved " @ TreeScene.saveScene("out/tree.scn"));
      TreeScene.clearScene(true);
      echo("deleted " @ TreeScene.getSceneObjectCount());
      echo("loaded " @ TreeScene.loadScene("out/tree.scn") SPC treeDepth(0));
      TreeScene.clearScene(true);
   }
   else
   {
      $root.setName("TreeRoot");
      echo("saved " @ $root.save("out/tree.cs"));
      $root.delete();
      echo("deleted " @ isObject(TreeRoot));
      if (isFile("out/tree.cs"))
      {
         exec("out/tree.cs");
         echo("loaded " @ treeDepth(TreeRoot));
         TreeRoot.delete();
      }
   }
   // Alive when the program quits.
   $root = treeBuild();
   echo("TREES DONE");
   quit();
}
// Making and deleting as many objects, against which joining them is timed.
%t = getRealTime();
for (%i = 1; %i < $levels; %i++) { %o = treeMake(); %o.delete(); }
echo("made ms " @ (getRealTime() - %t));
%t = getRealTime();
$root = treeBuild();
echo("built ms " @ (getRealTime() - %t));
echo("built " @ treeDepth($root));
treeFrames(3);
)CS";

   struct DeepTreeCase
   {
      const char* kind;
      bool bounded;   // a tree of owners: joins past the bound are refused
   };

   const DeepTreeCase kDeepTreeCases[] = {
      {"SimSet", false},          {"SimGroup", true},          {"ScriptGroup", true}, {"GuiControl", true},
      {"k2dSceneObjectSet", false}, {"k2dSceneObjectGroup", true}, {"mount", false},
   };

   // The number after prefix on its line of out, or -1.
   long deepTreeNumber(const std::string& out, const std::string& prefix)
   {
      const std::string line = proctest::lastLine(out, prefix);
      return line.empty() ? -1 : std::atol(line.c_str() + prefix.size());
   }
}

TEST(DeepTreeProgram, ChainsOfEveryContainerAreBuiltDrawnSavedLoadedAndDeleted)
{
   const long levels = 100000;
   testutil::ScopedTempDir dir;
   testutil::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
   testutil::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
   for (const DeepTreeCase& c : kDeepTreeCases)
   {
      const std::string folder = dir.path() + "/" + c.kind;
      testutil::writeFile(folder + "/main.cs", kDeepTreeScript);
      testutil::writeFile(folder + "/out/.keep", "");
      const proctest::Result r = proctest::run(folder, {"main.cs", c.kind, std::to_string(levels)}, "", 600000);
      const std::string what = std::string(c.kind) + "\n" + r.out.substr(0, 2000) + "\n" + r.err.substr(0, 4000);
      std::printf("%s: %.1f s\n", c.kind, r.seconds);
      EXPECT_EQ(r.exitCode, 0) << what;
      EXPECT_TRUE(proctest::hasLine(r.out, "TREES DONE")) << what;
      EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << what;
      EXPECT_EQ((r.out + r.err).find("runtime error:"), std::string::npos) << what;
      const long built = deepTreeNumber(r.out, "built ");
      // Joining is linear: a chain costs about what making its objects does.
      const long madeMs = deepTreeNumber(r.out, "made ms "), builtMs = deepTreeNumber(r.out, "built ms ");
      std::printf("%s: made %ld ms, built %ld ms\n", c.kind, madeMs, builtMs);
      EXPECT_LE(builtMs, 4 * madeMs + 3000) << what;
      if (c.bounded)
      {
         // As deep as the bound lets a tree go under its root group (or
         // window), with an error for the first join past it.
         EXPECT_GE(built, 490) << what;
         EXPECT_LE(built, 500) << what;
         EXPECT_NE(r.out.find("can't add"), std::string::npos) << what;
         EXPECT_NE(r.out.find("groups may nest at most 500 levels deep"), std::string::npos) << what;
         EXPECT_TRUE(proctest::hasLine(r.out, "saved 1")) << what;
         EXPECT_EQ(deepTreeNumber(r.out, "loaded "), built) << what;
         // The file's indentation stops growing a few dozen levels in: the
         // file grows with the tree's objects, not with their depth too.
         size_t deepest = 0;
         for (const std::string& line : proctest::lines(testutil::readFile(folder + "/out/tree.cs")))
            if (line.find_first_not_of(' ') != std::string::npos)
               deepest = std::max(deepest, line.find_first_not_of(' '));
         EXPECT_EQ(deepest, 96u) << what;
      }
      else if (std::string(c.kind) == "mount")
      {
         EXPECT_EQ(built, levels) << what;
         EXPECT_TRUE(proctest::hasLine(r.out, "saved 1")) << what;
         EXPECT_EQ(proctest::lastLine(r.out, "loaded "), "loaded 1 " + std::to_string(levels)) << what;
      }
      else
      {
         // A set chain is walked at any depth; past the bound it is not
         // written, with an error, and no file is left.
         EXPECT_EQ(built, levels) << what;
         EXPECT_TRUE(proctest::hasLine(r.out, "saved 0")) << what;
         EXPECT_NE(r.out.find("SimObject::save - objects nest more than 501 levels deep; nothing saved"),
                   std::string::npos)
            << what;
      }
      if (std::string(c.kind) != "mount")   // (clearScene leaves one object listed: see the scene's own tests)
      {
         EXPECT_TRUE(proctest::hasLine(r.out, "deleted 0")) << what;
      }
   }
}
