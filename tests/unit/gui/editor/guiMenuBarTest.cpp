// The menu bar built by script and played through the canvas: titles
// pressed, rows chosen with the mouse and the keys, submenus, accelerators,
// radio check groups, separators, the open menu read back from the frame,
// and scripts that remove menus while they are open or from their own
// callbacks.
#include "../controls/controlsFixture.h"

#include "gui/containers/guiFormCtrl.h"
#include "gui/editor/guiMenuBar.h"

using namespace ctltest;

namespace
{
   // Bitmap array pieces 8 x 8: index 0 (the check mark) in red, dark red,
   // grey; index 1 in yellow shades.
   const ColorI kPieces[6] = {ColorI(255, 0, 0, 255),   ColorI(120, 0, 0, 255),   ColorI(90, 90, 90, 255),
                              ColorI(255, 255, 0, 255), ColorI(120, 120, 0, 255), ColorI(60, 60, 0, 255)};

   class MenuBarTest : public ControlsTest
   {
   protected:
      void SetUp() override
      {
         ControlsTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         writePng("game/mbChecks.png", 6 * 9, 10, [](U32 x, U32 y) {
            if (y == 0 || y == 9 || x % 9 == 8)
               return ColorI(255, 0, 255, 255);
            return kPieces[x / 9];
         });
         Con::evalString(
            "new GuiControlProfile(GuiMbProfile : GuiDefaultProfile) { opaque = true; fillColor = \"0 0 80 255\";"
            "   fillColorHL = \"0 120 0 255\"; borderColor = \"200 200 200 255\"; borderColorHL = \"255 128 0 255\";"
            "   fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fontColorNA = \"128 128 128 255\";"
            "   bitmap = \"game/mbChecks\"; canKeyFocus = true; };"
            "$GuiMbLog = \"\";"
            "function GuiMbBar::onMenuSelect(%this, %id, %text) { $GuiMbLog = $GuiMbLog @ \"menu:\" @ %id @ \":\" @ %text @ \" \"; }"
            "function GuiMbBar::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)"
            "{ $GuiMbLog = $GuiMbLog @ \"item:\" @ %menuId @ \":\" @ %menuText @ \":\" @ %itemId @ \":\" @ %itemText @ \" \"; }"
            "function GuiMbBar::onSubmenuSelect(%this, %id, %text) { $GuiMbLog = $GuiMbLog @ \"sub:\" @ %id @ \":\" @ %text @ \" \"; }"
            "function GuiMbBar::onMouseInMenu(%this, %in) { $GuiMbLog = $GuiMbLog @ \"in:\" @ %in @ \" \"; }");
         bar = add<GuiMenuBar>(RectI(0, 0, W, 20), "profile = GuiMbProfile;", nullptr, "GuiMbBar");
         ASSERT_TRUE(bar);
      }
      std::string eval(const std::string& script) { return Con::evalString(script.c_str()); }
      std::string log()
      {
         std::string text = Con::readVariable("$GuiMbLog");
         Con::writeVariable("$GuiMbLog", "");
         return text;
      }
      // The File and Edit menus used by most tests.
      void build()
      {
         eval("GuiMbBar.addMenu(\"File\", 1);"
              "GuiMbBar.addMenuItem(\"File\", \"Open\", 10, \"ctrl o\");"
              "GuiMbBar.addMenuItem(\"File\", \"-\", 11);"
              "GuiMbBar.addMenuItem(1, \"-Locked\", 12);"
              "GuiMbBar.addMenuItem(\"file\", \"Quit\", 13);"
              "GuiMbBar.addMenu(\"Edit\", 2);"
              "GuiMbBar.addMenuItem(\"Edit\", \"Select All\", 20, \"ctrl a\");"
              "GuiMbBar.addMenuItem(\"Edit\", \"Recent\", 21);"
              "GuiMbBar.setMenuItemSubmenuState(\"Edit\", \"Recent\", true);"
              "GuiMbBar.addSubmenuItem(\"Edit\", \"Recent\", \"One\", 31);"
              "GuiMbBar.addSubmenuItem(\"Edit\", 21, \"Two\", 32);");
         canvas->setContent(content);   // gathers the accelerators
         frame();
      }
      Point2I titleCentre(S32 id)
      {
         for (GuiMenuBar::Menu* m = bar->firstMenu(); m; m = m->nextMenu)
            if (m->id == id)
               return m->bounds.point + Point2I(m->bounds.extent.x / 2, m->bounds.extent.y / 2);
         return Point2I(-1, -1);
      }
      void pressTitle(S32 id)
      {
         const Point2I at = titleCentre(id);
         click(at.x, at.y);
      }
      // The centre of a row of the open list (the submenu's when asked).
      Point2I rowCentre(S32 row, bool submenu = false)
      {
         GuiMenuTextListCtrl* list = submenu ? bar->getSubmenuList() : bar->getMenuList();
         if (!list)
            return Point2I(-1, -1);
         const Point2I at = list->localToScreen(Point2I(0, 0));
         return at + Point2I(list->getCellExtent().x / 2, row * list->getCellExtent().y + list->getCellExtent().y / 2);
      }
      void clickRow(S32 row, bool submenu = false)
      {
         const Point2I at = rowCentre(row, submenu);
         click(at.x, at.y);
      }
      GuiMenuBar::MenuItem* item(const char* menu, const char* text)
      {
         GuiMenuBar::Menu* m = bar->findMenu(menu);
         return m ? GuiMenuBar::findItem(m->firstMenuItem, text) : nullptr;
      }

      GuiMenuBar* bar = nullptr;
   };
}

TEST_F(MenuBarTest, MenusBuiltByScriptReportTheirIds)
{
   build();
   const Point2I file = titleCentre(1);
   ASSERT_GE(file.x, 0);
   pressTitle(1);
   EXPECT_EQ(log(), "menu:1:File ");
   ASSERT_TRUE(bar->getMenuList());
   EXPECT_EQ(bar->getMenuList()->rowCount(), 4);
   // The separator and the "-Locked" row are disabled: clicking them chooses nothing.
   clickRow(1);
   EXPECT_EQ(log(), "");
   EXPECT_FALSE(bar->getMenuList());
   pressTitle(1);
   clickRow(2);
   EXPECT_EQ(log(), "menu:1:File ");
   pressTitle(1);
   clickRow(3);
   EXPECT_EQ(log(), "menu:1:File item:1:File:13:Quit ");

   // A submenu opens when its row is hovered; its rows report the top menu.
   pressTitle(2);
   EXPECT_EQ(log(), "menu:2:Edit ");
   const Point2I recent = rowCentre(1);
   moveTo(recent.x, recent.y);
   EXPECT_EQ(log(), "sub:21:Recent ");
   ASSERT_TRUE(bar->getSubmenuList());
   EXPECT_EQ(bar->getSubmenuList()->rowCount(), 2);
   // The submenu's first row lines up with the hovered row, right of the menu frame.
   EXPECT_EQ(bar->getSubmenuList()->localToScreen(Point2I(0, 0)).y, recent.y - bar->getMenuList()->getCellExtent().y / 2);
   clickRow(1, true);
   EXPECT_EQ(log(), "item:2:Edit:32:Two ");
   EXPECT_FALSE(bar->getSubmenuList());
   EXPECT_FALSE(bar->getMenuList());

   // A press outside the open menu closes it without a choice.
   pressTitle(1);
   click(150, 100);
   EXPECT_EQ(log(), "menu:1:File ");
   EXPECT_FALSE(bar->getBackground());
}

TEST_F(MenuBarTest, HiddenItemsAndEmptyMenus)
{
   eval("GuiMbBar.addMenu(\"View\", 5);"
        "GuiMbBar.addMenuItem(5, \"Alpha\", 51);"
        "GuiMbBar.addMenuItem(5, \"Beta\", 52);"
        "GuiMbBar.addMenuItem(5, \"Gamma\", 53);"
        "GuiMbBar.setMenuItemVisible(\"View\", \"Alpha\", false);"
        "GuiMbBar.addMenu(\"Empty\", 6);"
        "GuiMbBar.addMenuItem(\"Empty\", \"Ghost\", 61);"
        "GuiMbBar.setMenuItemVisible(6, 61, 0);");
   frame();
   pressTitle(5);
   ASSERT_TRUE(bar->getMenuList());
   EXPECT_EQ(bar->getMenuList()->rowCount(), 2);
   clickRow(0);
   EXPECT_EQ(log(), "menu:5:View item:5:View:52:Beta ");
   // No visible item: onMenuSelect, and nothing opens.
   pressTitle(6);
   EXPECT_EQ(log(), "menu:6:Empty ");
   EXPECT_FALSE(bar->getMenuList());
   EXPECT_EQ(bar->getOpenMenu(), nullptr);
}

TEST_F(MenuBarTest, KeysAndAccelerators)
{
   build();
   key(KEY_A, 0, SI_LCTRL);
   EXPECT_EQ(log(), "menu:2:Edit item:2:Edit:20:Select All ");
   key(U16(KEY_A + 14), 0, SI_RCTRL);
   EXPECT_EQ(log(), "menu:1:File item:1:File:10:Open ");
   // A disabled item's accelerator raises only onMenuSelect.
   eval("GuiMbBar.setMenuItemEnable(\"Edit\", \"Select All\", false);");
   key(KEY_A, 0, SI_LCTRL);
   EXPECT_EQ(log(), "menu:2:Edit ");
   // A hidden menu's accelerators do nothing.
   eval("GuiMbBar.setMenuVisible(\"File\", false);");
   key(U16(KEY_A + 14), 0, SI_LCTRL);
   EXPECT_EQ(log(), "");
   eval("GuiMbBar.setMenuVisible(\"File\", true);");
   frame();

   // Arrow keys and Return in the open list; Escape chooses nothing.
   pressTitle(1);
   key(KEY_DOWN);
   key(KEY_RETURN);
   EXPECT_EQ(log(), "menu:1:File item:1:File:10:Open ");
   pressTitle(1);
   key(KEY_DOWN);
   key(KEY_ESCAPE);
   EXPECT_EQ(log(), "menu:1:File ");
   EXPECT_FALSE(bar->getMenuList());
}

TEST_F(MenuBarTest, RadioCheckGroupsAndSeparatorsOnScreen)
{
   eval("GuiMbBar.addMenu(\"Size\", 7);"
        "GuiMbBar.addMenuItem(\"Size\", \"Small\", 71, \"\", 1);"
        "GuiMbBar.addMenuItem(\"Size\", \"Large\", 72, \"\", 1);"
        "GuiMbBar.addMenuItem(\"Size\", \"-\", 73);"
        "GuiMbBar.addMenuItem(\"Size\", \"Grid\", 74, \"\", 2);"
        "GuiMbBar.setMenuItemChecked(\"Size\", \"Small\", true);"
        "GuiMbBar.setMenuItemChecked(\"Size\", \"Grid\", true);"
        "GuiMbBar.setMenuItemChecked(\"Size\", \"Large\", true);");
   EXPECT_EQ(item("Size", "Small")->bitmapIndex, -1);
   EXPECT_EQ(item("Size", "Large")->bitmapIndex, 0);
   EXPECT_EQ(item("Size", "Grid")->bitmapIndex, 0);   // another group: untouched
   eval("GuiMbBar.setMenuItemChecked(\"Size\", 74, \"false\");");
   EXPECT_EQ(item("Size", "Grid")->bitmapIndex, -1);
   frame();
   pressTitle(7);
   ASSERT_TRUE(bar->getMenuList());
   GuiMenuTextListCtrl* list = bar->getMenuList();
   // The rows: bitmap code 2 for the checked Large (index 0), 1 elsewhere.
   EXPECT_EQ(list->row(1).text, std::string("\x02\x01\tLarge\t"));
   EXPECT_EQ(list->row(0).text, std::string("\x01\x01\tSmall\t"));
   frame();
   const Point2I at = list->localToScreen(Point2I(0, 0));
   const S32 cell = list->getCellExtent().y;
   // The check mark, centred in the 8 x 8 box at the row's left.
   EXPECT_TRUE(near(pixelAt(at.x + 4, at.y + cell + 4), kPieces[0])) << text(pixelAt(at.x + 4, at.y + cell + 4));
   // The separator: grey, then white one pixel lower, across the row.
   const S32 mid = at.y + 2 * cell + cell / 2;
   EXPECT_TRUE(near(pixelAt(at.x + 30, mid), ColorI(128, 128, 128, 255))) << text(pixelAt(at.x + 30, mid));
   EXPECT_TRUE(near(pixelAt(at.x + 30, mid + 1), ColorI(255, 255, 255, 255))) << text(pixelAt(at.x + 30, mid + 1));
   // The open title is framed in the highlight colours.
   const Point2I title = titleCentre(7);
   EXPECT_TRUE(near(pixelAt(title.x, title.y - 6), ColorI(0, 120, 0, 255)) ||
               near(pixelAt(title.x - 10, title.y), ColorI(0, 120, 0, 255)))
      << text(pixelAt(title.x, title.y - 6));
   writePng("game/mbOpen.png", W, H, [](U32 x, U32 y) { return pixelAt(S32(x), S32(y)); });
   key(KEY_ESCAPE);

   // Submenu check marks follow the same rule within the submenu.
   eval("GuiMbBar.addMenuItem(\"Size\", \"Zoom\", 75);"
        "GuiMbBar.setMenuItemSubmenuState(\"Size\", \"Zoom\", 1);"
        "GuiMbBar.addSubmenuItem(\"Size\", \"Zoom\", \"Half\", 81, \"\", 3);"
        "GuiMbBar.addSubmenuItem(\"Size\", \"Zoom\", \"Double\", 82, \"\", 3);"
        "GuiMbBar.setSubmenuItemChecked(\"Size\", \"Zoom\", \"Half\", true);"
        "GuiMbBar.setSubmenuItemChecked(\"Size\", \"Zoom\", \"Double\", true);");
   GuiMenuBar::MenuItem* zoom = item("Size", "Zoom");
   EXPECT_EQ(zoom->firstSubmenuItem->bitmapIndex, -1);
   EXPECT_EQ(zoom->firstSubmenuItem->nextMenuItem->bitmapIndex, 0);
}

TEST_F(MenuBarTest, RefusalsPrintTheirErrors)
{
   build();
   contest::CapturedOutput out;
   struct Case
   {
      const char* script;
      const char* error;
   } cases[] = {
      {"GuiMbBar.addMenu(\"9Lives\", 9);", "Cannot add menu 9Lives (id = 9).  First character of a menu's text cannot be a digit."},
      {"GuiMbBar.addMenuItem(\"File\", \"2nd\", 9);", "Cannot add menu item 2nd (id = 9).  First character of a menu item's text cannot be a digit."},
      {"GuiMbBar.addSubmenuItem(\"Edit\", \"Recent\", \"3rd\", 9);", "Cannot add submenu item 3rd (id = 9).  First character of a menu item's text cannot be a digit."},
      {"GuiMbBar.setMenuText(\"File\", \"4Files\");", "Cannot name menu File to 4Files.  First character of a menu's text cannot be a digit."},
      {"GuiMbBar.setMenuItemText(\"File\", \"Open\", \"5x\");", "Cannot name menu item Open to 5x.  First character of a menu item's text cannot be a digit."},
      {"GuiMbBar.addMenuItem(\"Nope\", \"X\", 9);", "Cannot find menu Nope for addMenuItem."},
      {"GuiMbBar.addSubmenuItem(\"Nope\", \"X\", \"Y\", 9);", "Cannot find menu Nope for addMenuItem."},
      {"GuiMbBar.addSubmenuItem(\"Edit\", \"Nope\", \"Y\", 9);", "Cannot find menuitem Nope for addSubmenuItem."},
      {"GuiMbBar.addSubmenuItem(\"File\", \"Open\", \"Y\", 9);", "GuiMenuBar::addSubmenuItem: Attempting to add menuitem 'Y' to an invalid submenu"},
      {"GuiMbBar.setMenuItemEnable(\"Nope\", \"X\", 1);", "Cannot find menu Nope for setMenuItemEnable."},
      {"GuiMbBar.setMenuItemEnable(\"File\", \"X\", 1);", "Cannot find menu item X for setMenuItemEnable."},
      {"GuiMbBar.setMenuItemChecked(\"File\", \"X\", 1);", "Cannot find menu item X for setMenuItemChecked."},
      {"GuiMbBar.setMenuText(\"Nope\", \"X\");", "Cannot find menu Nope for setMenuText."},
      {"GuiMbBar.setMenuBitmapIndex(\"Nope\", 0, 0, 0);", "Cannot find menu Nope for setMenuBitmapIndex."},
      {"GuiMbBar.setMenuVisible(\"Nope\", 0);", "Cannot find menu Nope for setMenuVisible."},
      {"GuiMbBar.setMenuItemText(\"File\", \"X\", \"Y\");", "Cannot find menu item X for setMenuItemText."},
      {"GuiMbBar.setMenuItemVisible(\"File\", \"X\", 0);", "Cannot find menu item X for setMenuItemVisible."},
      {"GuiMbBar.setMenuItemBitmap(\"Nope\", \"X\", 0);", "Cannot find menu Nope for setMenuItemBitmap."},
      {"GuiMbBar.setMenuItemSubmenuState(\"File\", \"X\", 1);", "Cannot find menuitem X for setMenuItemSubmenuState."},
      {"GuiMbBar.clearSubmenuItems(\"File\", \"X\");", "Cannot find menuitem X for clearSubmenuItems."},
      {"GuiMbBar.clearSubmenuItems(\"File\", \"Open\");", "GuiMenuBar::clearSubmenuItems: Attempting to clear an invalid submenu"},
      {"GuiMbBar.removeMenuItem(\"File\", \"X\");", "Cannot find menu item X for removeMenuItem."},
      {"GuiMbBar.setSubmenuItemChecked(\"Edit\", \"Recent\", \"Nope\", 1);", "Cannot find submenu item Nope for setSubmenuItemChecked."},
      {"GuiMbBar.setSubmenuItemChecked(\"Nope\", \"Recent\", \"One\", 1);", "Cannot find menu Nope for setSubmenuItemChecked."},
   };
   for (const Case& c : cases)
   {
      out.clear();
      eval(c.script);
      EXPECT_TRUE(out.saw(c.error)) << c.script;
   }
   // Nothing was added by the refusals; a menu named by the text "1" is the one with id 1.
   GuiMenuBar::Menu* file = bar->findMenu("1");
   ASSERT_TRUE(file);
   EXPECT_EQ(file->text, "File");
   S32 items = 0;
   for (GuiMenuBar::MenuItem* i = file->firstMenuItem; i; i = i->nextMenuItem)
      items++;
   EXPECT_EQ(items, 4);
   // removeSubmenuItem refuses an item that is no submenu.
   out.clear();
   bar->removeSubmenuItem(item("File", "Open"), item("File", "Quit"));
   EXPECT_TRUE(out.saw("GuiMenuBar::removeSubmenuItem: Attempting to remove submenuitem 'Quit' from an invalid submenu"));
   EXPECT_TRUE(item("File", "Quit"));
}

TEST_F(MenuBarTest, MouseInMenuAfterThirtyOneTicks)
{
   build();
   const Point2I file = titleCentre(1);
   moveTo(file.x, file.y);
   for (int i = 0; i < 30; i++)
      bar->tick();
   EXPECT_EQ(log(), "");
   bar->tick();
   EXPECT_EQ(log(), "in:1 ");
   for (int i = 0; i < 50; i++)
      bar->tick();
   EXPECT_EQ(log(), "");
   moveTo(100, 80);
   EXPECT_EQ(log(), "in:0 ");
   // Leaving earlier raises nothing.
   moveTo(file.x, file.y);
   for (int i = 0; i < 10; i++)
      bar->tick();
   moveTo(100, 80);
   EXPECT_EQ(log(), "");
}

TEST_F(MenuBarTest, MenuNearTheBottomMovesUpAndSwitchesAlongTheBar)
{
   bar->resize(Point2I(0, 100), Point2I(W, 20));
   // A long first title, so the second lies beyond the open menu's frame.
   eval("GuiMbBar.addMenu(\"Tallest menu\", 8);"
        "for ($GuiMbI = 0; $GuiMbI < 5; $GuiMbI++) GuiMbBar.addMenuItem(8, \"R\" @ $GuiMbI, 80 + $GuiMbI);"
        "GuiMbBar.addMenu(\"Next\", 9);"
        "GuiMbBar.addMenuItem(\"Next\", \"Only\", 90);");
   frame();
   const Point2I tall = titleCentre(8) + Point2I(0, 100);
   click(tall.x, tall.y);
   ASSERT_TRUE(bar->getMenuList());
   GuiControl* frameCtrl = bar->getMenuList()->getParent();
   EXPECT_EQ(frameCtrl->getPosition().y + frameCtrl->getExtent().y, H);
   // Moving along the bar onto the other title switches menus.
   const Point2I next = titleCentre(9) + Point2I(0, 100);
   moveTo(next.x, next.y);
   EXPECT_EQ(log(), "menu:8:Tallest menu menu:9:Next ");
   ASSERT_TRUE(bar->getMenuList());
   EXPECT_EQ(bar->getMenuList()->rowCount(), 1);
   key(KEY_ESCAPE);
}

TEST_F(MenuBarTest, ScriptsRemoveMenusWhileOpenAndFromTheirCallbacks)
{
   build();
   // A choice whose callback removes its own menu.
   eval("function GuiMbBar::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)"
        "{ %this.removeMenu(%menuId); $GuiMbLog = $GuiMbLog @ \"removed:\" @ %menuText @ \" \"; }");
   pressTitle(1);
   clickRow(3);
   EXPECT_EQ(log(), "menu:1:File removed:File ");
   EXPECT_FALSE(bar->findMenu("File"));
   frame();

   // A menu removed while its list is open: the list goes with it.
   pressTitle(2);
   ASSERT_TRUE(bar->getMenuList());
   const Point2I recent = rowCentre(1);
   moveTo(recent.x, recent.y);
   ASSERT_TRUE(bar->getSubmenuList());
   eval("GuiMbBar.clearSubmenuItems(\"Edit\", \"Recent\");");
   EXPECT_FALSE(bar->getSubmenuList());
   EXPECT_FALSE(bar->getMenuList());
   pressTitle(2);
   eval("GuiMbBar.removeMenu(\"Edit\");");
   EXPECT_FALSE(bar->getBackground());
   click(20, 40);   // where the list was
   frame();
   EXPECT_EQ(log(), "menu:2:Edit sub:21:Recent menu:2:Edit ");

   // An accelerator whose onMenuSelect removes the item's menu chooses nothing.
   eval("GuiMbBar.addMenu(\"Tools\", 3); GuiMbBar.addMenuItem(\"Tools\", \"Zap\", 40, \"ctrl z\");"
        "function GuiMbBar::onMenuSelect(%this, %id, %text) { %this.clearMenus(); }");
   canvas->setContent(content);
   key(KEY_Z, 0, SI_LCTRL);
   EXPECT_EQ(log(), "");
   EXPECT_FALSE(bar->firstMenu());

   // A callback that deletes the bar itself.
   eval("GuiMbBar.addMenu(\"Last\", 4); GuiMbBar.addMenuItem(4, \"Bye\", 41);"
        "function GuiMbBar::onMenuSelect(%this, %id, %text) {}"
        "function GuiMbBar::onMenuItemSelect(%this, %a, %b, %c, %d) { %this.delete(); }");
   frame();
   pressTitle(4);
   clickRow(0);
   EXPECT_FALSE(Sim::findObject("GuiMbBar"));
   frame();
}

TEST_F(MenuBarTest, TitleBitmapsAreCheckedAgainstTheArray)
{
   build();
   eval("GuiMbBar.setMenuBitmapIndex(\"File\", 1, true, false);"
        "GuiMbBar.setMenuBitmapIndex(\"Edit\", 40, false, true);");
   frame();
   GuiMenuBar::Menu* file = bar->findMenu("File");
   // Bitmap only: the piece's width, both margins and the spacing.
   EXPECT_EQ(file->bounds.extent.x, 8 + 2 * 6 + 2);
   EXPECT_TRUE(near(pixelAt(file->bounds.point.x + 6 + 3, 10), kPieces[3])) << text(pixelAt(9, 10));
   // Index 40 is past the array: drawn as text, no bitmap.
   GuiMenuBar::Menu* edit = bar->findMenu("Edit");
   EXPECT_EQ(edit->bounds.point.x, file->bounds.extent.x);
   pressTitle(2);
   frame();
   EXPECT_TRUE(bar->getMenuList());
   key(KEY_ESCAPE);
}

TEST_F(MenuBarTest, FormsWithAMenuGetABar)
{
   Con::evalString("new GuiControlProfile(GuiFormMenuBarProfile : GuiDefaultProfile) {};");
   GuiFormCtrl* form = add<GuiFormCtrl>(RectI(10, 30, 120, 80), "HasMenu = true; Caption = \"Tools\";");
   ASSERT_TRUE(form);
   ASSERT_GE(form->size(), 1u);
   GuiMenuBar* formBar = dynamic_cast<GuiMenuBar*>(form->at(0));
   ASSERT_TRUE(formBar);
   EXPECT_TRUE(formBar->isTicking());
   EXPECT_STREQ(formBar->mClassName, "FormMenuBarClass");
}

// Each row's key text is drawn whole, clear of the item's text and of the
// cell's right edge, with check-mark pieces in the profile and without.
TEST_F(MenuBarTest, KeyTextsAreDrawnWholeBesideTheItemTexts)
{
   eval("new GuiControlProfile(GuiMbPlainProfile : GuiMbProfile) { bitmap = \"\"; };");
   const ColorI fill(0, 0, 80, 255);
   for (const char* profile : {"GuiMbProfile", "GuiMbPlainProfile"})
   {
      SCOPED_TRACE(profile);
      eval(std::string("GuiMbBar.setProfile(") + profile + ");"
           "GuiMbBar.clearMenus(); GuiMbBar.addMenu(\"Game\", 1);"
           "GuiMbBar.addMenuItem(\"Game\", \"Options\", 2, \"ctrl o\");"
           "GuiMbBar.addMenuItem(\"Game\", \"Quit\", 4, \"ctrl q\");");
      frame();
      pressTitle(1);
      GuiMenuTextListCtrl* list = bar->getMenuList();
      ASSERT_TRUE(list);
      frame();
      const Point2I at = list->localToScreen(Point2I(0, 0));
      const Point2I cell = list->getCellExtent();
      ASSERT_LE(at.x + cell.x, W);
      for (S32 row = 0; row < 2; row++)
      {
         // The columns of the row's cell that hold text.
         std::vector<bool> inked(size_t(cell.x), false);
         for (S32 x = 0; x < cell.x; x++)
            for (S32 y = 0; y < cell.y; y++)
               if (!near(pixelAt(at.x + x, at.y + row * cell.y + y), fill, 60))
                  inked[size_t(x)] = true;
         const testutil::InkedColumns ink = testutil::inkedColumns(inked);
         ASSERT_GT(ink.last, 0) << "no text in row " << row;
         EXPECT_LE(ink.last, cell.x - 4) << "the key text of row " << row << " runs into the cell's edge";
         // The widest run of blank columns between text is the one between
         // the item's text and its key text.
         EXPECT_GE(ink.widestGap, 8) << "the item text of row " << row << " touches its key text";
      }
      key(KEY_ESCAPE);
      frame();
      EXPECT_FALSE(bar->getMenuList());
   }
}
