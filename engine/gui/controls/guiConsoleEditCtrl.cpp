/*
 * Takes Tab and the page keys before the text edit base sees them. Tab swaps the whole text for
 * its completed form and puts the cursor back. Page keys go to a scroll control that is searched
 * for once and then remembered; other keys go on to the base class.
 */
#include "gui/controls/guiConsoleEditCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/unicode.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/event.h"
#include "platform/platformInput.h"

#include <cstring>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(GuiConsoleEditCtrl);

GuiConsoleEditCtrl::GuiConsoleEditCtrl() : mUseSiblingScroller(true)
{
   mSinkAllKeyEvents = true;
}

void GuiConsoleEditCtrl::registerFields()
{
   Parent::registerFields();
   beginFieldGroup("Misc");
   declareField("useSiblingScroller", TypeBool, Offset(mUseSiblingScroller, GuiConsoleEditCtrl));
   endFieldGroup("Misc");
}

void GuiConsoleEditCtrl::completeAtCursor(bool forward)
{
   // The completion works on UTF-8 bytes, the edit buffer on UTF-16 units.
   char buffer[1025];
   getText(buffer, 1025);
   Utf16Buffer prefix;
   // The cursor counts UTF-16 units, so the text before it is converted and its bytes are counted.
   // With the cursor after a lone "é", position 1 becomes byte offset 2; the code after setText
   // turns bytes back into units.
   getTextBuffer().copyRange(&prefix, 0, U32(getCursorPos()));
   char head[1025];
   prefix.copyOutUtf8(reinterpret_cast<UTF8*>(head), sizeof(head));
   U32 cursor = Con::completeInput(buffer, U32(std::strlen(head)), 1024, forward);
   buffer[1024] = 0;
   setText(buffer);
   // Keeps the offset within the text, as upTo copies that many bytes.
   if (cursor > std::strlen(buffer))
      cursor = U32(std::strlen(buffer));
   std::string upTo(buffer, cursor);
   setCursorPos(S32(Utf16Buffer(reinterpret_cast<const UTF8*>(upTo.c_str())).length()));
}

GuiScrollCtrl* GuiConsoleEditCtrl::findSiblingScroller() const
{
   GuiControl* parent = getParent();
   if (!parent)
      return nullptr;
   // Depth first through the parent's members.
   std::vector<SimSet*> stack{parent};
   while (!stack.empty())
   {
      SimSet* set = stack.back();
      stack.pop_back();
      // Pushed last to first, so the first child is popped first and an earlier sibling's subtree
      // is searched before a later sibling.
      for (S32 i = S32(set->size()) - 1; i >= 0; i--)
         if (SimSet* member = dynamic_cast<GuiControl*>(set->at(U32(i))))
            stack.push_back(member);
      // The parent is only the starting point and is not a candidate, even if it is a scroll
      // control itself.
      if (set == parent)
         continue;
      if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(set))
         return scroll;
   }
   return nullptr;
}

bool GuiConsoleEditCtrl::onKeyDown(const ControlEvent& event)
{
   requestRedraw();
   if (event.keyCode == KEY_TAB)
   {
      completeAtCursor(!(event.modifier & (SI_LSHIFT | SI_RSHIFT)));
      return true;
   }
   if ((event.keyCode == KEY_PAGE_UP || event.keyCode == KEY_PAGE_DOWN) && mUseSiblingScroller)
   {
      if (!mSiblingScroller)
         mSiblingScroller = findSiblingScroller();
      if (mSiblingScroller)
         return mSiblingScroller->onKeyDown(event);
      // Without a scroll control the option turns itself off, so later page keys skip the search
      // and go to the base class.
      mUseSiblingScroller = false;
   }
   return Parent::onKeyDown(event);
}
