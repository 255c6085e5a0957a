// The datablock drop-down and the 2D object button on a real canvas
// (SDL's offscreen driver with Mesa): the drop-down's filtered, sorted list
// and when it is rebuilt; the object button's picture read back from the
// back buffer (proportions kept, margins, background states), its weak
// reference, its caption and its mouse callbacks, also one deleting the
// button.
#include "unit/console/consoleTestUtil.h"
#include "unit/gui/controls/controlsFixture.h"

#include "K2D/k2dStaticSprite.h"
#include "K2D/levelBuilder/guiK2DObjectCtrl.h"
#include "K2D/levelBuilder/k2dDatablockDropDownCtrl.h"
#include "game/demoGame.h"

using namespace ctltest;

namespace
{
   // Quadrants of a 32 x 16 sheet: red, green over blue, yellow.
   ColorI quadrant(U32 x, U32 y)
   {
      if (y < 8)
         return x < 16 ? ColorI(255, 0, 0, 255) : ColorI(0, 255, 0, 255);
      return x < 16 ? ColorI(0, 0, 255, 255) : ColorI(255, 255, 0, 255);
   }

   const ColorI kQuadRed(255, 0, 0, 255), kQuadGreen(0, 255, 0, 255), kQuadBlue(0, 0, 255, 255),
      kQuadYellow(255, 255, 0, 255), kQuadBlack(0, 0, 0, 255);

   class K2DEditorControlsTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         renderingAllowed = true;
         Con::evalString("$pref::K2D::imageMapFixedMaxTextureSize = 0; $pref::K2D::warnSceneOccupancy = false;");
         writePng("game/ttquads.png", 32, 16, quadrant);
         ASSERT_TRUE(gResourceManager->setModPaths("game"));
      }
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      std::string list(K2DDatablockDropDownCtrl* dd)
      {
         std::string out;
         for (S32 id = 1; id <= dd->entryCount(); id++)
            out += std::string(dd->getTextById(id)) + "=" + std::to_string(id) + " ";
         return out;
      }
      // A sprite of the given size showing the quadrant sheet, centred on
      // the origin of a scene.
      k2dStaticSprite* sprite(const char* name, const char* size)
      {
         eval(std::string("if (!isObject(TtScene)) new k2dSceneGraph(TtScene);"
                          "if (!isObject(TtQuads)) datablock k2dImageMapDatablock(TtQuads) {"
                          "   imageName = \"game/ttquads\"; imageMode = FULL; filterMode = NONE; };"
                          "new k2dStaticSprite(") +
              name + ") { scenegraph = TtScene; };" + name + ".setImageMap(TtQuads);" + name + ".setSize(\"" +
              size + "\");" + name + ".setPosition(\"3 4\");");
         return dynamic_cast<k2dStaticSprite*>(Sim::findObject(name));
      }
   };
}

TEST_F(K2DEditorControlsTest, DropDownListsTheFilteredDatablocksSorted)
{
   // "TtB" an image map and "TtA" an animation, registered in that order.
   eval("datablock k2dImageMapDatablock(TtB) { imageName = \"game/ttquads\"; cellWidth = 16; cellHeight = 8; };"
        "datablock k2dAnimationDatablock(TtA) { imageMap = TtB; animationFrames = \"0 1\"; animationTime = 1; };");
   ASSERT_TRUE(Sim::findObject("TtA") && Sim::findObject("TtB"));
   auto* dd = add<K2DDatablockDropDownCtrl>(RectI(0, 0, 125, 20), "", nullptr, "TtDrop");
   ASSERT_TRUE(dd);
   EXPECT_TRUE(dd->classRep()->isClass(GuiPopUpMenuCtrlEx::staticRep()));
   EXPECT_EQ(eval("return TtDrop.isMemberOfClass(\"GuiPopUpMenuCtrlEx\");"), "1");
   EXPECT_EQ(eval("return TtDrop.DatablockFilter;"), "k2dBaseDatablock");

   // Sorted by name; the ids keep the order of the set.
   ASSERT_EQ(dd->entryCount(), 2);
   EXPECT_EQ(list(dd), "TtB=1 TtA=2 ");
   EXPECT_EQ(eval("return TtDrop.getTextById(2);"), "TtA");
   EXPECT_EQ(eval("return TtDrop.getText();"), "TtA");
   EXPECT_EQ(eval("return TtDrop.findText(\"TtB\");"), "1");

   struct Case
   {
      const char* call;
      const char* list;
      const char* text;
   };
   const Case cases[] = {
      {"TtDrop.setFilter(\"K2DIMAGEMAPDATABLOCK\");", "TtB=1 ", "TtB"},
      {"TtDrop.setFilter(k2dAnimationDatablock);", "TtA=1 ", "TtA"},
      {"TtDrop.setFilter();", "TtB=1 TtA=2 ", "TtA"},
      {"TtDrop.setFilter(\"\");", "TtB=1 TtA=2 ", "TtA"},
      // A class of no datablock lists nothing, silently.
      {"TtDrop.setFilter(GuiControl);", "", ""},
      {"TtDrop.setFilter(NoSuchClassAnywhere);", "", ""},
      // The field set from script or the inspector rebuilds the list.
      {"TtDrop.DatablockFilter = \"k2dImageMapDatablock\";", "TtB=1 ", "TtB"},
      {"TtDrop.setFieldValue(DatablockFilter, \"SimDataBlock\");", "TtB=1 TtA=2 ", "TtA"},
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      eval(c.call);
      EXPECT_EQ(list(dd), c.list) << c.call;
      EXPECT_EQ(eval("return TtDrop.getText();"), c.text) << c.call;
      EXPECT_TRUE(out.messages().empty()) << c.call;
   }
   EXPECT_EQ(eval("return TtDrop.DatablockFilter;"), "SimDataBlock");
   EXPECT_EQ(eval("TtDrop.setFilter(1, 2, 3);"), "");

   // A datablock registered later shows only after the next rebuild.
   eval("datablock k2dImageMapDatablock(TtAardvark) { imageName = \"game/ttquads\"; imageMode = FULL; };");
   EXPECT_EQ(dd->entryCount(), 2);
   eval("TtDrop.setFilter(k2dImageMapDatablock);");
   EXPECT_EQ(list(dd), "TtB=1 TtAardvark=2 ");
   EXPECT_EQ(eval("return TtDrop.getText();"), "TtAardvark");

   // New drop-downs start at 125 x 20 and list at once.
   eval("function ttNewDrop() { %d = new K2DDatablockDropDownCtrl(); %e = %d.extent; %d.delete(); return %e; }");
   EXPECT_EQ(eval("return ttNewDrop();"), "125 20");
}

TEST_F(K2DEditorControlsTest, ObjectButtonKeepsTheObjectsProportions)
{
   k2dStaticSprite* wide = sprite("TtWide", "20 10");
   k2dStaticSprite* tall = sprite("TtTall", "6 12");
   ASSERT_TRUE(wide && tall && sprite("TtSquare", "7 7"));
   auto* button = add<guiK2DObjectCtrl>(RectI(0, 0, 100, 100), "", nullptr, "TtButton");
   ASSERT_TRUE(button);
   EXPECT_EQ(eval("return TtButton.buttonType;"), "RadioButton");
   EXPECT_EQ(eval("return TtButton.getValue();"), "0");

   struct Case
   {
      const char* object;
      S32 margin;
      const char* extent;
      RectI picture;
   };
   // Twice as wide as tall: a centred 100 x 50 band; half as wide: a
   // centred 50 x 100 column; a margin shrinks the picture on every side;
   // a square object in a wide button: a centred square.
   const Case cases[] = {
      {"TtWide", 0, "100 100", RectI(0, 25, 100, 50)},
      {"TtTall", 0, "100 100", RectI(25, 0, 50, 100)},
      {"TtWide", 10, "100 100", RectI(10, 30, 80, 40)},
      {"TtSquare", 0, "100 50", RectI(25, 0, 50, 50)},
      {"TtWide", 0, "100 20", RectI(30, 0, 40, 20)},
   };
   for (const Case& c : cases)
   {
      eval(std::string("TtButton.renderMargin = ") + std::to_string(c.margin) + "; TtButton.extent = \"" + c.extent +
           "\"; TtButton.setSceneObject(" + c.object + ");");
      frame();
      const RectI& p = c.picture;
      EXPECT_EQ(button->getLastPictureRect(), p) << c.object;
      // The four quadrants of the sheet fill the picture, the right way up,
      // and nothing is drawn outside it.
      const S32 x0 = p.point.x, y0 = p.point.y, x1 = p.point.x + p.extent.x, y1 = p.point.y + p.extent.y;
      EXPECT_TRUE(near(pixelAt(x0 + 2, y0 + 2), kQuadRed)) << c.object << " " << text(pixelAt(x0 + 2, y0 + 2));
      EXPECT_TRUE(near(pixelAt(x1 - 3, y0 + 2), kQuadGreen)) << c.object;
      EXPECT_TRUE(near(pixelAt(x0 + 2, y1 - 3), kQuadBlue)) << c.object;
      EXPECT_TRUE(near(pixelAt(x1 - 3, y1 - 3), kQuadYellow)) << c.object;
      if (p.point.y > 0)
      {
         EXPECT_TRUE(near(pixelAt(x0 + 2, y0 - 2), kQuadBlack)) << c.object;
      }
      EXPECT_TRUE(near(pixelAt(x1 - 3, y1 + 1), kQuadBlack)) << c.object;
      if (p.point.x > 0)
      {
         EXPECT_TRUE(near(pixelAt(x0 - 2, y0 + 2), kQuadBlack)) << c.object;
      }
   }
   EXPECT_EQ(eval("return TtButton.getSceneObject();"), std::to_string(wide->getId()));
}

TEST_F(K2DEditorControlsTest, ObjectButtonBackgroundsAndCaption)
{
   ASSERT_TRUE(sprite("TtBgWide", "20 10"));
   eval("new GuiControlProfile(TtOpaqueProfile) { opaque = true; fillColor = \"10 20 30 255\";"
        "   fillColorHL = \"40 50 60 255\"; fillColorNA = \"70 80 90 255\"; fontType = \"Arial\"; fontSize = 14;"
        "   fontColor = \"255 255 255 255\"; justify = left; };");
   auto* button = add<guiK2DObjectCtrl>(RectI(0, 0, 100, 100), "profile = TtOpaqueProfile;", nullptr, "TtBgButton");
   ASSERT_TRUE(button);

   // Without an object: the fill colour, the highlight fill under the mouse.
   frame();
   EXPECT_TRUE(near(pixelAt(50, 50), ColorI(10, 20, 30, 255))) << text(pixelAt(50, 50));
   moveTo(50, 50);
   frame();
   EXPECT_TRUE(near(pixelAt(50, 50), ColorI(40, 50, 60, 255))) << text(pixelAt(50, 50));
   moveTo(150, 110);

   // With an object the picture rectangle gets the inactive fill first.
   eval("TtBgButton.setSceneObject(TtBgWide);");
   frame();
   EXPECT_TRUE(near(pixelAt(50, 10), ColorI(70, 80, 90, 255))) << text(pixelAt(50, 10));
   EXPECT_TRUE(near(pixelAt(30, 40), kQuadRed));

   // Switched on (a radio button once clicked): the highlight fill again.
   click(50, 50);
   EXPECT_EQ(eval("return TtBgButton.getValue();"), "1");
   moveTo(150, 110);
   eval("TtBgButton.setSceneObject(\"\");");
   frame();
   EXPECT_TRUE(near(pixelAt(50, 50), ColorI(40, 50, 60, 255))) << text(pixelAt(50, 50));

   EXPECT_EQ(std::string(eval("TtBgButton.setCaption(\"Shadowed\"); return TtBgButton.getValue();")), "1");
   EXPECT_STREQ(button->getCaption(), "Shadowed");
   // The caption: shadowed text, black under the font colour one pixel to
   // the left (centred, both draws would fall on the same pixels).
   eval("TtBgButton.setCaption(\"WWWW\");");
   EXPECT_EQ(std::string(button->getCaption()), "WWWW");
   frame();
   int white = 0, black = 0;
   for (S32 y = 0; y < 100; y++)
      for (S32 x = 0; x < 100; x++)
      {
         const ColorI c = pixelAt(x, y);
         white += near(c, ColorI(255, 255, 255, 255), 30);
         black += near(c, kQuadBlack, 30);
      }
   EXPECT_GT(white, 20);
   EXPECT_GT(black, 10);
}

TEST_F(K2DEditorControlsTest, ObjectButtonHoldsItsObjectWeakly)
{
   k2dStaticSprite* s = sprite("TtWeak", "8 8");
   ASSERT_TRUE(s);
   const std::string id = std::to_string(s->getId());
   auto* button = add<guiK2DObjectCtrl>(RectI(0, 0, 60, 60), "", nullptr, "TtWeakButton");
   ASSERT_TRUE(button);
   EXPECT_EQ(eval("return TtWeakButton.getSceneObject();"), "");

   struct Case
   {
      std::string text;
      std::string shown;
   };
   const Case cases[] = {
      {"TtWeak", id},
      {id, id},
      {"", ""},
      {"NoSuchThing", ""},
      {"TtScene", ""},   // a scene graph is no scene object
   };
   for (const Case& c : cases)
   {
      contest::CapturedOutput out;
      eval("TtWeakButton.setSceneObject(\"" + c.text + "\");");
      EXPECT_EQ(eval("return TtWeakButton.getSceneObject();"), c.shown) << c.text;
      EXPECT_EQ(eval("return TtWeakButton.sceneObject;"), c.text);
      EXPECT_TRUE(out.messages().empty()) << c.text;
   }

   // The field set in the inspector changes the picture once applied.
   eval("TtWeakButton.sceneObject = TtWeak;");
   EXPECT_EQ(button->getSceneObject(), nullptr);
   button->afterInspectorApply();
   EXPECT_EQ(button->getSceneObject(), s);

   // The object deleted: the picture goes, and the next drawing empties
   // the field.
   frame();
   EXPECT_TRUE(button->getLastPictureRect().isValidRect());
   eval("TtWeak.delete();");
   EXPECT_EQ(eval("return TtWeakButton.getSceneObject();"), "");
   EXPECT_EQ(eval("return TtWeakButton.sceneObject;"), "TtWeak");
   frame();
   EXPECT_FALSE(button->getLastPictureRect().isValidRect());
   EXPECT_EQ(eval("return TtWeakButton.sceneObject;"), "");

   // The field list: the button base's, then "renderMargin" and
   // "sceneObject" in the group "Misc".
   const AbstractClassRep::FieldList& fields = button->getFieldList();
   ASSERT_GE(fields.size(), 4u);
   EXPECT_STREQ(fields[fields.size() - 3].name, "renderMargin");
   EXPECT_STREQ(fields[fields.size() - 2].name, "sceneObject");
}

TEST_F(K2DEditorControlsTest, ObjectButtonMouseCallbacks)
{
   ASSERT_TRUE(sprite("TtMouse", "8 8"));
   ASSERT_TRUE(add<guiK2DObjectCtrl>(RectI(10, 10, 60, 60), "", nullptr, "TtMouseButton"));
   eval("$ttLog = \"\";"
        "function TtMouseButton::onMouseEnter(%this) { $ttLog = $ttLog @ \"enter \"; }"
        "function TtMouseButton::onMouseLeave(%this) { $ttLog = $ttLog @ \"leave \"; }"
        "function TtMouseButton::onMouseDragged(%this) { $ttLog = $ttLog @ \"drag \"; }"
        "function TtMouseButton::onDoubleClick(%this) { $ttLog = $ttLog @ \"double(\" @ %this.getValue() @ \") \"; }"
        "function TtMouseButton::onClick(%this) { $ttLog = $ttLog @ \"click \"; }");
   auto log = [&] {
      std::string text = eval("return $ttLog;");
      eval("$ttLog = \"\";");
      return text;
   };
   moveTo(30, 30);
   EXPECT_EQ(log(), "enter ");
   // A double click: the second release raises onDoubleClick before the
   // button's own release handling (the click switches it on afterwards).
   button(true);
   button(false);
   button(true);
   button(false);
   EXPECT_EQ(log(), "click double(1) click ");
   frameNow() += 1000;
   button(true);
   moveTo(35, 35);
   button(false);
   EXPECT_EQ(log(), "drag click ");
   moveTo(150, 110);
   EXPECT_EQ(log(), "leave ");

   // A double-click handler that deletes its own button.
   eval("function TtMouseButton::onDoubleClick(%this) { %this.delete(); }");
   frameNow() += 1000;
   moveTo(30, 30);
   button(true);
   button(false);
   button(true);
   button(false);
   EXPECT_FALSE(Sim::findObject("TtMouseButton"));
   frame();
}
