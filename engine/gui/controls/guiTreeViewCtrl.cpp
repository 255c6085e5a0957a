/*
 * Keeps a tree of items and the flat list of rows the grid base class shows. Items sit in a table
 * by id and are linked to parent, children and siblings. A full build walks them, stamps each item
 * that gets a row and counts the row widths. Inserting, removing or editing plain items patches
 * those counts instead, as long as the last build still holds. Code that changes links or
 * expansion must mark the rows stale, or the periodic check before drawing will keep the old ones.
 * Row order may lag behind and is restored when a row is looked up.
 */
#include "gui/controls/guiTreeViewCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

IMPLEMENT_CONOBJECT(GuiTreeViewCtrl);

// Shared by all trees. A build stores the count it started at and shownRowsCurrent compares it, so
// a change noted for one tree makes the rows of every tree count as stale.
U32 GuiTreeViewCtrl::smRowChanges = 0;

namespace
{
   const char* kDefaultIcons = "common/gui/images/default:common/gui/images/simgroup:"
                               "common/gui/images/simgroupClosed:common/gui/images/simgroupSelected:"
                               "common/gui/images/simgroupSelectedClosed:";
}

// ---------------------------------------------------------------------------
// Item accessors

const char* GuiTreeViewCtrl::Item::getText() const
{
   // Plain items hold their own text, value and images; inspector items stand for a SimObject. The
   // accessors from here to setObject report an error on the wrong kind and then return an empty
   // value or change nothing, so a text getter never gives null.
   if (isInspectorData())
   {
      Con::error("Tried to get the text for item %d, which is InspectorData!", id);
      return "";
   }
   return text.c_str();
}

const char* GuiTreeViewCtrl::Item::getValue() const
{
   if (isInspectorData())
   {
      Con::error("Tried to get the value for item %d, which is InspectorData!", id);
      return "";
   }
   return value.c_str();
}

void GuiTreeViewCtrl::Item::setText(const char* newText)
{
   if (isInspectorData())
   {
      Con::error("Tried to set text for item %d, which is InspectorData!", id);
      return;
   }
   noteRowChange();
   text = newText ? newText : "";
   // Zero marks a width that has to be measured again; checkMeasuringInputs skips it when the
   // generation wraps.
   measuredGen = 0;
}

void GuiTreeViewCtrl::Item::setValue(const char* newValue)
{
   if (isInspectorData())
   {
      Con::error("Tried to set value for item %d, which is InspectorData!", id);
      return;
   }
   value = newValue ? newValue : "";
}

U8 GuiTreeViewCtrl::Item::getNormalImage() const
{
   if (isInspectorData())
   {
      Con::error("Tried to get the normal image for item %d, which is InspectorData!", id);
      return 0;
   }
   return normalImage;
}

U8 GuiTreeViewCtrl::Item::getExpandedImage() const
{
   if (isInspectorData())
   {
      Con::error("Tried to get the expanded image for item %d, which is InspectorData!", id);
      return 0;
   }
   return expandedImage;
}

void GuiTreeViewCtrl::Item::setNormalImage(U8 image)
{
   if (isInspectorData())
   {
      Con::error("Tried to set normal image %d for item %d, which is InspectorData!", S32(image), id);
      return;
   }
   normalImage = image;
}

void GuiTreeViewCtrl::Item::setExpandedImage(U8 image)
{
   if (isInspectorData())
   {
      Con::error("Tried to set expanded image %d for item %d, which is InspectorData!", S32(image), id);
      return;
   }
   expandedImage = image;
}

SimObject* GuiTreeViewCtrl::Item::getObject() const
{
   if (!isInspectorData())
   {
      Con::error("Tried to get the object for item %d, which is not InspectorData!", id);
      return nullptr;
   }
   return object.get();
}

void GuiTreeViewCtrl::Item::setObject(SimObject* newObject)
{
   if (!isInspectorData())
   {
      Con::error("Tried to set the object for item %d, which is not InspectorData!", id);
      return;
   }
   object = newObject;
}

bool GuiTreeViewCtrl::Item::isParent() const
{
   // A linked child settles it. Without one only a VirtualParent can count: a plain one always
   // does, an inspector one only while its object is a set with members. A null object fails the
   // cast and gives false.
   if (child)
      return true;
   if (!(flags & VirtualParent))
      return false;
   if (!isInspectorData())
      return true;
   SimSet* set = dynamic_cast<SimSet*>(object.get());
   return set && set->size() > 0;
}

bool GuiTreeViewCtrl::Item::isExpanded() const
{
   // The object holds the state, so two items for one object open and close together. Without an
   // object the item reads as collapsed, whatever its own flag says.
   if (isInspectorData())
      return object && object->isExpanded();
   return (flags & Expanded) != 0;
}

// Writes the state to the object and to the item's own flag. Both are compared first, since the
// object may have been changed through another item and the two can differ.
void GuiTreeViewCtrl::Item::setExpanded(bool expanded)
{
   // Only a real change can change the rows a build gives.
   if (isExpanded() != expanded || ((flags & Expanded) != 0) != expanded)
      noteRowChange();
   if (isInspectorData() && object)
      object->setExpanded(expanded);
   if (expanded)
      flags |= Expanded;
   else
      flags &= ~U32(Expanded);
}

// The walk starts at the parent, so an item does not count as its own ancestor.
bool GuiTreeViewCtrl::Item::hasAncestor(const Item* ancestor) const
{
   for (const Item* p = parent; p; p = p->parent)
      if (p == ancestor)
         return true;
   return false;
}

// ---------------------------------------------------------------------------
// Construction and fields

GuiTreeViewCtrl::GuiTreeViewCtrl()
   : mTabSize(16), mTextOffset(2), mFullRowSelect(false), mItemHeight(20), mDestroyOnSleep(true),
     mSupportMouseDragging(true), mMultipleSelections(true), mDeleteObjectAllowed(true), mDragToItemAllowed(true),
     mFlags(ShowTreeLines), mWidestRow(0), mLiveItemCount(0), mSpareItems(nullptr), mRoot(nullptr), mLastRoot(nullptr),
     mInstantGroup(0), mLastSelectedId(0), mMouseDownRow(0), mCurrentDragCell(0), mPreviousDragCell(0),
     mDragMidPoint(0), mDragging(false), mRebuildCounter(0)
{
   setGridSize(Point2I(1, 0));
}

GuiTreeViewCtrl::~GuiTreeViewCtrl()
{
   freeAllItems();
   for (TextureRef& icon : mIconTable)
      icon.release();
}

void GuiTreeViewCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("TreeView");
   declareProtectedField(
      "tabSize", TypeS32, Offset(mTabSize, GuiTreeViewCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTreeViewCtrl*>(o)->mTabSize, t, "GuiTreeViewCtrl::tabSize");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "textOffset", TypeS32, Offset(mTextOffset, GuiTreeViewCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTreeViewCtrl*>(o)->mTextOffset, t, "GuiTreeViewCtrl::textOffset");
      },
      &defaultProtectedGetFn);
   declareField("fullRowSelect", TypeBool, Offset(mFullRowSelect, GuiTreeViewCtrl));
   declareProtectedField(
      "itemHeight", TypeS32, Offset(mItemHeight, GuiTreeViewCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTreeViewCtrl*>(o)->mItemHeight, t, "GuiTreeViewCtrl::itemHeight");
      },
      &defaultProtectedGetFn);
   declareField("destroyTreeOnSleep", TypeBool, Offset(mDestroyOnSleep, GuiTreeViewCtrl));
   declareField("MouseDragging", TypeBool, Offset(mSupportMouseDragging, GuiTreeViewCtrl));
   declareField("MultipleSelections", TypeBool, Offset(mMultipleSelections, GuiTreeViewCtrl));
   declareField("DeleteObjectAllowed", TypeBool, Offset(mDeleteObjectAllowed, GuiTreeViewCtrl));
   declareField("DragToItemAllowed", TypeBool, Offset(mDragToItemAllowed, GuiTreeViewCtrl));
   endFieldGroup("TreeView");
}

// ---------------------------------------------------------------------------
// Icons

S32 GuiTreeViewCtrl::classIcon(const char* className)
{
   // The numbers are slots of mIconTable, so an icon list given to buildIconTable has to keep this
   // order. Names match exactly, case included; null and unlisted classes get DefaultIcon.
   static const struct
   {
      const char* name;
      S32 icon;
   } table[] = {
      {"Sky", 23},           {"Sun", 25},
      {"Lightning", 13},     {"Water", 28},
      {"WaterBlock", 28},    {"Terrain", 26},
      {"TerrainBlock", 26},  {"AudioEmitter", 5},
      {"Precipitation", 21}, {"ParticleEmitter", 17},
      {"ParticleEmitterNode", 17}, {"fxSunLight", 10},
      {"fxLight", 8},        {"fxShapeReplicator", 9},
      {"fxFoliageReplicator", 7}, {"MissionArea", 16},
      {"Path", 18},          {"PathMarker", 19},
      {"Marker", 19},        {"Trigger", 27},
      {"PhysicalZone", 20},  {"Camera", 6},
      {"SimGroup", 1},       {"Interior", 12},
      {"InteriorInstance", 12}, {"TSStatic", 24},
      {"Item", 22},
   };
   if (!className)
      return DefaultIcon;
   for (const auto& entry : table)
      if (std::strcmp(entry.name, className) == 0)
         return entry.icon;
   return DefaultIcon;
}

// Fills the slots from 0 with the pieces of a colon-separated list, or of the default list for
// null. Text from the first tab on is dropped and empty pieces take no slot: "a::b:" fills slots 0
// and 1. Pieces beyond IconTableSize are ignored, and slots past the end of a shorter list keep
// what they held.
bool GuiTreeViewCtrl::buildIconTable(const char* icons, bool engineImages)
{
   const bool quiet = engineImages || !icons;
   std::string text = icons ? icons : kDefaultIcons;
   size_t tab = text.find('\t');
   if (tab != std::string::npos)
      text.resize(tab);
   U32 index = 0;
   size_t start = 0;
   while (start <= text.size() && index < IconTableSize)
   {
      size_t colon = text.find(':', start);
      std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!piece.empty())
         mIconTable[index++] = TextureRef(TextureManager::findOrLoad(piece.c_str(), BitmapKeepTexture, false, false, quiet));
      if (colon == std::string::npos)
         break;
      start = colon + 1;
   }
   return true;
}

S32 GuiTreeViewCtrl::iconWidth(S32 index) const
{
   // Index 0 means no icon, even though slot 0 may hold a texture; drawIcon in drawCell follows
   // the same rule.
   if (index <= 0 || index >= IconTableSize || !mIconTable[index])
      return 0;
   return S32(mIconTable[index].getBitmapWidth());
}

S32 GuiTreeViewCtrl::textWidth(const std::string& text) const
{
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   return font ? S32(font->measure(reinterpret_cast<const UTF8*>(text.c_str()))) : 0;
}

// ---------------------------------------------------------------------------
// Items

GuiTreeViewCtrl::Item* GuiTreeViewCtrl::getItem(S32 id) const
{
   // Ids start at 1, so id 3 is slot 2. An id outside the table gives null, and so does the id of
   // a removed item, whose slot releaseItem has emptied.
   if (id <= 0 || id > S32(mItems.size()))
      return nullptr;
   return mItems[size_t(id - 1)];
}

GuiTreeViewCtrl::Item* GuiTreeViewCtrl::createItem(S32 icon)
{
   Item* item;
   // A released item is used first and brings its old id along, so an id kept after a removal may
   // later name a different item. The spare list is chained through next, which must be read
   // before the reset below clears it.
   if (mSpareItems)
   {
      item = mSpareItems;
      mSpareItems = item->next;
      mItems[size_t(item->id - 1)] = item;
   }
   else
   {
      item = V_NEW Item;
      mItems.push_back(item);
      item->id = S32(mItems.size());
   }
   item->icon = icon ? icon : S32(DefaultIcon);
   item->flags = 0;
   item->tabLevel = 0;
   item->parent = item->child = item->next = item->previous = item->lastChild = nullptr;
   item->normalImage = item->expandedImage = 0;
   item->text.clear();
   item->value.clear();
   item->object = nullptr;
   item->objectKey = 0;
   item->measure = 0;
   item->measuredLevel = -1;
   item->measuredGen = 0;
   item->shownStamp = 0;
   item->row = -1;
   mLiveItemCount++;
   return item;
}

void GuiTreeViewCtrl::unlinkItem(Item* item)
{
   // The item keeps its own children, so moving it moves the whole subtree. This and the two
   // functions that set links clear mShownCurrent; a caller that has patched the rows, or knows
   // they are unaffected, sets it again.
   mShownCurrent = false;
   if (item == mRoot)
      mRoot = item->next;
   if (item->parent && item->parent->child == item)
      item->parent->child = item->next;
   // Has to run while item->parent is still set, since the parent selects the slot; a null parent
   // selects the one for the roots.
   Item*& last = lastSlot(item->parent);
   if (last == item)
      last = item->previous;
   if (item->previous)
      item->previous->next = item->next;
   if (item->next)
      item->next->previous = item->previous;
   item->parent = item->next = item->previous = nullptr;
}

void GuiTreeViewCtrl::linkLastChild(Item* parent, Item* item)
{
   // Keeping the last sibling makes appending cost the same however many siblings there are. An
   // empty list has no last and goes through linkFirstChild.
   Item*& last = lastSlot(parent);
   if (!last)
   {
      linkFirstChild(parent, item);
      return;
   }
   linkAfter(last, item);
}

void GuiTreeViewCtrl::linkFirstChild(Item* parent, Item* item)
{
   mShownCurrent = false;
   // A null parent means the roots, with mRoot taking the place of parent->child. The last slot
   // changes only when the list was empty.
   Item* first = parent ? parent->child : mRoot;
   item->parent = parent;
   item->previous = nullptr;
   item->next = first;
   if (first)
      first->previous = item;
   else
      lastSlot(parent) = item;
   if (parent)
      parent->child = item;
   else
      mRoot = item;
}

void GuiTreeViewCtrl::linkAfter(Item* previous, Item* item)
{
   // The item joins the siblings of previous, whatever its parent was. It must be unlinked
   // beforehand, because its old neighbours are not repaired here.
   mShownCurrent = false;
   item->parent = previous->parent;
   item->previous = previous;
   item->next = previous->next;
   if (previous->next)
      previous->next->previous = item;
   else
      lastSlot(item->parent) = item;
   previous->next = item;
}

void GuiTreeViewCtrl::linkBefore(Item* nextItem, Item* item)
{
   if (nextItem->previous)
   {
      linkAfter(nextItem->previous, item);
      return;
   }
   linkFirstChild(nextItem->parent, item);
}

S32 GuiTreeViewCtrl::insertItem(S32 parentId, const char* text, const char* value, const char* iconClass,
                                S32 normalImage, S32 expandedImage)
{
   // Parent 0 makes a root. This check stops ids outside the table and the next one stops ids of
   // removed items; both return 0, which is never an item's id.
   if (parentId < 0 || parentId > S32(mItems.size()))
   {
      Con::error("GuiTreeViewCtrl::insertItem: invalid parent id!");
      return 0;
   }
   Item* parent = nullptr;
   if (parentId != 0)
   {
      parent = mItems[size_t(parentId - 1)];
      if (!parent)
      {
         Con::error("GuiTreeViewCtrl::insertItem: parent item invalid!");
         return 0;
      }
   }
   Item* item = createItem(classIcon(iconClass && *iconClass ? iconClass : nullptr));
   item->text = text ? text : "";
   item->value = value ? value : "";
   item->normalImage = U8(normalImage);
   item->expandedImage = U8(expandedImage);
   // Whether the rows were current is read before the item is linked in.
   const bool wasCurrent = !(mFlags & RebuildVisible) && shownRowsCurrent();
   const bool shownWasCurrent = mShownCurrent;
   linkLastChild(parent, item);
   if (!parent || parent->isExpanded())
      mFlags |= RebuildVisible;
   else
      mShownCurrent = shownWasCurrent;   // a collapsed item's children show no row
   // Also entered when an older RebuildVisible is pending and the parent is collapsed: wasCurrent
   // is then false, addInsertedRow declines and the full build runs. During a build that call
   // returns at once, and the flag stays set for preRender.
   if ((mFlags & RebuildVisible) && !addInsertedRow(item, wasCurrent))
      buildVisibleTree();
   return item->id;
}

GuiTreeViewCtrl::BuildInputs GuiTreeViewCtrl::currentBuildInputs() const
{
   // Gathers what the rows depend on besides the items. A pieceWidth of -1 stands for no bitmap
   // array, so gaining one counts as a change even if its first piece is 0 wide.
   BuildInputs inputs;
   inputs.active = mActive;
   inputs.visible = mVisible;
   inputs.profile = mProfile;
   inputs.font = mProfile ? mProfile->getFont() : nullptr;
   inputs.tabSize = mTabSize;
   inputs.itemHeight = mItemHeight;
   inputs.pieceWidth = mProfile && mProfile->mBitmapArray.size() > 0 ? mProfile->mBitmapArray[0].extent.x : -1;
   return inputs;
}

bool GuiTreeViewCtrl::shownRowsCurrent() const
{
   // Holds only if no link changed since the last build, that build was not forced and met only
   // plain items, no row change was noted and the inputs are the same. RebuildVisible is not
   // covered, so callers test it themselves. A needless false costs one build, while a wrong true
   // would leave old rows on show.
   return mShownCurrent && mBuildMetOnlyPlain && mBuiltAtRowChange == smRowChanges &&
          mBuiltWith == currentBuildInputs();
}

void GuiTreeViewCtrl::checkMeasuringInputs()
{
   BuildInputs inputs = currentBuildInputs();
   inputs.active = inputs.visible = false;   // no part of a width
   if (inputs == mMeasuredWith)
      return;
   // A new profile, font, tab size, item height or piece width starts a new generation, which
   // outdates every kept width at once without visiting the items.
   mMeasuredWith = inputs;
   if (++mMeasureGen == 0)
      mMeasureGen = 1;
}

// The kept width includes the indent, so it holds for one level only; an item moved to another
// depth is measured again.
S32 GuiTreeViewCtrl::keptRowWidth(Item* item, S32 level)
{
   // An inspector item's text follows its object, which may be renamed at
   // any time: it is measured each time.
   if (item->isInspectorData() || item->measuredGen != mMeasureGen || item->measuredLevel != level)
   {
      item->measure = rowWidth(item, level);
      item->measuredLevel = level;
      item->measuredGen = item->isInspectorData() ? 0 : mMeasureGen;
      mMeasures++;
   }
   return item->measure;
}

// Adds one row to the counts, keyed by width: rows of 40, 40 and 75 give {40: 2, 75: 1}. When the
// 75 goes, the last key is 40, so the widest row is known without a walk. The caller still has to
// place the item in mShownRows or mark the order as lost.
void GuiTreeViewCtrl::countRow(Item* item, S32 level)
{
   item->tabLevel = level;
   item->shownStamp = mShownStamp;
   const S32 width = keptRowWidth(item, level);
   mRowWidths[width]++;
   mShownCount++;
   mWidestRow = std::max(mWidestRow, width);
}

void GuiTreeViewCtrl::uncountRow(Item* item)
{
   // The stamp tells whether the item has a row, so a second call does nothing. It must run before
   // releaseItem, which clears the stamp, and before any new measuring, since item->measure has to
   // be the width that was counted.
   if (!hasRow(item))
      return;
   item->shownStamp = 0;
   auto at = mRowWidths.find(item->measure);
   if (at != mRowWidths.end() && --at->second <= 0)
      mRowWidths.erase(at);
   mShownCount--;
   mRowsUnordered = true;
}

void GuiTreeViewCtrl::applyRowCount()
{
   mWidestRow = mRowWidths.empty() ? 0 : std::max(0, mRowWidths.rbegin()->first);
   // The earlier state of the bit is put back at the end, not simply cleared, so a build already
   // under way would keep its mark.
   const U32 building = mFlags & Building;
   mFlags |= Building;   // resizing must not start a build
   mCellExtent.set(mWidestRow + 1, mItemHeight);
   setGridSize(Point2I(1, mShownCount));
   mFlags = (mFlags & ~U32(Building)) | building;
}

bool GuiTreeViewCtrl::addInsertedRow(Item* item, bool wasCurrent)
{
   // True means the rows are up to date, even if the new item gets none; false leaves the work to
   // a full build. Only a childless item without flags qualifies, and only if the rows were
   // current before it was linked.
   if (!wasCurrent || (mFlags & Building) || item->flags != 0 || item->child)
      return false;
   mFlags &= ~U32(RebuildVisible);
   mShownCurrent = true;
   // A full build shows the item when its parent has a row and is expanded
   // (the rows are current, so every shown parent's expansion is shown).
   Item* parent = item->parent;
   // buildItem gives no rows to an inactive or hidden control or one without a profile, so there
   // is nothing to add in those cases either.
   if (!mActive || !mVisible || !mProfile || (parent && (!hasRow(parent) || !parent->isExpanded())))
      return true;
   checkMeasuringInputs();
   countRow(item, parent ? parent->tabLevel + 1 : 0);
   // Appended to the order when its row comes last: it and every ancestor
   // are the last of their siblings.
   bool last = !mRowsUnordered;
   // With roots A and D, a new last child of D is appended. A new child of A is not, since A->next
   // is D, and its row belongs before D's.
   for (const Item* a = item; a && last; a = a->parent)
      last = a->next == nullptr;
   if (last)
   {
      item->row = S32(mShownRows.size());
      mShownRows.push_back(item);
   }
   else
      mRowsUnordered = true;
   applyRowCount();
   remarkItem(item);
   return true;
}

void GuiTreeViewCtrl::orderRows() const
{
   // Removals and insertions in the middle only mark the order as lost, so a run of them costs one
   // walk at the next lookup. The function can be const because it only brings the kept order up
   // to date.
   if (!mRowsUnordered)
      return;
   mRowsUnordered = false;
   mShownRows.clear();
   mShownRows.reserve(size_t(std::max(mShownCount, 0)));
   // Pre-order walk of the items with rows; an item without a row has no
   // descendant with one.
   Item* item = mRoot;
   while (item)
   {
      if (hasRow(item))
      {
         item->row = S32(mShownRows.size());
         mShownRows.push_back(item);
         if (item->child)
         {
            item = item->child;
            continue;
         }
      }
      // Climbs until some ancestor has a next sibling. Climbing past the last root leaves item
      // null, which ends the walk.
      while (item && !item->next)
         item = item->parent;
      if (item)
         item = item->next;
   }
}

void GuiTreeViewCtrl::releaseItem(Item* item, std::vector<SimObjectPtr<SimObject>>& doomed)
{
   // Turns an item into a spare and only lists its object, leaving the deletion to the caller.
   // Descendants must be released first: the child links are dropped below without being followed,
   // so any left over would be cut off from the tree.
   if (item->isInspectorData())
   {
      SimObject* object = item->object.get();
      if (object && object->isProperlyAdded())
         doomed.emplace_back(object);
      unfileInspected(item);
   }
   unlinkItem(item);
   item->shownStamp = 0;
   item->measuredGen = 0;
   auto selected = std::find(mSelectedItems.begin(), mSelectedItems.end(), item);
   if (selected != mSelectedItems.end())
      mSelectedItems.erase(selected);
   item->text.clear();
   item->value.clear();
   item->object = nullptr;
   item->child = item->lastChild = nullptr;
   item->flags = 0;
   // The table slot is emptied while the item keeps its id for createItem. Its next pointer is
   // free for the spare chain only because unlinkItem has already run.
   mItems[size_t(item->id - 1)] = nullptr;
   item->next = mSpareItems;
   mSpareItems = item;
   mLiveItemCount--;
}

// Releases all descendants, and the item too if asked, then patches or rebuilds the rows. For A
// with children B and C, and D under B, the visit runs C, B, D and the release D, B, C, then A.
void GuiTreeViewCtrl::removeSubtree(Item* item, bool withItem)
{
   // Children first, depth first; the objects are deleted once the tree is
   // whole again, since their deletion may run script that uses the tree.
   std::vector<Item*> order;
   std::vector<Item*> stack;
   for (Item* c = item->child; c; c = c->next)
      stack.push_back(c);
   std::vector<Item*> visit;
   while (!stack.empty())
   {
      Item* i = stack.back();
      stack.pop_back();
      visit.push_back(i);
      for (Item* c = i->child; c; c = c->next)
         stack.push_back(c);
   }
   // Reverse pre-order puts every item after its descendants.
   order.assign(visit.rbegin(), visit.rend());
   if (withItem)
      order.push_back(item);
   // Plain items leave the current rows as a full build would leave them:
   // their rows are taken away and nothing else changes.
   bool rowsStay = !(mFlags & RebuildVisible) && !(mFlags & Building) && shownRowsCurrent();
   // Current rows vouch only for items that were built, while a collapsed branch may hide
   // inspector or virtual items. The flags of every item to be released are therefore checked as
   // well.
   for (size_t i = 0; i < order.size() && rowsStay; i++)
      rowsStay = order[i]->flags == (order[i]->flags & (Selected | Expanded | ImageHover | TextHover));
   std::vector<SimObjectPtr<SimObject>> doomed;
   for (Item* i : order)
   {
      if (rowsStay)
         uncountRow(i);
      releaseItem(i, doomed);
   }
   if (rowsStay)
   {
      // Unlinking cleared this, but the counts have been patched row by row, so they match the
      // tree again.
      mShownCurrent = true;
      applyRowCount();
      return;
   }
   if (!doomed.empty())
   {
      // Deleting an object may run script that deletes this control or another object on the list.
      // Each pointer is therefore tested again right before use, and once the guard reports the
      // control gone no member may be touched, not even to rebuild.
      HandlerGuard guard(this);
      for (SimObjectPtr<SimObject>& object : doomed)
         if (object && object->isProperlyAdded())
            object->dispose();
      if (guard.gone())
         return;
   }
   // Built after the deletions, so a deleted set is not filled in again.
   buildVisibleTree();
}

bool GuiTreeViewCtrl::removeItem(S32 id)
{
   // Id 0 stands for the whole tree. This path frees the items but does not dispose of the objects
   // they show, as removal by a real id does.
   if (id == 0)
   {
      destroyTree();
      return true;
   }
   Item* item = getItem(id);
   if (!item)
      return false;
   removeSubtree(item, true);
   return true;
}

void GuiTreeViewCtrl::removeAllChildren(S32 id)
{
   if (Item* item = getItem(id))
      removeSubtree(item, false);
}

void GuiTreeViewCtrl::freeAllItems()
{
   // The slots of spare items hold null, and deleting null does nothing, so each spare is freed
   // once, by the second loop. The root, the rows and the selection still point at freed items
   // afterwards; the caller has to drop them.
   for (Item* item : mItems)
      delete item;
   while (mSpareItems)
   {
      Item* next = mSpareItems->next;
      delete mSpareItems;
      mSpareItems = next;
   }
   mItems.clear();
   mInspected.clear();
}

void GuiTreeViewCtrl::destroyTree()
{
   // Everything that held item pointers is reset after this. With the table empty the next item
   // gets id 1 again, so ids handed out earlier no longer hold.
   freeAllItems();
   mShownRows.clear();
   mRowsUnordered = false;
   mRowWidths.clear();
   mShownCount = 0;
   mShownCurrent = false;
   mSelectedItems.clear();
   mRoot = mLastRoot = nullptr;
   mLiveItemCount = 0;
   mLastSelectedId = 0;
   mGridDims.y = 0;
}

bool GuiTreeViewCtrl::editItem(S32 id, const char* text, const char* value)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::editItem: invalid item id!");
      return false;
   }
   if (item->isInspectorData())
   {
      Con::error("GuiTreeViewCtrl::editItem: item %d is inspector data and may not be modified!", id);
      return false;
   }
   // Asked before the text changes. The text is then set directly, because Item::setText would
   // note a row change and make the rows of every tree stale.
   const bool current = !(mFlags & RebuildVisible) && !(mFlags & Building) && shownRowsCurrent();
   item->text = text ? text : "";
   item->value = value ? value : "";
   item->measuredGen = 0;
   if (!current)
   {
      buildVisibleTree();
      return true;
   }
   // Only this row's width can change; the rows keep their order.
   if (hasRow(item))
   {
      checkMeasuringInputs();
      // The old width must leave the counts before keptRowWidth overwrites item->measure. For a
      // text growing from 80 to 120, the 80 is taken out here and the 120 is put in below.
      auto at = mRowWidths.find(item->measure);
      if (at != mRowWidths.end() && --at->second <= 0)
         mRowWidths.erase(at);
      mRowWidths[keptRowWidth(item, item->tabLevel)]++;
      applyRowCount();
   }
   return true;
}

bool GuiTreeViewCtrl::setItemExpanded(S32 id, bool expand)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::setItemExpanded: invalid item id!");
      return false;
   }
   if (item->isExpanded() == expand)
      return true;
   // Expanding also opens every ancestor so the item can get a row, while collapsing touches the
   // item alone and its descendants keep their state. No build runs here: setExpanded notes the
   // change, and preRender rebuilds when its period is up.
   if (expand)
   {
      for (Item* i = item; i; i = i->parent)
      {
         if (i->flags & VirtualParent)
            onVirtualParentExpand(i);
         i->setExpanded(true);
      }
   }
   else
   {
      if (item->flags & VirtualParent)
         onVirtualParentCollapse(item);
      item->setExpanded(false);
   }
   return true;
}

bool GuiTreeViewCtrl::setItemValue(S32 id, const char* value)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::setItemValue: invalid item id!");
      return false;
   }
   item->setValue(value ? value : "");
   return true;
}

const char* GuiTreeViewCtrl::getItemText(S32 id)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::getItemText: invalid item id!");
      return "";
   }
   return item->getText();
}

const char* GuiTreeViewCtrl::getItemValue(S32 id)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::getItemValue: invalid item id!");
      return "";
   }
   // For an inspector item the value is its object's id as text, or empty without an object. The
   // buffer is static, so the next such call overwrites it. Sixteen bytes hold the longest S32, 11
   // characters, with its terminator.
   if (item->isInspectorData())
   {
      static char buffer[16];
      SimObject* object = item->object.get();
      std::snprintf(buffer, sizeof(buffer), "%d", object ? S32(object->getId()) : 0);
      return object ? buffer : "";
   }
   return item->getValue();
}

namespace
{
   // Lets the four getters below differ only in the link they follow. An unknown id gives 0 with
   // an error; a link that is null gives 0 silently.
   S32 linkedId(GuiTreeViewCtrl* tree, S32 id, const char* operation,
                GuiTreeViewCtrl::Item* GuiTreeViewCtrl::Item::*link)
   {
      GuiTreeViewCtrl::Item* item = tree->getItem(id);
      if (!item)
      {
         Con::error("GuiTreeViewCtrl::%s: invalid item id!", operation);
         return 0;
      }
      GuiTreeViewCtrl::Item* other = item->*link;
      return other ? other->id : 0;
   }
}

S32 GuiTreeViewCtrl::getChild(S32 id)
{
   return linkedId(this, id, "getChild", &Item::child);
}

S32 GuiTreeViewCtrl::getParentId(S32 id)
{
   return linkedId(this, id, "getParent", &Item::parent);
}

S32 GuiTreeViewCtrl::getNextSibling(S32 id)
{
   return linkedId(this, id, "getNextSibling", &Item::next);
}

S32 GuiTreeViewCtrl::getPrevSibling(S32 id)
{
   return linkedId(this, id, "getPrevSibling", &Item::previous);
}

bool GuiTreeViewCtrl::moveItemUp(S32 id)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::moveItemUp: invalid item id!");
      return false;
   }
   Item* previous = item->previous;
   if (!previous || !item->parent)
   {
      Con::error("GuiTreeViewCtrl::moveItemUp: Unable to move item up, bad data!");
      return false;
   }
   // Moving C up in A, B, C first leaves A, B and then links C before B, giving A, C, B. The
   // neighbour is read beforehand because unlinking clears the item's links; moveItemDown does the
   // same with the next sibling.
   unlinkItem(item);
   linkBefore(previous, item);
   buildVisibleTree();
   return true;
}

bool GuiTreeViewCtrl::moveItemDown(S32 id)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::moveItemDown: invalid item id!");
      return false;
   }
   Item* next = item->next;
   if (!next)
   {
      Con::error("GuiTreeViewCtrl::moveItemDown: no next sibling?");
      return false;
   }
   unlinkItem(item);
   linkAfter(next, item);
   syncMoveDown(item);
   buildVisibleTree();
   return true;
}

S32 GuiTreeViewCtrl::rowOf(const Item* item) const
{
   // The stamp tells whether there is a row and item->row tells where. The number is checked
   // against the list after ordering, so one that does not fit gives -1 and not another item's
   // row.
   if (!hasRow(item))
      return -1;
   orderRows();
   const S32 row = item->row;
   return row >= 0 && row < S32(mShownRows.size()) && mShownRows[size_t(row)] == item ? row : -1;
}

bool GuiTreeViewCtrl::scrollVisible(S32 id)
{
   Item* item = getItem(id);
   return item ? scrollVisible(item) : false;
}

bool GuiTreeViewCtrl::scrollVisible(Item* item)
{
   if (!item)
      return false;
   if ((item->flags & VirtualParent) && !item->isInspectorData())
      onVirtualParentExpand(item);
   // Each ancestor has to be open or a build gives the item no row. Opening a closed one notes a
   // row change, which makes the test further down start that build; the item itself is not
   // expanded.
   for (Item* p = item->parent; p; p = p->parent)
   {
      p->setExpanded(true);
      if ((p->flags & VirtualParent) && !p->isInspectorData())
         onVirtualParentExpand(p);
   }
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   if (!scroll)
   {
      Con::warn("GuiTreeViewCtrl::scrollVisible - parent control is not a GuiScrollCtrl!");
      return false;
   }
   // A build would give the rows there are when they are current.
   if ((mFlags & RebuildVisible) || !shownRowsCurrent())
      buildVisibleTree();
   S32 row = rowOf(item);
   if (row < 0)
   {
      Con::error("GuiTreeViewCtrl::scrollVisible - was unable to find specified item in visible list!");
      return false;
   }
   // Rows have equal height, so row 12 with 20-pixel cells starts at y 240.
   scroll->revealRect(0, row * mCellExtent.y, mWidestRow, mCellExtent.y);
   return true;
}

const char* GuiTreeViewCtrl::getTextToRoot(S32 id, const char* delimiter)
{
   Item* item = getItem(id);
   if (!item)
   {
      Con::error("GuiTreeViewCtrl::getTextToRoot: invalid start item id!");
      return "";
   }
   if (item->isInspectorData())
   {
      Con::error("GuiTreeViewCtrl::getTextToRoot: cannot get text to root of inspector data items");
      return "";
   }
   // The result keeps at most 1023 bytes and each ancestor text 127: longer
   // texts are cut, never written past a buffer.
   const size_t maxResult = 1023, maxPiece = 127;
   const char* delim = delimiter ? delimiter : "";
   // Works upwards and puts each ancestor in front: C under B under A with "/" gives A/B/C. A
   // result that is too long loses its end, so the item's own text is cut first. The walk stops at
   // the first inspector ancestor, and interning keeps the result valid after the items are gone.
   std::string result = item->text.substr(0, maxResult);
   for (Item* p = item->parent; p; p = p->parent)
   {
      if (p->isInspectorData())
         break;
      result = p->text.substr(0, maxPiece) + delim + result;
      if (result.size() > maxResult)
         result.resize(maxResult);
   }
   return gStringTable->intern(result.c_str());
}

S32 GuiTreeViewCtrl::findItemByName(const char* name) const
{
   // Searches in id order, not tree order, so the lowest id wins among equal texts. Case matters
   // here, unlike in findChildByValue, and a null name matches an empty text.
   for (Item* item : mItems)
      if (item && !item->isInspectorData() && item->text == (name ? name : ""))
         return item->id;
   return 0;
}

GuiTreeViewCtrl::Item* GuiTreeViewCtrl::findChildByValue(Item* parent, const char* value) const
{
   if (!parent)
      return nullptr;
   for (Item* c = parent->child; c; c = c->next)
      if (!c->isInspectorData() && strcasecmp(c->value.c_str(), value ? value : "") == 0)
         return c;
   return nullptr;
}

// ---------------------------------------------------------------------------
// The visible list

void GuiTreeViewCtrl::buildVisibleTree(bool forceFullUpdate)
{
   // Resizing the grid or a hook run by the build can lead back here; such a call must not clear
   // the lists being filled.
   if (mFlags & Building)
      return;
   mFlags |= Building;
   // Cleared at the start, so a request made while the build runs survives it and is met by a
   // later build.
   mFlags &= ~U32(RebuildVisible);
   mFullBuilds++;
   mWidestRow = 0;
   mShownRows.clear();
   mRowsUnordered = false;
   mRowWidths.clear();
   mShownCount = 0;
   // A new stamp takes the row from every item at once without visiting them; countRow stamps
   // those that get one again.
   if (++mShownStamp == 0)
   {
      // The stamp wrapped: no old stamp may read as current.
      for (Item* item : mItems)
         if (item)
            item->shownStamp = 0;
      mShownStamp = 1;
   }
   checkMeasuringInputs();
   // Set before the walk so that a link change during it, such as releasing an item whose object
   // is gone, clears it again and leaves these rows marked as stale. The row-change count below is
   // likewise read before the walk.
   mShownCurrent = true;
   // A forced build also shows the children of collapsed items, which an ordinary one would not,
   // so its rows never count as current.
   mBuildMetOnlyPlain = !forceFullUpdate;
   mBuiltWith = currentBuildInputs();
   mBuiltAtRowChange = smRowChanges;
   for (Item* root = mRoot; root;)
   {
      Item* next = root->next;   // a vanished object's item leaves the chain
      buildItem(root, 0, forceFullUpdate);
      root = next;
   }
   mCellExtent.set(mWidestRow + 1, mItemHeight);
   setGridSize(Point2I(1, mShownCount));
   remarkSelection();
   mFlags &= ~U32(Building);
}

S32 GuiTreeViewCtrl::rowWidth(const Item* item, S32 level) const
{
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   if (!font)
      return 0;
   // Leaves level + 1 steps of tab plus item height beside the text. With a tab of 16, a height of
   // 20 and level 2, a 50-pixel text needs 50 + 3 * 36 = 158, plus the first piece's width. The
   // sum is taken in 64 bits so it cannot overflow before the clamp.
   S32 width = GuiBounds::clampCoordinate(
      S64(font->measure(reinterpret_cast<const UTF8*>(item->displayText().c_str()))) +
      (S64(level) + 1) * (S64(mTabSize) + mItemHeight));
   if (mProfile->mBitmapArray.size() > 0)
      width += mProfile->mBitmapArray[0].extent.x;
   return width;
}

void GuiTreeViewCtrl::buildItem(Item* item, S32 level, bool force)
{
   // Depth first on a stack of its own (a tree of items, or of inspected
   // sets, may be as deep as a script makes it): at each level the next
   // sibling is taken before an item is built, since building it may take
   // it out of the chain.
   struct Cursor
   {
      Item* item;
      S32 level;
      bool siblings;
   };
   std::vector<Cursor> cursors{{item, level, false}};
   while (!cursors.empty())
   {
      // This reference points into the vector, and the push at the end of the loop may move its
      // elements, so the item and level are copied out first.
      Cursor& top = cursors.back();
      Item* current = top.item;
      const S32 currentLevel = top.level;
      if (!current)
      {
         cursors.pop_back();
         continue;
      }
      // The starting cursor does not follow siblings, so one call builds one root with its
      // descendants, and buildVisibleTree walks the roots.
      top.item = top.siblings ? current->next : nullptr;
      if (!mActive || !mVisible || !mProfile)
         continue;
      if (current->isInspectorData() && !current->object)
      {
         // Its object is gone: only the items go, never the objects of its
         // descendants (members of a deleted set live on).
         std::vector<SimObjectPtr<SimObject>> none;
         std::vector<Item*> visit{current};
         for (size_t i = 0; i < visit.size(); i++)
            for (Item* c = visit[i]->child; c; c = c->next)
               visit.push_back(c);
         // The list holds parents before their children, so going backwards releases each item
         // after its descendants.
         for (auto it = visit.rbegin(); it != visit.rend(); ++it)
            releaseItem(*it, none);
         continue;
      }
      // If the hook returns false, neither the item nor anything below it gets a row.
      if ((current->flags & VirtualParent) && !onVirtualParentBuild(current, force))
         continue;
      // The content of such items can change without a noted row change. One of them in the rows
      // is enough for preRender to rebuild each time its period is up.
      if (current->flags & (InspectorData | VirtualParent))
         mBuildMetOnlyPlain = false;
      current->row = S32(mShownRows.size());
      mShownRows.push_back(current);
      countRow(current, currentLevel);
      // Children go on top of the stack, so they are finished before the parent's next sibling and
      // the rows come out in tree order.
      if ((current->isExpanded() || force) && current->child)
         cursors.push_back(Cursor{current->child, currentLevel + 1, true});
   }
}

bool GuiTreeViewCtrl::onVirtualParentExpand(Item*)
{
   return true;
}

bool GuiTreeViewCtrl::onVirtualParentCollapse(Item*)
{
   return true;
}

// ---------------------------------------------------------------------------
// Hit testing and drawing

S32 GuiTreeViewCtrl::expandImageIndex(const Item* item) const
{
   if (item->isInspectorData())
      return item->isExpanded() ? 3 : 7;
   return item->isExpanded() ? item->expandedImage : item->normalImage;
}

GuiTreeViewCtrl::Item* GuiTreeViewCtrl::hitTest(const Point2I& point, U32& flags)
{
   // The flags name the part that was hit, checked from left to right. At level 2 with a tab of
   // 16, an 18-pixel piece and a text offset of 2, x 0 to 31 is the indent, 32 to 49 the image,
   // and the text runs on to 52 plus its width. Further right the item is still returned, with
   // OnRow alone; outside the grid the result is null with no flags.
   flags = 0;
   Point2I local = screenToLocal(point);
   // Integer division rounds toward zero, so -5 / 20 would hit row 0 without the sign test. The
   // height test prevents a division by zero.
   S32 row = (local.y < 0 || mCellExtent.y <= 0) ? -1 : local.y / mCellExtent.y;
   if (local.x < 0 || !inGrid(Point2I(0, row)))
      return nullptr;
   flags |= OnRow;
   Item* item = shownRow(row);
   if (!item)
      return nullptr;
   S32 x0 = indent(item->tabLevel);
   if (local.x < x0)
   {
      flags |= OnIndent;
      return item;
   }
   S32 image = expandImageIndex(item);
   if (image >= 0 && image < S32(mProfile->mBitmapArray.size()))
      x0 += mProfile->mBitmapArray[U32(image)].extent.x;
   if (local.x < x0)
   {
      flags |= OnImage;
      return item;
   }
   x0 += mTextOffset;
   if (local.x < x0 + textWidth(item->displayText()))
      flags |= OnText;
   return item;
}

S32 GuiTreeViewCtrl::indent(S32 level) const
{
   return GuiBounds::clampCoordinate(S64(level) * mTabSize);
}

void GuiTreeViewCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   qgl::setClipRect(updateRect);
   if (!mDragging || !mSupportMouseDragging || mDragMidPoint == 0)
      return;
   // A mid point of 1 draws the line above the drag cell and any other non-zero value draws it
   // below: for cell 4 with 20-pixel rows, at 80 or at 100.
   const S64 row = mDragMidPoint == 1 ? S64(mCurrentDragCell) : S64(mCurrentDragCell) + 1;
   S32 y = offset.y + GuiBounds::clampCoordinate(S64(mItemHeight) * row);
   const ColorI grey(128, 128, 128, 255);
   // A two-pixel line with a six-pixel square (a quad turned a quarter) in
   // its middle.
   qgl::fillRect(RectI(offset.x, y - 1, 250, 2), grey);
   qgl::fillRect(RectI(offset.x + 125 - 3, y - 3, 6, 6), grey);
}

void GuiTreeViewCtrl::drawCell(Point2I offset, Point2I cell, bool, bool)
{
   Item* item = shownRow(cell.y);
   // A row stays listed after its object is gone until the next build. The object is used further
   // down without another null test, so this one has to come first.
   if (!item || (item->isInspectorData() && !item->object))
      return;
   qgl::resetModulationColor();
   const Vector<RectI>& pieces = mProfile->mBitmapArray;
   auto drawPiece = [&](S32 index, Point2I at) {
      if (index >= 0 && index < S32(pieces.size()))
         qgl::drawBitmapRegion(mProfile->mTexture, at, pieces[U32(index)]);
   };

   // Lines down from ancestors that have siblings below.
   if (mFlags & ShowTreeLines)
   {
      // Depth falls in step with the climb, so depth - 1 is the level of ancestor a. An item at
      // level 3 tests columns 2, 1 and 0, and gets a line in those whose ancestor has a next
      // sibling.
      S32 depth = item->tabLevel;
      for (Item* a = item->parent; a && depth > 0; a = a->parent, depth--)
         if (a->next)
            drawPiece(11, Point2I(offset.x + indent(depth - 1), offset.y));
   }

   S32 x = offset.x + indent(item->tabLevel);
   const bool parent = item->isParent();
   const bool expanded = item->isExpanded();
   if (parent && (item->flags & ImageHover))
      drawPiece(12, Point2I(x, offset.y));

   S32 piece;
   // A leaf takes piece 2 with a sibling below it and 1 without. A parent starts from 3 when open
   // or 7 when closed; the first root adds 0 or 1, any other parent 2 or 3, the larger when a
   // sibling follows. A closed parent in mid-list is thus 7 + 3 = 10.
   if (!parent)
      piece = item->next ? 2 : 1;
   else
   {
      piece = expanded ? 3 : 7;
      if (!item->parent && !item->previous)
         piece += item->next ? 1 : 0;
      else
         piece += item->next ? 3 : 2;
   }
   S32 pieceWidth = 0;
   if (piece < S32(pieces.size()))
   {
      drawPiece(piece, Point2I(x, offset.y));
      pieceWidth = pieces[U32(piece)].extent.x;
   }

   // Moves x by the icon's width before drawing, so several icons stand side by side, and
   // pieceWidth is added only after them. A 16-pixel icon in a 20-pixel row is drawn 2 pixels
   // down; one taller than the row starts at its top.
   auto drawIcon = [&](S32 index) {
      if (index <= 0 || index >= IconTableSize || !mIconTable[index])
         return;
      const TextureRef& icon = mIconTable[index];
      S32 h = S32(icon.getBitmapHeight());
      S32 y = offset.y + (h < mItemHeight ? (mItemHeight - h) / 2 : 0);
      x += S32(icon.getBitmapWidth());
      qgl::drawBitmap(icon, Point2I(x, y));
   };
   if (!item->isInspectorData())
      drawIcon(expanded ? item->expandedImage : item->normalImage);
   else
   {
      SimObject* object = item->object.get();
      if (object->readLockedField())
         drawIcon(14);
      if (object->readHiddenField())
         drawIcon(11);
      const bool group = dynamic_cast<SimGroup*>(object) != nullptr;
      // Chosen anew at each drawing, since a parent's icon follows its state: 1 for an open group,
      // 2 for a closed group or any other set. The instant group then overrides this with 3 or 4.
      // Other items keep the class icon they already have.
      if (parent)
         item->icon = group ? (expanded ? 1 : 2) : 2;
      if (item->id == mInstantGroup && group)
         item->icon = expanded ? 3 : 4;
      drawIcon(item->icon);
   }

   x += pieceWidth;
   std::string text = item->displayText();
   S32 width = textWidth(text);
   RectI highlight(x + mTextOffset, offset.y, width + 2 * mTextOffset, mCellExtent.y);
   x += mTextOffset;
   ColorI textColor;
   if (item->flags & Selected)
   {
      qgl::fillRect(highlight, mProfile->mFillColorHL);
      textColor = mProfile->mFontColors[GuiControlProfile::FontColorSEL];
   }
   else if (item->flags & TextHover)
   {
      qgl::fillRect(highlight, mProfile->mFontColors[GuiControlProfile::FontColorNA]);
      textColor = mProfile->mFontColors[GuiControlProfile::FontColorHL];
   }
   else
      textColor = mProfile->mFontColors[GuiControlProfile::FontColor];
   // Comes last so that the instant group keeps this text colour even when selected or hovered;
   // the highlight box behind it is not affected.
   if (item->id == mInstantGroup)
      textColor = mProfile->mFontColors[GuiControlProfile::FontColorHL];

   GFont* font = mProfile->getFont();
   if (!font)
      return;
   // A font taller than the row makes the gap negative, and the text then starts at the row's top.
   S32 gap = (mItemHeight - font->getHeight()) / 2;
   qgl::setModulationColor(textColor);
   qgl::drawText(*font, Point2I(x + 2, offset.y + (gap > 0 ? gap : 0)),
                 reinterpret_cast<const UTF8*>(text.c_str()), mProfile->mFontColors);
   qgl::resetModulationColor();
}

// ---------------------------------------------------------------------------
// Lifecycle

bool GuiTreeViewCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (mProfile->createBitmapArray() <= 0)
   {
      Con::error("GuiTreeViewCtrl::onWake: the profile %s has no bitmap array", mProfile->getName() ? mProfile->getName() : "");
      return false;
   }
   if (mDestroyOnSleep)
   {
      // The base wake raised onWake before the tree was emptied: it is raised
      // again on the empty tree, so what the script fills there is shown.
      destroyTree();
      // Either script call below may delete this control, so the guard is asked after each one
      // before a member is used again.
      HandlerGuard guard(this);
      Con::executeArgs(this, 1, "onWake");
      if (guard.gone())
         return false;
      const char* defined = Con::executeArgs(this, 1, "onDefineIcons");
      if (guard.gone())
         return false;
      // A script that returns true from onDefineIcons keeps its own icons; no result or a false
      // one loads the default list.
      if (!defined || !strToBool(defined))
         buildIconTable(nullptr);
   }
   // The script's callbacks may have given the tree another profile.
   if (mProfile && mProfile->mAutoSizeHeight && mProfile->createBitmapArray() > 0)
   {
      GFont* font = mProfile->getFont();
      S32 fontHeight = font ? font->getHeight() : 0;
      // Takes the taller of font and first piece, so 14 and 18 give 18. A changed height also
      // changes the build inputs, so rows counted before it are no longer current.
      mItemHeight = std::max(fontHeight, mProfile->mBitmapArray[0].extent.y);
   }
   return true;
}

void GuiTreeViewCtrl::onSleep()
{
   Parent::onSleep();
   // No item or id outlives the sleep in this mode; onWake calls the script again on an empty tree
   // to fill it.
   if (mDestroyOnSleep)
      destroyTree();
}

void GuiTreeViewCtrl::preRender()
{
   Parent::preRender();
   if (!mRoot || !getItem(mRoot->id))
      return;
   // With a period of 10 the check runs on every 11th call. Changes that start no build
   // themselves, such as setItemExpanded, therefore show only after a short delay. While the tree
   // is empty the counter stands still.
   if (++mRebuildCounter > RebuildPeriod)
   {
      mRebuildCounter = 0;
      // Current rows are what the build would give again.
      if ((mFlags & RebuildVisible) || !shownRowsCurrent())
         buildVisibleTree();
   }
}
