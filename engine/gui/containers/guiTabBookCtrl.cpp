#include "gui/containers/guiTabBookCtrl.h"

#include "console/console.h"
#include "console/classFieldText.h"
#include "console/consoleTypes.h"
#include "console/scriptNumbers.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/editor/guiEditorLink.h"
#include "platform/platformString.h"
#include "qgl/gFont.h"
#include "qgl/qglDraw.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiTabBookCtrl);
IMPLEMENT_CONOBJECT(GuiTabPageCtrl);

namespace
{
   const EnumTable::Enums gTabPositionEnums[] = {
      {GuiTabBookCtrl::AlignTop, "Top"},
      {GuiTabBookCtrl::AlignBottom, "Bottom"},
      {GuiTabBookCtrl::AlignLeft, "Left"},
      {GuiTabBookCtrl::AlignRight, "Right"},
   };
   const EnumTable gTabPositionTable = {4, gTabPositionEnums};

   bool rectHas(const RectI& r, const Point2I& p)
   {
      return p.x >= r.point.x && p.x < r.point.x + r.extent.x && p.y >= r.point.y && p.y < r.point.y + r.extent.y;
   }

   // Bar groups of the bitmap array.
   enum
   {
      ActiveTopGroup = 1,
      OtherTopGroup = 2,
      HoverTopGroup = 3,
      ActiveSideGroup = 4,
      OtherSideGroup = 5,
      HoverSideGroup = 6,
      BackgroundPiece = 19,
   };
}

GuiTabBookCtrl::GuiTabBookCtrl()
   : mTabPosition(AlignTop), mTabHeight(24), mTabMargin(7), mMinTabWidth(64), mTabRect(0, 0, 0, 0),
     mPageRect(0, 0, 0, 0), mHasBitmapArray(false), mLastTabPosition(AlignTop), mLastTabHeight(24),
     mTabWidth(0), mLastTabWidth(0)
{
   mExtent.set(400, 300);
   mPages.reserve(12);
}

void GuiTabBookCtrl::registerFields()
{
   Parent::registerFields();
   declareField("TabPosition", TypeEnum, Offset(mTabPosition, GuiTabBookCtrl), 1, &gTabPositionTable);
   declareProtectedField(
      "TabHeight", TypeS32, Offset(mTabHeight, GuiTabBookCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTabBookCtrl*>(o)->mTabHeight, t, "GuiTabBookCtrl::TabHeight");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "TabMargin", TypeS32, Offset(mTabMargin, GuiTabBookCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTabBookCtrl*>(o)->mTabMargin, t, "GuiTabBookCtrl::TabMargin");
      },
      &defaultProtectedGetFn);
   declareProtectedField(
      "MinTabWidth", TypeS32, Offset(mMinTabWidth, GuiTabBookCtrl),
      [](ConsoleObject* o, const char* t) {
         return GuiBounds::setCoordinate(static_cast<GuiTabBookCtrl*>(o)->mMinTabWidth, t, "GuiTabBookCtrl::MinTabWidth");
      },
      &defaultProtectedGetFn);
}

bool GuiTabBookCtrl::onAdd()
{
   Parent::onAdd();
   return true;
}

bool GuiTabBookCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mHasBitmapArray = mProfile->createBitmapArray() > 0;
   mPiecesProfile = mProfile;
   return true;
}

// ---------------------------------------------------------------------------
// pages

GuiTabPageCtrl* GuiTabBookCtrl::createPage()
{
   GuiTabPageCtrl* page = new GuiTabPageCtrl();
   setClassFieldText(page, "profile", "GuiTabPageProfile");
   if (!page->addToSim())
   {
      delete page;
      return nullptr;
   }
   // Named once registered, so each page's name holds its own id.
   char name[64];
   strFormat(name, sizeof(name), "TabBookPage%d_%d", S32(getId()), S32(page->getId()));
   page->rename(name);
   addObject(page);
   return page;
}

void GuiTabBookCtrl::onChildAdded(GuiControl* child)
{
   if (GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child))
   {
      TabEntry entry;
      entry.page = page;
      mPages.push_back(entry);
      layoutTabs();
      SimObject::HandlerGuard guard(page);
      page->resize(mPageRect.point, mPageRect.extent);
      if (!guard.gone())
         showPage(page);
      return;
   }
   Con::warn("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page");
   detachObject(child);
   if (GuiTabPageCtrl* active = mActivePage)
   {
      active->addObject(child);
      return;
   }
   Con::warn("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new child control "
             "to, placing on parent");
   if (GuiControl* parent = getParent())
      parent->addObject(child);
}

void GuiTabBookCtrl::onChildRemoved(GuiControl* child)
{
   for (U32 i = 0; i < mPages.size(); i++)
   {
      if (mPages[i].page == child)
      {
         if (mActivePage == child)
            mActivePage = nullptr;
         mPages.erase(i);
         break;
      }
   }
   dropStrayEntries();
   if (mPages.empty())
      mActivePage = nullptr;
   else if (!mActivePage)
      mActivePage = mPages[0].page;
}

void GuiTabBookCtrl::dropStrayEntries()
{
   for (U32 i = mPages.size(); i-- > 0;)
   {
      GuiTabPageCtrl* page = mPages[i].page;
      if (!page || page->isRemoved() || page->getGroup() != this)
      {
         if (mActivePage == page)
            mActivePage = nullptr;
         mPages.erase(i);
      }
   }
}

void GuiTabBookCtrl::showPage(GuiTabPageCtrl* page)
{
   // onTabSelected may run script that deletes the book or its pages.
   SimObject::HandlerGuard self(this);
   std::vector<SimObjectPtr<GuiTabPageCtrl>> pages;
   for (const TabEntry& entry : mPages)
      pages.push_back(entry.page);
   for (const SimObjectPtr<GuiTabPageCtrl>& ref : pages)
   {
      GuiTabPageCtrl* entryPage = ref;
      if (!entryPage)
         continue;
      if (entryPage == page)
      {
         mActivePage = page;
         page->setVisible(true);
         char text[512];
         copyUtf8Prefix(text, sizeof(text), page->getText());
         Con::executeArgs(this, 2, "onTabSelected", text);
      }
      else
         entryPage->setVisible(false);
      if (self.gone())
         return;
   }
}

void GuiTabBookCtrl::showPageAt(S32 index)
{
   if (index >= 0 && index < S32(mPages.size()))
      showPage(mPages[U32(index)].page);
}

// ---------------------------------------------------------------------------
// layout

S32 GuiTabBookCtrl::measureTab(GuiTabPageCtrl* page)
{
   const char* text = page ? page->getText() : "";
   GFont* font = mProfile ? mProfile->getFont() : nullptr;
   if (text && *text && font)
      return S32(font->measureN(reinterpret_cast<const UTF8*>(text), U32(std::strlen(text))));
   return mTabWidth;
}

void GuiTabBookCtrl::stretchTabs(S32 row, S32 used, U32 before)
{
   const bool across = mTabPosition == AlignTop || mTabPosition == AlignBottom;
   const S32 length = across ? mExtent.x : mExtent.y;
   S32 count = 0;
   for (U32 i = 0; i < before; i++)
      if (mPages[i].row == row)
         count++;
   if (count == 0)
      return;
   const S32 share = (length - used) / count;
   S32 k = 0;
   for (U32 i = 0; i < before; i++)
   {
      TabEntry& entry = mPages[i];
      if (entry.row != row)
         continue;
      if (across)
      {
         entry.rect.point.x += k * share;
         entry.rect.extent.x += share;
      }
      else
      {
         entry.rect.point.y += k * share;
         entry.rect.extent.y += share;
      }
      k++;
   }
}

void GuiTabBookCtrl::layoutTabs()
{
   dropStrayEntries();
   if (mPages.empty() || mTabHeight <= 0)
      return;
   const S32 W = mExtent.x, H = mExtent.y, h = mTabHeight;
   const bool across = mTabPosition == AlignTop || mTabPosition == AlignBottom;
   S32 run = 0, row = 0;
   // Where the tab row r starts: many rows of tall tabs pass an int.
   auto rows = [h](S32 r) { return GuiBounds::clampCoordinate(S64(r) * h); };
   for (U32 i = 0; i < mPages.size(); i++)
   {
      TabEntry& entry = mPages[i];
      const S32 L = std::max(measureTab(entry.page) + 2 * mTabMargin, mMinTabWidth);
      if (run + L > (across ? W : H))
      {
         stretchTabs(row, run, i);
         row++;
         run = 0;
      }
      entry.row = row;
      switch (mTabPosition)
      {
      case AlignBottom:
         entry.rect.set(run, H - rows(row + 1), L, h);
         break;
      case AlignLeft:
         entry.rect.set(rows(row), run, h, L);
         break;
      case AlignRight:
         entry.rect.set(W - rows(row + 1), run, h, L);
         break;
      default:
         entry.rect.set(run, rows(row), L, h);
         break;
      }
      run += L;
   }
   const S32 c = rows(row + 1);
   switch (mTabPosition)
   {
   case AlignBottom:
      mTabRect.set(0, H - c, W, c);
      mPageRect.set(0, 0, W, H - c);
      break;
   case AlignLeft:
      mTabRect.set(0, 0, c, H);
      mPageRect.set(c, 0, W - c, H);
      break;
   case AlignRight:
      mTabRect.set(W - c, 0, c, H);
      mPageRect.set(0, 0, W - c, H);
      break;
   default:
      mTabRect.set(0, 0, W, c);
      mPageRect.set(0, c, W, H - c);
      break;
   }
}

void GuiTabBookCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   SimObject::HandlerGuard self(this);
   Parent::resize(newPosition, newExtent);
   if (self.gone())
      return;
   layoutTabs();
   std::vector<SimObjectPtr<GuiControl>> children;
   for (SimObject* child : *this)
      children.push_back(static_cast<GuiControl*>(child));
   for (const SimObjectPtr<GuiControl>& ref : children)
   {
      GuiControl* child = ref;
      if (child && child->getGroup() == this)
         child->resize(mPageRect.point, mPageRect.extent);
      if (self.gone())
         return;
   }
}

void GuiTabBookCtrl::noteChildResized(GuiControl* child)
{
   if (child && child->getGroup() == this)
      child->resize(mPageRect.point, mPageRect.extent);
}

void GuiTabBookCtrl::requestRedraw()
{
   Parent::requestRedraw();
   layoutTabs();
}

void GuiTabBookCtrl::preRender()
{
   if (mTabPosition == mLastTabPosition && mTabHeight == mLastTabHeight && mTabWidth == mLastTabWidth)
      return;
   mLastTabPosition = mTabPosition;
   mLastTabHeight = mTabHeight;
   mLastTabWidth = mTabWidth;
   layoutTabs();
   resize(mPosition, mExtent);
}

// ---------------------------------------------------------------------------
// mouse

GuiTabPageCtrl* GuiTabBookCtrl::tabAtPoint(const Point2I& point)
{
   if (mPages.empty() || mTabHeight <= 0)
      return nullptr;
   for (const TabEntry& entry : mPages)
      if (rectHas(entry.rect, point))
         return entry.page;
   return nullptr;
}

void GuiTabBookCtrl::onMouseDown(const ControlEvent& event)
{
   const Point2I local = screenToLocal(event.mousePoint);
   if (!rectHas(mTabRect, local))
      return;
   if (GuiTabPageCtrl* page = tabAtPoint(local))
      showPage(page);
}

void GuiTabBookCtrl::onMouseMove(const ControlEvent& event)
{
   const Point2I local = screenToLocal(event.mousePoint);
   if (rectHas(mTabRect, local))
      mHoverPage = tabAtPoint(local);
   Parent::onMouseMove(event);
}

void GuiTabBookCtrl::onMouseLeave(const ControlEvent&)
{
   mHoverPage = nullptr;
}

bool GuiTabBookCtrl::onEditorMouseDown(const ControlEvent& event, Point2I)
{
   SimObject::HandlerGuard self(this);
   const Point2I local = screenToLocal(event.mousePoint);
   GuiTabPageCtrl* hit = rectHas(mTabRect, local) ? tabAtPoint(local) : nullptr;
   if (hit)
      showPage(hit);
   if (self.gone())
      return hit != nullptr;
   if (GuiEditorLink::isActive() && GuiEditorLink::currentContainer() == this && mActivePage)
      GuiEditorLink::selectOnly(mActivePage);
   return hit != nullptr;
}

// ---------------------------------------------------------------------------
// drawing

void GuiTabBookCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const ColorI saved = qgl::getModulationColor();
   if (mPiecesProfile.get() != mProfile.get())
   {
      mHasBitmapArray = mProfile && mProfile->createBitmapArray() > 0;
      mPiecesProfile = mProfile;
   }
   const S32 pieces = mHasBitmapArray && mProfile ? S32(mProfile->mBitmapArray.size()) : 0;

   if (pieces >= 20)
      drawNinePieceBitmapAt(RectI(offset, mExtent), BackgroundPiece, mProfile);
   else
      qgl::fillRect(RectI(offset, mExtent), mProfile->mFillColor);

   const bool across = mTabPosition == AlignTop || mTabPosition == AlignBottom;
   const bool sides = mTabPosition == AlignLeft || mTabPosition == AlignRight;
   GFont* font = mProfile->getFont();
   for (const TabEntry& entry : mPages)
   {
      GuiTabPageCtrl* page = entry.page;
      if (!page)
         continue;
      const RectI r(entry.rect.point + offset, entry.rect.extent);
      const bool active = page == mActivePage, hovered = !active && page == mHoverPage;
      if (pieces >= 9)
      {
         S32 group = ActiveTopGroup;
         if (across)
            group = active ? ActiveTopGroup : (hovered ? HoverTopGroup : OtherTopGroup);
         else if (sides)
            group = active ? ActiveSideGroup : (hovered ? HoverSideGroup : OtherSideGroup);
         drawThreePieceBitmap(r, group, mProfile);
      }
      else
         qgl::fillRect(r, active ? mProfile->mFillColor : (hovered ? mProfile->mFillColorHL : mProfile->mFillColorNA));

      if (!font)
         continue;
      const ColorI& fontColor = mProfile->mFontColors[GuiControlProfile::FontColor];
      qgl::setModulationColor(
         ColorF(fontColor.red / 255.0f, fontColor.green / 255.0f, fontColor.blue / 255.0f, fontColor.alpha / 255.0f));
      const UTF8* text = reinterpret_cast<const UTF8*>(page->getText());
      const S32 textWidth = S32(font->measure(text));
      const S32 along = across ? r.extent.x : r.extent.y;
      S32 shift = 0;
      if (textWidth <= along)
      {
         if (mProfile->mJustify == GuiControlProfile::RightJustify)
            shift = along - textWidth;
         else if (mProfile->mJustify == GuiControlProfile::CenterJustify)
            shift = (along - textWidth) / 2;
      }
      Point2I at = r.point + mProfile->mTextOffset;
      F32 angle = 0.0f;
      if (across)
      {
         at.x += shift;
         at.y += (r.extent.y - font->getHeight()) / 2;
      }
      else
      {
         at.y += shift;
         at.x += (r.extent.x - font->getHeight()) / 2 + font->getHeight();
         angle = -90.0f;
      }
      qgl::drawText(*font, at, text, mProfile->mFontColors, 9, angle);
   }
   qgl::setModulationColor(saved);
   drawChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// pages

GuiTabPageCtrl::GuiTabPageCtrl()
{
   copyUtf8Prefix(mDisplayText, sizeof(mDisplayText), "TabPage");
   mInitialText = gStringTable->intern("TabPage");
   mExtent.set(100, 200);
   mActive = true;
}

void GuiTabPageCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   GuiControl::onRender(offset, updateRect);
}

bool GuiTabPageCtrl::onWake()
{
   return Parent::onWake();
}

void GuiTabPageCtrl::onMouseDown(const ControlEvent& event)
{
   requestRedraw();
   GuiControl* hit = hitTest(screenToLocal(event.mousePoint));
   if (hit && hit != this)
      hit->onMouseDown(event);
}

bool GuiTabPageCtrl::onEditorMouseDown(const ControlEvent&, Point2I)
{
   if (GuiEditorLink::isActive())
      GuiEditorLink::selectOnly(this);
   return false;
}

GuiControl* GuiTabPageCtrl::nextTabStop(GuiControl* from, bool firstCall)
{
   return GuiWindowCtrl::cycleTabStop(this, from, firstCall, true);
}

GuiControl* GuiTabPageCtrl::prevTabStop(GuiControl* from, bool firstCall)
{
   return GuiWindowCtrl::cycleTabStop(this, from, firstCall, false);
}

void GuiTabPageCtrl::setText(const char* text)
{
   SimObject::HandlerGuard self(this);
   Parent::setText(text);
   if (self.gone())
      return;
   if (GuiControl* parent = getParent())
      parent->requestRedraw();
}

// ---------------------------------------------------------------------------
// script methods

ConsoleMethod(GuiTabBookCtrl, addPage, void, 2, 2, "(no arguments expected)")
{
   object->createPage();
}

ConsoleMethod(GuiTabBookCtrl, selectPage, void, 3, 3, "(int pageIndex)")
{
   ScriptNumbers numbers("GuiTabBookCtrl", argv);
   if (!numbers.floatArguments(argc, argv, 2) || !numbers.intArguments(argc, argv, {2}))
      return;
   object->showPageAt(strToInt(argv[2]));
}
