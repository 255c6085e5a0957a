// Browsing folders: the file list with its wildcard filter and wake, and
// the folder tree that lists a folder's subfolders once, when first opened.
// Each test makes its folder tree in its own temporary working directory.
#include "treeViewFixture.h"

#include "gui/controls/guiDirectoryFileListCtrl.h"
#include "gui/controls/guiDirectoryTreeCtrl.h"

using namespace treetest;

namespace
{
   class DirectoryCtrlTest : public TreeViewTest
   {
   protected:
      void SetUp() override
      {
         TreeViewTest::SetUp();
         if (IsSkipped() || HasFatalFailure())
            return;
         for (const char* folder : {"game/art/sub1/sub2/", "game/sound/"})
            Platform::makeDirectories(folder);
         for (const char* file : {"game/art/a.png", "game/art/b.jpg", "game/art/Q.PNG", "game/art/notes.txt",
                                  "top.txt"})
            testutil::writeFile(file, "x");
      }
      static std::string items(GuiDirectoryFileListCtrl* l)
      {
         std::vector<std::string> names;
         for (S32 i = 0; i < l->getItemCount(); i++)
            names.push_back(l->getItemText(i));
         std::sort(names.begin(), names.end());
         std::string out;
         for (const std::string& n : names)
            out += (out.empty() ? "" : " ") + n;
         return out;
      }
   };
}

TEST_F(DirectoryCtrlTest, FileListFiltersAndWakes)
{
   // A path set before the wake is undone by it: all files of the working
   // directory.
   GuiDirectoryFileListCtrl* l = dynamic_cast<GuiDirectoryFileListCtrl*>(Sim::findObject(
      eval("return new GuiDirectoryFileListCtrl(Files) { Position = \"0 0\"; Extent = \"100 100\"; };").c_str()));
   ASSERT_TRUE(l);
   EXPECT_EQ(call(l, "setPath(\"game/art\", \"*.png\")"), "1");
   EXPECT_EQ(items(l), "Q.PNG a.png");
   content->addObject(l);
   EXPECT_EQ(items(l), "top.txt");

   const struct
   {
      const char* call;
      const char* result;
      const char* items;
   } steps[] = {
      {"setPath(\"game/art\", \"*.png *.jpg\")", "1", "Q.PNG a.png b.jpg"},
      {"setFilter(\"*.TXT\")", "", "notes.txt"},
      {"setPath(\"game/missing\", \"*.*\")", "0", "notes.txt"},   // refused, list kept
      {"setPath(\"game/art/\")", "1", "notes.txt"},               // the filter stays
      {"setFilter(\"*.jpg\t*.txt\")", "", "b.jpg notes.txt"},     // a tab separates too
   };
   for (const auto& s : steps)
   {
      SCOPED_TRACE(s.call);
      EXPECT_EQ(call(l, s.call), s.result);
      EXPECT_EQ(items(l), s.items);
   }
   EXPECT_EQ(std::string(l->getFilePath()), std::string(getWorkingDirectory()) + "/game/art");

   // Selection, and a double click on the selected file.
   Con::evalString("$dbl = 0; function Files::onDoubleClick(%this) { $dbl++; }");
   EXPECT_EQ(call(l, "getSelectedFile()"), "");
   call(l, "setSelected(0)");
   call(l, "setSelected(1)");
   EXPECT_EQ(call(l, "getSelectedFiles()"), l->getItemText(0) + std::string(" ") + l->getItemText(1));
   call(l, "clearSelection()");
   call(l, "setSelected(1)");
   EXPECT_EQ(call(l, "getSelectedFile()"), l->getItemText(1));
   ControlEvent e;
   e.mousePoint = l->localToScreen(Point2I(5, l->getRowExtent().y + 2));
   e.mouseClickCount = 1;
   l->onMouseDown(e);
   e.mouseClickCount = 2;
   l->onMouseDown(e);
   EXPECT_STREQ(Con::readVariable("$dbl"), "2");   // the list's and its own
}

TEST_F(DirectoryCtrlTest, FolderTreeListsEachFolderOnce)
{
   Con::evalString("$path = \"\"; function Dirs::onSelectPath(%this, %p) { $path = %p; }");
   scroll = add<GuiScrollCtrl>(RectI(0, 0, W, H), "hScrollBar = alwaysOff; vScrollBar = alwaysOff;");
   GuiDirectoryTreeCtrl* t = add<GuiDirectoryTreeCtrl>(RectI(0, 0, W, 20), "profile = TreeProfile;", scroll, "Dirs");
   ASSERT_TRUE(t && t->isAwake());
   EXPECT_FALSE(t->mDestroyOnSleep || t->mSupportMouseDragging || t->mMultipleSelections);
   EXPECT_EQ(rows(t), "game");
   // The listing's order is the platform's: rows are found by text and
   // compared in sorted order.
   auto rowNamed = [&](const char* name) {
      for (S32 r = 0; r < t->getShownCount(); r++)
         if (t->shownRow(r)->text == name)
            return r;
      return -1;
   };
   auto sortedRows = [&]() {
      std::vector<std::string> names;
      for (S32 r = 0; r < t->getShownCount(); r++)
         names.push_back(std::to_string(t->shownRow(r)->tabLevel) + t->shownRow(r)->text);
      std::sort(names.begin(), names.end());
      std::string out;
      for (const std::string& n : names)
         out += (out.empty() ? "" : "|") + n;
      return out;
   };
   auto openButton = [&](const char* name) {
      S32 row = rowNamed(name);
      ASSERT_GE(row, 0) << name;
      clickAt(rowPoint(t, row, buttonX(t, t->shownRow(row)->tabLevel)));
   };
   openButton("game");
   EXPECT_EQ(sortedRows(), "0game|1art|1cache|1sound");
   EXPECT_EQ(t->getItemValue(t->shownRow(rowNamed("art"))->id), std::string("game/art"));
   openButton("art");   // its subfolder is listed now
   EXPECT_EQ(sortedRows(), "0game|1art|1cache|1sound|2sub1");
   EXPECT_EQ(rowNamed("sub1"), rowNamed("art") + 1);
   openButton("art");
   EXPECT_EQ(sortedRows(), "0game|1art|1cache|1sound");
   openButton("art");   // again: listed once only
   EXPECT_EQ(sortedRows(), "0game|1art|1cache|1sound|2sub1");
   EXPECT_EQ(t->getItemCount(), 5);

   // A click on a folder's text reports its path.
   clickAt(rowPoint(t, rowNamed("sound"), textX(t, 1) + 2));
   EXPECT_STREQ(Con::readVariable("$path"), "game/sound");
   EXPECT_EQ(call(t, "getSelectedPath()"), "game/sound");

   // setSelectedPath adds a folder not yet listed, selects it, opens its
   // ancestors and answers false.
   EXPECT_EQ(call(t, "setSelectedPath(\"game/art/sub1/sub2\")"), "0");
   EXPECT_STREQ(Con::readVariable("$path"), "game/art/sub1/sub2");
   EXPECT_EQ(sortedRows(), "0game|1art|1cache|1sound|2sub1|3sub2");
   ASSERT_GE(rowNamed("sub2"), 0);
   EXPECT_TRUE(t->shownRow(rowNamed("sub2"))->isSelected());
   EXPECT_EQ(call(t, "getSelectedItemsCount()"), "1");
   EXPECT_EQ(call(t, "setSelectedPath(\"\")"), "0");

   // Every wake starts again from the mod paths.
   content->detachObject(scroll);
   content->addObject(scroll);
   EXPECT_EQ(rows(t), "game");
}
