// The script methods of GuiMenuBar. Menus, items and submenu items are named
// by id (an argument starting with a digit) or by text; every refusal prints
// a console error and changes nothing.
#include "gui/editor/guiMenuBar.h"

#include "console/console.h"
#include "console/scriptNumbers.h"
#include "platform/platformString.h"

#include <cctype>

namespace
{
   // Null and empty text both count as having no leading digit: for "" the first character is the
   // terminator. The cast to unsigned char is needed because isdigit has undefined behaviour for
   // negative char values, which accented letters can give.
   bool startsWithDigit(const char* text)
   {
      return text && std::isdigit(static_cast<unsigned char>(text[0]));
   }

   // The menu and item named by argv[2] and argv[3], with the method's errors.
   bool findMenuAndItem(GuiMenuBar* bar, const char** argv, const char* method, GuiMenuBar::Menu*& menu,
                        GuiMenuBar::MenuItem*& item, const char* itemWord = "menu item")
   {
      // The menu comes first because the item list hangs from it. The two out references may be
      // used only after a true result: with an unknown menu, item is never assigned, and the
      // callers leave it uninitialised.
      menu = bar->findMenu(argv[2]);
      if (!menu)
      {
         Con::error("Cannot find menu %s for %s.", argv[2], method);
         return false;
      }
      item = GuiMenuBar::findItem(menu->firstMenuItem, argv[3]);
      if (!item)
      {
         // itemWord changes nothing but the wording of this message; the lookup is the same for
         // each caller.
         Con::error("Cannot find %s %s for %s.", itemWord, argv[3], method);
         return false;
      }
      return true;
   }
}

// The two numbers before the usage text are the least and greatest argc. They count the method
// name and the object as well, so 2, 2 means no script arguments, and the first script argument is
// argv[2].
ConsoleMethod(GuiMenuBar, clearMenus, void, 2, 2, "() - clears all the menus from the menu bar.")
{
   object->clearMenus();
}

ConsoleMethod(GuiMenuBar, setMenuMargins, void, 5, 5,
              "(S32 horizontalMargin, S32 verticalMargin, S32 bitmapToTextSpacing) - Sets the menu rendering margins: "
              "horizontal, vertical, bitmap spacing.")
{
   // The braces list argv positions. Both checks must pass before anything is stored, so one
   // refused argument leaves all three margins as they were.
   ScriptNumbers numbers("GuiMenuBar", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3, 4}))
      return;
   object->setMenuMargins(strToInt(argv[2]), strToInt(argv[3]), strToInt(argv[4]));
}

ConsoleMethod(GuiMenuBar, addMenu, void, 4, 4, "(string menuText, int menuId) - adds a new menu to the menu bar.")
{
   // A leading digit makes an argument read as an id, so a menu called "3D View" could not be
   // named by its text later. It is refused before the bar is touched.
   if (startsWithDigit(argv[2]))
   {
      Con::error("Cannot add menu %s (id = %s).  First character of a menu's text cannot be a digit.", argv[2],
                 argv[3]);
      return;
   }
   object->addMenu(argv[2], strToInt(argv[3]));
}

ConsoleMethod(GuiMenuBar, addMenuItem, void, 5, 7,
              "(string menu, string menuItemText, int menuItemId, string accelerator = NULL, int checkGroup = -1) - "
              "adds a menu item to the specified menu.  The menu argument can be either the text of a menu or its id.")
{
   // The text is tested before the menu is looked up, so a call with both a bad text and an
   // unknown menu reports just the text.
   if (startsWithDigit(argv[3]))
   {
      Con::error("Cannot add menu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
                 argv[3], argv[4]);
      return;
   }
   GuiMenuBar::Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::error("Cannot find menu %s for addMenuItem.", argv[2]);
      return;
   }
   // With argc 5 the accelerator is "" and the check group -1; with argc 6 only the group falls
   // back. A script that wants a check group must therefore pass an accelerator too, even an empty
   // one.
   object->addMenuItem(menu, argv[3], strToInt(argv[4]), argc > 5 ? argv[5] : "", argc > 6 ? strToInt(argv[6]) : -1);
}

ConsoleMethod(GuiMenuBar, setMenuItemEnable, void, 5, 5, "(string menu, string menuItem, bool enabled)")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   // The flag is written straight into the item with no setUpdate call, unlike the methods that
   // change a menu's own text, bitmap or visibility.
   if (findMenuAndItem(object, argv, "setMenuItemEnable", menu, item))
      item->enabled = strToBool(argv[4]);
}

ConsoleMethod(GuiMenuBar, setCheckmarkBitmapIndex, void, 3, 3,
              "(S32 bitmapindex) - sets the menu bitmap index for the check mark image.")
{
   ScriptNumbers numbers("GuiMenuBar", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // The index is kept on the bar and not on a menu, so one setting serves all its menus.
   object->mCheckmarkBitmapIndex = strToInt(argv[2]);
}

ConsoleMethod(GuiMenuBar, setMenuItemChecked, void, 5, 5,
              "(string menu, string menuItem, bool checked) - sets the menu item bitmap to a check mark, which by "
              "default is the first element in the bitmap array (although this may be changed with "
              "setCheckmarkBitmapIndex()).  Any other menu items in the menu with the same check group become "
              "unchecked if they are checked.")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   // The head of the menu's list goes along with the item because checking one item may uncheck
   // others of its check group, and those are looked for among its siblings.
   if (findMenuAndItem(object, argv, "setMenuItemChecked", menu, item))
      object->setItemChecked(menu->firstMenuItem, item, strToBool(argv[4]));
}

ConsoleMethod(GuiMenuBar, setMenuText, void, 4, 4, "(string menu, string newMenuText)")
{
   // Only the new text is tested. The menu to rename may still be given by id in argv[2].
   if (startsWithDigit(argv[3]))
   {
      Con::error("Cannot name menu %s to %s.  First character of a menu's text cannot be a digit.", argv[2], argv[3]);
      return;
   }
   GuiMenuBar::Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::error("Cannot find menu %s for setMenuText.", argv[2]);
      return;
   }
   menu->text = argv[3];
   object->setUpdate();
}

ConsoleMethod(GuiMenuBar, setMenuBitmapIndex, void, 6, 6,
              "(string menu, S32 bitmapindex, bool bitmaponly, bool drawborder)")
{
   GuiMenuBar::Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::error("Cannot find menu %s for setMenuBitmapIndex.", argv[2]);
      return;
   }
   // The method takes exactly six arguments, so the three values are replaced together; a script
   // that wants to change one must pass the other two again.
   menu->bitmapIndex = strToInt(argv[3]);
   menu->drawBitmapOnly = strToBool(argv[4]);
   menu->drawBorder = strToBool(argv[5]);
   object->setUpdate();
}

ConsoleMethod(GuiMenuBar, setMenuVisible, void, 4, 4, "(string menu, bool visible)")
{
   GuiMenuBar::Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::error("Cannot find menu %s for setMenuVisible.", argv[2]);
      return;
   }
   // Only a flag changes. The menu keeps its items and its place in the bar, unlike with
   // removeMenu.
   menu->visible = strToBool(argv[3]);
   object->setUpdate();
   object->requestRedraw();
}

ConsoleMethod(GuiMenuBar, setMenuItemText, void, 5, 5, "(string menu, string menuItem, string newMenuItemText)")
{
   // The test is on the new text, argv[4]. Naming the item by id in argv[3] is fine: "File", "12",
   // "Open" passes and renames item 12.
   if (startsWithDigit(argv[4]))
   {
      Con::error("Cannot name menu item %s to %s.  First character of a menu item's text cannot be a digit.",
                 argv[3], argv[4]);
      return;
   }
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   if (findMenuAndItem(object, argv, "setMenuItemText", menu, item))
      item->text = argv[4];
}

ConsoleMethod(GuiMenuBar, setMenuItemVisible, void, 5, 5, "(string menu, string menuItem, bool isVisible)")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   if (findMenuAndItem(object, argv, "setMenuItemVisible", menu, item))
      item->visible = strToBool(argv[4]);
}

ConsoleMethod(GuiMenuBar, setMenuItemBitmap, void, 5, 5, "(string menu, string menuItem, int bitmapIndex)")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   if (findMenuAndItem(object, argv, "setMenuItemBitmap", menu, item))
      item->bitmapIndex = strToInt(argv[4]);
}

ConsoleMethod(GuiMenuBar, removeMenuItem, void, 4, 4,
              "(string menu, string menuItem) - removes the specified menu item from the menu.")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   // After this call neither pointer is used again; a later method looks the item up afresh.
   if (findMenuAndItem(object, argv, "removeMenuItem", menu, item))
      object->removeMenuItem(menu, item);
}

ConsoleMethod(GuiMenuBar, clearMenuItems, void, 3, 3,
              "(string menu) - removes all the menu items from the specified menu.")
{
   // An unknown menu is passed over here without a console error.
   if (GuiMenuBar::Menu* menu = object->findMenu(argv[2]))
      object->clearMenuItems(menu);
}

ConsoleMethod(GuiMenuBar, removeMenu, void, 3, 3, "(string menu) - removes the specified menu from the menu bar.")
{
   // As in clearMenuItems, an unknown menu ends the call quietly.
   if (GuiMenuBar::Menu* menu = object->findMenu(argv[2]))
      object->removeMenu(menu);
}

ConsoleMethod(GuiMenuBar, setMenuItemSubmenuState, void, 5, 5,
              "(string menu, string menuItem, bool isSubmenu) - Sets the given menu item to be a submenu")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   // This method sets the flag alone. It adds no submenu items and does not call clearSubmenuItems
   // when the flag is turned off.
   if (findMenuAndItem(object, argv, "setMenuItemSubmenuState", menu, item, "menuitem"))
      item->isSubmenu = strToBool(argv[4]);
}

ConsoleMethod(GuiMenuBar, addSubmenuItem, void, 6, 8,
              "(string menu, string menuItem, string submenuItemText, int submenuItemId, string accelerator = NULL, "
              "int checkGroup = -1) - adds a menu item to the specified submenu.")
{
   // The new text is argv[4] here, one place later than in addMenuItem, because the parent item
   // takes argv[3]. The parent may be given by id, so it is not tested.
   if (startsWithDigit(argv[4]))
   {
      Con::error("Cannot add submenu item %s (id = %s).  First character of a menu item's text cannot be a digit.",
                 argv[4], argv[5]);
      return;
   }
   GuiMenuBar::Menu* menu = object->findMenu(argv[2]);
   if (!menu)
   {
      Con::error("Cannot find menu %s for addMenuItem.", argv[2]);
      return;
   }
   GuiMenuBar::MenuItem* item = GuiMenuBar::findItem(menu->firstMenuItem, argv[3]);
   if (!item)
   {
      Con::error("Cannot find menuitem %s for addSubmenuItem.", argv[3]);
      return;
   }
   // The optional arguments are shifted in the same way: argc 6 gives "" and -1, argc 7 adds the
   // accelerator and argc 8 the check group. The parent's isSubmenu flag is neither tested nor set
   // in this method.
   object->addSubmenuItem(item, argv[4], strToInt(argv[5]), argc > 6 ? argv[6] : "", argc > 7 ? strToInt(argv[7]) : -1);
}

ConsoleMethod(GuiMenuBar, clearSubmenuItems, void, 4, 4,
              "(string menu, string menuItem) - removes all the menu items from the specified submenu.")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   // The submenu's items hang from the item and not from the menu, so the item alone is passed on.
   if (findMenuAndItem(object, argv, "clearSubmenuItems", menu, item, "menuitem"))
      object->clearSubmenuItems(item);
}

ConsoleMethod(GuiMenuBar, setSubmenuItemChecked, void, 6, 6,
              "(string menu, string menuItem, string submenuItemText, bool checked) - sets the menu item bitmap to a "
              "check mark, which by default is the first element in the bitmap array (although this may be changed "
              "with setCheckmarkBitmapIndex()).  Any other menu items in the menu with the same check group become "
              "unchecked if they are checked.")
{
   GuiMenuBar::Menu* menu;
   GuiMenuBar::MenuItem* item;
   if (!findMenuAndItem(object, argv, "setSubmenuItemChecked", menu, item))
      return;
   // The submenu item is sought under the parent found above, so the same text under another
   // parent is not mistaken for it.
   GuiMenuBar::MenuItem* sub = GuiMenuBar::findSubmenuItem(item, argv[3], argv[4]);
   if (!sub)
   {
      Con::error("Cannot find submenu item %s for setSubmenuItemChecked.", argv[4]);
      return;
   }
   // The list passed is the parent's submenu list, where setMenuItemChecked passes the menu's own.
   object->setItemChecked(item->firstSubmenuItem, sub, strToBool(argv[5]));
}
