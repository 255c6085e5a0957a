// The image list (ids, paths, removal and clearing, textures held), the
// control-class drop-down (every GUI control class but the canvas and the
// input capture control, sorted) and the separator's lines.
#include "unit/gui/controls/controlsFixture.h"

#include "gui/controls/guiPopUpCtrl.h"
#include "gui/editor/guiControlListPopUp.h"
#include "gui/editor/guiImageList.h"
#include "gui/editor/guiSeparatorCtrl.h"

using namespace ctltest;

namespace
{
   class EditorListsTest : public ControlsTest
   {
   protected:
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
   };
}

TEST_F(EditorListsTest, ImageListIdsPathsRemovalAndClear)
{
   writePng("game/ui/icon.png", 8, 8, [](U32, U32) { return ColorI(255, 0, 0, 255); });
   writePng("game/ui/arrow.png", 8, 8, [](U32, U32) { return ColorI(0, 255, 0, 255); });
   ASSERT_TRUE(gResourceManager->setModPaths("game"));
   eval("new GuiImageList(EditorIcons);");
   GuiImageList* list = dynamic_cast<GuiImageList*>(Sim::findObject("EditorIcons"));
   ASSERT_TRUE(list);

   EXPECT_EQ(eval("return EditorIcons.insert(\"game/ui/icon\");"), "1");
   EXPECT_EQ(eval("return EditorIcons.insert(\"game/ui/arrow\");"), "2");
   EXPECT_EQ(eval("return EditorIcons.insert(\"game/ui/icon\");"), "3");   // the same path again
   EXPECT_EQ(eval("return EditorIcons.insert(\"game/ui/nothing\");"), "-1");
   EXPECT_EQ(eval("return EditorIcons.insert(\"\");"), "-1");
   EXPECT_EQ(eval("return EditorIcons.count();"), "3");
   ASSERT_TRUE(list->getTexture(2));
   EXPECT_EQ(list->getTexture(2)->bitmapWidth, 8u);

   EXPECT_EQ(eval("return EditorIcons.getIndex(\"GAME/UI/Arrow\");"), "2");
   EXPECT_EQ(eval("return EditorIcons.getImage(2);"), "game/ui/arrow");
   EXPECT_EQ(eval("return EditorIcons.getImage(9);"), "");

   EXPECT_EQ(eval("return EditorIcons.remove(1);"), "1");
   EXPECT_EQ(eval("return EditorIcons.remove(1);"), "0");
   EXPECT_EQ(eval("return EditorIcons.getImage(1);"), "");
   EXPECT_EQ(eval("return EditorIcons.getIndex(\"game/ui/icon\");"), "3");   // the second entry of that path
   EXPECT_EQ(eval("return EditorIcons.remove(3);"), "1");
   EXPECT_EQ(eval("return EditorIcons.getIndex(\"game/ui/icon\");"), "-1");

   EXPECT_EQ(eval("return EditorIcons.clear();"), "1");
   EXPECT_EQ(eval("return EditorIcons.count();"), "0");
   EXPECT_EQ(eval("return EditorIcons.insert(\"game/ui/arrow\");"), "1");
   // Its texture is held by the list: still found after the list's own
   // lookup, gone with the list.
   EXPECT_TRUE(TextureManager::lookup(gStringTable->intern("game/ui/arrow"), BitmapTexture, false));
   eval("EditorIcons.delete();");
   TextureManager::clearTextureHolds();
   EXPECT_FALSE(TextureManager::lookup(gStringTable->intern("game/ui/arrow"), BitmapTexture, false));
}

TEST_F(EditorListsTest, ControlClassPopUpListsControlClassesSorted)
{
   GuiControlListPopUp* classes = add<GuiControlListPopUp>(RectI(0, 0, 120, 20));
   ASSERT_TRUE(classes);
   auto at = [&](const char* name) { return classes->findText(name); };
   EXPECT_GE(at("GuiButtonCtrl"), 0);
   EXPECT_GE(at("GuiSeparatorCtrl"), 0);
   EXPECT_GE(at("GuiControl"), 0);
   EXPECT_GE(at("GuiControlListPopUp"), 0);
   EXPECT_EQ(at("GuiCanvas"), -1);
   EXPECT_EQ(at("GuiEffectCanvas"), -1);   // a canvas too
   EXPECT_EQ(at("GuiInputCtrl"), -1);
   EXPECT_EQ(at("GuiImageList"), -1);      // not a control
   EXPECT_EQ(at("SimObject"), -1);
   // In order of their names.
   EXPECT_LT(at("GuiButtonCtrl"), at("GuiControl"));
   EXPECT_LT(at("GuiControl"), at("GuiControlListPopUp"));
   EXPECT_LT(at("GuiControlListPopUp"), at("GuiSeparatorCtrl"));
   EXPECT_LT(at("GuiSeparatorCtrl"), at("GuiTextCtrl"));
}

TEST_F(EditorListsTest, SeparatorLines)
{
   Con::evalString("new GuiControlProfile(SepProfile : GuiDefaultProfile) { opaque = true; fillColor = \"0 0 200 255\";"
                   "   borderColor = \"255 0 0 255\"; bevelColorHL = \"0 255 0 255\"; border = 0; };");
   // Horizontal, width 100, margin 2: one line 96 long across the middle
   // (rows 11 and 12 of a 22-high control).
   add<GuiSeparatorCtrl>(RectI(0, 0, 100, 22), "profile = SepProfile; Type = \"Horizontal\";");
   // Vertical: down the middle column.
   add<GuiSeparatorCtrl>(RectI(120, 0, 12, 40), "profile = SepProfile;");
   // Invisible: the profile's fill, no line.
   add<GuiSeparatorCtrl>(RectI(0, 50, 100, 22), "profile = SepProfile; Type = \"Horizontal\"; Invisible = true;");
   frame();
   const ColorI fill(0, 0, 200), dark(255, 0, 0), light(0, 255, 0);
   // An inset box two pixels high: its top row dark, its bottom row light.
   EXPECT_TRUE(near(pixelAt(50, 5), fill)) << text(pixelAt(50, 5));
   for (S32 x : {4, 50, 94})
   {
      EXPECT_TRUE(near(pixelAt(x, 11), dark)) << x << ": " << text(pixelAt(x, 11));
      EXPECT_TRUE(near(pixelAt(x, 12), light)) << x << ": " << text(pixelAt(x, 12));
      EXPECT_TRUE(near(pixelAt(x, 10), fill)) << x << ": " << text(pixelAt(x, 10));
      EXPECT_TRUE(near(pixelAt(x, 13), fill)) << x << ": " << text(pixelAt(x, 13));
   }
   for (S32 x : {0, 1, 98, 99})   // the margins
      EXPECT_TRUE(near(pixelAt(x, 12), fill)) << x << ": " << text(pixelAt(x, 12));
   // The vertical line: its left column dark, its right one light, from the
   // margin down.
   EXPECT_TRUE(near(pixelAt(126, 10), dark)) << text(pixelAt(126, 10));
   EXPECT_TRUE(near(pixelAt(127, 10), light)) << text(pixelAt(127, 10));
   EXPECT_TRUE(near(pixelAt(125, 10), fill)) << text(pixelAt(125, 10));
   EXPECT_TRUE(near(pixelAt(128, 10), fill)) << text(pixelAt(128, 10));
   EXPECT_TRUE(near(pixelAt(126, 1), fill)) << text(pixelAt(126, 1));
   for (S32 x : {2, 50, 97})
      EXPECT_TRUE(near(pixelAt(x, 61), fill)) << x << ": " << text(pixelAt(x, 61));
}
