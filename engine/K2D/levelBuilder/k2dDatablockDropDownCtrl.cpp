/*
 * Fills a drop-down with the names of the members of the global 2D datablock set that match a
 * class filter. Being added, having a field set and setFilter all lead to refreshList, which
 * empties the list, walks the set, sorts what matched and shows the first name. No selection
 * survives a rebuild: the shown text goes back to the first entry, or stays blank when nothing
 * matches. The filter is compared with class names as text, so it can name a class that does not
 * exist, which simply gives an empty list.
 */
#include "K2D/levelBuilder/k2dDatablockDropDownCtrl.h"

#include "K2D/k2dBaseDatablock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "core/unicode.h"

#include <strings.h>

IMPLEMENT_CONOBJECT(K2DDatablockDropDownCtrl);

namespace
{
   const char* const kAllDatablocks = "k2dBaseDatablock";

   // Whether the object's class or one of its parent classes is named name.
   bool isOfClassNamed(SimObject* object, const char* name)
   {
      // Walks from the object's own class up to the root, ignoring case, so a parent class name
      // also matches objects of its subclasses.
      for (AbstractClassRep* rep = object->classRep(); rep; rep = rep->getParentClass())
         if (strcasecmp(rep->getClassName(), name) == 0)
            return true;
      return false;
   }
}

K2DDatablockDropDownCtrl::K2DDatablockDropDownCtrl() : mDatablockFilter(gStringTable->intern(kAllDatablocks))
{
   mExtent.set(125, 20);
}

void K2DDatablockDropDownCtrl::registerFields()
{
   Parent::registerFields();
   declareField("DatablockFilter", TypeString, Offset(mDatablockFilter, K2DDatablockDropDownCtrl));
}

bool K2DDatablockDropDownCtrl::onAdd()
{
   if (!Parent::onAdd())
      return false;
   refreshList();
   return true;
}

void K2DDatablockDropDownCtrl::onFieldModified(InternedString fieldName)
{
   Parent::onFieldModified(fieldName);
   refreshList();
}

void K2DDatablockDropDownCtrl::setFilter(const char* className)
{
   mDatablockFilter = gStringTable->intern(className && *className ? className : kAllDatablocks);
   refreshList();
}

// The shown text. A control not yet woken has no profile, and the text
// control then keeps its text as it is: the text is stored directly, to be
// shown once the control wakes.
void K2DDatablockDropDownCtrl::showText(const char* text)
{
   if (mProfile)
      setText(text);
   else
      copyUtf8Prefix(reinterpret_cast<UTF8*>(mDisplayText), sizeof(mDisplayText),
                     reinterpret_cast<const UTF8*>(text));
}

void K2DDatablockDropDownCtrl::refreshList()
{
   clear();
   showText("");
   const char* filter = mDatablockFilter ? static_cast<const char*>(mDatablockFilter) : kAllDatablocks;
   SimSet* set = K2D::datablockSet();
   S32 id = 1;
   for (U32 i = 0; i < set->size(); i++)
   {
      k2dBaseDatablock* datablock = dynamic_cast<k2dBaseDatablock*>(set->at(i));
      if (!datablock || !isOfClassNamed(datablock, filter))
         continue;
      const char* name = datablock->getName();
      // Ids count matches from 1 in set order and are given before the sort, so they do not follow
      // the displayed order. An unnamed datablock gets a blank entry.
      addEntry(name ? name : "", id++, 0);
   }
   if (entryCount() == 0)
      return;
   sort();
   showText(mEntries.front().text);
}

ConsoleMethod(K2DDatablockDropDownCtrl, setFilter, void, 2, 3,
              "obj.setFilter(datablock classname) - no parameters for all k2d datablocks")
{
   ScriptNumbers numbers("K2DDatablockDropDownCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->setFilter(argc > 2 ? argv[2] : "");
}
