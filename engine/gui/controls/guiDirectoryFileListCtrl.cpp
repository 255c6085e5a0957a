/*
 * Turns a folder and a pattern list into list box items. setCurrentPath checks and stores the
 * folder, setFilter stores the patterns, and both end in refill, which reads the folder anew and
 * replaces the items. The script methods at the end pass on to these or read the selection from
 * the list box.
 */
#include "gui/controls/guiDirectoryFileListCtrl.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "core/findMatch.h"
#include "core/stringTable.h"
#include "platform/platform.h"

#include <string>

IMPLEMENT_CONOBJECT(GuiDirectoryFileListCtrl);

GuiDirectoryFileListCtrl::GuiDirectoryFileListCtrl()
   : mFilePath(gStringTable->intern("")), mFilter(gStringTable->intern(""))
{
}

// Builds a full path below the working directory: with "/game" as that directory, an expanded path
// of "data/" becomes "/game/data". Any failure returns false before a member changes, so the old
// folder, filter and items stay.
bool GuiDirectoryFileListCtrl::setCurrentPath(const char* path, const char* filter)
{
   if (!path)
      return false;
   char expanded[512];
   if (!Con::expandGamePath(expanded, sizeof(expanded), path))
      return false;
   std::string folder = getWorkingDirectory();
   // An expanded path that begins with a slash brings its own separator.
   if (expanded[0] != '/')
      folder += "/";
   folder += expanded;
   if (!folder.empty() && folder.back() == '/')
      folder.pop_back();
   if (!Platform::isFolder(folder.c_str()) && !Platform::hasChildFolder(folder.c_str()))
      return false;
   mFilePath = gStringTable->intern(folder.c_str(), true);
   // A null or empty filter keeps the current patterns; setFilter, in contrast, ignores only null
   // and stores an empty string.
   if (filter && *filter)
      mFilter = gStringTable->intern(filter, true);
   refill();
   return true;
}

void GuiDirectoryFileListCtrl::setFilter(const char* filter)
{
   if (!filter)
      return;
   mFilter = gStringTable->intern(filter, true);
   refill();
}

void GuiDirectoryFileListCtrl::refill()
{
   Vector<FileInfoEntry> files;
   Platform::listFiles(mFilePath, files, 0);
   clearItems();
   // Works on a copy, since interned strings are shared and must not be altered. "*.cs", a tab and
   // "*.gui" become "*.cs *.gui".
   std::string patterns = mFilter ? mFilter : "";
   for (char& c : patterns)
      if (c == '\t')
         c = ' ';
   for (const FileInfoEntry& file : files)
      if (FindMatch::wildcardMatchAny(patterns.c_str(), file.name, false))
         insertItem(getItemCount(), file.name, 0);
}

bool GuiDirectoryFileListCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Runs on every wake. Where it succeeds it replaces a folder and filter set earlier, so script
   // should set its own after the control wakes.
   setCurrentPath("/", "*.*");
   return true;
}

void GuiDirectoryFileListCtrl::onMouseDown(const ControlEvent& event)
{
   Parent::onMouseDown(event);
   // The base handling can end with this control removed, in which case no script method may be
   // called on it.
   if (isRemoved())
      return;
   if (event.mouseClickCount == 2 && hasMethod("onDoubleClick"))
      Con::executeArgs(this, 1, "onDoubleClick");
}

// ---------------------------------------------------------------------------
// Script methods

ConsoleMethod(GuiDirectoryFileListCtrl, setFilter, void, 3, 3, "%obj.setFilter([mask space delimited])")
{
   ScriptNumbers numbers("GuiDirectoryFileListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFilter(argv[2]);
}

ConsoleMethod(GuiDirectoryFileListCtrl, setPath, bool, 3, 4,
              "setPath(path,filter) - directory to enumerate files from (without trailing slash)")
{
   ScriptNumbers numbers("GuiDirectoryFileListCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return false;
   return object->setCurrentPath(argv[2], argc > 3 ? argv[3] : nullptr);
}

ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFile, const char*, 2, 2,
              "getSelectedFile () - returns the currently selected file name")
{
   S32 index = object->getSelectedItem();
   // With no valid selection the result is an empty string.
   if (index < 0 || index >= object->getItemCount())
      return "";
   return object->getItemText(index);
}

ConsoleMethod(GuiDirectoryFileListCtrl, getSelectedFiles, const char*, 2, 2,
              "getSelectedFiles () - returns a word separated list of selected file(s)")
{
   // Static, so that the returned pointer stays valid after the return. The next call, on
   // whichever list, overwrites it.
   static std::string list;
   list.clear();
   for (S32 i = 0; i < object->getItemCount(); i++)
      if (object->itemAt(i)->isSelected)
      {
         if (!list.empty())
            list += " ";
         list += object->itemAt(i)->itemText;
      }
   return list.c_str();
}
