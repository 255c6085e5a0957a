/*
 * Lets the user select, move, size, align, delete, copy and paste the controls of a tree under
 * mRoot. The mouse handlers are a small state machine: a press chooses mMouseDownMode, drags act
 * on it, and a release finishes band selection and returns to Selecting. Selected controls are
 * normally children of mCurrentAddSet, which also receives new and pasted controls. Script
 * callbacks report changes of the selection and may delete controls or the editor itself, so
 * controls are held by weak references and a HandlerGuard is checked after calls that can run
 * script.
 */
#include "gui/editor/guiEditCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "console/simObjectWriteCheck.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(GuiEditCtrl);

namespace
{
   SimObjectPtr<GuiEditCtrl>& awakeEditor()
   {
      // A static inside the function is built on first use, so it does not depend on the order in
      // which globals are built. The reference is weak: a deleted editor reads as null.
      static SimObjectPtr<GuiEditCtrl> editor;
      return editor;
   }

   // ---- the clipboard file's format check. loadSelection runs the file as
   // script, so it takes only text of the exact shape saveSelection writes:
   // the line "new SimSet(guiClipboard) {", then lines that are each a field
   // assignment (a plain name, an optional [digits] index, " = ", one string
   // literal, ";"), the head of a nested block "new Class(name) {" whose
   // class is a registered GUI control class (name empty, a plain name or a
   // string literal), or a block's end "};"; the blocks close in order, the
   // last line closes the set, and only blank lines may follow. Leading
   // spaces and the line ends ("\r\n" or "\n") are free. Such text can
   // only make controls and set their fields: no call, no expression, no
   // other statement passes.
   class ClipboardLine
   {
   public:
      // The line is held by reference and must outlive this reader. Position moves forward as
      // pieces are accepted.
      explicit ClipboardLine(const std::string& text) : mText(text) {}
      bool done() const { return mAt >= mText.size(); }
      bool take(const char* word)
      {
         // Nothing is consumed unless the whole word matches, so a caller can try one form after
         // another at the same place.
         const size_t n = std::strlen(word);
         if (mText.compare(mAt, n, word) != 0)
            return false;
         mAt += n;
         return true;
      }
      std::string identifier()
      {
         // Returns empty text and consumes nothing when the next character cannot start a name.
         // Digits are accepted from the second character on.
         const size_t from = mAt;
         if (mAt < mText.size() && (std::isalpha(U8(mText[mAt])) || mText[mAt] == '_'))
            while (mAt < mText.size() && (std::isalnum(U8(mText[mAt])) || mText[mAt] == '_'))
               mAt++;
         return mText.substr(from, mAt - from);
      }
      bool digits()
      {
         const size_t from = mAt;
         while (mAt < mText.size() && std::isdigit(U8(mText[mAt])))
            mAt++;
         return mAt > from;
      }
      // A string literal: a backslash takes the next character with it.
      bool literal()
      {
         if (!take("\""))
            return false;
         // An escaped quote does not end the literal, because the backslash steps over it: "a\"b"
         // is read as one literal.
         while (mAt < mText.size() && mText[mAt] != '"')
            mAt += mText[mAt] == '\\' ? 2 : 1;
         return mAt < mText.size() && take("\"");
      }

   private:
      const std::string& mText;
      size_t mAt = 0;
   };

   bool isClipboardText(const std::string& text)
   {
      // Walks the text line by line with depth as the number of open blocks. A set holding one
      // button goes 1, 2, 1, 0, and only the return to 0 sets closed.
      AbstractClassRep* controlClass = AbstractClassRep::findClassRep("GuiControl");
      S32 depth = 0;
      bool closed = false;
      size_t start = 0;
      while (start < text.size())
      {
         size_t end = text.find('\n', start);
         if (end == std::string::npos)
            end = text.size();
         std::string line = text.substr(start, end - start);
         start = end + 1;
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         const size_t first = line.find_first_not_of(' ');
         if (first == std::string::npos)
            continue;
         // Once the set is closed, a further line that is not blank makes the text invalid. Depth
         // 0 below therefore means that the opening line has not been seen yet.
         if (closed)
            return false;
         line.erase(0, first);
         ClipboardLine in(line);
         if (depth == 0)
         {
            if (!in.take("new SimSet(guiClipboard) {") || !in.done())
               return false;
            depth = 1;
            continue;
         }
         if (in.take("};"))
         {
            if (!in.done())
               return false;
            closed = --depth == 0;
            continue;
         }
         if (in.take("new "))
         {
            // An unknown class gives no rep and is refused, as is a known class that is not a
            // control.
            AbstractClassRep* rep = AbstractClassRep::findClassRep(in.identifier().c_str());
            if (!rep || !controlClass || !rep->isClass(controlClass) || !in.take("("))
               return false;
            // The name may be missing: when neither form matches, nothing is consumed and the
            // closing parenthesis must follow at once.
            if (!in.literal())
               in.identifier();
            if (!in.take(") {") || !in.done())
               return false;
            depth++;
            continue;
         }
         // What remains must be a field such as extent = "64 64"; or item[0] = "a"; with nothing
         // after the semicolon.
         if (in.identifier().empty())
            return false;
         if (in.take("[") && (!in.digits() || !in.take("]")))
            return false;
         if (!in.take(" = ") || !in.literal() || !in.take(";") || !in.done())
            return false;
      }
      // Empty text and text with blocks still open both end here with false.
      return closed;
   }

   // Clipboard text (already checked by isClipboardText) in which every
   // control whose name is taken (by an object that exists, or by a piece
   // earlier in the text) is made unnamed, with a console warning: a pasted
   // piece never takes a name from an object that holds it.
   std::string withoutTakenNames(const std::string& text)
   {
      std::string out;
      std::set<std::string> seen;
      size_t start = 0;
      while (start < text.size())
      {
         size_t end = text.find('\n', start);
         // The line end stays in the line, so apart from removed names the text is passed on byte
         // for byte.
         end = end == std::string::npos ? text.size() : end + 1;
         std::string line = text.substr(start, end - start);
         start = end;
         const size_t head = line.find_first_not_of(' ');
         const size_t open = line.find('(');
         // The last ") {" is used because a quoted name could contain one itself. Lines that are
         // no block heads, unnamed heads and the set's own head are copied as they are.
         const size_t close = line.rfind(") {");
         if (head == std::string::npos || line.compare(head, 4, "new ") != 0 || open == std::string::npos ||
             close == std::string::npos || close <= open + 1 || line.compare(head, 26, "new SimSet(guiClipboard) {") == 0)
         {
            out += line;
            continue;
         }
         std::string name = line.substr(open + 1, close - open - 1);
         if (name.size() >= 2 && name.front() == '"')
         {
            // The quotes are removed and the escapes resolved, so the lookup uses the name the
            // object would really get. resolveEscapes changes its text in place, hence the
            // writable buffer with a terminator.
            name = name.substr(1, name.size() - 2);
            std::vector<char> resolved(name.begin(), name.end());
            resolved.push_back(0);
            Con::resolveEscapes(resolved.data());
            name = resolved.data();
         }
         // Lower case makes Foo and foo count as the same name within the pasted text.
         std::string key = name;
         for (char& c : key)
            c = char(std::tolower(U8(c)));
         SimObject* holder = name.empty() ? nullptr : Sim::findObject(name.c_str());
         // The first piece to use a free name keeps it; later ones lose theirs.
         if (!name.empty() && (holder || !seen.insert(key).second))
         {
            Con::warn("GuiEditCtrl::loadSelection - the name '%s' is taken; the pasted %s is loaded unnamed",
                       name.c_str(), line.substr(head + 4, open - head - 4).c_str());
            // Removes just what stands between the parentheses: new GuiControl(Foo) { becomes new
            // GuiControl() {. The warning comes first because it uses the positions in the uncut
            // line.
            line.erase(open + 1, close - open - 1);
         }
         out += line;
      }
      return out;
   }

   const U8 kShiftKeys = SI_LSHIFT | SI_RSHIFT;
   const U8 kControlKeys = SI_LCTRL | SI_RCTRL;

   // The bytes of a plain file; false when it cannot be read.
   bool readFileText(const char* path, std::string& out)
   {
      // Binary mode keeps the line ends as they are in the file; the format check accepts both
      // kinds.
      std::ifstream in(path, std::ios::binary);
      if (!in)
         return false;
      std::ostringstream text;
      text << in.rdbuf();
      out = text.str();
      return !in.bad();
   }

   std::vector<SimObjectPtr<GuiControl>> controlChildren(GuiControl* parent)
   {
      // A snapshot of weak references, so callers can run callbacks while looping: a child deleted
      // meanwhile reads as null, and changes to the parent's list do not disturb the loop.
      std::vector<SimObjectPtr<GuiControl>> out;
      if (parent)
         for (SimObject* child : *parent)
            if (GuiControl* control = dynamic_cast<GuiControl*>(child))
               out.emplace_back(control);
      return out;
   }
}

GuiEditCtrl* activeGuiEditor()
{
   return awakeEditor();
}

GuiEditCtrl::GuiEditCtrl()
   : mLastMousePoint(0, 0), mSelectionAnchor(0, 0), mDragStartPoint(-1, -1), mMouseDownMode(Selecting),
     mSizingMode(SizingNone)
{
}

GuiEditCtrl::~GuiEditCtrl() = default;

// ---------------------------------------------------------------------------
// helpers

void GuiEditCtrl::pruneSelection()
{
   // The saved drag positions belong to the selection by index, so while both lists have the same
   // length an entry leaves both. Going backwards keeps the indices still to visit valid.
   const bool paired = mDragOriginalPositions.size() == mSelection.size();
   for (size_t i = mSelection.size(); i-- > 0;)
      if (!mSelection[i])
      {
         mSelection.erase(mSelection.begin() + std::ptrdiff_t(i));
         if (paired)
            mDragOriginalPositions.erase(mDragOriginalPositions.begin() + std::ptrdiff_t(i));
      }
}

std::vector<GuiControl*> GuiEditCtrl::selection()
{
   // Deleted controls are dropped first, so the list holds no null. The plain pointers do not
   // follow later deletions; code that runs script in between needs weak references.
   pruneSelection();
   std::vector<GuiControl*> out;
   for (const SimObjectPtr<GuiControl>& ctrl : mSelection)
      out.push_back(ctrl);
   return out;
}

S32 GuiEditCtrl::selectionCount()
{
   pruneSelection();
   return S32(mSelection.size());
}

bool GuiEditCtrl::isSelected(GuiControl* ctrl)
{
   for (const SimObjectPtr<GuiControl>& s : mSelection)
      if (s == ctrl)
         return true;
   return false;
}

RectI GuiEditCtrl::boundsInEditor(GuiControl* ctrl) const
{
   // Going through screen coordinates works at any nesting depth. A control at screen (110, 60)
   // seen from an editor at screen (20, 20) gets the position (90, 40).
   return RectI(screenToLocal(ctrl->localToScreen(Point2I(0, 0))), ctrl->getExtent());
}

GuiControl* GuiEditCtrl::addSetOrRoot()
{
   // Without a current add set the root takes its place and is remembered. The result is null when
   // there is no root either.
   if (!mCurrentAddSet)
      mCurrentAddSet = mRoot;
   return mCurrentAddSet;
}

bool GuiEditCtrl::findCursors()
{
   // A cursor is looked up by name just while its slot is empty, so one created later is still
   // found by a later call.
   auto find = [](SimObjectPtr<GuiCursor>& slot, const char* name) {
      if (!slot)
         slot = dynamic_cast<GuiCursor*>(Sim::findObject(name));
      return bool(slot);
   };
   bool all = find(mDefaultCursor, "DefaultCursor");
   // The lookup stands before "&& all" so that it runs even when an earlier cursor was missing.
   all = find(mLeftRightCursor, "LeftRightCursor") && all;
   all = find(mUpDownCursor, "UpDownCursor") && all;
   all = find(mNWSECursor, "NWSECursor") && all;
   all = find(mNESWCursor, "NESWCursor") && all;
   all = find(mMoveCursor, "MoveCursor") && all;
   return all;
}

bool GuiEditCtrl::raise(const char* name)
{
   // Handlers are optional: a missing one still gives true. The result tells whether the editor
   // still exists, not whether a script ran.
   if (isRemoved())
      return false;
   HandlerGuard guard(this);
   if (hasMethod(name))
      Con::executeArgs(this, 1, name);
   return !guard.gone();
}

bool GuiEditCtrl::raise(const char* name, GuiControl* ctrl)
{
   if (isRemoved())
      return false;
   HandlerGuard guard(this);
   if (hasMethod(name))
   {
      char id[16];
      // A null control is passed to the script as id 0.
      std::snprintf(id, sizeof(id), "%d", ctrl ? S32(ctrl->getId()) : 0);
      Con::executeArgs(this, 2, name, id);
   }
   return !guard.gone();
}

bool GuiEditCtrl::clearWithCallback()
{
   // The handler runs before the list is emptied, so it can still ask for the old selection. False
   // means the editor is gone and the caller must stop.
   if (!raise("onClearSelected"))
      return false;
   mSelection.clear();
   return true;
}

S32 GuiEditCtrl::hitSizingKnob(const Point2I& point, const RectI& rect)
{
   // The last pixel is at point + extent - 1. For a rectangle at (10, 10) of 100 by 50, the right
   // edge is 109 and the bottom 59, so (107, 60) hits the lower right knob.
   const S32 left = rect.point.x, top = rect.point.y;
   const S32 right = rect.point.x + rect.extent.x - 1, bottom = rect.point.y + rect.extent.y - 1;
   const S32 cx = (left + right) >> 1, cy = (top + bottom) >> 1;
   struct Knob
   {
      S32 x, y, mode;
   };
   const Knob knobs[] = {
      {left, top, SizingLeft | SizingTop},       {cx, top, SizingTop},
      {right, top, SizingRight | SizingTop},     {left, bottom, SizingLeft | SizingBottom},
      {cx, bottom, SizingBottom},                {right, bottom, SizingRight | SizingBottom},
      {left, cy, SizingLeft},                    {right, cy, SizingRight},
   };
   // Three pixels either way make a 7 by 7 area, the size drawNut draws. On a small control the
   // knobs overlap and the first in the list wins, which favours the upper left corner.
   for (const Knob& k : knobs)
      if (std::abs(point.x - k.x) <= 3 && std::abs(point.y - k.y) <= 3)
         return k.mode;
   return SizingNone;
}

RectI GuiEditCtrl::dragRect(const Point2I& a, const Point2I& b)
{
   // Both corners belong to the rectangle, in whichever order they come: (5, 5) and (2, 9) give
   // the position (2, 5) and the size 4 by 5. Equal points give one pixel.
   return RectI(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x) + 1, std::abs(b.y - a.y) + 1);
}

// ---------------------------------------------------------------------------
// selection operations

void GuiEditCtrl::setRoot(GuiControl* root)
{
   // Root and add set change before the callback, so the handler already sees the new tree
   // together with the old selection.
   mRoot = root;
   mCurrentAddSet = root;
   if (!raise("onClearSelected"))
      return;
   mSelection.clear();
}

void GuiEditCtrl::setCurrentAddSet(GuiControl* ctrl)
{
   // Choosing the same set again keeps the selection.
   if (ctrl == mCurrentAddSet)
      return;
   HandlerGuard self(this);
   // The handler may delete the control; the weak reference then leaves the add set null, and
   // addSetOrRoot falls back to the root.
   SimObjectPtr<GuiControl> target = ctrl;
   if (!clearWithCallback())
      return;
   mCurrentAddSet = target;
}

void GuiEditCtrl::addNewCtrl(GuiControl* ctrl)
{
   HandlerGuard self(this);
   SimObjectPtr<GuiControl> added = ctrl;
   GuiControl* addSet = addSetOrRoot();
   if (!addSet || !ctrl)
      return;
   // The control gets its parent before the old selection is cleared. A locked control is still
   // added but does not become selected.
   addSet->addObject(ctrl);
   if (self.gone() || !clearWithCallback() || !added)
      return;
   if (!added->readLockedField())
   {
      mSelection.emplace_back(added);
      raise("onAddSelected", added);
   }
}

void GuiEditCtrl::select(GuiControl* ctrl)
{
   HandlerGuard self(this);
   SimObjectPtr<GuiControl> chosen = ctrl;
   // A null control just clears the selection. The root is never selected here: it becomes the add
   // set instead.
   if (!clearWithCallback() || !chosen)
      return;
   if (chosen == mRoot)
   {
      mCurrentAddSet = chosen;
      return;
   }
   if (!chosen->readLockedField())
   {
      mSelection.emplace_back(chosen);
      raise("onAddSelected", chosen);
   }
}

void GuiEditCtrl::selectControl(GuiControl* ctrl, bool additive)
{
   if (!ctrl)
      return;
   HandlerGuard self(this);
   SimObjectPtr<GuiControl> chosen = ctrl;
   if (ctrl == mRoot)
   {
      mCurrentAddSet = mRoot;
      clearWithCallback();
      return;
   }
   // A selection can grow only among children of the current add set. A control with another
   // parent replaces it even when additive is set.
   if (ctrl->getParent() != mCurrentAddSet || !additive)
      if (!clearWithCallback() || !chosen)
         return;
   // Unlike select, this moves the add set to the control's parent and raises no onAddSelected.
   mCurrentAddSet = chosen->getParent();
   if (!chosen->readLockedField())
      mSelection.emplace_back(chosen);
}

void GuiEditCtrl::selectAll()
{
   GuiControl* addSet = mCurrentAddSet;
   if (!addSet)
      return;
   HandlerGuard self(this);
   // The children are listed before the first callback, since handlers may add or delete some.
   std::vector<SimObjectPtr<GuiControl>> children = controlChildren(addSet);
   if (!clearWithCallback())
      return;
   for (const SimObjectPtr<GuiControl>& child : children)
   {
      if (!child || child->readLockedField())
         continue;
      mSelection.push_back(child);
      if (!raise("onAddSelected", child))
         return;
   }
}

void GuiEditCtrl::setEditMode(bool on)
{
   HandlerGuard self(this);
   // The mode changes before the callback, so a handler that asks sees the new one. Switching on
   // while awake drops the add set, and the next use falls back to the root.
   mActive = on;
   if (!clearWithCallback())
      return;
   if (on && mAwake)
      mCurrentAddSet = nullptr;
}

void GuiEditCtrl::addSelection(GuiControl* ctrl)
{
   // No callback, no lock test and no search for duplicates: the caller decides. deleteSelection
   // copes with a control listed twice.
   if (ctrl)
      mSelection.emplace_back(ctrl);
}

void GuiEditCtrl::removeSelection(GuiControl* ctrl)
{
   // Takes out the first matching entry; one listed twice stays selected once.
   for (size_t i = 0; i < mSelection.size(); i++)
      if (mSelection[i] == ctrl)
      {
         mSelection.erase(mSelection.begin() + std::ptrdiff_t(i));
         return;
      }
}

void GuiEditCtrl::clearSelection()
{
   // Silent, unlike clearWithCallback.
   mSelection.clear();
}

void GuiEditCtrl::deleteSelection()
{
   HandlerGuard self(this);
   // Weak references: a control selected twice, or the child of a selected
   // parent deleted before it, is found gone and disposed only once.
   std::vector<SimObjectPtr<GuiControl>> doomed;
   // The selection is emptied before anything is disposed, so code run by a deletion does not see
   // the doomed controls as selected. The drag positions go too, as they belonged to that list.
   doomed.swap(mSelection);
   mDragOriginalPositions.clear();
   for (SimObjectPtr<GuiControl>& ctrl : doomed)
      if (GuiControl* c = ctrl)
         if (!c->isRemoved())
            c->dispose();
}

void GuiEditCtrl::moveSelection(const Point2I& delta)
{
   HandlerGuard self(this);
   for (GuiControl* c : selection())
   {
      SimObjectPtr<GuiControl> ref = c;
      c->resize(c->getPosition() + delta, c->getExtent());
      if (self.gone())
         return;
   }
   // onSelect is reported for a single control; moving several raises nothing here.
   if (selectionCount() == 1)
      raise("onSelect", mSelection[0]);
}

void GuiEditCtrl::justify(S32 mode)
{
   // Modes 0 to 4 align: left edges, horizontal centres, right edges, tops and bottoms. Mode 5
   // spreads the controls evenly from top to bottom and mode 6 from left to right. Another mode
   // changes nothing, and so do fewer than two controls.
   HandlerGuard self(this);
   std::vector<GuiControl*> sel = selection();
   if (sel.size() < 2)
      return;
   std::vector<SimObjectPtr<GuiControl>> controls(sel.begin(), sel.end());
   // The common bounds and total sizes are taken before anything moves, so the result does not
   // depend on the order of the moves.
   S32 minX = sel[0]->getLeft(), minY = sel[0]->getTop();
   S32 maxRight = minX + sel[0]->getWidth(), maxBottom = minY + sel[0]->getHeight();
   S32 totalWidth = 0, totalHeight = 0;
   for (GuiControl* c : sel)
   {
      minX = std::min(minX, c->getLeft());
      minY = std::min(minY, c->getTop());
      maxRight = std::max(maxRight, c->getLeft() + c->getWidth());
      maxBottom = std::max(maxBottom, c->getTop() + c->getHeight());
      totalWidth += c->getWidth();
      totalHeight += c->getHeight();
   }
   auto place = [&](GuiControl* c, S32 x, S32 y) {
      // A resize may run code that deletes a control or the editor; the remaining moves are then
      // skipped.
      if (c && !self.gone())
         c->resize(Point2I(x, y), c->getExtent());
   };
   switch (mode)
   {
   case 0:
   case 1:
   case 2:
   case 3:
   case 4:
      for (SimObjectPtr<GuiControl>& ref : controls)
      {
         GuiControl* c = ref;
         if (!c || self.gone())
            continue;
         // The axis not named by the mode keeps its value. For mode 1 with bounds 10 to 110 and a
         // width of 40, x becomes 10 + ((100 - 40) >> 1) = 40.
         S32 x = c->getLeft(), y = c->getTop();
         if (mode == 0)
            x = minX;
         else if (mode == 1)
            x = minX + ((maxRight - minX - c->getWidth()) >> 1);
         else if (mode == 2)
            x = maxRight - c->getWidth();
         else if (mode == 3)
            y = minY;
         else
            y = maxBottom - c->getHeight();
         place(c, x, y);
      }
      break;
   case 5:
   case 6:
   {
      const bool vertical = mode == 5;
      // Ordered by the coordinate; equal ones keep their selection order.
      std::vector<SimObjectPtr<GuiControl>> order = controls;
      // The references are compared before the first resize, while all of them are still alive.
      std::stable_sort(order.begin(), order.end(), [&](const SimObjectPtr<GuiControl>& a, const SimObjectPtr<GuiControl>& b) {
         return vertical ? a->getTop() < b->getTop() : a->getLeft() < b->getLeft();
      });
      const S32 count = S32(order.size());
      // The free space is shared among the gaps, and at least two controls make the divisor 1 or
      // more. Three widths of 20 within 0 to 100 give gaps of 20 and positions 0, 40 and 80.
      // Controls that do not fit side by side give a negative gap and overlap evenly.
      const S32 gap = vertical ? (maxBottom - minY - totalHeight) / (count - 1)
                               : (maxRight - minX - totalWidth) / (count - 1);
      S32 at = vertical ? minY : minX;
      for (SimObjectPtr<GuiControl>& ref : order)
      {
         GuiControl* c = ref;
         if (!c || self.gone())
            continue;
         const S32 size = vertical ? c->getHeight() : c->getWidth();
         if (vertical)
            place(c, c->getLeft(), at);
         else
            place(c, at, c->getTop());
         at += size + gap;
      }
      break;
   }
   default: break;
   }
}

void GuiEditCtrl::bringToFront()
{
   // Works for exactly one selected control, reordered within the current add set.
   if (selectionCount() != 1 || !mCurrentAddSet)
      return;
   mCurrentAddSet->reorderChild(mSelection[0], nullptr);
}

void GuiEditCtrl::pushToBack()
{
   // The emptiness test protects the call to first below.
   if (selectionCount() != 1 || !mCurrentAddSet || mCurrentAddSet->empty())
      return;
   mCurrentAddSet->reorderChild(mSelection[0], mCurrentAddSet->first());
}

std::string GuiEditCtrl::getSelectedText()
{
   // Grows with the selection: every id is listed.
   std::string text;
   char id[16];
   for (GuiControl* c : selection())
   {
      // Each id is followed by a space, the last one too: "12 15 ". No selection gives empty text.
      std::snprintf(id, sizeof(id), "%d ", S32(c->getId()));
      text += id;
   }
   return text;
}

// ---------------------------------------------------------------------------
// the clipboard file

void GuiEditCtrl::saveSelection(const char* fileName)
{
   std::vector<GuiControl*> sel = selection();
   if (sel.empty() || !gResourceManager)
      return;
   char path[1024];
   // The expanded path is the one tested and later opened, so the check applies to the file really
   // written.
   if (!fileName || !Con::expandGamePath(path, sizeof(path), fileName) || !Platform::isSafeWritePath(path))
   {
      Con::error("GuiEditCtrl::saveSelection - refusing to write '%s': not a safe relative path",
                 fileName ? fileName : "");
      return;
   }
   // All controls are tested before the file is opened, so one that cannot be written leaves an
   // existing file as it was.
   for (GuiControl* c : sel)
   {
      const std::string unwritable = unwritableReason(c);
      if (!unwritable.empty())
      {
         Con::error("GuiEditCtrl::saveSelection - %s; nothing saved", unwritable.c_str());
         return;
      }
   }

   FileStream stream;
   if (!gResourceManager->openForSafeWriting(stream, path))
      return;
   // The controls are gathered in a temporary set with the name that loadSelection looks for, so
   // the set's own script becomes the file's outer block.
   SimSet* clipboard = new SimSet();
   if (!clipboard->addToSim("guiClipboard"))
   {
      delete clipboard;
      // The stream is already open here, so the writing has to be ended with a failure result as
      // well.
      gResourceManager->finishSafeWriting(stream, path, false);
      return;
   }
   if (SimGroup* root = Sim::rootGroup())
      root->addObject(clipboard);
   for (GuiControl* c : sel)
      clipboard->addObject(c);
   clipboard->emitScript(stream, 0, 0);
   // The set goes at once, as loadSelection refuses to run while an object holds its name.
   clipboard->dispose();
   if (!gResourceManager->finishSafeWriting(stream, path, true))
   {
      Con::error("GuiEditCtrl::saveSelection - could not write '%s'", path);
      return;
   }
}

void GuiEditCtrl::loadSelection(const char* fileName)
{
   char path[1024];
   if (!fileName || !Con::expandGamePath(path, sizeof(path), fileName))
      return;
   // The file is run as script: only text of the clipboard's own shape is.
   std::string now;
   if (!readFileText(path, now) || !isClipboardText(now))
   {
      Con::error("GuiEditCtrl::loadSelection - '%s' is not a clipboard file the editor saved; nothing loaded",
                 fileName ? fileName : "");
      return;
   }
   // The pasted set's own name is taken too: its holder would lose it.
   if (SimObject* holder = Sim::findObject("guiClipboard"))
   {
      Con::error("GuiEditCtrl::loadSelection - the name 'guiClipboard' is taken by object %d; nothing loaded",
                 S32(holder->getId()));
      return;
   }
   now = withoutTakenNames(now);
   HandlerGuard self(this);
   // Called for its effect: it fills an empty add set with the root before the script runs.
   addSetOrRoot();
   // The checked text itself is run, under the file's name (no compiled
   // copy of it is read or written).
   Con::evalString(now.c_str(), false, path);
   if (self.gone())
      return;
   // The script leaves its result as a named object, so it is fetched by name.
   SimSet* clipboard = dynamic_cast<SimSet*>(Sim::findObject("guiClipboard"));
   if (!clipboard)
      return;
   SimObjectPtr<SimSet> set = clipboard;
   // The members are listed first, because adding them elsewhere and running callbacks can change
   // the set during the loop.
   std::vector<SimObjectPtr<GuiControl>> members;
   for (SimObject* member : *clipboard)
      if (GuiControl* control = dynamic_cast<GuiControl*>(member))
         members.emplace_back(control);
   if (!clipboard->empty())
   {
      if (!clearWithCallback())
         return;
      // The old selection is replaced by the pasted controls. The add set is read again for each
      // of them since a handler may change it, and without one the root is used.
      for (SimObjectPtr<GuiControl>& member : members)
      {
         GuiControl* addSet = mCurrentAddSet ? static_cast<GuiControl*>(mCurrentAddSet) : static_cast<GuiControl*>(mRoot);
         if (!member || !addSet)
            continue;
         addSet->addObject(member);
         if (self.gone())
            return;
         // Adding may run code that deletes the control, so it is tested again before it is
         // selected.
         if (!member)
            continue;
         mSelection.push_back(member);
         if (!raise("onAddSelected", member))
            return;
      }
   }
   // The set was just a carrier. It is disposed after its controls have a new parent.
   if (set)
      set->dispose();
}

// ---------------------------------------------------------------------------
// wake and sleep

bool GuiEditCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // Registered before edit mode is set, so a handler run by setEditMode already finds this editor
   // through activeGuiEditor.
   awakeEditor() = this;
   setEditMode(true);
   // setEditMode raises a callback that may remove the editor, and waking must then fail.
   return !isRemoved();
}

void GuiEditCtrl::onSleep()
{
   // Another editor may have woken since; its entry must not be cleared.
   if (awakeEditor() == this)
      awakeEditor() = nullptr;
   Parent::onSleep();
}

void GuiEditCtrl::preRender()
{
   requestRedraw();
}

// ---------------------------------------------------------------------------
// mouse and keys

void GuiEditCtrl::onMouseDown(const ControlEvent& event)
{
   // While editing is off, the editor behaves like its parent class.
   if (!mActive)
   {
      Parent::onMouseDown(event);
      return;
   }
   if (!mRoot)
      return;
   HandlerGuard self(this);
   setFirstResponder();
   captureMouse();
   mLastMousePoint = screenToLocal(event.mousePoint);

   // Knobs are tested before the controls, because they reach three pixels outside the selected
   // one, where the hit test could find something else. Sizing needs exactly one selected control.
   if (selectionCount() == 1)
   {
      const S32 knob = hitSizingKnob(mLastMousePoint, boundsInEditor(mSelection[0]));
      if (knob != SizingNone)
      {
         mSizingMode = knob;
         mMouseDownMode = SizingSelection;
         return;
      }
   }

   GuiControl* addSet = addSetOrRoot();
   GuiControl* hit = mRoot->hitTest(mLastMousePoint, addSet->getLayer());
   SimObjectPtr<GuiControl> hitRef = hit;
   // The control under the mouse may handle the press itself, which ends the work here. It is also
   // tested for having been deleted by its own handler.
   if (hit->onEditorMouseDown(event, localToScreen(Point2I(0, 0))) || self.gone() || !hitRef)
      return;

   const bool shift = (event.modifier & kShiftKeys) != 0;
   if (isSelected(hit))
   {
      // A plain press on a selected control starts moving the whole selection, while shift takes
      // that control out of it. The positions saved here are in selection order and let a shift
      // drag return to them.
      if (!shift)
      {
         mDragStartPoint = event.mousePoint;
         mDragOriginalPositions.clear();
         for (GuiControl* c : selection())
            mDragOriginalPositions.push_back(c->getPosition());
         mMouseDownMode = MovingSelection;
      }
      else
      {
         mMouseDownMode = Selecting;
         // The handler runs while the control is still in the selection.
         if (!raise("onRemoveSelected", hit))
            return;
         removeSelection(hitRef);
      }
      return;
   }
   // A press on the add set's own background starts a selection band. Shift keeps what is
   // selected, so the band adds to it.
   if (hit == mCurrentAddSet)
   {
      if (!shift && !clearWithCallback())
         return;
      mSelectionAnchor = mLastMousePoint;
      mMouseDownMode = DragSelecting;
      return;
   }
   mMouseDownMode = Selecting;
   // Without shift, or with a control from another parent, a new selection starts and the add set
   // moves to that parent. This keeps the selected controls siblings.
   if (!shift || hit->getParent() != mCurrentAddSet)
   {
      if (hit == mRoot)
         return;
      mCurrentAddSet = hit->getParent();
      if (!clearWithCallback() || !hitRef)
         return;
   }
   if (!hitRef->readLockedField())
   {
      mSelection.push_back(hitRef);
      raise("onAddSelected", hitRef);
   }
}

void GuiEditCtrl::onMouseDragged(const ControlEvent& event)
{
   if (!mActive)
   {
      Parent::onMouseDragged(event);
      return;
   }
   GuiControl* addSet = addSetOrRoot();
   if (!addSet)
      return;
   HandlerGuard self(this);
   const Point2I mousePoint = screenToLocal(event.mousePoint);
   GuiControl* hit = mRoot->hitTest(mousePoint, addSet->getLayer());
   if (hit->onEditorMouseDragged(event, localToScreen(Point2I(0, 0))) || self.gone())
      return;
   // Read again, because the handler above may have changed or deleted the add set.
   addSet = addSetOrRoot();
   if (!addSet)
      return;

   if (mMouseDownMode == SizingSelection)
   {
      if (selectionCount() != 1)
         return;
      GuiControl* c = mSelection[0];
      // Taken in the add set's coordinates, the same ones the control's position uses.
      const Point2I p = addSet->screenToLocal(event.mousePoint);
      const Point2I P = c->getPosition(), E = c->getExtent(), M = c->getMinExtent();
      Point2I pos = P, ext = E;
      // Dragging the low edge keeps the high edge fixed. With start 50, extent 100 and minimum 8,
      // dragging the left edge to 145 gives 5, so the extent becomes 8 and the position 142, with
      // the right edge still at 150. Dragging the high edge changes just the extent, and an axis
      // without a flag stays as it is.
      auto sizeAxis = [](S32 low, S32 high, S32 p, S32 start, S32 extent, S32 minimum, S32& outPos, S32& outExt) {
         if (low)
         {
            outPos = p;
            outExt = start + extent - p;
            if (outExt < minimum)
            {
               outExt = minimum;
               outPos = start + extent - minimum;
            }
         }
         else if (high)
            outExt = std::max(p - start, minimum);
      };
      // A corner mode has one flag for each axis, so both calls act; an edge mode changes one
      // axis.
      sizeAxis(mSizingMode & SizingLeft, mSizingMode & SizingRight, p.x, P.x, E.x, M.x, pos.x, ext.x);
      sizeAxis(mSizingMode & SizingTop, mSizingMode & SizingBottom, p.y, P.y, E.y, M.y, pos.y, ext.y);
      SimObjectPtr<GuiControl> ref = c;
      SimObjectPtr<GuiControl> addSetRef = addSet;
      c->resize(pos, ext);
      // Resizing and the notice to the add set can both run code that deletes the control, hence a
      // test after each.
      if (self.gone() || !ref)
         return;
      if (addSetRef)
         addSetRef->noteChildResized(ref);
      if (self.gone() || !ref)
         return;
      raise("onSelect", ref);
      return;
   }
   if (mMouseDownMode == MovingSelection && selectionCount() > 0)
   {
      Point2I delta = mousePoint - mLastMousePoint;
      // With shift held, an axis on which the mouse is within 9 pixels of the press is locked.
      // From (200, 100) to (240, 106), the tops return to their saved values and delta.y is 0,
      // while x follows the mouse.
      if (event.modifier & kShiftKeys)
      {
         std::vector<GuiControl*> sel = selection();
         // Positions are matched by index, so when the lists differ in length nothing is put back.
         const bool paired = mDragOriginalPositions.size() == sel.size();
         if (std::abs(event.mousePoint.y - mDragStartPoint.y) <= 9)
         {
            for (size_t i = 0; paired && i < sel.size(); i++)
               if (sel[i]->getTop() != mDragOriginalPositions[i].y)
                  sel[i]->resize(Point2I(sel[i]->getLeft(), mDragOriginalPositions[i].y), sel[i]->getExtent());
            delta.y = 0;
         }
         if (self.gone())
            return;
         // Listed again, since the resizes above may have deleted controls.
         sel = selection();
         if (std::abs(event.mousePoint.x - mDragStartPoint.x) <= 9)
         {
            for (size_t i = 0; paired && i < sel.size() && i < mDragOriginalPositions.size(); i++)
               if (sel[i]->getLeft() != mDragOriginalPositions[i].x)
                  sel[i]->resize(Point2I(mDragOriginalPositions[i].x, sel[i]->getTop()), sel[i]->getExtent());
            delta.x = 0;
         }
         if (self.gone())
            return;
      }
      moveSelection(delta);
      if (self.gone())
         return;
      // Advances by the movement applied, not to the mouse. Movement held back by a lock is thus
      // caught up when the lock ends: with y at 100 and then 106, delta.y is 0; at 112 it is 12.
      mLastMousePoint += delta;
      return;
   }
   // In the remaining modes this is the moving corner of the band that onRender draws.
   mLastMousePoint = mousePoint;
}

void GuiEditCtrl::onMouseUp(const ControlEvent& event)
{
   if (!mActive)
   {
      Parent::onMouseUp(event);
      return;
   }
   HandlerGuard self(this);
   if (GuiControl* addSet = addSetOrRoot())
   {
      GuiControl* hit = mRoot->hitTest(mLastMousePoint, addSet->getLayer());
      // A control that handles the release itself ends the work here, before the mouse is released
      // and the mode reset.
      if (hit->onEditorMouseUp(event, localToScreen(Point2I(0, 0))) || self.gone())
         return;
   }
   releaseMouse();
   mDragStartPoint.set(-1, -1);
   mDragOriginalPositions.clear();
   mLastMousePoint = screenToLocal(event.mousePoint);

   if (mMouseDownMode == DragSelecting && mCurrentAddSet)
   {
      const RectI band = dragRect(mSelectionAnchor, mLastMousePoint);
      // The last pixel inside the band. A control must lie wholly within the band to be selected;
      // touching it is not enough.
      const Point2I bandEnd = band.point + band.extent - Point2I(1, 1);
      for (SimObjectPtr<GuiControl>& child : controlChildren(mCurrentAddSet))
      {
         if (!child)
            continue;
         const RectI r = boundsInEditor(child);
         const Point2I end = r.point + r.extent - Point2I(1, 1);
         const bool inside = r.point.x >= band.point.x && r.point.y >= band.point.y && end.x <= bandEnd.x &&
                             end.y <= bandEnd.y;
         // Controls already selected are passed over, so extending with shift makes no duplicates.
         if (!inside || isSelected(child) || child->readLockedField())
            continue;
         mSelection.push_back(child);
         if (!raise("onAddSelected", child))
            return;
      }
   }
   // Reports the control when a single one is left selected, whether by a click, a band, a move or
   // a resize.
   if (selectionCount() == 1 && !raise("onSelect", mSelection[0]))
      return;
   setFirstResponder();
   mMouseDownMode = Selecting;
}

void GuiEditCtrl::onRightMouseDown(const ControlEvent& event)
{
   if (!mActive)
   {
      Parent::onRightMouseDown(event);
      return;
   }
   if (!mRoot)
      return;
   HandlerGuard self(this);
   setFirstResponder();
   GuiControl* hit = mRoot->hitTest(screenToLocal(event.mousePoint), mLayer - 1);
   SimObjectPtr<GuiControl> hitRef = hit;
   // A right click makes the control under the mouse the new add set and clears the selection.
   // Clicking the present add set leaves both alone.
   if (hit != mCurrentAddSet)
   {
      if (!clearWithCallback() || !hitRef)
         return;
      mCurrentAddSet = hitRef;
   }
   ControlEvent copy = event;
   copy.mousePoint = mLastMousePoint;
   hitRef->onEditorRightMouseDown(copy, localToScreen(Point2I(0, 0)));
}

bool GuiEditCtrl::onKeyDown(const ControlEvent& event)
{
   if (!mActive)
      return Parent::onKeyDown(event);
   // Key combinations with control are reported as not handled.
   if (event.modifier & kControlKeys)
      return false;
   if (event.keyCode == KEY_BACKSPACE || event.keyCode == KEY_DELETE)
   {
      HandlerGuard self(this);
      // onDelete runs while the selection is still complete. The key counts as handled even when
      // nothing was selected.
      if (raise("onDelete"))
         deleteSelection();
      return true;
   }
   return false;
}

void GuiEditCtrl::chooseCursor(GuiCursor*& cursor, bool& show, const ControlEvent& lastEvent)
{
   show = true;
   cursor = nullptr;
   // If one of the six cursors is missing, none is chosen and the cursor stays null.
   if (!findCursors())
      return;
   if (selectionCount() == 1)
   {
      // During sizing the mode of the press decides, so the cursor does not change when the mouse
      // slips off the knob. Otherwise the knob under the mouse does.
      const S32 mode = mMouseDownMode == SizingSelection
                          ? mSizingMode
                          : hitSizingKnob(screenToLocal(lastEvent.mousePoint), boundsInEditor(mSelection[0]));
      switch (mode)
      {
      case SizingLeft:
      case SizingRight: cursor = mLeftRightCursor; break;
      case SizingTop:
      case SizingBottom: cursor = mUpDownCursor; break;
      case SizingLeft | SizingTop:
      case SizingRight | SizingBottom: cursor = mNWSECursor; break;
      case SizingRight | SizingTop:
      case SizingLeft | SizingBottom: cursor = mNESWCursor; break;
      default: break;
      }
   }
   // A sizing cursor takes precedence over the move cursor.
   if (mMouseDownMode == MovingSelection && !cursor)
      cursor = mMoveCursor;
}

// ---------------------------------------------------------------------------
// drawing

void GuiEditCtrl::drawNut(const Point2I& centre, const ColorI& outline, const ColorI& fill)
{
   // A 5 by 5 fill inside a 7 by 7 outline, which matches the area hitSizingKnob accepts.
   qgl::fillRect(RectI(centre.x - 2, centre.y - 2, 5, 5), fill);
   qgl::strokeRect(RectI(centre.x - 3, centre.y - 3, 7, 7), outline);
}

void GuiEditCtrl::drawNuts(const RectI& box, const ColorI& outline, const ColorI& fill)
{
   // The eight points are computed as in hitSizingKnob. The two must change together, or the knobs
   // would not be where they can be grabbed.
   const S32 left = box.point.x, top = box.point.y;
   const S32 right = left + box.extent.x - 1, bottom = top + box.extent.y - 1;
   const S32 cx = (left + right) >> 1, cy = (top + bottom) >> 1;
   const Point2I points[] = {{left, top},    {cx, top},    {right, top}, {left, bottom},
                             {cx, bottom},   {right, bottom}, {left, cy}, {right, cy}};
   for (const Point2I& p : points)
      drawNut(p, outline, fill);
}

void GuiEditCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mActive)
   {
      if (GuiControl* addSet = mCurrentAddSet)
      {
         const Point2I at = addSet->localToScreen(Point2I(0, 0));
         const Point2I ext = addSet->getExtent();
         const ColorI colours[5] = {ColorI(0, 0, 128, 140), ColorI(0, 0, 128, 140), ColorI(0, 255, 0, 140),
                                    ColorI(255, 255, 0, 140), ColorI(255, 255, 0, 140)};
         // Five nested frames form a band around the add set's edge: the first lies 2 pixels
         // outside, the third on the edge itself and the last 2 pixels inside.
         for (S32 k = 0; k < 5; k++)
            qgl::strokeRect(RectI(at.x - 2 + k, at.y - 2 + k, ext.x + 4 - 2 * k, ext.y + 4 - 2 * k), colours[k]);
      }
      std::vector<GuiControl*> sel = selection();
      // The editor's far corner, where the guide lines to the right and downwards end.
      const Point2I Q = offset + mExtent;
      const ColorI nearLine(0, 255, 0, 153), farLine(0, 255, 0, 77);
      const bool focused = hasFocus();
      for (GuiControl* c : sel)
      {
         const Point2I at = c->localToScreen(Point2I(0, 0));
         const S32 x = at.x, y = at.y;
         const S32 right = x + c->getWidth() - 1, bottom = y + c->getHeight() - 1;
         // Guide lines extend the edges of the control: stronger ones from 0 to the control,
         // fainter ones from it to the editor's far sides. The tests leave out lines that would
         // have no length or run backwards.
         if (x > 0)
         {
            qgl::drawLine(0, y, x, y, nearLine);
            if (y > 0)
               qgl::drawLine(x, 0, x, y, nearLine);
            if (bottom > 0)
               qgl::drawLine(0, bottom, x, bottom, nearLine);
         }
         if (right > 0 && y > 0)
            qgl::drawLine(right, 0, right, y, nearLine);
         if (x < Q.x && bottom < Q.y)
            qgl::drawLine(x, bottom, x, Q.y, farLine);
         if (right < Q.x)
         {
            qgl::drawLine(right, bottom, right, Q.y, farLine);
            if (bottom < Q.y)
               qgl::drawLine(right, bottom, Q.x, bottom, farLine);
            if (y < Q.y)
               qgl::drawLine(right, y, Q.x, y, farLine);
         }
         const ColorI black(0, 0, 0, 255), white(255, 255, 255, 255), grey(128, 128, 128, 255);
         const bool single = sel.size() == 1;
         // A single control has black knobs outlined in white, several have white ones outlined in
         // black. Without focus the fill is grey in both cases.
         const ColorI outline = single ? white : black;
         const ColorI fill = !focused ? grey : (single ? black : white);
         drawNuts(RectI(at, c->getExtent()), outline, fill);
      }
      if (mMouseDownMode == DragSelecting)
      {
         RectI band = dragRect(mSelectionAnchor, mLastMousePoint);
         // The band is kept in the editor's coordinates, so the drawing offset is added.
         band.point += offset;
         qgl::strokeRect(band, ColorI(255, 255, 255, 255));
      }
   }
   // Children are drawn whether editing is on or off.
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// script methods

namespace
{
   GuiControl* findControl(const char* text)
   {
      // Gives null both for an unknown object and for one that is not a control.
      return dynamic_cast<GuiControl*>(Sim::findObject(text));
   }

   const char* returnText(const std::string& text)
   {
      // The static buffer keeps the text alive after the return and has no fixed size limit. The
      // pointer holds until the next call.
      static std::string buffer;
      buffer = text;
      return buffer.c_str();
   }
}

ConsoleMethod(GuiEditCtrl, setRoot, void, 3, 3, "(GuiControl root)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (GuiControl* ctrl = findControl(argv[2]))
      object->setRoot(ctrl);
}

ConsoleMethod(GuiEditCtrl, addNewCtrl, void, 3, 3, "(GuiControl ctrl)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   if (GuiControl* ctrl = findControl(argv[2]))
      object->addNewCtrl(ctrl);
}

ConsoleMethod(GuiEditCtrl, addSelection, void, 3, 3, "selects a control.")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   // Looks the object up by integer id, unlike the methods that go through findControl.
   if (GuiControl* ctrl = dynamic_cast<GuiControl*>(Sim::findObject(SimId(strToInt(argv[2])))))
      object->addSelection(ctrl);
}

ConsoleMethod(GuiEditCtrl, removeSelection, void, 3, 3, "deselects a control.")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   if (GuiControl* ctrl = dynamic_cast<GuiControl*>(Sim::findObject(SimId(strToInt(argv[2])))))
      object->removeSelection(ctrl);
}

ConsoleMethod(GuiEditCtrl, clearSelection, void, 2, 2, "Clear selected controls list.")
{
   object->clearSelection();
}

ConsoleMethod(GuiEditCtrl, select, void, 3, 3, "(GuiControl ctrl)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   // Calls selectControl, so the add set moves to the control's parent and onAddSelected is not
   // raised.
   if (GuiControl* ctrl = findControl(argv[2]))
      object->selectControl(ctrl, false);
}

ConsoleMethod(GuiEditCtrl, setCurrentAddSet, void, 3, 3, "(GuiControl ctrl)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   GuiControl* ctrl = findControl(argv[2]);
   if (!ctrl)
   {
      // An invalid control is reported here, whereas setRoot, addNewCtrl and select ignore one
      // silently.
      Con::error("%s(): Invalid control: %s", argv[0], argv[2]);
      return;
   }
   object->setCurrentAddSet(ctrl);
}

ConsoleMethod(GuiEditCtrl, toggle, void, 2, 2, "Toggle activation.")
{
   object->setEditMode(!object->isEditMode());
}

ConsoleMethod(GuiEditCtrl, justify, void, 3, 3, "(int mode)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->justify(strToInt(argv[2]));
}

ConsoleMethod(GuiEditCtrl, bringToFront, void, 2, 2, "")
{
   object->bringToFront();
}

ConsoleMethod(GuiEditCtrl, pushToBack, void, 2, 2, "")
{
   object->pushToBack();
}

ConsoleMethod(GuiEditCtrl, deleteSelection, void, 2, 2, "Delete the selected text.")
{
   // Deletes the selected controls. onDelete is raised by the key handler and not here.
   object->deleteSelection();
}

ConsoleMethod(GuiEditCtrl, moveSelection, void, 4, 4, "(int deltax, int deltay)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   // Both distances are checked before either is used.
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2, 3}))
      return;
   object->moveSelection(Point2I(strToInt(argv[2]), strToInt(argv[3])));
}

ConsoleMethod(GuiEditCtrl, saveSelection, void, 3, 3, "(string fileName)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->saveSelection(argv[2]);
}

ConsoleMethod(GuiEditCtrl, loadSelection, void, 3, 3, "(string fileName)")
{
   ScriptNumbers numbers("GuiEditCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2))
      return;
   object->loadSelection(argv[2]);
}

ConsoleMethod(GuiEditCtrl, selectAll, void, 2, 2, "()")
{
   object->selectAll();
}

ConsoleMethod(GuiEditCtrl, getSelected, const char*, 2, 2,
              "() - Gets the GUI control(s) the editor is currently selecting")
{
   return returnText(object->getSelectedText());
}
